// Sparse 0/1 matrices with a user word per element, sorted row and column
// sets, and unate covering (minimum-weight column cover).
//
// A matrix (`sm_mat`) holds its rows and its columns in increasing number;
// a row (`sm_mat_row`) lists its elements by increasing column, a column
// (`sm_mat_col`) by increasing row. Every element of a matrix is in exactly
// one row and one column; the matrix owns them.
//
// Rows and columns also serve as standalone sorted sets of numbers (the
// column set of a rectangle is an `sm_mat_row`, its row set an `sm_mat_col`).
// A standalone set owns its elements and is released with sm_mat_row_free /
// sm_mat_col_free; a row or column that belongs to a matrix is never freed
// by hand.
//
// Walking: `for (auto &[num, row] : m->rows)` and `for (sm_element *e :
// row->elements)`. Deleting a row or column frees its record and erases map
// entries (rows it empties too): while walking, step over a copy of the
// numbers, never over the live map. Elements of a standalone set carry -1 as
// their row (in a row set) or column (in a column set).
//
// Exports: sm_element, sm_mat_row, sm_mat_col, sm_mat; sm_mat_new,
// sm_mat_free, sm_mat_dup, sm_mat_insert, sm_mat_find, sm_mat_get_row,
// sm_mat_get_col, sm_mat_delete_row, sm_mat_delete_col, sm_mat_copy_row,
// sm_mat_num_rows, sm_mat_num_cols; sm_mat_row_new, sm_mat_row_free,
// sm_mat_row_dup, sm_mat_row_insert, sm_mat_row_has, sm_mat_row_is_subset,
// sm_mat_row_order, sm_mat_row_key_hash; sm_mat_col_new, sm_mat_col_free,
// sm_mat_col_dup, sm_mat_col_insert, sm_mat_col_has; sm_minimum_cover.
#pragma once

#include <map>
#include <vector>

struct sm_element {
  int row_num;
  int col_num;
  void *user_word;  // the caller's; never read or released here
};

struct sm_mat_row {
  int row_num;                          // -1 for a standalone set
  std::vector<sm_element *> elements;   // increasing col_num
  bool standalone;                      // owns its elements
  int length() const { return static_cast<int>(elements.size()); }
};

struct sm_mat_col {
  int col_num;                          // -1 for a standalone set
  std::vector<sm_element *> elements;   // increasing row_num
  bool standalone;
  int length() const { return static_cast<int>(elements.size()); }
};

struct sm_mat {
  std::map<int, sm_mat_row *> rows;  // increasing row number, no empty row
  std::map<int, sm_mat_col *> cols;  // increasing column number, no empty column
};

// ---------------------------------------------------------------- matrices

sm_mat *sm_mat_new();
// Releases the matrix, its rows, columns and elements (not the user words).
void sm_mat_free(sm_mat *m);
// A new matrix with the same elements and user words.
sm_mat *sm_mat_dup(sm_mat *m);
// The element (row, col), added with a null user word when missing.
sm_element *sm_mat_insert(sm_mat *m, int row, int col);
// The element (row, col) or null.
sm_element *sm_mat_find(sm_mat *m, int row, int col);
// Row / column by number, or null when it has no element.
sm_mat_row *sm_mat_get_row(sm_mat *m, int row);
sm_mat_col *sm_mat_get_col(sm_mat *m, int col);
// Removes a row (its elements leave their columns; emptied columns go).
void sm_mat_delete_row(sm_mat *m, int row);
// Removes a column (its elements leave their rows); rows that become empty
// go too.
void sm_mat_delete_col(sm_mat *m, int col);
// Inserts into row `row` of dest an element for every column of src, with
// src's user words. src is borrowed (a matrix row or a standalone set).
void sm_mat_copy_row(sm_mat *dest, int row, const sm_mat_row *src);
int sm_mat_num_rows(const sm_mat *m);
int sm_mat_num_cols(const sm_mat *m);

// ---------------------------------------------------------------- sets

sm_mat_row *sm_mat_row_new();
void sm_mat_row_free(sm_mat_row *row);  // standalone only; null ignored
// A new standalone copy (columns and user words) of any row.
sm_mat_row *sm_mat_row_dup(const sm_mat_row *row);
// Adds column col to a standalone row (kept sorted); returns its element.
sm_element *sm_mat_row_insert(sm_mat_row *row, int col);
bool sm_mat_row_has(const sm_mat_row *row, int col);
// Whether every column of a is in b.
bool sm_mat_row_is_subset(const sm_mat_row *a, const sm_mat_row *b);
// Order of column sets, as an st_table compare: the first differing column
// decides (smaller first, returns a's column minus b's); when one is a
// prefix of the other the shorter comes first; 0 when equal.
int sm_mat_row_order(const void *a, const void *b);
// Hash of a column set for st_table (in 0 .. modulus-1).
int sm_mat_row_key_hash(const void *row, int modulus);

sm_mat_col *sm_mat_col_new();
void sm_mat_col_free(sm_mat_col *col);
sm_mat_col *sm_mat_col_dup(const sm_mat_col *col);
sm_element *sm_mat_col_insert(sm_mat_col *col, int row);
bool sm_mat_col_has(const sm_mat_col *col, int row);

// ---------------------------------------------------------------- covering

// Minimum-weight unate cover: a new standalone row holding the columns of a
// cheapest set of columns that meets every row of m. `weights` is indexed
// by column number (null: every column weighs 1). Exact branch and bound:
// rows with one column force it; then the row with the fewest columns
// (ties: lowest row) is branched on, its columns tried in increasing number,
// each branch excluding the columns tried before it. Among covers of equal
// weight the first one found in that order is returned. m is borrowed.
// A matrix without rows gives an empty row.
sm_mat_row *sm_minimum_cover(sm_mat *m, const int *weights);
