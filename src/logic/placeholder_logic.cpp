// PLACEHOLDER for the parts of logic synthesis that are not built yet:
// noise analysis, and the steps of the decomposition flow that the driver
// calls (the per-signal decomposition search).
// Each stops the run with an internal error naming the missing step.
//
// Exports: noise_analysis, dec_solutions_for_signal.
#include "logic/logic_int.h"
#include "shell/shell.h"

namespace {

[[noreturn]] void missing_step(const char *step) {
  kvn_internal_error("%s is not available in this build", step);
}

}  // namespace

void noise_analysis(ts *) {
  if (kvn_log_file == nullptr || !kvn_opts.noise) return;
  missing_step("noise analysis");
}

int dec_solutions_for_signal(ts *, astg_signal *, astg_signal *) {
  missing_step("the per-signal decomposition search (dec_solutions_for_signal)");
}
