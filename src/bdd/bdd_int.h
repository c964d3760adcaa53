// Internals of the BDD package, shared by its own modules and by the extra
// operations built in the same folder. Never included outside src/bdd/.
//
// Layout on a 64-bit target: a vertex is 16 bytes (ids and counts, then
// 32-bit references for the then-edge, the else-edge and the chain link) in
// a record pool of its own; subtables, blocks and associations share the
// 32-byte pool. The operation cache keeps its entries inline in two-slot
// buckets (four 32-bit words each, 32 bytes per bucket, the tags in a byte
// table of their own), so a probe touches one line at most. All records and
// tables come from one arena reserved at a fixed address, so handle values
// and their order are the same in every run and in every build.
//
// Recursion protocol (every recursive operation): a step borrows its
// arguments and returns a handle carrying one temporary reference; results
// handed to bdd_unique_node give theirs up; any other use is followed by
// bdd_temp_dec. The top level turns the last one into an external reference
// with bdd_to_external.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "bdd/bdd.h"

// ================================================================ memory manager

struct mem_record_pool {
  long rec_size;
  long recs_per_page;
  void *free_list;  // chained through the first word of each free record
  void *pages;      // chained through the first word of each page
};

int block_size_index(long n);
// The largest block mem_get_block hands out, in bytes.
long mem_largest_block();
void *mem_get_block(long n);
void mem_free_block(void *p);
void *mem_resize_block(void *p, long n);
mem_record_pool *mem_new_rec_mgr(long size);
// The pool's slow paths: a new page when the free list is empty (or a
// corrupted list, which ends the process), and a record released twice.
void *mem_rec_alloc_slow(mem_record_pool *pool);
void mem_rec_release_twice(void *record);
void mem_rec_mgr_release(mem_record_pool *pool);
void mem_copy_bytes(void *dest, const void *src, long n);
void mem_clear_bytes(void *dest, long n);
long mem_bytes_obtained();
// The part of the arena handed out so far: every record lies in it.
void mem_arena_range(uintptr_t *start, uintptr_t *end);
const char *mem_version_text();
// The free mark of pool records (second word) and the in-use mark.
constexpr uint64_t MEM_FREE_MARK = 0x34f21ab3;
constexpr uint64_t MEM_USED_MARK = 0x432fa13b;
// A record from the pool's free list; in line, as vertices are made and
// freed by the million.
inline void *mem_rec_alloc(mem_record_pool *pool) {
  void *rec = pool->free_list;
  if (!rec || static_cast<uint64_t *>(rec)[1] != MEM_FREE_MARK) return mem_rec_alloc_slow(pool);
  static_cast<uint64_t *>(rec)[1] = MEM_USED_MARK;
  pool->free_list = static_cast<void **>(rec)[0];
  // The next request reads the new head: fetch it now, while the caller
  // fills this record.
  __builtin_prefetch(pool->free_list, 1);
  return rec;
}
// Gives a record back to its pool (reported, and not listed, when it is
// free already).
inline void mem_rec_release(mem_record_pool *pool, void *record) {
  uint64_t &mark = static_cast<uint64_t *>(record)[1];
  if (mark == MEM_FREE_MARK) {
    mem_rec_release_twice(record);
    return;
  }
  mark = MEM_FREE_MARK;
  static_cast<void **>(record)[0] = pool->free_list;
  pool->free_list = record;
}

// ================================================================ records

// A vertex is 16 bytes: its edges and its chain link are 32-bit record
// references (see below), so four vertices share a 64-byte line.
struct bdd_vertex {
  uint16_t var_id;     // 0 for a terminal
  uint8_t ext_refs;    // 255 = permanent
  uint8_t temp_refs;   // low 7 bits: temporary count; bit 7: collection mark, or
                       // during a reordering run the mark of the vertices listed as possibly dead
  uint32_t then_ref;   // never complemented; value word hi (32 bits) for a terminal
  uint32_t next_ref;   // next vertex of the chain, 0 at its end
  uint32_t else_ref;   // value word lo for a terminal
};
// A released record carries the pool's free mark in its second 8-byte word.
// There a vertex keeps its chain link, then its else-edge; an else-edge is
// never 0 (no record lies at the arena's start), so no vertex can show the
// mark.

// A subtable's size policy is stated in buckets (bucket_count, a prime of
// the table, grown and shrunk by entry_count against it); its chains hang
// from slot_count = BDD_SLOTS_PER_BUCKET x bucket_count physical slots (just
// bucket_count once that would exceed the largest block), so a chain holds
// at most one vertex on average. Walk `buckets` up to slot_count; entry_count
// is exact, and walks may stop once they have seen that many vertices.
constexpr long BDD_SLOTS_PER_BUCKET = 4;
struct bdd_subtable {
  uint32_t *buckets;  // slot_count chain heads (record numbers, 0 = empty)
  int prime_pos;
  int bucket_count;
  long entry_count;
  long slot_count;
};

