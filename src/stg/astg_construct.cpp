// STG construction routines: declaration of signals (with the channel
// halves of -2ph and -4ph), label resolution, transitions, places, arcs,
// guards, initial values, markings, implementation lists and the
// duplication of transitions. They work on `astg_current` and end the run
// with a message naming the current line when the input is wrong.
//
// Choices of this implementation:
// - A place name where a transition label is expected is refused as a
//   missing transition ("(line %d) transition %s does not exist").
// - Written label texts and "ip%d" names have no length limit.
// - An explicit toggle ("a~") of a free-RTZ signal is accepted: only the
//   other signs are refused.
// - In a state graph only a .marking entry with a token marks the initial
//   state; an entry of 0 tokens does not.
// - Transitions are found through a table keyed by (signal name, type,
//   index) that every routine creating or relabelling a transition keeps
//   current; it is rebuilt when the net changed behind its back.
//
// Exports: astg_declare_signal, astg_set_initial_value, astg_find_place,
// astg_set_marking, astg_set_implicit_marking, astg_declare_implementation,
// astg_find_transition, astg_new_transition, astg_make_transition,
// astg_relabel_transition, astg_reset_transition_finder, astg_check_guards, astg_new_place,
// astg_add_arc_pt, astg_add_arc_tp, astg_add_implicit_place,
// astg_find_implicit_place, astg_start_guard, astg_add_guard_literal,
// astg_check_transition_type, astg_resolve_label, astg_existing_transition,
// astg_arc_source, astg_arc_target, astg_append_transition,
// astg_duplicate_transition, astg_fatal_label, astg_fatal_pair and the reader
// state.
#include <climits>
#include <cstdlib>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "shell/shell.h"
#include "stg/stg_int.h"

int astg_decl_type = 0;
int astg_cur_process = 0;
int astg_marking_seen = 0;
// Guard literals read so far, waiting for the transition they belong to. Both pointers are null
// when no guard has been started since astg_check_guards last moved one onto a transition.
lsList astg_pending_pos = nullptr;
lsList astg_pending_neg = nullptr;
// Set when the input has a guard, or a transition of type ASTG_SET_ONE, ASTG_SET_ZERO or
// ASTG_HATCH.
int astg_need_values = 0;
int astg_slowenv = 0;
// The source of the arc being read, kept from astg_arc_source to the calls of astg_arc_target that
// follow. Only the pointer chosen by astg_src_is_place counts; the other may still hold the source
// of an earlier line.
pn_trans *astg_src_trans = nullptr;
pn_place *astg_src_place = nullptr;
int astg_src_is_place = 0;
lsList astg_cur_impl = nullptr;
int astg_sg_arc_count = 0;
std::string astg_sg_state;
// The number to try for the next implicit place. It moves on even when a name turns out to be
// taken.
int astg_ip_counter = 1;

int astg_four_phase() { return kvn_opts.ph4 ? 1 : 0; }
// Four-phase wins when both are asked for, so at most one of the two tests is true. A phase option
// given without ph4 counts as two-phase.
int astg_two_phase() { return (kvn_opts.ph2 || kvn_opts.phase_given) && !kvn_opts.ph4 ? 1 : 0; }

