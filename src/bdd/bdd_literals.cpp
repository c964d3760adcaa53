// Covers from BDDs and literal counting: a BDD becomes a cover of the kit's
// minimiser (one disjoint cube per satisfying cube taken off the function,
// optionally minimised), a cover becomes a BDD again, and a function is
// measured by the literals of its factored form, the smaller count of f and
// NOT f. Counts are cached in the package's two-result cache tag under this
// module's own keys, for the function moved onto the last auxiliary
// variables, so that functions of one shape over different signals are
// factored once, and for the function asked, so that a function asked again
// is neither walked nor moved; both keys carry the minimiser's option words.
// That cache forgets a count once the collections free its function (the
// function on the auxiliary variables mostly dies with the call), so the
// counts are also kept by the function's shape: its vertices' variables,
// positions and edges, with the minimiser's option words, which are all
// the count depends on. The auxiliary variables are the manager's own
// where it has them (the interval minimiser's counting space), else
// kvn_bdd_aux_vars.
//
// Choices: supports are held in vectors (no fixed buffer); a constant
// counts (0, 0) without a node; a variable without a registered name prints
// "<unnamed>" in the missing-variable message.
//
// Exports: bdd_literals_to_cover, bdd_literals_check_fanin,
// bdd_literals_count, bdd_literals_count_fast.
#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "bdd/bdd_int.h"
#include "kit/check.h"
#include "kit/espresso.h"
#include "network/network.h"
#include "shell/shell.h"

namespace {

// Keys of the literal-count entries under tag 2 (the satisfying fraction
// uses 200): 201 for the function moved onto the auxiliary variables, 202
// for the function as it was asked, so that a function counted again while
// it lives needs neither its support nor the move. Both carry a change of
// the minimiser's option words above their low byte (count_key), as the
// count depends on them.
constexpr uintptr_t kLiteralCountKey = 201;
constexpr uintptr_t kAskedCountKey = 202;
constexpr int kLiteralCountTag = 2;

// The 50 placeholder fanins of counted nodes (primary inputs without names),
// made on the first count and kept for the run.
node_t *placeholders[KVN_BDD_AUX_COUNT];
bool placeholders_made = false;

// Counters of calls, misses and hits; nothing reports them.
long count_calls = 0, count_misses = 0, count_hits = 0;

// The literal counts by shape (see shape_of), for the run. Dropped whole
// once it holds this many counts, so that a long run keeps it small.
struct shape_hash {
  size_t operator()(const std::vector<uint64_t> &key) const {
    uint64_t h = key.size();
    for (uint64_t w : key) h = (h ^ w) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h ^ (h >> 29));
  }
};
std::unordered_map<std::vector<uint64_t>, int, shape_hash> counts_by_shape;
constexpr size_t kShapeLimit = 1 << 18;

// The minimiser's option words that a count depends on, as four bits.
uint64_t option_words() {
  return uint64_t(espresso_opt_resimplify_onset != 0) | uint64_t(espresso_opt_expand_output_part != 0) << 1 |
         uint64_t(espresso_opt_no_final_sparse != 0) << 2 | uint64_t(espresso_opt_one_pass != 0) << 3;
}

// The cache key `base` under the present option words: above the low byte,
// how they differ from the words of the run's first count, so that a run
// that never changes them keeps the plain keys.
uintptr_t count_key(uintptr_t base) {
  static const uint64_t first = option_words();
  return base | static_cast<uintptr_t>(option_words() ^ first) << 8;
}

// The key of g's count: the minimiser's option words, then g's vertices
// in the order a depth-first walk (then-edge first) finishes them, each as
// its variable's id and position and its two edges (the index of the
// child, and the complement bit; a terminal's value words as they are).
// The complement bit of g itself is left out: the count is the smaller of
// the counts of g and NOT g, so both share one entry.
void shape_of(bdd_mgr *mgr, bdd_handle g, std::vector<uint64_t> &key) {
  key.push_back(option_words());
  // Record numbers by index; past a few dozen vertices also by number.
  std::vector<uint32_t> finished;
  std::unordered_map<uint32_t, uint64_t> finished_index;
  constexpr size_t kLinearSearch = 64;
  auto index_of = [&](uint32_t record) -> long {
    if (finished.size() > kLinearSearch) {
      const auto known = finished_index.find(record);
      return known != finished_index.end() ? static_cast<long>(known->second) : -1;
    }
    for (size_t i = 0; i < finished.size(); i++)
      if (finished[i] == record) return static_cast<long>(i);
    return -1;
  };
  auto visit = [&](auto &self, uint32_t record) -> uint64_t {
    const long known = index_of(record);
    if (known >= 0) return static_cast<uint64_t>(known);
    const bdd_vertex *v = bdd_record_at(record);
    uint64_t then_word = v->then_ref, else_word = v->else_ref;
    if (v->var_id != 0) {
      then_word = self(self, v->then_ref >> 1) << 1 | (v->then_ref & 1);
      else_word = self(self, v->else_ref >> 1) << 1 | (v->else_ref & 1);
    }
    key.push_back(uint64_t(v->var_id) << 32 | mgr->id_to_pos[v->var_id]);
    key.push_back(then_word);
    key.push_back(else_word);
    finished.push_back(record);
    if (finished.size() == kLinearSearch + 1) {
      for (size_t i = 0; i < finished.size(); i++) finished_index.emplace(finished[i], i);
    } else if (finished.size() > kLinearSearch + 1) {
      finished_index.emplace(record, finished.size() - 1);
    }
    return finished.size() - 1;
  };
  visit(visit, bdd_record_number(bdd_vtx(g)));
}

