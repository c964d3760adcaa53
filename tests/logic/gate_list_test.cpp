// Gate solutions per signal: collection with output-inverter variants, the
// log listing byte for byte (buffer, AND gate, headers, CSC conflicts,
// -selckt), the printer, the dominance rules of the pruning, the best
// next-state function, and pair-list inclusion.
#include "logic_fixture.h"

namespace {

// Tests for computing, listing and printing gates share this fixture. Most of them encode a small
// specification, fill the signals' gate lists and compare the log text or the lists left behind.
// The log stream is a global, so each test's teardown has to put it back.
class GateListTest : public LogicTest {
 protected:
  void TearDown() override {
    // Standard output may stand in as the log, and closing it would silence the rest of the test
    // program. Clearing the pointer afterwards keeps the next test from writing to a closed
    // stream.
    if (kvn_log_file != nullptr && kvn_log_file != stdout) std::fclose(kvn_log_file);
    kvn_log_file = nullptr;
    LogicTest::TearDown();
  }

  // The gate flow's per-signal steps and the listing; returns the log.
  std::string listed(ts *system) {
    // The gates are computed inside the callback because that step can itself write to the log:
    // the CSC warning expected further down comes from it, ahead of the signal's header. Inputs
    // are skipped since the environment drives them.
    return listed_log(system, nullptr, [system] {
      for (astg_signal *signal : items_of<astg_signal *>(system->signals))
        if (signal->type != ASTG_INPUT) gates_of(system, signal);
    });
  }

