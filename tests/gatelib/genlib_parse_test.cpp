// The genlib grammar: expressions and their precedence, names taken from
// numbers, entries of both kinds with their optional parts, the errors and
// the bound on the parser's stack.
#include <string>
#include <vector>

#include "gatelib_test_support.h"

namespace {

using gatelibtest::GatelibTest;
using gatelibtest::outcome;
using gatelibtest::read_genlib;
using gatelibtest::read_genlib_outcome;

// Feeds genlib text through the real scanner and parser and checks the gates, or the error text,
// that come out. The helpers wrap one expression in a gate named g, so a test can look at its BDD
// or its pin list, while the other tests read whole entries. Pins take the variables v(1), v(2)
// and so on in the order they first appear, and expected handles are built on that numbering.
// Parser, library and options are shared by the whole process, so a test that reads several texts
// into separate libraries must replace the library between them.
class GenlibParseTest : public GatelibTest {
 protected:
  // The function of the one-gate library "GATE g 1 O=<expr>;".
  bdd_handle function_of(const std::string &expr) {
    // A repeated gate name is ignored, so without a fresh library the second call would still find
    // the g of the first.
    gatelib_free();
    library = gatelib_new(mgr, kvn_bdd_aux_vars);
    read_genlib("GATE g 1 O=" + expr + ";\n");
    library_gate *g = gate_named("g");
    EXPECT_NE(g, nullptr) << expr;
    // The gate keeps this handle; callers compare it and do not release it.
    return g != nullptr ? g->function : nullptr;
  }
  std::vector<std::string> pins_of(const std::string &expr) {
    function_of(expr);
    library_gate *g = gate_named("g");
    // Entry 0 is not a pin, so the slice starts at 1 and the pin at index k matches v(k).
    return std::vector<std::string>(g->pin_names.begin() + 1, g->pin_names.end());
  }
};

TEST_F(GenlibParseTest, ExpressionPrecedenceAndComplements) {
  bdd_handle a = v(1), b = v(2), c = v(3);
  bdd_handle bc = AND(b, c);
  bdd_handle a_or_bc = OR(a, bc);
  bdd_handle not_a = NOT(a), not_b = NOT(b);
  bdd_handle not_a_and_b = AND(not_a, b);
  bdd_handle a_and_not_b = AND(a, not_b);
  bdd_handle a_or_b = OR(a, b);
  bdd_handle nor = NOT(a_or_b);
  bdd_handle ab = AND(a, b);
  bdd_handle ab_or_c = OR(ab, c);
  struct expr_case {
    std::string text;
    bdd_handle expected;
  };
  // Equal functions share one handle in a BDD manager, so different spellings can be compared
  // directly. With a=1, b=0, c=0, a+b*c must be 1, while the wrong grouping (a+b)*c would give 0.
  const expr_case cases[] = {
      {"a+b*c", a_or_bc},        {"a + b * c", a_or_bc},    {"(a+b*c)", a_or_bc},
      {"!a*b", not_a_and_b},     {"a*b'", a_and_not_b},     {"a' * b", not_a_and_b},
      {"!(a+b)", nor},           {"(a+b)'", nor},           {"(a*b)+c", ab_or_c},
      {"a*b+c", ab_or_c},        {"!!a", a},                {"(a')'", a},
      {"!a'", a},                {"CONST0", bdd_const_zero(mgr)}, {"!CONST0", bdd_const_one(mgr)},
      {"CONST1*a", a},           {"a*a", a},                {"((((a))))", a},
  };
  for (const expr_case &c_ : cases) EXPECT_EQ(function_of(c_.text), c_.expected) << c_.text;
  for (bdd_handle f : {bc, a_or_bc, not_a_and_b, a_and_not_b, a_or_b, nor, ab, ab_or_c}) bdd_free(mgr, f);
}

TEST_F(GenlibParseTest, PinsInOrderOfFirstAppearance) {
  // The scan meets c, a, b, c, a; the repeats add no pin.
  EXPECT_EQ(pins_of("(c+!a)*(b+c)'*a"), (std::vector<std::string>{"c", "a", "b"}));
  EXPECT_EQ(pins_of("a*a"), (std::vector<std::string>{"a"}));
  EXPECT_TRUE(pins_of("CONST1").empty());
  // A number's text names a pin; with its blank when it has one.
  EXPECT_EQ(pins_of("1"), (std::vector<std::string>{"1"}));
  // The helper puts ";" after the text, so "1" has no white space behind it and scans as a name,
  // while "1 " scans as a number that includes its blank.
  EXPECT_EQ(pins_of("1 "), (std::vector<std::string>{"1 "}));
  EXPECT_EQ(pins_of("\"x.y z\"*-w"), (std::vector<std::string>{"x.y z", "-w"}));
}

TEST_F(GenlibParseTest, EntriesWithTheirOptionalParts) {
  read_genlib(
      "# a library\n"
      "GATE \"nand 2\" 2.5 Y=!(a*b); PIN * INV 1 999 1 0 1 0\n"
      "GATE dff0 3 Q=D; PIN D NONINV 1 999 1 0 1 0 RESET !R SET S\n"
      "LATCH c 5 C=a*b+C*(a+b); PIN a UNKNOWN 1 999 1 0 1 0 PIN b UNKNOWN 1 999 1 0 1 0\n"
      "  SEQ C C ASYNCH CONSTRAINT * 0.1 0.2 CONSTRAINT a 0.1 0.2 SET s\n"
      "LATCH 7 1 Q=D; SEQ Q ANY ASYNCH\n");
  EXPECT_EQ(lsLength(library->combinational_gates), 2);
  EXPECT_EQ(lsLength(library->memory_gates), 2);
  library_gate *nand = gate_named("nand 2");
  ASSERT_NE(nand, nullptr);
  EXPECT_FLOAT_EQ(nand->area, 2.5f);
  EXPECT_EQ(nand->output_name, "Y");
  library_gate *dff = gate_named("dff0");
  EXPECT_EQ(dff->set_value, 1);
  // A plain pin gives value 1, a "!" before it gives -1, and a missing part leaves 0 with an empty
  // pin name.
  EXPECT_EQ(dff->set_pin, "S");
  EXPECT_EQ(dff->reset_value, -1);
  EXPECT_EQ(dff->reset_pin, "R");
  library_gate *c = gate_named("c", 1);
  ASSERT_NE(c, nullptr);
  // Both latches are ASYNCH yet differ in kind: c, whose expression uses its own output C, gets 1,
  // and the plain Q=D latch below gets 2.
  EXPECT_EQ(c->kind, 1);
  EXPECT_EQ(c->set_value, 1);
  EXPECT_EQ(c->reset_value, 0);
  EXPECT_EQ(c->reset_pin, "");
  library_gate *seven = gate_named("7 ", 1);  // a number as name keeps its blank
  ASSERT_NE(seven, nullptr);
  EXPECT_EQ(seven->kind, 2);
}

TEST_F(GenlibParseTest, RepeatedNameOfTheSameKindIsIgnored) {
  // Level 2 shows the warning without the loading line that level 3 prints for a gate.
  kvn_opts.debug = 2;
  outcome result = read_genlib_outcome(
      "GATE inv 1 O=!a;\nGATE inv 2 O=!b;\nLATCH inv 3 Q=D; SEQ Q ANY ASYNCH\n");
  EXPECT_EQ(result.status, -1);
  EXPECT_EQ(result.err, "|>     Warning: gate inv already exists in the library (ignored).\n");
  // Area 1 shows that the first inv stayed; the latch of the same name is accepted because names
  // are compared within one kind, leaving two of three entries.
  EXPECT_FLOAT_EQ(gate_named("inv")->area, 1.0f);
  EXPECT_NE(gate_named("inv", 1), nullptr);
  EXPECT_EQ(lsLength(library->all_gates), 2);
}

TEST_F(GenlibParseTest, ErrorsEndTheRunWithTheirMessage) {
  struct error_case {
    std::string text;
    std::string message;
  };
  // In O=2.5; no white space follows the number, so it is no number token, and "." cannot be part
  // of a bare name. A number may name a pin inside an expression but not after SET.
  const error_case cases[] = {
      {"GATE inv 1 O=!a; PIN * INV 1 999 1 0 1 0", "syntax error\n"},  // the last 0 is a name
      {"GATE g 1 O=2.5;\n", "bad character\n"},
      {"GATE g 1.5O=a;\n", "syntax error\n"},  // NAME 1 where the area is due
      {"GATE g 1 O=a b;\n", "syntax error\n"},
      {"GATE g 1 O=a+;\n", "syntax error\n"},
      {"GATE g 1 O=(a;\n", "syntax error\n"},
      {"GATE g 1 O=a);\n", "syntax error\n"},
      {"GATE g 1 O=;\n", "syntax error\n"},
      {"GATE g 1 O=a\n", "syntax error\n"},
      {"GATE g 1 O=a; PIN a INVERTED 1 999 1 0 1 0\n", "bad pin phase\n"},
      {"GATE g 1 O=a; PIN a 5 1 999 1 0 1 0\n", "bad pin phase\n"},
      {"LATCH l 1 Q=D; SEQ Q Q EDGE\n", "latch type can only be re/fe/ah/al/as\n"},
      {"LATCH l 1 Q=D; PIN D NONINV 1 999 1 0 1 0\n", "syntax error\n"},  // no SEQ
      {"GATE g 1 O=a; SET s SET t\n", "syntax error\n"},
      {"GATE g 1 O=a; RESET r SET s RESET t\n", "syntax error\n"},
      {"GATE g 1 O=a; SET 1 \n", "syntax error\n"},
      {"GATE g 1 O=a; SEQ O O ASYNCH\n", "syntax error\n"},
      {"PIN a\n", "syntax error\n"},
      {"GATE g CONST1 O=a;\n", "syntax error\n"},
  };
  for (const error_case &c : cases) {
    // An entry can be loaded before the error behind it, so each case starts with an empty
    // library.
    gatelib_free();
    library = gatelib_new(mgr, kvn_bdd_aux_vars);
    outcome result = read_genlib_outcome(c.text);
    EXPECT_EQ(result.status, 1) << c.text;
    EXPECT_EQ(result.err, c.message) << c.text;
  }
}

TEST_F(GenlibParseTest, EmptyInputsHoldNoGates) {
  // The second text ends inside a comment with no newline, which must still count as a normal end.
  for (const char *text : {"", "# nothing\n# at all", "\n\t \n"}) {
    outcome result = read_genlib_outcome(text);
    EXPECT_EQ(result.status, -1);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(lsLength(library->all_gates), 0);
  }
}

TEST_F(GenlibParseTest, EntryIsLoadedBeforeAnErrorInTheTokenAfterIt) {
  // Level 3 makes the loading visible, so the output proves the order: the gate is stored first,
  // then foo is rejected.
  kvn_opts.debug = 3;
  outcome result = read_genlib_outcome("GATE b 1 O=a; foo");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "|>       Loading  gate                    b (area = 1.0)(fanin = 1)(supp = 1) out= O\n"
            " in= a f= a\nsyntax error\n");
}

