// The CSC resolution driver: checks complete state coding on the encoded
// ts and, while conflicts remain, inserts one state signal per pass
// (csc0, csc1, ...) until CSC holds, the -ncsc limit is reached or no
// block can be found.
//
// A conflict is an ordered pair of reachable states with one signal code,
// held as one BDD over the common code (present signal variables), the
// first state's marking (present marking variables) and the second's
// (next-state marking variables). Direct conflicts pair a state where a
// non-input signal is excited with one where it is stable; secondary ones
// lead into a conflict by the same input transition (possibly by different
// events of it) on both sides. Counts are satisfying fractions scaled by
// powers of two, so they are doubles.
//
// Choices:
// - During the secondary closure the second state's marking is held in
//   the third instance of the marking variables, so that the images over
//   present and next variables leave it alone.
// - A pass that finds no block sets kvn_csc_failed, so that the main
//   driver ends the run with status 1 once its outputs are written (a run
//   that could not solve CSC is not a success); reaching the -ncsc limit
//   is not a failure.
// - The CSC-conflict set is stored in the ts for the block search and the
//   reports of the pass and released with the timed set at the end of the
//   pass.
//
// Exports: csc_solve, kvn_csc_solved, kvn_csc_failed; csc_direct_conflicts,
// csc_secondary_conflicts (package).
#include <cstdio>

#include "csc/csc_int.h"

int kvn_csc_solved = 0;
int kvn_csc_failed = 0;

