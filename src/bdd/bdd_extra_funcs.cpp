// Extra BDD operations built on the package's internals: the one-pass image
// step of partitioned relations (BddToggle), irredundant sums of products of
// an interval (sop_min, bdd_minimize_cover), simplification with a
// don't-care set, and small queries (densest cube, unateness, Boolean
// differences, ordering of variable lists).
//
// The recursions follow the package's protocol (bdd_int.h): a step borrows
// its arguments and returns a handle with one temporary reference. Toggle
// steps cache under the toggle tag, both sum-of-products recursions under
// the sop tag; the tags are allocated on first use in the manager at hand
// (three keys, dead when any word is unmarked, hit adds a temporary
// reference) and never freed. Cofactors by a literal come from the package's
// generalised-cofactor recursion (operation id 100, shared entries).
//
// Choices: support buffers are vectors sized by the package, never fixed
// arrays (bdd_merge_supports works on such vectors). The renaming onto the
// auxiliary variables uses two maps, one per direction. The constant zero as
// a cube is "not a cube" like any other non-cube. Complete operations called
// inside a recursion (conjunctions, disjunctions, cofactors) run with the
// cache's nesting raised. bdd_minimize_cover and bdd_simplify_with_dc leave
// the temporary association selected: callers select their association
// before each use. A split of sop_min's list recursion builds no cofactor
// of the lower bound: its branch lower bounds are worked out from L and U
// together, and U's cofactors are built (by the cofactor operation, whose
// cache entries the upper bounds of one estimate share) only when a branch
// has something to cover; the same functions as the plain splits.
//
// Exports: BddToggle, BddToggleCube, sop_min, bdd_sop_split_shortcuts, bdd_minimize_cover,
// bdd_simplify_with_dc, bdd_densest_cube, bdd_densest_minterm,
// bdd_classify_support, bdd_difference_by_var, bdd_shared_difference,
// bdd_sort_vars_by_position, bdd_merge_supports, bdd_extra_forget_manager.
#include <algorithm>
#include <utility>
#include <vector>

#include "bdd/bdd_int.h"
#include "kit/check.h"
#include "shell/shell.h"

namespace {

// ---------------------------------------------------------------- checks and tags

[[noreturn]] void extra_fatal(int line, const char *message) { kit_check_fail("bdd_extra_funcs", line, message); }

// The two tags of each manager in use (the run's and the minimiser's
// counting space), allocated there on first use.
struct extra_tags {
  bdd_mgr *owner = nullptr;
  int toggle = -1;
  int sop = -1;
};
std::vector<extra_tags> tags;

}  // namespace

void bdd_extra_forget_manager(bdd_mgr *mgr) {
  bdd_interval_forget_manager(mgr);
  std::erase_if(tags, [mgr](const extra_tags &t) { return t.owner == mgr; });
}

