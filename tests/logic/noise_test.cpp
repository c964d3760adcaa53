// Noise analysis: isolation of events, the faults found per noise level,
// the observable states, the report and the noise-driven ordering.
#include <string>
#include <vector>

#include "csc/csc.h"
#include "logic_fixture.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// a falls, b and c rise together, a rises, b and c fall together (codes abc).
const char *kNzText =
    ".model nz\n.inputs a\n.outputs b c\n.graph\na- b+ c+\nb+ a+\nc+ a+\na+ b- c-\nb- a-\nc- a-\n"
    ".marking { <b-,a-> <c-,a-> }\n.end\n";
// a rises, b rises while c falls, a falls, b falls while c rises.
const char *kIsoText =
    ".model iso\n.inputs a\n.outputs b c\n.graph\na+ b+ c-\nb+ a-\nc- a-\na- b- c+\nb- a+\nc+ a+\n"
    ".marking { <b-,a+> <c+,a+> }\n.end\n";

class NoiseTest : public LogicTest {
 protected:
  void TearDown() override {
    for (lsList list : impl_lists_) lsDestroy(list, noise_impl_free);
    for (lsList list : fault_lists_) lsDestroy(list, noise_fault_free);
    impl_lists_.clear();
    fault_lists_.clear();
    LogicTest::TearDown();
  }
  bdd_handle var(ts *system, const char *name) { return signal_var(system, signal_named(system, name)); }
  // The reachable states whose code over `names` is one of `codes` (held).
  bdd_handle at(ts *system, const std::string &names, const std::vector<std::string> &codes) {
    bdd_handle result = hold(bdd_const_zero(kvn_bdd_mgr));
    for (const std::string &code : codes) {
      bdd_handle cube = system->reachable;
      for (size_t k = 0; k < names.size(); ++k) {
        bdd_handle x = var(system, std::string(1, names[k]).c_str());
        cube = AND(cube, code[k] == '1' ? x : NOT(x));
      }
      result = OR(result, cube);
    }
    return result;
  }
  // Entries from (signal name, function) pairs; the list is freed at the end.
  lsList impls(ts *system, const std::vector<std::pair<const char *, bdd_handle>> &entries) {
    lsList list = lsCreate();
    for (const auto &entry : entries)
      lsNewEnd(list, noise_impl_new(signal_named(system, entry.first), bdd_retain(kvn_bdd_mgr, entry.second)),
               LS_NH);
    impl_lists_.push_back(list);
    return list;
  }
  lsList faults(ts *system, lsList entries) {
    lsList list = noise_faults_find(system, entries);
    fault_lists_.push_back(list);
    return list;
  }
  // Faults as "kind first second victim" texts.
  std::vector<std::string> fault_texts(ts *system, lsList list) {
    std::vector<std::string> out;
    for (noise_fault *fault : items_of<noise_fault *>(list)) {
      std::string first, second;
      ts_format_event(first, system, fault->first_event);
      ts_format_event(second, system, fault->second_event);
      out.push_back(std::to_string(fault->kind) + " " + first + " " + second + " " +
                    (fault->victim != nullptr ? fault->victim->name : "-"));
    }
    return out;
  }
  std::string report(ts *system, lsList entries) {
    return written([&](FILE *stream) { noise_report(stream, system, entries); });
  }
  std::vector<lsList> impl_lists_;
  std::vector<lsList> fault_lists_;
};

struct isolation_case {
  const char *name;
  bool c_internal;
  bool b_reads_c;
  bool c_entry;
  int c_minus_isolated;
};

void PrintTo(const isolation_case &c, std::ostream *os) { *os << c.name; }

class NoiseIsolationTest : public NoiseTest, public testing::WithParamInterface<isolation_case> {};

// c- triggers only the input a- (k starts at 1); a second reader of c, or a
// signal without entry, makes it not isolated. An internal c- does not
// count the input it triggers.
TEST_P(NoiseIsolationTest, EventOfC) {
  const isolation_case &c = GetParam();
  std::string text = kIsoText;
  if (c.c_internal) text.replace(text.find(".outputs b c"), 12, ".outputs b\n.internal c");
  ts *system = encoded_ts(text);
  bdd_handle a = var(system, "a");
  std::vector<std::pair<const char *, bdd_handle>> entries = {{"b", c.b_reads_c ? AND(a, var(system, "c")) : a}};
  if (c.c_entry) entries.push_back({"c", NOT(a)});
  EXPECT_EQ(noise_event_isolated(system, event_named(system, "c-"), impls(system, entries)), c.c_minus_isolated);
}

