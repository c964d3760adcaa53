// Unique table and operation cache.
#include <algorithm>

#include "bdd_test_util.h"

namespace {

using bddtest::BddFixture;

class UniqueTest : public BddFixture {};

TEST_F(UniqueTest, NodesAreUniqueAndThenEdgesRegular) {
  open(3);
  int id0 = bdd_if_var_id(mgr, x[0]);
  bdd_handle a = bdd_unique_node(mgr, id0, x[1], x[2]);
  bdd_handle b = bdd_unique_node(mgr, id0, x[1], x[2]);
  EXPECT_EQ(a, b);
  long nodes = bdd_live_node_count(mgr);
  EXPECT_EQ(bdd_unique_node(mgr, id0, x[1], x[1]), x[1]);
  EXPECT_EQ(bdd_live_node_count(mgr), nodes);
  bdd_handle c = bdd_unique_node(mgr, id0, bdd_not(x[1]), x[2]);
  EXPECT_TRUE(bdd_is_complemented(c));
  EXPECT_EQ(bdd_then_edge(bdd_vtx(c)), x[1]);
  EXPECT_EQ(bdd_else_edge(bdd_vtx(c)), bdd_not(x[2]));
  EXPECT_EQ(bdd_vtx(a)->temp_refs, 2);  // one per request
}

// Walks read the slots sixteen at a time: every used slot is met, in order,
// whatever its place against the groups and the table's tail, and the walk
// stops once the count of vertices still to meet reaches zero.
TEST(UniqueSlots, ChainWalkMeetsEveryUsedSlotInOrder) {
  for (long size : {1L, 7L, 15L, 16L, 17L, 31L, 32L, 33L, 40L, 100L}) {
    for (long used_mask_seed : {0L, 1L, 5L, 0x8000L, 0x10001L, 0x2AAAAL, 0xFFFFFL}) {
      std::vector<uint32_t> heads(static_cast<size_t>(size), 0);
      std::vector<long> expected;
      for (long b = 0; b < size; b++) {
        if ((used_mask_seed >> (b % 20)) & 1) {
          heads[static_cast<size_t>(b)] = static_cast<uint32_t>(b + 1);
          expected.push_back(b);
        }
      }
      bdd_subtable table{};
      table.buckets = heads.data();
      table.slot_count = size;
      for (long stop : {static_cast<long>(expected.size()), 2L}) {
        long left = stop;
        std::vector<long> found;
        bdd_for_each_chain(&table, left, [&](long b) {
          found.push_back(b);
          left--;
        });
        std::vector<long> wanted(expected.begin(), expected.begin() + std::min<long>(stop, static_cast<long>(expected.size())));
        EXPECT_EQ(found, wanted) << size << " " << used_mask_seed << " " << stop;
      }
    }
  }
}

// Edge references name a vertex by its 16-byte record number: every vertex
// lies on that grid, and references round-trip with their complement bits.
TEST_F(UniqueTest, VerticesLieOnTheReferenceGrid) {
  open(6);
  bdd_handle f = bdd_const_zero(mgr);
  for (int i = 0; i < 6; i++) {
    bdd_handle g = bdd_exclusive_or(mgr, f, x[static_cast<size_t>(i)]);
    bdd_free(mgr, f);
    f = g;
  }
  long seen = 0;
  for (int id = 0; id <= mgr->var_count; id++) {
    bdd_for_each_vertex(mgr->subtables[id], [&](bdd_vertex *v) {
      seen++;
      EXPECT_EQ((reinterpret_cast<uintptr_t>(v) - bdd_arena_base) % 16, 0u);
      EXPECT_EQ(bdd_record_at(bdd_record_number(v)), v);
      for (bdd_handle h : {bdd_vertex_handle(v), bdd_not(bdd_vertex_handle(v))}) EXPECT_EQ(bdd_handle_of(bdd_ref_of(h)), h);
    });
  }
  EXPECT_EQ(seen, bdd_live_node_count(mgr));
  EXPECT_GT(seen, 12);
  bdd_free(mgr, f);
}

TEST_F(UniqueTest, SubtableGrowsPastFourPerBucket) {
  open(7);
  int id0 = bdd_if_var_id(mgr, x[0]);
  bdd_subtable *table = mgr->subtables[id0];
  EXPECT_EQ(table->bucket_count, 7);
  // Distinct regular functions of x1..x6 as then-children.
  std::vector<bdd_handle> children;
  for (int i = 1; i < 7 && children.size() < 40; i++)
    for (int j = i + 1; j < 7; j++) {
      children.push_back(bdd_disjunction(mgr, x[i], x[j]));
      children.push_back(bdd_conjunction(mgr, x[i], x[j]));
    }
  for (size_t k = 0; table->entry_count < 28; k++) bdd_unique_node(mgr, id0, children[k], zero());
  EXPECT_EQ(table->bucket_count, 7);
  bdd_unique_node(mgr, id0, children[27], zero());
  EXPECT_EQ(table->entry_count, 29);
  EXPECT_EQ(table->bucket_count, 13);
}

TEST_F(UniqueTest, CacheSlotsPromoteAndReplace) {
  open(1);
  uintptr_t r1, r2, r3;
  // Three one-key entries that share a bucket.
  std::vector<uintptr_t> keys;
  unsigned index = bdd_hash_range(1, mgr->cache_size);
  for (uintptr_t k = 1; keys.size() < 3; k++)
    if (bdd_hash_range(k, mgr->cache_size) == index) keys.push_back(k);
  const uintptr_t a = keys[0], b = keys[1], c = keys[2];
  bdd_cache_store1(mgr, 3, a, 11, 12, 13);
  bdd_cache_store1(mgr, 3, b, 21, 22, 23);
  bdd_cache_bucket &bucket = mgr->cache_buckets[index];
  EXPECT_EQ(bucket.slot[0].key1, a);  // an empty slot 0 is filled first
  EXPECT_EQ(bucket.slot[1].key1, b);
  ASSERT_TRUE(bdd_cache_fetch1(mgr, 3, b, &r1, &r2, &r3));  // found in slot 1
  EXPECT_EQ(r3, 23u);
  EXPECT_EQ(bucket.slot[0].key1, b);
  EXPECT_EQ(mgr->cache_entries, 2);
  // Full bucket, nesting 0: new entry in slot 0, old slot 0 moves down.
  bdd_cache_store1(mgr, 3, c, 31, 32, 33);
  EXPECT_EQ(bucket.slot[0].key1, c);
  EXPECT_EQ(bucket.slot[1].key1, b);
  EXPECT_FALSE(bdd_cache_fetch1(mgr, 3, a, &r1, &r2, &r3));
  EXPECT_EQ(mgr->cache_collisions, 1);
  // Nesting 1: slot 0 stays, slot 1 is replaced.
  mgr->cache_nesting = 1;
  bdd_cache_store1(mgr, 3, a, 41, 42, 43);
  mgr->cache_nesting = 0;
  EXPECT_EQ(bucket.slot[0].key1, c);
  EXPECT_EQ(bucket.slot[1].key1, a);
  EXPECT_EQ(mgr->cache_entries, 2);
  EXPECT_EQ(mgr->cache_insertions, 4);
  EXPECT_EQ(mgr->cache_lookups, 2);
  EXPECT_EQ(mgr->cache_hits, 1);
  // A slot's byte holds its tag + 1 in the low bits; the same keys under
  // another tag are another entry.
  EXPECT_EQ(mgr->cache_tags[2 * index] & 15, 4);
  EXPECT_EQ(mgr->cache_tags[2 * index + 1] & 15, 4);
  const int other = bdd_cache_functions(mgr, 1, nullptr, nullptr, nullptr, nullptr);
  EXPECT_FALSE(bdd_cache_fetch1(mgr, other, c, &r1, &r2, &r3));
  // Entries keep being found where a larger table puts them.
  bdd_cache_rebuild(mgr, true);
  ASSERT_TRUE(bdd_cache_fetch1(mgr, 3, c, &r1, &r2, &r3));
  EXPECT_EQ(r1, 31u);
  ASSERT_TRUE(bdd_cache_fetch1(mgr, 3, a, &r1, &r2, &r3));
  EXPECT_EQ(r1, 41u);
}

TEST_F(UniqueTest, UserTagsAreAllocatedLowestFirst) {
  open(1);
  for (int expected : {4, 5, 6, 7, -1})
    EXPECT_EQ(bdd_cache_functions(mgr, 3, nullptr, nullptr, BDD_HIT_ADD_TEMP_REF, nullptr), expected);
  bdd_free_cache_tag(mgr, 5);
  EXPECT_EQ(bdd_cache_functions(mgr, 2, nullptr, nullptr, nullptr, nullptr), 5);
  EXPECT_DEATH(bdd_cache_functions(mgr, 4, nullptr, nullptr, nullptr, nullptr),
               "bdd_cache_functions: illegal number of cache arguments");
  EXPECT_DEATH(bdd_free_cache_tag(mgr, 2), "bdd_free_cache_tag: attempt to free unallocated tag");
}

TEST_F(UniqueTest, CacheGrowsOnlyWithEnoughVertices) {
  open(14);
  bdd_cache_size_ratio(mgr, 32);  // grow once vertices exceed the bucket count
  std::vector<bdd_handle> held;
  bdd_handle f = zero();
  // Build until more than 8179 vertices exist (below the collection threshold).
  for (unsigned m = 0; bdd_live_node_count(mgr) <= 8200; m++) {
    bdd_handle cube = one();
    for (int i = 0; i < 14; i++) {
      bdd_handle lit = (m * 2654435761u >> i) & 1 ? x[i] : bdd_not(x[i]);
      bdd_handle next = bdd_conjunction(mgr, cube, lit);
      bdd_free(mgr, cube);
      cube = next;
    }
    bdd_handle next = bdd_disjunction(mgr, f, cube);
    bdd_free(mgr, cube);
    f = next;
  }
  ASSERT_LE(bdd_live_node_count(mgr), 10000);
  mgr->cache_entries = 12268;  // not above 1.5 x 8179
  bdd_check_threshold(mgr);
  EXPECT_EQ(mgr->cache_size, 8179);
  mgr->cache_entries = 12269;
  bdd_check_threshold(mgr);
  EXPECT_EQ(mgr->cache_size, 11587);
  long occupied = 0;  // back to the true count
  for (long i = 0; i < mgr->cache_size; i++) occupied += (mgr->cache_tags[2 * i] != 0) + (mgr->cache_tags[2 * i + 1] != 0);
  mgr->cache_entries = occupied;
  EXPECT_EQ(mgr->gc_count, 0);
}

}  // namespace
