// Noise analysis: the crosstalk faults of a transition system (delay faults
// and transient faults), the isolation of an event, the states where a
// fault on a signal is observable, and the noise-driven ordering that turns
// the faults into ordered pairs of events for the concurrency reduction.
//
// Exports: noise_fault_new, noise_fault_free, noise_impl_new,
// noise_impl_free, noise_level, noise_events_concurrent,
// noise_event_isolated, noise_faults_find, noise_observable_states,
// noise_reduction_order.
// Exports (logic_int.h): noise_concurrency, noise_faults_with,
// noise_fault_concerns, noise_signal_var.
#include <algorithm>

#include "logic/logic_int.h"

#include "csc/csc.h"
#include "shell/shell.h"
#include "ts/ts.h"

namespace {

bdd_mgr *manager() { return kvn_bdd_mgr; }

bool is_input(const astg_signal *signal) { return signal->type == ASTG_INPUT; }

// The entry of the signal in the list, or null.
noise_impl *entry_of(lsList impls, const astg_signal *signal) {
  lsCursor gen;
  noise_impl *entry;
  lsForeachItem(impls, gen, entry) {
    if (entry->signal == signal) {
      // The cursor is ended by hand because the loop is left before the list runs out.
      lsFinish(gen);
      return entry;
    }
  }
  return nullptr;
}

// Firing e from ER(e) outside ER(i) reaches ER(i).
bool triggers(ts *system, int e, int i) {
  bdd_mgr *mgr = manager();
  // Excitation regions are borrowed, so this handle is not released here; the two sets computed
  // from it are.
  bdd_handle er_i = ts_event_er(system, i);
  bdd_handle from = kvn_bdd_and_not(mgr, er_i, ts_event_er(system, e));
  bdd_handle to = tr_image(mgr, system->fwd_parts[e], from);
  const bool reached = syn_meets(to, er_i);
  bdd_free(mgr, from);
  bdd_free(mgr, to);
  return reached;
}

// Isolation per event, computed once per search.
class isolation_cache {
 public:
  // A -1 in known_ means not asked yet, while 0 and 1 are answers. The answers hold only as long
  // as the ts and the list of implementations stay unchanged, so a cache must not outlive one
  // search.
  isolation_cache(ts *system, lsList impls) : system_(system), impls_(impls), known_(system->n_events, -1) {}
  bool isolated(int e) {
    if (known_[e] < 0) known_[e] = noise_event_isolated(system_, e, impls_);
    return known_[e] == 1;
  }

