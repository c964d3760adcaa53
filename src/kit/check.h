// Package checks that end the run: the form shared by the Petri-net graph
// package, the BDD extras, literal counting, the cube routines, the gate
// library and the mapper.
//
// Exports: kit_check_fail, KIT_CHECK_FAIL.
#pragma once

// Prints "Fatal error: file %s, line %d\n%s\n" on standard error with the
// base name of `file`, the line and the message, flushes standard output and
// aborts.
[[noreturn]] void kit_check_fail(const char *file, int line, const char *message);

// Fails at the caller's source position.
#define KIT_CHECK_FAIL(message) kit_check_fail(__FILE__, __LINE__, (message))
