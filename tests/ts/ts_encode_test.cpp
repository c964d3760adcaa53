// Marking encoding and firing relations: bit counts, variable names and
// order, marking cubes and comparisons, the counter relation, enabling with
// inhibitor arcs, overflow sets and the relation leaves of transitions.
#include "ts_fixture.h"

namespace {

// Hand-built nets are encoded into BDD variables, and the conditions and relations formed over
// those variables are checked. The order of calls matters: kvn_encode_places gives the places
// their bits, and the enabling conditions and relations are then expressed in them. Expected sets
// are put together from single bits or code cubes and compared by handle, which works because
// equal functions share one BDD in a manager. Inputs that end the process are checked with exit
// tests, which leave the test itself running.
class EncodeTest : public TsTest {
 protected:
  std::string name_of(bdd_handle var) {
    const char *name = kvn_bdd_var_name(mgr, var);
    // A variable without a name gives an empty string, since a std::string may not be built from a
    // null pointer.
    return name == nullptr ? "" : name;
  }
};

TEST_F(EncodeTest, Log2BitsCountsBinaryDigits) {
  // The result is the length of the number in binary: 3 is 11 and gives 2, while 4 is 100 and
  // gives 3. The largest 31-bit value checks the upper end, and 0 is refused below.
  const int cases[][2] = {{1, 1}, {2, 2}, {3, 2}, {4, 3}, {7, 3}, {8, 4}, {2147483647, 31}};
  for (const auto &c : cases) EXPECT_EQ(kvn_log2_bits(c[0]), c[1]) << c[0];
  EXPECT_EXIT(kvn_log2_bits(0), ::testing::ExitedWithCode(1),
              "\\*\\*\\* INTERNAL ERROR: log2 \\(0\\) cannot be calculated");
}

TEST_F(EncodeTest, PlacesGetNamedBitsInGreedyChainOrder) {
  net_builder net;
  net.place("enc_p", 1, 1);
  // The capacity sets the number of bits: 8 is 1000 and needs four, 2 needs two and 1 needs one.
  // With enc_p and enc_q this makes eight variables.
  net.place("enc_far", 0, 8);
  net.place("enc_two", 0, 2);
  net.place("enc_q", 0, 1);
  net.transition("enc_t");
  net.transition("enc_u");
  net.chain({"enc_p", "enc_t", "enc_q"});
  net.chain({"enc_q", "enc_u", "enc_two"});
  kvn_encode_places(net.stg);

  // p, then its successor q, then q's successor two; far comes last.
  std::vector<std::string> names;
  // A place with one bit gives the variable its plain name; with more bits each name gets $ and
  // the bit number.
  for (int i = 0; i < net.stg->n_marking_vars; ++i) names.push_back(name_of(net.stg->x_vars[i]));
  std::vector<std::string> expected = {"enc_p",       "enc_q",       "enc_two$0",   "enc_two$1",
                                       "enc_far$0",   "enc_far$1",   "enc_far$2",   "enc_far$3"};
  EXPECT_EQ(names, expected);
  EXPECT_EQ(net.info("enc_far")->n_bits, 4);
  // The bit array of a place ends with a null entry after its n_bits variables.
  EXPECT_EQ(net.info("enc_far")->x_bits[4], nullptr);

  // Instances sit behind the present variable; the partners know each other.
  bdd_handle x = net.stg->x_vars[2];
  EXPECT_EQ(net.stg->y_vars[2], bdd_var_by_index(mgr, bdd_if_position(mgr, x) + 1));
  EXPECT_EQ(net.stg->z_vars[2], bdd_var_by_index(mgr, bdd_if_position(mgr, x) + 2));
  EXPECT_EQ(name_of(net.stg->y_vars[2]), "enc_two$0^");
  EXPECT_EQ(name_of(net.stg->z_vars[2]), "enc_two$0*");
  // With 0 the partner is the x variable and with 1 the y variable, whichever of the two is passed
  // in as shown here. An auxiliary variable has no partner and comes back itself.
  EXPECT_EQ(kvn_bdd_partner_var(mgr, net.stg->y_vars[2], 0), x);
  EXPECT_EQ(kvn_bdd_partner_var(mgr, x, 0), x);
  EXPECT_EQ(kvn_bdd_partner_var(mgr, x, 1), net.stg->y_vars[2]);
  EXPECT_EQ(kvn_bdd_partner_var(mgr, kvn_bdd_aux_vars[0], 1), kvn_bdd_aux_vars[0]);
}

TEST_F(EncodeTest, StateGraphGetsStateVariables) {
  // n states need codes 0 to n - 1, so 8 states fit in three variables and 9 need four. A single
  // state still gets one variable.
  const int cases[][2] = {{1, 1}, {2, 1}, {3, 2}, {5, 3}, {8, 3}, {9, 4}};
  for (const auto &c : cases) {
    net_builder net;
    net.stg->is_state_graph = 1;
    net.stg->n_states = c[0];
    kvn_encode_places(net.stg);
    ASSERT_EQ(net.stg->n_marking_vars, c[1]) << c[0];
    for (int i = 0; i < c[1]; ++i) EXPECT_EQ(name_of(net.stg->x_vars[i]), "sv_" + std::to_string(i));
  }
}

TEST_F(EncodeTest, MarkingCubesAndComparisons) {
  net_builder net;
  net.place("cmp5", 0, 5);
  kvn_encode_places(net.stg);
  pn_place *p = net.places["cmp5"];
  bdd_handle *x = net.info("cmp5")->x_bits;
  bdd_handle x1x0 = hold(bdd_conjunction(mgr, x[1], x[0]));
  // With three bits, x2 covers the values 4 to 7, and x1 with x0 adds 3. Codes above the capacity
  // of 5 are included as well.
  EXPECT_EQ(hold(place_marking_at_least(p, 3)), hold(bdd_disjunction(mgr, x[2], x1x0)));
  // Every marking holds at least 0 tokens, so zero and negative bounds give the constant one.
  EXPECT_EQ(hold(place_marking_at_least(p, 0)), bdd_const_one(mgr));
  EXPECT_EQ(hold(place_marking_at_least(p, -2)), bdd_const_one(mgr));
  // 5 = 101: only 5, 6 and 7 hold at least 5.
  bdd_handle x2x0 = hold(bdd_conjunction(mgr, x[2], x[0]));
  bdd_handle x2x1 = hold(bdd_conjunction(mgr, x[2], x[1]));
  EXPECT_EQ(hold(place_marking_at_least(p, 5)), hold(bdd_disjunction(mgr, x2x0, x2x1)));
  bdd_handle not_x1 = hold(bdd_negation(mgr, x[1]));
  EXPECT_EQ(hold(place_marking_cube(p, 5)), hold(bdd_conjunction(mgr, x2x0, not_x1)));
  // 6 would fit in three bits, but the check is against the capacity of 5, not against the width
  // of the code.
  EXPECT_EXIT(place_marking_cube(p, 6), ::testing::ExitedWithCode(1),
              "^\\*\\*\\* FATAL ERROR: marking greater than capacity\n$");
  EXPECT_EXIT(place_marking_at_least(p, 6), ::testing::ExitedWithCode(1), "marking greater than capacity");
}

// For every value and delta the relation links exactly value + delta
// (modulo 2^bits).
TEST_F(EncodeTest, CounterRelationAddsModuloTheBits) {
  net_builder net;
  net.place("cnt", 0, 5);
  kvn_encode_places(net.stg);
  pn_place *p = net.places["cnt"];
  astg_place_info *info = net.info("cnt");
  // Next values are coded over the y bits and present values over the x bits, so one relation can
  // hold both.
  auto next_cube = [&](int value) {
    bdd_handle cube = state_code_cube(info->n_bits, value, info->y_bits);
    return hold(cube);
  };
  for (int delta : {-9, -3, -1, 0, 1, 2, 5}) {
    bdd_handle relation = hold(place_update_relation(p, delta));
    for (int value = 0; value < 8; ++value) {
      bdd_handle present = hold(state_code_cube(info->n_bits, value, info->x_bits));
      // Trying all eight next values also catches links that should not exist, not just a lost
      // one.
      for (int next = 0; next < 8; ++next) {
        bdd_handle both = hold(bdd_conjunction(mgr, present, next_cube(next)));
        bool linked = hold(bdd_conjunction(mgr, relation, both)) != bdd_const_zero(mgr);
        // In C++ the remainder of a negative number is negative or zero, so 8 is added before the
        // second modulo. For value 0 and delta -9 this gives -1, then 7.
        EXPECT_EQ(linked, next == (((value + delta) % 8) + 8) % 8) << value << " " << delta << " " << next;
      }
    }
  }
}

TEST_F(EncodeTest, EnablingWithWeightsAndInhibitorArcs) {
  net_builder net;
  net.place("en_a", 0, 3);
  net.place("en_b", 0, 1);
  net.transition("en_t");
  net.transition("en_free");
  net.arc("en_a", "en_t", 2);
  // A weight of 0 marks the arc as an inhibitor: en_t may fire only while en_b is empty.
  net.arc("en_b", "en_t", 0);  // inhibitor
  kvn_encode_places(net.stg);
  trans_enabling(net.stg);
  bdd_handle at_least_2 = hold(place_marking_at_least(net.places["en_a"], 2));
  bdd_handle b_empty = hold(place_marking_cube(net.places["en_b"], 0));
  EXPECT_EQ(label_of(net.transitions["en_t"])->enabling, hold(bdd_conjunction(mgr, at_least_2, b_empty)));
  // A transition with no input places is enabled in every marking.
  EXPECT_EQ(label_of(net.transitions["en_free"])->enabling, bdd_const_one(mgr));
}

TEST_F(EncodeTest, HeavyInputArcStopsTheRun) {
  net_builder net;
  net.place("heavy", 0, 1);
  net.transition("heavy_t");
  // The arc asks for 2 tokens from a place that can hold 1, so building the enabling condition
  // already ends the run.
  net.arc("heavy", "heavy_t", 2);
  kvn_encode_places(net.stg);
  EXPECT_EXIT(trans_enabling(net.stg), ::testing::ExitedWithCode(1), "marking greater than capacity");
}

TEST_F(EncodeTest, RelationsOverflowSetsAndReadArcs) {
  net_builder net;
  net.place("ov_src", 1, 1);
  net.place("ov_dst", 0, 2);
  net.place("ov_read", 1, 1);
  net.transition("ov_t");
  net.arc("ov_src", "ov_t");
  net.arc("ov_read", "ov_t");
  // Together with the arc from ov_read to ov_t this takes a token and puts it back, so the marking
  // of ov_read stays the same although firing depends on it.
  net.arc("ov_t", "ov_read");
  net.arc("ov_t", "ov_dst", 2);
  kvn_encode_places(net.stg);
  kvn_build_transition_relation(net.stg);

  astg_label *label = static_cast<astg_label *>(net.transitions["ov_t"]->user_data);
  // Adding 2 tokens to a place of capacity 2 overflows from 1 token on.
  bdd_handle at_least_1 = hold(place_marking_at_least(net.places["ov_dst"], 1));
  // From 1 token the sum would be 3, above the capacity of 2, while from 0 it is exactly 2 and
  // fits. The set is limited to markings where the transition is enabled.
  EXPECT_EQ(net.info("ov_dst")->overflow, hold(bdd_conjunction(mgr, label->enabling, at_least_1)));
  EXPECT_EQ(net.info("ov_read")->overflow, bdd_const_zero(mgr));
  EXPECT_EQ(net.info("ov_src")->overflow, bdd_const_zero(mgr));

  // The leaf changes the bits of src and dst only; read stays a guard.
  ASSERT_NE(label->rel_part, nullptr);
  EXPECT_FALSE(bdd_depends_on(mgr, label->rel_part->cube, net.info("ov_read")->x_bits[0]));
  bdd_handle start = hold(marking_of(net, {{"ov_src", 1}, {"ov_dst", 0}, {"ov_read", 1}}));
  bdd_handle after = hold(marking_of(net, {{"ov_src", 0}, {"ov_dst", 2}, {"ov_read", 1}}));
  // One firing empties ov_src, puts 2 tokens in ov_dst and leaves ov_read marked.
  EXPECT_EQ(hold(tr_image(mgr, net.stg->trans_rel, start)), after);
  bdd_handle without_read = hold(marking_of(net, {{"ov_src", 1}, {"ov_dst", 0}, {"ov_read", 0}}));
  // Without the token in ov_read the transition is not enabled, so the image is empty.
  EXPECT_EQ(hold(tr_image(mgr, net.stg->trans_rel, without_read)), bdd_const_zero(mgr));
}

}  // namespace
