// Operation cache: a lossy table of two-slot buckets (8179 at creation,
// growing one prime step at a time, never shrinking) with eight tags, each
// with its own rehash, dead test, drop callback, hit action and
// association purge test. A hit in slot 1 is promoted to slot 0; a store
// into a full bucket drops slot 1 and puts the new entry in slot 0 (the old
// one moves down), or in slot 1 while cache_nesting is above 0.
//
// Entries are kept inline in their bucket (four handle-wide words each, two
// to a 64-byte line), so a probe reads one line; the tags sit in a separate
// byte table, each with four bits of its entry's hash, and a probe reads the
// line only when one of them agrees; cache_entries counts the occupied slots.
//
// Exports: bdd_cache_fetch1/2/3, bdd_cache_store1/2/3, bdd_cache_functions,
// bdd_free_cache_tag, bdd_cache_clear, bdd_cache_purge_dead,
// bdd_cache_purge_matching, bdd_cache_rebuild, bdd_cache_setup,
// bdd_cache_teardown, bdd_assoc_op_test.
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

// The hash of an entry as its tag hashes it.
uint64_t entry_hash(bdd_mgr *mgr, int tag, const bdd_cache_entry &e) {
  switch (mgr->cache_key_count[tag]) {
    case 1: return e.key1;
    case 2: return hash2(e.key1, e.key2);
    default: return hash3(e.key1, e.key2, e.key3);
  }
}

inline bool dead_words0(const bdd_cache_entry *e) {
  return bdd_word_unmarked(e->key1) || bdd_word_unmarked(e->key2) || bdd_word_unmarked(e->key3) ||
         bdd_word_unmarked(e->result);
}
inline bool dead_words1(const bdd_cache_entry *e) {
  return bdd_word_unmarked(e->key2) || bdd_word_unmarked(e->key3) || bdd_word_unmarked(e->result);
}
int dead_tag0(bdd_mgr *, bdd_cache_entry *e) { return dead_words0(e); }
int dead_tag1(bdd_mgr *, bdd_cache_entry *e) { return dead_words1(e); }
int dead_tag2(bdd_mgr *, bdd_cache_entry *e) { return bdd_word_unmarked(e->key2); }
int dead_tag3(bdd_mgr *, bdd_cache_entry *e) { return bdd_word_unmarked(e->key2) || bdd_word_unmarked(e->key3); }

void apply_hit(bdd_mgr *mgr, int tag, bdd_cache_entry *e) {
  bdd_cache_hit_fn hit = mgr->cache_hit_fn[tag];
  if (!hit) return;
  if (hit == BDD_HIT_ADD_TEMP_REF) {
    if (e->result) bdd_temp_inc(bdd_from_word(e->result));
  } else {
    hit(mgr, e);
  }
}

inline uint8_t *tags_of(bdd_mgr *mgr, const bdd_cache_bucket *b) {
  return &mgr->cache_tags[2 * (b - mgr->cache_buckets)];
}

// Drops the entry of a slot (callback, count) and empties the slot.
void drop_slot(bdd_mgr *mgr, bdd_cache_bucket *b, uint8_t *tag_pair, int s) {
  int tag = tag_of(tag_pair[s]);
  if (mgr->cache_drop_fn[tag]) mgr->cache_drop_fn[tag](mgr, &b->slot[s]);
  mgr->cache_entries--;
  tag_pair[s] = 0;
}

