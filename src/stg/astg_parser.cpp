// The astg grammar and its semantic actions: a recursive-descent parser over
// the scanner's tokens that builds the STG record through the construction
// routines.
//
// The parser behaves as the table-driven LALR(1) parser of the format does:
// - it reads a lookahead token only where the grammar needs one to choose,
//   so an action runs before the next token is scanned wherever the choice
//   is already made (this sets the transition context for the next token
//   and the line number that the action's messages name: an action that
//   had to see a newline names the following line);
// - every context change is made before the token it concerns is read;
// - there is no error recovery: the first syntax error ends the parse;
// - it counts the entries that the parse stack would hold for the
//   constructs that nest (one per leading newline, five per arc of a
//   state-graph line, three per further guard literal); when the count
//   reaches 10000 the parse fails with "memory exhausted".
//
// Exports: KVN_ASTG_yyparse, KVN_ASTG_yyerror, astg_model_name.
#include <cstring>
#include <string>

#include "shell/shell.h"
#include "stg/stg_int.h"

char astg_model_name[128] = "";

void KVN_ASTG_yyerror(const char *message) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s in line %d (\"%s\": unrecognized string)\n", message, astg_lineno, astg_last_token_text());
}

namespace {

// The parse stack may hold at most this many entries.
constexpr int max_depth = 10000;

// Thrown to end the parse: 1 after a syntax error, 2 on an overfull stack.
struct parse_failure {
  int result;
};

void set_model_name(const std::string &name) {
  std::strncpy(astg_model_name, name.c_str(), sizeof astg_model_name - 1);
  astg_model_name[sizeof astg_model_name - 1] = '\0';
}

astg_label_text label_of(const astg_token_value &value) {
  astg_label_text label;
  label.name = value.text;
  label.type = value.type;
  label.index = value.index;
  return label;
}

class parser {
 public:
  int run() {
    try {
      file();
      return 0;
    } catch (const parse_failure &failure) {
      return failure.result;
    }
  }

 private:
  int lookahead_ = -1;  // token code, -1 when no lookahead was read
  astg_token_value value_;
  int depth_ = 1;  // parse stack entries (the start state is one)

  // ---- tokens

  int peek() {
    if (lookahead_ < 0) {
      lookahead_ = KVN_ASTG_yylex();
      value_ = astg_yylval;
    }
    return lookahead_;
  }

  astg_token_value shift() {
    peek();
    lookahead_ = -1;
    return value_;
  }

  [[noreturn]] void syntax_error() {
    KVN_ASTG_yyerror("syntax error");
    throw parse_failure{1};
  }

  astg_token_value expect(int token) {
    if (peek() != token) syntax_error();
    return shift();
  }

  // ---- the parse stack count

  void push() {
    if (++depth_ >= max_depth) {
      KVN_ASTG_yyerror("memory exhausted");
      throw parse_failure{2};
    }
  }

  // ---- file = header declarations body extras END

  void file() {
    header();
    declarations();
    body();
    extras();
    expect(ASTG_TOK_END);
    expect(0);
  }

  // header = { NL } [ MODELNAME NL ]; the leading newlines stay on the
  // stack until the header is complete.
  void header() {
    while (peek() == ASTG_TOK_NL) {
      shift();
      push();
    }
    depth_ = 2;  // the start state and the header
    if (peek() == ASTG_TOK_MODELNAME) {
      set_model_name(shift().text);
      expect(ASTG_TOK_NL);
    } else {
      set_model_name(kvn_opts.input_given && !kvn_opts.input_file.empty() ? kvn_opts.input_file : "no_name");
    }
  }

  // ---- declarations = { NL | declaration NL }

