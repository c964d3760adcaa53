// Algebraic substitution of one node into another.
#include <gtest/gtest.h>

#include "network/network.h"
#include "network_helpers.h"

using namespace nettest;

namespace {

TEST(SubstituteTest, RewritesOverTheDivisor) {
  Inputs t;
  node_t *f = add_internal(t.net, sop({t.a, t.b, t.c, t.d}, {"11--", "1-1-", "---1"}, "f"));
  node_t *o = network_new_output_keep_name(t.net, f);
  node_clear_base_flags(f);
  node_t *g = add_internal(t.net, sop({t.b, t.c}, {"1-", "-1"}, "g"));
  node_clear_base_flags(g);
  int id = f->id;
  // Dividing a b + a c + d by b + c gives quotient a and remainder d, so f becomes a g + d. The
  // rewrite happens in place: id, name and the output's fanin must survive it.
  EXPECT_EQ(node_substitute(f, g, 0), 1);
  EXPECT_EQ(f->id, id);
  EXPECT_STREQ(f->name, "f");
  EXPECT_EQ(o->fanin[0], f);
  EXPECT_EQ(fanin_names(f), "(a, d, g)");
  EXPECT_EQ(cover_text(f), "[d, a g]");
  // The link from b to f must be gone, leaving g as its one fanout. The 2 is the position of g in
  // f's new fanin list (a, d, g).
  EXPECT_EQ(fanout_text(t.b), "{g,0}");
  EXPECT_EQ(fanout_text(g), "{f,2}");

  // e is no fanin of f: nothing happens.
  node_t *h = add_internal(t.net, sop({t.e}, {"1"}, "h"));
  EXPECT_EQ(node_substitute(f, h, 0), 0);
  EXPECT_EQ(cover_text(f), "[d, a g]");
}

TEST(SubstituteTest, WithTheComplement) {
  Inputs t;
  node_t *f = add_internal(t.net, sop({t.a, t.b, t.c, t.d}, {"100-", "---1"}, "f"));
  node_clear_base_flags(f);
  node_t *g = add_internal(t.net, sop({t.b, t.c}, {"1-", "-1"}, "g"));
  node_clear_base_flags(g);
  // f is a b' c' + d, and b' c' is the complement of g. With the last argument 0 only g itself is
  // tried and f stays as it was; with 1 the complement is tried too, giving a g'.
  EXPECT_EQ(node_substitute(f, g, 0), 0);
  EXPECT_EQ(node_substitute(f, g, 1), 1);
  EXPECT_EQ(fanin_names(f), "(a, d, g)");
  EXPECT_EQ(cover_text(f), "[d, a g']");
}

TEST(SubstituteTest, TerminalsAndSelfAreLeftAlone) {
  Inputs t;
  node_t *f = add_internal(t.net, sop({t.a, t.b}, {"11"}, "f"));
  node_t *o = network_new_output_keep_name(t.net, f);
  // A node into itself, a primary input as divisor and a primary output as target each return 0,
  // even with the complement allowed.
  EXPECT_EQ(node_substitute(f, f, 1), 0);
  EXPECT_EQ(node_substitute(f, t.a, 1), 0);
  EXPECT_EQ(node_substitute(o, f, 1), 0);
  node_t *result;
  node_t *lit = node_make_literal(t.a, 1);
  // The division takes the literal node that plain substitution refuses in its primary-input form,
  // and delivers a separate node that the test must free. That node points to lit, so a name given
  // afterwards still shows in its fanins.
  EXPECT_EQ(node_substitute_divide(f, lit, &result, 1), 1);
  // a b over the divisor node "lit" (= a): b lit.
  lit->name = util_strsav("lit");
  EXPECT_EQ(fanin_names(result) + cover_text(result), "(b, lit)[b lit]");
  node_free(result);
  node_free(lit);
}

TEST(SubstituteDeathTest, NodeWithoutFunctionIsFatal) {
  Inputs t;
  node_t *f = add_internal(t.net, sop({t.a}, {"1"}, "f"));
  node_t *bare = named("bare");
  // The death test runs the call in a child process, so bare still exists here and must be freed.
  // The expected text includes a source line number and changes if that check moves.
  EXPECT_DEATH(node_substitute(f, bare, 0),
               "^Fatal error: file substitute, line 34\nnode_substitute: node does not have a function\n$");
  node_free(bare);
}

}  // namespace