namespace {

// Valid once user_data is set, which add_transition does before it enters the transition in the
// finder.
astg_label *label_of(pn_trans *trans) { return static_cast<astg_label *>(trans->user_data); }
astg_place_info *info_of(pn_place *place) { return static_cast<astg_place_info *>(place->user_data); }

bool is_channel(const astg_signal *signal) {
  return signal->type == ASTG_INTERNAL_CHANNEL || signal->type == ASTG_EXTERNAL_CHANNEL;
}

// ---------------------------------------------------------------- transition finder

using trans_key = std::tuple<std::string, int, int>;  // signal name, type, index

// `net` and `count` record what the table was built from, and finder_sync compares them with the
// current net to see whether the table still holds.
struct transition_finder {
  petri_net *net = nullptr;
  int count = 0;
  // Transitions of each label by id (net order: ids grow with creation).
  std::map<trans_key, std::map<int, pn_trans *>> by_label;
};

transition_finder finder;

// The key is read from the label as it is now, so a transition must be removed from the finder
// before its label changes and added again after.
trans_key key_of(pn_trans *trans) {
  astg_label *label = label_of(trans);
  return trans_key(label->signal->name, label->type, label->index);
}

void finder_add(pn_trans *trans) {
  finder.by_label[key_of(trans)][trans->id] = trans;
  finder.count++;
}

void finder_remove(pn_trans *trans) {
  auto found = finder.by_label.find(key_of(trans));
  if (found == finder.by_label.end()) return;
  found->second.erase(trans->id);
  // Dropping an emptied entry keeps the rule that a label found in the table has at least one
  // transition, on which astg_find_transition relies when it takes the first one.
  if (found->second.empty()) finder.by_label.erase(found);
  finder.count--;
}

// Makes the finder describe the current net.
void finder_sync() {
  petri_net *net = astg_current->net;
  // The table is taken as current when the net and its number of transitions agree. A relabelling
  // changes neither, so it must go through astg_relabel_transition or be followed by
  // astg_reset_transition_finder.
  if (finder.net == net && finder.count == lsLength(net->trans)) return;
  finder = transition_finder();
  finder.net = net;
  lsCursor gen;
  pn_trans *trans;
  lsForeachItem(net->trans, gen, trans) finder_add(trans);
}

// The transitions of a label, by id; null when none.
const std::map<int, pn_trans *> *finder_lookup(const std::string &name, int type, int index) {
  finder_sync();
  auto found = finder.by_label.find(trans_key(name, type, index));
  return found == finder.by_label.end() ? nullptr : &found->second;
}

// Adds a transition with `label` to the current net.
pn_trans *add_transition(astg_label *label) {
  // Syncing must come before the net grows. Afterwards the counts would differ by one, and the
  // rebuild would read the label of a transition that has none yet. Done in this order, the count
  // and the net both grow by one and stay equal.
  finder_sync();
  pn_trans *trans = pn_add_trans(astg_current->net);
  trans->user_data = label;
  finder_add(trans);
  return trans;
}

// ---------------------------------------------------------------- helpers

astg_symbol *lookup(const std::string &name) {
  astg_symbol *symbol = nullptr;
  return signal_table_lookup(name.c_str(), &symbol) ? symbol : nullptr;
}

// Null means either that the name is unknown or that it names something other than a signal;
// callers report both in the same way.
astg_signal *lookup_signal(const std::string &name) {
  astg_symbol *symbol = lookup(name);
  return symbol != nullptr && symbol->kind == ASTG_SYMBOL_SIGNAL ? static_cast<astg_signal *>(symbol->object)
                                                                 : nullptr;
}

astg_written_label written(const astg_label_text &label) {
  // The result borrows the characters of `label`, so it is good only while that label lives and
  // its name is unchanged.
  return astg_written_label{const_cast<char *>(label.name.c_str()), label.type, label.index};
}

}  // namespace

// Ends the run, so callers may go on as if the tested condition held. Standard output is flushed
// first, so that what was already printed comes before the message.
void astg_fatal_pair(const char *before, const astg_label_text &first, const astg_label_text &second,
                     const char *after) {
  std::fflush(stdout);
  kvn_fatal_prefix();
  std::fprintf(stderr, "(line %d) %s", astg_lineno, before);
  astg_written_label a = written(first), b = written(second);
  astg_print_implicit_place(stderr, &a, &b);
  std::fputs(after, stderr);
  util_exit(1);
}

namespace {

// Lists that exist but are empty do not count as a guard.
bool pending_guard() {
  return (astg_pending_pos != nullptr && lsLength(astg_pending_pos) > 0) ||
         (astg_pending_neg != nullptr && lsLength(astg_pending_neg) > 0);
}

bool list_holds(lsList list, void *item) {
  // A missing list counts as an empty one, which suits labels whose guard lists have not been
  // made.
  if (list == nullptr) return false;
  lsCursor gen;
  void *each;
  lsForeachItem(list, gen, each) {
    if (each == item) {
      // Returning from inside the loop skips its normal end, so the cursor is closed here.
      lsFinish(gen);
      return true;
    }
  }
  return false;
}

// The transition of a resolved label, made with `text` when missing.
pn_trans *find_or_make(const astg_label_text &label, const std::string &text) {
  // The written text is recorded only when the transition is made. A later mention of the same
  // label finds the existing transition and leaves its annotations alone.
  pn_trans *trans = astg_find_transition(label.name.c_str(), label.type, label.index);
  if (trans == nullptr) trans = astg_new_transition(label.name.c_str(), label.type, label.index, text.c_str());
  return trans;
}

bool label_matches(pn_trans *trans, const astg_label_text &label) {
  astg_label *data = label_of(trans);
  return data->type == label.type && data->index == label.index && label.name == data->signal->name;
}

// The new list keeps the order and holds the same transitions, except that each occurrence of
// `from` becomes `to`. The transitions themselves are not copied.
lsList copy_replacing(lsList list, pn_trans *from, pn_trans *to) {
  lsList copy = lsCreate();
  lsCursor gen;
  pn_trans *each;
  lsForeachItem(list, gen, each) lsNewEnd(copy, each == from ? to : each, LS_NH);
  return copy;
}

}  // namespace

