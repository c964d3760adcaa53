// The timing-reduced state space, the timed regions and the closures on
// state sets, on small STGs.
#include <ostream>
#include <string>
#include <vector>

#include "timing_fixture.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// Codes read axy. The concurrent STG reaches all eight, so this is its whole state space.
const std::vector<std::string> kAllConc = {"000", "100", "110", "101", "111", "011", "001", "010"};

// y+ has to wait for x+, so from 100 only x+ may fire. State 101, entered only by y+ from 100,
// drops out and seven of the eight states remain.
TEST_F(TimingTest, ReductionRemovesTheStatesWhereTheSecondEventWentFirst) {
  ts *system = encoded_ts(stg_with(kConcText, ".time x+ <| y+\n"));
  kvn_opts.topt = true;
  bdd_handle timed = hold(ts_timed_state_space(system));
  EXPECT_EQ(count_states(system, timed), 7);
  bdd_handle without = hold(bdd_negation(mgr, states(system, "axy", {"101"})));
  EXPECT_EQ(timed, hold(bdd_conjunction(mgr, system->reachable, without)));

  kvn_opts.topt = false;
  EXPECT_EQ(hold(ts_timed_state_space(system)), system->reachable);
}

// Nothing here holds an enabled event back: x+ already precedes a- in the concurrent STG, <> only
// demands that x+ and y+ stay concurrent, and > enables x+ early.
TEST_F(TimingTest, TimedSpaceIsTheReachableSetWhenNothingForbids) {
  kvn_opts.topt = true;
  const std::pair<const char *, const char *> cases[] = {
      {kConcText, ""},
      {kConcText, ".time x+ <> y+\n"},
      {kConcText, ".time x+ <| a-\n"},
      {kHandshakeText, ".time x+ > a+\n"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.second);
    ts *system = encoded_ts(stg_with(c.first, c.second));
    EXPECT_EQ(hold(ts_timed_state_space(system)), system->reachable);
  }
}

// The array has one set per event number: the states where that event may not fire. ER(x+) is 100
// and 101, ER(y+) is 100 and 110, so y+ is held back in their overlap, 100.
TEST_F(TimingTest, ForbiddenSetsOfReductionAndSimultaneity) {
  ts *system = encoded_ts(stg_with(kConcText, ".time x+ <| y+ x- = y- @ a+\n"));
  bdd_handle *forbidden = ts_timing_forbidden_sets(system);
  for (int e = 0; e < system->n_events; ++e) {
    SCOPED_TRACE(e);
    bdd_handle expected = bdd_const_zero(mgr);
    if (e == 2) expected = states(system, "axy", {"100"});  // y+ waits while x+ is enabled
    // The diamond of x- and y- is 011, 001, 010, 000; a+ waits where x- or
    // y- is still enabled: nowhere inside ER(a+) = 000.
    EXPECT_EQ(forbidden[e], expected);
  }
  ts_forbidden_sets_free(system, forbidden);
}

// x+ and a- are never enabled together, so the diamond has no state to start from. Validation
// would drop such a constraint with a warning; here it is skipped, and the process ends with
// status 1.
TEST_F(TimingTest, SimultaneityWithoutDiamondIsAnInternalError) {
  ts *system = encoded_ts(stg_with(kConcText, ".time x+ = a- @ y-\n"));
  EXPECT_EXIT(ts_timing_forbidden_sets(system), testing::ExitedWithCode(1),
              "minimal state of diamond in simul constraint");
}

TEST_F(TimingTest, RestrictedReachabilityStopsAtForbiddenStates) {
  ts *system = encoded_ts(stg_with(kConcText, ""));
  bdd_handle *forbidden = ts_timing_forbidden_sets(system);
  EXPECT_EQ(hold(ts_reachable_restricted(system, forbidden)), system->reachable);
  // a+ may not fire from 000: only the initial state stays.
  bdd_free(mgr, forbidden[0]);
  // The array gets a reference of its own in place of the one just released. a+ is the one event
  // enabled in 000, so blocking it cuts off every other state.
  forbidden[0] = bdd_retain(mgr, states(system, "axy", {"000"}));
  EXPECT_EQ(hold(ts_reachable_restricted(system, forbidden)), system->initial);
  ts_forbidden_sets_free(system, forbidden);
}

