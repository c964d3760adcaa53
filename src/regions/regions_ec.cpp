// Excitation closure, label splitting and GER splitting by regions.
//
// An event is excitation-closed when the intersection of its pre-regions is
// its excitation region. Where pre-region generation cannot reach closure,
// the ts is changed by moving transitions of an event to a new event with
// the same label: along the connected parts of its excitation region (GER
// splitting) or along the border of a chosen set of states (label
// splitting). Repeated firings of one event are split apart first when a
// pure net is asked for. The closure check runs at the end of synthesis;
// a failure there is an internal error, but for a net of ACM regions whose
// search already ended without closure: the run then ends with a fatal
// error that names the cause and the way past it.
//
// Every split here leaves the caches of the events involved released (the
// event operations do it); the callers run ts_free_all_event_caches before
// they read cached regions or region records again. Sets computed before a
// split are held by own references, never borrowed from event caches.
//
// Violation lists: taken from the set's record when it has one with a
// violation list (a copy of the list; the records are shared and stay the
// record's), else computed without sets and freed here.
//
// Exports: regions_check_ec, ts_split_selfloop_event,
// ts_split_event_crossings, ts_split_labels_by_set, ts_split_event_ger,
// ts_split_gers_by_set, ts_split_event_ger_regions, ts_split_ger_pair,
// regions_split_best_candidate, region_compare_split,
// region_free_if_contains, and the set helpers regions_set_implies,
// regions_sets_meet, regions_event_image, regions_event_pre_image,
// regions_event_text, regions_intersection.
#include <string>

#include "regions/regions_int.h"
#include "shell/shell.h"

namespace {

bdd_mgr *manager() { return kvn_bdd_mgr; }

// Reach AND NOT S (new reference).
bdd_handle outside_of(ts *system, bdd_handle states) {
  return kvn_bdd_and_not(manager(), states, system->reachable);
}

// A violation list of the set: the record's (copied) or computed.
struct violation_list {
  lsList list = nullptr;
  bool owned = false;
};

violation_list violations_of(ts *system, bdd_handle states) {
  violation_list result;
  void *value = nullptr;
  if (system->region_table != nullptr && st_lookup(system->region_table, states, &value) &&
      static_cast<region *>(value)->violations != nullptr) {
    result.list = lsDuplicate(static_cast<region *>(value)->violations, nullptr);
    return result;
  }
  result.list = region_crossing_violations(system, states, 0);
  result.owned = true;
  return result;
}

void release_violations(violation_list &violations) {
  if (violations.owned) {
    crossing_violation_list_free(violations.list);
  } else {
    lsDestroy(violations.list, nullptr);
  }
  violations.list = nullptr;
}

// Releases every set of a list of own references and destroys the list.
void release_sets(lsList sets) { lsDestroy(sets, kvn_bdd_free_item); }

// f := f OR g, keeping f an own reference.
void unite_into(bdd_handle *f, bdd_handle g) {
  bdd_handle u = bdd_disjunction(manager(), *f, g);
  bdd_free(manager(), *f);
  *f = u;
}

// One split with its progress line: the transitions of i leaving `from`
// become a new event; a new event made of exactly one part is known
// connected.
int split_off_parts(ts *system, int i, bdd_handle from, int parts) {
  kvn_log(2, "GER splitting:");
  int made = ts_split_event(system, from, i, bdd_const_one(manager()));
  if (parts == 1) system->events[made].ger_connected = 1;
  return made;
}

}  // namespace

// ---------------------------------------------------------------- helpers

bool regions_set_implies(bdd_handle f, bdd_handle g) {
  bdd_handle witness = bdd_implication_witness(manager(), f, g);
  bool result = witness == bdd_const_zero(manager());
  bdd_free(manager(), witness);
  return result;
}

bool regions_sets_meet(bdd_handle f, bdd_handle g) {
  bdd_handle witness = bdd_intersection_witness(manager(), f, g);
  bool result = witness != bdd_const_zero(manager());
  bdd_free(manager(), witness);
  return result;
}

bdd_handle regions_event_image(ts *system, int e, bdd_handle states) {
  return tr_image(manager(), system->fwd_parts[e], states);
}

bdd_handle regions_event_pre_image(ts *system, int e, bdd_handle states) {
  return tr_image(manager(), system->bwd_parts[e], states);
}

std::string regions_event_text(ts *system, int e) {
  std::string text;
  ts_format_event(text, system, e);
  return text;
}

bdd_handle regions_intersection(lsList sets) {
  bdd_mgr *mgr = manager();
  bdd_handle result = bdd_const_one(mgr);
  if (sets == nullptr) return result;
  lsCursor gen;
  bdd_handle set;
  lsForeachItem(sets, gen, set) {
    bdd_handle next = bdd_conjunction(mgr, result, set);
    bdd_free(mgr, result);
    result = next;
  }
  return result;
}

