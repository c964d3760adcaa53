// The block search of the CSC resolution: where the next state signal
// goes. Bricks (small state sets from regions) are grown into unions of
// adjacent bricks by a beam search whose frontier narrows pass by pass;
// the blocks met become speed-independence-preserving solutions, the
// search repeats on the bricks the found block does not touch, the blocks
// found are merged into one (colouring) and the signal is inserted.
//
// Choices:
// - The seen table keeps its blocks in the order they were remembered, and
//   the blocks handed to the solution step follow that order; union blocks
//   sort their contained bricks by the bricks' creation serials. No order
//   follows memory addresses, so every run prints the same.
// - Should a block be remembered twice, the diagnostic is printed and the
//   newer block takes the older one's place in the table; the older one is
//   freed when the search ends.
// - The frontier width is computed in wide arithmetic, so that a bare -fr
//   (999999999) cannot overflow it.
// - The literal estimate of the selected block is computed whatever the
//   debug level: the iterative removal of -icsc reads it after insertion.
//
// Exports: csc_find_block, csc_color_blocks, csc_compare_bricks,
// csc_compare_cut; csc_zero_solution_count (package).
#include <algorithm>
#include <cstddef>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "csc/csc_int.h"

int csc_zero_solution_count = 0;

namespace {

bdd_mgr *manager() { return kvn_bdd_mgr; }

std::vector<CSC_REG *> blocks_of(lsList list) { return ls_items<CSC_REG>(list); }

lsList new_block_list(const std::vector<CSC_REG *> &blocks) {
  lsList list = lsCreate();
  for (CSC_REG *block : blocks) lsNewEnd(list, block, LS_NH);
  return list;
}

// -1 when the larger value is a's, 1 when it is b's, else 0.
int larger_first(double a, double b) {
  if (a > b) return -1;
  if (b > a) return 1;
  return 0;
}

int brick_order(lsGeneric a, lsGeneric b) {
  return csc_compare_bricks(static_cast<CSC_REG *>(a), static_cast<CSC_REG *>(b));
}
int cut_order(lsGeneric a, lsGeneric b) {
  return csc_compare_cut(static_cast<CSC_REG *>(a), static_cast<CSC_REG *>(b));
}
void free_block_item(lsGeneric block) { csc_reg_free(static_cast<CSC_REG *>(block)); }

// The state of one call: the bricks, the work list and the blocks chosen
// so far.
struct block_search {
  ts *system;
  std::vector<CSC_REG *> bricks;
  lsList work;
  std::vector<CSC_REG *> chosen;
};

// The blocks that have been in a frontier of the current search, in the
// order remembered, with their states as keys.
struct seen_table {
  std::vector<CSC_REG *> order;
  std::unordered_map<bdd_handle, size_t> index;
  std::vector<CSC_REG *> replaced;

