// Operation cache: a lossy table of two-slot buckets (8179 at creation,
// growing one prime step at a time, never shrinking) with eight tags, each
// with its own rehash, dead test, drop callback, hit action and
// association purge test. A hit in slot 1 is promoted to slot 0; a store
// into a full bucket drops slot 1 and puts the new entry in slot 0 (the old
// one moves down), or in slot 1 while cache_nesting is above 0.
//
// Entries are kept inline in their bucket (four 32-bit words each, a
// handle as its edge reference; two slots make a 32-byte bucket), so a
// probe reads one line; the tags sit in a separate byte table, each with
// four bits of its entry's hash, and a probe reads the line only when one
// of them agrees; cache_entries counts the occupied slots. Buckets and tag
// marks are chosen from the callers' full words, so packing the words
// changes no entry's place. A result wider than two 32-bit words (the
// satisfying fraction) lives in the work's cache_wide, its entry holding
// the index.
//
// Exports: bdd_cache_fetch1/2/3, bdd_cache_store1/2/3, bdd_cache_fetch_wide,
// bdd_cache_store_wide, bdd_cache_read, bdd_cache_dead_all_words, bdd_cache_functions,
// bdd_free_cache_tag, bdd_cache_clear, bdd_cache_purge_dead,
// bdd_cache_purge_matching, bdd_cache_rebuild, bdd_cache_setup,
// bdd_cache_teardown, bdd_assoc_op_test.
#include <algorithm>
#include <utility>

#include "bdd/bdd_int.h"

