// Tests of pre-region generation, the minimal-region list, candidate
// exploration and post-regions, on small STGs through the real reader.
#include <algorithm>

#include "regions/regions_pre_fixture.h"

namespace {

class RegionsPreTest : public RegionsTest {
 protected:
  // Runs generation and post-regions with the debug level given and
  // returns what they printed.
  std::string generate(int debug = 0) {
    kvn_opts.debug = debug;
    testing::internal::CaptureStderr();
    regions_generate_pre(system);
    regions_post(system);
    std::string err = testing::internal::GetCapturedStderr();
    kvn_opts.debug = 0;
    return err;
  }
  std::vector<bdd_handle> sets(lsList list) {
    std::vector<bdd_handle> result;
    lsCursor gen;
    bdd_handle set;
    lsForeachItem(list, gen, set) result.push_back(set);
    return result;
  }
  region *record(bdd_handle set) {
    void *value = nullptr;
    if (!st_lookup(system->region_table, set, &value)) return nullptr;
    return static_cast<region *>(value);
  }
  static int count(const std::string &text, const std::string &piece) {
    int n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
  }
  // What generation at level 1 prints for the ring: one pre-region for
  // each of its two events.
  static constexpr const char *kRingLog =
      "|>   Generating pre-regions ...\n"
      "|>   **************** Pre-regions = 1\n"
      "|>   **************** Pre-regions = 1\n"
      "|>   Calculating post-regions ...\n";
  // The ring's events each have their own excitation region as their one
  // pre-region.
  void expect_ring_pre_regions() {
    EXPECT_EQ(sets(system->events[event("a+")].pre_regions), std::vector<bdd_handle>{er("a+")});
    EXPECT_EQ(sets(system->events[event("b+")].pre_regions), std::vector<bdd_handle>{er("b+")});
  }
  // Every event's pre- (post-) regions are exactly the minimal regions that
  // contain its er (sr), every minimal region has a minimal region record
  // listing those events, and closure holds.
  void expect_consistent() {
    std::vector<bdd_handle> minimal = sets(system->minimal_regions);
    ASSERT_FALSE(minimal.empty());
    for (bdd_handle m : minimal) {
      region *r = record(m);
      ASSERT_NE(r, nullptr);
      EXPECT_TRUE(r->is_region && r->minimal);
      int kind = -1;
      bdd_handle add1 = nullptr, add2 = nullptr;
      EXPECT_EQ(region_find_violation(system, m, 0, &kind, &add1, &add2), -1);
      bdd_free(mgr, add1);
      bdd_free(mgr, add2);
    }
    for (int e = 0; e < system->n_events; ++e) {
      std::vector<bdd_handle> expected_pre, expected_post;
      for (bdd_handle m : minimal) {
        if (regions_set_implies(ts_event_er(system, e), m)) expected_pre.push_back(m);
        if (regions_set_implies(ts_event_sr(system, e), m)) expected_post.push_back(m);
      }
      EXPECT_EQ(sets(system->events[e].pre_regions), expected_pre) << e;
      EXPECT_EQ(sets(system->events[e].post_regions), expected_post) << e;
    }
    EXPECT_EQ(regions_check_ec(system), 1);
  }
};

TEST_F(RegionsPreTest, RingHasOnePreRegionPerEvent) {
  build(kRingText);
  EXPECT_EQ(generate(1), kRingLog);
  ASSERT_EQ(lsLength(system->minimal_regions), 2);
  expect_ring_pre_regions();
  EXPECT_EQ(sets(system->events[event("a+")].post_regions), std::vector<bdd_handle>{er("b+")});
  region *place = record(er("a+"));
  ASSERT_NE(place, nullptr);
  EXPECT_EQ(lsLength(place->out_events), 1);
  EXPECT_EQ(lsLength(place->in_events), 1);
  expect_consistent();
}

TEST_F(RegionsPreTest, EventThatNeverFiresIsPassedOver) {
  build(kRingText);
  // A split that moves no step makes an event that fires nowhere.
  ts_split_event(system, bdd_const_zero(mgr), event("a+"), bdd_const_one(mgr));
  ts_free_all_event_caches(system);
  ASSERT_EQ(system->n_events, 3);
  ASSERT_EQ(ts_event_er(system, 2), bdd_const_zero(mgr));
  // It gets no search: the empty set never becomes a region, and the two
  // live events keep their one pre-region each.
  EXPECT_EQ(generate(1), kRingLog);
  EXPECT_EQ(sets(system->minimal_regions).size(), 2u);
  for (bdd_handle m : sets(system->minimal_regions)) EXPECT_NE(m, bdd_const_zero(mgr));
  expect_ring_pre_regions();
  EXPECT_TRUE(sets(system->events[2].pre_regions).empty());
  EXPECT_EQ(regions_check_ec(system), 1);
}

TEST_F(RegionsPreTest, RepeatedLabelIsSplitUntilClosed) {
  build(kSplitText);
  std::string err = generate(2);
  EXPECT_NE(err.find("|>     Searching for self-loops...\n"), std::string::npos) << err;
  EXPECT_NE(err.find("|>       ==> 1 sets of states explored: (1 pre-regions)\n"), std::string::npos) << err;
  EXPECT_NE(err.find("|>     Splitting events ...\n"), std::string::npos) << err;
  EXPECT_NE(err.find("|>    ================= changes = 1\n"), std::string::npos) << err;
  EXPECT_NE(err.find("|>       ==> 1 sets of states (1 pre-regions)\n"), std::string::npos) << err;
  ASSERT_EQ(system->n_events, 3);
  EXPECT_EQ(event("a+/1"), 2);
  EXPECT_EQ(lsLength(system->minimal_regions), 3);
  expect_consistent();
}

TEST_F(RegionsPreTest, NoecVisitsEveryEventOnceAndLeavesClosureToTheCheck) {
  build(kSplitText);
  kvn_opts.noec = true;
  std::string err = generate(2);
  EXPECT_EQ(count(err, "|>     a+:\n"), 1) << err;
  EXPECT_EQ(count(err, "|>     b+:\n"), 1) << err;
  EXPECT_EQ(count(err, "Pre-regions ="), 0) << err;
  EXPECT_EQ(system->n_events, 2);
  kvn_opts.debug = 2;
  testing::internal::CaptureStderr();
  EXPECT_EQ(regions_check_ec(system), 0);
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("|>     a+: FAILS !!!\n"), std::string::npos) << err;
  EXPECT_NE(err.find("|>   No excitation closure.\n"), std::string::npos) << err;
}

