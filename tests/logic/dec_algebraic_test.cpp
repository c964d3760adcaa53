// Algebraic decomposition: the split enumerator, the conversions between
// BDDs and signal nodes, AND/OR chains, the divisor search and the
// decompositions made from the divisor table.
#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "dec_fixture.h"
#include "network/network.h"

namespace {

// Four signals a, b, c, d whose variables come in this order.
const char *kRingText =
    ".model ring\n.inputs a b c\n.outputs d\n.graph\n"
    "a+ b+\nb+ c+\nc+ d+\nd+ a-\na- b-\nb- c-\nc- d-\nd- a+\n"
    ".marking {<d-,a+>}\n.end\n";

// The splits of n items, each as the list of its selected items.
std::vector<std::vector<int>> all_splits(int n) {
  std::vector<std::vector<int>> splits;
  dec_split *split = dec_split_new(n);
  while (dec_split_next(split)) {
    std::vector<int> members;
    for (int i = 0; i < n; ++i)
      if (split->selected[static_cast<size_t>(i)]) members.push_back(i);
    splits.push_back(members);
  }
  EXPECT_EQ(dec_split_next(split), 0) << "a finished enumerator stays finished";
  dec_split_free(split);
  return splits;
}

TEST(DecSplitTest, SmallCountsGiveTheDocumentedOrder) {
  using splits = std::vector<std::vector<int>>;
  EXPECT_EQ(all_splits(0), splits{});
  EXPECT_EQ(all_splits(1), splits{});
  EXPECT_EQ(all_splits(2), (splits{{1}}));
  EXPECT_EQ(all_splits(3), (splits{{0, 1}, {0, 2}, {1, 2}}));
  EXPECT_EQ(all_splits(4), (splits{{0, 3}, {1, 3}, {2, 3}, {0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}}));
}

TEST(DecSplitTest, EveryUnorderedSplitComesExactlyOnce) {
  for (int n = 2; n <= 9; ++n) {
    std::set<std::vector<int>> seen;
    size_t previous_size = 0;
    unsigned previous_mask = 0;
    for (const std::vector<int> &members : all_splits(n)) {
      ASSERT_FALSE(members.empty());
      ASSERT_LT(members.size(), static_cast<size_t>(n));
      // The group and its complement stand for one split: count it once.
      std::vector<int> others;
      for (int i = 0; i < n; ++i) {
        if (std::find(members.begin(), members.end(), i) == members.end()) others.push_back(i);
      }
      EXPECT_TRUE(seen.insert(std::min(members, others)).second) << "n = " << n;
      // Sizes never shrink; within one size the masks grow.
      unsigned mask = 0;
      for (int i : members) mask |= 1u << i;
      if (members.size() == previous_size) {
        EXPECT_GT(mask, previous_mask);
      }
      EXPECT_GE(members.size(), previous_size);
      previous_size = members.size();
      previous_mask = mask;
    }
    EXPECT_EQ(seen.size(), (1u << (n - 1)) - 1) << "n = " << n;
  }
}

class DecAlgebraicTest : public LogicTest {
 protected:
  void SetUp() override {
    LogicTest::SetUp();
    system = encoded_ts(kRingText);
    dec_signal_nodes_new(system);
    for (const char *name : {"a", "b", "c", "d"}) vars.push_back(signal_var(system, signal_named(system, name)));
    table = st_init_table(st_ptrcmp, st_ptrhash);
  }
  void TearDown() override {
    dec_divisor_table_free(table);
    dec_signal_nodes_free(system);
    LogicTest::TearDown();
  }

  bdd_handle a() { return vars[0]; }
  bdd_handle b() { return vars[1]; }
  bdd_handle c() { return vars[2]; }
  bdd_handle d() { return vars[3]; }

