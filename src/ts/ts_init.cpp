// Event relations, caches, re-initialisation and reference retake of the
// transition system: ts_initialize completes a freshly built ts (counts,
// event_names, associations, per-event relations, region lists);
// ts_build_event_relation derives an event's forward and backward parts
// from its firing relation; the cache operations forget or release what the
// region operators computed; ts_retain_core_bdds takes back, after the
// wholesale reference reset, the BDDs the ts keeps and forgets the rest;
// ts_reinitialize rebuilds associations and relations.
//
// Choices: superseded association ids are released once their successors
// exist; the variable lists of an event relation are sized by the state
// variables (no fixed capacity).
//
// Exports: ts_initialize, ts_reinitialize, ts_build_event_relation,
// ts_reset_event_caches, ts_free_event_caches, ts_retain_core_bdds,
// trigger_entry_free, ts_build_associations, ts_forget_part,
// ts_forget_relation_memo.
#include <string>
#include <vector>

#include "gatelib/gatelib.h"
#include "shell/shell.h"
#include "ts/ts_int.h"

namespace {

bdd_mgr *manager() { return kvn_bdd_mgr; }

// Releases one BDD of a record and forgets it.
void release(bdd_handle *slot) {
  if (*slot != nullptr) bdd_free(manager(), *slot);
  *slot = nullptr;
}

void release_region(void *arg, bdd_handle region) { bdd_free(static_cast<bdd_mgr *>(arg), region); }

// The present, next and third variables of the state (marking bits, then
// the signal variables when encoded), in order.
struct state_vars {
  std::vector<bdd_handle> x, y, z;
};

state_vars collect_state_vars(const ts *system, bool with_signals) {
  state_vars vars;
  for (int k = 0; k < system->n_marking_vars; ++k) {
    vars.x.push_back(system->x_vars[k]);
    vars.y.push_back(system->y_vars[k]);
    vars.z.push_back(system->z_vars[k]);
  }
  if (with_signals) {
    for (int k = 0; k < system->n_signal_vars; ++k) {
      if (system->sig_x_vars[k] == nullptr) continue;
      vars.x.push_back(system->sig_x_vars[k]);
      vars.y.push_back(system->sig_y_vars[k]);
      vars.z.push_back(system->sig_z_vars[k]);
    }
  }
  return vars;
}

// A variable-set association of a list (null-terminated here).
int variable_set(std::vector<bdd_handle> vars) {
  vars.push_back(nullptr);
  return bdd_assoc_create(manager(), vars.data(), 0);
}

// A renaming association: each from[k] replaced by to[k]; with `both`, each
// to[k] by from[k] as well (a simultaneous exchange).
int renaming(const std::vector<bdd_handle> &from, const std::vector<bdd_handle> &to, bool both, size_t count) {
  std::vector<bdd_handle> pairs;
  for (size_t k = 0; k < count; ++k) {
    pairs.push_back(from[k]);
    pairs.push_back(to[k]);
    if (both) {
      pairs.push_back(to[k]);
      pairs.push_back(from[k]);
    }
  }
  pairs.push_back(nullptr);
  pairs.push_back(nullptr);
  return bdd_assoc_create(manager(), pairs.data(), 1);
}

// Records a new association id, releasing the one it supersedes.
void replace_assoc(int *slot, int id) {
  int old = *slot;
  *slot = id;
  if (old >= 0) bdd_free_assoc(manager(), old);
}

}  // namespace

// ---------------------------------------------------------------- associations

void ts_build_associations(ts *system) {
  const state_vars all = collect_state_vars(system, system->encoded != 0);
  const size_t n_all = all.x.size();
  const size_t n_marking = static_cast<size_t>(system->n_marking_vars);
  // Every id is made before any old one is released, so that an unchanged
  // association is shared rather than rebuilt.
  const std::vector<bdd_handle> marking_x(all.x.begin(), all.x.begin() + static_cast<std::ptrdiff_t>(n_marking));
  const int ids[13] = {
      variable_set(all.x),
      variable_set(all.y),
      variable_set(all.z),
      renaming(all.x, all.y, false, n_all),
      renaming(all.y, all.x, false, n_all),
      renaming(all.x, all.z, false, n_all),
      renaming(all.z, all.x, false, n_all),
      renaming(all.y, all.z, false, n_all),
      renaming(all.z, all.y, false, n_all),
      renaming(all.x, all.y, true, n_marking),
      renaming(all.x, all.z, true, n_marking),
      renaming(all.y, all.z, true, n_marking),
      variable_set(marking_x),
  };
  int *slots[13] = {&system->assoc_x,      &system->assoc_y,       &system->assoc_z,      &system->assoc_x_to_y,
                    &system->assoc_y_to_x, &system->assoc_x_to_z,  &system->assoc_z_to_x, &system->assoc_y_to_z,
                    &system->assoc_z_to_y, &system->assoc_swap_xy, &system->assoc_swap_xz, &system->assoc_swap_yz,
                    &system->assoc_marking_x};
  for (int i = 0; i < 13; ++i) replace_assoc(slots[i], ids[i]);
}

