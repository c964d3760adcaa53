// References, collection, threshold, node limit and the wholesale reset.
#include <set>

#include "bdd_test_util.h"

namespace {

using bddtest::BddFixture;

class GcTest : public BddFixture {
 protected:
  // The minterm of the bits of m over all variables (a new reference).
  bdd_handle minterm(unsigned long m) {
    bdd_handle cube = one();
    for (size_t i = 0; i < x.size(); i++) {
      bdd_handle next = bdd_conjunction(mgr, cube, (m >> i) & 1 ? x[i] : bdd_not(x[i]));
      bdd_free(mgr, cube);
      cube = next;
    }
    return cube;
  }
  // Adds minterms to f (held) until the manager holds `target` vertices.
  bdd_handle grow_until(bdd_handle f, long target) {
    while (bdd_live_node_count(mgr) < target) {
      bdd_handle cube = minterm(rng());
      bdd_handle next = bdd_disjunction(mgr, f, cube);
      bdd_free(mgr, cube);
      bdd_free(mgr, f);
      f = next;
    }
    return f;
  }
  std::mt19937 rng{7};
};

TEST_F(GcTest, NoCollectionUpToTheThreshold) {
  open(20);
  bdd_handle f = grow_until(bdd_retain(mgr, zero()), 9000);
  // Top up one vertex at a time with new vertices of the top variable.
  std::vector<bdd_vertex *> lower;
  for (int id = 2; id <= 20; id++) {
    bdd_subtable *table = mgr->subtables[id];
    for (long b = 0; b < table->slot_count; b++)
      for (bdd_vertex *v = bdd_chain_vertex(table->buckets[b]); v; v = bdd_chain_next(v)) lower.push_back(v);
  }
  for (size_t k = 0; bdd_live_node_count(mgr) < 9999 && k < lower.size(); k++)
    bdd_to_external(bdd_unique_node(mgr, 1, bdd_vertex_handle(lower[k]), zero()));
  EXPECT_EQ(bdd_live_node_count(mgr), 9999);
  EXPECT_EQ(mgr->gc_count, 0);
  bdd_free(mgr, f);
}

TEST_F(GcTest, CollectionKeepsReferencedAndTemporaryVertices) {
  open(4);
  bdd_handle kept = bdd_conjunction(mgr, x[0], x[1]);
  bdd_handle dropped = bdd_conjunction(mgr, x[2], x[3]);
  bdd_handle running = bdd_unique_node(mgr, 1, x[2], zero());  // temporary only
  bdd_free(mgr, dropped);
  long nodes = bdd_live_node_count(mgr);
  EXPECT_EQ(bdd_vtx(dropped)->ext_refs, 0);  // still there until collected
  bdd_collect_garbage(mgr);
  EXPECT_EQ(bdd_live_node_count(mgr), nodes - 1);
  EXPECT_EQ(mgr->gc_count, 1);
  EXPECT_EQ(tt(kept), tt(x[0]) & tt(x[1]));
  EXPECT_EQ(bdd_vtx(running)->var_id, 1);
  bdd_temp_dec(running);
  bdd_flush_temps(mgr);
  EXPECT_EQ(bdd_live_node_count(mgr), nodes - 2);
  EXPECT_EQ(mgr->gc_threshold, 10000);
}

TEST_F(GcTest, ThresholdFollowsTheSurvivors) {
  open(20);
  bdd_handle f = grow_until(bdd_retain(mgr, zero()), 14000);
  EXPECT_GE(mgr->gc_count, 1);
  bdd_flush_temps(mgr);
  long live = bdd_live_node_count(mgr);
  EXPECT_EQ(mgr->gc_threshold, std::max(2 * live, 10000L));
  bdd_limit_nodes(mgr, live + 1500);
  EXPECT_EQ(mgr->gc_threshold, live + 1500);
  bdd_flush_temps(mgr);
  EXPECT_EQ(mgr->gc_threshold, live + 1500);
  bdd_free(mgr, f);
}

TEST_F(GcTest, NodeLimitWithoutHookEndsTheRun) {
  open(20);
  bdd_limit_nodes(mgr, 20000);
  EXPECT_EXIT(grow_until(bdd_retain(mgr, zero()), 1000000), testing::ExitedWithCode(1), "^BDD manager: fatal error\n$");
}

void overflow_hook(bdd_mgr *mgr, void *arg) {
  fprintf(stderr, "hook with %ld nodes, flag %d\n", bdd_live_node_count(mgr), bdd_take_overflow_flag(mgr));
  *static_cast<int *>(arg) = 1;
  exit(3);
}

TEST_F(GcTest, NodeLimitCallsTheOverflowHook) {
  open(20);
  bdd_limit_nodes(mgr, 15000);
  int called = 0;
  bdd_set_overflow_hook(mgr, overflow_hook, &called);
  EXPECT_EXIT(grow_until(bdd_retain(mgr, zero()), 1000000), testing::ExitedWithCode(3), "^hook with 1[345][0-9]{3} nodes, flag 1\n$");
}

TEST_F(GcTest, ResetDropsEveryReferenceButVariablesAndAssociations) {
  open(3);
  bdd_handle g = bdd_conjunction(mgr, x[0], x[1]);
  bdd_handle f = bdd_disjunction(mgr, x[0], x[2]);
  bdd_handle pair_fn = bdd_exclusive_or(mgr, x[1], x[2]);
  bdd_handle pairs[] = {x[0], pair_fn, nullptr, nullptr};
  int id = bdd_assoc_create(mgr, pairs, 1);
  bdd_retain(mgr, pair_fn);
  bdd_retain(mgr, pair_fn);
  bdd_reset_refs(mgr);
  EXPECT_EQ(bdd_vtx(g)->ext_refs, 0);
  EXPECT_EQ(bdd_vtx(x[1])->ext_refs, 255);
  EXPECT_EQ(bdd_vtx(one())->ext_refs, 255);
  EXPECT_EQ(bdd_vtx(pair_fn)->ext_refs, 1);
  EXPECT_DEATH(bdd_retain(mgr, g), "^BDD library: error: bdd_check_arguments: argument has zero references\n$");
  bdd_take_reference(mgr, f);
  long nodes = bdd_live_node_count(mgr);
  bdd_collect_garbage(mgr);
  EXPECT_EQ(bdd_live_node_count(mgr), nodes - 1);  // g went, f and the pair stayed
  EXPECT_EQ(tt(f), tt(x[0]) | tt(x[2]));
  bdd_free_assoc(mgr, id);
  EXPECT_EQ(bdd_vtx(pair_fn)->ext_refs, 0);
}

// Every vertex of every subtable, in walk order (ids in order, buckets in
// order, chains from their heads).
std::vector<bdd_vertex *> walk_all(bdd_mgr *mgr) {
  std::vector<bdd_vertex *> all;
  for (int id = 0; id <= mgr->var_count; id++) {
    bdd_subtable *table = mgr->subtables[id];
    for (long b = 0; b < table->slot_count; b++)
      for (bdd_vertex *v = bdd_chain_vertex(table->buckets[b]); v; v = bdd_chain_next(v)) all.push_back(v);
  }
  return all;
}

// The collection walks the levels by position: the records must go back
// to the pool in the order of a walk by ids (as the walk frees them when
// the two orders agree, as the sweep after it does when they do not),
// exactly the cache entries that name a freed vertex must go (each
// bucket's survivors closed up to slot 0, a tag's drop action run once per
// entry dropped), and no mark or flag may stay behind. Parameter bit 0:
// levels out of id order; bit 1: a tag with a drop action holds entries;
// bit 2: an earlier collection freed vertices whose records the functions
// built after it reuse, so nothing of its doomed map may stay behind.
class GcOrderTest : public GcTest, public ::testing::WithParamInterface<int> {};

long drops_seen = 0;
void count_drop(bdd_mgr *, bdd_cache_entry *) { drops_seen++; }

TEST_P(GcOrderTest, CollectionFreesInWalkOrderAndPurgesExactlyTheDeadEntries) {
  open(12);
  const bool with_drop = GetParam() & 2;
  if (GetParam() & 1) {
    // Levels out of id order: two exchanges before any function is built.
    bdd_exchange_aux(mgr, mgr->root_block->children, 0);
    bdd_exchange_aux(mgr, mgr->root_block->children, 6);
    ASSERT_EQ(mgr->pos_to_id[0], 2);
  }
  if (GetParam() & 4) {
    bdd_free(mgr, grow_until(bdd_retain(mgr, zero()), 3000));
    bdd_collect_garbage(mgr);
    ASSERT_LT(bdd_live_node_count(mgr), 100);
  }
  const long collections = mgr->gc_count;
  bdd_handle dropped = grow_until(bdd_retain(mgr, zero()), 1500);
  bdd_handle kept = grow_until(bdd_retain(mgr, zero()), 4000);
  bdd_handle held_temp = bdd_unique_node(mgr, 3, x[5], zero());  // temporary reference only
  bdd_free(mgr, dropped);
  ASSERT_EQ(mgr->gc_count, collections);
  // The survivors: everything reachable from a vertex with a count.
  std::vector<bdd_vertex *> all = walk_all(mgr);
  std::set<bdd_vertex *> live;
  std::vector<bdd_vertex *> stack;
  for (bdd_vertex *v : all)
    if (v->ext_refs || v->temp_refs) stack.push_back(v);
  while (!stack.empty()) {
    bdd_vertex *v = stack.back();
    stack.pop_back();
    if (!live.insert(v).second || v->var_id == 0) continue;
    stack.push_back(bdd_vtx(bdd_then_edge(v)));
    stack.push_back(bdd_vtx(bdd_else_edge(v)));
  }
  std::vector<bdd_vertex *> doomed;
  for (bdd_vertex *v : all)
    if (!live.count(v)) doomed.push_back(v);
  ASSERT_GT(doomed.size(), 1000u);
  const int drop_tag = with_drop ? bdd_cache_functions(mgr, 3, bdd_cache_dead_all_words, count_drop, nullptr, nullptr) : -1;
  if (with_drop) {
    // Entries of four vertices each, some live, some doomed, some mixed.
    auto word_of = [](bdd_vertex *v) { return bdd_word(bdd_handle_of(bdd_record_number(v) << 1)); };
    for (size_t k = 0; k + 3 < all.size(); k += 5)
      bdd_cache_store3(mgr, drop_tag, word_of(all[k]), word_of(all[k + 1]), word_of(all[k + 2]), word_of(all[k + 3]));
  }
  drops_seen = 0;
  // The cache entries that name a doomed vertex, by the dead test of their tag.
  auto names_doomed = [&](uintptr_t w) { return w != 0 && !live.count(bdd_vtx(bdd_from_word(w))); };
  auto entry_dead = [&](int tag, const bdd_cache_entry &e) {
    switch (tag) {
      case 0:
      case 4: return names_doomed(e.key1) || names_doomed(e.key2) || names_doomed(e.key3) || names_doomed(e.result);
      case 1: return names_doomed(e.key2) || names_doomed(e.key3) || names_doomed(e.result);
      case 2: return names_doomed(e.key2);
      default: return names_doomed(e.key2) || names_doomed(e.key3);
    }
  };
  long dead_entries = 0, dead_of_drop_tag = 0;
  // What each slot must hold after the purge: a bucket's survivors in order.
  std::vector<std::pair<int, bdd_cache_entry>> expected(2 * static_cast<size_t>(mgr->cache_size), {0, {}});
  for (long i = 0; i < mgr->cache_size; i++) {
    size_t next = 2 * static_cast<size_t>(i);
    for (int s = 0; s < 2; s++) {
      const int mark = mgr->cache_tags[2 * i + s];
      if (!mark) continue;
      const bdd_cache_entry e = bdd_cache_read(mgr, i, s);
      if (entry_dead((mark & 15) - 1, e)) {
        dead_entries++;
        dead_of_drop_tag += (mark & 15) - 1 == drop_tag;
      } else {
        expected[next++] = {mark, e};
      }
    }
  }
  ASSERT_GT(dead_entries, 0);
  if (with_drop) {
    ASSERT_GT(dead_of_drop_tag, 0);
  }
  long entries = mgr->cache_entries, nodes = bdd_live_node_count(mgr), collected = mgr->nodes_collected;
  std::vector<int> value(13);
  std::vector<bool> before;
  for (unsigned row = 0; row < 4096; row += 7) {
    for (int id = 1; id <= 12; id++) value[id] = (row >> (id - 1)) & 1;
    before.push_back(bddtest::eval(kept, value));
  }

  bdd_collect_garbage(mgr);

  EXPECT_EQ(bdd_live_node_count(mgr), nodes - static_cast<long>(doomed.size()));
  EXPECT_EQ(mgr->nodes_collected, collected + static_cast<long>(doomed.size()));
  // The pool hands records out last freed first.
  void *record = bdd_vertex_pool(mgr)->free_list;
  for (size_t k = doomed.size(); k-- > 0;) {
    ASSERT_EQ(record, doomed[k]) << k;
    record = *static_cast<void **>(record);
  }
  EXPECT_EQ(mgr->cache_entries, entries - dead_entries);
  EXPECT_EQ(drops_seen, dead_of_drop_tag);
  for (long i = 0; i < mgr->cache_size; i++) {
    for (int s = 0; s < 2; s++) {
      const auto &[mark, e] = expected[2 * static_cast<size_t>(i) + static_cast<size_t>(s)];
      ASSERT_EQ(mgr->cache_tags[2 * i + s], mark) << i << " " << s;
      if (!mark) continue;
      const bdd_cache_entry got = bdd_cache_read(mgr, i, s);
      ASSERT_TRUE(got.key1 == e.key1 && got.key2 == e.key2 && got.key3 == e.key3 && got.result == e.result) << i;
    }
  }
  for (bdd_vertex *v : walk_all(mgr)) {
    ASSERT_TRUE(live.count(v));
    ASSERT_EQ(v->temp_refs & 0x80, 0);
  }
  EXPECT_EQ(walk_all(mgr).size(), live.size());
  size_t k = 0;
  for (unsigned row = 0; row < 4096; row += 7, k++) {
    for (int id = 1; id <= 12; id++) value[id] = (row >> (id - 1)) & 1;
    ASSERT_EQ(bddtest::eval(kept, value), before[k]) << row;
  }
  bdd_temp_dec(held_temp);
  bdd_free(mgr, kept);
}
INSTANTIATE_TEST_SUITE_P(LevelOrdersAndDropActions, GcOrderTest, ::testing::Range(0, 8));

TEST_F(GcTest, HandleUsedAfterItsVertexWasFreedIsCaught) {
  open(2);
  bdd_handle g = bdd_conjunction(mgr, x[0], x[1]);
  bdd_free(mgr, g);
  bdd_collect_garbage(mgr);
  EXPECT_DEATH(bdd_conjunction(mgr, g, x[0]), "bdd_check_arguments: argument has zero references");
}

}  // namespace