TEST_F(RegionsPreTest, ConcurrentSpecificationIsClosedWithoutSplits) {
  build(kC2Text);
  const int n = system->n_events;
  generate();
  EXPECT_EQ(system->n_events, n);
  expect_consistent();
}

TEST_F(RegionsPreTest, UniqueChoiceSolvesConflictsDuringGeneration) {
  build(".model shared\n.outputs a b c\n.graph\n"
        "p0 a+/1 b+\na+/1 p1\np1 c+\nc+ p0\nb+ p2\np2 a+/2\na+/2 p3\np3 c-\nc- p0\n"
        ".marking { p0 }\n.end\n");
  kvn_opts.uc = true;
  std::string err = generate(2);
  EXPECT_NE(err.find("Conflict between a+ and b+ solved"), std::string::npos) << err;
  EXPECT_EQ(system->n_events, 5);
  expect_consistent();
}

TEST_F(RegionsPreTest, PureNetRefusesSelfLoopTransitions) {
  build(kSelfLoopText);
  kvn_opts.p = true;
  EXPECT_EXIT(regions_generate_pre(system), testing::ExitedWithCode(1),
              "\\*\\*\\* FATAL ERROR: cannot generate a pure PN with self-loop transitions");
}

TEST_F(RegionsPreTest, PureNetBreaksAnAlwaysEnabledEventFirst) {
  build(kAlwaysText);
  kvn_opts.p = true;
  std::string err = generate(1);
  EXPECT_EQ(err.find("|>   Breaking ER (event a+ is always enabled)\n"), 0u) << err;
  ASSERT_EQ(system->n_events, 2);
  EXPECT_EQ(lsLength(system->minimal_regions), 2);
  expect_consistent();
}

TEST_F(RegionsPreTest, WithoutPureNetSelfLoopsBecomeSelfLoopRegions) {
  // a+ loops on s0: its only pre-region is a region holding both er and sr.
  build(kSelfLoopText);
  generate();
  const int a = event("a+");
  ASSERT_EQ(lsLength(system->events[a].pre_regions), 1);
  bdd_handle place = sets(system->events[a].pre_regions)[0];
  EXPECT_TRUE(regions_set_implies(ts_event_sr(system, a), place));
  EXPECT_EQ(sets(system->events[a].post_regions), std::vector<bdd_handle>{place});
  expect_consistent();
}