const isolation_case kIsolationCases[] = {
    {"no_reader", false, false, true, 1},
    {"reader_and_input", false, true, true, 0},
    {"internal_reader_only", true, true, true, 1},
    {"signal_without_entry", false, false, false, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, NoiseIsolationTest, testing::ValuesIn(kIsolationCases),
                         [](const testing::TestParamInfo<isolation_case> &info) { return info.param.name; });

TEST_F(NoiseTest, EventTriggeringTwoOutputsIsNotIsolated) {
  ts *system = encoded_ts(kIsoText);
  bdd_handle a = var(system, "a");
  lsList entries = impls(system, {{"b", a}, {"c", NOT(a)}});
  EXPECT_EQ(noise_event_isolated(system, event_named(system, "a+"), entries), 0);
  EXPECT_EQ(noise_event_isolated(system, event_named(system, "b+"), entries), 1);
}

TEST_F(NoiseTest, ConcurrencyOfEvents) {
  ts *system = encoded_ts(kIsoText);
  EXPECT_EQ(noise_events_concurrent(system, event_named(system, "b+"), event_named(system, "c-")), 1);
  EXPECT_EQ(noise_events_concurrent(system, event_named(system, "a+"), event_named(system, "b+")), 0);
}

TEST_F(NoiseTest, TransientFaultsOfRisingAndFallingPairs) {
  ts *system = encoded_ts(kNzText);
  bdd_handle a = var(system, "a");
  lsList list = faults(system, impls(system, {{"b", NOT(a)}, {"c", NOT(a)}}));
  EXPECT_EQ(fault_texts(system, list), (std::vector<std::string>{"1 b+ c+ a", "2 b- c- a"}));
  std::vector<noise_fault *> found = items_of<noise_fault *>(list);
  // Where both are enabled with a stable, and one step on.
  EXPECT_EQ(found[0]->states, at(system, "abc", {"000", "010", "001"}));
  EXPECT_EQ(found[1]->states, at(system, "abc", {"111", "101", "110"}));
}

// b+ || c- and b- || c+: a fault on the side that is not isolated; none at
// noise level 2.
TEST_F(NoiseTest, DelayFaultsOnlyBelowLevelTwo) {
  ts *system = encoded_ts(kIsoText);
  bdd_handle a = var(system, "a");
  lsList entries = impls(system, {{"b", AND(a, var(system, "c"))}, {"c", NOT(a)}});
  const std::vector<std::string> delay = {"0 b+ c- -", "0 b- c+ -"};
  EXPECT_EQ(fault_texts(system, faults(system, entries)), delay);
  kvn_opts.redn1 = true;
  EXPECT_EQ(fault_texts(system, faults(system, entries)), delay);
  kvn_opts.redn1 = false;
  kvn_opts.redn2 = true;
  EXPECT_EQ(lsLength(faults(system, entries)), 0);
}

// Level 2: the states of a's faults where some signal's next value changes
// with a. Nothing reads a here, so only a's own regions are sensitive; at
// lower levels every state counts.
TEST_F(NoiseTest, ObservableStatesFollowTheSensitivityToTheVictim) {
  ts *system = encoded_ts(kNzText);
  lsList entries = impls(system, {{"b", var(system, "c")}, {"c", var(system, "b")}});
  lsList list = faults(system, entries);
  astg_signal *a = signal_named(system, "a");
  EXPECT_EQ(hold(noise_observable_states(system, a, list, entries)), bdd_const_one(kvn_bdd_mgr));
  kvn_opts.redn2 = true;
  EXPECT_EQ(hold(noise_observable_states(system, a, list, entries)), at(system, "abc", {"010", "001", "101", "110"}));
  EXPECT_EQ(hold(noise_observable_states(system, signal_named(system, "b"), list, entries)),
            bdd_const_zero(kvn_bdd_mgr));
  // A function of a is sensitive to it everywhere.
  lsList reading = impls(system, {{"b", NOT(var(system, "a"))}});
  EXPECT_EQ(hold(noise_observable_states(system, a, list, reading)),
            at(system, "abc", {"000", "010", "001", "111", "101", "110"}));
}

TEST_F(NoiseTest, ReportOfTransientFaults) {
  ts *system = encoded_ts(kNzText);
  bdd_handle a = var(system, "a");
  EXPECT_EQ(report(system, impls(system, {{"b", NOT(a)}, {"c", NOT(a)}})),
            "\n==================\n| Noise analysis |\n==================\n\n"
            "Number of states: 8\n"
            "Concurrent states: 25%\n"
            "Area: 2 literals (complex gates in factored form)\n\n"
            "Signal a:\n"
            "  Transient fault: b+ || c+ ==> a\n"
            "  Transient fault: b- || c- ==> a\n"
            "Signal b: isolated.\n"
            "Signal c: isolated.\n"
            "\nDigital isolation: 33%\n"
            "Pairs of signals with crosstalk noise:\n"
            "    <a,b> <a,c>\n");
}

TEST_F(NoiseTest, ReportOfDelayFaults) {
  ts *system = encoded_ts(kIsoText);
  bdd_handle a = var(system, "a");
  EXPECT_EQ(report(system, impls(system, {{"b", AND(a, var(system, "c"))}, {"c", NOT(a)}})),
            "\n==================\n| Noise analysis |\n==================\n\n"
            "Number of states: 8\n"
            "Concurrent states: 25%\n"
            "Area: 3 literals (complex gates in factored form)\n\n"
            "Signal a: isolated.\n"
            "Signal b: isolated.\n"
            "Signal c:\n"
            "  Delay fault: b+ ==> c-\n"
            "  Delay fault: b- ==> c+\n"
            "\nDigital isolation: 67%\n"
            "Pairs of signals with crosstalk noise:\n"
            "    <b,c>\n");
}

// Without concurrency nothing is disturbed; a single signal has no pair to
// disturb and is fully isolated too.
TEST_F(NoiseTest, ReportWithoutConcurrency) {
  ts *system = encoded_ts(kBufText);
  EXPECT_EQ(report(system, impls(system, {{"b", var(system, "a")}})),
            "\n==================\n| Noise analysis |\n==================\n\n"
            "Number of states: 4\n"
            "Concurrent states: 0%\n"
            "Area: 1 literals (complex gates in factored form)\n\n"
            "Signal a: isolated.\n"
            "Signal b: isolated.\n"
            "\nDigital isolation: 100%\n");
  ts *lone = encoded_ts(".model lone\n.outputs x\n.graph\nx+ x-\nx- x+\n.marking { <x-,x+> }\n.end\n");
  const std::string text = report(lone, impls(lone, {{"x", NOT(var(lone, "x"))}}));
  EXPECT_NE(text.find("Signal x: isolated.\n\nDigital isolation: 100%\n"), std::string::npos) << text;
}

// The pairs of the faults join the ordered list with the specification's
// own, each unordered pair once (the first kept).
TEST_F(NoiseTest, OrderingAddsThePairsOfTheFaultsOnce) {
  std::string text = kNzText;
  text.replace(text.find(".end"), 4, ".ordered { <c+,b+> }\n.end");
  kvn_opts.keep = true;  // the relation lists reach the ts under -keep
  ts *system = encoded_ts(text);
  ASSERT_EQ(lsLength(system->ordered_pairs), 1);
  const int b_plus = event_named(system, "b+");
  const int c_plus = event_named(system, "c+");
  const int b_minus = event_named(system, "b-");
  const int c_minus = event_named(system, "c-");
  kvn_opts.cg = true;
  kvn_opts.redn1 = true;
  kvn_opts.debug = 2;
  CaptureStderr();
  noise_reduction_order(system);
  EXPECT_EQ(GetCapturedStderr(),
            "|>     Noise reduction: ordered pair <b+,c+>\n"
            "|>     Noise reduction: ordered pair <b-,c->\n");
  std::vector<std::vector<int>> pairs;
  for (tc_pair *pair : items_of<tc_pair *>(system->ordered_pairs)) pairs.push_back({pair->first, pair->second});
  std::vector<std::vector<int>> expected = {{c_plus, b_plus}, {b_minus, c_minus}};
  if (std::min(b_minus, c_minus) < std::min(b_plus, c_plus)) std::swap(expected[0], expected[1]);
  EXPECT_EQ(pairs, expected);
}

}  // namespace

