// Printing of gates and gate functions: the listing of a class, a gate
// function as a factored form over the gate's pin names, and the symmetry
// listing of a signature (debug listings on standard error; the BLIF
// writer prints gate functions in its comments).
//
// Choices: the cover of a printed function is minimised (as the equation
// printer of the BDD package does). A variable that is not one of the
// gate's pin variables (a combinational gate whose function reads its own
// output reads v_0, which it has no pin for) prints under the variable's
// own name. A class without a representative but with a function and no
// feedback variable prints the function alone, without the "logic
// function: " text.
//
// Exports: gatelib_variable_position, gatelib_print_gate,
// gatelib_print_function, gatelib_print_symmetry.
#include <vector>

#include "gatelib/gatelib_int.h"
#include "network/network.h"
#include "shell/shell.h"

int gatelib_variable_position(const library_gate *gate, bdd_handle var) {
  for (size_t k = 0; k < gate->pin_variables.size(); k++)
    if (gate->pin_variables[k] == var) return static_cast<int>(k);
  return -1;
}

namespace {

// The name a variable prints under in a function of `gate`.
const char *pin_name_of(const library_gate *gate, bdd_handle var) {
  int position = gate != nullptr ? gatelib_variable_position(gate, var) : -1;
  if (position >= 0 && position < static_cast<int>(gate->pin_names.size())) return gate->pin_names[position].c_str();
  const char *name = kvn_bdd_var_name(kvn_bdd_mgr, var);
  return name != nullptr ? name : "?";
}

void print_factored(FILE *stream, bdd_handle f, const library_gate *gate) {
  bdd_mgr *manager = gatelib_current("gatelib_print_function")->manager;
  std::vector<bdd_handle> support;
  bdd_support_vars(manager, f, support);
  int n = static_cast<int>(support.size());
  if (n == 0) {
    node_t *constant = node_constant(f == bdd_const_one(manager) ? 1 : 0);
    kvn_print_node_ff(stream, constant);
    node_free(constant);
    return;
  }
  // The temporary fanins borrow the pin names and give them back before
  // they are freed.
  std::vector<node_t *> fanins;
  for (bdd_handle var : support) {
    node_t *fanin = node_record_new();
    fanin->type = PRIMARY_INPUT;
    fanin->name = const_cast<char *>(pin_name_of(gate, var));
    fanins.push_back(fanin);
  }
  support.push_back(nullptr);
  sf_family cover = bdd_literals_to_cover(manager, f, support.data(), n, 1);
  node_t *node = node_from_cover(cover, node_fanin_array_copy(fanins.data(), n), n);
  kvn_print_node_ff(stream, node);
  node_free(node);
  for (node_t *fanin : fanins) {
    fanin->name = nullptr;
    node_free(fanin);
  }
}

}  // namespace

void gatelib_print_function(FILE *stream, bdd_handle f, bdd_handle feedback_variable, library_gate *gate) {
  print_factored(stream, f, gate);
  if (feedback_variable != nullptr) std::fprintf(stream, " with feedback at %s", pin_name_of(gate, feedback_variable));
  if (kvn_opts.debug > 3 && gate != nullptr) gatelib_print_symmetry(f, gate->signature);
}

void gatelib_print_gate(gate_class *cls) {
  std::fprintf(stderr, "Base gate name: %s with area: %.2f \n", cls->name.c_str(), cls->area);
  switch (cls->kind) {
    case 1: std::fputs("memory gate with internal feedback.\n", stderr); break;
    case 0: std::fputs("combinational gate.\n", stderr); break;
    case 2: std::fputs("memory gate without internal feedback.\n", stderr); break;
    default: break;
  }
  if (cls->gate != nullptr && cls->function != nullptr) {
    std::fputs("logic function: ", stderr);
    gatelib_print_function(stderr, cls->function, cls->feedback_variable, cls->gate);
  } else if (cls->function != nullptr && cls->feedback_variable == nullptr) {
    bdd_print_sop(stderr, cls->function);
  }
  std::fputs("\n\n", stderr);
}

void gatelib_print_symmetry(bdd_handle f, gate_signature *signature) {
  if (signature == nullptr) return;
  kvn_cube_push(signature->count);
  std::fputs("\nSymmetry info for function: \n", stderr);
  bdd_print_sop(stderr, f);
  std::fprintf(stderr, " - unate  vars = %d [%d positive, %d negative]\n", signature->unate_count,
               signature->positive_count, signature->negative_count);
  std::fputs("    ", stderr);
  kvn_cube_print_row(signature->phases, signature->count);
  std::fputs("\n", stderr);
  std::fprintf(stderr, " - binate vars = %d \n", signature->binate_count);
  std::fprintf(stderr, " - symmetry classes = %d [%d unate, %d binate]\n", signature->class_count,
               signature->unate_class_count, signature->binate_class_count);
  cube_print_cover(signature->symmetry_classes, "    ");
  if (signature->has_feedback) {
    std::fputs(" - secuential gate at ", stderr);
    bdd_print_sop(stderr, signature->variables[signature->feedback_index]);
  }
  kvn_cube_pop();
}
