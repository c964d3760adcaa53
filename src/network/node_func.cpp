// Node functions and node algebra: nodes from covers, constants and
// literals; AND, OR and complement; classification of a function; literal and
// cube counts; simplification through the minimiser; and the normal form
// (minimum base, no repeated fanin, contained-free cover) kept by every node
// built here. Combined nodes take the union of the operands' fanins in
// increasing creation number (`id`).
//
// Exports: node_from_cover, node_constant, node_make_literal, node_and,
// node_or, node_not, node_complement, node_simplify, node_function,
// node_num_literal, node_num_cube, node_literal_count,
// node_support_contains, node_minimum_base, node_clear_base_flags,
// node_set_cover, node_replace, node_fanin_union, node_align_covers,
// node_sf_adjust, do_sf_permute, node_has_duplicate_fanins,
// node_remove_duplicate_fanins.
#include <algorithm>
#include <vector>

#include "kit/espresso.h"
#include "network/network_int.h"

// Pair values of the cube encoding.
namespace {
// Builds, combines and normalises nodes whose function is a cover: a list of cubes holding one
// two-bit pair per fanin. Two-operand operations bring both covers onto one fanin list with
// node_align_covers, run the cover operation, and send the result through finish_combined to
// node_minimum_base, which drops unused fanins. The pair values are bit masks, so intersecting
// cubes ANDs them: 2 AND 1 gives 0, an empty cube, while 3 leaves the other pair unchanged. The
// cube layout must be fitted to the fanin count before the cover operations run.
constexpr int kPairImproper = 0;
constexpr int kPairComplemented = 1;
constexpr int kPairPositive = 2;
constexpr int kPairAbsent = 3;

int cube_count(node_t *node) { return node->cover->count; }
}  // namespace

// ---------------------------------------------------------------- construction

node_t *node_from_cover(sf_family cover, node_t **fanin, int n) {
  node_t *node = node_record_new();
  node->cover = cover;
  node->fanin = fanin;
  node->nin = n;
  return node;
}

node_t *node_constant(int phase) {
  if (phase != 0 && phase != 1) network_fatal("node", 234, "node_constant: phase must be 0 or 1");
  // With no fanins only the cube count carries the value: no cube is constant 0 and one cube is
  // constant 1. The constant tests in node_and, node_or and node_not rely on this.
  sf_family cover = sf_new(1, 0);
  if (phase == 1) sf_push_new(cover);
  node_t *node = node_from_cover(cover, nullptr, 0);
  node->dup_free = 1;
  node->scc_minimal = 1;
  return node;
}

node_t *node_make_literal(node_t *fanin, int phase) {
  sf_family cover = sf_new(1, 2);
  sf_set cube = sf_push_new(cover);
  // Any phase other than 1 gives the complemented literal; no range check is made here.
  cube_set_pair(cube, 0, phase == 1 ? kPairPositive : kPairComplemented);
  node_t **array = ALLOC(node_t *, 1);
  array[0] = fanin;
  node_t *node = node_from_cover(cover, array, 1);
  node->dup_free = 1;
  node->scc_minimal = 1;
  return node;
}

// A copy of `node` without names (the constant shortcuts of AND and OR).
static node_t *nameless_copy(node_t *node) {
  node_t *copy = node_copy_record(node);
  FREE(copy->name);
  FREE(copy->short_name);
  return copy;
}

// Builds the result of a two-operand operation over the union fanins and
// brings it to normal form.
static node_t *finish_combined(sf_family cover, node_t **fanin, int n) {
  // Takes over the cover and the array. Setting both flags first makes node_minimum_base skip the
  // repeat and containment passes, so the array must hold no fanin twice and the cover must
  // already be contained-free.
  node_t *node = node_from_cover(cover, fanin, n);
  node->dup_free = 1;
  node->scc_minimal = 1;
  node_minimum_base(node);
  return node;
}

// ---------------------------------------------------------------- algebra

