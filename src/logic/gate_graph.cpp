// Gate graphs and the size and delay estimate of a static gate: the
// pull-up and pull-down networks are built as series-parallel transistor
// graphs from the best-kernel factored forms of the up and down functions,
// weighed with the RC model of -gcmodel, and measured by their slowest
// conducting path from the first trigger transistor.
//
// Choices: supports, positions, marks and loads are vectors (no limit on
// the number of support variables); the path maximum is taken by one
// longest-path pass over the graph instead of listing every path: each node
// keeps, per (edges below it, trigger seen, input-inverter delay), the
// largest sum of R x C met below it. The sums are added in the same order as
// a walk of each path from the rail, so the maximum is the same number.
//
// Exports: dec_ff_delay_estimate, dec_ff_delay_estimate_both,
// gate_graph_new, dec_ff_to_gate_graph, dec_ff_and_to_gate_graph,
// gate_graph_weigh_edges, gate_graph_add_loads, gate_graph_delay,
// gate_graph_free.
#include <algorithm>
#include <map>
#include <tuple>
#include <unordered_map>

#include "logic/logic_int.h"
#include "shell/shell.h"

namespace {

// The five numbers of the RC model.
double pn_resistance_ratio() { return kvn_opts.gcmodel[0]; }  // P1
double pn_width_ratio() { return kvn_opts.gcmodel[1]; }       // P2
double diffusion_cap() { return kvn_opts.gcmodel[2]; }        // P3
double wire_cap() { return kvn_opts.gcmodel[3]; }             // P4
double fanout() { return kvn_opts.gcmodel[4]; }               // P5

gate_graph_node *new_node(gate_graph *graph, bool has_in_edges, bool has_out_edges) {
  graph->nodes.push_back(std::make_unique<gate_graph_node>());
  gate_graph_node *node = graph->nodes.back().get();
  node->has_in_edges = has_in_edges;
  node->has_out_edges = has_out_edges;
  node->capacitance = -1.0;
  return node;
}

// The state of a path walked from the rail up to some node.
struct path_key {
  int length;    // edges walked
  int seen;      // a trigger has been met
  double inverter_delay;
  bool operator<(const path_key &other) const {
    return std::tie(length, seen, inverter_delay) < std::tie(other.length, other.seen, other.inverter_delay);
  }
};
// Per key the largest sum of R x C of the paths below a node.
using path_states = std::map<path_key, double>;

struct delay_walk {
  const std::vector<double> &loads;
  bool p_network;
  double resistance;                     // of one transistor
  std::vector<double> resistance_below;  // R after k edges, added one by one
  std::unordered_map<const gate_graph_node *, path_states> memo;

  double resistance_after(int length) {
    while (static_cast<int>(resistance_below.size()) <= length)
      resistance_below.push_back(resistance_below.back() + resistance);
    return resistance_below[length];
  }

  // The input inverter's delay of a trigger with its inverted flag.
  double inverter_delay(const gate_graph_edge *edge) const {
    double t = wire_cap() + diffusion_cap() * (pn_width_ratio() + 1.0) + loads[edge->position];
    if (!p_network) t *= pn_resistance_ratio() / pn_width_ratio();
    return t;
  }

  const path_states &states_of(const gate_graph_node *node) {
    auto found = memo.find(node);
    if (found != memo.end()) return found->second;
    path_states states;
    if (!node->has_out_edges) {
      states[path_key{0, 0, 0.0}] = 0.0;
    } else {
      for (const gate_graph_edge *edge : node->out_edges) {
        for (const auto &[below, sum] : states_of(edge->lower)) extend(states, below, sum, edge);
      }
    }
    return memo[node] = std::move(states);
  }

