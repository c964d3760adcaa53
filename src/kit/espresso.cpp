// The two-level minimiser: cube arrays, cofactors, tautology, complement,
// simplification and primes by the unate recursive paradigm, and the
// heuristic minimiser (expand, irredundant, reduce, essentials). The orders
// every step follows are listed in espresso.h.
//
// Exports: cube_list_of_cover, cube_list_of_two_covers, cube_list_free,
// cover_complement, cover_tautology, cover_contains_cube, cover_simplify,
// cover_intersect, cover_minimize_mode, espresso_minimize, the option words;
// internally the espresso_int building blocks.
#include "kit/espresso.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cassert>
#include <cstring>
#include <functional>
#include <utility>

#include "kit/espresso_int.h"
#include "kit/util.h"

int espresso_opt_resimplify_onset = 0;
int espresso_opt_expand_output_part = 1;
int espresso_opt_no_final_sparse = 0;
int espresso_opt_one_pass = 0;

namespace espresso_int {

// ---------------------------------------------------------------- cube arrays

sf_word *Cubes::push(const sf_word *c) {
  assert(set_size(c) == size_);
  std::less<const sf_word *> before;
  bool inside = !data_.empty() && !before(c, data_.data()) && before(c, data_.data() + data_.size());
  if (inside) {
    std::vector<sf_word> copy(c, c + wsize_);  // the insert may move c
    data_.insert(data_.end(), copy.begin(), copy.end());
  } else {
    data_.insert(data_.end(), c, c + wsize_);
  }
  sf_word *stored = at(count() - 1);
  stored[0] = static_cast<sf_word>(size_);  // flags are not carried
  return stored;
}

sf_word *Cubes::push_full() {
  std::vector<sf_word> full = make_set(size_, true);
  return push(full.data());
}

void Cubes::append(const Cubes &other) {
  assert(other.size_ == size_);
  data_.insert(data_.end(), other.data_.begin(), other.data_.end());
}

std::vector<sf_word> make_set(int size, bool full) {
  std::vector<sf_word> s(static_cast<size_t>(set_words(size)) + 1, 0);
  s[0] = static_cast<sf_word>(size);
  if (full) set_fill(s.data());
  return s;
}

Cubes cubes_of_family(sf_family F) {
  Cubes T(F->set_size);
  for (int i = 0; i < F->count; i++) T.push(sf_get(F, i));
  return T;
}

sf_family family_of_cubes(const Cubes &T) {
  sf_family F = sf_new(T.count(), T.size());
  for (int i = 0; i < T.count(); i++) sf_push_set(F, T.at(i));
  return F;
}

Cubes cubes_remove_contained(const Cubes &T) {
  std::vector<std::pair<int, const sf_word *>> order;  // (positions set, cube)
  order.reserve(T.count());
  for (int i = 0; i < T.count(); i++) order.emplace_back(set_count(T.at(i)), T.at(i));
  std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) {
    if (a.first != b.first) return a.first > b.first;
    return set_compare_desc(a.second, b.second) < 0;
  });
  Cubes R(T.size());
  for (auto &[count, candidate] : order) {
    bool contained = false;
    for (int j = 0; j < R.count() && !contained; j++) contained = set_is_subset(candidate, R.at(j));
    if (!contained) R.push(candidate);
  }
  return R;
}

