// Hash tables: the walk order, growth, replacement, deletion during walks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/kit.h"

namespace {

std::vector<long> walk_keys(st_table *table) {
  std::vector<long> keys;
  st_generator *gen;
  const void *key;
  void *value;
  st_foreach_item(table, gen, &key, &value) keys.push_back(st_key_int(key));
  return keys;
}

TEST(HashTableTest, IntegerKeysWalkBinsInOrderNewestFirstInABin) {
  st_table *table = st_init_table(st_numcmp, st_numhash);
  for (long k : {1, 12, 23}) st_insert(table, st_int_key(k), nullptr);  // all in bin 1 of 11
  EXPECT_EQ(walk_keys(table), (std::vector<long>{23, 12, 1}));
  st_insert(table, st_int_key(0), nullptr);
  st_insert(table, st_int_key(-2), nullptr);  // |-2| mod 11 = 2
  EXPECT_EQ(walk_keys(table), (std::vector<long>{0, 23, 12, 1, -2}));
  st_free_table(table);
}

TEST(HashTableTest, GrowsToTwiceTheBinsPlusOneAtFivePerBin) {
  struct Case {
    int inserts;
    int bins;
  } cases[] = {{54, 11}, {55, 11}, {56, 23}, {60, 23}, {115, 23}, {116, 47}, {200, 47}};
  for (const Case &c : cases) {
    st_table *table = st_init_table(st_numcmp, st_numhash);
    for (long k = 0; k < c.inserts; k++) st_insert(table, st_int_key(k), nullptr);
    EXPECT_EQ(st_num_bins(table), c.bins) << c.inserts << " inserts";
    EXPECT_EQ(st_count(table), c.inserts);
    st_free_table(table);
  }
}

TEST(HashTableTest, GrowthMovesOldBinsInOrderToTheFrontsOfNewBins) {
  st_table *table = st_init_table(st_numcmp, st_numhash);
  // 55 keys fill 11 bins with 5 each; the 56th insert grows the table to 23.
  for (long k = 0; k < 55; k++) st_insert(table, st_int_key(k), nullptr);
  st_insert(table, st_int_key(100), nullptr);
  std::vector<long> keys = walk_keys(table);
  // Bin 0 of 23 holds 0, 23 and 46. Old bin 0 held (front first) 44, 33, 22,
  // 11, 0; old bin 1 held 45, 34, 23, 12, 1; old bin 2 held 46, ...: moved in
  // that order, each to the front, bin 0 ends 46, 23, 0.
  ASSERT_GE(keys.size(), 3u);
  EXPECT_EQ((std::vector<long>{keys[0], keys[1], keys[2]}), (std::vector<long>{46, 23, 0}));
  st_free_table(table);
}

TEST(HashTableTest, ReinsertReplacesInPlaceAndMissLeavesValueAlone) {
  st_table *table = st_init_table(st_strcmp, st_string_hash);
  int a = 1, b = 2;
  char key1[] = "x", key2[] = "x";
  EXPECT_EQ(st_insert(table, key1, &a), 0);
  EXPECT_EQ(st_insert(table, key2, &b), 1);
  void *value = nullptr;
  ASSERT_TRUE(st_lookup(table, "x", &value));
  EXPECT_EQ(value, &b);
  const void *stored = "x";
  void *sentinel = &a;
  EXPECT_FALSE(st_lookup(table, "y", &sentinel));
  EXPECT_EQ(sentinel, &a);
  ASSERT_TRUE(st_delete(table, &stored, &value));
  EXPECT_EQ(stored, key1);  // the key first inserted is kept
  EXPECT_EQ(st_count(table), 0);
  st_free_table(table);
}

st_retval drop_odd_stop_at_20(const void *key, void *, void *) {
  long k = st_key_int(key);
  if (k == 20) return ST_STOP;
  return k % 2 != 0 ? ST_DELETE : ST_CONTINUE;
}

TEST(HashTableTest, WalksMayDeleteTheCurrentEntryOrStop) {
  st_table *table = st_init_table(st_numcmp, st_numhash);
  for (long k = 0; k < 11; k++) st_insert(table, st_int_key(k), nullptr);
  st_insert(table, st_int_key(20), nullptr);  // front of bin 9, before 9 itself
  st_foreach(table, drop_odd_stop_at_20, nullptr);
  EXPECT_EQ(walk_keys(table), (std::vector<long>{0, 2, 4, 6, 8, 20, 9, 10}));
  st_generator *gen;
  const void *key;
  void *value;
  st_foreach_item(table, gen, &key, &value) {
    const void *k = key;
    st_delete(table, &k, nullptr);
  }
  EXPECT_EQ(st_count(table), 0);
  st_free_table(table);
}

TEST(HashTableTest, PointerKeysWalkByInsertionNumberNotAddress) {
  static char objects[30];
  st_table *table = st_init_table(st_ptrcmp, st_ptrhash);
  // Insert in an order unrelated to the addresses.
  std::vector<int> order;
  for (int i = 0; i < 30; i++) order.push_back((i * 7) % 30);
  for (int i : order) st_insert(table, &objects[i], st_int_key(i));
  std::vector<long> walked;
  st_generator *gen;
  const void *key;
  void *value;
  st_foreach_item(table, gen, &key, &value) walked.push_back(st_key_int(value));
  // 30 keys in 11 bins: serial s sits in bin s mod 11, newest first.
  std::vector<long> expected;
  for (int bin = 0; bin < 11; bin++)
    for (int s = 29; s >= 0; s--)
      if (s % 11 == bin) expected.push_back(order[static_cast<size_t>(s)]);
  EXPECT_EQ(walked, expected);
  void *found = nullptr;
  EXPECT_TRUE(st_lookup(table, &objects[7], &found));
  EXPECT_EQ(st_key_int(found), 7);
  st_table *copy = st_copy(table);
  EXPECT_TRUE(st_is_member(copy, &objects[3]));
  st_free_table(copy);
  st_free_table(table);
}

}  // namespace
