// The emit_ts personality: reads an STG, traverses its reachable states
// symbolically, builds and re-encodes the transition system and dumps the
// reachable state graph in the state-graph form of astg (the dump itself is
// emit_ts_dump.cpp).
//
// Exports: emit_ts_main, emit_ts_opts, emit_ts_reset_settings,
// emit_ts_scan_options, emit_ts_build, emit_ts_count_states.
//
// Dynamic reordering stays off in this personality (only the main option
// parser turns it on), so the reordering requests of the road change
// nothing and the numbering of the states is the same on every run.
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>

#include "gatelib/gatelib.h"
#include "shell/shell.h"
#include "tools/tools_int.h"

emit_ts_settings emit_ts_opts;

namespace {

const int kStateLimit = 100;

const char *const kUsageLines[] = {
    "options:\n",
    "  -v           print version only\n",
    "  -sis         SIS style for toggle events\n",
    "  -huge        allow dumping state graphs with more than 100 states\n",
    "  -bin         write binary code for each state\n",
    "  -usc         merge states with the same binary code\n",
    "  -o outfile   output file (default: stdout)\n",
    "  infile       input file (default: stdin)\n",
};

bool is_empty(lsList list) { return list == nullptr || lsLength(list) == 0; }

// The wholesale reference reset: the ts takes back what it keeps.
void reset_references(ts *system) {
  bdd_reset_refs(kvn_bdd_mgr);
  ts_retain_core_bdds(system);
}

}  // namespace

void emit_ts_reset_settings(const char *prog_name) {
  emit_ts_opts = emit_ts_settings{};
  emit_ts_opts.prog_name = prog_name;
  kvn_prog_name = prog_name;
  // Every option value the road reads takes the main personality's default:
  // no debug output, -keep off, -cl, -trflat, toggling in the relations and
  // -io as without options, the phase expansions of the reader off.
  kvn_opts = kvn_options{};
  kvn_opt_transform = 0;
  kvn_opt_synthesis = 0;
  kvn_opt_csc = 0;
  kvn_opt_decompose = 0;
  kvn_opt_timing_csc = 0;
  plot_net_mode = 0;
  // Reordering: requested every 30 traversal iterations, never switched on.
  kvn_opts.reorder_on = false;
  kvn_opts.reord = 30;
}

void emit_ts_scan_options(int argc, char **argv) {
  const tools_personality who{"-emit_ts", &emit_ts_opts.via_main, &emit_ts_opts.prog_name, kUsageLines,
                              std::size(kUsageLines)};
  for (int i = 1; i < argc; ++i) {
    if (tools_shared_option(argc, argv, &i, who)) continue;
    const std::string word = argv[i];
    if (word == "-sis") {
      kvn_opts.sis = true;
    } else if (word == "-huge") {
      emit_ts_opts.huge = true;
    } else if (word == "-bin") {
      emit_ts_opts.binary = true;
    } else if (word == "-usc") {
      emit_ts_opts.binary = emit_ts_opts.usc = true;
    } else if (word[0] == '-') {
      kvn_fatal("%s unrecognized flag", argv[i]);
    } else {
      kvn_opts.input_file = word;
      kvn_opts.input_given = true;
    }
  }
}

ts *emit_ts_build(astg *stg) {
  kvn_traverse(stg, 1);
  ts *system = ts_build(stg);
  if (emit_ts_opts.binary &&
      !(is_empty(system->dummies) && is_empty(system->internal_channels) && is_empty(system->external_channels)))
    kvn_fatal(
        "specification with non-binary signals.\nSuggestion: Use first kolvane -untog to calculate binary encoding.");

  ts_initialize(system);
  ts_remove_dead_events(system);
  ts_reencode(system);
  reset_references(system);
  kvn_bdd_reorder(kvn_bdd_mgr, 1);
  ts_reinitialize(system);

  if (emit_ts_opts.binary) {
    ts_encode_signals(system);
    ts_reencode(system);
    reset_references(system);
    ts_reinitialize(system);
    if (ts_make_signed(system)) ts_reinitialize(system);
  }
  return system;
}

double emit_ts_count_states(ts *system) {
  return std::ldexp(static_cast<double>(bdd_sat_fraction(kvn_bdd_mgr, system->reachable)), system->n_state_vars);
}

void emit_ts_main(int argc, char **argv) {
  emit_ts_reset_settings(argc > 0 && argv[0] != nullptr ? argv[0] : "emit_ts");
  emit_ts_scan_options(argc, argv);

  astg *stg = tools_read_input();
  kvn_bdd_init();
  ts *system = emit_ts_build(stg);

  double count = emit_ts_count_states(system);
  if (count > kStateLimit && !emit_ts_opts.huge) {
    std::fprintf(stderr, "Do you really want to dump a state graph with %0.0f states ?\n", count);
    std::fputs("If so, please use the -huge option.\n", stderr);
    ts_free(system);
    ts_free_stg(stg);
    kvn_release_run();
    util_exit(1);
  }

  const char *name = kvn_opts.o ? kvn_opts.o_name.c_str() : nullptr;
  FILE *out = kvn_open_write(name);
  if (out == nullptr) kvn_fatal("opening output file <%s>", name);
  std::fprintf(stderr, "Dumping a state graph with %0.0f states ...\n", count);
  if (count > kStateLimit) std::fputs("(The file can be large)\n", stderr);
  kvn_log(1, "Writing SG into output file ...");

  emit_ts_write(out, system);
  kvn_close_output(out, name != nullptr ? name : "standard output");
  ts_free(system);
  ts_free_stg(stg);
  kvn_release_run();
  util_exit(0);
}
