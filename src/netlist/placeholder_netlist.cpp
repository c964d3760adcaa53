// PLACEHOLDER for the output network and its writers (see netlist.h).
#include "netlist/netlist.h"

#include "shell/shell.h"

void syn_build_output_network(ts *) {
  kvn_internal_error("the output network and its writers are not available in this build");
}
