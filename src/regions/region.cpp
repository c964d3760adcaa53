// Regions, the region table of the transition system and crossing
// violations: the record of every explored set of states, the walk
// callbacks that free records, the rebuild of the table from the known
// region lists, and the two searches for events that break the region
// condition of a set (the first one of a cyclic scan, and the complete
// list sorted by kind). The tests always take images of the set itself
// through each event's own relations, never the cached er / sr.
//
// Choices:
// - A record owns its `name` text (freed with the record) and its
//   `sm_codes` array.
// - The first record made registers the release of the records and of the
//   state machines as ts_region_release_hook, so that ts_free gives them
//   back without knowing their layout.
// - ts_free_all_event_caches makes one record per distinct set: a set met
//   a second time in minimal_regions or selfloop_regions is not recorded
//   again (a second region_new would be the internal error).
//
// Exports: kvn_regions_explored, region_new, region_new_minimal,
// region_free_entry, region_free_unless_minimal, region_free_if_region,
// region_free_unless_region, ts_free_all_event_caches, ts_event_connects,
// crossing_violation_add, crossing_violation_list_free,
// region_find_violation, region_crossing_violations,
// crossing_violation_compare_kind, crossing_violation_compare_event.
#include "regions/regions.h"
#include "regions/regions_int.h"
#include "shell/shell.h"

int kvn_regions_explored = 0;

namespace {

bdd_mgr *manager() { return kvn_bdd_mgr; }

bool is_zero(bdd_handle f) { return f == bdd_const_zero(manager()); }

// a AND b, non-empty? (no product kept)
bool meets(bdd_handle a, bdd_handle b) {
  bdd_mgr *mgr = manager();
  bdd_handle witness = bdd_intersection_witness(mgr, a, b);
  const bool result = !is_zero(witness);
  bdd_free(mgr, witness);
  return result;
}

// The record's lists and texts and the record; its set is the caller's.
void forget_record(region *record) {
  if (record->in_events != nullptr) lsDestroy(record->in_events, nullptr);
  if (record->out_events != nullptr) lsDestroy(record->out_events, nullptr);
  if (record->violations != nullptr) {
    lsGeneric item;
    while (lsDelBegin(record->violations, &item) == LS_OK) {
      crossing_violation *violation = static_cast<crossing_violation *>(item);
      FREE(violation);
    }
    lsDestroy(record->violations, nullptr);
  }
  if (record->sm_codes != nullptr) array_free(record->sm_codes);
  FREE(record->name);
  FREE(record);
}

void free_record(region *record) {
  bdd_free(manager(), record->states);
  forget_record(record);
}

// The end of the run's regions (ts_region_release_hook): the records go
// without releasing their sets, which the manager's teardown takes back.
void release_run_regions(ts *system) {
  if (system->state_machines != nullptr) {
    lsList machine;
    while (lsDelBegin(system->state_machines, reinterpret_cast<lsGeneric *>(&machine)) == LS_OK)
      lsDestroy(machine, nullptr);
    lsDestroy(system->state_machines, nullptr);
    system->state_machines = nullptr;
  }
  if (system->region_table != nullptr) {
    st_foreach(
        system->region_table,
        [](const void *, void *record, void *) {
          forget_record(static_cast<region *>(record));
          return ST_DELETE;
        },
        nullptr);
    st_free_table(system->region_table);
    system->region_table = nullptr;
  }
}

// The four crossing tests of one event against S (outside C); the sets
// are new references, zero when not computed.
struct crossing {
  bdd_handle entry_targets = nullptr;  // Img(C) AND S
  bdd_handle exit_targets = nullptr;   // Img(S) AND C
  bdd_handle outside_targets = nullptr;  // Img(C) AND C
  bool enters = false, exits = false, inside = false, outside = false;

