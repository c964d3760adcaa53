// The transition system package's public face.
//
// Block 1 (this engineer's part): partitioned transition relations
// (`tr_part`, source tr.cpp), the binary encoding of place markings and the
// firing relations (ts_encode.cpp), the structural net reductions around the
// traversal (`pn_reduction`, ts_reduce.cpp) and the symbolic traversal of
// the reachable markings (ts_traverse.cpp).
// Block 2 (marked below): the transition-system record `ts` and its
// operations.
//
// BDD ownership: every function that returns a bdd_handle returns a new
// reference that the caller releases with bdd_free; BDD arguments are
// borrowed. Every BDD stored in a record (tr_part, astg_place_info,
// astg_label, astg, pn_reduction) holds one reference owned by that record.
//
// Exports (tr): tr_part, tr_part_from_relation, tr_part_copy, tr_part_new,
//   tr_part_pair, tr_count_leaves, tr_leaves, tr_collect_leaves, tr_part_free, tr_image,
//   tr_reverse, tr_part_size, tr_simplify_by_care, tr_crunch2,
//   tr_merge_disjuncts, tr_leaf_compare_cube, tr_expand_flips.
// Exports (encoding): kvn_encode_places, place_create_vars,
//   place_marking_cube, place_marking_at_least, place_update_relation,
//   trans_enabling, kvn_build_transition_relation, kvn_log2_bits,
//   kvn_bdd_partner_var.
// Exports (reductions): pn_reduction, astg_copy_for_reductions, pn_reduce,
//   pn_record_reduction, pn_restore_reductions, pn_free_place_data.
// Exports (traversal): kvn_traverse, kvn_initial_marking, state_code_cube,
//   kvn_count_states, kvn_count_states_exact, kvn_states_count,
//   kvn_reachable_states, kvn_reachable_states_exp2, kvn_format_states,
//   kvn_traverse_iterations.
#pragma once

#include <string>
#include <vector>

#include "bdd/bdd.h"
#include "kit/kit.h"
#include "stg/stg.h"

// ============================================================================
// Block 1: relations, encoding, reductions and traversal
// ============================================================================

// ---------------------------------------------------------------- tr_part

// A node of a partitioned transition relation.
//   ndisj 0: empty (no moves); 1: a leaf; n >= 2: the disjunction of n
//   children.
// A leaf relates present variables x to next variables x^ (the variable one
// order position behind x). Its cube holds one literal per variable the leaf
// may change: NOT x = x always flips (x^ absent from the relation); x = the
// next value is x^ in the relation; no literal = x keeps its value. The
// relation also constrains unchanged present variables (the guard).
// Parts are trees without sharing: every copy is deep; every owner frees its
// tree with tr_part_free.
struct tr_part {
  int ndisj;
  int size;              // cached node count of the relations below; -1 = unknown
  bdd_handle relation;   // leaf only; one reference owned
  bdd_handle cube;       // leaf only; one reference owned
  tr_part **children;    // ndisj >= 2 only; owned
};

