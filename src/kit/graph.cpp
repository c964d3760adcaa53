// The generic directed graph: creation-ordered vertices and edges with user
// words, depth-first order, cycle detection and the consistency check.
//
// Exports: g_alloc, g_free, g_add_vertex, g_add_edge, g_delete_vertex,
// g_delete_edge, g_dfs, g_is_cycle_free, g_check.
#include "kit/graph.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "kit/util.h"

// Builds and tears down a graph in which each edge record sits in three lists at once: the
// graph's, its source's and its destination's. The record keeps a handle into each, so an edge is
// unlinked without a search. Vertices and edges draw ids from one counter, which deletion does not
// turn back, and the depth-first walk indexes its marks by those ids. Ordering and cycle detection
// share that walk.
g_graph *g_alloc() {
  g_graph *g = ALLOC(g_graph, 1);
  g->user_data = nullptr;
  g->vertices = lsCreate();
  g->edges = lsCreate();
  g->next_id = 0;
  return g;
}

void g_free(g_graph *g, g_free_func free_graph, g_free_func free_vertex, g_free_func free_edge) {
  if (g == nullptr) return;
  if (free_graph != nullptr) free_graph(g->user_data);
  lsGeneric item;
  while (lsDelBegin(g->vertices, &item) == LS_OK) {
    g_vertex *v = static_cast<g_vertex *>(item);
    if (free_vertex != nullptr) free_vertex(v->user_data);
    // The per-vertex lists go without a release function because their items are edges, which the
    // graph's edge list still holds and the next loop frees once each.
    lsDestroy(v->in_edges, nullptr);
    lsDestroy(v->out_edges, nullptr);
    FREE(v);
  }
  while (lsDelBegin(g->edges, &item) == LS_OK) {
    g_edge *e = static_cast<g_edge *>(item);
    if (free_edge != nullptr) free_edge(e->user_data);
    FREE(e);
  }
  lsDestroy(g->vertices, nullptr);
  lsDestroy(g->edges, nullptr);
  FREE(g);
}

g_vertex *g_add_vertex(g_graph *g) {
  g_vertex *v = ALLOC(g_vertex, 1);
  v->user_data = nullptr;
  v->graph = g;
  v->id = g->next_id++;
  v->in_edges = lsCreate();
  v->out_edges = lsCreate();
  lsNewEnd(g->vertices, v, &v->handle);
  return v;
}

g_edge *g_add_edge(g_vertex *source, g_vertex *dest) {
  if (source->graph != dest->graph) {
    std::fprintf(stderr, "g_add_edge: vertices of different graphs\n");
    std::abort();
  }
  g_graph *g = source->graph;
  g_edge *e = ALLOC(g_edge, 1);
  e->user_data = nullptr;
  e->graph = g;
  e->id = g->next_id++;
  e->source = source;
  e->dest = dest;
  lsNewEnd(g->edges, e, &e->handle);
  lsNewEnd(source->out_edges, e, &e->out_handle);
  lsNewEnd(dest->in_edges, e, &e->in_handle);
  return e;
}

void g_delete_edge(g_edge *e, g_free_func free_edge) {
  lsGeneric item;
  // All three entries must go before the record is freed: the handles are read from it, and a list
  // left out would keep a pointer to freed memory.
  lsRemoveItem(e->handle, &item);
  lsRemoveItem(e->out_handle, &item);
  lsRemoveItem(e->in_handle, &item);
  if (free_edge != nullptr) free_edge(e->user_data);
  FREE(e);
}

// Each pass takes the first edge afresh, because g_delete_edge removes it from the list being
// emptied. A self-loop is in both lists; the out-edge loop unlinks it from both, so it is released
// once.
void g_delete_vertex(g_vertex *v, g_free_func free_vertex, g_free_func free_edge) {
  lsGeneric item;
  while (lsFirstItem(v->out_edges, &item, LS_NH) == LS_OK) g_delete_edge(static_cast<g_edge *>(item), free_edge);
  while (lsFirstItem(v->in_edges, &item, LS_NH) == LS_OK) g_delete_edge(static_cast<g_edge *>(item), free_edge);
  lsRemoveItem(v->handle, &item);
  if (free_vertex != nullptr) free_vertex(v->user_data);
  lsDestroy(v->in_edges, nullptr);
  lsDestroy(v->out_edges, nullptr);
  FREE(v);
}

