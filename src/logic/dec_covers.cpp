// Complex-gate, OR and monotonic-cover decompositions: candidate
// implementations of a signal's next-state function taken from its regions
// in the ts. A complex gate is a minimised cover of the whole function
// behind the buffer class; an OR decomposition splits the next-state
// region into two halves along its connected parts; a monotonic-cover
// decomposition drives a C-element (or a generalized C-element) with
// monotonic covers of the rising and the falling excitation regions.
//
// Regions come from the signal's cache (syn_signal_region). Lists of
// covers are normalised with the fixed order of functions
// (syn_compare_addresses), never by handle value.
//
// The relaxation asks for the cover under the same bound for many pairs
// of covers (the up side's bound depends on the down cover alone); with
// dec_search_memos each bound is relaxed once per search.
//
// Choices: a narrower bound that comes out equal to the bound it was
// derived from is dropped (the monotonic-cover search and the relaxation
// would otherwise try it again for ever); the relaxation of a side stops,
// leaving that side as it was, when the minimiser gives no cover. A
// generator whose class the library lacks (no buffer, no NAND/OR, no
// C-element or gC class) makes no solution; so does the OR split when the
// minimiser gives no cover of a half (a -boolmin method it does not know).
//
// Exports: dec_complex_gate_solutions, dec_or_decompositions,
// dec_monotonic_cover_solutions, dec_gc_monotonic_cover_solutions,
// dec_interval_covers, dec_monotonic_restrict, dec_monotonic_covers,
// dec_cover_size_compare.
#include <map>
#include <utility>
#include <vector>

#include "logic/logic_int.h"
#include "shell/shell.h"
#include "stg/stg.h"
#include "ts/ts.h"

