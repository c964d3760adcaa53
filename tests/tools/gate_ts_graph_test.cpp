// The explicit state graph of gate_ts: firing, eager firing of hidden
// transitions, exploration with its limit and arc test, renumbering and
// the contraction of hidden arcs.
#include "gate_ts_test_support.h"

using strings = std::vector<std::string>;

namespace {

// t needs two tokens on p and none on q (inhibitor), and puts one on r.
const char *kWeights =
    ".model fire\n.dummy t\n.graph\np t(2)\nq t(0)\nt r\n"
    ".capacity p=2\n.marking {p=2}\n.end\n";

// a+ leads to a choice between b+ and the dummy d; after d, b+/1 (or c+ in
// the second net) reaches the state that b+ reaches.
const char *kHiddenChoice =
    ".model hc\n.inputs a\n.outputs b\n.dummy d\n.graph\n"
    "p0 a+\na+ p\np b+ d\nb+ p2\nd p3\np3 b+/1\nb+/1 p2\np2 a-\na- p4\np4 b-\nb- p0\n"
    ".marking {p0}\n.end\n";
const char *kHiddenChoiceOtherSignal =
    ".model hc2\n.inputs a\n.outputs b c\n.dummy d\n.graph\n"
    "p0 a+\na+ p\np b+ d\nb+ p2\nd p3\np3 c+\nc+ p2\np2 a-\na- p4\np4 b-\nb- p0\n"
    ".marking {p0}\n.end\n";

// Two dummies in a cycle.
const char *kHiddenCycle = ".model cyc\n.dummy d e\n.graph\np d\nd q\nq e\ne p\n.marking {p}\n.end\n";

}  // namespace

TEST_F(GateTsTest, FiringHonoursWeightsAndInhibitorArcs) {
  read(kWeights);
  sg_net net = sg_net_from_stg(stg);
  int p = place("p"), q = place("q"), r = place("r");
  struct firing_case {
    sg_marking before;
    bool enabled;
    sg_marking after;
  };
  const firing_case cases[] = {
      {{p, p}, true, {r}},            // both tokens go, the inhibitor place stays empty
      {{p}, false, {}},               // one token short of the weight
      {{p, p, q}, false, {}},         // a marked inhibitor place disables
      {{p, p, r}, true, {r, r}},      // the result stays sorted
  };
  int t = 0;
  for (const firing_case &c : cases) {
    sg_marking next{-1};
    EXPECT_EQ(sg_fire(net, c.before, t, &next), c.enabled);
    if (c.enabled) EXPECT_EQ(next, c.after);
    else EXPECT_EQ(next, sg_marking{-1});
  }
  EXPECT_EQ(sg_candidate_transitions(net, {p, p, q}), std::vector<int>{0});
  EXPECT_TRUE(sg_candidate_transitions(net, {r}).empty());
}

TEST_F(GateTsTest, MarkingHashAndEquality) {
  sg_marking m{1, 2};
  // h = 104, then 104 * 1724 + 208 = 179504; 179504 mod 11 = 6.
  EXPECT_EQ(sg_marking_hash(&m, 11), 6);
  sg_marking same{1, 2}, other{1, 3}, shorter{1};
  EXPECT_EQ(sg_marking_equal(&m, &same), 0);
  EXPECT_EQ(sg_marking_equal(&m, &other), 1);
  EXPECT_EQ(sg_marking_equal(&m, &shorter), 1);
}

TEST_F(GateTsTest, HandshakeGivesFourStatesInBreadthFirstNumbers) {
  read(kHandshake);
  explore();
  EXPECT_EQ(arc_lines(sg.graph), (strings{"s0 a+ s1", "s1 b+ s2", "s2 a- s3", "s3 b- s0"}));
  EXPECT_EQ(st_count(sg.table), 4);
}

TEST_F(GateTsTest, HiddenTransitionsThatAreNoChoiceFireEagerly) {
  read(kHandshake);
  hide({"a"});
  explore();
  EXPECT_EQ(arc_lines(sg.graph), (strings{"s0 b+ s1", "s1 b- s0"}));
}

TEST_F(GateTsTest, EagerFiringEndsOnHiddenCycles) {
  read(kHiddenCycle);
  hide({"d", "e"});
  sg_set_choice_flags(stg);
  sg_net net = sg_net_from_stg(stg);
  int p = place("p"), q = place("q");
  // d then e, each once: back at p.
  EXPECT_EQ(sg_fire_hidden(net, {p}), sg_marking{p});
  EXPECT_EQ(sg_fire_hidden(net, {q}), sg_marking{q});
  explore();
  EXPECT_EQ(state_count(sg.graph), 2);
}

TEST_F(GateTsTest, StateLimitAllowsExactlyThatManyStates) {
  read(kHandshake);
  explore(4);
  EXPECT_EQ(state_count(sg.graph), 4);
  sg_free_graph(&sg);
  EXPECT_EXIT(explore(3), testing::ExitedWithCode(1),
              "^\\*\\*\\* FATAL ERROR: State limit exceeded\\. Try to increase it with the option -s\\.\n\n$");
}

