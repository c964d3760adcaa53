// The decomposition solution record: one candidate implementation of a
// non-input signal in the decomposition flow, its constructor and
// destructor, its printed form, the ordering of the input functions of
// symmetric pins, and the five orders in which lists of solutions are
// sorted (identity, filter, rank, inputs, functions).
//
// Choices: where an order would follow addresses it uses fixed keys
// instead, so that lists come out the same on every run: signals compare by
// state-variable index (then name), gate classes by the order in which the
// orders first meet them, BDD handles by the fixed order of functions
// (syn_compare_addresses) and records by creation serial. The pins of a
// symmetry group are found by the position of their pin variable among the
// signature's variables (for combinational classes input j is field j, for
// memory classes with internal feedback field j + 1).
//
// Exports: dec_solution_new, dec_solution_free, dec_solution_input_count,
// dec_solution_valid, dec_print_solution, dec_sort_symmetric_inputs,
// dec_solution_identity_compare, dec_solution_compare,
// dec_solution_rank_compare, dec_solution_inputs_compare,
// dec_function_compare, syn_signal_compare, dec_solutions_in.
#include <cstring>
#include <map>
#include <vector>

#include "gatelib/gatelib.h"
#include "logic/logic_int.h"
#include "shell/shell.h"
#include "stg/stg.h"

namespace {

long next_serial = 0;

// The class order: each class gets the next number the first time an
// order meets it.
long class_key(const gate_class *cls) {
  static std::map<const gate_class *, long> keys;
  if (cls == nullptr) return -1;
  auto found = keys.find(cls);
  if (found != keys.end()) return found->second;
  const long key = static_cast<long>(keys.size());
  keys.emplace(cls, key);
  return key;
}

template <typename T>
int by_value(T a, T b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

// Set first: -1 when only a has the flag, 1 when only b has it.
int flag_first(bool a, bool b) { return a == b ? 0 : (a ? -1 : 1); }

const char *kind_text(int kind) {
  switch (kind) {
    case 0: return "c.g.";
    case 1: return "or";
    case 2: return "m.c.";
    case 3: return "alg.";
    case 4: return "bool.";
    case 5: return "ncl";
    default: return "unknown";
  }
}

// More than one input (or collapsed).
bool several_inputs(const dec_solution *s) { return s->collapsed || dec_solution_input_count(s) > 1; }

// The support variable lists of f and g compared by variable id; at a
// common prefix the longer list comes first.
int compare_supports(bdd_handle f, bdd_handle g) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  std::vector<bdd_handle> sf, sg;
  bdd_support_vars(mgr, f, sf);
  bdd_support_vars(mgr, g, sg);
  const size_t common = std::min(sf.size(), sg.size());
  for (size_t k = 0; k < common; ++k) {
    const int order = by_value(bdd_if_var_id(mgr, sf[k]), bdd_if_var_id(mgr, sg[k]));
    if (order != 0) return order;
  }
  return by_value(sg.size(), sf.size());
}

void print_function(FILE *stream, bdd_handle f) {
  if (f != nullptr) bdd_print_sop(stream, f);
}

// The input positions of one symmetry group of the class.
std::vector<int> group_pins(const gate_class *cls, const sf_word *group, int n) {
  std::vector<int> pins;
  const gate_signature *signature = cls->signature;
  for (int j = 0; j < n; ++j) {
    for (int field = 0; field < signature->count; ++field) {
      if (signature->variables[field] != kvn_bdd_aux_vars[j + 1]) continue;
      const int value = cube_pair(group, field);
      if (value == 1 || value == 2) pins.push_back(j);
    }
  }
  return pins;
}

}  // namespace

int syn_signal_compare(lsGeneric a, lsGeneric b) {
  const astg_signal *first = static_cast<const astg_signal *>(a);
  const astg_signal *second = static_cast<const astg_signal *>(b);
  if (first == second) return 0;
  const int order = by_value(first->var_index, second->var_index);
  if (order != 0) return order;
  return std::strcmp(first->name, second->name);
}

std::vector<dec_solution *> dec_solutions_in(lsList list) { return ls_items<dec_solution>(list); }

int dec_solution_input_count(const dec_solution *solution) {
  if (solution->collapsed || solution->gate_class == nullptr) return 2;
  return solution->gate_class->fanin;
}

