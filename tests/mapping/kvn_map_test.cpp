// Mapping records: what each constructor sets, the references they take and
// drop, the copy of a record, the estimated area, and the failure forms of
// the mapper.
#include <gtest/gtest.h>

#include "gatelib/gatelib.h"
#include "mapping/mapping.h"
#include "mapping_test_support.h"
#include "network/network_helpers.h"

namespace {

// The tests attach records to two bare nodes and count BDD references from outside: each drops the
// references it believes exist, then expects one more bdd_free to abort with the zero-reference
// message. A record that took one reference too many would survive that last free, and one that
// took too few would abort earlier. The net is zeroed except for its manager.
class KvnMapRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvn_bdd_init();
    net.manager = kvn_bdd_mgr;
    x = kvn_bdd_new_var("x", 1);
    y = kvn_bdd_new_var("y", 1);
  }
  // Records go before their nodes, while the node pointers are still valid. A test may already
  // have freed a record itself, so this also runs on nodes that have none.
  void TearDown() override {
    for (node_t *node : {a, b}) {
      kvn_map_record_free(&net, node);
      node_free(node);
    }
  }
  kvn_net net{};
  bdd_handle x = nullptr, y = nullptr;
  node_t *a = nettest::named("a");
  node_t *b = nettest::named("b");
  // The tests only compare this address. No gate_class object lies behind it, so nothing may read
  // through it.
  gate_class *cls = reinterpret_cast<gate_class *>(&net);  // any non-null class pointer
};

TEST_F(KvnMapRecordTest, FunctionRecordHoldsItsOwnReference) {
  // References to f: 1 from the conjunction, 2 with the record of a, 1 after the caller's free, 2
  // with the record of b, then 1 and 0 as the records go.
  bdd_handle f = bdd_conjunction(kvn_bdd_mgr, x, y);
  kvn_map_record_for_function(&net, a, f, x, cls);
  kvn_node_map *record = KVN_MAP(a);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->function, f);
  EXPECT_EQ(record->fb, x);
  EXPECT_EQ(record->class_, cls);
  EXPECT_EQ(record->pair_class, nullptr);
  EXPECT_EQ(record->mapped, 0);
  EXPECT_EQ(record->init_value, 0);
  bdd_free(kvn_bdd_mgr, f);  // the caller's reference; the record's stays
  // f is still usable here only because the record of a keeps it alive.
  kvn_map_record_for_pair(&net, b, f, nullptr, cls);
  EXPECT_EQ(KVN_MAP(b)->pair_class, cls);
  EXPECT_EQ(KVN_MAP(b)->class_, nullptr);
  kvn_map_record_free(&net, a);
  EXPECT_EQ(KVN_MAP(a), nullptr);
  kvn_map_record_free(&net, a);  // nothing left to free
  kvn_map_record_free(&net, b);
  // The death check runs in a child process, so the failing free leaves this process's manager as
  // it was.
  EXPECT_DEATH(bdd_free(kvn_bdd_mgr, f), "attempt to free node with zero references");
}

TEST_F(KvnMapRecordTest, RecordGoesWithItsNode) {
  bdd_handle f = bdd_conjunction(kvn_bdd_mgr, x, y);
  // A node of its own rather than a or b, because TearDown would free those a second time.
  node_t *c = nettest::named("c");
  kvn_map_record_for_function(&net, c, f, nullptr, nullptr);
  // No kvn_map_record_free comes first: node_free alone has to drop the record's reference,
  // leaving just the caller's for the next line.
  node_free(c);
  bdd_free(kvn_bdd_mgr, f);
  EXPECT_DEATH(bdd_free(kvn_bdd_mgr, f), "attempt to free node with zero references");
}

TEST_F(KvnMapRecordTest, CopyTakesOnlyTheFunctionFeedbackAndClasses) {
  bdd_handle f = bdd_disjunction(kvn_bdd_mgr, x, y);
  kvn_map_record_for_function(&net, a, f, y, cls);
  kvn_node_map *source = KVN_MAP(a);
  // Every field checked below gets a value other than its default, so a field that is copied can
  // be told from one that is left out.
  source->fb_node = b;
  source->zero_delay = 1;
  source->pair_class = cls;
  source->mapped = 1;
  source->collapse = 1;
  source->init_value = 1;
  source->area = 3.0f;
  kvn_map_record_copy(&net, b, a);
  kvn_node_map *copy = KVN_MAP(b);
  EXPECT_EQ(copy->function, f);
  EXPECT_EQ(copy->fb, y);
  // The pointer is carried over as it is, even though b is the destination node itself.
  EXPECT_EQ(copy->fb_node, b);
  EXPECT_EQ(copy->zero_delay, 1);
  EXPECT_EQ(copy->class_, cls);
  EXPECT_EQ(copy->pair_class, cls);
  EXPECT_EQ(copy->mapped, 0);
  EXPECT_EQ(copy->collapse, 0);
  EXPECT_EQ(copy->init_value, 0);
  EXPECT_EQ(copy->area, 0.0f);
  // Two records and the caller each hold one reference.
  kvn_map_record_free(&net, a);
  kvn_map_record_free(&net, b);
  bdd_free(kvn_bdd_mgr, f);
  EXPECT_DEATH(bdd_free(kvn_bdd_mgr, f), "attempt to free node with zero references");
}

