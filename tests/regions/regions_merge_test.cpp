// Merging of minimal regions, ACM regions and the per-process files.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "synthesis_fixture.h"

namespace {

// Fixture for tests that may write process files to the working directory. Each name passed to
// read_file is remembered, and TearDown deletes those files, so a test has to read a file through
// it to get it cleaned up.
class MergeTest : public TsTest {
 protected:
  void SetUp() override {
    TsTest::SetUp();
    // Some expected texts spell out a place name such as p0, so numbering left by an earlier test
    // must not carry over.
    pn_reset_place_names();
  }
  void TearDown() override {
    // The result of std::remove is ignored, so a name listed twice, as when a test rereads a
    // rewritten file, does no harm.
    for (const std::string &name : files) std::remove(name.c_str());
    TsTest::TearDown();
  }
  std::string read_file(const std::string &name) {
    // The name is stored before the file is opened, so cleanup still covers it when a later check
    // fails. A file that cannot be opened reads as an empty string.
    files.push_back(name);
    std::ifstream in(name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::vector<std::string> files;
};

// True when the keys strictly increase: 0, 2, 5 passes, while 0, 2, 2 fails at the second 2.
// Starting from -1 admits key 0, and an empty list passes.
bool sorted_without_repeats(lsList list) {
  long last = -1;
  lsCursor gen;
  lsGeneric item;
  bool ok = true;
  lsForeachItem(list, gen, item) {
    ok = ok && st_key_int(item) > last;
    last = st_key_int(item);
  }
  return ok;
}

TEST_F(MergeTest, ImplicitPlacesMergeOnlyUnderIp) {
  ts *system = regions_of(kC2Text);
  EXPECT_EQ(regions_merge_minimal(system), 0);
  EXPECT_EQ(st_count(system->region_table), 8);

  kvn_opts.ip = true;
  kvn_opts.debug = 1;
  system = regions_of(kC2Text);
  testing::internal::CaptureStderr();
  const int pairs = regions_merge_minimal(system);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_GT(pairs, 0);
  EXPECT_NE(log.find("|>   Trying to merge minimal regions ..."), std::string::npos);
  EXPECT_NE(log.find(std::to_string(pairs) + " pairs of regions have been merged"), std::string::npos);
  // Each merge replaces two regions by one, so 2 pairs would leave 6 of the 8. The table and the
  // list of minimal regions must shrink together.
  EXPECT_EQ(st_count(system->region_table), 8 - pairs);
  EXPECT_EQ(lsLength(system->minimal_regions), 8 - pairs);
  EXPECT_EQ(regions_check_ec(system), 1);
  // Places stay pairwise disjoint... not required; but every event list is
  // sorted and every pre-region of an event is a place of the table.
  for (region *place : regions_place_order(system)) {
    EXPECT_TRUE(sorted_without_repeats(place->in_events));
    EXPECT_TRUE(sorted_without_repeats(place->out_events));
  }
  for (int e = 0; e < system->n_events; ++e) {
    lsCursor gen;
    bdd_handle set;
    // Pre-region lists hold the state sets that key the region table, so a set left behind from a
    // merged region would fail this lookup.
    lsForeachItem(system->events[e].pre_regions, gen, set) EXPECT_TRUE(st_is_member(system->region_table, set));
  }
}

TEST_F(MergeTest, MergeabilityConditions) {
  kvn_opts.ip = true;
  ts *system = regions_of(kC2Text);
  std::vector<region *> places = regions_place_order(system);
  // Finds a place by the first event of its in list and the first of its out list; further events
  // are not looked at. The returned set still belongs to the place, and null means no match.
  auto between = [&](const char *in, const char *out) -> bdd_handle {
    for (region *place : places) {
      lsGeneric i, o;
      lsFirstItem(place->in_events, &i, LS_NH);
      lsFirstItem(place->out_events, &o, LS_NH);
      if (regions_event_at(i) == event_named(system, in) && regions_event_at(o) == event_named(system, out)) {
        return place->states;
      }
    }
    return nullptr;
  };
  bdd_handle b_up_a_down = between("b+", "a-"), b_down_a_up = between("b-", "a+");
  bdd_handle c_up_a_down = between("c+", "a-"), a_down_b_down = between("a-", "b-");
  ASSERT_TRUE(b_up_a_down && b_down_a_up && c_up_a_down && a_down_b_down);
  EXPECT_EQ(regions_mergeable(system, b_up_a_down, b_down_a_up), 1);   // both events keep a partner
  EXPECT_EQ(regions_mergeable(system, b_up_a_down, c_up_a_down), 0);   // overlapping
  EXPECT_EQ(regions_mergeable(system, b_up_a_down, a_down_b_down), 0); // b- loses closure
  // The pair is the one accepted above, so the option alone turns the answer from 1 to 0.
  kvn_opts.ip = false;
  EXPECT_EQ(regions_mergeable(system, b_up_a_down, b_down_a_up), 0);   // implicit places
}

TEST_F(MergeTest, AcmRegionsAndProcessFiles) {
  kvn_opts.acm = kvn_opts.all = true;
  kvn_opts.debug = 1;
  ts *system = regions_of(kHsText);
  testing::internal::CaptureStderr();
  EXPECT_EQ(regions_acm(system), 1);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("Generation of ACM regions from 4 minimal regions."), std::string::npos);
  // <b+,a-> is entered by the output b+ and left by the input a-: no ACM
  // region; unions take its place.
  EXPECT_NE(log.find("ACM regions.\n|>   Excitation closure holds."), std::string::npos) << log;
  // Redundant regions and self-loop arcs go before the net is written, so the net and the process
  // file compared below come from the same final places.
  regions_irredundant(system);
  regions_remove_selfloops(system);
  std::string net = written([&](FILE *f) { kvn_write_pn(f, system); });
  EXPECT_NE(net.find(".outputs  b\n.process 0 a b\n.graph\n"), std::string::npos);
  write_acm_processes("kvn_acm_test_out", system);
  // One process: its file holds the whole net.
  std::string file = read_file("kvn_acm_test_out.0");
  EXPECT_EQ(file.substr(0, file.find(".graph\n")), ".model hs.process.0\n.inputs a\n.outputs b\n");
  // The headers differ in model name and signal lines, so equality is asked only from .graph
  // onwards.
  EXPECT_EQ(file.substr(file.find(".graph\n")), net.substr(net.find(".graph\n")));
  EXPECT_FALSE(std::ifstream("kvn_acm_test_out.1").good());
}

// Process numbers 1 and 3 leave a gap on purpose: the file suffix is the process number itself,
// not its position in the list.
TEST_F(MergeTest, ProcessFilePerProcessAndEmptyTable) {
  const char *text =
      ".model two\n.inputs a\n.outputs b\n.process 1 a\n.process 3 b\n.graph\na+ b+\nb+ a-\na- b-\nb- a+\n"
      ".marking {<b-,a+>}\n.end\n";
  ts *system = regions_of(text);
  lsList numbers = ts_process_numbers(system);
  ASSERT_EQ(lsLength(numbers), 2);
  lsDestroy(numbers, nullptr);
  written([&](FILE *f) { kvn_write_pn(f, system); });
  write_acm_processes("kvn_acm_test_two", system);
  // Arcs are divided by the signal at their source: a+ b+ and a- b- start at a, which is in
  // process 1, while the arcs starting at b go to the file of process 3.
  EXPECT_EQ(read_file("kvn_acm_test_two.1"),
            ".model two.process.1\n.inputs a\n.graph\na+ b+\na- b-\n.marking { <b-,a+> }\n.end\n");
  EXPECT_EQ(read_file("kvn_acm_test_two.3"),
            ".model two.process.3\n.outputs b\n.graph\nb+ a-\nb- a+\n.marking { <b-,a+> }\n.end\n");
  // Freeing every entry empties the table, so the next write has no arcs to list and a single
  // marked place p0 stands in for the net. The second write also has to replace the old content of
  // the file.
  st_foreach(system->region_table, region_free_entry, nullptr);
  write_acm_processes("kvn_acm_test_two", system);
  EXPECT_EQ(read_file("kvn_acm_test_two.1"), ".model two.process.1\n.inputs a\n.graph\np0\n.marking {p0}\n.end\n");
}

// EXPECT_EXIT runs the call in a child process, so the fatal exit does not end the test run. The
// directory does not exist, so opening the first file, with suffix 0, already fails.
TEST_F(MergeTest, UnwritableProcessFileIsFatal) {
  ts *system = regions_of(kHsText);
  EXPECT_EXIT(write_acm_processes("/nonexistent-dir/out", system), testing::ExitedWithCode(1),
              "\\*\\*\\* FATAL ERROR: Cannot open output file /nonexistent-dir/out.0.");
}

}  // namespace
