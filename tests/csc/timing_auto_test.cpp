// Automatic timing constraints, the cycle breaker of trigger graphs and the
// reduction of the ts in place.
#include <ostream>
#include <string>
#include <vector>

#include "timing_fixture.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// a+ x+ x- a-: x+ triggers x- (events a+ 0, x+ 1, x- 2, a- 3).
const char *kPulseText = ".inputs a\n.outputs x\n.graph\na+ x+\nx+ x-\nx- a-\na- a+\n.marking { <a-,a+> }\n";
// Input b and output x both enabled by a+ (a+ 0, b+ 1, x+ 2, a- 3, b- 4,
// x- 5; codes abx).
const char *kSlowCycleText =
    ".inputs a b\n.outputs x\n.graph\na+ b+ x+\nb+ a-\nx+ a-\na- b- x-\nb- a+\nx- a+\n"
    ".marking { <b-,a+> <x-,a+> }\n";

// Triples read first, second, origin: {2, 1, 2} lets y+ go before x+, and {5, 4, 2} lets y- go
// before x-. Origin 2 marks a generated order between two outputs that are enabled together.
TEST_F(TimingTest, GenerationOrdersTheOutputsEnabledTogether) {
  ts *system = encoded_ts(stg_with(kConcText, ""));
  tc_generate_automatic(system, 0);
  // Both signals conflict-free with one literal and one trigger each: the
  // first of each pair waits.
  EXPECT_EQ(reductions(system), (std::vector<std::vector<int>>{{2, 1, 2}, {5, 4, 2}}));
  EXPECT_EQ(lsLength(system->chains), 0);
  EXPECT_EQ(lsLength(system->groups), 0);

  // A second generation replaces the first.
  tc_generate_automatic(system, 0);
  EXPECT_EQ(reductions(system), (std::vector<std::vector<int>>{{2, 1, 2}, {5, 4, 2}}));

  // Starting from -1 shows that each result was really written, as no expected value is negative.
  int conflict_free = -1, triggers = -1, literals = -1;
  tc_event_measures(system, 1, &conflict_free, &triggers, &literals);
  EXPECT_EQ(conflict_free, 1);
  EXPECT_EQ(triggers, 1);
  EXPECT_EQ(literals, 1);
}

// The specified constraint is dropped because x+ and x- are never concurrent, so the reduction
// comes from the two generated ones alone. The warning goes to standard error only; the log gets
// just the listing.
TEST_F(TimingTest, ApplyReducesTheTsAndListsTheConstraints) {
  ts *system = encoded_ts(stg_with(kConcText, ".time x+ <| x-\n"));
  kvn_opts.topt = true;
  kvn_opts.atopt = true;
  open_log();
  bdd_handle reachable, initial, *firing;
  // Applying the constraints changes the ts in place, so the full state space has to be saved
  // first.
  ts_save_state_space(system, &reachable, &initial, &firing);
  CaptureStderr();
  ts_apply_timing_constraints(system);
  EXPECT_EQ(GetCapturedStderr(), "Warning: events are not concurrent in timing constraint x+<|x- (ignored)\n");
  EXPECT_EQ(log_text(),
            "=============================\n"
            "# Valid timing constraints: #\n"
            "=============================\n"
            ".time y+<|x+\t\t# concurrency reduction (automatic & simultaneous)\n"
            ".time y-<|x-\t\t# concurrency reduction (automatic & simultaneous)\n"
            "\n");
  // x+ waits in 100, which loses 110, and x- waits in 011, which loses 001. Six of the eight
  // states remain.
  EXPECT_EQ(system->reachable, states(system, "axy", {"000", "100", "101", "111", "011", "010"}));
  // x+ may not fire from 100, where y+ is enabled: its ENR keeps that state.
  astg_signal *x = signal_named(system, "x");
  EXPECT_EQ(hold(ER_SIGNAL(system, x, TS_KIND_RISING)), states(system, "axy", {"101"}));
  EXPECT_EQ(hold(ENR_SIGNAL(system, x, TS_KIND_RISING)), states(system, "axy", {"100", "101"}));

  ts_restore_state_space(system, reachable, initial, firing);
  EXPECT_EQ(count_states(system, system->reachable), 8);
  // The region of x+ is back to 100 and 101, so the reduced region computed above does not outlive
  // the restore.
  EXPECT_EQ(count_states(system, ts_event_er(system, 1)), 2);
}

// No log is opened here. The reduction itself must not depend on one: 101 is still lost, which
// leaves seven states.
TEST_F(TimingTest, ApplyWithoutLogWritesNoListing) {
  ts *system = encoded_ts(stg_with(kConcText, ".time x+ <| y+\n"));
  kvn_opts.topt = true;
  CaptureStderr();
  ts_apply_timing_constraints(system);
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_EQ(count_states(system, system->reachable), 7);
}

