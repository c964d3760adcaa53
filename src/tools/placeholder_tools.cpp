// PLACEHOLDER for the auxiliary personalities: each driver stops with an
// internal error that names the missing personality. Replaced when the
// personalities are built.
#include "shell/shell.h"
#include "tools/tools.h"

void plot_net_main(int, char **) { kvn_internal_error("the plot_net personality is not available in this build"); }
void emit_ts_main(int, char **) { kvn_internal_error("the emit_ts personality is not available in this build"); }
