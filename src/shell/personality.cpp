// Choice of personality from the invocation name and the selecting options.
#include <cstring>
#include <cstdlib>

#include "shell/app.h"
#include "shell/shell.h"
#include "tools/tools.h"

// Decides which of four programs this binary acts as, from the first letter of the name it was
// called by and from three selecting options, then hands the arguments to that program's main.
// This array's order is shared: the same index names a selector here, its position in `where` and
// the value of `own`.
static const char *const kSelectors[3] = {"-plot_net", "-emit_ts", "-gate_ts"};

static void unknown_name(const char *base) {
  kvn_fatal_prefix();
  std::fprintf(stderr, "Unknown program name <%s>\n", base);
  std::fputs("Kolvane, plot_net, emit_ts and gate_ts share the same binary through symbolic links.\n", stderr);
  std::fputs("To distinghuish them, the first character of the base name is used.\n", stderr);
  std::fputs("The first character must be:\n", stderr);
  std::fprintf(stderr, "  '%c' or '%c' for kolvane\n", 'k', 'K');
  std::fprintf(stderr, "  '%c' or '%c' for plot_net\n", 'p', 'P');
  std::fprintf(stderr, "  '%c' or '%c' for emit_ts\n", 'e', 'E');
  std::fprintf(stderr, "  '%c' or '%c' for gate_ts\n", 'g', 'G');
  std::fputs("Please, change the name of your aliases accordingly.\n", stderr);
  util_exit(1);
}

kvn_personality kvn_choose_personality(int argc, char **argv) {
  const char *name = argc > 0 && argv[0] != nullptr ? argv[0] : "";
  // Only the part after the last slash counts: "/opt/bin/plot_net" is judged by its "p".
  const char *slash = std::strrchr(name, '/');
  const char *base = slash != nullptr ? slash + 1 : name;

  // Holds the position of each selector's first occurrence. 0 can mean absent because the search
  // starts at argv[1].
  int where[3] = {0, 0, 0};
  for (int s = 0; s < 3; s++)
    for (int i = 1; i < argc && where[s] == 0; i++)
      if (std::strcmp(argv[i], kSelectors[s]) == 0) where[s] = i;
  int present = (where[0] != 0) + (where[1] != 0) + (where[2] != 0);
  if (present >= 2)
    kvn_fatal(" Only one option can be specified from %s, %s and %s", kSelectors[0], kSelectors[1], kSelectors[2]);

  int own;
  switch (base[0]) {
    case 'k':
    case 'K':
      // Only the main name lets a selector switch programs.
      if (where[0] != 0) return kvn_personality::plot_net;
      if (where[1] != 0) return kvn_personality::emit_ts;
      if (where[2] != 0) return kvn_personality::gate_ts;
      return kvn_personality::kolvane;
    case 'p':
    case 'P':
      own = 0;
      break;
    case 'e':
    case 'E':
      own = 1;
      break;
    case 'g':
    case 'G':
      own = 2;
      break;
    default:
      unknown_name(base);
  }
  // A tool accepts its own selector as redundant but refuses the others: under "plot_net",
  // -plot_net passes and -emit_ts ends the run.
  for (int s = 0; s < 3; s++)
    if (s != own && where[s] != 0) kvn_fatal("Incompatible option %s", argv[where[s]]);
  return own == 0 ? kvn_personality::plot_net : own == 1 ? kvn_personality::emit_ts : kvn_personality::gate_ts;
}

void kvn_dispatch(int argc, char **argv) {
  // The tool cases have no break, so each tool's main must end the run itself; only kolvane goes
  // on to kvn_main.
  switch (kvn_choose_personality(argc, argv)) {
    case kvn_personality::plot_net:
      plot_net_main(argc, argv);
    case kvn_personality::emit_ts:
      emit_ts_main(argc, argv);
    case kvn_personality::gate_ts:
      gate_ts_main(argc, argv);
    case kvn_personality::kolvane:
      break;
  }
  kvn_main(argc, argv);
}
