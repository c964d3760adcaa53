// Signal hiding, bisimulation and state minimisation: ts_hide_and_minimize
// hides the signals of the -hide list (and the signals that never fire),
// joins all their events into one silent event, and then either folds the
// silent steps into the visible events (ts_collapse_silent_events) or keeps
// them while merging bisimilar states (ts_bisimulation, ts_minimize_states);
// -mints minimises the folded system by bisimulation as well.
//
// Choices:
// - A hidden signal keeps its name: the record stays in the STG's lists
//   and in the name table, which may still print it.
// - The variables of a hidden encoded signal move to the marking variables
//   when the signal is released from the `signals` list (once per signal);
//   its var_index becomes -1.
// - The bisimulation relations are kept inside the reachable pairs.
// - The representative recursion is memoised per relation node whose top
//   variable is the variable under decision; the table is used for lookups
//   only.
// - Before the bisimulation both the stuttering pairs and the dead events
//   go, even when the first changed something: a silent event whose every
//   step stuttered would otherwise stay in the ts without steps.
//
// Exports: ts_hide_and_minimize, ts_remove_signal, ts_drop_hidden_signals,
//   ts_hidden_signals_to_marking, ts_drop_stuttering, ts_unlist_signal,
//   ts_collapse_silent_events, ts_bisimulation, ts_minimize_states,
//   ts_assign_merged_states, ts_representative_rec, ts_rebuild_event.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "shell/shell.h"
#include "ts/ts_int.h"

