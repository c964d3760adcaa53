// Reading an STG: kvn_read_astg makes the STG record, runs the parser, and
// turns the STG as written into the net every later phase works on: the
// return-to-zero and channel expansions (-4ph), the expansion of guards and
// of the "^1", "^0" and "*" transitions into value places and extra
// transitions (not for plot_net), the normalisation of tokens and
// capacities, the state-graph test, the structure warnings, the refusal of
// parallel arcs and the free-choice verdict.
//
// Choices of this implementation:
// - The shape test of a state graph asks for exactly one token in the net
//   (a net without tokens goes through the ordinary traversal), and a
//   ".state graph" without a marked state is refused with "No initial
//   marking has been defined".
// - Parallel arcs are looked for transition by transition in net order,
//   its output arcs first, then its input arcs; the first repeat found is
//   reported.
// - In the merge of parallel arcs at value places, "first" is the arc
//   created first.
// - Annotation texts of the expansions have no length limit.
// - Each read starts with the flags "a marking was read" and "value places
//   are needed" clear (a run reads once, so this is the same as clearing
//   them at program start); the "ip%d" counter is never reset.
// - The places of the RTZ and channel expansions ("%s_pre", "%s_in_1", ...)
//   need names the input does not use: a name already in the name table
//   is refused ("symbol %s already declared (the 4-phase expansion of %s
//   needs it)"), since a second entry would hide the first.
// - Instance indices that the guard expansion cannot number within the int
//   range are refused ("instance index out of range in the expansion of
//   guards").
//
// Exports: kvn_read_astg, plot_net_mode, astg_n_places, astg_n_trans,
// astg_n_arcs_pt, astg_n_arcs_tp, astg_n_simple_places.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "shell/shell.h"
#include "stg/stg_int.h"

int plot_net_mode = 0;
int astg_n_places = 0;
int astg_n_trans = 0;
int astg_n_arcs_pt = 0;
int astg_n_arcs_tp = 0;
int astg_n_simple_places = 0;

