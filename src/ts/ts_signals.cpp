// Encoding of signal values: ts_encode_signals gives every non-dummy signal
// a state variable (present, next, third instance) and finds, batch by
// batch, the signal values of every reachable state by a fixpoint over the
// events; inconsistent signals are named and end the run. ts_make_signed
// splits toggle events into rising and falling ones, ts_make_toggle turns
// rising and falling events into toggles. The shared BDD helpers of this
// engineer's modules (quantification and renaming through associations,
// state counts, the wholesale reference reset) live here as well.
//
// Choices:
// - The per-signal variable arrays are sized by the signals that actually
//   get variables (every signal of `signals` that is not a dummy), not by
//   the number of inputs, outputs and internal signals: channel or state
//   signals in the list would not fit otherwise.
// - Names are handed to the variable maker as they are (no fixed buffer);
//   the maker refuses a name over 70 characters itself.
// - The batch budget is a long (doubling never overflows).
// - A toggle event of a signal without a state variable is left alone by
//   ts_make_signed (it would have no value to split on).
//
// Exports: ts_encode_signals, ts_find_inconsistency, ts_make_signed,
//   ts_make_toggle, and (ts_int.h) ts_state_count, ts_exists_vars,
//   ts_forall_var, ts_quantify_assoc, ts_substitute, ts_reference_reset.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "shell/shell.h"
#include "ts/ts_int.h"

namespace {

bdd_mgr *manager() { return kvn_bdd_mgr; }

// The largest batch budget that still takes a further signal.
constexpr long kBudgetLimit = 4999;

}  // namespace

// ---------------------------------------------------------------- shared helpers

double ts_state_count(bdd_handle f, int n_vars) {
  return std::ldexp(static_cast<double>(bdd_sat_fraction(manager(), f)), n_vars);
}

bdd_handle ts_exists_vars(bdd_handle f, std::vector<bdd_handle> vars) {
  bdd_mgr *mgr = manager();
  vars.push_back(nullptr);
  bdd_temp_assoc_set(mgr, vars.data(), 0);
  int previous = bdd_assoc(mgr, -1);
  bdd_handle result = bdd_quantify_exists(mgr, f);
  bdd_assoc(mgr, previous);
  return result;
}

bdd_handle ts_forall_var(bdd_handle f, bdd_handle x) {
  bdd_mgr *mgr = manager();
  bdd_handle vars[2] = {x, nullptr};
  bdd_temp_assoc_set(mgr, vars, 0);
  int previous = bdd_assoc(mgr, -1);
  bdd_handle result = bdd_quantify_forall(mgr, f);
  bdd_assoc(mgr, previous);
  return result;
}

bdd_handle ts_quantify_assoc(int assoc, bdd_handle f, bool exists) {
  bdd_mgr *mgr = manager();
  int previous = bdd_assoc(mgr, assoc);
  bdd_handle result = exists ? bdd_quantify_exists(mgr, f) : bdd_quantify_forall(mgr, f);
  bdd_assoc(mgr, previous);
  return result;
}

bdd_handle ts_substitute(int assoc, bdd_handle f) {
  bdd_mgr *mgr = manager();
  int previous = bdd_assoc(mgr, assoc);
  bdd_handle result = bdd_substitute_assoc(mgr, f);
  bdd_assoc(mgr, previous);
  return result;
}

void ts_reference_reset(ts *system) {
  bdd_reset_refs(manager());
  ts_retain_core_bdds(system);
  ts_reinitialize(system);
}

// ---------------------------------------------------------------- encoding

