// The astg scanner: turns the astg text into tokens for the grammar. It
// counts lines for every message of the reader and decides from the
// transition context, which the parser sets and clears, whether a name is a
// signal or place name (NAME) or a transition label (TRANS).
//
// Matching is longest-match with one start state; among equally long
// matches the earlier rule wins (keywords before the general directive,
// names with a sign before plain names). Text after ".end" and a blank, tab
// or newline is never read: the scanner stops reading the stream there, so
// an open standard input does not keep the reader waiting and memory stays
// bounded.
//
// Choices of this implementation:
// - The text of the last token (quoted by syntax errors) is the whole match:
//   a newline token quotes its blanks, comment and newline; the end marker
//   quotes ".end" and the one blank, tab or newline after it; the end of the
//   input quotes "".
// - Integers and indices beyond the int range saturate at INT_MAX/INT_MIN.
// - A NUL byte is a character token of code 0, which the parser takes as the
//   end of the input (a syntax error unless the input was complete).
//
// Exports: astg_scanner_start, KVN_ASTG_yylex, KVN_ASTG_yywrap,
// astg_last_token_text, astg_yylval, astg_lineno, astg_trans_context,
// astg_sg_mode.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "shell/shell.h"
#include "stg/stg_int.h"

astg_token_value astg_yylval;
int astg_lineno = 1;
int astg_trans_context = 0;
int astg_sg_mode = 0;

namespace {

// The input buffer: bytes read from the stream and not yet consumed start
// at `pos`. Consumed bytes are dropped now and then.
struct scanner_input {
  FILE *stream = nullptr;
  std::string buf;
  size_t pos = 0;
  bool at_eof = true;
  bool interactive = false;
};

scanner_input input;
std::string last_text;

[[noreturn]] void scanner_failure(const char *message) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", message);
  util_exit(2);
}

// Reads more input: one character at a time from a terminal, else a block
// of at most 8192 bytes. Returns false at the end of the stream.
bool fill() {
  if (input.at_eof) return false;
  if (input.pos > 65536 && input.pos * 2 > input.buf.size()) {
    input.buf.erase(0, input.pos);
    input.pos = 0;
  }
  if (input.interactive) {
    int c = std::getc(input.stream);
    if (c == EOF) {
      if (std::ferror(input.stream)) scanner_failure("input in flex scanner failed");
      input.at_eof = true;
      return false;
    }
    input.buf.push_back(static_cast<char>(c));
    return true;
  }
  char block[8192];
  size_t got;
  for (;;) {
    errno = 0;
    got = std::fread(block, 1, sizeof block, input.stream);
    if (got > 0 || !std::ferror(input.stream)) break;
    if (errno != EINTR) scanner_failure("input in flex scanner failed");
    std::clearerr(input.stream);
  }
  if (got == 0) {
    input.at_eof = true;
    return false;
  }
  input.buf.append(block, got);
  return true;
}

// The byte `ahead` positions after the current one, or -1 past the end.
int peek(size_t ahead) {
  while (input.pos + ahead >= input.buf.size()) {
    if (!fill()) return -1;
  }
  return static_cast<unsigned char>(input.buf[input.pos + ahead]);
}

bool is_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_name_char(int c) { return is_letter(c) || is_digit(c) || c == '.'; }
bool is_blank(int c) { return c == ' ' || c == '\t'; }

// Takes `length` bytes as the match of the token being returned.
void take(size_t length) {
  last_text.assign(input.buf, input.pos, length);
  input.pos += length;
}

// Length of a run of name characters starting `from` bytes ahead.
size_t name_run(size_t from) {
  size_t n = from;
  while (is_name_char(peek(n))) n++;
  return n - from;
}

size_t blank_run(size_t from) {
  size_t n = from;
  while (is_blank(peek(n))) n++;
  return n - from;
}

// Length of an optional sign and a run of digits at `from`, 0 when there
// are no digits.
size_t signed_digits(size_t from) {
  size_t n = from;
  if (peek(n) == '+' || peek(n) == '-') n++;
  size_t digits = n;
  while (is_digit(peek(n))) n++;
  return n == digits ? 0 : n - from;
}

// Decimal value of the text, saturated to the int range.
int saturated_int(const std::string &text) {
  errno = 0;
  long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (value > INT_MAX || (errno == ERANGE && text[0] != '-')) return INT_MAX;
  if (value < INT_MIN || (errno == ERANGE && text[0] == '-')) return INT_MIN;
  return static_cast<int>(value);
}

struct keyword {
  const char *word;  // without the dot
  int token;
};

