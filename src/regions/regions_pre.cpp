// Pre-region generation: for every event the minimal regions that contain
// its excitation region (its pre-regions), found by a breadth-first
// expansion of candidate sets repaired violation by violation, with label
// and GER splitting of the ts where no set of regions is tight enough; then
// the post-regions (the minimal regions containing each switching region).
//
// Ownership: the candidate queue, minimal_regions, selfloop_regions and the
// region records own their references; the events' pre_regions and
// post_regions borrow theirs (the same handles that minimal_regions,
// selfloop_regions or the records hold).
//
// Choices:
// - minimal_regions is ordered by regions_compare_handles, a canonical order
//   of the functions (by the variable order, compared along their graphs),
//   not by addresses, so that the place order is the same on every run.
// - A cycle restarts at e + 1 only when the turn's splitting made new
//   events; a turn whose splitting changed nothing (no candidate, a set
//   without violations) goes on as a failed turn, freeing its explored
//   non-regions, and the closure check at the end reports the event.
// - The violation sets of explored candidates are released as soon as
//   their exploration is over (also beyond the depth limit) and nulled in
//   the records: only their events are read afterwards.
// - A set that must be entered as a minimal region but already has a
//   record (step 11, er found earlier) reuses that record.
// - The table found at the start of generation (ts_free_all_event_caches
//   makes one) has its records freed before the new empty table is made.
// - An event that is never enabled (empty er) is passed over in the cycle
//   as a closed one: a search from the empty set would enter the empty set
//   as a minimal region, which then keeps other events from closure.
//
// Exports: regions_generate_pre, regions_post, regions_expand,
// regions_add_minimal, regions_explore_candidate, regions_collect_pre,
// regions_add_smaller, region_keeps_selfloops, regions_compare_handles,
// kvn_regions_eliminated.
#include <deque>
#include <string>
#include <utility>

#include "regions/regions.h"
#include "shell/shell.h"

int kvn_regions_eliminated = 0;

