// Algebraic division and cofactors: weak division of a node by another
// (general, by a literal, by a cube), the largest common cube, the algebraic
// cofactors with respect to a fanin, and the Boolean cofactor with respect
// to a cube.
//
// Exports: node_div, divide_single_literal, divide_by_cube,
// node_largest_cube_divisor, node_algebraic_cofactor, node_cofactor,
// cube_list_sort.
#include "kit/espresso.h"
#include "network/network_int.h"

namespace {
constexpr int kPairImproper = 0;
constexpr int kPairComplemented = 1;
constexpr int kPairPositive = 2;
constexpr int kPairAbsent = 3;

// A quotient or remainder cover as a node over `fanin` (taken over), with
// f's contained-free flag, brought to normal form.
node_t *division_result(sf_family cover, node_t **fanin, int n, node_t *f) {
  node_t *node = node_from_cover(cover, fanin, n);
  node->dup_free = 1;
  node->scc_minimal = f->scc_minimal;
  node_minimum_base(node);
  return node;
}

// The two results of a division over `fanin` (n entries, taken over): the
// remainder (when asked for) first, then the quotient.
node_t *finish_division(sf_family quotient, sf_family remainder, node_t **fanin, int n, node_t *f, node_t **r) {
  if (r != nullptr) {
    *r = division_result(remainder, n > 0 ? node_fanin_array_copy(fanin, n) : nullptr, n, f);
  } else {
    sf_release(remainder);
  }
  return division_result(quotient, fanin, n, f);
}

// Quotient 0, remainder a copy of f.
node_t *no_quotient(node_t *f, node_t **r) {
  if (r != nullptr) *r = node_copy_record(f);
  return node_constant(0);
}

// A node over a copy of f's fanins taking f's repeated-fanin flag.
node_t *cofactor_result(sf_family cover, node_t *f) {
  node_t *node = node_from_cover(cover, f->nin > 0 ? node_fanin_array_copy(f->fanin, f->nin) : nullptr, f->nin);
  node->dup_free = f->dup_free;
  node_minimum_base(node);
  return node;
}

// c / d: c with the positions that d clears set again.
void divide_cube(sf_set result, const sf_word *c, const sf_word *d) {
  set_complement(result, d);
  set_or(result, result, c);
}

// Compare of the division lists: larger key first; divisor entries before
// dividend entries among equal keys.
int division_compare(const division_entry *a, const division_entry *b) {
  int order = set_compare_desc(a->key, b->key);
  if (order != 0) return order;
  return b->is_divisor - a->is_divisor;
}

void free_division_list(division_entry *list) {
  while (list != nullptr) {
    division_entry *next = list->next;
    if (!list->is_divisor) set_free(list->key);
    delete list;
    list = next;
  }
}
}  // namespace

division_entry *cube_list_sort(division_entry *list, int (*compare)(const division_entry *, const division_entry *)) {
  int n = 0;
  for (division_entry *e = list; e != nullptr; e = e->next) n++;
  if (n <= 1) return list;
  int half = n / 2;
  division_entry *tail = list;
  for (int i = 1; i < half; i++) tail = tail->next;
  division_entry *second = tail->next;
  tail->next = nullptr;
  division_entry *first = list;
  if (half > 1) first = cube_list_sort(first, compare);
  if (n - half > 1) second = cube_list_sort(second, compare);
  division_entry head{};
  division_entry *last = &head;
  while (first != nullptr && second != nullptr) {
    if (compare(first, second) > 0) {
      last->next = second;
      second = second->next;
    } else {
      last->next = first;
      first = first->next;
    }
    last = last->next;
  }
  last->next = first != nullptr ? first : second;
  return head.next;
}

node_t *divide_single_literal(node_t *f, node_t *g, node_t **r) {
  int i = node_get_fanin_index(f, g->fanin[0]);
  if (i < 0) return no_quotient(f, r);
  int literal = cube_pair(sf_get(g->cover, 0), 0);
  NET_ASSERT(literal == kPairPositive || literal == kPairComplemented);
  sf_family quotient = sf_new(f->cover->count, f->cover->set_size);
  sf_family remainder = sf_new(f->cover->count, f->cover->set_size);
  for (int c = 0; c < f->cover->count; c++) {
    sf_set cube = sf_get(f->cover, c);
    if (cube_pair(cube, i) == literal) {
      sf_set q = sf_push_set(quotient, cube);
      cube_set_pair(q, i, kPairAbsent);
    } else {
      sf_push_set(remainder, cube);
    }
  }
  return finish_division(quotient, remainder, node_fanin_array_copy(f->fanin, f->nin), f->nin, f, r);
}

