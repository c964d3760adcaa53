// Internal helpers of the state-coding package, shared by its own modules
// only. Each module family keeps its helpers in a section of its own.
#pragma once

#include <vector>

#include "csc/csc.h"
#include "regions/regions.h"
#include "shell/shell.h"

// ============================================================================
// Section: CSC blocks (csc_block.cpp, csc_trial.cpp, csc_measures.cpp,
// csc_compare.cpp)
// ============================================================================
//
// Every helper returning a bdd_handle returns a new reference; BDD
// arguments are borrowed unless the name says "take".

// In-place accumulation: *acc := *acc AND / OR / AND NOT f (old *acc
// released). The "_take" forms release f as well.
void csc_and_in(bdd_handle *acc, bdd_handle f);
void csc_or_in(bdd_handle *acc, bdd_handle f);
void csc_minus_in(bdd_handle *acc, bdd_handle f);
void csc_and_take(bdd_handle *acc, bdd_handle f);
void csc_or_take(bdd_handle *acc, bdd_handle f);
void csc_minus_take(bdd_handle *acc, bdd_handle f);
// f AND NOT g.
bdd_handle csc_minus(bdd_handle f, bdd_handle g);
// Releases *slot (when not null) and clears it.
void csc_release(bdd_handle *slot);

// Reachable states outside P.
bdd_handle csc_outside(ts *system, bdd_handle p);
// f with its present and next marking variables exchanged (the signal code
// stays present): a set of states gets its marking in the next-state
// instance, and a set of pairs its mirror.
bdd_handle csc_swap_markings(ts *system, bdd_handle f);
// The present variable of the uncommitted state signal: the last signal
// variable of the ts.
bdd_handle csc_new_signal_var(const ts *system);
// Satisfying fraction of f scaled by 2^exponent.
double csc_count(bdd_handle f, int exponent);
// Number of pairs of a pair set over the common code (the uncommitted
// signal's variable left out) and two markings.
double csc_pair_count(const ts *system, bdd_handle pairs);
// 1 for an event of the uncommitted state signal.
inline bool csc_is_state_signal_event(const ts *system, int e) {
  return system->events[e].sig_type == ASTG_STATE_SIGNAL;
}
inline bool csc_is_input_event(const ts *system, int e) { return system->events[e].sig_type == ASTG_INPUT; }
// Event numbers travel in list items.
inline lsGeneric csc_event_item(int event) { return st_int_key(event); }
inline int csc_item_event(lsGeneric item) { return static_cast<int>(st_key_int(item)); }
// Destroys a list (items kept) when not null and clears the slot.
void csc_drop_list(lsList *slot);
// ============================================================================
// End of section: CSC blocks
// ============================================================================
