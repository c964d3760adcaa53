// The gate_ts personality's driver: its option scan and usage text, the
// choice of hidden signals (-hide, -proj, and the dummies when it
// synthesises), the explicit state graph with its hidden arcs contracted,
// then either the synthesis of every non-input signal or the dump of the
// graph in the state-graph form of the astg format (-sg), and the
// statistics file "gate_ts.log" (-stats).
//
// Choices of this implementation:
// - A refused synthesis (its note already on standard error) ends the run
//   with status 1 after the output (then without equations) and the
//   statistics file are closed: a caller must not take it for equations.
// - "gate_ts.log" is opened without following a symbolic link in its place
//   (such a link is refused like any file that cannot be opened), and a
//   failed write or close of it is fatal "writing gate_ts.log".
// - "-o -" names standard output.
//
// Exports: gate_ts_main, gate_ts_set_hidden_signals,
// gate_ts_write_state_graph, gate_ts_write_stats.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "shell/shell.h"
#include "tools/gate_ts_int.h"
#include "tools/tools.h"
#include "ts/ts.h"

namespace {

// The settings of one run, at their defaults.
struct gate_ts_settings {
  bool through_main = false;  // -gate_ts seen
  int sis = 0;
  bool stats = false;
  bool synthesise = true;     // -sg clears it
  bool complex_gates = true;  // -cg sets, -gc clears
  int state_limit = 10000;
  bool hide = false;          // -hide given
  bool proj = false;          // -proj given
  std::string list;           // the last -hide or -proj list
  bool output_given = false;
  std::string output;
  bool input_given = false;
  std::string input;
};

void usage(const gate_ts_settings &settings, const char *prog_name) {
  if (settings.through_main) {
    std::fprintf(stderr, "usage: kolvane %s [options] [infile]\n", "-gate_ts");
  } else {
    std::fprintf(stderr, "usage: %s [options] [infile]\n", prog_name);
  }
  std::fputs("options:\n", stderr);
  std::fputs("  -v           print version only\n", stderr);
  std::fputs("  -s[n]        maximum allowed number of states\n", stderr);
  std::fputs("  -cg          synthesis with complex gates (default)\n", stderr);
  std::fputs("  -gc          synthesis with generalized C-elements\n", stderr);
  std::fputs("  -sg          dump the SG only (no synthesis)\n", stderr);
  std::fputs("  -hide list   hide the signals in the list\n", stderr);
  std::fputs("  -proj list   projects onto the signals in the list\n", stderr);
  std::fputs("  -sis         SIS style for toggle events\n", stderr);
  std::fputs("  -o outfile   output file (default: stdout)\n", stderr);
  std::fputs("  infile       input file (default: stdin)\n", stderr);
}

// -h and -v end the run; when more arguments follow, a warning comes first.
void only_flag_warning(int index, const char *flag) {
  if (index != 0) kvn_warning("\"%s\" must be the only flag in the command. All other flags ignored.", flag);
}

// Tries the option table on the argument at *index (which begins with "-").
// Returns false when no option matches.
bool scan_option(int argc, char **argv, int *index, gate_ts_settings &settings) {
  const char *arg = argv[*index];
  int value = 0;
  if (opt_flag(argc, argv, index, "h")) {
    only_flag_warning(*index, arg);
    usage(settings, argv[0]);
    util_exit(0);
  }
  if (opt_flag(argc, argv, index, "v")) {
    only_flag_warning(*index, arg);
    std::fprintf(stderr, "Version %s\n", kvn_version_text().c_str());
    util_exit(0);
  }
  if (opt_flag(argc, argv, index, "sis")) {
    settings.sis = 1;
  } else if (opt_flag(argc, argv, index, "stats")) {
    settings.stats = true;
  } else if (opt_flag(argc, argv, index, "sg")) {
    settings.synthesise = false;
  } else if (opt_flag(argc, argv, index, "cg")) {
    settings.complex_gates = true;
  } else if (opt_flag(argc, argv, index, "gc")) {
    settings.complex_gates = false;
  } else if (opt_int(argc, argv, index, "s", &value)) {
    if (value < 1) kvn_fatal("state limit must be greater than zero.");
    settings.state_limit = value;
  } else if (opt_string(argc, argv, index, "hide", &settings.list)) {
    settings.hide = true;
  } else if (opt_string(argc, argv, index, "proj", &settings.list)) {
    settings.proj = true;
  } else if (opt_string(argc, argv, index, "o", &settings.output)) {
    settings.output_given = true;
  } else {
    return false;
  }
  return true;
}

gate_ts_settings scan_options(int argc, char **argv) {
  gate_ts_settings settings;
  int index = argc < 2 ? 0 : 1;
  while (index != 0) {
    const char *arg = argv[index];
    int next = index + 1 >= argc ? 0 : index + 1;
    if (std::strcmp(arg, "-gate_ts") == 0) {
      settings.through_main = true;
      index = next;
    } else if (arg[0] != '-') {
      if (settings.input_given) kvn_fatal("more than one input file specified");
      settings.input_given = true;
      settings.input = arg;
      index = next;
    } else if (!scan_option(argc, argv, &index, settings)) {
      kvn_fatal("%s unrecognized flag", arg);
    }
  }
  return settings;
}

// The STG from the input file or standard input.
astg *read_input(const gate_ts_settings &settings) {
  FILE *input = stdin;
  if (settings.input_given) {
    input = std::fopen(settings.input.c_str(), "r");
    if (input == nullptr) kvn_fatal("opening input file <%s>", settings.input.c_str());
  }
  astg *stg = kvn_read_astg(input);
  if (input != stdin) std::fclose(input);
  return stg;
}

// The STG's by-type list that a list word names, or null.
lsList named_list(astg *stg, const std::string &word) {
  if (word == ".inputs") return stg->inputs;
  if (word == ".outputs") return stg->outputs;
  if (word == ".internal") return stg->internals;
  if (word == ".dummy") return stg->dummies;
  if (word == ".channels" || word == ".external_channels") return stg->external_channels;
  if (word == ".internal_channels") return stg->internal_channels;
  return nullptr;
}

void set_hidden(lsList signals, int hidden) {
  lsCursor gen;
  astg_signal *signal;
  lsForeachItem(signals, gen, signal) signal->hidden = hidden;
}

// Applies one word of a hiding list; false when it names nothing.
bool apply_word(astg *stg, const std::string &word, int hidden) {
  lsList group = named_list(stg, word);
  if (group != nullptr) {
    set_hidden(group, hidden);
    return true;
  }
  lsCursor gen;
  astg_signal *signal;
  lsForeachItem(stg->signals, gen, signal) {
    if (word == signal->name) {
      signal->hidden = hidden;
      lsFinish(gen);
      return true;
    }
  }
  return false;
}

}  // namespace

