// The genlib grammar: GATE and LATCH entries read from the scanner with one
// token of lookahead, each handed to the loader once it is complete.
//
//   entry      := GATE name area function pins setreset
//               | LATCH name area function pins seq control constraints setreset
//   name       := NAME | REAL          area := REAL
//   function   := name "=" expr ";"    pins := { PIN pinname phase REAL x 6 }
//   seq        := SEQ name name type   control := [ CONTROL name REAL x 6 ]
//   constraints := { CONSTRAINT pinname REAL REAL }
//   setreset   := [SET ["!"] NAME] and [RESET ["!"] NAME], each once, in either order
//
// Expressions: "+" (weakest) and "*", both left-associative, then the
// prefix "!" and the postfix "'" (tightest); parentheses add no node; two
// operands side by side are an error. An entry is loaded once the token
// after it has been read (as an LALR parser with default reductions does):
// an error in that token comes after the entry's own messages.
//
// Errors end the run through genlib_error: "syntax error", "bad pin phase",
// "latch type can only be re/fe/ah/al/as", and "memory exhausted" when an
// expression needs more than 10000 parser stack entries.
//
// Choice: the expression parser is an operator-precedence parser with
// explicit stacks (no call depth). Its stack entries are the operands
// waiting for an operator to take them, the binary operators waiting for
// their right operand, the open parentheses and the prefix "!" waiting for
// their operand: "((((a))))" needs 5 entries at most, each "a*(" level 3.
// An expression that would hold more than 10000 entries at once is "memory
// exhausted".
//
// Exports: genlib_read_stream; internally genlib_error, KVN_GENLIB_yyparse.
#include <cstdlib>
#include <string>
#include <vector>

#include "gatelib/gatelib_int.h"
#include "shell/shell.h"

void genlib_error(const char *message) {
  std::fprintf(stderr, "%s\n", message);
  util_exit(1);
}

namespace {

constexpr size_t kMaxStackEntries = 10000;

// One token of lookahead over the scanner.
class token_stream {
 public:
  int peek() {
    if (!have_) {
      code_ = KVN_GENLIB_yylex(&text_);
      have_ = true;
    }
    return code_;
  }
  // The next token; *text receives its value.
  int take(std::string *text = nullptr) {
    int code = peek();
    if (text != nullptr) *text = text_;
    have_ = false;
    return code;
  }
  void expect(int code) {
    if (take() != code) genlib_error("syntax error");
  }

 private:
  bool have_ = false;
  int code_ = 0;
  std::string text_;
};

// name := NAME | REAL (a number's text keeps its white-space character).
std::string parse_name(token_stream &in) {
  std::string text;
  int code = in.take(&text);
  if (code != GENLIB_NAME && code != GENLIB_REAL) genlib_error("syntax error");
  return text;
}

double parse_real(token_stream &in) {
  std::string text;
  if (in.take(&text) != GENLIB_REAL) genlib_error("syntax error");
  return std::strtod(text.c_str(), nullptr);
}

// pinname := name | "*".
std::string parse_pin_name(token_stream &in) {
  if (in.peek() == GENLIB_STAR) {
    in.take();
    return "*";
  }
  return parse_name(in);
}

// The operator stack of the expression parser.
enum pending_operator { OPEN_PAREN, NOT_PREFIX, OR_INFIX, AND_INFIX };

class expression_parser {
 public:
  explicit expression_parser(token_stream &in) : in_(in) {}
  ~expression_parser() {
    for (genlib_expr *operand : operands_) genlib_expr_free(operand);
  }
  // expr, up to (not including) the token that ends it.
  genlib_expr_ptr parse() {
    for (;;) {
      read_operand();
      if (!read_operators()) break;
    }
    while (!operators_.empty()) {
      if (operators_.back() == OPEN_PAREN) genlib_error("syntax error");
      reduce();
    }
    genlib_expr_ptr result(operands_.back());
    operands_.pop_back();
    return result;
  }

