// Kernels and rectangles: enumeration of the prime rectangles of a sparse
// 0/1 matrix, the cube-literal matrix of a node and its way back to a node,
// the kernels of a node for a caller, and the best kernel divisor found by a
// second rectangle search on the kernel-cube matrix.
//
// The node index (node <-> dense number) is kept as a stack: a kernel
// operation started from a callback of another gets its own index and the
// outer one is back when it ends.
//
// Exports: rectangle_new, rectangle_copy, rectangle_free,
// rectangle_enumerate, kernel_gen_rectangles, kernel_best_by_rectangles,
// choose_subkernel, ex_node_to_sm, ex_matrix_to_node, ex_index_node,
// ex_index_free, value_cell_new, value_cell_release, value_cells_release_all.
#include <map>
#include <vector>

#include "network/network_int.h"

namespace {

// Numbers run from 0 in order of entry, so nodes[number] is the inverse of the table. The matrices
// use two columns per number.
struct NodeIndex {
  st_table *numbers;  // node -> number
  array_t *nodes;     // number -> node
  NodeIndex *outer;
};

NodeIndex *current_index = nullptr;

// A node seen before keeps its number, so a fanin that appears on two pins shares one pair of
// columns.
int index_enter(node_t *node) {
  int number;
  if (st_lookup_int(current_index->numbers, node, &number)) return number;
  number = array_n(current_index->nodes);
  st_insert(current_index->numbers, node, st_int_key(number));
  array_insert_last(node_t *, current_index->nodes, node);
  return number;
}

}  // namespace

// ---------------------------------------------------------------- rectangles

rectangle *rectangle_new() {
  rectangle *rect = new rectangle;
  rect->rows = sm_mat_col_new();
  rect->cols = sm_mat_row_new();
  rect->value = 0;
  return rect;
}

// Rows and columns are duplicated, so the copy outlives the rectangle that
// rectangle_enumerate_step frees after its callback.
rectangle *rectangle_copy(const rectangle *rect) {
  rectangle *copy = new rectangle;
  copy->rows = sm_mat_col_dup(rect->rows);
  copy->cols = sm_mat_row_dup(rect->cols);
  copy->value = rect->value;
  return copy;
}

void rectangle_free(rectangle *rect) {
  if (rect == nullptr) return;
  sm_mat_col_free(rect->rows);
  sm_mat_row_free(rect->cols);
  delete rect;
}

// M holds the rows still in play without the columns already absorbed into rect. Each candidate
// column narrows M to the rows it covers, every column full in that sub-matrix joins the
// rectangle, and the search goes deeper from there with columns below the candidate barred as
// starting points.
static void rectangle_enumerate_step(sm_mat *M, const rectangle *rect, int lowest, rectangle_fn fn, void *data) {
  // The columns to try, fixed before any sub-matrix is made.
  std::vector<int> candidates;
  for (const auto &[col, column] : M->cols) {
    // A column with one entry would give a one-row rectangle; those are not enumerated, and
    // choose_subkernel adds them itself.
    if (column->length() > 1 && col >= lowest) candidates.push_back(col);
  }
  for (int c : candidates) {
    sm_mat_col *column = sm_mat_get_col(M, c);
    sm_mat *M1 = sm_mat_new();
    // M1 gets just the rows that have column c, under their old row numbers, so a column is full
    // in M1 when its length equals that of c.
    for (sm_element *element : column->elements) {
      sm_mat_copy_row(M1, element->row_num, sm_mat_get_row(M, element->row_num));
    }
    rectangle *next = new rectangle;
    next->rows = sm_mat_col_dup(column);
    next->cols = sm_mat_row_dup(rect->cols);
    next->value = 0;

    int height = column->length();
    std::vector<int> full;
    bool skip = false;
    for (const auto &[col2, column2] : M1->cols) {
      if (column2->length() != height) continue;
      // A full column below c means this rectangle belongs to that earlier column's branch. With
      // rows {1,2}, {1,2} and {1}, candidate 2 finds column 1 full and stops, because the branch
      // of column 1 reaches columns {1,2} on its own.
      if (col2 < c) {
        skip = true;
        break;
      }
      full.push_back(col2);
    }
    if (!skip) {
      // The full columns were collected first because deleting them inside the previous loop would
      // change the container being walked.
      for (int col2 : full) {
        sm_mat_row_insert(next->cols, col2);
        sm_mat_delete_col(M1, col2);
      }
      // A zero result from fn prunes only what lies below this rectangle; the remaining candidates
      // are still tried.
      if (fn(M1, next, data)) rectangle_enumerate_step(M1, next, c, fn, data);
    }
    rectangle_free(next);
    sm_mat_free(M1);
  }
}

