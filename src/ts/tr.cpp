// Partitioned transition relations (`tr_part`): leaves analysed from
// relations, deep copies, disjunctions, images through BddToggle, reversal
// for pre-images, simplification by a care set, and the clustering of many
// leaves into fewer under the -trflat node limit (tr_crunch2).
//
// Exports: tr_part_from_relation, tr_part_copy, tr_part_new, tr_part_pair,
// tr_count_leaves, tr_leaves, tr_collect_leaves, tr_part_free, tr_image, tr_reverse,
// tr_part_flips_only, tr_part_size, tr_simplify_by_care, tr_crunch2, tr_crunch2_limit,
// tr_expand_flips, tr_merge_disjuncts, tr_leaf_compare_cube; internal
// helpers of ts_int.h (ts_and_in, ts_or_in, tr_cube_literals,
// tr_relation_pair_moves, ...).
#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "shell/shell.h"
#include "ts/ts_int.h"

// ---------------------------------------------------------------- helpers

void ts_and_in(bdd_mgr *mgr, bdd_handle *acc, bdd_handle f) {
  bdd_handle result = bdd_conjunction(mgr, *acc, f);
  bdd_free(mgr, *acc);
  *acc = result;
}

void ts_or_in(bdd_mgr *mgr, bdd_handle *acc, bdd_handle f) {
  bdd_handle result = bdd_disjunction(mgr, *acc, f);
  bdd_free(mgr, *acc);
  *acc = result;
}

void ts_and_take(bdd_mgr *mgr, bdd_handle *acc, bdd_handle f) {
  ts_and_in(mgr, acc, f);
  bdd_free(mgr, f);
}

void ts_or_take(bdd_mgr *mgr, bdd_handle *acc, bdd_handle f) {
  ts_or_in(mgr, acc, f);
  bdd_free(mgr, f);
}

void ts_replace(bdd_mgr *mgr, bdd_handle *slot, bdd_handle f) {
  if (*slot != nullptr) bdd_free(mgr, *slot);
  *slot = f;
}

bdd_handle tr_next_var(bdd_mgr *mgr, bdd_handle x) { return bdd_var_by_index(mgr, bdd_if_position(mgr, x) + 1); }

bdd_handle tr_keep_relation(bdd_mgr *mgr, bdd_handle x) { return bdd_equivalence(mgr, x, tr_next_var(mgr, x)); }

bdd_handle tr_flip_relation(bdd_mgr *mgr, bdd_handle x) { return bdd_exclusive_or(mgr, x, tr_next_var(mgr, x)); }

int ts_node_count(bdd_mgr *mgr, bdd_handle f) { return static_cast<int>(bdd_count_nodes(mgr, f, 1)); }

bool ts_intersects(bdd_mgr *mgr, bdd_handle f, bdd_handle g) {
  bdd_handle witness = bdd_intersection_witness(mgr, f, g);
  bool result = witness != bdd_const_zero(mgr);
  bdd_free(mgr, witness);
  return result;
}

std::vector<tr_literal> tr_cube_literals(bdd_mgr *mgr, bdd_handle cube) {
  std::vector<tr_literal> literals;
  bdd_handle one = bdd_const_one(mgr);
  bdd_handle zero = bdd_const_zero(mgr);
  bdd_handle current = bdd_retain(mgr, cube);
  while (current != one) {
    if (current == zero) kvn_internal_error("tr: not a cube");
    bdd_handle then_branch = bdd_then(mgr, current);
    bdd_handle else_branch = bdd_else(mgr, current);
    bdd_handle rest;
    if (then_branch == zero) {
      literals.push_back({bdd_if(mgr, current), false});
      rest = else_branch;
      bdd_free(mgr, then_branch);
    } else if (else_branch == zero) {
      literals.push_back({bdd_if(mgr, current), true});
      rest = then_branch;
      bdd_free(mgr, else_branch);
    } else {
      kvn_internal_error("tr: not a cube");
    }
    bdd_free(mgr, current);
    current = rest;
  }
  bdd_free(mgr, current);
  return literals;
}

// (exists y) f over the single variable y, through the temporary
// association; the association selected before is selected again.
static bdd_handle quantify_one(bdd_mgr *mgr, bdd_handle f, bdd_handle y) {
  bdd_handle list[2] = {y, nullptr};
  bdd_temp_assoc_set(mgr, list, 0);
  int previous = bdd_assoc(mgr, -1);
  bdd_handle result = bdd_quantify_exists(mgr, f);
  bdd_assoc(mgr, previous);
  return result;
}

