// Merging of minimal regions into larger places, ACM regions (regions that
// one process only crosses) and the per-process STG files of -acm.
//
// Exports: regions_merge_minimal, regions_mergeable,
//   regions_intersection_replacing, regions_acm, ts_event_reaches,
//   ts_process_numbers, write_acm_processes, event_index_compare,
//   process_compare.
//
// The places of a process file follow the writer's place order (the order
// of minimal_regions). A merge deletes the table entries of the two old
// regions before it releases their sets.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "regions/regions.h"
#include "regions/regions_int.h"
#include "shell/shell.h"

namespace {

// Unites pairs of disjoint minimal regions into single places, searches unions of minimal regions
// for sets that one process crosses, and writes a net file per process. All of it works on the
// shared ts: minimal_regions owns references to the sets, region_table maps a set to its record,
// and the events' pre and post lists borrow the same handles, so a change to one must be carried
// through to the others. Merging tests a pair first and then rewrites those structures. The
// process search empties and rebuilds them, and the writer only reads the result, apart from
// naming places.
bdd_mgr *mgr() { return kvn_bdd_mgr; }

// Removes every item equal to `item` from the list.
void list_remove_all(lsList list, lsGeneric item) {
  // Handles are collected first and removed after the walk, so the cursor never stands on a
  // deleted item. The items are not freed: a caller whose list owns references must release them
  // itself.
  if (!list) return;
  lsCursor gen = lsStart(list);
  lsGeneric data;
  lsHandle handle;
  std::vector<lsHandle> found;
  while (lsNext(gen, &data, &handle) == LS_OK) {
    if (data == item) found.push_back(handle);
  }
  lsFinish(gen);
  for (lsHandle h : found) lsRemoveItem(h, &data);
}

region *record_of(ts *system, bdd_handle set) {
  void *record = nullptr;
  // Callers use the result without a null test, so a set may be passed only while its record is in
  // the table.
  if (!st_lookup(system->region_table, set, &record)) kvn_internal_error("region without a record");
  return static_cast<region *>(record);
}

bool is_output(const astg_signal *signal) { return signal->type == ASTG_OUTPUT; }

// ---------------------------------------------------------------- mergeability

bool same_machines(ts *system, region *first, region *second) {
  lsCursor gen;
  lsList machine;
  bool same = true;
  lsForeachItem(system->state_machines, gen, machine) {
    bool holds_first = false, holds_second = false;
    lsCursor inner;
    region *place;
    lsForeachItem(machine, inner, place) {
      holds_first = holds_first || place == first;
      holds_second = holds_second || place == second;
    }
    // Each machine must hold both regions or neither. One that held a single one of them would
    // otherwise receive the whole merged place.
    same = same && holds_first == holds_second;
  }
  return same;
}

// Tests whether the events leaving this place still have pre-regions that intersect in exactly
// their excitation region once the merged set stands in for it. Example: an excitation region {1}
// with pre-regions {1,2} and {1,3}. Merging {1,2} with {4} gives {1,2,4}, which still meets {1,3}
// in {1}. Merging it with {3,4} gives {1,2,3,4}, the intersection grows to {1,3}, and the merge is
// refused.
bool stays_closed(ts *system, region *place, bdd_handle merged) {
  for (int e : regions_events_of(place->out_events)) {
    bdd_handle product = regions_intersection_replacing(system->events[e].pre_regions, place->states, merged);
    // Comparing handles is enough here because equal functions share one handle in a BDD manager.
    const bool closed = product == ts_event_er(system, e);
    bdd_free(mgr(), product);
    if (!closed) return false;
  }
  return true;
}

// True when no event leaving either place has a second pre-region, so no such event depends on
// another place besides the one being merged.
bool single_pre_regions(ts *system, region *first, region *second) {
  for (region *place : {first, second}) {
    for (int e : regions_events_of(place->out_events)) {
      if (regions_list_length(system->events[e].pre_regions) > 1) return false;
    }
  }
  return true;
}

bool choice_allows(ts *system, region *first, region *second) {
  // Equal lengths plus inclusion in one direction mean equal event sets, as the lists hold no
  // event twice. With the same events leaving both places, the merge adds no new choice.
  bool same_outputs = regions_list_length(first->out_events) == regions_list_length(second->out_events);
  for (int e : regions_events_of(first->out_events)) same_outputs = same_outputs && regions_list_has_event(second->out_events, e);
  if (same_outputs) return true;
  // Under fc differing output events are enough to demand single pre-regions. Otherwise this is
  // demanded only once two different events, one from each place, have excitation regions that
  // share a state.
  if (kvn_opts.fc) return single_pre_regions(system, first, second);
  for (int e1 : regions_events_of(first->out_events)) {
    for (int e2 : regions_events_of(second->out_events)) {
      if (e1 != e2 && regions_sets_meet(ts_event_er(system, e1), ts_event_er(system, e2))) {
        return single_pre_regions(system, first, second);
      }
    }
  }
  return true;
}

// ---------------------------------------------------------------- merging

lsList sorted_union(lsList first, lsList second) {
  // Builds a new list owned by the caller and leaves both inputs intact. Sorting comes before
  // dropping repeats so that equal numbers are neighbours: {3,1} and {3,5} give 1, 3, 5.
  lsList events = lsCreate();
  for (int e : regions_events_of(first)) lsNewEnd(events, st_int_key(e), LS_NH);
  for (int e : regions_events_of(second)) lsNewEnd(events, st_int_key(e), LS_NH);
  lsSortItems(events, event_index_compare);
  lsDropRepeats(events, event_index_compare, nullptr);
  return events;
}

void replace_in_lists(lsList list, bdd_handle p, bdd_handle q, bdd_handle merged) {
  // An event may have had one or both of the old sets in its list. Either way the merged set is
  // entered exactly once.
  list_remove_all(list, p);
  list_remove_all(list, q);
  lsNewEnd(list, merged, LS_NH);
}

void free_merged_record(ts *system, region *place) {
  const void *key = place->states;
  st_delete(system->region_table, &key, nullptr);
  if (place->in_events) lsDestroy(place->in_events, nullptr);
  if (place->out_events) lsDestroy(place->out_events, nullptr);
  FREE(place->name);
  if (place->sm_codes) array_free(place->sm_codes);
  bdd_free(mgr(), place->states);
  FREE(place);
}

// Merges the regions of P and Q; returns the merged set (held by its
// record and by minimal_regions).
bdd_handle merge_pair(ts *system, bdd_handle p, bdd_handle q) {
  // Both records are fetched up front and stay alive until the end, because their event lists and
  // their addresses in the state machines are needed while everything that refers to them is
  // redirected.
  region *first = record_of(system, p), *second = record_of(system, q);
  bdd_handle merged = bdd_disjunction(mgr(), p, q);
  region *place = region_new_minimal(system, merged);
  place->in_sm = first->in_sm;
  place->in_events = sorted_union(first->in_events, second->in_events);
  place->out_events = sorted_union(first->out_events, second->out_events);
  for (int e : regions_events_of(place->in_events)) replace_in_lists(system->events[e].post_regions, p, q, merged);
  for (int e : regions_events_of(place->out_events)) replace_in_lists(system->events[e].pre_regions, p, q, merged);
  list_remove_all(system->minimal_regions, p);
  list_remove_all(system->minimal_regions, q);
  lsNewEnd(system->minimal_regions, merged, LS_NH);  // takes over our reference
  if (kvn_opts.sm && system->state_machines) {
    lsCursor gen;
    lsList machine;
    lsForeachItem(system->state_machines, gen, machine) {
      bool holds = false;
      lsCursor inner;
      region *member;
      // Machines hold record pointers, not sets, so they must be switched to the new record before
      // the old ones are freed below. A machine with neither region is left alone.
      lsForeachItem(machine, inner, member) holds = holds || member == first || member == second;
      if (!holds) continue;
      list_remove_all(machine, first);
      list_remove_all(machine, second);
      lsNewEnd(machine, place, LS_NH);
    }
  }
  free_merged_record(system, first);
  free_merged_record(system, second);
  // Each old set had two references, one in its record and one in minimal_regions. list_remove_all
  // took the list entry away without releasing its reference, so that is done here, after the last
  // use of p and q.
  bdd_free(mgr(), p);  // the references of minimal_regions
  bdd_free(mgr(), q);
  return merged;
}

bdd_handle vertex_set(g_vertex *v) { return static_cast<bdd_handle>(v->user_data); }

}  // namespace