dec_solution *dec_solution_new(ts *system, bdd_handle function, gate_class *cls, astg_signal *signal) {
  if (cls != nullptr && cls->fanin > DEC_MAX_INPUTS)
    kvn_internal_error("decomposition gate %s has more than %d inputs", cls->name.c_str(), DEC_MAX_INPUTS);
  dec_solution *solution = ALLOC(dec_solution, 1);
  std::memset(static_cast<void *>(solution), 0, sizeof(dec_solution));
  solution->system = system;
  solution->signal = signal;
  solution->function = bdd_retain(kvn_bdd_mgr, function);
  solution->kind = 6;
  solution->gate_class = cls;
  solution->serial = next_serial++;
  return solution;
}

void dec_solution_free(void *item) {
  dec_solution *solution = static_cast<dec_solution *>(item);
  bdd_mgr *mgr = kvn_bdd_mgr;
  bdd_free(mgr, solution->function);
  const int n = dec_solution_input_count(solution);
  for (int i = 0; i < n; ++i) {
    bdd_free(mgr, solution->inputs[i]);
    bdd_free(mgr, solution->input_regions[i]);
    bdd_free(mgr, solution->input_rise_regions[i]);
    bdd_free(mgr, solution->input_fall_regions[i]);
    if (solution->input_ackers[i] != nullptr) lsDestroy(solution->input_ackers[i], nullptr);
  }
  FREE(solution);
}

int dec_solution_valid(const dec_solution *s) {
  const int n = dec_solution_input_count(s);
  if (n == 1) return 1;
  return s->sip_count >= n && !s->simultaneous_ack && (s->progress || n <= 1) ? 1 : 0;
}

void dec_print_solution(FILE *stream, dec_solution *s) {
  if (s->collapsed) {
    std::fprintf(stream, "\nCollapsed solution (A = %5.1f, decomp = ", s->area);
  } else {
    const char *name = s->gate_class != nullptr ? s->gate_class->name.c_str() : "";
    std::fprintf(stream, "\nSolution for gate %s (A = %5.1f, sip = %d, decomp = ", name, s->area, s->sip_count);
  }
  std::fprintf(stream, "%s)\n", kind_text(s->kind));
  std::fprintf(stream, "Equation %s = ", s->signal->name);
  print_function(stream, s->function);
  std::fputs("\n", stream);
  std::fprintf(stream, "(Non-impl. area = %5.1f,  Non-map area = %5.1f,  progress = %d,  sim. ack = %d)\n",
               s->non_impl_area, s->non_map_area, s->progress, s->simultaneous_ack);
  const int n = dec_solution_input_count(s);
  for (int i = 0; i < n; ++i) {
    std::fprintf(stream, "F(%d) (%d lits, A = %5.1f, sip=%d, imp=%d, ack=%d, cost_ack = %d) = ", i,
                 s->input_literals[i], s->input_areas[i], s->input_sip[i], s->input_implementable[i],
                 s->input_ack_counts[i], s->input_ack_costs[i]);
    print_function(stream, s->inputs[i]);
    std::fputs("\n", stream);
    if (s->input_matches[i] != nullptr) {
      std::fprintf(stream, "Matched gate = %s, ", s->input_matches[i]->name.c_str());
    } else {
      std::fputs("No matched gate, ", stream);
    }
    if (s->input_ackers[i] != nullptr) {
      std::fputs("(delayed:", stream);
      lsCursor gen;
      astg_signal *acker;
      lsForeachItem(s->input_ackers[i], gen, acker) std::fprintf(stream, " %s", acker->name);
      std::fputs(")", stream);
    }
    std::fputs("\n", stream);
  }
}

void dec_sort_symmetric_inputs(dec_solution *s) {
  if (s->collapsed || s->gate_class == nullptr) return;
  const gate_class *cls = s->gate_class;
  const int n = cls->fanin;
  if (n <= 1 || cls->signature == nullptr || cls->signature->symmetry_classes == nullptr) return;
  const sf_family groups = cls->signature->symmetry_classes;
  for (int g = 0; g < groups->count; ++g) {
    const std::vector<int> pins = group_pins(cls, sf_get(groups, g), n);
    bool swapped = pins.size() > 1;
    while (swapped) {
      swapped = false;
      for (size_t k = 0; k + 1 < pins.size(); ++k) {
        bdd_handle &first = s->inputs[pins[k]];
        bdd_handle &second = s->inputs[pins[k + 1]];
        if (dec_function_compare(first, second) > 0) {
          std::swap(first, second);
          swapped = true;
        }
      }
    }
  }
}

