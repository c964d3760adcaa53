// PLACEHOLDER for the parts of logic synthesis that are not built yet:
// noise analysis. It stops the run with an internal error naming the
// missing step.
//
// Exports: noise_analysis.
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
