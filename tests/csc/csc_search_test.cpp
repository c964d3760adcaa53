// The block search: the brick and cut orders, the colouring merge and the
// search that finds nothing to do.
#include <string>

#include "csc_block_fixture.h"

namespace {

class CscSearchTest : public CscBlockTest {
 public:
  // A block of the ring whose counts are taken as computed.
  CSC_REG *measured(ts *system, const std::vector<int> &run, double solved, double cut, double left,
                    double size) {
    CSC_REG *block = block_of(system, run_states(system, run));
    block->trial = bdd_retain(mgr, system->reachable);
    block->solved = solved;
    block->cut = cut;
    block->left = left;
    block->size = size;
    return block;
  }

 protected:
  // Marks a block's insertion tests as computed, giving class 4.
  static void class4(CSC_REG *block) {
    block->ud = block->x = block->sep = 1;
    block->sepv = 0;
  }
};

struct order_case {
  const char *name;
  double solved_a, cut_a, left_a, size_a;
  double solved_b, cut_b, left_b, size_b;
  int expected;
};

// Each case both ways round on two blocks with the case's counts.
void check_order(CscSearchTest *test, ts *system, const std::vector<order_case> &cases,
                 int (*order)(CSC_REG *, CSC_REG *)) {
  for (const order_case &c : cases) {
    SCOPED_TRACE(c.name);
    CSC_REG *a = test->measured(system, {1}, c.solved_a, c.cut_a, c.left_a, c.size_a);
    CSC_REG *b = test->measured(system, {2}, c.solved_b, c.cut_b, c.left_b, c.size_b);
    EXPECT_EQ(order(a, b), c.expected);
    EXPECT_EQ(order(b, a), -c.expected);
  }
}

TEST_F(CscSearchTest, BrickOrderComparesSolvedThenCutPerStateThenSize) {
  check_order(this, ring(),
              {
                  {"more solved per state", 2, 0, 0, 0.5, 1, 0, 0, 0.125, 1},
                  {"negative solved counts as none", -3, 5, 0, 0.5, 0, 1, 0, 0.5, -1},
                  {"equal ratios, the larger set", 1, 1, 0, 0.25, 2, 2, 0, 0.5, 1},
                  {"no preference", 1, 1, 0, 0.25, 1, 1, 9, 0.25, 0},
              },
              csc_compare_bricks);
}

TEST_F(CscSearchTest, CutOrderComparesCutThenLeftThenSize) {
  check_order(this, ring(),
              {
                  {"more cut", 0, 3, 9, 0.1, 5, 2, 0, 0.9, -1},
                  {"fewer left", 0, 2, 4, 0.1, 0, 2, 3, 0.1, 1},
                  {"larger set", 0, 2, 3, 0.5, 0, 2, 3, 0.25, -1},
                  {"no preference", 7, 2, 3, 0.5, 0, 2, 3, 0.5, 0},
              },
              csc_compare_cut);
}

TEST_F(CscSearchTest, ColouringMergesWhileTheUnionIsBetter) {
  ts *system = ring();
  // {s1} cuts the conflict, {s2} does not; neither solves it. Their union
  // {s1, s2} rises in s2 and falls in s0: it solves the conflict, with the
  // insertion tests of class 4 (a+ leaves Sdown).
  CSC_REG *second = measured(system, {2}, 0, 0, 0, 0.25);
  CSC_REG *first = measured(system, {1}, 0, 1, 0, 0.25);
  class4(first);
  class4(second);
  lsList list = lsCreate();
  lsNewEnd(list, second, LS_NH);
  lsNewEnd(list, first, LS_NH);
  kvn_opts.debug = 2;
  testing::internal::CaptureStderr();
  CSC_REG *merged = keep(csc_color_blocks(list));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "|>     Coloring...\n|>     Coloring: 2 blocks have been merged\n");
  EXPECT_EQ(merged->states, run_states(system, {1, 2}));
  EXPECT_EQ(csc_reg_conflicts_solved(merged), 1.0);
  EXPECT_EQ(csc_reg_class(merged), 4);
  EXPECT_EQ(lsLength(list), 0);
  lsDestroy(list, nullptr);
}

TEST_F(CscSearchTest, ColouringOfOneBlockOrUnderNiceCscCopiesTheBest) {
  ts *system = ring();
  CSC_REG *worse = measured(system, {2}, 0, 0, 0, 0.25);
  CSC_REG *best = measured(system, {1}, 0, 1, 0, 0.25);
  class4(worse);
  class4(best);
  lsList list = lsCreate();
  lsNewEnd(list, worse, LS_NH);
  lsNewEnd(list, best, LS_NH);
  kvn_opts.nice_csc = true;
  kvn_opts.debug = 2;
  testing::internal::CaptureStderr();
  CSC_REG *chosen = keep(csc_color_blocks(list));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_NE(chosen, best);
  EXPECT_EQ(chosen->states, best->states);
  ASSERT_EQ(lsLength(list), 1);

  kvn_opts.nice_csc = false;
  testing::internal::CaptureStderr();
  CSC_REG *alone = keep(csc_color_blocks(list));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "|>     Coloring...\n|>     Coloring: 1 blocks have been merged\n");
  EXPECT_EQ(alone->states, worse->states);
  lsDestroy(list, nullptr);
}

TEST_F(CscSearchTest, NothingToCutEndsTheSearchAndDropsTheSignal) {
  // Every state of the handshake has a code of its own: no insertion cuts
  // or makes a conflict.
  ts *system = encoded_ts(stg_with(kHandshakeText, ""));
  set_conflicts(system, {});
  const int signals = lsLength(system->signals);
  const int variables = system->n_signal_vars;
  const int events = system->n_events;
  kvn_opts.debug = 2;
  testing::internal::CaptureStderr();
  EXPECT_EQ(csc_find_block(system), nullptr);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("|>     Best block cuts 0 conflicts\n|>     Found 0 blocks\n"
                     "|>     Could not find any good block\n"),
            std::string::npos);
  EXPECT_EQ(err.find("Initial frontier"), std::string::npos);
  EXPECT_EQ(lsLength(system->signals), signals);
  EXPECT_EQ(system->n_signal_vars, variables);
  EXPECT_EQ(system->n_events, events);
}

}  // namespace