// A new leaf analysed from `relation` over the null-terminated array of
// present variables (relation borrowed). A null relation gives null.
tr_part *tr_part_from_relation(bdd_mgr *mgr, bdd_handle relation, bdd_handle *vars);
// Deep copy. Null and empty parts give null.
tr_part *tr_part_copy(bdd_mgr *mgr, tr_part *part);
// From a null-terminated array of parts (borrowed): null array -> null;
// empty array -> an empty part; one part -> its copy; else a disjunction of
// copies in array order.
tr_part *tr_part_new(bdd_mgr *mgr, tr_part **parts);
// tr_part_new of {a, b}.
tr_part *tr_part_pair(bdd_mgr *mgr, tr_part *a, tr_part *b);
// Number of leaves below the node (an empty node has none; null has none).
int tr_count_leaves(tr_part *part);
// Appends the leaves below the node to `leaves` (depth first, children in
// order; borrowed, the node keeps them).
void tr_leaves(tr_part *part, std::vector<tr_part *> &leaves);
// Writes copies of the leaves below the node into consecutive slots (in
// the order of tr_leaves); returns the next free slot.
tr_part **tr_collect_leaves(bdd_mgr *mgr, tr_part *part, tr_part **slots);
// Releases every relation and cube and frees every node. Null is ignored.
void tr_part_free(bdd_mgr *mgr, tr_part *part);
// The image of S through the part (new reference; zero for a null or
// empty part).
bdd_handle tr_image(bdd_mgr *mgr, tr_part *part, bdd_handle states);
// The backward part: its image of S is the pre-image of S under `part`.
tr_part *tr_reverse(bdd_mgr *mgr, tr_part *part);
// 1 when the part is one leaf whose cube only flips variables (no literal
// of a variable the relation moves otherwise): its image then maps each
// state to one state and no two states to the same one, so the images of
// two sets differ exactly by the image of their difference.
bool tr_part_flips_only(bdd_mgr *mgr, tr_part *part);
// Node count of the relations below the node, cached in `size`.
int tr_part_size(bdd_mgr *mgr, tr_part *part);
// Simplifies every leaf relation inside `care` (borrowed); a relation is
// replaced only when the simplified one is strictly smaller.
void tr_simplify_by_care(bdd_mgr *mgr, tr_part *part, bdd_handle care);
// A new clustered part with the same images (argument unchanged), bounded
// by the -trflat node limit; a negative limit asks for one monolithic leaf.
tr_part *tr_crunch2(bdd_mgr *mgr, tr_part *part);
// The same clustering with an explicit limit (tr_crunch2 passes -trflat).
tr_part *tr_crunch2_limit(bdd_mgr *mgr, tr_part *part, int limit);
// Rewrites the leaves below the node with positive literals only (each
// flip x becomes relation AND (x XOR x^)); nothing when toggling is off.
void tr_expand_flips(bdd_mgr *mgr, tr_part *part);
// Merges leaf `second` into leaf `first` (both with positive literals only):
// each side is completed with x^ = x for the variables only the other side
// changes; first's relation becomes the union and its cube the AND of both
// cubes. `second` is left as it was.
void tr_merge_disjuncts(bdd_mgr *mgr, tr_part *first, tr_part *second);
// Sort order of leaves by their cubes: compares the literal lists (variable
// id and sign from the top of the cube down) with < and >, never by handle
// values, so that clusters are the same on every run. Equal cubes give 0.
int tr_leaf_compare_cube(bdd_mgr *mgr, tr_part *first, tr_part *second);

// ---------------------------------------------------------------- encoding

// Creates the marking variables of every place (greedy chain order), or the
// state variables "sv_%d" of a state graph (from n_states); recreates
// kvn_bdd_partners; sets n_marking_vars and x_vars, y_vars, z_vars.
void kvn_encode_places(astg *stg);
// Creates the bits of one place (three instances each), stores them in the
// place's x_bits/y_bits/z_bits (null-terminated) and appends them to the
// three arrays of bdd_handle in bit order.
void place_create_vars(pn_place *place, array_t *present, array_t *next, array_t *third);
// Markings in which the place holds exactly `value` tokens (new reference).
// A value above the capacity: fatal "marking greater than capacity".
bdd_handle place_marking_cube(pn_place *place, int value);
// Markings in which the place holds at least `value` tokens (new
// reference); one for a value of 0 or less; the same fatal error above the
// capacity.
bdd_handle place_marking_at_least(pn_place *place, int value);
// The counter relation next = present + delta modulo 2^bits over the
// place's present and next bits (new reference).
bdd_handle place_update_relation(pn_place *place, int delta);
// Stores a new enabling BDD in every transition's label (releasing the old).
void trans_enabling(astg *stg);
// Enabling BDDs, overflow sets of the places, relation leaves of the
// transitions and the clustered relation trans_rel of the STG.
void kvn_build_transition_relation(astg *stg);
// Number of binary digits of a positive value; internal error
// "log2 (%d) cannot be calculated\n" for 0 or less.
int kvn_log2_bits(int value);
// The partner of `var` when it has a partner record whose role differs from
// `role` (0 asks for the present variable, 1 for the next one); else `var`.
bdd_handle kvn_bdd_partner_var(bdd_mgr *mgr, bdd_handle var, int role);

