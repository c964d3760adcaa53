// Internal interface of the Boolean network package: the fatal-error helper,
// the package assertion, and operations shared between its modules only.
#pragma once

#include "network/network.h"

// Prints "Fatal error: file %s, line %d\n%s\n" on standard error, flushes
// standard output and aborts.
[[noreturn]] void network_fatal(const char *source, int line, const char *message);
// Prints the failed condition on standard error and aborts.
[[noreturn]] void network_assert_failed(const char *condition, const char *file, int line);

// Deletes `key` from `table`; a missing key ends the run with the message.
void network_table_delete(st_table *table, const void *key, const char *source, int line, const char *message);

// Package invariant check, active in every build.
#define NET_ASSERT(cond) ((cond) ? (void)0 : network_assert_failed(#cond, __FILE__, __LINE__))

// Frees a factored-form tree (each node after its children and siblings).
void ft_free_tree(factored_form *tree);

// Re-expresses a cover over `m` target positions (target[i] < 0: fanin i is
// dropped and must be unused). With has_repeats, cubes emptied by a fanin
// that occurred twice with opposite literals are dropped. A new cover.
sf_family do_sf_permute(sf_family F, const int *target, int m, int has_repeats);
