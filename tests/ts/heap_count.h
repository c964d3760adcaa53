// The bytes the program holds on the heap, as the allocator counts them:
// the sanitizer's count under AddressSanitizer, the C library's otherwise,
// so that tests of freeing mean the same in every build.
#pragma once

#include <malloc.h>

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator count (GCC ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

inline long long heap_bytes_in_use() {
#if defined(__SANITIZE_ADDRESS__)
  return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
  const struct mallinfo2 info = mallinfo2();
  return static_cast<long long>(info.uordblks + info.hblkhd);  // chunks in use, mapped blocks
#endif
}
