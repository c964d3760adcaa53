// Variable blocks and dynamic reordering.
#include <algorithm>
#include <functional>
#include <set>
#include <tuple>

#include "bdd_test_util.h"

namespace {

using bddtest::BddFixture;

class ReorderTest : public BddFixture {
 protected:
  // Ids of the variables of a block in order of position.
  std::vector<int> block_ids(const bdd_block_rec *block) {
    std::vector<int> ids;
    for (int pos = block->first_pos; pos <= block->last_pos; pos++) ids.push_back(mgr->pos_to_id[pos]);
    return ids;
  }
  // Runs `method` through the reordering driver.
  void reorder_with(bdd_reorder_method method) {
    bdd_set_reorder_method(mgr, method);
    bdd_reorder_now(mgr);
    bdd_set_reorder_method(mgr, nullptr);
  }
};

TEST_F(ReorderTest, BlocksGroupAdjacentChildren) {
  open(3);
  bdd_block_rec *root = mgr->root_block;
  ASSERT_EQ(root->child_count, 3);
  bdd_block_rec *ab = bdd_new_var_block(mgr, x[0], 2);
  ASSERT_EQ(root->child_count, 2);
  EXPECT_EQ(root->children[0], ab);
  EXPECT_EQ(ab->child_count, 2);
  EXPECT_EQ(ab->first_pos, 0);
  EXPECT_EQ(ab->last_pos, 1);
  EXPECT_EQ(root->children[1]->first_pos, 2);
  EXPECT_EQ(root->children[1]->child_count, 0);
  bdd_block_rec *nested = bdd_new_var_block(mgr, x[0], 2);  // same range: nests
  EXPECT_EQ(ab->child_count, 1);
  EXPECT_EQ(ab->children[0], nested);
  EXPECT_DEATH(bdd_new_var_block(mgr, x[1], 2), "^BDD library: error: add_block: illegal block overlap\n$");
  // A variable made inside the block joins it; one at its boundary does not.
  bdd_handle inside = bdd_new_var(mgr, 1);
  EXPECT_EQ(ab->last_pos, 2);
  EXPECT_EQ(nested->child_count, 3);
  EXPECT_EQ(bdd_if_position(mgr, inside), 1);
  bdd_handle boundary = bdd_new_var(mgr, 3);
  EXPECT_EQ(root->child_count, 3);
  EXPECT_EQ(root->children[1]->first_pos, 3);
  EXPECT_EQ(bdd_if_position(mgr, boundary), 3);
  EXPECT_EQ(root->children[2]->first_pos, 4);
  testing::internal::CaptureStderr();
  EXPECT_EQ(bdd_new_var_block(mgr, one(), 2), nullptr);
  bdd_block_rec *clipped = bdd_new_var_block(mgr, x[2], 9);
  bdd_block_rec *single = bdd_new_var_block(mgr, boundary, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "BDD library: warning: bdd_new_var_block: second argument is not a positive variable\n"
            "BDD library: warning: bdd_new_var_block: range covers non-existent variables\n"
            "BDD library: warning: bdd_new_var_block: invalid final argument\n");
  EXPECT_EQ(clipped->first_pos, 4);
  EXPECT_EQ(clipped->last_pos, 4);
  EXPECT_EQ(single->last_pos, 3);
}

void exchange_first_two(bdd_mgr *mgr) { bdd_exchange_aux(mgr, mgr->root_block->children, 0); }

TEST_F(ReorderTest, BlockExchangeKeepsInnerOrderAndFunctions) {
  open(5);
  bdd_new_var_block(mgr, x[0], 2);
  bdd_new_var_block(mgr, x[2], 3);
  bdd_handle f = bdd_conjunction(mgr, bdd_exclusive_or(mgr, x[0], x[3]), bdd_disjunction(mgr, x[1], x[4]));
  bdd_handle g = bdd_if_then_else(mgr, x[2], x[0], bdd_not(x[4]));
  uint64_t tf = tt(f), tg = tt(g);
  reorder_with(exchange_first_two);
  EXPECT_EQ(mgr->level_exchanges, 6);
  for (int i = 0; i < 5; i++) EXPECT_EQ(bdd_if_position(mgr, x[i]), (i + 3) % 5) << i;
  EXPECT_EQ(tt(f), tf);
  EXPECT_EQ(tt(g), tg);
  EXPECT_EQ(mgr->root_block->children[0]->first_pos, 0);
  EXPECT_EQ(mgr->root_block->children[0]->last_pos, 2);
  EXPECT_EQ(bdd_vtx(f)->ext_refs, 1);  // callers' counts restored
  bdd_handle again = bdd_conjunction(mgr, bdd_exclusive_or(mgr, x[0], x[3]), bdd_disjunction(mgr, x[1], x[4]));
  EXPECT_EQ(again, f);
}

// Inside one reordering run, exchanges of levels with no edge between them
// change no vertex, and a vertex that changes variable changes its parents'
// edges too. Each case runs its exchanges (indices into the root block's
// children) in one run; every edge must still lead downwards and every
// function stay the same canonical one.
// 1. Order a, x, y, z and f = a and (x xor y): the exchanges y/z, x/z and
//    z/y touch nothing; x/y turns the (x xor y) vertex into a y-vertex below
//    a, so the last one, a/y, must rewrite a's vertex.
// 2. Order d, e, w, y and f = d and e and w and y: w/y turns w's vertex
//    into a y-vertex under e's; d/e then makes a d-vertex whose child is
//    that y-vertex, so the last one, d/y, must rewrite it.
const std::vector<int> *exchange_indices = nullptr;
void exchange_sequence(bdd_mgr *mgr) {
  for (int index : *exchange_indices) bdd_exchange_aux(mgr, mgr->root_block->children, index);
}

TEST_F(ReorderTest, ExchangesFollowEdgesIntoMovedVertices) {
  struct Case {
    int shape;  // 1 or 2 above
    int vars;   // more than the run keeps edge sets for: every exchange searches
    std::vector<int> indices;
    std::vector<int> final_pos;  // of x[0..3]
  };
  const Case cases[] = {{1, 4, {2, 1, 2, 1, 0}, {1, 3, 0, 2}},
                        {2, 4, {2, 0, 1}, {2, 0, 3, 1}},
                        {1, 2100, {2, 1, 2, 1, 0}, {1, 3, 0, 2}}};
  for (size_t k = 0; k < std::size(cases); k++) {
    open(cases[k].vars);
    x.resize(4);  // the functions use the first four
    std::vector<std::function<bdd_handle()>> builders;
    if (cases[k].shape == 1) {
      builders = {[&] { return bdd_conjunction(mgr, x[0], bdd_exclusive_or(mgr, x[1], x[2])); },
                  [&] { return bdd_disjunction(mgr, x[3], x[0]); }};
    } else {
      builders = {[&] { return bdd_conjunction(mgr, x[0], bdd_conjunction(mgr, x[1], bdd_conjunction(mgr, x[2], x[3]))); }};
    }
    std::vector<bdd_handle> held;
    std::vector<uint64_t> tables;
    for (auto &build : builders) {
      held.push_back(build());
      tables.push_back(tt(held.back()));
    }
    exchange_indices = &cases[k].indices;
    reorder_with(exchange_sequence);
    EXPECT_EQ(mgr->level_exchanges, static_cast<long>(cases[k].indices.size())) << k;
    for (int i = 0; i < 4; i++) EXPECT_EQ(bdd_if_position(mgr, x[i]), cases[k].final_pos[i]) << k << " x" << i;
    for (int id = 1; id <= mgr->var_count; id++)
      bdd_for_each_vertex(mgr->subtables[id], [&](bdd_vertex *v) {
        for (bdd_vertex *c : {bdd_then_vtx(v), bdd_else_vtx(v)}) {
          if (c->var_id == 0) continue;
          EXPECT_GT(mgr->id_to_pos[c->var_id], mgr->id_to_pos[id]) << k << " vertex of x" << id - 1;
        }
      });
    for (size_t f = 0; f < held.size(); f++) {
      EXPECT_EQ(tt(held[f]), tables[f]) << k;
      EXPECT_EQ(builders[f](), held[f]) << k;
    }
    bdd_close_manager(mgr);
    mgr = nullptr;
    x.clear();
  }
}

// What one exchange of the two top levels freed, seen from inside the
// driver: the lower level's vertices before (with their edges), and the
// records at the head of the pool's free list after.
struct ExchangeWatch {
  std::vector<std::tuple<bdd_vertex *, bdd_handle, bdd_handle>> lower_before;
  std::vector<bdd_vertex *> lower_after;
  std::vector<void *> free_head;
  long lower_slots_after = 0;
  bool no_dead_left = true;
};
ExchangeWatch watch;

void watched_exchange(bdd_mgr *mgr) {
  bdd_subtable *lower = mgr->subtables[mgr->pos_to_id[1]];
  watch = ExchangeWatch();
  for (long b = 0; b < lower->slot_count; b++)
    for (bdd_vertex *v = bdd_chain_vertex(lower->buckets[b]); v; v = bdd_chain_next(v)) watch.lower_before.emplace_back(v, bdd_then_edge(v), bdd_else_edge(v));
  bdd_exchange_aux(mgr, mgr->root_block->children, 0);
  watch.lower_slots_after = lower->slot_count;
  for (long b = 0; b < lower->slot_count; b++)
    for (bdd_vertex *v = bdd_chain_vertex(lower->buckets[b]); v; v = bdd_chain_next(v)) watch.lower_after.push_back(v);
  for (void *r = bdd_vertex_pool(mgr)->free_list; r && watch.free_head.size() < watch.lower_before.size();
       r = *static_cast<void **>(r))
    watch.free_head.push_back(r);
  for (int id = 1; id <= mgr->var_count; id++) {
    bdd_subtable *table = mgr->subtables[id];
    for (long b = 0; b < table->slot_count; b++)
      for (bdd_vertex *v = bdd_chain_vertex(table->buckets[b]); v; v = bdd_chain_next(v))
        if (!v->ext_refs && !v->temp_refs) watch.no_dead_left = false;
  }
}

// An exchange frees the lower-level vertices that only the moved vertices
// referenced, at its end and in the order of a walk over the lower subtable
// (as its buckets are then), though it only visits the buckets that hold
// them: a few orphans, and many sharing buckets with survivors.
TEST_F(ReorderTest, ExchangeFreesOrphansInWalkOrder) {
  for (int orphaned_pairs : {2, 60}) {
    open(8);  // x0 over x1 over six more
    auto cube = [&](int bits) {
      bdd_handle c = bdd_retain(mgr, one());
      for (int i = 0; i < 6; i++) {
        bdd_handle next = bdd_conjunction(mgr, c, (bits >> i) & 1 ? x[2 + i] : bdd_not(x[2 + i]));
        bdd_free(mgr, c);
        c = next;
      }
      return c;
    };
    std::vector<bdd_handle> cubes;
    for (int k = 0; k < 64; k++) cubes.push_back(cube(k));
    // 200 distinct vertices of x1; the first 2 * orphaned_pairs are held only
    // by vertices of x0, which the exchange rewrites.
    std::vector<bdd_handle> g;
    for (int k = 0; k < 200; k++) g.push_back(bdd_if_then_else(mgr, x[1], cubes[k % 64], cubes[(k % 64 + 1 + k / 64) % 64]));
    std::vector<bdd_handle> f;
    for (int k = 0; k < orphaned_pairs; k++) f.push_back(bdd_if_then_else(mgr, x[0], g[2 * k], g[2 * k + 1]));
    for (int k = 0; k < 2 * orphaned_pairs; k++) bdd_free(mgr, g[k]);
    auto rows = [&](bdd_handle h) {  // h on all 256 assignments
      std::vector<bool> out;
      std::vector<int> value(9);
      for (int row = 0; row < 256; row++) {
        for (int id = 1; id <= 8; id++) value[id] = (row >> (id - 1)) & 1;
        out.push_back(bddtest::eval(h, value));
      }
      return out;
    };
    std::vector<std::vector<bool>> before;
    for (bdd_handle h : f) before.push_back(rows(h));
    reorder_with(watched_exchange);
    EXPECT_TRUE(watch.no_dead_left);
    // Freed: the lower vertices gone after the exchange, in walk order.
    std::set<bdd_vertex *> after(watch.lower_after.begin(), watch.lower_after.end());
    std::vector<std::tuple<unsigned, uintptr_t, uintptr_t, bdd_vertex *>> freed;
    for (auto [v, t, e] : watch.lower_before)
      if (!after.count(v))
        freed.emplace_back(bdd_unique_hash(bdd_ref_of(t), bdd_ref_of(e), watch.lower_slots_after), bdd_word(t), bdd_word(e), v);
    std::sort(freed.begin(), freed.end());
    ASSERT_EQ(freed.size(), static_cast<size_t>(2 * orphaned_pairs));
    ASSERT_GE(watch.free_head.size(), freed.size());
    for (size_t k = 0; k < freed.size(); k++) EXPECT_EQ(watch.free_head[k], std::get<3>(freed[freed.size() - 1 - k])) << k;
    for (size_t k = 0; k < f.size(); k++) EXPECT_EQ(rows(f[k]), before[k]);
    bdd_close_manager(mgr);
    mgr = nullptr;
    x.clear();
  }
}

TEST_F(ReorderTest, NothingToGainMeansNoExchange) {
  open(6);
  reorder_with(bdd_sift_method);
  EXPECT_EQ(mgr->level_exchanges, 0);
  reorder_with(nullptr);  // no method: the driver does nothing
  bdd_new_var_block(mgr, x[0], 6);
  reorder_with(bdd_window3_method);  // one root child
  EXPECT_EQ(mgr->level_exchanges, 0);
}

// OR of x_i AND y_i with all x before all y: the order that interleaves the
// pairs is exponentially smaller.
TEST_F(ReorderTest, SiftingAndWindowsShrinkPairsFunction) {
  for (bdd_reorder_method method : {bdd_sift_method, bdd_window3_method, bdd_adaptive_sift}) {
    open(8);
    bdd_handle f = bdd_retain(mgr, zero());
    for (int i = 0; i < 4; i++) {
      bdd_handle pair = bdd_conjunction(mgr, x[i], x[i + 4]);
      bdd_handle next = bdd_disjunction(mgr, f, pair);
      bdd_free(mgr, f);
      bdd_free(mgr, pair);
      f = next;
    }
    uint64_t table = 0;
    std::vector<int> value(9);
    for (unsigned row = 0; row < 256; row++) {
      for (int i = 0; i < 8; i++) value[static_cast<size_t>(i + 1)] = (row >> i) & 1;
      table += bddtest::eval(f, value) ? 1 : 0;
    }
    long before = bdd_count_nodes(mgr, f, 1);
    EXPECT_EQ(before, 31);
    reorder_with(method);
    EXPECT_LT(bdd_count_nodes(mgr, f, 1), before);
    if (method == bdd_sift_method) {
      EXPECT_EQ(bdd_count_nodes(mgr, f, 1), 9);
    }
    uint64_t after = 0;
    for (unsigned row = 0; row < 256; row++) {
      for (int i = 0; i < 8; i++) value[static_cast<size_t>(i + 1)] = (row >> i) & 1;
      after += bddtest::eval(f, value) ? 1 : 0;
    }
    EXPECT_EQ(after, table);
    long live = bdd_live_node_count(mgr);  // the driver left no dead vertex behind
    bdd_collect_garbage(mgr);
    EXPECT_EQ(bdd_live_node_count(mgr), live);
    bdd_close_manager(mgr);
    mgr = nullptr;
    x.clear();
  }
}

// Blocks of three (a variable, its next instance and a third, the pair
// nested), random held functions: after sifting and after windows every
// handle keeps its function, blocks stay contiguous in their inner order and
// the manager is no larger than after the first collection.
TEST_F(ReorderTest, RandomFunctionsSurviveReordering) {
  open(0);
  for (int b = 0; b < 5; b++) {
    bdd_handle first = bdd_new_var_at_end(mgr);
    x.push_back(first);
    x.push_back(bdd_new_var_at_end(mgr));
    x.push_back(bdd_new_var_at_end(mgr));
    bdd_new_var_block(mgr, first, 3);
    bdd_new_var_block(mgr, first, 2);
  }
  std::mt19937 rng(3);
  std::vector<bdd_handle> held;
  for (int k = 0; k < 12; k++) {
    bdd_handle f = bdd_retain(mgr, zero());
    for (int t = 0; t < 6; t++) {
      bdd_handle cube = one();
      for (size_t i = 0; i < x.size(); i++) {
        unsigned choice = rng() % 4;
        if (choice >= 2) continue;
        bdd_handle next = bdd_conjunction(mgr, cube, choice ? x[i] : bdd_not(x[i]));
        bdd_free(mgr, cube);
        cube = next;
      }
      bdd_handle next = bdd_disjunction(mgr, f, cube);
      bdd_free(mgr, f);
      bdd_free(mgr, cube);
      f = next;
    }
    held.push_back(f);
  }
  bdd_handle set[] = {x[0], x[4], x[9], x[13], nullptr};
  int id = bdd_assoc_create(mgr, set, 0);
  auto evaluate_all = [&](std::mt19937 &sample_rng) {
    std::vector<int> value(x.size() + 1);
    std::vector<bool> results;
    for (int s = 0; s < 200; s++) {
      for (size_t i = 1; i <= x.size(); i++) value[i] = static_cast<int>(sample_rng() & 1);
      for (bdd_handle f : held) results.push_back(bddtest::eval(f, value));
    }
    return results;
  };
  std::vector<std::vector<int>> blocks;
  for (int k = 0; k < mgr->root_block->child_count; k++) blocks.push_back(block_ids(mgr->root_block->children[k]));
  std::mt19937 s1(1);
  std::vector<bool> before = evaluate_all(s1);
  bdd_collect_garbage(mgr);
  long collected = bdd_live_node_count(mgr);
  for (bdd_reorder_method method : {bdd_sift_method, bdd_window3_method}) {
    reorder_with(method);
    std::mt19937 s2(1);
    EXPECT_EQ(evaluate_all(s2), before);
    EXPECT_LE(bdd_live_node_count(mgr), collected);
    for (const auto &ids : blocks) {
      int start = mgr->id_to_pos[ids[0]];
      for (size_t i = 0; i < ids.size(); i++) EXPECT_EQ(mgr->id_to_pos[ids[i]], start + static_cast<int>(i));
    }
    for (bdd_handle f : held) EXPECT_EQ(bdd_vtx(f)->ext_refs, 1);
    // Every subtable's chains hold exactly its entry_count vertices, all of
    // its own variable (walks stop once they have seen entry_count), and the
    // run's list of possibly dead vertices is gone with its marks.
    long total = 0;
    for (int id = 0; id <= mgr->var_count; id++) {
      bdd_subtable *table = mgr->subtables[id];
      long found = 0;
      for (long b = 0; b < table->slot_count; b++)
        for (bdd_vertex *v = bdd_chain_vertex(table->buckets[b]); v; v = bdd_chain_next(v), found++) {
          EXPECT_EQ(v->var_id, id);
          EXPECT_EQ(v->temp_refs & 0x80, 0);
        }
      EXPECT_EQ(found, table->entry_count);
      EXPECT_EQ(table->slot_count, BDD_SLOTS_PER_BUCKET * table->bucket_count);
      total += found;
    }
    EXPECT_EQ(total, bdd_live_node_count(mgr));
    ASSERT_NE(mgr->work, nullptr);
    EXPECT_TRUE(mgr->work->pending.empty());
    // The association's last position follows the order.
    int last = -1;
    for (bdd_handle v : {x[0], x[4], x[9], x[13]}) last = std::max(last, bdd_if_position(mgr, v));
    EXPECT_EQ(mgr->assoc_list->last_pos, last);
  }
  EXPECT_GT(mgr->level_exchanges, 0);
  // Operations still agree with each other after reordering.
  bdd_assoc(mgr, id);
  bdd_handle e = bdd_quantify_exists(mgr, bdd_conjunction(mgr, held[0], held[1]));
  EXPECT_EQ(bdd_relational_product(mgr, held[0], held[1]), e);
  bdd_assoc(mgr, -1);
}

void record_reorder(bdd_mgr *mgr) { fprintf(stderr, "reordering with %ld vertices\n", bdd_live_node_count(mgr)); }

TEST_F(ReorderTest, ReorderingInsideAnOperationEndsTheRun) {
  open(20);
  bdd_set_reorder_method(mgr, record_reorder);
  std::mt19937 rng(2);
  EXPECT_EXIT(
      {
        bdd_handle f = bdd_retain(mgr, zero());
        for (;;) {
          bdd_handle cube = one();
          for (size_t i = 0; i < x.size(); i++) cube = bdd_conjunction(mgr, cube, rng() & 1 ? x[i] : bdd_not(x[i]));
          f = bdd_disjunction(mgr, f, cube);
        }
      },
      testing::ExitedWithCode(1), "reordering with [0-9]+ vertices\nBDD manager: fatal error\n$");
}

}  // namespace
