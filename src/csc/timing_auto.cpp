// Automatic timing constraints and their application: the trigger graph of
// the events with its cycles broken, early enabling of non-input events by
// their non-input triggers, concurrency reductions between concurrent
// events (the one enabled first goes first; of two enabled together the one
// that is cheaper to delay waits), simultaneity items for what such a pair
// enables, reductions that let slow inputs wait, and the reduction of the
// ts in place to its timing-reduced state space.
//
// Choices: only trigger chains of depth 1 are built (the only depth asked
// for). Literal counts take as don't-cares the codes that no reachable
// state has, NOT p(R), where p projects onto the signal codes: the
// projection of NOT R would be nearly every code while marking variables
// remain. The echo of generated items is not written (no caller asks).
//
// Exports: ts_apply_timing_constraints, tc_generate_automatic,
// tc_trigger_chains, graph_remove_cycle_edges, tc_event_measures,
// tc_slow_input_reductions.
#include <algorithm>
#include <functional>
#include <map>

#include "csc/csc_int.h"

namespace {

// Derives ordering assumptions from the state graph and shrinks the ts to the states that remain
// reachable under them. Generation first clears what an earlier run produced, then appends items
// to the pair, chain and group lists of the ts, and validation prunes those lists before they are
// used. Application turns the surviving items into forbidden states per event, recomputes the
// reachable set, trims the firing relations to match and checks the outcome. State sets are
// reference-counted BDD handles: results of image, conjunction or difference are released by
// whoever made them, while region handles such as those from tc_er are only borrowed.
bdd_mgr *manager() { return kvn_bdd_mgr; }

// ---------------------------------------------------------------- cycles

// Strongly connected components (Tarjan): a component number per vertex.
class components {
 public:
  // All indices are set to -1 before the first visit, because visit() looks up neighbours with
  // operator[]; a missing key would read as 0 and pass for a visited vertex.
  explicit components(g_graph *graph) {
    lsCursor gen;
    g_vertex *v;
    foreach_vertex(graph, gen, v) index_.emplace(v, -1);
    foreach_vertex(graph, gen, v) {
      if (index_[v] < 0) visit(v);
    }
  }
  // Numbers describe the graph as it was at construction, so they are stale once an edge is
  // deleted; at() throws for a vertex added later.
  int of(g_vertex *v) const { return component_.at(v); }

 private:
  void visit(g_vertex *v) {
    // index_ is the discovery order, and low_ is the smallest index found so far from v through
    // vertices still on the stack.
    index_[v] = low_[v] = next_++;
    stack_.push_back(v);
    on_stack_[v] = true;
    lsCursor gen;
    g_edge *edge;
    foreach_out_edge(v, gen, edge) {
      g_vertex *w = g_e_dest(edge);
      if (index_[w] < 0) {
        visit(w);
        low_[v] = std::min(low_[v], low_[w]);
      } else if (on_stack_[w]) {
        // Only vertices still on the stack can share a component with v. An edge to a finished
        // vertex leads into a closed component, and using its index would wrongly merge the two.
        low_[v] = std::min(low_[v], index_[w]);
      }
    }
    // When low_ equals index_, v is the root and everything above it on the stack is its
    // component. With a->b, b->a and b->c, c closes first as component 0; b has low 0 against
    // index 1 and returns, then a pops b and a as component 1.
    if (low_[v] != index_[v]) return;
    g_vertex *w;
    do {
      w = stack_.back();
      stack_.pop_back();
      on_stack_[w] = false;
      component_[w] = n_components_;
    } while (w != v);
    ++n_components_;
  }

