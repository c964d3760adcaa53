// Sets, set families and the cube layout.
#include "kit/sf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/util.h"
#include "sf_test_support.h"

namespace {

TEST(SfSets, PairEncodingUsesBit2iForZeroAnd2iPlus1ForOne) {
  // Character i of the text owns positions 2i and 2i + 1. The positions start in word c[1], not
  // c[0], which is why the check below reads index 1.
  sf_set c = make_cube("10-");
  // a: only "may be 1" (bit 1); b: only "may be 0" (bit 2); c: bits 4, 5.
  EXPECT_EQ(c[1], (1u << 1) | (1u << 2) | (1u << 4) | (1u << 5));
  // An absent variable has both of its bits set and is no literal, so only the first two
  // characters count.
  EXPECT_EQ(cube_literal_count(c), 2);
  set_free(c);
}

TEST(SfSets, ComplementAndFillKeepSpareBitsClear) {
  // The sizes lie around the 64-bit word border: 63 leaves one spare bit, 64 none, while 65 and
  // 130 use only one or two bits of their last word.
  for (int size : {1, 63, 64, 65, 130}) {
    sf_set s = set_new(size);
    // Source and result are the same set, so this also checks work in place. If the spare bits
    // were flipped too, size 65 would count 128 positions instead of 65.
    set_complement(s, s);
    EXPECT_EQ(set_count(s), size) << size;
    sf_set full = set_full(size);
    EXPECT_TRUE(set_equal(s, full));
    set_complement(s, s);
    EXPECT_TRUE(set_is_empty(s));
    set_free(s);
    set_free(full);
  }
}

TEST(SfSets, OperationsAcrossWords) {
  // 150 positions span three words, and the members 3, 100 and 149 fall into a different word
  // each.
  sf_set a = set_new(150), b = set_new(150), r = set_new(150);
  set_insert(a, 3);
  set_insert(a, 100);
  set_insert(b, 100);
  set_insert(b, 149);
  EXPECT_EQ(set_count(set_or(r, a, b)), 3);
  EXPECT_EQ(set_count(set_and(r, a, b)), 1);
  EXPECT_TRUE(set_is_member(r, 100));
  // r still holds 100 from the intersection; the difference must overwrite it and leave just 3.
  set_diff(r, a, b);
  EXPECT_TRUE(set_is_member(r, 3));
  EXPECT_FALSE(set_is_member(r, 100));
  EXPECT_TRUE(set_is_subset(r, a));
  EXPECT_FALSE(set_is_subset(a, r));
  set_remove(a, 3);
  EXPECT_TRUE(set_is_subset(a, b));
  set_free(a);
  set_free(b);
  set_free(r);
}

TEST(SfSets, CompareDescReadsTheHighestWordFirst) {
  sf_set low = set_new(100), high = set_new(100);
  // low has 64 members and high has one, yet high comes first: the order depends on the highest
  // differing word, not on the number of members.
  for (int k = 0; k < 64; k++) set_insert(low, k);  // big first word
  set_insert(high, 64);                              // small, but in the higher word
  EXPECT_EQ(set_compare_desc(high, low), -1);
  EXPECT_EQ(set_compare_desc(low, high), 1);
  EXPECT_EQ(set_compare_desc(low, low), 0);
  set_free(low);
  set_free(high);
}

TEST(SfSets, ActiveFlagLivesOutsideThePositions) {
  sf_set s = set_new(4);
  set_set_active(s, true);
  EXPECT_TRUE(set_is_active(s));
  EXPECT_TRUE(set_is_empty(s));
  EXPECT_EQ(set_size(s), 4);
  // The copy takes the flag along with the positions.
  sf_set copy = set_save(s);
  EXPECT_TRUE(set_is_active(copy));
  set_set_active(s, false);
  EXPECT_FALSE(set_is_active(s));
  set_free(s);
  set_free(copy);
}

TEST(SfCubes, DistanceCountsConflictingVariables) {
  // A variable conflicts when the two cubes have no common bit in its pair. For "1-0" and "0-1"
  // that happens at variables 0 and 2, giving 2. An 'x' has neither bit, so it conflicts even with
  // '-'.
  struct Case {
    const char *a, *b;
    int distance;
  } cases[] = {{"1-0", "1--", 0}, {"1-0", "0-1", 2}, {"10", "11", 1}, {"--", "--", 0}, {"x-", "--", 1}};
  for (const Case &c : cases) {
    sf_set a = make_cube(c.a), b = make_cube(c.b);
    EXPECT_EQ(cube_distance(a, b), c.distance) << c.a << " " << c.b;
    EXPECT_EQ(cube_distance_zero(a, b), c.distance == 0) << c.a << " " << c.b;
    set_free(a);
    set_free(b);
  }
}

TEST(SfCubes, DistanceOverManyWords) {
  // 70 variables take 140 positions. Variable 40 sits at positions 80 and 81, in the second word,
  // so looking at the first word alone would miss the conflict.
  std::string a(70, '-'), b(70, '-');
  a[40] = '1';
  b[40] = '0';
  sf_set ca = make_cube(a), cb = make_cube(b);
  EXPECT_EQ(cube_distance(ca, cb), 1);
  EXPECT_FALSE(cube_distance_zero(ca, cb));
  set_free(ca);
  set_free(cb);
}

TEST(SfFamilies, RemoveContainedExample) {
  // {a b, a, b'} gives [a, b'].
  sf_family F = sf_remove_contained(make_cover(2, {"11", "1-", "-0"}));
  // "11" has positions 1 and 3, both of which are in "1-" with 1, 2 and 3, so it is dropped. The
  // input family was handed over to the call; only the result is released here.
  EXPECT_EQ(cover_text(F), (std::vector<std::string>{"1-", "-0"}));
  sf_release(F);
}

TEST(SfFamilies, RemoveContainedDropsRepeatsAndSortsByPositionsThenValue) {
  // a b c, b', a b c again, the tautology cube, a'.
  sf_family F = sf_remove_contained(make_cover(3, {"111", "-0-", "111", "---", "0--"}));
  // The tautology cube has all six positions, so each of the other cubes lies inside it.
  EXPECT_EQ(cover_text(F), (std::vector<std::string>{"---"}));
  sf_release(F);
  F = sf_remove_contained(make_cover(3, {"111", "-0-", "111", "0-1", "0--"}));
  // a' c goes inside a'; a' (value 61) before b' (55), both 5 positions.
  EXPECT_EQ(cover_text(F), (std::vector<std::string>{"0--", "-0-", "111"}));
  sf_release(F);
}

TEST(SfFamilies, PushDuplicateAppendAndGrowth) {
  // Ten pushes into a family created with 1 make it grow on the way. Each pointer s is used only
  // until the next push.
  sf_family F = sf_new(1, 6);
  for (int i = 0; i < 10; i++) {
    sf_set s = sf_push_new(F);
    set_insert(s, i % 6);
  }
  EXPECT_EQ(F->count, 10);
  sf_family G = sf_duplicate(F);
  EXPECT_EQ(G->count, 10);
  EXPECT_TRUE(set_is_member(sf_get(G, 7), 1));
  // The result has to be stored, since the returned family is the one to use from here on. G's
  // sets follow F's own ten, so set 17 is G's set 7, which holds position 7 % 6 = 1.
  F = sf_append(F, G);  // G is released by the append
  EXPECT_EQ(F->count, 20);
  EXPECT_TRUE(set_is_member(sf_get(F, 17), 1));
  sf_clear(F);
  EXPECT_EQ(F->count, 0);
  sf_release(F);
}

TEST(SfFamilies, IntersectAllUnionAllAndCounts) {
  sf_family F = make_cover(2, {"1-", "10"});
  sf_set all = sf_intersect_all(F);
  EXPECT_EQ(cube_text(all), "10");
  sf_set any = sf_union_all(F);
  EXPECT_EQ(cube_text(any), "1-");
  // The array has one count per position and belongs to the caller. "1-" holds 1, 2 and 3 and "10"
  // holds 1 and 2, hence 0, 2, 2, 1.
  int *counts = sf_element_counts(F);
  EXPECT_EQ((std::vector<int>(counts, counts + 4)), (std::vector<int>{0, 2, 2, 1}));
  FREE(counts);
  set_free(all);
  set_free(any);
  sf_release(F);

  // With no sets at all, the intersection is the full set and the union the empty one, the neutral
  // start values of both operations.
  sf_family empty = sf_new(0, 4);
  all = sf_intersect_all(empty);
  any = sf_union_all(empty);
  EXPECT_EQ(set_count(all), 4);
  EXPECT_TRUE(set_is_empty(any));
  set_free(all);
  set_free(any);
  sf_release(empty);
}

TEST(SfFamilies, UnionMinimalBorrowsBoth) {
  sf_family A = make_cover(2, {"11"});
  sf_family B = make_cover(2, {"1-", "00"});
  // "11" from A lies inside "1-" from B and drops out. Both inputs keep their cubes, so all three
  // families need a release.
  sf_family U = sf_union_minimal(A, B);
  EXPECT_EQ(cover_text(U), (std::vector<std::string>{"1-", "00"}));
  EXPECT_EQ(A->count, 1);
  EXPECT_EQ(B->count, 2);
  sf_release(A);
  sf_release(B);
  sf_release(U);
}

TEST(SfFamilies, ActiveFlagsPerSet) {
  sf_family F = make_cover(2, {"1-", "0-", "-1"});
  sf_set_all_active(F, true);
  EXPECT_EQ(sf_active_count(F), 3);
  // sf_get gives access to the stored set itself, so the next count sees the change.
  set_set_active(sf_get(F, 1), false);
  EXPECT_EQ(sf_active_count(F), 2);
  sf_family G = sf_duplicate(F);
  EXPECT_FALSE(set_is_active(sf_get(G, 1)));
  EXPECT_TRUE(set_is_active(sf_get(G, 2)));
  sf_release(F);
  sf_release(G);
}

TEST(SfLayout, FitBooleanCachesSmallLayoutsAndBuildsLargeOnes) {
  cube_layout_fit_boolean(3);
  EXPECT_EQ(cube.size, 6);
  EXPECT_EQ(cube.num_binary_vars, 3);
  EXPECT_EQ(set_count(cube.fullset), 6);
  EXPECT_TRUE(set_is_empty(cube.emptyset));
  EXPECT_EQ(set_count(cube.var_mask[2]), 2);
  EXPECT_TRUE(set_is_member(cube.var_mask[2], 5));
  // The pointer is kept, not the contents: finding the same address later shows that the small
  // layout was kept while the large one was in use, and not built anew.
  sf_set full3 = cube.fullset;
  cube_layout_fit_boolean(150);
  EXPECT_EQ(cube.size, 300);
  EXPECT_EQ(set_count(cube.fullset), 300);
  EXPECT_EQ(cube.cached, 0);
  cube_layout_fit_boolean(3);
  EXPECT_EQ(cube.fullset, full3);  // the cached layout came back
  EXPECT_EQ(cube.cached, 1);
  cube_layout_fit_boolean(0);
  EXPECT_EQ(cube.size, 0);
}

TEST(SfLayout, SaveDetachInitFreeRestore) {
  // The discipline of a layout stack: save the record, detach, build, free,
  // copy the saved record back.
  cube_layout_fit_boolean(4);
  // This copies the record with its pointers, not the sets behind them. The detach that follows
  // separates cube from those sets, so building and freeing another layout leaves them alone.
  cube_layout saved = cube;
  cube_layout_detach();
  int parts[5] = {2, 2, 2, 2, 2};
  // The number of variables and their part sizes must be in place before cube_layout_init, which
  // derives the size from them: 5 * 2 = 10.
  cube.num_vars = 5;
  cube.part_size = parts;
  cube_layout_init();
  EXPECT_EQ(cube.size, 10);
  EXPECT_EQ(set_count(cube.temp[0]), 0);
  cube_layout_free();
  EXPECT_EQ(cube.fullset, nullptr);
  // The restored record also replaces the pointer to the local array parts, which would dangle
  // once the test returns.
  cube = saved;
  EXPECT_EQ(cube.size, 8);
  EXPECT_EQ(set_count(cube.fullset), 8);
}

}  // namespace
