// The trial insertion of a block: its trial space, the conflicts solved and
// the states left sharing a code, with and without the timed set; the
// literal estimate per signal, the conflict penalty, the -gc covers and the
// -icsc removal candidate.
#include <initializer_list>

#include "csc_block_fixture.h"

namespace {

class TrialTest : public CscBlockTest {
 protected:
  // states AND x (value 1) or AND NOT x (value 0), x the state signal's
  // variable; held.
  bdd_handle at(ts *system, bdd_handle states, int value) {
    bdd_handle x = csc_new_signal_var(system);
    return hold(value ? bdd_conjunction(mgr, states, x) : tc_minus(states, x));
  }
  bdd_handle both(bdd_handle f, bdd_handle g) { return hold(bdd_disjunction(mgr, f, g)); }
  // The reachable set less the states reached after the given steps.
  void time_out(ts *system, const std::vector<int> &steps) {
    system->timed_states = tc_minus(system->reachable, run_states(system, steps));
  }
};

TEST_F(TrialTest, BlockSeparatingTheConflictSolvesItAndLeavesNoSharedCode) {
  ts *system = ring();
  CSC_REG *block = block_of(system, run_states(system, {1, 2}));
  EXPECT_EQ(csc_reg_conflicts_solved(block), 1.0);
  EXPECT_EQ(csc_reg_conflicts_left(block), 0.0);
  // s1 at 0, s3 at 1, s2 and s0 with either value.
  bdd_handle expected = both(both(at(system, run_states(system, {1}), 0), at(system, run_states(system, {3}), 1)),
                             run_states(system, {0, 2}));
  EXPECT_EQ(block->trial, expected);
  EXPECT_EQ(block->solved, 1.0);
  EXPECT_EQ(block->left, 0.0);
}

// B = {s1}: s1 is excited (Sup) with either value of x and shares the code
// of s3 (x = 1): the old conflict stays, so nothing is solved although the
// block cuts it; the codes 10 and 100 of s1 leave one state sharing a code.
TEST_F(TrialTest, ConflictKeptThroughAnExcitedStateIsNotSolved) {
  ts *system = ring();
  CSC_REG *block = block_of(system, run_states(system, {1}));
  EXPECT_EQ(csc_reg_conflicts_cut(block), 1.0);
  EXPECT_EQ(csc_reg_conflicts_solved(block), 0.0);
  EXPECT_EQ(csc_reg_conflicts_left(block), 1.0);
}

// The whole reachable set: x stays 0 everywhere and the conflict remains.
TEST_F(TrialTest, BlockWithoutBorderSolvesNothing) {
  ts *system = ring();
  CSC_REG *block = block_of(system, system->reachable);
  EXPECT_EQ(csc_reg_conflicts_solved(block), 0.0);
  EXPECT_EQ(csc_reg_conflicts_left(block), 1.0);
  EXPECT_EQ(block->trial, at(system, system->reachable, 0));
}

// A block whose excited states share their codes with stable ones only
// through the new signal's value: New pairs appear and are counted.
TEST_F(TrialTest, NewConflictsBetweenExcitedAndStableStatesCount) {
  ts *system = ring();
  // No old conflict at all: every pair left is a new one.
  set_conflicts(system, {});
  CSC_REG *block = block_of(system, run_states(system, {1}));
  // s1 (Sup, both values) meets s3 (S1, x = 1) in code 101.
  EXPECT_EQ(csc_reg_conflicts_solved(block), -1.0);
}

TEST_F(TrialTest, TimedSetRemovesStatesFromTheTrialSpace) {
  ts *system = ring();
  kvn_opts.topt = true;
  time_out(system, {3});
  CSC_REG *block = block_of(system, run_states(system, {1}));
  // s3 is gone: its conflict with s1 no longer counts against the block.
  EXPECT_EQ(csc_reg_conflicts_solved(block), 1.0);
  EXPECT_EQ(csc_reg_conflicts_left(block), 0.0);
  EXPECT_EQ(tc_meets(block->trial, run_states(system, {3})), false);
}

TEST_F(TrialTest, TimingWithoutTimedSetIsAnInternalError) {
  ts *system = ring();
  kvn_opts.topt = true;
  CSC_REG *block = block_of(system, run_states(system, {1}));
  EXPECT_EXIT(csc_reg_conflicts_solved(block), testing::ExitedWithCode(1),
              "\\*\\*\\* INTERNAL ERROR: timed set of the ts not computed");
}

// Ring, P = {s0, s1, s2}: b+ is enabled only inside P (a+ enables it in
// s1), so the new signal moves first and s2, which only b+ reaches from
// s1, goes on the literal's side. No other event both is enabled in P and
// stays in it, except the input a+.
TEST_F(TrialTest, PruningTakesTheNewSignalFirstWhenAnEventIsEnabledInside) {
  ts *system = ring();
  bdd_handle x = csc_new_signal_var(system);
  bdd_handle not_x = hold(bdd_negation(mgr, x));
  bdd_handle p = run_states(system, {0, 1, 2});
  EXPECT_EQ(hold(csc_timing_pruned_states(system, p, not_x)), at(system, run_states(system, {2}), 0));
  EXPECT_EQ(hold(csc_timing_pruned_states(system, p, x)), at(system, run_states(system, {2}), 1));
  // {s2, s3}: b- stays in P and its only predecessor s1 lies outside P
  // with b- disabled: neither assumption applies.
  EXPECT_EQ(hold(csc_timing_pruned_states(system, run_states(system, {2, 3}), not_x)), bdd_const_zero(mgr));
}

// conc, P = {101, 111}: x+ is enabled in 100 before y+ enters P, so x+ is
// taken to fire first: 101 with the new signal already moved goes.
TEST_F(TrialTest, PruningLetsAnEventEnabledBeforeEntryFireFirst) {
  ts *system = encoded_ts(stg_with(kConcText, ""));
  csc_new_state_signal(system);
  bdd_handle x = csc_new_signal_var(system);
  bdd_handle not_x = hold(bdd_negation(mgr, x));
  bdd_handle p = states(system, "axy", {"101", "111"});
  EXPECT_EQ(hold(csc_timing_pruned_states(system, p, not_x)), at(system, states(system, "axy", {"101"}), 1));
}

// -atopt prunes the trial space of a block whose Sup is {s0, s1, s2}.
TEST_F(TrialTest, AutomaticTimingPrunesTheTrialSpace) {
  ts *system = ring();
  kvn_opts.topt = true;
  kvn_opts.atopt = true;
  system->timed_states = bdd_retain(mgr, system->reachable);
  CSC_REG *block = block_of(system, run_states(system, {0, 1, 2}));
  csc_reg_expand(block, run_states(system, {0, 1, 2}), nullptr, 0);
  ASSERT_EQ(block->sdown, run_states(system, {3}));
  csc_reg_conflicts_solved(block);
  EXPECT_EQ(block->trial, hold(tc_minus(system->reachable, at(system, run_states(system, {2}), 0))));
}

// The literal counts of one signal over the ring's codes (a, b, x):
// complex gate and set/reset covers.
TEST_F(TrialTest, LiteralCountsOfOneSignal) {
  ts *system = ring();
  bdd_handle a = system->sig_x_vars[signal_named(system, "a")->var_index];
  bdd_handle b = system->sig_x_vars[signal_named(system, "b")->var_index];
  bdd_handle x = csc_new_signal_var(system);
  auto code = [&](const char *bits) {
    bdd_handle cube = bdd_const_one(mgr);
    const bdd_handle vars[3] = {a, b, x};
    for (int k = 0; k < 3; ++k) {
      if (bits[k] == '1') {
        tc_and_in(&cube, vars[k]);
      } else {
        tc_minus_in(&cube, vars[k]);
      }
    }
    return cube;
  };
  auto codes = [&](std::initializer_list<const char *> list) {
    bdd_handle set = bdd_const_zero(mgr);
    for (const char *bits : list) tc_or_take(&set, code(bits));
    return hold(set);
  };
  bdd_handle dc = codes({"010", "011"});
  // b: excited in 100 (rising) and 111 (falling). Next value a AND NOT x
  // (2 literals); set a AND NOT x (2), reset x (1).
  bdd_handle e = codes({"100", "111"});
  bdd_handle q = codes({"101", "110", "000", "001"});
  EXPECT_EQ(csc_literals_complex_gate(b, e, q, dc), 2);
  EXPECT_EQ(csc_literals_gc(b, e, q, dc), 3);
  // x: next value b OR (a AND x) (3 literals); set b (1), reset NOT a (1).
  e = codes({"001", "110"});
  q = codes({"100", "000", "101", "111"});
  EXPECT_EQ(csc_literals_complex_gate(x, e, q, dc), 3);
  EXPECT_EQ(csc_literals_gc(x, e, q, dc), 2);
}

// Block {s1, s2}: b's rise in s2 crosses into Sup before the new signal
// rises and is trimmed; b costs 2 literals, the new signal 3 (-gc: 3 and
// 2).
TEST_F(TrialTest, EstimateAddsTheSignalsAndTheNewOne) {
  ts *system = ring();
  CSC_REG *block = block_of(system, run_states(system, {1, 2}));
  EXPECT_EQ(csc_reg_literals(block), 5);
  EXPECT_EQ(block->literals, 5);
  EXPECT_EQ(block->removal, nullptr);  // no internal signal
  kvn_opts.gc = true;
  CSC_REG *again = block_of(system, run_states(system, {1, 2}));
  EXPECT_EQ(csc_estimate_literals(again), 5);
  EXPECT_EQ(again->literals, CSC_ESTIMATE_UNKNOWN);  // callers keep it
}

// The whole reachable set: b keeps its conflict (code 10 both excited and
// stable) and adds 100000; the new signal is constant (0 literals). With
// -topt and s3 timed out the conflict is gone and b costs a AND NOT b.
TEST_F(TrialTest, SignalWithConflictAddsExactlyTheConflictPenalty) {
  ts *system = ring();
  CSC_REG *block = block_of(system, system->reachable);
  EXPECT_EQ(csc_estimate_literals(block), 100000);

  kvn_opts.topt = true;
  time_out(system, {3});
  CSC_REG *timed = block_of(system, system->reachable);
  EXPECT_EQ(csc_estimate_literals(timed), 2);
}

// The conflict count alone, for the blocks of the two tests above: the
// same as the estimate's, with no estimate made; and kept by the estimate.
TEST_F(TrialTest, ConflictCountWithoutTheEstimate) {
  ts *system = ring();
  const struct {
    std::vector<int> steps;  // empty: the whole reachable set
    bool timed;
    int conflicts;
  } cases[] = {{{1, 2}, false, 0}, {{}, false, 1}, {{}, true, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.conflicts);
    kvn_opts.topt = c.timed;
    if (c.timed) time_out(system, {3});
    bdd_handle states = c.steps.empty() ? system->reachable : run_states(system, c.steps);
    CSC_REG *alone = block_of(system, states);
    EXPECT_EQ(csc_reg_conflict_signals(alone), c.conflicts);
    EXPECT_EQ(alone->literals, CSC_ESTIMATE_UNKNOWN);
    CSC_REG *estimated = block_of(system, states);
    EXPECT_EQ(csc_reg_literals(estimated) / 100000, c.conflicts);
    EXPECT_EQ(estimated->conflict_signals, c.conflicts);
  }
}

// b internal: the removal candidate while no signal has a conflict.
TEST_F(TrialTest, InternalSignalIsProposedForRemovalOnlyWithoutConflicts) {
  const std::string text =
      ".model ring\n.inputs a\n.internal b\n.graph\na+ b+\nb+ b-\nb- a-\na- a+\n.marking { <a-,a+> }\n.end\n";
  ts *system = encoded_ts(text);
  csc_new_state_signal(system);
  set_conflicts(system, {{run_states(system, {1}), run_states(system, {3})}});
  CSC_REG *block = block_of(system, run_states(system, {1, 2}));
  EXPECT_EQ(csc_estimate_literals(block), 5);
  EXPECT_EQ(block->removal, signal_named(system, "b"));
  CSC_REG *conflicting = block_of(system, system->reachable);
  EXPECT_EQ(csc_estimate_literals(conflicting), 100000);
  EXPECT_EQ(conflicting->removal, nullptr);
}

// x and y internal and symmetric under the block: equal counts, so the
// first in the signal list stays the candidate, in either order (one ts
// per test: building one resets every reference).
class CandidateTest : public TrialTest {
 protected:
  void expect_first_listed(const std::string &order) {
    const std::string text = ".model conc\n.inputs a\n.internal " + order +
                             "\n.graph\na+ x+ y+\nx+ a-\ny+ a-\na- x- y-\nx- a+\ny- a+\n"
                             ".marking { <x-,a+> <y-,a+> }\n.end\n";
    ts *system = encoded_ts(text);
    csc_new_state_signal(system);
    set_conflicts(system, {});
    CSC_REG *block = block_of(system, states(system, "axy", {"000", "100"}));
    EXPECT_LT(csc_estimate_literals(block), 100000);
    EXPECT_EQ(block->removal, signal_named(system, order.substr(0, 1)));
  }
};

TEST_F(CandidateTest, FirstOfEqualMaximaStaysWithXFirst) { expect_first_listed("x y"); }
TEST_F(CandidateTest, FirstOfEqualMaximaStaysWithYFirst) { expect_first_listed("y x"); }

// A dummy has no state variable and gets no estimate.
TEST_F(TrialTest, DummiesAreLeftOutOfTheEstimate) {
  const std::string text =
      ".model ringd\n.inputs a\n.outputs b\n.dummy d\n.graph\n"
      "a+ b+\nb+ b-\nb- d\nd a-\na- a+\n.marking { <a-,a+> }\n.end\n";
  ts *system = encoded_ts(text);
  csc_new_state_signal(system);
  set_conflicts(system, {{run_states(system, {1}), run_states(system, {3})}});
  CSC_REG *block = block_of(system, system->reachable);
  EXPECT_EQ(csc_estimate_literals(block), 100000);
}

// The minimiser method outside 0..4 gives no cover: the on-set's own
// literals are counted.
TEST_F(TrialTest, UnknownMinimiserMethodCountsTheOnSet) {
  ts *system = ring();
  bdd_handle a = system->sig_x_vars[signal_named(system, "a")->var_index];
  bdd_handle b = system->sig_x_vars[signal_named(system, "b")->var_index];
  bdd_handle x = csc_new_signal_var(system);
  // on = NOT x AND a AND NOT b: with the don't-care b the cover would be
  // a AND NOT x.
  bdd_handle e = hold(tc_minus(a, b));
  bdd_handle dc = hold(bdd_conjunction(mgr, a, b));
  bdd_handle none = bdd_const_zero(mgr);
  EXPECT_EQ(csc_literals_complex_gate(x, e, none, dc), 2);
  kvn_opts.boolmin = 9;
  EXPECT_EQ(csc_literals_complex_gate(x, e, none, dc), 3);
}

// The insertion counts its conflict pairs without making them whole (from
// the block's sets, or with x quantified out of each part as it is made)
// and takes a signal's quiescent codes from the trial space's codes: the
// counts, the cut and the estimate agree with the pair sets made whole and
// with both projections taken, for every block of the ring (plain and
// timed) and of a concurrent ts, with the memo open and closed.
class TrialPlainTest : public TrialTest {
 protected:
  void TearDown() override {
    csc_memo_close();
    TrialTest::TearDown();
  }
  bdd_handle swap(ts *system, bdd_handle f) { return hold(csc_swap_markings(system, f)); }
  bdd_handle conj(bdd_handle f, bdd_handle g) { return hold(bdd_conjunction(mgr, f, g)); }
  bdd_handle disj(bdd_handle f, bdd_handle g) { return hold(bdd_disjunction(mgr, f, g)); }
  bdd_handle minus(bdd_handle f, bdd_handle g) { return hold(tc_minus(f, g)); }

