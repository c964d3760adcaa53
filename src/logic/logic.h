// Logic synthesis and decomposition: the public face of the logic package.
//
// Blocks:
//   driver entry points (placeholder_logic.cpp): what the main driver calls;
//   size and delay estimate of a gate (gate_graph.cpp): transistor counts
//     and rise/fall delays of a static gate from the gate graphs of its up
//     and down functions under the RC model of -gcmodel;
//   gate solutions (gate_solution.cpp): the record of one candidate gate of
//     a signal and its orders;
//   complex-gate solutions (gate_complex.cpp);
//   generalized C-element solutions (gate_gc.cpp);
//   evaluation of a gate solution (gate_evaluate.cpp): triggers, size,
//     delays, self-dependency and timing assumptions;
//   gate solutions per signal (gate_list.cpp): their collection, pruning,
//     log listing and printing.
//
// BDD ownership: BDD arguments are borrowed unless a function says it takes
// them over; every BDD returned is a new reference that the caller releases.
//
// Exports: syn_check_output_semimodularity, syn_logic_synthesis,
// noise_analysis, syn_free_implementations; dec_ff_delay_estimate,
// dec_ff_delay_estimate_both; gate_solution, gate_trigger_entry,
// gate_solution_new, gate_solution_free, gate_solution_compare,
// gate_solution_rank_compare, syn_compare_addresses;
// syn_complex_gate_solutions, syn_timed_complex_gate_solutions;
// syn_gc_solutions, syn_set_covers,
// syn_set_covers_alt, syn_interval_covers; gate_solution_evaluate,
// ts_backward_closure;
// syn_gates_for_signal, syn_gates_for_signal_ext, syn_list_solutions,
// syn_print_gate, pair_list_included.
#pragma once

#include <cstdio>

#include "bdd/bdd.h"
#include "kit/kit.h"

struct ts;
struct astg_signal;
struct timing_candidates;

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

// --- gate solutions
//
// One gate that can implement a non-input signal: a complex gate (reset is
// NOT set) or a generalized C-element (set drives the output high, reset
// drives it low), possibly followed by an output inverter, in which case
// the gate computes the complement of the signal.
//
// Orders. BDD handles follow memory addresses, which change from run to
// run; every order of this package that would follow them uses instead the
// canonical order of functions (syn_compare_addresses), and records are told
// apart by their creation serial.

// The trigger events of the gate for one event of its signal.
struct gate_trigger_entry {
  int event;        // an event of the signal (index into the ts events)
  lsList triggers;  // event numbers (st_int_key items) whose firing can excite the gate
};

struct gate_solution {
  ts *system;               // not owned
  astg_signal *signal;      // not owned
  bdd_handle set;           // one reference owned
  bdd_handle reset;         // one reference owned
  int output_inverter;
  int memory;               // reset is not NOT set
  int self_dependent;       // set by the evaluation
  int transistors;          // size estimate; n + p after the evaluation
  int n_transistors;
  int p_transistors;
  int inverters;
  lsList set_triggers;      // gate_trigger_entry *, owned
  lsList reset_triggers;    // gate_trigger_entry *, owned
  double rise_delay;
  double fall_delay;
  double max_delay;
  bdd_handle timed_states;  // null until evaluated; one reference owned
  // Event numbers in pairs (first, second, ...); null ("none") when the
  // timing-constraint search found no cover. Items are plain numbers.
  lsList conc_reductions;
  lsList conc_assumptions;
  lsList early_enabling;
  long serial;              // creation number: the last key of the orders
};

// A new solution: takes its own reference to set and to reset (a null
// reset stands for NOT set); memory is 1 exactly when reset is not NOT set;
// counts and delays 0, no timed states, five empty lists.
gate_solution *gate_solution_new(ts *system, astg_signal *signal, bdd_handle set, bdd_handle reset,
                                 int output_inverter);
