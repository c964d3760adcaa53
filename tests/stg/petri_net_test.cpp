// The Petri-net graph: ids, edge insertion, deletion with callbacks, copy,
// free, and the fatal checks.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "stg/stg.h"

namespace {

// Builds small nets, changes, copies or frees them, and compares the edge and node lists, ids and
// callback order with the expected ones. items turns a list into a vector of untyped pointers, so
// that whole lists can be compared by identity and order. Most structural tests start from Chain,
// whose user words are C strings; the log callbacks append these to the shared vector calls, which
// has to be cleared before a logged operation. Failing calls run in child processes, and fatal
// gives the pattern for their message.
std::vector<void *> items(lsList list) {
  std::vector<void *> out;
  lsCursor gen;
  lsGeneric data;
  lsForeachItem(list, gen, data) out.push_back(data);
  return out;
}

// The expected value for a list that must hold exactly this one element, for comparison with
// items.
std::vector<void *> only(void *item) { return {item}; }

// Callback log shared by the deletion callbacks.
std::vector<std::string> calls;
// The prefix shows which callback slot was used, the rest whose data arrived. Data must be a C
// string, so user words have to be set before a logging callback runs.
void log_place(void *data) { calls.push_back(std::string("place:") + static_cast<const char *>(data)); }
void log_trans(void *data) { calls.push_back(std::string("trans:") + static_cast<const char *>(data)); }
void log_pt(void *data) { calls.push_back(std::string("pt:") + static_cast<const char *>(data)); }
void log_tp(void *data) { calls.push_back(std::string("tp:") + static_cast<const char *>(data)); }

// t1 -e1-> p -e2-> t2, user words are names.
struct Chain {
  // The members are initialized in the order they are declared, which fixes the ids and list
  // orders the tests rely on: t1, p, t2, e1, e2. The net has to come first and the edges after
  // both their ends.
  petri_net *net = pn_new();
  pn_trans *t1 = pn_add_trans(net);
  pn_place *p = pn_add_place(net);
  pn_trans *t2 = pn_add_trans(net);
  pn_edge *e1 = pn_add_edge_tp(t1, p);
  pn_edge *e2 = pn_add_edge_pt(p, t2);
  Chain() {
    t1->user_data = const_cast<char *>("t1");
    t2->user_data = const_cast<char *>("t2");
    p->user_data = const_cast<char *>("p");
    e1->user_data = const_cast<char *>("e1");
    e2->user_data = const_cast<char *>("e2");
    // The log outlives a single test, so entries of an earlier one would otherwise show up in the
    // comparisons.
    calls.clear();
  }
  // The user words are literals: the net goes without callbacks.
  ~Chain() { pn_free(net, nullptr, nullptr, nullptr, nullptr, nullptr); }
};

// For nets whose user words are unset or not owned by the net: without callbacks nobody is asked
// to release them.
void free_bare_net(petri_net *net) { pn_free(net, nullptr, nullptr, nullptr, nullptr, nullptr); }

// Runs in a re-executed child, so the counter is that of a fresh process.
void check_fresh_ids() {
  // Creating the net takes no id: the place made after it must still get 0.
  petri_net *net = pn_new();
  pn_place *p = pn_add_place(net);
  pn_trans *t = pn_add_trans(net);
  pn_edge *e = pn_add_edge_pt(p, t);
  // Any distinct addresses will do here, as they are only compared and never read through.
  p->user_data = &calls;
  t->user_data = &net;
  e->user_data = &p;
  bool ok = p->id == 0 && t->id == 1 && e->id == 2;
  ok = ok && items(pn_get_edges_pt(net)) == only(e) && items(pn_get_out_edges_of_place(p)) == only(e) &&
       items(pn_get_in_edges_of_trans(t)) == only(e);
  ok = ok && lsLength(pn_get_edges_tp(net)) == 0 && lsLength(pn_get_in_edges_of_place(p)) == 0 &&
       lsLength(pn_get_out_edges_of_trans(t)) == 0;
  // Without copy callbacks the user words are passed on as the same pointers, which is checked
  // below. The ids continue from the source's 0, 1, 2 with 3, 4, 5.
  petri_net *copy = pn_copy(net, nullptr, nullptr, nullptr, nullptr, nullptr);
  pn_place *cp = static_cast<pn_place *>(items(pn_get_places(copy)).at(0));
  pn_trans *ct = static_cast<pn_trans *>(items(pn_get_trans(copy)).at(0));
  pn_edge *ce = static_cast<pn_edge *>(items(pn_get_edges_pt(copy)).at(0));
  ok = ok && cp->id == 3 && ct->id == 4 && ce->id == 5;
  ok = ok && cp->user_data == p->user_data && ct->user_data == t->user_data && ce->user_data == e->user_data;
  // The copied edge must join the copied nodes, not those of the source net.
  ok = ok && pn_e_source_place(ce) == cp && pn_e_dest_trans(ce) == ct;
  // The result travels as the exit code, because a failed expectation inside the child would not
  // be counted by the parent test.
  std::exit(ok ? 0 : 1);
}

TEST(PetriNetTest, FreshProcessNumbersElementsFromZeroThroughCopies) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  // The threadsafe style starts the test program anew for the child. A merely forked child would
  // inherit an id counter already advanced by earlier tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(check_fresh_ids(), ::testing::ExitedWithCode(0), "");
  // The flag is global, so the old style is put back for the tests that follow.
  GTEST_FLAG_SET(death_test_style, style);
}