// ---------------------------------------------------------------- closure check

int regions_check_ec(ts *system, bool acm_open) {
  bdd_mgr *mgr = manager();
  kvn_log(1, "Checking excitation closure ...");
  bool failed = false;
  for (int e = 0; e < system->n_events; ++e) {
    bdd_handle er = ts_event_er(system, e);
    if (er == bdd_const_zero(mgr)) continue;
    // An event without an input place would be enabled everywhere; the net
    // text has no line for a transition without arcs, so it would drop out
    // of the written net even where its excitation region is every state.
    const bool unplaced = regions_list_length(system->events[e].pre_regions) == 0;
    bdd_handle meet = regions_intersection(system->events[e].pre_regions);
    if (unplaced || meet != er) {
      kvn_log(2, "%s: FAILS !!!", regions_event_text(system, e).c_str());
      failed = true;
    }
    bdd_free(mgr, meet);
  }
  if (failed) {
    // ACM regions restrict which events may cross a place; a specification
    // can ask for more than they allow, and the search then ends without
    // closure. That is the input's limit, not a broken invariant.
    if (!kvn_opts.noec && acm_open) kvn_fatal("No excitation closure with ACM regions (-noec writes the net anyway)");
    if (!kvn_opts.noec) kvn_internal_error("No excitation closure.");
    kvn_log(1, "No excitation closure.");
    return 0;
  }
  kvn_log(1, "Excitation closure Ok.");
  return 1;
}

// ---------------------------------------------------------------- repeated firings

int ts_split_selfloop_event(ts *system, int i) {
  bdd_mgr *mgr = manager();
  int b = -1;
  auto move = [&](bdd_handle from, bdd_handle to) {
    if (b < 0) {
      b = ts_split_event(system, from, i, to);
    } else {
      ts_move_event_states(system, from, i, to, b);
    }
    ts_free_all_event_caches(system);
  };
  for (;;) {
    bdd_handle er = ts_event_er(system, i);
    bdd_handle sr = ts_event_sr(system, i);
    bdd_handle both = bdd_conjunction(mgr, er, sr);
    if (both == bdd_const_zero(mgr)) break;
    bdd_handle entered = outside_of(system, sr);
    bdd_handle first = regions_event_image(system, i, entered);
    bdd_handle second = regions_event_image(system, i, first);
    bdd_free(mgr, entered);
    if (second != bdd_const_zero(mgr)) {
      bdd_handle pre = regions_event_pre_image(system, i, second);
      bdd_handle sources = bdd_conjunction(mgr, pre, first);
      bdd_free(mgr, pre);
      move(sources, second);
      bdd_free(mgr, sources);
    } else {
      int previous = bdd_assoc(mgr, system->assoc_x);
      bdd_handle state = bdd_satisfy_support(mgr, both);
      bdd_assoc(mgr, previous);
      bdd_handle image = regions_event_image(system, i, state);
      bool loops = image == state;
      bdd_free(mgr, image);
      if (loops) {
        kvn_fatal(
            "there is a self-loop event and kolvane does not know\n"
            "how to unfold the TS yet (please, do it yourself)");
      }
      move(state, bdd_const_one(mgr));
      bdd_free(mgr, state);
    }
    bdd_free(mgr, first);
    bdd_free(mgr, second);
    bdd_free(mgr, both);
  }
  return b >= 0 ? 1 : 0;
}

// ---------------------------------------------------------------- border splitting

int ts_split_event_crossings(ts *system, int i, bdd_handle states) {
  bdd_mgr *mgr = manager();
  bdd_handle outside = outside_of(system, states);
  bdd_handle image_in = regions_event_image(system, i, states);
  bdd_handle image_out = regions_event_image(system, i, outside);
  bdd_handle exit_targets = bdd_conjunction(mgr, image_in, outside);
  bdd_handle entry_targets = bdd_conjunction(mgr, image_out, states);
  bdd_handle exit_pre = regions_event_pre_image(system, i, exit_targets);
  bdd_handle exit_sources = bdd_conjunction(mgr, exit_pre, states);
  bdd_handle entry_pre = regions_event_pre_image(system, i, states);
  bdd_handle entry_sources = bdd_conjunction(mgr, entry_pre, outside);
  const bool stays_out = regions_set_implies(image_in, outside) && regions_set_implies(image_out, states);
  const bool no_exit = exit_sources == bdd_const_zero(mgr);
  int splits = 0;
  if (!(stays_out && no_exit)) {
    if (!stays_out && !no_exit) {
      ts_split_event(system, exit_sources, i, exit_targets);
      ++splits;
    }
    if (entry_sources != bdd_const_zero(mgr)) {
      ts_split_event(system, entry_sources, i, entry_targets);
      ++splits;
    }
  }
  for (bdd_handle f : {outside, image_in, image_out, exit_targets, entry_targets, exit_pre, exit_sources, entry_pre,
                       entry_sources}) {
    bdd_free(mgr, f);
  }
  return splits;
}

