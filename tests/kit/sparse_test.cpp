// Sparse matrices, sorted row and column sets, and unate covering.
#include "kit/sparse.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "kit/st.h"

namespace {

// Lists the column numbers in stored order without sorting them, so the tests can see whether the
// row keeps itself sorted.
std::vector<int> columns_of(const sm_mat_row *row) {
  std::vector<int> out;
  for (const sm_element *e : row->elements) out.push_back(e->col_num);
  return out;
}

std::vector<int> rows_of(const sm_mat_col *col) {
  std::vector<int> out;
  for (const sm_element *e : col->elements) out.push_back(e->row_num);
  return out;
}

TEST(SparseMatrix, RowsAndColumnsStaySorted) {
  sm_mat *m = sm_mat_new();
  int value = 7;
  // The insertion returns the element, so its word can be set at once. Inserting the same place
  // again further down must return this element with the word untouched.
  sm_mat_insert(m, 3, 9)->user_word = &value;
  sm_mat_insert(m, 1, 9);
  sm_mat_insert(m, 3, 2);
  sm_mat_insert(m, 2, 5);
  EXPECT_EQ(sm_mat_insert(m, 3, 9)->user_word, &value);  // already there
  EXPECT_EQ(columns_of(sm_mat_get_row(m, 3)), (std::vector<int>{2, 9}));
  EXPECT_EQ(rows_of(sm_mat_get_col(m, 9)), (std::vector<int>{1, 3}));
  std::vector<int> row_numbers, col_numbers;
  // Walking the matrix gives pairs of number and row in ascending order, although row 3 was
  // inserted first.
  for (auto &[num, row] : m->rows) row_numbers.push_back(num);
  for (auto &[num, col] : m->cols) col_numbers.push_back(num);
  EXPECT_EQ(row_numbers, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(col_numbers, (std::vector<int>{2, 5, 9}));
  EXPECT_EQ(sm_mat_get_col(m, 9)->length(), 2);
  // Row 2 and column 9 both exist, but nothing was inserted where they cross, so the result is
  // null.
  EXPECT_EQ(sm_mat_find(m, 2, 9), nullptr);
  EXPECT_EQ(sm_mat_find(m, 3, 9)->user_word, &value);
  sm_mat_free(m);
}

TEST(SparseMatrix, DeletingAColumnDropsTheRowsItEmpties) {
  sm_mat *m = sm_mat_new();
  sm_mat_insert(m, 0, 1);
  sm_mat_insert(m, 0, 2);
  sm_mat_insert(m, 1, 2);
  sm_mat_insert(m, 2, 3);
  // Row 0 also holds column 1 and survives; row 1 loses its only element and disappears. That
  // leaves rows 0 and 2.
  sm_mat_delete_col(m, 2);
  EXPECT_EQ(sm_mat_num_rows(m), 2);  // row 1 held only column 2
  EXPECT_EQ(sm_mat_get_row(m, 1), nullptr);
  EXPECT_EQ(columns_of(sm_mat_get_row(m, 0)), (std::vector<int>{1}));
  sm_mat_delete_row(m, 2);
  EXPECT_EQ(sm_mat_get_col(m, 3), nullptr);  // emptied column goes with it
  EXPECT_EQ(sm_mat_num_cols(m), 1);
  sm_mat_delete_col(m, 42);  // missing: nothing happens
  sm_mat_free(m);
}

TEST(SparseMatrix, CopyRowAndDuplicateKeepUserWords) {
  sm_mat *m = sm_mat_new();
  int a = 1, b = 2;
  sm_mat_insert(m, 0, 4)->user_word = &a;
  sm_mat_insert(m, 0, 6)->user_word = &b;
  sm_mat *sub = sm_mat_new();
  // The elements arrive under row number 5 but keep their column numbers, and their words still
  // point to the same variables.
  sm_mat_copy_row(sub, 5, sm_mat_get_row(m, 0));
  EXPECT_EQ(sm_mat_find(sub, 5, 6)->user_word, &b);
  sm_mat *copy = sm_mat_dup(m);
  // The row is deleted only after the copy was made; finding it in the copy afterwards shows that
  // the two matrices do not share elements.
  sm_mat_delete_row(m, 0);
  EXPECT_EQ(sm_mat_find(copy, 0, 4)->user_word, &a);
  sm_mat_free(m);
  sm_mat_free(sub);
  sm_mat_free(copy);
}

TEST(SparseSets, StandaloneRowsAndColumns) {
  sm_mat_row *row = sm_mat_row_new();
  // The numbers come out of order and 1 comes twice; the row sorts them and keeps a single 1.
  for (int c : {5, 1, 3, 1}) sm_mat_row_insert(row, c);
  EXPECT_EQ(columns_of(row), (std::vector<int>{1, 3, 5}));
  EXPECT_TRUE(sm_mat_row_has(row, 3));
  EXPECT_FALSE(sm_mat_row_has(row, 4));
  sm_mat_row *copy = sm_mat_row_dup(row);
  // The copy becomes {0, 1, 3, 5} while the original stays {1, 3, 5}, so the subset test holds in
  // one direction only.
  sm_mat_row_insert(copy, 0);
  EXPECT_TRUE(sm_mat_row_is_subset(row, copy));
  EXPECT_FALSE(sm_mat_row_is_subset(copy, row));
  sm_mat_col *col = sm_mat_col_new();
  for (int r : {8, 2}) sm_mat_col_insert(col, r);
  sm_mat_col *col_copy = sm_mat_col_dup(col);
  EXPECT_EQ(rows_of(col_copy), (std::vector<int>{2, 8}));
  EXPECT_TRUE(sm_mat_col_has(col_copy, 8));
  sm_mat_row_free(row);
  sm_mat_row_free(copy);
  sm_mat_col_free(col);
  sm_mat_col_free(col_copy);
}

TEST(SparseSets, RowOrderAndHashServeAsTableKeys) {
  auto make = [](std::vector<int> cols) {
    sm_mat_row *row = sm_mat_row_new();
    for (int c : cols) sm_mat_row_insert(row, c);
    return row;
  };
  sm_mat_row *a = make({1, 3}), *b = make({1, 4}), *prefix = make({1}), *same = make({1, 3});
  // Rows compare number by number: {1, 3} precedes {1, 4} because 3 < 4, and {1} precedes {1, 3}
  // as its beginning. Rows with equal contents give 0 even at different addresses.
  EXPECT_LT(sm_mat_row_order(a, b), 0);
  EXPECT_GT(sm_mat_row_order(b, a), 0);
  EXPECT_LT(sm_mat_row_order(prefix, a), 0);
  EXPECT_EQ(sm_mat_row_order(a, same), 0);
  // The table compares and hashes rows by content, so looking up "same" finds the entry stored
  // under a. This needs equal rows to have equal hashes.
  st_table *table = st_init_table(sm_mat_row_order, sm_mat_row_key_hash);
  st_insert(table, a, st_int_key(0));
  st_insert(table, b, st_int_key(1));
  int number = -1;
  EXPECT_TRUE(st_lookup_int(table, same, &number));
  EXPECT_EQ(number, 0);
  EXPECT_FALSE(st_is_member(table, prefix));
  // The table goes first because its keys are the rows themselves; the test frees those
  // afterwards.
  st_free_table(table);
  for (sm_mat_row *row : {a, b, prefix, same}) sm_mat_row_free(row);
}

// ---------------------------------------------------------------- covering

long cover_weight(const sm_mat_row *cover, const std::vector<int> &weights) {
  long total = 0;
  for (const sm_element *e : cover->elements) total += weights[e->col_num];
  return total;
}

// A row is met as soon as one of its columns is in the cover. A matrix without rows counts as
// covered.
bool covers_every_row(sm_mat *m, const sm_mat_row *cover) {
  for (auto &[num, row] : m->rows) {
    bool met = false;
    for (const sm_element *e : row->elements) met = met || sm_mat_row_has(cover, e->col_num);
    if (!met) return false;
  }
  return true;
}

TEST(SparseCover, MinimumOnRandomEightByEightAgainstBruteForce) {
  // The fixed seed makes each run test the same matrices. Taking remainders of the generator's
  // output avoids the standard distributions, whose results differ between libraries.
  std::mt19937 rng(1807);
  for (int round = 0; round < 100; round++) {
    sm_mat *m = sm_mat_new();
    std::vector<int> weights(8);
    // Even rounds give each column weight 1, so the fewest columns win; odd rounds draw weights
    // from 1 to 5.
    for (int &w : weights) w = round % 2 == 0 ? 1 : 1 + static_cast<int>(rng() % 5);
    for (int r = 0; r < 8; r++) {
      sm_mat_insert(m, r, static_cast<int>(rng() % 8));  // every row holds a column
      for (int c = 0; c < 8; c++)
        if (rng() % 4 == 0) sm_mat_insert(m, r, c);
    }
    long best = -1;
    // Bit c of subset stands for column c, so 5 (binary 101) selects columns 0 and 2, and 256
    // values cover all choices of eight columns.
    for (int subset = 0; subset < 256; subset++) {
      long weight = 0;
      bool ok = true;
      for (auto &[num, row] : m->rows) {
        bool met = false;
        for (const sm_element *e : row->elements) met = met || ((subset >> e->col_num) & 1);
        ok = ok && met;
      }
      if (!ok) continue;
      for (int c = 0; c < 8; c++)
        if ((subset >> c) & 1) weight += weights[c];
      // A negative best means that no cover has been found yet. Subset 255 takes all columns and
      // meets each row, so best is set by the end of the loop.
      if (best < 0 || weight < best) best = weight;
    }
    sm_mat_row *cover = sm_minimum_cover(m, weights.data());
    EXPECT_TRUE(covers_every_row(m, cover)) << "round " << round;
    // Only the weight is compared, because several covers may share the minimum and the search
    // above keeps no columns.
    EXPECT_EQ(cover_weight(cover, weights), best) << "round " << round;
    sm_mat_row_free(cover);
    sm_mat_free(m);
  }
}

TEST(SparseCover, TiesGoToTheFirstCoverInBranchingOrder) {
  // Rows {0,1} and {1,2}: column 1 alone; rows {0,1},{2,3}: columns 0 and 2
  // (the lowest of each row first).
  sm_mat *m = sm_mat_new();
  for (auto [r, c] : {std::pair{0, 0}, {0, 1}, {1, 1}, {1, 2}}) sm_mat_insert(m, r, c);
  // Null takes the place of a weight array. Column 1 meets both rows alone, while a cover without
  // it needs both 0 and 2.
  sm_mat_row *cover = sm_minimum_cover(m, nullptr);
  EXPECT_EQ(columns_of(cover), (std::vector<int>{1}));
  sm_mat_row_free(cover);
  sm_mat_free(m);
  m = sm_mat_new();
  // These rows share no column, so one from each is needed and four covers tie: {0, 2}, {0, 3},
  // {1, 2} and {1, 3}.
  for (auto [r, c] : {std::pair{0, 0}, {0, 1}, {1, 2}, {1, 3}}) sm_mat_insert(m, r, c);
  cover = sm_minimum_cover(m, nullptr);
  EXPECT_EQ(columns_of(cover), (std::vector<int>{0, 2}));
  sm_mat_row_free(cover);
  sm_mat_free(m);
  m = sm_mat_new();
  // With no rows to meet, the cover is an empty row rather than null, and it still has to be
  // freed.
  cover = sm_minimum_cover(m, nullptr);
  EXPECT_EQ(cover->length(), 0);
  sm_mat_row_free(cover);
  sm_mat_free(m);
}

}  // namespace
