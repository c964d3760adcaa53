// Partitioned transition relations: leaf analysis, copies and disjunctions,
// images against a relational-product oracle, reversal against the
// pre-image, clustering under every -trflat regime, simplification by care,
// the per-pair move analysis.
#include <algorithm>
#include <random>

#include "ts/ts_int.h"
#include "ts_fixture.h"

namespace {

class TrTest : public TsTest {
 protected:
  // n fresh present variables (three instances each).
  std::vector<bdd_handle> make_vars(int n, const std::string &prefix) {
    std::vector<bdd_handle> xs;
    for (int i = 0; i < n; ++i) xs.push_back(kvn_bdd_new_var((prefix + std::to_string(i)).c_str(), 3));
    return xs;
  }
  bdd_handle y(bdd_handle x) { return next_of(mgr, x); }
  // The operators hold every intermediate until the test ends.
  bdd_handle AND(bdd_handle f, bdd_handle g) { return hold(bdd_conjunction(mgr, f, g)); }
  bdd_handle OR(bdd_handle f, bdd_handle g) { return hold(bdd_disjunction(mgr, f, g)); }
  bdd_handle NOT(bdd_handle f) { return hold(bdd_negation(mgr, f)); }
  bdd_handle XNOR(bdd_handle f, bdd_handle g) { return hold(bdd_equivalence(mgr, f, g)); }
  bdd_handle XOR(bdd_handle f, bdd_handle g) { return hold(bdd_exclusive_or(mgr, f, g)); }
  bdd_handle one() { return bdd_const_one(mgr); }
  bdd_handle zero() { return bdd_const_zero(mgr); }

  // A random event over xs: a random guard and, per variable, keep, flip,
  // set to 0, set to 1 or any next value.
  bdd_handle random_event(std::mt19937 &random, const std::vector<bdd_handle> &xs) {
    bdd_handle relation = one();
    for (bdd_handle x : xs) {
      int guard = static_cast<int>(random() % 4);  // 0/1 literal, else none
      if (guard == 0) relation = AND(relation, NOT(x));
      if (guard == 1) relation = AND(relation, x);
      switch (random() % 5) {
        case 0: relation = AND(relation, XNOR(x, y(x))); break;
        case 1: relation = AND(relation, XOR(x, y(x))); break;
        case 2: relation = AND(relation, NOT(y(x))); break;
        case 3: relation = AND(relation, y(x)); break;
        default: break;
      }
    }
    return relation;
  }
  // A random set of states: OR of random minterms.
  bdd_handle random_states(std::mt19937 &random, const std::vector<bdd_handle> &xs, int minterms) {
    bdd_handle states = zero();
    for (int m = 0; m < minterms; ++m) {
      bdd_handle minterm = one();
      for (bdd_handle x : xs) minterm = AND(minterm, random() % 2 ? x : NOT(x));
      states = OR(states, minterm);
    }
    return states;
  }
};

TEST_F(TrTest, LeafAnalysisFindsFlipsChangesAndKeptVariables) {
  std::vector<bdd_handle> xs = make_vars(3, "leafv");
  bdd_handle a = xs[0], b = xs[1], c = xs[2];
  // a flips, b becomes 1, c is kept; the guard is c.
  bdd_handle relation = AND(AND(XOR(a, y(a)), y(b)), AND(XNOR(c, y(c)), c));
  bdd_handle vars[] = {a, b, c, nullptr};
  tr_part *leaf = tr_part_from_relation(mgr, relation, vars);
  ASSERT_EQ(leaf->ndisj, 1);
  EXPECT_EQ(leaf->cube, AND(NOT(a), b));
  EXPECT_EQ(leaf->relation, AND(y(b), c));  // no a^, no c^ left
  tr_part_free(mgr, leaf);

  kvn_opts.notog = true;
  leaf = tr_part_from_relation(mgr, relation, vars);
  EXPECT_EQ(leaf->cube, AND(a, b));
  EXPECT_EQ(leaf->relation, AND(AND(XOR(a, y(a)), y(b)), c));
  tr_part_free(mgr, leaf);

  EXPECT_EQ(tr_part_from_relation(mgr, nullptr, vars), nullptr);
}

TEST_F(TrTest, NullEmptyAndSingleParts) {
  std::vector<bdd_handle> xs = make_vars(1, "emptyv");
  bdd_handle vars[] = {xs[0], nullptr};
  tr_part *leaf = tr_part_from_relation(mgr, XOR(xs[0], y(xs[0])), vars);

  tr_part *no_parts[] = {nullptr};
  tr_part *empty = tr_part_new(mgr, no_parts);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->ndisj, 0);
  EXPECT_EQ(tr_part_copy(mgr, empty), nullptr);
  EXPECT_EQ(tr_part_copy(mgr, nullptr), nullptr);
  EXPECT_EQ(tr_part_new(mgr, nullptr), nullptr);
  EXPECT_EQ(tr_count_leaves(empty), 0);
  EXPECT_EQ(tr_image(mgr, empty, one()), zero());
  EXPECT_EQ(tr_image(mgr, nullptr, one()), zero());
  EXPECT_EQ(tr_image(mgr, leaf, zero()), zero());
  EXPECT_EQ(tr_crunch2(mgr, empty), nullptr);
  EXPECT_EQ(tr_reverse(mgr, empty), nullptr);

