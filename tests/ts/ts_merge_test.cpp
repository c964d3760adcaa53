// Merging events with equal labels: adjacent excitation regions merge,
// distant ones stay apart, the merged event's relation, annotations and
// label index, and the merging of all equal labels.
#include <string>
#include <vector>

#include "ts_encoding_fixture.h"

namespace {

class TsMergeTest : public TsTest {
 protected:
  // An encoded, signed ts under -keep.
  ts *encoded_kept(const std::string &text) {
    kvn_opts.keep = true;
    ts *system = prepared_ts(text);
    ts_encode_signals(system);
    if (ts_make_signed(system) != 0) ts_reinitialize(system);
    return system;
  }
  static int label_index(ts *system, const char *text) {
    int index = -1;
    if (!st_lookup_int(system->event_names, text, &index)) return -1;
    return index;
  }
};

// a and b rise, then fall, ring of eight states; each rising and falling
// edge of a twice, three transitions apart.
const char *kRingText =
    ".model ring\n.outputs a b c\n.graph\n"
    "a+/1 b+\nb+ a-/1\na-/1 c+\nc+ a+/2\na+/2 b-\nb- a-/2\na-/2 c-\nc- a+/1\n"
    ".marking { <c-,a+/1> }\n.end\n";

TEST_F(TsMergeTest, EventsOneTransitionApartAreMerged) {
  ts *system = encoded_kept(kChoiceGraphText);
  ASSERT_EQ(event_labels(system), (std::vector<std::string>{"a+", "b+/1", "a+/2", "b+/3", "a-/4", "b-/5"}));
  kvn_opts.debug = 2;
  testing::internal::CaptureStderr();
  EXPECT_EQ(ts_merge_compatible_events(system), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "|>     Events a+ and a+/2 merged\n|>     Events b+/1 and b+/3 merged\n");
  ts_reinitialize(system);
  EXPECT_EQ(event_labels(system), (std::vector<std::string>{"a+", "b+/1", "b-/5", "a-/4"}));
  EXPECT_EQ(label_index(system, "a+"), 0);
  EXPECT_EQ(label_index(system, "b+"), 1);
  // The merged a+ fires from both states where it was enabled.
  EXPECT_EQ(count_states(system, ts_event_er(system, 0)), 2.0);
  EXPECT_EQ(system->events[0].ger_connected, 0);
  EXPECT_EQ(ts_merge_compatible_events(system), 0);
}

TEST_F(TsMergeTest, DistantEventsAndOtherSignsStayApart) {
  ts *system = encoded_kept(kRingText);
  const std::vector<std::string> labels = event_labels(system);
  ASSERT_EQ(labels.size(), 8u);
  kvn_opts.debug = 2;
  testing::internal::CaptureStderr();
  EXPECT_EQ(ts_merge_compatible_events(system), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(event_labels(system), labels);
}

TEST_F(TsMergeTest, PairsAlreadyTestedAreNotTestedAgainAfterAMerge) {
  // Three rising edges of a, from s0, s3 and s2 in event order: s0 and s2
  // are one step apart, s3 is one step from s2 but two from s0.
  ts *system = encoded_kept(
      ".model three\n.outputs a b c\n.state graph\n"
      "s0 a+ s1\ns3 a+ s4\ns2 a+ s5\ns0 b+ s2\ns1 b+ s5\ns5 c+ s6\ns6 a- s3\ns3 c- s2\n"
      "s4 c- s5\ns5 a- s7\ns7 b- s0\n.marking { s0 }\n.end\n");
  auto rising_a = [&] {
    std::vector<int> events;
    for (int e = 0; e < system->n_events; ++e)
      if (std::string(system->events[e].signal->name) == "a" && system->events[e].type == ASTG_RISING)
        events.push_back(e);
    return events;
  };
  ASSERT_EQ(rising_a().size(), 3u);
  EXPECT_EQ(ts_merge_compatible_events(system), 1);
  ts_reinitialize(system);
  const std::vector<int> left = rising_a();
  ASSERT_EQ(left.size(), 2u);
  // The first absorbed the third; the second, adjacent only to the third,
  // stays apart.
  EXPECT_EQ(count_states(system, ts_event_er(system, left[0])), 2.0);
  EXPECT_EQ(count_states(system, ts_event_er(system, left[1])), 1.0);
}

TEST_F(TsMergeTest, MergingTwoEventsJoinsRelationsAndKeepsTheHighestIndex) {
  ts *system = encoded_kept(kRingText);
  const int first = event_named(system, "a+/1");
  const int second = event_named(system, "a+/2");
  ASSERT_LT(first, second);
  bdd_handle both = bdd_disjunction(mgr, system->firing[first], system->firing[second]);
  ann_add_text(system->events[second].annotations, "note");
  ann_list expected = ann_merge_lists(system->events[first].annotations, system->events[second].annotations);
  ASSERT_GT(lsLength(expected), lsLength(system->events[first].annotations));
  ts_merge_two_events(system, first, second);
  EXPECT_EQ(system->firing[first], both);
  EXPECT_EQ(lsLength(system->events[first].annotations), lsLength(expected));
  ann_free_list(expected);
  EXPECT_EQ(system->n_events, 7);
  EXPECT_EQ(label_index(system, "a+"), 1);
  EXPECT_EQ(event_named(system, "a+/2"), -1);
  bdd_free(mgr, both);
}

TEST_F(TsMergeTest, MergingAllEqualLabelsNumbersEveryEventZero) {
  ts *system = encoded_kept(kRingText);
  EXPECT_EQ(ts_merge_equal_labels(system), 1);
  ts_reinitialize(system);
  std::vector<std::string> labels = event_labels(system);
  EXPECT_EQ(labels.size(), 6u);
  for (const std::string &label : labels) EXPECT_EQ(label.find('/'), std::string::npos) << label;
  EXPECT_EQ(label_index(system, "a+"), 0);
  EXPECT_EQ(label_index(system, "c-"), 0);
  EXPECT_EQ(ts_merge_equal_labels(system), 0);
}

}  // namespace
