// Per-signal decomposition search: the list of candidate implementations
// of one signal's next-state function in the decomposition flow. Complex
// gates come first (and tell whether the last inserted signal changed
// anything for the signal); OR, algebraic and monotonic-cover
// decompositions follow, each kind pruned to its own limit, then Boolean
// decompositions when no complex gate is implementable; the candidates are
// evaluated through the signal's SIP table, filtered, extended by the
// collapsed forms of their gate inputs, rid of the invalid ones and ranked,
// best first.
//
// Choices: an OR generator whose class (NAND or OR) the library lacks is
// not called (no OR decomposition is made). The small-monotonic-cover test
// of the Boolean step counts the true literals of the two input functions.
//
// Exports: dec_solutions_for_signal, dec_collapse_solution.
#include <vector>

#include "gatelib/gatelib.h"
#include "logic/logic_int.h"
#include "shell/shell.h"
#include "stg/stg.h"
#include "ts/ts.h"

namespace {

constexpr float kNoBound = 100000000.0f;

// Sorts by identity and frees the repeats (the first of equal ones stays).
void drop_repeats(lsList list) {
  lsSortItems(list, dec_solution_identity_compare);
  lsDropRepeats(list, dec_solution_identity_compare, dec_solution_free);
}

// Marks every solution of the list with the kind and orders the inputs of
// its symmetric pins.
void set_kind(lsList list, int kind) {
  for (dec_solution *s : dec_solutions_in(list)) {
    s->kind = static_cast<unsigned char>(kind);
    dec_sort_symmetric_inputs(s);
  }
}

void evaluate_all(lsList list, float bound) {
  for (dec_solution *s : dec_solutions_in(list)) {
    if (!s->evaluated) dec_evaluate_solution(s, bound);
  }
}

// Moves every record of `from` to the end of `to` and destroys `from`.
void move_all(lsList from, lsList to) {
  lsGeneric item;
  while (lsDelBegin(from, &item) == LS_OK) lsNewEnd(to, item, LS_NH);
  lsDestroy(from, nullptr);
}

bool is_literal_or_constant(bdd_handle f) { return f == nullptr || bdd_kind(kvn_bdd_mgr, f) != 0; }

bdd_handle own_variable(ts *system, const astg_signal *signal) { return system->sig_x_vars[signal->var_index]; }

// A kind's candidates: the kind set, symmetric inputs ordered, repeats
// dropped and, unless -ed, the list pruned to `count`.
void settle_kind(lsList list, int kind, int count, float bound) {
  set_kind(list, kind);
  drop_repeats(list);
  if (!kvn_opts.ed) dec_prune_solutions(list, count, bound);
}

// Step 2: whether some complex gate reads the last inserted signal.
bool reads_signal(ts *system, lsList complex_gates, const astg_signal *last) {
  bdd_handle variable = own_variable(system, last);
  for (dec_solution *s : dec_solutions_in(complex_gates)) {
    if (s->inputs[0] != nullptr && bdd_depends_on(kvn_bdd_mgr, s->inputs[0], variable)) return true;
  }
  return false;
}

// Step 4: the smallest area of a complex gate's function.
float complex_gate_bound(lsList complex_gates) {
  float bound = kNoBound;
  for (dec_solution *s : dec_solutions_in(complex_gates)) {
    int literals = 0, support = 0;
    bdd_literals_count_fast(kvn_bdd_mgr, s->inputs[0], &literals, &support);
    const float area = dec_function_area(literals);
    if (area < bound) bound = area;
  }
  return bound;
}

// Step 5.1.
void or_decompositions(ts *system, astg_signal *signal, lsList list, float bound) {
  kvn_log(2, "Calculating OR decompositions...");
  const bool nand = dec_class_nand != nullptr;
  gate_class *cls = nand ? dec_class_nand : dec_class_or;
  if (cls != nullptr) dec_or_decompositions(system, signal, cls, nand ? 1 : 0, list);
  settle_kind(list, 1, 1, bound);
  kvn_log(2, "%d OR decompositions obtained", lsLength(list));
}

// Step 5.2.
void algebraic_decompositions(ts *system, astg_signal *signal, lsList complex_gates, lsList list, float bound) {
  kvn_log(2, "Calculating algebraic decompositions...");
  for (dec_solution *s : dec_solutions_in(complex_gates))
    dec_algebraic_decompositions(system, signal, s->function, kvn_bdd_aux_vars[1], kvn_opts.algd, list);
  settle_kind(list, 3, kvn_opts.algd, bound);
  kvn_log(2, "%d algebraic decompositions obtained", lsLength(list));
}

// Step 5.3.
void monotonic_cover_decompositions(ts *system, astg_signal *signal, lsList list, float bound) {
  if (kvn_opts.ed) kvn_opts.mcd = 999999;
  kvn_log(2, "Calculating monotonous covers...");
  if (kvn_opts.gc) {
    dec_gc_monotonic_cover_solutions(system, signal, dec_class_gc, kvn_opts.mcd, list);
  } else {
    dec_monotonic_cover_solutions(system, signal, dec_class_c_element, kvn_opts.mcd, list);
  }
  settle_kind(list, 2, kvn_opts.mcd, bound);
  kvn_log(2, "%d MC decompositions obtained", lsLength(list));
}

// What the evaluated candidates tell the Boolean step.
struct boolean_hints {
  bool skip = false;             // an implementable complex gate exists
  bool or_or_algebraic = false;  // an implementable OR or algebraic one
  bool small_cover = false;      // an implementable C-element of at most 2 literals
};

int literals_of(bdd_handle f) {
  int literals = 0, support = 0;
  bdd_literals_count_fast(kvn_bdd_mgr, f, &literals, &support);
  return literals;
}

// Step 7.
boolean_hints prepare_boolean_step(lsList list, float bound) {
  boolean_hints hints;
  evaluate_all(list, bound);
  for (dec_solution *s : dec_solutions_in(list)) {
    if (s->kind == 0 && s->implementable) hints.skip = true;
  }
  if (hints.skip) return hints;
  if (!kvn_opts.mc) dec_filter_solutions(list, bound);
  for (dec_solution *s : dec_solutions_in(list)) {
    if (!s->implementable) continue;
    if (s->kind == 1 || s->kind == 3) hints.or_or_algebraic = true;
    if (s->kind == 2 && literals_of(s->inputs[0]) + literals_of(s->inputs[1]) <= 2) hints.small_cover = true;
  }
  return hints;
}

bool two_input_basic(const gate_class *cls) {
  return cls == dec_class_nand || cls == dec_class_nor || cls == dec_class_and || cls == dec_class_or;
}

// Step 8: the Boolean decompositions of every class offered to them.
void boolean_decompositions(ts *system, astg_signal *signal, const boolean_hints &hints, lsList list, float bound) {
  if (kvn_opts.ed) kvn_opts.boold = 999999;
  kvn_log(2, "Calculating boolean decompositions...");
  dec_boolean_relation_init(2);
  lsCursor gen;
  gate_class *cls;
  lsForeachItem(dec_gate_classes, gen, cls) {
    if (hints.or_or_algebraic || kvn_opts.stm) {
      if (two_input_basic(cls)) continue;
    } else if ((cls == dec_class_or && dec_class_nand != nullptr) ||
               (cls == dec_class_and && dec_class_nor != nullptr)) {
      continue;
    }
    if (hints.small_cover && cls == dec_class_c_element) continue;
    dec_boolean_decompositions(system, signal, cls, kvn_opts.boold, bound, list);
  }
  drop_repeats(list);
  set_kind(list, 4);
  kvn_log(2, "%d boolean decompositions obtained", lsLength(list));
}

// Step 12: the collapsed forms of every speed-independent gate input of
// at least two literals.
void collapsed_decompositions(lsList list, float bound) {
  lsList collapsed = lsCreate();
  for (dec_solution *s : dec_solutions_in(list)) {
    if (s->collapsed || s->gate_class == nullptr || s->gate_class->fanin < 2) continue;
    for (int i = 0; i < s->gate_class->fanin; ++i) {
      if (!s->input_sip[i] || s->input_literals[i] < 2) continue;
      dec_solution *n = dec_collapse_solution(s, i);
      if (n != nullptr) lsNewEnd(collapsed, n, LS_NH);
    }
  }
  drop_repeats(collapsed);
  kvn_log(2, "%d collapsed decompositions obtained", lsLength(collapsed));
  evaluate_all(collapsed, bound);
  move_all(collapsed, list);
  drop_repeats(list);
}

// Steps 14 and 15: the invalid solutions go, then the complex gates that
// read their own output unless nothing else would be left.
void drop_invalid(ts *system, astg_signal *signal, lsList list) {
  bdd_handle own = own_variable(system, signal);
  auto self_dependent = [own](const dec_solution *s) {
    return s->kind == 0 && !s->collapsed && bdd_depends_on(kvn_bdd_mgr, s->function, own);
  };
  bool other = false;
  lsCursor gen = lsStart(list);
  lsGeneric item;
  while (lsNext(gen, &item, LS_NH) == LS_OK) {
    dec_solution *s = static_cast<dec_solution *>(item);
    if (!dec_solution_valid(s)) {
      lsDelBefore(gen, &item);
      dec_solution_free(item);
    } else if (!self_dependent(s)) {
      other = true;
    }
  }
  lsFinish(gen);
  if (!other) return;
  gen = lsStart(list);
  while (lsNext(gen, &item, LS_NH) == LS_OK) {
    if (!self_dependent(static_cast<dec_solution *>(item))) continue;
    lsDelBefore(gen, &item);
    dec_solution_free(item);
  }
  lsFinish(gen);
}

// Steps 5 to 12 on the signal's list (the complex gates moved into it);
// the SIP table is open.
void search_decompositions(ts *system, astg_signal *signal, lsList complex_gates, float bound) {
  lsList list = signal->gate_solutions;
  lsList or_list = lsCreate(), algebraic = lsCreate(), monotonic = lsCreate(), boolean = lsCreate();
  const bool decompose = kvn_opt_decompose != 0;
  if (decompose) {
    if (!kvn_opts.mc && !kvn_opts.stm) or_decompositions(system, signal, or_list, bound);
    if (!kvn_opts.mc && !kvn_opts.stm && kvn_opts.algd > 0)
      algebraic_decompositions(system, signal, complex_gates, algebraic, bound);
    if ((kvn_opts.gc || dec_class_c_element != nullptr) && kvn_opts.mcd > 0)
      monotonic_cover_decompositions(system, signal, monotonic, bound);
  }
  for (lsList kind_list : {complex_gates, or_list, algebraic, monotonic}) move_all(kind_list, list);
  drop_repeats(list);

  if (decompose) {
    boolean_hints hints;
    if (!kvn_opts.ed) hints = prepare_boolean_step(list, bound);
    if (!hints.skip && !kvn_opts.mc && kvn_opts.boold > 0)
      boolean_decompositions(system, signal, hints, boolean, bound);
  }
  move_all(boolean, list);
  drop_repeats(list);
  kvn_log(2, "%d different decompositions remain", lsLength(list));

  if (!kvn_opts.ed && !kvn_opts.mc && dec_filter_solutions(list, bound) == 1) return;
  evaluate_all(list, bound);
  if (!kvn_opts.mc) {
    collapsed_decompositions(list, bound);
  } else {
    drop_repeats(list);
  }
}

// The implementable flag of the first solution of the list (0 when empty).
int best_implementable(lsList list) {
  lsGeneric first = nullptr;
  if (lsFirstItem(list, &first, LS_NH) != LS_OK) return 0;
  return static_cast<dec_solution *>(first)->implementable ? 1 : 0;
}

}  // namespace

