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
//   polarity, weight 1), with type 4, initial value 0, the inserted flag
//   and enc_state 1: the event relations and the encoded operators of the
//   ts read only signals whose values are encoded.
// - The signal joins process 0, as the reader puts every signal that no
//   .process line names: a signal outside every process would keep the
//   ACM regions (-acm) from ever crossing its events together with the
//   specification's, and the net would name it in a ".process -1" line
//   that no reader accepts.
// - A dropped signal keeps its record and name: its signal_table entry is
//   keyed on the name text and its symbol points at the record, and the
//   name stays taken for the rest of the run.
// - Dropping also rebuilds the association of the present signal variables
//   without the dropped variable, as creation built it with it.
// - Insertion first checks that the four sets partition the reachable
//   states (cover them, pairwise disjoint); anything else would build a
//   meaningless ts, so it is an internal error.
// - The restriction renames present to next over every state variable, the
//   new signal's included (the associations of the ts do not know it until
//   the ts is re-initialised).
//
// Exports: csc_new_state_signal, csc_drop_state_signal, csc_insert_signal,
// csc_insert_partition, csc_name_counter, csc_map_name_counter,
// csc_insert_whole_restriction.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "csc/csc_int.h"
#include "shell/shell.h"

int csc_name_counter = 0;
int csc_map_name_counter = 0;
bool csc_insert_whole_restriction = false;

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
  signal->process = 0;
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

// ---------------------------------------------------------------- insertion

namespace {

// The four insertion sets, borrowed.
struct partition_sets {
  bdd_handle s0, s1, sup, sdown;
};

// Internal error unless the four sets are pairwise disjoint and their union
// is the reachable set.
void check_partition(ts *system, const partition_sets &p) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  const bdd_handle sets[4] = {p.s0, p.s1, p.sup, p.sdown};
  bool sound = true;
  for (int i = 0; i < 4 && sound; ++i) {
    for (int j = i + 1; j < 4 && sound; ++j) sound = !tc_meets(sets[i], sets[j]);
  }
  if (sound) {
    bdd_handle cover = bdd_const_zero(mgr);
    for (bdd_handle set : sets) tc_or_in(&cover, set);
    sound = cover == system->reachable;
    bdd_free(mgr, cover);
  }
  if (!sound) kvn_internal_error("csc_insert_signal: the insertion sets do not partition the reachable states");
}

// Installs a new firing relation (taken over) for event e and rebuilds it.
void refire(ts *system, int e, bdd_handle firing) {
  tc_replace(&system->firing[e], firing);
  ts_build_event_relation(system, e);
  ts_free_event_caches(system, e);
}

// The event of the signal with the sign, or -1.
int signal_event(ts *system, astg_signal *signal, int sign) {
  for (int e : tc_event_numbers(signal->events)) {
    if (system->events[e].type == sign) return e;
  }
  return -1;
}

// Step 7: the restriction of every other event, kept in pieces: a firing
// relation is a small relation between present and next states, so
// conjoining it with each piece in turn is cheaper than building the
// restriction whole, which pairs every reachable state with every other.
struct restriction_pieces {
  bdd_handle same_present;  // (x XNOR y) AND the reachable set
  bdd_handle next;          // the reachable set over the next variables
  bdd_handle down_to_up;    // from Sdown with the signal still 1 into Sup
  bdd_handle up_to_down;    // from Sup with the signal still 0 into Sdown
};

restriction_pieces restriction_pieces_of(const csc_state_vars &vars, bdd_handle x, bdd_handle y,
                                         bdd_handle reachable, const partition_sets &p) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  restriction_pieces pieces{};
  pieces.same_present = bdd_equivalence(mgr, x, y);
  tc_and_in(&pieces.same_present, reachable);
  pieces.next = csc_rename_vars(reachable, vars.x, vars.y);
  bdd_handle sup_next = csc_rename_vars(p.sup, vars.x, vars.y);
  bdd_handle sdown_next = csc_rename_vars(p.sdown, vars.x, vars.y);
  pieces.down_to_up = bdd_conjunction(mgr, p.sdown, sup_next);
  tc_and_in(&pieces.down_to_up, x);
  pieces.up_to_down = bdd_conjunction(mgr, p.sup, sdown_next);
  tc_minus_in(&pieces.up_to_down, x);
  bdd_free(mgr, sup_next);
  bdd_free(mgr, sdown_next);
  return pieces;
}

