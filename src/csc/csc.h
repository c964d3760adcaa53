// State coding, timing and concurrency.
//
// Exports: conc_reduce, conc_noise_order_hook, csc_solve, kvn_csc_solved,
// kvn_csc_failed. (Trigger entries and their free callback live with the
// transition system, which owns the events' trigger lists.)
#pragma once

#include <cstdio>
#include <vector>

#include "kit/kit.h"
#include "ts/ts.h"

// 0 when CSC solving starts work, 1 when CSC holds; written only by csc_solve.
// While it is set, new state signals are named "map%d".
extern int kvn_csc_solved;
// 1 once csc_solve gave up because no block could be found: the run then
// ends with status 1 after writing its outputs.
extern int kvn_csc_failed;

// Returns -1 at once, touching nothing, when CSC solving is off
// (kvn_opt_csc clear). Otherwise checks complete state coding pass by pass
// and inserts one state signal per pass until CSC holds (kvn_csc_solved
// set), the -ncsc limit is reached or no block exists (kvn_csc_failed
// set); returns the number of state signals inserted. The ts is changed in
// place; the caller re-encodes it when the result is positive.
int csc_solve(ts *system);


// ============================================================================
// Block: state signals, input closure, bricks and SIP solutions
// (input_closure.cpp, state_signal.cpp, bricks.cpp, sip_solutions.cpp)
// ============================================================================
//
// Exports (input_closure.cpp): sip_input_closure.
// Exports (state_signal.cpp): csc_new_state_signal, csc_drop_state_signal,
//   csc_insert_signal.
// Exports (bricks.cpp): csc_bricks.
// Exports (sip_solutions.cpp): csc_side, csc_direction,
//   csc_capture_operation, csc_make_sip, csc_sip_backward, csc_sip_forward,
//   csc_backward_closure, csc_capture_event_backward,
//   csc_capture_event_forward, csc_capture_event, csc_capture_passes,
//   csc_compare_solutions.
//
// BDD ownership: every function that returns a bdd_handle returns a new
// reference that the caller releases; BDD arguments are borrowed.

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

struct CSC_REG;
// Commits the partition of the block (its ts, S0, S1, Sup and Sdown, all
// borrowed; derived from its states when not yet there) for the signal
// made by csc_new_state_signal for that ts, still its last signal: the
// signal and its events become internal (type 2), the reachable set, the
// initial state and every firing relation of the ts are rebuilt over the
// signal's variable, and a signal event that can never fire is deleted.
// The caller re-initialises the ts. Four sets that do not partition the
// reachable states are an internal error.
void csc_insert_signal(CSC_REG *block, astg_signal *signal);

// The bricks of the block search: a new list of new blocks (the caller
// owns both), the minimal regions first in the order found, then the
// intersection sets in the order produced. Progress lines at levels 1
// and 2.
lsList csc_bricks(ts *system);

// The excitation set an event is captured into, and the way it is grown:
// backward by the event's predecessors, forward by its successors.
enum class csc_side { up, down };
enum class csc_direction { backward, forward };
// A capture operation of the capture passes: appends to `out` the new
// blocks (owned by the caller) it makes from the block.
typedef void (*csc_capture_operation)(CSC_REG *block, std::vector<CSC_REG *> &out);