  // Lets an expected text borrow the printer's own spelling of a function, so a test need not fix
  // the order of the terms in a sum such as the complement of a b.
  std::string sop(bdd_handle f) {
    return written([f](FILE *stream) { bdd_print_sop(stream, f); });
  }
};

TEST_F(GateListTest, BufferKeepsThePlainGateOnly) {
  ts *system = encoded_ts(kBufText);
  EXPECT_EQ(listed(system),
            "======================\n"
            "# Gates for signal b #\n"
            "======================\n"
            "\n"
            "b = a\n"
            "  > triggers(SET):     a+ -> b+\n"
            "  > triggers(RESET):   a- -> b-\n"
            "  > 2 transistors (1 n, 1 p) + 1 inverters\n"
            "  > Estimated delay: rising = 19.33, falling = 16.00\n"
            "  > Speed independent (no timing assumptions)\n"
            "\n");
  // Counted after the listing, so the signal's list itself has shrunk to one gate and not merely
  // the printed text.
  EXPECT_EQ(lsLength(signal_named(system, "b")->gate_solutions), 1);
}

TEST_F(GateListTest, FanoutOfOneChangesTheBufferDelays) {
  // Has to be set before the listing, which computes the delays as it goes. With this entry at 1.0
  // the buffer's 19.33 and 16.00 both become 11.00.
  kvn_opts.gcmodel[4] = 1.0;
  EXPECT_NE(listed(encoded_ts(kBufText)).find("  > Estimated delay: rising = 11.00, falling = 11.00\n"),
            std::string::npos);
}

// Weights are 4 + 2 x 1 = 6 for the inverted gate and 4 + 2 x 2 = 8 for the plain one. The larger
// printed delays, 24.71 and 36.62, differ by a factor of about 1.48, under the 1.5 at which the
// slower gate would go regardless. The inverted gate's triggers look crossed because its set
// function raises c' and so lowers c: SET lists a- -> c-, RESET lists b+ -> c+.
TEST_F(GateListTest, AndGateKeepsBothPolarities) {
  ts *system = encoded_ts(kAndText);
  bdd_handle a = signal_var(system, signal_named(system, "a"));
  bdd_handle b = signal_var(system, signal_named(system, "b"));
  // Ranked by weight + 2 x inverters (6 before 8); the plain gate survives
  // the inverted one as its complex-gate pair, and the inverted one the
  // plain gate by its shorter delay. Both delays end on exact ties (36.625,
  // 16.625), printed to the even hundredth.
  EXPECT_EQ(listed(system),
            "======================\n"
            "# Gates for signal c #\n"
            "======================\n"
            "\n"
            "c' = " + sop(NOT(AND(a, b))) + "\n"
            "[c] = c'        (output inverter)\n"
            "  > triggers(SET):     a- -> c-\n"
            "  > triggers(RESET):   b+ -> c+\n"
            "  > 4 transistors (2 n, 2 p) + 1 inverters\n"
            "  > Estimated delay: rising = 24.71, falling = 16.62\n"
            "  > Speed independent (no timing assumptions)\n"
            "\n"
            "c = a b\n"
            "  > triggers(SET):     b+ -> c+\n"
            "  > triggers(RESET):   a- -> c-\n"
            "  > 4 transistors (2 n, 2 p) + 2 inverters\n"
            "  > Estimated delay: rising = 36.62, falling = 16.25\n"
            "  > Speed independent (no timing assumptions)\n"
            "\n");
}

TEST_F(GateListTest, HeaderGrowsWithTheNameAndSelectionNumbersSolutions) {
  std::string text = kBufText;
  // Renames the signal throughout the text; the search resumes 3 characters on, past the inserted
  // name. It relies on keywords such as .inputs, .graph and .marking having no b in them.
  for (size_t at = text.find('b'); at != std::string::npos; at = text.find('b', at + 3)) text.replace(at, 1, "ack");
  kvn_opts.selckt = true;
  std::string log = listed(encoded_ts(text));
  // The rule is as wide as the title line: 21 fixed characters plus the name, so 22 for b and 24
  // for ack.
  const std::string rule(24, '=');
  const std::string head = rule + "\n# Gates for signal ack #\n" + rule + "\n\n[Solution 1]\n";
  // Just the start of the log is compared, as the number line [Solution 1] is what -selckt adds;
  // the gate itself is looked up separately below.
  EXPECT_EQ(log.substr(0, head.size()), head);
  EXPECT_NE(log.find("ack = a\n"), std::string::npos);
}

TEST_F(GateListTest, LogOnStandardOutputIsFlushedNotClosed) {
  ts *system = encoded_ts(kBufText);
  // Done before the capture starts, so the captured text begins with the listing's first rule.
  gates_of(system, signal_named(system, "b"));
  kvn_opts.log_stdout = true;
  kvn_log_file = stdout;
  testing::internal::CaptureStdout();
  syn_list_solutions(system, nullptr);
  // This write would be lost if the listing had closed the stream, and it must come out after the
  // listing's text for the last check to hold.
  std::fputs("still open\n", stdout);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(kvn_log_file, stdout);
  kvn_log_file = nullptr;
  // 22 equals signs and the newline make 23 characters; the closing text is 11 with its newline.
  EXPECT_EQ(out.substr(0, 23), "======================\n");
  EXPECT_EQ(out.substr(out.size() - 11), "still open\n");
}

TEST_F(GateListTest, LogThatCannotBeReopenedIsFatal) {
  ts *system = encoded_ts(kBufText);
  // Opening a file for append creates a missing file but not a missing folder, so this name is
  // sure to fail.
  const std::string name = testing::TempDir() + "no_such_folder/kolvane.log";
  kvn_opts.log_name = name;
  // The death test runs the block in a child process, so the log pointer set in it does not reach
  // this process or its teardown. The temporary file plays the log that is open when the listing
  // starts; the listing then has to open the log again by name.
  EXPECT_EXIT(
      {
        kvn_log_file = std::tmpfile();
        syn_list_solutions(system, nullptr);
      },
      testing::ExitedWithCode(1), "^\\*\\*\\* FATAL ERROR: when appening to the log file " + name + "\n$");
}

TEST_F(GateListTest, SignalWithCscConflictsGetsNoGates) {
  // Input a pulses twice for each pulse of b, so codes repeat. Written as ab, the run is 00, 10,
  // 11, 01, 11, 10, 00. Code 11 occurs once with b stable and once with b- enabled, and 10 once
  // with b+ enabled and once with b stable, so no function of a and b alone can give b's next
  // value.
  ts *system = encoded_ts(
      ".model conflict\n.inputs a\n.outputs b\n.graph\n"
      "a+/1 b+\nb+ a-/1\na-/1 a+/2\na+/2 b-\nb- a-/2\na-/2 a+/1\n"
      ".marking {<a-/2,a+/1>}\n.end\n");
  // The header is still printed for a signal without gates, with nothing under it. The warning
  // precedes it because it is written while the gates are being computed.
  EXPECT_EQ(listed(system),
            ">>> Warning: signal b has CSC conflicts.\n"
            "    (no speed-independent implementation generated)\n"
            "\n"
            "======================\n"
            "# Gates for signal b #\n"
            "======================\n"
            "\n");
  // With no gate to choose from there is no next-state function either, and the caller gets null.
  EXPECT_EQ(syn_gates_for_signal_ext(system, signal_named(system, "b"), 0), nullptr);

  // The timed pass does not test for conflicts: it warns about nothing.
  kvn_opts.topt = true;
  // The list left by the first pass is freed together with its entries before the signal is filled
  // again.
  lsDestroy(signal_named(system, "b")->gate_solutions, gate_solution_free);
  std::vector<gate_solution *> timed = gates_of(system, signal_named(system, "b"));
  EXPECT_FALSE(timed.empty());
  EXPECT_EQ(listed_log(system, nullptr).find(">>> Warning"), std::string::npos);
}

TEST_F(GateListTest, EverySolutionComesWithItsInverterVariant) {
  ts *system = encoded_ts(kCelemText);
  astg_signal *c = signal_named(system, "c");
  std::vector<gate_solution *> solutions = gates_of(system, c);
  ASSERT_EQ(solutions.size(), 2u);
  // Without the gc option the C-element is built as a complex gate with feedback, so neither
  // solution has a memory element.
  for (gate_solution *s : solutions) EXPECT_EQ(s->memory, 0);
  // The order of the two solutions is left open; the inverter flag tells them apart.
  gate_solution *plain = solutions[0]->output_inverter ? solutions[1] : solutions[0];
  gate_solution *variant = solutions[0]->output_inverter ? solutions[0] : solutions[1];
  EXPECT_EQ(variant->output_inverter, 1);
  // An inverter at the output exchanges the roles of set and reset. Handles can be compared
  // directly because a BDD is canonical: equal functions share one node.
  EXPECT_EQ(variant->set, plain->reset);
  EXPECT_EQ(variant->reset, plain->set);
  // A second pass adds nothing new.
  syn_gates_for_signal(system, c, 0);
  // The second call finds both gates already in the list and leaves the count at two, so repeated
  // passes do not pile up duplicates.
  EXPECT_EQ(lsLength(c->gate_solutions), 2);
}

TEST_F(GateListTest, BestNextStateFunction) {
  struct {
    const char *text;
    const char *signal;
    // A function of the system rather than a handle, because the BDD variables exist only once the
    // specification has been encoded.
    std::function<bdd_handle(ts *)> expected;
  } cases[] = {
      {kBufText, "b", [](ts *s) { return signal_var(s, signal_named(s, "a")); }},
      // The best AND gate has an output inverter: its reset function a b
      // raises c.
      {kAndText, "c",
       [this](ts *s) { return AND(signal_var(s, signal_named(s, "a")), signal_var(s, signal_named(s, "b"))); }},
  };
  for (auto &item : cases) {
    ts *system = encoded_ts(item.text);
    astg_signal *signal = signal_named(system, item.signal);
    bdd_handle next = hold(syn_gates_for_signal_ext(system, signal, 0));
    EXPECT_EQ(next, item.expected(system)) << item.text;
    // The solutions worked out on the way to the answer are not left on the signal, which had no
    // list before the call.
    EXPECT_EQ(signal->gate_solutions, nullptr);
  }
}

TEST_F(GateListTest, PrintsMemoryElementsAndSeveralTriggers) {
  ts *system = encoded_ts(kCelemText);
  astg_signal *c = signal_named(system, "c");
  bdd_handle a = signal_var(system, signal_named(system, "a"));
  bdd_handle b = signal_var(system, signal_named(system, "b"));
  // With the inverter flag at 1 the set function a' b' drives c', so c falls when both inputs are
  // low and rises on a b.
  gate_solution *s = gate_solution_new(system, c, AND(NOT(a), NOT(b)), AND(a, b), 1);
  // Fills in the triggers, transistor counts and delays that the printer reads.
  gate_solution_evaluate(system, s, nullptr);
  // Neither a' b' nor a b contains c, so the flag is raised by hand to bring out the warning.
  s->self_dependent = 1;
  // Triggers are printed in event order, which depends on how the events were numbered; the
  // expected text follows that order instead of assuming one.
  const bool a_first = event_named(system, "a+") < event_named(system, "b+");
  const std::string rising = a_first ? "(a+,b+)" : "(b+,a+)";
  const std::string falling = event_named(system, "a-") < event_named(system, "b-") ? "(a-,b-)" : "(b-,a-)";
  // With the inverter, c+ is driven by the reset function a b.
  EXPECT_EQ(written([s](FILE *stream) { syn_print_gate(stream, s); }),
            "SET(c')   = a' b'\n"
            "RESET(c') = a b\n"
            "[c] = c'        (output inverter)\n"
            "*** Warning: gate with self-dependencies\n"
            "(a pair of inverters probably needed for the feedback)\n"
            "  > triggers(SET):     " + falling + " -> c-\n"
            "  > triggers(RESET):   " + rising + " -> c+\n"
            "  > 4 transistors (2 n, 2 p) + 1 inverters\n" +
            written([s](FILE *stream) {
              // Taken from the solution's own fields, so this test checks the layout of the line
              // and stays valid if the delay model changes.
              std::fprintf(stream, "  > Estimated delay: rising = %.2f, falling = %.2f\n", s->rise_delay, s->fall_delay);
            }));
  // Each part of the print has its own condition: zero transistors drop the transistor line, a
  // zero delay drops the delay line, and an empty trigger list drops its SET line.
  s->transistors = 0;
  s->max_delay = 0.0;
  lsDestroy(s->set_triggers, syn_free_trigger_entry);
  // A fresh empty list replaces the destroyed one, so the printer and the final free still find a
  // valid list.
  s->set_triggers = lsCreate();
  s->output_inverter = 0;
  s->self_dependent = 0;
  // The reset triggers still end in c+ though the inverter is gone, because they were worked out
  // while it was set and are stored with the solution.
  EXPECT_EQ(written([s](FILE *stream) { syn_print_gate(stream, s); }),
            "SET(c)   = a' b'\n"
            "RESET(c) = a b\n"
            "  > triggers(RESET):   " + rising + " -> c+\n");
  // No signal's list holds this gate, so the test frees it.
  gate_solution_free(s);
}

// ---------------------------------------------------------------- pruning

class PruneTest : public GateListTest {
 protected:
  void SetUp() override {
    GateListTest::SetUp();
    system = encoded_ts(kBufText);
    signal = signal_named(system, "b");
    a = signal_var(system, signal_named(system, "a"));
  }
  // A complex gate (or, with `memory`, a C-element) with the given fields.
  gate_solution *make(int transistors, double delay, bool memory = false, int inverter = 0) {
    gate_solution *s = gate_solution_new(system, signal, a, memory ? AND(NOT(a), signal_var(system, signal)) : nullptr,
                                         inverter);
    s->transistors = transistors;
    s->p_transistors = transistors / 2;
    s->max_delay = delay;
    made.push_back(s);
    return s;
  }
  void TearDown() override {
    // Solutions refer to BDD functions of the system, so they are freed before the base teardown.
    for (gate_solution *s : made) gate_solution_free(s);
    GateListTest::TearDown();
  }
  ts *system = nullptr;
  astg_signal *signal = nullptr;
  bdd_handle a = nullptr;
  std::vector<gate_solution *> made;
};

// Events are read two at a time as pairs. A lone negative number stands for no list at all (null),
// which the rules treat differently from the empty list that {} gives.
void set_pairs(lsList *slot, std::vector<int> events) {
  // The items are numbers stored as keys, so there is nothing to free for each of them.
  if (*slot != nullptr) lsDestroy(*slot, nullptr);
  if (events.size() == 1 && events[0] < 0) {
    *slot = nullptr;
    return;
  }
  *slot = lsCreate();
  for (int e : events) lsNewEnd(*slot, st_int_key(e), LS_NH);
}

// Each case asks whether s stays when r is set against it. For two equal gates it does not, so a
// case that expects true needs one feature that saves s. A complex gate stays beside a memory
// element ranked before it even at 100 times the delay, so that rule outranks the delay limit.
TEST_F(PruneTest, DominanceRules) {
  struct {
    const char *what;
    // Gives r first and s second. The order matters, as the rules are not symmetric. Building the
    // pair on demand creates the solutions only when their case is reached.
    std::function<std::pair<gate_solution *, gate_solution *>()> make_pair;
    bool stays;
  } cases[] = {
      {"equal in everything", [&] { return std::make_pair(make(4, 10), make(4, 10)); }, false},
      {"memory element ranked after a complex gate",
       [&] { return std::make_pair(make(10, 1, true), make(12, 100)); }, true},
      {"more than 1.5 times the transistors, fewer assumptions",
       [&] {
         // 7 exceeds 1.5 x 4 = 6, so s goes although r has a pair that s lacks, which at equal
         // size would have saved it.
         gate_solution *r = make(4, 10), *s = make(7, 10);
         set_pairs(&r->conc_assumptions, {1, 2});
         return std::make_pair(r, s);
       },
       false},
      {"more than 1.5 times the delay", [&] { return std::make_pair(make(4, 10), make(4, 15.5)); }, false},
      {"r more than 1.1 times slower", [&] { return std::make_pair(make(4, 11.5), make(4, 10)); }, true},
      {"r self-dependent",
       [&] {
         gate_solution *r = make(4, 10);
         r->self_dependent = 1;
         return std::make_pair(r, make(4, 10));
       },
       true},
      {"an assumption list of none",
       [&] {
         gate_solution *s = make(4, 10);
         // A null list on s saves it although all the other figures match, unlike the equal pair
         // in the first case.
         set_pairs(&s->conc_reductions, {-1});
         return std::make_pair(make(4, 10), s);
       },
       true},
      {"r's pairs not among s's",
       [&] {
         gate_solution *r = make(4, 10), *s = make(4, 10);
         // Pairs are ordered: (1, 2) is not found among s's (2, 1), so r assumes something s does
         // not and cannot replace it.
         set_pairs(&r->early_enabling, {1, 2});
         set_pairs(&s->early_enabling, {2, 1});
         return std::make_pair(r, s);
       },
       true},
      {"r's pairs among s's",
       [&] {
         gate_solution *r = make(4, 10), *s = make(4, 10);
         set_pairs(&r->early_enabling, {1, 2});
         // Here s holds (0, 3) and (1, 2), so r needs no pair beyond s's and s brings no gain for
         // its extra one.
         set_pairs(&s->early_enabling, {0, 3, 1, 2});
         return std::make_pair(r, s);
       },
       false},
      {"r has more transistors", [&] { return std::make_pair(make(5, 10), make(4, 10)); }, true},
      {"r needs more inverters",
       [&] {
         gate_solution *r = make(4, 10);
         r->inverters = 1;
         return std::make_pair(r, make(4, 10));
       },
       true},
      {"r has more p transistors",
       [&] {
         gate_solution *r = make(4, 10);
         r->p_transistors = 3;
         return std::make_pair(r, make(4, 10));
       },
       true},
      {"the complex-gate pair of an inverted gate",
       [&] {
         gate_solution *r = make(4, 10, false, 1);
         // Built from r's functions swapped, with the same figures as make(4, 10). On those
         // figures alone it would be removed; being the plain counterpart of the inverted r keeps
         // it.
         gate_solution *s = gate_solution_new(system, signal, r->reset, r->set, 0);
         s->transistors = 4;
         s->p_transistors = 2;
         s->max_delay = 10;
         made.push_back(s);
         return std::make_pair(r, s);
       },
       true},
  };
  for (auto &item : cases) {
    auto [r, s] = item.make_pair();
    EXPECT_EQ(syn_solution_survives(r, s), item.stays) << item.what;
  }
}

TEST_F(PruneTest, EachSolutionPrunesTheOthersOnceAndTheOrderStays) {
  // On slow's turn 12 is above 1.1 x 10 = 11, and 7 is above 1.5 x 4 = 6. On fast's turn 12 is
  // below 1.5 x 10 = 15, so slow can be saved by the p transistors, 3 against 2.
  gate_solution *slow = make(4, 12), *fast = make(4, 10), *big = make(7, 10);
  fast->p_transistors = 3;
  lsList list = lsCreate();
  for (gate_solution *s : {slow, fast, big}) lsNewEnd(list, s, LS_NH);
  // Must happen before the pruning: it frees what it removes, and the teardown would free those
  // solutions again.
  made.clear();  // the list owns them now
  syn_prune_solutions(list);
  // slow keeps fast (being more than 1.1 times slower) and removes big
  // (1.75 times its transistors); fast keeps slow (having more p
  // transistors).
  EXPECT_EQ(items_of<gate_solution *>(list), (std::vector<gate_solution *>{slow, fast}));
  lsDestroy(list, gate_solution_free);

  // Without its extra p transistor fast removes slow.
  slow = make(4, 12);
  // On its turn fast removes an entry that stands before it, so a solution is compared with
  // earlier ones as well as later ones.
  fast = make(4, 10);
  list = lsCreate();
  for (gate_solution *s : {slow, fast}) lsNewEnd(list, s, LS_NH);
  made.clear();
  syn_prune_solutions(list);
  EXPECT_EQ(items_of<gate_solution *>(list), (std::vector<gate_solution *>{fast}));
  lsDestroy(list, gate_solution_free);

  // A solution equals itself in everything and would lose by the rules, so it must not be compared
  // with itself; even a poor gate stays when it is the only one.
  gate_solution *alone = make(40, 100);
  list = lsCreate();
  lsNewEnd(list, alone, LS_NH);
  made.clear();
  syn_prune_solutions(list);
  EXPECT_EQ(items_of<gate_solution *>(list), (std::vector<gate_solution *>{alone}));
  lsDestroy(list, gate_solution_free);
}

TEST(PairList, InclusionTakesItemsTwoAtATime) {
  auto list = [](std::vector<int> events) {
    lsList out = lsCreate();
    for (int e : events) lsNewEnd(out, st_int_key(e), LS_NH);
    return out;
  };
  // An empty first list is included in anything, even in another empty one. Every pair has to be
  // found: in the last case (3, 4) is present but (1, 2) is not, so the answer is 0.
  struct {
    std::vector<int> first, second;
    int included;
  } cases[] = {
      {{}, {}, 1},
      {{}, {1, 2}, 1},
      {{1, 2}, {3, 1, 2, 4}, 0},  // (1, 2) straddles two pairs
      {{1, 2}, {3, 4, 1, 2}, 1},
      {{1, 2, 3, 4}, {3, 4}, 0},
  };
  for (auto &item : cases) {
    lsList first = list(item.first), second = list(item.second);
    EXPECT_EQ(pair_list_included(first, second), item.included);
    lsDestroy(first, nullptr);
    lsDestroy(second, nullptr);
  }
}

}  // namespace
