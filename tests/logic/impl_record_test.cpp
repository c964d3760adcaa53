// Implementation records: the three forms made from a signal's first usable
// decomposition solution (usability of collapsed and multi-input solutions,
// acknowledger lists never made), the don't-care and on-sets, the complex
// gate without a usable solution (an internal error when the signal has
// none either), the release that clears the signals;
// and the stabilisation of the initial state (stable, chain of internal
// events, output enabled, loop of internal events, rejected end state).
#include "dec_fixture.h"

namespace {

// Each case appends solutions to the list of c, runs cover() and checks the record found there.
// The list owns the solutions, so a case frees none of them itself, and the order of appending is
// the order in which they are tried.
class ImplRecordTest : public DecTest {
 protected:
  void SetUp() override {
    DecTest::SetUp();
    internal_gc_library();
    system = encoded_ts(kAndText);
    dec_init();
    a_signal = signal_named(system, "a");
    c_signal = signal_named(system, "c");
    a = signal_var(system, a_signal);
    b = signal_var(system, signal_named(system, "b"));
    c = signal_var(system, c_signal);
    c_signal->gate_solutions = lsCreate();
  }
  // The solutions go first and the pointer is cleared, so that the base teardown does not meet a
  // list already destroyed. The records are released while the system that holds their signals
  // still exists.
  void TearDown() override {
    lsDestroy(c_signal->gate_solutions, dec_solution_free);
    c_signal->gate_solutions = nullptr;
    syn_free_implementations(system);
    DecTest::TearDown();
  }
  // Solutions appended to c's list.
  dec_solution *gate(gate_class *cls, bdd_handle x, bdd_handle y = nullptr) {
    // A one-input gate leaves the second slot null.
    bdd_handle inputs[2] = {x, y};
    return dec_solution_from_gate(system, c_signal, cls, inputs, c_signal->gate_solutions);
  }
  // The inner function is a b and the outer one is written over pin(1) and c. A null list stands
  // for acknowledgers that were never made, which rules the solution out.
  dec_solution *collapsed(lsList ackers) {
    dec_solution *s =
        dec_solution_collapsed(system, c_signal, AND(a, b), OR(pin(1), c), c_signal->gate_solutions);
    s->input_ackers[0] = ackers;
    return s;
  }
  static lsList list_of(std::vector<astg_signal *> signals) {
    lsList list = lsCreate();
    for (astg_signal *signal : signals) lsNewEnd(list, signal, LS_NH);
    return list;
  }
  // The signal keeps the record, so the returned pointer is stale after syn_free_implementations.
  impl_record *cover() {
    syn_decomposed_cover(system, c_signal);
    return static_cast<impl_record *>(c_signal->impl);
  }