namespace {

// One batch of signals under test, with their variables.
struct batch_signal {
  astg_signal *signal;
  bdd_handle x, y;
};

// The state count of S over the marking variables and `n_signals` signal
// variables.
double count_over(const ts *system, bdd_handle f, int n_signals) {
  return ts_state_count(f, system->n_marking_vars + n_signals);
}

// The number of signals of the list whose enc_state is `state` (or not 0
// when state is -1).
int count_enc_state(const ts *system, int state) {
  int n = 0;
  lsCursor gen;
  astg_signal *signal;
  lsForeachItem(system->signals, gen, signal) {
    if (state < 0 ? signal->enc_state != 0 : signal->enc_state == state) ++n;
  }
  return n;
}

// The constraint an event of `signal` and `type` puts on a batch signal.
bdd_handle event_constraint(bdd_mgr *mgr, const batch_signal &b, const astg_signal *signal, int type) {
  if (b.signal != signal) return bdd_equivalence(mgr, b.x, b.y);
  switch (type) {
    case ASTG_RISING:
      return kvn_bdd_and_not(mgr, b.x, b.y);
    case ASTG_FALLING:
      return kvn_bdd_and_not(mgr, b.y, b.x);
    case ASTG_TOGGLE:
      return bdd_exclusive_or(mgr, b.x, b.y);
    default:
      return bdd_const_one(mgr);
  }
}

// The fixpoint and initial-state search of one batch.
class batch_encoder {
 public:
  batch_encoder(ts *system, std::vector<batch_signal> batch) : system_(system), batch_(std::move(batch)) {
    mgr_ = manager();
    std::vector<bdd_handle> present;
    for (const batch_signal &b : batch_) present.push_back(b.x);
    present.push_back(nullptr);
    assoc_a_ = bdd_assoc_create(mgr_, present.data(), 0);
    n_signals_ = count_enc_state(system, -1);
    before_ = count_over(system, system->reachable, count_enc_state(system, 1));
  }
  ~batch_encoder() {
    for (bdd_handle f : enter_) bdd_free(mgr_, f);
    for (bdd_handle f : leave_) bdd_free(mgr_, f);
    bdd_free_assoc(mgr_, assoc_a_);
  }

  // 0 consistent (the ts updated), 1 inconsistent states, 2 inconsistent in
  // the initial state.
  int run() {
    constrain_events();
    bdd_handle states = bdd_retain(mgr_, system_->reachable);
    kvn_log(2, "Init traversal (%.0f states)", count(states));
    precompute_entries();
    int pass = 0;
    for (;;) {
      bdd_handle old = bdd_retain(mgr_, states);
      for (int j = 0; j < system_->n_events; ++j) {
        step(&states, system_->fwd_parts[j], enter_[j]);
        step(&states, system_->bwd_parts[j], leave_[j]);
      }
      ++pass;
      kvn_log(2, "Iter. %d (%.0f states left)", pass, count(states));
      bdd_handle markings = exists_a(states);
      bool lost = markings != system_->reachable;
      bdd_free(mgr_, markings);
      if (lost) {
        bdd_free(mgr_, old);
        bdd_free(mgr_, states);
        return 1;
      }
      bool stable = states == old;
      bdd_free(mgr_, old);
      if (!stable) continue;
      if (count(states) == before_) break;
      if (!refine(&states)) break;
    }
    int result = settle_initial(states);
    bdd_free(mgr_, states);
    return result;
  }

 private:
  double count(bdd_handle f) const { return count_over(system_, f, n_signals_); }
  bdd_handle exists_a(bdd_handle f) const { return ts_quantify_assoc(assoc_a_, f, true); }

  // Step 5: the sign constraints of every event on the batch signals.
  void constrain_events() {
    for (int j = 0; j < system_->n_events; ++j) {
      ts_event &event = system_->events[j];
      if (system_->firing[j] == nullptr) continue;
      for (const batch_signal &b : batch_) {
        bdd_handle constraint = event_constraint(mgr_, b, event.signal, event.type);
        ts_and_take(mgr_, &system_->firing[j], constraint);
      }
      ts_build_event_relation(system_, j);
    }
  }

  // The markings (batch values dropped) each event can enter and leave.
  void precompute_entries() {
    for (int j = 0; j < system_->n_events; ++j) {
      bdd_handle into = tr_image(mgr_, system_->fwd_parts[j], system_->reachable);
      bdd_handle from = tr_image(mgr_, system_->bwd_parts[j], system_->reachable);
      enter_.push_back(exists_a(into));
      leave_.push_back(exists_a(from));
      bdd_free(mgr_, into);
      bdd_free(mgr_, from);
    }
  }

  // S = (S AND image(part, S)) OR (S AND NOT markings).
  void step(bdd_handle *states, tr_part *part, bdd_handle markings) {
    bdd_handle image = tr_image(mgr_, part, *states);
    bdd_handle kept = bdd_conjunction(mgr_, *states, image);
    bdd_handle untouched = kvn_bdd_and_not(mgr_, markings, *states);
    ts_or_take(mgr_, &kept, untouched);
    bdd_free(mgr_, image);
    ts_replace(mgr_, states, kept);
  }

