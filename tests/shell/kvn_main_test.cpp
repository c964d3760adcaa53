// Reports of the main driver.
#include <gtest/gtest.h>

#include "shell/app.h"
#include "shell/shell.h"

namespace {

// Checks the driver's closing reports word for word. EXPECT_EXIT runs each call in a child
// process, so the exit does not end the test, while the globals set here between the calls stay
// set in the parent.
TEST(DriverReportsTest, DeadlockBlockNamesTheLogOnlyWhileItIsOn) {
  kvn_log_file = nullptr;
  EXPECT_EXIT(kvn_report_deadlocks(), testing::ExitedWithCode(1),
              "^\\*\\*\\* FATAL ERROR: Deadlock states found.\nUse the option -dead to ignore deadlock states.\n$");
  // Any open stream will do: a non-null log file is what adds the "See the file" line.
  kvn_log_file = stderr;
  kvn_opts.log_name = "run.log";
  EXPECT_EXIT(kvn_report_deadlocks(), testing::ExitedWithCode(1),
              "^\\*\\*\\* FATAL ERROR: Deadlock states found.\nSee the file run.log for further information\n"
              "Use the option -dead to ignore deadlock states.\n$");
  // log_name is still "run.log", so this shows that log_stdout wins over it.
  kvn_opts.log_stdout = true;
  EXPECT_EXIT(kvn_report_deadlocks(), testing::ExitedWithCode(1), "See the file standard output for further");
  kvn_log_file = nullptr;
  // Only the two fields go back: the option lists stay with their owner.
  kvn_opts.log_name = kvn_options{}.log_name;
  kvn_opts.log_stdout = kvn_options{}.log_stdout;
}

// This report returns instead of exiting, so a plain capture is enough.
TEST(DriverReportsTest, NotSemimodularBanner) {
  testing::internal::CaptureStderr();
  kvn_report_not_semimodular();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "**************************************************\n"
            "* Warning: the STG is not output-semimodular     *\n"
            "* Unable to generate a speed-independent circuit *\n"
            "**************************************************\n");
}

}  // namespace
