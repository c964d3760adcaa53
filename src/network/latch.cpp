// Latches: records, the latch of a node, creating and deleting latches, and
// cutting or joining a primary-output / primary-input pair.
//
// Exports: latch_record_new, latch_record_free, latch_from_node, latch_end,
// network_create_latch, network_delete_latch, network_delete_latch_gen,
// network_disconnect, network_connect, network_not_latch_end,
// network_po_is_true_output, network_pi_is_true_input,
// io_count_latch_feeding_pos.
#include <cstdlib>
#include <vector>

#include "network/network_int.h"

// Both ends stay null until install_latch sets them and enters the record in the network.
latch_t *latch_record_new() {
  latch_t *latch = ALLOC(latch_t, 1);
  latch->latch_input = nullptr;
  latch->latch_output = nullptr;
  latch->initial_value = 3;
  latch->current_value = 3;
  latch->synch_type = 6;
  latch->gate = nullptr;
  latch->control = nullptr;
  return latch;
}

// Frees the record alone; its table and list entries must be gone by then.
void latch_record_free(latch_t *latch) { FREE(latch); }

// The latch of which `node` is an end in `network`, or null.
static latch_t *lookup_latch(network_t *network, node_t *node) {
  void *latch;
  return st_lookup(network->latch_table, node, &latch) ? static_cast<latch_t *>(latch) : nullptr;
}

latch_t *latch_from_node(node_t *node) {
  if (node->network == nullptr) network_fatal("latch", 68, "latch_from_node: node not part of a network");
  return lookup_latch(node->network, node);
}

// Gives the opposite end of the latch: the primary output is the latch's input side, so it leads
// to latch_output, and a primary input leads to latch_input. Null means that the node is of
// another type or belongs to no latch.
node_t *latch_end(node_t *node) {
  if (node->network == nullptr) network_fatal("net_seq", 24, "latch_end: node not part of a network");
  if (node->type != PRIMARY_INPUT && node->type != PRIMARY_OUTPUT) return nullptr;
  latch_t *latch = lookup_latch(node->network, node);
  if (latch == nullptr) return nullptr;
  return node->type == PRIMARY_OUTPUT ? latch->latch_output : latch->latch_input;
}

// One record is reachable three ways, from either end through latch_table and from the latch list.
// network_delete_latch_gen has to undo all three.
static latch_t *install_latch(network_t *network, node_t *input, node_t *output) {
  latch_t *latch = latch_record_new();
  latch->latch_input = input;
  latch->latch_output = output;
  st_insert(network->latch_table, input, latch);
  st_insert(network->latch_table, output, latch);
  lsNewEnd(network->latch, latch, LS_NH);
  return latch;
}

// Handles two cases. If node1 feeds node2 directly, the connection is cut and the latch goes into
// the gap; otherwise node1 must be a primary output and node2 a primary input, and they become its
// ends.
void network_create_latch(network_t *network, latch_t **latch, node_t *node1, node_t *node2) {
  if (node1->network != network || node2->network != network) {
    network_fatal("net_seq", 67, "network_create_latch: nodes must both belong to the given network");
  }
  lsCursor gen;
  node_t *fanout;
  foreach_fanout(node1, gen, fanout) {
    if (fanout != node2) continue;
    // network_disconnect changes the fanout list being walked, so the cursor is finished first.
    lsFinish(gen);
    node_t *output;
    node_t *input;
    // The new primary output takes node1's signal and so becomes the latch's input; the new
    // primary input drives node2 and becomes its output.
    network_disconnect(node1, node2, &output, &input);
    *latch = install_latch(network, output, input);
    return;
  }
  if (node1->type != PRIMARY_OUTPUT || node2->type != PRIMARY_INPUT) {
    network_fatal("net_seq", 107, "network_create_latch: latch cannot be added between those two node types");
  }
  // Asking again for an existing pair returns its latch and creates nothing.
  if (latch_end(node1) == node2) {
    *latch = latch_from_node(node1);
    return;
  }
  // latch_table maps a node to one record, so a node can be an end of one latch only.
  if (latch_from_node(node1) != nullptr) {
    network_fatal("net_seq", 93, "network_create_latch: input node is already part of a latch");
  }
  if (latch_from_node(node2) != nullptr) {
    network_fatal("net_seq", 96, "network_create_latch: output node is already part of a latch");
  }
  *latch = install_latch(network, node1, node2);
}

void network_delete_latch(network_t *network, latch_t *latch) {
  if (latch->latch_input == nullptr) {
    network_fatal("net_seq", 121, "network_delete_latch: attempt to delete latch with no input");
  }
  if (latch->latch_input->network != network) {
    network_fatal("net_seq", 124, "network_delete_latch: attempt to delete latch not in network");
  }
  lsCursor gen = lsStart(network->latch);
  lsGeneric data;
  while (lsNext(gen, &data, LS_NH) == LS_OK) {
    // lsNext has just stepped past this latch, which is the position network_delete_latch_gen
    // expects.
    if (data == latch) {
      network_delete_latch_gen(network, gen);
      lsFinish(gen);
      return;
    }
  }
  lsFinish(gen);
  NET_ASSERT(!"latch not in the network's latch list");
}

