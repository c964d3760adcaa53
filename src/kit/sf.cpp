// Sets, set families and the cube layout of the two-level minimiser (see
// sf.h for the encoding and the ownership rules).
//
// Exports: the set, cube, family and layout operations of sf.h.
#include "kit/sf.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <vector>

#include "kit/util.h"

namespace {

// Implements packed bit sets, the reading of them as cubes, growable arrays of such sets, and the
// global cube layout. Set operations combine the data words one at a time, relying on equal sizes
// and on clear bits after the last position; those that could set such bits mask them off again.
// Families store whole sets back to back, header included, so a stored set works with the same
// functions. The layout code builds its masks from these sets; the cached field tells
// cube_layout_free whether cube owns them or a cache indexed by variable count does.
constexpr sf_word kActiveFlag = sf_word{1} << 32;
constexpr sf_word kSizeMask = 0xffffffffu;

int data_words(const sf_word *s) { return set_words(set_size(s)); }

// Mask of the valid bits of the last data word of a set of `size` positions.
sf_word last_word_mask(int size) {
  int rest = size % 64;
  // A full last word needs its own case: for size 128 rest is 0 and the shift formula would give
  // 0, wiping the word. For size 70 rest is 6 and the mask is 0x3f.
  return rest == 0 ? ~sf_word{0} : (sf_word{1} << rest) - 1;
}

void init_header(sf_set s, int size) { s[0] = static_cast<sf_word>(size) & kSizeMask; }

// The mask of the "may be 0" positions (even bits) of a data word.
constexpr sf_word kEvenBits = 0x5555555555555555ull;

}  // namespace

// ---------------------------------------------------------------- sets

sf_set set_new(int size) {
  assert(size >= 0);
  int words = set_words(size);
  sf_set s = ALLOC(sf_word, words + 1);
  std::memset(s, 0, sizeof(sf_word) * static_cast<size_t>(words + 1));
  init_header(s, size);
  return s;
}

sf_set set_full(int size) { return set_fill(set_new(size)); }

sf_set set_save(const sf_word *s) {
  int words = data_words(s);
  sf_set r = ALLOC(sf_word, words + 1);
  std::memcpy(r, s, sizeof(sf_word) * static_cast<size_t>(words + 1));
  return r;
}

void set_free(sf_set s) { FREE(s); }

sf_set set_copy(sf_set r, const sf_word *a) {
  assert(set_size(r) == set_size(a));
  std::memcpy(r + 1, a + 1, sizeof(sf_word) * static_cast<size_t>(data_words(a)));
  return r;
}

sf_set set_make_empty(sf_set r) {
  std::memset(r + 1, 0, sizeof(sf_word) * static_cast<size_t>(data_words(r)));
  return r;
}

sf_set set_fill(sf_set r) {
  int words = data_words(r);
  for (int w = 1; w <= words; w++) r[w] = ~sf_word{0};
  // The loop also set the spare bits, which set_count, set_equal and set_compare_desc would read
  // as positions. With no data words r[words] would be the header.
  if (words > 0) r[words] &= last_word_mask(set_size(r));
  return r;
}

// Each word is read before it is written, so r may be the same set as a or b; sf_union_all folds
// into r this way, as sf_intersect_all does with set_and.
sf_set set_or(sf_set r, const sf_word *a, const sf_word *b) {
  for (int w = 1, n = data_words(r); w <= n; w++) r[w] = a[w] | b[w];
  return r;
}

sf_set set_and(sf_set r, const sf_word *a, const sf_word *b) {
  for (int w = 1, n = data_words(r); w <= n; w++) r[w] = a[w] & b[w];
  return r;
}

sf_set set_diff(sf_set r, const sf_word *a, const sf_word *b) {
  for (int w = 1, n = data_words(r); w <= n; w++) r[w] = a[w] & ~b[w];
  return r;
}

sf_set set_complement(sf_set r, const sf_word *a) {
  int words = data_words(r);
  for (int w = 1; w <= words; w++) r[w] = ~a[w];
  // The inversion turns clear spare bits on. For 4 positions 0101 becomes 1010 only once the upper
  // 60 bits are masked off.
  if (words > 0) r[words] &= last_word_mask(set_size(r));
  return r;
}

