// The plot_net personality: draws an STG, or a state graph in the
// state-graph form of astg, through Graphviz dot. Parses its own command
// line, reads the specification in the reader's plot mode and writes the
// dot text itself (format "dot") or runs dot on it for any other format.
//
// Exports: plot_net_main, plot_net_opts, plot_net_reset_settings,
// plot_net_scan_options, plot_net_finish_options.
//
// Choices of this driver:
// - dot is started without a shell: posix_spawnp (found through PATH) with
//   the argument vector {"dot", temporary file, "-T" + format, ["-o",
//   output file]}, so no option text can change what is run. A failed
//   start, a signal or a non-zero exit status all count as a failed dot.
// - When dot writes the output file, the driver only creates it (without
//   emptying it) to learn early that it can be written; dot then writes it,
//   so a failing dot leaves an existing file as it was.
// - The dot text is complete in memory before any of it is written, so an
//   error found while making it (a bad state code) leaves no temporary file
//   and no partial drawing behind.
// - The format and the command have no length limit.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "shell/shell.h"
#include "tools/tools_int.h"

extern char **environ;

plot_net_settings plot_net_opts;

namespace {

const char *const kUsageLines[] = {
    "options:\n",
    "  -v           print version only\n",
    "  -ip          show implicit (1-fanin 1-fanout) places\n",
    "  -sg          draws a state graph\n",
    "  -bin         show state binary encoding\n",
    "  -nonames     hide place and state names and transition indices\n",
    "  -noplace     hide place names\n",
    "  -nodummy     do not show the names of dummy transitions\n",
    "  -noinfo      do not show signal information\n",
    "  -bw          black/white output (no colors used)\n",
    "  -cn          assume a context net (highlight context arcs)\n",
    "  -nofold      do not fold layout\n",
    "  -Fformat     output format (default: pdf)\n",
    "  -TB          top-bottom layout\n",
    "  -LR          left-right layout\n",
    "  -a4          a4 size layout\n",
    "  -a3          a3 size layout\n",
    "  -letter      letter size layout\n",
    "  -landscape   rotates layout 90 degrees\n",
    "  -nobox       show transitions without boxes (only labels)\n",
    "  -x[cm]<n>    defines the maximum width of the layout (in cm)\n",
    "  -y[cm]<n>    defines the maximum height of the layout (in cm)\n",
    "  -xin<n>      defines the maximum width of the layout (in inches)\n",
    "  -yin<n>      defines the maximum height of the layout (in inches)\n",
    "  -o outfile   output file (default: stdout)\n",
    "  infile       input file (default: stdin)\n",
};

// The on/off options: each sets or clears the settings it names.
struct switch_option {
  const char *name;
  void (*apply)(plot_net_settings &);
};
const switch_option kSwitches[] = {
    {"-ip", [](plot_net_settings &s) { s.show_implicit = true; }},
    {"-sg", [](plot_net_settings &s) { s.state_graph = true; }},
    {"-cn", [](plot_net_settings &s) { s.context_net = true; }},
    {"-nonames", [](plot_net_settings &s) { s.show_names = s.show_indices = false; }},
    {"-noplace", [](plot_net_settings &s) { s.show_names = false; }},
    {"-noinfo", [](plot_net_settings &s) { s.show_info = false; }},
    {"-nodummy", [](plot_net_settings &s) { s.show_dummies = false; }},
    {"-bin", [](plot_net_settings &s) { s.binary = s.state_graph = true; }},
    {"-nofold", [](plot_net_settings &s) { s.fold = false; }},
    {"-nobox", [](plot_net_settings &s) { s.no_box = true; }},
    {"-bw", [](plot_net_settings &s) { s.colours = false; }},
    {"-TB", [](plot_net_settings &s) { s.top_bottom = true; }},
    {"-LR", [](plot_net_settings &s) { s.left_right = true; }},
    {"-a4", [](plot_net_settings &s) { s.a4 = true; }},
    {"-a3", [](plot_net_settings &s) { s.a3 = true; }},
    {"-letter", [](plot_net_settings &s) { s.letter = true; }},
    {"-landscape", [](plot_net_settings &s) { s.landscape = true; }},
};

bool starts_with(const char *text, const char *prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// -x and -y: the number after "cm", "in" or directly after the letter (cm),
// kept in inches.
void read_dimension(const char *argument, char axis, bool *given, float *value) {
  if (*given) kvn_fatal("too many definitions for the %c dimension", axis);
  const char *text = argument + 2;
  bool inches = false;
  if (starts_with(text, "cm")) {
    text += 2;
  } else if (starts_with(text, "in")) {
    text += 2;
    inches = true;
  }
  double number = std::strtod(text, nullptr);
  if (!inches) number /= 2.54;
  *given = true;
  *value = static_cast<float>(number);
  if (!(*value > 0.0f)) kvn_fatal("bad size for %c dimension", axis);
}

// The dot text of the drawing, complete in memory.
std::string dot_text(astg *stg) {
  char *buffer = nullptr;
  size_t length = 0;
  FILE *memory = open_memstream(&buffer, &length);
  if (memory == nullptr) kvn_fatal("out of memory");
  dot_write_graph(memory, stg, plot_net_opts.show_implicit);
  std::fclose(memory);
  std::string text(buffer, length);
  std::free(buffer);
  return text;
}

// Runs dot on the file; true when it ran and exited with status 0.
bool run_dot(const std::string &input, const char *output) {
  std::vector<std::string> words = {"dot", input, "-T" + plot_net_opts.format};
  if (output != nullptr) {
    words.push_back("-o");
    words.push_back(output);
  }
  std::vector<char *> arguments;
  for (std::string &word : words) arguments.push_back(word.data());
  arguments.push_back(nullptr);
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t child;
  if (posix_spawnp(&child, "dot", nullptr, nullptr, arguments.data(), environ) != 0) return false;
  int status = 0;
  while (waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Format "dot": the dot text goes to the output itself.
[[noreturn]] void write_dot_output(astg *stg) {
  const char *name = kvn_opts.o ? kvn_opts.o_name.c_str() : nullptr;
  FILE *out = kvn_open_write(name);
  if (out == nullptr) kvn_fatal("opening output file <%s>", name);
  std::string text = dot_text(stg);
  ts_free_stg(stg);
  std::fwrite(text.data(), 1, text.size(), out);
  kvn_close_output(out, name != nullptr ? name : "standard output");
  util_exit(0);
}

// Any other format: the dot text goes into a temporary file in the working
// directory, which dot turns into the output; the file is removed whatever
// dot does.
[[noreturn]] void draw_through_dot(astg *stg) {
  const char *output = kvn_opts.o ? kvn_opts.o_name.c_str() : nullptr;
  if (output != nullptr) {
    int fd = open(output, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) kvn_fatal("opening output file <%s>", output);
    close(fd);
  }
  std::string text = dot_text(stg);
  // The record is not needed past its text.
  ts_free_stg(stg);

  const char *const kTemplate = "plot_net_XXXXXX";
  std::string name = kTemplate;
  int fd = mkstemp(name.data());
  if (fd < 0) kvn_fatal("opening tmp file <%s>", kTemplate);
  FILE *tmp = fdopen(fd, "w");
  if (tmp == nullptr) {
    close(fd);
    unlink(name.c_str());
    kvn_fatal("opening tmp file <%s>", name.c_str());
  }
  bool failed = std::fwrite(text.data(), 1, text.size(), tmp) != text.size();
  failed = std::ferror(tmp) != 0 || failed;
  failed = std::fclose(tmp) != 0 || failed;
  if (failed) {
    unlink(name.c_str());
    kvn_fatal("writing %s", name.c_str());
  }

  bool ran = run_dot(name, output);
  unlink(name.c_str());
  if (!ran) kvn_fatal("dot could not be executed succesfully.");
  util_exit(0);
}

}  // namespace

void plot_net_reset_settings(const char *prog_name) {
  plot_net_opts = plot_net_settings{};
  plot_net_opts.prog_name = prog_name;
  kvn_prog_name = prog_name;
  kvn_opts.sis = false;
  kvn_opts.debug = 0;
  kvn_opts.ph2 = kvn_opts.ph4 = kvn_opts.phase_given = false;
  kvn_opts.input_file.clear();
  kvn_opts.input_given = false;
  kvn_opts.o = false;
  kvn_opts.o_name = "-";
  plot_net_mode = 1;
}

void plot_net_scan_options(int argc, char **argv) {
  const tools_personality who{"-plot_net", &plot_net_opts.via_main, &plot_net_opts.prog_name, kUsageLines,
                              std::size(kUsageLines)};
  for (int i = 1; i < argc; ++i) {
    const char *argument = argv[i];
    const std::string word = argument;
    bool matched = false;
    for (const switch_option &option : kSwitches) {
      if (word == option.name) {
        option.apply(plot_net_opts);
        matched = true;
        break;
      }
    }
    if (matched || tools_shared_option(argc, argv, &i, who)) continue;
    if (starts_with(argument, "-F")) {
      plot_net_opts.format = argument + 2;
      if (plot_net_opts.format == "dot") plot_net_opts.run_dot = false;
    } else if (starts_with(argument, "-x")) {
      read_dimension(argument, 'x', &plot_net_opts.width_given, &plot_net_opts.max_width);
    } else if (starts_with(argument, "-y")) {
      read_dimension(argument, 'y', &plot_net_opts.height_given, &plot_net_opts.max_height);
    } else if (argument[0] == '-') {
      kvn_fatal("%s unrecognized flag", argument);
    } else {
      kvn_opts.input_file = word;
      kvn_opts.input_given = true;
    }
  }
}

void plot_net_finish_options() {
  plot_net_settings &s = plot_net_opts;
  if (static_cast<int>(s.a4) + static_cast<int>(s.a3) + static_cast<int>(s.letter) >= 2)
    kvn_fatal("Too many types of pages specified");
  if (s.top_bottom && s.left_right) kvn_fatal("Both top-bottom and left-right layout specified");
  if (s.a3) {
    s.page_width = 10.7f;
    s.page_height = 15.5f;
  } else if (s.letter) {
    s.page_width = 7.5f;
    s.page_height = 10.0f;
  } else {
    s.page_width = 7.25f;
    s.page_height = 10.7f;
  }
  if (s.width_given) s.page_width = s.max_width;
  if (s.height_given) s.page_height = s.max_height;
}

void plot_net_main(int argc, char **argv) {
  plot_net_reset_settings(argc > 0 && argv[0] != nullptr ? argv[0] : "plot_net");
  plot_net_scan_options(argc, argv);
  plot_net_finish_options();

  astg *stg = tools_read_input();

  if (plot_net_opts.state_graph && !stg->is_state_graph) {
    kvn_warning("Drawing a Petri net (it is not an state graph)");
    plot_net_opts.state_graph = false;
  }
  if (!plot_net_opts.run_dot) write_dot_output(stg);
  draw_through_dot(stg);
}