// ---------------------------------------------------------------- messages

void astg_fatal_label(const char *before, const astg_label_text &label, const char *after) {
  std::fflush(stdout);
  kvn_fatal_prefix();
  std::fprintf(stderr, "(line %d) %s", astg_lineno, before);
  astg_print_label(stderr, label.name.c_str(), label.type, label.index);
  std::fputs(after, stderr);
  util_exit(1);
}

// ---------------------------------------------------------------- transitions

void astg_reset_transition_finder() { finder = transition_finder(); }

pn_trans *astg_find_transition(const char *name, int type, int index) {
  const std::map<int, pn_trans *> *found = finder_lookup(name, type, index);
  // Several transitions may share a label; the first map entry has the lowest id, so the earliest
  // one made is returned.
  return found == nullptr ? nullptr : found->begin()->second;
}

void astg_relabel_transition(pn_trans *trans, astg_signal *signal, int type, int index) {
  // The order matters: the sync makes the table fit the net, the removal needs the old label to
  // find its entry, and the final add files the transition under the new one.
  finder_sync();
  finder_remove(trans);
  astg_label *label = label_of(trans);
  label->signal = signal;
  label->type = type;
  label->index = index;
  finder_add(trans);
}

// The signal must already be known here; astg_new_transition is the entry that looks it up by
// name. A null `text` leaves the new label without a written form.
pn_trans *astg_make_transition(astg_signal *signal, int type, int index, const char *text) {
  astg_label *label = astg_new_label(signal, type, index, astg_slowenv);
  if (text != nullptr) ann_add_label(label->annotations, text);
  if (type == ASTG_SET_ONE || type == ASTG_SET_ZERO || type == ASTG_HATCH) astg_need_values = 1;
  return add_transition(label);
}

pn_trans *astg_new_transition(const char *name, int type, int index, const char *text) {
  astg_signal *signal = lookup_signal(name);
  if (signal == nullptr) kvn_fatal("(line %d) signal %s not declared", astg_lineno, name);
  return astg_make_transition(signal, type, index, text);
}

// ---------------------------------------------------------------- signals

astg_signal *astg_declare_signal(const char *name, int signal_type, int weight, int polarity) {
  bool channel = signal_type == ASTG_INTERNAL_CHANNEL || signal_type == ASTG_EXTERNAL_CHANNEL;
  // With a phase option a channel is carried by two ordinary signals. Without one it stays a
  // single signal whose transitions keep their ? and ! signs.
  bool expanded = channel && (astg_two_phase() || astg_four_phase());
  if (signal_type == ASTG_DUMMY && polarity != -1)
    kvn_fatal("(line %d) signal %s (dummy) cannot have RTZ", astg_lineno, name);
  if (channel && kvn_opts.acm) kvn_fatal("(line %d) ACM mode does not support channels", astg_lineno);
  // The halves are declared by calling this routine again with types that are not channels, so the
  // recursion is one level deep. An external channel c gives the input c_in and the output c_out;
  // an internal one gives two internal signals.
  if (expanded) {
    bool external = signal_type == ASTG_EXTERNAL_CHANNEL;
    astg_declare_signal((std::string(name) + "_in").c_str(), external ? ASTG_INPUT : ASTG_INTERNAL, weight, -1);
    astg_declare_signal((std::string(name) + "_out").c_str(), external ? ASTG_OUTPUT : ASTG_INTERNAL, weight, -1);
  }
  astg_signal *signal = astg_new_signal(name, signal_type);
  signal->weight = weight;
  signal->polarity = polarity;
  // A polarity of -1 says that no RTZ was given; any other value makes the signal free-RTZ, which
  // later limits its labels to toggles.
  signal->free_rtz = polarity != -1 ? 1 : 0;
  if (expanded) {
    signal->free_rtz = 1;
    // An expanded channel without a given polarity gets 1, with which astg_check_transition_type
    // makes both halves rise in four-phase mode.
    if (polarity == -1) signal->polarity = 1;
  }
  // The insertion reports a name already in the table, be it a signal or a place. The key is the
  // signal's own string and not `name`, which is a temporary when a channel half is declared.
  if (signal_table_insert(signal->name, astg_new_symbol(ASTG_SYMBOL_SIGNAL, signal)))
    kvn_fatal("(line %d) symbol %s already declared", astg_lineno, name);
  // The two halves stand for an expanded channel in the list of signals. The channel itself is
  // still in the symbol table and, where its type has one, in the list by type, so labels such as
  // c? can be resolved.
  if (!expanded) lsNewEnd(astg_current->signals, signal, LS_NH);
  lsList by_type = astg_signal_type_list(astg_current, signal_type);
  if (by_type != nullptr) lsNewEnd(by_type, signal, LS_NH);
  return signal;
}

