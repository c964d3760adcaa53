// Implementation records: the chosen implementation of a non-input signal
// (a single function, a multi-input gate or a collapsed pair), made from the
// first usable decomposition solution of the signal and read by the output
// network; the stabilisation of the initial state along internal events;
// and the release of every record after the netlists are written.
//
// Choices: an acknowledger list that was never made (the solutions of the
// gate flow are never evaluated) counts as no list. A signal without a
// usable solution (a decomposition cut short by its limit can leave every
// input acknowledged by several signals) gets, with a warning, the complex
// gate that the gate flow would select for it, as a one-input record; only
// a signal without any complex gate ends the run. A signal that already
// has a record gets the new one in its place, the old one freed; the
// release clears the field of every signal it frees.
//
// Exports: impl_new, impl_free, syn_decomposed_cover,
// syn_stabilize_initial_state, syn_free_implementations.
#include "gatelib/gatelib.h"
#include "logic/logic_int.h"
#include "shell/shell.h"
#include "stg/stg.h"
#include "ts/ts.h"

namespace {

int acker_count(lsList ackers) { return ackers != nullptr ? lsLength(ackers) : 0; }

// A collapsed solution needs its inner function acknowledged by exactly
// one signal; a one-input gate is always usable; any other gate needs no
// input acknowledged by more than one signal.
bool usable(const dec_solution *s) {
  if (s->collapsed) return s->input_ackers[0] != nullptr && lsLength(s->input_ackers[0]) == 1;
  const int n = dec_solution_input_count(s);
  if (n == 1) return true;
  for (int i = 0; i < n; ++i)
    if (acker_count(s->input_ackers[i]) > 1) return false;
  return true;
}

// Copies the first n input functions (new references) and flags of s.
void copy_inputs(impl_record *record, const dec_solution *s, int n) {
  record->input_functions = ALLOC(bdd_handle, n > 0 ? n : 1);
  record->input_sip = ALLOC(int, n > 0 ? n : 1);
  for (int i = 0; i < n; ++i) {
    record->input_functions[i] = bdd_retain(kvn_bdd_mgr, s->inputs[i]);
    record->input_sip[i] = s->input_sip[i];
  }
}

// Whether some event of a signal of the kind (internal only, or any
// non-input) is enabled in s.
bool event_enabled(ts *system, bdd_handle s, bool internal_only, int from, int *which) {
  for (int e = from; e < system->n_events; ++e) {
    const int type = system->events[e].signal->type;
    if (internal_only ? type != ASTG_INTERNAL : type == ASTG_INPUT) continue;
    if (syn_meets(ts_event_er(system, e), s)) {
      *which = e;
      return true;
    }
  }
  return false;
}

// One state of t, over the present-state variables of the TS.
bdd_handle one_state(ts *system, bdd_handle t) {
  const int previous = bdd_assoc(kvn_bdd_mgr, system->assoc_x);
  bdd_handle state = bdd_satisfy_support(kvn_bdd_mgr, t);
  bdd_assoc(kvn_bdd_mgr, previous);
  return state;
}

// The next-state function of the complex gate that the gate flow would
// select for the signal (new reference), or null when it has none.
bdd_handle best_complex_gate(ts *system, astg_signal *signal) {
  const bool timing = kvn_opts.topt;
  kvn_opts.topt = false;
  bdd_handle function = syn_gates_for_signal_ext(system, signal, 0);
  kvn_opts.topt = timing;
  return function;
}

}  // namespace

impl_record *impl_new() {
  impl_record *record = ALLOC(impl_record, 1);
  record->on_set = record->dont_care = record->function = nullptr;
  record->literals = record->support = 0;
  record->multi_input = record->pair = 0;
  record->gate_class = nullptr;
  record->input_functions = nullptr;
  record->input_sip = nullptr;
  return record;
}

