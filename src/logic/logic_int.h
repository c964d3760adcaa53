// Internal header of the logic package, shared by its own modules (and its
// unit tests): the gate graphs of the size and delay estimate.
//
// Exports: gate_graph_node, gate_graph_edge, gate_graph, gate_graph_new,
// dec_ff_to_gate_graph, dec_ff_and_to_gate_graph, gate_graph_weigh_edges,
// gate_graph_add_loads, gate_graph_delay, gate_graph_free.
#pragma once

#include <memory>
#include <vector>

#include "logic/logic.h"
#include "network/network.h"

// --- gate graphs (gate_graph.cpp)
//
// A gate graph is a series-parallel graph of transistors between the gate's
// output node and the rail node; every edge is one transistor. Paths run
// from the output node along out-edges down to the rail node. The graph
// owns its nodes and edges (creation order); each edge is on one out-edge
// list and one in-edge list, in creation order.

struct gate_graph_edge;

struct gate_graph_node {
  bool has_in_edges;   // false for the output node (its in-edge list is absent)
  bool has_out_edges;  // false for the rail node (its out-edge list is absent)
  std::vector<gate_graph_edge *> in_edges;
  std::vector<gate_graph_edge *> out_edges;
  double capacitance;  // -1.0 until weighed; the whole load for the output node
};

struct gate_graph_edge {
  int position;          // index of the input variable in the merged support (and the load array)
  gate_graph_node *lower;
  gate_graph_node *upper;
  int inverted;          // the transistor's gate needs the complemented input
  int trigger;           // the input is a trigger of this network's transition
};

struct gate_graph {
  gate_graph_node *output;
  gate_graph_node *rail;
  std::vector<std::unique_ptr<gate_graph_node>> nodes;
  std::vector<std::unique_ptr<gate_graph_edge>> edges;
};

// A new graph of the factored form between a new output node and a new
// rail node. positions[i] and marks[i] are the merged-support position and
// the trigger mark of fanin i of the form.
gate_graph *gate_graph_new(const factored_form *form, const std::vector<int> &positions,
                           const std::vector<char> &marks);
// Adds the transistors of one form node between upper and lower; inverted
// is the parity of the inversions above it. Internal error "wrong factored
// type" for the constants and unknown types.
void dec_ff_to_gate_graph(gate_graph *graph, const factored_form *form, gate_graph_node *upper,
                          gate_graph_node *lower, const std::vector<int> &positions,
                          const std::vector<char> &marks, int inverted);
// A series composition of the children (first child nearest upper) through
// new nodes. Internal error "too few factors in AND factored form" for
// fewer than two children.
void dec_ff_and_to_gate_graph(gate_graph *graph, const factored_form *first_child, gate_graph_node *upper,
                              gate_graph_node *lower, const std::vector<int> &positions,
                              const std::vector<char> &marks, int inverted);
// Sets every node's capacitance: 0 for the rail node, else (out-edges +
// in-edges) x P3, times P2 for a p-network.
void gate_graph_weigh_edges(gate_graph *graph, int p_network);
// Adds, per edge with its inverted flag set, the gate capacitance of its
// transistor (P2 for a p-network, else 1) to loads[position].
void gate_graph_add_loads(gate_graph *graph, int p_network, std::vector<double> &loads);
// The largest delay over the paths from the output node to the rail node
// (0 when no path has a trigger).
double gate_graph_delay(gate_graph *graph, int p_network, const std::vector<double> &loads);
// Frees the graph with its nodes and edges; null is ignored.
void gate_graph_free(gate_graph *graph);

// --- gate solutions (gate_solution.cpp)

// List-item callback: destroys a gate_trigger_entry's trigger list and
// frees the entry.
void syn_free_trigger_entry(void *entry);

// --- signal regions and BDD helpers (gate_regions.cpp)

// The regions a gate search takes from a signal's cache.
enum class syn_region { er, qr, enr };

