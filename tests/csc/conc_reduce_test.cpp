// The concurrency reduction driver: the options that switch it on, the
// protected pairs, the beam width, the noise-ordering hook, the installed
// reduction and the trace on standard error.
#include <string>
#include <vector>

#include "csc/csc_int.h"
#include "timing_fixture.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// a+ then b+ and c+ concurrently, a-, b-, c- (events a+ 0, b+ 1, c+ 2,
// a- 3, b- 4, c- 5; codes abc).
const char *kCrText =
    ".model cr\n.inputs a\n.outputs b c\n.graph\na+ b+ c+\nb+ a-\nc+ a-\na- b-\nb- c-\nc- a+\n"
    ".marking { <c-,a+> }\n";
// Two slow inputs that rise and fall together around the output c.
const char *kSlowText =
    ".inputs a b\n.outputs c\n.graph\na+ c+\nb+ c+\nc+ a- b-\na- c-\nb- c-\nc- a+ b+\n"
    ".marking { <c-,a+> <c-,b+> }\n.slow a+ b+ a- b-\n";

class ConcReduceTest : public TimingTest {
 protected:
  void TearDown() override {
    conc_noise_order_hook = nullptr;
    TimingTest::TearDown();
  }
  // conc_reduce with standard error captured.
  std::string reduce(ts *system) {
    CaptureStderr();
    conc_reduce(system);
    return GetCapturedStderr();
  }
  static std::vector<std::vector<int>> pairs(lsList list) {
    std::vector<std::vector<int>> out;
    for (tc_pair *pair : ls_items<tc_pair>(list)) out.push_back({pair->first, pair->second});
    return out;
  }
};

TEST_F(ConcReduceTest, NothingWithoutTheOptions) {
  ts *system = encoded_ts(stg_with(kCrText, ""));
  bdd_handle reachable = system->reachable;
  kvn_opts.debug = 2;
  EXPECT_EQ(reduce(system), "");
  EXPECT_EQ(system->reachable, reachable);
  EXPECT_EQ(lsLength(system->conc_pairs), 0);
}

// c+ waiting for b+ leaves b = a and c = b (2 literals against 3).
TEST_F(ConcReduceTest, BestReductionIsInstalledAndTraced) {
  ts *system = encoded_ts(stg_with(kCrText, ""));
  bdd_handle lost = states(system, "abc", {"101"});
  bdd_handle expected = hold(tc_minus(system->reachable, lost));
  kvn_opts.redc = true;
  kvn_opts.debug = 1;
  EXPECT_EQ(reduce(system),
            "|>   Reducing concurrency...\n"
            "|>   Splitting GERs ...\n"
            "|>   Reinitializing the TS ...\n"
            "|>   Trace of concurrency reductions:\n"
            "|>   b+ -> c+\n"
            "|>   Splitting GERs ...\n"
            "|>   Trace of concurrency reductions:\n");
  EXPECT_EQ(system->reachable, expected);
  // c+ no longer fires from 100, and nothing fires into the lost state.
  bdd_handle from_100 = hold(bdd_conjunction(mgr, system->firing[2], states(system, "abc", {"100"})));
  EXPECT_TRUE(tc_is_zero(from_100));
  EXPECT_EQ(tc_er(system, 2), states(system, "abc", {"110"}));
  EXPECT_EQ(tc_er(system, 1), states(system, "abc", {"100"}));
}

TEST_F(ConcReduceTest, NoTraceAtDebugLevelZero) {
  ts *system = encoded_ts(stg_with(kCrText, ""));
  kvn_opts.redc = true;
  EXPECT_EQ(reduce(system), "");
  EXPECT_EQ(count_states(system, system->reachable), 6.0);
}

// Under -redz every pair without a return-to-zero event is protected: the
// only concurrent one, b+ and c+, stays so.
TEST_F(ConcReduceTest, RedzProtectsPairsOfOrdinarySignals) {
  ts *system = encoded_ts(stg_with(kCrText, ""));
  kvn_opts.redc = kvn_opts.redz = true;
  kvn_opts.debug = 1;
  EXPECT_EQ(reduce(system),
            "|>   Reducing concurrency...\n"
            "|>   Splitting GERs ...\n"
            "|>   Trace of concurrency reductions:\n");
  EXPECT_EQ(pairs(system->conc_pairs), (std::vector<std::vector<int>>{{1, 2}}));
  EXPECT_EQ(count_states(system, system->reachable), 7.0);
}