// Releases the BDDs, destroys the trigger entries and the lists, frees the
// record. Also a list-item callback (its argument is a gate_solution *).
void gate_solution_free(void *solution);
// The (set, reset) order: set functions first, then reset functions, by
// syn_compare_addresses; 0 for equal pairs. A list sorted with it (stable)
// and rid of repeats keeps each function pair once.
int gate_solution_compare(lsGeneric a, lsGeneric b);
// The quality order, better first: weighted size (transistors, + 2 for a
// memory element with an output inverter, + 4 for one without), then
// transistors, then weighted size + 2 x inverters, then no output inverter
// first, then creation serial. 0 only for the same record.
int gate_solution_rank_compare(lsGeneric a, lsGeneric b);
// The fixed order of BDD functions used to sort and unify lists of BDDs
// (items are bdd_handle): -1, 0 or 1, 0 exactly for equal functions. It
// compares the decision structures from the top down (top variable
// position, constants last and zero before one, then the then-branches,
// then the else-branches), so it does not depend on addresses. Borrows.
int syn_compare_addresses(lsGeneric a, lsGeneric b);

// --- complex-gate solutions

// Appends to `list` one complex gate (no output inverter) per cover of the
// signal's next-state function (on-set p(ER+) OR p(QR+), the unreachable
// codes as don't-care), in the minimiser's order, each with its size
// estimate in `transistors`. With -topt it then relaxes the on-set by the
// timing-enabled codes of both directions and appends the relaxed covers,
// no larger than the last plain one, whose quiescent part is entered only
// from ER+ and whose early-enabled part is left only into ER+; a rejected
// cover narrows the relaxation for the next attempt.
void syn_complex_gate_solutions(ts *system, astg_signal *signal, lsList list);
// Appends the covers of the timing-enabled next-state function: on-set
// (p(ER+) OR p(QR+) OR p(ENR+)) \ p(ENR-), the unreachable codes as
// don't-care; each with its size estimate.
void syn_timed_complex_gate_solutions(ts *system, astg_signal *signal, lsList list);

// --- generalized C-element solutions
//
// Side k of a search: 0 the set function (x+ excited in ER_0, x stable at 1
// in QR_0), 1 the reset function (x- excited, x stable at 0). Regions are
// projected onto the signal codes; U is the set of unreachable codes.

// Appends the (set, reset) pairs found with the set cover first and with
// the reset cover first, each search side using the other side's cover as
// exclusion; the pairs are sorted by (set, reset) and unified.
void syn_gc_solutions(ts *system, astg_signal *signal, lsList list, int monotonic);
// Appends to `list` covers of ER_k (don't-care: QR_k and the timing-enabled
// codes ENR_k \ ER_k, less `exclusion` when given, and U) whose
// early-enabled part is left only into ER_k and, with `monotonic`, whose
// quiescent part is entered only from ER_k or from itself; a cover that
// fails narrows the don't-care set for a new attempt. New references, in
// the fixed order of functions, without repeats.
void syn_set_covers(ts *system, astg_signal *signal, int side, bdd_handle exclusion, lsList list, int monotonic);
// The same with the timing-enabled codes in the on-set.
void syn_set_covers_alt(ts *system, astg_signal *signal, int side, bdd_handle exclusion, lsList list,
                        int monotonic);
// Appends the covers of p(on) .. p(on) OR p(dc OR unreachable) (new
// references, in the minimiser's order).
void syn_interval_covers(ts *system, bdd_handle on, bdd_handle dc, bdd_handle unreachable, lsList list);

// --- evaluation of a gate solution

// Fills the solution's timed states, set and reset trigger entries,
// transistor counts, delays and self-dependency flag and, with -topt and
// candidates given, its three timing-assumption lists. The driving function
// of a rising event is set (reset with an output inverter), of a falling
// event reset (set with an output inverter); events of other signs are
// driven by both.
void gate_solution_evaluate(ts *system, gate_solution *solution, timing_candidates *candidates);
// h together with every state of l from which h is reached along a path
// inside l (new reference; borrows h and l).
bdd_handle ts_backward_closure(ts *system, bdd_handle h, bdd_handle l);

// --- gate solutions per signal

