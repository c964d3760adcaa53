// Shared fixture of the CSC block tests: the timing tests' encoded ts with
// the uncommitted state signal added as its last signal, states named by
// their place on a run from the initial state (or by their code, through
// the timing fixture), and the conflict set of the ts set by hand.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "csc/csc.h"
#include "csc/csc_int.h"
#include "timing_fixture.h"

// a+ b+ b- a-: the states s0 (initial) to s3 along the ring; s1 and s3
// share the code a=1 b=0 and conflict (b+ is excited in s1 only).
inline const char *kRingText =
    ".model ring\n.inputs a\n.outputs b\n.graph\n"
    "a+ b+\nb+ b-\nb- a-\na- a+\n.marking { <a-,a+> }\n.end\n";
// The uncommitted state signal as the blocks see it: a signal of type 4
// whose present, next and third variables are the last signal variables
// (no events yet).
inline astg_signal *add_state_signal(ts *system, const char *name = "csc0") {
  astg_signal *signal = astg_new_signal(name, ASTG_STATE_SIGNAL);
  const int n = system->n_signal_vars;
  system->sig_x_vars = REALLOC(bdd_handle, system->sig_x_vars, n + 2);
  system->sig_y_vars = REALLOC(bdd_handle, system->sig_y_vars, n + 2);
  system->sig_z_vars = REALLOC(bdd_handle, system->sig_z_vars, n + 2);
  bdd_handle x = kvn_bdd_new_var(name, 3);
  system->sig_x_vars[n] = x;
  system->sig_y_vars[n] = bdd_var_by_index(kvn_bdd_mgr, bdd_if_position(kvn_bdd_mgr, x) + 1);
  system->sig_z_vars[n] = bdd_var_by_index(kvn_bdd_mgr, bdd_if_position(kvn_bdd_mgr, x) + 2);
  system->sig_x_vars[n + 1] = system->sig_y_vars[n + 1] = system->sig_z_vars[n + 1] = nullptr;
  signal->var_index = n;
  system->n_signal_vars = n + 1;
  system->n_state_vars += 1;
  lsNewEnd(system->signals, signal, LS_NH);
  lsNewEnd(system->internals, signal, LS_NH);
  ts_reinitialize(system);
  return signal;
}

class CscBlockTest : public TimingTest {
 protected:
  void TearDown() override {
    for (CSC_REG *block : blocks_) csc_reg_free(block);
    blocks_.clear();
    TimingTest::TearDown();
  }
  // A block freed when the test ends.
  CSC_REG *keep(CSC_REG *block) {
    blocks_.push_back(block);
    return block;
  }
  CSC_REG *block_of(ts *system, bdd_handle states) { return keep(csc_reg_new(system, states)); }

  // The states reached from the initial state by k steps, for each k of
  // `steps` (on a ring every state has one successor); held.
  bdd_handle run_states(ts *system, const std::vector<int> &steps) {
    bdd_handle result = bdd_const_zero(mgr);
    for (int k : steps) {
      bdd_handle state = bdd_retain(mgr, system->initial);
      for (int i = 0; i < k; ++i) {
        bdd_handle next = ts_image(system, state);
        bdd_free(mgr, state);
        state = next;
      }
      tc_or_take(&result, state);
    }
    return hold(result);
  }
  // Stores the symmetric conflict set of the state pairs and its count.
  void set_conflicts(ts *system, const std::vector<std::pair<bdd_handle, bdd_handle>> &pairs) {
    bdd_handle relation = bdd_const_zero(mgr);
    for (const auto &[first, second] : pairs) {
      for (int side = 0; side < 2; ++side) {
        bdd_handle next = csc_swap_markings(system, side == 0 ? second : first);
        bdd_handle pair = bdd_conjunction(mgr, side == 0 ? first : second, next);
        tc_or_take(&relation, pair);
        bdd_free(mgr, next);
      }
    }
    if (system->csc_conflicts != nullptr) bdd_free(mgr, system->csc_conflicts);
    system->csc_conflicts = relation;
    system->n_csc_conflicts = static_cast<double>(pairs.size());
  }
  // The ring with its state signal and its one conflict (s1, s3).
  ts *ring() {
    ts *system = encoded_ts(kRingText);
    add_state_signal(system);
    set_conflicts(system, {{run_states(system, {1}), run_states(system, {3})}});
    return system;
  }

 private:
  std::vector<CSC_REG *> blocks_;
};
