// Collapsing and fake memory elements: the substitution of a fanin into a
// node (its function, feedback, classes and names), the collapsing of the
// builder's marks with and without -keepinternal, and the removal of
// latches: outputs stay, loops stay, the driver takes the signal's name (a
// buffer takes it from an input).
#include <gtest/gtest.h>

#include <string>

#include "gatelib/gatelib.h"
#include "mapping/mapping.h"
#include "mapping_net_fixture.h"
#include "shell/shell.h"

namespace {

class KvnMapCollapseTest : public maptest::MappedNetTest {
 protected:
  // A C-element class over pins: $1 $2 + $0 ($1 + $2), feedback $0.
  void celement_class() {
    cls.name = "c2";
    cls.kind = 1;
    cls.function = OR(AND(pin(1), pin(2)), AND(pin(0), OR(pin(1), pin(2))));
    cls.feedback_variable = pin(0);
    cls.fanin = 2;
  }
  // Inputs a, b and output c as a C-element of a' and b: the inverter of a
  // is marked for collapsing.
  node_t *build_celement_of_not_a() {
    make("collapse.g");
    kvn_net_add_input_signal(net, var("a"), "a", 0);
    kvn_net_add_input_signal(net, var("b"), "b", 0);
    kvn_net_add_feedback_input(net, var("c"), "c", 0);
    kvn_create_DC_node(net);
    celement_class();
    bdd_handle F[2] = {NOT(var("a")), var("b")};
    const int flags[2] = {0, 0};
    return kvn_add_mlt_output_from_impl(net, &cls, "c", F, flags);
  }
  gate_class cls{};
};

TEST_F(KvnMapCollapseTest, CollapsingAnInverterComposesTheFunctions) {
  node_t *gate = build_celement_of_not_a();
  node_t *inverter = node_get_fanin(gate, 1);
  ASSERT_EQ(node_function(inverter), NODE_INV);
  std::string name = gate->name;
  node_t *collapsed = kvn_collapse_node(net, gate, inverter);
  // Same computation over the signals, without the inverter.
  bdd_handle a = var("a"), b = var("b"), c = var("c");
  EXPECT_EQ(over_signals(collapsed), OR(AND(NOT(a), b), AND(c, OR(NOT(a), b))));
  for (int i = 0; i < collapsed->nin; i++) EXPECT_NE(collapsed->fanin[i], inverter);
  EXPECT_TRUE(record_matches_cover(collapsed));
  // The feedback is the pin now given to c_; the class moved to the pair
  // class; the names were exchanged; both nodes stay.
  const kvn_node_map *record = KVN_MAP(collapsed);
  ASSERT_NE(record->fb, nullptr);
  std::vector<bdd_handle> support;
  bdd_support_vars(mgr, record->function, support);
  for (int i = 0; i < collapsed->nin; i++) {
    EXPECT_EQ(support[static_cast<size_t>(i)] == record->fb, collapsed->fanin[i] == find("c_"));
  }
  EXPECT_EQ(record->class_, nullptr);
  EXPECT_EQ(record->pair_class, &cls);
  EXPECT_EQ(record->n_inputs, collapsed->nin);
  EXPECT_EQ(std::string(collapsed->name), name);
  EXPECT_NE(std::string(gate->name), name);
  EXPECT_EQ(gate->network, net->network);
}

TEST_F(KvnMapCollapseTest, CollapsingAnotherFunctionDropsTheClasses) {
  make("and.g");
  bdd_handle a = var("a"), b = var("b"), d = var("d"), m = var("m");
  kvn_net_add_input_signal(net, a, "a", 0);
  kvn_net_add_input_signal(net, b, "b", 1);
  kvn_net_add_input_signal(net, d, "d", 1);
  kvn_net_add_input(net, m, "m", 0);
  kvn_create_DC_node(net);
  cls.name = "nand2";
  cls.function = NOT(AND(pin(1), pin(2)));
  cls.fanin = 2;
  bdd_handle F[2] = {AND(a, b), d};
  const int flags[2] = {1, 0};
  node_t *gate = kvn_add_mlt_internal_from_impl(net, &cls, "m", F, flags);
  node_t *product = node_get_fanin(gate, 0);
  ASSERT_EQ(KVN_MAP(product)->collapse, 1);
  node_t *collapsed = kvn_collapse_node(net, gate, product);
  EXPECT_EQ(over_signals(collapsed), NOT(AND(AND(a, b), d)));
  EXPECT_EQ(collapsed->nin, 3);
  EXPECT_TRUE(record_matches_cover(collapsed));
  EXPECT_EQ(KVN_MAP(collapsed)->class_, nullptr);
  EXPECT_EQ(KVN_MAP(collapsed)->pair_class, nullptr);
  EXPECT_EQ(KVN_MAP(collapsed)->fb, nullptr);
}

TEST_F(KvnMapCollapseTest, AFaninWithFeedbackCannotBeCollapsed) {
  node_t *gate = build_celement_of_not_a();
  node_t *reader = kvn_map_new_inverter(net, gate);
  EXPECT_DEATH(kvn_collapse_node(net, reader, gate), "Assertion `KVN_MAP \\(node_fi\\)->fb == NULL' failed");
}

TEST_F(KvnMapCollapseTest, MarkedNodesAreCollapsedAway) {
  node_t *gate = build_celement_of_not_a();
  (void)gate;
  int before = internal_count();
  kvn_map_collapse_marked(net);
  EXPECT_EQ(internal_count(), before - 1);
  node_t *next = find("c_next");
  node_t *driver = node_get_fanin(next, 0);
  bdd_handle a = var("a"), b = var("b"), c = var("c");
  EXPECT_EQ(over_signals(driver), OR(AND(NOT(a), b), AND(c, OR(NOT(a), b))));
  lsCursor gen;
  node_t *node;
  lsForeachItem(net->network->nodes, gen, node) {
    if (node->type == INTERNAL) {
      EXPECT_EQ(KVN_MAP(node)->collapse, 0) << node->name;
    }
  }
  // Initial values were computed: a' b at a = b = 0 is 0, c is 0.
  EXPECT_EQ(KVN_MAP(driver)->init_value, 0);
}

TEST_F(KvnMapCollapseTest, KeepInternalSparesDanglingNodesWhenNothingCollapses) {
  for (bool keep : {false, true}) {
    if (net != nullptr) kvn_net_free(net);
    make("dangling.g");
    bdd_handle a = var("a"), b = var("b");
    kvn_net_add_input_signal(net, a, "a", 0);
    kvn_net_add_input_signal(net, b, "b", 0);
    kvn_net_add_feedback_input(net, var("y"), "y", 0);
    kvn_create_DC_node(net);
    kvn_add_sgl_output_by_name(net, AND(a, b), "y");
    node_t *spare = nettest::add_internal(net->network, nettest::sop({find("a")}, {"0"}, "spare"));
    kvn_map_record_for_function(net, spare, NOT(a), nullptr, nullptr);
    kvn_opts.keepinternal = keep;
    kvn_map_collapse_marked(net);
    kvn_opts.keepinternal = false;
    EXPECT_EQ(find("spare") != nullptr, keep);
  }
}

// ---------------------------------------------------------------- fake latches

class KvnFakeLatchTest : public maptest::MappedNetTest {
 protected:
  std::string latch_outputs() {
    std::string names;
    lsCursor gen;
    latch_t *latch;
    lsForeachItem(net->network->latch, gen, latch) names += std::string(latch->latch_output->name) + " ";
    return names;
  }
  // The network of chain.g: m follows a (a's initial value as given), c
  // follows m, c is an output. Returns the driver of m.
  node_t *make_chain(int a_initial) {
    make("chain.g");
    bdd_handle a = var("a"), c = var("c"), m = var("m");
    kvn_net_add_input_signal(net, a, "a", a_initial);
    kvn_net_add_feedback_input(net, c, "c", 0);
    kvn_net_add_input(net, m, "m", 0);
    kvn_create_DC_node(net);
    kvn_add_sgl_output_by_name(net, m, "c");
    return kvn_add_sgl_internal_by_name(net, a, "m");
  }
};

TEST_F(KvnFakeLatchTest, InternalSignalWithoutLoopLosesItsLatch) {
  // chain: m follows a, c follows m; c is an output.
  node_t *m_driver = make_chain(0);
  node_t *c_driver = node_get_fanin(find("c_next"), 0);
  EXPECT_EQ(latch_outputs(), "c_ m ");
  EXPECT_TRUE(kvn_is_acyclic(net, find("m"), find("m_next")));
  int saved = kvn_opts.debug;
  kvn_opts.debug = 2;
  testing::internal::CaptureStderr();
  kvn_map_remove_fake_latches(net);
  std::string log = testing::internal::GetCapturedStderr();
  kvn_opts.debug = saved;
  EXPECT_NE(log.find("Eliminating fake memory elements due to decomposition..."), std::string::npos) << log;
  EXPECT_NE(log.find("eliminating latch between nodes m_next and m"), std::string::npos) << log;
  // The output's latch stays; the driver of m carries the name m.
  EXPECT_EQ(latch_outputs(), "c_ ");
  EXPECT_EQ(std::string(m_driver->name), "m");
  EXPECT_TRUE(KVN_MAP(m_driver)->signal);
  EXPECT_FALSE(KVN_MAP(c_driver)->signal);
  EXPECT_EQ(node_get_fanin(c_driver, 0), m_driver);
  EXPECT_EQ(find("m_next"), nullptr);
}

TEST_F(KvnFakeLatchTest, SignalDrivenByAnInputGetsABufferOfItsName) {
  // The same chain with the latch of m fed by a itself: the input keeps its
  // name, and a buffer of a, with its own record, carries m on.
  node_t *wire = make_chain(1);
  node_t *input = find("a");
  node_patch_fanin(find("m_next"), wire, input);
  kvn_map_record_free(net, wire);
  network_delete_node(net->network, wire);
  int before = internal_count();
  kvn_map_remove_fake_latches(net);
  EXPECT_EQ(latch_outputs(), "c_ ");
  EXPECT_EQ(find("a"), input);
  node_t *buffer = find("m");
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->type, INTERNAL);
  EXPECT_EQ(node_function(buffer), NODE_COPY);
  EXPECT_EQ(node_get_fanin(buffer, 0), input);
  EXPECT_EQ(internal_count(), before + 1);
  EXPECT_EQ(node_get_fanin(node_get_fanin(find("c_next"), 0), 0), buffer);
  const kvn_node_map *record = KVN_MAP(buffer);
  ASSERT_NE(record, nullptr);
  EXPECT_TRUE(record->signal);
  EXPECT_EQ(record->init_value, 1);
  EXPECT_EQ(record->fb, nullptr);
  EXPECT_TRUE(record_matches_cover(buffer));
}

