// The CSC block record: a candidate set B of reachable states for a new
// state signal, its four insertion sets (S0, S1, Sup, Sdown) with their six
// unions, the insertion and closure tests of Sup and Sdown, the conflicts
// cut by B and the sizes, each computed once and kept behind its sentinel;
// copies, expansion of the excitation sets and the reset of the measures.
// Also the small set helpers the block modules share.
//
// Exports: csc_reg_new, csc_reg_copy, csc_reg_free, csc_reg_compute_sets,
// csc_reg_ensure_sets, csc_reg_expand, csc_reg_reset_caches,
// csc_reg_up_valid, csc_reg_down_valid, csc_reg_up_closed,
// csc_reg_down_closed, csc_reg_conflicts_cut, csc_reg_size,
// csc_reg_excited_size, csc_exit_border, csc_forward_closure; the helpers of
// csc_int.h's block section.
#include <cmath>

#include "csc/csc_int.h"

namespace {

bdd_mgr *manager() { return kvn_bdd_mgr; }

// Pairs of states are counted over both markings and the signals but the
// uncommitted state signal's.
int pair_exponent(const ts *system) { return system->n_signal_vars - 1 + 2 * system->n_marking_vars; }

// A satisfying fraction as a count: scaled by 2^exponent.
double scaled(long double fraction, int exponent) { return std::ldexp(static_cast<double>(fraction), exponent); }

// The six unions in the record's order, from the four insertion sets.
void make_unions(CSC_REG *block) {
  bdd_mgr *mgr = manager();
  block->s0_sdown = bdd_disjunction(mgr, block->s0, block->sdown);
  block->s0_sup = bdd_disjunction(mgr, block->s0, block->sup);
  block->s1_sdown = bdd_disjunction(mgr, block->s1, block->sdown);
  block->s1_sup = bdd_disjunction(mgr, block->s1, block->sup);
  block->sup_sdown = bdd_disjunction(mgr, block->sup, block->sdown);
  block->s0_s1 = bdd_disjunction(mgr, block->s0, block->s1);
}

void release_unions(CSC_REG *block) {
  for (bdd_handle *slot : {&block->s0_sdown, &block->s0_sup, &block->s1_sdown, &block->s1_sup, &block->sup_sdown,
                           &block->s0_s1})
    csc_release(slot);
}

void release_sets(CSC_REG *block) {
  for (bdd_handle *slot : {&block->s0, &block->s1, &block->sup, &block->sdown}) csc_release(slot);
  release_unions(block);
}

// Every measure back to its sentinel, the event lists dropped, the trial
// space released.
void forget_measures(CSC_REG *block) {
  csc_release(&block->trial);
  block->cut = block->solved = block->left = CSC_COUNT_UNKNOWN;
  block->average_delay = block->critical_delay = CSC_MEASURE_UNKNOWN;
  block->size = block->excited_size = CSC_MEASURE_UNKNOWN;
  for (int *test : {&block->ud, &block->up, &block->down, &block->up_closed, &block->down_closed, &block->sep,
                    &block->x, &block->sepv, &block->delayed_inputs})
    *test = CSC_TEST_UNKNOWN;
  block->border_up = block->border_down = block->literals = block->conflict_signals = CSC_ESTIMATE_UNKNOWN;
  block->removal = nullptr;
  for (lsList *list : {&block->sup_entering, &block->sup_leaving, &block->sdown_entering, &block->sdown_leaving,
                       &block->sup_cut_arcs, &block->sdown_cut_arcs})
    csc_drop_list(list);
}

lsList duplicate_list(lsList list) { return list == nullptr ? nullptr : lsDuplicate(list, nullptr); }

// The states of P with a successor in Q (Q among the reachable states),
// by event e, or by any event when e is negative: P AND pre(Q). Among the
// reachable states the relations are exact both ways, so when P lies
// there too, only the successors of P matter: P AND pre(Q AND img(P)),
// the images of P's states in place of the pre-image of all of Q (P is
// the small side here: an excitation set, a block).
bdd_handle states_into(ts *system, bdd_handle p, bool p_reachable, bdd_handle q, int e) {
  auto pre = [system, e](bdd_handle f) { return e < 0 ? ts_pre_image(system, f) : tc_pre(system, e, f); };
  if (!p_reachable) {
    bdd_handle before = pre(q);
    tc_and_in(&before, p);
    return before;
  }
  bdd_handle targets = e < 0 ? ts_image(system, p) : tc_img(system, e, p);
  tc_and_in(&targets, q);
  if (tc_is_zero(targets)) return targets;
  bdd_handle before = pre(targets);
  bdd_free(manager(), targets);
  tc_and_in(&before, p);
  return before;
}

// The insertion test of an excitation set P: no delayable event may be
// enabled just before P is entered and then have to wait inside P. Stops
// at the first failing event. Only the states of P from which the event
// leaves P can fail it: an event that neither enters nor leaves P has
// none.
int insertion_test(ts *system, bdd_handle p) {
  bdd_mgr *mgr = manager();
  bdd_handle out = csc_outside(system, p);
  const bool reachable = tc_inside(p, system->reachable);
  int result = 1;
  for (int i = 0; i < system->n_events && result == 1; ++i) {
    if (csc_is_state_signal_event(system, i) || !system->events[i].delayable) continue;
    // The states of P from which i leaves P, and the states where i is
    // enabled one step before them.
    bdd_handle exit = states_into(system, p, reachable, out, i);
    if (!tc_is_zero(exit)) {
      bdd_handle before = ts_pre_image(system, exit);
      tc_and_in(&before, tc_er(system, i));
      if (tc_meets(before, out)) {
        result = 0;
      } else {
        bdd_handle after = tc_img(system, i, before);
        if (tc_meets(after, p)) result = 0;
        bdd_free(mgr, after);
      }
      bdd_free(mgr, before);
    }
    bdd_free(mgr, exit);
  }
  bdd_free(mgr, out);
  return result;
}

// The closure test of P: no event that may not be delayed leaves P.
int closure_test(ts *system, bdd_handle p) {
  bdd_mgr *mgr = manager();
  bdd_handle out = csc_outside(system, p);
  int result = 1;
  for (int i = 0; i < system->n_events && result == 1; ++i) {
    if (system->events[i].delayable) continue;
    bdd_handle after = tc_img(system, i, p);
    if (tc_meets(after, out)) result = 0;
    bdd_free(mgr, after);
  }
  bdd_free(mgr, out);
  return result;
}

// A test of Sup (`up`) or Sdown run once and kept in *slot.
int kept_test(CSC_REG *block, int *slot, int (*test)(ts *, bdd_handle), bool up) {
  if (*slot < 0) {
    csc_reg_ensure_sets(block);
    bdd_handle p = up ? block->sup : block->sdown;
    csc_set_memo *memo = csc_memo_of_set(p);
    int *kept = memo == nullptr ? nullptr : test == insertion_test ? &memo->insertion : &memo->closure;
    if (kept != nullptr && *kept >= 0) {
      *slot = *kept;
    } else {
      *slot = test(block->system, p);
      if (kept != nullptr) *kept = *slot;
    }
  }
  return *slot;
}

// The pre-image of a set of states (new reference). While the memo is
// open it is kept with the states; a union noted in the memo takes it as
// the disjunction of its parts' pre-images, as a pre-image distributes over
// a union.
bdd_handle states_before(ts *system, bdd_handle states) {
  bdd_mgr *mgr = manager();
  csc_states_memo *memo = csc_memo_of_states(states);
  if (memo == nullptr) return ts_pre_image(system, states);
  if (memo->before == nullptr) {
    if (memo->parts[0] != nullptr) {
      bdd_handle before = states_before(system, memo->parts[0]);
      tc_or_take(&before, states_before(system, memo->parts[1]));
      memo->before = before;
    } else {
      memo->before = ts_pre_image(system, states);
    }
  }
  return bdd_retain(mgr, memo->before);
}

bdd_handle states_leaving(ts *system, bdd_handle states);

// The image of the exit border of a set of states (new reference), kept
// with the states while the memo is open.
bdd_handle leaving_image(ts *system, bdd_handle states) {
  csc_states_memo *memo = csc_memo_of_states(states);
  if (memo != nullptr && memo->leaving_after != nullptr) return bdd_retain(manager(), memo->leaving_after);
  bdd_handle leaving = states_leaving(system, states);
  bdd_handle after = ts_image(system, leaving);
  bdd_free(manager(), leaving);
  if (memo != nullptr) memo->leaving_after = bdd_retain(manager(), after);
  return after;
}

// The exit border of a set of states B: the states of B with a successor
// outside B (new reference). Kept with the states while the memo is open;
// for a union of noted parts only the parts' exit borders E can leave the
// union, so the border is E AND pre(C AND img(E)), C the states outside.
bdd_handle states_leaving(ts *system, bdd_handle states) {
  bdd_mgr *mgr = manager();
  csc_states_memo *memo = csc_memo_of_states(states);
  if (memo != nullptr && memo->leaving != nullptr) return bdd_retain(mgr, memo->leaving);
  bdd_handle c = csc_outside(system, states);
  bdd_handle leaving;
  if (memo != nullptr && memo->parts[0] != nullptr) {
    bdd_handle exits = states_leaving(system, memo->parts[0]);
    tc_or_take(&exits, states_leaving(system, memo->parts[1]));
    bdd_handle targets = leaving_image(system, memo->parts[0]);
    tc_or_take(&targets, leaving_image(system, memo->parts[1]));
    tc_and_in(&targets, c);
    leaving = ts_pre_image(system, targets);
    tc_and_in(&leaving, exits);
    bdd_free(mgr, exits);
    bdd_free(mgr, targets);
  } else {
    leaving = csc_exit_border(system, states, c);
  }
  bdd_free(mgr, c);
  if (memo != nullptr) memo->leaving = bdd_retain(mgr, leaving);
  return leaving;
}

// Checks that `grown` (when given) contains `old`.
void check_growth(bdd_handle grown, bdd_handle old, const char *which) {
  if (grown != nullptr && !tc_inside(old, grown))
    kvn_internal_error("illegal expansion of %s in CSC_REG", which);
}

// *set := replacement; S0 and S1 lose its states.
void replace_excitation_set(CSC_REG *block, bdd_handle *set, bdd_handle replacement) {
  bdd_mgr *mgr = manager();
  bdd_handle old = *set;
  *set = bdd_retain(mgr, replacement);
  bdd_free(mgr, old);
  tc_minus_in(&block->s0, *set);
  tc_minus_in(&block->s1, *set);
}

}  // namespace

