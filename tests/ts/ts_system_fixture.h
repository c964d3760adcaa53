// Shared fixture of the tests of the transition-system record: STGs read
// from text and traversed, a built and initialised ts, state and pair
// counts, the places between two transitions, and a hand encoding of the
// signal values (a function of the marking per signal) for the region
// operators while the signal encoding is not at hand.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "ts/ts_fixture.h"

// Test STGs.
inline const char *kC2Text =
    ".model c2\n.inputs a\n.outputs b c\n.graph\n"
    "a+ b+ c+\nb+ a-\nc+ a-\na- b- c-\nb- a+\nc- a+\n"
    ".marking { <b-,a+> <c-,a+> }\n.end\n";
inline const char *kTwoText =
    ".model two\n.inputs b\n.outputs a\n.graph\n"
    "a+/1 b+\nb+ a+/2\na+/2 b-\nb- a+/1\n"
    ".marking { <b-,a+/1> }\n.end\n";
inline const char *kStateGraphText =
    ".model sg\n.inputs a\n.state graph\n"
    "s0 a+ s1\ns1 a- s0\ns2 a+ s1\n"
    ".marking { s0 }\n.end\n";

// An STG read from text and traversed.
inline astg *read_and_traverse(const std::string &text) {
  astg *stg = read_stg_text(text);
  kvn_traverse(stg, 1);
  return stg;
}

// ts_build then ts_initialize.
inline ts *build_initialized(astg *stg) {
  ts *system = ts_test_keep_system(ts_build(stg));
  ts_initialize(system);
  return system;
}

// Number of states of a set over the state variables of the ts.
inline double count_states(ts *system, bdd_handle f) {
  return std::ldexp(static_cast<double>(bdd_sat_fraction(kvn_bdd_mgr, f)), system->n_state_vars);
}
// Number of (present, next) pairs of a relation over the state variables.
inline double count_pairs(ts *system, bdd_handle f) {
  return std::ldexp(static_cast<double>(bdd_sat_fraction(kvn_bdd_mgr, f)), 2 * system->n_state_vars);
}

// Counts a new reference and releases it.
inline double count_and_free(ts *system, bdd_handle f) {
  double n = count_states(system, f);
  bdd_free(kvn_bdd_mgr, f);
  return n;
}

inline astg_signal *signal_named(ts *system, const std::string &name) {
  lsCursor gen;
  astg_signal *signal;
  lsForeachItem(system->signals, gen, signal) {
    if (name == signal->name) {
      lsFinish(gen);
      return signal;
    }
  }
  return nullptr;
}

// The first event whose label text (name and "+"/"-"/...) is `text`.
inline int event_named(ts *system, const std::string &text) {
  for (int e = 0; e < system->n_events; ++e) {
    std::string label;
    ts_format_event(label, system, e);
    if (label == text) return e;
  }
  return -1;
}

inline bool label_is(pn_trans *trans, const std::string &name, int type) {
  const astg_label *label = static_cast<astg_label *>(trans->user_data);
  return name == label->signal->name && label->type == type;
}

// The present bit of the place between two transitions (capacity 1).
inline bdd_handle bit_between(astg *stg, const std::string &from, int from_type, const std::string &to, int to_type) {
  lsCursor gen;
  pn_place *place;
  lsForeachItem(pn_get_places(stg->net), gen, place) {
    lsGeneric in_edge = nullptr;
    lsGeneric out_edge = nullptr;
    if (lsFirstItem(pn_get_in_edges_of_place(place), &in_edge, LS_NH) != LS_OK) continue;
    if (lsFirstItem(pn_get_out_edges_of_place(place), &out_edge, LS_NH) != LS_OK) continue;
    if (label_is(pn_e_source_trans(static_cast<pn_edge *>(in_edge)), from, from_type) &&
        label_is(pn_e_dest_trans(static_cast<pn_edge *>(out_edge)), to, to_type)) {
      lsFinish(gen);
      return static_cast<astg_place_info *>(place->user_data)->x_bits[0];
    }
  }
  ADD_FAILURE() << "no place between " << from << " and " << to;
  return nullptr;
}

