// The output network record and its builder: the record with its name
// tables, the signal inputs, the don't-care node, and the adders that make
// the gate node, the next-value output, the own-name output and the latch
// of every implemented signal.
//
// Exports: kvn_net_new, kvn_net_free, kvn_net_add_input,
// kvn_net_add_input_signal, kvn_net_add_feedback_input, kvn_create_DC_node,
// kvn_add_sgl_output, kvn_add_sgl_internal, kvn_add_mlt_output,
// kvn_add_mlt_internal, kvn_add_pair_output, kvn_add_pair_internal,
// kvn_add_sgl_output_by_name, kvn_add_sgl_internal_by_name,
// kvn_add_mlt_output_from_impl, kvn_add_mlt_internal_from_impl.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gatelib/gatelib.h"
#include "netlist/netlist.h"
#include "shell/shell.h"

namespace {

const char *const kSource = "kvn_network";

// The node name registered for a variable, or null.
const char *name_of_variable(kvn_net *net, bdd_handle var) {
  void *name;
  return st_lookup(net->names_by_variable, var, &name) ? static_cast<const char *>(name) : nullptr;
}

// The network node named after a variable, or null.
node_t *node_of_variable(kvn_net *net, bdd_handle var) {
  const char *name = name_of_variable(net, var);
  return name != nullptr ? network_find_node(net->network, name) : nullptr;
}

// Gives `node` the name; a name that another node has is fatal.
void set_node_name(kvn_net *net, node_t *node, const std::string &name) {
  if (network_find_node(net->network, name.c_str()) != nullptr) {
    kvn_fatal("the output network would have two nodes named %s", name.c_str());
  }
  network_change_node_name(net->network, node, util_strsav(name.c_str()));
}

// The support of f in the order the BDD package lists it.
std::vector<bdd_handle> support_of(kvn_net *net, bdd_handle f) {
  std::vector<bdd_handle> support;
  bdd_support_vars(net->manager, f, support);
  return support;
}

// A node of f over `fanins` (one per support variable, same order); a
// constant gives a node without fanins. Not added to the network.
node_t *node_over(kvn_net *net, bdd_handle f, std::vector<bdd_handle> support, std::vector<node_t *> &fanins) {
  int n = static_cast<int>(support.size());
  if (n == 0) return node_constant(f == bdd_const_one(net->manager) ? 1 : 0);
  support.push_back(nullptr);
  sf_family cover = bdd_literals_to_cover(net->manager, f, support.data(), n, 1);
  return node_from_cover(cover, node_fanin_array_copy(fanins.data(), n), n);
}

// A node computing f over the signal nodes of its support, added to the
// network.
node_t *function_node(kvn_net *net, bdd_handle f) {
  std::vector<bdd_handle> support = support_of(net, f);
  std::vector<node_t *> fanins;
  for (bdd_handle var : support) {
    node_t *node = node_of_variable(net, var);
    KVN_MAP_ASSERT(kSource, node != NULL);
    fanins.push_back(node);
  }
  node_t *node = node_over(net, f, support, fanins);
  network_add_node(net->network, node);
  return node;
}

// The node driving an input function: the signal node of a positive
// variable, else a function node of its own. A node of its own gets a
// record (`pair`: a pair record) and the collapse mark: `collapse`, or 1
// for an inverter.
node_t *input_function_node(kvn_net *net, bdd_handle f, int collapse, bool pair) {
  if (bdd_kind(net->manager, f) == 3) return node_of_variable(net, f);
  node_t *node = function_node(net, f);
  if (pair) {
    kvn_map_record_for_pair(net, node, f, nullptr, nullptr);
  } else {
    kvn_map_record_for_function(net, node, f, nullptr, nullptr);
  }
  KVN_MAP(node)->collapse = node_function(node) == NODE_INV ? 1 : collapse;
  return node;
}

// The present-value input of the signal whose input is named `name`.
std::string present_value_name(const std::string &name, bool output) {
  return output ? kvn_name_add_underscore(name) : name;
}

// The outputs and the latch of a signal whose next value `gate` computes:
// the next-value output, for an output signal the own-name output re-pointed
// to the present value, and the asynchronous latch. Returns `gate`.
node_t *finish_signal(kvn_net *net, node_t *gate, const std::string &name, bool output) {
  network_t *network = net->network;
  node_t *next = network_new_output_keep_name(network, gate);
  set_node_name(net, next, kvn_name_add_next(name));
  kvn_map_record_for_input(next, 3);

  node_t *pi = network_find_node(network, present_value_name(name, output).c_str());
  KVN_MAP_ASSERT(kSource, pi != NULL);
  if (output) {
    node_t *own = network_new_output_for(network, gate);
    set_node_name(net, own, kvn_name_feedback(name, 0));
    node_patch_fanin(own, gate, pi);
    kvn_map_record_for_input(own, 3);
  }
  latch_t *latch = nullptr;
  network_create_latch(network, &latch, next, pi);
  latch->synch_type = 5;
  return gate;
}

node_t *add_single(kvn_net *net, bdd_handle f, bdd_handle v, gate_class *cls, bool output) {
  const char *name = name_of_variable(net, v);
  KVN_MAP_ASSERT(kSource, name != NULL);
  node_t *gate = function_node(net, f);
  kvn_map_record_for_function(net, gate, f, bdd_depends_on(net->manager, f, v) ? v : nullptr, cls);
  return finish_signal(net, gate, name, output);
}

// The position of `var` in the pin-variable array, or -1.
int pin_index(kvn_net *net, bdd_handle var) {
  for (int j = 0; net->pin_variables[j] != nullptr; j++) {
    if (net->pin_variables[j] == var) return j;
  }
  return -1;
}

node_t *add_multi(kvn_net *net, bdd_handle G, bdd_handle a, const char *name, gate_class *cls, bdd_handle *F,
                  int count, const int *flags, bool output) {
  std::vector<bdd_handle> support = support_of(net, G);
  int out_supp = static_cast<int>(support.size());
  int num = count;
  bool has_feedback = false;
  for (bdd_handle var : support) has_feedback = has_feedback || (a != nullptr && var == a);
  if (has_feedback) {
    KVN_MAP_ASSERT(kSource, out_supp == num + 1);
  } else {
    KVN_MAP_ASSERT(kSource, out_supp == num);
  }
  std::vector<node_t *> fanins;
  for (bdd_handle var : support) {
    node_t *node;
    if (has_feedback && var == a) {
      node = network_find_node(net->network, present_value_name(name, output).c_str());
    } else {
      int k = pin_index(net, var) - 1;
      KVN_MAP_ASSERT(kSource, k >= 0 && k < num);
      node = input_function_node(net, F[k], flags[k], false);
    }
    KVN_MAP_ASSERT(kSource, node != NULL);
    fanins.push_back(node);
  }
  node_t *gate = node_over(net, G, support, fanins);
  network_add_node(net->network, gate);
  kvn_map_record_for_function(net, gate, G, has_feedback ? a : nullptr, cls);
  return finish_signal(net, gate, name, output);
}

node_t *add_pair(kvn_net *net, bdd_handle G, gate_class *cls, bdd_handle x, bdd_handle F0, bdd_handle p1,
                 bool output) {
  node_t *node_fi = input_function_node(net, F0, 0, true);
  KVN_MAP_ASSERT(kSource, node_fi != NULL);
  std::vector<bdd_handle> support = support_of(net, G);
  std::vector<node_t *> fanins;
  bool has_feedback = false;
  for (bdd_handle var : support) {
    node_t *node = var == p1 ? node_fi : node_of_variable(net, var);
    has_feedback = has_feedback || var == x;
    KVN_MAP_ASSERT(kSource, node != NULL);
    fanins.push_back(node);
  }
  node_t *gate = node_over(net, G, support, fanins);
  network_add_node(net->network, gate);
  kvn_map_record_for_pair(net, gate, G, has_feedback ? x : nullptr, cls);
  return finish_signal(net, gate, name_of_variable(net, x), output);
}

// The variable registered under `name`; a missing one breaks the builder.
bdd_handle variable_named(kvn_net *net, const std::string &name) {
  void *var = nullptr;
  st_lookup(net->variables_by_name, name.c_str(), &var);
  KVN_MAP_ASSERT(kSource, var != NULL);
  return static_cast<bdd_handle>(var);
}

// Frees the name strings of a table, kept as its keys or as its values.
void free_table_names(st_table *table, bool names_are_keys) {
  st_generator *gen = st_init_gen(table);
  const void *key;
  void *value;
  while (st_gen(gen, &key, &value)) util_free(names_are_keys ? const_cast<void *>(key) : value);
  st_free_gen(gen);
}

}  // namespace