  void declarations() {
    depth_ = 3;
    for (;;) {
      switch (peek()) {
        case ASTG_TOK_NL: shift(); continue;
        case ASTG_TOK_INPUTS: section(ASTG_INPUT); break;
        case ASTG_TOK_OUTPUTS: section(ASTG_OUTPUT); break;
        case ASTG_TOK_INTERNALS: section(ASTG_INTERNAL); break;
        case ASTG_TOK_DUMMY: section(ASTG_DUMMY); break;
        case ASTG_TOK_CHANNELS: section(ASTG_EXTERNAL_CHANNEL); break;
        case ASTG_TOK_INTERNAL_CHANNELS: section(ASTG_INTERNAL_CHANNEL); break;
        case ASTG_TOK_INITIAL_STATE: initial_state(); break;
        case ASTG_TOK_PROCESS: process(); break;
        default: return;
      }
      expect(ASTG_TOK_NL);
    }
  }

  void section(int signal_type) {
    shift();
    astg_decl_type = signal_type;
    while (peek() == ASTG_TOK_NAME) signal();
  }

  // signal = NAME [ "(" INT ")" ] [ "+" | "-" | "--" | "++" | "-+" | "+-" ]
  // (the doubled and mixed signs only without the weight).
  void signal() {
    std::string name = shift().text;
    int weight = 1;
    int polarity = -1;
    int next = peek();
    if (next == '(') {
      shift();
      weight = expect(ASTG_TOK_INT).ival;
      expect(')');
      next = peek();
      if (next == '+' || next == '-') {
        shift();
        polarity = next == '+' ? 1 : 0;
      }
    } else if (next == '+') {
      shift();
      polarity = 1;
      next = peek();
      if (next == '+' || next == '-') {
        shift();
        polarity = next == '+' ? 1 : 3;
      }
    } else if (next == '-') {
      shift();
      polarity = 0;
      next = peek();
      if (next == '+' || next == '-') {
        shift();
        polarity = next == '-' ? 0 : 2;
      }
    }
    astg_declare_signal(name.c_str(), astg_decl_type, weight, polarity);
  }

  // INITIAL_STATE { NAME | "!" NAME }
  void initial_state() {
    shift();
    for (;;) {
      int next = peek();
      if (next == ASTG_TOK_NAME) {
        astg_set_initial_value(shift().text.c_str(), 1);
      } else if (next == '!') {
        shift();
        astg_set_initial_value(expect(ASTG_TOK_NAME).text.c_str(), 0);
      } else {
        return;
      }
    }
  }

  // PROCESS INT { NAME }
  void process() {
    shift();
    astg_cur_process = expect(ASTG_TOK_INT).ival;
    while (peek() == ASTG_TOK_NAME) {
      std::string name = shift().text;
      if (astg_cur_process < 0) kvn_fatal("(line %d) process id cannot be negative", astg_lineno);
      astg_symbol *symbol = nullptr;
      if (!signal_table_lookup(name.c_str(), &symbol) || symbol->kind != ASTG_SYMBOL_SIGNAL)
        kvn_fatal("(line %d) signal %s not declared", astg_lineno, name.c_str());
      astg_signal *signal = static_cast<astg_signal *>(symbol->object);
      if (signal->process != -1)
        kvn_fatal("(line %d) signal %s multiply defined in processes", astg_lineno, name.c_str());
      signal->process = astg_cur_process;
    }
  }

  // ---- body

  void body() {
    int next = peek();
    if (next == ASTG_TOK_GRAPH) {
      shift();
      expect(ASTG_TOK_NL);
      astg_trans_context = 1;
      for (;;) {
        next = peek();
        if (next == ASTG_TOK_NL) {
          shift();
        } else if (next == ASTG_TOK_TRANS) {
          graph_line();
          expect(ASTG_TOK_NL);
        } else {
          return;
        }
      }
    }
    if (next != ASTG_TOK_STATE_GRAPH) syntax_error();
    shift();
    astg_sg_mode = 1;
    astg_current->is_state_graph = 1;
    expect(ASTG_TOK_NL);
    astg_trans_context = 0;
    for (;;) {
      next = peek();
      if (next == ASTG_TOK_NL) {
        shift();
      } else if (next == ASTG_TOK_NAME) {
        state_line();
        expect(ASTG_TOK_NL);
      } else {
        return;
      }
    }
  }

