// The library record: lookup by name, generators, activation, classes and
// their references, the set/reset choice along a group chain, and the
// protection of the library's BDDs through the wholesale reference reset.
#include <string>
#include <vector>

#include "gatelib_test_support.h"

namespace {

using gatelibtest::GatelibTest;

// Fills the library through its own calls and checks what each one leaves in the lists. Reference
// counts cannot be read here, so the death tests measure them: they free a function as often as it
// should be held, then expect the next free to abort. EXPECT_EXIT runs that last free in a child
// process, so the counts in the test itself do not change.
class GatelibRecordTest : public GatelibTest {
 protected:
  // A gate made the way the loader makes one: found (created), given a
  // function (takes over the reference) and appended to its kind's list.
  library_gate *add_gate(const char *name, int memory, bdd_handle function) {
    // Creating the gate enters it in all_gates only. It joins the list of its kind below, and
    // later lookups by name depend on that step.
    library_gate *gate = gatelib_find_gate(name, memory, 1);
    EXPECT_NE(gate, nullptr);
    gate->function = function;
    lsNewEnd(memory ? library->memory_gates : library->combinational_gates, gate, LS_NH);
    return gate;
  }
  // Walks a list with the gate generator and gathers the names in list order. A non-zero skip
  // passes over inactive gates. The generator must also clear its output at the end, which is
  // checked after the loop.
  std::vector<std::string> names(lsList list, int skip) {
    std::vector<std::string> out;
    lsCursor cursor = lsStart(list);
    library_gate *gate;
    while (gatelib_gate_gen_next(cursor, &gate, skip) == LS_OK) out.push_back(gate->name);
    EXPECT_EQ(gate, nullptr);
    lsFinish(cursor);
    return out;
  }
};

using GatelibRecordDeathTest = GatelibRecordTest;

TEST_F(GatelibRecordTest, NewLibraryCountsItsPinVariables) {
  EXPECT_EQ(library->manager, mgr);
  EXPECT_EQ(library->pin_variable_count, KVN_BDD_AUX_COUNT);
  EXPECT_EQ(library->name, "");
  EXPECT_EQ(library->wire_gate, nullptr);
  EXPECT_EQ(lsLength(library->all_gates), 0);
  gatelib_free();
  // The array has no length, so the count comes from the closing null: three variables before it
  // give 3.
  bdd_handle three[] = {v(0), v(1), v(2), nullptr};
  EXPECT_EQ(gatelib_new(mgr, three)->pin_variable_count, 3);
}

TEST_F(GatelibRecordTest, FindGateLooksAtActiveGatesOfOneKind) {
  library_gate *inv = add_gate("inv", 0, NOT(v(1)));
  EXPECT_EQ(inv->kind, 0);
  EXPECT_EQ(inv->active, 1);
  EXPECT_EQ(gatelib_find_gate("inv", 0, 0), inv);
  EXPECT_EQ(gatelib_find_gate("inv", 0, 1), nullptr);  // an active name clashes
  EXPECT_EQ(gatelib_find_gate("inv", 1, 0), nullptr);  // not among the memory gates
  library_gate *latch = gatelib_find_gate("inv", 1, 1);  // a LATCH may share the name
  ASSERT_NE(latch, nullptr);
  EXPECT_EQ(latch->kind, 1);
  EXPECT_EQ(lsLength(library->memory_gates), 0);  // the caller appends it
  // Both gates are here already, although the latch has not been appended to the memory list.
  EXPECT_EQ(lsLength(library->all_gates), 2);
  EXPECT_EQ(gatelib_find_gate("Inv", 0, 0), nullptr);  // exact comparison
  // Deactivating the gate releases its name: the lookup no longer finds it, and the same name can
  // be created again as a separate record.
  library_gate_set_active(inv, 0);
  EXPECT_EQ(gatelib_find_gate("inv", 0, 0), nullptr);
  library_gate *second = gatelib_find_gate("inv", 0, 1);
  EXPECT_NE(second, nullptr);
  EXPECT_NE(second, inv);
  // The inactive gate is kept, so the list now holds inv, the latch and the second inv.
  EXPECT_EQ(lsLength(library->all_gates), 3);
}

TEST_F(GatelibRecordTest, GeneratorsSkipInactiveEntriesOnlyWhenAsked) {
  add_gate("a", 0, NOT(v(1)));
  // The gate takes over a reference, so the variable is retained first to give it one of its own.
  library_gate *b = add_gate("b", 0, bdd_retain(mgr, v(1)));
  add_gate("c", 0, AND(v(1), v(2)));
  library_gate_set_active(b, 0);
  EXPECT_EQ(names(library->combinational_gates, 1), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(names(library->combinational_gates, 0), (std::vector<std::string>{"a", "b", "c"}));

  gatelib_new_class(library->combinational_classes, "x", 0, v(1), 1, 1, nullptr, 1.0f, nullptr, nullptr);
  gate_class *y = gatelib_new_class(library->combinational_classes, "y", 0, v(2), 1, 1, nullptr, 1.0f, nullptr, nullptr);
  gate_class_set_active(y, 0);
  lsCursor cursor = lsStart(library->combinational_classes);
  gate_class *cls;
  ASSERT_EQ(gatelib_class_gen_next(cursor, &cls, 1), LS_OK);
  EXPECT_EQ(cls->name, "x");
  // The inactive y is the last entry, so skipping it ends the walk at once and the class pointer
  // is cleared.
  EXPECT_EQ(gatelib_class_gen_next(cursor, &cls, 1), LS_NOMORE);
  EXPECT_EQ(cls, nullptr);
  lsFinish(cursor);
}

TEST_F(GatelibRecordTest, ActivationOfWholeLists) {
  library_gate *inv = add_gate("inv", 0, NOT(v(1)));
  library_gate *c = add_gate("c", 1, bdd_retain(mgr, v(1)));
  gate_class *memory_class =
      gatelib_new_class(library->memory_classes, "c", 1, v(1), 2, 3, v(0), 5.0f, c, nullptr);
  // This call covers the memory classes as well as the memory gates. The call for memory gates
  // further down brings back the gate alone and leaves its class inactive.
  gatelib_set_memory_elements_active(0);
  EXPECT_EQ(memory_class->active, 0);
  EXPECT_EQ(c->active, 0);
  EXPECT_EQ(inv->active, 1);
  gatelib_set_combinational_gates_active(0);
  EXPECT_EQ(inv->active, 0);
  gatelib_set_memory_gates_active(1);
  EXPECT_EQ(c->active, 1);
  EXPECT_EQ(memory_class->active, 0);
}

TEST_F(GatelibRecordTest, CostsAreTheLibraryFields) {
  library->cost_per_literal = 2.0f;
  // A negative cost comes back unchanged, with no clamping to zero.
  library->cost_per_function = -1.0f;
  EXPECT_FLOAT_EQ(gatelib_cost_per_literal(), 2.0f);
  EXPECT_FLOAT_EQ(gatelib_cost_per_function(), -1.0f);
}

TEST_F(GatelibRecordTest, ClassTakesTheGateSignatureOrTheOneGiven) {
  library_gate *gate = add_gate("and2", 0, AND(v(1), v(2)));
  gate_signature own{};
  gate_signature given{};
  // The gate's signature is null while the one passed in is not, so the result shows which of the
  // two the class took.
  gate->signature = nullptr;
  gate_class *with_gate = gatelib_new_class(library->basic_classes, gate->name.c_str(), 0, gate->function, 2, 2,
                                            nullptr, 3.0f, gate, &given);
  EXPECT_EQ(with_gate->signature, nullptr);  // the gate's (none here), not the given one
  EXPECT_EQ(with_gate->name, "and2");
  // The names are equal but stored apart: the class holds its own copy of the text.
  EXPECT_NE(with_gate->name.c_str(), gate->name.c_str());
  gate_class *without = gatelib_new_class(library->basic_classes, "f", 0, v(1), 1, 1, nullptr, 0.0f, nullptr, &own);
  EXPECT_EQ(without->signature, &own);
  EXPECT_EQ(without->gate, nullptr);
  EXPECT_FLOAT_EQ(with_gate->area, 3.0f);
  // This signature is a local of the test, so the class must stop pointing at it before the
  // library is released.
  without->signature = nullptr;
}

TEST_F(GatelibRecordDeathTest, ResetClassDropsTheOldReferences) {
  bdd_handle f = AND(v(1), v(2));
  bdd_handle g = OR(v(1), v(2));
  gate_class *cls = gatelib_new_class(library->combinational_classes, "and", 0, f, 2, 2, nullptr, 2.0f, nullptr, nullptr);
  gate_class_set_active(cls, 0);
  // The name passed in is the class's own string, so the reset has to cope with a source that is
  // also its target. The name is checked again below. The reset also makes the inactive class
  // active.
  gatelib_reset_class(cls, cls->name.c_str(), 0, g, 2, 2, nullptr, 1.0f, nullptr, nullptr);
  EXPECT_EQ(cls->active, 1);
  EXPECT_EQ(cls->function, g);
  EXPECT_EQ(cls->name, "and");
  EXPECT_FLOAT_EQ(cls->area, 1.0f);
  // g had one reference from OR and one from the class, f one from AND after the reset dropped the
  // class's. Freeing each once leaves g held by the class and f at zero, so one more free of f
  // aborts.
  bdd_free(mgr, g);  // the class keeps one of its own
  bdd_free(mgr, f);  // the caller's; the class gave its own back
  EXPECT_EXIT(bdd_free(mgr, f), testing::KilledBySignal(SIGABRT),
              "bdd_free: attempt to free node with zero references");
}

TEST_F(GatelibRecordTest, SetResetChoiceAlongTheGroupChain) {
  struct chain_case {
    std::vector<int> set_values;
    int set, active_high;
    int expected;  // index in the chain, -1 for none
  };
  // A value of 1 is active high, -1 active low and 0 means no such pin. The first pass looks for
  // the wanted polarity and the second takes any non-zero value. For -1, 1, 1 active high gives
  // index 1 and active low index 0; for 0, -1, 0 active high finds nothing at first and then
  // settles for index 1.
  const chain_case cases[] = {
      {{0, -1, 0}, 1, 1, 1},   // only the other polarity: second pass
      {{0, -1, 0}, 1, 0, 1},
      {{0, 0, 0}, 1, 1, -1},
      {{0, 0, 0}, 1, 0, -1},
      {{-1, 1, 1}, 1, 1, 1},   // first pass wants the polarity
      {{-1, 1, 1}, 1, 0, 0},
      {{0, -1, 0}, 0, 1, -1},  // the reset values are all 0
  };
  for (const chain_case &c : cases) {
    // The vector gets its full size before the links are made, so the addresses stored in
    // next_in_group stay valid.
    std::vector<library_gate> chain(c.set_values.size());
    for (size_t i = 0; i < chain.size(); i++) {
      chain[i].set_value = c.set_values[i];
      chain[i].reset_value = 0;
      chain[i].next_in_group = i + 1 < chain.size() ? &chain[i + 1] : nullptr;
    }
    library_gate *found = library_gate_find_with_setreset(&chain[0], c.set, c.active_high);
    EXPECT_EQ(found, c.expected < 0 ? nullptr : &chain[c.expected]) << c.set << c.active_high;
    // Reset pins are read by the same rule.
    for (library_gate &gate : chain) std::swap(gate.set_value, gate.reset_value);
    // The values now sit in the reset fields, so asking for the opposite pin must give the same
    // index as before.
    found = library_gate_find_with_setreset(&chain[0], !c.set, c.active_high);
    EXPECT_EQ(found, c.expected < 0 ? nullptr : &chain[c.expected]) << c.set << c.active_high;
  }
  // An empty chain gives null rather than a failure.
  EXPECT_EQ(library_gate_find_with_setreset(nullptr, 1, 1), nullptr);
}

TEST_F(GatelibRecordDeathTest, ProtectedFunctionsSurviveTheReferenceReset) {
  bdd_handle nand = NAND(v(1), v(2));
  add_gate("nand2", 0, nand);
  gatelib_new_class(library->combinational_classes, "nand2", 0, nand, 2, 2, nullptr, 2.0f, nullptr, nullptr);
  // This wipes the counts of the whole manager, including what the gate and the class hold.
  // Protection must follow before anything else can reclaim the nodes. It takes one reference per
  // holder, so two frees succeed and the third aborts.
  bdd_reset_refs(mgr);
  gatelib_protect_bdds();
  bdd_free(mgr, nand);
  bdd_free(mgr, nand);
  EXPECT_EXIT(bdd_free(mgr, nand), testing::KilledBySignal(SIGABRT),
              "bdd_free: attempt to free node with zero references");
  // The gate and the class give theirs back when the library goes.
  bdd_take_reference(mgr, nand);
  // The two frees above used up the references of the gate and the class, so both are put back.
  // Without them, the release of the library would free a node at zero and abort.
  bdd_take_reference(mgr, nand);
}

TEST_F(GatelibRecordDeathTest, ProtectionCoversEveryListAndGroupMembers) {
  // Six functions of six different vertices (a complement shares its vertex).
  bdd_handle functions[] = {AND(v(1), v(2)), OR(v(1), v(2)), bdd_exclusive_or(mgr, v(1), v(2)),
                            AND(v(1), v(3)), OR(v(1), v(3)), AND(v(2), v(3))};
  gatelib_new_class(library->basic_classes, "b", 0, functions[0], 1, 1, nullptr, 1.0f, nullptr, nullptr);
  add_gate("m", 1, bdd_retain(mgr, functions[1]));
  gatelib_new_class(library->memory_classes, "mc", 1, functions[2], 2, 3, v(0), 1.0f, nullptr, nullptr);
  library_gate *leader = add_gate("c", 0, bdd_retain(mgr, functions[3]));
  gatelib_new_class(library->combinational_classes, "cc", 0, functions[4], 2, 2, nullptr, 1.0f, nullptr, nullptr);
  // A group member: reached only through its leader.
  library_gate *member = gatelib_find_gate("member", 0, 1);
  member->function = bdd_retain(mgr, functions[5]);
  // Creating the member appended it to all_gates. Taking it off again leaves the leader's
  // next_in_group as the only way to it, so its function is protected only if the chain is
  // followed.
  lsDelEnd(library->all_gates, nullptr);
  leader->next_in_group = member;
  // Each function now has a single holder: a class that took its own reference, or a gate that was
  // given a retained one.
  for (bdd_handle f : functions) bdd_free(mgr, f);
  bdd_reset_refs(mgr);
  gatelib_protect_bdds();
  // One free per function must succeed, which shows that each holder was reached. The loop below
  // shows that none was counted twice, since a second free aborts.
  for (bdd_handle f : functions) bdd_free(mgr, f);
  for (bdd_handle f : functions) {
    EXPECT_EXIT(bdd_free(mgr, f), testing::KilledBySignal(SIGABRT), "zero references");
    bdd_take_reference(mgr, f);  // for the release of the library
  }
}

TEST_F(GatelibRecordDeathTest, FreeingTheLibraryGivesBackItsReferences) {
  bdd_handle f = AND(v(1), v(2));
  add_gate("and2", 0, bdd_retain(mgr, f));
  gatelib_new_class(library->combinational_classes, "and2", 0, f, 2, 2, nullptr, 2.0f, nullptr, nullptr);
  gatelib_free();
  EXPECT_EQ(kvn_gate_library, nullptr);
  // f had three references: the caller's, the gate's and the class's. Releasing the library gives
  // back two, so this free takes the last one and the next aborts.
  bdd_free(mgr, f);
  EXPECT_EXIT(bdd_free(mgr, f), testing::KilledBySignal(SIGABRT), "zero references");
}

TEST_F(GatelibRecordDeathTest, SecondLibraryIsAnInternalError) {
  // The fixture's library is still in place, so this call hits the limit of one. It ends the
  // process with code 1 instead of returning null, and the matcher compares the whole of stderr,
  // not just a part.
  EXPECT_EXIT(gatelib_new(mgr, kvn_bdd_aux_vars), testing::ExitedWithCode(1),
              testing::Eq(std::string("*** INTERNAL ERROR: Sorry, you must free the library before creating a new one\n")));
}

}  // namespace
