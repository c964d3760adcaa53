// The logic-synthesis driver: the gate flow end to end (complex gates and
// generalized C-elements: the log, the implementation records, the lists
// released; the timed pass of -topt on the restored state space), the
// insertion line of the decomposition flow and its solution listing; the
// decomposition flow inserting signals until a C-element is built of
// two-input gates; the room for one more signal under the minimiser's
// limit.
#include "csc/csc.h"
#include "dec_fixture.h"

namespace {

const char *kBufferGate =
    "b = a\n"
    "  > triggers(SET):     a+ -> b+\n"
    "  > triggers(RESET):   a- -> b-\n"
    "  > 2 transistors (1 n, 1 p) + 1 inverters\n"
    "  > Estimated delay: rising = 19.33, falling = 16.00\n";

class SynDriverTest : public DecTest {
 protected:
  void SetUp() override {
    DecTest::SetUp();
    internal_gc_library();
  }
  void TearDown() override {
    if (system != nullptr) syn_free_implementations(system);
    DecTest::TearDown();
  }
  // syn_logic_synthesis on the text's ts with a log of its own; returns
  // the log.
  std::string synthesize(const std::string &text) {
    system = encoded_ts(text);
    return synthesize_built();
  }
  std::string synthesize_built() {
    const std::string path = logic_temp_path("kolvane_driver_test.log");
    kvn_opts.log_name = path;
    kvn_log_file = kvn_open_write(path.c_str());
    syn_logic_synthesis(system);
    std::fclose(kvn_log_file);
    kvn_log_file = nullptr;
    const std::string text = file_text(path);
    std::remove(path.c_str());
    return text;
  }
  impl_record *record_of(const char *name) {
    return static_cast<impl_record *>(signal_named(system, name)->impl);
  }
  bdd_handle var(const char *name) { return signal_var(system, signal_named(system, name)); }
  ts *system = nullptr;
};

TEST_F(SynDriverTest, ComplexGateFlowListsSelectsAndRecords) {
  kvn_opts.cg = true;
  EXPECT_EQ(synthesize(kBufText), std::string("======================\n"
                                               "# Gates for signal b #\n"
                                               "======================\n"
                                               "\n") +
                                      kBufferGate +
                                      "  > Speed independent (no timing assumptions)\n"
                                      "\n"
                                      "====================\n"
                                      "| Selected circuit |\n"
                                      "====================\n"
                                      "\n" +
                                      kBufferGate);
  impl_record *record = record_of("b");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->function, var("a"));
  EXPECT_EQ(record->multi_input, 0);
  EXPECT_EQ(record->literals, 1);
  EXPECT_EQ(signal_named(system, "b")->gate_solutions, nullptr);
  EXPECT_EQ(signal_named(system, "a")->impl, nullptr);
}

TEST_F(SynDriverTest, GeneralizedCElementFlowRecordsSetAndReset) {
  kvn_opts.gc = true;
  const std::string log = synthesize(kCelemText);
  EXPECT_NE(log.find("======================\n# Gates for signal c #\n======================\n"), std::string::npos);
  EXPECT_NE(log.find("| Selected circuit |\n====================\n\n"
                     "SET(c')   = a' b'\n"
                     "RESET(c') = a b\n"
                     "[c] = c'        (output inverter)\n"),
            std::string::npos);
  impl_record *record = record_of("c");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->multi_input, 1);
  EXPECT_EQ(name_of(record->gate_class), "gC");
  EXPECT_EQ(record->input_functions[0], AND(var("a"), var("b")));
  EXPECT_EQ(record->input_functions[1], AND(NOT(var("a")), NOT(var("b"))));
}

TEST_F(SynDriverTest, TimedPassRestoresTheStateSpace) {
  kvn_opts.cg = true;
  kvn_opts.topt = true;
  kvn_opts.keep = true;
  system = encoded_ts(kBufText);
  bdd_handle reachable = hold(bdd_retain(kvn_bdd_mgr, system->reachable));
  const std::string log = synthesize_built();
  EXPECT_TRUE(kvn_opts.topt);
  EXPECT_EQ(system->reachable, reachable);
  EXPECT_NE(log.find("| Timing assumptions for the selected circuit |\n"), std::string::npos);
  ASSERT_NE(record_of("b"), nullptr);
  EXPECT_EQ(record_of("b")->function, var("a"));
}

TEST_F(SynDriverTest, InsertionLineNamesTheCellsAndTheKind) {
  system = encoded_ts(kAndText);
  bdd_handle ab = AND(var("a"), var("b"));
  const std::vector<std::pair<int, std::string>> kinds = {{0, "cplx. gate"}, {1, "or decomp."}, {2, "monot. cov."},
                                                          {3, "alg. decomp."}, {4, "bool. decomp."}, {5, ""},
                                                          {6, "shared"}, {7, ""}};
  for (const auto &[kind, text] : kinds) {
    EXPECT_EQ(written([&](FILE *stream) { syn_print_insertion(stream, ab, kind, nullptr); }),
              "Inserting new signal (" + text + "): a b\n")
        << kind;
  }
  lsList cells = lsCreate();
  lsNewEnd(cells, sip_candidate_new(signal_named(system, "c"), ab), LS_NH);
  lsNewEnd(cells, sip_candidate_new(signal_named(system, "a"), ab), LS_NH);
  EXPECT_EQ(written([&](FILE *stream) { syn_print_insertion(stream, ab, 6, cells); }),
            "Inserting new signal (acked by c a, shared): a b\n");
  lsDestroy(cells, sip_candidate_free);
}

