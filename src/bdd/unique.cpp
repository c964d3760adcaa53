// Unique table: one chained subtable per variable id (entry 0 for the
// terminals; chains sorted by their edges) over the prime table, 7 buckets at creation, one prime step up
// when a subtable holds more than 4 vertices per bucket. The chains hang from
// BDD_SLOTS_PER_BUCKET slots per bucket (at most one vertex per slot on
// average), so a lookup mostly reads one slot and one vertex. Chain heads
// and links are 32-bit record numbers; a terminal's value words are 32-bit. The node
// constructor applies the complement-edge rule (a stored then-edge is never
// complemented) and counts node requests down to the threshold check.
//
// Exports: bdd_primes, bdd_subtable_new, bdd_subtable_find_or_add,
// bdd_subtable_link, bdd_subtable_resize, bdd_unique_node,
// bdd_unique_terminal, bdd_vertex_release, bdd_unique_setup,
// bdd_unique_teardown.
#include "bdd/bdd_int.h"

const long bdd_primes[48] = {
    2,        3,        7,        13,       23,        59,        113,       241,       503,       1019,
    2039,     4091,     8179,     11587,    16369,     23143,     32749,     46349,     65521,     92683,
    131063,   185363,   262139,   330287,   416147,    524269,    660557,    832253,    1048571,   1321109,
    1664501,  2097143,  2642201,  3328979,  4194287,   5284393,   6657919,   8388593,   10568797,  13315831,
    16777199, 33554393, 67108859, 134217689, 268435399, 536870879, 1073741789, 2147483629};

bdd_subtable *bdd_subtable_new(bdd_mgr *mgr) {
  auto *table = static_cast<bdd_subtable *>(mem_rec_alloc(bdd_record_pool(mgr)));
  table->prime_pos = 3;
  table->bucket_count = 7;
  table->entry_count = 0;
  table->slot_count = 7 * BDD_SLOTS_PER_BUCKET;
  long bytes = table->slot_count * static_cast<long>(sizeof(uint32_t));
  table->buckets = static_cast<uint32_t *>(mem_get_block(bytes));
  mem_clear_bytes(table->buckets, bytes);
  return table;
}

namespace {

// Chains are kept in ascending order of (then, else), so that a miss stops
// halfway on average. Returns the link where (t, e) is or belongs.
inline uint32_t *chain_position(uint32_t *link, uint32_t t, uint32_t e) {
  const uint64_t key = uint64_t(t) << 32 | e;
  while (uint32_t n = *link) {
    bdd_vertex *v = bdd_record_at(n);
    if ((uint64_t(v->then_ref) << 32 | v->else_ref) >= key) break;
    link = &v->next_ref;
  }
  return link;
}

}  // namespace

void bdd_subtable_link(bdd_subtable *table, bdd_vertex *v) {
  unsigned index = bdd_unique_hash(v->then_ref, v->else_ref, table->slot_count);
  uint32_t *link = chain_position(&table->buckets[index], v->then_ref, v->else_ref);
  v->next_ref = *link;
  *link = bdd_record_number(v);
}

void bdd_subtable_resize(bdd_mgr *, bdd_subtable *table, bool grow) {
  int pos = table->prime_pos + (grow ? 1 : -1);
  if (pos < 1 || pos > 48) return;
  long count = bdd_primes[pos - 1];
  long slots = count * BDD_SLOTS_PER_BUCKET;
  // The largest block holds 2^28 chain heads: a level that large hangs its
  // chains from the buckets themselves, as the size policy states them.
  if (slots > (1L << 28) - 6) slots = count;
  long bytes = slots * static_cast<long>(sizeof(uint32_t));
  auto *buckets = static_cast<uint32_t *>(mem_get_block(bytes));
  mem_clear_bytes(buckets, bytes);
  uint32_t *old = table->buckets;
  long old_count = table->slot_count;
  table->buckets = buckets;
  table->bucket_count = static_cast<int>(count);
  table->slot_count = slots;
  table->prime_pos = pos;
  // The old chains' vertices lie anywhere in the arena: each slot's head
  // is fetched a few slots before its turn.
  constexpr long AHEAD_HEADS = 16;
  for (long b = 0; b < old_count; b++) {
    if (b + AHEAD_HEADS < old_count) __builtin_prefetch(bdd_record_at(old[b + AHEAD_HEADS]));
    bdd_vertex *v = bdd_chain_vertex(old[b]);
    while (v) {
      bdd_vertex *next = bdd_chain_next(v);
      bdd_subtable_link(table, v);
      v = next;
    }
  }
  mem_free_block(old);
}

