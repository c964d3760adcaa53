// Queries: satisfying cubes, fractions, vertex counts, dependency, support.
#include <array>
#include <bit>
#include <random>
#include <vector>

#include "bdd_test_support.h"

namespace {

using bddtest::BddFixture;

// Checks what the BDD queries return, first on hand-built functions of three variables, then on
// random ones judged against 64-bit truth tables or against a conjunction that was really built.
// Each test starts with open(n), which sets up the manager and the variables in x that the rest of
// the test uses. Fractions are compared for exact equality, so a result off in its last bit fails.
// The final two tests ask for the same conjunction more than once, with table growth, reordering
// or collection in between, so that kept values are tested as well as fresh ones.
class QueryTest : public BddFixture {
 protected:
  // No vertex keeps a visit mark or a temporary count.
  void expect_no_marks() {
    // Id 0 is the constant's subtable and the variables start at 1, hence the inclusive upper
    // bound.
    for (int id = 0; id <= bdd_var_count(mgr); id++) {
      bdd_subtable *table = mgr->subtables[id];
      for (long b = 0; b < table->slot_count; b++)
        for (bdd_vertex *v = bdd_chain_vertex(table->buckets[b]); v; v = bdd_chain_next(v)) ASSERT_EQ(v->temp_refs, 0);
    }
  }
};

TEST_F(QueryTest, SatisfyingCubesPreferTheThenBranch) {
  open(3);
  bdd_handle a = x[0], b = x[1], c = x[2];
  bdd_handle a_or_b = bdd_disjunction(mgr, a, b);
  // With a true the function is already true, so the cube is a alone and b stays free.
  EXPECT_EQ(bdd_satisfy(mgr, a_or_b), a);
  bdd_handle na_b = bdd_conjunction(mgr, bdd_not(a), b);
  // The then-branch of a is false here, so the search must take the else-branch; the function is
  // itself a single cube and comes back whole.
  EXPECT_EQ(bdd_satisfy(mgr, na_b), na_b);
  bdd_handle set[] = {a, b, c, nullptr};
  bdd_temp_assoc_set(mgr, set, 0);
  bdd_handle expected = bdd_conjunction(mgr, a, bdd_not(b));
  expected = bdd_conjunction(mgr, expected, bdd_not(c));
  // Variables of the set that the path leaves free are added negated: the cube of a becomes a, not
  // b, not c.
  EXPECT_EQ(bdd_satisfy_support(mgr, a), expected);
  bdd_handle only_c[] = {c, nullptr};
  bdd_temp_assoc_set(mgr, only_c, 0);
  bdd_handle ab_nc = bdd_conjunction(mgr, bdd_conjunction(mgr, a, b), bdd_not(c));
  // b appears although the set holds only c, because the function's own path fixes it; the set
  // only adds literals.
  EXPECT_EQ(bdd_satisfy_support(mgr, bdd_conjunction(mgr, a, b)), ab_nc);
  testing::internal::CaptureStderr();
  EXPECT_EQ(bdd_satisfy(mgr, zero()), zero());
  EXPECT_EQ(bdd_satisfy_support(mgr, zero()), zero());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "BDD library: warning: bdd_satisfy: argument is false\n"
            "BDD library: warning: bdd_satisfy_support: argument is false\n");
  EXPECT_EQ(bdd_satisfy(mgr, nullptr), nullptr);
}

