// Algebraic decomposition: divisors D of a gate function F found by
// algebraic division of F's two-level cover, each turned into candidate
// decompositions (a 2-input AND or OR of simpler functions, or a collapsed
// pair in which D becomes a new signal). The divisors are searched on nodes
// of the network package whose fanins are the signal nodes (one primary
// input node per signal of the ts); functions move between BDDs and nodes
// through dec_node_of_bdd and dec_bdd_of_node.
//
// Divisor table: pointer keys (the divisor BDDs), each with the division
// triple (Q0, Q1, R), F = D Q1 + D' Q0 + R. The kit table numbers pointer
// keys in insertion order, so its walk, and with it the order of the
// solutions, is the same on every run.
//
// Choices: the working arrays are vectors, so supports, fanins, cubes and
// chains have no size limit; the splits of a cube or of a chain stop at the
// table's limit like every other part of the search.
//
// Exports: dec_signal_nodes_new, dec_signal_nodes_free,
// dec_algebraic_decompositions, dec_node_of_bdd, dec_bdd_of_node,
// dec_chain_divisors, dec_find_divisors, dec_try_divisor,
// dec_cube_divisors, dec_divisor_table_free, dec_split_new,
// dec_split_next, dec_split_free.
#include <unordered_map>
#include <vector>

#include "logic/logic_int.h"
#include "network/network.h"
#include "shell/shell.h"
#include "stg/stg.h"
#include "ts/ts.h"