// ---------------------------------------------------------------- the record

kvn_net *kvn_net_new(bdd_mgr *manager, char *model_name, bdd_handle *pin_variables, bdd_handle dont_care) {
  char *dot = std::strrchr(model_name, '.');
  if (dot != nullptr) *dot = '\0';
  kvn_net *net = new kvn_net();
  net->manager = manager;
  net->dont_care = dont_care != nullptr ? bdd_retain(manager, dont_care) : nullptr;
  net->pin_variables = pin_variables;
  net->network = network_record_new();
  network_rename(net->network, model_name);
  net->dc_node = nullptr;
  net->names_by_variable = st_init_table(st_ptrcmp, st_ptrhash);
  net->variables_by_name = st_init_table(st_strcmp, st_string_hash);
  net->mapped = 0;
  net->area = 0.0f;
  kvn_net_install_names();
  kvn_map_blif_dump = kvn_write_blif;
  return net;
}

void kvn_net_free(kvn_net *net) {
  node_free(net->dc_node);
  network_free(net->network);  // the nodes' mapping records go with them
  free_table_names(net->names_by_variable, false);
  st_free_table(net->names_by_variable);
  free_table_names(net->variables_by_name, true);
  st_free_table(net->variables_by_name);
  if (net->dont_care != nullptr) bdd_free(net->manager, net->dont_care);
  delete net;
}

