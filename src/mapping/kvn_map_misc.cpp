// Network passes around mapping: the value of every node in the initial
// state, the inverter pairs inserted before mapping (so that clusters may
// absorb inversions in either phase), the fanout marks of the mapper, the
// marking of inverters that must be fast, and the final sweep of buffers and
// redundant inverters.
//
// Every pass takes the depth-first order of the network (fanins first) once
// at the start of a scan. Fanouts are copied before any of them is
// re-pointed.
//
// Choices: the final sweep never bypasses a node that computes a signal
// whose latch was removed (a buffer or inverter named after the signal): it
// stays the signal's net. Nor does it make a latch input read such a node
// directly: the buffer or inverters between them stay, as the netlists
// would write the node under the latch's name and lose the signal's.
//
// Exports: kvn_map_initial_values, kvn_map_new_inverter,
// kvn_map_insert_inverters, kvn_initial_fanout_analysis,
// kvn_fanout_analysis, kvn_map_mark_short_inverters, kvn_map_final_sweep,
// kvn_distinct_fanouts.
#include <cstdio>
#include <vector>

#include "bdd/bdd.h"
#include "gatelib/gatelib.h"
#include "mapping/mapping_int.h"
#include "shell/shell.h"

namespace {

const char *const kSource = "kvn_map_misc";

// Makes `user` read `replacement` wherever it read `old_fanin`.
void repoint(node_t *user, node_t *old_fanin, node_t *replacement) {
  while (node_patch_fanin(user, old_fanin, replacement)) {
  }
}

bool is_inverter(node_t *node) { return node->type == INTERNAL && node_function(node) == NODE_INV; }

kvn_node_map *record_of(node_t *node) {
  kvn_node_map *record = KVN_MAP(node);
  KVN_MAP_ASSERT(kSource, KVN_MAP (node) != NULL);
  return record;
}

// Whether some cube of the node's cover holds the point of its fanins'
// initial values.
bool kvn_cube_meets_cover(node_t *node, const sf_word *point) {
  for (int c = 0; c < node->cover->count; c++) {
    if (cube_distance_zero(sf_get(node->cover, c), point)) return true;
  }
  return false;
}

// The value of an internal node from its fanins' initial values.
int evaluate_node(node_t *node) {
  kvn_cube_push(node->nin);
  sf_set point = set_new(2 * node->nin);
  for (int i = 0; i < node->nin; i++) {
    kvn_node_map *fanin_record = KVN_MAP(node->fanin[i]);
    int value = fanin_record != nullptr ? fanin_record->init_value : -1;
    if (value != 0 && value != 1) kvn_map_check_fail(__LINE__);
    cube_set_pair(point, i, value == 1 ? 2 : 1);
  }
  int value = kvn_cube_meets_cover(node, point) ? 1 : 0;
  set_free(point);
  kvn_cube_pop();
  return value;
}

}  // namespace

// The distinct fanout nodes of `node`, in fanout order.
std::vector<node_t *> kvn_distinct_fanouts(node_t *node) {
  std::vector<node_t *> fanouts;
  lsCursor gen;
  node_t *fanout;
  foreach_fanout(node, gen, fanout) {
    bool seen = false;
    for (node_t *known : fanouts) seen = seen || known == fanout;
    if (!seen) fanouts.push_back(fanout);
  }
  return fanouts;
}

// ---------------------------------------------------------------- initial values

void kvn_map_initial_values(kvn_net *net) {
  for (node_t *node : kvn_map_dfs_order(net->network)) {
    if (node->type == PRIMARY_OUTPUT) {
      node_t *from = network_po_is_true_output(net->network, node) ? node_get_fanin(node, 0) : latch_end(node);
      record_of(node)->init_value = record_of(from)->init_value;
    } else if (node->type == INTERNAL) {
      record_of(node)->init_value = evaluate_node(node);
    }
  }
  lsCursor gen;
  latch_t *latch;
  lsForeachItem(net->network->latch, gen, latch) {
    latch->initial_value = record_of(latch->latch_output)->init_value;
  }
}

// ---------------------------------------------------------------- inverters

