// Around the CSC resolution loop: shortest traces of events, the report of
// irreducible CSC conflicts (conflicts the environment alone can move
// between, which no state signal can separate), the non-commutativity of
// pairs of input signals, the traces to the states where conflicts are
// entered, and the advance of the initial state past the internal events
// that fire before anything else.
//
// The CSC-conflict set of the ts relates two states of one code: the first
// in the present-state variables, the marking of the second in the
// next-state marking variables. One state is picked from a set by a
// satisfying assignment over the present-state variables.
//
// Choices:
// - The layers of a shortest trace accumulate; a layer that adds no state
//   before the target is met means the target cannot be reached, which is
//   the internal error "shortest trace: the state is not reachable" (on a
//   cyclic ts the bare layers would cycle for ever).
// - The visited states of the search for an input path start empty for
//   every conflict state tried.
// - A signal without a state variable has no value to show in a conflict
//   trace and is left out of it.
// - A ts whose timed set is not computed counts as untimed: the timed set
//   is the reachable set.
//
// Exports: ts_shortest_trace, csc_irreducible_conflicts,
// csc_report_noncommutativity, csc_noncommutative_pair,
// csc_print_conflict_traces, ts_advance_initial_state.
#include <cstdio>
#include <vector>

#include "csc/csc_int.h"

namespace {

bdd_mgr *manager() { return kvn_bdd_mgr; }

// The timed set of the ts (borrowed); the reachable set when none is kept.
bdd_handle timed_or_reachable(const ts *system) {
  return system->timed_states != nullptr ? system->timed_states : system->reachable;
}

// One state of a non-empty set (new reference).
bdd_handle pick_state(ts *system, bdd_handle states) {
  return csc_under_assoc(system->assoc_x, bdd_satisfy_support, states);
}

// The first states of a set of pairs: the next-state variables quantified.
bdd_handle first_states(ts *system, bdd_handle pairs) {
  return csc_under_assoc(system->assoc_y, bdd_quantify_exists, pairs);
}

// The second states paired with the states `first` in `pairs`.
bdd_handle partner_states(ts *system, bdd_handle pairs, bdd_handle first) {
  bdd_handle with_first = bdd_conjunction(manager(), pairs, first);
  bdd_handle swapped = csc_swap_markings(system, with_first);
  bdd_handle partners = first_states(system, swapped);
  bdd_free(manager(), with_first);
  bdd_free(manager(), swapped);
  return partners;
}

// Input events the environment fires without being slowed down.
bool is_fast_input(const ts *system, int e) { return tc_is_input(system, e) && !system->events[e].slow; }

// The log stream while the log is on, else null.
FILE *log_stream() { return kvn_log_file; }

// Writes " " and the event for each event of the list.
void print_events(FILE *stream, ts *system, lsList events) {
  for (int e : tc_event_numbers(events)) {
    std::fputs(" ", stream);
    ts_print_event(stream, system, e);
  }
}

// ---------------------------------------------------------------- irreducible conflicts

// The codes of the timed set from which some fast input event leads,
// inside the timed set, to a code of the set again (greatest fixpoint).
bdd_handle environment_closed_codes(ts *system) {
  bdd_mgr *mgr = manager();
  bdd_handle timed = timed_or_reachable(system);
  bdd_handle codes = ts_project_signals(system, timed);
  while (true) {
    bdd_handle next = bdd_const_zero(mgr);
    for (int e = 0; e < system->n_events; ++e) {
      if (!is_fast_input(system, e)) continue;
      bdd_handle before = tc_pre(system, e, codes);
      tc_and_in(&before, timed);
      bdd_handle before_codes = ts_project_signals(system, before);
      tc_and_in(&before_codes, codes);
      tc_or_take(&next, before_codes);
      bdd_free(mgr, before);
    }
    const bool stable = next == codes;
    bdd_free(mgr, codes);
    codes = next;
    if (stable) return codes;
  }
}

// The depth-first search for a path of fast input events from X to a
// state of `partners` through states whose codes lie in `codes`; the path
// holds the events taken.
struct input_path_search {
  ts *system;
  bdd_handle partners;
  bdd_handle codes;
  bdd_handle visited;
  std::vector<int> path;