namespace {

inline unsigned cache_index(uint64_t h, long size) { return bdd_hash_range(h, size); }

// A slot's byte in cache_tags: 0 when empty, else the tag + 1 in the low
// four bits and four bits of the keys' hash above them (bits that do not
// choose the bucket, at any table size). A probe compares the byte first,
// so it reads the bucket's line only for an entry of its tag that is
// likely to match: most misses never leave the small tag table.
inline uint8_t slot_mark(int tag, uint64_t h) {
  return static_cast<uint8_t>((tag + 1) | (((h * 0xC2B2AE3D27D4EB4Full) >> 20) & 0xF0));
}
inline int tag_of(uint8_t mark) { return (mark & 15) - 1; }
inline uint64_t hash3(uintptr_t k1, uintptr_t k2, uintptr_t k3) {
  return (k1 * 0x9E3779B97F4A7C15ull + k2) * 0xD6E8FEB86659FD93ull + k3;
}
inline uint64_t hash2(uintptr_t k1, uintptr_t k2) { return k1 * 0x9E3779B97F4A7C15ull + k2; }

constexpr uint8_t ALL_HANDLES =
    BDD_CACHE_KEY1_HANDLE | BDD_CACHE_KEY2_HANDLE | BDD_CACHE_KEY3_HANDLE | BDD_CACHE_RESULT_HANDLE;

// A tag-2 entry whose result is wide: its second result word.
constexpr uint32_t WIDE_MARK = 0xFFFFFFFF;

// A word as a slot keeps it, and back (base: the arena's start): a handle
// as its edge reference, null as 0.
inline uint32_t ref_word(uintptr_t w, uintptr_t base) {
  return static_cast<uint32_t>((w - base) >> 3) | static_cast<uint32_t>(w & 1);
}
// A plain word is a signed 32-bit value (operation codes of temporary
// associations are negative); it comes back sign-extended, exactly as given.
inline uintptr_t widen(uint32_t p) { return static_cast<uintptr_t>(static_cast<int64_t>(static_cast<int32_t>(p))); }
inline uint32_t pack_word(bool handle, uintptr_t w, uintptr_t base) {
#ifndef NDEBUG
  if (!handle && widen(static_cast<uint32_t>(w)) != w) bdd_report_error("bdd_cache: a word too wide for an entry");
#endif
  return handle && w ? ref_word(w, base) : static_cast<uint32_t>(w);
}
inline uintptr_t unpack_word(bool handle, uint32_t p) {
  if (handle) return p ? bdd_word(bdd_handle_of(p)) : 0;
  return widen(p);
}
inline bdd_cache_slot pack(uint8_t kinds, uintptr_t k1, uintptr_t k2, uintptr_t k3, uintptr_t result) {
  const uintptr_t base = bdd_arena_base;
  return {pack_word(kinds & BDD_CACHE_KEY1_HANDLE, k1, base), pack_word(kinds & BDD_CACHE_KEY2_HANDLE, k2, base),
          pack_word(kinds & BDD_CACHE_KEY3_HANDLE, k3, base),
          pack_word(kinds & BDD_CACHE_RESULT_HANDLE, result, base)};
}
inline bdd_cache_entry unpack(uint8_t kinds, const bdd_cache_slot &s) {
  return {unpack_word(kinds & BDD_CACHE_KEY1_HANDLE, s.key1), unpack_word(kinds & BDD_CACHE_KEY2_HANDLE, s.key2),
          unpack_word(kinds & BDD_CACHE_KEY3_HANDLE, s.key3), unpack_word(kinds & BDD_CACHE_RESULT_HANDLE, s.result)};
}
inline bdd_cache_entry unpack_slot(const bdd_mgr *mgr, int tag, const bdd_cache_slot &s) {
  return unpack(mgr->cache_kinds[tag], s);
}

// The hash of an entry as its tag hashes it.
uint64_t entry_hash(bdd_mgr *mgr, int tag, const bdd_cache_entry &e) {
  switch (mgr->cache_key_count[tag]) {
    case 1: return e.key1;
    case 2: return hash2(e.key1, e.key2);
    default: return hash3(e.key1, e.key2, e.key3);
  }
}

int dead_tag1(bdd_mgr *, bdd_cache_entry *e) {
  return bdd_word_unmarked(e->key2) || bdd_word_unmarked(e->key3) || bdd_word_unmarked(e->result);
}
int dead_tag2(bdd_mgr *, bdd_cache_entry *e) { return bdd_word_unmarked(e->key2); }
int dead_tag3(bdd_mgr *, bdd_cache_entry *e) { return bdd_word_unmarked(e->key2) || bdd_word_unmarked(e->key3); }

// The hit action of a tag (BDD_HIT_ADD_TEMP_REF is only given to tags
// whose result is a handle).
inline void apply_hit(bdd_mgr *mgr, int tag, const bdd_cache_slot &e) {
  bdd_cache_hit_fn hit = mgr->cache_hit_fn[tag];
  if (!hit) return;
  if (hit == BDD_HIT_ADD_TEMP_REF) {
    if (e.result) bdd_temp_inc(bdd_handle_of(e.result));
  } else {
    bdd_cache_entry view = unpack_slot(mgr, tag, e);
    hit(mgr, &view);
  }
}

// Calls the tag's drop action, if any, on the entry of slot e.
[[gnu::noinline]] void call_drop_fn(bdd_mgr *mgr, int tag, const bdd_cache_slot &e) {
  bdd_cache_entry view = unpack_slot(mgr, tag, e);
  mgr->cache_drop_fn[tag](mgr, &view);
}
inline void call_drop(bdd_mgr *mgr, int tag, const bdd_cache_slot &e) {
  if (mgr->cache_drop_fn[tag]) call_drop_fn(mgr, tag, e);
}

inline uint8_t *tags_of(bdd_mgr *mgr, const bdd_cache_bucket *b) {
  return &mgr->cache_tags[2 * (b - mgr->cache_buckets)];
}

// Drops the entry of a slot (callback, count) and empties the slot.
void drop_slot(bdd_mgr *mgr, bdd_cache_bucket *b, uint8_t *tag_pair, int s) {
  call_drop(mgr, tag_of(tag_pair[s]), b->slot[s]);
  mgr->cache_entries--;
  tag_pair[s] = 0;
}

// Claims the slot for a new entry in bucket b; returns the slot index.
int claim_slot(bdd_mgr *mgr, bdd_cache_bucket *b, uint8_t *tag) {
  if (tag[0] && tag[1]) {
    call_drop(mgr, tag_of(tag[1]), b->slot[1]);
    mgr->cache_collisions++;
    if (mgr->cache_nesting > 0) return 1;
    b->slot[1] = b->slot[0];
    tag[1] = tag[0];
    return 0;
  }
  mgr->cache_entries++;
  return tag[0] ? 1 : 0;
}

inline bdd_cache_bucket *bucket_of(bdd_mgr *mgr, uint64_t h) { return &mgr->cache_buckets[cache_index(h, mgr->cache_size)]; }

// Finds the slot of bucket b with the mark `want` matching the first `keys`
// keys of a tag of the given kinds; promotes a slot-1 match. Returns the
// entry or null. The keys are packed only once a mark agrees.
inline bdd_cache_slot *probe(bdd_mgr *mgr, bdd_cache_bucket *b, uint8_t want, int keys, uint8_t kinds, uintptr_t k1,
                             uintptr_t k2, uintptr_t k3) {
  uint8_t *tags = tags_of(mgr, b);
  if (tags[0] != want && tags[1] != want) return nullptr;
  const uintptr_t base = bdd_arena_base;
  const uint32_t p1 = pack_word(kinds & BDD_CACHE_KEY1_HANDLE, k1, base);
  const uint32_t p2 = keys < 2 ? 0 : pack_word(kinds & BDD_CACHE_KEY2_HANDLE, k2, base);
  const uint32_t p3 = keys < 3 ? 0 : pack_word(kinds & BDD_CACHE_KEY3_HANDLE, k3, base);
  auto matches = [&](const bdd_cache_slot &e) {
    return e.key1 == p1 && (keys < 2 || e.key2 == p2) && (keys < 3 || e.key3 == p3);
  };
  if (tags[0] == want && matches(b->slot[0])) return &b->slot[0];
  if (tags[1] == want && matches(b->slot[1])) {
    std::swap(b->slot[0], b->slot[1]);
    std::swap(tags[0], tags[1]);
    return &b->slot[0];
  }
  return nullptr;
}

// The block a bucket array of this size takes (with room kept for the
// alignment and the tags).
long bucket_block_bytes(long size) { return size * 64 + 64 + 2 * size; }

// Installs a cleared table of `size` buckets (aligned to 64 bytes) and its tags.
//
// The block is requested at the size that buckets of four 64-bit words
// would take: it then takes the same place in the arena, so do all blocks
// and records after it, and handle values (which choose cache buckets,
// and so what the cache keeps) are those of that layout. Only the part in
// use is ever touched; the rest costs address space, not memory.
void new_buckets(bdd_mgr *mgr, long size) {
  const long reserved = bucket_block_bytes(size);
  const long bytes = size * static_cast<long>(sizeof(bdd_cache_bucket)) + 64 + 2 * size;
  char *block = static_cast<char *>(mem_get_block(reserved));
  mem_clear_bytes(block, bytes);
  uintptr_t aligned = (reinterpret_cast<uintptr_t>(block) + 63) & ~uintptr_t(63);
  mgr->cache_block = block;
  mgr->cache_buckets = reinterpret_cast<bdd_cache_bucket *>(aligned);
  mgr->cache_tags = reinterpret_cast<uint8_t *>(mgr->cache_buckets + size);
}

}  // namespace

