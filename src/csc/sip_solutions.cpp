// Speed-independence-preserving (SIP) solutions of the block search. The
// excitation sets Sup and Sdown of every candidate block are enlarged until
// no event that cannot be delayed leaves them and no event enabled before a
// set is entered has to wait inside it, or the candidate is discarded when
// an enlargement meets the other side; duplicates go; further candidates
// come from capturing events into Sup or Sdown, first along the trigger
// arcs the insertion cuts (critical paths), then every event entering or
// leaving the sets, in passes that keep the best few of each generation;
// the best candidate of all is the result.
//
// Choices:
// - Solutions keep the order of the list they arrive in; they are not
//   reordered by record identity before duplicates are removed.
// - csc_compare_solutions orders two different solutions by the creation
//   serials of their records.
// - The solution table of a capture pass hashes the sum of the Sup and
//   Sdown handles; it is only looked up, never walked, so no output order
//   depends on it.
// - While the block search's measure memo is open, the closure of an
//   excitation set inside Q is kept by (P, Q, direction); only the test
//   against R is made again.
// - The width of the critical-path pass, 10 x fr, is capped at the largest
//   int (fr itself may be 999999999).
//
// Exports: csc_make_sip, csc_sip_backward, csc_sip_forward,
// csc_backward_closure, csc_capture_event_backward,
// csc_capture_event_forward, csc_capture_event, csc_capture_passes,
// csc_compare_solutions, csc_capture_critical, csc_capture_other.
#include <algorithm>
#include <climits>
#include <cstdint>

#include "csc/csc_int.h"