TEST_F(KvnFakeLatchTest, LatchClosingALoopStays) {
  // m1 follows m2' and m2 follows m1: removing one latch leaves the other
  // closing the loop.
  make("loop.g");
  bdd_handle a = var("a"), m1 = var("m1"), m2 = var("m2");
  kvn_net_add_input_signal(net, a, "a", 0);
  kvn_net_add_input(net, m1, "m1", 0);
  kvn_net_add_input(net, m2, "m2", 0);
  kvn_create_DC_node(net);
  kvn_add_sgl_internal_by_name(net, AND(a, NOT(m2)), "m1");
  kvn_add_sgl_internal_by_name(net, m1, "m2");
  kvn_map_remove_fake_latches(net);
  EXPECT_EQ(latch_outputs(), "m2 ");
  EXPECT_FALSE(kvn_is_acyclic(net, find("m2"), find("m2_next")));
}

TEST_F(KvnFakeLatchTest, FeedbackAndSeveralReadersDecideTheOrder) {
  // s keeps its own value (a feedback variable): never removed. r has two
  // readers: removed by the second pass only, after q (one reader).
  make("readers.g");
  bdd_handle a = var("a"), q = var("q"), r = var("r"), s = var("s"), y = var("y"), z = var("z");
  kvn_net_add_input_signal(net, a, "a", 0);
  kvn_net_add_feedback_input(net, y, "y", 0);
  kvn_net_add_feedback_input(net, z, "z", 0);
  kvn_net_add_input(net, q, "q", 0);
  kvn_net_add_input(net, r, "r", 0);
  kvn_net_add_input(net, s, "s", 0);
  kvn_create_DC_node(net);
  kvn_add_sgl_output_by_name(net, AND(r, q), "y");
  kvn_add_sgl_output_by_name(net, OR(r, s), "z");
  kvn_add_sgl_internal_by_name(net, NOT(a), "q");
  kvn_add_sgl_internal_by_name(net, a, "r");
  kvn_add_sgl_internal_by_name(net, OR(a, s), "s");
  int saved = kvn_opts.debug;
  kvn_opts.debug = 2;
  testing::internal::CaptureStderr();
  kvn_map_remove_fake_latches(net);
  std::string log = testing::internal::GetCapturedStderr();
  kvn_opts.debug = saved;
  EXPECT_LT(log.find("nodes q_next and q"), log.find("nodes r_next and r")) << log;
  EXPECT_EQ(latch_outputs(), "y_ z_ s ");
}

}  // namespace
