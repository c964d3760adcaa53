// The block order: classes from the four tests, the cascade of the
// comparison on blocks with hand-filled measures, the -cw window held in
// single precision, the later steps under -nice_csc, the performance aim
// and -avg; and the selection of the k best items of a list.
#include <algorithm>
#include <string>

#include "csc_block_fixture.h"

namespace {

class CompareTest : public CscBlockTest {
 protected:
  void SetUp() override {
    CscBlockTest::SetUp();
    system = ring();
    system->n_csc_conflicts = 20;
  }
  void TearDown() override {
    kvn_opt_timing_csc = 0;
    CscBlockTest::TearDown();
  }
  // A block over the reachable set whose measures are filled by hand: the
  // four tests from "UDud" bits (U, D, Sup closed, Sdown closed), solved
  // and the rest neutral (nothing cut or left, no literals, no delays, no
  // borders, no delayed input, excited size 0.5).
  CSC_REG *filled(const char *tests, double solved) {
    CSC_REG *block = block_of(system, system->reachable);
    csc_reg_ensure_sets(block);
    block->up = tests[0] - '0';
    block->down = tests[1] - '0';
    block->up_closed = tests[2] - '0';
    block->down_closed = tests[3] - '0';
    block->trial = bdd_retain(mgr, system->reachable);
    block->solved = solved;
    block->cut = 0.0;
    block->left = 0.0;
    block->literals = 0;
    block->conflict_signals = 0;
    block->critical_delay = block->average_delay = 0.0;
    block->border_up = block->border_down = 0;
    block->delayed_inputs = 0;
    block->excited_size = 0.5;
    return block;
  }
  // compare(a, b) and, mirrored, compare(b, a).
  void expect_order(CSC_REG *a, CSC_REG *b, int result) {
    EXPECT_EQ(csc_compare_blocks(a, b), result);
    EXPECT_EQ(csc_compare_blocks(b, a), -result);
  }
  ts *system = nullptr;
};

TEST_F(CompareTest, ClassesFromTheFourTests) {
  const std::pair<const char *, int> cases[] = {{"1111", 5}, {"1110", 4}, {"1010", 3}, {"1100", 2},
                                                {"1000", 1}, {"0000", 0}, {"0111", 3}, {"1101", 4},
                                                {"0100", 1}};
  for (const auto &[tests, expected] : cases) {
    SCOPED_TRACE(tests);
    EXPECT_EQ(csc_reg_class(filled(tests, 0)), expected);
  }
}

// Neither test passes: the closure tests are never run.
TEST_F(CompareTest, ClassStopsAtTheFirstDecidingTest) {
  CSC_REG *block = block_of(system, run_states(system, {1, 2}));
  csc_reg_ensure_sets(block);
  block->up = 0;
  block->down = 0;
  EXPECT_EQ(csc_reg_class(block), 0);
  EXPECT_EQ(block->ud, 0);
  EXPECT_EQ(block->up_closed, CSC_TEST_UNKNOWN);
  EXPECT_EQ(block->x, CSC_TEST_UNKNOWN);
  // From the real tests: U, D and Sup closed pass, Sdown closed fails.
  CSC_REG *real = block_of(system, run_states(system, {1, 2}));
  EXPECT_EQ(csc_reg_class(real), 4);
  EXPECT_EQ(real->sepv, 0);
  EXPECT_EQ(real->sep, 1);
}

// Total 20 conflicts, -cw 0.3.
TEST_F(CompareTest, CascadeOfClassCountsAndWindow) {
  CSC_REG *c0_cut5 = filled("0000", 0);
  c0_cut5->cut = 5;
  CSC_REG *c5_many = filled("1111", 10);
  c5_many->literals = 100004;
  c5_many->conflict_signals = 1;
  CSC_REG *c5_few = filled("1111", 8);
  c5_few->literals = 7;
  CSC_REG *c5_left3 = filled("1111", 10);
  c5_left3->left = 3;
  c5_left3->literals = 12;
  CSC_REG *c5_left1 = filled("1111", 10);
  c5_left1->left = 1;
  c5_left1->literals = 12;
  const struct {
    CSC_REG *a;
    CSC_REG *b;
    int result;
  } cases[] = {
      {filled("1110", 10), filled("1111", 2), 1},   // class 5 first
      {filled("1010", 10), filled("1010", 6), -1},  // 4 > 0.3 x 10
      {filled("1010", 10), filled("1010", 7), 0},   // 3 is not > 3; equal classes below 5
      {filled("1100", 10), filled("1010", 8), 1},   // higher class
      {c0_cut5, filled("0000", 0), -1},             // cut when nothing is solved
      {filled("1000", 20), filled("1110", 19), -1}, // solves every conflict
      {c5_many, c5_few, 1},                         // signals with conflicts first
      {c5_left3, c5_left1, 1},                      // fewer states left
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(&c - cases);
    expect_order(c.a, c.b, c.result);
  }
}

// A block leaving fewer signals in conflict wins the first literal step
// without the other's estimate, as long as its own stays below the other's
// conflicts; past that both estimates are compared.
TEST_F(CompareTest, ConflictCountsSettleTheFirstLiteralStepAlone) {
  CSC_REG *few = filled("1111", 10);
  few->literals = 7;
  CSC_REG *many = filled("1111", 10);
  many->conflict_signals = 2;
  many->literals = CSC_ESTIMATE_UNKNOWN;
  expect_order(few, many, -1);
  EXPECT_EQ(many->literals, CSC_ESTIMATE_UNKNOWN);  // never estimated

  // 250000 in units is 2, as many as the other's 200003: a tie there, and
  // the literals themselves decide.
  few->literals = 250000;
  many->literals = 200003;
  expect_order(few, many, 1);
  many->literals = 250001;
  expect_order(few, many, -1);
}

TEST_F(CompareTest, WindowIsHeldInSinglePrecision) {
  // 0.7f x 10 is just below 7, so a difference of 7 passes the window.
  kvn_opts.cw = 0.7f;
  expect_order(filled("1010", 10), filled("1010", 3), -1);
  expect_order(filled("1010", 10), filled("1010", 4), 0);
  kvn_opts.cw = 0.0f;
  expect_order(filled("1000", 10), filled("1110", 9), -1);
}

// Two class-5 blocks with equal counts: a has fewer literals, b shorter
// delays.
TEST_F(CompareTest, PerformanceAimPutsDelaysBeforeLiterals) {
  CSC_REG *a = filled("1111", 10);
  CSC_REG *b = filled("1111", 10);
  a->literals = 5;
  b->literals = 10;
  a->critical_delay = 3;
  b->critical_delay = 2;
  a->average_delay = 1;
  b->average_delay = 2;
  expect_order(a, b, -1);
  kvn_opt_timing_csc = 1;
  expect_order(a, b, 1);
  kvn_opts.avg = true;
  expect_order(a, b, -1);
}

TEST_F(CompareTest, LaterStepsDecideTies) {
  CSC_REG *a = filled("1111", 10);
  CSC_REG *b = filled("1111", 10);
  expect_order(a, b, 0);
  b->excited_size = 0.75;  // larger excited size first
  expect_order(a, b, 1);
  a->delayed_inputs = 2;
  b->delayed_inputs = 3;  // fewer delayed inputs first
  expect_order(a, b, -1);
  a->average_delay = 1;  // delays after the preference, whatever the aim
  expect_order(a, b, 1);
  b->critical_delay = 2;  // critical before average
  expect_order(a, b, -1);
  a->left = 1;  // the preference of the counts
  expect_order(a, b, 1);
}

TEST_F(CompareTest, BordersUnderNiceCsc) {
  CSC_REG *a = filled("1111", 10);
  CSC_REG *b = filled("1111", 10);
  a->border_up = 1;
  a->border_down = 1;
  b->border_up = 2;
  b->border_down = 1;
  a->literals = 9;
  b->literals = 3;
  // Without -nice_csc the literals decide; with it a difference of one is
  // not enough before the literals.
  expect_order(a, b, 1);
  kvn_opts.nice_csc = true;
  expect_order(a, b, 1);
  b->border_up = 3;  // sums 2 and 4
  expect_order(a, b, -1);
  // Equal literals: the later border step needs no margin.
  b->border_up = 2;
  b->literals = 9;
  expect_order(a, b, -1);
}

// keep_best on items carrying a key (tens) and an id (units); the order
// compares keys only.
int key_order(lsGeneric a, lsGeneric b) {
  const long ka = st_key_int(a) / 10;
  const long kb = st_key_int(b) / 10;
  return ka < kb ? -1 : ka > kb ? 1 : 0;
}

std::vector<long> ids(lsList list) {
  std::vector<long> out;
  lsCursor gen;
  lsGeneric item;
  lsForeachItem(list, gen, item) out.push_back(st_key_int(item) % 10);
  return out;
}

std::vector<long> dropped_ids;
void note_drop(lsGeneric item) { dropped_ids.push_back(st_key_int(item) % 10); }

lsList keyed(const std::vector<long> &keys) {
  lsList list = lsCreate();
  for (size_t i = 0; i < keys.size(); ++i) lsNewEnd(list, st_int_key(keys[i] * 10 + static_cast<long>(i) + 1), LS_NH);
  return list;
}

TEST(KeepBestTest, KeepsTheBestInStableOrder) {
  const std::vector<long> keys = {3, 1, 2, 1, 0};
  const struct {
    int k;
    std::vector<long> kept;
    std::vector<long> dropped;
  } cases[] = {
      {3, {5, 2, 4}, {1, 3}},
      {1, {5}, {1, 2, 3, 4}},
      {0, {5}, {1, 2, 3, 4}},
      {5, {1, 2, 3, 4, 5}, {}},
      {9, {1, 2, 3, 4, 5}, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.k);
    lsList list = keyed(keys);
    dropped_ids.clear();
    csc_keep_best(list, c.k, key_order, note_drop);
    EXPECT_EQ(ids(list), c.kept);
    std::vector<long> dropped = dropped_ids;
    std::sort(dropped.begin(), dropped.end());
    EXPECT_EQ(dropped, c.dropped);
    lsDestroy(list, nullptr);
  }
}

// Equal items keep their list order and a later one never displaces an
// earlier one.
TEST(KeepBestTest, TiesKeepListOrder) {
  lsList list = keyed({2, 1, 2, 1, 1});
  csc_keep_best(list, 3, key_order);
  EXPECT_EQ(ids(list), (std::vector<long>{2, 4, 5}));
  lsDestroy(list, nullptr);
}

// Blocks: the class-5 block comes first; the dropped one is freed.
TEST_F(CompareTest, KeepBestOnBlocks) {
  lsList list = lsCreate();
  CSC_REG *weak = csc_reg_copy(filled("1110", 10));
  CSC_REG *strong = csc_reg_copy(filled("1111", 2));
  lsNewEnd(list, weak, LS_NH);
  lsNewEnd(list, strong, LS_NH);
  csc_keep_best(list, 1, csc_block_order, [](lsGeneric block) { csc_reg_free(static_cast<CSC_REG *>(block)); });
  ASSERT_EQ(lsLength(list), 1);
  lsGeneric first;
  lsFirstItem(list, &first, LS_NH);
  EXPECT_EQ(first, strong);
  lsDestroy(list, [](lsGeneric block) { csc_reg_free(static_cast<CSC_REG *>(block)); });
}

}  // namespace
