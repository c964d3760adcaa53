// The per-signal decomposition search: the steps and their progress lines
// on a C-element, the old list kept when the last inserted signal changes
// nothing, the self-dependent complex gates, -mc and -ed, the ranking with
// its area losses, and the collapsed forms of a gate input.
#include "dec_fixture.h"

namespace {

// c follows whichever of a and b was chosen at p0: c = a + b.
const char *kSearchOrcText =
    ".model orc\n.inputs a b\n.outputs c\n.graph\np0 a+ b+\na+ c+/1\nc+/1 a-\na- c-/1\nc-/1 p0\n"
    "b+ c+/2\nc+/2 b-\nb- c-/2\nc-/2 p0\n.marking { p0 }\n.end\n";

class DecSearchTest : public DecTest {
 protected:
  void SetUp() override {
    DecTest::SetUp();
    kvn_opt_decompose = 1;
    kvn_opts.stm = true;
    kvn_opts.tm_on = true;
    builtin_library();
  }
  void TearDown() override {
    if (system != nullptr) {
      dec_signal_nodes_free(system);
      for (astg_signal *signal : items_of<astg_signal *>(system->signals)) {
        if (signal->gate_solutions != nullptr) lsDestroy(signal->gate_solutions, dec_solution_free);
        signal->gate_solutions = nullptr;
      }
    }
    kvn_opt_decompose = 0;
    DecTest::TearDown();
  }
  void open(const char *text) {
    system = encoded_ts(text);
    dec_init();
    dec_signal_nodes_new(system);
  }
  bdd_handle var(const char *name) { return signal_var(system, signal_named(system, name)); }
  // dec_solutions_for_signal at debug level 2, with its progress lines.
  int search(const char *name, astg_signal *last, std::string *err) {
    kvn_opts.debug = 2;
    testing::internal::CaptureStderr();
    const int result = dec_solutions_for_signal(system, signal_named(system, name), last);
    *err = testing::internal::GetCapturedStderr();
    kvn_opts.debug = 0;
    return result;
  }
  std::vector<dec_solution *> solutions(const char *name) {
    return items_of<dec_solution *>(signal_named(system, name)->gate_solutions);
  }
  ts *system = nullptr;
};

// The complex gate a b + c (a + b) is matched by the C-element, so no
// Boolean step runs and the filter finds a complete implementable
// solution; the complex gate reads c and goes, the C-element of a and b
// stays.
TEST_F(DecSearchTest, CElementStepsAndProgressLines) {
  open(kCelemText);
  std::string err;
  EXPECT_EQ(search("c", nullptr, &err), 1);
  EXPECT_EQ(err,
            "|>     Calculating solutions for signal c ...\n"
            "|>     Calculating complex gates...\n"
            "|>     1 complex gates obtained\n"
            "|>     Calculating monotonous covers...\n"
            "|>     1 MC decompositions obtained\n"
            "|>     2 different decompositions remain\n"
            "|>     SIP table: hit = 0, miss = 0\n"
            "|>     2 decompositions evaluated\n"
            "|>     1 valid decompositions remain\n");
  const std::vector<dec_solution *> left = solutions("c");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]->kind, 2);
  EXPECT_EQ(left[0]->gate_class, dec_class_c_element);
  EXPECT_EQ(left[0]->inputs[0], var("a"));
  EXPECT_EQ(left[0]->inputs[1], var("b"));
  EXPECT_EQ(left[0]->area_loss, 0.0f);
}

// Without monotonic covers only the self-dependent complex gate is left:
// it stays.
TEST_F(DecSearchTest, SelfDependentComplexGateStaysWhenAlone) {
  kvn_opts.mcd = 0;
  open(kCelemText);
  std::string err;
  EXPECT_EQ(search("c", nullptr, &err), 1);
  const std::vector<dec_solution *> left = solutions("c");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]->kind, 0);
  EXPECT_EQ(err.find("MC decompositions"), std::string::npos);
}

// In c2.g b and c both follow a: a new signal read by neither complex gate
// changes nothing for b, and the SIP table is never opened.
TEST_F(DecSearchTest, OldListStaysWhenTheLastSignalChangesNothing) {
  open(kC2Text);
  std::string err;
  EXPECT_EQ(search("b", nullptr, &err), 1);
  lsList first = signal_named(system, "b")->gate_solutions;
  const std::vector<dec_solution *> old = solutions("b");
  EXPECT_EQ(search("b", signal_named(system, "c"), &err), 1);
  EXPECT_EQ(err,
            "|>     Calculating solutions for signal b ...\n"
            "|>     Calculating complex gates...\n"
            "|>     No changes.\n");
  EXPECT_EQ(signal_named(system, "b")->gate_solutions, first);
  EXPECT_EQ(solutions("b"), old);
  EXPECT_EQ(search("b", signal_named(system, "a"), &err), 1);
  EXPECT_NE(err.find("SIP table: hit"), std::string::npos);
  EXPECT_EQ(search("b", nullptr, &err), 1);
  EXPECT_NE(err.find("SIP table: hit"), std::string::npos);
}

