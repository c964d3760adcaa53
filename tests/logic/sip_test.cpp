// Speed-independence-preserving insertion: the phase record, the check of a
// buffer of the input (regions, acknowledger, cost), the acknowledgement
// cost of a saving and of a growth, a function whose
// rising region cannot grow without entering the off-set, acknowledgement
// cells that cover the exits (or not), and the SIP table (complement
// sharing, counters, its closing line, the use without a table), and the
// region-search memo (its answers equal a fresh search; it lets go of what
// it kept), and the search's shortcuts (the regions of the plain search).
#include "dec_fixture.h"

namespace {

class SipTest : public DecTest {
 protected:
  void SetUp() override {
    DecTest::SetUp();
    system = encoded_ts(kBufText);
    a_signal = signal_named(system, "a");
    b_signal = signal_named(system, "b");
    a = signal_var(system, a_signal);
    b = signal_var(system, b_signal);
  }
  void TearDown() override {
    sip_table_free();
    DecTest::TearDown();
  }
  // The reachable states with the signal code of f.
  bdd_handle states(bdd_handle f) { return AND(system->reachable, f); }
  // Takes over a result BDD for the test's end (null stays null).
  bdd_handle keep(bdd_handle f) { return f != nullptr ? hold(f) : nullptr; }

  ts *system = nullptr;
  astg_signal *a_signal = nullptr, *b_signal = nullptr;
  bdd_handle a = nullptr, b = nullptr;
};

TEST_F(SipTest, PhaseRecordSplitsTheStatesAndFindsTheEntries) {
  sip_phase_cell *phase = sip_phase_cell_new(system, a);
  EXPECT_EQ(phase->on_set, states(a));
  EXPECT_EQ(phase->off_set, states(NOT(a)));
  EXPECT_EQ(phase->rise, states(AND(a, NOT(b))));
  EXPECT_EQ(phase->fall, states(AND(NOT(a), b)));
  sip_phase_cell_free(phase);
}

TEST_F(SipTest, BufferOfTheInputIsAcknowledgedByTheOutput) {
  lsList ackers = lsCreate();
  int cost = -5;
  bdd_handle rise = nullptr, fall = nullptr;
  EXPECT_EQ(sip_check_insertion(system, a, nullptr, ackers, &cost, &rise, &fall), 1);
  EXPECT_EQ(items_of<astg_signal *>(ackers), std::vector<astg_signal *>{b_signal});
  EXPECT_EQ(cost, 0);
  EXPECT_EQ(keep(rise), states(AND(a, NOT(b))));
  EXPECT_EQ(keep(fall), states(AND(NOT(a), b)));
  lsDestroy(ackers, nullptr);
}

// x = a'b' would rise in a=0,b=0, where the input a+ can fire at once and
// take it to the off-set: no rising region exists.
// The falling phase succeeds first: the list of acknowledgers is sorted and
// rid of repeats all the same.
TEST_F(SipTest, RegionThatMustEnterTheOffSetFails) {
  lsList ackers = lsCreate();
  for (astg_signal *signal : {b_signal, a_signal, b_signal}) lsNewEnd(ackers, signal, LS_NH);
  int cost = 7;
  bdd_handle rise = a, fall = a;
  EXPECT_EQ(sip_check_insertion(system, AND(NOT(a), NOT(b)), nullptr, ackers, &cost, &rise, &fall), 0);
  EXPECT_EQ(cost, 0);
  EXPECT_EQ(rise, nullptr);
  EXPECT_EQ(fall, nullptr);
  EXPECT_EQ(items_of<astg_signal *>(ackers), (std::vector<astg_signal *>{a_signal, b_signal}));
  lsDestroy(ackers, nullptr);
}

// The output leaves x's rising region at a=1,b=0 and its falling region at
// a=0,b=1: a cell of b over exactly those codes acknowledges every exit.
TEST_F(SipTest, CellCoveringTheExitsPassesWithoutAccumulating) {
  sip_candidate *cell = sip_candidate_new(b_signal, OR(AND(a, NOT(b)), AND(NOT(a), b)));
  lsList cells = lsCreate();
  lsNewEnd(cells, cell, LS_NH);
  lsList ackers = lsCreate();
  int cost = 3;
  EXPECT_EQ(sip_check_insertion(system, a, cells, ackers, &cost, nullptr, nullptr), 1);
  EXPECT_EQ(cell->accumulator, bdd_const_zero(kvn_bdd_mgr));
  EXPECT_EQ(items_of<astg_signal *>(ackers), std::vector<astg_signal *>{b_signal});
  EXPECT_EQ(cost, 0);
  lsDestroy(ackers, nullptr);
  lsDestroy(cells, sip_candidate_free);
}

TEST_F(SipTest, CellMissingAnExitFails) {
  lsList cells = lsCreate();
  lsNewEnd(cells, sip_candidate_new(b_signal, AND(NOT(a), b)), LS_NH);
  lsList ackers = lsCreate();
  int cost = 0;
  EXPECT_EQ(sip_check_insertion(system, a, cells, ackers, &cost, nullptr, nullptr), 0);
  lsDestroy(ackers, nullptr);
  lsDestroy(cells, sip_candidate_free);
}

TEST_F(SipTest, TableSharesAnEntryBetweenAFunctionAndItsComplement) {
  kvn_opts.debug = 2;
  sip_table_init(b_signal);
  bdd_handle region = OR(a, b);
  lsList first = lsCreate(), second = lsCreate();
  int cost1 = -1, cost2 = -1;
  bdd_handle rise1 = nullptr, fall1 = nullptr, rise2 = nullptr, fall2 = nullptr;
  const int result1 = sip_table_lookup(system, a, region, first, &cost1, &rise1, &fall1);
  const int result2 = sip_table_lookup(system, NOT(a), region, second, &cost2, &rise2, &fall2);
  EXPECT_EQ(result1, result2);
  EXPECT_EQ(cost1, cost2);
  EXPECT_EQ(items_of<astg_signal *>(first), items_of<astg_signal *>(second));
  // The entry is returned as stored: rise and fall are not swapped.
  EXPECT_EQ(keep(rise1), keep(rise2));
  EXPECT_EQ(keep(fall1), keep(fall2));
  lsDestroy(first, nullptr);
  lsDestroy(second, nullptr);
  testing::internal::CaptureStderr();
  sip_table_free();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "|>     SIP table: hit = 1, miss = 1\n");
}