  bool from(bdd_handle x) {
    if (tc_meets(x, partners)) return true;
    if (tc_meets(x, visited)) return false;
    for (int e = 0; e < system->n_events; ++e) {
      if (!is_fast_input(system, e)) continue;
      bdd_handle y = tc_img(system, e, x);
      tc_and_in(&y, codes);
      bool found = false;
      if (!tc_is_zero(y)) {
        tc_or_in(&visited, x);
        path.push_back(e);
        found = from(y);
        if (!found) path.pop_back();
      }
      bdd_free(manager(), y);
      if (found) return true;
    }
    return false;
  }
};

// The report of an irreducible conflict at state q with its input path.
void report_irreducible(ts *system, bdd_handle q, const std::vector<int> &path) {
  FILE *log = log_stream();
  std::fputs("Warning: irreducible CSC conflicts found.\n", stderr);
  std::fputs(log != nullptr ? "See the log file for details about traces.\n"
                            : "Generate the log file for details about traces.\n",
             stderr);
  if (log == nullptr) return;
  lsList trace = lsCreate();
  ts_shortest_trace(system, system->initial, q, trace);
  std::fputs("Irreducible conflicts found.\n", log);
  std::fputs("  Trace of events:", log);
  print_events(log, system, trace);
  std::fputs(" [", log);
  for (int e : path) {
    std::fputs(" ", log);
    ts_print_event(log, system, e);
  }
  std::fputs(" ]\n", log);
  std::fputs("CSC cannot be solved unless:\n", log);
  std::fputs("  - The I/O interface is changed or\n", log);
  std::fputs("  - Relative timing assumptions are specified\n", log);
  lsDestroy(trace, nullptr);
}

// Tries every conflict state whose code is environment-closed; reports the
// first with an input path to a partner. 1 when one was found.
int find_irreducible(ts *system, bdd_handle codes) {
  bdd_mgr *mgr = manager();
  if (system->csc_conflicts == nullptr) kvn_internal_error("CSC conflicts not computed");
  bdd_handle candidates = first_states(system, system->csc_conflicts);
  tc_and_in(&candidates, codes);
  int found = 0;
  while (!found && !tc_is_zero(candidates)) {
    bdd_handle q = pick_state(system, candidates);
    tc_minus_in(&candidates, q);
    input_path_search search{system, partner_states(system, system->csc_conflicts, q), codes,
                             bdd_const_zero(mgr), {}};
    if (search.from(q)) {
      report_irreducible(system, q, search.path);
      found = 1;
    }
    for (bdd_handle f : {search.partners, search.visited, q}) bdd_free(mgr, f);
  }
  bdd_free(mgr, candidates);
  return found;
}

// ---------------------------------------------------------------- conflict traces

// The conflict states entered from a state without conflict, and the
// initial state when it is a conflict state without predecessor.
bdd_handle entered_conflict_states(ts *system) {
  bdd_mgr *mgr = manager();
  bdd_handle conflicts = first_states(system, system->csc_conflicts);
  bdd_handle free_states = tc_minus(timed_or_reachable(system), conflicts);
  bdd_handle entered = ts_image(system, free_states);
  tc_and_in(&entered, conflicts);
  if (tc_inside(system->initial, conflicts)) {
    bdd_handle before = ts_pre_image(system, system->initial);
    if (tc_is_zero(before)) tc_or_in(&entered, system->initial);
    bdd_free(mgr, before);
  }
  bdd_free(mgr, conflicts);
  bdd_free(mgr, free_states);
  return entered;
}

// Writes one trace: its events, then the code of q with the excited
// signals marked.
void print_conflict_trace(FILE *log, ts *system, lsList trace, bdd_handle q) {
  std::fputs(" ", log);
  print_events(log, system, trace);
  std::fputs(" (", log);
  lsCursor gen;
  astg_signal *signal;
  lsForeachItem(system->signals, gen, signal) {
    bdd_handle x = tc_signal_var(system, signal);
    if (x == nullptr) continue;
    std::fprintf(log, " %s", signal->name);
    if (!tc_inside(q, x)) std::fputs("'", log);
    if (tc_inside(q, tc_signal_er(system, signal, TS_KIND_BOTH))) std::fputs("*", log);
  }
  std::fputs(" )\n", log);
}

// A trace together with the state it leads to.
struct conflict_trace {
  lsList events;
  bdd_handle state;
};

int shorter_trace_first(lsGeneric a, lsGeneric b) {
  const int la = lsLength(static_cast<conflict_trace *>(a)->events);
  const int lb = lsLength(static_cast<conflict_trace *>(b)->events);
  return la < lb ? -1 : la > lb ? 1 : 0;
}

// ---------------------------------------------------------------- initial state

// One scan over the events from p: every enabled internal event moves p.
// Returns -1 when an event leads back into states already passed, else
// the number of moves.
int advance_scan(ts *system, bdd_handle *p, bdd_handle *seen) {
  int moves = 0;
  for (int e = 0; e < system->n_events; ++e) {
    if (system->events[e].sig_type != ASTG_INTERNAL) continue;
    bdd_handle after = tc_img(system, e, *p);
    if (tc_is_zero(after)) {
      bdd_free(manager(), after);
      continue;
    }
    if (tc_inside(after, *seen)) {
      bdd_free(manager(), after);
      return -1;
    }
    tc_or_in(seen, after);
    tc_replace(p, after);
    ++moves;
  }
  return moves;
}

// The states reachable from the initial state (image fixpoint).
bdd_handle reachable_from_initial(ts *system) {
  bdd_mgr *mgr = manager();
  bdd_handle reached = bdd_retain(mgr, system->initial);
  bdd_handle frontier = bdd_retain(mgr, system->initial);
  while (!tc_is_zero(frontier)) {
    bdd_handle fresh = ts_image(system, frontier);
    tc_minus_in(&fresh, reached);
    tc_or_in(&reached, fresh);
    tc_replace(&frontier, fresh);
  }
  bdd_free(mgr, frontier);
  return reached;
}

}  // namespace