 private:
  void push_operator(pending_operator op) {
    operators_.push_back(op);
    check_depth();
  }
  void push_operand(genlib_expr *operand) {
    operands_.push_back(operand);
    check_depth();
  }
  void check_depth() {
    if (operands_.size() + operators_.size() > kMaxStackEntries) genlib_error("memory exhausted");
  }
  // Prefix "!" and "(" up to an operand; the operand, then the "!" before it.
  void read_operand() {
    for (;;) {
      std::string text;
      int code = in_.take(&text);
      switch (code) {
        case GENLIB_BANG: push_operator(NOT_PREFIX); continue;
        case GENLIB_LPAREN: push_operator(OPEN_PAREN); continue;
        case GENLIB_NAME:
        case GENLIB_REAL: push_operand(genlib_expr_new_leaf(GENLIB_LITERAL, text)); break;
        case GENLIB_CONST0: push_operand(genlib_expr_new_leaf(GENLIB_ZERO, "0")); break;
        case GENLIB_CONST1: push_operand(genlib_expr_new_leaf(GENLIB_ONE, "1")); break;
        default: genlib_error("syntax error");
      }
      operand_done();
      return;
    }
  }
  // A complete operand takes the prefix "!" waiting for it.
  void operand_done() {
    while (!operators_.empty() && operators_.back() == NOT_PREFIX) {
      operators_.pop_back();
      complement(operands_.back());
    }
  }
  static void complement(genlib_expr *operand) { operand->positive = !operand->positive; }
  // Postfix quotes, closing parentheses and one binary operator; false
  // when the expression ends (the ending token is left unread).
  bool read_operators() {
    for (;;) {
      switch (in_.peek()) {
        case GENLIB_QUOTE:
          in_.take();
          complement(operands_.back());
          continue;
        case GENLIB_RPAREN:
          in_.take();
          while (!operators_.empty() && operators_.back() != OPEN_PAREN) reduce();
          if (operators_.empty()) genlib_error("syntax error");
          operators_.pop_back();
          operand_done();
          continue;
        case GENLIB_PLUS:
        case GENLIB_STAR: {
          pending_operator op = in_.take() == GENLIB_PLUS ? OR_INFIX : AND_INFIX;
          while (!operators_.empty() && operators_.back() >= op) reduce();
          push_operator(op);
          return true;
        }
        case GENLIB_SEMI: return false;
        default: genlib_error("syntax error");
      }
    }
  }
  // The binary operator on top of the stack takes its two operands.
  void reduce() {
    pending_operator op = operators_.back();
    operators_.pop_back();
    genlib_expr *node = genlib_expr_new(op == OR_INFIX ? GENLIB_OR : GENLIB_AND, 2);
    node->children[1] = operands_.back();
    operands_.pop_back();
    node->children[0] = operands_.back();
    operands_.back() = node;
  }

