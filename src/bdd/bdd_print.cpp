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
// Exports: bdd_print_sop, bdd_print_sop_verilog.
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
  std::vector<node_t *> fanins;
  for (bdd_handle var : support) {
    node_t *fanin = node_record_new();
    fanin->type = PRIMARY_INPUT;
    fanin->name = const_cast<char *>(kvn_bdd_var_name(mgr, var));
    fanins.push_back(fanin);
  }
  support.push_back(nullptr);
  sf_family cover = bdd_literals_to_cover(mgr, f, support.data(), n, 1);
  node_t *node = node_from_cover(cover, node_fanin_array_copy(fanins.data(), n), n);
  printer(stream, node);
  for (node_t *fanin : fanins) {
    fanin->name = nullptr;
    node_free(fanin);
  }
  node_free(node);
}

}  // namespace

void bdd_print_sop(FILE *stream, bdd_handle f) { print_sop_with(stream, f, kvn_print_node_ff); }

void bdd_print_sop_verilog(FILE *stream, bdd_handle f) { print_sop_with(stream, f, kvn_print_node_verilog); }
