// Sparse 0/1 matrices, sorted row and column sets, and the minimum-weight
// unate cover (branch and bound).
//
// Exports: the matrix, set and covering operations of sparse.h.
#include "kit/sparse.h"

#include <algorithm>
#include <cassert>

namespace {

// Keeps 0/1 matrices as rows and columns of shared elements, offers free-standing rows and columns
// as sorted integer sets, and finds a cheapest set of columns that meets every row. Each line is a
// vector sorted by the other coordinate, so lookup, insertion and removal start from a binary
// search. An element of a matrix sits in one row and one column, and insertion and deletion update
// both sides; a line emptied by a deletion is dropped. sm_minimum_cover copies the matrix into
// dense index vectors, runs a recursive search on them and returns the result as a free-standing
// row.
template <typename Line>
std::vector<sm_element *>::iterator find_slot(Line *line, int key, int sm_element::*field) {
  return std::lower_bound(line->elements.begin(), line->elements.end(), key,
                          [field](const sm_element *e, int k) { return e->*field < k; });
}

template <typename Line>
sm_element *line_find(const Line *line, int key, int sm_element::*field) {
  auto it = std::lower_bound(line->elements.begin(), line->elements.end(), key,
                             [field](const sm_element *e, int k) { return e->*field < k; });
  return (it != line->elements.end() && (*it)->*field == key) ? *it : nullptr;
}

template <typename Line>
void line_erase(Line *line, const sm_element *e, int sm_element::*field) {
  auto it = find_slot(line, e->*field, field);
  assert(it != line->elements.end() && *it == e);
  line->elements.erase(it);
}

sm_mat_row *matrix_row(sm_mat *m, int row) {
  auto it = m->rows.find(row);
  if (it != m->rows.end()) return it->second;
  sm_mat_row *r = new sm_mat_row{row, {}, false};
  m->rows.emplace(row, r);
  return r;
}

sm_mat_col *matrix_col(sm_mat *m, int col) {
  auto it = m->cols.find(col);
  if (it != m->cols.end()) return it->second;
  sm_mat_col *c = new sm_mat_col{col, {}, false};
  m->cols.emplace(col, c);
  return c;
}

// Takes element e out of its column (dropping the column when emptied) and
// frees it; its row is left to the caller.
void detach_from_col(sm_mat *m, sm_element *e) {
  auto it = m->cols.find(e->col_num);
  assert(it != m->cols.end());
  // Column elements are ordered by row number, hence that key. The element itself stays allocated;
  // sm_mat_delete_row deletes it after this returns.
  line_erase(it->second, e, &sm_element::row_num);
  if (it->second->elements.empty()) {
    // Dropping an emptied column keeps sm_mat_num_cols a count of columns that still hold an
    // element, and keeps empty ones out of the cover problem.
    delete it->second;
    m->cols.erase(it);
  }
}

void detach_from_row(sm_mat *m, sm_element *e) {
  auto it = m->rows.find(e->row_num);
  assert(it != m->rows.end());
  line_erase(it->second, e, &sm_element::col_num);
  if (it->second->elements.empty()) {
    delete it->second;
    m->rows.erase(it);
  }
}

}  // namespace

// ---------------------------------------------------------------- matrices

sm_mat *sm_mat_new() { return new sm_mat; }

void sm_mat_free(sm_mat *m) {
  if (m == nullptr) return;
  for (auto &[num, row] : m->rows) {
    // Each element is reached from its row and its column, so it is deleted through the rows
    // alone; deleting it through the columns as well would free it twice.
    for (sm_element *e : row->elements) delete e;
    delete row;
  }
  for (auto &[num, col] : m->cols) delete col;
  delete m;
}

sm_mat *sm_mat_dup(sm_mat *m) {
  sm_mat *copy = sm_mat_new();
  for (auto &[num, row] : m->rows) sm_mat_copy_row(copy, num, row);
  return copy;
}

sm_element *sm_mat_insert(sm_mat *m, int row, int col) {
  sm_mat_row *r = matrix_row(m, row);
  auto slot = find_slot(r, col, &sm_element::col_num);
  if (slot != r->elements.end() && (*slot)->col_num == col) return *slot;
  sm_element *e = new sm_element{row, col, nullptr};
  r->elements.insert(slot, e);
  sm_mat_col *c = matrix_col(m, col);
  c->elements.insert(find_slot(c, row, &sm_element::row_num), e);
  return e;
}

sm_element *sm_mat_find(sm_mat *m, int row, int col) {
  sm_mat_row *r = sm_mat_get_row(m, row);
  return r == nullptr ? nullptr : line_find(r, col, &sm_element::col_num);
}

sm_mat_row *sm_mat_get_row(sm_mat *m, int row) {
  auto it = m->rows.find(row);
  return it == m->rows.end() ? nullptr : it->second;
}

sm_mat_col *sm_mat_get_col(sm_mat *m, int col) {
  auto it = m->cols.find(col);
  return it == m->cols.end() ? nullptr : it->second;
}

