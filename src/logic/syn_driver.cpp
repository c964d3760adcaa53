// The logic-synthesis driver of the main personality. Both flows start with
// the decomposition set-up and end with every non-input signal's
// implementation record:
//   - the gate flow (-cg, -gc): every non-input signal's gate solutions
//     (again on the timing-reduced state space with -topt) are listed in the
//     log, one is selected per signal (asked on the terminal with -selckt)
//     and the selected circuit is reported;
//   - the decomposition flow: iterations of the per-signal decomposition
//     search, each inserting one new signal for a sub-function, until every
//     signal is implementable, nothing more is chosen or -nmap is reached.
// Choice: the iterations also stop, as at -nmap, when the chosen function
// would become a signal that leaves the checks of the next iteration more
// variables (every signal's code and the value of a candidate signal) than
// there are auxiliary variables; the function is then not inserted. The
// minimiser takes wider supports now, but decomposition keeps this limit:
// it is where long decompositions have always ended, and what they wrote.
// Signals are visited in the order of the ts signal list throughout.
//
// Exports: syn_logic_synthesis, syn_print_insertion,
// syn_print_solution_lists, syn_non_input_signals, syn_room_for_signal.
#include <string>
#include <vector>

#include "csc/csc.h"
#include "logic/logic_int.h"
#include "shell/shell.h"
#include "stg/stg.h"
#include "ts/ts.h"

std::vector<astg_signal *> syn_non_input_signals(ts *system) {
  std::vector<astg_signal *> signals;
  lsCursor gen;
  astg_signal *signal;
  lsForeachItem(system->signals, gen, signal) {
    if (signal->type != ASTG_INPUT) signals.push_back(signal);
  }
  return signals;
}

