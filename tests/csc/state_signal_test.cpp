// State signals: creation (name, record, variables, dead events, message),
// dropping (everything undone, the name kept) and insertion of a partition.
#include <ostream>
#include <string>
#include <vector>

#include "csc/csc_int.h"
#include "state_coding_fixture.h"

namespace {

class StateSignalTest : public TsTest {
 protected:
  void SetUp() override {
    TsTest::SetUp();
    csc_name_counter = 0;
    csc_map_name_counter = 0;
    kvn_csc_solved = 0;
  }
  void TearDown() override {
    kvn_csc_solved = 0;
    TsTest::TearDown();
  }
  // csc_new_state_signal with what it wrote on standard error.
  astg_signal *new_signal(ts *system, std::string *message) {
    testing::internal::CaptureStderr();
    astg_signal *signal = csc_new_state_signal(system);
    *message = testing::internal::GetCapturedStderr();
    return signal;
  }
};

// The counts and lists that creation changes and dropping restores.
struct ts_shape {
  int n_events, n_state_vars, n_signal_vars, n_signals, n_internals;
  bool operator==(const ts_shape &) const = default;
};
ts_shape shape_of(ts *system) {
  return {system->n_events, system->n_state_vars, system->n_signal_vars, lsLength(system->signals),
          lsLength(system->internals)};
}

astg_signal *last_item(lsList list) {
  lsGeneric item = nullptr;
  lsLastItem(list, &item, LS_NH);
  return static_cast<astg_signal *>(item);
}

TEST_F(StateSignalTest, NewSignalIsAnUncommittedLastSignalWithTwoDeadEvents) {
  ts *system = state_coding_ts(kRingText);
  const ts_shape before = shape_of(system);
  bdd_handle reachable = system->reachable;
  std::string message;
  astg_signal *signal = new_signal(system, &message);
  EXPECT_EQ(message, "Adding state signal: csc0\n");
  EXPECT_STREQ(signal->name, "csc0");
  EXPECT_EQ(signal->type, ASTG_STATE_SIGNAL);
  EXPECT_EQ(signal->init_value, 0);
  EXPECT_EQ(signal->inserted, 1);
  EXPECT_EQ(signal->enc_state, 1);
  EXPECT_EQ(signal->impl_with, nullptr);
  EXPECT_EQ(signal->impl_without, nullptr);
  EXPECT_EQ(last_item(system->signals), signal);
  EXPECT_EQ(last_item(system->internals), signal);
  astg_symbol *symbol = nullptr;
  ASSERT_TRUE(signal_table_lookup("csc0", &symbol));
  EXPECT_EQ(symbol->kind, ASTG_SYMBOL_SIGNAL);
  EXPECT_EQ(symbol->object, signal);

  // Variables: the last signal variable, instances at consecutive positions.
  EXPECT_EQ(shape_of(system),
            (ts_shape{before.n_events + 2, before.n_state_vars + 1, before.n_signal_vars + 1, before.n_signals + 1,
                      before.n_internals + 1}));
  const int k = before.n_signal_vars;
  ASSERT_EQ(signal->var_index, k);
  bdd_handle x = system->sig_x_vars[k];
  EXPECT_EQ(system->sig_x_vars[k + 1], nullptr);
  EXPECT_EQ(bdd_if_position(mgr, system->sig_y_vars[k]), bdd_if_position(mgr, x) + 1);
  EXPECT_EQ(bdd_if_position(mgr, system->sig_z_vars[k]), bdd_if_position(mgr, x) + 2);
  EXPECT_STREQ(kvn_bdd_var_name(mgr, x), "csc0");
  // The association of the present signal variables now holds x.
  int previous = bdd_assoc(mgr, system->assoc_sig_x);
  EXPECT_EQ(hold(bdd_quantify_exists(mgr, x)), bdd_const_one(mgr));
  bdd_assoc(mgr, previous);

  // Events: rising then falling, last, never firing.
  const int n = before.n_events;
  EXPECT_EQ(event_indices(signal->events), (std::vector<int>{n, n + 1}));
  for (int e : {n, n + 1}) {
    const ts_event &event = system->events[e];
    EXPECT_EQ(event.signal, signal);
    EXPECT_EQ(event.type, e == n ? ASTG_RISING : ASTG_FALLING);
    EXPECT_EQ(event.sig_type, ASTG_STATE_SIGNAL);
    EXPECT_EQ(event.index, 0);
    EXPECT_EQ(event.slow, 0);
    EXPECT_EQ(event.delayable, 1);
    EXPECT_EQ(system->firing[e], bdd_const_zero(mgr));
    EXPECT_NE(system->fwd_parts[e], nullptr);
    EXPECT_EQ(ts_event_er(system, e), bdd_const_zero(mgr));
  }
  EXPECT_EQ(system->firing[n + 2], nullptr);
  EXPECT_EQ(labels_of(system)[n], "csc0+");
  EXPECT_EQ(labels_of(system)[n + 1], "csc0-");
  int value = -1;
  EXPECT_TRUE(st_lookup_int(system->event_names, "csc0+", &value));
  EXPECT_EQ(value, 0);
  EXPECT_TRUE(st_lookup_int(system->event_names, "csc0-", &value));
  // The state space is untouched and its images keep the new variable.
  EXPECT_EQ(system->reachable, reachable);
  bdd_handle low = hold(kvn_bdd_and_not(mgr, x, system->reachable));
  EXPECT_EQ(hold(ts_image(system, low)), hold(kvn_bdd_and_not(mgr, x, hold(ts_image(system, system->reachable)))));
}

TEST_F(StateSignalTest, DropUndoesCreationAndTheNextNameMovesOn) {
  ts *system = state_coding_ts(kRingText);
  const ts_shape before = shape_of(system);
  const std::vector<std::string> labels = labels_of(system);
  std::string message;
  astg_signal *signal = new_signal(system, &message);
  csc_drop_state_signal(system);
  EXPECT_EQ(shape_of(system), before);
  EXPECT_EQ(labels_of(system), labels);
  EXPECT_EQ(system->sig_x_vars[before.n_signal_vars], nullptr);
  EXPECT_EQ(system->firing[before.n_events], nullptr);
  for (int e = 0; e < system->n_events; ++e) EXPECT_NE(system->events[e].signal, signal);
  EXPECT_NE(last_item(system->signals), signal);
  // The name stays taken and readable through the table.
  astg_symbol *symbol = nullptr;
  ASSERT_TRUE(signal_table_lookup("csc0", &symbol));
  EXPECT_STREQ(static_cast<astg_signal *>(symbol->object)->name, "csc0");

  astg_signal *next = new_signal(system, &message);
  EXPECT_EQ(message, "Adding state signal: csc1\n");
  EXPECT_EQ(next->var_index, before.n_signal_vars);
  EXPECT_EQ(system->n_events, before.n_events + 2);
}

TEST_F(StateSignalTest, DropFindsEventsThatMovedBelowTheSignal) {
  // Events of the signal that are no longer the last ones are found too.
  ts *system = state_coding_ts(kRingText);
  const std::vector<std::string> labels = labels_of(system);
  std::string message;
  new_signal(system, &message);
  ts_delete_event(system, 0);  // the falling state-signal event takes index 0
  ASSERT_EQ(labels_of(system)[0], "csc0-");
  csc_drop_state_signal(system);
  EXPECT_EQ(system->n_events, static_cast<int>(labels.size()) - 1);
  for (const std::string &label : labels_of(system)) EXPECT_EQ(label.find("csc0"), std::string::npos);
}

TEST_F(StateSignalTest, NamesSkipTakenOnesAndFollowTheMapFlag) {
  ts *system = state_coding_ts(
      ".model r\n.inputs a\n.outputs csc0\n.graph\n"
      "a+ csc0+\ncsc0+ a-\na- csc0-\ncsc0- a+\n.marking { <csc0-,a+> }\n.end\n");
  std::string message;
  astg_signal *first = new_signal(system, &message);
  EXPECT_EQ(message, "Adding state signal: csc1\n");
  EXPECT_STREQ(first->name, "csc1");
  EXPECT_EQ(csc_name_counter, 2);
  kvn_csc_solved = 1;
  astg_signal *mapped = new_signal(system, &message);
  EXPECT_EQ(message, "Adding signal for technology mapping: map0\n");
  EXPECT_STREQ(mapped->name, "map0");
  EXPECT_EQ(csc_map_name_counter, 1);
  EXPECT_EQ(csc_name_counter, 2);
  EXPECT_EQ(mapped->var_index, first->var_index + 1);
}

// Insertion on the ring, s0 = initial and s(k+1) = img(s(k)).
class InsertSignalTest : public StateSignalTest {
 protected:
  void SetUp() override {
    StateSignalTest::SetUp();
    system = state_coding_ts(kRingText);
    s = cycle_states(system, 4);
    for (bdd_handle f : s) hold(f);
    old_reachable = hold(bdd_retain(mgr, system->reachable));
    std::string message;
    signal = new_signal(system, &message);
    x = system->sig_x_vars[signal->var_index];
  }
  // The states of the ring with the signal low / high.
  bdd_handle low(int k) { return hold(kvn_bdd_and_not(mgr, x, s[k])); }
  bdd_handle high(int k) { return hold(bdd_conjunction(mgr, s[k], x)); }
  bdd_handle set(const std::vector<int> &which) { return hold(union_of(s, which)); }
  void insert(const std::vector<int> &s0, const std::vector<int> &s1, const std::vector<int> &sup,
              const std::vector<int> &sdown) {
    csc_insert_partition(system, signal, set(s0), set(s1), set(sup), set(sdown));
  }
  // The successors through event e alone.
  bdd_handle image(int e, bdd_handle from) { return hold(tr_image(mgr, system->fwd_parts[e], from)); }

