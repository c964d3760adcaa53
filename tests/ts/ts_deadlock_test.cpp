// Deadlock detection and traces, connected parts, GER splitting and the
// re-encoding of the state code.
#include <cstdio>
#include <string>
#include <vector>

#include "ts/ts_int.h"
#include "ts_system_fixture.h"

namespace {

// Small nets become transition systems through build_initialized, one operation runs on them, and
// the resulting state counts, transition counts or printed text are compared with values that can
// be worked out by hand. The tests share the globals kvn_opts, kvn_log_file and the BDD manager,
// so a setting left in one of them affects the calls that follow in the same test. After a
// re-encoding, the references are reset, the core BDDs retained and the system reinitialised, in
// that order, before images are taken.
class TsDeadlockTest : public TsTest {
 protected:
  void TearDown() override {
    // A test may leave its log open, as the one-state test does, or stop early at an ASSERT.
    // Clearing the pointer keeps the next test from writing to a closed stream.
    if (kvn_log_file != nullptr) std::fclose(kvn_log_file);
    kvn_log_file = nullptr;
    TsTest::TearDown();
  }
  // Runs the search with a fresh log; returns the result, log text in *log.
  int find(ts *system, std::string *log) {
    // The old pointer is overwritten without being closed, so no log may be open when find is
    // called.
    kvn_log_file = std::tmpfile();
    const int result = ts_find_deadlocks(system);
    // The stream was just written to; C requires a repositioning call such as rewind before it may
    // be read.
    std::rewind(kvn_log_file);
    log->clear();
    // An int is needed to tell EOF from every character value.
    int c;
    while ((c = std::fgetc(kvn_log_file)) != EOF) log->push_back(static_cast<char>(c));
    std::fclose(kvn_log_file);
    kvn_log_file = nullptr;
    return result;
  }
};

// Nothing consumes the token after b+, so the state reached by a+ b+ enables no event.
const char *kDeadlockText =
    ".model dl\n.outputs a b\n.graph\np0 a+\na+ b+\n.marking { p0 }\n.end\n";
// a+ needs tokens in both p0 and p1, but p1 never gets one. The search therefore ends in the
// initial state, where there is no trace to print and a different message is expected.
const char *kInitialDeadlockText =
    ".model d0\n.outputs a\n.graph\np0 a+\np1 a+\n.marking { p0 }\n.end\n";
// x/1 and x/2 become one event x that fires in two separate states, and likewise for y. This gives
// two events with two excitation regions each, which the splitting tests build on.
const char *kCycleText =
    ".model cyc\n.dummy x y\n.graph\np0 x/1\nx/1 p1\np1 y/1\ny/1 p2\np2 x/2\nx/2 p3\np3 y/2\ny/2 p0\n"
    ".marking { p0 }\n.end\n";

TEST_F(TsDeadlockTest, TracesGoToTheLog) {
  struct row {
    const char *text;
    const char *log;
  };
  // Two ways of three steps into the deadlock: the lower event index wins
  // at every layer (events are numbered in order of first appearance).
  const std::string head = ".model alt\n.outputs a b c d e\n.graph\n";
  // c+ and d+ both feed p3, and e+ takes that token without producing another. Both branches thus
  // meet in the same deadlock after three steps.
  const std::string tail = "c+ p3\nd+ p3\np3 e+\na+ p1\nb+ p2\n.marking { p0 }\n.end\n";
  // Naming a+ before b+ gives a+ the lower index, so the expected trace is a+ c+ e+. The other
  // text swaps the order of the same arcs and expects b+ d+ e+.
  const std::string a_first = head + "p0 a+ b+\np1 c+\np2 d+\n" + tail;
  const std::string b_first = head + "p0 b+ a+\np2 d+\np1 c+\n" + tail;
  // The rows store raw pointers into a_first and b_first, so both strings must stay alive and
  // unchanged while the rows are used.
  const std::vector<row> rows = {
      {kDeadlockText, "Error: There are deadlock states in the system.\nTrace of events to a deadlock state:\n a+ b+\n"},
      {kInitialDeadlockText, "Error: There are deadlock states in the system.\nThe initial state is a deadlock.\n"},
      {a_first.c_str(), "Error: There are deadlock states in the system.\nTrace of events to a deadlock state:\n a+ c+ e+\n"},
      {b_first.c_str(), "Error: There are deadlock states in the system.\nTrace of events to a deadlock state:\n b+ d+ e+\n"},
      {kC2Text, ""},
  };
  for (const row &r : rows) {
    ts *system = build_initialized(read_and_traverse(r.text));
    std::string log;
    // The expected result follows from the expected log: an empty log means 0, any text means 1.
    EXPECT_EQ(find(system, &log), r.log[0] != '\0' ? 1 : 0) << r.text;
    EXPECT_EQ(log, r.log) << r.text;
  }
}

TEST_F(TsDeadlockTest, DeadSwitchesTheSearchOffAndNoLogWritesNothing) {
  ts *system = build_initialized(read_and_traverse(kDeadlockText));
  // The net does deadlock, so a result of 0 here can only come from the option. It is switched
  // back below because the second half needs the search to run.
  kvn_opts.dead = true;
  std::string log;
  EXPECT_EQ(find(system, &log), 0);
  EXPECT_EQ(log, "");
  kvn_opts.dead = false;
  // find has closed its log and cleared the pointer, so the next call runs without a log and must
  // still report the deadlock through its result.
  ASSERT_EQ(kvn_log_file, nullptr);
  EXPECT_EQ(ts_find_deadlocks(system), 1);
}

// The 4-cycle s0 -x-> s1 -y-> s2 -x-> s3 -y-> s0.
struct cycle {
  ts *system;
  int x, y;
  // s[i] is the state reached from the initial one after i steps, each entry holding its own
  // reference.
  bdd_handle s[4];
};

cycle make_cycle() {
  bdd_mgr *mgr = kvn_bdd_mgr;
  cycle c;
  c.system = build_initialized(read_and_traverse(kCycleText));
  c.x = event_named(c.system, "x");
  c.y = event_named(c.system, "y");
  c.s[0] = bdd_retain(mgr, c.system->initial);
  // Odd steps fire x and even steps fire y: s1 comes from x, s2 from y, s3 from x. The relation of
  // x covers both of its transitions, but starting from a single state only one of them applies.
  for (int i = 1; i < 4; ++i) c.s[i] = tr_image(mgr, c.system->fwd_parts[i % 2 ? c.x : c.y], c.s[i - 1]);
  return c;
}

// Takes the parts off the list one by one until it is empty, then destroys the bare list; the null
// argument means no item is freed there. The references pass to the returned vector.
std::vector<bdd_handle> parts_of(ts *system, bdd_handle set) {
  std::vector<bdd_handle> out;
  lsList parts = ts_connected_parts(system, set);
  lsGeneric item;
  while (lsDelBegin(parts, &item) == LS_OK) out.push_back(static_cast<bdd_handle>(item));
  lsDestroy(parts, nullptr);
  return out;
}

TEST_F(TsDeadlockTest, ConnectedPartsAreUndirectedInsideTheSet) {
  cycle c = make_cycle();
  ASSERT_EQ(count_states(c.system, c.system->reachable), 4.0);
  bdd_handle s02 = bdd_disjunction(mgr, c.s[0], c.s[2]);
  bdd_handle s01 = bdd_disjunction(mgr, c.s[0], c.s[1]);
  bdd_handle s123 = bdd_disjunction(mgr, s01, c.s[2]);
  ts_replace(mgr, &s123, bdd_disjunction(mgr, s123, c.s[3]));
  // The first operand is the one negated, so this removes s0 from the full cycle and leaves s1, s2
  // and s3.
  ts_replace(mgr, &s123, kvn_bdd_and_not(mgr, c.s[0], s123));

  std::vector<bdd_handle> parts = parts_of(c.system, s02);
  ASSERT_EQ(parts.size(), 2U) << "joined only through s1 and s3, outside the set";
  // Both orders are accepted because the test fixes only which parts exist. Comparing handles
  // compares sets, since equal functions share one BDD in a manager.
  EXPECT_TRUE((parts[0] == c.s[0] && parts[1] == c.s[2]) || (parts[0] == c.s[2] && parts[1] == c.s[0]));
  parts = parts_of(c.system, s01);
  ASSERT_EQ(parts.size(), 1U);
  EXPECT_EQ(parts[0], s01);
  parts = parts_of(c.system, s123);  // s1 - s2 forward, s3 - s2 backward
  ASSERT_EQ(parts.size(), 1U);
  EXPECT_EQ(parts[0], s123);
  EXPECT_EQ(parts_of(c.system, c.s[3]), std::vector<bdd_handle>{c.s[3]});
  // An empty set gives no parts at all, not one empty part.
  EXPECT_TRUE(parts_of(c.system, bdd_const_zero(mgr)).empty());
}

// A ring of eight states, t1 .. t8 numbered against the ring's direction
// (t8 fires first), so that the events' order runs backwards along it and
// a part grows over several sweeps.
TEST_F(TsDeadlockTest, ConnectedPartsAlongALongRing) {
  std::string text = ".model ring\n.dummy t1 t2 t3 t4 t5 t6 t7 t8\n.graph\n";
  for (int i = 8; i >= 1; --i) {
    // Transition ti leads from place 8 - i to the next one: t8 goes from p0 to p1, and t1 closes
    // the ring from p7 to p0.
    const int from = 8 - i, to = (9 - i) % 8;
    text += "p" + std::to_string(from) + " t" + std::to_string(i) + "\nt" + std::to_string(i) + " p" +
            std::to_string(to) + "\n";
  }
  text += ".marking { p0 }\n.end\n";
  ts *system = build_initialized(read_and_traverse(text.c_str()));
  ASSERT_EQ(count_states(system, system->reachable), 8.0);
  std::vector<bdd_handle> s{bdd_retain(mgr, system->initial)};
  // Stops before t1, whose image would be s0 again. Afterwards s[k] is the state k steps from the
  // start, for k from 0 to 7.
  for (int i = 8; i > 1; --i) {
    const int e = event_named(system, ("t" + std::to_string(i)).c_str());
    s.push_back(tr_image(mgr, system->fwd_parts[e], s.back()));
  }
  // Builds the union of the listed states, starting from the empty set.
  auto states = [&](std::initializer_list<int> indices) {
    bdd_handle set = bdd_const_zero(mgr);
    for (int i : indices) ts_replace(mgr, &set, bdd_disjunction(mgr, set, s[static_cast<size_t>(i)]));
    return set;
  };
  // Both relations must still be absent here, or finding them set after the call would not show
  // that the call made them.
  ASSERT_EQ(system->fwd_all, nullptr);
  ASSERT_EQ(system->bwd_all, nullptr);

  std::vector<bdd_handle> parts = parts_of(system, states({1, 2, 3, 5, 6, 7}));
  ASSERT_EQ(parts.size(), 2U) << "cut at s0 and s4";
  bdd_handle low = states({1, 2, 3}), high = states({5, 6, 7});
  EXPECT_TRUE((parts[0] == low && parts[1] == high) || (parts[0] == high && parts[1] == low));
  EXPECT_NE(system->fwd_all, nullptr) << "the combined relations are made as the parts are found";
  EXPECT_NE(system->bwd_all, nullptr);

  // Only s0 is left out, so t7 down to t2 still join s1 to s7.
  bdd_handle path = states({1, 2, 3, 4, 5, 6, 7});
  EXPECT_EQ(parts_of(system, path), std::vector<bdd_handle>{path}) << "seven states joined end to end";
  bdd_handle all = states({0, 1, 2, 3, 4, 5, 6, 7});
  EXPECT_EQ(parts_of(system, all), std::vector<bdd_handle>{all});
}

TEST_F(TsDeadlockTest, SplitGersGivesEachPartItsOwnEvent) {
  cycle c = make_cycle();
  kvn_opts.debug = 1;
  testing::internal::CaptureStderr();
  ts_split_gers(c.system, 0);
  // The second line appears only when something was split; the repeated call below prints just the
  // first.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "|>   Splitting GERs ...\n|>   Reinitializing the TS ...\n");
  ASSERT_EQ(c.system->n_events, 4);
  std::vector<std::string> names;
  for (int e = 0; e < 4; ++e) {
    std::string text;
    ts_format_event(text, c.system, e);
    names.push_back(text);
    EXPECT_EQ(c.system->events[e].ger_connected, 1);
    // Each event started with two regions of one state, so after the split each of the four has
    // one state and one transition.
    EXPECT_EQ(count_states(c.system, ts_event_er(c.system, e)), 1.0) << text;
    EXPECT_EQ(count_pairs(c.system, c.system->firing[e]), 1.0) << text;
  }
  // The original event keeps one part and its index, and the other part goes to an event appended
  // at the end. Hence x and y stay at 0 and 1 while the new instances follow.
  EXPECT_EQ(names, (std::vector<std::string>{"x", "y", "x/1", "y/1"}));

  testing::internal::CaptureStderr();
  ts_split_gers(c.system, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "|>   Splitting GERs ...\n") << "nothing left to split";
  EXPECT_EQ(c.system->n_events, 4);
}

TEST_F(TsDeadlockTest, SplitGersSkipsStateSignalsKeptAndDeadEvents) {
  cycle c = make_cycle();
  c.system->events[c.x].sig_type = ASTG_STATE_SIGNAL;
  c.system->events[c.y].keep = 1;
  // Creates y/1 without moving any transition to it, so its excitation region is empty.
  const int dead = ts_new_event(c.system, c.y);
  // With 1 as the second argument the kept event y is left alone; the later call with 0 does split
  // it. The state signal x is skipped in both calls.
  ts_split_gers(c.system, 1);
  EXPECT_EQ(c.system->n_events, 3) << "nothing split";
  EXPECT_EQ(c.system->events[c.x].ger_connected, 0);
  EXPECT_EQ(c.system->events[c.y].ger_connected, 0);
  EXPECT_EQ(c.system->events[dead].ger_connected, 0) << "an empty region is not marked";

  kvn_opts.debug = 2;
  testing::internal::CaptureStderr();
  ts_split_gers(c.system, 0);  // y now splits
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("|>     y:\n|>       2 excitation regions\n"), std::string::npos) << err;
  // The number is 2 because the dead event already took y/1.
  EXPECT_NE(err.find("|>     New event y/2 created\n"), std::string::npos) << err;
  EXPECT_EQ(c.system->n_events, 4);
  EXPECT_EQ(c.system->events[c.x].ger_connected, 0);
}

