// Gate selection and the selected-circuit report: the best gate without
// -selckt, the dialogue of -selckt (range errors, over-long and empty
// lines, a signal with one gate, the end of input), the decomposition
// solution of a complex gate and of a generalized C-element, a signal left
// without gates, and the report, plain and with -topt.
#include "csc/csc.h"
#include "dec_fixture.h"

namespace {

// Standard input reads `text` until the object goes.
struct stdin_text {
  const std::string path = logic_temp_path("kolvane_selckt_input");
  explicit stdin_text(const std::string &text) {
    // Written and closed before standard input opens it, so the text is on disk by the time it is
    // read.
    FILE *file = std::fopen(path.c_str(), "w");
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    // Reopening the stream also drops buffered input and an end-of-file mark left by an earlier
    // reader.
    EXPECT_NE(std::freopen(path.c_str(), "r", stdin), nullptr);
  }
  ~stdin_text() {
    // Standard input leaves the file before it is removed; later reads meet an immediate end of
    // input.
    EXPECT_NE(std::freopen("/dev/null", "r", stdin), nullptr);
    std::remove(path.c_str());
  }
};

// Written to standard error once, ahead of the questions, and also when no signal needs one.
const char *kBanner =
    "\n==========================================\n"
    "Interactive selection of gates:\n"
    "See the solutions in the file kolvane.log\n"
    "==========================================\n\n";

// Tests run prepare, then select, then look at `chosen` and at the signals' lists. The selection
// moves the picked gate solutions to `chosen` and leaves a decomposition solution in each signal's
// list, so the two need different free functions.
class GateSelectTest : public DecTest {
 protected:
  void SetUp() override {
    DecTest::SetUp();
    internal_gc_library();
  }
  void TearDown() override {
    if (chosen != nullptr) lsDestroy(chosen, gate_solution_free);
    if (system != nullptr) {
      for (astg_signal *signal : items_of<astg_signal *>(system->signals)) {
        // Assumes that the selection has finished. A test that stops earlier with gate solutions
        // still in a list has to free them itself, since this call takes the entries for
        // decomposition solutions.
        if (signal->gate_solutions != nullptr) lsDestroy(signal->gate_solutions, dec_solution_free);
        signal->gate_solutions = nullptr;
      }
    }
    DecTest::TearDown();
  }
  // The gate flow up to the selection: solutions listed (log off).
  void prepare(const char *text) {
    // Options that shape the gates, such as gc, must be set before this call; -selckt matters to
    // the selection and can be set after it.
    system = encoded_ts(text);
    dec_init();
    for (astg_signal *signal : items_of<astg_signal *>(system->signals)) {
      if (signal->type == ASTG_INPUT) continue;
      // The list must exist first, as the next call adds its solutions to it.
      signal->gate_solutions = lsCreate();
      syn_gates_for_signal(system, signal, 0);
    }
    syn_list_solutions(system, nullptr);
  }
  // The selection with what it writes on standard error.
  std::string select() {
    testing::internal::CaptureStderr();
    // The returned list belongs to the fixture until the teardown frees it or the report takes it
    // over.
    chosen = syn_select_gates_interactively(system);
    return testing::internal::GetCapturedStderr();
  }
  // The one decomposition solution the signal's list holds now.
  dec_solution *decomposition_of(const char *name) {
    lsList list = signal_named(system, name)->gate_solutions;
    EXPECT_EQ(lsLength(list), 1);
    // The cast is unchecked: before the selection the same list holds gate solutions, so this is
    // valid only after it.
    return items_of<dec_solution *>(list)[0];
  }
  bdd_handle var(const char *name) { return signal_var(system, signal_named(system, name)); }
  std::string log_of_report(timing_candidates *candidates) {
    const std::string path = logic_temp_path("kolvane_select_test.log");
    kvn_log_file = kvn_open_write(path.c_str());
    syn_print_selected_circuit(system, chosen, candidates);
    // The report consumes the list, so the pointer is cleared to keep the teardown from freeing it
    // twice.
    chosen = nullptr;
    // Closing flushes the log, so the file is complete when it is read back.
    std::fclose(kvn_log_file);
    kvn_log_file = nullptr;
    const std::string text = file_text(path);
    std::remove(path.c_str());
    return text;
  }