void astg_set_initial_value(const char *name, int value) {
  astg_signal *signal = lookup_signal(name);
  if (signal == nullptr) kvn_fatal("(line %d) signal %s not defined", astg_lineno, name);
  // The value 2 marks a signal without an initial value, so anything else means that an earlier
  // entry has set it.
  if (signal->init_value != 2) kvn_fatal("(line %d) Initial value for %s defined twice", astg_lineno, name);
  if (value != 0 && value != 1) kvn_fatal("(line %d) Initial value can be boolean (0,1) only", astg_lineno);
  if (signal->type == ASTG_DUMMY) kvn_fatal("(line %d) Cannot define initial value for a dummy signal", astg_lineno);
  signal->init_value = value;
}

lsList astg_declare_implementation(const char *name, int with) {
  astg_signal *signal = lookup_signal(name);
  if (signal == nullptr) kvn_fatal("(line %d) signal %s not declared", astg_lineno, name);
  // A signal may have one implementation list, of either kind; testing both pointers also refuses
  // a "with" list after a "without" list.
  if (signal->impl_with != nullptr || signal->impl_without != nullptr)
    kvn_fatal("(line %d) implementation of signal %s declared more than once", astg_lineno, name);
  if (signal->type == ASTG_INPUT || signal->type == ASTG_DUMMY || is_channel(signal))
    kvn_fatal("(line %d) %s is not an implementable signal", astg_lineno, name);
  lsList list = lsCreate();
  if (with) signal->impl_with = list;
  else signal->impl_without = list;
  // The signal and the reader state share this one list, so what is appended through astg_cur_impl
  // belongs to the signal.
  astg_cur_impl = list;
  return list;
}

// ---------------------------------------------------------------- places and arcs

pn_place *astg_find_place(const char *name) {
  astg_symbol *symbol = lookup(name);
  return symbol != nullptr && symbol->kind == ASTG_SYMBOL_PLACE ? static_cast<pn_place *>(symbol->object) : nullptr;
}

// The name must be free, as the result of the insertion is not tested. The callers here look the
// name up first.
pn_place *astg_new_place(const char *name, int implicit) {
  astg_place_info *info = astg_new_place_info(name, implicit);
  pn_place *place = pn_add_place(astg_current->net);
  place->user_data = info;
  signal_table_insert(info->name, astg_new_symbol(ASTG_SYMBOL_PLACE, place));
  return place;
}

pn_edge *astg_add_arc_pt(pn_place *place, pn_trans *trans, int weight) {
  pn_edge *edge = pn_add_edge_pt(place, trans);
  edge->user_data = astg_new_arc_weight(weight);
  // Weight 0 denotes an inhibitor arc, and the place is marked so that this can be seen without
  // going through its arcs.
  if (weight == 0) info_of(place)->inhibitor = 1;
  return edge;
}

pn_edge *astg_add_arc_tp(pn_trans *trans, pn_place *place, int weight) {
  pn_edge *edge = pn_add_edge_tp(trans, place);
  edge->user_data = astg_new_arc_weight(weight);
  return edge;
}

pn_place *astg_add_implicit_place(pn_trans *t1, pn_trans *t2, int weight) {
  std::string name;
  do {
    name = "ip" + std::to_string(astg_ip_counter);
    astg_ip_counter++;
  } while (lookup(name) != nullptr);
  // The loop above passes over names already in use: if the input declares a place ip1, the first
  // implicit place becomes ip2.
  pn_place *place = astg_new_place(name.c_str(), 1);
  // The weight goes on the arc out of the place. With weight 2, each firing of t1 adds one token
  // and t2 needs two.
  astg_add_arc_tp(t1, place, 1);
  astg_add_arc_pt(place, t2, weight);
  return place;
}

