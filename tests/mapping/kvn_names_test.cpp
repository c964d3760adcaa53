// Netlist names: the names derived from a signal name, the fanout counts,
// which nodes are printed and under which BLIF/EQN and Verilog names, the
// source node of a signal, and the equation printers once the names are
// installed (the Verilog text handed to iverilog).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "mapping/mapping.h"
#include "mapping_test_support.h"

using maptest::Net;

namespace {

TEST(KvnNamesTest, DerivedNames) {
  struct Case {
    const char *name, *base;
  };
  const Case cases[] = {
      {"x_", "x"},        {"x_next", "x"},    {"_next", "_next"}, {"x__", "x_"},
      {"x_next_", "x_next"}, {"x", "x"},      {"_", "_"},         {"ab_next", "ab"},
      {"", ""},
  };
  for (const Case &c : cases) EXPECT_EQ(kvn_Get_Name(c.name), c.base) << c.name;
  EXPECT_EQ(kvn_name_add_next("x_"), "x_next");
  EXPECT_EQ(kvn_name_add_next("x_next"), "x_next");
  EXPECT_EQ(kvn_name_add_underscore("x_next"), "x_");
  EXPECT_EQ(kvn_name_feedback("x_next", 1), "[x]");
  EXPECT_EQ(kvn_name_feedback("x_next", 0), "x");
  std::string long_name(600, 'q');
  EXPECT_EQ(kvn_name_add_next(long_name + "_"), long_name + "_next");
}

// Acceptance case of the printing rule: an inverter that drives one, then
// two true outputs, and an output driven directly by a true input.
TEST(KvnNamesTest, NodeDrivingOneTrueOutputTakesItsName) {
  Net t;
  node_t *a = t.pi("a");
  node_t *n = t.gate({a}, {"0"}, "n");
  node_t *o = t.po(n, "o");
  EXPECT_EQ(kvn_net_node_printed(n), 1);
  EXPECT_EQ(kvn_net_node_name(n, 0), "o");
  EXPECT_EQ(kvn_verilog_node_name(n), "o");
  EXPECT_EQ(kvn_net_node_printed(o), 0);
  EXPECT_EQ(kvn_net_node_printed(a), 0);

  node_t *o2 = t.po(n, "o2");
  EXPECT_EQ(kvn_net_node_name(n, 0), "n");
  EXPECT_EQ(kvn_net_node_name(n, 1), n->short_name);
  EXPECT_EQ(kvn_net_node_printed(o), 1);
  EXPECT_EQ(kvn_net_node_printed(o2), 1);
  EXPECT_EQ(kvn_net_node_name(o2, 0), "o2");

  node_t *p = t.po(a, "p");
  EXPECT_EQ(kvn_net_node_printed(p), 1);
  // A true input keeps its own name even when it drives one true output.
  EXPECT_EQ(kvn_net_node_name(a, 0), "a");
  EXPECT_EQ(kvn_net_source_node(n), o);
  EXPECT_EQ(kvn_net_source_node(a), a);
}

// The nodes of an output signal x (present value x_, next value x_next,
// own output x) and of an internal signal m (present value m, next m_next).
struct Signals {
  Net t;
  node_t *a = t.pi("a");
  node_t *x_ = t.pi("x_");
  node_t *m = t.pi("m");
  node_t *gx = t.gate({a, x_}, {"1-", "-1"});
  node_t *x_next = t.po(gx, "x_next");
  node_t *x = t.po(x_, "x");
  node_t *gm = t.gate({a, m}, {"10"});
  node_t *m_next = t.po(gm, "m_next");
  Signals() {
    t.latch(x_next, x_);
    t.latch(m_next, m);
  }
};

TEST(KvnNamesTest, LatchEndsAreNamedAfterTheirSignal) {
  Signals s;
  EXPECT_EQ(kvn_count_po_fanouts(s.x_, nullptr), 1);
  EXPECT_EQ(kvn_count_latch_po_fanouts(s.gx, nullptr), 1);
  node_t *first = nullptr;
  EXPECT_EQ(kvn_count_true_po_fanouts(s.x_, &first), 1);
  EXPECT_EQ(first, s.x);
  EXPECT_EQ(kvn_count_true_po_fanouts(s.gx, &first), 0);
  EXPECT_EQ(first, nullptr);

  // The present value of x prints as x; the latch input as its driver.
  EXPECT_EQ(kvn_net_node_name(s.x_, 0), "x");
  EXPECT_EQ(kvn_net_node_name(s.x_next, 0), s.gx->name);
  EXPECT_EQ(kvn_net_node_name(s.m, 0), "m");
  EXPECT_EQ(kvn_net_node_printed(s.x_next), 0);
  // x is driven by a latch output with one true output: not printed.
  EXPECT_EQ(kvn_net_node_printed(s.x), 0);
  EXPECT_EQ(kvn_net_node_printed(s.gx), 1);

  // Verilog: a latch input is named as its latch output.
  EXPECT_EQ(kvn_verilog_node_name(s.x_next), "x");
  EXPECT_EQ(kvn_verilog_node_name(s.m_next), "m");
  EXPECT_EQ(kvn_verilog_node_name(s.x), "x");

  EXPECT_EQ(kvn_net_source_node(s.gx), s.x_);
  EXPECT_EQ(kvn_net_source_node(s.x_next), s.x_);
  EXPECT_EQ(kvn_net_source_node(s.gm), s.m);
  EXPECT_EQ(kvn_net_source_node(s.x), s.x);
}

TEST(KvnNamesTest, VerilogNamesDropEndingsAndBrackets) {
  Net t;
  node_t *a = t.pi("a");
  node_t *m_ = t.pi("m_");                       // an internal signal's present value "m_"
  node_t *seven = t.gate({a, m_}, {"11"}, "[7]");  // feeds nothing printed under a signal name
  node_t *inner = t.gate({seven}, {"0"}, "[12]x[3]");
  node_t *next = t.po(inner, "m_next");
  t.latch(next, m_);
  EXPECT_EQ(kvn_verilog_node_name(m_), "m");
  EXPECT_EQ(kvn_net_node_name(m_, 0), "m_");
  EXPECT_EQ(kvn_verilog_node_name(seven), "_7_");
  EXPECT_EQ(kvn_verilog_node_name(inner), "_12_x[3]");
}

TEST(KvnNamesTest, EquationLeavesUseNetlistNames) {
  Signals s;
  kvn_net_install_names();
  EXPECT_EQ(printed([&](FILE *f) { kvn_print_node_ff(f, s.gx); }), "x + a");
  EXPECT_EQ(printed([&](FILE *f) { kvn_print_node_verilog(f, s.gm); }), "a & ~m");
  // A lone node over the network's nodes names them the same way; a leaf
  // outside any network prints its display name.
  node_t *loose = nettest::named("loose");
  node_t *lone = nettest::sop({s.x_, loose}, {"11"});
  EXPECT_EQ(printed([&](FILE *f) { kvn_print_node_ff(f, lone); }), "x loose");
  node_free(lone);
  node_free(loose);
}

// Writes the module to a temporary folder and hands it to iverilog; skipped
// when the compiler is not installed.
void expect_iverilog_accepts(const std::string &module) {
  if (std::system("command -v iverilog >/dev/null 2>&1") != 0) GTEST_SKIP() << "iverilog not installed";
  char folder[] = "/tmp/kvn-names-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  std::string path = std::string(folder) + "/t.v";
  std::ofstream(path) << module;
  std::string command = "iverilog -o " + std::string(folder) + "/t.out " + path + " 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << module;
  std::system(("rm -rf " + std::string(folder)).c_str());
}

TEST(KvnNamesTest, VerilogExpressionsCompile) {
  Net t;
  kvn_net_install_names();
  node_t *a = t.pi("a");
  node_t *b = t.pi("b");
  node_t *c = t.pi("c");
  node_t *d = t.pi("d");
  node_t *seven = t.gate({a, b}, {"10"}, "[7]");
  node_t *tree = t.gate({a, b, c, d}, {"11--", "1-1-", "---1"});
  node_t *inverse = t.gate({seven}, {"0"});
  node_t *zero = t.gate({}, {}, "zero");
  t.po(tree, "y1");
  t.po(inverse, "y2");
  t.po(zero, "y3");
  std::string tree_text = printed([&](FILE *f) { kvn_print_node_verilog(f, tree); });
  std::string inverse_text = printed([&](FILE *f) { kvn_print_node_verilog(f, inverse); });
  std::string zero_text = printed([&](FILE *f) { kvn_print_node_verilog(f, zero); });
  EXPECT_EQ(tree_text, "a & (c | b) | d");
  EXPECT_EQ(inverse_text, "~_7_");
  EXPECT_EQ(zero_text, "1'b0");
  std::string seven_text = printed([&](FILE *f) { kvn_print_node_verilog(f, seven); });
  std::string module = "module t (a, b, c, d, y1, y2, y3);\n  input a, b, c, d;\n  output y1, y2, y3;\n"
                       "  wire _7_;\n  assign _7_ = " + seven_text + ";\n  assign " + kvn_verilog_node_name(tree) +
                       " = " + tree_text + ";\n  assign " + kvn_verilog_node_name(inverse) + " = " + inverse_text +
                       ";\n  assign " + kvn_verilog_node_name(zero) + " = " + zero_text + ";\nendmodule\n";
  expect_iverilog_accepts(module);
}

}  // namespace
