// Technology mapping: the driver and the cluster search. The logic of every
// latch's next-state function is covered by clusters, connected groups of
// nodes rooted at a node and obtained by collapsing fanins into the root one
// at a time. Each cluster's function is matched against the library; the
// cheapest match of a root (weighted area and arrival time) becomes its
// gate. The search is bounded by the depth level (inverters do not count),
// the library's largest fanin and cluster support, the exclusion of nodes
// with several fanouts or a feedback variable, and the cluster cache of the
// run, which skips clusters met before, also from other roots.
//
// Choices: a node that computes a signal whose latch was removed (a fake
// memory element) is not absorbed into the clusters that read it, as the
// latch output of a stored signal is not: it is mapped as a root of its own,
// so the signal of the written STG stays a net of the mapped circuit.
//
// The matching asks for gates without inversions and without the
// combinational fallback: a cluster that reads its own fed-back value
// matches memory gates only.
//
// Exports: kvn_map_parameters (with kvn_map.cpp), kvn_map_network,
// kvn_map_cones, kvn_map_cluster, kvn_map_cost.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "gatelib/gatelib.h"
#include "kit/util.h"
#include "mapping/mapping_int.h"
#include "shell/shell.h"

namespace {

constexpr float kNoSolution = 1000.0f;

// The cluster cache of the running cone mapping.
map_cluster_cache *running_cache = nullptr;

bool debug_listing() { return kvn_opts.debug > 3; }

// "  { a b c }\n" on standard error.
void print_node_list(const char *open, lsList nodes, const char *close) {
  std::fputs(open, stderr);
  lsCursor gen;
  node_t *node;
  lsForeachItem(nodes, gen, node) std::fprintf(stderr, " %s", node->name);
  std::fputs(close, stderr);
}

// The node's function, and its feedback variable when it has one.
void print_function(node_t *node, const char *feedback_text) {
  const kvn_node_map *record = KVN_MAP(node);
  bdd_print_sop(stderr, record->function);
  if (record->fb != nullptr) {
    std::fputs(feedback_text, stderr);
    bdd_print_sop(stderr, record->fb);
  }
}

// The gate input position of input i of a matched cluster node.
int gate_position(const bm_match_result *match, int i) { return match->partner_in_first[i]; }

// A new list of the node's fanins, in order.
lsList fanin_list(node_t *node) {
  lsList list = lsCreate();
  for (int i = 0; i < node->nin; i++) lsNewEnd(list, node->fanin[i], LS_NH);
  return list;
}

// A copy of `node` without name, added to the network, with a record
// copied from the node's.
node_t *unnamed_copy(kvn_net *net, node_t *node) {
  node_t *copy = node_copy_record(node);
  FREE(copy->name);
  FREE(copy->short_name);
  copy->type = UNATTACHED;
  network_add_node(net->network, copy);
  kvn_map_record_copy(net, copy, node);
  return copy;
}

// Removes a node of the search (a cluster node or a replaced implementation
// copy) with its record; one still read by another node stays.
void discard(kvn_net *net, node_t *node) {
  if (node_num_fanout(node) > 0) return;
  network_delete_node(net->network, node);
}

void debug_cluster_step(node_t *root, lsList cluster, node_t *cluster_node, int depth) {
  std::fprintf(stderr, "\nMapping cluster at node %s [depth = %d]: ", root->name, depth);
  print_node_list("  {", cluster, " }\n");
  kvn_print_fanin_order(stderr, cluster_node);
  kvn_print_node_sop(stderr, cluster_node);
  print_function(cluster_node, " with feedback:");
  std::fputs("\n", stderr);
}

void debug_match(node_t *cluster_node, const library_gate *gate, const bm_match_result *match) {
  std::fprintf(stderr, "\nMatch %s with gate %s\n", cluster_node->name, gate->name.c_str());
  std::fputs("Fanin remap:", stderr);
  for (int i = 0; i < cluster_node->nin; i++) {
    int pin = gate_position(match, i) + (gate->kind != 1 ? 1 : 0);
    const char *pin_name = pin < static_cast<int>(gate->pin_names.size()) ? gate->pin_names[pin].c_str() : "?";
    std::fprintf(stderr, " %s(%s)", node_display_name(cluster_node->fanin[i]).c_str(), pin_name);
  }
  std::fputs("\n", stderr);
}

// Replaces the root's solution by the matched cluster when it is strictly
// cheaper (or the first); takes over `match` either way.
void keep_if_cheaper(kvn_net *net, node_t *root, lsList cluster, lsList leaves, node_t *cluster_node,
                     library_gate *gate, bm_match_result *match, float area, float delay) {
  kvn_node_map *record = KVN_MAP(root);
  float candidate = kvn_map_cost(area + gate->area, delay);
  if (record->gate != nullptr && !(kvn_map_cost(record->area, record->delay) > candidate)) {
    bm_match_result_free(match);
    return;
  }
  bm_match_result_free(record->match);
  if (record->cluster != nullptr) lsDestroy(record->cluster, nullptr);
  if (record->leaves != nullptr) lsDestroy(record->leaves, nullptr);
  if (record->impl != nullptr && record->impl != root) discard(net, record->impl);
  record->gate = gate;
  record->match = match;
  record->area = area + gate->area;
  record->delay = delay;
  record->n_inputs = gate->support;
  record->impl = unnamed_copy(net, cluster_node);
  record->cluster = lsDuplicate(cluster, nullptr);
  record->leaves = lsDuplicate(leaves, nullptr);
}

// The area of the cluster's inputs and its arrival time, mapping every
// input not mapped yet as a root of its own.
kvn_map_area_delay evaluate_inputs(kvn_net *net, node_t *cluster_node, const library_gate *gate,
                                   const bm_match_result *match) {
  kvn_map_area_delay total{0.0f, 0.0f};
  for (int i = 0; i < cluster_node->nin; i++) {
    node_t *input = cluster_node->fanin[i];
    float pin_delay = gate != nullptr ? gate->pin_block_delay[static_cast<size_t>(gate_position(match, i))] : 0.0f;
    if (input->type == PRIMARY_INPUT) {
      if (gate != nullptr) total.delay = std::max(total.delay, pin_delay);
      continue;
    }
    kvn_map_area_delay figures;
    if (KVN_MAP(input)->mapped) {
      figures = {KVN_MAP(input)->area, KVN_MAP(input)->delay};
    } else {
      lsList own = lsCreate();
      lsNewEnd(own, input, LS_NH);
      figures = kvn_map_cluster(net, input, own, nullptr, nullptr, 0);
      lsDestroy(own, nullptr);
    }
    total.area += figures.area;
    total.delay = std::max(total.delay, figures.delay + pin_delay);
  }
  return total;
}

// Grows the cluster by each fanin that may join it, once per cluster met.
void expand(kvn_net *net, node_t *root, lsList cluster, lsList leaves, node_t *cluster_node, int depth) {
  std::vector<node_t *> fanins(cluster_node->fanin, cluster_node->fanin + cluster_node->nin);
  for (node_t *fanin : fanins) {
    const kvn_node_map *record = KVN_MAP(fanin);
    // A signal's node bounds clusters as its latch output would: the
    // signal stays a net of the mapped circuit.
    if (fanin->type == PRIMARY_INPUT || record->multi_fanout || record->fb != nullptr || record->signal) continue;
    lsList grown = kvn_map_cluster_add(cluster, fanin);
    lsList inputs = kvn_map_leaves_without(leaves, fanin);
    for (int i = 0; i < fanin->nin; i++) lsNewEnd(inputs, fanin->fanin[i], LS_NH);
    if (!kvn_map_cache_lookup(running_cache, grown, 1)) {
      node_t *collapsed = kvn_collapse_node(net, cluster_node, fanin);
      if (kvn_opts.debug > 5) {
        std::fprintf(stderr, "\n--------------\nCollapsing for node %s:\n", root->name);
        kvn_print_node_sop(stderr, fanin);
        std::fputs("\nInto :\n", stderr);
        kvn_print_node_sop(stderr, cluster_node);
        std::fputs("\nGetting :\n", stderr);
        kvn_print_node_sop(stderr, collapsed);
        std::fputs("\n--------------\n", stderr);
      }
      int next_depth = node_function(fanin) == NODE_INV ? depth : depth + 1;
      kvn_map_cluster(net, root, grown, inputs, collapsed, next_depth);
      discard(net, collapsed);
    }
    lsDestroy(grown, nullptr);
    lsDestroy(inputs, nullptr);
  }
}

// One cluster step: match, evaluate, keep when cheaper, then expand unless
// a limit stops the search.
kvn_map_area_delay cluster_step(kvn_net *net, node_t *root, lsList cluster, lsList leaves, node_t *cluster_node,
                                int depth) {
  if (debug_listing()) debug_cluster_step(root, cluster, cluster_node, depth);
  const kvn_node_map *cluster_record = KVN_MAP(cluster_node);
  bm_match_result *match = nullptr;
  library_gate *gate = gatelib_match_function_either_phase(cluster_record->function, cluster_record->fb, 0, &match);
  if (gate != nullptr && debug_listing()) debug_match(cluster_node, gate, match);
  kvn_map_area_delay inputs = evaluate_inputs(net, cluster_node, gate, match);
  if (gate != nullptr) {
    keep_if_cheaper(net, root, cluster, leaves, cluster_node, gate, match, inputs.area, inputs.delay);
  }
  const gate_library *library = kvn_gate_library;
  if (depth > kvn_map_parameters.depth_level || cluster_node->nin > library->max_fanin + 1 ||
      lsLength(cluster) > library->max_support) {
    return {kNoSolution, kNoSolution};
  }
  expand(net, root, cluster, leaves, cluster_node, depth);
  return {KVN_MAP(root)->area, KVN_MAP(root)->delay};
}

void debug_best_solution(node_t *root) {
  const kvn_node_map *record = KVN_MAP(root);
  std::fprintf(stderr, "\nBest solution for node %s is the gate %s (area=%.2f, delay=%.2f)\n", root->name,
               record->gate->name.c_str(), record->area, record->delay);
  print_node_list("  {", record->cluster, " }\n");
  kvn_print_node_sop(stderr, record->impl);
  std::fputs("BDD function ", stderr);
  print_function(record->impl, " with feedback at ");
  std::fputs("\n", stderr);
}

// The root entry: maps `root` completely.
kvn_map_area_delay map_root(kvn_net *net, node_t *root, lsList cluster) {
  kvn_node_map *record = KVN_MAP(root);
  if (record->mapped) return {record->area, record->delay};
  if (debug_listing()) std::fprintf(stderr, "\n*Starting root node at %s\n", root->name);
  node_t *cluster_node = unnamed_copy(net, root);
  lsList fanins = fanin_list(root);
  kvn_map_area_delay figures = cluster_step(net, root, cluster, fanins, cluster_node, 0);
  record->area = figures.area;
  record->delay = figures.delay;
  record->mapped = 1;
  if (record->gate == nullptr) {
    record->area = record->delay = kNoSolution;
    record->impl = root;
    record->cluster = lsDuplicate(cluster, nullptr);
    record->leaves = lsDuplicate(fanins, nullptr);
    record->n_inputs = root->nin;
    if (debug_listing()) std::fprintf(stderr, "Warning, node %s cannot be mapped\n", root->name);
  } else if (debug_listing()) {
    debug_best_solution(root);
  }
  lsDestroy(fanins, nullptr);
  discard(net, cluster_node);
  if (debug_listing()) std::fprintf(stderr, "\n*End root node at %s\n\n", root->name);
  return {record->area, record->delay};
}

}  // namespace