struct bdd_block_rec {
  int child_count;
  int reorderable;
  bdd_block_rec **children;
  int first_pos;
  int last_pos;
  long reserved;
};

struct bdd_assoc_rec {
  bdd_handle *members;  // indexed by variable id, var_capacity + 1 entries
  int last_pos;
  int assoc_id;
  int ref_count;
  int reserved;
  bdd_assoc_rec *next;
};

// One cache entry as its callers see it: three keys and a result, or two
// keys and two result words, or one key and three result words.
struct bdd_cache_entry {
  uintptr_t key1, key2, key3, result;
};
// The same entry as a bucket keeps it, in four 32-bit words: a word that
// is a handle (as the tag's cache_kinds say) is kept as its edge reference
// (0 for null: no record lies at the arena's start), any other word as a
// signed 32-bit value (it must fit one; debug builds check).
struct bdd_cache_slot {
  uint32_t key1, key2, key3, result;
};
// A bucket is two slots, 32 bytes (two buckets to a line; the table is
// aligned to 64 bytes); its two tags live apart, in cache_tags[2 x bucket
// index + slot] (0 empty, else tag + 1 in the low four bits, four bits of
// the entry's hash above), a table small enough to stay in the processor's
// cache.
struct bdd_cache_bucket {
  bdd_cache_slot slot[2];
};
static_assert(sizeof(bdd_cache_bucket) == 32, "two cache buckets share a line");
// cache_kinds bits: which words of a tag's entries are handles.
constexpr uint8_t BDD_CACHE_KEY1_HANDLE = 1, BDD_CACHE_KEY2_HANDLE = 2, BDD_CACHE_KEY3_HANDLE = 4,
                  BDD_CACHE_RESULT_HANDLE = 8;

// A result too wide for an entry's words.
struct bdd_cache_wide {
  uint64_t word[2];
};

typedef int (*bdd_cache_dead_fn)(bdd_mgr *mgr, bdd_cache_entry *entry);
typedef void (*bdd_cache_drop_fn)(bdd_mgr *mgr, bdd_cache_entry *entry);
typedef void (*bdd_cache_hit_fn)(bdd_mgr *mgr, bdd_cache_entry *entry);
typedef int (*bdd_cache_purge_fn)(bdd_mgr *mgr, bdd_cache_entry *entry, int assoc_id);
// The hit action "add a temporary reference to the result".
#define BDD_HIT_ADD_TEMP_REF (reinterpret_cast<bdd_cache_hit_fn>(-1))

typedef int (*bdd_terminal_canonical_fn)(bdd_mgr *mgr, long hi, long lo, void *arg);
typedef void (*bdd_terminal_negate_fn)(bdd_mgr *mgr, long hi, long lo, long *out_hi, long *out_lo, void *arg);
typedef void (*bdd_terminal_free_fn)(bdd_mgr *mgr, long hi, long lo, void *arg);
struct bdd_work;

struct bdd_mgr {
  bdd_subtable **subtables;  // by variable id, entry 0 the terminals
  bdd_terminal_free_fn terminal_free_fn;
  void *terminal_free_arg;
  long node_count;
  long gc_threshold;
  long gc_floor;  // the least threshold: 10,000 (the minimiser's counting space sets its own)
  long node_limit;
  long gc_count, nodes_collected, find_count;
  long peak_node_count;
  long level_exchanges;  // statistics: adjacent-level exchanges made by reordering
  // operation cache
  bdd_cache_bucket *cache_buckets;  // 64-byte aligned inside cache_block
  uint8_t *cache_tags;              // two per bucket
  void *cache_block;                // the block holding buckets and tags
  int cache_prime_pos;
  long cache_size;
  int cache_nesting;
  int cache_key_count[8];  // 0 = tag free
  uint8_t cache_kinds[8];  // BDD_CACHE_*_HANDLE bits
  bdd_cache_dead_fn cache_dead_fn[8];
  bdd_cache_drop_fn cache_drop_fn[8];
  bdd_cache_hit_fn cache_hit_fn[8];
  bdd_cache_purge_fn cache_purge_fn[8];
  int cache_ratio;
  long cache_entries, cache_lookups, cache_hits, cache_insertions, cache_collisions;
  int check_countdown;
  bdd_handle one, zero;
  int overflow_flag;
  bdd_overflow_hook overflow_fn;
  void *overflow_arg;
  bdd_terminal_negate_fn terminal_negate_fn;
  void *terminal_fn_arg;
  bdd_terminal_canonical_fn terminal_canonical_fn;
  bdd_block_rec *root_block;
  bdd_reorder_method reorder_fn;
  double *reorder_data;  // adaptive sifting's growth factor
  int reorder_armed;
  long nodes_at_op_start;
  int var_count, var_capacity;
  bdd_vertex **vars;   // by id
  uint16_t *id_to_pos; // by id; entry 0 = 65535
  uint16_t *pos_to_id; // by position
  int current_assoc_id;
  bdd_assoc_rec *current_assoc;
  bdd_assoc_rec *assoc_list;
  bdd_assoc_rec temp_assoc;
  mem_record_pool *pools[8];  // record sizes 8, 16, ..., 64
  long next_temp_op_id;
  bdd_abort_hook abort_fn;
  void *abort_arg;
  bdd_work *work;  // buffers of the collection and the level exchanges, made on first use
  // The KVN_BDD_AUX_COUNT variables, in order, that literal counts move a
  // function onto; null for kvn_bdd_aux_vars (the minimiser's counting space
  // has its own).
  bdd_handle *count_aux_vars;
};