namespace {

class NoiseAnalysisTest : public NoiseTest {
 protected:
  void TearDown() override {
    for (astg_signal *signal : with_records_) {
      impl_free(static_cast<impl_record *>(signal->impl));
      signal->impl = nullptr;
    }
    if (kvn_log_file != nullptr) std::fclose(kvn_log_file);
    kvn_log_file = nullptr;
    NoiseTest::TearDown();
  }
  void give_record(ts *system, const char *name, bdd_handle function) {
    astg_signal *signal = signal_named(system, name);
    impl_record *record = impl_new();
    record->function = bdd_retain(kvn_bdd_mgr, function);
    signal->impl = record;
    with_records_.push_back(signal);
  }
  std::string analysed(ts *system) {
    kvn_log_file = std::tmpfile();
    noise_analysis(system);
    std::string text;
    std::rewind(kvn_log_file);
    for (int c = std::fgetc(kvn_log_file); c != EOF; c = std::fgetc(kvn_log_file)) text += static_cast<char>(c);
    return text;
  }
  std::vector<astg_signal *> with_records_;
};

TEST_F(NoiseAnalysisTest, ReportOfTheImplementationRecordsOnlyWithNoise) {
  ts *system = encoded_ts(kNzText);
  bdd_handle a = var(system, "a");
  give_record(system, "b", NOT(a));
  give_record(system, "c", NOT(a));
  EXPECT_EQ(analysed(system), "");
  std::fclose(kvn_log_file);
  kvn_log_file = nullptr;
  kvn_opts.noise = true;
  noise_analysis(system);  // no log: nothing to write to
  EXPECT_EQ(analysed(system), report(system, impls(system, {{"b", NOT(a)}, {"c", NOT(a)}})));
}

TEST_F(NoiseAnalysisTest, SignalWithoutRecordIsAnInternalError) {
  ts *system = encoded_ts(kNzText);
  give_record(system, "b", NOT(var(system, "a")));
  kvn_opts.noise = true;
  EXPECT_EXIT(analysed(system), testing::ExitedWithCode(1),
              "\\*\\*\\* INTERNAL ERROR: \\(noise analysis\\): Implementation of signal c not found");
}

}  // namespace
