// Evaluation of decomposition solutions: literal inputs, complex gates
// priced and matched under the options, memory matches beyond the limits,
// the -stm pseudo gate and the -gc transistor counts, gate inputs that fail
// the insertion check, a positive acknowledgement cost, simultaneous
// acknowledgement; pruning, the filter with its quick estimate, dropping
// the non-implementable solutions and the switching states.
#include "dec_fixture.h"

namespace {

// A pipeline: b follows a, c follows b.
const char *kEvalPipeText =
    ".model pipe\n.inputs a\n.outputs b c\n.graph\na+ b+\nb+ c+\nc+ a-\na- b-\nb- c-\nc- a+\n"
    ".marking {<c-,a+>}\n.end\n";
// c follows whichever of a and b was chosen at p0.
const char *kEvalOrcText =
    ".model orc\n.inputs a b\n.outputs c\n.graph\np0 a+ b+\na+ c+/1\nc+/1 a-\na- c-/1\nc-/1 p0\n"
    "b+ c+/2\nc+/2 b-\nb- c-/2\nc-/2 p0\n.marking { p0 }\n.end\n";

constexpr float kNoBound = 100000000.0f;

class DecEvaluateTest : public DecTest {
 protected:
  void TearDown() override {
    sip_table_free();
    release_made();
    DecTest::TearDown();
  }
  void release_made() {
    for (dec_solution *s : made) dec_solution_free(s);
    made.clear();
  }
  // The text's ts with the library's classes found; the SIP table open for
  // `signal`.
  void open(const char *text, const char *signal) {
    system = encoded_ts(text);
    reopen(signal);
  }
  // The same on the ts already made (a new library's classes).
  void reopen(const char *signal) {
    dec_init();
    own = signal_named(system, signal);
    sip_table_init(own);
  }
  bdd_handle var(const char *name) { return signal_var(system, signal_named(system, name)); }
  // A solution of the class with the inputs, freed at the end.
  dec_solution *solution(gate_class *cls, std::vector<bdd_handle> inputs) {
    dec_solution *s = dec_solution_from_gate(system, own, cls, inputs.data(), nullptr);
    made.push_back(s);
    return s;
  }
  dec_solution *evaluated(gate_class *cls, std::vector<bdd_handle> inputs, float bound = kNoBound) {
    dec_solution *s = solution(cls, inputs);
    dec_evaluate_solution(s, bound);
    return s;
  }
  static std::vector<astg_signal *> ackers(const dec_solution *s, int i) {
    return items_of<astg_signal *>(s->input_ackers[i]);
  }

  ts *system = nullptr;
  astg_signal *own = nullptr;
  std::vector<dec_solution *> made;
};

TEST_F(DecEvaluateTest, CElementOfTwoLiteralsIsCompleteAndCostsItsClass) {
  add_class(library->memory_classes, "C", 1, c_element_fn(), 2, 5.0f);
  open(kCelemText, "c");
  ASSERT_NE(dec_class_c_element, nullptr);
  dec_solution *s = evaluated(dec_class_c_element, {var("a"), var("b")});
  EXPECT_EQ(s->evaluated, 1);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(s->input_literals[i], 0) << i;
    EXPECT_EQ(s->input_areas[i], 0.0f) << i;
    EXPECT_EQ(ackers(s, i), std::vector<astg_signal *>{own}) << i;
    EXPECT_EQ(s->input_ack_counts[i], 1) << i;
    EXPECT_EQ(s->input_ack_costs[i], 0) << i;
    EXPECT_EQ(s->input_sip[i], 1) << i;
    EXPECT_EQ(s->input_matches[i], nullptr) << i;
  }
  EXPECT_EQ(s->sip_count, 2);
  EXPECT_EQ(s->implementable, 1);
  EXPECT_EQ(s->mappable, 1);
  EXPECT_EQ(s->progress, 1);
  EXPECT_EQ(s->simultaneous_ack, 0);
  EXPECT_EQ(s->area, 5.0f);
  EXPECT_EQ(dec_solution_valid(s), 1);
}