dec_solution *dec_collapse_solution(dec_solution *s, int i) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  ts *system = s->system;
  const gate_class *cls = s->gate_class;
  bdd_handle inner = bdd_retain(mgr, s->inputs[i]);
  bdd_handle outer = bdd_compose(mgr, cls->function, kvn_bdd_aux_vars[0], own_variable(system, s->signal));
  for (int k = 0; k < cls->fanin; ++k) {
    if (k == i) continue;
    bdd_handle composed = bdd_compose(mgr, outer, kvn_bdd_aux_vars[k + 1], s->inputs[k]);
    bdd_free(mgr, outer);
    outer = composed;
  }
  if (i != 0) {
    bdd_handle renamed = bdd_compose(mgr, outer, kvn_bdd_aux_vars[i + 1], kvn_bdd_aux_vars[1]);
    bdd_free(mgr, outer);
    outer = renamed;
  }
  if (is_literal_or_constant(inner) || is_literal_or_constant(outer)) {
    bdd_free(mgr, inner);
    bdd_free(mgr, outer);
    return nullptr;
  }
  // Orientation: the inner function enters the outer one in negative
  // unate form where it can.
  bdd_handle x = kvn_bdd_aux_vars[1];
  bdd_handle not_x = bdd_negation(mgr, x);
  bdd_handle high = bdd_cofactor(mgr, outer, x);
  bdd_handle low = bdd_cofactor(mgr, outer, not_x);
  bdd_handle high_not_low = bdd_implication_witness(mgr, high, low);
  bdd_handle low_not_high = bdd_implication_witness(mgr, low, high);
  bool invert = false;
  if (high_not_low != bdd_const_zero(mgr)) {
    invert = low_not_high == bdd_const_zero(mgr) || bdd_sat_fraction(mgr, inner) <= 0.5L;
  }
  for (bdd_handle f : {high, low, high_not_low, low_not_high}) bdd_free(mgr, f);
  if (invert) {
    bdd_handle complement = bdd_negation(mgr, inner);
    bdd_free(mgr, inner);
    inner = complement;
    bdd_handle flipped = bdd_compose(mgr, outer, x, not_x);
    bdd_free(mgr, outer);
    outer = flipped;
  }
  bdd_free(mgr, not_x);
  dec_solution *n = dec_solution_new(system, s->function, nullptr, s->signal);
  n->collapsed = 1;
  n->kind = s->kind;
  n->inputs[0] = inner;
  n->inputs[1] = outer;
  return n;
}

