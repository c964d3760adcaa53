// The -topt paths of the gate solutions: relaxed and timed complex gates,
// timed states and timing assumptions of the evaluation, and their lines
// in the listing.
#include "csc/csc.h"
#include "logic_fixture.h"

namespace {

class TimedGateTest : public LogicTest {
 protected:
  void SetUp() override {
    LogicTest::SetUp();
    kvn_opts.keep = true;
    kvn_opts.topt = true;
  }
  void TearDown() override {
    if (candidates != nullptr) timing_candidates_free(candidates);
    LogicTest::TearDown();
  }
  // The ts of the text with the given timing lines.
  ts *timed_ts(const std::string &text, const std::string &timing) {
    std::string full = text;
    full.insert(full.rfind(".end"), timing);
    return encoded_ts(full);
  }
  bdd_handle var(ts *system, const char *name) { return signal_var(system, signal_named(system, name)); }
  timing_candidates *candidates = nullptr;
};

// x+ waits for nothing but counts as enabled before a+ fires.
inline const char *kHandshake =
    ".model hs\n.inputs a\n.outputs x\n.graph\na+ x+\nx+ a-\na- x-\nx- a+\n.marking {<x-,a+>}\n.end\n";

TEST_F(TimedGateTest, RelaxedCoverOfAnEarlyEnabledGate) {
  // c+ counts as enabled where b+ leads into its excitation region (a b'
  // c'): c = a is accepted, as the state 100 is left only into ER(c+).
  ts *system = timed_ts(kAndText, ".time c+ > b+\n");
  astg_signal *c = signal_named(system, "c");
  lsList list = lsCreate();
  syn_complex_gate_solutions(system, c, list);
  std::vector<gate_solution *> solutions = items_of<gate_solution *>(list);
  ASSERT_EQ(solutions.size(), 2u);
  EXPECT_EQ(solutions[0]->set, AND(var(system, "a"), var(system, "b")));
  EXPECT_EQ(solutions[0]->transistors, 8);
  EXPECT_EQ(solutions[1]->set, var(system, "a"));
  EXPECT_EQ(solutions[1]->transistors, 4);
  lsDestroy(list, gate_solution_free);

  // Without -topt the plain cover stands alone.
  kvn_opts.topt = false;
  list = lsCreate();
  syn_complex_gate_solutions(system, c, list);
  EXPECT_EQ(lsLength(list), 1);
  lsDestroy(list, gate_solution_free);
}

TEST_F(TimedGateTest, TimedCoverTakesTheEarlyCodesAsExcited) {
  ts *system = timed_ts(kHandshake, ".time x+ > a+\n");
  lsList list = lsCreate();
  syn_timed_complex_gate_solutions(system, signal_named(system, "x"), list);
  std::vector<gate_solution *> solutions = items_of<gate_solution *>(list);
  ASSERT_EQ(solutions.size(), 1u);
  // On-set 10, 11 and the early code 00 (a x).
  EXPECT_EQ(solutions[0]->set, OR(var(system, "a"), NOT(var(system, "x"))));
  EXPECT_EQ(solutions[0]->transistors, 8);
  lsDestroy(list, gate_solution_free);
}

TEST_F(TimedGateTest, EvaluationFindsTheEarlyEnablingAssumption) {
  ts *system = timed_ts(kHandshake, ".time x+ > a+\n");
  astg_signal *x = signal_named(system, "x");
  candidates = timing_candidates_new(system);
  bdd_handle a = var(system, "a");
  gate_solution *timed = gate_solution_new(system, x, OR(a, NOT(var(system, "x"))), nullptr, 0);
  gate_solution_evaluate(system, timed, candidates);
  EXPECT_EQ(timed->timed_states, system->reachable);
  ASSERT_NE(timed->conc_reductions, nullptr);
  EXPECT_EQ(lsLength(timed->conc_reductions), 0);
  ASSERT_NE(timed->conc_assumptions, nullptr);
  EXPECT_EQ(lsLength(timed->conc_assumptions), 0);
  ASSERT_NE(timed->early_enabling, nullptr);
  EXPECT_EQ(items_of<lsGeneric>(timed->early_enabling),
            (std::vector<lsGeneric>{st_int_key(event_named(system, "a+")), st_int_key(event_named(system, "x+"))}));
  // Negative in its own output: x = a + x' needs its feedback.
  EXPECT_EQ(timed->self_dependent, 1);

  gate_solution *plain = gate_solution_new(system, x, a, nullptr, 0);
  gate_solution_evaluate(system, plain, candidates);
  EXPECT_EQ(lsLength(plain->early_enabling), 0);
  EXPECT_EQ(lsLength(plain->conc_assumptions), 0);

  gate_solution_free(plain);
  gate_solution_free(timed);
}

TEST_F(TimedGateTest, ListingShowsTheAssumptions) {
  ts *system = timed_ts(kHandshake, ".time x+ > a+\n");
  astg_signal *x = signal_named(system, "x");
  candidates = timing_candidates_new(system);
  bdd_handle timed_function = OR(var(system, "a"), NOT(var(system, "x")));
  x->gate_solutions = lsCreate();
  lsNewEnd(x->gate_solutions, gate_solution_new(system, x, timed_function, nullptr, 0), LS_NH);
  std::string log = listed_log(system, candidates);
  // x- leads into 00, from where a+ excites x+; the n chain a' x has its
  // trigger a' at the output (R 2, input inverter 4.125 x P1/P2).
  EXPECT_EQ(log,
            "======================\n"
            "# Gates for signal x #\n"
            "======================\n"
            "\n"
            "x = " + written([&](FILE *stream) { bdd_print_sop(stream, timed_function); }) + "\n"
            "*** Warning: gate with self-dependencies\n"
            "(a pair of inverters probably needed for the feedback)\n"
            "  > triggers(SET):     x- -> x+\n"
            "  > triggers(RESET):   a- -> x-\n"
            "  > 4 transistors (2 n, 2 p) + 1 inverters\n"
            "  > Estimated delay: rising = 15.83, falling = 25.88\n"
            "  > Timing assumptions (early enabling):  a+<x+\n"
            "\n");

  // Assumption lists the search could not give, and pairs of each kind.
  gate_solution *s = gate_solution_new(system, x, timed_function, nullptr, 0);
  lsDestroy(s->conc_reductions, nullptr);
  s->conc_reductions = nullptr;
  lsDestroy(s->conc_assumptions, nullptr);
  s->conc_assumptions = nullptr;
  lsDestroy(s->early_enabling, nullptr);
  s->early_enabling = lsCreate();
  lsDestroy(x->gate_solutions, gate_solution_free);
  x->gate_solutions = lsCreate();
  lsNewEnd(x->gate_solutions, s, LS_NH);
  // The evaluation leaves the lists alone without -topt.
  kvn_opts.topt = false;
  log = listed_log(system, nullptr);
  EXPECT_NE(log.find("  > *** Warning: could not calculate concurrency reduction\n"
                     "  > *** Warning: could not calculate timing constraints for this solution\n"
                     "\n"),
            std::string::npos);
  EXPECT_EQ(log.find("Speed independent"), std::string::npos);

  s = gate_solution_new(system, x, timed_function, nullptr, 0);
  const int a_up = event_named(system, "a+"), x_up = event_named(system, "x+");
  for (lsList list : {s->conc_reductions, s->conc_assumptions}) {
    lsNewEnd(list, st_int_key(a_up), LS_NH);
    lsNewEnd(list, st_int_key(x_up), LS_NH);
    lsNewEnd(list, st_int_key(x_up), LS_NH);
    lsNewEnd(list, st_int_key(a_up), LS_NH);
  }
  lsDestroy(x->gate_solutions, gate_solution_free);
  x->gate_solutions = lsCreate();
  lsNewEnd(x->gate_solutions, s, LS_NH);
  log = listed_log(system, nullptr);
  EXPECT_NE(log.find("  > Concurrency reduction:  a+==>x+  x+==>a+\n"
                     "  > Timing assumptions (concurrency):  a+<x+  x+<a+\n"
                     "\n"),
            std::string::npos);
  lsDestroy(x->gate_solutions, gate_solution_free);
  x->gate_solutions = nullptr;
}

TEST_F(TimedGateTest, GateThatCutsStatesNeedsConcurrencyReductions) {
  // A gate that never raises b: from 10 (a b) nothing fires, so 11 and 01
  // become unreachable, and no assumption of this sequential
  // specification explains that.
  ts *system = timed_ts(kBufText, "");
  astg_signal *b = signal_named(system, "b");
  candidates = timing_candidates_new(system);
  gate_solution *s = gate_solution_new(system, b, bdd_const_zero(kvn_bdd_mgr), nullptr, 0);
  testing::internal::CaptureStderr();
  gate_solution_evaluate(system, s, candidates);
  const std::string errors = testing::internal::GetCapturedStderr();
  bdd_handle kept = hold(bdd_conjunction(kvn_bdd_mgr, system->reachable, NOT(var(system, "b"))));
  EXPECT_EQ(s->timed_states, kept);
  EXPECT_EQ(s->conc_reductions, nullptr);
  EXPECT_NE(errors.find("Warning: could not find satisfying timing constraints\n"), std::string::npos);
  ASSERT_NE(s->conc_assumptions, nullptr);
  EXPECT_EQ(lsLength(s->conc_assumptions), 0);
  gate_solution_free(s);
}

}  // namespace