// The complex gate c = a b behind a buffer, acknowledged by c itself: its
// area is that of two literals (cost 3 per literal, 1 per function) or of
// the matching class within the limits; without a match it stays a complex
// gate unless -tm is on or it breaks the limits.
TEST_F(DecEvaluateTest, ComplexGateInputIsPricedMatchedAndLimited) {
  struct row {
    const char *name;
    bool and_class, tm;
    int lit;
    float bound;
    float area;
    int implementable, mappable, progress;
    float non_impl, non_map;
    const char *match;
  };
  const std::vector<row> rows = {
      {"unmatched", false, false, 99999999, kNoBound, 7.0f, 1, 1, 1, 0.0f, 0.0f, "none"},
      {"unmatched under -tm", false, true, 99999999, kNoBound, 7.0f, 0, 0, 1, 7.0f, 7.0f, "none"},
      {"unmatched, no progress", false, true, 99999999, 7.0f, 7.0f, 0, 0, 0, 7.0f, 7.0f, "none"},
      {"over -lit", false, false, 1, kNoBound, 7.0f, 0, 0, 1, 7.0f, 7.0f, "none"},
      {"matched", true, true, 99999999, kNoBound, 4.0f, 1, 1, 1, 0.0f, 0.0f, "and2"},
      {"matched over -lit", true, false, 1, kNoBound, 7.0f, 0, 1, 1, 7.0f, 0.0f, "and2"},
  };
  system = encoded_ts(kAndText);
  for (const row &r : rows) {
    SCOPED_TRACE(r.name);
    gatelib_free();
    library = gatelib_new(kvn_bdd_mgr, kvn_bdd_aux_vars);
    library->cost_per_literal = 3.0f;
    library->cost_per_function = 1.0f;
    add_class(library->combinational_classes, "buf", 0, buffer_fn(), 1, 1.0f);
    if (r.and_class) add_class(library->combinational_classes, "and2", 0, and_fn(), 2, 4.0f);
    kvn_opts.tm_on = r.tm;
    kvn_opts.lit = r.lit;
    reopen("c");
    dec_solution *s = evaluated(dec_class_buffer, {AND(var("a"), var("b"))}, r.bound);
    EXPECT_EQ(s->input_literals[0], 2);
    EXPECT_EQ(s->input_support[0], 2);
    EXPECT_EQ(s->input_sip[0], 1);
    EXPECT_EQ(ackers(s, 0), std::vector<astg_signal *>{own});
    EXPECT_EQ(s->input_areas[0], r.area);
    EXPECT_EQ(s->area, 1.0f + r.area);
    EXPECT_EQ(s->input_implementable[0], r.implementable);
    EXPECT_EQ(s->implementable, r.implementable);
    EXPECT_EQ(s->mappable, r.mappable);
    EXPECT_EQ(s->progress, r.progress);
    EXPECT_EQ(s->non_impl_area, r.non_impl);
    EXPECT_EQ(s->max_non_impl_input_area, r.non_impl);
    EXPECT_EQ(s->non_map_area, r.non_map);
    EXPECT_EQ(name_of(s->input_matches[0]), r.match);
    EXPECT_EQ(s->input_regions[0], nullptr);
    sip_table_free();
    release_made();  // before their classes go with the library
  }
}

// c = a b + c (a + b) reads its own output: the C-element matches it with
// internal feedback, whatever the literal limit.
TEST_F(DecEvaluateTest, MemoryMatchWithFeedbackIsAcceptedBeyondTheLimits) {
  add_class(library->combinational_classes, "buf", 0, buffer_fn(), 1, 1.0f);
  add_class(library->memory_classes, "C", 1, c_element_fn(), 2, 5.0f);
  kvn_opts.lit = 2;
  kvn_opts.tm_on = true;
  open(kCelemText, "c");
  bdd_handle a = var("a"), b = var("b"), c = var("c");
  dec_solution *s = evaluated(dec_class_buffer, {OR(AND(a, b), AND(c, OR(a, b)))});
  EXPECT_EQ(name_of(s->input_matches[0]), "C");
  EXPECT_EQ(s->input_areas[0], 5.0f);
  EXPECT_EQ(s->implementable, 1);
}

