// Fixture shared by the gate-library tests: the run's BDD manager with its
// auxiliary variables as pin variables, a fresh library, and short names for
// the pin variables and the connectives.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bdd/bdd.h"
#include "gatelib/gatelib_int.h"
#include "shell/shell.h"

namespace gatelibtest {

// A stream holding `text` (closed by its owner).
struct text_stream {
  explicit text_stream(const std::string &text) : file(std::tmpfile()) {
    std::fwrite(text.data(), 1, text.size(), file);
    std::rewind(file);
  }
  ~text_stream() { std::fclose(file); }
  FILE *file;
};

// Reads `text` as genlib into the current library (errors end the run).
inline void read_genlib(const std::string &text) {
  text_stream stream(text);
  KVN_GENLIB_yyrestart(stream.file);
  KVN_GENLIB_yyparse();
}

// How a call ended: status -1 when it returned, else the exit status; and
// what it wrote on standard error.
struct outcome {
  int status;
  std::string err;
};

struct run_end {
  int status;
};

[[noreturn]] inline void throw_run_end(int status) { throw run_end{status}; }

// Runs `body` with the run's ending turned into a return.
template <typename Body>
outcome run_captured(Body body) {
  outcome result{-1, ""};
  util_exit_hook = throw_run_end;
  testing::internal::CaptureStderr();
  try {
    body();
  } catch (const run_end &end) {
    result.status = end.status;
  }
  result.err = testing::internal::GetCapturedStderr();
  util_exit_hook = nullptr;
  return result;
}

inline outcome read_genlib_outcome(const std::string &text) {
  return run_captured([&] { read_genlib(text); });
}

// The names of the gates or classes of a list (active ones only when asked).
template <typename T>
std::vector<std::string> names_of(lsList list, bool active_only = false) {
  std::vector<std::string> out;
  T *item;
  lsCursor cursor;
  lsForeachItem(list, cursor, item) {
    if (!active_only || item->active) out.push_back(item->name);
  }
  return out;
}

class GatelibTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gatelib_free();
    kvn_opts.debug = 0;
    kvn_bdd_init();
    mgr = kvn_bdd_mgr;
    library = gatelib_new(kvn_bdd_mgr, kvn_bdd_aux_vars);
  }
  void TearDown() override {
    gatelib_free();
    kvn_opts.debug = 0;
  }
  // The gate of that name among the active gates of one kind (or null).
  library_gate *gate_named(const char *name, int memory = 0) { return gatelib_find_gate(name, memory, 0); }
  // Pin variable v_k (permanent).
  bdd_handle v(int k) const { return kvn_bdd_aux_vars[k]; }
  // The connectives; each returns a new reference.
  bdd_handle NOT(bdd_handle f) { return bdd_negation(mgr, f); }
  bdd_handle AND(bdd_handle f, bdd_handle g) { return bdd_conjunction(mgr, f, g); }
  bdd_handle OR(bdd_handle f, bdd_handle g) { return bdd_disjunction(mgr, f, g); }
  bdd_handle NAND(bdd_handle f, bdd_handle g) { return bdd_negated_conjunction(mgr, f, g); }
  bdd_handle NOR(bdd_handle f, bdd_handle g) { return bdd_negated_disjunction(mgr, f, g); }

  bdd_mgr *mgr = nullptr;
  gate_library *library = nullptr;
};

}  // namespace gatelibtest
