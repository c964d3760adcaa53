// The program's manager set-up: auxiliary variables, named instances with
// their blocks and partners, the name table, the overflow hook, reordering
// on request only, and the three small helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "bdd/bdd.h"
#include "kit/kit.h"
#include "shell/shell.h"

namespace {

// Drives the manager set-up through its global state and reads the results back by position, id,
// name and partner record. SetUp runs kvn_bdd_init and copies kvn_bdd_mgr into mgr, which the
// lookup helpers use, so a test that initialises again must refresh mgr before calling them. Tests
// change kvn_opts freely because TearDown puts the saved copy back. Calls expected to end the
// process run inside death tests, in a child, so the parent's manager stays as it was.
// ReorderFixture adds a set of functions that can be rebuilt after reordering and compared by
// handle.
class KvnBddSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = kvn_opts;
    kvn_bdd_init();
    mgr = kvn_bdd_mgr;
  }
  // Only the options are restored. The BDD set-up stays alive after a test, and the kvn_bdd_init
  // of the next SetUp has to start over from it.
  void TearDown() override { kvn_opts = saved_; }

  int pos(bdd_handle v) { return bdd_if_position(mgr, v); }
  int id(bdd_handle v) { return bdd_if_var_id(mgr, v); }
  bdd_handle at(int position) { return bdd_var_by_index(mgr, position); }
  // Maps a missing name to "<null>", since building a std::string from a null pointer is undefined
  // and the comparison should simply fail.
  std::string name(bdd_handle v) {
    const char *text = kvn_bdd_var_name(mgr, v);
    return text ? text : "<null>";
  }
  // The table is keyed by variable id, not position, so a record can still be found after
  // reordering has moved the variable. A null result means the variable has no partner record.
  const kvn_bdd_partner *partner(bdd_handle v) {
    void *record = nullptr;
    if (!st_lookup(kvn_bdd_partners, st_int_key(id(v)), &record)) return nullptr;
    return static_cast<const kvn_bdd_partner *>(record);
  }

  bdd_mgr *mgr = nullptr;
  kvn_options saved_;
};

TEST_F(KvnBddSetup, InitMakesFiftyAuxiliaryVariablesFirstAndNullTerminated) {
  EXPECT_EQ(bdd_var_count(mgr), 50);
  for (int i = 0; i < KVN_BDD_AUX_COUNT; i++) {
    bdd_handle aux = kvn_bdd_aux_vars[i];
    ASSERT_NE(aux, nullptr) << i;
    EXPECT_EQ(bdd_kind(mgr, aux), 3) << i;
    EXPECT_EQ(pos(aux), i);
    // Positions count from 0 and ids from 1, so in a fresh manager auxiliary variable 0 has
    // position 0 and id 1, and number 49 has id 50.
    EXPECT_EQ(id(aux), i + 1);
    EXPECT_EQ(name(aux), "$" + std::to_string(i));
    EXPECT_EQ(partner(aux), nullptr) << "one instance makes no partner";
  }
  // The array has one slot more than there are variables, so code can walk it until it meets null.
  EXPECT_EQ(kvn_bdd_aux_vars[50], nullptr);
  EXPECT_EQ(bdd_get_stats(mgr).node_limit, 100000000);
  ASSERT_NE(kvn_bdd_partners, nullptr) << "the partner table exists before the place encoding";
  EXPECT_EQ(st_count(kvn_bdd_partners), 0);
}

TEST_F(KvnBddSetup, AuxiliaryVariablesFormOneBlock) {
  // A block that cuts the block of 50 is refused by the package.
  kvn_bdd_new_var("after", 1);
  // The requested block covers positions 49 and 50, the last auxiliary variable and "after".
  // Without "after" there would be no second variable for the block to reach.
  EXPECT_DEATH(bdd_new_var_block(mgr, kvn_bdd_aux_vars[49], 2), "illegal block overlap");
}

TEST_F(KvnBddSetup, PackageMadeVariableHasNoName) {
  // Names are recorded by kvn_bdd_new_var, so a variable made directly through the package has
  // none, just like a constant.
  bdd_handle v = bdd_new_var_at_end(mgr);
  EXPECT_EQ(kvn_bdd_var_name(mgr, v), nullptr);
  EXPECT_EQ(kvn_bdd_var_name(mgr, bdd_const_one(mgr)), nullptr);
}