namespace {

bdd_mgr *manager() { return kvn_bdd_mgr; }

// The signal-node array and the two ways into it.
struct signal_node_array {
  bool made = false;
  ts *system = nullptr;
  std::vector<node_t *> nodes;               // by the signal's variable index
  std::unordered_map<int, int> index_of_var;  // variable id -> variable index
  std::unordered_map<int, int> index_of_node;  // node id -> variable index
};

signal_node_array signal_nodes;

signal_node_array &made_signal_nodes() {
  if (!signal_nodes.made) kvn_internal_error("the signal nodes of algebraic decomposition are not made");
  return signal_nodes;
}

bool is_literal_or_constant(bdd_handle f) { return bdd_kind(manager(), f) != 0; }

bool is_full(const dec_divisor_context *context) { return st_count(context->table) >= context->limit; }

// A literal of v as a new reference.
bdd_handle literal_of(bdd_handle v, bool positive) {
  return positive ? bdd_retain(manager(), v) : bdd_negation(manager(), v);
}

// The AND (product) or the OR of the literals whose membership is `member`
// (new reference).
bdd_handle combine_literals(const std::vector<bdd_handle> &literals, const dec_split *split, unsigned char member,
                            bool product) {
  bdd_handle result = product ? bdd_const_one(manager()) : bdd_const_zero(manager());
  for (size_t i = 0; i < literals.size(); ++i) {
    if (split->selected[i] != member) continue;
    bdd_handle next = product ? bdd_conjunction(manager(), result, literals[i])
                              : bdd_disjunction(manager(), result, literals[i]);
    bdd_free(manager(), result);
    result = next;
  }
  return result;
}

void free_literals(std::vector<bdd_handle> &literals) {
  for (bdd_handle literal : literals) bdd_free(manager(), literal);
  literals.clear();
}

// A new division triple (takes over the three references).
dec_division *division_new(bdd_handle q0, bdd_handle q1, bdd_handle remainder) {
  return new dec_division{q0, q1, remainder};
}

// The node of the cubes of `node` whose membership is `member` (at least
// one such cube), over the node's fanins.
node_t *cubes_node(node_t *node, const dec_split *split, unsigned char member) {
  sf_family cover = sf_new(node->cover->count, node->cover->set_size);
  for (int i = 0; i < node->cover->count; ++i)
    if (split->selected[static_cast<size_t>(i)] == member) sf_push_set(cover, sf_get(node->cover, i));
  node_t *part = node_from_cover(cover, node_fanin_array_copy(node->fanin, node->nin), node->nin);
  node_minimum_base(part);
  return part;
}

// Kernel callback: keeps each kernel whose co-kernel is not the constant 1.
int collect_kernel(node_t *kernel, node_t *co_kernel, void *data) {
  auto *kernels = static_cast<std::vector<node_t *> *>(data);
  if (co_kernel->nin == 0) {
    node_free(kernel);
  } else {
    kernels->push_back(kernel);
  }
  node_free(co_kernel);
  return 1;
}

// The solutions of one divisor D with its division (Q0, Q1, R), in the
// order of the case table; x stands for D (or NOT D) in collapsed ones.
void divisor_solutions(ts *system, astg_signal *signal, bdd_handle d, const dec_division *division, bdd_handle x,
                       lsList list) {
  bdd_mgr *mgr = manager();
  const bdd_handle zero = bdd_const_zero(mgr);
  const bdd_handle q0 = division->q0, q1 = division->q1, r = division->remainder;
  if (r == zero && q0 == zero) {
    dec_solution_and2(system, signal, d, q1, list);
    return;
  }
  bdd_handle not_d = bdd_negation(mgr, d);
  if (r == zero && q1 == zero) {
    dec_solution_and2(system, signal, not_d, q0, list);
    bdd_free(mgr, not_d);
    return;
  }
  bdd_handle on_part = bdd_conjunction(mgr, d, q1);       // D Q1
  bdd_handle off_part = bdd_conjunction(mgr, not_d, q0);  // D' Q0
  bdd_handle outer = nullptr;
  if (r == zero) {
    dec_solution_or2(system, signal, on_part, off_part, list);
    outer = bdd_if_then_else(mgr, x, q1, q0);
    dec_solution_collapsed(system, signal, d, outer, list);
  } else if (q0 == zero) {
    dec_solution_or2(system, signal, on_part, r, list);
    outer = bdd_conjunction(mgr, x, q1);
    syn_or_take(&outer, bdd_retain(mgr, r));
    dec_solution_collapsed(system, signal, d, outer, list);
  } else if (q1 == zero) {
    dec_solution_or2(system, signal, off_part, r, list);
    outer = bdd_conjunction(mgr, x, q0);
    syn_or_take(&outer, bdd_retain(mgr, r));
    dec_solution_collapsed(system, signal, not_d, outer, list);
  } else {
    outer = bdd_if_then_else(mgr, x, q1, q0);
    syn_or_take(&outer, bdd_retain(mgr, r));
    dec_solution_collapsed(system, signal, d, outer, list);
    bdd_handle both = bdd_disjunction(mgr, on_part, off_part);
    dec_solution_or2(system, signal, both, r, list);
    bdd_handle on_rest = bdd_disjunction(mgr, on_part, r);
    dec_solution_or2(system, signal, on_rest, off_part, list);
    bdd_handle off_rest = bdd_disjunction(mgr, off_part, r);
    dec_solution_or2(system, signal, off_rest, on_part, list);
    for (bdd_handle f : {both, on_rest, off_rest}) bdd_free(mgr, f);
  }
  for (bdd_handle f : {not_d, on_part, off_part, outer}) bdd_free(mgr, f);
}

}  // namespace

// ---------------------------------------------------------------- decompositions

void dec_algebraic_decompositions(ts *system, astg_signal *signal, bdd_handle f, bdd_handle x, int limit,
                                  lsList solutions) {
  st_table *table = st_init_table(st_ptrcmp, st_ptrhash);
  if (!dec_chain_divisors(f, table, limit)) {
    node_t *node = dec_node_of_bdd(f);
    dec_divisor_context context{table, node, limit, system};
    dec_find_divisors(node, f, &context);
    node_free(node);
  }
  st_generator *gen;
  const void *key;
  void *value;
  st_foreach_item(table, gen, &key, &value) {
    divisor_solutions(system, signal, static_cast<bdd_handle>(const_cast<void *>(key)),
                      static_cast<const dec_division *>(value), x, solutions);
  }
  dec_divisor_table_free(table);
}

