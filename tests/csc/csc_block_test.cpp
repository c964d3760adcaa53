// The CSC block record: insertion sets and their unions, the insertion and
// closure tests, the conflicts cut, expansion with its three refusals, the
// cache reset, and the references held by copies.
#include <string>
#include <vector>

#include "csc_block_fixture.h"

namespace {

using BlockRecordTest = CscBlockTest;

// The codes whose bits are set in mask.
std::vector<std::string> codes_in(const std::vector<std::string> &codes, int mask) {
  std::vector<std::string> chosen;
  for (size_t k = 0; k < codes.size(); ++k)
    if (mask & (1 << k)) chosen.push_back(codes[k]);
  return chosen;
}

TEST_F(BlockRecordTest, RingBlockDerivesItsSetsTestsAndCut) {
  ts *system = ring();
  CSC_REG *block = block_of(system, run_states(system, {1, 2}));
  EXPECT_EQ(block->sets_computed, 0);
  EXPECT_EQ(block->cut, CSC_COUNT_UNKNOWN);
  csc_reg_compute_sets(block);
  EXPECT_EQ(block->sup, run_states(system, {2}));
  EXPECT_EQ(block->sdown, run_states(system, {0}));
  EXPECT_EQ(block->s0, run_states(system, {1}));
  EXPECT_EQ(block->s1, run_states(system, {3}));
  EXPECT_EQ(block->s0_sdown, run_states(system, {1, 0}));
  EXPECT_EQ(block->s0_sup, run_states(system, {1, 2}));
  EXPECT_EQ(block->s1_sdown, run_states(system, {3, 0}));
  EXPECT_EQ(block->s1_sup, run_states(system, {3, 2}));
  EXPECT_EQ(block->sup_sdown, run_states(system, {2, 0}));
  EXPECT_EQ(block->s0_s1, run_states(system, {1, 3}));

  EXPECT_EQ(csc_reg_conflicts_cut(block), 1.0);
  EXPECT_EQ(csc_reg_up_valid(block), 1);
  EXPECT_EQ(csc_reg_down_valid(block), 1);
  EXPECT_EQ(csc_reg_up_closed(block), 1);
  // The input a+ leaves Sdown = {s0}.
  EXPECT_EQ(csc_reg_down_closed(block), 0);
  // Half the reachable states, a quarter of them excited.
  const double all = static_cast<double>(bdd_sat_fraction(mgr, system->reachable));
  EXPECT_DOUBLE_EQ(csc_reg_size(block), all / 2);
  EXPECT_DOUBLE_EQ(csc_reg_excited_size(block), all / 2);
  // Kept in the record.
  EXPECT_EQ(block->cut, 1.0);
  EXPECT_EQ(block->down_closed, 0);
}

TEST_F(BlockRecordTest, ConflictsCutCountOnePairPerConflictAcrossTheBorder) {
  ts *system = ring();
  const std::pair<std::vector<int>, double> cases[] = {
      {{1}, 1.0}, {{3}, 1.0}, {{1, 3}, 0.0}, {{0, 2}, 0.0}, {{0, 1, 2, 3}, 0.0}};
  for (const auto &[steps, cut] : cases) {
    CSC_REG *block = block_of(system, run_states(system, steps));
    EXPECT_EQ(csc_reg_conflicts_cut(block), cut);
  }
}

TEST_F(BlockRecordTest, WholeReachableSetHasNothingExcited) {
  ts *system = ring();
  CSC_REG *block = block_of(system, system->reachable);
  csc_reg_ensure_sets(block);
  EXPECT_EQ(block->sup, bdd_const_zero(mgr));
  EXPECT_EQ(block->sdown, bdd_const_zero(mgr));
  EXPECT_EQ(block->s1, bdd_const_zero(mgr));
  EXPECT_EQ(block->s0, system->reachable);
  EXPECT_EQ(csc_reg_conflicts_cut(block), 0.0);
  EXPECT_EQ(csc_reg_excited_size(block), 0.0);
}

// Sup = {101}: x+ is enabled in 100, y+ takes the circuit into Sup and x+
// then leaves it, so x+ would wait inside Sup: U fails. Sdown is all of C
// and passes.
TEST_F(BlockRecordTest, InsertionTestFailsWhenAnEventWaitsInsideSup) {
  ts *system = encoded_ts(stg_with(kConcText, ""));
  csc_new_state_signal(system);
  CSC_REG *block = block_of(system, states(system, "axy", {"101"}));
  csc_reg_ensure_sets(block);
  EXPECT_EQ(block->sup, states(system, "axy", {"101"}));
  EXPECT_EQ(block->sdown, states(system, "axy", {"000", "100", "110", "111", "011", "001", "010"}));
  EXPECT_EQ(csc_reg_up_valid(block), 0);
  EXPECT_EQ(csc_reg_down_valid(block), 1);
  EXPECT_EQ(csc_reg_up_closed(block), 1);
  EXPECT_EQ(csc_reg_down_closed(block), 1);
  // Events of the uncommitted state signal are not tested.
  system->events[event_named(system, "x+")].sig_type = ASTG_STATE_SIGNAL;
  EXPECT_EQ(csc_reg_up_valid(block_of(system, states(system, "axy", {"101"}))), 1);
  system->events[event_named(system, "x+")].sig_type = ASTG_OUTPUT;

  // B = {100, 101}: x+ is enabled on entry and leaves from both states; U
  // passes.
  CSC_REG *wider = block_of(system, states(system, "axy", {"100", "101"}));
  EXPECT_EQ(csc_reg_up_valid(wider), 1);
  // The input a+ enters Sup from 000 but never leaves it.
  EXPECT_EQ(csc_reg_up_closed(wider), 1);
}

// The forward closure against its definition, grown from the whole closed
// set each round: every start state (and a pair of them) inside every set
// of the concurrent circuit's states.
TEST_F(BlockRecordTest, ForwardClosureIsTheLeastClosedSupersetInsideB) {
  ts *system = encoded_ts(stg_with(kConcText, ""));
  const std::vector<std::string> codes = {"000", "100", "110", "101", "111", "011", "001", "010"};
  auto naive = [&](bdd_handle r, bdd_handle b) {
    bdd_handle closed = bdd_retain(mgr, r);
    for (;;) {
      bdd_handle grown = ts_image(system, closed);
      tc_and_in(&grown, b);
      tc_or_in(&grown, closed);
      const bool stable = grown == closed;
      bdd_free(mgr, closed);
      closed = grown;
      if (stable) return hold(closed);
    }
  };
  int grown_past_start = 0;
  for (int mask = 1; mask < 256; ++mask) {
    const std::vector<std::string> inside = codes_in(codes, mask);
    bdd_handle b = states(system, "axy", inside);
    std::vector<bdd_handle> starts;
    for (const std::string &code : inside) starts.push_back(states(system, "axy", {code}));
    if (inside.size() > 1) starts.push_back(states(system, "axy", {inside[0], inside.back()}));
    for (bdd_handle r : starts) {
      bdd_handle closed = hold(csc_forward_closure(system, r, b));
      EXPECT_EQ(closed, naive(r, b)) << "mask " << mask;
      if (closed != r) ++grown_past_start;
    }
  }
  EXPECT_GT(grown_past_start, 100);
}

// The exit border against its definition, P AND pre(Q), for every set P of
// the concurrent circuit's states with Q the reachable states outside it,
// and for the same P joined by every unreachable state.
TEST_F(BlockRecordTest, ExitBorderIsThePartOfPWithASuccessorInQ) {
  ts *system = encoded_ts(stg_with(kConcText, ""));
  const std::vector<std::string> codes = {"000", "100", "110", "101", "111", "011", "001", "010"};
  bdd_handle unreachable = hold(bdd_negation(mgr, system->reachable));
  int nonempty = 0;
  for (int mask = 1; mask < 256; ++mask) {
    const std::vector<std::string> inside = codes_in(codes, mask);
    bdd_handle p = states(system, "axy", inside);
    bdd_handle q = hold(csc_outside(system, p));
    bdd_handle before = hold(ts_pre_image(system, q));
    for (bdd_handle set : {p, hold(bdd_disjunction(mgr, p, unreachable))}) {
      bdd_handle expected = hold(bdd_conjunction(mgr, set, before));
      EXPECT_EQ(hold(csc_exit_border(system, set, q)), expected) << "mask " << mask;
      if (expected != bdd_const_zero(mgr)) ++nonempty;
    }
  }
  EXPECT_GT(nonempty, 300);
}

// A slow input may be delayed: a test counts it with the delayable events,
// and the closure test no longer looks at it.
TEST_F(BlockRecordTest, SlowInputsCountAsDelayableEvents) {
  ts *system = ring();
  CSC_REG *block = block_of(system, run_states(system, {1, 2}));
  EXPECT_EQ(csc_reg_down_closed(block), 0);
  for (int e = 0; e < system->n_events; ++e) system->events[e].delayable = 1;
  CSC_REG *again = block_of(system, run_states(system, {1, 2}));
  EXPECT_EQ(csc_reg_down_closed(again), 1);
  // a+ leaves Sdown = {s0}; it is enabled only there, so D still passes.
  EXPECT_EQ(csc_reg_down_valid(again), 1);
}

TEST_F(BlockRecordTest, ExpansionRefusesShrinkingOrOverlappingSets) {
  ts *system = ring();
  CSC_REG *block = block_of(system, run_states(system, {1, 2}));
  csc_reg_ensure_sets(block);
  EXPECT_EXIT(csc_reg_expand(block, run_states(system, {0, 2}), nullptr, 0), testing::ExitedWithCode(1),
              "\\*\\*\\* INTERNAL ERROR: Sup and Sdown intersection in CSC_REG expansion");
  EXPECT_EXIT(csc_reg_expand(block, run_states(system, {1}), nullptr, 0), testing::ExitedWithCode(1),
              "\\*\\*\\* INTERNAL ERROR: illegal expansion of Sup in CSC_REG");
  EXPECT_EXIT(csc_reg_expand(block, run_states(system, {1, 2}), run_states(system, {3}), 0),
              testing::ExitedWithCode(1), "\\*\\*\\* INTERNAL ERROR: illegal expansion of Sdown in CSC_REG");
}

TEST_F(BlockRecordTest, ExpansionMovesStatesIntoSupAndForgetsTheMeasures) {
  ts *system = ring();
  CSC_REG *parent = block_of(system, run_states(system, {1}));
  CSC_REG *block = block_of(system, run_states(system, {1, 2}));
  block->parent = parent;
  block->brick = parent;
  block->contained = lsCreate();
  lsNewEnd(block->contained, parent, LS_NH);
  EXPECT_EQ(csc_reg_conflicts_cut(block), 1.0);
  EXPECT_EQ(csc_reg_up_valid(block), 1);
  block->literals = 7;
  block->sup_entering = lsCreate();

  // On a copy: the original keeps its sets and measures.
  CSC_REG *copy = keep(csc_reg_expand(block, run_states(system, {1, 2}), nullptr, 1));
  EXPECT_EQ(block->sup, run_states(system, {2}));
  EXPECT_EQ(block->cut, 1.0);
  EXPECT_EQ(copy->sup, run_states(system, {1, 2}));

  CSC_REG *same = csc_reg_expand(block, run_states(system, {1, 2}), nullptr, 0);
  EXPECT_EQ(same, block);
  for (CSC_REG *grown : {copy, block}) {
    EXPECT_EQ(grown->s0, bdd_const_zero(mgr));
    EXPECT_EQ(grown->s1, run_states(system, {3}));
    EXPECT_EQ(grown->states, run_states(system, {1, 2}));
    EXPECT_EQ(grown->sup_sdown, run_states(system, {0, 1, 2}));
    EXPECT_EQ(grown->s0_sup, run_states(system, {1, 2}));
    EXPECT_EQ(grown->cut, CSC_COUNT_UNKNOWN);
    EXPECT_EQ(grown->up, CSC_TEST_UNKNOWN);
    EXPECT_EQ(grown->literals, CSC_ESTIMATE_UNKNOWN);
    EXPECT_EQ(grown->sup_entering, nullptr);
    EXPECT_EQ(grown->parent, parent);
    EXPECT_EQ(grown->brick, parent);
    ASSERT_NE(grown->contained, nullptr);
    EXPECT_EQ(lsLength(grown->contained), 1);
    EXPECT_EQ(csc_reg_conflicts_cut(grown), 1.0);
  }
  EXPECT_NE(copy->contained, block->contained);

  // Growing Sdown takes its states out of S1.
  csc_reg_expand(block, nullptr, run_states(system, {0, 3}), 0);
  EXPECT_EQ(block->s1, bdd_const_zero(mgr));
  EXPECT_EQ(block->sdown, run_states(system, {0, 3}));
  EXPECT_EQ(block->states, run_states(system, {1, 2}));
}

// The copy holds references of its own: the original's release leaves the
// copy's sets alive (a missing reference would end the run with "bdd_free:
// attempt to free node with zero references").
TEST_F(BlockRecordTest, CopiesHoldTheirOwnReferences) {
  ts *system = ring();
  bdd_handle s1 = run_states(system, {1});
  bdd_handle s2 = run_states(system, {2});
  bdd_handle states = bdd_disjunction(mgr, s1, s2);
  CSC_REG *original = csc_reg_new(system, states);
  bdd_free(mgr, states);
  csc_reg_compute_sets(original);
  EXPECT_EQ(csc_reg_conflicts_cut(original), 1.0);
  CSC_REG *copy = csc_reg_copy(original);
  csc_reg_free(original);
  EXPECT_EQ(copy->cut, 1.0);
  EXPECT_EQ(copy->sets_computed, 1);
  CSC_REG *grown = csc_reg_expand(copy, copy->s0_sup, nullptr, 1);
  EXPECT_EQ(csc_reg_conflicts_cut(grown), 1.0);
  csc_reg_free(copy);
  EXPECT_EQ(csc_reg_up_valid(grown), 1);
  csc_reg_free(grown);

  // Sets not computed: the copy takes none and frees none.
  CSC_REG *bare = csc_reg_new(system, s1);
  CSC_REG *bare_copy = csc_reg_copy(bare);
  EXPECT_EQ(bare_copy->sup, nullptr);
  csc_reg_free(bare);
  csc_reg_free(bare_copy);
}

}  // namespace
