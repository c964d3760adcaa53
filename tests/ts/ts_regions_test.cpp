// Image and region operators on c2 with its signals encoded by hand: the
// excitation, quiescent and switching regions of each kind, images and
// pre-images per signal, caches, hatch events, and the refusals.
#include <string>
#include <vector>

#include "ts_system_fixture.h"

namespace {

class TsRegionsTest : public TsTest {
 protected:
  // The number of states of a new reference, which is released.
  double states(bdd_handle f) { return count_and_free(c2.system, f); }
  // f AND (signal = value), as a new reference.
  bdd_handle with_value(bdd_handle f, astg_signal *signal, bool value) {
    bdd_handle x = c2.system->sig_x_vars[signal->var_index];
    bdd_handle literal = value ? x : bdd_negation(mgr, x);
    bdd_handle result = bdd_conjunction(mgr, f, literal);
    if (!value) bdd_free(mgr, literal);
    return result;
  }
  encoded_c2 c2{};
};

TEST_F(TsRegionsTest, RegionsOfEachKindHaveTheirStateCounts) {
  c2 = make_encoded_c2();
  ts *system = c2.system;
  EXPECT_EQ(count_states(system, system->reachable), 8.0);
  struct row {
    astg_signal *signal;
    int kind;
    double er, qr;
  };
  const row rows[] = {{c2.a, 0, 1, 3}, {c2.a, 1, 1, 3}, {c2.a, 6, 2, 6},
                      {c2.b, 0, 2, 2}, {c2.b, 1, 2, 2}, {c2.b, 6, 4, 4}};
  for (const row &r : rows) {
    EXPECT_EQ(states(ER_SIGNAL(system, r.signal, r.kind)), r.er) << r.signal->name << " " << r.kind;
    EXPECT_EQ(states(QR_SIGNAL(system, r.signal, r.kind)), r.qr) << r.signal->name << " " << r.kind;
  }
}

TEST_F(TsRegionsTest, RegionsAreRestrictedByTheSignalValue) {
  c2 = make_encoded_c2();
  ts *system = c2.system;
  for (astg_signal *signal : {c2.a, c2.b, c2.c}) {
    bdd_handle rising = ER_SIGNAL(system, signal, 0);
    bdd_handle falling = ER_SIGNAL(system, signal, 1);
    bdd_handle both = ER_SIGNAL(system, signal, 6);
    // Rising excitation only where the signal is 0; both = the union.
    bdd_handle rising_at_one = with_value(rising, signal, true);
    EXPECT_EQ(rising_at_one, bdd_const_zero(mgr)) << signal->name;
    bdd_handle falling_at_zero = with_value(falling, signal, false);
    EXPECT_EQ(falling_at_zero, bdd_const_zero(mgr)) << signal->name;
    bdd_handle union_ = bdd_disjunction(mgr, rising, falling);
    EXPECT_EQ(union_, both) << signal->name;
    // QR of both kinds is the reachable set without the excitation.
    bdd_handle quiet = QR_SIGNAL(system, signal, 6);
    bdd_handle expected = kvn_bdd_and_not(mgr, both, system->reachable);
    EXPECT_EQ(quiet, expected) << signal->name;
    for (bdd_handle f : {rising, falling, both, rising_at_one, falling_at_zero, union_, quiet, expected})
      bdd_free(mgr, f);
  }
  // Any other kind acts as both kinds.
  bdd_handle other = ER_SIGNAL(system, c2.a, 3);
  bdd_handle both = ER_SIGNAL(system, c2.a, 6);
  EXPECT_EQ(other, both);
  bdd_free(mgr, other);
  bdd_free(mgr, both);
}

TEST_F(TsRegionsTest, CachesAreFilledOncePerEventAndSignal) {
  c2 = make_encoded_c2();
  ts *system = c2.system;
  int a_up = event_named(system, "a+");
  EXPECT_EQ(system->events[a_up].er, nullptr);
  bdd_handle er = ER_SIGNAL(system, c2.a, 0);
  ASSERT_NE(system->events[a_up].er, nullptr);
  EXPECT_EQ(system->events[a_up].er, er);  // a+ has no value to restrict: already 0 there
  bdd_free(mgr, er);
  EXPECT_EQ(states(SR_SIGNAL(system, c2.a, 0)), 1.0);
  EXPECT_NE(system->events[a_up].sr, nullptr);
  EXPECT_EQ(states(SR_SIGNAL(system, c2.b, 6)), 4.0);  // B1, BC, E1, M0
  EXPECT_EQ(states(SR_SIGNAL(system, c2.b, 0)), 2.0);

  for (bdd_handle region : c2.b->regions) EXPECT_EQ(region, nullptr);
  bdd_free(mgr, QR_SIGNAL(system, c2.b, 1));  // keeps the rising ER in regions[0]
  bdd_handle rising = ER_SIGNAL(system, c2.b, 0);
  EXPECT_EQ(c2.b->regions[0], rising);
  EXPECT_EQ(c2.b->regions[1], nullptr);
  bdd_free(mgr, rising);
  bdd_free(mgr, QR_SIGNAL(system, c2.b, 0));
  bdd_free(mgr, QR_SIGNAL(system, c2.b, 6));
  EXPECT_NE(c2.b->regions[1], nullptr);
  EXPECT_NE(c2.b->regions[2], nullptr);
}

TEST_F(TsRegionsTest, ImagesPerSignalFollowTheKind) {
  c2 = make_encoded_c2();
  ts *system = c2.system;
  bdd_handle after_a = IMAGE_SIGNAL(system, system->initial, c2.a, 0);
  EXPECT_EQ(count_states(system, after_a), 1.0);
  bdd_handle a_low = with_value(after_a, c2.a, false);
  EXPECT_EQ(a_low, bdd_const_zero(mgr));
  bdd_free(mgr, a_low);
  EXPECT_EQ(states(IMAGE_SIGNAL(system, system->initial, c2.a, 1)), 0.0);
  bdd_handle back = PRE_IMAGE_SIGNAL(system, after_a, c2.a, 0);
  EXPECT_EQ(back, system->initial);
  bdd_free(mgr, back);
  EXPECT_EQ(states(PRE_IMAGE_SIGNAL(system, after_a, c2.a, 1)), 0.0);
  bdd_free(mgr, after_a);
  // Only events that may not be delayed: a is an input, b an output.
  EXPECT_EQ(states(PRE_IMAGE_SIGNAL_UNMARKED(system, system->reachable, c2.b, 0)), 0.0);
  EXPECT_EQ(states(PRE_IMAGE_SIGNAL_UNMARKED(system, system->reachable, c2.a, 0)), 1.0);
  EXPECT_EQ(states(PRE_IMAGE_SIGNAL(system, system->reachable, c2.b, 0)), 2.0);
}

// The closure inside a domain against a breadth-first one through
// ts_image, with the relation in one leaf and in one leaf per event (so
// that each leaf is saturated in turn), from a seed whose successors are
// still to be taken and from one whose successors are already in; and the
// closure outside the reachable states a domain leaves out, the same.
TEST_F(TsRegionsTest, ClosureInsideADomainIsTheBreadthFirstOne) {
  auto breadth_first = [this](ts *system, bdd_handle seed, bdd_handle domain) {
    bdd_handle closed = bdd_retain(mgr, seed);
    bdd_handle frontier = bdd_retain(mgr, seed);
    while (frontier != bdd_const_zero(mgr)) {
      bdd_handle after = ts_image(system, frontier);
      bdd_handle inside = bdd_conjunction(mgr, after, domain);
      bdd_handle added = kvn_bdd_and_not(mgr, closed, inside);
      bdd_handle grown = bdd_disjunction(mgr, closed, added);
      for (bdd_handle f : {after, inside, frontier, closed}) bdd_free(mgr, f);
      closed = grown;
      frontier = added;
    }
    bdd_free(mgr, frontier);
    return closed;
  };
  for (int limit : {2000, 1}) {
    kvn_opts.trflat = limit;
    c2 = make_encoded_c2();
    ts *system = c2.system;
    bdd_handle b_low = hold(with_value(system->reachable, c2.b, false));
    bdd_handle c_high = hold(with_value(system->reachable, c2.c, true));
    bdd_handle b_rising = hold(ER_SIGNAL(system, c2.b, 0));
    struct row {
      bdd_handle seed, domain;
      double states;
    };
    // Codes abc: 000 -> 100 -> {110, 101} -> 111 -> 011 -> {010, 001} -> 000.
    // With b low: 000, 100, 101. From ER(b+) = {100, 101} with c high:
    // those two, 111, 011 and 001.
    const row rows[] = {{system->initial, system->reachable, 8},
                        {system->initial, b_low, 3},
                        {b_rising, c_high, 5},
                        {system->initial, bdd_const_zero(mgr), 1}};
    for (const row &r : rows) {
      bdd_handle expected = breadth_first(system, r.seed, r.domain);
      bdd_handle closed = ts_forward_closure_within(system, r.seed, r.seed, r.domain);
      EXPECT_EQ(closed, expected) << "limit " << limit;
      EXPECT_EQ(count_states(system, closed), r.states) << "limit " << limit;
      // The seed's successors in the domain already in: the same closure.
      bdd_handle after = ts_image(system, r.seed);
      bdd_handle fresh = bdd_conjunction(mgr, after, r.domain);
      bdd_handle known = bdd_disjunction(mgr, r.seed, fresh);
      bdd_handle new_only = kvn_bdd_and_not(mgr, r.seed, fresh);
      bdd_handle again = ts_forward_closure_within(system, known, new_only, r.domain);
      EXPECT_EQ(again, expected) << "limit " << limit;
      // Every domain here is a set of reachable states: the same closures
      // with the reachable states outside it excluded.
      bdd_handle excluded = kvn_bdd_and_not(mgr, r.domain, system->reachable);
      bdd_handle outside = ts_forward_closure_outside(system, r.seed, r.seed, excluded);
      EXPECT_EQ(outside, expected) << "limit " << limit;
      bdd_handle outside_again = ts_forward_closure_outside(system, known, new_only, excluded);
      EXPECT_EQ(outside_again, expected) << "limit " << limit;
      for (bdd_handle f : {expected, closed, after, fresh, known, new_only, again, excluded, outside, outside_again})
        bdd_free(mgr, f);
    }
    EXPECT_EQ(tr_count_leaves(system->fwd_all) > 1, limit == 1);
  }
}

TEST_F(TsRegionsTest, ProjectionOntoTheSignalsCoversEveryCode) {
  c2 = make_encoded_c2();
  bdd_handle projected = ts_project_signals(c2.system, c2.system->reachable);
  EXPECT_EQ(projected, bdd_const_one(mgr));
  bdd_free(mgr, projected);
  projected = ts_project_signals(c2.system, c2.system->initial);
  EXPECT_EQ(count_states(c2.system, projected), std::ldexp(1.0, c2.system->n_marking_vars));
  bdd_free(mgr, projected);

  ts bare{};  // no marking variables: S itself
  bdd_handle same = ts_project_signals(&bare, c2.system->initial);
  EXPECT_EQ(same, c2.system->initial);
  bdd_free(mgr, same);
}

// The projection goes through the ts's lasting association of its marking
// variables: the same sets as a quantification over the marking variables
// through the temporary association, asked again as well, and the
// association selected before stays selected.
TEST_F(TsRegionsTest, ProjectionThroughTheLastingAssociationIsThePlainOne) {
  c2 = make_encoded_c2();
  ts *system = c2.system;
  ASSERT_GE(system->assoc_marking_x, 0);
  auto plain = [&](bdd_handle f) {
    std::vector<bdd_handle> marking(system->x_vars, system->x_vars + system->n_marking_vars);
    marking.push_back(nullptr);
    bdd_temp_assoc_set(mgr, marking.data(), 0);
    const int previous = bdd_assoc(mgr, -1);
    bdd_handle result = bdd_quantify_exists(mgr, f);
    bdd_assoc(mgr, previous);
    return result;
  };
  bdd_handle after_a = IMAGE_SIGNAL(system, system->initial, c2.a, 0);
  for (int round = 0; round < 2; ++round) {
    for (bdd_handle f : {system->reachable, system->initial, after_a}) {
      const int selected = bdd_assoc(mgr, system->assoc_y);
      bdd_handle projected = ts_project_signals(system, f);
      EXPECT_EQ(bdd_assoc(mgr, selected), system->assoc_y);
      bdd_handle expected = plain(f);
      EXPECT_EQ(projected, expected) << round;
      bdd_free(mgr, projected);
      bdd_free(mgr, expected);
    }
  }
  bdd_free(mgr, after_a);
}

TEST_F(TsRegionsTest, SignalWithoutEventsGivesZero) {
  c2 = make_encoded_c2();
  astg_signal *lonely = ts_test_keep_signal(astg_new_signal("lonely", ASTG_OUTPUT));
  lonely->var_index = 0;
  EXPECT_EQ(ER_SIGNAL(c2.system, lonely, 1), bdd_const_zero(mgr));
  EXPECT_EQ(SR_SIGNAL(c2.system, lonely, 0), bdd_const_zero(mgr));
  EXPECT_EQ(IMAGE_SIGNAL(c2.system, c2.system->reachable, lonely, 0), bdd_const_zero(mgr));
  lonely->events = lsCreate();
  EXPECT_EQ(PRE_IMAGE_SIGNAL(c2.system, c2.system->reachable, lonely, 1), bdd_const_zero(mgr));
}

TEST_F(TsRegionsTest, HatchEventsAreSkippedWithAWarningOnEveryCall) {
  c2 = make_encoded_c2();
  ts *system = c2.system;
  int c_down = event_named(system, "c-");
  system->events[c_down].type = ASTG_HATCH;
  const std::string warning = "Warning: (IMAGE_SIGNAL): Skipping hatch transition for signal c\n\n";
  for (int call = 0; call < 2; ++call) {
    testing::internal::CaptureStderr();
    bdd_handle both = ER_SIGNAL(system, c2.c, 6);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), warning);
    bdd_handle rising = ER_SIGNAL(system, c2.c, 0);
    EXPECT_EQ(both, rising);  // the hatch event adds nothing
    bdd_free(mgr, both);
    bdd_free(mgr, rising);
  }
  testing::internal::CaptureStderr();
  bdd_free(mgr, IMAGE_SIGNAL(system, system->reachable, c2.c, 1));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), warning);
}

