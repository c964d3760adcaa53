// Node equation printers: the factored form on one line in equation and
// Verilog syntax, the naming of leaves inside and outside a network, and the
// failure on a form node of an unknown type.
#include <gtest/gtest.h>

#include <string>

#include "network/network.h"
#include "network_helpers.h"

using namespace nettest;

namespace {

// Both helpers hand printed_with a different printer and nothing else, so a test can compare the
// two syntaxes on the same kind of node.
std::string equation(node_t *node) { return printed_with(kvn_print_node_ff, node); }
std::string verilog(node_t *node) { return printed_with(kvn_print_node_verilog, node); }

TEST(NodePrintTest, EquationAndVerilogSyntax) {
  Inputs in;
  ft_set_print_width();
  struct Case {
    std::vector<std::string> cubes;
    const char *eqn;
    const char *vl;
  };
  // In a cube, 1 is the plain literal, 0 its complement and - an absent input, in the order a, b,
  // c, d. The first case is a b + a c + d, and factoring pulls out the shared a.
  const Case cases[] = {
      {{"11--", "1-1-", "---1"}, "a (c + b) + d", "a & (c | b) | d"},
      // Normalised to [a' b, a b'] (the larger value first); sums print last
      // to first.
      {{"10--", "01--"}, "a b' + a' b", "a & ~b | ~a & b"},
      {{"0---"}, "a'", "~a"},
  };
  for (const Case &c : cases) {
    node_t *node = in.own(sop({in.a, in.b, in.c, in.d}, c.cubes));
    EXPECT_EQ(equation(node), c.eqn);
    // A printed node keeps its factored form, so the Verilog check gets a freshly built node and
    // cannot lean on the form left by the equation check.
    node_t *again = in.own(sop({in.a, in.b, in.c, in.d}, c.cubes));
    EXPECT_EQ(verilog(again), c.vl);
  }
  EXPECT_EQ(equation(in.own(node_constant(0))), "-0-");
  EXPECT_EQ(equation(in.own(node_constant(1))), "-1-");
  EXPECT_EQ(verilog(in.own(node_constant(0))), "1'b0");
  EXPECT_EQ(verilog(in.own(node_constant(1))), "1'b1");
}

TEST(NodePrintTest, FormIsBuiltOnceAndKept) {
  Inputs in;
  node_t *node = in.own(sop({in.a, in.b}, {"11"}));
  // A new node has no form yet; the first print builds it. The equal pointer at the end shows that
  // the second printer reused that form instead of building another, even though its syntax
  // differs.
  ASSERT_EQ(node->ftree, nullptr);
  EXPECT_EQ(equation(node), "a b");
  ASSERT_NE(node->ftree, nullptr);
  factored_form *form = node->ftree;
  EXPECT_EQ(verilog(node), "a & b");
  EXPECT_EQ(node->ftree, form);
}

TEST(NodePrintTest, NoLineBreakWhereTheWrappingPrinterBreaks) {
  Inputs in;
  ft_set_print_width();
  std::vector<node_t *> fanins;
  std::vector<std::string> cubes;
  const int count = 12;
  for (int i = 0; i < count; i++) {
    std::string name = "long_signal_name_" + std::to_string(i);
    fanins.push_back(in.own(named(name.c_str())));
    // Cube i has its single 1 at position i, so the node is a plain sum of twelve one-literal
    // terms with nothing to factor.
    std::string cube(count, '-');
    cube[static_cast<size_t>(i)] = '1';
    cubes.push_back(cube);
  }
  node_t *node = in.own(sop(fanins, cubes));
  std::string wrapped = printed(node);
  std::string flat = equation(node);
  EXPECT_NE(wrapped.find('\n'), std::string::npos);
  EXPECT_EQ(flat.find('\n'), std::string::npos);
  EXPECT_EQ(flat.rfind("long_signal_name_11 + ", 0), 0u);
  // Names 0 to 9 have 18 characters, names 10 and 11 have 19, and eleven separators take 3 each:
  // 180 + 38 + 33 = 251.
  EXPECT_EQ(flat.size(), 10 * 18 + 2 * 19 + 11 * 3u);
}

std::string hooked_name(node_t *node) { return std::string("N_") + node->name; }
std::string hooked_verilog(node_t *node) { return std::string("V_") + node->name; }

TEST(NodePrintTest, LeavesInANetworkUseTheInstalledNames) {
  Inputs in;
  node_t *loose = in.own(named("loose"));
  node_t *node = in.own(sop({in.a, loose}, {"10"}));
  // The hooks are globals that outlive this test, so both strings are taken first and the hooks
  // cleared before anything is checked. The node loose is in no network and keeps its plain name
  // under either hook.
  kvn_print_netlist_name = hooked_name;
  kvn_print_verilog_name = hooked_verilog;
  std::string eqn = equation(node);
  std::string vl = verilog(node);
  kvn_print_netlist_name = nullptr;
  kvn_print_verilog_name = nullptr;
  EXPECT_EQ(eqn, "N_a loose'");
  EXPECT_EQ(vl, "V_a & ~loose");
  EXPECT_EQ(equation(node), "a loose'");
}

TEST(NodePrintTest, UnknownFormTypeIsInternalError) {
  Inputs in;
  node_t *node = in.own(sop({in.a}, {"1"}));
  // A form that is already set is used as it stands, so this one reaches the printers. The bad
  // type 17 sits below a valid FT_OR, so it is met only on the way down to the children.
  node->ftree = ft_expr_new(FT_OR, -1, nullptr, ft_expr_new(17, -1, nullptr, nullptr));
  EXPECT_EXIT(equation(node), testing::ExitedWithCode(1), "^\\*\\*\\* INTERNAL ERROR: ft internal error, wrong type\n");
  EXPECT_EXIT(verilog(node), testing::ExitedWithCode(1), "ft internal error, wrong type");
}

}  // namespace