namespace {

bdd_mgr *manager() { return kvn_bdd_mgr; }

bdd_handle projected(ts *system, astg_signal *signal, syn_region which, int kind) {
  return syn_signal_region(system, signal, which, kind, true);
}

bool is_zero(bdd_handle f) { return f == bdd_const_zero(manager()); }

// Sorts a list of BDDs by the fixed order of functions and releases repeats.
void unify_functions(lsList list) {
  lsSortItems(list, syn_compare_addresses);
  lsDropRepeats(list, syn_compare_addresses, kvn_bdd_free_item);
}

// One loop of the restriction: while some state of `region` where f is 0
// has a neighbour (successor, or predecessor when `backward`) whose code f
// covers, those codes leave f. Takes over *f.
void switch_off_neighbours(ts *system, bdd_handle region, bool backward, bdd_handle *f) {
  while (true) {
    bdd_handle off = syn_minus(region, *f);
    bdd_handle neighbours = backward ? ts_pre_image(system, off) : ts_image(system, off);
    bdd_handle codes = ts_project_signals(system, neighbours);
    syn_and_take(&codes, bdd_retain(manager(), *f));
    bdd_free(manager(), off);
    bdd_free(manager(), neighbours);
    if (is_zero(codes)) {
      bdd_free(manager(), codes);
      return;
    }
    bdd_handle rest = syn_minus(*f, codes);
    bdd_free(manager(), *f);
    bdd_free(manager(), codes);
    *f = rest;
  }
}

// The covers of a list in a vector; the list is destroyed, the references
// move to the vector.
std::vector<bdd_handle> take_covers(lsList list) {
  std::vector<bdd_handle> covers;
  bdd_handle f;
  while (lsDelBegin(list, reinterpret_cast<lsGeneric *>(&f)) == LS_OK) covers.push_back(f);
  lsDestroy(list, nullptr);
  return covers;
}

void free_covers(std::vector<bdd_handle> &covers) {
  for (bdd_handle f : covers) bdd_free(manager(), f);
  covers.clear();
}

// The monotonic covers of one side in a vector (new references).
std::vector<bdd_handle> side_covers(ts *system, astg_signal *signal, int direction, int count) {
  lsList list = lsCreate();
  dec_monotonic_covers(system, signal, direction, count, list);
  return take_covers(list);
}

bool is_literal_or_constant(bdd_handle f) { return bdd_kind(manager(), f) != 0; }

// A two-input solution of `cls` on (p, q) with its symmetric inputs ordered.
void two_input_solution(ts *system, astg_signal *signal, gate_class *cls, bdd_handle p, bdd_handle q,
                        lsList list) {
  bdd_handle inputs[2] = {p, q};
  dec_solution *solution = dec_solution_from_gate(system, signal, cls, inputs, list);
  dec_sort_symmetric_inputs(solution);
}

// When u is the AND of two literals, those literals (new references) and
// true; else false. The top variable of u has one cofactor 0 and the other
// is a single literal.
bool and_of_two_literals(bdd_handle u, bdd_handle *first, bdd_handle *second) {
  bdd_mgr *mgr = manager();
  if (is_literal_or_constant(u)) return false;
  bdd_handle v = bdd_if(mgr, u);
  bdd_handle t = bdd_then(mgr, u), e = bdd_else(mgr, u);
  bdd_handle rest = nullptr;
  bool positive = true;
  if (t == bdd_const_zero(mgr)) {
    rest = e, positive = false;
  } else if (e == bdd_const_zero(mgr)) {
    rest = t;
  }
  const int kind = rest != nullptr ? bdd_kind(mgr, rest) : 0;
  const bool found = kind == 3 || kind == 4;
  if (found) {
    *first = positive ? bdd_retain(mgr, v) : bdd_negation(mgr, v);
    *second = bdd_retain(mgr, rest);
  }
  bdd_free(mgr, t);
  bdd_free(mgr, e);
  return found;
}

// The one C-element of two literals among the pairs of Up and Down: the
// solution (l1, l2) for u = l1 AND l2 and d = NOT l1 AND NOT l2. True when
// it was made.
bool two_literal_c_element(ts *system, astg_signal *signal, gate_class *cls, const std::vector<bdd_handle> &up,
                           const std::vector<bdd_handle> &down, lsList list) {
  bdd_mgr *mgr = manager();
  for (bdd_handle u : up) {
    for (bdd_handle d : down) {
      if (is_literal_or_constant(d)) continue;
      bdd_handle l1, l2;
      if (!and_of_two_literals(u, &l1, &l2)) break;
      bdd_handle reset = bdd_negated_disjunction(mgr, l1, l2);
      const bool match = reset == d;
      if (match) two_input_solution(system, signal, cls, l1, l2, list);
      for (bdd_handle f : {reset, l1, l2}) bdd_free(mgr, f);
      if (match) return true;
    }
  }
  return false;
}

// The relaxation of one side: the first cover between E and E OR W OR DC
// that the restriction with both loops keeps, W narrowed by the
// restriction until one is kept. A new reference to that cover, or null
// when the minimiser gives none or the bound stops narrowing.
bdd_handle relaxed_cover(ts *system, astg_signal *signal, int direction, bdd_handle excited, bdd_handle bound,
                         bdd_handle unreachable) {
  bdd_mgr *mgr = manager();
  bdd_handle w = bdd_retain(mgr, bound);
  bdd_handle result = nullptr;
  while (result == nullptr) {
    lsList list = lsCreate();
    dec_interval_covers(system, excited, w, unreachable, list);
    std::vector<bdd_handle> covers = take_covers(list);
    if (covers.empty()) break;
    bdd_handle restricted = dec_monotonic_restrict(system, covers[0], signal, direction, 1);
    if (restricted == covers[0]) {
      result = bdd_retain(mgr, covers[0]);
    } else {
      bdd_handle narrower = bdd_conjunction(mgr, w, restricted);
      const bool stuck = narrower == w;
      bdd_free(mgr, w);
      w = narrower;
      if (stuck) {
        bdd_free(mgr, restricted);
        free_covers(covers);
        break;
      }
    }
    bdd_free(mgr, restricted);
    free_covers(covers);
  }
  bdd_free(mgr, w);
  return result;
}

// The relaxed covers of one monotonic-cover search by (direction, bound);
// null where none was found. Every key and value holds a reference.
class relaxed_memo {
 public:
  relaxed_memo() = default;
  relaxed_memo(const relaxed_memo &) = delete;
  relaxed_memo &operator=(const relaxed_memo &) = delete;
  ~relaxed_memo() {
    for (auto &[key, f] : covers_) {
      bdd_free(manager(), key.second);
      if (f != nullptr) bdd_free(manager(), f);
    }
  }
  // relaxed_cover of the bound (a new reference or null), from the memo
  // when it was asked before.
  bdd_handle cover(ts *system, astg_signal *signal, int direction, bdd_handle bound, bdd_handle unreachable) {
    auto found = covers_.find(std::make_pair(direction, bound));
    if (found == covers_.end()) {
      bdd_handle excited = projected(system, signal, syn_region::er, direction);
      bdd_handle relaxed = relaxed_cover(system, signal, direction, excited, bound, unreachable);
      found = covers_.emplace(std::make_pair(direction, bdd_retain(manager(), bound)), relaxed).first;
    }
    return found->second == nullptr ? nullptr : bdd_retain(manager(), found->second);
  }