int dec_solutions_for_signal(ts *system, astg_signal *signal, astg_signal *last) {
  kvn_log(2, "Calculating solutions for signal %s ...", signal->name);
  lsList complex_gates = lsCreate();
  kvn_log(2, "Calculating complex gates...");
  dec_complex_gate_solutions(system, signal, dec_class_buffer, complex_gates);
  drop_repeats(complex_gates);
  if (!kvn_opts.ed) dec_prune_solutions(complex_gates, kvn_opts.cgd, kNoBound);

  if (signal->gate_solutions != nullptr) {
    if (last != nullptr && !reads_signal(system, complex_gates, last)) {
      lsDestroy(complex_gates, dec_solution_free);
      kvn_log(2, "No changes.");
      return best_implementable(signal->gate_solutions);
    }
    lsDestroy(signal->gate_solutions, dec_solution_free);
  }

  signal->gate_solutions = lsCreate();
  sip_table_init(signal);
  kvn_log(2, "%d complex gates obtained", lsLength(complex_gates));
  const float bound = complex_gate_bound(complex_gates);
  search_decompositions(system, signal, complex_gates, bound);
  lsList list = signal->gate_solutions;
  sip_table_free();
  kvn_log(2, "%d decompositions evaluated", lsLength(list));

  drop_invalid(system, signal, list);
  if (lsLength(list) == 0) return 0;
  kvn_log(2, "%d valid decompositions remain", lsLength(list));
  lsSortItems(list, dec_solution_rank_compare);
  const float best_area = static_cast<dec_solution *>(dec_solutions_in(list).front())->area;
  for (dec_solution *s : dec_solutions_in(list)) s->area_loss = best_area - s->area;
  return best_implementable(list);
}
