// Forcing unique-choice and free-choice nets: two events are in conflict
// when both are enabled in some state and firing one of them from such a
// state can disable the other. Conflicts are solved by label splitting
// along the common excitation set, once for every pair before pre-region
// generation (the preliminary phase) and per event at the start of each of
// its turns in the generation.
//
// Choice: the preliminary phase stops with an internal error after
// REGIONS_UC_MAX_PASSES passes that each made new events (every pass that
// goes on adds events carrying transitions, so a real specification never
// comes near the bound), instead of running without bound.
//
// Exports: ts_force_unique_choice, ts_solve_event_conflicts,
// ts_events_in_conflict, ts_solve_conflict.
#include <cstdio>

#include "regions/regions.h"
#include "shell/shell.h"

namespace {

bdd_mgr *manager() { return kvn_bdd_mgr; }

// Under the extended flag, events with equal excitation regions share their
// conflict.
bool exempt(ts *system, int a, int b) {
  return kvn_opts.extended && ts_event_er(system, a) == ts_event_er(system, b);
}

}  // namespace

int ts_events_in_conflict(ts *system, int a, int b) {
  bdd_mgr *mgr = manager();
  bdd_handle both = bdd_conjunction(mgr, ts_event_er(system, a), ts_event_er(system, b));
  int result = 0;
  if (both != bdd_const_zero(mgr)) {
    bdd_handle after_a = regions_event_image(system, a, both);
    bdd_handle after_b = regions_event_image(system, b, both);
    if (!regions_set_implies(after_a, ts_event_er(system, b)) || !regions_set_implies(after_b, ts_event_er(system, a))) {
      result = 1;
    }
    bdd_free(mgr, after_a);
    bdd_free(mgr, after_b);
  }
  bdd_free(mgr, both);
  return result;
}

int ts_solve_conflict(ts *system, int a, int b) {
  bdd_mgr *mgr = manager();
  bdd_handle common = bdd_conjunction(mgr, ts_event_er(system, a), ts_event_er(system, b));
  if (common == bdd_const_zero(mgr)) std::fputs("Region ZERO !!!\n", stderr);
  int made = 0;
  if (kvn_opts.extended) {
    if (ts_event_er(system, a) != ts_event_er(system, b)) {
      made = ts_split_event_crossings(system, a, common);
      made += ts_split_event_crossings(system, b, common);
    }
  } else {
    made = ts_split_labels_by_set(system, common);
  }
  bdd_free(mgr, common);
  return made;
}

int ts_solve_event_conflicts(ts *system, int a) {
  int total = 0;
  const int n_events = system->n_events;
  for (int i = 0; i < n_events; ++i) {
    if (i == a || exempt(system, a, i)) continue;
    if (!ts_events_in_conflict(system, a, i)) continue;
    int made = ts_solve_conflict(system, a, i);
    if (made != 0) {
      kvn_log(2, "Conflict between %s and %s solved", regions_event_text(system, a).c_str(),
              regions_event_text(system, i).c_str());
      total += made;
    }
  }
  return total;
}

void ts_force_unique_choice(ts *system) {
  kvn_log(1, "Forcing a unique-choice net (preliminary phase) ...");
  for (int pass = 1;; ++pass) {
    int made = 0;
    for (int i = 0; i < system->n_events; ++i) {
      for (int j = i + 1; j < system->n_events; ++j) {
        if (exempt(system, i, j) || !ts_events_in_conflict(system, i, j)) continue;
        int pair_made = ts_solve_conflict(system, i, j);
        if (pair_made != 0) {
          kvn_log(2, "Solving conflict between %s and %s ...", regions_event_text(system, i).c_str(),
                  regions_event_text(system, j).c_str());
          made += pair_made;
        }
      }
    }
    if (made == 0) return;
    ts_free_all_event_caches(system);
    if (pass >= REGIONS_UC_MAX_PASSES) {
      kvn_internal_error("unique-choice forcing made new events in %d passes", REGIONS_UC_MAX_PASSES);
    }
  }
}
