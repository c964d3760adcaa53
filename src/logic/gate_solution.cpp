// The gate solution record: one candidate gate of a non-input signal, its
// constructor and destructor, the (set, reset) order that unifies lists of
// solutions, the quality order that ranks them, and the fixed order of BDD
// functions that stands in for handle addresses.
//
// Choice: the last key of the quality order is the record's creation serial
// (not its address), so equal-quality solutions keep the order in which
// they were made on every run.
//
// Exports: gate_solution_new, gate_solution_free, gate_solution_compare,
// gate_solution_rank_compare, syn_compare_addresses, syn_free_trigger_entry.
#include "logic/logic_int.h"

namespace {

long next_serial = 0;

int sign_of(long difference) { return difference < 0 ? -1 : (difference > 0 ? 1 : 0); }

// The weighted size of the quality order.
int weighted_size(const gate_solution *solution) {
  int w = solution->transistors;
  if (solution->memory) w += solution->output_inverter ? 2 : 4;
  return w;
}

// The order position of f's top variable; constants after every variable.
int top_position(bdd_handle f) {
  const int position = bdd_if_position(kvn_bdd_mgr, f);
  return position < 0 ? bdd_var_count(kvn_bdd_mgr) : position;
}

}  // namespace

gate_solution *gate_solution_new(ts *system, astg_signal *signal, bdd_handle set, bdd_handle reset,
                                 int output_inverter) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  gate_solution *solution = ALLOC(gate_solution, 1);
  solution->system = system;
  solution->signal = signal;
  solution->set = bdd_retain(mgr, set);
  bdd_handle complement = bdd_negation(mgr, set);
  solution->reset = bdd_retain(mgr, reset == nullptr ? complement : reset);
  solution->memory = solution->reset != complement ? 1 : 0;
  bdd_free(mgr, complement);
  solution->output_inverter = output_inverter;
  solution->self_dependent = 0;
  solution->transistors = solution->n_transistors = solution->p_transistors = solution->inverters = 0;
  solution->set_triggers = lsCreate();
  solution->reset_triggers = lsCreate();
  solution->rise_delay = solution->fall_delay = solution->max_delay = 0.0;
  solution->timed_states = nullptr;
  solution->conc_reductions = lsCreate();
  solution->conc_assumptions = lsCreate();
  solution->early_enabling = lsCreate();
  solution->serial = next_serial++;
  return solution;
}

void syn_free_trigger_entry(void *item) {
  gate_trigger_entry *entry = static_cast<gate_trigger_entry *>(item);
  lsDestroy(entry->triggers, nullptr);
  FREE(entry);
}

void gate_solution_free(void *item) {
  gate_solution *solution = static_cast<gate_solution *>(item);
  bdd_mgr *mgr = kvn_bdd_mgr;
  bdd_free(mgr, solution->set);
  bdd_free(mgr, solution->reset);
  bdd_free(mgr, solution->timed_states);
  lsDestroy(solution->set_triggers, syn_free_trigger_entry);
  lsDestroy(solution->reset_triggers, syn_free_trigger_entry);
  for (lsList list : {solution->conc_reductions, solution->conc_assumptions, solution->early_enabling})
    if (list != nullptr) lsDestroy(list, nullptr);
  FREE(solution);
}

int gate_solution_compare(lsGeneric a, lsGeneric b) {
  const gate_solution *first = static_cast<const gate_solution *>(a);
  const gate_solution *second = static_cast<const gate_solution *>(b);
  const int by_set = syn_compare_addresses(first->set, second->set);
  if (by_set != 0) return by_set;
  return syn_compare_addresses(first->reset, second->reset);
}

int gate_solution_rank_compare(lsGeneric a, lsGeneric b) {
  const gate_solution *first = static_cast<const gate_solution *>(a);
  const gate_solution *second = static_cast<const gate_solution *>(b);
  const int w1 = weighted_size(first), w2 = weighted_size(second);
  if (w1 != w2) return sign_of(w1 - w2);
  if (first->transistors != second->transistors) return sign_of(first->transistors - second->transistors);
  const int v1 = w1 + 2 * first->inverters, v2 = w2 + 2 * second->inverters;
  if (v1 != v2) return sign_of(v1 - v2);
  if (first->output_inverter != second->output_inverter) return first->output_inverter ? 1 : -1;
  return sign_of(first->serial - second->serial);
}

int syn_compare_addresses(lsGeneric a, lsGeneric b) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  bdd_handle f = bdd_retain(mgr, static_cast<bdd_handle>(a));
  bdd_handle g = bdd_retain(mgr, static_cast<bdd_handle>(b));
  // Two different functions with the same top variable differ in their
  // then-branches or, those being equal, in their else-branches: the walk
  // follows one path down to the first difference.
  int result = 0;
  while (f != g) {
    const int pf = top_position(f), pg = top_position(g);
    if (pf != pg) {
      result = pf < pg ? -1 : 1;
      break;
    }
    if (bdd_kind(mgr, f) == 1 || bdd_kind(mgr, f) == 2) {
      result = f == bdd_const_zero(mgr) ? -1 : 1;
      break;
    }
    bdd_handle f_then = bdd_then(mgr, f), g_then = bdd_then(mgr, g);
    const bool then_equal = f_then == g_then;
    if (then_equal) {
      bdd_free(mgr, f_then);
      bdd_free(mgr, g_then);
      f_then = bdd_else(mgr, f);
      g_then = bdd_else(mgr, g);
    }
    bdd_free(mgr, f);
    bdd_free(mgr, g);
    f = f_then;
    g = g_then;
  }
  bdd_free(mgr, f);
  bdd_free(mgr, g);
  return result;
}
