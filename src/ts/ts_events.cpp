// Event operations of the transition system: a new event with the label of
// an existing one, moving part of an event's transitions to a new or to
// another event, deleting an event with the renumbering of every list that
// names events by index, and the removal of events that never fire. The
// reachable set stays the same throughout.
//
// Choices:
// - The label of a new event is built as a std::string (no length limit).
// - Copies of relation-list items made for a new event keep the item's
//   flag in all five pair lists (the two reduction lists must, the others
//   may).
// - A new event's signal has its cached regions released (not only
//   forgotten), so that no reference leaks.
// - ts_delete_event releases the deleted event's firing relation and
//   annotations (a caller that handed the relation to another event has
//   taken its own reference, as F_f OR F_e does), and drops input_closure
//   with fwd_all and bwd_all: all three combine the per-event relations.
//
// - ts_expand_hatch: the self-loops of a hatch event keep every state
//   variable (marking and, once encoded, signal variables); the event that
//   collects the hatch moves carries the first hatch event's signal and
//   annotations, index 0 and no relation-list items; the first toggle
//   event in the signal's event list receives the self-loops.
//
// Exports: ts_event_er, ts_event_sr, ts_enter_event_name, ts_new_event,
// ts_split_event, ts_move_event_states, ts_drop_regions_touching,
// ts_delete_event, ts_remove_dead_events, ts_expand_hatch.
#include <string>
#include <vector>

#include "shell/shell.h"
#include "ts/ts_int.h"

