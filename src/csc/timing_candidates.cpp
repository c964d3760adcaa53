// Timing candidates of the gate flow: the elementary assumptions "j does
// not fire while i is enabled" that remove reachable states, a greedy cover
// of a set of unwanted states by such assumptions (essential items first),
// the states in which a gate would switch wrongly, and the pairs of events
// that enable a signal's event early into a cover.
//
// Exports: timing_candidates_new, ts_timing_candidates,
// timing_candidates_free, ts_find_timing_constraints, gate_wrong_states,
// signal_early_enabling_pairs.
#include <algorithm>

#include "csc/csc_int.h"

namespace {

bdd_mgr *manager() { return kvn_bdd_mgr; }

void free_candidate(timing_candidate *item) {
  bdd_free(manager(), item->removed);
  FREE(item);
}

// Items not yet accepted stay (accepted) only when they remove no state of
// the timed set.
void filter_candidates(timing_candidates *record) {
  std::vector<void *> kept;
  for (timing_candidate *item : ls_items<timing_candidate>(record->candidates)) {
    if (!item->accepted && tc_meets(item->removed, record->timed)) {
      free_candidate(item);
      continue;
    }
    item->accepted = 1;
    kept.push_back(item);
  }
  tc_list_refill(record->candidates, kept);
}

void append_pair(lsList result, const timing_candidate *item) {
  lsNewEnd(result, tc_item(item->first), LS_NH);
  lsNewEnd(result, tc_item(item->second), LS_NH);
}

// The greedy choice: the item meeting `remaining` that removes most of it,
// then the smaller union with what is removed already, then the strictly
// smaller size; null when no item meets it.
timing_candidate *best_candidate(const std::vector<timing_candidate *> &items, bdd_handle remaining,
                                 bdd_handle removed) {
  timing_candidate *best = nullptr;
  long double best_f = 0;
  long double best_u = 0;
  for (timing_candidate *item : items) {
    if (!tc_meets(item->removed, remaining)) continue;
    const long double f = tc_size_take(bdd_conjunction(manager(), remaining, item->removed));
    const long double u = tc_size_take(bdd_disjunction(manager(), removed, item->removed));
    if (best == nullptr || f > best_f || (f == best_f && u < best_u) ||
        (f == best_f && u == best_u && item->size < best->size)) {
      best = item;
      best_f = f;
      best_u = u;
    }
  }
  return best;
}

// The rising (or falling) side of the wrong states: states of the
// excitation region inside T, reached inside it from where the gate drives
// towards the new value, in which the gate drives back.
void add_wrong_side(ts *system, bdd_handle *wrong, bdd_handle excitation, bdd_handle toward, bdd_handle back,
                    bdd_handle region) {
  bdd_handle current = bdd_conjunction(manager(), excitation, toward);
  bdd_handle inside = bdd_conjunction(manager(), excitation, back);
  tc_and_in(&inside, region);
  while (!tc_is_zero(current)) {
    bdd_handle next = ts_image(system, current);
    tc_and_in(&next, inside);
    tc_minus_in(&next, *wrong);
    tc_or_in(wrong, next);
    tc_replace(&current, next);
  }
  bdd_free(manager(), current);
  bdd_free(manager(), inside);
}

}  // namespace

timing_candidates *timing_candidates_new(ts *system) {
  timing_candidates *record = ALLOC(timing_candidates, 1);
  record->timed = ts_timed_state_space(system);
  record->candidates = lsCreate();
  ts_timing_candidates(system, record);
  return record;
}

void ts_timing_candidates(ts *system, timing_candidates *record) {
  bdd_handle *forbidden = tc_new_forbidden(system);
  for (int i = 0; i < system->n_events; ++i) {
    for (int j = 0; j < system->n_events; ++j) {
      if (j == i) continue;
      bdd_handle entered = bdd_conjunction(manager(), tc_er(system, i), tc_sr(system, j));
      if (tc_is_zero(entered)) continue;
      bdd_handle waits = tc_pre(system, j, entered);
      bdd_free(manager(), entered);
      tc_and_in(&waits, tc_er(system, i));
      tc_replace(&forbidden[j], waits);
      if (tc_is_zero(waits)) continue;
      tc_close_forbidden(system, forbidden);
      bdd_handle reached = ts_reachable_restricted(system, forbidden);
      if (reached != system->reachable) {
        timing_candidate *item = ALLOC(timing_candidate, 1);
        item->first = i;
        item->second = j;
        item->removed = bdd_negation(manager(), reached);
        item->size = static_cast<double>(bdd_sat_fraction(manager(), item->removed));
        item->accepted = 0;
        lsNewEnd(record->candidates, item, LS_NH);
        tc_clear_forbidden(system, forbidden);
      } else {
        tc_replace(&forbidden[j], bdd_const_zero(manager()));
      }
      bdd_free(manager(), reached);
    }
  }
  ts_forbidden_sets_free(system, forbidden);
}