void set_insert(sf_set s, int k) {
  assert(k >= 0 && k < set_size(s));
  s[1 + k / 64] |= sf_word{1} << (k % 64);
}

void set_remove(sf_set s, int k) {
  assert(k >= 0 && k < set_size(s));
  s[1 + k / 64] &= ~(sf_word{1} << (k % 64));
}

bool set_is_member(const sf_word *s, int k) {
  assert(k >= 0 && k < set_size(s));
  return (s[1 + k / 64] >> (k % 64)) & 1u;
}

bool set_is_subset(const sf_word *a, const sf_word *b) {
  for (int w = 1, n = data_words(a); w <= n; w++)
    if (a[w] & ~b[w]) return false;
  return true;
}

bool set_equal(const sf_word *a, const sf_word *b) {
  for (int w = 1, n = data_words(a); w <= n; w++)
    if (a[w] != b[w]) return false;
  return true;
}

bool set_is_empty(const sf_word *a) {
  for (int w = 1, n = data_words(a); w <= n; w++)
    if (a[w]) return false;
  return true;
}

int set_count(const sf_word *a) {
  int count = 0;
  for (int w = 1, n = data_words(a); w <= n; w++) count += std::popcount(a[w]);
  return count;
}

// The first differing word from the top decides, so the highest differing position wins: {5} comes
// before {0, 1, 2} since 32 is larger than 7.
int set_compare_desc(const sf_word *a, const sf_word *b) {
  for (int w = data_words(a); w >= 1; w--) {
    if (a[w] > b[w]) return -1;
    if (a[w] < b[w]) return 1;
  }
  return 0;
}

bool set_is_active(const sf_word *s) { return (s[0] & kActiveFlag) != 0; }

void set_set_active(sf_set s, bool on) {
  if (on)
    s[0] |= kActiveFlag;
  else
    s[0] &= ~kActiveFlag;
}

// ---------------------------------------------------------------- cubes

int cube_pair(const sf_word *c, int i) {
  // Pairs start at even bits, so a pair never straddles two words: variable 33 is at position 66,
  // which makes it bits 2 and 3 of word 2.
  int k = 2 * i;
  assert(k + 1 < set_size(c));
  return static_cast<int>((c[1 + k / 64] >> (k % 64)) & 3u);
}

void cube_set_pair(sf_set c, int i, int value) {
  int k = 2 * i;
  assert(k + 1 < set_size(c) && value >= 0 && value <= 3);
  sf_word &word = c[1 + k / 64];
  word = (word & ~(sf_word{3} << (k % 64))) | (static_cast<sf_word>(value) << (k % 64));
}

int cube_literal_count(const sf_word *c) {
  // A pair holds a literal unless both of its bits are set.
  int words = data_words(c);
  int vars = set_size(c) / 2;
  int full_pairs = 0;
  // The shift brings each odd bit onto its even neighbour, so an even bit survives just when the
  // pair is 3. For two variables with bits 1101, 1101 & 0110 & 0101 leaves 0100: one full pair, so
  // one literal. Spare pairs read 0 and add nothing.
  for (int w = 1; w <= words; w++) full_pairs += std::popcount(c[w] & (c[w] >> 1) & kEvenBits);
  return vars - full_pairs;
}

int cube_distance(const sf_word *a, const sf_word *b) {
  // A variable conflicts when neither of its two bits survives the AND.
  int words = data_words(a);
  int size = set_size(a);
  int distance = 0;
  for (int w = 1; w <= words; w++) {
    sf_word both = a[w] & b[w];
    // With a = 1110 and b = 1001 the AND is 1000 and live is 0100: variable 1 still has a value,
    // variable 0 does not, so the distance is 1.
    sf_word live = (both | (both >> 1)) & kEvenBits;
    sf_word pairs = kEvenBits;
    // Spare pairs are 0 in both cubes and would count as conflicts without this mask.
    if (w == words) pairs &= last_word_mask(size);
    distance += std::popcount(pairs & ~live);
  }
  return distance;
}