// The walk behind tr_relation_pair_moves. Cut the order just above x (at
// position p, x^ at p + 1): every path of the relation crosses the cut on
// one edge u -> c (or at the root) with c at position p or below. When c
// stands below x^, c is not zero and leaves x and x^ free: both moves exist.
// When c is an x^ vertex, one of its branches is not zero, and each branch
// gives both a change and a keep (x is free). When c is an x vertex, its
// then branch at x^ = 0 changes x and at x^ = 1 keeps it, its else branch
// the other way round. Edges into zero carry no move.
namespace {

// A set of handles for membership tests only (open addressing; nothing
// iterates over it, so the hash of the address never reaches a result).
class handle_set {
 public:
  // True when f was not in the set yet.
  bool insert(bdd_handle f) {
    if (2 * (count_ + 1) > slots_.size()) grow();
    if (!place(slots_, f)) return false;
    ++count_;
    return true;
  }

 private:
  static size_t slot_of(bdd_handle f, size_t mask) {
    uintptr_t word = reinterpret_cast<uintptr_t>(f);
    word ^= word >> 17;
    word *= static_cast<uintptr_t>(0x9E3779B97F4A7C15ULL);
    return static_cast<size_t>(word >> 7) & mask;
  }
  static bool place(std::vector<bdd_handle> &slots, bdd_handle f) {
    const size_t mask = slots.size() - 1;
    for (size_t i = slot_of(f, mask);; i = (i + 1) & mask) {
      if (slots[i] == f) return false;
      if (slots[i] == nullptr) {
        slots[i] = f;
        return true;
      }
    }
  }
  void grow() {
    std::vector<bdd_handle> bigger(slots_.empty() ? 64 : 2 * slots_.size(), nullptr);
    for (bdd_handle f : slots_)
      if (f != nullptr) place(bigger, f);
    slots_.swap(bigger);
  }
  std::vector<bdd_handle> slots_;
  size_t count_ = 0;
};

struct pair_walk {
  bdd_mgr *mgr;
  bdd_handle zero;
  int end;                        // one past the last position
  std::vector<int> x_positions;   // positions of the walked present variables, ascending
  std::vector<int> free_span;     // difference array by rank in x_positions: pairs skipped by a non-zero edge
  std::vector<tr_pair_moves> at;  // moves found at x vertices, by rank
  std::vector<bdd_handle> held;   // references taken on the way, released at the end

  int position(bdd_handle f) const {
    int p = bdd_if_position(mgr, f);
    return p < 0 ? end : p;
  }
  // The rank of position p among the x positions, or -1.
  int rank_of(int p) const {
    auto it = std::lower_bound(x_positions.begin(), x_positions.end(), p);
    if (it == x_positions.end() || *it != p) return -1;
    return static_cast<int>(it - x_positions.begin());
  }
  // A branch of f, referenced until the end of the walk (the package
  // checks the references of every argument).
  bdd_handle branch(bdd_handle f, bool value) {
    bdd_handle child = value ? bdd_then(mgr, f) : bdd_else(mgr, f);
    held.push_back(child);
    return child;
  }
  // f with the variable at position q fixed to `value` (f itself when f
  // does not start at q).
  bdd_handle cofactor_at(bdd_handle f, int q, bool value) {
    if (position(f) != q) return f;
    return branch(f, value);
  }
  // An edge from position `from` into `to` at position b: the pairs whose
  // x stands strictly between them are free (x^ = x + 1 stands at b or
  // above, so the edge skips x and lands on x^ or below it).
  void edge(int from, bdd_handle to) {
    if (to == zero) return;
    auto lo = std::lower_bound(x_positions.begin(), x_positions.end(), from + 1);
    auto hi = std::lower_bound(x_positions.begin(), x_positions.end(), position(to));
    if (lo >= hi) return;
    free_span[static_cast<size_t>(lo - x_positions.begin())] += 1;
    free_span[static_cast<size_t>(hi - x_positions.begin())] -= 1;
  }
};

}  // namespace

