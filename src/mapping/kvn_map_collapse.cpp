// Node collapsing, fake memory elements and acyclicity: the substitution of
// one fanin node into a node (the basic step of the cluster search), the
// collapsing of the nodes the network builder marked, and the removal of
// latches that decomposition created for internal signals that need not be
// stored.
//
// A collapsed node's function is written over the net's pin variables: the
// k-th distinct input (the node's fanins first, then the substituted
// fanin's new ones) reads pin variable k, and the node's fanins follow the
// support order of its function.
//
// Choices:
// - A collapsed node keeps a feedback variable only while its function
//   still depends on it.
// - A marked node that feeds other nodes besides the one it is collapsed
//   into stays for them; it is removed only when nothing reads it anymore.
// - The driver that takes the name of a removed latch's output is marked as
//   computing that signal, for the mapper, which keeps it a net. A primary
//   input, which keeps its own name, gets a buffer that takes the signal's.
//
// Exports: kvn_collapse_node, kvn_map_collapse_marked,
// kvn_map_remove_fake_latches, kvn_is_acyclic, kvn_reaches_node,
// kvn_map_swap_names (package).
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "mapping/mapping_int.h"
#include "shell/shell.h"

namespace {

const char *const kSource = "kvn_map_misc";

// The support of f in the order the BDD package lists it.
std::vector<bdd_handle> support_of(bdd_mgr *manager, bdd_handle f) {
  std::vector<bdd_handle> support;
  bdd_support_vars(manager, f, support);
  return support;
}

// The numbering of the distinct inputs of a collapse: node -> pin variable
// and back, in the order the inputs are met.
struct input_numbering {
  std::vector<node_t *> nodes;
  std::vector<bdd_handle> variables;

  bdd_handle variable_of(node_t *node) const {
    for (size_t k = 0; k < nodes.size(); k++) {
      if (nodes[k] == node) return variables[k];
    }
    return nullptr;
  }
  node_t *node_of(bdd_handle var) const {
    for (size_t k = 0; k < variables.size(); k++) {
      if (variables[k] == var) return nodes[k];
    }
    return nullptr;
  }
  void number(kvn_net *net, node_t *node) {
    if (variable_of(node) != nullptr) return;
    bdd_handle var = net->pin_variables[nodes.size()];
    KVN_MAP_ASSERT(kSource, var != NULL);
    nodes.push_back(node);
    variables.push_back(var);
  }
};

// The function of `node` rewritten over the numbered pin variables of its
// fanins (a new reference): its support variables, paired in order with
// its fanins, are replaced all at once.
bdd_handle renumbered_function(kvn_net *net, node_t *node, const input_numbering &inputs) {
  bdd_handle function = KVN_MAP(node)->function;
  std::vector<bdd_handle> support = support_of(net->manager, function);
  std::vector<bdd_handle> pairs;
  for (size_t i = 0; i < support.size(); i++) {
    bdd_handle var = i < static_cast<size_t>(node->nin) ? inputs.variable_of(node->fanin[i]) : nullptr;
    KVN_MAP_ASSERT(kSource, var != NULL);
    pairs.push_back(support[i]);
    pairs.push_back(var);
  }
  pairs.push_back(nullptr);
  pairs.push_back(nullptr);
  bdd_temp_assoc_set(net->manager, pairs.data(), 1);
  int previous = bdd_assoc(net->manager, -1);
  bdd_handle result = bdd_substitute_assoc(net->manager, function);
  bdd_assoc(net->manager, previous);
  return result;
}

// A new node of F over the inputs its support names, added to the network.
node_t *node_of_function(kvn_net *net, bdd_handle F, const input_numbering &inputs) {
  std::vector<bdd_handle> support = support_of(net->manager, F);
  int n = static_cast<int>(support.size());
  node_t *node;
  if (n == 0) {
    node = node_constant(F == bdd_const_one(net->manager) ? 1 : 0);
  } else {
    std::vector<node_t *> fanins;
    for (bdd_handle var : support) fanins.push_back(inputs.node_of(var));
    support.push_back(nullptr);
    sf_family cover = bdd_literals_to_cover(net->manager, F, support.data(), n, 1);
    node = node_from_cover(cover, node_fanin_array_copy(fanins.data(), n), n);
  }
  network_add_node(net->network, node);
  return node;
}

}  // namespace