  tr_part *single[] = {leaf, nullptr};
  tr_part *copy = tr_part_new(mgr, single);
  ASSERT_NE(copy, leaf);
  EXPECT_EQ(copy->ndisj, 1);
  EXPECT_EQ(copy->relation, leaf->relation);
  EXPECT_EQ(copy->cube, leaf->cube);

  tr_part *pair = tr_part_pair(mgr, leaf, copy);
  EXPECT_EQ(pair->ndisj, 2);
  EXPECT_EQ(tr_count_leaves(pair), 2);
  tr_part *slots[3] = {nullptr, nullptr, nullptr};
  EXPECT_EQ(tr_collect_leaves(mgr, pair, slots), slots + 2);
  EXPECT_EQ(slots[1]->cube, NOT(xs[0]));
  for (tr_part *slot : slots) tr_part_free(mgr, slot);
  for (tr_part *part : {leaf, empty, copy, pair}) tr_part_free(mgr, part);
}

TEST_F(TrTest, ImageFlipsAndRenames) {
  std::vector<bdd_handle> xs = make_vars(2, "imgv");
  bdd_handle a = xs[0], b = xs[1];
  bdd_handle vars[] = {a, b, nullptr};
  // a flips when b holds; b becomes NOT a.
  bdd_handle relation = AND(AND(XOR(a, y(a)), b), XNOR(y(b), NOT(a)));
  tr_part *leaf = tr_part_from_relation(mgr, relation, vars);
  EXPECT_EQ(leaf->cube, AND(NOT(a), b));
  bdd_handle image = hold(tr_image(mgr, leaf, AND(a, b)));
  EXPECT_EQ(image, AND(NOT(a), NOT(b)));
  EXPECT_EQ(hold(tr_image(mgr, leaf, AND(a, NOT(b)))), zero());
  tr_part_free(mgr, leaf);
}

// A part that only flips variables maps no two states to one: the image of
// a difference is the difference of the images. Parts that set or choose a
// next value, disjunctions and absent parts are not taken for such parts,
// and for some of them the difference rule does not hold.
TEST_F(TrTest, FlipsOnlyPartsHaveOneToOneImages) {
  std::mt19937 random(2024);
  std::vector<bdd_handle> xs = make_vars(4, "flip");
  std::vector<bdd_handle> vars = xs;
  vars.push_back(nullptr);
  int flipping = 0, other = 0, other_breaking = 0;
  for (int round = 0; round < 60; ++round) {
    tr_part *leaf = tr_part_from_relation(mgr, random_event(random, xs), vars.data());
    bool rule_holds = true;
    for (int s = 0; s < 6; ++s) {
      bdd_handle a = random_states(random, xs, 1 + s), b = random_states(random, xs, 1 + s);
      bdd_handle of_difference = hold(tr_image(mgr, leaf, AND(a, NOT(b))));
      bdd_handle difference = AND(hold(tr_image(mgr, leaf, a)), NOT(hold(tr_image(mgr, leaf, b))));
      rule_holds = rule_holds && of_difference == difference;
    }
    if (tr_part_flips_only(mgr, leaf)) {
      ++flipping;
      EXPECT_TRUE(rule_holds) << "round " << round;
    } else {
      ++other;
      other_breaking += rule_holds ? 0 : 1;
    }
    tr_part *pair[] = {leaf, leaf, nullptr};
    tr_part *both = tr_part_new(mgr, pair);
    EXPECT_FALSE(tr_part_flips_only(mgr, both));
    tr_part_free(mgr, both);
    tr_part_free(mgr, leaf);
  }
  EXPECT_GT(flipping, 0);
  EXPECT_GT(other_breaking, 0);
  EXPECT_GE(other, other_breaking);
  EXPECT_FALSE(tr_part_flips_only(mgr, nullptr));
  // Under -notog no leaf flips: every changed variable stays in the relation.
  bdd_handle two[] = {xs[0], xs[1], nullptr};
  kvn_opts.notog = true;
  bdd_handle relation = AND(XOR(xs[0], y(xs[0])), XNOR(xs[1], y(xs[1])));
  tr_part *leaf = tr_part_from_relation(mgr, relation, two);
  EXPECT_FALSE(tr_part_flips_only(mgr, leaf));
  tr_part_free(mgr, leaf);
  kvn_opts.notog = false;
  leaf = tr_part_from_relation(mgr, relation, two);
  EXPECT_TRUE(tr_part_flips_only(mgr, leaf));
  tr_part_free(mgr, leaf);
}

