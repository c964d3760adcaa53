// SIP solutions: the backward and forward closures of an excitation set,
// event capture with its refusal to make no progress, the capture passes
// and their solution table, the closures the measure memo keeps, and
// csc_make_sip on the ring from the blocks the search would hand it.
#include <string>

#include "csc_block_fixture.h"

namespace {

// The ring: s0 (initial) a+ s1 b+ s2 b- s3 a- s0; a is an input.
class SipTest : public CscBlockTest {
 protected:
  // The ring with its state signal and conflict; s[k] its states.
  ts *ring_states() {
    ts *system = ring();
    for (int k = 0; k < 4; ++k) s.push_back(run_states(system, {k}));
    return system;
  }
  bdd_handle ring_set(ts *system, const std::vector<int> &steps) { return run_states(system, steps); }
  // A new block over some ring states, not kept by the fixture.
  CSC_REG *loose_block(ts *system, const std::vector<int> &steps) {
    return csc_reg_new(system, ring_set(system, steps));
  }
  // Takes over a result that may be null.
  bdd_handle held(bdd_handle f) { return f == nullptr ? nullptr : hold(f); }
  std::vector<bdd_handle> s;
};

TEST_F(SipTest, ForwardClosureFollowsTheInputsAndFailsOnTheOtherSide) {
  ts *system = ring_states();
  bdd_handle zero = bdd_const_zero(mgr);
  // The input a+ takes s0 to s1.
  EXPECT_EQ(held(csc_sip_forward(system, s[0], zero, ring_set(system, {1, 2, 3}))), nullptr);
  EXPECT_EQ(held(csc_sip_forward(system, s[0], s[1], ring_set(system, {2, 3}))), ring_set(system, {0, 1}));
  // b+ is an output: s1 stays alone.
  EXPECT_EQ(held(csc_sip_forward(system, s[1], ring_set(system, {2, 3}), s[0])), s[1]);
  // Inside Q the set also takes what leads into it: s3 and s2 lead to s0.
  EXPECT_EQ(held(csc_sip_forward(system, s[0], ring_set(system, {2, 3}), zero)), ring_set(system, {2, 3, 0, 1}));
}

TEST_F(SipTest, BackwardClosureGrowsForwardInsideQ) {
  ts *system = ring_states();
  bdd_handle zero = bdd_const_zero(mgr);
  EXPECT_EQ(held(csc_sip_backward(system, s[2], zero, ring_set(system, {3, 0, 1}))), s[2]);
  EXPECT_EQ(held(csc_sip_backward(system, s[2], ring_set(system, {3, 0}), zero)), ring_set(system, {2, 3, 0}));
  EXPECT_EQ(held(csc_sip_backward(system, s[2], ring_set(system, {3, 0}), s[0])), nullptr);
  EXPECT_EQ(hold(csc_backward_closure(system, s[2], ring_set(system, {0, 1}))), ring_set(system, {0, 1, 2}));
  EXPECT_EQ(hold(csc_backward_closure(system, s[2], s[0])), s[2]);
}

TEST_F(SipTest, ClosuresOfAConcurrentSpecification) {
  // a+ then x+ and y+ in parallel, a-, then x- and y- in parallel (codes
  // axy); a is the only input.
  ts *system = encoded_ts(stg_with(kConcText, ""));
  bdd_handle zero = bdd_const_zero(mgr);
  // Backward: y+ leaves {110} and is enabled one step before, in 100.
  bdd_handle xy = states(system, "axy", {"110"});
  EXPECT_EQ(held(csc_sip_backward(system, xy, zero, states(system, "axy", {"000"}))),
            states(system, "axy", {"100", "110"}));
  EXPECT_EQ(held(csc_sip_backward(system, xy, zero, states(system, "axy", {"100"}))), nullptr);
  // Forward: y+ was enabled before 110 was entered, so it fires inside
  // (111); then the input a- follows (011).
  EXPECT_EQ(held(csc_sip_forward(system, xy, zero, states(system, "axy", {"000"}))),
            states(system, "axy", {"110", "111", "011"}));
  EXPECT_EQ(held(csc_sip_forward(system, xy, zero, states(system, "axy", {"011"}))), nullptr);
}

// The closures step by step as defined: the forward one fires each event
// enabled in a state of the set that is entered from a state outside where
// it is enabled too, finding those entries from the image of every state
// outside where the event is enabled; the backward one takes, for each
// event that leaves the set, the states one step before it where the event
// is enabled, with the predecessors of the whole set worked out afresh.
class SipDefinitionTest : public SipTest {
 protected:
  bdd_handle forward_by_definition(ts *system, bdd_handle p, bdd_handle q) {
    bdd_handle cur = bdd_retain(mgr, p);
    for (;;) {
      bdd_handle closure = sip_input_closure(system, cur);
      bdd_free(mgr, cur);
      cur = csc_backward_closure(system, closure, q);
      bdd_handle closed = bdd_retain(mgr, cur);
      for (int i = 0; i < system->n_events; ++i) {
        bdd_handle inside = bdd_conjunction(mgr, tc_er(system, i), cur);
        bdd_handle entered = ts_image(system, hold(tc_minus(tc_er(system, i), cur)));
        tc_and_in(&entered, inside);
        if (!tc_is_zero(entered)) tc_or_take(&cur, tc_img(system, i, entered));
        bdd_free(mgr, entered);
        bdd_free(mgr, inside);
      }
      const bool done = cur == closed && closed == closure;
      bdd_free(mgr, closure);
      bdd_free(mgr, closed);
      if (done) return hold(cur);
    }
  }
  bdd_handle backward_by_definition(ts *system, bdd_handle p, bdd_handle q) {
    bdd_handle cur = bdd_retain(mgr, p);
    for (;;) {
      bdd_handle start = cur;
      cur = csc_forward_closure(system, start, q);
      bdd_handle closed = bdd_retain(mgr, cur);
      for (int i = 0; i < system->n_events; ++i) {
        if (tc_inside(hold(tc_img(system, i, cur)), cur)) continue;
        for (;;) {
          bdd_handle before = ts_pre_image(system, cur);
          tc_and_in(&before, tc_er(system, i));
          const bool grows = !tc_inside(before, cur);
          if (grows) tc_or_in(&cur, before);
          bdd_free(mgr, before);
          if (!grows) break;
        }
      }
      const bool done = cur == closed && closed == start;
      bdd_free(mgr, start);
      bdd_free(mgr, closed);
      if (done) return hold(cur);
    }
  }
};

// The closures take each event's entries from the states outside the set
// that lead into it, and keep the set's predecessors as it grows: the same
// sets as the definition, on a specification where sets are entered from
// several sides, for every set of up to three of its codes and several Q.
TEST_F(SipDefinitionTest, ClosuresEqualTheStepByStepDefinition) {
  // a+ forks x+ and y+; z+ joins them; a- forks x- and y-; z- joins them.
  ts *system = encoded_ts(".model fork\n.inputs a\n.outputs x y z\n.graph\na+ x+ y+\nx+ z+\ny+ z+\n"
                          "z+ a-\na- x- y-\nx- z-\ny- z-\nz- a+\n.marking { <z-,a+> }\n.end\n");
  bdd_handle zero = bdd_const_zero(mgr);
  std::vector<bdd_handle> codes;
  for (int code = 0; code < 16; ++code) {
    std::string text;
    for (int k = 3; k >= 0; --k) text += (code >> k & 1) ? '1' : '0';
    bdd_handle set = states(system, "axyz", {text});
    if (!tc_is_zero(set)) codes.push_back(set);
  }
  ASSERT_GE(codes.size(), 8u);
  std::vector<bdd_handle> sets;
  for (size_t i = 0; i < codes.size(); ++i) {
    sets.push_back(codes[i]);
    for (size_t j = i + 1; j < codes.size(); ++j) {
      bdd_handle two = hold(bdd_disjunction(mgr, codes[i], codes[j]));
      sets.push_back(two);
      if (j + 1 < codes.size()) sets.push_back(hold(bdd_disjunction(mgr, two, codes[j + 1])));
    }
  }
  const std::vector<bdd_handle> domains = {zero, codes[0], hold(bdd_disjunction(mgr, codes[1], codes.back()))};
  int grown = 0;
  for (bdd_handle p : sets) {
    for (bdd_handle q : domains) {
      bdd_handle forward = held(csc_sip_forward(system, p, q, zero));
      bdd_handle backward = held(csc_sip_backward(system, p, q, zero));
      EXPECT_EQ(forward, forward_by_definition(system, p, q));
      EXPECT_EQ(backward, backward_by_definition(system, p, q));
      grown += (forward != p) + (backward != p);
    }
  }
  EXPECT_GT(grown, 0);
}

// While the measure memo is open a closure is kept by (P, Q, direction):
// the answers equal the fresh ones, whatever R is asked, and the two
// directions of one pair are kept apart.
TEST_F(SipTest, ClosuresKeptByTheMeasureMemoEqualFreshOnes) {
  ts *system = encoded_ts(stg_with(kConcText, ""));
  bdd_handle zero = bdd_const_zero(mgr);
  const std::vector<std::string> codes = {"110", "100", "111", "011"};
  struct asked {
    bdd_handle p, q, r;
    bool backward;
  };
  std::vector<asked> cases;
  for (const std::string &p : codes) {
    for (bdd_handle q : {zero, states(system, "axy", {"000"}), states(system, "axy", {"001", "000"})}) {
      for (bdd_handle r : {zero, states(system, "axy", {"000"}), states(system, "axy", {"100"})}) {
        for (bool backward : {true, false}) cases.push_back({states(system, "axy", {p}), q, r, backward});
      }
    }
  }
  auto ask = [&](const asked &c) {
    return held(c.backward ? csc_sip_backward(system, c.p, c.q, c.r) : csc_sip_forward(system, c.p, c.q, c.r));
  };
  std::vector<bdd_handle> fresh;
  for (const asked &c : cases) fresh.push_back(ask(c));
  EXPECT_EQ(csc_memo_of_closure(fresh[0], zero, true), nullptr);

  csc_memo_open();
  for (int round = 0; round < 2; ++round) {
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(ask(cases[i]), fresh[i]) << "round " << round << " case " << i;
  }
  // The slot of a pair asked holds its closure before the test against R.
  const asked &first = cases[0];
  bdd_handle *slot = csc_memo_of_closure(first.p, first.q, first.backward);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(*slot, held(csc_sip_backward(system, first.p, first.q, zero)));
  EXPECT_NE(*csc_memo_of_closure(first.p, first.q, false), nullptr);
  EXPECT_EQ(*csc_memo_of_closure(first.q, first.p, true), nullptr);
  csc_memo_close();
  EXPECT_EQ(csc_memo_of_closure(first.p, first.q, first.backward), nullptr);
}

TEST_F(SipTest, CaptureGrowsOneSideOfACopyOrRefusesToStandStill) {
  ts *system = ring_states();
  // B = {s1, s2}: Sup {s2}, Sdown {s0}, S0 {s1}, S1 {s3}.
  CSC_REG *block = block_of(system, ring_set(system, {1, 2}));
  csc_reg_ensure_sets(block);
  ASSERT_EQ(block->sup, s[2]);
  ASSERT_EQ(block->sdown, s[0]);
  const int a_minus = event_named(system, "a-");
  const int b_minus = event_named(system, "b-");
  // a- enters Sdown: captured backward, Sdown takes s3 and leaves S1 empty.
  CSC_REG *captured = keep(csc_capture_event(block, a_minus, csc_side::down, csc_direction::backward));
  ASSERT_NE(captured, nullptr);
  EXPECT_EQ(captured->sdown, ring_set(system, {3, 0}));
  EXPECT_EQ(captured->sup, s[2]);
  EXPECT_EQ(captured->s1, bdd_const_zero(mgr));
  EXPECT_EQ(captured->states, ring_set(system, {1, 2}));
  EXPECT_EQ(block->sdown, s[0]);
  // b- captured into Sup forward takes s3 and, through the inputs a- and
  // a+, s0 and s1 of the other side: refused.
  EXPECT_EQ(csc_capture_event(block, b_minus, csc_side::up, csc_direction::forward), nullptr);
  // b- neither enters nor leaves Sdown: nothing to grow.
  EXPECT_EXIT(csc_capture_event(block, b_minus, csc_side::down, csc_direction::backward),
              testing::ExitedWithCode(1), "INTERNAL ERROR: no progress in capturing event backward");
  EXPECT_EXIT(csc_capture_event_forward(system, s[1], bdd_const_zero(mgr), bdd_const_zero(mgr), a_minus),
              testing::ExitedWithCode(1), "INTERNAL ERROR: no progress in capturing event forward");
}

// A capture that makes two copies of every block, equal to it.
void capture_twice(CSC_REG *block, std::vector<CSC_REG *> &out) {
  out.push_back(csc_reg_copy(block));
  out.push_back(csc_reg_copy(block));
}

TEST_F(SipTest, CapturePassesKeepOneTablePerCallNotSeededWithTheList) {
  ts *system = ring_states();
  CSC_REG *block = loose_block(system, {1, 2});
  csc_reg_ensure_sets(block);
  lsList list = lsCreate();
  lsNewEnd(list, block, LS_NH);
  kvn_opts.debug = 2;
  testing::internal::CaptureStderr();
  csc_capture_passes(list, capture_twice, 1);
  // Pass 1 adds the first copy (the list's block is not in the table) and
  // frees the second; pass 2 finds both copies in the table.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "|>     > Iter 1: selected 1 elements out of 1\n"
            "|>     > Iter 2: selected 1 elements out of 1\n");
  ASSERT_EQ(lsLength(list), 2);
  lsGeneric item;
  lsLastItem(list, &item, LS_NH);
  CSC_REG *copy = static_cast<CSC_REG *>(item);
  EXPECT_NE(copy, block);
  EXPECT_EQ(csc_compare_solutions(copy, block), 0);
  lsDestroy(list, [](lsGeneric b) { csc_reg_free(static_cast<CSC_REG *>(b)); });
}

