// Internals of the gate library, shared by its own modules only.
#pragma once

#include "gatelib/gatelib.h"

// The current library; an internal error naming `caller` when there is none.
gate_library *gatelib_current(const char *caller);

// Releases a gate record with its signature and, when `release_function`
// is set, its function reference (null: nothing).
void library_gate_free(library_gate *gate, bool release_function);

// Releases a signature: phase cube, symmetry family, record (null: nothing).
void gatelib_signature_free(gate_signature *signature);
