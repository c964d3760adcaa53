// Gate selection of the gate flow: the gate kept for every non-input signal
// (the best of its ranked list, or the one the user names on the terminal
// with -selckt), turned into the one decomposition solution that the
// implementation step reads; and the "Selected circuit" report of the log,
// with the timing assumptions of the whole circuit under -topt.
//
// Choices: the answer line is read with fgets; the end of standard input
// (or a read error) is fatal, naming the signal, since asking again could
// never end; a line without a number counts as an answer out of range, and
// the rest of an over-long line is skipped. The report always frees the
// chosen solutions and their list, also with the log off.
//
// Exports: syn_select_gates_interactively, syn_print_selected_circuit.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "csc/csc.h"
#include "gatelib/gatelib.h"
#include "logic/logic_int.h"
#include "shell/shell.h"
#include "ts/ts.h"

namespace {

// The size of the answer buffer.
constexpr int kAnswerSize = 200;

const char *log_display_name() { return kvn_opts.log_stdout ? "standard output" : kvn_opts.log_name.c_str(); }

// The number on an answer line: a decimal integer after optional blanks;
// 0 (out of range) when the line holds none or one too large.
long answer_number(const char *line) {
  char *end = nullptr;
  errno = 0;
  const long value = std::strtol(line, &end, 10);
  if (end == line || errno == ERANGE) return 0;
  return value;
}

// Asks for the gate of the signal until the answer is in 1..n.
long ask_gate_number(const astg_signal *signal, int n) {
  char line[kAnswerSize];
  for (;;) {
    std::fprintf(stderr, "Gate for signal %s [1-%d]: ", signal->name, n);
    std::fflush(stderr);
    if (std::fgets(line, kAnswerSize, stdin) == nullptr)
      kvn_fatal("no answer for the gate of signal %s (end of input)", signal->name);
    if (std::strchr(line, '\n') == nullptr) {
      for (int c = std::getchar(); c != '\n' && c != EOF; c = std::getchar()) {
      }
    }
    const long k = answer_number(line);
    if (k >= 1 && k <= n) return k;
    std::fprintf(stderr, "*** Error: the range for the gate number is 1..%d. Try again.\n", n);
  }
}

// The decomposition solution of the chosen gate: a buffer of a complex
// gate, else a generalized C-element with set `up` and reset `down`.
dec_solution *gate_as_decomposition(ts *system, const gate_solution *chosen) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  astg_signal *signal = chosen->signal;
  bdd_handle up = chosen->output_inverter ? chosen->reset : chosen->set;
  bdd_handle down = chosen->output_inverter ? chosen->set : chosen->reset;
  bdd_handle not_down = bdd_negation(mgr, down);
  const bool complex_gate = up == not_down;
  gate_class *cls = complex_gate ? dec_class_buffer : dec_class_gc;
  if (cls == nullptr)
    kvn_internal_error("no %s class in the library for signal %s", complex_gate ? "buffer" : "gC", signal->name);
  dec_solution *solution;
  if (complex_gate) {
    solution = dec_solution_new(system, up, cls, signal);
    solution->inputs[0] = bdd_retain(mgr, up);
  } else {
    bdd_handle x = system->sig_x_vars[signal->var_index];
    bdd_handle function = bdd_conjunction(mgr, up, not_down);
    bdd_handle held = bdd_disjunction(mgr, up, not_down);
    syn_and_take(&held, bdd_retain(mgr, x));
    syn_or_take(&function, held);
    solution = dec_solution_new(system, function, cls, signal);
    bdd_free(mgr, function);
    solution->inputs[0] = bdd_retain(mgr, up);
    solution->inputs[1] = bdd_retain(mgr, down);
    solution->input_sip[0] = solution->input_sip[1] = 0;
  }
  bdd_free(mgr, not_down);
  return solution;
}

// The timing-assumption lists of the whole circuit (each may be null).
struct circuit_assumptions {
  lsList reductions = nullptr;
  lsList concurrency = nullptr;
  lsList early_enabling = nullptr;
  ~circuit_assumptions() {
    for (lsList list : {reductions, concurrency, early_enabling})
      if (list != nullptr) lsDestroy(list, nullptr);
  }
};

// The states reachable when no event of a chosen gate's signal fires where
// the specification enables it but the gate is not excited.
bdd_handle circuit_timed_states(ts *system, lsList chosen) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  bdd_handle *forbidden = ALLOC(bdd_handle, system->n_events + 1);
  for (int e = 0; e < system->n_events; ++e) forbidden[e] = bdd_const_zero(mgr);
  forbidden[system->n_events] = nullptr;
  lsCursor gen;
  gate_solution *solution;
  lsForeachItem(chosen, gen, solution) {
    lsCursor inner;
    lsGeneric item;
    lsForeachItem(solution->signal->events, inner, item) {
      const int e = static_cast<int>(st_key_int(item));
      bdd_handle driving = syn_driving_function(solution, system->events[e].type);
      syn_or_take(&forbidden[e], syn_minus(ts_event_er(system, e), driving));
    }
  }
  bdd_handle timed = ts_reachable_restricted(system, forbidden);
  ts_forbidden_sets_free(system, forbidden);
  return timed;
}

