// Option scanners: matching, values, the index, string refusals, list
// splitting, and the usage text against its golden copy.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/shell.h"
#include "options_test_support.h"

namespace {

// The list owns the pieces opt_add_list appends.
void free_scanned_piece(lsGeneric piece) { FREE(piece); }

// In rows with matches 0 the value column is not compared; the test checks there that the caller's
// variable was left as it was.
struct int_case {
  const char *arg;
  const char *name;
  int matches;
  int value;
};

// A bare name reports -1, which cannot be confused with a typed number, because a sign after the
// name is refused as in -reord-3. Numbers too large for an int stop at INT_MAX: 2147483648 is one
// past it and still matches.
TEST(OptionScanners, IntMatchesNameAloneOrOneWholeNumber) {
  const int_case cases[] = {
      {"-d", "d", 1, -1},          {"-d5", "d", 1, 5},          {"-d05", "d", 1, 5},
      {"-d5x", "d", 0, 0},         {"-dx", "d", 0, 0},          {"-dead", "d", 0, 0},
      {"-reord-3", "reord", 0, 0}, {"-reord0", "reord", 1, 0},  {"-d+5", "d", 0, 0},
      {"-d 5", "d", 0, 0},         {"-d99999999999", "d", 1, INT_MAX},
      {"-d2147483648", "d", 1, INT_MAX},                        {"-tm_ratio1", "tm", 0, 0},
  };
  for (const int_case &c : cases) {
    // The extra word keeps a match from ending the line, so the index goes from 1 to 2 here
    // instead of wrapping to 0.
    command_line line({c.arg, "next"});
    int index = 1;
    // No row expects 12345, so finding it afterwards proves that a refused argument wrote nothing.
    int value = 12345;
    EXPECT_EQ(opt_int(line.argc(), line.argv(), &index, c.name, &value), c.matches) << c.arg;
    if (c.matches) {
      EXPECT_EQ(value, c.value) << c.arg;
      EXPECT_EQ(index, 2) << c.arg;
    } else {
      EXPECT_EQ(value, 12345) << c.arg;
      EXPECT_EQ(index, 1) << c.arg;
    }
  }
}

struct float_case {
  const char *arg;
  int matches;
  float value;
};

// Digits may be missing before the point but not altogether: .5 scans as 0.5, while a lone point
// is refused. As with integers, the bare name gives -1 and a sign is refused.
TEST(OptionScanners, FloatMatchesNameAloneOrOneWholeNumber) {
  const float_case cases[] = {
      {"-cw", 1, -1.0f},  {"-cw.5", 1, 0.5f},  {"-cw0.25", 1, 0.25f}, {"-cw1e-1", 1, 0.1f},
      {"-cw0.25x", 0, 0}, {"-cw.", 0, 0},      {"-cwx", 0, 0},        {"-cw-1", 0, 0},
      {"-cw.x", 0, 0},    {"-cw 1", 0, 0},     {"-cw2", 1, 2.0f},
  };
  for (const float_case &c : cases) {
    command_line line({c.arg});
    int index = 1;
    float value = 7.0f;
    EXPECT_EQ(opt_float(line.argc(), line.argv(), &index, "cw", &value), c.matches) << c.arg;
    EXPECT_FLOAT_EQ(value, c.matches ? c.value : 7.0f) << c.arg;
    EXPECT_EQ(index, c.matches ? 0 : 1) << c.arg;  // past the last argument: 0
  }
}

// The longer name comes first on the line, so a scanner that compared only a prefix would wrongly
// accept -sis as si. A failed try leaves the index alone, which lets the same argument be tried
// against the next name.
TEST(OptionScanners, FlagMatchesTheWholeNameOnly) {
  command_line line({"-sis", "-si"});
  int index = 1;
  EXPECT_EQ(opt_flag(line.argc(), line.argv(), &index, "si"), 0);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(opt_flag(line.argc(), line.argv(), &index, "sis"), 1);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(opt_flag(line.argc(), line.argv(), &index, "si"), 1);
  EXPECT_EQ(index, 0);
}

// The index runs 1, 3, 5 as each option and its value are consumed. A lone dash counts as a value
// although it starts with the option character.
TEST(OptionScanners, StringTakesTheNextArgumentAndMovesTwo) {
  command_line line({"-o", "-", "-o", "out.g", "in.g"});
  int index = 1;
  std::string value = "unchanged";
  EXPECT_EQ(opt_string(line.argc(), line.argv(), &index, "log", &value), 0);
  EXPECT_EQ(value, "unchanged");
  EXPECT_EQ(opt_string(line.argc(), line.argv(), &index, "o", &value), 1);
  EXPECT_EQ(value, "-");
  EXPECT_EQ(index, 3);
  EXPECT_EQ(opt_string(line.argc(), line.argv(), &index, "o", &value), 1);
  EXPECT_EQ(value, "out.g");
  EXPECT_EQ(index, 5);

  // Here argc is 3, so moving two places from 1 reaches the end and the index becomes 0.
  command_line last({"-o", "out.g"});
  index = 1;
  EXPECT_EQ(opt_string(last.argc(), last.argv(), &index, "o", &value), 1);
  EXPECT_EQ(index, 0);
}

// The scanner ends the process on a missing value, so each line runs in a death test. A following
// word such as -x counts as missing too, because it looks like another option.
TEST(OptionScannersDeathTest, StringRefusesAMissingValue) {
  const std::vector<std::vector<std::string>> lines = {{"-o"}, {"-o", "-x"}};
  for (const auto &words : lines) {
    command_line line(words);
    int index = 1;
    std::string value;
    EXPECT_EXIT(opt_string(line.argc(), line.argv(), &index, "o", &value), testing::ExitedWithCode(1),
                testing::Eq(std::string("*** FATAL ERROR: expected string for option -o\n")));
  }
}

TEST(OptionScanners, AddListCutsAtEveryCommaKeepingEmptyPieces) {
  lsList list = lsCreate();
  // The piece already in the list shows that scanned pieces are appended after it. It is allocated
  // with util_strsav because the destroy callback frees it along with the others.
  lsNewEnd(list, util_strsav("z"), LS_NH);
  // Three commas cut the text into four pieces, and the one after the last comma is empty.
  opt_add_list(list, "a,,b,");
  EXPECT_EQ(items_of(list), (std::vector<std::string>{"z", "a", "", "b", ""}));
  opt_add_list(list, "c");
  // An empty text has no comma, so it still yields one piece, the empty string.
  opt_add_list(list, "");
  EXPECT_EQ(items_of(list), (std::vector<std::string>{"z", "a", "", "b", "", "c", ""}));
  lsDestroy(list, free_scanned_piece);
}

TEST(OptionScanners, AddListCopiesTheText) {
  lsList list = lsCreate();
  // An array and not a literal, since the test overwrites its first letter after the scan to see
  // whether the list still shares the text.
  char text[] = "x,y";
  opt_add_list(list, text);
  text[0] = 'q';
  EXPECT_EQ(items_of(list), (std::vector<std::string>{"x", "y"}));
  lsDestroy(list, free_scanned_piece);
}

TEST(OptionScanners, UsageTextMatchesTheGoldenCopy) {
  // The path starts from this source file, so the working directory of the run matters only if the
  // compiler was given a relative path.
  std::filesystem::path golden =
      std::filesystem::path(__FILE__).parent_path() / ".." / "data" / "options" / "usage_golden.txt";
  std::ifstream in(golden, std::ios::binary);
  ASSERT_TRUE(in) << golden;
  std::stringstream expected;
  expected << in.rdbuf();
  testing::internal::CaptureStderr();
  kvn_usage("./kolvane");
  std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed, expected.str());
  // Searching backwards from position 0 can only match at the very start, so a result of 0 means
  // the text begins with these lines.
  EXPECT_EQ(printed.rfind("usage: ./kolvane [flags] [infile]\n\nGeneral options:\n", 0), 0u);
  EXPECT_NE(printed.find("  -seq         CSC: do not increase concurrency of new state signals\n"), std::string::npos);
}

}  // namespace