namespace {

bdd_mgr *manager() { return kvn_bdd_mgr; }

void release_region(void *arg, bdd_handle region) { bdd_free(static_cast<bdd_mgr *>(arg), region); }

// The five pair lists, in their order in the record.
lsList *pair_list(ts *system, int k) {
  lsList *lists[5] = {&system->conc_pairs, &system->ordered_pairs, &system->late_pairs, &system->reduce_pairs,
                      &system->reduce2_pairs};
  return lists[k];
}
lsList *group_list(ts *system, int k) { return k == 0 ? &system->chains : &system->groups; }

// Grows an array of n + 1 entries (the last null) to n + 2, the two last
// null. Null stays null.
template <typename T>
T *grow_null_terminated(T *array, int n) {
  if (array == nullptr) return nullptr;
  array = REALLOC(T, array, n + 2);
  array[n + 1] = nullptr;
  return array;
}

// F AND (A AND B[x->y]) split off: the pairs starting in A and ending in B
// (new reference).
bdd_handle pair_set(ts *system, bdd_handle from, bdd_handle to) {
  bdd_mgr *mgr = manager();
  int previous = bdd_assoc(mgr, system->assoc_x_to_y);
  bdd_handle to_next = bdd_substitute_assoc(mgr, to);
  bdd_assoc(mgr, previous);
  bdd_handle pairs = bdd_conjunction(mgr, from, to_next);
  bdd_free(mgr, to_next);
  return pairs;
}

// The firing relation of e, zero for a null entry (borrowed).
bdd_handle firing_of(ts *system, int e) {
  bdd_handle f = system->firing[e];
  return f != nullptr ? f : bdd_const_zero(manager());
}

// Removes the first occurrence of `value` from an index list; 1 when found.
bool remove_index(lsList list, int value) {
  if (list == nullptr) return false;
  lsCursor gen = lsStart(list);
  lsGeneric item;
  while (lsNext(gen, &item, LS_NH) == LS_OK) {
    if (ts_item_index(item) == value) {
      lsDelBefore(gen, &item);
      lsFinish(gen);
      return true;
    }
  }
  lsFinish(gen);
  return false;
}

// Removes every occurrence of `value` from an index list.
void remove_all_indices(lsList list, int value) {
  lsCursor gen = lsStart(list);
  lsGeneric item;
  while (lsNext(gen, &item, LS_NH) == LS_OK) {
    if (ts_item_index(item) == value) lsDelBefore(gen, &item);
  }
  lsFinish(gen);
}

// Every `from` of an index list becomes `to`, in place.
void renumber_indices(lsList list, int from, int to) {
  lsCursor gen = lsStart(list);
  lsGeneric item;
  while (lsNext(gen, &item, LS_NH) == LS_OK) {
    if (ts_item_index(item) == from) {
      lsDelBefore(gen, &item);
      lsInBefore(gen, ts_index_item(to), LS_NH);
    }
  }
  lsFinish(gen);
}

// A copy of an index list with `from` replaced by `to`; *found tells
// whether `from` occurred.
lsList copy_replacing(lsList list, int from, int to, bool *found) {
  lsList copy = lsCreate();
  *found = false;
  lsCursor gen;
  lsGeneric item;
  lsForeachItem(list, gen, item) {
    int value = ts_item_index(item);
    if (value == from) {
      value = to;
      *found = true;
    }
    lsNewEnd(copy, ts_index_item(value), LS_NH);
  }
  return copy;
}

// Step 5 of the new event: copies of the relation-list items naming e.
void copy_relation_items(ts *system, int e, int n) {
  for (int k = 0; k < 5; ++k) {
    lsList list = *pair_list(system, k);
    if (list == nullptr) continue;
    int count = lsLength(list);
    lsCursor gen = lsStart(list);
    lsGeneric item;
    for (int i = 0; i < count && lsNext(gen, &item, LS_NH) == LS_OK; ++i) {
      const ts_event_pair *pair = static_cast<ts_event_pair *>(item);
      if (pair->first != e && pair->second != e) continue;
      ts_event_pair *copy = ALLOC(ts_event_pair, 1);
      copy->first = pair->first == e ? n : pair->first;
      copy->second = pair->second == e ? n : pair->second;
      copy->flag = pair->flag;
      lsNewEnd(list, copy, LS_NH);
    }
    lsFinish(gen);
  }
  for (int k = 0; k < 2; ++k) {
    lsList list = *group_list(system, k);
    if (list == nullptr) continue;
    int count = lsLength(list);
    lsCursor gen = lsStart(list);
    lsGeneric item;
    for (int i = 0; i < count && lsNext(gen, &item, LS_NH) == LS_OK; ++i) {
      const ts_event_group *group = static_cast<ts_event_group *>(item);
      bool found = false;
      lsList others = copy_replacing(group->others, e, n, &found);
      if (group->event != e && !found) {
        lsDestroy(others, nullptr);
        continue;
      }
      ts_event_group *copy = ALLOC(ts_event_group, 1);
      copy->event = group->event == e ? n : group->event;
      copy->others = others;
      copy->flag = group->flag;
      lsNewEnd(list, copy, LS_NH);
    }
    lsFinish(gen);
  }
}

// Step 1 of the deletion: the items naming e leave the relation lists.
void remove_relation_items(ts *system, int e) {
  for (int k = 0; k < 5; ++k) {
    lsList list = *pair_list(system, k);
    if (list == nullptr) continue;
    lsCursor gen = lsStart(list);
    lsGeneric item;
    while (lsNext(gen, &item, LS_NH) == LS_OK) {
      ts_event_pair *pair = static_cast<ts_event_pair *>(item);
      if (pair->first != e && pair->second != e) continue;
      lsDelBefore(gen, &item);
      FREE(pair);
    }
    lsFinish(gen);
  }
  for (int k = 0; k < 2; ++k) {
    lsList list = *group_list(system, k);
    if (list == nullptr) continue;
    lsCursor gen = lsStart(list);
    lsGeneric item;
    while (lsNext(gen, &item, LS_NH) == LS_OK) {
      ts_event_group *group = static_cast<ts_event_group *>(item);
      if (group->event == e) {
        lsDelBefore(gen, &item);
        lsDestroy(group->others, nullptr);
        FREE(group);
      } else {
        remove_all_indices(group->others, e);
      }
    }
    lsFinish(gen);
  }
}

// Step 3 of the deletion: every L in the relation lists becomes e.
void renumber_relation_items(ts *system, int last, int e) {
  for (int k = 0; k < 5; ++k) {
    lsList list = *pair_list(system, k);
    if (list == nullptr) continue;
    lsCursor gen;
    lsGeneric item;
    lsForeachItem(list, gen, item) {
      ts_event_pair *pair = static_cast<ts_event_pair *>(item);
      if (pair->first == last) pair->first = e;
      if (pair->second == last) pair->second = e;
    }
  }
  for (int k = 0; k < 2; ++k) {
    lsList list = *group_list(system, k);
    if (list == nullptr) continue;
    lsCursor gen;
    lsGeneric item;
    lsForeachItem(list, gen, item) {
      ts_event_group *group = static_cast<ts_event_group *>(item);
      if (group->event == last) group->event = e;
      renumber_indices(group->others, last, e);
    }
  }
}

bdd_handle cached_region(ts *system, int e, bool excitation) {
  ts_event &event = system->events[e];
  bdd_handle &cache = excitation ? event.er : event.sr;
  if (cache == nullptr) {
    tr_part **parts = excitation ? system->bwd_parts : system->fwd_parts;
    cache = tr_image(manager(), parts != nullptr ? parts[e] : nullptr, system->reachable);
  }
  return cache;
}

}  // namespace