// The signal's region of the kind (0 rising, 1 falling; the raw excitation
// region also 6, both directions), raw or projected
// onto the signal codes, from the signal's cache; computed and stored there
// when absent. BORROWED from the cache (valid until the ts releases its
// caches).
bdd_handle syn_signal_region(ts *system, astg_signal *signal, syn_region which, int kind, bool projected);
// The codes of no reachable state: NOT p(reachable) (new reference).
bdd_handle syn_unreachable_codes(ts *system);
// f AND NOT g (new reference; borrows).
bdd_handle syn_minus(bdd_handle f, bdd_handle g);
// ts_backward_closure of h inside l, walking back only from `frontier`
// (taken over): the states of h whose pre-images inside l are not yet known
// to lie in h. `pre_image` (such as ts_pre_image) gives the predecessors
// of a set as a new reference.
bdd_handle ts_backward_closure_from(ts *system, bdd_handle h, bdd_handle l, bdd_handle frontier,
                                    bdd_handle (*pre_image)(ts *, bdd_handle));
// *acc := *acc OR f, the old *acc released, f taken over.
void syn_or_take(bdd_handle *acc, bdd_handle f);
// *acc := *acc AND f, the old *acc released, f taken over.
void syn_and_take(bdd_handle *acc, bdd_handle f);
// 1 when f AND g is not zero.
bool syn_meets(bdd_handle f, bdd_handle g);
// Releases every BDD item of a list and destroys it (null is ignored).
void syn_free_bdd_list(lsList list);
// f equals g or NOT g (false when either is null).
bool syn_same_or_complement(bdd_handle f, bdd_handle g);

// --- complex gates (gate_complex.cpp)

// The covers of the interval on .. on OR dc by the -boolmin method, in the
// minimiser's order: a new list of new references.
lsList syn_minimized_covers(bdd_handle on, bdd_handle dc);

// --- gate solutions per signal (gate_list.cpp)

// Whether s stays beside r when r, taken from the head of a ranked list,
// prunes the list (the dominance rules of the listing).
bool syn_solution_survives(gate_solution *r, gate_solution *s);
// Takes the solutions of a ranked list from its head in turn, each removing
// (and freeing) the others it dominates, and moves each to the tail; stops
// when the head has been taken already. The survivors keep their order.
void syn_prune_solutions(lsList list);

// --- noise analysis (noise.cpp, noise_report.cpp)

// concurrent[i][j]: noise_events_concurrent of every two events (symmetric,
// false on the diagonal).
using noise_matrix = std::vector<std::vector<char>>;
noise_matrix noise_concurrency(ts *system);
// noise_faults_find with the concurrency of the events given.
lsList noise_faults_with(ts *system, lsList impls, const noise_matrix &concurrent);
// Whether the fault concerns the signal: a delay fault whose second event
// is the signal's, or a transient fault with the signal as victim meeting
// the observable states. Any other kind is the internal error
// `unknown_kind`.
bool noise_fault_concerns(ts *system, const noise_fault *fault, const astg_signal *signal, bdd_handle observable,
                          const char *unknown_kind);
// The present variable of a signal, or null for a signal without one
// (dummies).
bdd_handle noise_signal_var(const ts *system, const astg_signal *signal);

// The title, then "  ", first event, separator, second event for every
// pair of `pairs` (event numbers taken two at a time), then "\n".
void syn_print_event_pairs(FILE *stream, ts *system, const char *title, lsList pairs, const char *separator);

// --- evaluation of a gate solution (gate_evaluate.cpp)

// The function that drives an event of the sign: set for a rising event
// without output inverter or a falling one with it, else reset (borrowed).
bdd_handle syn_driving_function(const gate_solution *solution, int type);
// The states of `region` where the gate would switch its signal wrongly:
// gate_wrong_states with the next values up OR (x AND NOT down) and down OR
// (NOT x AND NOT up) (new reference).
bdd_handle syn_gate_wrong_states(ts *system, const gate_solution *solution, bdd_handle region);

