// Logic synthesis and decomposition: the public face of the logic package.
//
// Blocks:
//   logic-synthesis driver (syn_driver.cpp): the gate flow and the
//     decomposition flow of the main personality;
//   output semi-modularity check (semimodular.cpp);
//   implementation records (impl_record.cpp): the chosen implementation of
//     a signal, the stable initial state and the release;
//   noise analysis (noise.cpp, noise_report.cpp): crosstalk faults, the
//     noise report of the log and the noise-driven ordering;
//   per-signal decomposition search (dec_search.cpp): the candidates of one
//     signal, generated, pruned, evaluated, filtered and ranked;
//   evaluation of decomposition solutions (dec_evaluate.cpp): their costs,
//     pruning and filtering;
//   choice of the function to insert (dec_choose.cpp);
//   insertion of a decomposition signal (dec_insert.cpp);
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
//     log listing and printing;
//   gate selection (gate_select.cpp): the gate kept per signal (asked on
//     the terminal with -selckt) and the selected-circuit report;
//   decomposition solutions (dec_solution.cpp): the record of one candidate
//     decomposition of a signal, its printed form and its orders;
//   decomposition set-up (dec_init.cpp): the classes and costs of the
//     decomposition and the solution builders;
//   speed-independence-preserving insertion (sip_check.cpp, sip_table.cpp):
//     the check of a function as a new signal and its per-signal cache.
//
// BDD ownership: BDD arguments are borrowed unless a function says it takes
// them over; every BDD returned is a new reference that the caller releases.
//
// Exports: syn_check_output_semimodularity, syn_logic_synthesis,
// noise_analysis, syn_free_implementations; impl_record, impl_new,
// impl_free, syn_decomposed_cover, syn_stabilize_initial_state;
// dec_solutions_for_signal, dec_signal_nodes_new, dec_signal_nodes_free,
// dec_insert_signal; dec_evaluate_solution, dec_prune_solutions,
// dec_filter_solutions, dec_drop_invalid_solutions, dec_switching_states;
// dec_ff_delay_estimate,
// dec_ff_delay_estimate_both; gate_solution, gate_trigger_entry,
// gate_solution_new, gate_solution_free, gate_solution_compare,
// gate_solution_rank_compare, syn_compare_addresses;
// syn_complex_gate_solutions, syn_timed_complex_gate_solutions;
// syn_gc_solutions, syn_set_covers,
// syn_set_covers_alt, syn_interval_covers; gate_solution_evaluate,
// ts_backward_closure;
// syn_gates_for_signal, syn_gates_for_signal_ext, syn_list_solutions,
// syn_print_gate, pair_list_included; syn_select_gates_interactively,
// syn_print_selected_circuit; dec_solution, DEC_MAX_INPUTS,
// dec_solution_new, dec_solution_free, dec_solution_input_count,
// dec_solution_valid, dec_print_solution, dec_sort_symmetric_inputs,
// dec_solution_identity_compare, dec_solution_compare,
// dec_solution_rank_compare, dec_solution_inputs_compare,
// dec_function_compare; dec_cost_per_literal, dec_cost_per_function,
// dec_class_nand, dec_class_nor, dec_class_and, dec_class_or,
// dec_class_buffer, dec_class_gc, dec_class_c_element, dec_gate_classes,
// dec_init, dec_function_area, dec_solution_from_gate, dec_solution_and2,
// dec_solution_or2, dec_solution_collapsed; sip_candidate,
// sip_candidate_new, sip_candidate_free, sip_check_insertion,
// sip_phase_cell, sip_phase_cell_new, sip_phase_cell_free,
// sip_check_phase, sip_expand_excitation_region, sip_table_init,
// sip_table_lookup, sip_table_free, sip_memo_new, sip_memo_free,
// sip_memo_use, sip_memo_hits, sip_plain_search.
#pragma once

#include <cstdio>

#include "bdd/bdd.h"
#include "kit/kit.h"

struct ts;
struct astg_signal;
struct timing_candidates;

// --- driver entry points

// 1 when no excited output or internal signal of the TS can be disabled by
// another signal, else 0; every violating pair is reported on standard
// error as "Warning (non-semimodularity): signal X disabled by signal Y".
int syn_check_output_semimodularity(ts *system);
// Gives every non-input signal an implementation record: the gate flow
// with -cg or -gc, otherwise the decomposition flow.
void syn_logic_synthesis(ts *system);
// With the log on and -noise (also set by -redn1 and -redn2): appends the
// noise report of the implemented signals to the log. A non-input signal
// without an implementation record is the internal error "(noise
// analysis): Implementation of signal %s not found".
void noise_analysis(ts *system);

