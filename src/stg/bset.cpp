// Bit sets: fixed-capacity sets of the integers 0 .. size-1 stored as a
// vector of 32-bit words, element i being bit i%32 of word i/32. The bits of
// the last word from the size on stay 0 (normalisation); every operation
// that reads a set checks it. A failed check prints
// "bset.cpp:LINE: OPERATION: Assertion `CHECK' failed." and aborts, in
// every build type.
//
// Exports: bset_alloc, bset_free, bset_copy, bset_size, bset_insert,
// bset_remove, is_in_bset, bset_cardinality, bset_union, bset_intersection,
// bset_diff, bset_empty, bset_full, bset_complement, bset_resize,
// bset_equal, bset_disjoint, bset_subset, bset_print, bset_normalized.
#include <bit>
#include <cstdlib>
#include <cstring>

#include "stg/stg_int.h"

namespace {

[[noreturn]] void bset_assert_fail(const char *check, int line, const char *operation) {
  std::fflush(stdout);
  std::fprintf(stderr, "bset.cpp:%d: %s: Assertion `%s' failed.\n", line, operation, check);
  std::abort();
}

// Checks `cond`, printing `text` (the check as the messages name it).
#define BSET_CHECK(cond, text) \
  do {                         \
    if (!(cond)) bset_assert_fail(text, __LINE__, __func__); \
  } while (0)
#define BSET_NORMALIZED(s) BSET_CHECK(bset_normalized(s), "bset_normalized (" #s ")")
#define BSET_IN_RANGE(s, i) BSET_CHECK((i) >= 0 && (i) < (s)->size, "i < s->size")
// The checks of every operation on two sets.
#define BSET_CHECK_PAIR(s1, s2)                                      \
  do {                                                               \
    BSET_CHECK((s1)->size == (s2)->size, "s1->size == s2->size");    \
    BSET_NORMALIZED(s1);                                             \
    BSET_NORMALIZED(s2);                                             \
  } while (0)

int bset_words_for(int size) { return size == 0 ? 0 : (size - 1) / 32 + 1; }

// The mask of the valid bits of the last word (all ones when the size is a
// multiple of 32).
uint32_t bset_last_mask(int size) {
  int used = size % 32;
  return used == 0 ? ~uint32_t{0} : (uint32_t{1} << used) - 1;
}

// 1 when `holds` is true of every pair of corresponding words.
template <typename Pred>
int bset_all_words(const bset *s1, const bset *s2, Pred holds) {
  for (int w = 0; w < s1->n_words; ++w)
    if (!holds(s1->words[w], s2->words[w])) return 0;
  return 1;
}

void bset_clear_tail(bset *s) {
  if (s->n_words > 0) s->words[s->n_words - 1] &= bset_last_mask(s->size);
}

}  // namespace

int bset_normalized(const bset *s) {
  if (s->n_words == 0) return 1;
  return (s->words[s->n_words - 1] & ~bset_last_mask(s->size)) == 0;
}

bset *bset_alloc(int n) {
  BSET_CHECK(n >= 0, "n >= 0");
  bset *s = ALLOC(bset, 1);
  s->size = n;
  s->n_words = bset_words_for(n);
  s->words = s->n_words > 0 ? ALLOC(uint32_t, s->n_words) : nullptr;
  if (s->n_words > 0) std::memset(s->words, 0, sizeof(uint32_t) * static_cast<size_t>(s->n_words));
  return s;
}

void bset_free(bset *s) {
  if (s == nullptr) return;
  FREE(s->words);
  FREE(s);
}

bset *bset_copy(bset *s) {
  BSET_NORMALIZED(s);
  bset *copy = bset_alloc(s->size);
  if (s->n_words > 0) std::memcpy(copy->words, s->words, sizeof(uint32_t) * static_cast<size_t>(s->n_words));
  return copy;
}

int bset_size(bset *s) { return s->size; }

void bset_insert(bset *s, int i) {
  BSET_IN_RANGE(s, i);
  BSET_NORMALIZED(s);
  s->words[i / 32] |= uint32_t{1} << (i % 32);
}

void bset_remove(bset *s, int i) {
  BSET_IN_RANGE(s, i);
  BSET_NORMALIZED(s);
  s->words[i / 32] &= ~(uint32_t{1} << (i % 32));
}

int is_in_bset(bset *s, int i) {
  BSET_IN_RANGE(s, i);
  BSET_NORMALIZED(s);
  return (s->words[i / 32] >> (i % 32)) & 1u;
}

int bset_cardinality(bset *s) {
  BSET_NORMALIZED(s);
  int count = 0;
  for (int w = 0; w < s->n_words; ++w) count += std::popcount(s->words[w]);
  return count;
}

bset *bset_union(bset *s1, bset *s2) {
  BSET_CHECK_PAIR(s1, s2);
  for (int w = 0; w < s1->n_words; ++w) s1->words[w] |= s2->words[w];
  return s1;
}

bset *bset_intersection(bset *s1, bset *s2) {
  BSET_CHECK_PAIR(s1, s2);
  for (int w = 0; w < s1->n_words; ++w) s1->words[w] &= s2->words[w];
  return s1;
}

bset *bset_diff(bset *s1, bset *s2) {
  BSET_CHECK_PAIR(s1, s2);
  for (int w = 0; w < s1->n_words; ++w) s1->words[w] &= ~s2->words[w];
  return s1;
}

bset *bset_empty(bset *s) {
  for (int w = 0; w < s->n_words; ++w) s->words[w] = 0;
  return s;
}

bset *bset_full(bset *s) {
  for (int w = 0; w < s->n_words; ++w) s->words[w] = ~uint32_t{0};
  bset_clear_tail(s);
  return s;
}

bset *bset_complement(bset *s) {
  BSET_NORMALIZED(s);
  for (int w = 0; w < s->n_words; ++w) s->words[w] = ~s->words[w];
  bset_clear_tail(s);
  return s;
}

bset *bset_resize(bset *s, int n) {
  BSET_CHECK(n >= 0, "n >= 0");
  BSET_NORMALIZED(s);
  int n_words = bset_words_for(n);
  if (n_words != s->n_words) {
    if (n_words == 0) {
      FREE(s->words);
    } else {
      s->words = REALLOC(uint32_t, s->words, n_words);
      for (int w = s->n_words; w < n_words; ++w) s->words[w] = 0;
    }
    s->n_words = n_words;
  }
  s->size = n;
  bset_clear_tail(s);
  return s;
}

int bset_equal(bset *s1, bset *s2) {
  BSET_CHECK_PAIR(s1, s2);
  return bset_all_words(s1, s2, [](uint32_t a, uint32_t b) { return a == b; });
}

int bset_disjoint(bset *s1, bset *s2) {
  BSET_CHECK_PAIR(s1, s2);
  return bset_all_words(s1, s2, [](uint32_t a, uint32_t b) { return (a & b) == 0; });
}

int bset_subset(bset *s1, bset *s2) {
  BSET_CHECK_PAIR(s1, s2);
  return bset_all_words(s1, s2, [](uint32_t a, uint32_t b) { return (a & ~b) == 0; });
}

void bset_print(FILE *stream, bset *s) {
  BSET_NORMALIZED(s);
  for (int i = 0; i < s->size; ++i) {
    std::fputc(((s->words[i / 32] >> (i % 32)) & 1u) ? '1' : '0', stream);
    if (i % 32 == 31 && i != s->size - 1) std::fputc(' ', stream);
  }
}