namespace {

astg_label *label_of(pn_trans *trans) { return static_cast<astg_label *>(trans->user_data); }
astg_place_info *info_of(pn_place *place) { return static_cast<astg_place_info *>(place->user_data); }

template <typename T>
std::vector<T *> items(lsList list) {
  return ls_items<T>(list);
}

astg_signal *signal_named(const std::string &name) {
  astg_symbol *symbol = nullptr;
  if (!signal_table_lookup(name.c_str(), &symbol) || symbol->kind != ASTG_SYMBOL_SIGNAL)
    kvn_internal_error("astg reader: signal %s is missing", name.c_str());
  return static_cast<astg_signal *>(symbol->object);
}

// A place of the RTZ or channel expansion of `owner`. Its name must be
// free: the input may already use it for a signal or a place, and a second
// entry would hide the first from the name table.
pn_place *place_with_tokens(const std::string &name, int tokens, const char *owner) {
  astg_symbol *symbol = nullptr;
  if (signal_table_lookup(name.c_str(), &symbol))
    kvn_fatal("symbol %s already declared (the 4-phase expansion of %s needs it)", name.c_str(), owner);
  pn_place *place = astg_new_place(name.c_str(), 0);
  info_of(place)->tokens = tokens;
  return place;
}

void free_weight(void *weight) { util_free(weight); }

// ---------------------------------------------------------------- RTZ and channels

// Every transition of a free-RTZ signal is followed by one return
// transition before the signal may switch again.
// The transitions of each signal in net order, taken after the parse (the
// expansions only add transitions that they handle themselves).
using transitions_by_signal = std::map<astg_signal *, std::vector<pn_trans *>>;  // lookup only

transitions_by_signal index_by_signal(astg *stg) {
  transitions_by_signal index;
  for (pn_trans *trans : items<pn_trans>(stg->net->trans)) index[label_of(trans)->signal].push_back(trans);
  return index;
}

void expand_rtz(astg_signal *signal, transitions_by_signal &own_transitions) {
  std::string name = signal->name;
  pn_place *pre = place_with_tokens(name + "_pre", 0, signal->name);
  pn_place *post = place_with_tokens(name + "_post", 1, signal->name);
  int own = signal->polarity == 1 ? ASTG_RISING : ASTG_FALLING;
  int other = own == ASTG_RISING ? ASTG_FALLING : ASTG_RISING;
  for (pn_trans *trans : own_transitions[signal]) {
    astg_label *label = label_of(trans);
    astg_add_arc_tp(trans, pre, 1);
    astg_add_arc_pt(post, trans, 1);
    astg_relabel_transition(trans, signal, own, label->index);
  }
  pn_trans *back = astg_make_transition(signal, other, 0, (name + "/rtz").c_str());
  astg_add_arc_pt(pre, back, 1);
  astg_add_arc_tp(back, post, 1);
}

// The four-phase handshake of a channel over its two halves.
void expand_channel(astg *stg, astg_signal *channel, transitions_by_signal &own_transitions) {
  struct row {
    int in_polarity, out_polarity, in_return, out_return, in_handled, out_handled;
  };
  const int r = ASTG_RISING, f = ASTG_FALLING;
  static const row table[4] = {{0, 0, r, r, f, f}, {1, 1, f, f, r, r}, {0, 1, r, f, f, r}, {1, 0, f, r, r, f}};
  int p = channel->polarity;
  if (p < 0 || p > 3) kvn_internal_error("wrong polarity number");
  const row &use = table[p];
  std::string name = channel->name;
  pn_place *in1 = place_with_tokens(name + "_in_1", 0, channel->name);
  pn_place *out1 = place_with_tokens(name + "_out_1", 0, channel->name);
  pn_place *in0 = place_with_tokens(name + "_in_init", 0, channel->name);
  pn_place *out0 = place_with_tokens(name + "_out_init", 0, channel->name);
  astg_signal *c_in = signal_named(name + "_in");
  astg_signal *c_out = signal_named(name + "_out");
  c_in->polarity = use.in_polarity;
  c_out->polarity = use.out_polarity;
  c_in->free_rtz = 1;
  c_out->free_rtz = 1;

  std::string in_text = name + "?/rtz", out_text = name + "!/rtz";
  pn_trans *a1 = astg_make_transition(c_in, use.in_return, 0, in_text.c_str());
  pn_trans *a2 = astg_make_transition(c_in, use.in_return, 0, in_text.c_str());
  pn_trans *b1 = astg_make_transition(c_out, use.out_return, 0, out_text.c_str());
  pn_trans *b2 = astg_make_transition(c_out, use.out_return, 0, out_text.c_str());
  astg_add_arc_pt(out0, b1, 1);
  astg_add_arc_pt(in0, a1, 1);
  astg_add_implicit_place(b1, a2, 1);
  astg_add_implicit_place(a1, b2, 1);
  astg_add_arc_pt(in1, b2, 1);
  astg_add_arc_pt(in1, a2, 1);
  astg_add_arc_pt(out1, a2, 1);
  astg_add_arc_pt(out1, b2, 1);

  auto handled_in = [&](pn_trans *t) { return label_of(t)->signal == c_in && label_of(t)->type == use.in_handled; };
  auto handled_out = [&](pn_trans *t) { return label_of(t)->signal == c_out && label_of(t)->type == use.out_handled; };
  // The events of the two halves in net order (ids grow with creation).
  std::vector<pn_trans *> events = own_transitions[c_in];
  const std::vector<pn_trans *> &out_events = own_transitions[c_out];
  events.insert(events.end(), out_events.begin(), out_events.end());
  std::sort(events.begin(), events.end(), [](pn_trans *a, pn_trans *b) { return a->id < b->id; });
  for (pn_trans *t : events) {
    if (handled_in(t)) {
      astg_add_arc_tp(t, in1, 1);
      astg_add_arc_pt(in1, t, 0);
    } else if (handled_out(t)) {
      astg_add_arc_tp(t, out1, 1);
      astg_add_arc_pt(out1, t, 0);
    }
  }
  for (pn_trans *t : events) {
    if (handled_in(t)) {
      pn_trans *copy = astg_duplicate_transition(stg, t);
      astg_add_arc_tp(t, out0, 1);
      astg_add_arc_pt(out1, t, 1);
      astg_add_arc_tp(t, out1, 1);
      astg_add_arc_pt(out1, copy, 0);
    } else if (handled_out(t)) {
      pn_trans *copy = astg_duplicate_transition(stg, t);
      astg_add_arc_tp(t, in0, 1);
      astg_add_arc_pt(in1, t, 1);
      astg_add_arc_tp(t, in1, 1);
      astg_add_arc_pt(in1, copy, 0);
    }
  }
}

// ---------------------------------------------------------------- guards

std::string free_name(const std::string &stem, int *counter, bool bare_first) {
  astg_symbol *symbol = nullptr;
  if (bare_first && !signal_table_lookup(stem.c_str(), &symbol)) return stem;
  for (;;) {
    std::string name = stem + std::to_string((*counter)++);
    if (!signal_table_lookup(name.c_str(), &symbol)) return name;
  }
}

pn_place *value_place(int *counter, int tokens) {
  pn_place *place = astg_new_place(free_name("p", counter, false).c_str(), 0);
  astg_place_info *info = info_of(place);
  info->value_place = 1;
  info->capacity = 2;
  info->tokens = tokens;
  return place;
}

// Read arcs (weight 2 each way) of every guard literal of `trans`.
void add_guard_reads(pn_trans *trans) {
  astg_label *label = label_of(trans);
  for (int positive = 1; positive >= 0; positive--) {
    lsList guards = positive ? label->pos_guards : label->neg_guards;
    if (guards == nullptr) continue;
    for (astg_signal *signal : items<astg_signal>(guards)) {
      pn_place *place = positive ? signal->one_place : signal->zero_place;
      astg_add_arc_pt(place, trans, 2);
      astg_add_arc_tp(trans, place, 2);
    }
  }
}

// The value arcs of one transition of a value signal; copies come from
// astg_duplicate_transition and carry all of the transition's arcs.
// Refuses instance indices beyond the int range (written indices saturate
// at the largest int, so the new ones could not be numbered).
void reserve_indices(int g, int count) {
  if (g > INT_MAX - count) kvn_fatal("instance index out of range in the expansion of guards");
}

void expand_value_transition(astg *stg, pn_trans *t, astg_signal *dummy, int *g) {
  astg_label *label = label_of(t);
  if (label->type == ASTG_SET_ONE || label->type == ASTG_SET_ZERO || label->type == ASTG_TOGGLE ||
      label->type == ASTG_HATCH)
    reserve_indices(*g, 3);
  astg_signal *signal = label->signal;
  pn_place *p0 = signal->zero_place, *p1 = signal->one_place;
  switch (label->type) {
    case ASTG_RISING:
      astg_add_arc_pt(p0, t, 1);
      astg_add_arc_tp(t, p1, 1);
      break;
    case ASTG_FALLING:
      astg_add_arc_pt(p1, t, 1);
      astg_add_arc_tp(t, p0, 1);
      break;
    case ASTG_SET_ONE:
    case ASTG_SET_ZERO: {
      bool one = label->type == ASTG_SET_ONE;
      pn_place *from = one ? p0 : p1, *to = one ? p1 : p0;
      pn_trans *copy = astg_duplicate_transition(stg, t);
      astg_relabel_transition(copy, dummy, ASTG_NONE, *g);
      astg_relabel_transition(t, signal, one ? ASTG_RISING : ASTG_FALLING, *g + 1);
      *g += 2;
      astg_add_arc_pt(from, t, 2);
      astg_add_arc_tp(t, from, 1);
      astg_add_arc_tp(t, to, 1);
      astg_add_arc_pt(to, copy, 2);
      astg_add_arc_tp(copy, to, 2);
      break;
    }
    case ASTG_TOGGLE: {
      pn_trans *copy = astg_duplicate_transition(stg, t);
      if (kvn_opt_transform) {
        astg_relabel_transition(copy, signal, ASTG_RISING, *g);
        astg_relabel_transition(t, signal, ASTG_FALLING, *g + 1);
        *g += 2;
      } else {
        astg_relabel_transition(copy, signal, ASTG_TOGGLE, *g);
        *g += 1;
      }
      astg_add_arc_pt(p1, t, 2);
      astg_add_arc_tp(t, p1, 1);
      astg_add_arc_tp(t, p0, 1);
      astg_add_arc_pt(p0, copy, 2);
      astg_add_arc_tp(copy, p0, 1);
      astg_add_arc_tp(copy, p1, 1);
      break;
    }
    case ASTG_HATCH: {
      pn_trans *stay = astg_duplicate_transition(stg, t);
      pn_trans *fall = astg_duplicate_transition(stg, t);
      astg_relabel_transition(stay, dummy, ASTG_NONE, *g);
      astg_relabel_transition(fall, signal, kvn_opt_transform ? ASTG_FALLING : ASTG_TOGGLE, *g + 1);
      astg_relabel_transition(t, signal, kvn_opt_transform ? ASTG_RISING : ASTG_TOGGLE, *g + 2);
      *g += 3;
      astg_add_arc_pt(p0, t, 2);
      astg_add_arc_tp(t, p0, 1);
      astg_add_arc_tp(t, p1, 1);
      astg_add_arc_pt(p1, fall, 2);
      astg_add_arc_tp(fall, p1, 1);
      astg_add_arc_tp(fall, p0, 1);
      break;
    }
    default: break;  // "?", "!" and plain names keep no value
  }
}

// Parallel arcs between a value place and one transition become one arc
// each way with the same net effect on the place.
void merge_value_arcs(pn_place *place) {
  std::map<int, std::vector<pn_edge *>> out_by_trans, in_by_trans;  // keyed by transition id
  for (pn_edge *edge : items<pn_edge>(place->out_edges)) out_by_trans[edge->dest->id].push_back(edge);
  for (pn_edge *edge : items<pn_edge>(place->in_edges)) in_by_trans[edge->source->id].push_back(edge);
  std::set<int> transitions;
  for (const auto &entry : out_by_trans) transitions.insert(entry.first);
  for (const auto &entry : in_by_trans) transitions.insert(entry.first);
  for (int id : transitions) {
    std::vector<pn_edge *> &pt = out_by_trans[id];
    std::vector<pn_edge *> &tp = in_by_trans[id];
    if (pt.size() <= 1 && tp.size() <= 1) continue;  // nothing to merge
    auto by_id = [](pn_edge *a, pn_edge *b) { return a->id < b->id; };
    std::sort(pt.begin(), pt.end(), by_id);
    std::sort(tp.begin(), tp.end(), by_id);
    int largest = 0, taken = 0, given = 0;
    for (pn_edge *edge : pt) {
      int weight = astg_arc_weight(edge);
      largest = std::max(largest, weight);
      taken += weight;
    }
    for (pn_edge *edge : tp) given += astg_arc_weight(edge);
    if (pt.size() > 1) {
      *static_cast<int *>(pt[0]->user_data) = largest;
      for (size_t i = 1; i < pt.size(); i++) pn_delete_edge_pt(pt[i], free_weight);
    }
    if (!tp.empty()) {
      *static_cast<int *>(tp[0]->user_data) = largest + given - taken;
      for (size_t i = 1; i < tp.size(); i++) pn_delete_edge_tp(tp[i], free_weight);
    }
  }
}

void expand_guards(astg *stg) {
  stg->is_state_graph = 0;
  int dummy_counter = 1;
  astg_signal *dummy = astg_declare_signal(free_name("_dum", &dummy_counter, true).c_str(), ASTG_DUMMY, 0, -1);

  std::vector<pn_trans *> transitions = items<pn_trans>(stg->net->trans);
  std::set<astg_signal *> needed;  // membership only; the order comes from `signals`
  int largest = 0;
  bool any = false;
  for (pn_trans *t : transitions) {
    astg_label *label = label_of(t);
    for (lsList guards : {label->pos_guards, label->neg_guards}) {
      if (guards == nullptr) continue;
      for (astg_signal *signal : items<astg_signal>(guards)) needed.insert(signal);
    }
    if (label->type == ASTG_SET_ONE || label->type == ASTG_SET_ZERO || label->type == ASTG_HATCH)
      needed.insert(label->signal);
    largest = any ? std::max(largest, label->index) : label->index;
    any = true;
  }
  std::vector<astg_signal *> value_signals;
  for (astg_signal *signal : items<astg_signal>(stg->signals))
    if (needed.count(signal) != 0) value_signals.push_back(signal);
  if (any) reserve_indices(largest, 1);
  int g = any ? largest + 1 : 0;

  int place_counter = 0;
  for (astg_signal *signal : value_signals) {
    if (signal->init_value != 0 && signal->init_value != 1) {
      std::fflush(stdout);
      kvn_fatal_prefix();
      std::fputs("Initial value must be defined for all signals\n"
                 "    with *, ^0 and ^1 transitions or in boolean guards.\n"
                 "    Use the directive \".initial state\"\n",
                 stderr);
      util_exit(1);
    }
    signal->zero_place = value_place(&place_counter, signal->init_value == 0 ? 2 : 1);
    signal->one_place = value_place(&place_counter, signal->init_value == 1 ? 2 : 1);
  }

  for (pn_trans *t : transitions) add_guard_reads(t);

  transitions_by_signal by_signal = index_by_signal(stg);
  for (astg_signal *signal : value_signals) {
    std::vector<pn_trans *> own = by_signal[signal];
    for (pn_trans *t : own) expand_value_transition(stg, t, dummy, &g);
  }

  for (astg_signal *signal : value_signals) {
    merge_value_arcs(signal->zero_place);
    merge_value_arcs(signal->one_place);
  }

  for (pn_trans *t : items<pn_trans>(stg->net->trans)) {
    astg_label *label = label_of(t);
    if (label->pos_guards != nullptr) lsDestroy(label->pos_guards, nullptr);
    if (label->neg_guards != nullptr) lsDestroy(label->neg_guards, nullptr);
    label->pos_guards = nullptr;
    label->neg_guards = nullptr;
  }
}

// ---------------------------------------------------------------- checks

void count_statistics(astg *stg) {
  astg_n_places = lsLength(stg->net->places);
  astg_n_trans = lsLength(stg->net->trans);
  astg_n_arcs_pt = lsLength(stg->net->edges_pt);
  astg_n_arcs_tp = lsLength(stg->net->edges_tp);
  astg_n_simple_places = 0;
  for (pn_place *place : items<pn_place>(stg->net->places))
    if (lsLength(place->in_edges) == 1 && lsLength(place->out_edges) == 1) astg_n_simple_places++;
  kvn_log(2, "    (%d places and %d transitions)", astg_n_places, astg_n_trans);
}

void normalise_places(astg *stg) {
  for (pn_place *place : items<pn_place>(stg->net->places)) {
    astg_place_info *info = info_of(place);
    if (info->tokens < 0) info->tokens = 0;
    if (info->capacity <= 0) info->capacity = 1;
    if (info->tokens > info->capacity) {
      std::fflush(stdout);
      kvn_fatal_prefix();
      std::fputs("initial marking of place ", stderr);
      astg_print_place(stderr, place);
      std::fputs(" exceeds its capacity\n", stderr);
      util_exit(1);
    }
  }
}

// True when the net has the shape of a state graph: one input and one
// output arc per transition, all weights 1, exactly one token (its place
// becomes the initial state).
bool shaped_like_state_graph(astg *stg) {
  petri_net *net = stg->net;
  int n_trans = lsLength(net->trans);
  if (lsLength(net->edges_pt) != n_trans || lsLength(net->edges_tp) != n_trans) return false;
  for (pn_trans *t : items<pn_trans>(net->trans))
    if (lsLength(t->in_edges) != 1 || lsLength(t->out_edges) != 1) return false;
  for (lsList edges : {net->edges_pt, net->edges_tp})
    for (pn_edge *edge : items<pn_edge>(edges))
      if (astg_arc_weight(edge) != 1) return false;
  long total = 0;
  pn_place *marked = nullptr;
  for (pn_place *place : items<pn_place>(net->places)) {
    int tokens = info_of(place)->tokens;
    total += tokens;
    if (tokens == 1) marked = place;
  }
  if (total != 1) return false;
  stg->initial_state = marked;
  return true;
}

void print_place_line(const char *before, pn_place *place, const char *after) {
  kvn_log_nonl(2, "%s", before);
  astg_print_place(stderr, place);
  std::fputs(after, stderr);
}

void structure_warnings(astg *stg) {
  if (kvn_opts.debug < 2) return;
  for (pn_place *place : items<pn_place>(stg->net->places)) {
    if (lsLength(place->in_edges) == 0) print_place_line("Warning: place ", place, " has no input transitions\n");
    if (lsLength(place->out_edges) == 0) print_place_line("Warning: place ", place, " has no output transitions\n");
    int capacity = info_of(place)->capacity;
    for (pn_edge *edge : items<pn_edge>(place->in_edges))
      if (astg_arc_weight(edge) > capacity)
        print_place_line("Warning: Place ", place, " has smaller capacity than input edge\n");
    for (pn_edge *edge : items<pn_edge>(place->out_edges))
      if (astg_arc_weight(edge) > capacity)
        print_place_line("Warning: Place ", place, " has smaller capacity than output edge\n");
  }
  for (pn_trans *t : items<pn_trans>(stg->net->trans)) {
    if (lsLength(t->in_edges) != 0) continue;
    kvn_log_nonl(2, "Warning: transition ");
    astg_print_transition(stderr, t);
    std::fputs(" has no input places\n", stderr);
  }
}

void refuse_parallel_arcs(astg *stg) {
  for (pn_trans *t : items<pn_trans>(stg->net->trans)) {
    std::set<int> seen;
    for (pn_edge *edge : items<pn_edge>(t->out_edges)) {
      pn_place *place = pn_e_dest_place(edge);
      if (seen.insert(place->id).second) continue;
      std::fflush(stdout);
      kvn_fatal_prefix();
      std::fputs("more than one edge between ", stderr);
      astg_print_transition(stderr, t);
      std::fputs(" and ", stderr);
      astg_print_place(stderr, place);
      std::fputc('\n', stderr);
      util_exit(1);
    }
    seen.clear();
    for (pn_edge *edge : items<pn_edge>(t->in_edges)) {
      pn_place *place = pn_e_source_place(edge);
      if (seen.insert(place->id).second) continue;
      std::fflush(stdout);
      kvn_fatal_prefix();
      std::fputs("more than one edge between ", stderr);
      astg_print_place(stderr, place);
      std::fputs(" and ", stderr);
      astg_print_transition(stderr, t);
      std::fputc('\n', stderr);
      util_exit(1);
    }
  }
}

void free_choice_verdict(astg *stg) {
  bool free_choice = true;
  for (pn_place *place : items<pn_place>(stg->net->places)) {
    if (lsLength(place->out_edges) <= 1) continue;
    for (pn_edge *edge : items<pn_edge>(place->out_edges))
      if (lsLength(pn_e_dest_trans(edge)->in_edges) > 1) free_choice = false;
  }
  kvn_log(2, free_choice ? "The STG is Free Choice." : "The STG is not Free Choice.");
}

}  // namespace

