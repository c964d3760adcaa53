// The extra BDD operations: the toggle image step against a reference built
// from the package's own quantification and composition, the interval
// minimisers, simplification with don't cares, and the small queries.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <random>
#include <cstdint>
#include <string>
#include <vector>

#include "bdd/bdd.h"
#include "bdd/bdd_int.h"
#include "bdd_test_support.h"
#include "shell/shell.h"

namespace {

class BddExtra : public bddtest::KvnBddTest {
 protected:
  bdd_handle next_of(bdd_handle v) { return bdd_var_by_index(mgr, bdd_if_position(mgr, v) + 1); }
  // True when lower <= f <= upper.
  bool within(bdd_handle lower, bdd_handle f, bdd_handle upper) { return implies(lower, f) && implies(f, upper); }
};

// ---------------------------------------------------------------- toggle

// Three 3-instance variables a, b, c (present and next instances paired).
class BddToggleTest : public BddExtra {
 protected:
  void SetUp() override {
    BddExtra::SetUp();
    for (const char *name : {"a", "b", "c"}) present.push_back(kvn_bdd_new_var(name, 3));
  }

  // The image by separate passes: flip the variables of negative literals,
  // quantify those of positive literals and rename their next variables.
  bdd_handle reference_image(bdd_handle R, bdd_handle S, const std::vector<int> &literals) {
    bdd_handle image = AND(R, S);
    for (size_t i = 0; i < present.size(); i++) {
      bdd_handle v = present[i];
      if (literals[i] < 0) {
        image = bdd_compose(mgr, image, v, NOT(v));
      } else if (literals[i] > 0) {
        bdd_handle only_v[2] = {v, nullptr};
        bdd_assoc(mgr, -1);
        bdd_temp_assoc_set(mgr, only_v, 0);
        image = bdd_quantify_exists(mgr, image);
        image = bdd_compose(mgr, image, next_of(v), v);
      }
    }
    return image;
  }
  // literals[i]: -1 negative, 1 positive, 0 absent.
  bdd_handle cube_of(const std::vector<int> &literals) {
    bdd_handle cube = one();
    for (size_t i = 0; i < present.size(); i++) {
      if (literals[i] < 0) cube = AND(cube, NOT(present[i]));
      if (literals[i] > 0) cube = AND(cube, present[i]);
    }
    return cube;
  }
  // A small pseudo-random function over the present and next instances. A
  // relation flips a variable only where it does not read its next
  // instance (as leaves of partitioned relations are made): the next
  // instances of the variables with negative literals are left out.
  bdd_handle random_function(uint32_t *seed, const std::vector<int> &literals = {0, 0, 0}) {
    bdd_handle f = zero();
    for (int term = 0; term < 3; term++) {
      bdd_handle product = one();
      for (size_t i = 0; i < present.size(); i++) {
        bdd_handle v = present[i];
        for (bdd_handle instance : {v, next_of(v)}) {
          if (instance != v && literals[i] < 0) continue;
          *seed = *seed * 1103515245u + 12345u;
          switch ((*seed >> 16) % 3) {
            case 0: product = AND(product, instance); break;
            case 1: product = AND(product, NOT(instance)); break;
            default: break;
          }
        }
      }
      f = OR(f, product);
    }
    return f;
  }

