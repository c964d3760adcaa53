// PLACEHOLDER for the concurrency reduction (see csc.h): returns at once
// unless a reduction is asked for, which stops with an internal error.
//
// Exports: conc_reduce.
#include "csc/csc.h"

#include "shell/shell.h"

void conc_reduce(ts *) {
  if (!kvn_opts.redc && !kvn_opts.redn1 && !kvn_opts.redn2) return;
  kvn_internal_error("concurrency reduction is not available in this build");
}