TEST_F(SipTest, TableAnswersLikeTheCheckWithOneCell) {
  sip_table_init(b_signal);
  bdd_handle region = OR(AND(a, NOT(b)), AND(NOT(a), b));
  lsList ackers = lsCreate();
  int cost = -1;
  bdd_handle rise = nullptr, fall = nullptr;
  EXPECT_EQ(sip_table_lookup(system, a, region, ackers, &cost, &rise, &fall), 1);
  EXPECT_EQ(cost, 0);
  EXPECT_EQ(keep(rise), states(AND(a, NOT(b))));
  EXPECT_EQ(keep(fall), states(AND(NOT(a), b)));
  EXPECT_EQ(items_of<astg_signal *>(ackers), std::vector<astg_signal *>{b_signal});
  lsDestroy(ackers, nullptr);
}

TEST_F(SipTest, LookupWithoutATableIsAnInternalError) {
  lsList ackers = lsCreate();
  int cost = 0;
  const logic_outcome outcome = logic_run_captured(
      [&] { sip_table_lookup(system, a, b, ackers, &cost, nullptr, nullptr); });
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "*** INTERNAL ERROR: SIP table not initialized\n");
  lsDestroy(ackers, nullptr);
}

// What one check gives back, the cell's accumulator included.
struct check_outcome {
  int result;
  std::vector<astg_signal *> ackers;
  int cost;
  bdd_handle rise, fall, accumulator;
  bool operator==(const check_outcome &) const = default;
};

// Runs the SIP check of F in `system` with one cell of `signal`, or with no
// cell when the region is null, and keeps what it gives back.
class SipCheckTest : public DecTest {
 protected:
  check_outcome check_with_cell(ts *system, astg_signal *signal, bdd_handle f, bdd_handle region) {
    lsList cells = lsCreate();
    sip_candidate *cell = region != nullptr ? sip_candidate_new(signal, region) : nullptr;
    if (cell != nullptr) lsNewEnd(cells, cell, LS_NH);
    lsList ackers = lsCreate();
    check_outcome out{0, {}, 0, nullptr, nullptr, nullptr};
    out.result = sip_check_insertion(system, f, cells, ackers, &out.cost, &out.rise, &out.fall);
    out.ackers = items_of<astg_signal *>(ackers);
    for (bdd_handle *kept : {&out.rise, &out.fall})
      if (*kept != nullptr) hold(*kept);
    if (cell != nullptr) out.accumulator = hold(bdd_retain(kvn_bdd_mgr, cell->accumulator));
    lsDestroy(ackers, nullptr);
    lsDestroy(cells, sip_candidate_free);
    return out;
  }
};