// ---------------------------------------------------------------- reductions

enum {
  PN_RED_SERIES_PLACES = 0,
  PN_RED_PARALLEL_PLACES = 1,
  PN_RED_SERIES_TRANS = 2,
  PN_RED_SELF_LOOP_PLACE = 4
};

// One recorded reduction; the BDDs hold one reference each.
struct pn_reduction {
  int kind;
  bdd_handle cube;
  bdd_handle set1;
  bdd_handle set2;
};

// The copy of the STG on which the traversal works: the same record fields,
// a copy of the net whose transitions share their labels and whose arcs
// share their weights; every place has its own astg_place_info (a copy of
// the unreduced one) whose `origin` is the unreduced place. The copy's
// place infos share the name text and the bit arrays of the unreduced ones
// (neither is owned by the copy); their overflow starts null.
astg *astg_copy_for_reductions(astg *stg);
// Reduces the copy's net in place; returns the new list of pn_reduction *,
// newest first.
lsList pn_reduce(astg *copy);
// A new record at the head of the list; takes its own reference on each BDD.
void pn_record_reduction(lsList list, int kind, bdd_handle cube, bdd_handle set1, bdd_handle set2);
// R expanded through every record, newest first (new reference; R
// borrowed). The records are removed from the list and freed; the list
// itself stays the caller's.
bdd_handle pn_restore_reductions(lsList list, bdd_handle reached);
// Frees a place's data block (the reduced copy's own astg_place_info);
// null is ignored.
void pn_free_place_data(void *data);

// ---------------------------------------------------------------- traversal

// Number of reachable states found by the traversal (state-graph input: the
// number of numbered states). When the count does not fit a double, the
// value is kvn_reachable_states * 2^kvn_reachable_states_exp2; otherwise
// the exponent is 0 and the double is the count itself.
extern double kvn_reachable_states;
extern int kvn_reachable_states_exp2;
// Iterations of the last frontier fixpoint (0 for state-graph input); read
// by the traversal benchmark.
extern int kvn_traverse_iterations;

// Fills reachable and initial of the STG and sets kvn_reachable_states.
// `check` switches the capacity check on (every caller passes 1).
// STG input: encodes the places, reduces a copy of the net, runs the
// frontier fixpoint on it and restores the reductions. The copy is left
// alone afterwards; the transitions' labels keep the enabling BDDs and
// relation parts built on it.
// State-graph input: numbers the states breadth-first from initial_state
// into each place's `state_number` (-2 = never reached) and stores the
// state's code cubes in `state_code_x` and `state_code_y` (both the constant
// zero for an unreached state); x_bits/y_bits stay untouched. A state graph
// without an initial state is the fatal "The stg has an empty initial
// marking".
void kvn_traverse(astg *stg, int check);
// initial := AND over the places of place_marking_cube(place, tokens);
// returns the STG.
astg *kvn_initial_marking(astg *stg);
// The cube over the first `count` variables with variable i positive when
// bit i of `code` is 1 (new reference).
bdd_handle state_code_cube(int count, int code, bdd_handle *vars);
// Number of states of `reachable` over n_marking_vars variables, as a
// double (may be infinite for huge sets; see kvn_count_states_exact).
double kvn_count_states(astg *stg);

// A state count held as mantissa * 2^exp2 so that it never underflows nor
// overflows; exp2 is 0 whenever the count fits a double exactly.
struct kvn_states_count {
  double mantissa;
  int exp2;
};
// The number of assignments of `n_vars` variables that satisfy f (a
// function of those variables only).
kvn_states_count kvn_count_states_exact(bdd_mgr *mgr, bdd_handle f, int n_vars);
// "%.0f" of the count when it fits a double, else "%.6e" of its value as a
// power of ten written out ("1.234567e+400").
std::string kvn_format_states(double mantissa, int exp2);

