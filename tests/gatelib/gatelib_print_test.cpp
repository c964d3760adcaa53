// Listings of classes and gate functions: the kind lines, factored forms
// over the pin names, constants, the feedback pin, and a variable without a
// pin.
#include <string>
#include <vector>

#include "gatelib_test_support.h"

namespace {

using gatelibtest::GatelibTest;

// Builds gate records by hand instead of reading a library text, so each test fixes the pins, kind
// and function itself. The printers write to stderr, so their output is captured and compared
// whole, down to the blank before a line break.
class GatelibPrintTest : public GatelibTest {
 protected:
  // A gate with the given pins (entry 0 first) on v_0, v_1, ... (entry 0
  // on none for kind 0) and function (taken over).
  library_gate *make_gate(const char *name, int kind, std::vector<std::string> pins, bdd_handle function) {
    library_gate *gate = gatelib_find_gate(name, kind != 0, 1);
    gate->kind = kind;
    gate->pin_names = pins;
    // Entry 0 is the output. It gets a variable only when the gate can read it back, so a kind 0
    // gate has null there and the inputs still start at v(1).
    for (size_t k = 0; k < pins.size(); k++) gate->pin_variables.push_back(k == 0 && kind == 0 ? nullptr : v(k));
    // Entry 0 is not counted as an input, but the support of kind 1 includes the feedback. Pins Q,
    // R, S of kind 1 give fanin 2 and support 3.
    gate->fanin = static_cast<int>(pins.size()) - 1;
    gate->support = gate->fanin + (kind == 1 ? 1 : 0);
    gate->feedback_variable = kind == 1 ? v(0) : nullptr;
    gate->function = function;
    lsNewEnd(kind != 0 ? library->memory_gates : library->combinational_gates, gate, LS_NH);
    return gate;
  }
  // The class goes into the combinational list whatever the gate's kind, as the listing is asked
  // for directly and goes by the class's own kind. The area is passed in rather than taken from
  // the gate.
  gate_class *class_of(library_gate *gate, float area) {
    return gatelib_new_class(library->combinational_classes, gate->name.c_str(), gate->kind, gate->function,
                             gate->fanin, gate->support, gate->feedback_variable, area, gate, nullptr);
  }
  std::string listing(gate_class *cls) {
    testing::internal::CaptureStderr();
    gatelib_print_gate(cls);
    return testing::internal::GetCapturedStderr();
  }
  std::string function_text(bdd_handle f, bdd_handle feedback, library_gate *gate) {
    testing::internal::CaptureStderr();
    gatelib_print_function(stderr, f, feedback, gate);
    return testing::internal::GetCapturedStderr();
  }
};

TEST_F(GatelibPrintTest, InverterClassListing) {
  library_gate *inv = make_gate("inv", 0, {"O", "A"}, NOT(v(1)));
  EXPECT_EQ(listing(class_of(inv, 1.0f)), "Base gate name: inv with area: 1.00 \ncombinational gate.\nlogic function: A'\n\n");
}

TEST_F(GatelibPrintTest, ConstantFunctionsPrintAsConstantNodes) {
  library_gate *one = make_gate("one", 0, {"O"}, bdd_const_one(mgr));
  EXPECT_EQ(listing(class_of(one, 0.5f)), "Base gate name: one with area: 0.50 \ncombinational gate.\nlogic function: -1-\n\n");
  EXPECT_EQ(function_text(bdd_const_zero(mgr), nullptr, one), "-0-");
}

TEST_F(GatelibPrintTest, FunctionsPrintOverThePinNamesInFactoredForm) {
  // The function is filled in below, because f is needed on its own as well. Printing takes just
  // the pin names from the gate, so f can be printed against a gate that computes its complement.
  library_gate *gate = make_gate("aoi", 0, {"Y", "a", "b", "c"}, nullptr);
  bdd_handle ab = AND(v(1), v(2));
  bdd_handle f = OR(ab, v(3));
  gate->function = NOT(f);
  EXPECT_EQ(function_text(f, nullptr, gate), "a b + c");
  // The complement is pushed down to the literals: (a b + c)' becomes c' (b' + a').
  EXPECT_EQ(function_text(gate->function, nullptr, gate), "c' (b' + a')");
  bdd_free(mgr, ab);
  bdd_free(mgr, f);
}

TEST_F(GatelibPrintTest, MemoryGateListingsNameTheFeedbackPin) {
  // Q = !(R + !(S + Q)), feedback pin Q on v_0.
  bdd_handle set_or_q = OR(v(2), v(0));
  library_gate *latch = make_gate("rs", 1, {"Q", "R", "S"}, AND(NOT(v(1)), set_or_q));
  bdd_free(mgr, set_or_q);
  gate_class *cls = class_of(latch, 3.0f);
  EXPECT_EQ(listing(cls),
            "Base gate name: rs with area: 3.00 \nmemory gate with internal feedback.\n"
            "logic function: R' (S + Q) with feedback at Q\n\n");
  // Only the class changes here, while the gate keeps kind 1 and its feedback variable. The new
  // kind line and the dropped "with feedback" part therefore come from the class, and v_0 still
  // prints as Q through the gate's pins.
  cls->kind = 2;
  cls->feedback_variable = nullptr;  // a kind-2 class has none (v_0 is permanent)
  EXPECT_EQ(listing(cls),
            "Base gate name: rs with area: 3.00 \nmemory gate without internal feedback.\n"
            "logic function: R' (S + Q)\n\n");
}

TEST_F(GatelibPrintTest, SymmetryListingFollowsTheFunctionAboveDebugThree) {
  library_gate *nand = make_gate("nand2", 0, {"O", "A", "B"}, NAND(v(1), v(2)));
  // At debug 4 the function printer adds the symmetry listing from the gate's signature, which
  // make_gate does not set.
  nand->signature = gatelib_gate_signature(nand->function, nullptr, nand);
  kvn_opts.debug = 3;
  EXPECT_EQ(function_text(nand->function, nullptr, nand), "B' + A'");
  kvn_opts.debug = 4;
  testing::internal::CaptureStderr();
  gatelib_print_symmetry(nand->function, nand->signature);
  std::string symmetry = testing::internal::GetCapturedStderr();
  // A hit at position 0 means the listing starts with this header. The rest is compared below
  // against what the function printer appends.
  EXPECT_EQ(symmetry.rfind("\nSymmetry info for function: \n", 0), 0u) << symmetry;
  EXPECT_EQ(function_text(nand->function, nullptr, nand), "B' + A'" + symmetry);
}

TEST_F(GatelibPrintTest, VariableWithoutPinPrintsItsOwnName) {
  // A combinational gate reading its own output reads v_0, which has no pin.
  library_gate *gate = make_gate("loop", 0, {"O", "a"}, nullptr);
  // Entry 0 of a kind 0 gate has a null pin variable, so v_0 finds no pin and falls back to $0,
  // while v_1 is still found as pin a.
  bdd_handle f = AND(v(0), v(1));
  EXPECT_EQ(function_text(f, nullptr, gate), "$0 a");
  bdd_free(mgr, f);
}

TEST_F(GatelibPrintTest, ClassWithoutRepresentativePrintsItsFunctionAlone) {
  // Without a gate there are no pin names: the function prints by its variable name, and the
  // "logic function:" label is left out too.
  gate_class *cls = gatelib_new_class(library->basic_classes, "f", 0, v(3), 1, 1, nullptr, 0.0f, nullptr, nullptr);
  EXPECT_EQ(listing(cls), "Base gate name: f with area: 0.00 \ncombinational gate.\n$3\n\n");
}

}  // namespace