TEST_F(DecEvaluateTest, StmComplexGateIsThePseudoGate) {
  kvn_opts.stm = true;
  kvn_opts.tm_on = true;
  builtin_library();
  open(kAndText, "c");
  dec_solution *s = evaluated(dec_class_buffer, {AND(var("a"), var("b"))});
  EXPECT_EQ(name_of(s->input_matches[0]), "gate");
  EXPECT_FLOAT_EQ(s->input_areas[0], 2.1f);
  EXPECT_EQ(s->implementable, 1);
  EXPECT_EQ(written([s](FILE *stream) { dec_print_solution(stream, s); })
                .find("Matched gate = gate, (delayed: c)\n") != std::string::npos,
            true);
}

TEST_F(DecEvaluateTest, GcPricesByTransistorCounts) {
  kvn_opts.gc = true;
  internal_gc_library();
  open(kCelemText, "c");
  bdd_handle a = var("a"), b = var("b");
  bdd_handle up = AND(a, b), down = AND(NOT(a), NOT(b));
  dec_solution *gc = evaluated(dec_class_gc, {up, down});
  EXPECT_EQ(gc->area, static_cast<float>(dec_ff_delay_estimate_both(kvn_bdd_mgr, up, down)));
  dec_solution *one = evaluated(dec_class_buffer, {up});
  const float transistors = static_cast<float>(dec_ff_delay_estimate_both(kvn_bdd_mgr, up, nullptr));
  EXPECT_EQ(one->input_areas[0], transistors);
  EXPECT_EQ(one->area, transistors);
}

// In buf.g x = a' b' cannot become a signal (a+ may fire in its rising
// region): priced by its literals, implementable only within the limits.
TEST_F(DecEvaluateTest, GateInputFailingTheCheckCostsItsLiterals) {
  add_class(library->combinational_classes, "or2", 0, or_fn(), 2, 2.0f);
  system = encoded_ts(kBufText);
  for (int lit : {99999999, 1}) {
    SCOPED_TRACE(lit);
    kvn_opts.lit = lit;
    reopen("b");
    bdd_handle a = var("a"), b = var("b");
    dec_solution *s = evaluated(dec_class_or, {AND(NOT(a), NOT(b)), a});
    EXPECT_EQ(s->input_regions[0], AND(hold(bdd_shared_difference(kvn_bdd_mgr, s->function, s->inputs[0])),
                                       hold(ts_project_signals(system, system->reachable))));
    EXPECT_EQ(s->input_sip[0], 0);
    EXPECT_EQ(s->input_areas[0], 2.0f);
    EXPECT_EQ(s->sip_count, 1);
    EXPECT_EQ(dec_solution_valid(s), 0);
    EXPECT_EQ(s->input_implementable[0], lit == 1 ? 0 : 1);
    EXPECT_EQ(s->non_map_area, lit == 1 ? 2.0f : 0.0f);
    sip_table_free();
  }
}

// In the pipeline, b = NAND(a b, c) would make c wait for the new signal:
// c's cover grows by two literals.
TEST_F(DecEvaluateTest, PositiveAcknowledgementCostSpoilsTheInputOnly) {
  add_class(library->combinational_classes, "nand2", 0, nand_fn(), 2, 2.0f);
  open(kEvalPipeText, "b");
  dec_solution *s = evaluated(dec_class_nand, {AND(var("a"), var("b")), var("c")});
  EXPECT_EQ(s->input_sip[0], 1);
  EXPECT_EQ(s->input_ack_costs[0], 2);
  EXPECT_EQ(s->input_ack_counts[0], 2);
  EXPECT_EQ(s->input_implementable[0], 0);
  EXPECT_EQ(s->implementable, 0);
  EXPECT_EQ(s->non_impl_area, 0.0f);
  EXPECT_EQ(s->max_ack_cost, 2);
  EXPECT_EQ(s->max_ack_count, 2);
}

