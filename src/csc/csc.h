// State coding, timing and concurrency.
//
// PLACEHOLDER: only what the main road needs of this package until it is
// built: the early exits of conc_reduce and csc_solve, the flag
// kvn_csc_solved. Any call that would need the real state coding stops with
// an internal error naming it. (Trigger entries and their free callback live
// with the transition system, which owns the events' trigger lists.)
//
// Exports: conc_reduce, csc_solve, kvn_csc_solved.
#pragma once

struct ts;

// 0 when CSC solving starts work, 1 when CSC holds; written only by csc_solve.
extern int kvn_csc_solved;

// Returns at once unless -redc, -redz, -redn1 or -redn2 asked for a
// concurrency reduction.
void conc_reduce(ts *system);

// Returns -1 at once, touching nothing, when CSC solving is off
// (kvn_opt_csc clear); otherwise the number of state signals inserted.
int csc_solve(ts *system);


// ============================================================================
// Block: state signals, input closure, bricks and SIP solutions
// (input_closure.cpp, state_signal.cpp, bricks.cpp, sip_solutions.cpp)
// ============================================================================
//
// Exports (input_closure.cpp): sip_input_closure.
// Exports (state_signal.cpp): csc_new_state_signal, csc_drop_state_signal.
//
// BDD ownership: every function that returns a bdd_handle returns a new
// reference that the caller releases; BDD arguments are borrowed.

#include "ts/ts.h"

// S together with every reachable state that events which may not be
// delayed (inputs under the environment's control) lead to from S; states
// of S outside the reachable set contribute nothing. The closure relation
// is computed on the first call after the ts dropped it (every rebuild of
// an event relation and the reference reset do) and kept in the ts.
bdd_handle sip_input_closure(ts *system, bdd_handle states);

// Creates the next state signal ("csc%d", or "map%d" while kvn_csc_solved
// is set), announces it on standard error, registers its name, appends it
// to the signals and internal signals of the ts with a new variable (the
// last signal variable) and two events that never fire, rising then
// falling, as the last two events. The signal stays of type 4 until it is
// inserted or dropped. Returns the record (owned by the run).
astg_signal *csc_new_state_signal(ts *system);
// Removes the last signal made by csc_new_state_signal, never inserted:
// its events, its place in the two lists and its variable index. Its name
// stays taken.
void csc_drop_state_signal(ts *system);
// ============================================================================
// End of block: state signals, input closure, bricks and SIP solutions
// ============================================================================
