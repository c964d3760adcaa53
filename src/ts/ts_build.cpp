// The transition-system record and its construction: ts_build makes the ts
// from the STG and its reachable set right after the traversal: one event
// per label text (one per transition under -keep), the firing relation of
// every event restricted to the reachable states, the signal lists and,
// under -keep, the timing and concurrency relation lists resolved to event
// indices.
//
// Exports: ts_build, ts_label_text.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "shell/shell.h"
#include "ts/ts_int.h"

// Without -keep this text decides which transitions become one event: make_events looks it up as a
// map key, so labels with equal name and sign share an event and differ only by instance index.
// The index of that event is written back to each label, and make_firing_relations later uses it
// to OR the relations of the merged transitions together.
std::string ts_label_text(const astg_signal *signal, int transition_type) {
  std::string text = signal->name;
  text += sign_transition(transition_type, 1);
  return text;
}

namespace {

// A null-terminated copy of the first `count` variables.
bdd_handle *copy_vars(const bdd_handle *vars, int count) {
  // The handles are copied without taking new references; only the array itself is new. A count of
  // 0 still gives a valid array holding just the terminator.
  bdd_handle *copy = ALLOC(bdd_handle, count + 1);
  for (int i = 0; i < count; ++i) copy[i] = vars[i];
  copy[count] = nullptr;
  return copy;
}

// A record with every field empty: null, zero, association ids -1.
ts *new_ts_record() {
  ts *system = ALLOC(ts, 1);
  std::memset(static_cast<void *>(system), 0, sizeof *system);
  for (int *id : {&system->assoc_x, &system->assoc_y, &system->assoc_z, &system->assoc_sig_x, &system->assoc_x_to_y,
                  &system->assoc_y_to_x, &system->assoc_x_to_z, &system->assoc_z_to_x, &system->assoc_y_to_z,
                  &system->assoc_z_to_y, &system->assoc_swap_xy, &system->assoc_swap_xz, &system->assoc_swap_yz,
                  &system->assoc_marking_x})
    *id = -1;
  return system;
}

// Event `e` made from the label of its first transition.
void fill_event(ts_event *event, const astg_label *label, bool keep) {
  std::memset(static_cast<void *>(event), 0, sizeof *event);
  event->signal = label->signal;
  event->keep = keep ? 1 : 0;
  // Without -keep the index is 0, because one event may then stand for several instances of the
  // same label.
  event->index = keep ? label->index : 0;
  event->type = label->type;
  event->sig_type = label->signal->type;
  event->slow = label->slow;
  // Non-input events are delayable whatever their speed. An input event is delayable only when it
  // is marked slow and the io option is off, so a slow input gives 1 with io off and 0 with io on.
  event->delayable = (event->sig_type != ASTG_INPUT || (event->slow && !kvn_opts.io)) ? 1 : 0;
  event->delay = -1.0;
  // The event owns its own copy, which make_events may free when it merges a later label's
  // annotations.
  event->annotations = ann_copy_list(label->annotations);
}

// Indices arrive in ascending order because make_events numbers events as it goes. The list is
// created on demand, which covers a label whose signal is not in the signal list that ts_build
// resets.
void append_index(astg_signal *signal, int index) {
  if (signal->events == nullptr) signal->events = lsCreate();
  lsNewEnd(signal->events, ts_index_item(index), LS_NH);
}

// Step 6: the events, in transition-list order.
void make_events(ts *system, astg *stg) {
  const bool keep = kvn_opts.keep;
  std::map<std::string, int> by_text;  // without -keep: label text -> event
  int next = 0;
  lsCursor gen;
  pn_trans *trans;
  lsForeachItem(pn_get_trans(stg->net), gen, trans) {
    astg_label *label = ts_label(trans);
    std::string text = ts_label_text(label->signal, label->type);
    // Transitions a+, b+ and a second instance of a+ give events 0 and 1, with the third label
    // pointing back to event 0. Under -keep they give events 0, 1 and 2.
    if (!keep) {
      auto found = by_text.find(text);
      if (found != by_text.end()) {
        ts_event *event = &system->events[found->second];
        label->event = found->second;
        // Only annotations are merged; type, slow and delayable stay as the first transition set
        // them. The old list is an input of the merge, so it is freed afterwards.
        ann_list merged = ann_merge_lists(event->annotations, label->annotations);
        ann_free_list(event->annotations);
        event->annotations = merged;
        continue;
      }
    }
    ts_event *event = &system->events[next];
    fill_event(event, label, keep);
    if (event->type == ASTG_HATCH) system->has_hatch = 1;
    if (!keep) by_text.emplace(text, next);
    label->event = next;
    append_index(label->signal, next);
    ++next;
  }
  // This is at most the number of transitions, which is the size ts_build allocated; unused
  // entries at the end stay uninitialised.
  system->n_events = next;
}

// ---------------------------------------------------------------- relation lists (-keep)

// The first event of each (signal, sign, instance index).
class event_finder {
 public:
  explicit event_finder(const ts *system) {
    for (int e = 0; e < system->n_events; ++e) {
      const ts_event &event = system->events[e];
      // emplace leaves an existing entry alone, so the lowest event index wins when two events
      // have the same key.
      first_.emplace(std::make_tuple(event.signal, event.type, event.index), e);
    }
  }
  // The event of a transition; none is the internal error `what`.
  int find(pn_trans *trans, const char *what) const {
    // The lookup goes by signal, sign and instance index and not by label->event, so transitions
    // with equal keys resolve to the same first event.
    const astg_label *label = ts_label(trans);
    auto found = first_.find(std::make_tuple(label->signal, label->type, label->index));
    // The return below relies on this call not coming back, since found would be the end iterator.
    if (found == first_.end()) kvn_internal_error("%s", what);
    return found->second;
  }