// ---------------------------------------------------------------- exported

void ts_shortest_trace(ts *system, bdd_handle from, bdd_handle to, lsList out) {
  bdd_mgr *mgr = manager();
  const bool timed = system->timed_states != nullptr && system->timed_states != system->reachable;
  std::vector<bdd_handle> layers;
  bdd_handle layer = bdd_retain(mgr, from);
  bdd_handle reached = bdd_retain(mgr, from);
  while (!tc_meets(layer, to)) {
    layers.push_back(layer);
    layer = ts_image(system, layer);
    if (timed) tc_and_in(&layer, system->timed_states);
    if (tc_inside(layer, reached)) kvn_internal_error("shortest trace: the state is not reachable");
    tc_or_in(&reached, layer);
  }
  bdd_free(mgr, layer);
  bdd_free(mgr, reached);

  // Back from the target: the lowest event leading into it from each layer.
  bdd_handle current = bdd_retain(mgr, to);
  for (size_t k = layers.size(); k > 0; --k) {
    bdd_handle before = nullptr;
    int chosen = -1;
    for (int e = 0; e < system->n_events && chosen < 0; ++e) {
      before = tc_pre(system, e, current);
      tc_and_in(&before, layers[k - 1]);
      if (tc_is_zero(before)) {
        bdd_free(mgr, before);
      } else {
        chosen = e;
      }
    }
    if (chosen < 0) kvn_internal_error("shortest trace: no event leads into the next layer");
    lsNewBegin(out, tc_item(chosen), LS_NH);
    tc_replace(&current, before);
    bdd_free(mgr, layers[k - 1]);
  }
  bdd_free(mgr, current);
}

int csc_irreducible_conflicts(ts *system) {
  bdd_handle codes = environment_closed_codes(system);
  FILE *log = log_stream();
  if (log != nullptr) std::fputs("Error: CSC cannot be solved.\n", log);
  const int found = tc_is_zero(codes) ? 0 : find_irreducible(system, codes);
  bdd_free(manager(), codes);
  if (!found) {
    std::fputs("Warning: no irreducible CSC conflicts found\n", stderr);
    if (log != nullptr) std::fputs("No irreducible CSC conflicts found.\n", log);
  }
  return found;
}

void csc_report_noncommutativity(ts *system) {
  const std::vector<astg_signal *> inputs = ls_items<astg_signal>(system->inputs);
  static const int kinds[4][2] = {{TS_KIND_RISING, TS_KIND_RISING},
                                  {TS_KIND_FALLING, TS_KIND_RISING},
                                  {TS_KIND_RISING, TS_KIND_FALLING},
                                  {TS_KIND_FALLING, TS_KIND_FALLING}};
  bool found = false;
  for (size_t i = 0; i < inputs.size(); ++i) {
    for (size_t j = i + 1; j < inputs.size(); ++j) {
      for (const auto &kind : kinds) {
        if (csc_noncommutative_pair(system, inputs[i], kind[0], inputs[j], kind[1])) found = true;
      }
    }
  }
  if (!found) return;
  const char *text = "Input non-commutativity produces irreducible CSC conflicts.\n";
  std::fputs(text, stderr);
  if (log_stream() != nullptr) std::fputs(text, log_stream());
}

