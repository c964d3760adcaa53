// Timing constraints: validation of the relation lists of the ts and the
// listing of the valid ones, and the two additions of generated items.
// Validation drops, in a fixed order of steps,
// every "<|" reduction that closes a cycle of reductions, contradicts a
// "<>" item, or names events that are not concurrent or disable each
// other; every early-enabling chain link that does not trigger; every
// simultaneity item that is illegal, never enabled together, disabling or
// without effect; and the duplicates of all three lists. Dropped items are
// released with their event lists.
//
// Exports: tc_check_constraints, tc_print_valid_constraints, tc_print_pair,
// tc_print_early_enabling, tc_print_simultaneity, tc_add_conc_reduction,
// tc_add_simultaneity, tc_append_pair, tc_free_pair.
#include <algorithm>

#include "csc/csc_int.h"

namespace {

// Prunes the three relation lists of the ts in place, so that later steps see only consistent
// items without duplicates, and prints or appends such items. Nearly every check is a predicate
// handed to filter_list, which rebuilds a list from the items that pass and releases the others.
// tc_check_constraints fixes the order of the checks: cycles first, then the tests against the
// state graph, then duplicates. Flag 0 marks an item from the specification and a nonzero flag a
// generated one; the flag decides who wins a clash and, in several checks, whether a warning
// appears.
bdd_mgr *manager() { return kvn_bdd_mgr; }

void free_pair(tc_pair *pair) { FREE(pair); }

void free_event_set(tc_event_set *set) {
  if (set->others != nullptr) lsDestroy(set->others, nullptr);
  FREE(set);
}

// Keeps the items for which `keep` holds (in order) and releases the rest.
template <typename T, typename Keep, typename Release>
void filter_list(lsList list, Keep keep, Release release) {
  // The predicate runs once per item in list order, which lets callers pass one that counts
  // positions. Released items stay in the list until the refill, so a predicate must not walk that
  // list itself.
  std::vector<void *> kept;
  for (T *item : ls_items<T>(list)) {
    if (keep(item)) {
      kept.push_back(item);
    } else {
      release(item);
    }
  }
  tc_list_refill(list, kept);
}

// ---------------------------------------------------------------- steps 1-2

// Adds the edges of the "<|" items of one origin class in list order to the
// graph, dropping each item whose edge closes a cycle (its edge leaves the
// graph again).
void drop_cyclic_reductions(ts *system, g_graph *graph, const std::vector<g_vertex *> &vertices, bool automatic) {
  filter_list<tc_pair>(
      system->reduce_pairs,
      [&](tc_pair *pair) {
        // Items of the other origin class pass through untouched and add no edge in this round.
        if ((pair->flag != 0) != automatic) return true;
        g_edge *edge = g_add_edge(vertices[pair->first], vertices[pair->second]);
        // The graph was acyclic before this edge, so any cycle must run through it, and deleting
        // it restores the invariant. For 1<|2, 2<|3 and 3<|1 in that order, the third item is
        // dropped.
        if (g_is_cycle_free(graph)) return true;
        g_delete_edge(edge, nullptr);
        // Generated items vanish silently; only the loss of a specification item is worth a
        // warning.
        if (!automatic) {
          tc_warn(true, [&](FILE *stream, bool log) {
            tc_print_pair(stream, system, pair);
            std::fputs(log ? " creates cyclic assumptions (removed).\n"
                           : " creates cyclic timing assumptions (removed).\n",
                       stream);
          });
        }
        return false;
      },
      free_pair);
}

void check_cycles(ts *system) {
  g_graph *graph = g_alloc();
  std::vector<g_vertex *> vertices;
  for (int e = 0; e < system->n_events; ++e) vertices.push_back(g_add_vertex(graph));
  // Specification edges enter first and stay in the graph for the second pass, so a generated item
  // can never push out one from the specification.
  drop_cyclic_reductions(system, graph, vertices, false);
  drop_cyclic_reductions(system, graph, vertices, true);
  g_free(graph, nullptr, nullptr, nullptr);
}

// ---------------------------------------------------------------- step 3

bool lists_event(const tc_event_set *set, int e) {
  const std::vector<int> events = tc_event_numbers(set->others);
  return std::find(events.begin(), events.end(), e) != events.end();
}

void check_illegal_simultaneity(ts *system) {
  filter_list<tc_event_set>(
      system->groups,
      [&](tc_event_set *group) {
        // A group such as a=b@a names its target among the events that are to enable it. It is
        // dropped here with its own message, before simultaneity_holds would find it untriggered.
        if (!lists_event(group, group->event)) return true;
        tc_warn(false, [&](FILE *stream, bool) {
          tc_print_simultaneity(stream, system, group);
          std::fputs(" illegal (constraint ignored)\n", stream);
        });
        return false;
      },
      free_event_set);
}

// ---------------------------------------------------------------- step 4

void check_must_stay_concurrent(ts *system) {
  // The "<>" items are only read here. Each one filters the whole reduction list again.
  for (tc_pair *keep : ls_items<tc_pair>(system->reduce2_pairs)) {
    filter_list<tc_pair>(
        system->reduce_pairs,
        [&](tc_pair *pair) {
          // A "<>" item has no direction, so a<>b removes both a<|b and b<|a.
          const bool same = (pair->first == keep->first && pair->second == keep->second) ||
                            (pair->first == keep->second && pair->second == keep->first);
          if (!same) return true;
          // A generated pair yields to the specification without a message.
          if (pair->flag == 0) {
            tc_warn(true, [&](FILE *stream, bool) {
              tc_print_pair(stream, system, pair);
              std::fputs(" ignored (events must be concurrent).\n", stream);
            });
          }
          return false;
        },
        free_pair);
  }
}

// ---------------------------------------------------------------- step 5

// 0: concurrent; 1: never enabled together; 2: one disables the other.
int reduction_fault(ts *system, int a, int b) {
  // The empty overlap is tested first, so result 2 means that the events do share an enabled state
  // but are still not concurrent.
  if (!tc_meets(tc_er(system, a), tc_er(system, b))) return 1;
  return tc_concurrent(system, a, b) ? 0 : 2;
}

void check_concurrency(ts *system) {
  filter_list<tc_pair>(
      system->reduce_pairs,
      [&](tc_pair *pair) {
        // Unlike the two checks before it on this list, this one warns about generated items too.
        const int fault = reduction_fault(system, pair->first, pair->second);
        if (fault == 0) return true;
        tc_warn(false, [&](FILE *stream, bool) {
          if (fault == 1) {
            std::fputs("events are not concurrent in timing constraint ", stream);
            tc_print_pair(stream, system, pair);
            std::fputs(" (ignored)\n", stream);
          } else {
            std::fputs("events in conflict in timing constraint ", stream);
            tc_print_pair(stream, system, pair);
            std::fputs("\n", stream);
          }
        });
        return false;
      },
      free_pair);
}

// ---------------------------------------------------------------- step 6

// The number of leading links of the chain that trigger (the whole list
// when all do).
size_t triggering_links(ts *system, int event, const std::vector<int> &chain) {
  // The walk goes backwards from the event. For q>s>r, s must lead into ER(q) from outside it, and
  // r must then lead into exactly those source states of s from outside ER(s).
  bdd_handle region = bdd_retain(manager(), tc_er(system, event));
  int previous = event;
  size_t k = 0;
  for (; k < chain.size(); ++k) {
    const int link = chain[k];
    bdd_handle entered = bdd_conjunction(manager(), tc_sr(system, link), region);
    bool holds = !tc_is_zero(entered);
    bdd_handle before = nullptr;
    if (holds) {
      before = tc_pre(system, link, entered);
      // States where the previous event is already enabled are removed, because firing the link
      // there would not trigger it.
      tc_minus_in(&before, tc_er(system, previous));
      holds = !tc_is_zero(before);
    }
    bdd_free(manager(), entered);
    if (!holds) {
      // The pre-image exists but may be empty after the subtraction, so it needs releasing on this
      // path as well.
      if (before != nullptr) bdd_free(manager(), before);
      break;
    }
    // The region takes over the handle, so it is not freed separately. The next link has to lead
    // into these narrower states, not just anywhere into the excitation region of this one.
    tc_replace(&region, before);
    previous = link;
  }
  bdd_free(manager(), region);
  return k;
}

void check_early_enabling(ts *system) {
  filter_list<tc_event_set>(
      system->chains,
      [&](tc_event_set *chain) {
        std::vector<int> events = tc_event_numbers(chain->others);
        const size_t holds = triggering_links(system, chain->event, events);
        // Fewer links than listed means that events[holds] is the first link that fails, and the
        // events before it are still valid.
        if (holds < events.size()) {
          if (chain->flag == 0) {
            // If the very first link fails, the event it should have triggered is the head of the
            // chain.
            const int previous = holds == 0 ? chain->event : events[holds - 1];
            tc_warn(false, [&](FILE *stream, bool) {
              std::fputs("event ", stream);
              print_event_annotated(stream, system, events[holds]);
              std::fputs(" does not trigger ", stream);
              print_event_annotated(stream, system, previous);
              std::fputs(" in constraint ", stream);
              tc_print_early_enabling(stream, system, chain);
              std::fputs("\n", stream);
            });
          }
          // The chain is cut rather than dropped: if r fails in q>s>r, q>s remains. The warning
          // comes first so that it shows the full chain.
          events.resize(holds);
          lsDestroy(chain->others, nullptr);
          chain->others = tc_new_event_list(events);
        }
        // A chain with no links left says nothing and is released. This also removes the empty
        // chains that generate_early_enabling makes for two events of one signal.
        return !events.empty();
      },
      free_event_set);
}

// ---------------------------------------------------------------- step 7

// The conjunction of the excitation regions of the events.
bdd_handle all_enabled(ts *system, const std::vector<int> &events) {
  // The constant one is the neutral start for the conjunction, so an empty event list would give
  // every code, reachable or not.
  bdd_handle all = bdd_const_one(manager());
  for (int e : events) tc_and_in(&all, tc_er(system, e));
  return all;
}

// 1 when firing `first` from c2 := ER(first) AND ER(second) leaves `second`
// not enabled somewhere.
bool disables(ts *system, int first, int second) {
  bdd_handle both = bdd_conjunction(manager(), tc_er(system, first), tc_er(system, second));
  bdd_handle after = tc_img(system, first, both);
  // A single successor state in which the second event is no longer enabled is enough. If the two
  // are never enabled together, the image is empty and nothing counts as disabled.
  const bool result = !tc_inside(after, tc_er(system, second));
  bdd_free(manager(), after);
  bdd_free(manager(), both);
  return result;
}

// The first pair of the group's events (positions p < q) in which one
// disables the other: {disabler, disabled}, or {-1, -1}.
std::pair<int, int> disabling_pair(ts *system, const std::vector<int> &events) {
  for (size_t p = 0; p < events.size(); ++p) {
    for (size_t q = p + 1; q < events.size(); ++q) {
      // Ordering by event number makes the reported pair independent of how these two are listed:
      // for 7 and 3, event 3 is tried as the disabler first.
      const int x = std::min(events[p], events[q]);
      const int y = std::max(events[p], events[q]);
      if (disables(system, x, y)) return {x, y};
      if (disables(system, y, x)) return {y, x};
    }
  }
  // Event numbers start at 0, so -1 is free to mean that no pair was found, and the caller tests
  // the first member alone.
  return {-1, -1};
}

// 1 when some diamond state where the events are enabled and c not leads,
// under the events, into ER(c).
bool triggers_event(ts *system, bdd_handle all, int event, const std::vector<int> &events) {
  // States where the target is already enabled cannot show a trigger. If none are left, the item
  // would have no effect and the result is false.
  bdd_handle start = tc_minus(all, tc_er(system, event));
  bool result = false;
  if (!tc_is_zero(start)) {
    // Only the events of the group may fire here, so a target reachable solely with the help of
    // some other event does not count.
    bdd_handle closure = tc_forward_closure(system, start, events);
    result = tc_meets(closure, tc_er(system, event));
    bdd_free(manager(), closure);
  }
  bdd_free(manager(), start);
  return result;
}

bool simultaneity_holds(ts *system, tc_event_set *group) {
  const std::vector<int> events = tc_event_numbers(group->others);
  bdd_handle all = all_enabled(system, events);
  // This comes first because both later tests would be empty of meaning without a state that
  // enables all the events.
  if (tc_is_zero(all)) {
    tc_warn(false, [&](FILE *stream, bool) {
      std::fputs("The events in timing constraint ", stream);
      tc_print_simultaneity(stream, system, group);
      std::fputs(" are not simultaneously enabled (constraint ignored).\n", stream);
    });
    return false;
  }
  // Pairs are checked separately, and each over all states that enable the two, not just over
  // those that enable the whole group.
  const std::pair<int, int> fault = disabling_pair(system, events);
  if (fault.first >= 0) {
    bdd_free(manager(), all);
    tc_warn(false, [&](FILE *stream, bool) {
      print_event_annotated(stream, system, fault.first);
      std::fputs(" disables ", stream);
      print_event_annotated(stream, system, fault.second);
      std::fputs(" (constraint ", stream);
      tc_print_simultaneity(stream, system, group);
      std::fputs(" ignored).\n", stream);
    });
    return false;
  }
  const bool triggered = triggers_event(system, all, group->event, events);
  bdd_free(manager(), all);
  if (!triggered) {
    tc_warn(false, [&](FILE *stream, bool) {
      std::fputs("event ", stream);
      print_event_annotated(stream, system, group->event);
      std::fputs(" not triggered in ", stream);
      tc_print_simultaneity(stream, system, group);
      std::fputs(" (constraint ignored).\n", stream);
    });
  }
  return triggered;
}

void check_simultaneity(ts *system) {
  filter_list<tc_event_set>(
      system->groups, [&](tc_event_set *group) { return simultaneity_holds(system, group); }, free_event_set);
}

// ---------------------------------------------------------------- steps 8-10

// Of each group of equal pairs the first specification item stays, or the
// first item when all are automatic.
void drop_duplicate_reductions(ts *system) {
  const std::vector<tc_pair *> items = ls_items<tc_pair>(system->reduce_pairs);
  // All decisions are made on a snapshot before anything is released, since the comparisons still
  // read items that will go.
  std::vector<bool> keep(items.size(), false);
  for (size_t k = 0; k < items.size(); ++k) {
    size_t keeper = items.size();
    for (size_t m = 0; m < items.size(); ++m) {
      if (items[m]->first != items[k]->first || items[m]->second != items[k]->second) continue;
      // The first equal item is the provisional keeper until a specification item replaces it and
      // ends the search. For equal pairs with flags 1, 0, 0 the second one is kept.
      if (keeper == items.size()) keeper = m;
      if (items[m]->flag == 0) {
        keeper = m;
        break;
      }
    }
    keep[k] = keeper == k;
  }
  size_t position = 0;
  // The counter relies on filter_list visiting the items in the same order as the snapshot.
  filter_list<tc_pair>(system->reduce_pairs, [&](tc_pair *) { return keep[position++]; }, free_pair);
}

// In list order, an item leaves when another remaining item duplicates it,
// unless it is from the specification and the other one generated: of each
// group the last specification item stays, or the last item.
template <typename Same>
void drop_duplicate_sets(lsList list, Same same) {
  std::vector<tc_event_set *> items = ls_items<tc_event_set>(list);
  std::vector<bool> removed(items.size(), false);
  for (size_t x = 0; x < items.size(); ++x) {
    for (size_t y = 0; y < items.size(); ++y) {
      // An item already removed cannot justify removing another; otherwise two equal items would
      // eliminate each other.
      if (y == x || removed[y]) continue;
      if (!same(items[x], items[y])) continue;
      // For duplicates with flags 0, 1, 0 the first ignores the generated second but falls to the
      // third, the second falls to the third as well, and the third stays.
      if (items[x]->flag == 0 && items[y]->flag != 0) continue;
      removed[x] = true;
      break;
    }
  }
  size_t position = 0;
  filter_list<tc_event_set>(list, [&](tc_event_set *) { return !removed[position++]; }, free_event_set);
}

bool same_chain(tc_event_set *x, tc_event_set *y) {
  // Order matters in a chain, so a>b>c and a>c>b are different items.
  return x->event == y->event && tc_event_numbers(x->others) == tc_event_numbers(y->others);
}

bool same_group(tc_event_set *x, tc_event_set *y) {
  if (x->event != y->event) return false;
  const std::vector<int> xs = tc_event_numbers(x->others);
  const std::vector<int> ys = tc_event_numbers(y->others);
  // Order does not matter in a group, so a=b@c equals b=a@c. The sizes are compared first because
  // the search below runs in one direction only.
  if (xs.size() != ys.size()) return false;
  for (int e : xs)
    if (std::find(ys.begin(), ys.end(), e) == ys.end()) return false;
  return true;
}

// ---------------------------------------------------------------- listing

const char *origin_text(int origin) {
  switch (origin) {
    case 0:
      return "(specification)\n";
    case 1:
      return "(automatic)\n";
    case 2:
      return "(automatic & simultaneous)\n";
    default:
      // There is no return after this call, so the function depends on it not coming back.
      kvn_internal_error("wrong automatic mode in timing constraint");
  }
}

}  // namespace

