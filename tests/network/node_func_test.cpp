// Node functions and node algebra: constants and literals, AND, OR, NOT,
// classification, counts, minimum base, re-expression and simplification.
#include <gtest/gtest.h>

#include <functional>

#include "kit/espresso.h"
#include "network/network.h"
#include "network_helpers.h"

using namespace nettest;

namespace {

// The sum a + a' is constant 1, yet node_or keeps both cubes. The classification goes by the shape
// of the cover, so the result is NODE_OR and not NODE_1.
TEST(NodeAlgebraTest, OrOfBothLiteralsIsNotSimplified) {
  Inputs in;
  node_t *pos = in.own(node_make_literal(in.a, 1));
  node_t *neg = in.own(node_make_literal(in.a, 0));
  node_t *f = in.own(node_or(pos, neg));
  EXPECT_EQ(cover_text(f), "[a, a']");
  EXPECT_EQ(node_function(f), NODE_OR);
  EXPECT_EQ(f->type, UNATTACHED);
}

TEST(NodeAlgebraTest, NotAndAndFollowTheMinimiserOrder) {
  Inputs in;
  node_t *ab = in.own(sop({in.a, in.b}, {"11"}));
  // By De Morgan's law the complement of a b is a' + b'. The operand keeps the computed complement
  // for later use, which the next check confirms.
  EXPECT_EQ(cover_text(in.own(node_not(ab))), "[a', b']");
  ASSERT_NE(ab->complement_cover, nullptr);  // cached
  node_t *a_or_b = in.own(sop({in.a, in.b}, {"1-", "-1"}));
  node_t *c_or_d = in.own(sop({in.c, in.d}, {"1-", "-1"}));
  node_t *product = in.own(node_and(a_or_b, c_or_d));
  EXPECT_EQ(fanin_names(product), "(a, b, c, d)");
  // (a + b)(c + d) expands with the second operand in the outer position: c is paired with a and b
  // first, then d. The text pins this cube order as well as the function.
  EXPECT_EQ(cover_text(product), "[a c, b c, a d, b d]");
  EXPECT_EQ(product->dup_free, 1u);
  EXPECT_EQ(product->scc_minimal, 1u);
}

TEST(NodeAlgebraTest, FaninsOfCombinedNodesFollowCreationOrder) {
  Inputs in;
  node_t *pb = in.own(node_make_literal(in.b, 1));
  node_t *pa = in.own(node_make_literal(in.a, 1));
  // The operands are given as b, a, but the fixture created a first, so the result lists a first.
  EXPECT_EQ(fanin_names(in.own(node_and(pb, pa))), "(a, b)");
  // Created b2 before a2: the union follows their ids.
  node_t *b2 = in.own(named("b2"));
  node_t *a2 = in.own(named("a2"));
  node_t *la = in.own(node_make_literal(a2, 1));
  node_t *lb = in.own(node_make_literal(b2, 0));
  // The operand order is a2, b2 here, the reverse of the ids, so the result can't simply have
  // followed the arguments.
  node_t *sum = in.own(node_or(la, lb));
  EXPECT_EQ(fanin_names(sum), "(b2, a2)");
  EXPECT_EQ(cover_text(sum), "[b2', a2]");  // sorted: b2' has the higher word value
}

TEST(NodeAlgebraTest, ConstantShortcutsLookAtTheFirstOperandFirst) {
  Inputs in;
  node_t *one = in.own(node_constant(1));
  node_t *zero = in.own(node_constant(0));
  node_t *g = in.own(sop({in.a, in.b}, {"10"}, "g"));
  // g is given both names so that the copy made by node_and has something to drop.
  g->short_name = util_strsav("gs");
  // 1 AND g is g, returned as a new node without names. The caller owns it separately from g, so
  // both can be freed by the fixture.
  node_t *copy = in.own(node_and(one, g));
  EXPECT_EQ(copy->name, nullptr);
  EXPECT_EQ(copy->short_name, nullptr);
  EXPECT_EQ(cover_text(copy), "[a b']");
  // Zero decides the product on either side, while one decides the sum; in the remaining cases the
  // other operand is copied.
  EXPECT_EQ(node_function(in.own(node_and(zero, g))), NODE_0);
  EXPECT_EQ(node_function(in.own(node_and(g, zero))), NODE_0);
  EXPECT_EQ(node_function(in.own(node_or(one, g))), NODE_1);
  EXPECT_EQ(cover_text(in.own(node_or(g, zero))), "[a b']");
  // f is looked at first: 1 AND 0 copies the 0.
  EXPECT_EQ(node_function(in.own(node_and(one, zero))), NODE_0);
  EXPECT_EQ(node_function(in.own(node_not(one))), NODE_0);
  EXPECT_EQ(node_function(in.own(node_not(zero))), NODE_1);
}

TEST(NodeAlgebraTest, FunctionCodes) {
  Inputs in;
  // The network owns this node and frees it, so it must not go through own as well, which would
  // free it twice.
  node_t *po = network_new_output_keep_name(in.net, in.a);
  struct Case {
    node_t *node;
    node_function_t expected;
  };
  // A single cube with several literals is NODE_AND and several one-literal cubes are NODE_OR,
  // whatever the phases: a + b' still counts as OR. The last row, a b + a' b', has two cubes of
  // two literals and fits neither, so it is NODE_GENERAL.
  const Case cases[] = {
      {in.a, NODE_PI},
      {po, NODE_PO},
      {in.own(named("bare")), NODE_NO_FUNCTION},
      {in.own(node_constant(0)), NODE_0},
      {in.own(node_constant(1)), NODE_1},
      {in.own(node_make_literal(in.a, 1)), NODE_COPY},
      {in.own(node_make_literal(in.a, 0)), NODE_INV},
      {in.own(sop({in.a, in.b, in.c}, {"101"})), NODE_AND},
      {in.own(sop({in.a, in.b}, {"1-", "-0"})), NODE_OR},
      {in.own(sop({in.a, in.b}, {"11", "00"})), NODE_GENERAL},
  };
  for (const Case &c : cases) EXPECT_EQ(node_function(c.node), c.expected) << cover_text(c.node);
}

TEST(NodeAlgebraDeathTest, FunctionOfANodeNotInMinimumBase) {
  Inputs in;
  // b is listed as a fanin, but no cube has a literal of it, so the cover is not in minimum base.
  // These nodes are freed by hand at the end; the fatal calls run in child processes.
  node_t *f = sop({in.a, in.b}, {"1-"});
  EXPECT_DEATH(node_function(f), "^Fatal error: file node, line 462\nnode_function: function is not minimum-base\n$");
  // Without cubes the function is constant 0, which needs no fanins, so the listed a breaks
  // minimum base here too.
  node_t *empty = sop({in.a}, {});
  EXPECT_DEATH(node_function(empty), "line 462");
  // Dropping the unused b leaves the single literal a, which classifies as NODE_COPY.
  node_minimum_base(f);
  EXPECT_EQ(node_function(f), NODE_COPY);
  EXPECT_EQ(fanin_names(f), "(a)");
  node_free(f);
  node_free(empty);
}

TEST(NodeAlgebraTest, LiteralCubeAndLiteralCounts) {
  Inputs in;
  node_t *f = in.own(sop({in.a, in.b}, {"1-", "01"}));
  int *counts = node_literal_count(f);
  // f is a + a' b. The array has two entries for each fanin, the positive literal first and then
  // the complemented one: a, a', b and b' occur 1, 1, 1 and 0 times. Their sum is the 3 expected
  // from node_num_literal.
  EXPECT_EQ(std::vector<int>(counts, counts + 4), (std::vector<int>{1, 1, 1, 0}));
  // The array belongs to the caller, who has to release it.
  FREE(counts);
  EXPECT_EQ(node_num_literal(f), 3);
  EXPECT_EQ(node_num_cube(f), 2);
  EXPECT_EQ(node_num_literal(in.a), 0);
  EXPECT_EQ(node_num_cube(in.a), 0);
  EXPECT_EQ(node_literal_count(in.a), nullptr);
  EXPECT_EQ(node_num_literal(in.own(node_constant(1))), 0);
  // A constant gets an array even though it has no fanins to count, while a primary input gets
  // null. A null result therefore does not mean that there are zero literals.
  int *none = node_literal_count(in.own(node_constant(1)));
  EXPECT_NE(none, nullptr);
  FREE(none);
}

TEST(NodeAlgebraTest, MinimumBaseNormalises) {
  Inputs in;
  // Repeated fanin with opposite literals: the cube goes, then the fanin.
  node_t *contradiction = in.own(sop({in.a, in.a}, {"10"}));
  // The cube asks for a and a' at once and can never hold. Removing it leaves no cubes, so a is
  // unused and goes as well, which gives constant 0.
  node_minimum_base(contradiction);
  EXPECT_EQ(node_function(contradiction), NODE_0);
  EXPECT_EQ(contradiction->nin, 0);
  // Two tautology cubes without fanins: one cube.
  node_t *ones = in.own(sop({}, {"", ""}));
  node_minimum_base(ones);
  EXPECT_EQ(node_function(ones), NODE_1);
  // Repeats merge, contained cubes go, unused fanins go; order by id.
  node_t *messy = in.own(sop({in.c, in.a, in.b, in.c}, {"11-1", "-1--", "0---"}));
  // Merging the two c pins turns the cubes into a c, a and c'. The cube a c lies inside a and is
  // dropped; b has no literal and is removed. What remains is a + c', with a ahead of c by id.
  node_minimum_base(messy);
  EXPECT_EQ(fanin_names(messy), "(a, c)");
  EXPECT_EQ(cover_text(messy), "[a, c']");
  EXPECT_EQ(messy->dup_free, 1u);
  EXPECT_EQ(messy->scc_minimal, 1u);
  // Inputs are left alone.
  node_minimum_base(in.a);
  // The input has no cover before the call and must not be given one.
  EXPECT_EQ(in.a->cover, nullptr);
}

TEST(NodeAlgebraTest, SupportContainsComparesFanins) {
  Inputs in;
  node_t *f = in.own(sop({in.a, in.b, in.c}, {"111"}));
  // The second node's fanins are looked for among the first's, and their order does not matter: c
  // and a both occur in (a, b, c). Swapping the arguments changes the question, as the last check
  // shows.
  EXPECT_EQ(node_support_contains(f, in.own(sop({in.c, in.a}, {"11"}))), 1);
  EXPECT_EQ(node_support_contains(f, in.own(sop({in.d}, {"1"}))), 0);
  EXPECT_EQ(node_support_contains(in.own(sop({in.a}, {"1"})), f), 0);
}

TEST(NodeAlgebraTest, SetCoverAndReplaceChangeTheFunctionInPlace) {
  Inputs in;
  node_t *n = add_internal(in.net, sop({in.a}, {"1"}, "n"));
  node_t *o = network_new_output_keep_name(in.net, n);
  // The complement and the factored form are filled in first, so that the null checks further down
  // show that node_replace discards what belonged to the old function.
  node_complement(n);
  factor_node_if_needed(n);
  node_t *src = sop({in.b, in.c}, {"1-", "-1"});
  src->dup_free = 1;
  // n takes over the function and flags of src but stays the same node, so its name and the output
  // that points at it remain valid. src is handed over and must not be used or freed afterwards.
  node_replace(n, src);
  EXPECT_STREQ(n->name, "n");
  EXPECT_EQ(o->fanin[0], n);
  EXPECT_EQ(fanin_names(n), "(b, c)");
  EXPECT_EQ(n->complement_cover, nullptr);
  EXPECT_EQ(n->ftree, nullptr);
  EXPECT_EQ(n->dup_free, 1u);
  // The fanout lists follow the change: a loses its entry, and b gains one for pin 0 of n.
  EXPECT_EQ(fanout_text(in.a), "");
  EXPECT_EQ(fanout_text(in.b), "{n,0}");

  // A primary input given a function becomes internal.
  node_set_cover(in.e, node_fanin_array_copy(&in.d, 1), 1, cover_of(1, {"0"}));
  EXPECT_EQ(in.e->type, INTERNAL);
  EXPECT_EQ(list_names(in.net->pi), "a b c d");
  EXPECT_EQ(fanout_text(in.d), "{e,0}");
}

TEST(NodeAlgebraTest, SimplifyModes) {
  Inputs in;
  node_t *f = in.own(sop({in.a, in.b}, {"11", "10", "01"}));
  struct Case {
    int mode;
    const char *expected;
  };
  // f covers the three points a b, a b' and a' b, which together are a + b. Mode 0 only changes
  // the cube order and keeps all three, while modes 1 to 7 reach the two-cube form.
  const Case cases[] = {{0, "[a b, a' b, a b']"},
                        {1, "[a, b]"},
                        {2, "[a, b]"},
                        {3, "[a, b]"},
                        {4, "[a, b]"},
                        {5, "[a, b]"},
                        {6, "[a, b]"},
                        {7, "[a, b]"}};
  for (const Case &c : cases) EXPECT_EQ(cover_text(in.own(node_simplify(f, nullptr, c.mode))), c.expected) << c.mode;
  // a' b' is the one point f does not cover. Allowing it as a don't-care lets the cover grow to
  // all four points, so the result is constant 1.
  node_t *dc = in.own(sop({in.a, in.b}, {"00"}));
  EXPECT_EQ(node_function(in.own(node_simplify(f, dc, 2))), NODE_1);
  // Without cubes or fanins: a copy.
  node_t *one = in.own(node_constant(1));
  EXPECT_EQ(node_function(in.own(node_simplify(one, nullptr, 2))), NODE_1);
}

TEST(NodeAlgebraDeathTest, ChecksOfTheAlgebra) {
  Inputs in;
  node_t *bare = named("bare");
  node_t *lit = node_make_literal(in.a, 1);
  struct Case {
    std::function<void()> call;
    const char *expected;
  };
  // The calls are wrapped in lambdas so that each runs only inside its own child process, and
  // nodes created within one go away with it. The function-less node is the first operand of
  // node_and but the second of node_or. The bad-mode message ends in two newlines, unlike its
  // neighbours.
  const Case cases[] = {
      {[&] { node_and(bare, lit); }, "^Fatal error: file node, line 26\nnode_and: node does not have a function\n$"},
      {[&] { node_or(lit, bare); }, "^Fatal error: file node, line 86\nnode_or: node does not have a function\n$"},
      {[&] { node_not(bare); }, "^Fatal error: file node, line 139\nnode_not: node does not have a function\n$"},
      {[&] { node_constant(2); }, "^Fatal error: file node, line 234\nnode_constant: phase must be 0 or 1\n$"},
      {[&] { node_simplify(bare, nullptr, 2); },
       "^Fatal error: file node, line 501\nnode_simplify: node does not have a function\n$"},
      {[&] { node_simplify(node_or(lit, node_make_literal(in.b, 1)), nullptr, 9); },
       "^Fatal error: file node, line 552\nnode_simplify: bad mode\n\n$"},
      {[&] { node_num_literal(bare); },
       "^Fatal error: file node, line 585\nnode_num_literal: node does not have a function\n$"},
      {[&] { node_num_cube(bare); },
       "^Fatal error: file node, line 607\nnode_num_cube: node does not have a function\n$"},
      {[&] { node_literal_count(bare); },
       "^Fatal error: file node, line 624\nnode_literal_count: node does not have a function\n$"},
      {[&] { node_complement(bare); },
       "^Fatal error: file node, line 654\nnode_complement: node does not have a function\n$"},
      {[&] { node_minimum_base(bare); },
       "^Fatal error: file nodemisc, line 240\nnode_minimum_base: node does not have a function\n$"},
      {[&] { node_replace(lit, bare); },
       "^Fatal error: file nodemisc, line 348\nnode_replace: node does not have a function\n$"},
  };
  for (const Case &c : cases) EXPECT_EXIT(c.call(), testing::KilledBySignal(SIGABRT), c.expected);
  node_free(bare);
  node_free(lit);
}

TEST(NodeAlgebraDeathTest, ReExpressionChecks) {
  Inputs in;
  // An improper pair met while moving pairs.
  node_t *improper = sop({in.b, in.a}, {"1-"});
  // cover_of can write only the pairs 1, 2 and 3, so the pair 0, which allows neither value, is
  // set by hand. Index 1 is the pair of a, the second fanin.
  cube_set_pair(sf_get(improper->cover, 0), 1, 0);
  node_t *lit = node_make_literal(in.c, 1);
  // The fanins are listed as b, a, against their ids. The common fanin list has to put a first, so
  // node_and must move the pairs of the cube and comes across the 0 on the way.
  EXPECT_DEATH(node_and(improper, lit),
               "^Fatal error: file nodemisc, line 209\ndo_sf_permute: improper set encountered\n\n$");
  // A used fanin may not be left out of the target.
  node_t *f = sop({in.a, in.b}, {"11"});
  node_t *only_a[] = {in.a};
  // The cube a b needs a pair for b, but the target list has only a. This stops in an assertion,
  // so the expected text is not that of a fatal error.
  EXPECT_DEATH(node_sf_adjust(f, only_a, 1), "Assertion failed");
  node_free(improper);
  node_free(lit);
  node_free(f);
}

TEST(NodeAlgebraTest, UnionAndAlignment) {
  Inputs in;
  node_t *f = in.own(sop({in.c, in.a}, {"10"}));
  node_t *g = in.own(sop({in.b, in.c}, {"01"}));
  node_t **array;
  int n;
  sf_family F, G;
  // Returns the merged fanin list with each cover rewritten over it. The lists (c, a) and (b, c)
  // share c, so the union has three fanins and not four.
  node_align_covers(f, g, &array, &n, &F, &G);
  ASSERT_EQ(n, 3);
  node_t *fa = in.own(node_from_cover(F, array, n));
  // fa has taken array as its own fanin array. ga needs a separate copy, because each node
  // releases its own when it is freed.
  node_t *ga = in.own(node_from_cover(G, node_fanin_array_copy(array, n), n));
  EXPECT_EQ(fanin_names(fa), "(a, b, c)");
  EXPECT_EQ(cover_text(fa), "[a' c]");
  EXPECT_EQ(cover_text(ga), "[b' c]");
  EXPECT_EQ(node_has_duplicate_fanins(f), 0);
  node_t *dup = in.own(sop({in.c, in.a, in.c}, {"1-1"}));
  EXPECT_EQ(node_has_duplicate_fanins(dup), 1);
  // The two c pins merge into one and the fanins are put in id order, but a stays although no cube
  // uses it. Only minimum base removes unused fanins.
  node_remove_duplicate_fanins(dup);
  EXPECT_EQ(fanin_names(dup), "(a, c)");
  EXPECT_EQ(cover_text(dup), "[c]");
}

TEST(NodeAlgebraTest, AndOrNotAgreeWithTruthTables) {
  Inputs in;
  std::vector<node_t *> inputs = {in.a, in.b, in.c, in.d, in.e};
  // All 32 combinations of the five inputs. Every point has a value for every input, so eval_cover
  // finds each fanin it looks up, whichever of them a result depends on.
  std::vector<Assignment> points = all_assignments(inputs);
  // The fixed seed repeats the same sequence in each run, so a failing round number can be
  // reproduced.
  std::mt19937 rng(17);
  for (int round = 0; round < 150; round++) {
    // The two lists overlap in b, c and d, while a occurs only in f and e only in g. This
    // exercises both shared fanins and fanins that just one operand has.
    std::vector<node_t *> f_inputs = {in.a, in.b, in.c, in.d};
    std::vector<node_t *> g_inputs = {in.b, in.c, in.d, in.e};
    node_t *f = in.own(random_sop(rng, f_inputs, 5));
    node_t *g = in.own(random_sop(rng, g_inputs, 5));
    node_t *both = in.own(node_and(f, g));
    node_t *either = in.own(node_or(f, g));
    node_t *not_f = in.own(node_not(f));
    node_t *simple = in.own(node_simplify(f, nullptr, 2));
    for (const Assignment &p : points) {
      bool fv = eval_cover(f, p);
      bool gv = eval_cover(g, p);
      ASSERT_EQ(eval_cover(both, p), fv && gv) << round;
      ASSERT_EQ(eval_cover(either, p), fv || gv) << round;
      ASSERT_EQ(eval_cover(not_f, p), !fv) << round;
      ASSERT_EQ(eval_cover(simple, p), fv) << round;
    }
    for (node_t *result : {both, either, not_f, simple}) {
      node_function(result);  // minimum base, or the run ends
      // Strictly rising ids show two things at once: the fanins are in creation order, and none of
      // them is repeated.
      for (int i = 1; i < result->nin; i++) ASSERT_LT(result->fanin[i - 1]->id, result->fanin[i]->id);
    }
  }
}

}  // namespace
