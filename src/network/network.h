// The Boolean network package: networks of primary inputs, primary outputs,
// internal nodes with two-level functions and latches; their names, fanin and
// fanout bookkeeping, node algebra, algebraic division and cofactors,
// factored forms and their printer, kernels and rectangles, traversal,
// dangling-node removal and node substitution.
//
// Covers. A node's function is an sf_family whose sets have 2 x nin
// positions: position 2i means "fanin i may be 0", 2i+1 "fanin i may be 1".
// Both set: fanin i does not occur; only 2i+1: positive literal; only 2i:
// complemented literal; neither: improper (an empty cube, fatal wherever met).
// The constant 0 has no fanins and no cubes, the constant 1 no fanins and one
// cube of zero positions.
//
// Ownership. Every operation that returns a node returns a new node owned by
// the caller (UNATTACHED unless it is a copy); arguments stay the caller's
// unless a function says it takes them over. A network owns its nodes and
// latches; a node owns its names, fanin array, fanout entries, covers and
// factored form.
//
// Failures. Package checks print "Fatal error: file %s, line %d\n%s\n" on
// standard error (source name, line, message), flush standard output and
// abort. Broken list and table invariants are assertions that abort.
//
// Choices of this implementation:
// - node_free also releases the node's factored form; every change of a
//   node's function (node_set_cover, node_replace) releases it too, so a
//   form is never printed stale.
// - network_delete_node / _gen refuse (fatal, source network_util) a node that
//   still has fanouts (line 318) or that is still the end of a latch (line 320):
//   either would leave dangling pointers behind.
// - network_connect also refuses a driver that is itself a direct fanout of
//   the input (line 213): that join would make a combinational loop. Every use
//   of the input is rewired, also a node that uses it at several pins.
// - node_decorated_name and node_display_name return an owned std::string (no
//   shared buffer, no length limit).
// - node_patch_fanin / _at on a node of no network only change the fanin array.
// - node_sf_adjust asserts that a fanin it leaves out is unused by the cover.
// - node_simplify: a don't-care node without function is fatal like f (501).
// - Factoring records every factor node it makes and releases them all; it
//   recognises factor nodes by that record, so real fanins may be of any type
//   (lone nodes over UNATTACHED fanins factor and print too). It stops on a
//   divisor that does not divide and does not refactor an unchanged f.
// - The kernel node index is a stack, so kernel operations may nest (a
//   kernel_gen_rectangles callback may run another one).
// - Walks over fanins and fanouts inside the package (network_dfs_visit) keep
//   an explicit stack: the network's depth is not bounded by the call stack.
// - Cube orders are those of the kit's set-family routines (sf.h, espresso.h);
//   division and cofactors keep the order of the dividend.
#pragma once

#include <cstdio>
#include <string>

#include "kit/kit.h"
#include "kit/sf.h"
#include "kit/sparse.h"

struct network_t;
struct node_t;
struct latch_t;
struct factored_form;
struct kvn_node_map;  // technology mapping's (its KVN_MAP reads `map`); never read here
struct library_gate;  // owned by the gate library; never read here

enum node_type_t { PRIMARY_INPUT = 0, PRIMARY_OUTPUT = 1, INTERNAL = 2, UNATTACHED = 3 };

// Codes of node_function.
enum node_function_t {
  NODE_PI = 0,
  NODE_PO = 1,
  NODE_0 = 2,
  NODE_1 = 3,
  NODE_COPY = 4,
  NODE_INV = 5,
  NODE_AND = 6,
  NODE_OR = 7,
  NODE_GENERAL = 8,
  NODE_NO_FUNCTION = 9
};

// One use of a fanin: the node that uses it and the position (pin).
struct fanout_entry {
  node_t *fanout;
  int pin;
};

