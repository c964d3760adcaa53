// Basic gates and costs of a library: the 2-input NAND (or OR), the 2-input
// NOR (or AND), the inverter and the pseudo gate "wire" that decomposition
// builds on, their basic classes, and the two costs that price a function
// by its literals.
//
// Choice: a library that already holds an active combinational gate named
// "wire" cannot receive the pseudo gate; it is refused with the fatal error
// "Gate name wire is reserved for the library's wire (found in the
// library)".
//
// Exports: kvn_create_fk_comb.
#include "gatelib/gatelib_int.h"
#include "shell/shell.h"

namespace {

// The cheapest active combinational gate computing exactly `function`
// (borrowed) up to a permutation of its inputs, without inversions.
library_gate *search(bdd_handle function) { return gatelib_best_combinational_gate(function, 0, 0, nullptr); }

float area_of(const library_gate *gate) { return gate != nullptr ? gate->area : -1.0f; }

void add_basic_class(gate_library *library, library_gate *gate, bdd_handle function) {
  if (gate == nullptr) return;
  gatelib_new_class(library->basic_classes, gate->name.c_str(), 0, function, 2, 2, nullptr, gate->area, gate,
                    gate->signature);
}

// The pseudo gate "wire" (inactive until the mapper wants it) and its class.
void make_wire(gate_library *library) {
  library_gate *wire = gatelib_find_gate("wire", 0, 1);
  if (wire == nullptr) kvn_fatal("Gate name wire is reserved for the library's wire (found in the library)");
  gatelib_fill_gate(wire, 0, 0.0f, "O", {"O", "A"}, bdd_retain(library->manager, library->pin_variables[1]));
  wire->active = 0;
  library->wire_gate = wire;
  gatelib_new_class(library->basic_classes, "wire", 0, wire->function, 1, 1, nullptr, 0.0f, wire, wire->signature);
}

}  // namespace

void kvn_create_fk_comb() {
  gate_library *library = gatelib_current("kvn_create_fk_comb");
  bdd_mgr *manager = library->manager;
  bdd_handle a = library->pin_variables[1], b = library->pin_variables[2];
  bdd_handle nand_function = bdd_negated_conjunction(manager, a, b);
  bdd_handle nor_function = bdd_negated_disjunction(manager, a, b);
  bdd_handle or_function = bdd_disjunction(manager, a, b);
  bdd_handle and_function = bdd_conjunction(manager, a, b);
  library_gate *nand = search(nand_function);
  library_gate *nor = search(nor_function);
  library_gate *or_gate = nand == nullptr ? search(or_function) : nullptr;
  library_gate *and_gate = nor == nullptr ? search(and_function) : nullptr;
  add_basic_class(library, nand, nand_function);
  add_basic_class(library, nor, nor_function);
  add_basic_class(library, or_gate, or_function);
  add_basic_class(library, and_gate, and_function);
  for (bdd_handle f : {nand_function, nor_function, or_function, and_function}) bdd_free(manager, f);
  if (nand == nullptr && or_gate == nullptr) kvn_fatal("At least a 2-input NAND or OR gate required in the library.");
  if (nor == nullptr && and_gate == nullptr) kvn_fatal("At least a 2-input NOR or AND gate required in the library.");
  float nand_area = area_of(nand), nor_area = area_of(nor), and_area = area_of(and_gate), or_area = area_of(or_gate);
  if (nand_area < 0 && nor_area < 0 && and_area < 0 && or_area < 0) kvn_fatal("Gates should have a positive area cost.");
  bdd_handle not_a = bdd_negation(manager, a);
  library_gate *inverter = search(not_a);
  bdd_free(manager, not_a);
  if (inverter == nullptr) kvn_fatal("no inversor gate in the library");
  float inv = inverter->area;
  make_wire(library);
  float c;
  if (nand_area > 0)
    c = nand_area - inv;
  else if (nor_area > 0)
    c = nor_area - inv;
  else if (and_area > 0)
    c = and_area - 2 * inv;
  else
    c = or_area - 2 * inv;
  library->cost_per_literal = c;
  library->cost_per_function = inv - c;
  if (c <= 0) {
    library->cost_per_literal = inv;
    library->cost_per_function = 0.0f;
  }
  gatelib_print_costs();
}

void gatelib_print_costs() {
  if (kvn_opts.debug > 3)
    std::fprintf(stderr, "Cost per literal = %.2f and cost per function = %.2f \n", kvn_gate_library->cost_per_literal,
                 kvn_gate_library->cost_per_function);
}