  // The table's entries in walk order: (key, Q0, Q1, R).
  struct entry {
    bdd_handle key, q0, q1, remainder;
    bool operator==(const entry &other) const {
      return key == other.key && q0 == other.q0 && q1 == other.q1 && remainder == other.remainder;
    }
  };
  std::vector<entry> entries() {
    std::vector<entry> out;
    st_generator *gen;
    const void *key;
    void *value;
    st_foreach_item(table, gen, &key, &value) {
      const dec_division *division = static_cast<dec_division *>(value);
      out.push_back({static_cast<bdd_handle>(const_cast<void *>(key)), division->q0, division->q1,
                     division->remainder});
    }
    return out;
  }

  // Runs the divisor search on the node of f with the given limit.
  void search(bdd_handle f, int limit) {
    node_t *node = dec_node_of_bdd(f);
    dec_divisor_context context{table, node, limit, system};
    dec_find_divisors(node, f, &context);
    node_free(node);
  }

  bdd_handle zero() { return bdd_const_zero(mgr); }
  bdd_handle one() { return bdd_const_one(mgr); }

  ts *system = nullptr;
  std::vector<bdd_handle> vars;
  st_table *table = nullptr;
};

TEST_F(DecAlgebraicTest, NodesAndBddsConvertBothWays) {
  const std::vector<bdd_handle> functions = {
      zero(), one(), a(), NOT(c()), AND(a(), NOT(b())), OR(AND(a(), b()), AND(NOT(c()), d())),
      OR(AND(a(), NOT(d())), AND(NOT(a()), d()))};
  for (bdd_handle f : functions) {
    node_t *node = dec_node_of_bdd(f);
    for (int i = 0; i < node->nin; ++i) EXPECT_EQ(node->fanin[i]->type, PRIMARY_INPUT);
    bdd_handle back = dec_bdd_of_node(node);
    EXPECT_EQ(back, f);
    bdd_free(mgr, back);
    node_free(node);
  }
  // The node's fanins are the signal nodes, named after the signals.
  node_t *node = dec_node_of_bdd(AND(b(), d()));
  ASSERT_EQ(node->nin, 2);
  std::set<std::string> names = {node->fanin[0]->name, node->fanin[1]->name};
  EXPECT_EQ(names, (std::set<std::string>{"b", "d"}));
  node_free(node);
}

TEST_F(DecAlgebraicTest, ForeignVariablesAndMissingNodesAreRefused) {
  EXPECT_EXIT(dec_node_of_bdd(kvn_bdd_aux_vars[1]), testing::ExitedWithCode(1), "not a signal variable");
  node_t *stranger = node_record_new();
  stranger->type = PRIMARY_INPUT;
  node_t *literal = node_make_literal(stranger, 1);
  EXPECT_EXIT(dec_bdd_of_node(literal), testing::ExitedWithCode(1), "fanin is not a signal node");
  node_free(literal);
  node_free(stranger);
  dec_signal_nodes_free(system);
  EXPECT_EXIT(dec_node_of_bdd(a()), testing::ExitedWithCode(1), "signal nodes of algebraic decomposition");
  dec_signal_nodes_new(system);
}

TEST_F(DecAlgebraicTest, AndChainGivesItsSplitsInOrder) {
  bdd_handle abc = AND(AND(a(), b()), c());
  EXPECT_EQ(dec_chain_divisors(abc, table, 30), 1);
  EXPECT_EQ(entries(), (std::vector<entry>{{AND(a(), b()), zero(), c(), zero()},
                                          {AND(a(), c()), zero(), b(), zero()},
                                          {AND(b(), c()), zero(), a(), zero()}}));
}

TEST_F(DecAlgebraicTest, ChainStopsAtTheLimit) {
  EXPECT_EQ(dec_chain_divisors(AND(AND(a(), b()), c()), table, 1), 1);
  EXPECT_EQ(entries(), (std::vector<entry>{{AND(a(), b()), zero(), c(), zero()}}));
}

TEST_F(DecAlgebraicTest, OrChainKeysAreSumsWithTheRestAsRemainder) {
  EXPECT_EQ(dec_chain_divisors(OR(a(), b()), table, 30), 1);
  EXPECT_EQ(entries(), (std::vector<entry>{{b(), zero(), one(), a()}}));
}

TEST_F(DecAlgebraicTest, ChainsKeepTheLiteralPhases) {
  // a' + b + c': OR mode from a (then-cofactor not 1, else-cofactor 1).
  EXPECT_EQ(dec_chain_divisors(OR(OR(NOT(a()), b()), NOT(c())), table, 30), 1);
  std::vector<entry> found = entries();
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].key, OR(NOT(a()), b()));
  EXPECT_EQ(found[0].remainder, NOT(c()));
  EXPECT_EQ(found[2].key, OR(b(), NOT(c())));
  EXPECT_EQ(found[2].remainder, NOT(a()));
}

