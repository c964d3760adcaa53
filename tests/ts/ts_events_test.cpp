// Event operations: new events, splitting and moving transitions, the
// dropping of known regions, deletion with renumbering and dead events.
#include <string>
#include <vector>

#include "ts_test_support.h"

namespace {

// Events are added, split, moved and deleted in small transition systems, and everything that
// refers to events by index must follow: relations, names, the event list of each signal, and the
// pair and group lists. New events are appended at n_events, while deletion moves the last event
// into the freed index, so an index kept across a deletion may mean another event. The helpers
// below turn the linked lists into rows of integers, which makes the expected order and duplicates
// visible in the comparisons.
class TsEventsTest : public TsTest {};

std::string name_of(ts *system, int e) {
  std::string text;
  ts_format_event(text, system, e);
  return text;
}

std::vector<std::vector<int>> pairs(lsList list) {
  std::vector<std::vector<int>> out;
  lsCursor gen;
  lsGeneric item;
  lsForeachItem(list, gen, item) {
    const ts_event_pair *pair = static_cast<ts_event_pair *>(item);
    // Each row is first, second and flag, so a copied pair that lost its flag would show up.
    out.push_back({pair->first, pair->second, pair->flag});
  }
  return out;
}

// Groups as {event, others...}.
std::vector<std::vector<int>> groups(lsList list) {
  std::vector<std::vector<int>> out;
  lsCursor gen;
  lsGeneric item;
  lsForeachItem(list, gen, item) {
    const ts_event_group *group = static_cast<ts_event_group *>(item);
    std::vector<int> row = {group->event};
    for (int other : indices(group->others)) row.push_back(other);
    out.push_back(row);
  }
  return out;
}

void add_pair(lsList list, int first, int second, int flag = 0) {
  ts_event_pair *pair = ALLOC(ts_event_pair, 1);
  *pair = {first, second, flag};
  lsNewEnd(list, pair, LS_NH);
}

void add_group(lsList list, int event, const std::vector<int> &others) {
  ts_event_group *group = ALLOC(ts_event_group, 1);
  group->event = event;
  group->others = lsCreate();
  group->flag = 0;
  // The events are stored in the list as plain index items, in the given order and with duplicates
  // kept.
  for (int o : others) lsNewEnd(group->others, ts_index_item(o), LS_NH);
  lsNewEnd(list, group, LS_NH);
}

double pairs_count(ts *system, int e) {
  // A new event has no firing relation until transitions are moved to it, so null counts as no
  // transitions.
  return system->firing[e] == nullptr ? 0.0 : count_pairs(system, system->firing[e]);
}

TEST_F(TsEventsTest, SplitsNumberInstancesAndDeletionKeepsTheHighest) {
  ts *system = build_initialized(read_and_traverse(kTwoText));
  const int a = event_named(system, "a+");
  ASSERT_GE(a, 0);
  const int n_before = system->n_events;
  bdd_handle zero = bdd_const_zero(mgr);
  // The sets limit the transitions moved: from the first set, into the second. An empty source set
  // moves nothing, yet the event is still created, which is all the numbering needs.
  const int first = ts_split_event(system, zero, a, bdd_const_one(mgr));
  const int second = ts_split_event(system, zero, a, bdd_const_one(mgr));
  EXPECT_EQ(first, n_before);
  EXPECT_EQ(second, n_before + 1);
  EXPECT_EQ(name_of(system, first), "a+/1");
  EXPECT_EQ(name_of(system, second), "a+/2");
  // The arrays indexed by event end with a null entry at n_events, which has to move up as events
  // are added.
  EXPECT_EQ(system->firing[system->n_events], nullptr);
  EXPECT_EQ(system->fwd_parts[system->n_events], nullptr);

  ts_delete_event(system, first);  // the /2 event moves into its index
  EXPECT_EQ(name_of(system, first), "a+/2");
  // The next number follows the highest instance still present, not the number of instances. After
  // /1 is gone, counting would give /2 again and clash with the event that was moved.
  const int third = ts_split_event(system, zero, a, bdd_const_one(mgr));
  EXPECT_EQ(name_of(system, third), "a+/3");
  astg_signal *signal = system->events[a].signal;
  // The list now names the original event, the moved one under its new index, and the newest.
  EXPECT_EQ(indices(signal->events), (std::vector<int>{a, first, third}));
}

TEST_F(TsEventsTest, SplitMovesTheTransitionsFromAIntoB) {
  astg *stg = read_and_traverse(kC2Text);
  ts *system = build_initialized(stg);
  const int a = event_named(system, "a+");
  // a+ fires once, from the initial state; move it to a new event.
  const double total = pairs_count(system, a);
  ASSERT_EQ(total, 1.0);
  bdd_handle one = bdd_const_one(mgr);
  // Takes the transitions of a+ that start in the initial state, whatever their target. That is
  // its only one, so a+ itself is left with none.
  const int n = ts_split_event(system, system->initial, a, one);
  EXPECT_EQ(pairs_count(system, n), 1.0);
  EXPECT_EQ(pairs_count(system, a), 0.0);
  // The relation part of the new event is already usable for images, without reinitialising the
  // system.
  bdd_handle image = tr_image(mgr, system->fwd_parts[n], system->initial);
  EXPECT_NE(image, bdd_const_zero(mgr));
  bdd_free(mgr, image);
  EXPECT_EQ(system->events[n].ger_connected, 0);
  EXPECT_EQ(system->events[n].delay, -1.0);
  EXPECT_EQ(system->events[n].delayable, system->events[a].delayable);

  // Moving them back to a+ by target set: the whole relation returns.
  ts_move_event_states(system, one, n, system->reachable, a);
  EXPECT_EQ(pairs_count(system, a), 1.0);
  EXPECT_EQ(pairs_count(system, n), 0.0);
  EXPECT_EQ(ts_remove_dead_events(system), 1);
  EXPECT_EQ(ts_remove_dead_events(system), 0);
  // The dead event had the last index, so removing it just brings the count back to n and moves no
  // other event.
  EXPECT_EQ(system->n_events, n);
}

TEST_F(TsEventsTest, NewEventCopiesTheRelationItemsNamingTheEvent) {
  ts *system = build_initialized(read_and_traverse(kC2Text));
  ASSERT_EQ(system->n_events, 6);
  // The items name event 0 as first, as second, as both, as the head of a group and as a repeated
  // member; the others do not name it and must not be copied.
  add_pair(system->ordered_pairs, 0, 1);
  add_pair(system->ordered_pairs, 2, 3);
  add_pair(system->reduce_pairs, 4, 0, 7);
  add_pair(system->conc_pairs, 0, 0);
  add_group(system->chains, 0, {1, 2});
  add_group(system->groups, 3, {0, 4, 0});
  add_group(system->groups, 3, {4});
  const int n = ts_new_event(system, 0);
  EXPECT_EQ(n, 6);
  // Only {0, 1} names event 0, so only it gets a copy, with 6 in its place, at the end of the
  // list.
  EXPECT_EQ(pairs(system->ordered_pairs), (std::vector<std::vector<int>>{{0, 1, 0}, {2, 3, 0}, {6, 1, 0}}));
  EXPECT_EQ(pairs(system->reduce_pairs), (std::vector<std::vector<int>>{{4, 0, 7}, {4, 6, 7}}));
  // Both sides are replaced in the same copy: {0, 0} gives {6, 6} and no mixed pair.
  EXPECT_EQ(pairs(system->conc_pairs), (std::vector<std::vector<int>>{{0, 0, 0}, {6, 6, 0}}));
  EXPECT_EQ(groups(system->chains), (std::vector<std::vector<int>>{{0, 1, 2}, {6, 1, 2}}));
  // Every occurrence inside the group is replaced, so {3, 0, 4, 0} yields {3, 6, 4, 6}. The group
  // {3, 4} stays single.
  EXPECT_EQ(groups(system->groups), (std::vector<std::vector<int>>{{3, 0, 4, 0}, {3, 4}, {3, 6, 4, 6}}));
  EXPECT_EQ(system->firing[n], nullptr);
  EXPECT_EQ(system->events[n].signal, system->events[0].signal);
}

TEST_F(TsEventsTest, NewEventProgressLineAtLevelTwo) {
  ts *system = build_initialized(read_and_traverse(kTwoText));
  const int b = event_named(system, "b+");
  kvn_opts.debug = 2;
  testing::internal::CaptureStderr();
  ts_new_event(system, b);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "|>     New event b+/1 created\n");
  // Below level 2 the event is created silently.
  kvn_opts.debug = 1;
  testing::internal::CaptureStderr();
  ts_new_event(system, b);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(TsEventsTest, DeleteRenumbersTheLastEventEverywhere) {
  kvn_opts.keep = true;
  ts *system = build_initialized(read_and_traverse(kTwoText));
  ASSERT_EQ(system->n_events, 4);
  // Leaves the events 0, 1 and 2, so that deleting event 0 later has exactly one event to
  // renumber, from 2 to 0.
  ts_delete_event(system, 3);  // deleting the last renumbers nothing
  add_pair(system->conc_pairs, 2, 1);
  add_pair(system->late_pairs, 0, 1);
  add_group(system->chains, 0, {1, 2});
  add_group(system->groups, 1, {0, 2, 0});
  // Name, signal and relations are noted before the deletion, because index 2 no longer belongs to
  // an event afterwards.
  const std::string moved = name_of(system, 2);
  astg_signal *moved_signal = system->events[2].signal;
  bdd_handle moved_firing = system->firing[2];
  tr_part *moved_part = system->fwd_parts[2];

  ts_delete_event(system, 0);
  EXPECT_EQ(system->n_events, 2);
  EXPECT_EQ(name_of(system, 0), moved);
  // The same handles turn up under the new index: the relations move with the event and are not
  // rebuilt.
  EXPECT_EQ(system->firing[0], moved_firing);
  EXPECT_EQ(system->fwd_parts[0], moved_part);
  EXPECT_EQ(system->firing[2], nullptr);
  EXPECT_EQ(system->fwd_parts[2], nullptr);
  // No combined relation may remain, since it would still describe the old set of events.
  EXPECT_EQ(system->fwd_all, nullptr);
  // {2, 1} becomes {0, 1} through renumbering, whereas {0, 1} in the other list named the deleted
  // event and disappears. Items of the deleted event must therefore go before its index is used
  // again.
  EXPECT_EQ(pairs(system->conc_pairs), (std::vector<std::vector<int>>{{0, 1, 0}}));
  EXPECT_TRUE(pairs(system->late_pairs).empty());
  EXPECT_TRUE(groups(system->chains).empty()) << "a group of the deleted event disappears";
  // Both mentions of the deleted event 0 are dropped from {0, 2, 0}, and the remaining 2 becomes
  // 0.
  EXPECT_EQ(groups(system->groups), (std::vector<std::vector<int>>{{1, 0}}));
  EXPECT_EQ(indices(moved_signal->events).back(), 0);
}

TEST_F(TsEventsTest, SplitDropsTheKnownRegionsItTouches) {
  ts *system = build_initialized(read_and_traverse(kC2Text));
  const int a = event_named(system, "a+");
  const int b = event_named(system, "b-");
  // One set meeting a+'s excitation region, one far from a+ (b-'s).
  bdd_handle near = bdd_retain(mgr, system->initial);
  // The backward part of b- applied to the reachable states gives the states in which b- can fire.
  bdd_handle far = tr_image(mgr, system->bwd_parts[b], system->reachable);
  bdd_handle after_a = tr_image(mgr, system->fwd_parts[a], system->initial);
  // The list takes over one reference to this set, so a second one is kept for the comparison at
  // the end.
  bdd_handle b_er = bdd_retain(mgr, far);
  ASSERT_FALSE(ts_intersects(mgr, far, system->initial));
  ASSERT_FALSE(ts_intersects(mgr, far, after_a));
  lsNewEnd(system->minimal_regions, near, LS_NH);
  lsNewEnd(system->selfloop_regions, far, LS_NH);
  // The states right after a+ touch the event on its other side, and this set has to be dropped
  // too.
  lsNewEnd(system->selfloop_regions, bdd_retain(mgr, after_a), LS_NH);
  // The split moves no transition, but the regions touching a+ are dropped all the same.
  const int n = ts_split_event(system, bdd_const_zero(mgr), a, bdd_const_one(mgr));
  EXPECT_EQ(lsLength(system->minimal_regions), 0);
  ASSERT_EQ(lsLength(system->selfloop_regions), 1);
  lsGeneric kept = nullptr;
  lsFirstItem(system->selfloop_regions, &kept, LS_NH);
  EXPECT_EQ(kept, b_er);
  EXPECT_EQ(ts_event_er(system, n), bdd_const_zero(mgr));
  EXPECT_EQ(ts_event_sr(system, a), after_a);
  bdd_free(mgr, after_a);
  bdd_free(mgr, b_er);
}

// ---------------------------------------------------------------- hatch events

// The reader expands "*" transitions, so the tests mark events as hatch
// (or toggle) events by hand: a+ below plays the hatch event, a- the
// toggle.
const char *kHatchText =
    ".model h\n.inputs a\n.outputs b\n.graph\n"
    "b+ a+\na+ b-\nb- b+\n"
    ".marking { <b-,b+> }\n.end\n";
// The first appearances number the events b+ 0, a+ 1, b- 2 and a- 3, which the test below relies
// on.
const char *kHatchToggleText =
    ".model h2\n.inputs a\n.outputs b\n.graph\n"
    "b+ a+\na+ b-\nb- a-\na- b+\n"
    ".marking { <a-,b+> }\n.end\n";

class TsHatchTest : public TsEventsTest {
 protected:
  // The states after b+ fired from the initial state, as self-loops
  // (new reference).
  bdd_handle loops_after_b_up(ts *system) {
    bdd_handle after = tr_image(mgr, system->fwd_parts[event_named(system, "b+")], system->initial);
    bdd_handle next = ts_substitute(system->assoc_x_to_y, after);
    // Joining the present and the next copy gives all pairs within the set. These are self-loops
    // only because the set is a single state; with two states, moves between them would be
    // included.
    bdd_handle loops = bdd_conjunction(mgr, after, next);
    bdd_free(mgr, after);
    bdd_free(mgr, next);
    return loops;
  }
  static int event_index(ts *system, const char *text) {
    // Starts at -1 so that a missing name can be told from a stored value of 0.
    int index = -1;
    return st_lookup_int(system->event_names, text, &index) ? index : -1;
  }
};

TEST_F(TsHatchTest, WithoutToggleTheHatchEventBecomesIt) {
  ts *system = build_initialized(read_and_traverse(kHatchText));
  const int hatch = event_named(system, "a+");
  ASSERT_EQ(hatch, 1);
  // The event type and the flag of the whole system are set together, as the expansion is expected
  // to clear the flag.
  system->events[hatch].type = ASTG_HATCH;
  system->has_hatch = 1;
  // Keeps a reference of its own, because the expansion replaces the relation stored under this
  // index.
  bdd_handle moves = bdd_retain(mgr, system->firing[hatch]);
  bdd_handle loops = loops_after_b_up(system);
  kvn_opts.debug = 1;
  testing::internal::CaptureStderr();
  ts_expand_hatch(system);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "|>   Transforming hatch transitions...\n");
  EXPECT_EQ(system->has_hatch, 0);
  // The three events stay and one is appended: index 1 turns into the toggle and index 3 takes
  // over the moves.
  ASSERT_EQ(system->n_events, 4);
  EXPECT_EQ(system->events[hatch].type, ASTG_TOGGLE);
  EXPECT_EQ(system->firing[hatch], loops) << "self-loops where the hatch event was enabled";
  EXPECT_EQ(event_index(system, "a~"), 0);
  EXPECT_EQ(system->events[3].type, ASTG_NONE);
  EXPECT_EQ(system->events[3].index, 0);
  EXPECT_EQ(system->firing[3], moves) << "the appended event keeps the hatch moves";
  EXPECT_EQ(name_of(system, 3), "a");
  // The self-loops add no new targets, so the image is still the three states of the cycle.
  EXPECT_EQ(count_and_free(system, ts_image(system, system->reachable)), 3.0);
  EXPECT_EQ(indices(signal_named(system, "a")->events), (std::vector<int>{1, 3}));
  bdd_free(mgr, moves);
  bdd_free(mgr, loops);
}

