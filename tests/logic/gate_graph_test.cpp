// Gate graphs and the size and delay estimate: graph shapes from factored
// forms, the worked RC cases with the default and a changed model, constant
// functions, output inverters, input inverters, both polarities, and the
// path maximum against a literal walk of every path.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "logic_fixture.h"

namespace {

// A fresh manager per case, with the variables a, b and c.
class GateGraphTest : public LogicTest {
 protected:
  void SetUp() override {
    LogicTest::SetUp();
    kvn_bdd_init();
    mgr = kvn_bdd_mgr;
    a = kvn_bdd_new_var("a", 1);
    b = kvn_bdd_new_var("b", 1);
    c = kvn_bdd_new_var("c", 1);
  }
  void TearDown() override {
    for (lsList list : lists) lsDestroy(list, nullptr);
    LogicTest::TearDown();
  }
  lsList vars(std::initializer_list<bdd_handle> list) {
    lsList out = lsCreate();
    for (bdd_handle v : list) lsNewEnd(out, v, LS_NH);
    lists.push_back(out);
    return out;
  }

  struct estimate {
    double rise, fall;
    int n, p, inverters;
  };
  estimate run(bdd_handle up, bdd_handle down, lsList up_triggers, lsList down_triggers, int inverter) {
    estimate e{};
    dec_ff_delay_estimate(up, down, up_triggers, down_triggers, inverter, &e.rise, &e.fall, &e.n, &e.p,
                          &e.inverters);
    return e;
  }

