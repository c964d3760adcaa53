// Helpers shared by the astg reader tests: reading a text, finding
// transitions and places, and rendering arcs.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "shell/shell.h"
#include "stg/stg_int.h"

namespace astg_test {

// Options back to their defaults and the "ip%d" counter to 1.
inline void reset_reader_options() {
  kvn_opts = kvn_options();
  kvn_opt_transform = 0;
  plot_net_mode = 0;
  astg_ip_counter = 1;
}

// Reader options back to their defaults around each test; the STG read
// last goes with the test.
class ReaderTest : public testing::Test {
 protected:
  void SetUp() override { reset_reader_options(); }
  void TearDown() override {
    astg_reader_reset();
    reset_reader_options();
  }
};

using strings = std::vector<std::string>;

// Reads `text` as an astg input; errors end the process. The STG read
// before is freed (the reader keeps one at a time), the "ip%d" counter
// carries on.
inline astg *read_text(const std::string &text) {
  int ip_counter = astg_ip_counter;
  astg_reader_reset();
  astg_ip_counter = ip_counter;
  std::string copy = text;
  FILE *stream = fmemopen(copy.data(), copy.size(), "r");
  astg *stg = kvn_read_astg(stream);
  std::fclose(stream);
  return stg;
}

// Parses `text` only (record, name table, parser), as the reader's first
// two steps do; returns the parser's result.
inline int parse_text(const std::string &text) {
  int ip_counter = astg_ip_counter;
  astg_reader_reset();
  astg_ip_counter = ip_counter;
  std::string copy = text;
  FILE *stream = fmemopen(copy.data(), copy.size(), "r");
  astg_scanner_start(stream);
  astg_current = astg_new_record();
  signal_table_init();
  astg_reset_transition_finder();
  astg_sg_arc_count = 0;
  astg_marking_seen = 0;
  astg_need_values = 0;
  astg_pending_pos = nullptr;
  astg_pending_neg = nullptr;
  astg_slowenv = 0;
  int result = KVN_ASTG_yyparse();
  std::fclose(stream);
  return result;
}

inline astg_label *label(pn_trans *t) { return static_cast<astg_label *>(t->user_data); }
inline astg_place_info *info(pn_place *p) { return static_cast<astg_place_info *>(p->user_data); }

inline std::string trans_text(pn_trans *t) {
  astg_label *l = label(t);
  std::string text = std::string(l->signal->name) + sign_transition(l->type, 0);
  if (l->index != 0) text += "/" + std::to_string(l->index);
  return text;
}

template <typename T>
std::vector<T *> items(lsList list) {
  std::vector<T *> out;
  lsCursor gen;
  T *item;
  lsForeachItem(list, gen, item) out.push_back(item);
  return out;
}

// The transitions of the net in order, as texts.
inline std::vector<std::string> transitions(astg *stg) {
  std::vector<std::string> out;
  for (pn_trans *t : items<pn_trans>(stg->net->trans)) out.push_back(trans_text(t));
  return out;
}

inline std::vector<std::string> places(astg *stg) {
  std::vector<std::string> out;
  for (pn_place *p : items<pn_place>(stg->net->places)) out.push_back(info(p)->name);
  return out;
}

// Every arc of the net, in list order: "p->t:w" and "t->p:w".
inline std::vector<std::string> arcs(astg *stg) {
  std::vector<std::string> out;
  for (pn_edge *e : items<pn_edge>(stg->net->edges_pt))
    out.push_back(std::string(info(pn_e_source_place(e))->name) + "->" + trans_text(pn_e_dest_trans(e)) + ":" +
                  std::to_string(astg_arc_weight(e)));
  for (pn_edge *e : items<pn_edge>(stg->net->edges_tp))
    out.push_back(trans_text(pn_e_source_trans(e)) + "->" + info(pn_e_dest_place(e))->name + ":" +
                  std::to_string(astg_arc_weight(e)));
  return out;
}

inline astg_signal *signal_named(const char *name) {
  astg_symbol *symbol = nullptr;
  if (!signal_table_lookup(name, &symbol) || symbol->kind != ASTG_SYMBOL_SIGNAL) return nullptr;
  return static_cast<astg_signal *>(symbol->object);
}

inline pn_place *place_named(const char *name) { return astg_find_place(name); }

inline pn_trans *trans_named(astg *stg, const std::string &text) {
  for (pn_trans *t : items<pn_trans>(stg->net->trans))
    if (trans_text(t) == text) return t;
  return nullptr;
}

// Annotations of a transition as "type:text" items.
inline std::vector<std::string> annotations(pn_trans *t) {
  std::vector<std::string> out;
  for (annotation *a : items<annotation>(label(t)->annotations)) out.push_back(std::to_string(a->type) + ":" + a->text);
  return out;
}

// The regular expression of exactly one fatal line.
inline std::string fatal_re(const std::string &message) {
  std::string quoted;
  for (char c : message) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) quoted += '\\';
    quoted += c;
  }
  return "^\\*\\*\\* FATAL ERROR: " + quoted + "\n$";
}

// The eight lines of the small handshake used by many tests.
inline const char *handshake() {
  return ".model t\n.inputs a\n.outputs b\n.graph\na+ b+\nb+ a-\na- b-\nb- a+\n";
}

}  // namespace astg_test
