// STAND-IN option parser of the main personality: one input file and
// -nolog; anything else is refused as an unrecognised flag. Replaced by the
// full parser.
#include "shell/app.h"
#include "shell/shell.h"

void kvn_parse_options(int argc, char **argv) {
  kvn_prog_name = argv[0];
  bool have_input = false;
  for (int i = 1; i < argc; i++) {
    const char *arg = argv[i];
    if (arg[0] != '-') {
      if (have_input) kvn_fatal("more than one input file specified");
      kvn_opts.input_file = arg;
      have_input = true;
    } else if (std::string(arg) == "-nolog") {
      kvn_opts.log = false;
    } else {
      kvn_fatal("%s unrecognized flag", arg);
    }
  }
}