// ============================================================================
// Block 2: the transition-system record (added by its engineer below)
// ============================================================================
//
// Exports (record, ts_build.cpp): ts, ts_event, ts_event_pair,
//   ts_event_group, ts_build (ts_expand_hatch: see the event operations).
// Exports (release, ts_free.cpp): ts_free, ts_region_release_hook,
//   ts_free_stg.
// Exports (initialisation, ts_init.cpp): ts_initialize, ts_reinitialize,
//   ts_build_event_relation, ts_reset_event_caches, ts_free_event_caches,
//   ts_retain_core_bdds, trigger_entry, trigger_entry_free.
// Exports (printers, ts_print.cpp): ts_print_event, ts_format_event,
//   print_event_annotated.
// Exports (image and region operators, ts_regions.cpp): ts_image,
//   ts_pre_image, ts_forward_closure_within, ts_forward_closure_outside,
//   IMAGE_SIGNAL, PRE_IMAGE_SIGNAL,
//   PRE_IMAGE_SIGNAL_UNMARKED, ER_SIGNAL, QR_SIGNAL, SR_SIGNAL,
//   ts_project_signals.
//
// Ownership: the ts is made once by ts_build and lives until the end of the
// run, where the driver gives it back with ts_free. Every BDD
// field of the ts and of its events holds one reference owned by the record
// (a null cache means "not computed"); variables are permanent. Events
// point at the signal records of the STG (shared, never copied). Arrays
// named "null-terminated" hold one null entry behind the last.

// Number of the further per-event BDD caches (beside er and sr).
enum { TS_N_EVENT_CACHES = 11 };

// The kinds of the signal region operators.
enum { TS_KIND_RISING = 0, TS_KIND_FALLING = 1, TS_KIND_BOTH = 6 };

// Slot of an event's timing-enabled region (ENR) among its further caches.
enum { TS_EVENT_ENR = 0 };
// Slots of a signal's cached regions (astg_signal::regions) beyond the
// excitation regions of kinds 0, 1 and 6 in slots 0, 1 and 2: quiescent
// regions, timing-enabled regions and the projections onto the signal
// codes, each of kinds 0 and 1.
enum {
  TS_SIG_QR_RISING = 3,
  TS_SIG_QR_FALLING = 4,
  TS_SIG_ENR_RISING = 5,
  TS_SIG_ENR_FALLING = 6,
  TS_SIG_PROJ_ER_RISING = 7,
  TS_SIG_PROJ_ER_FALLING = 8,
  TS_SIG_PROJ_QR_RISING = 9,
  TS_SIG_PROJ_QR_FALLING = 10,
  TS_SIG_PROJ_ENR_RISING = 11,
  TS_SIG_PROJ_ENR_FALLING = 12
};

// An event of the transition system.
struct ts_event {
  astg_signal *signal;     // shared with the STG
  int index;               // instance index of the label (0 without -keep)
  int sig_type;            // the signal's signal_type when the event was made
  int type;                // transition_type: the sign of the event
  bdd_handle er;           // excitation region cache; null = not computed
  bdd_handle sr;           // switching region cache
  bdd_handle caches[TS_N_EVENT_CACHES];  // further region caches
  lsList pre_regions;      // state sets of the pre-regions (items not owned)
  lsList post_regions;     // state sets of the post-regions (items not owned)
  int ger_connected;       // the ER is known to be one connected part
  int keep;                // made under -keep
  int slow;                // a slow input transition
  int delayable;           // not an input, or a slow input without -io
  double delay;            // delay estimate; -1.0 until computed
  lsList triggers;         // trigger_entry * of the delay estimation; null
  ann_list annotations;    // annotations of the event's transitions
};

// Two events related by a timing or concurrency relation of the input.
struct ts_event_pair {
  int first;
  int second;
  int flag;                // 0 when made
};

// An event with a list of other events (int indices in the list items).
struct ts_event_group {
  int event;
  lsList others;
  int flag;                // 0 when made
};

// The parts ts_build_event_relation made for recent firing relations
// (ts_init.cpp).
struct ts_relation_memo;