// Both labels must be resolved already, since they are compared with the stored names and types as
// they stand.
pn_place *astg_find_implicit_place(const astg_label_text &first, const astg_label_text &second) {
  const std::map<int, pn_trans *> *sources = finder_lookup(first.name, first.type, first.index);
  if (sources == nullptr) return nullptr;
  pn_place *best = nullptr;
  // The pair names labels, not single transitions, so the places after each transition with the
  // first label are looked at.
  for (const auto &entry : *sources) {
    lsCursor gen;
    pn_edge *edge;
    lsForeachItem(entry.second->out_edges, gen, edge) {
      pn_place *place = pn_e_dest_place(edge);
      // A pair of transitions identifies a place only when it has exactly one arc in and one arc
      // out. The test also ensures that the next step finds an outgoing arc. A place with a name
      // of its own qualifies too if it has this shape.
      if (lsLength(place->in_edges) != 1 || lsLength(place->out_edges) != 1) continue;
      pn_edge *out = nullptr;
      lsFirstItem(place->out_edges, reinterpret_cast<lsGeneric *>(&out), LS_NH);
      if (!label_matches(pn_e_dest_trans(out), second)) continue;
      // Taking the lowest id makes the choice among parallel places independent of the order in
      // which they are visited.
      if (best == nullptr || place->id < best->id) best = place;
    }
  }
  return best;
}

// ---------------------------------------------------------------- markings

void astg_set_marking(const astg_label_text &label, int tokens) {
  astg_marking_seen = 1;
  pn_place *place = astg_find_place(label.name.c_str());
  if (place == nullptr) kvn_fatal("(line %d) place %s not declared", astg_lineno, label.name.c_str());
  // A place is marked by its bare name, so a sign or a non-zero index, as in p1/2, is refused.
  if (label.type != ASTG_NONE || label.index != 0) kvn_fatal("(line %d) wrong marking specifier", astg_lineno);
  astg_place_info *info = info_of(place);
  // Tokens start at -1, for not yet marked. An entry of 0 tokens therefore counts as a definition,
  // and a second entry for the place is refused.
  if (info->tokens != -1) kvn_fatal("(line %d) initial marking for %s defined twice", astg_lineno, info->name);
  // This must precede the store, because a stored -1 would look like a place without a marking.
  if (tokens < 0) kvn_fatal("(line %d) Negative markings not allowed", astg_lineno);
  info->tokens = tokens;
  // A state graph has one initial state holding exactly one token, so a second marked state and a
  // count of 2 or more both end the run.
  if (astg_current->is_state_graph && tokens > 0) {
    if (astg_current->initial_state != nullptr)
      kvn_fatal("(line %d) More than one initial state defined", astg_lineno);
    if (tokens >= 2) kvn_fatal("(line %d) Multiple tokens not allowed in the initial state", astg_lineno);
    astg_current->initial_state = place;
  }
}

void astg_set_implicit_marking(astg_label_text &first, astg_label_text &second, int tokens) {
  astg_marking_seen = 1;
  if (astg_current->is_state_graph)
    kvn_fatal("(line %d) Only tokens in states are allowed in state graphs", astg_lineno);
  // The arc was stored under resolved labels, so the pair must be resolved before the search: a
  // bare a becomes a~, and in four-phase mode c? becomes a transition of c_in. The caller's labels
  // are changed, and the messages below show the resolved form.
  astg_resolve_label(first);
  astg_resolve_label(second);
  pn_place *place = astg_find_implicit_place(first, second);
  if (place == nullptr) astg_fatal_pair("edge ", first, second, " does not exist\n");
  astg_place_info *info = info_of(place);
  if (info->tokens != -1) astg_fatal_pair("initial marking for ", first, second, " defined twice\n");
  if (tokens < 0) kvn_fatal("(line %d) Negative markings not allowed", astg_lineno);
  info->tokens = tokens;
}

// ---------------------------------------------------------------- guards

void astg_start_guard(const char *name, int positive) {
  // Literals left over from an earlier guard are dropped. The lists only refer to signals, so they
  // are destroyed without freeing their items.
  if (astg_pending_pos != nullptr) lsDestroy(astg_pending_pos, nullptr);
  if (astg_pending_neg != nullptr) lsDestroy(astg_pending_neg, nullptr);
  astg_pending_pos = lsCreate();
  astg_pending_neg = lsCreate();
  astg_need_values = 1;
  astg_add_guard_literal(name, positive);
}

void astg_add_guard_literal(const char *name, int positive) {
  astg_signal *signal = lookup_signal(name);
  if (signal == nullptr) kvn_fatal("(line %d) unkown signal %s in boolean guard", astg_lineno, name);
  // The pending lists must exist, so astg_start_guard has to come first; it adds the first literal
  // through this routine.
  lsNewEnd(positive ? astg_pending_pos : astg_pending_neg, signal, LS_NH);
  if (signal->type != ASTG_INPUT && signal->type != ASTG_OUTPUT && signal->type != ASTG_INTERNAL)
    kvn_fatal("(line %d) invalid signal %s in boolean guard", astg_lineno, name);
}

