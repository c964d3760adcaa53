// Interval minimisation: a small two-level function between an on-set L and
// L OR dc, chosen by the -boolmin method: one irredundant sum of products
// (0), sums of products started at different variables and ranked by
// literals (1 supported starts, 2 pending starts, 3 all starts), or the
// Espresso minimiser followed by all starts (4). The ranking of candidate
// lists lives here too.
//
// Choices: the ranking sorts the candidates by the fixed order of functions
// (not by handle value) before it ranks them, so equal costs keep that
// order; supports are held in vectors sized by the package (no fixed
// buffers); the renaming onto the auxiliary variables uses one map per
// direction; method 4 with L and dc both constant returns L without running
// the minimiser on an empty layout. Method 4 sets the minimiser's option words
// for the rest of the run (one pass, no final sparse step).
//
// Exports: bdd_minimize_interval, bdd_cover_list_unique,
// bdd_count_unate_vars, bdd_extra_compare_pointers, bdd_extra_free_item.
#include <cstdlib>
#include <vector>

#include "bdd/bdd_int.h"
#include "kit/espresso.h"
#include "kit/util.h"
#include "shell/shell.h"

namespace {

// The manager last given to a candidate-generating method.
bdd_mgr *module_mgr = nullptr;

// A candidate while the list is ranked.
struct ranking_record {
  bdd_handle f;
  int literals;
  int measure;
};

int bdd_extra_compare_weights(lsGeneric a, lsGeneric b) {
  const ranking_record *ra = static_cast<const ranking_record *>(a);
  const ranking_record *rb = static_cast<const ranking_record *>(b);
  if (ra->f == rb->f) return 0;
  if (ra->literals != rb->literals) return ra->literals < rb->literals ? -1 : 1;
  if (ra->measure != rb->measure) return ra->measure < rb->measure ? -1 : 1;
  return 0;
}

std::vector<bdd_handle> support_of(bdd_mgr *mgr, bdd_handle f) {
  std::vector<bdd_handle> vars;
  bdd_support_vars(mgr, f, vars);
  return vars;
}

bdd_handle substitute_through(bdd_mgr *mgr, bdd_handle f, std::vector<bdd_handle> &pairs) {
  int previous = bdd_assoc(mgr, -1);
  bdd_temp_assoc_set(mgr, pairs.data(), 1);
  bdd_handle result = bdd_substitute_assoc(mgr, f);
  bdd_assoc(mgr, previous);
  return result;
}

// The bounds moved onto the auxiliary variables, with the maps both ways.
struct aux_frame {
  bdd_mgr *mgr;
  int n;
  std::vector<bdd_handle> onto_aux, back_from_aux;
  std::vector<bdd_handle> aux_list;  // first n auxiliary variables, then null
  bdd_handle lower = nullptr, upper = nullptr;