astg *kvn_read_astg(FILE *input) {
  // 1. The record, the name table and the reader flags.
  kvn_log(1, "Reading astg ...");
  astg_scanner_start(input);
  astg *stg = astg_new_record();
  astg_current = stg;
  signal_table_init();
  astg_reset_transition_finder();
  astg_sg_arc_count = 0;
  astg_marking_seen = 0;  // one read per run: the same as "0 from the start"
  astg_need_values = 0;
  astg_pending_pos = nullptr;
  astg_pending_neg = nullptr;
  astg_slowenv = 0;

  // 2. Parse.
  if (KVN_ASTG_yyparse() != 0) kvn_fatal("Syntax error in input file");

  // 3. Some marking must have been given.
  if (!astg_marking_seen) kvn_fatal("No initial marking has been defined");

  // 4. Return-to-zero signals and channels (-4ph).
  if (astg_four_phase()) {
    transitions_by_signal own_transitions = index_by_signal(stg);
    for (astg_signal *signal : items<astg_signal>(stg->signals))
      if (signal->free_rtz) expand_rtz(signal, own_transitions);
    for (astg_signal *channel : items<astg_signal>(stg->internal_channels))
      expand_channel(stg, channel, own_transitions);
    for (astg_signal *channel : items<astg_signal>(stg->external_channels))
      expand_channel(stg, channel, own_transitions);
    stg->is_state_graph = 0;
  }

  // 5-7. Guards and value transitions, then the statistics.
  kvn_log(1, "Checking STG structure ...");
  if (astg_need_values && !plot_net_mode) expand_guards(stg);
  count_statistics(stg);

  // 8. Tokens and capacities.
  normalise_places(stg);

  // 9-11. State graphs skip the warnings and the arc checks.
  bool state_graph = false;
  if (stg->is_state_graph) {
    if (stg->initial_state == nullptr) kvn_fatal("No initial marking has been defined");
    state_graph = true;
  } else if (shaped_like_state_graph(stg)) {
    stg->is_state_graph = 1;
    state_graph = true;
  }
  if (state_graph) {
    kvn_log(2, "    It is a State Graph\n");
  } else {
    structure_warnings(stg);
    refuse_parallel_arcs(stg);
    free_choice_verdict(stg);
  }

  // 12. Signals without a process belong to process 0.
  for (lsList list : {stg->signals, stg->internal_channels, stg->external_channels})
    for (astg_signal *signal : items<astg_signal>(list))
      if (signal->process == -1) signal->process = 0;
  return stg;
}
