// Passes around mapping: initial values (latch inputs take the current value
// of their latch output), inverter pairs with their count, the primary-input
// pairs that spare a memory element's own feedback, the fanout marks, and
// the final sweep that undoes buffers and inverter chains.
#include <gtest/gtest.h>

#include <string>

#include "gatelib/gatelib.h"
#include "mapping/mapping.h"
#include "mapping_test_support.h"
#include "shell/shell.h"

using maptest::Net;
using nettest::fanin_names;

namespace {

// A hand-made output network record over a Net, with the run's manager and
// pin variables; every node gets its record through the helpers.
class KvnMapMiscTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvn_bdd_init();
    record.manager = kvn_bdd_mgr;
    record.pin_variables = kvn_bdd_aux_vars;
    record.network = t.net;
  }
  node_t *pi(const char *name, int value) {
    node_t *node = t.pi(name);
    kvn_map_record_for_input(node, value);
    return node;
  }
  node_t *po(node_t *driver, const char *name) {
    node_t *node = t.po(driver, name);
    kvn_map_record_for_input(node, 3);
    return node;
  }
  // An internal node; its record's function is not read by these passes.
  node_t *gate(const std::vector<node_t *> &fanins, const std::vector<std::string> &cubes, const char *name) {
    node_t *node = t.gate(fanins, cubes, name);
    kvn_map_record_for_function(&record, node, bdd_const_one(kvn_bdd_mgr), nullptr, nullptr);
    return node;
  }
  int internal_count() { return network_count_internal(t.net); }
  std::string with_debug(int level, void (*pass)(kvn_net *)) {
    int saved = kvn_opts.debug;
    kvn_opts.debug = level;
    testing::internal::CaptureStderr();
    pass(&record);
    kvn_opts.debug = saved;
    return testing::internal::GetCapturedStderr();
  }
  Net t;
  kvn_net record{};
};

TEST_F(KvnMapMiscTest, InitialValuesOfGatesOutputsAndLatches) {
  node_t *a = pi("a", 1);
  node_t *b = pi("b", 1);
  node_t *c_ = pi("c_", 0);
  node_t *g = gate({a, b, c_}, {"11-", "1-1", "-11"}, "g");  // a C-element: a b + c (a + b)
  node_t *c_next = po(g, "c_next");
  node_t *c = po(c_, "c");
  latch_t *latch = t.latch(c_next, c_);
  node_t *h = gate({g}, {"0"}, "h");
  node_t *o = po(h, "o");
  kvn_map_initial_values(&record);
  EXPECT_EQ(KVN_MAP(g)->init_value, 1);
  EXPECT_EQ(KVN_MAP(c_next)->init_value, 0);  // the latch output's current value
  EXPECT_EQ(KVN_MAP(c)->init_value, 0);
  EXPECT_EQ(KVN_MAP(h)->init_value, 0);
  EXPECT_EQ(KVN_MAP(o)->init_value, 0);
  EXPECT_EQ(latch->initial_value, 0);
  KVN_MAP(c_)->init_value = 1;
  KVN_MAP(a)->init_value = 0;
  kvn_map_initial_values(&record);
  EXPECT_EQ(KVN_MAP(g)->init_value, 1);
  EXPECT_EQ(latch->initial_value, 1);
  KVN_MAP(b)->init_value = 2;
  EXPECT_DEATH(kvn_map_initial_values(&record), "^Fatal error: file kvn_map, line [0-9]+\n\n$");
}

TEST_F(KvnMapMiscTest, InverterPairsAreCountedAndSweptAway) {
  // p = x y feeding r1 = p + y and r2 = p + x, each driving one output.
  struct {
    node_t *x, *y, *p, *r1, *r2, *o1, *o2;
  } s;
  s.x = pi("x", 0);
  s.y = pi("y", 1);
  s.p = gate({s.x, s.y}, {"11"}, "p");
  s.r1 = gate({s.p, s.y}, {"1-", "-1"}, "r1");
  s.r2 = gate({s.p, s.x}, {"1-", "-1"}, "r2");
  s.o1 = po(s.r1, "o1");
  s.o2 = po(s.r2, "o2");
  int before = internal_count();
  std::string log = with_debug(2, [](kvn_net *net) { kvn_map_insert_inverters(net, 0); });
  EXPECT_NE(log.find("Pre-mapping the logic network adding 7 inverters.\n"), std::string::npos) << log;
  EXPECT_EQ(internal_count(), before + 7);
  // r1 and r2 read private inverters of one shared inverter of p.
  node_t *s1 = node_get_fanin(s.r1, 0);
  node_t *s2 = node_get_fanin(s.r2, 0);
  ASSERT_EQ(node_function(s1), NODE_INV);
  ASSERT_EQ(node_function(s2), NODE_INV);
  EXPECT_NE(s1, s2);
  node_t *q = node_get_fanin(s1, 0);
  EXPECT_EQ(node_get_fanin(s2, 0), q);
  EXPECT_EQ(node_get_fanin(q, 0), s.p);
  // Each output reads a double inversion of its gate; inverters compute
  // NOT $1 over the pin variables.
  node_t *inner = node_get_fanin(node_get_fanin(s.o1, 0), 0);
  EXPECT_EQ(node_get_fanin(inner, 0), s.r1);
  EXPECT_EQ(KVN_MAP(q)->function, bdd_negation(kvn_bdd_mgr, kvn_bdd_aux_vars[1]));
  EXPECT_EQ(KVN_MAP(q)->fb, nullptr);

  kvn_map_final_sweep(&record);
  EXPECT_EQ(internal_count(), before);
  EXPECT_EQ(fanin_names(s.r1), "(p, y)");
  EXPECT_EQ(fanin_names(s.r2), "(p, x)");
  EXPECT_EQ(node_get_fanin(s.o1, 0), s.r1);
  EXPECT_EQ(node_get_fanin(s.o2, 0), s.r2);
}