namespace {

bdd_mgr *manager() { return kvn_bdd_mgr; }

bool is_zero(bdd_handle f) { return f == nullptr || f == bdd_const_zero(manager()); }

// The event indices of a signal's `events` list, in list order.
std::vector<int> signal_events(const astg_signal *signal) {
  std::vector<int> result;
  if (signal == nullptr || signal->events == nullptr) return result;
  lsCursor gen;
  lsGeneric item;
  lsForeachItem(signal->events, gen, item) result.push_back(ts_item_index(item));
  return result;
}

bool has_no_events(const astg_signal *signal) { return signal->events == nullptr || lsLength(signal->events) == 0; }

// The present, next and third variables of every state bit (marking, then
// signal variables).
struct state_bits {
  std::vector<bdd_handle> x, y, z;
};

state_bits all_state_bits(const ts *system) {
  state_bits bits;
  for (int k = 0; k < system->n_marking_vars; ++k) {
    bits.x.push_back(system->x_vars[k]);
    bits.y.push_back(system->y_vars[k]);
    bits.z.push_back(system->z_vars[k]);
  }
  for (int k = 0; k < system->n_signal_vars; ++k) {
    if (system->sig_x_vars == nullptr || system->sig_x_vars[k] == nullptr) continue;
    bits.x.push_back(system->sig_x_vars[k]);
    bits.y.push_back(system->sig_y_vars[k]);
    bits.z.push_back(system->sig_z_vars[k]);
  }
  return bits;
}

// Id: every state bit keeps its value (new reference).
bdd_handle identity(const ts *system) {
  bdd_mgr *mgr = manager();
  const state_bits bits = all_state_bits(system);
  bdd_handle id = bdd_const_one(mgr);
  for (size_t k = 0; k < bits.x.size(); ++k) ts_and_take(mgr, &id, bdd_equivalence(mgr, bits.x[k], bits.y[k]));
  return id;
}

// A chain of renamings (each taken over the previous result).
bdd_handle rename_chain(bdd_handle f, std::initializer_list<int> assocs) {
  bdd_mgr *mgr = manager();
  bdd_handle result = bdd_retain(mgr, f);
  for (int assoc : assocs) ts_replace(mgr, &result, ts_substitute(assoc, result));
  return result;
}

// EXISTS over the association of (f AND g).
bdd_handle exists_and(int assoc, bdd_handle f, bdd_handle g) {
  bdd_mgr *mgr = manager();
  int previous = bdd_assoc(mgr, assoc);
  bdd_handle result = bdd_relational_product(mgr, f, g);
  bdd_assoc(mgr, previous);
  return result;
}

// F ; G = (EXISTS y (F AND G[y->z][x->y]))[z->y]: a step of F, then of G.
bdd_handle sequence(const ts *system, bdd_handle f, bdd_handle g) {
  bdd_mgr *mgr = manager();
  bdd_handle shifted = rename_chain(g, {system->assoc_y_to_z, system->assoc_x_to_y});
  bdd_handle joined = exists_and(system->assoc_y, f, shifted);
  bdd_handle result = ts_substitute(system->assoc_z_to_y, joined);
  bdd_free(mgr, shifted);
  bdd_free(mgr, joined);
  return result;
}

// The converse of a relation: x and y exchanged.
bdd_handle converse(const ts *system, bdd_handle f) {
  return rename_chain(f, {system->assoc_x_to_z, system->assoc_y_to_x, system->assoc_z_to_y});
}

double states_of(const ts *system, bdd_handle f) { return ts_state_count(f, system->n_state_vars); }

// Grows the event arrays by one entry and returns the new, empty event.
int append_event(ts *system) {
  const int e = system->n_events;
  system->events = REALLOC(ts_event, system->events, e + 1);
  system->firing = REALLOC(bdd_handle, system->firing, e + 2);
  system->fwd_parts = REALLOC(tr_part *, system->fwd_parts, e + 2);
  system->bwd_parts = REALLOC(tr_part *, system->bwd_parts, e + 2);
  std::memset(static_cast<void *>(&system->events[e]), 0, sizeof(ts_event));
  system->events[e].delay = -1.0;
  system->firing[e] = system->firing[e + 1] = nullptr;
  system->fwd_parts[e] = system->fwd_parts[e + 1] = nullptr;
  system->bwd_parts[e] = system->bwd_parts[e + 1] = nullptr;
  system->n_events = e + 1;
  return e;
}

// The silent signal ("i" or the first free "i%d") and its event with the
// firing relation `relation` (taken over).
astg_signal *make_silent_signal(ts *system, bdd_handle relation) {
  std::string name = "i";
  astg_symbol *symbol = nullptr;
  for (int count = 0; signal_table_lookup(name.c_str(), &symbol); ++count) name = "i" + std::to_string(count);
  astg_signal *signal = astg_new_signal(name.c_str(), ASTG_DUMMY);
  signal->init_value = 0;
  signal->hidden = 0;
  signal->enc_state = 0;
  signal->events = lsCreate();
  signal_table_insert(signal->name, astg_new_symbol(ASTG_SYMBOL_SIGNAL, signal));
  lsNewEnd(system->signals, signal, LS_NH);
  lsNewEnd(system->dummies, signal, LS_NH);

  const int e = append_event(system);
  ts_event *event = &system->events[e];
  event->signal = signal;
  event->index = 0;
  event->type = ASTG_NONE;
  event->sig_type = ASTG_DUMMY;
  event->ger_connected = 0;
  event->annotations = lsCreate();
  system->firing[e] = relation;
  lsNewEnd(signal->events, ts_index_item(e), LS_NH);
  if (system->event_names != nullptr) {
    if (st_is_member(system->event_names, signal->name)) {
      st_insert(system->event_names, signal->name, st_int_key(0));
    } else {
      st_insert(system->event_names, util_strsav(signal->name), st_int_key(0));
    }
  }
  ts_build_event_relation(system, e);
  ts_reset_event_caches(system, e);
  return signal;
}

// The list of a class keyword, or null for a signal name.
lsList keyword_list(ts *system, const char *name) {
  if (std::strcmp(name, ".inputs") == 0) return system->inputs;
  if (std::strcmp(name, ".outputs") == 0) return system->outputs;
  if (std::strcmp(name, ".internal") == 0) return system->internals;
  if (std::strcmp(name, ".dummy") == 0) return system->dummies;
  if (std::strcmp(name, ".channels") == 0 || std::strcmp(name, ".external_channels") == 0)
    return system->external_channels;
  if (std::strcmp(name, ".internal_channels") == 0) return system->internal_channels;
  return nullptr;
}

// Steps 1 to 3: marks the hidden signals.
void mark_hidden(ts *system, lsList names) {
  lsCursor gen;
  astg_signal *signal;
  lsForeachItem(system->signals, gen, signal) signal->hidden = signal->type == ASTG_HIDDEN ? 1 : 0;
  char *name;
  lsCursor names_gen;
  if (names != nullptr) {
    lsForeachItem(names, names_gen, name) {
      lsList list = keyword_list(system, name);
      if (list != nullptr) {
        lsForeachItem(list, gen, signal) signal->hidden = 1;
        continue;
      }
      bool found = false;
      lsForeachItem(system->signals, gen, signal) {
        if (signal->name != nullptr && std::strcmp(signal->name, name) == 0) {
          signal->hidden = 1;
          found = true;
          lsFinish(gen);
          break;
        }
      }
      if (!found) std::fprintf(stderr, "Warning: signal %s not in the specification (cannot be hidden).\n", name);
    }
  }
  lsForeachItem(system->signals, gen, signal) {
    if (signal->hidden || !has_no_events(signal)) continue;
    signal->hidden = 1;
    kvn_warning("Signal %s never enabled: removed from specification.", signal->name);
    kvn_warning("Signal type is %d\n", signal->type);
  }
}

// Removes the first occurrence of an item from a list.
void remove_first(lsList list, void *item) {
  if (list == nullptr) return;
  lsCursor gen = lsStart(list);
  lsGeneric data;
  while (lsNext(gen, &data, LS_NH) == LS_OK) {
    if (data == item) {
      lsDelBefore(gen, &data);
      break;
    }
  }
  lsFinish(gen);
}

// Moves the state variables of a hidden encoded signal to the marking
// variables and closes the gap in the signal-variable arrays.
void signal_vars_to_marking(ts *system, astg_signal *hidden, const std::vector<astg_signal *> &owners) {
  const int k = hidden->var_index;
  if (hidden->enc_state == 0 || k < 0 || k >= system->n_signal_vars) return;
  const int m = system->n_marking_vars;
  system->x_vars = REALLOC(bdd_handle, system->x_vars, m + 2);
  system->y_vars = REALLOC(bdd_handle, system->y_vars, m + 2);
  system->z_vars = REALLOC(bdd_handle, system->z_vars, m + 2);
  system->x_vars[m] = system->sig_x_vars[k];
  system->y_vars[m] = system->sig_y_vars[k];
  system->z_vars[m] = system->sig_z_vars[k];
  system->x_vars[m + 1] = system->y_vars[m + 1] = system->z_vars[m + 1] = nullptr;
  system->n_marking_vars = m + 1;
  // The association of the marking variables no longer holds them all: the
  // projection goes through the temporary one until the associations are
  // built again.
  if (system->assoc_marking_x >= 0) bdd_free_assoc(kvn_bdd_mgr, system->assoc_marking_x);
  system->assoc_marking_x = -1;

  const int last = system->n_signal_vars - 1;
  system->sig_x_vars[k] = system->sig_x_vars[last];
  system->sig_y_vars[k] = system->sig_y_vars[last];
  system->sig_z_vars[k] = system->sig_z_vars[last];
  system->sig_x_vars[last] = system->sig_y_vars[last] = system->sig_z_vars[last] = nullptr;
  system->n_signal_vars = last;
  hidden->var_index = -1;
  if (last != k) {
    for (astg_signal *owner : owners) {
      if (owner != hidden && owner->var_index == last) {
        owner->var_index = k;
        break;
      }
    }
  }
}

// The reference reset after a change of the primary data.
void reference_reset(ts *system) { ts_reference_reset(system); }

}  // namespace

