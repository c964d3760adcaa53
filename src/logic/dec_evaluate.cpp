// Evaluation, pruning and filtering of decomposition solutions. The full
// evaluation prices every input function of a solution: its literal count
// and area, whether it can become a new signal without losing speed
// independence (through the SIP table of the signal being searched), who
// acknowledges it and at what cost, whether a library gate implements it,
// and sums these into the solution's cost fields; it also flags solutions
// whose inputs can switch at once while the gate listens to both. Pruning
// keeps the best few of a list, filtering drops what is clearly worse than
// the first complete solution; the quick estimate behind the filter prices
// inputs by their literal counts alone.
//
// Choices: the -stm pseudo gate "gate" stands in the input-match slot as a
// class of its own (named "gate", no inputs, no function, no representative
// gate) made by this module, since the library keeps that gate outside its
// classes. Input functions that are constants have no Boolean difference
// (it is taken as empty).
//
// Exports: dec_evaluate_solution, dec_prune_solutions,
// dec_filter_solutions, dec_drop_invalid_solutions, dec_switching_states,
// dec_complex_gate_class.
#include <vector>

#include "gatelib/gatelib.h"
#include "logic/logic_int.h"
#include "shell/shell.h"
#include "stg/stg.h"
#include "ts/ts.h"

namespace {

bool is_literal_or_constant(bdd_handle f) { return bdd_kind(kvn_bdd_mgr, f) != 0; }

// The literal and support limits of an implementable function.
bool within_limits(int literals, int support) { return literals <= kvn_opts.lit && support <= kvn_opts.lut; }

bdd_handle own_variable(const dec_solution *s) { return s->system->sig_x_vars[s->signal->var_index]; }

// Releases what an earlier evaluation left on input i.
void clear_input(dec_solution *s, int i) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  for (bdd_handle *f : {&s->input_regions[i], &s->input_rise_regions[i], &s->input_fall_regions[i]}) {
    bdd_free(mgr, *f);
    *f = nullptr;
  }
  if (s->input_ackers[i] != nullptr) lsDestroy(s->input_ackers[i], nullptr);
  s->input_ackers[i] = nullptr;
  s->input_sip[i] = 0;
  s->input_implementable[i] = 0;
  s->input_matches[i] = nullptr;
  s->input_ack_counts[i] = 0;
  s->input_ack_costs[i] = 0;
  s->input_areas[i] = 0.0f;
}

// Adds a non-implementable input's area to the non-implementable area (and,
// without a matching gate, to the non-mappable area).
void add_non_implementable(dec_solution *s, float area, bool unmatched) {
  s->non_impl_area += area;
  if (unmatched) {
    s->non_map_area += area;
    s->mappable = 0;
  }
  if (area > s->max_non_impl_input_area) s->max_non_impl_input_area = area;
}

// The feedback variable of a speed-independent gate input F: the signal's
// own variable when the gate may read its output, else null.
bdd_handle feedback_of_gate_input(dec_solution *s, int i, bdd_handle projected_reachable) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  bdd_handle f = s->inputs[i];
  bdd_handle own = own_variable(s);
  if (!bdd_depends_on(mgr, f, own)) return nullptr;
  bdd_handle reachable_part = bdd_conjunction(mgr, f, projected_reachable);
  const bool reads_own = bdd_depends_on(mgr, reachable_part, own);
  bdd_free(mgr, reachable_part);
  if (!reads_own) return own;
  bdd_handle high = bdd_cofactor(mgr, f, own);
  bdd_handle not_own = bdd_negation(mgr, own);
  bdd_handle low = bdd_cofactor(mgr, f, not_own);
  bdd_free(mgr, not_own);
  bdd_handle up = bdd_implication_witness(mgr, high, low);
  bdd_handle down = bdd_implication_witness(mgr, low, high);
  const bool unate = up == bdd_const_zero(mgr) || down == bdd_const_zero(mgr);
  bdd_handle changes = bdd_exclusive_or(mgr, high, low);
  const bool clear = unate && !syn_meets(changes, s->input_rise_regions[i]) &&
                     !syn_meets(changes, s->input_fall_regions[i]);
  for (bdd_handle g : {high, low, up, down, changes}) bdd_free(mgr, g);
  return clear ? own : nullptr;
}