bool cube_distance_zero(const sf_word *a, const sf_word *b) {
  int words = data_words(a);
  int size = set_size(a);
  for (int w = 1; w <= words; w++) {
    sf_word both = a[w] & b[w];
    sf_word live = (both | (both >> 1)) & kEvenBits;
    sf_word pairs = kEvenBits;
    if (w == words) pairs &= last_word_mask(size);
    if (pairs & ~live) return false;
  }
  return true;
}

// ---------------------------------------------------------------- families

sf_family sf_new(int capacity, int set_size) {
  assert(set_size >= 0);
  sf_family F = ALLOC(sf_family_rec, 1);
  F->set_size = set_size;
  F->wsize = set_words(set_size) + 1;
  F->count = 0;
  F->capacity = std::max(capacity, 1);
  F->data = ALLOC(sf_word, static_cast<long>(F->capacity) * F->wsize);
  return F;
}

static void sf_grow(sf_family F) {
  if (F->count < F->capacity) return;
  // Capacity goes 1, 3, 7, 15, so repeated pushes seldom have to move the storage.
  F->capacity = F->capacity * 2 + 1;
  F->data = REALLOC(sf_word, F->data, static_cast<long>(F->capacity) * F->wsize);
}

sf_set sf_push_new(sf_family F) {
  sf_grow(F);
  sf_set s = sf_get(F, F->count++);
  std::memset(s, 0, sizeof(sf_word) * static_cast<size_t>(F->wsize));
  init_header(s, F->set_size);
  return s;
}

sf_set sf_push_set(sf_family F, const sf_word *s) {
  assert(set_size(s) == F->set_size);
  // Growth can move the storage before s is copied, so s must not be a set of F itself.
  sf_grow(F);
  sf_set r = sf_get(F, F->count++);
  std::memcpy(r, s, sizeof(sf_word) * static_cast<size_t>(F->wsize));
  return r;
}

sf_family sf_duplicate(sf_family F) {
  sf_family R = sf_new(F->count, F->set_size);
  std::memcpy(R->data, F->data, sizeof(sf_word) * static_cast<size_t>(F->count) * F->wsize);
  R->count = F->count;
  return R;
}

void sf_release(sf_family F) {
  if (F == nullptr) return;
  FREE(F->data);
  FREE(F);
}

void sf_clear(sf_family F) { F->count = 0; }

sf_family sf_append(sf_family A, sf_family B) {
  // With A equal to B, every push would raise the loop's own limit, and the release would free the
  // result.
  assert(A != B && A->set_size == B->set_size);
  for (int i = 0; i < B->count; i++) sf_push_set(A, sf_get(B, i));
  sf_release(B);
  return A;
}

sf_family sf_remove_contained(sf_family F) {
  // Sort by decreasing size then decreasing value; equal sets become
  // neighbours, and a set can only be contained in a set before it.
  std::vector<std::pair<int, sf_set>> order;  // (positions set, set)
  order.reserve(F->count);
  // The order holds pointers into F's storage, so F has to live until R is filled.
  for (int i = 0; i < F->count; i++) order.emplace_back(set_count(sf_get(F, i)), sf_get(F, i));
  std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) {
    if (a.first != b.first) return a.first > b.first;
    return set_compare_desc(a.second, b.second) < 0;
  });
  sf_family R = sf_new(F->count, F->set_size);
  for (auto &[count, candidate] : order) {
    bool contained = false;
    // Testing against kept sets is enough: a set dropped earlier lies inside a kept one, which
    // then contains the candidate too. With {0}, {2}, {0, 1} the order is {0, 1}, {2}, {0}, and
    // only {0} is dropped.
    for (int j = 0; j < R->count && !contained; j++) contained = set_is_subset(candidate, sf_get(R, j));
    if (!contained) set_set_active(sf_push_set(R, candidate), false);
  }
  sf_release(F);
  return R;
}

sf_set sf_intersect_all(sf_family F) {
  sf_set r = set_full(F->set_size);
  for (int i = 0; i < F->count; i++) set_and(r, r, sf_get(F, i));
  return r;
}

sf_set sf_union_all(sf_family F) {
  sf_set r = set_new(F->set_size);
  for (int i = 0; i < F->count; i++) set_or(r, r, sf_get(F, i));
  return r;
}

