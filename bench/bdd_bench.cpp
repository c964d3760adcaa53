// Benchmark of the BDD package through its own API.
//
//   bdd_bench queens N   n-queens: "solutions=<count> nodes=<size of result>"
//   bdd_bench pairs N    OR of x_i AND y_i, all x first, then interleaved:
//                        "nodes=<count>" for each order
//   bdd_bench sift N     the pairs function built all-x-first, then sifted
//   bdd_bench ring N K   reachable markings of a 1-safe ring of N places with
//                        K tokens (C(N, K) states) by relational product and
//                        substitution, with one relation and with N parts
//
// Each line also gives the processor time, the peak of live vertices and the
// number of collections; with BDD_BENCH_STATS set in the environment, a
// second line gives every counter of the package.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "bdd/bdd.h"

namespace {

double seconds() { return static_cast<double>(clock()) / CLOCKS_PER_SEC; }

void report(bdd_mgr *mgr, const char *what, double start) {
  bdd_stats s = bdd_get_stats(mgr);
  printf("%s time=%.3fs peak_live=%ld collections=%ld cache=%ld hits=%.1f%%\n", what, seconds() - start,
         s.peak_node_count, s.gc_count, s.cache_size,
         s.cache_lookups ? 100.0 * static_cast<double>(s.cache_hits) / static_cast<double>(s.cache_lookups) : 0.0);
  // Every counter of the package, for checking that a change of the
  // engine's implementation leaves its behaviour alone.
  if (getenv("BDD_BENCH_STATS"))
    printf("  stats nodes=%ld threshold=%ld collected=%ld finds=%ld entries=%ld lookups=%ld hits=%ld insertions=%ld "
           "collisions=%ld exchanges=%ld\n",
           s.node_count, s.gc_threshold, s.nodes_collected, s.find_count, s.cache_entries, s.cache_lookups,
           s.cache_hits, s.cache_insertions, s.cache_collisions, s.level_exchanges);
}

// f := f op g, releasing the old f and g.
bdd_handle and_into(bdd_mgr *mgr, bdd_handle f, bdd_handle g) {
  bdd_handle r = bdd_conjunction(mgr, f, g);
  bdd_free(mgr, f);
  bdd_free(mgr, g);
  return r;
}
bdd_handle or_into(bdd_mgr *mgr, bdd_handle f, bdd_handle g) {
  bdd_handle r = bdd_disjunction(mgr, f, g);
  bdd_free(mgr, f);
  bdd_free(mgr, g);
  return r;
}

int queens(int n) {
  double start = seconds();
  bdd_mgr *mgr = bdd_open_manager();
  if (getenv("BDD_BENCH_RATIO")) bdd_cache_size_ratio(mgr, atoi(getenv("BDD_BENCH_RATIO")));
  std::vector<bdd_handle> x(static_cast<size_t>(n * n));
  for (auto &v : x) v = bdd_new_var_at_end(mgr);
  auto cell = [&](int i, int j) { return x[static_cast<size_t>(i * n + j)]; };
  bdd_handle q = bdd_const_one(mgr);
  for (int i = 0; i < n; i++) {
    bdd_handle row = bdd_const_zero(mgr);
    for (int j = 0; j < n; j++) row = or_into(mgr, row, cell(i, j));
    q = and_into(mgr, q, row);
  }
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < n; j++) {
      bdd_handle others = bdd_const_one(mgr);
      for (int k = 0; k < n; k++) {
        if (k != j) others = and_into(mgr, others, bdd_negation(mgr, cell(i, k)));
        if (k != i) others = and_into(mgr, others, bdd_negation(mgr, cell(k, j)));
        int d = k - i;
        if (d != 0 && j + d >= 0 && j + d < n) others = and_into(mgr, others, bdd_negation(mgr, cell(k, j + d)));
        if (d != 0 && j - d >= 0 && j - d < n) others = and_into(mgr, others, bdd_negation(mgr, cell(k, j - d)));
      }
      bdd_handle implied = or_into(mgr, bdd_negation(mgr, cell(i, j)), others);
      q = and_into(mgr, q, implied);
    }
  }
  long double solutions = bdd_sat_fraction(mgr, q);
  for (int k = 0; k < n * n; k++) solutions *= 2;
  char line[200];
  snprintf(line, sizeof line, "queens n=%d solutions=%.0Lf nodes=%ld", n, solutions, bdd_count_nodes(mgr, q, 1));
  report(mgr, line, start);
  bdd_free(mgr, q);
  bdd_close_manager(mgr);
  return 0;
}

// OR of x_i AND y_i; interleaved or all x first. Returns the manager.
bdd_handle pairs_function(bdd_mgr *mgr, int n, bool interleaved, std::vector<bdd_handle> &vars) {
  vars.assign(static_cast<size_t>(2 * n), nullptr);
  for (int k = 0; k < 2 * n; k++) {
    int slot = interleaved ? (k % 2) * n + k / 2 : k;  // x_i at 2i, y_i at 2i + 1 when interleaved
    vars[static_cast<size_t>(slot)] = bdd_new_var_at_end(mgr);
  }
  bdd_handle f = bdd_const_zero(mgr);
  for (int i = 0; i < n; i++)
    f = or_into(mgr, f, bdd_conjunction(mgr, vars[static_cast<size_t>(i)], vars[static_cast<size_t>(n + i)]));
  return f;
}

