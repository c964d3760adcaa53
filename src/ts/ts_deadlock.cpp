// Deadlock detection with a shortest trace in the log, connected parts of a
// state set and the splitting of excitation regions into their connected
// parts (GER splitting), and the re-encoding of the state code: dependent
// marking variables are dropped and groups of never-together (one-hot)
// marking variables are replaced by a binary code.
//
// Choices:
// - The forward layers of the deadlock trace also stop when a layer brings
//   no state outside the earlier layers (the deadlock is then not reachable
//   from the initial state): internal error "deadlock trace: no deadlock
//   state is reachable from the initial state". It cannot spin.
// - The state picked to grow a connected part is bdd_satisfy_support over
//   assoc_x (unconstrained variables 0), so the parts come in a fixed order.
// - A part grows by sweeps over the per-event relations (every initialised
//   ts has them), which give the sets that layers through the combined
//   relations would. The combined relations are still made when a nonempty
//   set is split, so that they are clustered for the same ts as before.
// - The memo of the one-hot group search is keyed by BDD handle (a
//   complemented edge is its own key); it is only looked up, never walked.
//
// Exports: ts_find_deadlocks, ts_connected_parts, ts_split_gers,
// ts_reencode, bdd_encode_integer.
#include <algorithm>
#include <map>
#include <vector>

#include "shell/shell.h"
#include "ts/ts_int.h"