namespace {

bdd_mgr *manager() { return kvn_bdd_mgr; }

region *record_of(ts *system, bdd_handle states) {
  void *value = nullptr;
  if (system->region_table == nullptr || !st_lookup(system->region_table, states, &value)) return nullptr;
  return static_cast<region *>(value);
}

bool has_record(ts *system, bdd_handle states) { return record_of(system, states) != nullptr; }

lsGeneric index_item(int e) { return st_int_key(e); }

// f := f AND g, keeping f an own reference.
void intersect_into(bdd_handle *f, bdd_handle g) {
  bdd_handle meet = bdd_conjunction(manager(), *f, g);
  bdd_free(manager(), *f);
  *f = meet;
}

// Sets pre_mark in the records of the sets of a list.
void mark_known(ts *system, lsList sets) {
  lsCursor gen;
  bdd_handle set;
  lsForeachItem(sets, gen, set) {
    region *record = record_of(system, set);
    if (record != nullptr) record->pre_mark = 1;
  }
}

// Counts a known region that loses its minimality.
void count_eliminated(ts *system, bdd_handle set, const char *text) {
  region *record = record_of(system, set);
  if (record == nullptr) return;
  record->minimal = 0;
  if (record->pre_mark == 1) {
    ++kvn_regions_eliminated;
    kvn_log(2, "%s", text);
  }
}

// A fresh empty list in *slot (the old one destroyed, items borrowed).
void renew_list(lsList *slot) {
  if (*slot != nullptr) lsDestroy(*slot, nullptr);
  *slot = lsCreate();
}

// A canonical order of two functions: by the position of their top
// variables, then the then-cofactors, then the else-cofactors; constants:
// zero before every function, one after. Recursion depth is bounded by the
// number of variables.
int compare_functions(bdd_mgr *mgr, bdd_handle f, bdd_handle g) {
  if (f == g) return 0;
  const int pf = bdd_if_position(mgr, f);
  const int pg = bdd_if_position(mgr, g);
  if (pf < 0 || pg < 0) {
    auto rank = [&](bdd_handle h, int position) {
      if (position >= 0) return 1;
      return h == bdd_const_zero(mgr) ? 0 : 2;
    };
    const int rf = rank(f, pf), rg = rank(g, pg);
    return rf < rg ? -1 : (rf > rg ? 1 : 0);
  }
  if (pf != pg) return pf < pg ? -1 : 1;
  bdd_handle f1 = bdd_then(mgr, f), g1 = bdd_then(mgr, g);
  int result = compare_functions(mgr, f1, g1);
  bdd_free(mgr, f1);
  bdd_free(mgr, g1);
  if (result != 0) return result;
  bdd_handle f0 = bdd_else(mgr, f), g0 = bdd_else(mgr, g);
  result = compare_functions(mgr, f0, g0);
  bdd_free(mgr, f0);
  bdd_free(mgr, g0);
  return result;
}

// Step 2 of the generation under -p.
void break_pure_net(ts *system) {
  bdd_mgr *mgr = manager();
  for (int e = 0; e < system->n_events; ++e) {
    if (ts_event_er(system, e) != system->reachable) continue;
    kvn_log(1, "Breaking ER (event %s is always enabled)", regions_event_text(system, e).c_str());
    ts_split_selfloop_event(system, e);
  }
  ts_free_all_event_caches(system);
  bdd_handle identity = bdd_const_one(mgr);
  auto keep_equal = [&](bdd_handle x, bdd_handle y) {
    bdd_handle same = bdd_equivalence(mgr, x, y);
    intersect_into(&identity, same);
    bdd_free(mgr, same);
  };
  for (int k = 0; system->x_vars != nullptr && system->x_vars[k] != nullptr; ++k) {
    keep_equal(system->x_vars[k], system->y_vars[k]);
  }
  if (system->encoded && system->sig_x_vars != nullptr) {
    for (int k = 0; system->sig_x_vars[k] != nullptr; ++k) keep_equal(system->sig_x_vars[k], system->sig_y_vars[k]);
  }
  for (int e = 0; e < system->n_events; ++e) {
    if (system->firing[e] != nullptr && regions_sets_meet(system->firing[e], identity)) {
      kvn_fatal("cannot generate a pure PN with self-loop transitions");
    }
  }
  bdd_free(mgr, identity);
}

// Frees the records of the region table with a walk callback.
void free_records(ts *system, st_retval (*callback)(const void *, void *, void *)) {
  if (system->region_table != nullptr) st_foreach(system->region_table, callback, nullptr);
}

// Steps 10 to 15 of one event's turn after the pre-regions are known.
// Returns true when the cycle restarts at e + 1 (the ts changed).
bool repair_event(ts *system, int e, bdd_handle er, bdd_handle sr, bdd_handle accumulator, bool *closed);

}  // namespace

// ---------------------------------------------------------------- set lists

void regions_collect_pre(lsList list, lsList pre, bdd_handle inner, bdd_handle excluded, bdd_handle *accumulator) {
  lsCursor gen;
  bdd_handle set;
  lsForeachItem(list, gen, set) {
    if (!regions_set_implies(inner, set)) continue;
    if (excluded != nullptr && regions_sets_meet(set, excluded)) continue;
    lsNewEnd(pre, set, LS_NH);
    intersect_into(accumulator, set);
  }
}

void regions_add_smaller(lsList list, bdd_handle set) {
  lsCursor gen = lsStart(list);
  lsGeneric item;
  while (lsNext(gen, &item, LS_NH) == LS_OK) {
    if (regions_set_implies(set, static_cast<bdd_handle>(item))) lsDelBefore(gen, &item);
  }
  lsFinish(gen);
  lsNewEnd(list, set, LS_NH);
}

int region_keeps_selfloops(ts *system, bdd_handle inner, bdd_handle outer) {
  if (!regions_set_implies(inner, outer)) return 0;
  if (kvn_opts.min) return 1;
  for (int e = 0; e < system->n_events; ++e) {
    bdd_handle er = ts_event_er(system, e);
    bdd_handle sr = ts_event_sr(system, e);
    if (regions_set_implies(er, outer) && regions_set_implies(sr, outer)) {
      if (!regions_set_implies(er, inner) || !regions_set_implies(sr, inner)) return 0;
    }
  }
  return 1;
}

int regions_compare_handles(lsGeneric a, lsGeneric b) {
  return compare_functions(manager(), static_cast<bdd_handle>(a), static_cast<bdd_handle>(b));
}

// ---------------------------------------------------------------- minimality

