// Evaluation of a gate solution: for each event of the signal the events
// that can excite the gate (triggers), the transistor counts and delays of
// the gate graph estimate with those triggers, whether the gate depends on
// its own output, and the state space and timing assumptions it relies on.
//
// The entering sets img_j((ER(j) \ f) AND timed) AND timed of the trigger
// test do not depend on the signal's event: each is made once per driving
// function, on first need.
//
// Exports: gate_solution_evaluate, ts_backward_closure,
// ts_backward_closure_from, syn_driving_function, syn_gate_wrong_states.
#include <algorithm>
#include <vector>

#include "csc/csc.h"
#include "logic/logic_int.h"
#include "shell/shell.h"
#include "ts/ts.h"

namespace {

bool drives_set(const gate_solution *solution, int type) {
  if (type == ASTG_RISING) return !solution->output_inverter;
  if (type == ASTG_FALLING) return solution->output_inverter;
  return true;
}

bool drives_reset(const gate_solution *solution, int type) {
  if (type == ASTG_RISING) return solution->output_inverter;
  if (type == ASTG_FALLING) return !solution->output_inverter;
  return true;
}

// The states a firing of event j leads to from where the driving function
// f is false, inside the timed states; made once per event on first need.
struct entering_sets {
  ts *system;
  bdd_handle function;
  bdd_handle timed;
  std::vector<bdd_handle> sets;

  entering_sets(ts *s, bdd_handle f, bdd_handle t) : system(s), function(f), timed(t), sets(s->n_events, nullptr) {}
  ~entering_sets() {
    for (bdd_handle f : sets) bdd_free(kvn_bdd_mgr, f);
  }
  bdd_handle of(int j) {
    if (sets[j] == nullptr) {
      bdd_handle off = syn_minus(ts_event_er(system, j), function);
      syn_and_take(&off, bdd_retain(kvn_bdd_mgr, timed));
      bdd_handle entered = tr_image(kvn_bdd_mgr, system->fwd_parts[j], off);
      bdd_free(kvn_bdd_mgr, off);
      syn_and_take(&entered, bdd_retain(kvn_bdd_mgr, timed));
      sets[j] = entered;
    }
    return sets[j];
  }
};

// The trigger entries of the events driven by f (set_side: by the set
// function), appended to `entries`.
void find_triggers(ts *system, gate_solution *solution, bool set_side, lsList entries) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  bdd_handle function = set_side ? solution->set : solution->reset;
  bdd_handle inside = bdd_conjunction(mgr, function, solution->timed_states);
  entering_sets entering(system, function, solution->timed_states);
  lsCursor gen;
  lsGeneric item;
  lsForeachItem(solution->signal->events, gen, item) {
    const int e = static_cast<int>(st_key_int(item));
    const int type = system->events[e].type;
    if (set_side ? !drives_set(solution, type) : !drives_reset(solution, type)) continue;
    bdd_handle excited = bdd_conjunction(mgr, function, ts_event_er(system, e));
    if (excited == bdd_const_zero(mgr)) {
      bdd_free(mgr, excited);
      continue;
    }
    bdd_handle closure = ts_backward_closure(system, excited, inside);
    bdd_free(mgr, excited);
    gate_trigger_entry *entry = ALLOC(gate_trigger_entry, 1);
    entry->event = e;
    entry->triggers = lsCreate();
    for (int j = 0; j < system->n_events; ++j)
      if (j != e && syn_meets(entering.of(j), closure)) lsNewEnd(entry->triggers, st_int_key(j), LS_NH);
    bdd_free(mgr, closure);
    if (lsLength(entry->triggers) > 0) {
      lsNewEnd(entries, entry, LS_NH);
    } else {
      syn_free_trigger_entry(entry);
    }
  }
  bdd_free(mgr, inside);
}

