// The Petri-net graph package: a bipartite graph of places and transitions
// with directed edges, one user word per element. Every place, transition
// and edge of every net draws its id from one process-wide counter that is
// never reset. Every failed check prints the package's fatal-error form and
// aborts.
//
// Each edge keeps the handles of its items in its source's out-edges and its
// destination's in-edges, so unlinking an edge is O(1); since an edge is in
// each incidence list exactly once this removes the same item a walk from
// the front would.
//
// Exports: pn_new, pn_add_place, pn_add_trans, pn_add_edge_pt,
// pn_add_edge_tp, pn_delete_edge_pt, pn_delete_edge_tp, pn_delete_place,
// pn_delete_trans, pn_copy, pn_free and the accessors.
#include <unordered_map>

#include "stg/stg_int.h"

namespace {

// The one id counter of all nets.
int pn_next_id = 0;

// The condition is evaluated exactly once, and several callers put list insertions and removals
// inside it, so it must stay compiled in even if failures were no longer reported.
#define PN_CHECK(cond, message) \
  do {                          \
    if (!(cond)) KIT_CHECK_FAIL(message); \
  } while (0)

// Places and transitions share this construction. The vertex begins with a null user word and
// empty incidence lists; callers fill in the word afterwards, as pn_copy does.
template <typename Vertex>
Vertex *pn_new_vertex(petri_net *net, lsList net_list, const char *cant_add) {
  Vertex *vertex = ALLOC(Vertex, 1);
  vertex->user_data = nullptr;
  vertex->net = net;
  vertex->in_edges = lsCreate();
  vertex->out_edges = lsCreate();
  vertex->id = pn_next_id++;
  // The stored handle is what later lets pn_delete_vertex take the vertex out of the net's list
  // without searching for it.
  PN_CHECK(lsNewEnd(net_list, vertex, &vertex->handle) == LS_OK, cant_add);
  return vertex;
}

pn_edge *pn_new_edge(pn_vertex *source, pn_vertex *dest, lsList net_list) {
  PN_CHECK(source != nullptr && dest != nullptr, "pn_add_edge: Null place or transition");
  // An edge sits in one net's edge list but in the incidence lists of both ends. If the ends were
  // in different nets, freeing one net would leave the other with a pointer to a freed edge.
  PN_CHECK(source->net == dest->net, "pn_add_edge: Edge connects different petri_nets");
  pn_edge *edge = ALLOC(pn_edge, 1);
  edge->user_data = nullptr;
  edge->source = source;
  edge->dest = dest;
  edge->id = pn_next_id++;
  // The edge enters three lists: the net's, the source's out-edges and the destination's in-edges.
  // Each gives back its own handle, and a deletion has to go through all three before the edge is
  // freed.
  lsNewEnd(net_list, edge, &edge->handle);
  lsNewEnd(source->out_edges, edge, &edge->source_handle);
  lsNewEnd(dest->in_edges, edge, &edge->dest_handle);
  return edge;
}

// Unlinks an edge from one incidence list through its stored handle.
void pn_del_from_list(lsHandle handle) {
  lsGeneric item;
  PN_CHECK(lsRemoveItem(handle, &item) == LS_OK, "pn_del_from_list: Can't remove edge");
}

// Serves both edge directions. The edge leaves its lists before the callback gets its user word,
// and the edge itself is freed last; with a null callback the word is left untouched.
void pn_delete_edge(pn_edge *edge, pn_free_fn free_data) {
  PN_CHECK(edge != nullptr, "pn_delete_edge: Null edge");
  pn_del_from_list(edge->source_handle);
  pn_del_from_list(edge->dest_handle);
  lsGeneric item;
  lsRemoveItem(edge->handle, &item);
  if (free_data) free_data(edge->user_data);
  FREE(edge);
}

// Deletes every edge of `edges` (the vertex's own incidence list): each
// leaves the neighbour's list (through `neighbour_handle`), gets the
// callback, leaves the net's list and is freed.
void pn_delete_incident(lsList edges, bool vertex_is_source, pn_free_fn free_data, const char *cant_remove) {
  lsGeneric item;
  lsCursor gen = lsStart(edges);
  // The walked list itself is not changed, which keeps the cursor valid. Its items point to freed
  // edges afterwards, so the caller has to destroy the list without looking at them.
  while (lsNext(gen, &item, LS_NH) == LS_OK) {
    pn_edge *edge = static_cast<pn_edge *>(item);
    // When the vertex is the source, the neighbour is the destination and holds the edge among its
    // in-edges, hence dest_handle; for an in-edge it is the other way round.
    pn_del_from_list(vertex_is_source ? edge->dest_handle : edge->source_handle);
    if (free_data) free_data(edge->user_data);
    lsGeneric removed;
    PN_CHECK(lsRemoveItem(edge->handle, &removed) == LS_OK, cant_remove);
    FREE(edge);
  }
  lsFinish(gen);
}

void pn_delete_vertex(pn_vertex *vertex, pn_free_fn free_vertex, pn_free_fn free_in, pn_free_fn free_out,
                      const char *cant_remove) {
  // The vertex's word is released first, while its edges are still attached; then come the
  // in-edges, the out-edges and the vertex itself.
  if (free_vertex) free_vertex(vertex->user_data);
  pn_delete_incident(vertex->in_edges, false, free_in, cant_remove);
  pn_delete_incident(vertex->out_edges, true, free_out, cant_remove);
  // A null callback frees just the list, because the edges it names are already gone.
  lsDestroy(vertex->in_edges, nullptr);
  lsDestroy(vertex->out_edges, nullptr);
  lsGeneric item;
  lsRemoveItem(vertex->handle, &item);
  FREE(vertex);
}

// Without a copy function both nets share the same word, so at most one of them may then be freed
// with a callback that releases it.
void *pn_copy_word(pn_copy_fn copy, void *word) { return copy ? copy(word) : word; }

}  // namespace