int event_index_compare(lsGeneric a, lsGeneric b) {
  const long x = st_key_int(a), y = st_key_int(b);
  // Three-way comparison instead of a subtraction, whose long result might not fit the int that is
  // returned.
  return x < y ? -1 : (x > y ? 1 : 0);
}

int process_compare(lsGeneric a, lsGeneric b) { return event_index_compare(a, b); }

// Intersects the sets with repl standing in for old, without changing the list. A null or empty
// list gives the constant one, the neutral start value. The caller owns the result and must free
// it.
bdd_handle regions_intersection_replacing(lsList sets, bdd_handle old, bdd_handle repl) {
  bdd_handle product = bdd_const_one(mgr());
  if (!sets) return product;
  lsCursor gen;
  bdd_handle member;
  lsForeachItem(sets, gen, member) {
    bdd_handle next = bdd_conjunction(mgr(), product, member == old ? repl : member);
    bdd_free(mgr(), product);
    product = next;
  }
  return product;
}

int regions_mergeable(ts *system, bdd_handle p, bdd_handle q) {
  // Overlapping sets are refused: the merged place is a plain union and could not tell a state
  // that lies in both from one that lies in a single region.
  if (regions_sets_meet(p, q)) return 0;
  region *first = record_of(system, p), *second = record_of(system, q);
  if (kvn_opts.sm && system->state_machines && !same_machines(system, first, second)) return 0;
  if (kvn_opts.codegen && first->in_sm != second->in_sm) return 0;
  // Unless ip is set, a region with exactly one input and one output event is kept out of merges.
  if (!kvn_opts.ip) {
    for (region *place : {first, second}) {
      if (regions_list_length(place->in_events) == 1 && regions_list_length(place->out_events) == 1) return 0;
    }
  }
  bdd_handle merged = bdd_disjunction(mgr(), p, q);
  const bool closed = stays_closed(system, first, merged) && stays_closed(system, second, merged);
  bdd_free(mgr(), merged);
  if (!closed) return 0;
  // Under p no event may enter one region and leave the other. If a enters the first and leaves
  // the second, the merged place would have a as both input and output, a self-loop.
  if (kvn_opts.p) {
    for (int e : regions_events_of(first->in_events)) {
      if (regions_list_has_event(second->out_events, e)) return 0;
    }
    for (int e : regions_events_of(first->out_events)) {
      if (regions_list_has_event(second->in_events, e)) return 0;
    }
  }
  if (kvn_opts.fc || kvn_opts.uc) return choice_allows(system, first, second) ? 1 : 0;
  return 1;
}