float kvn_map_cost(float area, float delay) {
  return static_cast<float>(area * kvn_map_parameters.area_weight + delay * kvn_map_parameters.delay_weight);
}

kvn_map_area_delay kvn_map_cluster(kvn_net *net, node_t *root, lsList cluster, lsList leaves, node_t *cluster_node,
                                   int depth) {
  if (cluster_node == nullptr) return map_root(net, root, cluster);
  return cluster_step(net, root, cluster, leaves, cluster_node, depth);
}

void kvn_map_cones(kvn_net *net) {
  kvn_log(1, "Mapping the speed-independent network.");
  int rows = kvn_map_next_prime((5 * kvn_map_parameters.depth_level + 5) * network_count_internal(net->network));
  running_cache = kvn_map_cache_new(rows, 3);
  lsCursor gen;
  latch_t *latch;
  lsForeachItem(net->network->latch, gen, latch) {
    node_t *input = latch->latch_input;
    node_t *driver = node_get_fanin(input, 0);
    if (driver->type != INTERNAL) continue;
    KVN_MAP(driver)->fb_node = latch->latch_output;
    if (debug_listing()) std::fprintf(stderr, "*** Cone of logic starting at node %s:\n", input->name);
    lsList cluster = lsCreate();
    lsNewEnd(cluster, driver, LS_NH);
    kvn_map_cluster(net, driver, cluster, nullptr, nullptr, 0);
    lsDestroy(cluster, nullptr);
    if (debug_listing()) std::fprintf(stderr, "*** Finished cone of logic for node %s\n", input->name);
    latch->gate = KVN_MAP(driver)->gate;
  }
  kvn_map_cache_free(running_cache);
  running_cache = nullptr;
}

