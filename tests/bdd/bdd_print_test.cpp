// Equation printers of BDDs: constants, literals, products and sums printed
// over the variable names in support order, without line breaks, and the
// name table left as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "bdd/bdd.h"
#include "network/network.h"
#include "shell/shell.h"

namespace {

class BddPrint : public ::testing::Test {
 protected:
  void SetUp() override {
    ft_set_print_width();
    kvn_bdd_init();
    mgr = kvn_bdd_mgr;
    x = kvn_bdd_new_var("x", 1);
    y = kvn_bdd_new_var("y", 1);
  }
  std::string printed(bdd_handle f, void (*printer)(FILE *, bdd_handle) = bdd_print_sop) {
    char *buffer = nullptr;
    size_t size = 0;
    FILE *stream = open_memstream(&buffer, &size);
    printer(stream, f);
    std::fclose(stream);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
  }
  bdd_handle NOT(bdd_handle f) { return bdd_negation(mgr, f); }
  bdd_handle AND(bdd_handle f, bdd_handle g) { return bdd_conjunction(mgr, f, g); }
  bdd_handle OR(bdd_handle f, bdd_handle g) { return bdd_disjunction(mgr, f, g); }

  bdd_mgr *mgr = nullptr;
  bdd_handle x = nullptr, y = nullptr;
};

TEST_F(BddPrint, EquationsOverVariableNames) {
  bdd_handle z = kvn_bdd_new_var("z", 1);
  const char *x_name = kvn_bdd_var_name(mgr, x);
  struct Case {
    bdd_handle f;
    const char *eqn, *vl;
  };
  const Case cases[] = {
      {bdd_const_one(mgr), "-1-", "1'b1"},
      {bdd_const_zero(mgr), "-0-", "1'b0"},
      {NOT(x), "x'", "~x"},
      {y, "y", "y"},
      {AND(x, NOT(y)), "x y'", "x & ~y"},
      {bdd_exclusive_or(mgr, x, y), "x y' + x' y", "x & ~y | ~x & y"},
      // Cover [x y, x z]: x divides both; the sum lists z first.
      {AND(x, OR(y, z)), "x (z + y)", "x & (z | y)"},
      // Cover [x y, x' z] (58 before 45); the sum prints last to first.
      {OR(AND(x, y), AND(NOT(x), z)), "x' z + x y", "~x & z | x & y"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(printed(c.f), c.eqn);
    EXPECT_EQ(printed(c.f, bdd_print_sop_verilog), c.vl);
  }
  EXPECT_EQ(kvn_bdd_var_name(mgr, x), x_name);
  EXPECT_STREQ(kvn_bdd_var_name(mgr, x), "x");
  EXPECT_STREQ(kvn_bdd_var_name(mgr, y), "y");
  EXPECT_STREQ(kvn_bdd_var_name(mgr, z), "z");
  EXPECT_EQ(kvn_cube_depth(), 0);
}

TEST_F(BddPrint, FaninOrderFollowsTheSupportWalk) {
  // Positions x, y, v; the walk of x v + x' y meets x, v, y. Over (x, v, y)
  // the cover is [x v, x' y] and prints "x' y + x v"; over the positions it
  // would be [x' y, x v] and print the other way round.
  bdd_handle v = kvn_bdd_new_var("v", 1);
  bdd_handle f = OR(AND(x, v), AND(NOT(x), y));
  EXPECT_EQ(printed(f), "x' y + x v");
}

TEST_F(BddPrint, LongEquationsStayOnOneLine) {
  bdd_handle sum = bdd_const_zero(mgr);
  std::string expected;
  for (int i = 0; i < 12; i++) {
    std::string name = "signal_with_long_name_" + std::to_string(i);
    bdd_handle v = kvn_bdd_new_var(name.c_str(), 1);
    sum = OR(sum, v);
  }
  std::string text = printed(sum);
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(text.size(), 10 * 23 + 2 * 24 + 11 * 3u);
}

}  // namespace