node_t *node_and(node_t *f, node_t *g) {
  if (f->cover == nullptr || g->cover == nullptr) network_fatal("node", 26, "node_and: node does not have a function");
  // A constant operand decides the result alone: 1 AND g is g, 0 AND g is 0. Past these two tests
  // both operands have fanins, so the union is never empty.
  if (f->nin == 0) return cube_count(f) > 0 ? nameless_copy(g) : node_constant(0);
  if (g->nin == 0) return cube_count(g) > 0 ? nameless_copy(f) : node_constant(0);
  node_t **fanin;
  int n;
  sf_family F, G;
  node_align_covers(f, g, &fanin, &n, &F, &G);
  cube_layout_fit_boolean(n);
  sf_family cover = cover_intersect(F, G);
  sf_release(F);
  sf_release(G);
  return finish_combined(cover, fanin, n);
}

node_t *node_or(node_t *f, node_t *g) {
  if (f->cover == nullptr || g->cover == nullptr) network_fatal("node", 86, "node_or: node does not have a function");
  if (f->nin == 0) return cube_count(f) > 0 ? node_constant(1) : nameless_copy(g);
  if (g->nin == 0) return cube_count(g) > 0 ? node_constant(1) : nameless_copy(f);
  node_t **fanin;
  int n;
  sf_family F, G;
  node_align_covers(f, g, &fanin, &n, &F, &G);
  cube_layout_fit_boolean(n);
  // Containment can free a fanin: for a + a b the cube a b goes, and finish_combined then finds b
  // unused and drops it.
  sf_family cover = sf_remove_contained(sf_append(F, G));
  return finish_combined(cover, fanin, n);
}

node_t *node_not(node_t *f) {
  if (f->cover == nullptr) network_fatal("node", 139, "node_not: node does not have a function");
  if (f->nin == 0) return node_constant(cube_count(f) == 0 ? 1 : 0);
  sf_family complement = node_complement(f);
  // The complement stays cached in f, so the new node gets its own copy of the cover and of the
  // fanin array.
  node_t *node = node_from_cover(sf_duplicate(complement), node_fanin_array_copy(f->fanin, f->nin), f->nin);
  // The fanin array is copied in f's order, so it has repeats exactly when f's has; with the flag
  // at 0, node_minimum_base merges them.
  node->dup_free = f->dup_free;
  node->scc_minimal = 1;
  node_minimum_base(node);
  return node;
}

sf_family node_complement(node_t *f) {
  // The complement is computed once and kept in the node, so callers must not release or alter the
  // returned cover. For primary inputs and outputs nothing is computed and the stored pointer is
  // returned as it is, possibly null.
  if (f->complement_cover == nullptr && f->type != PRIMARY_INPUT && f->type != PRIMARY_OUTPUT) {
    if (f->cover == nullptr) network_fatal("node", 654, "node_complement: node does not have a function");
    if (f->nin > 0) {
      cube_layout_fit_boolean(f->nin);
      f->complement_cover = sf_remove_contained(cover_complement(cube_list_of_cover(f->cover)));
    } else {
      f->complement_cover = sf_new(1, 0);
      if (cube_count(f) == 0) sf_push_new(f->complement_cover);
    }
  }
  return f->complement_cover;
}

node_t *node_simplify(node_t *f, node_t *dc, int mode) {
  if (f->cover == nullptr) network_fatal("node", 501, "node_simplify: node does not have a function");
  if (cube_count(f) == 0 || f->nin == 0) return node_copy_record(f);
  if (dc != nullptr && dc->cover == nullptr) {
    network_fatal("node", 501, "node_simplify: node does not have a function");
  }
  node_t *zero = nullptr;
  // A missing don't-care set becomes constant 0, which aligns to an empty cover D. The variable
  // zero stays null when the caller supplied dc, so the caller's node is not freed below.
  if (dc == nullptr) dc = zero = node_constant(0);
  node_t **fanin;
  int n;
  sf_family F, D;
  node_align_covers(f, dc, &fanin, &n, &F, &D);
  node_free(zero);
  cube_layout_fit_boolean(n);

  sf_family result = nullptr;
  switch (mode) {
    case 0: result = sf_remove_contained(F); break;
    case 1:
      result = cover_simplify(cube_list_of_cover(F));
      sf_release(F);
      break;
    case 2: {
      // The off-set is whatever neither F nor D covers. With F = a b and D = a b', R is a', so the
      // minimiser may widen F to a, and finish_combined then removes b.
      sf_family R = cover_complement(cube_list_of_two_covers(F, D));
      result = espresso_minimize(F, D, R);
      sf_release(R);
      break;
    }
    case 3: result = espresso_exact(F, D, nullptr, 1); break;
    case 4: result = espresso_exact_literals(F, D, nullptr, 1); break;
    case 5: result = cover_minimize_mode(F, D, 2); break;
    case 6: result = cover_minimize_mode(F, D, 0); break;
    case 7: result = cover_minimize_mode(F, D, 1); break;
    default: network_fatal("node", 552, "node_simplify: bad mode\n");
  }
  // D is released here for every mode, whereas F is released only in mode 1 and is otherwise
  // handed to the routine called.
  sf_release(D);
  return finish_combined(result, fanin, n);
}