// The implementation rule of a speed-independent input: its area, match
// and implementable flag.
void implement_input(dec_solution *s, int i, int literals, int support, bdd_handle feedback) {
  bdd_handle f = s->inputs[i];
  const bool limits = within_limits(literals, support);
  if (is_literal_or_constant(f)) {
    s->input_areas[i] = 0.0f;
    s->input_implementable[i] = 1;
    return;
  }
  if (kvn_opts.gc) {
    s->input_areas[i] = static_cast<float>(dec_ff_delay_estimate_both(kvn_bdd_mgr, f, nullptr));
    if (limits) {
      s->input_implementable[i] = 1;
      return;
    }
  } else {
    s->input_areas[i] = dec_function_area(literals);
    if (kvn_opts.stm && feedback == nullptr) {
      s->input_areas[i] += dec_cost_per_literal / 10.0f;
      s->input_matches[i] = dec_complex_gate_class();
      s->input_implementable[i] = 1;
      return;
    }
    gate_class *match = gatelib_find_matching_gate(f, feedback, 1);
    s->input_matches[i] = match;
    if (match != nullptr && (match->kind == 1 || limits)) {
      s->input_areas[i] = match->area;
      s->input_implementable[i] = 1;
      return;
    }
  }
  // No match: without technology mapping a function within the limits
  // stays a complex gate.
  if (!kvn_opts.tm_on && limits) {
    s->input_implementable[i] = 1;
    return;
  }
  add_non_implementable(s, s->input_areas[i], s->input_matches[i] == nullptr);
}

// Step 2.4: a gate input that would become a new signal.
void evaluate_gate_input(dec_solution *s, int i, int literals, int support, bdd_handle projected_reachable) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  bdd_handle f = s->inputs[i];
  bdd_handle region = bdd_shared_difference(mgr, s->function, f);
  syn_and_take(&region, bdd_retain(mgr, projected_reachable));
  s->input_regions[i] = region;
  int cost = 0;
  s->input_sip[i] = static_cast<unsigned char>(sip_table_lookup(s->system, f, region, s->input_ackers[i], &cost,
                                                                &s->input_rise_regions[i],
                                                                &s->input_fall_regions[i]));
  s->input_ack_costs[i] = cost;
  s->input_ack_counts[i] = static_cast<unsigned char>(lsLength(s->input_ackers[i]));
  if (!s->input_sip[i]) {
    s->input_areas[i] = static_cast<float>(literals);
    if (within_limits(literals, support)) {
      s->input_implementable[i] = 1;
    } else {
      add_non_implementable(s, s->input_areas[i], true);
    }
    return;
  }
  implement_input(s, i, literals, support, feedback_of_gate_input(s, i, projected_reachable));
}

// Step 2 for input i.
void evaluate_input(dec_solution *s, int i, int n, float bound, bdd_handle projected_reachable) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  bdd_handle f = s->inputs[i];
  int literals = 0, support = 0;
  bdd_literals_count_fast(mgr, f, &literals, &support);
  clear_input(s, i);
  s->input_literals[i] = literals == 1 ? 0 : literals;
  s->input_support[i] = support;
  s->input_ackers[i] = lsCreate();
  if (literals <= 1) {
    lsNewEnd(s->input_ackers[i], s->signal, LS_NH);
    s->input_sip[i] = 1;
    s->input_ack_counts[i] = 1;
    s->input_implementable[i] = 1;
  } else if (n == 1 || (s->collapsed && i == 1)) {
    lsNewEnd(s->input_ackers[i], s->signal, LS_NH);
    s->input_sip[i] = 1;
    s->input_ack_counts[i] = 1;
    bdd_handle own = own_variable(s);
    implement_input(s, i, literals, support, bdd_depends_on(mgr, f, own) ? own : nullptr);
  } else {
    evaluate_gate_input(s, i, literals, support, projected_reachable);
  }
  // Tail: a positive acknowledgement cost spoils the input without adding
  // to the non-implementable area.
  if (s->input_ack_costs[i] > 0) s->input_implementable[i] = 0;
  if (s->input_sip[i]) ++s->sip_count;
  if (!s->input_implementable[i]) {
    s->implementable = 0;
    if (s->input_areas[i] >= bound) s->progress = 0;
  }
  if (s->input_ack_counts[i] > s->max_ack_count) s->max_ack_count = s->input_ack_counts[i];
  if (s->input_ack_costs[i] > s->max_ack_cost) s->max_ack_cost = s->input_ack_costs[i];
  s->area += s->input_areas[i];
  if (s->input_areas[i] > s->max_input_area) s->max_input_area = s->input_areas[i];
}