  // Keyed by vertex for lookup only; nothing is walked in key order.
  std::map<g_vertex *, int> index_, low_, component_;
  std::map<g_vertex *, bool> on_stack_;
  std::vector<g_vertex *> stack_;
  int next_ = 0;
  int n_components_ = 0;
};

// The first edge, in edge order, whose destination reaches its source (both
// ends in one strongly connected component), or null.
g_edge *first_cyclic_edge(g_graph *graph) {
  // The components are rebuilt on each call because graph_remove_cycle_edges deletes an edge
  // between calls. A self-loop counts as cyclic, its two ends being the same vertex.
  const components parts(graph);
  lsCursor gen;
  g_edge *edge;
  foreach_edge(graph, gen, edge) {
    if (parts.of(g_e_source(edge)) == parts.of(g_e_dest(edge))) {
      // Leaving the loop early skips the normal end of the iteration, so the generator has to be
      // closed by hand.
      lsFinish(gen);
      return edge;
    }
  }
  return nullptr;
}

// ---------------------------------------------------------------- trigger graph

// i triggers j: some state outside ER(j) leads by i into ER(j).
bool triggers(ts *system, int i, int j) {
  bdd_handle entered = bdd_conjunction(manager(), tc_sr(system, i), tc_er(system, j));
  bool result = false;
  if (!tc_is_zero(entered)) {
    bdd_handle before = tc_pre(system, i, entered);
    // One source state outside ER(j) is enough. If j is already enabled in every source state, i
    // merely keeps it enabled and is no trigger.
    result = !tc_inside(before, tc_er(system, j));
    bdd_free(manager(), before);
  }
  bdd_free(manager(), entered);
  return result;
}

// ---------------------------------------------------------------- measures

// Memoised measures of one generation: trigger counts per event, literal
// counts and conflict-free flags per signal and direction.
class measure_cache {
 public:
  // -1 marks a count not yet computed, since 0 is a valid count. The cached values hold only while
  // the regions and the reachable set stay unchanged.
  explicit measure_cache(ts *system) : system_(system), triggers_(static_cast<size_t>(system->n_events), -1) {}

  int trigger_count(int e) {
    int &count = triggers_[static_cast<size_t>(e)];
    if (count >= 0) return count;
    count = 0;
    // Starting from reachable states outside ER(e) makes an event count only when it newly enables
    // e. Unlike the edges in tc_trigger_chains, input triggers count too.
    bdd_handle outside = tc_minus(system_->reachable, tc_er(system_, e));
    for (int k = 0; k < system_->n_events; ++k) {
      if (k == e) continue;
      bdd_handle after = tc_img(system_, k, outside);
      if (tc_meets(after, tc_er(system_, e))) ++count;
      bdd_free(manager(), after);
    }
    bdd_free(manager(), outside);
    return count;
  }

  int conflict_free(astg_signal *signal) {
    auto found = conflict_free_.find(signal);
    if (found != conflict_free_.end()) return found->second;
    // The on codes are those where the signal rises or rests high, the off codes those where it
    // falls or rests low. A code in both sets would ask the same signal values for two different
    // next values, which makes the signal not conflict-free.
    bdd_handle on = bdd_disjunction(manager(), projected(signal, TS_KIND_RISING, false),
                                    projected(signal, TS_KIND_RISING, true));
    bdd_handle off = bdd_disjunction(manager(), projected(signal, TS_KIND_FALLING, false),
                                     projected(signal, TS_KIND_FALLING, true));
    const int result = tc_meets(on, off) ? 0 : 1;
    bdd_free(manager(), on);
    bdd_free(manager(), off);
    conflict_free_.emplace(signal, result);
    return result;
  }

  int literal_count(astg_signal *signal, int kind) {
    const auto key = std::make_pair(signal, kind);
    auto found = literals_.find(key);
    if (found != literals_.end()) return found->second;
    bdd_handle reached_codes = ts_project_signals(system_, system_->reachable);
    // Codes that no reachable state has are free for the cover to use.
    bdd_handle dc = bdd_negation(manager(), reached_codes);
    bdd_free(manager(), reached_codes);
    // Codes where the signal has already switched in this direction are don't-cares as well, so
    // the cover must include the excitation codes but may stop or extend anywhere in the quiescent
    // ones.
    tc_or_in(&dc, projected(signal, kind, true));
    bdd_handle cover = bdd_minimize_interval(manager(), projected(signal, kind, false), dc, nullptr);
    int literals = 0;
    int support = 0;
    // Without a cover the literal count stays 0, and that 0 is cached like any other result.
    if (cover != nullptr) {
      bdd_literals_count_fast(manager(), cover, &literals, &support);
      bdd_free(manager(), cover);
    }
    bdd_free(manager(), dc);
    literals_.emplace(key, literals);
    return literals;
  }