int regions_add_minimal(ts *system, bdd_handle set) {
  bdd_mgr *mgr = manager();
  std::deque<bdd_handle> to_do;
  lsCursor gen = lsStart(system->minimal_regions);
  lsGeneric item;
  while (lsNext(gen, &item, LS_NH) == LS_OK) {
    bdd_handle member = static_cast<bdd_handle>(item);
    if (member == set) {
      lsFinish(gen);
      for (bdd_handle f : to_do) bdd_free(mgr, f);
      return 0;
    }
    if (regions_set_implies(member, set)) {
      lsFinish(gen);
      region *record = record_of(system, set);
      if (record != nullptr) record->minimal = 0;
      for (bdd_handle f : to_do) bdd_free(mgr, f);
      return 0;
    }
    if (regions_set_implies(set, member)) {
      bdd_handle rest = kvn_bdd_and_not(mgr, set, member);
      if (!has_record(system, rest)) {
        region_new_minimal(system, rest);
        to_do.push_back(rest);
      } else {
        bdd_free(mgr, rest);
      }
      lsDelBefore(gen, &item);
      count_eliminated(system, member, "<Non-minimal pre-region eliminated>");
      bdd_free(mgr, member);
    }
  }
  lsFinish(gen);
  lsNewEnd(system->minimal_regions, bdd_retain(mgr, set), LS_NH);
  for (bdd_handle rest : to_do) {
    regions_add_minimal(system, rest);
    bdd_free(mgr, rest);
  }
  gen = lsEnd(system->minimal_regions);
  int found = 0;
  while (lsPrev(gen, &item, LS_NH) == LS_OK) {
    if (static_cast<bdd_handle>(item) == set) {
      found = 1;
      break;
    }
  }
  lsFinish(gen);
  return found;
}

// ---------------------------------------------------------------- expansion

namespace {

// Self-loop mode of the expansion for a region S: 1 when S survives the
// comparison with the self-loop regions (and is appended to them).
bool keep_selfloop_region(ts *system, bdd_handle set) {
  bdd_mgr *mgr = manager();
  lsCursor gen = lsStart(system->selfloop_regions);
  lsGeneric item;
  while (lsNext(gen, &item, LS_NH) == LS_OK) {
    bdd_handle known = static_cast<bdd_handle>(item);
    if (known == set) {
      lsFinish(gen);
      return false;
    }
    if (region_keeps_selfloops(system, known, set)) {
      lsFinish(gen);
      region *record = record_of(system, set);
      if (record != nullptr) record->minimal = 0;
      return false;
    }
    if (region_keeps_selfloops(system, set, known)) {
      lsDelBefore(gen, &item);
      count_eliminated(system, known, "<Non-minimal self-loop eliminated>");
      bdd_free(mgr, known);
    }
  }
  lsFinish(gen);
  lsNewEnd(system->selfloop_regions, bdd_retain(mgr, set), LS_NH);
  return true;
}

}  // namespace

void regions_expand(ts *system, bdd_handle start, bdd_handle forbidden, lsList pre, bdd_handle er,
                    bdd_handle *accumulator, int selfloop_mode) {
  bdd_mgr *mgr = manager();
  std::deque<std::pair<bdd_handle, int>> queue;
  queue.emplace_back(bdd_retain(mgr, start), 0);
  auto enqueue = [&](bdd_handle set, bdd_handle add1, bdd_handle add2, int scan) {
    bdd_handle grown = bdd_disjunction(mgr, set, add1);
    if (add2 != nullptr) {
      bdd_handle more = bdd_disjunction(mgr, grown, add2);
      bdd_free(mgr, grown);
      grown = more;
    }
    queue.emplace_back(grown, scan);
  };
  while (!queue.empty() && (kvn_opts.all || *accumulator != er)) {
    auto [set, after] = queue.front();
    queue.pop_front();
    bool drop = false;
    if (!kvn_opts.all && *accumulator != bdd_const_one(mgr) && regions_set_implies(*accumulator, set)) drop = true;
    if (!drop && forbidden != nullptr && regions_sets_meet(set, forbidden)) drop = true;
    if (!drop && has_record(system, set)) drop = true;
    if (!drop) {
      lsCursor gen;
      bdd_handle known;
      lsForeachItem(pre, gen, known) {
        if (regions_set_implies(known, set)) {
          drop = true;
          lsFinish(gen);
          break;
        }
      }
      if (drop) region_new(system, set);
    }
    if (drop) {
      bdd_free(mgr, set);
      continue;
    }
    int kind = 0;
    bdd_handle add1 = nullptr, add2 = nullptr;
    int event = region_find_violation(system, set, after, &kind, &add1, &add2);
    if (event >= 0) {
      region_new(system, set);
      switch (kind) {
        case 1:
        case 2:
          enqueue(set, add1, nullptr, event);
          break;
        case 3:
          enqueue(set, add1, add2, event);
          break;
        case 4:
        case 5:
          enqueue(set, add1, nullptr, event);
          enqueue(set, add2, nullptr, event);
          break;
        default:
          kvn_internal_error("Unknown crossing condition");
      }
      bdd_free(mgr, add1);
      bdd_free(mgr, add2);
      bdd_free(mgr, set);
      continue;
    }
    bdd_free(mgr, add1);
    bdd_free(mgr, add2);
    region_new_minimal(system, set);
    bool survives = selfloop_mode ? keep_selfloop_region(system, set) : regions_add_minimal(system, set) != 0;
    if (survives) {
      regions_add_smaller(pre, set);
      intersect_into(accumulator, set);
    }
    bdd_free(mgr, set);
  }
  for (auto &[set, after] : queue) bdd_free(mgr, set);
}

