// Support shared by the fuzzing targets (see fuzz_support.h).
#include "fuzz_support.h"

#include <cstdlib>
#include <cstring>

#include "kit/util.h"

namespace {

FILE *real_stderr = stderr;  // the process's own, whatever a capture does

[[noreturn]] void throw_exit(int status) { throw fuzz_exit{status}; }

bool contains(const std::string &text, const char *part) { return text.find(part) != std::string::npos; }

}  // namespace

// Must run while no capture is live: it records the present stderr as the stream findings go to,
// and during a capture that would be the memory stream.
void fuzz_setup() {
  util_exit_hook = throw_exit;
  real_stderr = stderr;
  unsetenv("KOLVANE_LIB_PATH");
}

// Swaps the global stderr pointer for a memory stream, keeping the old pointer for finish() to put
// back. buffer_ and size_ are handed over by address, so the object has to stay where it is while
// the stream is open.
fuzz_stderr_capture::fuzz_stderr_capture() {
  saved_ = stderr;
  memory_ = open_memstream(&buffer_, &size_);
  if (memory_ == nullptr) std::abort();
  stderr = memory_;
}

// Covers a capture left without finish(), as when an exception passes through. The buffer is freed
// last because closing the stream still writes to it, and it belongs to this object, not to the
// stream.
fuzz_stderr_capture::~fuzz_stderr_capture() {
  if (memory_ != nullptr) finish();
  std::free(buffer_);
}

// A null memory_ marks a capture already finished, so a second call gives an empty string and
// leaves stderr alone.
std::string fuzz_stderr_capture::finish() {
  if (memory_ == nullptr) return std::string();
  stderr = saved_;
  // The close has to come before the string is built: open_memstream brings buffer_ and size_ up
  // to date only at a flush or close.
  std::fclose(memory_);
  memory_ = nullptr;
  return std::string(buffer_, size_);
}

// Writes through real_stderr rather than stderr, so the report is seen even while a capture is
// still in place.
void fuzz_finding(const char *why, int status, const std::string &output) {
  std::fprintf(real_stderr, "==== kolvane fuzz finding: %s (status %d); the run wrote:\n%s\n==== end\n", why, status,
               output.c_str());
  std::fflush(real_stderr);
  std::abort();
}

namespace {

// The first place where `prefix` is printed as a message's own, passing
// over the lines of the reader's syntax errors, which quote an input line
// (and so may hold any prefix); npos when there is none.
size_t first_prefix(const std::string &output, const char *prefix) {
  // Each match is traced back to the start of its line. If that line opens with the quoting text,
  // the search moves on one character; otherwise the match is the answer. A match on the first
  // line has no newline before it, so its line starts at 0.
  static const std::string quoting = "syntax error in line ";
  for (size_t at = output.find(prefix); at != std::string::npos; at = output.find(prefix, at + 1)) {
    const size_t line = output.rfind('\n', at);
    const size_t start = line == std::string::npos ? 0 : line + 1;
    if (output.compare(start, quoting.size(), quoting) != 0) return at;
  }
  return std::string::npos;
}

}  // namespace

void fuzz_judge_exit(int status, const std::string &output, const char *allowed_internal) {
  // The first prefix printed decides: the texts that follow a prefix may
  // quote the input, which may hold the other prefix.
  size_t fatal = first_prefix(output, "*** FATAL ERROR: ");
  size_t internal = first_prefix(output, "*** INTERNAL ERROR: ");
  // npos is the largest size_t, so an internal error with no fatal one beside it also counts as
  // coming first. The 20 is the length of "*** INTERNAL ERROR: ", which puts the comparison with
  // allowed_internal at the first character of the message itself.
  if (internal != std::string::npos && internal < fatal &&
      (allowed_internal == nullptr || output.compare(internal + 20, std::strlen(allowed_internal), allowed_internal) != 0))
    fuzz_finding("internal error reached from input", status, output);
  static const char *const scanner_messages[] = {
      "fatal flex scanner internal error--end of buffer missed\n",
      "fatal error - scanner input buffer overflow\n",
      "out of dynamic memory in KVN_ASTG_yy_get_next_buffer()\n",
      "fatal flex scanner internal error--no action found\n",
      "input in flex scanner failed\n",
      "flex scanner push-back overflow\n",
      "out of dynamic memory in KVN_ASTG_yy_create_buffer()\n",
      "out of dynamic memory in KVN_ASTG_yyensure_buffer_stack()\n",
  };
  // fuzz_finding does not return, so no case runs into the next although none ends in a break.
  switch (status) {
    case 1:
      // An internal error prefix is accepted here because the test above has already reported
      // those that count as findings.
      if (contains(output, "*** FATAL ERROR: ") || contains(output, "*** INTERNAL ERROR: ") ||
          contains(output, "\nout of memory allocating "))
        return;
      fuzz_finding("status 1 without an error message", status, output);
    case 2:
      // The message must end the output, not merely occur in it. The length is tested first, since
      // the unsigned subtraction would wrap on a shorter output.
      for (const char *message : scanner_messages)
        if (output.size() >= std::strlen(message) &&
            output.compare(output.size() - std::strlen(message), std::string::npos, message) == 0)
          return;
      fuzz_finding("status 2 without a scanner message", status, output);
    default:
      fuzz_finding("unexpected exit status", status, output);
  }
}

bool fuzz_is_genlib_refusal(int status, const std::string &output) {
  if (status != 1) return false;
  static const char *const messages[] = {"bad character\n", "bad pin phase\n",
                                         "latch type can only be re/fe/ah/al/as\n", "syntax error\n",
                                         "memory exhausted\n", " reads its own output\n",
                                         " has too many pins (at most 19)\n"};
  // These messages carry no prefix of their own, so they are recognised as the last text written;
  // a match further up does not count.
  for (const char *message : messages) {
    size_t n = std::strlen(message);
    if (output.size() >= n && output.compare(output.size() - n, n, message) == 0) return true;
  }
  static const char *const internal[] = {"*** INTERNAL ERROR: synchronous latch (",
                                         "*** INTERNAL ERROR: Cannot identify the output internal feedback ("};
  // The two internal errors go on with details after the quoted part, so they are looked for
  // anywhere in the output instead of at its end.
  for (const char *prefix : internal)
    if (output.find(prefix) != std::string::npos) return true;
  return false;
}
