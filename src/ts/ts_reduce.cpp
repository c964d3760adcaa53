// Structural net reductions around the traversal: a copy of the STG whose
// net is shrunk by fusing series and parallel places and transitions and by
// dropping self-loops (only capacity-1 places, non-inhibitor places, arcs of
// weight 1), with a record per removed place from which the reachable set of
// the reduced net is expanded back to the full net (newest record first).
//
// Exports: astg_copy_for_reductions, astg_free_reduced_copy, pn_reduce,
// pn_record_reduction, pn_restore_reductions, pn_free_place_data.
#include "shell/shell.h"
#include "ts/ts_int.h"

// ---------------------------------------------------------------- the copy

void pn_free_place_data(void *data) {
  if (data == nullptr) return;
  util_free(data);
}

astg *astg_copy_for_reductions(astg *stg) {
  astg *copy = ALLOC(astg, 1);
  *copy = *stg;
  copy->net = pn_copy(stg->net, nullptr, nullptr, nullptr, nullptr, nullptr);
  copy->trans_rel = nullptr;
  copy->reachable = nullptr;
  copy->initial = nullptr;
  // pn_copy copies the places in list order: walk both lists together.
  lsCursor original_gen = lsStart(pn_get_places(stg->net));
  lsCursor copy_gen = lsStart(pn_get_places(copy->net));
  pn_place *original;
  pn_place *place;
  while (lsNext(original_gen, reinterpret_cast<lsGeneric *>(&original), LS_NH) == LS_OK &&
         lsNext(copy_gen, reinterpret_cast<lsGeneric *>(&place), LS_NH) == LS_OK) {
    astg_place_info *info = ALLOC(astg_place_info, 1);
    *info = *ts_place_info(original);
    info->origin = original;
    info->overflow = nullptr;
    place->user_data = info;
  }
  lsFinish(original_gen);
  lsFinish(copy_gen);
  return copy;
}

void astg_free_reduced_copy(astg *copy) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  lsCursor gen;
  pn_place *place;
  lsForeachItem(pn_get_places(copy->net), gen, place) bdd_free(mgr, ts_place_info(place)->overflow);
  // The transitions' labels and the arcs' weights belong to the unreduced net.
  pn_free(copy->net, nullptr, pn_free_place_data, nullptr, nullptr, nullptr);
  tr_part_free(mgr, copy->trans_rel);
  bdd_free(mgr, copy->initial);
  bdd_free(mgr, copy->reachable);
  FREE(copy);
}

// ---------------------------------------------------------------- records

void pn_record_reduction(lsList list, int kind, bdd_handle cube, bdd_handle set1, bdd_handle set2) {
  pn_reduction *record = ALLOC(pn_reduction, 1);
  record->kind = kind;
  record->cube = bdd_retain(kvn_bdd_mgr, cube);
  record->set1 = bdd_retain(kvn_bdd_mgr, set1);
  record->set2 = bdd_retain(kvn_bdd_mgr, set2);
  lsNewBegin(list, record, LS_NH);
}

// ---------------------------------------------------------------- structure helpers

