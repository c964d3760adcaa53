// Boolean decomposition by Boolean relations: for one signal and one gate
// class of one or two inputs, input functions such that the gate, fed back
// with its own output, gives the signal's next value in every reachable
// state. The freedom is a relation between the signal codes and the gate's
// input values ($1, $2; $0 is the stored output); it is solved by a best-
// first search over candidate assignments. A candidate comes from interval
// minimisation of each input's projection of the relation; one that
// violates the relation is refined by fixing the relation at one violating
// code; a compatible one is improved input by input, then returned.
//
// Memos (dec_search_memos): one search asks the minimiser for the covers of
// the same interval, and improves an input against the same fixed other
// input, many times over; and evaluates the same pair of functions under
// many relations, of which only the violations depend on the relation and
// are needed only for the few candidates refined. Within a search these
// answers come from maps keyed by the BDDs (lookups only; each key and
// value holds a reference until the search ends).
//
// Orders: the candidate list is kept by a stable sort on (violation
// fraction, total area); the input order and the canonical order of
// symmetric inputs use the canonical order of functions
// (syn_compare_addresses), never handle addresses. The expanded-relation
// and returned-characteristic tables are pointer-keyed sets (lookups only).
//
// Exports: dec_boolean_relation_init, dec_boolean_relation_free,
// dec_boolean_decompositions, dec_relation_candidate_new,
// dec_relation_candidate_free, dec_relation_candidate_evaluate,
// dec_relation_candidate_order_inputs, dec_relation_expand,
// dec_relation_combine, dec_relation_next_solution,
// dec_relation_candidate_compare, dec_relation_inputs_compare.
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "gatelib/gatelib.h"
#include "logic/logic_int.h"
#include "shell/shell.h"
#include "stg/stg.h"
#include "ts/ts.h"

namespace {

bdd_mgr *manager() { return kvn_bdd_mgr; }

// The relation state of the run.
struct relation_state {
  bool set = false;
  int variables = 0;
  int association = -1;  // $0, $1, $2: every "exists v" below
  float cost_per_literal = 0.0f;
  float cost_per_function = 0.0f;
};

relation_state state;

// The memos of the running search.
struct search_memo {
  // (on, dc) -> the minimised covers, in the minimiser's order.
  std::map<std::pair<bdd_handle, bdd_handle>, std::vector<bdd_handle>> covers;
  // (full relation, fixed function, index of the re-minimised input) ->
  // the re-minimised function.
  std::map<std::tuple<bdd_handle, bdd_handle, int>, bdd_handle> improved;
  struct evaluation {
    bdd_handle characteristic;
    double violation_fraction;
  };
  // (full relation, function 1, function 2 or null) -> the characteristic
  // and the violation fraction.
  std::map<std::tuple<bdd_handle, bdd_handle, bdd_handle>, evaluation> evaluations;

