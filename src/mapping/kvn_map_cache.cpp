// The cluster cache of the mapper and its cluster lists: a cluster list
// holds the root first and the other nodes in identity order (creation
// number), so one set of nodes always gives one list; the cache keeps, per
// row, the newest clusters first and drops the oldest of a full row.
//
// Exports: kvn_map_next_prime, kvn_map_cache_new, kvn_map_cache_lookup,
// kvn_map_cache_free, kvn_map_cluster_add, kvn_map_cluster_equal,
// kvn_map_leaves_without, kvn_map_cluster_hash.
#include <cstdio>

#include "mapping/mapping.h"
#include "shell/shell.h"

// Gives the smallest odd prime not below n, or 1 for n of 1 or less, so the result can be used as
// a row count and modulus even for an empty network.
int kvn_map_next_prime(int n) {
  if (n <= 1) return 1;
  int m = n % 2 == 0 ? n + 1 : n;
  for (;; m += 2) {
    if (m <= 8) return m;
    bool prime = true;
    // Even divisors are left out because m is odd here. For n = 24, m starts at 25 (divisible by
    // 5), moves to 27 (divisible by 3) and ends at 29.
    for (int d = 3; d * d <= m && prime; d += 2) prime = m % d != 0;
    if (prime) return m;
  }
}

uint32_t kvn_map_cluster_hash(lsList cluster) {
  static const int kShift[16] = {1, 1, 3, 3, 5, 5, 7, 7, 11, 11, 13, 13, 17, 17, 23, 23};
  uint32_t hash = 0;
  int position = 0;
  lsCursor gen;
  node_t *node;
  lsForeachItem(cluster, gen, node) {
    // The shift depends on the position, so the hash relies on the fixed list order. Ids 8, 20, 40
    // give 4 + 10 + 5 = 19.
    hash += static_cast<uint32_t>(node->id) >> kShift[position % 16];
    position++;
  }
  return hash;
}

// Compares node pointers position by position, so the same nodes in another order count as
// different. The length test lets both cursors run out together.
int kvn_map_cluster_equal(lsList a, lsList b) {
  if (lsLength(a) != lsLength(b)) return 0;
  lsCursor gen_a = lsStart(a);
  lsCursor gen_b = lsStart(b);
  lsGeneric item_a;
  lsGeneric item_b;
  int equal = 1;
  while (equal && lsNext(gen_a, &item_a, LS_NH) == LS_OK && lsNext(gen_b, &item_b, LS_NH) == LS_OK) {
    equal = item_a == item_b;
  }
  lsFinish(gen_a);
  lsFinish(gen_b);
  return equal;
}

// Builds a new list that the caller destroys; the given cluster stays as it was. Adding id 5 to
// ids 9, 3, 7 gives 9, 3, 5, 7.
lsList kvn_map_cluster_add(lsList cluster, node_t *node) {
  lsList result = lsCreate();
  bool placed = false;
  bool root = true;
  lsCursor gen;
  node_t *item;
  lsForeachItem(cluster, gen, item) {
    // The root is exempt from the id comparison, otherwise a node with a smaller id would take its
    // place at the front.
    if (!root && !placed && item->id > node->id) {
      lsNewEnd(result, node, LS_NH);
      placed = true;
    }
    lsNewEnd(result, item, LS_NH);
    root = false;
  }
  if (!placed) lsNewEnd(result, node, LS_NH);
  if (lsLength(result) != lsLength(cluster) + 1) kvn_map_check_fail(__LINE__);
  return result;
}

lsList kvn_map_leaves_without(lsList leaves, node_t *node) {
  lsList result = lsCreate();
  lsCursor gen;
  node_t *item;
  lsForeachItem(leaves, gen, item) {
    if (item != node) lsNewEnd(result, item, LS_NH);
  }
  return result;
}

map_cluster_cache *kvn_map_cache_new(int rows, int max_row) {
  map_cluster_cache *cache = new map_cluster_cache();
  cache->rows = rows;
  cache->max_row = max_row;
  cache->attempts = 0;
  cache->hits = 0;
  cache->deletions = 0;
  cache->row.resize(static_cast<size_t>(rows));
  for (lsList &row : cache->row) row = lsCreate();
  return cache;
}

namespace {
void destroy_cluster(lsGeneric cluster) { lsDestroy(static_cast<lsList>(cluster), nullptr); }
}  // namespace

// Returns 1 when the cluster is already stored. On a miss it returns 0 and, with insert set,
// stores the cluster, so the next lookup finds it.
int kvn_map_cache_lookup(map_cluster_cache *cache, lsList cluster, int insert) {
  cache->attempts++;
  lsList row = cache->row[kvn_map_cluster_hash(cluster) % static_cast<uint32_t>(cache->rows)];
  lsCursor gen;
  lsList stored;
  lsForeachItem(row, gen, stored) {
    if (!kvn_map_cluster_equal(stored, cluster)) continue;
    // Leaving the loop early skips its normal end, so the cursor is released here.
    lsFinish(gen);
    cache->hits++;
    return 1;
  }
  if (!insert) return 0;
  // A hit does not move its cluster forward, so age means time of insertion. With max_row 3,
  // adding D to C, B, A drops A, which then counts as unseen again.
  if (lsLength(row) >= cache->max_row) {
    lsGeneric oldest;
    lsDelEnd(row, &oldest);
    destroy_cluster(oldest);
    cache->deletions++;
  }
  // The row keeps its own copy, as the search destroys its list after the lookup.
  lsNewBegin(row, lsDuplicate(cluster, nullptr), LS_NH);
  return 0;
}

void kvn_map_cache_free(map_cluster_cache *cache) {
  int stored = 0;
  int empty = 0;
  for (lsList row : cache->row) {
    int length = lsLength(row);
    stored += length;
    if (length == 0) empty++;
    // Frees the stored lists but not the nodes in them.
    lsDestroy(row, destroy_cluster);
  }
  if (kvn_opts.debug > 3) {
    // No lookup at all reads as a ratio of 0.
    double ratio = cache->attempts > 0 ? 100.0 * cache->hits / cache->attempts : 0.0;
    std::fprintf(stderr, "Cluster cache statistics:\n");
    std::fprintf(stderr, "    hits/attemps ratio = %0.2f%%\n", ratio);
    std::fprintf(stderr, "    hits/attemps total = %d / %d\n", cache->hits, cache->attempts);
    std::fprintf(stderr, "    avg. row size (max %d)  = %0.2f\n", cache->max_row,
                 static_cast<double>(stored) / cache->rows);
    std::fprintf(stderr, "    deletions               = %d\n", cache->deletions);
    std::fprintf(stderr, "    number of empty rows    = %d\n", empty);
    std::fprintf(stderr, "\n");
  }
  delete cache;
}
