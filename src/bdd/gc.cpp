// References and collection: the threshold check run every 100 node
// requests (collection above the threshold, optional reordering inside an
// operation, threshold update, node-limit overflow, cache growth), the
// mark-and-sweep collection (one pass over the levels in order of position,
// no stack), the flush of temporary references and the wholesale reference
// reset between phases.
//
// Exports: bdd_check_threshold, bdd_collect_garbage, bdd_flush_temps,
// bdd_reset_refs, bdd_abort_operation, bdd_fatal_exit,
// bdd_set_threshold_from_count, bdd_doomed_map and bdd_doomed_end (read by
// bdd_word_unmarked).
#include <cstdio>
#include <cstdlib>

#include "bdd/bdd_int.h"
#include "kit/util.h"

namespace {

constexpr uint8_t MARK = 0x80;

// The vertices a collection will free, one bit each by record number: the
// cache's dead tests read this small map instead of the scattered vertices. Rebuilt by every collection; a word outside the
// arena is no vertex of it. The map spans the whole arena, which every
// manager shares, so a collection clears only the words the last one set
// (listed in doomed_words) rather than the whole map.
std::vector<uint64_t> doomed_bits;
std::vector<uint32_t> doomed_words;

}  // namespace

bdd_work *bdd_work_of(bdd_mgr *mgr) {
  if (!mgr->work) mgr->work = new bdd_work;
  return mgr->work;
}

void bdd_work_free(bdd_mgr *mgr) {
  delete mgr->work;
  mgr->work = nullptr;
}

[[noreturn]] void bdd_fatal_exit() {
  fflush(stdout);
  fprintf(stderr, "BDD manager: fatal error\n");
  util_exit(1);
}

void bdd_set_threshold_from_count(bdd_mgr *mgr) {
  long threshold = 2 * mgr->node_count;
  if (threshold < mgr->gc_floor) threshold = mgr->gc_floor;
  if (mgr->node_limit > 0 && mgr->node_limit < threshold) threshold = mgr->node_limit;
  mgr->gc_threshold = threshold;
}

// The collection makes one walk over the vertices: a vertex's mark is final
// when its level is visited (its parents lie above), so the walk marks the
// children of a marked vertex and clears its mark at once, and takes an
// unmarked one out of its chain, flags it (its bit in the map: the
// "unmarked" of the cache's dead tests) and lists it by record number. The
// sweep then frees the listed vertices variable by variable, each level's
// in the order in which the walk met them, so records go back to the pool
// in the same order as a sweep walking the subtables would give them back;
// reading the list, it fetches the records a few places ahead. Each level's
// table shrinks, when it may, right after its vertices are freed.
//
// When the levels lie in the order of their ids and the terminals' level
// holds only the constant (permanent: nothing to free, nothing to shrink),
// the walk meets the levels in the sweep's order. Then the walk frees each
// vertex as it meets it and shrinks each table after its level, with no
// list: the same records go back in the same order, and the table blocks
// are made in the same order, as the cache purge between walk and sweep
// neither makes nor frees any.
void bdd_collect_garbage(bdd_mgr *mgr) {
  bdd_work *work = bdd_work_of(mgr);
  std::vector<uint32_t> &doomed = work->doomed;
  std::vector<std::pair<size_t, size_t>> &range = work->doomed_range;
  uintptr_t arena_start;
  mem_arena_range(&arena_start, &bdd_doomed_end);
  for (uint32_t w : doomed_words) doomed_bits[w] = 0;
  doomed_words.clear();
  doomed_bits.resize(((bdd_doomed_end - bdd_arena_base) >> 10) + 1, 0);
  bdd_doomed_map = doomed_bits.data();
  auto sparse = [](const bdd_subtable *table) {
    return table->entry_count < table->bucket_count && table->prime_pos > 3;
  };
  auto shrink_if_sparse = [&](bdd_subtable *table) {
    if (sparse(table)) bdd_subtable_resize(mgr, table, false);
  };
  bool in_sweep_order = mgr->subtables[0]->entry_count == 1 && !sparse(mgr->subtables[0]);
  for (int pos = 0; in_sweep_order && pos < mgr->var_count; pos++) in_sweep_order = mgr->pos_to_id[pos] == pos + 1;
  if (!in_sweep_order) {
    // Room for every vertex, reserved but touched only as far as it is
    // filled (no growing copies), and given back after the sweep.
    doomed.clear();
    doomed.reserve(static_cast<size_t>(mgr->node_count));
    range.assign(static_cast<size_t>(mgr->var_count) + 1, {0, 0});
  }
  // The children of the live vertices lie anywhere in the arena: their
  // marks are set a few vertices later, once fetched. Children lie below
  // the level being walked, so the marks are all set before their own
  // level is met.
  constexpr unsigned kMarksAhead = 16;
  bdd_vertex *pending[kMarksAhead];
  unsigned pending_head = 0, pending_count = 0;
  auto mark_later = [&](bdd_vertex *child) __attribute__((always_inline)) {
    __builtin_prefetch(child, 1);
    if (pending_count == kMarksAhead) {
      pending[pending_head]->temp_refs |= MARK;
      pending[pending_head] = child;
      pending_head = (pending_head + 1) % kMarksAhead;
    } else {
      pending[(pending_head + pending_count++) % kMarksAhead] = child;
    }
  };
  auto mark_pending = [&]() {
    for (unsigned k = 0; k < pending_count; k++) pending[(pending_head + k) % kMarksAhead]->temp_refs |= MARK;
    pending_head = pending_count = 0;
  };
  auto visit = [&](int id) {
    bdd_subtable *table = mgr->subtables[id];
    const size_t first = doomed.size();
    bdd_unlink_where(table, [&](uint32_t n, bdd_vertex *v) {
      if (v->ext_refs || v->temp_refs) v->temp_refs |= MARK;
      if (v->temp_refs & MARK) {
        if (v->var_id != 0) {
          mark_later(bdd_then_vtx(v));
          mark_later(bdd_else_vtx(v));
        }
        v->temp_refs &= static_cast<uint8_t>(~MARK);
        return false;
      }
      uint64_t &word = doomed_bits[n >> 6];
      if (word == 0) doomed_words.push_back(n >> 6);
      word |= uint64_t(1) << (n & 63);
      if (in_sweep_order) {
        bdd_vertex_release(mgr, table, v);
      } else {
        doomed.push_back(n);
      }
      return true;
    });
    mark_pending();
    if (in_sweep_order) {
      shrink_if_sparse(table);
    } else {
      range[static_cast<size_t>(id)] = {first, doomed.size()};
    }
  };
  for (int pos = 0; pos < mgr->var_count; pos++) visit(mgr->pos_to_id[pos]);
  visit(0);
  bdd_cache_purge_dead(mgr);
  if (!in_sweep_order) {
    for (int id = 0; id <= mgr->var_count; id++) {
      bdd_subtable *table = mgr->subtables[id];
      const auto [first, end] = range[static_cast<size_t>(id)];
      for (size_t i = first; i < end; i++) {
        if (i + 8 < end) __builtin_prefetch(bdd_record_at(doomed[i + 8]), 1);
        bdd_vertex_release(mgr, table, bdd_record_at(doomed[i]));
      }
      shrink_if_sparse(table);
    }
    std::vector<uint32_t>().swap(doomed);
  }
  mgr->gc_count++;
}

