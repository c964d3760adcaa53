// The gate library step of the option parser: which filling each gate style
// chooses, the memory elements of the built-in library, and the finding,
// opening and reading of genlib files with their messages and failures.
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
  // The parser runs in the test's own process, so only arguments that it accepts may come here;
  // those that end in a fatal error go through the death tests.
  command_line line(args);
  testing::internal::CaptureStderr();
  kvn_parse_options(line.argc(), line.argv());
  return testing::internal::GetCapturedStderr();
}

void write_file(const std::string &path, const std::string &text) {
  // The stream closes when the function returns, so the file is complete before the parser opens
  // it.
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::string read_file(const std::string &path) {
  // A file that cannot be opened yields an empty string, not a failure.
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Each test gets a fresh temporary directory and no library.
class OptionLibraryTest : public testing::Test {
 protected:
  void SetUp() override {
    // The library is global and creating a second one is an internal error, so one left by an
    // earlier test must go first.
    gatelib_free();
    kvn_bdd_init();
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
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
    // Aborting ends the child by a signal, which no expected exit code matches, so a failed chdir
    // cannot pass for the result under test.
    if (chdir(dir_.c_str()) != 0) std::abort();
    if (lib_path == nullptr)
      unsetenv("KOLVANE_LIB_PATH");
    else
      setenv("KOLVANE_LIB_PATH", lib_path, 1);
    // parse() would capture standard error and leave the death test no message to match.
    parse_all(args);
  }
  // Has no trailing slash; callers add "/" before a file name.
  std::string dir_;
};

using OptionLibraryDeathTest = OptionLibraryTest;

// The library object exists after any successful parse, but with -csc alone nothing fills it: no
// name, no gates and a literal cost of 0, where the filled libraries below have 1.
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

// The file holds a valid gate, so reading it would print an "Opening library file" line, which the
// exact comparison of the messages rules out.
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

// With -eqn alone the parser looks for the default library file, as a later test shows; -cg turns
// that into the internal library, with no file opened.
TEST_F(OptionLibraryTest, ComplexGatesUseTheInternalGcLibrary) {
  EXPECT_EQ(parse({"-eqn", "c.eqn", "-cg"}), "");
  EXPECT_EQ(kvn_gate_library->name, "gC_internal");
  // The next parse creates a library again, which fails while this one exists.
  gatelib_free();
  EXPECT_EQ(parse({"-topt"}), "");  // -topt sets -cg
  EXPECT_EQ(kvn_gate_library->name, "gC_internal");
}

// The names of the memory gates of the library, in list order.
std::vector<std::string> memory_gate_names() {
  std::vector<std::string> names;
  library_gate *gate;
  lsCursor cursor;
  lsForeachItem(kvn_gate_library->memory_gates, cursor, gate) names.push_back(gate->name);
  return names;
}

// Letters after -latch choose the elements in either case: "cSx" gives the C-element and the
// SR-latch, while x is reported and skipped. Without -latch all four are present, and -nolatch
// leaves none. Under -mc the letter D still yields just the C-element.
TEST_F(OptionLibraryTest, BuiltInLibraryChoosesMemoryElements) {
  using strings = std::vector<std::string>;
  struct latch_case {
    std::vector<std::string> args;
    std::string printed;
    strings memory;
  };
  const latch_case cases[] = {
      {{"-stm"}, "", {"C-element", "SR-latch", "RS-latch", "D-latch"}},
      {{"-stm", "-latch", "cSx"}, "Unknown latch type x\n", {"C-element", "SR-latch"}},
      {{"-stm", "-latch", "Rd"}, "", {"RS-latch", "D-latch"}},
      {{"-stm", "-nolatch"}, "", {}},
      {{"-mc", "-latch", "D"}, "", {"C-element"}},
  };
  for (const latch_case &c : cases) {
    // SetUp frees the library once per test, but each case here parses again.
    gatelib_free();
    EXPECT_EQ(parse(c.args), c.printed) << c.args.back();
    ASSERT_NE(kvn_gate_library, nullptr);
    EXPECT_EQ(memory_gate_names(), c.memory) << c.args.back();
    EXPECT_EQ(kvn_gate_library->name, "builtin_internal");
    EXPECT_FLOAT_EQ(kvn_gate_library->cost_per_literal, 1.0f);
  }
}

// Compare "-mc -latch D" above, which does fill the library; -mc by itself does not.
TEST_F(OptionLibraryTest, McWithoutDecompositionLeavesTheLibraryEmpty) {
  EXPECT_EQ(parse({"-mc"}), "");
  EXPECT_FLOAT_EQ(kvn_gate_library->cost_per_literal, 0.0f);
  EXPECT_EQ(lsLength(kvn_gate_library->memory_gates), 0);
}

// With no basic classes there is nothing to protect, and the call must return with the list still
// empty.
TEST_F(OptionLibraryTest, ProtectingAnEmptyLibraryTouchesNothing) {
  parse({});
  gatelib_protect_bdds();
  EXPECT_EQ(lsLength(kvn_gate_library->basic_classes), 0);
}

TEST_F(OptionLibraryTest, GenlibOpenExpandsHomeAndNamesStandardStreams) {
  write_file(dir_ + "/lib.genlib", "x");
  // Copied into a string because the setenv below may invalidate the pointer that getenv returned.
  std::string old_home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
  setenv("HOME", dir_.c_str(), 1);
  std::string recorded;
  FILE *stream = genlib_open_file("~/lib.genlib", "r", &recorded, true);
  // Put back before the assertion, so that a failure does not leave later tests with a HOME that
  // is about to be deleted.
  setenv("HOME", old_home.c_str(), 1);
  ASSERT_NE(stream, nullptr);
  std::fclose(stream);
  EXPECT_EQ(recorded, dir_ + "/lib.genlib");
  // For "-" the mode picks the stream, and the recorded name is a word instead of a path. These
  // streams belong to the process, so they are not closed here.
  EXPECT_EQ(genlib_open_file("-", "r", &recorded, true), stdin);
  EXPECT_EQ(recorded, "stdin");
  EXPECT_EQ(genlib_open_file("-", "w", &recorded, true), stdout);
  EXPECT_EQ(recorded, "stdout");
  testing::internal::CaptureStderr();
  // The last argument silences the message: the same missing file gives null both times, but only
  // the call with false prints its path. The name pointer may be null.
  EXPECT_EQ(genlib_open_file((dir_ + "/none").c_str(), "r", nullptr, true), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  testing::internal::CaptureStderr();
  EXPECT_EQ(genlib_open_file((dir_ + "/none").c_str(), "r", nullptr, false), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find(dir_ + "/none: "), std::string::npos);
}

TEST_F(OptionLibraryDeathTest, SecondLibraryIsAnInternalError) {
  parse({});
  // testing::Eq compares the whole output, unlike a plain string, which would be taken as a
  // regular expression and could match a part.
  EXPECT_EXIT(gatelib_new(nullptr, nullptr), testing::ExitedWithCode(1),
              testing::Eq(std::string("*** INTERNAL ERROR: Sorry, you must free the library before creating a new one\n")));
}

TEST_F(OptionLibraryDeathTest, MissingLibraryFileIsFatal) {
  EXPECT_EXIT(parse_in_dir({"-lib", "nofile.genlib"}, nullptr), testing::ExitedWithCode(1),
              testing::Eq(std::string("*** FATAL ERROR: Failed to open genlib file 'nofile.genlib'\n")));
  // The first file exists, so its "Opening" line comes out before the second one fails: files are
  // opened in the order given.
  write_file(dir_ + "/a.genlib", "GATE zero 0 O=CONST0;\n");
  EXPECT_EXIT(parse_in_dir({"-lib", "a.genlib", "-lib", "b.genlib"}, nullptr), testing::ExitedWithCode(1),
              testing::Eq(std::string("Opening library file 'a.genlib'.\n"
                                      "*** FATAL ERROR: Failed to open genlib file 'b.genlib'\n")));
}

// A library the checks of the basic gates accept.
const char *const kSmallLibrary =
    "GATE inv 1 O=!a;\nGATE nand2 2 O=!(a*b);\nGATE nor2 2 O=!(a+b);\nLATCH c 5 Q=a*b+Q*(a+b); SEQ Q Q ASYNCH\n";

TEST_F(OptionLibraryDeathTest, LibraryFilesAreReadAndJoinedInTheName) {
  write_file(dir_ + "/a.genlib", kSmallLibrary);
  write_file(dir_ + "/b.genlib", "GATE and2 3 O=a*b;\n");
  // Runs wholly in the child process. The outcome goes to standard error because that is what
  // EXPECT_EXIT matches, and the explicit exit gives it the status 0 to check.
  auto run = [&](const std::vector<std::string> &args) {
    parse_in_dir(args, nullptr);
    std::fprintf(stderr, "[%s] %d\n", kvn_gate_library->name.c_str(), lsLength(kvn_gate_library->combinational_gates));
    std::exit(0);
  };
  // The 5 are inv, nand2, nor2, and2 and the wire; the latch is not combinational.
  EXPECT_EXIT(run({"-lib", "a.genlib", "-lib", "b.genlib"}), testing::ExitedWithCode(0),
              testing::Eq(std::string("Opening library file 'a.genlib'.\n"
                                      "Opening library file 'b.genlib'.\n"
                                      "[a.genlib + b.genlib] 5\n")));  // with the wire
  // A long joined name is cut to 255 characters.
  std::string name(100, 'n');
  write_file(dir_ + "/" + name, kSmallLibrary);
  std::vector<std::string> args;
  std::string expected;
  for (int i = 0; i < 4; i++) {
    args.insert(args.end(), {"-lib", name});
    expected += "Opening library file '" + name + "'.\n";
  }
  // Two names and two separators of 3 characters take 206 of the 255, so 49 characters of the
  // third name fit and the fourth is lost. The count is 4, three gates and the wire, so reading
  // the same gates again adds none.
  expected += "[" + name + " + " + name + " + " + name.substr(0, 255 - 206) + "] 4\n";
  EXPECT_EXIT(run(args), testing::ExitedWithCode(0), testing::Eq(expected));
}

TEST_F(OptionLibraryDeathTest, DefaultLibraryIsLookedForHereThenOnThePath) {
  auto run = [&](const std::vector<std::string> &args, const char *lib_path) {
    parse_in_dir(args, lib_path);
    std::fprintf(stderr, "[%s]\n", kvn_gate_library->name.c_str());
    std::exit(0);
  };
  // None anywhere: the default name in the message.
  EXPECT_EXIT(run({"-tm"}, nullptr), testing::ExitedWithCode(1),
              testing::Eq(std::string("*** FATAL ERROR: Failed to open genlib file 'kolvane.lib'\n")));
  // The bad literal count is reported but does not stop the parser, which goes on to look for the
  // library.
  EXPECT_EXIT(run({"-lit1"}, "nowhere:alsonot"), testing::ExitedWithCode(1),
              testing::Eq(std::string(">>> ERROR: Number of literals must be greater than 1\n"
                                      "*** FATAL ERROR: Failed to open genlib file 'kolvane.lib'\n")));
  // On the search path.
  ASSERT_EQ(mkdir((dir_ + "/libs").c_str(), 0755), 0);
  write_file(dir_ + "/libs/kolvane.lib", kSmallLibrary);
  // The path is split at colons and tried in order: "nowhere" has no such file, so "libs" supplies
  // it, and the directory becomes part of the library's name.
  EXPECT_EXIT(run({"-eqn", "c.eqn"}, "nowhere:libs"), testing::ExitedWithCode(0),
              testing::Eq(std::string("Opening default library file 'libs/kolvane.lib'.\n[libs/kolvane.lib]\n")));
  // The working directory wins.
  write_file(dir_ + "/kolvane.lib", kSmallLibrary);
  // Both copies exist now and the path still leads to "libs", yet the name without a directory
  // shows that the local file was taken.
  EXPECT_EXIT(run({"-nolatch"}, "libs"), testing::ExitedWithCode(0),
              testing::Eq(std::string("Opening default library file 'kolvane.lib'.\n[kolvane.lib]\n")));
}

}  // namespace