  ~search_memo() {
    bdd_mgr *mgr = kvn_bdd_mgr;
    for (auto &[key, list] : covers) {
      bdd_free(mgr, key.first);
      bdd_free(mgr, key.second);
      for (bdd_handle f : list) bdd_free(mgr, f);
    }
    for (auto &[key, f] : improved) {
      bdd_free(mgr, std::get<0>(key));
      bdd_free(mgr, std::get<1>(key));
      bdd_free(mgr, f);
    }
    for (auto &[key, e] : evaluations) {
      for (bdd_handle f : {std::get<0>(key), std::get<1>(key), std::get<2>(key)}) bdd_free(mgr, f);
      bdd_free(mgr, e.characteristic);
    }
  }
};

// Set while a search runs with memos on.
search_memo *memo = nullptr;

bdd_handle retained(bdd_handle f) { return f == nullptr ? nullptr : bdd_retain(kvn_bdd_mgr, f); }

bdd_handle pin(int k) { return kvn_bdd_aux_vars[k]; }

// The first pop limit of a search.
constexpr int kPopLimit = 100;
constexpr int kExhaustivePopLimit = 10000;
// A candidate is dropped when this share of its total area exceeds the
// previous solution's.
constexpr float kAreaShare = 0.6f;

// exists $0 $1 $2 of f (new reference).
bdd_handle exists_pins(bdd_handle f) {
  bdd_assoc(manager(), state.association);
  return bdd_quantify_exists(manager(), f);
}

// The codes where input i must be 1 (*on) and where it may be either
// (*dc) under the relation w (new references).
void input_interval(bdd_handle w, int i, bdd_handle *on, bdd_handle *dc) {
  bdd_mgr *mgr = manager();
  bdd_handle high = bdd_conjunction(mgr, w, pin(i + 1));
  bdd_handle low = kvn_bdd_and_not(mgr, pin(i + 1), w);
  bdd_handle may_high = exists_pins(high);
  bdd_handle may_low = exists_pins(low);
  *on = syn_minus(may_high, may_low);
  *dc = bdd_conjunction(mgr, may_high, may_low);
  for (bdd_handle f : {high, low, may_high, may_low}) bdd_free(mgr, f);
}

// The BDDs of a list, in order (borrowed).
std::vector<bdd_handle> items_of_list(lsList list) {
  std::vector<bdd_handle> items;
  lsCursor gen;
  bdd_handle f;
  lsForeachItem(list, gen, f) items.push_back(f);
  return items;
}

bool is_constant(bdd_handle f) {
  const int kind = bdd_kind(manager(), f);
  return kind == 1 || kind == 2;
}

// Area of a function of `literals` literals (0 for a single literal): a
// function alone costs the cost per function.
float input_area(int literals) {
  float area = state.cost_per_function;
  if (literals >= 2) area += static_cast<float>(literals) * state.cost_per_literal;
  return area;
}

// A copy of the candidate with new references to all its BDDs.
dec_relation_candidate *candidate_copy(const dec_relation_candidate *c) {
  bdd_mgr *mgr = manager();
  dec_relation_candidate *copy = new dec_relation_candidate(*c);
  for (bdd_handle *f : {&copy->relation, &copy->full_relation, &copy->function[0], &copy->function[1],
                        &copy->characteristic, &copy->violations})
    if (*f != nullptr) bdd_retain(mgr, *f);
  return copy;
}

// The relation of the class for the signal: where the signal must rise or
// stay high the gate gives 1 with its stored output at the current value,
// where it must fall or stay low 0; unreachable codes allow anything.
bdd_handle signal_relation(ts *system, astg_signal *signal, gate_class *cls) {
  bdd_mgr *mgr = manager();
  bdd_handle g0 = bdd_compose(mgr, cls->function, pin(0), bdd_const_zero(mgr));
  bdd_handle g1 = bdd_compose(mgr, cls->function, pin(0), bdd_const_one(mgr));
  auto region = [&](syn_region which, int kind) { return syn_signal_region(system, signal, which, kind, true); };
  bdd_handle r = syn_unreachable_codes(system);
  syn_or_take(&r, bdd_conjunction(mgr, region(syn_region::er, TS_KIND_RISING), g0));
  syn_or_take(&r, bdd_conjunction(mgr, region(syn_region::qr, TS_KIND_RISING), g1));
  syn_or_take(&r, kvn_bdd_and_not(mgr, g1, region(syn_region::er, TS_KIND_FALLING)));
  syn_or_take(&r, kvn_bdd_and_not(mgr, g0, region(syn_region::qr, TS_KIND_FALLING)));
  bdd_free(mgr, g0);
  bdd_free(mgr, g1);
  return r;
}

// Input j joins the class of the first input i before it whose exchange
// with it leaves the gate function unchanged.
void symmetry_map(gate_class *cls, int *symmetry) {
  bdd_mgr *mgr = manager();
  const int n = cls->fanin;
  for (int i = 0; i < n; ++i) symmetry[i] = -1;
  for (int i = 0; i < n; ++i) {
    if (symmetry[i] >= 0) continue;
    symmetry[i] = i;
    for (int j = i + 1; j < n; ++j) {
      if (symmetry[j] >= 0) continue;
      bdd_handle swapped = bdd_swap_vars(mgr, cls->function, pin(i + 1), pin(j + 1));
      if (swapped == cls->function) symmetry[j] = i;
      bdd_free(mgr, swapped);
    }
  }
}

// Evaluates every candidate of `made` and moves it to the end of the
// context's list; destroys `made`.
void evaluate_into(dec_relation_context *context, lsList made) {
  dec_relation_candidate *c;
  while (lsDelBegin(made, reinterpret_cast<lsGeneric *>(&c)) == LS_OK) {
    dec_relation_candidate_evaluate(c);
    lsNewEnd(context->candidates, c, LS_NH);
  }
  lsDestroy(made, nullptr);
}

// Expands a new candidate of relation w into the context's list (evaluated)
// and frees it.
void expand_relation(dec_relation_context *context, const dec_relation_candidate *from, bdd_handle w) {
  dec_relation_candidate *fresh =
      dec_relation_candidate_new(from->full_relation, w, from->inputs, from->bound, context->symmetry);
  lsList made = lsCreate();
  dec_relation_expand(fresh, made);
  evaluate_into(context, made);
  dec_relation_candidate_free(fresh);
}

// The refinement of a violating candidate: the relation fixed at one
// violating code to each value of the inputs it allows, each relation not
// expanded before expanded into the list; then the list is sorted.
void refine(dec_relation_context *context, const dec_relation_candidate *c) {
  bdd_mgr *mgr = manager();
  std::vector<bdd_handle> support;
  bdd_support_vars(mgr, c->relation, support);
  std::vector<bdd_handle> codes;
  for (bdd_handle v : support) {
    bool input = false;
    for (int i = 0; i < c->inputs; ++i) input = input || v == pin(i + 1);
    if (!input) codes.push_back(v);
  }
  codes.push_back(nullptr);
  bdd_handle violations =
      c->violations != nullptr ? bdd_retain(mgr, c->violations) : syn_minus(c->characteristic, c->relation);
  bdd_handle violated = exists_pins(violations);
  bdd_free(mgr, violations);
  bdd_handle code = bdd_densest_minterm(mgr, violated, codes.data());
  bdd_free(mgr, violated);
  bdd_handle rest = kvn_bdd_and_not(mgr, code, c->relation);
  bdd_handle allowed = bdd_conjunction(mgr, c->relation, code);
  bdd_free(mgr, code);
  support.push_back(nullptr);
  while (allowed != bdd_const_zero(mgr)) {
    bdd_temp_assoc_set(mgr, support.data(), 0);
    bdd_assoc(mgr, -1);
    bdd_handle value = bdd_satisfy_support(mgr, allowed);
    bdd_handle left = kvn_bdd_and_not(mgr, value, allowed);
    bdd_free(mgr, allowed);
    allowed = left;
    bdd_handle fixed = bdd_disjunction(mgr, rest, value);
    bdd_free(mgr, value);
    if (st_is_member(context->expanded, fixed)) {
      bdd_free(mgr, fixed);
      continue;
    }
    st_insert(context->expanded, fixed, nullptr);  // the table keeps the reference
    expand_relation(context, c, fixed);
  }
  bdd_free(mgr, allowed);
  bdd_free(mgr, rest);
  lsSortItems(context->candidates, dec_relation_candidate_compare);
}

// Input l re-minimised against the full relation with the other input
// fixed to `other` (new reference).
bdd_handle plain_improved_input(bdd_handle full_relation, bdd_handle other, int l) {
  bdd_mgr *mgr = manager();
  bdd_handle fixed = bdd_equivalence(mgr, pin(2 - l), other);
  bdd_handle t = bdd_conjunction(mgr, full_relation, fixed);
  bdd_free(mgr, fixed);
  bdd_handle on, dc;
  input_interval(t, l, &on, &dc);
  bdd_free(mgr, t);
  bdd_handle better = bdd_minimize_cover(mgr, on, dc);
  bdd_free(mgr, on);
  bdd_free(mgr, dc);
  return better;
}

// The same through the search's memo.
bdd_handle improved_input(bdd_handle full_relation, bdd_handle other, int l) {
  bdd_mgr *mgr = manager();
  const auto key = std::make_tuple(full_relation, other, l);
  auto found = memo->improved.find(key);
  if (found == memo->improved.end()) {
    bdd_handle better = plain_improved_input(full_relation, other, l);
    found = memo->improved.emplace(std::make_tuple(retained(full_relation), retained(other), l), better).first;
  }
  return bdd_retain(mgr, found->second);
}

// The improvement of a compatible two-input candidate: each input in turn
// re-minimised against the full relation with the other input fixed. The
// copies that differ (evaluated, not yet improved), in the order made.
std::vector<dec_relation_candidate *> improved_copies(const dec_relation_candidate *c) {
  bdd_mgr *mgr = manager();
  std::vector<dec_relation_candidate *> copies;
  for (int l = 0; l < 2; ++l) {
    const int k = 1 - l;
    bdd_handle better = memo != nullptr ? improved_input(c->full_relation, c->function[k], l)
                                        : plain_improved_input(c->full_relation, c->function[k], l);
    if (better != c->function[l]) {
      dec_relation_candidate *copy = candidate_copy(c);
      bdd_free(mgr, copy->function[l]);
      copy->function[l] = bdd_retain(mgr, better);
      copy->improved = 0;
      dec_relation_candidate_evaluate(copy);
      copies.push_back(copy);
    }
    bdd_free(mgr, better);
  }
  return copies;
}

void free_key_table(st_table *table) {
  st_generator *gen;
  const void *key;
  void *value;
  st_foreach_item(table, gen, &key, &value) bdd_free(manager(), static_cast<bdd_handle>(const_cast<void *>(key)));
  st_free_table(table);
}

}  // namespace