void rectangle_enumerate(sm_mat *M, rectangle_fn fn, void *data) {
  rectangle *empty = rectangle_new();
  rectangle_enumerate_step(M, empty, 0, fn, data);
  int rows = sm_mat_num_rows(M);
  bool any_full = false;
  for (const auto &[col, column] : M->cols) any_full = any_full || column->length() == rows;
  // With no full column, M as a whole is also a prime rectangle with no columns. It is reported
  // last, with an empty row set although it stands for all rows. A one-row matrix with entries has
  // only full columns and so yields no call at all.
  if (!any_full) fn(M, empty, data);
  rectangle_free(empty);
}

// ---------------------------------------------------------------- node index and matrices

void ex_index_node(node_t *f) {
  // Fanins are entered before f, so without duplicates fanin i has number i. Each call must be
  // matched by one ex_index_free, which makes the outer index current again.
  NodeIndex *index = new NodeIndex{st_init_table(st_ptrcmp, st_ptrhash), array_alloc(node_t *, 0), current_index};
  current_index = index;
  for (int i = 0; i < f->nin; i++) index_enter(f->fanin[i]);
  index_enter(f);
}

void ex_index_free(int /*unused*/) {
  NodeIndex *index = current_index;
  NET_ASSERT(index != nullptr);
  current_index = index->outer;
  st_free_table(index->numbers);
  array_free(index->nodes);
  delete index;
}

// Needs a current index that knows all fanins of f. A fanin with number 3 uses column 6 for pair
// value 2 and column 7 for pair value 1; other pair values add no element.
void ex_node_to_sm(node_t *f, sm_mat *M) {
  std::vector<int> number(f->nin);
  for (int i = 0; i < f->nin; i++) {
    NET_ASSERT(st_lookup_int(current_index->numbers, f->fanin[i], &number[i]));
  }
  int row = 0;
  for (int c = 0; c < f->cover->count; c++) {
    sf_set cube = sf_get(f->cover, c);
    bool any = false;
    for (int i = 0; i < f->nin; i++) {
      int pair = cube_pair(cube, i);
      if (pair == 2) sm_mat_insert(M, row, 2 * number[i]);
      if (pair == 1) sm_mat_insert(M, row, 2 * number[i] + 1);
      any = any || pair == 1 || pair == 2;
    }
    // A cube without literals takes no row, so row numbers stay dense but can fall behind cube
    // numbers.
    if (any) row++;
  }
}

// Builds the fanin list from the columns present, in ascending order, so unused nodes drop out.
// Columns 2, 3 and 6 give two fanins, nodes 1 and 3, and bits 0, 1 and 2. The index used to make
// the columns must still be current.
node_t *ex_matrix_to_node(sm_mat *M) {
  std::vector<node_t *> fanins;
  std::map<int, int> bit_of;  // column -> bit
  int previous = -2;
  for (const auto &[col, column] : M->cols) {
    node_t *node = array_fetch(node_t *, current_index->nodes, col / 2);
    int bit;
    if (col % 2 == 0) {
      fanins.push_back(node);
      bit = 2 * (static_cast<int>(fanins.size()) - 1);
    } else if (previous == col - 1) {
      bit = 2 * (static_cast<int>(fanins.size()) - 1) + 1;
    } else {
      fanins.push_back(node);
      bit = 2 * (static_cast<int>(fanins.size()) - 1) + 1;
    }
    bit_of[col] = bit;
    previous = col;
  }
  int n = static_cast<int>(fanins.size());
  sf_family cover = sf_new(sm_mat_num_rows(M), 2 * n);
  sf_set cube = set_new(2 * n);
  for (const auto &[row_num, row] : M->rows) {
    set_make_empty(cube);
    for (sm_element *element : row->elements) {
      set_insert(cube, bit_of.at(element->col_num));
    }
    // The bits inserted are those to be cleared: after the complement a fanin the row does not
    // mention has both bits set.
    set_complement(cube, cube);
    sf_push_set(cover, cube);
  }
  set_free(cube);
  node_t *node = node_record_new();
  node_set_cover(node, n > 0 ? node_fanin_array_copy(fanins.data(), n) : nullptr, n, cover);
  return node;
}

