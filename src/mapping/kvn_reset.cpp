// Reset logic and set/reset pins: which gates a reset signal must force to
// their initial value so that every other signal follows by evaluation,
// whether the initial state is stable, and, for a reset point whose gate
// offers no native set or reset pin, the reset cube (which inputs to force,
// and to which value, so that the gate yields its initial value). The
// results go to the mapping records (`reset`, `stable`, `reset_cube`); the
// report follows the BLIF and EQN netlists.
//
// Choices:
// - A function counts as constant when it is constant as a function (an
//   empty cover, or a cover that is a tautology), not only when its cover
//   has shrunk to no fanins; a node of constant function simulates to its
//   value at once, so a constant node chosen as a reset point is stable.
// - A primary output simulates to the value of its driver.
// - Among candidates of equal count and equal number of known nodes, the
//   first one found wins.
//
// Exports: kvn_net_node_reportable, find_reset_cube, simulate_node,
// reset_propagate, reset_state_copy, reset_state_cofactor,
// reset_state_free, reset_search_free, kvn_print_set_reset_pins.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "gatelib/gatelib.h"
#include "kit/espresso.h"
#include "mapping/mapping_int.h"
#include "shell/shell.h"
#include "stg/stg.h"

namespace {

bool is_true_input(node_t *node) { return network_pi_is_true_input(node->network, node); }
bool is_true_output(node_t *node) { return network_po_is_true_output(node->network, node); }

// 0 or 1 for a node whose function is that constant, else 2.
int constant_value(node_t *node) {
  if (node->cover == nullptr) return 2;
  if (node->cover->count == 0) return 0;
  if (node->nin == 0 || cover_tautology(node->cover)) return 1;
  return 2;
}

// The table number of a node (or of a source), -1 when absent.
int index_of(reset_table *table, node_t *node) {
  int index;
  return st_lookup_int(table->index, node, &index) ? index : -1;
}

int index_in_simulation(reset_table *table, node_t *fanin, node_t *node) {
  int index = index_of(table, fanin);
  if (index < 0) {
    kvn_internal_error("simulate_node: node %s (fanin of %s) not found in table", node_display_name(fanin).c_str(),
                       node_display_name(node).c_str());
  }
  return index;
}

// The value of a known node during reset (its initial value), else 2.
int known_value(reset_search *search, reset_table *table, int index) {
  if (!is_in_bset(search->known, index)) return 2;
  return is_in_bset(table->initial_one, index);
}

// Whether the node at `index` has the native pin its initial value needs.
bool has_native_pin(reset_table *table, int index) {
  return is_in_bset(is_in_bset(table->initial_one, index) ? table->has_set_pin : table->has_reset_pin, index);
}

// A new node: `function` with the fanin fixed to `value`. Borrows both.
node_t *fixed(node_t *function, node_t *fanin, int value) {
  node_t *literal = node_make_literal(fanin, value);
  node_t *result = node_cofactor(function, literal);
  node_free(literal);
  return result;
}

// ---------------------------------------------------------------- the table

reset_table *reset_table_new(kvn_net *net) {
  reset_table *table = new reset_table();
  lsCursor gen;
  node_t *node;
  lsForeachItem(net->network->nodes, gen, node) {
    if (kvn_net_node_reportable(node)) table->nodes.push_back(node);
  }
  int n = table->n = static_cast<int>(table->nodes.size());
  table->index = st_init_table(st_ptrcmp, st_ptrhash);
  table->true_input = bset_alloc(n);
  table->initial_one = bset_alloc(n);
  table->has_set_pin = bset_alloc(n);
  table->has_reset_pin = bset_alloc(n);
  table->needs_reset = bset_alloc(n);
  table->stable = 1;
  for (int i = 0; i < n; i++) {
    node = table->nodes[static_cast<size_t>(i)];
    st_insert(table->index, node, reinterpret_cast<void *>(static_cast<intptr_t>(i)));
    if (node->type == PRIMARY_INPUT && is_true_input(node)) bset_insert(table->true_input, i);
    const kvn_node_map *source_record = KVN_MAP(kvn_net_source_node(node));
    if (source_record != nullptr && source_record->init_value == 1) bset_insert(table->initial_one, i);
    const kvn_node_map *record = KVN_MAP(node);
    if (record != nullptr && record->mapped && record->gate != nullptr) {
      if (library_gate_find_with_setreset(record->gate, 1, 0) != nullptr) bset_insert(table->has_set_pin, i);
      if (library_gate_find_with_setreset(record->gate, 0, 0) != nullptr) bset_insert(table->has_reset_pin, i);
    }
  }
  // A source that is a reportable node itself keeps its own number.
  for (int i = 0; i < n; i++) {
    node_t *source = kvn_net_source_node(table->nodes[static_cast<size_t>(i)]);
    if (!st_is_member(table->index, source)) {
      st_insert(table->index, source, reinterpret_cast<void *>(static_cast<intptr_t>(i)));
    }
  }
  return table;
}

void reset_table_free(reset_table *table) {
  st_free_table(table->index);
  for (bset *set : {table->true_input, table->initial_one, table->has_set_pin, table->has_reset_pin,
                    table->needs_reset}) {
    bset_free(set);
  }
  delete table;
}

reset_search *reset_search_new(reset_table *table) {
  reset_search *search = new reset_search();
  search->known = bset_copy(table->true_input);
  search->reset = bset_alloc(table->n);
  search->table = table;
  search->count = 0;
  return search;
}

reset_search *reset_search_copy(const reset_search *search) {
  reset_search *copy = new reset_search(*search);
  copy->known = bset_copy(search->known);
  copy->reset = bset_copy(search->reset);
  return copy;
}

bool all_known(const reset_search *search) { return bset_cardinality(search->known) == search->table->n; }

// ---------------------------------------------------------------- greedy choice

// The search after choosing the best further reset point.
reset_search *best_candidate(reset_search *search) {
  reset_table *table = search->table;
  reset_search *best = nullptr;
  int best_known = 0;
  for (int j = 0; j < table->n; j++) {
    if (is_in_bset(search->known, j)) continue;
    reset_search *candidate = reset_search_copy(search);
    bset_insert(candidate->known, j);
    bset_insert(candidate->reset, j);
    reset_propagate(candidate);
    if (!has_native_pin(table, j)) candidate->count++;
    int known = bset_cardinality(candidate->known);
    if (best == nullptr || candidate->count < best->count || (candidate->count == best->count && known > best_known)) {
      if (best != nullptr) reset_search_free(best);
      best = candidate;
      best_known = known;
    } else {
      reset_search_free(candidate);
    }
  }
  return best;
}

// Sets `reset` or `stable` (by `field`) of a node's record and of its
// source's.
void mark(node_t *node, int kvn_node_map::*field, int value) {
  for (node_t *target : {node, kvn_net_source_node(node)}) {
    if (KVN_MAP(target) != nullptr) KVN_MAP(target)->*field = value;
  }
}

// The marks of the chosen reset points and the stability of every node.
void mark_nodes(reset_search *search) {
  reset_table *table = search->table;
  for (node_t *node : table->nodes) {
    mark(node, &kvn_node_map::reset, 0);
    mark(node, &kvn_node_map::stable, 1);
  }
  for (int k = 0; k < table->n; k++) {
    if (is_in_bset(table->true_input, k)) continue;
    node_t *node = table->nodes[static_cast<size_t>(k)];
    if (is_in_bset(search->reset, k)) {
      bset_insert(table->needs_reset, k);
      mark(node, &kvn_node_map::reset, 1);
    }
    if (simulate_node(search, table, node) != is_in_bset(table->initial_one, k)) {
      table->stable = 0;
      mark(node, &kvn_node_map::stable, 0);
    }
  }
}

// ---------------------------------------------------------------- reset cubes

// The reset cube of node i: the cheapest forcing of its inputs (its own
// fed-back value left free) that makes it yield its initial value.
std::vector<int> reset_cube_of(reset_search *search, int i) {
  reset_table *table = search->table;
  node_t *node = table->nodes[static_cast<size_t>(i)];
  int target = is_in_bset(table->initial_one, i);
  std::vector<reset_state *> states{new reset_state{node, node_copy_record(node), std::vector<int>(node->nin, 2), 0}};
  std::vector<reset_state *> results;
  for (int k = 0; k < node->nin; k++) {
    int j = index_of(table, node->fanin[k]);
    if (j < 0) kvn_internal_error("find_reset_cube: node not found in table");
    if (j == i) continue;
    std::vector<reset_state *> next;
    for (reset_state *state : states) {
      next.push_back(state);
      for (int value = 0; value <= 1; value++) {
        reset_state *forced = reset_state_copy(state);
        reset_state_cofactor(forced, k, value);
        if (known_value(search, table, j) != value) {
          forced->entries[static_cast<size_t>(k)] = value;
          forced->count++;
        }
        int constant = constant_value(forced->function);
        if (constant == target) {
          results.push_back(forced);
        } else if (constant != 2) {
          reset_state_free(forced);
        } else {
          next.push_back(forced);
        }
      }
    }
    states = next;
  }
  for (reset_state *state : states) reset_state_free(state);
  if (results.empty()) kvn_internal_error("find_reset_cube: cannot find reset cube for node %s", node->name);
  reset_state *best = results.front();
  for (reset_state *result : results) {
    if (result->count < best->count) best = result;
  }
  std::vector<int> cube = best->entries;
  for (reset_state *result : results) reset_state_free(result);
  return cube;
}

// The reset cubes of the reset points without native pin that the native
// pins and the true inputs leave undetermined.
void find_reset_cubes(reset_search *search) {
  reset_table *table = search->table;
  for (node_t *node : table->nodes) KVN_MAP(node)->reset_cube.clear();
  bset_free(search->known);
  search->known = bset_copy(table->true_input);
  for (int j = 0; j < table->n; j++) {
    if (is_in_bset(search->reset, j) && has_native_pin(table, j)) bset_insert(search->known, j);
  }
  reset_propagate(search);
  for (int i = 0; i < table->n; i++) {
    if (!is_in_bset(table->needs_reset, i) || is_in_bset(search->known, i)) continue;
    KVN_MAP(table->nodes[static_cast<size_t>(i)])->reset_cube = reset_cube_of(search, i);
    bset_insert(search->known, i);
    reset_propagate(search);
  }
}

}  // namespace

