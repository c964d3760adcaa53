// The gate library step of the option parser and the placeholder library
// behind it: which filling each gate style chooses, the memory elements of
// the built-in library, and the finding and opening of genlib files with
// their messages and failures.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bdd/bdd.h"
#include "gatelib/gatelib.h"
#include "shell/app.h"
#include "shell/shell.h"
#include "options_test_support.h"

namespace {

// The whole parser; returns what went to standard error.
std::string parse(const std::vector<std::string> &args) {
  command_line line(args);
  testing::internal::CaptureStderr();
  kvn_parse_options(line.argc(), line.argv());
  return testing::internal::GetCapturedStderr();
}

void write_file(const std::string &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Each test gets a fresh temporary directory and no library.
class OptionLibraryTest : public testing::Test {
 protected:
  void SetUp() override {
    gatelib_free();
    char dir_template[] = "/tmp/kvn-lib-XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    dir_ = dir_template;
  }
  void TearDown() override {
    gatelib_free();
    std::string command = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  // Runs `args` in the temporary directory with KOLVANE_LIB_PATH as given
  // (null: unset); for death tests only, since it changes the directory.
  void parse_in_dir(const std::vector<std::string> &args, const char *lib_path) {
    if (chdir(dir_.c_str()) != 0) std::abort();
    if (lib_path == nullptr)
      unsetenv("KOLVANE_LIB_PATH");
    else
      setenv("KOLVANE_LIB_PATH", lib_path, 1);
    parse_all(args);
  }
  std::string dir_;
};

using OptionLibraryDeathTest = OptionLibraryTest;

TEST_F(OptionLibraryTest, CreatedAndLeftEmptyWithoutDecomposition) {
  EXPECT_EQ(parse({"-csc"}), "");
  ASSERT_NE(kvn_gate_library, nullptr);
  EXPECT_EQ(kvn_gate_library->name, "");
  EXPECT_EQ(lsLength(kvn_gate_library->combinational_gates), 0);
  EXPECT_FLOAT_EQ(kvn_gate_library->cost_per_literal, 0.0f);
}

TEST_F(OptionLibraryTest, LibraryKeepsTheManagerAndItsAuxiliaryVariables) {
  kvn_bdd_init();
  parse({});
  EXPECT_EQ(kvn_gate_library->manager, kvn_bdd_mgr);
  EXPECT_NE(kvn_gate_library->manager, nullptr);
  EXPECT_EQ(kvn_gate_library->pin_variables, kvn_bdd_aux_vars);
  EXPECT_EQ(kvn_gate_library->pin_variable_count, KVN_BDD_AUX_COUNT);
}

TEST_F(OptionLibraryTest, GcIgnoresTheLibraryFiles) {
  std::string genlib = dir_ + "/f.genlib";
  write_file(genlib, "GATE inv 1 O=!a;\n");
  EXPECT_EQ(parse({"-gc", "-lib", genlib}), "Warning: No library read for synthesis with gC elements.\n");
  EXPECT_EQ(kvn_gate_library->name, "gC_internal");
  EXPECT_EQ(kvn_gate_library->max_fanin, 2);
  EXPECT_EQ(kvn_gate_library->max_support, 0);
  EXPECT_FLOAT_EQ(kvn_gate_library->cost_per_literal, 1.0f);
  EXPECT_EQ(read_file(genlib), "GATE inv 1 O=!a;\n");
}

TEST_F(OptionLibraryTest, ComplexGatesUseTheInternalGcLibrary) {
  EXPECT_EQ(parse({"-eqn", "c.eqn", "-cg"}), "");
  EXPECT_EQ(kvn_gate_library->name, "gC_internal");
  gatelib_free();
  EXPECT_EQ(parse({"-topt"}), "");  // -topt sets -cg
  EXPECT_EQ(kvn_gate_library->name, "gC_internal");
}

TEST_F(OptionLibraryTest, BuiltInLibraryChoosesMemoryElements) {
  struct latch_case {
    std::vector<std::string> args;
    std::string printed;
    gatelib_memory_choice choice;
  };
  const latch_case cases[] = {
      {{"-stm"}, "", {true, true, true, true}},
      {{"-stm", "-latch", "cSx"}, "Unknown latch type x\n", {true, true, false, false}},
      {{"-stm", "-latch", "Rd"}, "", {false, false, true, true}},
      {{"-stm", "-nolatch"}, "", {false, false, false, false}},
      {{"-mc", "-latch", "D"}, "", {true, false, false, false}},
  };
  for (const latch_case &c : cases) {
    gatelib_free();
    EXPECT_EQ(parse(c.args), c.printed) << c.args.back();
    ASSERT_NE(kvn_gate_library, nullptr);
    const gatelib_memory_choice &got = kvn_gate_library->builtin_memory;
    EXPECT_EQ(got.c_element, c.choice.c_element) << c.args.back();
    EXPECT_EQ(got.sr_latch, c.choice.sr_latch) << c.args.back();
    EXPECT_EQ(got.rs_latch, c.choice.rs_latch) << c.args.back();
    EXPECT_EQ(got.d_latch, c.choice.d_latch) << c.args.back();
    EXPECT_EQ(kvn_gate_library->name, "");
    EXPECT_FLOAT_EQ(kvn_gate_library->cost_per_literal, 1.0f);
  }
}

TEST_F(OptionLibraryTest, McWithoutDecompositionLeavesTheLibraryEmpty) {
  EXPECT_EQ(parse({"-mc"}), "");
  EXPECT_FLOAT_EQ(kvn_gate_library->cost_per_literal, 0.0f);
  EXPECT_FALSE(kvn_gate_library->builtin_memory.c_element);
}

TEST_F(OptionLibraryTest, ProtectingThePlaceholderLibraryTouchesNothing) {
  parse({});
  gatelib_protect_bdds();
  EXPECT_EQ(lsLength(kvn_gate_library->basic_classes), 0);
}

TEST_F(OptionLibraryTest, GenlibOpenExpandsHomeAndNamesStandardStreams) {
  write_file(dir_ + "/lib.genlib", "x");
  std::string old_home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
  setenv("HOME", dir_.c_str(), 1);
  std::string recorded;
  FILE *stream = genlib_open_file("~/lib.genlib", "r", &recorded, true);
  setenv("HOME", old_home.c_str(), 1);
  ASSERT_NE(stream, nullptr);
  std::fclose(stream);
  EXPECT_EQ(recorded, dir_ + "/lib.genlib");
  EXPECT_EQ(genlib_open_file("-", "r", &recorded, true), stdin);
  EXPECT_EQ(recorded, "stdin");
  EXPECT_EQ(genlib_open_file("-", "w", &recorded, true), stdout);
  EXPECT_EQ(recorded, "stdout");
  testing::internal::CaptureStderr();
  EXPECT_EQ(genlib_open_file((dir_ + "/none").c_str(), "r", nullptr, true), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  testing::internal::CaptureStderr();
  EXPECT_EQ(genlib_open_file((dir_ + "/none").c_str(), "r", nullptr, false), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find(dir_ + "/none: "), std::string::npos);
}

TEST_F(OptionLibraryDeathTest, SecondLibraryIsAnInternalError) {
  parse({});
  EXPECT_EXIT(gatelib_new(nullptr, nullptr), testing::ExitedWithCode(1),
              testing::Eq(std::string("*** INTERNAL ERROR: Sorry, you must free the library before creating a new one\n")));
}

TEST_F(OptionLibraryDeathTest, MissingLibraryFileIsFatal) {
  EXPECT_EXIT(parse_in_dir({"-lib", "nofile.genlib"}, nullptr), testing::ExitedWithCode(1),
              testing::Eq(std::string("*** FATAL ERROR: Failed to open genlib file 'nofile.genlib'\n")));
  write_file(dir_ + "/a.genlib", "GATE zero 0 O=CONST0;\n");
  EXPECT_EXIT(parse_in_dir({"-lib", "a.genlib", "-lib", "b.genlib"}, nullptr), testing::ExitedWithCode(1),
              testing::Eq(std::string("Opening library file 'a.genlib'.\n"
                                      "*** FATAL ERROR: Failed to open genlib file 'b.genlib'\n")));
}

TEST_F(OptionLibraryDeathTest, OpenedLibraryFilesStopAtTheMissingReader) {
  write_file(dir_ + "/a.genlib", "GATE zero 0 O=CONST0;\n");
  write_file(dir_ + "/b.genlib", "GATE one 0 O=CONST1;\n");
  EXPECT_EXIT(parse_in_dir({"-lib", "a.genlib", "-lib", "b.genlib"}, nullptr), testing::ExitedWithCode(1),
              testing::Eq(std::string("Opening library file 'a.genlib'.\n"
                                      "Opening library file 'b.genlib'.\n"
                                      "*** INTERNAL ERROR: the genlib reader is not available in this build "
                                      "(cannot read 'a.genlib + b.genlib')\n")));
}

TEST_F(OptionLibraryDeathTest, LongLibraryNameIsCut) {
  std::string name(100, 'n');
  write_file(dir_ + "/" + name, "");
  std::vector<std::string> args;
  for (int i = 0; i < 4; i++) args.insert(args.end(), {"-lib", name});
  std::string joined = name + " + " + name + " + " + name.substr(0, 255 - 206);
  std::string expected;
  for (int i = 0; i < 4; i++) expected += "Opening library file '" + name + "'.\n";
  expected += "*** INTERNAL ERROR: the genlib reader is not available in this build (cannot read '" + joined + "')\n";
  EXPECT_EXIT(parse_in_dir(args, nullptr), testing::ExitedWithCode(1), testing::Eq(expected));
}

TEST_F(OptionLibraryDeathTest, DefaultLibraryIsLookedForHereThenOnThePath) {
  // None anywhere: the default name in the message.
  EXPECT_EXIT(parse_in_dir({"-tm"}, nullptr), testing::ExitedWithCode(1),
              testing::Eq(std::string("*** FATAL ERROR: Failed to open genlib file 'kolvane.lib'\n")));
  EXPECT_EXIT(parse_in_dir({"-lit1"}, "nowhere:alsonot"), testing::ExitedWithCode(1),
              testing::Eq(std::string(">>> ERROR: Number of literals must be greater than 1\n"
                                      "*** FATAL ERROR: Failed to open genlib file 'kolvane.lib'\n")));
  // On the search path.
  ASSERT_EQ(mkdir((dir_ + "/libs").c_str(), 0755), 0);
  write_file(dir_ + "/libs/kolvane.lib", "GATE zero 0 O=CONST0;\n");
  EXPECT_EXIT(parse_in_dir({"-eqn", "c.eqn"}, "nowhere:libs"), testing::ExitedWithCode(1),
              testing::Eq(std::string("Opening default library file 'libs/kolvane.lib'.\n"
                                      "*** INTERNAL ERROR: the genlib reader is not available in this build "
                                      "(cannot read 'libs/kolvane.lib')\n")));
  // The working directory wins.
  write_file(dir_ + "/kolvane.lib", "GATE one 0 O=CONST1;\n");
  EXPECT_EXIT(parse_in_dir({"-nolatch"}, "libs"), testing::ExitedWithCode(1),
              testing::Eq(std::string("Opening default library file 'kolvane.lib'.\n"
                                      "*** INTERNAL ERROR: the genlib reader is not available in this build "
                                      "(cannot read 'kolvane.lib')\n")));
}

}  // namespace