// The checks of a C-element's functions with one cell of its output, with
// and without the region-search memo.
class SipMemoTest : public SipCheckTest {
 protected:
  void SetUp() override {
    DecTest::SetUp();
    system = encoded_ts(kCelemText);
    c_signal = signal_named(system, "c");
    a = signal_var(system, signal_named(system, "a"));
    b = signal_var(system, signal_named(system, "b"));
    c = signal_var(system, c_signal);
  }
  void TearDown() override {
    sip_memo_use(nullptr);
    DecTest::TearDown();
  }
  // The check of F with the cell (c, region), or with no cell when the
  // region is null.
  check_outcome check(bdd_handle f, bdd_handle region) { return check_with_cell(system, c_signal, f, region); }
  // Functions that pass and fail, and cells that cover the exits or not.
  std::vector<bdd_handle> functions() {
    return {a, b, c, AND(a, b), OR(a, b), AND(a, c), OR(b, c), NOT(AND(a, b)), AND(NOT(a), NOT(c))};
  }
  std::vector<bdd_handle> regions() { return {nullptr, AND(a, b), OR(a, b), NOT(c), bdd_const_one(kvn_bdd_mgr)}; }

  ts *system = nullptr;
  astg_signal *c_signal = nullptr;
  bdd_handle a = nullptr, b = nullptr, c = nullptr;
};

TEST_F(SipMemoTest, AnswersEqualAFreshSearchOnFirstUseAndOnRepeats) {
  std::vector<check_outcome> fresh;
  for (bdd_handle f : functions())
    for (bdd_handle region : regions()) fresh.push_back(check(f, region));
  int passed = 0;
  for (const check_outcome &o : fresh) passed += o.result;
  ASSERT_GT(passed, 0);
  ASSERT_LT(passed, static_cast<int>(fresh.size()));

  sip_memo *memo = sip_memo_new();
  EXPECT_EQ(sip_memo_use(memo), nullptr);
  for (int round = 0; round < 2; ++round) {
    size_t i = 0;
    for (bdd_handle f : functions())
      for (bdd_handle region : regions()) EXPECT_EQ(check(f, region), fresh[i++]) << "round " << round << " case " << i;
    if (round == 0) {
      // The regions of one function repeat the candidates of one search.
      EXPECT_GT(sip_memo_hits(memo), 0);
    }
  }
  const long hits = sip_memo_hits(memo);
  EXPECT_EQ(sip_memo_use(nullptr), memo);
  // With no memo in use nothing is asked of it.
  check(a, AND(a, b));
  EXPECT_EQ(sip_memo_hits(memo), hits);
  sip_memo_free(memo);
}

// A function's entries are found through the events that change its
// variables, once per memo: the phase record equals the one stepped through
// every event, and made again (as for a check with another cell) it comes
// from the memo.
TEST_F(SipMemoTest, PhaseRecordThroughTheEventsOfItsVariablesEqualsThePlainOne) {
  int entered = 0;
  for (bdd_handle f : functions()) {
    sip_plain_search(true);
    sip_phase_cell *plain = sip_phase_cell_new(system, f);
    sip_plain_search(false);
    entered += plain->rise != bdd_const_zero(kvn_bdd_mgr) ? 1 : 0;
    sip_phase_cell *direct = sip_phase_cell_new(system, f);
    sip_memo *memo = sip_memo_new();
    sip_memo_use(memo);
    sip_phase_cell *first = sip_phase_cell_new(system, f);
    const long hits = sip_memo_hits(memo);
    sip_phase_cell *again = sip_phase_cell_new(system, f);
    EXPECT_EQ(sip_memo_hits(memo), hits + 1);
    for (const sip_phase_cell *made : {direct, first, again}) {
      EXPECT_EQ(made->on_set, plain->on_set);
      EXPECT_EQ(made->off_set, plain->off_set);
      EXPECT_EQ(made->rise, plain->rise);
      EXPECT_EQ(made->fall, plain->fall);
    }
    for (sip_phase_cell *made : {again, first, direct, plain}) sip_phase_cell_free(made);
    sip_memo_use(nullptr);
    sip_memo_free(memo);
  }
  EXPECT_GT(entered, 0);
}

