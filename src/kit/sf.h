// Sets, set families and the cube layout of the two-level minimiser.
//
// A set (`sf_set`) is a packed array of 64-bit words. Word 0 is a header:
// its low 32 bits hold the number of positions of the set, bit 32 is the
// set's active flag (kept outside the position bits), the other header bits
// are zero. Position k lives in bit k % 64 of word 1 + k / 64. Bits beyond
// the last position ("spare bits") are always 0; every operation keeps them
// so.
//
// Cube encoding of two-valued variable i: position 2i means "may be 0",
// position 2i+1 "may be 1". The pair reads 3 (both set): no literal;
// 2 (only 2i+1): positive literal; 1 (only 2i): complemented literal;
// 0: improper (an empty cube).
//
// A set family (`sf_family`, a pointer to `sf_family_rec`) is an ordered
// array of sets of one size. Its sets live inside the family's storage:
// `sf_get` pointers stay valid until the family grows or is released.
//
// Ownership, once for the whole file: a function that returns a new set or
// family gives it to the caller (release with `set_free` / `sf_release`).
// Arguments are borrowed unless the comment says "takes over".
//
// The cube layout (`cube_layout`, global `cube`) describes the current cube
// format: number of two-valued variables and derived masks. The family
// operations below read the set size from their arguments and do not depend
// on it; it is kept for the callers that build sets in the current format
// (`set_new(cube.size)`, `cube.fullset`) and for the layout stack of the
// cube-structure routines.
//
// Exports: set_new, set_full, set_save, set_free, set_copy, set_make_empty,
// set_fill, set_or, set_and, set_diff, set_complement, set_is_subset,
// set_equal, set_is_empty, set_count, set_insert, set_remove, set_is_member,
// set_compare_desc, set_is_active, set_set_active, set_size, cube_pair,
// cube_set_pair, cube_literal_count, cube_distance_zero, cube_distance;
// sf_new, sf_get, sf_push_set, sf_push_new, sf_duplicate, sf_release,
// sf_clear, sf_append, sf_remove_contained, sf_intersect_all, sf_union_all,
// sf_element_counts, sf_union_minimal, sf_set_all_active, sf_active_count;
// cube, cube_layout_init, cube_layout_free, cube_layout_detach,
// cube_layout_fit_boolean.
#pragma once

#include <cstdint>

typedef uint64_t sf_word;
typedef sf_word *sf_set;

// ---------------------------------------------------------------- sets

// Number of positions of a set (from its header).
inline int set_size(const sf_word *s) { return static_cast<int>(s[0] & 0xffffffffu); }
// Number of data words of a set of `size` positions.
inline int set_words(int size) { return (size + 63) / 64; }

// A new set of `size` positions, all clear, active flag clear.
sf_set set_new(int size);
// A new set of `size` positions, all set.
sf_set set_full(int size);
// A new copy of s (positions and active flag).
sf_set set_save(const sf_word *s);
// Releases a set made by set_new/set_full/set_save (null is ignored).
void set_free(sf_set s);

// The operations below write their first argument and return it. All sets
// of one call must have the same size.
sf_set set_copy(sf_set r, const sf_word *a);       // positions of a (flag of r kept)
sf_set set_make_empty(sf_set r);                    // no position
sf_set set_fill(sf_set r);                          // every position
sf_set set_or(sf_set r, const sf_word *a, const sf_word *b);
sf_set set_and(sf_set r, const sf_word *a, const sf_word *b);
sf_set set_diff(sf_set r, const sf_word *a, const sf_word *b);  // a and not b
sf_set set_complement(sf_set r, const sf_word *a);  // within the positions
void set_insert(sf_set s, int k);
void set_remove(sf_set s, int k);

bool set_is_member(const sf_word *s, int k);
bool set_is_subset(const sf_word *a, const sf_word *b);  // every position of a is in b
bool set_equal(const sf_word *a, const sf_word *b);      // same positions
bool set_is_empty(const sf_word *a);
int set_count(const sf_word *a);  // positions set

// Order of sets: the data words compared as unsigned numbers from the
// highest word down. Returns -1 when a is larger, 1 when b is larger, 0 when
// equal: sorting ascending by it puts the larger value first. On cubes this
// compares pairs from the last variable down, "no literal" before positive
// before complemented.
int set_compare_desc(const sf_word *a, const sf_word *b);

// The active flag (outside the positions).
bool set_is_active(const sf_word *s);
void set_set_active(sf_set s, bool on);

// ---------------------------------------------------------------- cubes
// Cube helpers on the pair encoding; the number of variables is the set
// size / 2.