namespace {

bool debug_listing() { return kvn_opts.debug > 3; }

int class_kind(const gate_class *cls) { return cls->kind; }

// Whether the gate classes of a record make it a memory element with
// internal feedback.
bool memory_classes(const kvn_node_map *record) {
  return (record->class_ != nullptr && class_kind(record->class_) != 0) ||
         (record->pair_class != nullptr && class_kind(record->pair_class) != 0);
}

// Each fanout r of p in `users` reads a second inverter s of q instead of
// p; `per_pair` is added to the count per fanout. Returns the count.
int second_inverters(kvn_net *net, node_t *p, node_t *q, const std::vector<node_t *> &users, int per_pair) {
  int count = 0;
  for (node_t *r : users) {
    if (debug_listing()) std::fprintf(stderr, " adding inverters between %s and %s.\n", p->name, r->name);
    node_t *s = kvn_map_new_inverter(net, q);
    repoint(r, p, s);
    count += per_pair;
    if (debug_listing()) std::fprintf(stderr, " created inverters %s and %s.\n", q->name, s->name);
  }
  return count;
}

// An internal node with several internal fanouts: one shared inverter and
// one private second inverter per internal fanout.
int shared_inverter_pairs(kvn_net *net, node_t *p, const std::vector<node_t *> &internal_users) {
  node_t *q = kvn_map_new_inverter(net, p);
  int count = 1;
  if (debug_listing()) {
    std::fprintf(stderr, " adding inverter pairs from %s.\n", p->name);
    std::fprintf(stderr, " initially creating inverter %s.\n", q->name);
  }
  for (node_t *r : internal_users) {
    if (debug_listing()) std::fprintf(stderr, " adding inverter between %s and %s.\n", p->name, r->name);
    node_t *s = kvn_map_new_inverter(net, q);
    count++;
    repoint(r, p, s);
    if (debug_listing()) std::fprintf(stderr, " creating inverter %s.\n", s->name);
  }
  if (debug_listing()) std::fprintf(stderr, " inverter insertion from %s completed\n", p->name);
  return count;
}

// The inverters of an internal node that is not an inverter; returns the
// count they add.
int invert_internal(kvn_net *net, node_t *p) {
  std::vector<node_t *> users = kvn_distinct_fanouts(p);
  std::vector<node_t *> internal_users;
  for (node_t *r : users) {
    if (r->type == INTERNAL) internal_users.push_back(r);
  }
  if (internal_users.size() > 1) return shared_inverter_pairs(net, p, internal_users);
  kvn_node_map *record = record_of(p);
  if (internal_users.size() == 1) {
    node_t *q = kvn_map_new_inverter(net, p);
    return 1 + second_inverters(net, p, q, internal_users, 2);
  }
  if (record->fb == nullptr) {
    node_t *q = kvn_map_new_inverter(net, p);
    return 1 + second_inverters(net, p, q, users, 1);
  }
  if (memory_classes(record)) return 0;
  node_t *q = kvn_map_new_inverter(net, p);
  int count = 1 + second_inverters(net, p, q, users, 2);
  record->fb = nullptr;
  return count;
}

// Whether the driver of a latch keeps reading the latch output directly: a
// memory element with internal feedback.
bool keeps_its_feedback(node_t *driver) {
  const kvn_node_map *record = record_of(driver);
  const gate_class *cls = record->class_;
  const gate_class *pair = record->pair_class;
  if (record->gate != nullptr) {
    if (record->gate->kind == 0) return false;
    return !((cls != nullptr && class_kind(cls) == 0) || (pair != nullptr && class_kind(pair) == 0));
  }
  return (cls != nullptr && class_kind(cls) != 0 && (pair == nullptr || class_kind(pair) != 0)) ||
         (cls == nullptr && pair != nullptr && class_kind(pair) != 0);
}

// The inverter pairs behind a primary input; returns the count they add.
int invert_input(kvn_net *net, node_t *p) {
  node_t *latch_input = latch_end(p);
  node_t *driver = latch_input != nullptr ? node_get_fanin(latch_input, 0) : nullptr;
  node_t *excluded = driver != nullptr && keeps_its_feedback(driver) ? driver : nullptr;
  std::vector<node_t *> users = kvn_distinct_fanouts(p);
  node_t *r = kvn_map_new_inverter(net, p);
  int count = 1;
  for (node_t *s : users) {
    if (s == excluded || s->type == PRIMARY_OUTPUT) continue;
    if (debug_listing()) std::fprintf(stderr, " adding inverters from PI between %s and %s.\n", p->name, s->name);
    node_t *a = kvn_map_new_inverter(net, r);
    node_t *b = kvn_map_new_inverter(net, a);
    repoint(s, p, b);
    count += 2;
    if (debug_listing()) std::fprintf(stderr, " created inverters %s and %s.\n", a->name, b->name);
  }
  for (node_t *a : kvn_distinct_fanouts(r)) repoint(a, r, p);
  network_delete_node(net->network, r);
  return count - 1;
}

}  // namespace

node_t *kvn_map_new_inverter(kvn_net *net, node_t *x) {
  sf_family cover = sf_new(1, 2);
  cube_set_pair(sf_push_new(cover), 0, 1);
  node_t *inverter = node_from_cover(cover, node_fanin_array_copy(&x, 1), 1);
  network_add_node(net->network, inverter);
  bdd_handle function = bdd_negation(net->manager, net->pin_variables[1]);
  kvn_map_record_for_function(net, inverter, function, nullptr, nullptr);
  bdd_free(net->manager, function);
  return inverter;
}