  // graph-line = TRANS [ "?" guard ] { successor }; the source is handed on
  // once complete (after the lookahead that ends it).
  void graph_line() {
    // start state, header, declarations, GRAPH, NL, context action, lines
    const int lines_depth = 7;
    astg_label_text source = label_of(shift());
    // The first successor's TRANS follows the source, its action (or its
    // guard and action) and the successor list.
    int successor_depth = lines_depth + 4;
    if (peek() == '?') {
      shift();
      astg_trans_context = 0;
      guard(true, lines_depth + 4);
      successor_depth = lines_depth + 7;
    }
    astg_arc_source(source);
    while (peek() == ASTG_TOK_TRANS) successor(successor_depth);
  }

  // successor = TRANS [ "(" INT ")" ] [ "?" guard ]
  void successor(int trans_depth) {
    astg_label_text target = label_of(shift());
    int weight = 1;
    int next = peek();
    int guard_depth = trans_depth + 3;
    if (next == '(') {
      shift();
      weight = expect(ASTG_TOK_INT).ival;
      expect(')');
      guard_depth += 3;
      next = peek();
    }
    if (next == '?') {
      shift();
      astg_trans_context = 0;
      guard(true, guard_depth);
    }
    astg_arc_target(target, weight);
  }

  // guard = literal { "*" literal }, right-recursive: each further literal
  // holds three more stack entries. Graph literals set the context on when
  // read; state-graph literals leave it off.
  void guard(bool in_graph, int literal_depth) {
    int saved = depth_;
    depth_ = literal_depth - 1;
    literal(in_graph, true);
    while (peek() == '*') {
      shift();
      push();
      astg_trans_context = 0;
      push();
      literal(in_graph, false);
    }
    depth_ = saved;
  }

  void literal(bool in_graph, bool first) {
    int positive = 1;
    if (peek() == '!') {
      shift();
      push();
      positive = 0;
    }
    std::string name = expect(ASTG_TOK_NAME).text;
    push();
    if (first) astg_start_guard(name.c_str(), positive);
    else astg_add_guard_literal(name.c_str(), positive);
    if (in_graph) astg_trans_context = 1;
    if (!positive) depth_--;  // "!" NAME becomes one literal
  }

  // state-line = NAME arcs; arcs = empty | TRANS [ "?" guard ] NAME arcs,
  // right-recursive: five stack entries per arc.
  void state_line() {
    // start state, header, declarations, STATE_GRAPH, mode action, NL,
    // context action, lines, NAME, state action
    depth_ = 10;
    std::string state = shift().text;
    astg_symbol *symbol = nullptr;
    if (!signal_table_lookup(state.c_str(), &symbol)) {
      astg_new_place(state.c_str(), 0);
    } else if (symbol->kind == ASTG_SYMBOL_SIGNAL) {
      kvn_fatal("(line %d) multiple definitions for %s", astg_lineno, state.c_str());
    }
    astg_sg_state = state;
    astg_trans_context = 1;
    while (peek() == ASTG_TOK_TRANS) {
      astg_label_text label = label_of(shift());
      push();
      astg_trans_context = 0;
      push();
      // The optional guard becomes one entry: the "?" it starts with, or
      // the empty option.
      if (peek() == '?') {
        shift();
        push();
        guard(false, depth_ + 1);
      } else {
        push();
      }
      std::string target = expect(ASTG_TOK_NAME).text;
      push();
      state_arc(label, target);
      astg_trans_context = 1;
      push();
    }
    astg_trans_context = 0;
    depth_ = 3;
  }

