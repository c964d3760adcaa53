// Structural net reductions: which places and transitions each rule
// removes (and which it must leave), the records it keeps, the copy's own
// place data, and the restoration formulas.
#include <algorithm>

#include "ts_fixture.h"

namespace {

class ReduceTest : public TsTest {
 protected:
  // Encodes the net and returns its reduced copy with the records.
  astg *reduce(net_builder &net, lsList *records, int debug = 0) {
    kvn_encode_places(net.stg);
    kvn_opts.debug = debug;
    astg *copy = ts_test_keep_copy(astg_copy_for_reductions(net.stg));
    *records = pn_reduce(copy);
    made_records.push_back(*records);
    return copy;
  }
  // The record lists of reduce() go with their records (and the records'
  // references) at the end of the test.
  void TearDown() override {
    for (lsList list : made_records) lsDestroy(list, free_reduction_record);
    made_records.clear();
    TsTest::TearDown();
  }
  static void free_reduction_record(lsGeneric item) {
    pn_reduction *record = static_cast<pn_reduction *>(item);
    bdd_free(kvn_bdd_mgr, record->cube);
    bdd_free(kvn_bdd_mgr, record->set1);
    bdd_free(kvn_bdd_mgr, record->set2);
    FREE(record);
  }
  std::vector<lsList> made_records;
  static std::vector<int> kinds(lsList records) {
    std::vector<int> result;
    lsCursor gen;
    pn_reduction *record;
    lsForeachItem(records, gen, record) result.push_back(record->kind);
    return result;
  }
  bdd_handle bit(net_builder &net, const std::string &name) { return net.info(name)->x_bits[0]; }
};

TEST_F(ReduceTest, CopyHasItsOwnPlaceDataAndSharedLabels) {
  net_builder net;
  net.place("cp_a", 1);
  net.place("cp_b", 0, 2);
  net.transition("cp_t");
  net.chain({"cp_a", "cp_t", "cp_b"});
  kvn_encode_places(net.stg);
  astg *copy = ts_test_keep_copy(astg_copy_for_reductions(net.stg));
  pn_place *copy_b = find_place(copy, "cp_b");
  ASSERT_NE(copy_b, nullptr);
  EXPECT_NE(copy_b, net.places["cp_b"]);
  EXPECT_NE(copy_b->user_data, net.places["cp_b"]->user_data);
  auto *info = static_cast<astg_place_info *>(copy_b->user_data);
  EXPECT_EQ(info->origin, net.places["cp_b"]);
  EXPECT_EQ(info->x_bits, net.info("cp_b")->x_bits);
  EXPECT_EQ(info->capacity, 2);
  pn_trans *copy_t = nullptr;
  lsFirstItem(pn_get_trans(copy->net), reinterpret_cast<lsGeneric *>(&copy_t), LS_NH);
  EXPECT_EQ(copy_t->user_data, net.transitions["cp_t"]->user_data);
}

TEST_F(ReduceTest, SinglePlaceIsNeverReduced) {
  net_builder net;
  net.place("one_p", 1);
  net.transition("one_t");
  net.chain({"one_p", "one_t", "one_p"});
  lsList records;
  testing::internal::CaptureStderr();
  astg *copy = reduce(net, &records, 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "|>   PN reductions ...\n|>   The PN has been reduced to 1 places and 1 transitions\n");
  EXPECT_EQ(count_trans(copy), 1);
  EXPECT_EQ(lsLength(records), 0);
}

// p1 -> t -> p2 -> u -> p1 with u also reading x (capacity 2): the place
// phase finds nothing, the transition phase fuses the series places, then
// p1 is a marked self-loop place of u and goes.
TEST_F(ReduceTest, SeriesPlacesThenMarkedSelfLoopPlace) {
  net_builder net;
  net.place("sr_x", 1, 2);
  net.place("sr_p1", 1);
  net.place("sr_p2", 0);
  net.transition("sr_t");
  net.transition("sr_u");
  net.chain({"sr_p1", "sr_t", "sr_p2", "sr_u", "sr_p1"});
  net.arc("sr_x", "sr_u");
  net.arc("sr_u", "sr_x");
  lsList records;
  testing::internal::CaptureStderr();
  astg *copy = reduce(net, &records, 4);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "|>   PN reductions ...\n"
            "|>         Fusion of series places\n"
            "|>         Elimination of self-loop place\n"
            "|>   The PN has been reduced to 1 places and 1 transitions\n");
  EXPECT_EQ(kinds(records), (std::vector<int>{PN_RED_SELF_LOOP_PLACE, PN_RED_SERIES_PLACES}));
  EXPECT_NE(find_place(copy, "sr_x"), nullptr);

