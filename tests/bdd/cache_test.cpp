// Operation cache: entries kept in 32-bit words, results kept apart.
#include <cstring>

#include "bdd_test_util.h"

namespace {

using bddtest::BddFixture;

class CacheTest : public BddFixture {};

// Every kind of word comes back as it was stored: handles with and without
// their complement bit, null results, operation codes and plain counts;
// a key differing only in its complement bit is another entry.
TEST_F(CacheTest, WordsOfEveryKindComeBackAsStored) {
  open(3);
  bdd_handle f = bdd_conjunction(mgr, x[0], bdd_not(x[1]));
  bdd_handle g = bdd_disjunction(mgr, x[1], x[2]);
  uintptr_t r = 1, r1 = 0, r2 = 0;

  // Tag 1: an operation code (negative for a temporary association), two
  // handles, a null result.
  for (uintptr_t op : {uintptr_t(400007), ~uintptr_t(0)}) {
    bdd_cache_store3(mgr, 1, op, bdd_word(bdd_not(f)), bdd_word(g), 0);
    ASSERT_TRUE(bdd_cache_fetch3(mgr, 1, op, bdd_word(bdd_not(f)), bdd_word(g), &r));
    EXPECT_EQ(r, 0u);
    EXPECT_FALSE(bdd_cache_fetch3(mgr, 1, op, bdd_word(f), bdd_word(g), &r));
    EXPECT_FALSE(bdd_cache_fetch3(mgr, 1, op + 1, bdd_word(bdd_not(f)), bdd_word(g), &r));
  }
  // A larger table puts the entry where the same word leads.
  bdd_cache_rebuild(mgr, true);
  ASSERT_TRUE(bdd_cache_fetch3(mgr, 1, ~uintptr_t(0), bdd_word(bdd_not(f)), bdd_word(g), &r));

  // Tag 0: four handles, the result in either polarity.
  for (bdd_handle key : {g, bdd_not(g)}) {
    const bdd_handle result = key == g ? f : bdd_not(f);
    bdd_cache_store3(mgr, 0, bdd_word(f), bdd_word(key), bdd_word(x[2]), bdd_word(result));
    ASSERT_TRUE(bdd_cache_fetch3(mgr, 0, bdd_word(f), bdd_word(key), bdd_word(x[2]), &r));
    EXPECT_EQ(r, bdd_word(result));
    bdd_temp_dec(bdd_from_word(r));  // the hit's temporary reference
  }

  // Tag 2: an operation code, a handle, two signed 32-bit counts.
  bdd_cache_store2(mgr, 2, 201, bdd_word(g), 0x7FFFFFF0u, uintptr_t(-17));
  ASSERT_TRUE(bdd_cache_fetch2(mgr, 2, 201, bdd_word(g), &r1, &r2));
  EXPECT_EQ(r1, 0x7FFFFFF0u);
  EXPECT_EQ(r2, uintptr_t(-17));

  // The stored form reads back through the callers' view.
  bool seen = false;
  for (long i = 0; i < mgr->cache_size; i++) {
    for (int s = 0; s < 2; s++) {
      if ((mgr->cache_tags[2 * i + s] & 15) != 2 + 1) continue;  // tag 2
      const bdd_cache_entry e = bdd_cache_read(mgr, i, s);
      EXPECT_EQ(e.key1, 201u);
      EXPECT_EQ(e.key2, bdd_word(g));
      seen = true;
    }
  }
  EXPECT_TRUE(seen);
  bdd_free(mgr, f);
  bdd_free(mgr, g);
}

// A collection drops the entries that name a freed vertex in a word their
// tag tests, and keeps those whose tested words are live or null (null
// never names a vertex), in every tag with a dead test.
TEST_F(CacheTest, CollectionDropsEntriesNamingFreedVerticesAndKeepsNullWords) {
  open(4);
  bdd_handle live = bdd_conjunction(mgr, x[0], x[1]);
  bdd_handle freed = bdd_conjunction(mgr, x[2], bdd_not(x[3]));
  const uintptr_t l = bdd_word(live), d = bdd_word(bdd_not(freed)), v = bdd_word(x[2]);
  const int user = bdd_cache_functions(mgr, 3, bdd_cache_dead_all_words, nullptr, nullptr, nullptr);
  ASSERT_GE(user, 4);
  bdd_cache_clear(mgr);  // only the entries below
  struct entry {
    int tag;
    uintptr_t k1, k2, k3, result;
    bool kept;
  };
  const std::vector<entry> entries = {
      {0, l, v, l, l, true},   {0, l, v, d, l, false},  {0, d, v, l, l, false},
      {1, 11, l, v, 0, true},  {1, 12, l, 0, l, true},  {1, 13, l, v, d, false},
      {2, 21, l, 5, 6, true},  {2, 22, 0, 5, 6, true},  {2, 23, d, 5, 6, false},
      {user, l, 0, 0, 0, true}, {user, 0, l, v, l, true}, {user, l, 0, d, 0, false},
  };
  for (const entry &e : entries) {
    if (e.tag == 2) {
      bdd_cache_store2(mgr, 2, e.k1, e.k2, e.k3, e.result);
    } else {
      bdd_cache_store3(mgr, e.tag, e.k1, e.k2, e.k3, e.result);
    }
  }
  bdd_free(mgr, freed);
  const long entries_before = mgr->cache_entries;
  ASSERT_EQ(entries_before, static_cast<long>(entries.size()));
  bdd_collect_garbage(mgr);
  long dropped = 0;
  for (const entry &e : entries) {
    uintptr_t r = 0, r2 = 0;
    const bool hit = e.tag == 2 ? bdd_cache_fetch2(mgr, 2, e.k1, e.k2, &r, &r2)
                                : bdd_cache_fetch3(mgr, e.tag, e.k1, e.k2, e.k3, &r);
    EXPECT_EQ(hit, e.kept) << e.tag << " " << e.k1;
    if (hit && e.tag < 2 && r) bdd_temp_dec(bdd_from_word(r));  // the hit's temporary reference
    dropped += !e.kept;
  }
  EXPECT_EQ(mgr->cache_entries, entries_before - dropped);
  bdd_free_cache_tag(mgr, user);
  bdd_free(mgr, live);
}

// Wide results stay right for every entry still in the table, and the
// store they live in is renumbered instead of growing without end.
TEST_F(CacheTest, WideResultsSurviveRenumbering) {
  open(2);
  const long stores = 6 * mgr->cache_size;
  auto value_of = [](long k) {
    bdd_cache_wide w;
    w.word[0] = 0x9E3779B97F4A7C15ull * static_cast<uint64_t>(k + 1);
    w.word[1] = static_cast<uint64_t>(k);
    return w;
  };
  for (long k = 0; k < stores; k++) {
    bdd_cache_store_wide(mgr, 1000 + static_cast<uintptr_t>(k), bdd_word(k % 2 ? x[0] : bdd_not(x[1])), value_of(k));
    EXPECT_LE(bdd_work_of(mgr)->cache_wide.size(), 4 * static_cast<size_t>(mgr->cache_size) + 1024);
  }
  long found = 0;
  for (long k = 0; k < stores; k++) {
    bdd_cache_wide w;
    if (!bdd_cache_fetch_wide(mgr, 1000 + static_cast<uintptr_t>(k), bdd_word(k % 2 ? x[0] : bdd_not(x[1])), &w))
      continue;
    const bdd_cache_wide want = value_of(k);
    ASSERT_EQ(std::memcmp(&w, &want, sizeof w), 0) << k;
    found++;
  }
  // Most of the last stores are still in the table (two slots per bucket).
  EXPECT_GT(found, mgr->cache_size / 2);
  bdd_cache_clear(mgr);
  EXPECT_TRUE(bdd_work_of(mgr)->cache_wide.empty());
}

// The fraction of satisfying assignments keeps all 64 bits of a long
// double's fraction part, whether computed or read back from the cache.
TEST_F(CacheTest, FractionsKeepTheirFullPrecision) {
  open(62);
  bdd_handle f = bdd_retain(mgr, x[61]);
  long double want = 0.5L;
  for (int i = 0; i < 61; i++) {
    const bool either = i % 3 == 0;
    bdd_handle next = either ? bdd_disjunction(mgr, f, bdd_not(x[i])) : bdd_conjunction(mgr, f, x[i]);
    bdd_free(mgr, f);
    f = next;
    want = either ? (1.0L + want) / 2.0L : want / 2.0L;  // exact: 62 bits at most
  }
  ASSERT_NE(static_cast<long double>(static_cast<double>(want)), want);  // more than a double holds
  EXPECT_EQ(bdd_sat_fraction(mgr, f), want);
  const long hits = mgr->cache_hits;
  EXPECT_EQ(bdd_sat_fraction(mgr, f), want);
  EXPECT_GT(mgr->cache_hits, hits);  // read back, not computed again
  bdd_free(mgr, f);
}

}  // namespace

