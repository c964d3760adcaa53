// STG records: creation defaults, by-type lists, arc weights, relation
// records, cached regions and the name table.
#include <gtest/gtest.h>

#include <vector>

#include "stg/stg.h"

namespace {

// Frees an STG record with the reader's release, as a process that reads
// again does.
void release_record(astg *stg) {
  // The reset takes the record to free from astg_current, so a record that was current before must
  // be kept track of by other means.
  astg_current = stg;
  astg_reader_reset();
}

// An STG record that takes over the records a test makes on their own, so
// that they go with it.
struct record_owner {
  // A record made by a test must pass through one of the helpers, which hang it on this STG and
  // hand it back; otherwise it is not freed with the STG.
  astg *stg = astg_new_record();
  ~record_owner() { release_record(stg); }
  astg_signal *signal(astg_signal *signal) {
    lsNewEnd(stg->signals, signal, LS_NH);
    return signal;
  }
  astg_label *label(astg_label *label) {
    pn_add_trans(stg->net)->user_data = label;
    return label;
  }
  astg_place_info *place(astg_place_info *info) {
    pn_add_place(stg->net)->user_data = info;
    return info;
  }
};

TEST(AstgRecordsTest, NewRecordHasAnEmptyNetAndFourteenEmptyLists) {
  astg *stg = astg_new_record();
  ASSERT_NE(stg->net, nullptr);
  EXPECT_EQ(lsLength(pn_get_places(stg->net)), 0);
  const lsList lists[] = {stg->signals,       stg->inputs,       stg->outputs,       stg->internals,
                          stg->dummies,       stg->internal_channels, stg->external_channels,
                          stg->conc_pairs,    stg->ordered_pairs, stg->late_pairs, stg->reduce_pairs,
                          stg->reduce2_pairs, stg->chains,       stg->groups};
  for (lsList list : lists) {
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(lsLength(list), 0);
  }
  // Fourteen distinct lists.
  for (size_t i = 0; i < 14; ++i)
    for (size_t j = i + 1; j < 14; ++j) EXPECT_NE(lists[i], lists[j]);
  EXPECT_EQ(stg->is_state_graph, 0);
  EXPECT_EQ(stg->initial_state, nullptr);
  EXPECT_EQ(stg->reachable, nullptr);
  EXPECT_EQ(stg->trans_rel, nullptr);
  release_record(stg);
}

TEST(AstgRecordsTest, SignalDefaults) {
  char name[] = "req";
  record_owner owner;
  astg_signal *signal = owner.signal(astg_new_signal(name, ASTG_OUTPUT));
  name[0] = 'x';  // the record keeps its own copy
  EXPECT_STREQ(signal->name, "req");
  EXPECT_EQ(signal->type, ASTG_OUTPUT);
  // 2 is a third value beside 0 and 1, for a signal whose initial value has not been given.
  EXPECT_EQ(signal->init_value, 2);
  // -1 stands for no process yet; a complete read turns it into 0 unless a .process line names the
  // signal.
  EXPECT_EQ(signal->process, -1);
  EXPECT_EQ(signal->weight, 1);
  EXPECT_EQ(signal->enc_state, 0);
  EXPECT_EQ(signal->polarity, -1);
  EXPECT_EQ(signal->free_rtz, 0);
  EXPECT_EQ(signal->hidden, 0);
  EXPECT_EQ(signal->var_index, -1);
  EXPECT_EQ(signal->zero_place, nullptr);
  EXPECT_EQ(signal->one_place, nullptr);
  EXPECT_EQ(signal->events, nullptr);
  EXPECT_EQ(signal->impl_with, nullptr);
  EXPECT_EQ(signal->impl_without, nullptr);
  for (bdd_handle region : signal->regions) EXPECT_EQ(region, nullptr);
}

TEST(AstgRecordsTest, LabelDefaultsAndTheSlowRule) {
  record_owner owner;
  astg_signal *input = owner.signal(astg_new_signal("a", ASTG_INPUT));
  astg_signal *output = owner.signal(astg_new_signal("b", ASTG_OUTPUT));
  astg_label *label = owner.label(astg_new_label(input, ASTG_RISING, 3, 0));
  EXPECT_EQ(label->signal, input);
  EXPECT_EQ(label->type, ASTG_RISING);
  EXPECT_EQ(label->index, 3);
  EXPECT_EQ(label->slow, 0);
  EXPECT_EQ(label->pos_guards, nullptr);
  EXPECT_EQ(label->neg_guards, nullptr);
  EXPECT_EQ(label->enabling, nullptr);
  EXPECT_EQ(label->rel_part, nullptr);
  EXPECT_EQ(label->choice, 0);
  // The annotation list exists from the start and can be appended to without a check, unlike the
  // guard lists, which are null on a new label.
  ASSERT_NE(label->annotations, nullptr);
  EXPECT_EQ(lsLength(label->annotations), 0);
  // .slowenv seen: only input transitions are slow.
  EXPECT_EQ(owner.label(astg_new_label(input, ASTG_FALLING, 0, 1))->slow, 1);
  EXPECT_EQ(owner.label(astg_new_label(output, ASTG_FALLING, 0, 1))->slow, 0);
}

TEST(AstgRecordsTest, PlaceDefaults) {
  record_owner owner;
  astg_place_info *info = owner.place(astg_new_place_info("ip3", 1));
  EXPECT_STREQ(info->name, "ip3");
  EXPECT_EQ(info->implicit, 1);
  EXPECT_EQ(info->value_place, 0);
  // -1 marks capacity and tokens as not given, which keeps them apart from an explicit 0. A
  // complete read fills in 1 and 0 for a place that the text gives no values.
  EXPECT_EQ(info->capacity, -1);
  EXPECT_EQ(info->tokens, -1);
  EXPECT_EQ(info->n_bits, 0);
  EXPECT_EQ(info->x_bits, nullptr);
  EXPECT_EQ(info->overflow, nullptr);
  EXPECT_EQ(info->inhibitor, 0);
  EXPECT_EQ(info->mark, 0);
  EXPECT_EQ(info->origin, nullptr);
  EXPECT_EQ(info->state_number, -2);
  EXPECT_EQ(info->state_code_x, nullptr);
  EXPECT_EQ(owner.place(astg_new_place_info("p", 0))->implicit, 0);
}

TEST(AstgRecordsTest, ArcsCarryAnIntWeight) {
  record_owner owner;
  petri_net *net = owner.stg->net;
  pn_place *p = pn_add_place(net);
  pn_trans *t = pn_add_trans(net);
  pn_edge *inhibitor = pn_add_edge_pt(p, t);
  // Weight 0 marks an inhibitor arc and is stored in a record like other weights, so it must not
  // be taken for a missing weight.
  inhibitor->user_data = astg_new_arc_weight(0);
  pn_edge *read = pn_add_edge_tp(t, p);
  read->user_data = astg_new_arc_weight(2);
  EXPECT_EQ(astg_arc_weight(inhibitor), 0);
  EXPECT_EQ(astg_arc_weight(read), 2);
}

TEST(AstgRecordsTest, OnlySixSignalTypesHaveAByTypeList) {
  astg *stg = astg_new_record();
  EXPECT_EQ(astg_signal_type_list(stg, ASTG_INPUT), stg->inputs);
  EXPECT_EQ(astg_signal_type_list(stg, ASTG_OUTPUT), stg->outputs);
  EXPECT_EQ(astg_signal_type_list(stg, ASTG_INTERNAL), stg->internals);
  EXPECT_EQ(astg_signal_type_list(stg, ASTG_DUMMY), stg->dummies);
  EXPECT_EQ(astg_signal_type_list(stg, ASTG_INTERNAL_CHANNEL), stg->internal_channels);
  EXPECT_EQ(astg_signal_type_list(stg, ASTG_EXTERNAL_CHANNEL), stg->external_channels);
  // These two types have no list of their own, so a caller must test the result for null before
  // adding a signal to it.
  EXPECT_EQ(astg_signal_type_list(stg, ASTG_STATE_SIGNAL), nullptr);
  EXPECT_EQ(astg_signal_type_list(stg, ASTG_HIDDEN), nullptr);
  release_record(stg);
}

TEST(AstgRecordsTest, RelationRecordsNameTransitions) {
  record_owner owner;
  petri_net *net = owner.stg->net;
  pn_trans *t1 = pn_add_trans(net);
  pn_trans *t2 = pn_add_trans(net);
  astg_trans_pair *pair = astg_new_trans_pair(t1, t2);
  // Hanging the pair on conc_pairs hands it to the STG, so that it goes with the owner; the chain
  // and the group below are handed over likewise.
  lsNewEnd(owner.stg->conc_pairs, pair, LS_NH);
  EXPECT_EQ(pair->first, t1);
  EXPECT_EQ(pair->second, t2);
  lsList rest = lsCreate();
  lsNewEnd(rest, t2, LS_NH);
  astg_trans_chain *chain = astg_new_trans_chain(t1, rest);
  lsNewEnd(owner.stg->chains, chain, LS_NH);
  EXPECT_EQ(chain->head, t1);
  // The chain keeps the list itself, not a copy, so the test must not destroy rest. The same holds
  // for the two lists of the group.
  EXPECT_EQ(chain->rest, rest);
  lsList left = lsCreate();
  lsList right = lsCreate();
  astg_trans_group *group = astg_new_trans_group(left, right);
  lsNewEnd(owner.stg->groups, group, LS_NH);
  EXPECT_EQ(group->left, left);
  EXPECT_EQ(group->right, right);
}

// Each cached region is a distinct fake handle; release records them.
TEST(AstgRecordsTest, ReleasingRegionsVisitsAllEighteen) {
  record_owner owner;
  astg_signal *signal = owner.signal(astg_new_signal("s", ASTG_OUTPUT));
  // Only the addresses of the cells are used, as distinct handles that are not null; the callback
  // just records them and never looks inside.
  static long cells[ASTG_N_SIGNAL_REGIONS];
  // Slot 7 stays null to show that empty slots are skipped: the callback runs one time fewer than
  // there are slots.
  for (int i = 0; i < ASTG_N_SIGNAL_REGIONS; ++i)
    if (i != 7) signal->regions[i] = reinterpret_cast<bdd_handle>(&cells[i]);
  std::vector<bdd_handle> released;
  // The lambda captures nothing, so it can be passed as a plain function pointer; the vector
  // reaches it through the void pointer instead.
  astg_signal_release_regions(
      signal, [](void *arg, bdd_handle region) { static_cast<std::vector<bdd_handle> *>(arg)->push_back(region); },
      &released);
  ASSERT_EQ(released.size(), static_cast<size_t>(ASTG_N_SIGNAL_REGIONS - 1));
  EXPECT_EQ(released.front(), reinterpret_cast<bdd_handle>(&cells[0]));
  EXPECT_EQ(released.back(), reinterpret_cast<bdd_handle>(&cells[ASTG_N_SIGNAL_REGIONS - 1]));
  for (bdd_handle region : signal->regions) EXPECT_EQ(region, nullptr);

  for (int i = 0; i < ASTG_N_SIGNAL_REGIONS; ++i) signal->regions[i] = reinterpret_cast<bdd_handle>(&cells[i]);
  // This call takes no callback: it clears the slots without handing the handles to anyone. It
  // also leaves no fake handle behind for the owner's release.
  astg_signal_forget_regions(signal);
  for (bdd_handle region : signal->regions) EXPECT_EQ(region, nullptr);
}

TEST(AstgRecordsTest, SignalTableSharesOneNamespace) {
  signal_table_init();
  astg_signal *s1 = astg_new_signal("x", ASTG_INPUT);
  astg_symbol *first = astg_new_symbol(ASTG_SYMBOL_SIGNAL, s1);
  astg_symbol *second = astg_new_symbol(ASTG_SYMBOL_PLACE, s1);
  EXPECT_EQ(signal_table_insert(s1->name, first), 0);
  char other_x[] = "x";
  // other_x holds the same text at another address, so the match is by text. The result 1 tells
  // that an existing entry was replaced.
  EXPECT_EQ(signal_table_insert(other_x, second), 1);
  astg_symbol *found = nullptr;
  EXPECT_EQ(signal_table_lookup("x", &found), 1);
  EXPECT_EQ(found, second);
  // The stored key stays the first record's own text.
  const void *key = "x";
  void *value;
  ASSERT_TRUE(st_delete(signal_table, &key, &value));
  // st_delete overwrites key with the pointer held in the table, so this compares addresses, not
  // text. The replacement changed the value but not the key.
  EXPECT_EQ(key, s1->name);
  EXPECT_EQ(value, second);
  // The replaced symbol went with the replacement; the deleted one is ours.
  std::free(value);
  astg_symbol *third = astg_new_symbol(ASTG_SYMBOL_SIGNAL, s1);
  ASSERT_EQ(signal_table_insert(s1->name, third), 0);

  // A failed lookup must leave the caller's variable alone; it is preset to third so that a write
  // would show.
  astg_symbol *untouched = third;
  EXPECT_EQ(signal_table_lookup("y", &untouched), 0);
  EXPECT_EQ(untouched, third);

  // A new table per read; the old one's symbols are freed with it.
  signal_table_init();
  EXPECT_EQ(signal_table_lookup("x", &found), 0);
  EXPECT_EQ(st_count(signal_table), 0);
  // The table uses this name as its key without copying it, so it may be freed only after
  // signal_table_init has replaced the table. The signal was never hung on an STG, hence the
  // release by hand.
  FREE(s1->name);
  FREE(s1);
}

}  // namespace
