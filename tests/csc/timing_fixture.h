// Shared fixture of the timing tests: small STGs read with -keep and taken
// along the driver's road up to the encoded, signed ts; state sets by signal
// code; capture of standard error and of the log.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "csc/csc.h"
#include "ts/ts_system_fixture.h"

// a+ x+ a- x- (events a+ 0, x+ 1, a- 2, x- 3).
inline const char *kHandshakeText =
    ".inputs a\n.outputs x\n.graph\na+ x+\nx+ a-\na- x-\nx- a+\n.marking { <x-,a+> }\n";
// a+ then x+ and y+ concurrently, a-, x- and y- concurrently (events a+ 0,
// x+ 1, y+ 2, a- 3, x- 4, y- 5; codes read axy).
inline const char *kConcText =
    ".inputs a\n.outputs x y\n.graph\na+ x+ y+\nx+ a-\ny+ a-\na- x- y-\nx- a+\ny- a+\n"
    ".marking { <x-,a+> <y-,a+> }\n";

// The text with extra directive lines and ".end" appended.
inline std::string stg_with(const char *text, const std::string &extra) { return text + extra + ".end\n"; }

// The driver's road (with -keep unless told otherwise): traverse, build,
// initialise, dead events out, re-encode, encode the signals, re-encode,
// reinitialise, signed.
inline ts *encoded_ts(const std::string &text, bool keep = true) {
  kvn_opts.keep = keep;
  astg *stg = read_and_traverse(text);
  ts *system = build_initialized(stg);
  ts_remove_dead_events(system);
  ts_reencode(system);
  bdd_reset_refs(kvn_bdd_mgr);
  ts_retain_core_bdds(system);
  ts_reinitialize(system);
  ts_encode_signals(system);
  ts_reencode(system);
  bdd_reset_refs(kvn_bdd_mgr);
  ts_retain_core_bdds(system);
  ts_reinitialize(system);
  if (ts_make_signed(system)) ts_reinitialize(system);
  return system;
}

class TimingTest : public TsTest {
 protected:
  void TearDown() override {
    if (log_ != nullptr) {
      std::fclose(log_);
      kvn_log_file = nullptr;
    }
    TsTest::TearDown();
  }
  // The set of reachable states whose signal code (in `names` order) is
  // one of `codes` (new reference, held).
  bdd_handle states(ts *system, const std::string &names, const std::vector<std::string> &codes) {
    bdd_handle result = bdd_const_zero(mgr);
    for (const std::string &code : codes) {
      bdd_handle cube = bdd_retain(mgr, system->reachable);
      for (size_t k = 0; k < names.size(); ++k) {
        astg_signal *signal = signal_named(system, std::string(1, names[k]));
        bdd_handle x = system->sig_x_vars[signal->var_index];
        bdd_handle literal = code[k] == '1' ? bdd_retain(mgr, x) : bdd_negation(mgr, x);
        bdd_handle next = bdd_conjunction(mgr, cube, literal);
        bdd_free(mgr, cube);
        bdd_free(mgr, literal);
        cube = next;
      }
      bdd_handle next = bdd_disjunction(mgr, result, cube);
      bdd_free(mgr, result);
      bdd_free(mgr, cube);
      result = next;
    }
    return hold(result);
  }
  // The log goes to a temporary stream until log_text() reads it.
  void open_log() {
    log_ = std::tmpfile();
    kvn_log_file = log_;
  }
  std::string log_text() {
    std::fflush(log_);
    std::rewind(log_);
    std::string text;
    char buffer[512];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, log_)) > 0) text.append(buffer, n);
    return text;
  }
  static std::vector<int> numbers(lsList list) {
    std::vector<int> out;
    lsCursor gen;
    lsGeneric item;
    lsForeachItem(list, gen, item) out.push_back(static_cast<int>(st_key_int(item)));
    return out;
  }
  // The "<|" list as (first, second, origin) triples.
  static std::vector<std::vector<int>> reductions(ts *system) {
    std::vector<std::vector<int>> out;
    lsCursor gen;
    tc_pair *pair;
    lsForeachItem(system->reduce_pairs, gen, pair) out.push_back({pair->first, pair->second, pair->flag});
    return out;
  }

 private:
  FILE *log_ = nullptr;
};