TEST_F(KvnMapRecordTest, InputRecordCarriesTheInitialValueAndReplacesAnOldRecord) {
  bdd_handle f = bdd_conjunction(kvn_bdd_mgr, x, y);
  kvn_map_record_for_function(&net, a, f, nullptr, nullptr);
  // Replacing the record must release the old function: 1 from the caller plus 1 from the record,
  // minus this one, leaves a single reference for the free below.
  kvn_map_record_for_input(a, 3);
  EXPECT_EQ(KVN_MAP(a)->function, nullptr);
  EXPECT_EQ(KVN_MAP(a)->init_value, 3);
  bdd_free(kvn_bdd_mgr, f);
  EXPECT_DEATH(bdd_free(kvn_bdd_mgr, f), "attempt to free node with zero references");
}

TEST(KvnMapFailureTest, CheckAndAssertionForms) {
  // The anchors make the pattern cover the whole message, including its blank line.
  EXPECT_DEATH(kvn_map_check_fail(42), "^Fatal error: file kvn_map, line 42\n\n$");
  // The source line is matched as any number, so moving the test does not break it. TestBody is
  // the function that the TEST macro generates.
  EXPECT_DEATH(KVN_MAP_ASSERT("kvn_map_misc", 1 + 1 == 3), "^kvn_map_misc:[0-9]+: TestBody: Assertion `1 \\+ 1 == 3' failed.\n$");
}

}  // namespace

namespace {

// The estimated area: literal estimates of unmapped nodes priced by the
// library's costs (1.0 and 0.0 without library), gate areas of mapped ones.
TEST(KvnMapAreaTest, EstimatedAreaOverInternalNodes) {
  kvn_bdd_init();
  bdd_handle x = kvn_bdd_new_var("x", 1);
  bdd_handle y = kvn_bdd_new_var("y", 1);
  maptest::Net t;
  kvn_net net{};
  net.manager = kvn_bdd_mgr;
  net.network = t.net;
  node_t *a = t.pi("a");
  node_t *b = t.pi("b");
  node_t *g1 = t.gate({a, b}, {"11"}, "g1");
  node_t *g2 = t.gate({g1}, {"0"}, "g2");
  t.po(g2, "o");
  // g1 has two literals and g2 one, in their covers and in their record functions alike.
  bdd_handle f1 = bdd_conjunction(kvn_bdd_mgr, x, y);
  bdd_handle f2 = bdd_negation(kvn_bdd_mgr, kvn_bdd_aux_vars[1]);
  kvn_map_record_for_function(&net, g1, f1, nullptr, nullptr);
  kvn_map_record_for_function(&net, g2, f2, nullptr, nullptr);
  for (node_t *node : {a, b}) kvn_map_record_for_input(node, 0);
  // The library is global; one left over from another test would change the prices behind the next
  // expectation.
  ASSERT_EQ(kvn_gate_library, nullptr);
  // 2 * 1.0 + 0.0 for g1 and 1 * 1.0 + 0.0 for g2; the inputs add nothing.
  EXPECT_FLOAT_EQ(kvn_map_estimated_area(&net), 3.0f);

  gatelib_new(kvn_bdd_mgr, kvn_bdd_aux_vars);
  // A negative cost per function shows that it is added once per node: g1 costs 5 and g2 costs 2.
  kvn_gate_library->cost_per_literal = 3.0f;
  kvn_gate_library->cost_per_function = -1.0f;
  EXPECT_FLOAT_EQ(kvn_map_estimated_area(&net), (2 * 3.0f - 1.0f) + (3.0f - 1.0f));
  library_gate gate{};
  gate.area = 5.5f;
  KVN_MAP(g1)->mapped = 1;  // mapped without a gate: still the literal estimate
  EXPECT_FLOAT_EQ(kvn_map_estimated_area(&net), 7.0f);
  KVN_MAP(g1)->gate = &gate;
  // The gate's area replaces only the 5 of g1; g2 is unmapped and keeps its estimate of 2.
  EXPECT_FLOAT_EQ(kvn_map_estimated_area(&net), 5.5f + 2.0f);
  gatelib_free();
}

}  // namespace