  aux_frame(bdd_mgr *manager, const std::vector<bdd_handle> &support, bdd_handle L, bdd_handle U)
      : mgr(manager), n(static_cast<int>(support.size())) {
    for (int i = 0; i < n; i++) {
      onto_aux.insert(onto_aux.end(), {support[i], kvn_bdd_aux_vars[i]});
      back_from_aux.insert(back_from_aux.end(), {kvn_bdd_aux_vars[i], support[i]});
      aux_list.push_back(kvn_bdd_aux_vars[i]);
    }
    onto_aux.insert(onto_aux.end(), {nullptr, nullptr});
    back_from_aux.insert(back_from_aux.end(), {nullptr, nullptr});
    aux_list.push_back(nullptr);
    lower = substitute_through(mgr, L, onto_aux);
    upper = substitute_through(mgr, U, onto_aux);
  }
  ~aux_frame() {
    bdd_free(mgr, lower);
    bdd_free(mgr, upper);
  }
  // The candidate of start s, over the auxiliary variables (new reference).
  bdd_handle candidate(int s) { return sop_min(mgr, lower, upper, s, aux_list.data()); }
  // A candidate moved back onto the support (new reference; the argument is
  // released).
  bdd_handle back(bdd_handle on_aux) {
    bdd_handle result = substitute_through(mgr, on_aux, back_from_aux);
    bdd_free(mgr, on_aux);
    return result;
  }
};

void append(lsList list, bdd_handle f) { lsNewEnd(list, static_cast<lsGeneric>(f), LS_NH); }

void run_all_starts(aux_frame &frame, lsList candidates) {
  for (int s = 0; s < frame.n; s++) append(candidates, frame.back(frame.candidate(s)));
}

void run_supported_starts(aux_frame &frame, lsList candidates) {
  int n = frame.n;
  std::vector<bool> in_set(static_cast<size_t>(n), true);
  for (int s = 0; s < n; s++) {
    if (!in_set[static_cast<size_t>(s)]) continue;
    bdd_handle on_aux = frame.candidate(s);
    for (int i = 0; i < n; i++)
      if (!bdd_depends_on(frame.mgr, on_aux, kvn_bdd_aux_vars[i])) in_set[static_cast<size_t>(i)] = false;
    append(candidates, frame.back(on_aux));
  }
}

void run_pending_starts(aux_frame &frame, lsList candidates) {
  enum { UNTRIED, PENDING, USED };
  int n = frame.n;
  std::vector<int> state(static_cast<size_t>(n), UNTRIED);
  state[0] = USED;
  bdd_handle current = frame.candidate(0);
  for (;;) {
    if (n >= 2)
      for (int i = 1; i < n; i++)
        if (state[static_cast<size_t>(i)] == UNTRIED && bdd_depends_on(frame.mgr, current, kvn_bdd_aux_vars[i]))
          state[static_cast<size_t>(i)] = PENDING;
    int next = -1;
    for (int i = 1; i < n && next < 0; i++)
      if (state[static_cast<size_t>(i)] == PENDING) next = i;
    append(candidates, frame.back(current));
    if (next < 0) return;
    state[static_cast<size_t>(next)] = USED;
    current = frame.candidate(next);
  }
}

// The fixed order of functions under the current variable order: the walk
// follows both graphs from the top down to the first difference: the top
// variable nearer the top of the order first, then the then-branches, then
// the else-branches, zero before one.
// It never depends on where the vertices were allocated, so the ranking's
// ties come out the same whenever collections ran.
int compare_functions(lsGeneric a, lsGeneric b) {
  const bdd_mgr *mgr = module_mgr;
  bdd_handle f = static_cast<bdd_handle>(a), g = static_cast<bdd_handle>(b);
  while (f != g) {
    const unsigned pf = bdd_top_pos(mgr, f), pg = bdd_top_pos(mgr, g);
    if (pf != pg) return pf < pg ? -1 : 1;
    if (bdd_is_terminal(f)) return f == mgr->zero ? -1 : 1;
    bdd_handle f_then = bdd_then_of(f), g_then = bdd_then_of(g);
    if (f_then != g_then) {
      f = f_then;
      g = g_then;
    } else {
      f = bdd_else_of(f);
      g = bdd_else_of(g);
    }
  }
  return 0;
}

// bdd_cover_list_unique with the module manager copy as it stands.
void rank_list(lsList list) {
  lsSortItems(list, compare_functions);
  lsDropRepeats(list, compare_functions, bdd_extra_free_item);
  if (lsLength(list) < 2) return;
  bdd_mgr *mgr = module_mgr;
  std::vector<ranking_record> records;
  records.reserve(static_cast<size_t>(lsLength(list)));
  lsGeneric item = nullptr;
  while (lsDelBegin(list, &item) == LS_OK) {
    ranking_record record{static_cast<bdd_handle>(item), 0, 0};
    int support = 0;
    bdd_literals_count_fast(mgr, record.f, &record.literals, &support);
    record.measure = bdd_count_unate_vars(mgr, record.f);
    records.push_back(record);
  }
  for (ranking_record &record : records) lsNewEnd(list, &record, LS_NH);
  lsSortItems(list, bdd_extra_compare_weights);
  std::vector<bdd_handle> order;
  while (lsDelBegin(list, &item) == LS_OK) order.push_back(static_cast<ranking_record *>(item)->f);
  for (bdd_handle f : order) append(list, f);
}

// Returns the first item of a ranked list (it stays in the list).
bdd_handle first_item(lsList list) {
  lsGeneric item = nullptr;
  lsFirstItem(list, &item, LS_NH);
  return static_cast<bdd_handle>(item);
}

// Methods 1 to 3.
bdd_handle minimize_by_starts(bdd_mgr *mgr, bdd_handle L, bdd_handle dc, lsList list, int method) {
  module_mgr = mgr;
  lsList candidates = lsCreate();
  bdd_handle U = bdd_disjunction(mgr, L, dc);
  std::vector<bdd_handle> lower_support = support_of(mgr, L), upper_support = support_of(mgr, U), support;
  bdd_merge_supports(lower_support, upper_support, support);
  if (support.size() > static_cast<size_t>(KVN_BDD_AUX_COUNT)) kvn_internal_error("Support too large for minimization");
  if (support.empty()) {
    append(candidates, bdd_retain(mgr, L));
  } else {
    aux_frame frame(mgr, support, L, U);
    if (method == 1)
      run_supported_starts(frame, candidates);
    else if (method == 2)
      run_pending_starts(frame, candidates);
    else
      run_all_starts(frame, candidates);
  }
  bdd_free(mgr, U);

  if (list != nullptr) {
    lsGeneric item = nullptr;
    while (lsDelBegin(candidates, &item) == LS_OK) append(list, static_cast<bdd_handle>(item));
    lsDestroy(candidates, nullptr);
    rank_list(list);
    return first_item(list);
  }
  rank_list(candidates);
  lsGeneric result = nullptr;
  lsDelBegin(candidates, &result);
  lsDestroy(candidates, bdd_extra_free_item);
  return static_cast<bdd_handle>(result);
}

// Method 4.
bdd_handle minimize_by_espresso(bdd_mgr *mgr, bdd_handle L, bdd_handle dc, lsList list) {
  std::vector<bdd_handle> lower_support = support_of(mgr, L), dc_support = support_of(mgr, dc), support;
  int n = bdd_merge_supports(lower_support, dc_support, support);
  module_mgr = mgr;
  if (n == 0) {
    // Both bounds constant: nothing to minimise (a layout of no variable
    // would be pushed otherwise).
    bdd_handle result = bdd_retain(mgr, L);
    if (list != nullptr) append(list, result);
    return result;
  }
  support.push_back(nullptr);
  sf_family F = bdd_literals_to_cover(mgr, L, support.data(), n, 1);
  sf_family D = bdd_literals_to_cover(mgr, dc, support.data(), n, 1);
  kvn_cube_push(n);
  sf_family R = cover_complement(cube_list_of_two_covers(F, D));
  espresso_opt_resimplify_onset = 0;
  espresso_opt_expand_output_part = 0;
  espresso_opt_no_final_sparse = 1;
  espresso_opt_one_pass = 1;
  sf_family minimised = espresso_minimize(F, D, R);
  kvn_cube_pop();
  sf_release(D);
  sf_release(R);
  bdd_handle result = bdd_literals_check_fanin(mgr, minimised, support.data(), n);
  sf_release(minimised);
  if (list == nullptr) return result;
  append(list, result);
  minimize_by_starts(mgr, L, dc, list, 3);
  rank_list(list);
  return first_item(list);
}

}  // namespace

