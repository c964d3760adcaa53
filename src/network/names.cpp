// Node names: generated long ("[n]") and short (letter) names, the name
// tables, renaming and exchanging names, finding a node by name, the
// network's name, and the printed name of a node with its output decoration.
//
// Exports: name_mode, node_make_bracket_name, node_make_letter_name,
// node_name_is_bracket_number, network_renumber_bracket_names,
// network_rehash_names, network_find_node, network_name, network_rename,
// network_change_node_name, network_swap_names, node_display_name,
// node_decorated_name.
#include <cstdio>
#include <cstring>
#include <utility>

#include "network/network_int.h"

// Zero selects long names for printing, any other value short ones.
int name_mode = 0;

namespace {
int bracket_counter = 0;  // number of the next generated long name
int letter_counter = 0;   // number of the next generated short name
}  // namespace

// Frees the old name without touching the name table, so a node already entered there must be
// rehashed afterwards.
void node_make_bracket_name(node_t *node) {
  char text[32];
  std::snprintf(text, sizeof text, "[%d]", bracket_counter++);
  FREE(node->name);
  node->name = util_strsav(text);
}

// The first 26 names are a to z, then a number is added: 26 gives a0, 51 gives z0 and 52 gives a1.
void node_make_letter_name(node_t *node) {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyz";
  int c = letter_counter++;
  char text[16];
  if (c < 26) {
    std::snprintf(text, sizeof text, "%c", letters[c % 26]);
  } else {
    std::snprintf(text, sizeof text, "%c%d", letters[c % 26], c / 26 - 1);
  }
  FREE(node->short_name);
  node->short_name = util_strsav(text);
}

int node_name_is_bracket_number(const char *name, int *number) {
  size_t length = std::strlen(name);
  // The closing bracket is tested here because sscanf returns 1 as soon as the number is read,
  // whatever follows it.
  if (length == 0 || name[0] != '[' || name[length - 1] != ']') return 0;
  return std::sscanf(name, "[%d]", number) == 1 ? 1 : 0;
}

// Numbers restart at 0 in node list order, so nodes [5] and [7] become [0] and [1]. Other names
// are kept.
void network_renumber_bracket_names(network_t *network) {
  bracket_counter = 0;
  lsCursor gen;
  node_t *node;
  int number;
  lsForeachItem(network->nodes, gen, node) {
    if (node_name_is_bracket_number(node->name, &number)) node_make_bracket_name(node);
  }
  // Replaced names were keys of the old table, so it is rebuilt once all nodes have their final
  // names.
  network_rehash_names(network, 1, 0);
}

void network_rehash_names(network_t *network, int long_names, int short_names) {
  if (long_names) {
    st_free_table(network->name_table);
    network->name_table = st_init_table(st_strcmp, st_string_hash);
  }
  if (short_names) {
    st_free_table(network->short_name_table);
    network->short_name_table = st_init_table(st_strcmp, st_string_hash);
  }
  lsCursor gen;
  node_t *node;
  lsForeachItem(network->nodes, gen, node) {
    // An insert that finds the key already there trips the assertion, so names must be unique
    // within each table.
    if (long_names) NET_ASSERT(!st_insert(network->name_table, node->name, node));
    if (short_names) NET_ASSERT(!st_insert(network->short_name_table, node->short_name, node));
  }
}

node_t *network_find_node(network_t *network, const char *name) {
  void *node;
  return st_lookup(network->name_table, name, &node) ? static_cast<node_t *>(node) : nullptr;
}

const char *network_name(network_t *network) { return network->name != nullptr ? network->name : "unknown"; }

// The old name is freed before the new one is copied, so name must not point into it.
void network_rename(network_t *network, const char *name) {
  FREE(network->name);
  network->name = util_strsav(name);
}

// Takes over new_name without copying it, so it must be memory that FREE can release later and not
// the node's current string.
int network_change_node_name(network_t *network, node_t *node, char *new_name) {
  // The old key leaves the table while its string is still valid. This also lets a node be given
  // an equal name again without a clash.
  network_table_delete(network->name_table, node->name, "network_util", 517,
                       "network_change_name: node not found in name table");
  FREE(node->name);
  node->name = new_name;
  if (st_is_member(network->name_table, node->name)) {
    network_fatal("network_util", 524, "network_change_name: node with same name already exists");
  }
  st_insert(network->name_table, node->name, node);
  return 0;
}

// Both nodes need a long and a short name, present in the tables. All four entries are removed
// before the swap, or inserting node1 under its new name would meet node2's old entry.
int network_swap_names(network_t *network, node_t *node1, node_t *node2) {
  const void *key;
  key = node1->name;
  NET_ASSERT(st_delete(network->name_table, &key, nullptr));
  key = node2->name;
  NET_ASSERT(st_delete(network->name_table, &key, nullptr));
  key = node1->short_name;
  NET_ASSERT(st_delete(network->short_name_table, &key, nullptr));
  key = node2->short_name;
  NET_ASSERT(st_delete(network->short_name_table, &key, nullptr));
  std::swap(node1->name, node2->name);
  std::swap(node1->short_name, node2->short_name);
  NET_ASSERT(!st_insert(network->name_table, node1->name, node1));
  NET_ASSERT(!st_insert(network->name_table, node2->name, node2));
  NET_ASSERT(!st_insert(network->short_name_table, node1->short_name, node1));
  NET_ASSERT(!st_insert(network->short_name_table, node2->short_name, node2));
  return 0;
}

static const char *mode_name(node_t *node) { return name_mode == 0 ? node->name : node->short_name; }

// Makes a missing name on demand for the current mode; the new name is not entered in the
// network's tables here.
std::string node_display_name(node_t *node) {
  if (name_mode == 0) {
    if (node->name == nullptr) node_make_bracket_name(node);
  } else {
    if (node->short_name == nullptr) node_make_letter_name(node);
  }
  return node_decorated_name(node, mode_name(node));
}

// Braces mark names tied to primary outputs. An internal node that drives true outputs x and y is
// shown as {x,y} in place of its own name; without true outputs it keeps the plain name.
std::string node_decorated_name(node_t *node, const char *name) {
  network_t *network = node->network;
  if (node->type == UNATTACHED || network == nullptr || node->type == PRIMARY_INPUT) return name;

  lsCursor gen;
  node_t *fanout;
  if (node->type == INTERNAL) {
    std::string outputs;
    int found = 0;
    foreach_fanout(node, gen, fanout) {
      // Outputs that only feed a latch are passed over.
      if (!network_po_is_true_output(network, fanout)) continue;
      if (found++ > 0) outputs += ',';
      outputs += mode_name(fanout);
    }
    if (found == 0) return name;
    return "{" + outputs + "}";
  }

  const char *shown = name;
  if (!network_po_is_true_output(network, node)) {
    node_t *driver = node_get_fanin(node, 0);
    int outputs = 0;
    foreach_fanout(driver, gen, fanout) {
      if (fanout->type == PRIMARY_OUTPUT) outputs++;
    }
    // An output that feeds a latch borrows its driver's name only when it is the driver's sole
    // primary output; with several, the shared name would not tell them apart.
    if (outputs == 1) shown = mode_name(driver);
  }
  return std::string("{") + shown + "}";
}