namespace {

// Marks by creation serial: unseen, on the current path, finished.
enum class Mark : char { unseen, on_path, finished };

// Visits v after the sources of its in-edges; false when a cycle is met.
// Iterative, so long chains do not exhaust the stack.
bool dfs_visit(g_vertex *start, std::vector<Mark> &marks, array_t *order) {
  struct Frame {
    g_vertex *vertex;
    std::vector<g_vertex *> sources;
    size_t next;
  };
  auto frame_of = [](g_vertex *v) {
    Frame frame{v, {}, 0};
    lsCursor gen;
    g_edge *e;
    foreach_in_edge(v, gen, e) frame.sources.push_back(e->source);
    return frame;
  };
  if (marks[start->id] != Mark::unseen) return marks[start->id] == Mark::finished;
  std::vector<Frame> stack;
  marks[start->id] = Mark::on_path;
  stack.push_back(frame_of(start));
  while (!stack.empty()) {
    Frame &top = stack.back();
    // All sources are finished here, so appending now puts the vertex after them. With one edge
    // from a to b and a start at b, a is pushed above b and the order becomes a, b.
    if (top.next == top.sources.size()) {
      marks[top.vertex->id] = Mark::finished;
      if (order != nullptr) array_insert_last(g_vertex *, order, top.vertex);
      stack.pop_back();
      continue;
    }
    // Advance next before the push below, which may move the frames and leave top dangling.
    g_vertex *source = top.sources[top.next++];
    // A source still on the path closes a cycle; for a self-loop it is the top vertex itself. The
    // order is then left partly filled, and g_dfs discards it.
    if (marks[source->id] == Mark::on_path) return false;
    if (marks[source->id] == Mark::finished) continue;
    marks[source->id] = Mark::on_path;
    stack.push_back(frame_of(source));
  }
  return true;
}

bool dfs_all(g_graph *g, array_t *order) {
  // Sized by next_id, not by the vertex count, because edges take serials too: two vertices and
  // then an edge have ids 0, 1 and 2, so slot 2 goes unused.
  std::vector<Mark> marks(static_cast<size_t>(g->next_id), Mark::unseen);
  lsCursor gen;
  g_vertex *v;
  bool acyclic = true;
  foreach_vertex(g, gen, v) {
    // No break after a cycle: the loop has to run to its end for lsForeachItem to finish the
    // cursor.
    if (acyclic && !dfs_visit(v, marks, order)) acyclic = false;
  }
  return acyclic;
}

[[noreturn]] void broken(const char *what) {
  std::fflush(stdout);
  std::fprintf(stderr, "g_check: %s\n", what);
  std::abort();
}

}  // namespace

array_t *g_dfs(g_graph *g) {
  array_t *order = array_alloc(g_vertex *, lsLength(g->vertices));
  if (!dfs_all(g, order)) {
    array_free(order);
    return nullptr;
  }
  return order;
}

bool g_is_cycle_free(g_graph *g) { return dfs_all(g, nullptr); }

void g_check(g_graph *g) {
  lsCursor gen, inner;
  g_vertex *v;
  g_edge *e;
  foreach_vertex(g, gen, v) {
    if (v->graph != g) broken("vertex of another graph");
    if (lsFetchHandle(v->handle) != v) broken("vertex handle broken");
    foreach_out_edge(v, inner, e) {
      if (e->source != v) broken("out-edge with another source");
    }
    foreach_in_edge(v, inner, e) {
      if (e->dest != v) broken("in-edge with another destination");
    }
    if (lsLength(v->in_edges) == 0 && lsLength(v->out_edges) == 0)
      std::fprintf(stderr, "Warning: g_check: Unconnected vertex\n");
  }
  foreach_edge(g, gen, e) {
    if (e->graph != g || e->source->graph != g || e->dest->graph != g) broken("edge of another graph");
    if (lsFetchHandle(e->handle) != e || lsFetchHandle(e->out_handle) != e || lsFetchHandle(e->in_handle) != e)
      broken("edge handle broken");
    // A handle can yield the right edge and still belong to another list, so its owning list is
    // compared as well.
    if (lsQueryHandle(e->out_handle) != e->source->out_edges || lsQueryHandle(e->in_handle) != e->dest->in_edges)
      broken("edge not in the lists of its vertices");
  }
}
