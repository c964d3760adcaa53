// The explicit state graph of gate_ts: markings as sorted vectors of place
// numbers, firing (with inhibitor arcs and weights), eager firing of hidden
// transitions that are no choice, breadth-first exploration into a kit
// generic graph with a state table keyed by the marking, renumbering, and
// the contraction of the hidden arcs that are left.
//
// Choices of this implementation:
// - Places and transitions are numbered by creation order (their position in
//   the net's lists); that number is the key k of the marking hash and the
//   order of markings and candidates.
// - The arcs that the contraction adds follow the order in which the hidden
//   reach first collects them (out-arcs of a state in order, then depth first
//   from the targets of the hidden ones).
// - The contraction applies the exploration's consistency test: a state that
//   already has an arc to a target keeps it only when the added arc has the
//   same signal and sign; otherwise the run stops with "Multiple inconsistent
//   arcs between two states.\n" (an arc silently lost would give wrong
//   equations).
//
// Exports: sg_net_from_stg, sg_marking_hash, sg_marking_equal,
// sg_candidate_transitions, sg_fire, sg_fire_hidden, sg_add_state,
// sg_find_arc, sg_hidden_reach, sg_visible_arcs, sg_merge_hidden_arcs,
// sg_renumber_states, sg_build_state_graph, sg_contract_hidden_arcs,
// sg_release_state_table, sg_free_graph, sg_drop_hidden_signals,
// sg_set_choice_flags.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <unordered_map>

#include "shell/shell.h"
#include "tools/gate_ts_int.h"

// ---------------------------------------------------------------- the net

sg_net sg_net_from_stg(astg *stg) {
  sg_net net;
  std::unordered_map<pn_vertex *, int> place_number;
  lsCursor gen;
  pn_place *place;
  lsForeachItem(pn_get_places(stg->net), gen, place) {
    int number = static_cast<int>(net.initial_tokens.size());
    place_number[place] = number;
    const astg_place_info *info = static_cast<astg_place_info *>(place->user_data);
    net.initial_tokens.push_back(info != nullptr && info->tokens > 0 ? info->tokens : 0);
  }
  net.place_outputs.resize(net.initial_tokens.size());

  pn_trans *trans;
  lsForeachItem(pn_get_trans(stg->net), gen, trans) {
    int t = static_cast<int>(net.transitions.size());
    sg_transition entry;
    entry.label = static_cast<astg_label *>(trans->user_data);
    lsCursor arcs;
    pn_edge *edge;
    lsForeachItem(pn_get_in_edges_of_trans(trans), arcs, edge) {
      int p = place_number.at(pn_e_source_place(edge));
      entry.inputs.push_back(sg_arc_end{p, astg_arc_weight(edge)});
      std::vector<int> &outs = net.place_outputs[p];
      if (outs.empty() || outs.back() != t) outs.push_back(t);
    }
    lsForeachItem(pn_get_out_edges_of_trans(trans), arcs, edge) {
      entry.outputs.push_back(sg_arc_end{place_number.at(pn_e_dest_place(edge)), astg_arc_weight(edge)});
    }
    net.transitions.push_back(std::move(entry));
  }
  net.fired.assign(net.transitions.size(), 0);
  return net;
}

// ---------------------------------------------------------------- markings

int sg_marking_hash(const void *marking, int bins) {
  uint32_t h = 0;
  for (int k : *static_cast<const sg_marking *>(marking)) h = h * 1724u + static_cast<uint32_t>(k) * 104u;
  return static_cast<int>(h % static_cast<uint32_t>(bins));
}

int sg_marking_equal(const void *a, const void *b) {
  return *static_cast<const sg_marking *>(a) == *static_cast<const sg_marking *>(b) ? 0 : 1;
}

std::vector<int> sg_candidate_transitions(const sg_net &net, const sg_marking &marking) {
  std::vector<int> candidates;
  for (size_t i = 0; i < marking.size(); i++) {
    if (i > 0 && marking[i] == marking[i - 1]) continue;
    const std::vector<int> &outs = net.place_outputs[marking[i]];
    candidates.insert(candidates.end(), outs.begin(), outs.end());
  }
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  return candidates;
}