// -mc: complex gates and monotonic covers only, nothing filtered, nothing
// collapsed. -ed raises -mcd for the rest of the run.
TEST_F(DecSearchTest, OptionsNarrowAndWidenTheSearch) {
  kvn_opts.stm = false;
  kvn_opts.mc = true;
  open(kCelemText);
  std::string err;
  search("c", nullptr, &err);
  EXPECT_EQ(err.find("OR decompositions"), std::string::npos);
  EXPECT_EQ(err.find("algebraic"), std::string::npos);
  EXPECT_EQ(err.find("boolean"), std::string::npos);
  EXPECT_EQ(err.find("collapsed"), std::string::npos);
  EXPECT_NE(err.find("MC decompositions obtained"), std::string::npos);
  kvn_opts.mc = false;
  kvn_opts.ed = true;
  search("c", nullptr, &err);
  EXPECT_EQ(kvn_opts.mcd, 999999);
}

// A library without NAND and OR classes gets no OR decomposition (and,
// mapped, no gate for c = a + b).
TEST_F(DecSearchTest, NoOrDecompositionWithoutItsClass) {
  gatelib_free();
  library = gatelib_new(kvn_bdd_mgr, kvn_bdd_aux_vars);
  add_class(library->combinational_classes, "buf", 0, buffer_fn(), 1, 1.0f);
  kvn_opts.stm = false;
  open(kSearchOrcText);
  std::string err;
  EXPECT_EQ(search("c", nullptr, &err), 0);
  EXPECT_NE(err.find("|>     Calculating OR decompositions...\n|>     0 OR decompositions obtained\n"),
            std::string::npos);
}

// The list is ranked and every solution knows how much larger it is than
// the best.
TEST_F(DecSearchTest, RankedListCarriesAreaLosses) {
  kvn_opts.stm = false;
  kvn_opts.ed = true;
  open(kCelemText);
  std::string err;
  search("c", nullptr, &err);
  const std::vector<dec_solution *> left = solutions("c");
  ASSERT_GE(left.size(), 2u);
  for (size_t k = 0; k < left.size(); ++k) {
    EXPECT_EQ(left[k]->area_loss, left[0]->area - left[k]->area) << k;
    if (k > 0) {
      EXPECT_LE(dec_solution_rank_compare(left[k - 1], left[k]), 0) << k;
    }
    EXPECT_EQ(dec_solution_valid(left[k]), 1) << k;
  }
}

// The collapsed form of input 0 of a gate over (a b, c): the inner
// function a b, the outer one the gate over $1 and c, turned negative
// unate in $1; a binate gate keeps the inner function when it covers more
// than half of the assignments.
TEST_F(DecSearchTest, CollapsedFormIsTurnedNegativeUnate) {
  gatelib_free();
  library = gatelib_new(kvn_bdd_mgr, kvn_bdd_aux_vars);
  gate_class *nand2 = add_class(library->combinational_classes, "nand2", 0, nand_fn(), 2, 2.0f);
  gate_class *and2 = add_class(library->combinational_classes, "and2", 0, and_fn(), 2, 2.0f);
  gate_class *xor2 =
      add_class(library->combinational_classes, "xor2", 0, bdd_exclusive_or(kvn_bdd_mgr, pin(1), pin(2)), 2, 2.0f);
  open(kC2Text);
  astg_signal *b = signal_named(system, "b");
  bdd_handle a = var("a"), c = var("c"), x = pin(1);
  bdd_handle ab = AND(a, var("b")), a_or_b = OR(a, var("b"));
  struct row {
    gate_class *cls;
    bdd_handle first;
    int input;
    bdd_handle inner, outer;
  };
  const std::vector<row> rows = {
      {nand2, ab, 0, ab, NOT(AND(x, c))},
      {nand2, ab, 1, ab, NOT(AND(c, x))},
      {and2, ab, 0, NOT(ab), AND(NOT(x), c)},
      {xor2, ab, 0, NOT(ab), hold(bdd_exclusive_or(kvn_bdd_mgr, NOT(x), c))},
      {xor2, a_or_b, 0, a_or_b, hold(bdd_exclusive_or(kvn_bdd_mgr, x, c))},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.cls->name + " " + std::to_string(r.input));
    std::vector<bdd_handle> inputs = {r.first, c};
    if (r.input == 1) std::swap(inputs[0], inputs[1]);
    dec_solution *s = dec_solution_from_gate(system, b, r.cls, inputs.data(), nullptr);
    s->kind = 3;
    dec_solution *n = dec_collapse_solution(s, r.input);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->collapsed, 1);
    EXPECT_EQ(n->kind, 3);
    EXPECT_EQ(n->gate_class, nullptr);
    EXPECT_EQ(n->function, s->function);
    EXPECT_EQ(n->inputs[0], r.inner);
    EXPECT_EQ(n->inputs[1], r.outer);
    dec_solution_free(n);
    dec_solution_free(s);
  }
  // An outer function that is a single literal is no decomposition.
  bdd_handle inputs[2] = {ab, bdd_const_one(kvn_bdd_mgr)};
  dec_solution *s = dec_solution_from_gate(system, b, and2, inputs, nullptr);
  EXPECT_EQ(dec_collapse_solution(s, 0), nullptr);
  dec_solution_free(s);
}

}  // namespace