namespace {

// The cache stops growing at the largest block the allocator hands out:
// a growth step past it leaves the table as it is and the entries usable,
// where asking for the block would end the run. The position is moved up
// by hand, so no table of that size is ever allocated.
TEST_F(CacheTest, GrowthStopsAtTheLargestBlock) {
  open(2);
  bdd_handle f = bdd_conjunction(mgr, x[0], x[1]);
  bdd_cache_store3(mgr, 1, 400009, bdd_word(f), bdd_word(x[1]), 0);
  const int pos = mgr->cache_prime_pos;
  const long size = mgr->cache_size;
  uintptr_t r = 1;
  // 16,777,199 buckets (position 41) and more need a larger block than
  // the allocator has; 13,315,831 (position 40) still fit.
  for (const int from : {40, 47}) {
    mgr->cache_prime_pos = from;
    bdd_cache_rebuild(mgr, true);
    EXPECT_EQ(mgr->cache_prime_pos, from);
    EXPECT_EQ(mgr->cache_size, size);
    ASSERT_TRUE(bdd_cache_fetch3(mgr, 1, 400009, bdd_word(f), bdd_word(x[1]), &r));
    EXPECT_EQ(r, 0u);
  }
  mgr->cache_prime_pos = pos;
  bdd_free(mgr, f);
}

}  // namespace
