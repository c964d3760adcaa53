// Library files: the -lib files (grouped, named after all of them) and the
// default library found along KOLVANE_LIB_PATH (not grouped, memory
// elements chosen by the letters), with their messages and failures.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "gatelib_test_support.h"

namespace {

using gatelibtest::GatelibTest;
using gatelibtest::outcome;
using gatelibtest::run_captured;

// Checks the two ways of loading library files from disk. The tests write files into a temporary
// directory made by SetUp, or ask for a file that is missing, then run the read under capture and
// compare status and messages and, after a good read, the library's name and gates.
// gatelib_read_files takes a list of paths and groups equal gates; gatelib_read_default looks for
// kolvane.lib in the directories of KOLVANE_LIB_PATH and leaves the gates ungrouped. TearDown
// restores that variable and removes the directory.
const char *const kLibrary =
    "GATE inv 1 O=!a;\nGATE nand2 2 O=!(a*b);\nGATE nor2 2 O=!(a+b);\nGATE nand2x 1.5 O=!(b*a);\n"
    "LATCH c 5 Q=a*b+Q*(a+b); SEQ Q Q ASYNCH\nLATCH c2 4 Q=x*y+Q*(x+y); SEQ Q Q ASYNCH\n"
    "LATCH d 4 Q=D*G+!G*Q; SEQ Q Q ASYNCH\n";

class GatelibFilesTest : public GatelibTest {
 protected:
  void SetUp() override {
    GatelibTest::SetUp();
    // mkdtemp writes the final name over the X characters, so this must be a writable array.
    char dir_template[] = "/tmp/kvn-gatelib-XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    dir_ = dir_template;
    const char *old = std::getenv("KOLVANE_LIB_PATH");
    // An unset variable and an empty one differ, so presence is kept apart from the value and
    // TearDown can restore either state.
    had_path_ = old != nullptr;
    if (had_path_) old_path_ = old;
  }
  void TearDown() override {
    if (had_path_)
      setenv("KOLVANE_LIB_PATH", old_path_.c_str(), 1);
    else
      unsetenv("KOLVANE_LIB_PATH");
    std::string command = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    GatelibTest::TearDown();
  }
  std::string write(const std::string &name, const std::string &text) {
    std::string path = dir_ + "/" + name;
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is used.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::string dir_;
  bool had_path_ = false;
  std::string old_path_;
};

TEST_F(GatelibFilesTest, LibFilesAreReadGroupedAndNamedTogether) {
  std::string a = write("a.genlib", kLibrary);
  std::string b = write("b.genlib", "GATE inv 3 O=!x;\nGATE and2 3 O=a*b;\n");
  lsList names = lsCreate();
  // The list holds pointers into a and b, so both strings must outlive it.
  lsNewEnd(names, a.data(), LS_NH);
  lsNewEnd(names, b.data(), LS_NH);
  kvn_opts.debug = 2;
  outcome result = run_captured([&] { gatelib_read_files(names); });
  lsDestroy(names, nullptr);
  ASSERT_EQ(result.status, -1) << result.err;
  EXPECT_EQ(result.err, "Opening library file '" + a + "'.\nOpening library file '" + b +
                            "'.\n|>     Warning: gate inv already exists in the library (ignored).\n");
  EXPECT_EQ(library->name, a + " + " + b);
  // nand2x leads nand2's group, c2 leads c's.
  EXPECT_EQ(gate_named("nand2"), nullptr);
  // nand2x costs 1.5 against 2, and !(b*a) is the same function as !(a*b).
  ASSERT_NE(gate_named("nand2x"), nullptr);
  EXPECT_EQ(gate_named("nand2x")->next_in_group->name, "nand2");
  EXPECT_EQ(gate_named("c", 1), nullptr);
  EXPECT_EQ(gate_named("c2", 1)->next_in_group->name, "c");
  // c and c2 form one group, so with d there are two classes.
  EXPECT_EQ(lsLength(library->memory_classes), 2);
  // The inverter of the first file stays; the one of area 3 in the second is ignored.
  EXPECT_FLOAT_EQ(gate_named("inv")->area, 1.0f);
}

TEST_F(GatelibFilesTest, MissingLibFileIsFatal) {
  lsList names = lsCreate();
  char missing[] = "no/such.genlib";
  lsNewEnd(names, missing, LS_NH);
  outcome result = run_captured([&] { gatelib_read_files(names); });
  lsDestroy(names, nullptr);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "*** FATAL ERROR: Failed to open genlib file 'no/such.genlib'\n");
}

TEST_F(GatelibFilesTest, DefaultLibraryAlongThePathWithLetters) {
  write("kolvane.lib", kLibrary);
  // The search has to go on past the first directory, which holds no library.
  setenv("KOLVANE_LIB_PATH", ("/nowhere:" + dir_).c_str(), 1);
  outcome result = run_captured([] { gatelib_read_default("D"); });
  ASSERT_EQ(result.status, -1) << result.err;
  EXPECT_EQ(result.err, "Opening default library file '" + dir_ + "/kolvane.lib'.\n");
  EXPECT_EQ(library->name, dir_ + "/kolvane.lib");
  // Not grouped: both NANDs and both C-elements stay.
  EXPECT_NE(gate_named("nand2"), nullptr);
  EXPECT_NE(gate_named("nand2x"), nullptr);
  std::string active;
  library_gate *gate;
  lsCursor cursor;
  lsForeachItem(library->memory_gates, cursor, gate) active += gate->name + (gate->active ? "+ " : "- ");
  // Gates switched off by the letters stay in the list and are only marked inactive.
  EXPECT_EQ(active, "c- c2- d+ ");
  EXPECT_EQ(library->latch_letters, "D");
}

TEST_F(GatelibFilesTest, NoDefaultLibraryIsFatal) {
  // The directory exists but is empty, and the message names the bare file, not a path.
  setenv("KOLVANE_LIB_PATH", dir_.c_str(), 1);
  outcome result = run_captured([] { gatelib_read_default(nullptr); });
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "*** FATAL ERROR: Failed to open genlib file 'kolvane.lib'\n");
}

}  // namespace
