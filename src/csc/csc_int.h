// Internal helpers of the state-coding package, shared by its own modules
// only. Each module family keeps its helpers in a section of its own.
#pragma once

#include <functional>
#include <vector>

#include "csc/csc.h"
#include "shell/shell.h"
#include "ts/ts.h"

// ============================================================================
// Block: state signals, input closure, bricks and SIP solutions
// (state_signal.cpp, input_closure.cpp, bricks.cpp, sip_solutions.cpp)
// ============================================================================
//
// Exports (csc_vars.cpp): csc_state_vars, csc_state_vars_of, csc_rename_vars,
// csc_frame_relation.
// Exports (state_signal.cpp): csc_name_counter, csc_map_name_counter,
// csc_insert_whole_restriction, csc_insert_partition.
// Exports (bricks.cpp): csc_brick_sets, csc_intersections.
// Exports (sip_solutions.cpp): csc_capture_critical, csc_capture_other.

// The numbers the next "csc%d" and "map%d" names are tried with; both
// start at 0 and only grow during a run.
extern int csc_name_counter;
extern int csc_map_name_counter;

// Commits the state signal (made by csc_new_state_signal for this ts and
// still its last signal) with the partition of the reachable states into
// S0, S1, Sup and Sdown (borrowed): the signal and its events become
// internal, the reachable set, the initial state and every firing relation
// are rebuilt over its variable, and an event of the signal that can never
// fire is deleted. The caller re-initialises the ts afterwards. Sets that
// are not a partition are an internal error.
void csc_insert_partition(ts *system, astg_signal *signal, bdd_handle s0, bdd_handle s1, bdd_handle sup,
                          bdd_handle sdown);
// Set, csc_insert_partition builds the restriction of the other events'
// firing relations whole and conjoins each relation with it, the plain way
// the piecewise conjunction it normally does must agree with (for tests).
extern bool csc_insert_whole_restriction;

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

// The state sets of the bricks: the minimal regions of the ts in the order
// found, then the intersection sets in the order produced (new references,
// each set once). Prints the progress lines of the two searches.
std::vector<bdd_handle> csc_brick_sets(ts *system);
// Appends to `out` (with a new reference each) every non-empty
// intersection of `acc` with up to max - level sets of `list` that is not
// yet in `table` (set keys holding one reference each), entering it there.
// An intersection already in the table is not added but is still
// intersected further.
void csc_intersections(st_table *table, bdd_handle acc, const std::vector<bdd_handle> &list,
                       std::vector<bdd_handle> &out, int level, int max);

// The capture operations of csc_make_sip. Both compute the block's
// critical delay first when it is not known (which fills its capture
// lists). Critical paths: per cut arc (e1, e2) of Sup, e1 captured into Sup
// backward and e2 forward, then the same for Sdown. Other events: the
// events entering Sup backward, leaving Sup forward, entering Sdown
// backward, leaving Sdown forward.
void csc_capture_critical(CSC_REG *block, std::vector<CSC_REG *> &out);
void csc_capture_other(CSC_REG *block, std::vector<CSC_REG *> &out);
// ============================================================================
// End of block: state signals, input closure, bricks and SIP solutions
// ============================================================================

// ============================================================================
// Section: timing (timing_constraints.cpp, timed_space.cpp, timing_auto.cpp,
// timing_candidates.cpp, trigger_delay.cpp)
// ============================================================================
//
// Every helper returning a bdd_handle returns a new reference; BDD
// arguments are borrowed unless the name says "take".

// Event numbers travel in list items.
inline lsGeneric tc_item(int event) { return st_int_key(event); }
inline int tc_index(lsGeneric item) { return static_cast<int>(st_key_int(item)); }

// The event numbers of a list of events, in order.
std::vector<int> tc_event_numbers(lsList list);
// Empties `list` and appends `items` to it in order (the list record stays).
void tc_list_refill(lsList list, const std::vector<void *> &items);
// A new list holding the event numbers in order.
lsList tc_new_event_list(const std::vector<int> &events);

