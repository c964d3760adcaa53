// Boolean matching: the filter, input phases and the complemented output,
// the pairing records, every 3-variable function against permuted and
// inverted copies of itself, and the gate and class searches.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "gatelib_test_support.h"

namespace {

using gatelibtest::GatelibTest;
using gatelibtest::read_genlib;

// The last item of a list.
void *lsLastItemOf(lsList list) {
  lsGeneric item = nullptr;
  lsLastItem(list, &item, LS_NH);
  return item;
}

class GatelibMatchTest : public GatelibTest {
 protected:
  // bm_match of f against g with signatures made for them.
  bm_match_result *match(bdd_handle f, bdd_handle g, int phase, int complement, bdd_handle fb_f = nullptr,
                         bdd_handle fb_g = nullptr) {
    gate_signature *sf = gatelib_signature(f, fb_f);
    gate_signature *sg = gatelib_signature(g, fb_g);
    bm_match_result *result = nullptr;
    int ok = bm_match(f, g, sf, sg, phase, complement, &result);
    EXPECT_EQ(ok != 0, result != nullptr);
    gatelib_signature_free(sf);
    gatelib_signature_free(sg);
    return result;
  }
  // The function of a truth table over v(first) ... v(first + n - 1):
  // bit r of `table` is the value at the row whose bit k is variable k.
  bdd_handle from_table(unsigned table, int n, int first) {
    bdd_handle f = bdd_retain(mgr, bdd_const_zero(mgr));
    for (unsigned row = 0; row < (1u << n); row++) {
      if (!((table >> row) & 1)) continue;
      bdd_handle cube = bdd_retain(mgr, bdd_const_one(mgr));
      for (int k = 0; k < n; k++) {
        bdd_handle literal = (row >> k) & 1 ? bdd_retain(mgr, v(first + k)) : NOT(v(first + k));
        bdd_handle next = AND(cube, literal);
        bdd_free(mgr, cube);
        bdd_free(mgr, literal);
        cube = next;
      }
      bdd_handle next = OR(f, cube);
      bdd_free(mgr, f);
      bdd_free(mgr, cube);
      f = next;
    }
    return f;
  }
  std::string phases(const bm_match_result *result, int n) {
    std::string text;
    for (int i = 0; i < n; i++) text += std::to_string(cube_pair(result->phases, i));
    return text;
  }
  // g with each variable of f's signature order replaced through the
  // pairing: equal to f (NOT f when complemented) for a sound match.
  bdd_handle substituted(bdd_handle f, bdd_handle g, const bm_match_result *result) {
    gate_signature *sf = gatelib_signature(f, nullptr);
    gate_signature *sg = gatelib_signature(g, nullptr);
    // Through fresh variables first, so no replacement feeds another.
    bdd_handle h = bdd_retain(mgr, g);
    for (int i = 0; i < sg->count; i++) {
      bdd_handle next = bdd_compose(mgr, h, sg->variables[i], v(30 + i));
      bdd_free(mgr, h);
      h = next;
    }
    for (int i = 0; i < sf->count; i++) {
      int j = result->partner_in_second[i];
      bdd_handle literal = cube_pair(result->phases, i) == 2 ? bdd_retain(mgr, sf->variables[i]) : NOT(sf->variables[i]);
      bdd_handle next = bdd_compose(mgr, h, v(30 + j), literal);
      bdd_free(mgr, h);
      bdd_free(mgr, literal);
      h = next;
    }
    gatelib_signature_free(sf);
    gatelib_signature_free(sg);
    return h;
  }
};

TEST_F(GatelibMatchTest, NandAgainstNandAndNor) {
  bdd_handle f = NAND(v(1), v(2));
  bdd_handle nand = NAND(v(3), v(4));
  bdd_handle nor = NOR(v(3), v(4));
  bm_match_result *result = match(f, nand, 0, 0);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(phases(result, 2), "22");
  EXPECT_EQ(result->complemented, 0);
  bm_match_result_free(result);
  EXPECT_EQ(match(f, nor, 0, 0), nullptr);
  EXPECT_EQ(match(f, nor, 1, 0), nullptr);
  EXPECT_EQ(match(f, nor, 0, 1), nullptr);
  result = match(f, nor, 1, 1);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(phases(result, 2), "11");
  EXPECT_EQ(result->complemented, 1);
  bm_match_result_free(result);
  for (bdd_handle h : {f, nand, nor}) bdd_free(mgr, h);
}

TEST_F(GatelibMatchTest, InputPhaseNeedsThePhaseFlag) {
  bdd_handle f = AND(v(1), NOT(v(2)));
  bdd_handle and2 = AND(v(3), v(4));
  EXPECT_EQ(match(f, and2, 0, 0), nullptr);  // the filter: 1 positive, 1 negative against 2 positive
  bm_match_result *result = match(f, and2, 1, 0);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(phases(result, 2), "21");
  bm_match_result_free(result);
  bdd_free(mgr, f);
  bdd_free(mgr, and2);
}

TEST_F(GatelibMatchTest, PartnersOfANonSymmetricPermutedFunction) {
  // f over (v1, v2, v3) = v1 AND (v2 OR NOT v3); g is f with v1 -> w3,
  // v2 -> w1, v3 -> w2 (w_k = v(10 + k)), signature orders by support.
  bdd_handle f = AND(v(1), OR(v(2), NOT(v(3))));
  bdd_handle g = AND(v(13), OR(v(11), NOT(v(12))));
  gate_signature *sf = gatelib_signature(f, nullptr);
  gate_signature *sg = gatelib_signature(g, nullptr);
  bm_match_result *result = nullptr;
  ASSERT_EQ(bm_match(f, g, sf, sg, 0, 0, &result), 1);
  for (int i = 0; i < 3; i++) {
    bdd_handle x = sf->variables[i];
    bdd_handle y = sg->variables[result->partner_in_second[i]];
    int expected = x == v(1) ? 13 : x == v(2) ? 11 : 12;
    EXPECT_EQ(y, v(expected)) << i;
    EXPECT_EQ(result->partner_in_first[result->partner_in_second[i]], i);
    EXPECT_NE(result->paired_class[i], 0);
  }
  bm_match_result_free(result);
  gatelib_signature_free(sf);
  gatelib_signature_free(sg);
  bdd_free(mgr, f);
  bdd_free(mgr, g);
}

TEST_F(GatelibMatchTest, FeedbackMatchesOnlyFeedback) {
  // The C-element over (v0 feedback, v1, v2) against the majority function
  // without a feedback variable: the filter refuses.
  bdd_handle ab = AND(v(1), v(2));
  bdd_handle a_or_b = OR(v(1), v(2));
  bdd_handle hold = AND(a_or_b, v(0));
  bdd_handle c = OR(ab, hold);
  EXPECT_EQ(match(c, c, 1, 1, v(0), nullptr), nullptr);
  bm_match_result *result = match(c, c, 0, 0, v(0), v(0));
  ASSERT_NE(result, nullptr);
  gate_signature *s = gatelib_signature(c, v(0));
  EXPECT_EQ(result->partner_in_second[s->feedback_index], s->feedback_index);
  gatelib_signature_free(s);
  bm_match_result_free(result);
  for (bdd_handle h : {ab, a_or_b, hold, c}) bdd_free(mgr, h);
}

TEST_F(GatelibMatchTest, EveryMatchOfThreeVariableFunctionsIsSound) {
  std::mt19937 random(12345);
  for (unsigned table = 0; table < 256; table++) {
    bdd_handle f = from_table(table, 3, 1);
    for (int trial = 0; trial < 5; trial++) {
      // g: f with x_k -> w_perm[k] (inverted when the phase bit is set),
      // complemented at random; the first trial is f itself on w.
      int perm[3] = {0, 1, 2};
      if (trial > 0) std::shuffle(perm, perm + 3, random);
      unsigned flips = trial > 0 ? random() % 8 : 0;
      bool complement = trial > 0 ? random() % 2 : false;
      bdd_handle g = complement ? NOT(f) : bdd_retain(mgr, f);
      for (int k = 0; k < 3; k++) {
        bdd_handle w = v(10 + perm[k]);
        bdd_handle literal = (flips >> k) & 1 ? NOT(w) : bdd_retain(mgr, w);
        bdd_handle next = bdd_compose(mgr, g, v(1 + k), literal);
        bdd_free(mgr, g);
        bdd_free(mgr, literal);
        g = next;
      }
      bm_match_result *result = match(f, g, 1, 1);
      if (trial == 0) {
        EXPECT_NE(result, nullptr) << "table " << table;
      }
      if (result != nullptr) {
        gate_signature *sf = gatelib_signature(f, nullptr);
        std::vector<int> seen(sf->count, 0);
        for (int i = 0; i < sf->count; i++) {
          ASSERT_GE(result->partner_in_second[i], 0);
          ASSERT_LT(result->partner_in_second[i], sf->count);
          seen[result->partner_in_second[i]]++;
        }
        for (int count : seen) EXPECT_EQ(count, 1) << table;
        bdd_handle h = substituted(f, g, result);
        bdd_handle expected = result->complemented ? NOT(f) : bdd_retain(mgr, f);
        EXPECT_EQ(h, expected) << "table " << table << " trial " << trial;
        bdd_free(mgr, h);
        bdd_free(mgr, expected);
        gatelib_signature_free(sf);
        bm_match_result_free(result);
      }
      bdd_free(mgr, g);
    }
    bdd_free(mgr, f);
  }
}

TEST_F(GatelibMatchTest, PairingOfTheFirstBranchIsKeptInTheSecond) {
  // f = x2 !x3 + !x1 !x2 x3 against its copy with x1, x2, x3 on w1, w2, w0.
  // With x1 = 0 both pairings of the symmetric x2, x3 match (an XOR); the
  // first found (x2 with w0) is followed with x1 = 1, where only the other
  // one holds: the expansion does not go back, so there is no match.
  auto build = [&](bdd_handle a, bdd_handle b, bdd_handle c) {
    bdd_handle not_c = NOT(c), not_a = NOT(a), not_b = NOT(b);
    bdd_handle left = AND(b, not_c);
    bdd_handle ab = AND(not_a, not_b);
    bdd_handle right = AND(ab, c);
    bdd_handle sum = OR(left, right);
    for (bdd_handle h : {not_c, not_a, not_b, left, ab, right}) bdd_free(mgr, h);
    return sum;
  };
  bdd_handle f = build(v(1), v(2), v(3));
  bdd_handle g = build(v(11), v(12), v(10));
  EXPECT_EQ(match(f, g, 1, 1), nullptr);
  bdd_free(mgr, f);
  bdd_free(mgr, g);
}

TEST_F(GatelibMatchTest, FailedAttemptsForgetThePairingsMadeBelowThem) {
  // A copy of f with its variables renamed (v1 -> v10, v2 -> v13, v3 -> v11,
  // v4 -> v12). Pairings left behind by a failed attempt (not only by a
  // half match) would be followed later and run the expansion out of
  // variables (an abort).
  bdd_handle f = from_table(0xae61, 4, 1);
  bdd_handle g = bdd_retain(mgr, f);
  const int renamed[4] = {10, 13, 11, 12};
  for (int k = 0; k < 4; k++) {
    bdd_handle next = bdd_compose(mgr, g, v(1 + k), v(renamed[k]));
    bdd_free(mgr, g);
    g = next;
  }
  bm_match_result *result = match(f, g, 0, 0);
  ASSERT_NE(result, nullptr);
  bdd_handle h = substituted(f, g, result);
  EXPECT_EQ(h, f);
  bm_match_result_free(result);
  for (bdd_handle x : {f, g, h}) bdd_free(mgr, x);
}

TEST_F(GatelibMatchTest, BestGateIsTheCheapestThenTheFirst) {
  read_genlib(
      "GATE nand_a 3 O=!(a*b);\nGATE nand_b 2 O=!(x*y);\nGATE nand_c 2 O=!(p*q);\n"
      "GATE and2 1 O=a*b;\nGATE inv 1 O=!a;\n");
  bdd_handle f = NAND(v(7), v(8));
  bm_match_result *result = nullptr;
  library_gate *best = gatelib_best_combinational_gate(f, 0, 0, &result);
  ASSERT_NE(best, nullptr);
  EXPECT_EQ(best->name, "nand_b");
  EXPECT_NE(result, nullptr);
  bm_match_result_free(result);
  // With the complemented output the AND is cheaper.
  EXPECT_EQ(gatelib_best_combinational_gate(f, 1, 1, nullptr)->name, "and2");
  // Inactive gates are passed over.
  library_gate_set_active(gate_named("nand_b"), 0);
  EXPECT_EQ(gatelib_best_combinational_gate(f, 0, 0, nullptr)->name, "nand_c");
  // No gate of that support.
  bdd_handle three = AND(f, v(9));
  EXPECT_EQ(gatelib_best_combinational_gate(three, 1, 1, &result), nullptr);
  EXPECT_EQ(result, nullptr);
  bdd_free(mgr, three);
  bdd_free(mgr, f);
  // A function of more than 19 variables has no signature: no match, no end.
  bdd_handle wide = bdd_retain(mgr, bdd_const_one(mgr));
  for (int k = 1; k <= 20; k++) {
    bdd_handle next = AND(wide, v(k));
    bdd_free(mgr, wide);
    wide = next;
  }
  EXPECT_EQ(gatelib_best_combinational_gate(wide, 1, 1, &result), nullptr);
  EXPECT_EQ(gatelib_find_matching_gate(wide, nullptr, 1), nullptr);
  EXPECT_EQ(gatelib_best_memory_gate(wide, v(1), 1, 1, &result), nullptr);
  bdd_free(mgr, wide);
}

TEST_F(GatelibMatchTest, GatePartnersWireTheGatePinsToTheFunction) {
  // The gate goes first: partner_in_first[position of f] is the gate pin.
  read_genlib("GATE aoi 3 O=!(a*b+c);\n");
  bdd_handle ab = AND(v(20), v(22));
  bdd_handle sum = OR(ab, v(21));
  bdd_handle f = NOT(sum);  // c is v21, a and b are v20 and v22
  bm_match_result *result = nullptr;
  library_gate *aoi = gatelib_best_combinational_gate(f, 0, 0, &result);
  ASSERT_NE(aoi, nullptr);
  gate_signature *sf = gatelib_signature(f, nullptr);
  for (int k = 0; k < 3; k++) {
    int pin = result->partner_in_first[k] + 1;  // gate signature position p is pin p + 1
    bool is_c = sf->variables[k] == v(21);
    EXPECT_EQ(aoi->pin_names[pin] == "c", is_c) << k;
    EXPECT_EQ(result->partner_in_second[result->partner_in_first[k]], k);
  }
  gatelib_signature_free(sf);
  bm_match_result_free(result);
  for (bdd_handle h : {ab, sum, f}) bdd_free(mgr, h);
}

TEST_F(GatelibMatchTest, MemoryGatesAndTheMappersChoice) {
  read_genlib(
      "GATE maj 4 O=a*b+c*(a+b);\n"
      "LATCH c2 5 C=a*b+C*(a+b); SEQ C C ASYNCH\nLATCH cheap 3 Q=x*y+Q*(x+y); SEQ Q Q ASYNCH\n");
  bdd_handle ab = AND(v(30), v(31));
  bdd_handle a_or_b = OR(v(30), v(31));
  bdd_handle hold = AND(a_or_b, v(32));
  bdd_handle c = OR(ab, hold);
  bm_match_result *result = nullptr;
  EXPECT_EQ(gatelib_best_memory_gate(c, v(32), 0, 0, &result)->name, "cheap");
  bm_match_result_free(result);
  EXPECT_EQ(gatelib_match_function_either_phase(c, v(32), 0, nullptr)->name, "cheap");
  EXPECT_EQ(gatelib_match_function_either_phase(c, nullptr, 0, nullptr)->name, "maj");
  gatelib_set_memory_gates_active(0);
  EXPECT_EQ(gatelib_match_function_either_phase(c, v(32), 0, nullptr), nullptr);
  EXPECT_EQ(gatelib_match_function_either_phase(c, v(32), 1, &result)->name, "maj");
  bm_match_result_free(result);
  for (bdd_handle h : {ab, a_or_b, hold, c}) bdd_free(mgr, h);
}

TEST_F(GatelibMatchTest, MatchingClass) {
  read_genlib(
      "GATE and2 3 O=a*b;\nGATE nor2 2 O=!(a+b);\nGATE or2 2 O=a+b;\nGATE maj 4 O=a*b+c*(a+b);\n"
      "LATCH c2 5 C=a*b+C*(a+b); SEQ C C ASYNCH\n");
  auto add_class = [&](lsList list, library_gate *g) {
    gatelib_new_class(list, g->name.c_str(), g->kind, g->function, g->fanin, g->support, g->feedback_variable,
                      g->area, g, nullptr);
  };
  add_class(library->combinational_classes, gate_named("and2"));
  add_class(library->combinational_classes, gate_named("or2"));
  add_class(library->combinational_classes, gate_named("nor2"));
  add_class(library->memory_classes, gate_named("c2", 1));
  // Without feedback: the last matching class (all three match a NAND).
  bdd_handle nand = NAND(v(5), v(6));
  EXPECT_EQ(gatelib_find_matching_gate(nand, nullptr, 0)->name, "nor2");
  // With a feedback variable f does not read: combinational only when asked.
  EXPECT_EQ(gatelib_find_matching_gate(nand, v(7), 0), nullptr);
  EXPECT_EQ(gatelib_find_matching_gate(nand, v(7), 1)->name, "and2");
  // A C-element function: the memory class, unless a combinational class
  // of strictly smaller area matches too.
  bdd_handle ab = AND(v(5), v(6));
  bdd_handle a_or_b = OR(v(5), v(6));
  bdd_handle hold = AND(a_or_b, v(7));
  bdd_handle c = OR(ab, hold);
  EXPECT_EQ(gatelib_find_matching_gate(c, v(7), 1)->name, "c2");
  add_class(library->combinational_classes, gate_named("maj"));
  EXPECT_EQ(gatelib_find_matching_gate(c, v(7), 1)->name, "maj");
  EXPECT_EQ(gatelib_find_matching_gate(c, v(7), 0)->name, "c2");
  static_cast<gate_class *>(lsLastItemOf(library->combinational_classes))->area = 5.0f;
  EXPECT_EQ(gatelib_find_matching_gate(c, v(7), 1)->name, "c2");
  for (bdd_handle h : {nand, ab, a_or_b, hold, c}) bdd_free(mgr, h);
}

}  // namespace
