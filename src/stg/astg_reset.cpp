// Releasing the reader's work so that one process can read again from a
// clean start: the current STG record with its net, signals, labels, place
// data, relation records and annotation lists, the name table with its
// symbols, and the reader state the next read would otherwise inherit (the
// "ip%d" counter, the flags, the pending guard, the statistics, the model
// name, the scanner's buffer and the transition finder).
//
// A run reads once and frees its STG record at its end (astg_free, through
// the transition-system package); harnesses that read many inputs in one
// process (the fuzzing targets, the tests) reset the whole reader. The reset
// copes with a read that ended half-way through (an error left by the exit
// hook).
//
// Exports: astg_free, astg_reader_reset.
#include <cstdlib>
#include <set>

#include "stg/stg_int.h"

namespace {

void free_label(void *data) {
  astg_label *label = static_cast<astg_label *>(data);
  if (label == nullptr) return;
  if (label->pos_guards != nullptr) lsDestroy(label->pos_guards, nullptr);
  if (label->neg_guards != nullptr) lsDestroy(label->neg_guards, nullptr);
  ann_free_list(label->annotations);
  FREE(label);
}

void free_place_info(void *data) {
  astg_place_info *info = static_cast<astg_place_info *>(data);
  if (info == nullptr) return;
  FREE(info->name);
  FREE(info->x_bits);
  FREE(info->y_bits);
  FREE(info->z_bits);
  FREE(info);
}

void free_word(void *data) {
  if (data != nullptr) util_free(data);
}

void free_signal(astg_signal *signal) {
  if (signal->impl_with != nullptr) lsDestroy(signal->impl_with, nullptr);
  if (signal->gate_solutions != nullptr) lsDestroy(signal->gate_solutions, nullptr);
  if (signal->impl_without != nullptr) lsDestroy(signal->impl_without, nullptr);
  if (signal->events != nullptr) lsDestroy(signal->events, nullptr);
  FREE(signal->name);
  FREE(signal);
}

void free_chain(lsGeneric item) {
  astg_trans_chain *chain = static_cast<astg_trans_chain *>(item);
  lsDestroy(chain->rest, nullptr);
  FREE(chain);
}

void free_group(lsGeneric item) {
  astg_trans_group *group = static_cast<astg_trans_group *>(item);
  lsDestroy(group->left, nullptr);
  lsDestroy(group->right, nullptr);
  FREE(group);
}

void free_item(lsGeneric item) { util_free(item); }

void free_record(astg *stg) {
  // Every signal: those in the by-type lists and those only the name
  // table knows (a declaration refused after its entry was made).
  std::set<astg_signal *> signals;  // membership only
  for (lsList list : {stg->inputs, stg->outputs, stg->internals, stg->dummies, stg->internal_channels,
                      stg->external_channels, stg->signals}) {
    lsCursor gen;
    astg_signal *signal;
    lsForeachItem(list, gen, signal) signals.insert(signal);
  }
  if (signal_table != nullptr) {
    st_generator *gen = st_init_gen(signal_table);
    const void *key;
    void *value;
    while (st_gen(gen, &key, &value)) {
      astg_symbol *symbol = static_cast<astg_symbol *>(value);
      if (symbol->kind == ASTG_SYMBOL_SIGNAL) signals.insert(static_cast<astg_signal *>(symbol->object));
      FREE(symbol);
    }
    st_free_gen(gen);
    st_free_table(signal_table);
    signal_table = nullptr;
  }
  pn_free(stg->net, nullptr, free_place_info, free_label, free_word, free_word);
  for (lsList list : {stg->conc_pairs, stg->ordered_pairs, stg->late_pairs, stg->reduce_pairs, stg->reduce2_pairs})
    lsDestroy(list, free_item);
  lsDestroy(stg->chains, free_chain);
  lsDestroy(stg->groups, free_group);
  for (lsList list : {stg->signals, stg->inputs, stg->outputs, stg->internals, stg->dummies,
                      stg->internal_channels, stg->external_channels})
    lsDestroy(list, nullptr);
  for (astg_signal *signal : signals) free_signal(signal);
  FREE(stg->x_vars);
  FREE(stg->y_vars);
  FREE(stg->z_vars);
  FREE(stg);
}

}  // namespace

void astg_free(astg *stg) {
  if (stg == nullptr) return;
  if (stg != astg_current) {
    // The name table belongs to the current read only.
    st_table *table = signal_table;
    signal_table = nullptr;
    free_record(stg);
    signal_table = table;
    return;
  }
  free_record(stg);
  astg_current = nullptr;
}

void astg_reader_reset() {
  astg_free(astg_current);
  if (signal_table != nullptr) st_free_table(signal_table);  // a table without a record
  signal_table = nullptr;
  if (astg_pending_pos != nullptr) lsDestroy(astg_pending_pos, nullptr);
  if (astg_pending_neg != nullptr) lsDestroy(astg_pending_neg, nullptr);
  astg_pending_pos = nullptr;
  astg_pending_neg = nullptr;
  astg_reset_transition_finder();
  astg_scanner_start(nullptr);
  astg_ip_counter = 1;
  astg_marking_seen = 0;
  astg_need_values = 0;
  astg_slowenv = 0;
  astg_decl_type = 0;
  astg_cur_process = 0;
  astg_src_trans = nullptr;
  astg_src_place = nullptr;
  astg_src_is_place = 0;
  astg_cur_impl = nullptr;
  astg_sg_arc_count = 0;
  astg_sg_state.clear();
  astg_model_name[0] = '\0';
  astg_n_places = astg_n_trans = astg_n_arcs_pt = astg_n_arcs_tp = astg_n_simple_places = 0;
}