// --- decomposition solutions (dec_solution.cpp)

// The fixed order of signals (list items are astg_signal *): by state-
// variable index, then by name; 0 only for the same record.
int syn_signal_compare(lsGeneric a, lsGeneric b);
// The solutions of a list (null: none), in order.
std::vector<dec_solution *> dec_solutions_in(lsList list);

// --- logic-synthesis driver (syn_driver.cpp)

// The non-input signals of the ts, in the order of its signal list.
std::vector<astg_signal *> syn_non_input_signals(ts *system);
// The insertion line of the decomposition flow on `stream`: "Inserting new
// signal (", the acknowledging cells' signals, the kind text, "): " and F as
// a sum of products. Borrows F; cells may be null.
void syn_print_insertion(FILE *stream, bdd_handle function, int kind, lsList cells);
// Whether the decomposition may insert one more signal into a ts of
// `signals` signals: the checks of the next iteration minimise functions
// over the codes of every signal and the value of a candidate signal ($0),
// kept within the KVN_BDD_AUX_COUNT auxiliary variables.
bool syn_room_for_signal(int signals);
// Every non-input signal's decomposition-solution list, as the driver lists
// them above debug level 2.
void syn_print_solution_lists(FILE *stream, ts *system);

// --- choice of the function to insert (dec_choose.cpp)

// A candidate of the sharing search: a function used by the implementable
// solutions of several signals.
struct shared_function {
  bdd_handle function;        // owned
  lsList users;               // dec_solution * using F or NOT F (not owned)
  lsList cells;               // sip_candidate *, one per use (owned)
  lsList acknowledgers;       // astg_signal * filled by the insertion check
  int cost;                   // acknowledgement cost of the check
  float area;                 // of the last implementable solution using F
  float improved_area;        // the estimated saving
  unsigned char implementable;
  astg_signal *signal;        // of the last user added
};

// Releases the function, the cells and the three lists, then the record.
void shared_function_free(shared_function *record);
// Larger improved area, smaller cost, implementable clear, larger area,
// then the fixed order of functions: -1, 0 or 1.
int shared_function_compare(const shared_function *a, const shared_function *b);

// The three searches. Each returns 1 with the function to insert (new
// reference in *function), its decomposition kind and a new list of
// acknowledgement cells (sip_candidate *), or 0 and leaves them.
// Sharing (every best solution implementable): first drops and frees every
// solution whose implementable flag is clear; a function used by several
// signals' implementable two-input solutions, kind 6.
int dec_choose_shared_function(ts *system, bdd_handle *function, int *kind, lsList *cells);
// The worst signal's largest non-implementable input (the later signal on
// a complete tie).
int dec_choose_worst_signal(ts *system, bdd_handle *function, int *kind, lsList *cells);
// The inputs of the worst signal's best solution s to insert, in order of
// preference: the first of a collapsed one, else its non-implementable
// inputs, largest first (ties to the cheaper acknowledgement, then to the
// first); input 0 when none is non-implementable. The choice takes the
// first whose insertion passes the check.
std::vector<int> dec_worst_inputs(const dec_solution *s);
// The last signal whose best solution has an input acknowledged by more
// than one signal or matched by a memory element with internal feedback.
int dec_choose_fallback(ts *system, bdd_handle *function, int *kind, lsList *cells);
// The choice of an iteration: the sharing search when `all_implementable`,
// else the worst signal; the fallback when that finds nothing. 0 when
// nothing is chosen (*function and *cells null).
int dec_choose_function(ts *system, int all_implementable, bdd_handle *function, int *kind, lsList *cells);

// --- per-signal decomposition search (dec_search.cpp)

// The collapsed form of input i of s (a solution with a class of two or
// more inputs): the inner function F(i) and the outer function, the rest of
// the gate over the signals and $1 (standing for F(i)), turned so that the
// outer function is negative unate in $1 where it can be; s's function and
// kind. A new solution, or null when either function is a constant or a
// single literal.
dec_solution *dec_collapse_solution(dec_solution *s, int i);