 private:
  std::map<std::tuple<const astg_signal *, int, int>, int> first_;
};

// Order and duplicates of the source list are kept. The target list must already exist, and each
// new pair is allocated here and handed to it.
void resolve_pairs(lsList resolved, lsList pairs, const event_finder &finder, const char *what) {
  lsCursor gen;
  astg_trans_pair *pair;
  lsForeachItem(pairs, gen, pair) {
    ts_event_pair *item = ALLOC(ts_event_pair, 1);
    item->first = finder.find(pair->first, what);
    item->second = finder.find(pair->second, what);
    item->flag = 0;
    lsNewEnd(resolved, item, LS_NH);
  }
}

ts_event_group *new_group(int event, lsList transitions, const event_finder &finder, const char *what) {
  ts_event_group *group = ALLOC(ts_event_group, 1);
  group->event = event;
  group->others = lsCreate();
  group->flag = 0;
  lsCursor gen;
  pn_trans *trans;
  lsForeachItem(transitions, gen, trans) lsNewEnd(group->others, ts_index_item(finder.find(trans, what)), LS_NH);
  return group;
}

// Needs the finished event table, since the finder is filled from it once and then shared by all
// the lists.
void resolve_relation_lists(ts *system, astg *stg) {
  const event_finder finder(system);
  resolve_pairs(system->conc_pairs, stg->conc_pairs, finder, "finding concurrent transition");
  resolve_pairs(system->ordered_pairs, stg->ordered_pairs, finder, "finding ordered transition");
  resolve_pairs(system->late_pairs, stg->late_pairs, finder, "finding late transition");
  resolve_pairs(system->reduce_pairs, stg->reduce_pairs, finder, "finding transition (conc. reduction)");
  resolve_pairs(system->reduce2_pairs, stg->reduce2_pairs, finder, "finding transition (conc. reduction)");

  const char *early = "finding transition (early enabling)";
  lsCursor gen;
  astg_trans_chain *chain;
  lsForeachItem(stg->chains, gen, chain) {
    // The head of the chain becomes the group's event and the rest of the chain its others.
    lsNewEnd(system->chains, new_group(finder.find(chain->head, early), chain->rest, finder, early), LS_NH);
  }
  const char *simultaneous = "finding transition (time simult.)";
  astg_trans_group *group;
  lsForeachItem(stg->groups, gen, group) {
    lsCursor right_gen;
    pn_trans *trans;
    // Each right-hand transition gets its own group with a full copy of the left side: left {a, b}
    // and right {c, d} give c with {a, b} and d with {a, b}. An empty right side gives no group.
    lsForeachItem(group->right, right_gen, trans) {
      lsNewEnd(system->groups, new_group(finder.find(trans, simultaneous), group->left, finder, simultaneous),
               LS_NH);
    }
  }
}

// ---------------------------------------------------------------- firing relations


// The weight of the first arc from `trans` to `place`, 0 when there is none.
int weight_back(pn_trans *trans, pn_place *place) {
  lsCursor gen;
  pn_edge *edge;
  lsForeachItem(pn_get_out_edges_of_trans(trans), gen, edge) {
    if (pn_e_dest_place(edge) == place) {
      // Leaving the loop early skips its normal end, so the generator has to be released by hand.
      lsFinish(gen);
      return astg_arc_weight(edge);
    }
  }
  return 0;
}

bool is_input_place(pn_trans *trans, pn_place *place) {
  lsCursor gen;
  pn_edge *edge;
  lsForeachItem(pn_get_in_edges_of_trans(trans), gen, edge) {
    if (pn_e_source_place(edge) == place) {
      lsFinish(gen);
      return true;
    }
  }
  return false;
}

// The relation of one transition of an STG: the changed places counted
// (F), enabled markings, every other marking bit unchanged (G).
class stg_relation_builder {
 public:
  // The identity belongs to the caller and serves every transition, so a reference is taken here
  // before change starts replacing unchanged_.
  stg_relation_builder(bdd_mgr *mgr, bdd_handle identity, pn_trans *trans)
      : mgr_(mgr), changes_(bdd_const_one(mgr)), unchanged_(bdd_retain(mgr, identity)) {
    lsCursor gen;
    pn_edge *edge;
    lsForeachItem(pn_get_in_edges_of_trans(trans), gen, edge) {
      pn_place *place = pn_e_source_place(edge);
      // The net change is tokens put back minus tokens taken: an arc in of weight 2 and an arc
      // back of weight 1 give -1, and equal weights give 0.
      change(place, weight_back(trans, place) - astg_arc_weight(edge));
    }
    lsForeachItem(pn_get_out_edges_of_trans(trans), gen, edge) {
      pn_place *place = pn_e_dest_place(edge);
      // The loop above has already counted the returning arc of such a place; changing it again
      // would add those tokens twice.
      if (is_input_place(trans, place)) continue;
      change(place, astg_arc_weight(edge));
    }
    // A place with net change 0 adds nothing to changes_, so a demand for tokens there can only
    // enter through the enabling function. A null one is treated as true.
    bdd_handle enabling = ts_label(trans)->enabling;
    relation_ = bdd_conjunction(mgr_, changes_, enabling != nullptr ? enabling : bdd_const_one(mgr_));
    ts_and_in(mgr_, &relation_, unchanged_);
    bdd_free(mgr_, changes_);
    bdd_free(mgr_, unchanged_);
  }
  // The relation (new reference, handed over once).
  bdd_handle take() { return relation_; }

