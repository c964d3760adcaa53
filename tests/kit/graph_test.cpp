// The generic directed graph.
#include "kit/graph.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Reduces a list to its vertex ids in list order, so a comparison checks the order as well as the
// members, and a failure prints numbers instead of pointers.
std::vector<long> vertex_ids(lsList list) {
  std::vector<long> ids;
  lsCursor gen;
  g_vertex *v;
  lsForeachItem(list, gen, v) ids.push_back(v->id);
  return ids;
}

std::vector<long> edge_ids(lsList list) {
  std::vector<long> ids;
  lsCursor gen;
  g_edge *e;
  lsForeachItem(list, gen, e) ids.push_back(e->id);
  return ids;
}

int released = 0;
// Serves as release function for graph, vertex and edge words alike. Null words are left out, so
// the total counts only the words a test has set.
void count_release(gGeneric word) {
  if (word != nullptr) released++;
}

TEST(GraphPackage, ListsKeepCreationOrderThroughDeletes) {
  g_graph *g = g_alloc();
  g_vertex *a = g_add_vertex(g), *b = g_add_vertex(g), *c = g_add_vertex(g);
  // The four edges are interleaved on purpose: a's out-list has to skip cb and b's in-list has to
  // skip ac, yet both must keep the order of creation.
  g_edge *ab = g_add_edge(a, b);
  g_edge *ac = g_add_edge(a, c);
  g_edge *cb = g_add_edge(c, b);
  g_edge *ab2 = g_add_edge(a, b);  // parallel edges are allowed
  EXPECT_EQ(vertex_ids(g_get_vertices(g)), (std::vector<long>{a->id, b->id, c->id}));
  EXPECT_EQ(edge_ids(g_get_out_edges(a)), (std::vector<long>{ab->id, ac->id, ab2->id}));
  EXPECT_EQ(edge_ids(g_get_in_edges(b)), (std::vector<long>{ab->id, cb->id, ab2->id}));
  EXPECT_EQ(g_e_source(cb), c);
  EXPECT_EQ(g_e_dest(cb), b);
  // ac is the middle entry of a's out-list and the only entry of c's in-list, so the list of c
  // must end up empty.
  g_delete_edge(ac, nullptr);
  EXPECT_EQ(edge_ids(g_get_edges(g)), (std::vector<long>{ab->id, cb->id, ab2->id}));
  EXPECT_EQ(lsLength(g_get_in_edges(c)), 0);
  g_delete_vertex(b, nullptr, nullptr);  // takes ab, cb, ab2 along
  EXPECT_EQ(lsLength(g_get_edges(g)), 0);
  // Only b was deleted, but ab and ab2 started at a, so they must leave its out-list too.
  EXPECT_EQ(lsLength(g_get_out_edges(a)), 0);
  EXPECT_EQ(vertex_ids(g_get_vertices(g)), (std::vector<long>{a->id, c->id}));
  g_free(g, nullptr, nullptr, nullptr);
}

TEST(GraphPackage, UserWordsGoToTheReleaseFunctions) {
  static int words[6];
  // The counter has file scope and keeps its value between tests, so it starts again from zero
  // here.
  released = 0;
  g_graph *g = g_alloc();
  g->user_data = &words[0];
  g_vertex *a = g_add_vertex(g), *b = g_add_vertex(g), *c = g_add_vertex(g);
  a->user_data = &words[1];
  b->user_data = &words[2];
  c->user_data = &words[3];
  g_add_edge(a, b)->user_data = &words[4];
  g_add_edge(b, c)->user_data = &words[5];
  g_delete_vertex(c, count_release, count_release);  // c and edge b->c
  EXPECT_EQ(released, 2);
  // Two of the six words are gone already. This call hands over the graph word, those of a and b,
  // and that of edge a->b: 2 + 4 = 6. A higher total would mean that a word was released twice.
  g_free(g, count_release, count_release, count_release);
  EXPECT_EQ(released, 6);
}