void timing_candidates_free(timing_candidates *record) {
  if (record == nullptr) return;
  bdd_free(manager(), record->timed);
  lsDestroy(record->candidates, [](lsGeneric item) { free_candidate(static_cast<timing_candidate *>(item)); });
  FREE(record);
}

lsList ts_find_timing_constraints(ts *, bdd_handle target, timing_candidates *record) {
  filter_candidates(record);
  const std::vector<timing_candidate *> items = ls_items<timing_candidate>(record->candidates);
  lsList result = lsCreate();
  bdd_handle remaining = bdd_retain(manager(), target);
  bdd_handle removed = bdd_const_zero(manager());

  // Essential items: each alone removes some target state.
  for (timing_candidate *item : items) {
    bdd_handle part = bdd_conjunction(manager(), target, item->removed);
    for (timing_candidate *other : items) {
      if (tc_is_zero(part)) break;
      if (other != item) tc_minus_in(&part, other->removed);
    }
    if (!tc_is_zero(part)) {
      append_pair(result, item);
      tc_minus_in(&remaining, item->removed);
      tc_or_in(&removed, item->removed);
    }
    bdd_free(manager(), part);
  }

  while (!tc_is_zero(remaining)) {
    timing_candidate *best = best_candidate(items, remaining, removed);
    if (best == nullptr) {
      kvn_warning("could not find satisfying timing constraints");
      lsDestroy(result, nullptr);
      result = nullptr;
      break;
    }
    append_pair(result, best);
    tc_minus_in(&remaining, best->removed);
    tc_or_in(&removed, best->removed);
  }
  bdd_free(manager(), remaining);
  bdd_free(manager(), removed);
  return result;
}

bdd_handle gate_wrong_states(ts *system, astg_signal *signal, bdd_handle set, bdd_handle reset, bdd_handle region) {
  bdd_handle wrong = bdd_conjunction(manager(), tc_signal_qr(system, signal, TS_KIND_RISING), reset);
  bdd_handle stays_low = bdd_conjunction(manager(), tc_signal_qr(system, signal, TS_KIND_FALLING), set);
  tc_or_take(&wrong, stays_low);
  tc_and_in(&wrong, region);
  add_wrong_side(system, &wrong, tc_signal_er(system, signal, TS_KIND_RISING), set, reset, region);
  add_wrong_side(system, &wrong, tc_signal_er(system, signal, TS_KIND_FALLING), reset, set, region);
  return wrong;
}

lsList signal_early_enabling_pairs(ts *system, astg_signal *signal, bdd_handle f, int rising, bdd_handle timed) {
  bdd_handle excitation = tc_signal_er(system, signal, rising ? TS_KIND_RISING : TS_KIND_FALLING);
  bdd_handle inside = bdd_conjunction(manager(), excitation, timed);
  tc_and_in(&inside, f);
  bdd_handle outside = tc_minus(f, inside);
  tc_and_in(&outside, timed);
  std::vector<int> events = tc_event_numbers(signal->events);
  std::sort(events.begin(), events.end());

  lsList result = lsCreate();
  for (int i = 0; i < system->n_events; ++i) {
    bdd_handle after = tc_img(system, i, outside);
    bdd_handle witness = bdd_intersection_witness(manager(), after, inside);
    bdd_free(manager(), after);
    if (!tc_is_zero(witness)) {
      for (int j : events) {
        bdd_handle &cache = system->events[j].caches[TS_EVENT_ENR];
        if (cache == nullptr) cache = ts_enabled_region_timed(system, j);
        if (!tc_meets(cache, witness)) continue;
        lsNewEnd(result, tc_item(i), LS_NH);
        lsNewEnd(result, tc_item(j), LS_NH);
      }
    }
    bdd_free(manager(), witness);
  }
  bdd_free(manager(), inside);
  bdd_free(manager(), outside);
  return result;
}
