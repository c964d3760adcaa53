// PLACEHOLDER for the filling of the gate library: the internal gC and
// built-in libraries without their gates, the choice of the built-in memory
// elements, and the finding and opening of genlib files with their messages
// and failures. The genlib reader does not exist yet: reading stops with an
// internal error once the files are open.
#include "gatelib/gatelib.h"

#include <cstdlib>
#include <cstring>

#include "shell/shell.h"

// The longest library name kept (the joined names are used only in reports).
static const size_t kMaxLibraryName = 255;

static gate_library *current_library(const char *caller) {
  if (kvn_gate_library == nullptr) kvn_internal_error("%s: no gate library has been created", caller);
  return kvn_gate_library;
}

void gatelib_use_internal_gc() {
  gate_library *library = current_library("gatelib_use_internal_gc");
  library->has_latch_letters = false;
  library->latch_letters.clear();
  library->name = "gC_internal";
  library->max_fanin = 2;
  library->max_support = 0;
  // The real library builds "buff", "nand2", "nor2" and "gC" with their
  // basic classes here; the costs are those it sets afterwards.
  library->cost_per_literal = 1.0f;
  library->cost_per_function = 0.0f;
}

gatelib_memory_choice gatelib_choose_memory_elements(const char *letters, bool mc_only) {
  gatelib_memory_choice choice;
  if (letters == nullptr) {
    choice = {true, true, true, true};
  } else {
    for (const char *letter = letters; *letter != '\0'; letter++) {
      switch (*letter) {
        case 'C': case 'c': choice.c_element = true; break;
        case 'D': case 'd': choice.d_latch = true; break;
        case 'R': case 'r': choice.rs_latch = true; break;
        case 'S': case 's': choice.sr_latch = true; break;
        default: std::fprintf(stderr, "Unknown latch type %c\n", *letter); break;
      }
    }
  }
  if (mc_only) choice = {true, false, false, false};
  return choice;
}

void kvn_create_internal_library(const char *letters) {
  gate_library *library = current_library("kvn_create_internal_library");
  library->builtin_memory = gatelib_choose_memory_elements(letters, kvn_opts.mc);
  // The real library builds the gates of the built-in library and their
  // classes here; the costs are those it sets afterwards. The name stays none.
  library->cost_per_literal = 1.0f;
  library->cost_per_function = 0.0f;
}

FILE *genlib_open_file(const char *name, const char *mode, std::string *recorded, bool silent) {
  bool writing = std::strchr(mode, 'w') != nullptr;
  if (std::strcmp(name, "-") == 0) {
    if (recorded != nullptr) *recorded = writing ? "stdout" : "stdin";
    return writing ? stdout : stdin;
  }
  std::string expanded = util_home_expand(name);
  FILE *stream = std::fopen(expanded.c_str(), mode);
  if (stream == nullptr && !silent) std::perror(expanded.c_str());
  if (recorded != nullptr) *recorded = expanded;
  return stream;
}

// The stop of the placeholder once the library files are open.
[[noreturn]] static void no_genlib_reader(const std::string &files) {
  kvn_internal_error("the genlib reader is not available in this build (cannot read '%s')", files.c_str());
}

void gatelib_read_files(lsList names) {
  gate_library *library = current_library("gatelib_read_files");
  library->has_latch_letters = false;
  library->latch_letters.clear();
  if (lsLength(names) == 0) {
    gatelib_read_default(nullptr);
    return;
  }
  std::string joined;
  lsGeneric item;
  lsCursor cursor;
  lsForeachItem(names, cursor, item) {
    const char *name = static_cast<const char *>(item);
    FILE *stream = std::strcmp(name, "-") == 0 ? stdin : genlib_open_file(name, "r", nullptr, true);
    if (stream == nullptr) kvn_fatal("Failed to open genlib file '%s'", name);
    std::fprintf(stderr, "Opening library file '%s'.\n", name);
    if (!joined.empty()) joined += " + ";
    joined += name;
    // The real reader parses the stream here, then closes it.
    if (stream != stdin) std::fclose(stream);
  }
  if (joined.size() > kMaxLibraryName) joined.resize(kMaxLibraryName);
  library->name = joined;
  no_genlib_reader(joined);
}

void gatelib_read_default(const char *letters) {
  gate_library *library = current_library("gatelib_read_default");
  library->has_latch_letters = letters != nullptr;
  library->latch_letters = letters != nullptr ? letters : "";
  const char *default_name = "kolvane.lib";
  std::string path = default_name;
  FILE *stream = std::fopen(default_name, "r");
  if (stream == nullptr) {
    path = util_file_search(default_name, "KOLVANE_LIB_PATH");
    if (!path.empty()) stream = std::fopen(path.c_str(), "r");
  }
  if (stream == nullptr) kvn_fatal("Failed to open genlib file '%s'", default_name);
  std::fprintf(stderr, "Opening default library file '%s'.\n", path.c_str());
  library->name = path;
  // The real reader parses the file here, forms the classes, activates the
  // memory classes chosen by the letters and closes the stream.
  std::fclose(stream);
  no_genlib_reader(path);
}