  bool has(bdd_handle states) const { return index.count(states) != 0; }
  void remember(CSC_REG *block) {
    auto found = index.find(block->states);
    if (found != index.end()) {
      std::fputs("Adding an existing block !!!!!!!!!!!\n", stderr);
      replaced.push_back(order[found->second]);
      order[found->second] = block;
      return;
    }
    index.emplace(block->states, order.size());
    order.push_back(block);
  }
};

// Whether the states of `c` can lie inside those of `b` by their sizes: a
// set larger than another is not inside it. The sizes are satisfying
// fractions, exact but for rounding far below the margin.
bool may_lie_inside(CSC_REG *c, CSC_REG *b) { return csc_reg_size(c) <= csc_reg_size(b) * (1.0 + 1e-9); }

// Step 3: the contained and adjacent lists of every brick of the work
// list, from its one-step neighbourhood. A brick meets the neighbourhood of
// another exactly when the other meets its own (a state of one is a state,
// a successor or a predecessor of a state of the other; the relations are
// exact among the reachable states), so each pair is tested once: up to
// kPairMemoBricks bricks, whose neighbourhoods are then all made first and
// whose answers (a byte per pair) are kept; above that, one neighbourhood
// at a time and every pair tested, as the memory would grow with the
// square of the bricks.
constexpr size_t kPairMemoBricks = 4096;

void set_neighbourhoods(ts *system, const std::vector<CSC_REG *> &work) {
  bdd_mgr *mgr = manager();
  const size_t n = work.size();
  const bool memo = n <= kPairMemoBricks;
  auto neighbourhood = [system](CSC_REG *b) {
    bdd_handle near = ts_image(system, b->states);
    tc_or_take(&near, ts_pre_image(system, b->states));
    tc_or_in(&near, b->states);
    return near;
  };
  std::vector<bdd_handle> near(memo ? n : 0);
  for (size_t k = 0; k < near.size(); ++k) near[k] = neighbourhood(work[k]);
  // Per unordered pair {j, k}, j < k, at k * (k - 1) / 2 + j: whether
  // either brick meets the other's neighbourhood (-1 not yet tested).
  std::vector<signed char> meets(memo && n > 1 ? n * (n - 1) / 2 : 0, -1);
  for (size_t k = 0; k < n; ++k) {
    CSC_REG *b = work[k];
    bdd_handle near_b = memo ? near[k] : neighbourhood(b);
    csc_drop_list(&b->contained);
    csc_drop_list(&b->adjacent);
    b->contained = lsCreate();
    b->adjacent = lsCreate();
    for (size_t j = 0; j < n; ++j) {
      CSC_REG *c = work[j];
      if (may_lie_inside(c, b) && tc_inside(c->states, b->states)) {
        lsNewEnd(b->contained, c, LS_NH);
        continue;
      }
      bool met;
      if (memo && j != k) {
        signed char &pair = meets[std::max(j, k) * (std::max(j, k) - 1) / 2 + std::min(j, k)];
        if (pair < 0) pair = tc_meets(c->states, near_b) ? 1 : 0;
        met = pair == 1;
      } else {
        met = tc_meets(c->states, near_b);
      }
      if (met) lsNewEnd(b->adjacent, c, LS_NH);
    }
    if (!memo) bdd_free(mgr, near_b);
  }
  for (bdd_handle f : near) bdd_free(mgr, f);
}

// The lists of a union block (parent p, brick c), made when a frontier
// pass first reaches it.
void complete_union_lists(CSC_REG *u) {
  if (u->parent == nullptr || u->adjacent != nullptr) return;
  std::vector<CSC_REG *> contained = blocks_of(u->parent->contained);
  for (CSC_REG *c : blocks_of(u->brick->contained)) contained.push_back(c);
  auto by_serial = [](const CSC_REG *a, const CSC_REG *b) { return a->serial < b->serial; };
  std::sort(contained.begin(), contained.end(), by_serial);
  contained.erase(std::unique(contained.begin(), contained.end()), contained.end());
  std::vector<CSC_REG *> adjacent;
  for (lsList list : {u->parent->adjacent, u->brick->adjacent}) {
    for (CSC_REG *c : blocks_of(list)) {
      if (tc_inside(c->states, u->states)) {
        contained.push_back(c);
      } else {
        adjacent.push_back(c);
      }
    }
  }
  csc_drop_list(&u->contained);
  u->contained = new_block_list(contained);
  u->adjacent = new_block_list(adjacent);
}

// Steps 4.2 to 4.4: the first frontier, remembered; empty when there is
// no brick to start from.
std::vector<CSC_REG *> initial_frontier(block_search &search, seen_table &seen, long long width) {
  std::vector<CSC_REG *> frontier;
  std::vector<CSC_REG *> work = blocks_of(search.work);
  for (size_t k = 0; k < work.size() && static_cast<long long>(k) < width / 2; ++k) {
    frontier.push_back(csc_reg_copy(work[k]));
    seen.remember(frontier.back());
  }
  lsSortItems(search.work, cut_order);
  for (CSC_REG *brick : blocks_of(search.work)) {
    if (static_cast<long long>(frontier.size()) >= width) break;
    bool present = false;
    for (CSC_REG *f : frontier) present = present || f->states == brick->states;
    if (present) continue;
    frontier.push_back(csc_reg_copy(brick));
    seen.remember(frontier.back());
  }
  return frontier;
}

// One pass of step 4.5: the unions of the frontier's blocks with their
// adjacent bricks that cut no less, the best kept. Returns the next
// frontier (remembered).
std::vector<CSC_REG *> frontier_pass(block_search &search, seen_table &seen, const std::vector<CSC_REG *> &frontier,
                                     long long *width, int pass) {
  bdd_mgr *mgr = manager();
  std::unordered_set<bdd_handle> tried;
  lsList next = lsCreate();
  for (CSC_REG *f : frontier) {
    complete_union_lists(f);
    for (CSC_REG *c : blocks_of(f->adjacent)) {
      bdd_handle u = bdd_disjunction(mgr, f->states, c->states);
      if (seen.has(u) || tried.count(u) != 0) {
        bdd_free(mgr, u);
        continue;
      }
      tried.insert(u);
      csc_memo_note_union(u, f->states, c->states);
      CSC_REG *n = csc_reg_new(search.system, u);
      if (csc_compare_cut(n, f) <= 0) {
        n->parent = f;
        n->brick = c;
        lsNewEnd(next, n, LS_NH);
      } else {
        csc_reg_free(n);
      }
    }
  }
  for (bdd_handle u : tried) bdd_free(mgr, u);
  const int generated = lsLength(next);
  *width = (*width + 2LL * kvn_opts.fr) / 3;
  csc_keep_best(next, static_cast<int>(std::min<long long>(*width, 999999999)), csc_block_order, free_block_item);
  std::vector<CSC_REG *> kept = blocks_of(next);
  lsDestroy(next, nullptr);
  for (CSC_REG *n : kept) seen.remember(n);
  kvn_log(2, "%d iterations completed (%d out of %d blocks selected)", pass, static_cast<int>(kept.size()),
          generated);
  return kept;
}

// Steps 4.2 to 4.6: one beam search from the work list; the block the
// solution step makes of every block met, or null. *started is false when
// the first frontier was empty (no search at all).
CSC_REG *search_once(block_search &search, bool *started) {
  seen_table seen;
  long long width = std::max(kvn_opts.fr, 10);
  std::vector<CSC_REG *> frontier = initial_frontier(search, seen, width);
  *started = !frontier.empty();
  if (!*started) return nullptr;
  kvn_log(2, "Initial frontier with %d blocks", static_cast<int>(frontier.size()));
  for (int pass = 1; !frontier.empty(); ++pass) frontier = frontier_pass(search, seen, frontier, &width, pass);
  for (CSC_REG *old : seen.replaced) csc_reg_free(old);
  return csc_make_sip(new_block_list(seen.order), kvn_opts.fr);
}

// Step 4.8: the bricks meeting the found block leave the work list and
// every remaining brick's lists.
void drop_met_bricks(block_search &search, CSC_REG *found) {
  std::unordered_set<CSC_REG *> met;
  std::vector<void *> remaining;
  for (CSC_REG *brick : blocks_of(search.work)) {
    if (tc_meets(brick->states, found->states)) {
      met.insert(brick);
    } else {
      remaining.push_back(brick);
    }
  }
  tc_list_refill(search.work, remaining);
  for (void *item : remaining) {
    CSC_REG *brick = static_cast<CSC_REG *>(item);
    for (lsList list : {brick->contained, brick->adjacent}) {
      std::vector<void *> kept;
      for (CSC_REG *c : blocks_of(list))
        if (met.count(c) == 0) kept.push_back(c);
      tc_list_refill(list, kept);
    }
  }
}

// Step 4: searches until the work list is exhausted or nothing useful is
// left; the blocks found go to the chosen list.
void search_blocks(block_search &search) {
  while (lsLength(search.work) > 0) {
    lsSortItems(search.work, brick_order);
    lsGeneric item;
    lsFirstItem(search.work, &item, LS_NH);
    CSC_REG *best = static_cast<CSC_REG *>(item);
    kvn_log(2, "Best block cuts %0.f conflicts", csc_reg_conflicts_cut(best));
    if (csc_reg_conflicts_solved(best) == 0.0 && csc_reg_conflicts_cut(best) == 0.0) break;
    bool started = false;
    CSC_REG *found = search_once(search, &started);
    if (!started) break;
    if (found == nullptr) {
      tc_list_refill(search.work, {});
      kvn_log(2, "No valid block found.");
      break;
    }
    search.chosen.push_back(found);
    kvn_log(2, "Found block that solves %0.f conflicts", csc_reg_conflicts_solved(found));
    drop_met_bricks(search, found);
  }
}

// Steps 9 and 10: the progress lines of the selected block.
void report_selection(ts *system, CSC_REG *selected) {
  kvn_log(2, "Selecting block that solves %0.f conflicts", csc_reg_conflicts_solved(selected));
  kvn_log(2, "with %d literals", csc_reg_literals(selected));
  if (kvn_opts.debug <= 1) return;
  csc_reg_ensure_sets(selected);
  const int exponent = system->n_state_vars - 1;
  kvn_log(2, "ZERO = %0.f  ONE = %0.f  UP = %0.f  DOWN = %0.f", csc_count(selected->s0, exponent),
          csc_count(selected->s1, exponent), csc_count(selected->sup, exponent),
          csc_count(selected->sdown, exponent));
  kvn_log(2, "Critical delay = %5.2f", csc_reg_delay(selected, 0));
  kvn_log(2, "Average delay = %5.2f", csc_reg_delay(selected, 1));
}

void free_search(block_search &search) {
  for (CSC_REG *block : search.chosen) csc_reg_free(block);
  for (CSC_REG *brick : search.bricks) csc_reg_free(brick);
  lsDestroy(search.work, nullptr);
}

// No useful block: the uncommitted signal goes again.
CSC_REG *give_up(ts *system) {
  kvn_log(2, "Could not find any good block");
  csc_drop_state_signal(system);
  return nullptr;
}

}  // namespace

