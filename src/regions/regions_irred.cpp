// Irredundant region cover: keeps the essential regions, removes the
// non-free-choice ones under -fc/-efc, removes the costliest non-essential
// regions greedily down to the -rc limit and chooses the rest exactly (a
// minimum-cost cover function over one fresh BDD variable per region);
// removes the self-loop arcs that closure does not need; under -sm covers
// the net with state machines.
//
// Exports: regions_irredundant, regions_remove_selfloops,
//   region_is_essential, region_place_cost, regions_intersection_without,
//   region_compare_size_up, region_compare_size_down, irred_min_cost_of.
//
// The -rc limit is the option's value as the parser leaves it (40, the
// given number, 99999999 bare or with -opt); a negative value removes every
// non-essential region greedily.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "regions/regions.h"
#include "regions/regions_int.h"
#include "shell/shell.h"

namespace {

bdd_mgr *mgr() { return kvn_bdd_mgr; }

const long kNoCover = 999999999;

// Removes the first item equal to `item` from the list; true when found.
bool list_remove(lsList list, lsGeneric item) {
  if (!list) return false;
  lsCursor gen = lsStart(list);
  lsGeneric data;
  lsHandle handle;
  while (lsNext(gen, &data, &handle) == LS_OK) {
    if (data == item) {
      lsFinish(gen);
      lsRemoveItem(handle, &data);
      return true;
    }
  }
  lsFinish(gen);
  return false;
}

// The entries of the region table in table order.
std::vector<region *> table_regions(ts *system) {
  std::vector<region *> records;
  st_generator *gen;
  const void *key;
  void *value;
  st_foreach_item(system->region_table, gen, &key, &value) records.push_back(static_cast<region *>(value));
  return records;
}

bdd_handle and_take(bdd_handle f, bdd_handle g) {
  bdd_handle h = bdd_conjunction(mgr(), f, g);
  bdd_free(mgr(), f);
  return h;
}

// Which pre-regions of an event the event needs: those without which the
// intersection of its other pre-regions is not its ER. For each event the
// answer is worked out for all its pre-regions at once, from prefix and
// suffix products (the intersection without one member is the product of
// those before it and those after it, the same function as the product
// member by member), and kept until a removal changes the event's list:
// a recount after a removal then redoes only the events that lost a
// pre-region, not a product per region and event.
class needed_regions {
 public:
  explicit needed_regions(ts *system) : system_(system), events_(static_cast<size_t>(system->n_events)) {}

  // The test of region_is_essential for the lists as they are now.
  bool essential(bdd_handle set, lsList out_events) {
    for (int e : regions_events_of(out_events)) {
      if (regions_list_length(system_->events[e].pre_regions) == 1) return true;
      if (needed_by(e, set)) return true;
    }
    return false;
  }
  // Event e's list of pre-regions is about to change.
  void forget(int e) { events_[static_cast<size_t>(e)].known = false; }

 private:
  struct event_answers {
    bool known = false;
    std::map<bdd_handle, bool> needed;  // by member
    bool needed_by_others = false;      // the answer for a set not in the list
  };

  bool needed_by(int e, bdd_handle set) {
    event_answers &answers = events_[static_cast<size_t>(e)];
    if (!answers.known) work_out(e, answers);
    auto found = answers.needed.find(set);
    return found == answers.needed.end() ? answers.needed_by_others : found->second;
  }

  void work_out(int e, event_answers &answers) {
    bdd_mgr *m = mgr();
    bdd_handle er = ts_event_er(system_, e);
    std::vector<bdd_handle> members;
    lsList pre = system_->events[e].pre_regions;
    if (pre) {
      lsCursor gen;
      bdd_handle member;
      lsForeachItem(pre, gen, member) members.push_back(member);
    }
    answers.needed.clear();
    std::vector<bdd_handle> suffix(members.size() + 1);
    suffix[members.size()] = bdd_const_one(m);
    for (size_t i = members.size(); i > 0; --i) suffix[i - 1] = bdd_conjunction(m, suffix[i], members[i - 1]);
    bool repeated = false;
    bdd_handle prefix = bdd_const_one(m);
    for (size_t i = 0; i < members.size(); ++i) {
      bdd_handle without = bdd_conjunction(m, prefix, suffix[i + 1]);
      repeated = repeated || !answers.needed.emplace(members[i], without != er).second;
      bdd_free(m, without);
      prefix = and_take(prefix, members[i]);
    }
    answers.needed_by_others = prefix != er;
    bdd_free(m, prefix);
    for (bdd_handle product : suffix) bdd_free(m, product);
    // A set listed twice leaves every copy out of the intersection: asked
    // member by member.
    if (repeated) {
      for (auto &[member, needed] : answers.needed) {
        bdd_handle others = regions_intersection_without(pre, member);
        needed = others != er;
        bdd_free(m, others);
      }
    }
    answers.known = true;
  }