 private:
  // The signal codes of ER (or QR) of the kind, cached in the signal.
  bdd_handle projected(astg_signal *signal, int kind, bool quiescent) {
    const bool rising = kind == TS_KIND_RISING;
    const int slot = quiescent ? (rising ? TS_SIG_PROJ_QR_RISING : TS_SIG_PROJ_QR_FALLING)
                               : (rising ? TS_SIG_PROJ_ER_RISING : TS_SIG_PROJ_ER_FALLING);
    // The projection is stored in the signal, not in this object, so it outlives the cache and is
    // reused by later ones. Callers get a borrowed handle and must not free it.
    if (signal->regions[slot] == nullptr) {
      bdd_handle region = quiescent ? tc_signal_qr(system_, signal, kind) : tc_signal_er(system_, signal, kind);
      signal->regions[slot] = ts_project_signals(system_, region);
    }
    return signal->regions[slot];
  }

  ts *system_;
  std::vector<int> triggers_;
  // Keyed by signal for lookup only.
  std::map<astg_signal *, int> conflict_free_;
  std::map<std::pair<astg_signal *, int>, int> literals_;
};

// Any type other than rising is treated as falling here, whereas tc_slow_input_reductions turns
// away types that are neither.
int event_kind(const ts *system, int e) {
  return system->events[e].type == ASTG_RISING ? TS_KIND_RISING : TS_KIND_FALLING;
}

// ---------------------------------------------------------------- generation steps

void drop_automatic_items(ts *system) {
  // Specification items carry flag 0 and survive in their order. Without this step, repeated
  // generation would keep adding to the results of the previous run.
  std::vector<void *> kept;
  for (tc_pair *pair : ls_items<tc_pair>(system->reduce_pairs)) {
    // Generated pairs have flag 1, or 2 when both events became enabled together; chains and
    // groups use just zero and nonzero.
    if (pair->flag == 1 || pair->flag == 2) {
      FREE(pair);
    } else {
      kept.push_back(pair);
    }
  }
  tc_list_refill(system->reduce_pairs, kept);
  for (lsList list : {system->chains, system->groups}) {
    kept.clear();
    for (tc_event_set *set : ls_items<tc_event_set>(list)) {
      if (set->flag != 0) {
        lsDestroy(set->others, nullptr);
        FREE(set);
      } else {
        kept.push_back(set);
      }
    }
    tc_list_refill(list, kept);
  }
}

void generate_early_enabling(ts *system) {
  lsList chains = tc_trigger_chains(system, 1);
  lsCursor gen;
  lsList chain;
  lsForeachItem(chains, gen, chain) {
    const std::vector<int> events = tc_event_numbers(chain);
    // Each chain is {trigger, triggered}, so the item reads q>s: q may be enabled early, as if by
    // the enabling of s.
    const int s = events[0];
    const int q = events[1];
    tc_event_set *item = ALLOC(tc_event_set, 1);
    item->event = q;
    item->others = lsCreate();
    item->flag = 1;
    // When both events belong to one signal, the item gets an empty list, and check_early_enabling
    // later drops it.
    if (system->events[s].signal != system->events[q].signal) lsNewEnd(item->others, tc_item(s), LS_NH);
    lsNewEnd(system->chains, item, LS_NH);
  }
  lsDestroy(chains, [](lsGeneric list) { lsDestroy(static_cast<lsList>(list), nullptr); });
}

// For i and j enabled together: a simultaneity item i = j @ k for every
// other non-input event k that their firing enables.
void generate_simultaneity(ts *system, int i, int j, bdd_handle both) {
  bdd_handle after_i = tc_img(system, i, both);
  bdd_handle after_j = tc_img(system, j, both);
  bdd_handle after_ij = tc_img(system, i, after_j);
  for (int k = 0; k < system->n_events; ++k) {
    if (k == i || k == j || tc_is_input(system, k)) continue;
    // An event already enabled somewhere in the common region is passed over entirely, even if i
    // or j also enables it elsewhere.
    if (tc_meets(tc_er(system, k), both)) continue;
    // k qualifies if it becomes enabled after i alone, after j alone, or after j followed by i.
    if (tc_meets(tc_er(system, k), after_i) || tc_meets(tc_er(system, k), after_j) ||
        tc_meets(tc_er(system, k), after_ij))
      tc_add_simultaneity(system, i, j, k);
  }
  for (bdd_handle f : {after_i, after_j, after_ij}) bdd_free(manager(), f);
}

// 1 when i waits for j (of two non-input events enabled together).
bool first_waits(ts *system, measure_cache &cache, int i, int j) {
  const int free_i = cache.conflict_free(system->events[i].signal);
  const int free_j = cache.conflict_free(system->events[j].signal);
  // The signal with conflicting codes waits, whatever its literal and trigger counts are.
  if (free_i != free_j) return free_i == 0;
  const int literals_i = cache.literal_count(system->events[i].signal, event_kind(system, i));
  const int literals_j = cache.literal_count(system->events[j].signal, event_kind(system, j));
  const int triggers_i = cache.trigger_count(i);
  const int triggers_j = cache.trigger_count(j);
  // Between two conflict-free signals, the one with more literals waits: with 5 literals for i and
  // 3 for j, i waits. Equal literals are decided by triggers, and a full tie makes i wait.
  if (free_i) {
    if (literals_i != literals_j) return literals_i > literals_j;
    return triggers_i >= triggers_j;
  }
  // When both signals have conflicts the priority turns round: trigger counts decide first and
  // literal counts only break ties.
  if (triggers_i != triggers_j) return triggers_i > triggers_j;
  return literals_i >= literals_j;
}

void generate_pair(ts *system, measure_cache &cache, int i, int j) {
  if (!tc_concurrent(system, i, j)) return;
  bdd_handle both = bdd_conjunction(manager(), tc_er(system, i), tc_er(system, j));
  bdd_handle before = ts_pre_image(system, both);
  // These are states one step before the common region in which i is enabled and j is not yet. If
  // there are any, i can be enabled ahead of j.
  bdd_handle only_i = bdd_conjunction(manager(), tc_er(system, i), before);
  tc_minus_in(&only_i, tc_er(system, j));
  bdd_handle only_j = bdd_conjunction(manager(), tc_er(system, j), before);
  tc_minus_in(&only_j, tc_er(system, i));
  const bool i_first = !tc_is_zero(only_i);
  const bool j_first = !tc_is_zero(only_j);
  for (bdd_handle f : {before, only_i, only_j}) bdd_free(manager(), f);
  const bool i_input = tc_is_input(system, i);
  const bool j_input = tc_is_input(system, j);
  if (j_first) {
    // A pair (j, i) means j fires first and i waits. Nothing is added if either event can come
    // first, or if the earlier one is an input, since a non-input would then have to wait for the
    // environment.
    if (!i_first && !j_input) tc_add_conc_reduction(system, j, i, 0);
  } else if (i_first) {
    if (!i_input) tc_add_conc_reduction(system, i, j, 0);
  } else if (!i_input && j_input) {
    // For events enabled together, a non-input is assumed faster than an input.
    tc_add_conc_reduction(system, i, j, 0);
  } else if (i_input && !j_input) {
    tc_add_conc_reduction(system, j, i, 0);
  } else {
    // Both events are non-inputs here, because the caller skips pairs of two inputs and the
    // branches above take the mixed ones.
    generate_simultaneity(system, i, j, both);
    if (first_waits(system, cache, i, j)) {
      tc_add_conc_reduction(system, j, i, 1);
    } else {
      tc_add_conc_reduction(system, i, j, 1);
    }
  }
  bdd_free(manager(), both);
}

void generate_slow_inputs(ts *system) {
  for (int a = 0; a < system->n_events; ++a) {
    if (!tc_is_input(system, a) || !system->events[a].slow) continue;
    lsList waits = tc_slow_input_reductions(system, a);
    // The slow input goes second: e fires first and a waits. Each input is examined on the
    // unchanged ts, so the result for one does not influence the next.
    for (int e : tc_event_numbers(waits)) tc_add_conc_reduction(system, e, a, 0);
    lsDestroy(waits, nullptr);
  }
}

// ---------------------------------------------------------------- application

// The reachable set by the plain image fixpoint from the initial state.
bdd_handle plain_reachable(ts *system) {
  bdd_handle reached = bdd_retain(manager(), system->initial);
  bdd_handle frontier = bdd_retain(manager(), system->initial);
  while (!tc_is_zero(frontier)) {
    bdd_handle next = ts_image(system, frontier);
    // Removing states already reached leaves only new ones in the frontier; otherwise a cyclic
    // state graph would keep the loop running forever.
    tc_minus_in(&next, reached);
    tc_or_in(&reached, next);
    tc_replace(&frontier, next);
  }
  bdd_free(manager(), frontier);
  return reached;
}

// The number of signals whose excitation and quiescent regions do not
// cover the reachable set, each named on standard error.
int invalid_signals(ts *system) {
  int bad = 0;
  lsCursor gen;
  astg_signal *signal;
  lsForeachItem(system->signals, gen, signal) {
    bdd_handle covered = bdd_const_zero(manager());
    for (int kind : {TS_KIND_RISING, TS_KIND_FALLING}) {
      tc_or_in(&covered, tc_signal_er(system, signal, kind));
      tc_or_in(&covered, tc_signal_qr(system, signal, kind));
    }
    // BDDs are canonical, so comparing handles compares sets. The test also fails if the regions
    // contain states outside the reachable set.
    if (covered != system->reachable) {
      std::fprintf(stderr, "Invalid state space for signal %s\n", signal->name);
      ++bad;
    }
    bdd_free(manager(), covered);
  }
  return bad;
}

void check_state_space(ts *system) {
  // Bad signals are counted and named before the state space comparison, so their messages appear
  // even when that comparison ends in an error.
  const int bad = invalid_signals(system);
  // This walk knows nothing of forbidden sets. It matches the stored reachable set only if the
  // trimmed firing relations carry the constraints by themselves.
  bdd_handle reached = plain_reachable(system);
  if (reached != system->reachable) {
    std::fputs("Wrong state space: ", stderr);
    bdd_print_sop(stderr, reached);
    std::fputs("\n", stderr);
    kvn_internal_error("checking state graph");
  }
  bdd_free(manager(), reached);
  if (bad > 0) kvn_internal_error("checking state graph");
}

}  // namespace

