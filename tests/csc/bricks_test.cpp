// Bricks: the minimal regions found from the excitation regions, the
// intersection sets per event and by the -csc depth, their order and
// progress lines, and the sets that must stay out.
#include <algorithm>
#include <string>

#include "csc/csc_int.h"
#include "state_coding_fixture.h"

namespace {

// c2: a+ then b+ and c+ in parallel, a-, then b- and c- in parallel. Its
// codes are all different, so its states are functions of a, b and c.
class BricksTest : public TsTest {
 protected:
  // The brick sets of a ts with the progress lines they printed (level 2).
  std::vector<bdd_handle> bricks_of(ts *system, std::string *lines) {
    kvn_opts.debug = 2;
    testing::internal::CaptureStderr();
    std::vector<bdd_handle> sets = csc_brick_sets(system);
    *lines = testing::internal::GetCapturedStderr();
    kvn_opts.debug = 0;
    for (bdd_handle f : sets) hold(f);
    return sets;
  }
  // The state set of a code over a, b, c ("1-0": a=1, c=0).
  bdd_handle code(ts *system, const std::string &pattern) {
    bdd_handle set = bdd_const_one(mgr);
    const char *names[3] = {"a", "b", "c"};
    for (int k = 0; k < 3; ++k) {
      if (pattern[k] == '-') continue;
      bdd_handle x = system->sig_x_vars[signal_named(system, names[k])->var_index];
      bdd_handle literal = pattern[k] == '1' ? bdd_retain(mgr, x) : bdd_negation(mgr, x);
      bdd_handle narrowed = bdd_conjunction(mgr, set, literal);
      bdd_free(mgr, literal);
      bdd_free(mgr, set);
      set = narrowed;
    }
    bdd_handle reachable_part = bdd_conjunction(mgr, set, system->reachable);
    bdd_free(mgr, set);
    return hold(reachable_part);
  }
  std::vector<bdd_handle> codes(ts *system, const std::vector<std::string> &patterns) {
    std::vector<bdd_handle> sets;
    for (const std::string &pattern : patterns) sets.push_back(code(system, pattern));
    return sets;
  }
  static std::vector<bdd_handle> sorted(std::vector<bdd_handle> sets) {
    std::sort(sets.begin(), sets.end());
    return sets;
  }
};

const char *kC2Places[8] = {"10-", "1-0", "11-", "1-1", "01-", "0-1", "00-", "0-0"};

TEST_F(BricksTest, RingGivesItsFourStatesAsMinimalRegionsAndNothingElse) {
  ts *system = state_coding_ts(kRingText);
  std::vector<bdd_handle> s = cycle_states(system, 4);
  for (bdd_handle f : s) hold(f);
  std::string lines;
  std::vector<bdd_handle> sets = bricks_of(system, &lines);
  // Seeds are ER(a+) = s0, ER(b+) = s1, ER(b-) = s2, ER(a-) = s3 in event
  // order, each a region already.
  std::vector<bdd_handle> expected;
  for (int e = 0; e < system->n_events; ++e) expected.push_back(ts_event_er(system, e));
  EXPECT_EQ(sets, expected);
  EXPECT_EQ(sorted(sets), sorted(s));
  EXPECT_EQ(lines,
            "|>   Calculating all minimal regions ...\n"
            "|>     4 minimal regions found.\n"
            "|>   Generating intersections of minimal regions ...\n"
            "|>     Intersections of minimal regions = 0\n");
}

TEST_F(BricksTest, StateSignalEventsAreLeftOut) {
  ts *system = state_coding_ts(kRingText);
  testing::internal::CaptureStderr();
  csc_new_state_signal(system);
  testing::internal::GetCapturedStderr();
  std::string lines;
  EXPECT_EQ(bricks_of(system, &lines).size(), 4u);
  EXPECT_NE(lines.find("Intersections of minimal regions = 0\n"), std::string::npos);
}

TEST_F(BricksTest, ConcurrentSpecificationFindsItsPlacesAndPerEventSets) {
  ts *system = state_coding_ts(kC2Text);
  ASSERT_EQ(count_states(system, system->reachable), 8.0);
  ASSERT_LT(event_named(system, "a+"), event_named(system, "a-"));
  std::string lines;
  std::vector<bdd_handle> sets = bricks_of(system, &lines);
  ASSERT_EQ(sets.size(), 12u);
  // The eight places of the net, in some order, then ER(a+), SR(a+),
  // ER(a-), SR(a-): every other excitation and switching region is a place
  // and every pre- or post-region intersection is one of these.
  std::vector<bdd_handle> places(sets.begin(), sets.begin() + 8);
  EXPECT_EQ(sorted(places), sorted(codes(system, {kC2Places, kC2Places + 8})));
  EXPECT_EQ(std::vector<bdd_handle>(sets.begin() + 8, sets.end()), codes(system, {"000", "100", "111", "011"}));
  EXPECT_NE(lines.find("|>     8 minimal regions found.\n"), std::string::npos);
  EXPECT_NE(lines.find("|>     Intersections of minimal regions = 4\n"), std::string::npos);
}

TEST_F(BricksTest, DepthTwoAddsEachPairwiseIntersectionOnce) {
  ts *system = state_coding_ts(kC2Text);
  kvn_opts.csc = 2;
  std::string lines;
  std::vector<bdd_handle> sets = bricks_of(system, &lines);
  ASSERT_EQ(sets.size(), 16u);
  // Adjacent places meet in one state each: the eight single states, made
  // before any per-event set, so ER(a+) and the rest are not new.
  std::vector<bdd_handle> pairs(sets.begin() + 8, sets.end());
  EXPECT_EQ(sorted(pairs), sorted(codes(system, {"100", "101", "110", "111", "011", "010", "001", "000"})));
  EXPECT_NE(lines.find("Intersections of minimal regions = 8\n"), std::string::npos);
  // Depth 1 makes nothing beyond depth 0.
  kvn_opts.csc = 1;
  EXPECT_EQ(bricks_of(system, &lines).size(), 12u);
}

TEST_F(BricksTest, EmptyExcitationRegionDoesNotCutTheExplorationOff) {
  ts *system = state_coding_ts(kRingText);
  std::vector<bdd_handle> s = cycle_states(system, 4);
  for (bdd_handle f : s) hold(f);
  const int rising = event_named(system, "a+");
  bdd_free(mgr, system->firing[rising]);
  system->firing[rising] = bdd_const_zero(mgr);
  ts_build_event_relation(system, rising);
  ts_free_event_caches(system, rising);
  std::string lines;
  std::vector<bdd_handle> sets = bricks_of(system, &lines);
  // s0 is no excitation region any more; it comes back as SR(a-).
  EXPECT_NE(lines.find("|>     3 minimal regions found.\n"), std::string::npos);
  ASSERT_EQ(sets.size(), 4u);
  EXPECT_EQ(sorted({sets[0], sets[1], sets[2]}), sorted({s[1], s[2], s[3]}));
  EXPECT_EQ(sets[3], s[0]);
}

TEST_F(BricksTest, NoEventsBesidesTheStateSignalMeansNoBricks) {
  ts *system = state_coding_ts(kRingText);
  while (system->n_events > 0) ts_delete_event(system, 0);
  testing::internal::CaptureStderr();
  csc_new_state_signal(system);
  testing::internal::GetCapturedStderr();
  std::string lines;
  EXPECT_TRUE(bricks_of(system, &lines).empty());
  EXPECT_NE(lines.find("|>     0 minimal regions found.\n"), std::string::npos);
}

TEST_F(BricksTest, IntersectionsExpandKnownSetsAndSkipEmptyOnes) {
  ts *system = state_coding_ts(kC2Text);
  // Places {a, ac}, {a, ab} and {ac, abc}, all known: the first level only
  // re-finds them, yet they are intersected further; the second and third
  // places do not meet.
  std::vector<bdd_handle> list = codes(system, {"10-", "1-0", "1-1"});
  auto run = [&](int max) {
    st_table *table = st_init_table(st_ptrcmp, st_ptrhash);
    for (bdd_handle f : list) st_insert(table, bdd_retain(mgr, f), nullptr);
    std::vector<bdd_handle> out;
    csc_intersections(table, bdd_const_one(mgr), list, out, 0, max);
    for (bdd_handle f : out) hold(f);
    EXPECT_EQ(st_count(table), 3 + static_cast<int>(out.size()));
    st_generator *gen;
    const void *key;
    void *value;
    st_foreach_item(table, gen, &key, &value) bdd_free(mgr, static_cast<bdd_handle>(const_cast<void *>(key)));
    st_free_table(table);
    return out;
  };
  EXPECT_TRUE(run(1).empty());
  EXPECT_EQ(run(2), codes(system, {"100", "101"}));
  EXPECT_EQ(run(3), codes(system, {"100", "101"}));
}

TEST_F(BricksTest, RingBricksAsTheBlockSearchMakesThem) {
  ts *system = state_coding_ts(kRingText);
  testing::internal::CaptureStderr();
  csc_new_state_signal(system);
  testing::internal::GetCapturedStderr();
  if (ts_make_signed(system)) ts_reinitialize(system);
  ts_split_gers(system, 0);
  std::vector<bdd_handle> s = cycle_states(system, 4);
  for (bdd_handle f : s) hold(f);
  kvn_opts.debug = 2;
  testing::internal::CaptureStderr();
  lsList bricks = csc_bricks(system);
  const std::string lines = testing::internal::GetCapturedStderr();
  EXPECT_EQ(lines,
            "|>   Calculating all minimal regions ...\n"
            "|>     4 minimal regions found.\n"
            "|>   Generating intersections of minimal regions ...\n"
            "|>     Intersections of minimal regions = 0\n"
            "|>     4 csc-bricks found\n");
  std::vector<bdd_handle> states;
  lsCursor gen;
  CSC_REG *brick;
  lsForeachItem(bricks, gen, brick) {
    EXPECT_EQ(brick->system, system);
    EXPECT_EQ(brick->sets_computed, 0);
    states.push_back(brick->states);
  }
  EXPECT_EQ(sorted(states), sorted(s));
  lsDestroy(bricks, [](lsGeneric item) { csc_reg_free(static_cast<CSC_REG *>(item)); });
}

}  // namespace
