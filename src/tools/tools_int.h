// Internal declarations of the auxiliary personalities, shared by the
// package's own files only: the settings of plot_net, the draw-info records
// and the layering of the dot writer, and the settings, the transition
// system and the state-graph dump of emit_ts.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "bdd/bdd.h"
#include "kit/kit.h"
#include "stg/stg.h"
#include "tools/tools.h"
#include "ts/ts.h"

// ================================================================ shared

// What the shared option scan needs to know of a personality.
struct tools_personality {
  const char *selector;            // "-plot_net", "-emit_ts"
  bool *via_main;                  // set when the selector is met
  const std::string *prog_name;    // argv[0]
  const char *const *usage_lines;  // the usage text after its first line
  size_t n_usage_lines;
};
// Handles argv[*index] when it is one of the options every personality
// scans alike and returns true; otherwise returns false and changes
// nothing. The selector sets *via_main; "-h" and "?" print the usage text
// ("usage: kolvane <selector> [options] [infile]" when the selector came
// first, else "usage: <prog_name> [options] [infile]", then the lines) and
// "-v" prints "Version %s", both on standard error with exit status 0; "-o"
// takes the next argument as the output file (fatal "No output file
// specified" without one) and moves *index past it.
bool tools_shared_option(int argc, char **argv, int *index, const tools_personality &who);
// Reads the specification from the input file of kvn_opts (fatal "opening
// input file <%s>" when it cannot be opened) or from standard input, and
// closes the stream (standard input too).
astg *tools_read_input();

// ================================================================ plot_net

// The settings of plot_net, reset by plot_net_reset_settings and set by its
// option scan; the dot writer reads them. Widths and heights are in inches.
// The input and output file names and the SIS flag are the shared option
// values in kvn_opts.
struct plot_net_settings {
  bool via_main = false;       // -plot_net seen
  bool show_implicit = false;  // -ip
  bool state_graph = false;    // -sg, -bin
  bool binary = false;         // -bin
  bool show_names = true;      // off with -nonames, -noplace
  bool show_indices = true;    // off with -nonames
  bool show_dummies = true;    // off with -nodummy
  bool show_info = true;       // off with -noinfo
  bool colours = true;         // off with -bw
  bool context_net = false;    // -cn
  bool fold = true;            // off with -nofold
  std::string format = "pdf";  // -F
  bool run_dot = true;         // off for good once -F named exactly "dot"
  bool top_bottom = false;     // -TB
  bool left_right = false;     // -LR
  bool a4 = false, a3 = false, letter = false;
  bool landscape = false;    // -landscape
  bool no_box = false;       // -nobox
  bool width_given = false;  // -x...
  float max_width = 0.0f;
  bool height_given = false;  // -y...
  float max_height = 0.0f;
  float page_width = 0.0f;  // set after the scan
  float page_height = 0.0f;
  std::string prog_name;  // argv[0], printed in the header
};
extern plot_net_settings plot_net_opts;

// Puts every plot_net setting and the shared option values back to the
// personality's defaults (plot mode of the reader on, phase expansions, SIS
// flag and debug level off).
void plot_net_reset_settings(const char *prog_name);
// Scans the arguments after the program name into the settings; usage and
// version requests print and exit 0, refused arguments are fatal.
void plot_net_scan_options(int argc, char **argv);
// The checks and page sizes after the scan; refusals are fatal.
void plot_net_finish_options();

// ---------------------------------------------------------------- draw info

// The drawing record of a place or a transition.
struct draw_info {
  int id;      // position in the net's place or transition list
  int rank;    // rank row, -1 while unassigned
  int hidden;  // places only: folded (drawn as no node)
};

// Starts a new empty draw-info table (the previous one is dropped).
void draw_info_table_new();
// Makes {id, rank -1, hidden 0} for the element; a second record for the
// same element is the internal error "put draw info in table".
draw_info *draw_info_new(const pn_vertex *element, int id);
// The element's record; a missing one is the internal error "get draw info
// from table".
draw_info *draw_info_get(const pn_vertex *element);

// A new draw-info table with the records of the net: transitions, then
// places, numbered by list position. A place is folded (hidden) when the
// drawing is an STG, the place is implicit, implicit places are not shown
// and it holds no token.
void dot_make_records(astg *stg, int state_graph, int show_implicit);
// Assigns the rank of every record of the net's places and transitions
// (folded places and, for a state graph, transitions keep -1 or get none).
// `state_graph` selects the state-graph layering.
void dot_compute_ranks(astg *stg, int state_graph);

// ---------------------------------------------------------------- dot text

// Writes the complete dot text of the STG (read in plot mode) on the stream,
// as the settings ask; `show_implicit` draws implicit places. Fatal on bad
// binary codes of states with -bin. Write errors are left to the caller.
void dot_write_graph(FILE *stream, astg *stg, int show_implicit);
// The guard text of a transition: " ? " then the names required to be 1,
// then "!" + each name required to be 0, all joined by "*"; empty without a
// guard.
std::string dot_guard_label(const astg_label *label);
// Appends title, the names joined by "," and a dot line break ("\\n") to
// text; nothing for a missing or empty list.
void dot_list_label(const char *title, lsList signals, std::string &text);
// The binary code of a state name read with -bin: the text between the first
// "_" and the next "_" (or the end), all "0"/"1"; *csc is set when "_csc"
// follows. Fatal "no binary information in state %s", "incorrect binary
// information in state %s" or "unexpected suffix in state %s".
std::string dot_state_code(const char *name, bool *csc);

// ================================================================ emit_ts

// The settings of emit_ts, reset by emit_ts_reset_settings and set by its
// option scan. The input and output file names and the SIS flag (toggles
// printed "~") are the shared option values in kvn_opts.
struct emit_ts_settings {
  bool via_main = false;  // -emit_ts seen
  bool huge = false;      // -huge: no limit of 100 states
  bool binary = false;    // -bin, -usc: signal codes in the state names
  bool usc = false;       // -usc: states named by their code only
  std::string prog_name;  // argv[0], printed in the header
};
extern emit_ts_settings emit_ts_opts;

// Puts the settings and every option value the road reads back to their
// defaults: the main personality's defaults, dynamic reordering off and a
// reordering period of 30.
void emit_ts_reset_settings(const char *prog_name);
// Scans the arguments after the program name; usage and version requests
// print and exit 0, refused arguments are fatal.
void emit_ts_scan_options(int argc, char **argv);
// The transition system of the traversed STG, initialised, cleaned of
// events that never fire and re-encoded; with binary codes also with its
// signals encoded and its transitions signed. A ts with dummies or channels
// is refused under binary codes.
ts *emit_ts_build(astg *stg);
// The number of reachable states of the ts.
double emit_ts_count_states(ts *system);
// Writes the state graph of the ts in the state-graph form of astg: header,
// signal lists, one line per arc, the marking. The states are numbered
// from the initial state (0) on and the arcs are written state by state in
// that order. A successor that is not among the numbered states is an
// internal error.
void emit_ts_write(FILE *stream, ts *system);
// Writes " %s" with each signal's name, in list order.
void sg_print_names(FILE *stream, lsList signals);
// 1 when another reachable state has the same signal code as `state` (a
// minterm, borrowed) and differs from it in the excitation of a non-input
// signal, else 0. The signals' excitation regions are cached in them.
int sg_csc_conflict(ts *system, bdd_handle state);