// ---------------------------------------------------------------- state

void dec_boolean_relation_init(int variables) {
  if (state.set) return;
  if (variables > 2) kvn_fatal("Too many variables for Boolean Relations");
  if (variables != 2) kvn_fatal("Wrong number of variables for Boolean Relations");
  bdd_handle pins[4] = {pin(0), pin(1), pin(2), nullptr};
  state.association = bdd_assoc_create(manager(), pins, 0);
  state.variables = variables;
  if (kvn_gate_library != nullptr) {
    state.cost_per_function = kvn_gate_library->cost_per_function;
    state.cost_per_literal = kvn_gate_library->cost_per_literal;
  }
  state.set = true;
}

void dec_boolean_relation_free() {
  if (state.set && state.association >= 0) bdd_free_assoc(manager(), state.association);
  state = relation_state();
}

// ---------------------------------------------------------------- candidates

dec_relation_candidate *dec_relation_candidate_new(bdd_handle full_relation, bdd_handle relation, int inputs,
                                                   float bound, const int *symmetry) {
  bdd_mgr *mgr = manager();
  dec_relation_candidate *c = new dec_relation_candidate();
  c->inputs = inputs;
  c->relation = bdd_retain(mgr, relation);
  c->full_relation = bdd_retain(mgr, full_relation);
  for (int i = 0; i < 2; ++i) c->symmetry[i] = i < inputs ? symmetry[i] : i;
  c->bound = bound;
  return c;
}