TEST(PetriNetTest, IdsGrowInCreationOrderAcrossNets) {
  petri_net *a = pn_new();
  petri_net *b = pn_new();
  pn_place *p = pn_add_place(a);
  pn_trans *t = pn_add_trans(b);
  pn_place *q = pn_add_place(b);
  pn_edge *e = pn_add_edge_tp(t, q);
  // Only differences are checked, since earlier tests may have used up ids. Both nets draw on one
  // counter: if p gets n, then t, q and e get n + 1, n + 2 and n + 3.
  EXPECT_EQ(t->id, p->id + 1);
  EXPECT_EQ(q->id, p->id + 2);
  EXPECT_EQ(e->id, p->id + 3);
  EXPECT_EQ(pn_place_petri_net(p), a);
  EXPECT_EQ(pn_trans_petri_net(t), b);
  free_bare_net(a);
  free_bare_net(b);
}

TEST(PetriNetTest, ParallelEdgesAreSeparateEdges) {
  petri_net *net = pn_new();
  pn_place *p = pn_add_place(net);
  pn_trans *t = pn_add_trans(net);
  pn_edge *e1 = pn_add_edge_pt(p, t);
  pn_edge *e2 = pn_add_edge_pt(p, t);
  EXPECT_NE(e1, e2);
  EXPECT_EQ(e2->id, e1->id + 1);
  EXPECT_EQ(items(pn_get_out_edges_of_place(p)), (std::vector<void *>{e1, e2}));
  EXPECT_EQ(items(pn_get_in_edges_of_trans(t)), (std::vector<void *>{e1, e2}));
  // Both edges have the same ends, so deletion has to go by the edge itself. It must leave all
  // three lists: the net's, the place's and the transition's.
  pn_delete_edge_pt(e1, nullptr);
  EXPECT_EQ(items(pn_get_edges_pt(net)), only(e2));
  EXPECT_EQ(items(pn_get_out_edges_of_place(p)), only(e2));
  EXPECT_EQ(items(pn_get_in_edges_of_trans(t)), only(e2));
  free_bare_net(net);
}

TEST(PetriNetTest, DeleteEdgeHandsItsDataToTheCallback) {
  Chain c;
  // Deleting an edge leaves its ends in place, and the other edge of p is untouched.
  pn_delete_edge_tp(c.e1, log_tp);
  EXPECT_EQ(calls, (std::vector<std::string>{"tp:e1"}));
  EXPECT_EQ(lsLength(pn_get_edges_tp(c.net)), 0);
  EXPECT_EQ(lsLength(pn_get_out_edges_of_trans(c.t1)), 0);
  EXPECT_EQ(lsLength(pn_get_in_edges_of_place(c.p)), 0);
  EXPECT_EQ(items(pn_get_out_edges_of_place(c.p)), only(c.e2));
}

