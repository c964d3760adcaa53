// Merging events with equal labels (same signal, same sign): two events
// become one (ts_merge_two_events); the encoding phase merges the events
// whose excitation regions lie next to each other
// (ts_merge_compatible_events); ts_merge_equal_labels merges every event of
// each label and numbers all events as instance 0.
//
// Choices: the neighbourhood of an event's excitation region (the region
// with every state one step before or after it) is kept per event i while
// j runs, and made again only after i absorbed another event.
//
// Exports: ts_merge_two_events, ts_merge_compatible_events,
//   ts_merge_equal_labels.
#include <cstdio>
#include <string>

#include "shell/shell.h"
#include "ts/ts_int.h"

namespace {

bdd_mgr *manager() { return kvn_bdd_mgr; }

bool same_label(const ts *system, int i, int j) {
  return system->events[i].signal == system->events[j].signal && system->events[i].type == system->events[j].type;
}

// The excitation region of an event, computed and cached when missing
// (borrowed from the cache).
bdd_handle excitation(ts *system, int e) {
  ts_event *event = &system->events[e];
  if (event->er == nullptr) event->er = tr_image(manager(), system->bwd_parts[e], system->reachable);
  return event->er;
}

// ER(i) with every state one step before or after it (new reference).
bdd_handle neighbourhood(ts *system, int i) {
  bdd_mgr *mgr = manager();
  bdd_handle er = bdd_retain(mgr, excitation(system, i));
  bdd_handle after = ts_image(system, er);
  bdd_handle before = ts_pre_image(system, er);
  ts_or_take(mgr, &er, after);
  ts_or_take(mgr, &er, before);
  return er;
}

}  // namespace

void ts_merge_two_events(ts *system, int i, int j) {
  bdd_mgr *mgr = manager();
  ts_event *first = &system->events[i];
  if (system->firing[j] != nullptr) {
    if (system->firing[i] == nullptr) {
      system->firing[i] = bdd_retain(mgr, system->firing[j]);
    } else {
      ts_or_in(mgr, &system->firing[i], system->firing[j]);
    }
  }
  ann_list merged = ann_merge_lists(first->annotations, system->events[j].annotations);
  ann_free_list(first->annotations);
  first->annotations = merged;
  if (kvn_opts.debug >= 2) {
    kvn_log_nonl(2, "Events ");
    ts_print_event(stderr, system, i);
    std::fputs(" and ", stderr);
    ts_print_event(stderr, system, j);
    std::fputs(" merged\n", stderr);
  }
  ts_free_event_caches(system, i);
  ts_build_event_relation(system, i);
  ts_delete_event(system, j);

  // The label's highest instance index still in use.
  const ts_event &kept = system->events[i];
  int highest = kept.index;
  for (int e = 0; e < system->n_events; ++e) {
    if (same_label(system, e, i) && system->events[e].index > highest) highest = system->events[e].index;
  }
  std::string text = std::string(kept.signal->name) + sign_transition(kept.type, 1);
  if (st_is_member(system->event_names, text.c_str())) {
    st_insert(system->event_names, text.c_str(), st_int_key(highest));
  } else {
    st_insert(system->event_names, util_strsav(text.c_str()), st_int_key(highest));
  }
  system->events[i].ger_connected = 0;
}

int ts_merge_compatible_events(ts *system) {
  bdd_mgr *mgr = manager();
  int merged = 0;
  for (int i = 0; i < system->n_events; ++i) {
    bdd_handle around = nullptr;
    int j = i + 1;
    while (j < system->n_events) {
      if (!same_label(system, i, j)) {
        ++j;
        continue;
      }
      if (around == nullptr) around = neighbourhood(system, i);
      if (ts_intersects(mgr, around, excitation(system, j))) {
        ts_merge_two_events(system, i, j);
        merged = 1;
        bdd_free(mgr, around);
        around = nullptr;
      } else {
        ++j;
      }
    }
    if (around != nullptr) bdd_free(mgr, around);
  }
  return merged;
}

int ts_merge_equal_labels(ts *system) {
  int merged = 0;
  for (int i = 0; i < system->n_events; ++i) {
    int j = i + 1;
    while (j < system->n_events) {
      if (same_label(system, i, j)) {
        ts_merge_two_events(system, i, j);
        merged = 1;
      } else {
        ++j;
      }
    }
  }
  for (int e = 0; e < system->n_events; ++e) {
    ts_event *event = &system->events[e];
    std::string text = std::string(event->signal->name) + sign_transition(event->type, 1);
    if (st_is_member(system->event_names, text.c_str())) {
      st_insert(system->event_names, text.c_str(), st_int_key(0));
    } else {
      st_insert(system->event_names, util_strsav(text.c_str()), st_int_key(0));
    }
    event->index = 0;
  }
  return merged;
}