// Appends the items of `more` to `*list` (made when null) and destroys it.
void append_pairs(lsList *list, lsList more) {
  if (*list == nullptr) *list = lsCreate();
  lsGeneric item;
  while (lsDelBegin(more, &item) == LS_OK) lsNewEnd(*list, item, LS_NH);
  lsDestroy(more, nullptr);
}

void gather_assumptions(ts *system, lsList chosen, timing_candidates *candidates, circuit_assumptions &found) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  bdd_handle timed = circuit_timed_states(system, chosen);
  bdd_handle lost = syn_minus(system->reachable, timed);
  found.reductions = ts_find_timing_constraints(system, lost, candidates);
  bdd_free(mgr, lost);

  bdd_handle region = syn_minus(timed, candidates->timed);
  bdd_handle wrong = bdd_const_zero(mgr);
  lsCursor gen;
  gate_solution *solution;
  lsForeachItem(chosen, gen, solution) syn_or_take(&wrong, syn_gate_wrong_states(system, solution, region));
  found.concurrency = ts_find_timing_constraints(system, wrong, candidates);
  for (bdd_handle f : {timed, region, wrong}) bdd_free(mgr, f);

  found.early_enabling = lsCreate();
  lsForeachItem(chosen, gen, solution) {
    bdd_handle up = solution->output_inverter ? solution->reset : solution->set;
    bdd_handle down = solution->output_inverter ? solution->set : solution->reset;
    append_pairs(&found.early_enabling, signal_early_enabling_pairs(system, solution->signal, up, 1, candidates->timed));
    append_pairs(&found.early_enabling,
                 signal_early_enabling_pairs(system, solution->signal, down, 0, candidates->timed));
  }
}

bool has_pairs(lsList list) { return list != nullptr && lsLength(list) > 0; }

void print_assumptions(FILE *log, ts *system, const circuit_assumptions &found) {
  std::fputs("\n===============================================\n", log);
  std::fputs("| Timing assumptions for the selected circuit |\n", log);
  std::fputs("===============================================\n\n", log);
  if (has_pairs(found.reductions))
    syn_print_event_pairs(log, system, "Concurrency reduction:", found.reductions, "==>");
  if (has_pairs(found.concurrency))
    syn_print_event_pairs(log, system, "Timing assumptions (concurrency):", found.concurrency, "<");
  if (has_pairs(found.early_enabling))
    syn_print_event_pairs(log, system, "Timing assumptions (early enabling):", found.early_enabling, "<");
  const int printed = trig_delay_print_assumptions(system);
  if (!printed && !has_pairs(found.concurrency) && !has_pairs(found.early_enabling))
    std::fputs("Speed independent (no timing assumptions)\n", log);
}

}  // namespace

lsList syn_select_gates_interactively(ts *system) {
  if (kvn_opts.selckt) {
    std::fputs("\n==========================================\n", stderr);
    std::fputs("Interactive selection of gates:\n", stderr);
    std::fprintf(stderr, "See the solutions in the file %s\n", log_display_name());
    std::fputs("==========================================\n\n", stderr);
  }
  lsList chosen = lsCreate();
  lsCursor gen;
  astg_signal *signal;
  lsForeachItem(system->signals, gen, signal) {
    if (signal->type == ASTG_INPUT) continue;
    lsList list = signal->gate_solutions;
    const int n = list != nullptr ? lsLength(list) : 0;
    if (n == 0) kvn_fatal("Could not find a valid implementation for signal %s.\n", signal->name);
    if (n > 1 && kvn_opts.selckt) {
      const long k = ask_gate_number(signal, n);
      for (long dropped = 1; dropped < k; ++dropped) {
        lsGeneric item;
        lsDelBegin(list, &item);
        gate_solution_free(item);
      }
    }
    gate_solution *best;
    lsDelBegin(list, reinterpret_cast<lsGeneric *>(&best));
    lsDestroy(list, gate_solution_free);
    signal->gate_solutions = lsCreate();
    lsNewEnd(signal->gate_solutions, gate_as_decomposition(system, best), LS_NH);
    lsNewEnd(chosen, best, LS_NH);
  }
  return chosen;
}

void syn_print_selected_circuit(ts *system, lsList chosen, timing_candidates *candidates) {
  FILE *log = kvn_log_file;
  if (log == nullptr) {
    lsDestroy(chosen, gate_solution_free);
    return;
  }
  circuit_assumptions found;
  if (kvn_opts.topt && candidates != nullptr) gather_assumptions(system, chosen, candidates, found);
  std::fputs("====================\n", log);
  std::fputs("| Selected circuit |\n", log);
  std::fputs("====================\n", log);
  gate_solution *solution;
  while (lsDelBegin(chosen, reinterpret_cast<lsGeneric *>(&solution)) == LS_OK) {
    std::fputs("\n", log);
    syn_print_gate(log, solution);
    gate_solution_free(solution);
  }
  lsDestroy(chosen, nullptr);
  if (kvn_opts.topt) print_assumptions(log, system, found);
}