  // One arc of a state-graph line: a new transition between the current
  // state and the target, which becomes the current state.
  void state_arc(astg_label_text &label, const std::string &target) {
    pn_place *from = state_place(astg_sg_state);
    pn_place *to = state_place(target);
    astg_symbol *symbol = nullptr;
    if (!signal_table_lookup(label.name.c_str(), &symbol))
      kvn_fatal("(line %d) signal %s undefined", astg_lineno, label.name.c_str());
    if (symbol->kind != ASTG_SYMBOL_SIGNAL)
      kvn_fatal("(line %d) multiple definitions for %s", astg_lineno, label.name.c_str());
    label.index = astg_sg_arc_count++;
    std::string text;
    astg_check_transition_type(label, static_cast<astg_signal *>(symbol->object), &text);
    pn_trans *trans = astg_new_transition(label.name.c_str(), label.type, label.index, text.c_str());
    astg_check_guards(trans);
    astg_add_arc_pt(from, trans, 1);
    astg_add_arc_tp(trans, to, 1);
    astg_sg_state = target;
  }

  // The place of a state name, made when the name is new.
  pn_place *state_place(const std::string &name) {
    astg_symbol *symbol = nullptr;
    if (!signal_table_lookup(name.c_str(), &symbol)) return astg_new_place(name.c_str(), 0);
    if (symbol->kind == ASTG_SYMBOL_SIGNAL) kvn_fatal("(line %d) multiple definitions for %s", astg_lineno, name.c_str());
    return static_cast<pn_place *>(symbol->object);
  }

  // ---- extras = { NL | extra NL }

  void extras() {
    for (;;) {
      switch (peek()) {
        case ASTG_TOK_NL: shift(); continue;
        case ASTG_TOK_CAPACITY: capacities(); break;
        case ASTG_TOK_MARKING: marking(); break;
        case ASTG_TOK_CONCURRENT: pairs_in_braces(astg_current->conc_pairs); break;
        case ASTG_TOK_ORDERED: pairs_in_braces(astg_current->ordered_pairs); break;
        case ASTG_TOK_ANNOTATE: annotate(); break;
        case ASTG_TOK_SLOW: slow(); break;
        case ASTG_TOK_SLOWENV: shift(); slowenv(); break;
        case ASTG_TOK_IMPLEMENT: implement(); break;
        case ASTG_TOK_TIME: time(); break;
        default: return;
      }
      expect(ASTG_TOK_NL);
    }
  }

  // CAPACITY capacity { capacity }
  void capacities() {
    shift();
    astg_trans_context = 0;
    do {
      capacity();
    } while (peek() == ASTG_TOK_NAME || peek() == '<');
  }

  // capacity = NAME "=" INT | "<" TRANS "," TRANS ">" "=" INT
  void capacity() {
    if (peek() == ASTG_TOK_NAME) {
      std::string name = shift().text;
      expect('=');
      int value = expect(ASTG_TOK_INT).ival;
      if (astg_sg_mode) kvn_fatal("no capacity definitions allowed for state graphs");
      pn_place *place = astg_find_place(name.c_str());
      if (place == nullptr) kvn_fatal("Capacity: place %s not declared", name.c_str());
      astg_place_info *info = static_cast<astg_place_info *>(place->user_data);
      if (info->capacity != -1) kvn_fatal("(line %d) capacity for %s defined twice", astg_lineno, name.c_str());
      set_capacity(info, value);
      return;
    }
    expect('<');
    astg_trans_context = 1;
    astg_label_text first = label_of(expect(ASTG_TOK_TRANS));
    expect(',');
    astg_label_text second = label_of(expect(ASTG_TOK_TRANS));
    astg_trans_context = 0;
    expect('>');
    expect('=');
    int value = expect(ASTG_TOK_INT).ival;
    if (astg_sg_mode) kvn_fatal("no capacity definitions allowed for state graphs");
    if (first.type == ASTG_NONE) first.type = ASTG_TOGGLE;
    if (second.type == ASTG_NONE) second.type = ASTG_TOGGLE;
    pn_place *place = astg_find_implicit_place(first, second);
    if (place == nullptr) astg_fatal_pair("edge ", first, second, " does not exist\n");
    astg_place_info *info = static_cast<astg_place_info *>(place->user_data);
    if (info->capacity != -1) astg_fatal_pair("capacity for ", first, second, " defined twice\n");
    set_capacity(info, value);
  }