// The present-state variables of the signals of every trigger of the
// entries, in the fixed order of functions and without repeats (a new list
// of permanent variables).
lsList trigger_variables(ts *system, lsList entries) {
  lsList vars = lsCreate();
  lsCursor gen;
  gate_trigger_entry *entry;
  lsForeachItem(entries, gen, entry) {
    lsCursor inner;
    lsGeneric item;
    lsForeachItem(entry->triggers, inner, item) {
      const astg_signal *signal = system->events[st_key_int(item)].signal;
      if (signal != nullptr && signal->var_index >= 0) lsNewEnd(vars, system->sig_x_vars[signal->var_index], LS_NH);
    }
  }
  lsSortItems(vars, syn_compare_addresses);
  lsDropRepeats(vars, syn_compare_addresses, nullptr);
  return vars;
}

// f|c1 does not imply f|c2.
bool cofactor_escapes(bdd_handle f, bdd_handle c1, bdd_handle c2) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  bdd_handle f1 = bdd_cofactor(mgr, f, c1);
  bdd_handle f2 = bdd_cofactor(mgr, f, c2);
  bdd_handle witness = bdd_implication_witness(mgr, f1, f2);
  const bool escapes = witness != bdd_const_zero(mgr);
  for (bdd_handle g : {f1, f2, witness}) bdd_free(mgr, g);
  return escapes;
}

// A gate without output inverter needs its own output where the set
// function can hold with x = 0 but not with x = 1, or the reset function
// with x = 1 but not with x = 0.
bool is_self_dependent(ts *system, const gate_solution *solution) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  bdd_handle x = system->sig_x_vars[solution->signal->var_index];
  bdd_handle not_x = bdd_negation(mgr, x);
  const bool dependent =
      cofactor_escapes(solution->set, not_x, x) || cofactor_escapes(solution->reset, x, not_x);
  bdd_free(mgr, not_x);
  return dependent;
}

// The states reachable when no event of the signal fires where the
// specification enables it but its driving function is false.
bdd_handle timed_states_of(ts *system, const gate_solution *solution) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  bdd_handle *forbidden = ALLOC(bdd_handle, system->n_events + 1);
  for (int e = 0; e < system->n_events; ++e) forbidden[e] = bdd_const_zero(mgr);
  forbidden[system->n_events] = nullptr;
  lsCursor gen;
  lsGeneric item;
  lsForeachItem(solution->signal->events, gen, item) {
    const int e = static_cast<int>(st_key_int(item));
    bdd_free(mgr, forbidden[e]);
    forbidden[e] = syn_minus(ts_event_er(system, e), syn_driving_function(solution, system->events[e].type));
  }
  bdd_handle timed = ts_reachable_restricted(system, forbidden);
  ts_forbidden_sets_free(system, forbidden);
  return timed;
}

void replace_list(lsList *slot, lsList list) {
  if (*slot != nullptr) lsDestroy(*slot, nullptr);
  *slot = list;
}

// The assumptions that justify the gate: the concurrency reductions that
// remove the states it makes unreachable, the concurrency assumptions that
// exclude the states where it would switch wrongly, and the pairs that
// enable its signal early.
void find_assumptions(ts *system, gate_solution *solution, timing_candidates *candidates) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  bdd_handle up = solution->output_inverter ? solution->reset : solution->set;
  bdd_handle down = solution->output_inverter ? solution->set : solution->reset;
  bdd_handle lost = syn_minus(system->reachable, solution->timed_states);
  replace_list(&solution->conc_reductions, ts_find_timing_constraints(system, lost, candidates));
  bdd_free(mgr, lost);

  bdd_handle region = syn_minus(solution->timed_states, candidates->timed);
  bdd_handle wrong = syn_gate_wrong_states(system, solution, region);
  replace_list(&solution->conc_assumptions, ts_find_timing_constraints(system, wrong, candidates));
  for (bdd_handle f : {region, wrong}) bdd_free(mgr, f);

  lsList pairs = signal_early_enabling_pairs(system, solution->signal, up, 1, candidates->timed);
  lsList falling = signal_early_enabling_pairs(system, solution->signal, down, 0, candidates->timed);
  lsGeneric item;
  while (lsDelBegin(falling, &item) == LS_OK) lsNewEnd(pairs, item, LS_NH);
  lsDestroy(falling, nullptr);
  replace_list(&solution->early_enabling, pairs);
}

}  // namespace

