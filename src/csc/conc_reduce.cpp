// Concurrency reduction: under -redc, -redz, -redn1 or -redn2, passes of a
// beam search over reduction states ("c waits for W"), each pass preparing
// the pair lists of the ts (protected pairs, pairs in a fixed orientation
// and order, pairs no longer concurrent dropped), searching level by level
// with at most -redfr new states per level, installing the best state found
// into the ts and printing its trace; passes repeat while the best state
// is a reduced one.
//
// Choices: states that differ but tie on every measure are ranked by
// creation order; the table of selected states is looked up by reachable
// set, and its best state is picked in selection order, so no order
// follows memory addresses. Trace entries keep the two event numbers apart.
//
// Exports: conc_reduce, conc_noise_order_hook.
#include <algorithm>
#include <limits>
#include <unordered_map>

#include "csc/csc_int.h"

void (*conc_noise_order_hook)(ts *system) = nullptr;

namespace {

bdd_mgr *manager() { return kvn_bdd_mgr; }

// ---------------------------------------------------------------- pair lists

// A return-to-zero event: its signal carries the free return-to-zero mark
// and the event is not the rise of a "+" signal nor the fall of a "-" one.
bool return_to_zero(const ts_event &event) {
  const astg_signal *signal = event.signal;
  if (signal == nullptr || !signal->free_rtz) return false;
  if (event.type == ASTG_RISING && signal->polarity == 1) return false;
  if (event.type == ASTG_FALLING && signal->polarity == 0) return false;
  return true;
}

int pair_order(lsGeneric a, lsGeneric b) {
  const tc_pair *p = static_cast<const tc_pair *>(a);
  const tc_pair *q = static_cast<const tc_pair *>(b);
  if (p->first != q->first) return p->first < q->first ? -1 : 1;
  if (p->second != q->second) return p->second < q->second ? -1 : 1;
  return 0;
}

// Pairs of two slow events, and under -redz pairs without a return-to-zero
// event, join the concurrent list.
void add_protected_pairs(ts *system) {
  for (int i = 0; i < system->n_events; ++i) {
    for (int j = i + 1; j < system->n_events; ++j) {
      const ts_event &a = system->events[i];
      const ts_event &b = system->events[j];
      if ((a.slow && b.slow) || (kvn_opts.redz && !return_to_zero(a) && !return_to_zero(b)))
        tc_append_pair(system->conc_pairs, i, j, 0);
    }
  }
}

// Concurrent pairs smaller event first; both lists sorted and without
// repeats; late pairs also in the concurrent list (either order) dropped.
void normalize_pair_lists(ts *system) {
  for (tc_pair *pair : ls_items<tc_pair>(system->conc_pairs))
    if (pair->first > pair->second) std::swap(pair->first, pair->second);
  for (lsList list : {system->conc_pairs, system->late_pairs}) {
    lsSortItems(list, pair_order);
    lsDropRepeats(list, pair_order, tc_free_pair);
  }
  const std::vector<tc_pair *> protected_pairs = ls_items<tc_pair>(system->conc_pairs);
  std::vector<void *> kept;
  for (tc_pair *late : ls_items<tc_pair>(system->late_pairs)) {
    bool listed = false;
    for (const tc_pair *pair : protected_pairs) {
      if ((pair->first == late->first && pair->second == late->second) ||
          (pair->first == late->second && pair->second == late->first))
        listed = true;
    }
    if (listed)
      tc_free_pair(late);
    else
      kept.push_back(late);
  }
  tc_list_refill(system->late_pairs, kept);
}

// Drops from the list the pairs whose events are not concurrent in the
// unreduced state.
void drop_non_concurrent(conc_state *root, lsList list) {
  std::vector<void *> kept;
  for (tc_pair *pair : ls_items<tc_pair>(list)) {
    if (conc_still_concurrent(root, pair->first, pair->second))
      kept.push_back(pair);
    else
      tc_free_pair(pair);
  }
  tc_list_refill(list, kept);
}

// ---------------------------------------------------------------- root

// For every event p, the events i (ascending) enabled together with p and
// after whose firing p is still enabled.
std::vector<std::vector<int>> concurrent_events(conc_state *root) {
  bdd_mgr *mgr = manager();
  ts *system = root->system;
  std::vector<std::vector<int>> lists(system->n_events);
  for (int p = 0; p < system->n_events; ++p) {
    bdd_handle enabled_p = conc_enabled(root, p);
    for (int i = 0; i < system->n_events; ++i) {
      if (i == p) continue;
      bdd_handle enabled_i = conc_enabled(root, i);
      bdd_handle both = bdd_conjunction(mgr, enabled_p, enabled_i);
      if (!tc_is_zero(both)) {
        bdd_handle after = tc_img(system, i, both);
        if (tc_meets(after, enabled_p)) lists[p].push_back(i);
        bdd_free(mgr, after);
      }
      bdd_free(mgr, both);
      bdd_free(mgr, enabled_i);
    }
    bdd_free(mgr, enabled_p);
  }
  return lists;
}

// Completes the root of a pass: signals, shared concurrent events, late
// pairs, measures.
void complete_root(conc_state *root, const std::vector<std::vector<int>> *events) {
  ts *system = root->system;
  lsCursor gen;
  astg_signal *signal;
  lsForeachItem(system->signals, gen, signal) {
    if (signal->type != ASTG_INPUT && signal->type != ASTG_DUMMY && signal->type != ASTG_STATE_SIGNAL)
      root->signals.push_back(signal);
  }
  root->concurrent_events = events;
  for (tc_pair *pair : ls_items<tc_pair>(system->late_pairs))
    root->late_pairs.push_back({pair->first, pair->second});
  conc_state_measure(root);
}

// ---------------------------------------------------------------- search

// The states selected so far, in selection order, looked up by reachable
// set.
class state_table {
 public:
  ~state_table() {
    for (conc_state *state : order_) conc_state_free(state);
  }
  bool contains(const conc_state *state) const {
    auto range = by_reachable_.equal_range(state->reachable);
    for (auto it = range.first; it != range.second; ++it)
      if (conc_state_equal(it->second, state)) return true;
    return false;
  }
  void add(conc_state *state) {
    by_reachable_.emplace(state->reachable, state);
    order_.push_back(state);
  }
  // The best state under conc_state_compare (the first of equally good).
  conc_state *best() const {
    conc_state *best = order_.front();
    for (conc_state *state : order_)
      if (conc_state_compare(state, best) < 0) best = state;
    return best;
  }
  // Takes the state out of the table (it is no longer freed with it).
  void release(conc_state *state) {
    order_.erase(std::find(order_.begin(), order_.end(), state));
    auto range = by_reachable_.equal_range(state->reachable);
    for (auto it = range.first; it != range.second; ++it) {
      if (it->second == state) {
        by_reachable_.erase(it);
        break;
      }
    }
  }

