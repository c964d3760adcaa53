// Generalized C-element solutions: a memory element with a set function
// (the signal goes to 1 while it holds) and a reset function (to 0 while it
// holds). The two cover searches refine a don't-care set until each cover
// only relies on early-enabled and quiescent states it may use; the pair
// search combines set and reset covers in both orders.
//
// Choice: the closures that test a cover work on its reachable states.
// A set of signal codes also holds every unreachable marking with those
// codes, and whether such a state counts as left or entered would depend on
// how the relations were simplified outside the reachable set; so the sets
// handed to the closures are intersected with the reachable set first.
//
// Exports: syn_gc_solutions, syn_set_covers, syn_set_covers_alt,
// syn_interval_covers.
#include "csc/csc.h"
#include "logic/logic_int.h"
#include "ts/ts.h"

namespace {

bdd_mgr *manager() { return kvn_bdd_mgr; }

// Sorts a list of BDDs by the fixed order of functions and releases
// repeats.
void unify_functions(lsList list) {
  lsSortItems(list, syn_compare_addresses);
  lsDropRepeats(list, syn_compare_addresses, kvn_bdd_free_item);
}

// Moves every item of `from` to the end of `to` and destroys `from`.
void move_items(lsList from, lsList to) {
  lsGeneric item;
  while (lsDelBegin(from, &item) == LS_OK) lsNewEnd(to, item, LS_NH);
  lsDestroy(from, nullptr);
}

// The regions of one side of a search, projected onto the signal codes.
struct side_regions {
  bdd_handle excited;      // ER_k (borrowed from the signal's cache)
  bdd_handle quiescent;    // DQ: QR_k less the exclusion (owned)
  bdd_handle early;        // DE: ENR_k \ ER_k less the exclusion (owned)
  bdd_handle unreachable;  // U (owned)

  side_regions(ts *system, astg_signal *signal, int side, bdd_handle exclusion) {
    const int kind = side == 0 ? TS_KIND_RISING : TS_KIND_FALLING;
    excited = syn_signal_region(system, signal, syn_region::er, kind, true);
    quiescent = bdd_retain(manager(), syn_signal_region(system, signal, syn_region::qr, kind, true));
    early = syn_minus(syn_signal_region(system, signal, syn_region::enr, kind, true), excited);
    if (exclusion != nullptr) {
      syn_and_take(&quiescent, bdd_negation(manager(), exclusion));
      syn_and_take(&early, bdd_negation(manager(), exclusion));
    }
    unreachable = syn_unreachable_codes(system);
  }
  ~side_regions() {
    for (bdd_handle f : {quiescent, early, unreachable}) bdd_free(manager(), f);
  }
};

// p(closure) of (base OR (cover AND part)) AND R towards `target`: the
// codes of the states of the cover's part that the closure keeps, with
// `target`. Backward: no move leaves them except into the target; forward:
// nothing enters them but from the target.
bdd_handle kept_codes(ts *system, bdd_handle base, bdd_handle cover, bdd_handle part, bdd_handle target,
                      bool backward) {
  bdd_handle states = bdd_conjunction(manager(), cover, part);
  syn_or_take(&states, bdd_retain(manager(), base));
  syn_and_take(&states, bdd_retain(manager(), system->reachable));
  bdd_handle closed = backward ? timed_backward_closure(system, states, target)
                               : timed_forward_closure(system, states, target);
  bdd_free(manager(), states);
  bdd_handle codes = ts_project_signals(system, closed);
  bdd_free(manager(), closed);
  return codes;
}

// The covers of one search whose test L == C holds; a cover that fails
// queues D AND L as a narrower don't-care set. `test` returns L (new
// reference) for a cover.
template <typename Test>
void refine_covers(ts *system, bdd_handle on, bdd_handle first, bdd_handle unreachable, Test test, lsList list) {
  lsList work = lsCreate();
  lsList accepted = lsCreate();
  lsNewEnd(work, bdd_retain(manager(), first), LS_NH);
  bdd_handle dc;
  while (lsDelBegin(work, reinterpret_cast<lsGeneric *>(&dc)) == LS_OK) {
    lsList covers = lsCreate();
    syn_interval_covers(system, on, dc, unreachable, covers);
    bdd_handle cover;
    while (lsDelBegin(covers, reinterpret_cast<lsGeneric *>(&cover)) == LS_OK) {
      bdd_handle limit = test(cover);
      if (limit == cover) {
        lsNewEnd(accepted, cover, LS_NH);
      } else {
        lsNewEnd(work, bdd_conjunction(manager(), dc, limit), LS_NH);
        bdd_free(manager(), cover);
      }
      bdd_free(manager(), limit);
    }
    lsDestroy(covers, nullptr);
    bdd_free(manager(), dc);
    unify_functions(work);
  }
  lsDestroy(work, nullptr);
  unify_functions(accepted);
  move_items(accepted, list);
}

// Set covers of side k into one list: both searches, unified.
lsList covers_of_side(ts *system, astg_signal *signal, int side, bdd_handle exclusion, int monotonic) {
  lsList covers = lsCreate();
  syn_set_covers(system, signal, side, exclusion, covers, monotonic);
  syn_set_covers_alt(system, signal, side, exclusion, covers, monotonic);
  unify_functions(covers);
  return covers;
}

// For every cover of `first_side`, the covers of the other side that
// exclude it, as pairs appended to `pairs`.
void pair_search(ts *system, astg_signal *signal, int first_side, int monotonic, lsList pairs) {
  lsList firsts = covers_of_side(system, signal, first_side, nullptr, monotonic);
  lsCursor gen;
  bdd_handle first;
  lsForeachItem(firsts, gen, first) {
    lsList seconds = covers_of_side(system, signal, 1 - first_side, first, monotonic);
    lsCursor inner;
    bdd_handle second;
    lsForeachItem(seconds, inner, second) {
      bdd_handle set = first_side == 0 ? first : second;
      bdd_handle reset = first_side == 0 ? second : first;
      lsNewEnd(pairs, gate_solution_new(system, signal, set, reset, 0), LS_NH);
    }
    syn_free_bdd_list(seconds);
  }
  syn_free_bdd_list(firsts);
}

}  // namespace