// x- is triggered only by x+, an event of its own signal. The chain search still reports the link,
// but the generated item for x- has no other event to be enabled before, and validation then
// discards it.
TEST_F(TimingTest, SameSignalTriggerGivesAnEmptyEarlyEnablingItem) {
  ts *system = encoded_ts(stg_with(kPulseText, ""));
  lsList chains = tc_trigger_chains(system, 1);
  ASSERT_EQ(lsLength(chains), 1);
  lsList chain = nullptr;
  lsFirstItem(chains, reinterpret_cast<lsGeneric *>(&chain), LS_NH);
  EXPECT_EQ(numbers(chain), (std::vector<int>{1, 2}));
  // The outer list holds lists, so each needs its own lsDestroy. Their items are plain numbers
  // stored as pointers and need no release function.
  lsDestroy(chains, [](lsGeneric list) { lsDestroy(static_cast<lsList>(list), nullptr); });

  tc_generate_automatic(system, 0);
  ASSERT_EQ(lsLength(system->chains), 1);
  tc_event_set *item = nullptr;
  lsFirstItem(system->chains, reinterpret_cast<lsGeneric *>(&item), LS_NH);
  EXPECT_EQ(item->event, 2);
  EXPECT_EQ(item->flag, 1);
  EXPECT_EQ(lsLength(item->others), 0);
  tc_check_constraints(system);
  EXPECT_EQ(lsLength(system->chains), 0);
}

// Only b+ is declared slow, so it must wait for x+, the output concurrent with it. The pair {5, 4,
// 1} therefore comes from the pair scan alone, while {2, 1, 1} is produced twice. Origin is 1 here
// because one event of each pair belongs to an input.
TEST_F(TimingTest, SlowInputWaitsForConcurrentOutput) {
  ts *system = encoded_ts(stg_with(kSlowCycleText, ".slow b+\n"));
  lsList waits = tc_slow_input_reductions(system, 1);
  EXPECT_EQ(numbers(waits), (std::vector<int>{2}));
  lsDestroy(waits, nullptr);
  // An input without concurrent non-input events waits for nothing.
  waits = tc_slow_input_reductions(system, 0);
  EXPECT_EQ(lsLength(waits), 0);
  lsDestroy(waits, nullptr);

  tc_generate_automatic(system, 0);
  // From the pair scan (input b+ and output x+ enabled together) and from
  // the slow input; validation keeps one.
  EXPECT_EQ(reductions(system), (std::vector<std::vector<int>>{{2, 1, 1}, {5, 4, 1}, {2, 1, 1}}));
  tc_check_constraints(system);
  EXPECT_EQ(reductions(system), (std::vector<std::vector<int>>{{2, 1, 1}, {5, 4, 1}}));
}

// ---------------------------------------------------------------- cycle breaker

struct cycle_case {
  const char *name;
  int n_vertices;
  // Source and destination, in the order the edges are added. The order matters, since it decides
  // which edge of a cycle is given up.
  std::vector<std::pair<int, int>> edges;
  // Expected in order of removal.
  std::vector<std::pair<int, int>> removed;
};

void PrintTo(const cycle_case &c, std::ostream *os) { *os << c.name; }

class CycleBreakerTest : public testing::TestWithParam<cycle_case> {};

TEST_P(CycleBreakerTest, RemovesTheFirstEdgeOfEachCycle) {
  const cycle_case &c = GetParam();
  g_graph *graph = g_alloc();
  std::vector<g_vertex *> vertices;
  for (int k = 0; k < c.n_vertices; ++k) {
    vertices.push_back(g_add_vertex(graph));
    // The vertex carries its index, so that the removed pairs can be translated back into numbers.
    vertices.back()->user_data = st_int_key(k);
  }
  for (const auto &edge : c.edges) g_add_edge(vertices[edge.first], vertices[edge.second]);
  lsList removed = graph_remove_cycle_edges(graph);
  std::vector<std::pair<int, int>> got;
  // An acyclic graph gives a null pointer, not an empty list.
  if (c.removed.empty()) {
    EXPECT_EQ(removed, nullptr);
  } else {
    ASSERT_NE(removed, nullptr);
    lsCursor gen;
    graph_vertex_pair *pair;
    lsForeachItem(removed, gen, pair) {
      got.emplace_back(static_cast<int>(st_key_int(pair->source->user_data)),
                       static_cast<int>(st_key_int(pair->dest->user_data)));
    }
    // The pair records were allocated for the caller and are freed one by one; the vertices they
    // point to still belong to the graph.
    lsDestroy(removed, [](lsGeneric pair) { FREE(pair); });
  }
  EXPECT_EQ(got, c.removed);
  EXPECT_TRUE(g_is_cycle_free(graph));
  // Edges outside the result must survive, so the count may fall by the removed ones only.
  EXPECT_EQ(lsLength(g_get_edges(graph)), static_cast<int>(c.edges.size() - c.removed.size()));
  g_free(graph, nullptr, nullptr, nullptr);
}

// In self_loop the edge 0 to 1 lies on no cycle and stays. In two_cycles the edge 2 to 3 goes
// first because it was added before 0 to 1. In shared_edge the cycles 1-2 and 0-1-2 both use the
// edge 1 to 2, so removing that one edge breaks both.
const cycle_case kCycleCases[] = {
    {"triangle", 3, {{0, 1}, {1, 2}, {2, 0}}, {{0, 1}}},
    {"self_loop", 2, {{0, 1}, {1, 1}}, {{1, 1}}},
    {"acyclic", 3, {{0, 1}, {1, 2}, {0, 2}}, {}},
    {"two_cycles", 4, {{2, 3}, {0, 1}, {1, 0}, {3, 2}}, {{2, 3}, {0, 1}}},
    {"shared_edge", 3, {{1, 2}, {0, 1}, {2, 0}, {2, 1}}, {{1, 2}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, CycleBreakerTest, testing::ValuesIn(kCycleCases),
                         [](const testing::TestParamInfo<cycle_case> &info) { return info.param.name; });

}  // namespace