namespace {

int allocate_tag(bdd_mgr *mgr) {
  int tag = bdd_cache_functions(mgr, 3, bdd_cache_dead_all_words, nullptr, BDD_HIT_ADD_TEMP_REF, nullptr);
  if (tag == -1) kvn_internal_error("No more tags for cache");
  return tag;
}

extra_tags &tags_of(bdd_mgr *mgr) {
  for (extra_tags &t : tags)
    if (t.owner == mgr) return t;
  return tags.emplace_back(extra_tags{mgr, -1, -1});
}

int toggle_tag(bdd_mgr *mgr) {
  extra_tags &t = tags_of(mgr);
  if (t.toggle == -1) t.toggle = allocate_tag(mgr);
  return t.toggle;
}

int sop_tag(bdd_mgr *mgr) {
  extra_tags &t = tags_of(mgr);
  if (t.sop == -1) t.sop = allocate_tag(mgr);
  return t.sop;
}

// ---------------------------------------------------------------- recursion helpers

inline bdd_handle keep(bdd_handle f) {
  bdd_temp_inc(f);
  return f;
}

// Complete operations called from inside a recursion run with the cache's
// nesting raised.
struct nested_call {
  bdd_mgr *mgr;
  explicit nested_call(bdd_mgr *m) : mgr(m) { mgr->cache_nesting++; }
  ~nested_call() { mgr->cache_nesting--; }
  nested_call(const nested_call &) = delete;
  nested_call &operator=(const nested_call &) = delete;
};

bdd_handle inner_and(bdd_mgr *mgr, bdd_handle f, bdd_handle g) {
  nested_call nest(mgr);
  return bdd_conjunction_rec(mgr, f, g);
}

// f OR g; drops the temporary references of f and g.
bdd_handle inner_or_consume(bdd_mgr *mgr, bdd_handle f, bdd_handle g) {
  bdd_handle result;
  {
    nested_call nest(mgr);
    result = bdd_if_then_else_rec(mgr, f, mgr->one, g);
  }
  bdd_temp_dec(f);
  bdd_temp_dec(g);
  return result;
}

bdd_handle inner_cofactor(bdd_mgr *mgr, bdd_handle f, bdd_handle literal) {
  nested_call nest(mgr);
  return bdd_cofactor_rec(mgr, f, literal);
}

// ---------------------------------------------------------------- toggle

// The literal at the top of a cube: its variable's position, whether it is
// positive, and the rest of the cube.
struct cube_literal {
  unsigned pos;
  bool positive;
  bdd_handle rest;
};

cube_literal read_literal(bdd_mgr *mgr, bdd_handle cube, int line) {
  if (bdd_is_terminal(cube)) extra_fatal(line, "not a cube");
  bdd_handle then_part = bdd_then_of(cube), else_part = bdd_else_of(cube);
  if (then_part == mgr->zero) return {bdd_top_pos(mgr, cube), false, else_part};
  if (else_part == mgr->zero) return {bdd_top_pos(mgr, cube), true, then_part};
  extra_fatal(line, "not a cube");
}

// Combines the images t and u of the two cofactors by the variable at
// position m, for the cube's top literal at position p (steps 7.1-7.4).
bdd_handle toggle_combine(bdd_mgr *mgr, unsigned m, const cube_literal &lit, bdd_handle t, bdd_handle u) {
  int id = mgr->pos_to_id[m];
  if (m == lit.pos + 1) return bdd_unique_node(mgr, id - 1, t, u);  // x^ renamed to x
  if (m != lit.pos) return bdd_unique_node(mgr, id, t, u);
  if (!lit.positive) return bdd_unique_node(mgr, id, u, t);  // flip
  return inner_or_consume(mgr, t, u);                        // quantify
}

bdd_handle toggle_one(bdd_mgr *mgr, bdd_handle f, bdd_handle cube, int tag) {
  if (bdd_is_terminal(f)) return f;
  if (cube == mgr->one) return keep(f);
  bdd_handle result;
  if (bdd_cache_lookup(mgr, tag, bdd_word(f), f, cube, &result)) return result;
  unsigned m = bdd_top_pos(mgr, f);
  cube_literal lit = read_literal(mgr, cube, 260);
  if (lit.pos + 1 < m) {
    result = toggle_one(mgr, f, lit.rest, tag);
  } else {
    bdd_handle down = (m < lit.pos || (m == lit.pos && lit.positive)) ? cube : lit.rest;
    bdd_handle t = toggle_one(mgr, bdd_then_of(f), down, tag);
    bdd_handle u = toggle_one(mgr, bdd_else_of(f), down, tag);
    result = toggle_combine(mgr, m, lit, t, u);
  }
  bdd_cache_insert(mgr, tag, bdd_word(f), f, cube, result);
  return result;
}

bdd_handle toggle_two(bdd_mgr *mgr, bdd_handle R, bdd_handle S, bdd_handle cube, int tag) {
  const bdd_handle one = mgr->one, zero = mgr->zero;
  if (R == zero || S == zero || R == bdd_not(S)) return zero;
  if (R == one && S == one) return one;
  if (cube == one) return inner_and(mgr, R, S);
  if (R == S || R == one) return toggle_one(mgr, S, cube, tag);
  if (S == one) return toggle_one(mgr, R, cube, tag);
  if (bdd_word(R) > bdd_word(S)) std::swap(R, S);
  bdd_handle result;
  if (bdd_cache_lookup(mgr, tag, bdd_word(R), S, cube, &result)) return result;
  unsigned m = std::min(bdd_top_pos(mgr, R), bdd_top_pos(mgr, S));
  cube_literal lit = read_literal(mgr, cube, 370);
  if (lit.pos + 1 < m) {
    result = toggle_two(mgr, R, S, lit.rest, tag);
  } else {
    bdd_handle down = (m < lit.pos || (m == lit.pos && lit.positive)) ? cube : lit.rest;
    bdd_handle t = toggle_two(mgr, bdd_cof1(mgr, R, m), bdd_cof1(mgr, S, m), down, tag);
    bdd_handle u = toggle_two(mgr, bdd_cof0(mgr, R, m), bdd_cof0(mgr, S, m), down, tag);
    result = toggle_combine(mgr, m, lit, t, u);
  }
  bdd_cache_insert(mgr, tag, bdd_word(R), S, cube, result);
  return result;
}

// ---------------------------------------------------------------- sums of products

// (L0 AND NOT f0) OR (L1 AND NOT f1): the part of the lower bound that the
// two branch covers leave uncovered.
bdd_handle uncovered_lower(bdd_mgr *mgr, bdd_handle L0, bdd_handle f0, bdd_handle L1, bdd_handle f1) {
  bdd_handle left = inner_and(mgr, L0, bdd_not(f0));
  bdd_handle right = inner_and(mgr, L1, bdd_not(f1));
  return inner_or_consume(mgr, left, right);
}

// The branch covers of one split: f0 for (L0 AND NOT U1, U0), f1 for
// (L1 AND NOT U0, U1), and the shared cover fd of what they leave.
struct split_covers {
  bdd_handle f0, f1, fd;
};

template <typename Recurse>
split_covers cover_split(bdd_mgr *mgr, bdd_handle L1, bdd_handle L0, bdd_handle U1, bdd_handle U0, Recurse recurse) {
  split_covers covers{};
  bdd_handle lower0 = inner_and(mgr, L0, bdd_not(U1));
  covers.f0 = recurse(lower0, U0);
  bdd_temp_dec(lower0);
  bdd_handle lower1 = inner_and(mgr, L1, bdd_not(U0));
  covers.f1 = recurse(lower1, U1);
  bdd_temp_dec(lower1);
  bdd_handle lower_d = uncovered_lower(mgr, L0, covers.f0, L1, covers.f1);
  bdd_handle upper_d = inner_and(mgr, U0, U1);
  covers.fd = recurse(lower_d, upper_d);
  bdd_temp_dec(lower_d);
  bdd_temp_dec(upper_d);
  return covers;
}

// Irredundant sum of products of the interval [L, U], split by the BDD order.
bdd_handle isop_by_order(bdd_mgr *mgr, bdd_handle L, bdd_handle U, int tag) {
  if (L == mgr->zero) return mgr->zero;
  if (U == mgr->one) return mgr->one;
  if (L == U) return keep(L);
  bdd_handle result;
  if (bdd_cache_lookup(mgr, tag, bdd_word(L), U, mgr->zero, &result)) return result;
  unsigned top = std::min(bdd_top_pos(mgr, L), bdd_top_pos(mgr, U));
  split_covers covers = cover_split(mgr, bdd_cof1(mgr, L, top), bdd_cof0(mgr, L, top), bdd_cof1(mgr, U, top),
                                    bdd_cof0(mgr, U, top),
                                    [&](bdd_handle lo, bdd_handle up) { return isop_by_order(mgr, lo, up, tag); });
  bdd_handle node = bdd_unique_node(mgr, mgr->pos_to_id[top], covers.f1, covers.f0);
  result = inner_or_consume(mgr, node, covers.fd);
  bdd_cache_insert(mgr, tag, bdd_word(L), U, mgr->zero, result);
  return result;
}

// The vertex of f's top variable over t and e (temporary references given
// up): f itself, without a unique-table look-up, when t and e are f's own
// branches.
bdd_handle unchanged_or_node(bdd_mgr *mgr, bdd_handle f, bdd_handle t, bdd_handle e) {
  if (t == bdd_then_of(f) && e == bdd_else_of(f)) {
    bdd_temp_dec(t);
    bdd_temp_dec(e);
    return keep(f);
  }
  return bdd_unique_node(mgr, bdd_vtx(f)->var_id, t, e);
}

// The lower bounds of one split of [L, U] (L implying U) by the variable v
// at order position pos, worked out from L itself rather than from its
// cofactors: L0 AND NOT U1 with L1 AND NOT U0 (one walk for the two), and
// (L0 AND NOT f0) OR (L1 AND NOT f1) for branch covers f0, f1 that do not
// depend on v. Each walks its arguments together above v (remembering the
// pairs or triples it met for the walk, under the walk's temporary
// references) and finishes with the plain operations at v; where L and U
// both lie below v, L AND NOT U is zero. The same functions, so the same
// handles, as the plain conjunctions of cofactors; L's cofactors are never
// built.
class split_lowers {
 public:
  // L|v=0 AND NOT U|v=1 and L|v=1 AND NOT U|v=0, in one walk: both meet
  // the same pairs above v (one temporary reference each).
  struct outside_pair {
    bdd_handle low, high;
  };
  outside_pair outsides(bdd_mgr *mgr, bdd_handle L, bdd_handle U, unsigned pos) {
    start(mgr, pos);
    const outside_pair result = outside_rec(L, U);
    finish();
    return result;
  }
  // U0 AND U1 (one temporary reference).
  bdd_handle both(bdd_mgr *mgr, bdd_handle U, unsigned pos) {
    start(mgr, pos);
    bdd_handle result = both_rec(U);
    finish();
    return result;
  }
  // (L0 AND NOT f0) OR (L1 AND NOT f1) (one temporary reference).
  bdd_handle uncovered(bdd_mgr *mgr, bdd_handle L, bdd_handle f0, bdd_handle f1, unsigned pos) {
    start(mgr, pos);
    bdd_handle result = uncovered_rec(L, f0, f1);
    finish();
    return result;
  }

