// Memory manager of the BDD package: size classes, buddy blocks, in-place
// resizing and record pools.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <vector>

#include "bdd/bdd_int.h"

namespace {

TEST(MemTest, SizeClassIncludesTheHeader) {
  const struct {
    long bytes;
    int size_class;
  } cases[] = {{0, -1}, {1, 5}, {8, 5}, {9, 6}, {40, 6}, {41, 7}, {4072, 12}, {4073, 13}, {1073741800, 30}};
  for (const auto &c : cases) EXPECT_EQ(block_size_index(c.bytes), c.size_class) << c.bytes;
  EXPECT_EXIT(block_size_index(1073741801), testing::ExitedWithCode(1),
              "^Memory management library: error: block_size_index: block size too large\n$");
  EXPECT_EQ(mem_get_block(0), nullptr);
}

TEST(MemTest, FreedBuddiesMergeAndDoubleFreeIsFatal) {
  void *a = mem_get_block(100);  // class 8
  void *b = mem_get_block(100);
  ASSERT_NE(a, b);
  mem_free_block(a);  // b, a's buddy or not, is still in use
  EXPECT_EXIT(mem_free_block(a), testing::ExitedWithCode(1),
              "^Memory management library: error: mem_free_block: block not in use\n$");
  mem_free_block(b);
  // Both halves free again: a block twice the size fits where they were.
  void *big = mem_get_block(400);
  void *c = mem_get_block(100);
  void *d = mem_get_block(100);
  EXPECT_TRUE(c == a || c == b || d == a || d == b || big == a || big == b);
  mem_free_block(big);
  mem_free_block(c);
  mem_free_block(d);
  mem_free_block(nullptr);  // ignored
}

// Resident pages of [start, start + bytes) (start page-aligned).
long resident_pages(char *start, long bytes) {
  const long page = sysconf(_SC_PAGESIZE);
  std::vector<unsigned char> map(static_cast<size_t>((bytes + page - 1) / page));
  if (mincore(start, static_cast<size_t>(bytes), map.data()) != 0) return -1;
  long n = 0;
  for (unsigned char m : map) n += m & 1;
  return n;
}

TEST(MemTest, LargeFreeBlocksGiveTheirPagesBack) {
  const long big = 8L << 20, kept = 2L << 20;
  auto *p = static_cast<char *>(mem_get_block(big - 24));  // exactly one 8 MiB block
  char *block = p - 24;
  ASSERT_EQ(reinterpret_cast<uintptr_t>(block) % 4096, 0u);
  mem_clear_bytes(p, big - 24);
  EXPECT_EQ(resident_pages(block + kept, big - kept), (big - kept) / sysconf(_SC_PAGESIZE));
  mem_free_block(p);
  EXPECT_EQ(resident_pages(block + kept, big - kept), 0);
  // Small blocks keep their pages.
  auto *small = static_cast<char *>(mem_get_block(100000));
  mem_clear_bytes(small, 100000);
  char *small_page = reinterpret_cast<char *>((reinterpret_cast<uintptr_t>(small) + 4095) & ~uintptr_t(4095));
  mem_free_block(small);
  EXPECT_EQ(resident_pages(small_page, 4096), 1);
}

TEST(MemTest, ResizeShrinksAndGrowsInPlace) {
  auto *p = static_cast<char *>(mem_get_block(4000));
  EXPECT_EQ(mem_resize_block(p, 1000), p);  // split in place, upper halves freed
  for (int i = 0; i < 1000; i++) p[i] = static_cast<char>(i);
  EXPECT_EQ(mem_resize_block(p, 2000), p);  // absorbs the free upper buddy
  EXPECT_EQ(mem_resize_block(p, 100), p);
  // A block whose upper buddy is taken moves, keeping its contents.
  void *blocker = mem_get_block(100);
  auto *moved = static_cast<char *>(mem_resize_block(p, 5000));
  for (int i = 0; i < 100; i++) ASSERT_EQ(moved[i], static_cast<char>(i));
  mem_free_block(moved);
  mem_free_block(blocker);
  EXPECT_EQ(mem_resize_block(mem_get_block(50), 0), nullptr);
  void *fresh = mem_resize_block(nullptr, 64);
  EXPECT_NE(fresh, nullptr);
  mem_free_block(fresh);
}

TEST(MemTest, RecordPoolsHandOutDistinctRecords) {
  mem_record_pool *big = mem_new_rec_mgr(4064);
  EXPECT_EQ(big->recs_per_page, 1);
  void *r1 = mem_rec_alloc(big);
  void *r2 = mem_rec_alloc(big);
  EXPECT_NE(r1, r2);
  mem_rec_mgr_release(big);
  EXPECT_EXIT(mem_new_rec_mgr(4065), testing::ExitedWithCode(1),
              "^Memory management library: error: mem_new_rec_mgr: record size too large\n$");

  mem_record_pool *pool = mem_new_rec_mgr(3);
  EXPECT_EQ(pool->rec_size, 16);  // link word and free mark
  mem_record_pool *vertices = mem_new_rec_mgr(30);
  EXPECT_EQ(vertices->rec_size, 32);
  EXPECT_EQ(vertices->recs_per_page, 127);
  void *a = mem_rec_alloc(vertices);
  mem_rec_release(vertices, a);
  testing::internal::CaptureStderr();
  mem_rec_release(vertices, a);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("may already be freed\n"), std::string::npos);
  // Released twice, listed once: the next two records differ.
  void *b = mem_rec_alloc(vertices);
  void *c = mem_rec_alloc(vertices);
  EXPECT_EQ(b, a);
  EXPECT_NE(c, a);
  mem_rec_mgr_release(vertices);
  mem_rec_mgr_release(pool);
}

// A free-list record that lost its free mark (written after release) ends
// the process at the next request instead of handing the record out twice.
TEST(MemTest, CorruptedFreeListIsFatal) {
  mem_record_pool *pool = mem_new_rec_mgr(16);
  void *a = mem_rec_alloc(pool);
  mem_rec_release(pool, a);
  static_cast<uint64_t *>(a)[1] = 0;
  EXPECT_EXIT(mem_rec_alloc(pool), testing::ExitedWithCode(1),
              "may be in use\nMemory management library: error: mem_rec_alloc: free list corrupted\n$");
  static_cast<uint64_t *>(a)[1] = MEM_FREE_MARK;
  EXPECT_EQ(mem_rec_alloc(pool), a);
  mem_rec_mgr_release(pool);
}

}  // namespace