// ---------------------------------------------------------------- queries

node_function_t node_function(node_t *node) {
  if (node->type == PRIMARY_INPUT) return NODE_PI;
  if (node->type == PRIMARY_OUTPUT) return NODE_PO;
  if (node->cover == nullptr) return NODE_NO_FUNCTION;
  int cubes = cube_count(node);
  if (cubes == 0) {
    if (node->nin == 0) return NODE_0;
  } else if (cubes == 1) {
    sf_set cube = sf_get(node->cover, 0);
    if (node->nin == 0) return NODE_1;
    if (node->nin == 1) {
      int pair = cube_pair(cube, 0);
      if (pair == kPairComplemented) return NODE_INV;
      if (pair == kPairPositive) return NODE_COPY;
    } else if (cube_literal_count(cube) == node->nin) {
      return NODE_AND;
    }
  } else {
    for (int i = 0; i < cubes; i++) {
      // One cube with several literals, or with none, settles it: a + b' is NODE_OR, a b + c is
      // NODE_GENERAL.
      if (cube_literal_count(sf_get(node->cover, i)) != 1) return NODE_GENERAL;
    }
    return NODE_OR;
  }
  network_fatal("node", 462, "node_function: function is not minimum-base");
}

int node_num_literal(node_t *node) {
  if (node->type == PRIMARY_INPUT || node->type == PRIMARY_OUTPUT) return 0;
  if (node->cover == nullptr) network_fatal("node", 585, "node_num_literal: node does not have a function");
  if (node->nin == 0) return 0;
  int literals = 0;
  for (int i = 0; i < cube_count(node); i++) literals += cube_literal_count(sf_get(node->cover, i));
  return literals;
}

int node_num_cube(node_t *node) {
  if (node->type == PRIMARY_INPUT || node->type == PRIMARY_OUTPUT) return 0;
  if (node->cover == nullptr) network_fatal("node", 607, "node_num_cube: node does not have a function");
  return cube_count(node);
}

int *node_literal_count(node_t *node) {
  if (node->type == PRIMARY_INPUT || node->type == PRIMARY_OUTPUT) return nullptr;
  if (node->cover == nullptr) network_fatal("node", 624, "node_literal_count: node does not have a function");
  // A constant still gets an array to free, but its one element is not set and must not be read.
  // Null is returned only for primary inputs and outputs.
  if (node->nin == 0) return ALLOC(int, 1);
  // Each cube complemented within its positions: position 2i is then set
  // exactly where the cube holds the positive literal of fanin i.
  sf_family complemented = sf_duplicate(node->cover);
  for (int i = 0; i < complemented->count; i++) {
    sf_set cube = sf_get(complemented, i);
    set_complement(cube, cube);
  }
  // Entry 2i counts the cubes with the positive literal of fanin i, entry 2i+1 those with the
  // complemented one. For a b + a c' over (a, b, c) the counts are 2 0 1 0 0 1. The caller owns
  // the array.
  int *counts = sf_element_counts(complemented);
  sf_release(complemented);
  return counts;
}

int node_support_contains(node_t *f, node_t *g) {
  // This shortcut assumes that g has no repeated fanins. A constant g is contained in every f.
  if (f->nin < g->nin) return 0;
  for (int j = 0; j < g->nin; j++) {
    bool found = false;
    for (int i = 0; i < f->nin && !found; i++) found = f->fanin[i]->id == g->fanin[j]->id;
    if (!found) return 0;
  }
  return 1;
}

