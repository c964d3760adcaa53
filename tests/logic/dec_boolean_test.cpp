// Boolean decomposition by Boolean relations: the once-per-run set-up and
// its errors, candidate evaluation and the canonical order of symmetric
// inputs, expansion, and whole searches (a NAND of a buffer, the C-element
// of a C-element, the count and the bound).
#include <set>

#include "dec_fixture.h"

namespace {

class DecBooleanTest : public DecTest {
 protected:
  void SetUp() override {
    DecTest::SetUp();
    dec_boolean_relation_free();
  }
  void TearDown() override {
    lsDestroy(made, dec_solution_free);
    dec_boolean_relation_free();
    DecTest::TearDown();
  }
  // The ts of the text with the built-in library and the relation state.
  void load(const char *text, const char *output_name) {
    system = encoded_ts(text);
    builtin_library();
    dec_init();
    dec_boolean_relation_init(2);
    output = signal_named(system, output_name);
    a = signal_var(system, signal_named(system, "a"));
    b = signal_var(system, signal_named(system, "b"));
  }
  gate_class *builtin_class(const char *name) {
    for (gate_class *cls : items_of<gate_class *>(dec_gate_classes))
      if (cls->name == name) return cls;
    ADD_FAILURE() << "no class " << name;
    return nullptr;
  }
  std::vector<dec_solution *> decompose(gate_class *cls, int count, float bound) {
    lsList list = lsCreate();
    dec_boolean_decompositions(system, output, cls, count, bound, list);
    std::vector<dec_solution *> found = items_of<dec_solution *>(list);
    for (dec_solution *s : found) lsNewEnd(made, s, LS_NH);
    lsDestroy(list, nullptr);
    return found;
  }
  // The solution's function gives the output's next value on every
  // reachable code.
  void expect_next_state(const dec_solution *s) {
    bdd_handle on = OR(syn_signal_region(system, output, syn_region::er, 0, true),
                       syn_signal_region(system, output, syn_region::qr, 0, true));
    bdd_handle unreachable = hold(syn_unreachable_codes(system));
    bdd_handle differ = hold(bdd_exclusive_or(mgr, s->function, on));
    EXPECT_EQ(AND(differ, NOT(unreachable)), bdd_const_zero(mgr));
  }

  ts *system = nullptr;
  astg_signal *output = nullptr;
  bdd_handle a = nullptr, b = nullptr;
  lsList made = lsCreate();
};

TEST_F(DecBooleanTest, InitAcceptsTwoVariablesOnceARun) {
  struct bad_case {
    int variables;
    const char *message;
  };
  for (const bad_case &bad : {bad_case{3, "Too many variables for Boolean Relations"},
                              bad_case{1, "Wrong number of variables for Boolean Relations"},
                              bad_case{0, "Wrong number of variables for Boolean Relations"}}) {
    logic_outcome outcome = logic_run_captured([&] { dec_boolean_relation_init(bad.variables); });
    EXPECT_EQ(outcome.status, 1) << bad.variables;
    EXPECT_NE(outcome.err.find(bad.message), std::string::npos) << outcome.err;
  }
  logic_outcome outcome = logic_run_captured([] {
    dec_boolean_relation_init(2);
    dec_boolean_relation_init(5);
    dec_boolean_relation_init(1);
  });
  EXPECT_EQ(outcome.status, -1);
  EXPECT_EQ(outcome.err, "");
}

TEST_F(DecBooleanTest, NandOfABufferTakesTheComplementTwice) {
  // b's next value is a, every code reachable: the relation asks for
  // NOT (v1 v2) where a is 1 and v1 v2 where it is 0.
  load(kBufText, "b");
  std::vector<dec_solution *> found = decompose(builtin_class("nand2"), 3, 100.0f);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]->gate_class, builtin_class("nand2"));
  EXPECT_EQ(found[0]->inputs[0], NOT(a));
  EXPECT_EQ(found[0]->inputs[1], NOT(a));
  EXPECT_EQ(found[0]->function, a);
  EXPECT_EQ(found[0]->kind, 6);
}

TEST_F(DecBooleanTest, CountAndBoundLimitTheSolutions) {
  load(kBufText, "b");
  EXPECT_TRUE(decompose(builtin_class("nand2"), 0, 100.0f).empty());
  // Every input costs at least the cost per function: a bound of 0 drops
  // every candidate.
  EXPECT_TRUE(decompose(builtin_class("nand2"), 3, 0.0f).empty());
}