 private:
  ts *system_;
  lsList impls_;
  std::vector<int> known_;
};

// ER(i) AND ER(j).
bdd_handle both_enabled(ts *system, int i, int j) {
  return bdd_conjunction(manager(), ts_event_er(system, i), ts_event_er(system, j));
}

// Pairs each rising event with each falling one, so no pair is met twice. In a fault of kind 0 the
// second event is the victim, and the isolation test is on that event. If rising event 2 and
// falling event 5 are concurrent and neither is isolated, both (2,5) and (5,2) are recorded; if
// only 5 is isolated, just (5,2) is.
void find_delay_faults(ts *system, lsList impls, const noise_matrix &concurrent, lsList faults) {
  isolation_cache cache(system, impls);
  for (int i = 0; i < system->n_events; ++i) {
    if (system->events[i].type != ASTG_RISING) continue;
    for (int j = 0; j < system->n_events; ++j) {
      if (system->events[j].type != ASTG_FALLING || !concurrent[i][j]) continue;
      bdd_handle c = both_enabled(system, i, j);
      if (!cache.isolated(j)) lsNewEnd(faults, noise_fault_new(0, i, j, nullptr, c), LS_NH);
      if (!cache.isolated(i)) lsNewEnd(faults, noise_fault_new(0, j, i, nullptr, c), LS_NH);
      // The fault records hold references of their own, so the local one can go.
      bdd_free(manager(), c);
    }
  }
}

// Kind 1: pairs of rising events with a victim stable at 0; kind 2: pairs
// of falling events with a victim stable at 1.
void find_transient_faults(ts *system, int kind, const noise_matrix &concurrent, lsList faults) {
  bdd_mgr *mgr = manager();
  const int type = kind == 1 ? ASTG_RISING : ASTG_FALLING;
  // The quiescent region is named by the transition before it: a signal is stable at 0 after
  // falling and stable at 1 after rising.
  const int stable = kind == 1 ? TS_KIND_FALLING : TS_KIND_RISING;
  for (int i = 0; i < system->n_events; ++i) {
    if (system->events[i].type != type) continue;
    // Both events have the same direction here, so starting above i keeps a pair from being met
    // again as (j,i).
    for (int j = i + 1; j < system->n_events; ++j) {
      const astg_signal *a = system->events[i].signal;
      const astg_signal *b = system->events[j].signal;
      if (system->events[j].type != type || a == b || !concurrent[i][j]) continue;
      bdd_handle c = both_enabled(system, i, j);
      lsCursor gen;
      astg_signal *victim;
      lsForeachItem(system->signals, gen, victim) {
        if (victim == a || victim == b || noise_signal_var(system, victim) == nullptr) continue;
        bdd_handle q = bdd_conjunction(mgr, c, syn_signal_region(system, victim, syn_region::qr, stable, false));
        // Equal functions share one handle, so comparing handles is a full test for emptiness.
        if (q != bdd_const_zero(mgr)) {
          // The fault covers the states where both events are enabled with the victim stable, and
          // also their direct successors.
          bdd_handle states = ts_image(system, q);
          // syn_or_take consumes the reference it is given; the extra one keeps q valid for its
          // release below.
          syn_or_take(&states, bdd_retain(mgr, q));
          lsNewEnd(faults, noise_fault_new(kind, i, j, victim, states), LS_NH);
          bdd_free(mgr, states);
        }
        bdd_free(mgr, q);
      }
      bdd_free(mgr, c);
    }
  }
}

// The codes where t's next value changes when s's value is complemented:
// the Boolean difference of t's function by s, or from t's regions.
bdd_handle sensitivity(ts *system, astg_signal *t, bdd_handle s_var, lsList impls) {
  bdd_mgr *mgr = manager();
  noise_impl *entry = is_input(t) ? nullptr : entry_of(impls, t);
  // For t = s AND a the difference is a: t follows s exactly where a is 1.
  if (entry != nullptr && entry->function != nullptr) return bdd_difference_by_var(mgr, entry->function, s_var);
  // Without a function the regions stand in for it: t's next value is 1 where it is rising-excited
  // or stable high, and 0 where it is falling-excited or stable low. A code in neither set is a
  // don't care.
  bdd_handle on = bdd_disjunction(mgr, syn_signal_region(system, t, syn_region::er, TS_KIND_RISING, true),
                                  syn_signal_region(system, t, syn_region::qr, TS_KIND_RISING, true));
  bdd_handle off = bdd_disjunction(mgr, syn_signal_region(system, t, syn_region::er, TS_KIND_FALLING, true),
                                   syn_signal_region(system, t, syn_region::qr, TS_KIND_FALLING, true));
  bdd_handle not_s = bdd_negation(mgr, s_var);
  // The codes whose neighbour across s lies in on OR dc (NOT off), and in
  // off OR dc (NOT on).
  bdd_handle not_off = bdd_negation(mgr, off);
  bdd_handle not_on = bdd_negation(mgr, on);
  // Replacing s by its complement mirrors a set across s, so a code is in the result when its
  // neighbour is in the original set.
  bdd_handle flipped_not_off = bdd_compose(mgr, not_off, s_var, not_s);
  bdd_handle flipped_not_on = bdd_compose(mgr, not_on, s_var, not_s);
  // A don't-care neighbour counts as a change, which errs towards sensitive. With codes written as
  // s,a, on = {11} and off = {00,01}, the result is {00,01,11}: 00 is included only because its
  // neighbour 10 is a don't care.
  bdd_handle result = bdd_conjunction(mgr, off, flipped_not_off);
  syn_or_take(&result, bdd_conjunction(mgr, on, flipped_not_on));
  for (bdd_handle f : {on, off, not_s, not_off, not_on, flipped_not_off, flipped_not_on}) bdd_free(mgr, f);
  return result;
}

// Compares pairs without regard to direction: (5,2) equals (2,5), and (5,2) comes before (2,7)
// because the lows tie and 5 < 7.
int unordered_pair_order(lsGeneric a, lsGeneric b) {
  const tc_pair *p = static_cast<const tc_pair *>(a);
  const tc_pair *q = static_cast<const tc_pair *>(b);
  const int p_low = std::min(p->first, p->second);
  const int q_low = std::min(q->first, q->second);
  if (p_low != q_low) return p_low < q_low ? -1 : 1;
  const int p_high = std::max(p->first, p->second);
  const int q_high = std::max(q->first, q->second);
  if (p_high != q_high) return p_high < q_high ? -1 : 1;
  return 0;
}

// The best gate's function of every non-input signal that has one.
lsList best_gate_functions(ts *system) {
  lsList impls = lsCreate();
  lsCursor gen;
  astg_signal *signal;
  lsForeachItem(system->signals, gen, signal) {
    if (is_input(signal) || noise_signal_var(system, signal) == nullptr) continue;
    // The reference passes to the list entry and is released with it. A signal without a function
    // gets no entry, which sensitivity and noise_event_isolated each handle in their own way.
    bdd_handle function = syn_gates_for_signal_ext(system, signal, kvn_opts.gcm ? 1 : 0);
    if (function != nullptr) lsNewEnd(impls, noise_impl_new(signal, function), LS_NH);
  }
  return impls;
}

// Repeats and opposite directions may be appended here; noise_reduction_order removes them at the
// end.
void append_ordered_pair(ts *system, int first, int second) {
  tc_append_pair(system->ordered_pairs, first, second, 0);
  if (kvn_opts.debug >= 2) {
    kvn_log_nonl(2, "Noise reduction: ordered pair <");
    ts_print_event(stderr, system, first);
    std::fputs(",", stderr);
    ts_print_event(stderr, system, second);
    std::fputs(">\n", stderr);
  }
}

}  // namespace

