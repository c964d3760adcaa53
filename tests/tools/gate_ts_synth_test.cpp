// Synthesis of gate_ts from the explicit state graph: codes, refusals, the
// CSC test, complex gates and generalized C-elements with their costs, and
// the printed equations.
#include "gate_ts_test_support.h"

namespace {

// b rises with a and falls with a+/1's return: the codes 10 of b+ and of
// c+ meet stable states of the other output.
const char *kTwoConflicts =
    ".model two\n.inputs a\n.outputs b c\n.graph\n"
    "a+ b+\nb+ a-\na- b-\nb- a+/1\na+/1 c+\nc+ a-/1\na-/1 c-\nc- a+\n"
    ".marking {<c-,a+>}\n.end\n";

// An input x that never changes.
const char *kSilentInput =
    ".model sil\n.inputs a x\n.outputs b\n.graph\n"
    "a+ b+\nb+ a-\na- b-\nb- a+\n.marking {<b-,a+>}\n.end\n";

// a rises twice in a row.
const char *kRisesTwice =
    ".model twice\n.inputs a\n.outputs b\n.graph\n"
    "a+ a+/1\na+/1 b+\nb+ a-\na- b-\nb- a+\n.marking {<b-,a+>}\n.end\n";

// b written as a plain name: a toggle.
const char *kToggle =
    ".model tog\n.inputs a\n.outputs b\n.graph\n"
    "a+ b\nb a-\na- b/1\nb/1 a+\n.marking {<b/1,a+>}\n.end\n";

// Only a dummy moves; the output b never does.
const char *kNoVisibleArc = ".model still\n.outputs b\n.dummy d\n.graph\np d\nd p\n.marking {p}\n.end\n";

// A C element of four inputs with long names.
const char *kWideCElement =
    ".model wide\n.inputs first_long_input_name second_long_input_nam third_long_input_name"
    " fourth_long_input_nam\n.outputs c\n.graph\n"
    "first_long_input_name+ c+\nsecond_long_input_nam+ c+\nthird_long_input_name+ c+\nfourth_long_input_nam+ c+\n"
    "c+ first_long_input_name- second_long_input_nam- third_long_input_name- fourth_long_input_nam-\n"
    "first_long_input_name- c-\nsecond_long_input_nam- c-\nthird_long_input_name- c-\nfourth_long_input_nam- c-\n"
    "c- first_long_input_name+ second_long_input_nam+ third_long_input_name+ fourth_long_input_nam+\n"
    ".marking {<c-,first_long_input_name+> <c-,second_long_input_nam+> <c-,third_long_input_name+>"
    " <c-,fourth_long_input_nam+>}\n.end\n";

}  // namespace

TEST_F(GateTsTest, EquationsAndTheirCosts) {
  const char *kHeader = "# Number of literals for each signal (factored form)\n";
  struct equation_case {
    const char *what;
    const char *text;
    std::vector<std::string> hidden;
    bool complex_gates;
    std::string out;
    const char *err;
  };
  const equation_case cases[] = {
      {"a wire costs nothing", kHandshake, {}, true,
       "# Nlits b 0\n\n# Equations for complex gates.\n# 0 literals.\n\n[b] = a;\n", ""},
      {"a wire stays a complex gate", kHandshake, {}, false,
       "# Nlits b 0\n\n# Equations for generalized C-elements.\n# 0 pull-up/down transistors.\n\n"
       "# Complex gate preferred for signal b.\n[b] = a;\n",
       ""},
      {"an inverter counts its literal", kHandshake, {"a"}, true,
       "# Nlits b 1\n\n# Equations for complex gates.\n# 1 literals.\n\n[b] = b';\n", ""},
      // set b' and reset b cost 2 = 2 x 1: a tie keeps the complex gate.
      {"a tie keeps the complex gate", kHandshake, {"a"}, false,
       "# Nlits b 2\n\n# Equations for generalized C-elements.\n# 2 pull-up/down transistors.\n\n"
       "# Complex gate preferred for signal b.\n[b] = b';\n",
       ""},
      // 2 + 2 set/reset literals against 2 x 5.
      {"the cheaper C element wins", kCElement, {}, false,
       "# Nlits c 4\n\n# Equations for generalized C-elements.\n# 4 pull-up/down transistors.\n\n"
       "# Pull-up and pull-down networks for signal c.\n[c_set]   = a b;\n[c_reset] = a' b';\n",
       ""},
      {"the complex gate of a C element is the majority", kCElement, {}, true,
       "# Nlits c 5\n\n# Equations for complex gates.\n# 5 literals.\n\n[c] = a (c + b) + b c;\n", ""},
      {"a constant costs nothing", kNoVisibleArc, {"d"}, false,
       "# Nlits b 0\n\n# Equations for generalized C-elements.\n# 0 pull-up/down transistors.\n\n"
       "# Complex gate preferred for signal b.\n[b] = -0-;\n",
       "Warning: g_check: Unconnected vertex\n"},
  };
  for (const equation_case &c : cases) {
    read(c.text);
    hide(c.hidden);
    synthesis_run run = synthesize(c.complex_gates);
    EXPECT_EQ(run.result, 0) << c.what;
    EXPECT_EQ(run.out, kHeader + c.out) << c.what;
    EXPECT_EQ(run.err, c.err) << c.what;
    sg_free_graph(&sg);
    astg_reader_reset();
  }
}

