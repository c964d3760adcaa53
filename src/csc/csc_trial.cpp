// Evaluation of a trial insertion: the reachable set that inserting a block
// would make over the uncommitted state signal's variable x (the trial
// space), the conflicts it solves and the states still sharing a code; and
// the literal estimate of the logic after the insertion, with the internal
// signal that -icsc may remove.
//
// Under -atopt the trial space also loses the states that automatic timing
// assumptions rule out around the new signal's transitions. Without timing
// the conflicts solved are counted from the block's sets, and the trial
// space is made only for the states left and the estimate.
//
// Choices: the dummies (type 3) have no state variable and get no estimate,
// as in the conflict detection. When the -boolmin method gives no cover,
// the literals of the on-set itself are counted. The ER of a signal (both
// directions) is kept in its region slot 2. An evaluation under -topt
// without the timed set of the ts is an internal error.
//
// The estimate also tells how many signals stay in conflict (each adds
// CSC_CONFLICT_LITERALS), and that count alone can be had without
// minimising any cover.
//
// Exports: csc_reg_conflicts_solved, csc_reg_conflicts_left,
// csc_evaluate_insertion, csc_estimate_literals, csc_reg_literals,
// csc_reg_conflict_signals, csc_timing_pruned_states,
// csc_literals_complex_gate, csc_literals_gc.
#include "csc/csc_int.h"

