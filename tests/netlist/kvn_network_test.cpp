// The output network builder: names of the nodes of each signal kind, the
// latches, the records, the fanin order against the support order, the
// don't-care node, the multi and pair adders, and the builder's failures.
#include <gtest/gtest.h>

#include <string>

#include "gatelib/gatelib.h"
#include "netlist_test_support.h"
#include "network/network_helpers.h"

using nettest::list_names;
using nettest::fanin_names;

namespace {

// Builds small output networks through the adders and reads them back as node names, fanin lists,
// covers and records. A test calls make() first, then adds the inputs, then a gate, because a
// gate's fanins are looked up among the nodes already there. var() gives signal variables and
// pin() the auxiliary ones that gate functions can be written over. The network record is shared
// through the fixture, which frees the last one made.
class KvnNetworkTest : public nettest_out::OutputNetTest {};

TEST_F(KvnNetworkTest, ModelNameIsCutAtItsLastDot) {
  make("buf.g");
  EXPECT_STREQ(model, "buf");
  EXPECT_STREQ(network_name(net->network), "buf");
  // make() overwrites net, so the record before it is freed here first; the last one is left to
  // TearDown.
  kvn_net_free(net);
  make("a.b.g");
  EXPECT_STREQ(model, "a.b");
  kvn_net_free(net);
  make("plain");
  EXPECT_STREQ(network_name(net->network), "plain");
}

TEST_F(KvnNetworkTest, OutputSignalGetsInputNextOutputOwnOutputAndLatch) {
  make();
  bdd_handle a = var("a"), b = var("b");
  node_t *pa = kvn_net_add_input_signal(net, a, "a", 1);
  // The present value of b becomes an input named b_, which leaves the name b free for the
  // signal's own output.
  node_t *pb = kvn_net_add_feedback_input(net, b, "b", 0);
  kvn_create_DC_node(net);
  // The gate a b' drives b_next; the latch carries b_next back to b_, and the output b reads b_
  // rather than the gate.
  node_t *g = kvn_add_sgl_output_by_name(net, AND(a, NOT(b)), "b");
  EXPECT_EQ(list_names(net->network->pi), "a b_");
  EXPECT_EQ(list_names(net->network->po), "b_next b");
  node_t *next = find("b_next");
  node_t *own = find("b");
  ASSERT_NE(next, nullptr);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(node_get_fanin(next, 0), g);
  EXPECT_EQ(node_get_fanin(own, 0), pb);
  EXPECT_EQ(node_num_fanout(g), 1);  // the own-name output was moved to b_
  ASSERT_EQ(lsLength(net->network->latch), 1);
  latch_t *latch = latch_from_node(next);
  EXPECT_EQ(latch->latch_input, next);
  EXPECT_EQ(latch->latch_output, pb);
  EXPECT_EQ(latch->synch_type, 5);
  // Records: inputs carry their value, outputs 3, the gate its function
  // with the feedback variable it depends on.
  EXPECT_EQ(KVN_MAP(pa)->init_value, 1);
  EXPECT_EQ(KVN_MAP(pb)->init_value, 0);
  EXPECT_EQ(KVN_MAP(next)->init_value, 3);
  EXPECT_EQ(KVN_MAP(own)->init_value, 3);
  EXPECT_EQ(KVN_MAP(next)->function, nullptr);
  EXPECT_EQ(KVN_MAP(g)->fb, b);
  EXPECT_EQ(KVN_MAP(g)->class_, nullptr);
  // Fanin 0 is read as a and fanin 1 as b. BDDs of one manager are canonical, so equal handles
  // mean equal functions.
  EXPECT_EQ(bdd_literals_check_fanin(mgr, g->cover, std::vector<bdd_handle>{a, b, nullptr}.data(), 2),
            KVN_MAP(g)->function);
  EXPECT_EQ(fanin_names(g), "(a, b_)");
}

TEST_F(KvnNetworkTest, InternalSignalHasNoOwnOutput) {
  make();
  bdd_handle a = var("a"), m = var("m");
  kvn_net_add_input_signal(net, a, "a", 0);
  node_t *pm = kvn_net_add_input(net, m, "m", 0);
  node_t *g = kvn_add_sgl_internal_by_name(net, a, "m");
  EXPECT_EQ(list_names(net->network->pi), "a m");
  EXPECT_EQ(list_names(net->network->po), "m_next");
  EXPECT_EQ(latch_end(find("m_next")), pm);
  EXPECT_EQ(KVN_MAP(g)->fb, nullptr);  // a alone does not depend on m
  EXPECT_EQ(node_function(g), NODE_COPY);
}

TEST_F(KvnNetworkTest, SignalNamesEndingInUnderscoreOrNextLoseTheEnding) {
  make();
  bdd_handle a = var("a"), x = var("x_"), y = var("y_next");
  kvn_net_add_input_signal(net, a, "a", 0);
  // The ending is dropped before names are derived: x_ gives the stem x and so x_, x_next and x;
  // y_next gives the stem y and so y_, y_next and y.
  kvn_net_add_feedback_input(net, x, "x_", 0);
  kvn_net_add_feedback_input(net, y, "y_next", 0);
  kvn_add_sgl_output_by_name(net, a, "x_");
  kvn_add_sgl_output_by_name(net, NOT(a), "y_next");
  EXPECT_EQ(list_names(net->network->pi), "a x_ y_");
  EXPECT_EQ(list_names(net->network->po), "x_next x y_next y");
}

TEST_F(KvnNetworkTest, FaninsFollowTheSupportOrder) {
  make();
  bdd_handle a = var("a"), b = var("b"), c = var("c");
  for (const char *name : {"a", "b", "c"}) kvn_net_add_input_signal(net, var(name), name, 0);
  kvn_net_add_input(net, var("m"), "m", 0);
  // (a ? c : b): the support lists a, then c (then-branch first), then b.
  bdd_handle f = bdd_if_then_else(mgr, a, c, b);
  node_t *g = kvn_add_sgl_internal_by_name(net, f, "m");
  std::vector<bdd_handle> support;
  bdd_support_vars(mgr, f, support);
  ASSERT_EQ(support.size(), 3u);
  EXPECT_EQ(support[1], c);
  // Cover columns and fanins have to share this order; with b and c exchanged in one of them
  // alone, the node would compute a ? b : c.
  EXPECT_EQ(fanin_names(g), "(a, c, b)");
  support.push_back(nullptr);
  EXPECT_EQ(bdd_literals_check_fanin(mgr, g->cover, support.data(), 3), f);
}

TEST_F(KvnNetworkTest, DontCareNodeStaysOutsideTheNetwork) {
  bdd_handle a = var("a"), b = var("b");
  make("m", AND(a, b));
  node_t *pa = kvn_net_add_input_signal(net, a, "a", 0);
  node_t *pb = kvn_net_add_input_signal(net, b, "b", 0);
  node_t *dc = kvn_create_DC_node(net);
  EXPECT_EQ(net->dc_node, dc);
  EXPECT_EQ(dc->network, nullptr);
  EXPECT_EQ(fanin_names(dc), "(a, b)");
  // The don't-care node has a and b as fanins without being entered in their fanouts, so the
  // inputs look unused to the network.
  EXPECT_EQ(node_num_fanout(pa), 0);
  EXPECT_EQ(node_num_fanout(pb), 0);
  EXPECT_EQ(network_count_internal(net->network), 0);
  // An empty don't-care set gives the constant-0 node.
  kvn_net_free(net);
  make("m");
  EXPECT_EQ(node_function(kvn_create_DC_node(net)), NODE_0);
}

TEST_F(KvnNetworkTest, MultiAdderDrivesEachPinWithItsInputFunction) {
  make();
  bdd_handle a = var("a"), b = var("b"), c = var("c"), x = var("x");
  node_t *pa = kvn_net_add_input_signal(net, a, "a", 0);
  kvn_net_add_input_signal(net, b, "b", 0);
  kvn_net_add_input_signal(net, c, "c", 0);
  node_t *px = kvn_net_add_feedback_input(net, x, "x", 0);
  // G = $1 ? $3 : $2 lists its support as $1, $3, $2: input 2 (b + c)
  // drives the fanin of $3 although it stands second.
  bdd_handle G = bdd_if_then_else(mgr, pin(1), pin(3), pin(2));
  // F[k] belongs to pin k + 1. With the support $1, $3, $2 the fanins are therefore F[0] = a, F[2]
  // = b + c and F[1] = b'.
  bdd_handle F[3] = {a, NOT(b), OR(b, c)};
  const int flags[3] = {0, 0, 1};
  int class_stand_in = 0;
  gate_class *cls = reinterpret_cast<gate_class *>(&class_stand_in);  // read by nobody here
  node_t *g = kvn_add_mlt_output(net, G, nullptr, "x", cls, F, 3, flags);
  ASSERT_EQ(node_num_fanin(g), 3);
  // F[0] is a plain signal variable, so the gate reads the input node itself and no node is made
  // between them.
  EXPECT_EQ(node_get_fanin(g, 0), pa);
  node_t *sum = node_get_fanin(g, 1);
  node_t *inverter = node_get_fanin(g, 2);
  EXPECT_EQ(KVN_MAP(sum)->function, F[2]);
  EXPECT_EQ(KVN_MAP(sum)->collapse, 1);
  EXPECT_EQ(node_function(inverter), NODE_INV);
  EXPECT_EQ(KVN_MAP(inverter)->function, F[1]);
  EXPECT_EQ(KVN_MAP(inverter)->collapse, 1);  // an inverter always collapses
  EXPECT_EQ(KVN_MAP(g)->function, G);
  EXPECT_EQ(KVN_MAP(g)->fb, nullptr);
  EXPECT_EQ(KVN_MAP(g)->class_, cls);
  EXPECT_EQ(latch_end(find("x_next")), px);
  EXPECT_EQ(node_get_fanin(find("x"), 0), px);
}

TEST_F(KvnNetworkTest, MultiAdderWithFeedbackPinReadsThePresentValue) {
  make();
  bdd_handle a = var("a"), b = var("b"), m = var("m");
  kvn_net_add_input_signal(net, a, "a", 0);
  kvn_net_add_input_signal(net, b, "b", 0);
  node_t *pm = kvn_net_add_input(net, m, "m", 0);
  // A C-element over pins: $1 $2 + $0 ($1 + $2).
  bdd_handle G = OR(AND(pin(1), pin(2)), AND(pin(0), OR(pin(1), pin(2))));
  bdd_handle F[2] = {a, b};
  const int flags[2] = {0, 0};
  gate_class cls{};
  cls.function = G;
  cls.feedback_variable = pin(0);
  // The feedback pin is not counted: G has three support variables, $0, $1 and $2, against two
  // input functions.
  cls.fanin = 2;
  cls.kind = 1;
  node_t *g = kvn_add_mlt_internal_from_impl(net, &cls, "m", F, flags);
  EXPECT_EQ(fanin_names(g), "(m, a, b)");
  EXPECT_EQ(KVN_MAP(g)->class_, &cls);
  EXPECT_EQ(node_get_fanin(g, 0), pm);
  // The record keeps pin 0 rather than the variable m, because its function is written over pins;
  // the fanin m is what ties that pin to the signal.
  EXPECT_EQ(KVN_MAP(g)->fb, pin(0));
  EXPECT_EQ(list_names(net->network->po), "m_next");
}

TEST_F(KvnNetworkTest, PairAdderConnectsTheInnerFunctionToItsPin) {
  make();
  bdd_handle a = var("a"), b = var("b"), x = var("x");
  kvn_net_add_input_signal(net, a, "a", 0);
  kvn_net_add_input_signal(net, b, "b", 0);
  node_t *px = kvn_net_add_feedback_input(net, x, "x", 0);
  bdd_handle G = OR(pin(1), AND(x, a));  // outer function over $1, x and a
  bdd_handle F0 = AND(a, b);
  // x is passed as the variable of the signal, from which the names x_next and x follow, and
  // pin(1) as the place where F0 enters G.
  node_t *g = kvn_add_pair_output(net, G, nullptr, x, F0, pin(1));
  std::vector<bdd_handle> support;
  bdd_support_vars(mgr, G, support);
  ASSERT_EQ(node_num_fanin(g), 3);
  for (int i = 0; i < 3; i++) {
    node_t *fanin = node_get_fanin(g, i);
    bdd_handle v = support[static_cast<size_t>(i)];
    if (v == x) {
      EXPECT_EQ(fanin, px);
    } else if (v == a) {
      EXPECT_EQ(fanin, find("a"));
    } else {
      ASSERT_EQ(v, pin(1));
      EXPECT_EQ(KVN_MAP(fanin)->function, F0);
      EXPECT_EQ(KVN_MAP(fanin)->collapse, 0);
      EXPECT_EQ(KVN_MAP(fanin)->class_, nullptr);
    }
  }
  EXPECT_EQ(KVN_MAP(g)->fb, x);
  EXPECT_EQ(KVN_MAP(g)->pair_class, nullptr);
  EXPECT_EQ(list_names(net->network->po), "x_next x");
}

TEST_F(KvnNetworkTest, ClashingDerivedNamesStopTheRun) {
  make();
  bdd_handle a = var("x_next"), x = var("x");
  kvn_net_add_input_signal(net, a, "x_next", 0);
  kvn_net_add_feedback_input(net, x, "x", 0);
  // EXPECT_EXIT runs the call in a child process, so the network here stays unchanged and the next
  // check starts from it. The input x_next already holds the name that the next output of x would
  // take.
  EXPECT_EXIT(kvn_add_sgl_output_by_name(net, a, "x"), testing::ExitedWithCode(1),
              "^\\*\\*\\* FATAL ERROR: the output network would have two nodes named x_next\n$");
  EXPECT_EXIT(kvn_net_add_input_signal(net, var("b"), "x_", 0), testing::ExitedWithCode(1),
              "two nodes named x_\n$");
}

TEST_F(KvnNetworkTest, BrokenInvariantsAbort) {
  make();
  bdd_handle a = var("a");
  kvn_net_add_input_signal(net, a, "a", 0);
  kvn_net_add_input(net, var("m"), "m", 0);
  bdd_handle F[1] = {a};
  const int flags[1] = {0};
  // G reads two pins but one function is given, so the support size 2 differs from num = 1.
  EXPECT_DEATH(kvn_add_mlt_internal(net, AND(pin(1), pin(2)), nullptr, "m", nullptr, F, 1, flags),
               "kvn_network:[0-9]+: add_multi: Assertion `out_supp == num' failed.");
  // With a feedback pin the support must be one larger than num: here $0 $1 has 2 variables while
  // num = 2 asks for 3.
  EXPECT_DEATH(kvn_add_mlt_internal(net, AND(pin(0), pin(1)), pin(0), "m", nullptr, F, 2, flags),
               "Assertion `out_supp == num \\+ 1' failed.");
  // No input was added for this variable, so the fanin lookup finds no node.
  EXPECT_DEATH(kvn_add_sgl_internal_by_name(net, var("unknown"), "m"), "Assertion `node != NULL' failed.");
}

}  // namespace
