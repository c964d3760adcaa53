// The output network driver on transition systems read from text, with
// implementation records made by hand: the initial values it sets, the
// collapse flags of multi-input gates, pair gates, the model name cut at
// its last dot, and the files it cannot open.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "../logic/dec_fixture.h"
#include "gatelib/gatelib.h"
#include "netlist/netlist.h"
#include "stg/stg.h"

namespace {

// a and b rise and fall in turn; c is the output. a starts at 1.
const char *const kThreeText =
    ".model three\n.inputs a b\n.outputs c\n.graph\na+ c+\nb+ c+\nc+ a- b-\na- c-\nb- c-\nc- a+ b+\n"
    ".marking { <a+,c+> <c-,b+> }\n.end\n";

class OutputNetworkTest : public LogicTest {
 protected:
  void SetUp() override {
    LogicTest::SetUp();
    system = encoded_ts(kThreeText);
    c = signal_named(system, "c");
  }
  void TearDown() override {
    syn_free_implementations(system);
    LogicTest::TearDown();
  }
  bdd_handle v(const char *name) { return signal_var(system, signal_named(system, name)); }
  bdd_handle pin(int k) { return kvn_bdd_aux_vars[k]; }
  // A record of c: the class over pins with the input functions (new
  // references the record takes over) and their insertion results.
  void multi_record(gate_class *cls, bdd_handle f0, bdd_handle f1, int sip0, int sip1) {
    impl_record *record = impl_new();
    record->multi_input = 1;
    record->gate_class = cls;
    record->input_functions = ALLOC(bdd_handle, 2);
    record->input_functions[0] = f0;
    record->input_functions[1] = f1;
    record->input_sip = ALLOC(int, 2);
    record->input_sip[0] = sip0;
    record->input_sip[1] = sip1;
    c->impl = record;
  }
  // Runs the driver with the EQN file asked for; returns the file.
  std::string run_eqn() {
    std::string path = logic_temp_path("kvn_output_network_test.eqn");
    kvn_opts.eqn = true;
    kvn_opts.eqn_name = path;
    testing::internal::CaptureStderr();
    syn_build_output_network(system);
    testing::internal::GetCapturedStderr();
    std::string text = file_text(path);
    std::remove(path.c_str());
    return text;
  }
  // The equation lines of an EQN text.
  static std::string equations(const std::string &text) {
    size_t start = text.find("OUTORDER");
    size_t end = text.find("\n\n", start);
    return text.substr(start, end - start + 1);
  }
  ts *system = nullptr;
  astg_signal *c = nullptr;
};

TEST_F(OutputNetworkTest, SingleFunctionAndInitialValuesFromTheInitialState) {
  impl_record *record = impl_new();
  record->function = bdd_conjunction(mgr, v("a"), v("b"));
  c->impl = record;
  std::string text = run_eqn();
  EXPECT_EQ(equations(text), "OUTORDER = [c];\n[c] = a b; \n");
  EXPECT_NE(text.find("INORDER = a b c;\n"), std::string::npos);
  EXPECT_EQ(signal_named(system, "a")->init_value, 1);
  EXPECT_EQ(signal_named(system, "b")->init_value, 0);
  EXPECT_EQ(c->init_value, 0);
}

// c = F0 + F1 through an OR class, F0 = a b and F1 = b: a function input
// is collapsed into the gate unless its own insertion was found speed
// independent (collapsed, a b + b is b); a literal input is never a node
// of its own.
struct CollapseCase {
  int sip0;
  const char *equations;
};

// The class lives as long as the fixture: the record that points at it is
// freed in TearDown.
class OutputNetworkCollapseTest : public OutputNetworkTest, public testing::WithParamInterface<CollapseCase> {
 protected:
  gate_class cls{};
};

TEST_P(OutputNetworkCollapseTest, MultiInputGateCollapsesFunctionInputs) {
  cls.name = "or2";
  cls.function = OR(pin(1), pin(2));
  cls.fanin = 2;
  multi_record(&cls, bdd_conjunction(mgr, v("a"), v("b")), bdd_retain(mgr, v("b")), GetParam().sip0, 0);
  EXPECT_EQ(equations(run_eqn()), GetParam().equations);
}

INSTANTIATE_TEST_SUITE_P(InsertionResults, OutputNetworkCollapseTest,
                         testing::Values(CollapseCase{0, "OUTORDER = [c];\n[c] = b; \n"},
                                         CollapseCase{1, "OUTORDER = [c];\n[0] = a b; \n[c] = b + [0]; \n"}));

TEST_F(OutputNetworkTest, PairGateReadsItsInputFunctionOnPinOne) {
  // c = $1 + c a with $1 driven by a b; the input node is made first.
  impl_record *record = impl_new();
  record->pair = 1;
  record->input_functions = ALLOC(bdd_handle, 2);
  record->input_functions[0] = bdd_conjunction(mgr, v("a"), v("b"));
  record->input_functions[1] = bdd_retain(mgr, OR(pin(1), AND(v("c"), v("a"))));
  c->impl = record;
  EXPECT_EQ(equations(run_eqn()), "OUTORDER = [c];\n[0] = a b; \n[c] = [0] + c a; \n");
}

TEST_F(OutputNetworkTest, ModelNameIsCutAtItsLastDot) {
  impl_record *record = impl_new();
  record->function = bdd_retain(mgr, v("a"));
  c->impl = record;
  std::snprintf(astg_model_name, sizeof astg_model_name, "%s", "ctl.v1.g");
  std::string text = run_eqn();
  EXPECT_EQ(text.substr(0, 31), "# EQN file for model ctl.v1\n# G");
  EXPECT_STREQ(astg_model_name, "ctl.v1");
}

struct UnopenableCase {
  bool kvn_options::*flag;
  std::string kvn_options::*name;
  const char *message;
};

class OutputNetworkUnopenableTest : public OutputNetworkTest, public testing::WithParamInterface<UnopenableCase> {};

TEST_P(OutputNetworkUnopenableTest, FileThatCannotBeOpenedIsFatal) {
  impl_record *record = impl_new();
  record->function = bdd_retain(mgr, v("a"));
  c->impl = record;
  kvn_opts.*GetParam().flag = true;
  kvn_opts.*GetParam().name = "/nonexistent/out";
  EXPECT_EXIT(syn_build_output_network(system), testing::ExitedWithCode(1),
              std::string("\\*\\*\\* FATAL ERROR: Cannot open ") + GetParam().message + " file /nonexistent/out\n$");
}

INSTANTIATE_TEST_SUITE_P(Netlists, OutputNetworkUnopenableTest,
                         testing::Values(UnopenableCase{&kvn_options::vl, &kvn_options::vl_name, "Verilog"},
                                         UnopenableCase{&kvn_options::blif, &kvn_options::blif_name, "blif"},
                                         UnopenableCase{&kvn_options::eqn, &kvn_options::eqn_name, "eqn"}));

}  // namespace
