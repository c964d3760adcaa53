// Shared fixture of the decomposition tests: a fresh gate library, filled
// as one of the two libraries the flows meet (the internal generalized-C-
// element library and the built-in library of -stm) or with classes the
// test adds by hand (name, kind, function over the pin variables $0..$2,
// inputs, area, with a signature of their own); the pin variables, and the
// capture of a run's end.
#pragma once

#include <functional>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "gatelib/gatelib.h"
#include "logic_fixture.h"

// How a call ended: status -1 when it returned, else the exit status; and
// what it wrote on standard error.
// A VME bus controller serving a read or a write cycle, as the bus chooses.
inline const char *kVmeText =
    ".model vme\n.inputs dsr dsw ldtack\n.outputs d lds dtack\n.graph\nchoice dsr+ dsw+\ndsr+ lds+\n"
    "lds+ ldtack+\nldtack+ d+\nd+ dtack+\ndtack+ dsr-\ndsr- d- lds-\nd- dtack-\ndsw+ d+/1\nd+/1 lds+/1\n"
    "lds+/1 ldtack+/1\nldtack+/1 dtack+/1\ndtack+/1 dsw-\ndsw- d-/1\nd-/1 dtack-/1 lds-/1\ndtack- choice\n"
    "dtack-/1 choice\nlds- released\nlds-/1 released\nreleased ldtack-\nldtack- idle\nidle lds+ lds+/1\n"
    ".marking { choice idle }\n.end\n";

struct logic_outcome {
  int status;
  std::string err;
};

struct logic_run_end {
  int status;
};

[[noreturn]] inline void logic_throw_run_end(int status) { throw logic_run_end{status}; }

// Runs `body` with the run's ending turned into a return.
inline logic_outcome logic_run_captured(const std::function<void()> &body) {
  logic_outcome result{-1, ""};
  util_exit_hook = logic_throw_run_end;
  testing::internal::CaptureStderr();
  try {
    body();
  } catch (const logic_run_end &end) {
    result.status = end.status;
  }
  result.err = testing::internal::GetCapturedStderr();
  util_exit_hook = nullptr;
  return result;
}

// The same for a body expected to end through the run's fatal exit: what
// the interrupted run still held when it ended is, as in a real run, left
// to the end of the process, so its allocations are not counted as leaks
// (as a death test's child is not checked either).
inline logic_outcome logic_run_to_fatal_end(const std::function<void()> &body) {
#if defined(__SANITIZE_ADDRESS__)
  __lsan_disable();
#endif
  logic_outcome result = logic_run_captured(body);
#if defined(__SANITIZE_ADDRESS__)
  __lsan_enable();
#endif
  return result;
}

// The contents of a file.
inline std::string file_text(const std::string &path) {
  std::string text;
  FILE *in = std::fopen(path.c_str(), "r");
  if (in == nullptr) return text;
  for (int c = std::fgetc(in); c != EOF; c = std::fgetc(in)) text += static_cast<char>(c);
  std::fclose(in);
  return text;
}

class DecTest : public LogicTest {
 protected:
  void SetUp() override {
    LogicTest::SetUp();
    ts_test_mgr();
    gatelib_free();
    library = gatelib_new(kvn_bdd_mgr, kvn_bdd_aux_vars);
    library->cost_per_literal = 1.0f;
    library->cost_per_function = 0.0f;
  }
  void TearDown() override {
    if (kvn_log_file != nullptr && kvn_log_file != stdout) std::fclose(kvn_log_file);
    kvn_log_file = nullptr;
    LogicTest::TearDown();
    gatelib_free();
    for (gate_signature *signature : signatures) gatelib_signature_free(signature);
    signatures.clear();
  }

  // Pin variable $k.
  bdd_handle pin(int k) const { return kvn_bdd_aux_vars[k]; }

  // A new active class appended to `list`; kind 1 classes read $0 as their
  // feedback. Takes over the reference to f.
  gate_class *add_class(lsList list, const char *name, int kind, bdd_handle f, int fanin, float area) {
    bdd_handle feedback = kind == 1 ? pin(0) : nullptr;
    gate_signature *signature = gatelib_signature(f, feedback);
    signatures.push_back(signature);
    gate_class *cls = gatelib_new_class(list, name, kind, f, fanin, fanin + (kind == 1 ? 1 : 0), feedback, area,
                                        nullptr, signature);
    bdd_free(kvn_bdd_mgr, f);
    return cls;
  }

  bdd_handle nand_fn() { return bdd_negated_conjunction(kvn_bdd_mgr, pin(1), pin(2)); }
  bdd_handle and_fn() { return bdd_conjunction(kvn_bdd_mgr, pin(1), pin(2)); }
  bdd_handle or_fn() { return bdd_disjunction(kvn_bdd_mgr, pin(1), pin(2)); }
  bdd_handle buffer_fn() { return bdd_retain(kvn_bdd_mgr, pin(1)); }
  // (A AND B) OR ((A OR B) AND $0).
  bdd_handle c_element_fn() {
    bdd_handle both = and_fn(), either = or_fn();
    bdd_handle f = bdd_if_then_else(kvn_bdd_mgr, pin(0), either, both);
    bdd_free(kvn_bdd_mgr, both);
    bdd_free(kvn_bdd_mgr, either);
    return f;
  }

  // The two libraries of the flows, as the option parser fills them: the
  // internal generalized-C-element library (-cg, -gc) and the built-in
  // library (-stm).
  void internal_gc_library() { gatelib_use_internal_gc(); }
  void builtin_library() { kvn_create_internal_library(nullptr); }

  // The names of the classes of a list, in order.
  static std::vector<std::string> names_of(lsList classes) {
    std::vector<std::string> names;
    for (gate_class *cls : items_of<gate_class *>(classes)) names.push_back(cls->name);
    return names;
  }

  static std::string name_of(const gate_class *cls) { return cls != nullptr ? cls->name : "none"; }

  gate_library *library = nullptr;
  std::vector<gate_signature *> signatures;
};