// An acyclic graph gives null, not an empty list. Otherwise the caller owns the list and its
// pairs.
lsList graph_remove_cycle_edges(g_graph *graph) {
  lsList removed = nullptr;
  g_edge *edge;
  while ((edge = first_cyclic_edge(graph)) != nullptr) {
    // The ends are recorded before the edge is deleted; the vertices stay in the graph, so the
    // pointers in the pair remain usable.
    graph_vertex_pair *pair = ALLOC(graph_vertex_pair, 1);
    pair->source = g_e_source(edge);
    pair->dest = g_e_dest(edge);
    if (removed == nullptr) removed = lsCreate();
    lsNewEnd(removed, pair, LS_NH);
    g_delete_edge(edge, nullptr);
  }
  return removed;
}

lsList tc_trigger_chains(ts *system, int) {
  g_graph *graph = g_alloc();
  std::vector<g_vertex *> vertices;
  for (int e = 0; e < system->n_events; ++e) vertices.push_back(tc_add_event_vertex(graph, e));
  for (int i = 0; i < system->n_events; ++i) {
    // Inputs get no outgoing edges, so no cycle can pass through one and only edges between
    // non-input events are ever removed.
    if (tc_is_input(system, i)) continue;
    for (int j = 0; j < system->n_events; ++j)
      if (j != i && triggers(system, i, j)) g_add_edge(vertices[i], vertices[j]);
  }
  // Cycles go before the chains are read off, so events cannot enable each other early in a
  // circle. If s and q trigger each other, only one of {s, q} and {q, s} survives.
  lsList removed = graph_remove_cycle_edges(graph);
  if (removed != nullptr) lsDestroy(removed, [](lsGeneric pair) { FREE(pair); });

  lsList chains = lsCreate();
  for (int q = 0; q < system->n_events; ++q) {
    if (tc_is_input(system, q)) continue;
    lsCursor gen;
    g_edge *edge;
    foreach_in_edge(vertices[q], gen, edge) {
      const int s = tc_vertex_event(g_e_source(edge));
      if (!tc_is_input(system, s)) lsNewEnd(chains, tc_new_event_list({s, q}), LS_NH);
    }
  }
  tc_free_event_graph(graph);
  return chains;
}

