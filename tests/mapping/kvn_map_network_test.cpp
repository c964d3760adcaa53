// Technology mapping of whole output networks: every latch cone rebuilt
// from library gates that compute the same functions, the total area and
// the verdict line, the C element mapped only onto a memory gate, and the
// node that no gate matches.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gatelib/gatelib.h"
#include "mapping/mapping.h"
#include "mapping_net_fixture.h"
#include "shell/shell.h"

namespace {

const char *const kGates =
    "GATE INV1 1 O=!A;\nPIN * INV 1 999 1 0 1 0\n"
    "GATE NAND2 2 O=!(A*B);\nPIN * INV 1 999 1 0 1 0\n"
    "GATE NOR2 2 O=!(A+B);\nPIN * INV 1 999 1 0 1 0\n";
const char *const kCelement = "LATCH C2 5 Q=A*B+Q*(A+B);\nPIN * NONINV 1 999 1 0 1 0\nSEQ Q Q ASYNCH\n";

class KvnMapNetworkTest : public maptest::MappedNetTest {
 protected:
  void SetUp() override {
    MappedNetTest::SetUp();
    gatelib_free();
    kvn_opts = kvn_options();
  }
  void TearDown() override {
    MappedNetTest::TearDown();
    net = nullptr;
    gatelib_free();
    std::remove(path.c_str());
  }
  // The library of the run read from a genlib file holding `text`. The
  // cases run as parallel processes, so the file name carries the process
  // id.
  void library(const std::string &text) {
    path = testing::TempDir() + "kvn_map_network_test." + std::to_string(getpid()) + ".genlib";
    FILE *file = std::fopen(path.c_str(), "w");
    std::fputs(text.c_str(), file);
    std::fclose(file);
    gatelib_new(kvn_bdd_mgr, kvn_bdd_aux_vars);
    lsList names = lsCreate();
    lsNewEnd(names, const_cast<char *>(path.c_str()), LS_NH);
    testing::internal::CaptureStderr();
    gatelib_read_files(names);
    testing::internal::GetCapturedStderr();
    lsDestroy(names, nullptr);
  }
  void inputs(std::initializer_list<const char *> names) {
    for (const char *name : names) kvn_net_add_input_signal(net, var(name), name, 0);
  }
  // Maps at depth 2 with area weight 1; returns what was written on
  // standard error.
  std::string map() {
    testing::internal::CaptureStderr();
    kvn_map_network(net, 1, 2, 1.0f, 0.0f);
    return testing::internal::GetCapturedStderr();
  }
  // The function driving the latch of the signal `name` (its "_next"
  // output), over the signal variables.
  bdd_handle next_state(const std::string &name) {
    node_t *output = find((name + "_next").c_str());
    EXPECT_NE(output, nullptr) << name;
    return output != nullptr ? over_signals(output) : nullptr;
  }
  // The gate names of the internal nodes in node-list order; "-" for a
  // node without gate.
  std::vector<std::string> gates() {
    std::vector<std::string> names;
    lsCursor gen;
    node_t *node;
    lsForeachItem(net->network->nodes, gen, node) {
      if (node->type != INTERNAL) continue;
      const kvn_node_map *record = KVN_MAP(node);
      names.push_back(record != nullptr && record->gate != nullptr ? record->gate->name : "-");
    }
    return names;
  }
  float gate_area_sum() {
    float sum = 0.0f;
    lsCursor gen;
    node_t *node;
    lsForeachItem(net->network->nodes, gen, node) {
      if (node->type == INTERNAL && KVN_MAP(node)->gate != nullptr) sum += KVN_MAP(node)->gate->area;
    }
    return sum;
  }
  std::string path;
};

// x = a b + c built as a NAND of (a b)' and c', y = (a + b)' as a NOR class
// over the inputs. With a complex gate in the library the cluster of all
// three nodes of x is cheaper than the gates one by one.
struct ComplexGateCase {
  const char *extra;
  std::vector<std::string> gates;
  float area;
};

class KvnMapConesTest : public KvnMapNetworkTest, public testing::WithParamInterface<ComplexGateCase> {};

TEST_P(KvnMapConesTest, ConesAreRebuiltFromTheCheapestGates) {
  library(std::string(kGates) + GetParam().extra);
  make("comb");
  inputs({"a", "b", "c"});
  kvn_net_add_feedback_input(net, var("x"), "x", 0);
  kvn_net_add_feedback_input(net, var("y"), "y", 1);
  kvn_create_DC_node(net);
  gate_class nand{}, nor{};
  nand.name = "nand";
  nand.function = NOT(AND(pin(1), pin(2)));
  nand.fanin = 2;
  nor.name = "nor";
  nor.function = NOT(OR(pin(1), pin(2)));
  nor.fanin = 2;
  bdd_handle x_inputs[2] = {NOT(AND(var("a"), var("b"))), NOT(var("c"))};
  bdd_handle y_inputs[2] = {var("a"), var("b")};
  const int flags[2] = {0, 0};
  kvn_add_mlt_output_from_impl(net, &nand, "x", x_inputs, flags);
  kvn_add_mlt_output_from_impl(net, &nor, "y", y_inputs, flags);
  std::string err = map();
  EXPECT_EQ(err, "Technology mapping process succesfully completed.\n");
  ASSERT_TRUE(net->mapped);
  EXPECT_EQ(next_state("x"), OR(AND(var("a"), var("b")), var("c")));
  EXPECT_EQ(next_state("y"), NOT(OR(var("a"), var("b"))));
  EXPECT_EQ(gates(), GetParam().gates);
  EXPECT_FLOAT_EQ(net->area, gate_area_sum());
  EXPECT_FLOAT_EQ(net->area, GetParam().area);
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, KvnMapConesTest,
    testing::Values(ComplexGateCase{"", {"NAND2", "INV1", "NAND2", "NOR2"}, 7.0f},
                    ComplexGateCase{"GATE AO21 3 O=A*B+C;\nPIN * NONINV 1 999 1 0 1 0\n", {"AO21", "NOR2"}, 5.0f},
                    ComplexGateCase{"GATE AO21 6 O=A*B+C;\nPIN * NONINV 1 999 1 0 1 0\n",
                                    {"NAND2", "INV1", "NAND2", "NOR2"}, 7.0f}));

TEST_F(KvnMapNetworkTest, CelementMapsOntoTheMemoryGate) {
  library(std::string(kGates) + kCelement);
  make("celem");
  inputs({"a", "b"});
  kvn_net_add_feedback_input(net, var("c"), "c", 0);
  kvn_create_DC_node(net);
  bdd_handle fc = OR(AND(var("a"), var("b")), AND(var("c"), OR(var("a"), var("b"))));
  kvn_add_sgl_output_by_name(net, fc, "c");
  EXPECT_EQ(map(), "Technology mapping process succesfully completed.\n");
  EXPECT_EQ(next_state("c"), fc);
  EXPECT_EQ(gates(), std::vector<std::string>{"C2"});
  EXPECT_FLOAT_EQ(net->area, 5.0f);
}

TEST_F(KvnMapNetworkTest, FedBackFunctionWithoutMemoryGateStaysUnmapped) {
  // Without a memory gate the C element matches nothing (a function that
  // reads its own value is no combinational gate here): it keeps its
  // function, warned at every level.
  library(kGates);
  make("celem");
  inputs({"a", "b"});
  kvn_net_add_feedback_input(net, var("c"), "c", 0);
  kvn_create_DC_node(net);
  bdd_handle fc = OR(AND(var("a"), var("b")), AND(var("c"), OR(var("a"), var("b"))));
  node_t *gate = kvn_add_sgl_output_by_name(net, fc, "c");
  std::string name = gate->name;
  std::string err = map();
  EXPECT_EQ(err, "Warning, node " + name + " cannot be mapped in the final implementation.\n"
                 "Warning, the technology mapping process cannot be fully completed.\n");
  EXPECT_FALSE(net->mapped);
  EXPECT_EQ(next_state("c"), fc);
}

TEST_F(KvnMapNetworkTest, SignalWhoseLatchIsRemovedStaysANetOfItsName) {
  // m = a b is stored by no latch once its fake memory element goes; x
  // reads it inverted. A NAND2 cluster over m would swallow it: m is mapped
  // on its own instead, and its gate carries the name m.
  library(kGates);
  make("fake");
  inputs({"a", "b"});
  kvn_net_add_feedback_input(net, var("x"), "x", 0);
  kvn_net_add_input(net, var("m"), "m", 0);
  kvn_create_DC_node(net);
  kvn_add_sgl_output_by_name(net, NOT(var("m")), "x");
  kvn_add_sgl_internal_by_name(net, AND(var("a"), var("b")), "m");
  kvn_map_remove_fake_latches(net);
  ASSERT_EQ(find("m_next"), nullptr);
  EXPECT_EQ(map(), "Technology mapping process succesfully completed.\n");
  node_t *m = find("m");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->type, INTERNAL);
  ASSERT_NE(KVN_MAP(m)->gate, nullptr);
  EXPECT_TRUE(KVN_MAP(m)->mapped);
  EXPECT_EQ(over_signals(m), AND(var("a"), var("b")));
  EXPECT_EQ(next_state("x"), NOT(AND(var("a"), var("b"))));
  EXPECT_FLOAT_EQ(net->area, gate_area_sum());
}