int bdd_cache_dead_all_words(bdd_mgr *, bdd_cache_entry *e) {
  return bdd_word_unmarked(e->key1) || bdd_word_unmarked(e->key2) || bdd_word_unmarked(e->key3) ||
         bdd_word_unmarked(e->result);
}

bdd_cache_entry bdd_cache_read(const bdd_mgr *mgr, long i, int s) {
  const uint8_t mark = mgr->cache_tags[2 * i + s];
  return mark ? unpack_slot(mgr, tag_of(mark), mgr->cache_buckets[i].slot[s]) : bdd_cache_entry{0, 0, 0, 0};
}

int bdd_assoc_op_test(bdd_mgr *, bdd_cache_entry *entry, int assoc_id) {
  auto op = static_cast<long>(entry->key1);
  return op == assoc_id + 10000L || op == assoc_id + 20000L || op == assoc_id + 30000L;
}

int bdd_cache_fetch3(bdd_mgr *mgr, int tag, uintptr_t k1, uintptr_t k2, uintptr_t k3, uintptr_t *result) {
  mgr->cache_lookups++;
  const uint64_t h = hash3(k1, k2, k3);
  bdd_cache_bucket *b = bucket_of(mgr, h);
  const uint8_t kinds = mgr->cache_kinds[tag];
  bdd_cache_slot *e = probe(mgr, b, slot_mark(tag, h), 3, kinds, k1, k2, k3);
  if (!e) {
    // A miss is mostly followed by a store of its result here: fetch the
    // line now, while the result is computed.
    __builtin_prefetch(b, 1);
    return 0;
  }
  mgr->cache_hits++;
  apply_hit(mgr, tag, *e);
  *result = unpack_word(kinds & BDD_CACHE_RESULT_HANDLE, e->result);
  return 1;
}

