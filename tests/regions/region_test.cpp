// Region records, the region table and the crossing-violation searches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../ts/heap_count.h"
#include "../ts/ts_system_fixture.h"
#include "gatelib/gatelib.h"
#include "regions/regions.h"

namespace {

class RegionTest : public TsTest {
 protected:
  void SetUp() override {
    TsTest::SetUp();
    kvn_regions_explored = 0;
  }
};

// A ts over a hand-built net of dummy transitions (several transitions may
// share a name: they form one event), and its states found by images.
struct small_ts {
  net_builder net;
  ts *system = nullptr;

  void build() {
    kvn_traverse(net.stg, 1);
    system = build_initialized(net.stg);
  }
  int event(const std::string &name) { return event_named(system, name); }
  // A transition of a dummy signal `name` from place `from` to place `to`;
  // transitions sharing a name form one event.
  void add_trans(const std::string &name, const std::string &from, const std::string &to) {
    pn_trans *t = pn_add_trans(net.stg->net);
    t->user_data = astg_new_label(ts_test_keep_signal(astg_new_signal(name.c_str(), ASTG_DUMMY)), ASTG_NONE, 0, 0);
    const std::string key = "t" + std::to_string(net.transitions.size());
    net.transitions[key] = t;
    net.arc(from, key);
    net.arc(key, to);
  }
  // The image of a set through one event (new reference).
  bdd_handle step(bdd_handle from, const std::string &name) {
    return tr_image(kvn_bdd_mgr, system->fwd_parts[event(name)], from);
  }
};

// The 4-cycle s0 -x-> s1 -y-> s2 -x-> s3 -y-> s0.
struct cycle4 : small_ts {
  bdd_handle s[4];
  cycle4() {
    for (int i = 0; i < 4; ++i) net.place("p" + std::to_string(i), i == 0 ? 1 : 0);
    const char *names[4] = {"x", "y", "x", "y"};
    for (int i = 0; i < 4; ++i) add_trans(names[i], "p" + std::to_string(i), "p" + std::to_string((i + 1) % 4));
    build();
    s[0] = bdd_retain(kvn_bdd_mgr, system->initial);
    s[1] = step(s[0], "x");
    s[2] = step(s[1], "y");
    s[3] = step(s[2], "x");
  }
  bdd_handle set(std::vector<int> members) {
    bdd_handle f = bdd_const_zero(kvn_bdd_mgr);
    for (int m : members) ts_or_in_test(&f, s[m]);
    return f;
  }
  static void ts_or_in_test(bdd_handle *acc, bdd_handle f) {
    bdd_handle g = bdd_disjunction(kvn_bdd_mgr, *acc, f);
    bdd_free(kvn_bdd_mgr, *acc);
    *acc = g;
  }
};

// A chain a -z-> b -z-> c -z-> d -w-> a.
struct chain4 : small_ts {
  bdd_handle a, b, c, d;
  chain4() {
    for (const char *p : {"pa", "pb", "pc", "pd"}) net.place(p, std::string(p) == "pa" ? 1 : 0);
    add_trans("z", "pa", "pb");
    add_trans("z", "pb", "pc");
    add_trans("z", "pc", "pd");
    add_trans("w", "pd", "pa");
    build();
    a = bdd_retain(kvn_bdd_mgr, system->initial);
    b = step(a, "z");
    c = step(b, "z");
    d = step(c, "z");
  }
};

struct found_violation {
  int event;
  int kind;
  bdd_handle add1;
  bdd_handle add2;
};

found_violation scan(ts *system, bdd_handle set, int after) {
  found_violation v{};
  v.event = region_find_violation(system, set, after, &v.kind, &v.add1, &v.add2);
  return v;
}

std::vector<std::pair<int, int>> events_and_kinds(lsList list) {
  std::vector<std::pair<int, int>> out;
  lsCursor gen;
  lsGeneric item;
  lsForeachItem(list, gen, item) {
    const crossing_violation *v = static_cast<crossing_violation *>(item);
    out.emplace_back(v->event, v->kind);
  }
  return out;
}

TEST_F(RegionTest, CycleScanRemembersTheLastKindFourOrFive) {
  cycle4 t;
  const int x = t.event("x"), y = t.event("y");
  ASSERT_EQ(x, 0);
  ASSERT_EQ(y, 1);
  bdd_handle s1 = t.set({1});

  found_violation v = scan(t.system, s1, 0);  // order y, x: x comes last
  EXPECT_EQ(v.event, x);
  EXPECT_EQ(v.kind, 5);
  EXPECT_EQ(v.add1, t.s[0]) << "entry sources";
  EXPECT_EQ(v.add2, t.s[3]) << "outside-move targets";

  v = scan(t.system, s1, 1);  // order x, y: y comes last
  EXPECT_EQ(v.event, y);
  EXPECT_EQ(v.kind, 4);
  EXPECT_EQ(v.add1, t.s[3]) << "outside-move sources";
  EXPECT_EQ(v.add2, t.s[2]) << "exit targets";

  lsList all = region_crossing_violations(t.system, s1, 1);
  EXPECT_EQ(events_and_kinds(all), (std::vector<std::pair<int, int>>{{y, 4}, {x, 5}}));
  crossing_violation *first = nullptr;
  lsFirstItem(all, reinterpret_cast<lsGeneric *>(&first), LS_NH);
  EXPECT_EQ(first->add1, t.s[3]);
  EXPECT_EQ(first->add2, t.s[2]);
  crossing_violation_list_free(all);

  lsList bare = region_crossing_violations(t.system, s1, 0);
  lsCursor gen;
  lsGeneric item;
  lsForeachItem(bare, gen, item) {
    EXPECT_EQ(static_cast<crossing_violation *>(item)->add1, bdd_const_zero(mgr));
    EXPECT_EQ(static_cast<crossing_violation *>(item)->add2, bdd_const_zero(mgr));
  }
  crossing_violation_list_free(bare);
}

TEST_F(RegionTest, RegionsGiveMinusOneAndEmptySets) {
  cycle4 t;
  bdd_handle zero = bdd_const_zero(mgr);
  bdd_handle odd = t.set({1, 3});
  for (bdd_handle set : {odd, zero, t.system->reachable}) {
    for (int after : {0, 1}) {
      found_violation v = scan(t.system, set, after);
      EXPECT_EQ(v.event, -1);
      EXPECT_EQ(v.kind, 0);
      EXPECT_EQ(v.add1, zero);
      EXPECT_EQ(v.add2, zero);
    }
    lsList all = region_crossing_violations(t.system, set, 1);
    EXPECT_EQ(lsLength(all), 0);
    crossing_violation_list_free(all);
  }
}

TEST_F(RegionTest, EnterExitAndMoveInsideGiveKindOneFirst) {
  chain4 t;
  const int z = t.event("z");
  bdd_handle inside = bdd_disjunction(mgr, t.b, t.c);
  // w only moves outside {b, c}: never a record.
  found_violation v = scan(t.system, inside, z);
  EXPECT_EQ(v.event, z);
  EXPECT_EQ(v.kind, 1);
  EXPECT_EQ(v.add1, t.d);
  EXPECT_EQ(v.add2, bdd_const_zero(mgr));

  lsList all = region_crossing_violations(t.system, inside, 1);
  EXPECT_EQ(events_and_kinds(all), (std::vector<std::pair<int, int>>{{z, 1}, {z, 2}, {z, 3}}));
  std::vector<bdd_handle> sets;
  lsCursor gen;
  lsGeneric item;
  lsForeachItem(all, gen, item) {
    const crossing_violation *cv = static_cast<crossing_violation *>(item);
    sets.push_back(cv->add1);
    sets.push_back(cv->add2);
  }
  EXPECT_EQ(sets, (std::vector<bdd_handle>{t.d, bdd_const_zero(mgr), t.a, bdd_const_zero(mgr), t.a, t.d}));
  crossing_violation_list_free(all);
}

TEST_F(RegionTest, ScanStopsAtKindsOneToThreeAndTheListHasEveryKind) {
  chain4 t;
  const int z = t.event("z");
  // {b}: z enters (a -> b) and exits (b -> c); w, scanned first, does not
  // cross.
  found_violation v = scan(t.system, t.b, z);
  EXPECT_EQ(v.event, z);
  EXPECT_EQ(v.kind, 3);
  EXPECT_EQ(v.add1, t.a);
  EXPECT_EQ(v.add2, t.c);

  // {a, b}: z exits (b -> c), moves inside (a -> b) and outside (c -> d):
  // the scan gives kind 1, the list kinds 1 and 4; w only enters (d -> a).
  bdd_handle ab = bdd_disjunction(mgr, t.a, t.b);
  v = scan(t.system, ab, z);
  EXPECT_EQ(v.event, z);
  EXPECT_EQ(v.kind, 1);
  EXPECT_EQ(v.add1, t.c);
  lsList all = region_crossing_violations(t.system, ab, 1);
  EXPECT_EQ(events_and_kinds(all), (std::vector<std::pair<int, int>>{{z, 1}, {z, 4}}));
  crossing_violation *last = nullptr;
  lsLastItem(all, reinterpret_cast<lsGeneric *>(&last), LS_NH);
  EXPECT_EQ(last->add1, t.c) << "outside-move sources";
  EXPECT_EQ(last->add2, t.c) << "exit targets";
  crossing_violation_list_free(all);
}

// Through parts that only flip variables the image of a set's outside is
// taken as the image of every reachable state less the set's own image:
// the scans and the violation lists (events, kinds and sets) are those the
// same events give through their parts expanded into plain relations,
// where the outside's image is taken itself.
TEST_F(RegionTest, FlippingPartsGiveTheViolationsOfPlainRelations) {
  ts *system = build_initialized(read_and_traverse(
      ".model fork\n.inputs a\n.outputs x y z\n.graph\na+ x+ y+\nx+ z+\ny+ z+\nz+ a-\na- x- y-\n"
      "x- z-\ny- z-\nz- a+\n.marking { <z-,a+> }\n.end\n"));
  ASSERT_NE(system->fwd_parts, nullptr);
  const int n = system->n_events;
  int flipping = 0;
  for (int i = 0; i < n; ++i) flipping += tr_part_flips_only(mgr, system->fwd_parts[i]) ? 1 : 0;
  ASSERT_GT(flipping, 0);
  // Candidate sets: the states reached in k steps, unions of two such
  // layers, and those less the layer after the second.
  std::vector<bdd_handle> layers{bdd_retain(mgr, system->initial)};
  for (int k = 1; k < 8; ++k) layers.push_back(ts_image(system, layers.back()));
  for (bdd_handle layer : layers) hold(layer);
  std::vector<bdd_handle> sets;
  for (size_t i = 0; i < layers.size(); ++i) {
    for (size_t j = i; j < layers.size(); ++j) {
      bdd_handle both = hold(bdd_disjunction(mgr, layers[i], layers[j]));
      sets.push_back(both);
      bdd_handle next = layers[(j + 1) % layers.size()];
      sets.push_back(hold(kvn_bdd_and_not(mgr, next, both)));
    }
  }
  struct answer {
    std::vector<std::vector<bdd_handle>> lists;  // event, kind and sets, flattened
  };
  auto answers = [&]() {
    answer a;
    for (bdd_handle set : sets) {
      std::vector<bdd_handle> flat;
      for (int after = 0; after < n; after += 3) {
        found_violation v = scan(system, set, after);
        flat.insert(flat.end(), {reinterpret_cast<bdd_handle>(static_cast<intptr_t>(v.event * 8 + v.kind)),
                                 hold(v.add1), hold(v.add2)});
      }
      lsList all = region_crossing_violations(system, set, 1);
      lsCursor gen;
      lsGeneric item;
      lsForeachItem(all, gen, item) {
        const crossing_violation *v = static_cast<crossing_violation *>(item);
        flat.insert(flat.end(), {reinterpret_cast<bdd_handle>(static_cast<intptr_t>(v->event * 8 + v->kind)),
                                 hold(bdd_retain(mgr, v->add1)), hold(bdd_retain(mgr, v->add2))});
      }
      crossing_violation_list_free(all);
      a.lists.push_back(flat);
    }
    return a;
  };
  const answer fast = answers();
  std::vector<tr_part *> kept(system->fwd_parts, system->fwd_parts + n);
  for (int i = 0; i < n; ++i) {
    system->fwd_parts[i] = tr_part_copy(mgr, kept[static_cast<size_t>(i)]);
    tr_expand_flips(mgr, system->fwd_parts[i]);
    EXPECT_FALSE(tr_part_flips_only(mgr, system->fwd_parts[i]));
  }
  const answer plain = answers();
  for (int i = 0; i < n; ++i) {
    tr_part_free(mgr, system->fwd_parts[i]);
    system->fwd_parts[i] = kept[static_cast<size_t>(i)];
  }
  ASSERT_EQ(fast.lists.size(), plain.lists.size());
  int crossings = 0;
  for (size_t k = 0; k < fast.lists.size(); ++k) {
    EXPECT_EQ(fast.lists[k], plain.lists[k]) << "set " << k;
    crossings += static_cast<int>(fast.lists[k].size());
  }
  EXPECT_GT(crossings, 0);
}

TEST_F(RegionTest, OneEventScanExaminesJustThatEvent) {
  small_ts t;
  for (const char *p : {"p", "q", "r"}) t.net.place(p, std::string(p) == "p" ? 1 : 0);
  t.add_trans("u", "p", "q");
  t.add_trans("u", "q", "r");
  t.build();
  ASSERT_EQ(t.system->n_events, 1);
  bdd_handle q = t.step(t.system->initial, "u");
  found_violation v = scan(t.system, q, 0);
  EXPECT_EQ(v.event, 0);
  EXPECT_EQ(v.kind, 3);
  // {p}: u exits (p -> q) and moves outside (q -> r): kind 4 remembered
  // and returned at the end of the one-event cycle.
  v = scan(t.system, t.system->initial, 0);
  EXPECT_EQ(v.event, 0);
  EXPECT_EQ(v.kind, 4);
  EXPECT_EQ(v.add1, q);
  EXPECT_EQ(v.add2, q);
}

TEST_F(RegionTest, RecordsAndTheRegionTable) {
  cycle4 t;
  bdd_handle s1 = t.set({1});
  region *record = region_new(t.system, s1);
  ASSERT_NE(t.system->region_table, nullptr);
  EXPECT_EQ(record->states, s1);
  EXPECT_EQ(record->name, nullptr);
  EXPECT_EQ(record->in_events, nullptr);
  EXPECT_EQ(record->violations, nullptr);
  EXPECT_EQ(record->is_region, 0);
  EXPECT_EQ(record->minimal, 0);
  EXPECT_DOUBLE_EQ(record->size, static_cast<double>(bdd_sat_fraction(mgr, s1)));
  EXPECT_EQ(kvn_regions_explored, 1);
  void *found = nullptr;
  EXPECT_TRUE(st_lookup(t.system->region_table, s1, &found));
  EXPECT_EQ(found, record);

  region *minimal = region_new_minimal(t.system, t.set({1, 3}));
  EXPECT_EQ(minimal->is_region, 1);
  EXPECT_EQ(minimal->minimal, 1);
  EXPECT_EQ(kvn_regions_explored, 2);

  EXPECT_EXIT(region_new(t.system, s1), testing::ExitedWithCode(1),
              "INTERNAL ERROR: trying to create an existing region");

  // Conditional walks.
  st_foreach(t.system->region_table, region_free_if_region, nullptr);
  EXPECT_EQ(st_count(t.system->region_table), 1);
  EXPECT_TRUE(st_is_member(t.system->region_table, s1));
  st_foreach(t.system->region_table, region_free_unless_minimal, nullptr);
  EXPECT_EQ(st_count(t.system->region_table), 0);
}

TEST_F(RegionTest, ProgressLineEveryTwoHundredRecordsAboveLevelOne) {
  cycle4 t;
  struct row {
    int debug;
    int before;
    std::string expected;
  };
  const std::vector<row> rows = {
      {2, 199, "|>       200 sets of states have been explored...\n"},
      {2, 200, ""},
      {1, 399, ""},
      {3, 399, "|>       400 sets of states have been explored...\n"},
  };
  int member = 0;
  for (const row &r : rows) {
    kvn_opts.debug = r.debug;
    kvn_regions_explored = r.before;
    testing::internal::CaptureStderr();
    region_new(t.system, t.s[member++]);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), r.expected) << r.debug << " " << r.before;
  }
}