  token_stream &in_;
  std::vector<genlib_expr *> operands_;
  std::vector<pending_operator> operators_;
};

// function := name "=" expr ";".
genlib_function_ptr parse_function(token_stream &in) {
  genlib_function_ptr function(new genlib_function());
  function->output_name = parse_name(in);
  in.expect(GENLIB_EQUAL);
  function->expression = expression_parser(in).parse().release();
  in.expect(GENLIB_SEMI);
  return function;
}

// The six numbers of a PIN or CONTROL line.
void parse_pin_numbers(token_stream &in, genlib_pin *pin) {
  pin->input_load = parse_real(in);
  pin->max_load = parse_real(in);
  pin->rise_block_delay = parse_real(in);
  pin->rise_fanout_delay = parse_real(in);
  pin->fall_block_delay = parse_real(in);
  pin->fall_fanout_delay = parse_real(in);
}

// pins := { PIN pinname phase REAL x 6 }, newest first.
genlib_pin_ptr parse_pins(token_stream &in) {
  genlib_pin_ptr pins;
  while (in.peek() == GENLIB_PIN) {
    in.take();
    genlib_pin_ptr pin(new genlib_pin());
    pin->name = parse_pin_name(in);
    pin->phase = parse_name(in);
    if (pin->phase != "INV" && pin->phase != "NONINV" && pin->phase != "UNKNOWN") genlib_error("bad pin phase");
    parse_pin_numbers(in, pin.get());
    pin->next = pins.release();
    pins = std::move(pin);
  }
  return pins;
}

// seq := SEQ name name type.
genlib_seq_ptr parse_seq(token_stream &in) {
  in.expect(GENLIB_SEQ);
  genlib_seq_ptr seq(new genlib_seq());
  seq->first = parse_name(in);
  seq->second = parse_name(in);
  std::string type = parse_name(in);
  static const char *const types[][2] = {{"RISING_EDGE", "re"}, {"FALLING_EDGE", "fe"}, {"ACTIVE_HIGH", "ah"},
                                         {"ACTIVE_LOW", "al"},  {"ASYNCH", "as"}};
  for (const auto &known : types)
    if (type == known[0]) seq->type = known[1];
  if (seq->type.empty()) genlib_error("latch type can only be re/fe/ah/al/as");
  return seq;
}

// control := [ CONTROL name REAL x 6 ].
genlib_pin_ptr parse_control(token_stream &in) {
  if (in.peek() != GENLIB_CONTROL) return nullptr;
  in.take();
  genlib_pin_ptr control(new genlib_pin());
  control->name = parse_name(in);
  control->phase = "UNKNOWN";
  parse_pin_numbers(in, control.get());
  return control;
}

// constraints := { CONSTRAINT pinname REAL REAL }, newest first.
genlib_constraint_ptr parse_constraints(token_stream &in) {
  genlib_constraint_ptr constraints;
  while (in.peek() == GENLIB_CONSTRAINT) {
    in.take();
    genlib_constraint_ptr constraint(new genlib_constraint());
    constraint->pin = parse_pin_name(in);
    constraint->setup = parse_real(in);
    constraint->hold = parse_real(in);
    constraint->next = constraints.release();
    constraints = std::move(constraint);
  }
  return constraints;
}

// One SET or RESET clause after its keyword: ["!"] NAME.
void parse_clause(token_stream &in, int *value, std::string *pin) {
  *value = 1;
  if (in.peek() == GENLIB_BANG) {
    in.take();
    *value = -1;
  }
  if (in.take(pin) != GENLIB_NAME) genlib_error("syntax error");
}

// setreset: a SET and a RESET clause, each optional, in either order. A
// repeated clause is left for the caller (which refuses it).
genlib_setreset parse_setreset(token_stream &in) {
  genlib_setreset setreset;
  bool have_set = false, have_reset = false;
  for (;;) {
    int code = in.peek();
    if (code == GENLIB_SET && !have_set) {
      in.take();
      parse_clause(in, &setreset.set_value, &setreset.set_pin);
      have_set = true;
    } else if (code == GENLIB_RESET && !have_reset) {
      in.take();
      parse_clause(in, &setreset.reset_value, &setreset.reset_pin);
      have_reset = true;
    } else {
      return setreset;
    }
  }
}

// One GATE or LATCH entry, loaded once the token after it is known.
void parse_entry(token_stream &in) {
  bool latch = in.take() == GENLIB_LATCH;
  std::string name = parse_name(in);
  float area = static_cast<float>(parse_real(in));
  genlib_function_ptr function = parse_function(in);
  genlib_pin_ptr pins = parse_pins(in);
  genlib_seq_ptr seq;
  genlib_pin_ptr control;
  genlib_constraint_ptr constraints;
  if (latch) {
    seq = parse_seq(in);
    control = parse_control(in);
    constraints = parse_constraints(in);
  }
  genlib_setreset setreset = parse_setreset(in);
  library_gate *gate = gatelib_find_gate(name.c_str(), latch ? 1 : 0, 1);
  if (gate == nullptr) {
    kvn_log(2, "Warning: gate %s already exists in the library (ignored).", name.c_str());
    return;
  }
  gatelib_load_gate(gate, area, std::move(function), std::move(pins), std::move(seq), std::move(control),
                    std::move(constraints), setreset);
}

}  // namespace

void genlib_read_stream(FILE *stream) {
  KVN_GENLIB_yyrestart(stream);
  KVN_GENLIB_yyparse();
}

int KVN_GENLIB_yyparse() {
  token_stream in;
  for (;;) {
    int code = in.peek();
    if (code == 0) return 0;
    if (code != GENLIB_GATE && code != GENLIB_LATCH) genlib_error("syntax error");
    parse_entry(in);
  }
}
