// Initialisation of the transition system, per-event relations, the cache
// release and reset, and the reference retake after the wholesale reset.
#include <string>
#include <vector>

#include "gatelib/gatelib.h"
#include "ts/ts_int.h"
#include "ts_system_fixture.h"

namespace {

// Adds nothing to TsTest, which puts kvn_opts back to defaults around each test and frees the kept
// systems and STGs after it.
class TsInitTest : public TsTest {};

// Returns -1 for a label without an entry, which no expected index equals, so a missing name fails
// the comparison instead of passing as index 0.
int event_name_index(ts *system, const char *text) {
  int index = -1;
  if (!st_lookup_int(system->event_names, text, &index)) return -1;
  return index;
}

TEST_F(TsInitTest, EventNamesMapEachLabelToItsLargestIndex) {
  // The instances of a+ are numbered 1 and 3 with no 2 between them, so the expected 3 can only be
  // the largest index, not the number of instances.
  const char *one_three =
      ".model t\n.inputs b\n.outputs a\n.graph\n"
      "a+/1 b+\nb+ a+/3\na+/3 b-\nb- a+/1\n.marking { <b-,a+/1> }\n.end\n";
  struct row {
    const char *text;
    bool keep;
    int a_rising;
  };
  // The first two rows read the same text and differ in keep alone: a+ ends at index 0 without it
  // and at 2 with it.
  for (const row &r : {row{kTwoText, false, 0}, row{kTwoText, true, 2}, row{one_three, true, 3}}) {
    kvn_opts.keep = r.keep;
    ts *system = build_initialized(read_and_traverse(r.text));
    // One entry per label, not per transition: one_three has the four transitions a+/1, b+, a+/3
    // and b-, but the two a+ share an entry, which leaves three.
    EXPECT_EQ(st_count(system->event_names), 3);
    EXPECT_EQ(event_name_index(system, "a+"), r.a_rising) << r.text;
    EXPECT_EQ(event_name_index(system, "b+"), 0);
    EXPECT_EQ(event_name_index(system, "b-"), 0);
  }
}

TEST_F(TsInitTest, CountsComeFromTheVariableArrays) {
  astg *stg = read_and_traverse(kC2Text);
  // Built and initialised in two steps, so that a wrong count can be planted between them; the
  // system is handed to the fixture here because ts_build is called directly.
  ts *system = ts_test_keep_system(ts_build(stg));
  system->n_signal_vars = 5;  // meaningless while not encoded
  ts_initialize(system);
  EXPECT_EQ(system->n_marking_vars, stg->n_marking_vars);
  EXPECT_EQ(system->n_state_vars, stg->n_marking_vars);
  // The planted 5 must be gone: the count is taken afresh, and a system that is not encoded has no
  // signal variables, so state and marking counts agree.
  EXPECT_EQ(system->n_signal_vars, 0);
  EXPECT_NE(system->minimal_regions, nullptr);
  EXPECT_NE(system->selfloop_regions, nullptr);
  EXPECT_EQ(system->region_table, nullptr);
  for (int e = 0; e < system->n_events; ++e) {
    EXPECT_NE(system->fwd_parts[e], nullptr);
    EXPECT_NE(system->bwd_parts[e], nullptr);
    // -1.0 marks a delay not yet computed; ts_free_event_caches and ts_reinitialize bring the
    // field back to the same value.
    EXPECT_EQ(system->events[e].delay, -1.0);
  }
  // The array carries a null after its n_events entries, so it can also be walked without the
  // count.
  EXPECT_EQ(system->fwd_parts[system->n_events], nullptr);
}

TEST_F(TsInitTest, EventRelationsGiveTheImagesOfTheFiringRelation) {
  ts *system = build_initialized(read_and_traverse(kC2Text));
  // The system is not encoded, so the marking variables are all the present variables the oracles
  // have to quantify and rename.
  const std::vector<bdd_handle> xs(system->x_vars, system->x_vars + system->n_marking_vars);
  for (bdd_handle from : {system->reachable, system->initial}) {
    for (int e = 0; e < system->n_events; ++e) {
      // BDDs are canonical within one manager, so comparing handles compares the sets: the image
      // through the event's part must be the very node the oracle gets from the full firing
      // relation.
      bdd_handle image = tr_image(mgr, system->fwd_parts[e], from);
      bdd_handle expected = oracle_image(mgr, system->firing[e], from, xs);
      EXPECT_EQ(image, expected) << "event " << e;
      // A pre-image goes through the same tr_image, given the backward part instead of the forward
      // one.
      bdd_handle pre = tr_image(mgr, system->bwd_parts[e], from);
      bdd_handle expected_pre = oracle_preimage(mgr, system->firing[e], from, xs);
      EXPECT_EQ(pre, expected_pre) << "event " << e;
      for (bdd_handle f : {image, expected, pre, expected_pre}) bdd_free(mgr, f);
    }
  }
  // a+ moves the two tokens before it to the two places after it: its
  // forward part names those four bits only.
  int a_up = event_named(system, "a+");
  // A single disjunct means that the part is a leaf, whose own cube names the bits looked at
  // below.
  ASSERT_EQ(system->fwd_parts[a_up]->ndisj, 1);
  std::vector<bdd_handle> support;
  bdd_support_vars(mgr, system->fwd_parts[a_up]->cube, support);
  EXPECT_EQ(support.size(), 4u);
}

TEST_F(TsInitTest, RebuildingOneEventDropsTheCombinedRelations) {
  ts *system = build_initialized(read_and_traverse(kC2Text));
  // The images themselves are not wanted: the two calls make the system build and keep its
  // combined relations, and the ASSERTs below make sure there is something to drop.
  bdd_free(mgr, ts_image(system, system->reachable));
  bdd_free(mgr, ts_pre_image(system, system->reachable));
  ASSERT_NE(system->fwd_all, nullptr);
  ASSERT_NE(system->bwd_all, nullptr);
  // The combined relations cover all events, so a change to one event's parts makes them stale,
  // and both directions have to go.
  ts_build_event_relation(system, 0);
  EXPECT_EQ(system->fwd_all, nullptr);
  EXPECT_EQ(system->bwd_all, nullptr);
  EXPECT_EQ(system->input_closure, nullptr);
  EXPECT_NE(system->fwd_parts[0], nullptr);
}

// The relation and cube of every event's two parts (leaves), in order.
std::vector<bdd_handle> part_functions(ts *system) {
  // Four handles per event: forward relation, forward cube, backward relation, backward cube. They
  // are borrowed, taken without a reference, so callers only compare them and must not free them.
  std::vector<bdd_handle> functions;
  for (int e = 0; e < system->n_events; ++e) {
    for (tr_part *part : {system->fwd_parts[e], system->bwd_parts[e]}) {
      // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot stand
      // in a function that returns one.
      EXPECT_EQ(part->ndisj, 1);
      functions.push_back(part->relation);
      functions.push_back(part->cube);
    }
  }
  return functions;
}

TEST_F(TsInitTest, RebuiltPartsOfUnchangedRelationsAreThoseMadeFromScratch) {
  for (bool encoded : {false, true}) {
    ts *system = encoded ? make_encoded_c2().system : build_initialized(read_and_traverse(kC2Text));
    // This pass fills the memo and gives the reference parts; the later passes are compared with
    // it handle by handle.
    ts_reinitialize(system);
    const std::vector<bdd_handle> made = part_functions(system);
    ASSERT_NE(system->relation_memo, nullptr);
    // Rebuilt from the memo.
    ts_reinitialize(system);
    EXPECT_EQ(part_functions(system), made) << encoded;
    // From scratch, the memo gone (its references are kept for good).
    ts_forget_relation_memo(system);
    ts_reinitialize(system);
    EXPECT_EQ(part_functions(system), made) << encoded;
    // The parts and the memo's copies survive a collection.
    bdd_collect_garbage(mgr);
    ts_reinitialize(system);
    EXPECT_EQ(part_functions(system), made) << encoded;
  }
}

TEST_F(TsInitTest, PartsMadeUnderAnotherReachableSetAreNotReused) {
  ts *system = build_initialized(read_and_traverse(kC2Text));
  const std::vector<bdd_handle> xs(system->x_vars, system->x_vars + system->n_marking_vars);
  const std::vector<bdd_handle> made_full = part_functions(system);
  // Only the initial state reachable: the parts are simplified inside it,
  // and some come out otherwise.
  bdd_handle full = system->reachable;
  // The system owns one reference to its reachable set, so the replacement gets its own, while
  // `full` carries the original reference until it is put back.
  system->reachable = bdd_retain(mgr, system->initial);
  ts_reinitialize(system);
  // If the memo were looked up by the firing relation alone, the old parts would come back here
  // unchanged.
  EXPECT_NE(part_functions(system), made_full);
  for (int e = 0; e < system->n_events; ++e) {
    // Compared from the initial state only: the parts are simplified inside the reachable set, so
    // they need to agree with the firing relation there and nowhere else.
    bdd_handle image = tr_image(mgr, system->fwd_parts[e], system->initial);
    bdd_handle expected = oracle_image(mgr, system->firing[e], system->initial, xs);
    EXPECT_EQ(image, expected) << "event " << e;
    bdd_free(mgr, image);
    bdd_free(mgr, expected);
  }
  // Back to the full set, and to its parts.
  bdd_free(mgr, system->reachable);
  // Hands the reference back without a retain; the temporary set's reference was dropped just
  // before, so the count stays balanced for the release at teardown.
  system->reachable = full;
  ts_reinitialize(system);
  EXPECT_EQ(part_functions(system), made_full);
}

// A BDD with exactly one reference: a new variable AND a marking bit.
bdd_handle fresh_bdd(ts *system, const char *name) {
  // A variable made just now occurs in no earlier BDD, so the conjunction cannot be a node that
  // something else already holds. One bdd_free is then valid and a second one aborts, which the
  // cache tests use to see who released what.
  bdd_handle probe = kvn_bdd_new_var(name, 1);
  return bdd_conjunction(kvn_bdd_mgr, probe, system->x_vars[0]);
}

TEST_F(TsInitTest, FreeingEventCachesReleasesThemAndResetsTheEvent) {
  ts *system = build_initialized(read_and_traverse(kC2Text));
  ts_event &event = system->events[0];
  bdd_handle cache = fresh_bdd(system, "probe_cache");
  bdd_handle region = fresh_bdd(system, "probe_region");
  bdd_handle listed = fresh_bdd(system, "probe_listed");
  // The slot takes over the reference made by fresh_bdd and the next line adds a second for
  // another slot, so both slots must be released before the count is zero.
  event.er = cache;
  event.caches[4] = bdd_retain(mgr, cache);
  event.signal->regions[7] = region;
  event.pre_regions = lsCreate();
  // The list borrows the handle: no reference is added, so freeing the list must leave the single
  // one alone.
  lsNewEnd(event.pre_regions, listed, LS_NH);
  event.triggers = lsCreate();
  // The entry owns a nested list of arcs, so dropping the triggers involves more than destroying
  // the outer list.
  trigger_entry *entry = ALLOC(trigger_entry, 1);
  entry->input = 1;
  entry->delay = 2;
  entry->arcs = lsCreate();
  lsNewEnd(entry->arcs, ts_index_item(3), LS_NH);
  lsNewEnd(event.triggers, entry, LS_NH);
  event.delay = 4.0;
  event.ger_connected = 1;

  ts_free_event_caches(system, 0);
  EXPECT_EQ(event.er, nullptr);
  EXPECT_EQ(event.caches[4], nullptr);
  EXPECT_EQ(event.signal->regions[7], nullptr);
  EXPECT_EQ(event.pre_regions, nullptr);
  EXPECT_EQ(event.triggers, nullptr);
  EXPECT_EQ(event.delay, -1.0);
  EXPECT_EQ(event.ger_connected, 1);  // not a cache
  // The caches lost their references; the listed set kept its own.
  bdd_free(mgr, listed);
  // A death test runs its statement in a child process, so the abort leaves this process and its
  // manager usable. Dying here shows that the count was already zero.
  EXPECT_DEATH(bdd_free(mgr, cache), "attempt to free node with zero references");
  EXPECT_DEATH(bdd_free(mgr, region), "attempt to free node with zero references");
}

TEST_F(TsInitTest, ResetEventCachesForgetsWithoutReleasing) {
  ts *system = build_initialized(read_and_traverse(kC2Text));
  bdd_handle cache = fresh_bdd(system, "probe_kept");
  // Two slots share a handle that has one reference. If the reset released even one slot, the
  // count would fall to zero and the bdd_free at the end would abort.
  system->events[1].sr = cache;
  system->events[1].signal->regions[0] = cache;
  ts_event *event = ts_reset_event_caches(system, 1);
  EXPECT_EQ(event, &system->events[1]);
  EXPECT_EQ(event->sr, nullptr);
  EXPECT_EQ(event->signal->regions[0], nullptr);
  bdd_free(mgr, cache);  // still ours: one reference left
}

TEST_F(TsInitTest, RetainAfterResetKeepsTheCoreAndForgetsTheRest) {
  astg *stg = read_and_traverse(kC2Text);
  ts *system = build_initialized(stg);
  bdd_free(mgr, ts_image(system, system->reachable));
  for (int e = 0; e < system->n_events; ++e) {
    system->events[e].er = tr_image(mgr, system->bwd_parts[e], system->reachable);
    system->events[e].caches[10] = bdd_retain(mgr, system->reachable);
  }
  astg_signal *a = system->events[0].signal;
  a->regions[17] = bdd_retain(mgr, system->initial);
  system->csc_conflicts = bdd_retain(mgr, system->initial);
  system->events[2].delay = 2.5;
  // Delay and triggers hold no BDD, so they are set to tell the fields that survive the retake
  // from those that are forgotten.
  system->events[2].triggers = lsCreate();

  // The reset wipes every reference count, so the core must be retaken before a collection can
  // run. The remaining pointers are only nulled: a bdd_free on them would hit a zero count.
  bdd_reset_refs(mgr);
  ts_retain_core_bdds(system);
  EXPECT_EQ(system->fwd_all, nullptr);
  EXPECT_EQ(system->bwd_all, nullptr);
  EXPECT_EQ(system->csc_conflicts, nullptr);
  for (int e = 0; e < system->n_events; ++e) {
    EXPECT_EQ(system->fwd_parts[e], nullptr);
    EXPECT_EQ(system->bwd_parts[e], nullptr);
    EXPECT_EQ(system->events[e].er, nullptr);
    EXPECT_EQ(system->events[e].caches[10], nullptr);
  }
  for (bdd_handle region : a->regions) EXPECT_EQ(region, nullptr);
  EXPECT_EQ(system->events[2].delay, 2.5);
  EXPECT_NE(system->events[2].triggers, nullptr);

  // What was retaken survives a collection.
  bdd_collect_garbage(mgr);
  EXPECT_EQ(count_states(system, system->reachable), 8.0);
  EXPECT_EQ(count_states(system, system->initial), 1.0);
  EXPECT_EQ(count_pairs(system, system->firing[event_named(system, "b+")]), 2.0);

  kvn_bdd_reorder(mgr, 1);
  // The event parts have been null since the retake, so the images below need this rebuild first;
  // it also clears the delay and triggers that the retake had left.
  ts_reinitialize(system);
  EXPECT_EQ(system->events[2].delay, -1.0);
  EXPECT_EQ(system->events[2].triggers, nullptr);
  // Every reachable state also has a reachable predecessor in this cyclic net, so the image of the
  // whole set is the set itself.
  bdd_handle image = ts_image(system, system->reachable);
  EXPECT_EQ(image, system->reachable);
  bdd_free(mgr, image);
  image = ts_image(system, bdd_const_zero(mgr));
  EXPECT_EQ(image, bdd_const_zero(mgr));
  bdd_free(mgr, image);
  // One successor but two predecessors: the differing counts would expose forward and backward
  // relations that had been exchanged.
  EXPECT_EQ(count_and_free(system, ts_image(system, system->initial)), 1.0);
  EXPECT_EQ(count_and_free(system, ts_pre_image(system, system->initial)), 2.0);  // E1 and E2
}

TEST_F(TsInitTest, RetainUnderDecompositionKeepsTheGateLibrary) {
  astg *stg = read_and_traverse(kC2Text);
  ts *system = build_initialized(stg);
  // Any library left by earlier code goes first, so that the gates looked up below are built over
  // this manager's auxiliary variables.
  gatelib_free();
  gatelib_new(mgr, kvn_bdd_aux_vars);
  kvn_create_internal_library(nullptr);
  kvn_opt_decompose = 1;
  bdd_reset_refs(mgr);
  ts_retain_core_bdds(system);
  // Put back at once, because the ASSERT further down can leave the test early and the fixture's
  // teardown resets kvn_opts, not this separate flag.
  kvn_opt_decompose = 0;
  bdd_collect_garbage(mgr);
  // Built anew after the collection, so the lookup succeeds only if the gate's own function
  // outlived it.
  bdd_handle nand = bdd_negated_conjunction(mgr, kvn_bdd_aux_vars[1], kvn_bdd_aux_vars[2]);
  library_gate *found = gatelib_best_combinational_gate(nand, 0, 0, nullptr);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->name, "nand2");
  bdd_free(mgr, nand);
  gatelib_free();  // every gate and class still holds its reference
}