int csc_compare_bricks(CSC_REG *a, CSC_REG *b) {
  auto per_size = [](double count, double size) { return std::max(count / size, 0.0); };
  const double size_a = csc_reg_size(a);
  const double size_b = csc_reg_size(b);
  int result = larger_first(per_size(csc_reg_conflicts_solved(a), size_a),
                            per_size(csc_reg_conflicts_solved(b), size_b));
  if (result == 0)
    result = larger_first(per_size(csc_reg_conflicts_cut(a), size_a), per_size(csc_reg_conflicts_cut(b), size_b));
  if (result == 0) result = larger_first(size_a, size_b);
  return result;
}

int csc_compare_cut(CSC_REG *a, CSC_REG *b) {
  int result = larger_first(csc_reg_conflicts_cut(a), csc_reg_conflicts_cut(b));
  if (result == 0) result = -larger_first(csc_reg_conflicts_left(a), csc_reg_conflicts_left(b));
  if (result == 0) result = larger_first(csc_reg_size(a), csc_reg_size(b));
  return result;
}

CSC_REG *csc_color_blocks(lsList list) {
  lsSortItems(list, csc_block_order);
  std::vector<CSC_REG *> rest = blocks_of(list);
  CSC_REG *merged_block = csc_reg_copy(rest.front());
  rest.erase(rest.begin());
  int merged = 1;
  if (!kvn_opts.nice_csc) {
    kvn_log(2, "Coloring...");
    while (!rest.empty()) {
      CSC_REG *best = nullptr;
      size_t source = 0;
      for (size_t k = 0; k < rest.size(); ++k) {
        bdd_handle states = bdd_disjunction(manager(), merged_block->states, rest[k]->states);
        CSC_REG *candidate = csc_reg_new(merged_block->system, states);
        bdd_free(manager(), states);
        if (best == nullptr || csc_compare_blocks(best, candidate) > 0) {
          csc_reg_free(best);
          best = candidate;
          source = k;
        } else {
          csc_reg_free(candidate);
        }
      }
      if (csc_compare_blocks(merged_block, best) <= 0) {
        csc_reg_free(best);
        break;
      }
      csc_reg_free(merged_block);
      merged_block = best;
      ++merged;
      rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(source));
    }
    kvn_log(2, "Coloring: %d blocks have been merged", merged);
  }
  tc_list_refill(list, std::vector<void *>(rest.begin(), rest.end()));
  return merged_block;
}