void ts_enter_event_name(ts *system, const std::string &text, int index) {
  if (system->event_names == nullptr) system->event_names = st_init_table(st_strcmp, st_string_hash);
  if (st_is_member(system->event_names, text.c_str()))
    st_insert(system->event_names, text.c_str(), st_int_key(index));
  else
    st_insert(system->event_names, util_strsav(text.c_str()), st_int_key(index));
}

bdd_handle ts_event_er(ts *system, int e) { return cached_region(system, e, true); }
bdd_handle ts_event_sr(ts *system, int e) { return cached_region(system, e, false); }

// ---------------------------------------------------------------- new event

namespace {

// The new event of ts_new_event; the relation-list items naming e are
// copied only when `copy_relations` is set.
int append_event(ts *system, int e, bool copy_relations) {
  const int n = system->n_events;
  system->events = REALLOC(ts_event, system->events, n + 1);
  system->firing = grow_null_terminated(system->firing, n);
  system->fwd_parts = grow_null_terminated(system->fwd_parts, n);
  system->bwd_parts = grow_null_terminated(system->bwd_parts, n);
  if (system->firing != nullptr) system->firing[n] = nullptr;
  if (system->fwd_parts != nullptr) system->fwd_parts[n] = nullptr;
  if (system->bwd_parts != nullptr) system->bwd_parts[n] = nullptr;
  system->n_events = n + 1;

  ts_event *source = &system->events[e];
  ts_event *event = &system->events[n];
  const std::string text = ts_label_text(source->signal, source->type);
  int known = 0;
  event->index = system->event_names != nullptr && st_lookup_int(system->event_names, text.c_str(), &known)
                     ? known + 1
                     : 0;
  ts_enter_event_name(system, text, event->index);

  event->signal = source->signal;
  event->sig_type = source->sig_type;
  event->type = source->type;
  event->keep = source->keep;
  event->slow = source->slow;
  event->delayable = source->delayable;
  event->annotations = ann_copy_list(source->annotations);
  event->ger_connected = 0;

  if (copy_relations) copy_relation_items(system, e, n);

  astg_signal *signal = event->signal;
  if (signal != nullptr) {
    if (signal->events == nullptr) signal->events = lsCreate();
    lsNewEnd(signal->events, ts_index_item(n), LS_NH);
    astg_signal_release_regions(signal, release_region, manager());
  }
  ts_reset_event_caches(system, n);

  if (kvn_opts.debug >= 2) {
    kvn_log_nonl(2, "New event ");
    ts_print_event(stderr, system, n);
    std::fputs(" created\n", stderr);
  }
  return n;
}

}  // namespace

int ts_new_event(ts *system, int e) { return append_event(system, e, true); }

// ---------------------------------------------------------------- split and move