void impl_free(impl_record *record) {
  if (record == nullptr) return;
  bdd_mgr *mgr = kvn_bdd_mgr;
  for (bdd_handle f : {record->on_set, record->dont_care, record->function}) bdd_free(mgr, f);
  int n = 0;
  if (record->pair) n = 2;
  else if (record->multi_input && record->gate_class != nullptr) n = record->gate_class->fanin;
  for (int i = 0; i < n && record->input_functions != nullptr; ++i) bdd_free(mgr, record->input_functions[i]);
  if (record->input_functions != nullptr) FREE(record->input_functions);
  if (record->input_sip != nullptr) FREE(record->input_sip);
  FREE(record);
}

void syn_decomposed_cover(ts *system, astg_signal *signal) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  kvn_log(2, "Decomposed cover for signal %s ...", signal->name);
  const dec_solution *s = nullptr;
  if (signal->gate_solutions != nullptr) {
    lsCursor gen;
    dec_solution *candidate;
    lsForeachItem(signal->gate_solutions, gen, candidate) {
      if (usable(candidate)) {
        s = candidate;
        lsFinish(gen);
        break;
      }
    }
  }
  bdd_handle complex_gate = nullptr;
  if (s == nullptr) {
    complex_gate = best_complex_gate(system, signal);
    if (complex_gate == nullptr) kvn_internal_error("cannot find an implementation for signal %s", signal->name);
    kvn_warning("Signal %s is implemented as a complex gate.", signal->name);
  }

  impl_free(static_cast<impl_record *>(signal->impl));
  impl_record *record = impl_new();
  signal->impl = record;
  bdd_handle codes = ts_project_signals(system, system->reachable);
  record->dont_care = bdd_negation(mgr, codes);
  bdd_free(mgr, codes);
  record->function = complex_gate != nullptr ? complex_gate : bdd_retain(mgr, s->function);
  record->on_set = syn_minus(record->function, record->dont_care);
  if (complex_gate != nullptr) {
    bdd_literals_count_fast(mgr, record->function, &record->literals, &record->support);
  } else if (s->collapsed) {
    record->pair = 1;
    record->gate_class = s->input_matches[1];
    copy_inputs(record, s, 2);
  } else if (s->gate_class->fanin == 1) {
    bdd_literals_count_fast(mgr, record->function, &record->literals, &record->support);
  } else {
    record->gate_class = s->gate_class;
    record->multi_input = 1;
    copy_inputs(record, s, s->gate_class->fanin);
  }
}

int syn_stabilize_initial_state(ts *system) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  kvn_log(1, "Stabilizing the initial state ...");
  bdd_handle s = bdd_retain(mgr, system->initial);
  bdd_handle visited = bdd_retain(mgr, s);
  bool fired = true;
  while (fired) {
    fired = false;
    int e = -1;
    while (event_enabled(system, s, true, e + 1, &e)) {
      bdd_handle t = tr_image(mgr, system->fwd_parts[e], s);
      if (syn_meets(t, visited)) {
        kvn_warning("The circuit has an unstable loop of internal events.");
        for (bdd_handle f : {t, s, visited}) bdd_free(mgr, f);
        return 0;
      }
      bdd_free(mgr, s);
      s = one_state(system, t);
      bdd_free(mgr, t);
      syn_or_take(&visited, bdd_retain(mgr, s));
      fired = true;
    }
  }
  bdd_free(mgr, visited);
  bdd_handle old_initial = system->initial;
  system->initial = s;
  int e = -1;
  if (event_enabled(system, s, false, 0, &e)) {
    system->initial = old_initial;
    bdd_free(mgr, s);
    return 0;
  }
  bdd_free(mgr, old_initial);
  return 1;
}

void syn_free_implementations(ts *system) {
  lsCursor gen;
  astg_signal *signal;
  lsForeachItem(system->signals, gen, signal) {
    if (signal->type == ASTG_INPUT) continue;
    impl_free(static_cast<impl_record *>(signal->impl));
    signal->impl = nullptr;
  }
}