  ts *system_;
  std::vector<event_answers> events_;
};

// The working state of one cover.
struct irred_state {
  ts *system;
  lsList removed = nullptr;      // region * kept alive under -sm
  int essential = 0;
  needed_regions *needed = nullptr;
};

// Unlinks a region from the event lists and minimal_regions; unless -sm
// frees its event lists, the record and the key's reference. The caller
// deletes the table entry.
void region_unlink(bdd_handle set, region *place, ts *system) {
  for (int e : regions_events_of(place->out_events)) list_remove(system->events[e].pre_regions, set);
  for (int e : regions_events_of(place->in_events)) list_remove(system->events[e].post_regions, set);
  if (list_remove(system->minimal_regions, set)) bdd_free(mgr(), set);
  if (kvn_opts.sm) return;
  if (place->in_events) lsDestroy(place->in_events, nullptr);
  if (place->out_events) lsDestroy(place->out_events, nullptr);
  FREE(place->name);
  if (place->sm_codes) array_free(place->sm_codes);
  bdd_free(mgr(), place->states);
  FREE(place);
}

st_retval region_unlink_unless_kept(const void *key, void *record, void *arg) {
  region *place = static_cast<region *>(record);
  if (place->kept) return ST_CONTINUE;
  region_unlink(static_cast<bdd_handle>(const_cast<void *>(key)), place, static_cast<ts *>(arg));
  return ST_DELETE;
}

// Marks the regions that became essential and counts the essential ones,
// in one walk of the table.
void recount(irred_state &state) {
  int kept = 0;
  for (region *place : table_regions(state.system)) {
    if (!place->kept && state.needed->essential(place->states, place->out_events)) place->kept = 1;
    kept += place->kept ? 1 : 0;
  }
  state.essential = kept;
}

// Removes one region from the table (kept alive on the removed list under
// -sm) and recounts the essential regions.
void remove_region(irred_state &state, region *place) {
  bdd_handle set = place->states;
  const void *key = set;
  st_delete(state.system->region_table, &key, nullptr);
  if (kvn_opts.sm) lsNewEnd(state.removed, place, LS_NH);
  if (!place->kept) {
    for (int e : regions_events_of(place->out_events)) state.needed->forget(e);
    region_unlink(set, place, state.system);
  }
  recount(state);
}

int non_essential(irred_state &state) { return st_count(state.system->region_table) - state.essential; }

void remove_non_free_choice(irred_state &state) {
  for (region *place : table_regions(state.system)) {
    if (regions_list_length(place->out_events) < 2 || place->kept) continue;
    if (kvn_opts.extended) {
      std::vector<int> outs = regions_events_of(place->out_events);
      bool equal = true;
      for (int e : outs) equal = equal && ts_event_er(state.system, e) == ts_event_er(state.system, outs[0]);
      if (equal) continue;
    }
    kvn_log(2, "Removing non-essential non-free-choice place");
    remove_region(state, place);
  }
}

void remove_greedily(irred_state &state) {
  while (non_essential(state) > kvn_opts.rc && non_essential(state) > 0) {
    region *costliest = nullptr;
    int best = -1;
    for (region *place : table_regions(state.system)) {
      if (place->kept) continue;
      const int cost = region_place_cost(place->in_events, place->out_events);
      if (cost > best) {
        best = cost;
        costliest = place;
      }
    }
    remove_region(state, costliest);
    kvn_log(2, "Removing non-essential place (cost=%d): %d essential + %d non-essential", best, state.essential,
            non_essential(state));
  }
}

// ---------------------------------------------------------------- exact choice

struct cost_record {
  region *place;    // the region of the node's top variable
  int var_id;       // id of that variable
  long cost;        // cost of the top variable
  long minimum;     // minimum cost of the node
  bool selects;     // the minimum takes the then-branch
};

struct exact_choice {
  std::map<bdd_handle, cost_record> memo;   // keys hold one reference each
  std::map<int, cost_record> by_var;        // top variable id -> its record
};

// One entry of H: a non-essential pre-region, possibly replaced by one.
struct cover_slot {
  bdd_handle set;
  region *place;
  bdd_handle var;
  bool replaced;
};

bdd_handle irred_event_cover(std::vector<cover_slot> &slots, size_t k, bdd_handle current, bdd_handle target) {
  if (current == target) return bdd_const_one(mgr());
  if (k == slots.size()) return bdd_const_zero(mgr());
  cover_slot &slot = slots[k];
  bdd_handle narrowed = bdd_conjunction(mgr(), current, slot.set);
  bdd_handle with_slot;
  if (narrowed == target) {
    with_slot = bdd_const_one(mgr());
    for (size_t j = 0; j <= k; ++j) {
      if (!slots[j].replaced) with_slot = and_take(with_slot, slots[j].var);
    }
  } else {
    with_slot = irred_event_cover(slots, k + 1, narrowed, target);
  }
  bdd_free(mgr(), narrowed);
  bdd_handle without_slot = bdd_const_zero(mgr());
  if (!slot.place->kept) {
    slot.replaced = true;
    without_slot = irred_event_cover(slots, k + 1, current, target);
    slot.replaced = false;
  }
  bdd_handle either = bdd_disjunction(mgr(), without_slot, with_slot);
  bdd_free(mgr(), without_slot);
  bdd_free(mgr(), with_slot);
  return either;
}

long irred_min_cost(bdd_handle f, exact_choice &choice) {
  auto found = choice.memo.find(f);
  if (found != choice.memo.end()) return found->second.minimum;
  if (f == bdd_const_one(mgr())) return 0;
  if (f == bdd_const_zero(mgr())) return kNoCover;
  cost_record record = choice.by_var.at(bdd_if_var_id(mgr(), f));
  bdd_handle else_part = bdd_else(mgr(), f);
  const long else_cost = irred_min_cost(else_part, choice);
  bdd_free(mgr(), else_part);
  record.minimum = else_cost;
  record.selects = false;
  if (record.cost < else_cost) {
    bdd_handle then_part = bdd_then(mgr(), f);
    const long then_cost = record.cost + irred_min_cost(then_part, choice);
    bdd_free(mgr(), then_part);
    if (then_cost < else_cost) {
      record.minimum = then_cost;
      record.selects = true;
    }
  }
  choice.memo.emplace(bdd_retain(mgr(), f), record);
  return record.minimum;
}

// Follows the cheapest path; calls mark(record) for every selected region.
template <typename Mark>
void irred_mark_chosen(bdd_handle f, exact_choice &choice, Mark mark) {
  bdd_handle node = bdd_retain(mgr(), f);
  while (bdd_kind(mgr(), node) != 1 && bdd_kind(mgr(), node) != 2) {
    const cost_record &record = choice.memo.at(node);
    bdd_handle next;
    if (record.selects) {
      mark(record);
      next = bdd_then(mgr(), node);
    } else {
      next = bdd_else(mgr(), node);
    }
    bdd_free(mgr(), node);
    node = next;
  }
  bdd_free(mgr(), node);
}

void release_choice(exact_choice &choice) {
  for (auto &entry : choice.memo) bdd_free(mgr(), entry.first);
  choice.memo.clear();
  choice.by_var.clear();
}

// Enters a variable of cost `cost` for `place` in the memo tables.
void enter_variable(exact_choice &choice, bdd_handle var, region *place, long cost) {
  cost_record record{place, bdd_if_var_id(mgr(), var), cost, cost, true};
  choice.memo.emplace(bdd_retain(mgr(), var), record);
  choice.by_var.emplace(bdd_if_var_id(mgr(), var), record);
}

bdd_handle event_cover_function(irred_state &state, int e, const std::map<region *, bdd_handle> &vars) {
  ts *system = state.system;
  bdd_handle essential_part = bdd_const_one(mgr());
  int n_essential = 0;
  std::vector<cover_slot> slots;
  lsCursor gen;
  bdd_handle set;
  lsForeachItem(system->events[e].pre_regions, gen, set) {
    void *record = nullptr;
    st_lookup(system->region_table, set, &record);
    region *place = static_cast<region *>(record);
    if (place->kept) {
      essential_part = and_take(essential_part, set);
      ++n_essential;
    } else {
      slots.push_back(cover_slot{set, place, vars.at(place), false});
    }
  }
  bdd_handle cover = bdd_const_one(mgr());
  if (!slots.empty()) {
    std::string name;
    ts_format_event(name, system, e);
    kvn_log(2, "Covers for %s (%d essential + %d non-essential regions) ...", name.c_str(), n_essential,
            static_cast<int>(slots.size()));
    bdd_free(mgr(), cover);
    cover = irred_event_cover(slots, 0, essential_part, ts_event_er(system, e));
  }
  bdd_free(mgr(), essential_part);
  return cover;
}

void choose_exactly(irred_state &state) {
  ts *system = state.system;
  exact_choice choice;
  std::map<region *, bdd_handle> vars;
  for (region *place : table_regions(system)) {
    if (place->kept) continue;
    bdd_handle var = bdd_new_var_at_end(mgr());
    vars[place] = var;
    enter_variable(choice, var, place, region_place_cost(place->in_events, place->out_events));
  }
  bdd_handle global = bdd_const_one(mgr());
  for (int e = 0; e < system->n_events; ++e) {
    if (regions_list_length(system->events[e].pre_regions) == 0) continue;
    bdd_handle cover = event_cover_function(state, e, vars);
    global = and_take(global, cover);
    bdd_free(mgr(), cover);
  }
  irred_min_cost(global, choice);
  irred_mark_chosen(global, choice, [](const cost_record &record) { record.place->kept = 1; });
  bdd_free(mgr(), global);
  release_choice(choice);
  if (kvn_opts.sm) {
    for (region *place : table_regions(system)) {
      if (!place->kept) lsNewEnd(state.removed, place, LS_NH);
    }
  }
  st_foreach(system->region_table, region_unlink_unless_kept, system);
}

// ---------------------------------------------------------------- state machines

void destroy_region_record(region *place) {
  if (place->in_events) lsDestroy(place->in_events, nullptr);
  if (place->out_events) lsDestroy(place->out_events, nullptr);
  FREE(place->name);
  if (place->sm_codes) array_free(place->sm_codes);
  bdd_free(mgr(), place->states);
  FREE(place);
}

bool disjoint(bdd_handle a, bdd_handle b) {
  bdd_handle both = bdd_conjunction(mgr(), a, b);
  const bool empty = both == bdd_const_zero(mgr());
  bdd_free(mgr(), both);
  return empty;
}

bdd_handle or_take(bdd_handle f, bdd_handle g) {
  bdd_handle h = bdd_disjunction(mgr(), f, g);
  bdd_free(mgr(), f);
  return h;
}

// Puts a removed region back as a place.
void restore_place(ts *system, lsList current, region *place) {
  lsNewEnd(current, place, LS_NH);
  st_insert(system->region_table, place->states, place);
  lsNewEnd(system->minimal_regions, bdd_retain(mgr(), place->states), LS_NH);
  for (int e : regions_events_of(place->out_events)) lsNewEnd(system->events[e].pre_regions, place->states, LS_NH);
  for (int e : regions_events_of(place->in_events)) lsNewEnd(system->events[e].post_regions, place->states, LS_NH);
  lsSortItems(current, region_compare_size_up);
}

// Moves a place that has become redundant to the removed list.
void drop_place(irred_state &state, lsList current, region *place) {
  kvn_log(2, "Removing place that has become redundant");
  place->kept = 0;
  list_remove(current, place);
  lsNewEnd(state.removed, place, LS_NH);
  lsSortItems(state.removed, region_compare_size_down);
  const void *key = place->states;
  st_delete(state.system->region_table, &key, nullptr);
  region_unlink(place->states, place, state.system);
}

std::vector<region *> list_regions(lsList list) {
  std::vector<region *> records;
  lsCursor gen;
  region *place;
  lsForeachItem(list, gen, place) records.push_back(place);
  return records;
}

region *first_outside_machines(lsList current) {
  for (region *place : list_regions(current)) {
    if (!place->in_sm) return place;
  }
  return nullptr;
}

lsList build_machine(irred_state &state, lsList current, region *start) {
  ts *system = state.system;
  lsList machine = lsCreate();
  lsNewEnd(machine, start, LS_NH);
  start->in_sm = 1;
  bdd_handle covered = bdd_retain(mgr(), start->states);
  for (int pass = 0; pass < 2; ++pass) {
    for (region *place : list_regions(current)) {
      if (place == start || place->in_sm != pass || !disjoint(place->states, covered)) continue;
      lsNewEnd(machine, place, LS_NH);
      place->in_sm = 1;
      covered = or_take(covered, place->states);
    }
  }
  for (region *place : list_regions(state.removed)) {
    if (!disjoint(place->states, covered)) continue;
    kvn_log(2, "Adding redundant place to complete SM");
    lsNewEnd(machine, place, LS_NH);
    place->in_sm = 1;
    covered = or_take(covered, place->states);
    list_remove(state.removed, place);
    restore_place(system, current, place);
  }
  bdd_free(mgr(), covered);
  return machine;
}

// Drops, in list order, the places outside the machines (`in_sm` clear, or
// `kept` clear once the machines are final) that have no output event or
// are no longer essential. An essential place stays even when no remaining
// machine holds it: excitation closure needs it.
void drop_redundant_places(irred_state &state, lsList current, bool only_outside_machines) {
  for (region *place : list_regions(current)) {
    if (only_outside_machines ? place->in_sm : place->kept) continue;
    if (regions_list_length(place->out_events) > 0 && region_is_essential(state.system, place->states, place->out_events)) {
      continue;
    }
    drop_place(state, current, place);
  }
}

void drop_uncoded_machines(ts *system) {
  int index = 0;
  lsList kept_machines = lsCreate();
  lsList machine;
  while (lsDelBegin(system->state_machines, reinterpret_cast<lsGeneric *>(&machine)) == LS_OK) {
    bool positive = false;
    for (region *place : list_regions(machine)) positive = positive || sm_code_of(place, index) > 0;
    if (positive) {
      lsNewEnd(kept_machines, machine, LS_NH);
    } else {
      kvn_log(2, "Removing redundant SM");
      lsDestroy(machine, nullptr);
    }
    ++index;
  }
  lsDestroy(system->state_machines, nullptr);
  system->state_machines = kept_machines;
}

void cover_with_state_machines(irred_state &state) {
  ts *system = state.system;
  kvn_log(1, "Calculating state machines ...");
  lsList current = lsCreate();
  for (region *place : table_regions(system)) {
    place->in_sm = 0;
    lsNewEnd(current, place, LS_NH);
  }
  for (region *place : list_regions(state.removed)) place->in_sm = 0;
  lsSortItems(current, region_compare_size_up);
  lsSortItems(state.removed, region_compare_size_down);
  if (system->state_machines) {
    lsList machine;
    while (lsDelBegin(system->state_machines, reinterpret_cast<lsGeneric *>(&machine)) == LS_OK) {
      lsDestroy(machine, nullptr);
    }
  } else {
    system->state_machines = lsCreate();
  }
  int made = 0;
  for (region *start = first_outside_machines(current); start; start = first_outside_machines(current)) {
    kvn_log(2, "Creating SM%d", made++);
    lsNewEnd(system->state_machines, build_machine(state, current, start), LS_NH);
    drop_redundant_places(state, current, true);
  }
  sm_encode(system);
  drop_uncoded_machines(system);
  for (region *place : table_regions(system)) place->kept = 0;
  lsCursor gen;
  lsList machine;
  lsForeachItem(system->state_machines, gen, machine) {
    for (region *place : list_regions(machine)) place->kept = 1;
  }
  drop_redundant_places(state, current, false);
  kvn_log(1, "Petri net covered with %d state machines", lsLength(system->state_machines));
  lsDestroy(current, nullptr);
}

}  // namespace