TEST_F(KvnBddSetup, ThreeInstancesAreConsecutiveNamedAndPaired) {
  bdd_handle a = kvn_bdd_new_var("a", 3);
  // The auxiliary variables fill positions 0 to 49, so "a" lands at 50, "a^" at 51 and "a*" at 52.
  EXPECT_EQ(pos(a), 50);
  EXPECT_EQ(pos(at(51)), 51);
  EXPECT_EQ(id(at(51)), id(a) + 1);
  EXPECT_EQ(id(at(52)), id(a) + 2);
  EXPECT_EQ(name(a), "a");
  EXPECT_EQ(name(at(51)), "a^");
  EXPECT_EQ(name(at(52)), "a*");

  const kvn_bdd_partner *of_a = partner(a);
  const kvn_bdd_partner *of_next = partner(at(51));
  ASSERT_NE(of_a, nullptr);
  ASSERT_NE(of_next, nullptr);
  EXPECT_EQ(of_a->role, 0);
  // The two records point at each other: the one under id 51 names 52 as partner and the one under
  // 52 names 51. Role 0 marks the plain instance and role 1 the "^" instance.
  EXPECT_EQ(of_a->partner_id, id(a) + 1);
  EXPECT_EQ(of_next->role, 1);
  EXPECT_EQ(of_next->partner_id, id(a));
  EXPECT_EQ(partner(at(52)), nullptr);
  EXPECT_EQ(st_count(kvn_bdd_partners), 2);
}

TEST_F(KvnBddSetup, InstanceCountsNameEveryInstanceAndPairOnlyFromTwo) {
  struct Case {
    int n;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {1, {"v1"}},
      {2, {"v2", "v2^"}},
      {4, {"v4", "v4^", "v4*", "v4~"}},
  };
  // The cases share one manager, so each is measured against the counts taken just before it: v1
  // takes position 50, v2 takes 51 and 52, and v4 takes 53 to 56.
  for (const Case &c : cases) {
    int before = bdd_var_count(mgr);
    int partners_before = st_count(kvn_bdd_partners);
    bdd_handle first = kvn_bdd_new_var(c.names[0].c_str(), c.n);
    EXPECT_EQ(bdd_var_count(mgr), before + c.n);
    EXPECT_EQ(pos(first), before);
    for (int k = 0; k < c.n; k++) EXPECT_EQ(name(at(before + k)), c.names[k]) << c.n;
    // The number of records does not grow with the instances: two and four instances both add
    // exactly two, and one instance adds none.
    EXPECT_EQ(st_count(kvn_bdd_partners), partners_before + (c.n >= 2 ? 2 : 0)) << c.n;
  }
}

TEST_F(KvnBddSetup, InstancesFormABlockWithANestedPair) {
  bdd_handle a = kvn_bdd_new_var("a", 3);
  // [a^, a*] cuts the nested pair block [a, a^].
  EXPECT_DEATH(bdd_new_var_block(mgr, at(pos(a) + 1), 2), "illegal block overlap");
  // [a*, b] cuts the block of three.
  kvn_bdd_new_var("b", 1);
  // With "a" at 50 the triple ends at 52 and "b" sits at 53, so this block would hold the end of
  // the triple and a foreign variable.
  EXPECT_DEATH(bdd_new_var_block(mgr, at(pos(a) + 2), 2), "illegal block overlap");
  // The pair itself nests.
  EXPECT_NE(bdd_new_var_block(mgr, a, 2), nullptr);
}

TEST_F(KvnBddSetup, NameOfSeventyCharactersIsAcceptedAndSeventyOneRefused) {
  std::string seventy(70, 'n');
  bdd_handle v = kvn_bdd_new_var(seventy.c_str(), 2);
  EXPECT_EQ(name(v), seventy);
  // The limit of 70 applies to the name as passed in. The suffix comes on top, so a stored name of
  // 71 characters is fine here.
  EXPECT_EQ(name(at(pos(v) + 1)), seventy + "^");
  std::string seventy_one(71, 'n');
  EXPECT_EXIT(kvn_bdd_new_var(seventy_one.c_str(), 1), testing::ExitedWithCode(1),
              "^\\*\\*\\* INTERNAL ERROR: name for variable too long\n$");
}