// The handshake runs through 00, 10, 11, 01 in ax order. ER(x+) is 10, and the constraint lets x+
// count as enabled where its trigger a+ is still pending, which adds 00. x- has no constraint and
// keeps 01.
TEST_F(TimingTest, EarlyEnablingWidensTheSignalRegion) {
  ts *system = encoded_ts(stg_with(kHandshakeText, ".time x+ > a+\n"));
  astg_signal *x = signal_named(system, "x");
  kvn_opts.topt = true;
  EXPECT_EQ(hold(ENR_SIGNAL(system, x, TS_KIND_RISING)), states(system, "ax", {"00", "10"}));
  EXPECT_EQ(hold(ENR_SIGNAL(system, x, TS_KIND_BOTH)), states(system, "ax", {"00", "10", "01"}));
  EXPECT_EQ(hold(ENR_SIGNAL(system, x, TS_KIND_FALLING)), states(system, "ax", {"01"}));
  EXPECT_EQ(hold(ts_timed_state_space(system)), system->reachable);

  ts_reinitialize(system);  // the ENR caches go with the other caches
  kvn_opts.topt = false;
  // Without timing the enabled region is the plain excitation region, the single state 10.
  EXPECT_EQ(hold(ENR_SIGNAL(system, x, TS_KIND_RISING)), hold(ER_SIGNAL(system, x, TS_KIND_RISING)));
  EXPECT_EQ(count_states(system, hold(ENR_SIGNAL(system, x, TS_KIND_RISING))), 1);
}

TEST_F(TimingTest, ReductionEnablesTheWaitingEventEarly) {
  // x+ waits for a+: x+ counts as enabled already where a+ enables it.
  ts *system = encoded_ts(stg_with(kConcText, ".time a+ <| x+\n"));
  kvn_opts.topt = true;
  // P = pre_a+(ER(x+)) \ ER(x+) = 000; the result closes backwards inside
  // ER(x+) OR 000: 000 leaves only to 100, which lies inside.
  EXPECT_EQ(hold(ts_enabled_region_timed(system, 1)), states(system, "axy", {"000", "100", "101"}));
}

TEST_F(TimingTest, SimultaneityEnablesTheEventInsideTheDiamond) {
  ts *system = encoded_ts(stg_with(kConcText, ".time x+ = y+ @ a-\n"));
  kvn_opts.topt = true;
  // d = 100, c = 111: every state of the diamond 100, 110, 101, 111 leads
  // inside it to 111, so nothing is added.
  EXPECT_EQ(hold(ts_enabled_region_timed(system, 3)), states(system, "axy", {"111"}));
}

// ENR_SIGNAL needs the signal encoding that encoded_ts adds later through ts_encode_signals.
TEST_F(TimingTest, EnrSignalRefusesAnUnencodedTs) {
  astg *stg = read_and_traverse(stg_with(kHandshakeText, ""));
  ts *system = build_initialized(stg);
  EXPECT_EXIT(ENR_SIGNAL(system, signal_named(system, "x"), 0), testing::ExitedWithCode(1),
              "ENR_SIGNAL in an unencoded TS");
}

struct closure_case {
  const char *name;
  // The set to close or fill comes first and the target set second; the two are not
  // interchangeable.
  bdd_handle (*closure)(ts *, bdd_handle, bdd_handle);
  std::vector<std::string> p, q, expected;
};

void PrintTo(const closure_case &c, std::ostream *os) { *os << c.name; }

