// Manager, variables, single references and vertex accessors.
#include "bdd_test_util.h"

namespace {

using bddtest::BddFixture;

// Pins down the manager's basic rules on small managers made by the shared fixture: how handles
// encode complement, how ids and positions are given out, how references are counted, and how
// settings and terminal values are stored. Each test first calls open with a variable count, which
// must come before any use of mgr or x. Some checks read vertex and manager fields directly, so
// they depend on the internal layout as well as on the calls. Fatal misuse is checked in child
// processes.
class ManagerTest : public BddFixture {};

TEST_F(ManagerTest, ConstantsAndKinds) {
  open(2);
  // Zero is the same vertex as one with the lowest bit of the handle set. Negation only flips that
  // bit, which is why the node count stays the same below.
  EXPECT_EQ(bdd_word(zero()), bdd_word(one()) | 1);
  long nodes = bdd_live_node_count(mgr);
  EXPECT_EQ(nodes, 3);  // the terminal and two variables
  bdd_handle nx = bdd_negation(mgr, x[0]);
  EXPECT_EQ(nx, bdd_not(x[0]));
  EXPECT_EQ(bdd_negation(mgr, one()), zero());
  EXPECT_EQ(bdd_live_node_count(mgr), nodes);
  bdd_handle both = bdd_conjunction(mgr, x[0], x[1]);
  const struct {
    bdd_handle f;
    // The kinds are 0 for an ordinary function, 1 for zero, 2 for one, 3 for a variable, 4 for a
    // complemented variable and 5 for a null handle.
    int kind;
  } cases[] = {{one(), 2}, {zero(), 1}, {nullptr, 5}, {x[0], 3}, {nx, 4}, {both, 0}};
  for (const auto &c : cases) EXPECT_EQ(bdd_kind(mgr, c.f), c.kind);
  EXPECT_EQ(bdd_if_position(mgr, both), 0);
  EXPECT_EQ(bdd_if_var_id(mgr, bdd_not(x[1])), 2);
  EXPECT_EQ(bdd_if_position(mgr, one()), -1);
  EXPECT_EQ(bdd_if_var_id(mgr, nullptr), -1);
  EXPECT_EQ(bdd_if(mgr, both), x[0]);
  // The else branch of x0 AND x1 is zero. Seen through the complemented handle it becomes one, so
  // the accessor must carry the complement down to the branch.
  bdd_handle t = bdd_then(mgr, both), e = bdd_else(mgr, bdd_not(both));
  EXPECT_EQ(t, x[1]);
  EXPECT_EQ(e, one());
}

TEST_F(ManagerTest, NewVariableAtAnyPosition) {
  open(2);
  // Inserting at the top shifts the others down by one but leaves their ids alone; the new
  // variable takes the next free id, 3.
  bdd_handle c = bdd_new_var(mgr, 0);
  EXPECT_EQ(bdd_if_var_id(mgr, c), 3);
  EXPECT_EQ(bdd_if_position(mgr, c), 0);
  EXPECT_EQ(bdd_if_position(mgr, x[0]), 1);
  EXPECT_EQ(bdd_if_position(mgr, x[1]), 2);
  EXPECT_EQ(bdd_var_by_index(mgr, 0), c);
  EXPECT_EQ(bdd_var_by_id(mgr, 1), x[0]);
  EXPECT_EQ(bdd_var_by_index(mgr, 3), nullptr);
  EXPECT_EQ(bdd_var_by_id(mgr, 0), nullptr);
  bdd_handle d = bdd_new_var_after(mgr, x[0]);
  EXPECT_EQ(bdd_if_position(mgr, d), 2);
  EXPECT_EQ(bdd_if_position(mgr, x[1]), 3);
  testing::internal::CaptureStderr();
  // A constant has no place in the order, so the call warns and adds the variable at the end,
  // after the four existing ones.
  bdd_handle last = bdd_new_var_before(mgr, one());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "BDD library: warning: bdd_new_var_before: argument is not a positive variable\n");
  EXPECT_EQ(bdd_if_position(mgr, last), 4);
  // With five variables the positions open to a new one are 0 to 5, so 6 is the first refused.
  EXPECT_DEATH(bdd_new_var(mgr, 6), "^BDD library: error: bdd_new_var: index out of range\n$");
  EXPECT_DEATH(bdd_new_var(mgr, -1), "bdd_new_var: index out of range");
}

TEST_F(ManagerTest, TablesGrowByDoublingUpToTheLimit) {
  open(30);
  EXPECT_EQ(mgr->var_capacity, 30);
  bdd_handle f = bdd_conjunction(mgr, x[0], x[29]);
  x.push_back(bdd_new_var_at_end(mgr));
  EXPECT_EQ(mgr->var_capacity, 60);
  bdd_handle g = bdd_conjunction(mgr, f, x[30]);
  // The vertex below x0 in g belongs to x[29], whose id is 30, so this reads a vertex of an older
  // variable after the tables have moved to 60 entries.
  EXPECT_EQ(bdd_vtx(bdd_then_of(g))->var_id, 30);
  EXPECT_EXIT(
      {
        while (bdd_var_count(mgr) < 65534) bdd_new_var_at_end(mgr);
        fprintf(stderr, "capacity %d\n", mgr->var_capacity);
        bdd_new_var_at_end(mgr);
      },
      testing::KilledBySignal(SIGABRT), "capacity 65534\nBDD library: error: bdd_new_var: no more indexes\n");
}

