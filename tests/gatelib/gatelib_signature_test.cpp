// Signatures: variables, unate phases, symmetry classes (plain and through
// inversions, binate members, the feedback variable alone), the limit of 19
// variables and the symmetry listing.
#include <cstdio>
#include <string>
#include <vector>

#include "gatelib_test_support.h"

namespace {

using gatelibtest::GatelibTest;
using gatelibtest::read_genlib;

// Reads gates from library text and checks the signatures they carry, or makes signatures straight
// from a function. Signatures from the first way belong to the gate and go with the library; those
// from gatelib_signature are freed by the test.
class GatelibSignatureTest : public GatelibTest {
 protected:
  // The phase row and the class rows as printed by the cube routines.
  std::string rows(const gate_signature *signature) {
    // The cube routines work at a pushed size, here one field per variable. The pop below must
    // match this push, or later cube work would run at the wrong size.
    kvn_cube_push(signature->count);
    testing::internal::CaptureStderr();
    // In the phase row, 1 is a positive variable, 0 a negative one and - a binate one. In a class
    // row, - marks a variable outside the class.
    kvn_cube_print_row(signature->phases, signature->count);
    std::fputs("|", stderr);
    for (int c = 0; c < signature->symmetry_classes->count; c++) {
      const sf_word *cube = sf_get(signature->symmetry_classes, c);
      EXPECT_TRUE(set_is_active(cube));
      kvn_cube_print_row(cube, signature->count);
      std::fputs(" ", stderr);
    }
    std::string text = testing::internal::GetCapturedStderr();
    kvn_cube_pop();
    return text;
  }
  // The pointer returned stays valid only until gatelib_free, so callers finish with it before
  // they replace the library.
  const gate_signature *signature_of(const char *genlib, const char *name, int memory) {
    read_genlib(genlib);
    library_gate *g = gate_named(name, memory);
    EXPECT_NE(g, nullptr);
    return g->signature;
  }
};

TEST_F(GatelibSignatureTest, LatchSignaturesWithAndWithoutFeedback) {
  // The function is R' (S + Q) over the order Q, R, S, hence the phases 101. S and Q could be
  // swapped freely, but the feedback variable keeps a class of its own, which makes three classes
  // instead of two.
  const gate_signature *with = signature_of("LATCH rs 3 Q=!(R+!(S+Q)); SEQ Q Q ASYNCH\n", "rs", 1);
  EXPECT_EQ(with->count, 3);
  EXPECT_EQ(with->has_feedback, 1);
  EXPECT_EQ(with->feedback_index, 0);
  EXPECT_EQ(with->positive_count, 2);
  EXPECT_EQ(with->negative_count, 1);
  EXPECT_EQ(with->unate_count, 3);
  EXPECT_EQ(with->binate_count, 0);
  EXPECT_EQ(with->class_count, 3);
  EXPECT_EQ(with->unate_class_count, 3);
  EXPECT_EQ(rows(with), "101|1-- -1- --1 ");

  // A second library cannot be made while one exists. This also ends the use of the first
  // signature.
  gatelib_free();
  library = gatelib_new(mgr, kvn_bdd_aux_vars);
  // With ANY in place of the feedback name, Q is an ordinary input. It joins S in the class 1-1
  // and R stays alone, so the same function now has two classes.
  const gate_signature *without = signature_of("LATCH rs 3 Q=!(R+!(S+Q)); SEQ Q ANY ASYNCH\n", "rs", 1);
  EXPECT_EQ(without->has_feedback, 0);
  EXPECT_EQ(without->feedback_index, -1);
  EXPECT_EQ(without->class_count, 2);
  EXPECT_EQ(rows(without), "101|1-1 -1- ");
}

TEST_F(GatelibSignatureTest, SymmetryPlainThroughInversionsAndBinate) {
  struct signature_case {
    const char *function;
    std::string rows;
    int classes, unate_classes, binate_classes, binate;
  };
  // Each expected string is the phase row, a bar, then one row per class with a blank after each.
  // The counts follow in the order of the fields: for a*b+c, a and b share 11- and c has --1, so
  // there are two classes, both unate.
  const signature_case cases[] = {
      {"!(a*b*c)", "000|111 ", 1, 1, 0, 0},
      {"a*!b", "10|11 ", 1, 1, 0, 0},                  // symmetric through both inversions
      {"a*!b+!a*b", "--|00 ", 1, 0, 1, 2},             // binate members
      {"a*b+c", "111|11- --1 ", 2, 2, 0, 0},
      {"a+b*!b", "1-|1- -0 ", 2, 1, 1, 1},             // b is independent: binate field
      {"a*b+!a*c", "-11|0-- -1- --1 ", 3, 2, 1, 1},    // the multiplexer has no symmetry
  };
  for (const signature_case &c : cases) {
    gatelib_free();
    library = gatelib_new(mgr, kvn_bdd_aux_vars);
    const gate_signature *s = signature_of((std::string("GATE g 1 O=") + c.function + ";\n").c_str(), "g", 0);
    EXPECT_EQ(rows(s), c.rows) << c.function;
    EXPECT_EQ(s->class_count, c.classes) << c.function;
    EXPECT_EQ(s->unate_class_count, c.unate_classes) << c.function;
    EXPECT_EQ(s->binate_class_count, c.binate_classes) << c.function;
    EXPECT_EQ(s->binate_count, c.binate) << c.function;
  }
}

TEST_F(GatelibSignatureTest, FunctionSignatureFollowsTheSupportOrder) {
  // f reads v2 and v5 only. The expected order is asked from bdd_support_vars, so the test does
  // not depend on how the manager orders them.
  bdd_handle f = AND(v(5), NOT(v(2)));
  std::vector<bdd_handle> support;
  bdd_support_vars(mgr, f, support);
  gate_signature *s = gatelib_signature(f, v(5));
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->count, 2);
  EXPECT_EQ(s->variables[0], support[0]);
  EXPECT_EQ(s->variables[1], support[1]);
  // The variable array ends with a null entry after the last of its count variables.
  EXPECT_EQ(s->variables[2], nullptr);
  EXPECT_EQ(s->variables[s->feedback_index], v(5));
  gatelib_signature_free(s);
  s = gatelib_signature(f, v(7));  // a feedback variable f does not read
  EXPECT_EQ(s->has_feedback, 0);
  gatelib_signature_free(s);
  bdd_free(mgr, f);
}