void tc_print_pair(FILE *stream, ts *system, tc_pair *pair) {
  // The event printed on the left goes first and the one on the right waits for it.
  print_event_annotated(stream, system, pair->first);
  std::fputs("<|", stream);
  print_event_annotated(stream, system, pair->second);
}

void tc_print_early_enabling(FILE *stream, ts *system, tc_event_set *chain) {
  // The early-enabled event leads, followed by its triggers from the nearest to the farthest.
  print_event_annotated(stream, system, chain->event);
  for (int e : tc_event_numbers(chain->others)) {
    std::fputs(">", stream);
    print_event_annotated(stream, system, e);
  }
}

void tc_print_simultaneity(FILE *stream, ts *system, tc_event_set *group) {
  bool first = true;
  for (int e : tc_event_numbers(group->others)) {
    if (!first) std::fputs("=", stream);
    print_event_annotated(stream, system, e);
    first = false;
  }
  std::fputs("@", stream);
  // Unlike in a chain, the target event is printed last, behind the events assumed to be
  // simultaneous.
  print_event_annotated(stream, system, group->event);
}

void tc_check_constraints(ts *system) {
  // Cycles are broken before any other check, so each remaining reduction already fits into one
  // acyclic order.
  check_cycles(system);
  check_illegal_simultaneity(system);
  check_must_stay_concurrent(system);
  check_concurrency(system);
  check_early_enabling(system);
  check_simultaneity(system);
  // Duplicates go last, so that an invalid item cannot displace a valid equal one, and because
  // cutting a chain can create new duplicates: q>s>r shortened to q>s may now match another item.
  drop_duplicate_reductions(system);
  drop_duplicate_sets(system->chains, same_chain);
  drop_duplicate_sets(system->groups, same_group);
}