namespace {

bdd_mgr *manager() { return kvn_bdd_mgr; }

// Two solutions are equal when their pairs {Sup, Sdown} are equal.
bool same_solution(const CSC_REG *a, const CSC_REG *b) {
  return (a->sup == b->sup && a->sdown == b->sdown) || (a->sup == b->sdown && a->sdown == b->sup);
}

int solution_table_compare(const void *a, const void *b) {
  return csc_compare_solutions(static_cast<const CSC_REG *>(a), static_cast<const CSC_REG *>(b));
}

// Symmetric in Sup and Sdown, as the equality is.
int solution_table_hash(const void *key, int modulus) {
  const CSC_REG *block = static_cast<const CSC_REG *>(key);
  const uintptr_t sum = reinterpret_cast<uintptr_t>(block->sup) + reinterpret_cast<uintptr_t>(block->sdown);
  return static_cast<int>(sum % static_cast<uintptr_t>(modulus));
}

// Step 2.2 of the backward closure: for every event that leaves cur, the
// states where it is enabled one step before cur join, repeatedly. The
// predecessors of cur are kept as cur grows: those of the states added
// join them, as a pre-image distributes over a union.
void take_enabled_predecessors(ts *system, bdd_handle *cur) {
  bdd_handle before_cur = nullptr;  // ts_pre_image(*cur), once asked
  for (int i = 0; i < system->n_events; ++i) {
    bdd_handle after = tc_img(system, i, *cur);
    const bool leaves = !tc_inside(after, *cur);
    bdd_free(manager(), after);
    if (!leaves) continue;
    for (;;) {
      if (before_cur == nullptr) before_cur = ts_pre_image(system, *cur);
      bdd_handle before = bdd_conjunction(manager(), before_cur, tc_er(system, i));
      const bool grows = !tc_inside(before, *cur);
      if (grows) {
        bdd_handle added = tc_minus(before, *cur);
        tc_or_in(cur, added);
        tc_or_take(&before_cur, ts_pre_image(system, added));
        bdd_free(manager(), added);
      }
      bdd_free(manager(), before);
      if (!grows) break;
    }
  }
  csc_release(&before_cur);
}

// Step 2.2 of the forward closure: for every event, the states of cur where
// it is enabled and that are entered from a state outside cur where it is
// enabled fire it inside cur. An event whose firing from every state of cur
// where it is enabled stays in cur adds nothing, and is passed over. Else
// the entries come from states outside cur with a successor in cur: the
// image is taken of those states alone (kept while cur stays as it is),
// where the event is enabled, rather than of every state outside cur where
// it is enabled. The entered states are the same.
void fire_events_enabled_before(ts *system, bdd_handle *cur) {
  bdd_handle entering = nullptr;  // ts_pre_image(*cur) AND NOT *cur, once asked
  for (int i = 0; i < system->n_events; ++i) {
    bdd_handle er = tc_er(system, i);
    // No state of cur where i is enabled, or none that i leaves cur from:
    // nothing to add.
    bdd_handle inside = bdd_conjunction(manager(), er, *cur);
    bool stays = tc_is_zero(inside);
    if (!stays) {
      bdd_handle after = tc_img(system, i, inside);
      stays = tc_inside(after, *cur);
      bdd_free(manager(), after);
    }
    if (!stays) {
      if (entering == nullptr) {
        entering = ts_pre_image(system, *cur);
        tc_minus_in(&entering, *cur);
      }
      bdd_handle outside = bdd_conjunction(manager(), er, entering);
      bdd_handle entered = tc_is_zero(outside) ? bdd_retain(manager(), outside) : ts_image(system, outside);
      bdd_free(manager(), outside);
      tc_and_in(&entered, inside);
      if (!tc_is_zero(entered)) {
        const bdd_handle was = *cur;
        tc_or_take(cur, tc_img(system, i, entered));
        if (*cur != was) csc_release(&entering);
      }
      bdd_free(manager(), entered);
    }
    bdd_free(manager(), inside);
  }
  csc_release(&entering);
}

// Null (the set released) when the set meets R, else the set.
bdd_handle unless_meets(bdd_handle set, bdd_handle r) {
  if (!tc_meets(set, r)) return set;
  bdd_free(manager(), set);
  return nullptr;
}

// The side's set P and its sets Q and R for one capture direction.
struct capture_sets {
  bdd_handle p, q, r;
};
capture_sets sets_for(const CSC_REG *block, csc_side side, csc_direction direction) {
  const bool backward = direction == csc_direction::backward;
  if (side == csc_side::up) {
    return backward ? capture_sets{block->sup, block->s0, block->s1_sdown}
                    : capture_sets{block->sup, block->s1, block->s0_sdown};
  }
  return backward ? capture_sets{block->sdown, block->s1, block->s0_sup}
                  : capture_sets{block->sdown, block->s0, block->s1_sup};
}

// Appends the capture of `event` when it succeeds.
void capture_into(CSC_REG *block, int event, csc_side side, csc_direction direction, std::vector<CSC_REG *> &out) {
  CSC_REG *captured = csc_capture_event(block, event, side, direction);
  if (captured != nullptr) out.push_back(captured);
}

// Step 2 of csc_make_sip for one block, expanding it in place; false when
// a closure met the other side.
bool close_block(CSC_REG *block) {
  ts *system = block->system;
  csc_reg_ensure_sets(block);
  for (int step = 0; step < 4; ++step) {
    const bool up = step == 0 || step == 2;
    bdd_handle closed = nullptr;
    switch (step) {
      case 0:
        closed = csc_sip_forward(system, block->sup, block->s1, block->s0_sdown);
        break;
      case 1:
        closed = csc_sip_forward(system, block->sdown, block->s0, block->s1_sup);
        break;
      case 2:
        closed = csc_sip_backward(system, block->sup, block->s0, block->s1_sdown);
        break;
      default:
        closed = csc_sip_backward(system, block->sdown, block->s1, block->s0_sup);
        break;
    }
    if (closed == nullptr) return false;
    if (closed != (up ? block->sup : block->sdown))
      csc_reg_expand(block, up ? closed : nullptr, up ? nullptr : closed, 0);
    bdd_free(manager(), closed);
  }
  return true;
}

// Step 4: every solution equal to an earlier one leaves the list.
void drop_repeated_solutions(lsList list) {
  std::vector<CSC_REG *> kept;
  lsGeneric item;
  while (lsDelBegin(list, &item) == LS_OK) {
    CSC_REG *block = static_cast<CSC_REG *>(item);
    bool repeated = false;
    for (CSC_REG *earlier : kept) repeated = repeated || csc_compare_solutions(block, earlier) == 0;
    if (repeated) {
      csc_reg_free(block);
    } else {
      kept.push_back(block);
    }
  }
  for (CSC_REG *block : kept) lsNewEnd(list, block, LS_NH);
}

}  // namespace

bdd_handle csc_backward_closure(ts *system, bdd_handle r, bdd_handle b) {
  bdd_handle closed = bdd_retain(manager(), r);
  bdd_handle frontier = bdd_retain(manager(), r);
  while (!tc_is_zero(frontier)) {
    bdd_handle fresh = ts_pre_image(system, frontier);
    tc_and_in(&fresh, b);
    tc_minus_in(&fresh, closed);
    tc_or_in(&closed, fresh);
    bdd_free(manager(), frontier);
    frontier = fresh;
  }
  bdd_free(manager(), frontier);
  return closed;
}