// Moves the pending guard onto the transition and clears it. Guards from several mentions add up:
// a and not b on one line and c on another leave a and c as positive guards and b as a negative
// one.
void astg_check_guards(pn_trans *trans) {
  if (astg_pending_pos == nullptr && astg_pending_neg == nullptr) return;
  astg_label *label = label_of(trans);
  if (label->pos_guards == nullptr) label->pos_guards = lsCreate();
  if (label->neg_guards == nullptr) label->neg_guards = lsCreate();
  lsCursor gen;
  astg_signal *signal;
  if (astg_pending_pos != nullptr) {
    lsForeachItem(astg_pending_pos, gen, signal) {
      // A signal required both high and low could never be satisfied, so the run ends. A literal
      // the transition already has is skipped, which keeps each guard list free of repeats.
      if (list_holds(label->neg_guards, signal))
        kvn_fatal("(line %d) transition with complementary guards (never enabled)", astg_lineno);
      if (!list_holds(label->pos_guards, signal)) lsNewEnd(label->pos_guards, signal, LS_NH);
    }
  }
  if (astg_pending_neg != nullptr) {
    lsForeachItem(astg_pending_neg, gen, signal) {
      // The positive literals were merged just above, so this also catches a single guard that
      // asks for a signal and its complement.
      if (list_holds(label->pos_guards, signal))
        kvn_fatal("(line %d) transition with complementary guards", astg_lineno);
      if (!list_holds(label->neg_guards, signal)) lsNewEnd(label->neg_guards, signal, LS_NH);
    }
  }
  if (astg_pending_pos != nullptr) lsDestroy(astg_pending_pos, nullptr);
  if (astg_pending_neg != nullptr) lsDestroy(astg_pending_neg, nullptr);
  // Null pointers mark the guard as used. Otherwise the next transition would receive it too, and
  // a following place would be refused.
  astg_pending_pos = nullptr;
  astg_pending_neg = nullptr;
}

// ---------------------------------------------------------------- label resolution

void astg_check_transition_type(astg_label_text &label, astg_signal *signal, std::string *text) {
  // The text is built before the label is changed below, so the annotation keeps what the input
  // said: c?/2 stays c?/2 even when the transition becomes c_in+/2.
  if (text != nullptr) {
    *text = label.name + sign_transition(label.type, astg_sis_style());
    // Index 0 is the default and is left out of the text.
    if (label.index != 0) {
      text->push_back('/');
      text->append(std::to_string(label.index));
    }
  }
  bool channel = is_channel(signal);
  if (!channel) {
    if (label.type == ASTG_RECEIVE || label.type == ASTG_SEND)
      kvn_fatal("(line %d) ? or ! transitions only allowed for channels", astg_lineno);
    if (signal->type == ASTG_DUMMY) {
      // A dummy has no value to change, so its label keeps the type ASTG_NONE; any sign on it ends
      // the run.
      if (label.type == ASTG_NONE) return;
      kvn_fatal("(line %d) %s is a dummy signal", astg_lineno, signal->name);
    }
  }
  // For other signals a bare name means a toggle: a/2 becomes a~/2, with the index kept.
  if (label.type == ASTG_NONE) {
    label.type = ASTG_TOGGLE;
    return;
  }
  if (!channel) {
    if (signal->free_rtz && label.type != ASTG_TOGGLE)
      kvn_fatal("(line %d) %s is a signal with free RTZ. Only toggle transitions allowed.", astg_lineno, signal->name);
    return;
  }
  if (label.type != ASTG_RECEIVE && label.type != ASTG_SEND)
    kvn_fatal("(line %d) only ? or ! transitions allowed for channels", astg_lineno);
  // Without a phase option the channel was not expanded, and its label keeps its ? or ! as
  // written.
  if (!astg_two_phase() && !astg_four_phase()) return;
  bool receive = label.type == ASTG_RECEIVE;
  // A receive is a change of the _in half and a send a change of the _out half, the signals
  // astg_declare_signal made. The index carries over.
  label.name = signal->name + std::string(receive ? "_in" : "_out");
  // In two-phase mode either edge carries a communication, so c? becomes c_in~ and c! becomes
  // c_out~.
  if (astg_two_phase()) {
    label.type = ASTG_TOGGLE;
    return;
  }
  int p = signal->polarity;
  // Polarity 1 makes both halves rise, 2 only the send and 3 only the receive; with any other
  // value both fall. With polarity 2, c! becomes c_out+ and c? becomes c_in-.
  bool rising = receive ? (p == 1 || p == 3) : (p == 1 || p == 2);
  label.type = rising ? ASTG_RISING : ASTG_FALLING;
}