// Appends the signal's candidate gates to its solution list (made when
// null): complex gates, with -topt also the timed complex gates, with -gc
// also the generalized C-elements (monotonic flag: -gcm), each followed by
// its output-inverter variant; the list is then sorted by (set, reset) and
// rid of repeats. Without -topt a signal whose codes need both next values
// gets nothing, and the log (when on) says so.
void syn_gates_for_signal(ts *system, astg_signal *signal, int monotonic);
// The next-state function of the best of the signal's candidate gates (new
// reference), or null when it has CSC conflicts (or no candidate). Nothing
// is kept in the signal.
bdd_handle syn_gates_for_signal_ext(ts *system, astg_signal *signal, int monotonic);
// For every non-input signal in the order of the ts signal list: evaluates
// its solutions (with the candidates), ranks them, removes dominated ones
// and, with the log on, lists them in the log.
void syn_list_solutions(ts *system, timing_candidates *candidates);
// Prints one solution: its equations, inverter, self-dependency warning,
// triggers, size and delays.
void syn_print_gate(FILE *stream, gate_solution *solution);
// 1 when every pair of `first` (items taken two at a time) is a pair of
// `second`, else 0.
int pair_list_included(lsList first, lsList second);

// --- noise analysis and noise-driven ordering (noise.cpp, noise_report.cpp)
//
// Crosstalk between concurrent transitions: a delay fault (kind 0) when a
// transition is concurrent with an opposite transition of a signal whose
// effect spreads to more than one place; a transient fault when two
// concurrent transitions go the same way (kind 1 rising, kind 2 falling)
// while a third signal, the victim, is stable at the opposite level. The
// noise level is 0 with -noise alone, 1 with -redn1 and 2 with -redn2;
// delay faults are looked for at levels 0 and 1 only, and at level 2 a
// transient fault counts only where some signal's function is sensitive to
// its victim. Signals without a state variable (dummies) have no value and
// are neither victims, readers nor implemented signals here.
//
// Exports: noise_fault, noise_impl, noise_fault_new, noise_fault_free,
// noise_impl_new, noise_impl_free, noise_level, noise_events_concurrent,
// noise_event_isolated, noise_faults_find, noise_observable_states,
// noise_reduction_order, noise_report.

struct noise_fault {
  int kind;                 // 0 delay, 1 transient (rising), 2 transient (falling)
  int first_event;
  int second_event;
  astg_signal *victim;      // kinds 1 and 2; null for kind 0 (the second event's signal)
  bdd_handle states;        // where the fault can occur; one reference owned
};

// An implementation entry: a signal and its function over the signal
// variables.
struct noise_impl {
  astg_signal *signal;
  bdd_handle function;      // one reference owned
};

// A new fault; takes a new reference on `states`.
noise_fault *noise_fault_new(int kind, int first_event, int second_event, astg_signal *victim, bdd_handle states);
// Releases the states and frees the fault (a list-item callback).
void noise_fault_free(void *fault);
// A new entry; takes over the reference on `function`.
noise_impl *noise_impl_new(astg_signal *signal, bdd_handle function);
// Releases the function and frees the entry (a list-item callback).
void noise_impl_free(void *entry);
// 2 under -redn2, 1 under -redn1, else 0.
int noise_level();
// 1 when the events are enabled together somewhere and neither disables
// the other, else 0.
int noise_events_concurrent(ts *system, int i, int j);
// 1 when event e is isolated: it triggers at most one event (not counting
// slow inputs; an internal e counts non-input events only), and the
// signals reading its signal (implementations in `impls`, noise_impl
// items; a non-input signal without an entry counts as a reader), plus one
// for a triggered input, number at most one. Else 0.
int noise_event_isolated(ts *system, int e, lsList impls);
// The faults of the ts (a new list of new noise_fault records): delay
// faults, then transient faults of kind 1, then of kind 2.
lsList noise_faults_find(ts *system, lsList impls);
// The states where a fault on `signal` is observable (new reference): the
// constant one at levels 0 and 1; at level 2 the states of the faults on
// the signal where some signal's function is sensitive to it.
bdd_handle noise_observable_states(ts *system, astg_signal *signal, lsList faults, lsList impls);
// Appends to the ordered list of the ts the event pairs of the faults found
// with the best gate of every non-input signal (level-2 progress line per
// pair), then sorts the whole list as unordered pairs (stable) and frees
// the repeats. Installed by the main driver as the concurrency reduction's
// noise ordering (conc_noise_order_hook).
void noise_reduction_order(ts *system);
// Writes the noise report of the ts with the implementations `impls`
// (borrowed) to the stream: states, concurrent states, area, the faults per
// signal, digital isolation and the pairs of signals with crosstalk.
void noise_report(FILE *stream, ts *system, lsList impls);