void tc_event_measures(ts *system, int e, int *conflict_free, int *triggers, int *literals) {
  measure_cache cache(system);
  *conflict_free = cache.conflict_free(system->events[e].signal);
  *triggers = cache.trigger_count(e);
  *literals = cache.literal_count(system->events[e].signal, event_kind(system, e));
}

lsList tc_slow_input_reductions(ts *system, int a) {
  lsList result = lsCreate();
  std::vector<int> candidates;
  for (int i = 0; i < system->n_events; ++i)
    if (!tc_is_input(system, i) && tc_concurrent(system, a, i)) candidates.push_back(i);
  const int type = system->events[a].type;
  // With no candidates, or with an event that neither rises nor falls, the caller still gets an
  // empty list to destroy.
  if (candidates.empty() || (type != ASTG_RISING && type != ASTG_FALLING)) return result;

  // The region covers the whole signal in this direction, so another event of the same signal and
  // direction also counts as the input being excited.
  bdd_handle signal_region =
      tc_signal_er(system, system->events[a].signal, type == ASTG_RISING ? TS_KIND_RISING : TS_KIND_FALLING);
  bdd_handle *forbidden = tc_new_forbidden(system);
  bdd_handle reached = bdd_retain(manager(), system->reachable);
  bool moved = true;
  // Accepting a candidate shrinks the reached set, which can remove the entry states that blocked
  // an earlier one, so the rest are tried again. Each further round needs an acceptance that
  // erases a candidate, hence the loop ends.
  while (moved) {
    moved = false;
    for (auto it = candidates.begin(); it != candidates.end();) {
      bdd_handle s = bdd_conjunction(manager(), reached, tc_er(system, a));
      tc_and_in(&s, tc_er(system, *it));
      bdd_handle entry = ts_pre_image(system, s);
      // What remains are the states from which the common region is entered, without those where a
      // is already held back.
      tc_minus_in(&entry, s);
      tc_minus_in(&entry, forbidden[a]);
      // The input can wait only if its signal is not excited in any entry state, that is, if the
      // candidate never comes second. An empty common region is no reason to wait.
      const bool waits = !tc_meets(entry, signal_region) && !tc_is_zero(s);
      bdd_free(manager(), entry);
      if (waits) {
        lsNewEnd(result, tc_item(*it), LS_NH);
        tc_or_in(&forbidden[a], s);
        // Later candidates are judged on the state space that remains once a is held back in s.
        tc_replace(&reached, ts_reachable_restricted(system, forbidden));
        it = candidates.erase(it);
        moved = true;
      } else {
        ++it;
      }
      bdd_free(manager(), s);
    }
  }
  bdd_free(manager(), reached);
  ts_forbidden_sets_free(system, forbidden);
  return result;
}