// The pool of subtables, blocks and associations (32-byte records).
inline mem_record_pool *bdd_record_pool(bdd_mgr *mgr) { return mgr->pools[3]; }
// The pool of vertices (16-byte records, used by nothing else).
inline mem_record_pool *bdd_vertex_pool(bdd_mgr *mgr) { return mgr->pools[1]; }

// ================================================================ handles

inline uintptr_t bdd_word(bdd_handle h) { return reinterpret_cast<uintptr_t>(h); }
inline bdd_handle bdd_from_word(uintptr_t w) { return reinterpret_cast<bdd_handle>(w); }
inline bdd_vertex *bdd_vtx(bdd_handle h) { return reinterpret_cast<bdd_vertex *>(bdd_word(h) & ~uintptr_t(7)); }
inline bool bdd_is_complemented(bdd_handle h) { return (bdd_word(h) & 1) != 0; }
inline bdd_handle bdd_not(bdd_handle h) { return bdd_from_word(bdd_word(h) ^ 1); }
inline bdd_handle bdd_regular(bdd_handle h) { return bdd_from_word(bdd_word(h) & ~uintptr_t(1)); }
inline bdd_handle bdd_complement_if(bdd_handle h, bool c) { return bdd_from_word(bdd_word(h) ^ uintptr_t(c)); }
inline bdd_handle bdd_vertex_handle(bdd_vertex *v) { return reinterpret_cast<bdd_handle>(v); }

// Record references. A handle is a vertex's address (plus the complement
// bit); inside a vertex an edge is kept as a 32-bit reference: the record's
// distance from the arena's start in 8-byte units (always even: vertex
// records lie on 16-byte boundaries of the arena), or-ed with the
// complement bit. The arena is at most 32 GiB, so every reference fits, and
// references compare in the order of the handles they stand for. A chain
// link or a chain head is the record number, the distance in 16-byte units
// (never 0: the arena begins with a block header).
extern uintptr_t bdd_arena_base;
inline uint32_t bdd_ref_of(bdd_handle h) {
  uintptr_t w = bdd_word(h) - bdd_arena_base;
  return static_cast<uint32_t>(w >> 3) | static_cast<uint32_t>(w & 1);
}
inline bdd_handle bdd_handle_of(uint32_t r) {
  return bdd_from_word(bdd_arena_base + (uintptr_t(r >> 1) << 4) + (r & 1));
}
inline uint32_t bdd_record_number(const bdd_vertex *v) {
  return static_cast<uint32_t>((reinterpret_cast<uintptr_t>(v) - bdd_arena_base) >> 4);
}
inline bdd_vertex *bdd_record_at(uint32_t n) { return reinterpret_cast<bdd_vertex *>(bdd_arena_base + (uintptr_t(n) << 4)); }
inline bdd_handle bdd_then_edge(const bdd_vertex *v) { return bdd_handle_of(v->then_ref); }
inline bdd_handle bdd_else_edge(const bdd_vertex *v) { return bdd_handle_of(v->else_ref); }
// The vertex an edge reference points at (complement bit dropped).
inline bdd_vertex *bdd_ref_vertex(uint32_t r) { return bdd_record_at(r >> 1); }
inline bdd_vertex *bdd_then_vtx(const bdd_vertex *v) { return bdd_ref_vertex(v->then_ref); }
inline bdd_vertex *bdd_else_vtx(const bdd_vertex *v) { return bdd_ref_vertex(v->else_ref); }
// The first vertex of a chain (null when it is empty) and the next one.
inline bdd_vertex *bdd_chain_vertex(uint32_t n) { return n ? bdd_record_at(n) : nullptr; }
inline bdd_vertex *bdd_chain_next(const bdd_vertex *v) { return bdd_chain_vertex(v->next_ref); }
inline bool bdd_is_terminal(bdd_handle h) { return bdd_vtx(h)->var_id == 0; }
// Order position of h's top variable (65535 for a terminal).
inline unsigned bdd_top_pos(const bdd_mgr *mgr, bdd_handle h) { return mgr->id_to_pos[bdd_vtx(h)->var_id]; }
// Cofactors of h by its own top variable (complement applied).
inline bdd_handle bdd_then_of(bdd_handle h) {
  return bdd_handle_of(bdd_vtx(h)->then_ref ^ static_cast<uint32_t>(bdd_word(h) & 1));
}
inline bdd_handle bdd_else_of(bdd_handle h) {
  return bdd_handle_of(bdd_vtx(h)->else_ref ^ static_cast<uint32_t>(bdd_word(h) & 1));
}
// Cofactors of h by the variable at position `pos` (h itself when its top
// variable lies lower).
inline bdd_handle bdd_cof1(const bdd_mgr *mgr, bdd_handle h, unsigned pos) {
  return bdd_top_pos(mgr, h) == pos ? bdd_then_of(h) : h;
}
inline bdd_handle bdd_cof0(const bdd_mgr *mgr, bdd_handle h, unsigned pos) {
  return bdd_top_pos(mgr, h) == pos ? bdd_else_of(h) : h;
}
// True for the handle of a positive variable (then one, else zero).
bool bdd_is_pos_var(bdd_mgr *mgr, bdd_handle h);

