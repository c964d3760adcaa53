// PLACEHOLDER for the logic-synthesis driver (see logic.h): the entry points
// the main driver calls.
//
// Exports: syn_check_output_semimodularity, syn_logic_synthesis,
// noise_analysis, syn_free_implementations.
#include "logic/logic.h"

#include "shell/shell.h"

int syn_check_output_semimodularity(ts *) { return 1; }

void syn_logic_synthesis(ts *) { kvn_internal_error("logic synthesis is not available in this build"); }

void noise_analysis(ts *) {
  if (kvn_log_file == nullptr || !kvn_opts.noise) return;
  kvn_internal_error("noise analysis is not available in this build");
}

// Nothing can be attached before logic synthesis exists.
void syn_free_implementations(ts *) {}