// Turns the blocks of the list into SIP solutions (closing Sup and Sdown
// forward and backward, discarding a block whose closure meets the other
// side), drops repeated solutions, adds the solutions of the capture passes
// (widths 10 x fr, then fr) and returns the best one under
// csc_compare_blocks (the caller owns it), or null when none is left. Takes
// over the list: it is destroyed and every other block freed.
CSC_REG *csc_make_sip(lsList list, int fr);
// The SIP closures of an excitation set P (borrowed, as Q and R): P grown
// inside Q (backward: forward-closed in Q and by the states that enable an
// event leaving it one step before; forward: the input closure
// backward-closed in Q and by the successors of events enabled before it is
// entered) until stable. Null when the result meets R, else a new
// reference.
bdd_handle csc_sip_backward(ts *system, bdd_handle p, bdd_handle q, bdd_handle r);
bdd_handle csc_sip_forward(ts *system, bdd_handle p, bdd_handle q, bdd_handle r);
// The least superset of R holding every state of B from which it is reached
// by steps inside B (new reference).
bdd_handle csc_backward_closure(ts *system, bdd_handle r, bdd_handle b);
// P grown by the event's predecessors (successors) of P, then closed by
// csc_sip_backward (csc_sip_forward); null when the closure meets R. A
// closure equal to P is the internal error "no progress in capturing event
// backward" ("... forward").
bdd_handle csc_capture_event_backward(ts *system, bdd_handle p, bdd_handle q, bdd_handle r, int event);
bdd_handle csc_capture_event_forward(ts *system, bdd_handle p, bdd_handle q, bdd_handle r, int event);
// A copy of the block whose Sup (Sdown) has captured the event in the given
// direction, or null when the closure meets the other side. The block's
// sets are computed when needed; the block itself is not changed.
CSC_REG *csc_capture_event(CSC_REG *block, int event, csc_side side, csc_direction direction);
// Capture passes over the list (blocks owned by it): each generation keeps
// its `width` best blocks (csc_keep_best), captures from them and adds each
// new solution not met before in this call to the list and to the next
// generation (a repeated one is freed). Blocks the selection drops stay in
// the list.
void csc_capture_passes(lsList list, csc_capture_operation capture, int width);
// 0 when the two solutions have the same pair {Sup, Sdown}, else -1 when a
// was made before b and 1 otherwise.
int csc_compare_solutions(const CSC_REG *a, const CSC_REG *b);
// ============================================================================
// End of block: state signals, input closure, bricks and SIP solutions
// ============================================================================

// ============================================================================
// Section: timing constraints, timing-reduced state space, automatic
// constraints, timing candidates and delay estimation
// (timing_constraints.cpp, timed_space.cpp, timing_auto.cpp,
// timing_candidates.cpp, trigger_delay.cpp)
// ============================================================================
//
// Exports: tc_pair, tc_event_set, tc_check_constraints,
//   tc_print_valid_constraints, tc_append_pair, tc_free_pair,
//   tc_events_concurrent, tc_print_pair,
//   tc_print_early_enabling,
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
// A new pair (first, second, flag) appended to the list; returns it.
tc_pair *tc_append_pair(lsList list, int first, int second, int flag);
// Frees a pair (a list-item callback).
void tc_free_pair(lsGeneric pair);
// 1 when events a and b are enabled together somewhere and neither
// disables the other (img_a(ER(a) AND ER(b)) inside ER(b) and the mirror),
// else 0.
int tc_events_concurrent(ts *system, int a, int b);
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

// ============================================================================
// Section: CSC blocks (csc_block.cpp, csc_trial.cpp, csc_measures.cpp,
// csc_compare.cpp)
// ============================================================================
//
// A block (`CSC_REG`) is one candidate insertion of a state signal: the
// set B of reachable states where the new signal is to be 0 (it is 1 in
// C = reachable \ B), the four insertion sets derived from it and every
// measure the block search and the comparison ask for, each computed on
// first use and kept behind a sentinel (see the field comments). Blocks are
// made while the uncommitted state signal exists: its present variable is
// the last signal variable of the ts (x below), and the counts discount it.
//
// Exports (record, csc_block.cpp): CSC_REG, csc_reg_new, csc_reg_copy,
//   csc_reg_free, csc_reg_compute_sets, csc_reg_ensure_sets, csc_reg_expand,
//   csc_reg_reset_caches, csc_reg_up_valid, csc_reg_down_valid,
//   csc_reg_up_closed, csc_reg_down_closed, csc_reg_conflicts_cut,
//   csc_reg_size, csc_reg_excited_size, csc_exit_border,
//   csc_forward_closure.
// Exports (trial insertion, csc_trial.cpp): csc_reg_conflicts_solved,
//   csc_reg_conflicts_left, csc_evaluate_insertion, csc_estimate_literals,
//   csc_reg_literals, csc_timing_pruned_states, csc_literals_complex_gate,
//   csc_literals_gc.
// Exports (delays and borders, csc_measures.cpp): csc_delay, csc_reg_delay,
//   csc_cut_arcs, csc_delay_record, csc_border_events, csc_reg_border_up,
//   csc_reg_border_down, csc_reg_delayed_inputs.
// Exports (order, csc_compare.cpp): csc_reg_class, csc_compare_blocks,
//   csc_block_order, csc_keep_best.
//
// BDD ownership: every BDD field of a block holds one reference owned by the
// block; functions returning a bdd_handle return a new reference; BDD
// arguments are borrowed unless stated otherwise. The block never owns the
// ts, its parent, its brick, nor the items of its lists.

