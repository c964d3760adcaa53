// State-machine encoding and the program text of -codegen.
#include <gtest/gtest.h>

#include "synthesis_fixture.h"

namespace {

// Runs small STGs through region generation, the irredundant cover and the net writer, then
// compares the program text that codegen_write prints with the text expected. Two tests go below
// that level and check the encoding itself. The options are global and are read along the way, so
// they must be set before covered(), whose result is what code() prints from.
class CodegenTest : public TsTest {
 protected:
  void SetUp() override {
    TsTest::SetUp();
    // One test expects a place called p0, so name numbering left by an earlier test must not carry
    // over.
    pn_reset_place_names();
    kvn_opts.codegen = kvn_opts.sm = kvn_opts.all = kvn_opts.min = true;
  }
  // The road of the driver under -codegen, up to and including the net.
  ts *covered(const std::string &text) {
    ts *system = regions_of(text);
    // Self-loops are removed on both sides of the irredundant step, so the net writer works on a
    // cover cleaned after its last change.
    regions_remove_selfloops(system);
    regions_irredundant(system);
    regions_remove_selfloops(system);
    // The net text is dropped; the writer runs because the driver writes the net before the code.
    written([&](FILE *f) { kvn_write_pn(f, system); });
    return system;
  }
  std::string code(ts *system) {
    return written([&](FILE *f) { codegen_write(f, system); });
  }
};

// Codes follow the token from the marked place <b-,a+>, which gets 0. Each event leads to the next
// code, and b- closes the ring from state3 to state0. With one machine, the list of integer
// variables stays empty.
TEST_F(CodegenTest, HandshakeIsOneMachineNumberedAlongItsChain) {
  ts *system = covered(kHsText);
  EXPECT_EQ(code(system),
            "State Machines:\n"
            "   SM0: <b-,a+>=0 <a+,b+>=1 <b+,a->=2 <a-,b->=3\n\n"
            "Integer variables (initial value, max value):\n\n"
            "States: state0 state1 state2 state3\n"
            "Initial state: state0\n\n"
            "CODE:\n\n"
            "state0:\n    Event a+, Goto state1\n\n"
            "state1:\n    Event b+, Goto state2\n\n"
            "state2:\n    Event a-, Goto state3\n\n"
            "state3:\n    Event b-, Goto state0\n\n");
}

TEST_F(CodegenTest, SecondMachineBecomesAnIntegerVariable) {
  ts *system = covered(kParallelText);
  std::string text = code(system);
  // Which cycle comes first follows the table order; name the two.
  const bool a_first = text.find("   SM0: <a-,a+>") != std::string::npos;
  // x is the signal whose cycle became SM0 and supplies the state labels; y is the one kept in the
  // variable SM1.
  const std::string x = a_first ? "a" : "b", y = a_first ? "b" : "a";
  auto line = [](const std::string &s, const char *sign, const std::string &rest) {
    return "    Event " + s + sign + ", " + rest + "\n";
  };
  // Builds lines for both signals in the order a, b. An event of x that is not enabled gets an
  // empty tail, so its line ends in ", " and block() can drop it: with x = a and state 0, that is
  // the line of a-.
  auto events = [&](int state) {
    std::string out;
    for (const std::string &s : {std::string("a"), std::string("b")}) {
      if (s == x) {
        out += line(s, "+", state == 0 ? "Goto state1" : "");
        out += line(s, "-", state == 1 ? "Goto state0" : "");
      } else {
        // An event of y leaves SM0 where it is, so it goes back to the same state and only tests
        // and changes SM1.
        out += line(s, "+", "Test SM1=0, Assign SM1++(=1), Goto state" + std::to_string(state));
        out += line(s, "-", "Test SM1=1, Assign SM1--(=0), Goto state" + std::to_string(state));
      }
    }
    return out;
  };
  // Events of SM0 appear only in the block where they are enabled.
  auto block = [&](int state) {
    std::string all = events(state), kept;
    size_t at = 0;
    while (at < all.size()) {
      size_t end = all.find('\n', at) + 1;
      std::string one = all.substr(at, end - at);
      if (one.find(", \n") == std::string::npos) kept += one;
      at = end;
    }
    // The two cycles are independent, so SM1 can hold 0 or 1 in either state of SM0 and the label
    // lists both.
    return "state" + std::to_string(state) + ": SM1=0,1\n" + kept + "\n";
  };
  EXPECT_EQ(text, "State Machines:\n"
                  "   SM0: <" + x + "-," + x + "+>=0 <" + x + "+," + x + "->=1\n"
                  "   SM1: <" + y + "-," + y + "+>=0 <" + y + "+," + y + "->=1\n\n"
                  "Integer variables (initial value, max value): SM1 (0,1)\n\n"
                  "States: state0 state1\nInitial state: state0\n\nCODE:\n\n" +
                      block(0) + block(1));
}

TEST_F(CodegenTest, EventIntoTheDeadStateHalts) {
  // Nothing follows b+, so it has no state to go to and prints HALT.
  kvn_opts.dead = true;
  ts *system = covered(kDeadText);
  EXPECT_EQ(code(system),
            "State Machines:\n   SM0: p0=0 <a+,b+>=1\n\n"
            "Integer variables (initial value, max value):\n\n"
            "States: state0 state1\nInitial state: state0\n\nCODE:\n\n"
            "state0:\n    Event a+, Goto state1\n\n"
            "state1:\n    Event b+, HALT\n\n");
}

TEST_F(CodegenTest, EncodingSortsEachMachineByItsCodes) {
  ts *system = covered(kHsText);
  // Scramble the machine, encode again: the codes are 0..n-1 in list order.
  lsList machine;
  lsFirstItem(system->state_machines, reinterpret_cast<lsGeneric *>(&machine), LS_NH);
  region *first;
  // Moves the first region to the end of the system's own list, so the codes there read 1, 2, 3, 0
  // until sm_encode runs.
  lsDelBegin(machine, reinterpret_cast<lsGeneric *>(&first));
  lsNewEnd(machine, first, LS_NH);
  sm_encode(system);
  std::vector<int> codes;
  lsCursor gen;
  region *place;
  lsForeachItem(machine, gen, place) codes.push_back(sm_code_of(place, 0));
  EXPECT_EQ(codes, (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(CodegenTest, SharedEventsCountBothDirections) {
  sm_encode_vertex u{nullptr, nullptr, lsCreate(), lsCreate(), -1};
  sm_encode_vertex w{nullptr, nullptr, lsCreate(), lsCreate(), -1};
  const int a_up = 0, b_up = 1, b_down = 2;
  // Only a_up is shared: it leaves u and enters w, one edge forward. b_down and b_up each appear
  // in one vertex and must not count.
  lsNewEnd(u.out_events, st_int_key(a_up), LS_NH);
  lsNewEnd(u.in_events, st_int_key(b_down), LS_NH);
  lsNewEnd(w.in_events, st_int_key(a_up), LS_NH);
  lsNewEnd(w.out_events, st_int_key(b_up), LS_NH);
  int forward = -1, backward = -1;
  EXPECT_EQ(sm_encode_shared_events(&u, &w, &forward, &backward), 1);
  EXPECT_EQ(forward, 1);
  EXPECT_EQ(backward, 0);
  // Swapping the arguments swaps the two directions, while the result stays 1.
  EXPECT_EQ(sm_encode_shared_events(&w, &u, &forward, &backward), 1);
  EXPECT_EQ(forward, 0);
  EXPECT_EQ(backward, 1);
  for (lsList l : {u.in_events, u.out_events, w.in_events, w.out_events}) lsDestroy(l, nullptr);
}

}  // namespace
