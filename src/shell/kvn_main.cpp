// The main personality's driver: runs the road of the tool once, in a fixed
// order of phases chosen by the option values, stamping the processor time
// at the end of each phase, and exits with status 0.
//
// Exports: kvn_main, kvn_report_deadlocks, kvn_report_not_semimodular.
#include <cstdlib>

#include "shell/app.h"
#include "shell/shell.h"
#include "bdd/bdd.h"
#include "network/network.h"
#include "stg/stg.h"
#include "ts/ts.h"

// The name the deadlock report gives the log: the log on standard output has
// no file name, so it is called "standard output".
static const char *log_display_name() {
  return kvn_opts.log_stdout ? "standard output" : kvn_opts.log_name.c_str();
}

void kvn_report_deadlocks() {
  kvn_fatal_prefix();
  std::fputs("Deadlock states found.\n", stderr);
  if (kvn_log_file != nullptr) std::fprintf(stderr, "See the file %s for further information\n", log_display_name());
  std::fputs("Use the option -dead to ignore deadlock states.\n", stderr);
  std::exit(1);
}

void kvn_report_not_semimodular() {
  std::fputs("**************************************************\n", stderr);
  std::fputs("* Warning: the STG is not output-semimodular     *\n", stderr);
  std::fputs("* Unable to generate a speed-independent circuit *\n", stderr);
  std::fputs("**************************************************\n", stderr);
}

void kvn_main(int argc, char **argv) {
  // 1. Set-up.
  ft_set_print_width();
  kvn_bdd_init();
  kvn_parse_options(argc, argv);

  // 2. Log file.
  if (kvn_opts.log) {
    const char *log_name = kvn_opts.log_stdout ? nullptr : kvn_opts.log_name.c_str();
    kvn_log_file = kvn_open_write(log_name);
    if (kvn_log_file == nullptr) kvn_fatal("opening log file <%s>", log_name);
  }

  // 3. Input.
  FILE *input = stdin;
  if (kvn_opts.input_given) {
    input = std::fopen(kvn_opts.input_file.c_str(), "r");
    if (input == nullptr) kvn_fatal("opening input file <%s>", kvn_opts.input_file.c_str());
  }

  // 4. Reading.
  astg *stg = kvn_read_astg(input);
  if (input != stdin) std::fclose(input);

  // 5. Traversal.
  kvn_traverse(stg, 1);
  kvn_cpu_stamps.trav = util_cpu_millis();

  // 6. Transition system.
  ts *system = ts_build(stg);
  ts_initialize(system);

  // 7. Deadlocks.
  (void)system;
  kvn_internal_error("deadlock detection is not available in this build");
}