int ts_split_event(ts *system, bdd_handle from, int e, bdd_handle to) {
  bdd_mgr *mgr = manager();
  const int n = ts_new_event(system, e);
  bdd_handle pairs = pair_set(system, from, to);
  system->firing[n] = bdd_conjunction(mgr, firing_of(system, e), pairs);
  ts_replace(mgr, &system->firing[e], kvn_bdd_and_not(mgr, pairs, firing_of(system, e)));
  bdd_free(mgr, pairs);
  ts_build_event_relation(system, e);
  ts_build_event_relation(system, n);
  ts_free_event_caches(system, e);
  ts_drop_regions_touching(system, e, n);
  return n;
}

void ts_move_event_states(ts *system, bdd_handle from, int e, bdd_handle to, int f) {
  bdd_mgr *mgr = manager();
  bdd_handle pairs = pair_set(system, from, to);
  bdd_handle moved = bdd_conjunction(mgr, firing_of(system, e), pairs);
  ts_replace(mgr, &system->firing[f], bdd_disjunction(mgr, firing_of(system, f), moved));
  ts_replace(mgr, &system->firing[e], kvn_bdd_and_not(mgr, pairs, firing_of(system, e)));
  bdd_free(mgr, moved);
  bdd_free(mgr, pairs);
  ts_build_event_relation(system, e);
  ts_build_event_relation(system, f);
  ts_free_event_caches(system, e);
  ts_free_event_caches(system, f);
  ts_drop_regions_touching(system, e, f);
}

void ts_drop_regions_touching(ts *system, int e, int f) {
  if (system->minimal_regions == nullptr) return;
  bdd_mgr *mgr = manager();
  bdd_handle touched = bdd_const_zero(mgr);
  ts_or_in(mgr, &touched, ts_event_er(system, e));
  ts_or_in(mgr, &touched, ts_event_sr(system, e));
  ts_or_in(mgr, &touched, ts_event_er(system, f));
  ts_or_in(mgr, &touched, ts_event_sr(system, f));
  for (lsList list : {system->minimal_regions, system->selfloop_regions}) {
    if (list == nullptr) continue;
    lsCursor gen = lsStart(list);
    lsGeneric item;
    while (lsNext(gen, &item, LS_NH) == LS_OK) {
      bdd_handle set = static_cast<bdd_handle>(item);
      if (!ts_intersects(mgr, set, touched)) continue;
      lsDelBefore(gen, &item);
      bdd_free(mgr, set);
    }
    lsFinish(gen);
  }
  bdd_free(mgr, touched);
}

// ---------------------------------------------------------------- delete

void ts_delete_event(ts *system, int e) {
  bdd_mgr *mgr = manager();
  const int last = system->n_events - 1;

  remove_relation_items(system, e);
  ts_event *event = &system->events[e];
  if (event->sig_type != ASTG_HIDDEN && event->signal != nullptr) remove_index(event->signal->events, e);

  if (e != last) {
    ts_event *moved = &system->events[last];
    if (moved->sig_type != ASTG_HIDDEN && moved->signal != nullptr) {
      remove_index(moved->signal->events, last);
      lsNewEnd(moved->signal->events, ts_index_item(e), LS_NH);
    }
    renumber_relation_items(system, last, e);
  }

  ts_free_event_caches(system, e);

  if (system->fwd_parts != nullptr) tr_part_free(mgr, system->fwd_parts[e]);
  if (system->bwd_parts != nullptr) tr_part_free(mgr, system->bwd_parts[e]);
  bdd_free(mgr, system->firing[e]);
  ann_free_list(event->annotations);
  event->annotations = nullptr;
  if (e != last) system->events[e] = system->events[last];
  system->firing[e] = system->firing[last];
  system->firing[last] = nullptr;
  if (system->fwd_parts != nullptr) {
    system->fwd_parts[e] = system->fwd_parts[last];
    system->fwd_parts[last] = nullptr;
  }
  if (system->bwd_parts != nullptr) {
    system->bwd_parts[e] = system->bwd_parts[last];
    system->bwd_parts[last] = nullptr;
  }
  system->n_events = last;

  tr_part_free(mgr, system->fwd_all);
  tr_part_free(mgr, system->bwd_all);
  tr_part_free(mgr, system->input_closure);
  system->fwd_all = nullptr;
  system->bwd_all = nullptr;
  system->input_closure = nullptr;
}