namespace {

// Puts an entry (packed words) into its bucket under the mark of hash h.
[[gnu::always_inline]] inline void store_slot(bdd_mgr *mgr, int tag, uint64_t h, const bdd_cache_slot &entry) {
  bdd_cache_bucket *b = bucket_of(mgr, h);
  uint8_t *tags = tags_of(mgr, b);
  int s = claim_slot(mgr, b, tags);
  b->slot[s] = entry;
  tags[s] = slot_mark(tag, h);
  mgr->cache_insertions++;
}

// Renumbers the wide results from 0 in the order of the slots that still
// name them, dropping the rest.
void compact_wide(bdd_mgr *mgr) {
  std::vector<bdd_cache_wide> &wide = bdd_work_of(mgr)->cache_wide;
  std::vector<bdd_cache_wide> kept;
  for (long i = 0; i < mgr->cache_size; i++) {
    for (int s = 0; s < 2; s++) {
      bdd_cache_slot &e = mgr->cache_buckets[i].slot[s];
      if (tag_of(mgr->cache_tags[2 * i + s]) != 2 || e.result != WIDE_MARK) continue;
      kept.push_back(wide[e.key3]);
      e.key3 = static_cast<uint32_t>(kept.size() - 1);
    }
  }
  wide.swap(kept);
}

// Notes the associations whose operation codes (id + 10000, 20000 or
// 30000) a tag-1 entry's operation may be.
[[gnu::noinline]] void note_assoc_op_slow(bdd_mgr *mgr, long op) {
  bdd_work *work = bdd_work_of(mgr);
  std::vector<uint8_t> &stored = work->assoc_stored;
  for (long k = 1; k <= 3; k++) {
    const long id = op - 10000 * k;
    if (id < 0) break;
    if (id >= BDD_ASSOC_NOTED_IDS) {
      work->assoc_stored_far = true;
      continue;
    }
    if (static_cast<size_t>(id) >= stored.size()) stored.resize(static_cast<size_t>(id) + 1, 0);
    stored[static_cast<size_t>(id)] = 1;
  }
}
inline void note_assoc_op(bdd_mgr *mgr, uintptr_t k1) {
  const long op = static_cast<long>(k1);
  if (op >= 10000) note_assoc_op_slow(mgr, op);
}

}  // namespace

void bdd_cache_store3(bdd_mgr *mgr, int tag, uintptr_t k1, uintptr_t k2, uintptr_t k3, uintptr_t result) {
  const uint64_t h = hash3(k1, k2, k3);
  if (tag == 0) {
    // The core operations' entries: four handles, none null.
#ifndef NDEBUG
    if (!k1 || !k2 || !k3 || !result) bdd_report_error("bdd_cache_store3: null handle under tag 0");
#endif
    const uintptr_t base = bdd_arena_base;
    store_slot(mgr, 0, h, {ref_word(k1, base), ref_word(k2, base), ref_word(k3, base), ref_word(result, base)});
    return;
  }
  if (tag == 1) note_assoc_op(mgr, k1);
  store_slot(mgr, tag, h, pack(mgr->cache_kinds[tag], k1, k2, k3, result));
}

int bdd_cache_fetch2(bdd_mgr *mgr, int tag, uintptr_t k1, uintptr_t k2, uintptr_t *r1, uintptr_t *r2) {
  mgr->cache_lookups++;
  const uint64_t h = hash2(k1, k2);
  const uint8_t kinds = mgr->cache_kinds[tag];
  bdd_cache_slot *e = probe(mgr, bucket_of(mgr, h), slot_mark(tag, h), 2, kinds, k1, k2, 0);
  if (!e) return 0;
  mgr->cache_hits++;
  apply_hit(mgr, tag, *e);
  *r1 = unpack_word(kinds & BDD_CACHE_KEY3_HANDLE, e->key3);
  *r2 = unpack_word(kinds & BDD_CACHE_RESULT_HANDLE, e->result);
  return 1;
}

