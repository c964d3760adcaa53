// Decomposition set-up and builders: the class slots and the Boolean
// decomposition list of the internal gC library, the built-in library and
// read-like libraries (active classes only, first class wins, the wire
// fallback, the -gc fatal), the library functions kept through a reference
// reset, the costs and the area, and the four builders with their refusals.
#include "dec_fixture.h"

namespace {

// Each case fills the fresh library of the base fixture, calls dec_init and then reads the class
// slots, the gate list and the costs it set. The builder cases go one step further: they encode a
// small system and pass its signal variables to the builders, which pick their gates from those
// slots. The classes and options must therefore be in place before dec_init runs, and dec_init
// before a builder.
class DecInitTest : public DecTest {};

// The internal gC library keeps its gates in the basic classes only.
TEST_F(DecInitTest, InternalGcLibraryFillsTheSlotsFromItsBasicClasses) {
  internal_gc_library();
  // With gc set, dec_init ends the run when it finds no gC class, so it has to be set before the
  // call.
  kvn_opts.gc = true;
  dec_init();
  EXPECT_EQ(name_of(dec_class_buffer), "buff");
  EXPECT_EQ(name_of(dec_class_nand), "nand2");
  EXPECT_EQ(name_of(dec_class_nor), "nor2");
  EXPECT_EQ(name_of(dec_class_gc), "gC");
  EXPECT_EQ(name_of(dec_class_and), "none");
  EXPECT_EQ(name_of(dec_class_or), "none");
  EXPECT_EQ(name_of(dec_class_c_element), "none");
  // The buffer has a slot of its own but is not offered as a decomposition gate, so "buff" is
  // missing here while gC is listed.
  EXPECT_EQ(names_of(dec_gate_classes), (std::vector<std::string>{"nand2", "nor2", "gC"}));
}

// The buffer class also holds the inverter; the SR-latch has the gC
// function but is a memory class.
TEST_F(DecInitTest, BuiltinLibraryListsMemoryClassesFirstAndNoBuffer) {
  builtin_library();
  dec_init();
  EXPECT_EQ(name_of(dec_class_buffer), "buffer");
  EXPECT_EQ(name_of(dec_class_nand), "nand2");
  EXPECT_EQ(name_of(dec_class_nor), "nor2");
  EXPECT_EQ(name_of(dec_class_c_element), "C-element");
  EXPECT_EQ(name_of(dec_class_gc), "none");
  EXPECT_EQ(names_of(dec_gate_classes),
            (std::vector<std::string>{"C-element", "SR-latch", "RS-latch", "D-latch", "nand2", "nor2"}));
}

TEST_F(DecInitTest, InactiveClassesAreSkippedAndTheFirstOfAFunctionWins) {
  gate_class *off = add_class(library->combinational_classes, "nand_off", 0, nand_fn(), 2, 1.0f);
  // The inactive class stands first and has the same function as nand_a, so it would take the NAND
  // slot if its state were ignored.
  gate_class_set_active(off, 0);
  add_class(library->combinational_classes, "nand_a", 0, nand_fn(), 2, 3.0f);
  // Cheaper than nand_a (2 against 3) and yet not chosen: position in the list decides the slot,
  // not area.
  add_class(library->combinational_classes, "nand_b", 0, nand_fn(), 2, 2.0f);
  add_class(library->combinational_classes, "and2", 0, and_fn(), 2, 2.0f);
  add_class(library->combinational_classes, "or2", 0, or_fn(), 2, 2.0f);
  gate_class *wide = add_class(library->memory_classes, "c3", 1, c_element_fn(), 3, 6.0f);
  dec_init();
  EXPECT_EQ(name_of(dec_class_nand), "nand_a");
  EXPECT_EQ(name_of(dec_class_and), "and2");
  EXPECT_EQ(name_of(dec_class_or), "or2");
  // The first C-element fills its slot whatever its inputs; only memory
  // classes of at most two inputs are offered.
  EXPECT_EQ(dec_class_c_element, wide);
  // Sharing a function costs a class only the slot, so both NANDs stay in the list; c3 drops out
  // with its three declared inputs.
  EXPECT_EQ(names_of(dec_gate_classes), (std::vector<std::string>{"nand_a", "nand_b", "and2", "or2"}));
}

TEST_F(DecInitTest, LibraryWithoutBufferTakesTheWire) {
  add_class(library->combinational_classes, "nand2", 0, nand_fn(), 2, 2.0f);
  // The same gate again among the basic classes: the list expected below names nand2 only once.
  add_class(library->basic_classes, "nand2", 0, nand_fn(), 2, 2.0f);
  add_class(library->basic_classes, "wire", 0, buffer_fn(), 1, 0.0f);
  dec_init();
  EXPECT_EQ(name_of(dec_class_buffer), "wire");
  EXPECT_EQ(names_of(dec_gate_classes), std::vector<std::string>{"nand2"});
}

TEST_F(DecInitTest, CostsAreCopiedAndPriceFunctionsByLiterals) {
  library->cost_per_literal = 2.0f;
  library->cost_per_function = 0.5f;
  dec_init();
  EXPECT_FLOAT_EQ(dec_cost_per_literal, 2.0f);
  EXPECT_FLOAT_EQ(dec_cost_per_function, 0.5f);
  // A function of no literal or one literal is free, without even the per-function cost; three
  // literals give 3 * 2.0 + 0.5 = 6.5.
  EXPECT_FLOAT_EQ(dec_function_area(0), 0.0f);
  EXPECT_FLOAT_EQ(dec_function_area(1), 0.0f);
  EXPECT_FLOAT_EQ(dec_function_area(3), 6.5f);
}

TEST_F(DecInitTest, GcWithoutGcClassIsFatal) {
  builtin_library();
  kvn_opts.gc = true;
  // The built-in library has the gC function only in a memory class, which does not fill the slot,
  // so dec_init exits; a status of -1 would mean that it returned.
  const logic_outcome outcome = logic_run_captured([] { dec_init(); });
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "*** FATAL ERROR: gC element not found in the library\n");
}

