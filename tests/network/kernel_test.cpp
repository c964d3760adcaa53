// Kernels and rectangles: prime-rectangle enumeration, literal matrices,
// kernels for a caller, and the best kernel divisor.
#include <gtest/gtest.h>

#include "network/network.h"
#include "network_helpers.h"

using namespace nettest;

namespace {

sm_mat *matrix_of(const std::vector<std::vector<int>> &rows) {
  sm_mat *M = sm_mat_new();
  for (size_t r = 0; r < rows.size(); r++) {
    for (int col : rows[r]) sm_mat_insert(M, static_cast<int>(r), col);
  }
  return M;
}

std::string rectangle_text(const rectangle *rect) {
  std::string out = "{";
  for (sm_element *e : rect->rows->elements)
    out += std::to_string(e->row_num) + (e == rect->rows->elements.back() ? "" : ",");
  out += "|";
  for (sm_element *e : rect->cols->elements)
    out += std::to_string(e->col_num) + (e == rect->cols->elements.back() ? "" : ",");
  return out + "}";
}

struct Recorder {
  std::vector<std::string> seen;
  int descend = 1;
};

int record(sm_mat *sub, rectangle *rect, void *data) {
  Recorder *recorder = static_cast<Recorder *>(data);
  recorder->seen.push_back(rectangle_text(rect) + std::to_string(sm_mat_num_rows(sub)));
  return recorder->descend;
}

TEST(RectangleTest, EnumeratesPrimeRectanglesInColumnOrder) {
  // Rows: {0,1,2}, {0,1,3}, {0,2,3}, {4}.
  sm_mat *M = matrix_of({{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {4}});
  Recorder recorder;
  rectangle_enumerate(M, record, &recorder);
  // Column 0: rows 0-2 (the sub-matrix keeps three rows); inside it column 1
  // gives rows 0,1 with columns 0,1, column 2 rows 0,2, column 3 rows 1,2.
  // Column 1 at the top: rows 0,1 but column 0 is full and lower: skipped.
  // Likewise columns 2 and 3. The last call: no column is full.
  std::vector<std::string> expected = {"{0,1,2|0}3", "{0,1|0,1}2", "{0,2|0,2}2", "{1,2|0,3}2", "{|}4"};
  EXPECT_EQ(recorder.seen, expected);

  Recorder shallow;
  shallow.descend = 0;
  rectangle_enumerate(M, record, &shallow);
  EXPECT_EQ(shallow.seen, (std::vector<std::string>{"{0,1,2|0}3", "{|}4"}));
  sm_mat_free(M);

  // Every column full: no rectangle and no final call.
  sm_mat *full = matrix_of({{0, 2, 4}});
  Recorder none;
  rectangle_enumerate(full, record, &none);
  EXPECT_TRUE(none.seen.empty());
  sm_mat_free(full);
}

TEST(LiteralMatrixTest, RoundTripThroughTheNodeIndex) {
  Inputs in;
  // Fanins (a, b, a): a keeps its first number; a cube without literals adds
  // no row.
  node_t *f = in.own(sop({in.a, in.b, in.a}, {"10-", "---", "0--"}));
  ex_index_node(f);
  sm_mat *M = sm_mat_new();
  ex_node_to_sm(f, M);
  EXPECT_EQ(sm_mat_num_rows(M), 2);
  EXPECT_NE(sm_mat_find(M, 0, 0), nullptr);  // a
  EXPECT_NE(sm_mat_find(M, 0, 3), nullptr);  // b'
  EXPECT_NE(sm_mat_find(M, 1, 1), nullptr);  // a'
  node_t *back = in.own(ex_matrix_to_node(M));
  EXPECT_EQ(back->type, UNATTACHED);
  EXPECT_EQ(fanin_names(back), "(a, b)");
  EXPECT_EQ(cover_text(back), "[a b', a']");
  sm_mat_free(M);
  ex_index_free(0);
}

struct KernelList {
  std::vector<std::string> seen;
};

int list_kernel(node_t *kernel, node_t *co_kernel, void *data) {
  static_cast<KernelList *>(data)->seen.push_back(fanin_names(kernel) + cover_text(kernel) + " / " +
                                                  cover_text(co_kernel));
  node_free(kernel);
  node_free(co_kernel);
  return 1;
}

TEST(KernelTest, GeneratesKernelsWithTheirCoKernels) {
  Inputs in;
  node_t *f = in.normal({in.a, in.b, in.c, in.d}, {"11--", "1-1-", "---1"});
  KernelList list;
  kernel_gen_rectangles(f, list_kernel, &list);
  EXPECT_EQ(list.seen, (std::vector<std::string>{"(b, c)[b, c] / [a]", "(a, b, c, d)[d, a b, a c] / [1]"}));

  node_t *g = in.normal({in.a, in.b, in.c, in.d, in.e}, {"1-1--", "1--1-", "-11--", "-1-1-"});
  KernelList two_level;
  kernel_gen_rectangles(g, list_kernel, &two_level);
  EXPECT_EQ(two_level.seen,
            (std::vector<std::string>{"(c, d)[c, d] / [a]", "(c, d)[c, d] / [b]", "(a, b)[a, b] / [c]",
                                      "(a, b)[a, b] / [d]", "(a, b, c, d)" + cover_text(g) + " / [1]"}));
}

// Runs a kernel search on every kernel it gets, then lists it.
int nested_search(node_t *kernel, node_t *co_kernel, void *data) {
  node_free(kernel_best_by_rectangles(kernel));
  return list_kernel(kernel, co_kernel, data);
}

TEST(KernelTest, KernelOperationsMayNest) {
  Inputs in;
  node_t *f = in.normal({in.a, in.b, in.c, in.d}, {"11--", "1-1-", "---1"});
  KernelList list;
  kernel_gen_rectangles(f, nested_search, &list);
  EXPECT_EQ(list.seen, (std::vector<std::string>{"(b, c)[b, c] / [a]", "(a, b, c, d)[d, a b, a c] / [1]"}));
}

TEST(KernelTest, BestKernelDivisor) {
  Inputs in;
  struct Case {
    std::vector<node_t *> fanins;
    std::vector<std::string> cubes;
    const char *expected;  // null: no divisor
  };
  const Case cases[] = {
      {{in.a, in.b, in.c}, {"111"}, nullptr},
      {{in.a, in.b}, {"1-", "-1"}, nullptr},
      {{in.a, in.b, in.c}, {"11-", "1-1"}, "(b, c)[b, c]"},
      {{in.a, in.b, in.c, in.d}, {"11--", "1-1-", "---1"}, "(b, c)[b, c]"},
  };
  for (const Case &c : cases) {
    node_t *f = in.normal(c.fanins, c.cubes);
    node_t *divisor = kernel_best_by_rectangles(f);
    if (c.expected == nullptr) {
      EXPECT_EQ(divisor, nullptr) << cover_text(f);
    } else {
      ASSERT_NE(divisor, nullptr) << cover_text(f);
      EXPECT_EQ(fanin_names(divisor) + cover_text(divisor), c.expected);
    }
    node_free(divisor);
  }
}

TEST(KernelTest, SubkernelValueCountsLiteralsSaved) {
  // Kernel-cube matrix of two kernels sharing the cubes 0 and 1: rows 0, 1;
  // cells of value 2; row cost 2; column cost 1.
  sm_mat *M = sm_mat_new();
  std::vector<value_cell *> cells;
  for (int r = 0; r < 2; r++) {
    for (int col = 0; col < 2; col++) {
      value_cell *cell = value_cell_new();
      cell->value = 2;
      sm_mat_insert(M, r, col)->user_word = cell;
    }
  }
  int row_cost[] = {2, 2};
  int col_cost[] = {1, 1};
  rectangle *best = choose_subkernel(M, row_cost, col_cost);
  // Both rows, both columns: 8 - 2 - 2 - 2 = 2 beats a single row: 4 - 1 - 2 - 1 = 0.
  EXPECT_EQ(rectangle_text(best), "{0,1|0,1}");
  EXPECT_EQ(best->value, 2);
  rectangle_free(best);
  value_cells_release_all(M);
  sm_mat_free(M);
}

}  // namespace
