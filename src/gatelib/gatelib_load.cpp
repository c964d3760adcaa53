// Loading of genlib entries: the entry records that the genlib grammar
// builds, and the completion of a library gate from them (kind, pins and
// pin variables, per-pin delays, set and reset pins, the function as a BDD
// over the library's pin variables, and its signature).
//
// Choices:
// - A complemented operand complemented again means the operand ("!!a" and
//   "(a')'" are a): the complement flag toggles.
// - Expression trees are walked with explicit stacks (collecting pins,
//   conversion to a BDD, release), so a long chain such as a+a+...+a of any
//   length needs no call depth.
// - A gate whose signature would need more than 19 variables (its inputs
//   and its entry-0 pin for memory elements) is refused with the genlib
//   error "gate %s has too many pins (at most 19)", and a combinational
//   gate whose function reads its own output with "combinational gate %s
//   reads its own output": neither could be matched.
//
// Exports (internal): genlib_expr_new, genlib_expr_new_leaf,
// genlib_expr_free, genlib_function_free, genlib_pin_free,
// genlib_constraint_free, gatelib_load_gate, gatelib_collect_pins,
// gatelib_gate_pin_index, gatelib_function_to_bdd.
#include <string>
#include <utility>
#include <vector>

#include "gatelib/gatelib_int.h"
#include "kit/check.h"
#include "shell/shell.h"

genlib_expr *genlib_expr_new(int type, int child_count) {
  genlib_expr *expr = new genlib_expr();
  expr->type = type;
  expr->positive = 1;
  expr->children.assign(child_count, nullptr);
  return expr;
}

genlib_expr *genlib_expr_new_leaf(int type, const std::string &name) {
  genlib_expr *expr = genlib_expr_new(type, 0);
  expr->name = name;
  return expr;
}

void genlib_expr_free(genlib_expr *expr) {
  std::vector<genlib_expr *> pending;
  if (expr != nullptr) pending.push_back(expr);
  while (!pending.empty()) {
    genlib_expr *node = pending.back();
    pending.pop_back();
    for (genlib_expr *child : node->children)
      if (child != nullptr) pending.push_back(child);
    delete node;
  }
}

void genlib_function_free(genlib_function *function) {
  if (function == nullptr) return;
  genlib_expr_free(function->expression);
  delete function;
}

void genlib_pin_free(genlib_pin *pins) {
  while (pins != nullptr) {
    genlib_pin *next = pins->next;
    delete pins;
    pins = next;
  }
}

void genlib_constraint_free(genlib_constraint *constraints) {
  while (constraints != nullptr) {
    genlib_constraint *next = constraints->next;
    delete constraints;
    constraints = next;
  }
}

int gatelib_gate_pin_index(const library_gate *gate, const std::string &name, int *index) {
  int n = static_cast<int>(gate->pin_names.size());
  for (int k = 0; k < n; k++) {
    if (gate->pin_names[k] == name) {
      *index = k;
      return 1;
    }
  }
  *index = n;
  return 0;
}

namespace {

// The number of variables the gate's signature will have.
int signature_variable_count(const library_gate *gate) {
  int count = 0;
  for (bdd_handle var : gate->pin_variables)
    if (var != nullptr) count++;
  return count;
}

}  // namespace

void gatelib_collect_pins(library_gate *gate, const genlib_expr *expr) {
  gate_library *library = gatelib_current("gatelib_collect_pins");
  // Depth first, left to right: children are stacked last to first.
  std::vector<const genlib_expr *> pending{expr};
  while (!pending.empty()) {
    const genlib_expr *node = pending.back();
    pending.pop_back();
    for (auto child = node->children.rbegin(); child != node->children.rend(); ++child) pending.push_back(*child);
    if (!node->children.empty() || node->type != GENLIB_LITERAL) continue;
    int index;
    if (gatelib_gate_pin_index(gate, node->name, &index)) continue;
    if (signature_variable_count(gate) >= GATELIB_MAX_SIGNATURE_VARS || index >= library->pin_variable_count) {
      std::string message = "gate " + gate->name + " has too many pins (at most 19)";
      genlib_error(message.c_str());
    }
    gate->fanin++;
    gate->support++;
    gate->pin_names.push_back(node->name);
    gate->pin_variables.push_back(library->pin_variables[index]);
  }
}

