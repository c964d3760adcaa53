// Associations, quantification, relational product and substitution.
#include "bdd_test_util.h"

namespace {

using bddtest::BddFixture;

// The tests build association lists through make_set and predict quantification results through
// exists_table, which works on plain integers and so shares no code with the BDD operations it
// checks.
class AssocTest : public BddFixture {
 protected:
  // Takes the vector by value, so the terminating nullptr goes into a copy and the caller's list
  // stays unterminated. The last argument 0 makes a plain variable set; 1 would read the list as
  // (variable, replacement) pairs ended by two nullptrs.
  int make_set(std::vector<bdd_handle> vars) {
    vars.push_back(nullptr);
    return bdd_assoc_create(mgr, vars.data(), 0);
  }
  // Truth table of (exists var i) t over n variables.
  static uint64_t exists_table(uint64_t t, size_t i, size_t n) {
    // Bit r of a table is the function's value on row r, and bit i of r is the value of variable
    // i. The rows with variable i set are folded onto those with it clear, then copied back up.
    // For x0 AND x1 with i = 0, n = 2: t = 1000, low = 0100, result 1100, which is x1.
    uint64_t mask = bddtest::var_table(i, n);
    unsigned shift = 1u << i;
    uint64_t low = (t & ~mask) | ((t & mask) >> shift);
    return (low | (low << shift)) & bddtest::all_rows(n);
  }
};

// An equal set gives back the existing id whatever the order of its variables, and each creation
// needs its own free: after two creations the first free leaves the list non-empty. A new set
// takes the lowest free id, so 0 is handed out again while 1 is still in use.
TEST_F(AssocTest, EqualAssociationsShareAnIdAndIdsAreReused) {
  open(3);
  EXPECT_EQ(make_set({x[0], x[1]}), 0);
  EXPECT_EQ(make_set({x[1], x[0]}), 0);
  bdd_free_assoc(mgr, 0);
  EXPECT_NE(mgr->assoc_list, nullptr);
  bdd_free_assoc(mgr, 0);
  EXPECT_EQ(mgr->assoc_list, nullptr);
  EXPECT_EQ(make_set({x[0]}), 0);
  EXPECT_EQ(make_set({x[1]}), 1);
  bdd_free_assoc(mgr, 0);
  EXPECT_EQ(make_set({x[2]}), 0);
  // bdd_assoc returns the id that was current before the call; -1 stands for the temporary
  // association.
  EXPECT_EQ(bdd_assoc(mgr, 1), -1);
  testing::internal::CaptureStderr();
  // An unknown id warns and still returns the previous id, but makes the temporary association
  // current.
  EXPECT_EQ(bdd_assoc(mgr, 7), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "BDD library: warning: bdd_assoc: no variable association with specified ID\n");
  EXPECT_EQ(mgr->current_assoc_id, -1);
  bdd_assoc(mgr, 1);
  bdd_free_assoc(mgr, 1);  // freeing the current one reverts to the temporary one
  EXPECT_EQ(mgr->current_assoc_id, -1);
  testing::internal::CaptureStderr();
  bdd_free_assoc(mgr, 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "BDD library: warning: bdd_free_assoc: no variable association with specified ID\n");
}

TEST_F(AssocTest, PairsTakeReferencesAndBadPairsChangeNothing) {
  open(3);
  bdd_handle g = bdd_exclusive_or(mgr, x[1], x[2]);
  bdd_handle pairs[] = {x[0], g, nullptr, nullptr};
  int id = bdd_assoc_create(mgr, pairs, 1);
  // One reference is the test's own from the exclusive or, the other belongs to the listed
  // association.
  EXPECT_EQ(bdd_vtx(g)->ext_refs, 2);
  bdd_handle bad[] = {bdd_not(x[1]), g, nullptr, nullptr};
  testing::internal::CaptureStderr();
  EXPECT_EQ(bdd_assoc_create(mgr, bad, 1), -1);
  // Only the two calls with the bad list may print, so this valid set in between has to stay
  // silent for the captured text to match.
  bdd_temp_assoc_set(mgr, pairs, 1);
  bdd_temp_assoc_set(mgr, bad, 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "BDD library: warning: check_assoc: first element in pair is not a positive variable\n"
            "BDD library: warning: check_assoc: first element in pair is not a positive variable\n");
  // Members are indexed from 1 while last_pos counts positions from 0: x[0] is member 1, and x[2]
  // is member 3 with last_pos 2.
  EXPECT_EQ(mgr->temp_assoc.members[1], g);  // unchanged by the failed set
  EXPECT_EQ(bdd_vtx(g)->ext_refs, 3);
  bdd_handle vars[] = {x[2], nullptr};
  // Replacing the temporary association gives back its reference to g, so the count drops from 3
  // to 2.
  bdd_temp_assoc_set(mgr, vars, 0);
  EXPECT_EQ(bdd_vtx(g)->ext_refs, 2);
  EXPECT_EQ(mgr->temp_assoc.last_pos, 2);
  bdd_free_assoc(mgr, id);
  EXPECT_EQ(bdd_vtx(g)->ext_refs, 1);
  // At the reset the temporary association forgets what it no longer holds.
  bdd_temp_assoc_set(mgr, pairs, 1);
  // Adding keeps the pair for x[0] and puts x[2] beside it. After the reset the entry holding g is
  // gone, while the plain set member, marked by the constant one, stays.
  bdd_temp_assoc_add(mgr, vars, 0);
  bdd_reset_refs(mgr);
  EXPECT_EQ(mgr->temp_assoc.members[1], nullptr);
  EXPECT_EQ(mgr->temp_assoc.members[3], one());
  bdd_take_reference(mgr, g);
  // The count stays at the 1 just taken: the association no longer holds g, so replacing it must
  // not release g again.
  bdd_temp_assoc_set(mgr, vars, 0);
  EXPECT_EQ(bdd_vtx(g)->ext_refs, 1);
}

TEST_F(AssocTest, QuantificationProductAndSubstitutionCases) {
  open(3);
  bdd_handle a = x[0], b = x[1], c = x[2];
  bdd_handle ab = bdd_conjunction(mgr, a, b);
  int over_a = make_set({a});
  bdd_assoc(mgr, over_a);
  EXPECT_EQ(bdd_quantify_exists(mgr, ab), b);
  bdd_handle a_or_b = bdd_disjunction(mgr, a, b);
  EXPECT_EQ(bdd_quantify_forall(mgr, a_or_b), b);
  bdd_assoc(mgr, -1);
  bdd_handle none[] = {nullptr};
  bdd_temp_assoc_set(mgr, none, 0);
  EXPECT_EQ(bdd_quantify_exists(mgr, ab), ab);
  bdd_assoc(mgr, make_set({b}));
  bdd_handle b_or_c = bdd_disjunction(mgr, b, c);
  // a AND b already implies b OR c, so quantifying b out of the product leaves a.
  EXPECT_EQ(bdd_relational_product(mgr, ab, b_or_c), a);
  bdd_assoc(mgr, -1);
  bdd_handle rename[] = {a, c, nullptr, nullptr};
  bdd_temp_assoc_set(mgr, rename, 1);
  bdd_handle cb = bdd_conjunction(mgr, c, b);
  EXPECT_EQ(bdd_substitute_assoc(mgr, ab), cb);
  // The replacements happen simultaneously. Done one after the other, a to b would turn a AND NOT
  // b into b AND NOT b, which is zero, instead of b AND NOT a.
  bdd_handle swap[] = {a, b, b, a, nullptr, nullptr};
  bdd_temp_assoc_set(mgr, swap, 1);
  bdd_handle a_nb = bdd_conjunction(mgr, a, bdd_not(b));
  bdd_handle b_na = bdd_conjunction(mgr, b, bdd_not(a));
  EXPECT_EQ(bdd_substitute_assoc(mgr, a_nb), b_na);
  EXPECT_EQ(bdd_substitute_assoc(mgr, bdd_not(a_nb)), bdd_not(b_na));
  // Under the temporary association the operation ids count downwards: a quantification uses one
  // and a relational product two, even though the association has not changed in between.
  long id = mgr->next_temp_op_id;
  bdd_quantify_exists(mgr, ab);
  EXPECT_EQ(mgr->next_temp_op_id, id - 1);
  bdd_relational_product(mgr, ab, a);
  EXPECT_EQ(mgr->next_temp_op_id, id - 3);
}

TEST_F(AssocTest, FreeingAnAssociationPurgesItsCacheEntries) {
  open(2);
  bdd_handle ab = bdd_conjunction(mgr, x[0], x[1]);
  bdd_assoc(mgr, make_set({x[0]}));
  EXPECT_EQ(bdd_quantify_exists(mgr, ab), x[1]);
  bdd_free_assoc(mgr, 0);
  bdd_assoc(mgr, make_set({x[1]}));  // the same id, another set
  EXPECT_EQ(mgr->current_assoc_id, 0);
  // A result left over from the freed set {x[0]} would be x[1] here.
  EXPECT_EQ(bdd_quantify_exists(mgr, ab), x[0]);
  // The relational product and the substitution under a reused id: what
  // the freed association stored never answers for the new one.
  EXPECT_EQ(bdd_relational_product(mgr, ab, x[0]), x[0]);
  bdd_free_assoc(mgr, 0);
  bdd_assoc(mgr, make_set({x[0]}));
  EXPECT_EQ(bdd_relational_product(mgr, ab, x[0]), x[1]);
  bdd_free_assoc(mgr, 0);
  std::vector<bdd_handle> pairs = {x[0], x[1], nullptr, nullptr};
  // The id must be 0 again, otherwise the substitutions below would not meet entries stored under
  // a reused id; hence ASSERT rather than EXPECT.
  ASSERT_EQ(bdd_assoc_create(mgr, pairs.data(), 1), 0);
  bdd_assoc(mgr, 0);
  EXPECT_EQ(bdd_substitute_assoc(mgr, x[0]), x[1]);
  bdd_free_assoc(mgr, 0);
  pairs = {x[1], x[0], nullptr, nullptr};
  ASSERT_EQ(bdd_assoc_create(mgr, pairs.data(), 1), 0);
  bdd_assoc(mgr, 0);
  EXPECT_EQ(bdd_substitute_assoc(mgr, x[0]), x[0]);
  EXPECT_EQ(bdd_substitute_assoc(mgr, x[1]), x[0]);
}

// Other operations' codes in tag 1 (composition, exchange) would name
// association ids far past any in use: the record of which ids stored
// entries stays as small as the ids in use, and purges stay exact.
TEST_F(AssocTest, OtherOperationsCodesLeaveTheStoredIdsSmall) {
  open(3);
  bdd_handle ab = bdd_conjunction(mgr, x[0], x[1]);
  bdd_handle swapped = bdd_swap_vars(mgr, ab, x[1], x[2]);
  bdd_handle composed = bdd_compose(mgr, ab, x[0], x[2]);
  bdd_handle bc = bdd_conjunction(mgr, x[1], x[2]);
  EXPECT_EQ(swapped, bdd_conjunction(mgr, x[0], x[2]));
  EXPECT_EQ(composed, bc);
  bdd_work *work = bdd_work_of(mgr);
  // No association exists yet, so the exchange and the composition alone raised this flag; their
  // codes are noted there instead of growing the vector.
  EXPECT_TRUE(work->assoc_stored_far);
  EXPECT_LT(work->assoc_stored.size(), static_cast<size_t>(BDD_ASSOC_NOTED_IDS));
  bdd_assoc(mgr, make_set({x[1]}));
  EXPECT_EQ(bdd_quantify_exists(mgr, ab), x[0]);
  ASSERT_GE(work->assoc_stored.size(), 1u);
  // The quantification under id 0 marks slot 0, and freeing that association clears the mark.
  EXPECT_EQ(work->assoc_stored[0], 1);
  bdd_free_assoc(mgr, 0);
  EXPECT_EQ(work->assoc_stored[0], 0);
  bdd_assoc(mgr, make_set({x[0]}));
  EXPECT_EQ(bdd_quantify_exists(mgr, ab), x[1]);
  EXPECT_LT(work->assoc_stored.size(), static_cast<size_t>(BDD_ASSOC_NOTED_IDS));
}

// Random functions over six variables, quantified and renamed over random
// sets and maps, through listed and temporary associations alike.
TEST_F(AssocTest, RandomOperationsMatchTruthTables) {
  open(6);
  std::mt19937 rng(99);
  // Builds a sum of five random cubes together with its truth table. Each variable is negated (0),
  // positive (1) or absent (2) in a cube. The caller owns the returned handle; the intermediate
  // ones are freed on the way.
  auto random_function = [&](uint64_t *table) {
    bdd_handle f = bdd_retain(mgr, zero());
    *table = 0;
    for (int k = 0; k < 5; k++) {
      bdd_handle cube = one();
      uint64_t ct = ~uint64_t(0);
      for (size_t i = 0; i < 6; i++) {
        unsigned choice = rng() % 3;
        if (choice == 2) continue;
        bdd_handle next = bdd_conjunction(mgr, cube, choice ? x[i] : bdd_not(x[i]));
        bdd_free(mgr, cube);
        cube = next;
        ct &= choice ? bddtest::var_table(i, 6) : ~bddtest::var_table(i, 6);
      }
      bdd_handle next = bdd_disjunction(mgr, f, cube);
      bdd_free(mgr, f);
      bdd_free(mgr, cube);
      f = next;
      *table |= ct;
    }
    return f;
  };
  for (int round = 0; round < 300; round++) {
    uint64_t tf, tg;
    bdd_handle f = random_function(&tf), g = random_function(&tg);
    std::vector<bdd_handle> set;
    // ex_not follows the quantification of NOT f, because forall f equals NOT exists NOT f; it is
    // complemented again where the forall result is compared.
    uint64_t ex = tf, ex_fg = tf & tg, ex_not = ~tf & bddtest::all_rows(6);
    for (size_t i = 0; i < 6; i++) {
      if (rng() % 2) continue;
      set.push_back(x[i]);
      ex = exists_table(ex, i, 6);
      ex_fg = exists_table(ex_fg, i, 6);
      ex_not = exists_table(ex_not, i, 6);
    }
    int id = make_set(set);
    std::vector<bdd_handle> list = set;
    list.push_back(nullptr);
    bdd_temp_assoc_set(mgr, list.data(), 0);
    // The same set is used once through its listed id and once as the temporary association, and
    // both must agree with the tables.
    for (int use : {id, -1}) {
      bdd_assoc(mgr, use);
      bdd_handle e = bdd_quantify_exists(mgr, f);
      bdd_handle a = bdd_quantify_forall(mgr, f);
      bdd_handle r = bdd_relational_product(mgr, f, g);
      ASSERT_EQ(tt(e), ex);
      ASSERT_EQ(tt(a), ~ex_not & bddtest::all_rows(6));
      ASSERT_EQ(tt(r), ex_fg);
      for (bdd_handle h : {e, a, r}) bdd_free(mgr, h);
    }
    bdd_assoc(mgr, -1);
    bdd_free_assoc(mgr, id);
    // Substitution: each variable maps to a random one of f, g, a literal or itself.
    std::vector<bdd_handle> pairs;
    std::vector<uint64_t> image(6);
    for (size_t i = 0; i < 6; i++) {
      image[i] = bddtest::var_table(i, 6);
      unsigned choice = rng() % 5;
      if (choice == 4) continue;
      // Choice 0 maps to g, 1 to a variable, 2 to a negated variable and 3 to a constant; 4 has
      // already skipped the pair, leaving the variable mapped to itself. No reference is taken on
      // the target here.
      bdd_handle to = choice == 0 ? g : choice == 1 ? x[rng() % 6] : choice == 2 ? bdd_not(x[rng() % 6]) : one();
      if (choice == 3 && rng() % 2) to = zero();
      pairs.push_back(x[i]);
      pairs.push_back(to);
      image[i] = tt(to);
    }
    pairs.push_back(nullptr);
    pairs.push_back(nullptr);
    uint64_t expected = 0;
    // The substituted function on a row equals f on the row formed by the images' values there.
    // With x0 and x1 swapped, row 1 (x0 = 1, x1 = 0) gives moved = 2, so bit 1 of expected is bit
    // 2 of tf. Reading the images all from the same row makes the substitution simultaneous.
    for (unsigned row = 0; row < 64; row++) {
      unsigned moved = 0;
      for (size_t i = 0; i < 6; i++)
        if ((image[i] >> row) & 1) moved |= 1u << i;
      if ((tf >> moved) & 1) expected |= uint64_t(1) << row;
    }
    int map = bdd_assoc_create(mgr, pairs.data(), 1);
    bdd_temp_assoc_set(mgr, pairs.data(), 1);
    for (int use : {map, -1}) {
      bdd_assoc(mgr, use);
      bdd_handle s = bdd_substitute_assoc(mgr, f);
      ASSERT_EQ(tt(s), expected) << "round " << round;
      bdd_free(mgr, s);
    }
    bdd_assoc(mgr, -1);
    bdd_free_assoc(mgr, map);
    bdd_free(mgr, f);
    bdd_free(mgr, g);
    // Collecting now and then makes later rounds run after nodes have been reclaimed; f and g are
    // released first so that they can go too.
    if (round % 50 == 0) bdd_collect_garbage(mgr);
  }
  // The nesting count must be back at zero once the operations and collections have finished.
  EXPECT_EQ(mgr->cache_nesting, 0);
}

}  // namespace