int ts_split_labels_by_set(ts *system, bdd_handle states) {
  bdd_handle set = bdd_retain(manager(), states);
  violation_list violations = violations_of(system, set);
  int total = 0;
  lsCursor gen;
  crossing_violation *violation;
  lsForeachItem(violations.list, gen, violation) { total += ts_split_event_crossings(system, violation->event, set); }
  release_violations(violations);
  bdd_free(manager(), set);
  return total;
}

// ---------------------------------------------------------------- GER splitting

int ts_split_event_ger(ts *system, int i, bdd_handle states) {
  bdd_mgr *mgr = manager();
  if (system->events[i].ger_connected) return 0;
  lsList parts = ts_connected_parts(system, ts_event_er(system, i));
  if (lsLength(parts) == 1) {
    system->events[i].ger_connected = 1;
    release_sets(parts);
    return 0;
  }
  bdd_handle outside = outside_of(system, states);
  bdd_handle no_cross = bdd_const_zero(mgr), exits = bdd_const_zero(mgr), enters = bdd_const_zero(mgr);
  int n_no_cross = 0, n_exit = 0, n_enter = 0, n_mixed = 0;
  lsCursor gen;
  bdd_handle part;
  lsForeachItem(parts, gen, part) {
    bdd_handle part_in = bdd_conjunction(mgr, part, states);
    bdd_handle part_out = bdd_conjunction(mgr, part, outside);
    bdd_handle image_in = regions_event_image(system, i, part_in);
    bdd_handle image_out = regions_event_image(system, i, part_out);
    bdd_handle image = regions_event_image(system, i, part);
    if (regions_set_implies(image_in, states) && regions_set_implies(image_out, outside)) {
      unite_into(&no_cross, part);
      ++n_no_cross;
    } else if (regions_set_implies(part, states) && regions_set_implies(image, outside)) {
      unite_into(&exits, part);
      ++n_exit;
    } else if (regions_set_implies(part, outside) && regions_set_implies(image, states)) {
      unite_into(&enters, part);
      ++n_enter;
    } else {
      ++n_mixed;
    }
    for (bdd_handle f : {part_in, part_out, image_in, image_out, image}) bdd_free(mgr, f);
  }
  int result = 0;
  if (n_no_cross != 0 || n_mixed != 0) {
    bool entries_split = false;
    if (n_enter != 0) {
      split_off_parts(system, i, enters, n_enter);
      entries_split = true;
    }
    if (n_exit != 0) {
      split_off_parts(system, i, exits, n_exit);
      result = entries_split ? 2 : 1;
    } else if (n_no_cross != 0 && n_mixed != 0 && !entries_split) {
      split_off_parts(system, i, no_cross, n_no_cross);
      result = 1;
    } else {
      result = entries_split ? 1 : 0;
    }
  } else if (n_enter != 0 && n_exit != 0) {
    split_off_parts(system, i, enters, n_enter);
    result = 1;
  }
  for (bdd_handle f : {outside, no_cross, exits, enters}) bdd_free(mgr, f);
  release_sets(parts);
  return result;
}

int ts_split_gers_by_set(ts *system, bdd_handle states) {
  bdd_handle set = bdd_retain(manager(), states);
  violation_list violations = violations_of(system, set);
  lsSortItems(violations.list, crossing_violation_compare_event);
  int result = 0;
  int previous = -1;
  lsCursor gen;
  crossing_violation *violation;
  lsForeachItem(violations.list, gen, violation) {
    if (violation->event == previous) continue;
    previous = violation->event;
    if (ts_split_event_ger(system, violation->event, set) != 0) {
      result = 1;
      lsFinish(gen);
      break;
    }
  }
  release_violations(violations);
  bdd_free(manager(), set);
  return result;
}

