// Tests of the astg grammar and its actions: what a parse builds, the
// token timing that decides lines and contexts, the refusals with their
// exact messages, and the parse-stack limit.
#include "stg/astg_test_support.h"

namespace {

using namespace astg_test;

// The tests feed whole texts to the parser and look at three kinds of outcome. An accepted text
// returns 0 and leaves its net in astg_current; a syntax error returns 1 and a full parse stack
// returns 2, each with a message on stderr. A semantic refusal instead ends the process with code
// 1, so those cases run in child processes through the AstgParserDeath alias. Options and the
// place counter are globals that outlive a single parse, which matters where one test parses
// several texts.
class AstgParser : public ReaderTest {};
using AstgParserDeath = AstgParser;

TEST_F(AstgParser, HandshakeBuildsTransitionsImplicitPlacesAndMarking) {
  ASSERT_EQ(parse_text(std::string(handshake()) + ".marking { <b-,a+> }\n.end\n"), 0);
  astg *stg = astg_current;
  EXPECT_EQ(transitions(stg), (strings{"a+", "b+", "a-", "b-"}));
  // A transition starts with one type-1 annotation, its own label.
  for (pn_trans *t : items<pn_trans>(stg->net->trans)) EXPECT_EQ(annotations(t), strings{"1:" + trans_text(t)});
  EXPECT_EQ(places(stg), (strings{"ip1", "ip2", "ip3", "ip4"}));
  // Arcs out of places are listed before arcs out of transitions. Each implicit place links one
  // transition to the next, and ip4 closes the cycle from b- to a+.
  EXPECT_EQ(arcs(stg), (strings{"ip1->b+:1", "ip2->a-:1", "ip3->b-:1", "ip4->a+:1", "a+->ip1:1", "b+->ip2:1",
                                "a-->ip3:1", "b-->ip4:1"}));
  for (pn_place *p : items<pn_place>(stg->net->places)) {
    EXPECT_EQ(info(p)->implicit, 1);
    // A place left out of the marking keeps -1 rather than 0, so "not marked" can be told from an
    // explicit zero. The pair <b-,a+> names ip4.
    EXPECT_EQ(info(p)->tokens, std::string(info(p)->name) == "ip4" ? 1 : -1);
  }
  EXPECT_STREQ(astg_model_name, "t");
  EXPECT_EQ(astg_marking_seen, 1);
}

TEST_F(AstgParser, ModelNameIsCutAndDefaults) {
  ASSERT_EQ(parse_text(".model " + std::string(200, 'm') + "\n.graph\n.end\n"), 0);
  // The name is cut to 127 characters without an error.
  EXPECT_EQ(std::string(astg_model_name), std::string(127, 'm'));
  ASSERT_EQ(parse_text(".graph\n.end\n"), 0);
  // The long name of the parse before must not carry over when .model is absent.
  EXPECT_STREQ(astg_model_name, "no_name");
  kvn_opts.input_given = true;
  kvn_opts.input_file = "spec.g";
  ASSERT_EQ(parse_text("\n\n.inputs a\n.graph\n.end\n"), 0);
  // Without .model the input file name is used once one is given, and leading empty lines do no
  // harm.
  EXPECT_STREQ(astg_model_name, "spec.g");
}

TEST_F(AstgParser, DeclarationsGiveTypesWeightsAndPolarities) {
  ASSERT_EQ(parse_text(".inputs a b(3) c+ d- e-- f++ g-+ h+- i(2)+ j(4)-\n.outputs o\n.internal n\n.dummy x\n"
                       ".graph\n.end\n"),
            0);
  struct expect {
    const char *name;
    int type, weight, polarity, free_rtz;
  };
  // No sign gives polarity -1 and no free RTZ. "+" and "++" both give 1, "-" and "--" both give 0,
  // "-+" gives 2 and "+-" gives 3, each with free RTZ set. A weight in brackets stands before the
  // sign, as in i(2)+, and defaults to 1.
  const expect table[] = {{"a", 0, 1, -1, 0}, {"b", 0, 3, -1, 0}, {"c", 0, 1, 1, 1}, {"d", 0, 1, 0, 1},
                          {"e", 0, 1, 0, 1},  {"f", 0, 1, 1, 1},  {"g", 0, 1, 2, 1}, {"h", 0, 1, 3, 1},
                          {"i", 0, 2, 1, 1},  {"j", 0, 4, 0, 1},  {"o", 1, 1, -1, 0}, {"n", 2, 1, -1, 0},
                          {"x", 3, 1, -1, 0}};
  std::vector<astg_signal *> signals = items<astg_signal>(astg_current->signals);
  // The sizes must agree before the loop, which uses one index for the signals and for the table;
  // the signals are expected in order of declaration.
  ASSERT_EQ(signals.size(), std::size(table));
  for (size_t i = 0; i < signals.size(); i++) {
    SCOPED_TRACE(table[i].name);
    EXPECT_STREQ(signals[i]->name, table[i].name);
    EXPECT_EQ(signals[i]->type, table[i].type);
    EXPECT_EQ(signals[i]->weight, table[i].weight);
    EXPECT_EQ(signals[i]->polarity, table[i].polarity);
    EXPECT_EQ(signals[i]->free_rtz, table[i].free_rtz);
  }
  EXPECT_EQ(lsLength(astg_current->inputs), 10);
  EXPECT_EQ(lsLength(astg_current->dummies), 1);
}

TEST_F(AstgParser, ChannelHalvesUnderPhaseOptions) {
  kvn_opts.ph4 = true;
  ASSERT_EQ(parse_text(".channels c-+ e\n.internal_channels k\n.graph\nc? c!\n.end\n"), 0);
  // Under ph4 a channel is split into an _in and an _out half, and the polarity "-+" makes the
  // receive fall and the send rise.
  EXPECT_EQ(transitions(astg_current), (strings{"c_in-", "c_out+"}));
  pn_trans *first = items<pn_trans>(astg_current->net->trans)[0];
  // The annotation keeps the label as written, "c?", not the name of the half.
  EXPECT_EQ(annotations(first), strings{"1:c?"});
  strings names;
  for (astg_signal *s : items<astg_signal>(astg_current->signals)) names.push_back(s->name);
  EXPECT_EQ(names, (strings{"c_in", "c_out", "e_in", "e_out", "k_in", "k_out"}));
  // The receive halves c_in and e_in are the inputs, while both halves of the internal channel k
  // count as internal.
  EXPECT_EQ(lsLength(astg_current->inputs), 2);
  EXPECT_EQ(lsLength(astg_current->internals), 2);
  astg_signal *e = items<astg_signal>(astg_current->external_channels)[1];
  // e was declared without a sign, yet under ph4 it ends up as if written e+.
  EXPECT_EQ(e->polarity, 1);
  EXPECT_EQ(e->free_rtz, 1);

  // Options stay set from one parse to the next, so ph4 must be cleared before ph2 is tried.
  reset_reader_options();
  kvn_opts.ph2 = true;
  ASSERT_EQ(parse_text(".channels c\n.graph\nc? c!\n.end\n"), 0);
  EXPECT_EQ(transitions(astg_current), (strings{"c_in", "c_out"}));
  // With two phases the halves carry no direction, so both "?" and "!" become toggles and the
  // names print without a sign.
  EXPECT_EQ(label(items<pn_trans>(astg_current->net->trans)[0])->type, ASTG_TOGGLE);

  reset_reader_options();
  ASSERT_EQ(parse_text(".channels c\n.graph\nc? c! c\n.end\n"), 0);
  // Without a phase option the channel is not split: the signs remain part of the transitions, and
  // the bare c is a third one.
  EXPECT_EQ(transitions(astg_current), (strings{"c?", "c!", "c"}));
}

TEST_F(AstgParser, LabelResolutionOfPlainNames) {
  ASSERT_EQ(parse_text(".outputs o\n.dummy d\n.graph\no d\nd o\n.marking { <o,d> }\n.end\n"), 0);
  pn_trans *o = items<pn_trans>(astg_current->net->trans)[0];
  pn_trans *d = items<pn_trans>(astg_current->net->trans)[1];
  EXPECT_EQ(label(o)->type, ASTG_TOGGLE);
  EXPECT_EQ(label(d)->type, ASTG_NONE);
  // The pair <o,d> in the marking finds the implicit place between the two, although both names
  // are written without a sign.
  EXPECT_EQ(info(place_named("ip1"))->tokens, 1);
}

TEST_F(AstgParser, PlacesArcsWeightsAndInhibitors) {
  ASSERT_EQ(parse_text(".inputs a\n.graph\np a+(2) a-(0)\na+ q a-\na- p\n.marking { p=3 q=0 }\n.end\n"), 0);
  EXPECT_EQ(places(astg_current), (strings{"p", "q", "ip1"}));
  // Weight 0 is kept on the arc and marks an inhibitor, which also sets the flag on p. The step
  // from q to a- needs no implicit place, but a- after a+ on the same line does, hence ip1.
  EXPECT_EQ(arcs(astg_current), (strings{"p->a+:2", "p->a-:0", "ip1->a-:1", "a+->q:1", "a+->ip1:1", "a-->p:1"}));
  EXPECT_EQ(info(place_named("p"))->inhibitor, 1);
  EXPECT_EQ(info(place_named("p"))->tokens, 3);
  // An explicit zero is stored as 0, unlike the -1 of a place that the marking does not mention.
  EXPECT_EQ(info(place_named("q"))->tokens, 0);
  // Two arcs between the same transitions make two implicit places.
  ASSERT_EQ(parse_text(".inputs a\n.graph\na+ a-\na+ a-\n.marking { }\n.end\n"), 0);
  // The numbering does not restart with the second parse: ip1 was used by the first text, so these
  // two are ip2 and ip3.
  EXPECT_EQ(places(astg_current), (strings{"ip2", "ip3"}));
}

// Both lines mention the same a+, so their guards merge: b occurs three times but is stored once,
// and !c goes to the negative list. Using a guard also sets astg_need_values.
TEST_F(AstgParser, GuardsAttachMergeAndSetTheNeed) {
  ASSERT_EQ(parse_text(".inputs a b c\n.graph\na+?b*!c b+\nb+ a+?b*b\n.marking { }\n.end\n"), 0);
  pn_trans *a = items<pn_trans>(astg_current->net->trans)[0];
  EXPECT_EQ(lsLength(label(a)->pos_guards), 1);
  EXPECT_EQ(lsLength(label(a)->neg_guards), 1);
  EXPECT_EQ(astg_need_values, 1);
  EXPECT_EQ(astg_pending_pos, nullptr);
  // The successor guard is attached to the successor.
  ASSERT_EQ(parse_text(".inputs a b\n.graph\np a+?!b a-\n.marking { }\n.end\n"), 0);
  // In "a+?!b a-" the guard belongs to the transition before it, so a+ gets the negative literal
  // and a- gets none.
  EXPECT_EQ(label(trans_named(astg_current, "a+"))->neg_guards != nullptr, true);
  EXPECT_EQ(label(trans_named(astg_current, "a-"))->neg_guards, nullptr);
}

TEST_F(AstgParser, StateGraphArcsAreTransitionsOfTheirOwn) {
  ASSERT_EQ(parse_text(".inputs a\n.outputs b\n.state graph\ns0 a+ s1 b s2\ns2 a+?b s0\ns1 a+ s2\n"
                       ".marking { s0 }\n.end\n"),
            0);
  // Each arc makes a new transition, even for a signal and sign seen before. The index runs over
  // the whole graph, not per signal: the four arcs get 0, 1, 2 and 3, and 0 is not written. That
  // is why the only b is b/1 and the second a+ is a+/2.
  EXPECT_EQ(transitions(astg_current), (strings{"a+", "b/1", "a+/2", "a+/3"}));
  EXPECT_EQ(annotations(items<pn_trans>(astg_current->net->trans)[2]), strings{"1:a+/2"});
  // The named states are the places, so no implicit ones are made.
  EXPECT_EQ(places(astg_current), (strings{"s0", "s1", "s2"}));
  EXPECT_EQ(astg_current->is_state_graph, 1);
  // In a state graph the marked place also becomes the initial state.
  EXPECT_EQ(astg_current->initial_state, place_named("s0"));
  // The third arc, from s2 to s0, is the one written with ?b.
  EXPECT_NE(label(items<pn_trans>(astg_current->net->trans)[2])->pos_guards, nullptr);
}

// One text drives the relation directives together, since they share the same four transitions.
// The directive .annotate has two forms, one with pairs in braces and one that ties a text to a
// transition.
TEST_F(AstgParser, RelationDirectivesAnnotationsAndSlowFlags) {
  ASSERT_EQ(parse_text(std::string(handshake()) +
                       ".marking { <b-,a+> }\n.concurrent { <a+,b+> }\n.ordered { <a-,b-> <b-,a-> }\n"
                       ".annotate { <a+,a-> }\n.annotate a+=note b-=\"two words\"\n"
                       ".time a+ <| b+ a- <> b- a+ > b+ > a- a+ = b+ = a- @ b-, a+\n.slow a+\n"
                       ".capacity ip1=2\n.annotate b+=x\n.end\n"),
            0);
  astg *stg = astg_current;
  EXPECT_EQ(lsLength(stg->conc_pairs), 1);
  EXPECT_EQ(lsLength(stg->ordered_pairs), 2);
  EXPECT_EQ(lsLength(stg->late_pairs), 1);
  EXPECT_EQ(lsLength(stg->reduce_pairs), 1);
  EXPECT_EQ(lsLength(stg->reduce2_pairs), 1);
  ASSERT_EQ(lsLength(stg->chains), 1);
  astg_trans_chain *chain = items<astg_trans_chain>(stg->chains)[0];
  EXPECT_EQ(trans_text(chain->head), "a+");
  // The chain a+ > b+ > a- is stored as its head a+ and a rest of two.
  EXPECT_EQ(lsLength(chain->rest), 2);
  ASSERT_EQ(lsLength(stg->groups), 1);
  astg_trans_group *group = items<astg_trans_group>(stg->groups)[0];
  // In the group, the three members joined by "=" go left, and the two after "@", separated by a
  // comma, go right.
  EXPECT_EQ(lsLength(group->left), 3);
  EXPECT_EQ(lsLength(group->right), 2);
  EXPECT_EQ(annotations(trans_named(stg, "a+")), (strings{"1:a+", "2:note"}));
  // The quotes of a quoted text are stored as part of it.
  EXPECT_EQ(annotations(trans_named(stg, "b-")), (strings{"1:b-", "2:\"two words\""}));
  EXPECT_EQ(annotations(trans_named(stg, "b+")), (strings{"1:b+", "2:x"}));
  EXPECT_EQ(label(trans_named(stg, "a+"))->slow, 1);
  // An implicit place can be given a capacity by its generated name.
  EXPECT_EQ(info(place_named("ip1"))->capacity, 2);
}

// The directive marks the input transitions that exist when it is read, which covers a+ but not
// the output transition b+.
TEST_F(AstgParser, SlowenvActsBackwardAndForward) {
  ASSERT_EQ(parse_text(".inputs a c\n.outputs b\n.graph\na+ b+\n.slowenv\n.end\n"), 0);
  EXPECT_EQ(label(trans_named(astg_current, "a+"))->slow, 1);
  EXPECT_EQ(label(trans_named(astg_current, "b+"))->slow, 0);
  EXPECT_EQ(astg_slowenv, 1);
  // Made after the parse, this input transition is slow from the start, because astg_slowenv stays
  // set.
  pn_trans *later = astg_new_transition("c", ASTG_RISING, 0, nullptr);
  EXPECT_EQ(label(later)->slow, 1);
}

TEST_F(AstgParser, ProcessesImplementationsAndInitialValues) {
  ASSERT_EQ(parse_text(".inputs a\n.outputs b c\n.initial state a !b\n.process 2 a b\n.graph\n"
                       ".implement c with a b\n.implement b without\n.end\n"),
            0);
  std::vector<astg_signal *> s = items<astg_signal>(astg_current->signals);
  EXPECT_EQ(s[0]->init_value, 1);
  EXPECT_EQ(s[1]->init_value, 0);
  // c is not in .initial state, and 2 stands for a value left open, next to 1 for a and 0 for !b.
  EXPECT_EQ(s[2]->init_value, 2);
  EXPECT_EQ(s[0]->process, 2);
  // A signal outside the .process lists keeps -1, which no declaration can produce because
  // negative ids are refused.
  EXPECT_EQ(s[2]->process, -1);
  ASSERT_NE(s[2]->impl_with, nullptr);
  EXPECT_EQ(items<astg_signal>(s[2]->impl_with), (std::vector<astg_signal *>{s[0], s[1]}));
  // A .implement without any signals still creates a list. Null means that nothing was declared,
  // an empty list that the declaration named none, so the two must not be merged.
  ASSERT_NE(s[1]->impl_without, nullptr);
  EXPECT_EQ(lsLength(s[1]->impl_without), 0);
}

TEST_F(AstgParser, SyntaxErrorsQuoteTheLastTokenAndItsLine) {
  struct error_case {
    const char *text;
    const char *message;
  };
  const error_case cases[] = {
      {".inputs a\n.graph\na+ a-\n.marking { }\n.end", "syntax error in line 5 (\".end\": unrecognized string)\n"},
      {".late\n", "syntax error in line 1 (\".late\": unrecognized string)\n"},
      {".inputs a 1.5\n", "syntax error in line 1 (\"1.5\": unrecognized string)\n"},
      {".model m1 m2\n", "syntax error in line 1 (\"m2\": unrecognized string)\n"},
      {".inputs a\r\n", "syntax error in line 1 (\"\r\": unrecognized string)\n"},
      {".inputs a\n.graph\np a+\n.marking { p\n}\n.end\n", "syntax error in line 5 (\"\n\": unrecognized string)\n"},
      {".inputs a\n.graph\na+", "syntax error in line 3 (\"\": unrecognized string)\n"},
  };
  for (const error_case &c : cases) {
    SCOPED_TRACE(c.text);
    testing::internal::CaptureStderr();
    // A syntax error comes back as 1 and does not end the process, so the loop can go on.
    EXPECT_EQ(parse_text(c.text), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
  }
  // A continuation lets a marking go on over two lines.
  EXPECT_EQ(parse_text(".inputs a\n.graph\np a+\nq a+\n.marking { p \\\n q }\n.end\n"), 0);
}

TEST_F(AstgParser, ParseStackLimitCountsNestingConstructs) {
  struct limit_case {
    std::string text;
    int result;
  };
  // Leading newlines: the start state and one entry each.
  std::string nl_ok(9998, '\n'), nl_bad(9999, '\n');
  // State-graph arcs on one line: ten entries before the first arc, five each.
  auto sg_line = [](int arcs) {
    std::string text = ".inputs a\n.state graph\ns";
    for (int i = 0; i < arcs; i++) text += " a~ s";
    return text + "\n.marking { s }\n.end\n";
  };
  // Guard literals: three entries per further literal.
  auto guard_line = [](int literals) {
    std::string text = ".inputs a b\n.graph\np a+?b";
    // Starts at 1 because the text already holds the first literal. Going from 3329 to 3330
    // literals adds three entries and crosses the limit.
    for (int i = 1; i < literals; i++) text += "*b";
    return text + "\n.marking { }\n.end\n";
  };
  // The cases come in pairs, the largest size that is accepted and the next one up, so a change in
  // the limit or in the entries per construct breaks one of them.
  const limit_case cases[] = {
      {nl_ok + ".graph\n.end\n", 0},   {nl_bad + ".graph\n.end\n", 2}, {sg_line(1997), 0},
      {sg_line(1998), 2},             {guard_line(3329), 0},          {guard_line(3330), 2},
  };
  for (const limit_case &c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(parse_text(c.text), c.result);
    std::string err = testing::internal::GetCapturedStderr();
    // Just the start of the message is compared, as the line number differs from case to case. An
    // accepted text must leave stderr empty.
    if (c.result == 2) EXPECT_EQ(err.rfind("memory exhausted in line ", 0), 0u) << err;
    else EXPECT_EQ(err, "");
  }
}

TEST_F(AstgParserDeath, SemanticRefusalsNameTheirLine) {
  const std::string h = handshake();
  struct refusal {
    std::string text;
    std::string message;
  };
  const refusal cases[] = {
      {".model t\n.inputs a\n.outputs b\n.graph\nc+ b+\n", "(line 5) signal c not declared"},
      {".model t\n.inputs a\n.outputs a\n", "(line 4) symbol a already declared"},
      {".model t\n.inputs a\n.outputs a b\n", "(line 3) symbol a already declared"},
      {".inputs a--\n.outputs a--\n", "(line 2) symbol a already declared"},
      {".model t\n.inputs a c\n.outputs b\n.graph\na+?c b+\na+?!c b-\n",
       "(line 6) transition with complementary guards"},
      {".inputs a c\n.graph\na+?!c b\na+?c b\n", "(line 4) transition with complementary guards (never enabled)"},
      {".model t\n.inputs a\n.state graph\ns0 a+/1 s1\n", "(line 4) / not allowed in state graphs"},
      {".dummy d+\n", "(line 2) signal d (dummy) cannot have RTZ"},
      {".dummy d++\n", "(line 1) signal d (dummy) cannot have RTZ"},
      {".inputs a\n.graph\na? p\n", "(line 3) ? or ! transitions only allowed for channels"},
      {".dummy d\n.graph\nd~ p\n", "(line 3) d is a dummy signal"},
      {".inputs r+\n.graph\nr- p\n", "(line 3) r is a signal with free RTZ. Only toggle transitions allowed."},
      {".channels c\n.graph\nc+ p\n", "(line 3) only ? or ! transitions allowed for channels"},
      {".inputs a\n.initial state b\n", "(line 2) signal b not defined"},
      {".inputs a\n.initial state a !a\n", "(line 2) Initial value for a defined twice"},
      {".dummy d\n.initial state d\n", "(line 2) Cannot define initial value for a dummy signal"},
      {".inputs a\n.graph\np a+\n.marking { q }\n", "(line 4) place q not declared"},
      {".inputs a\n.graph\np a+\n.marking { p+ }\n", "(line 4) wrong marking specifier"},
      {".inputs a\n.graph\np a+\n.marking { p p }\n", "(line 4) initial marking for p defined twice"},
      {".inputs a\n.graph\np a+\n.marking { p=-1 }\n", "(line 4) Negative markings not allowed"},
      {".inputs a\n.state graph\ns a+ t\n.marking { s t }\n", "(line 4) More than one initial state defined"},
      {".inputs a\n.state graph\ns a+ t\n.marking { s=2 }\n", "(line 4) Multiple tokens not allowed in the initial state"},
      {".inputs a\n.state graph\ns a+ t\n.marking { <a+,a+> }\n", "(line 4) Only tokens in states are allowed in state graphs"},
      {".inputs a\n.graph\np a+?z\n", "(line 3) unkown signal z in boolean guard"},
      {".inputs a\n.dummy d\n.graph\np a+?d\n", "(line 4) invalid signal d in boolean guard"},
      {".inputs a\n.graph\np ?a a+\n", "(line 3) cannot define boolean guards for places"},
      {".inputs a\n.graph\np+ a+\n", "(line 3) signal p not declared"},
      {".inputs a\n.graph\np a+\np/2 a+\n", "(line 4) multiple definitions for p"},
      {".inputs a\n.graph\np q\n", "(line 4) cannot define an arc between two places"},
      {".inputs a\n.graph\na+ p(0)\n", "(line 4) No inhibitor arcs allowed from transitions"},
      {".inputs a\n.graph\np a+(-1)\n", "(line 4) Negative weight not allowed for arcs"},
      {".inputs a\n.graph\na+ p+\n", "(line 4) signal p not declared"},
      {".inputs a\n.state graph\ns z t\n", "(line 3) signal z undefined"},
      {".inputs a\n.state graph\na b+ s\n", "(line 3) multiple definitions for a"},
      {".inputs a\n.state graph\ns0 a+ s1\n.capacity s0=1\n", "no capacity definitions allowed for state graphs"},
      {".inputs a\n.graph\np a+\n.capacity q=1\n", "Capacity: place q not declared"},
      {".inputs a\n.graph\np a+\n.capacity p=1 p=2\n", "(line 4) capacity for p defined twice"},
      {".inputs a\n.graph\np a+\n.capacity p=0\n", "(line 4) Negative or zero capacity not allowed"},
      {".inputs a\n.process -1 a\n", "(line 2) process id cannot be negative"},
      {".inputs a\n.process 1 a\n.process 2 a\n", "(line 3) signal a multiply defined in processes"},
      {".inputs a\n.process 1 z\n", "(line 2) signal z not declared"},
      {".inputs a\n.graph\n.implement a with\n", "(line 3) a is not an implementable signal"},
      {".outputs b\n.graph\n.implement b with\n.implement b without\n",
       "(line 4) implementation of signal b declared more than once"},
      {".outputs b\n.dummy d\n.graph\n.implement b with d\n", "(line 4) d cannot be a fanin signal"},
      {".outputs b\n.graph\n.implement z with\n", "(line 3) signal z not declared"},
  };
  for (const refusal &c : cases) {
    SCOPED_TRACE(c.text);
    // The parse ends its process with code 1, so each case runs in a child and leaves the parent's
    // net and options as they were.
    EXPECT_EXIT(parse_text(c.text), testing::ExitedWithCode(1), fatal_re(c.message));
  }
}

TEST_F(AstgParserDeath, ChannelDeclarationRefusals) {
  kvn_opts.acm = true;
  // The channel itself is refused under acm, whatever its sign or name.
  EXPECT_EXIT(parse_text(".channels c\n"), testing::ExitedWithCode(1),
              fatal_re("(line 2) ACM mode does not support channels"));
  // acm must be cleared first, or the next text would fail with the message above instead of the
  // name clash.
  reset_reader_options();
  kvn_opts.ph2 = true;
  // Under ph2 the channel c has already declared its half c_in, so an input of that name is a
  // second declaration.
  EXPECT_EXIT(parse_text(".channels c\n.inputs c_in\n"), testing::ExitedWithCode(1),
              fatal_re("(line 3) symbol c_in already declared"));
}

TEST_F(AstgParserDeath, ComposedMessagesPrintLabelsAndPairs) {
  const std::string h = handshake();
  struct refusal {
    std::string text;
    bool sis;
    std::string message;
  };
  // A name without a sign is printed as a toggle, so the same text gives <a,b-> without sis and
  // <a~,b-> with it. A missing edge and a missing transition have different messages: <a-,b+>
  // names two transitions that exist but are not linked in that direction, while z+ is unknown. A
  // place name where a transition is expected, such as ip1, counts as an unknown transition.
  const refusal cases[] = {
      {h + ".capacity <a,b->=2 ip1=1\n", false, "(line 9) edge <a,b-> does not exist"},
      {h + ".capacity <a,b->=2 ip1=1\n", true, "(line 9) edge <a~,b-> does not exist"},
      {h + ".capacity <a+,b+>=2 <a+,b+>=3\n", false, "(line 9) capacity for <a+,b+> defined twice"},
      {h + ".marking { <a+,b+> <a+,b+> }\n", false, "(line 9) initial marking for <a+,b+> defined twice"},
      {h + ".marking { <a-,b+> }\n", false, "(line 9) edge <a-,b+> does not exist"},
      {h + ".marking { <z+,b+> }\n", false, "(line 9) transition z+ does not exist"},
      {h + ".concurrent { <a+,b+/1> }\n", false, "(line 9) transition b+/1 does not exist"},
      {h + ".concurrent { <a+,ip1> }\n", false, "(line 9) transition ip1 does not exist"},
      {".inputs a\n.outputs b\n.graph\na+ b+\n.slow b+\n", false,
       "(line 5) transition b+ is not an input event (cannot be declared slow)"},
      // The chain head is resolved after the lookahead that ends the chain.
      {h + ".time z+ > a+\n", false, "(line 10) transition z+ does not exist"},
      {h + ".annotate z=x\n", false, "(line 9) transition z does not exist"},
      {".outputs o\n.dummy d\n.graph\no d\nd o\n.capacity <o,d>=2\n", true, "(line 6) edge <o~,d~> does not exist"},
  };
  for (const refusal &c : cases) {
    SCOPED_TRACE(c.text);
    // Set before EXPECT_EXIT, so that the parse in the child process sees the option of its own
    // case.
    kvn_opts.sis = c.sis;
    EXPECT_EXIT(parse_text(c.text), testing::ExitedWithCode(1), fatal_re(c.message));
  }
}

}  // namespace