void free_pieces(const restriction_pieces &pieces) {
  for (bdd_handle f : {pieces.same_present, pieces.next, pieces.down_to_up, pieces.up_to_down})
    bdd_free(kvn_bdd_mgr, f);
}

// The whole restriction (new reference).
bdd_handle whole_restriction(const restriction_pieces &pieces) {
  bdd_handle restriction = bdd_conjunction(kvn_bdd_mgr, pieces.same_present, pieces.next);
  tc_minus_in(&restriction, pieces.down_to_up);
  tc_minus_in(&restriction, pieces.up_to_down);
  return restriction;
}

// A firing relation (borrowed) within the restriction (new reference).
bdd_handle restricted_firing(bdd_handle firing, const restriction_pieces &pieces) {
  bdd_handle restricted = bdd_conjunction(kvn_bdd_mgr, firing, pieces.same_present);
  tc_and_in(&restricted, pieces.next);
  tc_minus_in(&restricted, pieces.down_to_up);
  tc_minus_in(&restricted, pieces.up_to_down);
  return restricted;
}

}  // namespace

void csc_insert_partition(ts *system, astg_signal *signal, bdd_handle s0, bdd_handle s1, bdd_handle sup,
                          bdd_handle sdown) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  const partition_sets p{s0, s1, sup, sdown};
  check_partition(system, p);
  const std::vector<int> own = tc_event_numbers(signal->events);
  int up = own.front();
  int down = own.back();
  if (system->events[up].type == ASTG_FALLING) std::swap(up, down);
  bdd_handle x = system->sig_x_vars[signal->var_index];
  bdd_handle y = system->sig_y_vars[signal->var_index];
  system->events[up].sig_type = ASTG_INTERNAL;
  system->events[down].sig_type = ASTG_INTERNAL;
  signal->type = ASTG_INTERNAL;

  // The new state space and initial state.
  bdd_handle reachable = tc_minus(s0, x);
  bdd_handle high = bdd_conjunction(mgr, s1, x);
  tc_or_take(&reachable, high);
  tc_or_in(&reachable, sup);
  tc_or_in(&reachable, sdown);
  tc_replace(&system->reachable, reachable);
  bdd_handle initial = tc_inside(system->initial, s1) ? bdd_conjunction(mgr, system->initial, x)
                                                      : tc_minus(system->initial, x);
  tc_replace(&system->initial, initial);

  // The two events of the signal.
  const csc_state_vars vars = csc_state_vars_of(system);
  std::vector<bdd_handle> others_x;
  std::vector<bdd_handle> others_y;
  for (size_t k = 0; k < vars.x.size(); ++k) {
    if (vars.x[k] == x) continue;
    others_x.push_back(vars.x[k]);
    others_y.push_back(vars.y[k]);
  }
  bdd_handle frame = csc_frame_relation(others_x, others_y);
  bdd_handle rise = tc_minus(frame, x);
  tc_and_in(&rise, y);
  tc_and_in(&rise, sup);
  refire(system, up, rise);
  bdd_handle fall = bdd_conjunction(mgr, frame, x);
  tc_minus_in(&fall, y);
  tc_and_in(&fall, sdown);
  refire(system, down, fall);
  bdd_free(mgr, frame);

  // Every other event keeps the signal's value inside the new space.
  const restriction_pieces pieces = restriction_pieces_of(vars, x, y, system->reachable, p);
  bdd_handle restriction = csc_insert_whole_restriction ? whole_restriction(pieces) : nullptr;
  for (int e = 0; e < system->n_events; ++e) {
    if (e == up || e == down || system->firing[e] == nullptr) continue;
    refire(system, e,
           restriction != nullptr ? bdd_conjunction(mgr, system->firing[e], restriction)
                                  : restricted_firing(system->firing[e], pieces));
  }
  if (restriction != nullptr) bdd_free(mgr, restriction);
  free_pieces(pieces);

  // A signal that never rises (falls) loses that event; a deletion moves
  // the last event into the freed index, so the falling one is found anew.
  if (tc_is_zero(sup)) ts_delete_event(system, up);
  if (tc_is_zero(sdown)) {
    const int falling = signal_event(system, signal, ASTG_FALLING);
    if (falling >= 0) ts_delete_event(system, falling);
  }
}

void csc_insert_signal(CSC_REG *block, astg_signal *signal) {
  if (block->s0 == nullptr) csc_reg_ensure_sets(block);
  csc_insert_partition(block->system, signal, block->s0, block->s1, block->sup, block->sdown);
}
