// The rebuild after the cluster search: every latch driver is replaced by
// the realisation of its chosen cluster (the cluster's implementation node
// with its inputs permuted onto the gate's pins and read from the
// realisations of its leaves), the lists of the search are released, and
// the total area of the mapped network is summed.
//
// Choices:
// - A latch driver already realised as the leaf of another cone is read
//   through its realisation (the driver itself when it has no gate).
// - A cluster node or implementation copy that something still reads is
//   left to the removal of dangling nodes, record included.
// - The realisation of a node that computes a signal (its latch removed as
//   a fake memory element) is named after the signal, so that every signal
//   of the written STG is a net of the netlists.
//
// Exports: kvn_map_rebuild, kvn_map_realise_node, kvn_map_cleanup,
// kvn_map_total_area.
#include <cstdio>
#include <vector>

#include "gatelib/gatelib.h"
#include "mapping/mapping_int.h"
#include "shell/shell.h"

namespace {

bool debug_listing() { return kvn_opts.debug > 3; }

int gate_position(const bm_match_result *match, int i) { return match->partner_in_first[i]; }

// The node standing for a mapped input: its realisation (the input itself
// for a primary input or a node without one).
node_t *realisation_of(node_t *input) {
  if (input->type == PRIMARY_INPUT) return input;
  const kvn_node_map *record = KVN_MAP(input);
  return record != nullptr && record->impl != nullptr ? record->impl : input;
}

void realise_leaves(kvn_net *net, lsList leaves, lsList clusters) {
  std::vector<node_t *> inputs;
  lsCursor gen;
  node_t *leaf;
  lsForeachItem(leaves, gen, leaf) inputs.push_back(leaf);
  for (node_t *input : inputs) {
    if (input->type != PRIMARY_INPUT) kvn_map_realise_node(net, input, clusters);
  }
}

void debug_cluster(node_t *node, const kvn_node_map *record, lsList cluster, bool with_gate) {
  if (with_gate) {
    std::fprintf(stderr, "\n .cluster of size %d at node %s (gate %s).\n", lsLength(cluster), node->name,
                 record->gate->name.c_str());
  } else {
    std::fprintf(stderr, "\n .cluster of size %d at node %s.\n", lsLength(cluster), node->name);
  }
  lsCursor gen;
  node_t *item;
  std::fputs("  {", stderr);
  lsForeachItem(cluster, gen, item) std::fprintf(stderr, " %s", item->name);
  std::fputs(" }\n  fanin: [", stderr);
  lsForeachItem(record->leaves, gen, item) std::fprintf(stderr, " %s", item->name);
  std::fputs(" ]\n", stderr);
  if (!with_gate) return;
  std::fputs("  fanin remap:", stderr);
  for (int i = 0; i < record->impl->nin; i++) std::fprintf(stderr, " %d(%d)", i, gate_position(record->match, i));
  std::fputs("\n", stderr);
}

// The implementation node of a mapped node, wired to the gate: input i of
// the cluster goes to gate position p(i), read from its realisation.
node_t *realise_with_gate(kvn_net *net, node_t *node, lsList clusters) {
  kvn_node_map *record = KVN_MAP(node);
  realise_leaves(net, record->leaves, clusters);
  node_t *impl = record->impl;
  if (debug_listing()) {
    std::fprintf(stderr, "Old node for %s.\n", node->name);
    kvn_print_node_sop(stderr, impl);
  }
  int n = impl->nin;
  std::vector<int> map(static_cast<size_t>(n));
  std::vector<node_t *> fanins(static_cast<size_t>(n));
  for (int i = 0; i < n; i++) {
    int p = gate_position(record->match, i);
    map[static_cast<size_t>(i)] = p;
    fanins[static_cast<size_t>(p)] = realisation_of(impl->fanin[i]);
  }
  sf_family cover = n > 0 ? do_sf_permute(sf_duplicate(impl->cover), map.data(), n) : sf_duplicate(impl->cover);
  node_set_cover(impl, n > 0 ? node_fanin_array_copy(fanins.data(), n) : nullptr, n, cover);
  if (debug_listing()) {
    std::fprintf(stderr, "New node for %s.\n", node->name);
    kvn_print_node_sop(stderr, impl);
  }
  bool signal = record->signal != 0;
  // The realisation of a signal takes its name; the node, which the
  // cleanup drops, takes the realisation's generated one.
  if (signal) kvn_map_swap_names(net->network, node, impl);
  kvn_map_record_for_input(impl, 0);
  kvn_node_map *fresh = KVN_MAP(impl);
  fresh->mapped = 1;
  fresh->gate = record->gate;
  fresh->n_inputs = record->n_inputs;
  fresh->signal = signal;
  return impl;
}

// A node no cluster maps: it stays, reading the realisations of its fanins.
node_t *keep_unmapped(kvn_net *net, node_t *node, lsList clusters) {
  kvn_node_map *record = KVN_MAP(node);
  std::fprintf(stderr, "Warning, node %s cannot be mapped in the final implementation.\n", node->name);
  record->mapped = 0;
  net->mapped = 0;
  realise_leaves(net, record->leaves, clusters);
  std::vector<node_t *> fanins(node->fanin, node->fanin + node->nin);
  for (node_t *fanin : fanins) {
    node_t *replacement = realisation_of(fanin);
    if (replacement != fanin) {
      while (node_patch_fanin(node, fanin, replacement)) {
      }
    }
  }
  return node;
}

// Drops what the search left on a record: lists, match and, for a member
// of a cluster, its implementation copy.
void release_search_state(kvn_net *net, node_t *node, bool root) {
  kvn_node_map *record = KVN_MAP(node);
  if (record->leaves != nullptr) lsDestroy(record->leaves, nullptr);
  record->leaves = nullptr;
  if (record->gate != nullptr) {
    bm_match_result_free(record->match);
    record->match = nullptr;
  }
  if (root) return;
  if (record->gate != nullptr) {
    if (record->cluster != nullptr) lsDestroy(record->cluster, nullptr);
    record->cluster = nullptr;
    node_t *impl = record->impl;
    record->impl = nullptr;
    if (impl != nullptr && impl != node && node_num_fanout(impl) == 0) network_delete_node(net->network, impl);
  }
  if (node_num_fanout(node) == 0) kvn_map_record_free(net, node);
}

}  // namespace

