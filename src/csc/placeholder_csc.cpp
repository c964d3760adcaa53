// PLACEHOLDER for state coding, timing and concurrency (see csc.h).
#include "csc/csc.h"

#include "shell/shell.h"

int kvn_csc_solved = 0;

int csc_solve(ts *) {
  if (!kvn_opt_csc) return -1;
  kvn_internal_error("CSC solving is not available in this build");
}
