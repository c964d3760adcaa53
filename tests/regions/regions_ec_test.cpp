// Tests of excitation closure, border and GER splitting, repeated firings
// and the choice of the splitting candidate.
#include "regions/regions_pre_fixture.h"

namespace {

// States of the ring s0 -x-> s1 -y-> s2 -x-> s3 -z-> s0.
struct xyxz_states {
  bdd_handle s0, s1, s2, s3;
};

class RegionsEcTest : public RegionsTest {
 protected:
  xyxz_states xyxz() {
    build(kXyxzText);
    xyxz_states s;
    s.s1 = er("y+");
    s.s3 = er("z+");
    s.s2 = sr("y+");
    s.s0 = sr("z+");
    return s;
  }
};

TEST_F(RegionsEcTest, CrossingsOfRingSplitOnlyTheEntries) {
  xyxz_states s = xyxz();
  const int x = event("x+");
  bdd_handle inside = keep(unite(s.s1, s.s2));
  bdd_handle s0 = keep(bdd_retain(mgr, s.s0)), s1 = keep(bdd_retain(mgr, s.s1));
  bdd_handle s2 = keep(bdd_retain(mgr, s.s2)), s3 = keep(bdd_retain(mgr, s.s3));
  EXPECT_EQ(ts_split_event_crossings(system, x, inside), 1);
  ASSERT_EQ(system->n_events, 4);
  const int made = 3;
  EXPECT_EQ(ts_event_er(system, made), s0);
  EXPECT_EQ(ts_event_sr(system, made), s1);
  EXPECT_EQ(pairs(made), 1.0);
  EXPECT_EQ(ts_event_er(system, x), s2);
  EXPECT_EQ(ts_event_sr(system, x), s3);
}

TEST_F(RegionsEcTest, CrossingsOnlyEnteringOrOnlyExitingAreLeftAlone) {
  xyxz_states s = xyxz();
  EXPECT_EQ(ts_split_event_crossings(system, event("y+"), s.s1), 0);  // y only exits {s1}
  EXPECT_EQ(ts_split_event_crossings(system, event("y+"), s.s2), 0);  // y only enters {s2}
  EXPECT_EQ(ts_split_event_crossings(system, event("z+"), s.s2), 0);  // z does not cross
  EXPECT_EQ(system->n_events, 3);
}

TEST_F(RegionsEcTest, CrossingsWithInsideMoveSplitExitsAndEntries) {
  // s0 -x-> s1 -x-> s2 -x-> s3 -y-> s4 -z-> s0, S = {s1, s2}: x enters,
  // moves inside and exits.
  build(kXxxyzText);
  const int x = event("x+");
  bdd_handle s3 = keep(bdd_retain(mgr, er("y+")));
  bdd_handle s2 = keep(regions_event_pre_image(system, x, s3));
  bdd_handle s1 = keep(regions_event_pre_image(system, x, s2));
  bdd_handle inside = keep(unite(s1, s2));
  EXPECT_EQ(ts_split_event_crossings(system, x, inside), 2);
  ASSERT_EQ(system->n_events, 5);
  EXPECT_EQ(ts_event_er(system, 3), s2);  // the exit s2 -> s3 first
  EXPECT_EQ(ts_event_sr(system, 3), s3);
  EXPECT_EQ(ts_event_sr(system, 4), s1);  // then the entry s0 -> s1
  EXPECT_EQ(ts_event_er(system, x), s1);  // x keeps the inside move
}

TEST_F(RegionsEcTest, LabelsBySetSplitEveryViolatingEvent) {
  xyxz_states s = xyxz();
  bdd_handle inside = keep(unite(s.s1, s.s2));
  EXPECT_EQ(ts_split_labels_by_set(system, inside), 1);
  EXPECT_EQ(system->n_events, 4);
  ts_free_all_event_caches(system);
  EXPECT_EQ(ts_split_labels_by_set(system, inside), 0);  // {s1, s2} is a region now
}

TEST_F(RegionsEcTest, GerOfDisconnectedRegionSplitsTheEnteringPart) {
  xyxz_states s = xyxz();
  const int x = event("x+");
  bdd_handle s0 = keep(bdd_retain(mgr, s.s0)), s2 = keep(bdd_retain(mgr, s.s2));
  bdd_handle inside = keep(unite(s.s1, s.s2));
  testing::internal::CaptureStderr();
  kvn_opts.debug = 2;
  EXPECT_EQ(ts_split_event_ger(system, x, inside), 1);
  kvn_opts.debug = 0;
  EXPECT_NE(testing::internal::GetCapturedStderr().find("GER splitting:"), std::string::npos);
  ASSERT_EQ(system->n_events, 4);
  EXPECT_EQ(ts_event_er(system, 3), s0);
  EXPECT_EQ(system->events[3].ger_connected, 1);
  EXPECT_EQ(ts_event_er(system, x), s2);
}

TEST_F(RegionsEcTest, GerOfConnectedRegionMarksAndReturnsZero) {
  xyxz_states s = xyxz();
  const int y = event("y+");
  EXPECT_EQ(ts_split_event_ger(system, y, s.s1), 0);
  EXPECT_EQ(system->events[y].ger_connected, 1);
  EXPECT_EQ(ts_split_event_ger(system, y, s.s1), 0);
  EXPECT_EQ(system->n_events, 3);
}

TEST_F(RegionsEcTest, GersBySetSplitsTheFirstViolatorThatSplits) {
  xyxz_states s = xyxz();
  bdd_handle inside = keep(unite(s.s1, s.s2));
  EXPECT_EQ(ts_split_gers_by_set(system, inside), 1);
  EXPECT_EQ(system->n_events, 4);
}

TEST_F(RegionsEcTest, GerByRegionsSplitsThePartsNextToTheExcess) {
  // s0 -x-> s1 -a-> s2 -b-> s3 -x-> s4 -c-> s5 -d-> s0; I = {s0, s1, s3}:
  // D = {s1} touches the part {s0} only.
  build(
      ".model six\n.outputs x a b c d\n.graph\n"
      "p0 x+/1\nx+/1 p1\np1 a+\na+ p2\np2 b+\nb+ p3\np3 x+/2\nx+/2 p4\np4 c+\nc+ p5\np5 d+\nd+ p0\n"
      ".marking { p0 }\n.end\n");
  const int x = event("x+");
  bdd_handle s1 = keep(bdd_retain(mgr, er("a+")));
  bdd_handle s0 = keep(bdd_retain(mgr, sr("d+")));
  bdd_handle s3 = keep(bdd_retain(mgr, sr("b+")));
  bdd_handle meet = keep(unite(s0, s1));
  bdd_handle bound = keep(unite(meet, s3));
  EXPECT_EQ(ts_split_event_ger_regions(system, x, bound), 1);
  ASSERT_EQ(system->n_events, 6);
  EXPECT_EQ(ts_event_er(system, 5), s0);
  EXPECT_EQ(ts_event_er(system, x), s3);
}

TEST_F(RegionsEcTest, RepeatedFiringsAreSplitAlongTheSecondFiring) {
  build(kSplitText);
  const int a = event("a+");
  bdd_handle s0 = keep(bdd_retain(mgr, sr("b+")));
  bdd_handle s2 = keep(bdd_retain(mgr, er("b+")));
  EXPECT_EQ(ts_split_selfloop_event(system, a), 1);
  ASSERT_EQ(system->n_events, 3);
  EXPECT_EQ(ts_event_sr(system, 2), s2);
  EXPECT_EQ(pairs(2), 1.0);
  EXPECT_EQ(ts_event_er(system, a), s0);
  EXPECT_EQ(ts_split_selfloop_event(system, a), 0);
}

TEST_F(RegionsEcTest, RepeatedFiringsOnACycleAreSplitStateByState) {
  build(kAlwaysText);
  const int a = event("a+");
  EXPECT_EQ(ts_event_er(system, a), system->reachable);
  EXPECT_EQ(ts_split_selfloop_event(system, a), 1);
  ASSERT_EQ(system->n_events, 2);
  EXPECT_EQ(pairs(0), 1.0);
  EXPECT_EQ(pairs(1), 1.0);
  EXPECT_FALSE(regions_sets_meet(ts_event_er(system, a), ts_event_sr(system, a)));
}

TEST_F(RegionsEcTest, RepeatedFiringOnOneStateIsFatal) {
  build(kSelfLoopText);
  EXPECT_EXIT(ts_split_selfloop_event(system, event("a+")), testing::ExitedWithCode(1),
              "\\*\\*\\* FATAL ERROR: there is a self-loop event and kolvane does not know\n"
              "how to unfold the TS yet \\(please, do it yourself\\)");
}

TEST_F(RegionsEcTest, ClosureCheckComparesPreRegionsWithEr) {
  build(kRingText);
  const int a = event("a+"), b = event("b+");
  // An event that fires nowhere has an empty er and is skipped.
  bdd_handle zero = bdd_const_zero(mgr);
  ts_split_event(system, zero, a, bdd_const_one(mgr));
  ts_free_all_event_caches(system);
  system->events[a].pre_regions = lsCreate();
  lsNewEnd(system->events[a].pre_regions, er("a+"), LS_NH);
  system->events[b].pre_regions = lsCreate();
  lsNewEnd(system->events[b].pre_regions, er("b+"), LS_NH);
  kvn_opts.debug = 1;
  testing::internal::CaptureStderr();
  EXPECT_EQ(regions_check_ec(system), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "|>   Checking excitation closure ...\n|>   Excitation closure Ok.\n");
  // An empty pre-region list stands for the constant one.
  lsDelEnd(system->events[b].pre_regions, nullptr);
  kvn_opts.debug = 2;
  kvn_opts.noec = true;
  testing::internal::CaptureStderr();
  EXPECT_EQ(regions_check_ec(system), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "|>   Checking excitation closure ...\n|>     b+: FAILS !!!\n|>   No excitation closure.\n");
  kvn_opts.noec = false;
  kvn_opts.debug = 0;
  EXPECT_EXIT(regions_check_ec(system), testing::ExitedWithCode(1),
              "\\*\\*\\* INTERNAL ERROR: No excitation closure\\.");
}

TEST_F(RegionsEcTest, EventWithoutInputPlaceFailsEvenWhereEnabledEverywhere) {
  // a+ is enabled in both states, so its er is the constant one, and so is
  // the intersection of no regions: still no place would feed it, and the
  // written net would lose it.
  build(kAlwaysText);
  const int a = event("a+");
  ASSERT_EQ(ts_event_er(system, a), bdd_const_one(mgr));
  for (int e = 0; e < system->n_events; ++e) system->events[e].pre_regions = lsCreate();
  kvn_opts.debug = 2;
  kvn_opts.noec = true;
  testing::internal::CaptureStderr();
  EXPECT_EQ(regions_check_ec(system), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "|>   Checking excitation closure ...\n|>     a+: FAILS !!!\n|>   No excitation closure.\n");
  kvn_opts.noec = false;
  kvn_opts.debug = 0;
  EXPECT_EXIT(regions_check_ec(system, true), testing::ExitedWithCode(1),
              "\\*\\*\\* FATAL ERROR: No excitation closure with ACM regions \\(-noec writes the net anyway\\)");
  // With its region as the one input place it passes.
  lsNewEnd(system->events[a].pre_regions, system->reachable, LS_NH);
  EXPECT_EQ(regions_check_ec(system), 1);
}

TEST_F(RegionsEcTest, CandidatesRankByCostThenSize) {
  region cheap_big{}, cheap_small{}, dear{};
  cheap_big.split_cost = 1;
  cheap_big.size = 0.5;
  cheap_small.split_cost = 1;
  cheap_small.size = 0.25;
  dear.split_cost = 2;
  dear.size = 0.125;
  EXPECT_LT(region_compare_split(&cheap_small, &cheap_big), 0);
  EXPECT_GT(region_compare_split(&dear, &cheap_big), 0);
  EXPECT_EQ(region_compare_split(&cheap_big, &cheap_big), 0);
}

TEST_F(RegionsEcTest, BestCandidateFallsBackToTheExcitationRegion) {
  build(kSplitText);
  const int a = event("a+");
  ts_free_all_event_caches(system);  // an empty region table
  bdd_handle er_a = keep(bdd_retain(mgr, er("a+")));
  kvn_opts.debug = 1;
  testing::internal::CaptureStderr();
  EXPECT_EQ(regions_split_best_candidate(system, er_a, system->reachable), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "|>    ================= changes = 1\n");
  ASSERT_EQ(system->n_events, 3);
  EXPECT_EQ(pairs(a), 1.0);
}

TEST_F(RegionsEcTest, BestCandidatePrefersTheSmallerOfEqualCost) {
  // {s2} and {s1, s2} both cost x's weight; the smaller one wins and its
  // GER split makes x's part at s2 (the exit) a new event, where the larger
  // one would split off the entry at s0.
  xyxz_states s = xyxz();
  ts_free_all_event_caches(system);
  bdd_handle s2 = keep(bdd_retain(mgr, s.s2));
  bdd_handle big = keep(unite(s.s1, s.s2));
  region *r_big = region_new(system, big);
  r_big->violations = region_crossing_violations(system, big, 0);
  region *r_small = region_new(system, s2);
  r_small->violations = region_crossing_violations(system, s2, 0);
  EXPECT_EQ(regions_split_best_candidate(system, s.s0, s.s0), 1);
  EXPECT_EQ(r_small->split_cost, 1);
  EXPECT_EQ(r_big->split_cost, 1);
  ts_free_all_event_caches(system);
  ASSERT_EQ(system->n_events, 4);
  EXPECT_EQ(ts_event_er(system, 3), s2);
}

TEST_F(RegionsEcTest, BestCandidateDropsRecordsContainingTheIntersection) {
  // The smaller candidate contains I and is freed: the larger one is used.
  xyxz_states s = xyxz();
  ts_free_all_event_caches(system);
  bdd_handle s0 = keep(bdd_retain(mgr, s.s0));
  bdd_handle big = keep(unite(s.s1, s.s2));
  region_new(system, big)->violations = region_crossing_violations(system, big, 0);
  region_new(system, s.s2)->violations = region_crossing_violations(system, s.s2, 0);
  EXPECT_EQ(regions_split_best_candidate(system, s.s0, s.s2), 1);
  ts_free_all_event_caches(system);
  ASSERT_EQ(system->n_events, 4);
  EXPECT_EQ(ts_event_er(system, 3), s0);
}

}  // namespace
