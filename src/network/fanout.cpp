// Fanin and fanout bookkeeping: the fanout entries that mirror every fanin
// use, the fanout generator, fanin queries and the replacement of a fanin.
//
// Exports: fanin_attach_fanouts, fanin_replace_single_fanout,
// fanin_remove_single_fanout, fanin_remove_fanout, node_fanout_init_gen,
// node_fanout_gen_next, node_get_fanin, node_get_fanin_index,
// node_num_fanin, node_num_fanout, node_patch_fanin, node_patch_fanin_at.
#include "network/network_int.h"

// Gives each pin an entry in its fanin's fanout list and keeps the list handle by pin number. The
// old handle array is freed without unlinking anything, so entries from an earlier attach must be
// removed first. With no fanins the array is null.
void fanin_attach_fanouts(node_t *node) {
  FREE(node->fanin_fanout);
  node->fanin_fanout = node->nin > 0 ? ALLOC(lsHandle, node->nin) : nullptr;
  for (int i = node->nin - 1; i >= 0; i--) fanin_replace_single_fanout(node, i);
}

void fanin_replace_single_fanout(node_t *node, int i) {
  fanout_entry *entry = ALLOC(fanout_entry, 1);
  entry->fanout = node;
  entry->pin = i;
  // The stored handle lets fanin_remove_single_fanout unlink this entry without searching the
  // fanin's list.
  NET_ASSERT(lsNewEnd(node->fanin[i]->fanout, entry, &node->fanin_fanout[i]) == LS_OK);
}

void fanin_remove_single_fanout(node_t *node, int i) {
  lsGeneric data;
  NET_ASSERT(lsRemoveItem(node->fanin_fanout[i], &data) == LS_OK);
  fanout_entry *entry = static_cast<fanout_entry *>(data);
  NET_ASSERT(entry->fanout == node && entry->pin == i);
  FREE(entry);
  node->fanin_fanout[i] = nullptr;
}

void fanin_remove_fanout(node_t *node) {
  if (node->fanin_fanout == nullptr) return;
  for (int i = node->nin - 1; i >= 0; i--) fanin_remove_single_fanout(node, i);
}

lsCursor node_fanout_init_gen(node_t *node) {
  if (node->network == nullptr) {
    network_fatal("fan", 80, "foreach_fanout: node is not in a network, fanout undefined");
  }
  return lsStart(node->fanout);
}

// The cursor is finished here when the list ends, so a caller that leaves its loop early must call
// lsFinish itself.
node_t *node_fanout_gen_next(lsCursor cursor, int *pin) {
  lsGeneric data;
  if (lsNext(cursor, &data, LS_NH) != LS_OK) {
    lsFinish(cursor);
    return nullptr;
  }
  fanout_entry *entry = static_cast<fanout_entry *>(data);
  if (pin != nullptr) *pin = entry->pin;
  return entry->fanout;
}

node_t *node_get_fanin(node_t *node, int i) {
  if (i < 0 || i >= node->nin) network_fatal("fan", 112, "node_get_fanin: bad fanin index");
  return node->fanin[i];
}

// Returns the lowest matching pin: a node used on pins 0 and 2 gives 0.
int node_get_fanin_index(node_t *node, node_t *fanin) {
  for (int i = 0; i < node->nin; i++) {
    if (node->fanin[i] == fanin) return i;
  }
  return -1;
}

int node_num_fanin(node_t *node) { return node->nin; }

int node_num_fanout(node_t *node) {
  if (node->network == nullptr) {
    network_fatal("fan", 174, "node_num_fanout: node is not in a network, fanout undefined");
  }
  return lsLength(node->fanout);
}

int node_patch_fanin_at(node_t *node, int i, node_t *new_fanin) {
  if (i < 0 || i >= node->nin) return 0;
  bool attached = node->network != nullptr && node->fanin_fanout != nullptr;
  // fanin_replace_single_fanout adds to the list of whatever fanin[i] holds, so the old entry goes
  // before the assignment and the new one comes after it.
  if (attached) fanin_remove_single_fanout(node, i);
  node->fanin[i] = new_fanin;
  if (attached) fanin_replace_single_fanout(node, i);
  // new_fanin may already sit on another pin, so freedom from duplicates can no longer be assumed.
  node->dup_free = 0;
  return 1;
}

// Moves one pin per call; a node that reads old_fanin twice needs two calls.
int node_patch_fanin(node_t *node, node_t *old_fanin, node_t *new_fanin) {
  int i = node_get_fanin_index(node, old_fanin);
  if (i < 0) return 0;
  return node_patch_fanin_at(node, i, new_fanin);
}