namespace {

bdd_mgr *manager() { return kvn_bdd_mgr; }

bdd_handle trial_space_and_left(CSC_REG *block);
double solved_in(CSC_REG *block, bdd_handle space);

// The pairs of one code from P to the reachable states outside it that
// are no conflict, kept in the search's memo of P (many blocks share one
// Sup or Sdown).
double free_pairs_out(ts *system, bdd_handle p) {
  csc_set_memo *memo = csc_memo_of_set(p);
  if (memo != nullptr && memo->free_pairs_out != CSC_COUNT_UNKNOWN) return memo->free_pairs_out;
  bdd_mgr *mgr = manager();
  bdd_handle outside = csc_outside(system, p);
  bdd_handle outside_next = csc_swap_markings(system, outside);
  bdd_handle no_conflict = bdd_negation(mgr, system->csc_conflicts);
  const double pairs = csc_conjunction_pairs(system, no_conflict, p, outside_next);
  for (bdd_handle f : {outside, outside_next, no_conflict}) bdd_free(mgr, f);
  if (memo != nullptr) memo->free_pairs_out = pairs;
  return pairs;
}

// The conflicts the insertion solves, counted from the four sets into
// *solved; false when they cannot be: under timing, or for conflict pairs
// of another shape.
//
// Without timing every reachable state is in the trial space under some
// value of x: S0 under 0, S1 under 1, Sup and Sdown (E) under both. A
// conflict pair keeps a common value of x, and so stays, unless it joins S0
// and S1; the new pairs join a state of E and one of S0 or S1 (Q = R \ E)
// of one code, both ways round. With conflicts C their own mirror the pairs
// left number |C| - 2 |C AND S0 AND S1'| + 2 |E AND Q' AND NOT C| (primes
// on the second state). As R \ E is R \ Sup less Sdown, and the mirror of
// a pair set is as large as the set, the last count is F(Sup) + F(Sdown) -
// 2 |Sup AND Sdown' AND NOT C|, F(P) the pairs from P to R \ P that are no
// conflict: F depends on one set, kept with it. Every count is a whole
// number well inside a double's exact range, so the value is the one the
// built pairs give.
bool solved_by_parts(CSC_REG *block, double *solved) {
  ts *system = block->system;
  if (kvn_opts.topt) return false;
  const csc_conflict_shape shape = csc_conflicts_shape(system);
  if (shape.paired != 1) return false;
  bdd_mgr *mgr = manager();
  bdd_handle s1_next = csc_swap_markings(system, block->s1);
  bdd_handle sdown_next = csc_swap_markings(system, block->sdown);
  bdd_handle no_conflict = bdd_negation(mgr, system->csc_conflicts);
  const double separated = csc_conjunction_pairs(system, system->csc_conflicts, block->s0, s1_next);
  const double across = csc_conjunction_pairs(system, no_conflict, block->sup, sdown_next);
  for (bdd_handle f : {s1_next, sdown_next, no_conflict}) bdd_free(mgr, f);
  const double fresh = free_pairs_out(system, block->sup) + free_pairs_out(system, block->sdown) - 2 * across;
  const double unsolved = shape.pairs - 2 * separated + 2 * fresh;
  *solved = system->n_csc_conflicts - unsolved / 2;
  return true;
}

// The trial space and the states left, once per block. The memo keeps the
// count, not the space: few blocks are met again, and the spaces of all
// the others would crowd the manager for the whole search.
void ensure_trial(CSC_REG *block) {
  csc_reg_ensure_sets(block);
  if (block->trial != nullptr) return;
  block->trial = trial_space_and_left(block);
  csc_block_memo *memo = csc_memo_of_block(block);
  if (memo != nullptr) memo->left = block->left;
}

// Whether the block knows one of its counts, taking it from the memo when
// a block with these sets counted it (the sets, the memo's key, are made
// first).
bool count_known(CSC_REG *block, double CSC_REG::*count, double csc_block_memo::*kept) {
  if (block->*count != CSC_COUNT_UNKNOWN) return true;
  csc_reg_ensure_sets(block);
  const csc_block_memo *memo = csc_memo_of_block(block);
  if (memo == nullptr || memo->*kept == CSC_COUNT_UNKNOWN) return false;
  block->*count = memo->*kept;
  return true;
}

// The states left, from the memo or with the trial space.
void ensure_left(CSC_REG *block) {
  if (!count_known(block, &CSC_REG::left, &csc_block_memo::left)) ensure_trial(block);
}

// The conflicts solved as well, once per block: many blocks are only
// compared by the states they leave and dropped, and the conflict pairs
// are the dearer half of the evaluation.
void ensure_solved(CSC_REG *block) {
  if (count_known(block, &CSC_REG::solved, &csc_block_memo::solved)) return;
  if (!solved_by_parts(block, &block->solved)) {
    ensure_trial(block);
    block->solved = solved_in(block, block->trial);
  }
  csc_block_memo *memo = csc_memo_of_block(block);
  if (memo != nullptr) memo->solved = block->solved;
}

// The timed set of the ts, present whenever -topt is on.
bdd_handle timed_set(const ts *system) {
  if (system->timed_states == nullptr) kvn_internal_error("timed set of the ts not computed");
  return system->timed_states;
}

// The trial space: (S0 AND NOT x) OR (S1 AND x) OR Sup OR Sdown, reduced
// by the timing assumptions.
bdd_handle trial_space(CSC_REG *block, bdd_handle x) {
  bdd_mgr *mgr = manager();
  ts *system = block->system;
  bdd_handle space = tc_minus(block->s0, x);
  tc_or_take(&space, bdd_conjunction(mgr, block->s1, x));
  tc_or_in(&space, block->sup_sdown);
  if (kvn_opts.topt) {
    tc_and_in(&space, timed_set(system));
    if (kvn_opts.atopt) {
      bdd_handle not_x = bdd_negation(mgr, x);
      tc_minus_take(&space, csc_timing_pruned_states(system, block->sup, not_x));
      tc_minus_take(&space, csc_timing_pruned_states(system, block->sdown, x));
      bdd_free(mgr, not_x);
    }
  }
  return space;
}

// EXISTS x (f AND g) in one pass, through the search's association of x
// (its results cached for every block), or the temporary association when
// no search is open; the association in use is restored.
bdd_handle exists_x_of_conjunction(bdd_handle x, bdd_handle f, bdd_handle g) {
  bdd_mgr *mgr = manager();
  const int assoc = csc_memo_assoc_of_var(x);
  if (assoc < 0) {
    bdd_handle list[] = {x, nullptr};
    bdd_temp_assoc_set(mgr, list, 0);
  }
  const int previous = bdd_assoc(mgr, assoc);
  bdd_handle result = bdd_relational_product(mgr, f, g);
  bdd_assoc(mgr, previous);
  return result;
}

// The conflict pairs left after the insertion, over one common code with x
// quantified out: the old conflicts kept inside the trial space, and the
// new ones between an excited and a stable state, both ways round. As x is
// no marking variable, quantifying it commutes with the exchange of the
// markings, so each part is quantified as it is made.
bdd_handle unsolved_pairs(CSC_REG *block, bdd_handle space, bdd_handle x) {
  bdd_mgr *mgr = manager();
  ts *system = block->system;
  if (system->csc_conflicts == nullptr) kvn_internal_error("CSC conflicts not computed");
  bdd_handle space_next = csc_swap_markings(system, space);
  bdd_handle kept = bdd_conjunction(mgr, system->csc_conflicts, space);
  bdd_handle pairs = exists_x_of_conjunction(x, kept, space_next);

  // Without timing the trial space holds Sup and Sdown whole.
  bdd_handle excited =
      kvn_opts.topt ? bdd_conjunction(mgr, block->sup_sdown, space) : bdd_retain(mgr, block->sup_sdown);
  bdd_handle stable = bdd_conjunction(mgr, block->s0_s1, space);
  bdd_handle stable_next = csc_swap_markings(system, stable);
  bdd_handle fresh = exists_x_of_conjunction(x, excited, stable_next);
  if (fresh != bdd_const_zero(mgr)) tc_or_take(&fresh, csc_swap_markings(system, fresh));
  tc_or_in(&pairs, fresh);
  for (bdd_handle f : {space_next, kept, excited, stable, stable_next, fresh}) bdd_free(mgr, f);
  return pairs;
}

// The excitation region of a signal in both directions, kept in the
// signal's region slot 2 (borrowed).
bdd_handle signal_er_both(ts *system, astg_signal *signal) {
  return tc_signal_cached(signal, 2, ER_SIGNAL, system, TS_KIND_BOTH);
}

// Literal count of a minimised cover of the interval on .. on OR dc.
int interval_literals(bdd_handle on, bdd_handle dc) {
  bdd_mgr *mgr = manager();
  int literals = bdd_minimize_interval_literals(mgr, on, dc);
  if (literals < 0) {
    int support = 0;
    bdd_literals_count_fast(mgr, on, &literals, &support);
  }
  return literals;
}

// The literals of one signal from the codes where it is excited and where
// it is quiescent (borrowed, disjoint), kept by those codes in the memo.
int literals_of_codes(bdd_handle x, bdd_handle e_codes, bdd_handle q_codes, bdd_handle dc) {
  csc_literals_memo *memo = csc_memo_of_codes(x, e_codes, q_codes, dc, kvn_opts.gc);
  const long stamp = memo != nullptr ? csc_memo_order_stamp() : -1;
  if (memo != nullptr && memo->literals != CSC_ESTIMATE_UNKNOWN && memo->order_stamp == stamp) return memo->literals;
  const int literals = kvn_opts.gc ? csc_literals_gc(x, e_codes, q_codes, dc)
                                   : csc_literals_complex_gate(x, e_codes, q_codes, dc);
  if (memo != nullptr) {
    memo->literals = literals;
    memo->order_stamp = stamp;
  }
  return literals;
}

// The literals of one signal from its excitation states E and quiescent
// states Q (both borrowed), or -1 when their codes meet (a CSC conflict);
// 0 in place of the literals when `count` is off (no minimisation).
int signal_literals(ts *system, bdd_handle x, bdd_handle excitation, bdd_handle quiescent, bdd_handle dc,
                    bool count) {
  bdd_mgr *mgr = manager();
  bdd_handle e = bdd_retain(mgr, excitation);
  bdd_handle q = bdd_retain(mgr, quiescent);
  if (kvn_opts.topt) {
    tc_and_in(&e, timed_set(system));
    tc_and_in(&q, timed_set(system));
  }
  bdd_handle e_codes = ts_project_signals(system, e);
  bdd_handle q_codes = ts_project_signals(system, q);
  int literals = -1;
  if (!tc_meets(e_codes, q_codes)) literals = count ? literals_of_codes(x, e_codes, q_codes, dc) : 0;
  for (bdd_handle f : {e, q, e_codes, q_codes}) bdd_free(mgr, f);
  return literals;
}

// The same for E and Q = trial \ E, where the trial space (inside the timed
// set under -topt) projects onto the codes NOT dc. The codes of Q are those
// of the trial space less those of E exactly when no state of Q has a code
// of E, that is, when the two sets of codes do not meet; so one projection
// serves for both. As E lies in the trial space and in its own codes, that
// holds exactly when no trial state outside E has a code of E: a count of
// zero, taken without making those states. With `count` off the literals
// are not counted (0 for no conflict).
int split_literals(ts *system, bdd_handle x, bdd_handle trial, bdd_handle excitation, bdd_handle dc, bool count) {
  bdd_mgr *mgr = manager();
  bdd_handle e_codes = ts_project_signals(system, excitation);
  bdd_handle not_excited = bdd_negation(mgr, excitation);
  int literals = -1;
  if (bdd_conjunction_fraction(mgr, trial, not_excited, e_codes) == 0.0L) literals = 0;
  if (literals == 0 && count) {
    bdd_handle q_codes = bdd_negated_disjunction(mgr, dc, e_codes);
    literals = literals_of_codes(x, e_codes, q_codes, dc);
    bdd_free(mgr, q_codes);
  }
  bdd_free(mgr, not_excited);
  bdd_free(mgr, e_codes);
  return literals;
}

// Whether the ER of signal (er, both directions) meets the set, kept in the
// search's memo of the set: many blocks share one Sup or Sdown.
bool er_meets(astg_signal *signal, bdd_handle er, bdd_handle set) {
  csc_set_memo *memo = csc_memo_of_set(set);
  if (memo == nullptr) return tc_meets(er, set);
  for (const auto &[known, meets] : memo->er_meets)
    if (known == signal) return meets;
  const bool meets = tc_meets(er, set);
  memo->er_meets.emplace_back(signal, meets);
  return meets;
}

// The excitation states of signal s in the trial space: ER(s) there, less
// the states where an event of s leads across the new signal's border and
// has to wait for it.
bdd_handle trimmed_excitation(CSC_REG *block, astg_signal *signal, bdd_handle x) {
  bdd_mgr *mgr = manager();
  ts *system = block->system;
  bdd_handle er = signal_er_both(system, signal);
  bdd_handle e = bdd_conjunction(mgr, er, block->trial);
  if (!er_meets(signal, er, block->sup_sdown)) return e;
  if (er_meets(signal, er, block->sdown)) {
    bdd_handle waiting = PRE_IMAGE_SIGNAL(system, block->s0_sup, signal, TS_KIND_BOTH);
    tc_and_in(&waiting, block->sdown);
    tc_and_in(&waiting, x);
    tc_minus_take(&e, waiting);
  }
  if (er_meets(signal, er, block->sup)) {
    bdd_handle waiting = PRE_IMAGE_SIGNAL(system, block->s1_sdown, signal, TS_KIND_BOTH);
    tc_and_in(&waiting, block->sup);
    tc_minus_in(&waiting, x);
    tc_minus_take(&e, waiting);
  }
  return e;
}

// The literals of the new signal itself (-1 for a conflict; 0 for none
// with `count` off).
int new_signal_literals(CSC_REG *block, bdd_handle x, bdd_handle dc, bool count) {
  bdd_mgr *mgr = manager();
  bdd_handle e = bdd_conjunction(mgr, block->sdown, x);
  tc_or_take(&e, tc_minus(block->sup, x));
  bdd_handle q = tc_minus(block->s0_sdown, x);
  tc_or_take(&q, bdd_conjunction(mgr, block->s1_sup, x));
  int literals = signal_literals(block->system, x, e, q, dc, count);
  bdd_free(mgr, e);
  bdd_free(mgr, q);
  return literals;
}

// The states that event i (enabled in `inside` = ER(i) AND P, and staying in
// P when it fires there) removes from P under the automatic assumptions:
// when every predecessor of `inside` in P already enables i but some
// predecessor outside P does too, i is taken to fire before the new signal
// moves (the states past the move go); when i is enabled only inside P,
// the new signal is taken to move first (the states of P that only i's
// firing there reaches go). Inputs are never assumed either way.
void prune_for_event(ts *system, int i, bdd_handle p, bdd_handle literal, bdd_handle inside, bdd_handle *pruned) {
  bdd_mgr *mgr = manager();
  if (tc_is_input(system, i)) return;
  bdd_handle before = ts_pre_image(system, inside);
  bdd_handle outside = tc_minus(before, p);
  tc_and_in(&outside, tc_er(system, i));
  bdd_handle enabled_inside = tc_minus(before, tc_er(system, i));
  tc_and_in(&enabled_inside, p);
  if (tc_is_zero(enabled_inside)) {
    if (!tc_is_zero(outside)) {
      bdd_handle moved = bdd_negation(mgr, literal);
      tc_and_in(&moved, inside);
      tc_or_take(pruned, moved);
    }
  } else if (tc_is_zero(outside)) {
    bdd_handle *forbidden = tc_new_forbidden(system);
    for (int e = 0; e < system->n_events; ++e)
      if (csc_is_state_signal_event(system, e)) tc_replace(&forbidden[e], bdd_const_one(mgr));
    tc_replace(&forbidden[i], bdd_retain(mgr, inside));
    bdd_handle reached = ts_reachable_restricted(system, forbidden);
    ts_forbidden_sets_free(system, forbidden);
    bdd_handle unreached = tc_minus(p, reached);
    tc_and_in(&unreached, literal);
    tc_or_take(pruned, unreached);
    bdd_free(mgr, reached);
  }
  for (bdd_handle f : {before, outside, enabled_inside}) bdd_free(mgr, f);
}

}  // namespace