bdd_handle syn_driving_function(const gate_solution *solution, int type) {
  const bool by_set = (type == ASTG_RISING && !solution->output_inverter) ||
                      (type == ASTG_FALLING && solution->output_inverter);
  return by_set ? solution->set : solution->reset;
}

bdd_handle syn_gate_wrong_states(ts *system, const gate_solution *solution, bdd_handle region) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  bdd_handle up = solution->output_inverter ? solution->reset : solution->set;
  bdd_handle down = solution->output_inverter ? solution->set : solution->reset;
  bdd_handle x = system->sig_x_vars[solution->signal->var_index];
  bdd_handle raise = bdd_retain(mgr, x);
  syn_and_take(&raise, bdd_negation(mgr, down));
  syn_or_take(&raise, bdd_retain(mgr, up));
  bdd_handle lower = bdd_negation(mgr, x);
  syn_and_take(&lower, bdd_negation(mgr, up));
  syn_or_take(&lower, bdd_retain(mgr, down));
  bdd_handle wrong = gate_wrong_states(system, solution->signal, raise, lower, region);
  bdd_free(mgr, raise);
  bdd_free(mgr, lower);
  return wrong;
}

bdd_handle ts_backward_closure(ts *system, bdd_handle h, bdd_handle l) {
  return ts_backward_closure_from(system, h, l, bdd_retain(kvn_bdd_mgr, h), ts_pre_image);
}

bdd_handle ts_backward_closure_from(ts *system, bdd_handle h, bdd_handle l, bdd_handle frontier,
                                    bdd_handle (*pre_image)(ts *, bdd_handle)) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  bdd_handle reached = bdd_retain(mgr, h);
  while (frontier != bdd_const_zero(mgr)) {
    bdd_handle before = pre_image(system, frontier);
    syn_and_take(&before, bdd_retain(mgr, l));
    bdd_free(mgr, frontier);
    frontier = syn_minus(before, reached);
    bdd_free(mgr, before);
    syn_or_take(&reached, bdd_retain(mgr, frontier));
  }
  bdd_free(mgr, frontier);
  return reached;
}

void gate_solution_evaluate(ts *system, gate_solution *solution, timing_candidates *candidates) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  bdd_free(mgr, solution->timed_states);
  solution->timed_states = kvn_opts.topt ? timed_states_of(system, solution) : bdd_retain(mgr, system->reachable);

  lsDestroy(solution->set_triggers, syn_free_trigger_entry);
  lsDestroy(solution->reset_triggers, syn_free_trigger_entry);
  solution->set_triggers = lsCreate();
  solution->reset_triggers = lsCreate();
  find_triggers(system, solution, true, solution->set_triggers);
  find_triggers(system, solution, false, solution->reset_triggers);

  lsList set_vars = trigger_variables(system, solution->set_triggers);
  lsList reset_vars = trigger_variables(system, solution->reset_triggers);
  dec_ff_delay_estimate(solution->set, solution->reset, set_vars, reset_vars, solution->output_inverter,
                        &solution->rise_delay, &solution->fall_delay, &solution->n_transistors,
                        &solution->p_transistors, &solution->inverters);
  lsDestroy(set_vars, nullptr);
  lsDestroy(reset_vars, nullptr);
  solution->self_dependent = 0;
  solution->transistors = solution->n_transistors + solution->p_transistors;
  solution->max_delay = std::max(solution->rise_delay, solution->fall_delay);

  if (!solution->output_inverter) solution->self_dependent = is_self_dependent(system, solution) ? 1 : 0;
  if (kvn_opts.topt && candidates != nullptr) find_assumptions(system, solution, candidates);
}