bool sg_fire(const sg_net &net, const sg_marking &marking, int t, sg_marking *next) {
  const sg_transition &trans = net.transitions[t];
  for (const sg_arc_end &in : trans.inputs) {
    if (in.weight == 0 && std::binary_search(marking.begin(), marking.end(), in.place)) return false;
  }
  sg_marking result = marking;
  for (const sg_arc_end &in : trans.inputs) {
    if (in.weight <= 0) continue;
    auto range = std::equal_range(result.begin(), result.end(), in.place);
    if (range.second - range.first < in.weight) return false;
    result.erase(range.first, range.first + in.weight);
  }
  for (const sg_arc_end &out : trans.outputs) {
    if (out.weight <= 0) continue;
    auto at = std::upper_bound(result.begin(), result.end(), out.place);
    result.insert(at, static_cast<size_t>(out.weight), out.place);
  }
  *next = std::move(result);
  return true;
}

sg_marking sg_fire_hidden(sg_net &net, const sg_marking &marking) {
  sg_marking current = marking;
  std::vector<int> fired;
  bool any = true;
  while (any) {
    any = false;
    for (int t : sg_candidate_transitions(net, current)) {
      const astg_label *label = net.transitions[t].label;
      if (!label->signal->hidden || label->choice || net.fired[t]) continue;
      sg_marking next;
      if (!sg_fire(net, current, t, &next)) continue;
      current = std::move(next);
      net.fired[t] = 1;
      fired.push_back(t);
      any = true;
    }
  }
  for (int t : fired) net.fired[t] = 0;
  return current;
}

// ---------------------------------------------------------------- states and arcs

g_vertex *sg_add_state(g_graph *graph, const sg_marking &marking, st_table *table, int limit) {
  void *found = nullptr;
  if (st_lookup(table, &marking, &found)) return static_cast<g_vertex *>(found);
  if (st_count(table) >= limit) kvn_fatal("State limit exceeded. Try to increase it with the option -s.\n");
  sg_state *state = new sg_state{new sg_marking(marking), 0, 0, nullptr, nullptr};
  g_vertex *vertex = g_add_vertex(graph);
  vertex->user_data = state;
  st_insert(table, state->marking, vertex);
  return vertex;
}

g_edge *sg_find_arc(g_vertex *state, g_vertex *target) {
  lsCursor gen;
  g_edge *edge;
  foreach_out_edge(state, gen, edge) {
    if (g_e_dest(edge) == target) {
      lsFinish(gen);
      return edge;
    }
  }
  return nullptr;
}

// Two labels may share an arc when both signals are hidden, or both visible
// with the same signal and the same sign.
static bool labels_agree(const astg_label *a, const astg_label *b) {
  if (a->signal->hidden && b->signal->hidden) return true;
  if (a->signal->hidden || b->signal->hidden) return false;
  return a->signal == b->signal && a->type == b->type;
}

// Adds an arc from `source` to `target` with `label`, unless an arc joins
// them already: that one stays when the labels agree, otherwise the run
// stops.
static void add_consistent_arc(g_vertex *source, g_vertex *target, astg_label *label) {
  g_edge *existing = sg_find_arc(source, target);
  if (existing != nullptr) {
    if (!labels_agree(sg_arc_label(existing), label)) kvn_fatal("Multiple inconsistent arcs between two states.\n");
    return;
  }
  g_edge *edge = g_add_edge(source, target);
  edge->user_data = label;
}

// ---------------------------------------------------------------- exploration