  ts *system = nullptr;
  std::vector<bdd_handle> s;
  bdd_handle old_reachable = nullptr;
  astg_signal *signal = nullptr;
  bdd_handle x = nullptr;
};

TEST_F(InsertSignalTest, WholeSpaceAsS0DeletesBothEventsAndKeepsTheSignalLow) {
  insert({0, 1, 2, 3}, {}, {}, {});
  EXPECT_EQ(system->n_events, 4);
  EXPECT_TRUE(event_indices(signal->events).empty());
  for (int e = 0; e < 4; ++e) EXPECT_NE(system->events[e].signal, signal);
  EXPECT_EQ(system->reachable, hold(kvn_bdd_and_not(mgr, x, old_reachable)));
  EXPECT_EQ(count_states(system, system->reachable), 4.0);
  EXPECT_EQ(signal->type, ASTG_INTERNAL);
  EXPECT_EQ(system->initial, low(0));
}

TEST_F(InsertSignalTest, PartitionThatSolvesTheConflictMakesASixStateCycle) {
  // Rise between b+ and b-, fall between a- and a+: codes (a, b, csc0)
  // 000 100 110 111 101 001 are all different.
  const int n = system->n_events - 2;
  insert({1}, {3}, {2}, {0});
  ts_reinitialize(system);
  EXPECT_EQ(system->n_events, n + 2);
  EXPECT_EQ(signal->type, ASTG_INTERNAL);
  EXPECT_EQ(system->events[n].sig_type, ASTG_INTERNAL);
  EXPECT_EQ(system->events[n + 1].sig_type, ASTG_INTERNAL);
  EXPECT_EQ(count_states(system, system->reachable), 6.0);
  EXPECT_EQ(system->initial, low(0));
  EXPECT_EQ(ts_event_er(system, n), low(2));
  EXPECT_EQ(ts_event_er(system, n + 1), high(0));
  // Walking the cycle from the initial state visits every state once.
  const std::vector<bdd_handle> order = {low(0), low(1), low(2), high(2), high(3), high(0)};
  bdd_handle at = system->initial;
  for (size_t k = 1; k <= order.size(); ++k) {
    at = hold(ts_image(system, at));
    EXPECT_EQ(at, order[k % order.size()]) << k;
  }
  // b- leaves Sup only once the signal is high; a+ leaves Sdown only low.
  EXPECT_EQ(ts_event_er(system, event_named(system, "b-")), high(2));
  EXPECT_EQ(ts_event_er(system, event_named(system, "a+")), low(0));
}

TEST_F(InsertSignalTest, StraightMovesBetweenS0AndS1AreLost) {
  insert({0, 1}, {2, 3}, {}, {});
  EXPECT_EQ(system->n_events, 4);
  EXPECT_EQ(system->firing[event_named(system, "b+")], bdd_const_zero(mgr));
  EXPECT_EQ(system->firing[event_named(system, "a-")], bdd_const_zero(mgr));
  EXPECT_EQ(ts_event_er(system, event_named(system, "a+")), low(0));
  EXPECT_EQ(ts_event_er(system, event_named(system, "b-")), high(2));
}

TEST_F(InsertSignalTest, EmptySupDeletesTheRisingEventAndTheFallingOneTakesItsIndex) {
  const int n = system->n_events - 2;
  insert({3}, {0, 1}, {}, {2});
  EXPECT_EQ(system->n_events, n + 1);
  EXPECT_EQ(labels_of(system)[n], "csc0-");
  EXPECT_EQ(event_indices(signal->events), (std::vector<int>{n}));
  // The initial state lies in S1: the signal starts high.
  EXPECT_EQ(system->initial, high(0));
  EXPECT_EQ(ts_event_er(system, n), high(2));
  EXPECT_EQ(image(n, high(2)), low(2));
}

TEST_F(InsertSignalTest, EmptySdownDeletesTheFallingEvent) {
  const int n = system->n_events - 2;
  insert({0, 1}, {3}, {2}, {});
  EXPECT_EQ(system->n_events, n + 1);
  EXPECT_EQ(labels_of(system)[n], "csc0+");
  EXPECT_EQ(ts_event_er(system, n), low(2));
}

TEST_F(InsertSignalTest, ForbiddenMovesBetweenTheExcitationSetsAreCut) {
  // Sup = {s0, s1}, Sdown = {s2, s3}: b+ would move from Sup into Sdown and
  // a- from Sdown into Sup; they keep only the moves with the signal past
  // its switch (high out of Sup, low out of Sdown).
  insert({}, {}, {0, 1}, {2, 3});
  EXPECT_EQ(count_states(system, system->reachable), 8.0);
  EXPECT_EQ(ts_event_er(system, event_named(system, "b+")), high(1));
  EXPECT_EQ(ts_event_er(system, event_named(system, "a-")), low(3));
  EXPECT_EQ(ts_event_er(system, event_named(system, "a+")), hold(bdd_retain(mgr, s[0])));
  EXPECT_EQ(system->initial, low(0));
}

TEST_F(InsertSignalTest, BlockOfTheWholeSpaceLeavesTheSignalLowWithoutEvents) {
  const int n = system->n_events - 2;
  CSC_REG *whole = csc_reg_new(system, old_reachable);
  csc_insert_signal(whole, signal);
  csc_reg_free(whole);
  EXPECT_EQ(system->n_events, n);
  EXPECT_EQ(system->reachable, hold(kvn_bdd_and_not(mgr, x, old_reachable)));
  EXPECT_EQ(signal->type, ASTG_INTERNAL);
}

TEST_F(InsertSignalTest, BlockOfTwoStatesSolvesTheRingConflict) {
  // B = {s1, s2}: Sup = {s2} (b- leaves B), Sdown = {s0} (a+ enters B),
  // S0 = {s1}, S1 = {s3}; codes (a, b, csc0) all different afterwards.
  const int n = system->n_events - 2;
  CSC_REG *block = csc_reg_new(system, set({1, 2}));
  csc_insert_signal(block, signal);
  csc_reg_free(block);
  ts_reinitialize(system);
  EXPECT_EQ(system->n_events, n + 2);
  EXPECT_EQ(count_states(system, system->reachable), 6.0);
  EXPECT_EQ(ts_event_er(system, n), low(2));
  EXPECT_EQ(ts_event_er(system, n + 1), high(0));
  EXPECT_EQ(system->initial, low(0));
  bdd_handle codes = hold(ts_project_signals(system, system->reachable));
  EXPECT_EQ(std::ldexp(static_cast<double>(bdd_sat_fraction(mgr, codes)), system->n_signal_vars), 6.0);
}

TEST_F(InsertSignalTest, SetsThatAreNoPartitionAreRefused) {
  EXPECT_EXIT(insert({0, 1}, {1, 2, 3}, {}, {}), testing::ExitedWithCode(1),
              "INTERNAL ERROR: csc_insert_signal: the insertion sets do not partition the reachable states");
  EXPECT_EXIT(insert({0, 1}, {2}, {}, {}), testing::ExitedWithCode(1), "do not partition");
}

// The firing relation of every other event comes out as its old relation
// within the restriction written whole: both signal values kept, source and
// target reachable in the new space, and no move from Sdown into Sup with
// the signal high nor from Sup into Sdown with it low. Run with the
// restriction conjoined in pieces (the normal way) and whole.
struct restriction_case {
  std::vector<int> s0, s1, sup, sdown;
  bool whole;
};
void PrintTo(const restriction_case &c, std::ostream *out) {
  auto list = [out](const char *name, const std::vector<int> &states) {
    *out << name << " {";
    for (int k : states) *out << ' ' << k;
    *out << " } ";
  };
  list("S0", c.s0);
  list("S1", c.s1);
  list("Sup", c.sup);
  list("Sdown", c.sdown);
  *out << (c.whole ? "whole" : "pieces");
}

class InsertRestrictionTest : public InsertSignalTest, public testing::WithParamInterface<restriction_case> {
 protected:
  void TearDown() override {
    csc_insert_whole_restriction = false;
    InsertSignalTest::TearDown();
  }
};

TEST_P(InsertRestrictionTest, OtherEventsFireWithinTheWholeRestriction) {
  const restriction_case &c = GetParam();
  const int n = system->n_events - 2;
  std::vector<bdd_handle> old_firing;
  for (int e = 0; e < n; ++e) old_firing.push_back(hold(bdd_retain(mgr, system->firing[e])));
  const csc_state_vars vars = csc_state_vars_of(system);
  bdd_handle y = system->sig_y_vars[signal->var_index];
  csc_insert_whole_restriction = c.whole;
  insert(c.s0, c.s1, c.sup, c.sdown);
  auto next = [&](bdd_handle f) { return hold(csc_rename_vars(f, vars.x, vars.y)); };
  bdd_handle restriction = hold(bdd_equivalence(mgr, x, y));
  restriction = hold(bdd_conjunction(mgr, restriction, system->reachable));
  restriction = hold(bdd_conjunction(mgr, restriction, next(system->reachable)));
  bdd_handle down_to_up = hold(bdd_conjunction(mgr, hold(bdd_conjunction(mgr, set(c.sdown), next(set(c.sup)))), x));
  bdd_handle up_to_down = hold(kvn_bdd_and_not(mgr, x, hold(bdd_conjunction(mgr, set(c.sup), next(set(c.sdown))))));
  restriction = hold(kvn_bdd_and_not(mgr, down_to_up, restriction));
  restriction = hold(kvn_bdd_and_not(mgr, up_to_down, restriction));
  for (int e = 0; e < n; ++e) {
    EXPECT_EQ(system->firing[e], hold(bdd_conjunction(mgr, old_firing[e], restriction))) << labels_of(system)[e];
  }
}

INSTANTIATE_TEST_SUITE_P(PiecesAndWhole, InsertRestrictionTest,
                         testing::Values(restriction_case{{1}, {3}, {2}, {0}, false},
                                         restriction_case{{1}, {3}, {2}, {0}, true},
                                         restriction_case{{}, {}, {0, 1}, {2, 3}, false},
                                         restriction_case{{}, {}, {0, 1}, {2, 3}, true},
                                         restriction_case{{0, 1}, {2, 3}, {}, {}, false},
                                         restriction_case{{3}, {0, 1}, {}, {2}, false},
                                         restriction_case{{3}, {0, 1}, {}, {2}, true}));

}  // namespace
