// The gate solution record and its orders: construction defaults, the
// memory flag, the quality order's keys, unification of (set, reset) pairs,
// and the fixed order of BDD functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "../bdd/bdd_test_support.h"
#include "logic/logic_int.h"

namespace {

// The run's manager made afresh per case, with the variables x and y.
class GateSolutionTest : public bddtest::KvnBddTest {
 protected:
  // A solution with the given keys of the quality order.
  gate_solution *ranked(bdd_handle reset, int inverter, int transistors, int inverters) {
    gate_solution *s = gate_solution_new(nullptr, nullptr, x, reset, inverter);
    s->transistors = transistors;
    s->inverters = inverters;
    return s;
  }
};

TEST_F(GateSolutionTest, NewComplexGateHasTheComplementAsResetAndEmptyFields) {
  bdd_handle xy = AND(x, y);
  gate_solution *s = gate_solution_new(nullptr, nullptr, xy, nullptr, 0);
  EXPECT_EQ(s->reset, NOT(xy));
  EXPECT_EQ(s->memory, 0);
  EXPECT_EQ(s->self_dependent, 0);
  EXPECT_EQ(s->transistors + s->n_transistors + s->p_transistors + s->inverters, 0);
  EXPECT_EQ(s->max_delay, 0.0);
  EXPECT_EQ(s->timed_states, nullptr);
  for (lsList list : {s->set_triggers, s->reset_triggers, s->conc_reductions, s->conc_assumptions,
                      s->early_enabling}) {
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(lsLength(list), 0);
  }
  gate_solution_free(s);
}

TEST_F(GateSolutionTest, MemoryExactlyWhenResetIsNotTheComplement) {
  gate_solution *complement = gate_solution_new(nullptr, nullptr, x, NOT(x), 1);
  EXPECT_EQ(complement->memory, 0);
  EXPECT_EQ(complement->output_inverter, 1);
  gate_solution *element = gate_solution_new(nullptr, nullptr, AND(x, y), AND(NOT(x), NOT(y)), 0);
  EXPECT_EQ(element->memory, 1);
  // The record holds its own references: the caller's may go.
  gate_solution *copy = gate_solution_new(nullptr, nullptr, element->set, element->reset, 0);
  gate_solution_free(element);
  EXPECT_EQ(bdd_kind(mgr, copy->set), 0);
  gate_solution_free(copy);
  gate_solution_free(complement);
}

TEST_F(GateSolutionTest, QualityOrderKeys) {
  bdd_handle memory_reset = AND(NOT(x), y);  // not NOT x: x memory element
  struct {
    gate_solution *better, *worse;
  } cases[] = {
      // Equal transistors: the memory element with an inverter weighs 2 less.
      {ranked(memory_reset, 1, 6, 0), ranked(memory_reset, 0, 6, 0)},
      // A complex gate of 7 before x memory element of 4 without inverter (w 8).
      {ranked(nullptr, 0, 7, 0), ranked(memory_reset, 0, 4, 0)},
      // Equal weight: fewer transistors first (memory 4 + 2 before complex 6).
      {ranked(memory_reset, 1, 4, 0), ranked(nullptr, 0, 6, 0)},
      // Equal weight and transistors: fewer inverters first.
      {ranked(nullptr, 1, 4, 1), ranked(nullptr, 0, 4, 2)},
      // All equal but the inverter: none first.
      {ranked(nullptr, 0, 4, 1), ranked(nullptr, 1, 4, 1)},
      // All equal: the older record first.
      {ranked(nullptr, 0, 4, 1), ranked(nullptr, 0, 4, 1)},
  };
  for (auto &item : cases) {
    EXPECT_EQ(gate_solution_rank_compare(item.better, item.worse), -1);
    EXPECT_EQ(gate_solution_rank_compare(item.worse, item.better), 1);
    EXPECT_EQ(gate_solution_rank_compare(item.better, item.better), 0);
    gate_solution_free(item.better);
    gate_solution_free(item.worse);
  }
}

TEST_F(GateSolutionTest, EqualPairsUnifyToTheFirstAndInverterVariantsStay) {
  bdd_handle xy = AND(x, y);
  lsList list = lsCreate();
  gate_solution *first = gate_solution_new(nullptr, nullptr, xy, nullptr, 0);
  first->transistors = 8;
  gate_solution *variant = gate_solution_new(nullptr, nullptr, first->reset, xy, 1);
  gate_solution *repeat = gate_solution_new(nullptr, nullptr, xy, NOT(xy), 0);
  gate_solution *other = gate_solution_new(nullptr, nullptr, x, nullptr, 0);
  for (gate_solution *s : {first, variant, repeat, other}) lsNewEnd(list, s, LS_NH);
  lsSortItems(list, gate_solution_compare);
  lsDropRepeats(list, gate_solution_compare, gate_solution_free);
  ASSERT_EQ(lsLength(list), 3);
  std::vector<gate_solution *> kept;
  lsCursor gen;
  gate_solution *s;
  lsForeachItem(list, gen, s) kept.push_back(s);
  EXPECT_NE(std::find(kept.begin(), kept.end(), first), kept.end());
  EXPECT_NE(std::find(kept.begin(), kept.end(), variant), kept.end());
  EXPECT_EQ(gate_solution_compare(first, variant) == 0, false);
  lsDestroy(list, gate_solution_free);
}

// All 16 functions of x and y, made in table order (or its reverse) in a
// fresh manager and sorted by the fixed order; returned as truth tables.
std::vector<int> sorted_tables(bool reversed) {
  kvn_bdd_init();
  bdd_mgr *mgr = kvn_bdd_mgr;
  bdd_handle x = kvn_bdd_new_var("x", 1), y = kvn_bdd_new_var("y", 1);
  std::vector<int> order;
  for (int t = 0; t < 16; ++t) order.push_back(reversed ? 15 - t : t);
  std::vector<std::pair<bdd_handle, int>> functions;
  for (int table : order) {
    bdd_handle f = bdd_const_zero(mgr);
    for (int row = 0; row < 4; ++row) {
      if (!((table >> row) & 1)) continue;
      bdd_handle lx = row & 1 ? bdd_retain(mgr, x) : bdd_negation(mgr, x);
      bdd_handle ly = row & 2 ? bdd_retain(mgr, y) : bdd_negation(mgr, y);
      bdd_handle cube = bdd_conjunction(mgr, lx, ly);
      bdd_handle g = bdd_disjunction(mgr, f, cube);
      for (bdd_handle h : {lx, ly, cube, f}) bdd_free(mgr, h);
      f = g;
    }
    functions.push_back({f, table});
  }
  std::stable_sort(functions.begin(), functions.end(), [](const auto &p, const auto &q) {
    return syn_compare_addresses(p.first, q.first) < 0;
  });
  std::vector<int> tables;
  for (auto &[f, table] : functions) {
    tables.push_back(table);
    bdd_free(mgr, f);
  }
  return tables;
}

TEST(FunctionOrder, IsATotalOrderThatDoesNotFollowCreation) {
  std::vector<int> forward = sorted_tables(false);
  std::vector<int> backward = sorted_tables(true);
  EXPECT_EQ(forward, backward);
  // Constants come after every variable, zero before one.
  EXPECT_EQ(forward[14], 0);
  EXPECT_EQ(forward[15], 15);
  std::vector<int> unique(forward);
  std::sort(unique.begin(), unique.end());
  EXPECT_EQ(std::unique(unique.begin(), unique.end()), unique.end());
}

TEST_F(GateSolutionTest, FunctionOrderIsAntisymmetricAndZeroOnlyForEqualFunctions) {
  bdd_handle xy = AND(x, y);
  std::vector<bdd_handle> fs = {x, y, NOT(x), xy, NOT(xy), bdd_const_one(mgr),
                                bdd_const_zero(mgr)};
  for (bdd_handle f : fs) {
    for (bdd_handle g : fs) {
      const int fg = syn_compare_addresses(f, g), gf = syn_compare_addresses(g, f);
      EXPECT_EQ(fg, -gf);
      EXPECT_EQ(fg == 0, f == g);
      for (bdd_handle h : fs) {
        if (fg < 0 && syn_compare_addresses(g, h) < 0) {
          EXPECT_LT(syn_compare_addresses(f, h), 0);
        }
      }
    }
  }
}

}  // namespace