namespace {

// Ends both flows: the implementation records from the solution lists,
// then the lists (of decomposition solutions) destroyed.
void cover_and_release(ts *system) {
  for (astg_signal *signal : syn_non_input_signals(system)) syn_decomposed_cover(system, signal);
  for (astg_signal *signal : syn_non_input_signals(system)) {
    if (signal->gate_solutions != nullptr) lsDestroy(signal->gate_solutions, dec_solution_free);
    signal->gate_solutions = nullptr;
  }
}

void gate_flow(ts *system) {
  const bool timing = kvn_opts.topt;
  const int monotonic = kvn_opts.gcm ? 1 : 0;
  kvn_opts.topt = false;
  for (astg_signal *signal : syn_non_input_signals(system)) {
    signal->gate_solutions = lsCreate();
    syn_gates_for_signal(system, signal, monotonic);
  }
  kvn_opts.topt = timing;
  timing_candidates *candidates = nullptr;
  if (timing) {
    bdd_handle reachable, initial, *firing;
    ts_save_state_space(system, &reachable, &initial, &firing);
    ts_apply_timing_constraints(system);
    for (astg_signal *signal : syn_non_input_signals(system)) syn_gates_for_signal(system, signal, monotonic);
    ts_restore_state_space(system, reachable, initial, firing);
    candidates = timing_candidates_new(system);
  }
  syn_list_solutions(system, candidates);
  lsList chosen = syn_select_gates_interactively(system);
  syn_print_selected_circuit(system, chosen, candidates);
  cover_and_release(system);
  if (timing) timing_candidates_free(candidates);
}

// Inserts the chosen function as a new signal; the cells are freed.
astg_signal *insert_function(ts *system, bdd_handle function, int kind, lsList cells) {
  syn_print_insertion(stderr, function, kind, cells);
  astg_signal *inserted = dec_insert_signal(system, function, cells);
  inserted->gate_solutions = nullptr;
  if (cells != nullptr) lsDestroy(cells, sip_candidate_free);
  if (!syn_check_output_semimodularity(system)) kvn_internal_error("Inserted wrong signal");
  return inserted;
}

// One pass of the per-signal search; 1 when every signal's best solution is
// implementable.
int solve_signals(ts *system, astg_signal *last_inserted) {
  int all_implementable = 1;
  for (astg_signal *signal : syn_non_input_signals(system)) {
    const int implementable = dec_solutions_for_signal(system, signal, last_inserted);
    if (signal->gate_solutions == nullptr || lsLength(signal->gate_solutions) == 0)
      kvn_fatal("Could not find a valid implementation for signal %s.\n", signal->name);
    if (!implementable) all_implementable = 0;
  }
  return all_implementable;
}

void limit_reached() {
  kvn_warning("Maximum number of inserted signals for decomposition reached.");
  kvn_note("Changing the number of signals could give different results.");
}

void decomposition_flow(ts *system) {
  kvn_log(1, "Starting logic decompositition ...");
  int iteration = 1;
  astg_signal *last_inserted = nullptr;
  int all_implementable = 1;
  for (;;) {
    if (kvn_opts.algd > 0) dec_signal_nodes_new(system);
    all_implementable = solve_signals(system, last_inserted);
    if (kvn_opts.algd > 0) dec_signal_nodes_free(system);
    if (iteration - 1 >= kvn_opts.nmap) {
      limit_reached();
      break;
    }
    if (kvn_opts.debug > 2) syn_print_solution_lists(stderr, system);
    bdd_handle function = nullptr;
    int kind = 0;
    lsList cells = nullptr;
    if (!dec_choose_function(system, all_implementable, &function, &kind, &cells)) break;
    if (!syn_room_for_signal(lsLength(system->signals))) {
      bdd_free(kvn_bdd_mgr, function);
      if (cells != nullptr) lsDestroy(cells, sip_candidate_free);
      limit_reached();
      break;
    }
    last_inserted = insert_function(system, function, kind, cells);
    bdd_free(kvn_bdd_mgr, function);
    ++iteration;
  }
  kvn_log(1, "Logic decompositition completed ...");
  if (!all_implementable) std::fputs("Warning: Not all functions have been completely decomposed.\n", stderr);
  cover_and_release(system);
}

const char *insertion_kind_text(int kind) {
  switch (kind) {
    case 0: return "cplx. gate";
    case 1: return "or decomp.";
    case 2: return "monot. cov.";
    case 3: return "alg. decomp.";
    case 4: return "bool. decomp.";
    case 6: return "shared";
    default: return "";
  }
}

}  // namespace

void syn_print_insertion(FILE *stream, bdd_handle function, int kind, lsList cells) {
  std::fputs("Inserting new signal (", stream);
  if (cells != nullptr && lsLength(cells) > 0) {
    std::fputs("acked by", stream);
    lsCursor gen;
    sip_candidate *cell;
    lsForeachItem(cells, gen, cell) std::fprintf(stream, " %s", cell->signal->name);
    std::fputs(", ", stream);
  }
  std::fputs(insertion_kind_text(kind), stream);
  std::fputs("): ", stream);
  bdd_print_sop(stream, function);
  std::fputs("\n", stream);
}

bool syn_room_for_signal(int signals) { return signals + 1 + 1 <= KVN_BDD_AUX_COUNT; }

void syn_print_solution_lists(FILE *stream, ts *system) {
  for (astg_signal *signal : syn_non_input_signals(system)) {
    std::fprintf(stream, "\n\nImplementations for signal %s\n", signal->name);
    std::fprintf(stream, "%s\n", std::string(32, '=').c_str());
    if (signal->gate_solutions == nullptr) continue;
    lsCursor gen;
    dec_solution *solution;
    lsForeachItem(signal->gate_solutions, gen, solution) dec_print_solution(stream, solution);
  }
}

void syn_logic_synthesis(ts *system) {
  dec_init();
  lsCursor gen;
  astg_signal *signal;
  lsForeachItem(system->signals, gen, signal) signal->gate_solutions = nullptr;
  if (kvn_opts.cg || kvn_opts.gc) {
    gate_flow(system);
  } else {
    decomposition_flow(system);
  }
}