// ================================================================ interval minimisation

// Switches the shortcuts of sop_min's splits by a list variable (the
// cofactors of the upper bound in one walk, the lower bounds worked out from
// L without its cofactors) on or off; returns the previous setting. For
// tests, which compare both ways.
bool bdd_sop_split_shortcuts(bool on);
// The largest support whose starts run on truth tables (16 unless changed;
// 0 runs every start on BDDs; at most KVN_BDD_AUX_COUNT); returns the
// previous limit. For tests.
int bdd_interval_table_limit(int vars);
// Switches the memo of the starting methods' results above the table limit
// on or off (off passes it by and leaves it as it is); returns the previous
// setting. The memo gives
// the same answers as the plain path. For tests, which compare both ways.
bool bdd_interval_results_memo(bool on);
// Answers the memo gave so far. For tests.
long bdd_interval_memo_hits();
// Switches the counting space of the literal count above the table limit
// (the starts run in a manager of their own) on or off; returns the
// previous setting. For tests, which compare both ways.
bool bdd_interval_count_space(bool on);
// Empties the memo when it belongs to mgr (a manager that closes), and
// closes the counting space that serves mgr.
void bdd_interval_forget_manager(bdd_mgr *mgr);
// Empties the memo, when it belongs to mgr, without giving back its
// references: a wholesale reset of mgr's reference counts took them.
void bdd_interval_abandon_memo(bdd_mgr *mgr);
// Switches the ranking's shortcuts (the unateness measure only between equal
// literal counts and by one walk over the function; no count for a candidate
// that cannot come first when only the first is wanted) on or off; returns
// the previous setting. For tests, which compare both ways.
bool bdd_interval_rank_shortcuts(bool on);
// Candidates passed over without a count so far. For tests.
long bdd_interval_rank_skips();

// ================================================================ counts

// These take a vertex or a handle (the tag bits are masked).
inline void bdd_temp_inc(bdd_handle h) {
  bdd_vertex *v = bdd_vtx(h);
  if (v->ext_refs == 255) return;
  uint8_t count = static_cast<uint8_t>((v->temp_refs & 0x7f) + 1);
  if (count >= 127) {
    v->ext_refs = 255;
    v->temp_refs = 0;
  } else {
    v->temp_refs = static_cast<uint8_t>((v->temp_refs & 0x80) | count);
  }
}
inline void bdd_temp_dec(bdd_handle h) {
  bdd_vertex *v = bdd_vtx(h);
  if (v->ext_refs != 255) v->temp_refs--;
}
inline void bdd_ext_inc(bdd_vertex *v) {
  if (v->ext_refs >= 254) {
    v->ext_refs = 255;
    v->temp_refs = 0;
  } else {
    v->ext_refs++;
  }
}
// Turns the temporary reference of an operation's result into an external
// one and returns f.
bdd_handle bdd_to_external(bdd_handle f);
// Arms reordering at the start of a top-level operation.
inline void bdd_arm(bdd_mgr *mgr) {
  mgr->reorder_armed = 1;
  mgr->nodes_at_op_start = mgr->node_count;
}
// Argument checks for top-level operations: false when a handle is null;
// a handle without external references is fatal.
bool bdd_check1(bdd_handle f);
bool bdd_check2(bdd_handle f, bdd_handle g);
bool bdd_check3(bdd_handle f, bdd_handle g, bdd_handle h);

// ================================================================ unique table