// ---------------------------------------------------------------- records

noise_fault *noise_fault_new(int kind, int first_event, int second_event, astg_signal *victim, bdd_handle states) {
  // Takes a new reference to the states, so the caller still has to release its own. The victim is
  // null for kind 0, where the second event names it.
  noise_fault *fault = new noise_fault{kind, first_event, second_event, victim, bdd_retain(manager(), states)};
  return fault;
}

void noise_fault_free(void *fault) {
  noise_fault *record = static_cast<noise_fault *>(fault);
  bdd_free(manager(), record->states);
  delete record;
}

// Takes over the caller's reference to the function, unlike noise_fault_new; a caller that wants
// to keep its handle must retain it first.
noise_impl *noise_impl_new(astg_signal *signal, bdd_handle function) { return new noise_impl{signal, function}; }

void noise_impl_free(void *entry) {
  noise_impl *record = static_cast<noise_impl *>(entry);
  if (record->function != nullptr) bdd_free(manager(), record->function);
  delete record;
}

// When both options are set, redn2 wins. Levels 0 and 1 behave alike in this file; level 2 drops
// the delay faults and restricts transient faults to observable states.
int noise_level() { return kvn_opts.redn2 ? 2 : kvn_opts.redn1 ? 1 : 0; }

// The handle is borrowed. Null marks a dummy signal or one whose index lies outside the ts's
// signal variables, and callers use it to skip such signals.
bdd_handle noise_signal_var(const ts *system, const astg_signal *signal) {
  if (signal->type == ASTG_DUMMY || signal->var_index < 0 || signal->var_index >= system->n_signal_vars)
    return nullptr;
  return system->sig_x_vars[signal->var_index];
}

// ---------------------------------------------------------------- concurrency and isolation

int noise_events_concurrent(ts *system, int i, int j) { return tc_events_concurrent(system, i, j); }

noise_matrix noise_concurrency(ts *system) {
  const int n = system->n_events;
  noise_matrix concurrent(n, std::vector<char>(n, 0));
  for (int i = 0; i < n; ++i) {
    // One query fills both halves of the symmetric matrix, so 3 events need 3 queries. The
    // diagonal stays 0: an event is not concurrent with itself.
    for (int j = i + 1; j < n; ++j) concurrent[i][j] = concurrent[j][i] = noise_events_concurrent(system, i, j) != 0;
  }
  return concurrent;
}

// An event is isolated when it triggers at most one other event and its signal has at most one
// reader. The two limits are checked in turn, and either one alone can refuse.
int noise_event_isolated(ts *system, int e, lsList impls) {
  const bool internal = system->events[e].signal->type == ASTG_INTERNAL;
  int non_inputs = 0;
  int inputs = 0;
  for (int i = 0; i < system->n_events; ++i) {
    if (i == e) continue;
    const bool input = is_input(system->events[i].signal);
    // Input events do not count when they are slow or when e belongs to an internal signal. These
    // cheap tests come first, as triggers computes an image.
    if ((input && (internal || system->events[i].slow)) || !triggers(system, e, i)) continue;
    if (input)
      ++inputs;
    else
      ++non_inputs;
    if (non_inputs + inputs > 1) return 0;
  }

  // A triggered input event makes the environment one reader, so a single gate that also reads the
  // signal brings the count to 2 and the event is not isolated.
  int readers = inputs > 0 ? 1 : 0;
  bdd_handle var = noise_signal_var(system, system->events[e].signal);
  lsCursor gen;
  astg_signal *signal;
  lsForeachItem(system->signals, gen, signal) {
    if (is_input(signal) || noise_signal_var(system, signal) == nullptr) continue;
    noise_impl *entry = entry_of(impls, signal);
    // A signal without an entry counts as a reader, since nothing shows that it ignores the
    // variable. The event's own signal is not skipped, so a gate with feedback counts itself.
    if (entry == nullptr || (var != nullptr && bdd_depends_on(manager(), entry->function, var))) ++readers;
    if (readers > 1) {
      lsFinish(gen);
      return 0;
    }
  }
  return 1;
}

