// Built-in libraries, made without a file: the library of -stm and -mc
// (inverter, buffer, 2-input NAND and NOR, the four memory elements and the
// pseudo gate "gate" for a complex gate of any size) and the internal
// generalized-C-element library of -cg, -gc and -gcm.
//
// Choice: the built-in library is named "builtin_internal" (the netlist
// headers print the library's name).
//
// Exports: gatelib_fill_gate, gatelib_memory_element_function,
// gatelib_choose_memory_elements,
// kvn_create_internal_library, gatelib_use_internal_gc, kvn_create_fk_gC.
#include <string>
#include <vector>

#include "gatelib/gatelib_int.h"
#include "shell/shell.h"

// Builds gate libraries in memory by filling gate records by hand instead of reading genlib text.
// Each gate takes its function over the current library's shared pin variables, where entry 0 is
// the stored output and the inputs start at 1, and then joins the combinational or the memory
// list. The full library passes those lists to the general class formation, so every gate must be
// on them first. The generalized-C library skips that step and enters each gate as a basic class
// itself. Both end by setting unit costs.
void gatelib_fill_gate(library_gate *gate, int kind, float area, const char *output_name,
                       const std::vector<std::string> &pins, bdd_handle function) {
  gate_library *library = gatelib_current("gatelib_fill_gate");
  gate->kind = kind;
  gate->area = area;
  gate->output_name = output_name;
  gate->pin_names = pins;
  gate->pin_variables.clear();
  // A combinational gate's output is no variable of its function, so entry 0 stays null; a memory
  // gate reads its own output back through variable 0.
  for (size_t k = 0; k < pins.size(); k++)
    gate->pin_variables.push_back(k == 0 && kind == 0 ? nullptr : library->pin_variables[k]);
  gate->fanin = static_cast<int>(pins.size()) - 1;
  // The feedback counts as one more support variable: nand2 with pins O, A, B has fanin 2 and
  // support 2, while C-element with C, A, B has fanin 2 and support 3.
  gate->support = gate->fanin + (kind == 1 ? 1 : 0);
  gate->pin_block_delay.assign(gate->support, 0.0f);
  gate->pin_fanout_delay.assign(gate->support, 0.0f);
  gate->feedback_variable = kind == 1 ? library->pin_variables[0] : nullptr;
  gate->function = function;
  gate->signature = gatelib_gate_signature(function, gate->feedback_variable, gate);
  lsNewEnd(kind == 0 ? library->combinational_gates : library->memory_gates, gate, LS_NH);
}

gatelib_memory_choice gatelib_choose_memory_elements(const char *letters, bool mc_only) {
  gatelib_memory_choice choice;
  if (letters == nullptr) {
    choice = {true, true, true, true};
  } else {
    for (const char *letter = letters; *letter != '\0'; letter++) {
      switch (*letter) {
        case 'C': case 'c': choice.c_element = true; break;
        case 'D': case 'd': choice.d_latch = true; break;
        case 'R': case 'r': choice.rs_latch = true; break;
        case 'S': case 's': choice.sr_latch = true; break;
        default: std::fprintf(stderr, "Unknown latch type %c\n", *letter); break;
      }
    }
  }
  // Applied last, so it overrides whatever the letters selected, including the null case that
  // selects all four.
  if (mc_only) choice = {true, false, false, false};
  return choice;
}

// The caller owns the returned reference; intermediate results are freed before returning, and an
// unknown element yields null.
bdd_handle gatelib_memory_element_function(char element) {
  gate_library *library = gatelib_current("gatelib_memory_element_function");
  bdd_mgr *manager = library->manager;
  bdd_handle q = library->pin_variables[0], a = library->pin_variables[1], b = library->pin_variables[2];
  bdd_handle result = nullptr;
  switch (element) {
    case 'C': {  // (a AND b) OR ((a OR b) AND q)
      // With a = b = 1 the result is 1, with a = b = 0 it is 0, and with a and b different it is
      // q.
      bdd_handle both = bdd_conjunction(manager, a, b);
      bdd_handle either = bdd_disjunction(manager, a, b);
      bdd_handle hold = bdd_conjunction(manager, either, q);
      result = bdd_disjunction(manager, both, hold);
      for (bdd_handle f : {both, either, hold}) bdd_free(manager, f);
      break;
    }
    case 'D': {  // (a AND b) OR (NOT b AND q): data a, enable b
      bdd_handle load = bdd_conjunction(manager, a, b);
      // The first operand is the complemented one, so this is NOT b AND q; swapping the arguments
      // would change the function.
      bdd_handle hold = kvn_bdd_and_not(manager, b, q);
      result = bdd_disjunction(manager, load, hold);
      bdd_free(manager, load);
      bdd_free(manager, hold);
      break;
    }
    case 'R': {  // NOT b AND (a OR q): reset dominant
      bdd_handle set_or_hold = bdd_disjunction(manager, a, q);
      // With a = b = 1 this gives 0 whatever q is, where the 'S' case gives 1; the two agree on
      // all other inputs.
      result = kvn_bdd_and_not(manager, b, set_or_hold);
      bdd_free(manager, set_or_hold);
      break;
    }
    case 'S': {  // a OR (NOT b AND q): set dominant
      bdd_handle hold = kvn_bdd_and_not(manager, b, q);
      result = bdd_disjunction(manager, a, hold);
      bdd_free(manager, hold);
      break;
    }
    default: break;
  }
  return result;
}