extern const long bdd_primes[48];
bdd_subtable *bdd_subtable_new(bdd_mgr *mgr);
bdd_vertex *bdd_subtable_find_or_add(bdd_mgr *mgr, int id, bdd_handle t, bdd_handle e);
// The same with the edges as references (t's not complemented; for a
// terminal the two value words).
bdd_vertex *bdd_subtable_find_or_add_refs(bdd_mgr *mgr, int id, uint32_t t, uint32_t e);
// The node "if variable id then t else e"; consumes the temporary references
// of t and e; the result carries one.
bdd_handle bdd_unique_node(bdd_mgr *mgr, int id, bdd_handle t, bdd_handle e);
bdd_handle bdd_unique_terminal(bdd_mgr *mgr, long hi, long lo);
void bdd_subtable_resize(bdd_mgr *mgr, bdd_subtable *table, bool grow);
// Bucket of (t, e) in a table of `count` buckets.
// Multiplicative mixing, then the high bits scaled onto the bucket range
// (no division).
inline unsigned bdd_hash_range(uint64_t h, long count) {
  h *= 0xC2B2AE3D27D4EB4Full;
  return static_cast<unsigned>(((h >> 32) * static_cast<uint64_t>(count)) >> 32);
}
inline unsigned bdd_unique_hash(uint32_t t, uint32_t e, long count) {
  return bdd_hash_range((uint64_t(t) << 32 | e) * 0x9E3779B97F4A7C15ull, count);
}
// The used slots among heads[0..16) as a bit mask (bit i for slot i).
inline uint32_t bdd_used_slots16(const uint32_t *heads) {
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  uint32_t empty = 0;
  for (int k = 0; k < 4; k++) {
    const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i *>(heads + 4 * k));
    empty |= static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(words, zero)))) << (4 * k);
  }
  return ~empty & 0xffffu;
#else
  uint32_t used = 0;
  for (int i = 0; i < 16; i++) used |= static_cast<uint32_t>(heads[i] != 0) << i;
  return used;
#endif
}
// How many groups of sixteen slots ahead a walk fetches the chain heads.
constexpr long BDD_WALK_AHEAD_GROUPS = 4;
// Calls fn(b) for the used slots of a table in order while `left` (the
// vertices not yet met, which fn counts down) is above 0: the walk stops at
// the last vertex. fn may unlink vertices from slot b's chain, but changes
// no other slot. Tables are often sparse (they shrink only in a
// collection), so the slots are read sixteen at a time.
template <typename Fn>
void bdd_for_each_chain(const bdd_subtable *table, const long &left, Fn fn) {
  const uint32_t *heads = table->buckets;
  const long slots = table->slot_count;
  long b = 0;
  for (; b + 16 <= slots && left > 0; b += 16) {
    // The heads' vertices lie anywhere in the arena: those of a group some
    // groups on are fetched while this one is walked.
    if (b + 16 * (BDD_WALK_AHEAD_GROUPS + 1) <= slots) {
      const uint32_t *ahead = heads + b + 16 * BDD_WALK_AHEAD_GROUPS;
      for (uint32_t used = bdd_used_slots16(ahead); used != 0; used &= used - 1)
        __builtin_prefetch(bdd_record_at(ahead[__builtin_ctz(used)]), 1);
    }
    for (uint32_t used = bdd_used_slots16(heads + b); used != 0 && left > 0; used &= used - 1)
      fn(b + __builtin_ctz(used));
  }
  for (; b < slots && left > 0; b++)
    if (heads[b] != 0) fn(b);
}
// Calls fn(v) for every vertex of a table, in walk order.
template <typename Fn>
void bdd_for_each_vertex(const bdd_subtable *table, Fn fn) {
  long left = table->entry_count;
  bdd_for_each_chain(table, left, [&](long b) {
    for (bdd_vertex *v = bdd_chain_vertex(table->buckets[b]); v; v = bdd_chain_next(v), left--) fn(v);
  });
}
// Takes out of the chain hanging from *head every vertex for which
// unlink(n, v) returns true (n its record number; unlink may release it,
// its chain link is read first). Returns the vertices visited. Always in
// line: it runs once for every used slot a walk meets, where most chains
// hold one vertex, and a call costs more than the chain's work.
template <typename Fn>
[[gnu::always_inline]] inline long bdd_unlink_in_chain(uint32_t *head, Fn &&unlink) {
  long seen = 0;
  uint32_t *link = head;
  while (uint32_t n = *link) {
    bdd_vertex *v = bdd_record_at(n);
    const uint32_t next = v->next_ref;
    seen++;
    if (unlink(n, v)) {
      *link = next;
    } else {
      link = &v->next_ref;
    }
  }
  return seen;
}
// The same over every chain of a table, in walk order.
template <typename Fn>
void bdd_unlink_where(bdd_subtable *table, Fn unlink) {
  long left = table->entry_count;
  bdd_for_each_chain(table, left, [&](long b) { left -= bdd_unlink_in_chain(&table->buckets[b], unlink); });
}
// Links a vertex into the chain of its subtable (no counting).
void bdd_subtable_link(bdd_subtable *table, bdd_vertex *v);
void bdd_unique_setup(bdd_mgr *mgr);
void bdd_unique_teardown(bdd_mgr *mgr);
// Frees one vertex record (terminal callback, counters).
void bdd_vertex_release(bdd_mgr *mgr, bdd_subtable *table, bdd_vertex *v);