// In-place accumulation: *acc := *acc AND / OR / AND NOT f (old *acc
// released). The "_take" forms release f as well.
void tc_and_in(bdd_handle *acc, bdd_handle f);
void tc_or_in(bdd_handle *acc, bdd_handle f);
void tc_minus_in(bdd_handle *acc, bdd_handle f);
void tc_and_take(bdd_handle *acc, bdd_handle f);
void tc_or_take(bdd_handle *acc, bdd_handle f);
void tc_minus_take(bdd_handle *acc, bdd_handle f);
// Replaces *slot by f (taken over), releasing the old value when not null.
void tc_replace(bdd_handle *slot, bdd_handle f);
// f AND NOT g.
bdd_handle tc_minus(bdd_handle f, bdd_handle g);
bool tc_is_zero(bdd_handle f);
// f AND g is not zero.
bool tc_meets(bdd_handle f, bdd_handle g);
// f implies g.
bool tc_inside(bdd_handle f, bdd_handle g);
// The satisfying fraction of f, releasing f.
long double tc_size_take(bdd_handle f);

// Excitation and switching region of event e (borrowed from the event
// caches, computed when null).
bdd_handle tc_er(ts *system, int e);
bdd_handle tc_sr(ts *system, int e);
// Image and pre-image of S through event e alone.
bdd_handle tc_img(ts *system, int e, bdd_handle states);
bdd_handle tc_pre(ts *system, int e, bdd_handle states);
// 1 when the event's signal is an input (signal type recorded in the event).
bool tc_is_input(const ts *system, int e);
// The present-state variable of a signal (null without one).
bdd_handle tc_signal_var(const ts *system, const astg_signal *signal);

// a and b are enabled together somewhere and neither disables the other:
// c := ER(a) AND ER(b) is not zero, img_a(c) lies inside ER(b) and img_b(c)
// inside ER(a).
bool tc_concurrent(ts *system, int a, int b);
// The forward closure of d under the events of `events`: passes over the
// events in order, each growing the set by its image, until a pass adds
// nothing.
bdd_handle tc_forward_closure(ts *system, bdd_handle d, const std::vector<int> &events);
// F[i] := F[i] OR (pre(F[i]) AND ER(i)) for every event until stable.
void tc_close_forbidden(ts *system, bdd_handle *forbidden);
// A forbidden-set array with every entry zero.
bdd_handle *tc_new_forbidden(ts *system);
// Sets every entry to zero (releasing the old ones).
void tc_clear_forbidden(ts *system, bdd_handle *forbidden);

// A signal region kept in the signal's cache slot `slot`, computed by
// `compute` (new reference, stored) when null; borrowed.
bdd_handle tc_signal_cached(astg_signal *signal, int slot, bdd_handle (*compute)(ts *, astg_signal *, int),
                            ts *system, int kind);
// ER_SIGNAL of kind 0, 1 or 6 / QR_SIGNAL of kind 0 or 1 from the signal's
// caches (borrowed).
bdd_handle tc_signal_er(ts *system, astg_signal *signal, int kind);
bdd_handle tc_signal_qr(ts *system, astg_signal *signal, int kind);

// Writes "Warning: " and the body on standard error and, with `to_log`,
// the same on the log while it is on. The body gets the stream and whether
// it writes to the log (one warning words its log line differently).
void tc_warn(bool to_log, const std::function<void(FILE *, bool)> &body);

// The trigger graph's vertex user word: an event number and a level.
struct tc_vertex_data {
  int event;
  int level;
};
// A vertex of `graph` for event e (level -1).
g_vertex *tc_add_event_vertex(g_graph *graph, int event);
inline int tc_vertex_event(g_vertex *v) { return static_cast<tc_vertex_data *>(v->user_data)->event; }
// Frees a graph made of tc_add_event_vertex vertices.
void tc_free_event_graph(g_graph *graph);
// ============================================================================
// End of section: timing
// ============================================================================

// ============================================================================
// Section: CSC blocks (csc_block.cpp, csc_trial.cpp, csc_measures.cpp,
// csc_compare.cpp)
// ============================================================================
//
// Every helper returning a bdd_handle returns a new reference; BDD
// arguments are borrowed. The set helpers of the timing section (tc_and_in,
// tc_minus, tc_meets, tc_img, ...) serve these modules too.