node_t *divide_by_cube(node_t *f, node_t *g, node_t **r) {
  node_t **fanin;
  int n;
  sf_family F, G;
  node_align_covers(f, g, &fanin, &n, &F, &G);
  sf_set d = sf_get(G, 0);
  sf_family quotient = sf_new(F->count, 2 * n);
  sf_family remainder = sf_new(F->count, 2 * n);
  sf_set cube = set_new(2 * n);
  for (int c = 0; c < F->count; c++) {
    sf_set e = sf_get(F, c);
    if (set_is_subset(e, d)) {
      divide_cube(cube, e, d);
      sf_push_set(quotient, cube);
    } else {
      sf_push_set(remainder, e);
    }
  }
  set_free(cube);
  sf_release(F);
  sf_release(G);
  return finish_division(quotient, remainder, fanin, n, f, r);
}

// The division list: the divisor cubes, then the dividend cubes keyed by
// c OR IG, each pushed at the front; sorted.
static division_entry *division_list(sf_family F, sf_family G, const sf_word *g_common) {
  division_entry *list = nullptr;
  for (int c = 0; c < G->count; c++) {
    sf_set cube = sf_get(G, c);
    list = new division_entry{cube, 1, cube, list};
  }
  for (int c = 0; c < F->count; c++) {
    sf_set cube = sf_get(F, c);
    sf_set key = set_new(F->set_size);
    set_or(key, cube, g_common);
    list = new division_entry{cube, 0, key, list};
  }
  return cube_list_sort(list, division_compare);
}

// Takes the divisor entries out of *list and moves every dividend entry
// whose key equals a divisor cube (the cube holds that divisor cube's
// literals and no other literal of g) to the returned candidate list, keyed
// by its quotient by that divisor cube; sorted.
static division_entry *division_candidates(division_entry **list) {
  division_entry *candidates = nullptr;
  division_entry **link = list;
  while (*link != nullptr) {
    division_entry *entry = *link;
    if (!entry->is_divisor) {
      link = &entry->next;
      continue;
    }
    *link = entry->next;
    const sf_word *d = entry->cube;
    delete entry;
    division_entry **follow = link;
    while (*follow != nullptr && set_equal((*follow)->key, d)) {
      division_entry *match = *follow;
      if (match->is_divisor) {
        follow = &match->next;
        continue;
      }
      *follow = match->next;
      divide_cube(match->key, match->cube, d);
      match->next = candidates;
      candidates = match;
    }
  }
  return cube_list_sort(candidates, division_compare);
}

node_t *node_div(node_t *f, node_t *g, node_t **r) {
  if (f->cover == nullptr || g->cover == nullptr)
    network_fatal("divide", 364, "node_div: node does not have a function");
  int f_cubes = f->cover->count;
  int g_cubes = g->cover->count;
  if (f_cubes < g_cubes) return no_quotient(f, r);
  if (g_cubes == 1) return g->nin == 1 ? divide_single_literal(f, g, r) : divide_by_cube(f, g, r);

  node_t **fanin;
  int n;
  sf_family F, G;
  node_align_covers(f, g, &fanin, &n, &F, &G);
  sf_set f_common = sf_intersect_all(F);
  sf_set g_common = sf_intersect_all(G);
  bool possible = set_is_subset(f_common, g_common);
  set_free(f_common);
  if (!possible) {
    set_free(g_common);
    sf_release(F);
    sf_release(G);
    FREE(fanin);
    return no_quotient(f, r);
  }
  division_entry *list = division_list(F, G, g_common);
  set_free(g_common);
  division_entry *candidates = division_candidates(&list);

  // A run of |G| equal keys (one per divisor cube) is a quotient cube; the
  // cubes of shorter runs, then the unmatched ones, are the remainder.
  sf_family quotient = sf_new(F->count, 2 * n);
  sf_family remainder = sf_new(F->count, 2 * n);
  for (division_entry *run = candidates; run != nullptr;) {
    division_entry *end = run;
    int length = 0;
    for (; end != nullptr && set_equal(end->key, run->key); end = end->next) length++;
    if (length == g_cubes) {
      sf_push_set(quotient, run->key);
    } else {
      for (division_entry *e = run; e != end; e = e->next) sf_push_set(remainder, e->cube);
    }
    run = end;
  }
  for (division_entry *e = list; e != nullptr; e = e->next) sf_push_set(remainder, e->cube);
  free_division_list(candidates);
  free_division_list(list);
  sf_release(F);
  sf_release(G);
  return finish_division(quotient, remainder, fanin, n, f, r);
}