TEST_F(KvnMapNetworkTest, SignalThatFollowsAnInputStaysApartFromTheLatchReadingIt) {
  // x follows m and m follows a: both next states are plain wires. The
  // sweep of buffers stops short of making x's latch read the node of m,
  // which the netlists would then name x.
  library(kGates);
  make("chain");
  inputs({"a"});
  kvn_net_add_feedback_input(net, var("x"), "x", 0);
  kvn_net_add_input(net, var("m"), "m", 0);
  kvn_create_DC_node(net);
  kvn_add_sgl_output_by_name(net, var("m"), "x");
  kvn_add_sgl_internal_by_name(net, var("a"), "m");
  kvn_map_remove_fake_latches(net);
  EXPECT_EQ(map(), "Technology mapping process succesfully completed.\n");
  node_t *m = find("m");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->type, INTERNAL);
  EXPECT_TRUE(KVN_MAP(m)->signal);
  EXPECT_EQ(node_get_fanin(m, 0), find("a"));
  node_t *driver = node_get_fanin(find("x_next"), 0);
  EXPECT_NE(driver, m);
  EXPECT_EQ(driver->type, INTERNAL);
  EXPECT_EQ(node_get_fanin(driver, 0), m);
  EXPECT_EQ(next_state("x"), var("a"));
  EXPECT_EQ(gates(), (std::vector<std::string>{"wire", "wire"}));
}

}  // namespace
