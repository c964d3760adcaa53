// Input closure: the states the environment can reach from a set of states
// by firing, in any order and number, the events that may not be delayed.
// The reflexive and transitive closure of their joint relation is built by
// repeated squaring, kept in the ts as one partitioned leaf (the slot the
// ts empties whenever an event relation is rebuilt or the references are
// reset), and every call is one image through it.
//
// Exports: sip_input_closure.
#include "csc/csc_int.h"
#include "shell/shell.h"

namespace {

// N: the union of the firing relations of the events whose may-be-delayed
// flag is clear, in event order (new reference).
bdd_handle input_step_relation(ts *system) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  bdd_handle step = bdd_const_zero(mgr);
  for (int e = 0; e < system->n_events; ++e) {
    if (system->events[e].delayable || system->firing[e] == nullptr) continue;
    bdd_handle joined = bdd_disjunction(mgr, step, system->firing[e]);
    bdd_free(mgr, step);
    step = joined;
  }
  return step;
}

// N composed with itself: EXISTS s'. N(s, s') AND N(s', s'') over (s, s'')
// (new reference). The second copy moves its next variables to the
// auxiliary instance and then its present variables to next.
bdd_handle compose_with_itself(const csc_state_vars &vars, bdd_handle step) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  bdd_handle shifted = csc_rename_vars(step, vars.y, vars.z);
  bdd_handle second = csc_rename_vars(shifted, vars.x, vars.y);
  bdd_free(mgr, shifted);
  std::vector<bdd_handle> middle(vars.y);
  middle.push_back(nullptr);
  bdd_temp_assoc_set(mgr, middle.data(), 0);
  int previous = bdd_assoc(mgr, -1);
  bdd_handle joined = bdd_relational_product(mgr, step, second);
  bdd_assoc(mgr, previous);
  bdd_free(mgr, second);
  bdd_handle composed = csc_rename_vars(joined, vars.z, vars.y);
  bdd_free(mgr, joined);
  return composed;
}

// The closure leaf N* = N+ OR (reachable AND Id) over the present
// variables of the state.
tr_part *build_input_closure(ts *system) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  kvn_log(2, "Calculating input closure ...");
  const csc_state_vars vars = csc_state_vars_of(system);
  bdd_handle step = input_step_relation(system);
  for (;;) {
    bdd_handle composed = compose_with_itself(vars, step);
    bdd_handle grown = bdd_disjunction(mgr, step, composed);
    bdd_free(mgr, composed);
    const bool stable = grown == step;
    bdd_free(mgr, step);
    step = grown;
    if (stable) break;
  }
  bdd_handle identity = csc_frame_relation(vars.x, vars.y);
  bdd_handle stay = bdd_conjunction(mgr, system->reachable, identity);
  bdd_handle closure = bdd_disjunction(mgr, step, stay);
  for (bdd_handle f : {identity, stay, step}) bdd_free(mgr, f);
  std::vector<bdd_handle> present(vars.x);
  present.push_back(nullptr);
  tr_part *leaf = tr_part_from_relation(mgr, closure, present.data());
  bdd_free(mgr, closure);
  kvn_log(2, "Input closure calculated.");
  return leaf;
}

}  // namespace

bdd_handle sip_input_closure(ts *system, bdd_handle states) {
  if (system->input_closure == nullptr) system->input_closure = build_input_closure(system);
  return tr_image(kvn_bdd_mgr, system->input_closure, states);
}
