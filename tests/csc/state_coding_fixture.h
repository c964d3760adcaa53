// Shared fixture of the state-signal tests: an STG read from text and taken
// along the driver's road to an encoded, re-initialised ts; the states of a
// cycle named by their distance from the initial state; state counts and
// set helpers that release what they are given.
#pragma once

#include <string>
#include <vector>

#include "../ts/ts_system_fixture.h"
#include "csc/csc.h"

// The ring: input a, output b, one cycle a+ b+ b- a-. States s0 (initial),
// s1 after a+, s2 after b+, s3 after b-; s1 and s3 share the code a=1 b=0
// and conflict (b+ is excited in s1 only).
inline const char *kRingText =
    ".model ring\n.inputs a\n.outputs b\n.graph\n"
    "a+ b+\nb+ b-\nb- a-\na- a+\n.marking { <a-,a+> }\n.end\n";

// Inputs a and c fire four times in a row before the output b: s0 a+ s1
// c+ s2 a- s3 c- s4 b+ s5 b- s0.
inline const char *kInputRunText =
    ".model run\n.inputs a c\n.outputs b\n.graph\n"
    "a+ c+\nc+ a-\na- c-\nc- b+\nb+ b-\nb- a+\n.marking { <b-,a+> }\n.end\n";

// Read, traverse, build, initialise, drop dead events, encode the signals,
// re-encode, reset the references and re-initialise, as the driver does
// before the state coding. Call it before holding any BDD: the reset voids
// every reference held.
inline ts *state_coding_ts(const std::string &text) {
  ts *system = build_initialized(read_and_traverse(text));
  ts_remove_dead_events(system);
  ts_encode_signals(system);
  ts_reencode(system);
  bdd_reset_refs(kvn_bdd_mgr);
  ts_retain_core_bdds(system);
  ts_reinitialize(system);
  return system;
}

// s0 = initial, s(k+1) = img(s(k)): the states of a cycle in firing order
// (new references, owned by the caller).
inline std::vector<bdd_handle> cycle_states(ts *system, int n) {
  std::vector<bdd_handle> states{bdd_retain(kvn_bdd_mgr, system->initial)};
  while (static_cast<int>(states.size()) < n) states.push_back(ts_image(system, states.back()));
  return states;
}

// The union of some of the states (new reference).
inline bdd_handle union_of(const std::vector<bdd_handle> &states, const std::vector<int> &which) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  bdd_handle set = bdd_const_zero(mgr);
  for (int k : which) {
    bdd_handle grown = bdd_disjunction(mgr, set, states[k]);
    bdd_free(mgr, set);
    set = grown;
  }
  return set;
}

// The printed names of all events, in index order.
inline std::vector<std::string> labels_of(ts *system) {
  std::vector<std::string> labels;
  for (int e = 0; e < system->n_events; ++e) {
    std::string text;
    ts_format_event(text, system, e);
    labels.push_back(text);
  }
  return labels;
}

// The event indices of a list of events, in order.
inline std::vector<int> event_indices(lsList list) {
  std::vector<int> out;
  lsCursor gen;
  lsGeneric item;
  lsForeachItem(list, gen, item) out.push_back(static_cast<int>(st_key_int(item)));
  return out;
}