// ---------------------------------------------------------------- trial insertion

double csc_reg_conflicts_solved(CSC_REG *block) {
  ensure_solved(block);
  return block->solved;
}

double csc_reg_conflicts_left(CSC_REG *block) {
  ensure_left(block);
  return block->left;
}

namespace {

// The trial space (new reference); stores the states left in the block.
bdd_handle trial_space_and_left(CSC_REG *block) {
  ts *system = block->system;
  bdd_handle space = trial_space(block, csc_new_signal_var(system));
  bdd_handle codes = ts_project_signals(system, space);
  block->left = csc_count(space, system->n_state_vars) - csc_count(codes, system->n_signal_vars);
  bdd_free(manager(), codes);
  return space;
}

// The conflicts the insertion solves, from the pairs left over its trial
// space (borrowed).
double solved_in(CSC_REG *block, bdd_handle space) {
  ts *system = block->system;
  bdd_handle unsolved = unsolved_pairs(block, space, csc_new_signal_var(system));
  const double solved = system->n_csc_conflicts - csc_pair_count(system, unsolved) / 2;
  bdd_free(manager(), unsolved);
  return solved;
}

}  // namespace

bdd_handle csc_evaluate_insertion(CSC_REG *block) {
  bdd_handle space = trial_space_and_left(block);
  if (!solved_by_parts(block, &block->solved)) block->solved = solved_in(block, space);
  return space;
}