node_t *kvn_net_add_input(kvn_net *net, bdd_handle var, const char *name, int init_value) {
  node_t *node = node_record_new();
  network_make_input(net->network, node);
  set_node_name(net, node, name);
  st_insert(net->names_by_variable, var, util_strsav(name));
  st_insert(net->variables_by_name, util_strsav(name), var);
  kvn_map_record_for_input(node, init_value);
  return node;
}

node_t *kvn_net_add_input_signal(kvn_net *net, bdd_handle var, const char *name, int init_value) {
  return kvn_net_add_input(net, var, name, init_value);
}

node_t *kvn_net_add_feedback_input(kvn_net *net, bdd_handle var, const char *name, int init_value) {
  return kvn_net_add_input(net, var, kvn_name_add_underscore(name).c_str(), init_value);
}

node_t *kvn_create_DC_node(kvn_net *net) {
  std::vector<bdd_handle> support = support_of(net, net->dont_care);
  std::vector<node_t *> fanins;
  for (bdd_handle var : support) {
    node_t *node = node_of_variable(net, var);
    KVN_MAP_ASSERT(kSource, node != NULL);
    fanins.push_back(node);
  }
  node_free(net->dc_node);
  net->dc_node = node_over(net, net->dont_care, support, fanins);
  return net->dc_node;
}

// ---------------------------------------------------------------- adders

node_t *kvn_add_sgl_output(kvn_net *net, bdd_handle f, bdd_handle v, gate_class *cls) {
  return add_single(net, f, v, cls, true);
}

node_t *kvn_add_sgl_internal(kvn_net *net, bdd_handle f, bdd_handle v, gate_class *cls) {
  return add_single(net, f, v, cls, false);
}

node_t *kvn_add_mlt_output(kvn_net *net, bdd_handle G, bdd_handle feedback, const char *name, gate_class *cls,
                           bdd_handle *F, int count, const int *flags) {
  return add_multi(net, G, feedback, name, cls, F, count, flags, true);
}

node_t *kvn_add_mlt_internal(kvn_net *net, bdd_handle G, bdd_handle feedback, const char *name, gate_class *cls,
                             bdd_handle *F, int count, const int *flags) {
  return add_multi(net, G, feedback, name, cls, F, count, flags, false);
}

node_t *kvn_add_pair_output(kvn_net *net, bdd_handle G, gate_class *cls, bdd_handle x, bdd_handle F0, bdd_handle p1) {
  return add_pair(net, G, cls, x, F0, p1, true);
}

node_t *kvn_add_pair_internal(kvn_net *net, bdd_handle G, gate_class *cls, bdd_handle x, bdd_handle F0,
                              bdd_handle p1) {
  return add_pair(net, G, cls, x, F0, p1, false);
}

node_t *kvn_add_sgl_output_by_name(kvn_net *net, bdd_handle f, const char *name) {
  return kvn_add_sgl_output(net, f, variable_named(net, kvn_name_add_underscore(name)), nullptr);
}

node_t *kvn_add_sgl_internal_by_name(kvn_net *net, bdd_handle f, const char *name) {
  return kvn_add_sgl_internal(net, f, variable_named(net, name), nullptr);
}

node_t *kvn_add_mlt_output_from_impl(kvn_net *net, gate_class *cls, const char *name, bdd_handle *F, const int *flags) {
  return kvn_add_mlt_output(net, cls->function, cls->feedback_variable, name, cls, F, cls->fanin, flags);
}

node_t *kvn_add_mlt_internal_from_impl(kvn_net *net, gate_class *cls, const char *name, bdd_handle *F,
                                       const int *flags) {
  return kvn_add_mlt_internal(net, cls->function, cls->feedback_variable, name, cls, F, cls->fanin, flags);
}
