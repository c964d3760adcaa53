// Variable helpers of the state coding: the three instances of the variables of
// the state of a ts (the uncommitted state signal's included, which the
// associations of the ts do not yet know), renaming between them and the
// frame relation that keeps a set of variables unchanged.
//
// Exports: csc_state_vars_of, csc_rename_vars, csc_frame_relation.
#include "csc/csc_int.h"

csc_state_vars csc_state_vars_of(ts *system) {
  csc_state_vars vars;
  for (int k = 0; k < system->n_marking_vars; ++k) {
    vars.x.push_back(system->x_vars[k]);
    vars.y.push_back(system->y_vars[k]);
    vars.z.push_back(system->z_vars[k]);
  }
  if (system->encoded && system->sig_x_vars != nullptr) {
    for (int k = 0; k < system->n_signal_vars; ++k) {
      if (system->sig_x_vars[k] == nullptr) continue;
      vars.x.push_back(system->sig_x_vars[k]);
      vars.y.push_back(system->sig_y_vars[k]);
      vars.z.push_back(system->sig_z_vars[k]);
    }
  }
  return vars;
}

bdd_handle csc_rename_vars(bdd_handle f, const std::vector<bdd_handle> &from, const std::vector<bdd_handle> &to) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  std::vector<bdd_handle> pairs;
  for (size_t k = 0; k < from.size(); ++k) {
    pairs.push_back(from[k]);
    pairs.push_back(to[k]);
  }
  pairs.push_back(nullptr);
  pairs.push_back(nullptr);
  bdd_temp_assoc_set(mgr, pairs.data(), 1);
  int previous = bdd_assoc(mgr, -1);
  bdd_handle renamed = bdd_substitute_assoc(mgr, f);
  bdd_assoc(mgr, previous);
  return renamed;
}

bdd_handle csc_frame_relation(const std::vector<bdd_handle> &x, const std::vector<bdd_handle> &y) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  bdd_handle frame = bdd_const_one(mgr);
  for (size_t k = 0; k < x.size(); ++k) {
    bdd_handle keep = bdd_equivalence(mgr, x[k], y[k]);
    bdd_handle both = bdd_conjunction(mgr, frame, keep);
    bdd_free(mgr, keep);
    bdd_free(mgr, frame);
    frame = both;
  }
  return frame;
}
