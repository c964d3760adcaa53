// Choice of the function to insert: at the end of each iteration of the
// decomposition flow one input function of some signal's solutions becomes
// a new signal. When every signal's best solution is implementable the
// sharing search looks for a function that several signals' solutions use,
// so that one new signal serves them all; otherwise the worst signal (the
// one with the most non-implementable area) gives up its largest
// non-implementable input. When that finds nothing, the fallback takes an
// input acknowledged by more than one signal or matched by a memory
// element with internal feedback.
//
// Every function handed over has passed the insertion check with the very
// cells handed with it, on the ts the insertion works on: the sharing
// search checks its cells; the worst-signal and fallback choices check
// their candidate and pass over one the check rejects (the next input of
// the signal in order of preference, then the next signal), so the
// insertion never meets a function that violates speed independence.
//
// Choices: the last criterion of the shared-function order is the fixed
// order of functions (syn_compare_addresses). The sharing search first
// drops (and frees) every solution whose implementable flag is clear.
//
// Exports: shared_function, shared_function_free, shared_function_compare,
// dec_choose_shared_function, dec_choose_worst_signal, dec_choose_fallback,
// dec_choose_function, dec_worst_inputs.
#include <algorithm>
#include <unordered_set>
#include <vector>

#include "gatelib/gatelib.h"
#include "logic/logic_int.h"
#include "shell/shell.h"
#include "stg/stg.h"
#include "ts/ts.h"

namespace {

// The best (first) solution of the signal, or null.
dec_solution *best_of(const astg_signal *signal) {
  lsGeneric first = nullptr;
  if (signal->gate_solutions == nullptr || lsFirstItem(signal->gate_solutions, &first, LS_NH) != LS_OK)
    return nullptr;
  return static_cast<dec_solution *>(first);
}

// The inputs of a solution, as the choices count them (two for a collapsed
// solution, else the class's).
int input_count(const dec_solution *s) { return dec_solution_input_count(s); }

shared_function *shared_function_new(bdd_handle f) {
  shared_function *record = new shared_function{};
  record->function = bdd_retain(kvn_bdd_mgr, f);
  record->users = lsCreate();
  record->cells = lsCreate();
  record->acknowledgers = lsCreate();
  return record;
}

// Step 3.3: the implementable solutions using f, as users (two-input,
// non-collapsed ones) and as the source of the record's area.
void collect_users(ts *system, shared_function *record) {
  bdd_handle f = record->function;
  for (astg_signal *signal : syn_non_input_signals(system)) {
    for (dec_solution *p : dec_solutions_in(signal->gate_solutions)) {
      if (!p->implementable) continue;
      if (p->collapsed) {
        if (syn_same_or_complement(p->inputs[0], f) || syn_same_or_complement(p->inputs[1], f)) record->area = p->area;
        continue;
      }
      const int n = input_count(p);
      const bool uses = (n >= 1 && syn_same_or_complement(p->inputs[0], f)) ||
                        (n >= 2 && syn_same_or_complement(p->inputs[1], f));
      if (!uses) continue;
      record->area = p->area;
      if (n < 2) continue;
      lsNewEnd(record->users, p, LS_NH);
      record->improved_area += p->area_loss;
      record->signal = p->signal;
    }
  }
}

// Step 3.5: one acknowledgement cell per use of f by a user.
void make_cells(shared_function *record) {
  record->implementable = 1;
  lsCursor gen;
  dec_solution *p;
  lsForeachItem(record->users, gen, p) {
    for (int j = 0; j < input_count(p); ++j) {
      if (!syn_same_or_complement(p->inputs[j], record->function)) continue;
      if (p->input_regions[j] == nullptr) kvn_internal_error("sensible function not calculated");
      lsNewEnd(record->cells, sip_candidate_new(p->signal, p->input_regions[j]), LS_NH);
      if (!p->input_implementable[j]) record->implementable = 0;
    }
  }
}

// Step 3 for f: the shared-function record, or null when f is not worth
// sharing.
shared_function *share_candidate(ts *system, bdd_handle f) {
  shared_function *record = shared_function_new(f);
  collect_users(system, record);
  if (lsLength(record->users) <= 1) {
    shared_function_free(record);
    return nullptr;
  }
  make_cells(record);
  int cost = 0;
  const int inserted =
      sip_check_insertion(system, f, record->cells, record->acknowledgers, &cost, nullptr, nullptr);
  record->cost = cost;
  if (!inserted || cost > 1) {
    shared_function_free(record);
    return nullptr;
  }
  record->improved_area += record->area * static_cast<float>(lsLength(record->users) - 1);
  return record;
}

void print_shared_functions(lsList records) {
  std::fputs("\n==================================\n", stderr);
  std::fputs("Ordered list of functions to share\n", stderr);
  std::fputs("==================================\n", stderr);
  lsCursor gen;
  shared_function *record;
  lsForeachItem(records, gen, record) {
    std::fputs("F = ", stderr);
    bdd_print_sop(stderr, record->function);
    std::fputs("\n", stderr);
    std::fprintf(stderr, "improved area = %f\n", record->improved_area);
    std::fprintf(stderr, "signal %s\n", record->signal != nullptr ? record->signal->name : "");
    std::fprintf(stderr, "implementable = %d\n", record->implementable);
    std::fprintf(stderr, "area = %f\n", record->area);
    std::fprintf(stderr, "shared by %d functions\n", lsLength(record->cells));
    std::fprintf(stderr, "ack by %d functions\n\n", lsLength(record->acknowledgers));
  }
}

void free_shared_item(lsGeneric item) { shared_function_free(static_cast<shared_function *>(item)); }

int compare_shared_items(lsGeneric a, lsGeneric b) {
  return shared_function_compare(static_cast<shared_function *>(a), static_cast<shared_function *>(b));
}

// The one cell of the worst-signal and fallback choices: the signal
// acknowledges F where s's function is sensitive to it.
lsList single_cell(const dec_solution *s, bdd_handle f) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  const int kind = bdd_kind(mgr, f);
  bdd_handle region = kind == 1 || kind == 2 ? bdd_const_zero(mgr) : bdd_difference_by_var(mgr, s->function, f);
  lsList cells = lsCreate();
  lsNewEnd(cells, sip_candidate_new(s->signal, region), LS_NH);
  bdd_free(mgr, region);
  return cells;
}

