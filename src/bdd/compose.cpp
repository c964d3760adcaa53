// Composition (a variable replaced by a function; by a constant it is the
// cofactor by a literal), the generalised cofactor by a care function (null
// on don't-care branches), restriction inside a care function, and the
// exchange of two variables. All cache under tag 1 with their operation ids
// (100000 + id, 100, 500, 300000 + id, 400000 + 2 id + polarity).
//
// Exports: bdd_compose, bdd_compose_by_var, bdd_cofactor, bdd_cofactor_rec,
// bdd_cofactor_pair_rec,
// bdd_reduce_by_care, bdd_swap_vars.
#include "bdd/bdd_int.h"

namespace {

constexpr uintptr_t OP_COFACTOR = 100;
constexpr uintptr_t OP_RESTRICT = 500;

// Results of these recursions carry a temporary reference. A handle that already exists, such as a
// child or an argument, gets one here before it is returned or handed to bdd_unique_node, which
// takes over those of its two children.
inline bdd_handle keep(bdd_handle f) {
  bdd_temp_inc(f);
  return f;
}

inline unsigned upper_pos(bdd_mgr *mgr, bdd_handle f, bdd_handle g) {
  unsigned a = bdd_top_pos(mgr, f), b = bdd_top_pos(mgr, g);
  return a < b ? a : b;
}

// Composition of f by variable v (at position pv) with g; op = 100000 + id.
bdd_handle compose_rec(bdd_mgr *mgr, bdd_handle f, unsigned pv, bdd_handle g, uintptr_t op) {
  // f starts below v, so v cannot occur in it and f is its own composition.
  if (pv < bdd_top_pos(mgr, f)) return keep(f);
  // Composition commutes with complement, so the work and the cache key use the regular handle; f
  // and its complement share one entry, and the sign is put back on return.
  bool complemented = bdd_is_complemented(f);
  bdd_handle regular = bdd_regular(f);
  bdd_handle result;
  if (bdd_is_terminal(g)) {
    // The branches are taken from f itself, sign included, so this return needs no
    // bdd_complement_if.
    if (bdd_top_pos(mgr, f) == pv) return keep(g == mgr->one ? bdd_then_of(f) : bdd_else_of(f));
    if (bdd_cache_lookup(mgr, 1, op, regular, g, &result)) return bdd_complement_if(result, complemented);
    bdd_handle t = compose_rec(mgr, bdd_then_of(regular), pv, g, op);
    bdd_handle e = compose_rec(mgr, bdd_else_of(regular), pv, g, op);
    result = bdd_unique_node(mgr, bdd_vtx(f)->var_id, t, e);
  } else {
    if (bdd_cache_lookup(mgr, 1, op, regular, g, &result)) return bdd_complement_if(result, complemented);
    if (bdd_top_pos(mgr, f) == pv) {
      mgr->cache_nesting++;
      // f is v ? f1 : f0, so putting g for v gives if g then f1 else f0. The general if-then-else
      // is needed because g may depend on variables above or below v.
      result = bdd_if_then_else_rec(mgr, g, bdd_then_of(regular), bdd_else_of(regular));
      mgr->cache_nesting--;
    } else {
      // g may start above f, so both are split at the higher of the two tops. With f at 3, g at 1
      // and v at 5, the split is at 1: g is cofactored and f goes unchanged into both halves.
      unsigned top = upper_pos(mgr, regular, g);
      bdd_handle t = compose_rec(mgr, bdd_cof1(mgr, regular, top), pv, bdd_cof1(mgr, g, top), op);
      bdd_handle e = compose_rec(mgr, bdd_cof0(mgr, regular, top), pv, bdd_cof0(mgr, g, top), op);
      result = bdd_unique_node(mgr, mgr->pos_to_id[top], t, e);
    }
  }
  bdd_cache_insert(mgr, 1, op, regular, g, result);
  return bdd_complement_if(result, complemented);
}

// Restriction (restrict true) or generalised cofactor; null where c is zero.
bdd_handle care_rec(bdd_mgr *mgr, bdd_handle f, bdd_handle c, bool restrict) {
  // Null means that no care point lies in this branch, leaving the caller free to reuse the other
  // half.
  if (bdd_is_terminal(c)) return c == mgr->zero ? nullptr : keep(f);
  if (bdd_is_terminal(f)) return keep(f);
  unsigned pf = bdd_top_pos(mgr, f), pc = bdd_top_pos(mgr, c);
  // f does not depend on c's top variable, so that variable is quantified out of c (c1 or c0) to
  // keep it out of the result. For f = y and c = x + y with x on top, the reduced care function is
  // 1 and the result is y; the plain cofactor would give if x then y else 1.
  if (restrict && pc < pf) {
    mgr->cache_nesting++;
    bdd_handle reduced = bdd_if_then_else_rec(mgr, bdd_then_of(c), mgr->one, bdd_else_of(c));
    mgr->cache_nesting--;
    bdd_handle result = care_rec(mgr, f, reduced, true);
    // The reduced care function must stay referenced until the recursion that reads it is done.
    bdd_temp_dec(reduced);
    return result;
  }
  uintptr_t op = restrict ? OP_RESTRICT : OP_COFACTOR;
  bdd_handle result;
  if (bdd_cache_lookup(mgr, 1, op, f, c, &result)) return result;
  unsigned top = pf < pc ? pf : pc;
  bdd_handle high = care_rec(mgr, bdd_cof1(mgr, f, top), bdd_cof1(mgr, c, top), restrict);
  bdd_handle low = care_rec(mgr, bdd_cof0(mgr, f, top), bdd_cof0(mgr, c, top), restrict);
  // c is not zero here, so at least one of its halves is not zero and high and low cannot both be
  // null. Hence null is never put in the cache.
  if (!high)
    result = low;
  else if (!low)
    result = high;
  else
    result = bdd_unique_node(mgr, mgr->pos_to_id[top], high, low);
  bdd_cache_insert(mgr, 1, op, f, c, result);
  return result;
}

// The inner step of the exchange: if w then (a with w := p) else (b with w := p).
bdd_handle swap_inner(bdd_mgr *mgr, bdd_handle a, bdd_handle b, bdd_handle w, int p) {
  unsigned pw = bdd_top_pos(mgr, w);
  // These positions are taken before a and b are replaced below; the later test against pw relies
  // on the original tops.
  unsigned pa = bdd_top_pos(mgr, a), pb = bdd_top_pos(mgr, b);
  if (pa == pw) a = p ? bdd_then_of(a) : bdd_else_of(a);
  if (pb == pw) b = p ? bdd_then_of(b) : bdd_else_of(b);
  // With equal branches the choice on w disappears, but w may still occur deeper in a, so it is
  // fixed to p there.
  if (a == b) return bdd_compose_by_var(mgr, a, w, p ? mgr->one : mgr->zero);
  // Neither branch holds a variable above w any more, nor w itself, so a node for w can sit
  // directly on top of them.
  if (pa >= pw && pb >= pw) return bdd_unique_node(mgr, bdd_vtx(w)->var_id, keep(a), keep(b));
  // The key names both w and p, since the two values of p give different results: id 7 with p = 1
  // gives 400015.
  uintptr_t op = 400000 + 2 * static_cast<uintptr_t>(bdd_vtx(w)->var_id) + static_cast<uintptr_t>(p);
  bdd_handle result;
  if (bdd_cache_lookup(mgr, 1, op, a, b, &result)) return result;
  // At least one of a and b still starts above w, so this level lies above w and the recursion
  // moves down towards it.
  unsigned top = upper_pos(mgr, a, b);
  bdd_handle t = swap_inner(mgr, bdd_cof1(mgr, a, top), bdd_cof1(mgr, b, top), w, p);
  bdd_handle e = swap_inner(mgr, bdd_cof0(mgr, a, top), bdd_cof0(mgr, b, top), w, p);
  result = bdd_unique_node(mgr, mgr->pos_to_id[top], t, e);
  bdd_cache_insert(mgr, 1, op, a, b, result);
  return result;
}

bdd_handle swap_rec(bdd_mgr *mgr, bdd_handle f, bdd_handle u, bdd_handle w, uintptr_t op) {
  if (bdd_is_terminal(f)) return f;
  bdd_handle result;
  if (bdd_cache_lookup(mgr, 1, op, f, w, &result)) return result;
  unsigned pu = bdd_top_pos(mgr, u), pf = bdd_top_pos(mgr, f);
  int uid = bdd_vtx(u)->var_id;
  // f does not contain u, so the exchange only renames w to u: u is placed on top, choosing
  // between f with w = 1 and f with w = 0.
  if (pu < pf) {
    bdd_handle high = bdd_compose_by_var(mgr, f, w, mgr->one);
    bdd_handle low = bdd_compose_by_var(mgr, f, w, mgr->zero);
    result = bdd_unique_node(mgr, uid, high, low);
  } else if (pf < pu) {
    bdd_handle t = swap_rec(mgr, bdd_then_of(f), u, w, op);
    bdd_handle e = swap_rec(mgr, bdd_else_of(f), u, w, op);
    result = bdd_unique_node(mgr, bdd_vtx(f)->var_id, t, e);
  } else {
    // In the result u carries the old value of w, and w chooses between the old u branches. For f
    // = u and not w, f1 is not w and f0 is 0; p = 1 gives 0 and p = 0 gives w, so the result is w
    // and not u.
    bdd_handle f1 = bdd_then_of(f), f0 = bdd_else_of(f);
    bdd_handle t = swap_inner(mgr, f1, f0, w, 1);
    bdd_handle e = swap_inner(mgr, f1, f0, w, 0);
    result = bdd_unique_node(mgr, uid, t, e);
  }
  bdd_cache_insert(mgr, 1, op, f, w, result);
  return result;
}

}  // namespace