 private:
  std::unordered_multimap<bdd_handle, conc_state *> by_reachable_;
  std::vector<conc_state *> order_;
};

int state_order(lsGeneric a, lsGeneric b) {
  return conc_state_compare(static_cast<const conc_state *>(a), static_cast<const conc_state *>(b));
}

// Every accepted reduction of the frontier states, the newest first.
lsList expand_frontier(const std::vector<conc_state *> &frontier, long *serial) {
  bdd_mgr *mgr = manager();
  lsList candidates = lsCreate();
  for (conc_state *g : frontier) {
    ts *system = g->system;
    for (int c = 0; c < system->n_events; ++c) {
      const std::vector<int> &waited = (*g->concurrent_events)[c];
      if (!system->events[c].delayable || waited.empty()) continue;
      bdd_handle enabled_c = conc_enabled(g, c);
      for (int w : waited) {
        if (system->events[c].slow && system->events[w].slow) continue;
        bdd_handle enabled_w = conc_enabled(g, w);
        const bool together = tc_meets(enabled_c, enabled_w);
        bdd_free(mgr, enabled_w);
        if (!together) continue;
        conc_state *n = conc_derive(g, c, w, ++*serial);
        if (n != nullptr) lsNewBegin(candidates, n, LS_NH);
      }
      bdd_free(mgr, enabled_c);
    }
  }
  return candidates;
}

// The number of new states a level may take: -redfr, where 0 stands for 1
// and a negative width for no bound.
int beam_width() {
  if (kvn_opts.redfr < 0) return std::numeric_limits<int>::max();
  return std::max(kvn_opts.redfr, 1);
}

// Ranks the candidates of a level and moves at most -redfr new ones into
// the table; returns them (the next frontier). The rest are freed.
std::vector<conc_state *> select_candidates(lsList candidates, state_table &table) {
  lsSortItems(candidates, state_order);
  std::vector<conc_state *> distinct;
  for (conc_state *state : ls_items<conc_state>(candidates)) {
    bool repeated = false;
    for (const conc_state *kept : distinct) repeated = repeated || conc_state_equal(kept, state);
    if (repeated)
      conc_state_free(state);
    else
      distinct.push_back(state);
  }
  lsDestroy(candidates, nullptr);

  const int width = beam_width();
  std::vector<conc_state *> taken;
  for (conc_state *state : distinct) {
    if (static_cast<int>(taken.size()) >= width || table.contains(state)) {
      conc_state_free(state);
    } else {
      table.add(state);
      taken.push_back(state);
    }
  }
  kvn_log(2, "  Selecting %d conc. reductions out of %d", static_cast<int>(taken.size()),
          static_cast<int>(distinct.size()));
  return taken;
}

// ---------------------------------------------------------------- installation

// The ts takes the state's reachable set; every event keeps only its moves
// from a reachable state outside its forbidden set to a reachable state.
void install_state(ts *system, const conc_state *state) {
  bdd_mgr *mgr = manager();
  tc_replace(&system->reachable, bdd_retain(mgr, state->reachable));
  int previous = bdd_assoc(mgr, system->assoc_x_to_y);
  bdd_handle reachable_next = bdd_substitute_assoc(mgr, system->reachable);
  bdd_assoc(mgr, previous);
  for (int e = 0; e < system->n_events; ++e) {
    if (system->firing[e] != nullptr) {
      tc_and_in(&system->firing[e], system->reachable);
      tc_minus_in(&system->firing[e], state->forbidden[e]);
      tc_and_in(&system->firing[e], reachable_next);
    }
    ts_free_event_caches(system, e);
  }
  bdd_free(mgr, reachable_next);
  ts_reinitialize(system);
}

void print_trace(ts *system, const conc_state *state) {
  if (kvn_opts.debug < 1) return;
  kvn_log(1, "Trace of concurrency reductions:");
  for (const conc_reduction &step : state->trace) {
    kvn_log_nonl(1, "%s", "");
    ts_print_event(stderr, system, step.waited);
    std::fputs(" -> ", stderr);
    ts_print_event(stderr, system, step.waiting);
    std::fputs("\n", stderr);
  }
}

// One pass; true when it installed a reduced state.
bool reduce_pass(ts *system) {
  add_protected_pairs(system);
  ts_split_gers(system, 0);
  normalize_pair_lists(system);

  conc_state *root = conc_state_new(system);
  drop_non_concurrent(root, system->conc_pairs);
  drop_non_concurrent(root, system->late_pairs);
  const std::vector<std::vector<int>> events = concurrent_events(root);
  complete_root(root, &events);

  state_table table;
  table.add(root);
  long serial = 0;
  std::vector<conc_state *> frontier = {root};
  while (!frontier.empty()) {
    lsList candidates = expand_frontier(frontier, &serial);
    frontier = select_candidates(candidates, table);
  }

  conc_state *best = table.best();
  table.release(best);
  const bool applied = best->applied == 1;
  if (applied) install_state(system, best);
  print_trace(system, best);
  conc_state_free(best);
  return applied;
}

}  // namespace

void conc_reduce(ts *system) {
  if (!kvn_opts.redc && !kvn_opts.redn1 && !kvn_opts.redn2) return;
  kvn_log(1, "Reducing concurrency...");
  if (kvn_opts.redn1 || kvn_opts.redn2) {
    if (conc_noise_order_hook == nullptr) kvn_internal_error("noise ordering for concurrency reduction not installed");
    conc_noise_order_hook(system);
  }
  while (reduce_pass(system)) {
  }
}
