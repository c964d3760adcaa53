// Shared helpers of the timing modules: list access by event number, BDD
// accumulation, per-event images and regions, the concurrency test, the
// forward closure under a list of events, forbidden-set arrays and their
// backward closure, cached signal regions, warnings that may also go to
// the log, and trigger-graph vertices.
//
// Exports (package-private, csc_int.h): tc_event_numbers, tc_list_refill,
// tc_new_event_list, tc_and_in, tc_or_in, tc_minus_in, tc_and_take,
// tc_or_take, tc_minus_take, tc_replace, tc_minus, tc_is_zero, tc_meets,
// tc_inside, tc_size_take, tc_er, tc_sr, tc_img, tc_pre, tc_is_input,
// tc_signal_var, tc_concurrent, tc_forward_closure, tc_close_forbidden,
// tc_new_forbidden, tc_clear_forbidden, tc_signal_cached, tc_signal_er,
// tc_signal_qr, tc_warn, tc_add_event_vertex, tc_free_event_graph.
// Exports (public, csc.h): ts_forbidden_sets_free, tc_events_concurrent.
#include "csc/csc_int.h"

namespace {

bdd_mgr *manager() { return kvn_bdd_mgr; }

}  // namespace

// ---------------------------------------------------------------- lists

std::vector<int> tc_event_numbers(lsList list) {
  std::vector<int> events;
  lsCursor gen;
  lsGeneric item;
  lsForeachItem(list, gen, item) events.push_back(tc_index(item));
  return events;
}

void tc_list_refill(lsList list, const std::vector<void *> &items) {
  lsGeneric item;
  while (lsDelBegin(list, &item) == LS_OK) {
  }
  for (void *kept : items) lsNewEnd(list, kept, LS_NH);
}

lsList tc_new_event_list(const std::vector<int> &events) {
  lsList list = lsCreate();
  for (int e : events) lsNewEnd(list, tc_item(e), LS_NH);
  return list;
}

// ---------------------------------------------------------------- BDD accumulation

void tc_replace(bdd_handle *slot, bdd_handle f) {
  if (*slot != nullptr) bdd_free(manager(), *slot);
  *slot = f;
}

void tc_and_in(bdd_handle *acc, bdd_handle f) { tc_replace(acc, bdd_conjunction(manager(), *acc, f)); }
void tc_or_in(bdd_handle *acc, bdd_handle f) { tc_replace(acc, bdd_disjunction(manager(), *acc, f)); }
void tc_minus_in(bdd_handle *acc, bdd_handle f) { tc_replace(acc, tc_minus(*acc, f)); }

void tc_and_take(bdd_handle *acc, bdd_handle f) {
  tc_and_in(acc, f);
  bdd_free(manager(), f);
}
void tc_or_take(bdd_handle *acc, bdd_handle f) {
  tc_or_in(acc, f);
  bdd_free(manager(), f);
}
void tc_minus_take(bdd_handle *acc, bdd_handle f) {
  tc_minus_in(acc, f);
  bdd_free(manager(), f);
}

bdd_handle tc_minus(bdd_handle f, bdd_handle g) { return kvn_bdd_and_not(manager(), g, f); }

bool tc_is_zero(bdd_handle f) { return f == bdd_const_zero(manager()); }

bool tc_meets(bdd_handle f, bdd_handle g) {
  bdd_handle both = bdd_intersection_witness(manager(), f, g);
  const bool meets = !tc_is_zero(both);
  bdd_free(manager(), both);
  return meets;
}

// Asked as "f meets NOT g": the walk stops at the first state of f outside
// g and builds nothing when there is none.
bool tc_inside(bdd_handle f, bdd_handle g) {
  bdd_handle not_g = bdd_negation(manager(), g);
  const bool inside = !tc_meets(f, not_g);
  bdd_free(manager(), not_g);
  return inside;
}

long double tc_size_take(bdd_handle f) {
  const long double size = bdd_sat_fraction(manager(), f);
  bdd_free(manager(), f);
  return size;
}

// ---------------------------------------------------------------- events

bdd_handle tc_er(ts *system, int e) { return ts_event_er(system, e); }
bdd_handle tc_sr(ts *system, int e) { return ts_event_sr(system, e); }

bdd_handle tc_img(ts *system, int e, bdd_handle states) {
  return tr_image(manager(), system->fwd_parts != nullptr ? system->fwd_parts[e] : nullptr, states);
}

bdd_handle tc_pre(ts *system, int e, bdd_handle states) {
  return tr_image(manager(), system->bwd_parts != nullptr ? system->bwd_parts[e] : nullptr, states);
}

bool tc_is_input(const ts *system, int e) { return system->events[e].sig_type == ASTG_INPUT; }

bdd_handle tc_signal_var(const ts *system, const astg_signal *signal) {
  if (signal->var_index < 0 || signal->var_index >= system->n_signal_vars) return nullptr;
  return system->sig_x_vars[signal->var_index];
}

