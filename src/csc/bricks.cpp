// Bricks of the CSC block search: the small state sets that candidate
// blocks are unions of. The minimal regions of the ts are found by a
// breadth-first exploration that starts from the excitation regions and
// grows each candidate by the states that repair its first violation of
// the region condition; then intersections of minimal regions (up to the
// -csc depth), and per event its excitation and switching regions and the
// intersections of up to four of its pre-regions or of its post-regions,
// each set only once.
//
// Choices: empty sets never enter the exploration nor the bricks (the
// empty set is trivially a region and would cut off every later candidate,
// which all contain it). Events of the uncommitted state signal are left
// out everywhere.
//
// Exports: csc_bricks, csc_brick_sets, csc_intersections.
#include <deque>
#include <utility>

#include "csc/csc_int.h"
#include "regions/regions.h"

namespace {

bdd_mgr *manager() { return kvn_bdd_mgr; }

bool is_state_signal_event(const ts *system, int e) { return system->events[e].sig_type == ASTG_STATE_SIGNAL; }

// A set table over canonical handles; every key holds one reference.
st_table *new_set_table() { return st_init_table(st_ptrcmp, st_ptrhash); }

// Enters a set not yet in the table (the table takes its own reference);
// 1 when it was new.
bool enter_set(st_table *table, bdd_handle set) {
  if (st_is_member(table, set)) return false;
  st_insert(table, bdd_retain(manager(), set), nullptr);
  return true;
}

void free_set_table(st_table *table) {
  st_generator *gen;
  const void *key;
  void *value;
  st_foreach_item(table, gen, &key, &value) bdd_free(manager(), static_cast<bdd_handle>(const_cast<void *>(key)));
  st_free_table(table);
}

// The exploration queue: candidate sets (one reference each) with the
// event after which their violation search starts.
using candidate_queue = std::deque<std::pair<bdd_handle, int>>;

// S + a (+ b) queued with the violating event.
void enqueue_grown(candidate_queue &queue, bdd_handle set, bdd_handle a, bdd_handle b, int event) {
  bdd_handle grown = bdd_disjunction(manager(), set, a);
  if (b != nullptr) tc_or_in(&grown, b);
  queue.emplace_back(grown, event);
}

// Appends the region S to the minimal regions after removing every known
// region that contains it (the list holds one reference per set).
void add_minimal_region(std::vector<bdd_handle> &minimal, bdd_handle set) {
  std::vector<bdd_handle> kept;
  for (bdd_handle region : minimal) {
    if (tc_inside(set, region)) {
      bdd_free(manager(), region);
    } else {
      kept.push_back(region);
    }
  }
  kept.push_back(bdd_retain(manager(), set));
  minimal.swap(kept);
}

// Steps 1 and 2: the minimal regions in the order found (new references).
std::vector<bdd_handle> find_minimal_regions(ts *system) {
  kvn_log(1, "Calculating all minimal regions ...");
  candidate_queue queue;
  for (int e = 0; e < system->n_events; ++e) {
    if (is_state_signal_event(system, e)) continue;
    bdd_handle er = tc_er(system, e);
    if (!tc_is_zero(er)) queue.emplace_back(bdd_retain(manager(), er), 0);
  }
  st_table *explored = new_set_table();
  std::vector<bdd_handle> minimal;
  while (!queue.empty()) {
    auto [set, after] = queue.front();
    queue.pop_front();
    bool drop = st_is_member(explored, set);
    for (size_t k = 0; !drop && k < minimal.size(); ++k) drop = tc_inside(minimal[k], set);
    if (drop) {
      bdd_free(manager(), set);
      continue;
    }
    enter_set(explored, set);
    int kind = 0;
    bdd_handle add1 = nullptr;
    bdd_handle add2 = nullptr;
    const int event = region_find_violation(system, set, after, &kind, &add1, &add2);
    switch (kind) {
      case 0:
        add_minimal_region(minimal, set);
        break;
      case 1:
      case 2:
        enqueue_grown(queue, set, add1, nullptr, event);
        break;
      case 3:
        enqueue_grown(queue, set, add1, add2, event);
        break;
      case 4:
      case 5:
        enqueue_grown(queue, set, add1, nullptr, event);
        enqueue_grown(queue, set, add2, nullptr, event);
        break;
      default:
        kvn_internal_error("Unknown crossing condition");
    }
    for (bdd_handle f : {add1, add2, set}) bdd_free(manager(), f);
  }
  free_set_table(explored);
  kvn_log(2, "%d minimal regions found.", static_cast<int>(minimal.size()));
  return minimal;
}

// The minimal regions that meet `inside` and do not meet `outside`, in
// list order (borrowed from the list).
std::vector<bdd_handle> regions_meeting(const std::vector<bdd_handle> &minimal, bdd_handle inside,
                                        bdd_handle outside) {
  std::vector<bdd_handle> chosen;
  for (bdd_handle region : minimal) {
    if (tc_meets(region, inside) && !tc_meets(region, outside)) chosen.push_back(region);
  }
  return chosen;
}

// Steps 4 to 6: the intersection sets in the order produced (new
// references).
std::vector<bdd_handle> intersection_sets(ts *system, const std::vector<bdd_handle> &minimal) {
  bdd_handle one = bdd_const_one(manager());
  kvn_log(1, "Generating intersections of minimal regions ...");
  st_table *table = new_set_table();
  for (bdd_handle region : minimal) enter_set(table, region);
  std::vector<bdd_handle> list;
  if (kvn_opts.csc > 0) csc_intersections(table, one, minimal, list, 0, kvn_opts.csc);
  for (int e = 0; e < system->n_events; ++e) {
    if (is_state_signal_event(system, e)) continue;
    bdd_handle er = tc_er(system, e);
    bdd_handle sr = tc_sr(system, e);
    for (bdd_handle set : {er, sr}) {
      if (!tc_is_zero(set) && enter_set(table, set)) list.push_back(bdd_retain(manager(), set));
    }
    csc_intersections(table, one, regions_meeting(minimal, er, sr), list, 0, 4);
    csc_intersections(table, one, regions_meeting(minimal, sr, er), list, 0, 4);
  }
  free_set_table(table);
  kvn_log(2, "Intersections of minimal regions = %d", static_cast<int>(list.size()));
  return list;
}

}  // namespace

