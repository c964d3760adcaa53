// Delay estimation on trigger graphs: for every input event, how many
// non-input events must fire, one enabling the next, between each earlier
// input event and the moment the input becomes enabled. The estimate is
// stored in the input event (trigger entries and average delay); the
// reports write the input-to-input delays and the chains of internal events
// that precede input events to the log.
//
// Choices: the chains of internal events are enumerated on a trigger graph
// whose cycles are broken first, and non-internal vertices (an output that
// also leads from the internal closure into the input's region) are left
// out of that graph rather than stopping the run.
//
// Exports: trig_delay_estimate, trig_delay_print_inputs,
// trig_delay_print_paths, trig_delay_print_assumptions,
// trig_region_closure, trig_build_graph, trig_internal_paths.
#include <algorithm>
#include <functional>

#include "csc/csc_int.h"

namespace {

bdd_mgr *manager() { return kvn_bdd_mgr; }

bool is_internal(const ts *system, int e) { return system->events[e].sig_type == ASTG_INTERNAL; }

tc_vertex_data *vertex_data(g_vertex *v) { return static_cast<tc_vertex_data *>(v->user_data); }

void free_vertex_data(gGeneric data) { FREE(data); }

void free_event_list(lsGeneric list) { lsDestroy(static_cast<lsList>(list), nullptr); }

// ---------------------------------------------------------------- estimate steps

// Cycles out, each removed arc reported above debug level 1.
void break_cycles(ts *system, g_graph *graph) {
  lsList removed = graph_remove_cycle_edges(graph);
  if (removed == nullptr) return;
  lsCursor gen;
  graph_vertex_pair *pair;
  lsForeachItem(removed, gen, pair) {
    if (kvn_opts.debug > 1) {
      kvn_log(2, "Warning: cyclic dependencies in trigger graph.");
      kvn_log_nonl(2, "%s", "");
      std::fputs("Arc ", stderr);
      print_event_annotated(stderr, system, tc_vertex_event(pair->source));
      std::fputs(" --> ", stderr);
      print_event_annotated(stderr, system, tc_vertex_event(pair->dest));
      std::fputs(" removed.\n", stderr);
    }
  }
  lsDestroy(removed, [](lsGeneric item) { FREE(item); });
}

// Deletes the first vertex other than `keep` without in-edges, again and
// again, until every other vertex has one.
void delete_sources(g_graph *graph, g_vertex *keep) {
  while (true) {
    g_vertex *source = nullptr;
    lsCursor gen;
    g_vertex *v;
    foreach_vertex(graph, gen, v) {
      if (v != keep && lsLength(g_get_in_edges(v)) == 0) {
        source = v;
        lsFinish(gen);
        break;
      }
    }
    if (source == nullptr) return;
    g_delete_vertex(source, free_vertex_data, nullptr);
  }
}

// Levels by passes in creation order until stable; returns the largest.
int assign_levels(g_graph *graph) {
  bool changed = true;
  while (changed) {
    changed = false;
    lsCursor gen;
    g_vertex *v;
    foreach_vertex(graph, gen, v) {
      int highest = -1;
      lsCursor edges;
      g_edge *edge;
      foreach_out_edge(v, edges, edge) highest = std::max(highest, vertex_data(g_e_dest(edge))->level);
      if (highest + 1 > vertex_data(v)->level) {
        vertex_data(v)->level = highest + 1;
        changed = true;
      }
    }
  }
  int delay = 0;
  lsCursor gen;
  g_vertex *v;
  foreach_vertex(graph, gen, v) delay = std::max(delay, vertex_data(v)->level);
  return delay;
}

// The trigger entry of input j preceding input i (regions P, Q of i).
trigger_entry *preceding_entry(ts *system, int j, bdd_handle p, bdd_handle q) {
  g_graph *graph = g_alloc();
  std::vector<g_vertex *> vertices(static_cast<size_t>(system->n_events), nullptr);
  trig_build_graph(system, p, q, -1, graph, vertices.data());
  std::vector<g_vertex *> built = ls_items<g_vertex>(g_get_vertices(graph));
  g_vertex *w = tc_add_event_vertex(graph, j);
  for (g_vertex *v : built) {
    const int k = tc_vertex_event(v);
    bdd_handle inside = bdd_conjunction(manager(), tc_er(system, k), q);
    bdd_handle before = tc_pre(system, j, inside);
    bdd_free(manager(), inside);
    tc_minus_in(&before, tc_er(system, k));
    if (!tc_is_zero(before)) g_add_edge(w, v);
    bdd_free(manager(), before);
  }
  break_cycles(system, graph);
  delete_sources(graph, w);

  trigger_entry *entry = ALLOC(trigger_entry, 1);
  entry->input = j;
  entry->delay = assign_levels(graph);
  entry->arcs = lsCreate();
  lsCursor gen;
  g_edge *edge;
  foreach_edge(graph, gen, edge) {
    lsNewEnd(entry->arcs, tc_item(tc_vertex_event(g_e_source(edge))), LS_NH);
    lsNewEnd(entry->arcs, tc_item(tc_vertex_event(g_e_dest(edge))), LS_NH);
  }
  tc_free_event_graph(graph);
  return entry;
}

void estimate_input(ts *system, int i) {
  ts_event &event = system->events[i];
  if (event.triggers != nullptr) lsDestroy(event.triggers, trigger_entry_free);
  event.triggers = lsCreate();
  bdd_handle p = trig_region_closure(system, tc_er(system, i), 1);
  bdd_handle q = trig_region_closure(system, p, 0);
  bdd_handle c = bdd_disjunction(manager(), p, q);
  bdd_handle outside = tc_minus(system->reachable, c);
  double total = 0;
  for (int j = 0; j < system->n_events; ++j) {
    if (j == i || !tc_is_input(system, j)) continue;
    bdd_handle entered = tc_img(system, j, outside);
    const bool enters = tc_meets(entered, c);
    bdd_free(manager(), entered);
    if (!enters) continue;
    trigger_entry *entry = preceding_entry(system, j, p, q);
    total += entry->delay;
    lsNewEnd(event.triggers, entry, LS_NH);
  }
  const int n = lsLength(event.triggers);
  event.delay = n > 0 ? total / n : 0.0;
  for (bdd_handle f : {p, q, c, outside}) bdd_free(manager(), f);
}

// ---------------------------------------------------------------- internal paths

// Every path from v along out-edges to a vertex without out-edges, with
// `tail` appended (the prefix is shared on the stack, copied at leaves).
void collect_paths(g_vertex *v, std::vector<int> &prefix, int tail, lsList paths) {
  prefix.push_back(tc_vertex_event(v));
  if (lsLength(g_get_out_edges(v)) == 0) {
    std::vector<int> path = prefix;
    path.push_back(tail);
    lsNewEnd(paths, tc_new_event_list(path), LS_NH);
  } else {
    lsCursor gen;
    g_edge *edge;
    foreach_out_edge(v, gen, edge) collect_paths(g_e_dest(edge), prefix, tail, paths);
  }
  prefix.pop_back();
}

// The paths of internal events into input event i's excitation region.
void input_paths(ts *system, int i, bdd_handle before, lsList paths) {
  g_graph *graph = g_alloc();
  std::vector<g_vertex *> vertices(static_cast<size_t>(system->n_events), nullptr);
  trig_build_graph(system, tc_er(system, i), before, -1, graph, vertices.data());
  for (g_vertex *v : ls_items<g_vertex>(g_get_vertices(graph)))
    if (!is_internal(system, tc_vertex_event(v))) g_delete_vertex(v, free_vertex_data, nullptr);
  lsList removed = graph_remove_cycle_edges(graph);
  if (removed != nullptr) lsDestroy(removed, [](lsGeneric item) { FREE(item); });

  std::vector<g_vertex *> starts;
  for (g_vertex *v : ls_items<g_vertex>(g_get_vertices(graph)))
    if (lsLength(g_get_in_edges(v)) == 0) starts.push_back(v);
  std::vector<int> prefix;
  for (g_vertex *v : starts) collect_paths(v, prefix, i, paths);
  tc_free_event_graph(graph);
}

void print_path(FILE *stream, ts *system, lsList path, const char *separator) {
  bool first = true;
  for (int e : tc_event_numbers(path)) {
    if (!first) std::fputs(separator, stream);
    print_event_annotated(stream, system, e);
    first = false;
  }
}

}  // namespace

