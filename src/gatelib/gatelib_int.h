// Internals of the gate library, shared by its own modules only: the entry
// records that the genlib grammar builds and the loader consumes, the
// genlib reader's entry points, and helpers of the record module.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "gatelib/gatelib.h"

// The current library; an internal error naming `caller` when there is none.
gate_library *gatelib_current(const char *caller);

// Releases a gate record with its signature and, when `release_function`
// is set, its function reference (null: nothing).
void library_gate_free(library_gate *gate, bool release_function);

// Completes a gate made by gatelib_find_gate by hand: kind, area, output
// name, pins (entry 0 first) on v_0, v_1, ... (entry 0 on none for kind 0),
// zero delays, the function (taken over), v_0 as feedback for kind 1, its
// signature; appends it to its kind's list.
void gatelib_fill_gate(library_gate *gate, int kind, float area, const char *output_name,
                       const std::vector<std::string> &pins, bdd_handle function);
// The function of a memory element over v_0 (stored output), v_1 and v_2
// (new reference): 'C' the C-element (a, b), 'D' the D-latch (data a,
// enable b), 'R' the reset-dominant and 'S' the set-dominant latch (set a,
// reset b); null for another element.
bdd_handle gatelib_memory_element_function(char element);
// The cost line at debug level above 3; the active basic classes at debug
// level above 2.
void gatelib_print_costs();
void gatelib_print_basic_classes();

// ---------------------------------------------------------------- entry records

// Expression node types.
enum { GENLIB_OR = 0, GENLIB_AND = 2, GENLIB_ZERO = 4, GENLIB_ONE = 5, GENLIB_LITERAL = 6 };

// A node of a gate function: an operator with its children, or a leaf
// (literal with its name, or a constant named "0" or "1").
struct genlib_expr {
  int type;
  int positive;                        // 0 when complemented
  std::vector<genlib_expr *> children;  // owned
  std::string name;                     // leaves only
};

// The function of an entry: output name and expression (owned).
struct genlib_function {
  std::string output_name;
  genlib_expr *expression = nullptr;
};

// A PIN line (or the numbers of a CONTROL line, phase "UNKNOWN"); the lines
// of an entry are chained in reverse order of appearance.
struct genlib_pin {
  std::string name;   // "*" for the star
  std::string phase;
  double input_load, max_load, rise_block_delay, rise_fanout_delay, fall_block_delay, fall_fanout_delay;
  genlib_pin *next;
};

// A SEQ line: the two names and the type as "re", "fe", "ah", "al" or "as".
struct genlib_seq {
  std::string first, second, type;
};

// A CONSTRAINT line; chained in reverse order of appearance.
struct genlib_constraint {
  std::string pin;
  double setup, hold;
  genlib_constraint *next;
};

// The SET and RESET clauses of an entry: values 1 (plain pin), -1 ("!"
// pin), 0 (absent), and the pin names (empty when absent).
struct genlib_setreset {
  int set_value = 0, reset_value = 0;
  std::string set_pin, reset_pin;
};

// Constructors and destructors of the entry records. Trees and chains are
// released without recursion, so depth is bounded by memory only.
genlib_expr *genlib_expr_new(int type, int child_count);
genlib_expr *genlib_expr_new_leaf(int type, const std::string &name);
void genlib_expr_free(genlib_expr *expr);
void genlib_function_free(genlib_function *function);
void genlib_pin_free(genlib_pin *pins);
void genlib_constraint_free(genlib_constraint *constraints);

// Owners of the entry records (so that an error ending the run part-way
// through an entry, in a harness that survives it, leaks nothing).
struct genlib_expr_deleter {
  void operator()(genlib_expr *expr) const { genlib_expr_free(expr); }
};
struct genlib_function_deleter {
  void operator()(genlib_function *function) const { genlib_function_free(function); }
};
struct genlib_pin_deleter {
  void operator()(genlib_pin *pins) const { genlib_pin_free(pins); }
};
struct genlib_constraint_deleter {
  void operator()(genlib_constraint *constraints) const { genlib_constraint_free(constraints); }
};
using genlib_expr_ptr = std::unique_ptr<genlib_expr, genlib_expr_deleter>;
using genlib_function_ptr = std::unique_ptr<genlib_function, genlib_function_deleter>;
using genlib_pin_ptr = std::unique_ptr<genlib_pin, genlib_pin_deleter>;
using genlib_constraint_ptr = std::unique_ptr<genlib_constraint, genlib_constraint_deleter>;
using genlib_seq_ptr = std::unique_ptr<genlib_seq>;

// Completes `gate` (made by gatelib_find_gate) from its entry and appends it
// to its kind's list; consumes every record given (null: absent).
void gatelib_load_gate(library_gate *gate, float area, genlib_function_ptr function, genlib_pin_ptr pins,
                       genlib_seq_ptr seq, genlib_pin_ptr control, genlib_constraint_ptr constraints,
                       const genlib_setreset &setreset);
// Adds the pins named in the expression (first appearance, depth first,
// left to right) to pin_names and pin_variables.
void gatelib_collect_pins(library_gate *gate, const genlib_expr *expr);
// 1 with *index = the entry of `name` in pin_names (entry 0 included), or
// 0 with *index = the number of entries.
int gatelib_gate_pin_index(const library_gate *gate, const std::string &name, int *index);
// The function of the expression over the gate's pin variables (new reference).
bdd_handle gatelib_function_to_bdd(const library_gate *gate, const genlib_expr *expr);

// ---------------------------------------------------------------- genlib reader

// Token codes of the genlib scanner.
enum {
  GENLIB_PLUS = 258,
  GENLIB_STAR = 259,
  GENLIB_CONST1 = 260,
  GENLIB_CONST0 = 261,
  GENLIB_NAME = 262,
  GENLIB_LPAREN = 263,
  GENLIB_REAL = 264,
  GENLIB_BANG = 265,
  GENLIB_QUOTE = 266,
  GENLIB_GATE = 267,
  GENLIB_PIN = 268,
  GENLIB_SEMI = 269,
  GENLIB_EQUAL = 270,
  GENLIB_RPAREN = 271,
  GENLIB_SET = 272,
  GENLIB_RESET = 273,
  GENLIB_LATCH = 274,
  GENLIB_CONTROL = 275,
  GENLIB_CONSTRAINT = 276,
  GENLIB_SEQ = 277
};

// The genlib error: the message and a newline on standard error, exit
// status 1.
[[noreturn]] void genlib_error(const char *message);

// The scanner's input stream (standard input when null); setting it drops
// whatever the scanner had buffered from the previous stream.
void KVN_GENLIB_yyrestart(FILE *stream);
// The next token code, 0 at the end of the input; *text receives the
// value of a name or number.
int KVN_GENLIB_yylex(std::string *text);
// Reads one whole input from the scanner's stream into the library; 0.
int KVN_GENLIB_yyparse();
