// Internal header of the STG package, shared by its own source files only.
#pragma once

#include "kit/check.h"
#include "stg/stg.h"

// ---------------------------------------------------------------- records and printers
// (petri_net, annotation, bset, astg_records, astg_print)

// The sign style of printed labels: the -sis option.
int astg_sis_style();

// ---------------------------------------------------------------- reader
// (declarations of the astg reader follow below this line)

// --- the astg reader (scanner, grammar, construction routines): internal
#include <string>

// Token codes exchanged by the scanner and the parser. Character tokens are
// their own (unsigned) byte value; 0 is the end of the input.
enum astg_token {
  ASTG_TOK_MODELNAME = 258,
  ASTG_TOK_INPUTS,
  ASTG_TOK_OUTPUTS,
  ASTG_TOK_INTERNALS,
  ASTG_TOK_CHANNELS,
  ASTG_TOK_INTERNAL_CHANNELS,
  ASTG_TOK_DUMMY,
  ASTG_TOK_PROCESS,
  ASTG_TOK_CAPACITY,
  ASTG_TOK_MARKING,
  ASTG_TOK_CONCURRENT,
  ASTG_TOK_ORDERED,
  ASTG_TOK_LATE,
  ASTG_TOK_TIME,
  ASTG_TOK_INITIAL_STATE,
  ASTG_TOK_GRAPH,
  ASTG_TOK_STATE_GRAPH,
  ASTG_TOK_IMPLEMENT,
  ASTG_TOK_WITH,
  ASTG_TOK_WITHOUT,
  ASTG_TOK_SLOW,
  ASTG_TOK_SLOWENV,
  ASTG_TOK_ANNOTATE,
  ASTG_TOK_END,
  ASTG_TOK_DIRECTIVE,
  ASTG_TOK_REDUCE,   // "<|"
  ASTG_TOK_REDUCE2,  // "<>"
  ASTG_TOK_NAME,
  ASTG_TOK_TRANS,
  ASTG_TOK_INT,
  ASTG_TOK_REAL,
  ASTG_TOK_STRING,
  ASTG_TOK_NL
};

// The value of the last token returned by KVN_ASTG_yylex.
struct astg_token_value {
  std::string text;  // NAME/TRANS: the name alone; MODELNAME: the model
                     // name; STRING: the text with its quotes
  int ival = 0;      // INT: the value (saturated to the int range)
  double rval = 0;   // REAL: the value
  int type = 8;      // TRANS: transition_type
  int index = 0;     // TRANS: instance index, 0 when none is written
};
extern astg_token_value astg_yylval;

// Scanner state: the line counter (1 at the start of a read), the
// transition context (names are TRANS while set; set and cleared by the
// parser) and the state-graph mode (an index is refused while set).
extern int astg_lineno;
extern int astg_trans_context;
extern int astg_sg_mode;

// Starts scanning `input` at line 1 with both flags clear. The stream is
// borrowed; the scanner never reads past the end marker ".end" + blank.
void astg_scanner_start(FILE *input);
// The next token code; 0 at the end of the input. Scanner failures print
// their bare message and exit with status 2.
int KVN_ASTG_yylex();
// 1: the end of the stream is the end of the input.
int KVN_ASTG_yywrap();
// The text matched by the last token ("" at the end of the input).
const char *astg_last_token_text();

// ---- reader state shared by the grammar actions and the construction
// routines (valid for one read; kvn_read_astg clears what it must).

// A transition label as read: name, transition_type, instance index. Label
// resolution changes the name and the type in place, never the index.
struct astg_label_text {
  std::string name;
  int type = 8;
  int index = 0;
};

extern int astg_decl_type;          // signal_type of the declaration line
extern int astg_cur_process;        // number of the .process line
extern int astg_marking_seen;       // some .marking entry was read
extern lsList astg_pending_pos;     // astg_signal * of the guard being read
extern lsList astg_pending_neg;
extern int astg_need_values;        // value places are needed
extern int astg_slowenv;            // .slowenv was read
extern pn_trans *astg_src_trans;    // source of the .graph line being read
extern pn_place *astg_src_place;
extern int astg_src_is_place;
extern lsList astg_cur_impl;        // fanin list of the .implement line
extern int astg_sg_arc_count;       // index of the next state-graph arc
extern std::string astg_sg_state;   // current state of a state-graph line
extern int astg_ip_counter;         // next number tried for "ip%d"

// 2-phase and 4-phase channel expansion as the options ask for them.
int astg_two_phase();
int astg_four_phase();

// Construction routines. Each refusal ends the run with status 1 and a
// message naming the current line.
astg_signal *astg_declare_signal(const char *name, int signal_type, int weight, int polarity);
void astg_set_initial_value(const char *name, int value);
pn_place *astg_find_place(const char *name);
void astg_set_marking(const astg_label_text &label, int tokens);
void astg_set_implicit_marking(astg_label_text &first, astg_label_text &second, int tokens);
lsList astg_declare_implementation(const char *name, int with);
pn_trans *astg_new_transition(const char *name, int type, int index, const char *text);
void astg_check_guards(pn_trans *trans);
pn_place *astg_new_place(const char *name, int implicit);
pn_place *astg_find_implicit_place(const astg_label_text &first, const astg_label_text &second);
void astg_start_guard(const char *name, int positive);
void astg_add_guard_literal(const char *name, int positive);
// Label resolution against `signal`; the written label goes to `text` when
// it is given.
void astg_check_transition_type(astg_label_text &label, astg_signal *signal, std::string *text);
// Resolution of a label that must name a signal's transition (relation
// directives, .slow, .annotate, .marking pairs): a missing name, or a place
// name, is the fatal "(line %d) transition <label> does not exist".
void astg_resolve_label(astg_label_text &label);
// The transition of a resolved label, or the same fatal error.
pn_trans *astg_existing_transition(const astg_label_text &label);
void astg_arc_source(astg_label_text &label);
void astg_arc_target(astg_label_text &label, int weight);
void astg_append_transition(lsList list, astg_label_text &label);
// Prints "*** FATAL ERROR: (line %d) " + before + label + after and exits 1.
[[noreturn]] void astg_fatal_label(const char *before, const astg_label_text &label, const char *after);
// Prints "*** FATAL ERROR: (line %d) " + before + "<first,second>" + after
// and exits 1.
[[noreturn]] void astg_fatal_pair(const char *before, const astg_label_text &first, const astg_label_text &second,
                                  const char *after);
// Changes the label of a transition, keeping the transition finder current.
void astg_relabel_transition(pn_trans *trans, astg_signal *signal, int type, int index);
// A new transition of `signal` (no name lookup), with an optional type-1
// annotation text.
pn_trans *astg_make_transition(astg_signal *signal, int type, int index, const char *text);
// Forgets the transition finder (a new STG record is being read).
void astg_reset_transition_finder();

// The parser: 0 when the whole input was accepted, 1 after a syntax error,
// 2 when the parse stack would exceed 10000 entries. Called once per read.
int KVN_ASTG_yyparse();
// "%s in line %d (\"%s\": unrecognized string)\n" on standard error with
// the message, the line counter and the text of the last token.
void KVN_ASTG_yyerror(const char *message);
// --- end of the astg reader block
