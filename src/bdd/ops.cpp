// Core operations: the recursive if-then-else with normalisation of
// complemented and constant arguments, the specialised conjunction,
// equivalence and disjointness-witness recursions it delegates to, and the
// nine top-level connectives. All four recursions share cache tag 0.
//
// Exports: bdd_if_then_else_rec, bdd_conjunction_rec, bdd_equivalence_rec,
// bdd_intersection_witness_rec, bdd_if_then_else, bdd_conjunction,
// bdd_negated_conjunction, bdd_disjunction, bdd_negated_disjunction,
// bdd_exclusive_or, bdd_equivalence, bdd_intersection_witness,
// bdd_implication_witness.
#include <utility>

#include "bdd/bdd_int.h"

namespace {

// Computes Boolean connectives on decision diagrams by splitting on the topmost variable of the
// operands, solving both cofactors and joining the halves with bdd_unique_node. The public
// functions check their arguments, call bdd_arm, run a recursion and pass its result through
// bdd_to_external. The connectives enter through if-then-else, which hands two-operand cases to
// conjunction or equivalence; the witness functions use their own recursion. Cache entries can be
// shared because every key (f, g, h) is read as "if f then g else h".
inline unsigned min_pos(unsigned a, unsigned b) { return a < b ? a : b; }

// Counts a temporary reference on an existing handle that a recursion hands back as its own
// result.
inline bdd_handle keep(bdd_handle f) {
  bdd_temp_inc(f);
  return f;
}

}  // namespace

bdd_handle bdd_conjunction_rec(bdd_mgr *mgr, bdd_handle f, bdd_handle g) {
  const bdd_handle one = mgr->one, zero = mgr->zero;
  if (bdd_is_terminal(f)) return f == one ? keep(g) : zero;
  if (bdd_is_terminal(g)) return g == one ? keep(f) : zero;
  if (bdd_vtx(f) == bdd_vtx(g)) return f == g ? keep(f) : zero;
  // Conjunction is commutative, so ordering the operands by word gives f AND g and g AND f one
  // cache entry. The words differ here, as equal vertices were handled above.
  if (bdd_word(f) > bdd_word(g)) std::swap(f, g);
  bdd_handle result;
  if (bdd_cache_lookup(mgr, 0, bdd_word(f), g, zero, &result)) return result;
  unsigned pf = bdd_top_pos(mgr, f), pg = bdd_top_pos(mgr, g);
  unsigned top = min_pos(pf, pg);
  bdd_handle f1 = f, f0 = f, g1 = g, g0 = g;
  // An operand whose top lies lower does not depend on the split variable, so both its cofactors
  // stay the operand itself. With pf = 2 and pg = 5, top is 2, f is split and g goes unchanged
  // into both calls.
  if (pf == top) f1 = bdd_then_of(f), f0 = bdd_else_of(f);
  if (pg == top) g1 = bdd_then_of(g), g0 = bdd_else_of(g);
  bdd_handle t = bdd_conjunction_rec(mgr, f1, g1);
  bdd_handle e = bdd_conjunction_rec(mgr, f0, g0);
  result = bdd_unique_node(mgr, mgr->pos_to_id[top], t, e);
  bdd_cache_insert(mgr, 0, bdd_word(f), g, zero, result);
  return result;
}

bdd_handle bdd_equivalence_rec(bdd_mgr *mgr, bdd_handle f, bdd_handle g) {
  const bdd_handle one = mgr->one;
  if (bdd_is_terminal(f)) {
    bdd_temp_inc(g);
    return f == one ? g : bdd_not(g);
  }
  if (bdd_is_terminal(g)) {
    bdd_temp_inc(f);
    return g == one ? f : bdd_not(f);
  }
  if (bdd_vtx(f) == bdd_vtx(g)) return f == g ? one : mgr->zero;
  if (bdd_word(f) > bdd_word(g)) std::swap(f, g);
  // Uses (f == NOT g) = NOT (f == g): the recursion and cache see only the regular g, and the flag
  // flips the result on return. The cached value must therefore stay the unflipped one.
  bool complemented = bdd_is_complemented(g);
  g = bdd_regular(g);
  bdd_handle result;
  if (bdd_cache_lookup(mgr, 0, bdd_word(f), g, bdd_not(g), &result)) return bdd_complement_if(result, complemented);
  unsigned pf = bdd_top_pos(mgr, f), pg = bdd_top_pos(mgr, g);
  unsigned top = min_pos(pf, pg);
  bdd_handle f1 = f, f0 = f, g1 = g, g0 = g;
  if (pf == top) f1 = bdd_then_of(f), f0 = bdd_else_of(f);
  if (pg == top) g1 = bdd_then_of(g), g0 = bdd_else_of(g);
  bdd_handle t = bdd_equivalence_rec(mgr, f1, g1);
  bdd_handle e = bdd_equivalence_rec(mgr, f0, g0);
  result = bdd_unique_node(mgr, mgr->pos_to_id[top], t, e);
  bdd_cache_insert(mgr, 0, bdd_word(f), g, bdd_not(g), result);
  return bdd_complement_if(result, complemented);
}

