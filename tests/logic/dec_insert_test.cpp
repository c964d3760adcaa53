// Insertion of a decomposition signal: a new internal "map" signal with the
// regions of the insertion check, a function that fails the check, and an
// acknowledging signal that waits for the new one (its transitions and
// the states only they reached disappear).
#include "csc/csc.h"
#include "dec_fixture.h"

namespace {

class DecInsertTest : public DecTest {
 protected:
  void SetUp() override {
    DecTest::SetUp();
    kvn_csc_solved = 1;
  }
  void TearDown() override {
    kvn_csc_solved = 0;
    DecTest::TearDown();
  }
  bdd_handle var(const char *name) { return signal_var(system, signal_named(system, name)); }
  // The codes of the states of f.
  bdd_handle codes(bdd_handle f) { return hold(ts_project_signals(system, f)); }
  // dec_insert_signal with what it wrote on standard error.
  astg_signal *insert(bdd_handle f, lsList cells, std::string *err) {
    testing::internal::CaptureStderr();
    astg_signal *x = dec_insert_signal(system, f, cells);
    *err = testing::internal::GetCapturedStderr();
    return x;
  }
  ts *system = nullptr;
};

// x = a in buf.g rises where a is 1 and b still 0, and falls where a is 0
// and b still 1: b now waits for x, which keeps every output persistent.
TEST_F(DecInsertTest, NewSignalTakesTheRegionsOfTheCheck) {
  system = encoded_ts(kBufText);
  const int events = system->n_events;
  const int signals = lsLength(system->signals);
  bdd_handle a = var("a"), b = var("b");
  std::string err;
  astg_signal *x = insert(a, nullptr, &err);
  EXPECT_EQ(err, std::string("Adding signal for technology mapping: ") + x->name + "\n");
  EXPECT_EQ(std::string(x->name).rfind("map", 0), 0u);
  EXPECT_EQ(x->type, ASTG_INTERNAL);
  EXPECT_EQ(system->n_events, events + 2);
  EXPECT_EQ(lsLength(system->signals), signals + 1);
  bdd_handle xv = signal_var(system, x);
  EXPECT_EQ(codes(hold(ER_SIGNAL(system, x, TS_KIND_RISING))), AND(AND(a, NOT(b)), NOT(xv)));
  EXPECT_EQ(codes(hold(ER_SIGNAL(system, x, TS_KIND_FALLING))), AND(AND(NOT(a), b), xv));
  // x follows a; b follows x.
  EXPECT_EQ(codes(system->reachable), OR(OR(AND(a, xv), AND(NOT(a), NOT(xv))),
                                         OR(AND(AND(a, NOT(b)), NOT(xv)), AND(AND(NOT(a), b), xv))));
  testing::internal::CaptureStderr();
  EXPECT_EQ(syn_check_output_semimodularity(system), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// x = a' b' in buf.g could rise where a+ takes it back to the off-set;
// x = a passes the check alone but not with a cell that leaves b's exits
// from x's rising region unacknowledged (a cell region other than the one
// the choice checked).
TEST_F(DecInsertTest, FunctionFailingTheCheckIsAnInternalError) {
  system = encoded_ts(kBufText);
  bdd_handle a = var("a"), b = var("b");
  lsList cells = lsCreate();
  lsNewEnd(cells, sip_candidate_new(signal_named(system, "b"), AND(NOT(a), b)), LS_NH);
  const std::vector<std::pair<bdd_handle, lsList>> rows = {{AND(NOT(a), NOT(b)), nullptr}, {a, cells}};
  for (const auto &[f, with] : rows) {
    const logic_outcome outcome = logic_run_captured([&] { dec_insert_signal(system, f, with); });
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "*** INTERNAL ERROR: trying to insert a new signal that violates SI\n");
  }
  lsDestroy(cells, sip_candidate_free);
}

// In and.g (a+ b+ c+ a- c- b-) x = a rises from a b' c' on; b+ may fire
// inside x's rising region, and the cell (b, a b' c') makes b acknowledge
// x there: b+ waits for x+, so the state a b c' x' is no longer reached.
TEST_F(DecInsertTest, AcknowledgingSignalWaitsForTheNewSignal) {
  system = encoded_ts(kAndText);
  bdd_handle a = var("a"), b = var("b"), c = var("c");
  bdd_handle waiting = AND(AND(a, NOT(b)), NOT(c));
  lsList cells = lsCreate();
  sip_candidate *cell = sip_candidate_new(signal_named(system, "b"), waiting);
  lsNewEnd(cells, cell, LS_NH);
  std::string err;
  astg_signal *x = insert(a, cells, &err);
  bdd_handle xv = signal_var(system, x);
  EXPECT_EQ(codes(cell->accumulator), waiting);
  bdd_handle reached = codes(system->reachable);
  EXPECT_EQ(AND(reached, AND(AND(AND(a, b), NOT(c)), NOT(xv))), bdd_const_zero(mgr));
  EXPECT_NE(AND(reached, AND(AND(AND(a, b), NOT(c)), xv)), bdd_const_zero(mgr));
  bdd_handle b_rises = codes(hold(ER_SIGNAL(system, signal_named(system, "b"), TS_KIND_RISING)));
  EXPECT_EQ(b_rises, AND(waiting, xv));
  testing::internal::CaptureStderr();
  EXPECT_EQ(syn_check_output_semimodularity(system), 1);
  testing::internal::GetCapturedStderr();
  lsDestroy(cells, sip_candidate_free);
}

}  // namespace
