// The noise report of the log (for the implementation records that logic
// synthesis hung on the signals): number of states, share of states where two
// events are concurrent, area of the implementations, the faults that
// concern each signal, the digital isolation and the pairs of signals with
// crosstalk.
//
// Choices: signal pairs are ordered by the positions of their signals in
// the signal list of the ts. With fewer than two signals there is no pair
// to disturb: the isolation is 100%.
//
// Exports: noise_analysis, noise_report.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "logic/logic_int.h"
#include "shell/shell.h"
#include "ts/ts.h"

namespace {

bdd_mgr *manager() { return kvn_bdd_mgr; }

// Signal pairs by signal-list position, the smaller first.
class signal_pairs {
 public:
  explicit signal_pairs(ts *system) {
    lsCursor gen;
    astg_signal *signal;
    lsForeachItem(system->signals, gen, signal) signals_.push_back(signal);
  }
  int count_signals() const { return static_cast<int>(signals_.size()); }
  void record(const astg_signal *a, const astg_signal *b) {
    const int i = position(a);
    const int j = position(b);
    pairs_.emplace_back(std::min(i, j), std::max(i, j));
  }
  // The distinct pairs, sorted.
  std::vector<std::pair<astg_signal *, astg_signal *>> distinct() {
    std::sort(pairs_.begin(), pairs_.end());
    pairs_.erase(std::unique(pairs_.begin(), pairs_.end()), pairs_.end());
    std::vector<std::pair<astg_signal *, astg_signal *>> out;
    for (const auto &pair : pairs_) out.emplace_back(signals_[pair.first], signals_[pair.second]);
    return out;
  }

 private:
  int position(const astg_signal *signal) const {
    return static_cast<int>(std::find(signals_.begin(), signals_.end(), signal) - signals_.begin());
  }
  std::vector<astg_signal *> signals_;
  std::vector<std::pair<int, int>> pairs_;
};

int area_of(lsList impls) {
  int area = 0;
  lsCursor gen;
  noise_impl *entry;
  lsForeachItem(impls, gen, entry) {
    int literals = 0;
    int support = 0;
    bdd_literals_count_fast(manager(), entry->function, &literals, &support);
    area += literals;
  }
  return area;
}

// The states where two concurrent events are both enabled, as a share of
// the reachable states in per cent.
double concurrent_share(ts *system, const noise_matrix &concurrent) {
  bdd_mgr *mgr = manager();
  bdd_handle both = bdd_const_zero(mgr);
  for (int i = 0; i < system->n_events; ++i) {
    for (int j = i + 1; j < system->n_events; ++j) {
      if (concurrent[i][j])
        syn_or_take(&both, bdd_conjunction(mgr, ts_event_er(system, i), ts_event_er(system, j)));
    }
  }
  const long double share = bdd_sat_fraction(mgr, both) / bdd_sat_fraction(mgr, system->reachable);
  bdd_free(mgr, both);
  return static_cast<double>(100.0L * share);
}

// The faults concerning one signal; false when there is none.
bool report_signal(FILE *stream, ts *system, astg_signal *signal, lsList faults, lsList impls, signal_pairs &pairs) {
  bdd_handle observable = noise_observable_states(system, signal, faults, impls);
  bool written = false;
  lsCursor gen;
  noise_fault *fault;
  lsForeachItem(faults, gen, fault) {
    if (!noise_fault_concerns(system, fault, signal, observable, "unknown noise fault type.")) continue;
    if (!written) std::fprintf(stream, "Signal %s:\n", signal->name);
    written = true;
    const astg_signal *first_signal = system->events[fault->first_event].signal;
    if (fault->kind == 0) {
      pairs.record(first_signal, signal);
      const bool exchanged = first_signal == signal;
      std::fputs("  Delay fault: ", stream);
      print_event_annotated(stream, system, exchanged ? fault->second_event : fault->first_event);
      std::fputs(" ==> ", stream);
      print_event_annotated(stream, system, exchanged ? fault->first_event : fault->second_event);
      std::fputs("\n", stream);
    } else {
      pairs.record(first_signal, signal);
      pairs.record(system->events[fault->second_event].signal, signal);
      std::fputs("  Transient fault: ", stream);
      print_event_annotated(stream, system, fault->first_event);
      std::fputs(" || ", stream);
      print_event_annotated(stream, system, fault->second_event);
      std::fprintf(stream, " ==> %s\n", signal->name);
    }
  }
  bdd_free(manager(), observable);
  return written;
}

void report_isolation(FILE *stream, signal_pairs &pairs) {
  const auto distinct = pairs.distinct();
  const int n = pairs.count_signals();
  const int total = n * (n - 1) / 2;
  const double isolation = total == 0 ? 100.0 : (1.0 - static_cast<double>(distinct.size()) / total) * 100.0;
  std::fprintf(stream, "\nDigital isolation: %.0f%%\n", isolation);
  if (distinct.empty()) return;
  std::fputs("Pairs of signals with crosstalk noise:", stream);
  for (size_t k = 0; k < distinct.size(); ++k) {
    if (k % 3 == 0) std::fputs("\n   ", stream);
    std::fprintf(stream, " <%s,%s>", distinct[k].first->name, distinct[k].second->name);
  }
  std::fputs("\n", stream);
}

}  // namespace

void noise_report(FILE *stream, ts *system, lsList impls) {
  bdd_mgr *mgr = manager();
  const noise_matrix concurrent = noise_concurrency(system);
  lsList faults = noise_faults_with(system, impls, concurrent);

  std::fputs("\n==================\n| Noise analysis |\n==================\n\n", stream);
  const double states = std::ldexp(static_cast<double>(bdd_sat_fraction(mgr, system->reachable)), system->n_state_vars);
  std::fprintf(stream, "Number of states: %.0f\n", states);
  std::fprintf(stream, "Concurrent states: %.0f%%\n", concurrent_share(system, concurrent));
  std::fprintf(stream, "Area: %d literals (complex gates in factored form)\n\n", area_of(impls));

  signal_pairs pairs(system);
  lsCursor gen;
  astg_signal *signal;
  lsForeachItem(system->signals, gen, signal) {
    if (!report_signal(stream, system, signal, faults, impls, pairs))
      std::fprintf(stream, "Signal %s: isolated.\n", signal->name);
  }
  lsDestroy(faults, noise_fault_free);
  report_isolation(stream, pairs);
}

void noise_analysis(ts *system) {
  if (kvn_log_file == nullptr || !kvn_opts.noise) return;
  lsList impls = lsCreate();
  lsCursor gen;
  astg_signal *signal;
  lsForeachItem(system->signals, gen, signal) {
    if (signal->type == ASTG_INPUT || noise_signal_var(system, signal) == nullptr) continue;
    const impl_record *record = static_cast<const impl_record *>(signal->impl);
    if (record == nullptr) kvn_internal_error("(noise analysis): Implementation of signal %s not found", signal->name);
    lsNewEnd(impls, noise_impl_new(signal, bdd_retain(manager(), record->function)), LS_NH);
  }
  noise_report(kvn_log_file, system, impls);
  lsDestroy(impls, noise_impl_free);
}
