// Memory manager of the BDD package: a power-of-two buddy allocator of blocks
// (one per process, shared by all managers) and fixed-size record pools
// carved from 4-kilobyte blocks.
//
// Memory comes from one arena reserved with mmap at a fixed address (any
// address when that one is taken) and handed out from its low end upward, so
// that every address the package produces, and hence every handle, is the
// same from run to run and in every build. Blocks keep their buddy alignment
// relative to the start of their segment; a segment grows in place up to
// 2^30 bytes, then a new one starts.
//
// On a 64-bit target the block header stays 24 bytes (two flag bytes, a
// segment number, the two free-list links); a page holds one link word and
// 4064 bytes of records (they start 32 bytes into a 4096-byte aligned page
// block, so 16-byte records lie on the 16-byte grid that vertex
// references need); records are at least 16 bytes (a link word and the
// free mark). A record released twice is reported and not pushed again; a
// free-list record without its free mark ends the process.
//
// Exports: block_size_index, mem_largest_block, mem_get_block, mem_free_block,
// mem_resize_block, mem_new_rec_mgr, mem_rec_alloc_slow and
// mem_rec_release_twice (the slow paths of the record pools, whose common
// cases are in line in bdd_int.h), mem_rec_mgr_release, mem_copy_bytes, mem_clear_bytes, mem_bytes_obtained, mem_arena_range,
// mem_version_text, bdd_arena_base (the arena's start, for vertex references).
#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bdd/bdd_int.h"
#include "kit/util.h"