// ---------------------------------------------------------------- small services

void ts_rebuild_event(ts *system, int e) {
  ts_replace(manager(), &system->firing[e], bdd_const_zero(manager()));
  ts_free_event_caches(system, e);
  ts_build_event_relation(system, e);
}

void ts_unlist_signal(lsList list1, lsList list2, astg_signal *signal) {
  if (signal == nullptr || !has_no_events(signal)) return;
  remove_first(list1, signal);
  remove_first(list2, signal);
}

int ts_drop_stuttering(ts *system, astg_signal *signal) {
  if (signal == nullptr) return 0;
  bdd_mgr *mgr = manager();
  bdd_handle id = identity(system);
  int changed = 0;
  for (int e : signal_events(signal)) {
    if (system->firing[e] == nullptr) continue;
    bdd_handle moved = kvn_bdd_and_not(mgr, id, system->firing[e]);
    if (moved != system->firing[e]) changed = 1;
    ts_replace(mgr, &system->firing[e], moved);
  }
  bdd_free(mgr, id);
  return changed;
}

void ts_hidden_signals_to_marking(ts *system, lsList list, int release) {
  if (list == nullptr) return;
  std::vector<astg_signal *> owners;
  lsCursor gen;
  astg_signal *signal;
  lsForeachItem(list, gen, signal) owners.push_back(signal);
  std::vector<astg_signal *> hidden;
  for (astg_signal *s : owners) {
    if (s->hidden) hidden.push_back(s);
  }
  for (astg_signal *s : hidden) {
    remove_first(list, s);
    if (!release) continue;
    if (s->events != nullptr) lsDestroy(s->events, nullptr);
    s->events = nullptr;
    signal_vars_to_marking(system, s, owners);
  }
}