void gate_ts_set_hidden_signals(astg *stg, const std::string *list, bool projection, bool synthesise) {
  set_hidden(stg->signals, list != nullptr && projection ? 1 : 0);
  if (synthesise) set_hidden(stg->dummies, 1);
  if (list == nullptr) return;
  size_t start = 0;
  while (true) {
    size_t comma = list->find(',', start);
    std::string word = list->substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!apply_word(stg, word, projection ? 0 : 1))
      std::fprintf(stderr, "Warning: signal %s not in the specification.\n", word.c_str());
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
}

void gate_ts_write_state_graph(FILE *out, astg *stg, g_graph *graph, const char *prog_name, const char *input_name,
                               int sis_style) {
  kvn_log(1, "Writing SG into output file ...");
  std::fprintf(out, "# State graph generated by %s %s\n", prog_name, kvn_version_text().c_str());
  if (input_name != nullptr) std::fprintf(out, "# from <%s> on %s\n", input_name, kvn_date_text().c_str());
  std::fprintf(out, "# The graph has %d states.\n\n", lsLength(g_get_vertices(graph)));
  std::fprintf(out, ".model %s\n", astg_model_name);
  const std::pair<const char *, lsList> lists[] = {
      {".inputs ", stg->inputs},     {".outputs ", stg->outputs},
      {".internal ", stg->internals}, {".dummy ", stg->dummies},
      {".external_channels ", stg->external_channels}, {".internal_channels ", stg->internal_channels}};
  for (const auto &[keyword, signals] : lists) {
    if (lsLength(signals) == 0) continue;
    std::fputs(keyword, out);
    lsCursor gen;
    astg_signal *signal;
    lsForeachItem(signals, gen, signal) std::fprintf(out, " %s", signal->name);
    std::fputs("\n", out);
  }
  std::fputs("\n.state graph\n", out);
  lsCursor gen;
  g_edge *edge;
  foreach_edge(graph, gen, edge) {
    const astg_label *label = sg_arc_label(edge);
    std::fprintf(out, "%s%d ", "_s", sg_state_of(g_e_source(edge))->number);
    std::fprintf(out, "%s%s", label->signal->name, sign_transition(label->type, sis_style));
    std::fprintf(out, " %s%d\n", "_s", sg_state_of(g_e_dest(edge))->number);
  }
  std::fprintf(out, "\n.marking {%s0}\n", "_s");
  std::fputs(".end\n", out);
}