TEST_F(SipTest, BlocksTheSelectionDropsStayInTheList) {
  ts *system = ring_states();
  trig_delay_estimate(system);
  CSC_REG *first = loose_block(system, {1, 2});
  CSC_REG *second = loose_block(system, {1});
  lsList list = lsCreate();
  for (CSC_REG *block : {first, second}) {
    csc_reg_ensure_sets(block);
    lsNewEnd(list, block, LS_NH);
  }
  kvn_opts.debug = 2;
  testing::internal::CaptureStderr();
  csc_capture_passes(list, capture_twice, 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "|>     > Iter 1: selected 1 elements out of 2\n"
            "|>     > Iter 2: selected 1 elements out of 1\n");
  ASSERT_EQ(lsLength(list), 3);
  std::vector<CSC_REG *> blocks;
  lsCursor gen;
  lsGeneric item;
  lsForeachItem(list, gen, item) blocks.push_back(static_cast<CSC_REG *>(item));
  EXPECT_EQ(blocks[0], first);
  EXPECT_EQ(blocks[1], second);
  EXPECT_TRUE(csc_compare_solutions(blocks[2], first) == 0 || csc_compare_solutions(blocks[2], second) == 0);
  lsDestroy(list, [](lsGeneric b) { csc_reg_free(static_cast<CSC_REG *>(b)); });
}