void ts_drop_hidden_signals(ts *system) {
  bool any = false;
  lsCursor gen;
  astg_signal *signal;
  lsForeachItem(system->signals, gen, signal) {
    if (signal->hidden) any = true;
  }
  if (!any) return;
  for (lsList list : {system->inputs, system->outputs, system->internals, system->dummies, system->internal_channels,
                      system->external_channels})
    ts_hidden_signals_to_marking(system, list, 0);
  ts_hidden_signals_to_marking(system, system->signals, 1);
  reference_reset(system);
}

// ---------------------------------------------------------------- folding

void ts_collapse_silent_events(ts *system, astg_signal *signal) {
  bdd_mgr *mgr = manager();
  const std::vector<int> silent = signal_events(signal);
  auto is_silent = [&](int e) {
    for (int s : silent)
      if (s == e) return true;
    return false;
  };
  std::vector<bdd_handle> entered;  // states entered by each silent event
  for (int j : silent) entered.push_back(tr_image(mgr, system->fwd_parts[j], system->reachable));

  for (int i = 0; i < system->n_events; ++i) {
    if (is_silent(i) || is_zero(system->firing[i])) continue;
    bool changed = true;
    while (changed) {
      changed = false;
      for (size_t s = 0; s < silent.size(); ++s) {
        const int j = silent[s];
        bdd_handle p = bdd_conjunction(mgr, system->firing[i], entered[s]);
        if (!is_zero(p)) {
          bdd_handle c = sequence(system, system->firing[j], p);
          bdd_handle grown = bdd_disjunction(mgr, system->firing[i], c);
          bdd_free(mgr, c);
          if (grown != system->firing[i]) {
            ts_replace(mgr, &system->firing[i], grown);
            ts_free_event_caches(system, i);
            ts_build_event_relation(system, i);
            changed = true;
          } else {
            bdd_free(mgr, grown);
          }
        }
        bdd_free(mgr, p);
      }
    }
  }
  for (bdd_handle f : entered) bdd_free(mgr, f);

  for (int j : silent) ts_rebuild_event(system, j);
  kvn_log(2, "Initial number of states: %.0f", states_of(system, system->reachable));
  bdd_handle reached = ts_image(system, system->reachable);
  ts_or_in(mgr, &reached, system->initial);
  ts_replace(mgr, &system->reachable, reached);
  for (int e = 0; e < system->n_events; ++e) {
    if (system->firing[e] == nullptr) continue;
    ts_and_in(mgr, &system->firing[e], system->reachable);
    ts_free_event_caches(system, e);
    ts_build_event_relation(system, e);
  }
  kvn_log(2, "Final number of states: %.0f", states_of(system, system->reachable));
  int e = 0;
  while (e < system->n_events) {
    if (is_zero(system->firing[e])) {
      ts_rebuild_event(system, e);
      ts_delete_event(system, e);
    } else {
      ++e;
    }
  }
  if (signal != nullptr) {
    lsCursor gen = lsStart(system->signals);
    lsGeneric data;
    while (lsNext(gen, &data, LS_NH) == LS_OK) {
      if (data == signal) lsDelBefore(gen, &data);
    }
    lsFinish(gen);
  }
}

// ---------------------------------------------------------------- bisimulation