void kvn_map_swap_names(network_t *network, node_t *node, node_t *replacement) {
  std::string node_name = node->name;
  std::string replacement_name = replacement->name;
  network_change_node_name(network, node, util_strsav("$$$_aux"));
  network_change_node_name(network, replacement, util_strsav(node_name.c_str()));
  network_change_node_name(network, node, util_strsav(replacement_name.c_str()));
}

// ---------------------------------------------------------------- collapsing

node_t *kvn_collapse_node(kvn_net *net, node_t *node, node_t *node_fi) {
  KVN_MAP_ASSERT(kSource, KVN_MAP (node_fi)->fb == NULL);
  kvn_node_map *record = KVN_MAP(node);
  std::vector<bdd_handle> support = support_of(net->manager, record->function);
  input_numbering inputs;
  node_t *feedback_fanin = nullptr;
  bool found = false;
  for (int i = 0; i < node->nin; i++) {
    inputs.number(net, node->fanin[i]);
    if (record->fb != nullptr && i < static_cast<int>(support.size()) && support[i] == record->fb) {
      feedback_fanin = node->fanin[i];
    }
    found = found || node->fanin[i] == node_fi;
  }
  KVN_MAP_ASSERT(kSource, found);
  for (int i = 0; i < node_fi->nin; i++) inputs.number(net, node_fi->fanin[i]);

  bdd_handle outer = renumbered_function(net, node, inputs);
  bdd_handle inner = renumbered_function(net, node_fi, inputs);
  bdd_handle fb = inputs.variable_of(node_fi);
  KVN_MAP_ASSERT(kSource, fb != NULL);
  bdd_handle F = bdd_compose(net->manager, outer, fb, inner);
  bdd_free(net->manager, outer);
  bdd_free(net->manager, inner);

  node_t *result = node_of_function(net, F, inputs);
  kvn_map_record_copy(net, result, node);
  kvn_node_map *copy = KVN_MAP(result);
  gate_class *own_class = record->class_ != nullptr ? record->class_ : record->pair_class;
  copy->class_ = nullptr;
  copy->pair_class = node_function(node_fi) == NODE_INV ? own_class : nullptr;
  bdd_free(net->manager, copy->function);
  copy->function = F;
  copy->n_inputs = result->nin;
  copy->fb = nullptr;
  bdd_handle feedback = nullptr;
  if (record->fb != nullptr) {
    feedback = feedback_fanin != nullptr ? inputs.variable_of(feedback_fanin) : nullptr;
  } else if (record->fb_node != nullptr) {
    feedback = inputs.variable_of(record->fb_node);
  }
  if (feedback != nullptr && bdd_depends_on(net->manager, F, feedback)) copy->fb = feedback;
  kvn_map_swap_names(net->network, node, result);
  return result;
}

void kvn_map_collapse_marked(kvn_net *net) {
  network_t *network = net->network;
  for (;;) {
    node_t *node = nullptr;
    node_t *marked = nullptr;
    lsCursor gen;
    node_t *candidate;
    lsForeachItem(network->nodes, gen, candidate) {
      if (candidate->type != INTERNAL) continue;
      for (int i = 0; i < candidate->nin && marked == nullptr; i++) {
        node_t *fanin = candidate->fanin[i];
        if (fanin->type == INTERNAL && KVN_MAP(fanin) != nullptr && KVN_MAP(fanin)->collapse) marked = fanin;
      }
      if (marked != nullptr) {
        node = candidate;
        lsFinish(gen);
        break;
      }
    }
    if (node == nullptr) break;
    node_t *collapsed = kvn_collapse_node(net, node, marked);
    for (node_t *fanout : kvn_distinct_fanouts(node)) {
      while (node_patch_fanin(fanout, node, collapsed)) {
      }
    }
    network_delete_node(network, node);
    if (node_num_fanout(marked) == 0) network_delete_node(network, marked);
    network_drop_dangling_with_latches(network);
    kvn_map_initial_values(net);
  }
  if (!kvn_opts.keepinternal) network_drop_dangling_with_latches(network);
  kvn_map_initial_values(net);
}

