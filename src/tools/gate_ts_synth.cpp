// Synthesis of gate_ts from its explicit state graph: every state is
// encoded with the values of all signals, the encoding is checked for
// consistency and for complete state coding, and every non-input signal gets
// a complex gate (its next-state function) or, with generalized C-elements,
// set and reset networks when they cost fewer transistors. The two-level
// work uses the kit minimiser, the equations are lone nodes of the Boolean
// network package over one primary-input node per signal, factored by the
// best kernel and printed as factored forms.
//
// Choices of this implementation:
// - An arc of a signal that contradicts the value another arc of the same
//   signal fixed in one of its states (a+ leaving a state that a+ entered)
//   is an inconsistent encoding of that signal: the propagation could not
//   see it, and the equations would be built on an arbitrary value.
// - A refusal returns 1 (the driver ends with status 1) after its note.
// - The cube structure set up for the synthesis is restored at its end.
//
// Exports: sg_new_cover_table, gate_ts_synthesize.
#include <cstdint>

#include "bdd/bdd.h"
#include "kit/espresso.h"
#include "network/network.h"
#include "shell/shell.h"
#include "tools/gate_ts_int.h"

namespace {

// The four covers of one non-input signal, indexed like the signals.
enum { kRise = 0, kFall = 1, kStable0 = 2, kStable1 = 3, kCovers = 4 };

struct synthesis {
  synthesis(FILE *stream, astg *spec, g_graph *state_graph, bool complex)
      : out(stream), stg(spec), graph(state_graph), complex_gates(complex) {}
  FILE *out;
  astg *stg;
  g_graph *graph;
  bool complex_gates;
  int n = 0;                                // signals
  std::vector<astg_signal *> non_inputs;    // signal-list order
  std::vector<node_t *> signal_nodes;       // by signal index
  std::vector<sf_family> covers[kCovers];   // by signal index
  sf_family dc = nullptr;                   // codes of no state
  std::vector<node_t *> complex_node;       // F, by position in non_inputs
  std::vector<node_t *> set_node;           // S (generalized C-elements)
  std::vector<node_t *> reset_node;         // R
};

// Prints the refusal note and gives the refusal result.
int refuse(const char *text) {
  kvn_note("%s", text);
  return 1;
}

// The refusals before the codes, and the signal numbering: inputs, then
// outputs, then internal signals. 0 when synthesis may go on.
int check_and_number(synthesis &syn) {
  astg *stg = syn.stg;
  if (lsLength(stg->dummies) > 0) return refuse("Cannot do synthesis with dummy events.\n");
  if (lsLength(stg->internal_channels) > 0 || lsLength(stg->external_channels) > 0)
    return refuse("Cannot do synthesis with channel events.\n");
  int index = 0;
  for (lsList list : {stg->inputs, stg->outputs, stg->internals}) {
    lsCursor gen;
    astg_signal *signal;
    lsForeachItem(list, gen, signal) signal->var_index = index++;
  }
  syn.n = lsLength(stg->signals);
  if (index != syn.n) kvn_internal_error("gate_ts: %d signals of %d numbered", index, syn.n);
  lsCursor gen;
  g_edge *edge;
  foreach_edge(syn.graph, gen, edge) {
    int type = sg_arc_label(edge)->type;
    if (type != ASTG_RISING && type != ASTG_FALLING) {
      lsFinish(gen);
      return refuse("The state graph has invalid transitions (only + or - allowed).\n");
    }
  }
  astg_signal *signal;
  lsForeachItem(stg->signals, gen, signal) {
    if (signal->type != ASTG_INPUT) syn.non_inputs.push_back(signal);
  }
  return 0;
}

// ---------------------------------------------------------------- codes

// Fixes bit k of a state to `value`; false when the state already holds
// the other value.
bool seed_bit(sg_state *state, int k, int value) {
  if (is_in_bset(state->known, k)) return is_in_bset(state->value, k) == value;
  bset_insert(state->known, k);
  if (value) bset_insert(state->value, k);
  return true;
}

// One propagation step over an arc: each state learns the bits only the
// other one knows. True when anything was learnt.
bool propagate_arc(sg_state *a, sg_state *b) {
  bool changed = false;
  for (int w = 0; w < a->known->n_words; w++) {
    uint32_t learn_a = b->known->words[w] & ~a->known->words[w];
    uint32_t learn_b = a->known->words[w] & ~b->known->words[w];
    if (learn_a != 0) {
      a->value->words[w] |= b->value->words[w] & learn_a;
      a->known->words[w] |= learn_a;
      changed = true;
    }
    if (learn_b != 0) {
      b->value->words[w] |= a->value->words[w] & learn_b;
      b->known->words[w] |= learn_b;
      changed = true;
    }
  }
  return changed;
}

// The first signal other than `own` that the two states do not both know
// with equal values, or null.
astg_signal *disagreeing_signal(astg *stg, const astg_signal *own, sg_state *a, sg_state *b) {
  lsCursor gen;
  astg_signal *signal;
  lsForeachItem(stg->signals, gen, signal) {
    if (signal == own) continue;
    int i = signal->var_index;
    if (!is_in_bset(a->known, i) || !is_in_bset(b->known, i) || is_in_bset(a->value, i) != is_in_bset(b->value, i)) {
      lsFinish(gen);
      return signal;
    }
  }
  return nullptr;
}

// Codes of every state: seeded by the arcs, propagated to a fixpoint,
// checked along every arc. 0 when consistent, else the refusal.
int encode_states(synthesis &syn) {
  lsCursor gen;
  g_vertex *vertex;
  foreach_vertex(syn.graph, gen, vertex) {
    sg_state *state = sg_state_of(vertex);
    if (state->known != nullptr) bset_free(state->known);
    if (state->value != nullptr) bset_free(state->value);
    state->known = bset_alloc(syn.n);
    state->value = bset_alloc(syn.n);
  }
  g_edge *edge;
  foreach_edge(syn.graph, gen, edge) {
    const astg_label *label = sg_arc_label(edge);
    int k = label->signal->var_index;
    int rising = label->type == ASTG_RISING;
    if (!seed_bit(sg_state_of(g_e_source(edge)), k, !rising) || !seed_bit(sg_state_of(g_e_dest(edge)), k, rising)) {
      lsFinish(gen);
      kvn_note("Inconsistent encoding of signal %s.\n", label->signal->name);
      return 1;
    }
  }
  bool changed = true;
  while (changed) {
    changed = false;
    foreach_edge(syn.graph, gen, edge) {
      changed |= propagate_arc(sg_state_of(g_e_source(edge)), sg_state_of(g_e_dest(edge)));
    }
  }
  foreach_edge(syn.graph, gen, edge) {
    astg_signal *bad = disagreeing_signal(syn.stg, sg_arc_label(edge)->signal, sg_state_of(g_e_source(edge)),
                                          sg_state_of(g_e_dest(edge)));
    if (bad != nullptr) {
      lsFinish(gen);
      kvn_note("Inconsistent encoding of signal %s.\n", bad->name);
      return 1;
    }
  }
  return 0;
}

// ---------------------------------------------------------------- covers

// A family replaced by its simplification.
sf_family simplified(sf_family cover) {
  sf_family result = cover_simplify(cube_list_of_cover(cover));
  sf_release(cover);
  return result;
}

// One cube per state into the all-states cover and into the four covers of
// every non-input signal; then all simplified, and DC made.
void build_covers(synthesis &syn) {
  int n = syn.n;
  for (std::vector<sf_family> &table : syn.covers) table = sg_new_cover_table(syn.stg->signals, n);
  sf_family all = sf_new(lsLength(g_get_vertices(syn.graph)), 2 * n);
  sf_set cube = set_new(2 * n);
  std::vector<char> excited(static_cast<size_t>(n));
  lsCursor gen;
  g_vertex *vertex;
  foreach_vertex(syn.graph, gen, vertex) {
    sg_state *state = sg_state_of(vertex);
    set_make_empty(cube);
    for (int i = 0; i < n; i++) set_insert(cube, is_in_bset(state->value, i) ? 2 * i + 1 : 2 * i);
    sf_push_set(all, cube);
    std::fill(excited.begin(), excited.end(), 0);
    lsCursor arcs;
    g_edge *edge;
    foreach_out_edge(vertex, arcs, edge) excited[sg_arc_label(edge)->signal->var_index] = 1;
    for (astg_signal *signal : syn.non_inputs) {
      int i = signal->var_index;
      int value = is_in_bset(state->value, i);
      int kind = excited[i] ? (value ? kFall : kRise) : (value ? kStable1 : kStable0);
      sf_push_set(syn.covers[kind][i], cube);
    }
  }
  set_free(cube);
  for (astg_signal *signal : syn.non_inputs) {
    for (std::vector<sf_family> &table : syn.covers) table[signal->var_index] = simplified(table[signal->var_index]);
  }
  all = simplified(all);
  syn.dc = cover_complement(cube_list_of_cover(all));
  sf_release(all);
}

// 1 when the two covers share a code.
bool covers_meet(sf_family a, sf_family b) {
  sf_family common = cover_intersect(a, b);
  bool meet = common->count > 0;
  sf_release(common);
  return meet;
}

// Notes every non-input signal whose excited and stable codes meet; 1 when
// any does.
int csc_violations(synthesis &syn) {
  int violations = 0;
  for (astg_signal *signal : syn.non_inputs) {
    int i = signal->var_index;
    if (covers_meet(syn.covers[kFall][i], syn.covers[kStable1][i]) ||
        covers_meet(syn.covers[kRise][i], syn.covers[kStable0][i])) {
      kvn_note("CSC violation for signal %s\n", signal->name);
      violations = 1;
    }
  }
  return violations;
}

// ---------------------------------------------------------------- equations

// A new internal node of `on` minimised against `dc` (takes over on).
node_t *minimised_node(synthesis &syn, sf_family on, sf_family dc) {
  sf_family cover = cover_minimize_mode(on, dc, 1);
  node_t *node = node_from_cover(cover, node_fanin_array_copy(syn.signal_nodes.data(), syn.n), syn.n);
  node->type = INTERNAL;
  return node;
}

// F for every non-input signal, and S and R for generalized C-elements.
void build_equations(synthesis &syn) {
  ft_set_print_width();
  for (astg_signal *signal : syn.non_inputs) {
    int i = signal->var_index;
    sf_family rise = syn.covers[kRise][i], fall = syn.covers[kFall][i];
    sf_family stable0 = syn.covers[kStable0][i], stable1 = syn.covers[kStable1][i];
    syn.complex_node.push_back(minimised_node(syn, sf_union_minimal(rise, stable1), syn.dc));
    if (syn.complex_gates) {
      syn.set_node.push_back(nullptr);
      syn.reset_node.push_back(nullptr);
      continue;
    }
    sf_family set_dc = sf_union_minimal(syn.dc, stable1);
    syn.set_node.push_back(minimised_node(syn, sf_duplicate(rise), set_dc));
    sf_release(set_dc);
    sf_family reset_dc = sf_union_minimal(syn.dc, stable0);
    syn.reset_node.push_back(minimised_node(syn, sf_duplicate(fall), reset_dc));
    sf_release(reset_dc);
  }
}

// The node reduced to its minimum base and factored by the best kernel;
// returns the literal count of the form.
int factored_literals(node_t *node) {
  node_minimum_base(node);
  factor_node_by_best_kernel(node);
  return node_factored_literal_count(node);
}

// Frees a node and clears its slot.
void drop_node(node_t *&node) {
  node_free(node);
  node = nullptr;
}

// The cost lines; decides per signal between F and S/R (the loser is
// freed). Returns the total cost.
int write_costs(synthesis &syn) {
  std::fputs("# Number of literals for each signal (factored form)\n", syn.out);
  int total = 0;
  for (size_t s = 0; s < syn.non_inputs.size(); s++) {
    node_t *&f = syn.complex_node[s];
    int u = factored_literals(f);
    int cost = u;
    if (node_function(f) == NODE_COPY) {
      cost = 0;
    } else if (!syn.complex_gates && u > 0) {
      int pair = factored_literals(syn.set_node[s]) + factored_literals(syn.reset_node[s]);
      if (pair < 2 * u) {
        drop_node(f);
        cost = pair;
      } else {
        cost = 2 * u;
      }
    }
    if (f != nullptr && !syn.complex_gates) {
      drop_node(syn.set_node[s]);
      drop_node(syn.reset_node[s]);
    }
    std::fprintf(syn.out, "# Nlits %s %d\n", syn.non_inputs[s]->name, cost);
    total += cost;
  }
  return total;
}

// "[name] = form;" (the wrap column counts from the form's start).
void write_equation(FILE *out, const char *prefix_format, const char *name, node_t *node) {
  std::fprintf(out, prefix_format, name);
  ft_print_node(out, node);
  std::fputs(";\n", out);
}

void write_equations(synthesis &syn, int total) {
  std::fputs("\n# Equations for ", syn.out);
  if (syn.complex_gates) {
    std::fprintf(syn.out, "complex gates.\n# %d literals.\n\n", total);
  } else {
    std::fprintf(syn.out, "generalized C-elements.\n# %d pull-up/down transistors.\n\n", total);
  }
  for (size_t s = 0; s < syn.non_inputs.size(); s++) {
    const char *name = syn.non_inputs[s]->name;
    if (syn.complex_node[s] != nullptr) {
      if (!syn.complex_gates) std::fprintf(syn.out, "# Complex gate preferred for signal %s.\n", name);
      write_equation(syn.out, "[%s] = ", name, syn.complex_node[s]);
    } else {
      std::fprintf(syn.out, "# Pull-up and pull-down networks for signal %s.\n", name);
      write_equation(syn.out, "[%s_set]   = ", name, syn.set_node[s]);
      write_equation(syn.out, "[%s_reset] = ", name, syn.reset_node[s]);
    }
  }
}

// Releases nodes, covers and tables.
void release(synthesis &syn) {
  for (std::vector<node_t *> *nodes : {&syn.complex_node, &syn.set_node, &syn.reset_node}) {
    for (node_t *&node : *nodes) {
      if (node != nullptr) drop_node(node);
    }
  }
  for (std::vector<sf_family> &table : syn.covers) {
    for (sf_family cover : table) sf_release(cover);
    table.clear();
  }
  sf_release(syn.dc);
  for (node_t *node : syn.signal_nodes) node_free(node);
  syn.signal_nodes.clear();
}

}  // namespace

