// Internal header of the gate_ts personality, shared by its three modules:
// the explicit state graph (gate_ts_graph.cpp), the synthesis from it
// (gate_ts_synth.cpp) and the driver (gate_ts_main.cpp).
//
// The state graph is a kit generic graph. Each vertex carries an `sg_state`,
// each edge the `astg_label` of the transition that was fired (owned by the
// STG). An arc is hidden when its label's signal is hidden.
//
// Fixed orders: places and transitions are numbered by their position in
// the net's lists (creation order). A marking is the sorted vector of the
// place numbers, one entry per token; the candidate transitions of a marking
// are sorted by transition number.
//
// Exports (graph): sg_marking, sg_state, sg_net, sg_state_graph, sg_arc_set,
//   sg_state_of, sg_arc_label, sg_arc_hidden, sg_net_from_stg,
//   sg_marking_hash, sg_marking_equal, sg_candidate_transitions, sg_fire,
//   sg_fire_hidden, sg_add_state, sg_find_arc, sg_hidden_reach,
//   sg_visible_arcs, sg_merge_hidden_arcs, sg_renumber_states,
//   sg_build_state_graph, sg_contract_hidden_arcs, sg_release_state_table,
//   sg_free_graph, sg_drop_hidden_signals, sg_set_choice_flags.
// Exports (synthesis): sg_new_cover_table, gate_ts_synthesize.
// Exports (driver steps): gate_ts_set_hidden_signals,
//   gate_ts_write_state_graph, gate_ts_write_stats.
#pragma once

#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "kit/graph.h"
#include "kit/sf.h"
#include "kit/st.h"
#include "stg/stg.h"

// ================================================================ graph

// A marking: place numbers in ascending order, a place once per token.
typedef std::vector<int> sg_marking;

// The user word of a state.
struct sg_state {
  sg_marking *marking;  // private copy, the key of the state table; null once released
  int number;           // breadth-first number from the initial state
  int visited;          // scratch flag of the renumbering
  bset *known;          // code bits known in this state; null until synthesis
  bset *value;          // their values (meaningful where known)
};

// One arc of a transition: place number and weight (0: inhibitor).
struct sg_arc_end {
  int place;
  int weight;
};

// The net as the exploration reads it: per transition its label and arcs,
// per place the transitions its output arcs lead to (in arc order).
struct sg_transition {
  astg_label *label;
  std::vector<sg_arc_end> inputs;   // place -> transition arcs, in arc order
  std::vector<sg_arc_end> outputs;  // transition -> place arcs, in arc order
};
struct sg_net {
  std::vector<sg_transition> transitions;  // net order
  std::vector<std::vector<int>> place_outputs;
  std::vector<int> initial_tokens;  // per place
  std::vector<char> fired;          // scratch of sg_fire_hidden, all 0 between calls
};

// The result of the exploration.
struct sg_state_graph {
  g_graph *graph;
  st_table *table;       // sg_marking * -> g_vertex *; null once released
  sg_marking *initial;   // M0; null once released
};

// The arcs collected by sg_hidden_reach, in the order they were added.
struct sg_arc_set {
  std::vector<g_edge *> order;
  std::unordered_set<g_edge *> members;
};

inline sg_state *sg_state_of(g_vertex *v) { return static_cast<sg_state *>(v->user_data); }
inline astg_label *sg_arc_label(g_edge *e) { return static_cast<astg_label *>(e->user_data); }
inline bool sg_arc_hidden(g_edge *e) { return sg_arc_label(e)->signal->hidden != 0; }

// The net of the STG in the exploration's form (reads places, transitions,
// arc weights and initial tokens; a place without a marking counts 0).
sg_net sg_net_from_stg(astg *stg);

// st_table hash of a marking (sg_marking *): h = h * 1724 + k * 104 over the
// place numbers k in order (unsigned 32-bit), modulo `bins`.
int sg_marking_hash(const void *marking, int bins);
// st_table comparison of two markings: 0 when equal, 1 otherwise.
int sg_marking_equal(const void *a, const void *b);