std::vector<tr_pair_moves> tr_relation_pair_moves(bdd_mgr *mgr, bdd_handle relation, const bdd_handle *xs,
                                                  const bdd_handle *ys, size_t n) {
  std::vector<tr_pair_moves> result(n, tr_pair_moves{false, false});
  pair_walk walk{mgr, bdd_const_zero(mgr), bdd_var_count(mgr), {}, {}, {}, {}};
  std::vector<bool> walked(n, false);
  for (size_t k = 0; k < n; ++k) {
    int p = bdd_if_position(mgr, xs[k]);
    if (p >= 0 && bdd_if_position(mgr, ys[k]) == p + 1) {
      walk.x_positions.push_back(p);
      walked[k] = true;
    }
  }
  std::sort(walk.x_positions.begin(), walk.x_positions.end());
  walk.x_positions.erase(std::unique(walk.x_positions.begin(), walk.x_positions.end()), walk.x_positions.end());
  walk.free_span.assign(walk.x_positions.size() + 1, 0);
  walk.at.assign(walk.x_positions.size(), tr_pair_moves{false, false});

  walk.edge(-1, relation);
  std::vector<bdd_handle> stack;
  handle_set done;
  // A vertex below the last asked x has no edge that skips an asked pair
  // and no x of its own: it is not expanded.
  const int deepest = walk.x_positions.empty() ? -1 : walk.x_positions.back();
  auto mark = [&](bdd_handle f) {
    const int p = bdd_if_position(mgr, f);
    return p >= 0 && p <= deepest && done.insert(f);
  };
  if (mark(relation)) stack.push_back(relation);
  while (!stack.empty()) {
    bdd_handle f = stack.back();
    stack.pop_back();
    int p = walk.position(f);
    bdd_handle then_branch = walk.branch(f, true);
    bdd_handle else_branch = walk.branch(f, false);
    const int rank = walk.rank_of(p);
    if (rank >= 0) {
      tr_pair_moves &moves = walk.at[static_cast<size_t>(rank)];
      if (walk.cofactor_at(then_branch, p + 1, false) != walk.zero ||
          walk.cofactor_at(else_branch, p + 1, true) != walk.zero)
        moves.may_change = true;
      if (walk.cofactor_at(then_branch, p + 1, true) != walk.zero ||
          walk.cofactor_at(else_branch, p + 1, false) != walk.zero)
        moves.may_keep = true;
    }
    for (bdd_handle child : {then_branch, else_branch}) {
      walk.edge(p, child);
      if (mark(child)) stack.push_back(child);
    }
  }
  for (bdd_handle f : walk.held) bdd_free(mgr, f);

  std::vector<int> skipped(walk.x_positions.size(), 0);
  int running = 0;
  for (size_t r = 0; r < walk.x_positions.size(); ++r) {
    running += walk.free_span[r];
    skipped[r] = running;
  }
  for (size_t k = 0; k < n; ++k) {
    if (walked[k]) {
      const size_t rank = static_cast<size_t>(walk.rank_of(bdd_if_position(mgr, xs[k])));
      result[k] = skipped[rank] > 0 ? tr_pair_moves{true, true} : walk.at[rank];
      continue;
    }
    bdd_handle flip = bdd_exclusive_or(mgr, xs[k], ys[k]);
    bdd_handle keep = bdd_equivalence(mgr, xs[k], ys[k]);
    result[k] = {ts_intersects(mgr, relation, flip), ts_intersects(mgr, relation, keep)};
    bdd_free(mgr, flip);
    bdd_free(mgr, keep);
  }
  return result;
}

static bool toggling_on() { return !kvn_opts.notog; }

static tr_part *new_node(int ndisj) {
  tr_part *part = ALLOC(tr_part, 1);
  part->ndisj = ndisj;
  part->size = -1;
  part->relation = nullptr;
  part->cube = nullptr;
  part->children = nullptr;
  return part;
}

// A leaf that takes over the references of relation and cube.
static tr_part *new_leaf(bdd_handle relation, bdd_handle cube) {
  tr_part *leaf = new_node(1);
  leaf->relation = relation;
  leaf->cube = cube;
  return leaf;
}

// The present variables of a cube's literals, null-terminated.
static std::vector<bdd_handle> cube_vars(bdd_mgr *mgr, bdd_handle cube) {
  std::vector<bdd_handle> vars;
  for (const tr_literal &literal : tr_cube_literals(mgr, cube)) vars.push_back(literal.var);
  vars.push_back(nullptr);
  return vars;
}

// ---------------------------------------------------------------- leaves