TEST_F(TsRegionsTest, UnencodedSystemsAndUnknownKindsAreRefused) {
  ts *system = build_initialized(read_and_traverse(kC2Text));
  astg_signal *a = signal_named(system, "a");
  bdd_handle r = system->reachable;
  const std::string prefix = "\\*\\*\\* INTERNAL ERROR: ";
  EXPECT_EXIT(ER_SIGNAL(system, a, 0), testing::ExitedWithCode(1), prefix + "ER_SIGNAL in an unencoded TS");
  EXPECT_EXIT(QR_SIGNAL(system, a, 2), testing::ExitedWithCode(1), prefix + "QR_SIGNAL in an unencoded TS");
  EXPECT_EXIT(SR_SIGNAL(system, a, 0), testing::ExitedWithCode(1), prefix + "SR_SIGNAL in an unencoded TS");
  EXPECT_EXIT(IMAGE_SIGNAL(system, r, a, 0), testing::ExitedWithCode(1), prefix + "IMAGE_SIGNAL in an unencoded TS");
  EXPECT_EXIT(PRE_IMAGE_SIGNAL(system, r, a, 0), testing::ExitedWithCode(1),
              prefix + "PRE_IMAGE_SIGNAL in an unencoded TS");
  EXPECT_EXIT(PRE_IMAGE_SIGNAL_UNMARKED(system, r, a, 0), testing::ExitedWithCode(1),
              prefix + "PRE_IMAGE_SIGNAL in an unencoded TS");

  c2 = make_encoded_c2();
  for (int kind : {2, -1, 7}) {
    EXPECT_EXIT(QR_SIGNAL(c2.system, c2.a, kind), testing::ExitedWithCode(1),
                prefix + "QR_SIGNAL for unknwon transition type");
  }
}

}  // namespace
