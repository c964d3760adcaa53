// Symbolic traversal: the reachable markings of the STG by a breadth-first
// frontier fixpoint over the reduced copy of the net (window-3 reordering
// every -reord iterations, a capacity check of every frontier), expanded
// back through the recorded reductions; state-graph input is numbered
// breadth-first and encoded in state variables instead.
//
// Exports: kvn_traverse, kvn_initial_marking, state_code_cube,
// kvn_count_states, kvn_count_states_exact, kvn_format_states,
// kvn_reachable_states, kvn_reachable_states_exp2, kvn_traverse_iterations.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "shell/shell.h"
#include "ts/ts_int.h"

double kvn_reachable_states = 0.0;
int kvn_reachable_states_exp2 = 0;
int kvn_traverse_iterations = 0;

// ---------------------------------------------------------------- counting

kvn_states_count kvn_count_states_exact(bdd_mgr *mgr, bdd_handle f, int n_vars) {
  long double fraction = bdd_sat_fraction(mgr, f);
  if (fraction == 0.0L) return {0.0, 0};
  int exponent = 0;
  long double mantissa = std::frexp(fraction, &exponent);  // fraction = mantissa * 2^exponent
  long total = static_cast<long>(exponent) + n_vars;
  // Whole counts below 2^DBL_MAX_EXP are written as the plain double.
  if (total <= DBL_MAX_EXP) {
    return {static_cast<double>(std::ldexp(mantissa, static_cast<int>(total))), 0};
  }
  return {static_cast<double>(mantissa), static_cast<int>(total)};
}

double kvn_count_states(astg *stg) {
  kvn_states_count count = kvn_count_states_exact(kvn_bdd_mgr, stg->reachable, stg->n_marking_vars);
  return std::ldexp(count.mantissa, count.exp2);
}

std::string kvn_format_states(double mantissa, int exp2) {
  char text[DBL_MAX_10_EXP + 32];  // "%.0f" of any finite double fits
  if (exp2 == 0) {
    std::snprintf(text, sizeof text, "%.0f", mantissa);
    return text;
  }
  // mantissa * 2^exp2 = m10 * 10^e10.
  double log10_value = std::log10(mantissa) + exp2 * std::log10(2.0);
  double e10 = std::floor(log10_value);
  double m10 = std::pow(10.0, log10_value - e10);
  if (m10 >= 9.9999995) {
    m10 /= 10.0;
    e10 += 1.0;
  }
  std::snprintf(text, sizeof text, "%.6fe+%.0f", m10, e10);
  return text;
}

// Sets the global count from the STG's reachable set.
static void set_reachable_states(astg *stg) {
  kvn_states_count count = kvn_count_states_exact(kvn_bdd_mgr, stg->reachable, stg->n_marking_vars);
  kvn_reachable_states = count.mantissa;
  kvn_reachable_states_exp2 = count.exp2;
}

// ---------------------------------------------------------------- cubes

bdd_handle state_code_cube(int count, int code, bdd_handle *vars) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  bdd_handle cube = bdd_const_one(mgr);
  for (int i = 0; i < count; ++i) {
    if (i < 31 && ((code >> i) & 1)) {
      ts_and_in(mgr, &cube, vars[i]);
    } else {
      ts_and_take(mgr, &cube, bdd_negation(mgr, vars[i]));
    }
  }
  return cube;
}

astg *kvn_initial_marking(astg *stg) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  // The cubes of the places are conjoined from the bottom of the variable
  // order up, so that each conjunction only adds nodes on top (linear time
  // instead of quadratic for big nets); the conjunction itself does not
  // depend on the order. Every place's cube is made first, in list order,
  // so that a marking above a capacity stops the run as it would in order.
  std::vector<std::pair<int, bdd_handle>> cubes;
  lsCursor gen;
  pn_place *place;
  lsForeachItem(pn_get_places(stg->net), gen, place) {
    astg_place_info *info = ts_place_info(place);
    int top = info->n_bits > 0 ? bdd_if_position(mgr, info->x_bits[0]) : -1;
    for (int i = 1; i < info->n_bits; ++i) top = std::min(top, bdd_if_position(mgr, info->x_bits[i]));
    cubes.emplace_back(top, place_marking_cube(place, info->tokens));
  }
  std::stable_sort(cubes.begin(), cubes.end(),
                   [](const auto &a, const auto &b) { return a.first > b.first; });
  bdd_handle initial = bdd_const_one(mgr);
  for (const auto &entry : cubes) ts_and_take(mgr, &initial, entry.second);
  ts_replace(mgr, &stg->initial, initial);
  return stg;
}

