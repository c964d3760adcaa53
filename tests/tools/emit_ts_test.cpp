// Tests of emit_ts: the command line, the transition system it dumps, the
// numbering and naming of states, the CSC marks, the arcs and the marking.
#include <map>
#include <sstream>

#include "tools_test_support.h"

namespace {

// Both inputs move independently and c waits for the two of them: c=0 with four values of ab plus
// c=1 with the same four gives 8 states, each with its own code.
const char *kC8Text =
    ".model c8\n.inputs a b\n.outputs c\n.graph\na+ c+\nb+ c+\nc+ a- b-\na- c-\nb- c-\nc- a+ b+\n"
    ".marking {<c-,a+> <c-,b+>}\n.end\n";
// One token runs round six transitions, so there are six states. In the order a b their codes are
// 00, 10, 11, 01, 11, 10: codes 10 and 11 each occur twice, with a different event excited each
// time. The CSC tests rest on that.
const char *kCsc6Text =
    ".model csc6\n.inputs a\n.outputs b\n.graph\na+ b+\nb+ a-\na- a+/1\na+/1 b-\nb- a-/1\na-/1 a+\n"
    ".marking {<a-/1,a+>}\n.end\n";
// The transitions carry no sign, so each firing flips its signal. The net has 2 markings, but 4
// states once signal values count too.
const char *kToggleText = ".model tog\n.inputs a\n.outputs b\n.graph\na b\nb a\n.marking {<b,a>}\n.end\n";

// A ring of n dummies t0 ... tn-1.
std::string dummy_ring(int n) {
  std::string text = ".model ring\n.dummy";
  for (int i = 0; i < n; ++i) text += " t" + std::to_string(i);
  text += "\n.graph\n";
  // The modulo closes the ring: for n = 5 the last line is "t4 t0", the arc that holds the only
  // token. That gives n states. n must be at least 1, since 0 would put t-1 in the marking.
  for (int i = 0; i < n; ++i) text += "t" + std::to_string(i) + " t" + std::to_string((i + 1) % n) + "\n";
  return text + ".marking {<t" + std::to_string(n - 1) + ",t0>}\n.end\n";
}

// The words are taken by value because argv needs writable characters; the pointers hold as long
// as the vector is left alone. At least the program name is required for argv[0]. Resetting first
// makes each call independent of earlier ones.
void scan_emit_ts(std::vector<std::string> words) {
  std::vector<char *> argv;
  for (std::string &word : words) argv.push_back(word.data());
  emit_ts_reset_settings(argv[0]);
  emit_ts_scan_options(static_cast<int>(argv.size()), argv.data());
}

// A fresh manager and emit_ts's defaults around each test.
class EmitTsTest : public testing::Test {
 protected:
  void SetUp() override {
    emit_ts_reset_settings("emit_ts");
    kvn_bdd_init();
  }
  // The systems go first, then the shared options return to their defaults, so a test that set sis
  // or similar does not affect the next one. The settings in emit_ts_opts are left to the reset in
  // SetUp.
  void TearDown() override {
    start_over();
    kvn_opts = kvn_options{};
  }
  // Set options before calling this: with emit_ts_opts.binary on, it is this step that refuses
  // dummies. The returned system stays owned by the fixture, so tests must not free it.
  ts *build(const std::string &text) {
    astg *stg = read_stg_text(text);
    ts *system = emit_ts_build(stg);
    built.emplace_back(system, stg);
    return system;
  }
  // Frees what build() made (each ts before its STG) and resets the reader.
  void start_over() {
    for (auto it = built.rbegin(); it != built.rend(); ++it) {
      ts_free(it->first);
      ts_free_stg(it->second);
    }
    // Emptying the list lets a test call start_over() midway and TearDown call it again without
    // freeing anything twice. A test that builds another net afterwards calls kvn_bdd_init()
    // first.
    built.clear();
    astg_reader_reset();
  }
  std::vector<std::pair<ts *, astg *>> built;
  // The dump from its ".model" line on.
  std::string dump(const std::string &text) {
    ts *system = build(text);
    std::string all = printed([&](FILE *out) { emit_ts_write(out, system); });
    // Text ahead of the model line is cut so that tests can compare the rest exactly. If no such
    // line was printed, find gives npos and substr throws, which fails the test.
    return all.substr(all.find(".model"));
  }
};

TEST_F(EmitTsTest, ResetKeepsReorderingOffWithPeriodThirty) {
  // Each option gets a value other than the expected one first, so the checks below fail if the
  // reset skips it.
  kvn_opts.reorder_on = true;
  kvn_opts.reord = 5;
  kvn_opts.keep = true;
  kvn_opts.debug = 3;
  scan_emit_ts({"emit_ts"});
  EXPECT_FALSE(kvn_opts.reorder_on);
  EXPECT_EQ(kvn_opts.reord, 30);
  EXPECT_FALSE(kvn_opts.keep);
  EXPECT_EQ(kvn_opts.debug, 0);
  EXPECT_EQ(kvn_opts.cl, kvn_options{}.cl);
  EXPECT_EQ(kvn_opts.trflat, kvn_options{}.trflat);
}

TEST_F(EmitTsTest, ScanSetsSwitchesAndTakesTheLaterInput) {
  // Neither -bin nor a second flag is given, so binary can only come from -usc. The word after -o
  // is taken as a file name even though it starts with a dash; as a flag, -x is refused.
  scan_emit_ts({"kolvane", "-emit_ts", "-sis", "-huge", "-usc", "a.g", "-o", "-x", "b.g"});
  EXPECT_TRUE(emit_ts_opts.via_main && emit_ts_opts.huge && emit_ts_opts.usc && emit_ts_opts.binary);
  EXPECT_TRUE(kvn_opts.sis);
  EXPECT_EQ(kvn_opts.input_file, "b.g");
  EXPECT_TRUE(kvn_opts.o);
  EXPECT_EQ(kvn_opts.o_name, "-x");
  scan_emit_ts({"emit_ts", "-bin"});
  EXPECT_TRUE(emit_ts_opts.binary);
  EXPECT_FALSE(emit_ts_opts.usc || emit_ts_opts.huge || kvn_opts.sis || kvn_opts.input_given);
}

// EXPECT_EXIT runs each scan in a child process, so the exit and the changed settings do not reach
// the other tests. The -binx case shows that a flag must match as a whole word, not by its
// beginning.
TEST(EmitTsDeathTest, CommandLineRefusalsUsageAndVersion) {
  EXPECT_EXIT(scan_emit_ts({"emit_ts", "c.g", "-o"}), testing::ExitedWithCode(1), fatal_re("No output file specified"));
  EXPECT_EXIT(scan_emit_ts({"emit_ts", "-x"}), testing::ExitedWithCode(1), fatal_re("-x unrecognized flag"));
  EXPECT_EXIT(scan_emit_ts({"emit_ts", "-binx"}), testing::ExitedWithCode(1), fatal_re("-binx unrecognized flag"));
  const std::string rest =
      "options:\n  -v           print version only\n  -sis         SIS style for toggle events\n"
      "  -huge        allow dumping state graphs with more than 100 states\n"
      "  -bin         write binary code for each state\n  -usc         merge states with the same binary code\n"
      "  -o outfile   output file \\(default: stdout\\)\n  infile       input file \\(default: stdin\\)\n$";
  EXPECT_EXIT(scan_emit_ts({"kolvane", "-emit_ts", "-h"}), testing::ExitedWithCode(0),
              "^usage: kolvane -emit_ts \\[options\\] \\[infile\\]\n" + rest);
  // Here "?" ends the scan before -emit_ts is seen, so the usage line shows the bare program name.
  // In the case above the selector comes first and appears in the line.
  EXPECT_EXIT(scan_emit_ts({"emit_ts", "?", "-emit_ts"}), testing::ExitedWithCode(0),
              "^usage: emit_ts \\[options\\] \\[infile\\]\n" + rest);
  EXPECT_EXIT(scan_emit_ts({"emit_ts", "-v"}), testing::ExitedWithCode(0), "^Version 5\\.2 \\(compiled .*\\)\n$");
}

TEST_F(EmitTsTest, CodeNamedDumpOfTheC8Cycle) {
  // With usc on, a state's name is its code alone, digits in the order a b c: c+ leads from s_110
  // to s_111. No code is shared, so merging leaves all 8 states.
  emit_ts_opts.binary = emit_ts_opts.usc = true;
  EXPECT_EQ(dump(kC8Text),
            ".model c8\n.inputs  a b\n.outputs  c\n.state graph # 8 states\n"
            "s_000 a+ s_100\ns_000 b+ s_010\ns_100 b+ s_110\ns_010 a+ s_110\ns_110 c+ s_111\n"
            "s_001 c- s_000\ns_101 a- s_001\ns_011 b- s_001\ns_111 a- s_011\ns_111 b- s_101\n"
            ".marking {s_000}\n.end\n");
}

TEST_F(EmitTsTest, NumberedStatesStartAtTheInitialStateAndFollowTheArcs) {
  std::vector<std::string> lines = lines_of(dump(kCsc6Text));
  ASSERT_EQ(lines.size(), 4u + 6u + 2u);
  EXPECT_EQ(lines[3], ".state graph # 6 states");
  EXPECT_EQ(lines[10], ".marking {s0}");
  // Walk the arcs from s0: every state has one successor.
  std::map<std::string, std::pair<std::string, std::string>> next;
  for (size_t i = 4; i < 10; ++i) {
    std::istringstream words(lines[i]);
    std::string from, label, to;
    words >> from >> label >> to;
    next[from] = {label, to};
  }
  // Only s0 has a fixed number here, so the test follows labels instead of expecting particular
  // names. A missing arc would add an empty label and fail the comparison. Both a+ and a+/1 print
  // as a+.
  std::string state = "s0", labels;
  for (int step = 0; step < 6; ++step) {
    labels += next[state].first + " ";
    state = next[state].second;
  }
  EXPECT_EQ(labels, "a+ b+ a- a+ b- a- ");
  EXPECT_EQ(state, "s0");
}

TEST_F(EmitTsTest, StatesSharingACodeWithDifferentExcitationAreMarked) {
  emit_ts_opts.binary = emit_ts_opts.usc = true;
  std::string text = dump(kCsc6Text);
  // The newlines on both sides demand a whole line, so a longer name cannot match by accident; the
  // order of the arcs is left open. Codes 00 and 01 belong to one state each and get no mark.
  for (const char *line : {"s_00 a+ s_10_csc", "s_10_csc b+ s_11_csc", "s_11_csc a- s_01", "s_01 a+ s_11_csc",
                           "s_11_csc b- s_10_csc", "s_10_csc a- s_00", ".marking {s_00}"})
    EXPECT_NE(text.find(std::string("\n") + line + "\n"), std::string::npos) << line << "\n" << text;
}

TEST_F(EmitTsTest, CscConflictNeedsAnotherStateOfTheSameCode) {
  emit_ts_opts.binary = true;
  ts *system = build(kC8Text);
  EXPECT_EQ(sg_csc_conflict(system, system->initial), 0);  // every code is unique
  start_over();
  kvn_bdd_init();
  system = build(kCsc6Text);
  EXPECT_EQ(sg_csc_conflict(system, system->initial), 0);  // code 00 is unique
  bdd_handle after = ts_image(system, system->initial);    // code 10, b excited
  EXPECT_EQ(sg_csc_conflict(system, after), 1);            // the other 10 excites a-
  // The set returned by ts_image belongs to the test, unlike system->initial, which goes with the
  // system.
  bdd_free(kvn_bdd_mgr, after);
}

TEST_F(EmitTsTest, TogglesPrintWithoutSignUnlessSisStyle) {
  EXPECT_NE(dump(kToggleText).find(".state graph # 2 states\ns0 a s1\ns1 b s0\n.marking {s0}\n"), std::string::npos);
  start_over();
  kvn_bdd_init();
  kvn_opts.sis = true;
  EXPECT_NE(dump(kToggleText).find("s0 a~ s1\ns1 b~ s0\n"), std::string::npos);
}

TEST_F(EmitTsTest, BinaryCodesMakeTogglesSigned) {
  // The values follow 00, 10, 11, 01 and back to 00, so the two markings become four states.
  // Without usc the name keeps the state number before the code.
  emit_ts_opts.binary = true;
  EXPECT_NE(dump(kToggleText).find("# 4 states\ns0_00 a+ s1_10\ns1_10 b+ s3_11\ns2_01 b- s0_00\ns3_11 a- s2_01\n"),
            std::string::npos);
}

TEST_F(EmitTsTest, DeadlockedInitialStateStandsAlone) {
  // The zero token count leaves nothing enabled. With no arc to mention it, the state needs a line
  // of its own.
  std::string text = dump(".model z\n.inputs a\n.outputs b\n.graph\na b\nb a\n.marking {<b,a>=0}\n.end\n");
  EXPECT_NE(text.find(".state graph # 1 states\ns0\n.marking {s0}\n.end\n"), std::string::npos) << text;
}

TEST_F(EmitTsTest, CountsTheReachableStates) {
  EXPECT_EQ(emit_ts_count_states(build(dummy_ring(100))), 100.0);
  start_over();
  kvn_bdd_init();
  EXPECT_EQ(emit_ts_count_states(build(kC8Text)), 8.0);
}

TEST_F(EmitTsTest, SignalListsInDeclarationOrder) {
  // Codes must be off because the net contains the dummy e. The inputs are declared b before a,
  // which shows that the lists are not sorted; a null list prints nothing at all.
  emit_ts_opts.binary = false;
  std::string text = dump(
      ".model m\n.inputs b a\n.outputs d\n.internal x\n.dummy e\n.graph\nb+ a+\na+ e\ne d+\nd+ x+\nx+ b-\nb- a-\n"
      "a- d-\nd- x-\nx- b+\n.marking {<x-,b+>}\n.end\n");
  EXPECT_EQ(text.substr(0, text.find(".state")), ".model m\n.inputs  b a\n.outputs  d\n.internal  x\n.dummy  e\n");
  EXPECT_EQ(printed([](FILE *out) { sg_print_names(out, nullptr); }), "");
}

TEST_F(EmitTsTest, BinaryCodesRefuseDummies) {
  emit_ts_opts.binary = true;
  // The refusal comes from the build, before anything is dumped, and happens in the child, so the
  // fixture has nothing to free.
  EXPECT_EXIT(build(dummy_ring(5)), testing::ExitedWithCode(1),
              "^\\*\\*\\* FATAL ERROR: specification with non-binary signals\\.\n"
              "Suggestion: Use first kolvane -untog to calculate binary encoding\\.\n$");
}

TEST_F(EmitTsTest, ASuccessorOutsideTheNumberedStatesIsAnInternalError) {
  ts *system = build(kC8Text);
  // An initial "state" that is the whole reachable set leaves every
  // successor unnumbered.
  system->initial = system->reachable;
  // The build succeeds; it is the dump that notices the altered initial set, when it looks up a
  // successor's number.
  EXPECT_EXIT(printed([&](FILE *out) { emit_ts_write(out, system); }), testing::ExitedWithCode(1),
              "\\*\\*\\* INTERNAL ERROR: emit_ts: a successor state was never numbered\n$");
}

}  // namespace