TEST_F(KvnBddSetup, BadInstanceCountsAreInternalErrorsCheckedBeforeTheName) {
  // The name breaks the length limit too, so seeing the count message proves that the count is
  // tested first. The message for -2 also says 0, because its text is fixed.
  std::string too_long(80, 'n');
  struct Case {
    int n;
    const char *message;
  };
  const Case cases[] = {
      {0, "cannot create 0 instances of a variable"},
      {-2, "cannot create 0 instances of a variable"},
      {5, "cannot create more than 4 instances of a var"},
  };
  for (const Case &c : cases) {
    EXPECT_EXIT(kvn_bdd_new_var(too_long.c_str(), c.n), testing::ExitedWithCode(1),
                std::string("^\\*\\*\\* INTERNAL ERROR: ") + c.message + "\n$")
        << c.n;
  }
}

TEST_F(KvnBddSetup, OverflowHookClosesAndEndsTheRun) {
  EXPECT_EXIT(kvn_bdd_overflow(mgr, nullptr), testing::ExitedWithCode(1),
              "^\\*\\*\\* FATAL ERROR: BDD manager overflow error \\(more than 100000000 nodes\\)\n$");
}

// The hook is the one the package calls at its threshold check: with a low
// limit, growing past it ends the run with the program's message.
TEST_F(KvnBddSetup, OverflowHookIsInstalledOnTheManager) {
  auto grow = [this] {
    // The limit drops to 1200 while the expected message still says 100000000, so the figure in
    // the text does not follow the manager's current limit.
    bdd_limit_nodes(mgr, 1200);
    // (x0 AND y0) OR ... OR (x11 AND y11) with every x above every y needs
    // some 2^13 vertices.
    std::vector<bdd_handle> xs, ys;
    for (int i = 0; i < 12; i++) xs.push_back(kvn_bdd_new_var(("x" + std::to_string(i)).c_str(), 1));
    for (int i = 0; i < 12; i++) ys.push_back(kvn_bdd_new_var(("y" + std::to_string(i)).c_str(), 1));
    bdd_handle f = bdd_const_zero(mgr);
    for (int i = 0; i < 12; i++) f = bdd_disjunction(mgr, f, bdd_conjunction(mgr, xs[i], ys[i]));
  };
  EXPECT_EXIT(grow(), testing::ExitedWithCode(1),
              "^\\*\\*\\* FATAL ERROR: BDD manager overflow error \\(more than 100000000 nodes\\)\n$");
}

// ---------------------------------------------------------------- reordering

// Builds, for several 3-instance variables x_i, the XOR of x_i and x_i^ and a
// function over the pairs whose size depends on the order.
struct ReorderFixture {
  // The first instance of each triple; the "^" and "*" instances are reached by position from
  // here.
  std::vector<bdd_handle> present;
  // Nine functions in a fixed order: the eight pair XORs, then the wide function. Each entry keeps
  // its own reference, which holds it through reordering.
  std::vector<bdd_handle> built;

  explicit ReorderFixture(bdd_mgr *mgr) {
    for (int i = 0; i < 8; i++) present.push_back(kvn_bdd_new_var(("x" + std::to_string(i)).c_str(), 3));
    build(mgr, &built);
  }
  // Looks the neighbour up by its position at the time of the call, so it finds x_i^ only as long
  // as reordering keeps the pair adjacent.
  bdd_handle next(bdd_mgr *mgr, int i) const { return bdd_var_by_index(mgr, bdd_if_position(mgr, present[i]) + 1); }
  // Rebuilds the same functions; equal handles mean equal functions.
  void build(bdd_mgr *mgr, std::vector<bdd_handle> *out) const {
    out->clear();
    bdd_handle wide = bdd_const_zero(mgr);
    for (int i = 0; i < 8; i++) out->push_back(bdd_exclusive_or(mgr, present[i], next(mgr, i)));
    // (x0 AND x4^) OR (x1 AND x5^) OR ...: bad in the creation order.
    for (int i = 0; i < 4; i++) {
      // In creation order x_i is at 50 + 3i, so the first term joins x0 at 50 with x4^ at 63, and
      // the four terms overlap one another. That leaves reordering something to gain.
      bdd_handle term = bdd_conjunction(mgr, present[i], next(mgr, i + 4));
      bdd_handle grown = bdd_disjunction(mgr, wide, term);
      // The operands are released only once the new disjunction exists, so at the end of each
      // round the running result alone holds a reference.
      bdd_free(mgr, term);
      bdd_free(mgr, wide);
      wide = grown;
    }
    out->push_back(wide);
  }
};