// ---------------------------------------------------------------- state graphs

static void traverse_state_graph(astg *stg) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  kvn_log(1, "Encoding the state graph ...");
  // A state graph without an initial state has no state to start from: the
  // same refusal as an STG whose initial marking is empty.
  if (stg->initial_state == nullptr) kvn_fatal("The stg has an empty initial marking");

  lsCursor gen;
  pn_place *place;
  lsForeachItem(pn_get_places(stg->net), gen, place) ts_place_info(place)->state_number = -2;
  int n_states = 0;
  std::deque<pn_place *> queue;
  ts_place_info(stg->initial_state)->state_number = n_states++;
  queue.push_back(stg->initial_state);
  while (!queue.empty()) {
    pn_place *state = queue.front();
    queue.pop_front();
    lsCursor out_gen;
    pn_edge *out_edge;
    lsForeachItem(pn_get_out_edges_of_place(state), out_gen, out_edge) {
      lsCursor next_gen;
      pn_edge *next_edge;
      lsForeachItem(pn_get_out_edges_of_trans(pn_e_dest_trans(out_edge)), next_gen, next_edge) {
        pn_place *successor = pn_e_dest_place(next_edge);
        if (ts_place_info(successor)->state_number != -2) continue;
        ts_place_info(successor)->state_number = n_states++;
        queue.push_back(successor);
      }
    }
  }
  stg->n_states = n_states;

  kvn_encode_places(stg);
  kvn_reachable_states = n_states;
  kvn_reachable_states_exp2 = 0;
  bdd_handle reachable = bdd_const_zero(mgr);
  lsForeachItem(pn_get_places(stg->net), gen, place) {
    astg_place_info *info = ts_place_info(place);
    if (info->state_number < 0) {
      ts_replace(mgr, &info->state_code_x, bdd_const_zero(mgr));
      ts_replace(mgr, &info->state_code_y, bdd_const_zero(mgr));
      continue;
    }
    ts_replace(mgr, &info->state_code_x, state_code_cube(stg->n_marking_vars, info->state_number, stg->x_vars));
    ts_replace(mgr, &info->state_code_y, state_code_cube(stg->n_marking_vars, info->state_number, stg->y_vars));
    ts_or_in(mgr, &reachable, info->state_code_x);
  }
  ts_replace(mgr, &stg->reachable, reachable);
  ts_replace(mgr, &stg->initial,
             state_code_cube(stg->n_marking_vars, ts_place_info(stg->initial_state)->state_number, stg->x_vars));
}

// ---------------------------------------------------------------- STGs

// The boundedness error for a place of the reduced copy: names the
// unreduced place it stands for; exit status 1.
[[noreturn]] static void boundedness_error(pn_place *place) {
  astg_place_info *info = ts_place_info(place);
  pn_place *shown = info->origin != nullptr ? info->origin : place;
  kvn_fatal_prefix();
  std::fprintf(stderr, "(Boundedness): marking exceeds the capacity for place ");
  astg_print_place(stderr, shown);
  std::fprintf(stderr, "\n");
  if (info->value_place) std::fprintf(stderr, "    (possibly produced by inconsistent encoding of the STG)\n");
  std::fflush(stderr);
  util_exit(1);
}