// ---------------------------------------------------------------- signal nodes

void dec_signal_nodes_new(ts *system) {
  if (signal_nodes.made) dec_signal_nodes_free(system);
  signal_nodes.made = true;
  signal_nodes.system = system;
  int count = system->n_signal_vars;
  lsCursor gen;
  astg_signal *signal;
  lsForeachItem(system->signals, gen, signal) {
    if (signal->var_index >= count) count = signal->var_index + 1;
  }
  signal_nodes.nodes.assign(static_cast<size_t>(count), nullptr);
  for (int index = 0; index < count && system->sig_x_vars[index] != nullptr; ++index)
    signal_nodes.index_of_var[bdd_if_var_id(manager(), system->sig_x_vars[index])] = index;
  lsForeachItem(system->signals, gen, signal) {
    if (signal->var_index < 0) continue;
    node_t *node = node_record_new();
    node->name = util_strsav(signal->name);
    node->type = PRIMARY_INPUT;
    signal_nodes.nodes[static_cast<size_t>(signal->var_index)] = node;
    signal_nodes.index_of_node[node->id] = signal->var_index;
  }
}

void dec_signal_nodes_free(ts *) {
  for (node_t *node : signal_nodes.nodes) node_free(node);
  signal_nodes = signal_node_array();
}

node_t *dec_node_of_bdd(bdd_handle f) {
  signal_node_array &array = made_signal_nodes();
  std::vector<bdd_handle> support;
  bdd_support_vars(manager(), f, support);
  if (support.empty()) return node_constant(f == bdd_const_one(manager()) ? 1 : 0);
  std::vector<node_t *> fanins;
  for (bdd_handle var : support) {
    auto found = array.index_of_var.find(bdd_if_var_id(manager(), var));
    if (found == array.index_of_var.end() || array.nodes[static_cast<size_t>(found->second)] == nullptr)
      kvn_internal_error("dec_node_of_bdd: variable %d is not a signal variable", bdd_if_var_id(manager(), var));
    fanins.push_back(array.nodes[static_cast<size_t>(found->second)]);
  }
  const int n = static_cast<int>(support.size());
  support.push_back(nullptr);
  sf_family cover = bdd_literals_to_cover(manager(), f, support.data(), n, 1);
  return node_from_cover(cover, node_fanin_array_copy(fanins.data(), n), n);
}

bdd_handle dec_bdd_of_node(node_t *node) {
  signal_node_array &array = made_signal_nodes();
  if (node->nin == 0) return node->cover->count == 0 ? bdd_const_zero(manager()) : bdd_const_one(manager());
  std::vector<bdd_handle> vars;
  for (int i = 0; i < node->nin; ++i) {
    auto found = array.index_of_node.find(node->fanin[i]->id);
    if (found == array.index_of_node.end()) kvn_internal_error("dec_bdd_of_node: fanin is not a signal node");
    vars.push_back(array.system->sig_x_vars[found->second]);
  }
  vars.push_back(nullptr);
  return bdd_literals_check_fanin(manager(), node->cover, vars.data(), node->nin);
}

// ---------------------------------------------------------------- splits

dec_split *dec_split_new(int n) {
  dec_split *split = new dec_split;
  split->n = n;
  split->selected.assign(static_cast<size_t>(n > 0 ? n : 0), 0);
  if (n % 2 == 1) {
    for (int i = n - (n - 1) / 2; i < n; ++i) split->selected[static_cast<size_t>(i)] = 1;
  } else {
    for (int i = n / 2 - 1; i >= 0 && i <= n - 2; ++i) split->selected[static_cast<size_t>(i)] = 1;
  }
  return split;
}

