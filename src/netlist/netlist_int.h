// Internal interface of the netlist package: what the BLIF, EQN and Verilog
// writers share.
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

// The function of a node split on the fanin x that carries the node's own
// signal (the first fanin named like the Verilog name of its source): F =
// R + x P + x' N, three new nodes; with -gc P is the simplification of
// P + R against `dc`. No fanin carries it: x and the parts are null.
struct netlist_split {
  node_t *x = nullptr;
  node_t *R = nullptr;
  node_t *P = nullptr;
  node_t *N = nullptr;
};
netlist_split netlist_split_on_own_signal(node_t *node, node_t *dc);
// Frees the three parts.
void netlist_split_free(netlist_split &split);
// The name compared with a node's own signal: the netlist name of a fanin
// in a network, else its display name.
std::string netlist_fanin_name(node_t *fanin);
// Prints the parts that are not constant 0 in the order R, P, N, with
// `separator` between two printed parts; each as its prefix (R, P, N in
// that order) and its factored form by `printer`, in parentheses from two
// literals on.
void netlist_print_split(FILE *file, const netlist_split &split, const char *separator, const std::string prefixes[3],
                         void (*printer)(FILE *, node_t *));