void dec_relation_candidate_free(void *candidate) {
  auto *c = static_cast<dec_relation_candidate *>(candidate);
  if (c == nullptr) return;
  for (bdd_handle f : {c->relation, c->full_relation, c->function[0], c->function[1], c->characteristic,
                       c->violations})
    bdd_free(manager(), f);
  delete c;
}

void dec_relation_candidate_order_inputs(dec_relation_candidate *c) {
  if (c->inputs != 2 || c->symmetry[0] != c->symmetry[1]) return;
  if (c->function[0] == nullptr || c->function[1] == nullptr) return;
  if (syn_compare_addresses(c->function[1], c->function[0]) >= 0) return;
  std::swap(c->function[0], c->function[1]);
  bdd_handle swapped = bdd_swap_vars(manager(), c->relation, pin(1), pin(2));
  bdd_free(manager(), c->relation);
  c->relation = swapped;
}

namespace {

// The characteristic of the candidate's functions (new reference) and in
// *fraction the share of it outside the full relation.
bdd_handle characteristic_of(const dec_relation_candidate *c, double *fraction) {
  bdd_mgr *mgr = manager();
  bdd_handle characteristic = bdd_const_one(mgr);
  for (int i = c->inputs - 1; i >= 0; --i)
    syn_and_take(&characteristic, bdd_equivalence(mgr, pin(i + 1), c->function[i]));
  bdd_handle off_full = syn_minus(characteristic, c->full_relation);
  *fraction = static_cast<double>(bdd_sat_fraction(mgr, off_full));
  bdd_free(mgr, off_full);
  return characteristic;
}

// The minimised covers of the interval (on, dc) in a list of borrowed or
// owned BDDs (`owned` tells which; the caller frees the list accordingly).
lsList interval_covers(bdd_handle on, bdd_handle dc, bool *owned) {
  *owned = memo == nullptr;
  if (memo == nullptr) return syn_minimized_covers(on, dc);
  const auto key = std::make_pair(on, dc);
  auto found = memo->covers.find(key);
  if (found == memo->covers.end()) {
    lsList list = syn_minimized_covers(on, dc);
    std::vector<bdd_handle> covers = items_of_list(list);
    lsDestroy(list, nullptr);  // the memo takes the references
    found = memo->covers.emplace(std::make_pair(retained(on), retained(dc)), std::move(covers)).first;
  }
  lsList list = lsCreate();
  for (bdd_handle f : found->second) lsNewEnd(list, f, LS_NH);
  return list;
}

}  // namespace