bdd_handle bdd_minimize_interval(bdd_mgr *mgr, bdd_handle L, bdd_handle dc, lsList list) {
  unsigned method = static_cast<unsigned>(kvn_opts.boolmin);
  switch (method) {
    case 0: {
      bdd_handle result = bdd_minimize_cover(mgr, L, dc);
      if (list != nullptr) append(list, result);
      return result;
    }
    case 1:
    case 2:
    case 3: return minimize_by_starts(mgr, L, dc, list, static_cast<int>(method));
    case 4: return minimize_by_espresso(mgr, L, dc, list);
    default: return nullptr;
  }
}

int bdd_count_unate_vars(bdd_mgr *mgr, bdd_handle f) {
  std::vector<bdd_handle> support = support_of(mgr, f);
  int n = static_cast<int>(support.size());
  int p = 0, q = 0;
  for (bdd_handle v : support) {
    bdd_handle outside_v = bdd_implication_witness(mgr, f, v);
    bdd_handle inside_v = bdd_implication_witness(mgr, f, bdd_not(v));
    if (outside_v == mgr->zero)
      p++;
    else if (inside_v == mgr->zero)
      q++;
    bdd_free(mgr, outside_v);
    bdd_free(mgr, inside_v);
  }
  int r = n - p - q;
  return n + r - std::abs(q - p);
}

int bdd_extra_compare_pointers(lsGeneric a, lsGeneric b) {
  uintptr_t wa = reinterpret_cast<uintptr_t>(a), wb = reinterpret_cast<uintptr_t>(b);
  return wa < wb ? -1 : wa > wb ? 1 : 0;
}

void bdd_extra_free_item(lsGeneric f) {
  bdd_free(module_mgr != nullptr ? module_mgr : kvn_bdd_mgr, static_cast<bdd_handle>(f));
}



void bdd_cover_list_unique(lsList list) {
  // A list ranked from outside holds BDDs of the run's manager.
  module_mgr = kvn_bdd_mgr;
  rank_list(list);
}