// --- implementation records

// The chosen implementation of a signal, hung on the signal (its `impl`
// field). Three forms: a single function (a complex gate: no class, no
// input functions, literals and support set); a multi-input gate (the class
// and one function per class input); a collapsed pair (the class matching
// the outer function or null, the inner and the outer function).
struct impl_record {
  bdd_handle on_set;                 // function AND NOT dont_care; owned
  bdd_handle dont_care;              // the unreachable signal codes; owned
  bdd_handle function;               // the implemented function; owned
  int literals;                      // single function only
  int support;                       // single function only
  int multi_input;
  int pair;
  struct gate_class *gate_class;     // not owned; null for a single function
  bdd_handle *input_functions;       // owned array of owned references, or null
  int *input_sip;                    // owned array parallel to input_functions, or null
};

// A new record with every field null or zero.
impl_record *impl_new();
// Releases the three functions, the input functions (as many as the
// class's inputs for a multi-input gate, two for a pair), both arrays and
// the record. Null is ignored.
void impl_free(impl_record *record);
// Replaces the signal's implementation record by one made from the first
// usable solution of its decomposition-solution list (best first). No
// usable solution: the complex gate that the gate flow would select, with
// the warning "Signal %s is implemented as a complex gate."; no complex
// gate either: internal error "cannot find an implementation for signal
// %s".
void syn_decomposed_cover(ts *system, astg_signal *signal);
// Moves the initial state of the TS along enabled internal events until
// none is enabled; 1 when the new state is stable and was installed, 0 when
// the initial state was left as it was (a loop of internal events, with a
// warning, or a non-input event still enabled, silently).
int syn_stabilize_initial_state(ts *system);
// Frees the implementation record of every non-input signal and clears the
// field.
void syn_free_implementations(ts *system);

// --- decomposition search and function insertion

// Rebuilds the signal's decomposition-solution list (best first) and
// returns 1 when its best solution is implementable. With a last inserted
// signal that no complex gate of the signal reads, the old list stays ("No
// changes."). Every candidate kind is generated, pruned, evaluated through
// the signal's SIP table and filtered; the invalid ones are freed. 0 with an
// empty list: no valid solution.
int dec_solutions_for_signal(ts *system, astg_signal *signal, astg_signal *last_inserted);
// Inserts a new internal signal ("map%d") with function F (borrowed, over
// the signal codes) and returns it: its excitation regions are those of the
// speed-independence check with the cells (sip_candidate *, may be null;
// they stay the caller's, their accumulators grow); then every cell's
// signal stops firing in the part of the new signal's excitation region
// the check accumulated for it, and the states no longer reachable are
// removed. A function that fails the check is the internal error "trying
// to insert a new signal that violates SI".
astg_signal *dec_insert_signal(ts *system, bdd_handle function, lsList cells);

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

// --- gate selection and the selected-circuit report

// Keeps one gate solution per non-input signal (in the order of the ts
// signal list): the first of its ranked list, or with -selckt the one the
// user names on the terminal. Each signal's list is replaced by a new list
// holding the one decomposition solution of the chosen gate (a buffer of a
// complex gate, or a generalized C-element of its set and reset). Returns a
// new list of the chosen gate solutions (the caller owns them). A signal
// without solutions is the fatal "Could not find a valid implementation
// for signal %s.\n"; an answer that never comes (end of input) is fatal.
lsList syn_select_gates_interactively(ts *system);
// Writes the "Selected circuit" report to the log (with -topt also the
// timing assumptions of the whole circuit, from the candidates when given).
// Takes over `chosen`: its solutions and the list are freed, log on or off.
void syn_print_selected_circuit(ts *system, lsList chosen, timing_candidates *candidates);

// --- decomposition solutions
//
// One candidate implementation of a non-input signal in the decomposition
// flow: a library gate class whose inputs are driven by functions of the
// signals, or a collapsed pair (an inner function, and an outer function of
// the signals and of $1, which stands for the inner one). The per-input
// fields hold the first n entries, n = dec_solution_input_count.
//
// Orders. Where an order would follow record or handle addresses it uses
// fixed keys instead: signals by state-variable index, classes by the order
// in which the orders first meet them, functions by syn_compare_addresses,
// solutions by creation serial.

// The most inputs of a decomposition gate.
constexpr int DEC_MAX_INPUTS = 2;