// Releases *slot (when not null) and clears it.
void csc_release(bdd_handle *slot);

// Reachable states outside P.
bdd_handle csc_outside(ts *system, bdd_handle p);
// operation (f) with `assoc` as the current association, which is then
// restored (new reference; f borrowed).
bdd_handle csc_under_assoc(int assoc, bdd_handle (*operation)(bdd_mgr *, bdd_handle), bdd_handle f);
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
// The same for the pair set f AND g AND h (all borrowed), not made.
double csc_conjunction_pairs(const ts *system, bdd_handle f, bdd_handle g, bdd_handle h);
// 1 for an event of the uncommitted state signal.
inline bool csc_is_state_signal_event(const ts *system, int e) {
  return system->events[e].sig_type == ASTG_STATE_SIGNAL;
}
// Destroys a list (items kept) when not null and clears the slot.
void csc_drop_list(lsList *slot);

// ---------------------------------------------------------------- resolution
// (csc_solve.cpp, csc_search.cpp)

// The direct conflicts of the ts: for every signal that is not an input, a
// dummy or an uncommitted state signal, the pairs of one code with the
// signal excited in one state only, both ways round; "  State coding
// conflicts for signal %s" on standard error per such signal. Zero when no
// marking variable remains. New reference.
bdd_handle csc_direct_conflicts(ts *system);
// The direct conflicts (borrowed) closed backwards under the input
// transitions that may not be delayed, taken on both states of a pair.
// New reference.
bdd_handle csc_secondary_conflicts(ts *system, bdd_handle direct);
// The number of blocks solving no conflict accepted in this run.
extern int csc_zero_solution_count;

// ---------------------------------------------------------------- measure memo
// (csc_memo.cpp)
//
// While open (one block search, the ts unchanged), measures are kept by the
// sets they depend on and shared by every block with those sets. Every
// handle in an entry holds one reference owned by the memo, released by
// csc_memo_close. The lookups return null while the memo is closed; a
// returned entry lives until the close.

// The measures of a state set B: the conflicts it cuts and its pre-image,
// which may be taken from two sets B is the union of. Its ten sets are not
// kept: few blocks are met again, and the sets of all the others would
// crowd the manager for the whole search.
struct csc_states_memo {
  double cut = CSC_COUNT_UNKNOWN;
  // The pre-image of B through every event, its exit border (the states
  // of B with a successor outside B) and that border's image, each null
  // until computed; and two sets whose union B is, when known (null else).
  bdd_handle before = nullptr;
  bdd_handle leaving = nullptr;
  bdd_handle leaving_after = nullptr;
  bdd_handle parts[2] = {};
};
// What csc_cut_arcs finds for an excitation set P: the leaving and the
// entering events, the cut-arc items in the order appended and the delay
// increments.
struct csc_cut_memo {
  std::vector<int> leaving, entering;
  std::vector<lsGeneric> cut_arcs;
  std::vector<csc_delay_record> records;
};
// The tests of an excitation set P.
struct csc_set_memo {
  int insertion = CSC_TEST_UNKNOWN;
  int closure = CSC_TEST_UNKNOWN;
  int border = CSC_ESTIMATE_UNKNOWN;
  bool cuts_known = false;
  csc_cut_memo cuts;
  // Whether the ER of a signal (both directions) meets P, by signal.
  std::vector<std::pair<astg_signal *, bool>> er_meets;
  // The pairs of one code from P to the reachable states outside it that
  // are no conflict.
  double free_pairs_out = CSC_COUNT_UNKNOWN;
};
// The counts of the trial insertion of a block with given B, Sup and Sdown
// (not its trial space), and its literal estimate with the variable order
// it was taken under.
struct csc_block_memo {
  double solved = CSC_COUNT_UNKNOWN;
  double left = CSC_COUNT_UNKNOWN;
  int literals = CSC_ESTIMATE_UNKNOWN;
  int conflict_signals = CSC_ESTIMATE_UNKNOWN;
  astg_signal *removal = nullptr;
  long order_stamp = -1;
};

