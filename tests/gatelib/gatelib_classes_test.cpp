// Groups of gates with equal functions, gate classes, memory-element
// classes and their activation by letters.
#include <string>
#include <vector>

#include "gatelib_test_support.h"

namespace {

using gatelibtest::GatelibTest;
using gatelibtest::names_of;
using gatelibtest::outcome;
using gatelibtest::read_genlib;
using gatelibtest::run_captured;
using strings = std::vector<std::string>;

// Checks how gates with the same function are grouped, how gates are gathered into classes and how
// letters switch memory classes on. There are two ways in: read_as_lib_files groups both gate
// lists before making classes, so the classes see group leaders alone, while read_as_default makes
// classes from ungrouped gates and then applies the letters. Members of a group hang on
// next_in_group and leave the library's lists. The last test takes neither way and calls
// gatelib_class_area_compare directly.
const char *const kBasics = "GATE inv 1 O=!a;\nGATE nand2 2 O=!(a*b);\nGATE nor2 2 O=!(a+b);\n";

class GatelibClassesTest : public GatelibTest {
 protected:
  // As the -lib files are read: grouping, then classes.
  void read_as_lib_files(const std::string &text) {
    read_genlib(text);
    // Grouping has to come before class creation: it leaves one leader per group in the lists, and
    // the classes are then made from these leaders.
    gatelib_order_classes(library->all_gates, library->combinational_gates);
    gatelib_order_classes(library->all_gates, library->memory_gates);
    gatelib_create_classes();
  }
  // As the default library is read: classes, then the letters.
  void read_as_default(const std::string &text, const char *letters) {
    // Null means that no letters were given and leaves the classes active, while an empty string
    // counts as given and activates none, so the flag is needed beside the text. Both must be set
    // before the activation below.
    library->has_latch_letters = letters != nullptr;
    library->latch_letters = letters != nullptr ? letters : "";
    read_genlib(text);
    gatelib_create_classes();
    gatelib_activate_memory_classes();
  }
  gate_class *class_named(lsList list, const std::string &name) {
    gate_class *cls;
    lsCursor cursor;
    lsForeachItem(list, cursor, cls) {
      if (cls->name == name) {
        // Leaving the loop early skips the normal end of the iteration, so the cursor is closed by
        // hand.
        lsFinish(cursor);
        return cls;
      }
    }
    return nullptr;
  }
};

TEST_F(GatelibClassesTest, GroupsAreLedByTheirCheapestGate) {
  // Five gates go in and three leaders come out, plus the wire. Pin names play no part: !(x*y)
  // joins the group of !(a*b).
  read_as_lib_files(std::string(kBasics) + "GATE nand2a 3 O=!(a*b);\nGATE nand2b 2 O=!(x*y);\n");
  EXPECT_EQ(names_of<library_gate>(library->combinational_gates, false), (strings{"inv", "nand2", "nor2", "wire"}));
  library_gate *nand2 = gate_named("nand2");
  ASSERT_NE(nand2->next_in_group, nullptr);
  EXPECT_EQ(nand2->next_in_group->name, "nand2b");  // area 2, created after nand2
  EXPECT_EQ(nand2->next_in_group->next_in_group->name, "nand2a");
  EXPECT_EQ(names_of<library_gate>(library->all_gates, false), (strings{"inv", "nand2", "nor2", "wire"}));
  // The wire gets no class in this list, though it is among the combinational gates.
  EXPECT_EQ(names_of<gate_class>(library->combinational_classes, false), (strings{"inv", "nand2", "nor2"}));
}

TEST_F(GatelibClassesTest, ALeaderAreaDecidesTheClassArea) {
  kvn_opts.debug = 5;
  outcome result = run_captured([&] {
    // nand2b is read second but costs 2 against 3, so it leads the group, takes nand2a's place in
    // the list and gives the class its name.
    read_as_lib_files("GATE inv 1 O=!a;\nGATE nand2a 3 O=!(a*b);\nGATE nand2b 2 O=!(a*b);\nGATE nor2 2 O=!(a+b);\n");
  });
  EXPECT_NE(result.err.find("Base gate name: nand2b with area: 2.00 \n"), std::string::npos);
  EXPECT_EQ(result.err.find("Base gate name: nand2a"), std::string::npos);
  EXPECT_EQ(names_of<gate_class>(library->combinational_classes, false), (strings{"inv", "nand2b", "nor2"}));
  EXPECT_FLOAT_EQ(class_named(library->combinational_classes, "nand2b")->area, 2.0f);
}

TEST_F(GatelibClassesTest, WithoutGroupingEqualGatesShareAClass) {
  kvn_opts.debug = 5;
  outcome result = run_captured([&] {
    read_as_default("GATE inv 1 O=!a;\nGATE nand2a 3 O=!(a*b);\nGATE nand2b 2 O=!(a*b);\nGATE nor2 2 O=!(a+b);\n",
                    "");
  });
  ASSERT_EQ(result.status, -1);
  EXPECT_EQ(names_of<gate_class>(library->combinational_classes, false), (strings{"inv", "nand2a", "nor2"}));
  // The class keeps the name of the first gate read, nand2a, but takes the lowest area among its
  // gates, min(3, 2) = 2, so name and area can come from different gates.
  EXPECT_FLOAT_EQ(class_named(library->combinational_classes, "nand2a")->area, 2.0f);
  EXPECT_NE(result.err.find("|>           Creating gate classes for the library\n"), std::string::npos);
  EXPECT_NE(result.err.find("\nMatches for the gate: nand2a\n   -> nand2b [11]\n"), std::string::npos);
  EXPECT_NE(result.err.find("Base gate name: nand2a with area: 2.00 \n"), std::string::npos);
  EXPECT_NE(result.err.find("Memory element classes:\n\n\nMatches for the gate: inv\n"), std::string::npos);
}

TEST_F(GatelibClassesTest, GateWithoutSetOrResetPinsLeads) {
  // The areas run against the expected order: 4, 1 and 0 for no, one and two extra pins. Fewer set
  // and reset pins win before area is looked at.
  read_as_lib_files(std::string(kBasics) + "GATE buf_s 1 O=a; SET s\nGATE buf 4 O=a;\nGATE buf_sr 0 O=a; SET s RESET r\n");
  library_gate *buf = gate_named("buf_s");
  EXPECT_EQ(buf, nullptr);  // a member now
  library_gate *leader = gate_named("buf");
  ASSERT_NE(leader, nullptr);
  EXPECT_EQ(leader->next_in_group->name, "buf_s");
  EXPECT_EQ(leader->next_in_group->next_in_group->name, "buf_sr");
  EXPECT_EQ(library_gate_find_with_setreset(leader, 1, 1)->name, "buf_s");
  EXPECT_EQ(library_gate_find_with_setreset(leader, 0, 0)->name, "buf_sr");
}

TEST_F(GatelibClassesTest, MembersTakeTheirLeadersPinOrder) {
  read_as_lib_files(std::string(kBasics) +
                    "GATE g1 2 O=a*!b*(c+d);\nGATE g2 3 O=(y+x)*w*!z;\n"
                    "LATCH l1 3 Q=!R*(S+Q); SEQ Q Q ASYNCH\nLATCH l2 4 P=(P+T)*!U; SEQ P P ASYNCH\n");
  library_gate *g1 = gate_named("g1");
  ASSERT_NE(g1->next_in_group, nullptr);
  // Pins are matched by role: g1 is a*!b*(c+d) and g2 is (y+x)*w*!z, so w moves to a's place and z
  // to b's, though the text of g2 names y first.
  library_gate *g2 = g1->next_in_group;
  EXPECT_EQ(g2->pin_names[0], "O");
  EXPECT_EQ(g2->pin_names[1], "w");  // the role of a
  EXPECT_EQ(g2->pin_names[2], "z");  // the role of b
  // c and d can be swapped without changing the function, so both orders of x and y are right.
  EXPECT_TRUE((g2->pin_names[3] == "y" && g2->pin_names[4] == "x") ||
              (g2->pin_names[3] == "x" && g2->pin_names[4] == "y"));
  library_gate *l1 = gate_named("l1", 1);
  ASSERT_NE(l1->next_in_group, nullptr);
  // In P=(P+T)*!U the pin U resets like R and T sets like S, so U moves ahead of T while the
  // output stays at position 0.
  EXPECT_EQ(l1->next_in_group->pin_names, (strings{"P", "U", "T"}));  // Q R S
}

TEST_F(GatelibClassesTest, ClassesJoinInvertedInputs) {
  // Inverting the inputs of !(a+b) gives a*b, so nor2 and and2 share a class; !(a*b) would need an
  // OR as its partner, and there is none. The constant gets no class.
  read_as_default(
      "GATE inv 1 O=!a;\nGATE buf 1 O=a;\nGATE nor2 3 O=!(a+b);\nGATE and2 4 O=a*b;\nGATE nand2 2 O=!(a*b);\n"
      "GATE one 0 O=CONST1;\n",
      nullptr);
  // buf joins inv; and2 joins nor2 and names the class; nand2 stays alone.
  EXPECT_EQ(names_of<gate_class>(library->combinational_classes, false), (strings{"buf", "and2", "nand2"}));
  // nor2 has area 3 and and2 has area 4: the class takes the lowest area even though and2 gives
  // the name.
  EXPECT_FLOAT_EQ(class_named(library->combinational_classes, "and2")->area, 3.0f);
  EXPECT_FLOAT_EQ(class_named(library->combinational_classes, "buf")->area, 1.0f);
  EXPECT_EQ(library->max_fanin, 2);
  EXPECT_EQ(library->max_support, 30);
  EXPECT_EQ(names_of<library_gate>(library->combinational_gates, true),
            (strings{"inv", "buf", "nor2", "and2", "nand2", "one"}));  // all active again, the wire not
}

// c_inv is c with its input a inverted, so the two share a class. The latch any has the same
// function as c, but its ANY means no internal feedback, so it gets a class of its own.
const char *const kMemories =
    "GATE inv 1 O=!a;\nGATE nand2 2 O=!(a*b);\nGATE nor2 2 O=!(a+b);\n"
    "LATCH c 5 Q=a*b+Q*(a+b); SEQ Q Q ASYNCH\nLATCH c_inv 6 Q=!a*b+Q*(!a+b); SEQ Q Q ASYNCH\n"
    "LATCH sr 3 Q=S+!R*Q; SEQ Q Q ASYNCH\nLATCH d 4 Q=D*G+!G*Q; SEQ Q Q ASYNCH\n"
    "LATCH any 3 Q=a*b+Q*(a+b); SEQ Q ANY ASYNCH\n";

TEST_F(GatelibClassesTest, MemoryClassesAndTheirLetters) {
  read_as_default(kMemories, nullptr);
  EXPECT_EQ(names_of<gate_class>(library->memory_classes, true), (strings{"c", "sr", "d", "any"}));
  gate_class *c = class_named(library->memory_classes, "c");
  EXPECT_EQ(gate_named("c", 1)->gate_class, c);
  EXPECT_EQ(gate_named("c_inv", 1)->gate_class, c);
  EXPECT_FLOAT_EQ(c->area, 5.0f);
  // Both C and a lead to the class c, and a does not lead to the class any.
  EXPECT_EQ(gatelib_memory_class_for_letter('C'), c);
  EXPECT_EQ(gatelib_memory_class_for_letter('a'), c);
  EXPECT_EQ(gatelib_memory_class_for_letter('s'), class_named(library->memory_classes, "sr"));
  EXPECT_EQ(gatelib_memory_class_for_letter('D'), class_named(library->memory_classes, "d"));
  EXPECT_EQ(gatelib_memory_class_for_letter('R'), nullptr);  // no reset-dominant latch
  // A letter of no known type also gives null, but with a warning.
  outcome result = run_captured([] { EXPECT_EQ(gatelib_memory_class_for_letter('X'), nullptr); });
  EXPECT_EQ(result.err, "Warning, no such type of memory element X\n");
}

TEST_F(GatelibClassesTest, LettersActivateTheirClassesOnly) {
  kvn_opts.debug = 3;
  // R asks for a latch that this library lacks; that is no error, and c is activated all the same.
  outcome result = run_captured([&] { read_as_default(kMemories, "cR"); });
  ASSERT_EQ(result.status, -1);
  EXPECT_EQ(names_of<gate_class>(library->memory_classes, true), (strings{"c"}));
  // Activating a class activates its gates, so c_inv comes along with c.
  EXPECT_EQ(names_of<library_gate>(library->memory_gates, true), (strings{"c", "c_inv"}));
  // One search string spans both messages, so the listing must follow the activation line directly
  // and start with c.
  size_t activation = result.err.find("activating memory class c\nActive memory element classes:\n\n"
                                      "Base gate name: c with area: 5.00 \nmemory gate with internal feedback.\n");
  EXPECT_NE(activation, std::string::npos);
  // The empty string leaves no memory element active.
  gatelib_free();
  library = gatelib_new(mgr, kvn_bdd_aux_vars);
  kvn_opts.debug = 0;
  read_as_default(kMemories, "");
  EXPECT_TRUE(names_of<gate_class>(library->memory_classes, true).empty());
  EXPECT_TRUE(names_of<library_gate>(library->memory_gates, true).empty());
}

TEST_F(GatelibClassesTest, GroupOrderIsSetResetPinsThenAreaThenCreation) {
  // No grouping takes place here, so the four gates can still be found by name though they share a
  // function.
  read_genlib("GATE a 2 O=x;\nGATE b 1 O=x; SET s\nGATE c 2 O=x;\nGATE d 1 O=x;\n");
  library_gate *a = gate_named("a"), *b = gate_named("b"), *c = gate_named("c"), *d = gate_named("d");
  // a costs 2 and b only 1, yet a comes first because b has a set pin.
  EXPECT_EQ(gatelib_class_area_compare(a, b), -1);
  EXPECT_EQ(gatelib_class_area_compare(d, a), -1);
  // a and c are equal in pins and area, so the earlier one comes first, which keeps the order of
  // ties fixed.
  EXPECT_EQ(gatelib_class_area_compare(a, c), -1);
  EXPECT_EQ(gatelib_class_area_compare(c, a), 1);
  EXPECT_EQ(gatelib_class_area_compare(c, c), 0);
}

}  // namespace