  void release() {
    bdd_mgr *mgr = manager();
    for (bdd_handle f : {entry_targets, exit_targets, outside_targets}) bdd_free(mgr, f);
  }
};

// `outside` is C, the reachable states not in S.
// Computes enters and exits, and the moves only for an event that crosses;
// without all_kinds, moves-outside only when kinds 1 to 3 do not apply.
// Without all_kinds the image of the outside is not taken when the event
// exits and moves inside (kind 1, which the scan returns whatever the
// event does at the entry side): `enters` then stays unset.
crossing test_event(ts *system, int i, bdd_handle states, bdd_handle outside, bool all_kinds) {
  bdd_mgr *mgr = manager();
  crossing c;
  tr_part *forward = system->fwd_parts != nullptr ? system->fwd_parts[i] : nullptr;
  bdd_handle image_s = tr_image(mgr, forward, states);
  c.exit_targets = bdd_conjunction(mgr, image_s, outside);
  c.exits = !is_zero(c.exit_targets);
  bool inside_known = false;
  if (!all_kinds && c.exits) {
    c.inside = meets(image_s, states);
    inside_known = true;
    if (c.inside) {
      bdd_free(mgr, image_s);
      return c;
    }
  }
  // The outside is the reachable states but S: through a part that only
  // flips variables, its image is the image of every reachable state (the
  // event's switching region, kept with the event) less the image of S, so
  // its parts in S and in C are those of the switching region less S's
  // image, and the outside's image itself is never made.
  const bool one_to_one = forward != nullptr && tr_part_flips_only(mgr, forward);
  bdd_handle image_c = one_to_one ? nullptr : tr_image(mgr, forward, outside);
  // The part of the outside's image in `within` (S or C), a new reference.
  auto image_c_in = [&](bdd_handle within) {
    if (!one_to_one) return bdd_conjunction(mgr, image_c, within);
    bdd_handle part = bdd_conjunction(mgr, ts_event_sr(system, i), within);
    bdd_handle rest = kvn_bdd_and_not(mgr, image_s, part);
    bdd_free(mgr, part);
    return rest;
  };
  c.entry_targets = image_c_in(states);
  c.enters = !is_zero(c.entry_targets);
  if (c.enters || c.exits) {
    if (!inside_known) c.inside = meets(image_s, states);
    // The scan needs moves-outside only when kinds 1 to 3 do not apply.
    const bool early = (c.inside && (c.exits || c.enters)) || (c.enters && c.exits);
    if (all_kinds || !early) {
      c.outside_targets = image_c_in(outside);
      c.outside = !is_zero(c.outside_targets);
    }
  }
  if (image_c != nullptr) bdd_free(mgr, image_c);
  bdd_free(mgr, image_s);
  return c;
}

// PreImg_i(X) (new reference).
bdd_handle pre_image(ts *system, int i, bdd_handle states) {
  tr_part *backward = system->bwd_parts != nullptr ? system->bwd_parts[i] : nullptr;
  return tr_image(manager(), backward, states);
}

}  // namespace

// ---------------------------------------------------------------- records

region *region_new(ts *system, bdd_handle states) {
  bdd_mgr *mgr = manager();
  if (system->region_table == nullptr) system->region_table = st_init_table(st_ptrcmp, st_ptrhash);
  if (st_is_member(system->region_table, states)) kvn_internal_error("trying to create an existing region");
  // The records go back with the ts at the end of the run.
  ts_region_release_hook = release_run_regions;
  region *record = ALLOC(region, 1);
  record->name = nullptr;
  record->states = bdd_retain(mgr, states);
  record->in_events = nullptr;
  record->out_events = nullptr;
  record->size = static_cast<double>(bdd_sat_fraction(mgr, states));
  record->violations = nullptr;
  record->is_region = 0;
  record->minimal = 0;
  record->kept = 0;
  record->process = 0;
  record->pre_mark = 0;
  record->split_cost = 0;
  record->in_sm = 0;
  record->sm_codes = nullptr;
  st_insert(system->region_table, record->states, record);
  ++kvn_regions_explored;
  if (kvn_opts.debug > 1 && kvn_regions_explored % 200 == 0)
    kvn_log(2, "  %d sets of states have been explored...", kvn_regions_explored);
  return record;
}