namespace {

bdd_mgr *manager() { return kvn_bdd_mgr; }

// The single present bit of a capacity-1 place.
bdd_handle bit_of(pn_place *place) { return ts_place_info(place)->x_bits[0]; }

pn_edge *first_edge(lsList edges) {
  pn_edge *edge = nullptr;
  lsFirstItem(edges, reinterpret_cast<lsGeneric *>(&edge), LS_NH);
  return edge;
}

int n_in(pn_vertex *vertex) { return lsLength(vertex->in_edges); }
int n_out(pn_vertex *vertex) { return lsLength(vertex->out_edges); }

bool plain_place(pn_place *place) {
  astg_place_info *info = ts_place_info(place);
  return info->capacity == 1 && !info->inhibitor;
}

// One input and one output arc, both of weight 1.
bool one_in_one_out(pn_vertex *vertex) {
  return n_in(vertex) == 1 && n_out(vertex) == 1 && astg_arc_weight(first_edge(vertex->in_edges)) == 1 &&
         astg_arc_weight(first_edge(vertex->out_edges)) == 1;
}

int n_places(astg *copy) { return lsLength(pn_get_places(copy->net)); }

void delete_place(pn_place *place) { pn_delete_place(place, pn_free_place_data, nullptr, nullptr); }
void delete_trans(pn_trans *trans) { pn_delete_trans(trans, nullptr, nullptr, nullptr); }

// An arc from `place` to `trans` sharing the weight data of `model`.
void add_shared_arc(pn_place *place, pn_trans *trans, pn_edge *model) {
  pn_edge *edge = pn_add_edge_pt(place, trans);
  edge->user_data = model->user_data;
}

// ---------------------------------------------------------------- place phase

// Self-loop place with one token: recorded and removed.
bool eliminate_self_loop_place(lsList records, pn_place *place) {
  kvn_log(4, "Elimination of self-loop place");
  bdd_handle zero = bdd_const_zero(manager());
  pn_record_reduction(records, PN_RED_SELF_LOOP_PLACE, bit_of(place), zero, zero);
  delete_place(place);
  return true;
}

// Fusion of series transitions T1 -> P -> T2 into T2, when admissible.
bool fuse_series_transitions(lsList records, pn_place *place, pn_trans *t1, pn_trans *t2) {
  if (n_out(t1) != 1 || n_in(t2) != 1 || ts_place_info(place)->tokens != 0) return false;
  lsCursor gen;
  pn_edge *edge;
  bool admissible = true;
  lsForeachItem(t1->in_edges, gen, edge) {
    if (astg_arc_weight(edge) != 1 || !plain_place(pn_e_source_place(edge))) admissible = false;
  }
  lsForeachItem(t2->out_edges, gen, edge) {
    if (ts_place_info(pn_e_dest_place(edge))->inhibitor) admissible = false;
  }
  if (!admissible) return false;

  kvn_log(4, "Fusion of series transitions");
  bdd_mgr *mgr = manager();
  bdd_handle all_marked = bdd_const_one(mgr);
  bdd_handle all_empty = bdd_const_one(mgr);
  lsForeachItem(t1->in_edges, gen, edge) {
    pn_place *input = pn_e_source_place(edge);
    add_shared_arc(input, t2, edge);
    ts_and_in(mgr, &all_marked, bit_of(input));
    ts_and_take(mgr, &all_empty, bdd_negation(mgr, bit_of(input)));
  }
  bdd_handle set1 = bdd_if_then_else(mgr, bit_of(place), all_empty, all_marked);
  bdd_handle set2 = bdd_negation(mgr, bit_of(place));
  pn_record_reduction(records, PN_RED_SERIES_TRANS, all_marked, set1, set2);
  bdd_free(mgr, all_marked);
  bdd_free(mgr, all_empty);
  bdd_free(mgr, set1);
  bdd_free(mgr, set2);
  delete_place(place);
  delete_trans(t1);
  return true;
}

// Fusion of a parallel place Q (between the same T1 and T2) into P.
bool fuse_parallel_places(lsList records, pn_place *place, pn_trans *t1, pn_trans *t2) {
  astg_place_info *info = ts_place_info(place);
  // The first such place in place list order: the smallest id among the
  // output places of T1 (ids grow along the list).
  pn_place *twin = nullptr;
  lsCursor gen;
  pn_edge *edge;
  lsForeachItem(t1->out_edges, gen, edge) {
    pn_place *other = pn_e_dest_place(edge);
    if (other == place || !one_in_one_out(other)) continue;
    astg_place_info *other_info = ts_place_info(other);
    if (other_info->capacity != info->capacity || other_info->tokens != info->tokens || other_info->inhibitor) continue;
    if (pn_e_dest_trans(first_edge(other->out_edges)) != t2) continue;
    if (twin == nullptr || other->id < twin->id) twin = other;
  }
  if (twin == nullptr) return false;

  kvn_log(4, "Fusion of parallel places");
  bdd_mgr *mgr = manager();
  bdd_handle both = bdd_conjunction(mgr, bit_of(place), bit_of(twin));
  bdd_handle neither = bdd_negated_disjunction(mgr, bit_of(place), bit_of(twin));
  pn_record_reduction(records, PN_RED_PARALLEL_PLACES, bdd_const_zero(mgr), both, neither);
  bdd_free(mgr, both);
  bdd_free(mgr, neither);
  if (ts_place_info(twin)->value_place) info->value_place = 1;
  delete_place(twin);
  return true;
}

bool place_phase(astg *copy, lsList records) {
  lsCursor gen;
  pn_place *place;
  lsForeachItem(pn_get_places(copy->net), gen, place) {
    if (!plain_place(place) || !one_in_one_out(place)) continue;
    pn_trans *t1 = pn_e_source_trans(first_edge(place->in_edges));
    pn_trans *t2 = pn_e_dest_trans(first_edge(place->out_edges));
    bool applied;
    if (t1 == t2) {
      applied = ts_place_info(place)->tokens == 1 && eliminate_self_loop_place(records, place);
    } else {
      applied = fuse_series_transitions(records, place, t1, t2) || fuse_parallel_places(records, place, t1, t2);
    }
    if (applied) {
      lsFinish(gen);
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------- transition phase

// Fusion of series places P1 -> T -> P2 into P1.
void fuse_series_places(lsList records, pn_trans *trans, pn_place *p1, pn_place *p2) {
  kvn_log(4, "Fusion of series places");
  bdd_mgr *mgr = manager();
  bdd_handle exactly_one = bdd_exclusive_or(mgr, bit_of(p1), bit_of(p2));
  bdd_handle neither = bdd_negated_disjunction(mgr, bit_of(p1), bit_of(p2));
  pn_record_reduction(records, PN_RED_SERIES_PLACES, bit_of(p1), exactly_one, neither);
  bdd_free(mgr, exactly_one);
  bdd_free(mgr, neither);
  lsCursor gen;
  pn_edge *edge;
  lsForeachItem(p2->out_edges, gen, edge) add_shared_arc(p1, pn_e_dest_trans(edge), edge);
  if (ts_place_info(p2)->value_place) ts_place_info(p1)->value_place = 1;
  delete_place(p2);
  delete_trans(trans);
}

// Deletes the first other transition (transition list order: smallest id)
// with one arc of weight 1 from P1 and one to P2; false when there is none.
bool fuse_parallel_transitions(pn_trans *trans, pn_place *p1, pn_place *p2) {
  pn_trans *twin = nullptr;
  lsCursor gen;
  pn_edge *edge;
  lsForeachItem(p1->out_edges, gen, edge) {
    pn_trans *other = pn_e_dest_trans(edge);
    if (other == trans || !one_in_one_out(other)) continue;
    if (pn_e_dest_place(first_edge(other->out_edges)) != p2) continue;
    if (twin == nullptr || other->id < twin->id) twin = other;
  }
  if (twin == nullptr) return false;
  kvn_log(4, "Fusion of parallel transitions");
  delete_trans(twin);
  return true;
}

bool transition_phase(astg *copy, lsList records) {
  lsCursor gen;
  pn_trans *trans;
  lsForeachItem(pn_get_trans(copy->net), gen, trans) {
    if (!one_in_one_out(trans)) continue;
    pn_place *p1 = pn_e_source_place(first_edge(trans->in_edges));
    pn_place *p2 = pn_e_dest_place(first_edge(trans->out_edges));
    if (ts_place_info(p1)->inhibitor || ts_place_info(p2)->inhibitor) continue;
    bool applied = false;
    if (p1 == p2) {
      kvn_log(4, "Elimination of self-loop transition ...");
      delete_trans(trans);
      applied = true;
    } else if (ts_place_info(p1)->capacity == 1 && ts_place_info(p2)->capacity == 1 &&
               ts_place_info(p2)->tokens == 0) {
      if (n_in(p2) == 1 && n_out(p1) == 1) {
        fuse_series_places(records, trans, p1, p2);
        applied = true;
      } else {
        applied = fuse_parallel_transitions(trans, p1, p2);
      }
    }
    if (applied) {
      lsFinish(gen);
      return true;
    }
  }
  return false;
}

}  // namespace

lsList pn_reduce(astg *copy) {
  kvn_log(1, "PN reductions ...");
  lsList records = lsCreate();
  while (n_places(copy) >= 2) {
    bool applied = place_phase(copy, records);
    if (n_places(copy) > 1 && transition_phase(copy, records)) applied = true;
    if (!applied) break;
  }
  kvn_log(1, "The PN has been reduced to %d places and %d transitions", n_places(copy),
          lsLength(pn_get_trans(copy->net)));
  return records;
}

// ---------------------------------------------------------------- restoration

namespace {

// cof(f, c) AND g, a new reference.
bdd_handle cofactor_and(bdd_mgr *mgr, bdd_handle f, bdd_handle care, bdd_handle g) {
  bdd_handle cofactor = bdd_cofactor(mgr, f, care);
  bdd_handle result = bdd_conjunction(mgr, cofactor, g);
  bdd_free(mgr, cofactor);
  return result;
}

bdd_handle restore_one(bdd_mgr *mgr, const pn_reduction *record, bdd_handle reached) {
  bdd_handle result = nullptr;
  switch (record->kind) {
    case PN_RED_SERIES_PLACES: {
      bdd_handle not_cube = bdd_negation(mgr, record->cube);
      result = cofactor_and(mgr, reached, record->cube, record->set1);
      ts_or_take(mgr, &result, cofactor_and(mgr, reached, not_cube, record->set2));
      bdd_free(mgr, not_cube);
      break;
    }
    case PN_RED_PARALLEL_PLACES: {
      result = bdd_conjunction(mgr, reached, record->set1);
      ts_or_take(mgr, &result, bdd_conjunction(mgr, reached, record->set2));
      break;
    }
    case PN_RED_SERIES_TRANS: {
      result = kvn_bdd_and_not(mgr, record->cube, reached);
      ts_and_in(mgr, &result, record->set2);
      ts_or_take(mgr, &result, cofactor_and(mgr, reached, record->cube, record->set1));
      break;
    }
    case PN_RED_SELF_LOOP_PLACE:
      result = bdd_conjunction(mgr, reached, record->cube);
      break;
    default:
      kvn_internal_error("unknown reduction");
  }
  return result;
}

}  // namespace

bdd_handle pn_restore_reductions(lsList list, bdd_handle reached) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  kvn_log(1, "Restoring reductions ...");
  bdd_handle result = bdd_retain(mgr, reached);
  pn_reduction *record;
  while (lsDelBegin(list, reinterpret_cast<lsGeneric *>(&record)) == LS_OK) {
    bdd_handle restored = restore_one(mgr, record, result);
    bdd_free(mgr, result);
    result = restored;
    bdd_free(mgr, record->cube);
    bdd_free(mgr, record->set1);
    bdd_free(mgr, record->set2);
    FREE(record);
  }
  return result;
}