TEST_F(TsHatchTest, AnExistingToggleReceivesTheSelfLoopsAndTheHatchEventGoes) {
  ts *system = build_initialized(read_and_traverse(kHatchToggleText));
  ASSERT_EQ(system->n_events, 4);
  const int hatch = event_named(system, "a+");
  ASSERT_EQ(hatch, 1);
  ASSERT_EQ(event_named(system, "a-"), 3);
  system->events[hatch].type = ASTG_HATCH;
  system->events[3].type = ASTG_TOGGLE;
  system->has_hatch = 1;
  bdd_handle moves = bdd_retain(mgr, system->firing[hatch]);
  bdd_handle toggled = bdd_retain(mgr, system->firing[3]);
  bdd_handle loops = loops_after_b_up(system);
  // The toggle keeps its own transition and gains the self-loops at the states where the hatch
  // event could fire.
  bdd_handle expected = bdd_disjunction(mgr, toggled, loops);
  ts_expand_hatch(system);
  // One event is appended and the hatch event deleted, so the count returns to 4. The appended
  // event was last and therefore lands in slot 1.
  ASSERT_EQ(system->n_events, 4);
  for (int e = 0; e < system->n_events; ++e) EXPECT_NE(system->events[e].type, ASTG_HATCH) << e;
  EXPECT_EQ(system->events[1].type, ASTG_NONE) << "the appended event took the freed slot";
  EXPECT_EQ(system->firing[1], moves);
  EXPECT_EQ(system->events[3].type, ASTG_TOGGLE);
  EXPECT_EQ(system->firing[3], expected);
  // One transition of its own and one self-loop.
  EXPECT_EQ(count_pairs(system, system->firing[3]), 2.0);
  EXPECT_EQ(system->fwd_all, nullptr);
  // The cycle has four states, and each is still entered by some event after the exchange.
  EXPECT_EQ(count_and_free(system, ts_image(system, system->reachable)), 4.0);
  for (bdd_handle f : {moves, toggled, loops, expected}) bdd_free(mgr, f);
}

TEST_F(TsHatchTest, WithoutHatchEventsNothingChanges) {
  ts *system = build_initialized(read_and_traverse(kC2Text));
  const int n = system->n_events;
  kvn_opts.debug = 1;
  testing::internal::CaptureStderr();
  ts_expand_hatch(system);
  // Even at level 1 no progress line appears, so the call returns before announcing any work.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(system->n_events, n);
}

}  // namespace
