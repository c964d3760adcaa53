// Shared fixture of the logic package's tests: a transition system read
// from text and taken along the driver's road up to logic synthesis
// (traversed, built, cleaned, signals encoded, signed, merged, split), the
// test STGs, and the texts written to a stream.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "../ts/ts_system_fixture.h"
#include "logic/logic_int.h"

inline const char *kBufText =
    ".model buf\n.inputs a\n.outputs b\n.graph\na+ b+\nb+ a-\na- b-\nb- a+\n.marking {<b-,a+>}\n.end\n";
inline const char *kAndText =
    ".model and\n.inputs a b\n.outputs c\n.graph\na+ b+\nb+ c+\nc+ a-\na- c-\nc- b-\nb- a+\n"
    ".marking {<b-,a+>}\n.end\n";
// An inverter: b falls after a rises and rises after a falls.
inline const char *kInvText =
    ".model inv\n.inputs a\n.outputs b\n.graph\na+ b-\nb- a-\na- b+\nb+ a+\n.marking {<b+,a+>}\n.end\n";
// A C-element: c rises after both inputs rose and falls after both fell.
inline const char *kCelemText =
    ".model celem\n.inputs a b\n.outputs c\n.graph\na+ c+\nb+ c+\nc+ a- b-\na- c-\nb- c-\nc- a+ b+\n"
    ".marking {<c-,a+> <c-,b+>}\n.end\n";

// The driver's reference reset between phases.
inline void logic_reset_references(ts *system) {
  bdd_reset_refs(kvn_bdd_mgr);
  ts_retain_core_bdds(system);
}

// The ts of the text as the driver hands it to logic synthesis.
inline ts *encoded_ts(const std::string &text) {
  ts_test_mgr();
  ts *system = build_initialized(read_and_traverse(text));
  ts_remove_dead_events(system);
  ts_reencode(system);
  logic_reset_references(system);
  ts_reinitialize(system);
  ts_encode_signals(system);
  ts_reencode(system);
  logic_reset_references(system);
  ts_reinitialize(system);
  if (ts_make_signed(system)) ts_reinitialize(system);
  if (ts_merge_compatible_events(system)) ts_reinitialize(system);
  ts_split_gers(system, 0);
  return system;
}

// The present-state variable of a signal.
inline bdd_handle signal_var(ts *system, astg_signal *signal) { return system->sig_x_vars[signal->var_index]; }

// The items of a list, in order.
template <typename T>
std::vector<T> items_of(lsList list) {
  std::vector<T> out;
  lsCursor gen;
  lsGeneric item;
  lsForeachItem(list, gen, item) out.push_back(reinterpret_cast<T>(item));
  return out;
}

// A file name of the test's own under the test temporary folder: the
// cases run as parallel processes, so the name carries the process id.
inline std::string logic_temp_path(const std::string &name) {
  return testing::TempDir() + name + "." + std::to_string(getpid());
}

// syn_list_solutions (after `before`, when given) with a log file of its
// own name; returns what was written there.
inline std::string listed_log(ts *system, timing_candidates *candidates,
                              const std::function<void()> &before = nullptr) {
  const std::string path = logic_temp_path("kolvane_logic_test.log");
  kvn_opts.log_name = path;
  kvn_opts.log_stdout = false;
  kvn_log_file = kvn_open_write(path.c_str());
  if (before) before();
  syn_list_solutions(system, candidates);
  std::fclose(kvn_log_file);
  kvn_log_file = nullptr;
  std::string text;
  FILE *in = std::fopen(path.c_str(), "r");
  for (int c = std::fgetc(in); c != EOF; c = std::fgetc(in)) text += static_cast<char>(c);
  std::fclose(in);
  std::remove(path.c_str());
  return text;
}

// The ts tests' fixture (options reset, the run's manager, held BDDs) with
// short names for the connectives; their results are held.
class LogicTest : public TsTest {
 protected:
  bdd_handle NOT(bdd_handle f) { return hold(bdd_negation(mgr, f)); }
  bdd_handle AND(bdd_handle f, bdd_handle g) { return hold(bdd_conjunction(mgr, f, g)); }
  bdd_handle OR(bdd_handle f, bdd_handle g) { return hold(bdd_disjunction(mgr, f, g)); }
};

// The solution lists gates_of made, with their signal.
inline std::vector<std::pair<astg_signal *, lsList>> &logic_test_solution_lists() {
  static std::vector<std::pair<astg_signal *, lsList>> lists;
  return lists;
}
// The gate solutions of the lists gates_of made that are still on their
// signal (the STG frees the list only, not the solutions).
inline void logic_test_free_solutions() {
  for (auto &[signal, list] : logic_test_solution_lists()) {
    if (signal->gate_solutions != list) continue;
    lsDestroy(list, gate_solution_free);
    signal->gate_solutions = nullptr;
  }
  logic_test_solution_lists().clear();
}
inline const bool logic_test_frees_solutions = (ts_test_free_extra = logic_test_free_solutions, true);

// A fresh solution list of the signal filled by syn_gates_for_signal.
inline std::vector<gate_solution *> gates_of(ts *system, astg_signal *signal, int monotonic = 0) {
  signal->gate_solutions = lsCreate();
  logic_test_solution_lists().emplace_back(signal, signal->gate_solutions);
  syn_gates_for_signal(system, signal, monotonic);
  return items_of<gate_solution *>(signal->gate_solutions);
}