TEST_F(TsInitTest, ProgressLinesFollowTheRoad) {
  astg *stg = read_and_traverse(kC2Text);
  // Raised after the STG has been read, so the captured text starts with the building of the
  // system.
  kvn_opts.debug = 1;
  testing::internal::CaptureStderr();
  ts *system = build_initialized(stg);
  bdd_reset_refs(mgr);
  ts_retain_core_bdds(system);
  kvn_bdd_reorder(mgr, 1);
  ts_reinitialize(system);
  const std::string text = testing::internal::GetCapturedStderr();
  size_t building = text.find("|>   Building the Transition System ...\n");
  size_t initializing = text.find("|>   Initializing the TS ...\n");
  size_t reinitializing = text.find("|>   Reinitializing the TS ...\n");
  // npos is the largest size_t, so without these checks a missing later line would still satisfy
  // EXPECT_LT.
  ASSERT_NE(building, std::string::npos) << text;
  ASSERT_NE(initializing, std::string::npos) << text;
  ASSERT_NE(reinitializing, std::string::npos) << text;
  EXPECT_LT(building, initializing);
  EXPECT_LT(initializing, reinitializing);
}

TEST_F(TsInitTest, SignalVariablesJoinTheRenamingsButNotTheSwaps) {
  encoded_c2 c2 = make_encoded_c2();
  ts *system = c2.system;
  EXPECT_EQ(system->n_state_vars, system->n_marking_vars + 3);
  bdd_handle ax = system->sig_x_vars[c2.a->var_index];
  bdd_handle ay = system->sig_y_vars[c2.a->var_index];
  bdd_handle az = system->sig_z_vars[c2.a->var_index];
  bdd_handle mx = system->x_vars[0];
  bdd_handle my = system->y_vars[0];
  // Substitutes under the given association and then selects the previous one again, since the
  // current association is state of the manager shared with all other code.
  auto substituted = [&](int assoc, bdd_handle f) {
    int previous = bdd_assoc(mgr, assoc);
    bdd_handle result = bdd_substitute_assoc(mgr, f);
    bdd_assoc(mgr, previous);
    bdd_free(mgr, result);  // variables are permanent: the handle stays valid
    return result;
  };
  EXPECT_EQ(substituted(system->assoc_x_to_y, ax), ay);
  EXPECT_EQ(substituted(system->assoc_y_to_x, ay), ax);
  EXPECT_EQ(substituted(system->assoc_z_to_x, az), ax);
  // The swap leaves a signal variable where it is, while a marking bit goes both ways, x to y and
  // y to x.
  EXPECT_EQ(substituted(system->assoc_swap_xy, ax), ax);
  EXPECT_EQ(substituted(system->assoc_swap_xy, mx), my);
  EXPECT_EQ(substituted(system->assoc_swap_xy, my), mx);
  // The encoded relations change the signal of their own event only.
  int b_up = event_named(system, "b+");
  std::vector<bdd_handle> support;
  bdd_support_vars(mgr, system->fwd_parts[b_up]->cube, support);
  // Counts how many of the three signals' present variables the cube of b+ names: one, its own
  // signal, although the encoding has three.
  int signal_vars = 0;
  for (bdd_handle v : support)
    for (int k = 0; k < 3; ++k) signal_vars += (v == system->sig_x_vars[k]);
  EXPECT_EQ(signal_vars, 1);
}

}  // namespace