// Claims the slot for a new entry in bucket b; returns the slot index.
int claim_slot(bdd_mgr *mgr, bdd_cache_bucket *b, uint8_t *tag) {
  if (tag[0] && tag[1]) {
    int victim = tag_of(tag[1]);
    if (mgr->cache_drop_fn[victim]) mgr->cache_drop_fn[victim](mgr, &b->slot[1]);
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
// keys; promotes a slot-1 match. Returns the entry or null.
inline bdd_cache_entry *probe(bdd_mgr *mgr, bdd_cache_bucket *b, uint8_t want, int keys, uintptr_t k1, uintptr_t k2,
                              uintptr_t k3) {
  auto matches = [&](const bdd_cache_entry &e) {
    return e.key1 == k1 && (keys < 2 || e.key2 == k2) && (keys < 3 || e.key3 == k3);
  };
  uint8_t *tags = tags_of(mgr, b);
  if (tags[0] == want && matches(b->slot[0])) return &b->slot[0];
  if (tags[1] == want && matches(b->slot[1])) {
    std::swap(b->slot[0], b->slot[1]);
    std::swap(tags[0], tags[1]);
    return &b->slot[0];
  }
  return nullptr;
}

// Installs a cleared table of `size` buckets (64-byte aligned) and its tags.
void new_buckets(bdd_mgr *mgr, long size) {
  long bytes = size * static_cast<long>(sizeof(bdd_cache_bucket)) + 64 + 2 * size;
  char *block = static_cast<char *>(mem_get_block(bytes));
  mem_clear_bytes(block, bytes);
  uintptr_t aligned = (reinterpret_cast<uintptr_t>(block) + 63) & ~uintptr_t(63);
  mgr->cache_block = block;
  mgr->cache_buckets = reinterpret_cast<bdd_cache_bucket *>(aligned);
  mgr->cache_tags = reinterpret_cast<uint8_t *>(mgr->cache_buckets + size);
}

}  // namespace

int bdd_assoc_op_test(bdd_mgr *, bdd_cache_entry *entry, int assoc_id) {
  auto op = static_cast<long>(entry->key1);
  return op == assoc_id + 10000L || op == assoc_id + 20000L || op == assoc_id + 30000L;
}

int bdd_cache_fetch3(bdd_mgr *mgr, int tag, uintptr_t k1, uintptr_t k2, uintptr_t k3, uintptr_t *result) {
  mgr->cache_lookups++;
  const uint64_t h = hash3(k1, k2, k3);
  bdd_cache_bucket *b = bucket_of(mgr, h);
  bdd_cache_entry *e = probe(mgr, b, slot_mark(tag, h), 3, k1, k2, k3);
  if (!e) {
    // A miss is mostly followed by a store of its result here: fetch the
    // line now, while the result is computed.
    __builtin_prefetch(b, 1);
    return 0;
  }
  mgr->cache_hits++;
  apply_hit(mgr, tag, e);
  *result = e->result;
  return 1;
}

void bdd_cache_store3(bdd_mgr *mgr, int tag, uintptr_t k1, uintptr_t k2, uintptr_t k3, uintptr_t result) {
  const uint64_t h = hash3(k1, k2, k3);
  bdd_cache_bucket *b = bucket_of(mgr, h);
  uint8_t *tags = tags_of(mgr, b);
  int s = claim_slot(mgr, b, tags);
  b->slot[s] = {k1, k2, k3, result};
  tags[s] = slot_mark(tag, h);
  mgr->cache_insertions++;
}

int bdd_cache_fetch2(bdd_mgr *mgr, int tag, uintptr_t k1, uintptr_t k2, uintptr_t *r1, uintptr_t *r2) {
  mgr->cache_lookups++;
  const uint64_t h = hash2(k1, k2);
  bdd_cache_entry *e = probe(mgr, bucket_of(mgr, h), slot_mark(tag, h), 2, k1, k2, 0);
  if (!e) return 0;
  mgr->cache_hits++;
  apply_hit(mgr, tag, e);
  *r1 = e->key3;
  *r2 = e->result;
  return 1;
}

void bdd_cache_store2(bdd_mgr *mgr, int tag, uintptr_t k1, uintptr_t k2, uintptr_t r1, uintptr_t r2) {
  const uint64_t h = hash2(k1, k2);
  bdd_cache_bucket *b = bucket_of(mgr, h);
  uint8_t *tags = tags_of(mgr, b);
  int s = claim_slot(mgr, b, tags);
  b->slot[s] = {k1, k2, r1, r2};
  tags[s] = slot_mark(tag, h);
  mgr->cache_insertions++;
}

int bdd_cache_fetch1(bdd_mgr *mgr, int tag, uintptr_t k1, uintptr_t *r1, uintptr_t *r2, uintptr_t *r3) {
  mgr->cache_lookups++;
  bdd_cache_entry *e = probe(mgr, bucket_of(mgr, k1), slot_mark(tag, k1), 1, k1, 0, 0);
  if (!e) return 0;
  mgr->cache_hits++;
  apply_hit(mgr, tag, e);
  *r1 = e->key2;
  *r2 = e->key3;
  *r3 = e->result;
  return 1;
}

void bdd_cache_store1(bdd_mgr *mgr, int tag, uintptr_t k1, uintptr_t r1, uintptr_t r2, uintptr_t r3) {
  bdd_cache_bucket *b = bucket_of(mgr, k1);
  uint8_t *tags = tags_of(mgr, b);
  int s = claim_slot(mgr, b, tags);
  b->slot[s] = {k1, r1, r2, r3};
  tags[s] = slot_mark(tag, k1);
  mgr->cache_insertions++;
}

int bdd_cache_functions(bdd_mgr *mgr, int key_count, bdd_cache_dead_fn dead, bdd_cache_drop_fn drop,
                        bdd_cache_hit_fn hit, bdd_cache_purge_fn purge) {
  if (key_count < 1 || key_count > 3) bdd_report_error("bdd_cache_functions: illegal number of cache arguments");
  for (int tag = 4; tag < 8; tag++) {
    if (mgr->cache_key_count[tag]) continue;
    mgr->cache_key_count[tag] = key_count;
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
}

namespace {

// Drops the entries for which dropped(tag, entry) is true; a bucket left
// with only its slot 1 moves it to slot 0.
template <typename Pred>
void purge_where(bdd_mgr *mgr, Pred dropped) {
  for (long i = 0; i < mgr->cache_size; i++) {
    bdd_cache_bucket *b = &mgr->cache_buckets[i];
    uint8_t *tags = &mgr->cache_tags[2 * i];
    if (!tags[0] && !tags[1]) continue;
    for (int s = 0; s < 2; s++) {
      if (tags[s] && dropped(tag_of(tags[s]), &b->slot[s])) drop_slot(mgr, b, tags, s);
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
  purge_where(mgr, [&](int tag, bdd_cache_entry *e) { return predicate(mgr, tag, e, data) != 0; });
}

// The dead tests of the two tags of the core operations, run after every
// collection on most entries, are made in line.
void bdd_cache_purge_dead(bdd_mgr *mgr) {
  purge_where(mgr, [mgr](int tag, bdd_cache_entry *e) {
    const bdd_cache_dead_fn dead = mgr->cache_dead_fn[tag];
    if (dead == dead_tag0) return dead_words0(e);
    if (dead == dead_tag1) return dead_words1(e);
    return dead && dead(mgr, e);
  });
}

void bdd_cache_rebuild(bdd_mgr *mgr, bool grow) {
  int pos = mgr->cache_prime_pos + (grow ? 1 : -1);
  if (pos < 1 || pos > 48) return;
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
      bdd_cache_bucket *to = bucket_of(mgr, entry_hash(mgr, tag_of(from_tag), from->slot[s]));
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
    mgr->cache_dead_fn[tag] = nullptr;
    mgr->cache_drop_fn[tag] = nullptr;
    mgr->cache_hit_fn[tag] = nullptr;
    mgr->cache_purge_fn[tag] = nullptr;
  }
  mgr->cache_key_count[0] = 3;
  mgr->cache_key_count[1] = 3;
  mgr->cache_key_count[2] = 2;
  mgr->cache_key_count[3] = 1;  // hashed by its one key, as fetch1 does
  mgr->cache_dead_fn[0] = dead_tag0;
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