region *region_new_minimal(ts *system, bdd_handle states) {
  region *record = region_new(system, states);
  record->is_region = 1;
  record->minimal = 1;
  return record;
}

st_retval region_free_entry(const void *, void *record, void *) {
  free_record(static_cast<region *>(record));
  return ST_DELETE;
}

st_retval region_free_unless_minimal(const void *key, void *record, void *arg) {
  if (static_cast<region *>(record)->minimal) return ST_CONTINUE;
  return region_free_entry(key, record, arg);
}

st_retval region_free_if_region(const void *key, void *record, void *arg) {
  if (!static_cast<region *>(record)->is_region) return ST_CONTINUE;
  return region_free_entry(key, record, arg);
}

st_retval region_free_unless_region(const void *key, void *record, void *arg) {
  if (static_cast<region *>(record)->is_region) return ST_CONTINUE;
  return region_free_entry(key, record, arg);
}

void ts_free_all_event_caches(ts *system) {
  if (system->region_table != nullptr) {
    st_foreach(system->region_table, region_free_entry, nullptr);
    for (lsList list : {system->minimal_regions, system->selfloop_regions}) {
      if (list == nullptr) continue;
      lsCursor gen;
      lsGeneric item;
      lsForeachItem(list, gen, item) {
        bdd_handle set = static_cast<bdd_handle>(item);
        if (!st_is_member(system->region_table, set)) region_new_minimal(system, set);
      }
    }
  } else {
    system->region_table = st_init_table(st_ptrcmp, st_ptrhash);
  }
  for (int e = 0; e < system->n_events; ++e) ts_free_event_caches(system, e);
}

// ---------------------------------------------------------------- violations

int ts_event_connects(tr_part **relations, int i, bdd_handle from, bdd_handle to, bdd_handle *reached) {
  bdd_mgr *mgr = manager();
  bdd_handle image = tr_image(mgr, relations != nullptr ? relations[i] : nullptr, from);
  *reached = bdd_conjunction(mgr, image, to);
  bdd_free(mgr, image);
  return is_zero(*reached) ? 0 : 1;
}

void crossing_violation_add(lsList list, int event, int kind, bdd_handle add1, bdd_handle add2) {
  crossing_violation *violation = ALLOC(crossing_violation, 1);
  violation->event = event;
  violation->kind = kind;
  violation->add1 = add1;
  violation->add2 = add2;
  lsNewEnd(list, violation, LS_NH);
}

void crossing_violation_list_free(lsList list) {
  if (list == nullptr) return;
  bdd_mgr *mgr = manager();
  lsGeneric item;
  while (lsDelBegin(list, &item) == LS_OK) {
    crossing_violation *violation = static_cast<crossing_violation *>(item);
    bdd_free(mgr, violation->add1);
    bdd_free(mgr, violation->add2);
    FREE(violation);
  }
  lsDestroy(list, nullptr);
}