// ================================================================ cache

int bdd_cache_fetch3(bdd_mgr *mgr, int tag, uintptr_t k1, uintptr_t k2, uintptr_t k3, uintptr_t *result);
void bdd_cache_store3(bdd_mgr *mgr, int tag, uintptr_t k1, uintptr_t k2, uintptr_t k3, uintptr_t result);
int bdd_cache_fetch2(bdd_mgr *mgr, int tag, uintptr_t k1, uintptr_t k2, uintptr_t *r1, uintptr_t *r2);
void bdd_cache_store2(bdd_mgr *mgr, int tag, uintptr_t k1, uintptr_t k2, uintptr_t r1, uintptr_t r2);
int bdd_cache_fetch1(bdd_mgr *mgr, int tag, uintptr_t k1, uintptr_t *r1, uintptr_t *r2, uintptr_t *r3);
void bdd_cache_store1(bdd_mgr *mgr, int tag, uintptr_t k1, uintptr_t r1, uintptr_t r2, uintptr_t r3);
// Two keys and a 16-byte result (kept apart, the entry holding its index),
// under tag 2.
int bdd_cache_fetch_wide(bdd_mgr *mgr, uintptr_t k1, uintptr_t k2, bdd_cache_wide *result);
void bdd_cache_store_wide(bdd_mgr *mgr, uintptr_t k1, uintptr_t k2, const bdd_cache_wide &result);
// The entry in slot s of bucket i, as its callers see it.
bdd_cache_entry bdd_cache_read(const bdd_mgr *mgr, long i, int s);
// Convenience forms for BDD keys and results.
inline bool bdd_cache_lookup(bdd_mgr *mgr, int tag, uintptr_t k1, bdd_handle k2, bdd_handle k3, bdd_handle *result) {
  uintptr_t r;
  if (!bdd_cache_fetch3(mgr, tag, k1, bdd_word(k2), bdd_word(k3), &r)) return false;
  *result = bdd_from_word(r);
  return true;
}
inline void bdd_cache_insert(bdd_mgr *mgr, int tag, uintptr_t k1, bdd_handle k2, bdd_handle k3, bdd_handle result) {
  bdd_cache_store3(mgr, tag, k1, bdd_word(k2), bdd_word(k3), bdd_word(result));
}
// The dead test "some word names a vertex the running collection frees",
// for tags whose words are all handles (made in line for them).
int bdd_cache_dead_all_words(bdd_mgr *mgr, bdd_cache_entry *entry);
// Allocates a user tag (4..7) or returns -1. Every word of a user tag's
// entries is a handle or null.
int bdd_cache_functions(bdd_mgr *mgr, int key_count, bdd_cache_dead_fn dead, bdd_cache_drop_fn drop,
                        bdd_cache_hit_fn hit, bdd_cache_purge_fn purge);
void bdd_free_cache_tag(bdd_mgr *mgr, int tag);
void bdd_cache_clear(bdd_mgr *mgr);
void bdd_cache_purge_dead(bdd_mgr *mgr);
// Drops the entries for which predicate(mgr, tag, entry, data) is true.
void bdd_cache_purge_matching(bdd_mgr *mgr, int (*predicate)(bdd_mgr *, int, bdd_cache_entry *, void *), void *data);
void bdd_cache_rebuild(bdd_mgr *mgr, bool grow);
void bdd_cache_setup(bdd_mgr *mgr);
void bdd_cache_teardown(bdd_mgr *mgr);
// The running collection's map of the vertices it will free, one bit per
// record number, and the arena's break when it began (words at or beyond it
// are no vertices of it).
extern const uint64_t *bdd_doomed_map;
extern uintptr_t bdd_doomed_end;
// True when the word refers to a vertex the running collection did not
// mark, that is one it will free (null never counts).
inline bool bdd_word_unmarked(uintptr_t w) {
  const uintptr_t address = w & ~uintptr_t(7);
  if (address < bdd_arena_base || address >= bdd_doomed_end) return false;
  const uint64_t bit = (address - bdd_arena_base) >> 4;
  return (bdd_doomed_map[bit >> 6] >> (bit & 63) & 1) != 0;
}
int bdd_assoc_op_test(bdd_mgr *mgr, bdd_cache_entry *entry, int assoc_id);

