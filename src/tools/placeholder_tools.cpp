// PLACEHOLDER for the auxiliary personalities not built yet: each driver
// stops with an internal error that names the missing personality. Replaced
// when the personalities are built.
#include "shell/shell.h"
#include "tools/tools.h"

void emit_ts_main(int, char **) { kvn_internal_error("the emit_ts personality is not available in this build"); }
void gate_ts_main(int, char **) { kvn_internal_error("the gate_ts personality is not available in this build"); }