struct dec_solution {
  ts *system;                                  // not owned
  astg_signal *signal;                         // not owned
  bdd_handle function;                         // owned
  unsigned char kind;                          // 0 c.g., 1 or, 2 m.c., 3 alg., 4 bool., 5 ncl, 6 not set
  struct gate_class *gate_class;               // not owned; null when collapsed
  bdd_handle inputs[DEC_MAX_INPUTS];           // owned
  bdd_handle input_regions[DEC_MAX_INPUTS];    // owned; set by evaluation
  int evaluated;
  int collapsed;
  int input_literals[DEC_MAX_INPUTS];
  float input_areas[DEC_MAX_INPUTS];
  float area;
  float max_input_area;
  float non_impl_area;
  float max_non_impl_input_area;
  float non_map_area;
  float area_loss;
  int input_support[DEC_MAX_INPUTS];
  unsigned char input_sip[DEC_MAX_INPUTS];
  bdd_handle input_rise_regions[DEC_MAX_INPUTS];  // owned
  bdd_handle input_fall_regions[DEC_MAX_INPUTS];  // owned
  struct gate_class *input_matches[DEC_MAX_INPUTS];
  lsList input_ackers[DEC_MAX_INPUTS];         // astg_signal *; the lists owned, or null
  unsigned char input_ack_counts[DEC_MAX_INPUTS];
  int input_ack_costs[DEC_MAX_INPUTS];
  int max_ack_count;
  int max_ack_cost;
  int simultaneous_ack;
  unsigned char input_implementable[DEC_MAX_INPUTS];
  unsigned char implementable;
  unsigned char mappable;
  int sip_count;
  int progress;
  long serial;                                 // creation number: the last tie-break
};

// A new solution for the signal with a new reference to `function`, kind 6,
// every count, flag and per-input field zero or null. A class of more than
// DEC_MAX_INPUTS inputs is an internal error.
dec_solution *dec_solution_new(ts *system, bdd_handle function, struct gate_class *cls, astg_signal *signal);
// Releases the function and, per input, the input function, its regions and
// its acknowledger list (not the signals), then the record. Also a list-item
// callback (its argument is a dec_solution *).
void dec_solution_free(void *solution);
// n: 2 for a collapsed or classless solution, else the class's input count.
int dec_solution_input_count(const dec_solution *solution);
// 1 when n is 1, or when every input can become a signal speed-
// independently, no two inputs need acknowledging at once and the solution
// makes progress.
int dec_solution_valid(const dec_solution *solution);
// The printed form: header with class (or "Collapsed"), area and kind, the
// equation, the cost fields and one block per input.
void dec_print_solution(FILE *stream, dec_solution *solution);
// Orders the input functions inside each group of symmetric pins of the
// class (by dec_function_compare); the solution's function stays the same.
void dec_sort_symmetric_inputs(dec_solution *solution);
// The orders, as list-item comparators (negative: a first). Identity: 0
// exactly for the same signal, class and input functions (a sorted list rid
// of repeats keeps one of each). Compare: the order of the filter. Rank:
// the final ranking. Inputs: the last tie-break of the ranking (0 only for
// the same record).
int dec_solution_identity_compare(lsGeneric a, lsGeneric b);
int dec_solution_compare(lsGeneric a, lsGeneric b);
int dec_solution_rank_compare(lsGeneric a, lsGeneric b);
int dec_solution_inputs_compare(lsGeneric a, lsGeneric b);
// Fewer literals, then fewer support variables, then the support lists,
// then the fixed order of functions; 0 only for equal functions. Borrows.
int dec_function_compare(bdd_handle f, bdd_handle g);

// --- evaluation, pruning and filtering of decomposition solutions
//
// `bound` is the signal's complex-gate area bound: a non-implementable
// input at least that large means the solution makes no progress.

// Full evaluation: per input its literal count, area, speed-independence
// (through the open SIP table), acknowledgers and their cost, match and
// implementable flag; the sums of the solution, its simultaneous-
// acknowledgement flag; sets the evaluated flag.
void dec_evaluate_solution(dec_solution *solution, float bound);
// Evaluates the unevaluated solutions, ranks the list and frees every
// solution after the first `count` (all of them for a count of 0 or less).
void dec_prune_solutions(lsList list, int count, float bound);
// Quick estimate of the unevaluated solutions, the filter's order, then
// frees every solution larger than 1.25 x the first complete solution
// (the ones it keeps are fully evaluated); 1 when a complete implementable
// solution was met.
int dec_filter_solutions(lsList list, float bound);
// Removes and frees every solution whose implementable flag is clear.
void dec_drop_invalid_solutions(lsList list);
// The reachable states on either side of f with a successor on the other
// side (new reference; borrows f).
bdd_handle dec_switching_states(ts *system, bdd_handle f);

// --- decomposition set-up and solution builders

