// Network, node and latch records and their lifecycle: creating, copying and
// freeing nodes, the network with its lists and tables, adding and deleting
// nodes, changing node types, new primary outputs and inputs, and the
// package's fatal-error convention.
//
// Exports: node_record_new, node_free, node_map_release, node_copy_record,
// node_fanin_array_copy, node_drop_derived_covers, node_network, node_type,
// node_fail_with_code, network_record_new, network_free, network_num_pi,
// network_num_po, network_count_internal, network_add_node,
// network_make_input, network_new_output_for, network_new_output_keep_name,
// network_delete_node, network_delete_node_gen, network_change_node_type,
// network_fatal, network_assert_failed, network_table_delete.
#include <cstdio>
#include <cstdlib>

#include "kit/check.h"
#include "network/network_int.h"

namespace {
int next_node_id = 0;  // creation numbers of nodes, never reused
}

void network_fatal(const char *source, int line, const char *message) { kit_check_fail(source, line, message); }

// st_delete receives the address of the local parameter, so whatever it writes back through that
// pointer never reaches the caller's key. A missing entry is fatal, because callers delete names
// they expect to be registered.
void network_table_delete(st_table *table, const void *key, const char *source, int line, const char *message) {
  if (!st_delete(table, &key, nullptr)) network_fatal(source, line, message);
}

void network_assert_failed(const char *condition, const char *file, int line) {
  std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", condition, file, line);
  // abort need not flush buffered streams, so pending standard output is written out first.
  std::fflush(stdout);
  std::abort();
}

// No case has a break: each relies on network_fatal not returning. Codes 4 and 5 come from the
// fanin and fanout walk steps; code 3 has no case and ends in the default message.
void node_fail_with_code(int code) {
  switch (code) {
    case 0: network_fatal("node", 694, "node_get_cube: node does not have a function");
    case 1: network_fatal("node", 697, "node_get_cube: cube index out of bounds");
    case 2: network_fatal("node", 700, "node_get_literal: bad cube");
    case 4: network_fatal("node", 703, "foreach_fanin: node changed during generation");
    case 5: network_fatal("node", 706, "foreach_fanout: node changed during generation");
    default: network_fatal("node", 709, "error code unused");
  }
}

// ---------------------------------------------------------------- nodes

node_t *node_record_new() {
  node_t *node = ALLOC(node_t, 1);
  node->name = nullptr;
  node->short_name = nullptr;
  node->type = UNATTACHED;
  node->id = next_node_id++;
  node->fanin_changed = 0;
  node->fanout_changed = 0;
  node->dup_free = 0;
  node->scc_minimal = 0;
  node->nin = 0;
  node->fanin = nullptr;
  // The fanout list exists from the start, even for a node without fanouts, so its length can be
  // taken without a null test.
  node->fanout = lsCreate();
  node->fanin_fanout = nullptr;
  node->cover = nullptr;
  node->complement_cover = nullptr;
  node->network = nullptr;
  node->net_handle = nullptr;
  node->ftree = nullptr;
  node->map = nullptr;
  return node;
}

static void free_fanout_entry(lsGeneric entry) { FREE(entry); }

node_map_release_fn node_map_release = nullptr;

void node_free(node_t *node) {
  if (node == nullptr) return;
  // The hook receives the whole node, so it must run before the fields below are freed.
  if (node->map != nullptr && node_map_release != nullptr) node_map_release(node);
  FREE(node->name);
  FREE(node->short_name);
  FREE(node->fanin);
  lsDestroy(node->fanout, free_fanout_entry);
  // Only the array of handles goes here. The entries they refer to sit in the fanins' fanout
  // lists, so a node leaving a living network needs fanin_remove_fanout first.
  FREE(node->fanin_fanout);
  if (node->cover != nullptr) sf_release(node->cover);
  if (node->complement_cover != nullptr) sf_release(node->complement_cover);
  ft_free_tree(node->ftree);
  FREE(node);
}

node_t **node_fanin_array_copy(node_t **array, int n) {
  node_t **copy = ALLOC(node_t *, n);
  for (int i = 0; i < n; i++) copy[i] = array[i];
  return copy;
}

