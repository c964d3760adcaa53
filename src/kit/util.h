// Kit utilities: the allocator that ends the run when memory is exhausted,
// string copies, processor time, and file search along a colon-separated
// path with "~" expansion.
//
// Exports: MMalloc, MMrealloc, util_free, ALLOC, REALLOC, FREE, util_strsav,
// util_exit, util_exit_hook, util_release_at_exit, util_cpu_millis, util_reserve_large_pages,
// util_home_expand,
// util_path_search, util_file_search.
#pragma once

#include <cstddef>
#include <string>

// Allocates `size` bytes (at least one). On failure flushes standard output,
// prints "\nout of memory allocating %ld bytes\n" on standard error and exits
// with status 1. The memory is released with FREE (or util_free), never
// with std::free: where the executable keeps small blocks itself, a small
// block comes from there.
void *MMalloc(long size);
// Resizes a block from MMalloc (null allocates); same failure as MMalloc.
void *MMrealloc(void *ptr, long size);
// Releases a block from MMalloc or MMrealloc, or one the C library made
// (null does nothing).
void util_free(void *ptr);

#define ALLOC(type, num) (static_cast<type *>(MMalloc(static_cast<long>(sizeof(type)) * static_cast<long>(num))))
#define REALLOC(type, obj, num) \
  (static_cast<type *>(MMrealloc((obj), static_cast<long>(sizeof(type)) * static_cast<long>(num))))
#define FREE(obj) ((obj) ? (util_free(obj), (obj) = nullptr) : nullptr)

// The one way a run ends early: fatal and internal errors, scanner failures,
// exhausted memory, and the options that end the run after their text. The
// caller has printed (and flushed) its message; util_exit ends the process
// with `status` through std::exit (so every stream is flushed as usual).
// When util_exit_hook is set, the hook is called first; a test or fuzzing
// harness sets it to leave the failed call without ending the process (by
// throwing, say). A hook that returns falls through to std::exit.
[[noreturn]] void util_exit(int status);
extern void (*util_exit_hook)(int status);

// Returns a new copy of `s` made with MMalloc (release with FREE).
char *util_strsav(const char *s);

// User processor time of the process in milliseconds.
long util_cpu_millis();

// Reserves `bytes` of address space (zero until written, backed only where
// touched) starting on a 2 MiB boundary, and asks the kernel for large pages
// there: a first touch then costs one fault per 2 MiB rather than one per
// 4 KiB (the kernel may refuse; nothing else changes). Returns the aligned
// start, or null when no mapping can be had. *mapping and *mapped_bytes
// (when not null) receive the whole mapping, for munmap.
void *util_reserve_large_pages(size_t bytes, void **mapping, size_t *mapped_bytes);

// Expands a leading "~" (the current user's home) or "~user" (that user's
// home, from the user database). Other names come back unchanged; an
// unknown user leaves the name unchanged.
std::string util_home_expand(const std::string &name);

// Looks for `name` in each directory of the colon-separated `path` in turn
// (an unset or empty path means the working directory; an empty field means
// the working directory too). Directories are "~"-expanded. Returns the first
// readable file's path, or an empty string when none is found. A name that
// holds "/" is taken as it is (after "~" expansion).
std::string util_path_search(const std::string &name, const char *path);
// Same as util_path_search with the path taken from the environment variable
// `env_var` (unset counts as empty).
std::string util_file_search(const std::string &name, const char *env_var);

// Releases at the end of the process: what a module holds for the whole run
// is freed when the process ends, whichever way it ends (util_exit, after its
// hook, or a return from main). Registers `release` to run once then: the
// newest registration first; registering a function already waiting does
// nothing. util_exit runs the waiting releases after its hook (so never in a
// harness that goes on) and before std::exit. A release should not end the
// process; one that does so through util_exit still leaves each other
// release to run once.
void util_release_at_exit(void (*release)());
