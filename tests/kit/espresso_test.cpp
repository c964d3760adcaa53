// The two-level minimiser, checked against brute force on up to 6 variables
// (random covers from a fixed seed), plus large covers that only a
// cube-based method can handle.
#include "kit/espresso.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "kit/espresso_int.h"
#include "kit/sparse.h"
#include "sf_test_support.h"

namespace {

// ---------------------------------------------------------------- helpers

// Truth table of a cube / cover over n <= 6 variables: bit m is minterm m,
// variable i is bit i of m.
uint64_t cube_points(const sf_word *c, int n) {
  uint64_t points = 0;
  for (int m = 0; m < (1 << n); m++) {
    bool in = true;
    for (int i = 0; i < n && in; i++) in = (cube_pair(c, i) >> ((m >> i) & 1)) & 1;
    if (in) points |= uint64_t{1} << m;
  }
  return points;
}

uint64_t cover_points(sf_family F, int n) {
  uint64_t points = 0;
  for (int k = 0; k < F->count; k++) points |= cube_points(sf_get(F, k), n);
  return points;
}

uint64_t all_points(int n) { return n == 6 ? ~uint64_t{0} : (uint64_t{1} << (1 << n)) - 1; }

// A random cover of `cubes` cubes over n variables (each literal present
// with probability 1/2, no improper cube).
sf_family random_cover(std::mt19937 &rng, int n, int cubes) {
  sf_family F = sf_new(cubes, 2 * n);
  for (int k = 0; k < cubes; k++) {
    sf_set c = sf_push_new(F);
    for (int i = 0; i < n; i++) {
      uint32_t r = rng() % 4;
      cube_set_pair(c, i, r < 2 ? 3 : r == 2 ? 1 : 2);
    }
  }
  return F;
}

// Whether G is a prime and irredundant cover with F <= G <= F + D.
void expect_minimal_cover(sf_family G, uint64_t on, uint64_t dc, int n, const std::string &what) {
  uint64_t got = cover_points(G, n);
  EXPECT_EQ(got & on, on) << what << ": on-set not covered";
  EXPECT_EQ(got & ~(on | dc), 0u) << what << ": off-set touched";
  for (int k = 0; k < G->count; k++) {
    sf_set c = sf_get(G, k);
    for (int i = 0; i < n; i++) {
      if (cube_pair(c, i) == 3) continue;
      sf_set raised = set_save(c);
      cube_set_pair(raised, i, 3);
      EXPECT_NE(cube_points(raised, n) & ~(on | dc), 0u) << what << ": cube " << k << " not prime";
      set_free(raised);
    }
    uint64_t others = dc;
    for (int j = 0; j < G->count; j++)
      if (j != k) others |= cube_points(sf_get(G, j), n);
    EXPECT_NE(cube_points(c, n) & ~others, 0u) << what << ": cube " << k << " redundant";
  }
}

// Every set of G comes in sf_remove_contained order and none holds another.
void expect_contained_free_order(sf_family G) {
  for (int k = 0; k + 1 < G->count; k++) {
    sf_set a = sf_get(G, k), b = sf_get(G, k + 1);
    int ca = set_count(a), cb = set_count(b);
    EXPECT_TRUE(ca > cb || (ca == cb && set_compare_desc(a, b) < 0)) << "order at " << k;
  }
  for (int a = 0; a < G->count; a++)
    for (int b = 0; b < G->count; b++) {
      if (a == b) continue;
      EXPECT_FALSE(set_is_subset(sf_get(G, a), sf_get(G, b)));
    }
}

struct OptionWords {
  int resimplify, expand_output, no_final_sparse, one_pass;
  void apply() const {
    espresso_opt_resimplify_onset = resimplify;
    espresso_opt_expand_output_part = expand_output;
    espresso_opt_no_final_sparse = no_final_sparse;
    espresso_opt_one_pass = one_pass;
  }
};
constexpr OptionWords kDefaultWords{0, 1, 0, 0};
constexpr OptionWords kBoolminWords{0, 0, 1, 1};

// ---------------------------------------------------------------- complement and friends

TEST(EspressoComplement, ExactAndDisjointOnRandomCovers) {
  std::mt19937 rng(18);
  for (int round = 0; round < 300; round++) {
    int n = 1 + round % 6;
    sf_family F = random_cover(rng, n, static_cast<int>(rng() % 7));
    sf_family C = cover_complement(cube_list_of_cover(F));
    uint64_t f = cover_points(F, n);
    EXPECT_EQ(cover_points(C, n), all_points(n) & ~f) << "round " << round;
    for (int a = 0; a < C->count; a++)
      for (int b = 0; b < F->count; b++) EXPECT_FALSE(cube_distance_zero(sf_get(C, a), sf_get(F, b)));
    expect_contained_free_order(C);
    sf_release(F);
    sf_release(C);
  }
}

TEST(EspressoComplement, UnateCoverGivesAllPrimes) {
  sf_family F = make_cover(2, {"11"});
  sf_family C = cover_complement(cube_list_of_cover(F));
  EXPECT_EQ(cover_text(C), (std::vector<std::string>{"0-", "-0"}));
  sf_release(C);
  sf_release(F);
  // a b + c: complement a' c' + b' c', both primes.
  F = make_cover(3, {"11-", "--1"});
  C = cover_complement(cube_list_of_cover(F));
  EXPECT_EQ(cover_text(C), (std::vector<std::string>{"0-0", "-00"}));
  sf_release(C);
  sf_release(F);
}

TEST(EspressoComplement, EdgeCovers) {
  sf_family empty = sf_new(0, 4);
  sf_family C = cover_complement(cube_list_of_cover(empty));
  EXPECT_EQ(cover_text(C), (std::vector<std::string>{"--"}));
  sf_release(C);
  sf_family full = make_cover(2, {"--"});
  C = cover_complement(cube_list_of_cover(full));
  EXPECT_EQ(C->count, 0);
  sf_release(C);
  // Two covers: complement of F + D.
  sf_family F = make_cover(2, {"1-"});
  sf_family D = make_cover(2, {"01"});
  C = cover_complement(cube_list_of_two_covers(F, D));
  EXPECT_EQ(cover_text(C), (std::vector<std::string>{"00"}));
  sf_release(C);
  // No variables: constant covers.
  sf_family none = sf_new(1, 0);
  C = cover_complement(cube_list_of_cover(none));
  EXPECT_EQ(C->count, 1);
  sf_family back = cover_complement(cube_list_of_cover(C));
  EXPECT_EQ(back->count, 0);
  sf_release(back);
  sf_release(C);
  sf_release(none);
  sf_release(F);
  sf_release(D);
  sf_release(empty);
  sf_release(full);
}

TEST(EspressoTautology, MatchesBruteForce) {
  std::mt19937 rng(1801);
  int seen_true = 0;
  for (int round = 0; round < 400; round++) {
    int n = 1 + round % 4;
    sf_family F = random_cover(rng, n, static_cast<int>(rng() % 10));
    bool expected = cover_points(F, n) == all_points(n);
    seen_true += expected ? 1 : 0;
    EXPECT_EQ(cover_tautology(F), expected) << "round " << round;
    sf_set c = sf_push_new(F);  // a cube inside F? check containment too
    set_fill(c);
    F->count--;
    EXPECT_EQ(cover_contains_cube(F, nullptr, c), expected);
    sf_release(F);
  }
  EXPECT_GT(seen_true, 10);  // the sample holds tautologies as well
}

// Covers made of parts over disjoint variables ({0,1,2} and {3,4,5}), one
// part sometimes covering its variables whole: the union covers every
// point exactly when one part does.
TEST(EspressoTautology, PartsOverDisjointVariablesMatchBruteForce) {
  std::mt19937 rng(1811);
  const int n = 6;
  int seen_true = 0, seen_false = 0;
  for (int round = 0; round < 300; round++) {
    sf_family F = sf_new(16, 2 * n);
    for (int part = 0; part < 2; part++) {
      const int base = 3 * part;
      const int cubes = 1 + static_cast<int>(rng() % 5);
      for (int k = 0; k < cubes; k++) {
        sf_set c = sf_push_new(F);
        set_fill(c);
        for (int i = base; i < base + 3; i++) {
          uint32_t r = rng() % 3;
          if (r > 0) cube_set_pair(c, i, static_cast<int>(r));
        }
      }
      // Now and then the part also holds x and x' of one of its variables
      // and so covers its variables whole.
      if (rng() % 4 == 0) {
        const int v = base + static_cast<int>(rng() % 3);
        for (int phase : {1, 2}) {
          sf_set c = sf_push_new(F);
          set_fill(c);
          cube_set_pair(c, v, phase);
        }
      }
    }
    const bool expected = cover_points(F, n) == all_points(n);
    (expected ? seen_true : seen_false)++;
    EXPECT_EQ(cover_tautology(F), expected) << "round " << round;
    // Containment of a cube over both parts' variables.
    sf_set c = sf_push_new(F);
    set_fill(c);
    cube_set_pair(c, static_cast<int>(rng() % 3), 1 + static_cast<int>(rng() % 2));
    cube_set_pair(c, 3 + static_cast<int>(rng() % 3), 1 + static_cast<int>(rng() % 2));
    F->count--;
    const uint64_t points = cube_points(c, n);
    EXPECT_EQ(cover_contains_cube(F, nullptr, c), (cover_points(F, n) & points) == points) << "round " << round;
    sf_release(F);
  }
  EXPECT_GT(seen_true, 20);
  EXPECT_GT(seen_false, 20);
}

// The smallest cube holding the complement, against brute force: random
// covers, unate ones and ones made of parts over disjoint variables.
TEST(EspressoComplementHull, SmallestCubeHoldingTheComplement) {
  std::mt19937 rng(1813);
  int seen_empty = 0, seen_cube = 0;
  for (int round = 0; round < 600; round++) {
    const int n = 1 + round % 6;
    sf_family F = random_cover(rng, n, static_cast<int>(rng() % 9));
    if (round % 3 == 1) {
      // Unate: every variable in one phase.
      for (int k = 0; k < F->count; k++)
        for (int i = 0; i < n; i++)
          if (cube_pair(sf_get(F, k), i) != 3) cube_set_pair(sf_get(F, k), i, i % 2 ? 1 : 2);
    } else if (round % 3 == 2 && n >= 2) {
      // Two parts: the first half of the variables, or the second.
      for (int k = 0; k < F->count; k++)
        for (int i = 0; i < n; i++)
          if ((i < n / 2) != (k % 2 == 0)) cube_set_pair(sf_get(F, k), i, 3);
    }
    const uint64_t outside = all_points(n) & ~cover_points(F, n);
    espresso_int::Cubes T = espresso_int::cubes_of_family(F);
    std::vector<sf_word> hull = espresso_int::make_set(2 * n, false);
    const bool found = espresso_int::cubes_complement_hull(T, hull.data());
    EXPECT_EQ(found, outside != 0) << "round " << round;
    if (found && outside != 0) {
      // Each variable takes in the hull exactly the values the points
      // outside F take.
      for (int i = 0; i < n; i++) {
        int values = 0;
        for (int m = 0; m < (1 << n); m++)
          if ((outside >> m) & 1) values |= 1 << ((m >> i) & 1);
        EXPECT_EQ(cube_pair(hull.data(), i), values) << "round " << round << " variable " << i;
      }
    }
    (found ? seen_cube : seen_empty)++;
    sf_release(F);
  }
  EXPECT_GT(seen_empty, 20);
  EXPECT_GT(seen_cube, 200);
}

TEST(EspressoSimplify, KeepsTheFunction) {
  std::mt19937 rng(1802);
  for (int round = 0; round < 200; round++) {
    int n = 1 + round % 6;
    sf_family F = random_cover(rng, n, static_cast<int>(rng() % 9));
    sf_family S = cover_simplify(cube_list_of_cover(F));
    EXPECT_EQ(cover_points(S, n), cover_points(F, n)) << "round " << round;
    EXPECT_LE(S->count, std::max(F->count, 1));
    expect_contained_free_order(S);
    sf_release(F);
    sf_release(S);
  }
}

TEST(EspressoIntersect, ProductOfCoversContainedFree) {
  std::mt19937 rng(1803);
  for (int round = 0; round < 200; round++) {
    int n = 1 + round % 6;
    sf_family F = random_cover(rng, n, static_cast<int>(rng() % 6));
    sf_family G = random_cover(rng, n, static_cast<int>(rng() % 6));
    sf_family I = cover_intersect(F, G);
    EXPECT_EQ(cover_points(I, n), cover_points(F, n) & cover_points(G, n));
    expect_contained_free_order(I);
    sf_release(F);
    sf_release(G);
    sf_release(I);
  }
  // (a + b)(c + d) over (a, b, c, d): a c, b c, a d, b d in that order.
  sf_family F = make_cover(4, {"1---", "-1--"});
  sf_family G = make_cover(4, {"--1-", "---1"});
  sf_family I = cover_intersect(F, G);
  EXPECT_EQ(cover_text(I), (std::vector<std::string>{"1-1-", "-11-", "1--1", "-1-1"}));
  sf_release(F);
  sf_release(G);
  sf_release(I);
}

// ---------------------------------------------------------------- minimisers

TEST(EspressoMinimize, PrimeIrredundantWithinBoundsUnderBothWordSettings) {
  for (const OptionWords &words : {kDefaultWords, kBoolminWords, OptionWords{1, 1, 0, 0}}) {
    words.apply();
    std::mt19937 rng(1804);
    for (int round = 0; round < 150; round++) {
      int n = 1 + round % 6;
      sf_family F = random_cover(rng, n, static_cast<int>(rng() % 8));
      sf_family D = random_cover(rng, n, static_cast<int>(rng() % 3));
      uint64_t on = cover_points(F, n) & ~cover_points(D, n);
      uint64_t dc = cover_points(D, n);
      sf_family R = cover_complement(cube_list_of_two_covers(F, D));
      sf_family G = espresso_minimize(F, D, R);  // takes over F
      expect_minimal_cover(G, on, dc, n, "espresso round " + std::to_string(round));
      expect_contained_free_order(G);
      sf_release(G);
      sf_release(D);
      sf_release(R);
    }
  }
  kDefaultWords.apply();
}

TEST(EspressoMinimize, ModesWithoutOffSetArePrimeAndIrredundant) {
  for (int mode : {0, 1, 2}) {
    std::mt19937 rng(1805);
    for (int round = 0; round < 150; round++) {
      int n = 1 + round % 6;
      sf_family F = random_cover(rng, n, static_cast<int>(rng() % 8));
      sf_family D = random_cover(rng, n, static_cast<int>(rng() % 3));
      uint64_t dc = cover_points(D, n);
      uint64_t on = cover_points(F, n) & ~dc;
      sf_family G = cover_minimize_mode(F, D, mode);
      expect_minimal_cover(G, on, dc, n, "mode " + std::to_string(mode) + " round " + std::to_string(round));
      expect_contained_free_order(G);
      sf_release(G);
      sf_release(D);
    }
  }
}

TEST(EspressoMinimize, KnownFunctions) {
  // a b + a b' + a' b gives a + b; x xor y stays two cubes.
  sf_family F = make_cover(2, {"11", "10", "01"});
  sf_family D = sf_new(0, 4);
  sf_family G = cover_minimize_mode(F, D, 1);
  EXPECT_EQ(cover_text(G), (std::vector<std::string>{"1-", "-1"}));
  sf_release(G);
  F = make_cover(2, {"10", "01"});
  G = cover_minimize_mode(F, D, 0);
  EXPECT_EQ(cover_text(G), (std::vector<std::string>{"01", "10"}));  // a' b has the larger value
  sf_release(G);
  // With the don't-care a' b' the same on-set becomes the constant 1.
  sf_family dc = make_cover(2, {"00"});
  F = make_cover(2, {"11", "10", "01"});
  sf_family R = cover_complement(cube_list_of_two_covers(F, dc));
  G = espresso_minimize(F, dc, R);
  EXPECT_EQ(cover_text(G), (std::vector<std::string>{"--"}));
  sf_release(G);
  sf_release(R);
  sf_release(dc);
  sf_release(D);
}

TEST(EspressoMinimize, EmptyOnSetGivesEmptyCover) {
  sf_family F = sf_new(0, 6);
  sf_family D = make_cover(3, {"1--"});
  sf_family G = cover_minimize_mode(F, D, 1);
  EXPECT_EQ(G->count, 0);
  sf_release(G);
  sf_release(D);
}

TEST(EspressoMinimize, CoversWithoutVariables) {
  // Constant 1 (one cube of zero positions) stays one cube; repeats merge.
  sf_family one = sf_new(2, 0);
  sf_push_new(one);
  sf_push_new(one);
  sf_family D = sf_new(0, 0);
  sf_family G = cover_minimize_mode(one, D, 1);
  EXPECT_EQ(G->count, 1);
  sf_family S = cover_simplify(cube_list_of_cover(G));
  EXPECT_EQ(S->count, 1);
  EXPECT_TRUE(cover_tautology(S));
  sf_release(G);
  sf_release(S);
  sf_release(D);
}

TEST(EspressoMinimize, UnknownModeActsAsModeOne) {
  std::mt19937 rng(1809);
  sf_family F = random_cover(rng, 5, 9);
  sf_family D = random_cover(rng, 5, 2);
  sf_family F2 = sf_duplicate(F);
  sf_family G1 = cover_minimize_mode(F, D, 1);
  sf_family G9 = cover_minimize_mode(F2, D, 9);
  EXPECT_EQ(cover_text(G1), cover_text(G9));
  sf_release(G1);
  sf_release(G9);
  sf_release(D);
}

TEST(EspressoLists, AListNotPassedOnIsFreedAlone) {
  sf_family F = make_cover(2, {"1-"});
  cube_list *list = cube_list_of_cover(F);
  EXPECT_EQ(list->count, 1);
  EXPECT_EQ(list->cubes[0], sf_get(F, 0));
  cube_list_free(list);
  EXPECT_EQ(F->count, 1);
  sf_release(F);
}

TEST(EspressoMinimize, SameInputSameOutput) {
  std::mt19937 rng(1806);
  sf_family F = random_cover(rng, 6, 12);
  sf_family D = random_cover(rng, 6, 2);
  sf_family F2 = sf_duplicate(F);
  sf_family G1 = cover_minimize_mode(F, D, 0);
  sf_family G2 = cover_minimize_mode(F2, D, 0);
  EXPECT_EQ(cover_text(G1), cover_text(G2));
  sf_release(G1);
  sf_release(G2);
  sf_release(D);
}

// ---------------------------------------------------------------- exact modes

// The primes of on + dc by brute force over all 3^n cubes.
std::vector<uint64_t> brute_primes(uint64_t space, int n, std::vector<int> *literals) {
  std::vector<uint64_t> implicants;
  std::vector<int> lits;
  int total = 1;
  for (int i = 0; i < n; i++) total *= 3;
  for (int code = 0; code < total; code++) {
    std::string text;
    int rest = code;
    for (int i = 0; i < n; i++, rest /= 3) text += "01-"[rest % 3];
    sf_set c = make_cube(text);
    uint64_t points = cube_points(c, n);
    set_free(c);
    if ((points & ~space) == 0) {
      implicants.push_back(points);
      lits.push_back(n - static_cast<int>(std::count(text.begin(), text.end(), '-')));
    }
  }
  std::vector<uint64_t> primes;
  for (size_t a = 0; a < implicants.size(); a++) {
    bool prime = true;
    for (size_t b = 0; b < implicants.size() && prime; b++)
      if (a != b && (implicants[a] & ~implicants[b]) == 0 && implicants[a] != implicants[b]) prime = false;
    if (prime) {
      primes.push_back(implicants[a]);
      literals->push_back(lits[a]);
    }
  }
  return primes;
}

TEST(EspressoExact, MinimumCubesAndLiteralsAgainstBruteForce) {
  std::mt19937 rng(1807);
  for (int round = 0; round < 60; round++) {
    int n = 2 + round % 3;
    sf_family F = random_cover(rng, n, 1 + static_cast<int>(rng() % 6));
    sf_family D = random_cover(rng, n, static_cast<int>(rng() % 2));
    uint64_t dc = cover_points(D, n);
    uint64_t on = cover_points(F, n) & ~dc;
    std::vector<int> literals;
    std::vector<uint64_t> primes = brute_primes(on | dc, n, &literals);
    int best_cubes = 1 << 30, best_literals = 1 << 30;
    for (uint64_t subset = 0; subset < (uint64_t{1} << primes.size()); subset++) {
      uint64_t covered = 0;
      int cubes = 0, lits = 0;
      for (size_t j = 0; j < primes.size(); j++)
        if ((subset >> j) & 1) covered |= primes[j], cubes++, lits += literals[j];
      if ((covered & on) != on) continue;
      best_cubes = std::min(best_cubes, cubes);
      best_literals = std::min(best_literals, lits);
    }
    sf_family F2 = sf_duplicate(F);
    sf_family G = espresso_exact(F, D, nullptr, 1);
    expect_minimal_cover(G, on, dc, n, "exact round " + std::to_string(round));
    EXPECT_EQ(G->count, best_cubes) << "round " << round;
    sf_family L = espresso_exact_literals(F2, D, nullptr, 1);
    int lits = 0;
    for (int k = 0; k < L->count; k++) lits += cube_literal_count(sf_get(L, k));
    uint64_t got = cover_points(L, n);
    EXPECT_EQ(got & on, on);
    EXPECT_EQ(got & ~(on | dc), 0u);
    EXPECT_EQ(lits, best_literals) << "round " << round;
    sf_release(G);
    sf_release(L);
    sf_release(D);
  }
}

// ---------------------------------------------------------------- large covers

// Whether a point (one value per variable) lies in the cover.
bool cover_has_point(sf_family F, const std::vector<int> &point) {
  for (int k = 0; k < F->count; k++) {
    bool in = true;
    for (size_t i = 0; i < point.size() && in; i++) in = (cube_pair(sf_get(F, k), static_cast<int>(i)) >> point[i]) & 1;
    if (in) return true;
  }
  return false;
}

TEST(EspressoLarge, ComplementAndMinimiseOverTwoHundredVariables) {
  const int n = 200;
  std::mt19937 rng(1808);
  sf_family F = sf_new(6, 2 * n);
  for (int k = 0; k < 6; k++) {
    sf_set c = sf_push_new(F);
    set_fill(c);
    for (int j = 0; j < 3; j++) cube_set_pair(c, static_cast<int>(rng() % n), 1 + static_cast<int>(rng() % 2));
  }
  sf_family C = cover_complement(cube_list_of_cover(F));
  sf_family D = sf_new(0, 2 * n);
  sf_family G = espresso_minimize(sf_duplicate(F), D, C);
  // Sampled points: C is the exact complement, G the same function as F.
  for (int sample = 0; sample < 2000; sample++) {
    std::vector<int> point(n);
    for (int &v : point) v = static_cast<int>(rng() % 2);
    // Bias half the samples onto a cube of F so that the on-set is hit.
    if (sample % 2 == 0) {
      sf_set c = sf_get(F, sample % F->count);
      for (int i = 0; i < n; i++)
        if (cube_pair(c, i) != 3) point[i] = cube_pair(c, i) == 2 ? 1 : 0;
    }
    bool in_f = cover_has_point(F, point);
    EXPECT_NE(cover_has_point(C, point), in_f);
    EXPECT_EQ(cover_has_point(G, point), in_f);
  }
  EXPECT_LE(G->count, F->count);
  sf_release(F);
  sf_release(C);
  sf_release(D);
  sf_release(G);
}

// The codes of n signals with at least two changes between neighbours
// (x0 x1' x2 and the like): the codes a ring of n signals never reaches.
// Its primes are many and its essentials tests meet consensus covers whose
// parts share no variables; the minimised cover must still be the function.
TEST(EspressoLarge, MinimiseTwoChangeCodesOverFortyEightVariables) {
  const int n = 48;
  // As a path cover: the codes that start with value s, change first at
  // a and change back at b (a < b), the later variables free; one disjoint
  // cube for each s, a and b.
  sf_family F = sf_new(n * n, 2 * n);
  for (int s = 0; s < 2; s++)
    for (int a = 1; a < n; a++)
      for (int b = a + 1; b < n; b++) {
        sf_set c = sf_push_new(F);
        set_fill(c);
        for (int i = 0; i <= b; i++) cube_set_pair(c, i, (i < a || i == b ? s : 1 - s) + 1);
      }
  sf_family D = sf_new(0, 2 * n);
  sf_family G = cover_minimize_mode(F, D, 1);  // takes over F
  auto changes = [n](const std::vector<int> &point) {
    int count = 0;
    for (int i = 0; i + 1 < n; i++) count += point[i] != point[i + 1];
    return count;
  };
  std::mt19937 rng(1812);
  for (int sample = 0; sample < 3000; sample++) {
    std::vector<int> point(n);
    // A third of the points have one change or none (a ring's codes), a
    // third exactly two, the rest are random.
    const int kind = sample % 3;
    if (kind == 2) {
      for (int &v : point) v = static_cast<int>(rng() % 2);
    } else {
      const int first = static_cast<int>(rng() % n), second = static_cast<int>(rng() % n);
      const int low = std::min(first, second), high = std::max(first, second);
      const int start = static_cast<int>(rng() % 2);
      for (int i = 0; i < n; i++) point[i] = i < low ? start : (kind == 0 || i < high ? 1 - start : start);
    }
    EXPECT_EQ(cover_has_point(G, point), changes(point) >= 2) << "sample " << sample;
  }
  EXPECT_LE(G->count, 2 * n);
  sf_release(D);
  sf_release(G);
}

}  // namespace
