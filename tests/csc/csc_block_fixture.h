// Shared fixture of the CSC block tests: the timing tests' encoded ts with
// the uncommitted state signal made as the block search makes it (the last
// signal), states named by their place on a run from the initial state (or
// by their code, through the timing fixture), and the conflict set of the
// ts set by hand.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "csc/csc.h"
#include "csc/csc_int.h"
#include "state_coding_fixture.h"
#include "timing_fixture.h"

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

  // The union of the states reached from the initial state after each
  // number of steps (on a ring every state has one successor); held.
  bdd_handle run_states(ts *system, const std::vector<int> &steps) {
    const int n = steps.empty() ? 1 : *std::max_element(steps.begin(), steps.end()) + 1;
    std::vector<bdd_handle> cycle = cycle_states(system, n);
    bdd_handle result = union_of(cycle, steps);
    for (bdd_handle state : cycle) bdd_free(mgr, state);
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
    csc_new_state_signal(system);
    set_conflicts(system, {{run_states(system, {1}), run_states(system, {3})}});
    return system;
  }

 private:
  std::vector<CSC_REG *> blocks_;
};