// Sentinels of the measures not yet computed.
constexpr double CSC_COUNT_UNKNOWN = -999999.0;  // cut, solved, left
constexpr double CSC_MEASURE_UNKNOWN = -1.0;     // delays, sizes
constexpr int CSC_TEST_UNKNOWN = -1;             // predicates, delayed inputs
constexpr int CSC_ESTIMATE_UNKNOWN = 999999;     // borders, literals

struct CSC_REG {
  ts *system;                // not owned
  bdd_handle states;         // B
  bdd_handle trial;          // reachable set after a trial insertion; null
  double cut;                // conflicts cut by B
  double solved;             // conflicts solved by the insertion
  double left;               // states still sharing a code after it
  double average_delay;
  double critical_delay;
  int ud;                    // U or D
  int up;                    // U: insertion test of Sup
  int down;                  // D: insertion test of Sdown
  int up_closed;             // closure test of Sup
  int down_closed;           // closure test of Sdown
  int sep;                   // U and D
  int x;                     // (U and Sup closed) or (D and Sdown closed)
  int sepv;                  // U, Sup closed, D and Sdown closed
  int sets_computed;         // 1 when the ten sets below are valid
  int border_up;             // events crossing the border of Sup
  int border_down;           // events crossing the border of Sdown
  bdd_handle s0, s1, sup, sdown;
  bdd_handle s0_sdown, s0_sup, s1_sdown, s1_sup, sup_sdown, s0_s1;
  double size;               // satisfying fraction of B
  double excited_size;       // satisfying fraction of Sup + Sdown
  CSC_REG *parent;           // the block this one was grown from; null
  CSC_REG *brick;            // the brick added to the parent; null
  lsList contained;          // CSC_REG * bricks inside B; null
  lsList adjacent;           // CSC_REG * bricks next to B; null
  int literals;              // literal estimate
  int conflict_signals;      // signals the estimate finds still in conflict
  astg_signal *removal;      // signal proposed for removal by -icsc; null
  lsList sup_entering;       // event numbers (st_int_key items); null
  lsList sup_leaving;
  lsList sdown_entering;
  lsList sdown_leaving;
  lsList sup_cut_arcs;       // event numbers read in pairs (source, dest)
  lsList sdown_cut_arcs;
  int delayed_inputs;        // input events delayed by the insertion
  unsigned long serial;      // creation order among all blocks of the run
};

// ---------------------------------------------------------------- record

// A new block over `states` (one new reference taken); every measure not
// yet computed, sets not computed, no lists.
CSC_REG *csc_reg_new(ts *system, bdd_handle states);
// A field-by-field copy: new references on the states, the trial space and
// (when computed) the ten sets; the eight lists are duplicated, their items
// shared.
CSC_REG *csc_reg_copy(CSC_REG *block);
// Releases the states, the trial space and (when computed) the ten sets,
// destroys the eight lists (never their items) and frees the record. Null
// is ignored.
void csc_reg_free(CSC_REG *block);
// Derives S0, S1, Sup, Sdown and the six unions from B (releasing earlier
// sets): Sup is the part of B that can leave B, closed forward inside B;
// Sdown likewise in C.
void csc_reg_compute_sets(CSC_REG *block);
// csc_reg_compute_sets unless the sets are computed already.
void csc_reg_ensure_sets(CSC_REG *block);
// Enlarges Sup and/or Sdown (each argument borrowed; null leaves the set):
// on a copy when `copy` is set (the copy is returned), else in place. A new
// set that does not contain the old one, or a Sup meeting the Sdown after
// the change, is an internal error. B becomes S0 + Sup and every measure is
// forgotten.
CSC_REG *csc_reg_expand(CSC_REG *block, bdd_handle new_sup, bdd_handle new_sdown, int copy);
// Forgets every measure (releasing the trial space and the six event lists)
// and, when the sets are computed, remakes the six unions. The states, the
// four insertion sets, parent, brick, contained and adjacent stay.
void csc_reg_reset_caches(CSC_REG *block);

