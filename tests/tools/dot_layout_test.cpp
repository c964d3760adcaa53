// Tests of the layering of the dot writer: seeds, propagation, cycle
// breaking, compaction, folded places and state graphs, and the draw-info
// records.
#include <map>

#include "tools_test_support.h"

namespace {

// The rank of every place (by name) and transition (by label text) after
// the records and the layering.
std::map<std::string, int> ranks_of(astg *stg, int state_graph, int show_implicit = 0) {
  dot_make_records(stg, state_graph, show_implicit);
  dot_compute_ranks(stg, state_graph);
  std::map<std::string, int> ranks;
  for (pn_place *place : ls_items<pn_place>(pn_get_places(stg->net))) {
    const draw_info *record = draw_info_get(place);
    ranks[static_cast<astg_place_info *>(place->user_data)->name] = record->hidden ? -2 : record->rank;
  }
  for (pn_trans *t : ls_items<pn_trans>(pn_get_trans(stg->net))) {
    const astg_label *label = static_cast<astg_label *>(t->user_data);
    std::string text = std::string(label->signal->name) + sign_transition(label->type, 0);
    if (label->index != 0) text += "/" + std::to_string(label->index);
    ranks[text] = draw_info_get(t)->rank;
  }
  return ranks;
}

using rank_map = std::map<std::string, int>;

TEST_F(PlotNetTest, CycleSeedsTheFirstBusiestPlaceAndCompactsTheBackEdge) {
  // Every node has two arcs: P0 seeds; b+ 1, P1 2, a+ 3, compacted to 1.
  astg *stg =
      read_stg_text(".model c\n.inputs a\n.outputs b\n.graph\na+ P0\nP0 b+\nb+ P1\nP1 a+\n.marking {P1}\n.end\n");
  EXPECT_EQ(ranks_of(stg, 0), (rank_map{{"P0", 0}, {"b+", 1}, {"P1", 2}, {"a+", 1}}));
}

TEST_F(PlotNetTest, FoldedPlacesNeitherSeedNorTakeRows) {
  // The unmarked implicit place <a+,b+> is folded: the marked one seeds, and
  // b+ follows a+ through the folded place.
  astg *stg = read_stg_text(".model r\n.inputs a\n.outputs b\n.graph\na+ b+\nb+ a+\n.marking {<b+,a+>}\n.end\n");
  rank_map ranks = ranks_of(stg, 0);
  EXPECT_EQ(ranks["a+"], 1);
  EXPECT_EQ(ranks["b+"], 2);
  int hidden = 0, zero = 0;
  for (const auto &entry : ranks) {
    hidden += entry.second == -2;
    zero += entry.second == 0;
  }
  EXPECT_EQ(hidden, 1);
  EXPECT_EQ(zero, 1);
}

TEST_F(PlotNetTest, SourceNodesSeedAndUnreachedNodesStayUnranked) {
  // P0 has no input arc; the b ring is reached from nothing and keeps -1.
  astg *stg = read_stg_text(
      ".model s\n.inputs a b\n.graph\nP0 a+\na+ P1\nb+ P2\nP2 b-\nb- P3\nP3 b+\n.marking {P0 P2}\n.end\n");
  EXPECT_EQ(ranks_of(stg, 0),
            (rank_map{{"P0", 0}, {"a+", 1}, {"P1", 2}, {"b+", -1}, {"P2", -1}, {"b-", -1}, {"P3", -1}}));
}

TEST_F(PlotNetTest, CycleBreakStartsFromTheFirstPlaceWithARankedPredecessor) {
  // c+ has no input arc (rank 0); the ring P0 a+ P1 b+ P0 is entered at P1,
  // which gets rank 1; b+ 2, P0 3, a+ 4 compacted to 2.
  astg *stg =
      read_stg_text(".model k\n.inputs a b c\n.graph\nP0 a+\na+ P1\nP1 b+\nb+ P0\nc+ P1\n.marking {P0}\n.end\n");
  EXPECT_EQ(ranks_of(stg, 0), (rank_map{{"c+", 0}, {"P1", 1}, {"b+", 2}, {"P0", 3}, {"a+", 2}}));
}

TEST_F(PlotNetTest, StateGraphSeedsTheMarkedStateAndFoldsTheLastState) {
  astg *stg = read_stg_text(
      ".model sg\n.inputs a\n.outputs b\n.state graph\ns0 a+ s1\ns1 b+ s2\ns2 a- s3\ns3 b- s0\n.marking {s0}\n.end\n");
  rank_map ranks = ranks_of(stg, 1);
  EXPECT_EQ(ranks["s0"], 0);
  EXPECT_EQ(ranks["s1"], 1);
  EXPECT_EQ(ranks["s2"], 2);
  EXPECT_EQ(ranks["s3"], 1);
  for (const auto &entry : ranks)
    if (entry.first[0] != 's') {
      EXPECT_EQ(entry.second, -1) << entry.first;  // arcs take no rows
    }
}

TEST_F(PlotNetTest, ShownImplicitPlacesTakePartInTheLayering) {
  astg *stg = read_stg_text(".model r\n.inputs a\n.outputs b\n.graph\na+ b+\nb+ a+\n.marking {<b+,a+>}\n.end\n");
  rank_map ranks = ranks_of(stg, 0, 1);
  int ranked = 0;
  for (const auto &entry : ranks) ranked += entry.second >= 0;
  EXPECT_EQ(ranked, 4);
}

TEST(DrawInfoDeathTest, DuplicateAndMissingRecordsAreInternalErrors) {
  pn_vertex element{};
  pn_vertex other{};
  draw_info_table_new();
  draw_info *record = draw_info_new(&element, 7);
  EXPECT_EQ(record->id, 7);
  EXPECT_EQ(record->rank, -1);
  EXPECT_EQ(record->hidden, 0);
  EXPECT_EQ(draw_info_get(&element), record);
  EXPECT_EXIT(draw_info_new(&element, 8), testing::ExitedWithCode(1),
              "^\\*\\*\\* INTERNAL ERROR: put draw info in table\n$");
  EXPECT_EXIT(draw_info_get(&other), testing::ExitedWithCode(1),
              "^\\*\\*\\* INTERNAL ERROR: get draw info from table\n$");
}

}  // namespace
