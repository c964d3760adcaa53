// Shared set-up of the option tests: a command line whose argv outlives the
// parse, the whole parser run on one, and the texts of a list of strings.
#pragma once

#include <string>
#include <vector>

#include "shell/app.h"
#include "shell/shell.h"

// A command line "./kolvane" + `args` whose argv stays valid while it lives.
// argv[0] is a literal, since kvn_prog_name keeps pointing at it.
struct command_line {
  std::vector<std::string> words;
  std::vector<char *> pointers;
  explicit command_line(const std::vector<std::string> &args) : words(args) {
    pointers.push_back(const_cast<char *>("./kolvane"));
    for (std::string &word : words) pointers.push_back(word.data());
    pointers.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(pointers.size()) - 1; }
  char **argv() { return pointers.data(); }
};

// The whole parser, library included, on "./kolvane" + `args`; prints
// what it prints (for death tests and quiet runs).
inline void parse_all(const std::vector<std::string> &args) {
  command_line line(args);
  kvn_parse_options(line.argc(), line.argv());
}

// The strings of a list of C strings, in list order.
inline std::vector<std::string> items_of(lsList list) {
  std::vector<std::string> items;
  lsGeneric item;
  lsCursor cursor;
  lsForeachItem(list, cursor, item) items.emplace_back(static_cast<const char *>(item));
  return items;
}
