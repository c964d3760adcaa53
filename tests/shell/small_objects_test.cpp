// The executable's small-object allocator, linked into this test program
// alone (the sanitizer build leaves it out, as it does from kolvane).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "kit/util.h"

extern "C" size_t kvn_small_size(const void *p);

namespace {

unsigned char pattern_byte(size_t block, size_t i) { return static_cast<unsigned char>(block * 31 + i * 7 + 1); }

struct live_block {
  unsigned char *p;
  size_t size;
  size_t id;
};

void fill(const live_block &b) {
  for (size_t i = 0; i < b.size; i++) b.p[i] = pattern_byte(b.id, i);
}

bool intact(const live_block &b) {
  for (size_t i = 0; i < b.size; i++)
    if (b.p[i] != pattern_byte(b.id, i)) return false;
  return true;
}

// Blocks of every size up to past the largest class, freed in turns by
// each form of delete and made again: none overlaps another, every one is
// aligned for any object, and every byte asked for is the block's own.
TEST(SmallObjects, BlocksOfEverySizeKeepTheirBytesThroughFreesAndReuse) {
  std::vector<live_block> live;
  size_t next_id = 0;
  auto make = [&](size_t size) {
    auto *p = static_cast<unsigned char *>(::operator new(size));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0u) << size;
    live.push_back({p, size, next_id++});
    fill(live.back());
  };
  for (size_t size = 0; size <= 700; size++) make(size);
  for (size_t round = 0; round < 3; round++) {
    std::vector<live_block> kept;
    for (size_t i = 0; i < live.size(); i++) {
      const live_block &b = live[i];
      ASSERT_TRUE(intact(b)) << "block of " << b.size << " bytes";
      switch ((i + round) % 4) {
        case 0: ::operator delete(b.p); break;
        case 1: ::operator delete(b.p, b.size); break;
        case 2: ::operator delete[](b.p); break;
        default: kept.push_back(b); break;
      }
    }
    live = kept;
    for (size_t size = 0; size <= 700; size += 3) make(size);
  }
  for (const live_block &b : live) {
    ASSERT_TRUE(intact(b)) << "block of " << b.size << " bytes";
    ::operator delete(b.p);
  }
}

// Sizes that do not divide a chunk, made in turns by the thousand: their
// blocks run over many chunks, and none reaches into another block or
// another size's chunk.
TEST(SmallObjects, BlocksThatDoNotDivideAChunkStayWithinTheirOwn) {
  std::vector<live_block> live;
  size_t next_id = 0;
  for (int i = 0; i < 6000; i++) {
    for (size_t size : {size_t(48), size_t(80), size_t(496)}) {
      auto *p = static_cast<unsigned char *>(::operator new(size));
      live.push_back({p, size, next_id++});
      fill(live.back());
    }
  }
  for (const live_block &b : live) ASSERT_TRUE(intact(b)) << "block of " << b.size << " bytes";
  // Freed unsized, each goes back to its own size: made again in the same
  // sizes, the blocks are the same set.
  std::vector<void *> freed;
  for (const live_block &b : live) {
    freed.push_back(b.p);
    ::operator delete(b.p);
  }
  std::vector<void *> again;
  for (size_t i = 0; i < live.size(); i++) again.push_back(::operator new(live[live.size() - 1 - i].size));
  std::sort(freed.begin(), freed.end());
  std::sort(again.begin(), again.end());
  EXPECT_EQ(freed, again);
  for (void *p : again) ::operator delete(p);
}

// A freed block goes back to the list of its size: the next block of that
// size, however it was freed, is the same one; a block of another size is not.
TEST(SmallObjects, FreedBlockServesItsOwnSizeOnly) {
  void *p = ::operator new(40);
  ::operator delete(p);  // unsized: the block's place names its size
  void *other = ::operator new(60);
  EXPECT_NE(other, p);
  void *same = ::operator new(33);  // 33 and 40 both round up to 48 bytes
  EXPECT_EQ(same, p);
  ::operator delete(same, 33);
  EXPECT_EQ(::operator new(48), p);
  ::operator delete(p);
  ::operator delete(other);
}

