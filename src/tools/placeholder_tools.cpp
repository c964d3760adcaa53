// PLACEHOLDER for the gate_ts personality: its driver stops with an internal
// error that names it. Replaced when the personality is built.
#include "shell/shell.h"
#include "tools/tools.h"

void gate_ts_main(int, char **) { kvn_internal_error("the gate_ts personality is not available in this build"); }