void tc_generate_automatic(ts *system, int) {
  drop_automatic_items(system);
  generate_early_enabling(system);
  // One cache serves all pairs, as generation changes only the item lists and not the regions that
  // the measures depend on.
  measure_cache cache(system);
  for (int i = 0; i < system->n_events; ++i) {
    for (int j = i + 1; j < system->n_events; ++j) {
      if (tc_is_input(system, i) && tc_is_input(system, j)) continue;
      generate_pair(system, cache, i, j);
    }
  }
  // Slow inputs come last, and tc_add_conc_reduction refuses a pair whose opposite is present, so
  // orders from the specification or the steps above win.
  generate_slow_inputs(system);
}

void ts_apply_timing_constraints(ts *system) {
  if (kvn_opts.atopt) tc_generate_automatic(system, 0);
  // Validation has to come before the forbidden sets are built, since those should rest only on
  // items that survive it.
  tc_check_constraints(system);
  if (kvn_log_file != nullptr) tc_print_valid_constraints(kvn_log_file, system);

  bdd_handle *forbidden = ts_timing_forbidden_sets(system);
  tc_replace(&system->reachable, ts_reachable_restricted(system, forbidden));
  for (int e = 0; e < system->n_events; ++e) {
    if (system->firing[e] == nullptr) continue;
    // An event keeps only transitions that start in the reduced state space and outside its
    // forbidden states. Events without a firing relation are skipped.
    tc_and_in(&system->firing[e], system->reachable);
    tc_minus_in(&system->firing[e], forbidden[e]);
  }
  // The reachable set and firing relations must both have their new values before this call; the
  // check below then works on the reinitialized ts.
  ts_reinitialize(system);
  check_state_space(system);
  for (int e = 0; e < system->n_events; ++e) {
    bdd_handle enabled = ts_enabled_region_timed(system, e);
    // In its forbidden states an event is enabled but held back. The trimmed firing relation no
    // longer shows this, so these states are added back to the cached enabled region.
    tc_or_in(&enabled, forbidden[e]);
    tc_replace(&system->events[e].caches[TS_EVENT_ENR], enabled);
  }
  ts_forbidden_sets_free(system, forbidden);
}
