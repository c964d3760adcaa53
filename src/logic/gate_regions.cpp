// Signal regions for the gate searches: the excitation, quiescent and
// timing-enabled regions of a signal per direction, raw and projected onto
// the signal codes, kept in the signal's region cache (the slots of the
// ts package: the excitation regions of kinds 0, 1 and 6 in slots 0, 1 and
// 2, as QR_SIGNAL keeps them, the others in the TS_SIG_* slots); the unreachable
// codes; small in-place BDD helpers of the package.
//
// Exports: syn_signal_region, syn_unreachable_codes, syn_minus, syn_or_take,
// syn_and_take, syn_meets, syn_free_bdd_list, syn_same_or_complement.
#include "csc/csc.h"
#include "logic/logic_int.h"
#include "ts/ts.h"

namespace {

int slot_of(syn_region which, int kind, bool projected) {
  const bool rising = kind == TS_KIND_RISING;
  switch (which) {
    case syn_region::er:
      if (kind == TS_KIND_BOTH && !projected) return 2;
      if (projected) return rising ? TS_SIG_PROJ_ER_RISING : TS_SIG_PROJ_ER_FALLING;
      return rising ? TS_KIND_RISING : TS_KIND_FALLING;
    case syn_region::qr:
      if (projected) return rising ? TS_SIG_PROJ_QR_RISING : TS_SIG_PROJ_QR_FALLING;
      return rising ? TS_SIG_QR_RISING : TS_SIG_QR_FALLING;
    case syn_region::enr:
      if (projected) return rising ? TS_SIG_PROJ_ENR_RISING : TS_SIG_PROJ_ENR_FALLING;
      return rising ? TS_SIG_ENR_RISING : TS_SIG_ENR_FALLING;
  }
  return 0;
}

bdd_handle compute_region(ts *system, astg_signal *signal, syn_region which, int kind) {
  switch (which) {
    case syn_region::er:
      return ER_SIGNAL(system, signal, kind);
    case syn_region::qr:
      return QR_SIGNAL(system, signal, kind);
    case syn_region::enr:
      return ENR_SIGNAL(system, signal, kind);
  }
  return nullptr;
}

}  // namespace

bdd_handle syn_signal_region(ts *system, astg_signal *signal, syn_region which, int kind, bool projected) {
  bdd_handle &slot = signal->regions[slot_of(which, kind, projected)];
  if (slot != nullptr) return slot;
  if (projected) {
    slot = ts_project_signals(system, syn_signal_region(system, signal, which, kind, false));
  } else {
    slot = compute_region(system, signal, which, kind);
  }
  return slot;
}

bdd_handle syn_unreachable_codes(ts *system) {
  bdd_handle codes = ts_project_signals(system, system->reachable);
  bdd_handle unreachable = bdd_negation(kvn_bdd_mgr, codes);
  bdd_free(kvn_bdd_mgr, codes);
  return unreachable;
}

bdd_handle syn_minus(bdd_handle f, bdd_handle g) { return kvn_bdd_and_not(kvn_bdd_mgr, g, f); }

void syn_or_take(bdd_handle *acc, bdd_handle f) {
  bdd_handle joined = bdd_disjunction(kvn_bdd_mgr, *acc, f);
  bdd_free(kvn_bdd_mgr, *acc);
  bdd_free(kvn_bdd_mgr, f);
  *acc = joined;
}

void syn_and_take(bdd_handle *acc, bdd_handle f) {
  bdd_handle met = bdd_conjunction(kvn_bdd_mgr, *acc, f);
  bdd_free(kvn_bdd_mgr, *acc);
  bdd_free(kvn_bdd_mgr, f);
  *acc = met;
}

bool syn_meets(bdd_handle f, bdd_handle g) {
  bdd_handle witness = bdd_intersection_witness(kvn_bdd_mgr, f, g);
  const bool meets = witness != bdd_const_zero(kvn_bdd_mgr);
  bdd_free(kvn_bdd_mgr, witness);
  return meets;
}

void syn_free_bdd_list(lsList list) {
  if (list != nullptr) lsDestroy(list, kvn_bdd_free_item);
}

bool syn_same_or_complement(bdd_handle f, bdd_handle g) {
  if (f == nullptr || g == nullptr) return false;
  if (f == g) return true;
  bdd_handle not_g = bdd_negation(kvn_bdd_mgr, g);
  const bool same = f == not_g;
  bdd_free(kvn_bdd_mgr, not_g);
  return same;
}