void bdd_cache_store2(bdd_mgr *mgr, int tag, uintptr_t k1, uintptr_t k2, uintptr_t r1, uintptr_t r2) {
  if (tag == 1) note_assoc_op(mgr, k1);
#ifndef NDEBUG
  if (tag == 2 && static_cast<uint32_t>(r2) == WIDE_MARK)
    bdd_report_error("bdd_cache_store2: result word taken by wide results");
#endif
  store_slot(mgr, tag, hash2(k1, k2), pack(mgr->cache_kinds[tag], k1, k2, r1, r2));
}

int bdd_cache_fetch_wide(bdd_mgr *mgr, uintptr_t k1, uintptr_t k2, bdd_cache_wide *result) {
  mgr->cache_lookups++;
  const uint64_t h = hash2(k1, k2);
  bdd_cache_slot *e = probe(mgr, bucket_of(mgr, h), slot_mark(2, h), 2, mgr->cache_kinds[2], k1, k2, 0);
  if (!e) return 0;
  if (e->result != WIDE_MARK) bdd_report_error("bdd_cache_fetch_wide: entry holds no wide result");
  mgr->cache_hits++;
  *result = bdd_work_of(mgr)->cache_wide[e->key3];
  return 1;
}

void bdd_cache_store_wide(bdd_mgr *mgr, uintptr_t k1, uintptr_t k2, const bdd_cache_wide &result) {
  std::vector<bdd_cache_wide> &wide = bdd_work_of(mgr)->cache_wide;
  // At most two slots per bucket name a wide result: renumbering once
  // there are twice as many keeps the store small at a cost that spreads
  // over the stores in between.
  if (wide.size() >= 4 * static_cast<size_t>(mgr->cache_size) + 1024) compact_wide(mgr);
  wide.push_back(result);
  bdd_cache_slot entry = pack(mgr->cache_kinds[2], k1, k2, 0, 0);
  entry.key3 = static_cast<uint32_t>(wide.size() - 1);
  entry.result = WIDE_MARK;
  store_slot(mgr, 2, hash2(k1, k2), entry);
}

int bdd_cache_fetch1(bdd_mgr *mgr, int tag, uintptr_t k1, uintptr_t *r1, uintptr_t *r2, uintptr_t *r3) {
  mgr->cache_lookups++;
  const uint8_t kinds = mgr->cache_kinds[tag];
  bdd_cache_slot *e = probe(mgr, bucket_of(mgr, k1), slot_mark(tag, k1), 1, kinds, k1, 0, 0);
  if (!e) return 0;
  mgr->cache_hits++;
  apply_hit(mgr, tag, *e);
  *r1 = unpack_word(kinds & BDD_CACHE_KEY2_HANDLE, e->key2);
  *r2 = unpack_word(kinds & BDD_CACHE_KEY3_HANDLE, e->key3);
  *r3 = unpack_word(kinds & BDD_CACHE_RESULT_HANDLE, e->result);
  return 1;
}

void bdd_cache_store1(bdd_mgr *mgr, int tag, uintptr_t k1, uintptr_t r1, uintptr_t r2, uintptr_t r3) {
  if (tag == 1) note_assoc_op(mgr, k1);
  store_slot(mgr, tag, k1, pack(mgr->cache_kinds[tag], k1, r1, r2, r3));
}

int bdd_cache_functions(bdd_mgr *mgr, int key_count, bdd_cache_dead_fn dead, bdd_cache_drop_fn drop,
                        bdd_cache_hit_fn hit, bdd_cache_purge_fn purge) {
  if (key_count < 1 || key_count > 3) bdd_report_error("bdd_cache_functions: illegal number of cache arguments");
  for (int tag = 4; tag < 8; tag++) {
    if (mgr->cache_key_count[tag]) continue;
    mgr->cache_key_count[tag] = key_count;
    mgr->cache_kinds[tag] = ALL_HANDLES;
    mgr->cache_dead_fn[tag] = dead;
    mgr->cache_drop_fn[tag] = drop;
    mgr->cache_hit_fn[tag] = hit;
    mgr->cache_purge_fn[tag] = purge;
    return tag;
  }
  return -1;
}

