// Messages on standard error: fatal and internal errors, warnings, notes and
// progress lines by debug level. Errors end the run through util_exit.
#include <cstdarg>
#include <cstdlib>

#include "shell/shell.h"

// Adds the prefix and the newline itself and ends the process with status 1, so nothing after a
// call runs.
void kvn_fatal(const char *format, ...) {
  std::fputs("*** FATAL ERROR: ", stderr);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  util_exit(1);
}

// For callers that write their own text and exit themselves, as kvn_report_deadlocks does after
// several lines.
void kvn_fatal_prefix() { std::fputs("*** FATAL ERROR: ", stderr); }

void kvn_internal_error(const char *format, ...) {
  std::fputs("*** INTERNAL ERROR: ", stderr);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  util_exit(1);
}

// Uses up `args`; the caller starts and ends the list and must not read it again in between.
static void prefixed(const char *prefix, const char *format, va_list args, bool newline) {
  std::fputs(prefix, stderr);
  std::vfprintf(stderr, format, args);
  if (newline) std::fputc('\n', stderr);
}

void kvn_warning(const char *format, ...) {
  va_list args;
  va_start(args, format);
  prefixed("Warning: ", format, args, true);
  va_end(args);
}

void kvn_note(const char *format, ...) {
  va_list args;
  va_start(args, format);
  prefixed("- ", format, args, true);
  va_end(args);
}

// Indents two blanks per level after the mark, so level 2 text starts four blanks further in than
// level 0.
static void progress(int level, const char *format, va_list args, bool newline) {
  std::fputs("|> ", stderr);
  for (int i = 0; i < level; i++) std::fputs("  ", stderr);
  std::vfprintf(stderr, format, args);
  if (newline) std::fputc('\n', stderr);
}

void kvn_log(int level, const char *format, ...) {
  // Returns before the argument list is started, so a suppressed message is never formatted.
  if (kvn_opts.debug < level) return;
  va_list args;
  va_start(args, format);
  progress(level, format, args, true);
  va_end(args);
}

// Leaves the line open so that later output can complete it.
void kvn_log_nonl(int level, const char *format, ...) {
  if (kvn_opts.debug < level) return;
  va_list args;
  va_start(args, format);
  progress(level, format, args, false);
  va_end(args);
}