// ================================================================ walk tables

// An open-addressed table kept from one use to the next (a walk, a frame):
// a slot belongs to the present use when it carries the use's stamp, so
// start() forgets every slot at once. Slot has a default state and a member
// `stamp`. The package's walks and minimiser frames keep what they met here.
template <typename Slot>
class walk_slots {
 public:
  static constexpr size_t kNone = ~size_t(0);

  void start() {
    if (++stamp_ == 0) {
      std::fill(slots_.begin(), slots_.end(), Slot{});
      stamp_ = 1;
    }
    filled_.clear();
  }
  // The index of the present walk's slot that `matches`, probing from
  // `hash`, or kNone.
  template <typename Match>
  size_t find(size_t hash, Match matches) const {
    if (slots_.empty()) return kNone;
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      const Slot &s = slots_[i];
      if (s.stamp != stamp_) return kNone;
      if (matches(s)) return i;
    }
  }
  // Stores slot under `hash`; hash_of gives the hash of a stored slot when
  // the table grows.
  template <typename HashOf>
  void place(size_t hash, Slot slot, HashOf hash_of) {
    if (2 * (filled_.size() + 1) > slots_.size()) grow(hash_of);
    slot.stamp = stamp_;
    filled_.push_back(probe(hash));
    slots_[filled_.back()] = slot;
  }
  const Slot &operator[](size_t i) const { return slots_[i]; }
  Slot &operator[](size_t i) { return slots_[i]; }
  // The slots of the present walk, in the order they were placed.
  const std::vector<size_t> &filled() const { return filled_; }
  void forget_filled() { filled_.clear(); }

 private:
  size_t probe(size_t hash) const {
    const size_t mask = slots_.size() - 1;
    size_t i = hash & mask;
    while (slots_[i].stamp == stamp_) i = (i + 1) & mask;
    return i;
  }
  template <typename HashOf>
  void grow(HashOf hash_of) {
    std::vector<Slot> old(slots_.empty() ? 1024 : 2 * slots_.size());
    old.swap(slots_);
    filled_.clear();
    for (const Slot &s : old) {
      if (s.stamp != stamp_) continue;
      filled_.push_back(probe(hash_of(s)));
      slots_[filled_.back()] = s;
    }
  }

  uint32_t stamp_ = 1;  // default slots (stamp 0) are free
  std::vector<Slot> slots_;
  std::vector<size_t> filled_;
};

// ================================================================ core recursions

bdd_handle bdd_if_then_else_rec(bdd_mgr *mgr, bdd_handle f, bdd_handle g, bdd_handle h);
bdd_handle bdd_conjunction_rec(bdd_mgr *mgr, bdd_handle f, bdd_handle g);
bdd_handle bdd_equivalence_rec(bdd_mgr *mgr, bdd_handle f, bdd_handle g);
bdd_handle bdd_intersection_witness_rec(bdd_mgr *mgr, bdd_handle f, bdd_handle g);
// Existential quantification over the current association under `op_id`
// (10000 + id for a listed association).
bdd_handle bdd_quantify_exists_op(bdd_mgr *mgr, bdd_handle f, long op_id);
// Composition without check or arming.
bdd_handle bdd_compose_by_var(bdd_mgr *mgr, bdd_handle f, bdd_handle v, bdd_handle g);
// Generalised cofactor (operation id 100): null where c is zero.
bdd_handle bdd_cofactor_rec(bdd_mgr *mgr, bdd_handle f, bdd_handle c);
// Both cofactors of f by the positive variable v in one walk (temporary
// references): the same functions, under the same cache entries, as
// bdd_cofactor_rec by v and by NOT v.
void bdd_cofactor_pair_rec(bdd_mgr *mgr, bdd_handle f, bdd_handle v, bdd_handle *high, bdd_handle *low);

// ================================================================ references and collection

