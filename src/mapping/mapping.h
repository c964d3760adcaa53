// Technology mapping support: the mapping record of every node of the output
// network and the output network record itself, the cluster cache of the
// mapper, the netlist names of nodes, the counted writers through which the
// netlists are printed, the node listings of the mapper, and the network
// passes around mapping (initial values, inverter pairs, fanout marks, final
// sweep).
//
// Records. Every node of the output network carries one kvn_node_map in its
// `map` slot (KVN_MAP). The record owns its `function` reference, its
// `cluster` and `leaves` lists (not the nodes in them) and its `match`;
// kvn_map_record_free drops the function reference, the lists still held and
// the record (the mapper's cleanup releases matches). A record goes with its node:
// freeing a node (also with its network) frees its record.
//
// Node identity. Cluster lists order their nodes, and the cache hashes them,
// by the node's creation number (`id`), never by address, so that the
// clusters the mapper explores (and the netlists) are the same on every run.
//
// Names. The name functions return std::string values: names of any length
// are supported (no static buffers). kvn_Get_Name leaves the name "_"
// unchanged. A node outside any network is named by its display name and is
// its own source. The netlist and Verilog names are installed into the node
// equation printers of the network package by kvn_net_install_names.
//
// Counted writers. The two writers keep a column count, a line length
// (32000) and a break string (none unless kvn_set_line_break sets one), each
// for itself. Formatted items have no length limit.
//
// Exports: kvn_node_map, KVN_MAP, kvn_net, map_cluster_cache,
// kvn_map_params, KVN_MAP_ASSERT, kvn_map_assert_fail, kvn_map_check_fail,
// kvn_map_blif_dump, kvn_map_dump_network;
// kvn_map_record_for_function, kvn_map_record_for_pair,
// kvn_map_record_for_input, kvn_map_record_copy, kvn_map_record_free,
// kvn_map_estimated_area, kvn_map_next_prime, kvn_map_cache_new,
// kvn_map_cache_lookup, kvn_map_cache_free, kvn_map_cluster_add,
// kvn_map_cluster_equal, kvn_map_leaves_without, kvn_map_cluster_hash;
// kvn_Get_Name, kvn_name_add_next, kvn_name_add_underscore,
// kvn_name_feedback, kvn_count_po_fanouts, kvn_count_true_po_fanouts,
// kvn_count_latch_po_fanouts, kvn_net_node_printed, kvn_net_node_name,
// kvn_verilog_node_name, kvn_net_source_node, kvn_net_install_names;
// kvn_puts_counted, kvn_putc_counted, kvn_puts_node_name,
// kvn_printf_counted, io_puts_counted, io_putc_counted, io_print_counted,
// kvn_set_line_break, kvn_print_fanin_order, kvn_print_node_sop;
// kvn_map_initial_values, kvn_map_insert_inverters, kvn_map_new_inverter,
// kvn_initial_fanout_analysis, kvn_fanout_analysis,
// kvn_map_mark_short_inverters, kvn_map_final_sweep;
// kvn_collapse_node, kvn_map_collapse_marked, kvn_map_remove_fake_latches,
// kvn_is_acyclic, kvn_reaches_node;
// kvn_map_area_delay, kvn_map_network, kvn_map_cones, kvn_map_cluster,
// kvn_map_cost, kvn_map_rebuild, kvn_map_realise_node, kvn_map_cleanup,
// kvn_map_total_area;
// reset_table, reset_search, reset_state, kvn_net_node_reportable,
// find_reset_cube, simulate_node, reset_propagate, reset_state_copy,
// reset_state_cofactor, reset_state_free, reset_search_free,
// kvn_print_set_reset_pins.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "bdd/bdd.h"
#include "kit/kit.h"
#include "network/network.h"

struct library_gate;
struct gate_class;

// ---------------------------------------------------------------- records

