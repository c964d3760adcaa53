// Core operations: the nine connectives against truth tables, canonicity,
// the witnesses and the sharing of cache entries.
#include "bdd_test_util.h"

namespace {

using bddtest::BddFixture;

// Checks the connectives in two ways: by identities whose result handle is known, and by long
// random expressions compared with truth tables kept beside them. Both rest on canonicity, meaning
// that equal functions in one manager have equal handles, so most checks compare handles directly.
// Other tests watch the manager's counters to see that null arguments leave no trace and that
// complemented forms reuse cached results.
class OpsTest : public BddFixture {};

TEST_F(OpsTest, IfThenElseTerminalCases) {
  open(3);
  bdd_handle a = x[0], b = x[1], c = x[2];
  EXPECT_EQ(bdd_if_then_else(mgr, a, one(), zero()), a);
  EXPECT_EQ(bdd_if_then_else(mgr, a, zero(), one()), bdd_not(a));
  EXPECT_EQ(bdd_if_then_else(mgr, one(), b, c), b);
  EXPECT_EQ(bdd_if_then_else(mgr, zero(), b, c), c);
  bdd_handle a_or_c = bdd_disjunction(mgr, a, c);
  // When the condition returns as a branch it can be replaced by the constant it has there: ite(a,
  // a, c) is a OR c, ite(a, NOT a, c) is NOT a AND c, and ite(a, b, a) is a AND b.
  EXPECT_EQ(bdd_if_then_else(mgr, a, a, c), a_or_c);
  bdd_handle na_and_c = bdd_conjunction(mgr, bdd_not(a), c);
  EXPECT_EQ(bdd_if_then_else(mgr, a, bdd_not(a), c), na_and_c);
  bdd_handle a_and_b = bdd_conjunction(mgr, a, b);
  EXPECT_EQ(bdd_if_then_else(mgr, a, b, a), a_and_b);
  EXPECT_EQ(bdd_if_then_else(mgr, a, bdd_not(b), b), bdd_exclusive_or(mgr, a, b));
  EXPECT_EQ(bdd_equivalence(mgr, a, b), bdd_not(bdd_exclusive_or(mgr, a, b)));
  EXPECT_EQ(bdd_conjunction(mgr, a_or_c, bdd_not(a_or_c)), zero());
  EXPECT_EQ(bdd_disjunction(mgr, a_or_c, bdd_not(a_or_c)), one());
  EXPECT_EQ(bdd_exclusive_or(mgr, a_or_c, a_or_c), zero());
}

TEST_F(OpsTest, NullArgumentsGiveNullAndChangeNothing) {
  open(2);
  bdd_handle f = bdd_conjunction(mgr, x[0], x[1]);
  long nodes = bdd_live_node_count(mgr);
  EXPECT_EQ(bdd_conjunction(mgr, f, nullptr), nullptr);
  EXPECT_EQ(bdd_if_then_else(mgr, nullptr, f, f), nullptr);
  EXPECT_EQ(bdd_implication_witness(mgr, nullptr, f), nullptr);
  EXPECT_EQ(bdd_vtx(f)->ext_refs, 1);
  EXPECT_EQ(bdd_live_node_count(mgr), nodes);
  bdd_free(mgr, f);
  // A later argument without references is fatal even after a null one.
  EXPECT_DEATH(bdd_disjunction(mgr, nullptr, f), "bdd_check_arguments: argument has zero references");
}

// Random expressions over six variables with all nine connectives: every
// result has the expected truth table, and equal tables give equal handles.
TEST_F(OpsTest, RandomExpressionsMatchTruthTables) {
  // Six variables give 64 input rows, so a whole truth table fits in one uint64_t.
  open(6);
  std::mt19937 rng(20261214);
  std::vector<bdd_handle> pool;
  std::vector<uint64_t> tables;
  for (size_t i = 0; i < 6; i++) {
    pool.push_back(x[i]);
    tables.push_back(bddtest::var_table(i, 6));
  }
  // The constant takes index 6, so the first seven pool entries are permanent. Replacement further
  // down starts at index 7 and never touches them.
  pool.push_back(one());
  tables.push_back(~uint64_t(0));
  for (int step = 0; step < 3000; step++) {
    size_t i = rng() % pool.size(), j = rng() % pool.size(), k = rng() % pool.size();
    bdd_handle f = pool[i], g = pool[j], h = pool[k];
    uint64_t tf = tables[i], tg = tables[j], th = tables[k];
    // Function and table are complemented together, so the pair still matches.
    if (rng() % 4 == 0) f = bdd_not(f), tf = ~tf;
    bdd_handle r;
    uint64_t t;
    switch (rng() % 9) {
      case 0: r = bdd_if_then_else(mgr, f, g, h), t = (tf & tg) | (~tf & th); break;
      case 1: r = bdd_conjunction(mgr, f, g), t = tf & tg; break;
      case 2: r = bdd_negated_conjunction(mgr, f, g), t = ~(tf & tg); break;
      case 3: r = bdd_disjunction(mgr, f, g), t = tf | tg; break;
      case 4: r = bdd_negated_disjunction(mgr, f, g), t = ~(tf | tg); break;
      case 5: r = bdd_exclusive_or(mgr, f, g), t = tf ^ tg; break;
      case 6: r = bdd_equivalence(mgr, f, g), t = ~(tf ^ tg); break;
      case 7: {
        r = bdd_intersection_witness(mgr, f, g);
        uint64_t rt = tt(r);
        // A witness may be any function inside f AND g, so its table is not fixed in advance. It
        // must have no row outside the conjunction and may be zero only when the conjunction is.
        // Its own table then serves as the expected one.
        ASSERT_EQ(rt & ~(tf & tg), 0u);
        ASSERT_EQ(rt == 0, (tf & tg) == 0);
        t = rt;
        break;
      }
      default: {
        r = bdd_implication_witness(mgr, f, g);
        uint64_t rt = tt(r);
        ASSERT_EQ(rt & ~(tf & ~tg), 0u);
        ASSERT_EQ(rt == 0, (tf & ~tg) == 0);
        t = rt;
        break;
      }
    }
    ASSERT_EQ(tt(r), t) << "step " << step;
    // Tests both directions against the whole pool: the same table must give the same handle, and
    // different tables different handles.
    for (size_t m = 0; m < pool.size(); m++) ASSERT_EQ(tables[m] == t, pool[m] == r) << "step " << step;
    if (pool.size() < 60) {
      pool.push_back(r);
      tables.push_back(t);
    } else {
      size_t victim = 7 + rng() % (pool.size() - 7);
      // Gives up one reference only. If the same function sits in the pool twice, the other entry
      // still holds its own.
      bdd_free(mgr, pool[victim]);
      pool[victim] = r;
      tables[victim] = t;
    }
    // Collecting every 500 steps mixes freed and reused vertices into the run, so later results
    // also show that nothing still in the pool was lost.
    if (step % 500 == 499) bdd_collect_garbage(mgr);
  }
  EXPECT_EQ(mgr->cache_nesting, 0);
  for (int id = 0; id <= 6; id++) {  // no temporary references remain
    bdd_subtable *table = mgr->subtables[id];
    for (long b = 0; b < table->slot_count; b++)
      for (bdd_vertex *v = bdd_chain_vertex(table->buckets[b]); v; v = bdd_chain_next(v)) ASSERT_EQ(v->temp_refs, 0);
  }
}

TEST_F(OpsTest, WitnessesDecideEmptinessAndImplication) {
  open(3);
  bdd_handle xy = bdd_conjunction(mgr, x[0], x[1]);
  // The witness for f AND NOT g is zero exactly when f implies g. Here xy implies x[0], while the
  // reverse fails on x0 = 1, x1 = 0.
  EXPECT_EQ(bdd_implication_witness(mgr, xy, x[0]), zero());
  bdd_handle w = bdd_implication_witness(mgr, x[0], xy);
  EXPECT_NE(w, zero());
  EXPECT_EQ(tt(w) & ~(tt(x[0]) & ~tt(xy)), 0u);
  EXPECT_EQ(bdd_intersection_witness(mgr, x[0], bdd_not(x[0])), zero());
  bdd_handle both = bdd_intersection_witness(mgr, x[0], x[1]);
  EXPECT_EQ(both, xy);
}

TEST_F(OpsTest, ComplementedFormsShareCacheEntries) {
  open(4);
  bdd_handle f = bdd_disjunction(mgr, x[0], x[2]);
  bdd_handle g = bdd_exclusive_or(mgr, x[1], x[3]);
  bdd_handle h = bdd_conjunction(mgr, f, g);
  // Taken after h is built, so the counters already include the work that put f AND g in the
  // cache.
  long hits = mgr->cache_hits, insertions = mgr->cache_insertions;
  EXPECT_EQ(bdd_negated_disjunction(mgr, bdd_not(f), bdd_not(g)), h);
  // NOR of the two complements is f AND g by De Morgan. One hit and no insertion mean that the
  // call was reduced to the stored conjunction and answered at the top, without descending.
  EXPECT_EQ(mgr->cache_hits, hits + 1);
  EXPECT_EQ(mgr->cache_insertions, insertions);
}

}  // namespace