 private:
  void change(pn_place *place, int delta) {
    // The place's bits then stay in unchanged_, which already holds them equal before and after.
    if (delta == 0) return;
    ts_and_take(mgr_, &changes_, place_update_relation(place, delta));
    const astg_place_info *info = ts_place_info(place);
    std::vector<bdd_handle> bits;
    for (int i = 0; info->x_bits != nullptr && info->x_bits[i] != nullptr; ++i) bits.push_back(info->x_bits[i]);
    for (int i = 0; info->y_bits != nullptr && info->y_bits[i] != nullptr; ++i) bits.push_back(info->y_bits[i]);
    // The identity forces the present and next bits of this place to be equal, which would
    // contradict the update: a bit going from 1 to 0 would make the conjunction empty. Quantifying
    // the bits away drops that constraint and keeps the one on the other places.
    bdd_handle rest = ts_exists_vars(unchanged_, bits);
    bdd_free(mgr_, unchanged_);
    unchanged_ = rest;
  }

  bdd_mgr *mgr_;
  bdd_handle changes_;
  bdd_handle unchanged_;
  bdd_handle relation_ = nullptr;
};

// The first place at the other end of the first arc of a list.
pn_place *first_place(lsList edges, bool source) {
  lsGeneric item = nullptr;
  if (lsFirstItem(edges, &item, LS_NH) != LS_OK) return nullptr;
  pn_edge *edge = static_cast<pn_edge *>(item);
  return source ? pn_e_source_place(edge) : pn_e_dest_place(edge);
}

// The relation of one transition of a state graph: source state's present
// code AND target state's next code; a source state outside the reachable
// set is reported on standard error.
bdd_handle state_graph_relation(bdd_mgr *mgr, bdd_handle reachable, pn_trans *trans) {
  pn_place *source = first_place(pn_get_in_edges_of_trans(trans), true);
  pn_place *target = first_place(pn_get_out_edges_of_trans(trans), false);
  // A transition without a source or target place contributes nothing to its event.
  if (source == nullptr || target == nullptr) return bdd_const_zero(mgr);
  bdd_handle present = ts_place_info(source)->state_code_x;
  bdd_handle next = ts_place_info(target)->state_code_y;
  // A missing code counts as the empty set, so a source without one also triggers the warning
  // below.
  if (present == nullptr) present = bdd_const_zero(mgr);
  if (next == nullptr) next = bdd_const_zero(mgr);
  // This only warns. The relation is still built, and the final restriction to the reachable set
  // in make_firing_relations removes it.
  if (!ts_intersects(mgr, present, reachable)) {
    std::fputs("Warning: state (place) ", stderr);
    astg_print_place(stderr, source);
    std::fputs(" is unreachable\n", stderr);
  }
  return bdd_conjunction(mgr, present, next);
}

// Steps 8 to 11: the firing relation of every event.
void make_firing_relations(ts *system, astg *stg) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  system->firing = ALLOC(bdd_handle, system->n_events + 1);
  // Starting from false lets the loop over transitions accumulate by OR, and leaves an event with
  // no possible firing as false.
  for (int e = 0; e < system->n_events; ++e) system->firing[e] = bdd_const_zero(mgr);
  system->firing[system->n_events] = nullptr;