// ---------------------------------------------------------------- candidates

void regions_explore_candidate(ts *system, bdd_handle set, bdd_handle forbidden, bdd_handle bound, int depth) {
  bdd_mgr *mgr = manager();
  if (forbidden != nullptr && regions_sets_meet(set, forbidden)) return;
  if (has_record(system, set)) return;
  if (regions_set_implies(bound, set)) return;
  lsList violations = region_crossing_violations(system, set, 1);
  if (lsLength(violations) == 0) {
    crossing_violation_list_free(violations);
    return;
  }
  region *record = region_new(system, set);
  record->violations = violations;
  auto release_sets = [&](crossing_violation *violation) {
    bdd_free(mgr, violation->add1);
    bdd_free(mgr, violation->add2);
    violation->add1 = nullptr;
    violation->add2 = nullptr;
  };
  lsCursor gen;
  crossing_violation *violation;
  if (depth > kvn_opts.s) {
    lsForeachItem(violations, gen, violation) release_sets(violation);
    return;
  }
  lsForeachItem(violations, gen, violation) {
    auto explore = [&](bdd_handle add1, bdd_handle add2) {
      bdd_handle grown = bdd_disjunction(mgr, set, add1);
      if (add2 != nullptr) {
        bdd_handle more = bdd_disjunction(mgr, grown, add2);
        bdd_free(mgr, grown);
        grown = more;
      }
      regions_explore_candidate(system, grown, forbidden, bound, depth + 1);
      bdd_free(mgr, grown);
    };
    switch (violation->kind) {
      case 4:
      case 5:
        explore(violation->add1, nullptr);
        explore(violation->add2, nullptr);
        break;
      case 1:
      case 2:
      case 3:
        explore(violation->add1, violation->add2);
        break;
      default:
        kvn_internal_error("Unknown crossing condition");
    }
    release_sets(violation);
  }
}

// ---------------------------------------------------------------- generation