TEST_F(DecAlgebraicTest, NonChainsAndTrivialFunctionsEnterNothing) {
  EXPECT_EQ(dec_chain_divisors(OR(AND(a(), b()), c()), table, 30), 0);
  // a b + a' c: both cofactors of a are non-constant.
  EXPECT_EQ(dec_chain_divisors(OR(AND(a(), b()), AND(NOT(a()), c())), table, 30), 0);
  // An AND that turns into an OR is no chain.
  EXPECT_EQ(dec_chain_divisors(AND(a(), OR(b(), c())), table, 30), 0);
  for (bdd_handle f : {zero(), one(), a(), NOT(b())}) EXPECT_EQ(dec_chain_divisors(f, table, 30), 1);
  EXPECT_EQ(dec_chain_divisors(AND(a(), b()), table, 0), 1);
  EXPECT_TRUE(entries().empty());
}

TEST_F(DecAlgebraicTest, KernelsDivideTheDividend) {
  // (a + b)(c + d) = ac + ad + bc + bd: its two kernels divide it exactly.
  bdd_handle f = AND(OR(a(), b()), OR(c(), d()));
  search(f, 2);
  std::vector<entry> found = entries();
  std::set<std::pair<bdd_handle, bdd_handle>> keys_and_quotients;
  for (const entry &e : found) {
    EXPECT_EQ(e.q0, zero());
    EXPECT_EQ(e.remainder, zero());
    keys_and_quotients.insert({e.key, e.q1});
  }
  EXPECT_EQ(keys_and_quotients, (std::set<std::pair<bdd_handle, bdd_handle>>{{OR(a(), b()), OR(c(), d())},
                                                                            {OR(c(), d()), OR(a(), b())}}));
}

TEST_F(DecAlgebraicTest, EveryStoredTripleRebuildsTheDividend) {
  const std::vector<bdd_handle> functions = {AND(OR(a(), b()), OR(c(), d())),
                                             OR(OR(AND(a(), b()), AND(NOT(a()), c())), AND(c(), d())),
                                             OR(AND(AND(a(), b()), c()), AND(NOT(a()), d()))};
  for (bdd_handle f : functions) {
    search(f, 30);
    EXPECT_FALSE(entries().empty());
    for (const entry &e : entries()) {
      EXPECT_EQ(bdd_kind(mgr, e.key), 0) << "no constant or single-literal divisor";
      bdd_handle rebuilt = OR(OR(AND(e.key, e.q1), AND(NOT(e.key), e.q0)), e.remainder);
      EXPECT_EQ(rebuilt, f);
    }
    dec_divisor_table_free(table);
    table = st_init_table(st_ptrcmp, st_ptrhash);
  }
}

TEST_F(DecAlgebraicTest, ThreeLiteralsInTwoCubesOnlySplitTheCubes) {
  // a b + c: no kernels; the split tries a b (c is a single literal).
  search(OR(AND(a(), b()), c()), 30);
  EXPECT_EQ(entries(), (std::vector<entry>{{AND(a(), b()), zero(), one(), c()}}));
}

