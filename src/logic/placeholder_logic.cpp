// PLACEHOLDER for the parts of logic synthesis that are not built yet: the
// steps of the decomposition flow that the driver
// calls (the per-signal decomposition search, the choice of the function to
// insert and its insertion).
// Each stops the run with an internal error naming the missing step.
//
// Exports: dec_solutions_for_signal, dec_choose_function,
// dec_insert_signal.
#include "logic/logic_int.h"
#include "shell/shell.h"

namespace {

[[noreturn]] void missing_step(const char *step) {
  kvn_internal_error("%s is not available in this build", step);
}

}  // namespace

int dec_solutions_for_signal(ts *, astg_signal *, astg_signal *) {
  missing_step("the per-signal decomposition search (dec_solutions_for_signal)");
}

int dec_choose_function(ts *, int, bdd_handle *, int *, lsList *) {
  missing_step("the choice of the function to insert (dec_choose_function)");
}

astg_signal *dec_insert_signal(ts *, bdd_handle, lsList) {
  missing_step("the insertion of a decomposition signal (dec_insert_signal)");
}
