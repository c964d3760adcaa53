// Evaluation of gate solutions: trigger entries per driving function,
// counts and delays from the gate-graph estimate with those triggers,
// self-dependency, and the backward closure.
#include "logic_fixture.h"

namespace {

using GateEvaluateTest = LogicTest;

// (event, triggers) of every entry, as event labels.
std::vector<std::pair<std::string, std::vector<std::string>>> triggers_of(ts *system, lsList entries) {
  auto label = [system](int e) {
    std::string text;
    ts_format_event(text, system, e);
    return text;
  };
  std::vector<std::pair<std::string, std::vector<std::string>>> out;
  for (gate_trigger_entry *entry : items_of<gate_trigger_entry *>(entries)) {
    std::vector<std::string> triggers;
    for (lsGeneric item : items_of<lsGeneric>(entry->triggers)) triggers.push_back(label(st_key_int(item)));
    out.push_back({label(entry->event), triggers});
  }
  return out;
}

using entries = std::vector<std::pair<std::string, std::vector<std::string>>>;

TEST_F(GateEvaluateTest, BufferGate) {
  ts *system = encoded_ts(kBufText);
  bdd_handle a = signal_var(system, signal_named(system, "a"));
  gate_solution *s = gate_solution_new(system, signal_named(system, "b"), a, nullptr, 0);
  gate_solution_evaluate(system, s, nullptr);
  EXPECT_EQ(triggers_of(system, s->set_triggers), (entries{{"b+", {"a+"}}}));
  EXPECT_EQ(triggers_of(system, s->reset_triggers), (entries{{"b-", {"a-"}}}));
  EXPECT_EQ(s->timed_states, system->reachable);
  EXPECT_NEAR(s->rise_delay, 19.0 + 1.0 / 3.0, 1e-9);
  EXPECT_NEAR(s->fall_delay, 16.0, 1e-9);
  EXPECT_EQ(s->max_delay, s->rise_delay);
  EXPECT_EQ(s->transistors, 2);
  EXPECT_EQ(s->n_transistors, 1);
  EXPECT_EQ(s->p_transistors, 1);
  EXPECT_EQ(s->inverters, 1);
  EXPECT_EQ(s->self_dependent, 0);
  for (lsList list : {s->conc_reductions, s->conc_assumptions, s->early_enabling}) EXPECT_EQ(lsLength(list), 0);
  gate_solution_free(s);
}

TEST_F(GateEvaluateTest, OutputInverterSwapsTheDrivingFunctions) {
  ts *system = encoded_ts(kAndText);
  bdd_handle a = signal_var(system, signal_named(system, "a"));
  bdd_handle b = signal_var(system, signal_named(system, "b"));
  bdd_handle ab = AND(a, b);
  gate_solution *s = gate_solution_new(system, signal_named(system, "c"), NOT(ab), ab, 1);
  s->transistors = 99;
  gate_solution_evaluate(system, s, nullptr);
  // c- is driven by the set function a' + b', c+ by the reset function a b.
  EXPECT_EQ(triggers_of(system, s->set_triggers), (entries{{"c-", {"a-"}}}));
  EXPECT_EQ(triggers_of(system, s->reset_triggers), (entries{{"c+", {"b+"}}}));
  EXPECT_EQ(s->transistors, 4);
  EXPECT_EQ(s->inverters, 1);
  EXPECT_NEAR(s->rise_delay, 9.5 + 9.125 * 2.5 / 1.5, 1e-9);
  EXPECT_NEAR(s->fall_delay, 7.5 + 9.125, 1e-9);
  gate_solution_free(s);
}

TEST_F(GateEvaluateTest, SeveralTriggersOfOneEventInEventOrder) {
  ts *system = encoded_ts(kCelemText);
  bdd_handle a = signal_var(system, signal_named(system, "a"));
  bdd_handle b = signal_var(system, signal_named(system, "b"));
  bdd_handle c = signal_var(system, signal_named(system, "c"));
  gate_solution *s = gate_solution_new(system, signal_named(system, "c"), OR(AND(a, b), AND(c, OR(a, b))), nullptr, 0);
  gate_solution_evaluate(system, s, nullptr);
  const bool a_first = event_named(system, "a+") < event_named(system, "b+");
  std::vector<std::string> rising = a_first ? std::vector<std::string>{"a+", "b+"} : std::vector<std::string>{"b+", "a+"};
  std::vector<std::string> falling = event_named(system, "a-") < event_named(system, "b-")
                                         ? std::vector<std::string>{"a-", "b-"}
                                         : std::vector<std::string>{"b-", "a-"};
  EXPECT_EQ(triggers_of(system, s->set_triggers), (entries{{"c+", rising}}));
  EXPECT_EQ(triggers_of(system, s->reset_triggers), (entries{{"c-", falling}}));
  // Positive unate in c: no self-dependency.
  EXPECT_EQ(s->self_dependent, 0);
  gate_solution_free(s);
}

TEST_F(GateEvaluateTest, SelfDependencyOnlyWithoutOutputInverter) {
  ts *system = encoded_ts(kBufText);
  astg_signal *signal = signal_named(system, "b");
  bdd_handle a = signal_var(system, signal_named(system, "a"));
  bdd_handle b = signal_var(system, signal);
  struct {
    bdd_handle set, reset;
    int inverter;
    int dependent;
  } cases[] = {
      {a, nullptr, 0, 0},
      // High only while b = 0: set|b' = a does not imply set|b = 0.
      {AND(a, NOT(b)), nullptr, 0, 1},
      {AND(a, NOT(b)), nullptr, 1, 0},
      // A C-element whose reset needs b = 1 (reset|b = a' not in reset|b' = 0).
      {a, AND(NOT(a), b), 0, 1},
      // One that keeps its value without feedback problems.
      {a, NOT(a), 0, 0},
  };
  for (auto &item : cases) {
    gate_solution *s = gate_solution_new(system, signal, item.set, item.reset, item.inverter);
    gate_solution_evaluate(system, s, nullptr);
    EXPECT_EQ(s->self_dependent, item.dependent);
    gate_solution_free(s);
  }
}

TEST_F(GateEvaluateTest, NoEntryWhereTheDrivingFunctionIsFalse) {
  ts *system = encoded_ts(kBufText);
  gate_solution *s = gate_solution_new(system, signal_named(system, "b"), bdd_const_zero(kvn_bdd_mgr), nullptr, 0);
  gate_solution_evaluate(system, s, nullptr);
  EXPECT_EQ(lsLength(s->set_triggers), 0);
  // The constant-one reset is excited where b- is, but no event fires where
  // it is false: the entry of b- has no trigger and is dropped.
  EXPECT_EQ(lsLength(s->reset_triggers), 0);
  EXPECT_EQ(s->transistors, 0);
  EXPECT_EQ(s->max_delay, 0.0);
  gate_solution_free(s);
}

TEST_F(GateEvaluateTest, BackwardClosureStaysInsideItsLimit) {
  ts *system = encoded_ts(kBufText);
  bdd_handle a = signal_var(system, signal_named(system, "a"));
  bdd_handle b = signal_var(system, signal_named(system, "b"));
  bdd_handle low_a_high_b = hold(bdd_conjunction(kvn_bdd_mgr, system->reachable, AND(NOT(a), b)));
  bdd_handle high_b = hold(bdd_conjunction(kvn_bdd_mgr, system->reachable, b));
  // 01 is entered from 11 (by a-), which 10 enters from outside b = 1.
  EXPECT_EQ(hold(ts_backward_closure(system, low_a_high_b, high_b)), high_b);
  EXPECT_EQ(hold(ts_backward_closure(system, low_a_high_b, low_a_high_b)), low_a_high_b);
  bdd_handle everything = hold(ts_backward_closure(system, low_a_high_b, system->reachable));
  EXPECT_EQ(everything, system->reachable);
}

}  // namespace