// Opens an empty memo (closing one left open).
void csc_memo_open();
// Releases every entry; nothing when closed.
void csc_memo_close();
// The entry of B (borrowed), made when new.
csc_states_memo *csc_memo_of_states(bdd_handle states);
// Notes that `states` is the union of a and b (all borrowed); nothing when
// closed, when a or b is `states` itself, or when the entry of `states`
// knows its pre-image or parts.
void csc_memo_note_union(bdd_handle states, bdd_handle a, bdd_handle b);
// The entry of an excitation set P (borrowed), made when new.
csc_set_memo *csc_memo_of_set(bdd_handle set);
// The entry of the block's B, Sup and Sdown, made when new; null as well
// when the block's sets are not computed.
csc_block_memo *csc_memo_of_block(CSC_REG *block);
// What a signal left in conflict adds to a block's literal estimate; the
// comparison of blocks reads the estimate in these units first.
constexpr int CSC_CONFLICT_LITERALS = 100000;
// The signals the block's literal estimate counts in conflict, the new one
// included (each adds CSC_CONFLICT_LITERALS), found without minimising any
// cover; kept in the block and the memo (csc_trial.cpp).
int csc_reg_conflict_signals(CSC_REG *block);
// The literal count of one signal's logic from its codes: x, the codes
// where it is excited and where it is quiescent, the don't-care codes, and
// whether generalized C-elements were counted; with the variable order it
// was taken under.
struct csc_literals_memo {
  int literals = CSC_ESTIMATE_UNKNOWN;
  long order_stamp = -1;
};
// The entry of those codes (borrowed), made when new.
csc_literals_memo *csc_memo_of_codes(bdd_handle x, bdd_handle excited, bdd_handle quiescent, bdd_handle dc, bool gc);
// The SIP closure of an excitation set P inside Q, backward or forward
// (csc_sip_backward / csc_sip_forward before the test against R): the
// slot of (P, Q, direction), null when the memo is closed; the slot holds
// the closed set (owned by the memo) once stored, null before.
bdd_handle *csc_memo_of_closure(bdd_handle p, bdd_handle q, bool backward);
// What the block counts note of the search's conflict pairs: whether
// they are their own mirror and join reachable states only (`paired`,
// CSC_TEST_UNKNOWN until noted), and their number.
struct csc_conflict_shape {
  int paired = CSC_TEST_UNKNOWN;
  double pairs = CSC_COUNT_UNKNOWN;
};
// The search's entry, null when the memo is closed.
csc_conflict_shape *csc_memo_conflict_shape();
// The shape of the ts's conflict pairs: noted once per search in the memo,
// taken afresh outside one (csc_block.cpp).
csc_conflict_shape csc_conflicts_shape(ts *system);
// A number that changes whenever reordering moves a variable.
long csc_memo_order_stamp();
// The id (0 or more) of an association of the single variable `var`
// (permanent), made on first use and freed by the close; -1 when the memo
// is closed.
int csc_memo_assoc_of_var(bdd_handle var);
// ============================================================================
// End of section: CSC blocks
// ============================================================================

// ============================================================================
// Section: concurrency reduction (conc_state.cpp, conc_reduce.cpp)
// ============================================================================
//
// Every helper returning a bdd_handle returns a new reference; BDD
// arguments are borrowed.

// EN(e) of the state: ER(e) \ F[e].
bdd_handle conc_enabled(conc_state *state, int e);
// succ(S) and pre(S) of the state (see csc.h).
bdd_handle conc_succ(conc_state *state, bdd_handle states);
bdd_handle conc_pre(conc_state *state, bdd_handle states);
// The state derived from g for the reduction in which c waits for w, with
// creation number `serial`, measured; null when the reduction is discarded
// (c would never fire, the initial state is lost, a protected pair stops
// being concurrent or a late pair is ordered the wrong way). g is left
// as it was.
conc_state *conc_derive(conc_state *g, int c, int w, long serial);
// ============================================================================
// End of section: concurrency reduction
// ============================================================================