// The union of the overflow sets of the copy's places (new reference): one
// intersection test per iteration instead of one per place.
static bdd_handle any_overflow(astg *copy) {
  bdd_handle any = bdd_const_zero(kvn_bdd_mgr);
  lsCursor gen;
  pn_place *place;
  lsForeachItem(pn_get_places(copy->net), gen, place) {
    bdd_handle overflow = ts_place_info(place)->overflow;
    if (overflow != nullptr) ts_or_in(kvn_bdd_mgr, &any, overflow);
  }
  return any;
}

// Stops with the boundedness error when the frontier holds a marking from
// which some transition overflows a place: the first such place in list
// order is named.
static void check_capacity(astg *copy, bdd_handle frontier, bdd_handle any) {
  if (!ts_intersects(kvn_bdd_mgr, frontier, any)) return;
  lsCursor gen;
  pn_place *place;
  lsForeachItem(pn_get_places(copy->net), gen, place) {
    bdd_handle overflow = ts_place_info(place)->overflow;
    if (overflow == nullptr || overflow == bdd_const_zero(kvn_bdd_mgr)) continue;
    if (ts_intersects(kvn_bdd_mgr, frontier, overflow)) boundedness_error(place);
  }
}

// The frontier fixpoint on the reduced copy; returns the reached set (a new
// reference).
static bdd_handle reach(astg *copy, int check) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  bdd_handle from = bdd_retain(mgr, copy->initial);
  bdd_handle seen = bdd_retain(mgr, copy->initial);
  int period = kvn_opts.reord > 0 ? kvn_opts.reord : 1;
  bdd_handle overflow = check ? any_overflow(copy) : nullptr;
  int counter = 0;
  for (;;) {
    ++counter;
    if (kvn_opts.debug >= 2) {
      kvn_states_count count = kvn_count_states_exact(mgr, seen, copy->n_marking_vars);
      kvn_log(2, "Iter. %3d: size(From,Reached) = (%5d,%5d)  Reachable states = %7s", counter,
              ts_node_count(mgr, from), ts_node_count(mgr, seen),
              kvn_format_states(count.mantissa, count.exp2).c_str());
    }
    if (counter % period == 0) kvn_bdd_reorder(mgr, 2);
    if (check) check_capacity(copy, from, overflow);
    bdd_handle image = tr_image(mgr, copy->trans_rel, from);
    bdd_handle fresh = kvn_bdd_and_not(mgr, seen, image);
    bdd_free(mgr, image);
    bdd_free(mgr, from);
    if (fresh == bdd_const_zero(mgr)) {
      bdd_free(mgr, fresh);
      break;
    }
    ts_or_in(mgr, &seen, fresh);
    from = fresh;
  }
  bdd_free(mgr, overflow);
  kvn_traverse_iterations = counter;
  return seen;
}

static void traverse_net(astg *stg, int check) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  kvn_encode_places(stg);
  kvn_initial_marking(stg);

  astg *copy = astg_copy_for_reductions(stg);
  lsList records = pn_reduce(copy);
  kvn_initial_marking(copy);
  kvn_build_transition_relation(copy);
  copy->n_marking_vars = stg->n_marking_vars - lsLength(records);
  if (copy->initial == bdd_const_zero(mgr)) kvn_fatal("The stg has an empty initial marking");

  kvn_log(1, "Traversing the STG ...");
  bdd_handle seen = reach(copy, check);
  kvn_log(1, "Traversal done.");

  ts_replace(mgr, &stg->reachable, pn_restore_reductions(records, seen));
  bdd_free(mgr, seen);
  lsDestroy(records, nullptr);
  astg_free_reduced_copy(copy);

  set_reachable_states(stg);
  kvn_log(2, "Number of reachable states = %s",
          kvn_format_states(kvn_reachable_states, kvn_reachable_states_exp2).c_str());
  kvn_log(2, "Size of the final BDD: %d", ts_node_count(mgr, stg->reachable));
}

void kvn_traverse(astg *stg, int check) {
  kvn_traverse_iterations = 0;
  if (stg->is_state_graph) {
    traverse_state_graph(stg);
  } else {
    traverse_net(stg, check);
  }
}