// Deletes the latch the cursor last returned, so it can be called from inside a walk over the
// latch list. The two end nodes stay in the network.
void network_delete_latch_gen(network_t *network, lsCursor cursor) {
  lsGeneric data;
  NET_ASSERT(lsDelBefore(cursor, &data) == LS_OK);
  latch_t *latch = static_cast<latch_t *>(data);
  // The table keys are read from the record, so both deletions come before it is freed.
  network_table_delete(network->latch_table, latch->latch_input, "net_seq", 149,
                       "network_delete_latch_gen: latch input not in the table");
  network_table_delete(network->latch_table, latch->latch_output, "net_seq", 154,
                       "network_delete_latch_gen: latch_output not in the table");
  latch_record_free(latch);
}

// Replaces the connection from node1 to node2 by a primary output fed by node1 and a fresh primary
// input read by node2. Only the first pin of node2 that reads node1 is moved.
void network_disconnect(node_t *node1, node_t *node2, node_t **output, node_t **input) {
  if (node1->network != node2->network) {
    network_fatal("net_seq", 168, "network_disconnect: node1 and node2 do not belong to the same network");
  }
  if (node1->network == nullptr) {
    network_fatal("net_seq", 171, "network_disconnect: node1 and node2 do not belong to a network");
  }
  network_t *network = node1->network;
  *output = network_new_output_keep_name(network, node1);
  *input = node_record_new();
  network_make_input(network, *input);
  node_patch_fanin(node2, node1, *input);
}

// The reverse of network_disconnect: every user of node2 is made to read the driver of node1, and
// then both end nodes are deleted.
void network_connect(node_t *node1, node_t *node2) {
  if (node1->network != node2->network) {
    network_fatal("net_seq", 192, "network_connect: node1 and node2 do not belong to the same network");
  }
  if (node1->network == nullptr) {
    network_fatal("net_seq", 195, "network_connect: node1 and node2 do not belong to a network");
  }
  if (node_function(node1) != NODE_PO) network_fatal("net_seq", 198, "network_connect: node1 not a PRIMARY OUTPUT");
  if (node2->type != PRIMARY_INPUT) network_fatal("net_seq", 201, "network_connect: node2 not a PRIMARY INPUT");

  network_t *network = node1->network;
  node_t *driver = node_get_fanin(node1, 0);
  // The number of nodes in the network is at least the length of any path without a cycle, so it
  // serves as a depth bound for network_tfo.
  int level = network_num_pi(network) + network_num_po(network) + network_count_internal(network);

  // Every use of node2, one per fanout entry, taken before the patches
  // remove the entries from node2's list.
  std::vector<node_t *> uses;
  lsCursor gen;
  node_t *fanout;
  foreach_fanout(node2, gen, fanout) {
    bool cycle = fanout == driver;  // the join would feed the driver its own output
    array_t *tfo = network_tfo(fanout, level);
    // If the driver lies downstream of a user, feeding that user from the driver would close a
    // loop. All users are checked before the first one is patched.
    for (int i = 0; i < array_n(tfo) && !cycle; i++) cycle = array_fetch(node_t *, tfo, i) == driver;
    array_free(tfo);
    if (cycle) network_fatal("net_seq", 213, "network_connect: connection would result in combinational cycles");
    uses.push_back(fanout);
  }
  // A user that reads node2 on two pins appears twice in uses, and each call moves one pin.
  for (node_t *user : uses) node_patch_fanin(user, node2, driver);
  network_delete_node(network, node1);
  // node2 is deleted last, when no user reads it any more.
  network_delete_node(network, node2);
}

// Returns 1 for a node that is no latch end and leaves *latch untouched; returns 0 and sets *latch
// otherwise.
int network_not_latch_end(network_t *network, node_t *node, latch_t **latch) {
  if (node->network != network) std::abort();
  latch_t *found = lookup_latch(network, node);
  if (found == nullptr) return 1;
  *latch = found;
  return 0;
}

// A primary output that is a latch end feeds the latch, so it does not count as an output of the
// network.
int network_po_is_true_output(network_t *network, node_t *node) {
  return node->type == PRIMARY_OUTPUT && lookup_latch(network, node) == nullptr;
}

int network_pi_is_true_input(network_t *network, node_t *node) {
  return node->type == PRIMARY_INPUT && lookup_latch(network, node) == nullptr;
}

// Counts the primary outputs fed by node that are latch ends. The first one in fanout order goes
// to *first, which is null if there is none; the argument itself may be null.
int io_count_latch_feeding_pos(node_t *node, node_t **first) {
  if (first != nullptr) *first = nullptr;
  int count = 0;
  lsCursor gen;
  node_t *fanout;
  foreach_fanout(node, gen, fanout) {
    if (fanout->type != PRIMARY_OUTPUT || lookup_latch(fanout->network, fanout) == nullptr) continue;
    if (count++ == 0 && first != nullptr) *first = fanout;
  }
  return count;
}
