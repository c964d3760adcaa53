// Input closure: the states reached through events that may not be
// delayed, the reflexive part restricted to reachable states, a closure
// over several input steps, and when the closure relation is computed.
#include <string>

#include "state_coding_fixture.h"

namespace {

class InputClosureTest : public TsTest {
 protected:
  // The closure of a set, taken over and released.
  bdd_handle closure_of(ts *system, bdd_handle states) { return hold(sip_input_closure(system, states)); }
};

TEST_F(InputClosureTest, RingClosureFollowsTheInputEventsOnly) {
  ts *system = state_coding_ts(kRingText);
  std::vector<bdd_handle> s = cycle_states(system, 4);
  for (bdd_handle f : s) hold(f);
  // a- leads s3 to s0 and a+ leads s0 to s1; b+ is an output and stops.
  EXPECT_EQ(closure_of(system, s[3]), hold(union_of(s, {3, 0, 1})));
  EXPECT_EQ(closure_of(system, s[2]), s[2]);
  EXPECT_EQ(closure_of(system, s[1]), s[1]);
  EXPECT_EQ(closure_of(system, bdd_const_zero(mgr)), bdd_const_zero(mgr));
}

TEST_F(InputClosureTest, LongInputRunIsClosedTransitively) {
  ts *system = state_coding_ts(kInputRunText);
  std::vector<bdd_handle> s = cycle_states(system, 6);
  for (bdd_handle f : s) hold(f);
  EXPECT_EQ(count_states(system, system->reachable), 6.0);
  EXPECT_EQ(closure_of(system, s[0]), hold(union_of(s, {0, 1, 2, 3, 4})));
  EXPECT_EQ(closure_of(system, s[2]), hold(union_of(s, {2, 3, 4})));
  EXPECT_EQ(closure_of(system, s[5]), s[5]);
  EXPECT_EQ(closure_of(system, hold(union_of(s, {5, 3}))), hold(union_of(s, {5, 3, 4})));
}

TEST_F(InputClosureTest, UnreachableStatesContributeNothing) {
  ts *system = state_coding_ts(kRingText);
  EXPECT_EQ(closure_of(system, bdd_const_one(mgr)), system->reachable);
  bdd_handle outside = hold(bdd_negation(mgr, system->reachable));
  EXPECT_EQ(closure_of(system, outside), bdd_const_zero(mgr));
}

TEST_F(InputClosureTest, WithEveryEventDelayableTheClosureIsTheReachablePart) {
  ts *system = state_coding_ts(kInputRunText);
  for (int e = 0; e < system->n_events; ++e) system->events[e].delayable = 1;
  ts_build_event_relation(system, 0);  // drops the closure relation
  std::vector<bdd_handle> s = cycle_states(system, 6);
  for (bdd_handle f : s) hold(f);
  EXPECT_EQ(closure_of(system, s[0]), s[0]);
  bdd_handle mixed = hold(bdd_disjunction(mgr, s[2], hold(bdd_negation(mgr, system->reachable))));
  EXPECT_EQ(closure_of(system, mixed), s[2]);
}

TEST_F(InputClosureTest, RelationIsComputedOncePerResetAndAnnounced) {
  ts *system = state_coding_ts(kRingText);
  kvn_opts.debug = 2;
  std::vector<bdd_handle> s = cycle_states(system, 4);
  for (bdd_handle f : s) hold(f);
  const std::string lines = "|>     Calculating input closure ...\n|>     Input closure calculated.\n";
  testing::internal::CaptureStderr();
  closure_of(system, s[3]);
  closure_of(system, s[2]);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), lines);
  EXPECT_NE(system->input_closure, nullptr);

  // Rebuilding an event relation drops the relation; the next call makes
  // it again with the same result.
  ts_build_event_relation(system, 0);
  EXPECT_EQ(system->input_closure, nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(closure_of(system, s[3]), hold(union_of(s, {3, 0, 1})));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), lines);
}

TEST_F(InputClosureTest, ReferenceResetDropsTheRelation) {
  ts *system = state_coding_ts(kRingText);
  bdd_free(mgr, sip_input_closure(system, system->initial));
  ASSERT_NE(system->input_closure, nullptr);
  bdd_reset_refs(mgr);
  ts_retain_core_bdds(system);
  EXPECT_EQ(system->input_closure, nullptr);
  ts_reinitialize(system);
  std::vector<bdd_handle> s = cycle_states(system, 4);
  for (bdd_handle f : s) hold(f);
  EXPECT_EQ(closure_of(system, s[3]), hold(union_of(s, {3, 0, 1})));
}

}  // namespace