namespace {

bdd_mgr *manager() { return kvn_bdd_mgr; }

// The wholesale reset of the references, after which the ts takes back its
// own BDDs and is re-initialised.
void reference_reset(ts *system) {
  bdd_reset_refs(manager());
  ts_retain_core_bdds(system);
  ts_reinitialize(system);
}

// Number of ordered pairs of a conflict relation of this ts.
double ordered_pairs(const ts *system, bdd_handle pairs) {
  return csc_count(pairs, system->n_signal_vars + 2 * system->n_marking_vars);
}

// The present, next and third instances of the marking variables.
csc_state_vars marking_of(ts *system) {
  csc_state_vars vars = csc_state_vars_of(system);
  const size_t n = static_cast<size_t>(system->n_marking_vars);
  for (std::vector<bdd_handle> *instance : {&vars.x, &vars.y, &vars.z}) instance->resize(n);
  return vars;
}

// The pairs of states of one code with the signal excited in the first
// and stable in the second, and their mirrors.
bdd_handle signal_conflicts(ts *system, astg_signal *signal) {
  bdd_mgr *mgr = manager();
  bdd_handle excited = tc_signal_er(system, signal, TS_KIND_BOTH);
  bdd_handle stable = csc_outside(system, excited);
  bdd_handle stable_second = csc_swap_markings(system, stable);
  bdd_handle pairs = bdd_conjunction(mgr, excited, stable_second);
  tc_or_take(&pairs, csc_swap_markings(system, pairs));
  bdd_free(mgr, stable);
  bdd_free(mgr, stable_second);
  return pairs;
}

// The predecessors of the first states of the pairs through the fast
// events of one input signal and one direction, then those of the second
// states: both states then share the code again.
bdd_handle step_back_both(ts *system, const csc_state_vars &vars, bdd_handle pairs, astg_signal *signal,
                          int kind) {
  bdd_mgr *mgr = manager();
  bdd_handle x = tc_signal_var(system, signal);
  std::vector<bdd_handle> from(vars.x);
  from.insert(from.end(), vars.z.begin(), vars.z.end());
  std::vector<bdd_handle> to(vars.z);
  to.insert(to.end(), vars.x.begin(), vars.x.end());

  bdd_handle before = PRE_IMAGE_SIGNAL_UNMARKED(system, pairs, signal, kind);
  bdd_handle swapped = csc_rename_vars(before, from, to);
  // The shared code holds the predecessor's value; the other state still
  // has the value after the transition.
  bdd_handle value_before = kind == TS_KIND_RISING ? bdd_negation(mgr, x) : bdd_retain(mgr, x);
  bdd_handle value_after = bdd_negation(mgr, value_before);
  bdd_handle restored = bdd_cofactor(mgr, swapped, value_before);
  tc_and_in(&restored, value_after);
  bdd_handle result = PRE_IMAGE_SIGNAL_UNMARKED(system, restored, signal, kind);
  for (bdd_handle f : {before, swapped, value_before, value_after, restored}) bdd_free(mgr, f);
  return result;
}

// Release of the sets a pass keeps in the ts.
void release_pass_sets(ts *system) {
  csc_release(&system->timed_states);
  csc_release(&system->csc_conflicts);
}

// Steps 5 to 7 of a pass: the timed set, the conflicts it leaves under
// -topt, both stored in the ts. Returns the conflict count.
double store_timed_conflicts(ts *system, bdd_handle conflicts, double total) {
  bdd_mgr *mgr = manager();
  if (kvn_opts.topt) {
    if (kvn_opts.atopt) tc_generate_automatic(system, 0);
    tc_check_constraints(system);
  }
  tc_replace(&system->timed_states, ts_timed_state_space(system));
  double count = total;
  if (kvn_opts.topt && !tc_is_zero(conflicts)) {
    bdd_handle timed_second = csc_swap_markings(system, system->timed_states);
    bdd_handle kept = bdd_conjunction(mgr, conflicts, system->timed_states);
    tc_and_in(&kept, timed_second);
    bdd_free(mgr, timed_second);
    if (kept != conflicts) {
      std::fputs(tc_is_zero(kept) ? "Warning: all CSC conflicts solved by timing constraints\n"
                                  : "Warning: some CSC conflicts solved by timing constraints\n",
                 stderr);
    }
    count = ordered_pairs(system, kept) / 2;
    bdd_free(mgr, conflicts);
    conflicts = kept;
  }
  tc_replace(&system->csc_conflicts, conflicts);
  system->n_csc_conflicts = count;
  return count;
}

// The local state of one call.
struct csc_run {
  ts *system;
  int added = 0;
  int best_literals = 999999;
  long nodes = 0;  // of the reachable set at the last re-encoding
};

// Steps 12 to 19 after a block was inserted: the -icsc removal, the
// reference reset, the re-encoding of a grown state space and the advance
// of the initial state. Returns the new number of added signals.
int after_insertion(csc_run &run, CSC_REG *block) {
  ts *system = run.system;
  const int literals = kvn_opts.icsc ? csc_reg_literals(block) : 0;
  astg_signal *candidate = kvn_opts.icsc ? block->removal : nullptr;
  release_pass_sets(system);
  astg_signal *removal = nullptr;
  if (kvn_opts.icsc && literals < run.best_literals && candidate != nullptr) {
    kvn_log(2, "CSC: Improvement in estimated number of literals: %d -> %d", run.best_literals, literals);
    run.best_literals = literals;
    removal = candidate;
  }
  csc_reg_free(block);
  reference_reset(system);
  int n = run.added + 1;
  if (removal != nullptr && n < kvn_opts.ncsc) {
    std::fprintf(stderr, "Removing signal %s to improve CSC iteratively.\n", removal->name);
    ts_remove_signal(system, removal);
    n = run.added;
  }

  const long nodes = bdd_count_nodes(manager(), system->reachable, 0);
  if (nodes > 2 * run.nodes) {
    ts_reencode(system);
    reference_reset(system);
    kvn_bdd_reorder(manager(), 2);
    run.nodes = bdd_count_nodes(manager(), system->reachable, 0);
    kvn_log(2, "BDD size reduced from %ld to %ld nodes", nodes, run.nodes);
  }
  ts_advance_initial_state(system);
  return n;
}

// CSC holds: the count of added signals and the delay reports go to the
// log.
int finish(csc_run &run) {
  ts *system = run.system;
  if (run.added > 0 && kvn_log_file != nullptr)
    std::fprintf(kvn_log_file, "Number of added state signals : %d\n\n", run.added);
  trig_delay_print_paths(system);
  trig_delay_print_inputs(system);
  release_pass_sets(system);
  return run.added;
}

// No block: the diagnosis of the conflicts, and the run gives up.
int give_up(csc_run &run) {
  ts *system = run.system;
  csc_irreducible_conflicts(system);
  csc_report_noncommutativity(system);
  release_pass_sets(system);
  reference_reset(system);
  std::fputs(">>> ERROR: Cannot solve CSC.\n", stderr);
  kvn_csc_failed = 1;
  return run.added;
}

}  // namespace

