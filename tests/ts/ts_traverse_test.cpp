// Symbolic traversal: the progress lines and counts of small STGs built by
// hand, state-graph numbering and encoding, the boundedness error, the
// families with known state counts, and a comparison of the symbolic
// reachable set (reductions included) with explicit enumeration on random
// nets.
#include <cmath>
#include <optional>
#include <random>
#include <set>

#include "ts_fixture.h"

namespace {

// Runs kvn_traverse on nets assembled with net_builder or parsed from text and checks the
// reachable set, the variables and the progress output. Each call stores its sets and variables in
// the stg and its count in the global kvn_reachable_states, which the next call overwrites, so
// checks follow their own traversal directly. Ordinary nets go through reduction, iteration and
// restoring, while state graphs skip these and receive a binary code per state. Expected values
// come from closed formulas for net families, from fixed transcripts, and from an explicit search
// over random nets that serves as an independent oracle.
class TraverseTest : public TsTest {};

// Two handshakes x+ a- x- a+ as the reader would build them: one implicit
// place per arc between transitions.
void add_handshake(net_builder &net, const std::string &in, const std::string &out) {
  // The order of this list is the firing order, and the loop below turns each neighbouring pair
  // into one place.
  std::vector<std::string> cycle = {in + "+", out + "+", in + "-", out + "-"};
  for (const std::string &t : cycle) net.transition(t);
  for (size_t i = 0; i < 4; ++i) {
    const std::string &from = cycle[i];
    const std::string &to = cycle[(i + 1) % 4];
    std::string place = "<" + from + "," + to + ">";
    // Only the place from out- back to in+ is marked, so in+ fires first and both signals start
    // low. One token in four places gives four states per handshake.
    net.place(place, i == 3 ? 1 : 0);
    net.arc(from, place);
    net.arc(place, to);
  }
}

// The Muller pipeline of n stages: signals r, c1..cn, a.
void add_pipeline(net_builder &net, int n, const std::string &tag) {
  // The list holds n + 2 signals, with r and a as the two ends of the chain.
  std::vector<std::string> sig = {tag + "r"};
  for (int i = 1; i <= n; ++i) sig.push_back(tag + "c" + std::to_string(i));
  sig.push_back(tag + "a");
  for (const std::string &s : sig) {
    net.transition(s + "+");
    net.transition(s + "-");
  }
  // Names the place after its two transitions, in the same form the reader tests use in their
  // .marking lines.
  auto link = [&](const std::string &from, const std::string &to, int tokens) {
    std::string place = "<" + from + "," + to + ">";
    net.place(place, tokens);
    net.arc(from, place);
    net.arc(place, to);
  };
  // Each neighbouring pair forms its own four-place cycle with one token on the arc from y- to x+.
  // For n = 2 that is three pairs, 12 places and three tokens, and only r+ is enabled at the
  // start, because every later rising event also waits for its predecessor.
  for (size_t i = 0; i + 1 < sig.size(); ++i) {
    const std::string &x = sig[i];
    const std::string &y = sig[i + 1];
    link(x + "+", y + "+", 0);
    link(y + "+", x + "-", 0);
    link(x + "-", y + "-", 0);
    link(y + "-", x + "+", 1);
  }
}

// A ring of n places and n transitions; the named places hold a token.
net_builder ring(int n, const std::string &tag, const std::set<int> &marked) {
  net_builder net;
  for (int i = 0; i < n; ++i) net.place(tag + "p" + std::to_string(i), marked.count(i) ? 1 : 0);
  for (int i = 0; i < n; ++i) net.transition(tag + "t" + std::to_string(i));
  for (int i = 0; i < n; ++i) {
    net.arc(tag + "p" + std::to_string(i), tag + "t" + std::to_string(i));
    // The modulo closes the ring. With n = 1 it yields a self-loop, p0 to t0 and back, which the
    // one-state case relies on.
    net.arc(tag + "t" + std::to_string(i), tag + "p" + std::to_string((i + 1) % n));
  }
  return net;
}

TEST_F(TraverseTest, TwoHandshakesPrintTheirProgress) {
  net_builder net;
  add_handshake(net, "a", "x");
  add_handshake(net, "b", "y");
  kvn_opts.debug = 2;
  testing::internal::CaptureStderr();
  kvn_traverse(net.stg, 1);
  // Both cycles shrink to a single marked place, so the traversal itself sees one state in one
  // iteration. Restoring the reductions brings back 4 * 4 = 16 markings. The node counts depend on
  // the variable order, so a change of that order alters this text without any error in the set.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "|>   PN reductions ...\n"
            "|>   The PN has been reduced to 2 places and 0 transitions\n"
            "|>   Traversing the STG ...\n"
            "|>     Iter.   1: size(From,Reached) = (    3,    3)  Reachable states =       1\n"
            "|>   Traversal done.\n"
            "|>   Restoring reductions ...\n"
            "|>     Number of reachable states = 16\n"
            "|>     Size of the final BDD: 14\n");
  EXPECT_EQ(kvn_reachable_states, 16.0);
  // BDDs are canonical within a manager, so comparing two handles compares the whole sets.
  EXPECT_EQ(net.stg->initial, hold(marking_of(net, {{"<x-,a+>", 1}, {"<y-,b+>", 1}, {"<a+,x+>", 0},
                                                    {"<x+,a->", 0}, {"<a-,x->", 0}, {"<b+,y+>", 0},
                                                    {"<y+,b->", 0}, {"<b-,y->", 0}})));
  // The marking after a+ has fired once, with the second handshake untouched. Reduction removed
  // a+, so this state can only come from the restoring step.
  bdd_handle after_a = hold(marking_of(net, {{"<x-,a+>", 0}, {"<y-,b+>", 1}, {"<a+,x+>", 1}, {"<x+,a->", 0},
                                             {"<a-,x->", 0}, {"<b+,y+>", 0}, {"<y+,b->", 0}, {"<b-,y->", 0}}));
  // A zero witness means no assignment of after_a lies outside reachable.
  EXPECT_EQ(hold(bdd_implication_witness(mgr, after_a, net.stg->reachable)), bdd_const_zero(mgr));
}