int regions_merge_minimal(ts *system) {
  kvn_log(1, "Trying to merge minimal regions ...");
  g_graph *graph = g_alloc();
  std::vector<g_vertex *> vertices;
  lsCursor gen;
  bdd_handle set;
  lsForeachItem(system->minimal_regions, gen, set) {
    // Vertices borrow the handles of minimal_regions. A vertex stands for a region that may grow:
    // after a merge its user_data is overwritten with the merged set.
    g_vertex *v = g_add_vertex(graph);
    v->user_data = set;
    vertices.push_back(v);
  }
  for (size_t i = 0; i < vertices.size(); ++i) {
    for (size_t j = i + 1; j < vertices.size(); ++j) {
      if (regions_mergeable(system, vertex_set(vertices[i]), vertex_set(vertices[j]))) {
        g_add_edge(vertices[i], vertices[j]);
      }
    }
  }
  int pairs = 0;
  lsGeneric first_edge;
  // The first edge is fetched anew on each pass because the previous pass deleted an edge or a
  // vertex. Each pass removes at least one edge, so the loop ends.
  while (lsFirstItem(g_get_edges(graph), &first_edge, LS_NH) == LS_OK) {
    g_edge *edge = static_cast<g_edge *>(first_edge);
    g_vertex *u = g_e_source(edge), *v = g_e_dest(edge);
    // The edge was drawn for the original sets, and earlier merges may have changed both the sets
    // and the events' pre-regions. Example: with edges A-B, A-C and B-C, merging A and B first
    // leaves A standing for their union. B-C disappears with B, and A-C is now tested as the union
    // against C. Pairs rejected here are not tried again.
    if (!regions_mergeable(system, vertex_set(u), vertex_set(v))) {
      g_delete_edge(edge, nullptr);
      continue;
    }
    ++pairs;
    kvn_log(2, "Merging two regions ...");
    u->user_data = merge_pair(system, vertex_set(u), vertex_set(v));
    g_delete_vertex(v, nullptr, nullptr);
  }
  g_free(graph, nullptr, nullptr, nullptr);
  kvn_log(1, "%d pairs of regions have been merged", pairs);
  return pairs;
}