// Reduces the triple before any cache access: constants and repeated operands first, then
// delegation of two-operand forms, then complement normalisation. Only triples with three
// distinct, non-constant vertices reach the general split.
bdd_handle bdd_if_then_else_rec(bdd_mgr *mgr, bdd_handle f, bdd_handle g, bdd_handle h) {
  const bdd_handle one = mgr->one, zero = mgr->zero;
  if (bdd_is_terminal(f)) return keep(f == one ? g : h);
  // Inside the then-case f is true, so g = f becomes one and g = NOT f becomes zero; the next line
  // applies the mirror rule to h, where f is false.
  if (bdd_vtx(f) == bdd_vtx(g)) g = g == f ? one : zero;
  if (bdd_vtx(f) == bdd_vtx(h)) h = h == f ? zero : one;
  if (bdd_is_terminal(g)) {
    if (bdd_is_terminal(h)) {
      if (g == h) return keep(g);
      bdd_temp_inc(f);
      return g == one ? f : bdd_not(f);
    }
    if (g == zero) return bdd_conjunction_rec(mgr, bdd_not(f), h);
    // Here g is one, so the result is f OR h, obtained by De Morgan as NOT (NOT f AND NOT h).
    return bdd_not(bdd_conjunction_rec(mgr, bdd_not(f), bdd_not(h)));
  }
  if (bdd_vtx(g) == bdd_vtx(h)) {
    if (g == h) return keep(g);
    // The vertices match but the handles differ, so h is NOT g and the triple means f == g.
    return bdd_equivalence_rec(mgr, f, g);
  }
  if (bdd_is_terminal(h)) {
    if (h == zero) return bdd_conjunction_rec(mgr, f, g);
    // With h one the result is NOT f OR g, which is NOT (f AND NOT g).
    return bdd_not(bdd_conjunction_rec(mgr, f, bdd_not(g)));
  }
  // Swapping the branches makes f regular. This must precede the test on g, since the swap decides
  // which operand becomes g.
  if (bdd_is_complemented(f)) {
    f = bdd_not(f);
    std::swap(g, h);
  }
  bool complemented = false;
  // Negating both branches negates the result, so equivalent triples share one entry and the flag
  // restores the sign.
  if (bdd_is_complemented(g)) {
    g = bdd_not(g);
    h = bdd_not(h);
    complemented = true;
  }
  bdd_handle result;
  if (bdd_cache_lookup(mgr, 0, bdd_word(f), g, h, &result)) return bdd_complement_if(result, complemented);
  unsigned pf = bdd_top_pos(mgr, f), pg = bdd_top_pos(mgr, g), ph = bdd_top_pos(mgr, h);
  unsigned top = min_pos(pf, min_pos(pg, ph));
  bdd_handle f1 = f, f0 = f, g1 = g, g0 = g, h1 = h, h0 = h;
  if (pf == top) f1 = bdd_then_of(f), f0 = bdd_else_of(f);
  if (pg == top) g1 = bdd_then_of(g), g0 = bdd_else_of(g);
  if (ph == top) h1 = bdd_then_of(h), h0 = bdd_else_of(h);
  bdd_handle t = bdd_if_then_else_rec(mgr, f1, g1, h1);
  bdd_handle e = bdd_if_then_else_rec(mgr, f0, g0, h0);
  result = bdd_unique_node(mgr, mgr->pos_to_id[top], t, e);
  bdd_cache_insert(mgr, 0, bdd_word(f), g, h, result);
  return bdd_complement_if(result, complemented);
}