// The Boolean difference of f with respect to the function g (empty for a
// constant g).
bdd_handle difference_by(bdd_handle f, bdd_handle g) {
  const int kind = bdd_kind(kvn_bdd_mgr, g);
  if (kind == 1 || kind == 2) return bdd_const_zero(kvn_bdd_mgr);
  return bdd_difference_by_var(kvn_bdd_mgr, f, g);
}

// Step 3: 1 when two neighbouring inputs can switch in one state while the
// gate's output is sensitive to both.
int simultaneous_acknowledgement(dec_solution *s, int n) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  std::vector<bdd_handle> sensitive, switching;
  int found = 0;
  for (int j = 0; j < n && !found; ++j) {
    sensitive.push_back(difference_by(s->function, s->inputs[j]));
    switching.push_back(dec_switching_states(s->system, s->inputs[j]));
    if (j == 0) continue;
    bdd_handle both = bdd_conjunction(mgr, sensitive[j - 1], sensitive[j]);
    syn_and_take(&both, bdd_conjunction(mgr, switching[j - 1], switching[j]));
    found = both != bdd_const_zero(mgr) ? 1 : 0;
    bdd_free(mgr, both);
  }
  for (bdd_handle f : sensitive) bdd_free(mgr, f);
  for (bdd_handle f : switching) bdd_free(mgr, f);
  return found;
}

// With -gc the one-input and generalized C-element solutions are priced by
// their transistor counts.
void gc_area(dec_solution *s, int n) {
  if (!kvn_opts.gc || s->collapsed) return;
  if (n == 1) {
    s->area = static_cast<float>(dec_ff_delay_estimate_both(kvn_bdd_mgr, s->inputs[0], nullptr));
  } else if (s->gate_class == dec_class_gc && dec_class_gc != nullptr) {
    s->area = static_cast<float>(dec_ff_delay_estimate_both(kvn_bdd_mgr, s->inputs[0], s->inputs[1]));
  }
}

float base_area(const dec_solution *s) { return s->collapsed ? 0.0f : s->gate_class->area; }

// The quick estimate of the filter: areas and limits from literal counts
// alone; the evaluated flag stays clear.
void quick_estimate(dec_solution *s, float bound) {
  const int n = dec_solution_input_count(s);
  s->area = base_area(s);
  s->implementable = 1;
  s->progress = 1;
  s->non_impl_area = 0.0f;
  s->max_non_impl_input_area = 0.0f;
  s->max_input_area = 0.0f;
  for (int i = 0; i < n; ++i) {
    int literals = 0, support = 0;
    bdd_literals_count_fast(kvn_bdd_mgr, s->inputs[i], &literals, &support);
    float area = 0.0f;
    s->input_implementable[i] = 1;
    if (literals > 1) {
      area = kvn_opts.gc ? static_cast<float>(dec_ff_delay_estimate_both(kvn_bdd_mgr, s->inputs[i], nullptr))
                         : dec_function_area(literals);
      if (!within_limits(literals, support)) {
        s->input_implementable[i] = 0;
        s->non_impl_area += area;
        if (area > s->max_non_impl_input_area) s->max_non_impl_input_area = area;
        s->implementable = 0;
        if (area >= bound) s->progress = 0;
      }
    }
    s->input_areas[i] = area;
    s->area += area;
    if (area > s->max_input_area) s->max_input_area = area;
  }
  gc_area(s, n);
}

// Complete: every input can become a signal and no two need acknowledging
// at once.
bool complete(const dec_solution *s) {
  return s->sip_count == dec_solution_input_count(s) && !s->simultaneous_ack;
}

}  // namespace

