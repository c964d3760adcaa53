// Covers from BDDs and literal counting: conversion both ways, the checks
// of both directions, and the factored literal counts with their fast path,
// cache and limit.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "bdd/bdd.h"
#include "bdd_test_support.h"
#include "shell/shell.h"

namespace {

class BddLiterals : public bddtest::KvnBddTest {
 protected:
  std::string printed(sf_family cover, const char *label) {
    testing::internal::CaptureStderr();
    cube_print_cover(cover, label);
    return testing::internal::GetCapturedStderr();
  }
  std::pair<int, int> fast(bdd_handle f) {
    int literals = -1, support = -1;
    bdd_literals_count_fast(mgr, f, &literals, &support);
    return {literals, support};
  }
};

TEST_F(BddLiterals, CoversOfConstants) {
  bdd_handle vars[] = {x, y, nullptr};
  sf_family empty = bdd_literals_to_cover(mgr, zero(), vars, 2, 0);
  EXPECT_EQ(empty->count, 0);
  EXPECT_EQ(empty->set_size, 4);
  sf_release(empty);
  sf_family full = bdd_literals_to_cover(mgr, one(), vars, 2, 1);
  EXPECT_EQ(printed(full, "F"), "F[ 1] --\n");
  sf_release(full);
  bdd_handle none[] = {nullptr};
  sf_family no_vars = bdd_literals_to_cover(mgr, one(), none, 0, 0);
  EXPECT_EQ(no_vars->set_size, 2);
  EXPECT_EQ(printed(no_vars, "F"), "F[ 1] -\n");
  sf_release(no_vars);
  EXPECT_EQ(kvn_cube_depth(), 0);
}

TEST_F(BddLiterals, XorCoverAndRoundTrip) {
  bdd_handle vars[] = {x, y, nullptr};
  bdd_handle f = XOR(x, y);
  sf_family raw = bdd_literals_to_cover(mgr, f, vars, 2, 0);
  EXPECT_EQ(printed(raw, "F"), "F[ 1] 10\nF[ 2] 01\n");
  EXPECT_EQ(bdd_literals_check_fanin(mgr, raw, vars, 2), f);
  sf_release(raw);
  sf_family minimised = bdd_literals_to_cover(mgr, f, vars, 2, 1);
  EXPECT_EQ(minimised->count, 2);
  EXPECT_EQ(cube_literal_count(sf_get(minimised, 0)) + cube_literal_count(sf_get(minimised, 1)), 4);
  sf_release(minimised);
}

TEST_F(BddLiterals, RoundTripsOverALargerArray) {
  bdd_handle w = kvn_bdd_new_var("w", 1);
  bdd_handle vars[] = {z, w, x, y, nullptr};
  const bdd_handle functions[] = {
      OR(AND(x, y), AND(NOT(x), z)), AND(x, OR(y, z)), XOR(XOR(x, y), z), NOT(y), OR(AND(x, y), AND(z, w)), zero(), one(),
  };
  for (bdd_handle f : functions) {
    for (int minimise = 0; minimise < 2; minimise++) {
      sf_family cover = bdd_literals_to_cover(mgr, f, vars, 4, minimise);
      EXPECT_EQ(cover->set_size, 8);
      bdd_handle back = bdd_literals_check_fanin(mgr, cover, vars, 4);
      EXPECT_EQ(back, f);
      bdd_free(mgr, back);
      sf_release(cover);
    }
  }
  // Minimising merges the disjoint pieces of y OR z into two one-literal
  // cubes, the larger value (z over the first variable) first.
  bdd_handle y_or_z = OR(y, z);
  sf_family cover = bdd_literals_to_cover(mgr, y_or_z, vars, 4, 1);
  EXPECT_EQ(printed(cover, "G"), "G[ 1] 1---\nG[ 2] ---1\n");
  sf_release(cover);
}

TEST_F(BddLiterals, ConversionChecks) {
  bdd_handle only_x[] = {x, nullptr};
  bdd_handle f = AND(x, y);
  EXPECT_EXIT(bdd_literals_to_cover(mgr, f, only_x, 1, 0), testing::KilledBySignal(SIGABRT),
              "^Cannot find variable y\nFatal error: file bdd_literals, line 62\n\n");
  bdd_handle v = bdd_new_var_at_end(mgr);  // no registered name
  EXPECT_EXIT(bdd_literals_to_cover(mgr, v, only_x, 1, 0), testing::KilledBySignal(SIGABRT),
              "^Cannot find variable <unnamed>\n");
  bdd_handle vars[] = {x, y, nullptr};
  sf_family cover = bdd_literals_to_cover(mgr, f, vars, 2, 0);
  EXPECT_EXIT(bdd_literals_check_fanin(mgr, cover, vars, 3), testing::ExitedWithCode(1),
              "^\\*\\*\\* INTERNAL ERROR: BDD and cover have different fanin count\n");
  sf_release(cover);
}

TEST_F(BddLiterals, FastCounts) {
  bdd_handle w = kvn_bdd_new_var("w", 1);
  struct Case {
    const char *what;
    bdd_handle f;
    int literals, support;
  };
  const Case cases[] = {
      {"0", zero(), 0, 0},
      {"1", one(), 0, 0},
      {"x'", NOT(x), 1, 1},
      {"x y", AND(x, y), 2, 2},
      {"x (y + z)", AND(x, OR(y, z)), 3, 3},
      {"x + y' z", OR(x, AND(NOT(y), z)), 3, 3},
      {"x XOR y", XOR(x, y), 4, 2},
      {"x y + x' z", OR(AND(x, y), AND(NOT(x), z)), 4, 3},
      {"x (y z + y' w)", AND(x, OR(AND(y, z), AND(NOT(y), w))), 5, 4},
      {"x y + z w", OR(AND(x, y), AND(z, w)), 4, 4},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(fast(c.f), std::make_pair(c.literals, c.support)) << c.what;
    int literals = -1, support = -1;
    if (bdd_kind(mgr, c.f) == 0) {
      bdd_literals_count(mgr, c.f, &literals, &support);
      EXPECT_EQ(std::make_pair(literals, support), std::make_pair(c.literals, c.support)) << c.what;
    }
  }
}

TEST_F(BddLiterals, CountIsSymmetricAndSharedByShape) {
  // The count of a function stored once answers for its complement and for
  // the same shape over other variables.
  bdd_handle w = kvn_bdd_new_var("w", 1);
  bdd_handle f = OR(AND(x, y), AND(NOT(x), z));
  bdd_handle g = OR(AND(y, z), AND(NOT(y), w));
  int literals = 0, support = 0;
  bdd_literals_count(mgr, f, &literals, &support);
  EXPECT_EQ(std::make_pair(literals, support), std::make_pair(4, 3));
  bdd_handle not_f = NOT(f);
  bdd_literals_count(mgr, not_f, &literals, &support);
  EXPECT_EQ(std::make_pair(literals, support), std::make_pair(4, 3));
  bdd_literals_count(mgr, g, &literals, &support);
  EXPECT_EQ(std::make_pair(literals, support), std::make_pair(4, 3));
  // The satisfying fraction shares the tag: its entries stay apart.
  EXPECT_DOUBLE_EQ(static_cast<double>(bdd_sat_fraction(mgr, f)), 0.5);
  bdd_literals_count(mgr, f, &literals, &support);
  EXPECT_EQ(literals, 4);
}

TEST_F(BddLiterals, CountsAfterACollectionDroppedTheirEntries) {
  // A collection frees the counted functions (released here) and the
  // functions moved onto the auxiliary variables, and with them their cache
  // entries: the counts asked again of the functions built anew (and of
  // their complements, in another order) are those the factoring gives, for
  // shapes that differ only in an edge's complement or a variable as much as
  // for the same shape.
  bdd_handle w = kvn_bdd_new_var("w", 1);
  struct Case {
    const char *what;
    std::function<bdd_handle()> build;  // a new reference
    int literals;
  };
  const Case cases[] = {
      {"x (y + z)", [&] { return AND(x, OR(y, z)); }, 3},
      {"x (y XOR z)", [&] { return AND(x, XOR(y, z)); }, 5},
      {"x (y XNOR z)", [&] { return AND(x, XNOR(y, z)); }, 5},
      {"x y + x' z", [&] { return OR(AND(x, y), AND(NOT(x), z)); }, 4},
      {"x y + x z", [&] { return OR(AND(x, y), AND(x, z)); }, 3},
      {"x y + z w", [&] { return OR(AND(x, y), AND(z, w)); }, 4},
      {"x y z", [&] { return AND(x, AND(y, z)); }, 3},
      {"x y z'", [&] { return AND(x, AND(y, NOT(z))); }, 3},
      {"x y + y z + x z", [&] { return OR(OR(AND(x, y), AND(y, z)), AND(x, z)); }, 5},
  };
  auto count = [&](bdd_handle f) {
    int literals = -1, support = -1;
    bdd_literals_count(mgr, f, &literals, &support);
    return literals;
  };
  for (const Case &c : cases) {
    bdd_handle f = c.build();
    EXPECT_EQ(count(f), c.literals) << c.what;
    EXPECT_EQ(count(f), c.literals) << c.what << " again";
    bdd_free(mgr, f);
  }
  bdd_collect_garbage(mgr);
  for (size_t i = std::size(cases); i-- > 0;) {
    bdd_handle f = cases[i].build();
    EXPECT_EQ(count(NOT(f)), cases[i].literals) << "NOT " << cases[i].what;
    EXPECT_EQ(count(f), cases[i].literals) << cases[i].what;
  }
}

TEST_F(BddLiterals, OverFiftySupportVariablesIsEstimated) {
  bdd_handle parity = bdd_retain(mgr, zero());
  for (int i = 0; i < 51; i++) {
    bdd_handle v = kvn_bdd_new_var(("v" + std::to_string(i)).c_str(), 1);
    bdd_handle next = XOR(parity, v);
    bdd_free(mgr, parity);
    parity = next;
  }
  testing::internal::CaptureStderr();
  std::pair<int, int> counted = fast(parity);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: Cannot calculate literals for BDD\n");
  EXPECT_EQ(counted, std::make_pair(102, 51));
  bdd_free(mgr, parity);
}

}  // namespace
