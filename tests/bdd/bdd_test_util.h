// Helpers of the BDD tests: a brute-force evaluator (truth tables over up to
// six variables as 64-bit masks) and a fixture that opens a manager with a
// few variables.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "bdd/bdd.h"
#include "bdd/bdd_int.h"

namespace bddtest {

// Value of f under an assignment indexed by variable id.
inline bool eval(bdd_handle f, const std::vector<int> &value_by_id) {
  bool negate = false;
  for (;;) {
    negate ^= bdd_is_complemented(f);
    bdd_vertex *v = bdd_vtx(f);
    if (v->var_id == 0) return !negate;
    f = value_by_id[v->var_id] ? bdd_then_edge(v) : bdd_else_edge(v);
  }
}

// Truth table of f over the variables `vars` (row r gives vars[i] the bit i
// of r).
inline uint64_t truth_table(bdd_mgr *mgr, bdd_handle f, const std::vector<bdd_handle> &vars) {
  uint64_t table = 0;
  std::vector<int> value(static_cast<size_t>(bdd_var_count(mgr)) + 1, 0);
  for (unsigned row = 0; row < (1u << vars.size()); row++) {
    for (size_t i = 0; i < vars.size(); i++) value[static_cast<size_t>(bdd_if_var_id(mgr, vars[i]))] = (row >> i) & 1;
    if (eval(f, value)) table |= uint64_t(1) << row;
  }
  return table;
}

// The truth table of variable i among n.
inline uint64_t var_table(size_t i, size_t n) {
  uint64_t table = 0;
  for (unsigned row = 0; row < (1u << n); row++)
    if ((row >> i) & 1) table |= uint64_t(1) << row;
  return table;
}

inline uint64_t all_rows(size_t n) { return n >= 6 ? ~uint64_t(0) : ((uint64_t(1) << (1u << n)) - 1); }

// A manager with n variables made at the end (x[0] on top).
class BddFixture : public ::testing::Test {
 protected:
  void open(int n) {
    mgr = bdd_open_manager();
    for (int i = 0; i < n; i++) x.push_back(bdd_new_var_at_end(mgr));
  }
  void TearDown() override {
    if (mgr) bdd_close_manager(mgr);
  }
  bdd_handle one() { return bdd_const_one(mgr); }
  bdd_handle zero() { return bdd_const_zero(mgr); }
  uint64_t tt(bdd_handle f) { return truth_table(mgr, f, x); }
  bdd_mgr *mgr = nullptr;
  std::vector<bdd_handle> x;
};

}  // namespace bddtest
