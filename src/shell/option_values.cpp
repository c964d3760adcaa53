// The option values of the main personality and the derived flags.
#include "shell/shell.h"

kvn_options kvn_opts;
int kvn_opt_transform = 0;
int kvn_opt_synthesis = 0;
int kvn_opt_csc = 0;
int kvn_opt_decompose = 0;
int kvn_opt_timing_csc = 0;
