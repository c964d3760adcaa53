// The measure memo of the block search: blocks met again take their
// measures from it and get exactly what a fresh computation gives;
// blocks sharing Sup or Sdown share its tests; expanded blocks are told
// apart by their sets; the memo's references go at the close.
#include <algorithm>
#include <vector>

#include "csc_block_fixture.h"

namespace {

class MeasureMemoTest : public CscBlockTest {
 protected:
  void TearDown() override {
    csc_memo_close();
    CscBlockTest::TearDown();
  }

  // Every measure of a block, in one record for comparison.
  struct measures {
    bdd_handle sets[10];
    double cut, solved, left;
    int up, down, up_closed, down_closed, border_up, border_down, literals;
    bool operator==(const measures &) const = default;
  };
  measures measure(CSC_REG *block) {
    measures m{};
    m.cut = csc_reg_conflicts_cut(block);
    m.solved = csc_reg_conflicts_solved(block);
    m.left = csc_reg_conflicts_left(block);
    m.up = csc_reg_up_valid(block);
    m.down = csc_reg_down_valid(block);
    m.up_closed = csc_reg_up_closed(block);
    m.down_closed = csc_reg_down_closed(block);
    m.border_up = csc_reg_border_up(block);
    m.border_down = csc_reg_border_down(block);
    m.literals = csc_reg_literals(block);
    const bdd_handle sets[10] = {block->s0,     block->s1,     block->sup,      block->sdown,     block->s0_sdown,
                                 block->s0_sup, block->s1_sdown, block->s1_sup, block->sup_sdown, block->s0_s1};
    for (int k = 0; k < 10; ++k) m.sets[k] = sets[k];
    return m;
  }
  // The state sets of the cases: every non-empty union of ring states.
  std::vector<bdd_handle> cases(ts *system) {
    std::vector<bdd_handle> result;
    for (int mask = 1; mask < 16; ++mask) {
      std::vector<int> steps;
      for (int k = 0; k < 4; ++k)
        if (mask & (1 << k)) steps.push_back(k);
      result.push_back(run_states(system, steps));
    }
    return result;
  }
};

TEST_F(MeasureMemoTest, ClosedMemoAnswersNothing) {
  ts *system = ring();
  bdd_handle states = run_states(system, {1});
  EXPECT_EQ(csc_memo_of_states(states), nullptr);
  EXPECT_EQ(csc_memo_of_set(states), nullptr);
  CSC_REG *block = block_of(system, states);
  csc_reg_ensure_sets(block);
  EXPECT_EQ(csc_memo_of_block(block), nullptr);
}

// Each set measured without the memo, then twice with it (the second time
// from the memo alone): the three agree.
TEST_F(MeasureMemoTest, RemeasuredBlocksGetWhatAFreshComputationGives) {
  ts *system = ring();
  std::vector<measures> fresh;
  for (bdd_handle states : cases(system)) fresh.push_back(measure(block_of(system, states)));
  csc_memo_open();
  for (int round = 0; round < 2; ++round) {
    size_t k = 0;
    for (bdd_handle states : cases(system)) {
      CSC_REG *block = block_of(system, states);
      EXPECT_EQ(measure(block), fresh[k]) << "round " << round << ", case " << k;
      ++k;
    }
  }
  // The second round found every measure stored.
  CSC_REG *again = block_of(system, run_states(system, {1, 2}));
  csc_states_memo *by_states = csc_memo_of_states(again->states);
  ASSERT_NE(by_states, nullptr);
  EXPECT_NE(by_states->before, nullptr);
  EXPECT_EQ(by_states->cut, 1.0);
  csc_reg_ensure_sets(again);
  csc_block_memo *by_block = csc_memo_of_block(again);
  ASSERT_NE(by_block, nullptr);
  EXPECT_EQ(by_block->solved, 1.0);
  EXPECT_EQ(by_block->literals, 5);
}

// A block asked only for the states it leaves keeps the solved count
// unknown, in the block and in the memo; a block met again later that is
// asked for the solved count works it out then, and every value is what
// the whole evaluation gives at once.
TEST_F(MeasureMemoTest, StatesLeftComeWithoutTheSolvedCount) {
  ts *system = ring();
  std::vector<double> solved, left;
  std::vector<bdd_handle> trials;
  for (bdd_handle states : cases(system)) {
    CSC_REG *whole = block_of(system, states);
    csc_reg_ensure_sets(whole);
    trials.push_back(hold(csc_evaluate_insertion(whole)));
    solved.push_back(whole->solved);
    left.push_back(whole->left);
  }
  csc_memo_open();
  size_t k = 0;
  for (bdd_handle states : cases(system)) {
    CSC_REG *first = block_of(system, states);
    EXPECT_EQ(csc_reg_conflicts_left(first), left[k]) << k;
    EXPECT_EQ(first->trial, trials[k]) << k;
    EXPECT_EQ(first->solved, CSC_COUNT_UNKNOWN) << k;
    EXPECT_EQ(csc_memo_of_block(first)->solved, CSC_COUNT_UNKNOWN) << k;
    CSC_REG *again = block_of(system, states);
    EXPECT_EQ(csc_reg_conflicts_solved(again), solved[k]) << k;
    EXPECT_EQ(csc_reg_conflicts_left(again), left[k]) << k;
    EXPECT_EQ(csc_memo_of_block(again)->solved, solved[k]) << k;
    ++k;
  }
}

// The memo keeps a block's counts, not its trial space: a block met again
// takes both counts from it without making the space, and they are what
// the first block worked out.
TEST_F(MeasureMemoTest, BlocksMetAgainTakeTheCountsWithoutTheTrialSpace) {
  ts *system = ring();
  csc_memo_open();
  for (bdd_handle states : cases(system)) {
    CSC_REG *first = block_of(system, states);
    const double solved = csc_reg_conflicts_solved(first);
    const double left = csc_reg_conflicts_left(first);
    EXPECT_NE(first->trial, nullptr);
    CSC_REG *again = block_of(system, states);
    EXPECT_EQ(csc_reg_conflicts_left(again), left);
    EXPECT_EQ(csc_reg_conflicts_solved(again), solved);
    EXPECT_EQ(again->trial, nullptr);
    // A block met again whose solved count the memo lacks counts it from
    // its sets, without the trial space.
    CSC_REG *third = block_of(system, states);
    csc_reg_ensure_sets(third);
    csc_memo_of_block(third)->solved = CSC_COUNT_UNKNOWN;
    EXPECT_EQ(csc_reg_conflicts_solved(third), solved);
    EXPECT_EQ(third->trial, nullptr);
  }
}

// A union noted with its parts takes its pre-image and exit border from
// theirs: every union of two ring sets, overlapping or not and made of
// noted unions in turn, gets the sets a fresh computation gives.
TEST_F(MeasureMemoTest, NotedUnionsGetTheSetsOfAFreshComputation) {
  ts *system = ring();
  const std::vector<bdd_handle> all = cases(system);
  std::vector<measures> fresh;
  for (bdd_handle states : all) fresh.push_back(measure(block_of(system, states)));
  bdd_handle ignored = run_states(system, {0});
  csc_memo_note_union(ignored, ignored, ignored);  // closed: nothing
  csc_memo_open();
  int from_parts = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    for (size_t j = 0; j < all.size(); ++j) {
      if (i == j) continue;
      bdd_handle u = hold(bdd_disjunction(mgr, all[i], all[j]));
      size_t k = 0;
      while (all[k] != u) ++k;
      csc_states_memo *memo = csc_memo_of_states(u);
      ASSERT_NE(memo, nullptr);
      const bool unknown = memo->before == nullptr && memo->parts[0] == nullptr;
      csc_memo_note_union(u, all[i], all[j]);
      if (unknown && memo->parts[0] != nullptr) ++from_parts;
      EXPECT_EQ(measure(block_of(system, u)), fresh[k]) << "cases " << i << " and " << j;
      EXPECT_NE(memo->before, nullptr);
      EXPECT_NE(memo->leaving, nullptr);
    }
  }
  EXPECT_GT(from_parts, 5);
}

