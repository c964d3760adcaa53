// Decomposition set-up and solution builders: dec_init finds the classes of
// the library that the decomposition works with (NAND, NOR, AND, OR,
// buffer, C-element, generalized C-element), copies the library's two costs
// and lists the classes offered to Boolean decomposition; four builders make
// decomposition solutions for the generators of the per-signal search.
//
// Choices: a library whose memory and combinational class lists are both
// empty (the internal generalized-C-element library keeps its gates in the
// basic classes only) has its basic classes walked as combinational
// classes, the gC class included; a buffer slot still empty after the walks
// takes the basic class "wire" (function $1, area 0) when the library has
// one. Builders that need a class the library lacks make no solution.
//
// Exports: dec_cost_per_literal, dec_cost_per_function, dec_class_nand,
// dec_class_nor, dec_class_and, dec_class_or, dec_class_buffer,
// dec_class_gc, dec_class_c_element, dec_gate_classes, dec_init,
// dec_function_area, dec_solution_from_gate, dec_solution_and2,
// dec_solution_or2, dec_solution_collapsed.
#include <vector>

#include "gatelib/gatelib.h"
#include "logic/logic_int.h"
#include "shell/shell.h"
#include "stg/stg.h"
#include "ts/ts.h"

float dec_cost_per_literal = 0.0f;
float dec_cost_per_function = 0.0f;
gate_class *dec_class_nand = nullptr;
gate_class *dec_class_nor = nullptr;
gate_class *dec_class_and = nullptr;
gate_class *dec_class_or = nullptr;
gate_class *dec_class_buffer = nullptr;
gate_class *dec_class_gc = nullptr;
gate_class *dec_class_c_element = nullptr;
lsList dec_gate_classes = nullptr;

namespace {

// The reference functions of the combinational slots, in the order they
// are tried, with their slots.
struct reference_slot {
  bdd_handle function;
  gate_class **slot;
};

// Pin variable $k of the gate functions.
bdd_handle pin(int k) { return kvn_bdd_aux_vars[k]; }

// Step 3: the memory classes, the first C-element filling its slot; those
// with at most two inputs are offered to Boolean decomposition.
void walk_memory_classes(lsList classes, bdd_handle c_element) {
  lsCursor cursor = lsStart(classes);
  gate_class *cls;
  while (gatelib_class_gen_next(cursor, &cls, 1) == LS_OK) {
    if (dec_class_c_element == nullptr && cls->function == c_element) dec_class_c_element = cls;
    if (cls->fanin <= 2) lsNewEnd(dec_gate_classes, cls, LS_NH);
  }
  lsFinish(cursor);
}

// Step 4: each class fills the first still empty slot whose function it
// has; every class but the buffer's is offered to Boolean decomposition.
void walk_combinational_classes(lsList classes, const std::vector<reference_slot> &references) {
  lsCursor cursor = lsStart(classes);
  gate_class *cls;
  while (gatelib_class_gen_next(cursor, &cls, 1) == LS_OK) {
    for (const reference_slot &reference : references) {
      if (*reference.slot == nullptr && cls->function == reference.function) {
        *reference.slot = cls;
        break;
      }
    }
    if (cls != dec_class_buffer) lsNewEnd(dec_gate_classes, cls, LS_NH);
  }
  lsFinish(cursor);
}

gate_class *basic_class_named(const char *name) {
  lsCursor cursor;
  gate_class *cls;
  lsForeachItem(kvn_gate_library->basic_classes, cursor, cls) {
    if (cls->name == name) {
      lsFinish(cursor);
      return cls;
    }
  }
  return nullptr;
}

bool is_literal_or_constant(bdd_handle f) { return bdd_kind(kvn_bdd_mgr, f) != 0; }

bool is_constant(bdd_handle f) {
  const int kind = bdd_kind(kvn_bdd_mgr, f);
  return kind == 1 || kind == 2;
}

// The two-input solution of p AND q (conjunction) or p OR q: the class
// with inverted inputs (NOR, NAND) fed NOT p and NOT q when the library has
// it, else the plain class (AND, OR) fed p and q; none for p = q, a
// constant input or neither class.
dec_solution *two_input_solution(ts *system, astg_signal *signal, bdd_handle p, bdd_handle q, bool conjunction,
                                 lsList list) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  if (p == q || is_constant(p) || is_constant(q)) return nullptr;
  gate_class *inverted = conjunction ? dec_class_nor : dec_class_nand;
  gate_class *plain = conjunction ? dec_class_and : dec_class_or;
  if (inverted == nullptr && plain == nullptr) return nullptr;
  bdd_handle function = conjunction ? bdd_conjunction(mgr, p, q) : bdd_disjunction(mgr, p, q);
  dec_solution *solution = dec_solution_new(system, function, inverted != nullptr ? inverted : plain, signal);
  bdd_free(mgr, function);
  if (inverted != nullptr) {
    solution->inputs[0] = bdd_negation(mgr, p);
    solution->inputs[1] = bdd_negation(mgr, q);
  } else {
    solution->inputs[0] = bdd_retain(mgr, p);
    solution->inputs[1] = bdd_retain(mgr, q);
  }
  if (list != nullptr) lsNewEnd(list, solution, LS_NH);
  return solution;
}

}  // namespace