namespace {

// Whether every variable of c has both positions (no literal); stops at the
// first word with a literal.
bool is_full_cube(const sf_word *c) {
  int size = set_size(c);
  int words = set_words(size);
  for (int w = 1; w <= words; w++) {
    sf_word pairs = 0x5555555555555555ull;
    if (w == words && size % 64 != 0) pairs &= (sf_word{1} << (size % 64)) - 1;
    if ((c[w] & (c[w] >> 1) & pairs) != pairs) return false;
  }
  return true;
}

struct Cost {
  int cubes = 0;
  int literals = 0;
  bool operator<(const Cost &o) const { return cubes != o.cubes ? cubes < o.cubes : literals < o.literals; }
};

Cost cost_of(const Cubes &F) {
  Cost cost;
  cost.cubes = F.count();
  for (int k = 0; k < F.count(); k++) cost.literals += cube_literal_count(F.at(k));
  return cost;
}

// A cube is empty when some variable has neither position (c AND c = c).
bool is_empty_cube(const sf_word *c) { return !cube_distance_zero(c, c); }

// The cubes of T without the empty (improper) ones.
Cubes drop_empty(const Cubes &T) {
  Cubes R(T.size());
  for (int i = 0; i < T.count(); i++)
    if (!is_empty_cube(T.at(i))) R.push(T.at(i));
  return R;
}

int pair_at(const sf_word *c, int i) {
  return static_cast<int>((c[1 + (2 * i) / 64] >> ((2 * i) % 64)) & 3u);
}

void set_pair(sf_word *c, int i, int value) { cube_set_pair(c, i, value); }

// The splitting variable: the binate variable with a literal in the most
// cubes (ties: the lowest); without a binate variable, the variable with a
// literal in the most cubes (ties: the lowest). `binate` tells which case.
// `unate_mask` holds both positions of every variable that has literals of
// one phase only (for the unate reduction of the tautology test).
struct Split {
  int var = -1;
  bool binate = false;
  bool any_unate = false;
  std::vector<sf_word> unate_mask;
};

constexpr sf_word kEven = 0x5555555555555555ull;

Split choose_split(const Cubes &T) {
  int vars = T.size() / 2;
  int words = set_words(T.size());
  // The counters are kept from call to call (the recursions call this at
  // every node): all zero between calls, each call clearing what it counted.
  static thread_local std::vector<int> positive, negative;
  static thread_local std::vector<sf_word> pos_any, neg_any;
  if (positive.size() < static_cast<size_t>(vars)) {
    positive.resize(static_cast<size_t>(vars), 0);
    negative.resize(static_cast<size_t>(vars), 0);
  }
  pos_any.assign(static_cast<size_t>(words) + 1, 0);
  neg_any.assign(static_cast<size_t>(words) + 1, 0);
  // Word by word: bit 2i of `pos` marks a positive literal of variable i
  // (only "may be 1"), of `neg` a complemented one (only "may be 0").
  for (int k = 0; k < T.count(); k++) {
    const sf_word *c = T.at(k);
    for (int w = 1; w <= words; w++) {
      sf_word pos = (c[w] >> 1) & ~c[w] & kEven;
      sf_word neg = c[w] & ~(c[w] >> 1) & kEven;
      pos_any[w] |= pos;
      neg_any[w] |= neg;
      for (; pos != 0; pos &= pos - 1) positive[(w - 1) * 32 + std::countr_zero(pos) / 2]++;
      for (; neg != 0; neg &= neg - 1) negative[(w - 1) * 32 + std::countr_zero(neg) / 2]++;
    }
  }
  Split best;
  best.unate_mask.assign(words + 1, 0);
  best.unate_mask[0] = static_cast<sf_word>(T.size());
  int best_count = 0;
  for (int w = 1; w <= words; w++) {
    sf_word unate = pos_any[w] ^ neg_any[w];
    best.unate_mask[w] = unate | (unate << 1);
    best.any_unate = best.any_unate || unate != 0;
    // Only variables with a literal can win.
    for (sf_word live = pos_any[w] | neg_any[w]; live != 0; live &= live - 1) {
      int i = (w - 1) * 32 + std::countr_zero(live) / 2;
      bool binate = positive[i] > 0 && negative[i] > 0;
      int count = positive[i] + negative[i];
      if (best.var < 0 || (binate && !best.binate) || (binate == best.binate && count > best_count)) {
        best.var = i;
        best.binate = binate;
        best_count = count;
      }
      positive[i] = 0;
      negative[i] = 0;
    }
  }
  return best;
}

// Cofactor by one literal of variable var (value 0: x', 1: x): the cubes
// whose pair of var holds the value, with that pair freed, as
// cubes_cofactor gives them for the literal, without building it.
Cubes cofactor_var(const Cubes &T, int var, int value) {
  Cubes R(T.size());
  const int w = 1 + (2 * var) / 64, shift = (2 * var) % 64;
  const sf_word bit = sf_word{value == 1 ? 2u : 1u} << shift, both = sf_word{3} << shift;
  for (int k = 0; k < T.count(); k++) {
    if ((T.at(k)[w] & bit) == 0) continue;
    R.push(T.at(k))[w] |= both;
  }
  return R;
}

// Joins the results for the two halves of a split on var: C0 for x' and C1
// for x, both over functions that lie inside the joined function. A cube
// inside one cube of the other half loses its literal of x.
Cubes merge_halves(const Cubes &C0, const Cubes &C1, int var) {
  Cubes out(C0.size());
  auto inside_one = [](const sf_word *c, const Cubes &other) {
    for (int j = 0; j < other.count(); j++)
      if (set_is_subset(c, other.at(j))) return true;
    return false;
  };
  for (int k = 0; k < C0.count(); k++) {
    sf_word *p = out.push(C0.at(k));
    if (!inside_one(C0.at(k), C1)) set_pair(p, var, 1);
  }
  for (int k = 0; k < C1.count(); k++) {
    sf_word *q = out.push(C1.at(k));
    if (!inside_one(C1.at(k), C0)) set_pair(q, var, 2);
  }
  return cubes_remove_contained(out);
}

bool has_full_cube(const Cubes &T) {
  for (int k = 0; k < T.count(); k++)
    if (is_full_cube(T.at(k))) return true;
  return false;
}

// Complement of one proper cube: one single-literal cube per literal.
Cubes complement_one(const sf_word *c) {
  int size = set_size(c);
  Cubes out(size);
  for (int i = 0; i < size / 2; i++) {
    int pair = pair_at(c, i);
    if (pair == 3) continue;
    sf_word *d = out.push_full();
    set_pair(d, i, 3 & ~pair);
  }
  return cubes_remove_contained(out);
}

// The complement; with a limit, gives up (sets *over) as soon as a partial
// result holds more cubes than `limit`.
Cubes complement_rec(const Cubes &T, int limit = -1, bool *over = nullptr) {
  Cubes none(T.size());
  if (over != nullptr && *over) return none;
  if (T.count() == 0) {
    none.push_full();
    return none;
  }
  if (has_full_cube(T)) return none;
  if (T.count() == 1) return complement_one(T.at(0));
  Split split = choose_split(T);
  Cubes C0 = complement_rec(cofactor_var(T, split.var, 0), limit, over);
  Cubes C1 = complement_rec(cofactor_var(T, split.var, 1), limit, over);
  if (over != nullptr && *over) return none;
  Cubes merged = merge_halves(C0, C1, split.var);
  if (limit >= 0 && merged.count() > limit) *over = true;
  return merged;
}

// Whether the cubes can cover every point at all: the sum of their shares
// of the space (2^-literals) reaches 1. A sum below 1 rules a tautology out.
bool large_enough(const Cubes &T) {
  double share = 0;
  for (int k = 0; k < T.count() && share < 1; k++) share += std::ldexp(1.0, -cube_literal_count(T.at(k)));
  return share >= 1 - 1e-9;
}

// Bit 2i of each word set where variable i has a literal in cube c.
inline sf_word literal_bits(const sf_word *c, int w, int size) {
  sf_word bits = ~(c[w] & (c[w] >> 1)) & kEven;
  if (w == set_words(size) && size % 64 != 0) bits &= (sf_word{1} << (size % 64)) - 1;
  return bits;
}

// Splits T (no full cube) into the cubes that share variables, directly or
// through other cubes, with its first cube (`first`) and the others
// (`rest`); false, with both left empty, when every cube is in one such
// part. The union of cubes over disjoint variables covers every point
// exactly when one of the parts does: a point missed by each part is
// missed by their union, as the parts' variables can be set apart.
bool split_components(const Cubes &T, Cubes &first, Cubes &rest) {
  const int size = T.size(), words = set_words(size), n = T.count();
  // Each cube's variables (literal_bits), word w - 1 of cube k at k * words.
  std::vector<sf_word> bits(static_cast<size_t>(n) * static_cast<size_t>(words));
  for (int k = 0; k < n; k++)
    for (int w = 1; w <= words; w++) bits[static_cast<size_t>(k * words + w - 1)] = literal_bits(T.at(k), w, size);
  auto of = [&bits, words](int k) { return bits.data() + static_cast<size_t>(k) * static_cast<size_t>(words); };
  std::vector<sf_word> vars(of(0), of(0) + words);
  std::vector<char> in(static_cast<size_t>(n), 0);
  in[0] = 1;
  int members = 1;
  for (bool grew = true; grew && members < n;) {
    grew = false;
    for (int k = 1; k < n; k++) {
      if (in[k]) continue;
      const sf_word *c = of(k);
      bool meets = false;
      for (int w = 0; w < words && !meets; w++) meets = (c[w] & vars[static_cast<size_t>(w)]) != 0;
      if (!meets) continue;
      for (int w = 0; w < words; w++) vars[static_cast<size_t>(w)] |= c[w];
      in[k] = 1;
      members++;
      grew = true;
    }
  }
  if (members == n) return false;
  for (int k = 0; k < n; k++) (in[k] ? first : rest).push(T.at(k));
  return true;
}

bool tautology_rec(const Cubes &T) {
  if (T.count() == 0) return false;
  if (has_full_cube(T)) return true;
  if (!large_enough(T)) return false;
  Split split = choose_split(T);
  // A unate cover is a tautology only through a full cube.
  if (!split.binate) return false;
  if (split.any_unate) {
    // Unate reduction: for a variable of one phase only, the cover is a
    // tautology when its cofactor against that phase is, and that cofactor
    // is the cubes without the variable.
    Cubes reduced(T.size());
    const sf_word *mask = split.unate_mask.data();
    std::vector<sf_word> kept = make_set(T.size(), false);
    for (int k = 0; k < T.count(); k++)
      if (set_equal(set_and(kept.data(), T.at(k), mask), mask)) reduced.push(T.at(k));
    return tautology_rec(reduced);
  }
  Cubes first(T.size()), rest(T.size());
  if (split_components(T, first, rest)) return tautology_rec(first) || tautology_rec(rest);
  return tautology_rec(cofactor_var(T, split.var, 0)) && tautology_rec(cofactor_var(T, split.var, 1));
}

// The smallest cube holding every point outside T's cubes, into `hull`;
// false (hull untouched) when T covers every point. The same cube as the
// supercube of T's complement, without building the complement:
// - a unate cover (one cube among them): the point with every variable against its phase in T is
//   outside T, and so is that point with one variable x turned, unless a
//   cube of T is the literal x alone; so the hull frees every variable but
//   those that are a cube of T by themselves, which take the other value;
// - parts over disjoint variables: the points outside T are those outside
//   each part, so the hull is the meet of the parts' hulls;
// - else the split on the binate variable x: the hull of x' with the hull
//   of the x' cofactor, joined with x and that of the x cofactor.
bool complement_hull_rec(const Cubes &T, sf_word *hull) {
  const int size = T.size();
  if (T.count() == 0) {
    set_fill(hull);
    return true;
  }
  if (has_full_cube(T)) return false;
  Split split = choose_split(T);
  if (!split.binate) {
    set_fill(hull);
    for (int k = 0; k < T.count(); k++) {
      const sf_word *c = T.at(k);
      if (cube_literal_count(c) != 1) continue;
      for (int i = 0; i < size / 2; i++)
        if (pair_at(c, i) != 3) set_pair(hull, i, 3 & ~pair_at(c, i));
    }
    return true;
  }
  std::vector<sf_word> other = make_set(size, false);
  Cubes first(size), rest(size);
  if (split_components(T, first, rest)) {
    if (!complement_hull_rec(first, hull) || !complement_hull_rec(rest, other.data())) return false;
    set_and(hull, hull, other.data());
    return true;
  }
  const bool low = complement_hull_rec(cofactor_var(T, split.var, 0), hull);
  if (low) set_pair(hull, split.var, 1);
  const bool high = complement_hull_rec(cofactor_var(T, split.var, 1), other.data());
  if (!high) return low;
  set_pair(other.data(), split.var, 2);
  if (low)
    set_or(hull, hull, other.data());
  else
    set_copy(hull, other.data());
  return true;
}

Cubes simplify_rec(const Cubes &T) {
  if (T.count() == 0) return Cubes(T.size());
  if (has_full_cube(T)) {
    Cubes full(T.size());
    full.push_full();
    return full;
  }
  if (T.count() == 1) return T;
  Split split = choose_split(T);
  if (!split.binate) return cubes_remove_contained(T);
  Cubes S0 = simplify_rec(cofactor_var(T, split.var, 0));
  Cubes S1 = simplify_rec(cofactor_var(T, split.var, 1));
  // The split can cost cubes: keep the contained-free input when it is
  // not more expensive.
  Cubes merged = merge_halves(S0, S1, split.var);
  Cubes plain = cubes_remove_contained(T);
  return cost_of(merged) < cost_of(plain) ? merged : plain;
}

Cubes primes_rec(const Cubes &T) {
  if (T.count() == 0) return Cubes(T.size());
  if (has_full_cube(T)) {
    Cubes full(T.size());
    full.push_full();
    return full;
  }
  Split split = choose_split(T);
  // The contained-free cubes of a unate cover are all its primes.
  if (!split.binate) return cubes_remove_contained(T);
  Cubes P0 = primes_rec(cofactor_var(T, split.var, 0));
  Cubes P1 = primes_rec(cofactor_var(T, split.var, 1));
  Cubes out(T.size());
  for (int k = 0; k < P0.count(); k++) set_pair(out.push(P0.at(k)), split.var, 1);
  for (int k = 0; k < P1.count(); k++) set_pair(out.push(P1.at(k)), split.var, 2);
  std::vector<sf_word> meet = make_set(T.size(), false);
  for (int a = 0; a < P0.count(); a++)
    for (int b = 0; b < P1.count(); b++)
      if (cube_distance_zero(P0.at(a), P1.at(b))) out.push(set_and(meet.data(), P0.at(a), P1.at(b)));
  return cubes_remove_contained(out);
}

}  // namespace