TEST(PetriNetTest, DeletePlaceCallsPlaceThenInEdgesThenOutEdges) {
  Chain c;
  // The edge callbacks are passed as p->t, then t->p, but run the other way round here: the edges
  // entering a place are t->p edges, and these go first.
  pn_delete_place(c.p, log_place, log_pt, log_tp);
  EXPECT_EQ(calls, (std::vector<std::string>{"place:p", "tp:e1", "pt:e2"}));
  EXPECT_EQ(lsLength(pn_get_out_edges_of_trans(c.t1)), 0);
  EXPECT_EQ(lsLength(pn_get_in_edges_of_trans(c.t2)), 0);
  EXPECT_EQ(lsLength(pn_get_edges_pt(c.net)), 0);
  EXPECT_EQ(lsLength(pn_get_edges_tp(c.net)), 0);
  EXPECT_EQ(lsLength(pn_get_places(c.net)), 0);
  EXPECT_EQ(items(pn_get_trans(c.net)), (std::vector<void *>{c.t1, c.t2}));
}

TEST(PetriNetTest, DeleteTransCallsTransThenInEdgesThenOutEdges) {
  // p1 -a-> t -b-> p2, and a second place q feeding t.
  petri_net *net = pn_new();
  pn_place *p1 = pn_add_place(net);
  pn_place *q = pn_add_place(net);
  pn_trans *t = pn_add_trans(net);
  pn_place *p2 = pn_add_place(net);
  t->user_data = const_cast<char *>("t");
  // The outgoing edge is created first on purpose. The log must still show the incoming edges a
  // and c before b, so the order comes from the direction and not from the ids.
  pn_add_edge_tp(t, p2)->user_data = const_cast<char *>("b");
  pn_add_edge_pt(p1, t)->user_data = const_cast<char *>("a");
  pn_add_edge_pt(q, t)->user_data = const_cast<char *>("c");
  // This test doesn't use Chain, so it has to clear the log itself.
  calls.clear();
  pn_delete_trans(t, log_trans, log_pt, log_tp);
  EXPECT_EQ(calls, (std::vector<std::string>{"trans:t", "pt:a", "pt:c", "tp:b"}));
  for (pn_place *place : {p1, q, p2}) {
    EXPECT_EQ(lsLength(pn_get_in_edges_of_place(place)), 0);
    EXPECT_EQ(lsLength(pn_get_out_edges_of_place(place)), 0);
  }
  EXPECT_EQ(lsLength(pn_get_trans(net)), 0);
  EXPECT_EQ(lsLength(pn_get_edges_pt(net)), 0);
  EXPECT_EQ(lsLength(pn_get_edges_tp(net)), 0);
  free_bare_net(net);
}

TEST(PetriNetTest, DeleteWithoutCallbacksStillUnlinks) {
  Chain c;
  // This takes e2 along, so deleting p afterwards has only e1 left to remove. In the end t1 stands
  // alone without edges.
  pn_delete_trans(c.t2, nullptr, nullptr, nullptr);
  pn_delete_place(c.p, nullptr, nullptr, nullptr);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(items(pn_get_trans(c.net)), only(c.t1));
  EXPECT_EQ(lsLength(pn_get_out_edges_of_trans(c.t1)), 0);
}

// Returns a new string that belongs to the copied net, so that net must be freed with a callback
// that deletes it. The source keeps its literals.
void *tagged_copy(void *data) {
  return new std::string(std::string("copy of ") + static_cast<const char *>(data));
}

