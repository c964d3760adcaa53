// Gate solutions per signal: the collection of a signal's candidate gates
// (each with its output-inverter variant), the next-state function of the
// best one for the noise ordering, the evaluation, ranking, pruning and log
// listing of every signal's list, and the printer of one solution.
//
// Choice: after each signal's listing a named log file is closed and
// reopened for appending (so that what is listed reaches the disk before
// the interactive selection); a log on standard output is flushed instead,
// since closing it would lose every later line.
//
// Exports: syn_gates_for_signal, syn_gates_for_signal_ext,
// syn_list_solutions, syn_print_gate, pair_list_included,
// syn_solution_survives, syn_prune_solutions, syn_print_event_pairs.
#include <set>
#include <string>
#include <vector>

#include "logic/logic_int.h"
#include "shell/shell.h"
#include "ts/ts.h"

namespace {

// Without timing assumptions a signal whose codes need both next values
// has no speed-independent gate: the log says so and 1 is returned.
bool has_csc_conflicts(ts *system, astg_signal *signal) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  // The regions are taken projected onto the signal codes. Two states with the same code but
  // different next values are distinct states, so they can only meet once everything except the
  // code is projected away.
  bdd_handle high = bdd_disjunction(mgr, syn_signal_region(system, signal, syn_region::er, TS_KIND_RISING, true),
                                    syn_signal_region(system, signal, syn_region::qr, TS_KIND_RISING, true));
  bdd_handle low = bdd_disjunction(mgr, syn_signal_region(system, signal, syn_region::er, TS_KIND_FALLING, true),
                                   syn_signal_region(system, signal, syn_region::qr, TS_KIND_FALLING, true));
  const bool conflicts = syn_meets(high, low);
  // Only the two disjunctions are released. The region handles belong to the signal's region
  // cache, and freeing them here would leave dangling slots.
  bdd_free(mgr, high);
  bdd_free(mgr, low);
  if (conflicts && kvn_log_file != nullptr) {
    std::fprintf(kvn_log_file, ">>> Warning: signal %s has CSC conflicts.\n", signal->name);
    std::fputs("    (no speed-independent implementation generated)\n\n", kvn_log_file);
  }
  return conflicts;
}

// Steps shared by the collection and its _ext form: the candidates of the
// signal, unified, each followed by its output-inverter variant, appended
// to `into`. False (nothing appended) when the signal has CSC conflicts.
bool collect_gates(ts *system, astg_signal *signal, int monotonic, lsList into) {
  // With timing assumptions the check is skipped, since the timed search below may still find
  // gates for such a signal.
  if (!kvn_opts.topt && has_csc_conflicts(system, signal)) return false;
  lsList found = lsCreate();
  syn_complex_gate_solutions(system, signal, found);
  if (kvn_opts.topt) syn_timed_complex_gate_solutions(system, signal, found);
  if (kvn_opts.gc) syn_gc_solutions(system, signal, found, monotonic);
  // Sorting by the same comparison brings equal candidates together before repeats are dropped.
  lsSortItems(found, gate_solution_compare);
  lsDropRepeats(found, gate_solution_compare, gate_solution_free);
  gate_solution *solution;
  // Each solution moves from `found` to `into` and its ownership goes with it, so `found` is empty
  // when destroyed and needs no free function.
  while (lsDelBegin(found, reinterpret_cast<lsGeneric *>(&solution)) == LS_OK) {
    lsNewEnd(into, solution, LS_NH);
    // The variant swaps the two functions: the reset becomes the set of the inner gate and the
    // inverter restores the polarity. Code that wants the signal's own set and reset has to swap
    // them back when output_inverter is on.
    lsNewEnd(into, gate_solution_new(system, signal, solution->reset, solution->set, 1), LS_NH);
  }
  lsDestroy(found, nullptr);
  return true;
}

// ---------------------------------------------------------------- pruning

bool assumptions_missing(const gate_solution *solution) {
  // A null list means the assumptions could not be calculated, while an empty one means none are
  // needed.
  return solution->conc_reductions == nullptr || solution->conc_assumptions == nullptr ||
         solution->early_enabling == nullptr;
}

}  // namespace