TEST_F(KvnMapMiscTest, FedBackGateKeepsItsLoopOnlyAsAMemoryElement) {
  node_t *a = pi("a", 0);
  node_t *m = pi("m", 0);
  node_t *g = gate({a, m}, {"1-", "-1"}, "g");
  node_t *next = po(g, "m_next");
  t.latch(next, m);
  gate_class memory{};
  memory.kind = 1;
  KVN_MAP(g)->fb = kvn_bdd_aux_vars[0];
  KVN_MAP(g)->class_ = &memory;
  int before = internal_count();
  std::string log = with_debug(2, [](kvn_net *net) { kvn_map_insert_inverters(net, 0); });
  EXPECT_NE(log.find("adding 0 inverters."), std::string::npos) << log;
  EXPECT_EQ(internal_count(), before);

  // Without a memory class the latch input gets its inverter pair and the
  // feedback mark goes.
  KVN_MAP(g)->class_ = nullptr;
  log = with_debug(2, [](kvn_net *net) { kvn_map_insert_inverters(net, 0); });
  EXPECT_NE(log.find("adding 3 inverters."), std::string::npos) << log;
  EXPECT_EQ(KVN_MAP(g)->fb, nullptr);
  node_t *second = node_get_fanin(next, 0);
  EXPECT_EQ(node_get_fanin(node_get_fanin(second, 0), 0), g);
}

TEST_F(KvnMapMiscTest, InputPairsSpareTheFeedbackOfAMemoryElement) {
  node_t *a = pi("a", 0);
  node_t *x_ = pi("x_", 0);
  node_t *d = gate({a, x_}, {"1-", "-1"}, "d");
  node_t *next = po(d, "x_next");
  node_t *own = po(x_, "x");
  t.latch(next, x_);
  node_t *n1 = gate({x_, a}, {"11"}, "n1");
  po(n1, "o");
  gate_class memory{};
  memory.kind = 1;
  KVN_MAP(d)->class_ = &memory;
  std::string log = with_debug(2, [](kvn_net *net) { kvn_map_insert_inverters(net, 1); });
  // a: one pair for each of d and n1 (1 + 4 - 1); x_: a pair for n1 only,
  // since d keeps its own feedback and outputs are skipped (1 + 2 - 1); d
  // and n1: one pair in front of their output each (2 + 2).
  EXPECT_NE(log.find("adding 10 inverters."), std::string::npos) << log;
  EXPECT_EQ(node_get_fanin(d, 1), x_);  // the memory element keeps its loop
  EXPECT_EQ(node_get_fanin(own, 0), x_);
  node_t *b = node_get_fanin(n1, 0);
  ASSERT_EQ(node_function(b), NODE_INV);
  node_t *inner = node_get_fanin(b, 0);
  ASSERT_EQ(node_function(inner), NODE_INV);
  EXPECT_EQ(node_get_fanin(inner, 0), x_);
  // The first inverter of every input pair was dropped again: a reads
  // through inverters of its own.
  node_t *from_a = node_get_fanin(node_get_fanin(node_get_fanin(d, 0), 0), 0);
  EXPECT_EQ(from_a, a);
}