bool tc_concurrent(ts *system, int a, int b) {
  bdd_handle both = bdd_conjunction(manager(), tc_er(system, a), tc_er(system, b));
  bool concurrent = !tc_is_zero(both);
  if (concurrent) {
    bdd_handle after_a = tc_img(system, a, both);
    bdd_handle after_b = tc_img(system, b, both);
    concurrent = tc_inside(after_a, tc_er(system, b)) && tc_inside(after_b, tc_er(system, a));
    bdd_free(manager(), after_a);
    bdd_free(manager(), after_b);
  }
  bdd_free(manager(), both);
  return concurrent;
}

int tc_events_concurrent(ts *system, int a, int b) { return tc_concurrent(system, a, b) ? 1 : 0; }

bdd_handle tc_forward_closure(ts *system, bdd_handle d, const std::vector<int> &events) {
  bdd_handle reached = bdd_retain(manager(), d);
  bdd_handle frontier = bdd_retain(manager(), d);
  while (!tc_is_zero(frontier)) {
    // One pass: each event in order images the set grown so far within the
    // pass, starting from the previous pass's new states.
    bdd_handle pass = bdd_retain(manager(), frontier);
    for (int e : events) tc_or_take(&pass, tc_img(system, e, pass));
    bdd_handle added = tc_minus(pass, reached);
    bdd_free(manager(), pass);
    tc_or_in(&reached, added);
    tc_replace(&frontier, added);
  }
  bdd_free(manager(), frontier);
  return reached;
}

// ---------------------------------------------------------------- forbidden sets

bdd_handle *tc_new_forbidden(ts *system) {
  bdd_handle *forbidden = ALLOC(bdd_handle, system->n_events + 1);
  for (int e = 0; e < system->n_events; ++e) forbidden[e] = bdd_const_zero(manager());
  forbidden[system->n_events] = nullptr;
  return forbidden;
}

void tc_clear_forbidden(ts *system, bdd_handle *forbidden) {
  for (int e = 0; e < system->n_events; ++e) tc_replace(&forbidden[e], bdd_const_zero(manager()));
}

void ts_forbidden_sets_free(ts *system, bdd_handle *forbidden) {
  if (forbidden == nullptr) return;
  for (int e = 0; e < system->n_events; ++e)
    if (forbidden[e] != nullptr) bdd_free(manager(), forbidden[e]);
  FREE(forbidden);
}

void tc_close_forbidden(ts *system, bdd_handle *forbidden) {
  for (int e = 0; e < system->n_events; ++e) {
    bdd_handle frontier = bdd_retain(manager(), forbidden[e]);
    while (!tc_is_zero(frontier)) {
      bdd_handle before = ts_pre_image(system, frontier);
      tc_and_in(&before, tc_er(system, e));
      bdd_handle added = tc_minus(before, forbidden[e]);
      bdd_free(manager(), before);
      tc_or_in(&forbidden[e], added);
      tc_replace(&frontier, added);
    }
    bdd_free(manager(), frontier);
  }
}

// ---------------------------------------------------------------- signal caches

bdd_handle tc_signal_cached(astg_signal *signal, int slot, bdd_handle (*compute)(ts *, astg_signal *, int),
                            ts *system, int kind) {
  if (signal->regions[slot] == nullptr) signal->regions[slot] = compute(system, signal, kind);
  return signal->regions[slot];
}

bdd_handle tc_signal_er(ts *system, astg_signal *signal, int kind) {
  const int slot = kind == TS_KIND_RISING ? 0 : kind == TS_KIND_FALLING ? 1 : 2;
  return tc_signal_cached(signal, slot, ER_SIGNAL, system, kind);
}

bdd_handle tc_signal_qr(ts *system, astg_signal *signal, int kind) {
  return tc_signal_cached(signal, kind == TS_KIND_RISING ? TS_SIG_QR_RISING : TS_SIG_QR_FALLING, QR_SIGNAL,
                          system, kind);
}

// ---------------------------------------------------------------- messages

void tc_warn(bool to_log, const std::function<void(FILE *, bool)> &body) {
  std::fputs("Warning: ", stderr);
  body(stderr, false);
  if (to_log && kvn_log_file != nullptr) {
    std::fputs("Warning: ", kvn_log_file);
    body(kvn_log_file, true);
  }
}

// ---------------------------------------------------------------- graph vertices

g_vertex *tc_add_event_vertex(g_graph *graph, int event) {
  g_vertex *v = g_add_vertex(graph);
  tc_vertex_data *data = ALLOC(tc_vertex_data, 1);
  data->event = event;
  data->level = -1;
  v->user_data = data;
  return v;
}

void tc_free_event_graph(g_graph *graph) {
  if (graph == nullptr) return;
  g_free(graph, nullptr, [](gGeneric data) { FREE(data); }, nullptr);
}