// ---------------------------------------------------------------- faults

lsList noise_faults_with(ts *system, lsList impls, const noise_matrix &concurrent) {
  lsList faults = lsCreate();
  if (noise_level() <= 1) find_delay_faults(system, impls, concurrent, faults);
  find_transient_faults(system, 1, concurrent, faults);
  find_transient_faults(system, 2, concurrent, faults);
  return faults;
}

lsList noise_faults_find(ts *system, lsList impls) {
  return noise_faults_with(system, impls, noise_concurrency(system));
}

// A delay fault concerns the signal of its second event whatever the observable set; a transient
// fault must also have a state in that set.
bool noise_fault_concerns(ts *system, const noise_fault *fault, const astg_signal *signal, bdd_handle observable,
                          const char *unknown_kind) {
  switch (fault->kind) {
    case 0:
      return system->events[fault->second_event].signal == signal;
    case 1:
    case 2:
      return fault->victim == signal && syn_meets(observable, fault->states);
    default:
      kvn_internal_error("%s", unknown_kind);
  }
}

// Returns a new reference that the caller releases. The level is tested before the variable, so
// below level 2 even a signal without a variable gets the constant one.
bdd_handle noise_observable_states(ts *system, astg_signal *signal, lsList faults, lsList impls) {
  bdd_mgr *mgr = manager();
  if (noise_level() <= 1) return bdd_const_one(mgr);
  bdd_handle s_var = noise_signal_var(system, signal);
  if (s_var == nullptr) return bdd_const_zero(mgr);

  bdd_handle faulty = bdd_const_zero(mgr);
  lsCursor gen;
  noise_fault *fault;
  lsForeachItem(faults, gen, fault) {
    const astg_signal *victim = fault->kind == 0 ? system->events[fault->second_event].signal : fault->victim;
    if (victim == signal) syn_or_take(&faulty, bdd_retain(mgr, fault->states));
  }
  // The regions of t may rest on don't cares, but the answer stays within reachable fault states.
  syn_and_take(&faulty, bdd_retain(mgr, system->reachable));

  bdd_handle sensitive = bdd_const_zero(mgr);
  astg_signal *t;
  lsForeachItem(system->signals, gen, t) {
    // The signal itself and the inputs take part too: a disturbance is observable if it changes
    // the next value of at least one signal with a variable.
    if (noise_signal_var(system, t) != nullptr) syn_or_take(&sensitive, sensitivity(system, t, s_var, impls));
  }
  // This consumes the sensitive set, so it needs no release of its own.
  syn_and_take(&faulty, sensitive);
  return faulty;
}

// ---------------------------------------------------------------- ordering

void noise_reduction_order(ts *system) {
  bdd_mgr *mgr = manager();
  lsList impls = best_gate_functions(system);
  lsList faults = noise_faults_find(system, impls);
  lsCursor gen;
  astg_signal *signal;
  lsForeachItem(system->signals, gen, signal) {
    bdd_handle observable = noise_observable_states(system, signal, faults, impls);
    lsCursor fault_gen;
    noise_fault *fault;
    lsForeachItem(faults, fault_gen, fault) {
      // One pair of events can arrive several times: transient faults (2,5) with two different
      // victims append <2,5> twice, and delay faults can append both <2,5> and <5,2>.
      if (noise_fault_concerns(system, fault, signal, observable, "unknown noise fault type"))
        append_ordered_pair(system, fault->first_event, fault->second_event);
    }
    bdd_free(mgr, observable);
  }
  lsDestroy(faults, noise_fault_free);
  lsDestroy(impls, noise_impl_free);
  // Sorting brings equal pairs together for the removal of repeats. Pairs that were in the list
  // before this call are sorted and merged as well.
  lsSortItems(system->ordered_pairs, unordered_pair_order);
  // As direction is ignored, <2,5> and <5,2> shrink to one pair, so no two events stay ordered
  // both ways.
  lsDropRepeats(system->ordered_pairs, unordered_pair_order, tc_free_pair);
}