// --- evaluation of decomposition solutions (dec_evaluate.cpp)

// The class standing for the -stm pseudo gate "gate" (a complex gate of any
// size) in the input-match slots: named "gate", no inputs, no function, the
// pseudo gate's area. Owned by this module.
struct gate_class *dec_complex_gate_class();

// --- algebraic decomposition (dec_algebraic.cpp)

struct node_t;
struct st_table;

// The division of F by a divisor D: F = D Q1 + D' Q0 + R (one reference
// owned on each of the three).
struct dec_division {
  bdd_handle q0;
  bdd_handle q1;
  bdd_handle remainder;
};

// The divisor search of one call of dec_algebraic_decompositions.
struct dec_divisor_context {
  st_table *table;  // divisor BDD (one reference owned) -> dec_division *
  node_t *dividend;  // the node of F: every divisor is divided into it
  int limit;         // the table is full at `limit` entries
  ts *system;
};

// A new node over the signal nodes computing f (borrowed): a minimised
// two-level cover over f's support; a constant gives a constant node. A
// support variable that is not a signal variable, or no signal nodes, is
// an internal error.
node_t *dec_node_of_bdd(bdd_handle f);
// The function of a node whose fanins are signal nodes, over the signals'
// variables (new reference); a fanin that is no signal node is an
// internal error.
bdd_handle dec_bdd_of_node(node_t *node);
// Recognises F (borrowed) as an AND or an OR of at least two literals and
// enters up to `limit` of its splits into the table; 1 when F is a
// constant, a single literal or such a chain, else 0.
int dec_chain_divisors(bdd_handle f, st_table *table, int limit);
// The divisor search from a node (borrowed) and its function (borrowed).
void dec_find_divisors(node_t *node, bdd_handle function, dec_divisor_context *context);
// Divides the dividend by `divisor` (borrowed) and enters the division,
// then searches the three results.
void dec_try_divisor(dec_divisor_context *context, node_t *divisor);
// The divisors made of the literals of a single-cube node (borrowed).
void dec_cube_divisors(node_t *node, dec_divisor_context *context);
// Releases every key and division of a divisor table and frees it.
void dec_divisor_table_free(st_table *table);

// The splits of n items into two non-empty groups: `selected[i]` is 1 when
// item i is in the selected group.
struct dec_split {
  int n;
  std::vector<unsigned char> selected;
  bool exhausted = false;  // the last split has been given
};
// A new enumerator set one step before the first split.
dec_split *dec_split_new(int n);
// 1 with the next split in `selected`, 0 when every split has been given.
int dec_split_next(dec_split *split);
void dec_split_free(dec_split *split);

// --- complex-gate, OR and monotonic-cover decompositions (dec_covers.cpp)
//
// Direction d of a signal s: 0 the rising side (ER(s, 0), s then stable at
// 1 in QR(s, 0)), 1 the falling side. Covers are functions of the signal
// codes.

// Appends the covers between p(lower) and p(lower OR upper OR dc) that the
// interval minimiser finds (new references, in its order).
void dec_interval_covers(ts *system, bdd_handle lower, bdd_handle upper, bdd_handle dc, lsList list);
// The cover f (borrowed) made monotonic in direction d: switched off at the
// codes that follow a state of QR(s, d) where it is 0 until no such code is
// left, then ORed with p(ER(s, d)); with `both_loops` the same backwards
// from the states of the opposite quiescent region where it is 0. A single
// literal is returned as it is. New reference.
bdd_handle dec_monotonic_restrict(ts *system, bdd_handle f, astg_signal *signal, int direction, int both_loops);
// Appends to `list` the first `count` monotonic covers of p(ER(s, d)) with
// p(QR(s, d)) and the unreachable codes as don't-care, fewest literals
// first (new references).
void dec_monotonic_covers(ts *system, astg_signal *signal, int direction, int count, lsList list);
// List comparator of BDDs: fewer literals first, then fewer support
// variables (the fast literal count); 0 when both tie.
int dec_cover_size_compare(lsGeneric f, lsGeneric g);

