// Option scanners shared by the personalities: one per kind of option (flag,
// integer, real, string) and the splitter of comma-separated list values.
//
// Exports: opt_flag, opt_int, opt_float, opt_string, opt_add_list.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "shell/shell.h"

// The index after consuming `count` arguments at *index: 0 past the end.
static int advance(int argc, int index, int count) {
  int next = index + count;
  return next >= argc ? 0 : next;
}

// The text after the name when the argument (past its dash) begins with the
// name, else null.
static const char *after_name(const char *arg, const char *name) {
  size_t length = std::strlen(name);
  if (std::strncmp(arg + 1, name, length) != 0) return nullptr;
  return arg + 1 + length;
}

int opt_flag(int argc, char **argv, int *index, const char *name) {
  if (std::strcmp(argv[*index] + 1, name) != 0) return 0;
  *index = advance(argc, *index, 1);
  return 1;
}

int opt_int(int argc, char **argv, int *index, const char *name, int *value) {
  const char *rest = after_name(argv[*index], name);
  if (rest == nullptr) return 0;
  int number = -1;
  if (*rest != '\0') {
    if (*rest < '0' || *rest > '9') return 0;
    char *end = nullptr;
    errno = 0;
    long converted = std::strtol(rest, &end, 10);
    if (*end != '\0') return 0;
    number = (errno == ERANGE || converted > INT_MAX) ? INT_MAX : static_cast<int>(converted);
  }
  *value = number;
  *index = advance(argc, *index, 1);
  return 1;
}

int opt_float(int argc, char **argv, int *index, const char *name, float *value) {
  const char *rest = after_name(argv[*index], name);
  if (rest == nullptr) return 0;
  float number = -1.0f;
  if (*rest != '\0') {
    if (*rest != '.' && (*rest < '0' || *rest > '9')) return 0;
    // A whole number: the conversion reaches the end (a lone "." converts
    // nothing and is no number).
    char *end = nullptr;
    double converted = std::strtod(rest, &end);
    if (end == rest || *end != '\0') return 0;
    number = static_cast<float>(converted);
  }
  *value = number;
  *index = advance(argc, *index, 1);
  return 1;
}

int opt_string(int argc, char **argv, int *index, const char *name, std::string *value) {
  if (std::strcmp(argv[*index] + 1, name) != 0) return 0;
  int next = *index + 1;
  if (next >= argc || (argv[next][0] == '-' && argv[next][1] != '\0'))
    kvn_fatal("expected string for option -%s", name);
  *value = argv[next];
  *index = advance(argc, *index, 2);
  return 1;
}

void opt_add_list(lsList list, const char *text) {
  const char *piece = text;
  while (true) {
    const char *comma = std::strchr(piece, ',');
    size_t length = comma != nullptr ? static_cast<size_t>(comma - piece) : std::strlen(piece);
    char *copy = ALLOC(char, length + 1);
    std::memcpy(copy, piece, length);
    copy[length] = '\0';
    lsNewEnd(list, copy, LS_NH);
    if (comma == nullptr) break;
    piece = comma + 1;
  }
}