TEST_F(SynDriverTest, SolutionListingHasOneBlockPerNonInputSignal) {
  system = encoded_ts(kAndText);
  dec_init();
  astg_signal *c = signal_named(system, "c");
  c->gate_solutions = lsCreate();
  bdd_handle inputs[1] = {AND(var("a"), var("b"))};
  dec_solution *s = dec_solution_from_gate(system, c, dec_class_buffer, inputs, c->gate_solutions);
  const std::string listing = written([&](FILE *stream) { syn_print_solution_lists(stream, system); });
  EXPECT_EQ(listing, "\n\nImplementations for signal c\n" + std::string(32, '=') + "\n" +
                         written([s](FILE *stream) { dec_print_solution(stream, s); }));
  lsDestroy(c->gate_solutions, dec_solution_free);
  c->gate_solutions = nullptr;
}

// Mapped onto NAND, NOR, inverter and buffer, the C-element needs new
// signals: each insertion is announced, named "map%d", internal, keeps
// the outputs semi-modular, and every non-input signal ends with an
// implementation record that computes its next value.
TEST_F(SynDriverTest, DecompositionFlowInsertsSignalsUntilTheGatesFit) {
  gatelib_free();
  library = gatelib_new(kvn_bdd_mgr, kvn_bdd_aux_vars);
  library->cost_per_literal = 1.0f;
  add_class(library->combinational_classes, "inv", 0, bdd_negation(kvn_bdd_mgr, pin(1)), 1, 1.0f);
  add_class(library->combinational_classes, "buf", 0, buffer_fn(), 1, 1.0f);
  add_class(library->combinational_classes, "nand2", 0, nand_fn(), 2, 2.0f);
  add_class(library->combinational_classes, "nor2", 0, bdd_negated_disjunction(kvn_bdd_mgr, pin(1), pin(2)), 2,
            2.0f);
  kvn_opt_decompose = 1;
  kvn_opts.tm_on = true;
  kvn_csc_solved = 1;
  system = encoded_ts(kCelemText);
  const int signals = lsLength(system->signals);
  testing::internal::CaptureStderr();
  synthesize_built();
  const std::string err = testing::internal::GetCapturedStderr();
  kvn_opt_decompose = 0;
  kvn_csc_solved = 0;

  std::vector<astg_signal *> added;
  for (astg_signal *signal : items_of<astg_signal *>(system->signals)) {
    if (signal->type == ASTG_INPUT) continue;
    // In every reachable state the implemented function gives the
    // signal's next value.
    impl_record *record = static_cast<impl_record *>(signal->impl);
    ASSERT_NE(record, nullptr) << signal->name;
    bdd_handle next_high = OR(hold(ER_SIGNAL(system, signal, TS_KIND_RISING)),
                              hold(QR_SIGNAL(system, signal, TS_KIND_RISING)));
    EXPECT_EQ(AND(record->function, system->reachable), next_high) << signal->name;
    if (std::string(signal->name).rfind("map", 0) == 0) added.push_back(signal);
  }
  ASSERT_GT(added.size(), 0u);
  EXPECT_EQ(lsLength(system->signals), signals + static_cast<int>(added.size()));
  size_t at = 0;
  for (astg_signal *signal : added) {
    EXPECT_EQ(signal->type, ASTG_INTERNAL);
    at = err.find("Inserting new signal (acked by ", at);
    ASSERT_NE(at, std::string::npos) << signal->name;
    const size_t line_end = err.find('\n', at);
    const std::string announced = "\nAdding signal for technology mapping: " + std::string(signal->name) + "\n";
    EXPECT_EQ(err.compare(line_end, announced.size(), announced), 0) << err;
    at = line_end + 1;
  }
  EXPECT_EQ(err.find("Inserting new signal", at), std::string::npos);
  testing::internal::CaptureStderr();
  EXPECT_EQ(syn_check_output_semimodularity(system), 1);
  testing::internal::GetCapturedStderr();
}

// The insertion checks of an iteration minimise over every signal's code
// and the candidate's value ($0). A ts of KVN_BDD_AUX_COUNT - 2 signals may
// take one more: its checks then need exactly the auxiliary variables; one
// signal more, and decomposition stops as at -nmap.
TEST_F(SynDriverTest, RoomForASignalEndsAtTheAuxiliaryVariables) {
  EXPECT_TRUE(syn_room_for_signal(3));
  EXPECT_TRUE(syn_room_for_signal(KVN_BDD_AUX_COUNT - 2));
  EXPECT_FALSE(syn_room_for_signal(KVN_BDD_AUX_COUNT - 1));
  EXPECT_FALSE(syn_room_for_signal(KVN_BDD_AUX_COUNT));
}

}  // namespace