tr_part *tr_part_from_relation(bdd_mgr *mgr, bdd_handle relation, bdd_handle *vars) {
  if (relation == nullptr) return nullptr;
  bdd_handle rel = bdd_retain(mgr, relation);
  bdd_handle cube = bdd_const_one(mgr);
  // The tests on one variable do not depend on the quantification of
  // another's next variable, so all of them are read off the relation as
  // given.
  std::vector<bdd_handle> xs;
  std::vector<bdd_handle> ys;
  for (bdd_handle *var = vars; var != nullptr && *var != nullptr; ++var) {
    xs.push_back(*var);
    ys.push_back(tr_next_var(mgr, *var));
  }
  const std::vector<tr_pair_moves> moves = tr_relation_pair_moves(mgr, relation, xs.data(), ys.data(), xs.size());
  for (size_t k = 0; k < xs.size(); ++k) {
    bdd_handle x = xs[k];
    bool never_changes = !moves[k].may_change;
    bool always_flips = !never_changes && toggling_on() && !moves[k].may_keep;
    if (never_changes || always_flips) {
      bdd_handle quantified = quantify_one(mgr, rel, ys[k]);
      bdd_free(mgr, rel);
      rel = quantified;
    }
    if (always_flips) {
      bdd_handle not_x = bdd_negation(mgr, x);
      ts_and_take(mgr, &cube, not_x);
    } else if (!never_changes) {
      ts_and_in(mgr, &cube, x);
    }
  }
  return new_leaf(rel, cube);
}

tr_part *tr_part_copy(bdd_mgr *mgr, tr_part *part) {
  if (part == nullptr || part->ndisj == 0) return nullptr;
  if (part->ndisj == 1) {
    tr_part *leaf = new_leaf(bdd_retain(mgr, part->relation), bdd_retain(mgr, part->cube));
    leaf->size = part->size;
    return leaf;
  }
  tr_part *copy = new_node(part->ndisj);
  copy->size = part->size;
  copy->children = ALLOC(tr_part *, part->ndisj);
  for (int i = 0; i < part->ndisj; ++i) copy->children[i] = tr_part_copy(mgr, part->children[i]);
  return copy;
}

tr_part *tr_part_new(bdd_mgr *mgr, tr_part **parts) {
  if (parts == nullptr) return nullptr;
  int n = 0;
  while (parts[n] != nullptr) ++n;
  if (n == 0) return new_node(0);
  if (n == 1) return tr_part_copy(mgr, parts[0]);
  tr_part *node = new_node(n);
  node->children = ALLOC(tr_part *, n);
  for (int i = 0; i < n; ++i) node->children[i] = tr_part_copy(mgr, parts[i]);
  return node;
}

tr_part *tr_part_pair(bdd_mgr *mgr, tr_part *a, tr_part *b) {
  tr_part *parts[3] = {a, b, nullptr};
  return tr_part_new(mgr, parts);
}

int tr_count_leaves(tr_part *part) {
  if (part == nullptr || part->ndisj == 0) return 0;
  if (part->ndisj == 1) return 1;
  int count = 0;
  for (int i = 0; i < part->ndisj; ++i) count += tr_count_leaves(part->children[i]);
  return count;
}

void tr_leaves(tr_part *part, std::vector<tr_part *> &leaves) {
  if (part == nullptr || part->ndisj == 0) return;
  if (part->ndisj == 1) {
    leaves.push_back(part);
    return;
  }
  for (int i = 0; i < part->ndisj; ++i) tr_leaves(part->children[i], leaves);
}

tr_part **tr_collect_leaves(bdd_mgr *mgr, tr_part *part, tr_part **slots) {
  std::vector<tr_part *> leaves;
  tr_leaves(part, leaves);
  for (tr_part *leaf : leaves) *slots++ = tr_part_copy(mgr, leaf);
  return slots;
}

void tr_part_free(bdd_mgr *mgr, tr_part *part) {
  if (part == nullptr) return;
  if (part->ndisj == 1) {
    bdd_free(mgr, part->relation);
    bdd_free(mgr, part->cube);
  } else if (part->ndisj >= 2) {
    for (int i = 0; i < part->ndisj; ++i) tr_part_free(mgr, part->children[i]);
    FREE(part->children);
  }
  FREE(part);
}

// ---------------------------------------------------------------- images

bdd_handle tr_image(bdd_mgr *mgr, tr_part *part, bdd_handle states) {
  if (part == nullptr || part->ndisj == 0) return bdd_const_zero(mgr);
  if (part->ndisj == 1) return BddToggle(mgr, part->relation, states, part->cube);
  bdd_handle image = bdd_const_zero(mgr);
  for (int i = 0; i < part->ndisj; ++i) ts_or_take(mgr, &image, tr_image(mgr, part->children[i], states));
  return image;
}

bool tr_part_flips_only(bdd_mgr *mgr, tr_part *part) {
  if (part == nullptr || part->ndisj != 1) return false;
  for (const tr_literal &literal : tr_cube_literals(mgr, part->cube))
    if (literal.positive) return false;
  return true;
}