int pairs(int n) {
  for (bool interleaved : {false, true}) {
    double start = seconds();
    bdd_mgr *mgr = bdd_open_manager();
    std::vector<bdd_handle> vars;
    bdd_handle f = pairs_function(mgr, n, interleaved, vars);
    char line[200];
    snprintf(line, sizeof line, "pairs n=%d order=%s nodes=%ld", n, interleaved ? "interleaved" : "x-first",
             bdd_count_nodes(mgr, f, 1));
    report(mgr, line, start);
    bdd_close_manager(mgr);
  }
  return 0;
}

int sift(int n) {
  for (bdd_reorder_method method : {bdd_sift_method, bdd_window3_method}) {
    double start = seconds();
    bdd_mgr *mgr = bdd_open_manager();
    std::vector<bdd_handle> vars;
    bdd_handle f = pairs_function(mgr, n, false, vars);
    long before = bdd_count_nodes(mgr, f, 1);
    bdd_set_reorder_method(mgr, method);
    bdd_reorder_now(mgr);
    bdd_set_reorder_method(mgr, nullptr);
    char line[200];
    snprintf(line, sizeof line, "%s n=%d nodes_before=%ld nodes=%ld", method == bdd_sift_method ? "sift" : "window3", n,
             before, bdd_count_nodes(mgr, f, 1));
    report(mgr, line, start);
    bdd_close_manager(mgr);
  }
  return 0;
}

// Reachability on a ring: place i passes its token to place i + 1 when that
// one is empty. Present variable x_i and next variable y_i are adjacent.
int ring(int n, int k, bool partitioned) {
  double start = seconds();
  bdd_mgr *mgr = bdd_open_manager();
  std::vector<bdd_handle> x(static_cast<size_t>(n)), y(static_cast<size_t>(n));
  for (int i = 0; i < n; i++) {
    x[static_cast<size_t>(i)] = bdd_new_var_at_end(mgr);
    y[static_cast<size_t>(i)] = bdd_new_var_at_end(mgr);
  }
  auto X = [&](int i) { return x[static_cast<size_t>((i + n) % n)]; };
  auto Y = [&](int i) { return y[static_cast<size_t>((i + n) % n)]; };
  std::vector<bdd_handle> parts;
  for (int i = 0; i < n; i++) {
    bdd_handle t = bdd_conjunction(mgr, X(i), bdd_negation(mgr, X(i + 1)));
    t = and_into(mgr, t, bdd_conjunction(mgr, bdd_negation(mgr, Y(i)), Y(i + 1)));
    for (int j = 0; j < n; j++)
      if (j != i && j != (i + 1) % n) t = and_into(mgr, t, bdd_equivalence(mgr, X(j), Y(j)));
    parts.push_back(t);
  }
  if (!partitioned) {
    bdd_handle all = bdd_const_zero(mgr);
    for (bdd_handle t : parts) all = or_into(mgr, all, t);
    parts.assign(1, all);
  }
  std::vector<bdd_handle> xs(x), renaming;
  xs.push_back(nullptr);
  int over_x = bdd_assoc_create(mgr, xs.data(), 0);
  for (int i = 0; i < n; i++) {
    renaming.push_back(y[static_cast<size_t>(i)]);
    renaming.push_back(x[static_cast<size_t>(i)]);
  }
  renaming.push_back(nullptr);
  renaming.push_back(nullptr);
  int y_to_x = bdd_assoc_create(mgr, renaming.data(), 1);
  bdd_handle reached = bdd_const_one(mgr);
  for (int i = 0; i < n; i++) reached = and_into(mgr, reached, i < k ? X(i) : bdd_negation(mgr, X(i)));
  int steps = 0;
  for (;;) {
    steps++;
    bdd_handle image = bdd_const_zero(mgr);
    bdd_assoc(mgr, over_x);
    for (bdd_handle t : parts) image = or_into(mgr, image, bdd_relational_product(mgr, reached, t));
    bdd_assoc(mgr, y_to_x);
    bdd_handle renamed = bdd_substitute_assoc(mgr, image);
    bdd_free(mgr, image);
    bdd_handle next = bdd_disjunction(mgr, reached, renamed);
    bdd_free(mgr, renamed);
    bool fixed = next == reached;
    bdd_free(mgr, reached);
    reached = next;
    if (fixed) break;
  }
  long double states = bdd_sat_fraction(mgr, reached);
  for (int i = 0; i < n; i++) states *= 2;  // the y half is unconstrained
  char line[200];
  snprintf(line, sizeof line, "ring n=%d k=%d %s steps=%d states=%.0Lf nodes=%ld", n, k,
           partitioned ? "partitioned" : "monolithic", steps, states, bdd_count_nodes(mgr, reached, 1));
  report(mgr, line, start);
  bdd_close_manager(mgr);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 4 && strcmp(argv[1], "ring") == 0) {
    ring(atoi(argv[2]), atoi(argv[3]), false);
    return ring(atoi(argv[2]), atoi(argv[3]), true);
  }
  if (argc != 3) {
    fprintf(stderr, "usage: bdd_bench queens|pairs|sift N | ring N K\n");
    return 2;
  }
  int n = atoi(argv[2]);
  if (strcmp(argv[1], "queens") == 0) return queens(n);
  if (strcmp(argv[1], "pairs") == 0) return pairs(n);
  if (strcmp(argv[1], "sift") == 0) return sift(n);
  fprintf(stderr, "usage: bdd_bench queens|pairs|sift N | ring N K\n");
  return 2;
}