  // Conflicts solved: the pairs inside the trial space and the excited and
  // stable pairs, over x, then x taken out by its two cofactors.
  double plain_solved(CSC_REG *block) {
    ts *system = block->system;
    csc_reg_conflicts_left(block);  // makes the trial space
    bdd_handle x = csc_new_signal_var(system);
    bdd_handle space = block->trial;
    bdd_handle pairs = conj(conj(system->csc_conflicts, space), swap(system, space));
    bdd_handle fresh = conj(conj(block->sup_sdown, space), swap(system, conj(block->s0_s1, space)));
    pairs = disj(pairs, disj(fresh, swap(system, fresh)));
    bdd_handle not_x = hold(bdd_negation(mgr, x));
    bdd_handle unsolved = disj(hold(bdd_cofactor(mgr, pairs, x)), hold(bdd_cofactor(mgr, pairs, not_x)));
    return system->n_csc_conflicts - csc_pair_count(system, unsolved) / 2;
  }

  // Conflicts cut: the pairs from B to the reachable states outside it.
  double plain_cut(CSC_REG *block) {
    ts *system = block->system;
    bdd_handle outside = minus(system->reachable, block->states);
    return csc_pair_count(system, conj(conj(system->csc_conflicts, block->states), swap(system, outside)));
  }