// The insertion tests U (Sup) and D (Sdown) and the closure tests of Sup
// and Sdown: 0 or 1, computed once and kept in the block.
int csc_reg_up_valid(CSC_REG *block);
int csc_reg_down_valid(CSC_REG *block);
int csc_reg_up_closed(CSC_REG *block);
int csc_reg_down_closed(CSC_REG *block);
// Conflicts of the ts with one state in B and the other in C; the
// satisfying fraction of B; that of Sup + Sdown. Each computed once and
// kept in the block.
double csc_reg_conflicts_cut(CSC_REG *block);
double csc_reg_size(CSC_REG *block);
double csc_reg_excited_size(CSC_REG *block);

// P AND pre(Q): the states of P with a successor in Q, Q a set of
// reachable states.
bdd_handle csc_exit_border(ts *system, bdd_handle p, bdd_handle q);
// The least superset of R that holds every state of B reached by img from
// it.
bdd_handle csc_forward_closure(ts *system, bdd_handle r, bdd_handle b);

// ---------------------------------------------------------------- trial insertion

// Conflicts solved by inserting the block / states still sharing a code
// afterwards: the sets are ensured and the insertion evaluated once (its
// trial space kept in the block).
double csc_reg_conflicts_solved(CSC_REG *block);
double csc_reg_conflicts_left(CSC_REG *block);
// The reachable set the insertion would make (new reference); stores
// solved and left in the block. Needs the sets.
bdd_handle csc_evaluate_insertion(CSC_REG *block);
// The literal estimate of the logic after the insertion; stores the -icsc
// removal candidate in the block (not the estimate).
int csc_estimate_literals(CSC_REG *block);
// The estimate, computed once and kept in the block.
int csc_reg_literals(CSC_REG *block);
// States to remove from a trial space under automatic timing assumptions,
// for the excitation set P of the new signal and the literal (NOT x for
// Sup, x for Sdown).
bdd_handle csc_timing_pruned_states(ts *system, bdd_handle p, bdd_handle literal);
// Literal count of one signal from its excitation codes E, quiescent codes
// Q and don't-care codes DC, x its present variable: one minimised cover
// of the next value (complex gate), or the set and reset covers (-gc).
int csc_literals_complex_gate(bdd_handle x, bdd_handle e, bdd_handle q, bdd_handle dc);
int csc_literals_gc(bdd_handle x, bdd_handle e, bdd_handle q, bdd_handle dc);

// ---------------------------------------------------------------- delays and borders

// A delay increment of one input event, made while one delay is computed.
struct csc_delay_record {
  int event;
  double increment;
};
// Recomputes the six event lists and both delays of the block, stores both
// delays and returns the critical one (kind 0) or the average one (kind 1).
// The input events must carry their delay estimate (internal error
// otherwise).
double csc_delay(CSC_REG *block, int kind);
// The stored delay of that kind, csc_delay when not yet computed.
double csc_reg_delay(CSC_REG *block, int kind);
// Fills the entering, leaving and cut-arc lists (borrowed, appended to) for
// the excitation set P and appends the delay increments of the cut arcs.
void csc_cut_arcs(ts *system, bdd_handle p, std::vector<csc_delay_record> &records, lsList entering,
                  lsList leaving, lsList cut_arcs);
// Number of events, not of the uncommitted signal, that cross the border
// of P (enter or leave it).
int csc_border_events(ts *system, bdd_handle p);
// csc_border_events of Sup / Sdown, computed once and kept in the block.
int csc_reg_border_up(CSC_REG *block);
int csc_reg_border_down(CSC_REG *block);
// Number of input events that leave Sup, or else Sdown, once enabled there;
// computed once and kept in the block.
int csc_reg_delayed_inputs(CSC_REG *block);

// ---------------------------------------------------------------- order

