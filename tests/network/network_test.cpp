// Network, node records and their lifecycle: ids, copies, adding and
// deleting nodes, type changes, new outputs, the fatal-error convention.
#include "network/network.h"

#include <gtest/gtest.h>

#include <vector>

#include "network_helpers.h"

using namespace nettest;

namespace {

// Ids come from one counter that new records and copies both draw on, so the three nodes made in a
// row differ by exactly one step each. Only differences are compared, because other tests in the
// same process may have moved the counter already.
TEST(NodeRecordTest, IdsGrowByOnePerNodeCopiesIncluded) {
  node_t *a = node_record_new();
  node_t *b = node_record_new();
  node_t *copy = node_copy_record(a);
  EXPECT_EQ(b->id, a->id + 1);
  EXPECT_EQ(copy->id, b->id + 1);
  EXPECT_EQ(a->type, UNATTACHED);
  node_free(a);
  node_free(b);
  node_free(copy);
  // A null node is accepted; the call only has to return.
  node_free(nullptr);
}

// The copy takes over what describes the function but nothing that ties n to its network or that n
// has derived as a factored form.
TEST(NodeRecordTest, CopyKeepsNamesTypeFlagsFaninsAndCoversButNoNetwork) {
  network_t *net = network_record_new();
  node_t *a = add_pi(net, "a");
  node_t *b = add_pi(net, "b");
  node_t *n = add_internal(net, sop({a, b}, {"1-", "-0"}, "n"));
  node_complement(n);
  // The flag is set by hand so that the copy has something definite to carry over.
  n->dup_free = 1;
  factor_node_if_needed(n);

  node_t *copy = node_copy_record(n);
  EXPECT_STREQ(copy->name, "n");
  // This compares pointers, not text: each record needs its own string, since the two nodes are
  // freed separately.
  EXPECT_NE(copy->name, n->name);
  EXPECT_STREQ(copy->short_name, n->short_name);
  EXPECT_EQ(copy->type, INTERNAL);
  EXPECT_EQ(copy->dup_free, 1u);
  EXPECT_EQ(fanin_names(copy), "(a, b)");
  EXPECT_EQ(cover_text(copy), cover_text(n));
  ASSERT_NE(copy->complement_cover, nullptr);
  EXPECT_NE(copy->complement_cover, n->complement_cover);
  // With no network, the copy is also not entered in the fanout lists of a and b, although it
  // lists both as fanins. It therefore has to be freed by hand, while network_free takes care of
  // n.
  EXPECT_EQ(copy->network, nullptr);
  EXPECT_EQ(lsLength(copy->fanout), 0);
  EXPECT_EQ(copy->fanin_fanout, nullptr);
  EXPECT_EQ(copy->ftree, nullptr);
  EXPECT_EQ(node_copy_record(nullptr), nullptr);
  node_free(copy);
  network_free(net);
}

// Log of the nodes passed to the hook below, in call order. It outlives a single test, so the test
// clears it before use.
std::vector<node_t *> released;
void note_release(node_t *node) {
  released.push_back(node);
  // The pointer stored by the test is no real mapping record, so it is reset here rather than left
  // on the node.
  node->map = nullptr;
}

TEST(NodeRecordTest, FreeingANodeReleasesItsMappingRecord) {
  // The hook is global state. It must be restored only after network_free, which still has to
  // report with_record through it.
  node_map_release_fn saved = node_map_release;
  node_map_release = note_release;
  released.clear();
  network_t *net = network_record_new();
  node_t *with_record = add_pi(net, "a");
  node_t *without = add_pi(net, "b");
  with_record->map = reinterpret_cast<kvn_node_map *>(without);  // any non-null record
  node_t *loose = named("loose");
  loose->map = reinterpret_cast<kvn_node_map *>(without);
  node_free(loose);
  // Only loose has been freed so far; the two inputs live on in the network.
  EXPECT_EQ(released.size(), 1u);
  network_free(net);
  node_map_release = saved;
  // Three nodes are freed in all, but the hook runs for two: "b" has a null map and is skipped.
  // The check is an ASSERT because the next line indexes the second entry.
  ASSERT_EQ(released.size(), 2u);
  EXPECT_EQ(released[1], with_record);
}

TEST(NetworkTest, AddNodeFillsListsAndCounts) {
  network_t *net = network_record_new();
  node_t *x = add_pi(net, "x");
  node_t *d = add_internal(net, sop({x}, {"0"}, "d"));
  // This form leaves the name "d" on the internal node and gives the output a generated one. That
  // is why the lookup of "d" below still finds d and why the expected list is built from o->name.
  node_t *o = network_new_output_keep_name(net, d);
  EXPECT_EQ(d->type, INTERNAL);
  EXPECT_EQ(o->type, PRIMARY_OUTPUT);
  EXPECT_EQ(network_num_pi(net), 1);
  EXPECT_EQ(network_num_po(net), 1);
  EXPECT_EQ(network_count_internal(net), 1);
  EXPECT_EQ(list_names(net->nodes), std::string("x d ") + o->name);
  EXPECT_EQ(node_network(d), net);
  EXPECT_EQ(network_find_node(net, "d"), d);
  EXPECT_EQ(node_type(x), PRIMARY_INPUT);
  network_free(net);
}

// The output is driven directly by the input, so there is no node between them to count.
TEST(NetworkTest, OnlyInputsAndOutputsCountNoInternal) {
  network_t *net = network_record_new();
  node_t *x = add_pi(net, "x");
  network_new_output_keep_name(net, x);
  EXPECT_EQ(network_count_internal(net), 0);
  network_free(net);
}

TEST(NetworkDeathTest, GivenLongNameTakenIsFatal) {
  network_t *net = network_record_new();
  add_pi(net, "x");
  // The statement runs in a child process, so the parent's network never receives the second "x"
  // and can be freed normally. The pattern is anchored at both ends, which makes the exact
  // message, its numbers and the final newline part of the check.
  EXPECT_DEATH(
      add_pi(net, "x"),
      "^Fatal error: file network_util, line 264\nattempt to add node with same name as some existing node\n$");
  network_free(net);
}

TEST(NetworkTest, TakenShortNameIsRegeneratedSilently) {
  network_t *net = network_record_new();
  node_t *a = add_pi(net, "a");
  node_t *b = named("b");
  // The clash is made on purpose, with a separate string so that each node owns its own. Unlike a
  // repeated long name, a repeated short name is no error: the newcomer gets another one.
  b->short_name = util_strsav(a->short_name);
  network_make_input(net, b);
  EXPECT_STRNE(b->short_name, a->short_name);
  // Two entries show that both nodes are registered; had b taken over the key of a, the count
  // would be one.
  EXPECT_EQ(st_count(net->short_name_table), 2);
  network_free(net);
}

TEST(NetworkTest, NewOutputForSwapsNamesKeepNameSwapsBack) {
  network_t *net = network_record_new();
  node_t *x = add_pi(net, "x");
  node_t *w = add_internal(net, sop({x}, {"0"}, "w"));
  // Saved before the call, because the swap gives w a different short name.
  std::string w_short = w->short_name;
  // The output takes both names of w, and w is left with a generated bracket number. The lookups
  // below check that the name table follows the swap.
  node_t *o = network_new_output_for(net, w);
  EXPECT_STREQ(o->name, "w");
  EXPECT_EQ(o->short_name, w_short);
  int number;
  EXPECT_TRUE(node_name_is_bracket_number(w->name, &number));
  EXPECT_EQ(network_find_node(net, "w"), o);
  EXPECT_EQ(network_find_node(net, w->name), w);

  node_t *x_out = network_new_output_keep_name(net, x);
  EXPECT_STREQ(x->name, "x");
  EXPECT_TRUE(node_name_is_bracket_number(x_out->name, &number));
  EXPECT_EQ(x_out->fanin[0], x);
  network_free(net);
}

TEST(NetworkTest, DeleteNodeUnlinksTablesListsAndFanouts) {
  network_t *net = network_record_new();
  node_t *a = add_pi(net, "a");
  // Using a on both pins gives a two fanout entries, one for each pin. Deleting n must remove
  // both, or the later deletion of a would be refused because it still had fanouts.
  node_t *n = add_internal(net, sop({a, a}, {"11"}, "n"));
  // Copied while n still exists, since the table is searched for this text after the deletion.
  std::string short_name = n->short_name;
  EXPECT_EQ(node_num_fanout(a), 2);
  network_delete_node(net, n);
  EXPECT_EQ(node_num_fanout(a), 0);
  EXPECT_EQ(network_find_node(net, "n"), nullptr);
  EXPECT_FALSE(st_is_member(net->short_name_table, short_name.c_str()));
  EXPECT_EQ(list_names(net->nodes), "a");

  network_delete_node(net, a);
  EXPECT_EQ(network_num_pi(net), 0);
  EXPECT_EQ(lsLength(net->nodes), 0);
  network_free(net);
}

TEST(NetworkTest, DeleteNodeGenRemovesTheItemBeforeTheCursor) {
  network_t *net = network_record_new();
  add_pi(net, "a");
  add_pi(net, "b");
  add_pi(net, "c");
  lsCursor gen = lsStart(net->nodes);
  lsGeneric data;
  // Two steps return "a" and then "b", leaving the cursor between "b" and "c". The deletion
  // applies to the item returned last, "b", and the same cursor must then go on to "c".
  lsNext(gen, &data, LS_NH);
  lsNext(gen, &data, LS_NH);
  network_delete_node_gen(net, gen);
  ASSERT_EQ(lsNext(gen, &data, LS_NH), LS_OK);
  EXPECT_STREQ(static_cast<node_t *>(data)->name, "c");
  lsFinish(gen);
  EXPECT_EQ(list_names(net->pi), "a c");
  network_free(net);
}

TEST(NetworkDeathTest, DeleteRefusals) {
  network_t *net = network_record_new();
  network_t *other = network_record_new();
  node_t *a = add_pi(net, "a");
  add_internal(net, sop({a}, {"1"}, "n"));
  // Belongs to no network, so it meets the same refusal as a node of a different network, and the
  // test frees it itself.
  node_t *lone = named("lone");
  EXPECT_DEATH(
      network_delete_node(other, a),
      "^Fatal error: file network_util, line 302\nnetwork_delete_node: attempt to delete node not in network\n$");
  EXPECT_DEATH(network_delete_node(net, lone), "line 302");
  EXPECT_DEATH(network_delete_node(net, a),
               "^Fatal error: file network_util, line 318\nnetwork_delete_node_gen: node still has fanouts\n$");
  node_free(lone);
  network_free(net);
  network_free(other);
}

TEST(NetworkTest, ChangeNodeTypeMovesBetweenLists) {
  network_t *net = network_record_new();
  node_t *a = add_pi(net, "a");
  node_t *b = add_pi(net, "b");
  // The node leaves the list of its old type and joins that of the new one; INTERNAL has neither
  // an input nor an output list. On its return a is appended at the end, so the inputs read "b a"
  // and not "a b".
  network_change_node_type(net, a, PRIMARY_OUTPUT);
  EXPECT_EQ(list_names(net->pi), "b");
  EXPECT_EQ(list_names(net->po), "a");
  network_change_node_type(net, a, INTERNAL);
  EXPECT_EQ(list_names(net->po), "");
  network_change_node_type(net, a, PRIMARY_INPUT);
  EXPECT_EQ(list_names(net->pi), "b a");
  (void)b;
  network_free(net);
}

TEST(NetworkDeathTest, ChangeNodeTypeOfStrayInputOrOutputIsFatal) {
  network_t *net = network_record_new();
  node_t *stray = named("s");
  // Setting the type directly, without adding the node, makes it claim a list that does not
  // contain it.
  stray->type = PRIMARY_INPUT;
  EXPECT_DEATH(network_change_node_type(net, stray, INTERNAL),
               "^Fatal error: file network_util, line 388\nnetwork_change_node_type: PI node not in PI list\n$");
  stray->type = PRIMARY_OUTPUT;
  EXPECT_DEATH(network_change_node_type(net, stray, INTERNAL),
               "^Fatal error: file network_util, line 392\nnetwork_change_node_type: PO node not in PO list\n$");
  node_free(stray);
  network_free(net);
}

TEST(NetworkDeathTest, FailWithCodeMessages) {
  struct Case {
    int code;
    const char *expected;
  };
  // Codes 0, 1, 2, 4 and 5 have messages of their own. Code 3 lies inside that range but is
  // unused, so it ends in the same text as 7, which lies beyond it.
  const Case cases[] = {
      {0, "^Fatal error: file node, line 694\nnode_get_cube: node does not have a function\n$"},
      {1, "^Fatal error: file node, line 697\nnode_get_cube: cube index out of bounds\n$"},
      {2, "^Fatal error: file node, line 700\nnode_get_literal: bad cube\n$"},
      {4, "^Fatal error: file node, line 703\nforeach_fanin: node changed during generation\n$"},
      {5, "^Fatal error: file node, line 706\nforeach_fanout: node changed during generation\n$"},
      {3, "^Fatal error: file node, line 709\nerror code unused\n$"},
      {7, "^Fatal error: file node, line 709\nerror code unused\n$"},
  };
  for (const Case &c : cases) {
    // The process must die by SIGABRT; an ordinary exit with an error status would not pass. The
    // streamed code tells which row failed.
    EXPECT_EXIT(node_fail_with_code(c.code), testing::KilledBySignal(SIGABRT), c.expected) << c.code;
  }
}

TEST(NetworkTest, MakeInputDropsFanins) {
  network_t *net = network_record_new();
  node_t *a = add_pi(net, "a");
  // The node starts out as a function of a without being in the network, so a has no fanout entry
  // for it, and turning it into an input must not leave one.
  node_t *n = sop({a}, {"1"}, "n");
  network_make_input(net, n);
  EXPECT_EQ(n->nin, 0);
  EXPECT_EQ(n->fanin, nullptr);
  EXPECT_EQ(node_num_fanout(a), 0);
  EXPECT_EQ(list_names(net->pi), "a n");
  network_free(net);
}

}  // namespace