// Pair value (0..3) of variable i; writes it.
int cube_pair(const sf_word *c, int i);
void cube_set_pair(sf_set c, int i, int value);
// Number of variables whose pair is not 3.
int cube_literal_count(const sf_word *c);
// Whether the cubes a and b intersect (no variable has pair 0 in a AND b).
bool cube_distance_zero(const sf_word *a, const sf_word *b);
// Number of variables whose pair is 0 in a AND b.
int cube_distance(const sf_word *a, const sf_word *b);

// ---------------------------------------------------------------- families

struct sf_family_rec {
  int set_size;   // positions per set
  int wsize;      // words per set, header included
  int count;      // sets held
  int capacity;   // sets that fit before the storage grows
  sf_word *data;  // count sets of wsize words each
};
typedef sf_family_rec *sf_family;

// A new empty family with room for `capacity` sets of `set_size` positions
// (it grows as needed).
sf_family sf_new(int capacity, int set_size);
// Set i (0 <= i < count) of the family, in place.
inline sf_set sf_get(sf_family F, int i) { return F->data + static_cast<long>(i) * F->wsize; }
// Appends a copy of s (positions and active flag) and returns the stored set.
// s must have the family's set size.
sf_set sf_push_set(sf_family F, const sf_word *s);
// Appends an empty set (flag clear) and returns it.
sf_set sf_push_new(sf_family F);
// A new copy of F (same order, same flags).
sf_family sf_duplicate(sf_family F);
// Releases F and its sets (null is ignored).
void sf_release(sf_family F);
// Removes every set (the storage stays).
void sf_clear(sf_family F);
// Appends copies of B's sets to A and returns A; takes over B (released).
sf_family sf_append(sf_family A, sf_family B);

// Drops repeated sets and every set contained in another, then orders the
// rest: more positions set first, ties by the larger value (set_compare_desc).
// Takes over F (released) and returns a new family. Flags are not kept.
// Example: {a b, a, b'} over (a, b) gives [a, b'].
sf_family sf_remove_contained(sf_family F);
// New set: AND of all sets of F; the full set when F has none.
sf_set sf_intersect_all(sf_family F);
// New set: OR of all sets of F; the empty set when F has none.
sf_set sf_union_all(sf_family F);
// New array (ALLOC, release with FREE) of set_size counts: entry k counts the
// sets holding position k.
int *sf_element_counts(sf_family F);
// New family: the sets of A then those of B, through sf_remove_contained.
// Borrows A and B.
sf_family sf_union_minimal(sf_family A, sf_family B);

// Sets (on true) or clears the active flag of every set of F.
void sf_set_all_active(sf_family F, bool on);
// Number of sets of F whose active flag is set.
int sf_active_count(sf_family F);

// ---------------------------------------------------------------- layout
// The global description of the current cube format. Only two-valued
// variables are supported: every variable has two parts.
//
// The record is plain data: copying it copies its pointers. The live global
// `cube` owns its derived arrays unless `cached` is set (then they belong to
// the layout cache of cube_layout_fit_boolean and are never released by
// cube_layout_free). The part-size array is the setter's: cube_layout_free
// leaves it alone.
//
// The minimiser keeps no working data outside this record: a layout stack
// saves the record only (copy it, then cube_layout_detach; restore by copying
// it back after cube_layout_free of the live one).
struct cube_layout {
  int size;             // positions per cube (2 x num_vars)
  int num_vars;         // variables
  int num_binary_vars;  // two-valued variables (= num_vars)
  int *part_size;       // parts per variable (each 2); set by the caller of init
  sf_set fullset;       // every position
  sf_set emptyset;      // no position
  sf_set *var_mask;     // per variable: its two positions
  sf_set temp[4];       // scratch sets of `size` positions for callers
  int cached;           // 1: arrays owned by the fit_boolean cache
};
extern cube_layout cube;

// Builds the derived arrays of `cube` from num_vars (num_binary_vars and size
// follow; every part_size entry, when the array is given, must be 2). The
// previous derived arrays must have been freed or detached.
void cube_layout_init();
// Releases the derived arrays of `cube` (unless cached) and clears them.
void cube_layout_free();
// Clears the derived pointers of `cube` without releasing anything (after
// its record was saved elsewhere).
void cube_layout_detach();
// Makes `cube` a layout of n two-valued variables. Nothing happens when it
// already is one. Layouts of up to 100 variables are built once and kept in
// a cache for the run; larger ones are built on each change. The layout in
// place before is released (cube_layout_free) unless cached. The part-size
// pointer is left as it is (it stays its setter's to release).
void cube_layout_fit_boolean(int n);