void kvn_map_network(kvn_net *net, int inverters, int depth, float area_weight, float delay_weight) {
  kvn_map_parameters.depth_level = depth;
  kvn_map_parameters.area_weight = area_weight;
  kvn_map_parameters.delay_weight = delay_weight;
  kvn_log(1, "Starting technology mapping...");
  kvn_log(2, "Setting maximum depth level to %d, and area/delay ratio to %.2f.", depth, delay_weight);
  if (kvn_gate_library->wire_gate != nullptr) library_gate_set_active(kvn_gate_library->wire_gate, 1);
  lsList clusters = lsCreate();
  kvn_map_initial_values(net);
  if (debug_listing()) kvn_map_dump_network(net, "Original network:\n");
  kvn_map_insert_inverters(net, inverters);
  kvn_map_initial_values(net);
  kvn_initial_fanout_analysis(net);
  if (debug_listing()) kvn_map_dump_network(net, "Pre-mapped network:\n");
  kvn_map_cones(net);
  kvn_map_rebuild(net, clusters);
  kvn_map_cleanup(net, clusters);
  if (debug_listing()) kvn_map_dump_network(net, "After-mapped network:\n");
  kvn_map_final_sweep(net);
  kvn_map_mark_short_inverters(net);
  kvn_map_initial_values(net);
  network_renumber_bracket_names(net->network);
  if (net->mapped) {
    net->area = kvn_map_total_area(net);
    std::fputs("Technology mapping process succesfully completed.\n", stderr);
  } else {
    std::fputs("Warning, the technology mapping process cannot be fully completed.\n", stderr);
  }
  kvn_cpu_stamps.map = util_cpu_millis();
}