void sm_mat_delete_row(sm_mat *m, int row) {
  auto it = m->rows.find(row);
  if (it == m->rows.end()) return;
  sm_mat_row *r = it->second;
  // The row leaves the map before its elements go, and detach_from_col touches only columns, so
  // r->elements does not change during the loop.
  m->rows.erase(it);
  for (sm_element *e : r->elements) {
    detach_from_col(m, e);
    delete e;
  }
  delete r;
}

void sm_mat_delete_col(sm_mat *m, int col) {
  auto it = m->cols.find(col);
  if (it == m->cols.end()) return;
  sm_mat_col *c = it->second;
  m->cols.erase(it);
  for (sm_element *e : c->elements) {
    detach_from_row(m, e);
    delete e;
  }
  delete c;
}

void sm_mat_copy_row(sm_mat *dest, int row, const sm_mat_row *src) {
  // Entries already in the row stay, so this merges src into it; where both have a column, the
  // user_word of src wins.
  for (const sm_element *e : src->elements) sm_mat_insert(dest, row, e->col_num)->user_word = e->user_word;
}

int sm_mat_num_rows(const sm_mat *m) { return static_cast<int>(m->rows.size()); }
int sm_mat_num_cols(const sm_mat *m) { return static_cast<int>(m->cols.size()); }

// ---------------------------------------------------------------- sets

sm_mat_row *sm_mat_row_new() { return new sm_mat_row{-1, {}, true}; }

void sm_mat_row_free(sm_mat_row *row) {
  if (row == nullptr) return;
  assert(row->standalone);
  for (sm_element *e : row->elements) delete e;
  delete row;
}

sm_mat_row *sm_mat_row_dup(const sm_mat_row *row) {
  sm_mat_row *copy = sm_mat_row_new();
  // The source is sorted, so appending keeps the order without a search. A matrix row can be the
  // source too; the copy is free-standing with row number -1.
  for (const sm_element *e : row->elements) copy->elements.push_back(new sm_element{-1, e->col_num, e->user_word});
  return copy;
}

sm_element *sm_mat_row_insert(sm_mat_row *row, int col) {
  assert(row->standalone);
  auto slot = find_slot(row, col, &sm_element::col_num);
  if (slot != row->elements.end() && (*slot)->col_num == col) return *slot;
  sm_element *e = new sm_element{-1, col, nullptr};
  row->elements.insert(slot, e);
  return e;
}

bool sm_mat_row_has(const sm_mat_row *row, int col) { return line_find(row, col, &sm_element::col_num) != nullptr; }

bool sm_mat_row_is_subset(const sm_mat_row *a, const sm_mat_row *b) {
  // One pass over both sorted lists: for {2, 7} in {1, 2, 5, 7} j stops at 1, then at 3. It never
  // moves back, as the columns of a only rise.
  size_t j = 0;
  for (const sm_element *e : a->elements) {
    while (j < b->elements.size() && b->elements[j]->col_num < e->col_num) j++;
    if (j == b->elements.size() || b->elements[j]->col_num != e->col_num) return false;
  }
  return true;
}

int sm_mat_row_order(const void *a, const void *b) {
  const sm_mat_row *ra = static_cast<const sm_mat_row *>(a);
  const sm_mat_row *rb = static_cast<const sm_mat_row *>(b);
  size_t n = std::min(ra->elements.size(), rb->elements.size());
  for (size_t i = 0; i < n; i++) {
    int diff = ra->elements[i]->col_num - rb->elements[i]->col_num;
    if (diff != 0) return diff;
  }
  // All shared places agree, so the shorter set is a prefix and comes first: {1, 3} before {1, 3,
  // 5}, yet {1, 4} after both.
  if (ra->elements.size() == rb->elements.size()) return 0;
  return ra->elements.size() < rb->elements.size() ? -1 : 1;
}

int sm_mat_row_key_hash(const void *row, int modulus) {
  const sm_mat_row *r = static_cast<const sm_mat_row *>(row);
  unsigned long sum = 0;
  // Elements are in column order, so equal sets hash alike. {2, 5} gives 2 * 31 + 5 = 67, which is
  // 7 for modulus 10. The modulus must be above 0.
  for (const sm_element *e : r->elements) sum = sum * 31u + static_cast<unsigned long>(e->col_num);
  return static_cast<int>(sum % static_cast<unsigned long>(modulus));
}

sm_mat_col *sm_mat_col_new() { return new sm_mat_col{-1, {}, true}; }

void sm_mat_col_free(sm_mat_col *col) {
  if (col == nullptr) return;
  assert(col->standalone);
  for (sm_element *e : col->elements) delete e;
  delete col;
}

sm_mat_col *sm_mat_col_dup(const sm_mat_col *col) {
  sm_mat_col *copy = sm_mat_col_new();
  for (const sm_element *e : col->elements) copy->elements.push_back(new sm_element{e->row_num, -1, e->user_word});
  return copy;
}

