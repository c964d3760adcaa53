// CPU time, date, host and version texts, and the output-file openers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>

#include "shell/shell.h"

namespace {

// Milliseconds are cut down, not rounded: 999 gives 0.99 and 5 gives 0.00, since the last digit is
// dropped.
TEST(TextsTest, CpuTimeIsTruncatedSecondsAndHundredths) {
  struct Case {
    long millis;
    const char *text;
  } cases[] = {{1234, "1.23"}, {5, "0.00"}, {60000, "60.00"}, {999, "0.99"}, {1000, "1.00"}, {123456789, "123456.78"}};
  for (const Case &c : cases) EXPECT_EQ(format_cpu_time(c.millis), c.text) << c.millis;
}

// Hours 0 and 12 both print as 12, told apart by AM and PM; 13 prints as 1 without a leading zero,
// while minutes keep two digits.
TEST(TextsTest, DateUsesATwelveHourClock) {
  struct Case {
    int hour, minute;
    const char *text;
  } cases[] = {{0, 5, "3-Jan-09 at 12:05 AM"},
               {12, 30, "3-Jan-09 at 12:30 PM"},
               {23, 59, "3-Jan-09 at 11:59 PM"},
               {11, 0, "3-Jan-09 at 11:00 AM"},
               {13, 7, "3-Jan-09 at 1:07 PM"}};
  for (const Case &c : cases) {
    struct tm when {};
    // struct tm counts years from 1900 and months from 0, so 109 and 0 mean January 2009.
    when.tm_year = 109;
    when.tm_mon = 0;
    when.tm_mday = 3;
    when.tm_hour = c.hour;
    when.tm_min = c.minute;
    EXPECT_EQ(format_date_text(when), c.text);
  }
}

TEST(TextsTest, VersionReformatsTheBuildDateOrKeepsItAsItIs) {
  EXPECT_EQ(format_version_text("Sun Mar  9 14:05:00 CET 2008"), "5.2 (compiled 9-Mar-08 at 2:05 PM)");
  // Text that cannot be read as a build date goes into the brackets unchanged.
  EXPECT_EQ(format_version_text("garbage"), "5.2 (compiled garbage)");
  // Searching backwards from position 0 can match just at the start, so this is a prefix test that
  // leaves the build date open.
  EXPECT_EQ(kvn_version_text().rfind("5.2 (compiled ", 0), 0u);
}

TEST(TextsTest, CurrentDateHasTheDateShape) {
  std::string date = kvn_date_text();
  EXPECT_NE(date.find(" at "), std::string::npos) << date;
  EXPECT_TRUE(date.find("AM") != std::string::npos || date.find("PM") != std::string::npos) << date;
}

TEST(TextsTest, HostNameIsShortOrUnknown) {
  std::string host = kvn_host_name();
  char name[256] = {0};
  ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
  // A name of 18 characters is still returned whole; from 19 on the placeholder replaces it.
  if (std::strlen(name) < 19) EXPECT_EQ(host, name);
  else EXPECT_EQ(host, "<unknown>");
}

TEST(OutputFilesTest, NullNameIsStandardOutputAndMissingDirectoryFails) {
  EXPECT_EQ(kvn_open_write(nullptr), stdout);
  EXPECT_EQ(kvn_open_append(nullptr), stdout);
  EXPECT_EQ(kvn_open_write("/nonexistent-dir/x"), nullptr);
  kvn_close_output(stdout, "standard output");  // flushed, never closed
  EXPECT_NE(std::fputs("", stdout), EOF);
}

TEST(OutputFilesTest, AWriteErrorIsFatal) {
  // Opening /dev/full works but writing to it fails. The short text waits in the stdio buffer, so
  // the error surfaces when kvn_close_output flushes it, inside the child process of EXPECT_EXIT.
  EXPECT_EXIT(
      {
        FILE *full = kvn_open_write("/dev/full");
        ASSERT_NE(full, nullptr);
        std::fputs("net\n", full);
        kvn_close_output(full, "/dev/full");
      },
      testing::ExitedWithCode(1), "^\\*\\*\\* FATAL ERROR: writing /dev/full\n$");
}

}  // namespace