TEST_F(RegionTest, FreeAllEventCachesRebuildsTheTableFromTheRegionLists) {
  cycle4 t;
  // First call: the table is created empty.
  ts_free_all_event_caches(t.system);
  ASSERT_NE(t.system->region_table, nullptr);
  EXPECT_EQ(st_count(t.system->region_table), 0);

  bdd_handle odd = t.set({1, 3});
  bdd_handle even = t.set({0, 2});
  region *non_region = region_new(t.system, t.s[1]);
  non_region->violations = lsCreate();
  crossing_violation_add(non_region->violations, 0, 5, bdd_const_zero(mgr), bdd_const_zero(mgr));
  region *old = region_new_minimal(t.system, odd);
  old->pre_mark = 1;
  lsNewEnd(t.system->minimal_regions, bdd_retain(mgr, odd), LS_NH);
  lsNewEnd(t.system->selfloop_regions, bdd_retain(mgr, even), LS_NH);
  ts_event_er(t.system, 0);
  ts_free_all_event_caches(t.system);

  EXPECT_EQ(st_count(t.system->region_table), 2);
  EXPECT_FALSE(st_is_member(t.system->region_table, t.s[1]));
  for (bdd_handle set : {odd, even}) {
    void *r = nullptr;
    ASSERT_TRUE(st_lookup(t.system->region_table, set, &r));
    const region *record = static_cast<region *>(r);
    EXPECT_EQ(record->is_region, 1);
    EXPECT_EQ(record->minimal, 1);
    EXPECT_EQ(record->pre_mark, 0);
    EXPECT_EQ(record->in_events, nullptr);
  }
  EXPECT_EQ(t.system->events[0].er, nullptr);
}

