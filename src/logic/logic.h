// Logic synthesis and decomposition.
//
// PLACEHOLDER: only the calls the main driver makes, until logic synthesis
// is built. Any call that would need the real synthesis stops with an
// internal error naming it.
//
// Exports: syn_check_output_semimodularity, syn_logic_synthesis,
// noise_analysis, syn_free_implementations.
#pragma once

struct ts;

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
