// The main personality's driver: runs the road of the tool once, in a fixed
// order of phases chosen by the option values, stamping the processor time
// at the end of each phase, and exits with status 0 (1 when the state
// coding gave up: every output is written all the same).
//
// Exports: kvn_main, kvn_report_deadlocks, kvn_report_not_semimodular.
#include <cstdlib>

#include "shell/app.h"
#include "shell/shell.h"
#include "bdd/bdd.h"
#include "network/network.h"
#include "stg/stg.h"
#include "csc/csc.h"
#include "gatelib/gatelib.h"
#include "logic/logic.h"
#include "netlist/netlist.h"
#include "regions/regions.h"
#include "tools/tools.h"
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
  kvn_release_run();
  util_exit(1);
}

void kvn_report_not_semimodular() {
  std::fputs("**************************************************\n", stderr);
  std::fputs("* Warning: the STG is not output-semimodular     *\n", stderr);
  std::fputs("* Unable to generate a speed-independent circuit *\n", stderr);
  std::fputs("**************************************************\n", stderr);
}

// The wholesale reference reset between phases: every count to zero, then
// the transition system (and the gate library) take back what they keep.
static void reset_references(ts *system) {
  bdd_reset_refs(kvn_bdd_mgr);
  ts_retain_core_bdds(system);
}

// Opens an output stream named by an option value ("-" or none: standard
// output); a failure ends the run with "opening <what> <%s>".
static FILE *open_output(const std::string &value, const char *what) {
  const char *name = kvn_stream_name(value);
  FILE *stream = kvn_open_write(name);
  if (stream == nullptr) kvn_fatal("opening %s <%s>", what, name);
  return stream;
}

// Step 10: signal encoding, concurrency reduction, state coding and logic
// synthesis, then the label form.
static void transformation_block(ts *system) {
  ts_encode_signals(system);
  ts_reencode(system);
  reset_references(system);
  ts_reinitialize(system);
  if (ts_make_signed(system)) ts_reinitialize(system);
  if (ts_merge_compatible_events(system)) ts_reinitialize(system);
  ts_split_gers(system, 0);
  kvn_bdd_reorder(kvn_bdd_mgr, 1);
  kvn_cpu_stamps.enc = util_cpu_millis();

  conc_reduce(system);
  if (csc_solve(system) > 0) {
    ts_reencode(system);
    reset_references(system);
    ts_reinitialize(system);
  }
  int semimodular = syn_check_output_semimodularity(system);
  kvn_cpu_stamps.csc = util_cpu_millis();

  if (kvn_opt_synthesis) {
    if (!semimodular) {
      kvn_report_not_semimodular();
      if (!kvn_opts.nosi) kvn_fatal("use the option -nosi to obtain logic equations");
      kvn_opts.cg = true;
      kvn_opts.tm_on = false;
    }
    if (!kvn_csc_solved) kvn_fatal("Cannot synthesize (CSC not solved)");
    syn_logic_synthesis(system);
    syn_build_output_network(system);
    noise_analysis(system);
    syn_free_implementations(system);
  }
  kvn_cpu_stamps.map = util_cpu_millis();

  int changed = 0;
  if (kvn_opts.untog) changed = ts_make_signed(system);
  if (kvn_opts.tog) changed += ts_make_toggle(system);
  if (changed != 0) ts_reinitialize(system);
}

// Steps 12 to 15: the net synthesised from the regions, and its output.
static void synthesise_net(ts *system) {
  if (kvn_opts.er) ts_split_gers(system, 0);
  if (kvn_opts.uc) ts_force_unique_choice(system);

  regions_generate_pre(system);
  regions_post(system);
  const bool acm_open = kvn_opts.acm && regions_acm(system) == 0;
  kvn_cpu_stamps.regs = util_cpu_millis();

  if (!kvn_opts.sat) {
    if (!kvn_opts.acm) regions_remove_selfloops(system);
    regions_irredundant(system);
    regions_remove_selfloops(system);
    if (!kvn_opts.min && !kvn_opts.acm) {
      regions_merge_minimal(system);
      regions_remove_selfloops(system);
    }
    kvn_cpu_stamps.irred = kvn_cpu_stamps.total = util_cpu_millis();
  }

  regions_check_ec(system, acm_open);
  // The class is checked before the output is opened, so a refused class
  // never truncates an existing file.
  kvn_check_pn_class(system);
  FILE *out = open_output(kvn_opts.o_name, "output file");
  kvn_write_pn(out, system);
  kvn_close_output(out, out == stdout ? "standard output" : kvn_opts.o_name.c_str());
  if (kvn_opts.acm) write_acm_processes(kvn_opts.acm_name.c_str(), system);
  if (kvn_opts.codegen) {
    FILE *code = open_output(kvn_opts.codegen_name, "code generation file");
    codegen_write(code, system);
    kvn_close_output(code, code == stdout ? "standard output" : kvn_opts.codegen_name.c_str());
  }
}

void kvn_main(int argc, char **argv) {
  // 1. Set-up. The concurrency reduction reaches the noise ordering of the
  // logic package through its hook.
  conc_noise_order_hook = noise_reduction_order;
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
  if (ts_find_deadlocks(system)) kvn_report_deadlocks();

  // 8. Clean-up of the fresh system.
  ts_remove_dead_events(system);
  ts_reencode(system);
  reset_references(system);
  kvn_bdd_reorder(kvn_bdd_mgr, 1);
  ts_reinitialize(system);
  kvn_cpu_stamps.init = util_cpu_millis();

  // 9. Hiding and minimisation.
  if (ts_hide_and_minimize(system, kvn_opts.hide)) {
    ts_reencode(system);
    kvn_bdd_reorder(kvn_bdd_mgr, 2);
    ts_reinitialize(system);
  }
  kvn_cpu_stamps.min = util_cpu_millis();

  // 10. Transformations and logic synthesis.
  if (kvn_opt_transform) transformation_block(system);

  // 11.-15. The synthesised net, unless -no.
  if (!kvn_opts.no) synthesise_net(system);

  // 16. End. The records go before the BDD manager they point into.
  if (kvn_log_file != nullptr) kvn_close_output(kvn_log_file, log_display_name());
  ts_free(system);
  ts_free_stg(stg);
  kvn_release_run();
  util_exit(kvn_csc_failed ? 1 : 0);
}
