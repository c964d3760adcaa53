// Petri-net synthesis by regions: the public face of the regions package.
//
// Blocks (each engineer keeps to their own):
//   regions and crossing violations (region.cpp): the `region` record, the
//     region table of the ts, crossing violations and the searches for them;
//   further blocks are appended below by their engineers.
#pragma once

#include <cstdio>
#include <utility>
#include <vector>

#include "kit/kit.h"
#include "ts/ts.h"

// --- regions and crossing violations
//
// A region of the ts is a set of reachable states that every event enters,
// exits or does not cross. Every explored set (region or not) gets one
// `region` record in the ts's region_table (pointer keys: the record's
// `states` handle). For a set S with outside C = reachable AND NOT S, and
// Img_i / PreImg_i the image / pre-image through event i's own parts:
//   enters:       Img_i(C) AND S non-empty (entry targets; their PreImg_i
//                 are the entry sources)
//   exits:        Img_i(S) AND C non-empty (exit targets)
//   moves inside: Img_i(S) AND S non-empty
//   moves outside: Img_i(C) AND C non-empty (outside-move targets; their
//                 PreImg_i are the outside-move sources)
// Violation kinds (add1 / add2):
//   1 exits + moves inside     exit targets / empty
//   2 enters + moves inside    entry sources / empty
//   3 enters + exits           entry sources / exit targets
//   4 exits + moves outside    outside-move sources / exit targets
//   5 enters + moves outside   entry sources / outside-move targets
//
// Exports: region, crossing_violation, kvn_regions_explored, region_new,
// region_new_minimal, region_free_entry, region_free_unless_minimal,
// region_free_if_region, region_free_unless_region,
// ts_free_all_event_caches, ts_event_connects, crossing_violation_add,
// crossing_violation_list_free, region_find_violation,
// region_crossing_violations, crossing_violation_compare_kind,
// crossing_violation_compare_event.

// One explored set of states.
struct region {
  char *name;            // place name ("p%d" given by the net writer); null
  bdd_handle states;     // the set (one reference owned); key of region_table
  lsList in_events;      // int event indices (st_int_key items) or null
  lsList out_events;     // int event indices or null
  double size;           // satisfying fraction of `states`
  lsList violations;     // crossing_violation * owned by the record, or null
  unsigned char is_region;
  unsigned char minimal;
  unsigned char kept;
  int process;           // ACM process number
  int pre_mark;
  int split_cost;
  unsigned char in_sm;
  array_t *sm_codes;     // int code per state machine, or null
};

// One event breaking the region condition of a set, with the repair sets.
// The record holds the references of add1 and add2 (the empty set where the
// kind has none); freeing the record does not release them
// (crossing_violation_list_free does).
struct crossing_violation {
  int event;
  int kind;              // 1..5
  bdd_handle add1;
  bdd_handle add2;
};

// Count of region records created (explored sets); pre-region generation
// sets and prints it.
extern int kvn_regions_explored;

// A new record for an explored set (name null, a new reference to the set,
// size its satisfying fraction, lists null, flags and marks 0), entered in
// region_table (made when null). A set already in the table: internal error
// "trying to create an existing region". Counts the set; above debug level
// 1 every 200th prints "  %d sets of states have been explored..." (level 2).
region *region_new(ts *system, bdd_handle states);
// The same with is_region and minimal set.
region *region_new_minimal(ts *system, bdd_handle states);
// Walk callbacks over region_table (st_foreach): release the key, destroy
// the event lists, free the violation records (their sets not released) and
// the list, free the record and delete the entry. The conditional variants
// free only records without `minimal`, with `is_region`, without
// `is_region`; other entries stay.
st_retval region_free_entry(const void *key, void *record, void *arg);
st_retval region_free_unless_minimal(const void *key, void *record, void *arg);
st_retval region_free_if_region(const void *key, void *record, void *arg);
st_retval region_free_unless_region(const void *key, void *record, void *arg);
// Empties region_table and refills it with fresh minimal records of
// minimal_regions then selfloop_regions (list order), or creates it empty;
// then frees every event's caches in index order.
void ts_free_all_event_caches(ts *system);
// *reached = Img_i(A) AND B through relations[i] (new reference, also when
// empty); 1 when non-empty.
int ts_event_connects(tr_part **relations, int i, bdd_handle from, bdd_handle to, bdd_handle *reached);
// Appends a record (taking over the references of add1 and add2).
void crossing_violation_add(lsList list, int event, int kind, bdd_handle add1, bdd_handle add2);
// Releases the sets of every record, frees the records and the list.
void crossing_violation_list_free(lsList list);
// The first violation of a cyclic scan of the events that starts after
// `after` (kinds 1-3 at once; otherwise the last kind 4 or 5 met). Returns
// its event and fills kind, add1, add2 (new references; empty where none);
// a region gives -1, kind 0 and two empty sets.
int region_find_violation(ts *system, bdd_handle states, int after, int *kind, bdd_handle *add1, bdd_handle *add2);
// Every violation of the set, one record per applicable kind, events in
// index order, stably sorted by kind; with_sets 0 puts the empty set in both
// set fields. The caller owns the list, the records and their sets.
lsList region_crossing_violations(ts *system, bdd_handle states, int with_sets);
// Comparators for lsSortItems: by kind, by event (smaller first).
int crossing_violation_compare_kind(lsGeneric a, lsGeneric b);
int crossing_violation_compare_event(lsGeneric a, lsGeneric b);
// --- end of regions and crossing violations