int *sf_element_counts(sf_family F) {
  int *counts = ALLOC(int, F->set_size);
  for (int k = 0; k < F->set_size; k++) counts[k] = 0;
  for (int i = 0; i < F->count; i++) {
    sf_set s = sf_get(F, i);
    for (int k = 0; k < F->set_size; k++)
      if (set_is_member(s, k)) counts[k]++;
  }
  return counts;
}

sf_family sf_union_minimal(sf_family A, sf_family B) {
  assert(A->set_size == B->set_size);
  // Both inner calls consume their arguments, so copies protect A and B; they also let A and B be
  // the same family.
  return sf_remove_contained(sf_append(sf_duplicate(A), sf_duplicate(B)));
}

void sf_set_all_active(sf_family F, bool on) {
  for (int i = 0; i < F->count; i++) set_set_active(sf_get(F, i), on);
}

int sf_active_count(sf_family F) {
  int count = 0;
  for (int i = 0; i < F->count; i++) count += set_is_active(sf_get(F, i)) ? 1 : 0;
  return count;
}

// ---------------------------------------------------------------- layout

cube_layout cube = {};

namespace {

constexpr int kCachedLayouts = 100;
cube_layout layout_cache[kCachedLayouts + 1];
bool layout_cache_valid[kCachedLayouts + 1];

// Fills the derived arrays of `layout` for its num_vars two-valued variables.
void build_layout(cube_layout &layout) {
  int n = layout.num_vars;
  layout.num_binary_vars = n;
  layout.size = 2 * n;
  layout.fullset = set_full(layout.size);
  layout.emptyset = set_new(layout.size);
  layout.var_mask = ALLOC(sf_set, std::max(n, 1));
  for (int i = 0; i < n; i++) {
    layout.var_mask[i] = set_new(layout.size);
    set_insert(layout.var_mask[i], 2 * i);
    set_insert(layout.var_mask[i], 2 * i + 1);
  }
  for (sf_set &temp : layout.temp) temp = set_new(layout.size);
}

}  // namespace

void cube_layout_init() {
  assert(cube.num_vars >= 0);
  if (cube.part_size != nullptr)
    for (int i = 0; i < cube.num_vars; i++) assert(cube.part_size[i] == 2);
  cube.cached = 0;
  build_layout(cube);
}

// The counts and part_size stay as they were, so a null fullset is what tells
// cube_layout_fit_boolean that the record has no arrays, even when num_vars matches.
void cube_layout_detach() {
  cube.fullset = nullptr;
  cube.emptyset = nullptr;
  cube.var_mask = nullptr;
  for (sf_set &temp : cube.temp) temp = nullptr;
  cube.cached = 0;
}

void cube_layout_free() {
  // For owned arrays num_vars must still be the count they were built for, as it bounds the walk
  // over var_mask.
  if (!cube.cached) {
    set_free(cube.fullset);
    set_free(cube.emptyset);
    if (cube.var_mask != nullptr)
      for (int i = 0; i < cube.num_vars; i++) set_free(cube.var_mask[i]);
    FREE(cube.var_mask);
    for (sf_set &temp : cube.temp) set_free(temp);
  }
  cube_layout_detach();
}

void cube_layout_fit_boolean(int n) {
  assert(n >= 0);
  if (cube.fullset != nullptr && cube.num_vars == n && cube.num_binary_vars == n && cube.size == 2 * n) return;
  int *part_size = cube.part_size;
  cube_layout_free();
  if (n <= kCachedLayouts) {
    if (!layout_cache_valid[n]) {
      layout_cache[n] = cube_layout{};
      layout_cache[n].num_vars = n;
      build_layout(layout_cache[n]);
      layout_cache[n].cached = 1;
      layout_cache_valid[n] = true;
    }
    // Only pointers are copied, along with cached = 1, so later frees leave the arrays alone.
    // Writing into cube.fullset or var_mask would change the cached layout for later uses of the
    // same n.
    cube = layout_cache[n];
  } else {
    cube = cube_layout{};
    cube.num_vars = n;
    build_layout(cube);
  }
  cube.part_size = part_size;
}