bdd_handle trig_region_closure(ts *system, bdd_handle states, int internal_only) {
  bdd_handle reached = bdd_retain(manager(), states);
  bdd_handle frontier = bdd_retain(manager(), states);
  while (!tc_is_zero(frontier)) {
    // One pass: each admitted event in order takes the pre-image of the set
    // grown so far within the pass.
    bdd_handle pass = bdd_retain(manager(), frontier);
    for (int e = 0; e < system->n_events; ++e) {
      if (internal_only ? !is_internal(system, e) : tc_is_input(system, e)) continue;
      tc_or_take(&pass, tc_pre(system, e, pass));
    }
    bdd_handle added = tc_minus(pass, reached);
    bdd_free(manager(), pass);
    tc_or_in(&reached, added);
    tc_replace(&frontier, added);
  }
  bdd_free(manager(), frontier);
  if (!internal_only) tc_minus_in(&reached, states);
  return reached;
}

void trig_build_graph(ts *system, bdd_handle target, bdd_handle region, int anchor, g_graph *graph,
                      g_vertex **vertices) {
  bdd_handle outside = tc_minus(region, target);
  for (int k = 0; k < system->n_events; ++k) {
    if (tc_is_input(system, k)) continue;
    if (!tc_meets(target, tc_sr(system, k))) continue;
    bdd_handle entered = tc_img(system, k, outside);
    const bool enters = tc_meets(entered, target);
    bdd_free(manager(), entered);
    if (!enters) continue;
    if (vertices[k] == nullptr) {
      vertices[k] = tc_add_event_vertex(graph, k);
      bdd_handle next = bdd_conjunction(manager(), tc_er(system, k), region);
      trig_build_graph(system, next, region, k, graph, vertices);
      bdd_free(manager(), next);
    }
    if (anchor != -1) g_add_edge(vertices[k], vertices[anchor]);
  }
  bdd_free(manager(), outside);
}