// Clustering keeps images and reversal gives pre-images, for random
// relations, with toggling on and off and for the three -trflat regimes.
TEST_F(TrTest, ClusteringAndReversalAgreeWithTheOracle) {
  std::mt19937 random(12345);
  for (bool notog : {false, true}) {
    kvn_opts.notog = notog;
    std::vector<bdd_handle> xs = make_vars(5, notog ? "rnt" : "rtg");
    std::vector<bdd_handle> vars = xs;
    vars.push_back(nullptr);
    for (int round = 0; round < 6; ++round) {
      std::vector<tr_part *> leaves;
      bdd_handle whole = zero();
      int n_events = 2 + round;
      for (int e = 0; e < n_events; ++e) {
        bdd_handle event = random_event(random, xs);
        whole = OR(whole, event);
        leaves.push_back(tr_part_from_relation(mgr, event, vars.data()));
      }
      // A repeated cube, so that equal cubes meet in the clustering.
      leaves.push_back(tr_part_copy(mgr, leaves[0]));
      leaves.push_back(nullptr);
      tr_part *part = tr_part_new(mgr, leaves.data());
      tr_part *backward = tr_reverse(mgr, part);
      std::vector<tr_part *> clustered;
      for (int limit : {2000, 1, -1}) clustered.push_back(tr_crunch2_limit(mgr, part, limit));
      EXPECT_EQ(clustered[2]->ndisj, 1) << "a negative limit gives one leaf";
      EXPECT_LE(tr_count_leaves(clustered[0]), n_events);
      tr_part *backward_clustered = tr_reverse(mgr, clustered[0]);

      for (int s = 0; s < 8; ++s) {
        bdd_handle states = random_states(random, xs, 1 + s * 3);
        bdd_handle expected = hold(oracle_image(mgr, whole, states, xs));
        bdd_handle expected_pre = hold(oracle_preimage(mgr, whole, states, xs));
        EXPECT_EQ(hold(tr_image(mgr, part, states)), expected);
        for (tr_part *c : clustered) EXPECT_EQ(hold(tr_image(mgr, c, states)), expected);
        EXPECT_EQ(hold(tr_image(mgr, backward, states)), expected_pre);
        EXPECT_EQ(hold(tr_image(mgr, backward_clustered, states)), expected_pre);
      }
      for (tr_part *leaf : leaves) tr_part_free(mgr, leaf);
      for (tr_part *c : clustered) tr_part_free(mgr, c);
      tr_part_free(mgr, part);
      tr_part_free(mgr, backward);
      tr_part_free(mgr, backward_clustered);
    }
  }
}

TEST_F(TrTest, Crunch2MergesEqualCubesWithoutLimit) {
  std::vector<bdd_handle> xs = make_vars(2, "eqc");
  bdd_handle a = xs[0], b = xs[1];
  bdd_handle vars[] = {a, b, nullptr};
  // Both set a to 1 (cube a), under different guards on b, which they keep.
  bdd_handle keep_b = XNOR(b, y(b));
  tr_part *first = tr_part_from_relation(mgr, AND(AND(y(a), b), keep_b), vars);
  tr_part *second = tr_part_from_relation(mgr, AND(AND(y(a), NOT(b)), keep_b), vars);
  ASSERT_EQ(first->cube, second->cube);
  EXPECT_EQ(tr_leaf_compare_cube(mgr, first, second), 0);
  tr_part *pair = tr_part_pair(mgr, first, second);
  tr_part *merged = tr_crunch2_limit(mgr, pair, 1);
  ASSERT_EQ(merged->ndisj, 1);
  EXPECT_EQ(merged->relation, y(a));
  EXPECT_EQ(merged->cube, a);

  // A single leaf comes back as a copy.
  tr_part *copy = tr_crunch2(mgr, first);
  EXPECT_NE(copy, first);
  EXPECT_EQ(copy->relation, first->relation);
  for (tr_part *part : {first, second, pair, merged, copy}) tr_part_free(mgr, part);
}

