// The timing-reduced state space and the timed regions: the forbidden sets
// of the "<|" and simultaneity constraints, reachability when no event
// fires from its forbidden set, saving and restoring the state space around
// a reduction in place, the timing-enabled region of an event and of a
// signal (ENR), and the five closures on state sets used by the gate
// solutions. Without -topt (read at every call) the timed space is the
// reachable set and an event's ENR is its excitation region.
//
// Exports: ts_timing_forbidden_sets, ts_reachable_restricted,
// ts_timed_state_space, ts_save_state_space, ts_restore_state_space,
// ts_enabled_region_timed, ENR_SIGNAL, timed_backward_closure,
// timed_forward_closure, timed_backward_fill, timed_is_backward_closed,
// timed_is_forward_closed.
#include "csc/csc_int.h"

namespace {

bdd_mgr *manager() { return kvn_bdd_mgr; }

// The conjunction over the events of ER(e) (or of NOT ER(e) with `negated`).
bdd_handle conjoin_regions(ts *system, const std::vector<int> &events, bool negated) {
  bdd_handle all = bdd_const_one(manager());
  for (int e : events) {
    if (negated) {
      tc_minus_in(&all, tc_er(system, e));
    } else {
      tc_and_in(&all, tc_er(system, e));
    }
  }
  return all;
}

// The minimal states of the diamond of a simultaneity item: every listed
// event enabled, the item's event not.
bdd_handle diamond_bottom(ts *system, int event, const std::vector<int> &events) {
  bdd_handle d = tc_minus(system->reachable, tc_er(system, event));
  tc_and_take(&d, conjoin_regions(system, events, false));
  return d;
}

int timed_list_length(const ts *system) {
  return lsLength(system->reduce_pairs) + lsLength(system->chains) + lsLength(system->groups);
}

// The states from which the first event of each "<|" item enables e.
bdd_handle enabled_by_reductions(ts *system, int e) {
  bdd_handle result = bdd_const_zero(manager());
  for (tc_pair *pair : ls_items<tc_pair>(system->reduce_pairs)) {
    if (pair->second != e) continue;
    bdd_handle before = tc_pre(system, pair->first, tc_er(system, e));
    tc_minus_in(&before, tc_er(system, e));
    tc_or_take(&result, before);
  }
  return result;
}

// The union of the chain sets of the early-enabling items of e.
bdd_handle enabled_by_chains(ts *system, int e) {
  bdd_handle result = bdd_const_zero(manager());
  for (tc_event_set *chain : ls_items<tc_event_set>(system->chains)) {
    if (chain->event != e) continue;
    bdd_handle region = bdd_retain(manager(), tc_er(system, e));
    int previous = e;
    for (int link : tc_event_numbers(chain->others)) {
      bdd_handle entered = bdd_conjunction(manager(), tc_sr(system, link), region);
      bdd_handle before = tc_pre(system, link, entered);
      bdd_free(manager(), entered);
      tc_minus_in(&before, tc_er(system, previous));
      tc_replace(&region, before);
      tc_or_in(&result, region);
      previous = link;
    }
    bdd_free(manager(), region);
  }
  return result;
}

// h grown backwards inside D through the events, pass by pass.
bdd_handle backward_closure_inside(ts *system, bdd_handle start, bdd_handle inside, const std::vector<int> &events) {
  bdd_handle reached = bdd_retain(manager(), start);
  while (true) {
    bdd_handle pass = bdd_retain(manager(), reached);
    for (int e : events) {
      bdd_handle before = tc_pre(system, e, pass);
      tc_and_in(&before, inside);
      tc_or_take(&pass, before);
    }
    const bool grew = pass != reached;
    tc_replace(&reached, pass);
    if (!grew) break;
  }
  return reached;
}

// The diamond states of the simultaneity items of e in which e counts as
// enabled.
bdd_handle enabled_by_simultaneity(ts *system, int e) {
  bdd_handle result = bdd_const_zero(manager());
  for (tc_event_set *group : ls_items<tc_event_set>(system->groups)) {
    if (group->event != e) continue;
    const std::vector<int> events = tc_event_numbers(group->others);
    bdd_handle d = diamond_bottom(system, e, events);
    bdd_handle c = conjoin_regions(system, events, true);
    tc_and_in(&c, tc_er(system, e));
    bdd_handle diamond = tc_forward_closure(system, d, events);
    bdd_handle waiting = backward_closure_inside(system, c, diamond, events);
    bdd_handle contribution = bdd_disjunction(manager(), d, c);
    tc_minus_in(&contribution, waiting);
    tc_or_take(&result, contribution);
    for (bdd_handle f : {d, c, diamond, waiting}) bdd_free(manager(), f);
  }
  return result;
}

// The fixpoint shared by the two closures: r := p \ q, shrunk by the states
// with a move (through `step`) to a reachable state outside r and q.
bdd_handle shrink_closure(ts *system, bdd_handle p, bdd_handle q, bdd_handle (*step)(ts *, bdd_handle)) {
  bdd_handle r = tc_minus(p, q);
  if (tc_is_zero(r)) return bdd_disjunction(manager(), p, q);
  while (true) {
    bdd_handle kept = bdd_disjunction(manager(), r, q);
    bdd_handle outside = tc_minus(system->reachable, kept);
    bdd_free(manager(), kept);
    bdd_handle leaving = step(system, outside);
    bdd_free(manager(), outside);
    const bool stop = !tc_meets(leaving, r);
    if (!stop) tc_minus_in(&r, leaving);
    bdd_free(manager(), leaving);
    if (stop || tc_is_zero(r)) break;
  }
  tc_or_in(&r, q);
  return r;
}

// 1 when no state of p \ d meets `step` of R \ (p OR d).
int closed_test(ts *system, bdd_handle p, bdd_handle d, bdd_handle (*step)(ts *, bdd_handle)) {
  bdd_handle q = tc_minus(p, d);
  int closed = 1;
  if (!tc_is_zero(q)) {
    bdd_handle inside = bdd_disjunction(manager(), p, d);
    bdd_handle outside = tc_minus(system->reachable, inside);
    bdd_handle moves = step(system, outside);
    closed = tc_meets(moves, q) ? 0 : 1;
    for (bdd_handle f : {inside, outside, moves}) bdd_free(manager(), f);
  }
  bdd_free(manager(), q);
  return closed;
}

}  // namespace