void make_placeholders() {
  if (placeholders_made) return;
  for (node_t *&node : placeholders) {
    node = node_record_new();
    node->type = PRIMARY_INPUT;
  }
  placeholders_made = true;
}

// Index of the variable with id `var_id` in the null-terminated vars array
// among the first n entries, or -1.
int find_var(bdd_mgr *mgr, bdd_handle *vars, int n, int var_id) {
  for (int i = 0; i < n && vars[i] != nullptr; i++)
    if (bdd_if_var_id(mgr, vars[i]) == var_id) return i;
  return -1;
}

// Appends the cube of the BDD cube c to cover (n fields).
void append_cube(bdd_mgr *mgr, sf_family cover, bdd_handle c, bdd_handle *vars, int n) {
  sf_set cube_set = sf_push_new(cover);
  set_fill(cube_set);
  bdd_handle walk = c;
  while (!bdd_is_terminal(walk)) {
    int var_id = bdd_vtx(walk)->var_id;
    int index = find_var(mgr, vars, n, var_id);
    if (index < 0) {
      const char *name = kvn_bdd_var_name(mgr, bdd_var_by_id(mgr, var_id));
      std::fprintf(stderr, "Cannot find variable %s\n", name != nullptr ? name : "<unnamed>");
      kit_check_fail("bdd_literals", 62, "");
    }
    bdd_handle then_branch = bdd_then_of(walk);
    if (then_branch == mgr->zero) {
      cube_set_pair(cube_set, index, 1);
      walk = bdd_else_of(walk);
    } else {
      cube_set_pair(cube_set, index, 2);
      walk = then_branch;
    }
  }
}

// Factored literal count of the function of `cover` over the first n
// placeholders. Takes over the cover.
int factored_count(sf_family cover, int n) {
  node_t *node = node_from_cover(cover, node_fanin_array_copy(placeholders, n), n);
  int literals = node_factored_literal_count(node);
  node_free(node);
  return literals;
}

// Substitutes f through the (variable, function) pairs (null-terminated)
// with the temporary association; the previous association is selected
// again afterwards. A new reference.
bdd_handle substitute_through(bdd_mgr *mgr, bdd_handle f, std::vector<bdd_handle> &pairs) {
  int previous = bdd_assoc(mgr, -1);
  bdd_temp_assoc_set(mgr, pairs.data(), 1);
  bdd_handle result = bdd_substitute_assoc(mgr, f);
  bdd_assoc(mgr, previous);
  return result;
}

}  // namespace

sf_family bdd_literals_to_cover(bdd_mgr *mgr, bdd_handle f, bdd_handle *vars, int n, int minimise) {
  if (n == 0) n = 1;
  kvn_cube_push(n);
  sf_family cover = sf_new(4, 2 * n);
  bdd_handle g = bdd_retain(mgr, f);
  while (g != mgr->zero) {
    bdd_handle c = bdd_satisfy(mgr, g);
    bdd_handle rest = kvn_bdd_and_not(mgr, c, g);
    bdd_free(mgr, g);
    g = rest;
    append_cube(mgr, cover, c, vars, n);
    bdd_free(mgr, c);
  }
  bdd_free(mgr, g);
  if (minimise) {
    sf_family no_dc = sf_new(1, 2 * n);
    cover = cover_minimize_mode(cover, no_dc, 1);
    sf_release(no_dc);
  }
  kvn_cube_pop();
  return cover;
}

bdd_handle bdd_literals_check_fanin(bdd_mgr *mgr, sf_family cover, bdd_handle *vars, int n) {
  if (cover->set_size != 2 * n) kvn_internal_error("BDD and cover have different fanin count");
  bdd_handle result = mgr->zero;
  for (int c = 0; c < cover->count; c++) {
    const sf_word *cube_set = sf_get(cover, c);
    bdd_handle product = mgr->one;
    for (int i = n - 1; i >= 0; i--) {
      int field = cube_pair(cube_set, i);
      if (field != 1 && field != 2) continue;
      bdd_handle literal = field == 2 ? vars[i] : bdd_not(vars[i]);
      bdd_handle next = bdd_conjunction(mgr, product, literal);
      bdd_free(mgr, product);
      product = next;
    }
    bdd_handle sum = bdd_disjunction(mgr, result, product);
    bdd_free(mgr, result);
    bdd_free(mgr, product);
    result = sum;
  }
  return result;
}