bool dec_search_memos = true;

void dec_relation_candidate_evaluate(dec_relation_candidate *c) {
  bdd_mgr *mgr = manager();
  dec_relation_candidate_order_inputs(c);
  c->total_area = 0.0f;
  c->max_area = 0.0f;
  for (int i = 0; i < c->inputs; ++i) {
    int literals = 0, support = 0;
    bdd_literals_count_fast(mgr, c->function[i], &literals, &support);
    const int kind = bdd_kind(mgr, c->function[i]);
    if (kind == 3 || kind == 4) literals = 0;
    c->literals[i] = literals;
    c->area[i] = input_area(literals);
    c->total_area += c->area[i];
    if (c->area[i] > c->max_area) c->max_area = c->area[i];
  }
  bdd_free(mgr, c->characteristic);
  bdd_free(mgr, c->violations);
  c->characteristic = nullptr;
  c->violations = nullptr;
  if (memo != nullptr) {
    bdd_handle second = c->inputs > 1 ? c->function[1] : nullptr;
    const auto key = std::make_tuple(c->full_relation, c->function[0], second);
    auto found = memo->evaluations.find(key);
    if (found == memo->evaluations.end()) {
      search_memo::evaluation e;
      e.characteristic = characteristic_of(c, &e.violation_fraction);
      found = memo->evaluations
                  .emplace(std::make_tuple(retained(c->full_relation), retained(c->function[0]), retained(second)), e)
                  .first;
    }
    c->characteristic = bdd_retain(mgr, found->second.characteristic);
    c->violation_fraction = found->second.violation_fraction;
    return;
  }
  c->characteristic = characteristic_of(c, &c->violation_fraction);
  c->violations = syn_minus(c->characteristic, c->relation);
}

void dec_relation_combine(const dec_relation_candidate *from, lsList *covers, lsList list) {
  bdd_mgr *mgr = manager();
  std::vector<std::vector<bdd_handle>> choices;
  for (int i = 0; i < from->inputs; ++i) choices.push_back(items_of_list(covers[i]));
  // Odometer over the choices, the last input varying fastest.
  std::vector<size_t> at(choices.size(), 0);
  for (const std::vector<bdd_handle> &choice : choices)
    if (choice.empty()) return;
  while (true) {
    dec_relation_candidate *c =
        dec_relation_candidate_new(from->full_relation, from->relation, from->inputs, from->bound, from->symmetry);
    for (size_t i = 0; i < choices.size(); ++i) c->function[i] = bdd_retain(mgr, choices[i][at[i]]);
    dec_relation_candidate_order_inputs(c);
    lsNewEnd(list, c, LS_NH);
    size_t i = choices.size();
    while (i > 0 && ++at[i - 1] == choices[i - 1].size()) at[--i] = 0;
    if (i == 0) return;
  }
}

void dec_relation_expand(dec_relation_candidate *c, lsList list) {
  std::vector<lsList> covers;
  bool owned = true;
  for (int i = 0; i < c->inputs; ++i) {
    bdd_handle on, dc;
    input_interval(c->relation, i, &on, &dc);
    covers.push_back(interval_covers(on, dc, &owned));
    bdd_free(manager(), on);
    bdd_free(manager(), dc);
  }
  lsList made = lsCreate();
  dec_relation_combine(c, covers.data(), made);
  for (lsList cover_list : covers) {
    if (owned) {
      syn_free_bdd_list(cover_list);
    } else {
      lsDestroy(cover_list, nullptr);
    }
  }
  lsSortItems(made, dec_relation_inputs_compare);
  lsDropRepeats(made, dec_relation_inputs_compare, dec_relation_candidate_free);
  dec_relation_candidate *next;
  while (lsDelBegin(made, reinterpret_cast<lsGeneric *>(&next)) == LS_OK) lsNewEnd(list, next, LS_NH);
  lsDestroy(made, nullptr);
}

int dec_relation_candidate_compare(lsGeneric a, lsGeneric b) {
  const auto *x = static_cast<const dec_relation_candidate *>(a);
  const auto *y = static_cast<const dec_relation_candidate *>(b);
  if (x->violation_fraction != y->violation_fraction) return x->violation_fraction < y->violation_fraction ? -1 : 1;
  if (x->total_area != y->total_area) return x->total_area < y->total_area ? -1 : 1;
  return 0;
}

