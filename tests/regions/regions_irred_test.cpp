// The irredundant cover: essential regions, the greedy and the exact
// choice, self-loop arcs and the state-machine cover.
#include <gtest/gtest.h>

#include <set>

#include "synthesis_fixture.h"

namespace {

class IrredTest : public TsTest {
 protected:
  void SetUp() override {
    TsTest::SetUp();
    pn_reset_place_names();
  }
  // Adds the region R = all states as a further pre-region of `pre` and a
  // post-region of `post` events (one of each list may be empty).
  region *add_full_region(ts *system, std::vector<const char *> pre, std::vector<const char *> post) {
    return add_region(system, system->reachable, pre, post);
  }
  // The same for the set `states` (borrowed).
  region *add_region(ts *system, bdd_handle states, std::vector<const char *> pre, std::vector<const char *> post) {
    region *extra = region_new_minimal(system, states);
    extra->in_events = lsCreate();
    extra->out_events = lsCreate();
    lsNewEnd(system->minimal_regions, bdd_retain(mgr, extra->states), LS_NH);
    for (const char *name : pre) {
      const int e = event_named(system, name);
      lsNewEnd(extra->out_events, st_int_key(e), LS_NH);
      lsNewEnd(system->events[e].pre_regions, extra->states, LS_NH);
    }
    for (const char *name : post) {
      const int e = event_named(system, name);
      lsNewEnd(extra->in_events, st_int_key(e), LS_NH);
      lsNewEnd(system->events[e].post_regions, extra->states, LS_NH);
    }
    return extra;
  }
  std::string body(ts *system) {
    std::string text = written([&](FILE *f) { kvn_write_pn(f, system); });
    return text.substr(text.find("# It is"));
  }
};

TEST_F(IrredTest, TiesNeverSelectAndTheCheapestPathIsMarked) {
  // x1 OR x2, both of cost 3, x1 first in the order: only x2 is chosen.
  bdd_handle x1 = bdd_new_var_at_end(mgr), x2 = bdd_new_var_at_end(mgr);
  bdd_handle either = bdd_disjunction(mgr, x1, x2);
  std::vector<int> chosen;
  const int id1 = bdd_if_var_id(mgr, x1), id2 = bdd_if_var_id(mgr, x2);
  EXPECT_EQ(irred_min_cost_of(either, {{id1, 3}, {id2, 3}}, chosen), 3);
  EXPECT_EQ(chosen, std::vector<int>{id2});
  // A cheaper first variable is selected; a conjunction takes both.
  chosen.clear();
  EXPECT_EQ(irred_min_cost_of(either, {{id1, 2}, {id2, 3}}, chosen), 2);
  EXPECT_EQ(chosen, std::vector<int>{id1});
  bdd_handle both = bdd_conjunction(mgr, x1, x2);
  chosen.clear();
  EXPECT_EQ(irred_min_cost_of(both, {{id1, 2}, {id2, 3}}, chosen), 5);
  EXPECT_EQ(chosen, (std::vector<int>{id1, id2}));
  chosen.clear();
  EXPECT_EQ(irred_min_cost_of(bdd_const_zero(mgr), {}, chosen), 999999999);
  bdd_free(mgr, either);
  bdd_free(mgr, both);
}

TEST_F(IrredTest, PlaceCostFollowsTheOptions) {
  lsList one = lsCreate(), two = lsCreate();
  lsNewEnd(one, st_int_key(0), LS_NH);
  lsNewEnd(two, st_int_key(0), LS_NH);
  lsNewEnd(two, st_int_key(1), LS_NH);
  EXPECT_EQ(region_place_cost(one, one), 1);
  EXPECT_EQ(region_place_cost(one, two), 4);
  kvn_opts.ip = true;
  EXPECT_EQ(region_place_cost(one, one), 3);
  kvn_opts.ip = false;
  kvn_opts.acm = true;
  EXPECT_EQ(region_place_cost(one, one), 9 + 10);  // event 0 both in and out
  lsList other = lsCreate();
  lsNewEnd(other, st_int_key(2), LS_NH);
  EXPECT_EQ(region_place_cost(other, two), 16);
  for (lsList l : {one, two, other}) lsDestroy(l, nullptr);
}

TEST_F(IrredTest, EssentialRegionsStayAndRedundantOnesGo) {
  kvn_opts.debug = 2;
  for (int rc : {40, 0}) {
    kvn_opts.rc = rc;
    ts *system = regions_of(kHsText);
    add_full_region(system, {"a+"}, {});
    ASSERT_EQ(st_count(system->region_table), 5);
    testing::internal::CaptureStderr();
    regions_irredundant(system);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("(5 minimal regions: 4 essential + 1 non-essential)"), std::string::npos);
    EXPECT_EQ(log.find("Removing non-essential place (cost=2): 4 essential + 0 non-essential") != std::string::npos,
              rc == 0);
    EXPECT_NE(log.find("Regions: 1 removed, 4 left."), std::string::npos);
    EXPECT_EQ(st_count(system->region_table), 4);
    EXPECT_EQ(lsLength(system->minimal_regions), 4);
    EXPECT_EQ(lsLength(system->events[event_named(system, "a+")].pre_regions), 1);
  }
}