// ---------------------------------------------------------------- fake memory elements

int kvn_reaches_node(kvn_net *, node_t *node, node_t *target, std::unordered_set<node_t *> &visited) {
  std::vector<node_t *> stack{node};
  while (!stack.empty()) {
    node_t *current = stack.back();
    stack.pop_back();
    if (current == target) return 1;
    if (!visited.insert(current).second) continue;
    for (node_t *fanout : kvn_distinct_fanouts(current)) stack.push_back(fanout);
  }
  return 0;
}

int kvn_is_acyclic(kvn_net *net, node_t *latch_output, node_t *latch_input) {
  // A pure lookup: the pair must already be latched.
  latch_t *latch = latch_from_node(latch_output);
  KVN_MAP_ASSERT(kSource, latch != NULL);
  std::unordered_set<node_t *> visited;
  for (node_t *fanout : kvn_distinct_fanouts(latch_output)) {
    if (kvn_reaches_node(net, fanout, latch_input, visited)) return 0;
  }
  return 1;
}

namespace {

// A buffer of `driver` put between it and the latch input `input`, with a
// record of its own (the driver's initial value), so that the signal the
// latch stored is a node that a buffer gate maps.
node_t *signal_buffer(kvn_net *net, node_t *input, node_t *driver) {
  sf_family cover = sf_new(1, 2);
  cube_set_pair(sf_push_new(cover), 0, 2);
  node_t *buffer = node_from_cover(cover, node_fanin_array_copy(&driver, 1), 1);
  network_add_node(net->network, buffer);
  kvn_map_record_for_function(net, buffer, net->pin_variables[1], nullptr, nullptr);
  const kvn_node_map *record = KVN_MAP(driver);
  KVN_MAP(buffer)->init_value = record != nullptr ? record->init_value : 3;
  node_patch_fanin(input, driver, buffer);
  return buffer;
}

// Removes the first latch the pass may remove; true when there was one.
// The first pass removes only latches whose output has a single reader.
bool remove_one_fake_latch(kvn_net *net, bool single_fanout_only) {
  network_t *network = net->network;
  lsCursor gen;
  latch_t *latch;
  lsForeachItem(network->latch, gen, latch) {
    node_t *input = latch->latch_input;
    node_t *output = latch->latch_output;
    node_t *driver = node_get_fanin(input, 0);
    if (kvn_count_po_fanouts(output, nullptr) > 0) continue;
    if (single_fanout_only && node_num_fanout(output) != 1) continue;
    if (KVN_MAP(driver) != nullptr && KVN_MAP(driver)->fb != nullptr) continue;
    if (!kvn_is_acyclic(net, output, input)) continue;
    lsFinish(gen);
    kvn_log(2, "eliminating latch between nodes %s and %s", input->name, output->name);
    network_delete_latch(network, latch);
    std::string name = node_display_name(output);
    // A primary input keeps its own name: a buffer of it carries the signal.
    if (driver->type != INTERNAL) driver = signal_buffer(net, input, driver);
    network_connect(input, output);
    // The driver carries the signal on.
    network_change_node_name(network, driver, util_strsav(name.c_str()));
    if (KVN_MAP(driver) != nullptr) KVN_MAP(driver)->signal = 1;
    return true;
  }
  return false;
}

}  // namespace

void kvn_map_remove_fake_latches(kvn_net *net) {
  network_renumber_bracket_names(net->network);
  kvn_log(2, "Eliminating fake memory elements due to decomposition...");
  if (kvn_opts.debug > 3) kvn_map_dump_network(net, "Pre-sweep network:\n");
  while (remove_one_fake_latch(net, true)) {
  }
  while (remove_one_fake_latch(net, false)) {
  }
  if (kvn_opts.debug > 3) kvn_map_dump_network(net, "Post-sweep network:\n");
}