  bdd_handle identity = bdd_const_one(mgr);
  lsCursor gen;
  if (!stg->is_state_graph) {
    pn_place *place;
    // A change of 0 on every place gives the relation in which the whole marking stays as it is;
    // each builder then loosens it for the places its transition changes.
    lsForeachItem(pn_get_places(stg->net), gen, place) ts_and_take(mgr, &identity, place_update_relation(place, 0));
  }
  pn_trans *trans;
  lsForeachItem(pn_get_trans(stg->net), gen, trans) {
    bdd_handle relation;
    if (stg->is_state_graph) {
      relation = state_graph_relation(mgr, system->reachable, trans);
    } else {
      stg_relation_builder builder(mgr, identity, trans);
      relation = builder.take();
    }
    // Several transitions reach the same entry when make_events merged them, so the event fires if
    // any one of them can.
    ts_or_take(mgr, &system->firing[ts_label(trans)->event], relation);
  }
  bdd_free(mgr, identity);
  // Restricting once per event, after the OR, covers all its transitions together.
  for (int e = 0; e < system->n_events; ++e) ts_and_in(mgr, &system->firing[e], system->reachable);
}

}  // namespace

ts *ts_build(astg *stg) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  kvn_log(1, "Building the Transition System ...");
  // Must come before make_firing_relations, which reads the enabling function of each label. State
  // graphs take their relations from state codes and do not need it.
  if (!stg->is_state_graph) trans_enabling(stg);

  ts *system = new_ts_record();
  // The lists are new but their elements are the STG's own signal records, so changes to a
  // signal's event list below are visible through the STG too.
  system->signals = lsDuplicate(stg->signals, nullptr);
  system->inputs = lsDuplicate(stg->inputs, nullptr);
  system->outputs = lsDuplicate(stg->outputs, nullptr);
  system->internals = lsDuplicate(stg->internals, nullptr);
  system->dummies = lsDuplicate(stg->dummies, nullptr);
  system->internal_channels = lsDuplicate(stg->internal_channels, nullptr);
  system->external_channels = lsDuplicate(stg->external_channels, nullptr);
  // Created even without -keep, so the relation lists are then empty and not null.
  for (lsList *list : {&system->conc_pairs, &system->ordered_pairs, &system->late_pairs, &system->reduce_pairs,
                       &system->reduce2_pairs, &system->chains, &system->groups})
    *list = lsCreate();

  system->reachable = bdd_retain(mgr, stg->reachable);
  system->initial = bdd_retain(mgr, stg->initial);
  system->x_vars = copy_vars(stg->x_vars, stg->n_marking_vars);
  system->y_vars = copy_vars(stg->y_vars, stg->n_marking_vars);
  system->z_vars = copy_vars(stg->z_vars, stg->n_marking_vars);

  const int n_trans = lsLength(pn_get_trans(stg->net));
  // One event per transition is the upper bound, and at least one entry is requested so that the
  // size is never zero.
  system->events = ALLOC(ts_event, n_trans > 0 ? n_trans : 1);
  lsCursor gen;
  astg_signal *signal;
  lsForeachItem(system->signals, gen, signal) {
    // A list already on the signal would hold indices into another event table, so it is replaced
    // before make_events appends new ones.
    if (signal->events != nullptr) lsDestroy(signal->events, nullptr);
    signal->events = lsCreate();
  }
  // This has to run first: it sets n_events and label->event, which both following steps depend
  // on.
  make_events(system, stg);
  if (kvn_opts.keep) resolve_relation_lists(system, stg);
  make_firing_relations(system, stg);
  return system;
}