// Tells whether s stays in the list when compared with r. The first rule that applies decides, so
// their order matters, and the relation is not symmetric. If no rule speaks for s, r is at least
// as good in all the measures compared and s is dropped.
bool syn_solution_survives(gate_solution *r, gate_solution *s) {
  // A gate without memory is kept against a gate with memory that ranks behind it, even when it
  // exceeds the cost limits of the next rule.
  if (r->memory && !s->memory && gate_solution_rank_compare(r, s) > 0) return true;
  // With r at 10 transistors, an s with 16 is dropped at once (16 > 15), while one with 15 goes on
  // to the later rules. This comes before the assumption checks, so a much costlier s goes even if
  // it assumes less.
  if (s->transistors > 1.5 * r->transistors || s->max_delay > 1.5 * r->max_delay) return false;
  // Here s is clearly faster: delays of 2.3 for r and 2.0 for s keep s, because 2.3 > 2.2.
  if (r->max_delay > 1.1 * s->max_delay) return true;
  if (r->self_dependent && !s->self_dependent) return true;
  // Must precede the inclusion tests, which walk all three lists of both solutions.
  if (assumptions_missing(r) || assumptions_missing(s)) return true;
  // If r relies on a pair that s does not list, s may work where r would not, so it stays.
  if (!pair_list_included(r->conc_reductions, s->conc_reductions) ||
      !pair_list_included(r->conc_assumptions, s->conc_assumptions) ||
      !pair_list_included(r->early_enabling, s->early_enabling))
    return true;
  if (r->transistors > s->transistors) return true;
  // An inverter counts as two transistors. An r with 10 transistors and 2 inverters weighs 14, so
  // an s with 12 and none is kept.
  if (r->transistors + 2 * r->inverters > s->transistors + 2 * s->inverters) return true;
  if (r->p_transistors > s->p_transistors) return true;
  // Last exception: an inverted r without memory does not displace the memoryless gate whose reset
  // is r's set. The functions are compared by handle.
  return !r->memory && !s->memory && s->reset == r->set && r->output_inverter;
}

// Rotates the list: each head is taken out, compared with all the others still present, and
// appended at the end. From A, B, C where A eliminates only B, the list goes to C, A and then back
// to A, C, so survivors keep their ranked order.
void syn_prune_solutions(lsList list) {
  std::set<const gate_solution *> visited;
  gate_solution *r;
  while (lsDelBegin(list, reinterpret_cast<lsGeneric *>(&r)) == LS_OK) {
    // A head seen before means that every survivor has had its turn. It goes back to the front,
    // which completes the rotation. The set may still hold pointers to freed solutions, but they
    // are only compared by address.
    if (visited.count(r) > 0) {
      lsNewBegin(list, r, LS_NH);
      break;
    }
    visited.insert(r);
    lsCursor gen = lsStart(list);
    gate_solution *s;
    while (lsNext(gen, reinterpret_cast<lsGeneric *>(&s), LS_NH) == LS_OK) {
      if (syn_solution_survives(r, s)) continue;
      // Removes the item the cursor has just passed, which is s, so the walk can go on; s itself
      // is freed afterwards.
      lsDelBefore(gen, nullptr);
      gate_solution_free(s);
    }
    lsFinish(gen);
    lsNewEnd(list, r, LS_NH);
  }
}