 private:
  struct slot {
    uintptr_t a = 0, b = 0, c = 0;
    bdd_handle result = nullptr;
    uint32_t stamp = 0;
  };

  outside_pair outside_rec(bdd_handle L, bdd_handle U) {
    const bdd_handle zero = mgr_->zero;
    if (L == zero || U == mgr_->one) return {zero, zero};
    const unsigned pl = bdd_top_pos(mgr_, L), pu = bdd_top_pos(mgr_, U);
    const unsigned top = pl < pu ? pl : pu;
    if (top > pos_) return {zero, zero};  // L|path implies U|path, neither depends on v
    if (top == pos_) {
      const bdd_handle l1 = pl == pos_ ? bdd_then_of(L) : L, l0 = pl == pos_ ? bdd_else_of(L) : L;
      const bdd_handle u1 = pu == pos_ ? bdd_then_of(U) : U, u0 = pu == pos_ ? bdd_else_of(U) : U;
      bdd_handle low = inner_and(mgr_, l0, bdd_not(u1));
      return {low, inner_and(mgr_, l1, bdd_not(u0))};
    }
    outside_pair result;
    if (find(bdd_word(L), bdd_word(U), 1, &result.low)) {
      find(bdd_word(L), bdd_word(U), 2, &result.high);
      return result;
    }
    const outside_pair t = outside_rec(bdd_cof1(mgr_, L, top), bdd_cof1(mgr_, U, top));
    const outside_pair e = outside_rec(bdd_cof0(mgr_, L, top), bdd_cof0(mgr_, U, top));
    const int id = mgr_->pos_to_id[top];
    result.low = bdd_unique_node(mgr_, id, t.low, e.low);
    result.high = bdd_unique_node(mgr_, id, t.high, e.high);
    place(bdd_word(L), bdd_word(U), 1, result.low);
    place(bdd_word(L), bdd_word(U), 2, result.high);
    return result;
  }

