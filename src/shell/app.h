// The top of the program: the choice of personality, the main personality's
// driver and its option parser.
//
// Exports: kvn_personality, kvn_choose_personality, kvn_dispatch, kvn_main,
// kvn_parse_options, kvn_stream_counts, kvn_options_reset, kvn_scan_options,
// kvn_option_rules_first, kvn_option_library, kvn_option_rules_last.
#pragma once

enum class kvn_personality { kolvane, plot_net, emit_ts, gate_ts };

// Decides which personality runs from the invocation name and the selecting
// options "-plot_net", "-emit_ts" and "-gate_ts" (whole arguments). Refusals
// (two selecting options, an incompatible option, an unknown initial) print
// their messages and exit with status 1. Changes no argument.
kvn_personality kvn_choose_personality(int argc, char **argv);

// Runs the chosen personality's driver; never returns.
[[noreturn]] void kvn_dispatch(int argc, char **argv);

// The main personality's driver: the whole road once, then exit status 0.
[[noreturn]] void kvn_main(int argc, char **argv);

// Parses the main personality's command line into kvn_opts and the derived
// flags, and creates and fills the gate library: kvn_options_reset,
// kvn_scan_options, kvn_option_rules_first, kvn_option_library,
// kvn_option_rules_last, in this order. Ends the process on a refused
// command line (status 1) and after -h, -v and -copyright (status 0).
void kvn_parse_options(int argc, char **argv);

// The steps of kvn_parse_options, apart so that the values can be checked
// without touching files.
//
// The counts of the streams on standard output (1 for the net output) and
// on standard input (1 for the specification), local to one parse.
struct kvn_stream_counts {
  int to_stdout = 1;
  int from_stdin = 1;
};
// Sets every option value and derived flag to its default, kvn_prog_name to
// `prog_name`, and creates the "-hide" and "-lib" lists anew (the old lists
// are dropped, not their items).
void kvn_options_reset(const char *prog_name);
// Scans the arguments (the option table, the input file, the stream counts,
// -err, -h, -v, -copyright); refusals end the process.
kvn_stream_counts kvn_scan_options(int argc, char **argv);
// The rules after the scan that come before the gate library: the stream
// checks and the compatibility rules with their warnings.
void kvn_option_rules_first(const kvn_stream_counts &counts);
// Creates the gate library (always) and fills it by the chosen gate style.
void kvn_option_library();
// The rules after the gate library: net classes, -sat, -opt, -tog/-untog,
// ".dummy" hiding, -redc, -keep, the phase and -topt.
void kvn_option_rules_last();

// The deadlock block on standard error ("Deadlock states found.", the log
// line while the log is on, the -dead hint); exits with status 1.
[[noreturn]] void kvn_report_deadlocks();
// The four-line banner of a specification that is not output semi-modular.
void kvn_report_not_semimodular();
