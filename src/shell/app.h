// The top of the program: the choice of personality, the main personality's
// driver and its option parser.
//
// Exports: kvn_personality, kvn_choose_personality, kvn_dispatch, kvn_main,
// kvn_parse_options.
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
// flags, and creates and fills the gate library.
void kvn_parse_options(int argc, char **argv);

// The deadlock block on standard error ("Deadlock states found.", the log
// line while the log is on, the -dead hint); exits with status 1.
[[noreturn]] void kvn_report_deadlocks();
// The four-line banner of a specification that is not output semi-modular.
void kvn_report_not_semimodular();