// Internal form, also used by the exchange in mid-operation: the result holds a temporary
// reference and is not made external. v must be a variable, as only its id and position are read.
bdd_handle bdd_compose_by_var(bdd_mgr *mgr, bdd_handle f, bdd_handle v, bdd_handle g) {
  uintptr_t op = 100000 + static_cast<uintptr_t>(bdd_vtx(v)->var_id);
  return compose_rec(mgr, f, bdd_top_pos(mgr, v), g, op);
}

bdd_handle bdd_compose(bdd_mgr *mgr, bdd_handle f, bdd_handle v, bdd_handle g) {
  if (!bdd_check3(f, v, g)) return nullptr;
  if (!bdd_is_pos_var(mgr, v)) {
    bdd_report_warning("bdd_compose: second argument is not a positive variable");
    // The caller gets f back with an external reference of its own, to be released like a computed
    // result.
    bdd_ext_inc(bdd_vtx(f));
    return f;
  }
  bdd_arm(mgr);
  return bdd_to_external(bdd_compose_by_var(mgr, f, v, g));
}

bdd_handle bdd_cofactor_rec(bdd_mgr *mgr, bdd_handle f, bdd_handle c) { return care_rec(mgr, f, c, false); }

// Finds the cofactors of f by v and by its complement in one walk. v must be a positive variable,
// because the then branch goes to high without a look at v's sign.
void bdd_cofactor_pair_rec(bdd_mgr *mgr, bdd_handle f, bdd_handle v, bdd_handle *high, bdd_handle *low) {
  const unsigned pv = bdd_top_pos(mgr, v);
  // A constant is given a position just below v, so it takes the independent case.
  const unsigned pf = bdd_is_terminal(f) ? pv + 1 : bdd_top_pos(mgr, f);
  if (pf > pv) {
    *high = keep(f);
    *low = keep(f);
    return;
  }
  if (pf == pv) {
    *high = keep(bdd_then_of(f));
    *low = keep(bdd_else_of(f));
    return;
  }
  // The keys are those of care_rec with a literal as care function, so either routine can reuse
  // the other's results. Both lookups run before any decision, and if just one hits, only the
  // missing half is computed.
  const bool known_high = bdd_cache_lookup(mgr, 1, OP_COFACTOR, f, v, high);
  const bool known_low = bdd_cache_lookup(mgr, 1, OP_COFACTOR, f, bdd_not(v), low);
  if (known_high && known_low) return;
  if (known_high) {
    *low = care_rec(mgr, f, bdd_not(v), false);
    return;
  }
  if (known_low) {
    *high = care_rec(mgr, f, v, false);
    return;
  }
  bdd_handle then_high, then_low, else_high, else_low;
  bdd_cofactor_pair_rec(mgr, bdd_then_of(f), v, &then_high, &then_low);
  bdd_cofactor_pair_rec(mgr, bdd_else_of(f), v, &else_high, &else_low);
  const int id = bdd_vtx(f)->var_id;
  *high = bdd_unique_node(mgr, id, then_high, else_high);
  *low = bdd_unique_node(mgr, id, then_low, else_low);
  bdd_cache_insert(mgr, 1, OP_COFACTOR, f, v, *high);
  bdd_cache_insert(mgr, 1, OP_COFACTOR, f, bdd_not(v), *low);
}

