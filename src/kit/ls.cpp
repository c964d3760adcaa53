// Doubly linked lists with stable handles and cursors.
#include "kit/ls.h"

#include "kit/util.h"

// Keeps untyped items in chained elements, where a handle is the address of an element. Insertions
// share one linking helper and removals from a live list share one unlinking helper, which keep
// the end pointers and the length right. A cursor stores the two neighbours of a gap, and only
// calls made through that cursor update them, so changing the list at the gap by other means
// leaves it stale. Sorting relinks elements in place, so handles survive it.
struct ls_elem {
  ls_list_desc *list;
  ls_elem *prev;
  ls_elem *next;
  lsGeneric data;
};

struct ls_list_desc {
  ls_elem *first = nullptr;
  ls_elem *last = nullptr;
  int length = 0;
};

// A cursor sits between `before` and `after` (either may be null at an end).
struct ls_cursor_desc {
  ls_list_desc *list;
  ls_elem *before;
  ls_elem *after;
};

lsList lsCreate() { return new ls_list_desc(); }

void lsDestroy(lsList list, void (*del_func)(lsGeneric)) {
  if (list == nullptr) return;
  ls_elem *e = list->first;
  // The next link is read before the element is deleted. del_func runs while the list is partly
  // freed, so it must not use the list.
  while (e != nullptr) {
    ls_elem *next = e->next;
    if (del_func != nullptr) del_func(e->data);
    delete e;
    e = next;
  }
  delete list;
}

// prev and next must be neighbours in list, or null at an end. With both null the list is empty
// and e becomes first and last.
static ls_elem *link_between(ls_list_desc *list, ls_elem *prev, ls_elem *next, lsGeneric data) {
  ls_elem *e = new ls_elem{list, prev, next, data};
  if (prev != nullptr) prev->next = e; else list->first = e;
  if (next != nullptr) next->prev = e; else list->last = e;
  list->length++;
  return e;
}

// Frees the element, so callers must read its links and move a cursor off it beforehand.
static lsGeneric unlink(ls_elem *e) {
  ls_list_desc *list = e->list;
  if (e->prev != nullptr) e->prev->next = e->next; else list->first = e->next;
  if (e->next != nullptr) e->next->prev = e->prev; else list->last = e->prev;
  list->length--;
  lsGeneric data = e->data;
  delete e;
  return data;
}

lsList lsDuplicate(lsList list, lsGeneric (*copy_func)(lsGeneric)) {
  lsList copy = lsCreate();
  for (ls_elem *e = list->first; e != nullptr; e = e->next)
    link_between(copy, copy->last, nullptr, copy_func != nullptr ? copy_func(e->data) : e->data);
  return copy;
}

int lsLength(lsList list) { return list->length; }

// For a null element the item is set to null, but the handle is left as it was.
static lsStatus give(ls_elem *e, lsGeneric *data, lsHandle *handle) {
  if (e == nullptr) {
    if (data != nullptr) *data = nullptr;
    return LS_NOMORE;
  }
  if (data != nullptr) *data = e->data;
  if (handle != nullptr) *handle = e;
  return LS_OK;
}

lsStatus lsFirstItem(lsList list, lsGeneric *data, lsHandle *handle) { return give(list->first, data, handle); }
lsStatus lsLastItem(lsList list, lsGeneric *data, lsHandle *handle) { return give(list->last, data, handle); }

lsStatus lsNewBegin(lsList list, lsGeneric data, lsHandle *handle) {
  ls_elem *e = link_between(list, nullptr, list->first, data);
  if (handle != nullptr) *handle = e;
  return LS_OK;
}

lsStatus lsNewEnd(lsList list, lsGeneric data, lsHandle *handle) {
  ls_elem *e = link_between(list, list->last, nullptr, data);
  if (handle != nullptr) *handle = e;
  return LS_OK;
}

// An empty list leaves *data untouched, unlike lsFirstItem, which sets it to null.
lsStatus lsDelBegin(lsList list, lsGeneric *data) {
  if (list->first == nullptr) return LS_NOMORE;
  lsGeneric d = unlink(list->first);
  if (data != nullptr) *data = d;
  return LS_OK;
}

lsStatus lsDelEnd(lsList list, lsGeneric *data) {
  if (list->last == nullptr) return LS_NOMORE;
  lsGeneric d = unlink(list->last);
  if (data != nullptr) *data = d;
  return LS_OK;
}

lsStatus lsRemoveItem(lsHandle handle, lsGeneric *data) {
  lsGeneric d = unlink(handle);
  if (data != nullptr) *data = d;
  return LS_OK;
}

lsGeneric lsFetchHandle(lsHandle handle) { return handle->data; }
lsList lsQueryHandle(lsHandle handle) { return handle->list; }

lsCursor lsStart(lsList list) { return new ls_cursor_desc{list, nullptr, list->first}; }
lsCursor lsEnd(lsList list) { return new ls_cursor_desc{list, list->last, nullptr}; }