// The mapping record of one node of the output network.
struct kvn_node_map {
  bdd_handle function = nullptr;  // the node's function, one reference held; none for PIs and POs
  bdd_handle fb = nullptr;        // variable of `function` standing for the fed-back value, or none
  node_t *fb_node = nullptr;      // node carrying the fed-back signal, or none
  int n_inputs = 0;               // inputs of the chosen cluster
  int collapse = 0;               // collapse into the fanouts before mapping
  int mapped = 0;                 // visited by the cluster search, or realised by a gate
  int zero_delay = 0;             // an inverter that must be fast
  library_gate *gate = nullptr;   // gate of the best solution, or none
  gate_class *class_ = nullptr;   // class of the signal's single function, or none
  gate_class *pair_class = nullptr;  // class of a set/reset pair, or none
  int multi_fanout = 0;           // two or more fanouts at the last fanout analysis
  lsList cluster = nullptr;       // nodes of the best cluster, root first
  lsList leaves = nullptr;        // input nodes of the best cluster
  float area = 0.0f;              // area of the best solution (1000.0 when none)
  float delay = 0.0f;             // arrival time of the best solution (1000.0 when none)
  bm_match_result *match = nullptr;  // match of the best solution, or none
  node_t *impl = nullptr;         // node realising the best solution
  int init_value = 0;             // 0 or 1; anything else is undefined (3 for new outputs)
  int reset = 0;                  // a reset point
  int stable = 0;                 // the function yields the initial value in the initial state
  std::vector<int> reset_cube;    // one entry per fanin (0, 1, 2 leave); empty: none
  int signal = 0;                 // computes a signal whose latch was removed: a net of its own
};

// The mapping record of a node (the `map` slot), null when it has none.
inline kvn_node_map *&KVN_MAP(node_t *node) { return node->map; }

// The output network record: the network with the tables that connect BDD
// variables and the network's signal nodes. Built by the netlist package
// (kvn_net_new and the adders); read by the mapper and the writers.
struct kvn_net {
  bdd_mgr *manager;              // the BDD manager
  bdd_handle dont_care;          // codes of no reachable state; one reference held
  bdd_handle *pin_variables;     // null-terminated $0, $1, ... (borrowed)
  network_t *network;            // named after the model name
  node_t *dc_node;               // don't-care node over the signal nodes (outside the network), or none
  st_table *names_by_variable;   // variable -> node name (owned copies)
  st_table *variables_by_name;   // node name (owned copies) -> variable
  int mapped;                    // set by technology mapping
  float area;                    // total mapped area
};

// The parameters of the mapping run, global for the run: the maximum depth
// level and the area and delay weights. The netlist headers print the depth
// level and the delay weight.
struct kvn_map_params {
  int depth_level = 0;
  float area_weight = 1.0f;
  float delay_weight = 0.0f;
};
extern kvn_map_params kvn_map_parameters;

// Cluster cache of one mapping run.
struct map_cluster_cache {
  int rows;                // number of rows
  int max_row;             // most entries per row
  int attempts;            // lookups
  int hits;                // lookups that found the cluster
  int deletions;           // entries dropped from full rows
  std::vector<lsList> row; // `rows` lists of cluster lists, newest first
};

// ---------------------------------------------------------------- failures