TEST_F(DecBooleanTest, CElementOfACElementIsFoundOnce) {
  load(kCelemText, "c");
  gate_class *c_element = builtin_class("C-element");
  std::vector<dec_solution *> found = decompose(c_element, 5, 100.0f);
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(std::set<bdd_handle>({found[0]->inputs[0], found[0]->inputs[1]}), (std::set<bdd_handle>{a, b}));
  std::set<std::pair<bdd_handle, bdd_handle>> seen;
  for (dec_solution *s : found) {
    EXPECT_EQ(s->gate_class, c_element);
    expect_next_state(s);
    for (int i = 0; i < 2; ++i) {
      const int kind = bdd_kind(mgr, s->inputs[i]);
      EXPECT_TRUE(kind != 1 && kind != 2) << "no constant input";
    }
    EXPECT_TRUE(seen.insert({s->inputs[0], s->inputs[1]}).second) << "returned twice";
  }
}

// c rises after a, b and d rose and falls after a fell alone.
const char *kLateFallText =
    ".model late\n.inputs a b d\n.outputs c\n.graph\nc- b-\nc- d-\nb- a+\nd- a+\na+ b+\na+ d+\nb+ c+\n"
    "d+ c+\nc+ a-\na- c-\n.marking {<c-,b-> <c-,d->}\n.end\n";
// A C-element of three inputs.
const char *kCelem3Text =
    ".model celem3\n.inputs a b d\n.outputs c\n.graph\na+ c+\nb+ c+\nd+ c+\nc+ a- b- d-\na- c-\nb- c-\n"
    "d- c-\nc- a+ b+ d+\n.marking {<c-,a+> <c-,b+> <c-,d+>}\n.end\n";

struct memo_case {
  const char *text;
  const char *output;
};

class DecBooleanMemoTest : public DecBooleanTest, public testing::WithParamInterface<memo_case> {
 protected:
  void TearDown() override {
    dec_search_memos = true;
    DecBooleanTest::TearDown();
  }
};

// The searches with memos return what the plain searches return, in the
// same order, for every class of the built-in library and several counts.
TEST_P(DecBooleanMemoTest, MemosGiveThePlainSearchesSolutions) {
  system = encoded_ts(GetParam().text);
  builtin_library();
  dec_init();
  dec_boolean_relation_init(2);
  output = signal_named(system, GetParam().output);
  size_t total = 0;
  for (gate_class *cls : items_of<gate_class *>(dec_gate_classes)) {
    if (cls->fanin < 1 || cls->fanin > 2) continue;
    for (int count : {1, 5}) {
      dec_search_memos = false;
      std::vector<dec_solution *> plain = decompose(cls, count, 100.0f);
      dec_search_memos = true;
      std::vector<dec_solution *> fast = decompose(cls, count, 100.0f);
      ASSERT_EQ(plain.size(), fast.size()) << cls->name << " " << count;
      for (size_t i = 0; i < plain.size(); ++i) {
        EXPECT_EQ(plain[i]->gate_class, fast[i]->gate_class);
        EXPECT_EQ(plain[i]->inputs[0], fast[i]->inputs[0]) << cls->name << " " << i;
        EXPECT_EQ(plain[i]->inputs[1], fast[i]->inputs[1]) << cls->name << " " << i;
        EXPECT_EQ(plain[i]->function, fast[i]->function) << cls->name << " " << i;
      }
      total += plain.size();
    }
  }
  EXPECT_GT(total, 0u);
}

INSTANTIATE_TEST_SUITE_P(Stgs, DecBooleanMemoTest,
                         testing::Values(memo_case{kCelemText, "c"}, memo_case{kLateFallText, "c"},
                                         memo_case{kCelem3Text, "c"}, memo_case{kVmeText, "d"},
                                         memo_case{kVmeText, "lds"}, memo_case{kVmeText, "dtack"}));