  static void set_capacity(astg_place_info *info, int value) {
    if (value <= 0) kvn_fatal("(line %d) Negative or zero capacity not allowed", astg_lineno);
    info->capacity = value;
  }

  // MARKING "{" { mark } "}"
  void marking() {
    shift();
    astg_trans_context = 1;
    expect('{');
    for (;;) {
      int next = peek();
      if (next == ASTG_TOK_TRANS) {
        astg_label_text place = label_of(shift());
        int tokens = 1;
        if (peek() == '=') {
          shift();
          tokens = expect(ASTG_TOK_INT).ival;
        }
        astg_set_marking(place, tokens);
      } else if (next == '<') {
        shift();
        astg_label_text first = label_of(expect(ASTG_TOK_TRANS));
        expect(',');
        astg_label_text second = label_of(expect(ASTG_TOK_TRANS));
        expect('>');
        int tokens = 1;
        if (peek() == '=') {
          shift();
          tokens = expect(ASTG_TOK_INT).ival;
        }
        astg_set_implicit_marking(first, second, tokens);
      } else {
        break;
      }
    }
    expect('}');
  }

  // "<" TRANS "," TRANS ">" resolved to a pair of transitions.
  astg_trans_pair *pair() {
    expect('<');
    astg_label_text first = label_of(expect(ASTG_TOK_TRANS));
    expect(',');
    astg_label_text second = label_of(expect(ASTG_TOK_TRANS));
    expect('>');
    return resolved_pair(first, second);
  }

  static astg_trans_pair *resolved_pair(astg_label_text &first, astg_label_text &second) {
    astg_resolve_label(first);
    astg_resolve_label(second);
    pn_trans *t1 = astg_existing_transition(first);
    pn_trans *t2 = astg_existing_transition(second);
    return astg_new_trans_pair(t1, t2);
  }

  // KEYWORD "{" { pair } "}"
  void pairs_in_braces(lsList list) {
    shift();
    astg_trans_context = 1;
    braced_pairs(list);
  }

  void braced_pairs(lsList list) {
    expect('{');
    while (peek() == '<') lsNewEnd(list, pair(), LS_NH);
    expect('}');
  }

  // ANNOTATE "{" { pair } "}" | ANNOTATE annotation { annotation }
  void annotate() {
    shift();
    astg_trans_context = 1;
    if (peek() == '{') {
      braced_pairs(astg_current->late_pairs);
      return;
    }
    do {
      astg_label_text label = label_of(expect(ASTG_TOK_TRANS));
      astg_trans_context = 0;
      expect('=');
      int next = peek();
      if (next != ASTG_TOK_NAME && next != ASTG_TOK_STRING) syntax_error();
      std::string text = shift().text;
      astg_trans_context = 1;
      astg_resolve_label(label);
      pn_trans *trans = astg_existing_transition(label);
      ann_add_text(static_cast<astg_label *>(trans->user_data)->annotations, text.c_str());
    } while (peek() == ASTG_TOK_TRANS);
  }

  // SLOW { TRANS }
  void slow() {
    shift();
    astg_trans_context = 1;
    while (peek() == ASTG_TOK_TRANS) {
      astg_label_text label = label_of(shift());
      astg_resolve_label(label);
      pn_trans *trans = astg_existing_transition(label);
      astg_label *data = static_cast<astg_label *>(trans->user_data);
      data->slow = 1;
      if (label.type != ASTG_RECEIVE && data->signal->type != ASTG_INPUT)
        astg_fatal_label("transition ", label, " is not an input event (cannot be declared slow)\n");
    }
  }

