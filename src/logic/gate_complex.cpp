// Complex-gate solutions: combinational functions of the signal codes whose
// value in every reachable state is the signal's next value, one per cover
// that the interval minimiser finds; under -topt also covers that count
// timing-enabled codes as excited or as don't-care.
//
// Choice: the relaxation of -topt stops when an attempt leaves both
// relaxed code sets unchanged (the next attempt would repeat it).
//
// Exports: syn_complex_gate_solutions, syn_timed_complex_gate_solutions,
// syn_minimized_covers.
#include <vector>

#include "csc/csc.h"
#include "logic/logic_int.h"
#include "shell/shell.h"
#include "ts/ts.h"

namespace {

bdd_mgr *manager() { return kvn_bdd_mgr; }

bdd_handle projected(ts *system, astg_signal *signal, syn_region which, int kind) {
  return syn_signal_region(system, signal, which, kind, true);
}

// A new complex gate of the cover with its size estimate.
gate_solution *sized_solution(ts *system, astg_signal *signal, bdd_handle cover) {
  gate_solution *solution = gate_solution_new(system, signal, cover, nullptr, 0);
  solution->transistors = dec_ff_delay_estimate_both(manager(), cover, nullptr);
  return solution;
}

// Appends a sized complex gate per cover of on .. on OR dc; returns the
// size of the last one (0 when there is none).
int append_covers(ts *system, astg_signal *signal, bdd_handle on, bdd_handle dc, lsList list) {
  lsList covers = syn_minimized_covers(on, dc);
  int last = 0;
  lsCursor gen;
  bdd_handle cover;
  lsForeachItem(covers, gen, cover) {
    gate_solution *solution = sized_solution(system, signal, cover);
    last = solution->transistors;
    lsNewEnd(list, solution, LS_NH);
  }
  syn_free_bdd_list(covers);
  return last;
}

// The relaxation of -topt: the codes where x+ (A) or x- (B) counts as
// enabled without being excited become don't-care; covers no larger than
// `limit` that stay closed are appended, the best rejected one narrows A
// and B for the next attempt.
class relaxation {
 public:
  relaxation(ts *system, astg_signal *signal, bdd_handle on, bdd_handle unreachable, int limit)
      : system_(system), signal_(signal), on_(on), unreachable_(unreachable), limit_(limit) {
    excited_ = syn_signal_region(system, signal, syn_region::er, TS_KIND_RISING, false);
    quiescent_ = syn_signal_region(system, signal, syn_region::qr, TS_KIND_RISING, false);
    early_rise_ = syn_minus(projected(system, signal, syn_region::enr, TS_KIND_RISING),
                            projected(system, signal, syn_region::er, TS_KIND_RISING));
    early_fall_ = syn_minus(projected(system, signal, syn_region::enr, TS_KIND_FALLING),
                            projected(system, signal, syn_region::er, TS_KIND_FALLING));
  }
  ~relaxation() {
    bdd_free(manager(), early_rise_);
    bdd_free(manager(), early_fall_);
  }

  void run(lsList list) {
    while (true) {
      gate_solution *best_rejected = attempt(list);
      if (best_rejected == nullptr) return;
      const bool narrowed = narrow(best_rejected->set);
      gate_solution_free(best_rejected);
      const bdd_handle zero = bdd_const_zero(manager());
      if (!narrowed || (early_rise_ == zero && early_fall_ == zero)) return;
    }
  }

 private:
  // One minimisation: accepted covers go to `list`; returns the best
  // rejected one (null when none was rejected).
  gate_solution *attempt(lsList list) {
    bdd_handle dc = bdd_disjunction(manager(), unreachable_, early_rise_);
    syn_or_take(&dc, bdd_retain(manager(), early_fall_));
    bdd_handle on = syn_minus(on_, dc);
    lsList covers = syn_minimized_covers(on, dc);
    lsList rejected = lsCreate();
    lsCursor gen;
    bdd_handle cover;
    lsForeachItem(covers, gen, cover) {
      const int size = dec_ff_delay_estimate_both(manager(), cover, nullptr);
      if (size > limit_) continue;
      gate_solution *solution = gate_solution_new(system_, signal_, cover, nullptr, 0);
      solution->transistors = size;
      lsNewEnd(is_closed(cover) ? list : rejected, solution, LS_NH);
    }
    syn_free_bdd_list(covers);
    bdd_free(manager(), on);
    bdd_free(manager(), dc);
    gate_solution *best = nullptr;
    lsSortItems(rejected, gate_solution_rank_compare);
    lsDelBegin(rejected, reinterpret_cast<lsGeneric *>(&best));
    lsDestroy(rejected, gate_solution_free);
    return best;
  }