namespace {

// Step 12 under -fc: prunes the pre-regions that other events share; the
// new intersection goes to *meet.
void prune_free_choice(ts *system, int e, lsList pre, bdd_handle *meet) {
  bdd_handle er = ts_event_er(system, e);
  lsCursor gen = lsStart(pre);
  lsGeneric item;
  while (lsNext(gen, &item, LS_NH) == LS_OK) {
    bdd_handle place = static_cast<bdd_handle>(item);
    for (int i = 0; i < system->n_events; ++i) {
      if (i == e) continue;
      bdd_handle other = ts_event_er(system, i);
      if (kvn_opts.extended && other == er) continue;
      if (other == place && er == place) continue;
      if (regions_set_implies(other, place)) {
        if (lsLength(pre) > 1) lsDelBefore(gen, &item);
        break;
      }
    }
  }
  lsFinish(gen);
  bdd_free(manager(), *meet);
  *meet = regions_intersection(pre);
}

bool repair_event(ts *system, int e, bdd_handle er, bdd_handle sr, bdd_handle accumulator, bool *closed) {
  bdd_mgr *mgr = manager();
  lsList pre = system->events[e].pre_regions;
  const int events_at_start = system->n_events;
  *closed = false;
  kvn_log(1, "**************** Pre-regions = %d", lsLength(pre));
  // Step 10: no pre-region at all: split e along the first minimal region
  // it meets.
  if (lsLength(pre) == 0) {
    lsCursor gen;
    bdd_handle set;
    bdd_handle meeting = nullptr;
    lsForeachItem(system->minimal_regions, gen, set) {
      if (regions_sets_meet(set, er)) {
        meeting = bdd_retain(mgr, set);
        lsFinish(gen);
        break;
      }
    }
    if (meeting != nullptr) {
      ts_split_event(system, meeting, e, bdd_const_one(mgr));
      bdd_free(mgr, meeting);
      ts_free_all_event_caches(system);
      return true;
    }
  }
  // Step 11: the excitation region itself may be a region.
  bdd_handle meet = bdd_retain(mgr, accumulator);
  if (lsLength(pre) == 0 && !kvn_opts.p) {
    int kind = 0;
    bdd_handle add1 = nullptr, add2 = nullptr;
    int event = region_find_violation(system, er, 0, &kind, &add1, &add2);
    bdd_free(mgr, add1);
    bdd_free(mgr, add2);
    if (event < 0) {
      region *record = record_of(system, er);
      if (record == nullptr) {
        region_new_minimal(system, er);
      } else {
        record->is_region = 1;
        record->minimal = 1;
      }
      regions_add_minimal(system, er);
      regions_add_smaller(pre, er);
      bdd_free(mgr, meet);
      meet = bdd_retain(mgr, er);
    }
  }
  if (kvn_opts.fc) prune_free_choice(system, e, pre, &meet);
  // Step 13: still no pre-region: split by GERs or labels.
  if (lsLength(pre) == 0) {
    if (ts_split_event_ger_regions(system, e, meet)) {
      bdd_free(mgr, meet);
      ts_free_all_event_caches(system);
      return true;
    }
    if (!ts_split_gers_by_set(system, er) && ts_split_labels_by_set(system, er) == 0) {
      ts_split_selfloop_event(system, e);
    }
    if (system->n_events != events_at_start) ts_free_all_event_caches(system);
  }
  // Step 14: closed.
  if (system->n_events == events_at_start && meet == er) {
    free_records(system, region_free_unless_region);
    kvn_log(2, "  ==> %d sets of states (%d pre-regions)", kvn_regions_explored, lsLength(pre));
    bdd_free(mgr, meet);
    *closed = true;
    return false;
  }
  // Step 15: split along the best candidate.
  kvn_log(2, "  ==> %d sets of states explored: (%d pre-regions)", kvn_regions_explored,
          system->n_events == events_at_start ? lsLength(pre) : 0);
  bdd_handle current_er = system->n_events == events_at_start ? bdd_retain(mgr, er)
                                                               : bdd_retain(mgr, ts_event_er(system, e));
  if (ts_split_event_ger_regions(system, e, meet)) {
    ts_free_all_event_caches(system);
  } else {
    kvn_log(2, "Splitting events ...");
    free_records(system, region_free_entry);
    kvn_regions_explored = 0;
    regions_explore_candidate(system, current_er, kvn_opts.p ? sr : nullptr, meet, 0);
    free_records(system, region_free_if_region);
    regions_split_best_candidate(system, current_er, meet);
    ts_free_all_event_caches(system);
  }
  bdd_free(mgr, current_er);
  bdd_free(mgr, meet);
  if (system->n_events != events_at_start) return true;
  free_records(system, region_free_unless_region);
  return false;
}

}  // namespace