// "<source>:<line>: <function>: Assertion `<condition>' failed." on standard
// error, standard output flushed, abort: the broken invariants of the
// network builder and the mapping support.
[[noreturn]] void kvn_map_assert_fail(const char *source, int line, const char *function, const char *condition);
#define KVN_MAP_ASSERT(source, cond) \
  ((cond) ? (void)0 : kvn_map_assert_fail((source), __LINE__, __func__, #cond))
// The mapper's failed check: "Fatal error: file kvn_map, line %d\n\n" on
// standard error, standard output flushed, abort.
[[noreturn]] void kvn_map_check_fail(int line);

// The BLIF writer of the debug dumps (the netlist package installs it when
// it makes an output network; null until then). kvn_map_dump_network writes
// `title` and the dump on standard error (the dump only when installed).
extern void (*kvn_map_blif_dump)(FILE *file, kvn_net *net);
void kvn_map_dump_network(kvn_net *net, const char *title);

// ---------------------------------------------------------------- records, area, cache

// New record on `node` (replacing any record it had): a new reference of
// `function`, `fb` and `class_` as given, all else zero or none.
void kvn_map_record_for_function(kvn_net *net, node_t *node, bdd_handle function, bdd_handle fb, gate_class *cls);
// The same with `pair_class` set and `class_` none.
void kvn_map_record_for_pair(kvn_net *net, node_t *node, bdd_handle function, bdd_handle fb, gate_class *pair);
// New record without function, feedback, classes or flags, with the given
// initial value (primary inputs and outputs).
void kvn_map_record_for_input(node_t *node, int init_value);
// New record on `destination`: a new reference of the source's function;
// fb, fb_node, zero_delay, class_ and pair_class copied; all else zero.
void kvn_map_record_copy(kvn_net *net, node_t *destination, node_t *source);
// Drops the function reference and the cluster and leaves lists still held,
// frees the record and clears the slot; a node without record is left
// alone. The match is not released.
void kvn_map_record_free(kvn_net *net, node_t *node);
// The estimated area of the network: over the internal nodes in depth-first
// order, the gate area of a mapped node with a gate, else literals x cost
// per literal + cost per function (1.0 and 0.0 without library); a float sum.
float kvn_map_estimated_area(kvn_net *net);

// The smallest odd m >= n that is at most 8 or has no odd divisor d >= 3
// with d x d <= m; 1 for n <= 1.
int kvn_map_next_prime(int n);
// A new cache of `rows` empty rows holding at most `max_row` clusters each.
map_cluster_cache *kvn_map_cache_new(int rows, int max_row);
// 1 when an equal cluster is stored (the entry is not moved). Otherwise 0;
// with `insert`, a copy of the cluster goes to the front of its row, after
// dropping the row's oldest entry when the row is full. Borrows `cluster`.
int kvn_map_cache_lookup(map_cluster_cache *cache, lsList cluster, int insert);
// Prints the statistics at debug level above 3 and frees the cache with all
// stored clusters.
void kvn_map_cache_free(map_cluster_cache *cache);
// A new cluster list: the root first, then the other nodes with `node`
// inserted in the identity order. Borrows `cluster`.
lsList kvn_map_cluster_add(lsList cluster, node_t *node);
// 1 when both lists hold the same nodes in the same order.
int kvn_map_cluster_equal(lsList a, lsList b);
// A new list of the leaves other than `node`, order kept.
lsList kvn_map_leaves_without(lsList leaves, node_t *node);
// The hash of a cluster list over its nodes' identities.
uint32_t kvn_map_cluster_hash(lsList cluster);

// ---------------------------------------------------------------- names

// The name without one final "_", or else without a final "_next" when the
// name is longer than 5 characters; "_" itself is returned unchanged.
std::string kvn_Get_Name(const std::string &name);
// kvn_Get_Name(name) + "_next".
std::string kvn_name_add_next(const std::string &name);
// kvn_Get_Name(name) + "_".
std::string kvn_name_add_underscore(const std::string &name);
// "[" + kvn_Get_Name(name) + "]" with the bracket flag, the base alone
// without it.
std::string kvn_name_feedback(const std::string &name, int bracket);

// Fanout counts: the number of fanouts that are primary outputs, true
// outputs, or latch-feeding outputs; the first of them (fanout order) in
// *first when first is non-null (null when there is none).
int kvn_count_po_fanouts(node_t *node, node_t **first);
int kvn_count_true_po_fanouts(node_t *node, node_t **first);
int kvn_count_latch_po_fanouts(node_t *node, node_t **first);

// 1 when the node is written as an entry of its own in the netlists.
int kvn_net_node_printed(node_t *node);
// The name under which the node is printed in BLIF and EQN text (short
// names with the flag, else long names).
std::string kvn_net_node_name(node_t *node, int short_names);
// The Verilog identifier of the node.
std::string kvn_verilog_node_name(node_t *node);
// The node whose name stands for the signal the node computes.
node_t *kvn_net_source_node(node_t *node);
// Makes the node equation printers name the leaves that belong to a network
// by kvn_net_node_name (equations) and kvn_verilog_node_name (Verilog).
void kvn_net_install_names();

// ---------------------------------------------------------------- counted output

// The netlist writer: strings, characters, node names (kvn_net_node_name,
// long) and formatted items, counted by column.
void kvn_puts_counted(FILE *file, const char *text);
void kvn_putc_counted(FILE *file, int c);
void kvn_puts_node_name(FILE *file, node_t *node);
void kvn_printf_counted(FILE *file, const char *format, ...) __attribute__((format(printf, 2, 3)));
// The second writer, with a state of its own.
void io_puts_counted(FILE *file, const char *text);
void io_putc_counted(FILE *file, int c);
void io_print_counted(FILE *file, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Sets the break string (null: none) and the line length of the netlist
// writer: a string that would pass the line length is preceded by the break
// string. Nothing in the program calls it; no line is ever broken.
void kvn_set_line_break(const char *text, int length);

// Debug listings (netlist writer): "fanin order = " with the fanins' long
// names run together, the feedback note, "\n"; and the node as a sum of
// products, cubes last to first ("n = !a*b + a*!b; \n").
void kvn_print_fanin_order(FILE *file, node_t *node);
void kvn_print_node_sop(FILE *file, node_t *node);

// ---------------------------------------------------------------- passes around mapping

// The value of every node in the initial state, in depth-first order: a
// true output takes its driver's value, a latch input its latch output's
// current value, an internal node the value of its cover at its fanins'
// values (each must be 0 or 1: else the mapper's failed check); primary
// inputs keep theirs. Every latch then takes its output's value.
void kvn_map_initial_values(kvn_net *net);
// A new inverter of x (function NOT $1, generated name) added to the
// network with its record. Returns it.
node_t *kvn_map_new_inverter(kvn_net *net, node_t *x);
// Inserts inverter pairs in front of the fanouts of every internal node
// (and, with `pi_flag`, of every primary input) of the depth-first order
// taken at the start; level-2 line "Pre-mapping the logic network adding %d
// inverters.".
void kvn_map_insert_inverters(kvn_net *net, int pi_flag);
// Clears the mapping state of every internal node (area and delay 1000.0)
// and marks those with two or more fanouts.
void kvn_initial_fanout_analysis(kvn_net *net);
// Marks the primary inputs and internal nodes with more than one fanout.
void kvn_fanout_analysis(kvn_net *net);
// The fanout analysis, then: the inverter fanouts of a node with several
// fanouts must be fast (zero_delay), every other fanout not.
void kvn_map_mark_short_inverters(kvn_net *net);
// Removes buffers, double inversions and duplicate inverters of one node,
// rescanning after every change (dangling nodes and latches dropped) until
// a scan changes nothing.
void kvn_map_final_sweep(kvn_net *net);

// ---------------------------------------------------------------- collapsing, fake latches

// A new node computing `node` with its fanin `node_fi` substituted, over the
// union of their inputs (pin variables: node's fanins first, then node_fi's
// new ones), added to the network with a copy of node's record: no class,
// the pair class node's class when node_fi is an inverter, the composed
// function (its own reference), the feedback variable of the feedback
// fanin. The new node takes node's name, node the new node's. node_fi must
// have no feedback variable. Both given nodes stay in place.
node_t *kvn_collapse_node(kvn_net *net, node_t *node, node_t *node_fi);
// Collapses every internal node marked `collapse` into the node that reads
// it, one at a time, each followed by the removal of dangling nodes and
// latches and new initial values; then (unless -keepinternal) removes
// dangling nodes once more and recomputes the initial values.
void kvn_map_collapse_marked(kvn_net *net);
// Renumbers the generated names, then joins the two ends of every latch
// whose output drives no primary output, whose driver has no feedback
// variable and whose removal closes no combinational loop: first only
// latches whose output has one reader, then any. The driver takes the
// latch output's name.
void kvn_map_remove_fake_latches(kvn_net *net);
// 1 when no combinational path leads from the latch output back to the
// latch input (the pair must be latched), else 0.
int kvn_is_acyclic(kvn_net *net, node_t *latch_output, node_t *latch_input);
// 1 when `target` is reached from `node` over fanouts; `visited` records
// the nodes already searched (shared between calls of one test).
int kvn_reaches_node(kvn_net *net, node_t *node, node_t *target, std::unordered_set<node_t *> &visited);

// ---------------------------------------------------------------- technology mapping

// The cost figures of a mapped node: area and arrival time.
struct kvn_map_area_delay {
  float area;
  float delay;
};

// Maps the network onto the library: initial values, inverter pairs (also
// behind primary inputs when `inverters` is set), the cluster search over
// the cone of every latch, the rebuild from the chosen gates, the cleanup
// and the final sweep. Sets the mapped flag and total area when every node
// was realised by a gate, and stamps the end of mapping. Writes the final
// verdict line on standard error.
void kvn_map_network(kvn_net *net, int inverters, int depth, float area_weight, float delay_weight);
// Maps the cone of every latch through the cluster cache of the run.
void kvn_map_cones(kvn_net *net);
// The cluster search. With no cluster node, the root entry: maps `root`
// completely (its cluster list `cluster`) and returns its figures. With
// one, the cluster step: matches `cluster_node` (the cluster collapsed into
// one node, inputs `leaves`), keeps it as the root's solution when cheaper,
// and expands it by its fanins. Borrows the lists.
kvn_map_area_delay kvn_map_cluster(kvn_net *net, node_t *root, lsList cluster, lsList leaves, node_t *cluster_node,
                                   int depth);
// area x area weight + delay x delay weight, as a float.
float kvn_map_cost(float area, float delay);
// Sets the mapped flag and replaces the driver of every latch input by its
// realisation; the realised clusters are appended to `clusters`.
void kvn_map_rebuild(kvn_net *net, lsList clusters);
// Realises the node's chosen cluster (its leaves first): its implementation
// node, inputs permuted to the gate's pins and read from the leaves'
// realisations, with a fresh record. A node without gate stays itself
// (with a warning; the mapped flags cleared). Null for a node without
// cluster (already realised, or never mapped).
node_t *kvn_map_realise_node(kvn_net *net, node_t *node, lsList clusters);
// Releases the lists, matches and implementation copies of the realised
// clusters (and destroys `clusters`), then removes dangling nodes.
void kvn_map_cleanup(kvn_net *net, lsList clusters);
// The float sum of the gate areas of the mapped internal nodes (0 when the
// mapped flag is clear).
float kvn_map_total_area(kvn_net *net);

// ---------------------------------------------------------------- reset logic

struct bset;

// The nodes a reset analysis covers: the printed ones, the true inputs and
// the nodes (not true outputs) with one primary-input fanin.
int kvn_net_node_reportable(node_t *node);

// One reset analysis: the reportable nodes numbered in node-list order,
// node (and, when different, its source) -> number, and the per-node sets.
struct reset_table {
  int n;
  std::vector<node_t *> nodes;
  st_table *index;
  bset *true_input;
  bset *initial_one;
  bset *has_set_pin;
  bset *has_reset_pin;
  bset *needs_reset;
  int stable;
};

// A state of the greedy search: the nodes whose value during reset is
// known, the chosen reset points and how many of them need extra logic.
struct reset_search {
  bset *known;
  bset *reset;
  reset_table *table;
  int count;
};

// A state of the reset-cube search of one node.
struct reset_state {
  node_t *node;
  node_t *function;          // the node's function with the forced inputs fixed
  std::vector<int> entries;  // per fanin: 0, 1, or 2 free
  int count;                 // forced inputs that cost extra logic
};

// Chooses the reset points (preferring gates with a native set or reset
// pin), checks that the initial state is stable, and computes the reset
// cube of every reset point without such a pin; fills `reset`, `stable`
// and `reset_cube` of the records.
void find_reset_cube(kvn_net *net);
// The value of the node during reset from the known nodes: 0, 1 or 2.
int simulate_node(reset_search *search, reset_table *table, node_t *node);
// Marks known every undetermined node whose value follows, until nothing
// changes.
void reset_propagate(reset_search *search);
// A new state equal to `state`.
reset_state *reset_state_copy(const reset_state *state);
// Fixes the fanin at `position` to `value` in the state's function.
void reset_state_cofactor(reset_state *state, int position, int value);
void reset_state_free(reset_state *state);
void reset_search_free(reset_search *search);
// The set/reset report after a netlist: "//" comments with `verilog_form`
// (and Verilog names), else "#" comments.
void kvn_print_set_reset_pins(FILE *file, kvn_net *net, int verilog_form);
