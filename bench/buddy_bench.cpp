// The n-queens benchmark of bdd_bench written against BuDDy (Debian's
// libbdd-dev), for comparing the engine with a well-known BDD package on the
// same work. Built by the benchmark build only when BuDDy is installed; it
// is never linked into kolvane.
//
//   buddy_bench queens N   "queens n=<N> solutions=<count> nodes=<size of result>
//                          time=<seconds> table=<node table size>
//                          collections=<count> cache=<entries>"
//
// The formulation is bdd_bench's: the disjunction of every row, then for
// every square x the implication x -> conjunction of the negated squares
// that x attacks, each conjunction built one literal at a time. The package
// starts as the comparison was set up: bdd_init(1000000, 100000).
#include <bdd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

double seconds() { return static_cast<double>(clock()) / CLOCKS_PER_SEC; }

int collections = 0;

// Counts collections instead of printing BuDDy's line for each.
void count_collection(int pre, bddGbcStat *) {
  if (!pre) collections++;
}

int queens(int n) {
  double start = seconds();
  bdd_init(1000000, 100000);
  bdd_gbc_hook(count_collection);
  bdd_setvarnum(n * n);
  auto cell = [&](int i, int j) { return bdd_ithvar(i * n + j); };
  auto not_cell = [&](int i, int j) { return bdd_nithvar(i * n + j); };
  bdd q = bddtrue;
  for (int i = 0; i < n; i++) {
    bdd row = bddfalse;
    for (int j = 0; j < n; j++) row = row | cell(i, j);
    q = q & row;
  }
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < n; j++) {
      bdd others = bddtrue;
      for (int k = 0; k < n; k++) {
        if (k != j) others = others & not_cell(i, k);
        if (k != i) others = others & not_cell(k, j);
        int d = k - i;
        if (d != 0 && j + d >= 0 && j + d < n) others = others & not_cell(k, j + d);
        if (d != 0 && j - d >= 0 && j - d < n) others = others & not_cell(k, j - d);
      }
      q = q & (not_cell(i, j) | others);
    }
  }
  double solutions = bdd_satcount(q);
  int nodes = bdd_nodecount(q);
  bddStat stats;
  bdd_stats(&stats);
  printf("queens n=%d solutions=%.0f nodes=%d time=%.3fs table=%d collections=%d cache=%d\n", n, solutions, nodes,
         seconds() - start, stats.nodenum, collections, stats.cachesize);
  q = bddfalse;
  bdd_done();
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3 || strcmp(argv[1], "queens") != 0) {
    fprintf(stderr, "usage: buddy_bench queens N\n");
    return 2;
  }
  return queens(atoi(argv[2]));
}