// ---------------------------------------------------------------- literal estimate

namespace {

// What the literal estimate adds up: the sum, the signals in conflict
// (each adding CSC_CONFLICT_LITERALS) and the internal signal -icsc may
// remove. With `count` off only the conflicts are found: no cover is
// minimised and the sum is that of the conflicts alone.
struct estimate_parts {
  int sum = 0;
  int conflicts = 0;
  astg_signal *removal = nullptr;
};

estimate_parts estimate(CSC_REG *block, bool count) {
  bdd_mgr *mgr = manager();
  ts *system = block->system;
  ensure_trial(block);
  bdd_handle x = csc_new_signal_var(system);
  bdd_handle dc = nullptr;
  if (count) {
    bdd_handle codes = ts_project_signals(system, block->trial);
    dc = bdd_negation(mgr, codes);
    bdd_free(mgr, codes);
  }

  estimate_parts parts;
  int best = -1;
  astg_signal *candidate = nullptr;
  auto add = [&parts](int literals) {
    if (literals < 0) {
      parts.sum += CSC_CONFLICT_LITERALS;
      parts.conflicts++;
    } else {
      parts.sum += literals;
    }
  };
  lsCursor gen;
  astg_signal *signal;
  lsForeachItem(system->signals, gen, signal) {
    if (signal->type == ASTG_INPUT || signal->type == ASTG_DUMMY || signal->type == ASTG_STATE_SIGNAL) continue;
    bdd_handle e = trimmed_excitation(block, signal, x);
    const int literals = split_literals(system, system->sig_x_vars[signal->var_index], block->trial, e, dc, count);
    add(literals);
    if (literals >= 0 && signal->type == ASTG_INTERNAL && literals > best) {
      candidate = signal;
      best = literals;
    }
    bdd_free(mgr, e);
  }
  add(new_signal_literals(block, x, dc, count));
  if (dc != nullptr) bdd_free(mgr, dc);
  parts.removal = parts.sum < CSC_CONFLICT_LITERALS ? candidate : nullptr;
  return parts;
}

// The block's conflict count into its record and the search's memo.
void note_conflict_signals(CSC_REG *block, int conflicts) {
  block->conflict_signals = conflicts;
  csc_block_memo *memo = csc_memo_of_block(block);
  if (memo != nullptr) memo->conflict_signals = conflicts;
}

}  // namespace