TEST_F(RegionsPreTest, AddingASmallerRegionReplacesTheLargerByTheRest) {
  build(kRingText);
  ts_free_all_event_caches(system);
  bdd_handle reach = system->reachable;
  bdd_handle left = keep(bdd_retain(mgr, er("a+")));
  bdd_handle right = keep(bdd_retain(mgr, er("b+")));
  region_new_minimal(system, reach)->pre_mark = 1;
  lsNewEnd(system->minimal_regions, bdd_retain(mgr, reach), LS_NH);
  region_new_minimal(system, left);
  kvn_regions_eliminated = 0;
  kvn_opts.debug = 2;
  testing::internal::CaptureStderr();
  EXPECT_EQ(regions_add_minimal(system, left), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "|>     <Non-minimal pre-region eliminated>\n");
  kvn_opts.debug = 0;
  EXPECT_EQ(kvn_regions_eliminated, 1);
  EXPECT_EQ(sets(system->minimal_regions), (std::vector<bdd_handle>{left, right}));
  EXPECT_EQ(record(reach)->minimal, 0);
  ASSERT_NE(record(right), nullptr);
  EXPECT_EQ(record(right)->minimal, 1);
  // A larger set over a known minimal region stays out.
  EXPECT_EQ(regions_add_minimal(system, reach), 0);
  EXPECT_EQ(lsLength(system->minimal_regions), 2);
}

TEST_F(RegionsPreTest, AddSmallerKeepsOnlyTheSmallestSets) {
  build(kRingText);
  bdd_handle left = er("a+");
  bdd_handle reach = system->reachable;
  lsList list = lsCreate();
  lsNewEnd(list, reach, LS_NH);
  regions_add_smaller(list, left);
  EXPECT_EQ(sets(list), std::vector<bdd_handle>{left});
  lsDestroy(list, nullptr);
}

TEST_F(RegionsPreTest, HandleOrderIsATotalOrderOfFunctions) {
  build(kXyxzText);
  // (The reachable set of this state graph is the constant one.)
  bdd_handle yz = keep(unite(er("y+"), er("z+")));
  std::vector<bdd_handle> all = {bdd_const_zero(mgr), er("x+"), er("y+"), er("z+"), yz, bdd_const_one(mgr)};
  for (bdd_handle f : all) {
    EXPECT_EQ(regions_compare_handles(f, f), 0);
    for (bdd_handle g : all) {
      if (f == g) continue;
      int forward = regions_compare_handles(f, g);
      EXPECT_NE(forward, 0);
      EXPECT_EQ(forward, -regions_compare_handles(g, f));
    }
  }
  EXPECT_LT(regions_compare_handles(bdd_const_zero(mgr), er("x+")), 0);
  EXPECT_GT(regions_compare_handles(bdd_const_one(mgr), er("x+")), 0);
  std::vector<bdd_handle> sorted = all;
  std::sort(sorted.begin(), sorted.end(), [](bdd_handle f, bdd_handle g) { return regions_compare_handles(f, g) < 0; });
  for (size_t i = 0; i + 1 < sorted.size(); ++i) {
    for (size_t j = i + 1; j < sorted.size(); ++j) EXPECT_LT(regions_compare_handles(sorted[i], sorted[j]), 0);
  }
}

TEST_F(RegionsPreTest, CandidateExplorationRecordsNonRegionsToTheDepthLimit) {
  build(kSplitText);
  ts_free_all_event_caches(system);
  kvn_regions_explored = 0;
  bdd_handle er_a = keep(bdd_retain(mgr, er("a+")));
  kvn_opts.s = 0;
  regions_explore_candidate(system, er_a, nullptr, system->reachable, 0);
  // {s0, s1} has a kind-1 violation of a+; its repair is the whole
  // reachable set, which contains the bound.
  EXPECT_EQ(kvn_regions_explored, 1);
  region *r = record(er_a);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->is_region, 0);
  ASSERT_EQ(lsLength(r->violations), 1);
  crossing_violation *violation = nullptr;
  lsFirstItem(r->violations, reinterpret_cast<lsGeneric *>(&violation), LS_NH);
  EXPECT_EQ(violation->event, event("a+"));
  EXPECT_EQ(violation->kind, 1);
  EXPECT_EQ(violation->add1, nullptr);  // released once explored
  // {s2}: a+ enters it and moves outside (kind 5, both repairs {s1, s2});
  // {s1, s2} is recorded once, at depth 1, and not expanded further.
  bdd_handle s2 = keep(bdd_retain(mgr, er("b+")));
  bdd_handle s1 = keep(kvn_bdd_and_not(mgr, sr("b+"), er("a+")));
  bdd_handle s12 = keep(unite(s1, s2));
  regions_explore_candidate(system, s2, nullptr, system->reachable, 0);
  EXPECT_EQ(kvn_regions_explored, 3);
  ASSERT_NE(record(s12), nullptr);
  ASSERT_EQ(lsLength(record(s12)->violations), 1);
  lsFirstItem(record(s12)->violations, reinterpret_cast<lsGeneric *>(&violation), LS_NH);
  EXPECT_EQ(violation->kind, 2);
  EXPECT_EQ(violation->add1, nullptr);  // released beyond the depth limit too
  // A region is not recorded.
  regions_explore_candidate(system, bdd_const_zero(mgr), nullptr, system->reachable, 0);
  EXPECT_EQ(kvn_regions_explored, 3);
}

}  // namespace
