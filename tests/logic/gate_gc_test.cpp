// Generalized C-element solutions: the set and reset covers of a C-element
// and of a buffer, the exclusion of the other side's cover, unification of
// the pairs found in both orders, and monotonic covers.
#include "logic_fixture.h"

namespace {

using GcTest = LogicTest;

TEST_F(GcTest, CElementIsOnePairFoundInBothOrders) {
  ts *system = encoded_ts(kCelemText);
  astg_signal *c = signal_named(system, "c");
  bdd_handle a = signal_var(system, signal_named(system, "a"));
  bdd_handle b = signal_var(system, signal_named(system, "b"));
  for (int monotonic = 0; monotonic < 2; ++monotonic) {
    lsList list = lsCreate();
    syn_gc_solutions(system, c, list, monotonic);
    std::vector<gate_solution *> pairs = items_of<gate_solution *>(list);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0]->set, AND(a, b));
    EXPECT_EQ(pairs[0]->reset, AND(NOT(a), NOT(b)));
    EXPECT_EQ(pairs[0]->memory, 1);
    EXPECT_EQ(pairs[0]->output_inverter, 0);
    lsDestroy(list, gate_solution_free);
  }
}

TEST_F(GcTest, SetCoversOfBothSearchesAndTheExclusion) {
  ts *system = encoded_ts(kCelemText);
  astg_signal *c = signal_named(system, "c");
  bdd_handle a = signal_var(system, signal_named(system, "a"));
  bdd_handle b = signal_var(system, signal_named(system, "b"));
  bdd_handle x = signal_var(system, c);
  for (auto search : {syn_set_covers, syn_set_covers_alt}) {
    lsList covers = lsCreate();
    search(system, c, 0, nullptr, covers, 0);
    EXPECT_EQ(items_of<bdd_handle>(covers), (std::vector<bdd_handle>{AND(a, b)}));
    syn_free_bdd_list(covers);
    // Reset side: x- is excited at a' b' c; a b may not be used as
    // don't-care for it.
    covers = lsCreate();
    search(system, c, 1, AND(a, b), covers, 0);
    EXPECT_EQ(items_of<bdd_handle>(covers), (std::vector<bdd_handle>{AND(NOT(a), NOT(b))}));
    syn_free_bdd_list(covers);
  }
  // Without exclusion the reset may reach into the set's codes: its
  // don't-care is everything where c is stable at 0.
  lsList covers = lsCreate();
  syn_interval_covers(system, syn_signal_region(system, c, syn_region::er, TS_KIND_FALLING, true),
                      syn_signal_region(system, c, syn_region::qr, TS_KIND_FALLING, true), bdd_const_zero(kvn_bdd_mgr),
                      covers);
  for (bdd_handle cover : items_of<bdd_handle>(covers)) {
    EXPECT_EQ(hold(bdd_implication_witness(kvn_bdd_mgr, AND(AND(NOT(a), NOT(b)), x), cover)), bdd_const_zero(kvn_bdd_mgr));
  }
  syn_free_bdd_list(covers);
}

TEST_F(GcTest, MonotonicCoversAreNotEnteredFromOutside) {
  // x+ at 1000 (a b c x); x stays 1 through 1001, 0001, 0011, 0111, 1111,
  // 1101 and falls at 0101. The set cover a holds at 1111, entered from
  // 0111 where it is 0: with the monotonic check it is refined to the
  // covers of 1000 with 1001 as the only quiescent don't-care.
  ts *system = encoded_ts(
      ".model mono\n.inputs a b c\n.outputs x\n.graph\n"
      "a+/1 x+\nx+ a-/1\na-/1 c+\nc+ b+\nb+ a+/2\na+/2 c-\nc- a-/2\na-/2 x-\nx- b-\nb- a+/1\n"
      ".marking {<b-,a+/1>}\n.end\n");
  astg_signal *x = signal_named(system, "x");
  bdd_handle a = signal_var(system, signal_named(system, "a"));
  bdd_handle b = signal_var(system, signal_named(system, "b"));
  lsList covers = lsCreate();
  syn_set_covers(system, x, 0, nullptr, covers, 0);
  EXPECT_EQ(items_of<bdd_handle>(covers), (std::vector<bdd_handle>{a}));
  syn_free_bdd_list(covers);

  covers = lsCreate();
  syn_set_covers(system, x, 0, nullptr, covers, 1);
  std::vector<bdd_handle> refined = {AND(a, NOT(b)), AND(a, NOT(signal_var(system, x)))};
  if (syn_compare_addresses(refined[0], refined[1]) > 0) std::swap(refined[0], refined[1]);
  EXPECT_EQ(items_of<bdd_handle>(covers), refined);
  syn_free_bdd_list(covers);
}

TEST_F(GcTest, BufferPairIsAComplexGate) {
  // b's set a and reset a' are complements: the pair is no memory element.
  ts *system = encoded_ts(kBufText);
  lsList list = lsCreate();
  syn_gc_solutions(system, signal_named(system, "b"), list, 0);
  std::vector<gate_solution *> pairs = items_of<gate_solution *>(list);
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0]->set, signal_var(system, signal_named(system, "a")));
  EXPECT_EQ(pairs[0]->memory, 0);
  lsDestroy(list, gate_solution_free);
}

TEST_F(GcTest, GcFlagAddsTheCElementsToTheSignalsList) {
  kvn_opts.gc = true;
  ts *system = encoded_ts(kCelemText);
  // The complex gate, the C-element, and their inverter variants.
  std::vector<gate_solution *> solutions = gates_of(system, signal_named(system, "c"));
  ASSERT_EQ(solutions.size(), 4u);
  int memories = 0, inverted = 0;
  for (gate_solution *s : solutions) {
    memories += s->memory;
    inverted += s->output_inverter;
  }
  EXPECT_EQ(memories, 2);
  EXPECT_EQ(inverted, 2);
  for (size_t k = 0; k + 1 < solutions.size(); ++k) EXPECT_LT(gate_solution_compare(solutions[k], solutions[k + 1]), 0);
}

}  // namespace