  std::vector<bdd_handle> present;
};

TEST_F(BddToggleTest, TheSpecifiedCasesHold) {
  bdd_handle a = present[0], b = present[1];
  bdd_handle S = AND(a, NOT(b));
  // Cube one: the conjunction.
  EXPECT_EQ(BddToggle(mgr, XOR(a, b), S, one()), AND(XOR(a, b), S));
  // R one and only negative literals: S with those variables flipped.
  EXPECT_EQ(BddToggle(mgr, one(), S, NOT(b)), AND(a, b));
  EXPECT_EQ(BddToggle(mgr, one(), S, AND(NOT(a), NOT(b))), AND(NOT(a), b));
  // Positive literal x with R = (x^ XNOR NOT x): S = x goes to NOT x.
  EXPECT_EQ(BddToggle(mgr, XNOR(next_of(a), NOT(a)), a, a), NOT(a));
  // a^ XNOR b from NOT a AND b, quantifying a and flipping b: a AND NOT b.
  EXPECT_EQ(BddToggle(mgr, XNOR(next_of(a), b), AND(NOT(a), b), AND(a, NOT(b))), AND(a, NOT(b)));
  // The terminal cases.
  EXPECT_EQ(BddToggle(mgr, zero(), S, a), zero());
  EXPECT_EQ(BddToggle(mgr, S, NOT(S), a), zero());
  EXPECT_EQ(BddToggle(mgr, one(), one(), a), one());
}

TEST_F(BddToggleTest, OnePassMatchesSeparatePassesOnManyRelations) {
  const std::vector<std::vector<int>> cubes = {
      {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {1, -1, 0}, {-1, 1, 1}, {1, 1, 1}, {-1, -1, -1}, {0, -1, 1}, {0, 0, 1},
  };
  uint32_t seed = 7;
  for (int round = 0; round < 12; round++) {
    for (const std::vector<int> &literals : cubes) {
      bdd_handle R = random_function(&seed, literals);
      bdd_handle S = random_function(&seed, literals);
      bdd_handle cube = cube_of(literals);
      bdd_handle expected = reference_image(R, S, literals);
      EXPECT_EQ(BddToggle(mgr, R, S, cube), expected) << "round " << round;
      EXPECT_EQ(BddToggle(mgr, S, R, cube), expected) << "round " << round << " swapped";
      bdd_handle RS = AND(R, S);
      EXPECT_EQ(BddToggleCube(mgr, RS, cube), expected) << "round " << round << " one operand";
    }
  }
}

TEST_F(BddToggleTest, ResultsSurviveACollectionBetweenCalls) {
  uint32_t seed = 99;
  bdd_handle R = random_function(&seed, {1, -1, 1}), S = random_function(&seed, {1, -1, 1});
  bdd_handle cube = cube_of({1, -1, 1});
  bdd_handle first = BddToggle(mgr, R, S, cube);
  bdd_collect_garbage(mgr);
  EXPECT_EQ(BddToggle(mgr, R, S, cube), first);
  EXPECT_EQ(first, reference_image(R, S, {1, -1, 1}));
}

TEST_F(BddToggleTest, NullArgumentsAreCorruptedArguments) {
  EXPECT_EXIT(BddToggle(mgr, nullptr, x, x), testing::KilledBySignal(SIGABRT),
              "^Fatal error: file bdd_extra_funcs, line 428\narguments to BddToggle corrupted\n$");
  EXPECT_EXIT(BddToggle(mgr, x, x, nullptr), testing::KilledBySignal(SIGABRT), "line 428\n");
  EXPECT_EXIT(BddToggleCube(mgr, nullptr, x), testing::KilledBySignal(SIGABRT),
              "^Fatal error: file bdd_extra_funcs, line 312\narguments to BddToggle corrupted\n$");
}

TEST_F(BddToggleTest, ACubeThatIsNoConjunctionOfLiteralsIsRefused) {
  bdd_handle not_cube = OR(x, y);
  EXPECT_EXIT(BddToggle(mgr, y, z, not_cube), testing::KilledBySignal(SIGABRT),
              "^Fatal error: file bdd_extra_funcs, line 370\nnot a cube\n$");
  EXPECT_EXIT(BddToggle(mgr, one(), z, not_cube), testing::KilledBySignal(SIGABRT),
              "^Fatal error: file bdd_extra_funcs, line 260\nnot a cube\n$");
  EXPECT_EXIT(BddToggleCube(mgr, z, zero()), testing::KilledBySignal(SIGABRT), "line 260\nnot a cube\n");
}

TEST_F(BddToggleTest, NoFreeCacheTagIsAnInternalError) {
  auto take_all_tags = [this] {
    while (bdd_cache_functions(mgr, 3, nullptr, nullptr, nullptr, nullptr) != -1) {
    }
    BddToggle(mgr, x, y, z);
  };
  EXPECT_EXIT(take_all_tags(), testing::ExitedWithCode(1), "^\\*\\*\\* INTERNAL ERROR: No more tags for cache\n$");
}

// ---------------------------------------------------------------- sums of products

TEST_F(BddExtra, MinimizeCoverOfAnInterval) {
  bdd_handle xy = AND(x, y);
  struct Case {
    bdd_handle L, dc, expected;
  };
  const Case cases[] = {
      {xy, AND(x, NOT(y)), x},
      {xy, AND(NOT(x), y), y},
      {zero(), xy, zero()},
      {one(), zero(), one()},
      {OR(AND(x, NOT(y)), AND(NOT(x), y)), AND(x, y), OR(x, y)},
  };
  for (const Case &c : cases) EXPECT_EQ(bdd_minimize_cover(mgr, c.L, c.dc), c.expected);
  // No don't cares: the very handle of L.
  bdd_handle f = OR(AND(x, z), AND(NOT(x), y));
  EXPECT_EQ(bdd_minimize_cover(mgr, f, zero()), f);
}

TEST_F(BddExtra, MinimizeCoverRenamesSupportsHoldingAuxiliaryVariables) {
  bdd_handle *aux = kvn_bdd_aux_vars;
  // Support {$1, $2, $3} maps onto {$0, $1, $2} and back: one merged map
  // would send $1 and $3 both to $2.
  bdd_handle f = OR(AND(aux[1], NOT(aux[3])), AND(aux[2], z));
  EXPECT_EQ(bdd_minimize_cover(mgr, f, zero()), f);
  bdd_handle dc = AND(aux[1], aux[3]);
  bdd_handle result = bdd_minimize_cover(mgr, f, dc);
  EXPECT_TRUE(within(f, result, OR(f, dc)));
}

// Wider than the 50 auxiliary variables, the cover is split on the support
// itself, by the BDD order: the cover sop_min gives with no list.
TEST_F(BddExtra, MinimizeCoverTakesASupportOfMoreThanFifty) {
  std::vector<bdd_handle> wide;
  for (int i = 0; i < 53; i++) wide.push_back(kvn_bdd_new_var(("w" + std::to_string(i)).c_str(), 1));
  bdd_handle product = one();
  for (int i = 0; i < 51; i++) product = AND(product, wide[static_cast<size_t>(i)]);
  EXPECT_EQ(bdd_minimize_cover(mgr, product, zero()), product);
  // Fifty, through the auxiliary variables.
  bdd_handle fifty = AND(x, AND(y, z));
  for (int i = 0; i < 47; i++) fifty = AND(fifty, wide[static_cast<size_t>(i)]);
  EXPECT_EQ(bdd_minimize_cover(mgr, fifty, zero()), fifty);
  // L = w0 w1 + w2 w3' and don't cares over all 53 variables.
  bdd_handle L = OR(AND(wide[0], wide[1]), AND(wide[2], NOT(wide[3])));
  bdd_handle dc = AND(wide[0], NOT(wide[1]));
  bdd_handle rest = zero();
  for (size_t i = 4; i < wide.size(); i++) rest = OR(rest, wide[i]);
  dc = OR(AND(dc, rest), AND(NOT(wide[2]), AND(wide[3], product)));
  bdd_handle U = OR(L, dc);
  std::vector<bdd_handle> support;
  bdd_support_vars(mgr, U, support);
  ASSERT_EQ(support.size(), 53u);
  bdd_handle result = bdd_minimize_cover(mgr, L, dc);
  EXPECT_TRUE(within(L, result, U));
  bdd_handle by_order[] = {nullptr};
  EXPECT_EQ(result, sop_min(mgr, L, U, 0, by_order));
}

TEST_F(BddExtra, MinimizeCoverWithANullBoundIsCorrupted) {
  EXPECT_EXIT(bdd_minimize_cover(mgr, nullptr, zero()), testing::KilledBySignal(SIGABRT),
              "^Fatal error: file bdd_extra_funcs, line 728\narguments to sop_min corrupted\n$");
}

TEST_F(BddExtra, SopMinTerminalCasesAndIntervals) {
  bdd_handle split_y[] = {y, nullptr};
  bdd_handle split_zx[] = {z, x, nullptr};
  bdd_handle xy = AND(x, y);
  EXPECT_EQ(sop_min(mgr, xy, xy, 0, split_y), xy);
  EXPECT_EQ(sop_min(mgr, zero(), x, 0, split_y), zero());
  EXPECT_EQ(sop_min(mgr, xy, one(), 0, split_y), one());
  EXPECT_EQ(sop_min(mgr, xy, x, 0, split_y), x);
  EXPECT_EQ(sop_min(mgr, xy, x, 0, nullptr), x);
  // A depth past the list's end splits by the BDD order.
  EXPECT_EQ(sop_min(mgr, AND(NOT(x), y), y, 1, split_y), y);

  struct Case {
    bdd_handle L, U;
  };
  const Case cases[] = {
      {AND(x, NOT(z)), OR(x, z)},
      {XOR(x, y), OR(XOR(x, y), AND(y, z))},
      {AND(XOR(x, z), y), y},
  };
  for (const Case &c : cases) {
    EXPECT_TRUE(within(c.L, sop_min(mgr, c.L, c.U, 0, split_zx), c.U));
    EXPECT_TRUE(within(c.L, sop_min(mgr, c.L, c.U, 0, split_y), c.U));
  }
}

// The split order decides which cover comes out: for [NOT x AND NOT z,
// NOT (x AND z)] splitting on z first gives NOT x, on x first NOT z. A step
// is cached under its interval and split variable only, so a later list
// that starts with the same variable reuses the earlier answer.
TEST_F(BddExtra, SopMinReusesStepsAcrossListsWithTheSameSplitVariable) {
  bdd_handle L = AND(NOT(x), NOT(z)), U = NOT(AND(x, z));
  bdd_handle split_y[] = {y, nullptr};
  bdd_handle split_yz[] = {y, z, nullptr};
  EXPECT_EQ(sop_min(mgr, L, U, 0, split_yz), NOT(x)) << "z before x";
  SetUp();
  L = AND(NOT(x), NOT(z)), U = NOT(AND(x, z));
  split_y[0] = split_yz[0] = y;
  split_yz[1] = z;
  EXPECT_EQ(sop_min(mgr, L, U, 0, split_y), NOT(z)) << "x before z";
  EXPECT_EQ(sop_min(mgr, L, U, 0, split_yz), NOT(z)) << "the entry of (L, U, y) answers";
}

// The shortcuts of a split by a list variable (U's cofactors in one walk
// and only for a branch with something to cover, the lower bounds worked
// out from L) give the cover of the plain splits: random intervals over 17
// to 24 variables, random lists and starting depths, the cache emptied
// before each run.
TEST_F(BddExtra, SopMinSplitShortcutsGiveThePlainCover) {
  std::mt19937 random(99);
  std::vector<bdd_handle> vars;
  while (vars.size() < 24) vars.push_back(kvn_bdd_new_var(("s" + std::to_string(vars.size())).c_str(), 1));
  auto random_sum = [&](size_t n, int cubes) {
    bdd_handle sum = zero();
    for (int c = 0; c < cubes; c++) {
      bdd_handle cube = one();
      for (size_t i = 0; i < n; i++) {
        const unsigned pick = random() % 3;
        if (pick < 2) cube = AND(cube, pick ? vars[i] : NOT(vars[i]));
      }
      sum = OR(sum, cube);
    }
    return sum;
  };
  const bool saved = bdd_sop_split_shortcuts(true);
  int non_constant = 0;
  for (size_t n : {17, 20, 24}) {
    for (int trial = 0; trial < 8; trial++) {
      bdd_handle L = random_sum(n, 3 + trial);
      bdd_handle U = OR(L, random_sum(n, 2 + trial % 4));
      std::vector<bdd_handle> list(vars.begin(), vars.begin() + static_cast<long>(n));
      std::shuffle(list.begin(), list.end(), random);
      list.push_back(nullptr);
      const int depth = static_cast<int>(random() % n);
      bdd_handle cover[2];
      for (int shortcuts = 0; shortcuts < 2; shortcuts++) {
        bdd_sop_split_shortcuts(shortcuts != 0);
        bdd_cache_clear(mgr);
        cover[shortcuts] = sop_min(mgr, L, U, depth, list.data());
      }
      EXPECT_EQ(cover[1], cover[0]) << "n " << n << " trial " << trial;
      EXPECT_TRUE(within(L, cover[1], U)) << "n " << n << " trial " << trial;
      non_constant += cover[0] == one() || cover[0] == zero() ? 0 : 1;
    }
  }
  EXPECT_GT(non_constant, 12);
  bdd_sop_split_shortcuts(saved);
}

TEST_F(BddExtra, SopMinWithANullBoundIsCorrupted) {
  EXPECT_EXIT(sop_min(mgr, x, nullptr, 0, nullptr), testing::KilledBySignal(SIGABRT),
              "^Fatal error: file bdd_extra_funcs, line 794\narguments to sop_min corrupted\n$");
}

// ---------------------------------------------------------------- don't cares

TEST_F(BddExtra, SimplifyWithDontCares) {
  bdd_handle xy = AND(x, y);
  EXPECT_EQ(bdd_simplify_with_dc(mgr, xy, AND(x, NOT(y))), x);
  bdd_handle f = OR(AND(x, z), AND(NOT(x), y));
  EXPECT_EQ(bdd_simplify_with_dc(mgr, f, zero()), f);
  EXPECT_EQ(bdd_simplify_with_dc(mgr, f, one()), zero());
  EXPECT_EQ(bdd_simplify_with_dc(mgr, nullptr, one()), nullptr);
  const bdd_handle dcs[] = {AND(x, y), XOR(y, z), NOT(x), AND(NOT(x), NOT(z))};
  for (bdd_handle dc : dcs) {
    bdd_handle result = bdd_simplify_with_dc(mgr, f, dc);
    EXPECT_TRUE(within(AND(f, NOT(dc)), result, OR(f, dc)));
  }
}

// The simplification step by step as stated: every quantification built,
// then tested against its bound; counts the quantifications taken.
bdd_handle stepwise_simplify(bdd_mgr *mgr, bdd_handle f, bdd_handle dc, int *widened, int *narrowed) {
  bdd_handle r = bdd_reduce_by_care(mgr, f, bdd_negation(mgr, dc));
  std::vector<bdd_handle> support;
  bdd_support_vars(mgr, r, support);
  bdd_handle upper = bdd_disjunction(mgr, f, dc);
  bdd_assoc(mgr, -1);
  for (bdd_handle v : support) {
    bdd_handle single[2] = {v, nullptr};
    bdd_temp_assoc_set(mgr, single, 0);
    bdd_handle exists = bdd_quantify_exists(mgr, r);
    if (bdd_implication_witness(mgr, exists, upper) == bdd_const_zero(mgr)) {
      if (exists != r) ++*widened;
      r = exists;
      continue;
    }
    bdd_handle forall = bdd_quantify_forall(mgr, r);
    if (bdd_implication_witness(mgr, f, forall) == bdd_const_zero(mgr)) {
      if (forall != r) ++*narrowed;
      r = forall;
    }
  }
  return r;
}

TEST(BddSimplifyWithDc, AgreesWithTheStepwiseQuantificationsOnRandomPairs) {
  kvn_bdd_init();
  bdd_mgr *mgr = kvn_bdd_mgr;
  std::vector<bdd_handle> vars;
  for (const char *name : {"a", "b", "c", "d", "e", "f"}) vars.push_back(kvn_bdd_new_var(name, 1));
  uint64_t seed = 88172645463325252ull;
  auto next = [&] {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed;
  };
  // A random sum of a few products of literals over the six variables.
  auto random_sop = [&](int terms) {
    bdd_handle f = bdd_const_zero(mgr);
    for (int t = 0; t < terms; t++) {
      bdd_handle product = bdd_const_one(mgr);
      const uint64_t bits = next();
      for (size_t i = 0; i < vars.size(); i++) {
        switch ((bits >> (2 * i)) & 3) {
          case 0: product = bdd_conjunction(mgr, product, vars[i]); break;
          case 1: product = bdd_conjunction(mgr, product, bdd_not(vars[i])); break;
          default: break;
        }
      }
      f = bdd_disjunction(mgr, f, product);
    }
    return f;
  };
  int widened = 0, narrowed = 0;
  for (int round = 0; round < 2000; round++) {
    // Dense tables and small sums of products alike; every other round the
    // don't cares read only a, b and c (as unreachable states do in a
    // relation).
    bdd_handle f, dc;
    if (round % 3 == 0) {
      f = bddtest::from_table(mgr, vars, next() & next());
      dc = bddtest::from_table(mgr, vars, next() | next());
    } else {
      f = random_sop(1 + round % 4);
      dc = random_sop(1 + round % 3);
    }
    if (round % 2 == 0) {
      bdd_handle only_abc[4] = {vars[3], vars[4], vars[5], nullptr};
      bdd_assoc(mgr, -1);
      bdd_temp_assoc_set(mgr, only_abc, 0);
      dc = bdd_quantify_exists(mgr, dc);
    }
    bdd_handle expected = stepwise_simplify(mgr, f, dc, &widened, &narrowed);
    // The temporary association as the stepwise run leaves it.
    bdd_handle probe = bddtest::from_table(mgr, vars, next());
    bdd_handle expected_probe = bdd_quantify_exists(mgr, probe);
    bdd_handle got = bdd_simplify_with_dc(mgr, f, dc);
    ASSERT_EQ(got, expected) << "round " << round;
    EXPECT_EQ(bdd_quantify_exists(mgr, probe), expected_probe) << "round " << round;
  }
  // Both kinds of step occur.
  EXPECT_GT(widened, 0);
  EXPECT_GT(narrowed, 0);
}

// ---------------------------------------------------------------- queries

TEST_F(BddExtra, DensestCubeFollowsTheFractionAndTiesGoElse) {
  EXPECT_EQ(bdd_densest_cube(mgr, AND(x, y)), AND(x, y));
  EXPECT_EQ(bdd_densest_cube(mgr, OR(x, y)), x);
  EXPECT_EQ(bdd_densest_cube(mgr, XOR(x, y)), AND(NOT(x), y));
  EXPECT_EQ(bdd_densest_cube(mgr, NOT(y)), NOT(y));
  EXPECT_EQ(bdd_densest_cube(mgr, zero()), zero());
  bdd_handle vars[] = {x, y, z, nullptr};
  EXPECT_EQ(bdd_densest_minterm(mgr, OR(x, y), vars), AND(x, AND(NOT(y), NOT(z))));
}

TEST_F(BddExtra, ClassifySupportCountsUnateAndBinateVariables) {
  struct Case {
    const char *name;
    bdd_handle f;
    int result, count;
  };
  const Case cases[] = {
      {"x OR y", OR(x, y), 1, 0},
      {"x AND NOT y", AND(x, NOT(y)), 1, 1},
      {"x XOR y", XOR(x, y), 0, 2},
      {"NOT x AND NOT y AND z", AND(NOT(x), AND(NOT(y), z)), 1, 1},
      {"(x XOR y) AND z", AND(XOR(x, y), z), 0, 2},
      {"x OR y OR NOT z", OR(x, OR(y, NOT(z))), 1, 1},
      {"one", one(), 1, 0},
  };
  for (const Case &c : cases) {
    int count = -1;
    EXPECT_EQ(bdd_classify_support(mgr, c.f, &count), c.result) << c.name;
    EXPECT_EQ(count, c.count) << c.name;
    EXPECT_EQ(bdd_classify_support(mgr, c.f, nullptr), c.result) << c.name;
  }
}

TEST_F(BddExtra, BooleanDifferences) {
  EXPECT_EQ(bdd_difference_by_var(mgr, XOR(x, y), x), one());
  EXPECT_EQ(bdd_difference_by_var(mgr, AND(x, y), x), y);
  EXPECT_EQ(bdd_difference_by_var(mgr, AND(x, y), z), zero());
  EXPECT_EQ(bdd_shared_difference(mgr, XOR(x, y), x), one());
  EXPECT_EQ(bdd_shared_difference(mgr, AND(x, y), OR(x, y)), zero());
  EXPECT_EQ(bdd_shared_difference(mgr, AND(x, z), AND(x, y)), AND(y, z));
}

TEST_F(BddExtra, MergeSupportsSortsBothInputsAndWritesTheUnionOnce) {
  std::vector<bdd_handle> a = {y, x}, b = {z, x}, out = {one()};
  EXPECT_EQ(bdd_merge_supports(a, b, out), 3);
  EXPECT_EQ(out, (std::vector<bdd_handle>{x, y, z}));
  EXPECT_EQ(a, (std::vector<bdd_handle>{x, y}));
  EXPECT_EQ(b, (std::vector<bdd_handle>{x, z}));
  std::vector<bdd_handle> none;
  EXPECT_EQ(bdd_merge_supports(none, b, out), 2);
  EXPECT_EQ(out, (std::vector<bdd_handle>{x, z}));
  bdd_handle shuffled[] = {z, kvn_bdd_aux_vars[3], y, x, kvn_bdd_aux_vars[0]};
  bdd_sort_vars_by_position(shuffled, 5);
  EXPECT_EQ(std::vector<bdd_handle>(shuffled, shuffled + 5),
            (std::vector<bdd_handle>{kvn_bdd_aux_vars[0], kvn_bdd_aux_vars[3], x, y, z}));
}

}  // namespace
