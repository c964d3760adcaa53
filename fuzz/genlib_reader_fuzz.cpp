// Fuzzing target of the genlib reader: the bytes are a library file, read
// into a fresh gate library (scanner, grammar, gate loading with functions
// and signatures), which is then released.
//
// A run must either return with every loaded gate complete (checked below)
// or end through util_exit with status 1 and one of the reader's messages:
// a genlib error ("bad character", "syntax error", ...), a refusal of the
// loader, or one of the loader's internal errors about latches and pins
// that the input can reach. Anything else, a sanitizer report or an abort
// from a package check is a finding.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bdd/bdd.h"
#include "fuzz_support.h"
#include "gatelib/gatelib.h"
#include "shell/shell.h"

namespace {

// The expected ends of a refused library.
void judge_exit(int status, const std::string &output) {
  if (!fuzz_is_genlib_refusal(status, output)) fuzz_finding("status 1 without a reader message", status, output);
}

[[noreturn]] void broken(const char *why) { fuzz_finding(why, -1, std::string()); }

// Every gate of the kind lists is complete and consistent.
void check_gates(lsList gates, int memory) {
  library_gate *gate;
  lsCursor cursor;
  lsForeachItem(gates, cursor, gate) {
    if (gate->function == nullptr || gate->signature == nullptr) broken("loaded gate without function or signature");
    if ((gate->kind != 0) != (memory != 0)) broken("gate in the list of the other kind");
    if (static_cast<int>(gate->pin_names.size()) != gate->fanin + 1) broken("pin count");
    if (gate->pin_names.size() != gate->pin_variables.size()) broken("pin variables");
    if (gate->support != gate->fanin + (gate->kind == 1 ? 1 : 0)) broken("support");
    if (static_cast<int>(gate->pin_block_delay.size()) != gate->support) broken("delay entries");
    std::vector<bdd_handle> support;
    bdd_support_vars(kvn_bdd_mgr, gate->function, support);
    for (bdd_handle var : support)
      if (gatelib_variable_position(gate, var) < 0) broken("function reads a variable without pin");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_setup();
  kvn_opts.debug = 0;
  kvn_bdd_init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FILE *input = std::tmpfile();
  if (input == nullptr) std::abort();
  std::fwrite(data, 1, size, input);
  std::rewind(input);
  gatelib_new(kvn_bdd_mgr, kvn_bdd_aux_vars);
  int status = -1;
  std::string output;
  {
    fuzz_stderr_capture capture;
    try {
      genlib_read_stream(input);
    } catch (const fuzz_exit &end) {
      status = end.status;
    }
    output = capture.finish();
  }
  std::fclose(input);
  if (status != -1) {
    judge_exit(status, output);
  } else {
    check_gates(kvn_gate_library->combinational_gates, 0);
    check_gates(kvn_gate_library->memory_gates, 1);
  }
  gatelib_free();
  return 0;
}