  bdd_handle a = nullptr, b = nullptr, c = nullptr;
  std::vector<lsList> lists;
};

constexpr double kTolerance = 1e-9;

TEST_F(GateGraphTest, OneLiteralGateWithTriggersMatchesTheWorkedCase) {
  estimate e = run(a, NOT(a), vars({a}), vars({a}), 0);
  // L = 1.0 + 0.375 + 0.25 + 7.5; the input inverter of a drives 1.5 + 1.
  EXPECT_NEAR(e.rise, (1.0 + 0.625 + 2.5) + 2.5 / 1.5 * 9.125, kTolerance);
  EXPECT_NEAR(e.fall, (1.0 + 0.625 + 2.5) * 2.5 / 1.5 + 9.125, kTolerance);
  EXPECT_EQ(e.p, 1);
  EXPECT_EQ(e.n, 1);
  EXPECT_EQ(e.inverters, 1);
}

TEST_F(GateGraphTest, FanoutOfOneGivesElevenBothWays) {
  kvn_opts.gcmodel[4] = 1.0;
  estimate e = run(a, NOT(a), vars({a}), vars({a}), 0);
  EXPECT_NEAR(e.rise, 11.0, kTolerance);
  EXPECT_NEAR(e.fall, 11.0, kTolerance);
}

TEST_F(GateGraphTest, OutputInverterVariantOfABuffer) {
  // Up a', down a: no input inverter; the output node carries P2 + 1 only.
  estimate e = run(NOT(a), a, vars({a}), vars({a}), 1);
  const double load = 1.0 + 0.375 + 0.25 + 2.5;
  const double inverter_load = 0.625 + 1.0 + 7.5;
  EXPECT_NEAR(e.rise, load + inverter_load * 2.5 / 1.5, kTolerance);
  EXPECT_NEAR(e.fall, 2.5 / 1.5 * load + inverter_load, kTolerance);
  EXPECT_EQ(e.inverters, 1);
  EXPECT_EQ(e.p + e.n, 2);
}

TEST_F(GateGraphTest, AndGateWithBothTriggers) {
  bdd_handle ab = AND(a, b);
  estimate e = run(ab, NOT(ab), vars({a, b}), vars({a, b}), 0);
  EXPECT_NEAR(e.rise, 36.625, kTolerance);
  EXPECT_NEAR(e.fall, 16.25, kTolerance);
  EXPECT_EQ(e.p, 2);
  EXPECT_EQ(e.n, 2);
  EXPECT_EQ(e.inverters, 2);
}

TEST_F(GateGraphTest, OnlyTheTriggerAndWhatIsAboveItCount) {
  // Series p-chain a (at the output) over b: with b alone as trigger both
  // nodes count; with a alone the middle node is skipped but b's
  // resistance still adds to R.
  bdd_handle ab = AND(a, b);
  const double r = 2.5 / 1.5;
  const double t = 1.0 + 0.625 + 2.5;
  const double load = 1.0 + 0.375 + 0.5 + 7.5;
  EXPECT_NEAR(run(ab, NOT(ab), vars({b}), nullptr, 0).rise, r * 0.75 + 2 * r * load + t, kTolerance);
  EXPECT_NEAR(run(ab, NOT(ab), vars({a}), nullptr, 0).rise, (r + r) * load + t, kTolerance);
  EXPECT_NEAR(run(ab, NOT(ab), nullptr, nullptr, 0).rise, 0.0, kTolerance);
}

TEST_F(GateGraphTest, ConstantFunctions) {
  bdd_handle one = bdd_const_one(mgr), zero = bdd_const_zero(mgr);
  estimate plain = run(one, zero, nullptr, nullptr, 0);
  EXPECT_EQ(plain.rise, 0.0);
  EXPECT_EQ(plain.fall, 0.0);
  EXPECT_EQ(plain.n + plain.p + plain.inverters, 0);
  estimate inverted = run(one, zero, nullptr, nullptr, 1);
  EXPECT_EQ(inverted.rise, 0.0);
  EXPECT_EQ(inverted.fall, 0.0);
  EXPECT_EQ(inverted.inverters, 1);
  EXPECT_EQ(inverted.n + inverted.p, 0);

  // Constant up, down a with an output inverter: fall is Linv alone.
  estimate half = run(zero, a, nullptr, vars({a}), 1);
  const double inverter_load = 0.625 + 1.0 + 7.5;
  EXPECT_NEAR(half.fall, inverter_load, kTolerance);
  EXPECT_NEAR(half.rise, (1.0 + 0.25 + 2.5) + inverter_load * 2.5 / 1.5, kTolerance);
  EXPECT_EQ(half.p, 0);
  EXPECT_EQ(half.n, 1);
}

TEST_F(GateGraphTest, NoTriggersGiveOnlyTheOutputInverterDelay) {
  estimate plain = run(a, NOT(a), nullptr, nullptr, 0);
  EXPECT_EQ(plain.rise, 0.0);
  EXPECT_EQ(plain.fall, 0.0);
  estimate inverted = run(NOT(a), a, nullptr, nullptr, 1);
  EXPECT_NEAR(inverted.rise, 9.125 * 2.5 / 1.5, kTolerance);
  EXPECT_NEAR(inverted.fall, 9.125, kTolerance);
}

TEST_F(GateGraphTest, OneInverterPerVariableWithItsSummedLoad) {
  // Up a b (both p inputs inverted), down a' c' (both n inputs inverted):
  // a's inverter drives 1.5 + 1, b's 1.5, c's 1; three inverters in all.
  bdd_handle up = AND(a, b);
  bdd_handle down = AND(NOT(a), NOT(c));
  estimate e = run(up, down, nullptr, vars({c}), 0);
  EXPECT_EQ(e.inverters, 3);
  // The n chain is a' over c' (a nearest the output); trigger c at the
  // rail end: R = 1 then 2, c's inverter 1 + 0.625 + 1 scaled by P1/P2.
  const double load = 1.0 + 0.375 + 0.25 + 7.5;
  EXPECT_NEAR(e.fall, 1.0 * 0.5 + 2.0 * load + (1.0 + 0.625 + 1.0) * 2.5 / 1.5, kTolerance);
}

TEST_F(GateGraphTest, TransistorCountOfBothPolarities) {
  struct {
    std::function<bdd_handle()> f;
    int count;
  } cases[] = {
      {[&] { return a; }, 4},
      {[&] { return AND(a, b); }, 8},
      {[&] { return OR(a, b); }, 8},
  };
  for (auto &item : cases) EXPECT_EQ(dec_ff_delay_estimate_both(mgr, item.f(), nullptr), item.count);
  // An explicit second function is taken as it is.
  EXPECT_EQ(dec_ff_delay_estimate_both(mgr, a, NOT(a)), 4);
}

TEST_F(GateGraphTest, SupportsBeyondNinetyNineVariables) {
  std::vector<bdd_handle> vs;
  for (int i = 0; i < 120; ++i) vs.push_back(kvn_bdd_new_var(("v" + std::to_string(i)).c_str(), 1));
  bdd_handle up = bdd_const_one(mgr), down = bdd_const_one(mgr), all = bdd_const_one(mgr);
  for (int i = 0; i < 120; ++i) {
    if (i < 60) up = AND(up, vs[i]);
    else down = AND(down, NOT(vs[i]));
    all = AND(all, vs[i]);
  }
  // Every transistor is driven through an input inverter: 120 of them, the
  // last ones at merged positions beyond 99.
  estimate e = run(up, down, vars({vs[0]}), vars({vs[119]}), 0);
  EXPECT_EQ(e.p, 60);
  EXPECT_EQ(e.n, 60);
  EXPECT_EQ(e.inverters, 120);
  EXPECT_GT(e.fall, 0.0);
  // A chain of n: 4 n transistors and inverters against 2 n + 2.
  EXPECT_EQ(dec_ff_delay_estimate_both(mgr, all, nullptr), 480);
}

// ---------------------------------------------------------------- graphs from forms

factored_form *leaf(int index) { return ft_expr_new(FT_LEAF, index, nullptr, nullptr); }
factored_form *op(int type, std::vector<factored_form *> children) {
  for (size_t k = 0; k + 1 < children.size(); ++k) children[k]->next_sibling = children[k + 1];
  return ft_expr_new(type, -1, nullptr, children.empty() ? nullptr : children[0]);
}
void free_form(factored_form *form) {
  while (form != nullptr) {
    factored_form *next = form->next_sibling;
    free_form(form->first_child);
    FREE(form);
    form = next;
  }
}

TEST(GateGraphShape, FirstFactorNearestTheOutputAndInversionsSwapSeriesAndParallel) {
  kvn_opts = kvn_options{};
  // (x0 x1)': an inverted AND is a parallel pair of inverted transistors.
  factored_form *form = op(FT_INV, {op(FT_AND, {leaf(0), leaf(1)})});
  gate_graph *parallel = gate_graph_new(form, {4, 7}, {0, 1});
  ASSERT_EQ(parallel->edges.size(), 2u);
  EXPECT_EQ(parallel->nodes.size(), 2u);
  for (const auto &edge : parallel->edges) {
    EXPECT_EQ(edge->upper, parallel->output);
    EXPECT_EQ(edge->lower, parallel->rail);
    EXPECT_EQ(edge->inverted, 1);
  }
  EXPECT_EQ(parallel->edges[0]->position, 4);
  EXPECT_EQ(parallel->edges[1]->trigger, 1);
  gate_graph_free(parallel);
  free_form(form);

  // x0 (x1 + x2'): x0 at the output, then the pair down to the rail.
  form = op(FT_AND, {leaf(0), op(FT_OR, {leaf(1), op(FT_INV, {leaf(2)})})});
  gate_graph *series = gate_graph_new(form, {0, 1, 2}, {0, 0, 0});
  ASSERT_EQ(series->edges.size(), 3u);
  ASSERT_EQ(series->nodes.size(), 3u);
  gate_graph_node *middle = series->nodes[2].get();
  EXPECT_EQ(series->edges[0]->upper, series->output);
  EXPECT_EQ(series->edges[0]->lower, middle);
  EXPECT_EQ(series->edges[1]->upper, middle);
  EXPECT_EQ(series->edges[2]->lower, series->rail);
  EXPECT_EQ(series->edges[2]->inverted, 1);
  EXPECT_FALSE(series->output->has_in_edges);
  EXPECT_FALSE(series->rail->has_out_edges);

  gate_graph_weigh_edges(series, 1);
  EXPECT_DOUBLE_EQ(series->output->capacitance, 0.25 * 1.5);
  EXPECT_DOUBLE_EQ(middle->capacitance, 3 * 0.25 * 1.5);
  EXPECT_EQ(series->rail->capacitance, 0.0);
  std::vector<double> loads(3, 0.0);
  gate_graph_add_loads(series, 0, loads);
  EXPECT_EQ(loads, (std::vector<double>{0.0, 0.0, 1.0}));
  gate_graph_free(series);
  free_form(form);
}

TEST(GateGraphShape, RefusesConstantsAndLoneFactors) {
  factored_form *constant = ft_expr_new(FT_ONE, -1, nullptr, nullptr);
  EXPECT_EXIT(gate_graph_new(constant, {}, {}), testing::ExitedWithCode(1),
              "^\\*\\*\\* INTERNAL ERROR: wrong factored type\n$");
  factored_form *lone = op(FT_AND, {leaf(0)});
  EXPECT_EXIT(gate_graph_new(lone, {0}, {0}), testing::ExitedWithCode(1),
              "^\\*\\*\\* INTERNAL ERROR: too few factors in AND factored form\n$");
  free_form(constant);
  free_form(lone);
}

// Every path from the output to the rail, walked from the rail end as the
// model defines the delay of a network.
double delay_by_enumeration(gate_graph *graph, bool p_network, const std::vector<double> &loads) {
  const double p1 = kvn_opts.gcmodel[0], p2 = kvn_opts.gcmodel[1], p3 = kvn_opts.gcmodel[2],
               p4 = kvn_opts.gcmodel[3];
  double best = 0.0;
  std::vector<gate_graph_edge *> path;
  std::function<void(gate_graph_node *)> walk = [&](gate_graph_node *node) {
    if (!node->has_out_edges) {
      double r = 0.0, s = 0.0, v = 0.0;
      bool seen = false;
      for (auto it = path.rbegin(); it != path.rend(); ++it) {
        gate_graph_edge *edge = *it;
        r += p_network ? p1 / p2 : 1.0;
        if (!edge->trigger && !seen) continue;
        if (edge->trigger && edge->inverted) {
          double t = p4 + p3 * (p2 + 1.0) + loads[edge->position];
          if (!p_network) t *= p1 / p2;
          v = std::max(v, t);
        }
        s += r * edge->upper->capacitance;
        seen = true;
      }
      best = std::max(best, s + v);
      return;
    }
    for (gate_graph_edge *edge : node->out_edges) {
      path.push_back(edge);
      walk(edge->lower);
      path.pop_back();
    }
  };
  walk(graph->output);
  return best;
}

TEST(GateGraphShape, PathMaximumEqualsTheWalkOfEveryPath) {
  kvn_opts = kvn_options{};
  kvn_opts.gcmodel[0] = 2.0;
  kvn_opts.gcmodel[2] = 0.3;
  // (x0 + x1 x2)(x3 + (x4 + x5') x1) x2' with assorted trigger marks.
  factored_form *form =
      op(FT_AND, {op(FT_OR, {leaf(0), op(FT_AND, {leaf(1), leaf(2)})}),
                  op(FT_OR, {leaf(3), op(FT_AND, {op(FT_OR, {leaf(4), op(FT_INV, {leaf(5)})}), leaf(1)})}),
                  op(FT_INV, {leaf(2)})});
  const std::vector<std::vector<char>> mark_sets = {
      {0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 1, 1}, {0, 0, 1, 1, 0, 0}, {1, 1, 1, 1, 1, 1}};
  for (int p_network = 0; p_network < 2; ++p_network) {
    for (const auto &marks : mark_sets) {
      gate_graph *graph = gate_graph_new(form, {0, 1, 2, 3, 4, 5}, marks);
      std::vector<double> loads = {0.0, 2.5, 1.0, 0.0, 1.5, 0.7};
      gate_graph_weigh_edges(graph, p_network);
      graph->output->capacitance = 6.5;
      EXPECT_EQ(gate_graph_delay(graph, p_network, loads), delay_by_enumeration(graph, p_network, loads));
      gate_graph_free(graph);
    }
  }
  free_form(form);
}

}  // namespace
