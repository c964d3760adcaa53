// Mapping records: the record every node of the output network carries,
// its constructors and destructor; the mapping parameters of the run; the
// failure forms of the mapper; the debug dump of the network.
//
// Exports: kvn_map_parameters, kvn_map_assert_fail, kvn_map_check_fail,
// kvn_map_blif_dump, kvn_map_dump_network, kvn_map_record_for_function,
// kvn_map_record_for_pair, kvn_map_record_for_input, kvn_map_record_copy,
// kvn_map_record_free.
#include <cstdio>
#include <cstdlib>

#include "kit/check.h"
#include "mapping/mapping.h"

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

// A fresh record on `node`; a record the node had is freed first.
kvn_node_map *fresh_record(kvn_net *net, node_t *node) {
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
  delete record;
  KVN_MAP(node) = nullptr;
}