// The transition system. Association ids are -1 until made.
struct ts {
  bdd_handle *x_vars;      // present marking variables, null-terminated
  bdd_handle *y_vars;      // next marking variables, null-terminated
  bdd_handle *z_vars;      // third-instance marking variables, null-terminated
  bdd_handle reachable;
  bdd_handle timed_states; // owned by the state coding
  bdd_handle initial;
  bdd_handle *firing;      // one per event, null-terminated; zero = never fires
  int n_events;
  ts_event *events;        // n_events records
  lsList signals;          // astg_signal *, a copy of the STG's list
  lsList inputs;
  lsList outputs;
  lsList internals;
  lsList dummies;
  lsList internal_channels;
  lsList external_channels;
  int encoded;             // signal values encoded
  int has_hatch;           // some event is a hatch ("*") event
  int n_state_vars;
  int n_marking_vars;
  int n_signal_vars;
  bdd_handle *sig_x_vars;  // per signal var_index, null-terminated
  bdd_handle *sig_y_vars;
  bdd_handle *sig_z_vars;
  int assoc_x, assoc_y, assoc_z;  // variable sets of all state variables
  int assoc_sig_x;                // present signal variables
  int assoc_x_to_y, assoc_y_to_x, assoc_x_to_z, assoc_z_to_x, assoc_y_to_z, assoc_z_to_y;
  int assoc_swap_xy, assoc_swap_xz, assoc_swap_yz;  // marking variables only
  int assoc_marking_x;            // present marking variables
  tr_part **fwd_parts;     // per event, null-terminated
  tr_part **bwd_parts;     // per event, null-terminated
  tr_part *fwd_all;        // combined relations, made on first use
  tr_part *bwd_all;
  tr_part *input_closure;  // owned by the state coding
  lsList minimal_regions;  // bdd_handle state sets
  lsList selfloop_regions;
  st_table *region_table;
  st_table *event_names;   // label text (owned copy) -> largest instance index
  lsList conc_pairs;       // ts_event_pair *
  lsList ordered_pairs;
  lsList late_pairs;
  lsList reduce_pairs;
  lsList reduce2_pairs;
  lsList chains;           // ts_event_group *
  lsList groups;
  bdd_handle csc_conflicts;
  double n_csc_conflicts;
  lsList state_machines;
  ts_relation_memo *relation_memo;  // parts of recent firing relations, made on first use
};

// Builds the transition system from the STG after the traversal (reachable,
// initial and the variable arrays filled): events by label text (or by
// transition under -keep), the firing relations restricted to the
// reachable states and, under -keep, the relation lists resolved to event
// indices. Prints "Building the Transition System ..." (level 1). The STG's
// sets are borrowed (the ts takes its own references).
ts *ts_build(astg *stg);

// Frees the ts and everything it owns, at the end of a run (null is
// ignored). Owned and freed: the record; the events array with each
// event's annotation list, trigger list (trigger_entry_free) and its
// pre_regions / post_regions lists (items borrowed); the variable arrays
// x_vars, y_vars, z_vars, sig_x_vars, sig_y_vars, sig_z_vars and firing;
// the tr_part trees of fwd_parts, bwd_parts (and the arrays), fwd_all,
// bwd_all and input_closure; the relation memo; the signal lists (the astg_signal records are
// the STG's and stay); minimal_regions and selfloop_regions (the lists);
// event_names with its key texts; the pair records, groups and chains with
// their lists; region_table and state_machines, whose region records the
// regions package gives back through ts_region_release_hook. No BDD is
// released and the manager is not touched: every handle of the record is
// forgotten, so the call goes right before the manager is closed
// (kvn_release_run), or before a wholesale reference reset.
void ts_free(ts *system);
// Set by the regions package when it makes a region table: frees the
// region records of region_table (their BDDs forgotten, not released) and
// the state machines' lists, leaving both fields null. ts_free calls it.
extern void (*ts_region_release_hook)(ts *system);
// Frees the STG record at the end of a run: forgets the relation parts of
// the labels and trans_rel (no BDD released), then astg_free. Signal
// records shared with a ts are freed with it: the ts goes first.
void ts_free_stg(astg *stg);