TEST_F(GateTsTest, HandshakeCodesFollowTheArcs) {
  read(kHandshake);
  synthesize(true);
  // a is signal 0, b signal 1; s0 .. s3 read 00, 10, 11, 01.
  const int expected[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  lsCursor gen;
  g_vertex *vertex;
  foreach_vertex(sg.graph, gen, vertex) {
    sg_state *state = sg_state_of(vertex);
    for (int i = 0; i < 2; i++) {
      EXPECT_TRUE(is_in_bset(state->known, i));
      EXPECT_EQ(is_in_bset(state->value, i), expected[state->number][i]) << "state " << state->number;
    }
  }
}

TEST_F(GateTsTest, LongEquationsWrapAtSixtyColumns) {
  read(kWideCElement);
  synthesis_run run = synthesize(false);
  // The third leaf would end at column 65: it starts a new line after a tab.
  EXPECT_NE(run.out.find("[c_set]   = first_long_input_name second_long_input_nam \n"
                         "\tthird_long_input_name fourth_long_input_nam;\n"),
            std::string::npos)
      << run.out;
}

TEST_F(GateTsTest, RefusalsNoteTheReasonAndWriteNothing) {
  struct refusal_case {
    const char *text;
    const char *note;
  };
  const refusal_case cases[] = {
      {kTwoConflicts, "- CSC violation for signal b\n\n- CSC violation for signal c\n\n"},
      {kSilentInput, "- Inconsistent encoding of signal x.\n\n"},
      {kRisesTwice, "- Inconsistent encoding of signal a.\n\n"},
      {kToggle, "- The state graph has invalid transitions (only + or - allowed).\n\n"},
      {kNoVisibleArc, "- Cannot do synthesis with dummy events.\n\n"},
  };
  for (const refusal_case &c : cases) {
    read(c.text);
    synthesis_run run = synthesize(true);
    EXPECT_EQ(run.result, 1) << c.text;
    EXPECT_EQ(run.out, "") << c.text;
    EXPECT_EQ(run.err, c.note) << c.text;
    sg_free_graph(&sg);
    astg_reader_reset();
  }
}

TEST_F(GateTsTest, ChannelsAreRefused) {
  read(kHandshake);
  lsNewEnd(stg->external_channels, astg_new_signal("ch", ASTG_EXTERNAL_CHANNEL), LS_NH);
  synthesis_run run = synthesize(true);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.err, "- Cannot do synthesis with channel events.\n\n");
}

TEST_F(GateTsTest, CoverTableHoldsFamiliesForNonInputsOnly) {
  read(kCElement);
  int index = 0;
  lsCursor gen;
  astg_signal *s;
  lsForeachItem(stg->signals, gen, s) s->var_index = index++;
  std::vector<sf_family> table = sg_new_cover_table(stg->signals, 3);
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[signal("a")->var_index], nullptr);
  EXPECT_EQ(table[signal("b")->var_index], nullptr);
  sf_family c = table[signal("c")->var_index];
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->count, 0);
  EXPECT_EQ(c->set_size, 6);
  sf_release(c);
}