namespace {

// The closed set of P inside Q in the direction (new reference), from the
// measure memo when it holds it.
bdd_handle kept_closure(ts *system, bdd_handle p, bdd_handle q, bool backward,
                        bdd_handle (*close)(ts *, bdd_handle, bdd_handle)) {
  bdd_handle *kept = csc_memo_of_closure(p, q, backward);
  if (kept != nullptr && *kept != nullptr) return bdd_retain(manager(), *kept);
  bdd_handle closed = close(system, p, q);
  if (kept != nullptr) *kept = bdd_retain(manager(), closed);
  return closed;
}

bdd_handle backward_sip_closure(ts *system, bdd_handle p, bdd_handle q) {
  bdd_handle cur = bdd_retain(manager(), p);
  for (;;) {
    bdd_handle start = cur;
    cur = csc_forward_closure(system, start, q);
    bdd_handle closed = bdd_retain(manager(), cur);
    take_enabled_predecessors(system, &cur);
    const bool done = cur == closed && closed == start;
    bdd_free(manager(), start);
    bdd_free(manager(), closed);
    if (done) break;
  }
  return cur;
}

bdd_handle forward_sip_closure(ts *system, bdd_handle p, bdd_handle q) {
  bdd_handle cur = bdd_retain(manager(), p);
  for (;;) {
    bdd_handle closure = sip_input_closure(system, cur);
    bdd_free(manager(), cur);
    cur = csc_backward_closure(system, closure, q);
    bdd_handle closed = bdd_retain(manager(), cur);
    fire_events_enabled_before(system, &cur);
    const bool done = cur == closed && closed == closure;
    bdd_free(manager(), closure);
    bdd_free(manager(), closed);
    if (done) break;
  }
  return cur;
}

}  // namespace

bdd_handle csc_sip_backward(ts *system, bdd_handle p, bdd_handle q, bdd_handle r) {
  return unless_meets(kept_closure(system, p, q, true, backward_sip_closure), r);
}

bdd_handle csc_sip_forward(ts *system, bdd_handle p, bdd_handle q, bdd_handle r) {
  return unless_meets(kept_closure(system, p, q, false, forward_sip_closure), r);
}

namespace {

// P grown by the event's predecessors (backward) or successors (forward),
// then closed the same way; a closure equal to P is an internal error.
bdd_handle capture_grown(ts *system, bdd_handle p, bdd_handle q, bdd_handle r, int event, csc_direction direction) {
  const bool backward = direction == csc_direction::backward;
  bdd_handle grown = bdd_retain(manager(), p);
  tc_or_take(&grown, backward ? tc_pre(system, event, p) : tc_img(system, event, p));
  bdd_handle result = backward ? csc_sip_backward(system, grown, q, r) : csc_sip_forward(system, grown, q, r);
  bdd_free(manager(), grown);
  if (result == p) kvn_internal_error("no progress in capturing event %s", backward ? "backward" : "forward");
  return result;
}

}  // namespace

bdd_handle csc_capture_event_backward(ts *system, bdd_handle p, bdd_handle q, bdd_handle r, int event) {
  return capture_grown(system, p, q, r, event, csc_direction::backward);
}

bdd_handle csc_capture_event_forward(ts *system, bdd_handle p, bdd_handle q, bdd_handle r, int event) {
  return capture_grown(system, p, q, r, event, csc_direction::forward);
}

CSC_REG *csc_capture_event(CSC_REG *block, int event, csc_side side, csc_direction direction) {
  csc_reg_ensure_sets(block);
  const capture_sets sets = sets_for(block, side, direction);
  bdd_handle grown = capture_grown(block->system, sets.p, sets.q, sets.r, event, direction);
  if (grown == nullptr) return nullptr;
  const bool up = side == csc_side::up;
  CSC_REG *captured = csc_reg_expand(block, up ? grown : nullptr, up ? nullptr : grown, 1);
  bdd_free(manager(), grown);
  return captured;
}