// Completes a freshly built ts: counts, event_names, associations, the
// per-event relations, cleared caches and empty region lists.
void ts_initialize(ts *system);
// Rebuilds the associations and every event's relations after a change,
// releasing the event caches first; counts and event_names stay.
void ts_reinitialize(ts *system);
// Rebuilds the forward and backward part of event `e` from its firing
// relation; frees the combined relations (fwd_all, bwd_all,
// input_closure). The parts depend only on the firing relation, the
// reachable set, the state variables and the variable order: while these
// stay, a firing relation met again gets copies of the parts made before.
void ts_build_event_relation(ts *system, int e);
// Forgets (nulls without releasing) the event's caches and region lists and
// its signal's regions; triggers null, delay -1.0. Returns the event.
ts_event *ts_reset_event_caches(ts *system, int e);
// Releases the event's caches and its signal's regions, destroys its region
// lists (items not released) and trigger list, then resets as above.
void ts_free_event_caches(ts *system, int e);
// Right after bdd_reset_refs: re-takes reachable, initial and every firing
// relation and forgets every derived BDD (parts, combined relations, the
// relation memo, caches, signal regions, csc_conflicts, timed_states); the
// gate library re-takes its BDDs too.
void ts_retain_core_bdds(ts *system);

// A trigger entry of the delay estimation (filled by the state coding):
// a preceding input event, its delay in events and the trigger arcs as
// pairs of event numbers. It lives here so that the event-cache release can
// free trigger lists without depending on the state coding.
struct trigger_entry {
  int input;
  int delay;
  lsList arcs;             // int event numbers, in pairs
};
// List-item callback: destroys the entry's arc list and frees the entry.
void trigger_entry_free(void *entry);

// Writes the event: signal name, sign (toggles "~" only under -sis) and
// "/%d" when its instance index is not 0.
void ts_print_event(FILE *stream, ts *system, int e);
// The same text, into `buffer` (replaced); returns its length.
int ts_format_event(std::string &buffer, ts *system, int e);
// Writes the event as the reports show it: its input labels when one of
// them begins with the event's label, else those labels and "{label}", else
// the label alone.
void print_event_annotated(FILE *stream, ts *system, int e);

// Image operators through the combined relations (built and clustered on
// first use). Each returns a new reference; S is borrowed.
bdd_handle ts_image(ts *system, bdd_handle states);
bdd_handle ts_pre_image(ts *system, bdd_handle states);
// The least set holding `reached` and every state of `domain` that an event
// leads to from it (new reference; all borrowed). The states of `reached`
// outside `fresh` are taken to have been expanded already: their
// successors in the domain must lie in `reached`.
bdd_handle ts_forward_closure_within(ts *system, bdd_handle reached, bdd_handle fresh, bdd_handle domain);
// The same with the reachable states outside `excluded` for the domain,
// `reached` a set of reachable states.
bdd_handle ts_forward_closure_outside(ts *system, bdd_handle reached, bdd_handle fresh, bdd_handle excluded);
// Builds the combined relations now, the forward one first, where they are
// not built yet: what the first ts_image and ts_pre_image would build.
void ts_build_combined_relations(ts *system);
// Signal region operators (kind 0 rising, 1 falling, 6 both; any other kind
// acts as 6 except in QR_SIGNAL, which refuses it). Each returns a new
// reference; an unencoded ts is an internal error. Hatch events are skipped
// with a warning.
bdd_handle IMAGE_SIGNAL(ts *system, bdd_handle states, astg_signal *signal, int kind);
bdd_handle PRE_IMAGE_SIGNAL(ts *system, bdd_handle states, astg_signal *signal, int kind);
// As PRE_IMAGE_SIGNAL over the events whose delayable flag is 0.
bdd_handle PRE_IMAGE_SIGNAL_UNMARKED(ts *system, bdd_handle states, astg_signal *signal, int kind);
// Excitation, quiescent and switching regions (cached per event; QR keeps
// the signal's excitation regions in regions[0..2]).
bdd_handle ER_SIGNAL(ts *system, astg_signal *signal, int kind);
bdd_handle QR_SIGNAL(ts *system, astg_signal *signal, int kind);
bdd_handle SR_SIGNAL(ts *system, astg_signal *signal, int kind);
// S with every marking variable quantified away, through the ts's
// association of its marking variables (the association selected before is
// selected again; before the associations are built, through the temporary
// association, which stays selected); S itself (one more reference) without
// marking variables.
bdd_handle ts_project_signals(ts *system, bdd_handle states);
// ============================================================================
// End of block 2
// ============================================================================

