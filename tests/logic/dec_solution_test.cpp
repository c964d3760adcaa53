// Decomposition solutions: the new record, the printed form byte for byte
// (collapsed and gate solutions, matches and acknowledgers), the identity
// order and the drop of repeats, the ordering of symmetric inputs, the
// filter and rank orders step by step, the inputs order and the order of
// functions.
#include <algorithm>

#include "dec_fixture.h"

namespace {

// Checks how decomposition solutions are built, printed, compared and reduced, working on the
// encoded AND specification. Tests get records from gate, which fills in function and inputs from
// a gate class, or from bare, which leaves the costs for the test to set. Both leave the record in
// the list made, which TearDown frees. Comparator tests look at the sign of a result, or at its
// exact negation when the arguments are swapped. Inputs and functions are compared as BDD handles,
// which works because equal functions share one handle.
class DecSolutionTest : public DecTest {
 protected:
  void SetUp() override {
    DecTest::SetUp();
    system = encoded_ts(kAndText);
    c_signal = signal_named(system, "c");
    a_signal = signal_named(system, "a");
    b_signal = signal_named(system, "b");
    a = signal_var(system, a_signal);
    b = signal_var(system, b_signal);
    c = signal_var(system, c_signal);
    internal_gc_library();
    dec_init();
  }
  void TearDown() override {
    // The solutions go before the base TearDown, because they refer to the system and to BDD
    // handles that were set up after the base SetUp.
    lsDestroy(made, dec_solution_free);
    DecTest::TearDown();
  }
  // A solution of the class over the inputs, kept until the test ends.
  dec_solution *gate(gate_class *cls, bdd_handle x, bdd_handle y = nullptr) {
    // For a class with one input y stays null and only fills the second slot.
    bdd_handle inputs[2] = {x, y};
    return dec_solution_from_gate(system, c_signal, cls, inputs, made);
  }
  // A bare solution whose cost fields the test sets.
  dec_solution *bare(gate_class *cls) {
    // The constructor is not given the list, so the record must be appended here or TearDown would
    // not free it. The function a is just a placeholder that the printed equation shows.
    dec_solution *s = dec_solution_new(system, a, cls, c_signal);
    lsNewEnd(made, s, LS_NH);
    return s;
  }
  std::string printed(dec_solution *s) {
    return written([s](FILE *stream) { dec_print_solution(stream, s); });
  }
  ts *system = nullptr;
  astg_signal *a_signal = nullptr, *b_signal = nullptr, *c_signal = nullptr;
  bdd_handle a = nullptr, b = nullptr, c = nullptr;
  // Holds the solutions for freeing. A test that drops records from it must free them in the same
  // step, as lsDropRepeats does through its last argument.
  lsList made = lsCreate();
};

// The class is null here, so the header names no gate and leaves out the sip count. Both inputs
// are still printed, with nothing after the equals sign.
TEST_F(DecSolutionTest, NewCollapsedSolutionPrintsTwoEmptyInputs) {
  dec_solution *s = bare(nullptr);
  s->collapsed = 1;
  // 6 is the value a new record starts with, and it prints as "unknown".
  EXPECT_EQ(s->kind, 6);
  EXPECT_EQ(dec_solution_input_count(s), 2);
  EXPECT_EQ(printed(s),
            "\nCollapsed solution (A =   0.0, decomp = unknown)\n"
            "Equation c = a\n"
            "(Non-impl. area =   0.0,  Non-map area =   0.0,  progress = 0,  sim. ack = 0)\n"
            "F(0) (0 lits, A =   0.0, sip=0, imp=0, ack=0, cost_ack = 0) = \n"
            "No matched gate, \n"
            "F(1) (0 lits, A =   0.0, sip=0, imp=0, ack=0, cost_ack = 0) = \n"
            "No matched gate, \n");
}

// A nand of a' and b' is a + b, which the equation line shows as "b + a". The fields are set
// unevenly between the two inputs, so a value printed for the wrong input changes the text.
TEST_F(DecSolutionTest, GateSolutionPrintsMatchesAndAcknowledgers) {
  dec_solution *s = gate(dec_class_nand, NOT(a), NOT(b));
  s->kind = 1;
  s->area = 2.0f;
  s->sip_count = 2;
  s->progress = 1;
  s->non_impl_area = 12.3f;
  s->input_literals[0] = 3;
  s->input_areas[1] = 1.5f;
  s->input_sip[0] = 1;
  s->input_implementable[1] = 1;
  s->input_ack_counts[0] = 2;
  s->input_ack_costs[1] = -1;
  s->input_matches[1] = dec_class_nor;
  // The acknowledger list has three printed cases: a null list leaves out the "delayed" part, as
  // in the collapsed test, an empty list prints "(delayed:)", and a filled one names its signals
  // in list order, here "a c".
  s->input_ackers[0] = lsCreate();
  lsNewEnd(s->input_ackers[0], a_signal, LS_NH);
  lsNewEnd(s->input_ackers[0], c_signal, LS_NH);
  s->input_ackers[1] = lsCreate();
  EXPECT_EQ(printed(s),
            "\nSolution for gate nand2 (A =   2.0, sip = 2, decomp = or)\n"
            "Equation c = b + a\n"
            "(Non-impl. area =  12.3,  Non-map area =   0.0,  progress = 1,  sim. ack = 0)\n"
            "F(0) (3 lits, A =   0.0, sip=1, imp=0, ack=2, cost_ack = 0) = a'\n"
            "No matched gate, (delayed: a c)\n"
            "F(1) (0 lits, A =   1.5, sip=0, imp=1, ack=0, cost_ack = -1) = b'\n"
            "Matched gate = nor2, (delayed:)\n");
}

TEST_F(DecSolutionTest, KindTexts) {
  // 6 and 9 share one text, so a number without a name of its own also prints as "unknown".
  const std::vector<std::pair<int, std::string>> cases = {{0, "c.g."}, {1, "or"},   {2, "m.c."}, {3, "alg."},
                                                          {4, "bool."}, {5, "ncl"}, {6, "unknown"}, {9, "unknown"}};
  for (const auto &[kind, text] : cases) {
    dec_solution *s = bare(dec_class_buffer);
    s->kind = static_cast<unsigned char>(kind);
    // The text begins with a newline, so the search starts at position 1; from 0 it would find
    // that newline and give an empty header.
    const std::string header = printed(s).substr(0, printed(s).find('\n', 1));
    EXPECT_EQ(header, "\nSolution for gate buff (A =   0.0, sip = 0, decomp = " + text + ")") << kind;
  }
}

TEST_F(DecSolutionTest, EqualComplexGatesCollapseToTheFirst) {
  dec_solution *first = gate(dec_class_buffer, AND(a, b));
  gate(dec_class_nand, NOT(a), NOT(b));
  dec_solution *again = gate(dec_class_buffer, AND(a, b));
  EXPECT_EQ(dec_solution_identity_compare(first, again), 0);
  // Sorting brings the two equal buffers next to each other before repeats are dropped. Three
  // records go in and two remain.
  lsSortItems(made, dec_solution_identity_compare);
  lsDropRepeats(made, dec_solution_identity_compare, dec_solution_free);
  const std::vector<dec_solution *> kept = items_of<dec_solution *>(made);
  EXPECT_EQ(kept.size(), 2u);
  // The search is by pointer: the earlier of the two equal records must survive. The later one,
  // again, has been freed by now and must not be read.
  EXPECT_NE(std::find(kept.begin(), kept.end(), first), kept.end());
}

TEST_F(DecSolutionTest, IdentityPutsGatesBeforeCollapsedAndTellsInputsApart) {
  dec_solution *collapsed = dec_solution_collapsed(system, c_signal, AND(a, b), OR(pin(1), c), made);
  dec_solution *nand = gate(dec_class_nand, NOT(a), NOT(b));
  dec_solution *other = gate(dec_class_nand, NOT(a), b);
  // Stops the test here on a null result, before the comparisons read the record.
  ASSERT_NE(collapsed, nullptr);
  EXPECT_LT(dec_solution_identity_compare(nand, collapsed), 0);
  EXPECT_GT(dec_solution_identity_compare(collapsed, nand), 0);
  EXPECT_NE(dec_solution_identity_compare(nand, other), 0);
  // Swapping the arguments must give the exact negative, not just the opposite sign.
  EXPECT_EQ(dec_solution_identity_compare(nand, other), -dec_solution_identity_compare(other, nand));
}

TEST_F(DecSolutionTest, SymmetricInputsSortToOneOrder) {
  dec_solution *s = gate(dec_class_nand, AND(a, b), c);
  dec_solution *t = gate(dec_class_nand, c, AND(a, b));
  // Before sorting, the order of the inputs alone makes the two records differ.
  EXPECT_NE(dec_solution_identity_compare(s, t), 0);
  dec_sort_symmetric_inputs(s);
  dec_sort_symmetric_inputs(t);
  EXPECT_EQ(dec_solution_identity_compare(s, t), 0);
  // Fewer literals first; the function stays the same.
  EXPECT_EQ(s->inputs[0], c);
  EXPECT_EQ(t->function, s->function);
}

TEST_F(DecSolutionTest, SymmetricPinsOfAMemoryClassSkipTheFeedback) {
  gate_class *c_element = add_class(library->memory_classes, "C", 1, c_element_fn(), 2, 5.0f);
  dec_solution *s = gate(c_element, AND(a, b), c);
  dec_sort_symmetric_inputs(s);
  EXPECT_EQ(s->inputs[0], c);
  EXPECT_EQ(s->inputs[1], AND(a, b));
  // The gC's set and reset pins are not symmetric.
  dec_solution *g = gate(dec_class_gc, AND(a, b), c);
  dec_sort_symmetric_inputs(g);
  // The input with two literals stays in front of the one with a single literal, so the literal
  // order was not applied to these pins.
  EXPECT_EQ(g->inputs[0], AND(a, b));
}

// Both records have progress 1; they differ in sip_count, 2 against 1, and this alone makes the
// second nand invalid. Validity is therefore weighed before implementable, which would otherwise
// put the second record first.
TEST_F(DecSolutionTest, ValidNonImplementableRanksBeforeInvalidImplementable) {
  dec_solution *valid = bare(dec_class_nand);
  valid->sip_count = 2;
  valid->progress = 1;
  dec_solution *invalid = bare(dec_class_nand);
  invalid->implementable = 1;
  invalid->sip_count = 1;
  invalid->progress = 1;
  EXPECT_EQ(dec_solution_valid(valid), 1);
  EXPECT_EQ(dec_solution_valid(invalid), 0);
  EXPECT_LT(dec_solution_rank_compare(valid, invalid), 0);
  EXPECT_GT(dec_solution_rank_compare(invalid, valid), 0);
  // One input is always valid.
  EXPECT_EQ(dec_solution_valid(bare(dec_class_buffer)), 1);
}

// Each case sets one field on the first solution (the rest equal and both
// valid); the expected sign says which comes first.
struct rank_case {
  const char *name;
  // Receives both records because the progress case also changes the second one; the other cases
  // touch only the first.
  std::function<void(dec_solution *, dec_solution *)> set;
  int rank;     // sign of dec_solution_rank_compare (first, second)
  int filter;   // sign of dec_solution_compare (first, second)
};

// Comparators promise only a sign, so a result of 5 and a result of 1 must count as the same.
int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// A flag that is set moves the record forward (-1) and a larger cost moves it back (1); kind 0
// comes before the initial 6. Where the filter column holds 0, as for mappable, non_map_area and
// the two ack fields, the filter order treats the records as equal and only the rank order
// separates them.
TEST_F(DecSolutionTest, RankAndFilterOrdersStepByStep) {
  const std::vector<rank_case> cases = {
      {"implementable", [](dec_solution *s, dec_solution *) { s->implementable = 1; }, -1, -1},
      {"mappable", [](dec_solution *s, dec_solution *) { s->mappable = 1; }, -1, 0},
      {"progress", [](dec_solution *s, dec_solution *t) { s->progress = 1; t->progress = 0; t->sip_count = 9; }, -1,
       -1},
      {"non_impl_area", [](dec_solution *s, dec_solution *) { s->non_impl_area = 1.0f; }, 1, 1},
      {"non_map_area", [](dec_solution *s, dec_solution *) { s->non_map_area = 1.0f; }, 1, 0},
      {"ack cost", [](dec_solution *s, dec_solution *) { s->max_ack_cost = 1; }, 1, 0},
      {"ack count", [](dec_solution *s, dec_solution *) { s->max_ack_count = 1; }, 1, 0},
      {"largest non-impl input", [](dec_solution *s, dec_solution *) { s->max_non_impl_input_area = 1.0f; }, 1, 1},
      {"area", [](dec_solution *s, dec_solution *) { s->area = 1.0f; }, 1, 1},
      {"kind", [](dec_solution *s, dec_solution *) { s->kind = 0; }, -1, -1},
  };
  for (const rank_case &test : cases) {
    dec_solution *s = bare(dec_class_nand);
    dec_solution *t = bare(dec_class_nand);
    for (dec_solution *x : {s, t}) {
      x->sip_count = 2;
      x->progress = 1;
      // Each record takes its own reference to the input, separate from the handle the fixture
      // keeps.
      x->inputs[0] = bdd_retain(kvn_bdd_mgr, a);
      x->inputs[1] = bdd_retain(kvn_bdd_mgr, b);
    }
    // Must follow the loop above: the progress case sets progress to 0 and sip_count to 9 on the
    // second record, and the loop would overwrite both.
    test.set(s, t);
    EXPECT_EQ(sign(dec_solution_rank_compare(s, t)), test.rank) << test.name;
    EXPECT_EQ(sign(dec_solution_compare(s, t)), test.filter) << test.name;
  }
}

TEST_F(DecSolutionTest, MonotonicCoversRankByLargestInputFirst) {
  dec_solution *s = bare(dec_class_buffer);
  dec_solution *t = bare(dec_class_buffer);
  s->max_input_area = 3.0f;
  t->implementable = 1;
  // Without the mc option the implementable record wins, and the input areas, 3 against 0, do not
  // change that.
  EXPECT_GT(dec_solution_rank_compare(s, t), 0);
  kvn_opts.mc = true;
  // With mc set the smaller max_input_area comes first: 0 beats 3 here. Once t is raised to 4 the
  // 3 of s wins, although t is still implementable.
  EXPECT_LT(dec_solution_rank_compare(t, s), 0);
  t->max_input_area = 4.0f;
  EXPECT_LT(dec_solution_rank_compare(s, t), 0);
}

TEST_F(DecSolutionTest, NonImplementableWithSeveralInputsComesBeforeOneInput) {
  dec_solution *two = bare(dec_class_nand);
  dec_solution *one = bare(dec_class_buffer);
  EXPECT_LT(dec_solution_compare(two, one), 0);
  // The rank order looks at validity too, so the nand needs these two values; the buffer is valid
  // without them.
  two->sip_count = 2;
  two->progress = 1;
  EXPECT_LT(dec_solution_rank_compare(two, one), 0);
  // Both implementable (and making progress): the step does not apply.
  two->implementable = one->implementable = 1;
  // Evens out progress, which the filter order also compares. The result is then 0 although the
  // gate classes differ, so a tie in this order does not mean equal records.
  one->progress = 1;
  EXPECT_EQ(dec_solution_compare(two, one), 0);
}

TEST_F(DecSolutionTest, InputsOrderPrefersLongerSupportsAtACommonPrefix) {
  // The narrow input is the first variable of the wide one's support.
  std::vector<bdd_handle> support;
  // The variable order belongs to the manager, so the first support variable is looked up and not
  // assumed to be a.
  bdd_support_vars(kvn_bdd_mgr, AND(a, b), support);
  dec_solution *wide = gate(dec_class_nand, AND(a, b), c);
  dec_solution *narrow = gate(dec_class_nand, support[0], c);
  EXPECT_LT(dec_solution_inputs_compare(wide, narrow), 0);
  EXPECT_GT(dec_solution_inputs_compare(narrow, wide), 0);
  // Same supports: the older record first, never 0 for two records.
  dec_solution *again = gate(dec_class_nand, AND(a, b), c);
  EXPECT_LT(dec_solution_inputs_compare(wide, again), 0);
  // Only a record compared with itself gives 0.
  EXPECT_EQ(dec_solution_inputs_compare(wide, wide), 0);
  // Fewer inputs first.
  EXPECT_LT(dec_solution_inputs_compare(gate(dec_class_buffer, AND(a, b)), narrow), 0);
}

TEST_F(DecSolutionTest, FunctionOrderByLiteralsThenSupports) {
  // One literal against two here, and three against two in the next line.
  EXPECT_LT(dec_function_compare(a, AND(a, b)), 0);
  EXPECT_GT(dec_function_compare(OR(AND(a, b), c), AND(a, b)), 0);
  EXPECT_EQ(dec_function_compare(AND(a, b), AND(a, b)), 0);
  // Both functions have two literals and the support a, b, so a later step has to separate them.
  // The test fixes no direction, only that the result is not 0 and flips when swapped.
  const int order = dec_function_compare(AND(a, b), AND(a, NOT(b)));
  EXPECT_NE(order, 0);
  EXPECT_EQ(order, -dec_function_compare(AND(a, NOT(b)), AND(a, b)));
}

}  // namespace