// ---------------------------------------------------------------- shared helpers

void csc_release(bdd_handle *slot) {
  if (*slot != nullptr) bdd_free(manager(), *slot);
  *slot = nullptr;
}

bdd_handle csc_outside(ts *system, bdd_handle p) { return tc_minus(system->reachable, p); }

bdd_handle csc_under_assoc(int assoc, bdd_handle (*operation)(bdd_mgr *, bdd_handle), bdd_handle f) {
  bdd_mgr *mgr = manager();
  int previous = bdd_assoc(mgr, assoc);
  bdd_handle result = operation(mgr, f);
  bdd_assoc(mgr, previous);
  return result;
}

bdd_handle csc_swap_markings(ts *system, bdd_handle f) {
  return csc_under_assoc(system->assoc_swap_xy, bdd_substitute_assoc, f);
}

bdd_handle csc_new_signal_var(const ts *system) {
  if (system->n_signal_vars < 1) kvn_internal_error("CSC block without a state signal");
  return system->sig_x_vars[system->n_signal_vars - 1];
}

double csc_count(bdd_handle f, int exponent) { return scaled(bdd_sat_fraction(manager(), f), exponent); }

double csc_pair_count(const ts *system, bdd_handle pairs) { return csc_count(pairs, pair_exponent(system)); }