sg_state_graph sg_build_state_graph(astg *stg, int state_limit) {
  sg_net net = sg_net_from_stg(stg);
  sg_marking start;
  for (size_t p = 0; p < net.initial_tokens.size(); p++)
    start.insert(start.end(), static_cast<size_t>(net.initial_tokens[p]), static_cast<int>(p));

  sg_state_graph sg;
  sg.graph = g_alloc();
  sg.table = st_init_table(sg_marking_equal, sg_marking_hash);
  sg.initial = new sg_marking(sg_fire_hidden(net, start));

  std::deque<g_vertex *> work;
  work.push_back(sg_add_state(sg.graph, *sg.initial, sg.table, state_limit));
  while (!work.empty()) {
    g_vertex *source = work.front();
    work.pop_front();
    const sg_marking &marking = *sg_state_of(source)->marking;
    for (int t : sg_candidate_transitions(net, marking)) {
      sg_marking fired;
      if (!sg_fire(net, marking, t, &fired)) continue;
      sg_marking next = sg_fire_hidden(net, fired);
      void *found = nullptr;
      g_vertex *target;
      if (st_lookup(sg.table, &next, &found)) {
        target = static_cast<g_vertex *>(found);
      } else {
        target = sg_add_state(sg.graph, next, sg.table, state_limit);
        work.push_back(target);
      }
      add_consistent_arc(source, target, net.transitions[t].label);
    }
  }
  sg_renumber_states(sg.graph, sg.table, *sg.initial);
  return sg;
}

// Frees a state record with its marking and code bits.
static void free_state(gGeneric data) {
  sg_state *state = static_cast<sg_state *>(data);
  if (state == nullptr) return;
  delete state->marking;
  if (state->known != nullptr) bset_free(state->known);
  if (state->value != nullptr) bset_free(state->value);
  delete state;
}

void sg_renumber_states(g_graph *graph, st_table *table, const sg_marking &initial) {
  lsCursor gen;
  g_vertex *vertex;
  foreach_vertex(graph, gen, vertex) sg_state_of(vertex)->visited = 0;

  void *found = nullptr;
  if (!st_lookup(table, &initial, &found)) kvn_internal_error("sg_renumber_states: no state for the initial marking");
  g_vertex *root = static_cast<g_vertex *>(found);
  sg_state_of(root)->number = 0;
  sg_state_of(root)->visited = 1;
  int next_number = 1;
  std::deque<g_vertex *> queue{root};
  while (!queue.empty()) {
    g_vertex *state = queue.front();
    queue.pop_front();
    g_edge *edge;
    foreach_out_edge(state, gen, edge) {
      sg_state *target = sg_state_of(g_e_dest(edge));
      if (target->visited) continue;
      target->number = next_number++;
      target->visited = 1;
      queue.push_back(g_e_dest(edge));
    }
  }

  std::vector<g_vertex *> unreached;
  foreach_vertex(graph, gen, vertex) {
    if (!sg_state_of(vertex)->visited) unreached.push_back(vertex);
  }
  for (g_vertex *lost : unreached) {
    sg_state *state = sg_state_of(lost);
    const void *key = state->marking;
    st_delete(table, &key, nullptr);
    g_delete_vertex(lost, free_state, nullptr);
  }
}

// ---------------------------------------------------------------- contraction

// Adds the out-arcs of `state` that `set` lacks; returns the added ones.
static std::vector<g_edge *> add_out_arcs(g_vertex *state, sg_arc_set *set) {
  std::vector<g_edge *> added;
  lsCursor gen;
  g_edge *edge;
  foreach_out_edge(state, gen, edge) {
    if (set->members.insert(edge).second) {
      set->order.push_back(edge);
      added.push_back(edge);
    }
  }
  return added;
}

void sg_hidden_reach(g_vertex *state, sg_arc_set *set) {
  struct frame {
    std::vector<g_edge *> added;
    size_t next;
  };
  std::vector<frame> stack;
  stack.push_back(frame{add_out_arcs(state, set), 0});
  while (!stack.empty()) {
    frame &top = stack.back();
    if (top.next == top.added.size()) {
      stack.pop_back();
      continue;
    }
    g_edge *edge = top.added[top.next++];
    if (sg_arc_hidden(edge)) stack.push_back(frame{add_out_arcs(g_e_dest(edge), set), 0});
  }
}

