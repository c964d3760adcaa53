// Image and region operators of the transition system: images and
// pre-images through the combined relation of all events (built and
// clustered on first use), and the operators over the events of one signal
// (IMAGE_SIGNAL, PRE_IMAGE_SIGNAL, PRE_IMAGE_SIGNAL_UNMARKED, ER_SIGNAL,
// SR_SIGNAL, QR_SIGNAL) restricted by the signal's own value, with their
// per-event and per-signal caches; the projection onto the signal code.
//
// Kinds: 0 rising (falling events are skipped), 1 falling (rising events
// are skipped), 6 both; any other kind acts as 6, except in QR_SIGNAL which
// refuses it. Hatch events are skipped with a warning by every operator.
// Choice: a signal without a state variable (var_index < 0, such as a
// dummy) gets no value restriction.
//
// The forward closure inside a domain saturates one leaf of the combined
// relation at a time: each leaf's image is taken of the states it has not
// yet expanded, until no leaf adds a state. A state's successors join
// whichever leaf reaches them first, so the loop needs fewer images than a
// breadth-first one that applies every leaf to each frontier; the least
// closed set is the same whatever the order.
//
// Exports: ts_image, ts_pre_image, ts_forward_closure_within,
// ts_forward_closure_outside, IMAGE_SIGNAL,
// PRE_IMAGE_SIGNAL, PRE_IMAGE_SIGNAL_UNMARKED, ER_SIGNAL, SR_SIGNAL,
// QR_SIGNAL, ts_project_signals.
#include <vector>

#include "shell/shell.h"
#include "ts/ts_int.h"

namespace {

bdd_mgr *manager() { return kvn_bdd_mgr; }

// ---------------------------------------------------------------- combined relations

// The combined relation of all events in one direction, made on first use:
// the disjunction of copies of the per-event parts, clustered, simplified
// inside the reachable set.
tr_part *combined_relation(ts *system, bool forward) {
  bdd_mgr *mgr = manager();
  tr_part **slot = forward ? &system->fwd_all : &system->bwd_all;
  if (*slot != nullptr) return *slot;
  tr_part **parts = forward ? system->fwd_parts : system->bwd_parts;
  std::vector<tr_part *> list;
  for (int e = 0; parts != nullptr && e < system->n_events; ++e)
    if (parts[e] != nullptr) list.push_back(parts[e]);
  list.push_back(nullptr);
  tr_part *joined = tr_part_new(mgr, list.data());
  *slot = tr_crunch2(mgr, joined);
  tr_part_free(mgr, joined);
  tr_simplify_by_care(mgr, *slot, system->reachable);
  return *slot;
}

// ---------------------------------------------------------------- signal operators

enum class signal_op { image, pre_image, pre_image_unmarked, excitation, switching };

const char *op_name(signal_op op) {
  switch (op) {
    case signal_op::image:
      return "IMAGE_SIGNAL";
    case signal_op::pre_image:
    case signal_op::pre_image_unmarked:
      return "PRE_IMAGE_SIGNAL";
    case signal_op::excitation:
      return "ER_SIGNAL";
    case signal_op::switching:
      return "SR_SIGNAL";
  }
  return "";
}

// 1 when the kind takes an event of this sign (hatch events aside).
bool kind_takes(int kind, int type) {
  if (kind == TS_KIND_RISING && type == ASTG_FALLING) return false;
  if (kind == TS_KIND_FALLING && type == ASTG_RISING) return false;
  return true;
}

// The present variable of a signal, null when it has none.
bdd_handle signal_var(const ts *system, const astg_signal *signal) {
  if (signal->var_index < 0 || signal->var_index >= system->n_signal_vars) return nullptr;
  return system->sig_x_vars[signal->var_index];
}

// set AND x (positive) or set AND NOT x; the old set released.
void restrict_value(bdd_mgr *mgr, bdd_handle *set, bdd_handle x, bool positive) {
  if (x == nullptr) return;
  if (positive) {
    ts_and_in(mgr, set, x);
  } else {
    ts_and_take(mgr, set, bdd_negation(mgr, x));
  }
}

// The cached region of one event (er through the backward part, sr through
// the forward part, each of the reachable set), computed when null.
bdd_handle cached_region(ts *system, int e, bool excitation) {
  ts_event &event = system->events[e];
  bdd_handle &cache = excitation ? event.er : event.sr;
  if (cache == nullptr) {
    tr_part *part = excitation ? system->bwd_parts[e] : system->fwd_parts[e];
    cache = tr_image(manager(), part, system->reachable);
  }
  return cache;
}

// The shared loop of the signal operators (new reference).
bdd_handle signal_operator(ts *system, signal_op op, bdd_handle states, astg_signal *signal, int kind) {
  bdd_mgr *mgr = manager();
  if (!system->encoded) kvn_internal_error("%s in an unencoded TS", op_name(op));
  bdd_handle result = bdd_const_zero(mgr);
  if (signal->events == nullptr || lsLength(signal->events) == 0) return result;

  const astg_signal *first_signal = nullptr;
  lsCursor gen;
  lsGeneric item;
  lsForeachItem(signal->events, gen, item) {
    const int e = ts_item_index(item);
    const ts_event &event = system->events[e];
    if (first_signal == nullptr) first_signal = event.signal;
    if (!kind_takes(kind, event.type)) continue;
    if (event.type == ASTG_HATCH) {
      kvn_warning("(IMAGE_SIGNAL): Skipping hatch transition for signal %s\n", signal->name);
      continue;
    }
    switch (op) {
      case signal_op::image:
        ts_or_take(mgr, &result, tr_image(mgr, system->fwd_parts[e], states));
        break;
      case signal_op::pre_image_unmarked:
        if (event.delayable) break;
        [[fallthrough]];
      case signal_op::pre_image:
        ts_or_take(mgr, &result, tr_image(mgr, system->bwd_parts[e], states));
        break;
      case signal_op::excitation:
        ts_or_in(mgr, &result, cached_region(system, e, true));
        break;
      case signal_op::switching:
        ts_or_in(mgr, &result, cached_region(system, e, false));
        break;
    }
  }

  // Restriction by the signal's value: before the transition for the
  // excitation and pre-image operators, after it for the others.
  if (kind == TS_KIND_RISING || kind == TS_KIND_FALLING) {
    const bool value_before = op == signal_op::excitation || op == signal_op::pre_image ||
                              op == signal_op::pre_image_unmarked;
    const bool rising = kind == TS_KIND_RISING;
    restrict_value(mgr, &result, signal_var(system, first_signal), value_before ? !rising : rising);
  }
  return result;
}

}  // namespace