TEST_F(TraverseTest, CapacityTwoBufferIteratesThreeTimes) {
  net_builder net;
  // Two tokens in a place of capacity 2. put and get move one token at a time, so p0 holds 2, 1 or
  // 0 and there are three markings.
  net.place("p0", 2, 2);
  net.place("p1", 0, 2);
  net.transition("put");
  net.transition("get");
  net.chain({"p0", "put", "p1", "get", "p0"});
  kvn_opts.debug = 2;
  testing::internal::CaptureStderr();
  kvn_traverse(net.stg, 1);
  // Nothing is reduced here. Each line shows the count before its step is added, so the third
  // iteration starts from all three markings, finds nothing new and ends the loop.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "|>   PN reductions ...\n"
            "|>   The PN has been reduced to 2 places and 2 transitions\n"
            "|>   Traversing the STG ...\n"
            "|>     Iter.   1: size(From,Reached) = (    5,    5)  Reachable states =       1\n"
            "|>     Iter.   2: size(From,Reached) = (    5,    7)  Reachable states =       2\n"
            "|>     Iter.   3: size(From,Reached) = (    5,    8)  Reachable states =       3\n"
            "|>   Traversal done.\n"
            "|>   Restoring reductions ...\n"
            "|>     Number of reachable states = 3\n"
            "|>     Size of the final BDD: 8\n");
  // A place that can hold 0, 1 or 2 tokens needs two bits, named after the place with a bit
  // number.
  std::vector<std::string> names;
  for (int i = 0; i < net.stg->n_marking_vars; ++i) names.push_back(kvn_bdd_var_name(mgr, net.stg->x_vars[i]));
  EXPECT_EQ(names, (std::vector<std::string>{"p0$0", "p0$1", "p1$0", "p1$1"}));
}

