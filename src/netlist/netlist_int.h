// Internal interface of the netlist package: what the BLIF and EQN writers
// share.
#pragma once

#include <cstdio>
#include <string>

#include "netlist/netlist.h"

struct library_gate;

// Writes the mapping block of the netlist headers, through the netlist
// writer when `counted`, else plainly: with the mapped flag, the library,
// mapping time and host line and the total-area line; otherwise the
// estimated-area line. Either ends with "\n\n".
void netlist_mapping_block(FILE *file, kvn_net *net, bool counted);

// Ends the run with the fatal error "cannot write the %s netlist" when the
// stream cannot be flushed or has seen a write error.
void netlist_check_stream(FILE *file, const char *format_name);

// Whether the node is a true output (a primary output that is not a latch
// input) or a true input (a primary input that is not a latch output).
inline bool netlist_is_true_output(node_t *node) { return network_po_is_true_output(node->network, node); }
inline bool netlist_is_true_input(node_t *node) { return network_pi_is_true_input(node->network, node); }

// The latch output standing for the signal of a primary-output fanout: the
// latch output at the other end of `output` when it is a latch input, else
// `output` itself.
node_t *netlist_signal_of_output(node_t *output);

// Entry `index` of the gate's pin names; an index past the end is the array
// package's failure ("array: index %d out of range [0,%d)", abort).
const std::string &netlist_pin_name(const library_gate *gate, int index);