  ts *system = nullptr;
  lsList chosen = nullptr;
};

TEST_F(GateSelectTest, BestGateBecomesABufferOfItsFunction) {
  prepare(kAndText);
  EXPECT_EQ(select(), "");
  ASSERT_EQ(lsLength(chosen), 1);
  // The inverted gate ranks first; it is a buffer of a b all the same.
  gate_solution *gate = items_of<gate_solution *>(chosen)[0];
  EXPECT_EQ(gate->output_inverter, 1);
  dec_solution *s = decomposition_of("c");
  // The buffer gets the whole function a b as its first input, so the later decomposition starts
  // from the complete gate. The inverter has been resolved: the function is c's, not c's
  // complement.
  bdd_handle ab = AND(var("a"), var("b"));
  EXPECT_EQ(s->gate_class, dec_class_buffer);
  EXPECT_EQ(s->function, ab);
  EXPECT_EQ(s->inputs[0], ab);
}

TEST_F(GateSelectTest, AnswersOutOfRangeAreAskedAgain) {
  prepare(kAndText);
  kvn_opts.selckt = true;
  // The range is 1..2, so 0 and 3 fall just outside on either side and 2 is accepted.
  stdin_text input("0\n3\n2\n");
  // The prompt ends without a newline, so with input from a file the error follows it on the same
  // line.
  EXPECT_EQ(select(), std::string(kBanner) +
                          "Gate for signal c [1-2]: "
                          "*** Error: the range for the gate number is 1..2. Try again.\n"
                          "Gate for signal c [1-2]: "
                          "*** Error: the range for the gate number is 1..2. Try again.\n"
                          "Gate for signal c [1-2]: ");
  // The second gate is the plain one.
  EXPECT_EQ(items_of<gate_solution *>(chosen)[0]->output_inverter, 0);
  dec_solution *s = decomposition_of("c");
  EXPECT_EQ(s->gate_class, dec_class_buffer);
  EXPECT_EQ(s->inputs[0], AND(var("a"), var("b")));
}

TEST_F(GateSelectTest, LinesWithoutANumberOrTooLongAreOutOfRange) {
  prepare(kAndText);
  kvn_opts.selckt = true;
  // A line without a number counts as out of range. The 300 digits draw a single error, so the
  // rest of an over-long line is discarded rather than read as further answers, and the 1 after it
  // is taken.
  stdin_text input("x\n" + std::string(300, '9') + "\n1\n");
  const std::string error = "*** Error: the range for the gate number is 1..2. Try again.\n";
  EXPECT_EQ(select(), std::string(kBanner) + "Gate for signal c [1-2]: " + error + "Gate for signal c [1-2]: " +
                          error + "Gate for signal c [1-2]: ");
  EXPECT_EQ(items_of<gate_solution *>(chosen)[0]->output_inverter, 1);
}

TEST_F(GateSelectTest, SignalWithOneGateIsNotAsked) {
  prepare(kBufText);
  kvn_opts.selckt = true;
  // Any attempt to read an answer would meet the end of input and be fatal, so passing shows that
  // nothing was read.
  stdin_text input("");
  EXPECT_EQ(select(), kBanner);
  EXPECT_EQ(decomposition_of("b")->inputs[0], var("a"));
}

TEST_F(GateSelectTest, EndOfInputIsFatal) {
  prepare(kAndText);
  kvn_opts.selckt = true;
  // The 0 uses up the only line, so the second prompt finds the end of input.
  stdin_text input("0\n");
  const logic_outcome outcome = logic_run_to_fatal_end([this] { chosen = syn_select_gates_interactively(system); });
  EXPECT_EQ(outcome.status, 1);
  const std::string prompt = "Gate for signal c [1-2]: ";
  EXPECT_EQ(outcome.err, std::string(kBanner) + prompt +
                             "*** Error: the range for the gate number is 1..2. Try again.\n" + prompt +
                             "*** FATAL ERROR: no answer for the gate of signal c (end of input)\n");
  // The run ended before c's gates became a decomposition solution.
  astg_signal *c = signal_named(system, "c");
  // These are still gate solutions; freeing them here and clearing the pointer keeps the teardown
  // from treating them as decomposition solutions.
  lsDestroy(c->gate_solutions, gate_solution_free);
  c->gate_solutions = nullptr;
}

TEST_F(GateSelectTest, SignalWithoutGatesIsFatal) {
  prepare(kBufText);
  astg_signal *b = signal_named(system, "b");
  lsDestroy(b->gate_solutions, gate_solution_free);
  // An existing but empty list is the case under test. With -selckt off there is no banner, so the
  // error is the whole output.
  b->gate_solutions = lsCreate();
  const logic_outcome outcome = logic_run_to_fatal_end([this] { chosen = syn_select_gates_interactively(system); });
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "*** FATAL ERROR: Could not find a valid implementation for signal b.\n\n");
}

