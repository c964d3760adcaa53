// Matching signatures of gate functions: the ordered variables, the unate
// phase of each variable and the symmetry classes, which Boolean matching
// compares before any BDD work.
//
// Choice: a gate or function over more than 19 variables gets no signature
// (null); matching treats that as "no match".
//
// Exports: gatelib_gate_signature, gatelib_signature, gatelib_unate_phases,
// gatelib_symmetry_classes, gatelib_signature_free.
#include <vector>

#include "gatelib/gatelib_int.h"

namespace {

bdd_mgr *manager() { return gatelib_current("gatelib_signature")->manager; }

// A new signature over `variables`, filled for f.
gate_signature *make_signature(bdd_handle f, bdd_handle feedback_variable, const std::vector<bdd_handle> &variables) {
  int count = static_cast<int>(variables.size());
  if (count > GATELIB_MAX_SIGNATURE_VARS) return nullptr;
  gate_signature *signature = new gate_signature();
  signature->count = count;
  for (int i = 0; i < count; i++) signature->variables[i] = variables[i];
  signature->variables[count] = nullptr;
  signature->feedback_index = -1;
  if (feedback_variable != nullptr)
    for (int i = 0; i < count; i++)
      if (variables[i] == feedback_variable) signature->feedback_index = i;
  signature->has_feedback = signature->feedback_index >= 0 ? 1 : 0;
  kvn_cube_push(count);
  gatelib_unate_phases(f, signature);
  gatelib_symmetry_classes(f, signature);
  for (int i = 0; i < count; i++) {
    switch (cube_pair(signature->phases, i)) {
      case 2: signature->positive_count++; signature->unate_count++; break;
      case 1: signature->negative_count++; signature->unate_count++; break;
      default: signature->binate_count++; break;
    }
  }
  kvn_cube_pop();
  return signature;
}

bool implies(bdd_handle f, bdd_handle g) {
  bdd_handle witness = bdd_implication_witness(manager(), f, g);
  bool result = witness == bdd_const_zero(manager());
  bdd_free(manager(), witness);
  return result;
}

// The cofactor of f by the cube (a AND b) of two literals.
bdd_handle cofactor2(bdd_handle f, bdd_handle a, bdd_handle b) {
  bdd_handle cube = bdd_conjunction(manager(), a, b);
  bdd_handle result = bdd_cofactor(manager(), f, cube);
  bdd_free(manager(), cube);
  return result;
}

// Whether the cofactors of f by (a AND b) and by (c AND d) are equal.
bool equal_cofactors(bdd_handle f, bdd_handle a, bdd_handle b, bdd_handle c, bdd_handle d) {
  bdd_handle left = cofactor2(f, a, b);
  bdd_handle right = cofactor2(f, c, d);
  bdd_handle same = bdd_equivalence(manager(), left, right);
  bool result = same == bdd_const_one(manager());
  bdd_free(manager(), same);
  bdd_free(manager(), left);
  bdd_free(manager(), right);
  return result;
}

// Whether x and y are symmetric in f (plain or through both inversions).
bool symmetric(bdd_handle f, bdd_handle x, bdd_handle y) {
  bdd_handle not_x = bdd_negation(manager(), x);
  bdd_handle not_y = bdd_negation(manager(), y);
  bool result = equal_cofactors(f, not_x, y, x, not_y) || equal_cofactors(f, x, y, not_x, not_y);
  bdd_free(manager(), not_x);
  bdd_free(manager(), not_y);
  return result;
}

}  // namespace

gate_signature *gatelib_gate_signature(bdd_handle f, bdd_handle feedback_variable, const library_gate *gate) {
  std::vector<bdd_handle> variables;
  for (bdd_handle var : gate->pin_variables)
    if (var != nullptr) variables.push_back(var);
  return make_signature(f, feedback_variable, variables);
}

gate_signature *gatelib_signature(bdd_handle f, bdd_handle feedback_variable) {
  std::vector<bdd_handle> support;
  bdd_support_vars(manager(), f, support);
  return make_signature(f, feedback_variable, support);
}

void gatelib_unate_phases(bdd_handle f, gate_signature *signature) {
  signature->phases = set_new(2 * signature->count);
  for (int i = 0; i < signature->count; i++) {
    bdd_handle x = signature->variables[i];
    bdd_handle not_x = bdd_negation(manager(), x);
    bdd_handle f0 = bdd_cofactor(manager(), f, not_x);
    bdd_handle f1 = bdd_cofactor(manager(), f, x);
    bool up = implies(f0, f1);
    bool down = implies(f1, f0);
    cube_set_pair(signature->phases, i, up && !down ? 2 : (down && !up ? 1 : 3));
    bdd_free(manager(), f0);
    bdd_free(manager(), f1);
    bdd_free(manager(), not_x);
  }
}

void gatelib_symmetry_classes(bdd_handle f, gate_signature *signature) {
  int n = signature->count;
  signature->class_count = signature->unate_class_count = signature->binate_class_count = 0;
  signature->symmetry_classes = sf_new(10, 2 * n);
  std::vector<bool> done(n, false);
  sf_set class_cube = set_new(2 * n);
  for (int i = 0; i < n; i++) {
    if (done[i]) continue;
    signature->class_count++;
    set_fill(class_cube);
    bool binate = cube_pair(signature->phases, i) == 3;
    cube_set_pair(class_cube, i, binate ? 1 : 2);
    (binate ? signature->binate_class_count : signature->unate_class_count)++;
    if (i != signature->feedback_index) {
      for (int j = i + 1; j < n; j++) {
        if (done[j] || j == signature->feedback_index) continue;
        if (!symmetric(f, signature->variables[i], signature->variables[j])) continue;
        cube_set_pair(class_cube, j, cube_pair(signature->phases, j) == 3 ? 1 : 2);
        done[j] = true;
      }
    }
    set_set_active(sf_push_set(signature->symmetry_classes, class_cube), true);
  }
  set_free(class_cube);
}

void gatelib_signature_free(gate_signature *signature) {
  if (signature == nullptr) return;
  set_free(signature->phases);
  sf_release(signature->symmetry_classes);
  delete signature;
}