// The result agrees with f where c holds and is arbitrary elsewhere; unlike bdd_reduce_by_care, it
// may gain variables of c that f lacks.
bdd_handle bdd_cofactor(bdd_mgr *mgr, bdd_handle f, bdd_handle c) {
  if (!bdd_check2(f, c)) return nullptr;
  if (c == mgr->zero) {
    bdd_report_warning("bdd_cofactor: second argument is false");
    bdd_report_error("bdd_cofactor: second argument is false");
  }
  bdd_arm(mgr);
  return bdd_to_external(care_rec(mgr, f, c, false));
}

bdd_handle bdd_reduce_by_care(bdd_mgr *mgr, bdd_handle f, bdd_handle c) {
  if (!bdd_check2(f, c)) return nullptr;
  bdd_arm(mgr);
  bdd_handle result = care_rec(mgr, f, c, true);
  // Null arises only when c is zero: no point matters, and the constant zero serves as the answer.
  if (!result) return mgr->zero;
  return bdd_to_external(result);
}

bdd_handle bdd_swap_vars(bdd_mgr *mgr, bdd_handle f, bdd_handle g, bdd_handle h) {
  if (!bdd_check3(f, g, h)) return nullptr;
  if (!bdd_is_pos_var(mgr, g) || !bdd_is_pos_var(mgr, h)) {
    bdd_report_warning("bdd_swap_vars: second and third arguments are not both positive variables");
    bdd_ext_inc(bdd_vtx(f));
    return f;
  }
  // This case must leave early, since swap_rec relies on two distinct variables, one strictly
  // above the other.
  if (g == h) {
    bdd_ext_inc(bdd_vtx(f));
    return f;
  }
  // The exchange is symmetric, so ordering the pair by position suits swap_rec and lets (g, h) and
  // (h, g) share cache entries.
  bdd_handle upper = g, lower = h;
  if (bdd_top_pos(mgr, h) < bdd_top_pos(mgr, g)) upper = h, lower = g;
  bdd_arm(mgr);
  // The operation id names the upper variable and the lower one is the second cache key, so an
  // entry identifies the whole pair.
  uintptr_t op = 300000 + static_cast<uintptr_t>(bdd_vtx(upper)->var_id);
  return bdd_to_external(swap_rec(mgr, f, upper, lower, op));
}