void gate_ts_write_stats(int n_states, int n_signals) {
  int fd = open("gate_ts.log", O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) kvn_fatal("Cannot open the stats file gate_ts.log.\n");
  FILE *stats = fdopen(fd, "w");
  if (stats == nullptr) {
    close(fd);
    kvn_fatal("Cannot open the stats file gate_ts.log.\n");
  }
  std::fprintf(stats, "%d %d\n", n_states, n_signals);
  kvn_close_output(stats, "gate_ts.log");
}

void gate_ts_main(int argc, char **argv) {
  kvn_prog_name = argv[0];
  gate_ts_settings settings = scan_options(argc, argv);
  // The option values the reader shares with the main personality.
  kvn_opts = kvn_options();
  kvn_opts.sis = settings.sis != 0;
  kvn_opts.input_given = settings.input_given;
  kvn_opts.input_file = settings.input;
  kvn_opts.o = settings.output_given;
  kvn_opts.o_name = settings.output_given ? settings.output : "-";

  if (settings.hide && settings.proj)
    kvn_fatal("-hide and -proj are incompatible. Only one of them can be used.\n");
  astg *stg = read_input(settings);
  kvn_note("Generating the state graph ...");
  sg_set_choice_flags(stg);
  bool with_list = settings.hide || settings.proj;
  gate_ts_set_hidden_signals(stg, with_list ? &settings.list : nullptr, settings.proj, settings.synthesise);

  sg_state_graph sg = sg_build_state_graph(stg, settings.state_limit);
  sg_contract_hidden_arcs(&sg);
  sg_release_state_table(&sg);
  for (lsList list : {stg->signals, stg->inputs, stg->outputs, stg->internals, stg->dummies, stg->external_channels,
                      stg->internal_channels})
    sg_drop_hidden_signals(list);

  const char *output_name = kvn_stream_name(kvn_opts.o_name);
  FILE *out = kvn_open_write(output_name);
  if (out == nullptr) kvn_fatal("opening output file <%s>", output_name);
  int status = 0;
  if (settings.synthesise) {
    kvn_note("Doing synthesis ...");
    status = gate_ts_synthesize(out, stg, sg.graph, settings.complex_gates);
  } else {
    gate_ts_write_state_graph(out, stg, sg.graph, argv[0], settings.input_given ? settings.input.c_str() : nullptr,
                              settings.sis);
  }
  if (settings.stats) gate_ts_write_stats(lsLength(g_get_vertices(sg.graph)), lsLength(stg->signals));
  kvn_close_output(out, output_name != nullptr ? output_name : "standard output");
  sg_free_graph(&sg);
  ts_free_stg(stg);
  util_exit(status);
}