// A node of the one cube whose literal columns are `cols`.
static node_t *node_of_columns(const sm_mat_row *cols) {
  sm_mat *M = sm_mat_new();
  sm_mat_copy_row(M, 0, cols);
  node_t *node = ex_matrix_to_node(M);
  sm_mat_free(M);
  return node;
}

// ---------------------------------------------------------------- kernels for a caller

namespace {
struct KernelCallback {
  kernel_fn fn;
  void *data;
};

// Both nodes are built fresh and not freed here, so they pass to the callback. Its result goes
// back to the enumeration, where zero stops the search below this kernel.
int deliver_kernel(sm_mat *M1, rectangle *rect, void *data) {
  KernelCallback *callback = static_cast<KernelCallback *>(data);
  node_t *kernel = ex_matrix_to_node(M1);
  // No absorbed columns means that the kernel is the whole matrix, whose co-kernel is the constant
  // 1.
  node_t *co_kernel = rect->cols->length() == 0 ? node_constant(1) : node_of_columns(rect->cols);
  return callback->fn(kernel, co_kernel, callback->data);
}
}  // namespace

// The index stays current until the enumeration is over because deliver_kernel turns columns back
// into nodes through it.
void kernel_gen_rectangles(node_t *f, kernel_fn fn, void *data) {
  ex_index_node(f);
  sm_mat *M = sm_mat_new();
  ex_node_to_sm(f, M);
  KernelCallback callback{fn, data};
  rectangle_enumerate(M, deliver_kernel, &callback);
  sm_mat_free(M);
  ex_index_free(0);
}

// ---------------------------------------------------------------- value cells

value_cell *value_cell_new() { return new value_cell{1, -1, 0, 1}; }

void value_cell_release(value_cell *cell) {
  if (cell != nullptr && --cell->ref_count == 0) delete cell;
}

// Gives back one reference per element, matching the one record_kernel takes for each element it
// fills.
void value_cells_release_all(sm_mat *M) {
  for (const auto &[row_num, row] : M->rows) {
    for (sm_element *element : row->elements) {
      value_cell_release(static_cast<value_cell *>(element->user_word));
      element->user_word = nullptr;
    }
  }
}

// ---------------------------------------------------------------- best kernel

namespace {

// Each row is a kernel and each column a distinct kernel cube. The keys of cube_numbers point at
// the rows held in cubes, so the table must be freed before them.
struct KernelCubeMatrix {
  sm_mat *matrix;
  std::vector<value_cell *> *cells;      // by row of the literal matrix
  st_table *cube_numbers;                // column set -> number
  std::vector<sm_mat_row *> cubes;       // number -> column set (owned)
  std::vector<sm_mat_row *> co_kernels;  // kernel row -> co-kernel (owned)
};

int record_kernel(sm_mat *M1, rectangle *rect, void *data) {
  KernelCubeMatrix *km = static_cast<KernelCubeMatrix *>(data);
  int k = static_cast<int>(km->co_kernels.size());
  for (const auto &[row_num, row] : M1->rows) {
    int b;
    // Equal cubes from different kernels must share a column. M1 is freed after the callback, so a
    // new cube is duplicated before it becomes a key.
    if (!st_lookup_int(km->cube_numbers, row, &b)) {
      b = static_cast<int>(km->cubes.size());
      sm_mat_row *stored = sm_mat_row_dup(row);
      km->cubes.push_back(stored);
      st_insert(km->cube_numbers, stored, st_int_key(b));
    }
    sm_element *element = sm_mat_insert(km->matrix, k, b);
    // Sub-matrices keep the row numbers of the literal matrix, so row_num finds the cell of the
    // original cube, the product of this co-kernel and kernel cube.
    value_cell *cell = (*km->cells)[row_num];
    cell->ref_count++;
    element->user_word = cell;
  }
  km->co_kernels.push_back(sm_mat_row_dup(rect->cols));
  return 1;
}

struct SubkernelSearch {
  sm_mat *matrix;
  const int *row_cost;
  const int *col_cost;
  rectangle *best;
  bool recorded;
};

// The value is the sum of the cells covered, less the row costs and the column costs. For
// ac+ad+bc+bd, co-kernels a and b cost 2 each, cubes c and d cost 1 each and four cells hold 2, so
// the value is 8-4-2=2.
int best_subkernel_sop(sm_mat * /*sub*/, rectangle *rect, void *data) {
  SubkernelSearch *search = static_cast<SubkernelSearch *>(data);
  if (rect->rows->length() == 0 || rect->cols->length() == 0) {
    rect->value = 0;
    return 1;
  }
  int value = 0;
  for (sm_element *r : rect->rows->elements) {
    for (sm_element *c : rect->cols->elements) {
      // The lookup uses the full matrix because the sub-matrix has already lost the rectangle's
      // own columns.
      sm_element *element = sm_mat_find(search->matrix, r->row_num, c->col_num);
      NET_ASSERT(element != nullptr && element->user_word != nullptr);
      value += static_cast<value_cell *>(element->user_word)->value;
    }
    value -= search->row_cost[r->row_num] - 1;
  }
  for (sm_element *c : rect->cols->elements) value -= search->col_cost[c->col_num];
  value -= rect->rows->length();
  rect->value = value;
  // The first rectangle is taken even if its value is negative; after that a tie keeps the earlier
  // one.
  if (!search->recorded || value > search->best->value) {
    rectangle_free(search->best);
    search->best = rectangle_copy(rect);
    search->recorded = true;
  }
  return 1;
}

}  // namespace

