// Lists: handles, cursors, stable sort, dropping repeats, copies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/kit.h"

namespace {

// The number itself is packed into the item pointer, and st_key_int unpacks it. No memory stands
// behind such an item, so there is nothing to free per item.
lsGeneric num(long n) { return st_int_key(n); }

std::vector<long> items(lsList list) {
  std::vector<long> out;
  lsCursor gen;
  lsGeneric data;
  lsForeachItem(list, gen, data) out.push_back(st_key_int(data));
  return out;
}

lsList make(std::initializer_list<long> values) {
  lsList list = lsCreate();
  for (long v : values) lsNewEnd(list, num(v), LS_NH);
  return list;
}

TEST(ListTest, InsertsAtBothEndsAndDeletesAtHandles) {
  lsList list = lsCreate();
  lsHandle h2;
  // The handle is taken while 2 is the only item. It must stay valid when neighbours are added on
  // both sides.
  lsNewEnd(list, num(2), &h2);
  lsNewBegin(list, num(1), LS_NH);
  lsNewEnd(list, num(3), LS_NH);
  EXPECT_EQ(items(list), (std::vector<long>{1, 2, 3}));
  EXPECT_EQ(lsLength(list), 3);
  EXPECT_EQ(lsQueryHandle(h2), list);
  lsGeneric data;
  // Removal also hands back the stored item. The handle is not used after this, since its item has
  // left the list.
  lsRemoveItem(h2, &data);
  EXPECT_EQ(st_key_int(data), 2);
  EXPECT_EQ(items(list), (std::vector<long>{1, 3}));
  ASSERT_EQ(lsFirstItem(list, &data, LS_NH), LS_OK);
  EXPECT_EQ(st_key_int(data), 1);
  ASSERT_EQ(lsLastItem(list, &data, LS_NH), LS_OK);
  EXPECT_EQ(st_key_int(data), 3);
  lsDelBegin(list, &data);
  lsDelEnd(list, &data);
  EXPECT_EQ(lsLength(list), 0);
  EXPECT_EQ(lsFirstItem(list, &data, LS_NH), LS_NOMORE);
  lsDestroy(list, nullptr);
}

TEST(ListTest, CursorDeletesTheItemJustPassed) {
  lsList list = make({1, 2, 3, 4});
  lsCursor gen = lsStart(list);
  lsGeneric data;
  // Deleting what lsNext just returned leaves the cursor usable, so the loop goes on with the
  // following item. 2 goes from the middle and 4 from the end.
  while (lsNext(gen, &data, LS_NH) == LS_OK)
    if (st_key_int(data) % 2 == 0) lsDelBefore(gen, &data);
  lsFinish(gen);
  EXPECT_EQ(items(list), (std::vector<long>{1, 3}));
  gen = lsStart(list);
  // One step puts the cursor between 1 and 3, the place both insertions below refer to.
  lsNext(gen, &data, LS_NH);
  lsInBefore(gen, num(9), LS_NH);  // after 1, before the cursor
  lsInAfter(gen, num(8), LS_NH);   // right after the cursor
  lsFinish(gen);
  EXPECT_EQ(items(list), (std::vector<long>{1, 9, 8, 3}));
  lsDestroy(list, nullptr);
}

struct Keyed {
  int key;
  int tag;
};

// The difference gives the sign a comparison needs; with keys as small as these it cannot
// overflow.
int by_key(lsGeneric a, lsGeneric b) { return static_cast<Keyed *>(a)->key - static_cast<Keyed *>(b)->key; }

std::vector<int> dropped;
void note_drop(lsGeneric item) { dropped.push_back(static_cast<Keyed *>(item)->tag); }

TEST(ListTest, SortIsStableAndDropRepeatsKeepsTheFirst) {
  // Each tag equals the array index, which tells items with equal keys apart. Key 1 has tags 1 and
  // 4, key 3 has tags 0, 2 and 5, and a stable sort keeps both groups in that order.
  Keyed k[] = {{3, 0}, {1, 1}, {3, 2}, {2, 3}, {1, 4}, {3, 5}};
  lsList list = lsCreate();
  lsHandle handle_of_k2;
  // The loop variable has to be a reference: the list stores the address of the array element, and
  // the same address picks out k[2] as the one item whose handle is kept.
  for (auto &item : k) lsNewEnd(list, &item, &item == &k[2] ? &handle_of_k2 : LS_NH);
  lsSortItems(list, by_key);
  std::vector<int> tags;
  lsCursor gen;
  Keyed *item;
  lsForeachItem(list, gen, item) tags.push_back(item->tag);
  EXPECT_EQ(tags, (std::vector<int>{1, 4, 3, 0, 2, 5}));
  EXPECT_EQ(lsFetchHandle(handle_of_k2), &k[2]);  // handles survive the sort
  dropped.clear();
  // Sorting has put equal keys side by side. Of the groups 1 4, 3 and 0 2 5 the first tag stays,
  // and 4, 2 and 5 reach note_drop in list order.
  lsDropRepeats(list, by_key, note_drop);
  tags.clear();
  lsForeachItem(list, gen, item) tags.push_back(item->tag);
  EXPECT_EQ(tags, (std::vector<int>{1, 3, 0}));
  EXPECT_EQ(dropped, (std::vector<int>{4, 2, 5}));
  lsDestroy(list, nullptr);
}

int destroyed = 0;
void count_destroy(lsGeneric) { destroyed++; }
lsGeneric plus_ten(lsGeneric item) { return num(st_key_int(item) + 10); }

TEST(ListTest, DuplicateCopiesInOrderAndDestroyCallsBack) {
  lsList list = make({5, 6});
  // Without a copy function the items are taken over as they are; with plus_ten its result becomes
  // the new item, so 5 and 6 turn into 15 and 16.
  lsList same = lsDuplicate(list, nullptr);
  lsList shifted = lsDuplicate(list, plus_ten);
  EXPECT_EQ(items(same), (std::vector<long>{5, 6}));
  EXPECT_EQ(items(shifted), (std::vector<long>{15, 16}));
  destroyed = 0;
  lsDestroy(list, count_destroy);
  EXPECT_EQ(destroyed, 2);
  // The duplicates are lists of their own, so each still needs its own lsDestroy after the first
  // list is gone.
  lsDestroy(same, nullptr);
  lsDestroy(shifted, nullptr);
}

}  // namespace