int ts_remove_dead_events(ts *system) {
  bdd_mgr *mgr = manager();
  bdd_handle zero = bdd_const_zero(mgr);
  int deleted = 0;
  int i = 0;
  while (i < system->n_events) {
    if (system->firing[i] == nullptr || system->firing[i] == zero) {
      ts_delete_event(system, i);
      deleted = 1;
    } else {
      ++i;
    }
  }
  return deleted;
}

// ---------------------------------------------------------------- hatch events

namespace {

// x <-> y over every state variable: the marking variables, then the signal
// variables when the ts is encoded (new reference).
bdd_handle state_identity(ts *system) {
  bdd_mgr *mgr = manager();
  bdd_handle identity = bdd_const_one(mgr);
  for (int i = 0; system->x_vars[i] != nullptr; ++i)
    ts_and_take(mgr, &identity, bdd_equivalence(mgr, system->x_vars[i], system->y_vars[i]));
  if (system->encoded && system->sig_x_vars != nullptr) {
    for (int i = 0; system->sig_x_vars[i] != nullptr; ++i)
      ts_and_take(mgr, &identity, bdd_equivalence(mgr, system->sig_x_vars[i], system->sig_y_vars[i]));
  }
  return identity;
}

// The first toggle event of the signal, in the order of its event list; -1
// when it has none.
int toggle_event_of(ts *system, astg_signal *signal) {
  if (signal == nullptr || signal->events == nullptr) return -1;
  int found = -1;
  lsCursor gen;
  lsGeneric item;
  lsForeachItem(signal->events, gen, item) {
    const int e = ts_item_index(item);
    if (system->events[e].type == ASTG_TOGGLE) {
      found = e;
      lsFinish(gen);
      break;
    }
  }
  return found;
}

}  // namespace

void ts_expand_hatch(ts *system) {
  if (!system->has_hatch) return;
  kvn_log(1, "Transforming hatch transitions...");
  bdd_mgr *mgr = manager();

  std::vector<int> hatches;
  for (int e = 0; e < system->n_events; ++e)
    if (system->events[e].type == ASTG_HATCH) hatches.push_back(e);
  if (hatches.empty()) {
    system->has_hatch = 0;
    return;
  }

  // The event that keeps the hatch moves: the first hatch event's label
  // without a sign.
  const int moves = append_event(system, hatches.front(), false);
  system->events[moves].type = ASTG_NONE;
  system->events[moves].index = 0;
  system->firing[moves] = bdd_const_zero(mgr);

  bdd_handle identity = state_identity(system);
  std::vector<int> deleted;
  for (int h : hatches) {
    bdd_handle relation = firing_of(system, h);
    ts_or_in(mgr, &system->firing[moves], relation);
    bdd_handle enabled = ts_quantify_assoc(system->assoc_y, relation, true);
    bdd_handle loops = bdd_conjunction(mgr, enabled, identity);
    bdd_free(mgr, enabled);

    ts_event &hatch = system->events[h];
    const int toggle = toggle_event_of(system, hatch.signal);
    if (toggle >= 0) {
      ts_or_take(mgr, &system->firing[toggle], loops);
      ts_build_event_relation(system, toggle);
      ts_free_event_caches(system, toggle);
      deleted.push_back(h);
    } else {
      // The hatch event itself becomes the signal's toggle event.
      ts_replace(mgr, &system->firing[h], loops);
      hatch.type = ASTG_TOGGLE;
      hatch.index = 0;
      ts_enter_event_name(system, ts_label_text(hatch.signal, ASTG_TOGGLE), 0);
      ts_build_event_relation(system, h);
      ts_free_event_caches(system, h);
    }
  }
  bdd_free(mgr, identity);
  ts_build_event_relation(system, moves);

  // Highest index first: the event moved into a freed slot is always one
  // that stays.
  for (auto it = deleted.rbegin(); it != deleted.rend(); ++it) ts_delete_event(system, *it);
  system->has_hatch = 0;
}
