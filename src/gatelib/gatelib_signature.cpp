// Matching signatures of gate functions: the variables, the unate phases
// and the symmetry classes that Boolean matching filters with.
//
// Exports: gatelib_signature_free.
#include "gatelib/gatelib_int.h"

void gatelib_signature_free(gate_signature *signature) {
  if (signature == nullptr) return;
  set_free(signature->phases);
  sf_release(signature->symmetry_classes);
  delete signature;
}
