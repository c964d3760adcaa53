// Fanin and fanout bookkeeping: entry order, patching a fanin, queries, the
// walk protocols and their failures.
#include <gtest/gtest.h>

#include "network/network.h"
#include "network_helpers.h"

using namespace nettest;

namespace {

// n computes a b + a', with a on pins 0 and 2. The double use lets the tests tell a change of one
// pin from a change of the whole fanin. Members are initialized in declaration order, so net must
// stay first.
struct FanoutNet {
  network_t *net = network_record_new();
  node_t *a = add_pi(net, "a");
  node_t *b = add_pi(net, "b");
  node_t *c = add_pi(net, "c");
  node_t *n = add_internal(net, sop({a, b, a}, {"11-", "--0"}, "n"));
  ~FanoutNet() { network_free(net); }
};

TEST(FanoutTest, EntriesAreAppendedFromTheLastPinDown) {
  FanoutNet t;
  // Pins are attached from 2 down to 0 and entries are appended, so pin 2 of n stands before pin
  // 0.
  EXPECT_EQ(fanout_text(t.a), "{n,2} {n,0}");
  EXPECT_EQ(fanout_text(t.b), "{n,1}");
  EXPECT_EQ(node_num_fanout(t.a), 2);
  EXPECT_EQ(node_num_fanin(t.n), 3);
  EXPECT_EQ(node_get_fanin(t.n, 2), t.a);
  // The search runs to the first match: a is also on pin 2, but index 0 is returned. A node that
  // is no fanin gives -1.
  EXPECT_EQ(node_get_fanin_index(t.n, t.a), 0);
  EXPECT_EQ(node_get_fanin_index(t.n, t.c), -1);
}

TEST(FanoutTest, PatchFaninReplacesOnlyTheFirstUse) {
  FanoutNet t;
  sf_family cover_before = t.n->cover;
  // Set by hand so that the reset is visible: patching can bring in a fanin the node already has,
  // so the mark may not survive it.
  t.n->dup_free = 1;
  EXPECT_EQ(node_patch_fanin(t.n, t.a, t.c), 1);
  EXPECT_EQ(fanin_names(t.n), "(c, b, a)");
  EXPECT_EQ(fanout_text(t.a), "{n,2}");
  EXPECT_EQ(fanout_text(t.c), "{n,0}");
  EXPECT_EQ(t.n->dup_free, 0u);
  // Patching rewires the pin and its fanout entries but leaves the cover alone, so the new fanin
  // takes over the old one's column.
  EXPECT_EQ(t.n->cover, cover_before);
  node_t *stranger = named("stranger");
  // A node that is not a fanin gives 0 and leaves the pins as they were.
  EXPECT_EQ(node_patch_fanin(t.n, stranger, t.c), 0);
  EXPECT_EQ(fanin_names(t.n), "(c, b, a)");
  node_free(stranger);
}

TEST(FanoutTest, PatchFaninAtChecksThePosition) {
  FanoutNet t;
  // Pins 0 to 2 exist, so 3 and -1 lie just outside the range and are refused with 0 instead of
  // ending the run.
  EXPECT_EQ(node_patch_fanin_at(t.n, 3, t.c), 0);
  EXPECT_EQ(node_patch_fanin_at(t.n, -1, t.c), 0);
  EXPECT_EQ(node_patch_fanin_at(t.n, 2, t.c), 1);
  EXPECT_EQ(fanin_names(t.n), "(a, b, c)");
  EXPECT_EQ(fanout_text(t.a), "{n,0}");
}

TEST(FanoutTest, FanoutWalkGivesNodesAndPins) {
  FanoutNet t;
  node_t *m = add_internal(t.net, sop({t.a}, {"0"}, "m"));
  std::string seen;
  lsCursor gen;
  node_t *fanout;
  int pin;
  foreach_fanout_pin(t.a, gen, fanout, pin) seen += std::string(fanout->name) + std::to_string(pin) + " ";
  EXPECT_EQ(seen, "n2 n0 m0 ");
  // A walk left early finishes its cursor itself.
  foreach_fanout(t.a, gen, fanout) {
    // n is the first fanout of a, so the walk is left at its first step.
    if (fanout == t.n) {
      lsFinish(gen);
      break;
    }
  }
  int i;
  node_t *fanin;
  seen.clear();
  foreach_fanin(t.n, i, fanin) seen += fanin->name;
  EXPECT_EQ(seen, "aba");
  (void)m;
}

TEST(FanoutDeathTest, WalksFailWhenTheNodeChanges) {
  FanoutNet t;
  // The statement runs in a child process, so the flag set there does not reach t here and the
  // next check starts from an unchanged net.
  EXPECT_DEATH(
      {
        lsCursor gen;
        node_t *fanout;
        foreach_fanout(t.a, gen, fanout) t.a->fanout_changed = 1;
      },
      "^Fatal error: file node, line 706\nforeach_fanout: node changed during generation\n$");
  EXPECT_DEATH(
      {
        int i;
        node_t *fanin;
        foreach_fanin(t.n, i, fanin) {
          // Replacing the cover marks the fanin as changed, and the walk notices this when it goes
          // on after pin 0.
          if (i == 0) node_set_cover(t.n, node_fanin_array_copy(t.n->fanin, 1), 1, cover_of(1, {"1"}));
        }
      },
      "^Fatal error: file node, line 703\nforeach_fanin: node changed during generation\n$");
}

TEST(FanoutDeathTest, QueriesOutsideTheRules) {
  FanoutNet t;
  // The fanin belongs to the node itself and can be counted anywhere, while fanout queries need a
  // network and end the run without one.
  node_t *lone = sop({t.a}, {"1"}, "lone");
  EXPECT_EQ(node_num_fanin(lone), 1);
  EXPECT_DEATH(node_get_fanin(t.n, 3), "^Fatal error: file fan, line 112\nnode_get_fanin: bad fanin index\n$");
  EXPECT_DEATH(node_get_fanin(t.n, -1), "line 112");
  EXPECT_DEATH(node_num_fanout(lone),
               "^Fatal error: file fan, line 174\nnode_num_fanout: node is not in a network, fanout undefined\n$");
  EXPECT_DEATH(node_fanout_init_gen(lone),
               "^Fatal error: file fan, line 80\nforeach_fanout: node is not in a network, fanout undefined\n$");
  node_free(lone);
}

TEST(FanoutTest, SetCoverMovesFanoutEntries) {
  FanoutNet t;
  // The three old entries for pins 0 to 2 go away and one for c appears. The flag checked last is
  // also what stops a running fanin walk.
  node_set_cover(t.n, node_fanin_array_copy(&t.c, 1), 1, cover_of(1, {"0"}));
  EXPECT_EQ(fanout_text(t.a), "");
  EXPECT_EQ(fanout_text(t.b), "");
  EXPECT_EQ(fanout_text(t.c), "{n,0}");
  EXPECT_EQ(t.n->fanin_changed, 1u);
}

}  // namespace