void astg_resolve_label(astg_label_text &label) {
  astg_symbol *symbol = lookup(label.name);
  // An unknown name and the name of a place get the same message. It ends the run, so the symbol
  // used next is a signal.
  if (symbol == nullptr || symbol->kind != ASTG_SYMBOL_SIGNAL) astg_fatal_label("transition ", label, " does not exist\n");
  astg_check_transition_type(label, static_cast<astg_signal *>(symbol->object), nullptr);
}

// For references that must not create anything: a missing label ends the run, where find_or_make
// would add a transition.
pn_trans *astg_existing_transition(const astg_label_text &label) {
  pn_trans *trans = astg_find_transition(label.name.c_str(), label.type, label.index);
  if (trans == nullptr) astg_fatal_label("transition ", label, " does not exist\n");
  return trans;
}

void astg_append_transition(lsList list, astg_label_text &label) {
  // Resolving comes first because the lookup needs the exact name, type and index. The caller's
  // label is left in its resolved form.
  astg_resolve_label(label);
  lsNewEnd(list, astg_existing_transition(label), LS_NH);
}

// ---------------------------------------------------------------- graph arcs

void astg_arc_source(astg_label_text &label) {
  astg_symbol *symbol = lookup(label.name);
  // The kind of the symbol decides what the source is: a signal name gives a transition, and any
  // other known name a place. An unknown bare name creates a place.
  if (symbol != nullptr && symbol->kind == ASTG_SYMBOL_SIGNAL) {
    std::string text;
    astg_check_transition_type(label, static_cast<astg_signal *>(symbol->object), &text);
    astg_src_trans = find_or_make(label, text);
    astg_src_is_place = 0;
    // A guard read before this label belongs to this transition, so it is attached before the
    // targets of the line are read.
    astg_check_guards(astg_src_trans);
    return;
  }
  if (symbol != nullptr) {
    if (label.type != ASTG_NONE || label.index != 0)
      kvn_fatal("(line %d) multiple definitions for %s", astg_lineno, label.name.c_str());
    astg_src_place = static_cast<pn_place *>(symbol->object);
  } else {
    // A sign can only belong to a signal, so an unknown name such as x+ is reported as undeclared
    // and not made a place.
    if (label.type != ASTG_NONE) kvn_fatal("(line %d) signal %s not declared", astg_lineno, label.name.c_str());
    astg_src_place = astg_new_place(label.name.c_str(), 0);
  }
  astg_src_is_place = 1;
  // A guard left waiting here would end up on the next transition read, so it is refused at the
  // place it was written for.
  if (pending_guard()) kvn_fatal("(line %d) cannot define boolean guards for places", astg_lineno);
}

void astg_arc_target(astg_label_text &label, int weight) {
  if (weight < 0) kvn_fatal("(line %d) Negative weight not allowed for arcs", astg_lineno);
  // Weight 0 makes an inhibitor arc, which tests a place and so must start from one.
  if (weight == 0 && !astg_src_is_place)
    kvn_fatal("(line %d) No inhibitor arcs allowed from transitions", astg_lineno);
  astg_symbol *symbol = lookup(label.name);
  if (symbol != nullptr && symbol->kind == ASTG_SYMBOL_SIGNAL) {
    std::string text;
    astg_check_transition_type(label, static_cast<astg_signal *>(symbol->object), &text);
    pn_trans *target = find_or_make(label, text);
    astg_check_guards(target);
    // Arcs of the net join a place and a transition. A transition as source therefore gets an
    // implicit place in between, so "a+ b+" yields two arcs.
    if (astg_src_is_place) astg_add_arc_pt(astg_src_place, target, weight);
    else astg_add_implicit_place(astg_src_trans, target, weight);
    return;
  }
  if (symbol != nullptr) {
    if (label.type != ASTG_NONE || label.index != 0)
      kvn_fatal("(line %d) multiple definitions for %s", astg_lineno, label.name.c_str());
  } else if (label.type != ASTG_NONE) {
    kvn_fatal("(line %d) signal %s not declared", astg_lineno, label.name.c_str());
  }
  // These refusals come before the place is looked up or made, so that a place is created only for
  // an arc that can be added.
  if (astg_src_is_place) kvn_fatal("(line %d) cannot define an arc between two places", astg_lineno);
  if (pending_guard()) kvn_fatal("(line %d) cannot define boolean guards for places", astg_lineno);
  pn_place *place = symbol != nullptr ? static_cast<pn_place *>(symbol->object) : astg_new_place(label.name.c_str(), 0);
  astg_add_arc_tp(astg_src_trans, place, weight);
}