int region_is_essential(ts *system, bdd_handle set, lsList out_events) {
  for (int e : regions_events_of(out_events)) {
    lsList pre = system->events[e].pre_regions;
    if (regions_list_length(pre) == 1) return 1;
    bdd_handle others = regions_intersection_without(pre, set);
    const bool differs = others != ts_event_er(system, e);
    bdd_free(mgr(), others);
    if (differs) return 1;
  }
  return 0;
}

int region_place_cost(lsList in_events, lsList out_events) {
  const int inputs = regions_list_length(in_events), outputs = regions_list_length(out_events);
  if (inputs == 1 && outputs == 1 && !kvn_opts.acm && !kvn_opts.ip) return 1;
  int cost = inputs + outputs + 1;
  if (!kvn_opts.acm) return cost;
  cost *= cost;
  for (int e : regions_events_of(in_events)) {
    if (regions_list_has_event(out_events, e)) return cost + 10;
  }
  return cost;
}

bdd_handle regions_intersection_without(lsList sets, bdd_handle set) {
  bdd_handle product = bdd_const_one(mgr());
  if (!sets) return product;
  lsCursor gen;
  bdd_handle member;
  lsForeachItem(sets, gen, member) {
    if (member != set) product = and_take(product, member);
  }
  return product;
}