TEST_F(SipTest, SolutionsAreEqualByTheUnorderedPairOfExcitationSets) {
  ts *system = ring_states();
  CSC_REG *a = block_of(system, ring_set(system, {1, 2}));
  CSC_REG *b = block_of(system, ring_set(system, {3, 0}));
  CSC_REG *c = block_of(system, ring_set(system, {1}));
  for (CSC_REG *block : {a, b, c}) csc_reg_ensure_sets(block);
  // {s1, s2} and its complement exchange Sup {s2} and Sdown {s0}.
  ASSERT_EQ(a->sup, b->sdown);
  ASSERT_EQ(a->sdown, b->sup);
  EXPECT_EQ(csc_compare_solutions(a, b), 0);
  EXPECT_EQ(csc_compare_solutions(a, a), 0);
  // Different solutions in the order their records were made.
  EXPECT_EQ(csc_compare_solutions(a, c), -1);
  EXPECT_EQ(csc_compare_solutions(c, a), 1);
  EXPECT_EQ(csc_compare_solutions(keep(csc_reg_copy(c)), a), 1);
}

TEST_F(SipTest, BlockWhoseSdownReachesSupIsDiscarded) {
  // B = {s1}: Sup {s1}, Sdown {s0}; the input a+ takes Sdown into s1.
  ts *system = ring_states();
  trig_delay_estimate(system);
  lsList list = lsCreate();
  lsNewEnd(list, loose_block(system, {1}), LS_NH);
  kvn_opts.debug = 2;
  testing::internal::CaptureStderr();
  EXPECT_EQ(csc_make_sip(list, 1), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "|>   Increasing concurrency ...\n"
            "|>     Making the solutions SIP (1 solutions) ...\n"
            "|>     Calculating input closure ...\n"
            "|>     Input closure calculated.\n"
            "|>     0 solutions remain\n"
            "|>     Capturing events in critical paths ...\n"
            "|>     Capturing other events ...\n");
}

