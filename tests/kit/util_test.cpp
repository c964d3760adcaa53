// Allocator failure, the exit routine and its hook, arrays, and the file
// search along a path.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "kit/kit.h"
#include "kit/util.h"

namespace {

TEST(AllocatorTest, ExhaustedMemoryPrintsTheSizeAndExits) {
  // (A sanitizer build may print its own warning first.)
  EXPECT_EXIT(MMalloc(LONG_MAX), testing::ExitedWithCode(1), "\nout of memory allocating 9223372036854775807 bytes\n$");
}

// Carries the exit status out of the call as an exception, so a test can go on after an exit
// request and check the status.
struct hooked_exit {
  int status;
};

[[noreturn]] void throw_status(int status) { throw hooked_exit{status}; }
void return_from_hook(int) {}

TEST(ExitRoutineTest, HookLeavesTheCallAndExhaustedMemoryGoesThroughIt) {
  util_exit_hook = throw_status;
  int status = -1;
  try {
    MMalloc(LONG_MAX);
  } catch (const hooked_exit &end) {
    status = end.status;
  }
  // The hook is global to the process: left set, it would make a later exit in this process throw
  // too.
  util_exit_hook = nullptr;
  EXPECT_EQ(status, 1);
}

TEST(ExitRoutineTest, EndsTheProcessWithoutHookOrWhenTheHookReturns) {
  EXPECT_EXIT(util_exit(3), testing::ExitedWithCode(3), "");
  // The statement runs in a child process, so the hook set there does not reach the tests that
  // follow.
  EXPECT_EXIT(
      {
        util_exit_hook = return_from_hook;
        util_exit(2);
      },
      testing::ExitedWithCode(2), "");
}

void release_a() { std::fputs("a", stderr); }
void release_b() { std::fputs("b", stderr); }
// Asks for an exit while the releases are already running, to check that such a nested call
// neither repeats this release nor skips those still waiting.
void release_ending() {
  std::fputs("c", stderr);
  util_exit(5);
}

// The releases run newest first, each once, also when one of them ends the
// process, and also at a return from main; a hook that leaves the call keeps
// them waiting.
TEST(ExitRoutineTest, RunsTheReleasesOnceNewestFirst) {
  // release_a is registered twice but prints once, and after b: the second registration neither
  // adds a run nor moves it to the front.
  EXPECT_EXIT(
      {
        util_release_at_exit(release_a);
        util_release_at_exit(release_b);
        util_release_at_exit(release_a);
        util_exit(4);
      },
      testing::ExitedWithCode(4), "^ba$");
  // The nested exit runs the remaining release_a, and its status 5 replaces the 4 first asked for.
  EXPECT_EXIT(
      {
        util_release_at_exit(release_a);
        util_release_at_exit(release_ending);
        util_exit(4);
      },
      testing::ExitedWithCode(5), "^ca$");
  EXPECT_EXIT(
      {
        util_release_at_exit(release_b);
        util_exit_hook = throw_status;
        try {
          util_exit(6);
        } catch (const hooked_exit &) {
          std::fputs("-", stderr);
        }
        util_exit_hook = nullptr;
        std::exit(7);
      },
      testing::ExitedWithCode(7), "^-b$");
}

TEST(ArrayTest, GrowsByInsertAndChecksIndices) {
  array_t *a = array_alloc(int, 1);
  for (int i = 0; i < 10; i++) array_insert_last(int, a, i * i);
  EXPECT_EQ(array_n(a), 10);
  EXPECT_EQ(array_fetch(int, a, 9), 81);
  // Writing index 14 of a 10-element array makes the count 15; elements 10 to 13 read as 0.
  array_insert(int, a, 14, 7);  // grows with zeroes
  EXPECT_EQ(array_n(a), 15);
  EXPECT_EQ(array_fetch(int, a, 12), 0);
  array_t *copy = array_dup(a);
  array_insert(int, copy, 0, -1);
  EXPECT_EQ(array_fetch(int, a, 0), 0);
  // 15 elements plus the copy's 15 give 30, so index 30 below is the first one past the end.
  array_append(a, copy);
  EXPECT_EQ(array_n(a), 30);
  EXPECT_EQ(array_fetch_last(int, a), 7);
  EXPECT_DEATH((void)array_fetch(int, a, 30), "index 30 out of range");
  EXPECT_DEATH((void)array_fetch(int, a, -1), "index -1 out of range");
  array_free(copy);
  array_free(a);
}

class PathSearchTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kvn-path-XXXXXX";
    // mkdtemp writes the final name over the X's, so the pattern must be a writable array and is
    // read only afterwards.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::ofstream(dir_ + "/lib.genlib") << "x\n";
  }
  void TearDown() override {
    // rmdir removes only an empty directory, so the file has to go first.
    std::remove((dir_ + "/lib.genlib").c_str());
    rmdir(dir_.c_str());
  }
  std::string dir_;
};

TEST_F(PathSearchTest, FindsAlongTheColonSeparatedPath) {
  std::string path = "/nonexistent-dir:" + dir_;
  EXPECT_EQ(util_path_search("lib.genlib", path.c_str()), dir_ + "/lib.genlib");
  EXPECT_EQ(util_path_search("missing.genlib", path.c_str()), "");
  // An unset or empty path means the working directory.
  EXPECT_EQ(util_path_search("lib.genlib", nullptr), "");
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  EXPECT_EQ(util_path_search("lib.genlib", ""), "lib.genlib");
  // Leaves the directory before TearDown removes it, so later tests do not start in a deleted one.
  ASSERT_EQ(chdir("/"), 0);
}

TEST(HomeExpandTest, ExpandsTildeAndLeavesOtherNames) {
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(util_home_expand("~/x.lib"), "/home/someone/x.lib");
  // Root's home differs between systems, so only the leading slash is checked.
  EXPECT_EQ(util_home_expand("~root/x.lib").substr(0, 1), "/");
  EXPECT_EQ(util_home_expand("~no-such-user-kvn/x"), "~no-such-user-kvn/x");
  EXPECT_EQ(util_home_expand("plain/x"), "plain/x");
}

}  // namespace