namespace {

// ---------------------------------------------------------------- listing


void print_assumptions(FILE *stream, ts *system, const gate_solution *solution) {
  // Null and empty differ here: null gives a warning, empty prints nothing.
  if (solution->conc_reductions == nullptr) {
    std::fputs("  > *** Warning: could not calculate concurrency reduction\n", stream);
  } else if (lsLength(solution->conc_reductions) > 0) {
    syn_print_event_pairs(stream, system, "  > Concurrency reduction:", solution->conc_reductions, "==>");
  }
  if (solution->conc_assumptions == nullptr) {
    std::fputs("  > *** Warning: could not calculate timing constraints for this solution\n", stream);
  } else if (lsLength(solution->conc_assumptions) > 0) {
    syn_print_event_pairs(stream, system, "  > Timing assumptions (concurrency):", solution->conc_assumptions, "<");
  }
  if (solution->early_enabling != nullptr && lsLength(solution->early_enabling) > 0)
    syn_print_event_pairs(stream, system, "  > Timing assumptions (early enabling):", solution->early_enabling, "<");
  // Concurrency reductions do not count here, so a gate can show them and still be reported as
  // speed independent.
  if (solution->conc_assumptions != nullptr && solution->early_enabling != nullptr &&
      lsLength(solution->conc_assumptions) == 0 && lsLength(solution->early_enabling) == 0)
    std::fputs("  > Speed independent (no timing assumptions)\n", stream);
}

void list_signal(FILE *stream, ts *system, astg_signal *signal) {
  const size_t length = std::string(signal->name).size();
  // The title is 21 characters plus the name: for a name of 3 letters the rule is 22 + 2 = 24
  // long. The test on the length keeps the unsigned subtraction from wrapping on an empty name.
  const std::string rule(22 + (length > 1 ? length - 1 : 0), '=');
  std::fprintf(stream, "%s\n# Gates for signal %s #\n%s\n\n", rule.c_str(), signal->name, rule.c_str());
  int number = 1;
  lsCursor gen;
  gate_solution *solution;
  lsForeachItem(signal->gate_solutions, gen, solution) {
    // This number is what the user later types at the selection prompt, which counts from the head
    // of the same list. The list must not be reordered or pruned between the two steps.
    if (kvn_opts.selckt) std::fprintf(stream, "[Solution %d]\n", number);
    syn_print_gate(stream, solution);
    print_assumptions(stream, system, solution);
    std::fputs("\n", stream);
    ++number;
  }
}

// Hands what is listed to the file: a named log is closed and reopened for
// appending, a log on standard output is flushed.
void flush_log() {
  const char *name = kvn_opts.log_stdout ? nullptr : kvn_opts.log_name.c_str();
  // For a named log the old stream is gone after this call, so a copy of kvn_log_file must not be
  // kept across it.
  kvn_close_output(kvn_log_file, name == nullptr ? "standard output" : name);
  if (name == nullptr) return;
  kvn_log_file = kvn_open_append(name);
  if (kvn_log_file == nullptr) kvn_fatal("when appening to the log file %s", name);
}

void print_triggers(FILE *stream, ts *system, const char *title, lsList entries) {
  if (lsLength(entries) == 0) return;
  std::fputs(title, stream);
  lsCursor gen;
  gate_trigger_entry *entry;
  lsForeachItem(entries, gen, entry) {
    const int count = lsLength(entry->triggers);
    // Entries without triggers are skipped; the title and the newline are still printed if all are
    // empty.
    if (count == 0) continue;
    std::fputs("   ", stream);
    if (count > 1) std::fputs("(", stream);
    bool first = true;
    lsCursor inner;
    lsGeneric item;
    lsForeachItem(entry->triggers, inner, item) {
      if (!first) std::fputs(",", stream);
      print_event_annotated(stream, system, static_cast<int>(st_key_int(item)));
      first = false;
    }
    if (count > 1) std::fputs(")", stream);
    std::fputs(" -> ", stream);
    print_event_annotated(stream, system, entry->event);
  }
  std::fputs("\n", stream);
}

}  // namespace

// The list is flat, with two consecutive items per pair: 3, 7, 5, 2 prints events 3 and 7, then 5
// and 2. Title and newline appear even for an empty list, so callers check the length first.
void syn_print_event_pairs(FILE *stream, ts *system, const char *title, lsList pairs, const char *separator) {
  std::fputs(title, stream);
  std::vector<int> events;
  lsCursor gen;
  lsGeneric item;
  lsForeachItem(pairs, gen, item) events.push_back(static_cast<int>(st_key_int(item)));
  // Writing the bound as k + 1 < size avoids unsigned wrap on an empty list and ignores an
  // unpaired last item.
  for (size_t k = 0; k + 1 < events.size(); k += 2) {
    std::fputs("  ", stream);
    print_event_annotated(stream, system, events[k]);
    std::fputs(separator, stream);
    print_event_annotated(stream, system, events[k + 1]);
  }
  std::fputs("\n", stream);
}

// Can be called again for the same signal, as new gates are added to those already there. On a CSC
// conflict the list stays as it was, but it is no longer null.
void syn_gates_for_signal(ts *system, astg_signal *signal, int monotonic) {
  if (signal->gate_solutions == nullptr) signal->gate_solutions = lsCreate();
  if (!collect_gates(system, signal, monotonic, signal->gate_solutions)) return;
  // A second pass is needed because an inverter variant can equal another candidate or a gate from
  // an earlier call. The order left here is not the ranking, which needs the evaluation first.
  lsSortItems(signal->gate_solutions, gate_solution_compare);
  lsDropRepeats(signal->gate_solutions, gate_solution_compare, gate_solution_free);
}