TEST_F(SipMemoTest, FreeingTheMemoLetsGoOfEverythingItKept) {
  // A first check without a memo fills the signals' region caches.
  const check_outcome fresh = check(OR(a, b), nullptr);
  ASSERT_EQ(fresh.result, 1);
  bdd_collect_garbage(kvn_bdd_mgr);
  const long before = bdd_live_node_count(kvn_bdd_mgr);
  sip_memo *memo = sip_memo_new();
  sip_memo_use(memo);
  EXPECT_EQ(check(OR(a, b), nullptr), fresh);
  bdd_collect_garbage(kvn_bdd_mgr);
  EXPECT_GT(bdd_live_node_count(kvn_bdd_mgr), before);
  sip_memo_free(memo);
  // The memo in use was the one freed: the search goes without one.
  EXPECT_EQ(sip_memo_use(nullptr), nullptr);
  bdd_collect_garbage(kvn_bdd_mgr);
  EXPECT_EQ(bdd_live_node_count(kvn_bdd_mgr), before);
}

// The SIP table's checks share a memo for the signal's search only: the
// lookups answer as the checks do, and opening the next table or closing
// it lets go of everything the memo kept.
TEST_F(SipMemoTest, TableLetsGoOfItsMemoWhenItCloses) {
  bdd_handle region = OR(a, b);
  // No function's complement among them: the table answers NOT F as F.
  const std::vector<bdd_handle> asked = {a, b, c, AND(a, b), OR(a, b), AND(a, c), OR(b, c)};
  // Checks without a table fill the signals' region caches first.
  std::vector<check_outcome> fresh;
  for (bdd_handle f : asked) fresh.push_back(check(f, region));
  bdd_collect_garbage(kvn_bdd_mgr);
  const long before = bdd_live_node_count(kvn_bdd_mgr);
  for (int table = 0; table < 2; ++table) {
    sip_table_init(c_signal);
    size_t i = 0;
    for (bdd_handle f : asked) {
      lsList ackers = lsCreate();
      int cost = 0;
      EXPECT_EQ(sip_table_lookup(system, f, region, ackers, &cost, nullptr, nullptr), fresh[i].result);
      EXPECT_EQ(cost, fresh[i].cost);
      EXPECT_EQ(items_of<astg_signal *>(ackers), fresh[i].ackers);
      lsDestroy(ackers, nullptr);
      ++i;
    }
  }
  sip_table_free();
  bdd_collect_garbage(kvn_bdd_mgr);
  EXPECT_EQ(bdd_live_node_count(kvn_bdd_mgr), before);
  // No memo is left in use once the table is gone.
  EXPECT_EQ(sip_memo_use(nullptr), nullptr);
}

// A stage of a pipeline: the left handshake (a, b) passes on to the right
// one (x, y), and the two run concurrently once it has, so that regions
// grow through the exits of concurrent events and the search moves on to
// further candidates.
inline const char *kStageText =
    ".model stage\n.inputs a y\n.outputs b x\n.graph\na+ b+\nb+ a- x+\na- b-\nb- a+\nx+ y+ b-\ny+ x-\n"
    "x- y-\ny- b+\n.marking {<b-,a+> <y-,b+>}\n.end\n";

// The checks of the stage's functions with cells of x: the search with its
// shortcuts (with and without the memo) finds what the plain search finds.
class SipShortcutTest : public SipCheckTest {
 protected:
  void SetUp() override {
    DecTest::SetUp();
    system = encoded_ts(kStageText);
    x_signal = signal_named(system, "x");
    for (const char *name : {"a", "b", "x", "y"}) vars.push_back(signal_var(system, signal_named(system, name)));
  }
  void TearDown() override {
    sip_plain_search(false);
    sip_memo_use(nullptr);
    DecTest::TearDown();
  }
  // The outcome of every function with every cell region (or none).
  std::vector<check_outcome> all_checks() {
    const bdd_handle a = vars[0], b = vars[1], x = vars[2], y = vars[3];
    const std::vector<bdd_handle> functions = {a,         b,         x,          y,          AND(a, b),
                                               OR(a, b),  AND(x, y), OR(x, y),   AND(a, NOT(b)),
                                               OR(AND(a, x), b),     AND(NOT(a), NOT(y)), OR(a, NOT(b))};
    const std::vector<bdd_handle> regions = {nullptr, y, AND(a, NOT(b)), OR(b, NOT(y)), bdd_const_one(kvn_bdd_mgr)};
    std::vector<check_outcome> out;
    for (bdd_handle f : functions)
      for (bdd_handle region : regions) out.push_back(check(f, region));
    return out;
  }
  check_outcome check(bdd_handle f, bdd_handle region) {
    check_outcome out = check_with_cell(system, x_signal, f, region);
    if (out.result == 1) {
      // A region beyond its entry states was grown by the closure.
      sip_phase_cell *phase = sip_phase_cell_new(system, f);
      if (out.rise != phase->rise || out.fall != phase->fall) ++grown;
      sip_phase_cell_free(phase);
    }
    return out;
  }

