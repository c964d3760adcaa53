// State-signal creation, insertion and dropping. A new state signal first
// exists uncommitted: a signal of type 4 with its own BDD variables and two
// events that never fire, appended to the ts so that the block search can
// evaluate insertions over its variable. Insertion commits a partition of
// the reachable states (S0, S1, Sup, Sdown) into a rebuilt state space in
// which the signal is internal; dropping removes the uncommitted signal
// again.
//
// Names are "csc%d", or "map%d" while kvn_csc_solved is set; each counter
// lives for the whole run, counts every name tried and skips names already
// in the signal_table, so no name is ever used twice.
//
// Choices:
// - The signal record starts as astg_new_signal makes it (no return-to-zero
//   polarity, no process, weight 1), with type 4, initial value 0, the
//   inserted flag and enc_state 1: the event relations and the encoded
//   operators of the ts read only signals whose values are encoded.
// - A dropped signal keeps its record and name: its signal_table entry is
//   keyed on the name text and its symbol points at the record, and the
//   name stays taken for the rest of the run.
// - Dropping also rebuilds the association of the present signal variables
//   without the dropped variable, as creation built it with it.
//
// Exports: csc_new_state_signal, csc_drop_state_signal, csc_name_counter,
// csc_map_name_counter.
#include <cstdio>
#include <string>

#include "csc/csc_int.h"
#include "shell/shell.h"

int csc_name_counter = 0;
int csc_map_name_counter = 0;

namespace {

// The next name of the current mode that the signal_table does not hold.
std::string next_free_name() {
  const bool map_mode = kvn_csc_solved != 0;
  int &counter = map_mode ? csc_map_name_counter : csc_name_counter;
  std::string name;
  astg_symbol *symbol = nullptr;
  do {
    name = (map_mode ? "map" : "csc") + std::to_string(counter);
    ++counter;
  } while (signal_table_lookup(name.c_str(), &symbol));
  return name;
}

// Grows a null-terminated array of n entries by one entry (null behind).
template <typename T>
T *grow_by_one(T *array, int n) {
  array = array == nullptr ? ALLOC(T, n + 2) : REALLOC(T, array, n + 2);
  array[n + 1] = nullptr;
  return array;
}

// Rebuilds the association of the present signal variables from the array.
void rebuild_signal_assoc(ts *system) {
  const int old = system->assoc_sig_x;
  system->assoc_sig_x = bdd_assoc_create(kvn_bdd_mgr, system->sig_x_vars, 0);
  if (old >= 0) bdd_free_assoc(kvn_bdd_mgr, old);
}

// Step 5 and 6: the signal's variables at the next signal-variable index.
void add_signal_variables(ts *system, astg_signal *signal) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  const int k = system->n_signal_vars;
  signal->var_index = k;
  ++system->n_state_vars;
  ++system->n_signal_vars;
  system->sig_x_vars = grow_by_one(system->sig_x_vars, k);
  system->sig_y_vars = grow_by_one(system->sig_y_vars, k);
  system->sig_z_vars = grow_by_one(system->sig_z_vars, k);
  bdd_handle x = kvn_bdd_new_var(signal->name, 3);
  const int position = bdd_if_position(mgr, x);
  system->sig_x_vars[k] = x;
  system->sig_y_vars[k] = bdd_var_by_index(mgr, position + 1);
  system->sig_z_vars[k] = bdd_var_by_index(mgr, position + 2);
  rebuild_signal_assoc(system);
}

// Steps 7 and 8 for one event: appended at index n_events, it never fires.
void add_dead_event(ts *system, astg_signal *signal, int sign) {
  const int e = system->n_events;
  system->events = REALLOC(ts_event, system->events, e + 1);
  system->firing = grow_by_one(system->firing, e);
  system->fwd_parts = grow_by_one(system->fwd_parts, e);
  system->bwd_parts = grow_by_one(system->bwd_parts, e);
  system->firing[e] = bdd_const_zero(kvn_bdd_mgr);
  system->fwd_parts[e] = nullptr;
  system->bwd_parts[e] = nullptr;
  system->n_events = e + 1;
  lsNewEnd(signal->events, st_int_key(e), LS_NH);

  ts_event &event = system->events[e];
  event = ts_event{};
  event.signal = signal;
  event.index = 0;
  event.sig_type = ASTG_STATE_SIGNAL;
  event.type = sign;
  event.ger_connected = 0;
  event.keep = 0;
  event.slow = 0;
  event.delayable = 1;
  event.delay = -1.0;
  event.annotations = lsCreate();
  ts_enter_event_name(system, std::string(signal->name) + sign_transition(sign, 0), 0);
  ts_build_event_relation(system, e);
  ts_reset_event_caches(system, e);
}

}  // namespace

astg_signal *csc_new_state_signal(ts *system) {
  const std::string name = next_free_name();
  astg_signal *signal = astg_new_signal(name.c_str(), ASTG_STATE_SIGNAL);
  signal->init_value = 0;
  signal->inserted = 1;
  signal->enc_state = 1;
  signal->events = lsCreate();
  signal_table_insert(signal->name, astg_new_symbol(ASTG_SYMBOL_SIGNAL, signal));
  std::fprintf(stderr, kvn_csc_solved ? "Adding signal for technology mapping: %s\n" : "Adding state signal: %s\n",
               signal->name);
  lsNewEnd(system->signals, signal, LS_NH);
  lsNewEnd(system->internals, signal, LS_NH);
  add_signal_variables(system, signal);
  add_dead_event(system, signal, ASTG_RISING);
  add_dead_event(system, signal, ASTG_FALLING);
  return signal;
}

void csc_drop_state_signal(ts *system) {
  lsGeneric item = nullptr;
  if (lsDelEnd(system->signals, &item) != LS_OK) return;
  astg_signal *signal = static_cast<astg_signal *>(item);
  lsDelEnd(system->internals, &item);
  // A deletion moves the last event into the freed index, which is then
  // examined again.
  for (int e = 0; e < system->n_events;) {
    if (system->events[e].signal == signal) {
      ts_delete_event(system, e);
    } else {
      ++e;
    }
  }
  if (signal->events != nullptr) lsDestroy(signal->events, nullptr);
  signal->events = nullptr;
  const int k = --system->n_signal_vars;
  system->sig_x_vars[k] = nullptr;
  system->sig_y_vars[k] = nullptr;
  system->sig_z_vars[k] = nullptr;
  --system->n_state_vars;
  rebuild_signal_assoc(system);
}
