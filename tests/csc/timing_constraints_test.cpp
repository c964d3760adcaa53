// Validation and listing of timing constraints on small STGs.
#include <ostream>
#include <string>
#include <vector>

#include "timing_fixture.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// One row gives a base STG with its .time lines and what validation must leave behind: the
// messages on both channels and the survivors of the three constraint lists.
struct validation_case {
  const char *name;
  const char *text;       // base STG
  const char *time;       // .time lines
  const char *stderr_text;
  // Not a copy of stderr_text: the rows for a cycle and for a broken <> demand expect text in the
  // log, the other warnings go to standard error alone.
  const char *log_text;   // what the log gets
  // Triples of first event, second event and origin, where 0 means written in the specification.
  // In the cycle row x+<|y+ survives as {1, 2, 0}, and the later reverse, which would close the
  // cycle, is removed.
  std::vector<std::vector<int>> reductions;  // "<|" survivors
  // A chain keeps the links before the first failing one: chain_truncated still counts 1, while a
  // failure at the first link leaves 0.
  int chains;             // early-enabling survivors
  // A simultaneity survives only if its events are enabled together and trigger the event after @.
  // x+ = y+ @ a- qualifies, since x+ and y+ meet in 100 and both lead to a-.
  int groups;             // simultaneity survivors
};

void PrintTo(const validation_case &c, std::ostream *os) { *os << c.name; }

class TimingValidationTest : public TimingTest, public testing::WithParamInterface<validation_case> {};

TEST_P(TimingValidationTest, DropsWithItsWarnings) {
  const validation_case &c = GetParam();
  ts *system = encoded_ts(stg_with(c.text, c.time));
  // The log has to be open before validation runs, because some warnings are written there as
  // well.
  open_log();
  CaptureStderr();
  tc_check_constraints(system);
  EXPECT_EQ(GetCapturedStderr(), c.stderr_text);
  EXPECT_EQ(log_text(), c.log_text);
  EXPECT_EQ(reductions(system), c.reductions);
  EXPECT_EQ(lsLength(system->chains), c.chains);
  EXPECT_EQ(lsLength(system->groups), c.groups);

  // A second run finds nothing more to remove.
  CaptureStderr();
  // Validation must be repeatable: what survived the first run may not draw a new warning or be
  // dropped by the second.
  tc_check_constraints(system);
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_EQ(reductions(system), c.reductions);
}