// --- irredundant cover, merging, ACM regions, net writer, state machines
//
// Ownership: table keys and minimal_regions items hold one reference each;
// the pre_regions / post_regions lists of the events borrow them. Event
// lists of regions hold int event indices (st_int_key items).
//
// Exports (regions_write.cpp): kvn_check_pn_class, kvn_classify_pn,
//   kvn_write_pn, pn_new_place_name, pn_reset_place_names,
//   pn_print_place_name, pn_print_names, region_is_implicit,
//   regions_place_order, regions_event_at,
//   regions_write_transition_lines.
// Exports (regions_irred.cpp): regions_irredundant, regions_remove_selfloops,
//   region_is_essential, region_place_cost, regions_intersection_without,
//   region_compare_size_up, region_compare_size_down, irred_min_cost_of.
// Exports (regions_merge.cpp): regions_merge_minimal, regions_mergeable,
//   regions_intersection_replacing, regions_acm, ts_event_reaches,
//   ts_process_numbers, write_acm_processes, event_index_compare,
//   process_compare.
// Exports (regions_sm.cpp): sm_encode_vertex, sm_encode,
//   sm_encode_shared_events, sm_encode_compare_codes, codegen_compare_ints,
//   codegen_write, sm_code_of.

// The event index held by an item of a region's event list.
int regions_event_at(lsGeneric item);
// A place with exactly one input and one output event, without -ip: written
// as an arc between the two transitions.
bool region_is_implicit(const region *place);
// The places in the one place order of the writer: the records of the sets
// of minimal_regions, in list order.
std::vector<region *> regions_place_order(ts *system);
// Net class: 0 marked graph, 1 state machine, 2 both, 3 free choice,
// 4 extended free choice, 5 unique choice, 6 extended unique choice, 7 any.
int kvn_classify_pn(ts *system);
// Classifies and compares with -fc/-efc/-uc/-euc: warnings, or kvn_fatal
// under -check. Returns the class. Called before the -o file is opened so
// that a failed check never truncates it; kvn_write_pn then reuses it.
int kvn_check_pn_class(ts *system);
// Writes the statistics header and the net (names the places; the er
// caches stay). Classifies first unless kvn_check_pn_class ran for it.
void kvn_write_pn(FILE *file, ts *system);
// A new copy ("p%d") of the next counter value that is no signal's name.
char *pn_new_place_name();
// Sets the place-name counter back to 0.
void pn_reset_place_names();
// "<in,out>" for an implicit place, else its name (named first if needed).
void pn_print_place_name(FILE *file, ts *system, region *place);
// " %s" for every signal of the list.
void pn_print_names(FILE *file, lsList signals);
// Transition lines of the events with post-regions (of one process, or of
// all with REGIONS_ANY_PROCESS).
enum : long { REGIONS_ANY_PROCESS = -2 };
void regions_write_transition_lines(FILE *file, ts *system, long process);

// The irredundant cover (and the state-machine cover under -sm).
void regions_irredundant(ts *system);
// Removes the self-loop arcs that excitation closure does not need.
void regions_remove_selfloops(ts *system);
// 1 when some event of `out_events` has `set` as its only pre-region or
// its other pre-regions do not intersect to its er.
int region_is_essential(ts *system, bdd_handle set, lsList out_events);
// Place cost of a region with these event lists.
int region_place_cost(lsList in_events, lsList out_events);
// Intersection of the sets of the list other than `set` (new reference;
// the constant one when none).
bdd_handle regions_intersection_without(lsList sets, bdd_handle set);
// Comparators of region records by size: smaller first / larger first.
int region_compare_size_up(lsGeneric a, lsGeneric b);
int region_compare_size_down(lsGeneric a, lsGeneric b);
// The minimum cost of a cover function whose variables carry the given
// costs (variable id -> cost), the ids of the variables the cheapest path
// selects appended to `chosen`. The exact choice's own core.
long irred_min_cost_of(bdd_handle cover, const std::vector<std::pair<int, int>> &costs, std::vector<int> &chosen);

