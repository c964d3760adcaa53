// Algebraic division and cofactors.
#include <gtest/gtest.h>

#include "network/network.h"
#include "network_helpers.h"

using namespace nettest;

namespace {

// Checks the division of one sum of products by another, and the cofactors and common cube that go
// with it, mainly by comparing results as text. Covers are given as cube strings with one
// character per fanin: 1 for the literal, 0 for its complement, - for absent. A result text joins
// the fanin list and the cubes, so "(c, d)[c, d]" is c + d. The last test instead checks the
// identity f = q g + r on random covers.
struct Division {
  std::string quotient;
  std::string remainder;
};

// node_div returns the quotient and hands the remainder back through its third argument. Turning
// both into text makes the order of the cubes part of the comparison.
Division divide(Inputs &in, node_t *f, node_t *g) {
  node_t *r = nullptr;
  node_t *q = in.own(node_div(f, g, &r));
  in.own(r);
  return {fanin_names(q) + cover_text(q), fanin_names(r) + cover_text(r)};
}

TEST(DivisionTest, GeneralDivision) {
  Inputs in;
  node_t *a_or_b = in.normal({in.a, in.b}, {"1-", "-1"});
  // f is a c + b c + a d + b d, which is (a + b)(c + d) with nothing left over.
  node_t *f = in.normal({in.a, in.b, in.c, in.d}, {"1-1-", "-11-", "1--1", "-1-1"});
  Division result = divide(in, f, a_or_b);
  EXPECT_EQ(result.quotient, "(c, d)[c, d]");
  EXPECT_EQ(result.remainder, "()[]");

  node_t *f2 = in.normal({in.a, in.b, in.c, in.d, in.e}, {"1-1--", "1--1-", "-11--", "-1-1-", "----1"});
  result = divide(in, f2, a_or_b);
  EXPECT_EQ(result.quotient, "(c, d)[c, d]");
  EXPECT_EQ(result.remainder, "(e)[e]");
}

TEST(DivisionTest, NoQuotientWhenNoCubeMatchesEveryDivisorCube) {
  Inputs in;
  // f is a b + a' c. Dividing by a leaves b and dividing by c leaves a'; the two share no cube, so
  // the quotient is 0 and f comes back whole as the remainder.
  node_t *f = in.normal({in.a, in.b, in.c}, {"11-", "0-1"});
  node_t *a_or_c = in.normal({in.a, in.c}, {"1-", "-1"});
  Division result = divide(in, f, a_or_c);
  EXPECT_EQ(result.quotient, "()[]");
  EXPECT_EQ(result.remainder, "(a, b, c)[a' c, a b]");
  // The quick test: a literal of g that f never holds.
  node_t *d_or_e = in.normal({in.d, in.e}, {"1-", "-1"});
  result = divide(in, f, d_or_e);
  EXPECT_EQ(result.quotient, "()[]");
  // The cubes stand in f's own order here, while the full division above returned them the other
  // way round.
  EXPECT_EQ(result.remainder, "(a, b, c)[a b, a' c]");
}

TEST(DivisionTest, ByCubesLiteralsAndConstants) {
  Inputs in;
  node_t *abc = in.normal({in.a, in.b, in.c}, {"111"});
  EXPECT_EQ(divide(in, abc, in.normal({in.a, in.b}, {"11"})).quotient, "(c)[c]");
  EXPECT_EQ(divide(in, abc, in.normal({in.a, in.b}, {"11"})).remainder, "()[]");

  node_t *f = in.normal({in.a, in.b, in.c}, {"11-", "0-1", "1-1"});
  // a is a factor of a b and a c, while a' c holds the complement and goes to the remainder.
  Division by_a = divide(in, f, in.own(node_make_literal(in.a, 1)));
  EXPECT_EQ(by_a.quotient, "(b, c)[b, c]");
  EXPECT_EQ(by_a.remainder, "(a, c)[a' c]");
  Division by_d = divide(in, f, in.own(node_make_literal(in.d, 1)));
  EXPECT_EQ(by_d.quotient, "()[]");
  EXPECT_EQ(by_d.remainder, "(a, b, c)" + cover_text(f));

  node_t *e_or_ab = in.normal({in.a, in.b, in.e}, {"--1", "11-"});
  // Division by 0 gives the quotient 0 and the whole dividend as remainder; by 1 the roles are
  // exchanged.
  Division by_zero = divide(in, e_or_ab, in.own(node_constant(0)));
  EXPECT_EQ(by_zero.quotient, "()[]");
  EXPECT_EQ(by_zero.remainder, "(a, b, e)[a b, e]");
  Division by_one = divide(in, e_or_ab, in.own(node_constant(1)));
  EXPECT_EQ(by_one.quotient, "(a, b, e)[e, a b]");
  EXPECT_EQ(by_one.remainder, "()[]");

  // More divisor cubes than dividend cubes: no quotient.
  Division small = divide(in, abc, in.normal({in.a, in.b}, {"1-", "-1"}));
  EXPECT_EQ(small.quotient, "()[]");
  EXPECT_EQ(small.remainder, "(a, b, c)[a b c]");
  // Without the remainder.
  EXPECT_EQ(cover_text(in.own(node_div(f, in.own(node_make_literal(in.a, 1)), nullptr))), "[b, c]");
}

TEST(DivisionTest, ListSortIsStableWithDivisorsFirst) {
  // Keys 5, 3, 5(divisor), 3: larger keys first, the divisor ahead of the
  // dividend with its key, equal dividends in their order.
  sf_set k5a = set_new(4), k3a = set_new(4), k5d = set_new(4), k3b = set_new(4);
  // Elements 0 and 2 stand for 1 + 4 = 5, elements 0 and 1 for 1 + 2 = 3.
  for (sf_set s : {k5a, k5d}) {
    set_insert(s, 0);
    set_insert(s, 2);
  }
  for (sf_set s : {k3a, k3b}) {
    set_insert(s, 0);
    set_insert(s, 1);
  }
  division_entry e4{k3b, 0, k3b, nullptr}, e3{k5d, 1, k5d, &e4}, e2{k3a, 0, k3a, &e3}, e1{k5a, 0, k5a, &e2};
  auto compare = [](const division_entry *x, const division_entry *y) {
    int order = set_compare_desc(x->key, y->key);
    // A negative result puts x first: a divisor x against a dividend y gives 0 - 1 = -1.
    return order != 0 ? order : y->is_divisor - x->is_divisor;
  };
  division_entry *sorted = cube_list_sort(&e1, compare);
  std::vector<division_entry *> order;
  for (division_entry *e = sorted; e != nullptr; e = e->next) order.push_back(e);
  EXPECT_EQ(order, (std::vector<division_entry *>{&e3, &e1, &e2, &e4}));
  for (sf_set s : {k5a, k3a, k5d, k3b}) set_free(s);
}

TEST(CofactorTest, AlgebraicCofactor) {
  Inputs in;
  node_t *x = add_pi(in.net, "x");
  // f is a x + b x' + c, so the parts are a with x, b with x' and c without x.
  node_t *f = in.normal({in.a, in.b, in.c, x}, {"1--1", "-1-0", "--1-"});
  node_t *p, *n, *r;
  node_algebraic_cofactor(f, x, &p, &n, &r);
  in.own(p);
  in.own(n);
  in.own(r);
  EXPECT_EQ(fanin_names(p) + cover_text(p), "(a)[a]");
  EXPECT_EQ(fanin_names(n) + cover_text(n), "(b)[b]");
  EXPECT_EQ(fanin_names(r) + cover_text(r), "(c)[c]");

  node_algebraic_cofactor(f, in.e, &p, &n, &r);
  in.own(p);
  in.own(n);
  in.own(r);
  // e is no fanin of f, so neither phase collects a cube and f is all remainder.
  EXPECT_EQ(node_function(p), NODE_0);
  EXPECT_EQ(node_function(n), NODE_0);
  EXPECT_EQ(cover_text(r), cover_text(f));
}

TEST(CofactorTest, BooleanCofactorByACube) {
  Inputs in;
  node_t *f = in.normal({in.a, in.b, in.c}, {"11-", "0-1"});
  auto cofactor = [&](node_t *c) {
    node_t *result = in.own(node_cofactor(f, c));
    return fanin_names(result) + cover_text(result);
  };
  EXPECT_EQ(cofactor(in.own(node_make_literal(in.a, 1))), "(b)[b]");
  EXPECT_EQ(cofactor(in.own(node_make_literal(in.a, 0))), "(c)[c]");
  EXPECT_EQ(cofactor(in.normal({in.a, in.b}, {"00"})), "(c)[c]");
  EXPECT_EQ(cofactor(in.own(node_constant(1))), "(a, b, c)" + cover_text(f));
  EXPECT_EQ(cofactor(in.own(node_make_literal(in.d, 1))), "(a, b, c)" + cover_text(f));
}

TEST(CofactorTest, LargestCubeDivisor) {
  Inputs in;
  node_t *f = in.normal({in.a, in.b, in.c, in.d}, {"111-", "11-1"});
  node_t *cube = in.own(node_largest_cube_divisor(f));
  EXPECT_EQ(fanin_names(cube) + cover_text(cube), "(a, b)[a b]");
  EXPECT_EQ(node_function(in.own(node_largest_cube_divisor(in.normal({in.a, in.b}, {"1-", "-1"})))), NODE_1);
  EXPECT_EQ(node_function(in.own(node_largest_cube_divisor(in.own(node_constant(0))))), NODE_1);
}

TEST(DivisionDeathTest, Checks) {
  Inputs in;
  node_t *bare = in.own(named("bare"));
  node_t *f = in.normal({in.a, in.b}, {"1-", "-1"});
  EXPECT_DEATH(node_div(f, bare, nullptr),
               "^Fatal error: file divide, line 364\nnode_div: node does not have a function\n$");
  EXPECT_DEATH(node_largest_cube_divisor(bare),
               "^Fatal error: file node, line 251\nnode_largest_cube_divisor: node does not have a function\n$");
  EXPECT_DEATH(node_cofactor(f, in.own(node_constant(0))),
               "^Fatal error: file cofct, line 127\nnode_cofactor: not defined for the 0 function\n$");
  EXPECT_DEATH(node_cofactor(f, f),
               "^Fatal error: file cofct, line 174\nnode_cofactor: defined for a single cube only\n$");
  node_t *improper = in.own(sop({in.a, in.b}, {"1-"}));
  // The pair of a is overwritten with 0 once the node is built, which both cofactor routines
  // reject as a bad cube.
  cube_set_pair(sf_get(improper->cover, 0), 0, 0);
  node_t *p, *n, *r;
  EXPECT_DEATH(node_algebraic_cofactor(improper, in.a, &p, &n, &r),
               "^Fatal error: file cofct, line 48\nnode_algebraic_cofactor: bad cube\n$");
  EXPECT_DEATH(node_cofactor(improper, in.own(node_make_literal(in.a, 1))),
               "^Fatal error: file cofct, line 103\nnode_cofactor: bad cube\n$");
}

TEST(DivisionTest, QuotientTimesDivisorPlusRemainderIsTheDividend) {
  Inputs in;
  std::vector<node_t *> inputs = {in.a, in.b, in.c, in.d, in.e};
  std::vector<Assignment> points = all_assignments(inputs);
  std::mt19937 rng(18);
  int nonzero = 0;
  for (int round = 0; round < 300; round++) {
    // q and g read different inputs, so q g multiplies out without merged or vanishing literals
    // and g can divide it.
    node_t *q = in.own(random_sop(rng, {in.a, in.b}, 2));
    node_t *g = in.own(random_sop(rng, {in.c, in.d}, 3));
    node_t *r = in.own(random_sop(rng, inputs, 2));
    node_clear_base_flags(q);
    node_clear_base_flags(g);
    node_t *f = in.own(node_or(in.own(node_and(q, g)), r));
    node_t *remainder = nullptr;
    node_t *quotient = in.own(node_div(f, g, &remainder));
    in.own(remainder);
    // A division returning the quotient 0 and the remainder f would also satisfy the identity;
    // counting nonzero quotients keeps the test from passing that way.
    if (node_function(quotient) != NODE_0) nonzero++;
    // An algebraic quotient shares no input with the divisor; a negative index means the input is
    // not among g's fanins.
    for (int i = 0; i < quotient->nin; i++) ASSERT_LT(node_get_fanin_index(g, quotient->fanin[i]), 0);
    node_t *back = in.own(node_or(in.own(node_and(quotient, g)), remainder));
    for (const Assignment &p : points) ASSERT_EQ(eval_cover(back, p), eval_cover(f, p)) << round;
  }
  EXPECT_GT(nonzero, 100);
}

}  // namespace