bdd_handle ts_bisimulation(ts *system, astg_signal *signal, int full) {
  bdd_mgr *mgr = manager();
  kvn_log(2, "Calculating bisimilar states ...");
  kvn_log(2, "Calculating descendants ...");
  const int n = system->n_events;
  std::vector<bool> silent(n, false);
  for (int e : signal_events(signal))
    if (e < n) silent[e] = true;
  auto firing = [&](int e) { return system->firing[e] == nullptr ? bdd_const_zero(mgr) : system->firing[e]; };

  // Weak relations: leading silent steps, then the event.
  std::vector<bdd_handle> weak(n, nullptr);
  for (int i = 0; i < n; ++i) {
    weak[i] = bdd_retain(mgr, firing(i));
    bool changed = true;
    while (changed) {
      changed = false;
      for (int j = 0; j < n; ++j) {
        if (!silent[j]) continue;
        bdd_handle step = sequence(system, firing(j), weak[i]);
        bdd_handle grown = bdd_disjunction(mgr, weak[i], step);
        bdd_free(mgr, step);
        if (grown != weak[i]) changed = true;
        ts_replace(mgr, &weak[i], grown);
      }
    }
  }
  std::vector<bdd_handle> enabled(n, nullptr);
  for (int i = 0; i < n; ++i)
    if (!silent[i]) enabled[i] = ts_quantify_assoc(system->assoc_y, weak[i], true);

  kvn_log(2, "Calculating initial bisimilarity relation ...");
  bdd_handle reachable_y = ts_substitute(system->assoc_x_to_y, system->reachable);
  bdd_handle relation;
  if (full) {
    relation = bdd_conjunction(mgr, system->reachable, reachable_y);
  } else {
    bdd_handle id = identity(system);
    bdd_handle p = bdd_conjunction(mgr, system->reachable, id);
    bdd_free(mgr, id);
    for (int j = 0; j < n; ++j)
      if (silent[j]) ts_or_in(mgr, &p, weak[j]);
    bdd_handle back = converse(system, p);
    relation = bdd_disjunction(mgr, p, back);
    bdd_free(mgr, p);
    bdd_free(mgr, back);
  }
  bdd_handle distinct = bdd_const_zero(mgr);
  for (int i = 0; i < n; ++i) {
    if (silent[i]) continue;
    bdd_handle en_y = ts_substitute(system->assoc_x_to_y, enabled[i]);
    bdd_handle only_x = kvn_bdd_and_not(mgr, en_y, enabled[i]);
    ts_and_in(mgr, &only_x, reachable_y);
    ts_or_take(mgr, &distinct, only_x);
    bdd_free(mgr, en_y);
  }
  bdd_handle distinct_back = converse(system, distinct);
  ts_or_take(mgr, &distinct, distinct_back);
  ts_replace(mgr, &relation, kvn_bdd_and_not(mgr, distinct, relation));
  bdd_free(mgr, distinct);

  kvn_log(2, "Refining bisimilarity relation ...");
  bool stable = false;
  while (!stable) {
    kvn_log(2, "Refining iteration ...");
    bdd_handle start = bdd_retain(mgr, relation);
    for (int u = 0; u < n; ++u) {
      if (silent[u]) continue;
      bdd_handle weak_xz = ts_substitute(system->assoc_y_to_z, weak[u]);  // W_u(x, z)
      // F(p, w) = EXISTS a (B(a, p) AND En_u(a) AND W_u(a, w)), with a in
      // x, p in y, w in z, then renamed to (x, y).
      bdd_handle guarded = bdd_conjunction(mgr, relation, enabled[u]);
      bdd_handle f_yz = exists_and(system->assoc_x, guarded, weak_xz);
      bdd_handle f = rename_chain(f_yz, {system->assoc_y_to_x, system->assoc_z_to_y});
      // L = F AND EXISTS q (W_u(p, q) AND B(w, q)), p in x, w in y, q in z.
      bdd_handle b_yz = rename_chain(relation, {system->assoc_y_to_z, system->assoc_x_to_y});
      bdd_handle matched = exists_and(system->assoc_z, weak_xz, b_yz);
      bdd_handle l = bdd_conjunction(mgr, f, matched);
      bdd_handle m = kvn_bdd_and_not(mgr, l, f);
      // Q(a, p) = EXISTS w (W_u(a, w) AND M(p, w)), a in x, p in y, w in z.
      bdd_handle m_yz = rename_chain(m, {system->assoc_y_to_z, system->assoc_x_to_y});
      bdd_handle q = exists_and(system->assoc_z, weak_xz, m_yz);
      bdd_handle q_back = converse(system, q);
      ts_or_take(mgr, &q, q_back);
      ts_replace(mgr, &relation, kvn_bdd_and_not(mgr, q, relation));
      for (bdd_handle g : {weak_xz, guarded, f_yz, f, b_yz, matched, l, m, m_yz, q}) bdd_free(mgr, g);
    }
    stable = relation == start;
    bdd_free(mgr, start);
  }
  kvn_log(2, "Bisimilarity relation calculated.");
  for (bdd_handle g : weak) bdd_free(mgr, g);
  for (bdd_handle g : enabled) bdd_free(mgr, g);
  bdd_free(mgr, reachable_y);
  return relation;
}

