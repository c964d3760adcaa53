// Layering of the dot writer: the draw-info records of places and
// transitions and the rank rows of the folded layout (seed, propagation,
// cycle breaking, compaction of back edges).
//
// Exports: draw_info_table_new, draw_info_new, draw_info_get,
// dot_make_records, dot_compute_ranks.
//
// The records are held in a map keyed by the element; nothing walks it, so
// its order reaches no output. The layering works on arrays of
// predecessors and successors computed once, with folded places resolved
// into the transitions they join.
//
// A folded place never seeds the layering and never takes a row: seeding
// one would put a node of its name into a row, and dot would draw it as a
// stray node.
#include <memory>
#include <unordered_map>
#include <vector>

#include "shell/shell.h"
#include "tools/tools_int.h"

namespace {

using draw_info_map = std::unordered_map<const pn_vertex *, draw_info>;
std::unique_ptr<draw_info_map> draw_table;

// The layering graph: places 0 .. P-1, then transitions P .. P+T-1.
struct layer_graph {
  std::vector<draw_info *> info;  // per node
  std::vector<bool> active;       // takes part in the layering
  std::vector<int> arc_count;     // input plus output arcs
  std::vector<bool> source;       // has no input arc
  std::vector<std::vector<int>> preds;
  std::vector<std::vector<int>> succs;
  int n_places = 0;
};

pn_edge *first_edge(lsList edges) {
  lsGeneric item = nullptr;
  if (lsFirstItem(edges, &item, LS_NH) != LS_OK) return nullptr;
  return static_cast<pn_edge *>(item);
}

// The node index of an element with its record.
int node_of(const layer_graph &graph, const pn_vertex *element, bool is_place) {
  const draw_info *record = draw_info_get(element);
  return is_place ? record->id : graph.n_places + record->id;
}

// STG: a place stands for itself unless folded; a folded place stands for
// the transition at the far end of its first arc on the given side (-1 when
// it has none).
int stg_place_node(const layer_graph &graph, pn_place *place, bool towards_source) {
  if (!draw_info_get(place)->hidden) return node_of(graph, place, true);
  pn_edge *edge = first_edge(towards_source ? place->in_edges : place->out_edges);
  if (edge == nullptr) return -1;
  return towards_source ? node_of(graph, pn_e_source_trans(edge), false) : node_of(graph, pn_e_dest_trans(edge), false);
}

void build_stg_graph(layer_graph &graph, const std::vector<pn_place *> &places, const std::vector<pn_trans *> &trans) {
  for (size_t i = 0; i < places.size(); ++i) {
    pn_place *place = places[i];
    graph.active[i] = !draw_info_get(place)->hidden;
    for (pn_edge *edge : ls_items<pn_edge>(place->in_edges))
      graph.preds[i].push_back(node_of(graph, pn_e_source_trans(edge), false));
    for (pn_edge *edge : ls_items<pn_edge>(place->out_edges))
      graph.succs[i].push_back(node_of(graph, pn_e_dest_trans(edge), false));
  }
  for (size_t k = 0; k < trans.size(); ++k) {
    size_t node = places.size() + k;
    graph.active[node] = true;
    for (pn_edge *edge : ls_items<pn_edge>(trans[k]->in_edges)) {
      int pred = stg_place_node(graph, pn_e_source_place(edge), true);
      if (pred >= 0) graph.preds[node].push_back(pred);
    }
    for (pn_edge *edge : ls_items<pn_edge>(trans[k]->out_edges)) {
      int succ = stg_place_node(graph, pn_e_dest_place(edge), false);
      if (succ >= 0) graph.succs[node].push_back(succ);
    }
  }
}

// State graph: the states are the places; an arc's transition leads from the
// input place of its first input arc to the output place of its first
// output arc.
void build_state_graph(layer_graph &graph, const std::vector<pn_place *> &places) {
  for (size_t i = 0; i < places.size(); ++i) {
    graph.active[i] = true;
    for (pn_edge *edge : ls_items<pn_edge>(places[i]->in_edges)) {
      pn_edge *back = first_edge(pn_e_source_trans(edge)->in_edges);
      if (back != nullptr) graph.preds[i].push_back(node_of(graph, pn_e_source_place(back), true));
    }
    for (pn_edge *edge : ls_items<pn_edge>(places[i]->out_edges)) {
      pn_edge *ahead = first_edge(pn_e_dest_trans(edge)->out_edges);
      if (ahead != nullptr) graph.succs[i].push_back(node_of(graph, pn_e_dest_place(ahead), true));
    }
  }
}

layer_graph build_graph(astg *stg, int state_graph) {
  std::vector<pn_place *> places = ls_items<pn_place>(pn_get_places(stg->net));
  std::vector<pn_trans *> trans = ls_items<pn_trans>(pn_get_trans(stg->net));
  layer_graph graph;
  graph.n_places = static_cast<int>(places.size());
  size_t n = places.size() + trans.size();
  graph.info.resize(n);
  graph.active.assign(n, false);
  graph.arc_count.assign(n, 0);
  graph.source.assign(n, false);
  graph.preds.resize(n);
  graph.succs.resize(n);
  for (size_t i = 0; i < places.size(); ++i) graph.info[i] = draw_info_get(places[i]);
  for (size_t k = 0; k < trans.size(); ++k) graph.info[places.size() + k] = draw_info_get(trans[k]);
  for (size_t i = 0; i < n; ++i) {
    const pn_vertex *element = i < places.size() ? static_cast<const pn_vertex *>(places[i]) : trans[i - places.size()];
    graph.arc_count[i] = lsLength(element->in_edges) + lsLength(element->out_edges);
    graph.source[i] = lsLength(element->in_edges) == 0;
  }
  if (state_graph)
    build_state_graph(graph, places);
  else
    build_stg_graph(graph, places, trans);
  return graph;
}

int &rank_of(layer_graph &graph, int node) { return graph.info[node]->rank; }

// Seed: the marked state of a state graph; for an STG the places and
// transitions without input arcs, or else the node with the most arcs
// (places first, strictly larger counts only).
void seed_ranks(layer_graph &graph, astg *stg, int state_graph) {
  if (state_graph) {
    std::vector<pn_place *> places = ls_items<pn_place>(pn_get_places(stg->net));
    for (size_t i = 0; i < places.size(); ++i)
      if (static_cast<astg_place_info *>(places[i]->user_data)->tokens == 1) rank_of(graph, static_cast<int>(i)) = 0;
    return;
  }
  bool seeded = false;
  for (size_t node = 0; node < graph.info.size(); ++node) {
    if (graph.active[node] && graph.source[node]) {
      rank_of(graph, static_cast<int>(node)) = 0;
      seeded = true;
    }
  }
  if (seeded) return;
  int best = -1, best_count = -9999;
  for (size_t node = 0; node < graph.info.size(); ++node) {
    if (graph.active[node] && graph.arc_count[node] > best_count) {
      best = static_cast<int>(node);
      best_count = graph.arc_count[node];
    }
  }
  if (best >= 0) rank_of(graph, best) = 0;
}

// The largest rank among the predecessors (or successors) of a node; -1 when
// none is ranked. *all_ranked tells whether every one of them is ranked.
int largest_rank(layer_graph &graph, const std::vector<int> &nodes, bool *all_ranked) {
  int largest = -1;
  *all_ranked = true;
  for (int other : nodes) {
    int rank = rank_of(graph, other);
    if (rank < 0) *all_ranked = false;
    if (rank > largest) largest = rank;
  }
  return largest;
}

// One full propagation pass over the unranked nodes in order (places before
// transitions); ranks are used as soon as they are given. True when it
// assigned a rank.
bool propagate_once(layer_graph &graph) {
  bool assigned = false;
  for (size_t node = 0; node < graph.info.size(); ++node) {
    if (!graph.active[node] || graph.info[node]->rank >= 0 || graph.preds[node].empty()) continue;
    bool all_ranked;
    int largest = largest_rank(graph, graph.preds[node], &all_ranked);
    if (!all_ranked) continue;
    graph.info[node]->rank = largest + 1;
    assigned = true;
  }
  return assigned;
}

// Cycle break: the first unranked place with a ranked predecessor, else the
// first such transition, goes one row below its highest ranked predecessor.
bool break_cycle(layer_graph &graph) {
  for (bool places : {true, false}) {
    size_t from = places ? 0 : graph.n_places;
    size_t to = places ? graph.n_places : graph.info.size();
    for (size_t node = from; node < to; ++node) {
      if (!graph.active[node] || graph.info[node]->rank >= 0) continue;
      bool all_ranked;
      int largest = largest_rank(graph, graph.preds[node], &all_ranked);
      if (largest < 0) continue;
      graph.info[node]->rank = largest + 1;
      return true;
    }
  }
  return false;
}

// Compaction: a node more than two rows below its highest successor moves
// to the row just below it; full passes until nothing moves.
void compact_ranks(layer_graph &graph) {
  bool changed = true;
  while (changed) {
    changed = false;
    for (size_t node = 0; node < graph.info.size(); ++node) {
      if (!graph.active[node]) continue;
      bool all_ranked;
      int largest = largest_rank(graph, graph.succs[node], &all_ranked);
      int &rank = graph.info[node]->rank;
      if (largest != -1 && largest < rank - 2) {
        rank = largest + 1;
        changed = true;
      }
    }
  }
}

}  // namespace