// Complex gates clear decomposition, yet the flows compare the library's
// functions after the wholesale reference reset.
TEST_F(DecInitTest, LibraryFunctionsSurviveTheReferenceResetWithoutDecomposition) {
  internal_gc_library();
  ts *system = encoded_ts(kBufText);
  logic_reset_references(system);
  bdd_collect_garbage(kvn_bdd_mgr);
  // Built only after the collection: equal functions share one node, so this handle matches the
  // library's as long as the library's node outlived the reset.
  bdd_handle nand = hold(nand_fn());
  dec_init();
  ASSERT_NE(dec_class_nand, nullptr);
  EXPECT_EQ(dec_class_nand->function, nand);
}

// ---------------------------------------------------------------- builders

class BuilderTest : public DecTest {
 protected:
  // The base set-up comes first because it readies the manager and the library; dec_init is left
  // to each test, which must fill the library before it.
  void SetUp() override {
    DecTest::SetUp();
    system = encoded_ts(kAndText);
    b_signal = signal_named(system, "b");
    c_signal = signal_named(system, "c");
    a = signal_var(system, signal_named(system, "a"));
    b = signal_var(system, b_signal);
    c = signal_var(system, c_signal);
  }
  void TearDown() override {
    // The solutions point to gate classes, so they are freed before the base fixture frees the
    // library.
    if (built != nullptr) lsDestroy(built, dec_solution_free);
    DecTest::TearDown();
  }
  ts *system = nullptr;
  astg_signal *b_signal = nullptr, *c_signal = nullptr;
  bdd_handle a = nullptr, b = nullptr, c = nullptr;
  lsList built = lsCreate();
};

TEST_F(BuilderTest, FromGateReadsTheOwnVariableForTheFeedback) {
  internal_gc_library();
  dec_init();
  // Only $1 and $2 are passed; the builder takes $0 from the signal being built, here c, so the gC
  // function $1 + $0 $2' becomes a + c b'.
  bdd_handle inputs[2] = {a, b};
  dec_solution *s = dec_solution_from_gate(system, c_signal, dec_class_gc, inputs, built);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(lsLength(built), 1);
  EXPECT_EQ(s->function, OR(a, AND(c, NOT(b))));
  EXPECT_EQ(s->gate_class, dec_class_gc);
  EXPECT_EQ(s->inputs[0], a);
  EXPECT_EQ(s->inputs[1], b);
  EXPECT_EQ(s->kind, 6);
  EXPECT_EQ(s->collapsed, 0);
}