bdd_handle gatelib_function_to_bdd(const library_gate *gate, const genlib_expr *expr) {
  bdd_mgr *manager = gatelib_current("gatelib_function_to_bdd")->manager;
  // Post-order with an explicit stack: a node is entered once to stack its
  // children and left once to combine their results.
  std::vector<std::pair<const genlib_expr *, bool>> pending{{expr, false}};
  std::vector<bdd_handle> results;
  while (!pending.empty()) {
    auto [node, children_done] = pending.back();
    pending.pop_back();
    int n = static_cast<int>(node->children.size());
    if (!children_done && n > 0) {
      pending.push_back({node, true});
      for (int i = n - 1; i >= 0; i--) pending.push_back({node->children[i], false});
      continue;
    }
    bdd_handle f = nullptr;
    if (n == 2) {
      bdd_handle right = results.back();
      results.pop_back();
      bdd_handle left = results.back();
      results.pop_back();
      if (node->type == GENLIB_OR)
        f = bdd_disjunction(manager, left, right);
      else if (node->type == GENLIB_AND)
        f = bdd_conjunction(manager, left, right);
      else
        kit_check_fail("kvn_gate", __LINE__, "");
      bdd_free(manager, left);
      bdd_free(manager, right);
    } else if (n == 1) {
      f = results.back();
      results.pop_back();
    } else if (n == 0 && node->type == GENLIB_LITERAL) {
      int index;
      if (!gatelib_gate_pin_index(gate, node->name, &index)) kit_check_fail("kvn_gate", __LINE__, "");
      f = bdd_retain(manager, kvn_gate_library->pin_variables[index]);
    } else if (n == 0 && (node->type == GENLIB_ZERO || node->type == GENLIB_ONE)) {
      f = node->type == GENLIB_ZERO ? bdd_const_zero(manager) : bdd_const_one(manager);
    } else {
      kit_check_fail("kvn_gate", __LINE__, "");
    }
    if (!node->positive) {
      bdd_handle complement = bdd_negation(manager, f);
      bdd_free(manager, f);
      f = complement;
    }
    results.push_back(f);
  }
  return results.back();
}

