// Doubly linked lists of untyped items with stable handles and cursors.
//
// A handle stays valid until its item is deleted. Lengths are O(1); inserts
// and deletes at a handle or a cursor are O(1). lsSortItems is a stable merge
// sort; lsDropRepeats keeps the first item of each run of equal neighbours.
//
// Exports: lsCreate, lsDestroy, lsDuplicate, lsLength, lsFirstItem,
// lsLastItem, lsNewBegin, lsNewEnd, lsDelBegin, lsDelEnd, lsRemoveItem,
// lsFetchHandle, lsQueryHandle, lsStart, lsEnd, lsGenHandle, lsNext, lsPrev,
// lsInBefore, lsInAfter, lsDelBefore, lsDelAfter, lsFinish, lsSortItems,
// lsDropRepeats, lsForeachItem, ls_items.
#pragma once

#include <vector>

typedef void *lsGeneric;
typedef struct ls_list_desc *lsList;
typedef struct ls_elem *lsHandle;
typedef struct ls_cursor_desc *lsCursor;

enum lsStatus { LS_OK = 0, LS_NOMORE = -1, LS_BADPARAM = -2, LS_BADSTATE = -3 };

#define LS_NH static_cast<lsHandle *>(nullptr)

// lsGenHandle positions
#define LS_BEFORE 1
#define LS_AFTER 2

lsList lsCreate();
// Frees the list; `del_func` (may be null) is called on every item first.
void lsDestroy(lsList list, void (*del_func)(lsGeneric));
// A new list with the same items in order; `copy_func` (null: the same
// pointers) makes each new item.
lsList lsDuplicate(lsList list, lsGeneric (*copy_func)(lsGeneric));
int lsLength(lsList list);

lsStatus lsFirstItem(lsList list, lsGeneric *data, lsHandle *handle);
lsStatus lsLastItem(lsList list, lsGeneric *data, lsHandle *handle);
lsStatus lsNewBegin(lsList list, lsGeneric data, lsHandle *handle);
lsStatus lsNewEnd(lsList list, lsGeneric data, lsHandle *handle);
lsStatus lsDelBegin(lsList list, lsGeneric *data);
lsStatus lsDelEnd(lsList list, lsGeneric *data);
// Deletes the item of `handle` from its list; the handle is then invalid.
lsStatus lsRemoveItem(lsHandle handle, lsGeneric *data);
lsGeneric lsFetchHandle(lsHandle handle);
lsList lsQueryHandle(lsHandle handle);

// Cursors sit between items. lsStart: before the first; lsEnd: after the
// last; lsGenHandle: before (LS_BEFORE) or after (LS_AFTER) an item.
lsCursor lsStart(lsList list);
lsCursor lsEnd(lsList list);
lsCursor lsGenHandle(lsHandle handle, lsGeneric *data, int option);
// Moves over the next (previous) item and returns it.
lsStatus lsNext(lsCursor cursor, lsGeneric *data, lsHandle *handle);
lsStatus lsPrev(lsCursor cursor, lsGeneric *data, lsHandle *handle);
// Inserts at the cursor; lsInBefore leaves the new item before the cursor,
// lsInAfter after it.
lsStatus lsInBefore(lsCursor cursor, lsGeneric data, lsHandle *handle);
lsStatus lsInAfter(lsCursor cursor, lsGeneric data, lsHandle *handle);
// Deletes the item just before (after) the cursor: after lsNext, lsDelBefore
// deletes the item just passed.
lsStatus lsDelBefore(lsCursor cursor, lsGeneric *data);
lsStatus lsDelAfter(lsCursor cursor, lsGeneric *data);
lsStatus lsFinish(lsCursor cursor);

// Stable merge sort by `compare` (negative, zero, positive like strcmp).
void lsSortItems(lsList list, int (*compare)(lsGeneric, lsGeneric));
// Removes every item equal (compare == 0) to the item before it, keeping the
// first of each run; `del_func` (may be null) is called on each removed item.
void lsDropRepeats(lsList list, int (*compare)(lsGeneric, lsGeneric), void (*del_func)(lsGeneric));

// Walks the items of `list` in order, `data` taking each item. Breaking out
// of the loop leaks nothing but leaves the cursor to the caller to finish.
#define lsForeachItem(list, gen, data)                                                    \
  for (gen = lsStart(list);                                                               \
       (lsNext(gen, reinterpret_cast<lsGeneric *>(&(data)), LS_NH) == LS_OK) || ((void)lsFinish(gen), false);)

// The items of `list` in order, as a vector of `T *`; empty for a null list.
template <typename T>
std::vector<T *> ls_items(lsList list) {
  std::vector<T *> items;
  if (list == nullptr) return items;
  lsCursor gen;
  lsGeneric item;
  lsForeachItem(list, gen, item) items.push_back(static_cast<T *>(item));
  return items;
}
