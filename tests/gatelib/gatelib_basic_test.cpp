// Basic gates and costs: the searches without inversions, the basic classes
// and their order, the pseudo gate "wire", the fatal checks and the costs.
#include <string>
#include <vector>

#include "gatelib_test_support.h"

namespace {

using gatelibtest::GatelibTest;
using gatelibtest::names_of;
using gatelibtest::outcome;
using gatelibtest::read_genlib;
using gatelibtest::run_captured;

// Checks how the basic two-input gates are picked from a small library, which costs follow from
// their areas, and which libraries are refused. The tests hand rows of name, area and function to
// make, which replaces the global library, loads the rows as genlib text and runs
// kvn_create_fk_comb under capture. The outcome holds a status, -1 when the call returned and 1
// after a fatal error, and the printed text. Classes, costs and the wire are then read from the
// global library, so an earlier result is gone once make runs again.
class GatelibBasicTest : public GatelibTest {
 protected:
  // Reads the gates (name, area, function) and finds the basic gates.
  outcome make(const std::vector<std::vector<std::string>> &gates) {
    // The old library goes first, so make can run many times in one test, also after a row that
    // ended in a fatal error.
    gatelib_free();
    library = gatelib_new(mgr, kvn_bdd_aux_vars);
    std::string text;
    // The output pin is O for each gate: name inv, area 1 and function !a become the line GATE inv
    // 1 O=!a;
    for (const auto &g : gates) text += "GATE " + g[0] + " " + g[1] + " O=" + g[2] + ";\n";
    read_genlib(text);
    // Loading stays outside the capture, so the status and text belong to the search for basic
    // gates alone.
    return run_captured([] { kvn_create_fk_comb(); });
  }
};

const std::vector<std::string> kInv = {"inv", "1", "!a"};

TEST_F(GatelibBasicTest, CostsFromTheCheapestBasicGates) {
  struct cost_case {
    std::vector<std::vector<std::string>> gates;
    float per_literal, per_function;
    std::vector<std::string> basic;
  };
  // In each row the two costs add up to the inverter's area: with inverter 1, NAND 3 and NOR 4 the
  // literal costs 3 - 1 = 2 and the function 1 - 2 = -1. The names come as NAND or OR first, then
  // NOR or AND, then the wire, whatever the order in the text, which is why or2 stands before
  // and2.
  const cost_case cases[] = {
      {{kInv, {"nand2", "2", "!(a*b)"}, {"nor2", "2", "!(a+b)"}}, 1.0f, 0.0f, {"nand2", "nor2", "wire"}},
      {{kInv, {"nand2", "3", "!(a*b)"}, {"nor2", "4", "!(a+b)"}}, 2.0f, -1.0f, {"nand2", "nor2", "wire"}},
      {{kInv, {"and2", "3", "a*b"}, {"or2", "3", "a+b"}}, 1.0f, 0.0f, {"or2", "and2", "wire"}},
      {{kInv, {"nand2", "0", "!(a*b)"}, {"nor2", "4", "!(a+b)"}}, 3.0f, -2.0f, {"nand2", "nor2", "wire"}},
      // NAND and NOR of area 0: the OR and AND are not searched.
      {{kInv, {"nand2", "0", "!(a*b)"}, {"nor2", "0", "!(a+b)"}, {"and2", "3", "a*b"}}, 1.0f, 0.0f,
       {"nand2", "nor2", "wire"}},
      // A NAND with an AND: the NOR search fails, the AND serves.
      {{{"inv", "2", "!a"}, {"nand2", "3", "!(a*b)"}, {"and2", "4", "a*b"}}, 1.0f, 1.0f, {"nand2", "and2", "wire"}},
      // The cheapest of two NANDs (pins in another order) serves.
      {{kInv, {"nand_a", "5", "!(x*y)"}, {"nand_b", "2", "!(b*a)"}, {"nor2", "2", "!(a+b)"}}, 1.0f, 0.0f,
       {"nand_b", "nor2", "wire"}},
  };
  for (const cost_case &c : cases) {
    outcome result = make(c.gates);
    ASSERT_EQ(result.status, -1) << result.err;
    EXPECT_FLOAT_EQ(library->cost_per_literal, c.per_literal) << c.gates[1][0];
    EXPECT_FLOAT_EQ(library->cost_per_function, c.per_function) << c.gates[1][0];
    EXPECT_EQ(names_of<gate_class>(library->basic_classes), c.basic);
  }
}

TEST_F(GatelibBasicTest, UnusableLibrariesAreFatal) {
  struct refusal {
    std::vector<std::vector<std::string>> gates;
    std::string err;
  };
  // Each message is compared whole, so a library that breaks a rule must stop at that rule and
  // print nothing before it.
  const refusal cases[] = {
      {{kInv, {"nor2", "2", "!(a+b)"}},
       "*** FATAL ERROR: At least a 2-input NAND or OR gate required in the library.\n"},
      {{kInv, {"nand2", "2", "!(a*b)"}},
       "*** FATAL ERROR: At least a 2-input NOR or AND gate required in the library.\n"},
      // An OR is no NAND: the searches allow no inversion.
      {{kInv, {"or2", "2", "a+b"}, {"nand3", "2", "!(a*b*c)"}},
       "*** FATAL ERROR: At least a 2-input NOR or AND gate required in the library.\n"},
      {{{"nand2", "2", "!(a*b)"}, {"nor2", "2", "!(a+b)"}}, "*** FATAL ERROR: no inversor gate in the library\n"},
      {{kInv, {"nand2", "-1", "!(a*b)"}, {"nor2", "-2", "!(a+b)"}},
       "*** FATAL ERROR: Gates should have a positive area cost.\n"},
      {{kInv, {"nand2", "2", "!(a*b)"}, {"nor2", "2", "!(a+b)"}, {"wire", "0", "a"}},
       "*** FATAL ERROR: Gate name wire is reserved for the library's wire (found in the library)\n"},
  };
  for (const refusal &c : cases) {
    outcome result = make(c.gates);
    EXPECT_EQ(result.status, 1) << c.err;
    EXPECT_EQ(result.err, c.err);
  }
}

TEST_F(GatelibBasicTest, WireIsAnInactivePseudoGate) {
  ASSERT_EQ(make({kInv, {"nand2", "2", "!(a*b)"}, {"nor2", "2", "!(a+b)"}}).status, -1);
  library_gate *wire = library->wire_gate;
  ASSERT_NE(wire, nullptr);
  EXPECT_EQ(wire->active, 0);
  EXPECT_FLOAT_EQ(wire->area, 0.0f);
  EXPECT_EQ(wire->pin_names, (std::vector<std::string>{"O", "A"}));
  // The output slot is null because the wire reads no feedback; the input A gets v(1), as the
  // first input of a loaded gate does.
  EXPECT_EQ(wire->pin_variables, (std::vector<bdd_handle>{nullptr, v(1)}));
  EXPECT_EQ(wire->pin_block_delay, std::vector<float>{0.0f});
  // Equal functions share one node in a BDD manager, so comparing handles compares functions.
  EXPECT_EQ(wire->function, v(1));
  EXPECT_EQ(wire->output_name, "O");
  EXPECT_NE(wire->signature, nullptr);
  lsGeneric last = nullptr;
  // The wire is appended after the gates of the text, so it is the last item here and in
  // basic_classes.
  lsLastItem(library->combinational_gates, &last, LS_NH);
  EXPECT_EQ(last, wire);
  lsLastItem(library->basic_classes, &last, LS_NH);
  gate_class *cls = static_cast<gate_class *>(last);
  EXPECT_EQ(cls->gate, wire);
  EXPECT_EQ(cls->function, v(1));
  EXPECT_EQ(cls->support, 1);
}

TEST_F(GatelibBasicTest, CostLineAtDebugLevelFour) {
  kvn_opts.debug = 4;
  outcome result = make({kInv, {"nand2", "3", "!(a*b)"}, {"nor2", "4", "!(a+b)"}});
  EXPECT_EQ(result.err, "Cost per literal = 2.00 and cost per function = -1.00 \n");
  kvn_opts.debug = 3;
  EXPECT_EQ(make({kInv, {"nand2", "3", "!(a*b)"}, {"nor2", "4", "!(a+b)"}}).err, "");
}

TEST_F(GatelibBasicTest, ProtectedLibrarySurvivesTheReferenceReset) {
  ASSERT_EQ(make({kInv, {"nand2", "2", "!(a*b)"}, {"nor2", "2", "!(a+b)"}}).status, -1);
  bdd_reset_refs(mgr);
  // The order matters: the reset drops the counts that kept the gate functions alive, and the
  // collection below could free them if they were not protected in between.
  gatelib_protect_bdds();
  bdd_collect_garbage(mgr);
  // Built anew after the collection, so the lookup has to match it against a gate function that
  // lived through it.
  bdd_handle nand = NAND(v(1), v(2));
  library_gate *found = gatelib_best_combinational_gate(nand, 0, 0, nullptr);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->name, "nand2");
  EXPECT_EQ(found->function, nand);
  bdd_free(mgr, nand);
}

}  // namespace