// The library's two costs and the classes of the decomposition, set by
// dec_init (the classes belong to the library).
extern float dec_cost_per_literal;
extern float dec_cost_per_function;
extern struct gate_class *dec_class_nand;
extern struct gate_class *dec_class_nor;
extern struct gate_class *dec_class_and;
extern struct gate_class *dec_class_or;
extern struct gate_class *dec_class_buffer;
extern struct gate_class *dec_class_gc;
extern struct gate_class *dec_class_c_element;
// The classes offered to Boolean decomposition (gate_class *, not owned).
extern lsList dec_gate_classes;

// Fills the state above from the current library. -gc without a
// generalized C-element class is the fatal "gC element not found in the
// library".
void dec_init();
// The estimated area of a function of `literals` literals: 0 for at most
// one, else literals x cost per literal + cost per function.
float dec_function_area(int literals);
// Builders: a new solution for (system, signal), appended to `list` when it
// is not null, or null when refused. Input functions are borrowed (the
// solution takes its own references); kind stays 6.
// The class with inputs[0 .. n-1] ($0 read as the signal's own variable).
dec_solution *dec_solution_from_gate(ts *system, astg_signal *signal, struct gate_class *cls,
                                     bdd_handle *inputs, lsList list);
// p AND q (a NOR of NOT p and NOT q when the library has one) and p OR q (a
// NAND of NOT p and NOT q when it has one); refused for p = q, a constant
// p or q, or a library without either class.
dec_solution *dec_solution_and2(ts *system, astg_signal *signal, bdd_handle p, bdd_handle q, lsList list);
dec_solution *dec_solution_or2(ts *system, astg_signal *signal, bdd_handle p, bdd_handle q, lsList list);
// The collapsed pair (x, y), function y with $1 replaced by x; refused when
// x or y is a constant or a single literal.
dec_solution *dec_solution_collapsed(ts *system, astg_signal *signal, bdd_handle x, bdd_handle y, lsList list);

// --- speed-independence-preserving insertion
//
// A new internal signal x with function F keeps the circuit speed-
// independent when x gets excitation regions in which no transition
// disables it and whose exits the other signals can acknowledge. A cell
// names a reference signal that must acknowledge x inside its region.

struct sip_candidate {
  astg_signal *signal;     // not owned
  bdd_handle region;       // signal codes; owned
  bdd_handle accumulator;  // parts of x's regions it acknowledges; owned
};

// A new cell; takes a reference to `region`; accumulator zero.
sip_candidate *sip_candidate_new(astg_signal *signal, bdd_handle region);
// Releases both BDDs and the cell. Also a list-item callback.
void sip_candidate_free(void *cell);

// 1 when x with function F (signal codes) can be inserted preserving speed
// independence. Appends the acknowledging signals to `ackers` (then sorted
// by state-variable index, repeats dropped), writes the acknowledgement
// cost in literals and, when asked, new references to x's rise and fall
// excitation regions (null on failure). The cells' accumulators grow.
int sip_check_insertion(ts *system, bdd_handle function, lsList cells, lsList ackers, int *cost,
                        bdd_handle *rise, bdd_handle *fall);

// The phase record of F: F, the off-set R AND NOT F, the on-set R AND F,
// and the entry sets of the two phases (owned references).
struct sip_phase_cell {
  bdd_handle function;
  bdd_handle off_set;
  bdd_handle on_set;
  bdd_handle rise;   // on-set states entered from the off-set; then x's rise region
  bdd_handle fall;   // off-set states entered from the on-set; then x's fall region
};
sip_phase_cell *sip_phase_cell_new(ts *system, bdd_handle function);
void sip_phase_cell_free(sip_phase_cell *cell);
// Expands the rising (or falling) entry of the record into x's excitation
// region of that phase; the region found replaces the entry (null when none
// is found) and 1 is returned when there is one.
int sip_check_phase(ts *system, sip_phase_cell *phase, int rising, lsList cells, lsList ackers);
// The region search of one phase from `start`, inside `phase_set`, never
// meeting `other_set`: the accepted region with the fewest acknowledgers
// (new reference), or null. Its acknowledgers are appended to `ackers`.
bdd_handle sip_expand_excitation_region(ts *system, bdd_handle start, bdd_handle phase_set, bdd_handle other_set,
                                        lsList cells, lsList ackers);

