// Network traversal and dangling-node removal: the depth-first order of a
// network (fanins before fanouts), the transitive fanout of a node up to a
// distance, both with cycle detection, and the removal of internal nodes and
// latches that drive nothing.
//
// The depth-first visit keeps its own stack, so the depth of a network is
// bounded by memory, not by the call stack.
//
// Exports: network_dfs, network_tfo, network_dfs_visit,
// network_drop_dangling_with_latches, network_drop_dangling_worker.
#include <vector>

#include "network/network_int.h"

namespace {

constexpr int kOnPath = 1;
constexpr int kFinished = 0;

struct VisitFrame {
  node_t *node;
  int level;
  int next_fanin;  // walk over fanins
  lsCursor gen;    // walk over fanouts, null once released
};

struct Visit {
  array_t *array;
  st_table *visited;
  bool over_fanins;
  std::vector<VisitFrame> stack;

  void finish(node_t *node) {
    st_insert(visited, node, st_int_key(kFinished));
    array_insert_last(node_t *, array, node);
  }

  // Enters `node` at `level`: 0 for a cycle, else 1 (pushed or finished).
  int enter(node_t *node, int level) {
    if (level <= 0) return 1;
    int state;
    if (st_lookup_int(visited, node, &state)) return state == kFinished ? 1 : 0;
    st_insert(visited, node, st_int_key(kOnPath));
    if (level <= 1) {
      finish(node);
      return 1;
    }
    VisitFrame frame{node, level, 0, nullptr};
    if (over_fanins) {
      node->fanin_changed = 0;
    } else {
      node->fanout_changed = 0;
      frame.gen = node_fanout_init_gen(node);
    }
    stack.push_back(frame);
    return 1;
  }

  // The next child of the top frame, or null when its walk is over.
  node_t *next_child() {
    VisitFrame &frame = stack.back();
    node_t *node = frame.node;
    if (over_fanins) {
      if (node->fanin_changed) node_fail_with_code(4);
      if (frame.next_fanin >= node->nin || node->fanin[frame.next_fanin] == nullptr) return nullptr;
      return node->fanin[frame.next_fanin++];
    }
    if (node->fanout_changed) node_fail_with_code(5);
    node_t *child = node_fanout_gen_next(frame.gen, nullptr);
    if (child == nullptr) frame.gen = nullptr;
    return child;
  }

  void abandon() {
    for (VisitFrame &frame : stack) {
      if (frame.gen != nullptr) lsFinish(frame.gen);
    }
    stack.clear();
  }
};

}  // namespace

int network_dfs_visit(node_t *node, array_t *array, st_table *visited, int over_fanins, int level) {
  Visit visit{array, visited, over_fanins != 0, {}};
  if (!visit.enter(node, level)) return 0;
  while (!visit.stack.empty()) {
    node_t *child = visit.next_child();
    if (child == nullptr) {
      node_t *done = visit.stack.back().node;
      visit.stack.pop_back();
      visit.finish(done);
      continue;
    }
    if (!visit.enter(child, visit.stack.back().level - 1)) {
      visit.abandon();
      return 0;
    }
  }
  return 1;
}

array_t *network_dfs(network_t *network) {
  const int kUnbounded = 1 << 30;
  array_t *array = array_alloc(node_t *, 0);
  st_table *visited = st_init_table(st_ptrcmp, st_ptrhash);
  lsCursor gen;
  node_t *node;
  lsForeachItem(network->po, gen, node) {
    if (!network_dfs_visit(node, array, visited, 1, kUnbounded)) {
      network_fatal("dfs", 49, "network_dfs: network contains a cycle\n");
    }
  }
  lsForeachItem(network->nodes, gen, node) {
    if (node->type == PRIMARY_OUTPUT || node_num_fanout(node) > 0) continue;
    if (!network_dfs_visit(node, array, visited, 1, kUnbounded)) {
      network_fatal("dfs", 49, "network_dfs: network contains a cycle\n");
    }
  }
  st_free_table(visited);
  return array;
}

array_t *network_tfo(node_t *node, int level) {
  array_t *array = array_alloc(node_t *, 0);
  st_table *visited = st_init_table(st_ptrcmp, st_ptrhash);
  lsCursor gen;
  node_t *fanout;
  foreach_fanout(node, gen, fanout) {
    if (!network_dfs_visit(fanout, array, visited, 0, level)) {
      network_fatal("dfs", 181, "network_tfo: network contains a cycle\n");
    }
  }
  st_free_table(visited);
  return array;
}

// One pass over `nodes`: deletes the internal nodes without fanouts.
static int drop_dangling_nodes(network_t *network) {
  int removed = 0;
  lsCursor gen = lsStart(network->nodes);
  lsGeneric data;
  while (lsNext(gen, &data, LS_NH) == LS_OK) {
    node_t *node = static_cast<node_t *>(data);
    if (node->type == INTERNAL && node_num_fanout(node) == 0) {
      network_delete_node_gen(network, gen);
      removed = 1;
    }
  }
  lsFinish(gen);
  return removed;
}

// One pass over `latch`: deletes the latches whose output drives nothing,
// with both end nodes.
static int drop_dangling_latches(network_t *network) {
  int removed = 0;
  lsCursor gen = lsStart(network->latch);
  lsGeneric data;
  while (lsNext(gen, &data, LS_NH) == LS_OK) {
    latch_t *latch = static_cast<latch_t *>(data);
    if (node_num_fanout(latch->latch_output) > 0) continue;
    node_t *input = latch->latch_input;
    node_t *output = latch->latch_output;
    network_delete_latch_gen(network, gen);
    network_delete_node(network, input);
    network_delete_node(network, output);
    removed = 1;
  }
  lsFinish(gen);
  return removed;
}

int network_drop_dangling_worker(network_t *network, int with_latches, int *latches_removed) {
  if (latches_removed != nullptr) *latches_removed = 0;
  int any = 0;
  for (;;) {
    int removed = drop_dangling_nodes(network);
    if (with_latches && drop_dangling_latches(network)) {
      removed = 1;
      if (latches_removed != nullptr) *latches_removed = 1;
    }
    if (!removed) break;
    any = 1;
  }
  return any;
}

int network_drop_dangling_with_latches(network_t *network) { return network_drop_dangling_worker(network, 1, nullptr); }