// ---------------------------------------------------------------- parts

void ts_forget_part(tr_part *part) {
  if (part == nullptr) return;
  if (part->ndisj >= 2) {
    for (int i = 0; i < part->ndisj; ++i) ts_forget_part(part->children[i]);
    FREE(part->children);
  }
  FREE(part);
}

// ---------------------------------------------------------------- relation memo

// The parts made for recent firing relations, all under one set of
// conditions: the reachable set (the care set of the parts), the state
// variables read, the toggling option and the variable order (the
// simplification inside the care set follows the order). A change of any
// of them empties the memo. Every handle holds one reference, so a firing
// relation's handle cannot stand for another function while it is listed.
struct ts_relation_memo {
  struct entry {
    bdd_handle firing;
    tr_part *forward;
    tr_part *backward;
  };
  bdd_handle reachable = nullptr;
  std::vector<bdd_handle> xs, ys;
  bool toggling = false;
  long exchanges = -1;
  long var_count = -1;
  std::vector<entry> entries;
};

namespace {

void release_entries(bdd_mgr *mgr, ts_relation_memo *memo) {
  for (ts_relation_memo::entry &entry : memo->entries) {
    bdd_free(mgr, entry.firing);
    tr_part_free(mgr, entry.forward);
    tr_part_free(mgr, entry.backward);
  }
  memo->entries.clear();
}

// The memo of the ts under the present conditions (emptied when they
// changed since its entries were made).
ts_relation_memo *relation_memo(ts *system, const std::vector<bdd_handle> &xs, const std::vector<bdd_handle> &ys) {
  bdd_mgr *mgr = manager();
  if (system->relation_memo == nullptr) system->relation_memo = new ts_relation_memo;
  ts_relation_memo *memo = system->relation_memo;
  const bdd_stats stats = bdd_get_stats(mgr);
  const bool toggling = !kvn_opts.notog;
  if (memo->reachable == system->reachable && memo->xs == xs && memo->ys == ys && memo->toggling == toggling &&
      memo->exchanges == stats.level_exchanges && memo->var_count == stats.var_count) {
    // Entries of firing relations no event has any more are dropped now
    // and then.
    if (memo->entries.size() <= 2 * static_cast<size_t>(system->n_events) + 8) return memo;
  }
  release_entries(mgr, memo);
  if (memo->reachable != nullptr) bdd_free(mgr, memo->reachable);
  memo->reachable = system->reachable != nullptr ? bdd_retain(mgr, system->reachable) : nullptr;
  memo->xs = xs;
  memo->ys = ys;
  memo->toggling = toggling;
  memo->exchanges = stats.level_exchanges;
  memo->var_count = stats.var_count;
  return memo;
}

const ts_relation_memo::entry *find_entry(const ts_relation_memo *memo, bdd_handle firing) {
  for (const ts_relation_memo::entry &entry : memo->entries)
    if (entry.firing == firing) return &entry;
  return nullptr;
}

}  // namespace

void ts_forget_relation_memo(ts *system) {
  ts_relation_memo *memo = system->relation_memo;
  if (memo == nullptr) return;
  for (ts_relation_memo::entry &entry : memo->entries) {
    ts_forget_part(entry.forward);
    ts_forget_part(entry.backward);
  }
  delete memo;
  system->relation_memo = nullptr;
}

// ---------------------------------------------------------------- event relations

