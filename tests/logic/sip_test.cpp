// Speed-independence-preserving insertion: the phase record, the check of a
// buffer of the input (regions, acknowledger, cost), the acknowledgement
// cost of a saving and of a growth, a function whose
// rising region cannot grow without entering the off-set, acknowledgement
// cells that cover the exits (or not), and the SIP table (complement
// sharing, counters, its closing line, the use without a table).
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