bdd_handle ts_image(ts *system, bdd_handle states) {
  return tr_image(manager(), combined_relation(system, true), states);
}

bdd_handle ts_pre_image(ts *system, bdd_handle states) {
  return tr_image(manager(), combined_relation(system, false), states);
}

namespace {

// The closure of ts_forward_closure_within, with the successors kept in
// the domain by keep(after) (the reference to after is taken).
template <typename Keep>
bdd_handle closure_by_leaves(ts *system, bdd_handle reached, bdd_handle fresh, Keep keep) {
  bdd_mgr *mgr = manager();
  std::vector<tr_part *> leaves;
  tr_leaves(combined_relation(system, true), leaves);
  bdd_handle closed = bdd_retain(mgr, reached);
  // What each leaf has taken the image of: every reached state but the
  // fresh ones, to begin with.
  bdd_handle old = kvn_bdd_and_not(mgr, fresh, reached);
  std::vector<bdd_handle> expanded(leaves.size());
  for (bdd_handle &done : expanded) done = bdd_retain(mgr, old);
  bdd_free(mgr, old);
  for (bool grown = true; grown;) {
    grown = false;
    for (size_t l = 0; l < leaves.size(); ++l) {
      bdd_handle todo = kvn_bdd_and_not(mgr, expanded[l], closed);
      while (todo != bdd_const_zero(mgr)) {
        ts_or_in(mgr, &expanded[l], todo);
        bdd_handle after = keep(BddToggle(mgr, leaves[l]->relation, todo, leaves[l]->cube));
        bdd_handle added = kvn_bdd_and_not(mgr, closed, after);
        bdd_free(mgr, after);
        bdd_free(mgr, todo);
        if (added != bdd_const_zero(mgr)) grown = true;
        ts_or_in(mgr, &closed, added);
        todo = added;
      }
      bdd_free(mgr, todo);
    }
  }
  for (bdd_handle done : expanded) bdd_free(mgr, done);
  return closed;
}

}  // namespace