namespace {

bdd_mgr *manager() { return kvn_bdd_mgr; }

bool is_zero(bdd_handle f) { return f == bdd_const_zero(manager()); }

// ---------------------------------------------------------------- quantification

// EXISTS vars . (f AND g) (new reference).
bdd_handle exists_and(bdd_handle f, bdd_handle g, const std::vector<bdd_handle> &vars_nt) {
  bdd_mgr *mgr = manager();
  bdd_temp_assoc_set(mgr, const_cast<bdd_handle *>(vars_nt.data()), 0);
  int previous = bdd_assoc(mgr, -1);
  bdd_handle result = bdd_relational_product(mgr, f, g);
  bdd_assoc(mgr, previous);
  return result;
}

// f with from[i] replaced by to[i] (new reference).
bdd_handle rename(bdd_handle f, const std::vector<bdd_handle> &from, const std::vector<bdd_handle> &to) {
  bdd_mgr *mgr = manager();
  std::vector<bdd_handle> pairs;
  for (size_t i = 0; i < from.size(); ++i) {
    pairs.push_back(from[i]);
    pairs.push_back(to[i]);
  }
  pairs.push_back(nullptr);
  pairs.push_back(nullptr);
  bdd_temp_assoc_set(mgr, pairs.data(), 1);
  int previous = bdd_assoc(mgr, -1);
  bdd_handle result = bdd_substitute_assoc(mgr, f);
  bdd_assoc(mgr, previous);
  return result;
}

// Applies `op` (returning a new reference) to reachable, initial and, when
// with_firing, to every firing entry; each old value released.
template <typename Op>
void rewrite_core(ts *system, bool with_states, Op op) {
  bdd_mgr *mgr = manager();
  if (with_states) {
    ts_replace(mgr, &system->reachable, op(system->reachable));
    ts_replace(mgr, &system->initial, op(system->initial));
  }
  for (int e = 0; e < system->n_events; ++e)
    if (system->firing[e] != nullptr) ts_replace(mgr, &system->firing[e], op(system->firing[e]));
}

int binary_digits(int v) {
  int bits = 0;
  while (v > 0) {
    ++bits;
    v >>= 1;
  }
  return bits;
}

// ---------------------------------------------------------------- deadlock trace

void write_trace(ts *system, const std::vector<int> &trace) {
  if (kvn_log_file == nullptr) return;
  if (trace.empty()) {
    std::fputs("The initial state is a deadlock.\n", kvn_log_file);
    return;
  }
  std::fputs("Trace of events to a deadlock state:\n", kvn_log_file);
  for (int e : trace) {
    std::fputc(' ', kvn_log_file);
    ts_print_event(kvn_log_file, system, e);
  }
  std::fputc('\n', kvn_log_file);
}

// ---------------------------------------------------------------- one-hot groups

// Scores K for the group search: zero 0, one the pool size, a node
// max(then, else - 1) with the then side winning ties; the memo holds the
// score negated when the else side won.
int ts_bdd_depth_rec(bdd_handle f, int pool_size, std::map<bdd_handle, int> &memo) {
  bdd_mgr *mgr = manager();
  if (f == bdd_const_zero(mgr)) return 0;
  if (f == bdd_const_one(mgr)) return pool_size;
  auto found = memo.find(f);
  if (found != memo.end()) return found->second < 0 ? -found->second : found->second;
  bdd_handle then_f = bdd_then(mgr, f);
  bdd_handle else_f = bdd_else(mgr, f);
  const int then_score = ts_bdd_depth_rec(then_f, pool_size, memo);
  const int else_score = ts_bdd_depth_rec(else_f, pool_size, memo) - 1;
  bdd_free(mgr, then_f);
  bdd_free(mgr, else_f);
  if (then_score >= else_score) {
    memo[f] = then_score;
    return then_score;
  }
  memo[f] = -else_score;
  return else_score;
}

// The largest set of pool positions that K lets be 1 together (pool order).
std::vector<int> choose_group(ts *system, bdd_handle conflicts, const std::vector<int> &pool) {
  bdd_mgr *mgr = manager();
  std::map<bdd_handle, int> memo;
  ts_bdd_depth_rec(conflicts, static_cast<int>(pool.size()), memo);
  std::vector<int> removed_ids;
  bdd_handle node = bdd_retain(mgr, conflicts);
  while (node != bdd_const_one(mgr) && node != bdd_const_zero(mgr)) {
    auto found = memo.find(node);
    const int value = found != memo.end() ? found->second : 0;
    bdd_handle next;
    if (value > 0) {
      next = bdd_then(mgr, node);
    } else {
      removed_ids.push_back(bdd_if_var_id(mgr, node));
      next = bdd_else(mgr, node);
    }
    bdd_free(mgr, node);
    node = next;
  }
  bdd_free(mgr, node);
  std::vector<int> group;
  for (int position : pool) {
    const int id = bdd_if_var_id(mgr, system->x_vars[position]);
    bool removed = false;
    for (int r : removed_ids) removed = removed || r == id;
    if (!removed) group.push_back(position);
  }
  return group;
}

// The encoding relation of a group: (all members 0 AND code(0)) OR the OR
// over p of (member p AND code(p + 1)) (new reference).
bdd_handle encoding_relation(const std::vector<bdd_handle> &group_vars, const std::vector<bdd_handle> &codes) {
  bdd_mgr *mgr = manager();
  bdd_handle none = bdd_retain(mgr, codes[0]);
  for (bdd_handle v : group_vars) ts_and_take(mgr, &none, bdd_negation(mgr, v));
  bdd_handle relation = none;
  for (size_t p = 0; p < group_vars.size(); ++p)
    ts_or_take(mgr, &relation, bdd_conjunction(mgr, group_vars[p], codes[p + 1]));
  return relation;
}

// F' = EXISTS group . (F AND all zero AND code(0)) OR the OR over p of
// EXISTS group . (F AND v_p AND code(p + 1)), computed as one relational
// product with the OR of the encoding terms (the quantifier distributes
// over the OR), then the code bits renamed to the first k group variables
// (new reference).
bdd_handle encode_side(bdd_handle f, const std::vector<bdd_handle> &group_vars, bdd_handle relation,
                       const std::vector<bdd_handle> &code_bits) {
  bdd_mgr *mgr = manager();
  std::vector<bdd_handle> quantified = group_vars;
  quantified.push_back(nullptr);
  bdd_handle result = exists_and(f, relation, quantified);
  std::vector<bdd_handle> targets(group_vars.begin(), group_vars.begin() + static_cast<long>(code_bits.size()));
  bdd_handle renamed = rename(result, code_bits, targets);
  bdd_free(mgr, result);
  return renamed;
}

// Encodes the group (positions into the marking arrays) with k bits.
void encode_group(ts *system, const std::vector<int> &group, int k) {
  bdd_mgr *mgr = manager();
  std::vector<bdd_handle> xs, ys, code_bits;
  for (int position : group) {
    xs.push_back(system->x_vars[position]);
    ys.push_back(system->y_vars[position]);
  }
  for (int i = 0; i < k; ++i) code_bits.push_back(system->z_vars[group[static_cast<size_t>(i)]]);
  std::vector<bdd_handle> bits_nt = code_bits;
  bits_nt.push_back(nullptr);
  std::vector<bdd_handle> codes;
  for (size_t v = 0; v <= group.size(); ++v) codes.push_back(bdd_encode_integer(bits_nt.data(), static_cast<int>(v)));

  bdd_handle present = encoding_relation(xs, codes);
  bdd_handle next = encoding_relation(ys, codes);
  rewrite_core(system, true, [&](bdd_handle f) { return encode_side(f, xs, present, code_bits); });
  rewrite_core(system, false, [&](bdd_handle f) { return encode_side(f, ys, next, code_bits); });
  bdd_free(mgr, present);
  bdd_free(mgr, next);
  for (bdd_handle code : codes) bdd_free(mgr, code);
}

// One pass of the one-hot encoding over windows of at most `window`
// variables; compacts the arrays and returns the new count.
int one_hot_pass(ts *system, int window) {
  bdd_mgr *mgr = manager();
  const int count = system->n_marking_vars;
  for (int start = 0; start < count; start += window) {
    const int end = std::min(count, start + window);
    bdd_handle conflicts = bdd_const_one(mgr);
    for (int a = start; a < end; ++a) {
      for (int b = a + 1; b < end; ++b) {
        bdd_handle both = bdd_conjunction(mgr, system->x_vars[a], system->x_vars[b]);
        if (ts_intersects(mgr, system->reachable, both)) ts_and_take(mgr, &conflicts, bdd_negation(mgr, both));
        bdd_free(mgr, both);
      }
    }
    std::vector<int> pool;
    for (int p = start; p < end; ++p) pool.push_back(p);
    std::vector<int> released;
    while (!pool.empty()) {
      std::vector<int> group = choose_group(system, conflicts, pool);
      int n = static_cast<int>(group.size());
      if (n <= 2) break;
      if (binary_digits(n) > binary_digits(n - 1)) {
        group.pop_back();
        --n;
      }
      std::vector<bdd_handle> group_vars;
      for (int position : group) group_vars.push_back(system->x_vars[position]);
      ts_replace(mgr, &conflicts, ts_exists_vars(conflicts, group_vars));
      const int k = binary_digits(n);
      kvn_log(2, "Log-encoding: %d -> %d variables", n, k);
      encode_group(system, group, k);
      kvn_log(2, "New BDD size: %d", ts_node_count(mgr, system->reachable));
      for (int i = k; i < n; ++i) released.push_back(group[static_cast<size_t>(i)]);
      std::vector<int> rest;
      for (int position : pool) {
        bool member = false;
        for (int g : group) member = member || g == position;
        if (!member) rest.push_back(position);
      }
      pool = rest;
    }
    bdd_free(mgr, conflicts);
    for (int position : released) {
      system->x_vars[position] = nullptr;
      system->y_vars[position] = nullptr;
      system->z_vars[position] = nullptr;
    }
  }
  int kept = 0;
  for (int p = 0; p < count; ++p) {
    if (system->x_vars[p] == nullptr) continue;
    system->x_vars[kept] = system->x_vars[p];
    system->y_vars[kept] = system->y_vars[p];
    system->z_vars[kept] = system->z_vars[p];
    ++kept;
  }
  for (int p = kept; p <= count; ++p) system->x_vars[p] = system->y_vars[p] = system->z_vars[p] = nullptr;
  return kept;
}

}  // namespace