// ---------------------------------------------------------------- normal form

void node_minimum_base(node_t *node) {
  if (node->type == PRIMARY_INPUT || node->type == PRIMARY_OUTPUT) return;
  if (node->cover == nullptr) network_fatal("nodemisc", 240, "node_minimum_base: node does not have a function");
  // Repeats are merged first, then contained cubes are removed, and only then is the use of fanins
  // judged, since a contained cube may be the last one to mention a fanin.
  if (!node->dup_free) node_remove_duplicate_fanins(node);
  if (node->nin > 0) {
    if (!node->scc_minimal) node->cover = sf_remove_contained(node->cover);
    sf_set common = sf_intersect_all(node->cover);
    std::vector<node_t *> used;
    for (int i = 0; i < node->nin; i++) {
      // The AND over all cubes leaves a pair at 3 only if every cube leaves that fanin out. In a +
      // a' the pair becomes 0, which still counts as used.
      if (cube_pair(common, i) != kPairAbsent) used.push_back(node->fanin[i]);
    }
    set_free(common);
    if (static_cast<int>(used.size()) < node->nin) {
      int count = static_cast<int>(used.size());
      node_t **array = count > 0 ? node_fanin_array_copy(used.data(), count) : nullptr;
      // node_sf_adjust is evaluated as an argument, so it reads the old fanins and cover before
      // node_set_cover frees them.
      node_set_cover(node, array, count, node_sf_adjust(node, array, count));
    }
    node->dup_free = 1;
    node->scc_minimal = 1;
  }
  // Several cubes without fanins all mean constant 1, so one is kept. This serves nodes that
  // arrive with no fanins, as the step above leaves at most one cube when it drops the last fanin.
  if (node->nin == 0 && cube_count(node) > 1) {
    sf_clear(node->cover);
    sf_push_new(node->cover);
  }
}

void node_clear_base_flags(node_t *node) {
  node->dup_free = 0;
  node->scc_minimal = 0;
  node_minimum_base(node);
}

void node_set_cover(node_t *node, node_t **fanin, int n, sf_family cover) {
  // Takes ownership of `fanin` and `cover`, which must not be the node's present ones because
  // those are freed first. The two normal-form flags are left alone, so callers have to set them
  // to suit the new cover.
  bool attached = node->network != nullptr;
  if (node->type == PRIMARY_INPUT) {
    if (attached) {
      network_change_node_type(node->network, node, INTERNAL);
    } else {
      node->type = UNATTACHED;
    }
  }
  // The fanout links are undone while the old fanin list still exists, and made again only once
  // the new list is in place.
  if (attached) fanin_remove_fanout(node);
  FREE(node->fanin);
  if (node->cover != nullptr) sf_release(node->cover);
  node->fanin = fanin;
  node->nin = n;
  node->cover = cover;
  if (attached) fanin_attach_fanouts(node);
  node_drop_derived_covers(node);
  ft_free_node_form(node);  // the old form reads the old fanins
  // A depth-first walk over fanins that has this node on its stack checks this mark and fails
  // instead of reading a replaced array.
  node->fanin_changed = 1;
}

void node_replace(node_t *node, node_t *src) {
  if (src->cover == nullptr) network_fatal("nodemisc", 348, "node_replace: node does not have a function");
  node_set_cover(node, src->fanin, src->nin, src->cover);
  node->dup_free = src->dup_free;
  node->scc_minimal = src->scc_minimal;
  // The array and the cover now belong to `node`; clearing them keeps node_free from releasing
  // them along with src.
  src->fanin = nullptr;
  src->nin = 0;
  src->cover = nullptr;
  node_free(src);
}

// ---------------------------------------------------------------- re-expression

static bool id_less(const node_t *a, const node_t *b) { return a->id < b->id; }