  ts *system = nullptr;
  astg_signal *a_signal = nullptr, *c_signal = nullptr;
  bdd_handle a = nullptr, b = nullptr, c = nullptr;
};

TEST_F(ImplRecordTest, OneInputGateGivesASingleFunction) {
  gate(dec_class_buffer, AND(a, b));
  impl_record *record = cover();
  ASSERT_NE(record, nullptr);
  // The codes 001 and 101 are never reached.
  EXPECT_EQ(record->dont_care, AND(NOT(b), c));
  EXPECT_EQ(record->function, AND(a, b));
  // The product a b never meets the don't-care set b' c, so taking that set away leaves the
  // function whole.
  EXPECT_EQ(record->on_set, AND(a, b));
  EXPECT_EQ(record->literals, 2);
  EXPECT_EQ(record->support, 2);
  EXPECT_EQ(record->multi_input, 0);
  EXPECT_EQ(record->pair, 0);
  EXPECT_EQ(record->gate_class, nullptr);
  EXPECT_EQ(record->input_functions, nullptr);
}

TEST_F(ImplRecordTest, TwoInputGateKeepsItsInputs) {
  // The NAND of a' and b' + c is a + b c', the function expected below.
  dec_solution *s = gate(dec_class_nand, NOT(a), OR(NOT(b), c));
  // Only the second input is marked, so a record that swapped or merged the two flags would fail.
  s->input_sip[1] = 1;
  impl_record *record = cover();
  EXPECT_EQ(record->multi_input, 1);
  EXPECT_EQ(record->pair, 0);
  EXPECT_EQ(record->gate_class, dec_class_nand);
  EXPECT_EQ(record->function, OR(a, AND(b, NOT(c))));
  // The on-set leaves out the don't-care codes: a + b c' covers 101 (a b c), which is never
  // reached, so 100, 110, 111 and 010 remain.
  EXPECT_EQ(record->on_set, AND(OR(a, AND(b, NOT(c))), NOT(AND(NOT(b), c))));
  EXPECT_EQ(record->input_functions[0], NOT(a));
  EXPECT_EQ(record->input_functions[1], OR(NOT(b), c));
  EXPECT_EQ(record->input_sip[0], 0);
  EXPECT_EQ(record->input_sip[1], 1);
  // Literals stay at 0 here, whereas the single-function record counts them.
  EXPECT_EQ(record->literals, 0);
}

TEST_F(ImplRecordTest, CollapsedPairTakesTheOuterMatch) {
  // One acknowledger for the inner function is enough to make the pair usable.
  dec_solution *s = collapsed(list_of({a_signal}));
  // Index 1 belongs to the outer function, and its match becomes the gate class of the record.
  s->input_matches[1] = dec_class_nor;
  s->input_sip[0] = 1;
  impl_record *record = cover();
  EXPECT_EQ(record->pair, 1);
  EXPECT_EQ(record->multi_input, 0);
  EXPECT_EQ(record->gate_class, dec_class_nor);
  EXPECT_EQ(record->input_functions[0], AND(a, b));
  EXPECT_EQ(record->input_functions[1], OR(pin(1), c));
  EXPECT_EQ(record->input_sip[0], 1);
  EXPECT_EQ(record->input_sip[1], 0);
}

TEST_F(ImplRecordTest, FirstUsableSolutionIsTaken) {
  collapsed(nullptr);                               // no acknowledger list
  collapsed(list_of({a_signal, c_signal}));         // two acknowledgers
  dec_solution *shared = gate(dec_class_nand, NOT(a), NOT(b));
  // One input with two acknowledgers spoils the whole gate, even though nothing is set for the
  // other input.
  shared->input_ackers[1] = list_of({a_signal, c_signal});
  // No acknowledger list is set on this gate, yet it is usable: a missing list rules out a
  // collapsed solution but not a multi-input one. Its class differs from that of the NAND before
  // it, so the check on the class shows which one was taken.
  dec_solution *unevaluated = gate(dec_class_nor, NOT(a), NOT(b));
  impl_record *record = cover();
  EXPECT_EQ(record->gate_class, dec_class_nor);
  EXPECT_EQ(record->function, unevaluated->function);
}

// Without a usable solution the signal keeps the complex gate that the
// gate flow would select for it (c = a b), and a warning names it.
TEST_F(ImplRecordTest, NoUsableSolutionFallsBackToTheComplexGate) {
  collapsed(nullptr);
  dec_solution *shared = gate(dec_class_nand, NOT(a), NOT(b));
  shared->input_ackers[0] = list_of({a_signal, c_signal});
  testing::internal::CaptureStderr();
  impl_record *record = cover();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: Signal c is implemented as a complex gate.\n");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->function, AND(a, b));
  EXPECT_EQ(record->on_set, AND(a, b));
  EXPECT_EQ(record->dont_care, AND(NOT(b), c));
  EXPECT_EQ(record->literals, 2);
  EXPECT_EQ(record->support, 2);
  EXPECT_EQ(record->multi_input, 0);
  EXPECT_EQ(record->pair, 0);
  EXPECT_EQ(record->gate_class, nullptr);
  EXPECT_EQ(record->input_functions, nullptr);
}

// A signal with CSC conflicts has no complex gate either: nothing can
// implement it.
TEST_F(ImplRecordTest, NoUsableSolutionNorComplexGateIsAnInternalError) {
  // Codes 10 and 11 (a b) each occur twice with different demands on b: 10 enables b+ after a+/1
  // but is left by a-/2 after b-, and 11 is left by a-/1 after b+ but enables b- after a+/2. No
  // function of a and b can satisfy both.
  ts *conflict = encoded_ts(
      ".model conflict\n.inputs a\n.outputs b\n.graph\n"
      "a+/1 b+\nb+ a-/1\na-/1 a+/2\na+/2 b-\nb- a-/2\na-/2 a+/1\n"
      ".marking {<a-/2,a+/1>}\n.end\n");
  astg_signal *b_signal = signal_named(conflict, "b");
  // The list stays empty, so there is no decomposition to try before the complex gate. The fixture
  // clears only the list of c, hence the cleanup at the end of this case.
  b_signal->gate_solutions = lsCreate();
  const logic_outcome outcome = logic_run_captured([&] { syn_decomposed_cover(conflict, b_signal); });
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "*** INTERNAL ERROR: cannot find an implementation for signal b\n");
  lsDestroy(b_signal->gate_solutions, nullptr);
  b_signal->gate_solutions = nullptr;
}

