// Tests of the astg scanner: longest match, keywords, the transition
// context, signs and indices, line counting, the end marker and the
// refusals.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "stg/stg_int.h"

namespace {

// Scans `text` with the given context and state-graph flags; each token is
// rendered as a short text: the token's kind and value.
std::vector<std::string> scan(const std::string &text, int context = 0, int sg_mode = 0,
                              std::vector<int> *lines = nullptr) {
  FILE *stream = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
  if (text.empty()) stream = std::tmpfile();
  astg_scanner_start(stream);
  astg_trans_context = context;
  astg_sg_mode = sg_mode;
  std::vector<std::string> out;
  for (int token; (token = KVN_ASTG_yylex()) != 0;) {
    std::string item;
    switch (token) {
      case ASTG_TOK_NAME: item = "NAME " + astg_yylval.text; break;
      case ASTG_TOK_TRANS:
        item = "TRANS " + astg_yylval.text + " " + std::to_string(astg_yylval.type) + " " +
               std::to_string(astg_yylval.index);
        break;
      case ASTG_TOK_INT: item = "INT " + std::to_string(astg_yylval.ival); break;
      case ASTG_TOK_REAL: item = "REAL " + std::string(astg_last_token_text()); break;
      case ASTG_TOK_STRING: item = "STRING " + astg_yylval.text; break;
      case ASTG_TOK_MODELNAME: item = "MODEL " + astg_yylval.text; break;
      case ASTG_TOK_DIRECTIVE: item = "DIR " + std::string(astg_last_token_text()); break;
      case ASTG_TOK_NL: item = "NL"; break;
      case ASTG_TOK_END: item = "END"; break;
      case ASTG_TOK_REDUCE: item = "<|"; break;
      case ASTG_TOK_REDUCE2: item = "<>"; break;
      case ASTG_TOK_WITH: item = "WITH"; break;
      case ASTG_TOK_WITHOUT: item = "WITHOUT"; break;
      default:
        if (token < 256) item = "'" + std::string(1, static_cast<char>(token)) + "'";
        else item = "KW " + std::string(astg_last_token_text());
    }
    out.push_back(item);
    if (lines != nullptr) lines->push_back(astg_lineno);
  }
  std::fclose(stream);
  return out;
}

using tokens = std::vector<std::string>;

TEST(AstgScanner, KeywordsAreExactAndLowerCase) {
  EXPECT_EQ(scan(".inputs .input .outputs .output .internal .dummy .silent .label .labels"),
            (tokens{"KW .inputs", "KW .input", "KW .outputs", "KW .output", "KW .internal", "KW .dummy",
                    "KW .silent", "KW .label", "KW .labels"}));
  EXPECT_EQ(scan(".inputsx .Inputs .end.x .graph"), (tokens{"DIR .inputsx", "DIR .Inputs", "DIR .end.x", "KW .graph"}));
  EXPECT_EQ(scan(".channels .external_channels .internal_channels .process .capacity .marking"),
            (tokens{"KW .channels", "KW .external_channels", "KW .internal_channels", "KW .process", "KW .capacity",
                    "KW .marking"}));
  EXPECT_EQ(scan(".concurrent .ordered .late .time .implement .slow .slowenv .annotate"),
            (tokens{"KW .concurrent", "KW .ordered", "KW .late", "KW .time", "KW .implement", "KW .slow",
                    "KW .slowenv", "KW .annotate"}));
  // "with" and "without" are keywords in every context; longer words are names.
  EXPECT_EQ(scan("with without withx", 1), (tokens{"WITH", "WITHOUT", "TRANS withx 8 0"}));
}

TEST(AstgScanner, TwoWordKeywordsAndModelLines) {
  EXPECT_EQ(scan(".initial \t state .state graph .initial\n"),
            (tokens{"KW .initial \t state", "KW .state graph", "DIR .initial", "NL"}));
  // The model name runs up to a blank or a bracket; the rest of the line is
  // scanned on.
  EXPECT_EQ(scan(".model m1 m2\n"), (tokens{"MODEL m1", "NAME m2", "NL"}));
  EXPECT_EQ(scan(".name a+b(c)\n"), (tokens{"MODEL a+b", "'('", "NAME c", "')'", "NL"}));
  EXPECT_EQ(scan(".model\n"), (tokens{"DIR .model", "NL"}));
  EXPECT_EQ(scan(".model   \n"), (tokens{"DIR .model", "NL"}));
}

TEST(AstgScanner, SignsNeedTheContextExceptToggleAndSetTypes) {
  EXPECT_EQ(scan("a+ b- c! d? e* f"), (tokens{"NAME a", "'+'", "NAME b", "'-'", "NAME c", "'!'", "NAME d", "'?'",
                                              "NAME e", "'*'", "NAME f"}));
  EXPECT_EQ(scan("a+ b- c! d? e* f", 1),
            (tokens{"TRANS a 0 0", "TRANS b 1 0", "TRANS c 5 0", "TRANS d 4 0", "TRANS e 7 0", "TRANS f 8 0"}));
  EXPECT_EQ(scan("a~ b^1 c^0 d^2"), (tokens{"TRANS a 6 0", "TRANS b 2 0", "TRANS c 3 0", "NAME d", "'^'", "INT 2"}));
  // Declarations read a++ and a-+ as a name and two characters.
  EXPECT_EQ(scan("a++ a-+ a(2)-"), (tokens{"NAME a", "'+'", "'+'", "NAME a", "'-'", "'+'", "NAME a", "'('", "INT 2",
                                           "')'", "'-'"}));
}

TEST(AstgScanner, IndexedNamesAreAlwaysTransitions) {
  EXPECT_EQ(scan("a/3 b+/-2 c~/+4 d/ e+/x"),
            (tokens{"TRANS a 8 3", "TRANS b 0 -2", "TRANS c 6 4", "NAME d", "'/'", "NAME e", "'+'", "'/'", "NAME x"}));
  EXPECT_EQ(scan("a+/-2", 1), (tokens{"TRANS a 0 -2"}));
  EXPECT_EQ(scan("a/99999999999"), (tokens{"TRANS a 8 2147483647"}));
}

TEST(AstgScanner, NumbersDigitsNeverStartNames) {
  EXPECT_EQ(scan("9a -3 +4 1.5 .5 5. 1e3 -1.5e-3 1e x.5"),
            (tokens{"INT 9", "NAME a", "INT -3", "INT 4", "REAL 1.5", "REAL .5", "REAL 5.", "REAL 1e3",
                    "REAL -1.5e-3", "INT 1", "NAME e", "NAME x.5"}));
  EXPECT_EQ(scan("+ - . +."), (tokens{"'+'", "'-'", "'.'", "'+'", "'.'"}));
}

TEST(AstgScanner, OperatorsStringsAndCharacters) {
  EXPECT_EQ(scan("<| <> < > { } = , @ \"a b\" \"open\n"),
            (tokens{"<|", "<>", "'<'", "'>'", "'{'", "'}'", "'='", "','", "'@'", "STRING \"a b\"", "'\"'",
                    "NAME open", "NL"}));
  // A carriage return is a character of its own.
  EXPECT_EQ(scan("a\r\n"), (tokens{"NAME a", "'\r'", "NL"}));
}

TEST(AstgScanner, CommentsNewlinesAndContinuationsCountLines) {
  std::vector<int> lines;
  EXPECT_EQ(scan("a#x\n  b \\\n c  # note\n\n#end", 0, 0, &lines),
            (tokens{"NAME a", "NL", "NAME b", "NAME c", "NL", "NL", "'#'", "NAME end"}));
  EXPECT_EQ(lines, (std::vector<int>{1, 2, 2, 3, 4, 5, 5, 5}));
  // The quoted text of a newline token is the whole match; at the end of
  // the input it is empty.
  std::string text = "  # c\n";
  FILE *stream = fmemopen(text.data(), text.size(), "r");
  astg_scanner_start(stream);
  EXPECT_EQ(KVN_ASTG_yylex(), ASTG_TOK_NL);
  EXPECT_STREQ(astg_last_token_text(), "  # c\n");
  EXPECT_EQ(KVN_ASTG_yylex(), 0);
  EXPECT_STREQ(astg_last_token_text(), "");
  std::fclose(stream);
}

TEST(AstgScanner, EndMarkerStopsReading) {
  EXPECT_EQ(scan(".end\n.inputs \x01\x02 garbage"), (tokens{"END"}));
  EXPECT_EQ(scan(".end\tx"), (tokens{"END"}));
  // At the very end of the input, or before another character, it is a
  // directive.
  EXPECT_EQ(scan(".end"), (tokens{"DIR .end"}));
  EXPECT_EQ(scan(".end\r\n"), (tokens{"DIR .end", "'\r'", "NL"}));
}

TEST(AstgScanner, EndMarkerLeavesTheRestOfTheStreamUnread) {
  std::string text = ".end\n" + std::string(100000, 'z');
  FILE *stream = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), stream);
  std::rewind(stream);
  astg_scanner_start(stream);
  EXPECT_EQ(KVN_ASTG_yylex(), ASTG_TOK_END);
  EXPECT_STREQ(astg_last_token_text(), ".end\n");
  EXPECT_EQ(KVN_ASTG_yylex(), 0);
  // At most one block beyond the marker was taken from the stream.
  EXPECT_LE(std::ftell(stream), 8192 + 5);
  std::fclose(stream);
}

TEST(AstgScanner, LongNamesAndBinaryBytes) {
  std::string name(100000, 'n');
  EXPECT_EQ(scan(name + "+", 1), (tokens{"TRANS " + name + " 0 0"}));
  EXPECT_EQ(scan(std::string("\xff\x80", 2)), (tokens{"'\xff'", "'\x80'"}));
}

TEST(AstgScannerDeath, IndexInStateGraphIsRefused) {
  EXPECT_EXIT(scan("s0\n a+/1 s1", 0, 1), testing::ExitedWithCode(1),
              "^\\*\\*\\* FATAL ERROR: \\(line 2\\) / not allowed in state graphs\n$");
}

}  // namespace