// Encodes the signal values by hand: signal k gets a new present/next/third
// variable whose value in every state is values[k] (a function of the
// present marking bits, borrowed); reachable, initial and the firing
// relations are restricted accordingly, the ts is marked encoded and
// reinitialised.
inline void hand_encode(ts *system, const std::vector<astg_signal *> &signals, const std::vector<bdd_handle> &values) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  const int n = static_cast<int>(signals.size());
  system->sig_x_vars = ALLOC(bdd_handle, n + 1);
  system->sig_y_vars = ALLOC(bdd_handle, n + 1);
  system->sig_z_vars = ALLOC(bdd_handle, n + 1);
  std::vector<bdd_handle> marking_x(system->x_vars, system->x_vars + system->n_marking_vars);
  bdd_handle present = bdd_const_one(mgr);
  bdd_handle next = bdd_const_one(mgr);
  for (int k = 0; k < n; ++k) {
    bdd_handle x = kvn_bdd_new_var(signals[k]->name, 3);
    system->sig_x_vars[k] = x;
    system->sig_y_vars[k] = next_of(mgr, x);
    system->sig_z_vars[k] = bdd_var_by_index(mgr, bdd_if_position(mgr, x) + 2);
    signals[k]->var_index = k;
    signals[k]->enc_state = 1;
    bdd_handle value_next = rename_vars(mgr, values[k], marking_x, true);
    bdd_handle eq_x = bdd_equivalence(mgr, x, values[k]);
    bdd_handle eq_y = bdd_equivalence(mgr, system->sig_y_vars[k], value_next);
    bdd_handle p = bdd_conjunction(mgr, present, eq_x);
    bdd_handle q = bdd_conjunction(mgr, next, eq_y);
    for (bdd_handle f : {present, next, value_next, eq_x, eq_y}) bdd_free(mgr, f);
    present = p;
    next = q;
  }
  system->sig_x_vars[n] = system->sig_y_vars[n] = system->sig_z_vars[n] = nullptr;
  auto restrict_to = [&](bdd_handle *slot, bdd_handle f) {
    bdd_handle g = bdd_conjunction(mgr, *slot, f);
    bdd_free(mgr, *slot);
    *slot = g;
  };
  restrict_to(&system->reachable, present);
  restrict_to(&system->initial, present);
  for (int e = 0; e < system->n_events; ++e) {
    restrict_to(&system->firing[e], present);
    restrict_to(&system->firing[e], next);
  }
  bdd_free(mgr, present);
  bdd_free(mgr, next);
  system->encoded = 1;
  system->n_signal_vars = n;
  system->n_state_vars = system->n_marking_vars + n;
  ts_reinitialize(system);
}

// c2 with a, b, c encoded from its implicit places.
struct encoded_c2 {
  astg *stg;
  ts *system;
  astg_signal *a, *b, *c;
};

inline encoded_c2 make_encoded_c2() {
  bdd_mgr *mgr = kvn_bdd_mgr;
  encoded_c2 fixture;
  fixture.stg = read_and_traverse(kC2Text);
  fixture.system = build_initialized(fixture.stg);
  astg *stg = fixture.stg;
  auto any = [&](std::vector<bdd_handle> bits) {
    bdd_handle f = bdd_const_zero(mgr);
    for (bdd_handle bit : bits) {
      bdd_handle g = bdd_disjunction(mgr, f, bit);
      bdd_free(mgr, f);
      f = g;
    }
    return f;
  };
  const int up = ASTG_RISING, down = ASTG_FALLING;
  bdd_handle a_value = any({bit_between(stg, "a", up, "b", up), bit_between(stg, "a", up, "c", up),
                            bit_between(stg, "b", up, "a", down), bit_between(stg, "c", up, "a", down)});
  bdd_handle b_value = any({bit_between(stg, "b", up, "a", down), bit_between(stg, "a", down, "b", down)});
  bdd_handle c_value = any({bit_between(stg, "c", up, "a", down), bit_between(stg, "a", down, "c", down)});
  fixture.a = signal_named(fixture.system, "a");
  fixture.b = signal_named(fixture.system, "b");
  fixture.c = signal_named(fixture.system, "c");
  hand_encode(fixture.system, {fixture.a, fixture.b, fixture.c}, {a_value, b_value, c_value});
  for (bdd_handle f : {a_value, b_value, c_value}) bdd_free(mgr, f);
  return fixture;
}
