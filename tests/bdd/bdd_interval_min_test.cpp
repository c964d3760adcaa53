// Interval minimisation under every -boolmin method, candidate lists and
// their ranking, supports wider than the auxiliary variables, and the
// minimiser option words set by the Espresso method.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bdd/bdd.h"
#include "bdd_test_support.h"
#include "kit/espresso.h"
#include "shell/shell.h"

namespace {

class BddInterval : public bddtest::KvnBddTest {
 protected:
  void SetUp() override {
    KvnBddTest::SetUp();
    w = kvn_bdd_new_var("w", 1);
    vars = {x, y, z, w};
    saved_boolmin = kvn_opts.boolmin;
  }
  void TearDown() override { kvn_opts.boolmin = saved_boolmin; }
  std::vector<bdd_handle> items(lsList list) {
    std::vector<bdd_handle> out;
    lsCursor gen;
    bdd_handle f;
    lsForeachItem(list, gen, f) out.push_back(f);
    return out;
  }

  // The interval [on, on + dc] asked without and with a list: the best
  // cover and the ranked list, new references throughout (release them).
  // clear_cache empties the operation cache before each question, so that
  // nothing answers from entries another way of computing left.
  struct asked {
    bdd_handle best;
    std::vector<bdd_handle> ranked;
  };
  asked ask(bdd_handle on, bdd_handle dc, bool clear_cache = false) {
    if (clear_cache) bdd_cache_clear(mgr);
    asked answer{bdd_minimize_interval(mgr, on, dc, nullptr), {}};
    if (clear_cache) bdd_cache_clear(mgr);
    lsList list = lsCreate();
    bdd_handle first = bdd_minimize_interval(mgr, on, dc, list);
    answer.ranked = items(list);
    EXPECT_FALSE(answer.ranked.empty());
    if (!answer.ranked.empty()) {
      EXPECT_EQ(first, answer.ranked.front());
      EXPECT_EQ(answer.best, answer.ranked.front());
    }
    for (bdd_handle f : answer.ranked) bdd_retain(mgr, f);
    lsDestroy(list, kvn_bdd_free_item);
    return answer;
  }
  void release(asked &answer) {
    bdd_free(mgr, answer.best);
    for (bdd_handle f : answer.ranked) bdd_free(mgr, f);
  }

  // The least literal count among the candidates of every start of the
  // -boolmin method in force (none made: -1).
  int least_candidate_count(bdd_handle on, bdd_handle dc) {
    lsList list = lsCreate();
    bdd_minimize_interval(mgr, on, dc, list);
    int least = -1, support = 0;
    lsGeneric item;
    while (lsDelBegin(list, &item) == LS_OK) {
      int literals = 0;
      bdd_literals_count_fast(mgr, static_cast<bdd_handle>(item), &literals, &support);
      least = least < 0 ? literals : std::min(least, literals);
      bdd_free(mgr, static_cast<bdd_handle>(item));
    }
    lsDestroy(list, nullptr);
    return least;
  }

  // A sum of `cubes` random cubes over n of max(20, first + n) variables
  // from number `first` on, each variable in a cube with chance 2 / spread
  // (a new reference).
  bdd_handle random_cover(std::mt19937 &random, size_t n, int cubes, unsigned spread = 3, size_t first = 0) {
    while (vars.size() < std::max<size_t>(20, first + n))
      vars.push_back(kvn_bdd_new_var(("v" + std::to_string(vars.size())).c_str(), 1));
    bdd_handle sum = bdd_const_zero(mgr);
    for (int c = 0; c < cubes; c++) {
      bdd_handle cube = bdd_const_one(mgr);
      for (size_t i = 0; i < n; i++) {
        const unsigned pick = random() % spread;
        if (pick >= 2) continue;
        bdd_handle literal = pick ? vars[first + i] : NOT(vars[first + i]);
        bdd_handle next = AND(cube, literal);
        bdd_free(mgr, cube);
        cube = next;
      }
      bdd_handle next = OR(sum, cube);
      bdd_free(mgr, sum);
      bdd_free(mgr, cube);
      sum = next;
    }
    return sum;
  }

  // One sifting run; true when it exchanged levels (the order changed).
  bool sift_once() {
    const long exchanges = bdd_get_stats(mgr).level_exchanges;
    bdd_set_reorder_method(mgr, bdd_sift_method);
    bdd_reorder_now(mgr);
    bdd_set_reorder_method(mgr, nullptr);
    return bdd_get_stats(mgr).level_exchanges > exchanges;
  }
  // check(on, dc, label) for every interval under starting methods 1 to 3,
  // in the order they were made in and again after sifting; then the
  // intervals are released.
  template <typename Check>
  void for_methods_and_orders(std::vector<std::pair<bdd_handle, bdd_handle>> &intervals, Check check) {
    for (int round = 0; round < 2; round++) {
      if (round == 1) {
        ASSERT_TRUE(sift_once());
      }
      for (int method = 1; method <= 3; method++) {
        kvn_opts.boolmin = method;
        for (size_t i = 0; i < intervals.size(); i++) {
          const std::string label =
              "round " + std::to_string(round) + " method " + std::to_string(method) + " interval " + std::to_string(i);
          check(intervals[i].first, intervals[i].second, label);
        }
      }
    }
    for (auto &[on, dc] : intervals) {
      bdd_free(mgr, on);
      bdd_free(mgr, dc);
    }
  }