namespace {

struct mem_block_header {
  uint8_t in_use;
  uint8_t size_class;
  uint16_t reserved;
  uint32_t segment;
  mem_block_header *next_free;
  mem_block_header *prev_free;
};
static_assert(sizeof(mem_block_header) == 24, "the block header is 24 bytes");

constexpr long HEADER = 24;
constexpr int MAX_CLASS = 30;
constexpr long PAGE_BYTES = 4072;      // a page block: 4096 with its header
constexpr long PAGE_RECORD_AREA = 4064;
constexpr int MAX_SEGMENTS = 1024;
// Free blocks of 4 MiB and more give their pages back but for the first
// 2 MiB (the header's large page), so that large pages stay whole.
constexpr int RELEASE_CLASS = 22;
constexpr long KEPT_BYTES = 2L << 20;

struct mem_segment {
  char *base;
  long length;
};

mem_block_header *mem_free_lists[MAX_CLASS + 1];
mem_segment mem_segments[MAX_SEGMENTS];
int mem_segment_count = 0;  // segment 0 is the empty dummy until memory is obtained
long mem_obtained = 0;

char *arena_start = nullptr;
char *arena_break = nullptr;
char *arena_end = nullptr;

[[noreturn]] void mem_fatal(const char *text) {
  fflush(stdout);
  fprintf(stderr, "Memory management library: error: %s\n", text);
  util_exit(1);
}

// Reserves the arena on first use: at a fixed address when it is free, so
// that addresses repeat from run to run.
void arena_reserve() {
  if (arena_start) return;
  void *const hint = reinterpret_cast<void *>(uintptr_t(0x300000000000));
  // At most 32 GiB: vertices refer to each other by 32-bit references.
  static const long sizes[] = {32L << 30, 16L << 30, 4L << 30, 1L << 30};
  for (long size : sizes) {
    void *p = mmap(hint, static_cast<size_t>(size), PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
    if (p == MAP_FAILED)
      p = mmap(nullptr, static_cast<size_t>(size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
               -1, 0);
    if (p != MAP_FAILED) {
      // Large pages cut the address-translation misses of random vertex
      // accesses; the kernel may refuse, which changes nothing else.
      (void)madvise(p, static_cast<size_t>(size), MADV_HUGEPAGE);
      arena_start = static_cast<char *>(p);
      bdd_arena_base = reinterpret_cast<uintptr_t>(p);
      arena_break = arena_start;
      arena_end = arena_start + size;
      mem_segments[0] = {arena_start, 0};
      mem_segment_count = 1;
      return;
    }
  }
  mem_fatal("mem_get_block: allocation failed");
}

// The arena's own "sbrk": moves the break up by n bytes.
char *arena_more(long n) {
  if (n < 0 || arena_end - arena_break < n) mem_fatal("mem_get_block: allocation failed");
  char *old = arena_break;
  arena_break += n;
  mem_obtained += n;
  return old;
}

void list_link(mem_block_header *b) {
  mem_block_header *&head = mem_free_lists[b->size_class];
  b->in_use = 0;
  if (!head) {
    head = b;
    b->next_free = b->prev_free = b;
  } else {
    b->prev_free = head;
    b->next_free = head->next_free;
    head->next_free->prev_free = b;
    head->next_free = b;
  }
}

void list_unlink(mem_block_header *b) {
  mem_block_header *&head = mem_free_lists[b->size_class];
  if (b->next_free == b) {
    head = nullptr;
  } else {
    b->prev_free->next_free = b->next_free;
    b->next_free->prev_free = b->prev_free;
    if (head == b) head = b->next_free;
  }
}

// The buddy of block b at its class, or null when it lies outside the segment.
mem_block_header *buddy_of(mem_block_header *b, int size_class) {
  const mem_segment &seg = mem_segments[b->segment];
  long offset = reinterpret_cast<char *>(b) - seg.base;
  long buddy = offset ^ (1L << size_class);
  if (buddy + (1L << size_class) > seg.length) return nullptr;
  return reinterpret_cast<mem_block_header *>(seg.base + buddy);
}

// Obtains at least one block of class k from the arena and links the new
// free blocks.
void obtain_memory(int k) {
  long chunk = k <= 14 ? (1L << 15) : (1L << k);
  mem_segment *seg = &mem_segments[mem_segment_count - 1];
  long increment;
  bool in_place = seg->base + seg->length == arena_break && seg->length > 0;
  if (in_place) {
    long rounded = (seg->length + chunk - 1) / chunk * chunk;
    increment = rounded - seg->length + chunk;
    if (seg->length + increment > (1L << MAX_CLASS)) in_place = false;
  }
  if (!in_place) {
    if (seg->length > 0 || mem_segment_count == 1) {
      if (mem_segment_count == MAX_SEGMENTS) mem_fatal("mem_get_block: allocation failed");
      // A new segment starts on a page boundary of the arena.
      long pad = (4096 - (reinterpret_cast<uintptr_t>(arena_break) & 4095)) & 4095;
      arena_more(pad);
      seg = &mem_segments[mem_segment_count++];
      seg->base = arena_break;
      seg->length = 0;
    }
    increment = chunk;
  }
  arena_more(increment);
  uint32_t seg_index = static_cast<uint32_t>(seg - mem_segments);
  long remaining = increment;
  while (remaining > 0) {
    long size = remaining & -remaining;
    int size_class = 0;
    while ((1L << size_class) < size) size_class++;
    auto *b = reinterpret_cast<mem_block_header *>(seg->base + seg->length);
    b->size_class = static_cast<uint8_t>(size_class);
    b->segment = seg_index;
    list_link(b);
    seg->length += size;
    remaining -= size;
  }
}

void check_header(mem_block_header *b, const char *not_in_use, const char *invalid) {
  if (b->in_use != 1) mem_fatal(not_in_use);
  if (b->size_class > MAX_CLASS) mem_fatal(invalid);
}

// Lowers b's class to k, freeing the upper halves.
void split_down(mem_block_header *b, int k) {
  while (b->size_class > k) {
    b->size_class--;
    auto *upper = reinterpret_cast<mem_block_header *>(reinterpret_cast<char *>(b) + (1L << b->size_class));
    upper->size_class = b->size_class;
    upper->segment = b->segment;
    list_link(upper);
  }
}

}  // namespace

uintptr_t bdd_arena_base = 0;

long mem_largest_block() { return (1L << MAX_CLASS) - HEADER; }

int block_size_index(long n) {
  if (n == 0) return -1;
  if (n < 0 || n > (1L << MAX_CLASS) - HEADER) mem_fatal("block_size_index: block size too large");
  int k = 0;
  while ((1L << k) < n + HEADER) k++;
  return k;
}

void *mem_get_block(long n) {
  int k = block_size_index(n);
  if (k < 0) return nullptr;
  arena_reserve();
  for (;;) {
    for (int c = k; c <= MAX_CLASS; c++) {
      mem_block_header *b = mem_free_lists[c];
      if (!b) continue;
      list_unlink(b);
      b->in_use = 1;
      split_down(b, k);
      return reinterpret_cast<char *>(b) + HEADER;
    }
    obtain_memory(k);
  }
}

void mem_free_block(void *p) {
  if (!p) return;
  auto *b = reinterpret_cast<mem_block_header *>(static_cast<char *>(p) - HEADER);
  check_header(b, "mem_free_block: block not in use", "mem_free_block: invalid block header");
  for (;;) {
    if (b->size_class >= MAX_CLASS) break;
    mem_block_header *buddy = buddy_of(b, b->size_class);
    if (!buddy || buddy->in_use || buddy->size_class != b->size_class) break;
    list_unlink(buddy);
    buddy->in_use = 1;
    if (buddy < b) b = buddy;
    b->size_class++;
  }
  // A large free block gives its pages back to the system (all but the
  // first large page, which holds its header): freed unique-table chains
  // and outgrown caches no longer count towards the process's memory. The
  // addresses stay reserved, so nothing else changes; pages touched again
  // come back zeroed.
  if (b->size_class >= RELEASE_CLASS) {
    char *start = reinterpret_cast<char *>(b) + KEPT_BYTES;
    (void)madvise(start, static_cast<size_t>((1L << b->size_class) - KEPT_BYTES), MADV_DONTNEED);
  }
  list_link(b);
}

void *mem_resize_block(void *p, long n) {
  if (!p) return mem_get_block(n);
  if (n == 0) {
    mem_free_block(p);
    return nullptr;
  }
  auto *b = reinterpret_cast<mem_block_header *>(static_cast<char *>(p) - HEADER);
  check_header(b, "mem_resize_block: block not in use", "mem_resize_block: invalid block header");
  int k = block_size_index(n);
  int old_class = b->size_class;
  if (old_class >= k) {
    split_down(b, k);
    return p;
  }
  // Grow in place by absorbing free upper buddies.
  for (;;) {
    mem_block_header *buddy = buddy_of(b, b->size_class);
    if (!buddy || buddy < b || buddy->in_use || buddy->size_class != b->size_class) break;
    list_unlink(buddy);
    buddy->in_use = 1;
    b->size_class++;
    if (b->size_class == k) return p;
  }
  // Give back what was absorbed, then move.
  split_down(b, old_class);
  void *fresh = mem_get_block(n);
  memcpy(fresh, p, static_cast<size_t>((1L << old_class) - HEADER));
  mem_free_block(p);
  return fresh;
}

mem_record_pool *mem_new_rec_mgr(long size) {
  if (size > PAGE_RECORD_AREA) mem_fatal("mem_new_rec_mgr: record size too large");
  long rec_size = size <= 3 ? 8 : (size + 7) / 8 * 8;
  if (rec_size < 16) rec_size = 16;  // room for the link and the mark
  auto *pool = static_cast<mem_record_pool *>(mem_get_block(sizeof(mem_record_pool)));
  pool->rec_size = rec_size;
  pool->recs_per_page = PAGE_RECORD_AREA / rec_size;
  pool->free_list = nullptr;
  pool->pages = nullptr;
  return pool;
}

void *mem_rec_alloc_slow(mem_record_pool *pool) {
  if (!pool->free_list) {
    char *page = static_cast<char *>(mem_get_block(PAGE_BYTES));
    *reinterpret_cast<void **>(page) = pool->pages;
    pool->pages = page;
    char *first = page + 8;
    void *next = nullptr;
    for (long i = pool->recs_per_page - 1; i >= 0; i--) {
      char *rec = first + i * pool->rec_size;
      reinterpret_cast<void **>(rec)[0] = next;
      reinterpret_cast<uint64_t *>(rec)[1] = MEM_FREE_MARK;
      next = rec;
    }
    pool->free_list = first;
  }
  void *rec = pool->free_list;
  if (static_cast<uint64_t *>(rec)[1] != MEM_FREE_MARK) {
    fprintf(stderr, "record at 0x%lx may be in use\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(rec)));
    mem_fatal("mem_rec_alloc: free list corrupted");
  }
  return mem_rec_alloc(pool);
}

void mem_rec_release_twice(void *record) {
  fprintf(stderr, "record at 0x%lx may already be freed\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(record)));
}

void mem_rec_mgr_release(mem_record_pool *pool) {
  void *page = pool->pages;
  while (page) {
    void *next = *static_cast<void **>(page);
    mem_free_block(page);
    page = next;
  }
  mem_free_block(pool);
}

void mem_copy_bytes(void *dest, const void *src, long n) {
  if (n > 0) memcpy(dest, src, static_cast<size_t>(n));
}
void mem_clear_bytes(void *dest, long n) {
  if (n > 0) memset(dest, 0, static_cast<size_t>(n));
}
long mem_bytes_obtained() { return mem_obtained; }
void mem_arena_range(uintptr_t *start, uintptr_t *end) {
  *start = reinterpret_cast<uintptr_t>(arena_start);
  *end = reinterpret_cast<uintptr_t>(arena_break);
}
const char *mem_version_text() { return "1.0"; }
