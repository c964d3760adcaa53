// Complex-gate solutions: the covers of the next-state function of buffer,
// inverter and AND specifications, their size estimates and the
// unreachable codes used as don't-care.
#include "logic_fixture.h"

namespace {

using ComplexGateTest = LogicTest;

TEST_F(ComplexGateTest, OneCoverPerSignalWithItsSize) {
  struct {
    const char *text;
    const char *output;
    std::function<bdd_handle(ts *)> expected;
    int transistors;
  } cases[] = {
      {kBufText, "b", [](ts *s) { return signal_var(s, signal_named(s, "a")); }, 4},
      // b = a' with an output inverter needs an input inverter too: 2 + 2 x 2.
      {kInvText, "b", [this](ts *s) { return NOT(signal_var(s, signal_named(s, "a"))); }, 6},
      // 001 and 101 (a b c) are unreachable: the cover is a b, not a b + b c.
      {kAndText, "c",
       [this](ts *s) { return AND(signal_var(s, signal_named(s, "a")), signal_var(s, signal_named(s, "b"))); }, 8},
  };
  for (auto &item : cases) {
    ts *system = encoded_ts(item.text);
    astg_signal *signal = signal_named(system, item.output);
    lsList list = lsCreate();
    syn_complex_gate_solutions(system, signal, list);
    ASSERT_EQ(lsLength(list), 1) << item.text;
    gate_solution *solution = items_of<gate_solution *>(list)[0];
    EXPECT_EQ(solution->set, item.expected(system));
    EXPECT_EQ(solution->reset, NOT(solution->set));
    EXPECT_EQ(solution->memory, 0);
    EXPECT_EQ(solution->output_inverter, 0);
    EXPECT_EQ(solution->signal, signal);
    EXPECT_EQ(solution->transistors, item.transistors);
    lsDestroy(list, gate_solution_free);
  }
}

TEST_F(ComplexGateTest, AppendsBehindWhatTheListHolds) {
  ts *system = encoded_ts(kCelemText);
  astg_signal *c = signal_named(system, "c");
  lsList list = lsCreate();
  gate_solution *earlier = gate_solution_new(system, c, bdd_const_one(kvn_bdd_mgr), nullptr, 0);
  lsNewEnd(list, earlier, LS_NH);
  syn_complex_gate_solutions(system, c, list);
  std::vector<gate_solution *> solutions = items_of<gate_solution *>(list);
  ASSERT_GE(solutions.size(), 2u);
  EXPECT_EQ(solutions[0], earlier);
  // c = a b + c (a + b): the majority function of a, b and c.
  bdd_handle a = signal_var(system, signal_named(system, "a"));
  bdd_handle b = signal_var(system, signal_named(system, "b"));
  bdd_handle x = signal_var(system, c);
  bdd_handle majority = OR(AND(a, b), AND(x, OR(a, b)));
  EXPECT_EQ(solutions[1]->set, majority);
  lsDestroy(list, gate_solution_free);
}

TEST_F(ComplexGateTest, RegionsAreKeptInTheSignalCache) {
  ts *system = encoded_ts(kBufText);
  astg_signal *b = signal_named(system, "b");
  bdd_handle er = syn_signal_region(system, b, syn_region::er, TS_KIND_RISING, true);
  EXPECT_EQ(syn_signal_region(system, b, syn_region::er, TS_KIND_RISING, true), er);
  // p(ER(b+)) is a b' over the codes.
  bdd_handle a = signal_var(system, signal_named(system, "a"));
  EXPECT_EQ(er, AND(a, NOT(signal_var(system, b))));
  // p(QR(b-)): b stable at 0 is a' b'.
  EXPECT_EQ(syn_signal_region(system, b, syn_region::qr, TS_KIND_FALLING, true),
            AND(NOT(a), NOT(signal_var(system, b))));
}

}  // namespace