// The copy's fanin_fanout stays null: its fanins do not know about it until network_add_node
// attaches it. Adding it to the network of the original gives it a fresh name if the copied one is
// a bracket number, and is fatal otherwise.
node_t *node_copy_record(node_t *node) {
  if (node == nullptr) return nullptr;
  node_t *copy = node_record_new();
  copy->name = node->name != nullptr ? util_strsav(node->name) : nullptr;
  copy->short_name = node->short_name != nullptr ? util_strsav(node->short_name) : nullptr;
  copy->type = node->type;
  copy->fanin_changed = node->fanin_changed;
  copy->fanout_changed = node->fanout_changed;
  copy->dup_free = node->dup_free;
  copy->scc_minimal = node->scc_minimal;
  copy->nin = node->nin;
  copy->fanin = node->nin > 0 ? node_fanin_array_copy(node->fanin, node->nin) : nullptr;
  copy->cover = node->cover != nullptr ? sf_duplicate(node->cover) : nullptr;
  copy->complement_cover = node->complement_cover != nullptr ? sf_duplicate(node->complement_cover) : nullptr;
  return copy;
}

// To be called when the function changes: the cached complement would then describe the old cover,
// and the two flags would promise properties that the new one may lack.
void node_drop_derived_covers(node_t *node) {
  if (node->complement_cover != nullptr) {
    sf_release(node->complement_cover);
    node->complement_cover = nullptr;
  }
  node->dup_free = 0;
  node->scc_minimal = 0;
}

network_t *node_network(node_t *node) { return node->network; }
node_type_t node_type(node_t *node) { return node->type; }

// ---------------------------------------------------------------- networks

network_t *network_record_new() {
  network_t *network = ALLOC(network_t, 1);
  network->name = nullptr;
  // Both name tables compare text, so two different pointers to equal strings find the same node;
  // the latch table below compares node addresses.
  network->name_table = st_init_table(st_strcmp, st_string_hash);
  network->short_name_table = st_init_table(st_strcmp, st_string_hash);
  network->nodes = lsCreate();
  network->pi = lsCreate();
  network->po = lsCreate();
  network->latch_table = st_init_table(st_ptrcmp, st_ptrhash);
  network->latch = lsCreate();
  return network;
}

static void free_node_item(lsGeneric node) { node_free(static_cast<node_t *>(node)); }
static void free_latch_item(lsGeneric latch) { latch_record_free(static_cast<latch_t *>(latch)); }

void network_free(network_t *network) {
  if (network == nullptr) return;
  FREE(network->name);
  // The keys are texts owned by the nodes, so the tables go before the nodes do.
  st_free_table(network->name_table);
  st_free_table(network->short_name_table);
  // The input and output lists hold nodes that are also in the main list. They are destroyed
  // without a release function, otherwise those nodes would be freed twice.
  lsDestroy(network->pi, nullptr);
  lsDestroy(network->po, nullptr);
  lsDestroy(network->nodes, free_node_item);
  st_free_table(network->latch_table);
  lsDestroy(network->latch, free_latch_item);
  FREE(network);
}

int network_num_pi(network_t *network) { return lsLength(network->pi); }
int network_num_po(network_t *network) { return lsLength(network->po); }
// Inputs and outputs are in the main list too, hence the subtraction: 10 nodes with 3 inputs and 2
// outputs leave 5.
int network_count_internal(network_t *network) {
  return lsLength(network->nodes) - lsLength(network->pi) - lsLength(network->po);
}

// Takes the node over. Names are settled before either table sees them, and fanouts are attached
// last, once the node is fully registered.
void network_add_node(network_t *network, node_t *node) {
  if (node->type == UNATTACHED) node->type = INTERNAL;
  if (node->name == nullptr) node_make_bracket_name(node);
  if (node->short_name == nullptr) node_make_letter_name(node);

  int number;
  // A clash between bracket-number names is settled by drawing another one; a clash on any other
  // long name is fatal below.
  if (node_name_is_bracket_number(node->name, &number)) {
    while (st_is_member(network->name_table, node->name)) node_make_bracket_name(node);
  }
  if (st_is_member(network->name_table, node->name)) {
    network_fatal("network_util", 264, "attempt to add node with same name as some existing node");
  }
  // The table keeps the node's own text as key, so that text must not be freed or altered while
  // the entry exists.
  st_insert(network->name_table, node->name, node);
  while (st_is_member(network->short_name_table, node->short_name)) node_make_letter_name(node);
  st_insert(network->short_name_table, node->short_name, node);

  if (node->type == PRIMARY_INPUT) lsNewEnd(network->pi, node, LS_NH);
  if (node->type == PRIMARY_OUTPUT) lsNewEnd(network->po, node, LS_NH);
  // The stored handle lets network_delete_node reach this item without searching the list.
  lsNewEnd(network->nodes, node, &node->net_handle);
  node->network = network;
  fanin_attach_fanouts(node);
}