// The class 0..5 of a block from its insertion and closure tests (UD, X,
// SEP, SEPV evaluated lazily and kept).
int csc_reg_class(CSC_REG *block);
// -1 when a is the better insertion, 1 when b is, 0 when neither is
// preferred. Computes (and keeps) the measures it reads. Not a strict weak
// order: sort only with the kit's stable list sort or csc_keep_best.
int csc_compare_blocks(CSC_REG *a, CSC_REG *b);
// csc_compare_blocks as a list-item order.
int csc_block_order(lsGeneric a, lsGeneric b);
// Keeps in the list the k best items under `order` (at least one), in
// order; a list of k items or fewer is left untouched. The items dropped
// leave the list and are passed to `drop` when it is not null.
void csc_keep_best(lsList list, int k, int (*order)(lsGeneric, lsGeneric), void (*drop)(lsGeneric) = nullptr);
// ============================================================================
// End of section: CSC blocks
// ============================================================================

// ============================================================================
// Section: CSC resolution (csc_solve.cpp, csc_search.cpp, csc_irreducible.cpp)
// ============================================================================
//
// Exports (driver, csc_solve.cpp): csc_solve (above).
// Exports (block search, csc_search.cpp): csc_find_block, csc_color_blocks,
//   csc_compare_bricks, csc_compare_cut.
// Exports (irreducible conflicts and traces, csc_irreducible.cpp):
//   ts_shortest_trace, csc_irreducible_conflicts,
//   csc_report_noncommutativity, csc_noncommutative_pair,
//   csc_print_conflict_traces, ts_advance_initial_state.
//
// They read the CSC-conflict set of the ts and its timed set (the reachable
// set when none is kept). BDD arguments are borrowed.

// Creates the next state signal, searches a block for it among unions of
// bricks, merges the blocks found and inserts the signal with the chosen
// block, which is returned (the caller frees it; its measures stay those
// computed before the insertion). Null when no useful block exists: the
// signal has then been dropped again. The first block of a run that
// solves no conflict is accepted, a later one refused.
CSC_REG *csc_find_block(ts *system);
// Merges blocks of the list (borrowed, sorted in place by
// csc_compare_blocks; the merged ones leave it) while the union is better
// than the block so far; under -nice_csc only the best block. Returns a
// new block owned by the caller.
CSC_REG *csc_color_blocks(lsList list);
// Brick order: more solved conflicts per state first (negative ratios as
// 0), then more cut conflicts per state, then larger sets. -1, 0 or 1.
int csc_compare_bricks(CSC_REG *a, CSC_REG *b);
// Frontier order: more cut conflicts first, then fewer states left sharing
// a code, then larger sets. -1, 0 or 1.
int csc_compare_cut(CSC_REG *a, CSC_REG *b);

// Prepends to `out` the events (st_int_key items) of a shortest path from
// a state of `from` to the state `to`, inside the timed set; the lowest
// event first at every step back. A target that cannot be reached is an
// internal error.
void ts_shortest_trace(ts *system, bdd_handle from, bdd_handle to, lsList out);
// Looks for a conflict state from which fast input events alone lead to a
// partner state through codes the environment keeps; writes the verdict on
// standard error and, with the log on, the report with the trace. Returns
// 1 when such irreducible conflicts were found, else 0.
int csc_irreducible_conflicts(ts *system);
// Warns about every pair of input signals whose transitions do not
// commute (csc_noncommutative_pair), with a summary line when any does.
void csc_report_noncommutativity(ts *system);
// 1 when firing s1's events of kind a and then s2's of kind b (0 rising, 1
// falling), from where both are excited, reaches other states than the
// other order (with a warning on standard error and the log), else 0.
int csc_noncommutative_pair(ts *system, astg_signal *s1, int a, astg_signal *s2, int b);
// With the log on, writes a shortest trace to every state where a CSC
// conflict is entered, with the code of that state; otherwise warns.
void csc_print_conflict_traces(ts *system);
// Moves the initial state past the internal events enabled in it, scan by
// scan in event order; a move back into states already passed keeps the
// initial state. When it moved, the reachable set and every firing set
// are restricted to what the new initial state reaches and the ts is
// re-initialised when that changed anything. Returns 1 when it moved.
int ts_advance_initial_state(ts *system);
// ============================================================================
// End of section: CSC resolution
// ============================================================================