void syn_interval_covers(ts *system, bdd_handle on, bdd_handle dc, bdd_handle unreachable, lsList list) {
  bdd_handle on_codes = ts_project_signals(system, on);
  bdd_handle free_part = bdd_disjunction(manager(), dc, unreachable);
  bdd_handle free_codes = ts_project_signals(system, free_part);
  bdd_free(manager(), free_part);
  lsList covers = syn_minimized_covers(on_codes, free_codes);
  move_items(covers, list);
  bdd_free(manager(), on_codes);
  bdd_free(manager(), free_codes);
}

void syn_set_covers(ts *system, astg_signal *signal, int side, bdd_handle exclusion, lsList list, int monotonic) {
  side_regions regions(system, signal, side, exclusion);
  bdd_handle first = bdd_disjunction(manager(), regions.quiescent, regions.early);
  auto test = [&](bdd_handle cover) {
    bdd_handle limit = bdd_conjunction(manager(), cover, regions.unreachable);
    syn_or_take(&limit, kept_codes(system, regions.excited, cover, regions.early, regions.excited, true));
    bdd_handle quiescent = bdd_conjunction(manager(), cover, regions.quiescent);
    syn_or_take(&quiescent, bdd_retain(manager(), regions.excited));
    if (monotonic) {
      bdd_handle kept = kept_codes(system, regions.excited, cover, regions.quiescent, regions.excited, false);
      bdd_free(manager(), quiescent);
      quiescent = kept;
    }
    syn_or_take(&limit, quiescent);
    return limit;
  };
  refine_covers(system, regions.excited, first, regions.unreachable, test, list);
  bdd_free(manager(), first);
}

void syn_set_covers_alt(ts *system, astg_signal *signal, int side, bdd_handle exclusion, lsList list,
                        int monotonic) {
  side_regions regions(system, signal, side, exclusion);
  bdd_handle on = bdd_disjunction(manager(), regions.excited, regions.early);
  auto test = [&](bdd_handle cover) {
    bdd_handle limit = bdd_conjunction(manager(), cover, regions.unreachable);
    bdd_handle quiescent = bdd_conjunction(manager(), cover, regions.quiescent);
    syn_or_take(&quiescent, bdd_retain(manager(), on));
    if (monotonic) {
      bdd_handle kept = kept_codes(system, on, cover, regions.quiescent, on, false);
      bdd_free(manager(), quiescent);
      quiescent = kept;
    }
    syn_or_take(&limit, quiescent);
    return limit;
  };
  refine_covers(system, on, regions.quiescent, regions.unreachable, test, list);
  bdd_free(manager(), on);
}

void syn_gc_solutions(ts *system, astg_signal *signal, lsList list, int monotonic) {
  lsList pairs = lsCreate();
  pair_search(system, signal, 0, monotonic, pairs);
  pair_search(system, signal, 1, monotonic, pairs);
  lsSortItems(pairs, gate_solution_compare);
  lsDropRepeats(pairs, gate_solution_compare, gate_solution_free);
  move_items(pairs, list);
}