TEST_F(GatelibSignatureTest, MoreThanNineteenVariablesHaveNoSignature) {
  bdd_handle f = bdd_retain(mgr, bdd_const_one(mgr));
  // The conjunction gains one variable per round, so k is its support size: k = 19 still gets a
  // signature and k = 20 gives null. The free below is then called with that null too.
  for (int k = 1; k <= 20; k++) {
    bdd_handle next = AND(f, v(k));
    bdd_free(mgr, f);
    f = next;
    gate_signature *s = gatelib_signature(f, nullptr);
    EXPECT_EQ(s != nullptr, k <= 19) << k;
    gatelib_signature_free(s);
  }
  bdd_free(mgr, f);
}

TEST_F(GatelibSignatureTest, SymmetryListing) {
  read_genlib("LATCH rs 3 Q=!(R+!(S+Q)); SEQ Q Q ASYNCH\n");
  library_gate *rs = gate_named("rs", 1);
  // The sum of products is captured from its own printer first, so the expected text holds only
  // the layout of the symmetry listing.
  testing::internal::CaptureStderr();
  bdd_print_sop(stderr, rs->function);
  std::string sop = testing::internal::GetCapturedStderr();
  testing::internal::CaptureStderr();
  gatelib_print_symmetry(rs->function, rs->signature);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\nSymmetry info for function: \n" + sop +
                " - unate  vars = 3 [2 positive, 1 negative]\n"
                "    101\n"
                " - binate vars = 0 \n"
                " - symmetry classes = 3 [3 unate, 0 binate]\n"
                "    [ 1] 1--\n"
                "    [ 2] -1-\n"
                "    [ 3] --1\n"
                " - secuential gate at $0");
  // The listing has to pop whatever cube size it pushed, leaving the stack empty as it was.
  EXPECT_EQ(kvn_cube_depth(), 0);
}

}  // namespace
