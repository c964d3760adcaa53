// Complex-gate, OR and monotonic-cover decompositions: the monotonic
// restriction, the monotonic covers of a side and the generators.
#include <set>
#include <vector>

#include "dec_fixture.h"

namespace {

// c rises after a+ or after b+ (a choice) and falls after that input falls.
const char *kOrcText =
    ".model orc\n.inputs a b\n.outputs c\n.graph\np0 a+ b+\na+ c+/1\nc+/1 a-\na- c-/1\nc-/1 p0\n"
    "b+ c+/2\nc+/2 b-\nb- c-/2\nc-/2 p0\n.marking { p0 }\n.end\n";

class DecCoversTest : public DecTest {
 protected:
  void TearDown() override {
    lsDestroy(made, dec_solution_free);
    DecTest::TearDown();
  }
  void load(const char *text) {
    system = encoded_ts(text);
    a = signal_var(system, signal_named(system, "a"));
    b = signal_var(system, signal_named(system, "b"));
    c = signal_var(system, signal_named(system, "c"));
    output = signal_named(system, "c");
  }
  // f AND g AND h.
  bdd_handle AND3(bdd_handle f, bdd_handle g, bdd_handle h) { return AND(AND(f, g), h); }
  bdd_handle restrict(bdd_handle f, int direction, int both) {
    return hold(dec_monotonic_restrict(system, f, output, direction, both));
  }
  std::vector<bdd_handle> covers(int direction, int count) {
    lsList list = lsCreate();
    dec_monotonic_covers(system, output, direction, count, list);
    std::vector<bdd_handle> found = items_of<bdd_handle>(list);
    for (bdd_handle f : found) hold(f);
    lsDestroy(list, nullptr);
    return found;
  }

  // Runs a generator on a fresh list and returns what it appended (the
  // records stay in `made`).
  std::vector<dec_solution *> generated(const std::function<void(lsList)> &generator) {
    lsList list = lsCreate();
    generator(list);
    std::vector<dec_solution *> found = items_of<dec_solution *>(list);
    for (dec_solution *s : found) lsNewEnd(made, s, LS_NH);
    lsDestroy(list, nullptr);
    return found;
  }
  // The next-state function of c on the reachable codes agrees with f.
  void expect_next_state(bdd_handle f) {
    bdd_handle on = OR(syn_signal_region(system, output, syn_region::er, 0, true),
                       syn_signal_region(system, output, syn_region::qr, 0, true));
    bdd_handle unreachable = hold(syn_unreachable_codes(system));
    bdd_handle differ = hold(bdd_exclusive_or(mgr, f, on));
    EXPECT_EQ(AND(differ, NOT(unreachable)), bdd_const_zero(mgr));
  }
  std::set<bdd_handle> inputs_of(const dec_solution *s) { return {s->inputs[0], s->inputs[1]}; }