int csc_estimate_literals(CSC_REG *block) {
  const estimate_parts parts = estimate(block, true);
  block->removal = parts.removal;
  note_conflict_signals(block, parts.conflicts);
  return parts.sum;
}

int csc_reg_literals(CSC_REG *block) {
  if (block->literals != CSC_ESTIMATE_UNKNOWN) return block->literals;
  csc_reg_ensure_sets(block);
  csc_block_memo *memo = csc_memo_of_block(block);
  const long stamp = memo != nullptr ? csc_memo_order_stamp() : -1;
  if (memo != nullptr && memo->literals != CSC_ESTIMATE_UNKNOWN && memo->order_stamp == stamp) {
    block->removal = memo->removal;
    block->conflict_signals = memo->conflict_signals;
    return block->literals = memo->literals;
  }
  block->literals = csc_estimate_literals(block);
  if (memo != nullptr) {
    memo->literals = block->literals;
    memo->removal = block->removal;
    memo->order_stamp = stamp;
  }
  return block->literals;
}

int csc_reg_conflict_signals(CSC_REG *block) {
  if (block->conflict_signals != CSC_ESTIMATE_UNKNOWN) return block->conflict_signals;
  csc_reg_ensure_sets(block);
  const csc_block_memo *memo = csc_memo_of_block(block);
  if (memo != nullptr && memo->conflict_signals != CSC_ESTIMATE_UNKNOWN)
    return block->conflict_signals = memo->conflict_signals;
  note_conflict_signals(block, estimate(block, false).conflicts);
  return block->conflict_signals;
}