rectangle *choose_subkernel(sm_mat *M, const int *row_cost, const int *col_cost) {
  SubkernelSearch search{M, row_cost, col_cost, rectangle_new(), false};
  rectangle_enumerate(M, best_subkernel_sop, &search);
  // Single rows, taken with all their columns, compete too, since the enumeration covers only
  // rectangles of two or more rows. The caller frees the result, which is empty if nothing was
  // recorded.
  for (const auto &[row_num, row] : M->rows) {
    rectangle *single = rectangle_new();
    sm_mat_col_insert(single->rows, row_num);
    for (sm_element *element : row->elements) sm_mat_row_insert(single->cols, element->col_num);
    best_subkernel_sop(M, single, &search);
    rectangle_free(single);
  }
  return search.best;
}

node_t *kernel_best_by_rectangles(node_t *f) {
  ex_index_node(f);
  std::vector<value_cell *> cells;
  KernelCubeMatrix km{sm_mat_new(), &cells, st_init_table(sm_mat_row_order, sm_mat_row_key_hash), {}, {}};

  sm_mat *M = sm_mat_new();
  ex_node_to_sm(f, M);
  if (sm_mat_num_rows(M) > 0) {
    for (const auto &[row_num, row] : M->rows) {
      if (static_cast<int>(cells.size()) <= row_num) cells.resize(row_num + 1, nullptr);
      cells[row_num] = new value_cell{row->length(), 0, row_num, 1};
    }
    rectangle_enumerate(M, record_kernel, &km);
    // Drops the references held by cells; a cell used in the kernel-cube matrix lives on through
    // its elements.
    for (value_cell *cell : cells) value_cell_release(cell);
  }
  sm_mat_free(M);

  int kernels = static_cast<int>(km.co_kernels.size());
  std::vector<int> row_cost(kernels);
  // The co-kernel's literals plus one for the divisor they multiply: co-kernel ab costs 3.
  for (int k = 0; k < kernels; k++) row_cost[k] = km.co_kernels[k]->length() + 1;
  std::vector<int> col_cost(km.cubes.size());
  for (size_t b = 0; b < km.cubes.size(); b++) col_cost[b] = km.cubes[b]->length();

  node_t *divisor = nullptr;
  // A lone kernel with an empty co-kernel is the whole literal matrix, so there is no smaller
  // kernel to look for.
  bool only_f = kernels == 1 && km.co_kernels[0]->length() == 0;
  if (kernels > 0 && !only_f) {
    rectangle *best = choose_subkernel(km.matrix, row_cost.data(), col_cost.data());
    if (best->rows->length() > 0 && best->cols->length() > 0) {
      sm_mat *D = sm_mat_new();
      int row = 0;
      // The columns of the best rectangle are the cubes of the divisor, renumbered from row 0.
      for (sm_element *c : best->cols->elements) sm_mat_copy_row(D, row++, km.cubes[c->col_num]);
      divisor = ex_matrix_to_node(D);
      sm_mat_free(D);
    }
    rectangle_free(best);
  }

  st_free_table(km.cube_numbers);
  for (sm_mat_row *cube : km.cubes) sm_mat_row_free(cube);
  for (sm_mat_row *co_kernel : km.co_kernels) sm_mat_row_free(co_kernel);
  // The cells can be reached only through the matrix elements by now, so they are released before
  // the matrix goes.
  value_cells_release_all(km.matrix);
  sm_mat_free(km.matrix);
  ex_index_free(0);
  return divisor;
}