TEST_F(RegionTest, EventConnectsAndComparators) {
  cycle4 t;
  bdd_handle reached = nullptr;
  EXPECT_EQ(ts_event_connects(t.system->fwd_parts, 0, t.s[0], t.system->reachable, &reached), 1);
  EXPECT_EQ(reached, t.s[1]);
  bdd_free(mgr, reached);
  EXPECT_EQ(ts_event_connects(t.system->fwd_parts, 1, t.s[0], t.system->reachable, &reached), 0);
  EXPECT_EQ(reached, bdd_const_zero(mgr));

  lsList list = lsCreate();
  crossing_violation_add(list, 3, 2, nullptr, nullptr);
  crossing_violation_add(list, 1, 5, nullptr, nullptr);
  crossing_violation_add(list, 2, 2, nullptr, nullptr);
  lsSortItems(list, crossing_violation_compare_kind);
  EXPECT_EQ(events_and_kinds(list), (std::vector<std::pair<int, int>>{{3, 2}, {2, 2}, {1, 5}}));
  lsSortItems(list, crossing_violation_compare_event);
  EXPECT_EQ(events_and_kinds(list), (std::vector<std::pair<int, int>>{{1, 5}, {2, 2}, {3, 2}}));
  crossing_violation_list_free(list);
}