// ---------------------------------------------------------------- forbidden sets

bdd_handle *ts_timing_forbidden_sets(ts *system) {
  bdd_handle *forbidden = tc_new_forbidden(system);
  // x <| y: y waits where x is enabled and firing y keeps x enabled.
  for (tc_pair *pair : ls_items<tc_pair>(system->reduce_pairs)) {
    bdd_handle enabled = tc_er(system, pair->first);
    bdd_handle after = bdd_conjunction(manager(), enabled, tc_sr(system, pair->second));
    bdd_handle before = tc_pre(system, pair->second, after);
    tc_and_in(&before, enabled);
    tc_or_take(&forbidden[pair->second], before);
    bdd_free(manager(), after);
  }
  // L @ c: inside the diamond c waits while some listed event is enabled.
  for (tc_event_set *group : ls_items<tc_event_set>(system->groups)) {
    const std::vector<int> events = tc_event_numbers(group->others);
    bdd_handle d = diamond_bottom(system, group->event, events);
    if (tc_is_zero(d)) kvn_internal_error("minimal state of diamond in simul constraint");
    bdd_handle none = conjoin_regions(system, events, true);
    bdd_handle diamond = tc_forward_closure(system, d, events);
    tc_minus_in(&diamond, none);
    tc_and_in(&diamond, tc_er(system, group->event));
    tc_or_take(&forbidden[group->event], diamond);
    bdd_free(manager(), d);
    bdd_free(manager(), none);
  }
  tc_close_forbidden(system, forbidden);
  return forbidden;
}

bdd_handle ts_reachable_restricted(ts *system, bdd_handle *forbidden) {
  bdd_handle reached = bdd_retain(manager(), system->initial);
  bdd_handle frontier = bdd_retain(manager(), system->initial);
  while (true) {
    bdd_handle next = bdd_const_zero(manager());
    for (int e = 0; e < system->n_events; ++e) {
      bdd_handle allowed = tc_minus(frontier, forbidden[e]);
      tc_or_take(&next, tc_img(system, e, allowed));
      bdd_free(manager(), allowed);
    }
    bdd_handle added = tc_minus(next, reached);
    tc_or_take(&reached, next);
    tc_replace(&frontier, added);
    if (tc_is_zero(frontier)) break;
  }
  bdd_free(manager(), frontier);
  return reached;
}

bdd_handle ts_timed_state_space(ts *system) {
  if (!kvn_opts.topt || timed_list_length(system) == 0) return bdd_retain(manager(), system->reachable);
  bdd_handle *forbidden = ts_timing_forbidden_sets(system);
  bdd_handle timed = ts_reachable_restricted(system, forbidden);
  ts_forbidden_sets_free(system, forbidden);
  return timed;
}