// Finds some function that implies f AND g, and is zero only when they are disjoint. It stops at
// the first non-zero half, then-branch first, and so may avoid building the full conjunction.
bdd_handle bdd_intersection_witness_rec(bdd_mgr *mgr, bdd_handle f, bdd_handle g) {
  const bdd_handle one = mgr->one, zero = mgr->zero;
  if (bdd_is_terminal(f)) return f == one ? keep(g) : zero;
  if (bdd_is_terminal(g)) return g == one ? keep(f) : zero;
  if (bdd_vtx(f) == bdd_vtx(g)) return f == g ? keep(f) : zero;
  if (bdd_word(f) > bdd_word(g)) std::swap(f, g);
  bdd_handle result;
  // A hit may be a full conjunction stored by bdd_conjunction_rec, which is also a valid witness.
  if (bdd_cache_lookup(mgr, 0, bdd_word(f), g, zero, &result)) return result;
  unsigned pf = bdd_top_pos(mgr, f), pg = bdd_top_pos(mgr, g);
  unsigned top = min_pos(pf, pg);
  int id = mgr->pos_to_id[top];
  bdd_handle f1 = f, f0 = f, g1 = g, g0 = g;
  if (pf == top) f1 = bdd_then_of(f), f0 = bdd_else_of(f);
  if (pg == top) g1 = bdd_then_of(g), g0 = bdd_else_of(g);
  bdd_handle w = bdd_intersection_witness_rec(mgr, f1, g1);
  if (w != zero) return bdd_unique_node(mgr, id, w, zero);
  w = bdd_intersection_witness_rec(mgr, f0, g0);
  if (w != zero) return bdd_unique_node(mgr, id, zero, w);
  // Only a zero outcome is stored, because it equals the conjunction. A non-zero witness may be
  // smaller than f AND g, and under this shared key would give bdd_conjunction_rec a wrong answer.
  bdd_cache_insert(mgr, 0, bdd_word(f), g, zero, zero);
  return zero;
}

// ---------------------------------------------------------------- top level

namespace {

inline bdd_handle top_ite(bdd_mgr *mgr, bdd_handle f, bdd_handle g, bdd_handle h, bool negate) {
  bdd_arm(mgr);
  return bdd_complement_if(bdd_to_external(bdd_if_then_else_rec(mgr, f, g, h)), negate);
}

}  // namespace

bdd_handle bdd_if_then_else(bdd_mgr *mgr, bdd_handle f, bdd_handle g, bdd_handle h) {
  if (!bdd_check3(f, g, h)) return nullptr;
  return top_ite(mgr, f, g, h, false);
}

bdd_handle bdd_conjunction(bdd_mgr *mgr, bdd_handle f, bdd_handle g) {
  if (!bdd_check2(f, g)) return nullptr;
  return top_ite(mgr, f, g, mgr->zero, false);
}

bdd_handle bdd_negated_conjunction(bdd_mgr *mgr, bdd_handle f, bdd_handle g) {
  if (!bdd_check2(f, g)) return nullptr;
  return top_ite(mgr, f, g, mgr->zero, true);
}

bdd_handle bdd_disjunction(bdd_mgr *mgr, bdd_handle f, bdd_handle g) {
  if (!bdd_check2(f, g)) return nullptr;
  return top_ite(mgr, f, mgr->one, g, false);
}

bdd_handle bdd_negated_disjunction(bdd_mgr *mgr, bdd_handle f, bdd_handle g) {
  if (!bdd_check2(f, g)) return nullptr;
  return top_ite(mgr, f, mgr->one, g, true);
}

bdd_handle bdd_exclusive_or(bdd_mgr *mgr, bdd_handle f, bdd_handle g) {
  if (!bdd_check2(f, g)) return nullptr;
  return top_ite(mgr, f, bdd_not(g), g, false);
}

bdd_handle bdd_equivalence(bdd_mgr *mgr, bdd_handle f, bdd_handle g) {
  if (!bdd_check2(f, g)) return nullptr;
  // Builds exclusive-or and complements it, as equivalence is its negation.
  return top_ite(mgr, f, bdd_not(g), g, true);
}

bdd_handle bdd_intersection_witness(bdd_mgr *mgr, bdd_handle f, bdd_handle g) {
  if (!bdd_check2(f, g)) return nullptr;
  bdd_arm(mgr);
  return bdd_to_external(bdd_intersection_witness_rec(mgr, f, g));
}

bdd_handle bdd_implication_witness(bdd_mgr *mgr, bdd_handle f, bdd_handle g) {
  if (!bdd_check2(f, g)) return nullptr;
  bdd_arm(mgr);
  // A witness of f AND NOT g is a case where f holds and g fails; zero means that f implies g.
  return bdd_to_external(bdd_intersection_witness_rec(mgr, f, bdd_not(g)));
}
