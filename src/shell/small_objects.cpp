// The executable's operator new and delete for small objects: list cells,
// tree nodes and the short vectors the searches make and drop by the
// hundred thousand. Each size, rounded up to 16 bytes, up to 512 bytes, has
// a free list of its own. Blocks are carved from 64 KiB chunks of one
// reserved region, handed out from its low end as the sizes need them, so
// that blocks made together lie together; a table by chunk names the size
// a chunk serves, so an unsized delete finds a block's list too. A block
// freed goes back onto its size's list. Larger blocks, and any block once
// the region is used up or cannot be reserved, come from the C library.
// Memory freed here is kept for later blocks of the same size, never given
// back.
//
// The program runs one thread, and so do these lists. The sanitizer build
// leaves this file out, so that its allocator sees every block.
//
// Exports: operator new, operator delete (plain, sized, arrays).
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

constexpr size_t kGrain = 16;
constexpr size_t kClasses = 32;  // sizes up to 32 * 16 = 512 bytes
constexpr size_t kChunk = size_t(64) << 10;
constexpr size_t kRegionBytes = size_t(8) << 30;
constexpr size_t kChunks = kRegionBytes / kChunk;

struct free_block {
  free_block *next;
};

free_block *free_lists[kClasses + 1];
char *carve_next[kClasses + 1];
char *carve_end[kClasses + 1];
char *region = nullptr;
size_t chunks_used = 0;
bool region_refused = false;
uint8_t chunk_class[kChunks];  // the size class each chunk in use serves

bool reserve_region() {
  if (region != nullptr) return true;
  if (region_refused) return false;
  void *p = mmap(nullptr, kRegionBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) {
    region_refused = true;
    return false;
  }
  region = static_cast<char *>(p);
  return true;
}

// A block of at least n bytes, or null for the C library to serve.
inline void *small_block(size_t n) {
  const size_t c = n == 0 ? 1 : (n + kGrain - 1) / kGrain;
  if (c > kClasses) return nullptr;
  if (free_block *f = free_lists[c]) {
    free_lists[c] = f->next;
    return f;
  }
  const size_t size = c * kGrain;
  if (carve_end[c] - carve_next[c] < static_cast<std::ptrdiff_t>(size)) {
    if (!reserve_region() || chunks_used == kChunks) return nullptr;
    chunk_class[chunks_used] = static_cast<uint8_t>(c);
    carve_next[c] = region + chunks_used * kChunk;
    carve_end[c] = carve_next[c] + kChunk;
    ++chunks_used;
  }
  void *p = carve_next[c];
  carve_next[c] += size;
  return p;
}

inline bool small(const void *p) {
  const char *q = static_cast<const char *>(p);
  return region != nullptr && q >= region && q < region + kRegionBytes;
}

inline void release(void *p) {
  if (p == nullptr) return;
  if (!small(p)) {
    std::free(p);
    return;
  }
  const size_t c = chunk_class[static_cast<size_t>(static_cast<char *>(p) - region) / kChunk];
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

void *operator new(size_t n) { return obtain(n); }
void *operator new[](size_t n) { return obtain(n); }
void operator delete(void *p) noexcept { release(p); }
void operator delete[](void *p) noexcept { release(p); }
void operator delete(void *p, size_t) noexcept { release(p); }
void operator delete[](void *p, size_t) noexcept { release(p); }
