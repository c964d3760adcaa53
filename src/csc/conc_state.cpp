// Reduction states of the concurrency reduction: the record, its enabled
// regions and images under the forbidden sets, the test that two events
// are still concurrent, the derivation of a state by one more reduction
// "c waits for W" (with the states it loses), its measures (ordered pairs
// still concurrent, literal estimate, CSC conflicts, states) and the order
// of the search.
//
// Choices: a late pair found ordered is checked by walking back from the
// states where its second event is enabled; the walk also ends, discarding
// the state, when the set walked back from becomes empty or repeats (it
// would otherwise never end when it meets neither the states just after
// the first event nor the initial state). The literal estimate skips the
// dummies and the uncommitted state signals, which have no state variable.
//
// Exports (csc.h): conc_state_new, conc_state_free, conc_state_equal,
// conc_still_concurrent, conc_state_measure, conc_state_compare.
// Exports (csc_int.h): conc_enabled, conc_succ, conc_pre, conc_derive.
#include <algorithm>

#include "csc/csc_int.h"

namespace {

bdd_mgr *manager() { return kvn_bdd_mgr; }

// What a signal whose excitation and quiescent codes meet adds to the
// literal estimate.
constexpr int kConflictLiterals = 10000;

// A copy of g with new references on its sets (measures, lists and trace
// copied).
conc_state *copy_state(const conc_state *g) {
  bdd_mgr *mgr = manager();
  conc_state *n = new conc_state(*g);
  n->reachable = bdd_retain(mgr, g->reachable);
  for (bdd_handle &f : n->forbidden) f = bdd_retain(mgr, f);
  if (g->conflict_states != nullptr) n->conflict_states = bdd_retain(mgr, g->conflict_states);
  return n;
}

// The union of EN(e) over the events of the signal.
bdd_handle signal_enabled(conc_state *state, astg_signal *signal) {
  bdd_handle x = bdd_const_zero(manager());
  if (signal->events == nullptr) return x;
  for (int e : tc_event_numbers(signal->events)) tc_or_take(&x, conc_enabled(state, e));
  return x;
}

// True when the signal has a variable of its own (neither an input, a dummy
// nor an uncommitted state signal is examined).
bool examined_signal(const astg_signal *signal) {
  return signal->type != ASTG_INPUT && signal->type != ASTG_DUMMY && signal->type != ASTG_STATE_SIGNAL;
}

// The late pair (a, b), no longer concurrent, has b after a: walking back
// from EN(b) meets the states just after a before the initial state.
bool ordered_after(conc_state *state, int a, int b) {
  bdd_mgr *mgr = manager();
  bdd_handle m = conc_enabled(state, b);
  bdd_handle enabled_a = conc_enabled(state, a);
  bdd_handle after_a = tc_img(state->system, a, enabled_a);
  bdd_free(mgr, enabled_a);
  std::vector<bdd_handle> seen;
  bool ordered = false;
  for (;;) {
    if (tc_meets(after_a, m)) {
      ordered = true;
      break;
    }
    if (tc_meets(state->system->initial, m) || tc_is_zero(m)) break;
    if (std::find(seen.begin(), seen.end(), m) != seen.end()) break;
    seen.push_back(m);
    m = conc_pre(state, m);
  }
  bdd_free(mgr, m);
  for (bdd_handle f : seen) bdd_free(mgr, f);
  bdd_free(mgr, after_a);
  return ordered;
}

// E: the states of EN(c) with both c and w enabled, and those of EN(c) from
// which such a state is reached inside EN(c).
bdd_handle waiting_states(conc_state *state, bdd_handle enabled_c, int w) {
  bdd_handle enabled_w = conc_enabled(state, w);
  bdd_handle e = bdd_conjunction(manager(), enabled_c, enabled_w);
  bdd_free(manager(), enabled_w);
  bdd_handle frontier = bdd_retain(manager(), e);
  while (!tc_is_zero(frontier)) {
    bdd_handle added = conc_pre(state, frontier);
    tc_minus_in(&added, e);
    tc_and_in(&added, enabled_c);
    tc_or_in(&e, added);
    tc_replace(&frontier, added);
  }
  bdd_free(manager(), frontier);
  return e;
}

// K: the states no longer reached once c stops firing from E: those c led
// to from E that nothing else reaches, and after them every state reached
// only from lost states.
bdd_handle lost_states(conc_state *state, int c, bdd_handle e) {
  bdd_mgr *mgr = manager();
  bdd_handle entered = tc_img(state->system, c, e);
  bdd_handle others = conc_pre(state, entered);
  tc_minus_in(&others, e);
  bdd_handle j = bdd_retain(mgr, entered);
  tc_minus_take(&j, conc_succ(state, others));
  bdd_free(mgr, others);
  bdd_free(mgr, entered);

  bdd_handle k = bdd_retain(mgr, j);
  while (!tc_is_zero(j)) {
    bdd_handle next = conc_succ(state, j);
    bdd_handle feeding = conc_pre(state, next);
    tc_minus_in(&feeding, k);
    bdd_handle lost = bdd_retain(mgr, next);
    tc_minus_take(&lost, conc_succ(state, feeding));
    tc_minus_in(&lost, k);
    tc_or_in(&k, lost);
    tc_replace(&j, lost);
    bdd_free(mgr, feeding);
    bdd_free(mgr, next);
  }
  bdd_free(mgr, j);
  return k;
}

// The pairs of the ts list that stay concurrent in the state.
bool protected_pairs_kept(conc_state *state) {
  for (tc_pair *pair : ls_items<tc_pair>(state->system->conc_pairs))
    if (!conc_still_concurrent(state, pair->first, pair->second)) return false;
  return true;
}

// Takes out the late pairs no longer concurrent; false when one of them is
// ordered the wrong way.
bool late_pairs_kept(conc_state *state) {
  std::vector<conc_reduction> open;
  for (const conc_reduction &pair : state->late_pairs) {
    if (conc_still_concurrent(state, pair.waited, pair.waiting)) {
      open.push_back(pair);
    } else if (!ordered_after(state, pair.waited, pair.waiting)) {
      return false;
    }
  }
  state->late_pairs = open;
  return true;
}

// The CSC conflicts of one signal with excitation states X and quiescent
// states Y (codes px and py): their pairs joined to the state's conflict
// states. False when the signal has none.
bool add_conflicts(conc_state *state, bdd_handle x, bdd_handle y, bdd_handle px, bdd_handle py) {
  if (!tc_meets(px, py)) return false;
  bdd_handle y_next = csc_swap_markings(state->system, y);
  bdd_handle pairs = bdd_conjunction(manager(), x, y_next);
  tc_or_take(&state->conflict_states, pairs);
  bdd_free(manager(), y_next);
  return true;
}

// Compares two measures, the smaller first (or the larger when `more`).
template <typename T>
int by_measure(T a, T b, bool more = false) {
  if (a == b) return 0;
  return (a < b) != more ? -1 : 1;
}

}  // namespace

