// Delay and border measures of a block: entering and leaving events, cut
// trigger arcs and the delays they add, borders and delayed inputs.
#include <algorithm>

#include "csc_block_fixture.h"

namespace {

class MeasuresTest : public CscBlockTest {
 protected:
  // Appends a trigger entry with the arcs (event pairs) to input event i.
  static void add_entry(ts *system, int i, const std::vector<int> &arcs) {
    ts_event &event = system->events[i];
    if (event.triggers == nullptr) event.triggers = lsCreate();
    trigger_entry *entry = ALLOC(trigger_entry, 1);
    entry->input = -1;
    entry->delay = 0;
    entry->arcs = lsCreate();
    for (int e : arcs) lsNewEnd(entry->arcs, tc_item(e), LS_NH);
    lsNewEnd(event.triggers, entry, LS_NH);
  }
  // The ring, its events by name and the trigger estimate of its inputs:
  // a+ (average 2) with four entries, one cutting Sup of {s1, s2} (b+ then
  // b-, after a pair that cuts nothing), one cutting its Sdown (a- then
  // a+), one empty and one cutting nothing; a- (average 1) with one entry
  // cutting Sup.
  ts *ring_with_triggers() {
    ts *system = ring();
    ap = event_named(system, "a+");
    am = event_named(system, "a-");
    bp = event_named(system, "b+");
    bm = event_named(system, "b-");
    system->events[ap].delay = 2.0;
    add_entry(system, ap, {bm, bp, bp, bm});
    add_entry(system, ap, {am, ap});
    add_entry(system, ap, {});
    add_entry(system, ap, {bp, ap});
    system->events[am].delay = 1.0;
    add_entry(system, am, {bp, bm, bp, bm});
    return system;
  }
  int ap = -1, am = -1, bp = -1, bm = -1;
};

TEST_F(MeasuresTest, CutArcsAddTheirShareOfEntriesToTheInputDelays) {
  ts *system = ring_with_triggers();
  CSC_REG *block = block_of(system, run_states(system, {1, 2}));
  // a+: 2 + 1/4 (Sup) + 1/4 (Sdown); a-: 1 + 1 (Sup).
  EXPECT_DOUBLE_EQ(csc_delay(block, 0), 2.5);
  EXPECT_DOUBLE_EQ(block->critical_delay, 2.5);
  EXPECT_DOUBLE_EQ(block->average_delay, 2.25);
  EXPECT_DOUBLE_EQ(csc_delay(block, 1), 2.25);
  EXPECT_EQ(numbers(block->sup_entering), std::vector<int>{bp});
  EXPECT_EQ(numbers(block->sup_leaving), std::vector<int>{bm});
  EXPECT_EQ(numbers(block->sdown_entering), std::vector<int>{am});
  EXPECT_EQ(numbers(block->sdown_leaving), std::vector<int>{ap});
  // Input events in index order, the first cutting arc of each entry.
  EXPECT_EQ(numbers(block->sup_cut_arcs), (std::vector<int>{bp, bm, bp, bm}));
  EXPECT_EQ(numbers(block->sdown_cut_arcs), (std::vector<int>{am, ap}));
  // Recomputing replaces the lists instead of adding to them.
  csc_delay(block, 0);
  EXPECT_EQ(numbers(block->sup_cut_arcs).size(), 4u);
  EXPECT_EQ(lsLength(block->sdown_leaving), 1);
}

// Under the search's memo a set's entering and leaving events and cut arcs
// are found once and handed to every block with that set: each block gets
// the delays and the six lists a fresh computation gives, whether the memo
// finds the set first or hands it on.
TEST_F(MeasuresTest, KeptCutArcsGiveWhatAFreshComputationGives) {
  ts *system = ring_with_triggers();
  struct found {
    double critical, average;
    std::vector<int> lists[6];
    bool operator==(const found &) const = default;
  };
  auto measure = [&](bdd_handle states) {
    CSC_REG *block = block_of(system, states);
    found f{csc_delay(block, 0), block->average_delay, {}};
    const lsList lists[6] = {block->sup_entering,   block->sup_leaving,   block->sup_cut_arcs,
                             block->sdown_entering, block->sdown_leaving, block->sdown_cut_arcs};
    for (int k = 0; k < 6; ++k) f.lists[k] = numbers(lists[k]);
    return f;
  };
  std::vector<bdd_handle> cases;
  for (int mask = 1; mask < 16; ++mask) {
    std::vector<int> steps;
    for (int k = 0; k < 4; ++k)
      if (mask & (1 << k)) steps.push_back(k);
    cases.push_back(run_states(system, steps));
  }
  std::vector<found> fresh;
  for (bdd_handle states : cases) fresh.push_back(measure(states));
  csc_memo_open();
  for (int round = 0; round < 2; ++round)
    for (size_t k = 0; k < cases.size(); ++k) EXPECT_EQ(measure(cases[k]), fresh[k]) << round << " " << k;
  csc_memo_close();
}

// The trigger estimate of the ring: a+ follows a- directly (delay 0, no
// arc); a- follows a+ through b+ and b- (delay 2, arcs b+ -> b- and a+ ->
// b+). Sup = {s2} of block {s1, s2} cuts b+ -> b-: a- waits one more.
TEST_F(MeasuresTest, DelaysFromTheTriggerEstimate) {
  ts *system = ring();
  trig_delay_estimate(system);
  const int a_minus = event_named(system, "a-");
  ASSERT_EQ(system->events[a_minus].delay, 2.0);
  CSC_REG *block = block_of(system, run_states(system, {1, 2}));
  EXPECT_DOUBLE_EQ(csc_reg_delay(block, 0), 3.0);
  EXPECT_DOUBLE_EQ(csc_reg_delay(block, 1), 1.5);
  EXPECT_EQ(numbers(block->sup_cut_arcs), (std::vector<int>{event_named(system, "b+"), event_named(system, "b-")}));
  EXPECT_EQ(lsLength(block->sdown_cut_arcs), 0);
}

TEST_F(MeasuresTest, BlockCuttingNoArcKeepsTheEstimatedDelays) {
  ts *system = ring_with_triggers();
  CSC_REG *block = block_of(system, system->reachable);
  EXPECT_DOUBLE_EQ(csc_reg_delay(block, 1), 1.5);
  EXPECT_DOUBLE_EQ(csc_reg_delay(block, 0), 2.0);
  EXPECT_EQ(lsLength(block->sup_cut_arcs), 0);
  EXPECT_EQ(lsLength(block->sup_entering), 0);
  // Stored: a changed estimate is not seen until the block is reset.
  system->events[ap].delay = 7.0;
  EXPECT_DOUBLE_EQ(csc_reg_delay(block, 0), 2.0);
}

TEST_F(MeasuresTest, NoInputEventsGiveZeroDelays) {
  const std::string text =
      ".model ringo\n.outputs a b\n.graph\na+ b+\nb+ b-\nb- a-\na- a+\n.marking { <a-,a+> }\n.end\n";
  ts *system = encoded_ts(text);
  csc_new_state_signal(system);
  CSC_REG *block = block_of(system, run_states(system, {1, 2}));
  EXPECT_EQ(csc_delay(block, 0), 0.0);
  EXPECT_EQ(block->average_delay, 0.0);
  EXPECT_EQ(lsLength(block->sup_cut_arcs), 0);
}

TEST_F(MeasuresTest, InputWithoutDelayEstimateIsAnInternalError) {
  ts *system = ring();
  CSC_REG *block = block_of(system, run_states(system, {1, 2}));
  EXPECT_EXIT(csc_delay(block, 0), testing::ExitedWithCode(1),
              "\\*\\*\\* INTERNAL ERROR: no delay estimate for input event a[+-]");
}

// P = {100, 111} in conc: x+ leaves P from 100 and enters it from 101 (y+
// likewise from 100 and 110); both are listed as leaving only.
TEST_F(MeasuresTest, EventEnteringAndLeavingIsOnlyLeaving) {
  ts *system = encoded_ts(stg_with(kConcText, ""));
  csc_new_state_signal(system);
  const int xp = event_named(system, "x+");
  lsList entering = lsCreate();
  lsList leaving = lsCreate();
  lsList arcs = lsCreate();
  std::vector<csc_delay_record> records;
  csc_cut_arcs(system, states(system, "axy", {"100", "111"}), records, entering, leaving, arcs);
  const std::vector<int> in = numbers(entering);
  const std::vector<int> out = numbers(leaving);
  EXPECT_EQ(std::count(out.begin(), out.end(), xp), 1);
  EXPECT_EQ(std::count(in.begin(), in.end(), xp), 0);
  std::vector<int> expected = {xp, event_named(system, "y+"), event_named(system, "a-")};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(out, expected);
  EXPECT_EQ(in, std::vector<int>{event_named(system, "a+")});
  EXPECT_TRUE(records.empty());
  for (lsList list : {entering, leaving, arcs}) lsDestroy(list, nullptr);
}

TEST_F(MeasuresTest, BordersCountCrossingEventsOfOtherSignals) {
  ts *system = ring();
  CSC_REG *block = block_of(system, run_states(system, {1, 2}));
  EXPECT_EQ(csc_reg_border_up(block), 2);    // b+ in, b- out
  EXPECT_EQ(csc_reg_border_down(block), 2);  // a- in, a+ out
  // An event of the uncommitted state signal never counts.
  system->events[event_named(system, "b+")].sig_type = ASTG_STATE_SIGNAL;
  EXPECT_EQ(csc_border_events(system, block->sup), 1);
  EXPECT_EQ(block->border_up, 2);
}

TEST_F(MeasuresTest, DelayedInputsLeaveAnExcitationSet) {
  ts *system = ring();
  // Sdown = {s0}: a+ leaves it.
  CSC_REG *block = block_of(system, run_states(system, {1, 2}));
  EXPECT_EQ(csc_reg_delayed_inputs(block), 1);
  EXPECT_EQ(block->delayed_inputs, 1);
  // B = {s0}: Sup = {s0} and Sdown = {s3}; a+ leaves Sup, a- leaves Sdown.
  CSC_REG *other = block_of(system, run_states(system, {0}));
  csc_reg_ensure_sets(other);
  EXPECT_EQ(other->sup, run_states(system, {0}));
  EXPECT_EQ(other->sdown, run_states(system, {3}));
  EXPECT_EQ(csc_reg_delayed_inputs(other), 2);
}

}  // namespace
