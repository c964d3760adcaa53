// Chained hash tables with a fixed, documented walk order.
//
// A table starts with 11 bins. Before a new key is added, when the entries
// have reached five per bin on average (entries >= 5 * bins), the table grows
// to twice the bins, plus one when that is even; the old bins are visited in
// order, each chain from its front, and every entry is moved to the front of
// its new bin. New entries go to the front of their bin; inserting a key that
// is present replaces its value in place. A walk visits bin 0 upwards, each
// chain from its front. Printed orders that follow a walk are therefore fixed
// by the hash function and the order of insertions.
//
// Hash functions (the bin of a key):
//   st_numhash    |key| mod bins, for integer keys stored in the pointer;
//   st_string_hash h = h * 997 + byte over the bytes (unsigned 32-bit), mod bins;
//   st_ptrhash    pointer keys are NOT hashed by address (that would make walks
//                 differ between runs and builds): the table numbers each
//                 pointer key 0, 1, 2, ... in the order it was first added and
//                 hashes that serial number mod bins. A deleted key forgets its
//                 number; added again it gets a new one.
//
// Exports: st_init_table, st_free_table, st_copy, st_count, st_lookup,
// st_lookup_int, st_is_member, st_insert, st_add_direct, st_find_or_add,
// st_delete, st_delete_int, st_foreach, st_init_gen, st_gen, st_gen_int,
// st_free_gen, st_foreach_item, st_foreach_item_int, and the compare/hash
// pairs st_ptrcmp/st_ptrhash, st_numcmp/st_numhash, st_strcmp/st_string_hash.
#pragma once

#include <cstdint>

typedef int (*st_compare_func)(const void *, const void *);
typedef int (*st_hash_func)(const void *, int modulus);

struct st_table;
struct st_generator;

enum st_retval { ST_CONTINUE = 0, ST_STOP = 1, ST_DELETE = 2 };

int st_ptrcmp(const void *a, const void *b);
int st_ptrhash(const void *key, int modulus);  // marker only: see above
int st_numcmp(const void *a, const void *b);
int st_numhash(const void *key, int modulus);
int st_strcmp(const void *a, const void *b);
int st_string_hash(const void *key, int modulus);

st_table *st_init_table(st_compare_func compare, st_hash_func hash);
// Frees the table, not the keys or values.
void st_free_table(st_table *table);
// A table with the same entries in the same bins and chain order.
st_table *st_copy(st_table *table);
int st_count(st_table *table);
int st_num_bins(st_table *table);

// 1 and the value in *value (when value is non-null) if present; 0 and
// *value untouched otherwise.
int st_lookup(st_table *table, const void *key, void **value);
int st_lookup_int(st_table *table, const void *key, int *value);
int st_is_member(st_table *table, const void *key);
// 1 if the key was present (its value replaced, its stored key kept), else 0.
int st_insert(st_table *table, const void *key, void *value);
// Adds without looking for the key first.
void st_add_direct(st_table *table, const void *key, void *value);
// 1 if present, 0 if added with a null value; *slot (when non-null) points at
// the value cell, valid until the next change of the table.
int st_find_or_add(st_table *table, const void *key, void ***slot);
// Removes the key; 1 and the stored key in *key and value in *value (each
// when non-null) if it was present, else 0.
int st_delete(st_table *table, const void **key, void **value);
int st_delete_int(st_table *table, const void **key, int *value);

// Calls func(key, value, arg) for every entry in walk order; ST_STOP ends the
// walk, ST_DELETE removes the current entry and goes on.
void st_foreach(st_table *table, st_retval (*func)(const void *key, void *value, void *arg), void *arg);

// Generators walk in the same order; deleting the entry just returned is safe.
st_generator *st_init_gen(st_table *table);
int st_gen(st_generator *gen, const void **key, void **value);
int st_gen_int(st_generator *gen, const void **key, int *value);
void st_free_gen(st_generator *gen);

#define st_foreach_item(table, gen, key, value) \
  for (gen = st_init_gen(table); st_gen(gen, key, value) || (st_free_gen(gen), false);)
#define st_foreach_item_int(table, gen, key, value) \
  for (gen = st_init_gen(table); st_gen_int(gen, key, value) || (st_free_gen(gen), false);)

// Integer keys and values travel in the pointer.
inline void *st_int_key(long k) { return reinterpret_cast<void *>(static_cast<intptr_t>(k)); }
inline long st_key_int(const void *k) { return static_cast<long>(reinterpret_cast<intptr_t>(k)); }