// ---------------------------------------------------------------- duplication

pn_trans *astg_duplicate_transition(astg *stg, pn_trans *trans) {
  astg *saved = astg_current;
  // The finder and add_transition work on astg_current, so `stg` takes its place for the duration
  // and the former one is put back before returning.
  astg_current = stg;
  astg_label *label = label_of(trans);
  // The copy gets the smallest index not in use for its signal and type: with a+ and a+/1 present
  // it becomes a+/2.
  int index = 0;
  while (finder_lookup(label->signal->name, label->type, index) != nullptr) index++;
  astg_label *copy_label = astg_new_label(label->signal, label->type, index, 0);
  copy_label->slow = label->slow;
  // The new label comes with an annotation list of its own, which must be freed before the pointer
  // is replaced by the copied list.
  ann_free_list(copy_label->annotations);
  copy_label->annotations = ann_copy_list(label->annotations);
  // The copy gets its own guard lists, so guards added to one transition later do not appear on
  // the other. The signals in them are shared.
  if (label->pos_guards != nullptr) copy_label->pos_guards = lsDuplicate(label->pos_guards, nullptr);
  if (label->neg_guards != nullptr) copy_label->neg_guards = lsDuplicate(label->neg_guards, nullptr);
  pn_trans *copy = add_transition(copy_label);

  lsCursor gen;
  pn_edge *edge;
  // The copy is joined to the same places with the same weights, so it competes with the original
  // for the same tokens, and an inhibitor arc of weight 0 stays one. New arcs go onto the lists of
  // the places and the copy, not onto the lists walked here.
  lsForeachItem(trans->in_edges, gen, edge) astg_add_arc_pt(pn_e_source_place(edge), copy, astg_arc_weight(edge));
  lsForeachItem(trans->out_edges, gen, edge) astg_add_arc_tp(copy, pn_e_dest_place(edge), astg_arc_weight(edge));

  // Each relation record holding the transition is repeated with the copy
  // in its place, at the end of its list (the records added here are not
  // visited again).
  for (lsList pairs : {stg->conc_pairs, stg->ordered_pairs, stg->late_pairs, stg->reduce_pairs, stg->reduce2_pairs}) {
    // The length is taken before records are appended, and it bounds the walk.
    int n = lsLength(pairs);
    lsCursor walk = lsStart(pairs);
    astg_trans_pair *pair;
    for (int i = 0; i < n && lsNext(walk, reinterpret_cast<lsGeneric *>(&pair), LS_NH) == LS_OK; i++) {
      // A pair (t, u) gains (copy, u), and (t, t) gains (copy, copy); no pair joining t with its
      // copy is made.
      if (pair->first != trans && pair->second != trans) continue;
      lsNewEnd(pairs,
               astg_new_trans_pair(pair->first == trans ? copy : pair->first,
                                   pair->second == trans ? copy : pair->second),
               LS_NH);
    }
    lsFinish(walk);
  }
  {
    int n = lsLength(stg->chains);
    lsCursor walk = lsStart(stg->chains);
    astg_trans_chain *chain;
    for (int i = 0; i < n && lsNext(walk, reinterpret_cast<lsGeneric *>(&chain), LS_NH) == LS_OK; i++) {
      // The head is kept apart from the rest of the chain, so both are searched. The new record
      // gets a list of its own for the rest.
      if (chain->head != trans && !list_holds(chain->rest, trans)) continue;
      lsNewEnd(stg->chains,
               astg_new_trans_chain(chain->head == trans ? copy : chain->head, copy_replacing(chain->rest, trans, copy)),
               LS_NH);
    }
    lsFinish(walk);
  }
  {
    int n = lsLength(stg->groups);
    lsCursor walk = lsStart(stg->groups);
    astg_trans_group *group;
    for (int i = 0; i < n && lsNext(walk, reinterpret_cast<lsGeneric *>(&group), LS_NH) == LS_OK; i++) {
      // One side holding the transition is enough, yet both sides are copied, so that the old and
      // the new group share no list.
      if (!list_holds(group->left, trans) && !list_holds(group->right, trans)) continue;
      lsNewEnd(stg->groups,
               astg_new_trans_group(copy_replacing(group->left, trans, copy), copy_replacing(group->right, trans, copy)),
               LS_NH);
    }
    lsFinish(walk);
  }
  // Without this, later routines would go on working on `stg` instead of the graph the caller had
  // current.
  astg_current = saved;
  return copy;
}