// The transitions that an output arc of a marked place leads to, sorted,
// without repeats.
std::vector<int> sg_candidate_transitions(const sg_net &net, const sg_marking &marking);
// Fires transition t: true and the successor in *next when it is enabled
// (no marked inhibitor place, enough tokens on every input arc); false and
// *next untouched otherwise. `marking` is not changed.
bool sg_fire(const sg_net &net, const sg_marking &marking, int t, sg_marking *next);
// The marking reached by firing hidden transitions that are no choice, each
// at most once, pass after pass while a pass fires one.
sg_marking sg_fire_hidden(sg_net &net, const sg_marking &marking);

// The vertex of `marking`; a new one (state with a copy of the marking,
// entered in the table) when there is none. When the table already holds
// `limit` states: fatal "State limit exceeded. Try to increase it with the
// option -s.\n".
g_vertex *sg_add_state(g_graph *graph, const sg_marking &marking, st_table *table, int limit);
// The first out-arc of `state` leading to `target`, or null.
g_edge *sg_find_arc(g_vertex *state, g_vertex *target);
// Adds the out-arcs of `state` that the set lacks; continues from the
// target of each added hidden arc (depth first, explicit stack).
void sg_hidden_reach(g_vertex *state, sg_arc_set *set);
// The visible arcs among those sg_hidden_reach collects from `state`, in
// collection order.
std::vector<g_edge *> sg_visible_arcs(g_vertex *state);
// Replaces the hidden out-arcs of `state` by arcs to the targets of the
// visible arcs they reach; 1 when it had hidden out-arcs, else 0. A target
// already reached by an arc of another signal or sign is fatal "Multiple
// inconsistent arcs between two states.\n".
int sg_merge_hidden_arcs(g_vertex *state);
// Numbers the states breadth first from the state of `initial` (0, 1, ...)
// over out-arcs in order, and deletes every state not reached (table entry,
// marking, record, vertex and arcs).
void sg_renumber_states(g_graph *graph, st_table *table, const sg_marking &initial);
// Explores the markings of the STG from M0 (hidden transitions fired
// eagerly) into a new state graph; the hidden flags and choice flags must be
// set. Fatal on the state limit and on inconsistent arcs.
sg_state_graph sg_build_state_graph(astg *stg, int state_limit);
// Removes every hidden arc of the graph, renumbering as states drop out;
// ends with the graph check (its unconnected-vertex warning included).
void sg_contract_hidden_arcs(sg_state_graph *sg);
// Frees the state table, every state's marking and M0; numbers, arcs and
// code bits stay.
void sg_release_state_table(sg_state_graph *sg);
// Frees the graph with its states (what sg_release_state_table left too).
void sg_free_graph(sg_state_graph *sg);
// Removes the signals whose hidden flag is set from `signals`.
void sg_drop_hidden_signals(lsList signals);

// Sets every transition's choice flag: 1 when one of its input places has
// more than one output arc.
void sg_set_choice_flags(astg *stg);

// ================================================================ synthesis

// A new array indexed by signal index (var_index) of `n` entries: an empty
// family of 20 cubes over n variables for every non-input signal of
// `signals`, null for inputs. Release the families and the vector.
std::vector<sf_family> sg_new_cover_table(lsList signals, int n);
// Writes complex gates (complex_gates 1) or, where cheaper, generalized
// C-elements (0) of every non-input signal to `out`. Returns 0; on a refusal
// (dummies, channels, transitions other than + and -, inconsistent
// encoding, CSC violation) returns 1 after its note on standard error,
// having written nothing. Numbers the signals (var_index) and fills the
// code bits of every state.
int gate_ts_synthesize(FILE *out, astg *stg, g_graph *graph, int complex_gates);

// ================================================================ driver steps

// Sets the hidden flags from a -hide (projection false) or -proj
// (projection true) list; `list` null for none. With `synthesise` every
// dummy is hidden before the words apply. A word naming no signal prints
// "Warning: signal %s not in the specification.\n" and is skipped.
void gate_ts_set_hidden_signals(astg *stg, const std::string *list, bool projection, bool synthesise);
// The -sg dump of the graph in the state-graph form of the astg format.
// `input_name` null when the STG came from standard input.
void gate_ts_write_state_graph(FILE *out, astg *stg, g_graph *graph, const char *prog_name, const char *input_name,
                               int sis_style);
// Writes "gate_ts.log" (never through a symbolic link): states and visible
// signals. Fatal "Cannot open the stats file gate_ts.log.\n" when it cannot
// be opened, "writing gate_ts.log" when writing fails.
void gate_ts_write_stats(int n_states, int n_signals);
