// Printers of signs, transition labels, places and implicit places.
#include <gtest/gtest.h>

#include <string>

#include "shell/shell.h"
#include "stg/stg.h"
#include "stream_capture.h"

namespace {

// Sets -sis for one scope.
struct SisStyle {
  explicit SisStyle(bool on) { kvn_opts.sis = on; }
  // The destructor writes false, not the earlier value, so these scopes must not be nested: the
  // end of an inner one would switch the style off for the outer one too.
  ~SisStyle() { kvn_opts.sis = false; }
};

std::string label_text(const char *name, int type, int index) {
  return printed([&](FILE *stream) { astg_print_label(stream, name, type, index); });
}

TEST(AstgPrintTest, SignTextOfEveryCode) {
  // The position is the type code. The two styles differ only at code 6, which is empty in plain
  // text and "~" in the other; code 8 prints nothing in either.
  const char *plain[] = {"+", "-", "^1", "^0", "?", "!", "", "*", ""};
  const char *sis[] = {"+", "-", "^1", "^0", "?", "!", "~", "*", ""};
  for (int type = 0; type <= 8; ++type) {
    EXPECT_STREQ(sign_transition(type, 0), plain[type]) << type;
    EXPECT_STREQ(sign_transition(type, 1), sis[type]) << type;
  }
}

TEST(AstgPrintDeathTest, UnknownSignIsAnInternalError) {
  // Codes 9 and -1 lie just outside the range 0 to 8. The call ends the process, so it runs in a
  // child; this pattern is anchored at both ends and so pins the whole message.
  EXPECT_EXIT(sign_transition(9, 0), ::testing::ExitedWithCode(1),
              "^\\*\\*\\* INTERNAL ERROR: sign_transition: unknown transition type\n$");
  EXPECT_EXIT(sign_transition(-1, 1), ::testing::ExitedWithCode(1), "unknown transition type");
}

TEST(AstgPrintTest, LabelsWithAndWithoutSisStyle) {
  struct Case {
    const char *name;
    int type, index;
    const char *plain, *sis;
  };
  // Index 0 adds no suffix, while the others do, even -1. The suffix follows the sign, so toggle 2
  // gives "a/2" or "a~/2".
  const Case cases[] = {
      {"a", ASTG_TOGGLE, 0, "a", "a~"},
      {"a", ASTG_TOGGLE, 2, "a/2", "a~/2"},
      {"_dum", ASTG_NONE, 4, "_dum/4", "_dum/4"},
      {"a", ASTG_RISING, -1, "a+/-1", "a+/-1"},
      {"c", ASTG_RECEIVE, 0, "c?", "c?"},
      {"b", ASTG_SET_ZERO, 12, "b^0/12", "b^0/12"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(label_text(c.name, c.type, c.index), c.plain);
    // Built after the plain check and destroyed at the end of each round, so the next case starts
    // in plain style again.
    SisStyle sis(true);
    EXPECT_EQ(label_text(c.name, c.type, c.index), c.sis);
  }
}

// A small STG net: a+ -> ip1 -> b-/1, a+ -> q, with labels and place data.
// The records hang on an STG record, which the reader's release frees.
struct Net {
  // Members are initialised in the order they are declared: stg must come first because net reads
  // it, and the helpers called below need both.
  astg *stg = astg_new_record();
  petri_net *net = stg->net;
  astg_signal *a = signal("a", ASTG_INPUT);
  astg_signal *b = signal("b", ASTG_OUTPUT);
  pn_trans *a_plus = transition(a, ASTG_RISING, 0);
  pn_trans *b_minus = transition(b, ASTG_FALLING, 1);
  pn_place *implicit = place("ip1", 1);
  pn_place *named = place("q", 0);

  ~Net() {
    // The reset takes its record from astg_current, so this one is made current first.
    astg_current = stg;
    astg_reader_reset();
  }
  astg_signal *signal(const char *name, int type) {
    astg_signal *made = astg_new_signal(name, type);
    lsNewEnd(stg->signals, made, LS_NH);
    return made;
  }
  pn_trans *transition(astg_signal *signal, int type, int index) {
    pn_trans *t = pn_add_trans(net);
    t->user_data = astg_new_label(signal, type, index, 0);
    return t;
  }
  pn_place *place(const char *name, int is_implicit) {
    pn_place *p = pn_add_place(net);
    p->user_data = astg_new_place_info(name, is_implicit);
    return p;
  }
  std::string show(pn_place *p) {
    return printed([&](FILE *stream) { astg_print_place(stream, p); });
  }
};

TEST(AstgPrintTest, TransitionsPrintTheirLabels) {
  Net n;
  EXPECT_EQ(printed([&](FILE *stream) { astg_print_transition(stream, n.b_minus); }), "b-/1");
  EXPECT_EQ(printed([&](FILE *stream) { astg_print_transition(stream, n.a_plus); }), "a+");
}

TEST(AstgPrintTest, PlacesPrintNameOrTheirFirstArcs) {
  Net n;
  pn_add_edge_tp(n.a_plus, n.implicit);
  pn_add_edge_pt(n.implicit, n.b_minus);
  pn_add_edge_tp(n.a_plus, n.named);
  pn_add_edge_pt(n.named, n.b_minus);
  EXPECT_EQ(n.show(n.implicit), "<a+,b-/1>");
  EXPECT_EQ(n.show(n.named), "q");
  // Arcs changed later: the first input and first output arc count.
  pn_trans *c_toggle = n.transition(n.signal("c", ASTG_OUTPUT), ASTG_TOGGLE, 0);
  pn_add_edge_pt(n.implicit, c_toggle);
  // c is now the second output arc, behind b-/1, so the text stays the same. Deleting the first
  // arc below moves c up.
  EXPECT_EQ(n.show(n.implicit), "<a+,b-/1>");
  lsGeneric first_out;
  lsFirstItem(pn_get_out_edges_of_place(n.implicit), &first_out, LS_NH);
  pn_delete_edge_pt(static_cast<pn_edge *>(first_out), nullptr);
  EXPECT_EQ(n.show(n.implicit), "<a+,c>");
  SisStyle sis(true);
  EXPECT_EQ(n.show(n.implicit), "<a+,c~>");
}

TEST(AstgPrintTest, ImplicitPlaceWithoutArcsPrintsItsName) {
  Net n;
  EXPECT_EQ(n.show(n.implicit), "ip1");
  // An input arc alone is not enough for the "<from,to>" form, which needs a label on both sides.
  pn_add_edge_tp(n.a_plus, n.implicit);
  EXPECT_EQ(n.show(n.implicit), "ip1");
}

TEST(AstgPrintTest, ImplicitPlaceOfTwoLabels) {
  char a[] = "a", b[] = "b";
  astg_written_label first{a, ASTG_RISING, 0};
  astg_written_label second{b, ASTG_FALLING, 1};
  EXPECT_EQ(printed([&](FILE *stream) { astg_print_implicit_place(stream, &first, &second); }), "<a+,b-/1>");
  // A toggle has an empty sign in plain style, so the index follows the name directly.
  first.type = ASTG_TOGGLE;
  first.index = 3;
  EXPECT_EQ(printed([&](FILE *stream) { astg_print_implicit_place(stream, &first, &second); }), "<a/3,b-/1>");
}

}  // namespace