gate_class *dec_complex_gate_class() {
  static gate_class *pseudo = nullptr;
  if (pseudo == nullptr) {
    pseudo = new gate_class();
    pseudo->name = "gate";
    pseudo->active = 1;
    pseudo->gate = nullptr;
    pseudo->kind = 0;
    pseudo->fanin = pseudo->support = 0;
    pseudo->function = pseudo->feedback_variable = nullptr;
    pseudo->signature = nullptr;
  }
  pseudo->area = kvn_gate_library != nullptr && kvn_gate_library->complex_gate != nullptr
                     ? kvn_gate_library->complex_gate->area
                     : -1.0f;
  return pseudo;
}

bdd_handle dec_switching_states(ts *system, bdd_handle f) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  bdd_handle on = bdd_conjunction(mgr, system->reachable, f);
  bdd_handle off = syn_minus(system->reachable, f);
  bdd_handle leaving_off = ts_pre_image(system, on);
  syn_and_take(&leaving_off, bdd_retain(mgr, off));
  bdd_handle leaving_on = ts_pre_image(system, off);
  syn_and_take(&leaving_on, bdd_retain(mgr, on));
  bdd_free(mgr, on);
  bdd_free(mgr, off);
  syn_or_take(&leaving_off, leaving_on);
  return leaving_off;
}

void dec_evaluate_solution(dec_solution *s, float bound) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  const int n = dec_solution_input_count(s);
  s->evaluated = 1;
  s->area = base_area(s);
  s->implementable = 1;
  s->mappable = 1;
  s->progress = 1;
  s->non_impl_area = s->non_map_area = s->max_input_area = s->max_non_impl_input_area = 0.0f;
  s->sip_count = 0;
  s->max_ack_count = s->max_ack_cost = 0;
  s->simultaneous_ack = 0;
  if (n > 0) {
    bdd_handle projected_reachable = ts_project_signals(s->system, s->system->reachable);
    for (int i = 0; i < n; ++i) evaluate_input(s, i, n, bound, projected_reachable);
    bdd_free(mgr, projected_reachable);
    if (s->max_ack_count <= 1 && s->implementable && !s->collapsed && n >= 2 && s->gate_class != dec_class_c_element)
      s->simultaneous_ack = simultaneous_acknowledgement(s, n);
  }
  gc_area(s, n);
}

void dec_prune_solutions(lsList list, int count, float bound) {
  lsCursor gen;
  dec_solution *s;
  lsForeachItem(list, gen, s) {
    if (!s->evaluated) dec_evaluate_solution(s, bound);
  }
  lsSortItems(list, dec_solution_rank_compare);
  lsGeneric item;
  while (lsLength(list) > (count > 0 ? count : 0) && lsDelEnd(list, &item) == LS_OK) dec_solution_free(item);
}

int dec_filter_solutions(lsList list, float bound) {
  lsCursor gen;
  dec_solution *s;
  lsForeachItem(list, gen, s) {
    if (!s->evaluated) quick_estimate(s, bound);
  }
  lsSortItems(list, dec_solution_compare);
  bool threshold_set = false;
  float threshold = 0.0f;
  int result = 0;
  gen = lsStart(list);
  lsGeneric item;
  while (lsNext(gen, &item, LS_NH) == LS_OK) {
    s = static_cast<dec_solution *>(item);
    if (threshold_set && s->area > threshold) {
      lsDelBefore(gen, &item);
      dec_solution_free(item);
      continue;
    }
    if (!s->evaluated) dec_evaluate_solution(s, bound);
    if (!complete(s)) continue;
    if (!threshold_set) {
      threshold_set = true;
      threshold = 1.25f * s->area;
    }
    if (s->implementable) result = 1;
  }
  lsFinish(gen);
  return result;
}

void dec_drop_invalid_solutions(lsList list) {
  lsCursor gen = lsStart(list);
  lsGeneric item;
  while (lsNext(gen, &item, LS_NH) == LS_OK) {
    if (static_cast<dec_solution *>(item)->implementable) continue;
    lsDelBefore(gen, &item);
    dec_solution_free(item);
  }
  lsFinish(gen);
}