void bdd_literals_count(bdd_mgr *mgr, bdd_handle f, int *literals, int *support) {
  count_calls++;
  make_placeholders();
  uintptr_t count_word = 0, support_word = 0;
  const uintptr_t asked_key = count_key(kAskedCountKey), moved_key = count_key(kLiteralCountKey);
  if (bdd_cache_fetch2(mgr, kLiteralCountTag, asked_key, bdd_word(f), &count_word, &support_word) ||
      bdd_cache_fetch2(mgr, kLiteralCountTag, asked_key, bdd_word(bdd_not(f)), &count_word, &support_word)) {
    count_hits++;
    *literals = static_cast<int>(count_word);
    *support = static_cast<int>(support_word);
    return;
  }
  std::vector<bdd_handle> vars;
  bdd_support_vars(mgr, f, vars);
  int n = static_cast<int>(vars.size());
  *support = n;
  if (n > KVN_BDD_AUX_COUNT) {
    std::fputs("Warning: Cannot calculate literals for BDD\n", stderr);
    *literals = 2 * n;
    return;
  }
  if (n == 0) {
    *literals = 0;
    return;
  }
  bdd_handle *aux = (mgr->count_aux_vars != nullptr ? mgr->count_aux_vars : kvn_bdd_aux_vars) + (KVN_BDD_AUX_COUNT - n);
  std::vector<bdd_handle> onto_aux;
  for (int j = 0; j < n; j++) onto_aux.insert(onto_aux.end(), {vars[j], aux[j]});
  onto_aux.insert(onto_aux.end(), {nullptr, nullptr});
  bdd_handle g = substitute_through(mgr, f, onto_aux);

  if (bdd_cache_fetch2(mgr, kLiteralCountTag, moved_key, bdd_word(g), &count_word, &support_word) ||
      bdd_cache_fetch2(mgr, kLiteralCountTag, moved_key, bdd_word(bdd_not(g)), &count_word, &support_word)) {
    count_hits++;
    *literals = static_cast<int>(count_word);
    *support = static_cast<int>(support_word);
    bdd_cache_store2(mgr, kLiteralCountTag, asked_key, bdd_word(f), count_word, support_word);
    bdd_free(mgr, g);
    return;
  }
  count_misses++;
  std::vector<uint64_t> key;
  shape_of(mgr, g, key);
  auto known = counts_by_shape.find(key);
  if (known != counts_by_shape.end()) {
    *literals = known->second;
  } else {
    int positive = factored_count(bdd_literals_to_cover(mgr, g, aux, n, 1), n);
    bdd_handle not_g = bdd_negation(mgr, g);
    int negative = factored_count(bdd_literals_to_cover(mgr, not_g, aux, n, 1), n);
    bdd_free(mgr, not_g);
    *literals = std::min(positive, negative);
    if (counts_by_shape.size() >= kShapeLimit) counts_by_shape.clear();
    counts_by_shape.emplace(std::move(key), *literals);
  }
  bdd_cache_store2(mgr, kLiteralCountTag, moved_key, bdd_word(g), static_cast<uintptr_t>(*literals),
                   static_cast<uintptr_t>(n));
  bdd_cache_store2(mgr, kLiteralCountTag, asked_key, bdd_word(f), static_cast<uintptr_t>(*literals),
                   static_cast<uintptr_t>(n));
  bdd_free(mgr, g);
}

void bdd_literals_count_fast(bdd_mgr *mgr, bdd_handle f, int *literals, int *support) {
  int kind = bdd_kind(mgr, f);
  if (kind == 1 || kind == 2) {
    *literals = *support = 0;
    return;
  }
  if (kind == 3 || kind == 4) {
    *literals = *support = 1;
    return;
  }
  *literals = *support = 0;
  bdd_handle g = f;
  for (;;) {
    bdd_handle t = bdd_then_of(g), e = bdd_else_of(g);
    bool t_constant = bdd_is_terminal(t), e_constant = bdd_is_terminal(e);
    if (!t_constant && !e_constant) {
      // g is a vertex inside f: it carries no reference of its own.
      bdd_take_reference(mgr, g);
      int rest_literals = 0, rest_support = 0;
      bdd_literals_count(mgr, g, &rest_literals, &rest_support);
      bdd_free(mgr, g);
      *literals += rest_literals;
      *support += rest_support;
      return;
    }
    (*literals)++;
    (*support)++;
    if (t_constant && e_constant) return;
    g = t_constant ? e : t;
  }
}
