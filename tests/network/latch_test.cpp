// Latches: creating on a direct connection or between an output and an
// input, deleting, connecting the pair again, the latch queries, and the
// checks of each operation.
#include <gtest/gtest.h>

#include "network/network.h"
#include "network_helpers.h"

using namespace nettest;

namespace {

// The chain is x -> d -> o with d = x'. The tests split the connection x -> d with a latch, or use
// o as a ready latch input.
struct LatchNet {
  network_t *net = network_record_new();
  node_t *x = add_pi(net, "x");
  node_t *d = add_internal(net, sop({x}, {"0"}, "d"));
  node_t *o = network_new_output_keep_name(net, d);
  ~LatchNet() { network_free(net); }
};

TEST(LatchTest, NewRecordDefaults) {
  latch_t *latch = latch_record_new();
  EXPECT_EQ(latch->initial_value, 3);
  EXPECT_EQ(latch->current_value, 3);
  EXPECT_EQ(latch->synch_type, 6);
  EXPECT_EQ(latch->latch_input, nullptr);
  EXPECT_EQ(latch->gate, nullptr);
  EXPECT_EQ(latch->control, nullptr);
  latch_record_free(latch);
  // Freeing a null record is accepted and does nothing.
  latch_record_free(nullptr);
}

// Follows one connection through the whole cycle: split by a latch, latch removed, ends joined
// again. The net must finish as it began.
TEST(LatchTest, RoundTripOnADirectConnection) {
  LatchNet t;
  std::string x_short = t.x->short_name;
  latch_t *latch;
  // x feeds d directly, so the call cuts that connection: a new output takes x, a new input feeds
  // d, and the latch joins the two. The names of x must survive this.
  network_create_latch(t.net, &latch, t.x, t.d);
  node_t *po = latch->latch_input;
  node_t *pi = latch->latch_output;
  EXPECT_EQ(po->type, PRIMARY_OUTPUT);
  EXPECT_EQ(pi->type, PRIMARY_INPUT);
  EXPECT_EQ(po->fanin[0], t.x);
  EXPECT_EQ(t.d->fanin[0], pi);
  EXPECT_STREQ(t.x->name, "x");
  EXPECT_EQ(t.x->short_name, x_short);
  EXPECT_EQ(latch_from_node(po), latch);
  EXPECT_EQ(latch_from_node(pi), latch);
  EXPECT_EQ(latch_end(po), pi);
  EXPECT_EQ(latch_end(pi), po);
  // A node of the network that is no latch end gives null, whereas a node outside a network ends
  // the run.
  EXPECT_EQ(latch_end(t.d), nullptr);
  EXPECT_EQ(lsLength(t.net->latch), 1);

  latch_t *again;
  // Asking again for the same pair returns the existing record and adds nothing to the list.
  network_create_latch(t.net, &again, po, pi);
  EXPECT_EQ(again, latch);
  EXPECT_EQ(lsLength(t.net->latch), 1);

  EXPECT_FALSE(network_po_is_true_output(t.net, po));
  EXPECT_FALSE(network_pi_is_true_input(t.net, pi));
  latch_t *found = nullptr;
  // The result is 0 for a latch end, with its latch stored through the pointer, and 1 for other
  // nodes.
  EXPECT_EQ(network_not_latch_end(t.net, po, &found), 0);
  EXPECT_EQ(found, latch);
  EXPECT_EQ(network_not_latch_end(t.net, t.d, &found), 1);

  // Deletes the latch alone. Both end nodes stay in the network and count as a true output and a
  // true input from here on, which network_connect needs below.
  network_delete_latch(t.net, latch);
  EXPECT_EQ(lsLength(t.net->latch), 0);
  EXPECT_EQ(latch_from_node(po), nullptr);
  EXPECT_TRUE(network_po_is_true_output(t.net, po));
  EXPECT_TRUE(network_pi_is_true_input(t.net, pi));

  // Joining the pair removes both nodes and wires d to x again, so the counts return to one
  // internal node, one input x and one output o.
  network_connect(po, pi);
  EXPECT_EQ(t.d->fanin[0], t.x);
  EXPECT_EQ(network_count_internal(t.net), 1);
  EXPECT_EQ(network_num_pi(t.net), 1);
  EXPECT_EQ(network_num_po(t.net), 1);
  EXPECT_EQ(fanout_text(t.x), "{d,0}");
}

TEST(LatchTest, LatchBetweenAnOutputAndAnInput) {
  LatchNet t;
  node_t *z = add_pi(t.net, "z");
  latch_t *latch;
  // Both ends exist already, so they are used as they are and no connection is cut.
  network_create_latch(t.net, &latch, t.o, z);
  EXPECT_EQ(latch->latch_input, t.o);
  EXPECT_EQ(latch->latch_output, z);
  EXPECT_EQ(lsLength(t.net->latch), 1);
}

TEST(LatchTest, CountsOnlyLatchFeedingOutputs) {
  LatchNet t;
  node_t *free_out = network_new_output_keep_name(t.net, t.d);  // a true output first
  node_t *z = add_pi(t.net, "z");
  // Starts as a non-null pointer so that the reset to null on a count of zero can be seen.
  node_t *first = t.x;
  EXPECT_EQ(io_count_latch_feeding_pos(t.d, &first), 0);
  EXPECT_EQ(first, nullptr);
  latch_t *latch;
  network_create_latch(t.net, &latch, t.o, z);
  node_t *second = network_new_output_keep_name(t.net, t.d);
  node_t *y = add_pi(t.net, "y");
  network_create_latch(t.net, &latch, second, y);
  // d now drives three outputs: free_out, which feeds no latch and is left out, and the two latch
  // inputs. The pointer receives the first of these two.
  EXPECT_EQ(io_count_latch_feeding_pos(t.d, &first), 2);
  EXPECT_EQ(first, t.o);
  // The pointer may be null when the count alone is wanted.
  EXPECT_EQ(io_count_latch_feeding_pos(t.d, nullptr), 2);
  EXPECT_EQ(io_count_latch_feeding_pos(free_out, &first), 0);
}

TEST(LatchTest, ConnectWiresEveryUseOfTheInput) {
  network_t *net = network_record_new();
  node_t *x = add_pi(net, "x");
  node_t *i = add_pi(net, "i");
  // i is on pins 0 and 2 of n and on the pin of m, so the connection has to move three uses, two
  // of them in one node.
  node_t *n = add_internal(net, sop({i, x, i}, {"11-", "--0"}, "n"));
  node_t *m = add_internal(net, sop({i}, {"0"}, "m"));
  node_t *o = network_new_output_keep_name(net, x);
  network_connect(o, i);
  EXPECT_EQ(fanin_names(n), "(x, x, x)");
  EXPECT_EQ(fanin_names(m), "(x)");
  // Three pins of n and one of m make four. The entry for o is gone, because network_connect
  // deletes both nodes it joins.
  EXPECT_EQ(node_num_fanout(x), 4);
  EXPECT_EQ(network_find_node(net, "i"), nullptr);
  EXPECT_EQ(network_num_po(net), 0);
  network_free(net);
}

TEST(LatchDeathTest, CreateLatchChecksInOrder) {
  LatchNet t;
  network_t *other = network_record_new();
  node_t *z = add_pi(t.net, "z");
  node_t *y = add_pi(t.net, "y");
  // The nodes do share a network, but not the one passed in, and this is tested before their types
  // are looked at.
  EXPECT_DEATH(
      {
        latch_t *l;
        network_create_latch(other, &l, t.o, z);
      },
      "^Fatal error: file net_seq, line 67\nnetwork_create_latch: nodes must both belong to the given network\n$");
  // An internal node and an input that does not feed it form neither a direct connection nor an
  // output and input pair.
  EXPECT_DEATH(
      {
        latch_t *l;
        network_create_latch(t.net, &l, t.d, z);
      },
      "^Fatal error: file net_seq, line 107\nnetwork_create_latch: latch cannot be added between those two "
      "node types\n$");
  latch_t *latch;
  // Made in the parent process, so the checks below meet an existing latch between o and z.
  network_create_latch(t.net, &latch, t.o, z);
  EXPECT_DEATH(
      {
        latch_t *l;
        network_create_latch(t.net, &l, t.o, y);
      },
      "^Fatal error: file net_seq, line 93\nnetwork_create_latch: input node is already part of a latch\n$");
  // A fresh output gets past the check on the input side, so the one on z is reached.
  node_t *o2 = network_new_output_keep_name(t.net, t.x);
  EXPECT_DEATH(
      {
        latch_t *l;
        network_create_latch(t.net, &l, o2, z);
      },
      "^Fatal error: file net_seq, line 96\nnetwork_create_latch: output node is already part of a latch\n$");
  // A latch end cannot be deleted while its latch exists; the latch has to be removed first.
  EXPECT_DEATH(network_delete_node(t.net, z),
               "^Fatal error: file network_util, line 320\nnetwork_delete_node_gen: node is still part of a latch\n$");
  network_free(other);
}

TEST(LatchDeathTest, DeleteLatchChecks) {
  LatchNet t;
  network_t *other = network_record_new();
  // Built by hand and not entered in a network, so its fields can be filled step by step to reach
  // one check after the other.
  latch_t *orphan = latch_record_new();
  EXPECT_DEATH(network_delete_latch(t.net, orphan),
               "^Fatal error: file net_seq, line 121\nnetwork_delete_latch: attempt to delete latch with no input\n$");
  // With an input set the first check passes, and the network of that input is compared with the
  // one given.
  orphan->latch_input = t.o;
  EXPECT_DEATH(network_delete_latch(other, orphan),
               "^Fatal error: file net_seq, line 124\nnetwork_delete_latch: attempt to delete latch not in network\n$");
  // Here input and network agree, but the record was not made by network_create_latch, so the run
  // ends in an assertion.
  EXPECT_DEATH(network_delete_latch(t.net, orphan), "Assertion failed");
  // The network does not hold this record, so freeing the network would not release it.
  latch_record_free(orphan);
  network_free(other);
}

TEST(LatchDeathTest, DisconnectAndConnectChecks) {
  LatchNet t;
  network_t *other = network_record_new();
  node_t *foreign = add_pi(other, "f");
  // Two nodes without a network compare as equal, so they pass the test for the same network and
  // reach the next one, which asks for a network at all.
  node_t *lone1 = named("l1");
  node_t *lone2 = named("l2");
  node_t *output;
  node_t *input;
  EXPECT_DEATH(network_disconnect(t.x, foreign, &output, &input),
               "^Fatal error: file net_seq, line 168\nnetwork_disconnect: node1 and node2 do not belong to the same "
               "network\n$");
  EXPECT_DEATH(
      network_disconnect(lone1, lone2, &output, &input),
      "^Fatal error: file net_seq, line 171\nnetwork_disconnect: node1 and node2 do not belong to a network\n$");
  EXPECT_DEATH(network_connect(t.o, foreign),
               "^Fatal error: file net_seq, line 192\nnetwork_connect: node1 and node2 do not belong to the same "
               "network\n$");
  EXPECT_DEATH(network_connect(lone1, lone2),
               "^Fatal error: file net_seq, line 195\nnetwork_connect: node1 and node2 do not belong to a network\n$");
  // The node types are checked after the networks, node1 before node2. So d fails as node1 here,
  // and in the next check o passes and d fails as node2.
  EXPECT_DEATH(network_connect(t.d, t.x),
               "^Fatal error: file net_seq, line 198\nnetwork_connect: node1 not a PRIMARY OUTPUT\n$");
  EXPECT_DEATH(network_connect(t.o, t.d),
               "^Fatal error: file net_seq, line 201\nnetwork_connect: node2 not a PRIMARY INPUT\n$");
  EXPECT_DEATH(latch_end(lone1), "^Fatal error: file net_seq, line 24\nlatch_end: node not part of a network\n$");
  EXPECT_DEATH(latch_from_node(lone1),
               "^Fatal error: file latch, line 68\nlatch_from_node: node not part of a network\n$");
  EXPECT_DEATH(
      {
        latch_t *l;
        network_not_latch_end(other, t.x, &l);
      },
      "");
  node_free(lone1);
  node_free(lone2);
  network_free(other);
}

TEST(LatchDeathTest, ConnectRefusesCombinationalCycles) {
  // i -> m -> n -> o: joining o to i would feed n its own output.
  network_t *net = network_record_new();
  node_t *i = add_pi(net, "i");
  node_t *m = add_internal(net, sop({i}, {"0"}, "m"));
  node_t *n = add_internal(net, sop({m}, {"0"}, "n"));
  node_t *o = network_new_output_keep_name(net, n);
  // The driver n depends on i through m, so the search for a path has to go further than the
  // direct fanouts of i.
  EXPECT_DEATH(network_connect(o, i),
               "^Fatal error: file net_seq, line 213\nnetwork_connect: connection would result in combinational "
               "cycles\n$");
  // The driver is itself a direct fanout of the input.
  node_t *o2 = network_new_output_keep_name(net, m);
  // Joining o2 to i would make m read its own output.
  EXPECT_DEATH(network_connect(o2, i), "line 213");
  network_free(net);
}

}  // namespace