TEST(PetriNetTest, CopyKeepsStructureOrderAndCopiesData) {
  Chain c;
  c.net->user_data = const_cast<char *>("net");
  // A second edge leaving p, back to t1, gives the p->t list two entries, so that the copy can
  // show whether their order is kept.
  pn_edge *e3 = pn_add_edge_pt(c.p, c.t1);
  e3->user_data = const_cast<char *>("e3");
  petri_net *copy = pn_copy(c.net, tagged_copy, tagged_copy, tagged_copy, tagged_copy, tagged_copy);
  auto text = [](void *data) { return *static_cast<std::string *>(data); };
  EXPECT_EQ(text(copy->user_data), "copy of net");
  std::vector<void *> trans = items(pn_get_trans(copy));
  std::vector<void *> places = items(pn_get_places(copy));
  std::vector<void *> pt = items(pn_get_edges_pt(copy));
  std::vector<void *> tp = items(pn_get_edges_tp(copy));
  // A wrong length ends the test here, before the indexing below could read past a vector.
  ASSERT_EQ(trans.size(), 2u);
  ASSERT_EQ(places.size(), 1u);
  ASSERT_EQ(pt.size(), 2u);
  ASSERT_EQ(tp.size(), 1u);
  pn_trans *ct1 = static_cast<pn_trans *>(trans[0]);
  pn_trans *ct2 = static_cast<pn_trans *>(trans[1]);
  pn_place *cp = static_cast<pn_place *>(places[0]);
  EXPECT_EQ(text(ct1->user_data), "copy of t1");
  EXPECT_EQ(text(ct2->user_data), "copy of t2");
  EXPECT_EQ(text(cp->user_data), "copy of p");
  // Places first, then transitions, then p->t and t->p edges in list order.
  EXPECT_LT(cp->id, ct1->id);
  // The source was created as t1, p, t2, e1, e2, e3, so its ids run in that order. The copy is
  // numbered anew as p, t1, t2, e2, e3, e1.
  EXPECT_LT(ct1->id, ct2->id);
  pn_edge *ce2 = static_cast<pn_edge *>(pt[0]);
  pn_edge *ce3 = static_cast<pn_edge *>(pt[1]);
  pn_edge *ce1 = static_cast<pn_edge *>(tp[0]);
  EXPECT_LT(ct2->id, ce2->id);
  EXPECT_LT(ce2->id, ce3->id);
  EXPECT_LT(ce3->id, ce1->id);
  EXPECT_EQ(text(ce2->user_data), "copy of e2");
  EXPECT_EQ(text(ce3->user_data), "copy of e3");
  EXPECT_EQ(text(ce1->user_data), "copy of e1");
  EXPECT_EQ(pn_e_source_place(ce2), cp);
  EXPECT_EQ(pn_e_dest_trans(ce2), ct2);
  EXPECT_EQ(pn_e_dest_trans(ce3), ct1);
  EXPECT_EQ(pn_e_source_trans(ce1), ct1);
  EXPECT_EQ(pn_e_dest_place(ce1), cp);
  EXPECT_EQ(items(pn_get_out_edges_of_place(cp)), (std::vector<void *>{ce2, ce3}));
  // The source net is untouched.
  EXPECT_EQ(items(pn_get_out_edges_of_place(c.p)), (std::vector<void *>{c.e2, e3}));
  auto free_text = [](void *data) { delete static_cast<std::string *>(data); };
  // Every user word of the copy, including the net's own, is a string from tagged_copy, so one
  // deleting callback serves all five slots.
  pn_free(copy, free_text, free_text, free_text, free_text, free_text);
}

