// Fixture of the mapping tests that work on output networks made by the
// builder: what a node computes, read back from its cover, and the check
// that a node's record function agrees with its cover and fanins.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "netlist/netlist_test_support.h"

namespace maptest {

class MappedNetTest : public nettest_out::OutputNetTest {
 protected:
  // The function of `node` over the signal variables: primary inputs read
  // their registered variable, internal fanins their own function over the
  // signals (a new reference).
  bdd_handle over_signals(node_t *node) {
    if (node->type == PRIMARY_INPUT) {
      void *var = nullptr;
      EXPECT_TRUE(st_lookup(net->variables_by_name, node->name, &var)) << node->name;
      return bdd_retain(mgr, static_cast<bdd_handle>(var));
    }
    if (node->type == PRIMARY_OUTPUT) return over_signals(node_get_fanin(node, 0));
    std::vector<bdd_handle> pins;
    for (int i = 0; i < node->nin; i++) pins.push_back(pin(i));
    pins.push_back(nullptr);
    bdd_handle f = bdd_literals_check_fanin(mgr, node->cover, pins.data(), node->nin);
    for (int i = 0; i < node->nin; i++) {
      bdd_handle g = over_signals(node->fanin[i]);
      bdd_handle next = bdd_compose(mgr, f, pin(i), g);
      bdd_free(mgr, f);
      bdd_free(mgr, g);
      f = next;
    }
    return f;
  }
  // Whether the record's function is the node's cover read over the
  // support variables of that function, fanin i the i-th of them.
  bool record_matches_cover(node_t *node) {
    bdd_handle function = KVN_MAP(node)->function;
    std::vector<bdd_handle> support;
    bdd_support_vars(mgr, function, support);
    if (static_cast<int>(support.size()) != node->nin) return false;
    support.push_back(nullptr);
    bdd_handle read = bdd_literals_check_fanin(mgr, node->cover, support.data(), node->nin);
    bool same = read == function;
    bdd_free(mgr, read);
    return same;
  }
  int internal_count() { return network_count_internal(net->network); }
};

}  // namespace maptest
