// The auxiliary personalities: plot_net, emit_ts and gate_ts.
//
// Drivers: plot_net_main (plot_net.cpp, dot_writer.cpp, dot_layout.cpp),
// emit_ts_main (emit_ts.cpp, emit_ts_dump.cpp) and gate_ts_main
// (gate_ts_main.cpp, gate_ts_graph.cpp, gate_ts_synth.cpp).
// `plot_net_mode`, the flag the reader consults, lives with the reader
// (stg/stg.h).
//
// Exports: plot_net_main, emit_ts_main, gate_ts_main.
#pragma once

#include "stg/stg.h"

// Each takes the process's argc and argv unchanged and never returns.
[[noreturn]] void plot_net_main(int argc, char **argv);
[[noreturn]] void emit_ts_main(int argc, char **argv);
[[noreturn]] void gate_ts_main(int argc, char **argv);