// ---------------------------------------------------------------- minimisation

namespace {

struct representative_memo {
  std::map<bdd_handle, bdd_handle> table;  // lookups only; never iterated for output
  int assoc_y = -1;
};

}  // namespace

bdd_handle ts_representative_rec(bdd_handle relation, const std::vector<bdd_handle> &vars, size_t position,
                                 void *memo_arg) {
  bdd_mgr *mgr = manager();
  representative_memo *memo = static_cast<representative_memo *>(memo_arg);
  if (position >= vars.size()) return bdd_retain(mgr, relation);
  if (relation == bdd_const_zero(mgr)) return bdd_const_zero(mgr);
  if (relation == bdd_const_one(mgr)) {
    bdd_handle result = bdd_const_one(mgr);
    for (size_t k = position; k < vars.size(); ++k) {
      bdd_handle y = tr_next_var(mgr, vars[k]);
      ts_and_take(mgr, &result, bdd_negation(mgr, y));
    }
    return result;
  }
  bdd_handle x = vars[position];
  bdd_handle y = tr_next_var(mgr, x);
  const bool memoised = bdd_if(mgr, relation) == x;
  if (memoised) {
    auto found = memo->table.find(relation);
    if (found != memo->table.end()) return bdd_retain(mgr, found->second);
  }
  bdd_handle branches[2];
  for (int value = 0; value < 2; ++value) {
    bdd_handle constant = value ? bdd_const_one(mgr) : bdd_const_zero(mgr);
    bdd_handle part = bdd_compose(mgr, relation, x, constant);
    bdd_handle low = bdd_compose(mgr, part, y, bdd_const_zero(mgr));
    bdd_handle high = bdd_compose(mgr, part, y, bdd_const_one(mgr));
    bdd_handle a = ts_representative_rec(low, vars, position + 1, memo);
    bdd_handle served = ts_quantify_assoc(memo->assoc_y, a, true);
    bdd_handle rest = kvn_bdd_and_not(mgr, served, high);
    bdd_handle c = ts_representative_rec(rest, vars, position + 1, memo);
    branches[value] = bdd_if_then_else(mgr, y, c, a);
    for (bdd_handle g : {part, low, high, a, served, rest, c}) bdd_free(mgr, g);
  }
  bdd_handle result = bdd_if_then_else(mgr, x, branches[1], branches[0]);
  bdd_free(mgr, branches[0]);
  bdd_free(mgr, branches[1]);
  if (memoised) memo->table.emplace(bdd_retain(mgr, relation), bdd_retain(mgr, result));
  return result;
}

bdd_handle ts_assign_merged_states(ts *system, bdd_handle relation) {
  bdd_mgr *mgr = manager();
  std::vector<bdd_handle> vars = all_state_bits(system).x;
  // Stable exchange sort by order position, lowest first.
  for (size_t a = 0; a < vars.size(); ++a) {
    for (size_t b = 0; b + 1 < vars.size() - a; ++b) {
      if (bdd_if_position(mgr, vars[b]) > bdd_if_position(mgr, vars[b + 1])) std::swap(vars[b], vars[b + 1]);
    }
  }
  representative_memo memo;
  memo.assoc_y = system->assoc_y;
  bdd_handle rep = ts_representative_rec(relation, vars, 0, &memo);
  for (auto &entry : memo.table) {
    bdd_free(mgr, entry.first);
    bdd_free(mgr, entry.second);
  }
  if (ts_state_count(rep, 2 * system->n_state_vars) != states_of(system, system->reachable))
    kvn_internal_error("wrong assignment of bisimilar states");
  return rep;
}