  // S = T OR (S AND NOT EXISTS A T), T released.
  void absorb(bdd_handle *states, bdd_handle t) {
    bdd_handle markings = exists_a(t);
    bdd_handle rest = kvn_bdd_and_not(mgr_, markings, *states);
    ts_or_in(mgr_, &rest, t);
    bdd_free(mgr_, markings);
    bdd_free(mgr_, t);
    ts_replace(mgr_, states, rest);
  }

  // Takes the states of P that are not present with both values of x, and
  // absorbs the image (forward) or pre-image of each value part.
  void refine_side(bdd_handle *states, bdd_handle p, bdd_handle x, bool forward) {
    if (!bdd_depends_on(mgr_, p, x)) return;
    bdd_handle both = ts_forall_var(p, x);
    bdd_handle u = kvn_bdd_and_not(mgr_, both, p);
    bdd_free(mgr_, both);
    bdd_handle not_x = bdd_negation(mgr_, x);
    for (bdd_handle literal : {x, not_x}) {
      bdd_handle part = bdd_conjunction(mgr_, u, literal);
      if (part != bdd_const_zero(mgr_)) {
        bdd_handle t = forward ? ts_image(system_, part) : ts_pre_image(system_, part);
        absorb(states, t);
      }
      bdd_free(mgr_, part);
    }
    bdd_free(mgr_, not_x);
    bdd_free(mgr_, u);
  }

  // Step 7d: returns true when S changed.
  bool refine(bdd_handle *states) {
    bdd_handle start = bdd_retain(mgr_, *states);
    for (const batch_signal &b : batch_) {
      bdd_handle both = ts_forall_var(*states, b.x);
      if (both != bdd_const_zero(mgr_)) {
        kvn_log(2, "Refined traversal for signal %s", b.signal->name);
        bdd_handle before = ts_pre_image(system_, both);
        ts_and_in(mgr_, &before, *states);
        refine_side(states, before, b.x, true);
        bdd_free(mgr_, before);
        bdd_handle after = ts_image(system_, both);
        ts_and_in(mgr_, &after, *states);
        refine_side(states, after, b.x, false);
        bdd_free(mgr_, after);
      }
      bdd_free(mgr_, both);
    }
    bool changed = *states != start;
    bdd_free(mgr_, start);
    return changed;
  }

  // Step 8: the initial state; 2 when the batch fails there.
  int settle_initial(bdd_handle states) {
    bdd_handle d = bdd_retain(mgr_, system_->initial);
    for (const batch_signal &b : batch_) {
      if (b.signal->init_value == 0) {
        bdd_handle not_x = bdd_negation(mgr_, b.x);
        ts_and_take(mgr_, &d, not_x);
      } else if (b.signal->init_value == 1) {
        ts_and_in(mgr_, &d, b.x);
      }
    }
    if (!ts_intersects(mgr_, states, d)) {
      bdd_free(mgr_, d);
      return 2;
    }
    ts_replace(mgr_, &system_->reachable, bdd_retain(mgr_, states));
    bdd_handle i0 = bdd_conjunction(mgr_, d, states);
    bdd_free(mgr_, d);
    ts_and_in(mgr_, &system_->initial, states);
    bool undefined = false;
    for (const batch_signal &b : batch_) {
      if (!bdd_depends_on(mgr_, system_->initial, b.x)) undefined = true;
      if (!bdd_depends_on(mgr_, i0, b.x)) {
        std::fprintf(stderr, "Warning: Assuming initial value 0 for signal %s\n", b.signal->name);
        bdd_handle not_x = bdd_negation(mgr_, b.x);
        ts_and_take(mgr_, &i0, not_x);
      }
    }
    if (undefined) retraverse(i0);
    ts_replace(mgr_, &system_->initial, i0);
    for (int j = 0; j < system_->n_events; ++j) {
      if (system_->firing[j] != nullptr) ts_and_in(mgr_, &system_->firing[j], system_->reachable);
    }
    return 0;
  }