int region_compare_size_up(lsGeneric a, lsGeneric b) {
  const double x = static_cast<region *>(a)->size, y = static_cast<region *>(b)->size;
  return x < y ? -1 : (x > y ? 1 : 0);
}

int region_compare_size_down(lsGeneric a, lsGeneric b) { return region_compare_size_up(b, a); }

long irred_min_cost_of(bdd_handle cover, const std::vector<std::pair<int, int>> &costs, std::vector<int> &chosen) {
  exact_choice choice;
  for (const auto &[id, cost] : costs) enter_variable(choice, bdd_var_by_id(mgr(), id), nullptr, cost);
  const long minimum = irred_min_cost(cover, choice);
  irred_mark_chosen(cover, choice, [&](const cost_record &record) { chosen.push_back(record.var_id); });
  release_choice(choice);
  return minimum;
}

void regions_irredundant(ts *system) {
  irred_state state;
  state.system = system;
  if (kvn_opts.sm) state.removed = lsCreate();
  kvn_log(1, "Eliminating redundant regions ...");
  needed_regions needed(system);
  state.needed = &needed;
  for (region *place : table_regions(system)) place->kept = 0;
  recount(state);
  const int before = st_count(system->region_table);
  kvn_log(2, "(%d minimal regions: %d essential + %d non-essential)", before, state.essential, non_essential(state));
  if (kvn_opts.fc) remove_non_free_choice(state);
  remove_greedily(state);
  if (non_essential(state) > 0) choose_exactly(state);
  const int left = st_count(system->region_table);
  kvn_log(2, "Regions: %d removed, %d left.", before - left, left);
  if (kvn_opts.sm) {
    cover_with_state_machines(state);
    region *place;
    while (lsDelBegin(state.removed, reinterpret_cast<lsGeneric *>(&place)) == LS_OK) destroy_region_record(place);
    lsDestroy(state.removed, nullptr);
  }
}