// Merges disjoint minimal regions; returns the number of merged pairs.
int regions_merge_minimal(ts *system);
// 1 when the regions of P and Q may be merged.
int regions_mergeable(ts *system, bdd_handle p, bdd_handle q);
// Intersection of the sets of the list with `old` replaced by `repl` (new
// reference).
bdd_handle regions_intersection_replacing(lsList sets, bdd_handle old, bdd_handle repl);
// Replaces the regions by ACM regions; 1 when excitation closure holds.
int regions_acm(ts *system);
// 1 when Img_i(A) meets B.
int ts_event_reaches(tr_part **relations, int i, bdd_handle from, bdd_handle to);
// Ascending distinct process numbers of the signals (long items); the
// caller destroys the list.
lsList ts_process_numbers(ts *system);
// One STG per process, "<base>.<N>"; fatal "Cannot open output file %s.\n".
void write_acm_processes(const char *base, ts *system);
int event_index_compare(lsGeneric a, lsGeneric b);
int process_compare(lsGeneric a, lsGeneric b);

// A vertex of the compatibility graph of the state-machine encoding.
struct sm_encode_vertex {
  bdd_handle states;     // one reference
  lsList regions;        // region *
  lsList in_events;      // int event indices (own copies)
  lsList out_events;
  int code;              // -1 until assigned
};
// Gives every region of every machine its code per machine and sorts each
// machine by its codes.
void sm_encode(ts *system);
// forward = out events of u that are in events of w, backward = in events
// of u that are out events of w; returns their sum.
int sm_encode_shared_events(sm_encode_vertex *u, sm_encode_vertex *w, int *forward, int *backward);
int sm_encode_compare_codes(lsGeneric a, lsGeneric b);
int codegen_compare_ints(lsGeneric a, lsGeneric b);
// The code of a region in machine k (-1 when none).
int sm_code_of(const region *place, int k);
// Writes the program text of the state machines.
void codegen_write(FILE *file, ts *system);
// --- end of irredundant cover, merging, ACM regions, net writer, state machines

// --- excitation closure, label splitting, unique choice, pre-regions
//
// Sets are state sets over the present variables (BDDs, borrowed unless
// said otherwise). Every split appends events with the label of the event
// split and releases the split event's caches; the caller runs
// ts_free_all_event_caches before it reads cached regions or region records
// again. Event lists of region records hold st_int_key items.
//
// Exports (regions_ec.cpp): regions_check_ec, ts_split_selfloop_event,
//   ts_split_event_crossings, ts_split_labels_by_set, ts_split_event_ger,
//   ts_split_gers_by_set, ts_split_event_ger_regions, ts_split_ger_pair,
//   regions_split_best_candidate, region_compare_split,
//   region_free_if_contains, regions_set_implies, regions_sets_meet,
//   regions_event_image, regions_event_pre_image, regions_event_text,
//   regions_intersection.
// Exports (regions_choice.cpp): ts_force_unique_choice,
//   ts_solve_event_conflicts, ts_events_in_conflict, ts_solve_conflict.
// Exports (regions_pre.cpp): regions_generate_pre, regions_post,
//   regions_expand, regions_add_minimal, regions_explore_candidate,
//   regions_collect_pre, regions_add_smaller, region_keeps_selfloops,
//   regions_compare_handles, kvn_regions_eliminated.
#include <string>

