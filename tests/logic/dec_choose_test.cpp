// Choice of the function to insert, on hand-made solution lists of the two
// outputs of a pipeline: the worst signal (ties, skips, the input taken),
// the sharing search (one user, literals, no saving, a shared function
// with its listing, a user without its region) and the fallback.
#include "dec_fixture.h"

namespace {

const char *kPipeText =
    ".model pipe\n.inputs a\n.outputs b c\n.graph\na+ b+\nb+ c+\nc+ a-\na- b-\nb- c-\nc- a+\n"
    ".marking {<c-,a+>}\n.end\n";

class DecChooseTest : public DecTest {
 protected:
  void SetUp() override {
    DecTest::SetUp();
    add_class(library->combinational_classes, "buf", 0, buffer_fn(), 1, 1.0f);
    add_class(library->combinational_classes, "nand2", 0, nand_fn(), 2, 2.0f);
    memory = add_class(library->memory_classes, "C", 1, c_element_fn(), 2, 5.0f);
    system = encoded_ts(kPipeText);
    dec_init();
    b = signal_named(system, "b");
    c = signal_named(system, "c");
    for (astg_signal *signal : {b, c}) signal->gate_solutions = lsCreate();
  }
  void TearDown() override {
    for (astg_signal *signal : {b, c}) {
      lsDestroy(signal->gate_solutions, dec_solution_free);
      signal->gate_solutions = nullptr;
    }
    if (cells != nullptr) lsDestroy(cells, sip_candidate_free);
    DecTest::TearDown();
  }
  bdd_handle var(const char *name) { return signal_var(system, signal_named(system, name)); }
  // A NAND solution of the signal over the two inputs, appended to its list
  // (so the first one made is its best), implementable.
  dec_solution *nand(astg_signal *signal, bdd_handle first, bdd_handle second, float area = 2.0f) {
    bdd_handle inputs[2] = {first, second};
    dec_solution *s = dec_solution_from_gate(system, signal, dec_class_nand, inputs, signal->gate_solutions);
    s->kind = 4;
    s->evaluated = 1;
    s->area = area;
    s->implementable = 1;
    s->input_implementable[0] = s->input_implementable[1] = 1;
    return s;
  }
  // Input i made non-implementable with the area.
  static void spoil(dec_solution *s, int i, float area, int ack_cost = 0) {
    s->input_implementable[i] = 0;
    s->input_areas[i] = area;
    s->input_ack_costs[i] = ack_cost;
    s->implementable = 0;
    s->non_impl_area += area;
    if (area > s->max_non_impl_input_area) s->max_non_impl_input_area = area;
    if (ack_cost > s->max_ack_cost) s->max_ack_cost = ack_cost;
  }
  // The states (as codes) where the solution's gate listens to input i.
  void give_region(dec_solution *s, int i) {
    bdd_handle region = bdd_shared_difference(kvn_bdd_mgr, s->function, s->inputs[i]);
    bdd_handle codes = ts_project_signals(system, system->reachable);
    s->input_regions[i] = bdd_conjunction(kvn_bdd_mgr, region, codes);
    bdd_free(kvn_bdd_mgr, region);
    bdd_free(kvn_bdd_mgr, codes);
  }
  // The chosen function (held), its kind and cells (kept for the end).
  using search = int (*)(ts *, bdd_handle *, int *, lsList *);
  int run(search choose) {
    bdd_handle f = nullptr;
    kind = -1;
    if (cells != nullptr) lsDestroy(cells, sip_candidate_free);  // an earlier choice's
    cells = nullptr;
    const int found = choose(system, &f, &kind, &cells);
    chosen = found ? hold(f) : nullptr;
    return found;
  }
  std::vector<std::pair<astg_signal *, bdd_handle>> cell_items() {
    std::vector<std::pair<astg_signal *, bdd_handle>> out;
    for (sip_candidate *cell : items_of<sip_candidate *>(cells)) out.emplace_back(cell->signal, cell->region);
    return out;
  }
  bdd_handle difference(const dec_solution *s, bdd_handle f) {
    return hold(bdd_difference_by_var(kvn_bdd_mgr, s->function, f));
  }