TEST_F(KvnBddSetup, ReorderingKeepsEveryFunctionAndEveryPairAdjacent) {
  kvn_opts.reorder_on = true;
  for (int method : {1, 2}) {
    // Each method gets a fresh manager in the creation order; otherwise window3 would start from
    // the order sifting had already improved.
    kvn_bdd_init();
    mgr = kvn_bdd_mgr;
    ReorderFixture fixture(mgr);
    std::vector<int> before;
    for (bdd_handle x : fixture.present) before.push_back(pos(x));
    kvn_bdd_reorder(mgr, method);

    std::vector<int> after;
    for (bdd_handle x : fixture.present) after.push_back(pos(x));
    // Guards the checks below, which would pass trivially if no variable had moved.
    EXPECT_NE(before, after) << "method " << method << " moved nothing";
    for (bdd_handle x : fixture.present) {
      EXPECT_EQ(name(at(pos(x) + 1)), name(x) + "^") << method;
      EXPECT_EQ(id(at(pos(x) + 1)), id(x) + 1) << method;
      EXPECT_EQ(name(at(pos(x) + 2)), name(x) + "*") << method;
    }
    // Compares neighbours, not absolute positions: the auxiliary block may move as a whole but
    // must stay contiguous and in order.
    for (int i = 1; i < KVN_BDD_AUX_COUNT; i++)
      EXPECT_EQ(pos(kvn_bdd_aux_vars[i]), pos(kvn_bdd_aux_vars[i - 1]) + 1) << method;
    std::vector<bdd_handle> rebuilt;
    fixture.build(mgr, &rebuilt);
    // A function has one handle per manager, so equal handles after the rebuild show that the old
    // handles still stand for the same functions under the new order.
    EXPECT_EQ(rebuilt, fixture.built) << method;
  }
}

TEST_F(KvnBddSetup, ReorderingIsSilentAndIdleWhileTheSwitchIsOff) {
  EXPECT_FALSE(kvn_options().reorder_on) << "the switch is off at start";
  kvn_opts.reorder_on = false;
  // Level 1 is already enough to print the method, so silence at level 3 must come from the
  // switch.
  kvn_opts.debug = 3;
  ReorderFixture fixture(mgr);
  std::vector<int> before;
  for (bdd_handle x : fixture.present) before.push_back(pos(x));
  // 3 and -1 are no valid methods. They pass quietly here because the switch is tested before the
  // method; with the switch on, 3 ends the run.
  for (int method : {1, 2, 3, -1}) {
    testing::internal::CaptureStderr();
    kvn_bdd_reorder(mgr, method);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << method;
  }
  std::vector<int> after;
  for (bdd_handle x : fixture.present) after.push_back(pos(x));
  EXPECT_EQ(before, after);
}

TEST_F(KvnBddSetup, ReorderingPrintsItsMethodAtDebugLevelOne) {
  kvn_opts.reorder_on = true;
  struct Case {
    int method;
    int debug;
    const char *expected;
  };
  const Case cases[] = {
      {1, 1, "|>   Dynamic reordering (sift) ...\n"},
      {2, 1, "|>   Dynamic reordering (window3) ...\n"},
      {1, 0, ""},
      {2, 0, ""},
  };
  for (const Case &c : cases) {
    kvn_opts.debug = c.debug;
    testing::internal::CaptureStderr();
    kvn_bdd_reorder(mgr, c.method);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected) << c.method << " at -d" << c.debug;
  }
}

TEST_F(KvnBddSetup, WrongReorderingMethodIsAnInternalErrorWhenOn) {
  kvn_opts.reorder_on = true;
  EXPECT_EXIT(kvn_bdd_reorder(mgr, 3), testing::ExitedWithCode(1),
              "^\\*\\*\\* INTERNAL ERROR: invoking a wrong reordering method\n$");
}