// ============================================================================
// Block: event operations, deadlocks, GER splitting and re-encoding
// (ts_events.cpp, ts_deadlock.cpp)
// ============================================================================
//
// Event indices are valid only until the next ts_delete_event: deleting
// moves the last event into the freed index and renumbers every list of the
// ts that holds indices (the five pair lists, chains, groups, the signals'
// event lists); a caller's own lists are not renumbered.
// After an event operation the caller runs ts_free_all_event_caches (regions
// package) or ts_reinitialize before it relies on region data.

// The excitation / switching region of event e: the cached er / sr, computed
// (image of reachable through the backward / forward part) and stored when
// null. The result is BORROWED from the cache (no new reference).
bdd_handle ts_event_er(ts *system, int e);
bdd_handle ts_event_sr(ts *system, int e);
// Records `index` as the largest instance index of a label text in
// event_names (made when null; the table keeps its own copy of a new text).
void ts_enter_event_name(ts *system, const std::string &text, int index);

// Appends an event with e's label (signal, sign, flags, a copy of the
// annotations, a fresh instance index from event_names) that fires nowhere
// yet (null firing, no relations); copies every relation-list item naming e
// with the new event in e's place. Returns the new index. Level-2 progress
// "New event <ev> created".
int ts_new_event(ts *system, int e);
// Moves the transitions of e from a state of A to a state of B (A, B
// borrowed; B may be the constant one) into a new event with e's label;
// rebuilds both relations, frees e's caches and drops the known regions
// touching either event. Returns the new index.
int ts_split_event(ts *system, bdd_handle from, int e, bdd_handle to);
// The same, moving the transitions to the existing event f.
void ts_move_event_states(ts *system, bdd_handle from, int e, bdd_handle to, int f);
// Removes from minimal_regions and selfloop_regions (when they exist) every
// set meeting ER or SR of e or of f (each computed and cached when null).
void ts_drop_regions_touching(ts *system, int e, int f);
// Deletes event e; the last event takes index e and every index list of the
// ts is renumbered; fwd_all and bwd_all are dropped. event_names is left as
// it is.
void ts_delete_event(ts *system, int e);
// Deletes every event whose firing relation is zero or null; 1 when any was
// deleted, else 0.
int ts_remove_dead_events(ts *system);
// On an initialised ts with hatch ("*") events: one appended event without
// sign takes over all hatch moves; each hatch event's enabling states become
// self-loops of its signal's toggle event (the first hatch event of a
// signal without toggle event becomes that toggle event, "<name>~" entered
// with 0 in event_names); the other hatch events are deleted. Prints
// "Transforming hatch transitions..." (level 1). Without hatch events
// nothing happens.
void ts_expand_hatch(ts *system);

// 1 when some reachable state enables no event (0 at once under -dead).
// While the log is on, writes the report and a shortest trace of events
// from the initial state to a deadlock into kvn_log_file.
int ts_find_deadlocks(ts *system);
// The connected parts of S (borrowed) under the undirected transition graph
// restricted to S, in the order found: a new list of new references (the
// caller releases the sets and destroys the list). Empty S: empty list.
lsList ts_connected_parts(ts *system, bdd_handle states);
// Gives every connected part of each event's excitation region but the
// first an event of its own (events of state signals, events already known
// connected and, with skip_kept, kept events are skipped); reinitialises
// the ts when an event was made.
void ts_split_gers(ts *system, int skip_kept);
// Shrinks the state code: drops marking variables that are functions of the
// others on the reachable set and, for an unencoded ts with -cl above 2,
// log-encodes groups of never-together marking variables. Rewrites the
// variable arrays, reachable, initial and firing; the caller then resets
// references (bdd_reset_refs, ts_retain_core_bdds), reorders and calls
// ts_reinitialize.
void ts_reencode(ts *system);
// The cube spelling `value` in binary over the null-terminated variable
// list (first variable = least significant bit; variables above the top
// bit negated); new reference. Internal error "integer -- not enough bdd
// variables" when the list is too short.
bdd_handle bdd_encode_integer(bdd_handle *vars, int value);
// ============================================================================
// End of block: event operations, deadlocks, GER splitting and re-encoding
// ============================================================================

