// The CSC resolution driver: the switch, the unencoded ts, the verdicts and
// counts of a pass, direct and secondary conflicts, conflicts removed by
// timing, the -ncsc limits and the map-mode flag.
#include <string>

#include "csc_block_fixture.h"

namespace {

// s0 000 x+ s1 100 b+ s2 101 x- s3 001 b- s4 000 c+ s5 010 c- s6 000 x+ s7
// 100 x- s0 (codes xcb). b+ is excited in s1 and not in s7: one direct
// conflict; both are entered by x+, from s0 and s6: one secondary.
const char *kSecondaryText =
    ".model second\n.inputs x c\n.outputs b\n.graph\n"
    "x+ b+\nb+ x-\nx- b-\nb- c+\nc+ c-\nc- x+/2\nx+/2 x-/2\nx-/2 x+\n"
    ".marking { <x-/2,x+> }\n.end\n";
// a+ (x+ || y+) a- x- a+/2 z+ a-/2 y- z-: the state 1010 (axyz) after y+
// alone repeats after a+/2 with z+ excited instead of x+. "x+ <| y+" keeps
// y+ from firing first and so removes that conflict.
const char *kTimedConflictText =
    ".model tconf\n.inputs a\n.outputs x y z\n.graph\n"
    "a+ x+ y+\nx+ a-\ny+ a-\na- x-\nx- a+/2\na+/2 z+\nz+ a-/2\na-/2 y-\ny- z-\nz- a+\n"
    ".marking { <z-,a+> }\n.time x+ <| y+\n.end\n";
// The same first two phases, then two more: a+/3 w+ a-/3 w- and a+/4 v+
// a-/4 v-. Code 100000 (axyzwv) is entered by a+, a+/3 and a+/4 with x+ y+,
// w+ or v+ excited: three direct conflicts, and three secondary ones among
// the states 000000 they are entered from. With the fourth direct
// conflict (y+ alone against a+/2) there are seven; the timing
// constraint removes only that fourth one.
const char *kFourPhasesText =
    ".model tconf4\n.inputs a\n.outputs x y z w v\n.graph\n"
    "a+ x+ y+\nx+ a-\ny+ a-\na- x-\nx- a+/2\na+/2 z+\nz+ a-/2\na-/2 y-\ny- z-\nz- a+/3\n"
    "a+/3 w+\nw+ a-/3\na-/3 w-\nw- a+/4\na+/4 v+\nv+ a-/4\na-/4 v-\nv- a+\n"
    ".marking { <v-,a+> }\n.time x+ <| y+\n.end\n";

class CscSolveTest : public CscBlockTest {
 protected:
  void SetUp() override {
    CscBlockTest::SetUp();
    kvn_opt_csc = 1;
    kvn_csc_solved = 0;
    kvn_csc_failed = 0;
  }
  void TearDown() override {
    kvn_opt_csc = 0;
    kvn_csc_solved = 0;
    kvn_csc_failed = 0;
    CscBlockTest::TearDown();
  }
  // csc_solve with its standard error.
  int solve(ts *system, std::string *err) {
    testing::internal::CaptureStderr();
    const int added = csc_solve(system);
    *err = testing::internal::GetCapturedStderr();
    return added;
  }
};

TEST_F(CscSolveTest, SwitchOffReturnsMinusOneAndTouchesNothing) {
  ts *system = encoded_ts(kRingText);
  kvn_opt_csc = 0;
  kvn_csc_solved = 1;
  const int signals = lsLength(system->signals);
  std::string err;
  EXPECT_EQ(solve(system, &err), -1);
  EXPECT_EQ(err, "");
  EXPECT_EQ(kvn_csc_solved, 1);
  EXPECT_EQ(lsLength(system->signals), signals);
  EXPECT_EQ(system->csc_conflicts, nullptr);
}

TEST_F(CscSolveTest, UnencodedTsIsAnInternalError) {
  ts *system = build_initialized(read_and_traverse(kRingText));
  EXPECT_EXIT(csc_solve(system), testing::ExitedWithCode(1),
              "INTERNAL ERROR: \\(CSC\\) The transition system is not encoded");
}

TEST_F(CscSolveTest, StgWithCscSetsTheMapFlagAndWritesTheDelaysOnly) {
  ts *system = encoded_ts(stg_with(kHandshakeText, ""));
  ASSERT_EQ(system->n_state_vars, system->n_signal_vars);
  kvn_opts.debug = 1;
  open_log();
  std::string err;
  EXPECT_EQ(solve(system, &err), 0);
  EXPECT_EQ(err, "|>   Checking CSC ...\nThe STG has CSC.\n|>   Estimating circuit delay ...\n");
  EXPECT_EQ(kvn_csc_solved, 1);
  const std::string log = log_text();
  EXPECT_EQ(log.find("Number of added state signals"), std::string::npos);
  EXPECT_NE(log.find("Average delay =  1.00 events\n"), std::string::npos);
  EXPECT_NE(log.find("  > Input events preceding a+: a-(1)\n"), std::string::npos);
  EXPECT_EQ(system->csc_conflicts, nullptr);
  EXPECT_EQ(system->timed_states, nullptr);
}

TEST_F(CscSolveTest, ReportOnlyOnAnStgWithCscReturnsBeforeTheDelayReport) {
  ts *system = encoded_ts(stg_with(kHandshakeText, ""));
  kvn_opts.ncsc = 0;
  open_log();
  std::string err;
  EXPECT_EQ(solve(system, &err), 0);
  EXPECT_EQ(err, "The STG has CSC.\n");
  EXPECT_EQ(kvn_csc_solved, 1);
  EXPECT_EQ(log_text(), "");
  EXPECT_EQ(system->timed_states, nullptr);
}

TEST_F(CscSolveTest, ReportOnlyCountsTheConflictsAndAddsNothing) {
  ts *system = encoded_ts(kRingText);
  const int signals = lsLength(system->signals);
  kvn_opts.ncsc = 0;
  kvn_opts.debug = 1;
  kvn_csc_solved = 1;  // left over from an earlier call: cleared at the start
  std::string err;
  EXPECT_EQ(solve(system, &err), 0);
  EXPECT_EQ(err,
            "|>   Checking CSC ...\n  State coding conflicts for signal b\nThe STG has no CSC.\n"
            "|>   Number of conflicts: 1 (1 direct + 0 secondary)\n");
  EXPECT_EQ(lsLength(system->signals), signals);
  EXPECT_EQ(kvn_csc_solved, 0);
  EXPECT_EQ(kvn_csc_failed, 0);
}

TEST_F(CscSolveTest, ConflictsReachedByOneInputTransitionOnBothSidesAreSecondary) {
  ts *system = encoded_ts(kSecondaryText);
  std::vector<bdd_handle> s;
  for (int k = 0; k < 8; ++k) s.push_back(run_states(system, {k}));
  testing::internal::CaptureStderr();
  bdd_handle direct = hold(csc_direct_conflicts(system));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "  State coding conflicts for signal b\n");
  bdd_handle all = hold(csc_secondary_conflicts(system, direct));
  set_conflicts(system, {{s[1], s[7]}});
  EXPECT_EQ(direct, system->csc_conflicts);
  set_conflicts(system, {{s[1], s[7]}, {s[0], s[6]}});
  EXPECT_EQ(all, system->csc_conflicts);