 private:
  std::map<std::pair<int, bdd_handle>, bdd_handle> covers_;
};

// One side of the relaxation in direction d: when the other side's cover
// meets the opposite quiescent region, the bound of this side grows by
// those codes and the side takes the relaxed cover found under it (kept as
// it is when none is found). Takes over *side.
void relax_side(ts *system, astg_signal *signal, int direction, bdd_handle other_side, bdd_handle unreachable,
                relaxed_memo *memo, bdd_handle *side) {
  bdd_mgr *mgr = manager();
  const int opposite = direction == TS_KIND_RISING ? TS_KIND_FALLING : TS_KIND_RISING;
  bdd_handle opposite_quiescent = projected(system, signal, syn_region::qr, opposite);
  if (!syn_meets(opposite_quiescent, other_side)) return;
  bdd_handle bound = bdd_conjunction(mgr, opposite_quiescent, other_side);
  syn_or_take(&bound, bdd_retain(mgr, projected(system, signal, syn_region::qr, direction)));
  bdd_handle relaxed = memo != nullptr ? memo->cover(system, signal, direction, bound, unreachable)
                                      : relaxed_cover(system, signal, direction,
                                                      projected(system, signal, syn_region::er, direction), bound,
                                                      unreachable);
  bdd_free(mgr, bound);
  if (relaxed != nullptr) {
    bdd_free(mgr, *side);
    *side = relaxed;
  }
}

// The relaxed pair of (u, d): the up cover widened over the codes of
// QR(s-) where d holds, then the down cover over those of QR(s+) where the
// new up cover holds. New references in *up and *down.
void relaxed_pair(ts *system, astg_signal *signal, bdd_handle u, bdd_handle d, bdd_handle unreachable,
                  relaxed_memo *memo, bdd_handle *up, bdd_handle *down) {
  *up = bdd_retain(manager(), u);
  *down = bdd_retain(manager(), d);
  relax_side(system, signal, TS_KIND_RISING, *down, unreachable, memo, up);
  relax_side(system, signal, TS_KIND_FALLING, *up, unreachable, memo, down);
}

}  // namespace

void dec_complex_gate_solutions(ts *system, astg_signal *signal, gate_class *buffer, lsList list) {
  bdd_mgr *mgr = manager();
  if (buffer == nullptr) return;
  bdd_handle on = bdd_disjunction(mgr, projected(system, signal, syn_region::er, TS_KIND_RISING),
                                  projected(system, signal, syn_region::qr, TS_KIND_RISING));
  bdd_handle unreachable = syn_unreachable_codes(system);
  bdd_handle off = bdd_negated_disjunction(mgr, on, unreachable);
  lsList covers = syn_minimized_covers(on, unreachable);
  lsList off_covers = syn_minimized_covers(off, unreachable);
  bdd_handle cover;
  while (lsDelBegin(off_covers, reinterpret_cast<lsGeneric *>(&cover)) == LS_OK) {
    lsNewEnd(covers, bdd_negation(mgr, cover), LS_NH);
    bdd_free(mgr, cover);
  }
  lsDestroy(off_covers, nullptr);
  bdd_cover_list_unique(covers);
  lsCursor gen;
  lsForeachItem(covers, gen, cover) {
    dec_solution *solution = dec_solution_from_gate(system, signal, buffer, &cover, list);
    solution->kind = 0;
  }
  syn_free_bdd_list(covers);
  for (bdd_handle f : {on, unreachable, off}) bdd_free(mgr, f);
}

