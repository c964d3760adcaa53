// Netlists written from networks of the builder, handed to the tools that
// read them: berkeley-abc reads the BLIF file, and the EQN/BLIF checker
// simulates both files over every assignment of the inputs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "netlist_test_support.h"

namespace {

using nettest_out::run_command;

class NetlistToolsTest : public nettest_out::OutputNetTest {
 protected:
  void SetUp() override {
    OutputNetTest::SetUp();
    char pattern[] = "/tmp/kvn-netlist-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
  }
  void TearDown() override {
    std::string ignored;
    run_command("rm -rf " + folder, &ignored);
    OutputNetTest::TearDown();
  }
  // Writes both netlists, hands them to the tools and expects them to pass.
  void check_with_tools() {
    network_renumber_bracket_names(net->network);
    kvn_map_initial_values(net);
    std::string blif = folder + "/net.blif", eqn = folder + "/net.eqn";
    FILE *file = std::fopen(blif.c_str(), "w");
    kvn_write_blif(file, net);
    std::fclose(file);
    file = std::fopen(eqn.c_str(), "w");
    kvn_write_eqn_file(file, net);
    std::fclose(file);
    std::string tests = KVN_TEST_SOURCE_DIR;
    std::string output;
    if (run_command("command -v berkeley-abc", &output) == 0) {
      output.clear();
      EXPECT_EQ(run_command(tests + "/e2e/abc_read_blif.sh " + blif, &output), 0) << output;
    }
    output.clear();
    EXPECT_EQ(run_command("python3 " + tests + "/e2e/eqn_blif_check.py " + blif + " " + eqn, &output), 0) << output;
  }
  std::string folder;
};

TEST_F(NetlistToolsTest, SingleFunctionSignals) {
  bdd_handle a = var("a"), b = var("b"), c = var("c"), m = var("m"), y = var("y");
  make("single.g");
  kvn_net_add_input_signal(net, a, "a", 1);
  kvn_net_add_input_signal(net, b, "b", 1);
  kvn_net_add_feedback_input(net, c, "c", 0);
  kvn_net_add_feedback_input(net, y, "y", 0);
  kvn_net_add_input(net, m, "m", 1);
  kvn_create_DC_node(net);
  kvn_add_sgl_output_by_name(net, OR(AND(a, b), AND(c, OR(a, b))), "c");
  kvn_add_sgl_output_by_name(net, NOT(m), "y");
  kvn_add_sgl_internal_by_name(net, OR(AND(a, NOT(b)), AND(m, b)), "m");
  check_with_tools();
}

TEST_F(NetlistToolsTest, GateClassAndPairSignals) {
  bdd_handle a = var("a"), b = var("b"), z = var("z"), w = var("w");
  make("gates.g");
  kvn_net_add_input_signal(net, a, "a", 0);
  kvn_net_add_input_signal(net, b, "b", 1);
  kvn_net_add_feedback_input(net, z, "z", 1);
  kvn_net_add_input(net, w, "w", 0);
  kvn_create_DC_node(net);
  // z = NAND(a', a + b) through a two-input class over its pins.
  bdd_handle F[2] = {NOT(a), OR(a, b)};
  const int flags[2] = {0, 1};
  kvn_add_mlt_output(net, NOT(AND(pin(1), pin(2))), nullptr, "z", nullptr, F, 2, flags);
  // w = $1 + w b with $1 driven by a b'.
  kvn_add_pair_internal(net, OR(pin(1), AND(w, b)), nullptr, w, AND(a, NOT(b)), pin(1));
  check_with_tools();
}

}  // namespace