  bdd_handle both_rec(bdd_handle U) {
    const unsigned top = bdd_top_pos(mgr_, U);
    if (top > pos_) return keep(U);
    if (top == pos_) return inner_and(mgr_, bdd_then_of(U), bdd_else_of(U));
    bdd_handle result;
    if (find(bdd_word(U), 0, 0, &result)) return result;
    bdd_handle t = both_rec(bdd_then_of(U));
    bdd_handle e = both_rec(bdd_else_of(U));
    result = unchanged_or_node(mgr_, U, t, e);
    place(bdd_word(U), 0, 0, result);
    return result;
  }

  bdd_handle uncovered_rec(bdd_handle L, bdd_handle f0, bdd_handle f1) {
    if (L == mgr_->zero) return mgr_->zero;
    const unsigned pl = bdd_top_pos(mgr_, L);
    if (pl > pos_) return uncovered_lower(mgr_, L, f0, L, f1);
    const unsigned p0 = bdd_top_pos(mgr_, f0), p1 = bdd_top_pos(mgr_, f1);
    unsigned top = pl < p0 ? pl : p0;
    if (p1 < top) top = p1;
    if (top == pos_) return uncovered_lower(mgr_, bdd_else_of(L), f0, bdd_then_of(L), f1);
    bdd_handle result;
    if (find(bdd_word(L), bdd_word(f0), bdd_word(f1), &result)) return result;
    bdd_handle t = uncovered_rec(bdd_cof1(mgr_, L, top), bdd_cof1(mgr_, f0, top), bdd_cof1(mgr_, f1, top));
    bdd_handle e = uncovered_rec(bdd_cof0(mgr_, L, top), bdd_cof0(mgr_, f0, top), bdd_cof0(mgr_, f1, top));
    result = bdd_unique_node(mgr_, mgr_->pos_to_id[top], t, e);
    place(bdd_word(L), bdd_word(f0), bdd_word(f1), result);
    return result;
  }

  void start(bdd_mgr *mgr, unsigned pos) {
    mgr_ = mgr;
    pos_ = pos;
    met_.start();
  }
  void finish() {
    for (size_t i : met_.filled()) bdd_temp_dec(met_[i].result);
    met_.forget_filled();
  }

  static size_t hash(uintptr_t a, uintptr_t b, uintptr_t c) {
    uint64_t h = (a * 0x9E3779B97F4A7C15ull) ^ b;
    h = (h * 0xC2B2AE3D27D4EB4Full) ^ c;
    return static_cast<size_t>((h * 0x9E3779B97F4A7C15ull) >> 24);
  }
  // A hit gives the result with one more temporary reference.
  bool find(uintptr_t a, uintptr_t b, uintptr_t c, bdd_handle *result) const {
    const size_t found =
        met_.find(hash(a, b, c), [a, b, c](const slot &s) { return s.a == a && s.b == b && s.c == c; });
    if (found == walk_slots<slot>::kNone) return false;
    *result = keep(met_[found].result);
    return true;
  }
  // Takes one more temporary reference on result, given back by finish().
  void place(uintptr_t a, uintptr_t b, uintptr_t c, bdd_handle result) {
    met_.place(hash(a, b, c), slot{a, b, c, keep(result), 0}, [](const slot &s) { return hash(s.a, s.b, s.c); });
  }