TEST_F(TraverseTest, StateGraphIsNumberedBreadthFirst) {
  // The variable count is the number of bits needed for the highest state number, but at least
  // one: 5 states are numbered 0 to 4 and need 3 bits, a single state still gets one.
  const int cases[][2] = {{1, 1}, {2, 1}, {3, 2}, {5, 3}};  // states, variables
  for (const auto &c : cases) {
    net_builder net = ring(c[0], "sg" + std::to_string(c[0]), {0});
    net.stg->is_state_graph = 1;
    // No reader is involved, so the flag and the start place have to be set by hand before the
    // traversal.
    net.stg->initial_state = net.places.at("sg" + std::to_string(c[0]) + "p0");
    kvn_opts.debug = 1;
    testing::internal::CaptureStderr();
    kvn_traverse(net.stg, 1);
    // The exact match also shows that reduction and iteration were skipped.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "|>   Encoding the state graph ...\n");
    EXPECT_EQ(kvn_reachable_states, c[0]);
    EXPECT_EQ(net.stg->n_states, c[0]);
    ASSERT_EQ(net.stg->n_marking_vars, c[1]);
    EXPECT_STREQ(kvn_bdd_var_name(mgr, net.stg->x_vars[0]), "sv_0");
    for (int i = 0; i < c[0]; ++i) {
      astg_place_info *info = net.info("sg" + std::to_string(c[0]) + "p" + std::to_string(i));
      // In a ring the breadth-first order from p0 is the order of the place indices, so state
      // number and index must agree.
      EXPECT_EQ(info->state_number, i);
      // The code of a state is its number in binary over the present variables, and the next line
      // expects the same number over the next variables.
      EXPECT_EQ(info->state_code_x, hold(state_code_cube(c[1], i, net.stg->x_vars)));
      EXPECT_EQ(info->state_code_y, hold(state_code_cube(c[1], i, net.stg->y_vars)));
    }
    // p0 is state 0, so the initial set is the code with every bit at 0.
    EXPECT_EQ(net.stg->initial, hold(state_code_cube(c[1], 0, net.stg->x_vars)));
    EXPECT_EQ(kvn_count_states(net.stg), c[0]);
  }
}

TEST_F(TraverseTest, UnreachedStatesGetZeroCodes) {
  net_builder net = ring(3, "ur", {0});
  net.place("ur_dead", 0);
  net.transition("ur_leave");
  // ur_dead can be left but never entered and holds no token, so the search from urp0 does not
  // reach it.
  net.chain({"ur_dead", "ur_leave", "urp1"});
  net.stg->is_state_graph = 1;
  net.stg->initial_state = net.places["urp0"];
  kvn_traverse(net.stg, 1);
  EXPECT_EQ(kvn_reachable_states, 3.0);
  // Unreached places carry -2 instead of a number.
  EXPECT_EQ(net.info("ur_dead")->state_number, -2);
  // The zero function contains no state, so adding the code of such a place to a union changes
  // nothing.
  EXPECT_EQ(net.info("ur_dead")->state_code_x, bdd_const_zero(mgr));
  EXPECT_EQ(net.info("ur_dead")->state_code_y, bdd_const_zero(mgr));
  EXPECT_EQ(net.stg->n_marking_vars, 2);
}

TEST_F(TraverseTest, StateGraphWithoutInitialStateIsRefused) {
  // Neither a token nor a start place is given, which is what the traversal has to refuse.
  net_builder net = ring(2, "noinit", {});
  net.stg->is_state_graph = 1;
  EXPECT_EXIT(kvn_traverse(net.stg, 1), ::testing::ExitedWithCode(1),
              "\\*\\*\\* FATAL ERROR: The stg has an empty initial marking");
}

TEST_F(TraverseTest, OverfullRingStopsWithTheBoundednessError) {
  // The empty tag makes the place names plain p0, p1, p2 as the message expects. From tokens in p0
  // and p1, t1 moves one to p2, after which t2 would put a second token into p0.
  net_builder net = ring(3, "", {0, 1});
  EXPECT_EXIT(kvn_traverse(net.stg, 1), ::testing::ExitedWithCode(1),
              "^\\*\\*\\* FATAL ERROR: \\(Boundedness\\): marking exceeds the capacity for place p0\n$");
}

TEST_F(TraverseTest, ValuePlaceOverflowAddsTheHint) {
  net_builder net = ring(3, "vp", {0, 1});
  // Only the value_place flag differs from the previous test, so the extra line of the message
  // depends on it. The pattern has no leading anchor and matches just the end of the text.
  net.info("vpp0")->value_place = 1;
  EXPECT_EXIT(kvn_traverse(net.stg, 1), ::testing::ExitedWithCode(1),
              "for place vpp0\n    \\(possibly produced by inconsistent encoding of the STG\\)\n$");
}

