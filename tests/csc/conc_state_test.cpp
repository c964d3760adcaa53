// Reduction states: the concurrency test under forbidden sets, the
// derivation of "c waits for W" with the states it loses and its reasons to
// discard, the measures and the order of the search.
#include <string>
#include <vector>

#include "csc/csc_int.h"
#include "timing_fixture.h"

namespace {

// Events of conc: a+ 0, x+ 1, y+ 2, a- 3, x- 4, y- 5 (codes axy).
constexpr int kXPlus = 1;
constexpr int kYPlus = 2;
constexpr int kXMinus = 4;
constexpr int kYMinus = 5;

// a+ x+ y+ a- a+ x- y- a-: the codes 100 and 111 (axy) are each met twice,
// once with x excited and once with x stable; y has no conflict.
const char *kConflictText =
    ".inputs a\n.outputs x y\n.graph\na+ x+\nx+ y+\ny+ a-\na- a+/1\na+/1 x-\nx- y-\ny- a-/1\n"
    "a-/1 a+\n.marking { <a-/1,a+> }\n";

class ConcStateTest : public TimingTest {
 protected:
  void TearDown() override {
    for (conc_state *state : states_) conc_state_free(state);
    TimingTest::TearDown();
  }
  conc_state *own(conc_state *state) {
    if (state != nullptr) states_.push_back(state);
    return state;
  }
  conc_state *root(ts *system) {
    conc_state *state = own(conc_state_new(system));
    lsCursor gen;
    astg_signal *signal;
    lsForeachItem(system->signals, gen, signal) {
      if (signal->type != ASTG_INPUT) state->signals.push_back(signal);
    }
    for (const std::vector<int> &pair : pairs(system->late_pairs)) state->late_pairs.push_back({pair[0], pair[1]});
    conc_state_measure(state);
    return state;
  }
  static std::vector<std::vector<int>> pairs(lsList list) {
    std::vector<std::vector<int>> out;
    for (tc_pair *pair : ls_items<tc_pair>(list)) out.push_back({pair->first, pair->second});
    return out;
  }
  std::vector<conc_state *> states_;
};

TEST_F(ConcStateTest, ConcurrencyFollowsTheForbiddenSets) {
  ts *system = encoded_ts(stg_with(kConcText, ""));
  conc_state *state = root(system);
  EXPECT_EQ(conc_still_concurrent(state, kXPlus, kYPlus), 1);
  EXPECT_EQ(conc_still_concurrent(state, kYMinus, kXMinus), 1);
  EXPECT_EQ(conc_still_concurrent(state, 0, kXPlus), 0);  // a+ then x+
  EXPECT_EQ(conc_still_concurrent(state, kXPlus, 3), 0);  // x+ then a-
  // y+ may not fire where x+ is enabled too: only x+ can go first.
  tc_replace(&state->forbidden[kYPlus], bdd_retain(mgr, states(system, "axy", {"100"})));
  EXPECT_EQ(conc_still_concurrent(state, kXPlus, kYPlus), 0);
}

TEST_F(ConcStateTest, RootMeasures) {
  ts *system = encoded_ts(stg_with(kConcText, ".ordered { <x+,y+> <x+,a-> }\n"));
  conc_state *state = root(system);
  EXPECT_EQ(state->states, 8.0);
  EXPECT_EQ(state->literals, 2);  // x = a, y = a
  EXPECT_EQ(state->conflicts, 0.0);
  EXPECT_EQ(state->ordered_concurrent, 1);
  EXPECT_EQ(state->applied, 0);
}

// y+ waits for x+: y+ no longer fires in 100, so 101 is lost; 111 is still
// reached through x+ then y+.
TEST_F(ConcStateTest, DerivedStateLosesTheStatesOnlyTheWaitingEventReached) {
  ts *system = encoded_ts(stg_with(kConcText, ""));
  conc_state *g = root(system);
  conc_state *n = own(conc_derive(g, kYPlus, kXPlus, 7));
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->reachable, tc_minus(system->reachable, states(system, "axy", {"101"})));
  EXPECT_EQ(n->forbidden[kYPlus], states(system, "axy", {"100", "101"}));
  EXPECT_EQ(n->forbidden[kXPlus], states(system, "axy", {"101"}));
  ASSERT_EQ(n->trace.size(), 1u);
  EXPECT_EQ(n->trace[0].waited, kXPlus);
  EXPECT_EQ(n->trace[0].waiting, kYPlus);
  EXPECT_EQ(n->applied, 1);
  EXPECT_EQ(n->serial, 7);
  EXPECT_EQ(n->states, 7.0);
  EXPECT_EQ(n->literals, 3);  // x = a, y = a x
  EXPECT_EQ(conc_still_concurrent(n, kXPlus, kYPlus), 0);
  // g is left as it was; a second reduction builds on n.
  EXPECT_EQ(g->reachable, system->reachable);
  conc_state *m = own(conc_derive(n, kXMinus, kYMinus, 8));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->states, 6.0);
  EXPECT_EQ(m->trace.size(), 2u);
}