TEST_F(DecAlgebraicTest, ComplementOfTheDivisorTakesTheSecondQuotient) {
  // F = (c + d) a + (c' d') b divided by c + d: quotient a, then b by c' d'.
  bdd_handle f = OR(AND(OR(c(), d()), a()), AND(AND(NOT(c()), NOT(d())), b()));
  node_t *dividend = dec_node_of_bdd(f);
  dec_divisor_context context{table, dividend, 1, system};
  node_t *divisor = dec_node_of_bdd(OR(c(), d()));
  dec_try_divisor(&context, divisor);
  EXPECT_EQ(entries(), (std::vector<entry>{{OR(c(), d()), b(), a(), zero()}}));
  node_free(divisor);
  node_free(dividend);
}

TEST_F(DecAlgebraicTest, SingleCubesGiveTheirLiteralSplits) {
  search(AND(AND(a(), NOT(b())), c()), 30);
  std::vector<entry> found = entries();
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].key, AND(a(), NOT(b())));
  EXPECT_EQ(found[0].q1, c());
  EXPECT_EQ(found[1].key, AND(a(), c()));
  EXPECT_EQ(found[1].q1, NOT(b()));
  EXPECT_EQ(found[2].key, AND(NOT(b()), c()));
  EXPECT_EQ(found[2].q1, a());
}

TEST_F(DecAlgebraicTest, TheSearchStopsAtTheLimitAndAtKnownKeys) {
  bdd_handle f = OR(OR(AND(a(), b()), AND(NOT(a()), c())), AND(c(), d()));
  search(f, 1);
  EXPECT_EQ(entries().size(), 1u);
  search(f, 0);
  EXPECT_EQ(entries().size(), 1u);
  // A function that is already a key is not searched again.
  const size_t before = entries().size();
  node_t *node = dec_node_of_bdd(entries()[0].key);
  dec_divisor_context context{table, node, 30, system};
  dec_find_divisors(node, entries()[0].key, &context);
  EXPECT_EQ(entries().size(), before);
  node_free(node);
}

// The decompositions made from the table, on the built-in library (NAND and
// NOR: AND2 and OR2 take the complements of their operands).
class DecAlgebraicSolutionsTest : public DecTest {
 protected:
  void SetUp() override {
    DecTest::SetUp();
    system = encoded_ts(kRingText);
    builtin_library();
    dec_init();
    output = signal_named(system, "d");
    dec_signal_nodes_new(system);
    for (const char *name : {"a", "b", "c", "d"}) vars.push_back(signal_var(system, signal_named(system, name)));
  }
  void TearDown() override {
    lsDestroy(made, dec_solution_free);
    dec_signal_nodes_free(system);
    DecTest::TearDown();
  }
  std::vector<dec_solution *> decompose(bdd_handle f, int limit) {
    lsList list = lsCreate();
    dec_algebraic_decompositions(system, output, f, pin(1), limit, list);
    std::vector<dec_solution *> found = items_of<dec_solution *>(list);
    for (dec_solution *s : found) lsNewEnd(made, s, LS_NH);
    lsDestroy(list, nullptr);
    return found;
  }
  // (class, first input, second input) of a solution.
  std::tuple<gate_class *, bdd_handle, bdd_handle> shape(const dec_solution *s) {
    return {s->gate_class, s->inputs[0], s->inputs[1]};
  }
  bdd_handle a() { return vars[0]; }
  bdd_handle b() { return vars[1]; }
  bdd_handle c() { return vars[2]; }
  bdd_handle d() { return vars[3]; }

  ts *system = nullptr;
  astg_signal *output = nullptr;
  std::vector<bdd_handle> vars;
  lsList made = lsCreate();
};