int csc_literals_complex_gate(bdd_handle x, bdd_handle e, bdd_handle q, bdd_handle dc) {
  bdd_mgr *mgr = manager();
  // The codes where the next value is 1: rising or stable at 1.
  bdd_handle on = tc_minus(e, x);
  tc_or_take(&on, bdd_conjunction(mgr, x, q));
  const int literals = interval_literals(on, dc);
  bdd_free(mgr, on);
  return literals;
}

int csc_literals_gc(bdd_handle x, bdd_handle e, bdd_handle q, bdd_handle dc) {
  bdd_mgr *mgr = manager();
  bdd_handle set = tc_minus(e, x);
  bdd_handle set_dc = bdd_conjunction(mgr, x, q);
  tc_or_in(&set_dc, dc);
  bdd_handle reset = bdd_conjunction(mgr, x, e);
  bdd_handle reset_dc = tc_minus(q, x);
  tc_or_in(&reset_dc, dc);
  const int literals = interval_literals(set, set_dc) + interval_literals(reset, reset_dc);
  for (bdd_handle f : {set, set_dc, reset, reset_dc}) bdd_free(mgr, f);
  return literals;
}

// ---------------------------------------------------------------- timing pruning

bdd_handle csc_timing_pruned_states(ts *system, bdd_handle p, bdd_handle literal) {
  bdd_mgr *mgr = manager();
  bdd_handle pruned = bdd_const_zero(mgr);
  for (int i = 0; i < system->n_events; ++i) {
    if (csc_is_state_signal_event(system, i)) continue;
    bdd_handle inside = bdd_conjunction(mgr, tc_er(system, i), p);
    bdd_handle after = tc_img(system, i, inside);
    const bool stays = !tc_is_zero(inside) && tc_inside(after, p);
    bdd_free(mgr, after);
    if (stays) prune_for_event(system, i, p, literal, inside, &pruned);
    bdd_free(mgr, inside);
  }
  return pruned;
}