  // One more edge on top of a path state.
  void extend(path_states &states, const path_key &below, double sum, const gate_graph_edge *edge) {
    path_key key{below.length + 1, below.seen, below.inverter_delay};
    double new_sum = sum;
    if (edge->trigger || below.seen) {
      if (edge->trigger && edge->inverted) key.inverter_delay = std::max(key.inverter_delay, inverter_delay(edge));
      new_sum = sum + resistance_after(key.length) * edge->upper->capacitance;
      key.seen = 1;
    }
    auto [slot, fresh] = states.try_emplace(key, new_sum);
    if (!fresh && new_sum > slot->second) slot->second = new_sum;
  }
};

// The support of f (position order) made fanins of a node of f's minimised
// cover, factored by the best kernel; the graph of that form.
gate_graph *function_gate_graph(bdd_handle f, const std::vector<bdd_handle> &support,
                                const std::vector<int> &positions, const std::vector<char> &marks) {
  node_t *node = bdd_cover_node(f, support);
  factor_node_by_best_kernel(node);
  gate_graph *graph = gate_graph_new(node->ftree, positions, marks);
  ft_free_node_form(node);
  bdd_cover_node_free(node);
  return graph;
}

// Positions in the merged support and trigger marks of one support.
void place_support(const std::vector<bdd_handle> &support, const std::vector<bdd_handle> &merged, lsList triggers,
                   std::vector<int> &positions, std::vector<char> &marks) {
  for (bdd_handle var : support) {
    positions.push_back(static_cast<int>(std::find(merged.begin(), merged.end(), var) - merged.begin()));
    char mark = 0;
    if (triggers != nullptr) {
      lsCursor gen;
      bdd_handle item;
      lsForeachItem(triggers, gen, item) {
        if (item == var) mark = 1;
      }
    }
    marks.push_back(mark);
  }
}

bool is_constant(bdd_handle f) {
  const int kind = bdd_kind(kvn_bdd_mgr, f);
  return kind == 1 || kind == 2;
}

}  // namespace

// ---------------------------------------------------------------- building

gate_graph *gate_graph_new(const factored_form *form, const std::vector<int> &positions,
                           const std::vector<char> &marks) {
  gate_graph *graph = new gate_graph;
  graph->output = new_node(graph, false, true);
  graph->rail = new_node(graph, true, false);
  dec_ff_to_gate_graph(graph, form, graph->output, graph->rail, positions, marks, 0);
  return graph;
}

void dec_ff_to_gate_graph(gate_graph *graph, const factored_form *form, gate_graph_node *upper,
                          gate_graph_node *lower, const std::vector<int> &positions,
                          const std::vector<char> &marks, int inverted) {
  switch (form->type) {
    case FT_INV:
      dec_ff_to_gate_graph(graph, form->first_child, upper, lower, positions, marks, !inverted);
      return;
    case FT_LEAF: {
      graph->edges.push_back(std::make_unique<gate_graph_edge>());
      gate_graph_edge *edge = graph->edges.back().get();
      edge->position = positions[form->index];
      edge->lower = lower;
      edge->upper = upper;
      edge->inverted = inverted;
      edge->trigger = marks[form->index];
      upper->out_edges.push_back(edge);
      lower->in_edges.push_back(edge);
      return;
    }
    case FT_AND:
    case FT_OR:
      if ((form->type == FT_AND) != static_cast<bool>(inverted)) {
        dec_ff_and_to_gate_graph(graph, form->first_child, upper, lower, positions, marks, inverted);
      } else {
        for (const factored_form *child = form->first_child; child != nullptr; child = child->next_sibling)
          dec_ff_to_gate_graph(graph, child, upper, lower, positions, marks, inverted);
      }
      return;
    default:
      kvn_internal_error("wrong factored type");
  }
}

void dec_ff_and_to_gate_graph(gate_graph *graph, const factored_form *first_child, gate_graph_node *upper,
                              gate_graph_node *lower, const std::vector<int> &positions,
                              const std::vector<char> &marks, int inverted) {
  int count = 0;
  for (const factored_form *child = first_child; child != nullptr; child = child->next_sibling) ++count;
  if (count < 2) kvn_internal_error("too few factors in AND factored form");
  gate_graph_node *above = upper;
  for (const factored_form *child = first_child; child != nullptr; child = child->next_sibling) {
    gate_graph_node *below = child->next_sibling == nullptr ? lower : new_node(graph, true, true);
    dec_ff_to_gate_graph(graph, child, above, below, positions, marks, inverted);
    above = below;
  }
}

void gate_graph_free(gate_graph *graph) { delete graph; }

// ---------------------------------------------------------------- weighing

void gate_graph_weigh_edges(gate_graph *graph, int p_network) {
  for (const auto &node : graph->nodes) {
    if (!node->has_out_edges) {
      node->capacitance = 0.0;
      continue;
    }
    const double terminals = static_cast<double>(node->out_edges.size() + node->in_edges.size());
    node->capacitance = terminals * diffusion_cap();
    if (p_network) node->capacitance *= pn_width_ratio();
  }
}

void gate_graph_add_loads(gate_graph *graph, int p_network, std::vector<double> &loads) {
  for (const auto &edge : graph->edges)
    if (edge->inverted) loads[edge->position] += p_network ? pn_width_ratio() : 1.0;
}