  bdd_mgr *mgr_ = nullptr;
  unsigned pos_ = 0;
  walk_slots<slot> met_;
};

split_lowers lowers_of_split;

// Splits of the list recursion work out the lower bounds from L (above); off
// only in tests, which compare both ways.
bool split_shortcuts = true;

// The same, splitting first on variables[depth], variables[depth + 1], ...
// Entries are keyed by the split variable only (not by the rest of the list).
bdd_handle isop_by_list(bdd_mgr *mgr, bdd_handle L, bdd_handle U, int depth, bdd_handle *variables, int tag) {
  if (L == mgr->zero) return mgr->zero;
  if (U == mgr->one) return mgr->one;
  if (L == U) return keep(L);
  bdd_handle v = variables ? variables[depth] : nullptr;
  if (v == nullptr) return isop_by_order(mgr, L, U, tag);
  bdd_handle result;
  if (bdd_cache_lookup(mgr, tag, bdd_word(L), U, v, &result)) return result;
  auto recurse = [&](bdd_handle lo, bdd_handle up) { return isop_by_list(mgr, lo, up, depth + 1, variables, tag); };
  split_covers covers{};
  if (split_shortcuts) {
    // U's cofactors are built only when a branch has a lower bound to
    // cover (a zero one gives a zero cover, whatever its upper bound), and
    // then by the cofactor operation: the upper bounds of one estimate share
    // their don't-care part, so its vertices' cofactors come back from the
    // operation cache call after call.
    const unsigned pos = bdd_top_pos(mgr, v);
    const auto [lower0, lower1] = lowers_of_split.outsides(mgr, L, U, pos);
    bdd_handle U1 = nullptr, U0 = nullptr;
    if (lower0 != mgr->zero || lower1 != mgr->zero) {
      nested_call nest(mgr);
      bdd_cofactor_pair_rec(mgr, U, v, &U1, &U0);
    }
    covers.f0 = lower0 == mgr->zero ? mgr->zero : recurse(lower0, U0);
    bdd_temp_dec(lower0);
    covers.f1 = lower1 == mgr->zero ? mgr->zero : recurse(lower1, U1);
    bdd_temp_dec(lower1);
    bdd_handle lower_d = lowers_of_split.uncovered(mgr, L, covers.f0, covers.f1, pos);
    bdd_handle upper_d = U0 != nullptr ? inner_and(mgr, U0, U1) : lowers_of_split.both(mgr, U, pos);
    covers.fd = recurse(lower_d, upper_d);
    for (bdd_handle h : {lower_d, upper_d}) bdd_temp_dec(h);
    if (U0 != nullptr) {
      bdd_temp_dec(U1);
      bdd_temp_dec(U0);
    }
  } else {
    bdd_handle L1 = inner_cofactor(mgr, L, v), L0 = inner_cofactor(mgr, L, bdd_not(v));
    bdd_handle U1 = inner_cofactor(mgr, U, v), U0 = inner_cofactor(mgr, U, bdd_not(v));
    covers = cover_split(mgr, L1, L0, U1, U0, recurse);
    for (bdd_handle cofactor : {L1, L0, U1, U0}) bdd_temp_dec(cofactor);
  }
  bdd_handle branches;
  {
    nested_call nest(mgr);
    branches = bdd_if_then_else_rec(mgr, v, covers.f1, covers.f0);
  }
  bdd_temp_dec(covers.f1);
  bdd_temp_dec(covers.f0);
  result = inner_or_consume(mgr, branches, covers.fd);
  bdd_cache_insert(mgr, tag, bdd_word(L), U, v, result);
  return result;
}

// ---------------------------------------------------------------- small helpers

std::vector<bdd_handle> support_of(bdd_mgr *mgr, bdd_handle f) {
  std::vector<bdd_handle> support;
  bdd_support_vars(mgr, f, support);
  return support;
}

// True when f implies g (both non-null).
bool implies(bdd_mgr *mgr, bdd_handle f, bdd_handle g) {
  bdd_handle witness = bdd_implication_witness(mgr, f, g);
  bool result = witness == mgr->zero;
  bdd_free(mgr, witness);
  return result;
}

// Replaces *target by value, releasing the old one.
void replace(bdd_mgr *mgr, bdd_handle *target, bdd_handle value) {
  bdd_free(mgr, *target);
  *target = value;
}

// Substitutes f over the temporary association filled with `pairs`
// (null-terminated variable/function pairs).
bdd_handle substitute_pairs(bdd_mgr *mgr, bdd_handle f, std::vector<bdd_handle> &pairs) {
  bdd_assoc(mgr, -1);
  bdd_temp_assoc_set(mgr, pairs.data(), 1);
  return bdd_substitute_assoc(mgr, f);
}

int position_of(bdd_handle var) { return bdd_if_position(kvn_bdd_mgr, var); }

}  // namespace

