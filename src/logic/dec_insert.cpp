// Insertion of a decomposition signal: the function F chosen for a new
// internal signal gets its excitation regions from the speed-independence
// check (falling phase first), the reachable states are split into the four
// insertion sets of a state signal and the signal ("map%d") is created and
// inserted through the state-coding routines. The reference signals of the
// acknowledgement cells then wait for the new signal where the check said
// they must: their events lose the states of the new signal's excitation
// region that the check accumulated for them, and the states no longer
// reachable are pruned.
//
// Exports: dec_insert_signal.
#include "csc/csc.h"
#include "logic/logic_int.h"
#include "shell/shell.h"
#include "stg/stg.h"
#include "ts/ts.h"

namespace {

bool is_zero(bdd_handle f) { return f == bdd_const_zero(kvn_bdd_mgr); }

// The excitation regions of the new signal for F (new references in *rise
// and *fall); the check's cells accumulate what their signals acknowledge.
void excitation_regions(ts *system, bdd_handle function, lsList cells, bdd_handle *rise, bdd_handle *fall) {
  sip_phase_cell *phase = sip_phase_cell_new(system, function);
  lsList ackers = lsCreate();
  const bool found =
      sip_check_phase(system, phase, 0, cells, ackers) && sip_check_phase(system, phase, 1, cells, ackers);
  lsDestroy(ackers, nullptr);
  if (!found) {
    sip_phase_cell_free(phase);
    kvn_internal_error("trying to insert a new signal that violates SI");
  }
  *rise = bdd_retain(kvn_bdd_mgr, phase->rise);
  *fall = bdd_retain(kvn_bdd_mgr, phase->fall);
  sip_phase_cell_free(phase);
}

// Creates the signal and commits the partition of F's off-set and on-set
// around the two regions.
astg_signal *insert_partition(ts *system, bdd_handle function, bdd_handle rise, bdd_handle fall) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  bdd_handle off_set = syn_minus(system->reachable, function);
  bdd_handle on_set = bdd_conjunction(mgr, system->reachable, function);
  bdd_handle s0 = syn_minus(off_set, fall);
  bdd_handle s1 = syn_minus(on_set, rise);
  bdd_handle low = bdd_disjunction(mgr, s0, rise);
  CSC_REG *block = csc_reg_new(system, low);
  block->s0 = s0;
  block->s1 = s1;
  block->sup = rise;
  block->sdown = fall;
  astg_signal *signal = csc_new_state_signal(system);
  csc_insert_signal(block, signal);
  block->s0 = block->s1 = block->sup = block->sdown = nullptr;
  csc_reg_free(block);
  for (bdd_handle f : {off_set, on_set, s0, s1, low}) bdd_free(mgr, f);
  ts_reinitialize(system);
  return signal;
}

// Step 5: every cell's signal stops firing in the part of the new signal's
// excitation region the cell accumulated. True when some cell had one.
bool delay_acknowledgers(ts *system, astg_signal *inserted, lsList cells) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  bdd_handle excited = syn_signal_region(system, inserted, syn_region::er, TS_KIND_BOTH, false);
  bool delayed = false;
  lsCursor gen;
  sip_candidate *cell;
  lsForeachItem(cells, gen, cell) {
    if (is_zero(cell->accumulator)) continue;
    delayed = true;
    bdd_handle waiting = bdd_conjunction(mgr, excited, cell->accumulator);
    for (int e = 0; e < system->n_events; ++e) {
      if (system->events[e].signal != cell->signal || system->firing[e] == nullptr) continue;
      bdd_handle kept = syn_minus(system->firing[e], waiting);
      bdd_free(mgr, system->firing[e]);
      system->firing[e] = kept;
    }
    bdd_free(mgr, waiting);
  }
  return delayed;
}

// Step 6: removes the states that only the removed transitions reached,
// until every reachable state is the initial state or has a predecessor.
// True when states were removed.
bool prune_unreachable(ts *system) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  bool removed = false;
  for (;;) {
    bdd_handle entered = ts_image(system, system->reachable);
    bdd_handle kept = bdd_disjunction(mgr, entered, system->initial);
    bdd_free(mgr, entered);
    bdd_handle lost = syn_minus(system->reachable, kept);
    bdd_free(mgr, kept);
    if (is_zero(lost)) {
      bdd_free(mgr, lost);
      return removed;
    }
    removed = true;
    bdd_handle reachable = syn_minus(system->reachable, lost);
    bdd_free(mgr, system->reachable);
    system->reachable = reachable;
    for (int e = 0; e < system->n_events; ++e) {
      if (system->firing[e] == nullptr) continue;
      bdd_handle firing = syn_minus(system->firing[e], lost);
      bdd_free(mgr, system->firing[e]);
      system->firing[e] = firing;
    }
    bdd_free(mgr, lost);
  }
}

}  // namespace

astg_signal *dec_insert_signal(ts *system, bdd_handle function, lsList cells) {
  bdd_handle rise = nullptr, fall = nullptr;
  excitation_regions(system, function, cells, &rise, &fall);
  astg_signal *signal = insert_partition(system, function, rise, fall);
  bdd_free(kvn_bdd_mgr, rise);
  bdd_free(kvn_bdd_mgr, fall);
  if (cells == nullptr || !delay_acknowledgers(system, signal, cells)) return signal;
  ts_reinitialize(system);
  if (prune_unreachable(system)) ts_reinitialize(system);
  return signal;
}