sm_element *sm_mat_col_insert(sm_mat_col *col, int row) {
  assert(col->standalone);
  auto slot = find_slot(col, row, &sm_element::row_num);
  if (slot != col->elements.end() && (*slot)->row_num == row) return *slot;
  sm_element *e = new sm_element{row, -1, nullptr};
  col->elements.insert(slot, e);
  return e;
}

bool sm_mat_col_has(const sm_mat_col *col, int row) { return line_find(col, row, &sm_element::row_num) != nullptr; }

// ---------------------------------------------------------------- covering

namespace {

// The covering problem as plain vectors: each row lists its columns in
// increasing number; columns are indices into `weight`.
struct CoverSearch {
  std::vector<std::vector<int>> rows;
  std::vector<int> weight;
  std::vector<int> best;
  // A negative value means no cover found yet, so weights must not be negative.
  long best_cost = -1;

  // A lower bound on the cost of covering the rows not yet covered: a greedy
  // set of rows that share no column, each costing its cheapest column.
  long lower_bound(const std::vector<int> &open, const std::vector<bool> &excluded) const {
    std::vector<bool> used(weight.size(), false);
    long bound = 0;
    for (int r : open) {
      bool independent = true;
      int cheapest = -1;
      for (int c : rows[r]) {
        if (excluded[c]) continue;
        if (used[c]) independent = false;
        if (cheapest < 0 || weight[c] < cheapest) cheapest = weight[c];
      }
      // A row sharing a live column with a counted row is skipped, since one column could pay for
      // both. With unit weights, rows {0, 1}, {1, 2}, {3} give 1 + 0 + 1 = 2.
      if (!independent || cheapest < 0) continue;
      for (int c : rows[r]) used[c] = true;
      bound += cheapest;
    }
    return bound;
  }

  void search(std::vector<int> open, std::vector<bool> excluded, std::vector<int> chosen, long cost) {
    // Forced columns: a row with one column left.
    for (;;) {
      int forced = -1;
      for (int r : open) {
        int live = 0, last = -1;
        for (int c : rows[r])
          if (!excluded[c]) live++, last = c;
        if (live == 0) return;  // this row can no longer be covered
        if (live == 1) {
          forced = last;
          break;
        }
      }
      if (forced < 0) break;
      // With one live column there is no choice. Taking it removes at least this row from open, so
      // the loop ends.
      chosen.push_back(forced);
      cost += weight[forced];
      open = rows_left(open, forced);
    }
    // Equal cost is cut too, so the first cover found at a given cost is kept. Before any cover
    // exists nothing is cut.
    if (best_cost >= 0 && cost + lower_bound(open, excluded) >= best_cost) return;
    if (open.empty()) {
      best = chosen;
      best_cost = cost;
      return;
    }
    // Each open row has at least two live columns by now; the one with the fewest gives the fewest
    // branches.
    int branch_row = open[0];
    int fewest = -1;
    for (int r : open) {
      int live = 0;
      for (int c : rows[r])
        if (!excluded[c]) live++;
      if (fewest < 0 || live < fewest) fewest = live, branch_row = r;
    }
    for (int c : rows[branch_row]) {
      if (excluded[c]) continue;
      std::vector<int> with = chosen;
      with.push_back(c);
      search(rows_left(open, c), excluded, with, cost + weight[c]);
      // For columns 2, 5, 7 the branches are: with 2; with 5 but not 2; with 7 but neither 2 nor
      // 5. No combination is tried twice.
      excluded[c] = true;  // later branches do without c
    }
  }

  std::vector<int> rows_left(const std::vector<int> &open, int column) const {
    std::vector<int> left;
    for (int r : open)
      if (!std::binary_search(rows[r].begin(), rows[r].end(), column)) left.push_back(r);
    return left;
  }
};

}  // namespace

sm_mat_row *sm_minimum_cover(sm_mat *m, const int *weights) {
  CoverSearch problem;
  std::vector<int> column_number;  // dense index -> column number
  std::map<int, int> dense;
  for (auto &[num, col] : m->cols) {
    // Columns 3, 8, 20 become 0, 1, 2. Numbering in rising column order keeps each translated row
    // sorted, which the binary search in rows_left depends on.
    dense[num] = static_cast<int>(column_number.size());
    column_number.push_back(num);
    // The weights are indexed by column number, not by dense index, so the array must reach the
    // largest column number in m.
    problem.weight.push_back(weights != nullptr ? weights[num] : 1);
  }
  std::vector<int> open;
  for (auto &[num, row] : m->rows) {
    std::vector<int> columns;
    for (sm_element *e : row->elements) columns.push_back(dense[e->col_num]);
    open.push_back(static_cast<int>(problem.rows.size()));
    problem.rows.push_back(columns);
  }
  // An empty matrix leaves open empty, so search records the empty cover at cost 0.
  problem.search(open, std::vector<bool>(column_number.size(), false), {}, 0);
  sm_mat_row *cover = sm_mat_row_new();
  for (int c : problem.best) sm_mat_row_insert(cover, column_number[c]);
  return cover;
}
