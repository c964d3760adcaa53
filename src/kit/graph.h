// The generic directed graph: vertices and edges with a user word each,
// kept in creation order, with depth-first order, cycle detection and a
// consistency check.
//
// Orders: g_get_vertices and g_get_edges list in creation order; a vertex's
// in- and out-edge lists are in the creation order of the edges. Deleting
// keeps the order of the rest. Nothing depends on addresses. Several edges
// may join the same two vertices, and an edge may join a vertex to itself.
//
// Ownership: the graph owns its vertex and edge records and its lists (the
// lists returned by the getters belong to the graph: read them, do not
// change or destroy them). User words are the caller's: the deleting
// functions hand each one to the given release function (null: left alone).
//
// Exports: g_graph, g_vertex, g_edge, g_alloc, g_free, g_add_vertex,
// g_add_edge, g_delete_vertex, g_delete_edge, g_get_vertices, g_get_edges,
// g_get_in_edges, g_get_out_edges, g_e_source, g_e_dest, g_dfs,
// g_is_cycle_free, g_check, foreach_vertex, foreach_edge,
// foreach_in_edge, foreach_out_edge.
#pragma once

#include "kit/array.h"
#include "kit/ls.h"

typedef void *gGeneric;

struct g_graph;
struct g_vertex;
struct g_edge;

struct g_graph {
  gGeneric user_data;  // the caller's word
  lsList vertices;     // g_vertex *, creation order
  lsList edges;        // g_edge *, creation order
  long next_id;        // creation serial of the next vertex or edge
};

struct g_vertex {
  gGeneric user_data;
  g_graph *graph;
  long id;             // creation serial within the graph
  lsList in_edges;     // g_edge * whose destination is this vertex
  lsList out_edges;    // g_edge * whose source is this vertex
  lsHandle handle;     // in graph->vertices
};

struct g_edge {
  gGeneric user_data;
  g_graph *graph;
  long id;
  g_vertex *source;
  g_vertex *dest;
  lsHandle handle;      // in graph->edges
  lsHandle out_handle;  // in source->out_edges
  lsHandle in_handle;   // in dest->in_edges
};

typedef void (*g_free_func)(gGeneric);

// A new empty graph (user word null).
g_graph *g_alloc();
// Frees the graph with its vertices and edges; each user word goes to the
// matching function first (graph, vertices in order, edges in order).
void g_free(g_graph *g, g_free_func free_graph, g_free_func free_vertex, g_free_func free_edge);

// A new vertex at the end of the vertex list (user word null).
g_vertex *g_add_vertex(g_graph *g);
// A new edge from source to dest (same graph) at the end of the edge list
// and of source's out-edges and dest's in-edges (user word null).
g_edge *g_add_edge(g_vertex *source, g_vertex *dest);
// Deletes the vertex and every edge touching it (its out-edges, then its
// in-edges, each in list order, through g_delete_edge).
void g_delete_vertex(g_vertex *v, g_free_func free_vertex, g_free_func free_edge);
void g_delete_edge(g_edge *e, g_free_func free_edge);

inline lsList g_get_vertices(g_graph *g) { return g->vertices; }
inline lsList g_get_edges(g_graph *g) { return g->edges; }
inline lsList g_get_in_edges(g_vertex *v) { return v->in_edges; }
inline lsList g_get_out_edges(g_vertex *v) { return v->out_edges; }
inline g_vertex *g_e_source(g_edge *e) { return e->source; }
inline g_vertex *g_e_dest(g_edge *e) { return e->dest; }

// Depth-first order: a new array (array_free) of g_vertex *, every vertex
// after all vertices with an edge into it. The search starts from each
// vertex in creation order and visits the sources of its in-edges in list
// order before the vertex itself. A cycle gives null.
array_t *g_dfs(g_graph *g);
// Whether the graph has no directed cycle (a self-loop is a cycle).
bool g_is_cycle_free(g_graph *g);
// Checks every link between the graph, its vertices and its edges; a broken
// link prints "g_check: %s\n" on standard error and aborts. Each vertex
// without any edge prints "Warning: g_check: Unconnected vertex\n" on
// standard error, and the check goes on.
void g_check(g_graph *g);

#define foreach_vertex(g, gen, v) lsForeachItem(g_get_vertices(g), gen, v)
#define foreach_edge(g, gen, e) lsForeachItem(g_get_edges(g), gen, e)
#define foreach_in_edge(v, gen, e) lsForeachItem(g_get_in_edges(v), gen, e)
#define foreach_out_edge(v, gen, e) lsForeachItem(g_get_out_edges(v), gen, e)