bdd_handle ts_forward_closure_within(ts *system, bdd_handle reached, bdd_handle fresh, bdd_handle domain) {
  bdd_mgr *mgr = manager();
  return closure_by_leaves(system, reached, fresh, [mgr, domain](bdd_handle after) {
    ts_and_in(mgr, &after, domain);
    return after;
  });
}

// The successors of reachable states are reachable (the relations are
// exact there), so keeping them outside `excluded` keeps them in the
// domain: one operation with the small excluded set in place of one with
// the large domain.
bdd_handle ts_forward_closure_outside(ts *system, bdd_handle reached, bdd_handle fresh, bdd_handle excluded) {
  bdd_mgr *mgr = manager();
  return closure_by_leaves(system, reached, fresh, [mgr, excluded](bdd_handle after) {
    bdd_handle kept = kvn_bdd_and_not(mgr, excluded, after);
    bdd_free(mgr, after);
    return kept;
  });
}

void ts_build_combined_relations(ts *system) {
  combined_relation(system, true);
  combined_relation(system, false);
}

bdd_handle IMAGE_SIGNAL(ts *system, bdd_handle states, astg_signal *signal, int kind) {
  return signal_operator(system, signal_op::image, states, signal, kind);
}

bdd_handle PRE_IMAGE_SIGNAL(ts *system, bdd_handle states, astg_signal *signal, int kind) {
  return signal_operator(system, signal_op::pre_image, states, signal, kind);
}

bdd_handle PRE_IMAGE_SIGNAL_UNMARKED(ts *system, bdd_handle states, astg_signal *signal, int kind) {
  return signal_operator(system, signal_op::pre_image_unmarked, states, signal, kind);
}

bdd_handle ER_SIGNAL(ts *system, astg_signal *signal, int kind) {
  return signal_operator(system, signal_op::excitation, nullptr, signal, kind);
}

bdd_handle SR_SIGNAL(ts *system, astg_signal *signal, int kind) {
  return signal_operator(system, signal_op::switching, nullptr, signal, kind);
}

bdd_handle QR_SIGNAL(ts *system, astg_signal *signal, int kind) {
  bdd_mgr *mgr = manager();
  if (!system->encoded) kvn_internal_error("QR_SIGNAL in an unencoded TS");
  const unsigned code = static_cast<unsigned>(kind);
  if (code != TS_KIND_RISING && code != TS_KIND_FALLING && code != TS_KIND_BOTH)
    kvn_internal_error("QR_SIGNAL for unknwon transition type");

  // The signal's excitation region of the opposite kind (both kinds for 6),
  // kept in regions[0] (rising), regions[1] (falling) or regions[2] (both).
  int slot = 2;
  int excitation_kind = TS_KIND_BOTH;
  if (kind == TS_KIND_FALLING) {
    slot = 0;
    excitation_kind = TS_KIND_RISING;
  } else if (kind == TS_KIND_RISING) {
    slot = 1;
    excitation_kind = TS_KIND_FALLING;
  }
  if (signal->regions[slot] == nullptr) signal->regions[slot] = ER_SIGNAL(system, signal, excitation_kind);

  bdd_handle result = bdd_retain(mgr, system->reachable);
  if (kind != TS_KIND_BOTH) restrict_value(mgr, &result, signal_var(system, signal), kind == TS_KIND_RISING);
  ts_and_take(mgr, &result, bdd_negation(mgr, signal->regions[slot]));
  return result;
}

bdd_handle ts_project_signals(ts *system, bdd_handle states) {
  bdd_mgr *mgr = manager();
  if (system->n_marking_vars == 0) return bdd_retain(mgr, states);
  if (system->assoc_marking_x >= 0) {
    // A lasting association: the operation cache keeps its projections
    // from call to call.
    const int previous = bdd_assoc(mgr, system->assoc_marking_x);
    bdd_handle result = bdd_quantify_exists(mgr, states);
    bdd_assoc(mgr, previous);
    return result;
  }
  bdd_temp_assoc_set(mgr, system->x_vars, 0);
  bdd_assoc(mgr, -1);
  return bdd_quantify_exists(mgr, states);
}
