// Trigger graphs, delay estimation and the delay and path reports.
#include <string>
#include <vector>

#include "timing_fixture.h"

namespace {

// a+ x+ z+ a- x- z- with internal z (a+ 0, x+ 1, z+ 2, a- 3, x- 4, z- 5;
// codes axz).
const char *kInternalText =
    ".inputs a\n.outputs x\n.internal z\n.graph\na+ x+\nx+ z+\nz+ a-\na- x-\nx- z-\nz- a+\n"
    ".marking { <z-,a+> }\n";

struct entry_view {
  int input;
  int delay;
  std::vector<int> arcs;
  bool operator==(const entry_view &o) const { return input == o.input && delay == o.delay && arcs == o.arcs; }
};

std::vector<entry_view> entries(ts *system, int e) {
  std::vector<entry_view> out;
  lsCursor gen;
  trigger_entry *entry;
  lsForeachItem(system->events[e].triggers, gen, entry) {
    std::vector<int> arcs;
    lsCursor arc_gen;
    lsGeneric item;
    lsForeachItem(entry->arcs, arc_gen, item) arcs.push_back(static_cast<int>(st_key_int(item)));
    out.push_back({entry->input, entry->delay, arcs});
  }
  return out;
}

TEST_F(TimingTest, HandshakeInputsWaitOneEventForEachOther) {
  ts *system = encoded_ts(stg_with(kHandshakeText, ""));
  trig_delay_estimate(system);
  EXPECT_EQ(entries(system, 0), (std::vector<entry_view>{{2, 1, {2, 3}}}));
  EXPECT_EQ(entries(system, 2), (std::vector<entry_view>{{0, 1, {0, 1}}}));
  EXPECT_EQ(system->events[0].delay, 1.0);
  EXPECT_EQ(system->events[2].delay, 1.0);
  EXPECT_EQ(system->events[1].delay, -1.0);
  EXPECT_EQ(system->events[3].delay, -1.0);
  // A second estimate replaces the entries.
  trig_delay_estimate(system);
  EXPECT_EQ(entries(system, 0).size(), 1u);

  open_log();
  trig_delay_print_inputs(system);
  trig_delay_print_paths(system);
  EXPECT_EQ(trig_delay_print_assumptions(system), 0);
  EXPECT_EQ(log_text(),
            "--------------------------\n"
            "| Input -> Input Delays: |\n"
            "--------------------------\n"
            "Average delay =  1.00 events\n"
            "Worst-case delay =  1.00 events\n"
            "Input events with worst-case delay: a+ a-\n"
            "  > Input events preceding a+: a-(1)\n"
            "  > Input events preceding a-: a+(1)\n"
            "\n");
}

TEST_F(TimingTest, ReportsStaySilentWithTheLogOff) {
  ts *system = encoded_ts(stg_with(kInternalText, ""));
  testing::internal::CaptureStderr();
  trig_delay_print_inputs(system);
  trig_delay_print_paths(system);
  EXPECT_EQ(trig_delay_print_assumptions(system), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(system->events[0].triggers, nullptr);  // nothing estimated
}

TEST_F(TimingTest, InternalEventsBeforeInputsGivePaths) {
  ts *system = encoded_ts(stg_with(kInternalText, ""));
  lsList paths = trig_internal_paths(system);
  std::vector<std::vector<int>> got;
  lsCursor gen;
  lsList path;
  lsForeachItem(paths, gen, path) got.push_back(numbers(path));
  lsDestroy(paths, [](lsGeneric list) { lsDestroy(static_cast<lsList>(list), nullptr); });
  EXPECT_EQ(got, (std::vector<std::vector<int>>{{5, 0}, {2, 3}}));

  open_log();
  trig_delay_print_paths(system);
  EXPECT_EQ(trig_delay_print_assumptions(system), 1);
  EXPECT_EQ(log_text(),
            "---------------------------------------------------\n"
            "| Paths of internal events delaying input events: |\n"
            "---------------------------------------------------\n"
            "    z- => a+\n"
            "    z+ => a-\n"
            "\n"
            "Timing assumptions (internal -> input):  z-=>a+  z+=>a-\n");

  // The output between the inputs counts; the internal event next to the
  // input lies in its closure.
  trig_delay_estimate(system);
  EXPECT_EQ(entries(system, 0), (std::vector<entry_view>{{3, 1, {3, 4}}}));
  EXPECT_EQ(entries(system, 3), (std::vector<entry_view>{{0, 1, {0, 1}}}));
}

TEST_F(TimingTest, PathsLeaveOutNonInternalTriggers) {
  // After a+ either z+ (internal) or x+ (output) enables the same a-: the
  // output's vertex leaves the graph of a-'s internal paths.
  const char *text =
      ".inputs a\n.outputs x\n.internal z\n.graph\np0 a+\na+ p1\np1 z+ x+\nz+ a-\nx+ a-/1\n"
      "a- z-\na-/1 x-\nz- p0\nx- p0\n.marking { p0 }\n";
  ts *system = encoded_ts(stg_with(text, ""), false);
  open_log();
  EXPECT_EQ(trig_delay_print_assumptions(system), 1);
  // The merged event a- prints with both of its input labels.
  EXPECT_EQ(log_text(), "Timing assumptions (internal -> input):  z-=>a+  z+=>[a-,a-/1]\n");
}

TEST_F(TimingTest, RegionClosures) {
  ts *system = encoded_ts(stg_with(kInternalText, ""));
  bdd_handle start = states(system, "axz", {"000"});
  // Through internal events: z- leads 001 into 000.
  EXPECT_EQ(hold(trig_region_closure(system, start, 1)), states(system, "axz", {"000", "001"}));
  // Through all non-input events, without the start: x- then z-.
  EXPECT_EQ(hold(trig_region_closure(system, start, 0)), states(system, "axz", {"001", "011"}));
}

}  // namespace