TEST_F(TraverseTest, DeadNetsHaveOneMarking) {
  // Nothing enabled: one iteration, the initial marking alone.
  net_builder stuck;
  // The token sits in the output place of dn_t while its input place is empty, so nothing can ever
  // fire.
  stuck.place("dn_a", 1);
  stuck.place("dn_b", 0);
  stuck.transition("dn_t");
  stuck.arc("dn_b", "dn_t");
  stuck.arc("dn_t", "dn_a");
  kvn_opts.debug = 2;
  testing::internal::CaptureStderr();
  kvn_traverse(stuck.stg, 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Iter.   1:"), std::string::npos);
  // Together with the check above this pins exactly one iteration.
  EXPECT_EQ(err.find("Iter.   2:"), std::string::npos);
  EXPECT_EQ(kvn_reachable_states, 1.0);
  // With no firing, the reachable set must be the very same function as the initial one.
  EXPECT_EQ(stuck.stg->reachable, stuck.stg->initial);

  // No token anywhere is still one marking.
  kvn_opts.debug = 0;
  net_builder empty;
  empty.place("dn_e1", 0);
  empty.place("dn_e2", 0);
  // This net has no transitions at all, and its single marking is the one with every place empty.
  kvn_traverse(empty.stg, 1);
  EXPECT_EQ(kvn_reachable_states, 1.0);
}

TEST_F(TraverseTest, ReorderingRunsEveryPeriod) {
  net_builder net;
  add_pipeline(net, 2, "ro");
  kvn_opts.debug = 1;
  // With the period at 1 several reorderings are expected even in this short traversal.
  kvn_opts.reord = 1;
  kvn_opts.reorder_on = true;
  testing::internal::CaptureStderr();
  kvn_traverse(net.stg, 1);
  std::string err = testing::internal::GetCapturedStderr();
  size_t reorders = 0;
  // Counts the occurrences by restarting the search one character after each hit until none is
  // left.
  for (size_t at = err.find("Dynamic reordering (window3) ..."); at != std::string::npos;
       at = err.find("Dynamic reordering (window3) ...", at + 1))
    ++reorders;
  EXPECT_GT(reorders, 3u);
  // Reordering may change node counts but not the set: two stages still give 2^(2+2) = 16 states.
  EXPECT_EQ(kvn_reachable_states, 16.0);
}

TEST_F(TraverseTest, FamiliesHaveTheirKnownStateCounts) {
  for (int n = 1; n <= 4; ++n) {
    net_builder par;
    for (int i = 0; i < n; ++i)
      add_handshake(par, "fa" + std::to_string(n) + "_" + std::to_string(i), "fb" + std::to_string(n) + "_" + std::to_string(i));
    kvn_traverse(par.stg, 1);
    // Independent handshakes multiply: n = 3 gives 4 * 4 * 4 = 64. Powers of two are exact in a
    // double, so plain equality is enough.
    EXPECT_EQ(kvn_reachable_states, std::pow(4.0, n)) << "par " << n;
  }
  for (int n = 1; n <= 6; ++n) {
    net_builder pipe;
    add_pipeline(pipe, n, "fp" + std::to_string(n));
    kvn_traverse(pipe.stg, 1);
    // The count equals two to the number of signals, n stages plus r and a. For n = 1 that is 8.
    EXPECT_EQ(kvn_reachable_states, std::pow(2.0, n + 2)) << "pipe " << n;
  }
}

TEST_F(TraverseTest, FlatRelationGivesTheSameReachableSet) {
  for (int trflat : {2000, 1, -1}) {
    net_builder net;
    // Adding 1 turns the three settings into tags 2001, 2 and 0, which keeps a minus sign out of
    // the names.
    add_pipeline(net, 3, "fl" + std::to_string(trflat + 1));
    kvn_opts.trflat = trflat;
    kvn_traverse(net.stg, 1);
    // Three stages give 2^5 = 32 states, and each setting has to reach the same number.
    EXPECT_EQ(kvn_reachable_states, 32.0) << trflat;
  }
}

// ---------------------------------------------------------------- explicit oracle

struct small_net {
  int places = 0;
  // Both vectors are indexed by place, and tokens is the initial marking.
  std::vector<int> capacity, tokens;
  // One record serves both directions, chosen by to_place. An arc from a place with weight 0 is an
  // inhibitor: the transition needs that place to be empty.
  struct arc {
    int place, trans, weight;
    bool to_place;
  };
  std::vector<arc> arcs;
  int transitions = 0;
};

// All reachable markings, or nothing when a firing exceeds a capacity.
std::optional<std::set<std::vector<int>>> explicit_reach(const small_net &net) {
  // A marking enters seen when it is queued, not when it is expanded, so none is queued twice.
  std::set<std::vector<int>> seen = {net.tokens};
  std::vector<std::vector<int>> queue = {net.tokens};
  while (!queue.empty()) {
    // Taking from the back makes the search depth-first. The order does not affect the resulting
    // set.
    std::vector<int> marking = queue.back();
    queue.pop_back();
    for (int t = 0; t < net.transitions; ++t) {
      bool enabled = true;
      std::vector<int> next = marking;
      for (const auto &a : net.arcs) {
        if (a.trans != t || a.to_place) continue;
        // The test reads marking, not next, so tokens already taken by another arc of the same
        // firing do not count against it. next may go negative here, but it is dropped when the
        // transition turns out not to be enabled.
        if (a.weight == 0 ? marking[a.place] != 0 : marking[a.place] < a.weight) enabled = false;
        next[a.place] -= a.weight;
      }
      if (!enabled) continue;
      for (const auto &a : net.arcs)
        if (a.trans == t && a.to_place) next[a.place] += a.weight;
      // Checked only after both taking and adding tokens, so a self-loop on a full place is no
      // overflow: 1 - 1 + 1 stays at 1. One overflow anywhere discards the whole net.
      for (int p = 0; p < net.places; ++p)
        if (next[p] > net.capacity[p]) return std::nullopt;
      // Since no marking exceeds the capacities, their number is finite and the search ends.
      if (seen.insert(next).second) queue.push_back(next);
    }
  }
  return seen;
}

// Random nets of a few capacity-1 places (some of capacity 2, a few
// inhibitor arcs, some weight-2 arcs) built around token-preserving cycles,
// so that many are bounded and the reductions have work to do.
small_net random_net(std::mt19937 &random) {
  small_net net;
  // Gives 3 to 8 places and 2 to 7 transitions, small enough to enumerate. The order of the random
  // draws determines the nets, so adding or moving a draw changes every later one.
  net.places = 3 + static_cast<int>(random() % 6);
  net.transitions = 2 + static_cast<int>(random() % 6);
  for (int p = 0; p < net.places; ++p) {
    net.capacity.push_back(random() % 5 == 0 ? 2 : 1);
    net.tokens.push_back(random() % 3 == 0 ? 1 : 0);
  }
  for (int t = 0; t < net.transitions; ++t) {
    // Each input arc is paired with an output arc of equal weight, so firing a transition keeps
    // the total number of tokens.
    int inputs = 1 + static_cast<int>(random() % 2);
    for (int i = 0; i < inputs; ++i) {
      int p = static_cast<int>(random() % net.places);
      int out = static_cast<int>(random() % net.places);
      int weight = random() % 10 == 0 ? 2 : 1;
      net.arcs.push_back({p, t, weight, false});
      net.arcs.push_back({out, t, weight, true});
    }
    // About one transition in eight gets an inhibitor arc, marked by weight 0.
    if (random() % 8 == 0) net.arcs.push_back({static_cast<int>(random() % net.places), t, 0, false});
  }
  return net;
}

TEST_F(TraverseTest, SymbolicReachMatchesExplicitEnumeration) {
  // The fixed seed yields the same sequence of nets on every run, so a reported round can be
  // reproduced.
  std::mt19937 random(2024);
  int compared = 0;
  // Many candidates are skipped, hence up to 400 attempts to collect 60 comparisons.
  for (int round = 0; round < 400 && compared < 60; ++round) {
    small_net shape = random_net(random);
    // Parallel arcs and inhibitor arcs on places the transition also uses
    // are outside what the reader lets through.
    std::set<std::pair<int, int>> pt, tp;
    bool clean = true;
    for (const auto &a : shape.arcs) {
      // Arcs are checked per direction, so a place may be both input and output of a transition.
      // An inhibitor counts as a place-to-transition arc and therefore clashes with an ordinary
      // input from the same place.
      auto &seen = a.to_place ? tp : pt;
      if (!seen.insert({a.place, a.trans}).second) clean = false;
      // Such an arc asks for or delivers more tokens than the place can hold, for example weight 2
      // at capacity 1.
      if (a.weight > shape.capacity[a.place]) clean = false;
    }
    if (!clean) continue;
    std::optional<std::set<std::vector<int>>> expected = explicit_reach(shape);
    // For a net that overflows, kvn_traverse would end the test process, so the oracle has to rule
    // it out first.
    if (!expected) continue;

    net_builder net;
    // The round number keeps the names of the nets in this test apart.
    std::string tag = "rn" + std::to_string(round) + "_";
    for (int p = 0; p < shape.places; ++p) net.place(tag + std::to_string(p), shape.tokens[p], shape.capacity[p]);
    for (int t = 0; t < shape.transitions; ++t) net.transition(tag + "t" + std::to_string(t));
    for (const auto &a : shape.arcs) {
      std::string place = tag + std::to_string(a.place);
      std::string trans = tag + "t" + std::to_string(a.trans);
      if (a.to_place) {
        // The argument order gives the direction: source first, then target.
        net.arc(trans, place, a.weight);
      } else {
        net.arc(place, trans, a.weight);
      }
    }
    kvn_traverse(net.stg, 1);
    // The oracle becomes the union of one cube per enumerated marking, over the variables the
    // traversal created, so it can only be built after kvn_traverse.
    bdd_handle oracle = bdd_const_zero(mgr);
    for (const std::vector<int> &marking : *expected) {
      std::map<std::string, int> values;
      for (int p = 0; p < shape.places; ++p) values[tag + std::to_string(p)] = marking[p];
      bdd_handle cube = marking_of(net, values);
      // The disjunction is a new reference. Both operands are released before oracle takes the new
      // one.
      bdd_handle grown = bdd_disjunction(mgr, oracle, cube);
      bdd_free(mgr, cube);
      bdd_free(mgr, oracle);
      oracle = grown;
    }
    hold(oracle);
    // Compares the complete sets, including the bit encoding of capacity-2 places. The count below
    // is an independent check of the counting itself.
    EXPECT_EQ(net.stg->reachable, oracle) << "round " << round;
    EXPECT_EQ(kvn_reachable_states, static_cast<double>(expected->size())) << "round " << round;
    ++compared;
  }
  // Guards against a generator or filter change that would leave the loop with almost nothing to
  // compare.
  EXPECT_GE(compared, 40);
}

// ---------------------------------------------------------------- counting

TEST_F(TraverseTest, StateCountsNeverUnderflow) {
  // The constant one over 1500 variables stands for 2^1500 states, beyond the range of a double,
  // so the count is returned as a mantissa and a power of two.
  kvn_states_count all = kvn_count_states_exact(mgr, bdd_const_one(mgr), 1500);
  EXPECT_EQ(all.mantissa, 0.5);
  // 0.5 * 2^1501 is 2^1500.
  EXPECT_EQ(all.exp2, 1501);
  EXPECT_EQ(kvn_format_states(all.mantissa, all.exp2).substr(0, 10), "3.507466e+");  // 2^1500
  // The decimal exponent has three digits: 1500 * log10(2) is about 451.5.
  EXPECT_EQ(kvn_format_states(all.mantissa, all.exp2).substr(10), "451");

  // A single marking of 1200 bits: its fraction is 2^-1200.
  std::vector<bdd_handle> vars;
  for (int i = 0; i < 1200; ++i) vars.push_back(kvn_bdd_new_var(("cnt_bit" + std::to_string(i)).c_str(), 1));
  // Fixes all 1200 variables to the binary digits of 5, leaving one assignment. Its fraction would
  // round to zero in a double, and so would the count.
  bdd_handle cube = hold(state_code_cube(1200, 5, vars.data()));
  kvn_states_count single = kvn_count_states_exact(mgr, cube, 1200);
  // The exact count is 1 * 2^0, with nothing lost on the way.
  EXPECT_EQ(single.mantissa, 1.0);
  EXPECT_EQ(single.exp2, 0);
  EXPECT_EQ(kvn_format_states(16.0, 0), "16");
  // 2^1000 fits a double and is written out whole: 302 digits.
  std::string whole = kvn_format_states(std::ldexp(1.0, 1000), 0);
  EXPECT_EQ(whole.size(), 302u);
  EXPECT_EQ(whole.substr(0, 6), "107150");
}

// ---------------------------------------------------------------- through the reader

class ReadTraverseTest : public TsTest {};

// The texts of the benchmark families (the same nets the benchmark
// generator prints).
std::string par_text(int n) {
  std::string inputs, outputs, graph, marking;
  for (int i = 0; i < n; ++i) {
    std::string a = "a" + std::to_string(i), b = "b" + std::to_string(i);
    inputs += " " + a;
    outputs += " " + b;
    // Four arcs per handshake in firing order. The place of each arc is implicit, which is why the
    // marking names it by its two transitions.
    graph += a + "+ " + b + "+\n" + b + "+ " + a + "-\n" + a + "- " + b + "-\n" + b + "- " + a + "+\n";
    marking += " <" + b + "-," + a + "+>";
  }
  return ".model par\n.inputs" + inputs + "\n.outputs" + outputs + "\n.graph\n" + graph + ".marking {" + marking +
         " }\n.end\n";
}

std::string pipe_text(int n) {
  std::vector<std::string> sig = {"r"};
  for (int i = 1; i <= n; ++i) sig.push_back("c" + std::to_string(i));
  sig.push_back("a");
  std::string outputs, graph, marking;
  // Starts at 1 and stops at n, because r and a at the ends are declared as inputs.
  for (int i = 1; i <= n; ++i) outputs += " " + sig[i];
  for (size_t i = 0; i + 1 < sig.size(); ++i) {
    const std::string &x = sig[i], &y = sig[i + 1];
    graph += x + "+ " + y + "+\n" + y + "+ " + x + "-\n" + x + "- " + y + "-\n" + y + "- " + x + "+\n";
    // Every neighbouring pair has its token on the arc from y- to x+, the same start as in
    // add_pipeline.
    marking += " <" + y + "-," + x + "+>";
  }
  return ".model pipe\n.inputs r a\n.outputs" + outputs + "\n.graph\n" + graph + ".marking {" + marking + " }\n.end\n";
}

std::string ring_text(int n) {
  std::string outputs, graph;
  std::vector<std::string> seq;
  // All signals rise in order and then fall in order. For n = 2 the cycle is x0+ x1+ x0- x1-,
  // which has 2n = 4 states because a single token runs through it.
  for (int i = 0; i < n; ++i) seq.push_back("x" + std::to_string(i) + "+");
  for (int i = 0; i < n; ++i) seq.push_back("x" + std::to_string(i) + "-");
  // Skips x0, which is declared as the input.
  for (int i = 1; i < n; ++i) outputs += " x" + std::to_string(i);
  for (size_t i = 0; i < seq.size(); ++i) graph += seq[i] + " " + seq[(i + 1) % seq.size()] + "\n";
  // The token lies on the closing arc from the last falling event to x0+, so all signals start
  // low.
  return ".model ring\n.inputs x0\n.outputs" + outputs + "\n.graph\n" + graph + ".marking {<" + seq.back() + "," +
         seq.front() + ">}\n.end\n";
}

// A ring of places p0 .. p(n-1) through dummies, with the given marking.
std::string place_ring_text(int n, const std::string &marking) {
  std::string dummies, graph;
  for (int i = 0; i < n; ++i) {
    // Places are written explicitly between dummies, so no signal takes part and the states are
    // just the positions of the token.
    dummies += " t" + std::to_string(i);
    graph += "p" + std::to_string(i) + " t" + std::to_string(i) + "\nt" + std::to_string(i) + " p" +
             std::to_string((i + 1) % n) + "\n";
  }
  return ".model r\n.dummy" + dummies + "\n.graph\n" + graph + ".marking { " + marking + " }\n.end\n";
}

TEST_F(ReadTraverseTest, TwoHandshakesFromText) {
  astg *stg = read_stg_text(
      ".model hs\n.inputs a b\n.outputs x y\n.graph\na+ x+\nx+ a-\na- x-\nx- a+\nb+ y+\ny+ b-\nb- y-\ny- b+\n"
      ".marking { <x-,a+> <y-,b+> }\n.end\n");
  kvn_opts.debug = 2;
  testing::internal::CaptureStderr();
  kvn_traverse(stg, 1);
  // The transcript is the same as for the hand-built pair, including the node counts, so the
  // reader has to produce an equivalent net.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "|>   PN reductions ...\n"
            "|>   The PN has been reduced to 2 places and 0 transitions\n"
            "|>   Traversing the STG ...\n"
            "|>     Iter.   1: size(From,Reached) = (    3,    3)  Reachable states =       1\n"
            "|>   Traversal done.\n"
            "|>   Restoring reductions ...\n"
            "|>     Number of reachable states = 16\n"
            "|>     Size of the final BDD: 14\n");
}

