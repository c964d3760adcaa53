// Logic synthesis and decomposition: the public face of the logic package.
//
// Blocks:
//   driver entry points (placeholder_logic.cpp): what the main driver calls;
//   size and delay estimate of a gate (gate_graph.cpp): transistor counts
//     and rise/fall delays of a static gate from the gate graphs of its up
//     and down functions under the RC model of -gcmodel.
//
// BDD ownership: BDD arguments are borrowed unless a function says it takes
// them over; every BDD returned is a new reference that the caller releases.
//
// Exports: syn_check_output_semimodularity, syn_logic_synthesis,
// noise_analysis, syn_free_implementations; dec_ff_delay_estimate,
// dec_ff_delay_estimate_both.
#pragma once

#include "bdd/bdd.h"
#include "kit/kit.h"

struct ts;

// --- driver entry points
//
// PLACEHOLDER: the logic-synthesis driver is not built yet. Any call that
// would need it stops with an internal error naming it.

// Non-zero when the TS is output semi-modular. The placeholder reports
// semi-modular without checking: its verdict is read only under logic
// synthesis, whose own placeholder stops the run.
int syn_check_output_semimodularity(ts *system);
// Derives the gate solutions of every non-input signal.
void syn_logic_synthesis(ts *system);
// Returns at once unless the log is on and -noise was given.
void noise_analysis(ts *system);
// Frees the implementations attached by syn_logic_synthesis.
void syn_free_implementations(ts *system);

// --- size and delay estimate of a gate
//
// The gate has a pull-up network of p-transistors that conducts when `up`
// is 1 and a pull-down network of n-transistors that conducts when `down`
// is 1, optionally followed by an output inverter. The model numbers are
// kvn_opts.gcmodel (P1 p/n resistance ratio, P2 p/n width ratio, P3
// diffusion capacitance, P4 wire capacitance, P5 fanout).

// Writes the rise and fall delays, the n and p transistor counts and the
// number of inverters (output inverter and input inverters) of the gate.
// Borrows up and down. The trigger lists (bdd_handle variables; null: no
// triggers) mark the inputs whose change starts each transition; only paths
// through a trigger transistor have a delay.
void dec_ff_delay_estimate(bdd_handle up, bdd_handle down, lsList up_triggers, lsList down_triggers,
                           int output_inverter, double *rise, double *fall, int *n_count, int *p_count,
                           int *inverters);
// The transistor count of f as a complex gate, the larger over its two
// polarities: p + n + 2 x inverters of (up f, down g, no output inverter)
// and of (up g, down f, output inverter). A null g stands for NOT f.
// Borrows f and g.
int dec_ff_delay_estimate_both(bdd_mgr *mgr, bdd_handle f, bdd_handle g);
