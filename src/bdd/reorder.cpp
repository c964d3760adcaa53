// Dynamic reordering in place: the exchange of two adjacent levels (only
// the upper-level vertices that depend on the lower variable are rewritten,
// so no handle changes), the exchange of two adjacent blocks, windows of
// three and sifting over the children of reorderable blocks, the method
// selection and the driver that turns the counts into "callers' references
// plus one per parent" for the exchanges and back.
//
// Exports: bdd_exchange_aux, bdd_nuke_internal_references,
// bdd_set_reorder_method, bdd_sift_method, bdd_window3_method,
// bdd_adaptive_sift, bdd_sift_all_blocks, bdd_reorder_now.
#include <algorithm>
#include <vector>

#include "bdd/bdd_int.h"

// During a reordering run (tracking set) every vertex whose counts fall to
// zero is listed in the work's `pending` (and marked, bit 7 of its
// temp_refs, free outside a collection, so that it is listed once), so that
// an exchange frees the dead vertices of its two levels without scanning
// them: while the driver holds the parents' references, a dropped reference
// is the only way a vertex dies. Outside such a run (an exchange called on
// its own) the levels are scanned. The exchanges work on the vertices'
// 32-bit edge references directly.
//
// Most exchanges of a run rewrite nothing: no upper vertex has an edge into
// the lower level. To spare those the scan of the upper level, a run keeps
// for every variable the set of variables that its vertices' edges lead to
// (work->edge_vars), a superset that stays true as the run goes: set in
// full when the run starts, made exact again by each scan of a level, and
// widened by every edge an exchange makes. A vertex that changes variable
// changes the target of its parents' edges too, and its parents are not
// known: so a variable's set is trusted for a lower variable only when no
// vertex moved into that variable since the set was last made exact (the
// run's exchanges are numbered for this). An exchange whose upper variable
// has no edge into the lower one leaves the vertices as they are and skips
// the scan; the outcome is the same as the scan's.
namespace {

constexpr uint8_t LISTED = 0x80;
constexpr uint8_t TEMP_COUNT = 0x7f;
// The edge sets are kept for up to this many variables (a square bit table).
constexpr int EDGE_SET_LIMIT = 2048;

inline uint64_t *edge_row(bdd_work *work, int id) {
  return work->edge_vars.data() + static_cast<size_t>(id) * work->edge_row_words;
}
inline void note_edge(uint64_t *row, int target) { row[target >> 6] |= uint64_t(1) << (target & 63); }
inline bool has_edge(const uint64_t *row, int target) { return (row[target >> 6] >> (target & 63)) & 1; }

inline bool dead(const bdd_vertex *v) { return v->ext_refs == 0 && (v->temp_refs & TEMP_COUNT) == 0; }

void reorder_ref_children(bdd_vertex *v);
void reorder_unref_dead(bdd_work *work, bdd_vertex *v);

// One reference more during reordering; a vertex just made (no counts)
// also references its children. The common case, a vertex that already
// had counts, stays in line; only a revived vertex costs a call.
inline void reorder_ref(bdd_vertex *v) {
  const bool was_dead = dead(v);
  bdd_ext_inc(v);
  if (was_dead && v->var_id != 0) reorder_ref_children(v);
}
void reorder_ref_children(bdd_vertex *v) {
  reorder_ref(bdd_ref_vertex(v->then_ref));
  reorder_ref(bdd_ref_vertex(v->else_ref));
}

// One reference less; a vertex left without counts gives up its children's
// (and is listed as possibly dead), out of line.
inline void reorder_unref(bdd_work *work, bdd_vertex *v) {
  if (v->ext_refs == 255) return;
  v->ext_refs--;
  if (dead(v) && v->var_id != 0) reorder_unref_dead(work, v);
}
void reorder_unref_dead(bdd_work *work, bdd_vertex *v) {
  if (work->tracking && !(v->temp_refs & LISTED)) {
    v->temp_refs |= LISTED;
    work->pending.push_back(v);
  }
  reorder_unref(work, bdd_ref_vertex(v->then_ref));
  reorder_unref(work, bdd_ref_vertex(v->else_ref));
}

// Releases v when it has no counts; says whether it did.
bool release_if_dead(bdd_mgr *mgr, bdd_subtable *table, bdd_vertex *v) {
  if (!dead(v)) return false;
  bdd_vertex_release(mgr, table, v);
  return true;
}

// Frees the vertices of a subtable that have no counts, in the order of a
// walk of the table (buckets in order, each chain from its head).
void free_dead_by_walk(bdd_mgr *mgr, bdd_subtable *table) {
  bdd_unlink_where(table, [&](uint32_t, bdd_vertex *v) { return release_if_dead(mgr, table, v); });
}

// The same for level id: during a reordering run from the listed vertices,
// else by a walk.
void free_dead(bdd_mgr *mgr, int id) {
  bdd_subtable *table = mgr->subtables[id];
  bdd_work *work = mgr->work;
  if (!work || !work->tracking) {
    free_dead_by_walk(mgr, table);
    return;
  }
  // The dead vertices of this level are among the listed ones. Revived
  // ones leave the list; dead ones of other levels stay for their turn.
  // The buckets holding this level's dead are noted in a bit map, which is
  // then read in bucket order, freeing the dead of each noted chain from
  // its head: the order of a walk, without reading the live vertices of
  // the other buckets.
  std::vector<bdd_vertex *> &pending = work->pending;
  std::vector<uint64_t> &noted = work->noted_buckets;
  const long slots = table->slot_count;
  noted.assign(static_cast<size_t>((slots + 63) / 64), 0);
  size_t kept = 0;
  bool any = false;
  for (bdd_vertex *v : pending) {
    if (!dead(v)) {
      v->temp_refs &= TEMP_COUNT;
    } else if (v->var_id == id) {
      v->temp_refs &= TEMP_COUNT;
      unsigned slot = bdd_unique_hash(v->then_ref, v->else_ref, slots);
      noted[slot >> 6] |= uint64_t(1) << (slot & 63);
      any = true;
    } else {
      pending[kept++] = v;
    }
  }
  pending.resize(kept);
  if (!any) return;
  for (size_t w = 0; w < noted.size(); w++) {
    for (uint64_t bits = noted[w]; bits; bits &= bits - 1) {
      bdd_unlink_in_chain(&table->buckets[w * 64 + static_cast<size_t>(__builtin_ctzll(bits))],
                          [&](uint32_t, bdd_vertex *v) { return release_if_dead(mgr, table, v); });
    }
  }
}

// The edge to the vertex (id, t, e) with the complement rule, made when
// missing.
uint32_t find_node(bdd_mgr *mgr, int id, uint32_t t, uint32_t e) {
  uint32_t c = t & 1;
  return (bdd_record_number(bdd_subtable_find_or_add_refs(mgr, id, t ^ c, e ^ c)) << 1) | c;
}

// Asks for v's children to be fetched into the cache.
inline void fetch_children(const bdd_vertex *v) {
  __builtin_prefetch(bdd_ref_vertex(v->then_ref));
  __builtin_prefetch(bdd_ref_vertex(v->else_ref));
}

// Lists in work->moving, in walk order, the vertices of the upper table
// that have an edge into level e, and takes them out of their chains;
// notes in row (when given) the variables the other vertices' edges lead
// to. Reading each vertex's children is what costs on a large level (they
// lie anywhere in the arena), so it goes in three passes: the level's
// vertices are gathered (fetching chain heads a few slots ahead), then
// tested (fetching the children a few vertices ahead), then the chosen ones
// are unlinked.
void scan_upper_level(bdd_subtable *upper, int e, bdd_work *work, uint64_t *row) {
  constexpr long AHEAD_HEADS = 32;
  constexpr size_t AHEAD_CHILDREN = 8;
  std::vector<bdd_vertex *> &level = work->level;
  std::vector<bdd_vertex *> &moving = work->moving;
  level.clear();
  const uint32_t *heads = upper->buckets;
  const long slots = upper->slot_count;
  long left = upper->entry_count;
  bdd_for_each_chain(upper, left, [&](long b) {
    if (b + AHEAD_HEADS < slots) __builtin_prefetch(bdd_record_at(heads[b + AHEAD_HEADS]));
    for (bdd_vertex *v = bdd_chain_vertex(heads[b]); v; v = bdd_chain_next(v), left--) level.push_back(v);
  });
  const size_t count = level.size();
  for (size_t i = 0; i < count; i++) {
    if (i + AHEAD_CHILDREN < count) fetch_children(level[i + AHEAD_CHILDREN]);
    bdd_vertex *v = level[i];
    const int then_id = bdd_ref_vertex(v->then_ref)->var_id;
    const int else_id = bdd_ref_vertex(v->else_ref)->var_id;
    if (then_id == e || else_id == e) {
      moving.push_back(v);
    } else if (row) {
      note_edge(row, then_id);
      note_edge(row, else_id);
    }
  }
  // A mover is in the chain of its own slot: find the link that names it.
  for (bdd_vertex *f : moving) {
    const uint32_t n = bdd_record_number(f);
    uint32_t *link = &upper->buckets[bdd_unique_hash(f->then_ref, f->else_ref, slots)];
    while (*link != n) link = &bdd_record_at(*link)->next_ref;
    *link = f->next_ref;
  }
}

// Exchanges the levels at positions p and p + 1.
void exchange_levels(bdd_mgr *mgr, int p) {
  int d = mgr->pos_to_id[p], e = mgr->pos_to_id[p + 1];
  bdd_subtable *upper = mgr->subtables[d], *lower = mgr->subtables[e];
  bdd_work *work = bdd_work_of(mgr);
  // Dead upper vertices go first (as a walk would free them), then the
  // vertices that depend on the lower variable leave their chains.
  free_dead(mgr, d);
  std::vector<bdd_vertex *> &moving = work->moving;
  moving.clear();
  const bool kept = work->tracking && work->edge_row_words > 0;
  uint64_t *const d_row = kept ? edge_row(work, d) : nullptr;
  uint64_t *const e_row = kept ? edge_row(work, e) : nullptr;
  const long now = kept ? ++work->exchange_clock : 0;
  // The set of d can be trusted for e unless vertices moved into e since it
  // was last made exact (their parents' edges then lead into e).
  if (!kept || has_edge(d_row, e) || work->moved_into[e] >= work->row_exact_since[d]) {
    if (kept) {
      std::fill(d_row, d_row + work->edge_row_words, 0);
      work->row_exact_since[d] = now;
    }
    scan_upper_level(upper, e, work, kept ? d_row : nullptr);
  } else {
#ifndef NDEBUG
    bdd_for_each_vertex(upper, [&](bdd_vertex *v) {
      if (bdd_then_vtx(v)->var_id == e || bdd_else_vtx(v)->var_id == e)
        bdd_report_error("bdd_exchange_aux: edge sets out of date");
    });
#endif
  }
  if (kept && !moving.empty()) {
    // New edges: the new upper vertices lead to the lower vertices'
    // children (e's set, trusted only as far as it is: so is d's now) and
    // to the moving vertices' other children (noted below); the moved
    // vertices lead to new upper vertices, and their parents into e.
    for (size_t w = 0; w < work->edge_row_words; w++) d_row[w] |= e_row[w];
    work->row_exact_since[d] = std::min(work->row_exact_since[d], work->row_exact_since[e]);
    note_edge(e_row, d);
    work->moved_into[e] = now;
  }
  // The cofactors by e of an edge r of a moving vertex: r itself when it
  // leads below e, and then an edge of the new vertices of both levels.
  auto cofactors = [&](uint32_t r, uint32_t &r1, uint32_t &r0) {
    const bdd_vertex *v = bdd_ref_vertex(r);
    if (v->var_id == e) {
      r1 = v->then_ref ^ (r & 1);
      r0 = v->else_ref ^ (r & 1);
      return;
    }
    r1 = r0 = r;
    if (kept) {
      note_edge(d_row, v->var_id);
      note_edge(e_row, v->var_id);
    }
  };
  // The children of the vertex a few places on are fetched ahead: the
  // loop would otherwise wait on each of them in turn.
  constexpr size_t AHEAD_CHILDREN = 8;
  const size_t moving_count = moving.size();
  for (size_t i = 0; i < moving_count; i++) {
    if (i + AHEAD_CHILDREN < moving_count) fetch_children(moving[i + AHEAD_CHILDREN]);
    bdd_vertex *f = moving[i];
    if (dead(f)) bdd_report_error("bdd_exchange_aux: how did this happen?");
    const uint32_t t = f->then_ref, o = f->else_ref;
    uint32_t t1, t0, o1, o0;
    cofactors(t, t1, t0);
    cofactors(o, o1, o0);
    const uint32_t new_then = t1 == o1 ? t1 : find_node(mgr, d, t1, o1);
    const uint32_t new_else = t0 == o0 ? t0 : find_node(mgr, d, t0, o0);
    reorder_ref(bdd_ref_vertex(new_then));
    reorder_ref(bdd_ref_vertex(new_else));
    reorder_unref(work, bdd_ref_vertex(t));
    reorder_unref(work, bdd_ref_vertex(o));
    f->var_id = static_cast<uint16_t>(e);
    f->then_ref = new_then;
    f->else_ref = new_else;
    bdd_subtable_link(lower, f);
    upper->entry_count--;
    lower->entry_count++;
    if (lower->entry_count > 4L * lower->bucket_count) bdd_subtable_resize(mgr, lower, true);
  }
  bdd_assoc_adjust_last(mgr, d, e, p);
  free_dead(mgr, e);
  mgr->id_to_pos[d] = static_cast<uint16_t>(p + 1);
  mgr->id_to_pos[e] = static_cast<uint16_t>(p);
  mgr->pos_to_id[p] = static_cast<uint16_t>(e);
  mgr->pos_to_id[p + 1] = static_cast<uint16_t>(d);
  mgr->level_exchanges++;
}

int block_size(const bdd_block_rec *block) { return block->last_pos - block->first_pos + 1; }

// Marks window starts lo..hi (those that exist).
void mark_windows(std::vector<char> &marks, int lo, int hi) {
  for (int j = std::max(lo, 0); j <= hi && j < static_cast<int>(marks.size()); j++) marks[j] = 1;
}

// Windows of three over the children of one block.
void window3_block(bdd_mgr *mgr, bdd_block_rec *block) {
  int count = block->child_count;
  if (!block->reorderable || count < 2) return;
  std::vector<char> marks(static_cast<size_t>(count - 1), 1);
  bool improved = true;
  while (improved) {
    improved = false;
    for (int j = 0; j < count - 1; j++) {
      if (!marks[j]) continue;
      bool moved;
      if (j + 2 < count) {
        long sizes[6];
        sizes[0] = mgr->node_count;
        for (int k = 1; k < 6; k++) {
          bdd_exchange_aux(mgr, block->children, (k % 2) ? j : j + 1);
          sizes[k] = mgr->node_count;
        }
        int best = 0;
        for (int k = 1; k < 6; k++)
          if (sizes[k] < sizes[best]) best = k;
        // From state 5: forward through 0 (exchange j+1, then j, ...) or back.
        if (best == 5) {
        } else if (best <= 1) {
          bdd_exchange_aux(mgr, block->children, j + 1);
          if (best == 1) bdd_exchange_aux(mgr, block->children, j);
        } else {
          for (int k = 5; k > best; k--) bdd_exchange_aux(mgr, block->children, (k % 2) ? j : j + 1);
        }
        moved = best != 0;
      } else {
        long before = mgr->node_count;
        bdd_exchange_aux(mgr, block->children, j);
        moved = mgr->node_count < before;
        if (!moved) bdd_exchange_aux(mgr, block->children, j);
      }
      if (!moved) {
        marks[j] = 0;
      } else {
        mark_windows(marks, j - 2, j + 4);
        improved = true;
      }
    }
  }
}

void window3_tree(bdd_mgr *mgr, bdd_block_rec *block) {
  window3_block(mgr, block);
  for (int i = 0; i < block->child_count; i++) window3_tree(mgr, block->children[i]);
}

int index_of(const bdd_block_rec *parent, const bdd_block_rec *child) {
  for (int i = 0; i < parent->child_count; i++)
    if (parent->children[i] == child) return i;
  return -1;
}

// Integer average of vertices per variable of a block.
long block_average(bdd_mgr *mgr, const bdd_block_rec *block) {
  long sum = 0;
  for (int pos = block->first_pos; pos <= block->last_pos; pos++) sum += mgr->subtables[mgr->pos_to_id[pos]]->entry_count;
  return sum / block_size(block);
}

void sift_block(bdd_mgr *mgr, bdd_block_rec *block, double growth) {
  if (!block->reorderable) return;
  std::vector<bdd_block_rec *> work(block->children, block->children + block->child_count);
  bdd_block_rec **children = block->children;
  int count = block->child_count;
  while (!work.empty()) {
    size_t chosen = 0;
    long largest = -1;
    for (size_t k = 0; k < work.size(); k++) {
      long average = block_average(mgr, work[k]);
      if (average > largest) {
        largest = average;
        chosen = k;
      }
    }
    if (largest < 2) break;
    int m = index_of(block, work[chosen]);
    long c = mgr->node_count;
    auto bound = static_cast<long>(growth * static_cast<double>(c));
    if (mgr->node_limit > 0 && mgr->node_limit < bound) bound = mgr->node_limit;
    long best = c;
    int best_index = m, index = m;
    while (index < count - 1 && mgr->node_count <= bound) {
      bdd_exchange_aux(mgr, children, index);
      index++;
      if (mgr->node_count < best) {
        best = mgr->node_count;
        best_index = index;
      }
    }
    while (index > m) {
      bdd_exchange_aux(mgr, children, index - 1);
      index--;
    }
    long size = c;
    while (index > 0 && size <= bound) {
      bdd_exchange_aux(mgr, children, index - 1);
      index--;
      size = mgr->node_count;
      if (size < best) {
        best = size;
        best_index = index;
      }
    }
    while (index < best_index) {
      bdd_exchange_aux(mgr, children, index);
      index++;
    }
    work[chosen] = work.back();
    work.pop_back();
  }
}

void sift_tree(bdd_mgr *mgr, bdd_block_rec *block, double growth) {
  sift_block(mgr, block, growth);
  for (int i = 0; i < block->child_count; i++) sift_tree(mgr, block->children[i], growth);
}

}  // namespace