// Blocks past 512 bytes take the power of two at or above their size, up to
// 1 MiB (those above 64 KiB span whole chunks); larger ones are the C
// library's. Each keeps its bytes while its neighbours are written, and a
// freed one serves the next block of its power of two.
TEST(SmallObjects, DoublingSizesUpToOneMebibyte) {
  struct expectation {
    size_t asked, usable;
  };
  const expectation cases[] = {{513, 1024},          {1024, 1024},         {1025, 2048},
                               {4097, 8192},         {65536, 65536},       {65537, 131072},
                               {300000, 524288},     {size_t(1) << 20, size_t(1) << 20},
                               {(size_t(1) << 20) + 1, 0}};
  std::vector<live_block> live;
  size_t next_id = 0;
  for (int round = 0; round < 3; round++) {
    for (const expectation &e : cases) {
      auto *p = static_cast<unsigned char *>(::operator new(e.asked));
      EXPECT_EQ(kvn_small_size(p), e.usable) << e.asked;
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0u) << e.asked;
      live.push_back({p, e.asked, next_id++});
      fill(live.back());
    }
  }
  for (const live_block &b : live) ASSERT_TRUE(intact(b)) << "block of " << b.size << " bytes";
  void *freed = live[6].p;  // 300,000 bytes
  ::operator delete(freed);
  void *again = ::operator new(400000);
  EXPECT_EQ(again, freed);
  live[6].p = static_cast<unsigned char *>(again);
  fill(live[6]);
  for (const live_block &b : live) {
    ASSERT_TRUE(intact(b)) << "block of " << b.size << " bytes";
    ::operator delete(b.p);
  }
}

// The kit's C-style blocks come from the same store: MMrealloc keeps the
// contents as a block moves from a small size to a doubling one and on to
// the C library, and util_free takes back blocks of either origin.
TEST(SmallObjects, KitBlocksComeFromTheStore) {
  auto *p = static_cast<unsigned char *>(MMalloc(40));
  EXPECT_EQ(kvn_small_size(p), 48u);
  for (int i = 0; i < 40; i++) p[i] = static_cast<unsigned char>(i);
  auto *same = static_cast<unsigned char *>(MMrealloc(p, 45));
  EXPECT_EQ(same, p);  // still fits its 48 bytes
  size_t size = 40;
  for (size_t grown : {size_t(700), size_t(5000), size_t(2) << 20}) {
    p = static_cast<unsigned char *>(MMrealloc(p, static_cast<long>(grown)));
    for (size_t i = 0; i < size; i++)
      ASSERT_EQ(p[i], static_cast<unsigned char>(i)) << "byte " << i << " after growing to " << grown;
    for (size_t i = size; i < grown; i++) p[i] = static_cast<unsigned char>(i);
    size = grown;
  }
  EXPECT_EQ(kvn_small_size(p), 0u);  // past 1 MiB: the C library's
  FREE(p);
  EXPECT_EQ(p, nullptr);
  char *copy = util_strsav("kolvane");
  EXPECT_GT(kvn_small_size(copy), 0u);
  EXPECT_STREQ(copy, "kolvane");
  FREE(copy);
  void *from_library = std::malloc(100);
  util_free(from_library);
  util_free(nullptr);
}

// The containers the program leans on, through many growths and frees.
TEST(SmallObjects, ContainersKeepTheirContents) {
  std::map<int, std::string> names;
  std::vector<std::vector<int>> rows;
  for (int i = 0; i < 20000; i++) {
    names[i * 7 % 20011] = std::to_string(i);
    rows.emplace_back(static_cast<size_t>(i % 97), i);
    if (i % 3 == 0) names.erase(i * 5 % 20011);
  }
  for (size_t r = 0; r < rows.size(); r++) {
    ASSERT_EQ(rows[r].size(), r % 97);
    for (int v : rows[r]) ASSERT_EQ(v, static_cast<int>(r));
  }
  for (const auto &[key, text] : names) {
    const int i = std::stoi(text);
    ASSERT_EQ(i * 7 % 20011, key);
  }
}

}  // namespace
