// Timing candidates, their cover, the wrong states of a gate and the
// early-enabling pairs of a signal.
#include <string>
#include <vector>

#include "timing_fixture.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

std::vector<std::vector<int>> candidate_pairs(timing_candidates *record) {
  std::vector<std::vector<int>> out;
  lsCursor gen;
  timing_candidate *item;
  lsForeachItem(record->candidates, gen, item) out.push_back({item->first, item->second, item->accepted});
  return out;
}

TEST_F(TimingTest, CandidatesAndTheirCover) {
  ts *system = encoded_ts(stg_with(kConcText, ".time x+ <| y+\n"));
  kvn_opts.topt = true;
  timing_candidates *record = timing_candidates_new(system);
  EXPECT_EQ(count_states(system, record->timed), 7);
  EXPECT_EQ(candidate_pairs(record), (std::vector<std::vector<int>>{{1, 2, 0}, {2, 1, 0}, {4, 5, 0}, {5, 4, 0}}));
  const char *removed[] = {"101", "110", "010", "001"};
  int k = 0;
  lsCursor gen;
  timing_candidate *item;
  lsForeachItem(record->candidates, gen, item) {
    EXPECT_EQ(hold(bdd_conjunction(mgr, item->removed, system->reachable)), states(system, "axy", {removed[k++]}));
    EXPECT_EQ(item->size, static_cast<double>(bdd_sat_fraction(mgr, item->removed)));
  }

  // Only the candidate that agrees with x+ <| y+ survives the filter.
  lsList cover = ts_find_timing_constraints(system, states(system, "axy", {"101"}), record);
  ASSERT_NE(cover, nullptr);
  EXPECT_EQ(numbers(cover), (std::vector<int>{1, 2}));
  lsDestroy(cover, nullptr);
  EXPECT_EQ(candidate_pairs(record), (std::vector<std::vector<int>>{{1, 2, 1}}));

  CaptureStderr();
  EXPECT_EQ(ts_find_timing_constraints(system, states(system, "axy", {"110"}), record), nullptr);
  EXPECT_EQ(GetCapturedStderr(), "Warning: could not find satisfying timing constraints\n");

  cover = ts_find_timing_constraints(system, bdd_const_zero(mgr), record);
  ASSERT_NE(cover, nullptr);
  EXPECT_EQ(lsLength(cover), 0);
  lsDestroy(cover, nullptr);
  timing_candidates_free(record);
}

TEST_F(TimingTest, CoverTakesEssentialItemsThenTheLargestGain) {
  ts *system = encoded_ts(stg_with(kConcText, ""));
  timing_candidates *record = timing_candidates_new(system);
  ASSERT_EQ(lsLength(record->candidates), 4);
  // A timed set that none of the four candidates touches keeps them all;
  // 101 and 010 are each removed by one candidate only.
  bdd_free(mgr, record->timed);
  record->timed = bdd_retain(mgr, states(system, "axy", {"000", "100", "111", "011"}));
  lsList cover = ts_find_timing_constraints(system, states(system, "axy", {"101", "010"}), record);
  ASSERT_NE(cover, nullptr);
  EXPECT_EQ(numbers(cover), (std::vector<int>{1, 2, 4, 5}));
  lsDestroy(cover, nullptr);

  // Two candidates removing the same target state: neither is essential and
  // the first in list order wins the full tie.
  timing_candidate *copy = ALLOC(timing_candidate, 1);
  timing_candidate *first = nullptr;
  lsFirstItem(record->candidates, reinterpret_cast<lsGeneric *>(&first), LS_NH);
  *copy = *first;
  copy->removed = bdd_retain(mgr, first->removed);
  copy->first = 7;
  lsNewBegin(record->candidates, copy, LS_NH);
  cover = ts_find_timing_constraints(system, states(system, "axy", {"101"}), record);
  ASSERT_NE(cover, nullptr);
  EXPECT_EQ(numbers(cover), (std::vector<int>{7, 2}));
  lsDestroy(cover, nullptr);
  timing_candidates_free(record);
}

TEST_F(TimingTest, WrongStatesOfAGate) {
  ts *system = encoded_ts(stg_with(kHandshakeText, ""));
  astg_signal *x = signal_named(system, "x");
  bdd_handle a = system->sig_x_vars[signal_named(system, "a")->var_index];
  bdd_handle not_a = hold(bdd_negation(mgr, a));
  // x follows a: nothing wrong.
  EXPECT_EQ(hold(gate_wrong_states(system, x, a, not_a, system->reachable)), bdd_const_zero(mgr));
  // A gate always set: wrong where x must stay low.
  EXPECT_EQ(hold(gate_wrong_states(system, x, bdd_const_one(mgr), bdd_const_zero(mgr), system->reachable)),
            states(system, "ax", {"00"}));
}

TEST_F(TimingTest, WrongStatesFollowTheExcitationRegions) {
  ts *system = encoded_ts(stg_with(kConcText, ""));
  astg_signal *x = signal_named(system, "x");
  bdd_handle y = system->sig_x_vars[signal_named(system, "y")->var_index];
  bdd_handle not_y = hold(bdd_negation(mgr, y));
  // Set by NOT y, reset by y: wrong in the quiescent states 111 and 000,
  // and inside the excitation regions after the gate drove the right way
  // (100 -> 101 rising, 011 -> 010 falling).
  EXPECT_EQ(hold(gate_wrong_states(system, x, not_y, y, system->reachable)),
            states(system, "axy", {"111", "000", "101", "010"}));
  // Outside T nothing counts.
  EXPECT_EQ(hold(gate_wrong_states(system, x, not_y, y, states(system, "axy", {"100", "110"}))), bdd_const_zero(mgr));
}

TEST_F(TimingTest, EarlyEnablingPairsOfASignal) {
  ts *system = encoded_ts(stg_with(kHandshakeText, ".time x+ > a+\n"));
  kvn_opts.topt = true;
  astg_signal *x = signal_named(system, "x");
  bdd_handle not_x = hold(bdd_negation(mgr, system->sig_x_vars[x->var_index]));
  // a+ enters the rising region of x from 00, where x+ counts as enabled.
  lsList pairs = signal_early_enabling_pairs(system, x, not_x, 1, system->reachable);
  EXPECT_EQ(numbers(pairs), (std::vector<int>{0, 1}));
  lsDestroy(pairs, nullptr);
  pairs = signal_early_enabling_pairs(system, x, bdd_const_zero(mgr), 1, system->reachable);
  EXPECT_EQ(lsLength(pairs), 0);
  lsDestroy(pairs, nullptr);
}

}  // namespace
