// The genlib scanner: the tokens of the genlib format by longest match
// (a keyword wins a tie with a name), with blanks, tabs, newlines and "#"
// comments skipped.
//
// A number (REAL) is an optional sign, digits with an optional "." and
// further digits or "." and digits, an optional exponent, and one blank,
// tab or newline that belongs to the token; without that character the
// text is no number (12 directly before ";" is the name 12). A name is a
// run of letters, digits, "_" and "-", or a double-quoted text of one or
// more characters other than the double quote. Any other character is the
// genlib error "bad character". A failed read of the input stream ends the
// run with "input in flex scanner failed" and status 2.
//
// Choice: the input is read in chunks of at most 8192 bytes into a buffer
// that grows with the longest token; the scanner keeps no line count.
//
// Exports (internal): KVN_GENLIB_yyrestart, KVN_GENLIB_yylex.
#include <cstdio>
#include <cstring>
#include <string>

#include "gatelib/gatelib_int.h"

namespace {

struct scanner_state {
  FILE *input = nullptr;
  bool input_set = false;
  std::string buffer;  // unread input from `position` on
  size_t position = 0;
  bool at_end = false;
};

scanner_state scanner;

constexpr size_t kReadChunk = 8192;

// Makes `count` more characters available at the position when the input
// has them; returns whether it has.
bool ensure(size_t count) {
  while (scanner.buffer.size() - scanner.position < count && !scanner.at_end) {
    if (scanner.position > 0) {
      scanner.buffer.erase(0, scanner.position);
      scanner.position = 0;
    }
    char chunk[kReadChunk];
    size_t got = std::fread(chunk, 1, sizeof chunk, scanner.input);
    scanner.buffer.append(chunk, got);
    if (got < sizeof chunk) {
      if (std::ferror(scanner.input)) {
        std::fputs("input in flex scanner failed\n", stderr);
        util_exit(2);
      }
      scanner.at_end = true;
    }
  }
  return scanner.buffer.size() - scanner.position >= count;
}

// The character `offset` places after the position, or -1 past the end.
int peek(size_t offset) {
  if (!ensure(offset + 1)) return -1;
  return static_cast<unsigned char>(scanner.buffer[scanner.position + offset]);
}

bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\n'; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_name_char(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '_' || c == '-';
}

// The length of the number that starts the text (the white-space
// character included), or 0 when the text does not start with one.
size_t number_length() {
  size_t k = 0;
  if (peek(k) == '+' || peek(k) == '-') k++;
  size_t digits = 0;
  while (is_digit(peek(k))) k++, digits++;
  if (peek(k) == '.') {
    k++;
    while (is_digit(peek(k))) k++, digits++;
  }
  if (digits == 0) return 0;
  if (peek(k) == 'e' || peek(k) == 'E') {
    size_t mark = k++;
    if (peek(k) == '+' || peek(k) == '-') k++;
    size_t exponent = 0;
    while (is_digit(peek(k))) k++, exponent++;
    if (exponent == 0) k = mark;
  }
  return is_blank(peek(k)) ? k + 1 : 0;
}

int keyword_code(const std::string &word) {
  static const struct {
    const char *text;
    int code;
  } keywords[] = {{"CONST1", GENLIB_CONST1},   {"CONST0", GENLIB_CONST0}, {"GATE", GENLIB_GATE},
                  {"PIN", GENLIB_PIN},         {"SET", GENLIB_SET},       {"RESET", GENLIB_RESET},
                  {"LATCH", GENLIB_LATCH},     {"CONTROL", GENLIB_CONTROL},
                  {"CONSTRAINT", GENLIB_CONSTRAINT}, {"SEQ", GENLIB_SEQ}};
  for (const auto &keyword : keywords)
    if (word == keyword.text) return keyword.code;
  return GENLIB_NAME;
}

int punctuation_code(int c) {
  switch (c) {
    case '+': return GENLIB_PLUS;
    case '*': return GENLIB_STAR;
    case '(': return GENLIB_LPAREN;
    case '!': return GENLIB_BANG;
    case '\'': return GENLIB_QUOTE;
    case ';': return GENLIB_SEMI;
    case '=': return GENLIB_EQUAL;
    case ')': return GENLIB_RPAREN;
    default: return 0;
  }
}

// Moves past blanks and comments; false at the end of the input.
bool skip_space() {
  for (;;) {
    int c = peek(0);
    if (c < 0) return false;
    if (is_blank(c)) {
      scanner.position++;
    } else if (c == '#') {
      while (peek(0) >= 0 && peek(0) != '\n') scanner.position++;
    } else {
      return true;
    }
  }
}

// A double-quoted name at the position: its length with both quotes, or 0.
size_t quoted_length() {
  size_t k = 1;
  while (peek(k) >= 0 && peek(k) != '"') k++;
  return peek(k) == '"' && k > 1 ? k + 1 : 0;
}

}  // namespace

void KVN_GENLIB_yyrestart(FILE *stream) {
  scanner = scanner_state();
  scanner.input = stream != nullptr ? stream : stdin;
  scanner.input_set = true;
}

int KVN_GENLIB_yylex(std::string *text) {
  if (!scanner.input_set) KVN_GENLIB_yyrestart(nullptr);
  text->clear();
  if (!skip_space()) return 0;
  int c = peek(0);
  if (c == '"') {
    size_t length = quoted_length();
    if (length == 0) genlib_error("bad character");
    text->assign(scanner.buffer, scanner.position + 1, length - 2);
    scanner.position += length;
    return GENLIB_NAME;
  }
  size_t name = 0;
  while (is_name_char(peek(name))) name++;
  size_t number = number_length();
  size_t single = punctuation_code(c) != 0 ? 1 : 0;
  if (number == 0 && name == 0 && single == 0) genlib_error("bad character");
  int code;
  size_t length;
  if (number >= name && number >= single && number > 0) {
    code = GENLIB_REAL;
    length = number;
  } else if (name >= single) {
    code = keyword_code(scanner.buffer.substr(scanner.position, name));
    length = name;
  } else {
    code = punctuation_code(c);
    length = 1;
  }
  text->assign(scanner.buffer, scanner.position, length);
  scanner.position += length;
  return code;
}
