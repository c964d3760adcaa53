// Fuzzing target of the main personality's command line: the bytes, cut at
// every NUL, are the arguments after the invocation name "kolvane";
// kvn_parse_options scans them, applies the rules and runs the gate-library
// step as the options leave it.
//
// A run must either return (with the gate library created) or end through
// util_exit with status 0 (-h, -v, -copyright), status 1 and a fatal error,
// or the genlib reader's refusal of a library file it was given (-lib).
//
// Inputs that would move standard error onto a file ("-err" with a file
// name) are left out: the reopening would take the harness's own standard
// error with it. The refusals of "-err" stay in. So are library files read
// from standard input (the reader closes it) or named with a "/" (devices
// and other files outside the working directory): -lib names a file of the
// fuzzer's working directory, where no default library lies.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "bdd/bdd.h"
#include "gatelib/gatelib.h"
#include "shell/app.h"
#include "shell/shell.h"

namespace {

// The items of the -lib list are copies of their own; the -hide list holds
// pieces of one copy per -hide value (and ".dummy"): a piece that does not
// start right after its predecessor's end starts a copy.
void free_option_lists() {
  lsCursor gen;
  char *item;
  if (kvn_opts.lib_files != nullptr) {
    lsForeachItem(kvn_opts.lib_files, gen, item) std::free(item);
    lsDestroy(kvn_opts.lib_files, nullptr);
    kvn_opts.lib_files = nullptr;
  }
  if (kvn_opts.hide != nullptr) {
    std::vector<char *> starts;
    const char *previous_end = nullptr;
    lsForeachItem(kvn_opts.hide, gen, item) {
      if (item != previous_end) starts.push_back(item);
      previous_end = item + std::strlen(item) + 1;
    }
    for (char *start : starts) std::free(start);
    lsDestroy(kvn_opts.hide, nullptr);
    kvn_opts.hide = nullptr;
  }
}

bool redirects_stderr(const std::vector<char *> &args) {
  for (size_t i = 1; i + 1 < args.size(); i++)
    if (std::strcmp(args[i], "-err") == 0 && args[i + 1] != nullptr && args[i + 1][0] != '-') return true;
  return false;
}

bool reads_outside_library(const std::vector<char *> &args) {
  for (size_t i = 1; i + 1 < args.size(); i++)
    if (std::strcmp(args[i], "-lib") == 0 && args[i + 1] != nullptr &&
        (std::strcmp(args[i + 1], "-") == 0 || std::strchr(args[i + 1], '/') != nullptr || args[i + 1][0] == '~'))
      return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_setup();
  kvn_bdd_init();  // the built-in libraries and read ones hold BDDs
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string bytes(reinterpret_cast<const char *>(data), size);
  std::vector<std::string> pieces;
  size_t start = 0;
  while (start <= bytes.size() && !bytes.empty()) {
    size_t nul = bytes.find('\0', start);
    if (nul == std::string::npos) nul = bytes.size();
    pieces.push_back(bytes.substr(start, nul - start));
    start = nul + 1;
  }
  std::string name = "kolvane";
  std::vector<char *> args{name.data()};
  for (std::string &piece : pieces) args.push_back(piece.data());
  int argc = static_cast<int>(args.size());
  args.push_back(nullptr);
  if (redirects_stderr(args) || reads_outside_library(args)) return -1;

  free_option_lists();
  gatelib_free();
  int status = -1;
  std::string output;
  {
    fuzz_stderr_capture capture;
    try {
      kvn_parse_options(argc, args.data());
    } catch (const fuzz_exit &end) {
      status = end.status;
    }
    output = capture.finish();
  }
  if (status == -1) {
    if (kvn_gate_library == nullptr) fuzz_finding("options parsed without a gate library", status, output);
    if (kvn_opts.tog && kvn_opts.untog) fuzz_finding("-tog and -untog both accepted", status, output);
  } else if (status != 0 && !fuzz_is_genlib_refusal(status, output)) {
    fuzz_judge_exit(status, output, nullptr);
  }
  // kvn_prog_name points into this call's arguments.
  kvn_prog_name = nullptr;
  return 0;
}