int ts_event_reaches(tr_part **relations, int i, bdd_handle from, bdd_handle to) {
  // One step only: the image of from under relation i is intersected with to. A caller interested
  // in both directions has to ask twice with the sets exchanged.
  bdd_handle image = tr_image(mgr(), relations[i], from);
  const bool meet = regions_sets_meet(image, to);
  bdd_free(mgr(), image);
  return meet ? 1 : 0;
}

lsList ts_process_numbers(ts *system) {
  lsList numbers = lsCreate();
  lsCursor gen;
  astg_signal *signal;
  lsForeachItem(system->signals, gen, signal) lsNewEnd(numbers, st_int_key(signal->process), LS_NH);
  // Several signals can share a process, so numbers 2, 1, 2 become 1, 2. The caller destroys the
  // list.
  lsSortItems(numbers, process_compare);
  lsDropRepeats(numbers, process_compare, nullptr);
  return numbers;
}

// ---------------------------------------------------------------- ACM regions

namespace {

struct acm_search {
  ts *system;
  lsList queue;                        // candidate sets, own references
  std::vector<bdd_handle> unions;      // copies of the minimal regions
  std::set<bdd_handle> seen;           // own references; membership only
  // Holds the intersection of the event's pre-regions accepted so far, starting at the constant
  // one. When all entries are null the search is over.
  std::vector<bdd_handle> intersection;  // per event; null once closed
  int counter = 1;
};

bool crosses(ts *system, int k, bdd_handle set, bdd_handle outside) {
  return ts_event_reaches(system->fwd_parts, k, outside, set) || ts_event_reaches(system->fwd_parts, k, set, outside);
}

// The process of the crossing events of S, or false when two processes (or
// an output region crossed by a non-output) cross it.
bool acm_process(ts *system, bdd_handle set, int *process, int *not_output) {
  // Limited to reachable states, so that arcs from or to unreachable ones do not count as
  // crossings.
  bdd_handle outside = kvn_bdd_and_not(mgr(), set, system->reachable);
  bool first = true, accepted = true;
  *process = -1;
  *not_output = 0;
  for (int k = 0; k < system->n_events && accepted; ++k) {
    if (!crosses(system, k, set, outside)) continue;
    const astg_signal *signal = system->events[k].signal;
    if (first) {
      // The first crossing event fixes the process and the output flag against which later ones
      // are checked. A set that no event crosses is accepted with process -1.
      first = false;
      *process = signal->process;
      *not_output = is_output(signal) ? 0 : 1;
    } else if (signal->process != *process || (*not_output == 0 && !is_output(signal))) {
      accepted = false;
    }
  }
  bdd_free(mgr(), outside);
  return accepted;
}

// Makes the record of an accepted set; true when every event is closed.
bool acm_accept(acm_search &search, bdd_handle set, int process, int not_output) {
  ts *system = search.system;
  region *place = region_new(system, set);
  place->is_region = 1;
  place->minimal = 1;
  place->in_events = lsCreate();
  place->out_events = lsCreate();
  place->process = process;
  lsNewEnd(system->minimal_regions, bdd_retain(mgr(), set), LS_NH);
  for (int k = 0; k < system->n_events; ++k) {
    const astg_signal *signal = system->events[k].signal;
    // Events of other processes get no arc to this place, except output events when the set is an
    // output region.
    if (signal->process != process && !(not_output == 0 && is_output(signal))) continue;
    // The set is a pre-region only if it contains the whole excitation region. The event lists
    // borrow place->states, so they are valid only as long as the record lives.
    if (regions_set_implies(ts_event_er(system, k), set)) {
      lsNewEnd(place->out_events, st_int_key(k), LS_NH);
      lsNewEnd(system->events[k].pre_regions, place->states, LS_NH);
    }
    if (regions_set_implies(ts_event_sr(system, k), set)) {
      lsNewEnd(place->in_events, st_int_key(k), LS_NH);
      lsNewEnd(system->events[k].post_regions, place->states, LS_NH);
    }
  }
  for (int k : regions_events_of(place->out_events)) {
    bdd_handle &product = search.intersection[k];
    if (!product) continue;
    // Narrows the intersection of each event the new place feeds. With excitation region {1},
    // accepting {1,2} gives {1,2}, and accepting {1,3} then gives {1}, which closes the event.
    bdd_handle next = bdd_conjunction(mgr(), product, set);
    bdd_free(mgr(), product);
    product = next;
    if (product == ts_event_er(system, k)) {
      bdd_free(mgr(), product);
      product = nullptr;
    }
  }
  for (bdd_handle product : search.intersection) {
    if (product) return false;
  }
  return true;
}

void acm_expand(acm_search &search, bdd_handle set) {
  ts *system = search.system;
  for (bdd_handle other : search.unions) {
    // Only a disjoint minimal region joined to the set by an event in either direction is added,
    // one at a time. New unions go to the end of the queue, so those of fewer regions are examined
    // first. The same union can arrive by several routes, A with B and B with A, and is filtered
    // out when taken from the queue.
    if (regions_sets_meet(set, other)) continue;
    bool connected = false;
    for (int k = 0; k < system->n_events && !connected; ++k) {
      connected = ts_event_reaches(system->fwd_parts, k, set, other) || ts_event_reaches(system->fwd_parts, k, other, set);
    }
    if (connected) lsNewEnd(search.queue, bdd_disjunction(mgr(), set, other), LS_NH);
  }
}

void acm_reset_regions(acm_search &search) {
  ts *system = search.system;
  search.queue = lsCreate();
  lsCursor gen;
  bdd_handle set;
  // The search needs its own references to the old minimal regions, so they must be taken before
  // the records and the list below release theirs.
  lsForeachItem(system->minimal_regions, gen, set) {
    lsNewEnd(search.queue, bdd_retain(mgr(), set), LS_NH);
    search.unions.push_back(bdd_retain(mgr(), set));
  }
  st_foreach(system->region_table, region_free_entry, nullptr);
  while (lsDelBegin(system->minimal_regions, reinterpret_cast<lsGeneric *>(&set)) == LS_OK) bdd_free(mgr(), set);
  for (int e = 0; e < system->n_events; ++e) {
    ts_event *event = &system->events[e];
    if (event->pre_regions) lsDestroy(event->pre_regions, nullptr);
    if (event->post_regions) lsDestroy(event->post_regions, nullptr);
    // The old lists borrowed handles that have just been released, so they are replaced by empty
    // ones for acm_accept to fill.
    event->pre_regions = lsCreate();
    event->post_regions = lsCreate();
  }
}

}  // namespace

