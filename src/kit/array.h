// Growable arrays of fixed-size objects with checked access (SIS style).
// Capacity doubles on growth. An index out of range prints
// "array: index %d out of range [0,%d)" on standard error and aborts.
//
// Exports: array_t, array_alloc, array_free, array_dup, array_n,
// array_fetch, array_insert, array_insert_last, array_fetch_last,
// array_sort, array_append.
#pragma once

#include <cstddef>

struct array_t {
  char *space;
  int num;       // number of objects in use
  int n_size;    // capacity in objects
  int obj_size;  // bytes per object
};

array_t *array_do_alloc(int obj_size, int capacity);
void array_free(array_t *array);
array_t *array_dup(array_t *array);
// Checks the index (aborting when it is out of range) and returns the slot.
char *array_slot_checked(array_t *array, int index, int obj_size);
// Returns the slot for writing at `index`, growing the array (zero-filled)
// so that index < num.
char *array_slot_grow(array_t *array, int index, int obj_size);
void array_sort(array_t *array, int (*compare)(const void *, const void *));
// Appends the objects of `src` to `dest` (same object size).
void array_append(array_t *dest, array_t *src);

#define array_alloc(type, number) array_do_alloc(static_cast<int>(sizeof(type)), (number))
#define array_n(array) ((array)->num)
#define array_fetch(type, a, i) (*reinterpret_cast<type *>(array_slot_checked((a), (i), static_cast<int>(sizeof(type)))))
#define array_insert(type, a, i, datum) \
  (*reinterpret_cast<type *>(array_slot_grow((a), (i), static_cast<int>(sizeof(type)))) = (datum))
#define array_insert_last(type, a, datum) array_insert(type, (a), (a)->num, (datum))
#define array_fetch_last(type, a) array_fetch(type, (a), (a)->num - 1)