TEST_F(ReadTraverseTest, CapacityTwoBufferFromText) {
  astg *stg = read_stg_text(
      ".model buf\n.dummy put get\n.graph\np0 put\nput p1\np1 get\nget p0\n.capacity p0=2 p1=2\n"
      ".marking { p0=2 }\n.end\n");
  kvn_opts.debug = 2;
  testing::internal::CaptureStderr();
  kvn_traverse(stg, 1);
  std::string err = testing::internal::GetCapturedStderr();
  // Checks selected lines of the hand-built buffer's transcript: the untouched net, the last
  // iteration and the final size.
  EXPECT_NE(err.find("|>   The PN has been reduced to 2 places and 2 transitions\n"), std::string::npos);
  EXPECT_NE(err.find("Iter.   3: size(From,Reached) = (    5,    8)  Reachable states =       3\n"), std::string::npos);
  EXPECT_NE(err.find("|>     Size of the final BDD: 8\n"), std::string::npos);
  EXPECT_EQ(kvn_reachable_states, 3.0);
  std::vector<std::string> names;
  for (int i = 0; i < stg->n_marking_vars; ++i) names.push_back(kvn_bdd_var_name(mgr, stg->x_vars[i]));
  EXPECT_EQ(names, (std::vector<std::string>{"p0$0", "p0$1", "p1$0", "p1$1"}));
}