  // One signal's literals from E and Q, both projected (the penalty for a
  // conflict).
  int plain_literals(ts *system, bdd_handle var, bdd_handle e, bdd_handle q, bdd_handle dc) {
    if (kvn_opts.topt) {
      e = conj(e, system->timed_states);
      q = conj(q, system->timed_states);
    }
    bdd_handle e_codes = hold(ts_project_signals(system, e));
    bdd_handle q_codes = hold(ts_project_signals(system, q));
    if (tc_meets(e_codes, q_codes)) return 100000;
    return csc_literals_complex_gate(var, e_codes, q_codes, dc);
  }

  int plain_estimate(CSC_REG *block) {
    ts *system = block->system;
    bdd_handle x = csc_new_signal_var(system);
    bdd_handle dc = hold(bdd_negation(mgr, hold(ts_project_signals(system, block->trial))));
    int sum = 0;
    lsCursor gen;
    astg_signal *signal;
    lsForeachItem(system->signals, gen, signal) {
      if (signal->type == ASTG_INPUT || signal->type == ASTG_DUMMY || signal->type == ASTG_STATE_SIGNAL) continue;
      bdd_handle er = tc_signal_cached(signal, 2, ER_SIGNAL, system, TS_KIND_BOTH);
      bdd_handle e = conj(er, block->trial);
      bdd_handle waiting_down = conj(hold(PRE_IMAGE_SIGNAL(system, block->s0_sup, signal, TS_KIND_BOTH)), block->sdown);
      e = minus(e, conj(waiting_down, x));
      bdd_handle waiting_up = conj(hold(PRE_IMAGE_SIGNAL(system, block->s1_sdown, signal, TS_KIND_BOTH)), block->sup);
      e = minus(e, minus(waiting_up, x));
      sum += plain_literals(system, system->sig_x_vars[signal->var_index], e, minus(block->trial, e), dc);
    }
    bdd_handle e = disj(conj(block->sdown, x), minus(block->sup, x));
    bdd_handle q = disj(minus(block->s0_sdown, x), conj(block->s1_sup, x));
    return sum + plain_literals(system, x, e, q, dc);
  }