int tr_part_size(bdd_mgr *mgr, tr_part *part) {
  if (part == nullptr || part->ndisj == 0) return 0;
  if (part->size >= 0) return part->size;
  if (part->ndisj == 1) {
    part->size = ts_node_count(mgr, part->relation);
  } else {
    int size = 0;
    for (int i = 0; i < part->ndisj; ++i) size += tr_part_size(mgr, part->children[i]);
    part->size = size;
  }
  return part->size;
}

void tr_simplify_by_care(bdd_mgr *mgr, tr_part *part, bdd_handle care) {
  if (part == nullptr || part->ndisj == 0) return;
  if (part->ndisj == 1) {
    bdd_handle dont_care = bdd_negation(mgr, care);
    bdd_handle simplified = bdd_simplify_with_dc(mgr, part->relation, dont_care);
    bdd_free(mgr, dont_care);
    if (ts_node_count(mgr, simplified) < ts_node_count(mgr, part->relation)) {
      ts_replace(mgr, &part->relation, simplified);
      part->size = -1;
    } else {
      bdd_free(mgr, simplified);
    }
    return;
  }
  for (int i = 0; i < part->ndisj; ++i) tr_simplify_by_care(mgr, part->children[i], care);
  part->size = -1;
}

// ---------------------------------------------------------------- flips, merging, reversal

// New references to the leaf's relation and cube with every flip written
// out as relation AND (x XOR x^) and the cube made of positive literals.
static void expanded_leaf(bdd_mgr *mgr, tr_part *leaf, bdd_handle *relation, bdd_handle *cube) {
  *relation = bdd_retain(mgr, leaf->relation);
  *cube = bdd_retain(mgr, leaf->cube);
  if (!toggling_on()) return;
  std::vector<tr_literal> literals = tr_cube_literals(mgr, leaf->cube);
  bool flipped = false;
  for (const tr_literal &literal : literals) {
    if (literal.positive) continue;
    ts_and_take(mgr, relation, tr_flip_relation(mgr, literal.var));
    flipped = true;
  }
  if (!flipped) return;
  bdd_handle positive = bdd_const_one(mgr);
  for (const tr_literal &literal : literals) ts_and_in(mgr, &positive, literal.var);
  ts_replace(mgr, cube, positive);
}

void tr_expand_flips(bdd_mgr *mgr, tr_part *part) {
  if (part == nullptr || part->ndisj == 0 || !toggling_on()) return;
  if (part->ndisj >= 2) {
    for (int i = 0; i < part->ndisj; ++i) tr_expand_flips(mgr, part->children[i]);
    return;
  }
  bdd_handle relation, cube;
  expanded_leaf(mgr, part, &relation, &cube);
  if (relation != part->relation) part->size = -1;
  ts_replace(mgr, &part->relation, relation);
  ts_replace(mgr, &part->cube, cube);
}

static bool has_var(const std::vector<tr_literal> &literals, bdd_handle var) {
  for (const tr_literal &literal : literals)
    if (literal.var == var) return true;
  return false;
}

// (R1, C1) := merge of (R1, C1) and (R2, C2), positive literals only; the
// pair (R2, C2) is borrowed.
static void merge_pair(bdd_mgr *mgr, bdd_handle *relation1, bdd_handle *cube1, bdd_handle relation2,
                       bdd_handle cube2) {
  std::vector<tr_literal> literals1 = tr_cube_literals(mgr, *cube1);
  std::vector<tr_literal> literals2 = tr_cube_literals(mgr, cube2);
  bdd_handle completed2 = bdd_retain(mgr, relation2);
  for (const tr_literal &literal : literals1)
    if (!has_var(literals2, literal.var)) ts_and_take(mgr, &completed2, tr_keep_relation(mgr, literal.var));
  for (const tr_literal &literal : literals2)
    if (!has_var(literals1, literal.var)) ts_and_take(mgr, relation1, tr_keep_relation(mgr, literal.var));
  ts_or_take(mgr, relation1, completed2);
  ts_and_in(mgr, cube1, cube2);
}

void tr_merge_disjuncts(bdd_mgr *mgr, tr_part *first, tr_part *second) {
  merge_pair(mgr, &first->relation, &first->cube, second->relation, second->cube);
  first->size = -1;
}

