// Package checks that end the run (see check.h).
//
// Exports: kit_check_fail.
#include "kit/check.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

void kit_check_fail(const char *file, int line, const char *message) {
  const char *base = std::strrchr(file, '/');
  base = base ? base + 1 : file;
  std::fprintf(stderr, "Fatal error: file %s, line %d\n%s\n", base, line, message);
  std::fflush(stdout);
  std::abort();
}