  // Step 8c: the reachable set again from the known states.
  void retraverse(bdd_handle i0) {
    bdd_handle q = kvn_bdd_and_not(mgr_, system_->initial, system_->reachable);
    ts_or_in(mgr_, &q, i0);
    for (const batch_signal &b : batch_) {
      bdd_handle both = ts_forall_var(q, b.x);
      bdd_handle kept = kvn_bdd_and_not(mgr_, both, q);
      bdd_free(mgr_, both);
      ts_replace(mgr_, &q, kept);
    }
    kvn_log(2, "Init traversal for undefined signals (%.0f states)", count(q));
    int pass = 0;
    for (;;) {
      bdd_handle image = ts_image(system_, q);
      bdd_handle grown = bdd_disjunction(mgr_, q, image);
      bdd_free(mgr_, image);
      ++pass;
      kvn_log(2, "Iter. %d (%.0f states)", pass, count(grown));
      bool same = grown == q;
      ts_replace(mgr_, &q, grown);
      if (same) break;
    }
    ts_replace(mgr_, &system_->reachable, q);
  }

  ts *system_;
  std::vector<batch_signal> batch_;
  bdd_mgr *mgr_ = nullptr;
  int assoc_a_ = -1;
  int n_signals_ = 0;
  double before_ = 0.0;
  std::vector<bdd_handle> enter_;
  std::vector<bdd_handle> leave_;
};

// Steps 1 to 3: the variables of every non-dummy signal.
void make_signal_vars(ts *system) {
  bdd_mgr *mgr = manager();
  int count = 0;
  lsCursor gen;
  astg_signal *signal;
  lsForeachItem(system->signals, gen, signal) {
    if (signal->type != ASTG_DUMMY) ++count;
  }
  system->n_state_vars += count;
  system->n_signal_vars = count;
  system->sig_x_vars = ALLOC(bdd_handle, count + 1);
  system->sig_y_vars = ALLOC(bdd_handle, count + 1);
  system->sig_z_vars = ALLOC(bdd_handle, count + 1);
  int k = 0;
  lsForeachItem(system->signals, gen, signal) {
    if (signal->type == ASTG_DUMMY) continue;
    signal->var_index = k;
    bdd_handle x = kvn_bdd_new_var(signal->name, 3);
    int position = bdd_if_position(mgr, x);
    system->sig_x_vars[k] = x;
    system->sig_y_vars[k] = bdd_var_by_index(mgr, position + 1);
    system->sig_z_vars[k] = bdd_var_by_index(mgr, position + 2);
    ++k;
  }
  system->sig_x_vars[count] = system->sig_y_vars[count] = system->sig_z_vars[count] = nullptr;
  system->assoc_sig_x = bdd_assoc_create(mgr, system->sig_x_vars, 0);
}

// Step 4: the next batch; empty when every signal is done.
std::vector<batch_signal> select_batch(ts *system, long *budget, int inconsistencies) {
  std::vector<batch_signal> batch;
  lsCursor gen;
  astg_signal *signal;
  lsForeachItem(system->signals, gen, signal) {
    if (signal->type == ASTG_DUMMY || signal->enc_state != 0) continue;
    if (kvn_opts.debug >= 2) {
      if (inconsistencies != 0) {
        kvn_log(2, "checking signal %s ...", signal->name);
      } else {
        if (batch.empty()) kvn_log_nonl(2, "encoding signals:");
        std::fprintf(stderr, " %s", signal->name);
      }
    }
    *budget *= 2;
    signal->enc_state = 2;
    const int k = signal->var_index;
    batch.push_back({signal, system->sig_x_vars[k], system->sig_y_vars[k]});
    if (inconsistencies != 0 || *budget > kBudgetLimit) {
      lsFinish(gen);
      break;
    }
  }
  return batch;
}

}  // namespace

void ts_find_inconsistency(ts *system) {
  std::vector<bdd_handle> vars;
  lsCursor gen;
  astg_signal *signal;
  lsForeachItem(system->signals, gen, signal) {
    if (signal->enc_state != 2 || signal->var_index < 0) continue;
    vars.push_back(system->sig_x_vars[signal->var_index]);
    vars.push_back(system->sig_y_vars[signal->var_index]);
  }
  for (int j = 0; j < system->n_events; ++j) {
    if (system->firing[j] == nullptr) continue;
    ts_replace(manager(), &system->firing[j], ts_exists_vars(system->firing[j], vars));
    ts_build_event_relation(system, j);
  }
}

