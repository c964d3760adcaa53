// The bytes the program holds on the heap, as AddressSanitizer's allocator
// counts them. Only that count is exact: the C library's own figures keep
// freed chunks of its caches as in use, so without the sanitizer the tests
// that compare heap figures skip (heap_count_exact is false).
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator count (GCC ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
inline constexpr bool heap_count_exact = true;
inline long long heap_bytes_in_use() { return static_cast<long long>(__sanitizer_get_current_allocated_bytes()); }
#else
inline constexpr bool heap_count_exact = false;
inline long long heap_bytes_in_use() { return 0; }
#endif
