// Encoding of signal values: the variables and values of consistent
// specifications, the batches, the refusal of inconsistent ones with the
// signals named, undefined initial values, and the sign changes of
// ts_make_signed and ts_make_toggle.
#include <cmath>
#include <string>
#include <vector>

#include "ts_encoding_fixture.h"

namespace {

// Checks ts_encode_signals against hand-worked small STGs: each test turns a text into a traversed
// system, encodes it, then compares state counts, variable positions, event labels or stderr
// output. count_states scales a satisfying fraction by two to the power n_state_vars, so a count
// survives encoding only if every marking receives exactly one valuation of the signals. The
// sign-changing tests go on from an encoded system to rewrite its events, calling ts_reinitialize
// before they read regions or convert back. Refusals end the process, so those tests build and
// encode inside EXPECT_EXIT.
class TsSignalsTest : public TsTest {};

TEST_F(TsSignalsTest, ConsistentSpecificationGetsOneValuationPerMarking) {
  ts *system = prepared_ts(kC2Text);
  // Taken before encoding, because ts_encode_signals replaces reachable and enlarges n_state_vars.
  // Three more variables divide the fraction by 8 and multiply the scale by 8, so the count must
  // come out unchanged.
  const double markings = count_states(system, system->reachable);
  ts_encode_signals(system);
  EXPECT_EQ(system->encoded, 1);
  ASSERT_EQ(system->n_signal_vars, 3);
  // The variable array has a null entry after its last signal, so it can be walked without the
  // count.
  EXPECT_EQ(system->sig_x_vars[3], nullptr);
  EXPECT_EQ(system->n_state_vars, system->n_marking_vars + 3);
  for (const char *name : {"a", "b", "c"}) {
    astg_signal *signal = signal_named(system, name);
    EXPECT_EQ(signal->enc_state, 1) << name;
    ASSERT_GE(signal->var_index, 0);
    // Present, next and third instance sit next to each other.
    bdd_handle x = system->sig_x_vars[signal->var_index];
    EXPECT_EQ(bdd_if_position(mgr, system->sig_y_vars[signal->var_index]), bdd_if_position(mgr, x) + 1);
    EXPECT_EQ(bdd_if_position(mgr, system->sig_z_vars[signal->var_index]), bdd_if_position(mgr, x) + 2);
  }
  EXPECT_EQ(count_states(system, system->reachable), markings);
  // The initial state has every signal at 0; one state only.
  EXPECT_EQ(count_states(system, system->initial), 1.0);
  // One state in total and no overlap with any signal variable together mean that the single
  // initial state is coded 000.
  for (int k = 0; k < 3; ++k) {
    bdd_handle at_one = bdd_conjunction(mgr, system->initial, system->sig_x_vars[k]);
    EXPECT_EQ(at_one, bdd_const_zero(mgr));
    bdd_free(mgr, at_one);
  }
  // Each event changes its own signal as its sign says: a+ from 0 to 1.
  astg_signal *a = signal_named(system, "a");
  bdd_handle rising = ER_SIGNAL(system, a, 0);
  bdd_handle after = IMAGE_SIGNAL(system, system->reachable, a, 0);
  EXPECT_EQ(count_states(system, rising), 1.0);
  EXPECT_EQ(count_states(system, after), 1.0);
  // The zero result requires the first argument to be the negated one: no state reached by a+ has
  // a at 0. Swapping the arguments would leave many assignments with a at 1.
  bdd_handle after_low = kvn_bdd_and_not(mgr, system->sig_x_vars[a->var_index], after);
  EXPECT_EQ(after_low, bdd_const_zero(mgr));
  for (bdd_handle f : {rising, after, after_low}) bdd_free(mgr, f);
}

// The region operators on the encoded c2: state counts per signal and kind.
TEST_F(TsSignalsTest, EncodedRegionsHaveTheirStateCounts) {
  ts *system = prepared_ts(kC2Text);
  ts_encode_signals(system);
  // Takes over the reference it is given and frees it after counting, so pass it only fresh
  // results, never system->reachable itself.
  auto states = [&](bdd_handle f) {
    double n = count_states(system, f);
    bdd_free(mgr, f);
    return n;
  };
  struct row {
    const char *signal;
    int kind;
    double er, qr;
  };
  // c2 has 8 states. a+ is enabled in one of them, and of the four states with a at 1 three do not
  // enable a-, hence 1 and 3. Kind 6 adds up both signs, so its two columns sum to 8 for each
  // signal.
  const row rows[] = {{"a", 0, 1, 3}, {"a", 1, 1, 3}, {"a", 6, 2, 6}, {"b", 0, 2, 2}, {"b", 1, 2, 2}, {"b", 6, 4, 4}};
  for (const row &r : rows) {
    astg_signal *signal = signal_named(system, r.signal);
    EXPECT_EQ(states(ER_SIGNAL(system, signal, r.kind)), r.er) << r.signal << " " << r.kind;
    EXPECT_EQ(states(QR_SIGNAL(system, signal, r.kind)), r.qr) << r.signal << " " << r.kind;
  }
  // Only the input a has events that cannot be delayed.
  EXPECT_EQ(states(PRE_IMAGE_SIGNAL_UNMARKED(system, system->reachable, signal_named(system, "b"), 0)), 0.0);
  // The one state is the initial marking, where a+ is enabled.
  EXPECT_EQ(states(PRE_IMAGE_SIGNAL_UNMARKED(system, system->reachable, signal_named(system, "a"), 0)), 1.0);
  // The 8 states of c2 carry all 8 codes of a, b and c, so dropping the marking variables leaves
  // the constant one.
  bdd_handle projected = ts_project_signals(system, system->reachable);
  EXPECT_EQ(projected, bdd_const_one(mgr));
  bdd_free(mgr, projected);
}

TEST_F(TsSignalsTest, DummiesGetNoVariables) {
  ts *system = prepared_ts(
      ".model d\n.inputs a\n.dummy t\n.graph\na+ t\nt a-\na- a+\n.marking { <a-,a+> }\n.end\n");
  ts_encode_signals(system);
  // The net has three states, two of them with a at 1 on either side of t. The dummy separates
  // markings but has no value to encode.
  EXPECT_EQ(system->n_signal_vars, 1);
  EXPECT_EQ(signal_named(system, "t")->var_index, -1);
  EXPECT_EQ(signal_named(system, "t")->enc_state, 0);
  EXPECT_EQ(count_states(system, system->reachable), 3.0);
}

TEST_F(TsSignalsTest, BatchProgressListsTheSignalsUpToTheBudget) {
  // A ring of 14 signals rising one after the other, then falling.
  std::string text = ".model ring\n.outputs";
  for (int k = 0; k < 14; ++k) text += " s" + std::to_string(k);
  text += "\n.graph\n";
  std::vector<std::string> order;
  for (int k = 0; k < 14; ++k) order.push_back("s" + std::to_string(k) + "+");
  for (int k = 0; k < 14; ++k) order.push_back("s" + std::to_string(k) + "-");
  // The modulo joins s13- back to s0+, the arc that holds the only token. With 28 events in one
  // cycle there are 28 states.
  for (size_t k = 0; k < order.size(); ++k) text += order[k] + " " + order[(k + 1) % order.size()] + "\n";
  text += ".marking { <s13-,s0+> }\n.end\n";
  ts *system = prepared_ts(text);
  // Must be read before encoding, which changes the size of reachable.
  long budget = bdd_count_nodes(mgr, system->reachable, 1);
  int expected = 0;
  // Predicts the length of the first batch: the budget doubles per signal, and the signal that
  // takes it past 4999 still belongs to the batch. From 100 nodes it runs 200, 400, 800, 1600,
  // 3200, 6400, giving six signals.
  while (expected < 14) {
    budget *= 2;
    ++expected;
    if (budget > 4999) break;
  }
  kvn_opts.debug = 2;
  testing::internal::CaptureStderr();
  ts_encode_signals(system);
  std::string err = testing::internal::GetCapturedStderr();
  std::string first = "|>   Encoding the signals of the TS ...\n|>     encoding signals:";
  for (int k = 0; k < expected; ++k) first += " s" + std::to_string(k);
  first += " ...\n";
  // Only the prefix is compared, as the text after the first batch is not predicted here.
  EXPECT_EQ(err.substr(0, first.size()), first);
  EXPECT_NE(err.find("|>     Init traversal ("), std::string::npos);
  EXPECT_EQ(count_states(system, system->reachable), 28.0);
}

TEST_F(TsSignalsTest, SignalRisingTwiceIsNamedAndRefused) {
  // a+/1 fires while a is already 1 and no a- exists, whereas b alternates properly. The anchored
  // pattern therefore demands that a alone is named.
  const std::string text =
      ".model bad\n.inputs a\n.outputs b\n.graph\na+ b+\nb+ a+/1\na+/1 b-\nb- a+\n"
      ".marking { <b-,a+> }\n.end\n";
  EXPECT_EXIT(
      {
        ts *system = prepared_ts(text);
        ts_encode_signals(system);
      },
      testing::ExitedWithCode(1),
      "^- ERROR: Inconsistent state encoding for signal a\n"
      "\\*\\*\\* FATAL ERROR: Cannot continue with an inconsistently encoded specification.\n$");
}

TEST_F(TsSignalsTest, LoneFirstFailureIsNamedTwice) {
  // With a as the only signal the message is expected twice, unlike the previous net, where b is
  // encoded as well and it appears once.
  const std::string text = ".model one\n.inputs a\n.graph\na+ a+/1\na+/1 a+\n.marking { <a+/1,a+> }\n.end\n";
  EXPECT_EXIT(
      {
        ts *system = prepared_ts(text);
        ts_encode_signals(system);
      },
      testing::ExitedWithCode(1),
      "^- ERROR: Inconsistent state encoding for signal a\n"
      "- ERROR: Inconsistent state encoding for signal a\n"
      "\\*\\*\\* FATAL ERROR: Cannot continue with an inconsistently encoded specification.\n$");
}

TEST_F(TsSignalsTest, DeclaredInitialValueContradictingTheGraphIsRefused) {
  // a+ is enabled in the initial marking, so a has to be 0 there, while the added line declares it
  // 1.
  const std::string text = c2_with(".outputs b c", ".initial state a\n");
  EXPECT_EXIT(
      {
        ts *system = prepared_ts(text);
        ts_encode_signals(system);
      },
      testing::ExitedWithCode(1),
      "^- ERROR: Inconsistent encoding of signal a in the initial state\n"
      "\\*\\*\\* FATAL ERROR: Cannot continue with an inconsistently encoded specification.\n$");
}

TEST_F(TsSignalsTest, UndefinedInitialValueIsAssumedZeroAndTogglesSplit) {
  struct row {
    bool keep;
    int replaced;
    std::vector<std::string> labels;
  };
  // Both settings end with one rising and one falling x, but in a different order, and keep
  // decides whether two replacements are reported or one.
  const row rows[] = {{true, 2, {"a+", "x+", "a-", "x-"}}, {false, 1, {"a+", "x-", "a-", "x+"}}};
  for (const row &r : rows) {
    kvn_opts.keep = r.keep;
    ts *system = prepared_ts(kToggleText);
    testing::internal::CaptureStderr();
    ts_encode_signals(system);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: Assuming initial value 0 for signal x\n");
    EXPECT_EQ(count_states(system, system->reachable), 4.0);
    EXPECT_EQ(ts_make_signed(system), r.replaced) << r.keep;
    // The events have just been replaced, so the system is reinitialised before its labels and
    // regions are read.
    ts_reinitialize(system);
    EXPECT_EQ(event_labels(system), r.labels) << r.keep;
    // Every event now keeps the value change its sign says.
    astg_signal *x = signal_named(system, "x");
    bdd_handle rising = ER_SIGNAL(system, x, 0);
    bdd_handle falling = ER_SIGNAL(system, x, 1);
    EXPECT_EQ(count_states(system, rising), 1.0);
    EXPECT_EQ(count_states(system, falling), 1.0);
    bdd_free(mgr, rising);
    bdd_free(mgr, falling);
    // A second call finds no toggle left to replace and must report 0.
    EXPECT_EQ(ts_make_signed(system), 0);
  }
}

TEST_F(TsSignalsTest, MakeToggleNumbersTheToggleLabels) {
  ts *system = prepared_ts(kC2Text);
  ts_encode_signals(system);
  ASSERT_EQ(event_labels(system), (std::vector<std::string>{"a+", "b+", "c+", "a-", "b-", "c-"}));
  EXPECT_EQ(ts_make_toggle(system), 6);
  // Instances are numbered per signal in event order: a+ comes first and becomes a/1, a- becomes
  // a/2.
  EXPECT_EQ(event_labels(system), (std::vector<std::string>{"a/1", "b/1", "c/1", "a/2", "b/2", "c/2"}));
  int index = -1;
  // The name table keeps the highest instance number given out for a under its toggle name.
  ASSERT_TRUE(st_lookup_int(system->event_names, "a~", &index));
  EXPECT_EQ(index, 2);
  EXPECT_EQ(ts_make_toggle(system), 0);
  // Signed again: one rising and one falling event per signal.
  ts_reinitialize(system);
  EXPECT_EQ(ts_make_signed(system), 6);
  int rising = 0;
  for (int e = 0; e < system->n_events; ++e) rising += system->events[e].type == ASTG_RISING;
  // Three rising events out of six leave three others, so the round trip neither lost nor
  // duplicated an event.
  EXPECT_EQ(rising, 3);
  EXPECT_EQ(system->n_events, 6);
}

TEST_F(TsSignalsTest, MakeToggleRefusesUnsignedEvents) {
  // The system is deliberately left unencoded: the dummy t, which has no sign, is enough to stop
  // the conversion.
  EXPECT_EXIT(
      {
        ts *system = prepared_ts(
            ".model d\n.inputs a\n.dummy t\n.graph\na+ t\nt a-\na- a+\n.marking { <a-,a+> }\n.end\n");
        ts_make_toggle(system);
      },
      testing::ExitedWithCode(1), "INTERNAL ERROR: cannot make toggle \\(different from POS/NEG\\)");
}

}  // namespace