// ---------------------------------------------------------------- deadlocks

int ts_find_deadlocks(ts *system) {
  if (kvn_opts.dead) return 0;
  bdd_mgr *mgr = manager();
  bdd_handle dead = bdd_retain(mgr, system->reachable);
  for (int e = 0; e < system->n_events && !is_zero(dead); ++e) {
    ts_replace(mgr, &dead, kvn_bdd_and_not(mgr, ts_event_er(system, e), dead));
  }
  if (is_zero(dead)) {
    bdd_free(mgr, dead);
    return 0;
  }
  if (kvn_log_file != nullptr) std::fputs("Error: There are deadlock states in the system.\n", kvn_log_file);

  // Layers of states reached in exactly 0, 1, 2, ... steps.
  std::vector<bdd_handle> layers;
  bdd_handle layer = bdd_retain(mgr, system->initial);
  bdd_handle seen = bdd_const_zero(mgr);
  while (!ts_intersects(mgr, layer, dead)) {
    bdd_handle fresh = kvn_bdd_and_not(mgr, seen, layer);
    const bool nothing_new = is_zero(fresh);
    bdd_free(mgr, fresh);
    if (nothing_new) kvn_internal_error("deadlock trace: no deadlock state is reachable from the initial state");
    ts_or_in(mgr, &seen, layer);
    layers.push_back(layer);
    layer = ts_image(system, layer);
  }
  bdd_free(mgr, layer);
  bdd_free(mgr, seen);

  // The trace, backwards from the deadlocks; lowest event index first.
  std::vector<int> trace;
  bdd_handle target = bdd_retain(mgr, dead);
  for (size_t l = layers.size(); l-- > 0;) {
    int chosen = -1;
    for (int e = 0; e < system->n_events && chosen < 0; ++e) {
      bdd_handle pre = tr_image(mgr, system->bwd_parts[e], target);
      bdd_handle step = bdd_conjunction(mgr, layers[l], pre);
      bdd_free(mgr, pre);
      if (is_zero(step)) continue;
      chosen = e;
      ts_replace(mgr, &target, step);
    }
    if (chosen < 0) kvn_internal_error("deadlock trace: no event leads into the next layer");
    trace.insert(trace.begin(), chosen);
  }
  write_trace(system, trace);

  bdd_free(mgr, target);
  for (bdd_handle f : layers) bdd_free(mgr, f);
  bdd_free(mgr, dead);
  return 1;
}