// The cells handed to the insertion of input i of s, checked on the
// current ts as the insertion will check them: first the one cell of the
// choice (the signal acknowledges F where s's function is sensitive to it);
// when the check rejects that, the cell with the region under which the
// evaluation checked the input. Null when the check rejects both: the
// solution's verdicts may come from a ts before the last insertion (a
// list kept when nothing of it changed), and the choice's region is not
// the evaluation's. The checked cells' accumulators are cleared again, so
// the insertion starts from fresh cells either way.
lsList checked_cells(const dec_solution *s, int i) {
  bdd_handle f = s->inputs[i];
  lsList cells = single_cell(s, f);
  for (int attempt = 0; attempt < 2; ++attempt) {
    lsList ackers = lsCreate();
    int cost = 0;
    const int accepted = sip_check_insertion(s->system, f, cells, ackers, &cost, nullptr, nullptr);
    lsDestroy(ackers, nullptr);
    if (accepted) {
      lsCursor gen;
      sip_candidate *cell;
      lsForeachItem(cells, gen, cell) {
        bdd_free(kvn_bdd_mgr, cell->accumulator);
        cell->accumulator = bdd_const_zero(kvn_bdd_mgr);
      }
      return cells;
    }
    lsDestroy(cells, sip_candidate_free);
    if (attempt == 1 || s->input_regions[i] == nullptr) break;
    cells = lsCreate();
    lsNewEnd(cells, sip_candidate_new(s->signal, s->input_regions[i]), LS_NH);
  }
  return nullptr;
}

// Hands input i of s over when its insertion passes the check.
int choose_input(const dec_solution *s, int i, bdd_handle *function, int *kind, lsList *cells) {
  lsList checked = checked_cells(s, i);
  if (checked == nullptr) return 0;
  *function = bdd_retain(kvn_bdd_mgr, s->inputs[i]);
  *kind = s->kind;
  *cells = checked;
  return 1;
}

// The held values of the worst-signal choice.
struct worst_held {
  float max_non_impl_input_area = 0.0f;
  float non_impl_area = 0.0f;
  int max_ack_cost = 9999;
  int max_ack_count = 9999;
};

// Whether s beats the held values (the first differing criterion decides;
// a complete tie goes to s).
bool beats(const dec_solution *s, const worst_held &held) {
  if (s->max_non_impl_input_area != held.max_non_impl_input_area)
    return s->max_non_impl_input_area > held.max_non_impl_input_area;
  if (s->non_impl_area != held.non_impl_area) return s->non_impl_area > held.non_impl_area;
  if (s->max_ack_cost != held.max_ack_cost) return s->max_ack_cost < held.max_ack_cost;
  return s->max_ack_count <= held.max_ack_count;
}

// The worst signal's best solution among the signals not yet rejected, or
// null.
const dec_solution *worst_solution(ts *system, const std::vector<const astg_signal *> &rejected) {
  worst_held held;
  const dec_solution *chosen = nullptr;
  for (astg_signal *signal : syn_non_input_signals(system)) {
    if (std::find(rejected.begin(), rejected.end(), signal) != rejected.end()) continue;
    const dec_solution *s = best_of(signal);
    if (s == nullptr || s->implementable) continue;
    if (!s->collapsed && input_count(s) == 1) continue;
    if (held.max_ack_cost <= 1 && s->max_ack_cost > 1) continue;
    if (!beats(s, held)) continue;
    held = {s->max_non_impl_input_area, s->non_impl_area, s->max_ack_cost, s->max_ack_count};
    chosen = s;
  }
  return chosen;
}

// An input needing more than one acknowledger, or matched by a memory
// element with internal feedback.
bool qualifies(const dec_solution *s, int i) {
  return s->input_ack_counts[i] > 1 || (s->input_matches[i] != nullptr && s->input_matches[i]->kind == 1);
}