const keyword directive_keywords[] = {
    {"inputs", ASTG_TOK_INPUTS},
    {"input", ASTG_TOK_INPUTS},
    {"outputs", ASTG_TOK_OUTPUTS},
    {"output", ASTG_TOK_OUTPUTS},
    {"internal", ASTG_TOK_INTERNALS},
    {"channels", ASTG_TOK_CHANNELS},
    {"external_channels", ASTG_TOK_CHANNELS},
    {"internal_channels", ASTG_TOK_INTERNAL_CHANNELS},
    {"dummy", ASTG_TOK_DUMMY},
    {"silent", ASTG_TOK_DUMMY},
    {"label", ASTG_TOK_DUMMY},
    {"labels", ASTG_TOK_DUMMY},
    {"process", ASTG_TOK_PROCESS},
    {"capacity", ASTG_TOK_CAPACITY},
    {"marking", ASTG_TOK_MARKING},
    {"concurrent", ASTG_TOK_CONCURRENT},
    {"ordered", ASTG_TOK_ORDERED},
    {"late", ASTG_TOK_LATE},
    {"time", ASTG_TOK_TIME},
    {"graph", ASTG_TOK_GRAPH},
    {"implement", ASTG_TOK_IMPLEMENT},
    {"slow", ASTG_TOK_SLOW},
    {"slowenv", ASTG_TOK_SLOWENV},
    {"annotate", ASTG_TOK_ANNOTATE},
};

// True when `word` (a lower-case text) follows at `from` as the whole rest
// of a match.
bool text_at(size_t from, const char *word) {
  for (size_t i = 0; word[i] != '\0'; i++) {
    if (peek(from + i) != static_cast<unsigned char>(word[i])) return false;
  }
  return true;
}

bool model_name_char(int c) {
  return c >= 0 && !is_blank(c) && c != '\n' && std::strchr("#()[]{}", c) == nullptr;
}

// A "." followed by a letter or "_": keyword, model line, end marker or
// directive. `word_length` counts the name characters after the dot.
int scan_directive(size_t word_length) {
  std::string word(input.buf, input.pos + 1, word_length);
  size_t end = 1 + word_length;
  if (word == "model" || word == "name") {
    size_t blanks = blank_run(end);
    size_t run = end + blanks;
    if (blanks > 0 && model_name_char(peek(run))) {
      while (model_name_char(peek(run))) run++;
      astg_yylval.text.assign(input.buf, input.pos + end + blanks, run - end - blanks);
      take(run);
      return ASTG_TOK_MODELNAME;
    }
  } else if (word == "initial" || word == "state") {
    const char *second = word == "initial" ? "state" : "graph";
    size_t blanks = blank_run(end);
    if (blanks > 0 && text_at(end + blanks, second)) {
      take(end + blanks + 5);
      return word == "initial" ? ASTG_TOK_INITIAL_STATE : ASTG_TOK_STATE_GRAPH;
    }
  } else if (word == "end") {
    int next = peek(end);
    if (is_blank(next) || next == '\n') {
      take(end + 1);
      input.at_eof = true;  // nothing after the end marker is read
      input.buf.resize(input.pos);
      return ASTG_TOK_END;
    }
  } else {
    for (const keyword &k : directive_keywords) {
      if (word == k.word) {
        take(end);
        return k.token;
      }
    }
  }
  take(end);
  return ASTG_TOK_DIRECTIVE;
}

// A sign after a name at `from`: its length (0 when none) and type.
size_t sign_at(size_t from, int *type) {
  switch (peek(from)) {
    case '+': *type = 0; return 1;
    case '-': *type = 1; return 1;
    case '?': *type = 4; return 1;
    case '!': *type = 5; return 1;
    case '~': *type = 6; return 1;
    case '*': *type = 7; return 1;
    case '^':
      if (peek(from + 1) == '1') { *type = 2; return 2; }
      if (peek(from + 1) == '0') { *type = 3; return 2; }
      return 0;
    default: return 0;
  }
}