tr_part *tr_reverse(bdd_mgr *mgr, tr_part *part) {
  if (part == nullptr || part->ndisj == 0) return tr_part_copy(mgr, part);
  if (part->ndisj >= 2) {
    tr_part *node = new_node(part->ndisj);
    node->children = ALLOC(tr_part *, part->ndisj);
    for (int i = 0; i < part->ndisj; ++i) node->children[i] = tr_reverse(mgr, part->children[i]);
    return node;
  }
  bdd_handle relation, cube;
  expanded_leaf(mgr, part, &relation, &cube);
  std::vector<bdd_handle> vars = cube_vars(mgr, cube);
  std::vector<bdd_handle> pairs;
  for (bdd_handle x : vars) {
    if (x == nullptr) break;
    bdd_handle y = tr_next_var(mgr, x);
    pairs.insert(pairs.end(), {x, y, y, x});
  }
  pairs.push_back(nullptr);
  pairs.push_back(nullptr);
  bdd_temp_assoc_set(mgr, pairs.data(), 1);
  int previous = bdd_assoc(mgr, -1);
  bdd_handle swapped = bdd_substitute_assoc(mgr, relation);
  bdd_assoc(mgr, previous);
  tr_part *reversed = tr_part_from_relation(mgr, swapped, vars.data());
  bdd_free(mgr, swapped);
  bdd_free(mgr, relation);
  bdd_free(mgr, cube);
  return reversed;
}

// ---------------------------------------------------------------- clustering

// The stable sort key of a cube: variable id * 2 + (1 for a negative
// literal), from the top of the cube down.
static std::vector<long> cube_key(bdd_mgr *mgr, bdd_handle cube) {
  std::vector<long> key;
  for (const tr_literal &literal : tr_cube_literals(mgr, cube))
    key.push_back(2L * bdd_if_var_id(mgr, literal.var) + (literal.positive ? 0 : 1));
  return key;
}

static int compare_keys(const std::vector<long> &a, const std::vector<long> &b) {
  if (a < b) return -1;
  if (b < a) return 1;
  return 0;
}

int tr_leaf_compare_cube(bdd_mgr *mgr, tr_part *first, tr_part *second) {
  return compare_keys(cube_key(mgr, first->cube), cube_key(mgr, second->cube));
}

// One monolithic leaf for the whole part (a negative -trflat limit).
static tr_part *crunch_monolithic(bdd_mgr *mgr, tr_part *part) {
  bdd_handle relation = bdd_const_zero(mgr);
  bdd_handle cube = bdd_const_one(mgr);
  for (int i = 0; i < part->ndisj; ++i) {
    tr_part *child = tr_crunch2_limit(mgr, part->children[i], -1);
    if (child == nullptr) continue;
    bdd_handle child_relation, child_cube;
    expanded_leaf(mgr, child, &child_relation, &child_cube);
    merge_pair(mgr, &relation, &cube, child_relation, child_cube);
    bdd_free(mgr, child_relation);
    bdd_free(mgr, child_cube);
    tr_part_free(mgr, child);
  }
  std::vector<bdd_handle> vars = cube_vars(mgr, cube);
  tr_part *result = tr_part_from_relation(mgr, relation, vars.data());
  bdd_free(mgr, relation);
  bdd_free(mgr, cube);
  return result;
}

// A clustering slot: the leaf, its flip-expanded relation Re and cube (all
// positive literals), and for each variable of that cube whether Re
// implies x XNOR x^ (keeps) and whether it implies x XOR x^ (flips). The
// tests are made once per slot; a candidate's leaf analysis is derived from
// them (see merge_candidate), so that the pairwise step costs a few
// operations per pair instead of two implication tests per variable.
struct crunch_var {
  bdd_handle var;
  int position;
  bool keeps;
  bool flips;
};

struct crunch_slot {
  tr_part *leaf;
  bdd_handle expanded_relation;
  bdd_handle expanded_cube;
  std::vector<crunch_var> vars;  // by order position
};

static crunch_slot make_slot(bdd_mgr *mgr, tr_part *leaf) {
  crunch_slot slot{leaf, nullptr, nullptr, {}};
  expanded_leaf(mgr, leaf, &slot.expanded_relation, &slot.expanded_cube);
  std::vector<bdd_handle> xs;
  std::vector<bdd_handle> ys;
  for (const tr_literal &literal : tr_cube_literals(mgr, slot.expanded_cube)) {
    xs.push_back(literal.var);
    ys.push_back(tr_next_var(mgr, literal.var));
  }
  // keeps: the relation implies x XNOR x^ (no move changes x); flips: it
  // implies x XOR x^ (no move keeps x).
  const std::vector<tr_pair_moves> moves =
      tr_relation_pair_moves(mgr, slot.expanded_relation, xs.data(), ys.data(), xs.size());
  for (size_t k = 0; k < xs.size(); ++k) {
    crunch_var entry{xs[k], bdd_if_position(mgr, xs[k]), !moves[k].may_change, false};
    if (toggling_on()) entry.flips = !moves[k].may_keep;
    slot.vars.push_back(entry);
  }
  std::sort(slot.vars.begin(), slot.vars.end(),
            [](const crunch_var &a, const crunch_var &b) { return a.position < b.position; });
  return slot;
}