// The qualifying inputs of the fallback choice, first to last: input 0 of
// a collapsed solution, the qualifying inputs of one with at least two.
std::vector<int> qualifying_inputs(const dec_solution *s) {
  std::vector<int> order;
  if (s->collapsed) {
    if (qualifies(s, 0)) order.push_back(0);
  } else if (input_count(s) >= 2) {
    for (int i = 0; i < input_count(s); ++i) {
      if (qualifies(s, i)) order.push_back(i);
    }
  }
  return order;
}

}  // namespace

void shared_function_free(shared_function *record) {
  if (record == nullptr) return;
  bdd_free(kvn_bdd_mgr, record->function);
  if (record->users != nullptr) lsDestroy(record->users, nullptr);
  if (record->cells != nullptr) lsDestroy(record->cells, sip_candidate_free);
  if (record->acknowledgers != nullptr) lsDestroy(record->acknowledgers, nullptr);
  delete record;
}

int shared_function_compare(const shared_function *a, const shared_function *b) {
  if (a->improved_area != b->improved_area) return a->improved_area > b->improved_area ? -1 : 1;
  if (a->cost != b->cost) return a->cost < b->cost ? -1 : 1;
  if (a->implementable != b->implementable) return a->implementable ? 1 : -1;
  if (a->area != b->area) return a->area > b->area ? -1 : 1;
  return syn_compare_addresses(a->function, b->function);
}

int dec_choose_shared_function(ts *system, bdd_handle *function, int *kind, lsList *cells) {
  const std::vector<astg_signal *> signals = syn_non_input_signals(system);
  for (astg_signal *signal : signals) {
    if (signal->gate_solutions != nullptr) dec_drop_invalid_solutions(signal->gate_solutions);
  }
  std::unordered_set<bdd_handle> seen;
  lsList records = lsCreate();
  for (astg_signal *signal : signals) {
    for (dec_solution *s : dec_solutions_in(signal->gate_solutions)) {
      for (int i = 0; i < input_count(s); ++i) {
        bdd_handle f = s->inputs[i];
        bdd_handle not_f = bdd_negation(kvn_bdd_mgr, f);
        const bool met = seen.count(f) > 0 || seen.count(not_f) > 0;
        bdd_free(kvn_bdd_mgr, not_f);
        if (met) continue;
        seen.insert(f);
        if (bdd_kind(kvn_bdd_mgr, f) != 0) continue;
        shared_function *record = share_candidate(system, f);
        if (record != nullptr) lsNewEnd(records, record, LS_NH);
      }
    }
  }
  lsSortItems(records, compare_shared_items);
  if (kvn_opts.debug > 2 && lsLength(records) > 0) print_shared_functions(records);
  int chosen = 0;
  lsGeneric first = nullptr;
  if (lsFirstItem(records, &first, LS_NH) == LS_OK && static_cast<shared_function *>(first)->improved_area > 0.0f) {
    shared_function *best = static_cast<shared_function *>(first);
    *function = bdd_retain(kvn_bdd_mgr, best->function);
    *kind = 6;
    *cells = best->cells;
    best->cells = nullptr;
    chosen = 1;
  }
  lsDestroy(records, free_shared_item);
  return chosen;
}

std::vector<int> dec_worst_inputs(const dec_solution *s) {
  std::vector<int> order;
  if (!s->collapsed) {
    for (int i = 0; i < input_count(s); ++i) {
      if (!s->input_implementable[i]) order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(), [s](int i, int j) {
      if (s->input_areas[i] != s->input_areas[j]) return s->input_areas[i] > s->input_areas[j];
      return s->input_ack_costs[i] < s->input_ack_costs[j];
    });
  }
  if (order.empty()) order.push_back(0);
  return order;
}

int dec_choose_worst_signal(ts *system, bdd_handle *function, int *kind, lsList *cells) {
  std::vector<const astg_signal *> rejected;
  for (;;) {
    const dec_solution *chosen = worst_solution(system, rejected);
    if (chosen == nullptr) return 0;
    for (int i : dec_worst_inputs(chosen)) {
      if (choose_input(chosen, i, function, kind, cells)) return 1;
    }
    rejected.push_back(chosen->signal);
  }
}

int dec_choose_fallback(ts *system, bdd_handle *function, int *kind, lsList *cells) {
  const std::vector<astg_signal *> signals = syn_non_input_signals(system);
  for (auto signal = signals.rbegin(); signal != signals.rend(); ++signal) {
    const dec_solution *s = best_of(*signal);
    if (s == nullptr) continue;
    for (int i : qualifying_inputs(s)) {
      if (choose_input(s, i, function, kind, cells)) return 1;
    }
  }
  return 0;
}

int dec_choose_function(ts *system, int all_implementable, bdd_handle *function, int *kind, lsList *cells) {
  *function = nullptr;
  *cells = nullptr;
  const int found = all_implementable ? dec_choose_shared_function(system, function, kind, cells)
                                      : dec_choose_worst_signal(system, function, kind, cells);
  if (found) return 1;
  return dec_choose_fallback(system, function, kind, cells);
}