// ---------------------------------------------------------------- save and restore

void ts_save_state_space(ts *system, bdd_handle *reachable, bdd_handle *initial, bdd_handle **firing) {
  *reachable = bdd_retain(manager(), system->reachable);
  *initial = bdd_retain(manager(), system->initial);
  *firing = ALLOC(bdd_handle, system->n_events + 1);
  for (int e = 0; e < system->n_events; ++e)
    (*firing)[e] = system->firing[e] != nullptr ? bdd_retain(manager(), system->firing[e]) : nullptr;
  (*firing)[system->n_events] = nullptr;
}

void ts_restore_state_space(ts *system, bdd_handle reachable, bdd_handle initial, bdd_handle *firing) {
  tc_replace(&system->reachable, reachable);
  tc_replace(&system->initial, initial);
  for (int e = 0; e < system->n_events; ++e) tc_replace(&system->firing[e], firing[e]);
  FREE(firing);
  ts_reinitialize(system);
}

// ---------------------------------------------------------------- timed regions

bdd_handle ts_enabled_region_timed(ts *system, int e) {
  bdd_handle excitation = tc_er(system, e);
  if (!kvn_opts.topt) return bdd_retain(manager(), excitation);
  bdd_handle early = enabled_by_reductions(system, e);
  tc_or_take(&early, enabled_by_chains(system, e));
  tc_or_take(&early, enabled_by_simultaneity(system, e));
  // States whose code some reachable state outside the early set shares
  // cannot count as enabled.
  bdd_handle outside = tc_minus(system->reachable, early);
  bdd_handle shared_codes = ts_project_signals(system, outside);
  bdd_free(manager(), outside);
  tc_minus_take(&early, shared_codes);
  tc_or_in(&early, excitation);
  bdd_handle result = timed_backward_closure(system, early, excitation);
  bdd_free(manager(), early);
  return result;
}

bdd_handle ENR_SIGNAL(ts *system, astg_signal *signal, int kind) {
  if (!system->encoded) kvn_internal_error("ENR_SIGNAL in an unencoded TS");
  bdd_handle result = bdd_const_zero(manager());
  if (signal->events == nullptr || lsLength(signal->events) == 0) return result;
  for (int e : tc_event_numbers(signal->events)) {
    ts_event &event = system->events[e];
    if (kind == TS_KIND_RISING && event.type == ASTG_FALLING) continue;
    if (kind == TS_KIND_FALLING && event.type == ASTG_RISING) continue;
    if (event.type == ASTG_HATCH) {
      kvn_warning("(IMAGE_SIGNAL): Skipping hatch transition for signal %s\n", signal->name);
      continue;
    }
    bdd_handle &cache = event.caches[TS_EVENT_ENR];
    if (cache == nullptr) cache = ts_enabled_region_timed(system, e);
    tc_or_in(&result, cache);
  }
  bdd_handle x = tc_signal_var(system, signal);
  if (x != nullptr && kind == TS_KIND_RISING) tc_minus_in(&result, x);
  if (x != nullptr && kind == TS_KIND_FALLING) tc_and_in(&result, x);
  return result;
}

// ---------------------------------------------------------------- closures

bdd_handle timed_backward_closure(ts *system, bdd_handle p, bdd_handle q) {
  return shrink_closure(system, p, q, ts_pre_image);
}

bdd_handle timed_forward_closure(ts *system, bdd_handle p, bdd_handle q) {
  return shrink_closure(system, p, q, ts_image);
}

bdd_handle timed_backward_fill(ts *system, bdd_handle p, bdd_handle d) {
  bdd_handle filled = tc_minus(p, d);
  if (tc_is_zero(filled)) return bdd_disjunction(manager(), p, d);
  while (true) {
    bdd_handle added = ts_pre_image(system, filled);
    tc_minus_in(&added, filled);
    tc_minus_in(&added, d);
    const bool done = tc_is_zero(added);
    tc_or_take(&filled, added);
    if (done) break;
  }
  tc_or_in(&filled, d);
  return filled;
}

int timed_is_backward_closed(ts *system, bdd_handle p, bdd_handle d) {
  return closed_test(system, p, d, ts_pre_image);
}

int timed_is_forward_closed(ts *system, bdd_handle p, bdd_handle d) { return closed_test(system, p, d, ts_image); }
