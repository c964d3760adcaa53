// Output semi-modularity: a semi-modular specification with its progress
// line, an input disabling an output (inputs are never the disabled
// signal), and two outputs disabling each other.
#include "logic_fixture.h"

namespace {

class SemimodularTest : public LogicTest {
 protected:
  std::pair<int, std::string> check(const std::string &text) {
    ts *system = encoded_ts(text);
    testing::internal::CaptureStderr();
    const int result = syn_check_output_semimodularity(system);
    return {result, testing::internal::GetCapturedStderr()};
  }
};

TEST_F(SemimodularTest, HandshakeIsSemimodular) {
  kvn_opts.debug = 1;
  EXPECT_EQ(check(kCelemText), std::make_pair(1, std::string("|>   Checking output semi-modularity ...\n")));
}

// From p0 either a+ or b+ fires: a+ disables the output b+, while b+
// disabling the input a+ is the environment's business.
TEST_F(SemimodularTest, InputDisablingAnOutputIsReportedOnce) {
  EXPECT_EQ(check(".model nsm\n.inputs a c\n.outputs b\n.graph\np0 a+ b+\na+ a-\na- p0\nb+ b-\nb- p0\n"
                  "c+ c-\nc- c+\n.marking { p0 <c-,c+> }\n.end\n"),
            std::make_pair(0, std::string("Warning (non-semimodularity): signal b disabled by signal a\n")));
}

TEST_F(SemimodularTest, OutputsDisablingEachOtherGiveTwoLines) {
  EXPECT_EQ(check(".model race\n.inputs a\n.outputs b c\n.graph\np0 b+ c+\nb+ b-\nb- p0\nc+ c-\nc- p0\n"
                  "a+ a-\na- a+\n.marking { p0 <a-,a+> }\n.end\n"),
            std::make_pair(0, std::string("Warning (non-semimodularity): signal b disabled by signal c\n"
                                          "Warning (non-semimodularity): signal c disabled by signal b\n")));
}

}  // namespace