static int same_tag(bdd_mgr *, int tag, bdd_cache_entry *, void *data) { return tag == *static_cast<int *>(data); }

void bdd_free_cache_tag(bdd_mgr *mgr, int tag) {
  if (tag < 4 || tag > 7 || !mgr->cache_key_count[tag])
    bdd_report_error("bdd_free_cache_tag: attempt to free unallocated tag");
  bdd_cache_purge_matching(mgr, same_tag, &tag);
  mgr->cache_key_count[tag] = 0;
  mgr->cache_dead_fn[tag] = nullptr;
  mgr->cache_drop_fn[tag] = nullptr;
  mgr->cache_hit_fn[tag] = nullptr;
  mgr->cache_purge_fn[tag] = nullptr;
}

void bdd_cache_clear(bdd_mgr *mgr) {
  for (long i = 0; i < mgr->cache_size; i++) {
    bdd_cache_bucket *b = &mgr->cache_buckets[i];
    uint8_t *tags = &mgr->cache_tags[2 * i];
    if (tags[0]) drop_slot(mgr, b, tags, 0);
    if (tags[1]) drop_slot(mgr, b, tags, 1);
  }
  if (mgr->work) std::vector<bdd_cache_wide>().swap(mgr->work->cache_wide);
}

namespace {

// The purges walk the whole table after every collection. A bucket is read
// only when its tags say it holds an entry, which breaks the sequential
// stream the processor would otherwise fetch ahead on its own: each bucket
// line is asked for this many buckets (a kilobyte) before its turn, whether
// it holds an entry or not (testing its tags first costs what it saves).
constexpr long kPurgeAhead = 32;

// Drops the entries for which dropped(tag, slot) is true; a bucket left
// with only its slot 1 moves it to slot 0.
template <typename Pred>
void purge_where(bdd_mgr *mgr, Pred dropped) {
  for (long i = 0; i < mgr->cache_size; i++) {
    if (i + kPurgeAhead < mgr->cache_size) __builtin_prefetch(&mgr->cache_buckets[i + kPurgeAhead], 1);
    bdd_cache_bucket *b = &mgr->cache_buckets[i];
    uint8_t *tags = &mgr->cache_tags[2 * i];
    if (!tags[0] && !tags[1]) continue;
    for (int s = 0; s < 2; s++) {
      if (tags[s] && dropped(tag_of(tags[s]), b->slot[s])) drop_slot(mgr, b, tags, s);
    }
    if (tags[1] && !tags[0]) {
      b->slot[0] = b->slot[1];
      tags[0] = tags[1];
      tags[1] = 0;
    }
  }
}

}  // namespace

void bdd_cache_purge_matching(bdd_mgr *mgr, int (*predicate)(bdd_mgr *, int, bdd_cache_entry *, void *), void *data) {
  purge_where(mgr, [&](int tag, const bdd_cache_slot &e) {
    bdd_cache_entry view = unpack_slot(mgr, tag, e);
    return predicate(mgr, tag, &view, data) != 0;
  });
}

namespace {

// How the purge after a collection tests the entries of one mark byte
// (tag and hash bits): the words whose vertices are tested (bit i for
// word i: key1, key2, key3, result), and whether the tag's own dead test
// must be called. A null word needs no rule of its own: it is kept as 0,
// record 0 is the arena's first block header, never a vertex, and its bit
// is always clear.
struct dead_rule {
  uint8_t tested;
  bool call;
};

// The rule of a tag: the dead tests of the fixed tags and of tags that test
// every word made on the packed words (each the same test as the tag's own).
dead_rule rule_of(const bdd_mgr *mgr, int tag) {
  const bdd_cache_dead_fn dead = mgr->cache_dead_fn[tag];
  if (!dead) return {0, false};
  if (dead == bdd_cache_dead_all_words && mgr->cache_kinds[tag] == ALL_HANDLES) return {15, false};
  if (dead == dead_tag1) return {14, false};
  if (dead == dead_tag2 && (mgr->cache_kinds[tag] & BDD_CACHE_KEY2_HANDLE)) return {2, false};
  return {0, true};
}

// 1 when the word names a doomed vertex. The map has a clear bit for
// record `records` (no vertex of this collection), so the test reads no
// branch for words past the arena's end.
[[gnu::always_inline]] inline uint32_t doomed_word(const uint64_t *map, uint32_t r, uint64_t records) {
  const uint64_t n = std::min<uint64_t>(r >> 1, records);
  return static_cast<uint32_t>(map[n >> 6] >> (n & 63)) & 1;
}
// All four words are looked up (an untested word's bit is masked off), so
// that the test reads no loop and no branch.
[[gnu::always_inline]] inline bool dead_by_rule(const uint64_t *map, const bdd_cache_slot &e, uint8_t tested,
                                                uint64_t records) {
  const uint32_t doomed = doomed_word(map, e.key1, records) | doomed_word(map, e.key2, records) << 1 |
                          doomed_word(map, e.key3, records) << 2 | doomed_word(map, e.result, records) << 3;
  return (doomed & tested) != 0;
}

// The tag's own dead test on the entry of slot e.
[[gnu::noinline]] bool call_dead_fn(bdd_mgr *mgr, int tag, const bdd_cache_slot &e) {
  bdd_cache_entry view = unpack_slot(mgr, tag, e);
  return mgr->cache_dead_fn[tag](mgr, &view) != 0;
}

}  // namespace