void tc_print_valid_constraints(FILE *stream, ts *system) {
  std::fputs("=============================\n", stream);
  std::fputs("# Valid timing constraints: #\n", stream);
  std::fputs("=============================\n", stream);
  for (tc_pair *pair : ls_items<tc_pair>(system->reduce_pairs)) {
    // The origin is looked up before anything is printed, so a bad flag raises the error without
    // leaving half a line behind.
    const char *origin = origin_text(pair->flag);
    std::fputs(".time ", stream);
    tc_print_pair(stream, system, pair);
    std::fputs("\t\t# concurrency reduction ", stream);
    std::fputs(origin, stream);
  }
  for (tc_event_set *chain : ls_items<tc_event_set>(system->chains)) {
    std::fputs(".time ", stream);
    tc_print_early_enabling(stream, system, chain);
    std::fputs("\t\t# early enabling", stream);
    // Any nonzero flag counts as automatic here; only reductions tell simultaneous items apart.
    std::fputs(chain->flag != 0 ? " (automatic)\n" : " (specification)\n", stream);
  }
  for (tc_event_set *group : ls_items<tc_event_set>(system->groups)) {
    std::fputs(".time ", stream);
    tc_print_simultaneity(stream, system, group);
    std::fputs("\t\t# simultaneity", stream);
    std::fputs(group->flag != 0 ? " (automatic)\n" : " (specification)\n", stream);
  }
  std::fputs("\n", stream);
}