// ================================================================ toggle

bdd_handle BddToggle(bdd_mgr *mgr, bdd_handle R, bdd_handle S, bdd_handle cube) {
  int tag = toggle_tag(mgr);
  if (!bdd_check3(R, S, cube)) extra_fatal(428, "arguments to BddToggle corrupted");
  bdd_arm(mgr);
  return bdd_to_external(toggle_two(mgr, R, S, cube, tag));
}

bdd_handle BddToggleCube(bdd_mgr *mgr, bdd_handle f, bdd_handle cube) {
  int tag = toggle_tag(mgr);
  if (!bdd_check2(f, cube)) extra_fatal(312, "arguments to BddToggle corrupted");
  bdd_arm(mgr);
  return bdd_to_external(toggle_one(mgr, f, cube, tag));
}

// ================================================================ sums of products

bdd_handle sop_min(bdd_mgr *mgr, bdd_handle L, bdd_handle U, int depth, bdd_handle *variables) {
  int tag = sop_tag(mgr);
  if (!bdd_check2(L, U)) extra_fatal(794, "arguments to sop_min corrupted");
  bdd_arm(mgr);
  return bdd_to_external(isop_by_list(mgr, L, U, depth, variables, tag));
}

bool bdd_sop_split_shortcuts(bool on) {
  const bool previous = split_shortcuts;
  split_shortcuts = on;
  return previous;
}

bdd_handle bdd_minimize_cover(bdd_mgr *mgr, bdd_handle L, bdd_handle dc) {
  bdd_handle U = bdd_disjunction(mgr, L, dc);
  std::vector<bdd_handle> lower_support = support_of(mgr, L);
  std::vector<bdd_handle> upper_support = support_of(mgr, U);
  std::vector<bdd_handle> support;
  bdd_merge_supports(lower_support, upper_support, support);

  // Up to the number of auxiliary variables the bounds are renamed onto
  // them and the cover back. Wider supports are split in place: the
  // recursion splits by order position, which the renaming keeps.
  const bool onto_aux_vars = support.size() <= static_cast<size_t>(KVN_BDD_AUX_COUNT);
  // Two maps, one per direction: a support that already holds auxiliary
  // variables must not be renamed through one merged map.
  std::vector<bdd_handle> onto_aux, back_from_aux;
  bdd_handle lower = nullptr, upper = U;
  if (onto_aux_vars) {
    for (size_t i = 0; i < support.size(); i++) {
      onto_aux.insert(onto_aux.end(), {support[i], kvn_bdd_aux_vars[i]});
      back_from_aux.insert(back_from_aux.end(), {kvn_bdd_aux_vars[i], support[i]});
    }
    onto_aux.insert(onto_aux.end(), {nullptr, nullptr});
    back_from_aux.insert(back_from_aux.end(), {nullptr, nullptr});
    lower = substitute_pairs(mgr, L, onto_aux);
    upper = bdd_substitute_assoc(mgr, U);
    bdd_free(mgr, U);
  } else {
    lower = bdd_retain(mgr, L);
  }

  int tag = sop_tag(mgr);
  if (lower == nullptr || upper == nullptr) extra_fatal(728, "arguments to sop_min corrupted");
  bdd_arm(mgr);
  bdd_handle result = bdd_to_external(isop_by_order(mgr, lower, upper, tag));
  if (onto_aux_vars) {
    bdd_handle renamed = result;
    result = substitute_pairs(mgr, renamed, back_from_aux);
    bdd_free(mgr, renamed);
  }
  bdd_free(mgr, lower);
  bdd_free(mgr, upper);
  return result;
}

// ================================================================ don't cares

namespace {

// Whether F implies (forall v) R, for the variable v at order position
// `pos`, read off the two functions without building any vertex. The pairs
// found to hold are remembered for the run of one test (a failure ends
// it); the table is kept between tests, each test with a new stamp.
class forall_implication {
 public:
  bool holds(bdd_mgr *mgr, bdd_handle f, bdd_handle r, unsigned pos) {
    mgr_ = mgr;
    pos_ = pos;
    if (++stamp_ == 0) {
      std::fill(slots_.begin(), slots_.end(), slot{});
      stamp_ = 1;
    }
    count_ = 0;
    return rec(f, r);
  }