  csc_release(&system->csc_conflicts);
  kvn_opts.ncsc = 0;
  kvn_opts.debug = 1;
  std::string err;
  solve(system, &err);
  EXPECT_NE(err.find("|>   Number of conflicts: 2 (1 direct + 1 secondary)\n"), std::string::npos);
}

TEST_F(CscSolveTest, SlowInputsDoNotPropagateConflicts) {
  std::string text = kSecondaryText;
  text.insert(text.find(".end"), ".slow x+ x+/2\n");
  ts *system = encoded_ts(text);
  kvn_opts.ncsc = 0;
  kvn_opts.debug = 1;
  std::string err;
  solve(system, &err);
  EXPECT_NE(err.find("|>   Number of conflicts: 1 (1 direct + 0 secondary)\n"), std::string::npos);
}

TEST_F(CscSolveTest, TimingConstraintThatRemovesTheConflictingStateSolvesCsc) {
  ts *system = encoded_ts(kTimedConflictText);
  kvn_opts.topt = true;
  kvn_opts.ncsc = 0;
  std::string err;
  EXPECT_EQ(solve(system, &err), 0);
  EXPECT_EQ(err,
            "  State coding conflicts for signal x\n  State coding conflicts for signal z\n"
            "Warning: all CSC conflicts solved by timing constraints\nThe STG has CSC.\n");
  EXPECT_EQ(kvn_csc_solved, 1);
}