class TimingClosureTest : public TimingTest, public testing::WithParamInterface<closure_case> {};

TEST_P(TimingClosureTest, Closes) {
  const closure_case &c = GetParam();
  ts *system = encoded_ts(stg_with(kConcText, ""));
  bdd_handle p = states(system, "axy", c.p);
  bdd_handle q = states(system, "axy", c.q);
  EXPECT_EQ(hold(c.closure(system, p, q)), states(system, "axy", c.expected));
}

// Backward closure keeps a state of p only if its successors stay inside: in backward_shrinks 100
// leaves to 101 and goes, while 110 leads only to 111 and stays. Forward closure asks the same of
// predecessors: 100 goes because of 000, then 110 because of 100. States of q stay regardless. The
// fill instead adds predecessors until it meets q: from 111 it stops at 000, or runs round the
// whole cycle when q is 011.
const closure_case kClosureCases[] = {
    {"backward_keeps_closed", timed_backward_closure, {"110", "111"}, {"011"}, {"110", "111", "011"}},
    {"backward_shrinks", timed_backward_closure, {"100", "110"}, {"111"}, {"110", "111"}},
    {"backward_inside_q", timed_backward_closure, {"111"}, {"111", "011"}, {"111", "011"}},
    {"forward_shrinks_to_q", timed_forward_closure, {"100", "110"}, {"111"}, {"111"}},
    {"fill_to_everything", timed_backward_fill, {"111"}, {"011"}, kAllConc},
    {"fill_stops_at_d", timed_backward_fill, {"111"}, {"000"}, {"111", "110", "101", "100", "000"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, TimingClosureTest, testing::ValuesIn(kClosureCases),
                         [](const testing::TestParamInfo<closure_case> &info) { return info.param.name; });

// The target set excuses its own members: 100 alone is not backward closed, since it leads to 110
// and 101, but it is once 100 is in the target too. Likewise 111 is forward closed only with its
// predecessors 110 and 101 in the target.
TEST_F(TimingTest, ClosednessTests) {
  ts *system = encoded_ts(stg_with(kConcText, ""));
  bdd_handle none = bdd_const_zero(mgr);
  EXPECT_EQ(timed_is_backward_closed(system, states(system, "axy", {"110", "111"}), states(system, "axy", {"011"})), 1);
  EXPECT_EQ(timed_is_backward_closed(system, states(system, "axy", {"100"}), none), 0);
  EXPECT_EQ(timed_is_backward_closed(system, states(system, "axy", {"100"}), states(system, "axy", {"100"})), 1);
  EXPECT_EQ(timed_is_forward_closed(system, states(system, "axy", {"111"}), states(system, "axy", {"110", "101"})), 1);
  EXPECT_EQ(timed_is_forward_closed(system, states(system, "axy", {"111"}), none), 0);
}

TEST_F(TimingTest, SaveAndRestoreGiveBackTheStateSpace) {
  ts *system = encoded_ts(stg_with(kConcText, ""));
  bdd_handle reachable, initial, *firing;
  ts_save_state_space(system, &reachable, &initial, &firing);
  // These extra references keep the old sets alive for the comparison after the fields below are
  // released and overwritten.
  bdd_handle before = hold(bdd_retain(mgr, system->reachable));
  bdd_handle fired = hold(bdd_retain(mgr, system->firing[2]));
  bdd_free(mgr, system->firing[2]);
  system->firing[2] = bdd_const_zero(mgr);
  bdd_free(mgr, system->reachable);
  system->reachable = bdd_retain(mgr, system->initial);
  ts_restore_state_space(system, reachable, initial, firing);
  EXPECT_EQ(system->reachable, before);
  EXPECT_EQ(system->firing[2], fired);
  // The excitation region of y+ must follow the restored firing relation: 100 and 110, not the
  // empty set written above.
  EXPECT_EQ(count_states(system, ts_event_er(system, 2)), 2);
}

}  // namespace