petri_net *pn_new() {
  petri_net *net = ALLOC(petri_net, 1);
  net->user_data = nullptr;
  net->places = lsCreate();
  net->trans = lsCreate();
  net->edges_pt = lsCreate();
  net->edges_tp = lsCreate();
  return net;
}

pn_place *pn_add_place(petri_net *net) {
  PN_CHECK(net != nullptr, "pn_add_place: Null petri_net");
  return pn_new_vertex<pn_place>(net, net->places, "pn_add_place: Can't add place");
}

pn_trans *pn_add_trans(petri_net *net) {
  PN_CHECK(net != nullptr, "pn_add_trans: Null petri_net");
  return pn_new_vertex<pn_trans>(net, net->trans, "pn_add_trans: Can't add trans");
}

pn_edge *pn_add_edge_pt(pn_place *place, pn_trans *trans) {
  // Checked here as well as in pn_new_edge, because place->net is read to choose the edge list
  // before that call is made.
  PN_CHECK(place != nullptr && trans != nullptr, "pn_add_edge: Null place or transition");
  return pn_new_edge(place, trans, place->net->edges_pt);
}

pn_edge *pn_add_edge_tp(pn_trans *trans, pn_place *place) {
  PN_CHECK(place != nullptr && trans != nullptr, "pn_add_edge: Null place or transition");
  return pn_new_edge(trans, place, trans->net->edges_tp);
}

void pn_delete_edge_pt(pn_edge *edge, pn_free_fn free_data) { pn_delete_edge(edge, free_data); }

void pn_delete_edge_tp(pn_edge *edge, pn_free_fn free_data) { pn_delete_edge(edge, free_data); }

void pn_delete_place(pn_place *place, pn_free_fn free_place, pn_free_fn free_pt, pn_free_fn free_tp) {
  PN_CHECK(place != nullptr, "pn_delete_place: Null place");
  // A place's in-edges come from transitions and its out-edges go to transitions, so free_tp is
  // passed for the in-edges and free_pt for the out-edges.
  pn_delete_vertex(place, free_place, free_tp, free_pt, "pn_delete_place: Can't remove edge from petri_net");
}

void pn_delete_trans(pn_trans *trans, pn_free_fn free_trans, pn_free_fn free_pt, pn_free_fn free_tp) {
  PN_CHECK(trans != nullptr, "pn_delete_trans: Null trans");
  // The reverse of pn_delete_place: a transition's in-edges are the place-to-transition ones.
  pn_delete_vertex(trans, free_trans, free_pt, free_tp, "pn_delete_trans: Can't remove edge from petri_net");
}

// Copies vertices before edges, since each new edge needs both new ends. Ids are not carried over:
// if two places, a transition and one edge took ids 0 to 3, an immediate copy takes 4 to 7. A null
// net gives a new empty net.
petri_net *pn_copy(petri_net *net, pn_copy_fn copy_net, pn_copy_fn copy_place, pn_copy_fn copy_trans,
                   pn_copy_fn copy_pt, pn_copy_fn copy_tp) {
  petri_net *copy = pn_new();
  if (net == nullptr) return copy;
  copy->user_data = pn_copy_word(copy_net, net->user_data);
  // Old vertex -> its copy; only looked up, never walked.
  std::unordered_map<const pn_vertex *, pn_vertex *> copies;
  lsCursor gen;
  pn_place *place;
  lsForeachItem(net->places, gen, place) {
    pn_place *new_place = pn_add_place(copy);
    new_place->user_data = pn_copy_word(copy_place, place->user_data);
    copies[place] = new_place;
  }
  pn_trans *trans;
  lsForeachItem(net->trans, gen, trans) {
    pn_trans *new_trans = pn_add_trans(copy);
    new_trans->user_data = pn_copy_word(copy_trans, trans->user_data);
    copies[trans] = new_trans;
  }
  pn_edge *edge;
  lsForeachItem(net->edges_pt, gen, edge) {
    // The casts hold because edges_pt is filled only by pn_add_edge_pt. An end that is not in the
    // net's own lists makes at() throw.
    pn_edge *new_edge = pn_add_edge_pt(static_cast<pn_place *>(copies.at(edge->source)),
                                       static_cast<pn_trans *>(copies.at(edge->dest)));
    new_edge->user_data = pn_copy_word(copy_pt, edge->user_data);
  }
  lsForeachItem(net->edges_tp, gen, edge) {
    pn_edge *new_edge = pn_add_edge_tp(static_cast<pn_trans *>(copies.at(edge->source)),
                                       static_cast<pn_place *>(copies.at(edge->dest)));
    new_edge->user_data = pn_copy_word(copy_tp, edge->user_data);
  }
  return copy;
}