TEST_F(IrredTest, ARemovalCanMakeAnotherPreRegionOfTheSameEventEssential) {
  // a+ gets three more pre-regions, each its ER and one other state. Any two
  // of the four intersect to the ER, so at first none of a+'s pre-regions is
  // essential. The greedy removal (-rc 0) takes the dearer added ones first;
  // once two are gone, the original place (the ER itself) becomes needed
  // and must stay so, while the last added region goes.
  kvn_opts.debug = 2;
  kvn_opts.rc = 0;
  ts *system = regions_of(kHsText);
  const int a_up = event_named(system, "a+");
  lsGeneric first;
  lsFirstItem(system->events[a_up].pre_regions, &first, LS_NH);
  const bdd_handle place = static_cast<bdd_handle>(first);
  const bdd_handle er = ts_event_er(system, a_up);
  ASSERT_EQ(place, er);  // the handshake's place before a+ is a+'s ER
  std::vector<bdd_handle> added;
  for (const char *other : {"b+", "a-", "b-"}) {
    bdd_handle states = bdd_disjunction(mgr, er, ts_event_er(system, event_named(system, other)));
    add_region(system, states, {"a+"}, {});
    added.push_back(states);
  }
  ASSERT_EQ(lsLength(system->events[a_up].pre_regions), 4);
  testing::internal::CaptureStderr();
  regions_irredundant(system);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("(7 minimal regions: 3 essential + 4 non-essential)\n"
                     "|>     Removing non-essential place (cost=2): 3 essential + 3 non-essential\n"
                     "|>     Removing non-essential place (cost=2): 4 essential + 1 non-essential\n"
                     "|>     Removing non-essential place (cost=2): 4 essential + 0 non-essential\n"
                     "|>     Regions: 3 removed, 4 left.\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(lsLength(system->events[a_up].pre_regions), 1);
  lsFirstItem(system->events[a_up].pre_regions, &first, LS_NH);
  EXPECT_EQ(static_cast<bdd_handle>(first), place);
  for (bdd_handle set : added) bdd_free(mgr, set);
}

TEST_F(IrredTest, ASetListedTwiceIsLeftWholeOutOfTheOthersIntersection) {
  // a+'s place leaves its list, which then holds A = ER + b+'s state and
  // F = ER + a-'s state, F twice. Without F the intersection is A, not the
  // ER, so F is needed (leaving out one copy only would give A AND F = ER);
  // without A it is F. The place, now before no event, is not.
  kvn_opts.debug = 2;
  ts *system = regions_of(kHsText);
  const int a_up = event_named(system, "a+");
  const bdd_handle er = ts_event_er(system, a_up);
  lsGeneric item;
  ASSERT_EQ(lsDelBegin(system->events[a_up].pre_regions, &item), LS_OK);
  void *record = nullptr;
  ASSERT_TRUE(st_lookup(system->region_table, item, &record));
  ASSERT_EQ(lsDelBegin(static_cast<region *>(record)->out_events, &item), LS_OK);
  std::vector<bdd_handle> added;
  for (const char *other : {"b+", "a-"}) {
    added.push_back(bdd_disjunction(mgr, er, ts_event_er(system, event_named(system, other))));
    add_region(system, added.back(), {"a+"}, {});
  }
  region *twice = nullptr;
  ASSERT_TRUE(st_lookup(system->region_table, added.back(), reinterpret_cast<void **>(&twice)));
  lsNewEnd(system->events[a_up].pre_regions, twice->states, LS_NH);
  testing::internal::CaptureStderr();
  regions_irredundant(system);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("(6 minimal regions: 5 essential + 1 non-essential)"), std::string::npos) << log;
  for (bdd_handle set : added) bdd_free(mgr, set);
}