double csc_conjunction_pairs(const ts *system, bdd_handle f, bdd_handle g, bdd_handle h) {
  return scaled(bdd_conjunction_fraction(manager(), f, g, h), pair_exponent(system));
}

csc_conflict_shape csc_conflicts_shape(ts *system) {
  if (system->csc_conflicts == nullptr) kvn_internal_error("CSC conflicts not computed");
  csc_conflict_shape *kept = csc_memo_conflict_shape();
  if (kept != nullptr && kept->paired != CSC_TEST_UNKNOWN) return *kept;
  bdd_mgr *mgr = manager();
  bdd_handle conflicts = system->csc_conflicts;
  bdd_handle mirror = csc_swap_markings(system, conflicts);
  bool paired = mirror == conflicts;
  bdd_free(mgr, mirror);
  if (paired) {
    bdd_handle reachable_next = csc_swap_markings(system, system->reachable);
    bdd_handle both = bdd_conjunction(mgr, system->reachable, reachable_next);
    paired = tc_inside(conflicts, both);
    bdd_free(mgr, reachable_next);
    bdd_free(mgr, both);
  }
  const csc_conflict_shape shape{paired ? 1 : 0, csc_pair_count(system, conflicts)};
  if (kept != nullptr) *kept = shape;
  return shape;
}