// Run after every collection, on every entry: the dead tests are made in
// line on the packed words by each mark byte's rule, and a bucket's new
// state is computed without branching on which of its entries die (that
// is as good as random). With a drop action on some tag, the slots are
// dropped one by one in order, each with its callback.
void bdd_cache_purge_dead(bdd_mgr *mgr) {
  const uint64_t records = (bdd_doomed_end - bdd_arena_base) >> 4;
  dead_rule rules[256];
  bool any_drop = false;
  rules[0] = {0, false};
  for (int tag = 0; tag < 8; tag++) any_drop |= mgr->cache_drop_fn[tag] != nullptr;
  for (int mark = 1; mark < 256; mark++) {
    const int tag = tag_of(static_cast<uint8_t>(mark));
    rules[mark] = tag >= 0 && tag < 8 ? rule_of(mgr, tag) : dead_rule{0, true};
  }
  const uint64_t *const map = bdd_doomed_map;
  auto dead_slot = [&](uint8_t mark, const bdd_cache_slot &e) __attribute__((always_inline)) {
    const dead_rule &rule = rules[mark];
    if (rule.call) return call_dead_fn(mgr, tag_of(mark), e);
    return dead_by_rule(map, e, rule.tested, records);
  };
  if (any_drop) {
    purge_where(mgr, [&](int tag, const bdd_cache_slot &e) { return dead_slot(static_cast<uint8_t>(tag + 1), e); });
    return;
  }
  long dropped = 0;
  // Where a bucket's slot 0 is written when it keeps its entry: a line
  // whose entries all live is then read but never written back.
  bdd_cache_slot unchanged;
  bdd_cache_bucket *const buckets = mgr->cache_buckets;
  uint8_t *const tag_table = mgr->cache_tags;
  const long size = mgr->cache_size;
  for (long i = 0; i < size; i++) {
    if (i + kPurgeAhead < size) __builtin_prefetch(&buckets[i + kPurgeAhead], 1);
    uint8_t *tags = &tag_table[2 * i];
    const uint8_t t0 = tags[0], t1 = tags[1];
    if (!(t0 | t1)) continue;
    bdd_cache_bucket *b = &buckets[i];
    const bool keep0 = t0 && !dead_slot(t0, b->slot[0]);
    const bool keep1 = t1 && !dead_slot(t1, b->slot[1]);
    // The bucket's new state by masks: the optimiser would otherwise
    // branch on keep0 and keep1 (as good as random). Survivors close up to
    // slot 0; a slot 0 that keeps its entry is not written (its line stays
    // clean); an empty slot's words are never read.
    uintptr_t m0 = -uintptr_t(keep0), m1 = -uintptr_t(keep1);
    asm("" : "+r"(m0), "+r"(m1));
    dropped += (t0 != 0) + (t1 != 0) - keep0 - keep1;
    const uintptr_t to =
        (reinterpret_cast<uintptr_t>(&unchanged) & m0) | (reinterpret_cast<uintptr_t>(&b->slot[0]) & ~m0);
    *reinterpret_cast<bdd_cache_slot *>(to) = b->slot[1];
    tags[0] = static_cast<uint8_t>((t0 & m0) | (t1 & m1 & ~m0));
    tags[1] = static_cast<uint8_t>(t1 & m0 & m1);
  }
  mgr->cache_entries -= dropped;
}

