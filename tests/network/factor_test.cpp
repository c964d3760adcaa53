// Factored forms: building with the literal and the kernel divisor, literal
// counts, and the printer with its wrap and its failure.
#include <gtest/gtest.h>

#include "network/network.h"
#include "network_helpers.h"

using namespace nettest;

namespace {

// The inputs a..e with the print width of the run set.
struct FactorInputs : Inputs {
  // Until the width is set, the printer breaks the line before each leaf, as the fresh-process
  // case below shows, so the one-line texts expected here depend on this call.
  FactorInputs() { ft_set_print_width(); }
};

TEST(FactorTest, ConstantsLiteralsAndCubes) {
  FactorInputs in;
  node_t *zero = in.own(node_constant(0));
  EXPECT_EQ(printed(zero), "-0-");
  EXPECT_EQ(node_factored_literal_count(zero), 0);
  // Printing and counting leave the tree on the node, so its root can be inspected afterwards. The
  // assertion is fatal because the next check dereferences the pointer.
  ASSERT_NE(zero->ftree, nullptr);
  EXPECT_EQ(zero->ftree->type, FT_ZERO);
  EXPECT_EQ(printed(in.own(node_constant(1))), "-1-");
  node_t *not_a = in.own(node_make_literal(in.a, 0));
  EXPECT_EQ(printed(not_a), "a'");
  EXPECT_EQ(node_factored_literal_count(not_a), 1);
  EXPECT_EQ(printed(in.own(sop({in.a, in.b, in.c}, {"111"}))), "a b c");
  EXPECT_EQ(node_factored_literal_count(in.a), 0);
}

// Character i of a cube belongs to fanin i: 1 is the literal, 0 its complement, - means absent.
// The first case is a b + a c + d: a occurs in two cubes and is divided out, so five cover
// literals become four leaves. Sums print their terms last cube first, hence "c + b".
TEST(FactorTest, LiteralDivisorForms) {
  FactorInputs in;
  struct Case {
    std::vector<std::string> cubes;
    const char *expected;
    // Leaves of the factored form, not literals of the cover: the last case, a b' + a' c + a d,
    // has six in the cover and five in the form.
    int literals;
  };
  const Case cases[] = {
      {{"11--", "1-1-", "---1"}, "a (c + b) + d", 4},
      {{"11--", "--11"}, "c d + a b", 4},
      {{"111-", "11-1"}, "a b (d + c)", 4},
      {{"11--", "1-1-"}, "a (c + b)", 3},
      {{"10--", "0-1-", "1--1"}, "a (d + b') + a' c", 5},
  };
  for (const Case &c : cases) {
    node_t *f = in.own(sop({in.a, in.b, in.c, in.d}, c.cubes));
    EXPECT_EQ(printed(f), c.expected);
    EXPECT_EQ(node_factored_literal_count(f), c.literals) << c.expected;
  }
}

TEST(FactorTest, LiteralDivisorPicksTheLaterFaninOnTies) {
  FactorInputs in;
  node_t *f = in.own(sop({in.a, in.b, in.c, in.d}, {"11--", "1-1-", "---1"}));
  node_clear_base_flags(f);
  // The divisor is not the literal a itself but what remains of the cubes that contain it: a b + a
  // c divided by a gives b + c.
  node_t *divisor = in.own(ft_literal_divisor(f));
  ASSERT_NE(divisor, nullptr);
  EXPECT_EQ(fanin_names(divisor) + cover_text(divisor), "(b, c)[b, c]");
  // In a b + c d no literal is shared by two cubes, so there is nothing to divide by and the
  // result is null.
  EXPECT_EQ(ft_literal_divisor(in.own(sop({in.a, in.b, in.c, in.d}, {"11--", "--11"}))), nullptr);
  // a b + b' c: a tie between b and b' goes to the complemented literal, but
  // it occurs once only: no divisor.
  EXPECT_EQ(ft_literal_divisor(in.own(sop({in.a, in.b, in.c}, {"11-", "-01"}))), nullptr);

  node_t *q = in.own(sop({in.a, in.b}, {"10"}));
  // g is a b' + a c + b' c, where a, b' and c occur twice each. Of these, q = a b' holds a and b',
  // and the tie between them ends at a, the earlier fanin.
  node_t *g = in.own(sop({in.a, in.b, in.c}, {"10-", "1-1", "-01"}));
  node_t *best = in.own(best_literal(g, q));
  EXPECT_EQ(fanin_names(best) + cover_text(best), "(a)[a]");
}

TEST(FactorTest, KernelDivisorForms) {
  FactorInputs in;
  node_t *f = in.own(sop({in.a, in.b, in.c, in.d}, {"11--", "1-1-", "---1"}));
  factor_node_by_best_kernel(f);
  EXPECT_EQ(printed(f), "a (c + b) + d");
  // A sum of single literals has no kernel divisor, so the form stays the plain sum.
  node_t *g = in.own(sop({in.a, in.b}, {"1-", "-1"}));
  factor_node_by_best_kernel(g);
  EXPECT_EQ(printed(g), "b + a");
}

TEST(FactorTest, FormIsRebuiltAfterAFunctionChange) {
  FactorInputs in;
  node_t *f = in.own(sop({in.a, in.b}, {"11"}));
  EXPECT_EQ(printed(f), "a b");
  // Setting a new cover drops the old tree, and the next print builds one from the new function.
  // Had the tree been kept, the printer would still show "a b", since it uses a tree that is
  // already there.
  node_set_cover(f, node_fanin_array_copy(&in.c, 1), 1, cover_of(1, {"0"}));
  EXPECT_EQ(f->ftree, nullptr);
  EXPECT_EQ(printed(f), "c'");
}

TEST(FactorTest, LeavesPrintDisplayNames) {
  FactorInputs in;
  node_t *drv = add_internal(in.net, sop({in.a}, {"0"}, "drv"));
  node_t *p = network_new_output_keep_name(in.net, drv);
  network_change_node_name(in.net, p, util_strsav("p"));
  // drv drives the output p, so its leaf shows the output's name in braces instead of "drv".
  node_t *f = in.own(sop({drv, in.b}, {"1-", "-1"}));
  EXPECT_EQ(printed(f), "b + {p}");
}

TEST(FactorTest, FaninsOfAnyTypeAreLeaves) {
  // Fanins that belong to no network (UNATTACHED) are still leaves.
  FactorInputs in;
  node_t *x = in.own(named("x"));
  node_t *y = in.own(named("y"));
  node_t *z = in.own(named("z"));
  node_t *f = in.own(sop({x, y, z}, {"11-", "1-1"}));
  EXPECT_EQ(printed(f), "x (z + y)");
}

TEST(FactorTest, LongSumsWrapAtSixtyColumns) {
  FactorInputs in;
  std::vector<node_t *> fanins;
  std::vector<std::string> cubes;
  for (int i = 0; i < 20; i++) {
    char name[16];
    std::snprintf(name, sizeof name, "s%03d", i);
    fanins.push_back(in.own(named(name)));
  }
  for (int i = 0; i < 20; i++) {
    std::string cube(20, '-');
    // One literal per cube makes the function a plain sum of twenty leaves, with nothing to
    // factor.
    cube[i] = '1';
    cubes.push_back(cube);
  }
  node_t *f = in.own(sop(fanins, cubes));
  // The normal cover is s000, ..., s019 and the sum prints its cubes last
  // first. Leaf k ends at column 4 + 7k: the 9th (k = 8) ends at 60 and
  // fits, the 10th starts a new line; the tab is not counted.
  std::string expected;
  int column = 0;
  for (int i = 19; i >= 0; i--) {
    char name[16];
    std::snprintf(name, sizeof name, "s%03d", i);
    if (i < 19) {
      expected += " + ";
      column += 3;
    }
    // The separator is added before the test, so its trailing space stays at the end of the old
    // line. After s011 the column is 9 * 4 + 8 * 3 = 60; " + " makes it 63, and s010 would end at
    // 67, so it moves down.
    if (column + 4 > 60) {
      expected += "\n\t";
      column = 0;
    }
    expected += name;
    column += 4;
  }
  EXPECT_EQ(printed(f), expected);
  EXPECT_NE(expected.find("s011 + \n\ts010"), std::string::npos);
}

TEST(FactorTest, FormsComputeTheNodesFunction) {
  FactorInputs in;
  std::vector<node_t *> inputs = {in.a, in.b, in.c, in.d, in.e};
  std::vector<Assignment> points = all_assignments(inputs);
  // The fixed seed gives the same covers on each run, so a reported round can be repeated.
  std::mt19937 rng(19);
  for (int round = 0; round < 200; round++) {
    node_t *f = in.own(random_sop(rng, inputs, 7));
    // Both methods run on the same node, the second replacing the tree left by the first.
    for (int kernel = 0; kernel < 2; kernel++) {
      if (kernel) {
        factor_node_by_best_kernel(f);
      } else {
        factor_node_by_literal_divisor(f);
      }
      for (const Assignment &p : points) ASSERT_EQ(eval_form(f, f->ftree, p), eval_cover(f, p)) << round << printed(f);
      // Factoring may share literals but must not add any beyond those of the cover.
      EXPECT_LE(node_factored_literal_count(f), node_num_literal(f)) << round << printed(f);
    }
  }
}

TEST(FactorFreshProcessTest, WidthIsZeroUntilSet) {
  // The threadsafe style re-executes the test binary for the child, so no FactorInputs of another
  // test has set the width there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        node_t *x = named("x");
        node_t *y = named("y");
        node_t *f = sop({x, y}, {"11"});
        std::string before = printed(f);
        ft_set_print_width();
        std::string after = printed(f);
        bool ok = before == "\n\tx \n\ty" && after == "x y";
        if (!ok) std::fprintf(stderr, "got <%s> <%s>\n", before.c_str(), after.c_str());
        std::exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(FactorDeathTest, WrongTreeTypeEndsTheRunWithStatus255) {
  FactorInputs in;
  node_t *f = in.own(node_make_literal(in.a, 1));
  // The printer walks the tree it finds on the node, so planting a root with an unknown type
  // reaches its error branch.
  f->ftree = ft_expr_new(9, -1, nullptr, nullptr);
  EXPECT_EXIT(printed(f), testing::ExitedWithCode(255), "^ft internal error, wrong type\n$");
}

}  // namespace
