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

#include <cstdio>

#include "kit/kit.h"
#include "ts/ts.h"

// 0 when CSC solving starts work, 1 when CSC holds; written only by csc_solve.
extern int kvn_csc_solved;

// Returns at once unless -redc, -redz, -redn1 or -redn2 asked for a
// concurrency reduction.
void conc_reduce(ts *system);

// Returns -1 at once, touching nothing, when CSC solving is off
// (kvn_opt_csc clear); otherwise the number of state signals inserted.
int csc_solve(ts *system);


// ============================================================================
// Section: timing constraints, timing-reduced state space, automatic
// constraints, timing candidates and delay estimation
// (timing_constraints.cpp, timed_space.cpp, timing_auto.cpp,
// timing_candidates.cpp, trigger_delay.cpp)
// ============================================================================
//
// Exports: tc_pair, tc_event_set, tc_check_constraints,
//   tc_print_valid_constraints, tc_print_pair, tc_print_early_enabling,
//   tc_print_simultaneity; ts_timing_forbidden_sets, ts_forbidden_sets_free,
//   ts_reachable_restricted, ts_timed_state_space, ts_save_state_space,
//   ts_restore_state_space, ts_enabled_region_timed, ENR_SIGNAL,
//   timed_backward_closure, timed_forward_closure, timed_backward_fill,
//   timed_is_backward_closed, timed_is_forward_closed;
//   ts_apply_timing_constraints, tc_generate_automatic,
//   tc_add_conc_reduction, tc_add_simultaneity, tc_trigger_chains,
//   graph_remove_cycle_edges, graph_vertex_pair, tc_event_measures,
//   tc_slow_input_reductions; timing_candidates, timing_candidate,
//   timing_candidates_new, ts_timing_candidates, timing_candidates_free,
//   ts_find_timing_constraints, gate_wrong_states,
//   signal_early_enabling_pairs; trig_delay_estimate,
//   trig_delay_print_inputs, trig_delay_print_paths,
//   trig_delay_print_assumptions, trig_region_closure, trig_build_graph,
//   trig_internal_paths.
//
// The seven relation lists of the ts hold tc_pair (concurrent, ordered,
// late, "<|" = reduce_pairs, "<>" = reduce2_pairs) and tc_event_set items
// (early enabling = chains, simultaneity = groups). A tc_pair's flag is its
// origin in the "<|" list: 0 specification, 1 automatic, 2 automatic and
// simultaneous. A tc_event_set's flag is 1 for a generated item.
//
// BDD ownership: every function returning a bdd_handle returns a new
// reference; BDD arguments are borrowed unless stated otherwise.
using tc_pair = ts_event_pair;
using tc_event_set = ts_event_group;

// ---------------------------------------------------------------- constraints

// Validates the seven lists in place: cyclic, illegal, pointless,
// contradictory and duplicated constraints leave their lists with their
// warnings on standard error (a few also on the log).
void tc_check_constraints(ts *system);
// The valid "<|", early-enabling and simultaneity items in .time syntax,
// with their banner; an origin other than 0, 1 or 2 is the internal error
// "wrong automatic mode in timing constraint".
void tc_print_valid_constraints(FILE *stream, ts *system);
// first "<|" second, no newline.
void tc_print_pair(FILE *stream, ts *system, tc_pair *pair);
// event, then ">" and each listed event, no newline.
void tc_print_early_enabling(FILE *stream, ts *system, tc_event_set *chain);
// the listed events joined by "=", "@", the event; no newline.
void tc_print_simultaneity(FILE *stream, ts *system, tc_event_set *group);

// ---------------------------------------------------------------- timed space

// A new forbidden-set array (one set per event, indexed by event number)
// from the "<|" and simultaneity lists, closed backwards inside each
// event's excitation region. Release it with ts_forbidden_sets_free.
bdd_handle *ts_timing_forbidden_sets(ts *system);
// Releases every entry and the array (null is ignored).
void ts_forbidden_sets_free(ts *system, bdd_handle *forbidden);
// The states reachable from the initial state when no event fires from its
// forbidden set (the array is borrowed).
bdd_handle ts_reachable_restricted(ts *system, bdd_handle *forbidden);
// Under -topt with at least one "<|", early-enabling or simultaneity item:
// the restricted reachable set; otherwise a copy of the reachable set.
bdd_handle ts_timed_state_space(ts *system);
// New references to the reachable set, the initial state and, in a new
// array of n_events entries, every firing set.
void ts_save_state_space(ts *system, bdd_handle *reachable, bdd_handle *initial, bdd_handle **firing);
// Releases the current sets, installs the saved ones (taking over their
// references), frees the array and reinitialises the ts.
void ts_restore_state_space(ts *system, bdd_handle reachable, bdd_handle initial, bdd_handle *firing);
// The timing-enabled region of event e (a copy of its ER without -topt).
bdd_handle ts_enabled_region_timed(ts *system, int e);
// The timing-enabled region of a signal: the union of its events' ENR
// caches (filled when null), kind 0 skipping falling events and restricted
// to NOT x, kind 1 skipping rising events and restricted to x, kind 6 all
// events unrestricted. Internal error "ENR_SIGNAL in an unencoded TS".
bdd_handle ENR_SIGNAL(ts *system, astg_signal *signal, int kind);
// q OR the largest part of p \ q with no move to a reachable state outside
// itself and q (forward: no move into it from such a state).
bdd_handle timed_backward_closure(ts *system, bdd_handle p, bdd_handle q);
bdd_handle timed_forward_closure(ts *system, bdd_handle p, bdd_handle q);
// d OR everything from which p \ d is reached backwards avoiding d.
bdd_handle timed_backward_fill(ts *system, bdd_handle p, bdd_handle d);
// 1 when no state of p \ d has a successor (predecessor) in R \ (p OR d).
int timed_is_backward_closed(ts *system, bdd_handle p, bdd_handle d);
int timed_is_forward_closed(ts *system, bdd_handle p, bdd_handle d);

