// The set helpers shared by the timing and block modules: inclusion and
// meeting against their definitions, on reachable sets and on sets with
// codes the circuit never reaches.
#include <string>
#include <vector>

#include "csc/csc_int.h"
#include "timing_fixture.h"

namespace {

using SetHelperTest = TimingTest;

// Every pair of sets from the concurrent circuit's states (every fifth
// subset of its eight codes), the constants and two signal literals, which
// hold unreachable codes too: inclusion is "f AND NOT g is zero" and
// meeting "f AND g is not zero".
TEST_F(SetHelperTest, InclusionAndMeetingFollowTheirDefinitions) {
  ts *system = encoded_ts(stg_with(kConcText, ""));
  const std::vector<std::string> codes = {"000", "100", "110", "101", "111", "011", "001", "010"};
  std::vector<bdd_handle> sets = {bdd_const_zero(mgr), bdd_const_one(mgr), system->sig_x_vars[0],
                                  hold(bdd_negation(mgr, system->sig_x_vars[1]))};
  for (int mask = 1; mask < 256; mask += 5) {
    std::vector<std::string> inside;
    for (int k = 0; k < 8; ++k)
      if (mask & (1 << k)) inside.push_back(codes[static_cast<size_t>(k)]);
    sets.push_back(states(system, "axy", inside));
  }
  int included = 0, excluded = 0;
  for (bdd_handle f : sets) {
    for (bdd_handle g : sets) {
      bdd_handle outside = tc_minus(f, g);
      bdd_handle both = bdd_conjunction(mgr, f, g);
      const bool expected_inside = outside == bdd_const_zero(mgr);
      EXPECT_EQ(tc_inside(f, g), expected_inside);
      EXPECT_EQ(tc_meets(f, g), both != bdd_const_zero(mgr));
      (expected_inside ? included : excluded)++;
      bdd_free(mgr, outside);
      bdd_free(mgr, both);
    }
  }
  EXPECT_GT(included, 100);
  EXPECT_GT(excluded, 100);
}

}  // namespace