// --- Boolean decomposition by Boolean relations (dec_boolean.cpp)
//
// Variables: the signal codes and the pin variables $0 (the gate's stored
// output), $1 and $2 (its inputs). The relation between codes and input
// values says which gate inputs give the signal's next value.

// One candidate assignment of input functions. Owns one reference to each
// BDD it holds (null until set).
struct dec_relation_candidate {
  int inputs;                   // n, the class's fanin (1 or 2)
  bdd_handle relation;          // W: the full relation, possibly fixed at some codes
  bdd_handle full_relation;     // R
  bdd_handle function[2];       // the function of each input
  int symmetry[2];              // lowest input exchangeable with this one
  bdd_handle characteristic;    // product of ($(i+1) XNOR function[i])
  bdd_handle violations;        // characteristic AND NOT relation (null until refined when memos are on)
  double violation_fraction;    // of characteristic AND NOT full_relation
  int literals[2];              // 0 for a single literal
  float area[2];
  float total_area;
  float max_area;
  float bound;
  int improved;
};

// The search of one call of dec_boolean_decompositions.
struct dec_relation_context {
  lsList candidates;   // dec_relation_candidate *, best first
  int symmetry[2];     // the class's symmetry map
  st_table *expanded;  // relations already expanded by a refinement (keys owned)
  st_table *returned;  // characteristics of the returned candidates (keys owned)
  ts *system;
};

// Whether the decomposition searches answer repeated work from memos (on
// by default): within one Boolean search the covers of an input interval,
// the improvement of an input against a fixed other input and the
// characteristic and violation fraction of a pair of functions, the
// violations of a candidate only when it is refined; within one monotonic-
// cover search the relaxed cover of each bound. Off, everything is computed
// each time (the same answers, slower).
extern bool dec_search_memos;
// Ends the relation state so that the next dec_boolean_relation_init sets
// it again (the end of a run).
void dec_boolean_relation_free();
// A new candidate with new references to both relations, no functions.
dec_relation_candidate *dec_relation_candidate_new(bdd_handle full_relation, bdd_handle relation, int inputs,
                                                   float bound, const int *symmetry);
// Releases every BDD of the candidate and frees it; also a list-item callback.
void dec_relation_candidate_free(void *candidate);
// Orders the inputs, then sets the literal counts, areas, characteristic,
// violations (left null inside a search with memos on) and violation
// fraction.
void dec_relation_candidate_evaluate(dec_relation_candidate *candidate);
// Two inputs of one symmetry class: the smaller function first, $1 and $2
// exchanged in the relation when the functions are exchanged.
void dec_relation_candidate_order_inputs(dec_relation_candidate *candidate);
// Appends to `list` the candidates of every combination of the covers of
// each input's interval under the candidate's relation, repeats dropped
// (not evaluated).
void dec_relation_expand(dec_relation_candidate *candidate, lsList list);
// The candidates of every combination of one function per input (first
// input slowest) over `covers[i]` (lists of BDDs), in canonical order,
// appended to `list`.
void dec_relation_combine(const dec_relation_candidate *candidate, lsList *covers, lsList list);
// The next candidate that satisfies the full relation and was not returned
// before, popping at most pop_limit + 1 candidates; null when none. The
// candidate is the caller's.
dec_relation_candidate *dec_relation_next_solution(dec_relation_context *context,
                                                   const dec_relation_candidate *previous, int pop_limit);
// The candidate order (violation fraction, then total area) and the input
// order (the functions, by the canonical order of functions).
int dec_relation_candidate_compare(lsGeneric a, lsGeneric b);
int dec_relation_inputs_compare(lsGeneric a, lsGeneric b);