namespace {

library_gate *make_gate(const char *name, int kind, float area, const char *output_name,
                        const std::vector<std::string> &pins, bdd_handle function) {
  library_gate *gate = gatelib_find_gate(name, kind != 0, 1);
  // A null record means the name is already taken, so names must be unique within each kind.
  if (gate == nullptr) kvn_internal_error("gate %s made twice in a built-in library", name);
  gatelib_fill_gate(gate, kind, area, output_name, pins, function);
  return gate;
}

// The active basic classes and the costs 1 per literal, 0 per function.
void unit_costs() {
  gate_library *library = kvn_gate_library;
  // For the full library this repeats what kvn_create_fk_comb derives from the areas: nand2 2
  // minus inverter 1 gives 1 per literal, and 1 - 1 gives 0 per function. The generalized-C path
  // has no such derivation and relies on these lines.
  library->cost_per_literal = 1.0f;
  library->cost_per_function = 0.0f;
  gatelib_print_costs();
  gatelib_print_basic_classes();
}

}  // namespace

void kvn_create_internal_library(const char *letters) {
  gate_library *library = gatelib_current("kvn_create_internal_library");
  gatelib_memory_choice wanted = gatelib_choose_memory_elements(letters, kvn_opts.mc);
  bdd_mgr *manager = library->manager;
  bdd_handle a = library->pin_variables[1], b = library->pin_variables[2];
  library_gate *complex = gatelib_find_gate("gate", 0, 1);
  complex->area = -1.0f;
  library->complex_gate = complex;
  // The buffer's function is the pin variable itself, so it needs its own reference: the gate
  // takes over the one it is given.
  make_gate("buffer", 0, 1.0f, "O", {"O", "A"}, bdd_retain(manager, a));
  make_gate("inverter", 0, 1.0f, "O", {"O", "A"}, bdd_negation(manager, a));
  make_gate("nand2", 0, 2.0f, "O", {"O", "A", "B"}, bdd_negated_conjunction(manager, a, b));
  make_gate("nor2", 0, 2.0f, "O", {"O", "A", "B"}, bdd_negated_disjunction(manager, a, b));
  if (wanted.c_element) make_gate("C-element", 1, 5.0f, "C", {"C", "A", "B"}, gatelib_memory_element_function('C'));
  if (wanted.sr_latch) make_gate("SR-latch", 1, 3.0f, "Q", {"Q", "S", "R"}, gatelib_memory_element_function('S'));
  if (wanted.rs_latch) make_gate("RS-latch", 1, 3.0f, "Q", {"Q", "S", "R"}, gatelib_memory_element_function('R'));
  if (wanted.d_latch) make_gate("D-latch", 1, 4.0f, "Q", {"Q", "D", "G"}, gatelib_memory_element_function('D'));
  // Class formation walks the gate lists and also needs the inverter, a NAND or OR, and a NOR or
  // AND made above. Activation comes second because it works on the memory classes formed here.
  gatelib_create_classes();
  gatelib_activate_memory_classes();
  unit_costs();
  library->name = "builtin_internal";
}

void kvn_create_fk_gC() {
  gate_library *library = gatelib_current("kvn_create_fk_gC");
  bdd_mgr *manager = library->manager;
  bdd_handle a = library->pin_variables[1], b = library->pin_variables[2];
  library_gate *gates[] = {
      make_gate("buff", 0, 1.0f, "O", {"O", "A"}, bdd_retain(manager, a)),
      make_gate("nand2", 0, 2.0f, "O", {"O", "A", "B"}, bdd_negated_conjunction(manager, a, b)),
      make_gate("nor2", 0, 2.0f, "O", {"O", "A", "B"}, bdd_negated_disjunction(manager, a, b)),
      make_gate("gC", 1, 5.0f, "O", {"O", "S", "R"}, gatelib_memory_element_function('S')),
  };
  // This set has no inverter, which gatelib_create_classes would demand through
  // kvn_create_fk_comb, so each gate becomes its own class here.
  for (library_gate *gate : gates)
    gatelib_new_class(library->basic_classes, gate->name.c_str(), gate->kind, gate->function, gate->fanin,
                      gate->support, gate->feedback_variable, gate->area, gate, gate->signature);
  unit_costs();
}

void gatelib_use_internal_gc() {
  gate_library *library = gatelib_current("gatelib_use_internal_gc");
  library->has_latch_letters = false;
  library->latch_letters.clear();
  library->name = "gC_internal";
  // Class formation, which normally computes this limit, does not run on this path; 2 is the
  // widest fanin among the four gates.
  library->max_fanin = 2;
  library->max_support = 0;
  kvn_create_fk_gC();
}