TEST(GraphPackage, DepthFirstOrderPutsSourcesFirst) {
  g_graph *g = g_alloc();
  g_vertex *v[5];
  for (g_vertex *&x : v) x = g_add_vertex(g);
  // 0 -> 2, 1 -> 2, 2 -> 3, 4 -> 0
  g_add_edge(v[0], v[2]);
  g_add_edge(v[1], v[2]);
  g_add_edge(v[2], v[3]);
  g_add_edge(v[4], v[0]);
  array_t *order = g_dfs(g);
  ASSERT_NE(order, nullptr);
  std::vector<long> ids;
  for (int i = 0; i < array_n(order); i++) ids.push_back(array_fetch(g_vertex *, order, i)->id);
  // The edges ask for 4 before 0, both 0 and 1 before 2, and 2 before 3. Other orders such as 1,
  // 4, 0, 2, 3 would meet that as well; the test pins this one.
  EXPECT_EQ(ids, (std::vector<long>{v[4]->id, v[0]->id, v[1]->id, v[2]->id, v[3]->id}));
  array_free(order);
  EXPECT_TRUE(g_is_cycle_free(g));
  // Closes the cycle 3 -> 4 -> 0 -> 2 -> 3.
  g_edge *back = g_add_edge(v[3], v[4]);
  EXPECT_FALSE(g_is_cycle_free(g));
  // A graph with a cycle yields null, so there is no array to free here.
  EXPECT_EQ(g_dfs(g), nullptr);
  // The graph must be free of cycles again, or the self-loop below would prove nothing.
  g_delete_edge(back, nullptr);
  EXPECT_TRUE(g_is_cycle_free(g));
  g_add_edge(v[1], v[1]);  // a self-loop is a cycle
  EXPECT_FALSE(g_is_cycle_free(g));
  g_free(g, nullptr, nullptr, nullptr);
}

TEST(GraphPackage, LongChainNeedsNoDeepRecursion) {
  g_graph *g = g_alloc();
  g_vertex *previous = g_add_vertex(g);
  g_vertex *first = previous;
  // The path is 100000 edges long, so a search that used one stack frame per vertex could run out
  // of stack.
  for (int i = 0; i < 100000; i++) {
    g_vertex *next = g_add_vertex(g);
    g_add_edge(previous, next);
    previous = next;
  }
  EXPECT_TRUE(g_is_cycle_free(g));
  g_add_edge(previous, first);
  EXPECT_FALSE(g_is_cycle_free(g));
  g_free(g, nullptr, nullptr, nullptr);
}

TEST(GraphPackage, CheckWarnsOncePerUnconnectedVertex) {
  g_graph *g = g_alloc();
  g_vertex *a = g_add_vertex(g), *b = g_add_vertex(g);
  // These two vertices get no edge and cause the two expected warnings. One edge end is enough to
  // count as connected: a has only an out-edge, b only an in-edge.
  g_add_vertex(g);
  g_add_vertex(g);
  g_add_edge(a, b);
  testing::internal::CaptureStderr();
  g_check(g);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Warning: g_check: Unconnected vertex\nWarning: g_check: Unconnected vertex\n");
  g_free(g, nullptr, nullptr, nullptr);
}

TEST(GraphPackageDeathTest, CheckAbortsOnABrokenLink) {
  g_graph *g = g_alloc();
  g_vertex *a = g_add_vertex(g), *b = g_add_vertex(g);
  g_edge *e = g_add_edge(a, b);
  e->source = b;  // the edge sits in a's out-list but names b
  EXPECT_DEATH(g_check(g), "g_check: out-edge with another source");
  // EXPECT_DEATH runs its statement in a child process, so this process still holds the altered
  // edge. The link is put back so that g_free works on a consistent graph.
  e->source = a;
  g_free(g, nullptr, nullptr, nullptr);
}

}  // namespace