TEST_F(ImplRecordTest, ReleaseClearsTheRecords) {
  gate(dec_class_buffer, a);
  cover();
  // Raised only after the first cover, so the captured text comes from the second call alone,
  // which meets a signal that already has a record.
  kvn_opts.debug = 2;
  testing::internal::CaptureStderr();
  syn_decomposed_cover(system, c_signal);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "|>     Decomposed cover for signal c ...\n");
  syn_free_implementations(system);
  // The teardown releases the same system again, so a release must also accept signals already
  // cleared.
  EXPECT_EQ(c_signal->impl, nullptr);
}

// ---------------------------------------------------------------- stabilisation

class StabilizeTest : public LogicTest {
 protected:
  // Runs the stabilisation of the text's ts; returns its result, what it
  // wrote on standard error and whether the initial state stayed.
  struct outcome {
    int result;
    std::string err;
    bool unchanged;
  };
  outcome stabilize(const std::string &text) {
    system = encoded_ts(text);
    // A reference of its own keeps the old handle valid if the stabilisation replaces the initial
    // state. Otherwise the comparison below could meet a freed or reused handle.
    bdd_handle before = bdd_retain(kvn_bdd_mgr, system->initial);
    testing::internal::CaptureStderr();
    const int result = syn_stabilize_initial_state(system);
    const outcome done{result, testing::internal::GetCapturedStderr(), system->initial == before};
    bdd_free(kvn_bdd_mgr, before);
    return done;
  }
  // Starting from the reachable set keeps unreachable codes out. A signal not named stays free, so
  // the result is one code only when every signal is given.
  bdd_handle code(std::initializer_list<std::pair<const char *, bool>> values) {
    bdd_handle f = system->reachable;
    for (const auto &[name, value] : values) {
      bdd_handle var = signal_var(system, signal_named(system, name));
      f = AND(f, value ? var : NOT(var));
    }
    return f;
  }
  ts *system = nullptr;
};

std::string with_marking(const char *graph, const char *marking) {
  return std::string(graph) + ".marking {" + marking + "}\n.end\n";
}

const char *kChainGraph =
    ".model chain\n.inputs a\n.internal x y\n.graph\na+ x+\nx+ y+\ny+ a-\na- x-\nx- y-\ny- a+\n";

TEST_F(StabilizeTest, ChainOfInternalEventsMovesTheStateTwoSteps) {
  // The token enables x+ in state 100 (a x y). Firing x+ gives 110 and y+ gives 111, where only
  // the input event a- is enabled, so the state is stable and the result is 1.
  const outcome result = stabilize(with_marking(kChainGraph, "<a+,x+>"));
  EXPECT_EQ(result.result, 1);
  EXPECT_EQ(system->initial, code({{"a", true}, {"x", true}, {"y", true}}));
}

// Each case leaves the initial state where it was.
struct staying_case {
  const char *name;
  std::string text;
  int result;
  const char *err;
};

TEST_F(StabilizeTest, InitialStatesThatStay) {
  // Staying put does not settle the result: it is 1 when the state is already stable, as in 000 of
  // the chain where only a+ waits, and 0 in the other cases. In the last case x+ could fire, but
  // it leads to a state that enables the output b+, so the move is given up. Only the loop, where
  // x and y keep switching without a, writes a warning.
  const std::vector<staying_case> cases = {
      {"stable", with_marking(kChainGraph, "<y-,a+>"), 1, ""},
      {"output enabled, no internal event",
       with_marking(".model buf\n.inputs a\n.outputs b\n.graph\na+ b+\nb+ a-\na- b-\nb- a+\n", "<a+,b+>"), 0, ""},
      {"internal events in a loop",
       with_marking(".model loop\n.inputs a\n.internal x y\n.graph\nx+ y+\ny+ x-\nx- y-\ny- x+\na+ a-\na- a+\n",
                    "<y-,x+> <a-,a+>"),
       0, "Warning: The circuit has an unstable loop of internal events.\n"},
      {"output enabled after the internal event",
       with_marking(".model rej\n.inputs a\n.outputs b\n.internal x\n.graph\na+ x+\nx+ b+\nb+ a-\na- x-\nx- b-\n"
                    "b- a+\n",
                    "<a+,x+>"),
       0, ""},
  };
  for (const staying_case &test : cases) {
    // Every pass builds a new system, and the name in each check tells which case failed.
    const outcome result = stabilize(test.text);
    EXPECT_EQ(result.result, test.result) << test.name;
    EXPECT_TRUE(result.unchanged) << test.name;
    EXPECT_EQ(result.err, test.err) << test.name;
  }
}

}  // namespace
