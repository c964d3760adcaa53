// Services shared by the auxiliary personalities: the options every one of
// them scans the same way (its selecting option, the usage and version
// requests, the output file), and the reading of the specification from the
// named input file or standard input; and the release of the run's shared
// set-up at its end, for every personality.
//
// Exports: tools_shared_option, tools_read_input.
#include <cstdio>
#include <string>

#include "gatelib/gatelib.h"
#include "shell/shell.h"
#include "tools/tools_int.h"

namespace {

[[noreturn]] void usage(const tools_personality &who) {
  if (*who.via_main)
    std::fprintf(stderr, "usage: kolvane %s [options] [infile]\n", who.selector);
  else
    std::fprintf(stderr, "usage: %s [options] [infile]\n", who.prog_name->c_str());
  for (size_t i = 0; i < who.n_usage_lines; ++i) std::fputs(who.usage_lines[i], stderr);
  util_exit(0);
}

}  // namespace

bool tools_shared_option(int argc, char **argv, int *index, const tools_personality &who) {
  const std::string word = argv[*index];
  if (word == who.selector) {
    *who.via_main = true;
  } else if (word == "-h" || word == "?") {
    usage(who);
  } else if (word == "-v") {
    std::fprintf(stderr, "Version %s\n", kvn_version_text().c_str());
    util_exit(0);
  } else if (word == "-o") {
    if (*index + 1 >= argc) kvn_fatal("No output file specified");
    kvn_opts.o = true;
    kvn_opts.o_name = argv[++*index];
  } else {
    return false;
  }
  return true;
}

astg *tools_read_input() {
  FILE *input = stdin;
  if (kvn_opts.input_given) {
    input = std::fopen(kvn_opts.input_file.c_str(), "r");
    if (input == nullptr) kvn_fatal("opening input file <%s>", kvn_opts.input_file.c_str());
  }
  astg *stg = kvn_read_astg(input);
  std::fclose(input);
  return stg;
}
