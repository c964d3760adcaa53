// Composition, generalised cofactor, restriction and exchange of variables.
#include "bdd/bdd_int.h"
#include "bdd_test_support.h"

namespace {

using bddtest::BddFixture;

// Checks substitution, cofactors, care-set reduction and variable exchange in two ways. Small
// hand-built functions are compared by handle, which works because equal functions in one manager
// share one handle. Random functions start as 64-bit truth tables, and the expected table is
// worked out row by row with plain bit arithmetic. Every test calls open first, and those that
// build from tables need open(6), since the table helper indexes six variables.
class ComposeTest : public BddFixture {
 protected:
  bdd_handle from_table(uint64_t table) { return bddtest::from_table(mgr, x, table); }
};

TEST_F(ComposeTest, EdgeCases) {
  open(3);
  bdd_handle a = x[0], b = x[1], c = x[2];
  bdd_handle ab = bdd_conjunction(mgr, a, b);
  EXPECT_EQ(bdd_compose(mgr, ab, a, one()), b);
  bdd_handle cb = bdd_conjunction(mgr, c, b);
  EXPECT_EQ(bdd_compose(mgr, ab, a, c), cb);
  // b does not depend on a, so substituting for a must return b and leave the vertex count as it
  // was.
  long nodes = bdd_live_node_count(mgr);
  EXPECT_EQ(bdd_compose(mgr, b, a, c), b);
  EXPECT_EQ(bdd_live_node_count(mgr), nodes);
  bdd_handle axb = bdd_exclusive_or(mgr, a, b);
  EXPECT_EQ(bdd_cofactor(mgr, axb, a), bdd_not(b));
  EXPECT_EQ(bdd_cofactor(mgr, axb, one()), axb);
  EXPECT_EQ(bdd_reduce_by_care(mgr, ab, a), b);
  EXPECT_EQ(bdd_reduce_by_care(mgr, ab, zero()), zero());
  EXPECT_EQ(bdd_reduce_by_care(mgr, b, a), b);
  bdd_handle a_nb = bdd_conjunction(mgr, a, bdd_not(b));
  bdd_handle b_na = bdd_conjunction(mgr, b, bdd_not(a));
  EXPECT_EQ(bdd_swap_vars(mgr, a_nb, a, b), b_na);
  EXPECT_EQ(bdd_swap_vars(mgr, a_nb, b, a), b_na);
  // The count is read before the call because exchanging a variable with itself returns the same
  // vertex with one more reference.
  unsigned refs = bdd_vtx(a_nb)->ext_refs;
  EXPECT_EQ(bdd_swap_vars(mgr, a_nb, a, a), a_nb);
  EXPECT_EQ(bdd_vtx(a_nb)->ext_refs, refs + 1);
  // A complemented variable or a product is refused as a variable: each call warns and hands back
  // its first operand.
  testing::internal::CaptureStderr();
  EXPECT_EQ(bdd_swap_vars(mgr, a_nb, a, bdd_not(b)), a_nb);
  EXPECT_EQ(bdd_compose(mgr, a_nb, ab, c), a_nb);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "BDD library: warning: bdd_swap_vars: second and third arguments are not both positive variables\n"
            "BDD library: warning: bdd_compose: second argument is not a positive variable\n");
  // The fatal call runs in a child process, so the manager here stays usable for the check after
  // it.
  EXPECT_DEATH(bdd_cofactor(mgr, ab, zero()),
               "^BDD library: warning: bdd_cofactor: second argument is false\n"
               "BDD library: error: bdd_cofactor: second argument is false\n$");
  EXPECT_EQ(bdd_compose(mgr, nullptr, a, c), nullptr);
}