void ts_build_event_relation(ts *system, int e) {
  bdd_mgr *mgr = manager();
  tr_part_free(mgr, system->fwd_parts[e]);
  tr_part_free(mgr, system->bwd_parts[e]);
  system->fwd_parts[e] = nullptr;
  system->bwd_parts[e] = nullptr;
  tr_part_free(mgr, system->fwd_all);
  tr_part_free(mgr, system->bwd_all);
  tr_part_free(mgr, system->input_closure);
  system->fwd_all = nullptr;
  system->bwd_all = nullptr;
  system->input_closure = nullptr;

  bdd_handle firing = system->firing[e];
  if (firing == nullptr) return;

  // The present variables the event may change and the next variables it
  // never changes.
  std::vector<bdd_handle> xs;
  std::vector<bdd_handle> ys;
  for (int j = 0; j < system->n_marking_vars; ++j) {
    xs.push_back(system->x_vars[j]);
    ys.push_back(system->y_vars[j]);
  }
  if (system->encoded) {
    lsCursor gen;
    astg_signal *signal;
    lsForeachItem(system->signals, gen, signal) {
      if (signal->enc_state == 0 || signal->var_index < 0 || signal->var_index >= system->n_signal_vars) continue;
      xs.push_back(system->sig_x_vars[signal->var_index]);
      ys.push_back(system->sig_y_vars[signal->var_index]);
    }
  }
  ts_relation_memo *memo = relation_memo(system, xs, ys);
  if (const ts_relation_memo::entry *made = find_entry(memo, firing)) {
    system->fwd_parts[e] = tr_part_copy(mgr, made->forward);
    system->bwd_parts[e] = tr_part_copy(mgr, made->backward);
    return;
  }

  // A bit is unchanged when the firing relation implies x XNOR x^, that is
  // when it has no move that changes it.
  const std::vector<tr_pair_moves> moves = tr_relation_pair_moves(mgr, firing, xs.data(), ys.data(), xs.size());
  std::vector<bdd_handle> changed;
  std::vector<bdd_handle> unchanged;
  for (size_t k = 0; k < xs.size(); ++k) {
    if (moves[k].may_change) {
      changed.push_back(xs[k]);
    } else {
      unchanged.push_back(ys[k]);
    }
  }
  changed.push_back(nullptr);
  unchanged.push_back(nullptr);

  bdd_temp_assoc_set(mgr, unchanged.data(), 0);
  int previous = bdd_assoc(mgr, -1);
  bdd_handle relation = bdd_quantify_exists(mgr, firing);
  bdd_assoc(mgr, previous);

  tr_part *forward = tr_part_from_relation(mgr, relation, changed.data());
  tr_part *backward = tr_reverse(mgr, forward);
  bdd_free(mgr, relation);
  tr_simplify_by_care(mgr, forward, system->reachable);
  tr_simplify_by_care(mgr, backward, system->reachable);
  system->fwd_parts[e] = forward;
  system->bwd_parts[e] = backward;
  memo->entries.push_back({bdd_retain(mgr, firing), tr_part_copy(mgr, forward), tr_part_copy(mgr, backward)});
}

// ---------------------------------------------------------------- caches

ts_event *ts_reset_event_caches(ts *system, int e) {
  ts_event *event = &system->events[e];
  event->er = nullptr;
  event->sr = nullptr;
  for (bdd_handle &cache : event->caches) cache = nullptr;
  event->pre_regions = nullptr;
  event->post_regions = nullptr;
  event->triggers = nullptr;
  event->delay = -1.0;
  if (event->signal != nullptr) astg_signal_forget_regions(event->signal);
  return event;
}

void ts_free_event_caches(ts *system, int e) {
  ts_event *event = &system->events[e];
  release(&event->er);
  release(&event->sr);
  for (bdd_handle &cache : event->caches) release(&cache);
  if (event->pre_regions != nullptr) lsDestroy(event->pre_regions, nullptr);
  if (event->post_regions != nullptr) lsDestroy(event->post_regions, nullptr);
  if (event->triggers != nullptr) lsDestroy(event->triggers, trigger_entry_free);
  event->pre_regions = nullptr;
  event->post_regions = nullptr;
  event->triggers = nullptr;
  if (event->signal != nullptr) astg_signal_release_regions(event->signal, release_region, manager());
  ts_reset_event_caches(system, e);
}

void trigger_entry_free(void *item) {
  trigger_entry *entry = static_cast<trigger_entry *>(item);
  if (entry == nullptr) return;
  if (entry->arcs != nullptr) lsDestroy(entry->arcs, nullptr);
  FREE(entry);
}

// ---------------------------------------------------------------- initialisation

void ts_free_event_names(st_table *table) {
  if (table == nullptr) return;
  st_generator *gen;
  const void *key;
  void *value;
  st_foreach_item(table, gen, &key, &value) {
    char *text = const_cast<char *>(static_cast<const char *>(key));
    FREE(text);
  }
  st_free_table(table);
}