// ---------------------------------------------------------------- record

conc_state *conc_state_new(ts *system) {
  bdd_mgr *mgr = manager();
  conc_state *state = new conc_state{};
  state->system = system;
  state->reachable = bdd_retain(mgr, system->reachable);
  state->concurrent_events = nullptr;
  state->forbidden.assign(system->n_events, bdd_const_zero(mgr));
  state->ordered_concurrent = 0;
  state->conflicts = -1.0;
  state->conflict_states = nullptr;
  state->states = 0.0;
  state->literals = -1;
  state->applied = 0;
  state->serial = 0;
  return state;
}

void conc_state_free(conc_state *state) {
  if (state == nullptr) return;
  bdd_mgr *mgr = manager();
  bdd_free(mgr, state->reachable);
  for (bdd_handle f : state->forbidden) bdd_free(mgr, f);
  if (state->conflict_states != nullptr) bdd_free(mgr, state->conflict_states);
  delete state;
}

int conc_state_equal(const conc_state *a, const conc_state *b) {
  return a->reachable == b->reachable && a->forbidden == b->forbidden ? 1 : 0;
}

// ---------------------------------------------------------------- regions

bdd_handle conc_enabled(conc_state *state, int e) { return tc_minus(tc_er(state->system, e), state->forbidden[e]); }

bdd_handle conc_succ(conc_state *state, bdd_handle states) {
  bdd_handle result = bdd_const_zero(manager());
  for (int i = 0; i < state->system->n_events; ++i) {
    bdd_handle allowed = tc_minus(states, state->forbidden[i]);
    if (!tc_is_zero(allowed)) tc_or_take(&result, tc_img(state->system, i, allowed));
    bdd_free(manager(), allowed);
  }
  return result;
}

bdd_handle conc_pre(conc_state *state, bdd_handle states) {
  bdd_handle result = bdd_const_zero(manager());
  for (int i = 0; i < state->system->n_events; ++i) {
    bdd_handle before = tc_pre(state->system, i, states);
    tc_minus_in(&before, state->forbidden[i]);
    tc_or_take(&result, before);
  }
  return result;
}

int conc_still_concurrent(conc_state *state, int a, int b) {
  bdd_mgr *mgr = manager();
  ts *system = state->system;
  bdd_handle enabled_a = conc_enabled(state, a);
  bdd_handle enabled_b = conc_enabled(state, b);
  int concurrent = 0;
  if (tc_meets(enabled_a, enabled_b)) {
    // b first, then a still enabled; a first, then b still enabled.
    bdd_handle after_b = tc_img(system, b, enabled_b);
    tc_and_in(&after_b, enabled_a);
    bdd_handle b_first = tc_pre(system, b, after_b);
    tc_minus_in(&b_first, state->forbidden[b]);
    bdd_handle after_a = tc_img(system, a, enabled_a);
    tc_and_in(&after_a, enabled_b);
    bdd_handle a_first = tc_pre(system, a, after_a);
    tc_minus_in(&a_first, state->forbidden[a]);
    concurrent = tc_meets(b_first, a_first) ? 1 : 0;
    for (bdd_handle f : {after_b, b_first, after_a, a_first}) bdd_free(mgr, f);
  }
  bdd_free(mgr, enabled_a);
  bdd_free(mgr, enabled_b);
  return concurrent;
}