  ts *system = nullptr;
  astg_signal *b = nullptr, *c = nullptr;
  gate_class *memory = nullptr;
  bdd_handle chosen = nullptr;
  int kind = -1;
  lsList cells = nullptr;
};

TEST_F(DecChooseTest, WorstSignalTieGoesToTheLaterSignal) {
  bdd_handle a = var("a");
  bdd_handle fb = AND(a, var("b")), fc = OR(a, var("b"));
  spoil(nand(b, fb, var("c")), 0, 3.0f);
  dec_solution *worst = nand(c, fc, var("b"));
  spoil(worst, 0, 3.0f);
  ASSERT_EQ(run(dec_choose_worst_signal), 1);
  EXPECT_EQ(chosen, fc);
  EXPECT_EQ(kind, 4);
  EXPECT_EQ(cell_items(), (std::vector<std::pair<astg_signal *, bdd_handle>>{{c, difference(worst, fc)}}));
}

// An implementable or one-input best solution is passed over; once a
// cheap acknowledgement is held, a costly one is passed over too.
TEST_F(DecChooseTest, WorstSignalSkipsAndCompares) {
  bdd_handle a = var("a");
  bdd_handle fb = AND(a, var("b")), fc = OR(a, var("b"));
  spoil(nand(b, fb, var("c")), 0, 1.0f);
  spoil(nand(c, fc, var("b")), 0, 9.0f, 2);
  ASSERT_EQ(run(dec_choose_worst_signal), 1);
  EXPECT_EQ(chosen, fb);

  lsDestroy(c->gate_solutions, dec_solution_free);
  c->gate_solutions = lsCreate();
  bdd_handle inputs[1] = {fc};
  dec_solution *single = dec_solution_from_gate(system, c, dec_class_buffer, inputs, c->gate_solutions);
  single->input_areas[0] = single->max_non_impl_input_area = 50.0f;
  ASSERT_EQ(run(dec_choose_worst_signal), 1);
  EXPECT_EQ(chosen, fb);

  static_cast<dec_solution *>(items_of<dec_solution *>(b->gate_solutions)[0])->implementable = 1;
  EXPECT_EQ(run(dec_choose_worst_signal), 0);
}

// Among the non-implementable inputs: the largest, then the cheaper
// acknowledgement, then the first; the others follow in the same order.
TEST_F(DecChooseTest, WorstSignalPrefersItsLargestNonImplementableInput) {
  struct row {
    float area0, area1;
    int cost0, cost1;
    std::vector<int> expected;
  };
  bdd_handle f0 = AND(var("a"), var("c")), f1 = OR(var("a"), var("b"));
  for (const row &r : std::vector<row>{
           {3, 5, 0, 0, {1, 0}}, {4, 4, 1, 0, {1, 0}}, {4, 4, 0, 0, {0, 1}}, {6, 4, 0, 0, {0, 1}}}) {
    lsDestroy(b->gate_solutions, dec_solution_free);
    b->gate_solutions = lsCreate();
    dec_solution *s = nand(b, f0, f1);
    spoil(s, 0, r.area0, r.cost0);
    spoil(s, 1, r.area1, r.cost1);
    EXPECT_EQ(dec_worst_inputs(s), r.expected) << r.area0 << " " << r.area1 << " " << r.cost0 << " " << r.cost1;
  }
  dec_solution *s = nand(c, f0, f1);
  spoil(s, 1, 2.0f);
  EXPECT_EQ(dec_worst_inputs(s), std::vector<int>{1});
}

// A candidate whose insertion the speed-independence check rejects (a c,
// high in the single state 111 between c+ and a-, whatever the cells) is
// passed over: the next input of the signal, then the next signal; the
// cells handed over are the ones the check accepted, with nothing
// accumulated yet.
TEST_F(DecChooseTest, ChoicesPassOverWhatTheInsertionCheckRejects) {
  bdd_handle rejected = AND(var("a"), var("c")), fb = AND(var("a"), var("b"));
  lsList none = lsCreate();
  int cost = 0;
  EXPECT_EQ(sip_check_insertion(system, rejected, none, none, &cost, nullptr, nullptr), 0);
  lsDestroy(none, nullptr);
  dec_solution *sb = nand(b, fb, var("c"));
  spoil(sb, 0, 1.0f);
  dec_solution *sc = nand(c, rejected, var("b"));
  spoil(sc, 0, 5.0f);
  ASSERT_EQ(run(dec_choose_worst_signal), 1);
  EXPECT_EQ(chosen, fb);
  EXPECT_EQ(cell_items(), (std::vector<std::pair<astg_signal *, bdd_handle>>{{b, difference(sb, fb)}}));
  for (sip_candidate *cell : items_of<sip_candidate *>(cells)) EXPECT_EQ(cell->accumulator, bdd_const_zero(kvn_bdd_mgr));
  lsDestroy(cells, sip_candidate_free);
  cells = nullptr;
  sb->implementable = 1;
  EXPECT_EQ(run(dec_choose_worst_signal), 0);

  lsDestroy(b->gate_solutions, dec_solution_free);
  b->gate_solutions = lsCreate();
  dec_solution *two = nand(b, rejected, fb);
  spoil(two, 0, 6.0f);
  spoil(two, 1, 2.0f);
  sc->implementable = 1;
  ASSERT_EQ(run(dec_choose_worst_signal), 1);
  EXPECT_EQ(chosen, fb);
  lsDestroy(cells, sip_candidate_free);
  cells = nullptr;

  two->input_ack_counts[1] = 2;
  sc->input_ack_counts[0] = 2;
  ASSERT_EQ(run(dec_choose_fallback), 1);
  EXPECT_EQ(chosen, fb);
}

// A function two signals' gates both read: one new signal serves both,
// acknowledged by both. The saving is the area loss of the users plus the
// area for each user beyond the first.
TEST_F(DecChooseTest, SharedFunctionServesSeveralSignals) {
  bdd_handle a = var("a"), shared = AND(a, var("b"));
  dec_solution *for_b = nand(b, shared, var("c"), 3.0f);
  dec_solution *for_c = nand(c, NOT(shared), a, 3.0f);
  for_b->area_loss = -1.0f;
  give_region(for_b, 0);
  give_region(for_c, 0);
  kvn_opts.debug = 3;
  testing::internal::CaptureStderr();
  ASSERT_EQ(run(dec_choose_shared_function), 1);
  const std::string listing = testing::internal::GetCapturedStderr();
  EXPECT_EQ(chosen, shared);
  EXPECT_EQ(kind, 6);
  EXPECT_EQ(cell_items(), (std::vector<std::pair<astg_signal *, bdd_handle>>{{b, for_b->input_regions[0]},
                                                                             {c, for_c->input_regions[0]}}));
  const std::string expected = "\n==================================\n"
                          "Ordered list of functions to share\n"
                          "==================================\n"
                          "F = a b\n"
                          "improved area = 2.000000\n"
                          "signal c\n"
                          "implementable = 1\n"
                          "area = 3.000000\n"
                          "shared by 2 functions\n"
                          "ack by 2 functions\n\n";
  ASSERT_GE(listing.size(), expected.size());
  EXPECT_EQ(listing.substr(listing.size() - expected.size()), expected);
}

// One user, a single literal, or no saving: nothing is shared. The
// non-implementable solutions are dropped first.
TEST_F(DecChooseTest, SharingNeedsSeveralUsersAndASaving) {
  bdd_handle a = var("a"), shared = AND(a, var("b"));
  give_region(nand(b, shared, var("c"), 0.0f), 0);
  EXPECT_EQ(run(dec_choose_shared_function), 0);
  dec_solution *spoilt = nand(c, NOT(shared), a);
  spoil(spoilt, 1, 2.0f);
  give_region(spoilt, 0);
  EXPECT_EQ(run(dec_choose_shared_function), 0);
  EXPECT_EQ(lsLength(c->gate_solutions), 0);
  give_region(nand(c, NOT(shared), a, 0.0f), 0);
  kvn_opts.debug = 3;
  testing::internal::CaptureStderr();
  EXPECT_EQ(run(dec_choose_shared_function), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("F = a b\nimproved area = 0.000000\n"), std::string::npos);
}

TEST_F(DecChooseTest, SharedUserWithoutItsRegionIsAnInternalError) {
  bdd_handle shared = AND(var("a"), var("b"));
  give_region(nand(b, shared, var("c")), 0);
  nand(c, shared, var("a"));
  const logic_outcome outcome = logic_run_to_fatal_end([&] { run(dec_choose_shared_function); });
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "*** INTERNAL ERROR: sensible function not calculated\n");
}

// The last signal whose best solution has an input acknowledged by more
// than one signal or matched by a memory element; the choice falls back
// to it when the first search finds nothing.
TEST_F(DecChooseTest, FallbackTakesTheLastQualifyingSignal) {
  bdd_handle fb = AND(var("a"), var("b")), fc = OR(var("a"), var("b"));
  dec_solution *sb = nand(b, fb, var("c"));
  dec_solution *sc = nand(c, var("b"), fc);
  EXPECT_EQ(run(dec_choose_fallback), 0);
  sb->input_ack_counts[0] = 2;
  ASSERT_EQ(run(dec_choose_fallback), 1);
  EXPECT_EQ(chosen, fb);
  lsDestroy(cells, sip_candidate_free);
  cells = nullptr;
  sc->input_matches[1] = memory;
  bdd_handle f = nullptr;
  ASSERT_EQ(dec_choose_function(system, 0, &f, &kind, &cells), 1);
  EXPECT_EQ(hold(f), fc);
  EXPECT_EQ(cell_items(), (std::vector<std::pair<astg_signal *, bdd_handle>>{{c, difference(sc, fc)}}));
}

}  // namespace