void csc_intersections(st_table *table, bdd_handle acc, const std::vector<bdd_handle> &list,
                       std::vector<bdd_handle> &out, int level, int max) {
  for (size_t k = 0; k < list.size(); ++k) {
    bdd_handle p = bdd_conjunction(manager(), acc, list[k]);
    if (tc_is_zero(p)) {
      bdd_free(manager(), p);
      continue;
    }
    if (enter_set(table, p)) out.push_back(bdd_retain(manager(), p));
    if (level + 1 < max) {
      std::vector<bdd_handle> sub;
      for (size_t j = 0; j < list.size(); ++j) {
        if (j != k && tc_meets(list[j], p)) sub.push_back(list[j]);
      }
      csc_intersections(table, p, sub, out, level + 1, max);
    }
    bdd_free(manager(), p);
  }
}

std::vector<bdd_handle> csc_brick_sets(ts *system) {
  std::vector<bdd_handle> sets = find_minimal_regions(system);
  std::vector<bdd_handle> intersections = intersection_sets(system, sets);
  sets.insert(sets.end(), intersections.begin(), intersections.end());
  return sets;
}

lsList csc_bricks(ts *system) {
  lsList bricks = lsCreate();
  for (bdd_handle set : csc_brick_sets(system)) {
    lsNewEnd(bricks, csc_reg_new(system, set), LS_NH);
    bdd_free(manager(), set);
  }
  kvn_log(2, "%d csc-bricks found", lsLength(bricks));
  return bricks;
}
