// Complex-gate, OR and monotonic-cover decompositions: the monotonic
// restriction, the monotonic covers of a side and the generators.
#include <vector>

#include "logic_fixture.h"

namespace {

class DecCoversTest : public LogicTest {
 protected:
  void load(const char *text) {
    system = encoded_ts(text);
    a = signal_var(system, signal_named(system, "a"));
    b = signal_var(system, signal_named(system, "b"));
    c = signal_var(system, signal_named(system, "c"));
    output = signal_named(system, "c");
  }
  // f AND g AND h.
  bdd_handle AND3(bdd_handle f, bdd_handle g, bdd_handle h) { return AND(AND(f, g), h); }
  bdd_handle restrict(bdd_handle f, int direction, int both) {
    return hold(dec_monotonic_restrict(system, f, output, direction, both));
  }
  std::vector<bdd_handle> covers(int direction, int count) {
    lsList list = lsCreate();
    dec_monotonic_covers(system, output, direction, count, list);
    std::vector<bdd_handle> found = items_of<bdd_handle>(list);
    for (bdd_handle f : found) hold(f);
    lsDestroy(list, nullptr);
    return found;
  }

  ts *system = nullptr;
  astg_signal *output = nullptr;
  bdd_handle a = nullptr, b = nullptr, c = nullptr;
};

TEST_F(DecCoversTest, RestrictionSwitchesOffWhatFollowsAnOffQuiescentState) {
  load(kCelemText);
  // On at 110 (c+ excited) and at 011, off at 111 and 101: 011 follows 111.
  bdd_handle cover = OR(AND3(a, b, NOT(c)), AND3(NOT(a), b, c));
  EXPECT_EQ(restrict(cover, 0, 0), AND3(a, b, NOT(c)));
  // A monotonic cover comes back as it is; so does a single literal.
  bdd_handle monotonic = OR(AND(a, b), AND(a, c));
  EXPECT_EQ(restrict(monotonic, 0, 0), monotonic);
  EXPECT_EQ(restrict(NOT(b), 0, 1), NOT(b));
}

TEST_F(DecCoversTest, SecondLoopLooksBackFromTheOppositeQuiescentRegion) {
  load(kCelemText);
  // On at 000, which precedes 100 and 010 where c is stable at 0 and the
  // cover is 0: only the backward loop removes it.
  bdd_handle cover = OR(AND(a, b), AND3(NOT(a), NOT(b), NOT(c)));
  EXPECT_EQ(restrict(cover, 0, 0), cover);
  EXPECT_EQ(restrict(cover, 0, 1), AND(a, b));
}

TEST_F(DecCoversTest, RestrictionCoversTheExcitationRegion) {
  load(kCelemText);
  // The falling side: ER(c-) is a' b' c; the restriction adds it back.
  bdd_handle restricted = restrict(AND(NOT(a), NOT(b)), 1, 0);
  EXPECT_EQ(restricted, AND(NOT(a), NOT(b)));
  EXPECT_EQ(restrict(bdd_const_zero(mgr), 1, 0), AND3(NOT(a), NOT(b), c));
}

TEST_F(DecCoversTest, MonotonicCoversOfACElementStartWithTheTwoLiteralProducts) {
  load(kCelemText);
  std::vector<bdd_handle> up = covers(0, 4);
  ASSERT_FALSE(up.empty());
  EXPECT_EQ(up[0], AND(a, b));
  std::vector<bdd_handle> down = covers(1, 4);
  ASSERT_FALSE(down.empty());
  EXPECT_EQ(down[0], AND(NOT(a), NOT(b)));
  for (int direction : {0, 1}) {
    std::vector<bdd_handle> side = direction == 0 ? up : down;
    for (size_t i = 0; i < side.size(); ++i) {
      EXPECT_EQ(restrict(side[i], direction, 0), side[i]) << "every cover is monotonic";
      if (i > 0) {
        EXPECT_LE(dec_cover_size_compare(side[i - 1], side[i]), 0) << "fewest literals first";
      }
      for (size_t j = 0; j < i; ++j) {
        EXPECT_NE(side[i], side[j]) << "no repeats";
      }
    }
  }
  EXPECT_TRUE(covers(0, 0).empty());
  EXPECT_EQ(covers(0, 1).size(), 1u);
}

TEST_F(DecCoversTest, CoverSizeOrderCountsLiteralsThenSupport) {
  load(kCelemText);
  EXPECT_LT(dec_cover_size_compare(AND(a, b), AND3(a, b, c)), 0);
  EXPECT_GT(dec_cover_size_compare(OR(AND(a, b), AND(NOT(a), c)), a), 0);
  EXPECT_EQ(dec_cover_size_compare(AND(a, b), OR(a, c)), 0);
}

}  // namespace