struct node_t {
  char *name;        // long name, null until assigned
  char *short_name;  // short name, null until assigned
  node_type_t type;
  int id;  // creation number, never reused
  unsigned fanin_changed : 1;
  unsigned fanout_changed : 1;
  unsigned dup_free : 1;     // no fanin named twice (trusted when set)
  unsigned scc_minimal : 1;  // no duplicate or single-cube-contained cube
  int nin;
  node_t **fanin;              // nin pointers, not owned
  lsList fanout;               // fanout_entry records, owned
  lsHandle *fanin_fanout;      // handle i: {this, i} in fanin i's fanout list
  sf_family cover;             // on-set, null for no function
  sf_family complement_cover;  // cached complement, null until computed
  network_t *network;
  lsHandle net_handle;  // item in network->nodes
  factored_form *ftree;
  kvn_node_map *map;
};

struct network_t {
  char *name;
  st_table *name_table;        // long name -> node (keys are the nodes' texts)
  st_table *short_name_table;  // short name -> node
  lsList nodes;
  lsList pi;
  lsList po;
  st_table *latch_table;  // end node -> latch_t
  lsList latch;
};

struct latch_t {
  node_t *latch_input;   // the primary output feeding the latch
  node_t *latch_output;  // the primary input it drives
  int initial_value;     // 3 at creation
  int current_value;     // 3 at creation
  int synch_type;        // 0 ah, 1 al, 2 re, 3 fe, 4 none-keyword, 5 as, 6 none
  library_gate *gate;
  node_t *control;
};

// Factored-form tree node types.
enum { FT_ZERO = 0, FT_ONE = 1, FT_AND = 2, FT_OR = 3, FT_INV = 4, FT_LEAF = 5 };

struct factored_form {
  int type;
  int index;  // leaf: fanin position; -1 otherwise
  factored_form *first_child;
  factored_form *next_sibling;
};

// ---------------------------------------------------------------- records
node_t *node_record_new();
// Releases names, fanin array, fanout entries, handles, covers and factored
// form, the mapping record (through node_map_release), then the record.
// Does not unlink from fanins or network. Null ignored.
void node_free(node_t *node);
// Releases the mapping record of a node (and clears the slot); installed by
// the mapping package, which owns the records. node_free calls it for a
// node whose `map` is set. Null until installed.
typedef void (*node_map_release_fn)(node_t *node);
extern node_map_release_fn node_map_release;
// New node (new id): same names (copied), type, flags, fanins and covers
// (copied); no network, fanouts, factored form or mapping record.
node_t *node_copy_record(node_t *node);
node_t **node_fanin_array_copy(node_t **array, int n);
void node_drop_derived_covers(node_t *node);
network_t *node_network(node_t *node);
node_type_t node_type(node_t *node);
[[noreturn]] void node_fail_with_code(int code);

network_t *network_record_new();
void network_free(network_t *network);
int network_num_pi(network_t *network);
int network_num_po(network_t *network);
int network_count_internal(network_t *network);
void network_add_node(network_t *network, node_t *node);
void network_make_input(network_t *network, node_t *node);
node_t *network_new_output_for(network_t *network, node_t *driver);
node_t *network_new_output_keep_name(network_t *network, node_t *driver);
void network_delete_node(network_t *network, node_t *node);
// Deletes the node just passed by `cursor` (a cursor over network->nodes).
void network_delete_node_gen(network_t *network, lsCursor cursor);
void network_change_node_type(network_t *network, node_t *node, node_type_t type);

// ---------------------------------------------------------------- latches
latch_t *latch_record_new();
void latch_record_free(latch_t *latch);
latch_t *latch_from_node(node_t *node);
node_t *latch_end(node_t *node);
void network_create_latch(network_t *network, latch_t **latch, node_t *node1, node_t *node2);
void network_delete_latch(network_t *network, latch_t *latch);
// Deletes the latch just passed by `cursor` (a cursor over network->latch).
void network_delete_latch_gen(network_t *network, lsCursor cursor);
void network_disconnect(node_t *node1, node_t *node2, node_t **output, node_t **input);
void network_connect(node_t *output, node_t *input);
int network_not_latch_end(network_t *network, node_t *node, latch_t **latch);
int network_po_is_true_output(network_t *network, node_t *node);
int network_pi_is_true_input(network_t *network, node_t *node);
// The number of fanouts of `node` that are primary outputs feeding a latch;
// the first of them (in fanout order) in *first when first is non-null
// (null when there is none).
int io_count_latch_feeding_pos(node_t *node, node_t **first);