namespace {

// Steps 2 and 3 of loading: kind, entry 0 and the feedback pin.
void load_kind(library_gate *gate, const genlib_function *function, const genlib_seq *seq) {
  gate_library *library = kvn_gate_library;
  gate->output_name = function->output_name;
  gate->pin_names.clear();
  gate->pin_variables.clear();
  if (seq == nullptr) {
    gate->kind = 0;
    gate->pin_names.push_back(function->output_name);
    gate->pin_variables.push_back(nullptr);
    return;
  }
  if (seq->type != "as") kvn_internal_error("synchronous latch (%s) not used (ignored).", gate->name.c_str());
  gate->pin_variables.push_back(library->pin_variables[0]);
  if (seq->second == "ANY") {
    gate->kind = 2;
    gate->pin_names.push_back(function->output_name);
    return;
  }
  gate->kind = 1;
  gate->support = 1;
  gate->feedback_variable = library->pin_variables[0];
  gate->pin_names.push_back(seq->second);
  if (function->output_name != seq->first)
    kvn_internal_error("Cannot identify the output internal feedback (%s)(%s).", seq->first.c_str(),
                       function->output_name.c_str());
}

// Whether the expression names `name` in a literal.
bool names_pin(const genlib_expr *expr, const std::string &name) {
  std::vector<const genlib_expr *> pending{expr};
  while (!pending.empty()) {
    const genlib_expr *node = pending.back();
    pending.pop_back();
    if (node->children.empty() && node->type == GENLIB_LITERAL && node->name == name) return true;
    for (const genlib_expr *child : node->children) pending.push_back(child);
  }
  return false;
}

// Step 7: the delays of the PIN lines, applied in list order.
void load_delays(library_gate *gate, const genlib_pin *pins) {
  // Entries 1..fanin are positions 0..fanin-1 of kinds 0 and 2; kind 1
  // has its feedback pin (entry 0) at position 0.
  int offset = gate->kind == 1 ? 0 : 1;
  for (const genlib_pin *pin = pins; pin != nullptr; pin = pin->next) {
    float block = static_cast<float>((pin->rise_block_delay + pin->fall_block_delay) / 2);
    float fanout = static_cast<float>((pin->rise_fanout_delay + pin->fall_fanout_delay) / 2);
    if (pin->name == "*") {
      for (int position = 0; position < gate->support; position++) {
        if (position == 0 && gate->feedback_variable != nullptr) continue;
        gate->pin_block_delay[position] = block;
        gate->pin_fanout_delay[position] = fanout;
      }
      continue;
    }
    int index;
    if (!gatelib_gate_pin_index(gate, pin->name, &index))
      kvn_internal_error("Cannot identify the output internal feedback (%s).", gate->name.c_str());
    int position = index - offset;
    if (position < 0) continue;  // the output of a gate without internal feedback
    gate->pin_block_delay[position] = block;
    gate->pin_fanout_delay[position] = fanout;
  }
}

}  // namespace

void gatelib_load_gate(library_gate *gate, float area, genlib_function_ptr function, genlib_pin_ptr pins,
                       genlib_seq_ptr seq, genlib_pin_ptr control, genlib_constraint_ptr constraints,
                       const genlib_setreset &setreset) {
  gate_library *library = gatelib_current("gatelib_load_gate");
  if (control != nullptr) {
    kvn_log(2, "Warning: clocked latch (%s) not used (ignored).", gate->name.c_str());
    return;
  }
  gate->area = area;
  gate->fanin = gate->support = 0;
  load_kind(gate, function.get(), seq.get());
  const genlib_expr *expression = function->expression;
  if (gate->kind == 0 && names_pin(expression, function->output_name)) {
    std::string message = "combinational gate " + gate->name + " reads its own output";
    genlib_error(message.c_str());
  }
  gatelib_collect_pins(gate, expression);
  kvn_log(3, "Loading  gate %20s (area = %3.1f)(fanin = %d)(supp = %d) out= %s", gate->name.c_str(), gate->area,
          gate->fanin, gate->support, gate->output_name.c_str());
  gate->pin_block_delay.assign(gate->support, 0.0f);
  gate->pin_fanout_delay.assign(gate->support, 0.0f);
  load_delays(gate, pins.get());
  gate->set_value = setreset.set_value;
  gate->reset_value = setreset.reset_value;
  gate->set_pin = setreset.set_pin;
  gate->reset_pin = setreset.reset_pin;
  gate->next_in_group = nullptr;
  if (gate->kind == 1) gate->pin_block_delay[0] = gate->pin_fanout_delay[0] = 0.0f;
  if (kvn_opts.debug > 2 && gate->fanin > 0) {
    std::fputs(" in=", stderr);
    for (size_t k = 1; k < gate->pin_names.size(); k++) std::fprintf(stderr, " %s", gate->pin_names[k].c_str());
  }
  constraints.reset();  // constraints have no effect
  gate->function = gatelib_function_to_bdd(gate, expression);
  gate->signature = gatelib_gate_signature(gate->function, gate->feedback_variable, gate);
  if (kvn_opts.debug > 2) {
    std::fputs(" f= ", stderr);
    gatelib_print_function(stderr, gate->function, gate->feedback_variable, gate);
    std::fputs("\n", stderr);
  }
  lsNewEnd(gate->kind == 0 ? library->combinational_gates : library->memory_gates, gate, LS_NH);
}