struct rtz_case {
  int polarity;
  const char *protected_first;   // the pair that stays protected
  const char *protected_second;
};

class ConcRtzTest : public ConcReduceTest, public testing::WithParamInterface<rtz_case> {};

// b declared return-to-zero: with "+" its fall is the return, with "-" its
// rise; only the pair of c with b's other event keeps its protection.
TEST_P(ConcRtzTest, RedzLeavesReturnToZeroEventsFree) {
  const char *text =
      ".inputs a\n.outputs b c\n.graph\na+ b+ c+\nb+ a-\nc+ a-\na- b- c-\nb- a+\nc- a+\n"
      ".marking { <b-,a+> <c-,a+> }\n";
  ts *system = encoded_ts(stg_with(text, ""));
  signal_named(system, "b")->free_rtz = 1;
  signal_named(system, "b")->polarity = GetParam().polarity;
  kvn_opts.redc = kvn_opts.redz = true;
  reduce(system);
  const int first = event_named(system, GetParam().protected_first);
  const int second = event_named(system, GetParam().protected_second);
  EXPECT_EQ(pairs(system->conc_pairs), (std::vector<std::vector<int>>{{std::min(first, second), std::max(first, second)}}));
}

INSTANTIATE_TEST_SUITE_P(Polarities, ConcRtzTest,
                         testing::Values(rtz_case{1, "b+", "c+"}, rtz_case{0, "b-", "c-"}));

TEST_F(ConcReduceTest, TwoSlowEventsAreNeverReducedAgainstEachOther) {
  ts *system = encoded_ts(stg_with(kSlowText, ""));
  const double before = count_states(system, system->reachable);
  kvn_opts.redc = true;
  reduce(system);
  EXPECT_EQ(count_states(system, system->reachable), before);
  EXPECT_EQ(lsLength(system->conc_pairs), 2);  // a+ b+ and a- b-
}

struct beam_case {
  int width;
  const char *first_line;
};

class ConcBeamTest : public ConcReduceTest, public testing::WithParamInterface<beam_case> {};

// The four reductions of conc at the first level, each costing a literal:
// the beam bounds what is taken, and the unchanged ts stays the best.
TEST_P(ConcBeamTest, WidthBoundsTheStatesTakenPerLevel) {
  ts *system = encoded_ts(stg_with(kConcText, ""));
  bdd_handle reachable = system->reachable;
  kvn_opts.redc = true;
  kvn_opts.redfr = GetParam().width;
  kvn_opts.debug = 2;
  const std::string text = reduce(system);
  const size_t at = text.find("|>       Selecting");
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_EQ(text.substr(at, text.find('\n', at) - at), GetParam().first_line);
  EXPECT_EQ(system->reachable, reachable);
}

INSTANTIATE_TEST_SUITE_P(Widths, ConcBeamTest,
                         testing::Values(beam_case{1, "|>       Selecting 1 conc. reductions out of 4"},
                                         beam_case{0, "|>       Selecting 1 conc. reductions out of 4"},
                                         beam_case{-1, "|>       Selecting 4 conc. reductions out of 4"},
                                         beam_case{999999999, "|>       Selecting 4 conc. reductions out of 4"}));

int hook_calls = 0;

// Asks for x+ and y+ of conc to be ordered.
void order_x_y(ts *system) {
  ++hook_calls;
  tc_pair *pair = ALLOC(tc_pair, 1);
  *pair = {1, 2, 0};
  lsNewEnd(system->ordered_pairs, pair, LS_NH);
}

// Under -redn1 alone the ordered pair comes first and states before
// literals: x+ waits for y+ (made first of the two equal ones) and nothing
// more is reduced.
TEST_F(ConcReduceTest, NoiseOrderingRunsOnceAndItsPairsAreOrdered) {
  ts *system = encoded_ts(stg_with(kConcText, ""));
  bdd_handle expected = hold(tc_minus(system->reachable, states(system, "axy", {"110"})));
  conc_noise_order_hook = order_x_y;
  hook_calls = 0;
  kvn_opts.redn1 = true;
  kvn_opts.debug = 1;
  const std::string text = reduce(system);
  EXPECT_EQ(hook_calls, 1);
  EXPECT_NE(text.find("|>   Trace of concurrency reductions:\n|>   y+ -> x+\n"), std::string::npos) << text;
  EXPECT_EQ(system->reachable, expected);
  EXPECT_FALSE(tc_concurrent(system, 1, 2));
  EXPECT_TRUE(tc_concurrent(system, 4, 5));
}

}  // namespace