void regions_remove_selfloops(ts *system) {
  kvn_log(2, "Eliminating redundant self-loop arcs ...");
  int arcs = 0;
  for (int e = 0; e < system->n_events; ++e) {
    ts_event *event = &system->events[e];
    if (ts_event_er(system, e) != bdd_const_zero(mgr()) && regions_list_length(event->pre_regions) == 1) continue;
    std::vector<bdd_handle> pre;
    lsCursor gen;
    bdd_handle set;
    if (event->pre_regions) {
      lsForeachItem(event->pre_regions, gen, set) pre.push_back(set);
    }
    for (bdd_handle candidate : pre) {
      bool also_post = false;
      if (event->post_regions) {
        lsForeachItem(event->post_regions, gen, set) also_post = also_post || set == candidate;
      }
      if (!also_post) continue;
      bdd_handle others = regions_intersection_without(event->pre_regions, candidate);
      const bool redundant = others == ts_event_er(system, e);
      bdd_free(mgr(), others);
      if (!redundant) continue;
      list_remove(event->pre_regions, candidate);
      list_remove(event->post_regions, candidate);
      void *record = nullptr;
      if (st_lookup(system->region_table, candidate, &record)) {
        region *place = static_cast<region *>(record);
        list_remove(place->out_events, st_int_key(e));
        list_remove(place->in_events, st_int_key(e));
      }
      arcs += 2;
    }
  }
  kvn_log(2, "%d self-loop arcs eliminated", arcs);
}