void bdd_cache_rebuild(bdd_mgr *mgr, bool grow) {
  int pos = mgr->cache_prime_pos + (grow ? 1 : -1);
  if (pos < 1 || pos > 48) return;
  // The cache is lossy: past the largest block the allocator hands out it
  // keeps its size instead of ending the run.
  if (bucket_block_bytes(bdd_primes[pos - 1]) > mem_largest_block()) return;
  bdd_cache_bucket *old = mgr->cache_buckets;
  uint8_t *old_tags = mgr->cache_tags;
  void *old_block = mgr->cache_block;
  long old_size = mgr->cache_size;
  mgr->cache_prime_pos = pos;
  mgr->cache_size = bdd_primes[pos - 1];
  new_buckets(mgr, mgr->cache_size);
  for (int s = 1; s >= 0; s--) {
    for (long i = 0; i < old_size; i++) {
      bdd_cache_bucket *from = &old[i];
      uint8_t from_tag = old_tags[2 * i + s];
      if (!from_tag) continue;
      const int tag = tag_of(from_tag);
      bdd_cache_bucket *to = bucket_of(mgr, entry_hash(mgr, tag, unpack_slot(mgr, tag, from->slot[s])));
      uint8_t *to_tags = tags_of(mgr, to);
      if (to_tags[1]) drop_slot(mgr, to, to_tags, 1);
      if (to_tags[0]) {
        to->slot[1] = to->slot[0];
        to_tags[1] = to_tags[0];
      }
      to->slot[0] = from->slot[s];
      to_tags[0] = from_tag;
    }
  }
  mem_free_block(old_block);
}

void bdd_cache_setup(bdd_mgr *mgr) {
  mgr->cache_prime_pos = 13;
  mgr->cache_size = 8179;
  new_buckets(mgr, mgr->cache_size);
  for (int tag = 0; tag < 8; tag++) {
    mgr->cache_key_count[tag] = 0;
    mgr->cache_kinds[tag] = 0;
    mgr->cache_dead_fn[tag] = nullptr;
    mgr->cache_drop_fn[tag] = nullptr;
    mgr->cache_hit_fn[tag] = nullptr;
    mgr->cache_purge_fn[tag] = nullptr;
  }
  mgr->cache_key_count[0] = 3;
  mgr->cache_key_count[1] = 3;
  mgr->cache_key_count[2] = 2;
  mgr->cache_key_count[3] = 1;  // hashed by its one key, as fetch1 does
  // Tag 0 holds handles only; tag 1 an operation code and handles; tag 2
  // an operation code, a handle and two plain result words; tag 3 plain
  // words.
  mgr->cache_kinds[0] = ALL_HANDLES;
  mgr->cache_kinds[1] = BDD_CACHE_KEY2_HANDLE | BDD_CACHE_KEY3_HANDLE | BDD_CACHE_RESULT_HANDLE;
  mgr->cache_kinds[2] = BDD_CACHE_KEY2_HANDLE;
  mgr->cache_dead_fn[0] = bdd_cache_dead_all_words;
  mgr->cache_dead_fn[1] = dead_tag1;
  mgr->cache_dead_fn[2] = dead_tag2;
  mgr->cache_dead_fn[3] = dead_tag3;
  mgr->cache_hit_fn[0] = BDD_HIT_ADD_TEMP_REF;
  mgr->cache_hit_fn[1] = BDD_HIT_ADD_TEMP_REF;
  mgr->cache_purge_fn[1] = bdd_assoc_op_test;
  mgr->cache_ratio = 4;
  mgr->cache_nesting = 0;
  mgr->cache_entries = mgr->cache_lookups = mgr->cache_hits = mgr->cache_insertions = mgr->cache_collisions = 0;
}

void bdd_cache_teardown(bdd_mgr *mgr) {
  bdd_cache_clear(mgr);
  mem_free_block(mgr->cache_block);
  mgr->cache_block = nullptr;
  mgr->cache_buckets = nullptr;
  mgr->cache_tags = nullptr;
}