  // Restoration: the reduced set x = 1 becomes "x = 1 and exactly one of
  // p1, p2 marked".
  bdd_handle x_one = hold(marking_of(net, {{"sr_x", 1}}));
  bdd_handle restored = hold(pn_restore_reductions(records, x_one));
  EXPECT_EQ(lsLength(records), 0);
  bdd_handle exactly_one = hold(bdd_exclusive_or(mgr, bit(net, "sr_p1"), bit(net, "sr_p2")));
  EXPECT_EQ(restored, hold(bdd_conjunction(mgr, x_one, exactly_one)));
}

TEST_F(ReduceTest, UnmarkedSelfLoopPlaceStays) {
  net_builder net;
  net.place("us_x", 1, 2);
  net.place("us_loop", 0);
  net.transition("us_t");
  net.chain({"us_loop", "us_t", "us_loop"});
  net.arc("us_x", "us_t", 2);
  lsList records;
  astg *copy = reduce(net, &records);
  EXPECT_NE(find_place(copy, "us_loop"), nullptr);
  EXPECT_EQ(lsLength(records), 0);
}

// a -> t1 -> {p, q} -> t2 -> a: t1 has two outputs, so p and q are fused
// (equal tokens) or left apart (different tokens).
TEST_F(ReduceTest, ParallelPlacesFuseOnlyWithEqualTokens) {
  for (int q_tokens : {0, 1}) {
    net_builder net;
    std::string tag = "pp" + std::to_string(q_tokens) + "_";
    net.place(tag + "a", 1);
    net.place(tag + "p", 0);
    net.place(tag + "q", q_tokens);
    net.transition(tag + "t1");
    net.transition(tag + "t2");
    net.chain({tag + "a", tag + "t1", tag + "p", tag + "t2", tag + "a"});
    net.chain({tag + "t1", tag + "q", tag + "t2"});
    lsList records;
    reduce(net, &records);
    std::vector<int> found = kinds(records);
    bool fused = std::find(found.begin(), found.end(), PN_RED_PARALLEL_PLACES) != found.end();
    EXPECT_EQ(fused, q_tokens == 0) << q_tokens;
  }
}

TEST_F(ReduceTest, SelfLoopTransitionGoesWithoutRecord) {
  net_builder net;
  net.place("st_x", 1, 2);
  net.place("st_p", 0);
  net.transition("st_loop");
  net.transition("st_read");
  net.chain({"st_p", "st_loop", "st_p"});
  net.arc("st_x", "st_read");
  net.arc("st_read", "st_x");
  net.arc("st_p", "st_read");
  net.arc("st_read", "st_p");
  lsList records;
  astg *copy = reduce(net, &records);
  // st_p has two inputs and two outputs: only the loop transition goes; the
  // unmarked self-loop place it leaves behind stays.
  EXPECT_EQ(count_trans(copy), 1);
  EXPECT_EQ(count_places(copy), 2);
  EXPECT_EQ(lsLength(records), 0);
}

// Capacity 2, an inhibitor place or a weight-2 arc protect a chain that
// would otherwise be fused.
TEST_F(ReduceTest, GuardedElementsAreNeverTouched) {
  enum { CAPACITY, INHIBITOR, WEIGHT };
  for (int guard : {CAPACITY, INHIBITOR, WEIGHT}) {
    net_builder net;
    std::string tag = "gd" + std::to_string(guard) + "_";
    net.place(tag + "p1", 1, guard == CAPACITY ? 2 : 1);
    net.place(tag + "p2", 0, guard == CAPACITY ? 2 : 1);
    net.place(tag + "h", 0, 2);
    net.transition(tag + "t");
    net.transition(tag + "u");
    net.arc(tag + "p1", tag + "t");
    net.arc(tag + "t", tag + "p2", guard == WEIGHT ? 2 : 1);
    net.arc(tag + "p2", tag + "u");
    net.arc(tag + "u", tag + "p1");
    net.arc(tag + "h", tag + "u");
    net.arc(tag + "u", tag + "h");
    if (guard == INHIBITOR) {
      net.transition(tag + "w");
      net.arc(tag + "p2", tag + "w", 0);
    }
    lsList records;
    astg *copy = reduce(net, &records);
    EXPECT_EQ(lsLength(records), 0) << guard;
    EXPECT_EQ(count_places(copy), 3) << guard;
  }
}