// Copying is the exception to the null checks tested further down: a null source gives a usable
// net instead of an abort.
TEST(PetriNetTest, CopyOfNullIsAnEmptyNet) {
  petri_net *copy = pn_copy(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(lsLength(pn_get_places(copy)), 0);
  EXPECT_EQ(lsLength(pn_get_trans(copy)), 0);
  EXPECT_EQ(copy->user_data, nullptr);
  free_bare_net(copy);
}

TEST(PetriNetTest, FreeHandsDataToCallbacksInKindOrder) {
  Chain c;
  c.net->user_data = const_cast<char *>("net");
  // The first callback gets the net's own data, which is why log_place stands twice and the log
  // begins with place:net. Edges go by kind, so e2 comes before the older e1.
  pn_free(c.net, log_place, log_place, log_trans, log_pt, log_tp);
  // Keeps the destructor of Chain from freeing the net a second time; it then calls pn_free with
  // null.
  c.net = nullptr;
  EXPECT_EQ(calls, (std::vector<std::string>{"place:net", "place:p", "trans:t1", "trans:t2", "pt:e2", "tp:e1"}));
}

// The fatal form: file, line, message; then abort.
std::string fatal(const std::string &message) {
  // The message goes into the pattern unescaped, which works as long as it holds no characters
  // special to regular expressions.
  return "Fatal error: file petri_net\\.cpp, line [0-9]+\n" + message + "\n";
}

TEST(PetriNetDeathTest, EdgeAcrossNetsAborts) {
  petri_net *a = pn_new();
  petri_net *b = pn_new();
  pn_trans *t = pn_add_trans(a);
  pn_place *p = pn_add_place(b);
  EXPECT_EXIT(pn_add_edge_tp(t, p), ::testing::KilledBySignal(SIGABRT),
              fatal("pn_add_edge: Edge connects different petri_nets"));
  // The abort happened in the child process, so both nets still exist here and have to be freed.
  free_bare_net(a);
  free_bare_net(b);
}

TEST(PetriNetDeathTest, NullArgumentsAbortWithTheirMessages) {
  struct Case {
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*call)();
    const char *message;
  };
  // Each call passes null where an object is required. The two edge creators share one message,
  // and the second entry for it has a valid transition, so a single null end must be refused too.
  const Case cases[] = {
      {[] { pn_add_place(nullptr); }, "pn_add_place: Null petri_net"},
      {[] { pn_add_trans(nullptr); }, "pn_add_trans: Null petri_net"},
      {[] { pn_add_edge_pt(nullptr, nullptr); }, "pn_add_edge: Null place or transition"},
      {[] { pn_add_edge_tp(pn_add_trans(pn_new()), nullptr); }, "pn_add_edge: Null place or transition"},
      {[] { pn_delete_edge_pt(nullptr, nullptr); }, "pn_delete_edge: Null edge"},
      {[] { pn_delete_place(nullptr, nullptr, nullptr, nullptr); }, "pn_delete_place: Null place"},
      {[] { pn_delete_trans(nullptr, nullptr, nullptr, nullptr); }, "pn_delete_trans: Null trans"},
      {[] { pn_get_places(nullptr); }, "pn_get_places: Null petri_net"},
      {[] { pn_get_trans(nullptr); }, "pn_get_trans: Null petri_net"},
      {[] { pn_get_edges_pt(nullptr); }, "pn_get_edges_pt: Null petri net"},
      {[] { pn_get_edges_tp(nullptr); }, "pn_get_edges_tp: Null petri net"},
      {[] { pn_get_in_edges_of_place(nullptr); }, "pn_get_in_edges_of_place: Null vertex"},
      {[] { pn_get_in_edges_of_trans(nullptr); }, "pn_get_in_edges_of_trans: Null vertex"},
      {[] { pn_get_out_edges_of_place(nullptr); }, "pn_get_out_edges_of_place: Null vertex"},
      {[] { pn_get_out_edges_of_trans(nullptr); }, "pn_get_out_edges_of_trans: Null vertex"},
      {[] { pn_e_source_place(nullptr); }, "pn_e_source_place: Null edge"},
      {[] { pn_e_source_trans(nullptr); }, "pn_e_source_trans: Null edge"},
      {[] { pn_e_dest_place(nullptr); }, "pn_e_dest_place: Null edge"},
      {[] { pn_e_dest_trans(nullptr); }, "pn_e_dest_trans: Null edge"},
      {[] { pn_place_petri_net(nullptr); }, "pn_place_petri_net: Null place"},
      {[] { pn_trans_petri_net(nullptr); }, "pn_trans_petri_net: Null trans"},
  };
  for (const Case &c : cases) {
    // All cases fail at the same source line, so the trace is what tells which call went wrong.
    SCOPED_TRACE(c.message);
    EXPECT_EXIT(c.call(), ::testing::KilledBySignal(SIGABRT), fatal(c.message));
  }
}

}  // namespace