Cubes cubes_cofactor(const Cubes &T, const sf_word *p) {
  Cubes R(T.size());
  std::vector<sf_word> outside = make_set(T.size(), false);
  set_complement(outside.data(), p);
  for (int k = 0; k < T.count(); k++) {
    if (!cube_distance_zero(T.at(k), p)) continue;
    sf_word *c = R.push(T.at(k));
    set_or(c, c, outside.data());
  }
  return R;
}

bool cubes_tautology(const Cubes &T) { return tautology_rec(drop_empty(T)); }

bool cubes_contain(const Cubes &T, const sf_word *c) {
  if (is_empty_cube(c)) return true;
  return tautology_rec(drop_empty(cubes_cofactor(T, c)));
}

Cubes cubes_complement(const Cubes &T) { return complement_rec(drop_empty(T)); }

bool cubes_complement_hull(const Cubes &T, sf_word *hull) { return complement_hull_rec(drop_empty(T), hull); }

Cubes cubes_primes(const Cubes &T) { return primes_rec(drop_empty(T)); }

// ---------------------------------------------------------------- minimiser steps

namespace {

// What "inside the on-set plus don't-care set" means for one minimisation:
// disjoint from every off-set cube, or contained in the on-set and
// don't-care cubes (tautology of the cofactor).
struct Space {
  const Cubes *off = nullptr;
  Cubes on_dc;
  explicit Space(int size) : on_dc(size) {}
  bool inside(const sf_word *c) const {
    if (off != nullptr) {
      for (int k = 0; k < off->count(); k++)
        if (cube_distance_zero(c, off->at(k))) return false;
      return true;
    }
    return cubes_contain(on_dc, c);
  }
};

Cubes expand(const Cubes &F, const Space &space) {
  int n = F.count();
  std::vector<int> order(n);
  for (int k = 0; k < n; k++) order[k] = k;
  std::stable_sort(order.begin(), order.end(),
                   [&F](int a, int b) { return cube_literal_count(F.at(a)) < cube_literal_count(F.at(b)); });
  std::vector<bool> covered(n, false);
  std::vector<sf_word> c = make_set(F.size(), false);
  std::vector<sf_word> trial = make_set(F.size(), false);
  Cubes out(F.size());
  for (int idx : order) {
    if (covered[idx]) continue;
    covered[idx] = true;
    set_copy(c.data(), F.at(idx));
    for (int j = 0; j < n; j++) {
      if (covered[j]) continue;
      if (set_is_subset(F.at(j), c.data())) {
        covered[j] = true;
        continue;
      }
      if (cube_distance(c.data(), F.at(j)) > 1) continue;
      set_or(trial.data(), c.data(), F.at(j));
      if (space.inside(trial.data())) {
        set_copy(c.data(), trial.data());
        covered[j] = true;
      }
    }
    for (int i = 0; i < F.size() / 2; i++) {
      if (pair_at(c.data(), i) == 3) continue;
      set_copy(trial.data(), c.data());
      set_pair(trial.data(), i, 3);
      if (space.inside(trial.data())) set_copy(c.data(), trial.data());
    }
    for (int j = 0; j < n; j++)
      if (!covered[j] && set_is_subset(F.at(j), c.data())) covered[j] = true;
    out.push(c.data());
  }
  return out;
}

// The cofactor by cube c of the cubes of F that are kept (not `dropped`)
// other than F[skip], together with D.
Cubes others_cofactor(const Cubes &F, const std::vector<bool> &dropped, int skip, const Cubes &D,
                      const sf_word *c) {
  Cubes rest(F.size());
  for (int j = 0; j < F.count(); j++)
    if (j != skip && !dropped[j]) rest.push(F.at(j));
  rest.append(D);
  return drop_empty(cubes_cofactor(rest, c));
}

Cubes irredundant(const Cubes &F, const Cubes &D) {
  int n = F.count();
  std::vector<int> order(n);
  for (int k = 0; k < n; k++) order[k] = n - 1 - k;
  std::stable_sort(order.begin(), order.end(),
                   [&F](int a, int b) { return cube_literal_count(F.at(a)) > cube_literal_count(F.at(b)); });
  std::vector<bool> dropped(n, false);
  for (int k : order)
    if (tautology_rec(others_cofactor(F, dropped, k, D, F.at(k)))) dropped[k] = true;
  Cubes out(F.size());
  for (int k = 0; k < n; k++)
    if (!dropped[k]) out.push(F.at(k));
  return out;
}

Cubes reduce(const Cubes &F, const Cubes &D) {
  Cubes current = F;
  int n = current.count();
  std::vector<bool> dropped(n, false);
  std::vector<sf_word> hull = make_set(F.size(), false);
  for (int k = 0; k < n; k++) {
    if (!complement_hull_rec(others_cofactor(current, dropped, k, D, current.at(k)), hull.data())) {
      dropped[k] = true;
      continue;
    }
    set_and(current.at(k), current.at(k), hull.data());
  }
  Cubes out(F.size());
  for (int k = 0; k < n; k++)
    if (!dropped[k]) out.push(current.at(k));
  return out;
}

// Which cubes of the prime cover F are essential (with don't-cares D).
std::vector<bool> essentials(const Cubes &F, const Cubes &D) {
  int n = F.count();
  std::vector<bool> essential(n, false);
  std::vector<sf_word> consensus = make_set(F.size(), false);
  for (int k = 0; k < n; k++) {
    const sf_word *e = F.at(k);
    Cubes H(F.size());
    auto add = [&](const sf_word *g) {
      int distance = cube_distance(g, e);
      if (distance > 1) return;
      set_and(consensus.data(), g, e);
      if (distance == 1)
        for (int i = 0; i < F.size() / 2; i++)
          if (pair_at(consensus.data(), i) == 0) set_pair(consensus.data(), i, 3);
      H.push(consensus.data());
    };
    for (int j = 0; j < n; j++)
      if (j != k) add(F.at(j));
    for (int j = 0; j < D.count(); j++) add(D.at(j));
    essential[k] = !cubes_contain(H, e);
  }
  return essential;
}

struct Plan {
  bool essentials = true;   // set essential primes aside
  bool reduce_once = false; // one reduce/expand/irredundant pass
  bool loop = false;        // reduce/expand/irredundant until no gain
};

Cubes minimise(const Cubes &F_in, const Cubes &D, const Space &space, const Plan &plan) {
  Cubes F = drop_empty(F_in);
  if (F.count() == 0) return F;
  F = irredundant(expand(F, space), D);
  if (!plan.essentials) return cubes_remove_contained(F);
  std::vector<bool> essential = essentials(F, D);
  Cubes E(F.size()), rest(F.size());
  for (int k = 0; k < F.count(); k++) (essential[k] ? E : rest).push(F.at(k));
  Cubes D2 = D;
  D2.append(E);
  F = rest;
  if (plan.reduce_once || plan.loop) {
    for (;;) {
      Cost before = cost_of(F);
      Cubes next = irredundant(expand(reduce(F, D2), space), D2);
      bool gain = cost_of(next) < before;
      if (gain || !plan.loop) F = std::move(next);
      if (!gain || !plan.loop) break;
    }
  }
  Cubes all = E;
  all.append(F);
  return cubes_remove_contained(irredundant(all, D));
}

}  // namespace
}  // namespace espresso_int