// The two concurrent handshakes reduce to two places and no transition,
// with three records per handshake.
TEST_F(ReduceTest, TwoHandshakesReduceToTwoPlaces) {
  net_builder net;
  for (const char *side : {"a", "b"}) {
    std::string s = std::string("hs_") + side;
    for (int i = 0; i < 4; ++i) net.place(s + "p" + std::to_string(i), i == 3 ? 1 : 0);
    for (int i = 0; i < 4; ++i) net.transition(s + "t" + std::to_string(i));
    for (int i = 0; i < 4; ++i) {
      net.arc(s + "t" + std::to_string(i), s + "p" + std::to_string(i));
      net.arc(s + "p" + std::to_string(i), s + "t" + std::to_string((i + 1) % 4));
    }
  }
  lsList records;
  astg *copy = reduce(net, &records);
  EXPECT_EQ(count_places(copy), 2);
  EXPECT_EQ(count_trans(copy), 0);
  EXPECT_EQ(kinds(records), (std::vector<int>{PN_RED_SERIES_TRANS, PN_RED_SERIES_PLACES, PN_RED_SERIES_TRANS,
                                              PN_RED_SERIES_TRANS, PN_RED_SERIES_PLACES, PN_RED_SERIES_TRANS}));
}

TEST_F(ReduceTest, RestorationFormulas) {
  net_builder net;
  net.place("rf_a", 0);
  net.place("rf_b", 0);
  net.place("rf_c", 0);
  kvn_encode_places(net.stg);
  bdd_handle a = bit(net, "rf_a"), b = bit(net, "rf_b"), c = bit(net, "rf_c");
  bdd_handle zero = bdd_const_zero(mgr), one = bdd_const_one(mgr);
  auto restore = [&](int kind, bdd_handle cube, bdd_handle set1, bdd_handle set2, bdd_handle reached) {
    lsList list = lsCreate();
    pn_record_reduction(list, kind, cube, set1, set2);
    bdd_handle result = hold(pn_restore_reductions(list, reached));
    lsDestroy(list, nullptr);
    return result;
  };
  bdd_handle not_a = hold(bdd_negation(mgr, a));
  bdd_handle a_xor_b = hold(bdd_exclusive_or(mgr, a, b));
  bdd_handle neither = hold(bdd_negated_disjunction(mgr, a, b));
  bdd_handle both = hold(bdd_conjunction(mgr, a, b));
  // Series places: a token on a stands for a token on exactly one of a, b.
  EXPECT_EQ(restore(PN_RED_SERIES_PLACES, a, a_xor_b, neither, a), a_xor_b);
  EXPECT_EQ(restore(PN_RED_SERIES_PLACES, a, a_xor_b, neither, not_a), neither);
  // Parallel places: b copies a.
  EXPECT_EQ(restore(PN_RED_PARALLEL_PLACES, zero, both, neither, a), both);
  // Series transitions with input a and removed place c: a marked may also
  // have moved its token to c.
  bdd_handle not_c = hold(bdd_negation(mgr, c));
  bdd_handle set1 = hold(bdd_if_then_else(mgr, c, not_a, a));
  bdd_handle a_and_not_c = hold(bdd_conjunction(mgr, a, not_c));
  bdd_handle not_a_and_c = hold(bdd_conjunction(mgr, not_a, c));
  EXPECT_EQ(restore(PN_RED_SERIES_TRANS, a, set1, not_c, a), hold(bdd_disjunction(mgr, a_and_not_c, not_a_and_c)));
  EXPECT_EQ(restore(PN_RED_SERIES_TRANS, a, set1, not_c, not_a), hold(bdd_conjunction(mgr, not_a, not_c)));
  // Self-loop place: always marked.
  EXPECT_EQ(restore(PN_RED_SELF_LOOP_PLACE, c, zero, zero, one), c);
  EXPECT_EXIT(restore(3, one, one, one, one), ::testing::ExitedWithCode(1),
              "\\*\\*\\* INTERNAL ERROR: unknown reduction");
}

}  // namespace
