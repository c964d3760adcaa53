// PLACEHOLDER for the output network driver (see netlist.h): the builder and
// the writers exist, the driver that runs them after logic synthesis not yet.
#include "netlist/netlist.h"

#include "shell/shell.h"

void syn_build_output_network(ts *) {
  kvn_internal_error("the output network driver is not available in this build");
}
