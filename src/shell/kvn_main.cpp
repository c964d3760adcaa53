// The main personality's driver: runs the road of the tool once, in a fixed
// order of phases chosen by the option values, stamping the processor time
// at the end of each phase, and exits with status 0.
#include <cstdlib>

#include "shell/app.h"
#include "shell/shell.h"

void kvn_main(int argc, char **argv) {
  // 1. Set-up.
  kvn_parse_options(argc, argv);

  // 2. Log file.
  const char *log_name = kvn_opts.log_stdout ? nullptr : kvn_opts.log_name.c_str();
  if (kvn_opts.log) {
    kvn_log_file = kvn_open_write(log_name);
    if (kvn_log_file == nullptr) kvn_fatal("opening log file <%s>", log_name);
  }

  // 3. Input.
  FILE *input = stdin;
  if (!kvn_opts.input_file.empty()) {
    input = std::fopen(kvn_opts.input_file.c_str(), "r");
    if (input == nullptr) kvn_fatal("opening input file <%s>", kvn_opts.input_file.c_str());
  }

  // 4. Reading.
  kvn_internal_error("the astg reader is not available in this build");
}