void trig_delay_estimate(ts *system) {
  kvn_log(1, "Estimating circuit delay ...");
  for (int i = 0; i < system->n_events; ++i)
    if (tc_is_input(system, i)) estimate_input(system, i);
}

void trig_delay_print_inputs(ts *system) {
  FILE *log = kvn_log_file;
  if (log == nullptr) return;
  trig_delay_estimate(system);
  std::vector<int> inputs;
  double total = 0;
  double worst = 0;
  for (int i = 0; i < system->n_events; ++i) {
    if (!tc_is_input(system, i)) continue;
    inputs.push_back(i);
    total += system->events[i].delay;
    worst = std::max(worst, system->events[i].delay);
  }
  const double average = inputs.empty() ? 0.0 : total / static_cast<double>(inputs.size());
  std::fputs("--------------------------\n", log);
  std::fputs("| Input -> Input Delays: |\n", log);
  std::fputs("--------------------------\n", log);
  std::fprintf(log, "Average delay = %5.2f events\n", average);
  std::fprintf(log, "Worst-case delay = %5.2f events\n", worst);
  std::fputs("Input events with worst-case delay:", log);
  for (int i : inputs) {
    if (system->events[i].delay != worst) continue;
    std::fputs(" ", log);
    print_event_annotated(log, system, i);
  }
  std::fputs("\n", log);
  for (int i : inputs) {
    std::fputs("  > Input events preceding ", log);
    print_event_annotated(log, system, i);
    std::fputs(":", log);
    lsCursor gen;
    trigger_entry *entry;
    lsForeachItem(system->events[i].triggers, gen, entry) {
      std::fputs(" ", log);
      print_event_annotated(log, system, entry->input);
      std::fprintf(log, "(%d)", entry->delay);
    }
    std::fputs("\n", log);
  }
  std::fputs("\n", log);
}

lsList trig_internal_paths(ts *system) {
  lsList paths = lsCreate();
  for (int i = 0; i < system->n_events; ++i) {
    if (!tc_is_input(system, i)) continue;
    bdd_handle before = trig_region_closure(system, tc_er(system, i), 1);
    tc_minus_in(&before, tc_er(system, i));
    if (!tc_is_zero(before)) input_paths(system, i, before, paths);
    bdd_free(manager(), before);
  }
  return paths;
}

void trig_delay_print_paths(ts *system) {
  FILE *log = kvn_log_file;
  if (log == nullptr) return;
  lsList paths = trig_internal_paths(system);
  if (lsLength(paths) > 0) {
    std::fputs("---------------------------------------------------\n", log);
    std::fputs("| Paths of internal events delaying input events: |\n", log);
    std::fputs("---------------------------------------------------\n", log);
    lsCursor gen;
    lsList path;
    lsForeachItem(paths, gen, path) {
      std::fputs("    ", log);
      print_path(log, system, path, " => ");
      std::fputs("\n", log);
    }
    std::fputs("\n", log);
  }
  lsDestroy(paths, free_event_list);
}

int trig_delay_print_assumptions(ts *system) {
  FILE *log = kvn_log_file;
  if (log == nullptr) return 0;
  lsList paths = trig_internal_paths(system);
  const int wrote = lsLength(paths) > 0 ? 1 : 0;
  if (wrote) {
    std::fputs("Timing assumptions (internal -> input):", log);
    lsCursor gen;
    lsList path;
    lsForeachItem(paths, gen, path) {
      std::fputs("  ", log);
      print_path(log, system, path, "=>");
    }
    std::fputs("\n", log);
  }
  lsDestroy(paths, free_event_list);
  return wrote;
}
