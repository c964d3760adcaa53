// Fixture shared by the gate-library tests: the run's BDD manager with its
// auxiliary variables as pin variables, a fresh library, and short names for
// the pin variables and the connectives.
#pragma once

#include <gtest/gtest.h>

#include "bdd/bdd.h"
#include "gatelib/gatelib.h"
#include "shell/shell.h"

namespace gatelibtest {

class GatelibTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gatelib_free();
    kvn_opts.debug = 0;
    kvn_bdd_init();
    mgr = kvn_bdd_mgr;
    library = gatelib_new(kvn_bdd_mgr, kvn_bdd_aux_vars);
  }
  void TearDown() override {
    gatelib_free();
    kvn_opts.debug = 0;
  }
  // Pin variable v_k (permanent).
  bdd_handle v(int k) const { return kvn_bdd_aux_vars[k]; }
  // The connectives; each returns a new reference.
  bdd_handle NOT(bdd_handle f) { return bdd_negation(mgr, f); }
  bdd_handle AND(bdd_handle f, bdd_handle g) { return bdd_conjunction(mgr, f, g); }
  bdd_handle OR(bdd_handle f, bdd_handle g) { return bdd_disjunction(mgr, f, g); }
  bdd_handle NAND(bdd_handle f, bdd_handle g) { return bdd_negated_conjunction(mgr, f, g); }
  bdd_handle NOR(bdd_handle f, bdd_handle g) { return bdd_negated_disjunction(mgr, f, g); }

  bdd_mgr *mgr = nullptr;
  gate_library *library = nullptr;
};

}  // namespace gatelibtest
