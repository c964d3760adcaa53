// The one voice on standard error: fatal and internal errors, warnings,
// notes and progress lines by debug level.
#include <gtest/gtest.h>

#include "shell/shell.h"

namespace {

class MessagesTest : public testing::Test {
 protected:
  void TearDown() override { kvn_opts.debug = 0; }
};

TEST_F(MessagesTest, FatalAndInternalErrorsExitWithStatusOne) {
  EXPECT_EXIT(kvn_fatal("opening input file <%s>", "x.g"), testing::ExitedWithCode(1),
              "^\\*\\*\\* FATAL ERROR: opening input file <x.g>\n$");
  EXPECT_EXIT(kvn_internal_error("bad %d", 7), testing::ExitedWithCode(1), "^\\*\\*\\* INTERNAL ERROR: bad 7\n$");
  // User text reaches the message only as an argument: a % in it stays.
  EXPECT_EXIT(kvn_fatal("%s unrecognized flag", "-%n%s"), testing::ExitedWithCode(1),
              "^\\*\\*\\* FATAL ERROR: -%n%s unrecognized flag\n$");
}

TEST_F(MessagesTest, WarningsNotesAndThePrefixReturn) {
  testing::internal::CaptureStderr();
  kvn_warning("x %d", 1);
  kvn_note("y");
  kvn_fatal_prefix();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: x 1\n- y\n*** FATAL ERROR: ");
}

TEST_F(MessagesTest, ProgressLinesFollowTheDebugLevel) {
  struct Case {
    int debug, level;
    const char *expected;
  } cases[] = {
      {2, 2, "|>     x\n"}, {1, 2, ""}, {0, 0, "|> x\n"}, {0, -1, "|> x\n"}, {3, 1, "|>   x\n"},
  };
  for (const Case &c : cases) {
    kvn_opts.debug = c.debug;
    testing::internal::CaptureStderr();
    kvn_log(c.level, "x");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected) << c.debug << "/" << c.level;
  }
  kvn_opts.debug = 1;
  testing::internal::CaptureStderr();
  kvn_log_nonl(1, "part");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "|>   part");
}

}  // namespace