TEST_F(TrTest, Crunch2ClustersOnlyBelowTheLimit) {
  std::vector<bdd_handle> xs = make_vars(2, "lim");
  bdd_handle a = xs[0], b = xs[1];
  bdd_handle vars[] = {a, b, nullptr};
  tr_part *flip_a = tr_part_from_relation(mgr, XOR(a, y(a)), vars);
  tr_part *flip_b = tr_part_from_relation(mgr, XOR(b, y(b)), vars);
  tr_part *pair = tr_part_pair(mgr, flip_a, flip_b);
  EXPECT_LT(tr_leaf_compare_cube(mgr, flip_a, flip_b) * tr_leaf_compare_cube(mgr, flip_b, flip_a), 0);
  tr_part *apart = tr_crunch2_limit(mgr, pair, 1);
  EXPECT_EQ(apart->ndisj, 2);
  tr_part *together = tr_crunch2_limit(mgr, pair, 2000);
  ASSERT_EQ(together->ndisj, 1);
  EXPECT_EQ(together->cube, AND(a, b));  // a cluster with positive literals
  EXPECT_LT(tr_part_size(mgr, together), 2000);
  // Its size is exactly what the limit was compared with: the candidate's
  // node count must be strictly below the limit.
  int size = tr_part_size(mgr, together);
  tr_part *at_limit = tr_crunch2_limit(mgr, pair, size);
  EXPECT_EQ(at_limit->ndisj, 2);
  tr_part *above = tr_crunch2_limit(mgr, pair, size + 1);
  EXPECT_EQ(above->ndisj, 1);
  for (tr_part *part : {flip_a, flip_b, pair, apart, together, at_limit, above}) tr_part_free(mgr, part);
}

TEST_F(TrTest, SimplifyByCareKeepsTheImagesInsideTheCare) {
  std::mt19937 random(99);
  std::vector<bdd_handle> xs = make_vars(4, "care");
  std::vector<bdd_handle> vars = xs;
  vars.push_back(nullptr);
  std::vector<tr_part *> leaves;
  for (int e = 0; e < 4; ++e) leaves.push_back(tr_part_from_relation(mgr, random_event(random, xs), vars.data()));
  leaves.push_back(nullptr);
  tr_part *part = tr_part_new(mgr, leaves.data());

  tr_part *with_one = tr_part_copy(mgr, part);
  tr_simplify_by_care(mgr, with_one, one());
  for (int i = 0; i < part->ndisj; ++i) EXPECT_EQ(with_one->children[i]->relation, part->children[i]->relation);

  bdd_handle care = random_states(random, xs, 5);
  tr_part *simplified = tr_part_copy(mgr, part);
  int before = tr_part_size(mgr, simplified);
  tr_simplify_by_care(mgr, simplified, care);
  EXPECT_EQ(simplified->size, -1);
  EXPECT_LE(tr_part_size(mgr, simplified), before);
  for (int s = 0; s < 6; ++s) {
    bdd_handle states = AND(care, random_states(random, xs, 3));
    EXPECT_EQ(hold(tr_image(mgr, simplified, states)), hold(tr_image(mgr, part, states)));
  }
  for (tr_part *leaf : leaves) tr_part_free(mgr, leaf);
  for (tr_part *p : {part, with_one, simplified}) tr_part_free(mgr, p);
}

}  // namespace