TEST_F(BuilderTest, AndOrPreferTheInvertedInputClasses) {
  internal_gc_library();
  dec_init();
  dec_solution *conj = dec_solution_and2(system, c_signal, a, b, built);
  ASSERT_NE(conj, nullptr);
  EXPECT_EQ(conj->gate_class, dec_class_nor);
  EXPECT_EQ(conj->function, AND(a, b));
  // A NOR gives the conjunction from inverted inputs, a b = (a' + b')', so the solution stores a'
  // and b' while its function stays a b. The NAND below does the same for a + b = (a' b')'.
  EXPECT_EQ(conj->inputs[0], NOT(a));
  EXPECT_EQ(conj->inputs[1], NOT(b));
  dec_solution *disj = dec_solution_or2(system, c_signal, a, b, built);
  ASSERT_NE(disj, nullptr);
  EXPECT_EQ(disj->gate_class, dec_class_nand);
  EXPECT_EQ(disj->function, OR(a, b));
  EXPECT_EQ(disj->inputs[0], NOT(a));
}

TEST_F(BuilderTest, AndOrFallBackToThePlainClasses) {
  add_class(library->combinational_classes, "and2", 0, and_fn(), 2, 2.0f);
  add_class(library->combinational_classes, "or2", 0, or_fn(), 2, 2.0f);
  dec_init();
  // The library has no NAND or NOR, so the plain classes are used and the inputs stay uninverted.
  dec_solution *conj = dec_solution_and2(system, c_signal, a, b, nullptr);
  dec_solution *disj = dec_solution_or2(system, c_signal, a, b, nullptr);
  ASSERT_NE(conj, nullptr);
  ASSERT_NE(disj, nullptr);
  // Without a list the builder leaves the solution to its caller; adding it to built lets TearDown
  // free it.
  lsNewEnd(built, conj, LS_NH);
  lsNewEnd(built, disj, LS_NH);
  EXPECT_EQ(conj->gate_class, dec_class_and);
  EXPECT_EQ(conj->inputs[0], a);
  EXPECT_EQ(disj->gate_class, dec_class_or);
  EXPECT_EQ(disj->inputs[1], b);
}

TEST_F(BuilderTest, RefusedBuildsMakeNothing) {
  internal_gc_library();
  dec_init();
  bdd_handle one = bdd_const_one(kvn_bdd_mgr);
  bdd_handle ab = AND(a, b);
  // A gate with equal inputs or a constant input is refused, since it would only pass on a simpler
  // function.
  EXPECT_EQ(dec_solution_and2(system, c_signal, a, a, built), nullptr);
  EXPECT_EQ(dec_solution_and2(system, c_signal, a, one, built), nullptr);
  EXPECT_EQ(dec_solution_or2(system, c_signal, bdd_const_zero(kvn_bdd_mgr), b, built), nullptr);
  // Both parts of a collapsed form must be more than one literal: here the inner function is just
  // a, next the outer is just $1, and last the outer is constant.
  EXPECT_EQ(dec_solution_collapsed(system, c_signal, a, OR(pin(1), b), built), nullptr);
  EXPECT_EQ(dec_solution_collapsed(system, c_signal, ab, pin(1), built), nullptr);
  EXPECT_EQ(dec_solution_collapsed(system, c_signal, ab, one, built), nullptr);
  // A refusal must also leave the caller's list untouched, not just return null.
  EXPECT_EQ(lsLength(built), 0);
}

TEST_F(BuilderTest, AndOrWithoutEitherClassMakeNothing) {
  // This class fills only the buffer slot, so neither the inverted-input gate nor the plain one is
  // there to build from.
  add_class(library->combinational_classes, "buffer", 0, buffer_fn(), 1, 1.0f);
  dec_init();
  EXPECT_EQ(dec_solution_and2(system, c_signal, a, b, built), nullptr);
  EXPECT_EQ(dec_solution_or2(system, c_signal, a, b, built), nullptr);
}

TEST_F(BuilderTest, CollapsedReplacesTheFirstInputVariable) {
  // The library is empty here: a collapsed solution needs no gate, and its class stays null.
  dec_init();
  bdd_handle inner = AND(a, b);
  bdd_handle outer = OR(NOT(pin(1)), c);
  dec_solution *s = dec_solution_collapsed(system, c_signal, inner, outer, built);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->collapsed, 1);
  EXPECT_EQ(s->gate_class, nullptr);
  // The inner function takes the place of $1 in $1' + c, giving (a b)' + c; with a = b = 1 and c =
  // 0 both forms are 0.
  EXPECT_EQ(s->function, OR(NOT(inner), c));
  EXPECT_EQ(s->inputs[0], inner);
  // For a collapsed solution the two input places hold the inner and the outer function, and the
  // outer one still reads $1.
  EXPECT_EQ(s->inputs[1], outer);
}

}  // namespace