int dec_split_next(dec_split *split) {
  const int n = split->n;
  if (n <= 1 || split->exhausted) return 0;
  std::vector<unsigned char> &selected = split->selected;
  int low = 0;
  while (low < n && !selected[static_cast<size_t>(low)]) ++low;
  int high = low;
  while (high < n && selected[static_cast<size_t>(high)]) ++high;
  if (high == n) {
    // The lowest run reaches the last item: the next size starts at the bottom.
    const int size = high - low + 1;
    if (size >= n) {
      split->exhausted = true;
      return 0;
    }
    for (int i = 0; i < n; ++i) selected[static_cast<size_t>(i)] = i < size ? 1 : 0;
    return 1;
  }
  selected[static_cast<size_t>(high)] = 1;
  for (int i = low; i < high; ++i) selected[static_cast<size_t>(i)] = 0;
  for (int i = 0; i < high - low - 1; ++i) selected[static_cast<size_t>(i)] = 1;
  return 1;
}

void dec_split_free(dec_split *split) { delete split; }

// ---------------------------------------------------------------- divisor table

void dec_divisor_table_free(st_table *table) {
  st_generator *gen;
  const void *key;
  void *value;
  st_foreach_item(table, gen, &key, &value) {
    dec_division *division = static_cast<dec_division *>(value);
    bdd_free(manager(), static_cast<bdd_handle>(const_cast<void *>(key)));
    bdd_free(manager(), division->q0);
    bdd_free(manager(), division->q1);
    bdd_free(manager(), division->remainder);
    delete division;
  }
  st_free_table(table);
}

int dec_chain_divisors(bdd_handle f, st_table *table, int limit) {
  if (is_literal_or_constant(f)) return 1;
  bdd_mgr *mgr = manager();
  enum class chain_mode { unknown, product, sum } mode = chain_mode::unknown;
  std::vector<bdd_handle> literals;
  bdd_handle rest = bdd_retain(mgr, f);
  while (bdd_kind(mgr, rest) != 1 && bdd_kind(mgr, rest) != 2) {
    bdd_handle v = bdd_if(mgr, rest);
    bdd_handle t = bdd_then(mgr, rest), e = bdd_else(mgr, rest);
    const bdd_handle zero = bdd_const_zero(mgr), one = bdd_const_one(mgr);
    // The first step chooses the mode; later steps keep to it.
    const bool may_product = mode != chain_mode::sum, may_sum = mode != chain_mode::product;
    bdd_handle next = nullptr;
    bool positive = true;
    chain_mode step = mode;
    if (may_product && t == zero) {
      next = e, positive = false, step = chain_mode::product;
    } else if (may_sum && t == one) {
      next = e, positive = true, step = chain_mode::sum;
    } else if (may_product && e == zero) {
      next = t, positive = true, step = chain_mode::product;
    } else if (may_sum && e == one) {
      next = t, positive = false, step = chain_mode::sum;
    }
    mode = step;
    if (next == nullptr) {
      for (bdd_handle g : {t, e, rest}) bdd_free(mgr, g);
      free_literals(literals);
      return 0;
    }
    literals.push_back(literal_of(v, positive));
    bdd_retain(mgr, next);
    for (bdd_handle g : {t, e, rest}) bdd_free(mgr, g);
    rest = next;
  }
  bdd_free(mgr, rest);
  const bool product = mode == chain_mode::product;
  if (literals.size() >= 2 && limit > 0) {
    dec_split *split = dec_split_new(static_cast<int>(literals.size()));
    int inserted = 0;
    while (inserted < limit && dec_split_next(split)) {
      bdd_handle key = combine_literals(literals, split, 1, product);
      bdd_handle others = combine_literals(literals, split, 0, product);
      if (st_is_member(table, key)) {
        bdd_free(mgr, key);
        bdd_free(mgr, others);
        continue;
      }
      dec_division *division = product ? division_new(bdd_const_zero(mgr), others, bdd_const_zero(mgr))
                                       : division_new(bdd_const_zero(mgr), bdd_const_one(mgr), others);
      st_insert(table, key, division);
      ++inserted;
    }
    dec_split_free(split);
  }
  free_literals(literals);
  return 1;
}