struct discard_case {
  const char *name;
  const char *extra;  // directives
  int waiting;
  int waited;
  bool kept;
};

void PrintTo(const discard_case &c, std::ostream *os) { *os << c.name; }

class ConcDiscardTest : public ConcStateTest, public testing::WithParamInterface<discard_case> {};

TEST_P(ConcDiscardTest, KeepsOrDiscards) {
  const discard_case &c = GetParam();
  const std::string text = std::string(kConcText).substr(0, std::string(kConcText).find(".marking"));
  const std::string marking = std::string(c.extra).find(".marking") == std::string::npos
                                  ? ".marking { <x-,a+> <y-,a+> }\n"
                                  : "";
  ts *system = encoded_ts(stg_with(text.c_str(), marking + c.extra));
  conc_state *g = root(system);
  conc_state *n = own(conc_derive(g, c.waiting, c.waited, 1));
  EXPECT_EQ(n != nullptr, c.kept);
}

const discard_case kDiscardCases[] = {
    {"plain", "", kYPlus, kXPlus, true},
    // The initial state 101 is reached only by y+ from 100.
    {"initial_lost", ".marking { <a+,x+> <y+,a-> }\n", kYPlus, kXPlus, false},
    {"initial_kept", ".marking { <a+,x+> <y+,a-> }\n", kXPlus, kYPlus, true},
    {"protected_pair", ".concurrent { <x+,y+> }\n", kYPlus, kXPlus, false},
    {"protected_other_pair", ".concurrent { <x-,y-> }\n", kYPlus, kXPlus, true},
    // y+ may lose its concurrency with x+ only by coming after it.
    {"late_right_way", ".annotate { <x+,y+> }\n", kYPlus, kXPlus, true},
    {"late_wrong_way", ".annotate { <x+,y+> }\n", kXPlus, kYPlus, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, ConcDiscardTest, testing::ValuesIn(kDiscardCases),
                         [](const testing::TestParamInfo<discard_case> &info) { return info.param.name; });

TEST_F(ConcStateTest, LatePairOrderedTheRightWayLeavesTheList) {
  ts *system = encoded_ts(stg_with(kConcText, ".annotate { <x+,y+> <x-,y-> }\n"));
  conc_state *g = root(system);
  ASSERT_EQ(g->late_pairs.size(), 2u);
  conc_state *n = own(conc_derive(g, kYPlus, kXPlus, 1));
  ASSERT_NE(n, nullptr);
  ASSERT_EQ(n->late_pairs.size(), 1u);
  EXPECT_EQ(n->late_pairs[0].waited, kXMinus);
}

// A late pair whose second event can no longer fire anywhere: the walk back
// from its (empty) enabled region ends and the state is discarded.
TEST_F(ConcStateTest, LatePairWalkEndsOnAnEmptySet) {
  ts *system = encoded_ts(stg_with(kConcText, ".annotate { <x+,y+> }\n"));
  conc_state *g = root(system);
  tc_replace(&g->forbidden[kYPlus], bdd_retain(mgr, tc_er(system, kYPlus)));
  EXPECT_EQ(conc_derive(g, kXMinus, kYMinus, 1), nullptr);
  g->late_pairs.clear();
  EXPECT_NE(own(conc_derive(g, kXMinus, kYMinus, 2)), nullptr);
}

TEST_F(ConcStateTest, SignalInConflictCostsTheLiteralPenaltyAndCountsItsPairs) {
  ts *system = encoded_ts(stg_with(kConflictText, ""));
  ASSERT_GT(system->n_marking_vars, 0);
  conc_state *state = root(system);
  EXPECT_EQ(state->literals, 10001);  // x in conflict, y = x
  EXPECT_EQ(state->conflicts, 1.0);   // the pairs 100/100 and 111/111
  // Only the signal in conflict stays in the list.
  ASSERT_EQ(state->signals.size(), 1u);
  EXPECT_STREQ(state->signals[0]->name, "x");
  // Once exactly 0, conflicts are not looked at again.
  state->conflicts = 0.0;
  conc_state_measure(state);
  EXPECT_EQ(state->conflicts, 0.0);
  // Without a listed signal there are none.
  state->conflicts = -1.0;
  state->signals.clear();
  conc_state_measure(state);
  EXPECT_EQ(state->conflicts, 0.0);
}

struct compare_case {
  const char *name;
  bool redc;
  std::vector<double> a;  // ordered_concurrent, literals, conflicts, states, serial
  std::vector<double> b;
  int expected;
};

void PrintTo(const compare_case &c, std::ostream *os) { *os << c.name; }

class ConcCompareTest : public ConcStateTest, public testing::WithParamInterface<compare_case> {};

TEST_P(ConcCompareTest, Order) {
  const compare_case &c = GetParam();
  ts *system = encoded_ts(stg_with(kConcText, ""));
  kvn_opts.redc = c.redc;
  kvn_opts.redn1 = !c.redc;
  auto make = [&](const std::vector<double> &m) {
    conc_state *state = own(conc_state_new(system));
    state->ordered_concurrent = static_cast<int>(m[0]);
    state->literals = static_cast<int>(m[1]);
    state->conflicts = m[2];
    state->states = m[3];
    state->serial = static_cast<long>(m[4]);
    tc_replace(&state->forbidden[static_cast<int>(m[4])], bdd_retain(mgr, system->reachable));
    return state;
  };
  conc_state *a = make(c.a);
  conc_state *b = make(c.b);
  EXPECT_EQ(conc_state_compare(a, b), c.expected);
  EXPECT_EQ(conc_state_compare(b, a), -c.expected);
}

const compare_case kCompareCases[] = {
    {"ordered_first", true, {0, 9, 9, 1, 2}, {1, 1, 0, 8, 1}, -1},
    {"redc_literals", true, {0, 2, 9, 1, 2}, {0, 3, 0, 8, 1}, -1},
    {"redc_conflicts", true, {0, 2, 1, 1, 2}, {0, 2, 2, 8, 1}, -1},
    {"redc_more_states", true, {0, 2, 1, 8, 2}, {0, 2, 1, 7, 1}, -1},
    {"redn_more_states", false, {0, 9, 9, 8, 2}, {0, 1, 0, 7, 1}, -1},
    {"redn_literals", false, {0, 2, 9, 8, 2}, {0, 3, 0, 8, 1}, -1},
    {"redn_conflicts", false, {0, 2, 1, 8, 2}, {0, 2, 2, 8, 1}, -1},
    {"creation_order", true, {0, 2, 1, 8, 1}, {0, 2, 1, 8, 2}, -1},
};

INSTANTIATE_TEST_SUITE_P(Cases, ConcCompareTest, testing::ValuesIn(kCompareCases),
                         [](const testing::TestParamInfo<compare_case> &info) { return info.param.name; });

TEST_F(ConcStateTest, EqualStatesCompareEqual) {
  ts *system = encoded_ts(stg_with(kConcText, ""));
  conc_state *g = root(system);
  conc_state *a = own(conc_derive(g, kYPlus, kXPlus, 1));
  conc_state *b = own(conc_derive(g, kYPlus, kXPlus, 2));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(conc_state_equal(a, b), 1);
  EXPECT_EQ(conc_state_compare(a, b), 0);
  EXPECT_EQ(conc_state_equal(a, g), 0);
}

}  // namespace