// ---------------------------------------------------------------- connected parts

namespace {

// The part of `rest` connected to `seed` (taken; new reference), by sweeps
// over the events: each event steps from every state found so far, those
// of earlier steps of the same sweep included, forwards in event order and
// then backwards in the reverse order, until a sweep adds no state. A long
// chain of events, such as a pipeline's, is then walked in a few sweeps
// instead of one layer of the graph per image. Stepping from the whole
// part rather than from the states new to it finds the same states (the
// others have been stepped from already) and keeps the sets that are
// stepped from simpler.
bdd_handle part_by_sweeps(ts *system, bdd_handle seed, bdd_handle rest) {
  bdd_mgr *mgr = manager();
  bdd_handle part = seed;
  bool grew = true;
  auto step = [&](tr_part *relation) {
    bdd_handle next = tr_image(mgr, relation, part);
    ts_and_in(mgr, &next, rest);
    bdd_handle before = part;
    part = bdd_disjunction(mgr, before, next);
    bdd_free(mgr, next);
    grew = grew || part != before;
    bdd_free(mgr, before);
  };
  while (grew) {
    grew = false;
    for (int e = 0; e < system->n_events; ++e) step(system->fwd_parts[e]);
    for (int e = system->n_events; e-- > 0;) step(system->bwd_parts[e]);
  }
  return part;
}

}  // namespace

lsList ts_connected_parts(ts *system, bdd_handle states) {
  bdd_mgr *mgr = manager();
  lsList parts = lsCreate();
  bdd_handle rest = bdd_retain(mgr, states);
  // The combined relations are made here, before the first part, though the
  // parts step through the per-event ones: they are clustered and
  // simplified for the ts as it is now, and later users of the same ts step
  // through them.
  if (!is_zero(rest)) ts_build_combined_relations(system);
  while (!is_zero(rest)) {
    int previous = bdd_assoc(mgr, system->assoc_x);
    bdd_handle seed = bdd_satisfy_support(mgr, rest);
    bdd_assoc(mgr, previous);
    bdd_handle part = part_by_sweeps(system, seed, rest);
    lsNewEnd(parts, part, LS_NH);
    ts_replace(mgr, &rest, kvn_bdd_and_not(mgr, part, rest));
  }
  bdd_free(mgr, rest);
  return parts;
}

// ---------------------------------------------------------------- GER splitting