void network_make_input(network_t *network, node_t *node) {
  node->type = PRIMARY_INPUT;
  // The fanins are dropped before the node is added, so that no fanout entries are made for them.
  node->nin = 0;
  FREE(node->fanin);
  network_add_node(network, node);
}

// The output enters under generated names and then trades with the driver: for a driver "f" and an
// output "[12]", the output ends as "f" and the driver as "[12]".
node_t *network_new_output_for(network_t *network, node_t *driver) {
  node_t *output = node_record_new();
  output->type = PRIMARY_OUTPUT;
  output->nin = 1;
  output->fanin = ALLOC(node_t *, 1);
  output->fanin[0] = driver;
  network_add_node(network, output);
  network_swap_names(network, driver, output);
  return output;
}

node_t *network_new_output_keep_name(network_t *network, node_t *driver) {
  node_t *output = network_new_output_for(network, driver);
  // The second swap undoes the one inside network_new_output_for, so the driver has its old names
  // back and the output keeps the generated ones.
  network_swap_names(network, driver, output);
  return output;
}

void network_delete_node(network_t *network, node_t *node) {
  if (node->network != network) {
    network_fatal("network_util", 302, "network_delete_node: attempt to delete node not in network");
  }
  lsGeneric data;
  // LS_AFTER places the cursor just behind the node's item, the position network_delete_node_gen
  // expects. The network check comes first because the handle belongs to the list of the node's
  // own network.
  lsCursor cursor = lsGenHandle(node->net_handle, &data, LS_AFTER);
  network_delete_node_gen(network, cursor);
  lsFinish(cursor);
}

void network_delete_node_gen(network_t *network, lsCursor cursor) {
  // Look at the node before unlinking it: a node that is still used or that
  // still ends a latch cannot go without leaving dangling pointers.
  lsGeneric data;
  // Stepping back reads the item just passed, and stepping forward again restores the position
  // that lsDelBefore needs. A cursor that has not passed any item fails the assertion.
  NET_ASSERT(lsPrev(cursor, &data, LS_NH) == LS_OK);
  lsNext(cursor, &data, LS_NH);
  node_t *node = static_cast<node_t *>(data);
  if (lsLength(node->fanout) > 0) {
    network_fatal("network_util", 318, "network_delete_node_gen: node still has fanouts");
  }
  if (st_is_member(network->latch_table, node)) {
    network_fatal("network_util", 320, "network_delete_node_gen: node is still part of a latch");
  }

  // The deletion itself happens inside the assertion, so NET_ASSERT must evaluate its condition in
  // every build.
  NET_ASSERT(lsDelBefore(cursor, &data) == LS_OK);
  // Turning the node into an internal one takes it out of the input or output list, which would
  // otherwise keep a pointer to freed memory.
  network_change_node_type(network, node, INTERNAL);
  // Both table entries must go while the names still exist, since node_free releases the texts
  // used as keys.
  network_table_delete(network->name_table, node->name, "network_util", 328,
                       "network_delete_node_gen: node name not in name table");
  network_table_delete(network->short_name_table, node->short_name, "network_util", 334,
                       "network_delete_node_gen: node short name not in name table");
  // Needs the fanin array and the handles, so it also comes before node_free.
  fanin_remove_fanout(node);
  node->network = nullptr;
  node->net_handle = nullptr;
  node_free(node);
}

// Removes `node` from `list`, searching from the front; 0 when absent.
static int remove_from_list(lsList list, node_t *node) {
  lsCursor gen = lsStart(list);
  lsGeneric data;
  while (lsNext(gen, &data, LS_NH) == LS_OK) {
    if (data == node) {
      // lsNext has already moved past the match, so the item to remove is the one before the
      // cursor. The search stops at the first match.
      lsDelBefore(gen, &data);
      lsFinish(gen);
      return 1;
    }
  }
  lsFinish(gen);
  return 0;
}

// Updates only the type and the input and output lists; fanins, covers, names and latches stay as
// they are. Leaving the old list comes before joining the new one, so giving an input its own type
// again moves it to the end of the list.
void network_change_node_type(network_t *network, node_t *node, node_type_t type) {
  if (node->type == PRIMARY_INPUT && !remove_from_list(network->pi, node)) {
    network_fatal("network_util", 388, "network_change_node_type: PI node not in PI list");
  }
  if (node->type == PRIMARY_OUTPUT && !remove_from_list(network->po, node)) {
    network_fatal("network_util", 392, "network_change_node_type: PO node not in PO list");
  }
  node->type = type;
  if (type == PRIMARY_INPUT) lsNewEnd(network->pi, node, LS_NH);
  if (type == PRIMARY_OUTPUT) lsNewEnd(network->po, node, LS_NH);
}