TEST_F(GateTsTest, SingleStateBuildsUnderLimitOne) {
  read(".model one\n.dummy t\n.graph\np t\nt p\n.marking {p}\n.end\n");
  explore(1);
  EXPECT_EQ(arc_lines(sg.graph), strings{"s0 t s0"});
}

TEST_F(GateTsTest, ParallelArcsOfOneSignAreOneArcOtherwiseFatal) {
  read(".model par\n.inputs a\n.graph\np a+ a+/1\na+ q\na+/1 q\nq a-\na- p\n.marking {p}\n.end\n");
  explore();
  EXPECT_EQ(arc_lines(sg.graph), (strings{"s0 a+ s1", "s1 a- s0"}));
  sg_free_graph(&sg);
  astg_reader_reset();
  read(".model par\n.inputs a\n.graph\np a+ a-\na+ q\na- q\nq a-/1\na-/1 p\n.marking {p}\n.end\n");
  EXPECT_EXIT(explore(), testing::ExitedWithCode(1),
              "^\\*\\*\\* FATAL ERROR: Multiple inconsistent arcs between two states\\.\n\n$");
}

TEST_F(GateTsTest, HiddenChoiceStaysUntilContractionThenDisappears) {
  read(kHiddenChoice);
  hide({"d"});
  explore();
  EXPECT_EQ(arc_lines(sg.graph),
            (strings{"s0 a+ s1", "s1 b+ s2", "s1 d s3", "s2 a- s4", "s3 b+ s2", "s4 b- s0"}));
  sg_contract_hidden_arcs(&sg);
  EXPECT_EQ(arc_lines(sg.graph), (strings{"s0 a+ s1", "s1 b+ s2", "s2 a- s3", "s3 b- s0"}));
  EXPECT_EQ(st_count(sg.table), 4);
}

TEST_F(GateTsTest, ContractionAddsTheArcsBehindAHiddenArc) {
  // Hidden a: its transitions are choices here (p0 feeds a+ and c+), so
  // the arcs of a stay until the contraction moves b+ onto s0.
  read(".model mv\n.inputs a c\n.outputs b\n.graph\n"
       "p0 a+ c+\na+ p1\np1 b+\nb+ p2\np2 b-\nb- p0\nc+ p3\np3 c-\nc- p0\n.marking {p0}\n.end\n");
  hide({"a"});
  explore();
  EXPECT_EQ(arc_lines(sg.graph), (strings{"s0 a+ s1", "s0 c+ s2", "s1 b+ s3", "s2 c- s0", "s3 b- s0"}));
  sg_contract_hidden_arcs(&sg);
  // s1 became unreachable and went; the others were numbered again.
  EXPECT_EQ(arc_lines(sg.graph), (strings{"s0 c+ s1", "s1 c- s0", "s2 b- s0", "s0 b+ s2"}));
}

TEST_F(GateTsTest, ContractionRefusesAVisibleArcOfAnotherSignal) {
  read(kHiddenChoiceOtherSignal);
  hide({"d"});
  explore();
  EXPECT_EXIT(sg_contract_hidden_arcs(&sg), testing::ExitedWithCode(1),
              "^\\*\\*\\* FATAL ERROR: Multiple inconsistent arcs between two states\\.\n\n$");
}

TEST_F(GateTsTest, GraphOfHiddenArcsOnlyContractsToOneUnconnectedState) {
  read(".model h\n.dummy d\n.graph\np d\nd q\nq d/1\nd/1 p\n.marking {p}\n.end\n");
  hide({"d"});
  explore();
  testing::internal::CaptureStderr();
  sg_contract_hidden_arcs(&sg);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: g_check: Unconnected vertex\n");
  EXPECT_EQ(state_count(sg.graph), 1);
  EXPECT_TRUE(arc_lines(sg.graph).empty());
}

TEST_F(GateTsTest, ReleasingTheTableKeepsNumbersAndArcs) {
  read(kHandshake);
  explore();
  sg_release_state_table(&sg);
  EXPECT_EQ(sg.table, nullptr);
  EXPECT_EQ(arc_lines(sg.graph), (strings{"s0 a+ s1", "s1 b+ s2", "s2 a- s3", "s3 b- s0"}));
}

TEST_F(GateTsTest, HiddenSignalsLeaveTheLists) {
  read(kCElement);
  hide({"b"});
  sg_drop_hidden_signals(stg->signals);
  sg_drop_hidden_signals(stg->inputs);
  std::vector<std::string> names;
  lsCursor gen;
  astg_signal *s;
  lsForeachItem(stg->signals, gen, s) names.push_back(s->name);
  EXPECT_EQ(names, (strings{"a", "c"}));
  EXPECT_EQ(lsLength(stg->inputs), 1);
}