TEST_F(IrredTest, ExactChoiceDropsARegionEveryEventCanDoWithout) {
  // The full region before a+ and b+ is covered by the choice place p0.
  ts *system = regions_of(kChoiceText);
  add_full_region(system, {"a+", "b+"}, {});
  regions_irredundant(system);
  EXPECT_EQ(st_count(system->region_table), 3);
  EXPECT_EQ(body(system),
            "# It is a State Machine\n.model ch\n.inputs  a b\n.graph\n"
            "a+ a-\nb+ b-\na- p0\nb- p0\np0 a+ b+\n.marking { p0 }\n.end\n");
}

TEST_F(IrredTest, FreeChoiceRemovesNonEssentialChoicePlacesFirst) {
  kvn_opts.debug = 2;
  kvn_opts.fc = kvn_opts.uc = true;
  for (bool extended : {false, true}) {
    kvn_opts.extended = extended;
    ts *system = regions_of(kChoiceText);
    add_full_region(system, {"a+", "b+"}, {});
    testing::internal::CaptureStderr();
    regions_irredundant(system);
    std::string log = testing::internal::GetCapturedStderr();
    // a+ and b+ have equal excitation regions: -efc leaves the place to the
    // exact choice.
    EXPECT_EQ(log.find("Removing non-essential non-free-choice place") != std::string::npos, !extended);
    EXPECT_EQ(log.find("Covers for ") != std::string::npos, extended);
    EXPECT_EQ(st_count(system->region_table), 3);
  }
}

TEST_F(IrredTest, SelfLoopArcsGoUnlessTheyAreTheOnlyPreRegion) {
  kvn_opts.debug = 2;
  ts *system = regions_of(kHsText);
  region *extra = add_full_region(system, {"a+", "b+"}, {"a+"});
  testing::internal::CaptureStderr();
  regions_remove_selfloops(system);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("2 self-loop arcs eliminated"), std::string::npos);
  const int a_up = event_named(system, "a+");
  EXPECT_EQ(lsLength(system->events[a_up].pre_regions), 1);
  EXPECT_EQ(lsLength(system->events[a_up].post_regions), 1);
  EXPECT_EQ(lsLength(extra->in_events), 0);
  EXPECT_EQ(lsLength(extra->out_events), 1);  // b+ stays

  // An event whose single pre-region is also a post-region keeps it.
  ts *single = regions_of(kHsText);
  const int b_up = event_named(single, "b+");
  lsGeneric pre;
  lsFirstItem(single->events[b_up].pre_regions, &pre, LS_NH);
  lsNewEnd(single->events[b_up].post_regions, pre, LS_NH);
  testing::internal::CaptureStderr();
  regions_remove_selfloops(single);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("0 self-loop arcs eliminated"), std::string::npos);
  EXPECT_EQ(lsLength(single->events[b_up].post_regions), 2);
}

