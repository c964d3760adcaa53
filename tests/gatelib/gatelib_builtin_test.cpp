// The built-in library of -stm and -mc and the internal generalized-C-element
// library: their gates, classes, costs, names and debug listings.
#include <string>
#include <vector>

#include "gatelib_test_support.h"

namespace {

using gatelibtest::GatelibTest;
using gatelibtest::names_of;
using gatelibtest::outcome;
using gatelibtest::run_captured;
using strings = std::vector<std::string>;

// Checks the libraries that the program builds without a genlib file: the built-in one from
// kvn_create_internal_library and the gC one from gatelib_use_internal_gc. The tests compare the
// names in the gate and class lists, rebuild expected functions with BDD operations and compare
// them by handle, and search the captured text for listings. Both calls fill the global library,
// so a test that builds more than one frees it and makes a new one in between. The mc and debug
// options are global too and are set before the call they influence.
class GatelibBuiltinTest : public GatelibTest {
 protected:
  // One test turns the global mc option on; left set, it would cut the memory elements of a later
  // library down to the C-element.
  void TearDown() override {
    kvn_opts.mc = false;
    GatelibTest::TearDown();
  }
  // The function of a built-in gate rebuilt from the table over v_0, v_1, v_2.
  bdd_handle c_element() {
    // Equal inputs decide the output and unequal ones keep it: with v(1) = 1 and v(2) = 0, both is
    // 0 and either is 1, so the result is v(0).
    bdd_handle both = AND(v(1), v(2)), either = OR(v(1), v(2)), hold = AND(either, v(0));
    bdd_handle result = OR(both, hold);
    // Only the steps are released; the result's reference passes to the caller, who frees it after
    // comparing.
    for (bdd_handle f : {both, either, hold}) bdd_free(mgr, f);
    return result;
  }
  // v(1) sets the output whatever v(2) is, because it enters the OR directly; v(0) counts only
  // through the hold term. The caller frees the result.
  bdd_handle set_dominant() {
    bdd_handle hold = kvn_bdd_and_not(mgr, v(2), v(0));
    bdd_handle result = OR(v(1), hold);
    bdd_free(mgr, hold);
    return result;
  }
};

TEST_F(GatelibBuiltinTest, BuiltInLibraryGates) {
  // Null letters choose all four memory elements, unlike the empty string, which chooses none.
  kvn_create_internal_library(nullptr);
  EXPECT_EQ(names_of<library_gate>(library->combinational_gates), (strings{"buffer", "inverter", "nand2", "nor2", "wire"}));
  EXPECT_EQ(names_of<library_gate>(library->memory_gates), (strings{"C-element", "SR-latch", "RS-latch", "D-latch"}));
  // all_gates starts with the complex gate, which is in neither of the other two lists, and ends
  // with the wire, which comes after the memory elements.
  EXPECT_EQ(names_of<library_gate>(library->all_gates),
            (strings{"gate", "buffer", "inverter", "nand2", "nor2", "C-element", "SR-latch", "RS-latch", "D-latch",
                     "wire"}));
  library_gate *complex = library->complex_gate;
  ASSERT_NE(complex, nullptr);
  EXPECT_EQ(complex->name, "gate");
  EXPECT_FLOAT_EQ(complex->area, -1.0f);
  // The complex gate has no function, signature or input pins, so code that walks all_gates has to
  // expect null here.
  EXPECT_EQ(complex->function, nullptr);
  EXPECT_EQ(complex->signature, nullptr);
  EXPECT_TRUE(complex->pin_names.empty());

  library_gate *nor = gate_named("nor2");
  EXPECT_EQ(nor->pin_names, (strings{"O", "A", "B"}));
  EXPECT_EQ(nor->pin_variables, (std::vector<bdd_handle>{nullptr, v(1), v(2)}));
  bdd_handle expected_nor = NOR(v(1), v(2));
  EXPECT_EQ(nor->function, expected_nor);
  bdd_free(mgr, expected_nor);
  EXPECT_FLOAT_EQ(nor->area, 2.0f);

  library_gate *c = gate_named("C-element", 1);
  EXPECT_EQ(c->kind, 1);
  EXPECT_EQ(c->pin_names, (strings{"C", "A", "B"}));
  EXPECT_EQ(c->output_name, "C");
  EXPECT_EQ(c->feedback_variable, v(0));
  // The support counts the fed-back output too: A, B and C.
  EXPECT_EQ(c->support, 3);
  EXPECT_EQ(c->pin_block_delay, (std::vector<float>{0.0f, 0.0f, 0.0f}));
  bdd_handle expected_c = c_element();
  EXPECT_EQ(c->function, expected_c);
  bdd_free(mgr, expected_c);
  EXPECT_EQ(gate_named("D-latch", 1)->pin_names, (strings{"Q", "D", "G"}));

  // With true, names_of lists active entries only; the inactive wire shows up in the next check
  // because false lists everything.
  EXPECT_EQ(names_of<gate_class>(library->memory_classes, true), (strings{"C-element", "SR-latch", "RS-latch", "D-latch"}));
  EXPECT_EQ(names_of<gate_class>(library->basic_classes, false), (strings{"nand2", "nor2", "wire"}));
  EXPECT_FLOAT_EQ(library->cost_per_literal, 1.0f);
  EXPECT_FLOAT_EQ(library->cost_per_function, 0.0f);
  EXPECT_EQ(library->name, "builtin_internal");
  EXPECT_EQ(library->has_latch_letters, false);
  EXPECT_EQ(library->max_support, 30);
}

TEST_F(GatelibBuiltinTest, LettersChooseTheMemoryElements) {
  struct letters_case {
    const char *letters;
    bool mc;
    strings memory;
    std::string err;
  };
  // Upper and lower case work alike, and an unknown letter is reported while the others still
  // count. The mc option overrides the letters: D with mc gives the C-element and no D-latch.
  const letters_case cases[] = {
      {"cS", false, {"C-element", "SR-latch"}, ""},
      {"", false, {}, ""},
      {"rdX", false, {"RS-latch", "D-latch"}, "Unknown latch type X\n"},
      {"A", false, {}, "Unknown latch type A\n"},  // the built-in library does not know A
      {"D", true, {"C-element"}, ""},
      {nullptr, true, {"C-element"}, ""},
  };
  for (const letters_case &c : cases) {
    gatelib_free();
    library = gatelib_new(mgr, kvn_bdd_aux_vars);
    kvn_opts.mc = c.mc;
    outcome result = run_captured([&] { kvn_create_internal_library(c.letters); });
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(names_of<library_gate>(library->memory_gates), c.memory);
    // The letters choose the gates only: every memory class stays active.
    EXPECT_EQ(names_of<gate_class>(library->memory_classes, true), c.memory);
  }
}

TEST_F(GatelibBuiltinTest, BuiltInListingsRepeatTheirCostLineAndBasicClasses) {
  kvn_opts.debug = 4;
  outcome result = run_captured([] { kvn_create_internal_library(""); });
  const std::string cost_line = "Cost per literal = 1.00 and cost per function = 0.00 \n";
  size_t first = result.err.find(cost_line);
  ASSERT_NE(first, std::string::npos);
  // Searching from one past the first hit finds a second copy of the line.
  EXPECT_NE(result.err.find(cost_line, first + 1), std::string::npos);
  gatelib_free();
  library = gatelib_new(mgr, kvn_bdd_aux_vars);
  // Level 3 still lists the basic classes but leaves out the cost line, which appears at level 4.
  kvn_opts.debug = 3;
  result = run_captured([] { kvn_create_internal_library(""); });
  const std::string header = "Basic combinational active classes:\n\n";
  first = result.err.find(header);
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(result.err.find(header, first + 1), std::string::npos);
  EXPECT_EQ(result.err.find("Cost per literal"), std::string::npos);
}

TEST_F(GatelibBuiltinTest, GeneralizedCElementLibrary) {
  kvn_opts.debug = 4;
  outcome result = run_captured([] { gatelib_use_internal_gc(); });
  EXPECT_EQ(names_of<library_gate>(library->combinational_gates), (strings{"buff", "nand2", "nor2"}));
  EXPECT_EQ(names_of<library_gate>(library->memory_gates), (strings{"gC"}));
  // Here the memory gate gC is itself a basic class and there is no wire; the combinational and
  // memory class lists stay empty.
  EXPECT_EQ(names_of<gate_class>(library->basic_classes, false), (strings{"buff", "nand2", "nor2", "gC"}));
  EXPECT_EQ(lsLength(library->combinational_classes), 0);
  EXPECT_EQ(lsLength(library->memory_classes), 0);
  EXPECT_EQ(library->wire_gate, nullptr);
  EXPECT_EQ(library->name, "gC_internal");
  EXPECT_EQ(library->max_fanin, 2);
  EXPECT_EQ(library->max_support, 0);
  EXPECT_FLOAT_EQ(library->cost_per_literal, 1.0f);
  EXPECT_FLOAT_EQ(library->cost_per_function, 0.0f);
  library_gate *gc = gate_named("gC", 1);
  EXPECT_EQ(gc->pin_names, (strings{"O", "S", "R"}));
  bdd_handle expected = set_dominant();
  EXPECT_EQ(gc->function, expected);
  bdd_free(mgr, expected);
  const std::string cost_line = "Cost per literal = 1.00 and cost per function = 0.00 \n";
  size_t first = result.err.find(cost_line);
  ASSERT_NE(first, std::string::npos);
  // Unlike the built-in library, this one prints its cost line once.
  EXPECT_EQ(result.err.find(cost_line, first + 1), std::string::npos);
  EXPECT_NE(result.err.find("Base gate name: gC with area: 5.00 \nmemory gate with internal feedback.\n"
                            "logic function: "),
            std::string::npos);
}

}  // namespace
