// Irreducible CSC conflicts and their report, the non-commutativity of
// input pairs, shortest traces (untimed, timed, unreachable), the traces to
// conflict states and the advance of the initial state past internal
// events.
#include <string>

#include "csc_block_fixture.h"

namespace {

// Inputs a and c race from p0; the loser's transition follows from another
// place, so a+ c+ and c+ a+ end in different markings of one code.
const char *kRaceText =
    ".model race\n.inputs a c\n.outputs b\n.graph\n"
    "p0 a+ c+\na+ pa\nc+ pc\npa c+/2\npc a+/2\nc+/2 q1\na+/2 q2\nq1 b+\nq2 b+/2\n"
    "b+ a-\nb+/2 a-/2\na- c-\na-/2 c-/2\nc- b-\nc-/2 b-/2\nb- p0\nb-/2 p0\n"
    ".marking { p0 }\n.end\n";
// Concurrent inputs a and c that commute.
const char *kConcInputsText =
    ".model conc\n.inputs a c\n.outputs b\n.graph\n"
    "a+ b+\nc+ b+\nb+ a- c-\na- b-\nc- b-\nb- a+ c+\n.marking { <b-,a+> <b-,c+> }\n.end\n";
// The conflict 100 of s1 (b+ excited) and s3 (c+ excited) is only left
// through output events: s0 a+ s1 b+ s2 b- s3 c+ s4 a- s5 c- s0.
const char *kOutputsOnlyText =
    ".model outs\n.inputs a\n.outputs b c\n.graph\n"
    "a+ b+\nb+ b-\nb- c+\nc+ a-\na- c-\nc- a+\n.marking { <c-,a+> }\n.end\n";
// A start b+ a+ b- a- into a loop a+ b+ a- b- whose codes all repeat the
// start's with other excited signals; the initial state has no predecessor.
const char *kPrefixText =
    ".model prefix\n.inputs a\n.outputs b\n.graph\n"
    "p0 b+\nb+ a+\na+ b-\nb- a-\na- p1\np1 a+/2\na+/2 b+/2\nb+/2 a-/2\na-/2 b-/2\nb-/2 p1\n"
    ".marking { p0 }\n.end\n";
// The internal x rises once, then the input a cycles alone.
const char *kInternalStartText =
    ".model start\n.inputs a\n.internal x\n.graph\n"
    "p0 x+\nx+ p1\np1 a+\na+ a-\na- p1\n.marking { p0 }\n.end\n";
// The internal x cycles on its own beside the input a.
const char *kInternalLoopText =
    ".model loop\n.inputs a\n.internal x\n.graph\n"
    "x+ x-\nx- x+\na+ a-\na- a+\n.marking { <x-,x+> <a-,a+> }\n.end\n";
// An internal x between the input a's transitions, x+ enabled at first.
const char *kInternalRingText =
    ".model iring\n.inputs a\n.internal x\n.graph\n"
    "x+ a+\na+ x-\nx- a-\na- x+\n.marking { <a-,x+> }\n.end\n";

class IrreducibleTest : public CscBlockTest {
 protected:
  // The ring (s0 .. s3) with its conflict (s1, s3) and the reachable set
  // as its timed set.
  ts *conflicting_ring() {
    ts *system = encoded_ts(kRingText);
    set_conflicts(system, {{run_states(system, {1}), run_states(system, {3})}});
    system->timed_states = bdd_retain(mgr, system->reachable);
    return system;
  }
  // The events of a trace, printed and joined by blanks.
  std::string trace_text(ts *system, bdd_handle from, bdd_handle to) {
    lsList trace = lsCreate();
    ts_shortest_trace(system, from, to, trace);
    std::string text;
    for (int e : numbers(trace)) {
      std::string label;
      ts_format_event(label, system, e);
      text += (text.empty() ? "" : " ") + label;
    }
    lsDestroy(trace, nullptr);
    return text;
  }
};

TEST_F(IrreducibleTest, InputPathBackToTheConflictIsReportedWithItsTrace) {
  ts *system = conflicting_ring();
  open_log();
  testing::internal::CaptureStderr();
  EXPECT_EQ(csc_irreducible_conflicts(system), 1);
  csc_report_noncommutativity(system);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Warning: irreducible CSC conflicts found.\nSee the log file for details about traces.\n");
  EXPECT_EQ(log_text(),
            "Error: CSC cannot be solved.\nIrreducible conflicts found.\n"
            "  Trace of events: a+ b+ b- [ a- a+ ]\n"
            "CSC cannot be solved unless:\n  - The I/O interface is changed or\n"
            "  - Relative timing assumptions are specified\n");
}

TEST_F(IrreducibleTest, WithoutTheLogOnlyTheVerdictIsPrinted) {
  ts *system = conflicting_ring();
  testing::internal::CaptureStderr();
  EXPECT_EQ(csc_irreducible_conflicts(system), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Warning: irreducible CSC conflicts found.\nGenerate the log file for details about traces.\n");
}

TEST_F(IrreducibleTest, SlowInputsDoNotCloseTheEnvironment) {
  std::string text = kRingText;
  text.insert(text.find(".end"), ".slow a+ a-\n");
  ts *system = encoded_ts(text);
  set_conflicts(system, {{run_states(system, {1}), run_states(system, {3})}});
  system->timed_states = bdd_retain(mgr, system->reachable);
  testing::internal::CaptureStderr();
  EXPECT_EQ(csc_irreducible_conflicts(system), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: no irreducible CSC conflicts found\n");
}

TEST_F(IrreducibleTest, ConflictLeftOnlyThroughOutputsIsNotIrreducible) {
  ts *system = encoded_ts(kOutputsOnlyText);
  set_conflicts(system, {{run_states(system, {1}), run_states(system, {3})}});
  system->timed_states = bdd_retain(mgr, system->reachable);
  open_log();
  testing::internal::CaptureStderr();
  EXPECT_EQ(csc_irreducible_conflicts(system), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: no irreducible CSC conflicts found\n");
  EXPECT_EQ(log_text(), "Error: CSC cannot be solved.\nNo irreducible CSC conflicts found.\n");
}

TEST_F(IrreducibleTest, RacingInputsThatEndApartDoNotCommute) {
  ts *system = encoded_ts(kRaceText, false);
  open_log();
  testing::internal::CaptureStderr();
  csc_report_noncommutativity(system);
  const std::string expected =
      "Warning: non-commutative behavior between a+ and c+\n"
      "Input non-commutativity produces irreducible CSC conflicts.\n";
  EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
  EXPECT_EQ(log_text(), expected);
  EXPECT_EQ(csc_noncommutative_pair(system, signal_named(system, "a"), 1, signal_named(system, "c"), 0), 0);
}

TEST_F(IrreducibleTest, ConcurrentInputsCommute) {
  ts *system = encoded_ts(kConcInputsText);
  testing::internal::CaptureStderr();
  csc_report_noncommutativity(system);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(IrreducibleTest, ShortestTraceTakesTheLowestEventBackAndStaysInTheTimedSet) {
  ts *system = encoded_ts(stg_with(kConcText, ""));
  bdd_handle top = states(system, "axy", {"111"});
  EXPECT_EQ(trace_text(system, system->initial, top), "a+ y+ x+");
  system->timed_states = tc_minus(system->reachable, states(system, "axy", {"101"}));
  EXPECT_EQ(trace_text(system, system->initial, top), "a+ x+ y+");
  EXPECT_EQ(trace_text(system, top, top), "");
}

TEST_F(IrreducibleTest, ShortestTraceToAnUnreachableStateIsAnInternalError) {
  ts *system = encoded_ts(kInternalStartText);
  bdd_handle later = run_states(system, {1});
  bdd_handle start = hold(bdd_retain(mgr, system->initial));
  lsList trace = lsCreate();
  EXPECT_EXIT(ts_shortest_trace(system, later, start, trace), testing::ExitedWithCode(1),
              "INTERNAL ERROR: shortest trace: the state is not reachable");
  lsDestroy(trace, nullptr);
}

TEST_F(IrreducibleTest, TracesLeadToEveryEnteredConflictShortestFirst) {
  ts *system = conflicting_ring();
  open_log();
  testing::internal::CaptureStderr();
  csc_print_conflict_traces(system);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(log_text(), "\nTraces to CSC conflicts:\n###\n  a+ ( a b'* )\n  a+ b+ b- ( a* b' )\n###\n");
}

TEST_F(IrreducibleTest, TracesWarnWithoutLogOrWithoutConflicts) {
  ts *system = conflicting_ring();
  testing::internal::CaptureStderr();
  csc_print_conflict_traces(system);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Warning: Generate the log file for details about traces to CSC conflicts.\n");
  set_conflicts(system, {});
  open_log();
  testing::internal::CaptureStderr();
  csc_print_conflict_traces(system);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: no CSC conflicts exist (no traces generated).\n");
  EXPECT_EQ(log_text(), "");
}

TEST_F(IrreducibleTest, InitialConflictStateWithoutPredecessorGetsAnEmptyTrace) {
  ts *system = encoded_ts(kPrefixText, false);
  // Every state of the start shares its code with one of the loop: s0
  // (00) with s4, s1 (01) with s7, s2 (11) with s6, s3 (10) with s5.
  std::vector<std::pair<bdd_handle, bdd_handle>> pairs;
  for (auto [k, l] : {std::pair{0, 4}, {1, 7}, {2, 6}, {3, 5}})
    pairs.emplace_back(run_states(system, {k}), run_states(system, {l}));
  set_conflicts(system, pairs);
  open_log();
  csc_print_conflict_traces(system);
  EXPECT_EQ(log_text(), "\nTraces to CSC conflicts:\n###\n  ( a' b'* )\n###\n");
}

TEST_F(IrreducibleTest, InitialStateMovesPastEnabledInternalEvents) {
  ts *system = encoded_ts(kInternalRingText);
  bdd_handle after_x = run_states(system, {1});
  bdd_handle reachable = hold(bdd_retain(mgr, system->reachable));
  EXPECT_EQ(ts_advance_initial_state(system), 1);
  EXPECT_EQ(system->initial, after_x);
  EXPECT_EQ(system->reachable, reachable);
}

TEST_F(IrreducibleTest, InitialStateAdvanceDropsStatesNoLongerReachable) {
  ts *system = encoded_ts(kInternalStartText);
  bdd_handle loop = run_states(system, {1, 2});
  EXPECT_EQ(ts_advance_initial_state(system), 1);
  EXPECT_EQ(system->reachable, loop);
  const int rise = event_named(system, "x+");
  ASSERT_GE(rise, 0);
  EXPECT_TRUE(tc_is_zero(system->firing[rise]));
  EXPECT_TRUE(tc_is_zero(tc_er(system, rise)));
}

TEST_F(IrreducibleTest, InitialStateStaysWhenNothingInternalFiresOrInternalEventsLoop) {
  for (const char *text : {kRingText, kInternalLoopText}) {
    SCOPED_TRACE(text);
    ts *system = encoded_ts(text);
    // Released before the next ts resets the references.
    bdd_handle initial = bdd_retain(mgr, system->initial);
    EXPECT_EQ(ts_advance_initial_state(system), 0);
    EXPECT_EQ(system->initial, initial);
    bdd_free(mgr, initial);
  }
}

}  // namespace