// ---------------------------------------------------------------- names
// 0: long names for printing (the only value the system sets); else short.
extern int name_mode;
void node_make_bracket_name(node_t *node);
void node_make_letter_name(node_t *node);
int node_name_is_bracket_number(const char *name, int *number);
void network_renumber_bracket_names(network_t *network);
void network_rehash_names(network_t *network, int long_names, int short_names);
node_t *network_find_node(network_t *network, const char *name);
const char *network_name(network_t *network);
void network_rename(network_t *network, const char *name);
// Takes over `new_name` (a fresh MMalloc copy).
int network_change_node_name(network_t *network, node_t *node, char *new_name);
int network_swap_names(network_t *network, node_t *node1, node_t *node2);
std::string node_display_name(node_t *node);
std::string node_decorated_name(node_t *node, const char *name);

// ---------------------------------------------------------------- fanin, fanout
void fanin_attach_fanouts(node_t *node);
void fanin_replace_single_fanout(node_t *node, int i);
void fanin_remove_single_fanout(node_t *node, int i);
void fanin_remove_fanout(node_t *node);
lsCursor node_fanout_init_gen(node_t *node);
// The next fanout node (its pin in *pin when pin is non-null); null at the
// end, and then the cursor has been released.
node_t *node_fanout_gen_next(lsCursor cursor, int *pin);
node_t *node_get_fanin(node_t *node, int i);
int node_get_fanin_index(node_t *node, node_t *fanin);
int node_num_fanin(node_t *node);
int node_num_fanout(node_t *node);
int node_patch_fanin(node_t *node, node_t *old_fanin, node_t *new_fanin);
int node_patch_fanin_at(node_t *node, int i, node_t *new_fanin);

// Walk steps used by the walk macros (protocol of the package).
inline bool node_fanin_walk_step(node_t *node, int i, node_t **fanin) {
  if (node->fanin_changed) node_fail_with_code(4);
  if (i >= node->nin || node->fanin[i] == nullptr) return false;
  *fanin = node->fanin[i];
  return true;
}
inline bool node_fanout_walk_step(node_t *node, lsCursor gen, node_t **fanout, int *pin) {
  if (node->fanout_changed) node_fail_with_code(5);
  *fanout = node_fanout_gen_next(gen, pin);
  return *fanout != nullptr;
}

// for (i, fanin p) over the node's fanins.
#define foreach_fanin(node, i, p) \
  for ((node)->fanin_changed = 0, (i) = 0; node_fanin_walk_step((node), (i), &(p)); (i)++)
// for (fanout p) over the node's fanout entries; a loop left early must call
// lsFinish(gen).
#define foreach_fanout(node, gen, p)                                   \
  for ((node)->fanout_changed = 0, (gen) = node_fanout_init_gen(node); \
       node_fanout_walk_step((node), (gen), &(p), nullptr);)
#define foreach_fanout_pin(node, gen, p, pin)                          \
  for ((node)->fanout_changed = 0, (gen) = node_fanout_init_gen(node); \
       node_fanout_walk_step((node), (gen), &(p), &(pin));)

// ---------------------------------------------------------------- traversal
// All nodes reachable from the outputs and the fanout-free non-outputs, each
// after its fanins; a new array owned by the caller. A cycle is fatal.
array_t *network_dfs(network_t *network);
// The transitive fanout of node (itself excluded) up to `level`, each after
// its fanouts; a new array owned by the caller. A cycle is fatal.
array_t *network_tfo(node_t *node, int level);
int network_dfs_visit(node_t *node, array_t *array, st_table *visited, int over_fanins, int level);
int network_drop_dangling_with_latches(network_t *network);
int network_drop_dangling_worker(network_t *network, int with_latches, int *latches_removed);

