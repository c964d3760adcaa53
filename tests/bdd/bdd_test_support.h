// Fixtures shared by several BDD test files: the program's own manager with
// three single-instance variables and short names for the connectives (the
// extra operations, covers and interval minimisation), and functions built
// from truth tables over six variables (composition, queries).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "bdd/bdd.h"
#include "bdd_test_util.h"

namespace bddtest {

// The run's manager (kvn_bdd_init) with the variables x, y and z.
class KvnBddTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvn_bdd_init();
    mgr = kvn_bdd_mgr;
    x = kvn_bdd_new_var("x", 1);
    y = kvn_bdd_new_var("y", 1);
    z = kvn_bdd_new_var("z", 1);
  }
  bdd_handle NOT(bdd_handle f) { return bdd_negation(mgr, f); }
  bdd_handle AND(bdd_handle f, bdd_handle g) { return bdd_conjunction(mgr, f, g); }
  bdd_handle OR(bdd_handle f, bdd_handle g) { return bdd_disjunction(mgr, f, g); }
  bdd_handle XOR(bdd_handle f, bdd_handle g) { return bdd_exclusive_or(mgr, f, g); }
  bdd_handle XNOR(bdd_handle f, bdd_handle g) { return bdd_equivalence(mgr, f, g); }
  bdd_handle one() { return bdd_const_one(mgr); }
  bdd_handle zero() { return bdd_const_zero(mgr); }
  bool implies(bdd_handle f, bdd_handle g) { return bdd_implication_witness(mgr, f, g) == zero(); }

  bdd_mgr *mgr = nullptr;
  bdd_handle x = nullptr, y = nullptr, z = nullptr;
};

// The function over vars[0..5] with the given truth table (row r gives
// vars[i] the bit i of r), built as a sum of minterms; a new reference.
inline bdd_handle from_table(bdd_mgr *mgr, const std::vector<bdd_handle> &vars, uint64_t table) {
  bdd_handle f = bdd_retain(mgr, bdd_const_zero(mgr));
  for (unsigned row = 0; row < 64; row++) {
    if (!((table >> row) & 1)) continue;
    bdd_handle cube = bdd_const_one(mgr);
    for (size_t i = 0; i < 6; i++) {
      bdd_handle next = bdd_conjunction(mgr, cube, (row >> i) & 1 ? vars[i] : bdd_not(vars[i]));
      bdd_free(mgr, cube);
      cube = next;
    }
    bdd_handle next = bdd_disjunction(mgr, f, cube);
    bdd_free(mgr, f);
    bdd_free(mgr, cube);
    f = next;
  }
  return f;
}

}  // namespace bddtest