void dec_or_decompositions(ts *system, astg_signal *signal, gate_class *cls, int inverted_inputs, lsList list) {
  bdd_mgr *mgr = manager();
  if (cls == nullptr) return;
  bdd_handle next_high = bdd_disjunction(mgr, syn_signal_region(system, signal, syn_region::er, TS_KIND_RISING, false),
                                         syn_signal_region(system, signal, syn_region::qr, TS_KIND_RISING, false));
  std::vector<bdd_handle> parts = take_covers(ts_connected_parts(system, next_high));
  bdd_free(mgr, next_high);
  if (parts.size() < 2) {
    free_covers(parts);
    return;
  }
  bdd_handle halves[2] = {bdd_const_zero(mgr), bdd_const_zero(mgr)};
  for (size_t i = 0; i < parts.size(); ++i) syn_or_take(&halves[i < parts.size() / 2 ? 0 : 1], bdd_retain(mgr, parts[i]));
  free_covers(parts);
  bdd_handle unreachable = syn_unreachable_codes(system);
  bdd_handle covers[2] = {nullptr, nullptr};
  for (int k = 0; k < 2; ++k) {
    bdd_handle codes = ts_project_signals(system, halves[k]);
    covers[k] = bdd_minimize_interval(mgr, codes, unreachable, nullptr);
    bdd_free(mgr, codes);
    bdd_free(mgr, halves[k]);
  }
  if (covers[0] != nullptr && covers[1] != nullptr) {
    bdd_handle inputs[2];
    for (int k = 0; k < 2; ++k) inputs[k] = inverted_inputs ? bdd_negation(mgr, covers[k]) : bdd_retain(mgr, covers[k]);
    dec_solution_from_gate(system, signal, cls, inputs, list);
    for (bdd_handle f : inputs) bdd_free(mgr, f);
  }
  for (bdd_handle f : {covers[0], covers[1], unreachable}) bdd_free(mgr, f);
}

void dec_monotonic_cover_solutions(ts *system, astg_signal *signal, gate_class *cls, int count, lsList list) {
  bdd_mgr *mgr = manager();
  if (cls == nullptr) return;
  std::vector<bdd_handle> up = side_covers(system, signal, TS_KIND_RISING, count);
  std::vector<bdd_handle> down = side_covers(system, signal, TS_KIND_FALLING, count);
  // A pair of complementary covers is a combinational function: a complex gate.
  for (size_t i = 0; i < up.size();) {
    bdd_handle complement = bdd_negation(mgr, up[i]);
    size_t j = 0;
    while (j < down.size() && down[j] != complement) ++j;
    bdd_free(mgr, complement);
    if (j == down.size()) {
      ++i;
      continue;
    }
    bdd_free(mgr, up[i]);
    bdd_free(mgr, down[j]);
    up.erase(up.begin() + static_cast<long>(i));
    down.erase(down.begin() + static_cast<long>(j));
  }
  if (!two_literal_c_element(system, signal, cls, up, down, list)) {
    bdd_handle unreachable = syn_unreachable_codes(system);
    relaxed_memo memo;
    for (bdd_handle u : up) {
      for (bdd_handle d : down) {
        bdd_handle reset = bdd_negation(mgr, d);
        two_input_solution(system, signal, cls, u, reset, list);
        bdd_free(mgr, reset);
        bdd_handle relaxed_up, relaxed_down;
        relaxed_pair(system, signal, u, d, unreachable, dec_search_memos ? &memo : nullptr, &relaxed_up,
                     &relaxed_down);
        if (relaxed_up != u || relaxed_down != d) {
          bdd_handle relaxed_reset = bdd_negation(mgr, relaxed_down);
          two_input_solution(system, signal, cls, relaxed_up, relaxed_reset, list);
          bdd_free(mgr, relaxed_reset);
        }
        bdd_free(mgr, relaxed_up);
        bdd_free(mgr, relaxed_down);
      }
    }
    bdd_free(mgr, unreachable);
  }
  free_covers(up);
  free_covers(down);
}

