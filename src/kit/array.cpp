// Growable arrays with checked access.
#include "kit/array.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit/util.h"

// Capacity is kept at 1 or more because array_slot_grow doubles it and would loop forever from 0.
// Slots start zeroed, so elements skipped by a later write past the end read as zero bytes.
array_t *array_do_alloc(int obj_size, int capacity) {
  array_t *a = ALLOC(array_t, 1);
  a->num = 0;
  a->n_size = capacity > 0 ? capacity : 1;
  a->obj_size = obj_size;
  a->space = ALLOC(char, static_cast<long>(a->n_size) * obj_size);
  std::memset(a->space, 0, static_cast<size_t>(a->n_size) * static_cast<size_t>(obj_size));
  return a;
}

void array_free(array_t *array) {
  if (array == nullptr) return;
  FREE(array->space);
  FREE(array);
}

// Copies element bytes only, so pointers stored in the elements are shared by both arrays.
array_t *array_dup(array_t *array) {
  array_t *copy = array_do_alloc(array->obj_size, array->n_size);
  copy->num = array->num;
  std::memcpy(copy->space, array->space, static_cast<size_t>(array->num) * static_cast<size_t>(array->obj_size));
  return copy;
}

// Compares sizes only; a different type of equal size passes.
static void check_size(array_t *array, int obj_size) {
  if (array->obj_size != obj_size) {
    std::fprintf(stderr, "array: object size mismatch (%d, %d)\n", array->obj_size, obj_size);
    std::abort();
  }
}

char *array_slot_checked(array_t *array, int index, int obj_size) {
  check_size(array, obj_size);
  if (index < 0 || index >= array->num) {
    std::fprintf(stderr, "array: index %d out of range [0,%d)\n", index, array->num);
    std::abort();
  }
  return array->space + static_cast<size_t>(index) * static_cast<size_t>(obj_size);
}

// An index past the end extends the array. Growth may move the storage, so slot pointers obtained
// earlier must not be used afterwards.
char *array_slot_grow(array_t *array, int index, int obj_size) {
  check_size(array, obj_size);
  if (index < 0) {
    std::fprintf(stderr, "array: index %d out of range [0,%d)\n", index, array->num);
    std::abort();
  }
  if (index >= array->n_size) {
    // With capacity 4 and index 9 the size goes 8, then 16, and slots 4 to 15 are cleared.
    int size = array->n_size;
    while (size <= index) size *= 2;
    array->space = REALLOC(char, array->space, static_cast<long>(size) * obj_size);
    std::memset(array->space + static_cast<size_t>(array->n_size) * static_cast<size_t>(obj_size), 0,
                static_cast<size_t>(size - array->n_size) * static_cast<size_t>(obj_size));
    array->n_size = size;
  }
  if (index >= array->num) array->num = index + 1;
  return array->space + static_cast<size_t>(index) * static_cast<size_t>(obj_size);
}

// qsort is not stable: elements comparing equal may end in any order.
void array_sort(array_t *array, int (*compare)(const void *, const void *)) {
  std::qsort(array->space, static_cast<size_t>(array->num), static_cast<size_t>(array->obj_size), compare);
}

void array_append(array_t *dest, array_t *src) {
  check_size(dest, src->obj_size);
  // Read before growing, which changes src->num too when both arguments are the same array.
  int n = src->num;
  // Without this return, an empty dest would request index -1 and abort.
  if (n == 0) return;
  array_slot_grow(dest, dest->num + n - 1, src->obj_size);
  // dest->num is already the new length: 3 elements plus 2 gives 5, so copying starts at slot 3.
  std::memcpy(dest->space + static_cast<size_t>(dest->num - n) * static_cast<size_t>(dest->obj_size), src->space,
              static_cast<size_t>(n) * static_cast<size_t>(src->obj_size));
}