node_t *node_largest_cube_divisor(node_t *f) {
  if (f->cover == nullptr) {
    network_fatal("node", 251, "node_largest_cube_divisor: node does not have a function");
  }
  if (f->nin == 0) return node_constant(1);
  sf_family cover = sf_new(1, f->cover->set_size);
  sf_set common = sf_union_all(f->cover);
  sf_push_set(cover, common);
  set_free(common);
  node_t *node = node_from_cover(cover, node_fanin_array_copy(f->fanin, f->nin), f->nin);
  node->dup_free = f->dup_free;
  node->scc_minimal = 1;
  node_minimum_base(node);
  return node;
}

void node_algebraic_cofactor(node_t *f, node_t *x, node_t **p, node_t **n, node_t **r) {
  int size = f->cover->set_size;
  int count = f->cover->count;
  sf_family positive = sf_new(count, size);
  sf_family negative = sf_new(count, size);
  sf_family rest = sf_new(count, size);
  int i = node_get_fanin_index(f, x);
  for (int c = 0; c < count; c++) {
    sf_set cube = sf_get(f->cover, c);
    int pair = i < 0 ? kPairAbsent : cube_pair(cube, i);
    if (pair == kPairImproper) network_fatal("cofct", 48, "node_algebraic_cofactor: bad cube");
    if (pair == kPairAbsent) {
      sf_push_set(rest, cube);
      continue;
    }
    sf_set moved = sf_push_set(pair == kPairPositive ? positive : negative, cube);
    cube_set_pair(moved, i, kPairAbsent);
  }
  *p = cofactor_result(positive, f);
  *n = cofactor_result(negative, f);
  *r = cofactor_result(rest, f);
}

// Cofactor of f by fanin x at value v.
static node_t *literal_cofactor(node_t *f, node_t *x, int value) {
  int i = node_get_fanin_index(f, x);
  if (i < 0) return cofactor_result(sf_duplicate(f->cover), f);
  sf_family result = sf_new(f->cover->count, f->cover->set_size);
  int kept = value == 1 ? kPairPositive : kPairComplemented;
  for (int c = 0; c < f->cover->count; c++) {
    sf_set cube = sf_get(f->cover, c);
    int pair = cube_pair(cube, i);
    if (pair == kPairImproper) network_fatal("cofct", 103, "node_cofactor: bad cube");
    if (pair == kPairAbsent) {
      sf_push_set(result, cube);
    } else if (pair == kept) {
      cube_set_pair(sf_push_set(result, cube), i, kPairAbsent);
    }
  }
  return cofactor_result(result, f);
}

// Cofactor of f by the cube of the AND node c.
static node_t *cube_cofactor(node_t *f, node_t *c) {
  node_t **fanin;
  int n;
  sf_family F, C;
  node_align_covers(f, c, &fanin, &n, &F, &C);
  cube_layout_fit_boolean(n);
  sf_set d = sf_get(C, 0);
  sf_family result = sf_new(F->count, 2 * n);
  sf_set cube = set_new(2 * n);
  for (int i = 0; i < F->count; i++) {
    sf_set e = sf_get(F, i);
    if (!cube_distance_zero(e, d)) continue;
    divide_cube(cube, e, d);
    sf_push_set(result, cube);
  }
  set_free(cube);
  sf_release(F);
  sf_release(C);
  node_t *node = node_from_cover(result, fanin, n);
  node->dup_free = 1;
  node_minimum_base(node);
  return node;
}

node_t *node_cofactor(node_t *f, node_t *c) {
  switch (node_function(c)) {
    case NODE_0: network_fatal("cofct", 127, "node_cofactor: not defined for the 0 function");
    case NODE_1: return node_copy_record(f);
    case NODE_COPY: return literal_cofactor(f, c->fanin[0], 1);
    case NODE_INV: return literal_cofactor(f, c->fanin[0], 0);
    case NODE_AND: return cube_cofactor(f, c);
    default: network_fatal("cofct", 174, "node_cofactor: defined for a single cube only");
  }
}