TEST_F(GateSelectTest, GeneralizedCElementKeepsSetAndReset) {
  // Set before the gates are computed, because it is what makes memory elements available.
  kvn_opts.gc = true;
  prepare(kCelemText);
  select();
  gate_solution *gate = items_of<gate_solution *>(chosen)[0];
  ASSERT_EQ(gate->memory, 1);
  // Which function raises c depends on the inverter, so the test accepts either variant and
  // compares the resulting pull-up and pull-down.
  bdd_handle up = gate->output_inverter ? gate->reset : gate->set;
  bdd_handle down = gate->output_inverter ? gate->set : gate->reset;
  bdd_handle a = var("a"), b = var("b"), c = var("c");
  EXPECT_EQ(up, AND(a, b));
  EXPECT_EQ(down, AND(NOT(a), NOT(b)));
  dec_solution *s = decomposition_of("c");
  EXPECT_EQ(s->gate_class, dec_class_gc);
  // The next state is set or held: a b raises c, and c stays high as long as the reset a' b' is
  // false, which is a + b.
  EXPECT_EQ(s->function, OR(AND(a, b), AND(c, OR(a, b))));
  EXPECT_EQ(s->inputs[0], up);
  EXPECT_EQ(s->inputs[1], down);
  EXPECT_EQ(s->input_sip[0], 0);
  EXPECT_EQ(s->input_sip[1], 0);
}

TEST_F(GateSelectTest, ReportListsTheChosenGates) {
  prepare(kBufText);
  select();
  // Without timing candidates the report ends after the gates; the line on speed independence that
  // the listing prints is absent.
  EXPECT_EQ(log_of_report(nullptr),
            "====================\n"
            "| Selected circuit |\n"
            "====================\n"
            "\n"
            "b = a\n"
            "  > triggers(SET):     a+ -> b+\n"
            "  > triggers(RESET):   a- -> b-\n"
            "  > 2 transistors (1 n, 1 p) + 1 inverters\n"
            "  > Estimated delay: rising = 19.33, falling = 16.00\n");
}

// x+ counts as enabled before a+ fires: the timed gate x = a + x' needs the
// early-enabling assumption, the plain gate x = a none.
TEST_F(GateSelectTest, TimingReportListsTheAssumptionsOfTheCircuit) {
  kvn_opts.keep = true;
  kvn_opts.topt = true;
  system = encoded_ts(".model hs\n.inputs a\n.outputs x\n.graph\na+ x+\nx+ a-\na- x-\nx- a+\n"
                      ".marking {<x-,a+>}\n.time x+ > a+\n.end\n");
  astg_signal *x = signal_named(system, "x");
  timing_candidates *candidates = timing_candidates_new(system);
  const std::string banner =
      "\n===============================================\n"
      "| Timing assumptions for the selected circuit |\n"
      "===============================================\n\n";
  // Written as ax, the states run 00, 10, 11, 01. Both functions give 1, 1, 0 on the last three;
  // on 00 a + x' gives 1 and a gives 0, so the timed gate may raise x before a+ fires.
  bdd_handle timed_function = OR(var("a"), NOT(var("x")));
  chosen = lsCreate();
  lsNewEnd(chosen, gate_solution_new(system, x, timed_function, nullptr, 0), LS_NH);
  std::string log = log_of_report(candidates);
  // The frame around "Selected circuit" is 20 signs wide, so looking for 30 skips it and finds the
  // timing banner. The comparison runs to the end of the log, so nothing may follow the
  // assumptions.
  EXPECT_EQ(log.substr(log.find("\n" + std::string(30, '='))), banner + "Timing assumptions (early enabling):  a+<x+\n");

  // A new list is needed because the first report consumed the other one; the candidates are
  // reused and remain the test's to free.
  chosen = lsCreate();
  lsNewEnd(chosen, gate_solution_new(system, x, var("a"), nullptr, 0), LS_NH);
  log = log_of_report(candidates);
  EXPECT_EQ(log.substr(log.find("\n" + std::string(30, '='))), banner + "Speed independent (no timing assumptions)\n");
  timing_candidates_free(candidates);
}

}  // namespace
