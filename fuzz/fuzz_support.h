// Support shared by the fuzzing targets: the exit hook that turns an
// orderly end of the run (util_exit) into a return to the harness, the
// capture of what the run writes on standard error, and the report of a
// finding.
//
// The hook throws fuzz_exit instead of jumping back with longjmp: the frames
// it leaves hold std::string and std::map objects whose destructors must
// run (a longjmp over them is undefined behaviour in C++ and leaks their
// memory on every refused input).
#pragma once

#include <cstdio>
#include <string>

// Thrown by the exit hook with the status the run would have ended with.
struct fuzz_exit {
  int status;
};

// Sets util_exit_hook to throw fuzz_exit and clears the environment
// variable of the library search path. (The targets write no files: the
// one option that would, "-err" with a file name, is left out.)
void fuzz_setup();

// Sends everything written to stderr (the FILE, not descriptor 2: libFuzzer
// and the sanitizers keep the real one) into memory until finish().
class fuzz_stderr_capture {
 public:
  fuzz_stderr_capture();
  ~fuzz_stderr_capture();
  // Restores stderr and returns what was written.
  std::string finish();

 private:
  FILE *saved_ = nullptr;
  FILE *memory_ = nullptr;
  char *buffer_ = nullptr;
  size_t size_ = 0;
};

// Prints the finding (what the run wrote and why it is wrong) on the real
// standard error and aborts, so that libFuzzer records the input.
[[noreturn]] void fuzz_finding(const char *why, int status, const std::string &output);

// The verdict on an early end: status 1 with a fatal error (or the
// allocator's message), status 2 with a scanner message. Internal errors
// are findings unless their message begins with `allowed_internal` (when
// given).
void fuzz_judge_exit(int status, const std::string &output, const char *allowed_internal);

// Whether an end with `status` and `output` is the genlib reader refusing a
// library: status 1 with one of its messages (no prefix), or one of the
// loader's internal errors about latches and pins that a library can reach.
bool fuzz_is_genlib_refusal(int status, const std::string &output);