TEST_F(QueryTest, FractionsCountsAndSupports) {
  open(3);
  bdd_handle a = x[0], b = x[1], c = x[2];
  bdd_handle ab = bdd_conjunction(mgr, a, b), axb = bdd_exclusive_or(mgr, a, b);
  const struct {
    bdd_handle f;
    long double fraction;
  } fractions[] = {{one(), 1.0L}, {zero(), 0.0L}, {a, 0.5L}, {ab, 0.25L}, {axb, 0.5L}, {bdd_not(ab), 0.75L}};
  for (const auto &c2 : fractions) EXPECT_EQ(bdd_sat_fraction(mgr, c2.f), c2.fraction);
  EXPECT_EQ(bdd_sat_fraction(mgr, nullptr), 0.0L);
  // The last argument chooses how complemented edges count. With 1, a is its vertex plus one
  // constant; with 0, both constants count, giving 3. Likewise a xor b grows from 3 to 5, as b and
  // its complement count separately.
  EXPECT_EQ(bdd_count_nodes(mgr, a, 1), 2);
  EXPECT_EQ(bdd_count_nodes(mgr, a, 0), 3);
  EXPECT_EQ(bdd_count_nodes(mgr, axb, 1), 3);
  EXPECT_EQ(bdd_count_nodes(mgr, axb, 0), 5);
  EXPECT_EQ(bdd_count_nodes(mgr, nullptr, 1), 0);
  expect_no_marks();
  EXPECT_EQ(bdd_depends_on(mgr, ab, c), 0);
  EXPECT_EQ(bdd_depends_on(mgr, ab, b), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(bdd_depends_on(mgr, ab, one()), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "BDD library: warning: bdd_depends_on: second argument is not a positive variable\n");
  expect_no_marks();
  bdd_handle ac = bdd_conjunction(mgr, a, c);
  // The function is c when a is true and b otherwise. Its support is expected as a, c, b, so the
  // order is that of a then-first walk and not that of the variables.
  bdd_handle mux = bdd_disjunction(mgr, ac, bdd_conjunction(mgr, bdd_not(a), b));
  std::vector<bdd_handle> support;
  bdd_support_vars(mgr, mux, support);
  EXPECT_EQ(support, (std::vector<bdd_handle>{a, c, b}));
  // The vector still holds three handles from the call before; the result must replace them, not
  // be appended.
  bdd_support_vars(mgr, b, support);
  EXPECT_EQ(support, (std::vector<bdd_handle>{b}));
  bdd_support_vars(mgr, one(), support);
  EXPECT_TRUE(support.empty());
  expect_no_marks();
}

TEST_F(QueryTest, RandomFunctionsAgreeWithTruthTables) {
  open(6);
  std::mt19937 rng(5);
  for (int round = 0; round < 200; round++) {
    // Six variables give 64 rows, one bit of the table for each.
    uint64_t table = (uint64_t(rng()) << 32) | rng();
    // Every third table is thinned by a second random one, leaving about a quarter of the rows
    // true instead of half.
    if (round % 3 == 0) table &= (uint64_t(rng()) << 32) | rng();
    bdd_handle f = bddtest::from_table(mgr, x, table);
    ASSERT_EQ(bdd_sat_fraction(mgr, f), std::popcount(table) / 64.0L);
    std::vector<bdd_handle> support;
    bdd_support_vars(mgr, f, support);
    for (size_t i = 0; i < 6; i++) {
      uint64_t m = bddtest::var_table(i, 6);
      // Shifting the rows with x[i] true down by 2^i lays them over their partners with x[i]
      // false; for i = 1, row 2 lands on row 0. The function depends on x[i] exactly when the two
      // halves differ.
      bool depends = ((table & m) >> (1u << i)) != (table & ~m);
      ASSERT_EQ(bdd_depends_on(mgr, f, x[i]), depends ? 1 : 0);
      // An exact count also catches a variable listed twice.
      ASSERT_EQ(std::count(support.begin(), support.end(), x[i]), depends ? 1 : 0);
    }
    // The false function has no satisfying cube and would only print the warning tested above.
    if (table) {
      bdd_handle cube = bdd_satisfy(mgr, f);
      ASSERT_NE(tt(cube), 0u);
      ASSERT_EQ(tt(cube) & ~table, 0u);
      // A cube of k literals has k + 1 vertices with the constant and covers 2^(6 - k) rows: two
      // literals give 3 vertices and 1 << (6 - 3 + 1) = 16 rows.
      ASSERT_EQ(std::popcount(tt(cube)), 1 << (6 - bdd_count_nodes(mgr, cube, 1) + 1));
      bdd_free(mgr, cube);
    }
    bdd_free(mgr, f);
  }
  expect_no_marks();
}

// The fraction of a conjunction, counted without building it, is the one
// of the built conjunction to the last bit, also over 90 variables, where
// fractions such as 1 - 2^-90 round; and every argument order, repeat,
// complement and constant gives it too.
TEST_F(QueryTest, ConjunctionFractionsMatchTheBuiltConjunction) {
  open(90);
  std::mt19937 rng(11);
  auto literal = [&]() {
    bdd_handle v = x[rng() % x.size()];
    return rng() % 2 ? v : bdd_not(v);
  };
  // Sums of long random clauses: many of their fractions round.
  auto random_function = [&]() {
    bdd_handle f = zero();
    for (int term = 0; term < 3; term++) {
      bdd_handle clause = zero();
      for (int k = 0; k < 30; k++) clause = bdd_disjunction(mgr, clause, literal());
      bdd_handle cube = one();
      for (int k = 0; k < 2; k++) cube = bdd_conjunction(mgr, cube, literal());
      f = bdd_disjunction(mgr, f, bdd_conjunction(mgr, clause, cube));
    }
    // About a third of the functions are returned complemented, so negated arguments are met at
    // the root too.
    return rng() % 3 == 0 ? bdd_not(f) : f;
  };
  for (int round = 0; round < 60; round++) {
    bdd_handle f = random_function(), g = random_function(), h = random_function();
    bdd_handle fg = bdd_conjunction(mgr, f, g);
    const long double want = bdd_sat_fraction(mgr, bdd_conjunction(mgr, fg, h));
    ASSERT_EQ(bdd_conjunction_fraction(mgr, f, g, h), want);
    ASSERT_EQ(bdd_conjunction_fraction(mgr, h, f, g), want);
    // fg already implies g, so passing g again must not change the fraction.
    ASSERT_EQ(bdd_conjunction_fraction(mgr, fg, h, g), want);
    ASSERT_EQ(bdd_conjunction_fraction(mgr, f, one(), g), bdd_sat_fraction(mgr, fg));
    ASSERT_EQ(bdd_conjunction_fraction(mgr, f, f, one()), bdd_sat_fraction(mgr, f));
    ASSERT_EQ(bdd_conjunction_fraction(mgr, f, g, bdd_not(f)), 0.0L);
    ASSERT_EQ(bdd_conjunction_fraction(mgr, zero(), g, h), 0.0L);
  }
  // 1 - 2^-90 rounds to 1 in a long double.
  bdd_handle any = zero();
  for (bdd_handle v : x) any = bdd_disjunction(mgr, any, v);
  EXPECT_EQ(bdd_sat_fraction(mgr, any), 1.0L);
  for (int round = 0; round < 20; round++) {
    bdd_handle g = random_function();
    bdd_handle built = bdd_conjunction(mgr, any, g);
    // With x[round] false, the disjunction still needs one of the other 89 variables, so none of
    // the three arguments can simply be dropped.
    ASSERT_EQ(bdd_conjunction_fraction(mgr, g, any, bdd_not(x[round])),
              bdd_sat_fraction(mgr, bdd_conjunction(mgr, built, bdd_not(x[round]))));
  }
  EXPECT_EQ(bdd_conjunction_fraction(mgr, one(), one(), one()), 1.0L);
  EXPECT_EQ(bdd_conjunction_fraction(mgr, nullptr, one(), one()), 0.0L);
}

// Enough distinct conjunctions that the table of fractions grows to its
// largest size: every growth empties it without writing its entries, and
// no value kept before a growth answers for another conjunction after it.
TEST_F(QueryTest, ConjunctionFractionsHoldAcrossTheTablesGrowth) {
  open(14);
  std::mt19937 rng(29);
  auto random_function = [&]() {
    bdd_handle f = zero();
    for (int term = 0; term < 4; term++) {
      bdd_handle cube = one();
      for (int k = 0; k < 4; k++) {
        bdd_handle v = x[rng() % x.size()];
        cube = bdd_conjunction(mgr, cube, rng() % 2 ? v : bdd_not(v));
      }
      f = bdd_disjunction(mgr, f, cube);
    }
    return f;
  };
  std::vector<std::array<bdd_handle, 3>> asked;
  std::vector<long double> wanted;
  for (int round = 0; round < 4000; round++) {
    const std::array<bdd_handle, 3> f = {random_function(), random_function(), random_function()};
    asked.push_back(f);
    // Over 14 variables a fraction is a multiple of 2^-14, so no rounding can hide a wrong value
    // here.
    wanted.push_back(bdd_sat_fraction(mgr, bdd_conjunction(mgr, bdd_conjunction(mgr, f[0], f[1]), f[2])));
    ASSERT_EQ(bdd_conjunction_fraction(mgr, f[0], f[1], f[2]), wanted.back()) << round;
  }
  // Asks for every triple again once all 4000 have been through the table, with the arguments
  // rotated, so an early answer must still hold under another order.
  for (size_t i = 0; i < asked.size(); i++)
    ASSERT_EQ(bdd_conjunction_fraction(mgr, asked[i][2], asked[i][0], asked[i][1]), wanted[i]) << i;
}

// Fractions are kept from call to call while no vertex is freed: after a
// collection or a reordering the records of freed vertices come back as
// other functions, and their fractions are the new functions' own.
TEST_F(QueryTest, ConjunctionFractionsHoldAcrossCollectionsAndReordering) {
  open(6);
  std::mt19937 rng(3);
  // One new vertex each, so that the next round's take the freed records.
  auto random_function = [&]() {
    bdd_handle then_part = x[1 + rng() % 5], else_part = x[1 + rng() % 5];
    return bdd_if_then_else(mgr, x[0], rng() % 2 ? then_part : bdd_not(then_part), else_part);
  };
  for (int round = 0; round < 40; round++) {
    bdd_handle f[3];
    uint64_t tables[3];
    // The truth tables are taken once, before any reordering, and serve both passes: moving
    // variables must not change a function.
    for (int k = 0; k < 3; k++) {
      f[k] = random_function();
      tables[k] = tt(f[k]);
    }
    for (int pass = 0; pass < 2; pass++) {
      ASSERT_EQ(bdd_conjunction_fraction(mgr, f[0], f[1], f[2]),
                std::popcount(tables[0] & tables[1] & tables[2]) / 64.0L);
      ASSERT_EQ(bdd_conjunction_fraction(mgr, f[0], bdd_not(f[1]), one()),
                std::popcount(tables[0] & ~tables[1]) / 64.0L);
      // On odd rounds the sifting falls between the passes while the three functions are still
      // held, so the second pass asks about the same handles under a possibly new order. On even
      // rounds it simply repeats the questions.
      if (pass == 0 && round % 2 == 1) {
        bdd_set_reorder_method(mgr, bdd_sift_method);
        bdd_reorder_now(mgr);
        bdd_set_reorder_method(mgr, nullptr);
      }
    }
    // The handles are released before the collection so that it can free their vertices for the
    // next round.
    for (bdd_handle g : f) bdd_free(mgr, g);
    if (round % 2 == 0) bdd_collect_garbage(mgr);
  }
  // Without a single exchange the sifting rounds would have tested nothing.
  EXPECT_GT(bdd_get_stats(mgr).level_exchanges, 0);
}

}  // namespace