void kvn_map_insert_inverters(kvn_net *net, int pi_flag) {
  int count = 0;
  for (node_t *p : kvn_map_dfs_order(net->network)) {
    if (p->type == INTERNAL && node_function(p) != NODE_INV) {
      count += invert_internal(net, p);
    } else if (p->type == PRIMARY_INPUT && pi_flag) {
      count += invert_input(net, p);
    }
  }
  kvn_log(2, "Pre-mapping the logic network adding %d inverters.", count);
}

// ---------------------------------------------------------------- fanout marks

namespace {

// Clears the mapping state of an internal node and marks several fanouts.
void reset_for_mapping(node_t *node) {
  kvn_node_map *record = record_of(node);
  record->mapped = 0;
  record->cluster = nullptr;
  record->gate = nullptr;
  record->impl = nullptr;
  record->area = 1000.0f;
  record->delay = 1000.0f;
  record->multi_fanout = node_num_fanout(node) >= 2;
  if (record->multi_fanout && debug_listing()) std::fprintf(stderr, " multi-fanout at node %s.\n", node->name);
}

}  // namespace

void kvn_initial_fanout_analysis(kvn_net *net) {
  if (debug_listing()) std::fprintf(stderr, "Multiple fan-out node analysis.\n");
  for (node_t *node : kvn_map_dfs_order(net->network)) {
    if (node->type == INTERNAL) reset_for_mapping(node);
  }
}

void kvn_fanout_analysis(kvn_net *net) {
  if (debug_listing()) std::fprintf(stderr, "Multiple fan-out node analysis.\n");
  for (node_t *node : kvn_map_dfs_order(net->network)) {
    if (node->type == INTERNAL || node->type == PRIMARY_INPUT) {
      record_of(node)->multi_fanout = node_num_fanout(node) > 1;
    }
  }
}

void kvn_map_mark_short_inverters(kvn_net *net) {
  kvn_fanout_analysis(net);
  for (node_t *p : kvn_map_dfs_order(net->network)) {
    if (p->type != INTERNAL && p->type != PRIMARY_INPUT) continue;
    bool several = record_of(p)->multi_fanout != 0;
    for (node_t *fanout : kvn_distinct_fanouts(p)) {
      kvn_node_map *record = KVN_MAP(fanout);
      if (record != nullptr) record->zero_delay = several && is_inverter(fanout);
    }
  }
}

// ---------------------------------------------------------------- final sweep

namespace {

// The inverter fanouts of a node, in fanout order.
std::vector<node_t *> inverter_fanouts(node_t *node) {
  std::vector<node_t *> inverters;
  for (node_t *fanout : kvn_distinct_fanouts(node)) {
    if (is_inverter(fanout)) inverters.push_back(fanout);
  }
  return inverters;
}

bool computes_signal(node_t *node) { return KVN_MAP(node) != nullptr && KVN_MAP(node)->signal; }

// Makes every fanout of `from` read `to` instead; true when one did. A node
// that computes a signal is left as it is. Outputs (latch inputs) go on
// reading `from` when `to` computes a signal: the netlists name a latch's
// driver after the latch, so the signal needs a node apart from it.
bool bypass(node_t *from, node_t *to) {
  if (computes_signal(from)) return false;
  bool keep_outputs = computes_signal(to);
  bool changed = false;
  for (node_t *user : kvn_distinct_fanouts(from)) {
    if (keep_outputs && user->type == PRIMARY_OUTPUT) continue;
    repoint(user, from, to);
    changed = true;
  }
  return changed;
}

// One sweep step at node p; true when the network changed.
bool sweep_node(node_t *p) {
  if (p->type == INTERNAL && node_function(p) == NODE_COPY) return bypass(p, node_get_fanin(p, 0));
  std::vector<node_t *> inverters;
  if (p->type == INTERNAL && node_function(p) == NODE_INV) {
    inverters = inverter_fanouts(p);
    size_t others = kvn_distinct_fanouts(p).size() - inverters.size();
    if (inverters.empty() || inverters.size() < others) return false;
    bool changed = false;
    for (node_t *q : inverters) changed = bypass(q, node_get_fanin(p, 0)) || changed;
    return changed;
  }
  if (p->type != INTERNAL && !(p->type == PRIMARY_INPUT && record_of(p)->multi_fanout == 0)) return false;
  inverters = inverter_fanouts(p);
  bool changed = false;
  for (size_t k = 1; k < inverters.size(); k++) changed = bypass(inverters[k], inverters[0]) || changed;
  return changed;
}

}  // namespace

void kvn_map_final_sweep(kvn_net *net) {
  if (debug_listing()) {
    std::fprintf(stderr, "Sweeping the final network.\n");
    kvn_map_dump_network(net, "Pre-sweep network:\n");
  }
  kvn_fanout_analysis(net);
  for (;;) {
    bool changed = false;
    for (node_t *p : kvn_map_dfs_order(net->network)) {
      if (sweep_node(p)) {
        changed = true;
        break;
      }
    }
    if (!changed) break;
    network_drop_dangling_with_latches(net->network);
  }
}
