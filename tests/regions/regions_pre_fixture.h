// Shared fixture of the tests of excitation closure, label splitting,
// unique choice and pre-region generation: small STGs read through the
// real reader, traversed, built into an initialised ts; states found by the
// events that enable or reach them; the firing pairs of an event counted.
#pragma once

#include <string>
#include <vector>

#include "regions/regions.h"
#include "ts/ts_system_fixture.h"

// s0 -a-> s1 -b-> s2 -a-> s3 -b-> s0 (a+/1, b+/1, a+/2, b+/2 on one cycle).
inline const char *kRingText =
    ".model ring\n.outputs a b\n.graph\n"
    "p0 a+/1\na+/1 p1\np1 b+/1\nb+/1 p2\np2 a+/2\na+/2 p3\np3 b+/2\nb+/2 p0\n"
    ".marking { p0 }\n.end\n";
// s0 -a-> s1 -a-> s2 -b-> s0.
inline const char *kSplitText =
    ".model split\n.outputs a b\n.graph\n"
    "p0 a+/1\na+/1 p1\np1 a+/2\na+/2 p2\np2 b+\nb+ p0\n"
    ".marking { p0 }\n.end\n";
// s0 -a-> s0, s0 -b+-> s1 -b--> s0.
inline const char *kSelfLoopText =
    ".model sl\n.outputs a b\n.graph\n"
    "p0 a+ b+\na+ p0\nb+ p1\np1 b-\nb- p0\n"
    ".marking { p0 }\n.end\n";
// s0 -x-> s1 -y-> s2 -x-> s3 -z-> s0.
inline const char *kXyxzText =
    ".model xyxz\n.outputs x y z\n.graph\n"
    "p0 x+/1\nx+/1 p1\np1 y+\ny+ p2\np2 x+/2\nx+/2 p3\np3 z+\nz+ p0\n"
    ".marking { p0 }\n.end\n";
// s0 -x-> s1 -x-> s2 -x-> s3 -y-> s4 -z-> s0.
inline const char *kXxxyzText =
    ".model xxxyz\n.outputs x y z\n.graph\n"
    "p0 x+/1\nx+/1 p1\np1 x+/2\nx+/2 p2\np2 x+/3\nx+/3 p3\np3 y+\ny+ p4\np4 z+\nz+ p0\n"
    ".marking { p0 }\n.end\n";
// s0 -a-> s1 -a-> s0: a is enabled everywhere.
inline const char *kAlwaysText =
    ".model always\n.outputs a\n.graph\n"
    "p0 a+/1\na+/1 p1\np1 a+/2\na+/2 p0\n"
    ".marking { p0 }\n.end\n";

class RegionsTest : public TsTest {
 protected:
  ts *build(const char *text) {
    stg = read_and_traverse(text);
    system = build_initialized(stg);
    return system;
  }
  int event(const std::string &label) {
    int e = event_named(system, label);
    EXPECT_GE(e, 0) << label;
    return e;
  }
  bdd_handle er(const std::string &label) { return ts_event_er(system, event(label)); }
  bdd_handle sr(const std::string &label) { return ts_event_sr(system, event(label)); }
  // A new reference on f OR g.
  bdd_handle unite(bdd_handle f, bdd_handle g) { return bdd_disjunction(mgr, f, g); }
  // Firing pairs of an event.
  double pairs(int e) { return count_pairs(system, system->firing[e]); }
  double states(bdd_handle f) { return count_states(system, f); }
  // An own reference kept until the end of the test.
  bdd_handle keep(bdd_handle f) {
    kept.push_back(f);
    return f;
  }
  void TearDown() override {
    for (bdd_handle f : kept) bdd_free(mgr, f);
    TsTest::TearDown();
  }
  astg *stg = nullptr;
  ts *system = nullptr;
  std::vector<bdd_handle> kept;
};
