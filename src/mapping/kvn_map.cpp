// Mapping records: the record every node of the output network carries,
// its constructors and destructor, and the estimated area of an unmapped
// network; the mapping parameters of the run; the failure forms of the
// mapper; the debug dump of the network.
//
// Choices: a mapped node without a gate, and a node without function, are
// estimated by their literals (none for a node without function).
//
// Exports: kvn_map_dfs_order (package), kvn_map_parameters, kvn_map_assert_fail, kvn_map_check_fail,
// kvn_map_blif_dump, kvn_map_dump_network, kvn_map_record_for_function,
// kvn_map_record_for_pair, kvn_map_record_for_input, kvn_map_record_copy,
// kvn_map_record_free, kvn_map_estimated_area.
#include <cstdio>
#include <cstdlib>

#include "gatelib/gatelib.h"
#include "kit/check.h"
#include "mapping/mapping_int.h"

kvn_map_params kvn_map_parameters;

void (*kvn_map_blif_dump)(FILE *file, kvn_net *net) = nullptr;

void kvn_map_assert_fail(const char *source, int line, const char *function, const char *condition) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s:%d: %s: Assertion `%s' failed.\n", source, line, function, condition);
  std::abort();
}

void kvn_map_check_fail(int line) { kit_check_fail("kvn_map", line, ""); }

void kvn_map_dump_network(kvn_net *net, const char *title) {
  std::fputs(title, stderr);
  if (kvn_map_blif_dump != nullptr) kvn_map_blif_dump(stderr, net);
}

// ---------------------------------------------------------------- records

namespace {

// The release of a record by the network package when its node goes.
void release_with_node(node_t *node) { kvn_map_record_free(nullptr, node); }

// A fresh record on `node`; a record the node had is freed first. Records
// then go with their nodes.
kvn_node_map *fresh_record(kvn_net *net, node_t *node) {
  node_map_release = release_with_node;
  kvn_map_record_free(net, node);
  kvn_node_map *record = new kvn_node_map();
  KVN_MAP(node) = record;
  return record;
}

// The manager of the network's BDDs: the run's one manager when no network
// record is at hand (input records hold no BDD).
bdd_mgr *manager_of(kvn_net *net) { return net != nullptr ? net->manager : kvn_bdd_mgr; }

bdd_handle retained(kvn_net *net, bdd_handle f) { return f != nullptr ? bdd_retain(manager_of(net), f) : nullptr; }

}  // namespace

void kvn_map_record_for_function(kvn_net *net, node_t *node, bdd_handle function, bdd_handle fb, gate_class *cls) {
  kvn_node_map *record = fresh_record(net, node);
  record->function = retained(net, function);
  record->fb = fb;
  record->class_ = cls;
}

void kvn_map_record_for_pair(kvn_net *net, node_t *node, bdd_handle function, bdd_handle fb, gate_class *pair) {
  kvn_node_map *record = fresh_record(net, node);
  record->function = retained(net, function);
  record->fb = fb;
  record->pair_class = pair;
}

void kvn_map_record_for_input(node_t *node, int init_value) {
  kvn_node_map *record = fresh_record(nullptr, node);
  record->init_value = init_value;
}

void kvn_map_record_copy(kvn_net *net, node_t *destination, node_t *source) {
  const kvn_node_map *from = KVN_MAP(source);
  kvn_node_map *record = fresh_record(net, destination);
  if (from == nullptr) return;
  record->function = retained(net, from->function);
  record->fb = from->fb;
  record->fb_node = from->fb_node;
  record->zero_delay = from->zero_delay;
  record->class_ = from->class_;
  record->pair_class = from->pair_class;
}

void kvn_map_record_free(kvn_net *net, node_t *node) {
  kvn_node_map *record = KVN_MAP(node);
  if (record == nullptr) return;
  if (record->function != nullptr) bdd_free(manager_of(net), record->function);
  // An unmapped node's lists stay on its record when no cluster realises it.
  if (record->cluster != nullptr) lsDestroy(record->cluster, nullptr);
  if (record->leaves != nullptr) lsDestroy(record->leaves, nullptr);
  delete record;
  KVN_MAP(node) = nullptr;
}

// ---------------------------------------------------------------- area

std::vector<node_t *> kvn_map_dfs_order(network_t *network) {
  array_t *order = network_dfs(network);
  std::vector<node_t *> nodes;
  for (int i = 0; i < array_n(order); i++) nodes.push_back(array_fetch(node_t *, order, i));
  array_free(order);
  return nodes;
}

float kvn_map_estimated_area(kvn_net *net) {
  const gate_library *library = kvn_gate_library;
  float per_literal = library != nullptr ? library->cost_per_literal : 1.0f;
  float per_function = library != nullptr ? library->cost_per_function : 0.0f;
  float area = 0.0f;
  for (node_t *node : kvn_map_dfs_order(net->network)) {
    if (node->type != INTERNAL) continue;
    const kvn_node_map *record = KVN_MAP(node);
    if (record != nullptr && record->mapped && record->gate != nullptr) {
      area += record->gate->area;
      continue;
    }
    int literals = 0;
    int support = 0;
    if (record != nullptr && record->function != nullptr) {
      bdd_literals_count_fast(net->manager, record->function, &literals, &support);
    }
    area += static_cast<float>(literals) * per_literal + per_function;
  }
  return area;
}
