// The genlib scanner: longest match, keywords against names, numbers that
// need a following white-space character, quoted names, comments and the
// bad character.
#include <string>
#include <utility>
#include <vector>

#include "gatelib_test_support.h"

namespace {

using gatelibtest::outcome;
using gatelibtest::run_captured;
using gatelibtest::text_stream;
using token = std::pair<int, std::string>;

// Every token of `text` up to the end.
std::vector<token> scan(const std::string &text) {
  text_stream stream(text);
  KVN_GENLIB_yyrestart(stream.file);
  std::vector<token> tokens;
  std::string value;
  while (int code = KVN_GENLIB_yylex(&value)) tokens.emplace_back(code, value);
  return tokens;
}

TEST(GenlibScanTest, TokensByLongestMatch) {
  struct scan_case {
    std::string text;
    std::vector<token> tokens;
  };
  const scan_case cases[] = {
      {"GATE inv 1 O=!a;\n",
       {{GENLIB_GATE, "GATE"}, {GENLIB_NAME, "inv"}, {GENLIB_REAL, "1 "}, {GENLIB_NAME, "O"}, {GENLIB_EQUAL, "="},
        {GENLIB_BANG, "!"}, {GENLIB_NAME, "a"}, {GENLIB_SEMI, ";"}}},
      // Keywords are upper case and win a tie; longer names win over them.
      {"Gate const0 GATEX CONST0 CONST1 PIN SET RESET LATCH CONTROL CONSTRAINT SEQ",
       {{GENLIB_NAME, "Gate"}, {GENLIB_NAME, "const0"}, {GENLIB_NAME, "GATEX"}, {GENLIB_CONST0, "CONST0"},
        {GENLIB_CONST1, "CONST1"}, {GENLIB_PIN, "PIN"}, {GENLIB_SET, "SET"}, {GENLIB_RESET, "RESET"},
        {GENLIB_LATCH, "LATCH"}, {GENLIB_CONTROL, "CONTROL"}, {GENLIB_CONSTRAINT, "CONSTRAINT"}, {GENLIB_SEQ, "SEQ"}}},
      // A number takes its white-space character; without one it is a name.
      {"12;5a 2.5\t-3e+2\n.5 +7 5. 1e 999",
       {{GENLIB_NAME, "12"}, {GENLIB_SEMI, ";"}, {GENLIB_NAME, "5a"}, {GENLIB_REAL, "2.5\t"},
        {GENLIB_REAL, "-3e+2\n"}, {GENLIB_REAL, ".5 "}, {GENLIB_REAL, "+7 "}, {GENLIB_REAL, "5. "},
        {GENLIB_NAME, "1e"}, {GENLIB_NAME, "999"}}},
      {"a_b-c (x)' * + - # comment ( ! \n)",
       {{GENLIB_NAME, "a_b-c"}, {GENLIB_LPAREN, "("}, {GENLIB_NAME, "x"}, {GENLIB_RPAREN, ")"},
        {GENLIB_QUOTE, "'"}, {GENLIB_STAR, "*"}, {GENLIB_PLUS, "+"}, {GENLIB_NAME, "-"}, {GENLIB_RPAREN, ")"}}},
      // Quoted names hold anything but the quote, newlines included.
      {"\"a b.c[0]\n$\" \"GATE\"", {{GENLIB_NAME, "a b.c[0]\n$"}, {GENLIB_NAME, "GATE"}}},
      {"# only a comment", {}},
      {"", {}},
  };
  for (const scan_case &c : cases) EXPECT_EQ(scan(c.text), c.tokens) << c.text;
}

TEST(GenlibScanTest, UnknownCharactersAreBad) {
  const std::vector<std::string> texts = {"a.b", "[", "/", "$", "<", "\"\"", "\"open", "a\r\n", std::string("a\0b", 3)};
  for (const std::string &text : texts) {
    outcome result = run_captured([&] { scan(text); });
    EXPECT_EQ(result.status, 1) << text;
    EXPECT_EQ(result.err, "bad character\n") << text;
  }
}

TEST(GenlibScanTest, LongTokensOutgrowTheReadChunks) {
  std::string long_name(20000, 'n');
  std::string quoted(30000, 'q');
  std::vector<token> tokens = scan(long_name + " \"" + quoted + "\" 1.5\n");
  ASSERT_EQ(tokens.size(), 3u);
  EXPECT_EQ(tokens[0], token(GENLIB_NAME, long_name));
  EXPECT_EQ(tokens[1], token(GENLIB_NAME, quoted));
  EXPECT_EQ(tokens[2], token(GENLIB_REAL, "1.5\n"));
}

}  // namespace