// A name, with an optional sign and an optional "/" index.
int scan_name() {
  size_t name_length = name_run(0);
  int type = 8;
  size_t sign_length = sign_at(name_length, &type);
  size_t after_sign = name_length + sign_length;
  size_t index_length = peek(after_sign) == '/' ? signed_digits(after_sign + 1) : 0;
  astg_yylval.text.assign(input.buf, input.pos, name_length);
  astg_yylval.index = 0;
  if (index_length > 0) {
    if (astg_sg_mode) kvn_fatal("(line %d) / not allowed in state graphs", astg_lineno);
    std::string digits(input.buf, input.pos + after_sign + 1, index_length);
    astg_yylval.type = type;
    astg_yylval.index = saturated_int(digits);
    take(after_sign + 1 + index_length);
    return ASTG_TOK_TRANS;
  }
  if (sign_length > 0) {
    if (type == 6 || type == 2 || type == 3 || astg_trans_context) {
      astg_yylval.type = type;
      take(after_sign);
      return ASTG_TOK_TRANS;
    }
    // Context off: the sign is scanned again as a character token.
    take(name_length);
    return ASTG_TOK_NAME;
  }
  take(name_length);
  if (last_text == "with") return ASTG_TOK_WITH;
  if (last_text == "without") return ASTG_TOK_WITHOUT;
  astg_yylval.type = 8;
  return astg_trans_context ? ASTG_TOK_TRANS : ASTG_TOK_NAME;
}

// An integer or a real number at the current position (an optional sign,
// then digits or a "." with digits). Returns 0 when neither matches.
int scan_number() {
  size_t n = 0;
  if (peek(n) == '+' || peek(n) == '-') n++;
  size_t int_digits = 0;
  while (is_digit(peek(n + int_digits))) int_digits++;
  size_t mantissa = n + int_digits;
  bool has_point = false;
  if (peek(mantissa) == '.') {
    size_t frac = 0;
    while (is_digit(peek(mantissa + 1 + frac))) frac++;
    if (int_digits > 0 || frac > 0) {
      has_point = true;
      mantissa += 1 + frac;
    }
  }
  if (int_digits == 0 && !has_point) return 0;
  size_t exponent = 0;
  if (peek(mantissa) == 'e' || peek(mantissa) == 'E') exponent = signed_digits(mantissa + 1);
  if (has_point || exponent > 0) {
    size_t length = mantissa + (exponent > 0 ? 1 + exponent : 0);
    take(length);
    astg_yylval.rval = std::strtod(last_text.c_str(), nullptr);
    return ASTG_TOK_REAL;
  }
  take(n + int_digits);
  astg_yylval.ival = saturated_int(last_text);
  return ASTG_TOK_INT;
}

// Blanks (n >= 0 of them) at the current position, then an optional
// comment and a newline: the length of the newline token, or 0.
size_t newline_token(size_t blanks) {
  size_t n = blanks;
  if (peek(n) == '#') {
    while (peek(n) != '\n' && peek(n) != -1) n++;
  }
  return peek(n) == '\n' ? n + 1 : 0;
}

}  // namespace

void astg_scanner_start(FILE *stream) {
  input = scanner_input();
  input.stream = stream;
  input.at_eof = stream == nullptr;
  input.interactive = stream != nullptr && isatty(fileno(stream));
  astg_lineno = 1;
  astg_trans_context = 0;
  astg_sg_mode = 0;
  last_text.clear();
  astg_yylval = astg_token_value();
}

int KVN_ASTG_yywrap() { return 1; }

const char *astg_last_token_text() { return last_text.c_str(); }

int KVN_ASTG_yylex() {
  for (;;) {
    int c = peek(0);
    if (c == -1) {
      last_text.clear();
      return 0;
    }
    if (is_blank(c) || c == '#' || c == '\n') {
      size_t blanks = blank_run(0);
      size_t length = newline_token(blanks);
      if (length > 0) {
        take(length);
        astg_lineno++;
        return ASTG_TOK_NL;
      }
      if (blanks > 0) {
        input.pos += blanks;
        continue;
      }
      take(1);  // a "#" whose comment has no newline
      return c;
    }
    if (c == '\\' && peek(1) == '\n') {
      input.pos += 2;
      astg_lineno++;
      continue;
    }
    if (is_letter(c)) return scan_name();
    if (c == '.' && is_letter(peek(1))) return scan_directive(name_run(1));
    if (is_digit(c) || c == '.' || c == '+' || c == '-') {
      int token = scan_number();
      if (token != 0) return token;
    }
    if (c == '"') {
      size_t n = 1;
      while (peek(n) != '"' && peek(n) != '\n' && peek(n) != -1) n++;
      if (peek(n) == '"') {
        take(n + 1);
        astg_yylval.text = last_text;
        return ASTG_TOK_STRING;
      }
    }
    if (c == '<' && (peek(1) == '|' || peek(1) == '>')) {
      take(2);
      return last_text[1] == '|' ? ASTG_TOK_REDUCE : ASTG_TOK_REDUCE2;
    }
    take(1);
    return c;
  }
}