int ts_minimize_states(ts *system, bdd_handle relation) {
  bdd_mgr *mgr = manager();
  bdd_handle rep = ts_assign_merged_states(system, relation);
  bdd_handle reps = ts_quantify_assoc(system->assoc_x, rep, true);
  const double before = states_of(system, system->reachable);
  const double after = states_of(system, reps);
  if (after == before) {
    bdd_free(mgr, rep);
    bdd_free(mgr, reps);
    return 0;
  }
  bdd_handle rep_xz = ts_substitute(system->assoc_y_to_z, rep);
  bdd_handle rep_yz = ts_substitute(system->assoc_x_to_y, rep_xz);
  for (int e = 0; e < system->n_events; ++e) {
    if (system->firing[e] == nullptr) continue;
    bdd_handle from = exists_and(system->assoc_x, system->firing[e], rep_xz);  // (rep a, b) as (z, y)
    bdd_handle from_x = ts_substitute(system->assoc_z_to_x, from);
    bdd_handle both = exists_and(system->assoc_y, from_x, rep_yz);  // (rep a, rep b) as (x, z)
    ts_replace(mgr, &system->firing[e], ts_substitute(system->assoc_z_to_y, both));
    for (bdd_handle g : {from, from_x, both}) bdd_free(mgr, g);
  }
  bdd_handle initial = exists_and(system->assoc_x, system->initial, rep);
  ts_replace(mgr, &system->initial, ts_substitute(system->assoc_y_to_x, initial));
  bdd_free(mgr, initial);
  ts_replace(mgr, &system->reachable, ts_substitute(system->assoc_y_to_x, reps));
  kvn_log(2, "State minimization %.0f -> %.0f states", before, after);
  for (bdd_handle g : {rep, reps, rep_xz, rep_yz}) bdd_free(mgr, g);
  return 1;
}

// ---------------------------------------------------------------- the phase

int ts_hide_and_minimize(ts *system, lsList names) {
  bdd_mgr *mgr = manager();
  mark_hidden(system, names);

  bdd_handle silent_relation = bdd_const_zero(mgr);
  int hidden_events = 0;
  for (int e = 0; e < system->n_events; ++e) {
    const astg_signal *signal = system->events[e].signal;
    if (signal == nullptr || !signal->hidden) continue;
    ++hidden_events;
    if (system->firing[e] != nullptr) {
      ts_or_in(mgr, &silent_relation, system->firing[e]);
      bdd_free(mgr, system->firing[e]);
    }
    system->firing[e] = nullptr;
  }

  astg_signal *silent = nullptr;
  int changed = 0;
  if (hidden_events > 0) {
    silent = make_silent_signal(system, silent_relation);
    int e = 0;
    while (e < system->n_events) {
      if (system->firing[e] == nullptr) {
        ts_delete_event(system, e);
      } else {
        ++e;
      }
    }
    ts_drop_hidden_signals(system);
    if (kvn_opt_transform && kvn_opts.mints) {
      std::fputs("Warning: -mints can produce inconsistent encoding (ignored)\n", stderr);
      kvn_opts.mints = false;
    }
    changed = 1;
  } else {
    bdd_free(mgr, silent_relation);
    ts_drop_hidden_signals(system);
    if (kvn_opt_transform) {
      if (kvn_opts.mints) {
        std::fputs("Warning: -mints can produce inconsistent encoding (ignored)\n", stderr);
        kvn_opts.mints = false;
      }
      return 0;
    }
    if (!kvn_opts.mints) return 0;
  }

  if (kvn_opt_csc && kvn_opts.bisim) {
    std::fputs("Warning: all silent events must be hidden for synthesis\n", stderr);
    std::fputs("         Only trace equivalence guaranteed (-bisim ignored).\n", stderr);
  }
  kvn_log(1, "Minimizing the transition system ...");

  if (kvn_opt_csc || !kvn_opts.bisim) {
    ts_collapse_silent_events(system, silent);
    reference_reset(system);
    ts_unlist_signal(system->signals, system->dummies, silent);
    if (!kvn_opts.mints) return 1;
    silent = nullptr;
  }

  // An event whose every step stutters is left with no steps: it goes too,
  // or region synthesis would meet an event with an empty excitation region.
  const bool stuttered = ts_drop_stuttering(system, silent) != 0;
  const bool removed = ts_remove_dead_events(system) != 0;
  if (stuttered || removed) {
    reference_reset(system);
    changed = 1;
  }
  bdd_handle relation = ts_bisimulation(system, silent, kvn_opts.mints ? 1 : 0);
  if (ts_minimize_states(system, relation)) {
    bdd_free(mgr, relation);
    ts_drop_stuttering(system, silent);
    ts_remove_dead_events(system);
    reference_reset(system);
    changed = 1;
  } else {
    bdd_free(mgr, relation);
  }
  ts_unlist_signal(system->signals, system->dummies, silent);
  return changed;
}

void ts_remove_signal(ts *system, astg_signal *signal) {
  lsList names = lsCreate();
  lsNewEnd(names, signal->name, LS_NH);
  ts_hide_and_minimize(system, names);
  lsDestroy(names, nullptr);
}