  bdd_handle w = nullptr;
  std::vector<bdd_handle> vars;
  int saved_boolmin = 2;
};

TEST_F(BddInterval, EveryMethodUsesTheDontCares) {
  struct Case {
    const char *what;
    bdd_handle L, dc, expected;  // expected null: L itself
  };
  const Case cases[] = {
      {"(xy, xy') -> x", AND(x, y), AND(x, NOT(y)), x},
      {"(xy, x'y) -> y", AND(x, y), AND(NOT(x), y), y},
      {"(x y z, x y z') -> x y", AND(x, AND(y, z)), AND(x, AND(y, NOT(z))), AND(x, y)},
      {"(0, x) -> 0", zero(), x, zero()},
      {"(1, 0) -> 1", one(), zero(), one()},
      {"(x, x') -> 1", x, NOT(x), one()},
      {"dc 0 keeps x y + x' z", OR(AND(x, y), AND(NOT(x), z)), zero(), nullptr},
      {"dc 0 keeps x XOR w", XOR(x, w), zero(), nullptr},
  };
  for (int method = 0; method <= 4; method++) {
    kvn_opts.boolmin = method;
    for (const Case &c : cases) {
      bdd_handle expected = c.expected != nullptr ? c.expected : c.L;
      bdd_handle result = bdd_minimize_interval(mgr, c.L, c.dc, nullptr);
      EXPECT_EQ(result, expected) << c.what << " method " << method;
      bdd_free(mgr, result);
      lsList list = lsCreate();
      bdd_handle listed = bdd_minimize_interval(mgr, c.L, c.dc, list);
      EXPECT_EQ(listed, expected) << c.what << " method " << method << " with a list";
      std::vector<bdd_handle> held = items(list);
      ASSERT_FALSE(held.empty());
      EXPECT_EQ(held.front(), listed);
      lsDestroy(list, kvn_bdd_free_item);
    }
  }
}

TEST_F(BddInterval, ResultsStayInsideTheInterval) {
  // x y z + x' y' w with the rest of z's half as don't-care.
  bdd_handle L = OR(AND(x, AND(y, z)), AND(NOT(x), AND(NOT(y), w)));
  bdd_handle dc = AND(z, NOT(L));
  bdd_handle upper = OR(L, dc);
  for (int method = 0; method <= 4; method++) {
    kvn_opts.boolmin = method;
    bdd_handle result = bdd_minimize_interval(mgr, L, dc, nullptr);
    EXPECT_TRUE(implies(L, result)) << method;
    EXPECT_TRUE(implies(result, upper)) << method;
    int literals = 0, support = 0;
    bdd_literals_count_fast(mgr, result, &literals, &support);
    int l_literals = 0;
    bdd_literals_count_fast(mgr, L, &l_literals, &support);
    EXPECT_LE(literals, l_literals) << method;
    bdd_free(mgr, result);
  }
}

TEST_F(BddInterval, MethodZeroAppendsWithoutRanking) {
  kvn_opts.boolmin = 0;
  lsList list = lsCreate();
  bdd_handle x_or_y = OR(x, y);
  lsNewEnd(list, bdd_retain(mgr, x_or_y), LS_NH);
  lsNewEnd(list, bdd_retain(mgr, x_or_y), LS_NH);
  bdd_handle result = bdd_minimize_interval(mgr, AND(x, y), AND(x, NOT(y)), list);
  EXPECT_EQ(result, x);
  EXPECT_EQ(items(list), (std::vector<bdd_handle>{x_or_y, x_or_y, x}));
  lsDestroy(list, kvn_bdd_free_item);
}

TEST_F(BddInterval, ListedMethodsRankTheWholeList) {
  for (int method = 1; method <= 4; method++) {
    kvn_opts.boolmin = method;
    lsList list = lsCreate();
    bdd_handle x_or_y = OR(x, y);
    bdd_handle xy = AND(x, y);
    lsNewEnd(list, bdd_retain(mgr, x_or_y), LS_NH);
    lsNewEnd(list, bdd_retain(mgr, xy), LS_NH);
    lsNewEnd(list, bdd_retain(mgr, x_or_y), LS_NH);
    // The interval (x z, x z') ranks x first, before the caller's items.
    bdd_handle result = bdd_minimize_interval(mgr, AND(x, z), AND(x, NOT(z)), list);
    EXPECT_EQ(result, x) << method;
    EXPECT_EQ(items(list), (std::vector<bdd_handle>{x, xy, x_or_y})) << method;
    lsDestroy(list, kvn_bdd_free_item);
  }
}

TEST_F(BddInterval, RankingDropsRepeatsAndSortsByCost) {
  lsList list = lsCreate();
  bdd_handle x_or_y = OR(x, y), xy = AND(x, y);
  for (bdd_handle f : {x_or_y, x, x, xy}) lsNewEnd(list, bdd_retain(mgr, f), LS_NH);
  bdd_cover_list_unique(list);
  EXPECT_EQ(items(list), (std::vector<bdd_handle>{x, xy, x_or_y}));
  lsDestroy(list, kvn_bdd_free_item);

  // Equal literal counts: the unateness measure decides, x' y' (n 2, q 2:
  // measure 0) before x + y' (n 2, r 2: measure 4).
  lsList pair = lsCreate();
  bdd_handle x_or_not_y = OR(x, NOT(y)), nor = AND(NOT(x), NOT(y));
  for (bdd_handle f : {x_or_not_y, nor}) lsNewEnd(pair, bdd_retain(mgr, f), LS_NH);
  bdd_cover_list_unique(pair);
  EXPECT_EQ(items(pair), (std::vector<bdd_handle>{nor, x_or_not_y}));
  lsDestroy(pair, kvn_bdd_free_item);
}

// Equal costs keep the fixed order of functions, not the order of the
// vertices' addresses, which moves with every collection: x y' (then-branch
// y') comes before x' y (then-branch 0) although x' y is made first.
TEST_F(BddInterval, RankingTiesFollowTheFunctionsNotTheirAddresses) {
  bdd_handle later = AND(NOT(x), y);
  bdd_handle earlier = AND(x, NOT(y));
  ASSERT_LT(reinterpret_cast<uintptr_t>(later), reinterpret_cast<uintptr_t>(earlier))
      << "the fixture needs the later function at the lower address";
  for (const std::vector<bdd_handle> &input :
       {std::vector<bdd_handle>{later, earlier}, std::vector<bdd_handle>{earlier, later}}) {
    lsList list = lsCreate();
    for (bdd_handle f : input) lsNewEnd(list, bdd_retain(mgr, f), LS_NH);
    bdd_cover_list_unique(list);
    EXPECT_EQ(items(list), (std::vector<bdd_handle>{earlier, later}));
    lsDestroy(list, kvn_bdd_free_item);
  }
}

TEST_F(BddInterval, UnatenessMeasure) {
  struct Case {
    const char *what;
    bdd_handle f;
    int measure;
  };
  const Case cases[] = {
      {"x", x, 0},
      {"x y'", AND(x, NOT(y)), 2},  // p 1, q 1: 2 + 0 - 0
      {"x' y'", AND(NOT(x), NOT(y)), 0},
      {"x + y", OR(x, y), 4},
      {"x (y + z)", AND(x, OR(y, z)), 4},  // p 1, r 2: 3 + 2 - 1
      {"1", one(), 0},
  };
  for (const Case &c : cases) EXPECT_EQ(bdd_count_unate_vars(mgr, c.f), c.measure) << c.what;
}

// The measure by one walk over the function equals the measure by
// implication tests, on random functions over up to 20 variables and their
// complements.
TEST_F(BddInterval, UnatenessMeasureByWalkMatchesTheTests) {
  std::mt19937 random(77);
  for (size_t n : {1, 3, 7, 12, 20}) {
    for (int trial = 0; trial < 12; trial++) {
      bdd_handle f = random_cover(random, n, 1 + trial % 5, 3 + trial % 3);
      for (bdd_handle g : {f, NOT(f)}) {
        int measure[2];
        for (int walk = 0; walk < 2; walk++) {
          const bool previous = bdd_interval_rank_shortcuts(walk != 0);
          measure[walk] = bdd_count_unate_vars(mgr, g);
          bdd_interval_rank_shortcuts(previous);
        }
        EXPECT_EQ(measure[1], measure[0]) << "n " << n << " trial " << trial;
      }
      bdd_free(mgr, f);
    }
  }
}

TEST_F(BddInterval, MethodOutOfRangeGivesNothing) {
  lsList list = lsCreate();
  for (int method : {5, -1}) {
    kvn_opts.boolmin = method;
    EXPECT_EQ(bdd_minimize_interval(mgr, x, y, list), nullptr);
  }
  EXPECT_EQ(lsLength(list), 0);
  lsDestroy(list, nullptr);
}

TEST_F(BddInterval, EspressoSetsTheOptionWordsForTheRun) {
  espresso_opt_resimplify_onset = 1;
  espresso_opt_expand_output_part = 1;
  espresso_opt_no_final_sparse = 0;
  espresso_opt_one_pass = 0;
  kvn_opts.boolmin = 4;
  bdd_handle result = bdd_minimize_interval(mgr, AND(x, y), AND(x, NOT(y)), nullptr);
  EXPECT_EQ(result, x);
  EXPECT_EQ(espresso_opt_resimplify_onset, 0);
  EXPECT_EQ(espresso_opt_expand_output_part, 0);
  EXPECT_EQ(espresso_opt_no_final_sparse, 1);
  EXPECT_EQ(espresso_opt_one_pass, 1);
  EXPECT_EQ(kvn_cube_depth(), 0);
}

// The Espresso method keeps the interval's contract where the on-set and
// the don't-care set overlap: every point of the on-set stays covered.
TEST_F(BddInterval, EspressoCoversOnSetPointsThatAreAlsoDontCares) {
  kvn_opts.boolmin = 4;
  const struct {
    bdd_handle L, dc;
  } cases[] = {
      {AND(x, y), x},                                    // the on-set inside the don't cares
      {OR(AND(x, y), AND(NOT(x), z)), OR(AND(x, y), w)},  // one cube of it inside them
      {AND(x, y), AND(NOT(x), z)},                        // disjoint: as before
  };
  for (const auto &c : cases) {
    bdd_handle result = bdd_minimize_interval(mgr, c.L, c.dc, nullptr);
    EXPECT_EQ(AND(c.L, NOT(result)), zero());
    EXPECT_EQ(AND(result, NOT(OR(c.L, c.dc))), zero());
    bdd_free(mgr, result);
  }
  // x AND y grows to x, the interval's shortest function.
  bdd_handle grown = bdd_minimize_interval(mgr, AND(x, y), x, nullptr);
  EXPECT_EQ(grown, x);
  bdd_free(mgr, grown);
}

TEST_F(BddInterval, EspressoWithConstantBoundsReturnsL) {
  kvn_opts.boolmin = 4;
  lsList list = lsCreate();
  lsNewEnd(list, bdd_retain(mgr, x), LS_NH);
  EXPECT_EQ(bdd_minimize_interval(mgr, zero(), one(), list), zero());
  EXPECT_EQ(items(list), (std::vector<bdd_handle>{x, zero()}));
  EXPECT_EQ(bdd_minimize_interval(mgr, one(), zero(), nullptr), one());
  lsDestroy(list, kvn_bdd_free_item);
}

// Supports wider than the 50 auxiliary variables: every method minimises
// them like any other interval, with and without a list.
TEST_F(BddInterval, WideSupportsAreMinimisedByEveryMethod) {
  std::mt19937 random(2051);
  // The OR of 51 variables: the only function of its interval.
  bdd_handle wide_or = bdd_retain(mgr, zero());
  bdd_handle on = random_cover(random, 56, 4, 12);
  for (int i = 0; i < 51; i++) {
    bdd_handle next = OR(wide_or, vars[static_cast<size_t>(i)]);
    bdd_free(mgr, wide_or);
    wide_or = next;
  }
  // An interval over 56 variables: a few random cubes, with don't cares
  // that hold a product of all 56.
  bdd_handle dc = random_cover(random, 56, 3, 12);
  bdd_handle wide_product = bdd_retain(mgr, one());
  for (size_t i = 0; i < 56; i++) {
    bdd_handle next = AND(wide_product, i % 2 ? NOT(vars[i]) : vars[i]);
    bdd_free(mgr, wide_product);
    wide_product = next;
  }
  bdd_handle with_product = OR(dc, wide_product);
  bdd_handle upper = OR(on, with_product);
  std::vector<bdd_handle> support;
  bdd_support_vars(mgr, upper, support);
  EXPECT_EQ(support.size(), 56u);
  for (int method = 0; method <= 4; method++) {
    kvn_opts.boolmin = method;
    asked only = ask(wide_or, zero());
    EXPECT_EQ(only.best, wide_or) << method;
    release(only);
    asked answer = ask(on, with_product);
    for (bdd_handle f : answer.ranked)
      EXPECT_TRUE(implies(on, f) && implies(f, upper)) << method;
    int literals = 0, size = 0;
    bdd_literals_count_fast(mgr, answer.best, &literals, &size);
    EXPECT_EQ(bdd_minimize_interval_literals(mgr, on, with_product), literals) << method;
    release(answer);
  }
  for (bdd_handle f : {wide_or, on, dc, wide_product, with_product, upper}) bdd_free(mgr, f);
}

TEST_F(BddInterval, EspressoHasNoSupportLimitWithoutAList) {
  // v0 + v1' + v2 + ... over 52 variables: 52 disjoint cubes, one literal
  // each after minimisation.
  bdd_handle wide_or = bdd_retain(mgr, zero());
  for (int i = 0; i < 52; i++) {
    bdd_handle v = kvn_bdd_new_var(("v" + std::to_string(i)).c_str(), 1);
    bdd_handle next = OR(wide_or, i % 2 ? bdd_negation(mgr, v) : v);
    bdd_free(mgr, wide_or);
    wide_or = next;
  }
  kvn_opts.boolmin = 4;
  bdd_handle result = bdd_minimize_interval(mgr, wide_or, zero(), nullptr);
  EXPECT_EQ(result, wide_or);
  bdd_free(mgr, result);
  bdd_free(mgr, wide_or);
}

}  // namespace