// ---------------------------------------------------------------- derivation

conc_state *conc_derive(conc_state *g, int c, int w, long serial) {
  bdd_mgr *mgr = manager();
  ts *system = g->system;
  conc_state *n = copy_state(g);
  n->applied = 1;
  n->serial = serial;
  n->trace.push_back({w, c});

  // c stops firing where it would only wait for w.
  bdd_handle enabled_c = conc_enabled(n, c);
  bdd_handle e = waiting_states(n, enabled_c, w);
  const bool never_fires = tc_inside(enabled_c, e);
  bdd_free(mgr, enabled_c);
  if (never_fires) {
    bdd_free(mgr, e);
    conc_state_free(n);
    return nullptr;
  }
  tc_or_in(&n->forbidden[c], e);

  bdd_handle k = lost_states(n, c, e);
  bdd_free(mgr, e);
  tc_minus_in(&n->reachable, k);
  const bool initial_kept = tc_inside(system->initial, n->reachable);
  if (initial_kept)
    for (bdd_handle &f : n->forbidden) tc_or_in(&f, k);
  bdd_free(mgr, k);

  if (!initial_kept || !protected_pairs_kept(n) || !late_pairs_kept(n)) {
    conc_state_free(n);
    return nullptr;
  }
  conc_state_measure(n);
  return n;
}

// ---------------------------------------------------------------- measures

void conc_state_measure(conc_state *state) {
  bdd_mgr *mgr = manager();
  ts *system = state->system;
  // Conflicts are looked for while some remain and the ts has markings
  // that can tell two states of one code apart.
  const bool conflicts_open = state->conflicts != 0.0;
  const bool can_conflict = system->n_state_vars > system->n_signal_vars && !state->signals.empty();
  if (conflicts_open) {
    if (state->conflict_states != nullptr) bdd_free(mgr, state->conflict_states);
    state->conflict_states = bdd_const_zero(mgr);
  }
  std::vector<astg_signal *> in_conflict;

  bdd_handle codes = ts_project_signals(system, state->reachable);
  bdd_handle dc = bdd_negation(mgr, codes);
  bdd_free(mgr, codes);
  int literals = 0;
  lsCursor gen;
  astg_signal *signal;
  lsForeachItem(system->signals, gen, signal) {
    if (!examined_signal(signal)) continue;
    bdd_handle x = signal_enabled(state, signal);
    bdd_handle y = tc_minus(state->reachable, x);
    bdd_handle px = ts_project_signals(system, x);
    bdd_handle py = ts_project_signals(system, y);
    if (tc_meets(px, py)) {
      literals += kConflictLiterals;
    } else {
      bdd_handle var = system->sig_x_vars[signal->var_index];
      literals += kvn_opts.gc ? csc_literals_gc(var, px, py, dc) : csc_literals_complex_gate(var, px, py, dc);
    }
    const bool listed = std::find(state->signals.begin(), state->signals.end(), signal) != state->signals.end();
    if (conflicts_open && can_conflict && listed && add_conflicts(state, x, y, px, py)) in_conflict.push_back(signal);
    for (bdd_handle f : {x, y, px, py}) bdd_free(mgr, f);
  }
  bdd_free(mgr, dc);
  state->literals = literals;

  if (conflicts_open) {
    if (can_conflict) {
      state->signals = in_conflict;
      state->conflicts =
          csc_count(state->conflict_states, system->n_signal_vars + 2 * system->n_marking_vars) / 2.0;
    } else {
      state->conflicts = 0.0;
    }
  }
  state->states = csc_count(state->reachable, system->n_state_vars);

  int ordered = 0;
  tc_pair *pair;
  lsForeachItem(system->ordered_pairs, gen, pair) ordered += conc_still_concurrent(state, pair->first, pair->second);
  state->ordered_concurrent = ordered;
}

// ---------------------------------------------------------------- order

int conc_state_compare(const conc_state *a, const conc_state *b) {
  if (a == b || conc_state_equal(a, b)) return 0;
  int order = by_measure(a->ordered_concurrent, b->ordered_concurrent);
  if (order != 0) return order;
  if (kvn_opts.redc) {
    if ((order = by_measure(a->literals, b->literals)) != 0) return order;
    if ((order = by_measure(a->conflicts, b->conflicts)) != 0) return order;
    if ((order = by_measure(a->states, b->states, true)) != 0) return order;
  } else {
    if ((order = by_measure(a->states, b->states, true)) != 0) return order;
    if ((order = by_measure(a->literals, b->literals)) != 0) return order;
    if ((order = by_measure(a->conflicts, b->conflicts)) != 0) return order;
  }
  return by_measure(a->serial, b->serial);
}
