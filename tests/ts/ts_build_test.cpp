// Construction of the transition system: events by label or by transition,
// their flags and annotations, firing relations restricted to the reachable
// states, state-graph input, and the relation lists under -keep.
#include <string>
#include <vector>

#include "ts_test_support.h"

namespace {

class TsBuildTest : public TsTest {};

// Copies the texts in list order, so the expected vectors check order as well as content; a null
// list gives an empty vector.
std::vector<std::string> annotation_texts(ann_list list) {
  std::vector<std::string> texts;
  lsCursor gen;
  annotation *item;
  if (list != nullptr) lsForeachItem(list, gen, item) texts.push_back(item->text);
  return texts;
}

// Finds the transition whose label matches on signal name, type and index together, or null if
// there is none. The index is matched exactly: in kTwoText the two a+ transitions carry 1 and 2,
// while the single b+ and b- carry 0.
pn_trans *find_trans(astg *stg, const std::string &name, int type, int index) {
  lsCursor gen;
  pn_trans *trans;
  lsForeachItem(pn_get_trans(stg->net), gen, trans) {
    const astg_label *label = static_cast<astg_label *>(trans->user_data);
    if (name == label->signal->name && label->type == type && label->index == index) {
      // The loop is left before its end, so the cursor has to be closed here.
      lsFinish(gen);
      return trans;
    }
  }
  return nullptr;
}

// kTwoText has four transitions but three label texts: a+/1 and a+/2 fall together into event 0,
// which drops the instance number and reports index 0.
TEST_F(TsBuildTest, WithoutKeepEventsAreOnePerLabelText) {
  astg *stg = read_and_traverse(kTwoText);
  ts *system = ts_test_keep_system(ts_build(stg));
  ASSERT_EQ(system->n_events, 3);
  EXPECT_EQ(event_labels(system), (std::vector<std::string>{"a+", "b+", "b-"}));
  for (int e = 0; e < 3; ++e) {
    EXPECT_EQ(system->events[e].index, 0);
    EXPECT_EQ(system->events[e].keep, 0);
  }
  // Both a+ transitions feed event 0: their relations and annotations.
  EXPECT_EQ(ts_label(find_trans(stg, "a", ASTG_RISING, 1))->event, 0);
  EXPECT_EQ(ts_label(find_trans(stg, "a", ASTG_RISING, 2))->event, 0);
  EXPECT_EQ(annotation_texts(system->events[0].annotations), (std::vector<std::string>{"a+/1", "a+/2"}));
  EXPECT_EQ(system->n_state_vars, 0);  // counted by ts_initialize
  ts_initialize(system);
  // Event 0 is the union of both a+ relations: one state pair from a+/1 and one from a+/2 give 2.
  // Under -keep the same two pairs are counted apart, 1 for each event.
  EXPECT_EQ(count_pairs(system, system->firing[0]), 2.0);
  EXPECT_EQ(count_pairs(system, system->firing[1]), 1.0);
  // The firing array has one slot more than there are events; the null in it ends the array.
  EXPECT_EQ(system->firing[3], nullptr);
  EXPECT_EQ(indices(signal_named(system, "a")->events), (std::vector<int>{0}));
  EXPECT_EQ(indices(signal_named(system, "b")->events), (std::vector<int>{1, 2}));
}

// The same text as in the test before, now with an event for each of the four transitions. The
// option has to be set before the build, which reads it when it forms the events.
TEST_F(TsBuildTest, KeepMakesOneEventPerTransitionWithItsIndex) {
  kvn_opts.keep = true;
  astg *stg = read_and_traverse(kTwoText);
  ts *system = build_initialized(stg);
  EXPECT_EQ(event_labels(system), (std::vector<std::string>{"a+/1", "b+", "a+/2", "b-"}));
  for (int e = 0; e < 4; ++e) {
    EXPECT_EQ(system->events[e].keep, 1);
    EXPECT_EQ(count_pairs(system, system->firing[e]), 1.0);
  }
  EXPECT_EQ(annotation_texts(system->events[2].annotations), (std::vector<std::string>{"a+/2"}));
  // Signal a now owns two events, 0 for a+/1 and 2 for a+/2, with b+ standing between them in
  // event order.
  EXPECT_EQ(indices(signal_named(system, "a")->events), (std::vector<int>{0, 2}));
}

TEST_F(TsBuildTest, FiringRelationsHoldEveryReachableMoveOnce) {
  // c2: a+ fires from M0 only, b+ and c+ twice each, and so on.
  astg *stg = read_and_traverse(kC2Text);
  ts *system = build_initialized(stg);
  EXPECT_EQ(count_states(system, system->reachable), 8.0);
  const std::vector<std::pair<std::string, double>> expected = {{"a+", 1}, {"b+", 2}, {"c+", 2},
                                                                {"a-", 1}, {"b-", 2}, {"c-", 2}};
  ASSERT_EQ(system->n_events, 6);
  for (const auto &[label, pairs] : expected) {
    int e = event_named(system, label);
    // A label that is not found must stop the test here, since e is used as an array index below.
    ASSERT_GE(e, 0) << label;
    EXPECT_EQ(count_pairs(system, system->firing[e]), pairs) << label;
    // Every move starts in a reachable state and ends in one.
    bdd_handle image = oracle_image(mgr, system->firing[e], system->reachable,
                                    std::vector<bdd_handle>(system->x_vars, system->x_vars + system->n_marking_vars));
    // kvn_bdd_and_not negates its first operand, so this is the image minus the reachable states.
    // The operand order matters: a+ has a single pair, so its image is one state, and the opposite
    // difference would leave seven of the eight reachable states.
    bdd_handle outside = kvn_bdd_and_not(mgr, system->reachable, image);
    EXPECT_EQ(outside, bdd_const_zero(mgr)) << label;
    bdd_free(mgr, outside);
    bdd_free(mgr, image);
  }
}

// p is both input and output of x+, so x+ needs the token without using it up. The x cycle and the
// y cycle have two states each, giving 2 * 2 = 4 reachable states. p is marked while y is high, so
// x+ can fire from one of them: x low, y high.
TEST_F(TsBuildTest, ReadArcRequiresTheTokenAndKeepsIt) {
  astg *stg = read_and_traverse(
      ".model ra\n.outputs x y\n.graph\n"
      "x+ x-\nx- x+\ny+ p\np y-\ny- y+\np x+\nx+ p\n"
      ".marking { <x-,x+> <y-,y+> }\n.end\n");
  ts *system = build_initialized(stg);
  EXPECT_EQ(count_states(system, system->reachable), 4.0);
  int x_up = event_named(system, "x+");
  ASSERT_GE(x_up, 0);
  EXPECT_EQ(count_pairs(system, system->firing[x_up]), 1.0);
  pn_place *p = nullptr;
  lsCursor gen;
  pn_place *place;
  lsForeachItem(pn_get_places(stg->net), gen, place) {
    // The search runs through the whole list without leaving early, so the cursor needs no
    // lsFinish here.
    if (std::string(static_cast<astg_place_info *>(place->user_data)->name) == "p") p = place;
  }
  ASSERT_NE(p, nullptr);
  const astg_place_info *info = static_cast<astg_place_info *>(p->user_data);
  bdd_handle kept = bdd_conjunction(mgr, info->x_bits[0], info->y_bits[0]);
  // Tests an implication by emptiness: each move of x+ lies in `kept` exactly when the firing
  // relation minus `kept` is zero. As above, the first operand is the negated one.
  bdd_handle missing = kvn_bdd_and_not(mgr, kept, system->firing[x_up]);
  EXPECT_EQ(missing, bdd_const_zero(mgr));  // p marked before and after
  bdd_free(mgr, missing);
  bdd_free(mgr, kept);
}

// q has z+ as its sole producer and z+ needs q to fire, so the event is dead from the start. The
// two reachable states are the marked <x-,x+> and the marked r.
TEST_F(TsBuildTest, EventThatNeverFiresKeepsZero) {
  // z+ reads r and q, but q is never marked.
  astg *stg = read_and_traverse(
      ".model dead\n.outputs x z\n.graph\n"
      "x+ r\nr x-\nx- x+\nq z+\nr z+\nz+ q\nz+ r\n"
      ".marking { <x-,x+> }\n.end\n");
  ASSERT_EQ(stg->is_state_graph, 0);
  ts *system = build_initialized(stg);
  EXPECT_EQ(count_states(system, system->reachable), 2.0);
  int z_up = event_named(system, "z+");
  ASSERT_GE(z_up, 0);
  EXPECT_EQ(system->firing[z_up], bdd_const_zero(mgr));
  // The image must be empty as well as the relation. tr_image also gives zero for an absent part,
  // so this does not depend on how a dead event's part is stored.
  bdd_handle image = tr_image(mgr, system->fwd_parts[z_up], system->reachable);
  EXPECT_EQ(image, bdd_const_zero(mgr));
  bdd_free(mgr, image);
}

// Inputs are delayable when they are declared slow, and -io takes that away again: s+ goes from 1
// to 0, while i+ is 0 in both cases. The output and the dummy stay delayable, and the slow flag
// itself does not depend on -io.
TEST_F(TsBuildTest, DelayableFollowsTypeSlownessAndIo) {
  const char *text =
      ".model d\n.inputs i s\n.outputs o\n.dummy t\n.graph\n"
      "i+ o+\no+ s+\ns+ t\nt i-\ni- o-\no- s-\ns- i+\n"
      ".marking { <s-,i+> }\n.slow s+ s-\n.end\n";
  struct row {
    const char *label;
    int delayable;
    int delayable_with_io;
    int slow;
  };
  const row rows[] = {{"i+", 0, 0, 0}, {"o+", 1, 1, 0}, {"s+", 1, 0, 1}, {"s-", 1, 0, 1}, {"t", 1, 1, 0}};
  for (bool io : {false, true}) {
    kvn_opts.io = io;
    // The STG is read and built afresh for each value, after the option is set, so no flags carry
    // over from the first pass.
    ts *system = ts_test_keep_system(ts_build(read_and_traverse(text)));
    for (const row &r : rows) {
      int e = event_named(system, r.label);
      ASSERT_GE(e, 0) << r.label;
      EXPECT_EQ(system->events[e].delayable, io ? r.delayable_with_io : r.delayable) << r.label << " io " << io;
      EXPECT_EQ(system->events[e].slow, r.slow) << r.label;
    }
  }
}

// A toggle is written with "~" for both values of the sis option, and a label of type none is the
// bare signal name without a suffix.
TEST_F(TsBuildTest, ToggleLabelTextReadsTildeWhateverSis) {
  astg_signal *signal = ts_test_keep_signal(astg_new_signal("a", ASTG_OUTPUT));
  for (bool sis : {false, true}) {
    kvn_opts.sis = sis;
    EXPECT_EQ(ts_label_text(signal, ASTG_TOGGLE), "a~");
    EXPECT_EQ(ts_label_text(signal, ASTG_FALLING), "a-");
    EXPECT_EQ(ts_label_text(signal, ASTG_NONE), "a");
  }
}

TEST_F(TsBuildTest, UnreachableStateOfAStateGraphIsReported) {
  astg *stg = read_and_traverse(kStateGraphText);
  // The capture encloses ts_build alone, after reading and traversal, so the warning is tied to
  // the build. The whole text is compared, so a second warning would fail the test too.
  testing::internal::CaptureStderr();
  ts *system = ts_test_keep_system(ts_build(stg));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: state (place) s2 is unreachable\n");
  ts_initialize(system);
  ASSERT_EQ(system->n_events, 2);
  // s2 -> s1 is dropped with the unreachable state: a+ fires from s0 only.
  EXPECT_EQ(count_pairs(system, system->firing[event_named(system, "a+")]), 1.0);
  EXPECT_EQ(count_pairs(system, system->firing[event_named(system, "a-")]), 1.0);
  EXPECT_EQ(count_states(system, system->reachable), 2.0);
}

// Relation records added to the STG by hand.
void add_relations(astg *stg) {
  // The four transitions are distinct events under -keep, so a swapped or wrongly resolved member
  // shows up as a different number in the test below.
  pn_trans *a1 = find_trans(stg, "a", ASTG_RISING, 1);
  pn_trans *a2 = find_trans(stg, "a", ASTG_RISING, 2);
  pn_trans *bp = find_trans(stg, "b", ASTG_RISING, 0);
  pn_trans *bm = find_trans(stg, "b", ASTG_FALLING, 0);
  lsNewEnd(stg->conc_pairs, astg_new_trans_pair(a2, bm), LS_NH);
  // Given against event order on purpose of the check: b+ is event 1 and a+/1 is event 0, so a
  // build that sorted its pairs would be noticed.
  lsNewEnd(stg->reduce_pairs, astg_new_trans_pair(bp, a1), LS_NH);
  lsList rest = lsCreate();
  lsNewEnd(rest, a2, LS_NH);
  lsNewEnd(rest, bm, LS_NH);
  // A chain has one head, a+/1, and a list of the transitions that follow it, here a+/2 and b-.
  lsNewEnd(stg->chains, astg_new_trans_chain(a1, rest), LS_NH);
  lsList left = lsCreate();
  lsNewEnd(left, a1, LS_NH);
  lsNewEnd(left, bp, LS_NH);
  lsList right = lsCreate();
  lsNewEnd(right, a2, LS_NH);
  lsNewEnd(right, bm, LS_NH);
  lsNewEnd(stg->groups, astg_new_trans_group(left, right), LS_NH);
}

// Without -keep, a+/1 and a+/2 share one event, so records that tell them apart have no
// counterpart; the lists then exist but are empty.
TEST_F(TsBuildTest, RelationListsAreResolvedOnlyUnderKeep) {
  astg *plain = read_and_traverse(kTwoText);
  add_relations(plain);
  ts *without = ts_test_keep_system(ts_build(plain));
  for (lsList list : {without->conc_pairs, without->ordered_pairs, without->late_pairs, without->reduce_pairs,
                      without->reduce2_pairs, without->chains, without->groups})
    EXPECT_EQ(lsLength(list), 0);

  kvn_opts.keep = true;
  astg *kept = read_and_traverse(kTwoText);
  add_relations(kept);
  ts *system = ts_test_keep_system(ts_build(kept));  // events: a+/1 0, b+ 1, a+/2 2, b- 3
  ASSERT_EQ(lsLength(system->conc_pairs), 1);
  lsGeneric item;
  lsFirstItem(system->conc_pairs, &item, LS_NH);
  EXPECT_EQ(static_cast<ts_event_pair *>(item)->first, 2);
  EXPECT_EQ(static_cast<ts_event_pair *>(item)->second, 3);
  lsFirstItem(system->reduce_pairs, &item, LS_NH);
  EXPECT_EQ(static_cast<ts_event_pair *>(item)->first, 1);
  EXPECT_EQ(static_cast<ts_event_pair *>(item)->second, 0);
  EXPECT_EQ(static_cast<ts_event_pair *>(item)->flag, 0);
  ASSERT_EQ(lsLength(system->chains), 1);
  lsFirstItem(system->chains, &item, LS_NH);
  EXPECT_EQ(static_cast<ts_event_group *>(item)->event, 0);
  EXPECT_EQ(indices(static_cast<ts_event_group *>(item)->others), (std::vector<int>{2, 3}));
  // One group item per transition right of "@".
  ASSERT_EQ(lsLength(system->groups), 2);
  // The group { a+/1, b+ } @ { a+/2, b- } becomes two items, for events 2 and 3, and each carries
  // the full left side {0, 1}.
  std::vector<int> events;
  lsCursor gen;
  lsForeachItem(system->groups, gen, item) {
    events.push_back(static_cast<ts_event_group *>(item)->event);
    EXPECT_EQ(indices(static_cast<ts_event_group *>(item)->others), (std::vector<int>{0, 1}));
  }
  EXPECT_EQ(events, (std::vector<int>{2, 3}));
}

// The foreign transition belongs to an STG that is never given to ts_build, so it has no event to
// resolve to. -keep is needed, as otherwise the lists are not resolved and the lookup is not
// reached.
TEST_F(TsBuildTest, RelationTransitionWithoutEventIsAnInternalError) {
  kvn_opts.keep = true;
  astg *other = read_and_traverse(kC2Text);
  pn_trans *foreign = find_trans(other, "a", ASTG_RISING, 0);
  struct row {
    // A pointer to member lets one loop body put the bad pair into a different list for each row.
    lsList astg::*list;
    const char *message;
  };
  const row rows[] = {{&astg::conc_pairs, "finding concurrent transition"},
                      {&astg::ordered_pairs, "finding ordered transition"},
                      {&astg::late_pairs, "finding late transition"},
                      {&astg::reduce2_pairs, "finding transition \\(conc. reduction\\)"}};
  for (const row &r : rows) {
    astg *stg = read_and_traverse(kTwoText);
    pn_trans *own = find_trans(stg, "b", ASTG_RISING, 0);
    lsNewEnd(stg->*(r.list), astg_new_trans_pair(own, foreign), LS_NH);
    // The build ends the process, so EXPECT_EXIT runs it in a child and the loop can go on to the
    // next row. The message names the list, which shows which lookup failed.
    EXPECT_EXIT(ts_build(stg), testing::ExitedWithCode(1), std::string("\\*\\*\\* INTERNAL ERROR: ") + r.message);
  }
}

}  // namespace