const uint64_t *bdd_doomed_map = nullptr;
uintptr_t bdd_doomed_end = 0;

void bdd_flush_temps(bdd_mgr *mgr) {
  for (int id = 0; id <= mgr->var_count; id++) bdd_for_each_vertex(mgr->subtables[id], [](bdd_vertex *v) { v->temp_refs = 0; });
  bdd_collect_garbage(mgr);
  bdd_set_threshold_from_count(mgr);
}

void bdd_abort_operation(bdd_mgr *mgr, int kind, long word1, long word2) {
  bdd_flush_temps(mgr);
  if (kind == 1) {
    if (mgr->abort_fn) mgr->abort_fn(mgr, mgr->abort_arg, word1, word2);
  } else if (kind == 2) {
    if (mgr->overflow_fn) mgr->overflow_fn(mgr, mgr->overflow_arg);
  }
}

void bdd_check_threshold(bdd_mgr *mgr) {
  mgr->check_countdown = 100;
  if (mgr->abort_fn) {
    bdd_abort_operation(mgr, 1, 0, 0);
    bdd_fatal_exit();
  }
  if (mgr->node_count > mgr->gc_threshold) {
    bdd_collect_garbage(mgr);
    bool reordered = false;
    if (3 * mgr->node_count > 2 * mgr->gc_threshold && mgr->reorder_armed && mgr->reorder_fn) {
      long before = mgr->node_count;
      bdd_nuke_internal_references(mgr);
      long after = mgr->node_count;
      reordered = true;
      if (3 * before < 4 * after && 3 * before > 4 * mgr->nodes_at_op_start) mgr->reorder_armed = 0;
    }
    bdd_set_threshold_from_count(mgr);
    if (mgr->node_limit > 0 && mgr->node_count >= mgr->node_limit - 1000) {
      mgr->overflow_flag = 1;
      bdd_flush_temps(mgr);
      if (mgr->overflow_fn) mgr->overflow_fn(mgr, mgr->overflow_arg);
      bdd_fatal_exit();
    }
    if (reordered) {
      // Reordering moved vertices under a running operation: its
      // intermediate results can no longer be trusted.
      bdd_flush_temps(mgr);
      bdd_fatal_exit();
    }
  }
  if (3 * mgr->cache_size < 2 * mgr->cache_entries && 32 * mgr->cache_size < mgr->cache_ratio * mgr->node_count)
    bdd_cache_rebuild(mgr, true);
}

void bdd_reset_refs(bdd_mgr *mgr) {
  // The minimiser's results memo held references that are gone with the
  // reset: its handles may be collected and reused from here on.
  bdd_interval_abandon_memo(mgr);
  for (int id = 0; id <= mgr->var_count; id++) bdd_for_each_vertex(mgr->subtables[id], [](bdd_vertex *v) { v->ext_refs = 0; });
  for (int id = 1; id <= mgr->var_count; id++) mgr->vars[id]->ext_refs = 255;
  bdd_vtx(mgr->one)->ext_refs = 255;
  bdd_assoc_reset_refs(mgr);
}