int kvn_net_node_reportable(node_t *node) {
  if (kvn_net_node_printed(node)) return 1;
  if (node->type == PRIMARY_INPUT) return is_true_input(node) ? 1 : 0;
  if (node->type == PRIMARY_OUTPUT && is_true_output(node)) return 0;
  return node->nin == 1 && node->fanin[0]->type == PRIMARY_INPUT ? 1 : 0;
}

int simulate_node(reset_search *search, reset_table *table, node_t *node) {
  if (node->type == PRIMARY_OUTPUT ||
      (!kvn_net_node_printed(node) && node->nin == 1 && node->fanin[0]->type == PRIMARY_INPUT)) {
    return known_value(search, table, index_in_simulation(table, node->fanin[0], node));
  }
  int constant = constant_value(node);
  if (constant != 2 || node->cover == nullptr) return constant;
  node_t *function = node_copy_record(node);
  for (int i = 0; i < node->nin; i++) {
    int value = known_value(search, table, index_in_simulation(table, node->fanin[i], node));
    if (value == 2) continue;
    node_t *next = fixed(function, node->fanin[i], value);
    node_free(function);
    function = next;
    constant = constant_value(function);
    if (constant != 2) break;
  }
  node_free(function);
  return constant;
}

void reset_propagate(reset_search *search) {
  reset_table *table = search->table;
  for (bool changed = true; changed;) {
    changed = false;
    for (int j = 0; j < table->n; j++) {
      if (is_in_bset(search->known, j)) continue;
      if (simulate_node(search, table, table->nodes[static_cast<size_t>(j)]) == 2) continue;
      bset_insert(search->known, j);
      changed = true;
    }
  }
}