int dec_relation_inputs_compare(lsGeneric a, lsGeneric b) {
  const auto *x = static_cast<const dec_relation_candidate *>(a);
  const auto *y = static_cast<const dec_relation_candidate *>(b);
  for (int i = 0; i < x->inputs && i < 2; ++i) {
    const int order = syn_compare_addresses(x->function[i], y->function[i]);
    if (order != 0) return order;
  }
  return 0;
}

// ---------------------------------------------------------------- search

dec_relation_candidate *dec_relation_next_solution(dec_relation_context *context,
                                                   const dec_relation_candidate *previous, int pop_limit) {
  bdd_mgr *mgr = manager();
  for (int popped = 0; popped <= pop_limit; ++popped) {
    dec_relation_candidate *c;
    if (lsDelBegin(context->candidates, reinterpret_cast<lsGeneric *>(&c)) != LS_OK) return nullptr;
    if (c->max_area >= c->bound || (previous != nullptr && kAreaShare * c->total_area > previous->total_area)) {
      dec_relation_candidate_free(c);
      continue;
    }
    if (c->violation_fraction != 0.0) {
      refine(context, c);
      dec_relation_candidate_free(c);
      continue;
    }
    bool constant = false;
    for (int i = 0; i < c->inputs; ++i) constant = constant || is_constant(c->function[i]);
    if (constant) {
      dec_relation_candidate_free(c);
      continue;
    }
    if (!c->improved) {
      c->improved = 1;
      if (c->inputs == 2) {
        std::vector<dec_relation_candidate *> copies = improved_copies(c);
        if (!copies.empty()) {
          lsNewEnd(context->candidates, c, LS_NH);
          for (dec_relation_candidate *copy : copies) lsNewEnd(context->candidates, copy, LS_NH);
          lsSortItems(context->candidates, dec_relation_candidate_compare);
          continue;
        }
      }
    }
    if (st_is_member(context->returned, c->characteristic)) {
      dec_relation_candidate_free(c);
      continue;
    }
    st_insert(context->returned, bdd_retain(mgr, c->characteristic), nullptr);
    return c;
  }
  return nullptr;
}

void dec_boolean_decompositions(ts *system, astg_signal *signal, gate_class *cls, int count, float bound,
                                lsList solutions) {
  bdd_mgr *mgr = manager();
  if (cls == nullptr || cls->fanin < 1 || cls->fanin > 2)
    kvn_internal_error("dec_boolean_decompositions: a class of one or two inputs is needed");
  if (!state.set) kvn_internal_error("dec_boolean_decompositions: Boolean relations not initialized");
  search_memo search;
  memo = dec_search_memos ? &search : nullptr;
  dec_relation_context context;
  context.candidates = lsCreate();
  symmetry_map(cls, context.symmetry);
  context.expanded = st_init_table(st_ptrcmp, st_ptrhash);
  context.returned = st_init_table(st_ptrcmp, st_ptrhash);
  context.system = system;

  bdd_handle relation = signal_relation(system, signal, cls);
  dec_relation_candidate *root = dec_relation_candidate_new(relation, relation, cls->fanin, bound, context.symmetry);
  bdd_free(mgr, relation);
  lsList made = lsCreate();
  dec_relation_expand(root, made);
  evaluate_into(&context, made);
  dec_relation_candidate_free(root);
  lsSortItems(context.candidates, dec_relation_candidate_compare);

  dec_relation_candidate *best = nullptr;
  int pop_limit = kvn_opts.ed ? kExhaustivePopLimit : kPopLimit;
  for (int found = 0; found < count; ++found) {
    dec_relation_candidate *next = dec_relation_next_solution(&context, best, pop_limit);
    if (next == nullptr) break;
    dec_solution *solution = dec_solution_from_gate(system, signal, cls, next->function, solutions);
    dec_sort_symmetric_inputs(solution);
    pop_limit /= 2;
    const bool keep_next = best == nullptr || next->max_area < best->max_area ||
                           (next->max_area == best->max_area && next->total_area < best->total_area);
    if (keep_next) {
      dec_relation_candidate_free(best);
      best = next;
    } else {
      dec_relation_candidate_free(next);
    }
  }
  dec_relation_candidate_free(best);
  lsDestroy(context.candidates, dec_relation_candidate_free);
  free_key_table(context.expanded);
  free_key_table(context.returned);
  memo = nullptr;
}