int csc_noncommutative_pair(ts *system, astg_signal *s1, int a, astg_signal *s2, int b) {
  bdd_mgr *mgr = manager();
  bdd_handle both = bdd_conjunction(mgr, tc_signal_er(system, s1, a), tc_signal_er(system, s2, b));
  if (tc_is_zero(both)) {
    bdd_free(mgr, both);
    return 0;
  }
  bdd_handle first = IMAGE_SIGNAL(system, both, s1, a);
  bdd_handle x = IMAGE_SIGNAL(system, first, s2, b);
  bdd_handle second = IMAGE_SIGNAL(system, both, s2, b);
  bdd_handle y = IMAGE_SIGNAL(system, second, s1, a);
  const bool differ = x != y && !tc_is_zero(x) && !tc_is_zero(y);
  for (bdd_handle f : {both, first, x, second, y}) bdd_free(mgr, f);
  if (!differ) return 0;
  for (FILE *stream : {stderr, log_stream()}) {
    if (stream == nullptr) continue;
    std::fprintf(stream, "Warning: non-commutative behavior between %s%s and %s%s\n", s1->name,
                 sign_transition(a, 0), s2->name, sign_transition(b, 0));
  }
  return 1;
}

void csc_print_conflict_traces(ts *system) {
  bdd_mgr *mgr = manager();
  if (system->csc_conflicts == nullptr) kvn_internal_error("CSC conflicts not computed");
  bdd_handle entered = entered_conflict_states(system);
  FILE *log = log_stream();
  if (tc_is_zero(entered)) {
    std::fputs("Warning: no CSC conflicts exist (no traces generated).\n", stderr);
  } else if (log == nullptr) {
    std::fputs("Warning: Generate the log file for details about traces to CSC conflicts.\n", stderr);
  } else {
    lsList traces = lsCreate();
    bdd_handle rest = bdd_retain(mgr, entered);
    while (!tc_is_zero(rest)) {
      conflict_trace *trace = ALLOC(conflict_trace, 1);
      trace->state = pick_state(system, rest);
      trace->events = lsCreate();
      tc_minus_in(&rest, trace->state);
      ts_shortest_trace(system, system->initial, trace->state, trace->events);
      lsNewEnd(traces, trace, LS_NH);
    }
    bdd_free(mgr, rest);
    lsSortItems(traces, shorter_trace_first);
    std::fputs("\nTraces to CSC conflicts:\n###\n", log);
    for (conflict_trace *trace : ls_items<conflict_trace>(traces)) {
      print_conflict_trace(log, system, trace->events, trace->state);
      lsDestroy(trace->events, nullptr);
      bdd_free(mgr, trace->state);
      FREE(trace);
    }
    std::fputs("###\n", log);
    lsDestroy(traces, nullptr);
  }
  bdd_free(mgr, entered);
}

int ts_advance_initial_state(ts *system) {
  bdd_mgr *mgr = manager();
  bdd_handle p = bdd_retain(mgr, system->initial);
  bdd_handle seen = bdd_const_zero(mgr);
  int moved = 0;
  while (true) {
    const int moves = advance_scan(system, &p, &seen);
    if (moves < 0) {
      moved = 0;
      break;
    }
    if (moves == 0) break;
    moved = 1;
  }
  bdd_free(mgr, seen);
  if (!moved) {
    bdd_free(mgr, p);
    return 0;
  }
  tc_replace(&system->initial, p);
  bdd_handle reached = reachable_from_initial(system);
  if (reached == system->reachable) {
    bdd_free(mgr, reached);
    return 1;
  }
  tc_replace(&system->reachable, reached);
  for (int e = 0; e < system->n_events; ++e) {
    if (system->firing[e] != nullptr) tc_and_in(&system->firing[e], reached);
    ts_free_event_caches(system, e);
  }
  ts_reinitialize(system);
  return 1;
}