namespace {

// The starts run on truth tables up to 16 support variables and on BDDs
// over the auxiliary variables above that; both must give the same
// candidates in the same ranked order. Random intervals over 3 to 16
// variables (one or many words per table), every starting method.
TEST_F(BddInterval, TruthTableStartsMatchTheBddStarts) {
  std::mt19937 random(12345);
  auto random_sum = [&](size_t n, int cubes) { return random_cover(random, n, cubes); };
  const int saved_limit = bdd_interval_table_limit(16);
  // The results memo would hand the second run the first run's answers.
  const bool saved_memo = bdd_interval_results_memo(false);
  for (size_t n : {3, 6, 7, 9, 12, 14, 16}) {
    for (int trial = 0; trial < 6; trial++) {
      bdd_handle on = random_sum(n, 2 + trial);
      bdd_handle dc = random_sum(n, 1 + trial % 3);
      for (int method = 1; method <= 3; method++) {
        kvn_opts.boolmin = method;
        std::vector<bdd_handle> ranked[2];
        lsList lists[2];
        for (int by_tables = 0; by_tables < 2; by_tables++) {
          bdd_interval_table_limit(by_tables ? 16 : 0);
          lists[by_tables] = lsCreate();
          bdd_handle best = bdd_minimize_interval(mgr, on, dc, lists[by_tables]);
          ranked[by_tables] = items(lists[by_tables]);
          ASSERT_FALSE(ranked[by_tables].empty());
          EXPECT_EQ(best, ranked[by_tables].front());
        }
        EXPECT_EQ(ranked[1], ranked[0]) << "n " << n << " trial " << trial << " method " << method;
        for (lsList list : lists) lsDestroy(list, kvn_bdd_free_item);
      }
      bdd_free(mgr, on);
      bdd_free(mgr, dc);
    }
  }
  bdd_interval_results_memo(saved_memo);
  bdd_interval_table_limit(saved_limit);
}

// A truth-table frame keeps its lookups (tables of vertices, BDDs of
// tables) for the next frame and empties them when it closes: intervals of
// one shape over the first ten variables and over the last ten, taken in
// turn, each give the cover of the BDD starts over their own variables.
TEST_F(BddInterval, TruthTableFramesKeepNothingOfTheFrameBefore) {
  const int saved_limit = bdd_interval_table_limit(16);
  const bool saved_memo = bdd_interval_results_memo(false);
  for (int method = 1; method <= 3; method++) {
    kvn_opts.boolmin = method;
    for (size_t n : {4, 7, 10}) {
      for (int trial = 0; trial < 4; trial++) {
        for (size_t first : {size_t(0), size_t(10)}) {
          std::mt19937 random(100 + static_cast<unsigned>(trial));
          bdd_handle on = random_cover(random, n, 3 + trial, 3, first);
          bdd_handle dc = random_cover(random, n, 1 + trial % 2, 3, first);
          bdd_handle covers[2];
          for (int by_tables = 0; by_tables < 2; by_tables++) {
            bdd_interval_table_limit(by_tables ? 16 : 0);
            covers[by_tables] = bdd_minimize_interval(mgr, on, dc, nullptr);
          }
          EXPECT_EQ(covers[1], covers[0]) << "method " << method << " n " << n << " trial " << trial << " first "
                                          << first;
          bdd_handle upper = OR(on, dc);
          EXPECT_TRUE(implies(on, covers[1]) && implies(covers[1], upper));
          for (bdd_handle f : {on, dc, upper, covers[0], covers[1]}) bdd_free(mgr, f);
        }
      }
    }
  }
  bdd_interval_results_memo(saved_memo);
  bdd_interval_table_limit(saved_limit);
}

// Above the table limit the starts split on BDDs, by default with the
// shortcuts of the list recursion (U's cofactors in one walk and only for a
// branch with something to cover, the lower bounds from L itself); the
// plain splits must give the same candidates in the same ranked order and
// the same first one. Random intervals over 17 to 24 variables, every
// starting method; the cache is emptied before each run so that neither
// answers from the other's entries.
TEST_F(BddInterval, SplitShortcutsGiveThePlainCandidates) {
  std::mt19937 random(4711);
  const bool saved_memo = bdd_interval_results_memo(false);
  const bool saved_shortcuts = bdd_sop_split_shortcuts(true);
  int non_constant = 0;
  for (size_t n : {17, 18, 20, 22, 24}) {
    for (int trial = 0; trial < 4; trial++) {
      bdd_handle on = random_cover(random, n, 3 + trial, 3);
      bdd_handle dc = random_cover(random, n, 2 + trial, 3 + trial % 2);
      for (int method = 1; method <= 3; method++) {
        kvn_opts.boolmin = method;
        asked answers[2];
        for (int shortcuts = 0; shortcuts < 2; shortcuts++) {
          bdd_sop_split_shortcuts(shortcuts != 0);
          answers[shortcuts] = ask(on, dc, true);
        }
        const std::string where = "n " + std::to_string(n) + " trial " + std::to_string(trial) + " method " +
                                  std::to_string(method);
        EXPECT_EQ(answers[1].best, answers[0].best) << where;
        EXPECT_EQ(answers[1].ranked, answers[0].ranked) << where;
        for (bdd_handle f : answers[0].ranked) non_constant += f == one() || f == zero() ? 0 : 1;
        for (asked &answer : answers) release(answer);
      }
      bdd_free(mgr, on);
      bdd_free(mgr, dc);
    }
  }
  // The intervals are no trivial ones.
  EXPECT_GT(non_constant, 40);
  bdd_sop_split_shortcuts(saved_shortcuts);
  bdd_interval_results_memo(saved_memo);
}

// The starts split the bounds on their own support variables: every start
// gives the function it gives over the bounds renamed onto the auxiliary
// variables (support variable i onto auxiliary variable i), renamed back.
// Random intervals above the truth-table limit, all starts.
TEST_F(BddInterval, StartsOverTheSupportGiveTheStartsOverAuxiliaryVariables) {
  std::mt19937 random(2026);
  const bool saved_memo = bdd_interval_results_memo(false);
  kvn_opts.boolmin = 3;
  auto renamed = [&](bdd_handle f, std::vector<bdd_handle> pairs) {
    pairs.insert(pairs.end(), {nullptr, nullptr});
    const int previous = bdd_assoc(mgr, -1);
    bdd_temp_assoc_set(mgr, pairs.data(), 1);
    bdd_handle result = bdd_substitute_assoc(mgr, f);
    bdd_assoc(mgr, previous);
    return result;
  };
  int non_constant = 0;
  for (size_t n : {17, 19, 21}) {
    for (int trial = 0; trial < 3; trial++) {
      bdd_handle on = random_cover(random, n, 3 + trial, 3);
      bdd_handle dc = random_cover(random, n, 2 + trial, 4);
      bdd_handle upper = OR(on, dc);
      std::vector<bdd_handle> lower_support, upper_support, support;
      bdd_support_vars(mgr, on, lower_support);
      bdd_support_vars(mgr, upper, upper_support);
      bdd_merge_supports(lower_support, upper_support, support);
      std::vector<bdd_handle> onto, back, aux;
      for (size_t i = 0; i < support.size(); i++) {
        onto.insert(onto.end(), {support[i], kvn_bdd_aux_vars[i]});
        back.insert(back.end(), {kvn_bdd_aux_vars[i], support[i]});
        aux.push_back(kvn_bdd_aux_vars[i]);
      }
      aux.push_back(nullptr);
      bdd_handle lower_aux = renamed(on, onto), upper_aux = renamed(upper, onto);
      std::vector<bdd_handle> expected;
      for (size_t start = 0; start < support.size(); start++) {
        bdd_handle on_aux = sop_min(mgr, lower_aux, upper_aux, static_cast<int>(start), aux.data());
        expected.push_back(renamed(on_aux, back));
        bdd_free(mgr, on_aux);
      }
      bdd_cache_clear(mgr);
      lsList list = lsCreate();
      bdd_minimize_interval(mgr, on, dc, list);
      std::vector<bdd_handle> found = items(list);
      auto sorted_unique = [](std::vector<bdd_handle> v) {
        std::sort(v.begin(), v.end());
        v.erase(std::unique(v.begin(), v.end()), v.end());
        return v;
      };
      EXPECT_EQ(sorted_unique(found), sorted_unique(expected)) << "n " << n << " trial " << trial;
      for (bdd_handle f : found) non_constant += f == one() || f == zero() ? 0 : 1;
      lsDestroy(list, kvn_bdd_free_item);
      for (bdd_handle f : expected) bdd_free(mgr, f);
      for (bdd_handle f : {on, dc, upper, lower_aux, upper_aux}) bdd_free(mgr, f);
    }
  }
  // The intervals are no trivial ones.
  EXPECT_GT(non_constant, 6);
  bdd_interval_results_memo(saved_memo);
}

// The ranking's shortcuts (the measure only between equal literal counts,
// no count for a candidate whose support exceeds the best count when only
// the first is wanted) choose what the plain ranking chooses: the same
// function without a list, the same ranked list with one. Random intervals
// over 2 to 20 variables (truth tables and BDDs), every starting method.
TEST_F(BddInterval, RankingShortcutsChooseAsThePlainRanking) {
  std::mt19937 random(2024);
  const bool saved_memo = bdd_interval_results_memo(false);
  const long skips_before = bdd_interval_rank_skips();
  for (size_t n : {2, 4, 6, 8, 11, 15, 18, 20}) {
    for (int trial = 0; trial < 8; trial++) {
      bdd_handle on = random_cover(random, n, 1 + trial % 3, 2);
      bdd_handle dc = random_cover(random, n, 2 + 2 * trial, 4);
      for (int method = 1; method <= 3; method++) {
        kvn_opts.boolmin = method;
        asked answers[2];
        for (int shortcuts = 0; shortcuts < 2; shortcuts++) {
          const bool previous = bdd_interval_rank_shortcuts(shortcuts != 0);
          answers[shortcuts] = ask(on, dc);
          bdd_interval_rank_shortcuts(previous);
        }
        const std::string where = "n " + std::to_string(n) + " trial " + std::to_string(trial) + " method " +
                                  std::to_string(method);
        EXPECT_EQ(answers[1].best, answers[0].best) << where;
        EXPECT_EQ(answers[1].ranked, answers[0].ranked) << where;
        for (asked &answer : answers) release(answer);
      }
      bdd_free(mgr, on);
      bdd_free(mgr, dc);
    }
  }
  // The cases exercise the passing over.
  EXPECT_GT(bdd_interval_rank_skips(), skips_before);
  bdd_interval_results_memo(saved_memo);
}

// The memo of results above the table limit answers as the plain path: the
// same first function and the same ranked list, for intervals asked again,
// after the minimiser's option words changed and after the variable order
// changed; and it answers at all.
TEST_F(BddInterval, ResultsMemoAnswersAsThePlainPath) {
  std::mt19937 random(4711);
  std::vector<std::pair<bdd_handle, bdd_handle>> intervals;
  for (size_t n : {17, 18, 20})
    for (int trial = 0; trial < 4; trial++)
      intervals.emplace_back(random_cover(random, n, 2 + trial, 3), random_cover(random, n, 1 + trial, 4));
  // The memo keeps the intervals above the table limit only.
  long wide = 0;
  for (const auto &[on, dc] : intervals) {
    bdd_handle upper = OR(on, dc);
    std::vector<bdd_handle> support;
    bdd_support_vars(mgr, upper, support);
    wide += support.size() > 16 ? 1 : 0;
    bdd_free(mgr, upper);
  }
  ASSERT_GT(wide, 6);
  const long hits_before = bdd_interval_memo_hits();
  const int saved_words[2] = {espresso_opt_no_final_sparse, espresso_opt_one_pass};
  for (int round = 0; round < 3; round++) {
    if (round == 1) {
      // Other option words: the counts that rank the candidates may differ.
      espresso_opt_no_final_sparse = !saved_words[0];
      espresso_opt_one_pass = !saved_words[1];
    }
    if (round == 2) {
      espresso_opt_no_final_sparse = saved_words[0];
      espresso_opt_one_pass = saved_words[1];
      ASSERT_TRUE(sift_once());
    }
    // The plain answers first; the memo keeps what the rounds before put in.
    for (int method = 1; method <= 3; method++) {
      kvn_opts.boolmin = method;
      const bool previous = bdd_interval_results_memo(false);
      std::vector<asked> plain;
      for (const auto &[on, dc] : intervals) plain.push_back(ask(on, dc));
      bdd_interval_results_memo(true);
      for (int again = 0; again < 2; again++) {
        const long hits = bdd_interval_memo_hits();
        for (size_t i = 0; i < intervals.size(); i++) {
          asked kept = ask(intervals[i].first, intervals[i].second);
          const std::string where = "round " + std::to_string(round) + " method " + std::to_string(method) +
                                    " interval " + std::to_string(i) + " ask " + std::to_string(again);
          EXPECT_EQ(kept.best, plain[i].best) << where;
          EXPECT_EQ(kept.ranked, plain[i].ranked) << where;
          release(kept);
        }
        // Asked again, each answer comes from the memo; nothing kept under
        // other option words or another order answers.
        if (again == 1) {
          EXPECT_EQ(bdd_interval_memo_hits(), hits + 2 * wide) << round;
        } else if (round > 0) {
          EXPECT_EQ(bdd_interval_memo_hits(), hits) << round;
        }
      }
      bdd_interval_results_memo(previous);
      for (asked &answer : plain) release(answer);
    }
  }
  EXPECT_GT(bdd_interval_memo_hits(), hits_before);
  for (auto &[on, dc] : intervals) {
    bdd_free(mgr, on);
    bdd_free(mgr, dc);
  }
  // The memo holds its keys and results until its manager closes; then it
  // lets them go.
  bdd_collect_garbage(mgr);
  const long kept = bdd_live_node_count(mgr);
  bdd_interval_forget_manager(mgr);
  bdd_collect_garbage(mgr);
  EXPECT_LT(bdd_live_node_count(mgr), kept);
}

// The literal count alone is the count of the cover the plain question
// gives (-1 where it gives none), for every method, below and above the
// table limit and with constant bounds; asked again (the counts kept by
// table answer), after the minimiser's option words changed and after the
// variable order changed.
TEST_F(BddInterval, LiteralCountAloneIsTheCountOfTheCover) {
  std::mt19937 random(2024);
  std::vector<std::pair<bdd_handle, bdd_handle>> intervals;
  intervals.emplace_back(bdd_const_zero(mgr), bdd_const_one(mgr));
  intervals.emplace_back(bdd_retain(mgr, x), bdd_const_zero(mgr));
  for (size_t n : {3, 6, 7, 9, 12, 16, 18})
    for (int trial = 0; trial < 4; trial++)
      intervals.emplace_back(random_cover(random, n, 2 + trial, 3), random_cover(random, n, 1 + trial % 3, 4));
  const int saved_words[2] = {espresso_opt_no_final_sparse, espresso_opt_one_pass};
  for (int round = 0; round < 4; round++) {
    if (round == 2) {
      espresso_opt_no_final_sparse = !saved_words[0];
      espresso_opt_one_pass = !saved_words[1];
    }
    if (round == 3) {
      ASSERT_TRUE(sift_once());
    }
    for (int method = 0; method <= 5; method++) {
      kvn_opts.boolmin = method;
      for (size_t i = 0; i < intervals.size(); i++) {
        const auto &[on, dc] = intervals[i];
        const int alone = bdd_minimize_interval_literals(mgr, on, dc);
        bdd_handle cover = bdd_minimize_interval(mgr, on, dc, nullptr);
        int literals = -1, support = 0;
        if (cover != nullptr) {
          bdd_literals_count_fast(mgr, cover, &literals, &support);
          bdd_free(mgr, cover);
        }
        EXPECT_EQ(alone, literals) << "round " << round << " method " << method << " interval " << i;
      }
    }
  }
  espresso_opt_no_final_sparse = saved_words[0];
  espresso_opt_one_pass = saved_words[1];
  for (auto &[on, dc] : intervals) {
    bdd_free(mgr, on);
    bdd_free(mgr, dc);
  }
}

// The count alone stops its starts at a candidate counted at its support
// size whose variables the interval all needs, and on BDDs at one a literal
// above that when no formula names the needed literals once each. Small
// random intervals, on tables and on BDDs; among them are intervals where an
// early candidate is counted at its support size but a later start finds
// fewer literals, and intervals stopped one literal above.
TEST_F(BddInterval, LiteralCountAloneStopsOnlyWhereNoStartCanDoBetter) {
  std::mt19937 random(77);
  const long stops_before = bdd_interval_read_once_stops();
  const int saved_limit = bdd_interval_table_limit(16);
  const bool saved_memo = bdd_interval_results_memo(false);
  for (size_t n : {3, 4, 5, 6, 7}) {
    for (int trial = 0; trial < 400; trial++) {
      bdd_handle on = random_cover(random, n, 1 + trial % 3, 4);
      bdd_handle dc = random_cover(random, n, 1 + trial % 4, 3);
      for (int method = 1; method <= 3; method++) {
        kvn_opts.boolmin = method;
        const int least = least_candidate_count(on, dc);
        for (int limit : {16, 0}) {
          bdd_interval_table_limit(limit);
          EXPECT_EQ(bdd_minimize_interval_literals(mgr, on, dc), least)
              << "n " << n << " trial " << trial << " method " << method << " limit " << limit;
        }
        bdd_interval_table_limit(16);
      }
      bdd_free(mgr, on);
      bdd_free(mgr, dc);
    }
  }
  EXPECT_GT(bdd_interval_read_once_stops(), stops_before);
  bdd_interval_table_limit(saved_limit);
  bdd_interval_results_memo(saved_memo);
}

// The weights of the early stop, against the cofactors and implication
// tests they stand for: a XOR b needs each variable both ways, a AND b
// with a AND NOT b free needs a once and b not at all; and random
// intervals with complemented edges, under every variable.
TEST_F(BddInterval, WeightsAreReadOffTheBoundsAsTheCofactorsGiveThem) {
  auto by_cofactors = [this](bdd_handle L, bdd_handle U, bdd_handle v) {
    int weight = 0;
    for (bdd_handle literal : {v, bdd_not(v)}) {
      bdd_handle lower = bdd_cofactor(mgr, L, literal);
      bdd_handle upper = bdd_cofactor(mgr, U, bdd_not(literal));
      weight += implies(lower, upper) ? 0 : 1;
      bdd_free(mgr, lower);
      bdd_free(mgr, upper);
    }
    return weight;
  };
  bdd_handle a_xor_b = XOR(x, y);
  bdd_handle a_and_b = AND(x, y);
  bdd_handle a = bdd_retain(mgr, x);
  EXPECT_EQ(bdd_interval_weight(mgr, a_xor_b, a_xor_b, x), 2);
  EXPECT_EQ(bdd_interval_weight(mgr, a_xor_b, a_xor_b, y), 2);
  EXPECT_EQ(bdd_interval_weight(mgr, a_and_b, a, x), 1);
  EXPECT_EQ(bdd_interval_weight(mgr, a_and_b, a, y), 0);
  EXPECT_EQ(bdd_interval_weight(mgr, a_and_b, a, z), 0);
  for (bdd_handle f : {a_xor_b, a_and_b, a}) bdd_free(mgr, f);

  std::mt19937 random(31);
  for (size_t n : {3, 6, 10, 14}) {
    for (int trial = 0; trial < 20; trial++) {
      bdd_handle on = random_cover(random, n, 1 + trial % 5, 3);
      bdd_handle dc = random_cover(random, n, 1 + trial % 3, 4);
      bdd_handle upper = OR(on, dc);
      for (size_t i = 0; i < n; i++) {
        EXPECT_EQ(bdd_interval_weight(mgr, on, upper, vars[i]), by_cofactors(on, upper, vars[i]))
            << "n " << n << " trial " << trial << " variable " << i;
      }
      for (bdd_handle f : {on, dc, upper}) bdd_free(mgr, f);
    }
  }
}

// Read-once formulas of the needed literals: a AND (b OR c), a multiplexer
// and a XOR have one; the majority of three and a three-way XOR do not.
// On random intervals the answer agrees with the starts: a candidate
// counted at the weights' sum is such a formula, and without one the least
// count is above that sum.
TEST_F(BddInterval, ReadOnceFormulasOfTheNeededLiterals) {
  bdd_handle y_or_z = OR(y, z);
  bdd_handle and_or = AND(x, y_or_z);
  bdd_handle mux = bdd_if_then_else(mgr, x, y, z);
  bdd_handle xor2 = XOR(x, y);
  bdd_handle xy = AND(x, y), yz = AND(y, z), xz = AND(x, z);
  bdd_handle xy_or_yz = OR(xy, yz);
  bdd_handle majority = OR(xy_or_yz, xz);
  bdd_handle xor3 = XOR(xor2, z);
  EXPECT_TRUE(bdd_interval_read_once(mgr, and_or, and_or));
  EXPECT_TRUE(bdd_interval_read_once(mgr, mux, mux));
  EXPECT_TRUE(bdd_interval_read_once(mgr, xor2, xor2));
  EXPECT_FALSE(bdd_interval_read_once(mgr, majority, majority));
  EXPECT_FALSE(bdd_interval_read_once(mgr, xor3, xor3));
  // Up to the majority, y AND (x OR z) is in the interval.
  EXPECT_TRUE(bdd_interval_read_once(mgr, xy_or_yz, majority));
  for (bdd_handle f : {y_or_z, and_or, mux, xor2, xy, yz, xz, xy_or_yz, majority, xor3}) bdd_free(mgr, f);

  std::mt19937 random(5150);
  const bool saved_memo = bdd_interval_results_memo(false);
  kvn_opts.boolmin = 3;
  int with = 0, without = 0;
  for (size_t n : {3, 4, 5, 6}) {
    for (int trial = 0; trial < 150; trial++) {
      bdd_handle on = random_cover(random, n, 1 + trial % 3, 3);
      bdd_handle dc = random_cover(random, n, 1 + trial % 4, 3);
      bdd_handle upper = OR(on, dc);
      int bound = 0;
      for (size_t i = 0; i < n; i++) bound += bdd_interval_weight(mgr, on, upper, vars[i]);
      const int least = least_candidate_count(on, dc);
      if (bound <= 6) {
        const bool read_once = bdd_interval_read_once(mgr, on, upper);
        (read_once ? with : without)++;
        if (least == bound) {
          EXPECT_TRUE(read_once) << "n " << n << " trial " << trial;
        }
        if (!read_once) {
          EXPECT_GT(least, bound) << "n " << n << " trial " << trial;
        }
      }
      for (bdd_handle f : {on, dc, upper}) bdd_free(mgr, f);
    }
  }
  EXPECT_GT(with, 0);
  EXPECT_GT(without, 0);
  bdd_interval_results_memo(saved_memo);
}

// Above the table limit the count alone runs its starts in a manager of its
// own: the same counts as in the run's manager, under every starting
// method, with the support in id order and, after sifting, out of it, and
// for a support wider than the auxiliary variables.
TEST_F(BddInterval, CountingSpaceCountsAsTheRunsManager) {
  std::mt19937 random(4711);
  const bool saved_memo = bdd_interval_results_memo(false);
  std::vector<std::pair<bdd_handle, bdd_handle>> intervals;
  for (size_t n : {17, 20, 24})
    for (int trial = 0; trial < 6; trial++)
      intervals.emplace_back(random_cover(random, n, 3 + trial, 3), random_cover(random, n, 2 + trial % 3, 4));
  intervals.emplace_back(random_cover(random, 53, 6, 6), random_cover(random, 53, 3, 5));
  for_methods_and_orders(intervals, [this](bdd_handle on, bdd_handle dc, const std::string &label) {
    bdd_interval_count_space(false);
    testing::internal::CaptureStderr();
    const int plain = bdd_minimize_interval_literals(mgr, on, dc);
    const std::string plain_warnings = testing::internal::GetCapturedStderr();
    bdd_interval_count_space(true);
    testing::internal::CaptureStderr();
    const int spaced = bdd_minimize_interval_literals(mgr, on, dc);
    const std::string spaced_warnings = testing::internal::GetCapturedStderr();
    EXPECT_EQ(spaced, plain) << label;
    EXPECT_EQ(spaced_warnings, plain_warnings) << label;
  });
  bdd_interval_results_memo(saved_memo);
}

// The pending starts can come back to a start below the last one: over
// x < y < z < w, [xz + xyw, (y + z + w)(x + z')] runs its starts at x, z,
// y (below z: y is pending only after the cover from z) and w, and each
// gives another cover. The counting space runs its starts under rotated
// orders and has to begin start y from the plain order again: the same
// four covers in the same ranked order, and the same count, as the starts
// in the run's manager.
TEST_F(BddInterval, CountingSpaceComesBackToAnEarlierStart) {
  const int saved_limit = bdd_interval_table_limit(0);
  const bool saved_memo = bdd_interval_results_memo(false);
  kvn_opts.boolmin = 2;
  bdd_handle xz = AND(x, z), xy = AND(x, y);
  bdd_handle xyw = AND(xy, w);
  bdd_handle on = OR(xz, xyw);
  bdd_handle yz = OR(y, z);
  bdd_handle yzw = OR(yz, w);
  bdd_handle not_z = NOT(z);
  bdd_handle x_or_not_z = OR(x, not_z);
  bdd_handle dc = AND(yzw, x_or_not_z);
  int counts[2];
  std::vector<bdd_handle> ranked[2];
  for (int spaced = 0; spaced < 2; spaced++) {
    bdd_interval_count_space(spaced == 1);
    counts[spaced] = bdd_minimize_interval_literals(mgr, on, dc);
    lsList list = lsCreate();
    bdd_minimize_interval(mgr, on, dc, list);
    ranked[spaced] = items(list);
    for (bdd_handle f : ranked[spaced]) bdd_retain(mgr, f);
    lsDestroy(list, kvn_bdd_free_item);
  }
  EXPECT_EQ(ranked[0].size(), 4u);
  EXPECT_EQ(ranked[1], ranked[0]);
  EXPECT_GT(counts[0], 0);
  EXPECT_EQ(counts[1], counts[0]);
  for (auto &list : ranked)
    for (bdd_handle f : list) bdd_free(mgr, f);
  for (bdd_handle f : {xz, xy, xyw, on, yz, yzw, not_z, x_or_not_z, dc}) bdd_free(mgr, f);
  bdd_interval_count_space(true);
  bdd_interval_results_memo(saved_memo);
  bdd_interval_table_limit(saved_limit);
}

// The counting space keeps its copies of the run's vertices from one count
// to the next. They must not outlive the vertices (a collection frees them
// and their records come back as other functions), the support they were
// made for, or the order. Each round counts a random interval, frees it,
// collects (every other round), counts another over the same support
// (its vertices may take the freed records) and then that one's cofactor
// at v5 = 1 (a support without v5 over many of the same vertices); every
// fourth round sifts first. Each gives the count and the best cover of the
// run's own manager.
TEST_F(BddInterval, CountingSpaceCopiesDoNotOutliveTheirVertices) {
  std::mt19937 random(4713);
  const bool saved_memo = bdd_interval_results_memo(false);
  kvn_opts.boolmin = 2;
  auto compare = [this](bdd_handle on, bdd_handle dc, const std::string &label) {
    bdd_interval_count_space(true);
    const int spaced = bdd_minimize_interval_literals(mgr, on, dc);
    bdd_handle spaced_best = bdd_minimize_interval(mgr, on, dc, nullptr);
    bdd_interval_count_space(false);
    const int plain = bdd_minimize_interval_literals(mgr, on, dc);
    bdd_handle plain_best = bdd_minimize_interval(mgr, on, dc, nullptr);
    EXPECT_EQ(spaced, plain) << label;
    EXPECT_EQ(spaced_best, plain_best) << label;
    bdd_free(mgr, spaced_best);
    bdd_free(mgr, plain_best);
  };
  for (int round = 0; round < 12; round++) {
    const std::string label = "round " + std::to_string(round);
    bdd_handle on = random_cover(random, 20, 3 + round % 4, 3);
    bdd_handle dc = random_cover(random, 20, 2 + round % 3, 4);
    if (round % 4 == 3) {
      ASSERT_TRUE(sift_once()) << label;
    }
    compare(on, dc, label + " first");
    bdd_free(mgr, on);
    bdd_free(mgr, dc);
    if (round % 2 == 1) bdd_collect_garbage(mgr);
    on = random_cover(random, 20, 3 + round % 4, 3);
    dc = random_cover(random, 20, 2 + round % 3, 4);
    compare(on, dc, label + " second");
    bdd_handle on5 = bdd_cofactor(mgr, on, vars[5]);
    bdd_handle dc5 = bdd_cofactor(mgr, dc, vars[5]);
    compare(on5, dc5, label + " second at v5 = 1");
    for (bdd_handle f : {on, dc, on5, dc5}) bdd_free(mgr, f);
  }
  bdd_interval_count_space(true);
  bdd_interval_results_memo(saved_memo);
}

// The covers above the table limit come from starts made in that manager
// too, copied back: the same ranked lists and the same best cover as the
// starts made in the run's manager, before and after sifting, and for a
// support wider than the auxiliary variables.
TEST_F(BddInterval, CountingSpaceMakesTheCoversOfTheRunsManager) {
  std::mt19937 random(4712);
  const bool saved_memo = bdd_interval_results_memo(false);
  std::vector<std::pair<bdd_handle, bdd_handle>> intervals;
  for (size_t n : {17, 21})
    for (int trial = 0; trial < 5; trial++)
      intervals.emplace_back(random_cover(random, n, 3 + trial, 3), random_cover(random, n, 2 + trial % 3, 4));
  intervals.emplace_back(random_cover(random, 53, 5, 6), random_cover(random, 53, 3, 5));
  // The ranked list of an interval, its items taken out of the list.
  auto ranked = [this](bdd_handle on, bdd_handle dc) {
    lsList list = lsCreate();
    bdd_minimize_interval(mgr, on, dc, list);
    std::vector<bdd_handle> items;
    lsGeneric item = nullptr;
    while (lsDelBegin(list, &item) == LS_OK) items.push_back(static_cast<bdd_handle>(item));
    lsDestroy(list, nullptr);
    return items;
  };
  for_methods_and_orders(intervals, [&](bdd_handle on, bdd_handle dc, const std::string &label) {
    bdd_interval_count_space(false);
    const std::vector<bdd_handle> plain = ranked(on, dc);
    bdd_handle plain_best = bdd_minimize_interval(mgr, on, dc, nullptr);
    bdd_interval_count_space(true);
    const std::vector<bdd_handle> spaced = ranked(on, dc);
    bdd_handle spaced_best = bdd_minimize_interval(mgr, on, dc, nullptr);
    EXPECT_FALSE(plain.empty()) << label;
    EXPECT_EQ(spaced, plain) << label;
    EXPECT_EQ(spaced_best, plain_best) << label;
    for (bdd_handle f : plain) bdd_free(mgr, f);
    for (bdd_handle f : spaced) bdd_free(mgr, f);
    bdd_free(mgr, plain_best);
    bdd_free(mgr, spaced_best);
  });
  bdd_interval_results_memo(saved_memo);
}

TEST_F(BddInterval, ResultsMemoLetsGoOfWhatAReferenceResetTook) {
  std::mt19937 random(17);
  kvn_opts.boolmin = 2;
  const bool previous = bdd_interval_results_memo(true);
  bdd_handle on = random_cover(random, 18, 4, 3), dc = random_cover(random, 18, 3, 4);
  bdd_handle upper = OR(on, dc);
  std::vector<bdd_handle> support;
  bdd_support_vars(mgr, upper, support);
  bdd_free(mgr, upper);
  ASSERT_GT(support.size(), 16u);
  bdd_free(mgr, bdd_minimize_interval(mgr, on, dc, nullptr));
  long hits = bdd_interval_memo_hits();
  bdd_free(mgr, bdd_minimize_interval(mgr, on, dc, nullptr));
  ASSERT_EQ(bdd_interval_memo_hits(), hits + 1);
  // Every count goes to zero; the caller takes back its own two.
  bdd_reset_refs(mgr);
  bdd_take_reference(mgr, on);
  bdd_take_reference(mgr, dc);
  bdd_collect_garbage(mgr);
  hits = bdd_interval_memo_hits();
  bdd_handle again = bdd_minimize_interval(mgr, on, dc, nullptr);
  EXPECT_EQ(bdd_interval_memo_hits(), hits);
  bdd_interval_results_memo(false);
  bdd_handle plain = bdd_minimize_interval(mgr, on, dc, nullptr);
  EXPECT_EQ(again, plain);
  bdd_interval_results_memo(previous);
  for (bdd_handle f : {again, plain, on, dc}) bdd_free(mgr, f);
  // Closing the manager gives back only the references the memo holds now.
  bdd_interval_forget_manager(mgr);
}

}  // namespace