// The slot of a merged leaf whose variables' tests are already known
// (see merge_candidate): only the flip-expanded relation and cube are made.
static crunch_slot analysed_slot(bdd_mgr *mgr, tr_part *leaf, std::vector<crunch_var> vars) {
  crunch_slot slot{leaf, nullptr, nullptr, std::move(vars)};
  expanded_leaf(mgr, leaf, &slot.expanded_relation, &slot.expanded_cube);
  return slot;
}

static void free_slot(bdd_mgr *mgr, crunch_slot &slot) {
  tr_part_free(mgr, slot.leaf);
  bdd_free(mgr, slot.expanded_relation);
  bdd_free(mgr, slot.expanded_cube);
  slot = {nullptr, nullptr, nullptr, {}};
}

// The AND of x XNOR x^ over the variables (new reference), built from the
// bottom of the order up so that every step only adds nodes on top.
static bdd_handle keep_all(bdd_mgr *mgr, std::vector<const crunch_var *> &vars) {
  std::sort(vars.begin(), vars.end(), [](const crunch_var *a, const crunch_var *b) { return a->position > b->position; });
  bdd_handle result = bdd_const_one(mgr);
  for (const crunch_var *entry : vars) ts_and_take(mgr, &result, tr_keep_relation(mgr, entry->var));
  return result;
}

// The leaf of the union of two slots: the merge of tr_merge_disjuncts
// followed by the leaf analysis of tr_part_from_relation over the merged
// cube. The analysis is read off the slots' cached tests, which gives the
// same leaf: with R = Ra' OR Rb', where Ra' = Ra AND (x XNOR x^ for the
// variables only b changes), R implies a test on x exactly when both sides
// do; a side that does not change x implies "keeps" always and "flips" only
// when its relation is zero (x^ is free in it); tests on one variable do not
// depend on the quantification of another variable's next instance.
//
// The same reading gives the tests of the merged leaf's own variables
// (those of its cube), which make_slot would find in its flip-expanded
// relation: such a variable does not keep (a move of one side that changes
// it stays in R), and it flips exactly when it is written as a negative
// literal (else a side with a move that keeps it, or a side that does not
// touch it and is not empty, leaves a keeping move in R). They go to *vars,
// by order position.
static tr_part *merge_candidate(bdd_mgr *mgr, const crunch_slot &a, const crunch_slot &b,
                                std::vector<crunch_var> *vars) {
  bdd_handle zero = bdd_const_zero(mgr);
  bool a_empty = a.expanded_relation == zero;
  bool b_empty = b.expanded_relation == zero;
  std::vector<const crunch_var *> only_a, only_b;
  std::vector<bdd_handle> quantified;
  bdd_handle cube = bdd_const_one(mgr);
  std::vector<std::pair<bdd_handle, bool>> literals;  // var, positive
  size_t i = 0, k = 0;
  while (i < a.vars.size() || k < b.vars.size()) {
    const crunch_var *in_a = nullptr;
    const crunch_var *in_b = nullptr;
    if (k == b.vars.size() || (i < a.vars.size() && a.vars[i].position < b.vars[k].position)) {
      in_a = &a.vars[i++];
      only_a.push_back(in_a);
    } else if (i == a.vars.size() || b.vars[k].position < a.vars[i].position) {
      in_b = &b.vars[k++];
      only_b.push_back(in_b);
    } else {
      in_a = &a.vars[i++];
      in_b = &b.vars[k++];
    }
    const crunch_var *either = in_a != nullptr ? in_a : in_b;
    bdd_handle var = either->var;
    bool keeps = (in_a == nullptr || in_a->keeps) && (in_b == nullptr || in_b->keeps);
    bool flips = !keeps && toggling_on() && (in_a != nullptr ? in_a->flips : a_empty) &&
                 (in_b != nullptr ? in_b->flips : b_empty);
    if (keeps || flips) quantified.push_back(tr_next_var(mgr, var));
    if (!keeps) {
      literals.emplace_back(var, !flips);
      vars->push_back({var, either->position, false, flips});
    }
  }
  // Ra' and Rb': each side completed with x^ = x for what only the other
  // side changes.
  bdd_handle relation_a = bdd_retain(mgr, a.expanded_relation);
  if (!only_b.empty()) ts_and_take(mgr, &relation_a, keep_all(mgr, only_b));
  bdd_handle relation_b = bdd_retain(mgr, b.expanded_relation);
  if (!only_a.empty()) ts_and_take(mgr, &relation_b, keep_all(mgr, only_a));
  ts_or_take(mgr, &relation_a, relation_b);
  if (!quantified.empty()) {
    quantified.push_back(nullptr);
    bdd_temp_assoc_set(mgr, quantified.data(), 0);
    int previous = bdd_assoc(mgr, -1);
    bdd_handle result = bdd_quantify_exists(mgr, relation_a);
    bdd_assoc(mgr, previous);
    ts_replace(mgr, &relation_a, result);
  }
  // The cube from the bottom of the order up.
  for (auto literal = literals.rbegin(); literal != literals.rend(); ++literal) {
    if (literal->second) {
      ts_and_in(mgr, &cube, literal->first);
    } else {
      ts_and_take(mgr, &cube, bdd_negation(mgr, literal->first));
    }
  }
  return new_leaf(relation_a, cube);
}

