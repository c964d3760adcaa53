// Small builders and readers shared by the network package tests.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "network/network.h"

namespace nettest {

// A new UNATTACHED node named `name` (null: unnamed) without function.
inline node_t *named(const char *name) {
  node_t *node = node_record_new();
  if (name != nullptr) node->name = util_strsav(name);
  return node;
}

// A primary input named `name`, added to `network`.
inline node_t *add_pi(network_t *network, const char *name) {
  node_t *node = named(name);
  network_make_input(network, node);
  return node;
}

// A cover over `nin` fanins from cubes written one character per fanin:
// '1' positive literal, '0' complemented literal, '-' absent.
inline sf_family cover_of(int nin, const std::vector<std::string> &cubes) {
  sf_family cover = sf_new(static_cast<int>(cubes.size()) + 1, 2 * nin);
  for (const std::string &text : cubes) {
    sf_set cube = sf_push_new(cover);
    for (int i = 0; i < nin; i++) cube_set_pair(cube, i, text[i] == '1' ? 2 : text[i] == '0' ? 1 : 3);
  }
  return cover;
}

// An UNATTACHED node over `fanins` (in that order) with the given cubes,
// not normalised.
inline node_t *sop(const std::vector<node_t *> &fanins, const std::vector<std::string> &cubes,
                   const char *name = nullptr) {
  int n = static_cast<int>(fanins.size());
  node_t **array = n > 0 ? node_fanin_array_copy(const_cast<node_t **>(fanins.data()), n) : nullptr;
  node_t *node = node_from_cover(cover_of(n, cubes), array, n);
  if (name != nullptr) node->name = util_strsav(name);
  return node;
}

// Adds `node` (with fanins already set) to `network` as an internal node.
inline node_t *add_internal(network_t *network, node_t *node) {
  network_add_node(network, node);
  return node;
}

// The long names of the node's fanins, "(a, b)".
inline std::string fanin_names(node_t *node) {
  std::string out = "(";
  for (int i = 0; i < node->nin; i++) {
    if (i > 0) out += ", ";
    out += node->fanin[i]->name != nullptr ? node->fanin[i]->name : "?";
  }
  return out + ")";
}

// The cover as "[a c, b' d]" in cube order, literals in fanin order; a cube
// without literals reads "1".
inline std::string cover_text(node_t *node) {
  std::string out = "[";
  for (int c = 0; c < node->cover->count; c++) {
    if (c > 0) out += ", ";
    sf_set cube = sf_get(node->cover, c);
    std::string term;
    for (int i = 0; i < node->nin; i++) {
      int pair = cube_pair(cube, i);
      if (pair == 3) continue;
      if (!term.empty()) term += " ";
      term += node->fanin[i]->name != nullptr ? node->fanin[i]->name : "?";
      if (pair == 1) term += "'";
      if (pair == 0) term += "!";
    }
    out += term.empty() ? "1" : term;
  }
  return out + "]";
}

// The fanout entries of `node` as "{n,2} {n,0}" in list order.
inline std::string fanout_text(node_t *node) {
  std::string out;
  lsCursor gen = lsStart(node->fanout);
  lsGeneric data;
  while (lsNext(gen, &data, LS_NH) == LS_OK) {
    fanout_entry *entry = static_cast<fanout_entry *>(data);
    if (!out.empty()) out += " ";
    out += "{" + std::string(entry->fanout->name) + "," + std::to_string(entry->pin) + "}";
  }
  lsFinish(gen);
  return out;
}

// The long names of the items of a list of nodes, space separated.
inline std::string list_names(lsList list) {
  std::string out;
  lsCursor gen;
  node_t *node;
  lsForeachItem(list, gen, node) {
    if (!out.empty()) out += " ";
    out += node->name;
  }
  return out;
}

// The long names of the nodes of an array, space separated.
inline std::string array_names(array_t *array) {
  std::string out;
  for (int i = 0; i < array_n(array); i++) {
    if (!out.empty()) out += " ";
    out += array_fetch(node_t *, array, i)->name;
  }
  return out;
}

// What `printer` writes for `node`.
inline std::string printed_with(void (*printer)(FILE *, node_t *), node_t *node) {
  char *buffer = nullptr;
  size_t size = 0;
  FILE *stream = open_memstream(&buffer, &size);
  printer(stream, node);
  std::fclose(stream);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

// What ft_print_node writes for `node`.
inline std::string printed(node_t *node) { return printed_with(ft_print_node, node); }

// Primary inputs a..e of one network, created in that order, and the nodes
// a test makes, freed with the network when the fixture goes.
struct Inputs {
  network_t *net = network_record_new();
  node_t *a = add_pi(net, "a");
  node_t *b = add_pi(net, "b");
  node_t *c = add_pi(net, "c");
  node_t *d = add_pi(net, "d");
  node_t *e = add_pi(net, "e");
  std::vector<node_t *> owned;
  ~Inputs() {
    for (node_t *node : owned) node_free(node);
    network_free(net);
  }
  node_t *own(node_t *node) {
    owned.push_back(node);
    return node;
  }
  // A lone node in normal form (as node algebra leaves it).
  node_t *normal(const std::vector<node_t *> &fanins, const std::vector<std::string> &cubes) {
    node_t *node = own(sop(fanins, cubes));
    node_clear_base_flags(node);
    return node;
  }
};

// Values of the leaves of an evaluation.
using Assignment = std::map<const node_t *, bool>;

// The value of the node's cover under `values` (every fanin must have one).
inline bool eval_cover(node_t *node, const Assignment &values) {
  for (int c = 0; c < node->cover->count; c++) {
    sf_set cube = sf_get(node->cover, c);
    bool holds = true;
    for (int i = 0; i < node->nin && holds; i++) {
      int pair = cube_pair(cube, i);
      bool v = values.at(node->fanin[i]);
      holds = pair == 3 || (pair == 2 && v) || (pair == 1 && !v);
    }
    if (holds) return true;
  }
  return false;
}

// The value of a factored-form tree of `node` under `values`.
inline bool eval_form(node_t *node, const factored_form *form, const Assignment &values) {
  switch (form->type) {
    case FT_ZERO: return false;
    case FT_ONE: return true;
    case FT_LEAF: return values.at(node->fanin[form->index]);
    case FT_INV: return !eval_form(node, form->first_child, values);
    case FT_AND:
      for (const factored_form *c = form->first_child; c != nullptr; c = c->next_sibling) {
        if (!eval_form(node, c, values)) return false;
      }
      return true;
    default:
      for (const factored_form *c = form->first_child; c != nullptr; c = c->next_sibling) {
        if (eval_form(node, c, values)) return true;
      }
      return false;
  }
}

// Every assignment of `inputs`, as a list.
inline std::vector<Assignment> all_assignments(const std::vector<node_t *> &inputs) {
  std::vector<Assignment> out;
  for (unsigned bits = 0; bits < (1u << inputs.size()); bits++) {
    Assignment values;
    for (size_t i = 0; i < inputs.size(); i++) values[inputs[i]] = ((bits >> i) & 1u) != 0;
    out.push_back(values);
  }
  return out;
}

// A random sum of 1..max_cubes cubes over `inputs` (each literal present
// with probability 1/2, either phase), unnormalised.
inline node_t *random_sop(std::mt19937 &rng, const std::vector<node_t *> &inputs, int max_cubes) {
  int cubes = 1 + static_cast<int>(rng() % static_cast<unsigned>(max_cubes));
  std::vector<std::string> text;
  for (int c = 0; c < cubes; c++) {
    std::string cube;
    for (size_t i = 0; i < inputs.size(); i++) {
      unsigned r = rng() % 4;
      cube += r == 0 ? '1' : r == 1 ? '0' : '-';
    }
    text.push_back(cube);
  }
  return sop(inputs, text);
}

}  // namespace nettest