void csc_drop_list(lsList *slot) {
  if (*slot != nullptr) lsDestroy(*slot, nullptr);
  *slot = nullptr;
}

// ---------------------------------------------------------------- set operations

bdd_handle csc_exit_border(ts *system, bdd_handle p, bdd_handle q) {
  return states_into(system, p, tc_inside(p, system->reachable), q, -1);
}

namespace {

// The forward closure of R inside B, the image of R given (new reference;
// `first` is taken).
bdd_handle closure_after(ts *system, bdd_handle r, bdd_handle first, bdd_handle b) {
  if (first == nullptr) return ts_forward_closure_within(system, r, r, b);
  // R's successors are known: R counts as expanded, and its successors in B
  // are the fresh states.
  bdd_mgr *mgr = manager();
  tc_and_in(&first, b);
  tc_minus_in(&first, r);
  bdd_handle reached = bdd_disjunction(mgr, r, first);
  bdd_handle closed = ts_forward_closure_within(system, reached, first, b);
  bdd_free(mgr, reached);
  bdd_free(mgr, first);
  return closed;
}

}  // namespace

bdd_handle csc_forward_closure(ts *system, bdd_handle r, bdd_handle b) { return closure_after(system, r, nullptr, b); }

// ---------------------------------------------------------------- record

// The serial of the next block made (new or copied); blocks are told apart
// by it wherever an order of records is needed, never by address.
static unsigned long next_block_serial = 0;

CSC_REG *csc_reg_new(ts *system, bdd_handle states) {
  CSC_REG *block = ALLOC(CSC_REG, 1);
  *block = CSC_REG{};
  block->serial = next_block_serial++;
  block->system = system;
  block->states = bdd_retain(manager(), states);
  forget_measures(block);
  return block;
}

namespace {

// A copy of the block under a new serial; the six event lists are copied
// too when `event_lists` is set, else left empty (null).
CSC_REG *copy_block(CSC_REG *block, bool event_lists) {
  bdd_mgr *mgr = manager();
  CSC_REG *copy = ALLOC(CSC_REG, 1);
  *copy = *block;
  copy->serial = next_block_serial++;
  bdd_take_reference(mgr, copy->states);
  if (copy->trial != nullptr) bdd_take_reference(mgr, copy->trial);
  if (copy->sets_computed) {
    for (bdd_handle f : {copy->s0, copy->s1, copy->sup, copy->sdown, copy->s0_sdown, copy->s0_sup, copy->s1_sdown,
                         copy->s1_sup, copy->sup_sdown, copy->s0_s1})
      bdd_take_reference(mgr, f);
  }
  for (lsList *list : {&copy->contained, &copy->adjacent}) *list = duplicate_list(*list);
  for (lsList *list : {&copy->sup_entering, &copy->sup_leaving, &copy->sdown_entering, &copy->sdown_leaving,
                       &copy->sup_cut_arcs, &copy->sdown_cut_arcs})
    *list = event_lists ? duplicate_list(*list) : nullptr;
  return copy;
}

}  // namespace

CSC_REG *csc_reg_copy(CSC_REG *block) { return copy_block(block, true); }

void csc_reg_free(CSC_REG *block) {
  if (block == nullptr) return;
  csc_release(&block->states);
  csc_release(&block->trial);
  if (block->sets_computed) release_sets(block);
  for (lsList *list : {&block->contained, &block->adjacent, &block->sup_entering, &block->sup_leaving,
                       &block->sdown_entering, &block->sdown_leaving, &block->sup_cut_arcs, &block->sdown_cut_arcs})
    csc_drop_list(list);
  FREE(block);
}