  // The quiescent part of the cover is entered only from ER+ or from
  // itself, and its early-enabled states are left only into ER+.
  bool is_closed(bdd_handle cover) {
    bdd_handle quiet = bdd_conjunction(manager(), cover, quiescent_);
    bdd_handle early = bdd_conjunction(manager(), cover, early_rise_);
    syn_and_take(&early, bdd_retain(manager(), system_->reachable));
    const bool closed =
        timed_is_forward_closed(system_, quiet, excited_) && timed_is_backward_closed(system_, early, excited_);
    bdd_free(manager(), quiet);
    bdd_free(manager(), early);
    return closed;
  }

  // Removes from A the codes of the early-enabled states of the rejected
  // cover that can leave without entering ER+, and from B the codes of the
  // states from which its quiescent part is reached outside it; true when
  // either set changed.
  bool narrow(bdd_handle cover) {
    bdd_handle old_rise = early_rise_, old_fall = early_fall_;
    bdd_handle origin = bdd_conjunction(manager(), early_rise_, cover);
    syn_and_take(&origin, bdd_retain(manager(), system_->reachable));
    bdd_handle closed = timed_backward_closure(system_, origin, excited_);
    bdd_handle leaving = syn_minus(origin, closed);
    early_rise_ = syn_minus(early_rise_, hold_codes(leaving));
    bdd_handle quiet = bdd_conjunction(manager(), cover, quiescent_);
    bdd_handle filled = timed_backward_fill(system_, quiet, excited_);
    bdd_handle before = syn_minus(filled, quiet);
    early_fall_ = syn_minus(early_fall_, hold_codes(before));
    for (bdd_handle f : {origin, closed, leaving, quiet, filled, before}) bdd_free(manager(), f);
    const bool changed = early_rise_ != old_rise || early_fall_ != old_fall;
    bdd_free(manager(), old_rise);
    bdd_free(manager(), old_fall);
    release_held();
    return changed;
  }

  // p(S), kept until release_held.
  bdd_handle hold_codes(bdd_handle states) {
    held_.push_back(ts_project_signals(system_, states));
    return held_.back();
  }
  void release_held() {
    for (bdd_handle f : held_) bdd_free(manager(), f);
    held_.clear();
  }

  ts *system_;
  astg_signal *signal_;
  bdd_handle on_;           // borrowed
  bdd_handle unreachable_;  // borrowed
  int limit_;
  bdd_handle excited_;      // ER+ (borrowed from the cache)
  bdd_handle quiescent_;    // QR+ (borrowed from the cache)
  bdd_handle early_rise_;   // A (owned)
  bdd_handle early_fall_;   // B (owned)
  std::vector<bdd_handle> held_;
};

}  // namespace

lsList syn_minimized_covers(bdd_handle on, bdd_handle dc) {
  lsList covers = lsCreate();
  bdd_minimize_interval(manager(), on, dc, covers);
  return covers;
}

void syn_complex_gate_solutions(ts *system, astg_signal *signal, lsList list) {
  bdd_handle on = bdd_disjunction(manager(), projected(system, signal, syn_region::er, TS_KIND_RISING),
                                  projected(system, signal, syn_region::qr, TS_KIND_RISING));
  bdd_handle unreachable = syn_unreachable_codes(system);
  const int last_size = append_covers(system, signal, on, unreachable, list);
  if (kvn_opts.topt) relaxation(system, signal, on, unreachable, last_size).run(list);
  bdd_free(manager(), on);
  bdd_free(manager(), unreachable);
}

void syn_timed_complex_gate_solutions(ts *system, astg_signal *signal, lsList list) {
  bdd_handle on = bdd_disjunction(manager(), projected(system, signal, syn_region::er, TS_KIND_RISING),
                                  projected(system, signal, syn_region::qr, TS_KIND_RISING));
  syn_or_take(&on, bdd_retain(manager(), projected(system, signal, syn_region::enr, TS_KIND_RISING)));
  syn_and_take(&on, bdd_negation(manager(), projected(system, signal, syn_region::enr, TS_KIND_FALLING)));
  bdd_handle unreachable = syn_unreachable_codes(system);
  append_covers(system, signal, on, unreachable, list);
  bdd_free(manager(), on);
  bdd_free(manager(), unreachable);
}
