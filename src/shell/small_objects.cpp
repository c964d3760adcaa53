// The executable's operator new and delete for small objects: list cells,
// tree nodes and the short vectors the searches make and drop by the
// hundred thousand. Each size, rounded up to 16 bytes, up to 512 bytes, has
// a free list of its own; so has each power of two from 1 KiB to 1 MiB
// (the tables and vectors that grow by doubling), which takes the sizes
// above the one below it. Blocks are carved from 64 KiB chunks of one
// reserved region, handed out from its low end as the sizes need them, so
// that blocks made together lie together; a block above 64 KiB takes
// consecutive whole chunks. A table by chunk names the size a chunk serves,
// so an unsized delete finds a block's list too. A block freed goes back
// onto its size's list. Larger blocks, and any block once the region is
// used up or cannot be reserved, come from the C library. Memory freed here
// is kept for later blocks of the same size, never given back.
//
// The program runs one thread, and so do these lists. The sanitizer build
// leaves this file out, so that its allocator sees every block.
//
// The kit's MMalloc and FREE reach the same lists through kvn_small_take,
// kvn_small_size and kvn_small_give_back, so the blocks the C-style records
// make come from here too.
//
// Exports: operator new, operator delete (plain, sized, arrays),
// kvn_small_take, kvn_small_size, kvn_small_give_back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "kit/util.h"

namespace {

constexpr size_t kGrain = 16;
constexpr size_t kGrainClasses = 32;  // sizes up to 32 * 16 = 512 bytes
constexpr int kFirstDoubling = 10;    // then 2^10 .. 2^20 bytes
constexpr int kLastDoubling = 20;
constexpr size_t kClasses = kGrainClasses + (kLastDoubling - kFirstDoubling + 1);
constexpr size_t kChunk = size_t(64) << 10;
constexpr size_t kRegionBytes = size_t(8) << 30;
constexpr size_t kChunks = kRegionBytes / kChunk;

struct free_block {
  free_block *next;
};

// The size class of n bytes (1 .. kClasses), or 0 when n is too large.
inline size_t class_of(size_t n) {
  if (n <= kGrainClasses * kGrain) return n == 0 ? 1 : (n + kGrain - 1) / kGrain;
  if (n > (size_t(1) << kLastDoubling)) return 0;
  const int bits = 64 - __builtin_clzll(static_cast<unsigned long long>(n - 1));  // 2^bits >= n
  return kGrainClasses + static_cast<size_t>(std::max(bits, kFirstDoubling) - kFirstDoubling) + 1;
}
// The bytes of a block of class c.
inline size_t class_size(size_t c) {
  return c <= kGrainClasses ? c * kGrain : size_t(1) << (kFirstDoubling + (c - kGrainClasses - 1));
}

free_block *free_lists[kClasses + 1];
char *carve_next[kClasses + 1];
char *carve_end[kClasses + 1];
char *region = nullptr;
size_t chunks_used = 0;
bool region_refused = false;
uint8_t chunk_class[kChunks];  // the size class each chunk in use serves

// The region lies on large pages: a short run touches its first megabytes
// block by block, and under a virtual machine the first touch of each 4 KiB
// page costs some ten microseconds, where a 2 MiB page costs one fault.
bool reserve_region() {
  if (region != nullptr) return true;
  if (region_refused) return false;
  region = static_cast<char *>(util_reserve_large_pages(kRegionBytes, nullptr, nullptr));
  region_refused = region == nullptr;
  return !region_refused;
}

// A block of at least n bytes, or null for the C library to serve.
inline void *small_block(size_t n) {
  const size_t c = class_of(n);
  if (c == 0) return nullptr;
  if (free_block *f = free_lists[c]) {
    free_lists[c] = f->next;
    return f;
  }
  const size_t size = class_size(c);
  if (carve_end[c] - carve_next[c] < static_cast<std::ptrdiff_t>(size)) {
    const size_t chunks = size > kChunk ? size / kChunk : 1;
    if (!reserve_region() || kChunks - chunks_used < chunks) return nullptr;
    std::fill_n(chunk_class + chunks_used, chunks, static_cast<uint8_t>(c));
    carve_next[c] = region + chunks_used * kChunk;
    carve_end[c] = carve_next[c] + chunks * kChunk;
    chunks_used += chunks;
  }
  void *p = carve_next[c];
  carve_next[c] += size;
  return p;
}

inline bool small(const void *p) {
  const char *q = static_cast<const char *>(p);
  return region != nullptr && q >= region && q < region + kRegionBytes;
}

// The size class of a block of the region.
inline size_t class_at(const void *p) {
  return chunk_class[static_cast<size_t>(static_cast<const char *>(p) - region) / kChunk];
}

inline void release(void *p) {
  if (p == nullptr) return;
  if (!small(p)) {
    std::free(p);
    return;
  }
  const size_t c = class_at(p);
  auto *f = static_cast<free_block *>(p);
  f->next = free_lists[c];
  free_lists[c] = f;
}

inline void *obtain(size_t n) {
  if (void *p = small_block(n)) return p;
  if (void *p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}

}  // namespace

extern "C" void *kvn_small_take(size_t n) { return small_block(n); }
extern "C" size_t kvn_small_size(const void *p) { return small(p) ? class_size(class_at(p)) : 0; }
extern "C" void kvn_small_give_back(void *p) { release(p); }

void *operator new(size_t n) { return obtain(n); }
void *operator new[](size_t n) { return obtain(n); }
void operator delete(void *p) noexcept { release(p); }
void operator delete[](void *p) noexcept { release(p); }
void operator delete(void *p, size_t) noexcept { release(p); }
void operator delete[](void *p, size_t) noexcept { release(p); }