std::vector<g_edge *> sg_visible_arcs(g_vertex *state) {
  sg_arc_set set;
  sg_hidden_reach(state, &set);
  std::vector<g_edge *> visible;
  for (g_edge *edge : set.order) {
    if (!sg_arc_hidden(edge)) visible.push_back(edge);
  }
  return visible;
}

int sg_merge_hidden_arcs(g_vertex *state) {
  std::vector<g_edge *> visible = sg_visible_arcs(state);
  std::vector<g_edge *> hidden;
  lsCursor gen;
  g_edge *edge;
  foreach_out_edge(state, gen, edge) {
    if (sg_arc_hidden(edge)) hidden.push_back(edge);
  }
  if (hidden.empty()) return 0;
  for (g_edge *lost : hidden) g_delete_edge(lost, nullptr);
  for (g_edge *arc : visible) {
    if (g_e_source(arc) != state) add_consistent_arc(state, g_e_dest(arc), sg_arc_label(arc));
  }
  return 1;
}

// 1 when an in-arc of the vertex is hidden.
static bool has_hidden_in_arc(g_vertex *vertex) {
  lsCursor gen;
  g_edge *edge;
  foreach_in_edge(vertex, gen, edge) {
    if (sg_arc_hidden(edge)) {
      lsFinish(gen);
      return true;
    }
  }
  return false;
}

void sg_contract_hidden_arcs(sg_state_graph *sg) {
  lsCursor gen;
  g_vertex *vertex;
  std::vector<g_vertex *> entries;
  foreach_vertex(sg->graph, gen, vertex) {
    if (!has_hidden_in_arc(vertex)) entries.push_back(vertex);
  }
  int changed = 0;
  for (g_vertex *entry : entries) changed |= sg_merge_hidden_arcs(entry);
  if (changed) sg_renumber_states(sg->graph, sg->table, *sg->initial);

  while (true) {
    changed = 0;
    foreach_vertex(sg->graph, gen, vertex) changed |= sg_merge_hidden_arcs(vertex);
    if (!changed) break;
    sg_renumber_states(sg->graph, sg->table, *sg->initial);
  }
  g_check(sg->graph);
}

// ---------------------------------------------------------------- release

void sg_release_state_table(sg_state_graph *sg) {
  if (sg->table != nullptr) st_free_table(sg->table);
  sg->table = nullptr;
  lsCursor gen;
  g_vertex *vertex;
  foreach_vertex(sg->graph, gen, vertex) {
    sg_state *state = sg_state_of(vertex);
    delete state->marking;
    state->marking = nullptr;
  }
  delete sg->initial;
  sg->initial = nullptr;
}

void sg_free_graph(sg_state_graph *sg) {
  if (sg->table != nullptr) st_free_table(sg->table);
  delete sg->initial;
  g_free(sg->graph, nullptr, free_state, nullptr);
  sg->graph = nullptr;
  sg->table = nullptr;
  sg->initial = nullptr;
}

void sg_drop_hidden_signals(lsList signals) {
  lsCursor gen = lsStart(signals);
  lsGeneric item;
  while (lsNext(gen, &item, LS_NH) == LS_OK) {
    if (static_cast<astg_signal *>(item)->hidden) lsDelBefore(gen, &item);
  }
  lsFinish(gen);
}

void sg_set_choice_flags(astg *stg) {
  lsCursor gen;
  pn_trans *trans;
  lsForeachItem(pn_get_trans(stg->net), gen, trans) {
    int choice = 0;
    lsCursor arcs;
    pn_edge *edge;
    lsForeachItem(pn_get_in_edges_of_trans(trans), arcs, edge) {
      if (lsLength(pn_get_out_edges_of_place(pn_e_source_place(edge))) > 1) choice = 1;
    }
    static_cast<astg_label *>(trans->user_data)->choice = choice;
  }
}