 private:
  struct slot {
    uintptr_t f = 0, r = 0;
    uint32_t stamp = 0;
  };

  bool rec(bdd_handle f, bdd_handle r) {
    const bdd_handle one = mgr_->one, zero = mgr_->zero;
    if (f == zero || r == one) return true;
    if (r == zero || f == one) return false;
    const unsigned pf = bdd_top_pos(mgr_, f), pr = bdd_top_pos(mgr_, r);
    const unsigned top = pf < pr ? pf : pr;
    if (top > pos_) {
      // Below v: a plain implication.
      if (f == r) return true;
      if (f == bdd_not(r)) return false;
    }
    if (known(f, r)) return true;
    const bdd_handle f1 = pf == top ? bdd_then_of(f) : f, f0 = pf == top ? bdd_else_of(f) : f;
    const bdd_handle r1 = pr == top ? bdd_then_of(r) : r, r0 = pr == top ? bdd_else_of(r) : r;
    bool ok;
    if (top == pos_) {
      // Both values of v in f against both in R.
      ok = rec(f1, r1) && rec(f1, r0) && rec(f0, r0) && rec(f0, r1);
    } else {
      ok = rec(f1, r1) && rec(f0, r0);
    }
    if (ok) remember(f, r);
    return ok;
  }

  static size_t hash(uintptr_t f, uintptr_t r) {
    return static_cast<size_t>(((f * 0x9E3779B97F4A7C15ull) ^ r) * 0xC2B2AE3D27D4EB4Full >> 20);
  }
  bool known(bdd_handle f, bdd_handle r) const {
    if (slots_.empty()) return false;
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash(bdd_word(f), bdd_word(r)) & mask;; i = (i + 1) & mask) {
      const slot &s = slots_[i];
      if (s.stamp != stamp_) return false;
      if (s.f == bdd_word(f) && s.r == bdd_word(r)) return true;
    }
  }
  void remember(bdd_handle f, bdd_handle r) {
    if (2 * (count_ + 1) > slots_.size()) grow();
    place(bdd_word(f), bdd_word(r));
    count_++;
  }
  void place(uintptr_t f, uintptr_t r) {
    const size_t mask = slots_.size() - 1;
    size_t i = hash(f, r) & mask;
    while (slots_[i].stamp == stamp_) i = (i + 1) & mask;
    slots_[i] = {f, r, stamp_};
  }
  void grow() {
    std::vector<slot> old(slots_.empty() ? 256 : 2 * slots_.size());
    old.swap(slots_);
    const uint32_t stamp = stamp_;
    for (const slot &s : old)
      if (s.stamp == stamp) place(s.f, s.r);
  }

  bdd_mgr *mgr_ = nullptr;
  unsigned pos_ = 0;
  uint32_t stamp_ = 0;
  size_t count_ = 0;
  std::vector<slot> slots_;
};

forall_implication forall_test;

}  // namespace

// Each variable of r's support is tried in turn: r widened to (exists v) r
// when that still lies below upper = f OR dc, else narrowed to (forall v) r
// when f still implies it. Both tests are read off r, f and upper
// ((exists v) r implies upper exactly when r implies (forall v) upper), so
// a quantification is built only when it is taken; the temporary
// association is left holding the last variable tried, as it would be if
// every quantification were built.
bdd_handle bdd_simplify_with_dc(bdd_mgr *mgr, bdd_handle f, bdd_handle dc) {
  bdd_handle care = bdd_negation(mgr, dc);
  bdd_handle r = bdd_reduce_by_care(mgr, f, care);
  bdd_free(mgr, care);
  if (r == nullptr) return nullptr;
  std::vector<bdd_handle> support = support_of(mgr, r);
  bdd_handle upper = bdd_disjunction(mgr, f, dc);
  bdd_assoc(mgr, -1);
  bdd_handle in_assoc = nullptr;
  auto select = [&](bdd_handle v) {
    if (in_assoc == v) return;
    bdd_handle single[2] = {v, nullptr};
    bdd_temp_assoc_set(mgr, single, 0);
    in_assoc = v;
  };
  for (bdd_handle v : support) {
    const unsigned pos = bdd_top_pos(mgr, v);
    if (forall_test.holds(mgr, r, upper, pos)) {
      select(v);
      replace(mgr, &r, bdd_quantify_exists(mgr, r));
    } else if (forall_test.holds(mgr, f, r, pos)) {
      select(v);
      replace(mgr, &r, bdd_quantify_forall(mgr, r));
    }
  }
  if (!support.empty()) select(support.back());
  bdd_free(mgr, upper);
  return r;
}

// ================================================================ queries