  ts *system = nullptr;
  astg_signal *output = nullptr;
  bdd_handle a = nullptr, b = nullptr, c = nullptr;
  lsList made = lsCreate();
};

TEST_F(DecCoversTest, RestrictionSwitchesOffWhatFollowsAnOffQuiescentState) {
  load(kCelemText);
  // On at 110 (c+ excited) and at 011, off at 111 and 101: 011 follows 111.
  bdd_handle cover = OR(AND3(a, b, NOT(c)), AND3(NOT(a), b, c));
  EXPECT_EQ(restrict(cover, 0, 0), AND3(a, b, NOT(c)));
  // A monotonic cover comes back as it is; so does a single literal.
  bdd_handle monotonic = OR(AND(a, b), AND(a, c));
  EXPECT_EQ(restrict(monotonic, 0, 0), monotonic);
  EXPECT_EQ(restrict(NOT(b), 0, 1), NOT(b));
}

TEST_F(DecCoversTest, SecondLoopLooksBackFromTheOppositeQuiescentRegion) {
  load(kCelemText);
  // On at 000, which precedes 100 and 010 where c is stable at 0 and the
  // cover is 0: only the backward loop removes it.
  bdd_handle cover = OR(AND(a, b), AND3(NOT(a), NOT(b), NOT(c)));
  EXPECT_EQ(restrict(cover, 0, 0), cover);
  EXPECT_EQ(restrict(cover, 0, 1), AND(a, b));
}

TEST_F(DecCoversTest, RestrictionCoversTheExcitationRegion) {
  load(kCelemText);
  // The falling side: ER(c-) is a' b' c; the restriction adds it back.
  bdd_handle restricted = restrict(AND(NOT(a), NOT(b)), 1, 0);
  EXPECT_EQ(restricted, AND(NOT(a), NOT(b)));
  EXPECT_EQ(restrict(bdd_const_zero(mgr), 1, 0), AND3(NOT(a), NOT(b), c));
}

TEST_F(DecCoversTest, MonotonicCoversOfACElementStartWithTheTwoLiteralProducts) {
  load(kCelemText);
  std::vector<bdd_handle> up = covers(0, 4);
  ASSERT_FALSE(up.empty());
  EXPECT_EQ(up[0], AND(a, b));
  std::vector<bdd_handle> down = covers(1, 4);
  ASSERT_FALSE(down.empty());
  EXPECT_EQ(down[0], AND(NOT(a), NOT(b)));
  for (int direction : {0, 1}) {
    std::vector<bdd_handle> side = direction == 0 ? up : down;
    for (size_t i = 0; i < side.size(); ++i) {
      EXPECT_EQ(restrict(side[i], direction, 0), side[i]) << "every cover is monotonic";
      if (i > 0) {
        EXPECT_LE(dec_cover_size_compare(side[i - 1], side[i]), 0) << "fewest literals first";
      }
      for (size_t j = 0; j < i; ++j) {
        EXPECT_NE(side[i], side[j]) << "no repeats";
      }
    }
  }
  EXPECT_TRUE(covers(0, 0).empty());
  EXPECT_EQ(covers(0, 1).size(), 1u);
}

TEST_F(DecCoversTest, CoverSizeOrderCountsLiteralsThenSupport) {
  load(kCelemText);
  EXPECT_LT(dec_cover_size_compare(AND(a, b), AND3(a, b, c)), 0);
  EXPECT_GT(dec_cover_size_compare(OR(AND(a, b), AND(NOT(a), c)), a), 0);
  EXPECT_EQ(dec_cover_size_compare(AND(a, b), OR(a, c)), 0);
}

TEST_F(DecCoversTest, ComplexGatesAreTheCoversOfBothSidesBehindTheBuffer) {
  builtin_library();
  dec_init();
  // Every code of the C-element is reachable: one function, the majority.
  load(kCelemText);
  std::vector<dec_solution *> gates =
      generated([&](lsList list) { dec_complex_gate_solutions(system, output, dec_class_buffer, list); });
  ASSERT_EQ(gates.size(), 1u);
  EXPECT_EQ(gates[0]->function, OR(AND(a, b), AND(c, OR(a, b))));
  EXPECT_EQ(gates[0]->kind, 0);
  EXPECT_EQ(gates[0]->gate_class, dec_class_buffer);
  EXPECT_EQ(gates[0]->inputs[0], gates[0]->function);
}

// With unreachable codes every function lies between the on-set and the
// on-set with the free codes, fewest literals first, no repeats.
TEST_F(DecCoversTest, ComplexGatesUseTheUnreachableCodes) {
  builtin_library();
  dec_init();
  load(kOrcText);
  std::vector<dec_solution *> gates = generated([&](lsList list) { dec_complex_gate_solutions(system, output, dec_class_buffer, list); });
  ASSERT_FALSE(gates.empty());
  EXPECT_EQ(gates[0]->function, OR(a, b));
  for (size_t i = 0; i < gates.size(); ++i) {
    EXPECT_EQ(gates[i]->kind, 0);
    EXPECT_EQ(gates[i]->inputs[0], gates[i]->function);
    expect_next_state(gates[i]->function);
    for (size_t j = 0; j < i; ++j) EXPECT_NE(gates[i]->function, gates[j]->function);
  }
}

TEST_F(DecCoversTest, OrSplitOfADisconnectedRegion) {
  builtin_library();
  dec_init();
  load(kOrcText);
  // A NAND of the complements of the two halves' covers.
  std::vector<dec_solution *> split =
      generated([&](lsList list) { dec_or_decompositions(system, output, dec_class_nand, 1, list); });
  ASSERT_EQ(split.size(), 1u);
  EXPECT_EQ(split[0]->function, OR(a, b));
  EXPECT_EQ(split[0]->gate_class, dec_class_nand);
  EXPECT_EQ(split[0]->kind, 6);
  EXPECT_EQ(inputs_of(split[0]), (std::set<bdd_handle>{NOT(a), NOT(b)}));
  // Without inverted inputs the halves' covers themselves.
  gate_class *or2 = add_class(library->combinational_classes, "or2", 0, or_fn(), 2, 2.0f);
  split = generated([&](lsList list) { dec_or_decompositions(system, output, or2, 0, list); });
  ASSERT_EQ(split.size(), 1u);
  EXPECT_EQ(inputs_of(split[0]), (std::set<bdd_handle>{a, b}));
}

TEST_F(DecCoversTest, ConnectedNextStateRegionHasNoOrSplit) {
  builtin_library();
  dec_init();
  load(kCelemText);
  EXPECT_TRUE(generated([&](lsList list) { dec_or_decompositions(system, output, dec_class_nand, 1, list); }).empty());
}

TEST_F(DecCoversTest, CElementOfTwoLiteralsIsTheOnlyMonotonicCoverSolution) {
  builtin_library();
  dec_init();
  load(kCelemText);
  std::vector<dec_solution *> found = generated(
      [&](lsList list) { dec_monotonic_cover_solutions(system, output, dec_class_c_element, 4, list); });
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]->gate_class, dec_class_c_element);
  EXPECT_EQ(found[0]->function, OR(AND(a, b), AND(c, OR(a, b))));
  EXPECT_EQ(inputs_of(found[0]), (std::set<bdd_handle>{a, b}));
  EXPECT_TRUE(generated([&](lsList list) {
                dec_monotonic_cover_solutions(system, output, dec_class_c_element, 0, list);
              }).empty());
}