TEST_F(SipTest, RingSolutionsAreClosedDedupedCapturedAndTheBestReturned) {
  // B = {s1, s2} twice: Sup {s2}, Sdown {s0} closes forward to {s0, s1}
  // (input a+); the copy is the same solution. Critical paths: the one cut
  // arc (b+, b-) of a-'s trigger entry gives nothing (both captures meet
  // the other side). Other events: a- entering Sdown makes Sdown {s3, s0,
  // s1}, and that solution gives nothing more. Of the two, the first
  // leaves the new signal itself in conflict (literal estimate 200000),
  // the second only b (100000 and a few literals): the second wins.
  ts *system = ring_states();
  trig_delay_estimate(system);
  lsList list = lsCreate();
  lsNewEnd(list, loose_block(system, {1, 2}), LS_NH);
  lsNewEnd(list, loose_block(system, {1, 2}), LS_NH);
  kvn_opts.debug = 2;
  testing::internal::CaptureStderr();
  CSC_REG *best = keep(csc_make_sip(list, 1));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "|>   Increasing concurrency ...\n"
            "|>     Making the solutions SIP (2 solutions) ...\n"
            "|>     Calculating input closure ...\n"
            "|>     Input closure calculated.\n"
            "|>     2 solutions remain\n"
            "|>     Capturing events in critical paths ...\n"
            "|>     > Iter 1: selected 1 elements out of 1\n"
            "|>     Capturing other events ...\n"
            "|>     > Iter 1: selected 1 elements out of 1\n"
            "|>     > Iter 2: selected 1 elements out of 1\n"
            "|>     2 solutions generated. Selecting the best ...\n");
  ASSERT_NE(best, nullptr);
  EXPECT_EQ(best->sup, s[2]);
  EXPECT_EQ(best->sdown, ring_set(system, {3, 0, 1}));
  EXPECT_EQ(best->s0, bdd_const_zero(mgr));
  EXPECT_EQ(best->s1, bdd_const_zero(mgr));
  EXPECT_EQ(csc_reg_literals(best) / 100000, 1);
}

}  // namespace