TEST_F(ComposeTest, RandomOperationsMatchTruthTables) {
  open(6);
  std::mt19937 rng(11);
  // ANDing two random words leaves each row true with probability 1/4.
  auto random_table = [&] { return ((uint64_t(rng()) << 32) | rng()) & ((uint64_t(rng()) << 32) | rng()); };
  for (int round = 0; round < 150; round++) {
    uint64_t tf = random_table(), tg = random_table(), tc = random_table();
    if (round % 4 == 0) tc |= random_table();
    bdd_handle f = from_table(tf), g = from_table(tg), c = from_table(tc);
    // v and w may coincide; the exchange must then give f back.
    size_t v = rng() % 6, w = rng() % 6;
    // Composition: f with x_v := g.
    uint64_t expected = 0;
    for (unsigned row = 0; row < 64; row++) {
      // The row f is read at has bit v replaced by g's value: with v = 1, row 5 and g true there,
      // f is read at row 7.
      unsigned moved = ((tg >> row) & 1) ? (row | (1u << v)) : (row & ~(1u << v));
      if ((tf >> moved) & 1) expected |= uint64_t(1) << row;
    }
    bdd_handle composed = bdd_compose(mgr, f, x[v], g);
    ASSERT_EQ(tt(composed), expected);
    bdd_handle by_one = bdd_compose(mgr, f, x[v], one());
    uint64_t m = bddtest::var_table(v, 6);
    uint64_t high = tf & m;
    // Rows with x_v = 1 are copied to their partners 1 << v lower, so for v = 1 row 7 also fills
    // row 5.
    ASSERT_EQ(tt(by_one), high | (high >> (1u << v)));
    // Exchange of x_v and x_w.
    uint64_t swapped = 0;
    for (unsigned row = 0; row < 64; row++) {
      unsigned bv = (row >> v) & 1, bw = (row >> w) & 1;
      // With v = 0 and w = 2, row 1 reads f at row 4.
      unsigned moved = (row & ~((1u << v) | (1u << w))) | (bw << v) | (bv << w);
      if ((tf >> moved) & 1) swapped |= uint64_t(1) << row;
    }
    bdd_handle exchanged = bdd_swap_vars(mgr, f, x[v], x[w]);
    ASSERT_EQ(tt(exchanged), swapped) << "round " << round;
    // Cofactor and restriction agree with f inside the care set.
    if (tc) {
      // An empty care set is skipped because a cofactor by false ends the run. Outside tc the
      // results may differ from f.
      bdd_handle cof = bdd_cofactor(mgr, f, c);
      ASSERT_EQ(tt(cof) & tc, tf & tc);
      bdd_handle red = bdd_reduce_by_care(mgr, f, c);
      ASSERT_EQ(tt(red) & tc, tf & tc);
      for (size_t i = 0; i < 6; i++) {
        // Reduction must not bring in a variable that f lacks.
        if (bdd_depends_on(mgr, red, x[i])) {
          ASSERT_EQ(bdd_depends_on(mgr, f, x[i]), 1);
        }
      }
      for (bdd_handle h : {cof, red}) bdd_free(mgr, h);
    }
    for (bdd_handle h : {f, g, c, composed, by_one, exchanged}) bdd_free(mgr, h);
    if (round % 40 == 0) bdd_collect_garbage(mgr);
  }
  EXPECT_EQ(mgr->cache_nesting, 0);
}

// Both cofactors of one walk are those bdd_cofactor gives by v and by NOT
// v, whether the cache knows neither, one or both of them beforehand.
TEST_F(ComposeTest, CofactorPairIsBothCofactors) {
  open(6);
  std::mt19937 rng(9);
  for (int round = 0; round < 40; round++) {
    const uint64_t table = (uint64_t(rng()) << 32) | rng();
    bdd_handle f = from_table(round % 2 ? table : table & ((uint64_t(rng()) << 32) | rng()));
    for (int i = 0; i < 6; i++) {
      bdd_handle v = x[i];
      bdd_handle high = bdd_cofactor(mgr, f, v), low = bdd_cofactor(mgr, f, bdd_not(v));
      // Bit 0 of known puts the cofactor by v in the cache beforehand, bit 1 the one by NOT v.
      for (int known = 0; known < 4; known++) {
        bdd_cache_clear(mgr);
        if (known & 1) bdd_free(mgr, bdd_cofactor(mgr, f, v));
        if (known & 2) bdd_free(mgr, bdd_cofactor(mgr, f, bdd_not(v)));
        bdd_handle pair_high = nullptr, pair_low = nullptr;
        bdd_arm(mgr);
        bdd_cofactor_pair_rec(mgr, f, v, &pair_high, &pair_low);
        // The recursive routine is called directly, so its results become external references
        // before bdd_free may release them.
        pair_high = bdd_to_external(pair_high);
        pair_low = bdd_to_external(pair_low);
        EXPECT_EQ(pair_high, high) << round << " " << i << " " << known;
        EXPECT_EQ(pair_low, low) << round << " " << i << " " << known;
        bdd_free(mgr, pair_high);
        bdd_free(mgr, pair_low);
      }
      bdd_free(mgr, high);
      bdd_free(mgr, low);
    }
    bdd_free(mgr, f);
  }
}

}  // namespace
