// Node names: generated names and their counters, renumbering, renaming,
// swapping, and the decorated display names of outputs.
#include <gtest/gtest.h>

#include <cstdlib>

#include "network/network.h"
#include "network_helpers.h"

using namespace nettest;

namespace {

// The name counters are global to the process: the fresh-process case runs
// in a re-executed child ("threadsafe" death-test style), where no other
// test has generated names yet.
TEST(NamesFreshProcessTest, GeneratedNamesFromTheStartOfARun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The generated numbers skip 3, which the first node holds, giving 0, 1, 2, 4. Renumbering then
  // follows the node order: the first node becomes [0], the last keeps [4], and the next new one
  // gets [5].
  EXPECT_EXIT(
      {
        std::string seen;
        network_t *net = network_record_new();
        node_t *first = named("[3]");
        network_add_node(net, first);
        std::vector<node_t *> unnamed;
        for (int i = 0; i < 4; i++) unnamed.push_back(add_internal(net, named(nullptr)));
        for (node_t *node : {first, unnamed[0], unnamed[1], unnamed[2], unnamed[3]}) {
          seen += std::string(node->name) + "/" + node->short_name + " ";
        }
        network_renumber_bracket_names(net);
        seen += "| " + list_names(net->nodes) + " |";
        EXPECT_EQ(network_find_node(net, "[4]"), unnamed[3]);
        node_t *next = add_internal(net, named(nullptr));
        seen += std::string(" ") + next->name;
        // Letters: six used so far; the 27th and 53rd generated are a0, a1.
        node_t *probe = named(nullptr);
        for (int i = 7; i <= 53; i++) {
          // Names run a to z, then a0 to z0, then a1. With six used, pass i makes the i-th name:
          // 26 is z, 27 is a0, 52 is z0 and 53 is a1.
          node_make_letter_name(probe);
          if (i == 26 || i == 27 || i == 52 || i == 53) seen += std::string(" ") + probe->short_name;
        }
        node_free(probe);
        network_free(net);
        const char *expected = "[3]/a [0]/b [1]/c [2]/d [4]/e | [0] [1] [2] [3] [4] | [5] z a0 z0 a1";
        if (seen != expected) {
          // The verdict is passed by exit status, so the text found goes to stderr, where the
          // parent's failure message can show it.
          std::fprintf(stderr, "got <%s>\n", seen.c_str());
          std::exit(1);
        }
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

// Blanks before the number and a minus sign are accepted. A missing bracket or missing digits give
// 0, and then the number is not looked at.
TEST(NamesTest, BracketFormRecognition) {
  struct Case {
    const char *name;
    int expected;
    int number;
  };
  const Case cases[] = {{"[7]", 1, 7}, {"[ 7]", 1, 7}, {"[x]", 0, 0}, {"7]", 0, 0},
                        {"[7", 0, 0},  {"[]", 0, 0},   {"", 0, 0},    {"[-2]", 1, -2}};
  for (const Case &c : cases) {
    int number = 0;
    EXPECT_EQ(node_name_is_bracket_number(c.name, &number), c.expected) << c.name;
    if (c.expected) {
      EXPECT_EQ(number, c.number) << c.name;
    }
  }
}

TEST(NamesTest, RenumberKeepsGivenNamesAndRestartsTheCounter) {
  network_t *net = network_record_new();
  node_t *x = add_pi(net, "x");
  node_t *five = add_pi(net, "[5]");
  node_t *nine = add_pi(net, "[9]");
  // The bracket names are dealt out again in node order, so [5] becomes [0] and [9] becomes [1].
  // The name table must follow, which the lookups below check.
  network_renumber_bracket_names(net);
  EXPECT_STREQ(x->name, "x");
  EXPECT_STREQ(five->name, "[0]");
  EXPECT_STREQ(nine->name, "[1]");
  EXPECT_EQ(network_find_node(net, "[1]"), nine);
  EXPECT_EQ(network_find_node(net, "[9]"), nullptr);
  // The counter goes on right after the last number dealt out, not after the old 9.
  node_t *next = add_pi(net, nullptr);
  EXPECT_STREQ(next->name, "[2]");
  network_free(net);
}

TEST(NamesTest, NetworkNameAndRename) {
  network_t *net = network_record_new();
  // A network without a name reports this text instead of null. A later rename replaces the
  // earlier one.
  EXPECT_STREQ(network_name(net), "unknown");
  network_rename(net, "top");
  network_rename(net, "ctl");
  EXPECT_STREQ(network_name(net), "ctl");
  network_free(net);
}

TEST(NamesTest, ChangeNodeNameAndSwap) {
  network_t *net = network_record_new();
  node_t *a = add_pi(net, "a");
  node_t *b = add_pi(net, "b");
  EXPECT_EQ(network_change_node_name(net, a, util_strsav("alpha")), 0);
  EXPECT_EQ(network_find_node(net, "alpha"), a);
  EXPECT_EQ(network_find_node(net, "a"), nullptr);
  // Copied as strings, because the swap changes what the nodes' own pointers show.
  std::string a_short = a->short_name;
  std::string b_short = b->short_name;
  // Long and short names both change places, and each table must lead to the new owner: the old
  // short name of a now finds b.
  EXPECT_EQ(network_swap_names(net, a, b), 0);
  EXPECT_STREQ(a->name, "b");
  EXPECT_STREQ(b->name, "alpha");
  EXPECT_EQ(a->short_name, b_short);
  EXPECT_EQ(network_find_node(net, "b"), a);
  void *found;
  ASSERT_TRUE(st_lookup(net->short_name_table, a_short.c_str(), &found));
  EXPECT_EQ(found, b);
  // Building the tables again from the nodes must give the same answers as the updates made by the
  // swap.
  network_rehash_names(net, 1, 1);
  EXPECT_EQ(network_find_node(net, "alpha"), b);
  network_free(net);
}

TEST(NamesDeathTest, ChangeNodeNameChecks) {
  network_t *net = network_record_new();
  node_t *a = add_pi(net, "a");
  add_pi(net, "b");
  node_t *lone = named("lone");
  // The new name belongs to another node of the network, so the change is refused before the table
  // could lose an entry.
  EXPECT_DEATH(network_change_node_name(net, a, util_strsav("b")),
               "^Fatal error: file network_util, line 524\nnetwork_change_name: node with same name already exists\n$");
  // lone was not added to the network, so its current name is not in the table.
  EXPECT_DEATH(network_change_node_name(net, lone, util_strsav("c")),
               "^Fatal error: file network_util, line 517\nnetwork_change_name: node not found in name table\n$");
  node_free(lone);
  network_free(net);
}

TEST(NamesTest, DisplayNamesDecorateOutputs) {
  network_t *net = network_record_new();
  node_t *x = add_pi(net, "x");
  node_t *y = add_pi(net, "y");
  node_t *z = add_pi(net, "z");
  node_t *d = add_internal(net, sop({x, y}, {"11"}, "d"));
  node_t *p = network_new_output_keep_name(net, d);
  node_t *q = network_new_output_keep_name(net, d);
  network_change_node_name(net, p, util_strsav("p"));
  network_change_node_name(net, q, util_strsav("q"));
  // An internal node shows the names of the true outputs it drives, in braces and separated by
  // commas.
  EXPECT_EQ(node_display_name(d), "{p,q}");
  EXPECT_EQ(node_display_name(p), "{p}");
  EXPECT_EQ(node_display_name(x), "x");

  latch_t *latch;
  network_create_latch(net, &latch, q, z);
  // As a latch input q is no longer a true output, so it drops out of the list.
  EXPECT_EQ(node_display_name(d), "{p}");
  // q is a latch input and d drives two outputs: q keeps its own name.
  EXPECT_EQ(node_display_name(q), "{q}");
  network_delete_node(net, p);
  // Now q is d's only output fanout: it shows the driver's name.
  EXPECT_EQ(node_display_name(q), "{d}");
  // The one output left feeds a latch, so d falls back to its own name without braces.
  EXPECT_EQ(node_display_name(d), "d");

  // The mode is global to the process and 1 selects short names. It must go back to 0, or later
  // tests would see short names too.
  name_mode = 1;
  EXPECT_EQ(node_display_name(q), std::string("{") + d->short_name + "}");
  name_mode = 0;
  network_free(net);
}

TEST(NamesTest, DisplayNameOfNamelessLoneNodeStaysGenerated) {
  node_t *lone = named(nullptr);
  // Asking for the name generates one and stores it on the node. Without the storing, the second
  // call below would take the next number and differ.
  std::string shown = node_display_name(lone);
  int number;
  EXPECT_TRUE(node_name_is_bracket_number(shown.c_str(), &number));
  EXPECT_EQ(node_display_name(lone), shown);
  // A node outside a network drives no outputs, so the given text comes back without decoration.
  EXPECT_EQ(node_decorated_name(lone, "given"), "given");
  node_free(lone);
}

}  // namespace