// ============================================================================
// Section: concurrency reduction (conc_state.cpp, conc_reduce.cpp)
// ============================================================================
//
// A reduction "c waits for W" forbids event c to fire in the states where
// both c and W are enabled (and in the states of c's enabled region that
// only lead there). A reduction state holds one forbidden set per event,
// the states still reachable under them and the measures the beam search
// ranks states by. EN(e) := ER(e) \ F[e]; succ(S) := the union over the
// events i of img_i(S \ F[i]); pre(S) := the union of pre_i(S) \ F[i].
//
// The three pair lists of the ts: conc_pairs must stay concurrent
// (protected), ordered_pairs should stop being concurrent, late_pairs
// (a, b) may lose their concurrency only with b after a.
//
// Exports (conc_state.cpp): conc_reduction, conc_state, conc_state_new,
//   conc_state_free, conc_state_equal, conc_still_concurrent,
//   conc_state_measure, conc_state_compare.
// Exports (conc_reduce.cpp): conc_reduce, conc_noise_order_hook.
//
// BDD ownership: a state owns one reference on its reachable set, each of
// its forbidden sets and its conflict states.

// "waiting waits for waited": the trace entry W -> c of one reduction.
struct conc_reduction {
  int waited;   // W
  int waiting;  // c
};

struct conc_state {
  ts *system;                     // borrowed
  bdd_handle reachable;           // states reachable under the forbidden sets
  // Per event, the events concurrent with it (ascending); built once per
  // pass and shared by its states (borrowed; null for a lone root).
  const std::vector<std::vector<int>> *concurrent_events;
  std::vector<conc_reduction> late_pairs;  // late pairs (first, second) not yet found ordered
  std::vector<bdd_handle> forbidden;       // one per event
  std::vector<astg_signal *> signals;      // signals still examined for CSC conflicts
  int ordered_concurrent;         // ordered pairs still concurrent
  double conflicts;               // CSC conflict measure; -1.0 = not computed
  bdd_handle conflict_states;     // the conflict pairs found; null until measured
  double states;                  // number of reachable states
  int literals;                   // literal estimate; -1 = not computed
  int applied;                    // 0 for the root, 1 for every derived state
  std::vector<conc_reduction> trace;  // the reductions applied, in order
  long serial;                    // creation number within the pass
};

// A new root state: the ts's reachable set, every forbidden set zero, no
// late pairs, signals nor trace, measures unset, applied 0, serial 0.
conc_state *conc_state_new(ts *system);
// Releases the state's BDDs and frees it (not the shared concurrent
// events). Null is ignored.
void conc_state_free(conc_state *state);
// 1 when both have the same reachable set and the same forbidden set for
// every event, else 0.
int conc_state_equal(const conc_state *a, const conc_state *b);
// 0 when EN(a) and EN(b) are disjoint; otherwise 1 exactly when some state
// lets either event fire first with the other still enabled afterwards.
int conc_still_concurrent(conc_state *state, int a, int b);
// Fills the state's conflicts (unless already exactly 0; prunes its signal
// list to the signals in conflict), literals, states and ordered_concurrent.
void conc_state_measure(conc_state *state);
// The order of the search, better first: -1, 0 (equal states) or 1. Fewer
// ordered pairs still concurrent; then with -redc (or -redz) fewer
// literals, fewer conflicts, more states; with only -redn1/-redn2 more
// states, fewer literals, fewer conflicts; then creation order. Not a
// strict weak order: sort only with the kit's stable list sort.
int conc_state_compare(const conc_state *a, const conc_state *b);

// Under -redc, -redz, -redn1 or -redn2: reduces the concurrency of the ts
// in place (reachable set and firing sets shrink, protected pairs join
// conc_pairs, events may be split) by passes of a beam search until a pass
// finds nothing better than the unchanged ts. Otherwise returns at once.
void conc_reduce(ts *system);
// The noise-driven ordering run once before the first pass under -redn1 or
// -redn2 (it appends pairs to ordered_pairs). The logic package provides
// it (noise_reduction_order) and the main driver installs it at set-up;
// a reduction under -redn1/-redn2 without it is an internal error.
extern void (*conc_noise_order_hook)(ts *system);
// ============================================================================
// End of section: concurrency reduction
// ============================================================================
