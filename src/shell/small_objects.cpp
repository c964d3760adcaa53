// The executable's operator new and delete for small objects: list cells,
// tree nodes and the short vectors the searches make and drop by the
// hundred thousand. Each size, rounded up to 16 bytes, up to 512 bytes, has
// a free list of its own and a span of address space of its own, carved
// 64 KiB at a time; a block freed goes back onto its size's list, and the
// span it lies in names that size, so an unsized delete finds it too. Larger
// blocks, and any block once a span is used up or the address space cannot
// be had, come from the C library. Memory freed here is kept for later
// blocks of the same size, never given back.
//
// The program runs one thread, and so do these lists. The sanitizer build
// leaves this file out, so that its allocator sees every block.
//
// Exports: operator new, operator delete (plain, sized, arrays).
#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

constexpr size_t kGrain = 16;
constexpr size_t kClasses = 32;  // sizes up to 32 * 16 = 512 bytes
constexpr size_t kClassSpan = size_t(256) << 20;
constexpr size_t kCarve = size_t(64) << 10;

struct free_block {
  free_block *next;
};

free_block *free_lists[kClasses + 1];
char *carve_next[kClasses + 1];
char *carve_end[kClasses + 1];
// Span c of the region holds the blocks of class c (span 0 is unused).
char *region = nullptr;
bool region_refused = false;

bool reserve_region() {
  if (region != nullptr) return true;
  if (region_refused) return false;
  void *p = mmap(nullptr, kClassSpan * (kClasses + 1), PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) {
    region_refused = true;
    return false;
  }
  region = static_cast<char *>(p);
  for (size_t c = 1; c <= kClasses; c++) carve_next[c] = carve_end[c] = region + c * kClassSpan;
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
  if (carve_next[c] == carve_end[c]) {
    if (!reserve_region()) return nullptr;
    if (carve_end[c] + kCarve > region + (c + 1) * kClassSpan) return nullptr;
    carve_end[c] += kCarve;
  }
  void *p = carve_next[c];
  carve_next[c] += c * kGrain;
  return p;
}

inline bool small(const void *p) {
  const char *q = static_cast<const char *>(p);
  return region != nullptr && q >= region && q < region + kClassSpan * (kClasses + 1);
}

inline void release(void *p) {
  if (p == nullptr) return;
  if (!small(p)) {
    std::free(p);
    return;
  }
  const size_t c = static_cast<size_t>(static_cast<char *>(p) - region) / kClassSpan;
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
