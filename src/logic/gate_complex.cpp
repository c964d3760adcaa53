// Complex-gate solutions: combinational functions of the signal codes whose
// value in every reachable state is the signal's next value, one per cover
// that the interval minimiser finds.
//
// Exports: syn_complex_gate_solutions, syn_minimized_covers.
#include "logic/logic_int.h"
#include "ts/ts.h"

lsList syn_minimized_covers(bdd_handle on, bdd_handle dc) {
  lsList covers = lsCreate();
  bdd_minimize_interval(kvn_bdd_mgr, on, dc, covers);
  return covers;
}

void syn_complex_gate_solutions(ts *system, astg_signal *signal, lsList list) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  bdd_handle on = bdd_disjunction(mgr, syn_signal_region(system, signal, syn_region::er, TS_KIND_RISING, true),
                                  syn_signal_region(system, signal, syn_region::qr, TS_KIND_RISING, true));
  bdd_handle unreachable = syn_unreachable_codes(system);
  lsList covers = syn_minimized_covers(on, unreachable);
  lsCursor gen;
  bdd_handle cover;
  lsForeachItem(covers, gen, cover) {
    gate_solution *solution = gate_solution_new(system, signal, cover, nullptr, 0);
    solution->transistors = dec_ff_delay_estimate_both(mgr, cover, nullptr);
    lsNewEnd(list, solution, LS_NH);
  }
  syn_free_bdd_list(covers);
  bdd_free(mgr, on);
  bdd_free(mgr, unreachable);
}
