// Library files: opening genlib files, reading the files named with -lib,
// and finding and reading the default library "kolvane.lib" (in the
// working directory, else along the colon-separated search path in the
// environment variable KOLVANE_LIB_PATH; an unset or empty path means the
// working directory).
//
// Choice: the joined name of several -lib files is cut to 255 characters
// (it is used only in reports).
//
// Exports: genlib_open_file, gatelib_read_files, gatelib_read_default.
#include <cstdlib>
#include <cstring>
#include <string>

#include "gatelib/gatelib_int.h"
#include "shell/shell.h"

namespace {

constexpr size_t kMaxLibraryName = 255;
const char *const kDefaultLibrary = "kolvane.lib";

// "kolvane.lib" from the working directory, else along KOLVANE_LIB_PATH;
// *path receives the path it was opened under. Null when none opens.
FILE *open_default(std::string *path) {
  *path = kDefaultLibrary;
  FILE *stream = std::fopen(kDefaultLibrary, "r");
  if (stream != nullptr) return stream;
  const char *search_path = std::getenv("KOLVANE_LIB_PATH");
  *path = util_path_search(kDefaultLibrary, search_path);
  return path->empty() ? nullptr : std::fopen(path->c_str(), "r");
}

}  // namespace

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

void gatelib_read_files(lsList names) {
  gate_library *library = gatelib_current("gatelib_read_files");
  library->has_latch_letters = false;
  library->latch_letters.clear();
  if (lsLength(names) > 0) {
    std::string joined;
    char *name;
    lsCursor cursor;
    lsForeachItem(names, cursor, name) {
      FILE *stream = std::strcmp(name, "-") == 0 ? stdin : genlib_open_file(name, "r", nullptr, true);
      if (stream == nullptr) {
        lsFinish(cursor);  // a harness that goes on after the fatal error
        kvn_fatal("Failed to open genlib file '%s'", name);
      }
      std::fprintf(stderr, "Opening library file '%s'.\n", name);
      if (!joined.empty()) joined += " + ";
      joined += name;
      genlib_read_stream(stream);
      std::fclose(stream);  // standard input too
    }
    if (joined.size() > kMaxLibraryName) joined.resize(kMaxLibraryName);
    library->name = joined;
  } else {
    std::string path;
    FILE *stream = open_default(&path);
    if (stream == nullptr) kvn_fatal("Failed to open default genlib file");
    std::fprintf(stderr, "Opening library file '%s'.\n", path.c_str());
    library->name = path;
    genlib_read_stream(stream);
    std::fclose(stream);  // standard input too
  }
  gatelib_order_classes(library->all_gates, library->combinational_gates);
  gatelib_order_classes(library->all_gates, library->memory_gates);
  gatelib_create_classes();
}

void gatelib_read_default(const char *letters) {
  gate_library *library = gatelib_current("gatelib_read_default");
  library->has_latch_letters = letters != nullptr;
  library->latch_letters = letters != nullptr ? letters : "";
  std::string path;
  FILE *stream = open_default(&path);
  if (stream == nullptr) kvn_fatal("Failed to open genlib file '%s'", kDefaultLibrary);
  std::fprintf(stderr, "Opening default library file '%s'.\n", path.c_str());
  library->name = path;
  genlib_read_stream(stream);
  gatelib_create_classes();
  gatelib_activate_memory_classes();
  std::fclose(stream);  // standard input too
}