TEST_F(DecCoversTest, ComplementaryCoversGiveNoCElement) {
  builtin_library();
  dec_init();
  load(kOrcText);
  // Up a + b, down a' b': a combinational function.
  EXPECT_TRUE(generated([&](lsList list) {
                dec_monotonic_cover_solutions(system, output, dec_class_c_element, 1, list);
              }).empty());
}

TEST_F(DecCoversTest, CElementInputsAreTheUpCoverAndTheComplementOfTheDownCover) {
  builtin_library();
  dec_init();
  // c rises after a+ b+ and falls after a- alone: up a b, down a'.
  load(kAndText);
  std::vector<dec_solution *> found = generated(
      [&](lsList list) { dec_monotonic_cover_solutions(system, output, dec_class_c_element, 1, list); });
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(inputs_of(found[0]), (std::set<bdd_handle>{AND(a, b), a}));
  EXPECT_EQ(found[0]->function, OR(AND(a, b), AND(c, a)));
  // At most one relaxed solution per pair; all of them implement c.
  EXPECT_LE(found.size(), 2u);
  for (dec_solution *s : found) {
    EXPECT_EQ(s->gate_class, dec_class_c_element);
    expect_next_state(s->function);
  }
}

// The memo of relaxed covers gives the plain search's solutions, in order.
TEST_F(DecCoversTest, RelaxationMemoGivesThePlainSolutions) {
  builtin_library();
  dec_init();
  system = encoded_ts(kVmeText);
  size_t total = 0;
  for (const char *name : {"d", "lds", "dtack"}) {
    output = signal_named(system, name);
    for (int count : {1, 3, 8}) {
      dec_search_memos = false;
      std::vector<dec_solution *> plain = generated(
          [&](lsList list) { dec_monotonic_cover_solutions(system, output, dec_class_c_element, count, list); });
      dec_search_memos = true;
      std::vector<dec_solution *> fast = generated(
          [&](lsList list) { dec_monotonic_cover_solutions(system, output, dec_class_c_element, count, list); });
      ASSERT_EQ(plain.size(), fast.size()) << name << " " << count;
      for (size_t i = 0; i < plain.size(); ++i) {
        EXPECT_EQ(plain[i]->inputs[0], fast[i]->inputs[0]) << name << " " << count << " " << i;
        EXPECT_EQ(plain[i]->inputs[1], fast[i]->inputs[1]) << name << " " << count << " " << i;
        EXPECT_EQ(plain[i]->function, fast[i]->function) << name << " " << count << " " << i;
      }
      total += plain.size();
    }
  }
  EXPECT_GT(total, 0u);
}

TEST_F(DecCoversTest, GcSolutionsTakeSetAndResetCoversAsTheyAre) {
  internal_gc_library();
  dec_init();
  load(kCelemText);
  std::vector<dec_solution *> found = generated(
      [&](lsList list) { dec_gc_monotonic_cover_solutions(system, output, dec_class_gc, 2, list); });
  std::vector<bdd_handle> up = covers(0, 2), down = covers(1, 2);
  ASSERT_EQ(found.size(), up.size() * down.size());
  for (size_t i = 0; i < found.size(); ++i) {
    bdd_handle u = up[i / down.size()], d = down[i % down.size()];
    EXPECT_EQ(found[i]->gate_class, dec_class_gc);
    EXPECT_EQ(found[i]->inputs[0], u);
    EXPECT_EQ(found[i]->inputs[1], d);
    EXPECT_EQ(found[i]->function, OR(u, AND(c, NOT(d))));
  }
  // No pair removal: even the C-element's own covers make a gC.
  EXPECT_EQ(found[0]->inputs[0], AND(a, b));
  EXPECT_EQ(found[0]->inputs[1], AND(NOT(a), NOT(b)));
}

}  // namespace