TEST_F(DecBooleanTest, EvaluationPricesInputsAndMeasuresViolations) {
  load(kCelemText, "c");
  dec_boolean_relation_free();
  kvn_gate_library->cost_per_literal = 2.0f;
  kvn_gate_library->cost_per_function = 0.5f;
  dec_boolean_relation_init(2);
  bdd_handle c = signal_var(system, output);
  const int distinct[2] = {0, 1};
  // The relation: v1 = a, v2 = b.
  bdd_handle relation = AND(hold(bdd_equivalence(mgr, pin(1), a)), hold(bdd_equivalence(mgr, pin(2), b)));
  dec_relation_candidate *candidate = dec_relation_candidate_new(relation, relation, 2, 100.0f, distinct);
  candidate->function[0] = bdd_retain(mgr, a);
  candidate->function[1] = bdd_retain(mgr, OR(AND(a, b), AND(NOT(a), c)));
  dec_relation_candidate_evaluate(candidate);
  // The single literal counts 0 literals and costs one function.
  EXPECT_EQ(candidate->function[0], a);
  EXPECT_EQ(candidate->literals[0], 0);
  EXPECT_FLOAT_EQ(candidate->area[0], 0.5f);
  EXPECT_EQ(candidate->literals[1], 4);
  EXPECT_FLOAT_EQ(candidate->area[1], 8.5f);
  EXPECT_FLOAT_EQ(candidate->total_area, 9.0f);
  EXPECT_FLOAT_EQ(candidate->max_area, 8.5f);
  EXPECT_EQ(candidate->characteristic, AND(hold(bdd_equivalence(mgr, pin(1), a)),
                                           hold(bdd_equivalence(mgr, pin(2), candidate->function[1]))));
  // v2 follows a b + a' c instead of b: wrong where a is 0 and b and c
  // differ, with v1 and v2 as the candidate sets them.
  bdd_handle wrong = AND(NOT(a), hold(bdd_exclusive_or(mgr, b, c)));
  EXPECT_EQ(candidate->violations, AND(candidate->characteristic, wrong));
  EXPECT_DOUBLE_EQ(candidate->violation_fraction, 1.0 / 16.0);
  // A candidate that meets the relation has none.
  bdd_free(mgr, candidate->function[1]);
  candidate->function[1] = bdd_retain(mgr, b);
  dec_relation_candidate_evaluate(candidate);
  EXPECT_EQ(candidate->violations, bdd_const_zero(mgr));
  EXPECT_EQ(candidate->violation_fraction, 0.0);
  EXPECT_FLOAT_EQ(candidate->total_area, 1.0f);
  dec_relation_candidate_free(candidate);
}

TEST_F(DecBooleanTest, SymmetricInputsTakeTheCanonicalOrderWithTheRelation) {
  load(kCelemText, "c");
  const int symmetric[2] = {0, 0}, distinct[2] = {0, 1};
  bdd_handle relation = AND(hold(bdd_equivalence(mgr, pin(1), a)), pin(2));
  for (const int *symmetry : {symmetric, distinct}) {
    for (bool a_first : {true, false}) {
      dec_relation_candidate *candidate = dec_relation_candidate_new(relation, relation, 2, 100.0f, symmetry);
      candidate->function[0] = bdd_retain(mgr, a_first ? a : b);
      candidate->function[1] = bdd_retain(mgr, a_first ? b : a);
      dec_relation_candidate_order_inputs(candidate);
      const bool swapped = candidate->function[0] != (a_first ? a : b);
      if (symmetry == distinct) {
        EXPECT_FALSE(swapped);
      } else {
        EXPECT_LT(syn_compare_addresses(candidate->function[0], candidate->function[1]), 0);
      }
      EXPECT_EQ(candidate->relation,
                swapped ? hold(bdd_swap_vars(mgr, relation, pin(1), pin(2))) : relation);
      EXPECT_EQ(candidate->full_relation, relation);
      dec_relation_candidate_free(candidate);
    }
  }
}

TEST_F(DecBooleanTest, ExpansionMinimisesEachInputsProjection) {
  load(kCelemText, "c");
  const int distinct[2] = {0, 1};
  // v1 must be a; v2 must be 1 where a holds and is free elsewhere.
  bdd_handle relation = AND(hold(bdd_equivalence(mgr, pin(1), a)), OR(NOT(a), pin(2)));
  dec_relation_candidate *root = dec_relation_candidate_new(relation, relation, 2, 100.0f, distinct);
  lsList list = lsCreate();
  dec_relation_expand(root, list);
  std::vector<dec_relation_candidate *> found = items_of<dec_relation_candidate *>(list);
  ASSERT_FALSE(found.empty());
  for (dec_relation_candidate *c : found) {
    EXPECT_EQ(c->function[0], a);
    EXPECT_EQ(c->relation, relation);
    EXPECT_EQ(c->characteristic, nullptr) << "not evaluated";
    // Between a and 1.
    EXPECT_EQ(AND(a, NOT(c->function[1])), bdd_const_zero(mgr));
  }
  for (size_t i = 1; i < found.size(); ++i) EXPECT_LT(dec_relation_inputs_compare(found[i - 1], found[i]), 0);
  lsDestroy(list, dec_relation_candidate_free);
  dec_relation_candidate_free(root);
}

}  // namespace