namespace {

// Drops whole lists rather than unlinking item by item. The incidence lists go without their
// edges, which pn_free_edges releases from the net's lists.
void pn_free_vertices(lsList vertices, pn_free_fn free_data) {
  lsCursor gen;
  pn_vertex *vertex;
  lsForeachItem(vertices, gen, vertex) {
    if (free_data) free_data(vertex->user_data);
    lsDestroy(vertex->in_edges, nullptr);
    lsDestroy(vertex->out_edges, nullptr);
    FREE(vertex);
  }
  lsDestroy(vertices, nullptr);
}

void pn_free_edges(lsList edges, pn_free_fn free_data) {
  lsCursor gen;
  pn_edge *edge;
  // The source and dest pointers already dangle when pn_free gets here, so this loop must not
  // follow them.
  lsForeachItem(edges, gen, edge) {
    if (free_data) free_data(edge->user_data);
    FREE(edge);
  }
  lsDestroy(edges, nullptr);
}

}  // namespace

// A null callback leaves that kind of user word to the caller.
void pn_free(petri_net *net, pn_free_fn free_net, pn_free_fn free_place, pn_free_fn free_trans,
             pn_free_fn free_pt, pn_free_fn free_tp) {
  if (net == nullptr) return;
  if (free_net) free_net(net->user_data);
  pn_free_vertices(net->places, free_place);
  pn_free_vertices(net->trans, free_trans);
  pn_free_edges(net->edges_pt, free_pt);
  pn_free_edges(net->edges_tp, free_tp);
  FREE(net);
}

// Hands out the net's own list, not a copy: later additions and deletions show in it, and the
// caller must not destroy it. The other list accessors work the same way.
lsList pn_get_places(petri_net *net) {
  PN_CHECK(net != nullptr, "pn_get_places: Null petri_net");
  return net->places;
}

lsList pn_get_trans(petri_net *net) {
  PN_CHECK(net != nullptr, "pn_get_trans: Null petri_net");
  return net->trans;
}

lsList pn_get_edges_pt(petri_net *net) {
  PN_CHECK(net != nullptr, "pn_get_edges_pt: Null petri net");
  return net->edges_pt;
}

lsList pn_get_edges_tp(petri_net *net) {
  PN_CHECK(net != nullptr, "pn_get_edges_tp: Null petri net");
  return net->edges_tp;
}

lsList pn_get_in_edges_of_place(pn_place *place) {
  PN_CHECK(place != nullptr, "pn_get_in_edges_of_place: Null vertex");
  return place->in_edges;
}

lsList pn_get_in_edges_of_trans(pn_trans *trans) {
  PN_CHECK(trans != nullptr, "pn_get_in_edges_of_trans: Null vertex");
  return trans->in_edges;
}

lsList pn_get_out_edges_of_place(pn_place *place) {
  PN_CHECK(place != nullptr, "pn_get_out_edges_of_place: Null vertex");
  return place->out_edges;
}

lsList pn_get_out_edges_of_trans(pn_trans *trans) {
  PN_CHECK(trans != nullptr, "pn_get_out_edges_of_trans: Null vertex");
  return trans->out_edges;
}

// The cast is unchecked, so the edge must run from a place to a transition; the other end
// accessors likewise rely on the right direction.
pn_place *pn_e_source_place(pn_edge *edge_pt) {
  PN_CHECK(edge_pt != nullptr, "pn_e_source_place: Null edge");
  return static_cast<pn_place *>(edge_pt->source);
}

pn_trans *pn_e_source_trans(pn_edge *edge_tp) {
  PN_CHECK(edge_tp != nullptr, "pn_e_source_trans: Null edge");
  return static_cast<pn_trans *>(edge_tp->source);
}

pn_place *pn_e_dest_place(pn_edge *edge_tp) {
  PN_CHECK(edge_tp != nullptr, "pn_e_dest_place: Null edge");
  return static_cast<pn_place *>(edge_tp->dest);
}

pn_trans *pn_e_dest_trans(pn_edge *edge_pt) {
  PN_CHECK(edge_pt != nullptr, "pn_e_dest_trans: Null edge");
  return static_cast<pn_trans *>(edge_pt->dest);
}

petri_net *pn_place_petri_net(pn_place *place) {
  PN_CHECK(place != nullptr, "pn_place_petri_net: Null place");
  return place->net;
}

petri_net *pn_trans_petri_net(pn_trans *trans) {
  PN_CHECK(trans != nullptr, "pn_trans_petri_net: Null trans");
  return trans->net;
}