namespace {

// Every label text to the largest instance index in use with it.
st_table *make_event_names(const ts *system) {
  st_table *table = st_init_table(st_strcmp, st_string_hash);
  for (int e = 0; e < system->n_events; ++e) {
    const ts_event &event = system->events[e];
    std::string text = ts_label_text(event.signal, event.type);
    int known = 0;
    if (st_lookup_int(table, text.c_str(), &known)) {
      if (known < event.index) st_insert(table, text.c_str(), st_int_key(event.index));
    } else {
      st_insert(table, util_strsav(text.c_str()), st_int_key(event.index));
    }
  }
  return table;
}

tr_part **new_part_array(int n_events) {
  tr_part **parts = ALLOC(tr_part *, n_events + 1);
  for (int e = 0; e <= n_events; ++e) parts[e] = nullptr;
  return parts;
}

}  // namespace

void ts_initialize(ts *system) {
  kvn_log(1, "Initializing the TS ...");
  int n_marking = 0;
  while (system->x_vars != nullptr && system->x_vars[n_marking] != nullptr) ++n_marking;
  system->n_marking_vars = n_marking;
  if (!system->encoded) system->n_signal_vars = 0;
  system->n_state_vars = n_marking + (system->encoded ? system->n_signal_vars : 0);

  ts_free_event_names(system->event_names);
  system->event_names = make_event_names(system);

  ts_build_associations(system);

  FREE(system->fwd_parts);
  FREE(system->bwd_parts);
  system->fwd_parts = new_part_array(system->n_events);
  system->bwd_parts = new_part_array(system->n_events);
  system->fwd_all = nullptr;
  system->bwd_all = nullptr;
  system->input_closure = nullptr;

  for (int e = 0; e < system->n_events; ++e) {
    ts_build_event_relation(system, e);
    ts_reset_event_caches(system, e);
    system->events[e].ger_connected = 0;
  }

  system->region_table = nullptr;
  if (system->minimal_regions != nullptr) lsDestroy(system->minimal_regions, nullptr);
  if (system->selfloop_regions != nullptr) lsDestroy(system->selfloop_regions, nullptr);
  system->minimal_regions = lsCreate();
  system->selfloop_regions = lsCreate();
}

void ts_reinitialize(ts *system) {
  kvn_log(1, "Reinitializing the TS ...");
  ts_build_associations(system);
  if (system->fwd_parts == nullptr) system->fwd_parts = new_part_array(system->n_events);
  if (system->bwd_parts == nullptr) system->bwd_parts = new_part_array(system->n_events);
  for (int e = 0; e < system->n_events; ++e) {
    ts_free_event_caches(system, e);
    ts_build_event_relation(system, e);
    ts_reset_event_caches(system, e);
  }
}

// ---------------------------------------------------------------- reference retake

void ts_retain_core_bdds(ts *system) {
  bdd_mgr *mgr = manager();
  if (system->reachable != nullptr) bdd_take_reference(mgr, system->reachable);
  if (system->initial != nullptr) bdd_take_reference(mgr, system->initial);

  // Forgotten, never released: the reset voided their references.
  ts_forget_relation_memo(system);
  system->csc_conflicts = nullptr;
  system->timed_states = nullptr;
  ts_forget_part(system->input_closure);
  ts_forget_part(system->bwd_all);
  ts_forget_part(system->fwd_all);
  system->input_closure = nullptr;
  system->bwd_all = nullptr;
  system->fwd_all = nullptr;

  for (int e = 0; e < system->n_events; ++e) {
    if (system->firing[e] != nullptr) bdd_take_reference(mgr, system->firing[e]);
    if (system->fwd_parts != nullptr) {
      ts_forget_part(system->fwd_parts[e]);
      system->fwd_parts[e] = nullptr;
    }
    if (system->bwd_parts != nullptr) {
      ts_forget_part(system->bwd_parts[e]);
      system->bwd_parts[e] = nullptr;
    }
    ts_event *event = &system->events[e];
    event->er = nullptr;
    event->sr = nullptr;
    for (bdd_handle &cache : event->caches) cache = nullptr;
  }

  lsCursor gen;
  astg_signal *signal;
  lsForeachItem(system->signals, gen, signal) astg_signal_forget_regions(signal);

  // The library keeps its functions whenever it holds any: the complex-gate
  // flows read its classes too (an empty or absent library takes nothing).
  gatelib_protect_bdds();
}