void csc_reg_compute_sets(CSC_REG *block) {
  ts *system = block->system;
  if (block->sets_computed) release_sets(block);
  bdd_handle b = block->states;
  bdd_handle c = csc_outside(system, b);
  bdd_handle leaving_b = states_leaving(system, b);
  bdd_handle before_b = states_before(system, b);
  bdd_handle leaving_c = bdd_conjunction(manager(), c, before_b);
  bdd_free(manager(), before_b);
  // While a search is open the first step from B's exit border is the
  // image its memo keeps with B for the unions B is a part of.
  bdd_handle first = csc_memo_of_states(b) != nullptr ? leaving_image(system, b) : nullptr;
  block->sup = closure_after(system, leaving_b, first, b);
  block->sdown = ts_forward_closure_outside(system, leaving_c, leaving_c, b);
  block->s0 = tc_minus(b, block->sup);
  block->s1 = tc_minus(c, block->sdown);
  make_unions(block);
  block->sets_computed = 1;
  for (bdd_handle f : {c, leaving_b, leaving_c}) bdd_free(manager(), f);
}

void csc_reg_ensure_sets(CSC_REG *block) {
  if (!block->sets_computed) csc_reg_compute_sets(block);
}

CSC_REG *csc_reg_expand(CSC_REG *block, bdd_handle new_sup, bdd_handle new_sdown, int copy) {
  // The expansion forgets the measures, the event lists with them: a copy
  // leaves those out.
  CSC_REG *result = copy ? copy_block(block, false) : block;
  csc_reg_ensure_sets(result);
  check_growth(new_sup, result->sup, "Sup");
  check_growth(new_sdown, result->sdown, "Sdown");
  if (new_sup != nullptr) replace_excitation_set(result, &result->sup, new_sup);
  if (new_sdown != nullptr) replace_excitation_set(result, &result->sdown, new_sdown);
  if (tc_meets(result->sup, result->sdown))
    kvn_internal_error("Sup and Sdown intersection in CSC_REG expansion");
  bdd_free(manager(), result->states);
  result->states = bdd_disjunction(manager(), result->s0, result->sup);
  csc_reg_reset_caches(result);
  return result;
}

void csc_reg_reset_caches(CSC_REG *block) {
  forget_measures(block);
  if (block->sets_computed) {
    release_unions(block);
    make_unions(block);
  }
}

// ---------------------------------------------------------------- tests and counts

int csc_reg_up_valid(CSC_REG *block) { return kept_test(block, &block->up, insertion_test, true); }
int csc_reg_down_valid(CSC_REG *block) { return kept_test(block, &block->down, insertion_test, false); }
int csc_reg_up_closed(CSC_REG *block) { return kept_test(block, &block->up_closed, closure_test, true); }
int csc_reg_down_closed(CSC_REG *block) { return kept_test(block, &block->down_closed, closure_test, false); }

double csc_reg_conflicts_cut(CSC_REG *block) {
  if (block->cut != CSC_COUNT_UNKNOWN) return block->cut;
  csc_states_memo *memo = csc_memo_of_states(block->states);
  if (memo != nullptr && memo->cut != CSC_COUNT_UNKNOWN) return block->cut = memo->cut;
  bdd_mgr *mgr = manager();
  ts *system = block->system;
  // The pairs are only counted, never kept: they are not made. Pairs of
  // reachable states leave B exactly where the second state is not in B.
  if (csc_conflicts_shape(system).paired == 1) {
    bdd_handle b_next = csc_swap_markings(system, block->states);
    bdd_handle outside_next = bdd_negation(mgr, b_next);
    block->cut = csc_conjunction_pairs(system, system->csc_conflicts, block->states, outside_next);
    for (bdd_handle f : {b_next, outside_next}) bdd_free(mgr, f);
  } else {
    bdd_handle c = csc_outside(system, block->states);
    bdd_handle c_next = csc_swap_markings(system, c);
    block->cut = csc_conjunction_pairs(system, system->csc_conflicts, block->states, c_next);
    for (bdd_handle f : {c, c_next}) bdd_free(mgr, f);
  }
  if (memo != nullptr) memo->cut = block->cut;
  return block->cut;
}

double csc_reg_size(CSC_REG *block) {
  if (block->size < 0.0) block->size = static_cast<double>(bdd_sat_fraction(manager(), block->states));
  return block->size;
}

double csc_reg_excited_size(CSC_REG *block) {
  if (block->excited_size < 0.0) {
    csc_reg_ensure_sets(block);
    block->excited_size = static_cast<double>(bdd_sat_fraction(manager(), block->sup_sdown));
  }
  return block->excited_size;
}