bdd_vertex *bdd_subtable_find_or_add_refs(bdd_mgr *mgr, int id, uint32_t t, uint32_t e) {
  bdd_subtable *table = mgr->subtables[id];
  mgr->find_count++;
  unsigned index = bdd_unique_hash(t, e, table->slot_count);
  uint32_t *link = chain_position(&table->buckets[index], t, e);
  if (*link) {
    bdd_vertex *found = bdd_record_at(*link);
    if (found->then_ref == t && found->else_ref == e) return found;
  }
  auto *v = static_cast<bdd_vertex *>(mem_rec_alloc(bdd_vertex_pool(mgr)));
  v->var_id = static_cast<uint16_t>(id);
  v->ext_refs = 0;
  v->temp_refs = 0;
  v->then_ref = t;
  v->else_ref = e;
  v->next_ref = *link;
  *link = bdd_record_number(v);
  table->entry_count++;
  if (++mgr->node_count > mgr->peak_node_count) mgr->peak_node_count = mgr->node_count;
  if (table->entry_count > 4L * table->bucket_count) bdd_subtable_resize(mgr, table, true);
  return v;
}

bdd_vertex *bdd_subtable_find_or_add(bdd_mgr *mgr, int id, bdd_handle t, bdd_handle e) {
  return bdd_subtable_find_or_add_refs(mgr, id, bdd_ref_of(t), bdd_ref_of(e));
}

bdd_handle bdd_unique_node(bdd_mgr *mgr, int id, bdd_handle t, bdd_handle e) {
  bdd_handle result;
  if (t == e) {
    result = t;
    bdd_temp_dec(t);
  } else {
    bool complemented = bdd_is_complemented(t);
    bdd_vertex *v = complemented ? bdd_subtable_find_or_add(mgr, id, bdd_not(t), bdd_not(e))
                                 : bdd_subtable_find_or_add(mgr, id, t, e);
    bdd_temp_inc(v);
    bdd_temp_dec(t);
    bdd_temp_dec(e);
    result = bdd_complement_if(bdd_vertex_handle(v), complemented);
  }
  if (--mgr->check_countdown <= 0) bdd_check_threshold(mgr);
  return result;
}

bdd_handle bdd_unique_terminal(bdd_mgr *mgr, long hi, long lo) {
  bool complemented = false;
  if (mgr->terminal_canonical_fn(mgr, hi, lo, mgr->terminal_fn_arg)) {
    long nhi, nlo;
    mgr->terminal_negate_fn(mgr, hi, lo, &nhi, &nlo, mgr->terminal_fn_arg);
    hi = nhi;
    lo = nlo;
    complemented = true;
  }
  // A terminal keeps its two value words in its edge fields: 32 bits each.
  if (hi != static_cast<int32_t>(hi) || lo != static_cast<int32_t>(lo))
    bdd_report_error("bdd_unique_terminal: terminal value word out of range");
  bdd_vertex *v = bdd_subtable_find_or_add_refs(mgr, 0, static_cast<uint32_t>(hi), static_cast<uint32_t>(lo));
  bdd_temp_inc(v);
  bdd_handle result = bdd_complement_if(bdd_vertex_handle(v), complemented);
  if (--mgr->check_countdown <= 0) bdd_check_threshold(mgr);
  return result;
}

void bdd_vertex_release(bdd_mgr *mgr, bdd_subtable *table, bdd_vertex *v) {
  if (v->var_id == 0 && mgr->terminal_free_fn)
    mgr->terminal_free_fn(mgr, static_cast<int32_t>(v->then_ref), static_cast<int32_t>(v->else_ref),
                          mgr->terminal_free_arg);
  v->ext_refs = 0;
  v->temp_refs = 0;
  mem_rec_release(bdd_vertex_pool(mgr), v);
  table->entry_count--;
  mgr->node_count--;
  mgr->nodes_collected++;
}

void bdd_unique_setup(bdd_mgr *mgr) {
  long bytes = static_cast<long>(sizeof(bdd_subtable *)) * (mgr->var_capacity + 1);
  mgr->subtables = static_cast<bdd_subtable **>(mem_get_block(bytes));
  mem_clear_bytes(mgr->subtables, bytes);
  mgr->subtables[0] = bdd_subtable_new(mgr);
  mgr->gc_floor = 10000;
  mgr->gc_threshold = mgr->gc_floor;
  mgr->node_limit = 0;
  mgr->node_count = 0;
  mgr->gc_count = 0;
  mgr->nodes_collected = 0;
  mgr->find_count = 0;
  mgr->terminal_free_fn = nullptr;
  mgr->terminal_free_arg = nullptr;
}

void bdd_unique_teardown(bdd_mgr *mgr) {
  for (int id = 0; id <= mgr->var_count; id++) {
    // The vertices go back with the pool's pages when the manager closes.
    bdd_subtable *table = mgr->subtables[id];
    mem_free_block(table->buckets);
    mem_rec_release(bdd_record_pool(mgr), table);
  }
  mem_free_block(mgr->subtables);
  mgr->subtables = nullptr;
}