void ts_split_gers(ts *system, int skip_kept) {
  bdd_mgr *mgr = manager();
  kvn_log(1, "Splitting GERs ...");
  const int n_at_entry = system->n_events;
  int made = 0;
  for (int j = 0; j < n_at_entry; ++j) {
    const ts_event &event = system->events[j];
    if ((skip_kept && event.keep) || event.sig_type == ASTG_STATE_SIGNAL || event.ger_connected) continue;
    lsList parts = ts_connected_parts(system, ts_event_er(system, j));
    if (kvn_opts.debug >= 2) {
      kvn_log_nonl(2, "%s", "");
      ts_print_event(stderr, system, j);
      std::fputs(":\n", stderr);
      kvn_log(2, "  %d excitation regions", lsLength(parts));
    }
    lsGeneric item;
    if (lsDelBegin(parts, &item) == LS_OK) {
      bdd_free(mgr, static_cast<bdd_handle>(item));
      system->events[j].ger_connected = 1;
    }
    while (lsDelBegin(parts, &item) == LS_OK) {
      bdd_handle part = static_cast<bdd_handle>(item);
      const int n = ts_split_event(system, part, j, bdd_const_one(mgr));
      system->events[n].ger_connected = 1;
      bdd_free(mgr, part);
      ++made;
    }
    lsDestroy(parts, nullptr);
  }
  if (made > 0) ts_reinitialize(system);
}

// ---------------------------------------------------------------- re-encoding

bdd_handle bdd_encode_integer(bdd_handle *vars, int value) {
  bdd_mgr *mgr = manager();
  bdd_handle cube = bdd_const_one(mgr);
  unsigned rest = static_cast<unsigned>(value);
  for (int i = 0; vars != nullptr && vars[i] != nullptr; ++i) {
    if (rest & 1U) {
      ts_and_in(mgr, &cube, vars[i]);
    } else {
      ts_and_take(mgr, &cube, bdd_negation(mgr, vars[i]));
    }
    rest >>= 1U;
  }
  if (rest != 0) {
    bdd_free(mgr, cube);
    kvn_internal_error("integer -- not enough bdd variables");
  }
  return cube;
}

void ts_reencode(ts *system) {
  bdd_mgr *mgr = manager();
  kvn_log(1, "Reencoding the TS ...");
  const int signal_vars = system->encoded ? system->n_signal_vars : 0;
  const int at_entry = system->n_marking_vars + signal_vars;

  // Dependent variables.
  int count = 0;
  while (system->x_vars != nullptr && system->x_vars[count] != nullptr) ++count;
  int i = 0;
  while (i < count) {
    bdd_handle x = system->x_vars[i];
    bdd_handle x_nt[2] = {x, nullptr};
    bdd_temp_assoc_set(mgr, x_nt, 0);
    int previous = bdd_assoc(mgr, -1);
    bdd_handle forall = bdd_quantify_forall(mgr, system->reachable);
    bdd_assoc(mgr, previous);
    const bool dependent = is_zero(forall);
    bdd_free(mgr, forall);
    if (!dependent) {
      ++i;
      continue;
    }
    const std::vector<bdd_handle> pair = {x, system->y_vars[i]};
    rewrite_core(system, true, [&](bdd_handle f) { return ts_exists_vars(f, pair); });
    --count;
    system->x_vars[i] = system->x_vars[count];
    system->y_vars[i] = system->y_vars[count];
    system->z_vars[i] = system->z_vars[count];
    system->x_vars[count] = system->y_vars[count] = system->z_vars[count] = nullptr;
  }
  system->n_marking_vars = count;
  system->n_state_vars = count + signal_vars;
  kvn_log(2, "%d -> %d variables (BDD size: %d)", at_entry, system->n_state_vars,
          ts_node_count(mgr, system->reachable));

  // One-hot groups to binary codes.
  if (!system->encoded && kvn_opts.cl > 2) {
    for (;;) {
      const int before = system->n_marking_vars;
      const int after = one_hot_pass(system, kvn_opts.cl);
      system->n_marking_vars = after;
      system->n_state_vars = after;
      if (after == before) break;
    }
  }
  kvn_log(2, "States encoded with %d variables", system->n_state_vars);
  kvn_log(2, "Size of the final BDD: %d", ts_node_count(mgr, system->reachable));
}