bdd_handle bdd_densest_cube(bdd_mgr *mgr, bdd_handle f) {
  if (f == nullptr) return nullptr;
  int kind = bdd_kind(mgr, f);
  if (kind >= 1 && kind <= 4) return bdd_retain(mgr, f);
  bdd_handle v = bdd_if(mgr, f);
  bdd_handle then_part = bdd_then(mgr, f), else_part = bdd_else(mgr, f);
  bdd_handle branch, literal;
  if (bdd_sat_fraction(mgr, else_part) < bdd_sat_fraction(mgr, then_part)) {
    branch = bdd_densest_cube(mgr, then_part);
    literal = v;
  } else {
    branch = bdd_densest_cube(mgr, else_part);
    literal = bdd_not(v);
  }
  bdd_handle cube = bdd_conjunction(mgr, literal, branch);
  bdd_free(mgr, branch);
  bdd_free(mgr, then_part);
  bdd_free(mgr, else_part);
  return cube;
}

bdd_handle bdd_densest_minterm(bdd_mgr *mgr, bdd_handle f, bdd_handle *variables) {
  bdd_handle cube = bdd_densest_cube(mgr, f);
  if (cube == nullptr || variables == nullptr) return cube;
  for (bdd_handle *v = variables; *v; v++) {
    if (bdd_depends_on(mgr, cube, *v)) continue;
    replace(mgr, &cube, bdd_conjunction(mgr, bdd_not(*v), cube));
  }
  return cube;
}

int bdd_classify_support(bdd_mgr *mgr, bdd_handle f, int *count) {
  int negative = 0, positive = 0, binate = 0;
  for (bdd_handle v : support_of(mgr, f)) {
    bdd_handle c1 = bdd_cofactor(mgr, f, v);
    bdd_handle c0 = nullptr;
    if (c1 == mgr->zero) {
      negative++;
    } else if (c1 == mgr->one) {
      positive++;
    } else {
      c0 = bdd_cofactor(mgr, f, bdd_not(v));
      if (c0 == mgr->zero) {
        positive++;
      } else if (c0 == mgr->one) {
        negative++;
      } else if (implies(mgr, c1, c0)) {
        negative++;
      } else if (implies(mgr, c0, c1)) {
        positive++;
      } else {
        binate++;
      }
    }
    bdd_free(mgr, c1);
    bdd_free(mgr, c0);
    if (binate && count == nullptr) return 0;
  }
  if (count) *count = binate + std::min(negative, positive);
  return binate == 0;
}

bdd_handle bdd_difference_by_var(bdd_mgr *mgr, bdd_handle f, bdd_handle v) {
  if (f == nullptr || v == nullptr) return nullptr;
  bdd_handle c1 = bdd_cofactor(mgr, f, v);
  bdd_handle c0 = bdd_cofactor(mgr, f, bdd_not(v));
  bdd_handle difference = bdd_exclusive_or(mgr, c1, c0);
  bdd_free(mgr, c1);
  bdd_free(mgr, c0);
  return difference;
}

bdd_handle bdd_shared_difference(bdd_mgr *mgr, bdd_handle f, bdd_handle g) {
  if (!bdd_check2(f, g)) return nullptr;
  bdd_handle result = mgr->zero;
  for (bdd_handle v : support_of(mgr, f)) {
    bdd_handle df = bdd_difference_by_var(mgr, f, v);
    bdd_handle dg = bdd_difference_by_var(mgr, g, v);
    bdd_handle both = bdd_conjunction(mgr, df, dg);
    replace(mgr, &result, bdd_disjunction(mgr, result, both));
    bdd_free(mgr, both);
    bdd_free(mgr, df);
    bdd_free(mgr, dg);
  }
  return result;
}

void bdd_sort_vars_by_position(bdd_handle *array, int n) {
  for (int limit = n - 1; limit > 0; limit--) {
    bool exchanged = false;
    for (int i = 0; i < limit; i++) {
      if (position_of(array[i]) > position_of(array[i + 1])) {
        std::swap(array[i], array[i + 1]);
        exchanged = true;
      }
    }
    if (!exchanged) break;
  }
}

int bdd_merge_supports(std::vector<bdd_handle> &a, std::vector<bdd_handle> &b, std::vector<bdd_handle> &out) {
  bdd_sort_vars_by_position(a.data(), static_cast<int>(a.size()));
  bdd_sort_vars_by_position(b.data(), static_cast<int>(b.size()));
  out.clear();
  size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    if (j == b.size() || (i < a.size() && position_of(a[i]) < position_of(b[j]))) {
      out.push_back(a[i++]);
    } else if (i == a.size() || position_of(b[j]) < position_of(a[i])) {
      out.push_back(b[j++]);
    } else {
      out.push_back(a[i++]);
      j++;
    }
  }
  return static_cast<int>(out.size());
}