// The association ids whose stored cache entries are noted one by one.
constexpr long BDD_ASSOC_NOTED_IDS = 10000;
// An entry of the table of conjunctions' fractions (query.cpp): the
// arguments' edge references (k2 = 0: two arguments), the low 32 bits of
// the table's epoch it was stored in (0: none) and the fraction.
struct bdd_fraction_entry {
  uint32_t k0, k1, k2;
  uint32_t epoch;
  long double value;
};
// The entries of that table: room for the largest table, mapped on first
// use and never cleared. Fresh memory reads as zero, which no epoch is, and
// a table that grows starts a new epoch, so a growing table writes only the
// entries it stores; the mapping asks for large pages, so the first use
// costs one page fault rather than one per 4 KiB. Freed in query.cpp.
struct bdd_fraction_table {
  bdd_fraction_entry *entries = nullptr;
  size_t size = 0;      // entries in use: a power of two, 0 before the first use
  void *mapped = nullptr;
  size_t mapped_bytes = 0;
  bdd_fraction_table() = default;
  bdd_fraction_table(const bdd_fraction_table &) = delete;
  bdd_fraction_table &operator=(const bdd_fraction_table &) = delete;
  ~bdd_fraction_table();
};
// Buffers kept by the manager from one collection or level exchange to the
// next (memory outside the arena: their addresses never reach a handle).
struct bdd_work {
  // By association id below BDD_ASSOC_NOTED_IDS: whether tag-1 entries
  // under the association's operation codes were stored since its entries
  // were last purged. A code that would name a higher id (most codes of
  // other operations do) only sets assoc_stored_far, which then holds for
  // every higher id; the vector stays as small as the ids in use.
  std::vector<uint8_t> assoc_stored;
  bool assoc_stored_far = false;
  // Level exchanges (reorder.cpp).
  std::vector<bdd_vertex *> moving;   // upper-level vertices being rewritten
  std::vector<bdd_vertex *> level;    // the upper level's vertices in walk order
  std::vector<bdd_vertex *> pending;  // vertices whose counts fell to zero
  std::vector<uint64_t> noted_buckets;  // bit map: the buckets holding a level's dead
  bool tracking = false;              // pending is being kept
  // During a reordering run (reorder.cpp), for each variable id a row of
  // bits over the variable ids: the variables its vertices' edges lead to,
  // a superset as far as every variable into which no vertex moved since
  // the row's row_exact_since; edge_row_words = 0 when not kept.
  std::vector<uint64_t> edge_vars;
  size_t edge_row_words = 0;
  long exchange_clock = 0;            // the run's exchanges, numbered from 2
  std::vector<long> row_exact_since;  // by id: the exchange since which its row holds (1: the start)
  std::vector<long> moved_into;       // by id: the last exchange that moved vertices into it (0: none)
  // Collection (gc.cpp): the vertices to free as record numbers in the
  // arena, level after level in the order the walk visits them, each level's
  // in the order of a walk of its subtable; doomed_range holds, by variable
  // id, where that level's run begins and ends.
  std::vector<uint32_t> doomed;
  std::vector<std::pair<size_t, size_t>> doomed_range;
  // Cache (cache.cpp): the wide results (16 bytes each) that tag-2 entries
  // name by index; renumbered when it outgrows the table.
  std::vector<bdd_cache_wide> cache_wide;
  // Fractions of conjunctions (query.cpp): a lossy table by the arguments'
  // edge references. Its entries hold while no vertex is freed: a new epoch
  // starts whenever the collections or level exchanges counted have moved
  // on, and whenever the table grows.
  bdd_fraction_table fractions;
  uint64_t fractions_epoch = 0;
  long fractions_gc = -1, fractions_exchanges = -1;
  size_t fractions_stores = 0;  // since the table was last made
};
bdd_work *bdd_work_of(bdd_mgr *mgr);
void bdd_work_free(bdd_mgr *mgr);

void bdd_check_threshold(bdd_mgr *mgr);
void bdd_abort_operation(bdd_mgr *mgr, int kind, long word1, long word2);
[[noreturn]] void bdd_fatal_exit();
// Recomputes the threshold from the current node count.
void bdd_set_threshold_from_count(bdd_mgr *mgr);

// ================================================================ blocks and reordering

bdd_block_rec *bdd_block_new(bdd_mgr *mgr, int first, int last);
void bdd_block_insert_index(bdd_mgr *mgr, bdd_block_rec *block, int position);
int bdd_block_find_child(bdd_block_rec *block, int position);
void bdd_block_shift(bdd_block_rec *block, int delta);
void bdd_block_tree_free(bdd_mgr *mgr, bdd_block_rec *block);
void bdd_nuke_internal_references(bdd_mgr *mgr);
void bdd_exchange_aux(bdd_mgr *mgr, bdd_block_rec **children, int index);
void bdd_assoc_adjust_last(bdd_mgr *mgr, int upper_id, int lower_id, int upper_pos);
// Grows every association's members array to `capacity` + 1 entries.
void bdd_assoc_grow_all(bdd_mgr *mgr, int old_capacity, int capacity);
void bdd_assoc_shift_last(bdd_mgr *mgr, int position);
void bdd_assoc_free_all(bdd_mgr *mgr);
void bdd_assoc_reset_refs(bdd_mgr *mgr);

static_assert(sizeof(bdd_vertex) == 16, "vertices are 16-byte records");
static_assert(sizeof(bdd_subtable) == 32 && sizeof(bdd_block_rec) == 32 && sizeof(bdd_assoc_rec) == 32,
              "subtables, blocks and associations share the 32-byte pool");
