// Reset logic: self-resetting circuits, the C-element that needs a reset
// point with its reset cube, native set/reset pins that cost nothing, the
// greedy preference for the point that settles more nodes, constant nodes,
// an unstable initial state, and the report in both comment forms.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "gatelib/gatelib.h"
#include "mapping/mapping.h"
#include "mapping_net_fixture.h"
#include "shell/shell.h"

namespace {

class KvnResetTest : public maptest::MappedNetTest {
 protected:
  void start(const char *model) {
    make(model);
    kvn_create_DC_node(net);
  }
  node_t *input(const char *name, int value) { return kvn_net_add_input_signal(net, var(name), name, value); }
  void output_signal(const char *name, int value) { kvn_net_add_feedback_input(net, var(name), name, value); }
  // Renumbers, evaluates and analyses, as the driver does before writing.
  void analyse() {
    network_renumber_bracket_names(net->network);
    kvn_map_initial_values(net);
    find_reset_cube(net);
  }
  std::string report(int verilog_form = 0) {
    return printed([&](FILE *f) { kvn_print_set_reset_pins(f, net, verilog_form); });
  }
  // The reset cube of a node by fanin name.
  std::map<std::string, int> cube_of(node_t *node) {
    std::map<std::string, int> cube;
    const std::vector<int> &entries = KVN_MAP(node)->reset_cube;
    for (size_t i = 0; i < entries.size(); i++) cube[node->fanin[i]->name] = entries[i];
    return cube;
  }
  // The C-element next-state function of c over a and b.
  bdd_handle celement(const char *x, const char *y, const char *z) {
    return OR(AND(var(x), var(y)), AND(var(z), OR(var(x), var(y))));
  }
};

TEST_F(KvnResetTest, ValuesFollowingFromTheInputsNeedNoReset) {
  start("chain");
  input("a", 0);
  output_signal("c", 0);
  kvn_net_add_input(net, var("m"), "m", 0);
  kvn_add_sgl_output_by_name(net, var("m"), "c");
  kvn_add_sgl_internal_by_name(net, var("a"), "m");
  analyse();
  EXPECT_EQ(report(), "\n# No set/reset pins required.\n");
  lsCursor gen;
  node_t *node;
  lsForeachItem(net->network->nodes, gen, node) {
    if (kvn_net_node_reportable(node)) {
      EXPECT_EQ(KVN_MAP(node)->reset, 0) << node->name;
      EXPECT_EQ(KVN_MAP(node)->stable, 1) << node->name;
    }
  }
}

TEST_F(KvnResetTest, CelementHoldingItsValueIsAResetPointWithACube) {
  start("celem");
  input("a", 1);
  input("b", 0);
  output_signal("c", 0);
  node_t *gate = kvn_add_sgl_output_by_name(net, celement("a", "b", "c"), "c");
  analyse();
  const kvn_node_map *record = KVN_MAP(gate);
  EXPECT_EQ(record->reset, 1);
  EXPECT_EQ(record->stable, 1);
  EXPECT_EQ(KVN_MAP(find("c_"))->reset, 1);  // the source too
  // Forcing a to 0 (cost 1) makes b c + ... constant 0; b is known at 0
  // already and c_ is the gate's own value: both stay free.
  std::map<std::string, int> expected{{"a", 0}, {"b", 2}, {"c_", 2}};
  EXPECT_EQ(cube_of(gate), expected);
  EXPECT_EQ(report(), "\n# Set/reset pins: reset(c)\n");
  EXPECT_EQ(report(1), "\n// Set/reset pins: reset(c)\n");
}

TEST_F(KvnResetTest, NativeResetPinCostsNothingAndNeedsNoCube) {
  library_gate plain{};
  library_gate with_reset{};
  plain.name = "c2";
  plain.next_in_group = &with_reset;
  with_reset.name = "c2r";
  with_reset.reset_value = -1;
  with_reset.reset_pin = "RN";
  start("celem");
  input("a", 1);
  input("b", 0);
  output_signal("c", 0);
  node_t *gate = kvn_add_sgl_output_by_name(net, celement("a", "b", "c"), "c");
  network_renumber_bracket_names(net->network);
  kvn_map_initial_values(net);
  KVN_MAP(gate)->mapped = 1;
  KVN_MAP(gate)->gate = &plain;
  find_reset_cube(net);
  EXPECT_EQ(KVN_MAP(gate)->reset, 1);
  EXPECT_TRUE(KVN_MAP(gate)->reset_cube.empty());
  EXPECT_EQ(report(), "\n# Set/reset pins: reset(c)\n");
}

TEST_F(KvnResetTest, GreedyPrefersThePointThatSettlesMoreNodes) {
  // y follows c and comes first; resetting c also settles y.
  start("pair");
  input("a", 1);
  input("b", 0);
  output_signal("y", 1);
  output_signal("c", 1);
  kvn_add_sgl_output_by_name(net, var("c"), "y");
  kvn_add_sgl_output_by_name(net, celement("a", "b", "c"), "c");
  analyse();
  EXPECT_EQ(report(), "\n# Set/reset pins: set(c)\n");
}

TEST_F(KvnResetTest, ConstantNodeSimulatesToItsValue) {
  start("constant");
  input("a", 0);
  output_signal("c", 1);
  node_t *gate = kvn_add_sgl_output_by_name(net, bdd_const_one(mgr), "c");
  ASSERT_EQ(gate->nin, 0);
  analyse();
  EXPECT_EQ(KVN_MAP(gate)->stable, 1);
  EXPECT_EQ(report(), "\n# No set/reset pins required.\n");
}

TEST_F(KvnResetTest, SignalEnabledInTheInitialStateIsReported) {
  start("unstable");
  input("a", 1);
  output_signal("c", 0);
  output_signal("d", 0);
  kvn_add_sgl_output_by_name(net, var("a"), "c");
  kvn_add_sgl_output_by_name(net, NOT(var("c")), "d");
  analyse();
  EXPECT_EQ(report(), "# The initial state is unstable. No reset information generated.\n"
                      "# Signal c enabled in the initial state.\n"
                      "# Signal d enabled in the initial state.\n");
  EXPECT_EQ(report(1), "// The initial state is unstable. No reset information generated.\n"
                       "// Signal c enabled in the initial state.\n"
                       "// Signal d enabled in the initial state.\n");
}

}  // namespace