void dec_gc_monotonic_cover_solutions(ts *system, astg_signal *signal, gate_class *cls, int count, lsList list) {
  if (cls == nullptr) return;
  std::vector<bdd_handle> up = side_covers(system, signal, TS_KIND_RISING, count);
  std::vector<bdd_handle> down = side_covers(system, signal, TS_KIND_FALLING, count);
  for (bdd_handle u : up) {
    for (bdd_handle d : down) {
      bdd_handle inputs[2] = {u, d};
      dec_solution_from_gate(system, signal, cls, inputs, list);
    }
  }
  free_covers(up);
  free_covers(down);
}

void dec_interval_covers(ts *system, bdd_handle lower, bdd_handle upper, bdd_handle dc, lsList list) {
  syn_interval_covers(system, lower, upper, dc, list);
}

bdd_handle dec_monotonic_restrict(ts *system, bdd_handle f, astg_signal *signal, int direction, int both_loops) {
  const int kind = bdd_kind(manager(), f);
  if (kind == 3 || kind == 4) return bdd_retain(manager(), f);
  const int other = direction == TS_KIND_RISING ? TS_KIND_FALLING : TS_KIND_RISING;
  bdd_handle excited = projected(system, signal, syn_region::er, direction);
  bdd_handle result = bdd_retain(manager(), f);
  switch_off_neighbours(system, syn_signal_region(system, signal, syn_region::qr, direction, false), false, &result);
  syn_or_take(&result, bdd_retain(manager(), excited));
  if (both_loops) {
    switch_off_neighbours(system, syn_signal_region(system, signal, syn_region::qr, other, false), true, &result);
    syn_or_take(&result, bdd_retain(manager(), excited));
  }
  return result;
}

void dec_monotonic_covers(ts *system, astg_signal *signal, int direction, int count, lsList list) {
  bdd_handle excited = projected(system, signal, syn_region::er, direction);
  bdd_handle unreachable = syn_unreachable_codes(system);
  lsList work = lsCreate();
  lsList result = lsCreate();
  lsNewEnd(work, bdd_retain(manager(), projected(system, signal, syn_region::qr, direction)), LS_NH);
  bdd_handle bound;
  while (lsDelBegin(work, reinterpret_cast<lsGeneric *>(&bound)) == LS_OK) {
    lsList covers = lsCreate();
    dec_interval_covers(system, excited, bound, unreachable, covers);
    bdd_handle cover;
    while (lsDelBegin(covers, reinterpret_cast<lsGeneric *>(&cover)) == LS_OK) {
      bdd_handle restricted = dec_monotonic_restrict(system, cover, signal, direction, 0);
      if (restricted == cover) {
        lsNewEnd(result, cover, LS_NH);
      } else {
        bdd_handle narrower = bdd_conjunction(manager(), bound, restricted);
        if (narrower == bound) {
          bdd_free(manager(), narrower);
        } else {
          lsNewEnd(work, narrower, LS_NH);
        }
        bdd_free(manager(), cover);
      }
      bdd_free(manager(), restricted);
    }
    lsDestroy(covers, nullptr);
    bdd_free(manager(), bound);
    unify_functions(work);
  }
  lsDestroy(work, nullptr);
  unify_functions(result);
  lsSortItems(result, dec_cover_size_compare);
  for (int taken = 0; taken < count && lsDelBegin(result, reinterpret_cast<lsGeneric *>(&bound)) == LS_OK; ++taken)
    lsNewEnd(list, bound, LS_NH);
  syn_free_bdd_list(result);
  bdd_free(manager(), unreachable);
}

int dec_cover_size_compare(lsGeneric f, lsGeneric g) {
  int f_literals = 0, f_support = 0, g_literals = 0, g_support = 0;
  bdd_literals_count_fast(manager(), static_cast<bdd_handle>(f), &f_literals, &f_support);
  bdd_literals_count_fast(manager(), static_cast<bdd_handle>(g), &g_literals, &g_support);
  if (f_literals != g_literals) return f_literals < g_literals ? -1 : 1;
  if (f_support != g_support) return f_support < g_support ? -1 : 1;
  return 0;
}