TEST_F(CscSolveTest, WithoutTimingTheSameConflictsAreCountedWithTheirSplit) {
  ts *system = encoded_ts(kTimedConflictText);
  kvn_opts.ncsc = 0;
  kvn_opts.debug = 1;
  std::string err;
  solve(system, &err);
  EXPECT_NE(err.find("The STG has no CSC.\n|>   Number of conflicts: 1 (1 direct + 0 secondary)\n"),
            std::string::npos);
}

TEST_F(CscSolveTest, TimingCountsWithoutTheSplitAndWarnsOnlyWhenConflictsGo) {
  struct timing_case {
    bool topt;
    bool constraint;
    const char *tail;  // after the direct conflicts
  };
  const timing_case cases[] = {
      {false, true, "The STG has no CSC.\n|>   Number of conflicts: 7 (4 direct + 3 secondary)\n"},
      {true, true,
       "Warning: some CSC conflicts solved by timing constraints\nThe STG has no CSC.\n"
       "|>   Number of conflicts: 6\n"},
      {true, false, "The STG has no CSC.\n|>   Number of conflicts: 7\n"},
  };
  for (const timing_case &c : cases) {
    SCOPED_TRACE(testing::Message() << "topt " << c.topt << " constraint " << c.constraint);
    std::string text = kFourPhasesText;
    if (!c.constraint) text.erase(text.find(".time"), std::string(".time x+ <| y+\n").size());
    ts *system = encoded_ts(text);
    kvn_opts.topt = c.topt;
    kvn_opts.ncsc = 0;
    kvn_opts.debug = 1;
    std::string err;
    EXPECT_EQ(solve(system, &err), 0);
    EXPECT_EQ(err, std::string("|>   Checking CSC ...\n  State coding conflicts for signal x\n"
                               "  State coding conflicts for signal y\n  State coding conflicts for signal z\n"
                               "  State coding conflicts for signal w\n  State coding conflicts for signal v\n") +
                       c.tail);
    EXPECT_EQ(system->csc_conflicts, nullptr);
    EXPECT_EQ(system->timed_states, nullptr);
  }
}

TEST_F(CscSolveTest, LimitEndsTheRunAfterTheInsertionWithoutCheckingAgain) {
  // The ring's only block solves nothing; as the first such block of the
  // run it is accepted, and the limit of one stops before the next pass.
  ts *system = encoded_ts(kRingText);
  const int signals = lsLength(system->signals);
  const std::string name = "csc" + std::to_string(csc_name_counter);
  kvn_opts.ncsc = 1;
  csc_zero_solution_count = 0;
  std::string err;
  EXPECT_EQ(solve(system, &err), 1);
  csc_zero_solution_count = 0;
  EXPECT_EQ(err, "  State coding conflicts for signal b\nThe STG has no CSC.\nAdding state signal: " + name +
                     "\nNumber of added state signals : 1\n");
  EXPECT_EQ(lsLength(system->signals), signals + 1);
  EXPECT_EQ(kvn_csc_solved, 0);
  EXPECT_EQ(kvn_csc_failed, 0);
  EXPECT_EQ(system->csc_conflicts, nullptr);
  EXPECT_EQ(system->timed_states, nullptr);
}

TEST_F(CscSolveTest, NoBlockGivesUpWithTheDiagnosisAndMarksTheFailure) {
  ts *system = encoded_ts(kRingText);
  // A block solving nothing was accepted before in this run: the ring's
  // only candidates now are refused.
  csc_zero_solution_count = 1;
  const int signals = lsLength(system->signals);
  const std::string name = "csc" + std::to_string(csc_name_counter);
  std::string err;
  EXPECT_EQ(solve(system, &err), 0);
  csc_zero_solution_count = 0;
  EXPECT_EQ(err,
            "  State coding conflicts for signal b\nThe STG has no CSC.\nAdding state signal: " + name +
                "\nWarning: irreducible CSC conflicts found.\nGenerate the log file for details about traces.\n"
                ">>> ERROR: Cannot solve CSC.\n");
  EXPECT_EQ(lsLength(system->signals), signals);
  EXPECT_EQ(kvn_csc_solved, 0);
  EXPECT_EQ(kvn_csc_failed, 1);
  EXPECT_EQ(system->csc_conflicts, nullptr);
  EXPECT_EQ(system->timed_states, nullptr);
}

}  // namespace