// ============================================================================
// Block: signal encoding, hiding and minimisation, merging of equal labels
// (ts_signals.cpp, ts_hide.cpp, ts_merge.cpp)
// ============================================================================
//
// Signal encoding. Every non-dummy signal of `signals` gets a state
// variable of three instances (var_index into sig_x_vars, sig_y_vars,
// sig_z_vars, sized by those signals); its values are found batch by batch
// (enc_state 2 while under test, 1 when done). The ts is left encoded,
// re-encoded and reinitialised; an inconsistent signal is named and the run
// ends with "Cannot continue with an inconsistently encoded specification.".
void ts_encode_signals(ts *system);
// Drops the variables of the batch under test (enc_state 2) from every
// firing relation and rebuilds the event relations.
void ts_find_inconsistency(ts *system);
// Splits every toggle event into a rising and a falling one (by its
// excitation region and the signal's value); returns the number of toggles
// replaced. The ts must be encoded.
int ts_make_signed(ts *system);
// Turns every rising and falling event into a toggle with the next instance
// index of its "%s~" label; returns the number changed. Another sign is the
// internal error "cannot make toggle (different from POS/NEG)".
int ts_make_toggle(ts *system);

// Hiding and minimisation. `names` is the -hide list (char *). Returns 1
// when the ts changed (the caller re-encodes, reorders, reinitialises).
int ts_hide_and_minimize(ts *system, lsList names);
// Hides one signal (ts_hide_and_minimize with its name alone).
void ts_remove_signal(ts *system, astg_signal *signal);
// Removes the hidden signals from every list of the ts (their encoded
// variables become marking variables), then resets references.
void ts_drop_hidden_signals(ts *system);
// Removes the hidden signals of `list`; with `release` also drops their
// event lists and moves their encoded variables to the marking variables.
void ts_hidden_signals_to_marking(ts *system, lsList list, int release);
// Removes from the signal's events the pairs that change no state bit;
// 1 when a relation changed (null signal: 0).
int ts_drop_stuttering(ts *system, astg_signal *signal);
// A signal without events leaves both lists (first occurrence each).
void ts_unlist_signal(lsList list1, lsList list2, astg_signal *signal);
// Folds the steps of the signal's (silent) events into the other events,
// drops the states entered only by silent steps and deletes the silent and
// the emptied events; the signal leaves `signals`.
void ts_collapse_silent_events(ts *system, astg_signal *signal);
// The weak bisimulation B(x, y) over the reachable states, the signal's
// events silent (null: none); `full` (-mints) starts from all pairs.
bdd_handle ts_bisimulation(ts *system, astg_signal *signal, int full);
// Merges the classes of E (borrowed) into representatives; 1 when the
// number of states went down, else 0 (nothing changed).
int ts_minimize_states(ts *system, bdd_handle relation);
// Rep(x, y): every reachable state to the smallest code of its class (read
// in variable order, 0 first). Internal error "wrong assignment of
// bisimilar states" when some state gets no or several representatives.
bdd_handle ts_assign_merged_states(ts *system, bdd_handle relation);
// Empties event e's firing relation, releases its caches and rebuilds its
// relations.
void ts_rebuild_event(ts *system, int e);

// Merging of equal labels (same signal and sign). i < j: i takes j's
// transitions and annotations, j is deleted; level-2 "Events X and Y
// merged".
void ts_merge_two_events(ts *system, int i, int j);
// Merges the events whose excitation regions lie next to each other; 1 when
// some pair was merged.
int ts_merge_compatible_events(ts *system);
// Merges every event of each label and sets every instance index to 0; 1
// when some pair was merged.
int ts_merge_equal_labels(ts *system);
// ============================================================================
// End of block: signal encoding, hiding and minimisation, merging
// ============================================================================