int dec_solution_identity_compare(lsGeneric a, lsGeneric b) {
  const dec_solution *s = static_cast<const dec_solution *>(a);
  const dec_solution *t = static_cast<const dec_solution *>(b);
  int order = syn_signal_compare(s->signal, t->signal);
  if (order != 0) return order;
  order = flag_first(!s->collapsed, !t->collapsed);
  if (order != 0) return order;
  if (s->collapsed) {
    order = syn_compare_addresses(s->inputs[0], t->inputs[0]);
    return order != 0 ? order : syn_compare_addresses(s->inputs[1], t->inputs[1]);
  }
  order = by_value(class_key(s->gate_class), class_key(t->gate_class));
  if (order != 0) return order;
  const int n = dec_solution_input_count(s);
  if (n == 0) return 0;
  order = syn_compare_addresses(s->inputs[0], t->inputs[0]);
  if (order != 0 || n == 1) return order;
  return syn_compare_addresses(s->inputs[1], t->inputs[1]);
}

int dec_solution_compare(lsGeneric a, lsGeneric b) {
  const dec_solution *s = static_cast<const dec_solution *>(a);
  const dec_solution *t = static_cast<const dec_solution *>(b);
  const bool neither_implementable = !s->implementable && !t->implementable;
  int order = flag_first(s->progress, t->progress);
  if (order == 0) order = flag_first(s->implementable, t->implementable);
  if (order == 0 && neither_implementable) order = flag_first(several_inputs(s), several_inputs(t));
  if (order == 0) order = by_value(s->non_impl_area, t->non_impl_area);
  if (order == 0 && neither_implementable) order = by_value(s->max_non_impl_input_area, t->max_non_impl_input_area);
  if (order == 0) order = by_value(s->area, t->area);
  if (order == 0) order = flag_first(!s->collapsed, !t->collapsed);
  if (order == 0) order = by_value(s->kind, t->kind);
  return order;
}

int dec_solution_rank_compare(lsGeneric a, lsGeneric b) {
  const dec_solution *s = static_cast<const dec_solution *>(a);
  const dec_solution *t = static_cast<const dec_solution *>(b);
  const bool neither_implementable = !s->implementable && !t->implementable;
  int order = flag_first(dec_solution_valid(s), dec_solution_valid(t));
  if (order == 0 && kvn_opts.mc) order = by_value(s->max_input_area, t->max_input_area);
  if (order == 0) order = flag_first(s->implementable, t->implementable);
  if (order == 0 && neither_implementable) order = flag_first(s->mappable, t->mappable);
  if (order == 0 && neither_implementable) order = flag_first(several_inputs(s), several_inputs(t));
  if (order == 0) order = by_value(s->non_impl_area, t->non_impl_area);
  if (order == 0) order = by_value(s->non_map_area, t->non_map_area);
  if (order == 0) order = by_value(s->max_ack_cost, t->max_ack_cost);
  if (order == 0) order = by_value(s->max_ack_count, t->max_ack_count);
  if (order == 0 && neither_implementable) order = by_value(s->max_non_impl_input_area, t->max_non_impl_input_area);
  if (order == 0) order = by_value(s->area, t->area);
  if (order == 0) order = flag_first(!s->collapsed, !t->collapsed);
  if (order == 0) order = by_value(s->kind, t->kind);
  if (order == 0) order = dec_solution_inputs_compare(a, b);
  return order;
}

int dec_solution_inputs_compare(lsGeneric a, lsGeneric b) {
  const dec_solution *s = static_cast<const dec_solution *>(a);
  const dec_solution *t = static_cast<const dec_solution *>(b);
  const int n = dec_solution_input_count(s);
  int order = by_value(n, dec_solution_input_count(t));
  for (int i = 0; order == 0 && i < n; ++i) order = compare_supports(s->inputs[i], t->inputs[i]);
  if (order == 0) order = by_value(s->serial, t->serial);
  return order;
}

int dec_function_compare(bdd_handle f, bdd_handle g) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  int f_literals, f_support, g_literals, g_support;
  bdd_literals_count_fast(mgr, f, &f_literals, &f_support);
  bdd_literals_count_fast(mgr, g, &g_literals, &g_support);
  int order = by_value(f_literals, g_literals);
  if (order == 0) order = by_value(f_support, g_support);
  if (order == 0) order = compare_supports(f, g);
  if (order == 0) order = syn_compare_addresses(f, g);
  return order;
}