// Only the opposite pair blocks the addition, whatever its origin: with b<|a present, a<|b is not
// added. The same pair may be appended twice, and drop_duplicate_reductions later keeps one of
// them.
void tc_add_conc_reduction(ts *system, int a, int b, int simultaneous) {
  for (tc_pair *pair : ls_items<tc_pair>(system->reduce_pairs))
    if (pair->first == b && pair->second == a) return;
  // The flag records how the pair arose: 2 for events that became enabled together, 1 for any
  // other generated pair.
  tc_append_pair(system->reduce_pairs, a, b, simultaneous ? 2 : 1);
}

tc_pair *tc_append_pair(lsList list, int first, int second, int flag) {
  tc_pair *pair = ALLOC(tc_pair, 1);
  pair->first = first;
  pair->second = second;
  pair->flag = flag;
  lsNewEnd(list, pair, LS_NH);
  // The list holds the new item, so the returned pointer is for access only and dies when the pair
  // is filtered out.
  return pair;
}

void tc_free_pair(lsGeneric pair) { FREE(pair); }

void tc_add_simultaneity(ts *system, int a, int b, int c) {
  tc_event_set *group = ALLOC(tc_event_set, 1);
  group->event = c;
  // Builds a=b@c as a generated item. Nothing is checked here; illegal, ineffective and repeated
  // groups are left to tc_check_constraints.
  group->others = tc_new_event_list({a, b});
  group->flag = 1;
  lsNewEnd(system->groups, group, LS_NH);
}