void draw_info_table_new() { draw_table = std::make_unique<draw_info_map>(); }

draw_info *draw_info_new(const pn_vertex *element, int id) {
  if (draw_table == nullptr) draw_info_table_new();
  auto inserted = draw_table->emplace(element, draw_info{id, -1, 0});
  if (!inserted.second) kvn_internal_error("put draw info in table");
  return &inserted.first->second;
}

draw_info *draw_info_get(const pn_vertex *element) {
  if (draw_table != nullptr) {
    auto found = draw_table->find(element);
    if (found != draw_table->end()) return &found->second;
  }
  kvn_internal_error("get draw info from table");
}

void dot_make_records(astg *stg, int state_graph, int show_implicit) {
  draw_info_table_new();
  std::vector<pn_trans *> trans = ls_items<pn_trans>(pn_get_trans(stg->net));
  std::vector<pn_place *> places = ls_items<pn_place>(pn_get_places(stg->net));
  for (size_t k = 0; k < trans.size(); ++k) draw_info_new(trans[k], static_cast<int>(k));
  for (size_t i = 0; i < places.size(); ++i) {
    const astg_place_info *info = static_cast<astg_place_info *>(places[i]->user_data);
    draw_info *record = draw_info_new(places[i], static_cast<int>(i));
    record->hidden = !state_graph && info->implicit && !show_implicit && info->tokens <= 0;
  }
}

void dot_compute_ranks(astg *stg, int state_graph) {
  layer_graph graph = build_graph(stg, state_graph);
  for (draw_info *record : graph.info) record->rank = -1;
  seed_ranks(graph, stg, state_graph);
  do {
    while (propagate_once(graph)) {
    }
  } while (break_cycle(graph));
  compact_ranks(graph);
}