double gate_graph_delay(gate_graph *graph, int p_network, const std::vector<double> &loads) {
  delay_walk walk{loads, p_network != 0, p_network ? pn_resistance_ratio() / pn_width_ratio() : 1.0, {0.0}, {}};
  double delay = 0.0;
  for (const auto &[key, sum] : walk.states_of(graph->output)) delay = std::max(delay, sum + key.inverter_delay);
  return delay;
}

// ---------------------------------------------------------------- the estimate

void dec_ff_delay_estimate(bdd_handle up, bdd_handle down, lsList up_triggers, lsList down_triggers,
                           int output_inverter, double *rise, double *fall, int *n_count, int *p_count,
                           int *inverters) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  const bool up_constant = is_constant(up);
  const bool down_constant = is_constant(down);

  std::vector<bdd_handle> up_support, down_support, merged;
  bdd_support_vars(mgr, up, up_support);
  bdd_support_vars(mgr, down, down_support);
  bdd_merge_supports(up_support, down_support, merged);
  std::vector<int> up_positions, down_positions;
  std::vector<char> up_marks, down_marks;
  place_support(up_support, merged, up_triggers, up_positions, up_marks);
  place_support(down_support, merged, down_triggers, down_positions, down_marks);
  std::vector<double> loads(merged.size(), 0.0);

  gate_graph *graph_up = up_constant ? nullptr : function_gate_graph(up, up_support, up_positions, up_marks);
  gate_graph *graph_down =
      down_constant ? nullptr : function_gate_graph(down, down_support, down_positions, down_marks);

  // A p-transistor conducts when its gate is low: a positive literal of the
  // up function needs the complemented input, a negative one the input.
  if (graph_up != nullptr) {
    for (const auto &edge : graph_up->edges) edge->inverted = !edge->inverted;
    gate_graph_add_loads(graph_up, 1, loads);
    gate_graph_weigh_edges(graph_up, 1);
  }
  if (graph_down != nullptr) {
    gate_graph_add_loads(graph_down, 0, loads);
    gate_graph_weigh_edges(graph_down, 0);
  }

  const double p2 = pn_width_ratio();
  double load = wire_cap();
  if (graph_up != nullptr) load += graph_up->output->capacitance;
  if (graph_down != nullptr) load += graph_down->output->capacitance;
  load += output_inverter ? p2 + 1.0 : (p2 + 1.0) * fanout();
  if (graph_up != nullptr) graph_up->output->capacitance = load;
  if (graph_down != nullptr) graph_down->output->capacitance = load;

  const double delay_up = graph_up != nullptr ? gate_graph_delay(graph_up, 1, loads) : 0.0;
  const double delay_down = graph_down != nullptr ? gate_graph_delay(graph_down, 0, loads) : 0.0;

  if (!output_inverter) {
    *rise = delay_up;
    *fall = delay_down;
    *inverters = 0;
  } else if (up_constant && down_constant) {
    *rise = *fall = 0.0;
    *inverters = 1;
  } else {
    const double inverter_load = (p2 + 1.0) * diffusion_cap() + wire_cap() + (p2 + 1.0) * fanout();
    *rise = delay_down + inverter_load * pn_resistance_ratio() / p2;
    *fall = delay_up + inverter_load;
    *inverters = 1;
  }
  for (double input_load : loads)
    if (input_load > 0.0) ++*inverters;

  *p_count = graph_up != nullptr ? static_cast<int>(graph_up->edges.size()) : 0;
  *n_count = graph_down != nullptr ? static_cast<int>(graph_down->edges.size()) : 0;
  gate_graph_free(graph_up);
  gate_graph_free(graph_down);
}

int dec_ff_delay_estimate_both(bdd_mgr *mgr, bdd_handle f, bdd_handle g) {
  bdd_handle complement = g == nullptr ? bdd_negation(mgr, f) : nullptr;
  if (g == nullptr) g = complement;
  double rise, fall;
  int n, p, inverters;
  dec_ff_delay_estimate(f, g, nullptr, nullptr, 0, &rise, &fall, &n, &p, &inverters);
  const int first = p + n + 2 * inverters;
  dec_ff_delay_estimate(g, f, nullptr, nullptr, 1, &rise, &fall, &n, &p, &inverters);
  const int second = p + n + 2 * inverters;
  bdd_free(mgr, complement);
  return std::max(first, second);
}