using namespace espresso_int;

// ---------------------------------------------------------------- public entry points

static cube_list *cube_list_new(int set_size, int count) {
  cube_list *list = ALLOC(cube_list, 1);
  list->set_size = set_size;
  list->count = 0;
  list->cubes = ALLOC(const sf_word *, std::max(count, 1));
  return list;
}

cube_list *cube_list_of_cover(sf_family F) {
  cube_list *list = cube_list_new(F->set_size, F->count);
  for (int i = 0; i < F->count; i++) list->cubes[list->count++] = sf_get(F, i);
  return list;
}

cube_list *cube_list_of_two_covers(sf_family F, sf_family D) {
  assert(F->set_size == D->set_size);
  cube_list *list = cube_list_new(F->set_size, F->count + D->count);
  for (int i = 0; i < F->count; i++) list->cubes[list->count++] = sf_get(F, i);
  for (int i = 0; i < D->count; i++) list->cubes[list->count++] = sf_get(D, i);
  return list;
}

void cube_list_free(cube_list *list) {
  if (list == nullptr) return;
  FREE(list->cubes);
  FREE(list);
}

static Cubes cubes_of_list(cube_list *list) {
  Cubes T(list->set_size);
  for (int i = 0; i < list->count; i++) T.push(list->cubes[i]);
  cube_list_free(list);
  return T;
}

