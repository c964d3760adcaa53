// Tests of the conflict test, conflict solving and the unique-choice
// preliminary phase.
#include "regions/regions_pre_fixture.h"

namespace {

// s0 -a+-> s1 -a--> s0, s0 -b+-> s2 -b--> s0: a+ and b+ in conflict.
const char *kConflictChoiceText =
    ".model choice\n.outputs a b\n.graph\n"
    "p0 a+ b+\na+ p1\np1 a-\na- p0\nb+ p2\np2 b-\nb- p0\n"
    ".marking { p0 }\n.end\n";
// a+ and b+ concurrent: s0 -a-> s1 -b-> s3, s0 -b-> s2 -a-> s3.
const char *kDiamondText =
    ".model diamond\n.outputs a b c\n.graph\n"
    "a+ c+\nb+ c+\nc+ a+ b+\n"
    ".marking { <c+,a+> <c+,b+> }\n.end\n";
// s0 -a/1-> s1 -c+-> s0, s0 -b+-> s2 -a/2-> s3 -c--> s0: a is enabled in s0
// and s2, b in s0; firing a from s0 disables b.
const char *kSharedLabelText =
    ".model shared\n.outputs a b c\n.graph\n"
    "p0 a+/1 b+\na+/1 p1\np1 c+\nc+ p0\nb+ p2\np2 a+/2\na+/2 p3\np3 c-\nc- p0\n"
    ".marking { p0 }\n.end\n";

class RegionsChoiceTest : public RegionsTest {};

TEST_F(RegionsChoiceTest, ChoiceIsAConflictAndConcurrencyIsNot) {
  build(kConflictChoiceText);
  EXPECT_EQ(ts_events_in_conflict(system, event("a+"), event("b+")), 1);
  EXPECT_EQ(ts_events_in_conflict(system, event("b+"), event("a+")), 1);
  EXPECT_EQ(ts_events_in_conflict(system, event("a+"), event("a-")), 0);  // never enabled together
  build(kDiamondText);
  EXPECT_EQ(ts_events_in_conflict(system, event("a+"), event("b+")), 0);
  EXPECT_EQ(ts_events_in_conflict(system, event("a+"), event("c+")), 0);
}

TEST_F(RegionsChoiceTest, ConflictOnARegionNeedsNoSplit) {
  // {s0} is a region: the choice is already a unique choice.
  build(kConflictChoiceText);
  EXPECT_EQ(ts_solve_conflict(system, event("a+"), event("b+")), 0);
  EXPECT_EQ(system->n_events, 4);
}

TEST_F(RegionsChoiceTest, SolvingSplitsTheSharedLabel) {
  build(kSharedLabelText);
  const int a = event("a+"), b = event("b+");
  ASSERT_EQ(ts_events_in_conflict(system, a, b), 1);
  bdd_handle s0 = keep(bdd_retain(mgr, er("b+")));
  EXPECT_EQ(ts_solve_conflict(system, a, b), 1);
  ASSERT_EQ(system->n_events, 5);
  EXPECT_EQ(ts_event_er(system, 4), s0);  // a's firing from s0 became a+/1
  EXPECT_EQ(regions_event_text(system, 4), "a+/1");
  ts_free_all_event_caches(system);
  EXPECT_EQ(ts_events_in_conflict(system, a, b), 0);
}

TEST_F(RegionsChoiceTest, ExtendedFlagSplitsBothCrossings) {
  build(kSharedLabelText);
  kvn_opts.extended = true;
  EXPECT_EQ(ts_solve_conflict(system, event("a+"), event("b+")), 1);  // b+ only exits {s0}
  EXPECT_EQ(system->n_events, 5);
}

TEST_F(RegionsChoiceTest, PerEventSolvingReportsAfterTheSplit) {
  build(kSharedLabelText);
  kvn_opts.debug = 2;
  testing::internal::CaptureStderr();
  EXPECT_EQ(ts_solve_event_conflicts(system, event("b+")), 1);
  std::string err = testing::internal::GetCapturedStderr();
  kvn_opts.debug = 0;
  size_t created = err.find("New event a+/1 created");
  size_t solved = err.find("|>     Conflict between b+ and a+ solved\n");
  ASSERT_NE(created, std::string::npos) << err;
  ASSERT_NE(solved, std::string::npos) << err;
  EXPECT_LT(created, solved);
}

TEST_F(RegionsChoiceTest, PreliminaryPhaseLeavesOnlySolvedConflicts) {
  build(kSharedLabelText);
  kvn_opts.debug = 2;
  testing::internal::CaptureStderr();
  ts_force_unique_choice(system);
  std::string err = testing::internal::GetCapturedStderr();
  kvn_opts.debug = 0;
  EXPECT_EQ(err.find("|>   Forcing a unique-choice net (preliminary phase) ...\n"), 0u) << err;
  EXPECT_NE(err.find("Solving conflict between a+ and b+ ..."), std::string::npos) << err;
  ASSERT_EQ(system->n_events, 5);
  // The remaining conflicts (b+ against a+/1) share a region: solving them
  // makes nothing.
  EXPECT_EQ(ts_events_in_conflict(system, event("a+"), event("b+")), 0);
  for (int i = 0; i < system->n_events; ++i) {
    for (int j = i + 1; j < system->n_events; ++j) {
      if (ts_events_in_conflict(system, i, j)) {
        EXPECT_EQ(ts_solve_conflict(system, i, j), 0) << i << " " << j;
      }
    }
  }
  EXPECT_EQ(system->n_events, 5);
}

TEST_F(RegionsChoiceTest, PreliminaryPhaseWithoutConflictsPrintsOnlyItsTitle) {
  build(kDiamondText);
  kvn_opts.debug = 2;
  testing::internal::CaptureStderr();
  ts_force_unique_choice(system);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "|>   Forcing a unique-choice net (preliminary phase) ...\n");
  kvn_opts.debug = 0;
  EXPECT_EQ(system->n_events, 3);
}

}  // namespace
