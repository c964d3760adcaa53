// The STG records and the name table: creation of the STG record, of signal,
// transition-label, place and arc data with their creation defaults, of the
// relation records, and the one namespace `signal_table` that signals and
// places share. The name table owns its symbols: a symbol replaced by an
// insertion, and every symbol of a table dropped by signal_table_init, is
// freed; the keys are the records' own texts.
//
// Exports: astg_new_record, astg_new_signal, astg_new_label,
// astg_new_place_info, astg_new_arc_weight, astg_arc_weight,
// astg_new_trans_pair, astg_new_trans_chain, astg_new_trans_group,
// astg_signal_type_list, astg_signal_forget_regions,
// astg_signal_release_regions, astg_new_symbol, signal_table_init,
// signal_table_insert, signal_table_lookup, astg_current, signal_table,
// astg_sis_style.
#include "shell/shell.h"
#include "stg/stg_int.h"

astg *astg_current = nullptr;
st_table *signal_table = nullptr;

int astg_sis_style() { return kvn_opts.sis ? 1 : 0; }

astg *astg_new_record() {
  astg *stg = ALLOC(astg, 1);
  *stg = astg{};
  stg->net = pn_new();
  for (lsList *list : {&stg->signals, &stg->inputs, &stg->outputs, &stg->internals, &stg->dummies,
                       &stg->internal_channels, &stg->external_channels, &stg->conc_pairs,
                       &stg->ordered_pairs, &stg->late_pairs, &stg->reduce_pairs, &stg->reduce2_pairs,
                       &stg->chains, &stg->groups})
    *list = lsCreate();
  stg->is_state_graph = 0;
  stg->initial_state = nullptr;
  return stg;
}

astg_signal *astg_new_signal(const char *name, int signal_type) {
  astg_signal *signal = ALLOC(astg_signal, 1);
  *signal = astg_signal{};
  signal->name = util_strsav(name);
  signal->type = signal_type;
  signal->init_value = 2;
  signal->polarity = -1;
  signal->process = -1;
  signal->var_index = -1;
  signal->weight = 1;
  signal->enc_state = 0;
  astg_signal_forget_regions(signal);
  return signal;
}

astg_label *astg_new_label(astg_signal *signal, int transition_type, int index, int slowenv_seen) {
  astg_label *label = ALLOC(astg_label, 1);
  *label = astg_label{};
  label->signal = signal;
  label->type = transition_type;
  label->index = index;
  label->event = -1;
  label->slow = (slowenv_seen && signal != nullptr && signal->type == ASTG_INPUT) ? 1 : 0;
  label->annotations = lsCreate();
  return label;
}

astg_place_info *astg_new_place_info(const char *name, int implicit) {
  astg_place_info *info = ALLOC(astg_place_info, 1);
  *info = astg_place_info{};
  info->implicit = implicit;
  info->name = util_strsav(name);
  info->capacity = -1;
  info->tokens = -1;
  info->state_number = -2;
  return info;
}

int *astg_new_arc_weight(int weight) {
  int *word = ALLOC(int, 1);
  *word = weight;
  return word;
}

int astg_arc_weight(pn_edge *edge) {
  if (edge == nullptr || edge->user_data == nullptr) kvn_internal_error("astg_arc_weight: arc without weight");
  return *static_cast<int *>(edge->user_data);
}

astg_trans_pair *astg_new_trans_pair(pn_trans *first, pn_trans *second) {
  astg_trans_pair *pair = ALLOC(astg_trans_pair, 1);
  pair->first = first;
  pair->second = second;
  return pair;
}

astg_trans_chain *astg_new_trans_chain(pn_trans *head, lsList rest) {
  astg_trans_chain *chain = ALLOC(astg_trans_chain, 1);
  chain->head = head;
  chain->rest = rest;
  return chain;
}

astg_trans_group *astg_new_trans_group(lsList left, lsList right) {
  astg_trans_group *group = ALLOC(astg_trans_group, 1);
  group->left = left;
  group->right = right;
  return group;
}

lsList astg_signal_type_list(astg *stg, int signal_type) {
  switch (signal_type) {
    case ASTG_INPUT: return stg->inputs;
    case ASTG_OUTPUT: return stg->outputs;
    case ASTG_INTERNAL: return stg->internals;
    case ASTG_DUMMY: return stg->dummies;
    case ASTG_INTERNAL_CHANNEL: return stg->internal_channels;
    case ASTG_EXTERNAL_CHANNEL: return stg->external_channels;
    default: return nullptr;
  }
}

void astg_signal_forget_regions(astg_signal *signal) {
  for (bdd_handle &region : signal->regions) region = nullptr;
}

void astg_signal_release_regions(astg_signal *signal, void (*release)(void *arg, bdd_handle region), void *arg) {
  for (bdd_handle &region : signal->regions) {
    if (region != nullptr) release(arg, region);
    region = nullptr;
  }
}

astg_symbol *astg_new_symbol(int kind, void *object) {
  astg_symbol *symbol = ALLOC(astg_symbol, 1);
  symbol->kind = kind;
  symbol->object = object;
  return symbol;
}

void signal_table_init() {
  // The old table's keys belong to their records; its symbols are its own.
  if (signal_table != nullptr) {
    st_foreach(
        signal_table,
        [](const void *, void *symbol, void *) {
          FREE(symbol);
          return ST_CONTINUE;
        },
        nullptr);
    st_free_table(signal_table);
  }
  signal_table = st_init_table(st_strcmp, st_string_hash);
}

int signal_table_insert(const char *name, astg_symbol *symbol) {
  if (signal_table == nullptr) signal_table_init();
  void *replaced = nullptr;
  if (!st_lookup(signal_table, name, &replaced)) replaced = nullptr;
  int present = st_insert(signal_table, name, symbol);
  if (replaced != symbol) FREE(replaced);
  return present;
}

int signal_table_lookup(const char *name, astg_symbol **symbol) {
  if (signal_table == nullptr) return 0;
  void *value;
  if (!st_lookup(signal_table, name, &value)) return 0;
  *symbol = static_cast<astg_symbol *>(value);
  return 1;
}
