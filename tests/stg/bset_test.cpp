// Bit sets: word layout, range and normalisation checks, set algebra,
// resizing and the printed form.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "stg/stg.h"
#include "stream_capture.h"

namespace {

// Builds small sets, changes them through the bset calls and compares the outcome with raw words,
// counts or the printed text, in which element 0 stands leftmost. make and shown carry most tests:
// one fills a set from a list, the other turns it into text. The expected words put element i in
// word i / 32 at bit i % 32, and bits beyond the size have to stay clear. The death tests break
// these rules on purpose and match the failed expression with the pattern from assertion.
std::string shown(bset *set) {
  return printed([&](FILE *stream) { bset_print(stream, set); });
}

// The caller frees the result. Elements may repeat, but each has to lie in 0 to size - 1, or
// bset_insert aborts.
bset *make(int size, std::initializer_list<int> elements) {
  bset *set = bset_alloc(size);
  for (int e : elements) bset_insert(set, e);
  return set;
}

// Matches any line number, so edits to bset.cpp don't break the tests. The check goes into the
// pattern as it is, so callers escape parentheses themselves.
std::string assertion(const std::string &operation, const std::string &check) {
  return "bset\\.cpp:[0-9]+: " + operation + ": Assertion `" + check + "' failed\\.";
}

TEST(BsetTest, WordCountAndLayout) {
  struct Case {
    int size, words;
  };
  // The sizes sit on both sides of the 32-bit word limits: 32 elements still fit one word, 33 need
  // a second, and size 0 has no word at all.
  for (Case c : {Case{0, 0}, Case{1, 1}, Case{32, 1}, Case{33, 2}, Case{40, 2}, Case{64, 2}, Case{65, 3}}) {
    bset *set = bset_alloc(c.size);
    EXPECT_EQ(set->n_words, c.words) << c.size;
    EXPECT_EQ(bset_size(set), c.size);
    EXPECT_EQ(bset_cardinality(set), 0);
    bset_free(set);
  }
  // Element 39 is bit 39 - 32 = 7 of the second word, hence 0x80 there and nothing in the first.
  bset *set = make(40, {39});
  EXPECT_EQ(set->words[0], 0u);
  EXPECT_EQ(set->words[1], 0x80u);
  bset_free(set);
  set = make(32, {31});
  EXPECT_EQ(set->words[0], 0x80000000u);
  EXPECT_EQ(bset_cardinality(set), 1);
  bset_free(set);
  bset_free(nullptr);
}

TEST(BsetTest, InsertRemoveAndMembership) {
  // The repeated 5 counts once, so four inserts give three elements.
  bset *set = make(70, {5, 5, 64, 69});
  EXPECT_EQ(bset_cardinality(set), 3);
  bset_remove(set, 5);
  EXPECT_FALSE(is_in_bset(set, 5));
  // Removing an element that isn't in the set changes nothing: the count stays at the 2 left by
  // removing 5.
  bset_remove(set, 6);
  EXPECT_EQ(bset_cardinality(set), 2);
  EXPECT_TRUE(is_in_bset(set, 64));
  EXPECT_TRUE(is_in_bset(set, 69));
  EXPECT_FALSE(is_in_bset(set, 0));
  bset_free(set);
}

TEST(BsetTest, CopyIsIndependent) {
  bset *source = make(40, {1, 33});
  bset *copy = bset_copy(source);
  bset_insert(copy, 2);
  bset_remove(copy, 33);
  EXPECT_EQ(shown(source), "01000000000000000000000000000000 01000000");
  EXPECT_EQ(shown(copy), "01100000000000000000000000000000 00000000");
  bset_free(source);
  bset_free(copy);
}

// Size 33 prints 32 digits, a blank and one digit. Size 64 fills both words, yet no blank follows
// the second.
TEST(BsetTest, PrintPutsABlankAfterEveryFullWordButTheLast) {
  bset *set = make(33, {0, 32});
  EXPECT_EQ(shown(set), "1" + std::string(31, '0') + " 1");
  bset_free(set);
  set = make(64, {63});
  EXPECT_EQ(shown(set), std::string(32, '0') + " " + std::string(31, '0') + "1");
  bset_free(set);
  set = bset_alloc(0);
  EXPECT_EQ(shown(set), "");
  bset_free(set);
}

TEST(BsetTest, AlgebraWorksInPlaceOnTheFirstSet) {
  bset *a = make(35, {0, 3, 34});
  bset *b = make(35, {3, 4});
  // The first argument is both target and result: a becomes {0, 3, 4, 34} while b keeps {3, 4}.
  // The difference below starts from this union and leaves {0, 34}.
  EXPECT_EQ(bset_union(a, b), a);
  EXPECT_EQ(bset_cardinality(a), 4);
  bset *c = make(35, {3, 4});
  bset *d = make(35, {4, 34});
  EXPECT_EQ(bset_intersection(c, d), c);
  EXPECT_EQ(shown(c), "00001" + std::string(27, '0') + " 000");
  EXPECT_EQ(bset_diff(a, b), a);
  EXPECT_EQ(shown(a), "1" + std::string(31, '0') + " 001");
  EXPECT_TRUE(bset_disjoint(a, b));
  EXPECT_FALSE(bset_subset(b, a));
  EXPECT_TRUE(bset_subset(c, b));
  bset *e = make(35, {4});
  EXPECT_TRUE(bset_equal(c, e));
  EXPECT_FALSE(bset_equal(c, b));
  for (bset *set : {a, b, c, d, e}) bset_free(set);
}

TEST(BsetTest, FullAndComplementKeepTheTailClear) {
  bset *set = make(35, {1});
  // Size 35 uses three bits of the second word. A plain inversion would also set the 29 unused
  // ones and spoil the count of 34.
  bset_complement(set);
  EXPECT_EQ(bset_cardinality(set), 34);
  EXPECT_TRUE(bset_normalized(set));
  EXPECT_FALSE(is_in_bset(set, 1));
  bset_full(bset_empty(set));
  EXPECT_EQ(bset_cardinality(set), 35);
  EXPECT_EQ(set->words[1], 0x7u);
  bset_empty(set);
  EXPECT_EQ(bset_cardinality(set), 0);
  bset_free(set);
}

TEST(BsetTest, ResizeDropsElementsBeyondTheNewSize) {
  bset *set = make(40, {2, 31, 39});
  bset_resize(set, 32);
  EXPECT_EQ(set->n_words, 1);
  EXPECT_EQ(bset_cardinality(set), 2);
  // Element 31 shares the remaining word with the kept bits, so shrinking has to clear it there.
  // Otherwise growing to 70 below would bring it back and the count would be 2.
  bset_resize(set, 10);
  EXPECT_EQ(bset_cardinality(set), 1);
  bset_resize(set, 70);
  EXPECT_EQ(set->n_words, 3);
  EXPECT_EQ(bset_cardinality(set), 1);
  bset_insert(set, 69);
  EXPECT_TRUE(is_in_bset(set, 2));
  bset_resize(set, 0);
  EXPECT_EQ(set->n_words, 0);
  EXPECT_EQ(bset_cardinality(set), 0);
  bset_free(set);
}

TEST(BsetDeathTest, ChecksAbortWithTheFailedExpression) {
  // Each statement runs in a child process that dies, so the sets allocated in it need no freeing.
  const auto abort = ::testing::KilledBySignal(SIGABRT);
  EXPECT_EXIT(bset_insert(bset_alloc(0), 0), abort, assertion("bset_insert", "i < s->size"));
  EXPECT_EXIT(bset_insert(bset_alloc(40), 40), abort, assertion("bset_insert", "i < s->size"));
  EXPECT_EXIT(bset_insert(bset_alloc(40), -1), abort, assertion("bset_insert", "i < s->size"));
  EXPECT_EXIT(bset_remove(bset_alloc(8), 8), abort, assertion("bset_remove", "i < s->size"));
  EXPECT_EXIT(is_in_bset(bset_alloc(8), -3), abort, assertion("is_in_bset", "i < s->size"));
  EXPECT_EXIT(bset_alloc(-1), abort, assertion("bset_alloc", "n >= 0"));
  EXPECT_EXIT(bset_union(bset_alloc(3), bset_alloc(4)), abort, assertion("bset_union", "s1->size == s2->size"));
  EXPECT_EXIT(
      {
        bset *set = bset_alloc(5);
        set->words[0] = 0x20;  // element 5 of a set of size 5
        bset_cardinality(set);
      },
      abort, assertion("bset_cardinality", "bset_normalized \\(s\\)"));
  // The first set is in order, so the abort must come from the check of the second argument, s2.
  EXPECT_EXIT(
      {
        bset *set = bset_alloc(5);
        set->words[0] = 0x40;
        bset_subset(bset_alloc(5), set);
      },
      abort, assertion("bset_subset", "bset_normalized \\(s2\\)"));
}

}  // namespace