int regions_acm(ts *system) {
  kvn_log(1, "Generation of ACM regions from %d minimal regions.", regions_list_length(system->minimal_regions));
  if (!system->region_table) system->region_table = st_init_table(st_ptrcmp, st_ptrhash);
  if (!system->minimal_regions) system->minimal_regions = lsCreate();
  acm_search search;
  search.system = system;
  acm_reset_regions(search);
  // Marking the full reachable set as seen discards any union that grows to cover it. No reachable
  // states would be left outside for an event to cross to.
  search.seen.insert(bdd_retain(mgr(), system->reachable));
  for (int e = 0; e < system->n_events; ++e) search.intersection.push_back(bdd_const_one(mgr()));
  bool closed = system->n_events == 0;
  bdd_handle set;
  while (!closed && lsDelBegin(search.queue, reinterpret_cast<lsGeneric *>(&set)) == LS_OK) {
    if (search.seen.count(set)) {
      bdd_free(mgr(), set);
      continue;
    }
    // The queue's reference passes to seen, which keeps the set alive until the search ends. Were
    // it freed earlier, its handle could be reused for another set and mistaken for a visited one.
    search.seen.insert(set);
    ++search.counter;
    int process = -1, not_output = 0;
    if (acm_process(system, set, &process, &not_output) && acm_accept(search, set, process, not_output)) {
      closed = true;
      break;
    }
    if (search.counter % 100 == 0) {
      kvn_log(1, "%d regions explored, %d ACM-regions found", search.counter, lsLength(system->minimal_regions));
    }
    // Rejected sets and accepted ones that did not yet close every event are both expanded, since
    // a larger union may still supply a missing pre-region.
    acm_expand(search, set);
  }
  for (bdd_handle seen : search.seen) bdd_free(mgr(), seen);
  lsDestroy(search.queue, kvn_bdd_free_item);
  for (bdd_handle other : search.unions) bdd_free(mgr(), other);
  for (bdd_handle product : search.intersection) {
    if (product) bdd_free(mgr(), product);
  }
  kvn_log(1, "There are %d ACM regions.", lsLength(system->minimal_regions));
  kvn_log(1, closed ? "Excitation closure holds." : "Excitation closure does not hold.");
  return closed ? 1 : 0;
}

