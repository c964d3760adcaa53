// Complex-gate, OR and monotonic-cover decompositions: candidate
// implementations of a signal's next-state function taken from its regions
// in the ts. A complex gate is a minimised cover of the whole function
// behind the buffer class; an OR decomposition splits the next-state
// region into two halves along its connected parts; a monotonic-cover
// decomposition drives a C-element (or a generalized C-element) with
// monotonic covers of the rising and the falling excitation regions.
//
// Regions come from the signal's cache (syn_signal_region). Lists of
// covers are normalised with the fixed order of functions
// (syn_compare_addresses), never by handle value.
//
// Choices: a narrower bound that comes out equal to the bound it was
// derived from is dropped (the monotonic-cover search and the relaxation
// would otherwise try it again for ever); the relaxation of a side stops,
// leaving that side as it was, when the minimiser gives no cover.
//
// Exports: dec_interval_covers, dec_monotonic_restrict,
// dec_monotonic_covers, dec_cover_size_compare.
#include "logic/logic_int.h"
#include "shell/shell.h"
#include "stg/stg.h"
#include "ts/ts.h"

namespace {

bdd_mgr *manager() { return kvn_bdd_mgr; }

bdd_handle projected(ts *system, astg_signal *signal, syn_region which, int kind) {
  return syn_signal_region(system, signal, which, kind, true);
}

bool is_zero(bdd_handle f) { return f == bdd_const_zero(manager()); }

// Sorts a list of BDDs by the fixed order of functions and releases repeats.
void unify_functions(lsList list) {
  lsSortItems(list, syn_compare_addresses);
  lsDropRepeats(list, syn_compare_addresses, kvn_bdd_free_item);
}

// One loop of the restriction: while some state of `region` where f is 0
// has a neighbour (successor, or predecessor when `backward`) whose code f
// covers, those codes leave f. Takes over *f.
void switch_off_neighbours(ts *system, bdd_handle region, bool backward, bdd_handle *f) {
  while (true) {
    bdd_handle off = syn_minus(region, *f);
    bdd_handle neighbours = backward ? ts_pre_image(system, off) : ts_image(system, off);
    bdd_handle codes = ts_project_signals(system, neighbours);
    syn_and_take(&codes, bdd_retain(manager(), *f));
    bdd_free(manager(), off);
    bdd_free(manager(), neighbours);
    if (is_zero(codes)) {
      bdd_free(manager(), codes);
      return;
    }
    bdd_handle rest = syn_minus(*f, codes);
    bdd_free(manager(), *f);
    bdd_free(manager(), codes);
    *f = rest;
  }
}

}  // namespace

void dec_interval_covers(ts *system, bdd_handle lower, bdd_handle upper, bdd_handle dc, lsList list) {
  syn_interval_covers(system, lower, upper, dc, list);
}

bdd_handle dec_monotonic_restrict(ts *system, bdd_handle f, astg_signal *signal, int direction, int both_loops) {
  const int kind = bdd_kind(manager(), f);
  if (kind == 3 || kind == 4) return bdd_retain(manager(), f);
  const int other = direction == TS_KIND_RISING ? TS_KIND_FALLING : TS_KIND_RISING;
  bdd_handle excited = projected(system, signal, syn_region::er, direction);
  bdd_handle result = bdd_retain(manager(), f);
  switch_off_neighbours(system, syn_signal_region(system, signal, syn_region::qr, direction, false), false, &result);
  syn_or_take(&result, bdd_retain(manager(), excited));
  if (both_loops) {
    switch_off_neighbours(system, syn_signal_region(system, signal, syn_region::qr, other, false), true, &result);
    syn_or_take(&result, bdd_retain(manager(), excited));
  }
  return result;
}

void dec_monotonic_covers(ts *system, astg_signal *signal, int direction, int count, lsList list) {
  bdd_handle excited = projected(system, signal, syn_region::er, direction);
  bdd_handle unreachable = syn_unreachable_codes(system);
  lsList work = lsCreate();
  lsList result = lsCreate();
  lsNewEnd(work, bdd_retain(manager(), projected(system, signal, syn_region::qr, direction)), LS_NH);
  bdd_handle bound;
  while (lsDelBegin(work, reinterpret_cast<lsGeneric *>(&bound)) == LS_OK) {
    lsList covers = lsCreate();
    dec_interval_covers(system, excited, bound, unreachable, covers);
    bdd_handle cover;
    while (lsDelBegin(covers, reinterpret_cast<lsGeneric *>(&cover)) == LS_OK) {
      bdd_handle restricted = dec_monotonic_restrict(system, cover, signal, direction, 0);
      if (restricted == cover) {
        lsNewEnd(result, cover, LS_NH);
      } else {
        bdd_handle narrower = bdd_conjunction(manager(), bound, restricted);
        if (narrower == bound) {
          bdd_free(manager(), narrower);
        } else {
          lsNewEnd(work, narrower, LS_NH);
        }
        bdd_free(manager(), cover);
      }
      bdd_free(manager(), restricted);
    }
    lsDestroy(covers, nullptr);
    bdd_free(manager(), bound);
    unify_functions(work);
  }
  lsDestroy(work, nullptr);
  unify_functions(result);
  lsSortItems(result, dec_cover_size_compare);
  for (int taken = 0; taken < count && lsDelBegin(result, reinterpret_cast<lsGeneric *>(&bound)) == LS_OK; ++taken)
    lsNewEnd(list, bound, LS_NH);
  syn_free_bdd_list(result);
  bdd_free(manager(), unreachable);
}

int dec_cover_size_compare(lsGeneric f, lsGeneric g) {
  int f_literals = 0, f_support = 0, g_literals = 0, g_support = 0;
  bdd_literals_count_fast(manager(), static_cast<bdd_handle>(f), &f_literals, &f_support);
  bdd_literals_count_fast(manager(), static_cast<bdd_handle>(g), &g_literals, &g_support);
  if (f_literals != g_literals) return f_literals < g_literals ? -1 : 1;
  if (f_support != g_support) return f_support < g_support ? -1 : 1;
  return 0;
}