// A synthesis of the net with its state machines and their codes, the
// records freed at its end: the bytes in use on the heap afterwards.
long long region_heap_after_synthesis() {
  kvn_release_run();
  kvn_bdd_init();
  astg_reader_reset();
  kvn_opts = kvn_options{};
  kvn_opts.sm = true;
  {
    astg *stg = read_and_traverse(kC2Text);
    ts *system = build_initialized(stg);
    regions_generate_pre(system);
    regions_post(system);
    regions_irredundant(system);
    regions_remove_selfloops(system);
    regions_merge_minimal(system);
    FILE *sink = std::tmpfile();
    kvn_write_pn(sink, system);
    codegen_write(sink, system);
    std::fclose(sink);
    ts_free(system);
    ts_free_stg(stg);
    // Freed here: the fixture's teardown has nothing left to free.
    ts_test_made().systems.clear();
    ts_test_made().stgs.clear();
  }
  kvn_release_run();
  kvn_bdd_init();
  astg_reader_reset();
  kvn_opts = kvn_options{};
  return heap_bytes_in_use();
}

TEST_F(RegionTest, RecordsAndStateMachinesGoBackWithTheTs) {
  if (!heap_count_exact) GTEST_SKIP() << "the heap is counted exactly under AddressSanitizer only";
  // The first run also makes what the process keeps once made; a leak
  // would add to each of the next two.
  region_heap_after_synthesis();
  const long long second = region_heap_after_synthesis();
  EXPECT_EQ(region_heap_after_synthesis(), second);
}

}  // namespace