// ---------------------------------------------------------------- process files

namespace {

void write_process_signals(FILE *file, ts *system, long process) {
  const std::pair<const char *, lsList> lists[] = {
      {".inputs", system->inputs}, {".outputs", system->outputs}, {".internal", system->internals}, {".dummy", system->dummies}};
  for (const auto &[keyword, list] : lists) {
    std::string names;
    lsCursor gen;
    astg_signal *signal;
    if (list) {
      lsForeachItem(list, gen, signal) {
        if (signal->process == process) names += std::string(" ") + signal->name;
      }
    }
    // A keyword is written only if the process has a signal of that kind. Null lists are passed
    // over in the same way.
    if (!names.empty()) fprintf(file, "%s%s\n", keyword, names.c_str());
  }
}

bool event_of_process(ts *system, int e, long process) { return system->events[e].signal->process == process; }

void write_process_net(FILE *file, ts *system, long process) {
  regions_write_transition_lines(file, system, process);
  std::vector<region *> places = regions_place_order(system);
  for (region *place : places) {
    if (region_is_implicit(place)) continue;
    std::vector<int> outs;
    for (int e : regions_events_of(place->out_events)) {
      if (event_of_process(system, e, process)) outs.push_back(e);
    }
    // A place gets a line of its own only if an event of this process leaves it, and only those
    // events are listed.
    if (outs.empty()) continue;
    if (!place->name) place->name = pn_new_place_name();
    fputs(place->name, file);
    for (int e : outs) {
      fputc(' ', file);
      ts_print_event(file, system, e);
    }
    fputc('\n', file);
  }
  fputs(".marking {", file);
  for (region *place : places) {
    bool touches = false;
    for (int e : regions_events_of(place->in_events)) touches = touches || event_of_process(system, e, process);
    for (int e : regions_events_of(place->out_events)) touches = touches || event_of_process(system, e, process);
    // Unlike the arc lines, the marking also considers places that the process merely feeds. A
    // place filled by process 1 and emptied by process 2 has no line in the file of process 1, but
    // appears in its marking if it contains an initial state.
    if (!touches || !regions_sets_meet(place->states, system->initial)) continue;
    fputc(' ', file);
    pn_print_place_name(file, system, place);
  }
  fputs(" }\n.end\n", file);
}

}  // namespace

void write_acm_processes(const char *base, ts *system) {
  lsList numbers = ts_process_numbers(system);
  lsCursor gen;
  lsGeneric item;
  lsForeachItem(numbers, gen, item) {
    const long process = st_key_int(item);
    // With base out and process 2 the file is out.2.
    const std::string name = std::string(base) + "." + std::to_string(process);
    FILE *file = kvn_open_write(name.c_str());
    if (!file) kvn_fatal("Cannot open output file %s.", name.c_str());
    fprintf(file, ".model %s.process.%ld\n", astg_model_name, process);
    write_process_signals(file, system, process);
    fputs(".graph\n", file);
    if (!system->region_table || st_count(system->region_table) == 0) {
      // Without any region there are no places to write, so a single marked place p0 stands for
      // the net.
      fputs("p0\n.marking {p0}\n.end\n", file);
    } else {
      write_process_net(file, system, process);
    }
    kvn_close_output(file, name.c_str());
  }
  lsDestroy(numbers, nullptr);
}