std::vector<sf_family> sg_new_cover_table(lsList signals, int n) {
  std::vector<sf_family> table(static_cast<size_t>(n), nullptr);
  lsCursor gen;
  astg_signal *signal;
  lsForeachItem(signals, gen, signal) {
    if (signal->type != ASTG_INPUT) table[signal->var_index] = sf_new(20, 2 * n);
  }
  return table;
}

int gate_ts_synthesize(FILE *out, astg *stg, g_graph *graph, int complex_gates) {
  synthesis syn(out, stg, graph, complex_gates != 0);
  if (check_and_number(syn) != 0 || encode_states(syn) != 0) return 1;

  kvn_cube_push(syn.n);
  lsCursor gen;
  astg_signal *signal;
  syn.signal_nodes.assign(static_cast<size_t>(syn.n), nullptr);
  lsForeachItem(stg->signals, gen, signal) {
    node_t *node = node_record_new();
    node->name = util_strsav(signal->name);
    node->type = PRIMARY_INPUT;
    syn.signal_nodes[signal->var_index] = node;
  }
  build_covers(syn);
  int result = csc_violations(syn);
  if (result == 0) {
    build_equations(syn);
    write_equations(syn, write_costs(syn));
  }
  release(syn);
  kvn_cube_pop();
  return result;
}