int node_fanin_union(node_t **nodes, int k, node_t ***array) {
  std::vector<node_t *> all;
  for (int j = k - 1; j >= 0; j--) {
    for (int i = nodes[j]->nin - 1; i >= 0; i--) all.push_back(nodes[j]->fanin[i]);
  }
  std::stable_sort(all.begin(), all.end(), id_less);
  // std::unique removes only neighbours, hence the sort before it. Fanins with ids 3, 7 and 5, 3
  // give 3, 5, 7.
  all.erase(std::unique(all.begin(), all.end()), all.end());
  int count = static_cast<int>(all.size());
  *array = count > 0 ? node_fanin_array_copy(all.data(), count) : nullptr;
  return count;
}

void node_align_covers(node_t *f, node_t *g, node_t ***array, int *n, sf_family *F, sf_family *G) {
  // Both covers are new and use the same positions, so their cubes can be intersected or appended
  // directly. The caller owns the array and both covers.
  node_t *both[2] = {f, g};
  *n = node_fanin_union(both, 2, array);
  *F = node_sf_adjust(f, *array, *n);
  *G = node_sf_adjust(g, *array, *n);
}

int node_has_duplicate_fanins(node_t *node) {
  // A copy is sorted because the cover's pairs are tied to the node's own fanin order.
  std::vector<node_t *> fanins(node->fanin, node->fanin + node->nin);
  std::sort(fanins.begin(), fanins.end(), id_less);
  return std::adjacent_find(fanins.begin(), fanins.end()) != fanins.end() ? 1 : 0;
}

void node_remove_duplicate_fanins(node_t *node) {
  if (node_has_duplicate_fanins(node)) {
    node_t **array;
    int count = node_fanin_union(&node, 1, &array);
    node_set_cover(node, array, count, node_sf_adjust(node, array, count));
  }
  node->dup_free = 1;
}

sf_family node_sf_adjust(node_t *node, node_t **array, int m) {
  // A flag of 0 may only mean unchecked, so it is settled here; it decides below whether two
  // fanins can land on one target.
  if (!node->dup_free) node->dup_free = node_has_duplicate_fanins(node) ? 0 : 1;
  if (m == 0) {
    // Only the cube count is read in this case, and a cube such as x x' over a repeated fanin
    // would wrongly count as 1.
    NET_ASSERT(node->dup_free);
    sf_family result = sf_new(1, 0);
    if (cube_count(node) > 0) sf_push_new(result);
    return result;
  }
  if (m == node->nin && std::equal(array, array + m, node->fanin)) return sf_duplicate(node->cover);
  // Fanins not found in `array` keep -1. With fanins (b, c) and array (a, b, c) the targets are 1
  // and 2, so pairs 2 1 become 3 2 1.
  std::vector<int> target(node->nin, -1);
  for (int i = 0; i < node->nin; i++) {
    for (int j = m - 1; j >= 0; j--) {
      if (array[j] == node->fanin[i]) {
        target[i] = j;
        break;
      }
    }
  }
  return do_sf_permute(node->cover, target.data(), m, node->dup_free ? 0 : 1);
}

sf_family do_sf_permute(sf_family F, const int *target, int m, int has_repeats) {
  if (has_repeats) cube_layout_fit_boolean(m);
  int nin = F->set_size / 2;
  sf_family result = sf_new(F->count, 2 * m);
  sf_set cube = set_full(2 * m);
  for (int c = 0; c < F->count; c++) {
    sf_set source = sf_get(F, c);
    // Starting from all pairs absent, each literal removes one position. Opposite literals sent to
    // the same target remove both and leave 0.
    set_fill(cube);
    for (int i = nin - 1; i >= 0; i--) {
      int pair = cube_pair(source, i);
      if (pair == kPairImproper) network_fatal("nodemisc", 209, "do_sf_permute: improper set encountered\n");
      if (target[i] < 0) {
        // A fanin left out of the target must not be used by the function.
        NET_ASSERT(pair == kPairAbsent);
        continue;
      }
      if (pair == kPairPositive) set_remove(cube, 2 * target[i]);
      if (pair == kPairComplemented) set_remove(cube, 2 * target[i] + 1);
    }
    bool empty = false;
    // Without repeats each target receives at most one literal, so no pair can reach 0 and the
    // scan is skipped.
    for (int v = 0; v < m && has_repeats && !empty; v++) empty = cube_pair(cube, v) == kPairImproper;
    if (!empty) sf_push_set(result, cube);
  }
  set_free(cube);
  return result;
}