// ---------------------------------------------------------------- divisor search

void dec_find_divisors(node_t *node, bdd_handle function, dec_divisor_context *context) {
  if (st_is_member(context->table, function) || is_full(context) || node_num_literal(node) <= 1) return;
  if (node_num_cube(node) == 1) {
    dec_cube_divisors(node, context);
    return;
  }
  if (node_num_literal(node) > 3) {
    std::vector<node_t *> kernels;
    kernel_gen_rectangles(node, collect_kernel, &kernels);
    for (node_t *kernel : kernels) {
      dec_try_divisor(context, kernel);
      node_free(kernel);
    }
  }
  if (is_full(context)) return;
  dec_split *split = dec_split_new(node_num_cube(node));
  while (!is_full(context) && dec_split_next(split)) {
    for (unsigned char member : {0, 1}) {
      node_t *divisor = cubes_node(node, split, member);
      dec_try_divisor(context, divisor);
      node_free(divisor);
    }
  }
  dec_split_free(split);
}

void dec_cube_divisors(node_t *node, dec_divisor_context *context) {
  bdd_mgr *mgr = manager();
  bdd_handle cube = dec_bdd_of_node(node);
  if (is_literal_or_constant(cube)) {
    bdd_free(mgr, cube);
    return;
  }
  std::vector<bdd_handle> literals;
  bdd_handle rest = cube;
  while (bdd_kind(mgr, rest) != 1 && bdd_kind(mgr, rest) != 2) {
    bdd_handle v = bdd_if(mgr, rest);
    bdd_handle t = bdd_then(mgr, rest);
    bdd_handle next;
    if (t == bdd_const_zero(mgr)) {
      literals.push_back(literal_of(v, false));
      next = bdd_else(mgr, rest);
    } else {
      literals.push_back(literal_of(v, true));
      next = bdd_retain(mgr, t);
    }
    bdd_free(mgr, t);
    bdd_free(mgr, rest);
    rest = next;
  }
  bdd_free(mgr, rest);
  dec_split *split = dec_split_new(static_cast<int>(literals.size()));
  while (!is_full(context) && dec_split_next(split)) {
    for (unsigned char member : {1, 0}) {
      bdd_handle product = combine_literals(literals, split, member, true);
      node_t *divisor = dec_node_of_bdd(product);
      dec_try_divisor(context, divisor);
      node_free(divisor);
      bdd_free(mgr, product);
    }
  }
  dec_split_free(split);
  free_literals(literals);
}

void dec_try_divisor(dec_divisor_context *context, node_t *divisor) {
  bdd_mgr *mgr = manager();
  if (is_full(context)) return;
  bdd_handle key = dec_bdd_of_node(divisor);
  if (is_literal_or_constant(key) || st_is_member(context->table, key)) {
    bdd_free(mgr, key);
    return;
  }
  node_t *remainder = nullptr;
  node_t *quotient = node_div(context->dividend, divisor, &remainder);
  node_t *second_quotient = nullptr;
  if (remainder->cover->count != 0) {
    node_t *complement = node_not(divisor);
    node_t *second_remainder = nullptr;
    second_quotient = node_div(remainder, complement, &second_remainder);
    node_free(complement);
    node_free(remainder);
    remainder = second_remainder;
  }
  dec_division *division =
      division_new(second_quotient != nullptr ? dec_bdd_of_node(second_quotient) : bdd_const_zero(mgr),
                   dec_bdd_of_node(quotient), dec_bdd_of_node(remainder));
  st_insert(context->table, key, division);
  dec_find_divisors(quotient, division->q1, context);
  dec_find_divisors(remainder, division->remainder, context);
  if (second_quotient != nullptr) dec_find_divisors(second_quotient, division->q0, context);
  node_free(quotient);
  node_free(remainder);
  node_free(second_quotient);
}