// NAND(a', b') = a + b for c of orc.g: a and b can both rise at p0, where
// the gate listens to both; a C-element of a and b is exempt.
TEST_F(DecEvaluateTest, InputsSwitchingTogetherAreSimultaneouslyAcknowledged) {
  add_class(library->combinational_classes, "nand2", 0, nand_fn(), 2, 2.0f);
  add_class(library->memory_classes, "C", 1, c_element_fn(), 2, 5.0f);
  open(kEvalOrcText, "c");
  bdd_handle a = var("a"), b = var("b");
  dec_solution *nand = evaluated(dec_class_nand, {NOT(a), NOT(b)});
  EXPECT_EQ(nand->implementable, 1);
  EXPECT_EQ(nand->simultaneous_ack, 1);
  EXPECT_EQ(dec_solution_valid(nand), 0);
  EXPECT_EQ(evaluated(dec_class_c_element, {a, b})->simultaneous_ack, 0);
}

// Hand-evaluated NAND solutions of c in and.g with the given area;
// complete and implementable unless told.
class DecListTest : public DecEvaluateTest {
 protected:
  void SetUp() override {
    DecEvaluateTest::SetUp();
    add_class(library->combinational_classes, "nand2", 0, nand_fn(), 2, 2.0f);
    open(kAndText, "c");
    list = lsCreate();
  }
  void TearDown() override {
    lsDestroy(list, dec_solution_free);
    DecEvaluateTest::TearDown();
  }
  dec_solution *add(float area, bool complete = true, bool implementable = true) {
    bdd_handle inputs[2] = {NOT(var("a")), NOT(var("b"))};
    dec_solution *s = dec_solution_from_gate(system, own, dec_class_nand, inputs, list);
    s->evaluated = 1;
    s->area = area;
    s->progress = 1;
    s->implementable = implementable ? 1 : 0;
    s->sip_count = complete ? 2 : 1;
    return s;
  }
  std::vector<float> areas() {
    std::vector<float> out;
    for (dec_solution *s : items_of<dec_solution *>(list)) out.push_back(s->area);
    return out;
  }
  lsList list = nullptr;
};

TEST_F(DecListTest, FilterDropsWhatExceedsAQuarterAboveTheFirstComplete) {
  add(5.5f);
  add(4.0f);
  add(5.0f);
  EXPECT_EQ(dec_filter_solutions(list, kNoBound), 1);
  EXPECT_EQ(areas(), (std::vector<float>{4.0f, 5.0f}));
}

// An incomplete solution sets no threshold; a complete one that is not
// implementable sets it but not the result. A solution the threshold
// removes is never evaluated: its inputs never reach the SIP table.
TEST_F(DecListTest, FilterNeverEvaluatesWhatItRemoves) {
  kvn_opts.lit = 2;
  add(3.0f, false);
  add(4.0f, true, false);
  bdd_handle big = AND(var("a"), AND(var("b"), var("c")));
  bdd_handle inputs[2] = {big, NOT(big)};
  dec_solution_from_gate(system, own, dec_class_nand, inputs, list);
  kvn_opts.debug = 2;
  EXPECT_EQ(dec_filter_solutions(list, kNoBound), 0);
  EXPECT_EQ(areas(), (std::vector<float>{3.0f, 4.0f}));
  testing::internal::CaptureStderr();
  sip_table_free();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "|>     SIP table: hit = 0, miss = 0\n");
}

TEST_F(DecListTest, PruneKeepsTheBestCountAndDropRemovesTheNonImplementable) {
  add(6.0f);
  add(4.0f, true, false);
  add(5.0f);
  dec_prune_solutions(list, 2, kNoBound);
  EXPECT_EQ(areas(), (std::vector<float>{5.0f, 6.0f}));
  add(1.0f, true, false);
  dec_drop_invalid_solutions(list);
  EXPECT_EQ(areas(), (std::vector<float>{5.0f, 6.0f}));
  dec_prune_solutions(list, 0, kNoBound);
  EXPECT_EQ(lsLength(list), 0);
}

TEST_F(DecEvaluateTest, SwitchingStatesAreTheBordersOfTheFunction) {
  open(kBufText, "b");
  bdd_handle a = var("a"), b = var("b");
  bdd_handle expected = AND(system->reachable, OR(AND(NOT(a), NOT(b)), AND(a, b)));
  EXPECT_EQ(hold(dec_switching_states(system, a)), expected);
}

}  // namespace
