// The output network and the EQN, BLIF and Verilog writers.
//
// PLACEHOLDER: only what the main road needs until technology mapping and
// the netlist writers are built; the call stops with an internal error.
//
// Exports: syn_build_output_network, kvn_node_map, KVN_MAP.
#pragma once

struct ts;

// The per-node record of technology mapping, kept in a node's `map` field.
struct kvn_node_map;

// Builds, maps and writes the output network.
void syn_build_output_network(ts *system);