// The leaves of `part` as copies, sorted by cube (stable), equal cubes
// merged into one leaf.
static std::vector<tr_part *> sorted_merged_leaves(bdd_mgr *mgr, tr_part *part) {
  int n = tr_count_leaves(part);
  std::vector<tr_part *> leaves(static_cast<size_t>(n));
  tr_collect_leaves(mgr, part, leaves.data());
  std::vector<std::pair<std::vector<long>, tr_part *>> keyed;
  keyed.reserve(leaves.size());
  for (tr_part *leaf : leaves) keyed.emplace_back(cube_key(mgr, leaf->cube), leaf);
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto &a, const auto &b) { return compare_keys(a.first, b.first) < 0; });
  std::vector<tr_part *> merged;
  for (size_t i = 0; i < keyed.size(); ++i) {
    tr_part *leaf = keyed[i].second;
    if (i > 0 && keyed[i - 1].first == keyed[i].first) {
      tr_part *kept = merged.back();
      ts_or_in(mgr, &kept->relation, leaf->relation);
      kept->size = -1;
      tr_part_free(mgr, leaf);
    } else {
      merged.push_back(leaf);
    }
  }
  return merged;
}

tr_part *tr_crunch2_limit(bdd_mgr *mgr, tr_part *part, int limit) {
  if (part == nullptr || part->ndisj <= 1) return tr_part_copy(mgr, part);
  if (limit < 0) return crunch_monolithic(mgr, part);

  std::vector<tr_part *> leaves = sorted_merged_leaves(mgr, part);
  if (leaves.empty()) return new_node(0);
  std::vector<crunch_slot> slots;
  slots.reserve(leaves.size());
  for (tr_part *leaf : leaves) slots.push_back(make_slot(mgr, leaf));

  size_t n = slots.size();
  for (size_t i = 0; i + 1 < n; ++i) {
    size_t k = i + 1;
    while (k < n) {
      if (!(slots[i].leaf->ndisj == 1 && slots[k].leaf->ndisj == 1)) {
        std::fprintf(stderr, "tr.cpp:493: tr_crunch2: Assertion `(t1->ndisj == 1) && (t2->ndisj == 1)' failed.\n");
        std::abort();
      }
      std::vector<crunch_var> merged_vars;
      tr_part *candidate = merge_candidate(mgr, slots[i], slots[k], &merged_vars);
      if (tr_part_size(mgr, candidate) < limit) {
        free_slot(mgr, slots[i]);
        free_slot(mgr, slots[k]);
        if (k != n - 1) slots[k] = std::move(slots[n - 1]);
        --n;
        slots[i] = analysed_slot(mgr, candidate, std::move(merged_vars));
      } else {
        tr_part_free(mgr, candidate);
        ++k;
      }
    }
  }
  slots.resize(n);

  if (n == 1) {
    tr_part *leaf = slots[0].leaf;
    bdd_free(mgr, slots[0].expanded_relation);
    bdd_free(mgr, slots[0].expanded_cube);
    leaf->size = -1;
    return leaf;
  }
  tr_part *result = new_node(static_cast<int>(n));
  result->children = ALLOC(tr_part *, n);
  for (size_t i = 0; i < n; ++i) {
    result->children[i] = slots[i].leaf;
    bdd_free(mgr, slots[i].expanded_relation);
    bdd_free(mgr, slots[i].expanded_cube);
  }
  return result;
}

tr_part *tr_crunch2(bdd_mgr *mgr, tr_part *part) { return tr_crunch2_limit(mgr, part, kvn_opts.trflat); }
