// The auxiliary personalities: plot_net, emit_ts and gate_ts.
//
// PLACEHOLDER: the drivers below are stand-ins until the auxiliary
// personalities are built; each stops with an internal error naming itself.
// `plot_net_mode` is the real flag the reader consults.
//
// Exports: plot_net_main, emit_ts_main, gate_ts_main, plot_net_mode.
#pragma once

// 1 while plot_net reads its STG: the reader then leaves guards and the
// "^1", "^0" and "*" transitions unexpanded. 0 at start.
extern int plot_net_mode;

// Each takes the process's argc and argv unchanged and never returns.
[[noreturn]] void plot_net_main(int argc, char **argv);
[[noreturn]] void emit_ts_main(int argc, char **argv);
[[noreturn]] void gate_ts_main(int argc, char **argv);