  ts *system = nullptr;
  astg_signal *x_signal = nullptr;
  std::vector<bdd_handle> vars;
  int grown = 0;
};

TEST_F(SipShortcutTest, ShortcutsFindThePlainRegions) {
  EXPECT_FALSE(sip_plain_search(true));
  const std::vector<check_outcome> plain = all_checks();
  EXPECT_TRUE(sip_plain_search(false));
  int passed = 0;
  for (const check_outcome &o : plain) passed += o.result;
  ASSERT_GT(passed, 0);
  ASSERT_LT(passed, static_cast<int>(plain.size()));
  ASSERT_GT(grown, 0);

  EXPECT_EQ(all_checks(), plain);
  sip_memo *memo = sip_memo_new();
  sip_memo_use(memo);
  for (int round = 0; round < 2; ++round) EXPECT_EQ(all_checks(), plain) << "round " << round;
  EXPECT_GT(sip_memo_hits(memo), 0);
  sip_memo_use(nullptr);
  sip_memo_free(memo);
}

// The expansion asked directly, from starts that hold unreachable states
// and with phase and other sets over all codes: the closure may drop
// unreachable states it met on the way, so the shortcut search gives up
// a candidate only where the plain one does.
TEST_F(SipShortcutTest, ExpansionFromUnreachableStatesFindsThePlainRegions) {
  const bdd_handle a = vars[0], b = vars[1], x = vars[2], y = vars[3];
  const bdd_handle unreachable = NOT(system->reachable);
  ASSERT_NE(unreachable, bdd_const_zero(kvn_bdd_mgr));
  struct expansion {
    bdd_handle region;
    std::vector<astg_signal *> ackers;
    bool operator==(const expansion &) const = default;
  };
  auto expand_all = [&] {
    std::vector<expansion> out;
    for (bdd_handle f : {a, x, AND(a, NOT(b)), OR(x, y), AND(NOT(a), NOT(y))}) {
      for (bdd_handle extra : {AND(unreachable, f), AND(unreachable, NOT(f)), unreachable}) {
        sip_phase_cell *phase = sip_phase_cell_new(system, f);
        lsList ackers = lsCreate();
        bdd_handle start = OR(phase->rise, extra);
        bdd_handle region = sip_expand_excitation_region(system, start, f, NOT(f), nullptr, ackers);
        out.push_back({region != nullptr ? hold(region) : nullptr, items_of<astg_signal *>(ackers)});
        lsDestroy(ackers, nullptr);
        sip_phase_cell_free(phase);
      }
    }
    return out;
  };
  sip_plain_search(true);
  const std::vector<expansion> plain = expand_all();
  sip_plain_search(false);
  int found = 0;
  for (const expansion &e : plain) found += e.region != nullptr ? 1 : 0;
  ASSERT_GT(found, 0);
  ASSERT_LT(found, static_cast<int>(plain.size()));
  EXPECT_EQ(expand_all(), plain);
  sip_memo *memo = sip_memo_new();
  sip_memo_use(memo);
  EXPECT_EQ(expand_all(), plain);
  sip_memo_use(nullptr);
  sip_memo_free(memo);
}

// In and.g the output c is a b. As x = a b it only reads x (one literal
// for two); as x = c it must wait for x in both phases: c (a + x') + a b x'.
TEST_F(DecTest, AcknowledgementCostCountsTheLiteralsGainedOrSaved) {
  ts *system = encoded_ts(kAndText);
  astg_signal *c_signal = signal_named(system, "c");
  bdd_handle a = signal_var(system, signal_named(system, "a"));
  bdd_handle b = signal_var(system, signal_named(system, "b"));
  const std::vector<std::pair<bdd_handle, int>> cases = {{AND(a, b), -1}, {signal_var(system, c_signal), 4}};
  for (const auto &[function, expected] : cases) {
    lsList ackers = lsCreate();
    int cost = 0;
    EXPECT_EQ(sip_check_insertion(system, function, nullptr, ackers, &cost, nullptr, nullptr), 1);
    EXPECT_EQ(cost, expected);
    EXPECT_EQ(items_of<astg_signal *>(ackers), std::vector<astg_signal *>{c_signal});
    lsDestroy(ackers, nullptr);
  }
}

}  // namespace