namespace {

// A cluster of two leaves is exactly the leaf the merge of the two
// flip-expanded leaves analyses to, also for leaves whose relations were
// simplified by a care set (their literals no longer follow from the
// relation alone).
TEST_F(TrTest, ClusterOfTwoIsTheAnalysedMerge) {
  std::mt19937 random(777);
  for (bool notog : {false, true}) {
    kvn_opts.notog = notog;
    std::vector<bdd_handle> xs = make_vars(4, notog ? "cmn" : "cmt");
    std::vector<bdd_handle> vars = xs;
    vars.push_back(nullptr);
    int compared = 0;
    for (int round = 0; round < 60; ++round) {
      tr_part *a = tr_part_from_relation(mgr, random_event(random, xs), vars.data());
      tr_part *b = tr_part_from_relation(mgr, random_event(random, xs), vars.data());
      if (round % 3 == 0) tr_simplify_by_care(mgr, a, random_states(random, xs, 4));
      if (round % 4 == 0) tr_simplify_by_care(mgr, b, random_states(random, xs, 4));
      if (a->cube != b->cube) {
        tr_part *pair = tr_part_pair(mgr, a, b);
        tr_part *cluster = tr_crunch2_limit(mgr, pair, 1 << 30);
        tr_part *first = tr_part_copy(mgr, a);
        tr_part *second = tr_part_copy(mgr, b);
        tr_expand_flips(mgr, first);
        tr_expand_flips(mgr, second);
        tr_merge_disjuncts(mgr, first, second);
        std::vector<bdd_handle> merged_vars;
        for (bdd_handle x : xs)
          if (bdd_depends_on(mgr, first->cube, x)) merged_vars.push_back(x);
        merged_vars.push_back(nullptr);
        tr_part *expected = tr_part_from_relation(mgr, first->relation, merged_vars.data());
        ASSERT_EQ(cluster->ndisj, 1);
        EXPECT_EQ(cluster->relation, expected->relation) << round;
        EXPECT_EQ(cluster->cube, expected->cube) << round;
        ++compared;
        for (tr_part *part : {pair, cluster, first, second, expected}) tr_part_free(mgr, part);
      }
      tr_part_free(mgr, a);
      tr_part_free(mgr, b);
    }
    EXPECT_GT(compared, 40);
  }
}

// A cluster of several leaves is the analysed merge of the first two (in
// cube order), analysed-merged with the third, and so on: the tests of a
// merged leaf's variables, kept from the merge, are those its own relation
// gives.
TEST_F(TrTest, ClusterOfManyIsTheStepwiseAnalysedMerge) {
  std::mt19937 random(4242);
  for (bool notog : {false, true}) {
    kvn_opts.notog = notog;
    std::vector<bdd_handle> xs = make_vars(5, notog ? "cpn" : "cpt");
    std::vector<bdd_handle> vars = xs;
    vars.push_back(nullptr);
    int compared = 0;
    for (int round = 0; round < 40; ++round) {
      std::vector<tr_part *> leaves;
      for (int e = 0; e < 3 + round % 3; ++e) {
        leaves.push_back(tr_part_from_relation(mgr, random_event(random, xs), vars.data()));
        if ((round + e) % 3 == 0) tr_simplify_by_care(mgr, leaves.back(), random_states(random, xs, 6));
      }
      std::vector<tr_part *> sorted = leaves;
      std::stable_sort(sorted.begin(), sorted.end(),
                       [&](tr_part *p, tr_part *q) { return tr_leaf_compare_cube(mgr, p, q) < 0; });
      bool distinct = true;
      for (size_t i = 1; i < sorted.size(); ++i) distinct = distinct && sorted[i]->cube != sorted[i - 1]->cube;
      if (distinct) {
        tr_part *expected = tr_part_copy(mgr, sorted[0]);
        for (size_t i = 1; i < sorted.size(); ++i) {
          tr_part *next = tr_part_copy(mgr, sorted[i]);
          tr_expand_flips(mgr, expected);
          tr_expand_flips(mgr, next);
          tr_merge_disjuncts(mgr, expected, next);
          std::vector<bdd_handle> merged_vars;
          for (bdd_handle x : xs)
            if (bdd_depends_on(mgr, expected->cube, x)) merged_vars.push_back(x);
          merged_vars.push_back(nullptr);
          tr_part *analysed = tr_part_from_relation(mgr, expected->relation, merged_vars.data());
          tr_part_free(mgr, expected);
          tr_part_free(mgr, next);
          expected = analysed;
        }
        std::vector<tr_part *> list = leaves;
        list.push_back(nullptr);
        tr_part *part = tr_part_new(mgr, list.data());
        tr_part *cluster = tr_crunch2_limit(mgr, part, 1 << 30);
        ASSERT_EQ(cluster->ndisj, 1);
        EXPECT_EQ(cluster->relation, expected->relation) << round;
        EXPECT_EQ(cluster->cube, expected->cube) << round;
        ++compared;
        for (tr_part *p : {part, cluster, expected}) tr_part_free(mgr, p);
      }
      for (tr_part *leaf : leaves) tr_part_free(mgr, leaf);
    }
    EXPECT_GT(compared, 25);
  }
}

// The one-walk analysis of a relation's moves per variable pair
// (tr_relation_pair_moves), checked against the two intersection tests it
// replaces: relation AND (x XOR x^) and relation AND (x XNOR x^).
class TrPairMovesTest : public TrTest {
 protected:
  // The answers of the intersection tests.
  std::vector<tr_pair_moves> oracle(bdd_handle relation, const std::vector<bdd_handle> &xs,
                                    const std::vector<bdd_handle> &ys) {
    std::vector<tr_pair_moves> moves;
    for (size_t k = 0; k < xs.size(); ++k)
      moves.push_back({ts_intersects(mgr, relation, XOR(xs[k], ys[k])),
                       ts_intersects(mgr, relation, XNOR(xs[k], ys[k]))});
    return moves;
  }