TEST_F(KvnMapMiscTest, FanoutMarksAndFastInverters) {
  node_t *a = pi("a", 0);
  node_t *n = gate({a}, {"1"}, "n");
  node_t *i1 = gate({n}, {"0"}, "i1");
  node_t *g = gate({n, a}, {"11"}, "g");
  po(i1, "o1");
  po(g, "o2");
  KVN_MAP(n)->mapped = 1;
  KVN_MAP(n)->gate = reinterpret_cast<library_gate *>(n);
  KVN_MAP(n)->impl = n;
  std::string log = with_debug(4, kvn_initial_fanout_analysis);
  EXPECT_EQ(log, "Multiple fan-out node analysis.\n multi-fanout at node n.\n");
  EXPECT_EQ(KVN_MAP(n)->mapped, 0);
  EXPECT_EQ(KVN_MAP(n)->gate, nullptr);
  EXPECT_EQ(KVN_MAP(n)->impl, nullptr);
  EXPECT_EQ(KVN_MAP(n)->area, 1000.0f);
  EXPECT_EQ(KVN_MAP(n)->delay, 1000.0f);
  EXPECT_EQ(KVN_MAP(n)->multi_fanout, 1);
  EXPECT_EQ(KVN_MAP(i1)->multi_fanout, 0);
  EXPECT_EQ(KVN_MAP(a)->multi_fanout, 0);  // inputs are left to the plain analysis

  kvn_map_mark_short_inverters(&record);
  EXPECT_EQ(KVN_MAP(a)->multi_fanout, 1);
  EXPECT_EQ(KVN_MAP(i1)->zero_delay, 1);
  EXPECT_EQ(KVN_MAP(g)->zero_delay, 0);
  // With a single fanout the inverter need not be fast.
  network_delete_node(t.net, network_find_node(t.net, "o2"));
  network_delete_node(t.net, g);
  kvn_map_mark_short_inverters(&record);
  EXPECT_EQ(KVN_MAP(i1)->zero_delay, 0);
}

TEST_F(KvnMapMiscTest, SweepRemovesBuffersChainsAndDuplicateInverters) {
  node_t *a = pi("a", 0);
  node_t *b = pi("b", 0);
  node_t *g1 = gate({a, b}, {"11"}, "g1");
  node_t *buffer = gate({g1}, {"1"}, "buffer");
  node_t *g2 = gate({buffer, a}, {"1-", "-1"}, "g2");
  node_t *i1 = gate({g2}, {"0"}, "i1");
  node_t *i2 = gate({i1}, {"0"}, "i2");
  node_t *g3 = gate({i2, b}, {"11"}, "g3");
  node_t *n1 = gate({g3}, {"0"}, "n1");
  node_t *n2 = gate({g3}, {"0"}, "n2");
  node_t *o1 = po(n1, "o1");
  node_t *o2 = po(n2, "o2");
  std::string log = with_debug(4, kvn_map_final_sweep);
  EXPECT_EQ(log.rfind("Sweeping the final network.\nPre-sweep network:\n", 0), 0u) << log;
  EXPECT_EQ(network_find_node(t.net, "buffer"), nullptr);
  EXPECT_EQ(network_find_node(t.net, "i1"), nullptr);
  EXPECT_EQ(network_find_node(t.net, "i2"), nullptr);
  EXPECT_EQ(network_find_node(t.net, "n2"), nullptr);
  EXPECT_EQ(fanin_names(g2), "(g1, a)");
  EXPECT_EQ(fanin_names(g3), "(g2, b)");
  EXPECT_EQ(node_get_fanin(o1, 0), n1);
  EXPECT_EQ(node_get_fanin(o2, 0), n1);
}

TEST_F(KvnMapMiscTest, SweepLeavesEveryOutputANodeApartFromASignal) {
  // Signal nodes (their latches removed): m = a, a buffer, and n = g', an
  // inverter. Outputs read them through a buffer, an inverter pair and a
  // second inverter of g; an internal node reads m through a buffer too.
  node_t *a = pi("a", 0);
  node_t *b = pi("b", 1);
  node_t *m = gate({a}, {"1"}, "m");
  node_t *g = gate({a, b}, {"11"}, "g");
  node_t *n = gate({g}, {"0"}, "n");
  KVN_MAP(m)->signal = 1;
  KVN_MAP(n)->signal = 1;
  node_t *buffer = gate({m}, {"1"}, "buffer");
  node_t *user = gate({buffer, b}, {"1-", "-1"}, "user");
  node_t *i1 = gate({m}, {"0"}, "i1");
  node_t *o1 = po(buffer, "o1");
  node_t *o2 = po(gate({i1}, {"0"}, "i2"), "o2");
  node_t *o3 = po(gate({g}, {"0"}, "twin"), "o3");
  node_t *o4 = po(user, "o4");
  po(n, "o5");
  kvn_map_final_sweep(&record);
  // The internal reader goes to m itself; the outputs keep a node of their
  // own between them and the signal, which stays under its name.
  // (Outputs are read by name: a node the sweep dropped is gone.)
  EXPECT_EQ(fanin_names(user), "(m, b)");
  EXPECT_EQ(fanin_names(o1), "(buffer)");
  EXPECT_EQ(fanin_names(node_get_fanin(o1, 0)), "(m)");
  EXPECT_EQ(fanin_names(o2), "(i2)");
  EXPECT_EQ(fanin_names(node_get_fanin(o2, 0)), "(i1)");
  EXPECT_EQ(fanin_names(node_get_fanin(node_get_fanin(o2, 0), 0)), "(m)");
  EXPECT_EQ(fanin_names(o3), "(twin)");
  EXPECT_EQ(fanin_names(node_get_fanin(o3, 0)), "(g)");
  EXPECT_EQ(fanin_names(o4), "(user)");
  EXPECT_EQ(network_find_node(t.net, "m"), m);
  EXPECT_EQ(network_find_node(t.net, "n"), n);
}

}  // namespace