// The tests of a set are kept by the set: a stored verdict reaches every
// block with that Sup, whatever its B.
TEST_F(MeasureMemoTest, BlocksSharingSupShareItsTests) {
  ts *system = ring();
  csc_memo_open();
  CSC_REG *block = block_of(system, run_states(system, {1, 2}));
  csc_reg_ensure_sets(block);
  csc_set_memo *memo = csc_memo_of_set(block->sup);
  ASSERT_NE(memo, nullptr);
  EXPECT_EQ(memo->insertion, CSC_TEST_UNKNOWN);
  EXPECT_EQ(csc_reg_up_valid(block), 1);
  EXPECT_EQ(memo->insertion, 1);
  // A planted verdict shows that a later block reads the memo.
  memo->closure = 0;
  CSC_REG *other = block_of(system, run_states(system, {1, 2}));
  EXPECT_EQ(csc_reg_up_closed(other), 0);
}

// An expanded block has the B of its Sup and S0 but other sets than a
// block derived from that B: it gets its own trial entry.
TEST_F(MeasureMemoTest, ExpandedBlockIsNotTakenForTheDerivedOne) {
  ts *system = ring();
  CSC_REG *plain = block_of(system, run_states(system, {1, 2}));
  const measures unexpanded = measure(plain);
  csc_memo_open();
  CSC_REG *grown = csc_reg_expand(block_of(system, run_states(system, {1, 2})), run_states(system, {1, 2}),
                                  nullptr, 1);
  keep(grown);
  const double grown_solved = csc_reg_conflicts_solved(grown);
  CSC_REG *derived = block_of(system, grown->states);
  csc_reg_ensure_sets(derived);
  EXPECT_NE(derived->sup, grown->sup);
  EXPECT_EQ(measure(derived), measure(block_of(system, run_states(system, {1, 2}))));
  EXPECT_EQ(measure(derived), unexpanded);
  EXPECT_EQ(csc_reg_conflicts_solved(grown), grown_solved);
  EXPECT_EQ(csc_memo_of_block(grown)->solved, grown_solved);
}