sf_family cover_complement(cube_list *list) { return family_of_cubes(cubes_complement(cubes_of_list(list))); }

bool cover_tautology(sf_family F) { return cubes_tautology(cubes_of_family(F)); }

bool cover_contains_cube(sf_family F, sf_family D, const sf_word *c) {
  Cubes T = cubes_of_family(F);
  if (D != nullptr) T.append(cubes_of_family(D));
  return cubes_contain(T, c);
}

sf_family cover_simplify(cube_list *list) {
  Cubes T = drop_empty(cubes_of_list(list));
  return family_of_cubes(cubes_remove_contained(simplify_rec(T)));
}

sf_family cover_intersect(sf_family F, sf_family G) {
  assert(F->set_size == G->set_size);
  Cubes out(F->set_size);
  std::vector<sf_word> meet = make_set(F->set_size, false);
  for (int a = 0; a < F->count; a++)
    for (int b = 0; b < G->count; b++)
      if (cube_distance_zero(sf_get(F, a), sf_get(G, b))) out.push(set_and(meet.data(), sf_get(F, a), sf_get(G, b)));
  return family_of_cubes(cubes_remove_contained(out));
}

// Largest off-set that cover_minimize_mode builds for itself: a few times
// the cubes it starts from.
int off_set_limit(int cubes) { return 4 * cubes + 64; }