int region_find_violation(ts *system, bdd_handle states, int after, int *kind, bdd_handle *add1, bdd_handle *add2) {
  bdd_mgr *mgr = manager();
  bdd_handle zero = bdd_const_zero(mgr);
  bdd_handle outside = kvn_bdd_and_not(mgr, states, system->reachable);
  const int n = system->n_events;
  int found = -1;
  int found_kind = 0;
  bdd_handle first = zero;
  bdd_handle second = zero;
  auto remember = [&](int event, int k, bdd_handle a, bdd_handle b) {
    bdd_free(mgr, first);
    bdd_free(mgr, second);
    found = event;
    found_kind = k;
    first = a;
    second = b;
  };
  for (int step = 1; step <= n; ++step) {
    const int i = (((after + step) % n) + n) % n;
    crossing c = test_event(system, i, states, outside, false);
    if (!c.enters && !c.exits) {
      c.release();
      continue;
    }
    if (c.inside && c.exits) {
      remember(i, 1, bdd_retain(mgr, c.exit_targets), zero);
    } else if (c.inside && c.enters) {
      remember(i, 2, pre_image(system, i, c.entry_targets), zero);
    } else if (c.enters && c.exits) {
      remember(i, 3, pre_image(system, i, c.entry_targets), bdd_retain(mgr, c.exit_targets));
    } else {
      if (c.exits && c.outside)
        remember(i, 4, pre_image(system, i, c.outside_targets), bdd_retain(mgr, c.exit_targets));
      if (c.enters && c.outside)
        remember(i, 5, pre_image(system, i, c.entry_targets), bdd_retain(mgr, c.outside_targets));
      c.release();
      continue;
    }
    c.release();
    break;  // kinds 1 to 3 end the scan at once
  }
  bdd_free(mgr, outside);
  *kind = found_kind;
  *add1 = first;
  *add2 = second;
  return found;
}

lsList region_crossing_violations(ts *system, bdd_handle states, int with_sets) {
  bdd_mgr *mgr = manager();
  bdd_handle zero = bdd_const_zero(mgr);
  bdd_handle outside = kvn_bdd_and_not(mgr, states, system->reachable);
  lsList list = lsCreate();
  for (int i = 0; i < system->n_events; ++i) {
    crossing c = test_event(system, i, states, outside, true);
    if (!c.enters && !c.exits) {
      c.release();
      continue;
    }
    // Entry sources are needed by kinds 2, 3 and 5.
    bdd_handle entry_sources = zero;
    if (with_sets && c.enters && (c.inside || c.exits || c.outside))
      entry_sources = pre_image(system, i, c.entry_targets);
    auto set = [&](bdd_handle f) { return with_sets ? bdd_retain(mgr, f) : zero; };
    if (c.exits && c.inside) crossing_violation_add(list, i, 1, set(c.exit_targets), zero);
    if (c.enters && c.inside) crossing_violation_add(list, i, 2, set(entry_sources), zero);
    if (c.enters && c.exits) crossing_violation_add(list, i, 3, set(entry_sources), set(c.exit_targets));
    if (c.exits && c.outside) {
      bdd_handle sources = with_sets ? pre_image(system, i, c.outside_targets) : zero;
      crossing_violation_add(list, i, 4, sources, set(c.exit_targets));
    }
    if (c.enters && c.outside) crossing_violation_add(list, i, 5, set(entry_sources), set(c.outside_targets));
    bdd_free(mgr, entry_sources);
    c.release();
  }
  bdd_free(mgr, outside);
  lsSortItems(list, crossing_violation_compare_kind);
  return list;
}

int crossing_violation_compare_kind(lsGeneric a, lsGeneric b) {
  const int x = static_cast<crossing_violation *>(a)->kind;
  const int y = static_cast<crossing_violation *>(b)->kind;
  return x < y ? -1 : (x > y ? 1 : 0);
}

int crossing_violation_compare_event(lsGeneric a, lsGeneric b) {
  const int x = static_cast<crossing_violation *>(a)->event;
  const int y = static_cast<crossing_violation *>(b)->event;
  return x < y ? -1 : (x > y ? 1 : 0);
}

// ---------------------------------------------------------------- shared helpers

int regions_list_length(lsList list) { return list != nullptr ? lsLength(list) : 0; }

std::vector<int> regions_events_of(lsList list) {
  std::vector<int> events;
  if (list == nullptr) return events;
  lsCursor gen;
  lsGeneric item;
  lsForeachItem(list, gen, item) events.push_back(regions_event_at(item));
  return events;
}

bool regions_list_has_event(lsList list, int e) {
  for (int other : regions_events_of(list))
    if (other == e) return true;
  return false;
}
