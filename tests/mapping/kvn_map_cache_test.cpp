// The cluster cache: the row-count prime, cluster lists in identity order
// with the root first, the hash, eviction of the oldest entry of a full row,
// and the statistics printed when the cache is freed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mapping/mapping.h"
#include "network/network_helpers.h"
#include "shell/shell.h"

namespace {

// Zero and negative sizes give 1, and 2 gives 3, so the result is odd in each case here. The
// squares 9, 25 and 121 would pass as primes if trial division stopped short of the square root;
// 24 has to step over both 25 and 27 to reach 29.
TEST(KvnMapCacheTest, NextPrime) {
  const int cases[][2] = {{-3, 1}, {0, 1}, {1, 1}, {2, 3}, {3, 3}, {7, 7}, {8, 11}, {9, 11},
                          {24, 29}, {25, 29}, {121, 127}, {127, 127}};
  for (const auto &c : cases) EXPECT_EQ(kvn_map_next_prime(c[0]), c[1]) << c[0];
}

// Nodes made in order (increasing creation numbers), freed with the fixture.
struct Nodes {
  // Owns the nodes; lists made from them hold bare pointers, so they must not be read once this
  // object is gone.
  std::vector<node_t *> all;
  explicit Nodes(int n) {
    for (int i = 0; i < n; i++) all.push_back(nettest::named(("n" + std::to_string(i)).c_str()));
  }
  ~Nodes() {
    for (node_t *node : all) node_free(node);
  }
  lsList list(const std::vector<int> &items) const {
    lsList made = lsCreate();
    for (int i : items) lsNewEnd(made, all[static_cast<size_t>(i)], LS_NH);
    return made;
  }
};

// Consumes the list but not its nodes, so it suits temporaries; a list still needed goes to
// nettest::list_names directly.
std::string names(lsList list) {
  std::string text = nettest::list_names(list);
  lsDestroy(list, nullptr);
  return text;
}

TEST(KvnMapCacheTest, ClusterListsKeepTheRootFirstAndIdentityOrder) {
  Nodes n(6);
  lsList cluster = n.list({3, 1, 4});
  EXPECT_EQ(names(kvn_map_cluster_add(cluster, n.all[2])), "n3 n1 n2 n4");
  // n2 from the call before is absent: each call returns a new list and leaves its argument as it
  // was.
  EXPECT_EQ(names(kvn_map_cluster_add(cluster, n.all[0])), "n3 n0 n1 n4");
  EXPECT_EQ(names(kvn_map_cluster_add(cluster, n.all[5])), "n3 n1 n4 n5");
  EXPECT_EQ(names(kvn_map_leaves_without(cluster, n.all[1])), "n3 n4");
  EXPECT_EQ(nettest::list_names(cluster), "n3 n1 n4");

  // The same set of nodes reached in another order gives an equal list.
  lsList root = n.list({3});
  lsList one = kvn_map_cluster_add(root, n.all[4]);
  lsList two = kvn_map_cluster_add(one, n.all[1]);
  EXPECT_EQ(kvn_map_cluster_equal(two, cluster), 1);
  EXPECT_EQ(kvn_map_cluster_hash(two), kvn_map_cluster_hash(cluster));
  EXPECT_EQ(kvn_map_cluster_equal(one, cluster), 0);
  // Same members, but n4 before n1: equality also depends on order, so lists must be kept in
  // identity order to match.
  lsList swapped = n.list({3, 4, 1});
  EXPECT_EQ(kvn_map_cluster_equal(swapped, cluster), 0);
  for (lsList list : {cluster, root, one, two, swapped}) lsDestroy(list, nullptr);
}

TEST(KvnMapCacheTest, HashFollowsCreationNumbers) {
  Nodes n(3);
  lsList list = n.list({0, 1, 2});
  // Right shift for each position: ids 8, 9 and 10 would give 4 + 4 + 1 = 9.
  const int shift[] = {1, 1, 3};
  uint32_t expected = 0;
  for (int k = 0; k < 3; k++) expected += static_cast<uint32_t>(n.all[static_cast<size_t>(k)]->id) >> shift[k];
  EXPECT_EQ(kvn_map_cluster_hash(list), expected);
  lsDestroy(list, nullptr);
}

TEST(KvnMapCacheTest, FullRowDropsItsOldestClusterAndReportsStatistics) {
  Nodes n(4);
  std::vector<lsList> clusters;
  for (int i = 0; i < 4; i++) clusters.push_back(n.list({i}));
  // With a single row every cluster collides whatever its hash, so the fourth insertion must
  // evict.
  map_cluster_cache *cache = kvn_map_cache_new(1, 3);
  for (lsList c : clusters) EXPECT_EQ(kvn_map_cache_lookup(cache, c, 1), 0);
  // A last argument of 0 only probes. Had this miss stored the cluster, it would have pushed out
  // clusters[1] and the next loop would fail.
  EXPECT_EQ(kvn_map_cache_lookup(cache, clusters[0], 0), 0);
  for (int i = 1; i < 4; i++) EXPECT_EQ(kvn_map_cache_lookup(cache, clusters[static_cast<size_t>(i)], 0), 1);
  // The cache keeps copies: the caller's lists may go.
  for (lsList c : clusters) lsDestroy(c, nullptr);
  int debug = kvn_opts.debug;
  // The statistics depend on the debug level at the time of freeing. Four inserting misses, one
  // probing miss and three hits make 3 / 8 = 37.50%.
  kvn_opts.debug = 4;
  testing::internal::CaptureStderr();
  kvn_map_cache_free(cache);
  std::string report = testing::internal::GetCapturedStderr();
  kvn_opts.debug = debug;
  EXPECT_EQ(report,
            "Cluster cache statistics:\n"
            "    hits/attemps ratio = 37.50%\n"
            "    hits/attemps total = 3 / 8\n"
            "    avg. row size (max 3)  = 3.00\n"
            "    deletions               = 1\n"
            "    number of empty rows    = 0\n"
            "\n");
}

TEST(KvnMapCacheTest, UnusedCacheReportsZeroRatioAndQuietBelowDebugFour) {
  // The prime for 4 is 5, hence five empty rows below; with no lookups the ratio must come out as
  // 0.00 despite zero attempts.
  map_cluster_cache *cache = kvn_map_cache_new(kvn_map_next_prime(4), 3);
  int debug = kvn_opts.debug;
  kvn_opts.debug = 5;
  testing::internal::CaptureStderr();
  kvn_map_cache_free(cache);
  std::string report = testing::internal::GetCapturedStderr();
  EXPECT_NE(report.find("    hits/attemps ratio = 0.00%\n"), std::string::npos) << report;
  EXPECT_NE(report.find("    avg. row size (max 3)  = 0.00\n"), std::string::npos) << report;
  EXPECT_NE(report.find("    number of empty rows    = 5\n"), std::string::npos) << report;
  // One below the level that printed in the previous test, so freeing must write nothing.
  kvn_opts.debug = 3;
  cache = kvn_map_cache_new(1, 3);
  testing::internal::CaptureStderr();
  kvn_map_cache_free(cache);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  kvn_opts.debug = debug;
}

}  // namespace