bdd_handle csc_direct_conflicts(ts *system) {
  bdd_mgr *mgr = manager();
  bdd_handle direct = bdd_const_zero(mgr);
  if (system->n_state_vars == system->n_signal_vars) return direct;
  lsCursor gen;
  astg_signal *signal;
  lsForeachItem(system->signals, gen, signal) {
    if (signal->type == ASTG_INPUT || signal->type == ASTG_DUMMY || signal->type == ASTG_STATE_SIGNAL) continue;
    bdd_handle pairs = signal_conflicts(system, signal);
    if (!tc_is_zero(pairs)) std::fprintf(stderr, "  State coding conflicts for signal %s\n", signal->name);
    tc_or_take(&direct, pairs);
  }
  return direct;
}

bdd_handle csc_secondary_conflicts(ts *system, bdd_handle direct) {
  bdd_mgr *mgr = manager();
  const csc_state_vars vars = marking_of(system);
  bdd_handle closed = csc_rename_vars(direct, vars.y, vars.z);
  bdd_handle fresh = bdd_retain(mgr, closed);
  while (!tc_is_zero(fresh)) {
    bdd_handle found = bdd_const_zero(mgr);
    lsCursor gen;
    astg_signal *signal;
    lsForeachItem(system->inputs, gen, signal) {
      if (tc_signal_var(system, signal) == nullptr) continue;
      for (int kind : {TS_KIND_RISING, TS_KIND_FALLING})
        tc_or_take(&found, step_back_both(system, vars, fresh, signal, kind));
    }
    tc_minus_in(&found, closed);
    tc_or_in(&closed, found);
    tc_replace(&fresh, found);
  }
  bdd_free(mgr, fresh);
  bdd_handle result = csc_rename_vars(closed, vars.z, vars.y);
  bdd_free(mgr, closed);
  return result;
}

int csc_solve(ts *system) {
  if (!kvn_opt_csc) return -1;
  if (!system->encoded) kvn_internal_error("(CSC) The transition system is not encoded");
  csc_run run;
  run.system = system;
  run.nodes = bdd_count_nodes(manager(), system->reachable, 0);
  kvn_csc_solved = 0;

  while (true) {
    kvn_log(1, "Checking CSC ...");
    bdd_handle direct = csc_direct_conflicts(system);
    const double n_direct = ordered_pairs(system, direct);
    bdd_handle conflicts = csc_secondary_conflicts(system, direct);
    bdd_free(manager(), direct);
    const double count = store_timed_conflicts(system, conflicts, ordered_pairs(system, conflicts) / 2);
    if (kvn_opts.trcsc && run.added == 0) csc_print_conflict_traces(system);

    if (tc_is_zero(system->csc_conflicts)) {
      std::fputs("The STG has CSC.\n", stderr);
      kvn_csc_solved = 1;
      if (kvn_opts.ncsc == 0) {
        release_pass_sets(system);
        return run.added;
      }
      return finish(run);
    }
    std::fputs("The STG has no CSC.\n", stderr);
    if (kvn_opts.topt) {
      kvn_log(1, "Number of conflicts: %.0f", count);
    } else {
      kvn_log(1, "Number of conflicts: %.0f (%0.f direct + %0.f secondary)", count, n_direct / 2,
              count - n_direct / 2);
    }
    if (kvn_opts.ncsc == 0) {
      release_pass_sets(system);
      return run.added;
    }

    CSC_REG *block = csc_find_block(system);
    if (block == nullptr) return give_up(run);
    run.added = after_insertion(run, block);
    if (run.added >= kvn_opts.ncsc) {
      std::fprintf(stderr, "Number of added state signals : %d\n", run.added);
      return run.added;
    }
  }
}
