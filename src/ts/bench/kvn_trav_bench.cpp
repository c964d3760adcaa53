// The traversal benchmark: reads one STG (file argument), runs the symbolic
// traversal as the main personality does (reordering on, -reord 30,
// -trflat 2000 unless given) and prints one line: CPU seconds of the
// traversal, reachable states, peak BDD nodes, iterations of the fixpoint.
//
// Usage: kvn_trav_bench FILE [-trflatN] [-reordN] [-noreord]
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bdd/bdd.h"
#include "shell/shell.h"
#include "stg/stg.h"
#include "ts/ts.h"

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE [-trflatN] [-reordN] [-noreord]\n", argv[0]);
    return 2;
  }
  kvn_bdd_init();
  kvn_opts.reorder_on = true;
  if (std::getenv("KVN_BENCH_RATIO") != nullptr) bdd_cache_size_ratio(kvn_bdd_mgr, std::atoi(std::getenv("KVN_BENCH_RATIO")));
  for (int i = 2; i < argc; ++i) {
    if (std::strncmp(argv[i], "-trflat", 7) == 0) kvn_opts.trflat = std::atoi(argv[i] + 7);
    if (std::strncmp(argv[i], "-reord", 6) == 0) kvn_opts.reord = std::atoi(argv[i] + 6);
    if (std::strcmp(argv[i], "-noreord") == 0) kvn_opts.reorder_on = false;
  }
  if (kvn_opts.trflat == 0) kvn_opts.trflat = -1;
  FILE *input = std::fopen(argv[1], "r");
  if (input == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  astg *stg = kvn_read_astg(input);
  std::fclose(input);
  long start = util_cpu_millis();
  kvn_traverse(stg, 1);
  long millis = util_cpu_millis() - start;
  bdd_stats stats = bdd_get_stats(kvn_bdd_mgr);
  std::printf("%ld.%03ld %s %ld %d\n", millis / 1000, millis % 1000,
              kvn_format_states(kvn_reachable_states, kvn_reachable_states_exp2).c_str(), stats.peak_node_count,
              kvn_traverse_iterations);
  if (std::getenv("KVN_BENCH_STATS") != nullptr)
    std::fprintf(stderr, "nodes %ld gc %ld cache %ld entries %ld lookups %ld hits %ld finds %ld exchanges %ld\n",
                 stats.node_count, stats.gc_count, stats.cache_size, stats.cache_entries, stats.cache_lookups,
                 stats.cache_hits, stats.find_count, stats.level_exchanges);
  return 0;
}