// 1 when every event with a non-empty er has a pre-region and is
// excitation-closed (an event fed by no place would be lost from the
// written net, even with every state as its er). A failure:
// each failing event at level 2 ("<ev>: FAILS !!!"), then the internal
// error "No excitation closure." or, under -noec, the level-1 line and 0.
// With acm_open (the ACM regions' search ended without closure) the
// failure is the fatal error "No excitation closure with ACM regions
// (-noec writes the net anyway)" instead of the internal error.
int regions_check_ec(ts *system, bool acm_open = false);
// Splits the repeated firings of event i until its er and sr are disjoint
// (one new event, later moves go to it); 1 when it moved anything. Fatal
// "there is a self-loop event ..." on a state looping to itself.
int ts_split_selfloop_event(ts *system, int i);
// Splits the transitions of i that cross the border of S (exits, then
// entries; an event only entering or only exiting S is left alone; one that
// enters and exits without other moves loses its entries). Returns 0-2.
int ts_split_event_crossings(ts *system, int i, bdd_handle states);
// ts_split_event_crossings for the event of every violation of S; the sum.
int ts_split_labels_by_set(ts *system, bdd_handle states);
// GER splitting of i by how the connected parts of its er relate to S;
// the number of new events (marks i connected when its er is one part).
int ts_split_event_ger(ts *system, int i, bdd_handle states);
// ts_split_event_ger for the violating events of S (by event) until one
// splits; 1 when one did.
int ts_split_gers_by_set(ts *system, bdd_handle states);
// GER splitting of e by the states keeping `intersection` above its er,
// else ts_split_ger_pair(er, intersection); 1 when it split.
int ts_split_event_ger_regions(ts *system, int e, bdd_handle intersection);
// ts_split_event_ger(event, A) for A's violating events that do not violate
// B, until one splits; 1 when one did.
int ts_split_ger_pair(ts *system, bdd_handle a, bdd_handle b);
// Frees the records containing `intersection`, ranks the rest by split_cost
// then size and splits along the best (er when none): GERs first, else
// labels (" ================= changes = %d" at level 1). Returns the number
// of new events.
int regions_split_best_candidate(ts *system, bdd_handle er, bdd_handle intersection);
// Smaller split_cost first, then smaller size; equal otherwise.
int region_compare_split(lsGeneric a, lsGeneric b);
// Walk callback: frees (region_free_entry) the record of every set
// containing the set passed as `arg`.
st_retval region_free_if_contains(const void *key, void *record, void *arg);
// Set tests by implication / intersection witnesses.
bool regions_set_implies(bdd_handle f, bdd_handle g);
bool regions_sets_meet(bdd_handle f, bdd_handle g);
// Img_e(S) and PreImg_e(S) through the event's own parts (new references).
bdd_handle regions_event_image(ts *system, int e, bdd_handle states);
bdd_handle regions_event_pre_image(ts *system, int e, bdd_handle states);
// The event's name as ts_print_event writes it.
std::string regions_event_text(ts *system, int e);
// The intersection of the sets of a list (new reference; one for an empty
// or null list).
bdd_handle regions_intersection(lsList sets);

// Passes of the unique-choice preliminary phase after which it gives up
// with an internal error.
enum { REGIONS_UC_MAX_PASSES = 10000 };
// The preliminary phase: solves the conflicts of every pair of events
// (new events join the same pass) until a pass makes no new event.
void ts_force_unique_choice(ts *system);
// Solves the conflicts of event a with every other event (those present at
// the call); the number of new events.
int ts_solve_event_conflicts(ts *system, int a);
// 1 when a and b are both enabled somewhere and firing one from there can
// disable the other.
int ts_events_in_conflict(ts *system, int a, int b);
// Splits labels along er(a) AND er(b) ("Region ZERO !!!" on stderr when
// empty); the number of new events.
int ts_solve_conflict(ts *system, int a, int b);

// Known regions that lost their minimality during the current turn.
extern int kvn_regions_eliminated;
// The whole generation: minimal_regions (self-loop regions included, in
// regions_compare_handles order), records with out_events, every event's
// pre_regions. Splits the ts where closure needs it.
void regions_generate_pre(ts *system);
// Every event with a non-empty er gets the minimal regions containing its
// sr as post_regions; the records get in_events.
void regions_post(ts *system);
// Breadth-first search for regions containing `start` (not meeting
// `forbidden`, null for none); new minimal ones go to `pre` (borrowed
// handles) and into *accumulator (an own reference, replaced).
void regions_expand(ts *system, bdd_handle start, bdd_handle forbidden, lsList pre, bdd_handle er,
                    bdd_handle *accumulator, int selfloop_mode);
// Enters a new region (which has its record) into minimal_regions keeping
// the list minimal; 1 when it is in the list afterwards.
int regions_add_minimal(ts *system, bdd_handle set);
// Records the explored non-regions around `set` with their violations, up
// to the -s depth limit.
void regions_explore_candidate(ts *system, bdd_handle set, bdd_handle forbidden, bdd_handle bound, int depth);
// Appends to `pre` every set of `list` containing `inner` and not meeting
// `excluded` (null: none), intersecting each into *accumulator.
void regions_collect_pre(lsList list, lsList pre, bdd_handle inner, bdd_handle excluded, bdd_handle *accumulator);
// Removes from the list every set containing `set`, then appends it.
void regions_add_smaller(lsList list, bdd_handle set);
// 1 when X lies in Y and (-min, or every event with er and sr inside Y has
// both inside X).
int region_keeps_selfloops(ts *system, bdd_handle inner, bdd_handle outer);
// A fixed canonical order of state-set handles (never by address).
int regions_compare_handles(lsGeneric a, lsGeneric b);
// --- end of excitation closure, label splitting, unique choice, pre-regions
