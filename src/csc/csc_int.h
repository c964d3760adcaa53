// Internal header of the state-coding package, shared by its own modules
// only. Each block is kept by the engineer of its modules.
#pragma once

#include <vector>

#include "csc/csc.h"
#include "ts/ts.h"

// ============================================================================
// Block: state signals, input closure, bricks and SIP solutions
// (state_signal.cpp, input_closure.cpp, bricks.cpp, sip_solutions.cpp)
// ============================================================================
//
// Exports (csc_vars.cpp): csc_state_vars, csc_state_vars_of, csc_rename_vars,
// csc_frame_relation.
// Exports (state_signal.cpp): csc_name_counter, csc_map_name_counter.

// The numbers the next "csc%d" and "map%d" names are tried with; both
// start at 0 and only grow during a run.
extern int csc_name_counter;
extern int csc_map_name_counter;

// The present, next and auxiliary variables of the state of a ts: the
// marking bits, then (once encoded) every signal variable in var_index
// order, the uncommitted state signal's included; skipped indices (null)
// are left out.
struct csc_state_vars {
  std::vector<bdd_handle> x;
  std::vector<bdd_handle> y;
  std::vector<bdd_handle> z;
};
csc_state_vars csc_state_vars_of(ts *system);

// f with every variable of `from` replaced by the one at the same place of
// `to`, simultaneously (new reference; f borrowed). The current association
// is left as it was.
bdd_handle csc_rename_vars(bdd_handle f, const std::vector<bdd_handle> &from, const std::vector<bdd_handle> &to);

// AND over k of (x[k] XNOR y[k]) (new reference): the pairs of states that
// agree on the given variables.
bdd_handle csc_frame_relation(const std::vector<bdd_handle> &x, const std::vector<bdd_handle> &y);
// ============================================================================
// End of block: state signals, input closure, bricks and SIP solutions
// ============================================================================