  void expect_same(bdd_handle relation, const std::vector<bdd_handle> &xs, const std::vector<bdd_handle> &ys,
                   const std::string &what) {
    std::vector<tr_pair_moves> want = oracle(relation, xs, ys);
    std::vector<tr_pair_moves> got = tr_relation_pair_moves(mgr, relation, xs.data(), ys.data(), xs.size());
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t k = 0; k < xs.size(); ++k) {
      EXPECT_EQ(got[k].may_change, want[k].may_change) << what << ", pair " << k;
      EXPECT_EQ(got[k].may_keep, want[k].may_keep) << what << ", pair " << k;
    }
  }

};

TEST_F(TrPairMovesTest, ConstantsAndSingleLiterals) {
  std::vector<bdd_handle> xs = make_vars(3, "pm_c");
  std::vector<bdd_handle> ys = {y(xs[0]), y(xs[1]), y(xs[2])};
  expect_same(zero(), xs, ys, "zero");
  expect_same(one(), xs, ys, "one");
  // Only the first bit is constrained: it flips; the others are free.
  expect_same(XOR(xs[0], ys[0]), xs, ys, "flip");
  // Present literal only: x^ is skipped under x, both moves exist.
  expect_same(xs[1], xs, ys, "guard");
  // Next literal only: x is skipped above x^.
  expect_same(NOT(ys[2]), xs, ys, "reset");
  // Kept bit with a guard on a later one.
  expect_same(AND(XNOR(xs[0], ys[0]), xs[2]), xs, ys, "kept");
  std::vector<tr_pair_moves> kept = tr_relation_pair_moves(mgr, XNOR(xs[0], ys[0]), xs.data(), ys.data(), 1);
  EXPECT_FALSE(kept[0].may_change);
  EXPECT_TRUE(kept[0].may_keep);
}

TEST_F(TrPairMovesTest, RandomUnionsOfEventsAgreeWithIntersectionTests) {
  std::vector<bdd_handle> xs = make_vars(7, "pm_r");
  std::vector<bdd_handle> ys;
  for (bdd_handle x : xs) ys.push_back(y(x));
  std::mt19937 random(20261214);
  for (int round = 0; round < 300; ++round) {
    // Unions of one to three events give vertices reached through
    // complemented edges and edges that skip pairs.
    bdd_handle relation = random_event(random, xs);
    int more = static_cast<int>(random() % 3);
    for (int i = 0; i < more; ++i) relation = OR(relation, random_event(random, xs));
    expect_same(relation, xs, ys, "round " + std::to_string(round));
    if (HasFailure()) return;
  }
}

TEST_F(TrPairMovesTest, PairsNotSideBySideUseTheIntersectionTests) {
  std::vector<bdd_handle> xs = make_vars(3, "pm_f");
  // The "next" variable of each pair is the next variable of another bit,
  // so no pair stands side by side in the order.
  std::vector<bdd_handle> ys = {y(xs[1]), y(xs[2]), y(xs[0])};
  std::mt19937 random(7);
  for (int round = 0; round < 50; ++round) {
    bdd_handle relation = OR(random_event(random, xs), random_event(random, xs));
    expect_same(relation, xs, ys, "round " + std::to_string(round));
    if (HasFailure()) return;
  }
}

}  // namespace