lsCursor lsGenHandle(lsHandle handle, lsGeneric *data, int option) {
  if (data != nullptr) *data = handle->data;
  if (option == LS_BEFORE) return new ls_cursor_desc{handle->list, handle->prev, handle};
  return new ls_cursor_desc{handle->list, handle, handle->next};
}

lsStatus lsNext(lsCursor cursor, lsGeneric *data, lsHandle *handle) {
  ls_elem *e = cursor->after;
  if (e == nullptr) return give(nullptr, data, handle);
  // The passed item becomes before, so an lsPrev right after returns it again. The following item
  // is already in after, so a forward walk can go on even if the passed item is removed.
  cursor->before = e;
  cursor->after = e->next;
  return give(e, data, handle);
}

lsStatus lsPrev(lsCursor cursor, lsGeneric *data, lsHandle *handle) {
  ls_elem *e = cursor->before;
  if (e == nullptr) return give(nullptr, data, handle);
  cursor->after = e;
  cursor->before = e->prev;
  return give(e, data, handle);
}

lsStatus lsInBefore(lsCursor cursor, lsGeneric data, lsHandle *handle) {
  ls_elem *e = link_between(cursor->list, cursor->before, cursor->after, data);
  // A later lsNext does not visit the new item, and repeated calls keep their order: inserting x,
  // then y, gives x, y.
  cursor->before = e;
  if (handle != nullptr) *handle = e;
  return LS_OK;
}

lsStatus lsInAfter(lsCursor cursor, lsGeneric data, lsHandle *handle) {
  ls_elem *e = link_between(cursor->list, cursor->before, cursor->after, data);
  cursor->after = e;
  if (handle != nullptr) *handle = e;
  return LS_OK;
}

lsStatus lsDelBefore(lsCursor cursor, lsGeneric *data) {
  ls_elem *e = cursor->before;
  if (e == nullptr) return LS_BADSTATE;
  // Step the cursor off e while its link can still be read; unlink frees it.
  cursor->before = e->prev;
  lsGeneric d = unlink(e);
  if (data != nullptr) *data = d;
  return LS_OK;
}

lsStatus lsDelAfter(lsCursor cursor, lsGeneric *data) {
  ls_elem *e = cursor->after;
  if (e == nullptr) return LS_BADSTATE;
  cursor->after = e->next;
  lsGeneric d = unlink(e);
  if (data != nullptr) *data = d;
  return LS_OK;
}

lsStatus lsFinish(lsCursor cursor) {
  delete cursor;
  return LS_OK;
}

// Stable merge sort of the element chain; relinks elements, keeping handles.
static ls_elem *merge_sort(ls_elem *head, int n, int (*compare)(lsGeneric, lsGeneric)) {
  if (n <= 1) {
    // Cutting each single element off here is what ends the runs, since the halves are split by
    // count and not separated beforehand.
    if (head != nullptr) head->next = nullptr;
    return head;
  }
  int half = n / 2;
  ls_elem *mid = head;
  // mid must be found before the left half is sorted, because sorting relinks it. Five elements
  // split into two and three.
  for (int i = 0; i < half; i++) mid = mid->next;
  ls_elem *left = merge_sort(head, half, compare);
  ls_elem *right = merge_sort(mid, n - half, compare);
  ls_elem dummy{};
  ls_elem *tail = &dummy;
  while (left != nullptr && right != nullptr) {
    // The right item goes first only when strictly smaller, so on a tie the earlier, left item
    // wins and the sort stays stable.
    if (compare(right->data, left->data) < 0) {
      tail->next = right;
      right = right->next;
    } else {
      tail->next = left;
      left = left->next;
    }
    tail = tail->next;
  }
  tail->next = left != nullptr ? left : right;
  return dummy.next;
}

void lsSortItems(lsList list, int (*compare)(lsGeneric, lsGeneric)) {
  if (list->length < 2) return;
  ls_elem *head = merge_sort(list->first, list->length, compare);
  ls_elem *prev = nullptr;
  // merge_sort maintains only the next links, so prev is rebuilt along the chain, and the last
  // element reached becomes the new end.
  for (ls_elem *e = head; e != nullptr; e = e->next) {
    e->prev = prev;
    prev = e;
  }
  list->first = head;
  list->last = prev;
}

void lsDropRepeats(lsList list, int (*compare)(lsGeneric, lsGeneric), void (*del_func)(lsGeneric)) {
  ls_elem *keep = list->first;
  if (keep == nullptr) return;
  ls_elem *e = keep->next;
  while (e != nullptr) {
    ls_elem *next = e->next;
    // Only neighbours are compared, so 3, 3, 5, 3 becomes 3, 5, 3; dropping every repeat needs a
    // sorted list.
    if (compare(keep->data, e->data) == 0) {
      lsGeneric d = unlink(e);
      if (del_func != nullptr) del_func(d);
    } else {
      keep = e;
    }
    e = next;
  }
}