// ---------------------------------------------------------------- node functions
// New UNATTACHED node taking over `cover` and `fanin` (n entries) as they are.
node_t *node_from_cover(sf_family cover, node_t **fanin, int n);
node_t *node_constant(int phase);
node_t *node_make_literal(node_t *fanin, int phase);
node_t *node_and(node_t *f, node_t *g);
node_t *node_or(node_t *f, node_t *g);
node_t *node_not(node_t *f);
// Fills f's cached complement when missing; returns it (borrowed from f).
sf_family node_complement(node_t *f);
// Minimised copy of f with don't-care dc (null: none); mode 0..7.
node_t *node_simplify(node_t *f, node_t *dc, int mode);
node_function_t node_function(node_t *node);
int node_num_literal(node_t *node);
int node_num_cube(node_t *node);
// New array (release with FREE) of 2 x nin counts: entry 2i the cubes holding
// the positive literal of fanin i, 2i+1 the complemented one.
int *node_literal_count(node_t *node);
int node_support_contains(node_t *f, node_t *g);
void node_minimum_base(node_t *node);
void node_clear_base_flags(node_t *node);
// Replaces fanins and function in place; takes over `fanin` and `cover`.
void node_set_cover(node_t *node, node_t **fanin, int n, sf_family cover);
// Gives node the function of src and consumes src.
void node_replace(node_t *node, node_t *src);
// Distinct fanins of the k nodes by increasing id in *array (new, owned by
// the caller; null when there are none); returns their number.
int node_fanin_union(node_t **nodes, int k, node_t ***array);
// *array, *n: the union fanins; *F, *G: new covers of f and g over them.
void node_align_covers(node_t *f, node_t *g, node_t ***array, int *n, sf_family *F, sf_family *G);
// A new cover of node's function over array[0..m-1].
sf_family node_sf_adjust(node_t *node, node_t **array, int m);
int node_has_duplicate_fanins(node_t *node);
void node_remove_duplicate_fanins(node_t *node);

// ---------------------------------------------------------------- division, cofactors
// Quotient of f by g (new node); the remainder in *r when r is non-null.
node_t *node_div(node_t *f, node_t *g, node_t **r);
node_t *divide_single_literal(node_t *f, node_t *g, node_t **r);
node_t *divide_by_cube(node_t *f, node_t *g, node_t **r);
node_t *node_largest_cube_divisor(node_t *f);
// f = x p + x' n + r; three new nodes.
void node_algebraic_cofactor(node_t *f, node_t *x, node_t **p, node_t **n, node_t **r);
// Boolean cofactor of f by the one-cube node c (new node).
node_t *node_cofactor(node_t *f, node_t *c);

// Entry of the lists sorted by the general division: a cube of the dividend
// or the divisor (not owned), the divisor flag, and the sort key (the cube
// itself for a divisor entry, an owned set for a dividend entry).
struct division_entry {
  const sf_word *cube;
  int is_divisor;
  sf_set key;
  division_entry *next;
};

// Stable merge sort of a division list: the first half and the rest sorted
// separately, then merged taking the second half's head only when
// compare(first head, second head) > 0.
division_entry *cube_list_sort(division_entry *list, int (*compare)(const division_entry *, const division_entry *));