// Events of conc: a+ 0, x+ 1, y+ 2, a- 3, x- 4, y- 5.
const validation_case kValidationCases[] = {
    {"cycle", kConcText, ".time x+ <| y+ y+ <| x+\n",
     "Warning: y+<|x+ creates cyclic timing assumptions (removed).\n",
     "Warning: y+<|x+ creates cyclic assumptions (removed).\n", {{1, 2, 0}}, 0, 0},
    {"must_stay_concurrent", kConcText, ".time x+ <| y+ x+ <> y+\n",
     "Warning: x+<|y+ ignored (events must be concurrent).\n",
     "Warning: x+<|y+ ignored (events must be concurrent).\n", {}, 0, 0},
    {"not_concurrent", kConcText, ".time x+ <| a-\n",
     "Warning: events are not concurrent in timing constraint x+<|a- (ignored)\n", "", {}, 0, 0},
    {"illegal_simultaneity", kConcText, ".time x+ = y+ @ x+\n",
     "Warning: x+=y+@x+ illegal (constraint ignored)\n", "", {}, 0, 0},
    {"duplicate_pair", kConcText, ".time x+ <| y+ x+ <| y+\n", "", "", {{1, 2, 0}}, 0, 0},
    {"valid_simultaneity", kConcText, ".time x+ = y+ @ a-\n", "", "", {}, 0, 1},
    {"simultaneity_not_triggered", kConcText, ".time x+ = y+ @ a+\n",
     "Warning: event a+ not triggered in x+=y+@a+ (constraint ignored).\n", "", {}, 0, 0},
    {"simultaneity_never_together", kConcText, ".time x+ = a- @ y-\n",
     "Warning: The events in timing constraint x+=a-@y- are not simultaneously enabled (constraint ignored).\n",
     "", {}, 0, 0},
    {"chain_truncated", kConcText, ".time a- > x+ > a+\n",
     "Warning: event a+ does not trigger x+ in constraint a->x+>a+\n", "", {}, 1, 0},
    {"chain_first_link_fails", kConcText, ".time x+ > y+\n",
     "Warning: event y+ does not trigger x+ in constraint x+>y+\n", "", {}, 0, 0},
    {"duplicate_chain", kHandshakeText, ".time x+ > a+ x+ > a+\n", "", "", {}, 1, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, TimingValidationTest, testing::ValuesIn(kValidationCases),
                         [](const testing::TestParamInfo<validation_case> &info) { return info.param.name; });

// Ordering two events makes sense only if both will fire. Here firing one takes the token from p0
// and disables the other, so the waiting event might never come.
TEST_F(TimingTest, ConflictingPairIsDropped) {
  // A choice: from the initial state either x+ or y+ fires, and each
  // disables the other.
  const char *text =
      ".inputs x y\n.outputs z\n.graph\np0 x+ y+\nx+ z+\ny+ z+/1\nz+ x-\nz+/1 y-\nx- z-\ny- z-/1\n"
      "z- p0\nz-/1 p0\n.marking { p0 }\n";
  ts *system = encoded_ts(stg_with(text, ".time x+ <| y+\n"));
  CaptureStderr();
  tc_check_constraints(system);
  EXPECT_EQ(GetCapturedStderr(), "Warning: events in conflict in timing constraint x+<|y+\n");
  EXPECT_EQ(lsLength(system->reduce_pairs), 0);
}

TEST_F(TimingTest, DuplicatesKeepTheSpecificationItem) {
  ts *system = encoded_ts(stg_with(kConcText, ".time y+ <| x+ x+ = y+ @ a- y+ = x+ @ a-\n"));
  // Generated copies on both sides of the specification reduction.
  tc_pair *before = ALLOC(tc_pair, 1);
  *before = tc_pair{2, 1, 1};
  // At the head of the list the generated copy precedes the written one. Validation that merely
  // kept the first of equal items would leave {2, 1, 1} instead of {2, 1, 0}.
  lsNewBegin(system->reduce_pairs, before, LS_NH);
  tc_add_conc_reduction(system, 2, 1, 0);
  tc_add_simultaneity(system, 1, 2, 3);
  tc_check_constraints(system);
  EXPECT_EQ(reductions(system), (std::vector<std::vector<int>>{{2, 1, 0}}));
  // Of the three simultaneity items (two written, one generated) the last
  // specification item stays.
  ASSERT_EQ(lsLength(system->groups), 1);
  tc_event_set *group = nullptr;
  lsFirstItem(system->groups, reinterpret_cast<lsGeneric *>(&group), LS_NH);
  EXPECT_EQ(group->flag, 0);
  // The order 2, 1 identifies the survivor as the second written item, y+ = x+ @ a-. Items that
  // differ only in the order of their events therefore count as duplicates.
  EXPECT_EQ(numbers(group->others), (std::vector<int>{2, 1}));
}

// The listing groups its lines by kind: reductions first, then early enablings, then
// simultaneities, each with its origin.
TEST_F(TimingTest, ListingShowsEachListWithItsOrigin) {
  ts *system = encoded_ts(stg_with(kConcText, ".time x+ <| y+ x+ = y+ @ a- a- > x+\n"));
  // The last argument is not the stored origin: passing 1 yields a pair listed as automatic &
  // simultaneous, which is origin 2.
  tc_add_conc_reduction(system, 4, 5, 1);
  tc_add_conc_reduction(system, 5, 4, 0);  // refused: the reverse is listed
  tc_check_constraints(system);
  FILE *stream = std::tmpfile();
  tc_print_valid_constraints(stream, system);
  // The same stream was just written, so it must be repositioned before it can be read.
  std::rewind(stream);
  std::string text;
  // An int, so that EOF stays distinct from every character value.
  int ch;
  while ((ch = std::fgetc(stream)) != EOF) text += static_cast<char>(ch);
  std::fclose(stream);
  EXPECT_EQ(text,
            "=============================\n"
            "# Valid timing constraints: #\n"
            "=============================\n"
            ".time x+<|y+\t\t# concurrency reduction (specification)\n"
            ".time x-<|y-\t\t# concurrency reduction (automatic & simultaneous)\n"
            ".time a->x+\t\t# early enabling (specification)\n"
            ".time x+=y+@a-\t\t# simultaneity (specification)\n"
            "\n");
}

TEST_F(TimingTest, ListingRefusesAnUnknownOrigin) {
  ts *system = encoded_ts(stg_with(kConcText, ".time x+ <| y+\n"));
  tc_pair *pair = nullptr;
  lsFirstItem(system->reduce_pairs, reinterpret_cast<lsGeneric *>(&pair), LS_NH);
  // The list stores pointers, so this changes the listed item itself. Origins 0, 1 and 2 are the
  // ones in use; with any other the listing has no label to print and exits.
  pair->flag = 3;
  EXPECT_EXIT(tc_print_valid_constraints(std::tmpfile(), system), testing::ExitedWithCode(1),
              "wrong automatic mode in timing constraint");
}

}  // namespace
