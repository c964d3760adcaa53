// Giving back a run's records: runs that end with ts_free, ts_free_stg and
// the manager's teardown leave the heap as they found it, so that a second
// and a third run end with the same bytes in use (a leak would add to
// every run).
#include <string>

#include "gatelib/gatelib.h"
#include "heap_count.h"
#include "ts_test_support.h"

namespace {

// A fresh manager and a reader without a record.
void freed_fresh_start() {
  kvn_release_run();
  kvn_bdd_init();
  astg_reader_reset();
}

struct freed_road_case {
  const char *name;
  const char *text;
  bool keep;
  bool encode;  // encode the signal values and run the signed-event steps
};

// The road of a run on the STG, the records freed at its end: the bytes
// in use on the heap afterwards.
long long freed_heap_after_run(const freed_road_case &c) {
  freed_fresh_start();
  kvn_opts = kvn_options{};
  kvn_opts.keep = c.keep;
  {
    astg *stg = read_and_traverse(c.text);
    ts *system = build_initialized(stg);
    ts_remove_dead_events(system);
    ts_reencode(system);
    bdd_reset_refs(kvn_bdd_mgr);
    ts_retain_core_bdds(system);
    ts_reinitialize(system);
    if (c.encode) {
      ts_encode_signals(system);
      ts_reencode(system);
      bdd_reset_refs(kvn_bdd_mgr);
      ts_retain_core_bdds(system);
      ts_reinitialize(system);
      if (ts_make_signed(system)) ts_reinitialize(system);
      ts_split_gers(system, 0);
    }
    // Caches, combined relations and a new event with its name entry.
    for (int e = 0; e < system->n_events; ++e) {
      ts_event_er(system, e);
      ts_event_sr(system, e);
    }
    bdd_free(kvn_bdd_mgr, ts_image(system, system->initial));
    bdd_free(kvn_bdd_mgr, ts_pre_image(system, system->initial));
    if (system->n_events > 0) ts_new_event(system, 0);
    ts_free(system);
    ts_free_stg(stg);
    // Freed here: the fixture's teardown has nothing left to free.
    ts_test_made().systems.clear();
    ts_test_made().stgs.clear();
  }
  freed_fresh_start();
  kvn_opts = kvn_options{};
  return heap_bytes_in_use();
}

class TsFreeTest : public TsTest, public ::testing::WithParamInterface<freed_road_case> {};

TEST_P(TsFreeTest, RunLeavesNothingOnTheHeap) {
  if (!heap_count_exact) GTEST_SKIP() << "the heap is counted exactly under AddressSanitizer only";
  const freed_road_case &c = GetParam();
  // The first run also makes what the process keeps once made (stream
  // buffers, tables of the printers, the allocator's caches).
  freed_heap_after_run(c);
  const long long second = freed_heap_after_run(c);
  EXPECT_EQ(freed_heap_after_run(c), second) << c.name;
  EXPECT_EQ(astg_current, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Roads, TsFreeTest,
    ::testing::Values(freed_road_case{"c2", kC2Text, false, true}, freed_road_case{"two_keep", kTwoText, true, false},
                      freed_road_case{"c2_keep_encoded", kC2Text, true, true},
                      freed_road_case{"state_graph", kStateGraphText, false, false}),
    [](const ::testing::TestParamInfo<freed_road_case> &info) { return std::string(info.param.name); });

}  // namespace