reset_state *reset_state_copy(const reset_state *state) {
  return new reset_state{state->node, node_copy_record(state->function), state->entries, state->count};
}

void reset_state_cofactor(reset_state *state, int position, int value) {
  node_t *next = fixed(state->function, state->node->fanin[position], value);
  node_free(state->function);
  state->function = next;
}

void reset_state_free(reset_state *state) {
  node_free(state->function);
  delete state;
}

void reset_search_free(reset_search *search) {
  bset_free(search->known);
  bset_free(search->reset);
  delete search;
}

void find_reset_cube(kvn_net *net) {
  kvn_log(1, "Calculating set/reset pins ...");
  reset_table *table = reset_table_new(net);
  reset_search *search = reset_search_new(table);
  reset_propagate(search);
  while (!all_known(search)) {
    reset_search *best = best_candidate(search);
    reset_search_free(search);
    search = best;
  }
  mark_nodes(search);
  if (table->stable) find_reset_cubes(search);
  reset_search_free(search);
  reset_table_free(table);
}

void kvn_print_set_reset_pins(FILE *file, kvn_net *net, int verilog_form) {
  const char *prefix = verilog_form ? "//" : "#";
  auto name_of = [&](node_t *node) {
    return verilog_form ? kvn_verilog_node_name(node) : kvn_net_node_name(node, 0);
  };
  std::vector<node_t *> reset_points;
  bool unstable = false;
  lsCursor gen;
  node_t *node;
  lsForeachItem(net->network->nodes, gen, node) {
    const kvn_node_map *record = KVN_MAP(node);
    if (!kvn_net_node_reportable(node) || record == nullptr) continue;
    if (record->reset) reset_points.push_back(node);
    if (record->stable) continue;
    if (!unstable) kvn_printf_counted(file, "%s The initial state is unstable. No reset information generated.\n", prefix);
    unstable = true;
    kvn_printf_counted(file, "%s Signal %s enabled in the initial state.\n", prefix,
                       name_of(kvn_net_source_node(node)).c_str());
  }
  if (unstable) return;
  if (reset_points.empty()) {
    kvn_printf_counted(file, "\n%s No set/reset pins required.\n", prefix);
    return;
  }
  kvn_printf_counted(file, "\n%s Set/reset pins:", prefix);
  for (node_t *point : reset_points) {
    node_t *source = kvn_net_source_node(point);
    int one = KVN_MAP(source) != nullptr && KVN_MAP(source)->init_value == 1;
    kvn_printf_counted(file, one ? " set(%s)" : " reset(%s)", name_of(source).c_str());
  }
  kvn_puts_counted(file, "\n");
}
