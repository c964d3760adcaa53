// Tests of the STG construction routines: label resolution, implicit
// places and their names, the finder of implicit places, and the
// duplication of transitions with their relation records.
#include "stg/astg_test_support.h"

namespace {

using namespace astg_test;

// The tests parse a small text to get a net in astg_current, then call the construction routines
// on it directly and compare the resulting net with expected strings. Parsing must come first,
// since the routines look up signals, places and transitions that the parse has declared.
class AstgConstruct : public ReaderTest {};

TEST_F(AstgConstruct, LabelResolutionAndWrittenText) {
  ASSERT_EQ(parse_text(".inputs a\n.outputs o\n.dummy d\n.channels c-+\n.graph\n.end\n"), 0);
  // The first four fields are the input, with sis as the option in force; the rest are the
  // expected written text, name and type. The index is expected to come back unchanged.
  struct resolution {
    const char *signal;
    int type, index;
    bool sis;
    const char *text, *name;
    int resolved_type;
  };
  // Index 0 is not written, while others are, even -1. A toggle shows its tilde only under sis. A
  // name without a sign resolves to a toggle for the output o and the channel c, but stays
  // ASTG_NONE for the dummy d.
  const resolution cases[] = {
      {"a", ASTG_RISING, 2, false, "a+/2", "a", ASTG_RISING},
      {"a", ASTG_TOGGLE, 0, true, "a~", "a", ASTG_TOGGLE},
      {"a", ASTG_TOGGLE, -1, false, "a/-1", "a", ASTG_TOGGLE},
      {"o", ASTG_NONE, 0, true, "o", "o", ASTG_TOGGLE},
      {"d", ASTG_NONE, 3, false, "d/3", "d", ASTG_NONE},
      {"c", ASTG_RECEIVE, 0, false, "c?", "c", ASTG_RECEIVE},
      {"c", ASTG_NONE, 0, false, "c", "c", ASTG_TOGGLE},
  };
  for (const resolution &r : cases) {
    SCOPED_TRACE(r.text);
    kvn_opts.sis = r.sis;
    astg_label_text label;
    label.name = r.signal;
    label.type = r.type;
    label.index = r.index;
    std::string text;
    // The label is rewritten in place, whereas the text keeps the type as it was passed in: for
    // "o" the text has no tilde even under sis, although the resolved type is a toggle.
    astg_check_transition_type(label, signal_named(r.signal), &text);
    EXPECT_EQ(text, r.text);
    EXPECT_EQ(label.name, r.name);
    EXPECT_EQ(label.type, r.resolved_type);
    EXPECT_EQ(label.index, r.index);
  }
}

TEST_F(AstgConstruct, FourPhaseChannelSignsFollowThePolarity) {
  kvn_opts.ph4 = true;
  ASSERT_EQ(parse_text(".channels c0- c1+ c2-+ c3+-\n.graph\n.end\n"), 0);
  // For "?": falling for polarity 0 and 2; for "!": rising for 1 and 2.
  const int receive[4] = {ASTG_FALLING, ASTG_RISING, ASTG_FALLING, ASTG_RISING};
  const int send[4] = {ASTG_FALLING, ASTG_RISING, ASTG_RISING, ASTG_FALLING};
  // The digit in each name equals the polarity code of its declaration, so p serves both to build
  // the name and to index the tables. For c2-+ the receive half falls and the send half rises.
  for (int p = 0; p < 4; p++) {
    std::string name = "c" + std::to_string(p);
    for (int sign : {ASTG_RECEIVE, ASTG_SEND}) {
      astg_label_text label;
      label.name = name;
      label.type = sign;
      std::string text;
      astg_check_transition_type(label, signal_named(name.c_str()), &text);
      // The text keeps the channel spelling, such as "c2?", while the label now names the half
      // signal, "c2_in", that the transition really belongs to.
      EXPECT_EQ(text, name + (sign == ASTG_RECEIVE ? "?" : "!"));
      EXPECT_EQ(label.name, name + (sign == ASTG_RECEIVE ? "_in" : "_out"));
      EXPECT_EQ(label.type, sign == ASTG_RECEIVE ? receive[p] : send[p]) << name;
    }
  }
}

TEST_F(AstgConstruct, ImplicitPlaceNamesSkipTakenNames) {
  ASSERT_EQ(parse_text(".inputs a\n.graph\nip1 a+\na+ ip3\na+ a-\na- a+\na+ a-\n.marking { }\n.end\n"), 0);
  // ip1 and ip3 are declared by hand. The first implicit arc finds ip1 taken and uses ip2, the
  // second skips ip3 and uses ip4, and the third gets ip5.
  EXPECT_EQ(places(astg_current), (strings{"ip1", "ip3", "ip2", "ip4", "ip5"}));
  // The counter holds the next number to try, not the number of implicit places made, which is
  // three here.
  EXPECT_EQ(astg_ip_counter, 6);
}

TEST_F(AstgConstruct, ImplicitPlaceFinderTakesTheFirstSimplePlace) {
  // q is not implicit but joins a+ to a- by one arc each way; ip1 too.
  ASSERT_EQ(parse_text(".inputs a\n.graph\na+ q\nq a-\na+ a-\n.marking { }\n.end\n"), 0);
  astg_label_text plus{"a", ASTG_RISING, 0}, minus{"a", ASTG_FALLING, 0};
  EXPECT_EQ(astg_find_implicit_place(plus, minus), place_named("q"));
  // No place leads from a- back to a+, and the finder reports that with null.
  EXPECT_EQ(astg_find_implicit_place(minus, plus), nullptr);
  // A place with a second output arc no longer qualifies.
  astg_add_arc_pt(place_named("q"), trans_named(astg_current, "a+"), 1);
  // With its extra arc to a+, q has two outputs, so the search goes on to ip1, which still has a
  // single arc on each side.
  EXPECT_EQ(astg_find_implicit_place(plus, minus), place_named("ip1"));
}

TEST_F(AstgConstruct, DuplicateTakesTheFirstFreeIndexAndCopiesEverything) {
  ASSERT_EQ(parse_text(".inputs a b\n.graph\np a+?b\na+ q\nq a+/2\na+/2 p\n.marking { p }\n.end\n"), 0);
  pn_trans *t = trans_named(astg_current, "a+");
  // The slow flag and the note are set by hand so that the copy has values other than the defaults
  // to carry over.
  label(t)->slow = 1;
  ann_add_text(label(t)->annotations, "note");
  pn_trans *copy = astg_duplicate_transition(astg_current, t);
  EXPECT_EQ(trans_text(copy), "a+/1");
  EXPECT_EQ(label(copy)->slow, 1);
  // The label annotation keeps the source's text, "a+", although the copy itself is a+/1.
  EXPECT_EQ(annotations(copy), (strings{"1:a+", "2:note"}));
  EXPECT_NE(label(copy)->annotations, label(t)->annotations);
  ASSERT_NE(label(copy)->pos_guards, nullptr);
  EXPECT_NE(label(copy)->pos_guards, label(t)->pos_guards);
  EXPECT_EQ(lsLength(label(copy)->pos_guards), 1);
  // Indices 0, 1 and 2 are in use by now, so the second duplicate goes to 3.
  EXPECT_EQ(trans_text(astg_duplicate_transition(astg_current, t)), "a+/3");
  EXPECT_EQ(astg_find_transition("a", ASTG_RISING, 1), copy);
  strings copied;
  // The input place is collected before the output place; p then q shows that the copy has the
  // same neighbours in the same directions as its source.
  for (pn_edge *e : items<pn_edge>(copy->in_edges)) copied.push_back(info(pn_e_source_place(e))->name);
  for (pn_edge *e : items<pn_edge>(copy->out_edges)) copied.push_back(info(pn_e_dest_place(e))->name);
  EXPECT_EQ(copied, (strings{"p", "q"}));
}

TEST_F(AstgConstruct, DuplicateRepeatsRelationRecords) {
  ASSERT_EQ(parse_text(std::string(handshake()) +
                       ".marking { <b-,a+> }\n.concurrent { <a+,a+> <a+,b+> <b+,b-> }\n"
                       ".time a+ > b+ > a+ b+ > a- a- = a+ @ a+, b- b+ = b- @ a-\n.end\n"),
            0);
  astg *stg = astg_current;
  pn_trans *a = trans_named(stg, "a+");
  astg_duplicate_transition(stg, a);
  strings pairs;
  for (astg_trans_pair *pair : items<astg_trans_pair>(stg->conc_pairs))
    pairs.push_back(trans_text(pair->first) + "," + trans_text(pair->second));
  // The new records follow the old ones. Where a+ stands on both sides, both become a+/1 at once,
  // so no mixed pair such as a+,a+/1 appears, and <b+,b-> is not repeated.
  EXPECT_EQ(pairs, (strings{"a+,a+", "a+,b+", "b+,b-", "a+/1,a+/1", "a+/1,b+"}));
  strings chains;
  for (astg_trans_chain *chain : items<astg_trans_chain>(stg->chains)) {
    std::string text = trans_text(chain->head);
    for (pn_trans *t : items<pn_trans>(chain->rest)) text += ">" + trans_text(t);
    chains.push_back(text);
  }
  // The same replacement holds for a chain, at its head and in its rest; b+>a- does not contain a+
  // and stays single.
  EXPECT_EQ(chains, (strings{"a+>b+>a+", "b+>a-", "a+/1>b+>a+/1"}));
  strings groups;
  for (astg_trans_group *group : items<astg_trans_group>(stg->groups)) {
    std::string text;
    for (pn_trans *t : items<pn_trans>(group->left)) text += trans_text(t) + " ";
    text += "@";
    for (pn_trans *t : items<pn_trans>(group->right)) text += " " + trans_text(t);
    groups.push_back(text);
  }
  // Only the group that holds a+ is repeated, with a+/1 in its place on the left and on the right
  // and the other members kept.
  EXPECT_EQ(groups, (strings{"a- a+ @ a+ b-", "b+ b- @ a-", "a- a+/1 @ a+/1 b-"}));
}

TEST_F(AstgConstruct, GuardsAttachToTheNextResolvedTransition) {
  ASSERT_EQ(parse_text(".inputs a b c\n.graph\np a+\n.marking { p }\n.end\n"), 0);
  pn_trans *t = trans_named(astg_current, "a+");
  // Guard literals gather in a pending state until astg_check_guards gives them to a transition.
  // The flag 1 adds a positive literal and 0 a negative one.
  astg_start_guard("b", 1);
  astg_add_guard_literal("c", 0);
  astg_add_guard_literal("b", 1);
  astg_check_guards(t);
  // b was given twice but counts once; c went to the negative list.
  EXPECT_EQ(lsLength(label(t)->pos_guards), 1);
  EXPECT_EQ(lsLength(label(t)->neg_guards), 1);
  EXPECT_EQ(astg_pending_pos, nullptr);
  astg_check_guards(t);  // nothing pending: nothing changes
  EXPECT_EQ(lsLength(label(t)->pos_guards), 1);
}

}  // namespace