// A net of dummy transitions: p0 (marked) hands its token to one of the
// places in `others` and takes it back.
struct star {
  net_builder net;
  ts *system;
};

star make_star(const std::vector<std::string> &others) {
  star s;
  s.net.place("p0", 1);
  for (const std::string &p : others) {
    s.net.place(p);
    s.net.transition("t" + p);
    s.net.transition("u" + p);
    // Each place in others adds a two-step loop through p0 and one more state. Four places give
    // five states and eight events with one transition each.
    s.net.chain({"p0", "t" + p, p, "u" + p, "p0"});
  }
  kvn_traverse(s.net.stg, 1);
  s.system = build_initialized(s.net.stg);
  return s;
}

std::vector<double> pair_counts(ts *system) {
  std::vector<double> out;
  // Counts are listed by event index, so comparing two results also requires that the events kept
  // their numbers in between.
  for (int e = 0; e < system->n_events; ++e) out.push_back(count_pairs(system, system->firing[e]));
  return out;
}

size_t occurrences(const std::string &text, const std::string &word) {
  size_t n = 0;
  // The search resumes one character further on, so overlapping matches count too.
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

TEST_F(TsDeadlockTest, ReencodeDropsADependentVariableAndLogEncodesAOneHotGroup) {
  star s = make_star({"pa", "pb", "pc", "pd"});
  ts *system = s.system;
  ASSERT_EQ(system->n_marking_vars, 5);
  ASSERT_EQ(count_states(system, system->reachable), 5.0);
  const std::vector<double> before = pair_counts(system);

  kvn_opts.debug = 2;
  testing::internal::CaptureStderr();
  ts_reencode(system);
  const std::string err = testing::internal::GetCapturedStderr();
  // Exactly one of the five places is marked in any state, so one bit follows from the other four
  // and can go. Looking back from position 0 makes rfind a test for a prefix.
  EXPECT_EQ(err.rfind("|>   Reencoding the TS ...\n|>     5 -> 4 variables (BDD size: ", 0), 0U) << err;
  EXPECT_EQ(occurrences(err, "Log-encoding"), 1U) << err;
  // At most one of the three bits is set, which leaves four combinations including none, and two
  // variables can code these. With the untouched fourth bit that makes 4 - 3 + 2 = 3 variables for
  // five states.
  EXPECT_NE(err.find("|>     Log-encoding: 3 -> 2 variables\n|>     New BDD size: "), std::string::npos);
  EXPECT_NE(err.find("|>     States encoded with 3 variables\n|>     Size of the final BDD: "), std::string::npos);

  EXPECT_EQ(system->n_marking_vars, 3);
  EXPECT_EQ(system->n_state_vars, 3);
  // The variable array is ended by a null entry, which has to move down with the new count.
  EXPECT_EQ(system->x_vars[3], nullptr);
  EXPECT_EQ(count_states(system, system->reachable), 5.0);
  EXPECT_EQ(count_states(system, system->initial), 1.0);
  EXPECT_EQ(pair_counts(system), before);

  // The caller's sequence: reset, retake, reinitialise; the images agree.
  kvn_opts.debug = 0;
  bdd_reset_refs(mgr);
  ts_retain_core_bdds(system);
  ts_reinitialize(system);
  bdd_handle next = ts_image(system, system->initial);
  // From p0 each of the four t transitions leads to its own place. Going back from those four
  // states gives only p0, hence the comparison with the initial state below.
  EXPECT_EQ(count_states(system, next), 4.0);
  bdd_handle back = ts_pre_image(system, next);
  EXPECT_EQ(back, system->initial);
  bdd_free(mgr, next);
  bdd_free(mgr, back);
}

TEST_F(TsDeadlockTest, ReencodeWithSmallWindowsOnlyDropsDependentVariables) {
  kvn_opts.cl = 2;
  star s = make_star({"pa", "pb", "pc", "pd"});
  kvn_opts.debug = 2;
  testing::internal::CaptureStderr();
  ts_reencode(s.system);
  EXPECT_EQ(occurrences(testing::internal::GetCapturedStderr(), "Log-encoding"), 0U);
  // Without log-encoding the count stops at four: five places less the dependent one.
  EXPECT_EQ(s.system->n_marking_vars, 4);
  EXPECT_EQ(count_states(s.system, s.system->reachable), 5.0);
}

TEST_F(TsDeadlockTest, ReencodeOfComplementaryPlacesAndOfOneState) {
  star two = make_star({"q"});  // p0 marked exactly when q is not
  ASSERT_EQ(two.system->n_marking_vars, 2);
  ts_reencode(two.system);
  EXPECT_EQ(two.system->n_marking_vars, 1);
  EXPECT_EQ(count_states(two.system, two.system->reachable), 2.0);
  EXPECT_EQ(pair_counts(two.system), (std::vector<double>{1.0, 1.0}));

  // t needs a token in q, and only t could have led anywhere, so the initial marking is the whole
  // state space.
  net_builder net;  // one reachable state: t never fires
  net.place("p", 1);
  net.place("q");
  net.transition("t");
  net.arc("q", "t");
  net.arc("t", "p");
  kvn_traverse(net.stg, 1);
  ts *one = build_initialized(net.stg);
  ts_reencode(one);
  // A single state needs no variable to tell it apart. The terminator then sits at index 0, and
  // the reachable set is the constant one.
  EXPECT_EQ(one->n_marking_vars, 0);
  EXPECT_EQ(one->n_state_vars, 0);
  EXPECT_EQ(one->x_vars[0], nullptr);
  EXPECT_EQ(one->reachable, bdd_const_one(mgr));
  EXPECT_EQ(ts_remove_dead_events(one), 1);
  bdd_reset_refs(mgr);
  ts_retain_core_bdds(one);
  ts_reinitialize(one);
  EXPECT_EQ(one->n_events, 0);
  // Opened directly instead of through find, so TearDown closes it.
  kvn_log_file = std::tmpfile();
  EXPECT_EQ(ts_find_deadlocks(one), 1) << "the one state enables nothing";
}

TEST_F(TsDeadlockTest, EncodeIntegerSpellsTheValueFromTheFirstVariableUp) {
  bdd_handle v0 = kvn_bdd_new_var("enc_a", 1);
  bdd_handle v1 = kvn_bdd_new_var("enc_b", 1);
  bdd_handle v2 = kvn_bdd_new_var("enc_c", 1);
  bdd_handle vars[4] = {v0, v1, v2, nullptr};
  // 5 is 101 in binary: v0 and v2 are set and v1 is clear, which is the cube built by hand below.
  bdd_handle five = bdd_encode_integer(vars, 5);
  bdd_handle expected = bdd_conjunction(mgr, v0, v2);
  ts_replace(mgr, &expected, kvn_bdd_and_not(mgr, v1, expected));
  EXPECT_EQ(five, expected);
  bdd_handle zero_code = bdd_encode_integer(vars, 0);
  // The code of 0 has every variable false, so v0 and v1 are excluded together and v2 afterwards.
  bdd_handle none = bdd_negated_disjunction(mgr, v0, v1);
  ts_replace(mgr, &none, kvn_bdd_and_not(mgr, v2, none));
  EXPECT_EQ(zero_code, none);
  for (bdd_handle f : {five, expected, zero_code, none}) bdd_free(mgr, f);
  // 8 is 1000 in binary and needs a fourth variable, but the null entry ends the array after
  // three.
  EXPECT_EXIT(bdd_encode_integer(vars, 8), testing::ExitedWithCode(1),
              "INTERNAL ERROR: integer -- not enough bdd variables");
}

}  // namespace