// ---------------------------------------------------------------- helpers

TEST_F(KvnBddSetup, AndNotComplementsTheFirstOperand) {
  bdd_handle x = kvn_bdd_new_var("x", 1), y = kvn_bdd_new_var("y", 1);
  bdd_handle zero = bdd_const_zero(mgr);
  bdd_handle not_x = bdd_negation(mgr, x);
  bdd_handle expected = bdd_conjunction(mgr, not_x, y);
  // The function is NOT x AND y, true only for x = 0, y = 1. Handles can be compared directly
  // because equal functions share one.
  EXPECT_EQ(kvn_bdd_and_not(mgr, x, y), expected);
  EXPECT_NE(kvn_bdd_and_not(mgr, y, x), expected);
  EXPECT_EQ(kvn_bdd_and_not(mgr, expected, expected), zero);
  EXPECT_EQ(kvn_bdd_and_not(mgr, zero, expected), expected);
  EXPECT_EQ(kvn_bdd_and_not(mgr, nullptr, y), nullptr);
}

TEST_F(KvnBddSetup, FreeItemReleasesOneReference) {
  bdd_handle x = kvn_bdd_new_var("x", 1), y = kvn_bdd_new_var("y", 1);
  bdd_handle f = bdd_conjunction(mgr, x, y);
  // The conjunction gave f a single reference, so after this release the explicit bdd_free finds a
  // count of zero.
  kvn_bdd_free_item(f);
  EXPECT_DEATH(bdd_free(mgr, f), "attempt to free node with zero references");
}

TEST_F(KvnBddSetup, CompareAddressesOrdersPointersAscending) {
  int cells[4];
  // All four pointers lie in one array, so their ascending order is known. The cells themselves
  // are never read.
  std::vector<const void *> pointers = {&cells[2], &cells[0], &cells[3], &cells[1]};
  std::sort(pointers.begin(), pointers.end(),
            [](const void *a, const void *b) { return kvn_compare_addresses(a, b) < 0; });
  EXPECT_EQ(pointers, (std::vector<const void *>{&cells[0], &cells[1], &cells[2], &cells[3]}));
  EXPECT_EQ(kvn_compare_addresses(&cells[1], &cells[1]), 0);
  EXPECT_EQ(kvn_compare_addresses(&cells[0], &cells[1]), -1);
  EXPECT_EQ(kvn_compare_addresses(&cells[1], &cells[0]), 1);
}

// The set-up goes back whole, twice is harmless, and a new one starts like
// the first; renewing the partner table empties it.
TEST_F(KvnBddSetup, QuitGivesBackTheSetUpAndInitStartsAgain) {
  kvn_bdd_new_var("p", 3);
  EXPECT_EQ(st_count(kvn_bdd_partners), 2);
  kvn_bdd_renew_partners();
  EXPECT_EQ(st_count(kvn_bdd_partners), 0);
  // A variable made after the renewal shows that the emptied table still takes records.
  kvn_bdd_new_var("q", 2);
  kvn_bdd_quit();
  EXPECT_EQ(kvn_bdd_mgr, nullptr);
  EXPECT_EQ(kvn_bdd_var_names, nullptr);
  EXPECT_EQ(kvn_bdd_partners, nullptr);
  EXPECT_EQ(kvn_bdd_aux_vars[0], nullptr);
  // Every global is already null at this point, so a second quit must cope with having nothing to
  // release.
  kvn_bdd_quit();

  kvn_bdd_init();
  mgr = kvn_bdd_mgr;
  EXPECT_EQ(bdd_var_count(mgr), KVN_BDD_AUX_COUNT);
  // Only the auxiliary names are there: "p" and "q" did not survive the quit.
  EXPECT_EQ(st_count(kvn_bdd_var_names), KVN_BDD_AUX_COUNT);
  EXPECT_EQ(st_count(kvn_bdd_partners), 0);
  bdd_handle r = kvn_bdd_new_var("r", 2);
  EXPECT_EQ(name(r), "r");
  EXPECT_EQ(pos(r), KVN_BDD_AUX_COUNT);
}

}  // namespace