CSC_REG *csc_find_block(ts *system) {
  astg_signal *signal = csc_new_state_signal(system);
  if (ts_make_signed(system)) ts_reinitialize(system);
  ts_split_gers(system, 0);
  trig_delay_estimate(system);

  block_search search{system, {}, nullptr, {}};
  csc_memo_open();
  lsList bricks = csc_bricks(system);
  search.bricks = blocks_of(bricks);
  lsDestroy(bricks, nullptr);
  kvn_log(1, "Calculating unions of blocks ...");
  search.work = new_block_list(search.bricks);
  set_neighbourhoods(system, search.bricks);
  search_blocks(search);
  kvn_log(2, "Found %d blocks", static_cast<int>(search.chosen.size()));
  if (search.chosen.empty()) {
    free_search(search);
    csc_memo_close();
    return give_up(system);
  }

  lsList chosen = new_block_list(search.chosen);
  CSC_REG *selected = csc_color_blocks(chosen);
  lsDestroy(chosen, nullptr);
  free_search(search);
  if (csc_reg_conflicts_solved(selected) == 0.0 && ++csc_zero_solution_count > 1) {
    csc_reg_free(selected);
    csc_memo_close();
    return give_up(system);
  }
  report_selection(system, selected);
  csc_memo_close();
  csc_insert_signal(selected, signal);
  return selected;
}