void bdd_exchange_aux(bdd_mgr *mgr, bdd_block_rec **children, int index) {
  bdd_block_rec *upper = children[index], *lower = children[index + 1];
  int r = block_size(upper), s = block_size(lower), q = lower->first_pos;
  for (int i = 0; i <= r + s - 2; i++) {
    for (int j = std::max(0, i - r + 1); j <= std::min(i, s - 1); j++) exchange_levels(mgr, 2 * j + q - i - 1);
  }
  bdd_block_shift(upper, s);
  bdd_block_shift(lower, -r);
  children[index] = lower;
  children[index + 1] = upper;
}

void bdd_nuke_internal_references(bdd_mgr *mgr) {
  if (!mgr->reorder_fn) return;
  bdd_cache_clear(mgr);
  bdd_work *work = bdd_work_of(mgr);
  const bool keep_edges = mgr->var_count <= EDGE_SET_LIMIT;
  const size_t ids = static_cast<size_t>(mgr->var_count) + 1;
  work->edge_row_words = keep_edges ? (ids + 63) / 64 : 0;
  work->edge_vars.assign(work->edge_row_words * ids, 0);
  work->exchange_clock = 1;
  work->row_exact_since.assign(keep_edges ? ids : 0, 1);
  work->moved_into.assign(keep_edges ? ids : 0, 0);
  for (int pos = 0; pos < mgr->var_count; pos++) {
    int id = mgr->pos_to_id[pos];
    free_dead(mgr, id);
    uint64_t *row = keep_edges ? edge_row(work, id) : nullptr;
    bdd_for_each_vertex(mgr->subtables[id], [&](bdd_vertex *v) {
      bdd_vertex *t = bdd_then_vtx(v), *e = bdd_else_vtx(v);
      bdd_ext_inc(t);
      bdd_ext_inc(e);
      if (row) {
        note_edge(row, t->var_id);
        note_edge(row, e->var_id);
      }
    });
  }
  free_dead(mgr, 0);
  // From here on no vertex has zero counts: the exchanges list those that
  // come to have them.
  work->tracking = true;
  mgr->reorder_fn(mgr);
  work->tracking = false;
  work->edge_vars.clear();
  work->edge_row_words = 0;
  for (bdd_vertex *v : work->pending) v->temp_refs &= TEMP_COUNT;
  work->pending.clear();
  for (int pos = mgr->var_count - 1; pos >= 0; pos--) {
    bdd_for_each_vertex(mgr->subtables[mgr->pos_to_id[pos]], [](bdd_vertex *v) {
      if (dead(v)) bdd_report_error("bdd_nuke_internal_references: what happened?");
      for (bdd_vertex *c : {bdd_then_vtx(v), bdd_else_vtx(v)}) {
        if (c->ext_refs != 255) c->ext_refs--;
      }
    });
  }
}