void csc_capture_critical(CSC_REG *block, std::vector<CSC_REG *> &out) {
  csc_reg_delay(block, 0);
  const std::vector<int> up_arcs = tc_event_numbers(block->sup_cut_arcs);
  const std::vector<int> down_arcs = tc_event_numbers(block->sdown_cut_arcs);
  for (size_t k = 0; k + 1 < up_arcs.size(); k += 2) {
    capture_into(block, up_arcs[k], csc_side::up, csc_direction::backward, out);
    capture_into(block, up_arcs[k + 1], csc_side::up, csc_direction::forward, out);
  }
  for (size_t k = 0; k + 1 < down_arcs.size(); k += 2) {
    capture_into(block, down_arcs[k], csc_side::down, csc_direction::backward, out);
    capture_into(block, down_arcs[k + 1], csc_side::down, csc_direction::forward, out);
  }
}

void csc_capture_other(CSC_REG *block, std::vector<CSC_REG *> &out) {
  csc_reg_delay(block, 0);
  const struct {
    lsList events;
    csc_side side;
    csc_direction direction;
  } passes[4] = {{block->sup_entering, csc_side::up, csc_direction::backward},
                 {block->sup_leaving, csc_side::up, csc_direction::forward},
                 {block->sdown_entering, csc_side::down, csc_direction::backward},
                 {block->sdown_leaving, csc_side::down, csc_direction::forward}};
  std::vector<int> lists[4];
  for (int k = 0; k < 4; ++k) lists[k] = tc_event_numbers(passes[k].events);
  for (int k = 0; k < 4; ++k) {
    for (int event : lists[k]) capture_into(block, event, passes[k].side, passes[k].direction, out);
  }
}

void csc_capture_passes(lsList list, csc_capture_operation capture, int width) {
  lsList work = lsCreate();
  lsCursor gen;
  lsGeneric item;
  lsForeachItem(list, gen, item) lsNewEnd(work, item, LS_NH);
  st_table *table = st_init_table(solution_table_compare, solution_table_hash);
  for (int pass = 1; lsLength(work) > 0; ++pass) {
    const int before = lsLength(work);
    csc_keep_best(work, width, csc_block_order);
    kvn_log(2, "> Iter %d: selected %d elements out of %d", pass, lsLength(work), before);
    std::vector<CSC_REG *> made;
    while (lsDelBegin(work, &item) == LS_OK) capture(static_cast<CSC_REG *>(item), made);
    for (CSC_REG *block : made) {
      if (st_is_member(table, block)) {
        csc_reg_free(block);
        continue;
      }
      lsNewEnd(list, block, LS_NH);
      lsNewEnd(work, block, LS_NH);
      st_insert(table, block, nullptr);
    }
  }
  st_free_table(table);
  lsDestroy(work, nullptr);
}

int csc_compare_solutions(const CSC_REG *a, const CSC_REG *b) {
  if (same_solution(a, b)) return 0;
  return a->serial < b->serial ? -1 : 1;
}

CSC_REG *csc_make_sip(lsList list, int fr) {
  kvn_log(1, "Increasing concurrency ...");
  kvn_log(2, "Making the solutions SIP (%d solutions) ...", lsLength(list));
  lsGeneric item;
  std::vector<CSC_REG *> closed;
  while (lsDelBegin(list, &item) == LS_OK) {
    CSC_REG *block = static_cast<CSC_REG *>(item);
    if (close_block(block)) {
      closed.push_back(block);
    } else {
      csc_reg_free(block);
    }
  }
  for (CSC_REG *block : closed) lsNewEnd(list, block, LS_NH);
  kvn_log(2, "%d solutions remain", lsLength(list));
  drop_repeated_solutions(list);

  kvn_log(2, "Capturing events in critical paths ...");
  csc_capture_passes(list, csc_capture_critical, static_cast<int>(std::min(10L * fr, static_cast<long>(INT_MAX))));
  kvn_log(2, "Capturing other events ...");
  csc_capture_passes(list, csc_capture_other, fr);

  CSC_REG *best = nullptr;
  if (lsLength(list) > 0) {
    kvn_log(2, "%d solutions generated. Selecting the best ...", lsLength(list));
    lsDelBegin(list, &item);
    best = static_cast<CSC_REG *>(item);
    while (lsDelBegin(list, &item) == LS_OK) {
      CSC_REG *candidate = static_cast<CSC_REG *>(item);
      if (csc_compare_blocks(candidate, best) < 0) {
        csc_reg_free(best);
        best = candidate;
      } else {
        csc_reg_free(candidate);
      }
    }
  }
  lsDestroy(list, nullptr);
  return best;
}