// ---------------------------------------------------------------- automatic constraints

// With -atopt generates, then validates, lists (log on) and applies the
// constraints: the ts is reduced in place to its timed state space; the ENR
// cache of every event becomes its forbidden set OR its timed ENR. A state
// space that does not check is the internal error "checking state graph".
void ts_apply_timing_constraints(ts *system);
// Drops the generated items and generates them anew (early enabling,
// concurrent pairs, slow inputs). `echo` is accepted and ignored.
void tc_generate_automatic(ts *system, int echo);
// Appends a <| b (origin 2 when `simultaneous`, else 1) unless b <| a is
// listed already.
void tc_add_conc_reduction(ts *system, int a, int b, int simultaneous);
// Appends the generated simultaneity item a = b @ c.
void tc_add_simultaneity(ts *system, int a, int b, int c);
// The trigger chains [s, q] of non-input events (a new list of new lists of
// event numbers), after the trigger graph lost its cycles; only depth 1 is
// built (a larger depth is treated as 1).
lsList tc_trigger_chains(ts *system, int depth);

// An edge removed by graph_remove_cycle_edges.
struct graph_vertex_pair {
  g_vertex *source;
  g_vertex *dest;
};
// Deletes, one at a time, the first edge in edge order whose destination
// reaches its source (a self-loop included), rescanning after each, until
// the graph is cycle-free. Returns a new list of new graph_vertex_pair
// records (free each with FREE), or null when no edge was removed.
lsList graph_remove_cycle_edges(g_graph *graph);
// Conflict-free flag of e's signal, e's trigger count and the literal count
// of its signal's excitation function in e's direction.
void tc_event_measures(ts *system, int e, int *conflict_free, int *triggers, int *literals);
// The non-input events that the slow input event a may wait for (a new
// list of event numbers, in the order found).
lsList tc_slow_input_reductions(ts *system, int a);

// ---------------------------------------------------------------- timing candidates

// "j does not fire while i is enabled", with the states it removes.
struct timing_candidate {
  int first;            // i
  int second;           // j
  bdd_handle removed;   // NOT R' (owned)
  double size;          // satisfying fraction of removed
  int accepted;         // consistent with the timed set
};
// The candidates of one logic-synthesis phase.
struct timing_candidates {
  bdd_handle timed;     // timed state space when made (owned)
  lsList candidates;    // timing_candidate *, creation order
};
// A new record: the timed state space (needs -topt for a reduced one) and
// every candidate.
timing_candidates *timing_candidates_new(ts *system);
// Appends every candidate to the record's list.
void ts_timing_candidates(ts *system, timing_candidates *record);
// Releases every set, item, the list and the record (null is ignored).
void timing_candidates_free(timing_candidates *record);
// A cover of the target (borrowed) by candidates: a new list of event
// numbers in pairs (first, second), or null with "Warning: could not find
// satisfying timing constraints" when none exists. Items inconsistent with
// the timed set leave the record for good.
lsList ts_find_timing_constraints(ts *system, bdd_handle target, timing_candidates *record);
// The states in which the gate with set S and reset Q switches wrongly,
// inside T.
bdd_handle gate_wrong_states(ts *system, astg_signal *signal, bdd_handle set, bdd_handle reset, bdd_handle region);
// The (event, event of the signal) pairs that enable the signal early into
// the cover f (a new list of event numbers in pairs).
lsList signal_early_enabling_pairs(ts *system, astg_signal *signal, bdd_handle f, int rising, bdd_handle timed);

// ---------------------------------------------------------------- delay estimation

// Replaces every input event's trigger entries and average delay.
void trig_delay_estimate(ts *system);
// With the log on: estimates and writes the input delay report to the log.
void trig_delay_print_inputs(ts *system);
// With the log on: writes the chains of internal events preceding inputs.
void trig_delay_print_paths(ts *system);
// With the log on: writes the same chains as timing assumptions; 1 when it
// wrote something, else 0.
int trig_delay_print_assumptions(ts *system);
// With `internal_only`: S and every state from which S is reached backwards
// through internal events. Without: the same through non-input events,
// minus S.
bdd_handle trig_region_closure(ts *system, bdd_handle states, int internal_only);
// Adds to `graph` the trigger graph of target D in region B (vertices in
// `vertices`, one slot per event, null for none); anchor -1 for none.
void trig_build_graph(ts *system, bdd_handle target, bdd_handle region, int anchor, g_graph *graph,
                      g_vertex **vertices);
// The chains of internal events leading to each input event: a new list of
// new lists of event numbers, each ending with the input event.
lsList trig_internal_paths(ts *system);
// ============================================================================
// End of section: timing
// ============================================================================