sf_family cover_minimize_mode(sf_family F, sf_family D, int mode) {
  assert(D == nullptr || F->set_size == D->set_size);
  Cubes on = cubes_of_family(F);
  Cubes dc = D != nullptr ? cubes_of_family(D) : Cubes(F->set_size);
  sf_release(F);
  Space space(on.size());
  space.on_dc = on;
  space.on_dc.append(dc);
  // Containment tests against an off-set are much cheaper than tautology
  // tests; use one when the complement stays small. Both answer the same
  // question, so the result does not depend on it.
  bool over = false;
  Cubes off = complement_rec(drop_empty(space.on_dc), off_set_limit(space.on_dc.count()), &over);
  if (!over) space.off = &off;
  Plan plan;
  if (mode == 0) {
    plan.loop = true;
  } else if (mode == 2) {
    plan.essentials = false;
  } else {
    plan.reduce_once = true;
  }
  return family_of_cubes(minimise(on, dc, space, plan));
}

sf_family espresso_minimize(sf_family F, sf_family D, sf_family R) {
  assert(R != nullptr && F->set_size == R->set_size && (D == nullptr || F->set_size == D->set_size));
  Cubes on = cubes_of_family(F);
  sf_release(F);
  if (espresso_opt_resimplify_onset) on = cubes_remove_contained(simplify_rec(drop_empty(on)));
  Cubes dc = D != nullptr ? cubes_of_family(D) : Cubes(on.size());
  Cubes off = drop_empty(cubes_of_family(R));
  Space space(on.size());
  space.off = &off;
  Plan plan;
  plan.loop = !espresso_opt_one_pass;
  // The final sparse step lowers multi-valued parts only: nothing to do on
  // two-valued covers, whatever espresso_opt_no_final_sparse says.
  return family_of_cubes(minimise(on, dc, space, plan));
}