// The region-search memo: for one ts left unchanged while it is in use,
// the closed region of a candidate (keyed by the ts, the candidate and the
// phase set), the steps of the closures (the region after one event's
// exits, the pre-image of the exits), the acknowledger counts of a
// region (keyed by the ts, the region and the cells' signals), and per
// signal the states its events lead to and the literal count of its
// on-set, each computed once. The region search
// consults the memo made current by sip_memo_use; with none it computes
// everything afresh. The SIP table keeps one for its signal's search.
struct sip_memo;
sip_memo *sip_memo_new();
// Releases every kept BDD and the memo (null: nothing).
void sip_memo_free(sip_memo *memo);
// Makes `memo` (or none, for null) the memo of the region search; returns
// the former one.
sip_memo *sip_memo_use(sip_memo *memo);
// The number of answers the memo gave without computing.
long sip_memo_hits(const sip_memo *memo);
// With `plain` set, the region search closes every candidate from scratch
// and images the whole entering set, as a reference for the tests (the
// regions are the same either way). Returns the former setting.
bool sip_plain_search(bool plain);

// The SIP table: the per-signal cache of sip_check_insertion with one cell
// (the table's signal, a region), keyed by (F, region) where F and NOT F
// (and the region and its complement) share an entry. One table at a time.
void sip_table_init(astg_signal *signal);
// The cached check of F with the cell (table signal, region): appends the
// acknowledgers, copies the cost, returns new references to the stored
// rise and fall regions (null when none) and the result. No open table:
// internal error "SIP table not initialized".
int sip_table_lookup(ts *system, bdd_handle function, bdd_handle region, lsList ackers, int *cost,
                     bdd_handle *rise, bdd_handle *fall);
// Releases every key and entry, closes the table and prints the level-2
// line "SIP table: hit = %d, miss = %d". No open table: nothing.
void sip_table_free();
// --- decomposition generators
//
// The candidate implementations that the per-signal decomposition search
// asks for. Each appends new dec_solution records to the list it is given
// (the list owns them); BDD arguments are borrowed.

// The signal-node array of the algebraic decomposition: one primary-input
// node per signal of the ts, at the signal's variable index. The driver
// makes it before a pass of per-signal searches and frees it after.
void dec_signal_nodes_new(ts *system);
void dec_signal_nodes_free(ts *system);
// Algebraic decompositions of F (a gate function over the signals): up to
// `limit` divisors D of F's cover, each turned into AND2/OR2 solutions of
// the quotients and remainder and collapsed solutions in which the
// variable x stands for D. Needs the signal-node array. Kind stays 6.
void dec_algebraic_decompositions(ts *system, astg_signal *signal, bdd_handle f, bdd_handle x, int limit,
                                  lsList solutions);
// Sets the relation state once per run (later calls do nothing): n must be
// 2, else the fatal "Too many variables for Boolean Relations" (above 2) or
// "Wrong number of variables for Boolean Relations".
void dec_boolean_relation_init(int variables);
// Appends at most `count` solutions of `cls` (one or two inputs) whose
// input functions make the gate produce the signal's next value in every
// reachable state, found by a best-first search over the Boolean relation;
// candidates whose largest input area reaches `bound` are dropped. Kind
// stays 6.
void dec_boolean_decompositions(ts *system, astg_signal *signal, struct gate_class *cls, int count, float bound,
                                lsList solutions);

// Complex gates: one solution of the buffer class (kind 0) per function
// among the covers of the signal's next-state on-set and the complements of
// the covers of its off-set (unreachable codes free), sorted by literal
// count and unateness, repeats dropped; input function = function.
void dec_complex_gate_solutions(ts *system, astg_signal *signal, struct gate_class *buffer, lsList list);
// The OR split: the next-state region ER(s+) OR QR(s+) cut into its
// connected parts, the first half of them ORed into G, the rest into H; one
// solution of `cls` with function g OR h for the covers g of G and h of H,
// inputs NOT g, NOT h with `inverted_inputs` (a NAND), else g, h. Nothing
// for a connected region.
void dec_or_decompositions(ts *system, astg_signal *signal, struct gate_class *cls, int inverted_inputs,
                           lsList list);
// C-element solutions from the first `count` monotonic covers u of the
// rising and d of the falling side: inputs u and NOT d (symmetric inputs
// ordered), plus one relaxed pair per (u, d) when relaxation changes it.
// Complementary pairs are dropped first; a pair (l1 l2, l1' l2') of two
// literals makes the one solution C(l1, l2) and nothing else.
void dec_monotonic_cover_solutions(ts *system, astg_signal *signal, struct gate_class *cls, int count,
                                   lsList list);
// Generalized C-element solutions: set u, reset d, function u OR (x AND NOT
// d), for every pair of the first `count` monotonic covers of each side.
void dec_gc_monotonic_cover_solutions(ts *system, astg_signal *signal, struct gate_class *cls, int count,
                                      lsList list);
