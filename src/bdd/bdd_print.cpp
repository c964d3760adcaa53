// Equation printers of BDDs: a function becomes a minimised cover over its
// support, wrapped in a temporary node whose fanins carry the variable
// names, and is printed as the node's factored form with the node
// equation printers of the network package.
//
// Choices: the support is held in a vector (no limit of 999 variables); a
// constant is printed from a constant node (a cover of no variable), so the
// printer shows "-0-" or "-1-". The fanin nodes borrow the names of the
// variable-name table and give them back (cleared) before they are freed.
//
// Exports: bdd_print_sop, bdd_print_sop_verilog, bdd_cover_node,
// bdd_cover_node_free.
#include <cstdio>
#include <vector>

#include "bdd/bdd_int.h"
#include "network/network.h"

namespace {

void print_sop_with(FILE *stream, bdd_handle f, void (*printer)(FILE *, node_t *)) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  std::vector<bdd_handle> support;
  bdd_support_vars(mgr, f, support);
  int n = static_cast<int>(support.size());
  if (n == 0) {
    node_t *constant = node_constant(f == mgr->one ? 1 : 0);
    printer(stream, constant);
    node_free(constant);
    return;
  }
  node_t *node = bdd_cover_node(f, support);
  printer(stream, node);
  bdd_cover_node_free(node);
}

}  // namespace

node_t *bdd_cover_node(bdd_handle f, const std::vector<bdd_handle> &support) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  const int n = static_cast<int>(support.size());
  std::vector<node_t *> fanins;
  for (bdd_handle var : support) {
    node_t *fanin = node_record_new();
    fanin->type = PRIMARY_INPUT;
    fanin->name = const_cast<char *>(kvn_bdd_var_name(mgr, var));
    fanins.push_back(fanin);
  }
  std::vector<bdd_handle> vars(support);
  vars.push_back(nullptr);
  sf_family cover = bdd_literals_to_cover(mgr, f, vars.data(), n, 1);
  return node_from_cover(cover, node_fanin_array_copy(fanins.data(), n), n);
}

void bdd_cover_node_free(node_t *node) {
  for (int i = 0; i < node->nin; ++i) {
    node->fanin[i]->name = nullptr;
    node_free(node->fanin[i]);
  }
  node_free(node);
}

void bdd_print_sop(FILE *stream, bdd_handle f) { print_sop_with(stream, f, kvn_print_node_ff); }

void bdd_print_sop_verilog(FILE *stream, bdd_handle f) { print_sop_with(stream, f, kvn_print_node_verilog); }