  // Every block of the given state sets, with the memo closed and open.
  void expect_plain(ts *system, const std::vector<bdd_handle> &sets) {
    for (bool open : {false, true}) {
      if (open) csc_memo_open();
      for (bdd_handle states : sets) {
        CSC_REG *block = block_of(system, states);
        const double solved = csc_reg_conflicts_solved(block);
        EXPECT_EQ(solved, plain_solved(block));
        EXPECT_EQ(csc_reg_conflicts_cut(block), plain_cut(block));
        EXPECT_EQ(csc_estimate_literals(block), plain_estimate(block));
      }
      csc_memo_close();
    }
  }
  // Every non-empty union of the given states.
  std::vector<bdd_handle> unions(const std::vector<bdd_handle> &singles) {
    std::vector<bdd_handle> result;
    for (unsigned mask = 1; mask < (1u << singles.size()); ++mask) {
      bdd_handle set = bdd_const_zero(mgr);
      for (size_t k = 0; k < singles.size(); ++k)
        if (mask & (1u << k)) tc_or_in(&set, singles[k]);
      result.push_back(hold(set));
    }
    return result;
  }
};

TEST_F(TrialPlainTest, RingBlocksWithAndWithoutConflictsAndTimed) {
  ts *system = ring();
  std::vector<bdd_handle> singles;
  for (int k = 0; k < 4; ++k) singles.push_back(run_states(system, {k}));
  expect_plain(system, unions(singles));
  // Without old conflicts every pair left is a new one (s1 excited, s3
  // stable, one code).
  set_conflicts(system, {});
  expect_plain(system, unions(singles));
  kvn_opts.topt = true;
  time_out(system, {3});
  expect_plain(system, unions(singles));
}

// Without timing the solved count is taken from the block's sets when the
// conflict pairs are their own mirror and join reachable states only; pairs
// of another shape are counted from the built pairs, as under timing.
TEST_F(TrialPlainTest, ConflictsOfAnotherShapeAreCountedFromTheBuiltPairs) {
  ts *system = ring();
  std::vector<bdd_handle> singles;
  for (int k = 0; k < 4; ++k) singles.push_back(run_states(system, {k}));
  bdd_handle s1 = singles[1];
  bdd_handle s3_next = swap(system, singles[3]);
  // One direction only.
  tc_replace(&system->csc_conflicts, bdd_conjunction(mgr, s1, s3_next));
  expect_plain(system, unions(singles));
  // Both directions, with pairs of reachable and unreachable states of one
  // code besides.
  bdd_handle old_pairs = disj(conj(s1, s3_next), conj(singles[3], swap(system, s1)));
  bdd_handle unreachable = hold(bdd_negation(mgr, system->reachable));
  bdd_handle stray = disj(conj(system->reachable, swap(system, unreachable)),
                          conj(unreachable, swap(system, system->reachable)));
  ASSERT_NE(stray, bdd_const_zero(mgr));
  tc_replace(&system->csc_conflicts, bdd_disjunction(mgr, old_pairs, stray));
  expect_plain(system, unions(singles));
}

TEST_F(TrialPlainTest, ConcurrentBlocksWithOldConflicts) {
  ts *system = encoded_ts(stg_with(kConcText, ""));
  csc_new_state_signal(system);
  set_conflicts(system, {{states(system, "axy", {"000"}), states(system, "axy", {"111"})},
                         {states(system, "axy", {"100"}), states(system, "axy", {"011"})}});
  std::vector<bdd_handle> singles;
  for (const char *code : {"000", "100", "110", "101", "111", "011", "001", "010"})
    singles.push_back(states(system, "axy", {code}));
  expect_plain(system, unions(singles));
}

}  // namespace
