// Hiding and minimisation: the -hide list and its keywords, signals that
// never fire, the silent signal and its name, folding of silent steps,
// bisimulation with and without -mints, and hidden encoded signals whose
// variables become marking variables.
#include <string>
#include <vector>

#include "ts_encoding_fixture.h"

namespace {

class TsHideTest : public TsTest {
 protected:
  void TearDown() override {
    kvn_opt_transform = kvn_opt_csc = 0;
    TsTest::TearDown();
  }
  // A new -hide list of the names.
  static lsList names(std::vector<const char *> items) {
    lsList list = lsCreate();
    for (const char *item : items) lsNewEnd(list, const_cast<char *>(item), LS_NH);
    return list;
  }
  // Runs the phase with stderr captured into `err`.
  int hide(ts *system, std::vector<const char *> items) {
    lsList list = names(items);
    testing::internal::CaptureStderr();
    int result = ts_hide_and_minimize(system, list);
    err = testing::internal::GetCapturedStderr();
    lsDestroy(list, nullptr);
    return result;
  }
  std::string err;
};

TEST_F(TsHideTest, UnknownNameIsOnlyAWarning) {
  ts *system = prepared_ts(kC2Text);
  bdd_handle reachable = system->reachable;
  EXPECT_EQ(hide(system, {"zz"}), 0);
  EXPECT_EQ(err, "Warning: signal zz not in the specification (cannot be hidden).\n");
  EXPECT_EQ(system->n_events, 6);
  EXPECT_EQ(system->reachable, reachable);
  EXPECT_EQ(lsLength(system->signals), 3);
}

TEST_F(TsHideTest, SignalThatNeverFiresIsRemovedWithTwoWarnings) {
  ts *system = prepared_ts(c2_with(".outputs b c d", ""));
  EXPECT_EQ(hide(system, {}), 0);
  EXPECT_EQ(err, "Warning: Signal d never enabled: removed from specification.\nWarning: Signal type is 1\n\n");
  EXPECT_FALSE(lists_signal(system->signals, "d"));
  EXPECT_FALSE(lists_signal(system->outputs, "d"));
  EXPECT_TRUE(lists_signal(system->outputs, "b"));
}

TEST_F(TsHideTest, FoldingDropsStatesEnteredOnlyBySilentSteps) {
  ts *system = prepared_ts(kC2Text);
  kvn_opts.debug = 2;
  EXPECT_EQ(hide(system, {"c"}), 1);
  EXPECT_NE(err.find("|>   Minimizing the transition system ...\n"), std::string::npos);
  const size_t initial = err.find("|>     Initial number of states: 8\n");
  const size_t final_ = err.find("|>     Final number of states: 6\n");
  ASSERT_NE(initial, std::string::npos);
  ASSERT_NE(final_, std::string::npos);
  EXPECT_LT(initial, final_);
  EXPECT_EQ(count_states(system, system->reachable), 6.0);
  EXPECT_EQ(event_labels(system), (std::vector<std::string>{"a+", "b+", "b-", "a-"}));
  EXPECT_FALSE(lists_signal(system->signals, "c"));
  EXPECT_FALSE(lists_signal(system->outputs, "c"));
  EXPECT_FALSE(lists_signal(system->signals, "i"));
  EXPECT_FALSE(lists_signal(system->dummies, "i"));
  // b+ now fires from the state after a+ into the state where b and c rose.
  int b_up = event_named(system, "b+");
  bdd_handle er = ts_event_er(system, b_up);
  EXPECT_EQ(count_states(system, er), 1.0);
  bdd_handle after = tr_image(mgr, system->fwd_parts[b_up], system->reachable);
  EXPECT_EQ(count_states(system, after), 2.0);
  bdd_free(mgr, after);
}

TEST_F(TsHideTest, KeywordsHideWholeClasses) {
  ts *system = prepared_ts(kC2Text);
  EXPECT_EQ(hide(system, {".outputs"}), 1);
  EXPECT_EQ(err, "");
  EXPECT_EQ(event_labels(system), (std::vector<std::string>{"a+", "a-"}));
  EXPECT_EQ(lsLength(system->outputs), 0);
  // The initial state stays, and the state after a- (entered visibly).
  EXPECT_EQ(count_states(system, system->reachable), 3.0);
  // The second read drops the first one's name table, the one record of
  // the first system's silent signal: the test frees that signal itself.
  astg_symbol *silent_symbol = nullptr;
  if (signal_table_lookup("i", &silent_symbol))
    ts_test_keep_signal(static_cast<astg_signal *>(silent_symbol->object));

  ts *second = prepared_ts(kC2Text);
  EXPECT_EQ(hide(second, {".channels", ".external_channels", ".internal"}), 0);
  EXPECT_EQ(second->n_events, 6);
}

TEST_F(TsHideTest, BisimulationMergesStatesJoinedBySilentSteps) {
  kvn_opts.bisim = true;
  ts *system = prepared_ts(c2_with(".outputs b c", ".internal i\n"));
  // "i" is taken by a signal without events: the silent signal is "i0".
  kvn_opts.debug = 2;
  EXPECT_EQ(hide(system, {"c"}), 1);
  astg_symbol *symbol = nullptr;
  EXPECT_TRUE(signal_table_lookup("i0", &symbol));
  EXPECT_NE(err.find("|>     State minimization 8 -> 4 states\n"), std::string::npos) << err;
  EXPECT_EQ(count_states(system, system->reachable), 4.0);
  // Every silent step now joins a state to itself: the stuttering pairs go,
  // the emptied silent event is deleted and its signal unlisted.
  EXPECT_EQ(event_labels(system), (std::vector<std::string>{"a+", "b+", "b-", "a-"}));
  EXPECT_FALSE(lists_signal(system->signals, "i0"));
  EXPECT_FALSE(lists_signal(system->dummies, "i0"));
  EXPECT_EQ(err.find("Initial number of states"), std::string::npos);
}

TEST_F(TsHideTest, BisimulationKeepsASilentStepThatDecidesAChoice) {
  kvn_opts.bisim = true;
  ts *system = prepared_ts(
      ".model ch\n.inputs a b\n.dummy t\n.state graph\n"
      "s0 t s1\ns1 a+ s2\ns2 a- s0\ns0 b+ s3\ns3 b- s0\n.marking { s0 }\n.end\n");
  EXPECT_EQ(hide(system, {"t"}), 1);
  EXPECT_EQ(err, "");
  EXPECT_EQ(count_states(system, system->reachable), 4.0);
  EXPECT_TRUE(lists_signal(system->signals, "i"));
  EXPECT_TRUE(lists_signal(system->dummies, "i"));
  EXPECT_FALSE(lists_signal(system->signals, "t"));
  const int silent = event_named(system, "i");
  ASSERT_GE(silent, 0);
  EXPECT_EQ(system->events[silent].type, ASTG_NONE);
  EXPECT_EQ(count_pairs(system, system->firing[silent]), 1.0);
}

TEST_F(TsHideTest, BisimulationDeletesASilentEventThatOnlyStutters) {
  kvn_opts.bisim = true;
  // a+ loops on the marking p0: once a is hidden, every silent step
  // stutters, so the silent event is left without steps and goes.
  ts *system = prepared_ts(
      ".model sl\n.outputs a b\n.graph\np0 a+ b+\na+ p0\nb+ p1\np1 b-\nb- p0\n"
      ".marking { p0 }\n.end\n");
  EXPECT_EQ(hide(system, {"a"}), 1);
  // A deletion moves the last event into the freed slot: the silent event
  // took a+'s slot, and b- took the silent event's.
  EXPECT_EQ(event_labels(system), (std::vector<std::string>{"b-", "b+"}));
  for (int e = 0; e < system->n_events; ++e) EXPECT_NE(system->firing[e], bdd_const_zero(mgr)) << e;
  EXPECT_FALSE(lists_signal(system->signals, "i"));
  EXPECT_FALSE(lists_signal(system->dummies, "i"));
}

TEST_F(TsHideTest, BisimulationUnderCscFoldsWithAWarning) {
  kvn_opts.bisim = true;
  kvn_opt_csc = 1;
  ts *system = prepared_ts(kC2Text);
  EXPECT_EQ(hide(system, {"c"}), 1);
  EXPECT_EQ(err,
            "Warning: all silent events must be hidden for synthesis\n"
            "         Only trace equivalence guaranteed (-bisim ignored).\n");
  EXPECT_EQ(count_states(system, system->reachable), 6.0);
  EXPECT_FALSE(lists_signal(system->signals, "i"));
}

TEST_F(TsHideTest, MintsMergesStatesWithEqualFutures) {
  const char *text = ".model dup\n.inputs a\n.state graph\ns0 a+ s1\ns1 a- s2\ns2 a+ s3\ns3 a- s0\n.marking { s0 }\n.end\n";
  ts *plain = prepared_ts(text);
  EXPECT_EQ(hide(plain, {}), 0);
  EXPECT_EQ(count_states(plain, plain->reachable), 4.0);

  kvn_opts.mints = true;
  kvn_opts.debug = 2;
  ts *system = prepared_ts(text);
  EXPECT_EQ(hide(system, {}), 1);
  EXPECT_NE(err.find("|>     State minimization 4 -> 2 states\n"), std::string::npos) << err;
  EXPECT_EQ(count_states(system, system->reachable), 2.0);
  EXPECT_EQ(count_states(system, system->initial), 1.0);
  EXPECT_EQ(system->n_events, 2);

  // Under a transformation -mints is ignored with a warning and stays off.
  kvn_opts.debug = 0;
  kvn_opt_transform = 1;
  ts *third = prepared_ts(text);
  EXPECT_EQ(hide(third, {}), 0);
  EXPECT_EQ(err, "Warning: -mints can produce inconsistent encoding (ignored)\n");
  EXPECT_FALSE(kvn_opts.mints);
}

TEST_F(TsHideTest, HiddenEncodedSignalBecomesAMarkingBit) {
  ts *system = prepared_ts(kC2Text);
  ts_encode_signals(system);
  astg_signal *a = signal_named(system, "a");
  astg_signal *c = signal_named(system, "c");
  ASSERT_EQ(a->var_index, 0);
  ASSERT_EQ(c->var_index, 2);
  bdd_handle a_var = system->sig_x_vars[0];
  bdd_handle c_var = system->sig_x_vars[2];
  const int marking = system->n_marking_vars;
  const int state = system->n_state_vars;
  a->hidden = 1;
  ts_drop_hidden_signals(system);
  EXPECT_EQ(system->n_signal_vars, 2);
  EXPECT_EQ(system->n_marking_vars, marking + 1);
  EXPECT_EQ(system->n_state_vars, state);
  EXPECT_EQ(system->x_vars[marking], a_var);
  EXPECT_EQ(system->x_vars[marking + 1], nullptr);
  EXPECT_EQ(system->sig_x_vars[0], c_var);
  EXPECT_EQ(system->sig_x_vars[2], nullptr);
  EXPECT_EQ(c->var_index, 0);
  EXPECT_STREQ(a->name, "a");
  EXPECT_FALSE(lists_signal(system->signals, "a"));
  EXPECT_FALSE(lists_signal(system->inputs, "a"));
  EXPECT_EQ(count_states(system, system->reachable), 8.0);
  // The projection onto the signals takes the new marking bit away too.
  bdd_handle projected = ts_project_signals(system, system->reachable);
  EXPECT_FALSE(bdd_depends_on(mgr, projected, a_var));
  bdd_free(mgr, projected);
}

TEST_F(TsHideTest, StutteringStepsAreDropped) {
  ts *system = prepared_ts(kC2Text);
  astg_signal *a = signal_named(system, "a");
  EXPECT_EQ(ts_drop_stuttering(system, nullptr), 0);
  EXPECT_EQ(ts_drop_stuttering(system, a), 0);
  // A self-loop added to a+ is removed again.
  int a_up = event_named(system, "a+");
  bdd_handle id = bdd_const_one(mgr);
  for (int k = 0; k < system->n_marking_vars; ++k)
    ts_and_take(mgr, &id, bdd_equivalence(mgr, system->x_vars[k], system->y_vars[k]));
  bdd_handle loop = bdd_conjunction(mgr, id, system->reachable);
  bdd_handle original = bdd_retain(mgr, system->firing[a_up]);
  ts_or_in(mgr, &system->firing[a_up], loop);
  EXPECT_EQ(ts_drop_stuttering(system, a), 1);
  EXPECT_EQ(system->firing[a_up], original);
  for (bdd_handle f : {id, loop, original}) bdd_free(mgr, f);
}

}  // namespace