TEST_F(DecAlgebraicSolutionsTest, AndChainGivesOneAnd2PerSplit) {
  bdd_handle ab = AND(a(), b()), ac = AND(a(), c()), bc = AND(b(), c());
  bdd_handle abc = AND(ab, c());
  std::vector<dec_solution *> found = decompose(abc, 30);
  using shape_t = std::tuple<gate_class *, bdd_handle, bdd_handle>;
  std::vector<shape_t> shapes;
  for (dec_solution *s : found) {
    EXPECT_EQ(s->function, abc);
    EXPECT_EQ(s->kind, 6);
    shapes.push_back(shape(s));
  }
  EXPECT_EQ(shapes, (std::vector<shape_t>{{dec_class_nor, NOT(ab), NOT(c())},
                                          {dec_class_nor, NOT(ac), NOT(b())},
                                          {dec_class_nor, NOT(bc), NOT(a())}}));
  found = decompose(abc, 1);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(shape(found[0]), (shape_t{dec_class_nor, NOT(ab), NOT(c())}));
}

TEST_F(DecAlgebraicSolutionsTest, TrivialFunctionsAndOrOfTwoLiteralsGiveLittle) {
  // a + b: key b with remainder a; the collapsed form has a literal inside.
  std::vector<dec_solution *> found = decompose(OR(a(), b()), 30);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]->gate_class, dec_class_nand);
  EXPECT_EQ(found[0]->function, OR(a(), b()));
  EXPECT_EQ(found[0]->inputs[0], NOT(b()));
  EXPECT_EQ(found[0]->inputs[1], NOT(a()));
  for (bdd_handle f : {a(), NOT(c()), bdd_const_zero(mgr), bdd_const_one(mgr)}) EXPECT_TRUE(decompose(f, 30).empty());
  EXPECT_TRUE(decompose(AND(a(), b()), 0).empty());
}

TEST_F(DecAlgebraicSolutionsTest, RemainderGivesAnOr2AndACollapsedPair) {
  // a b + c: divisor a b, quotient 1, remainder c.
  bdd_handle ab = AND(a(), b());
  std::vector<dec_solution *> found = decompose(OR(ab, c()), 30);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(shape(found[0]), std::make_tuple(dec_class_nand, NOT(ab), NOT(c())));
  EXPECT_TRUE(found[1]->collapsed);
  EXPECT_EQ(found[1]->gate_class, nullptr);
  EXPECT_EQ(found[1]->inputs[0], ab);
  EXPECT_EQ(found[1]->inputs[1], OR(pin(1), c()));
  EXPECT_EQ(found[1]->function, OR(ab, c()));
}

TEST_F(DecAlgebraicSolutionsTest, EverySolutionComputesTheFunction) {
  // Divisions with both quotients and a remainder: every case of the table
  // must rebuild F, collapsed pairs through x.
  const std::vector<bdd_handle> functions = {
      OR(AND(OR(c(), d()), a()), AND(AND(NOT(c()), NOT(d())), b())),
      OR(OR(AND(OR(c(), d()), a()), AND(AND(NOT(c()), NOT(d())), b())), AND(a(), b())),
      OR(OR(AND(a(), b()), AND(NOT(a()), c())), AND(c(), d())), AND(OR(a(), b()), OR(c(), d()))};
  bool collapsed_seen = false;
  for (bdd_handle f : functions) {
    std::vector<dec_solution *> found = decompose(f, 30);
    EXPECT_FALSE(found.empty());
    for (dec_solution *s : found) {
      EXPECT_EQ(s->function, f);
      if (s->collapsed) {
        collapsed_seen = true;
        EXPECT_EQ(bdd_kind(mgr, s->inputs[0]), 0);
        EXPECT_TRUE(bdd_depends_on(mgr, s->inputs[1], pin(1)));
      } else {
        // AND2 and OR2 never take a constant or the same function twice.
        EXPECT_NE(s->inputs[0], s->inputs[1]);
        for (int i = 0; i < 2; ++i) {
          const int kind = bdd_kind(mgr, s->inputs[i]);
          EXPECT_TRUE(kind != 1 && kind != 2);
        }
      }
    }
  }
  EXPECT_TRUE(collapsed_seen);
}

}  // namespace