void regions_generate_pre(ts *system) {
  bdd_mgr *mgr = manager();
  if (system->region_table != nullptr) {
    st_foreach(system->region_table, region_free_entry, nullptr);
    st_free_table(system->region_table);
  }
  system->region_table = st_init_table(st_ptrcmp, st_ptrhash);
  if (system->minimal_regions == nullptr) system->minimal_regions = lsCreate();
  if (system->selfloop_regions == nullptr) system->selfloop_regions = lsCreate();
  if (kvn_opts.p) break_pure_net(system);
  kvn_log(1, "Generating pre-regions ...");
  if (system->n_events == 0) return;
  int e = 0;
  int stop = 0;
  for (;;) {
    kvn_log(2, "%s:", regions_event_text(system, e).c_str());
    mark_known(system, system->minimal_regions);
    mark_known(system, system->selfloop_regions);
    kvn_regions_eliminated = 0;
    bool changed = false;
    if (kvn_opts.uc && ts_solve_event_conflicts(system, e) != 0) {
      ts_free_all_event_caches(system);
      changed = true;
    }
    renew_list(&system->events[e].pre_regions);
    lsList pre = system->events[e].pre_regions;
    // An event that is never enabled (concurrency reduction can leave
    // one) needs no pre-region and has nothing to close; searching from its
    // empty excitation region would enter the empty set as a minimal region.
    if (ts_event_er(system, e) == bdd_const_zero(mgr)) {
      e = (e + 1) % system->n_events;
      if (changed)
        stop = e;
      else if (e == stop)
        break;
      continue;
    }
    bdd_handle accumulator = bdd_const_one(mgr);
    bdd_handle er = bdd_retain(mgr, ts_event_er(system, e));
    bdd_handle sr = bdd_retain(mgr, ts_event_sr(system, e));
    regions_collect_pre(system->minimal_regions, pre, er, kvn_opts.p ? sr : nullptr, &accumulator);
    if (!kvn_opts.p) regions_collect_pre(system->selfloop_regions, pre, er, nullptr, &accumulator);
    kvn_regions_explored = lsLength(pre);
    if (!regions_sets_meet(er, sr)) regions_expand(system, er, sr, pre, er, &accumulator, 0);
    if (!kvn_opts.p && accumulator != er) {
      kvn_log(2, "Searching for self-loops...");
      bdd_handle start = bdd_disjunction(mgr, er, sr);
      regions_expand(system, start, nullptr, pre, er, &accumulator, 1);
      bdd_free(mgr, start);
    }
    int next = (e + 1) % system->n_events;
    bool restart = false;
    bool closed = false;
    if (!kvn_opts.noec) restart = repair_event(system, e, er, sr, accumulator, &closed);
    bdd_free(mgr, accumulator);
    bdd_free(mgr, er);
    bdd_free(mgr, sr);
    if (restart) {
      e = stop = (e + 1) % system->n_events;
      continue;
    }
    e = next;
    if (closed && (changed || kvn_regions_eliminated != 0)) {
      stop = e;
      continue;
    }
    if (e == stop) break;
  }
  // Steps 5 to 8: the final lists.
  free_records(system, region_free_unless_minimal);
  lsGeneric item;
  while (lsDelBegin(system->selfloop_regions, &item) == LS_OK) lsNewEnd(system->minimal_regions, item, LS_NH);
  lsSortItems(system->minimal_regions, regions_compare_handles);
  lsDropRepeats(system->minimal_regions, regions_compare_handles, kvn_bdd_free_item);
  lsCursor gen;
  bdd_handle set;
  lsForeachItem(system->minimal_regions, gen, set) {
    region *record = record_of(system, set);
    if (record == nullptr) kvn_internal_error("Region not found in table");
    renew_list(&record->out_events);
  }
  for (int i = 0; i < system->n_events; ++i) {
    renew_list(&system->events[i].pre_regions);
    bdd_handle er = ts_event_er(system, i);
    if (er == bdd_const_zero(mgr)) continue;
    lsForeachItem(system->minimal_regions, gen, set) {
      if (!regions_set_implies(er, set)) continue;
      lsNewEnd(system->events[i].pre_regions, set, LS_NH);
      lsNewEnd(record_of(system, set)->out_events, index_item(i), LS_NH);
    }
  }
}

void regions_post(ts *system) {
  bdd_mgr *mgr = manager();
  kvn_log(1, "Calculating post-regions ...");
  lsCursor gen;
  bdd_handle set;
  lsForeachItem(system->minimal_regions, gen, set) {
    region *record = record_of(system, set);
    if (record == nullptr) kvn_internal_error("Region not found in table");
    renew_list(&record->in_events);
  }
  for (int i = 0; i < system->n_events; ++i) {
    renew_list(&system->events[i].post_regions);
    if (ts_event_er(system, i) == bdd_const_zero(mgr)) continue;
    bdd_handle sr = ts_event_sr(system, i);
    lsForeachItem(system->minimal_regions, gen, set) {
      if (!regions_set_implies(sr, set)) continue;
      lsNewEnd(system->events[i].post_regions, set, LS_NH);
      lsNewEnd(record_of(system, set)->in_events, index_item(i), LS_NH);
    }
  }
}