// ---------------------------------------------------------------- factored forms
// The print width of factored forms: 0 until ft_set_print_width makes it 60.
void ft_set_print_width();
// Builds the node's factored form (after normalising the node in place).
void factor_node_by_literal_divisor(node_t *node);
void factor_node_by_best_kernel(node_t *node);
void factor_node_if_needed(node_t *node);
void ft_free_node_form(node_t *node);
factored_form *ft_expr_new(int type, int index, factored_form *next_sibling, factored_form *first_child);
// Leaves of the node's factored form (built when missing); 0 for PI and PO.
int node_factored_literal_count(node_t *node);
// Prints the node's factored form (built when missing), nothing around it.
// A tree node of an unknown type prints "ft internal error, wrong type" on
// standard error and exits with status 255.
void ft_print_node(FILE *fp, node_t *node);
node_t *best_literal(node_t *f, node_t *q);
// A divisor by repeated division by the most frequent literal, or null.
node_t *ft_literal_divisor(node_t *f);
node_t *ft_pick_literal_divisor(node_t *f);
node_t *ft_pick_kernel_divisor(node_t *f);

// ---------------------------------------------------------------- kernels, rectangles
// rows: a sorted set of row numbers; cols: a sorted set of column numbers.
struct rectangle {
  sm_mat_col *rows;
  sm_mat_row *cols;
  int value;
};
typedef int (*rectangle_fn)(sm_mat *sub, rectangle *rect, void *data);
// Gets a kernel and its co-kernel (both new nodes owned by the callee);
// non-zero descends into the kernels of that kernel.
typedef int (*kernel_fn)(node_t *kernel, node_t *co_kernel, void *data);

struct value_cell {
  int value;
  int node;
  int row;
  int ref_count;
};

rectangle *rectangle_new();
rectangle *rectangle_copy(const rectangle *rect);
void rectangle_free(rectangle *rect);
// Calls fn for every prime rectangle of M with two or more rows (descending
// into a rectangle only when fn returns non-zero), then once with the whole
// matrix and the empty rectangle when no column meets every row.
void rectangle_enumerate(sm_mat *M, rectangle_fn fn, void *data);
void kernel_gen_rectangles(node_t *f, kernel_fn fn, void *data);
// The best kernel divisor of f (new node) or null.
node_t *kernel_best_by_rectangles(node_t *f);
// The best rectangle of a kernel-cube matrix (new, released with
// rectangle_free); M's element user words are value cells.
rectangle *choose_subkernel(sm_mat *M, const int *row_cost, const int *col_cost);
void ex_index_node(node_t *f);
void ex_index_free(int unused);
void ex_node_to_sm(node_t *f, sm_mat *M);
node_t *ex_matrix_to_node(sm_mat *M);
value_cell *value_cell_new();
void value_cell_release(value_cell *cell);
void value_cells_release_all(sm_mat *M);

// ---------------------------------------------------------------- substitution
// Rewrites f over g (and over g' when with_complement); 1 when f changed.
int node_substitute(node_t *f, node_t *g, int with_complement);
// *result = literal(g, phase) x q + r, or r alone when q is 0 (return 0).
int node_substitute_divide(node_t *f, node_t *g, node_t **result, int phase);

// --- node equation printers (node_print.cpp)
// The factored form of a node printed as one equation, with no line breaks
// and no newline; a node without a form is first factored by literal
// divisors (the form stays in the node). Leaves print the fanin's netlist
// (Verilog) name when the fanin belongs to a network, else its display name.
// The netlist package installs its naming through the two hooks below; a
// null hook (the default) prints the display name there too. A form node of
// an unknown type is the internal error "ft internal error, wrong type"
// ("*** INTERNAL ERROR: " form, exit status 1).
typedef std::string (*node_print_name_fn)(node_t *node);
extern node_print_name_fn kvn_print_netlist_name;
extern node_print_name_fn kvn_print_verilog_name;
// Equation syntax: "-0-", "-1-", factors joined by " ", a sum inside a
// product in parentheses, terms joined by " + ", a complement as operand
// then "'".
void kvn_print_node_ff(FILE *fp, node_t *node);
// Verilog syntax: "1'b0", "1'b1", " & ", " | ", "~" before the operand (a
// sum or product operand in parentheses).
void kvn_print_node_verilog(FILE *fp, node_t *node);
// --- end of node equation printers