void dec_init() {
  bdd_mgr *mgr = kvn_bdd_mgr;
  if (kvn_gate_library == nullptr) kvn_internal_error("dec_init: no gate library");
  gate_library *library = kvn_gate_library;
  dec_cost_per_literal = library->cost_per_literal;
  dec_cost_per_function = library->cost_per_function;
  if (dec_gate_classes != nullptr) lsDestroy(dec_gate_classes, nullptr);
  dec_gate_classes = lsCreate();
  for (gate_class **slot : {&dec_class_nand, &dec_class_nor, &dec_class_and, &dec_class_or, &dec_class_buffer,
                            &dec_class_gc, &dec_class_c_element})
    *slot = nullptr;

  bdd_handle nand = bdd_negated_conjunction(mgr, pin(1), pin(2));
  bdd_handle nor = bdd_negated_disjunction(mgr, pin(1), pin(2));
  bdd_handle both = bdd_conjunction(mgr, pin(1), pin(2));
  bdd_handle either = bdd_disjunction(mgr, pin(1), pin(2));
  bdd_handle c_element = bdd_if_then_else(mgr, pin(0), either, both);
  bdd_handle not_reset = bdd_negation(mgr, pin(2));
  bdd_handle held = bdd_conjunction(mgr, pin(0), not_reset);
  bdd_handle gc = bdd_disjunction(mgr, pin(1), held);
  const std::vector<reference_slot> references = {{nand, &dec_class_nand}, {nor, &dec_class_nor},
                                                  {both, &dec_class_and},  {either, &dec_class_or},
                                                  {pin(1), &dec_class_buffer}, {gc, &dec_class_gc}};

  walk_memory_classes(library->memory_classes, c_element);
  walk_combinational_classes(library->combinational_classes, references);
  if (lsLength(library->memory_classes) == 0 && lsLength(library->combinational_classes) == 0)
    walk_combinational_classes(library->basic_classes, references);
  if (dec_class_buffer == nullptr) dec_class_buffer = basic_class_named("wire");

  for (bdd_handle f : {nand, nor, both, either, c_element, not_reset, held, gc}) bdd_free(mgr, f);
  if (kvn_opts.gc && dec_class_gc == nullptr) kvn_fatal("gC element not found in the library");
}

float dec_function_area(int literals) {
  if (literals <= 1) return 0.0f;
  return static_cast<float>(literals) * dec_cost_per_literal + dec_cost_per_function;
}

dec_solution *dec_solution_from_gate(ts *system, astg_signal *signal, gate_class *cls, bdd_handle *inputs,
                                     lsList list) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  bdd_handle function = bdd_compose(mgr, cls->function, pin(0), system->sig_x_vars[signal->var_index]);
  for (int k = 0; k < cls->fanin; ++k) {
    bdd_handle composed = bdd_compose(mgr, function, pin(k + 1), inputs[k]);
    bdd_free(mgr, function);
    function = composed;
  }
  dec_solution *solution = dec_solution_new(system, function, cls, signal);
  bdd_free(mgr, function);
  for (int k = 0; k < cls->fanin; ++k) solution->inputs[k] = bdd_retain(mgr, inputs[k]);
  if (list != nullptr) lsNewEnd(list, solution, LS_NH);
  return solution;
}

dec_solution *dec_solution_and2(ts *system, astg_signal *signal, bdd_handle p, bdd_handle q, lsList list) {
  return two_input_solution(system, signal, p, q, true, list);
}

dec_solution *dec_solution_or2(ts *system, astg_signal *signal, bdd_handle p, bdd_handle q, lsList list) {
  return two_input_solution(system, signal, p, q, false, list);
}

dec_solution *dec_solution_collapsed(ts *system, astg_signal *signal, bdd_handle x, bdd_handle y, lsList list) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  if (is_literal_or_constant(x) || is_literal_or_constant(y)) return nullptr;
  bdd_handle function = bdd_compose(mgr, y, pin(1), x);
  dec_solution *solution = dec_solution_new(system, function, nullptr, signal);
  bdd_free(mgr, function);
  solution->collapsed = 1;
  solution->inputs[0] = bdd_retain(mgr, x);
  solution->inputs[1] = bdd_retain(mgr, y);
  if (list != nullptr) lsNewEnd(list, solution, LS_NH);
  return solution;
}