node_t *kvn_map_realise_node(kvn_net *net, node_t *node, lsList clusters) {
  kvn_node_map *record = KVN_MAP(node);
  if (record == nullptr || record->cluster == nullptr) return nullptr;
  lsList cluster = record->cluster;
  lsNewEnd(clusters, cluster, LS_NH);
  record->cluster = nullptr;
  if (debug_listing()) debug_cluster(node, record, cluster, record->gate != nullptr);
  if (record->gate != nullptr) return realise_with_gate(net, node, clusters);
  return keep_unmapped(net, node, clusters);
}

void kvn_map_rebuild(kvn_net *net, lsList clusters) {
  net->mapped = 1;
  kvn_log(2, "Re-building the network...");
  lsCursor gen;
  latch_t *latch;
  lsForeachItem(net->network->latch, gen, latch) {
    node_t *input = latch->latch_input;
    node_t *driver = node_get_fanin(input, 0);
    node_t *realised = kvn_map_realise_node(net, driver, clusters);
    if (realised == nullptr) realised = realisation_of(driver);
    if (realised != driver) node_patch_fanin(input, driver, realised);
  }
}

void kvn_map_cleanup(kvn_net *net, lsList clusters) {
  kvn_log(2, "Cleaning up the network.");
  lsGeneric item;
  while (lsDelBegin(clusters, &item) == LS_OK) {
    lsList cluster = static_cast<lsList>(item);
    std::vector<node_t *> members;
    lsCursor gen;
    node_t *member;
    lsForeachItem(cluster, gen, member) members.push_back(member);
    for (size_t k = 0; k < members.size(); k++) {
      if (KVN_MAP(members[k]) != nullptr) release_search_state(net, members[k], k == 0);
    }
    lsDestroy(cluster, nullptr);
  }
  lsDestroy(clusters, nullptr);
  network_drop_dangling_with_latches(net->network);
}

float kvn_map_total_area(kvn_net *net) {
  if (!net->mapped) return 0.0f;
  float area = 0.0f;
  for (node_t *node : kvn_map_dfs_order(net->network)) {
    const kvn_node_map *record = KVN_MAP(node);
    if (node->type != INTERNAL || record == nullptr || !record->mapped || record->gate == nullptr) continue;
    area += record->gate->area;
  }
  return area;
}