TEST_F(GenlibParseTest, StackBoundCountsPendingEntries) {
  // n parentheses around one name need n + 1 entries.
  auto nested = [](int n) { return std::string(n, '(') + "a" + std::string(n, ')'); };
  // 9999 parentheses need 10000 entries and pass; 10000 need 10001 and fail. The bound is
  // therefore 10000, and the words before the expression do not count towards it.
  EXPECT_EQ(function_of(nested(9999)), v(1));
  outcome result = read_genlib_outcome("GATE g 1 O=" + nested(10000) + ";\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "memory exhausted\n");
  // Three entries per "a*(" level, one per "!".
  std::string chain;
  // 3333 levels take 9999 entries and the inner name one more, exactly 10000; one further level
  // needs 10003.
  for (int i = 0; i < 3333; i++) chain += "a*(";
  EXPECT_EQ(function_of(chain + "a" + std::string(3333, ')')), v(1));
  EXPECT_EQ(read_genlib_outcome("GATE g 1 O=" + chain + "a*(a" + std::string(3334, ')') + ";\n").err,
            "memory exhausted\n");
  // The count is even so that the complements cancel and the result is a itself; 9999 would fit as
  // well but give the complement.
  EXPECT_EQ(function_of(std::string(9998, '!') + "a"), v(1));
  EXPECT_EQ(read_genlib_outcome("GATE g 1 O=" + std::string(10000, '!') + "a;\n").err, "memory exhausted\n");
}

TEST_F(GenlibParseTest, LongFlatChainsNeedNoStack) {
  std::string sum = "a";
  // Operators group to the left, so finished parts are reduced as they come and 200000 of them
  // stay within the bound of 10000 entries. The text is a*a'+a*a'+...+a.
  for (int i = 0; i < 200000; i++) sum += i % 2 ? "+a" : "*a'";
  bdd_handle f = function_of(sum);
  EXPECT_NE(f, nullptr);
  gatelib_free();  // releases the deep tree's gate
  library = gatelib_new(mgr, kvn_bdd_aux_vars);
}

}  // namespace
