// Loading of genlib entries into gates: kinds, pins and pin variables,
// delays, set and reset pins, the refusals and the debug listing.
#include <string>
#include <vector>

#include "gatelib_test_support.h"

namespace {

using gatelibtest::GatelibTest;
using gatelibtest::outcome;
using gatelibtest::read_genlib;
using gatelibtest::read_genlib_outcome;
using strings = std::vector<std::string>;

using GatelibLoadTest = GatelibTest;

// Checks how genlib entries become gates, with their kind, pins, BDD variables, delays and
// signatures, and which entries are skipped or refused. The tests pass text to read_genlib, or to
// read_genlib_outcome where the status and printed text matter, and look loaded gates up by name.
// Position 0 of pin_names and pin_variables belongs to the output, and the inputs follow. The
// delay vectors have a slot for the output only in latches with internal feedback, so their
// indexes shift between kinds.
TEST_F(GatelibLoadTest, LatchWithInternalFeedback) {
  read_genlib("LATCH rs 3 Q=!(R+!(S+Q)); PIN * UNKNOWN 1 999 1 0 1 0\nSEQ Q Q ASYNCH\n");
  library_gate *rs = gate_named("rs", 1);
  ASSERT_NE(rs, nullptr);
  EXPECT_EQ(rs->kind, 1);
  EXPECT_EQ(rs->pin_names, (strings{"Q", "R", "S"}));
  // The output is read back as v(0); the inputs take v(1) and v(2) in the order the text names
  // them, R before S.
  EXPECT_EQ(rs->pin_variables, (std::vector<bdd_handle>{v(0), v(1), v(2)}));
  EXPECT_EQ(rs->fanin, 2);
  // Fanin counts R and S; support counts the fed-back Q as well.
  EXPECT_EQ(rs->support, 3);
  EXPECT_EQ(rs->feedback_variable, v(0));
  EXPECT_EQ(rs->output_name, "Q");
  // !(R+!(S+Q)) equals !R*(S+Q), so the expected function can be built as a plain AND.
  bdd_handle s_or_q = OR(v(2), v(0));
  bdd_handle not_r = NOT(v(1));
  bdd_handle expected = AND(not_r, s_or_q);
  EXPECT_EQ(rs->function, expected);
  for (bdd_handle f : {s_or_q, not_r, expected}) bdd_free(mgr, f);
  // Position 0 (the feedback pin) keeps no delay; the star gives the rest.
  EXPECT_EQ(rs->pin_block_delay, (std::vector<float>{0.0f, 1.0f, 1.0f}));
  EXPECT_EQ(rs->pin_fanout_delay, (std::vector<float>{0.0f, 0.0f, 0.0f}));
  ASSERT_NE(rs->signature, nullptr);
  EXPECT_EQ(rs->signature->count, 3);
  EXPECT_EQ(rs->signature->feedback_index, 0);
  EXPECT_EQ(lsLength(library->memory_gates), 1);
}

TEST_F(GatelibLoadTest, LatchWithoutInternalFeedback) {
  read_genlib("LATCH rs 3 Q=!(R+!(S+Q)); PIN * UNKNOWN 1 999 1 0 1 0\nSEQ Q ANY ASYNCH\n");
  library_gate *rs = gate_named("rs", 1);
  ASSERT_NE(rs, nullptr);
  EXPECT_EQ(rs->kind, 2);
  // With ANY the output is no longer counted: support falls from 3 to 2 and there is no feedback
  // variable, although the function still reads v(0).
  EXPECT_EQ(rs->support, 2);
  EXPECT_EQ(rs->feedback_variable, nullptr);
  EXPECT_EQ(rs->pin_names, (strings{"Q", "R", "S"}));
  EXPECT_EQ(rs->pin_variables[0], v(0));
  EXPECT_TRUE(bdd_depends_on(mgr, rs->function, v(0)));
  // One delay for each input and no slot for Q, so index 0 is R here and not the output.
  EXPECT_EQ(rs->pin_block_delay, (std::vector<float>{1.0f, 1.0f}));
}

TEST_F(GatelibLoadTest, EarlierPinLineWins) {
  read_genlib(
      "GATE g 1 O=a*b*c; PIN a NONINV 1 999 3 0 5 0\nPIN c NONINV 1 999 7 8 9 10\n"
      "PIN c NONINV 1 999 0 0 0 0\nPIN O NONINV 1 999 6 6 6 6\nPIN * INV 1 999 1 2 3 4\n"
      "GATE h 1 O=a*b; PIN * INV 1 999 1 0 1 0\nPIN a NONINV 1 999 3 0 5 0\n");
  library_gate *g = gate_named("g");
  // Each value is the mean of the rise and fall block delays: a has (3 + 5) / 2 = 4, b takes the
  // star line with (1 + 3) / 2 = 2, and c has (7 + 9) / 2 = 8 from its first line, not 0 from its
  // second.
  EXPECT_EQ(g->pin_block_delay, (std::vector<float>{4.0f, 2.0f, 8.0f}));
  // The same mean over the fanout delays gives 0, (2 + 4) / 2 = 3 and (8 + 10) / 2 = 9.
  EXPECT_EQ(g->pin_fanout_delay, (std::vector<float>{0.0f, 3.0f, 9.0f}));
  // A star line before the line of pin a covers a too.
  EXPECT_EQ(gate_named("h")->pin_block_delay, (std::vector<float>{1.0f, 1.0f}));
}

TEST_F(GatelibLoadTest, ClockedLatchIsSkippedAndLeavesItsNameFree) {
  kvn_opts.debug = 2;
  outcome result = read_genlib_outcome(
      "LATCH d 4 Q=D; PIN D NONINV 1 999 1 0 1 0 SEQ Q Q RISING_EDGE CONTROL CLK 1 999 1 0 1 0\n"
      "LATCH d 5 Q=D; SEQ Q ANY ASYNCH\n");
  EXPECT_EQ(result.status, -1);
  EXPECT_EQ(result.err, "|>     Warning: clocked latch (d) not used (ignored).\n");
  EXPECT_EQ(lsLength(library->all_gates), 2);
  EXPECT_EQ(lsLength(library->memory_gates), 1);
  // Area 5 shows that the second d was loaded and not turned away as a duplicate of the skipped
  // one.
  EXPECT_FLOAT_EQ(gate_named("d", 1)->area, 5.0f);
}

TEST_F(GatelibLoadTest, RefusedEntries) {
  struct refusal {
    std::string text;
    std::string err;
  };
  // a0 and the nineteen names from the loop make twenty inputs, one over the limit.
  std::string twenty_pins = "GATE big 1 O=a0";
  for (int i = 1; i < 20; i++) twenty_pins += "*a" + std::to_string(i);
  // The feedback pin Q takes a place beside a1 to a19, so nineteen inputs are already one too many
  // for such a latch.
  std::string nineteen_inputs = "LATCH big 1 Q=Q";
  for (int i = 1; i < 20; i++) nineteen_inputs += "*a" + std::to_string(i);
  // The first row has a rising edge like the skipped latch above but no CONTROL part, and it ends
  // in a fatal error instead of a warning.
  const refusal cases[] = {
      {"LATCH d 4 Q=D; SEQ Q Q RISING_EDGE\n", "*** INTERNAL ERROR: synchronous latch (d) not used (ignored).\n"},
      {"LATCH d 4 Q=D; SEQ Q Q ACTIVE_LOW\n", "*** INTERNAL ERROR: synchronous latch (d) not used (ignored).\n"},
      {"LATCH c 4 C=a*C; SEQ X C ASYNCH\n", "*** INTERNAL ERROR: Cannot identify the output internal feedback (X)(C).\n"},
      {"GATE g 1 O=a; PIN b NONINV 1 999 1 0 1 0\n",
       "*** INTERNAL ERROR: Cannot identify the output internal feedback (g).\n"},
      {"GATE loop 1 O=a*O;\n", "combinational gate loop reads its own output\n"},
      {twenty_pins + ";\n", "gate big has too many pins (at most 19)\n"},
      {nineteen_inputs + "; SEQ Q Q ASYNCH\n", "gate big has too many pins (at most 19)\n"},
  };
  for (const refusal &c : cases) {
    // A refused entry ends the reading midway, so each row starts with a new library.
    gatelib_free();
    library = gatelib_new(mgr, kvn_bdd_aux_vars);
    outcome result = read_genlib_outcome(c.text);
    EXPECT_EQ(result.status, 1) << c.text;
    EXPECT_EQ(result.err, c.err) << c.text;
  }
  // Nineteen inputs of a combinational gate fit.
  gatelib_free();
  library = gatelib_new(mgr, kvn_bdd_aux_vars);
  // Cutting at the last star drops a19 and leaves a0 to a18, which is nineteen inputs.
  read_genlib(twenty_pins.substr(0, twenty_pins.rfind('*')) + ";\n");
  EXPECT_EQ(gate_named("big")->fanin, 19);
  EXPECT_EQ(gate_named("big")->signature->count, 19);
}

TEST_F(GatelibLoadTest, DebugListingOfALoadedGate) {
  kvn_opts.debug = 3;
  outcome result = read_genlib_outcome("GATE inv 1 O=!a; PIN * INV 1 999 1 0 1 0\nGATE one 0 O=CONST1;\n");
  // A complement prints as a', the constant as -1-, and a gate without inputs has no in= part.
  EXPECT_EQ(result.err,
            "|>       Loading  gate                  inv (area = 1.0)(fanin = 1)(supp = 1) out= O\n"
            " in= a f= a'\n"
            "|>       Loading  gate                  one (area = 0.0)(fanin = 0)(supp = 0) out= O\n"
            " f= -1-\n");
  kvn_opts.debug = 2;
  EXPECT_EQ(read_genlib_outcome("GATE buf 1 O=a;\n").err, "");
}

TEST_F(GatelibLoadTest, ConstantGateHasNoPins) {
  read_genlib("GATE one 0 O=CONST1;\nGATE zero 0 O=!CONST1;\n");
  library_gate *one = gate_named("one");
  EXPECT_EQ(one->fanin, 0);
  EXPECT_EQ(one->pin_names, (strings{"O"}));
  EXPECT_EQ(one->function, bdd_const_one(mgr));
  EXPECT_EQ(gate_named("zero")->function, bdd_const_zero(mgr));
  EXPECT_EQ(one->signature->count, 0);
}

TEST_F(GatelibLoadTest, PinIndexIncludesTheOutput) {
  read_genlib("GATE g 1 Y=a*b;\n");
  int index = -1;
  EXPECT_EQ(gatelib_gate_pin_index(gate_named("g"), "Y", &index), 1);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(gatelib_gate_pin_index(gate_named("g"), "b", &index), 1);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(gatelib_gate_pin_index(gate_named("g"), "c", &index), 0);
  // A missing pin returns 0 and leaves the index at 3, the number of pins, so the return value
  // must be tested before the index is used.
  EXPECT_EQ(index, 3);
}

}  // namespace
