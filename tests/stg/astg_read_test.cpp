// Tests of kvn_read_astg: the road after the parse (marking check, RTZ and
// channel expansion, guard and value expansion, statistics, normalisation,
// the state-graph test, warnings, parallel arcs, the free-choice verdict).
#include "stg/astg_test_support.h"

namespace {

using namespace astg_test;

class AstgRead : public ReaderTest {};
using AstgReadDeath = AstgRead;

// The arcs at one transition: "in place:w" and "out place:w" in list order.
strings arcs_at(pn_trans *t) {
  strings out;
  for (pn_edge *e : items<pn_edge>(t->in_edges))
    out.push_back("in " + std::string(info(pn_e_source_place(e))->name) + ":" + std::to_string(astg_arc_weight(e)));
  for (pn_edge *e : items<pn_edge>(t->out_edges))
    out.push_back("out " + std::string(info(pn_e_dest_place(e))->name) + ":" + std::to_string(astg_arc_weight(e)));
  return out;
}

// Runs the reader with stderr captured.
std::string read_captured(const std::string &text, astg **stg) {
  testing::internal::CaptureStderr();
  *stg = read_text(text);
  return testing::internal::GetCapturedStderr();
}

// Nothing in this net changes b, which occurs only in the guard of a+. It starts at 0, so a+ stays
// blocked.
const char *const guarded =
    ".model g\n.inputs a b\n.initial state !b\n.graph\np0 a+?b\na+ p1\np1 a-\na- p0\n.marking { p0 }\n.end\n";

TEST_F(AstgRead, ProgressLinesWarningsAndVerdict) {
  kvn_opts.debug = 2;
  astg *stg;
  EXPECT_EQ(read_captured(guarded, &stg),
            "|>   Reading astg ...\n"
            "|>   Checking STG structure ...\n"
            "|>         (4 places and 2 transitions)\n"
            "|>     Warning: place p2 has no input transitions\n"
            "|>     Warning: place p2 has no output transitions\n"
            "|>     The STG is Free Choice.\n");
  // p0 and p1 come from the text; p2 and p3 are added for b, because a guard reads its value.
  // Nothing reads b = 0 or changes b, so p2 has no arcs, hence the two warnings.
  EXPECT_EQ(places(stg), (strings{"p0", "p1", "p2", "p3"}));
  EXPECT_EQ(astg_n_places, 4);
  EXPECT_EQ(astg_n_trans, 2);
  EXPECT_EQ(astg_n_arcs_pt, 3);
  EXPECT_EQ(astg_n_arcs_tp, 3);
  EXPECT_EQ(astg_n_simple_places, 3);
  // b's value places: p2 for 0 (two tokens, b starts at 0), p3 for 1.
  EXPECT_EQ(info(place_named("p2"))->tokens, 2);
  // A value place holds 2 tokens while its value is the current one and 1 otherwise. The guard
  // takes 2 from p3 and puts 2 back: with 1 token there a+ is blocked, and a firing would leave b
  // unchanged.
  EXPECT_EQ(info(place_named("p3"))->tokens, 1);
  EXPECT_EQ(info(place_named("p3"))->capacity, 2);
  EXPECT_EQ(info(place_named("p3"))->value_place, 1);
  EXPECT_EQ(arcs_at(trans_named(stg, "a+")), (strings{"in p0:1", "in p3:2", "out p1:1", "out p3:2"}));
  // The dummy is declared although only a guard occurs; guard lists are gone.
  EXPECT_STREQ(items<astg_signal>(stg->dummies)[0]->name, "_dum");
  EXPECT_EQ(label(trans_named(stg, "a+"))->pos_guards, nullptr);
  EXPECT_EQ(stg->is_state_graph, 0);

  kvn_opts.debug = 1;
  EXPECT_EQ(read_captured(guarded, &stg), "|>   Reading astg ...\n|>   Checking STG structure ...\n");
}

TEST_F(AstgRead, StateGraphShapeSkipsChecks) {
  kvn_opts.debug = 2;
  // Each transition has one input and one output place, the weights are 1 and a single token runs
  // round: this shape is taken as a state graph, with the marked place as its initial state.
  const std::string ring = ".model r\n.dummy t0 t1 t2\n.graph\np0 t0\nt0 p1\np1 t1\nt1 p2\np2 t2\nt2 p0\n";
  astg *stg;
  EXPECT_EQ(read_captured(ring + ".marking { p0 }\n.end\n", &stg),
            "|>   Reading astg ...\n|>   Checking STG structure ...\n|>         (3 places and 3 transitions)\n"
            "|>         It is a State Graph\n\n");
  EXPECT_EQ(stg->is_state_graph, 1);
  EXPECT_EQ(stg->initial_state, place_named("p0"));
  // Without a token the net is not taken as a state graph.
  std::string err = read_captured(ring + ".marking { p0=0 }\n.end\n", &stg);
  // An explicit p0=0 still counts as a marking here, so the read goes on to the verdict. Under
  // .state graph, zero tokens are refused, as RefusalsAfterTheParse shows.
  EXPECT_EQ(stg->is_state_graph, 0);
  EXPECT_NE(err.find("The STG is Free Choice."), std::string::npos);
  // A weight other than 1 breaks the shape too.
  err = read_captured(".dummy t0\n.graph\np0 t0(2)\nt0 p0\n.capacity p0=2\n.marking { p0=2 }\n.end\n", &stg);
  EXPECT_EQ(stg->is_state_graph, 0);
}

TEST_F(AstgRead, StateGraphInputKeepsItsInitialState) {
  astg *stg = read_text(".inputs a\n.state graph\ns0 a~ s1\ns1 a~ s0\n.marking { s0 }\n.end\n");
  EXPECT_EQ(stg->is_state_graph, 1);
  EXPECT_EQ(stg->initial_state, place_named("s0"));
  // s1 is not in the marking, yet it ends with definite values: 0 tokens and the default capacity
  // of 1.
  EXPECT_EQ(info(place_named("s1"))->tokens, 0);
  EXPECT_EQ(info(place_named("s1"))->capacity, 1);
}

TEST_F(AstgRead, SetOneBecomesRisingAfterADummyCopy) {
  astg *stg = read_text(".inputs a b\n.initial state a\n.graph\np a^1\na^1 q\nq b+/3\nb+/3 p\n.marking { p }\n.end\n");
  // New indexes start above the highest one in the text, the 3 of b+/3. The copy for the case that
  // a is already 1 takes 4; the original then becomes a+/5 and keeps its place in the list.
  EXPECT_EQ(transitions(stg), (strings{"a+/5", "b+/3", "_dum/4"}));
  // With a = 1 at the start, p0 has 1 token and p1 has 2. a+/5 needs 2 from p0 and is blocked,
  // while _dum/4 takes 2 from p1 and returns them. From a = 0, with 2 and 1 tokens, a+/5 would
  // take 2 from p0 and give 1 to each, leaving 1 and 2.
  EXPECT_EQ(arcs(stg), (strings{"p->a+/5:1", "q->b+/3:1", "p->_dum/4:1", "p0->a+/5:2", "p1->_dum/4:2",
                                "a+/5->q:1", "b+/3->p:1", "_dum/4->q:1", "a+/5->p0:1", "a+/5->p1:1",
                                "_dum/4->p1:2"}));
  EXPECT_EQ(info(place_named("p0"))->tokens, 1);
  EXPECT_EQ(info(place_named("p1"))->tokens, 2);
  EXPECT_EQ(annotations(trans_named(stg, "_dum/4")), strings{"1:a^1"});
}

TEST_F(AstgRead, ToggleAndHatchExpansion) {
  const std::string text = ".inputs a\n.initial state !a\n.graph\np a~\na~ q\nq a*\na* p\n.marking { p }\n.end\n";
  astg *stg = read_text(text);
  // a~ and a* have index 0: g starts at 1. The toggle keeps its label and
  // gains a toggle copy; the hatch gains a dummy and a toggle copy.
  EXPECT_EQ(transitions(stg), (strings{"a", "a/4", "a/1", "_dum/2", "a/3"}));
  EXPECT_EQ(arcs_at(trans_named(stg, "a/4")), (strings{"in q:1", "in p0:2", "out p:1", "out p0:1", "out p1:1"}));
  // The dummy is the outcome of the hatch that leaves a as it is. It has no arc at a value place,
  // so it can fire at either value.
  EXPECT_EQ(arcs_at(trans_named(stg, "_dum/2")), (strings{"in q:1", "out p:1"}));
  EXPECT_EQ(arcs_at(trans_named(stg, "a")), (strings{"in p:1", "in p1:2", "out q:1", "out p1:1", "out p0:1"}));

  kvn_opt_transform = 1;
  stg = read_text(text);
  // Here the labels carry their direction. The original toggle takes a new number as well, so the
  // numbers run from 1 to 5 instead of 1 to 4.
  EXPECT_EQ(transitions(stg), (strings{"a-/2", "a+/5", "a+/1", "_dum/3", "a-/4"}));
}

TEST_F(AstgRead, ParallelArcsAtValuePlacesAreMerged) {
  // a+ reads a = 0 and sets it: one arc from p0 (weight 2), one back (1).
  astg *stg = read_text(".inputs a\n.initial state !a\n.graph\np a+?!a\na+ p\n.marking { p }\n.end\n");
  EXPECT_EQ(arcs_at(trans_named(stg, "a+")), (strings{"in p:1", "in p0:2", "out p:1", "out p0:1", "out p1:1"}));
}

TEST_F(AstgRead, PlotNetModeKeepsGuardsAndValueTransitions) {
  plot_net_mode = 1;
  // The text has a guard on b and a ^1 transition but no initial values, which an ordinary read
  // refuses. In this mode neither is expanded, so no value is needed and no value place or dummy
  // copy appears.
  astg *stg = read_text(".inputs a b\n.graph\np a^1?b\na^1 p\n.marking { p }\n.end\n");
  EXPECT_EQ(transitions(stg), strings{"a^1"});
  EXPECT_EQ(places(stg), strings{"p"});
  EXPECT_NE(label(trans_named(stg, "a^1"))->pos_guards, nullptr);
  EXPECT_EQ(lsLength(stg->dummies), 0);
}

TEST_F(AstgRead, ReturnToZeroUnderFourPhase) {
  kvn_opts.ph4 = true;
  astg *stg = read_text(".inputs r+ f-+\n.graph\nr f\nf r\n.marking { <f,r> }\n.end\n");
  EXPECT_EQ(transitions(stg), (strings{"r+", "f-", "r-", "f+"}));
  EXPECT_EQ(annotations(trans_named(stg, "r-")), strings{"1:r/rtz"});
  EXPECT_EQ(annotations(trans_named(stg, "f+")), strings{"1:f/rtz"});
  // r+ and r- take turns through two places: r+ fills r_pre, r- moves the token on to r_post, and
  // r+ needs r_post again. The token starts in r_post, so r+ comes first.
  EXPECT_EQ(arcs_at(trans_named(stg, "r+")), (strings{"in ip2:1", "in r_post:1", "out ip1:1", "out r_pre:1"}));
  EXPECT_EQ(arcs_at(trans_named(stg, "r-")), (strings{"in r_pre:1", "out r_post:1"}));
  EXPECT_EQ(info(place_named("r_post"))->tokens, 1);
  EXPECT_EQ(info(place_named("r_pre"))->tokens, 0);

  // Without -4ph the plain names stay toggles.
  reset_reader_options();
  stg = read_text(".inputs r+\n.graph\nr p\np r\n.marking { p }\n.end\n");
  EXPECT_EQ(transitions(stg), strings{"r"});
}

TEST_F(AstgRead, ChannelHandshakeUnderFourPhase) {
  kvn_opts.ph4 = true;
  astg *stg = read_text(".channels c\n.graph\nc? c!\nc! c?\n.marking { <c!,c?> }\n.end\n");
  EXPECT_EQ(transitions(stg), (strings{"c_in+", "c_out+", "c_in-", "c_in-", "c_out-", "c_out-", "c_in+/1", "c_out+/1"}));
  EXPECT_EQ(places(stg),
            (strings{"ip1", "ip2", "c_in_1", "c_out_1", "c_in_init", "c_out_init", "ip3", "ip4"}));
  // c_in- and c_out- each occur twice under the same label, so a search by name cannot tell them
  // apart; positions are used instead.
  std::vector<pn_trans *> t = items<pn_trans>(stg->net->trans);
  EXPECT_EQ(annotations(t[2]), strings{"1:c?/rtz"});
  EXPECT_EQ(annotations(t[5]), strings{"1:c!/rtz"});
  // Weight 0 is an inhibitor arc: c_in_1 must be empty before c_in can rise. The arcs of weight 1
  // to and from c_out_1 only test for a token. The twin t[6] covers the case of an empty c_out_1.
  EXPECT_EQ(arcs_at(t[0]), (strings{"in ip2:1", "in c_in_1:0", "in c_out_1:1", "out ip1:1", "out c_in_1:1",
                                    "out c_out_init:1", "out c_out_1:1"}));
  EXPECT_EQ(arcs_at(t[6]), (strings{"in ip2:1", "in c_in_1:0", "in c_out_1:0", "out ip1:1", "out c_in_1:1"}));
  EXPECT_EQ(arcs_at(t[2]), (strings{"in c_in_init:1", "out ip4:1"}));
  EXPECT_EQ(arcs_at(t[3]), (strings{"in ip3:1", "in c_in_1:1", "in c_out_1:1"}));
  EXPECT_EQ(info(place_named("c_in_1"))->inhibitor, 1);
  astg_signal *c_in = items<astg_signal>(stg->inputs)[0];
  EXPECT_EQ(c_in->polarity, 1);
  EXPECT_EQ(c_in->free_rtz, 1);
  EXPECT_EQ(stg->is_state_graph, 0);
}

TEST_F(AstgRead, NormalisationAndProcesses) {
  astg *stg = read_text(".inputs a\n.outputs b\n.process 3 b\n.graph\np a+ a-\na+ q\n.capacity q=3\n.marking { p }\n.end\n");
  // What the text leaves out is filled in: q gets 0 tokens, p capacity 1 and a process 0. Given
  // values, such as 3 for q and for b, are kept.
  EXPECT_EQ(info(place_named("q"))->tokens, 0);
  EXPECT_EQ(info(place_named("q"))->capacity, 3);
  EXPECT_EQ(info(place_named("p"))->capacity, 1);
  std::vector<astg_signal *> s = items<astg_signal>(stg->signals);
  EXPECT_EQ(s[0]->process, 0);
  EXPECT_EQ(s[1]->process, 3);
  // The arcs alone have the shape of a state graph; the two tokens and the capacity of 2 rule it
  // out.
  EXPECT_EQ(read_text(".dummy t\n.graph\np t\nt p\n.capacity p=2\n.marking { p=2 }\n.end\n")->is_state_graph, 0);
}

TEST_F(AstgRead, WarningsAtDebugTwo) {
  kvn_opts.debug = 2;
  astg *stg;
  std::string err = read_captured(".inputs a\n.outputs b\n.graph\na+ b+\np a+(2)\nb+ q\n.marking { p=1 }\n.end\n", &stg);
  EXPECT_EQ(err,
            "|>   Reading astg ...\n|>   Checking STG structure ...\n|>         (3 places and 2 transitions)\n"
            "|>     Warning: place p has no input transitions\n"
            "|>     Warning: Place p has smaller capacity than output edge\n"
            "|>     Warning: place q has no output transitions\n"
            "|>     The STG is Free Choice.\n");
  // p offers a choice between b+ and c+, but b+ also waits for the implicit place after a+, so the
  // choice is not free.
  err = read_captured(".inputs a\n.outputs b c\n.graph\na+ b+\np b+ c+\nb+ q\n.marking { p=1 }\n.end\n", &stg);
  EXPECT_NE(err.find("|>     Warning: transition a+ has no input places\n"), std::string::npos);
  EXPECT_NE(err.find("|>     The STG is not Free Choice.\n"), std::string::npos);
}

TEST_F(AstgReadDeath, RefusalsAfterTheParse) {
  struct refusal {
    std::string text;
    std::string message;
  };
  // A marking of 2 is refused because the default capacity is 1. An implicit place is reported by
  // its two transitions, not by its generated name. The last case uses index 2147483647, the
  // largest 32-bit int, so no higher number is left for the copies that the expansion makes.
  const refusal cases[] = {
      {".model m\n.inputs a\n.graph\na+ a-\na- a+\n.end\n", "No initial marking has been defined"},
      {".model m\n.dummy t\n.graph\np t\nt p\n.marking { p=2 }\n.end\n",
       "initial marking of place p exceeds its capacity"},
      {".inputs a\n.graph\na+ a-\na- a+\n.marking { <a-,a+>=2 }\n.end\n",
       "initial marking of place <a-,a+> exceeds its capacity"},
      {".model m\n.inputs a\n.graph\np a+\na+ p p\n.marking { p }\n.end\n", "more than one edge between a+ and p"},
      {".inputs a\n.graph\np a+ a+\na+ p\n.marking { p }\n.end\n", "more than one edge between p and a+"},
      {".model g\n.inputs a b\n.graph\np0 a+?b\na+ p1\np1 a-\na- p0\n.marking { p0 }\n.end\n",
       "Initial value must be defined for all signals\n    with *, ^0 and ^1 transitions or in boolean guards.\n"
       "    Use the directive \".initial state\""},
      {".inputs a\n.graph\np a*\na* p\n.marking { p }\n.end\n",
       "Initial value must be defined for all signals\n    with *, ^0 and ^1 transitions or in boolean guards.\n"
       "    Use the directive \".initial state\""},
      {".inputs a\n.state graph\ns0 a~ s1\n.marking { s0=0 }\n.end\n", "No initial marking has been defined"},
      {".inputs a\n.initial state a\n.graph\np a^1/2147483647\na^1/99999999999 p\n.marking { p }\n.end\n",
       "instance index out of range in the expansion of guards"},
  };
  for (const refusal &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EXIT(read_text(c.text), testing::ExitedWithCode(1), fatal_re(c.message));
  }
  // The last line has no newline here, and .end is then not recognised. The pattern pins both
  // messages and their order.
  EXPECT_EXIT(read_text(".graph\n.end"), testing::ExitedWithCode(1),
              "^syntax error in line 2 \\(\".end\": unrecognized string\\)\n"
              "\\*\\*\\* FATAL ERROR: Syntax error in input file\n$");
}

}  // namespace