// Works on a private list and leaves the signal's own gates untouched. The result is null on CSC
// conflicts or when no gate is found; otherwise the caller owns the handle and must free it.
bdd_handle syn_gates_for_signal_ext(ts *system, astg_signal *signal, int monotonic) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  lsList solutions = lsCreate();
  bdd_handle next = nullptr;
  if (collect_gates(system, signal, monotonic, solutions) && lsLength(solutions) > 0) {
    lsCursor gen;
    gate_solution *solution;
    // The ranking compares evaluated figures, so every solution is evaluated before the sort.
    lsForeachItem(solutions, gen, solution) gate_solution_evaluate(system, solution, nullptr);
    lsSortItems(solutions, gate_solution_rank_compare);
    lsFirstItem(solutions, reinterpret_cast<lsGeneric *>(&solution), LS_NH);
    // Undoes the swap of the inverter variant to get the signal's own set and reset.
    bdd_handle up = solution->output_inverter ? solution->reset : solution->set;
    bdd_handle down = solution->output_inverter ? solution->set : solution->reset;
    bdd_handle not_down = bdd_negation(mgr, down);
    // Set and reset are complements, so the gate needs no state. The handle is retained because
    // the solution that holds it is freed below.
    if (up == not_down) {
      next = bdd_retain(mgr, up);
    } else {
      // Otherwise the next value is up OR (x AND NOT down). With up and down both 0 the signal
      // keeps its value; with up at 1 it goes to 1.
      bdd_handle held = bdd_conjunction(mgr, system->sig_x_vars[signal->var_index], not_down);
      next = bdd_disjunction(mgr, up, held);
      bdd_free(mgr, held);
    }
    bdd_free(mgr, not_down);
  }
  lsDestroy(solutions, gate_solution_free);
  return next;
}

void syn_list_solutions(ts *system, timing_candidates *candidates) {
  lsCursor gen;
  astg_signal *signal;
  lsForeachItem(system->signals, gen, signal) {
    if (signal->type == ASTG_INPUT) continue;
    if (signal->gate_solutions == nullptr) signal->gate_solutions = lsCreate();
    lsList list = signal->gate_solutions;
    lsCursor inner;
    gate_solution *solution;
    // Evaluation, sorting and pruning run in this order and also with the log off, since the
    // selection takes its gate from the head of this list.
    lsForeachItem(list, inner, solution) gate_solution_evaluate(system, solution, candidates);
    lsSortItems(list, gate_solution_rank_compare);
    syn_prune_solutions(list);
    if (kvn_log_file != nullptr) {
      list_signal(kvn_log_file, system, signal);
      flush_log();
    }
  }
}

// A gate with memory prints both functions, one without memory only its set. With an output
// inverter the equations describe the complemented signal, marked by a prime, and a further line
// derives the real output from it.
void syn_print_gate(FILE *stream, gate_solution *solution) {
  const char *name = solution->signal->name;
  const char *prime = solution->output_inverter ? "'" : "";
  if (solution->memory) {
    std::fprintf(stream, "SET(%s%s)   = ", name, prime);
    bdd_print_sop(stream, solution->set);
    std::fprintf(stream, "\nRESET(%s%s) = ", name, prime);
    bdd_print_sop(stream, solution->reset);
  } else {
    std::fprintf(stream, "%s%s = ", name, prime);
    bdd_print_sop(stream, solution->set);
  }
  std::fputs("\n", stream);
  if (solution->output_inverter) std::fprintf(stream, "[%s] = %s'        (output inverter)\n", name, name);
  if (solution->self_dependent) {
    std::fputs("*** Warning: gate with self-dependencies\n", stream);
    std::fputs("(a pair of inverters probably needed for the feedback)\n", stream);
  }
  print_triggers(stream, solution->system, "  > triggers(SET):  ", solution->set_triggers);
  print_triggers(stream, solution->system, "  > triggers(RESET):", solution->reset_triggers);
  if (solution->transistors > 0)
    std::fprintf(stream, "  > %d transistors (%d n, %d p) + %d inverters\n", solution->transistors,
                 solution->n_transistors, solution->p_transistors, solution->inverters);
  if (solution->max_delay > 0.0)
    std::fprintf(stream, "  > Estimated delay: rising = %.2f, falling = %.2f\n", solution->rise_delay,
                 solution->fall_delay);
}

// Tests whether each pair of `first` occurs in `second`, at any position but with the same order
// inside the pair. An empty `first` is included in anything.
int pair_list_included(lsList first, lsList second) {
  std::vector<long> outer, inner;
  lsCursor gen;
  lsGeneric item;
  lsForeachItem(first, gen, item) outer.push_back(st_key_int(item));
  lsForeachItem(second, gen, item) inner.push_back(st_key_int(item));
  for (size_t i = 0; i + 1 < outer.size(); i += 2) {
    bool found = false;
    // Stepping by two keeps the comparison on pair boundaries: 1, 2 is found in 3, 4, 1, 2 but not
    // in 5, 1, 2, 6.
    for (size_t j = 0; j + 1 < inner.size() && !found; j += 2)
      found = outer[i] == inner[j] && outer[i + 1] == inner[j + 1];
    if (!found) return 0;
  }
  return 1;
}
