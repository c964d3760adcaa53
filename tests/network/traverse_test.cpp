// Network traversal and dangling-node removal.
#include <gtest/gtest.h>

#include "network/network.h"
#include "network_helpers.h"

using namespace nettest;

namespace {

// PIs a, b; n1 = a b; n2 = n1' drives PO o; n3 = a + b dangles (added last).
struct TraversalNet {
  // Members are initialised in declaration order, so the network must come before its nodes and
  // each node after its fanins. The same order decides the node order that the tests below expect.
  network_t *net = network_record_new();
  node_t *a = add_pi(net, "a");
  node_t *b = add_pi(net, "b");
  node_t *n1 = add_internal(net, sop({a, b}, {"11"}, "n1"));
  node_t *n2 = add_internal(net, sop({n1}, {"0"}, "n2"));
  node_t *o = network_new_output_keep_name(net, n2);
  node_t *n3 = add_internal(net, sop({a, b}, {"1-", "-1"}, "n3"));
  // The output gets a fixed name here so that the expected lists can spell it out.
  TraversalNet() { network_change_node_name(net, o, util_strsav("o")); }
  ~TraversalNet() { network_free(net); }
};

TEST(TraversalTest, DfsListsFaninsFirstOutputsThenDanglingNodes) {
  TraversalNet t;
  array_t *order = network_dfs(t.net);
  // The walk goes from o back through n2 and n1 to the inputs and lists a node once its fanins are
  // listed. No output reaches n3, so it follows.
  EXPECT_EQ(array_names(order), "a b n1 n2 o n3");
  array_free(order);
}

TEST(TraversalTest, DfsListsAnUnusedInputAfterTheOutputCones) {
  TraversalNet t;
  add_pi(t.net, "spare");
  node_t *o2 = network_new_output_keep_name(t.net, t.b);
  array_t *order = network_dfs(t.net);
  // The cone of the second output holds only b, which is already listed, so the output alone is
  // added after o.
  EXPECT_EQ(array_names(order), std::string("a b n1 n2 o ") + o2->name + " n3 spare");
  array_free(order);
}

TEST(TraversalTest, TransitiveFanoutByLevel) {
  TraversalNet t;
  struct Case {
    int level;
    const char *expected;
  };
  // The level counts fanout steps from a, which is not listed itself: one step reaches n1 and n3,
  // two n2, three o. A node comes after the nodes it feeds, and a larger limit adds nothing.
  const Case cases[] = {{0, ""}, {1, "n1 n3"}, {2, "n2 n1 n3"}, {3, "o n2 n1 n3"}, {100, "o n2 n1 n3"}};
  for (const Case &c : cases) {
    array_t *tfo = network_tfo(t.a, c.level);
    EXPECT_EQ(array_names(tfo), c.expected) << c.level;
    array_free(tfo);
  }
}

TEST(TraversalDeathTest, CyclesAreFatal) {
  // n1 and n2 feed each other and n2 drives a PO.
  network_t *net = network_record_new();
  node_t *a = add_pi(net, "a");
  // Input a is given twice so that the second fanin slot can later be turned to n2, closing the
  // loop n1, n2, n1.
  node_t *n1 = add_internal(net, sop({a, a}, {"11"}, "n1"));
  node_t *n2 = add_internal(net, sop({n1}, {"0"}, "n2"));
  network_new_output_keep_name(net, n2);
  node_patch_fanin_at(n1, 1, n2);
  // The abort happens in a child process, so the same network can be used for the checks that
  // follow.
  EXPECT_EXIT(network_dfs(net), testing::KilledBySignal(SIGABRT),
              "^Fatal error: file dfs, line 49\nnetwork_dfs: network contains a cycle\n\n$");
  EXPECT_EXIT(network_tfo(a, 10), testing::KilledBySignal(SIGABRT),
              "^Fatal error: file dfs, line 181\nnetwork_tfo: network contains a cycle\n\n$");
  // Within two levels the cycle is not reached.
  array_t *near = network_tfo(a, 2);
  EXPECT_EQ(array_names(near), "n2 n1");
  array_free(near);
  // The slot goes back to a, so the network is free of cycles again before it is released.
  node_patch_fanin_at(n1, 1, a);
  network_free(net);
}

TEST(DanglingTest, RemovesInternalNodesUntilNothingChanges) {
  TraversalNet t;
  // m2 uses m1 and drives nothing; m1 comes first in `nodes`.
  node_t *m1 = add_internal(t.net, sop({t.a}, {"0"}, "m1"));
  add_internal(t.net, sop({m1}, {"0"}, "m2"));
  // On the first pass m1 still feeds m2, so it can go only after m2 has been removed. The result
  // is 1 although m1, m2 and n3 all go: it tells that something changed, not how much.
  EXPECT_EQ(network_drop_dangling_worker(t.net, 0, nullptr), 1);
  EXPECT_EQ(list_names(t.net->nodes), "a b n1 n2 o");
  EXPECT_EQ(network_drop_dangling_with_latches(t.net), 0);
}

TEST(DanglingTest, RemovesLatchesWhoseOutputDrivesNothing) {
  TraversalNet t;
  node_t *driver = add_internal(t.net, sop({t.a}, {"0"}, "drv"));
  node_t *lin = network_new_output_keep_name(t.net, driver);
  node_t *lout = add_pi(t.net, "lout");
  latch_t *latch;
  network_create_latch(t.net, &latch, lin, lout);

  int latches_removed = 0;
  // With the second argument 0 latches stay, and drv stays with them because it still feeds the
  // latch input.
  EXPECT_EQ(network_drop_dangling_worker(t.net, 0, &latches_removed), 1);  // n3 only
  EXPECT_EQ(latches_removed, 0);
  EXPECT_EQ(lsLength(t.net->latch), 1);

  // Now the latch goes along with its two terminals, which leaves drv without fanouts, so it is
  // removed in the same call.
  EXPECT_EQ(network_drop_dangling_worker(t.net, 1, &latches_removed), 1);
  EXPECT_EQ(latches_removed, 1);
  EXPECT_EQ(lsLength(t.net->latch), 0);
  EXPECT_EQ(network_find_node(t.net, "drv"), nullptr);
  EXPECT_EQ(network_find_node(t.net, "lout"), nullptr);
  EXPECT_EQ(list_names(t.net->nodes), "a b n1 n2 o");
  // The latch output was added as a primary input, so it must leave this list as well as the node
  // list.
  EXPECT_EQ(list_names(t.net->pi), "a b");
}

}  // namespace