TEST_F(ManagerTest, ReferenceCountsSaturateAndMisuseIsFatal) {
  open(3);
  bdd_handle f = bdd_conjunction(mgr, x[0], x[1]);
  bdd_vertex *v = bdd_vtx(f);
  EXPECT_EQ(v->ext_refs, 1);
  EXPECT_EQ(v->temp_refs, 0);
  while (v->ext_refs < 254) bdd_retain(mgr, f);
  // The count stops at 255, and from then on the vertex is permanent: a later free no longer
  // lowers it.
  bdd_retain(mgr, f);
  EXPECT_EQ(v->ext_refs, 255);
  bdd_free(mgr, f);
  EXPECT_EQ(v->ext_refs, 255);
  bdd_free(mgr, nullptr);
  bdd_free(mgr, x[0]);  // permanent

  bdd_handle g = bdd_disjunction(mgr, x[1], x[2]);
  bdd_free(mgr, g);
  EXPECT_DEATH(bdd_free(mgr, g), "^BDD library: error: bdd_free: attempt to free node with zero references\n$");
  EXPECT_DEATH(bdd_check_arguments(2, nullptr, g), "bdd_check_arguments: argument has zero references");
  EXPECT_DEATH(bdd_retain(mgr, g), "bdd_check_arguments: argument has zero references");
  EXPECT_EQ(bdd_check_arguments(2, x[0], nullptr), 0);
  EXPECT_EQ(bdd_check_arguments(2, x[0], f), 1);
  // Brings back a vertex whose count is zero, where bdd_retain would end the process.
  bdd_take_reference(mgr, g);  // no check
  EXPECT_EQ(bdd_vtx(g)->ext_refs, 1);

  // 127 temporary references make a vertex permanent.
  bdd_handle h = bdd_exclusive_or(mgr, x[0], x[2]);
  // The loop stops one short of the limit: the 127th increment sets the external count to 255 and
  // clears the temporary one.
  for (int i = 0; i < 126; i++) bdd_temp_inc(h);
  EXPECT_EQ(bdd_vtx(h)->ext_refs, 1);
  bdd_temp_inc(h);
  EXPECT_EQ(bdd_vtx(h)->ext_refs, 255);
  EXPECT_EQ(bdd_vtx(h)->temp_refs, 0);
}

TEST_F(ManagerTest, AccessorsOfConstantsWarn) {
  open(1);
  const struct {
    bdd_handle (*fn)(bdd_mgr *, bdd_handle);
    const char *text;
  } cases[] = {{bdd_then, "BDD library: warning: bdd_then: argument is a constant\n"},
               {bdd_else, "BDD library: warning: bdd_else: argument is a constant\n"},
               {bdd_if, "BDD library: warning: bdd_if: argument is a constant\n"}};
  for (const auto &c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.fn(mgr, zero()), zero());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.text);
  }
}

TEST_F(ManagerTest, SettingsReturnPreviousValues) {
  open(1);
  EXPECT_EQ(bdd_limit_nodes(mgr, 5000), 0);
  EXPECT_EQ(mgr->gc_threshold, 5000);
  // A negative limit is stored as 0, the same value a new manager has.
  EXPECT_EQ(bdd_limit_nodes(mgr, -4), 5000);
  EXPECT_EQ(mgr->node_limit, 0);
  EXPECT_EQ(bdd_cache_size_ratio(mgr, 0), 4);
  // The returned 1 shows that the 0 passed before was raised to 1; 99 is in turn cut to 32.
  EXPECT_EQ(bdd_cache_size_ratio(mgr, 99), 1);
  EXPECT_EQ(mgr->cache_ratio, 32);
  EXPECT_EQ(bdd_take_overflow_flag(mgr), 0);
  EXPECT_STREQ(bdd_version_text(), "1.0");
}

TEST_F(ManagerTest, TerminalValuesAreStoredCanonically) {
  open(0);
  bdd_handle minus_one = bdd_unique_terminal(mgr, -1, -1);
  EXPECT_EQ(minus_one, one());
  bdd_handle five = bdd_unique_terminal(mgr, 0, 5);  // stored negated as (-1, -5)
  EXPECT_TRUE(bdd_is_complemented(five));
  EXPECT_EQ(static_cast<int32_t>(bdd_vtx(five)->else_ref), -5);
  EXPECT_EQ(bdd_kind(mgr, five), 6);
  // A terminal's value words are 32 bits wide: a wider one is refused, not cut.
  bdd_handle widest = bdd_unique_terminal(mgr, INT32_MIN, INT32_MAX);
  EXPECT_EQ(static_cast<int32_t>(bdd_vtx(widest)->then_ref), INT32_MIN);
  EXPECT_DEATH(bdd_unique_terminal(mgr, 0, 1L << 32),
               "^BDD library: error: bdd_unique_terminal: terminal value word out of range\n$");
}

}  // namespace