// Literal counts are kept by the codes they are taken from, apart for the
// two gate styles.
TEST_F(MeasureMemoTest, LiteralCountsAreKeptByTheirCodes) {
  ts *system = ring();
  bdd_handle x = system->sig_x_vars[0], e = run_states(system, {1}), q = run_states(system, {2});
  bdd_handle dc = run_states(system, {3});
  EXPECT_EQ(csc_memo_of_codes(x, e, q, dc, false), nullptr);
  csc_memo_open();
  csc_literals_memo *complex_gate = csc_memo_of_codes(x, e, q, dc, false);
  ASSERT_NE(complex_gate, nullptr);
  EXPECT_EQ(csc_memo_of_codes(x, e, q, dc, false), complex_gate);
  EXPECT_NE(csc_memo_of_codes(x, e, q, dc, true), complex_gate);
  EXPECT_NE(csc_memo_of_codes(x, q, e, dc, false), complex_gate);

  // With the block's own estimate forgotten, a block of the same states
  // sums the counts kept by codes and comes to the same estimate.
  CSC_REG *block = block_of(system, run_states(system, {1, 2}));
  const int literals = csc_reg_literals(block);
  CSC_REG *same = block_of(system, run_states(system, {1, 2}));
  csc_reg_ensure_sets(same);
  csc_block_memo *by_block = csc_memo_of_block(same);
  ASSERT_NE(by_block, nullptr);
  by_block->literals = CSC_ESTIMATE_UNKNOWN;
  EXPECT_EQ(csc_reg_literals(same), literals);
}

// The association of one variable is made once per search, quantifies
// exactly that variable, and goes at the close (a new search makes its own).
TEST_F(MeasureMemoTest, AssociationOfAVariableLastsOneSearch) {
  ts *system = ring();
  bdd_handle x = csc_new_signal_var(system);
  EXPECT_EQ(csc_memo_assoc_of_var(x), -1);
  csc_memo_open();
  const int assoc = csc_memo_assoc_of_var(x);
  ASSERT_GE(assoc, 0);
  EXPECT_EQ(csc_memo_assoc_of_var(x), assoc);
  const int other = csc_memo_assoc_of_var(system->sig_x_vars[0]);
  EXPECT_NE(other, assoc);
  bdd_handle both = hold(bdd_conjunction(mgr, x, system->sig_x_vars[0]));
  const int previous = bdd_assoc(mgr, assoc);
  bdd_handle quantified = hold(bdd_quantify_exists(mgr, both));
  bdd_assoc(mgr, previous);
  EXPECT_EQ(quantified, system->sig_x_vars[0]);
  csc_memo_close();
  EXPECT_EQ(csc_memo_assoc_of_var(x), -1);
  // Both ids are free again: the next association made takes the lower.
  bdd_handle list[] = {system->sig_x_vars[0], x, nullptr};
  const int fresh = bdd_assoc_create(mgr, list, 0);
  EXPECT_EQ(fresh, std::min(assoc, other));
  bdd_free_assoc(mgr, fresh);
}

// The close releases every reference the memo took: a set made, measured
// and freed inside the memo is dead after it.
TEST_F(MeasureMemoTest, CloseReleasesTheMemosReferences) {
  ts *system = ring();
  csc_memo_open();
  CSC_REG *block = csc_reg_new(system, run_states(system, {1, 2}));
  measure(block);
  csc_reg_free(block);
  bdd_collect_garbage(mgr);
  const long held = bdd_live_node_count(mgr);
  csc_memo_close();
  bdd_collect_garbage(mgr);
  EXPECT_LT(bdd_live_node_count(mgr), held);
  csc_memo_close();  // a second close does nothing
}

}  // namespace