  // SLOWENV: every input transition so far and every later one is slow.
  static void slowenv() {
    lsCursor gen;
    pn_trans *trans;
    lsForeachItem(astg_current->net->trans, gen, trans) {
      astg_label *label = static_cast<astg_label *>(trans->user_data);
      if (label->signal->type == ASTG_INPUT) label->slow = 1;
    }
    astg_slowenv = 1;
  }

  // IMPLEMENT NAME ( WITH | WITHOUT ) { NAME }
  void implement() {
    shift();
    astg_trans_context = 0;
    std::string name = expect(ASTG_TOK_NAME).text;
    int next = peek();
    if (next != ASTG_TOK_WITH && next != ASTG_TOK_WITHOUT) syntax_error();
    shift();
    astg_declare_implementation(name.c_str(), next == ASTG_TOK_WITH);
    while (peek() == ASTG_TOK_NAME) {
      std::string fanin = shift().text;
      astg_symbol *symbol = nullptr;
      if (!signal_table_lookup(fanin.c_str(), &symbol) || symbol->kind != ASTG_SYMBOL_SIGNAL)
        kvn_fatal("(line %d) signal %s not declared", astg_lineno, fanin.c_str());
      astg_signal *signal = static_cast<astg_signal *>(symbol->object);
      if (signal->type == ASTG_DUMMY || signal->type == ASTG_INTERNAL_CHANNEL ||
          signal->type == ASTG_EXTERNAL_CHANNEL)
        kvn_fatal("(line %d) %s cannot be a fanin signal", astg_lineno, fanin.c_str());
      lsNewEnd(astg_cur_impl, signal, LS_NH);
    }
    astg_trans_context = 1;
  }

  // TIME { timing }
  void time() {
    shift();
    astg_trans_context = 1;
    while (peek() == ASTG_TOK_TRANS) timing();
  }

  // timing = TRANS "<|" TRANS | TRANS "<>" TRANS | TRANS ">" { TRANS ">" } TRANS
  //        | TRANS "=" TRANS { "=" TRANS } "@" TRANS { "," TRANS }
  void timing() {
    astg_label_text first = label_of(shift());
    int next = peek();
    if (next == ASTG_TOK_REDUCE || next == ASTG_TOK_REDUCE2) {
      shift();
      astg_label_text second = label_of(expect(ASTG_TOK_TRANS));
      lsList list = next == ASTG_TOK_REDUCE ? astg_current->reduce_pairs : astg_current->reduce2_pairs;
      lsNewEnd(list, resolved_pair(first, second), LS_NH);
    } else if (next == '>') {
      shift();
      lsList rest = lsCreate();
      astg_label_text label = label_of(expect(ASTG_TOK_TRANS));
      astg_append_transition(rest, label);
      while (peek() == '>') {
        shift();
        label = label_of(expect(ASTG_TOK_TRANS));
        astg_append_transition(rest, label);
      }
      astg_resolve_label(first);
      lsNewEnd(astg_current->chains, astg_new_trans_chain(astg_existing_transition(first), rest), LS_NH);
    } else if (next == '=') {
      shift();
      astg_label_text label = label_of(expect(ASTG_TOK_TRANS));
      lsList left = lsCreate();
      astg_append_transition(left, first);
      astg_append_transition(left, label);
      while (peek() == '=') {
        shift();
        label = label_of(expect(ASTG_TOK_TRANS));
        astg_append_transition(left, label);
      }
      expect('@');
      label = label_of(expect(ASTG_TOK_TRANS));
      lsList right = lsCreate();
      astg_append_transition(right, label);
      while (peek() == ',') {
        shift();
        label = label_of(expect(ASTG_TOK_TRANS));
        astg_append_transition(right, label);
      }
      lsNewEnd(astg_current->groups, astg_new_trans_group(left, right), LS_NH);
    } else {
      syntax_error();
    }
  }
};

}  // namespace

int KVN_ASTG_yyparse() {
  parser reader;
  return reader.run();
}