TEST_F(ReadTraverseTest, PlaceRingIsEncodedAsAStateGraph) {
  const int cases[][2] = {{1, 1}, {2, 1}, {3, 2}, {5, 3}};  // places, state variables
  for (const auto &c : cases) {
    astg *stg = read_stg_text(place_ring_text(c[0], "p0"));
    // The reader itself has to recognise a ring with one token as a state graph, since nothing
    // sets the flag here.
    ASSERT_TRUE(stg->is_state_graph);
    kvn_opts.debug = 1;
    testing::internal::CaptureStderr();
    kvn_traverse(stg, 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "|>   Encoding the state graph ...\n");
    EXPECT_EQ(kvn_reachable_states, c[0]);
    ASSERT_EQ(stg->n_marking_vars, c[1]);
    // The bits are named by position, independent of the places they encode.
    for (int i = 0; i < c[1]; ++i)
      EXPECT_EQ(std::string(kvn_bdd_var_name(mgr, stg->x_vars[i])), "sv_" + std::to_string(i));
  }
}

TEST_F(ReadTraverseTest, TwoTokensInARingOverflow) {
  // The second token makes this the parsed counterpart of the overfull ring, and the message must
  // be identical.
  astg *stg = read_stg_text(place_ring_text(3, "p0 p1"));
  EXPECT_EXIT(kvn_traverse(stg, 1), ::testing::ExitedWithCode(1),
              "^\\*\\*\\* FATAL ERROR: \\(Boundedness\\): marking exceeds the capacity for place p0\n$");
}

TEST_F(ReadTraverseTest, FamiliesFromTheirTexts) {
  for (int n : {1, 3, 5}) {
    astg *par = read_stg_text(par_text(n));
    kvn_traverse(par, 1);
    EXPECT_EQ(kvn_reachable_states, std::pow(4.0, n)) << "par " << n;
    astg *pipe = read_stg_text(pipe_text(n));
    kvn_traverse(pipe, 1);
    EXPECT_EQ(kvn_reachable_states, std::pow(2.0, n + 2)) << "pipe " << n;
    // Uses n + 1 signals, so even for n = 1 the ring has x1 as an output and the .outputs line is
    // not empty.
    astg *ring = read_stg_text(ring_text(n + 1));
    kvn_traverse(ring, 1);
    // One token passes n + 1 rising and n + 1 falling events: for n = 3 that is 8 states.
    EXPECT_EQ(kvn_reachable_states, 2.0 * (n + 1)) << "ring " << n + 1;
  }
}

}  // namespace