TEST_F(IrredTest, StateMachineCoverOfTheHandshake) {
  kvn_opts.sm = true;
  ts *system = regions_of(kHsText);
  regions_irredundant(system);
  ASSERT_EQ(lsLength(system->state_machines), 1);
  EXPECT_EQ(body(system),
            "# It is a Marked Graph and a State Machine\n#\n# State Machines:\n"
            "#   SM0: <b-,a+> <a+,b+> <b+,a-> <a-,b->\n"
            ".model hs\n.inputs  a\n.outputs  b\n.graph\na+ b+\nb+ a-\na- b-\nb- a+\n.marking { <b-,a+> }\n.end\n");
}

TEST_F(IrredTest, StateMachineCoverOfTwoIndependentCycles) {
  kvn_opts.sm = true;
  kvn_opts.debug = 2;
  ts *system = regions_of(kParallelText);
  testing::internal::CaptureStderr();
  regions_irredundant(system);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("Creating SM0"), std::string::npos);
  EXPECT_NE(log.find("Creating SM1"), std::string::npos);
  EXPECT_NE(log.find("Petri net covered with 2 state machines"), std::string::npos);
  ASSERT_EQ(lsLength(system->state_machines), 2);
  int k = 0;
  lsList machine;
  lsCursor gen;
  lsForeachItem(system->state_machines, gen, machine) {
    std::vector<int> codes;
    lsCursor inner;
    region *place;
    lsForeachItem(machine, inner, place) codes.push_back(sm_code_of(place, k));
    EXPECT_EQ(codes, (std::vector<int>{0, 1})) << "SM" << k;
    ++k;
  }
  EXPECT_EQ(st_count(system->region_table), 4);
}

TEST_F(IrredTest, StateMachineCoverKeepsEssentialPlacesOfDroppedMachines) {
  // A four-stage Muller pipeline: every one of its 20 places is essential.
  // The last machine gets no positive code and goes; a place that only it
  // held stays, because excitation closure needs it.
  kvn_opts.sm = true;
  ts *system = regions_of(
      ".model pipe4\n.inputs r a\n.outputs c1 c2 c3 c4\n.graph\n"
      "r+ c1+\nc1+ r-\nr- c1-\nc1- r+\nc1+ c2+\nc2+ c1-\nc1- c2-\nc2- c1+\n"
      "c2+ c3+\nc3+ c2-\nc2- c3-\nc3- c2+\nc3+ c4+\nc4+ c3-\nc3- c4-\nc4- c3+\n"
      "c4+ a+\na+ c4-\nc4- a-\na- c4+\n"
      ".marking {<c1-,r+> <c2-,c1+> <c3-,c2+> <c4-,c3+> <a-,c4+>}\n.end\n");
  kvn_opts.debug = 2;
  testing::internal::CaptureStderr();
  regions_irredundant(system);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("Removing redundant SM"), std::string::npos);
  EXPECT_EQ(log.find("Removing place that has become redundant"), std::string::npos);
  std::set<region *> in_machines;
  lsList machine;
  lsCursor gen;
  lsForeachItem(system->state_machines, gen, machine) {
    lsCursor inner;
    region *place;
    lsForeachItem(machine, inner, place) in_machines.insert(place);
  }
  int outside = 0;
  st_generator *walk;
  const void *key;
  void *value;
  st_foreach_item(system->region_table, walk, &key, &value) outside += in_machines.count(static_cast<region *>(value)) ? 0 : 1;
  EXPECT_GT(outside, 0);
  EXPECT_EQ(st_count(system->region_table), 20);
  EXPECT_EQ(lsLength(system->minimal_regions), 20);
  kvn_opts.debug = 0;
  EXPECT_EQ(regions_check_ec(system), 1);
}

}  // namespace
