// Netlist names: the names derived from a signal name (present value,
// next value, feedback), the fanout counts the naming rules use, the rule
// that decides which node is written as an entry of its own, the node names
// of the BLIF/EQN and the Verilog netlists, the source node of a signal,
// and the installation of these names into the node equation printers.
//
// In the output network every signal has a latch from a primary output (its
// next value) to a primary input (its present value), and the external
// signals are also true inputs and outputs. A node that computes a signal
// for exactly one true output is printed under that output's name, so the
// netlists carry the signal names of the specification.
//
// Exports: kvn_Get_Name, kvn_name_add_next, kvn_name_add_underscore,
// kvn_name_feedback, kvn_count_po_fanouts, kvn_count_true_po_fanouts,
// kvn_count_latch_po_fanouts, kvn_net_node_printed, kvn_net_node_name,
// kvn_verilog_node_name, kvn_net_source_node, kvn_net_install_names.
#include <string>

#include "mapping/mapping.h"

std::string kvn_Get_Name(const std::string &name) {
  size_t length = name.size();
  if (length > 1 && name.back() == '_') return name.substr(0, length - 1);
  const std::string next = "_next";
  if (length > next.size() && name.compare(length - next.size(), next.size(), next) == 0) {
    return name.substr(0, length - next.size());
  }
  return name;
}

std::string kvn_name_add_next(const std::string &name) { return kvn_Get_Name(name) + "_next"; }

std::string kvn_name_add_underscore(const std::string &name) { return kvn_Get_Name(name) + "_"; }

std::string kvn_name_feedback(const std::string &name, int bracket) {
  return bracket ? "[" + kvn_Get_Name(name) + "]" : kvn_Get_Name(name);
}

// ---------------------------------------------------------------- fanout counts

namespace {

bool is_true_output(node_t *node) { return network_po_is_true_output(node->network, node); }

bool is_true_input(node_t *node) { return network_pi_is_true_input(node->network, node); }

// The number of fanouts that pass `accept`, the first of them in *first.
template <typename Accept>
int count_fanouts(node_t *node, node_t **first, Accept accept) {
  if (first != nullptr) *first = nullptr;
  int count = 0;
  lsCursor gen;
  node_t *fanout;
  foreach_fanout(node, gen, fanout) {
    if (!accept(fanout)) continue;
    if (count++ == 0 && first != nullptr) *first = fanout;
  }
  return count;
}

// The node itself, or its single true-output fanout when it is not a true
// input and drives exactly one true output.
node_t *named_after_single_output(node_t *node) {
  if (is_true_input(node)) return node;
  node_t *output;
  return kvn_count_true_po_fanouts(node, &output) == 1 ? output : node;
}

}  // namespace

int kvn_count_po_fanouts(node_t *node, node_t **first) {
  return count_fanouts(node, first, [](node_t *fanout) { return fanout->type == PRIMARY_OUTPUT; });
}

int kvn_count_true_po_fanouts(node_t *node, node_t **first) { return count_fanouts(node, first, is_true_output); }

int kvn_count_latch_po_fanouts(node_t *node, node_t **first) { return io_count_latch_feeding_pos(node, first); }

// ---------------------------------------------------------------- names of nodes

int kvn_net_node_printed(node_t *node) {
  switch (node->type) {
    case PRIMARY_INPUT: return 0;
    case PRIMARY_OUTPUT: break;
    default: return 1;
  }
  if (!is_true_output(node)) return 0;
  node_t *driver = node_get_fanin(node, 0);
  int outputs = kvn_count_true_po_fanouts(driver, nullptr);
  if (driver->type != PRIMARY_INPUT) return outputs != 1;
  return outputs > 1 || is_true_input(driver);
}

std::string kvn_net_node_name(node_t *node, int short_names) {
  if (node->network == nullptr) return node_display_name(node);
  if (node->type == PRIMARY_OUTPUT) {
    if (is_true_output(node)) return short_names ? node->short_name : node->name;
    node = node_get_fanin(node, 0);
  }
  node = named_after_single_output(node);
  return short_names ? node->short_name : node->name;
}

std::string kvn_verilog_node_name(node_t *node) {
  if (node->network == nullptr) return node_display_name(node);
  if (node->type == PRIMARY_OUTPUT && !is_true_output(node)) node = latch_end(node);
  node = named_after_single_output(node);
  std::string text = kvn_Get_Name(node->name);
  if (!text.empty() && text[0] == '[') {
    text[0] = '_';
    size_t close = text.find(']');
    if (close != std::string::npos) text[close] = '_';
  }
  return text;
}

node_t *kvn_net_source_node(node_t *node) {
  if (node->type == PRIMARY_INPUT || node->network == nullptr) return node;
  if (node->type == PRIMARY_OUTPUT) return is_true_output(node) ? node : latch_end(node);
  node_t *output;
  if (kvn_count_po_fanouts(node, &output) > 0) return kvn_net_source_node(output);
  return node;
}

// ---------------------------------------------------------------- printer hooks

namespace {
std::string equation_leaf_name(node_t *node) { return kvn_net_node_name(node, 0); }
}  // namespace

void kvn_net_install_names() {
  kvn_print_netlist_name = equation_leaf_name;
  kvn_print_verilog_name = kvn_verilog_node_name;
}