void ts_encode_signals(ts *system) {
  bdd_mgr *mgr = manager();
  kvn_log(1, "Encoding the signals of the TS ...");
  system->encoded = 1;
  make_signal_vars(system);
  long budget = ts_node_count(mgr, system->reachable);
  int inconsistencies = 0;
  bool previous_inconsistent = false;
  for (;;) {
    std::vector<batch_signal> batch = select_batch(system, &budget, inconsistencies);
    if (batch.empty()) break;
    if (kvn_opts.debug >= 2 && !previous_inconsistent) std::fputs(" ...\n", stderr);
    int verdict;
    {
      batch_encoder encoder(system, batch);
      verdict = encoder.run();
    }
    if (verdict != 0) {
      if (batch.size() == 1) {
        if (verdict == 1) {
          kvn_note("ERROR: Inconsistent state encoding for signal %s", batch[0].signal->name);
        } else {
          kvn_note("ERROR: Inconsistent encoding of signal %s in the initial state", batch[0].signal->name);
        }
      } else {
        const int level = verdict == 1 ? 1 : 2;
        kvn_log(level, "Inconsistent encoding found");
        kvn_log(level, "(trying to figure out who caused the inconsistent encoding)");
      }
      ts_find_inconsistency(system);
    }
    for (const batch_signal &b : batch) b.signal->enc_state = (verdict == 0 || inconsistencies != 0) ? 1 : 0;
    previous_inconsistent = verdict != 0;
    if (verdict != 0) ++inconsistencies;
    if (verdict == 0) {
      budget = ts_node_count(mgr, system->reachable);
      ts_reencode(system);
      bdd_reset_refs(mgr);
      ts_retain_core_bdds(system);
      kvn_bdd_reorder(mgr, 2);
    } else {
      bdd_reset_refs(mgr);
      ts_retain_core_bdds(system);
    }
    ts_reinitialize(system);
  }
  if (inconsistencies != 0) kvn_fatal("Cannot continue with an inconsistently encoded specification.");
}

// ---------------------------------------------------------------- signs

int ts_make_signed(ts *system) {
  bdd_mgr *mgr = manager();
  kvn_log(1, "Making all transitions signed ...");
  int count = 0;
  int i = 0;
  while (i < system->n_events) {
    ts_event *event = &system->events[i];
    const int k = event->signal->var_index;
    if (event->type != ASTG_TOGGLE || k < 0 || k >= system->n_signal_vars || system->firing[i] == nullptr) {
      ++i;
      continue;
    }
    bdd_handle x = system->sig_x_vars[k];
    if (event->er == nullptr) event->er = tr_image(mgr, system->bwd_parts[i], system->reachable);
    bdd_handle at_zero = kvn_bdd_and_not(mgr, x, event->er);
    bdd_handle at_one = bdd_conjunction(mgr, event->er, x);
    bdd_handle one = bdd_const_one(mgr);
    if (at_zero != bdd_const_zero(mgr)) {
      system->events[i].type = ASTG_RISING;
      ts_split_event(system, at_zero, i, one);
    }
    if (at_one != bdd_const_zero(mgr)) {
      system->events[i].type = ASTG_FALLING;
      ts_split_event(system, at_one, i, one);
    }
    bdd_free(mgr, at_zero);
    bdd_free(mgr, at_one);
    system->events[i].type = ASTG_TOGGLE;
    ts_delete_event(system, i);
    ++count;
  }
  return count;
}

int ts_make_toggle(ts *system) {
  kvn_log(1, "Making all transitions toggle ...");
  int count = 0;
  for (int e = 0; e < system->n_events; ++e) {
    ts_event *event = &system->events[e];
    if (event->type == ASTG_TOGGLE) continue;
    if (event->type != ASTG_RISING && event->type != ASTG_FALLING)
      kvn_internal_error("cannot make toggle (different from POS/NEG)");
    ++count;
    event->type = ASTG_TOGGLE;
    std::string text = std::string(event->signal->name) + sign_transition(ASTG_TOGGLE, 1);
    int known = 0;
    const bool present = st_lookup_int(system->event_names, text.c_str(), &known) != 0;
    if (!present) known = 0;
    event->index = known + 1;
    if (present) {
      st_insert(system->event_names, text.c_str(), st_int_key(event->index));
    } else {
      st_insert(system->event_names, util_strsav(text.c_str()), st_int_key(event->index));
    }
  }
  return count;
}