void bdd_set_reorder_method(bdd_mgr *mgr, bdd_reorder_method method) {
  delete mgr->reorder_data;
  mgr->reorder_data = nullptr;
  mgr->reorder_fn = method;
  if (method == bdd_adaptive_sift) mgr->reorder_data = new double(2.0);
}

void bdd_sift_all_blocks(bdd_mgr *mgr, double growth) { sift_tree(mgr, mgr->root_block, growth); }
void bdd_sift_method(bdd_mgr *mgr) { bdd_sift_all_blocks(mgr, 2.0); }
void bdd_window3_method(bdd_mgr *mgr) { window3_tree(mgr, mgr->root_block); }

void bdd_adaptive_sift(bdd_mgr *mgr) {
  double factor = mgr->reorder_data ? *mgr->reorder_data : 2.0;
  if (factor > 2.0 || mgr->node_count < 10000) factor = 2.0;
  long before = mgr->node_count;
  bdd_sift_all_blocks(mgr, factor);
  if (mgr->reorder_data && before > 0)
    *mgr->reorder_data = 1.0 + 2.0 * static_cast<double>(before - mgr->node_count) / static_cast<double>(before);
}

void bdd_reorder_now(bdd_mgr *mgr) {
  bdd_collect_garbage(mgr);
  bdd_nuke_internal_references(mgr);
}