int ts_split_event_ger_regions(ts *system, int e, bdd_handle intersection) {
  bdd_mgr *mgr = manager();
  bdd_handle meet = bdd_retain(mgr, intersection);
  bdd_handle er = bdd_retain(mgr, ts_event_er(system, e));
  if (!system->events[e].ger_connected) {
    lsList parts = ts_connected_parts(system, er);
    if (lsLength(parts) == 1) {
      system->events[e].ger_connected = 1;
      release_sets(parts);
    } else {
      bdd_handle above = kvn_bdd_and_not(mgr, er, meet);
      bdd_handle adjacent = bdd_const_zero(mgr);
      int n_adjacent = 0;
      const int n_parts = lsLength(parts);
      lsCursor gen;
      bdd_handle part;
      lsForeachItem(parts, gen, part) {
        bool touches = false;
        for (int j = 0; j < system->n_events && !touches; ++j) {
          bdd_handle reached = nullptr;
          touches = ts_event_connects(system->fwd_parts, j, part, above, &reached) != 0;
          bdd_free(mgr, reached);
          if (!touches) {
            touches = ts_event_connects(system->fwd_parts, j, above, part, &reached) != 0;
            bdd_free(mgr, reached);
          }
        }
        if (touches) {
          unite_into(&adjacent, part);
          ++n_adjacent;
        }
      }
      int made = 0;
      if (n_adjacent != 0 && n_adjacent < n_parts) {
        kvn_log(2, "GER splitting:");
        ts_split_event(system, adjacent, e, bdd_const_one(mgr));
        made = 1;
      }
      bdd_free(mgr, above);
      bdd_free(mgr, adjacent);
      release_sets(parts);
      if (made) {
        bdd_free(mgr, er);
        bdd_free(mgr, meet);
        return 1;
      }
    }
  }
  int result = ts_split_ger_pair(system, er, meet);
  bdd_free(mgr, er);
  bdd_free(mgr, meet);
  return result;
}

int ts_split_ger_pair(ts *system, bdd_handle a, bdd_handle b) {
  bdd_mgr *mgr = manager();
  bdd_handle first = bdd_retain(mgr, a);
  bdd_handle second = bdd_retain(mgr, b);
  violation_list of_a = violations_of(system, first);
  violation_list of_b = violations_of(system, second);
  auto violates_b = [&](int event) {
    lsCursor gen;
    crossing_violation *violation;
    lsForeachItem(of_b.list, gen, violation) {
      if (violation->event == event) {
        lsFinish(gen);
        return true;
      }
    }
    return false;
  };
  int result = 0;
  lsCursor gen;
  crossing_violation *violation;
  lsForeachItem(of_a.list, gen, violation) {
    if (violates_b(violation->event)) continue;
    if (ts_split_event_ger(system, violation->event, first) != 0) {
      result = 1;
      lsFinish(gen);
      break;
    }
  }
  release_violations(of_a);
  release_violations(of_b);
  bdd_free(mgr, first);
  bdd_free(mgr, second);
  return result;
}

// ---------------------------------------------------------------- best candidate

int region_compare_split(lsGeneric a, lsGeneric b) {
  const region *first = static_cast<const region *>(a);
  const region *second = static_cast<const region *>(b);
  if (first->split_cost != second->split_cost) return first->split_cost < second->split_cost ? -1 : 1;
  if (first->size != second->size) return first->size < second->size ? -1 : 1;
  return 0;
}

st_retval region_free_if_contains(const void *key, void *record, void *arg) {
  bdd_handle set = static_cast<bdd_handle>(arg);
  if (regions_set_implies(set, static_cast<bdd_handle>(const_cast<void *>(key)))) {
    return region_free_entry(key, record, arg);
  }
  return ST_CONTINUE;
}

int regions_split_best_candidate(ts *system, bdd_handle er, bdd_handle intersection) {
  bdd_mgr *mgr = manager();
  const int events_before = system->n_events;
  if (system->region_table != nullptr) {
    st_foreach(system->region_table, region_free_if_contains, intersection);
  }
  lsList candidates = lsCreate();
  if (system->region_table != nullptr) {
    st_generator *gen;
    const void *key;
    void *value;
    st_foreach_item(system->region_table, gen, &key, &value) {
      region *record = static_cast<region *>(value);
      int cost = 0;
      if (record->violations != nullptr) {
        lsCursor cursor;
        crossing_violation *violation;
        lsForeachItem(record->violations, cursor, violation) {
          cost += system->events[violation->event].signal->weight;
        }
      }
      record->split_cost = cost;
      lsNewEnd(candidates, record, LS_NH);
    }
  }
  lsSortItems(candidates, region_compare_split);
  lsGeneric best = nullptr;
  bdd_handle target = lsFirstItem(candidates, &best, LS_NH) == LS_OK ? static_cast<region *>(best)->states : er;
  target = bdd_retain(mgr, target);
  lsDestroy(candidates, nullptr);
  if (!ts_split_gers_by_set(system, target)) {
    int changes = ts_split_labels_by_set(system, target);
    kvn_log(1, " ================= changes = %d", changes);
  }
  bdd_free(mgr, target);
  return system->n_events - events_before;
}
