// State-machine encoding and code generation: every region of every state
// machine gets a small code per machine (regions that the earlier machines
// already tell apart may share one), and -codegen turns the machines into a
// program text: SM0 gives the control states, every further machine an
// integer variable, every event a guarded step.
//
// Exports: sm_encode, sm_encode_shared_events, sm_encode_compare_codes,
//   codegen_compare_ints, sm_code_of, codegen_write.
//
// Choices: when no region of SM0 meets the initial state, the initial state
// is "state_halt" when the halt state exists, else an internal error; the
// initial value of a machine with no region there is -1. A machine whose
// event leaves it without entering it (to = -1) gets no assignment. A test
// that narrows without reaching the excitation region writes no ", ".
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "regions/regions.h"
#include "regions/regions_int.h"
#include "shell/shell.h"

namespace {

bdd_mgr *mgr() { return kvn_bdd_mgr; }

// The machine whose codes sm_encode_compare_codes reads.
int encoding_machine = 0;

// Payload of one directed graph edge. shared is forward plus backward, and the opposite edge of
// the pair carries the same sum with the two directions swapped.
struct sm_encode_edge {
  int shared;
  int forward;    // events from source to destination
  int backward;
};

// Builds a separate list, so that merging can remove events from a vertex without touching the
// region's own list. Events are stored as integer keys rather than allocated items, which is why
// these lists are destroyed without an item destructor.
lsList copy_events(lsList list) {
  lsList copy = lsCreate();
  for (int e : regions_events_of(list)) lsNewEnd(copy, st_int_key(e), LS_NH);
  return copy;
}

// Takes a snapshot of the list, so callers may change the list or the graph while they walk the
// result. A null list gives an empty vector.
template <typename T>
std::vector<T> items_of(lsList list) {
  std::vector<T> items;
  if (!list) return items;
  lsCursor gen;
  T item;
  lsForeachItem(list, gen, item) items.push_back(item);
  return items;
}

sm_encode_vertex *vertex_of(g_vertex *v) { return static_cast<sm_encode_vertex *>(v->user_data); }
sm_encode_edge *edge_of(g_edge *e) { return static_cast<sm_encode_edge *>(e->user_data); }

// Releases what the vertex owns: its BDD handle, its three lists and itself. The regions in the
// list belong to the state machines, so the list goes without freeing its items.
void free_vertex(gGeneric word) {
  if (!word) return;
  sm_encode_vertex *vertex = static_cast<sm_encode_vertex *>(word);
  bdd_free(mgr(), vertex->states);
  lsDestroy(vertex->regions, nullptr);
  lsDestroy(vertex->in_events, nullptr);
  lsDestroy(vertex->out_events, nullptr);
  delete vertex;
}

void free_edge(gGeneric word) { delete static_cast<sm_encode_edge *>(word); }

// Joins u and w by two opposite edges carrying their shared counts.
void join(g_vertex *u, g_vertex *w) {
  // Two directed edges let a vertex find all its neighbours through its out edges, which is all
  // that merge_vertices and assign_codes look at. Pass each unordered pair once, or the edges are
  // doubled.
  int forward = 0, backward = 0;
  const int shared = sm_encode_shared_events(vertex_of(u), vertex_of(w), &forward, &backward);
  g_edge *there = g_add_edge(u, w);
  there->user_data = new sm_encode_edge{shared, forward, backward};
  g_edge *back = g_add_edge(w, u);
  back->user_data = new sm_encode_edge{shared, backward, forward};
}

// D refined over the machines before p: compatible when it runs empty.
bool compatible(ts *system, int p, bdd_handle a, bdd_handle b) {
  // Starts from all states and, machine by machine, keeps just the parts inside a region that
  // meets both a and b. If SM0 has one region meeting only a and another meeting only b, both
  // parts are dropped, d is empty and the two regions may share a code. With p = 0 the loop does
  // not run and the answer is false.
  std::vector<lsList> machines = items_of<lsList>(system->state_machines);
  bdd_handle d = bdd_const_one(mgr());
  for (int k = 0; k < p; ++k) {
    bdd_handle refined = bdd_const_zero(mgr());
    for (region *place : items_of<region *>(machines[k])) {
      bdd_handle part = bdd_conjunction(mgr(), d, place->states);
      if (regions_sets_meet(part, a) && regions_sets_meet(part, b)) {
        bdd_handle grown = bdd_disjunction(mgr(), refined, part);
        bdd_free(mgr(), refined);
        refined = grown;
      }
      bdd_free(mgr(), part);
    }
    bdd_free(mgr(), d);
    d = refined;
    // BDD handles are canonical, so comparing with the constant zero is a complete emptiness test.
    if (d == bdd_const_zero(mgr())) return true;
  }
  bdd_free(mgr(), d);
  return false;
}

// Removes from `from` every event that `other` holds, and from `other` the
// same events (each once).
void drop_joining(lsList from, lsList other) {
  // An event found in both lists joins the two vertices being merged; once they are one vertex it
  // is an internal move and must count neither as entering nor as leaving.
  for (int e : regions_events_of(from)) {
    if (!regions_list_has_event(other, e)) continue;
    lsGeneric data;
    for (lsList list : {from, other}) {
      lsCursor gen = lsStart(list);
      lsHandle handle;
      while (lsNext(gen, &data, &handle) == LS_OK) {
        if (regions_event_at(data) == e) {
          // The cursor is closed before its current item is removed through the handle. Setting it
          // to null then keeps the lsFinish after the loop from closing it a second time.
          lsFinish(gen);
          lsRemoveItem(handle, &data);
          gen = nullptr;
          break;
        }
      }
      if (gen) lsFinish(gen);
    }
  }
}

// Replaces s and d by one new vertex that holds the union of their states and regions, and returns
// it. Both old vertices and their payloads are gone afterwards, so no pointer to them may be kept.
g_vertex *merge_vertices(g_graph *graph, g_vertex *s, g_vertex *d) {
  sm_encode_vertex *from = vertex_of(s), *to = vertex_of(d);
  sm_encode_vertex *merged = new sm_encode_vertex;
  merged->states = bdd_disjunction(mgr(), from->states, to->states);
  merged->regions = lsCreate();
  for (region *place : items_of<region *>(from->regions)) lsNewEnd(merged->regions, place, LS_NH);
  for (region *place : items_of<region *>(to->regions)) lsNewEnd(merged->regions, place, LS_NH);
  merged->in_events = copy_events(from->in_events);
  merged->out_events = copy_events(from->out_events);
  // The events of d are trimmed in copies and appended only after both drops, so that they are
  // compared with the events of s and not with each other. With s leaving by {4} and d entered by
  // {4,6}, event 4 vanishes from both sides and the merged vertex is entered by {6}.
  lsList d_in = copy_events(to->in_events), d_out = copy_events(to->out_events);
  drop_joining(merged->in_events, d_out);
  drop_joining(merged->out_events, d_in);
  for (int e : regions_events_of(d_in)) lsNewEnd(merged->in_events, st_int_key(e), LS_NH);
  for (int e : regions_events_of(d_out)) lsNewEnd(merged->out_events, st_int_key(e), LS_NH);
  lsDestroy(d_in, nullptr);
  lsDestroy(d_out, nullptr);
  merged->code = -1;
  g_vertex *n = g_add_vertex(graph);
  n->user_data = merged;
  // The new vertex stays compatible with x only if both halves were, so every merged group
  // consists of pairwise compatible regions. This reads the out edges of s and d and therefore has
  // to come before they are deleted.
  for (g_vertex *x : items_of<g_vertex *>(g_get_vertices(graph))) {
    if (x == s || x == d || x == n) continue;
    bool from_s = false, from_d = false;
    for (g_edge *e : items_of<g_edge *>(g_get_out_edges(s))) from_s = from_s || g_e_dest(e) == x;
    for (g_edge *e : items_of<g_edge *>(g_get_out_edges(d))) from_d = from_d || g_e_dest(e) == x;
    if (from_s && from_d) join(n, x);
  }
  g_delete_vertex(s, free_vertex, free_edge);
  g_delete_vertex(d, free_vertex, free_edge);
  return n;
}

// Merges greedily, taking the edge with the most shared events first; on a tie the first one found
// stays. Each round turns two vertices into one, so the loop ends, and it leaves a graph without
// edges.
void merge_compatible(g_graph *graph) {
  while (lsLength(g_get_edges(graph)) > 0) {
    g_edge *best = nullptr;
    for (g_edge *e : items_of<g_edge *>(g_get_edges(graph))) {
      if (!best || edge_of(e)->shared > edge_of(best)->shared) best = e;
    }
    merge_vertices(graph, g_e_source(best), g_e_dest(best));
  }
}

// Finds the first vertex whose code is still negative. A non-null initial restricts the search to
// vertices that meet that set; null accepts any uncoded vertex.
g_vertex *first_uncoded(g_graph *graph, bdd_handle initial) {
  for (g_vertex *v : items_of<g_vertex *>(g_get_vertices(graph))) {
    if (vertex_of(v)->code < 0 && (!initial || regions_sets_meet(vertex_of(v)->states, initial))) return v;
  }
  return nullptr;
}

// Numbers the vertices 0, 1, 2 and so on along a greedy walk that starts at the initial state if
// some vertex holds it, so that vertex gets code 0. Neighbours on the walk get consecutive codes,
// which lets write_assignments print ++ or -- for many moves.
void assign_codes(g_graph *graph, bdd_handle initial) {
  int counter = 0;
  g_vertex *current = first_uncoded(graph, initial);
  if (!current) current = first_uncoded(graph, nullptr);
  while (current) {
    vertex_of(current)->code = counter++;
    g_edge *best = nullptr;
    for (g_edge *e : items_of<g_edge *>(g_get_out_edges(current))) {
      if (vertex_of(g_e_dest(e))->code >= 0) continue;
      // Most shared events wins, and a tie goes to the edge with more events in the walking
      // direction: of two edges with shared 2, one with forward 2 beats one with forward 1.
      if (!best || edge_of(e)->shared > edge_of(best)->shared ||
          (edge_of(e)->shared == edge_of(best)->shared && edge_of(e)->forward > edge_of(best)->forward)) {
        best = e;
      }
    }
    // At a dead end the walk restarts at any uncoded vertex, so unconnected vertices get codes
    // too.
    current = best ? g_e_dest(best) : first_uncoded(graph, nullptr);
  }
}

// Uses one graph twice: first its edges mean "may share a code" and are consumed by merging, then
// new edges mean "shares events" and guide the numbering. The resulting codes go into slot p of
// each region.
void encode_machine(ts *system, lsList machine, int p) {
  kvn_log(2, "Encoding state machine %d...", p);
  kvn_log(3, "Creating compatibility graph ...");
  g_graph *graph = g_alloc();
  for (region *place : items_of<region *>(machine)) {
    sm_encode_vertex *vertex = new sm_encode_vertex;
    vertex->states = bdd_retain(mgr(), place->states);
    vertex->regions = lsCreate();
    lsNewEnd(vertex->regions, place, LS_NH);
    vertex->in_events = copy_events(place->in_events);
    vertex->out_events = copy_events(place->out_events);
    vertex->code = -1;
    g_add_vertex(graph)->user_data = vertex;
  }
  std::vector<g_vertex *> vertices = items_of<g_vertex *>(g_get_vertices(graph));
  // The first machine has no earlier one to tell its regions apart, so it gets no compatibility
  // edges and each of its regions keeps a code of its own.
  if (p > 0) {
    for (size_t i = 0; i < vertices.size(); ++i) {
      for (size_t j = i + 1; j < vertices.size(); ++j) {
        if (compatible(system, p, vertex_of(vertices[i])->states, vertex_of(vertices[j])->states)) {
          join(vertices[i], vertices[j]);
        }
      }
    }
  }
  kvn_log(3, "Merging regions for encoding ...");
  merge_compatible(graph);
  kvn_log(3, "Encoding compatibility graph ...");
  // Merging replaced vertices, so the earlier snapshot may hold deleted ones and has to be taken
  // again.
  vertices = items_of<g_vertex *>(g_get_vertices(graph));
  for (size_t i = 0; i < vertices.size(); ++i) {
    for (size_t j = i + 1; j < vertices.size(); ++j) {
      int forward = 0, backward = 0;
      if (sm_encode_shared_events(vertex_of(vertices[i]), vertex_of(vertices[j]), &forward, &backward) > 0) {
        join(vertices[i], vertices[j]);
      }
    }
  }
  assign_codes(graph, system->initial);
  kvn_log(2, "SM encoded with %d regions", static_cast<int>(vertices.size()));
  for (g_vertex *v : vertices) {
    // All regions gathered in one merged vertex receive the same code here.
    for (region *place : items_of<region *>(vertex_of(v)->regions)) {
      array_insert(int, place->sm_codes, p, vertex_of(v)->code);
    }
  }
  // The comparator reads this variable, so it must be set before the sort. The sort leaves the
  // machine in code order, the order in which codegen_write later prints it.
  encoding_machine = p;
  lsSortItems(machine, sm_encode_compare_codes);
  g_free(graph, nullptr, free_vertex, free_edge);
}

}  // namespace

// Returns -1 for a region without a code array, for an index out of range and for a region that
// has no place in machine k, since sm_encode fills the slots with -1.
int sm_code_of(const region *place, int k) {
  if (!place->sm_codes || k < 0 || k >= array_n(place->sm_codes)) return -1;
  return array_fetch(int, place->sm_codes, k);
}

// Counts events that leave one vertex and enter the other. With u out {3,5}, in {7} and w in {5},
// out {3,7}, forward is 1 for event 5, backward is 1 for event 7 and the result is 2; event 3
// leaves both and does not count.
int sm_encode_shared_events(sm_encode_vertex *u, sm_encode_vertex *w, int *forward, int *backward) {
  *forward = 0;
  *backward = 0;
  for (int e : regions_events_of(u->out_events)) *forward += regions_list_has_event(w->in_events, e) ? 1 : 0;
  for (int e : regions_events_of(u->in_events)) *backward += regions_list_has_event(w->out_events, e) ? 1 : 0;
  return *forward + *backward;
}

int sm_encode_compare_codes(lsGeneric a, lsGeneric b) {
  const int x = sm_code_of(static_cast<region *>(a), encoding_machine);
  const int y = sm_code_of(static_cast<region *>(b), encoding_machine);
  return x < y ? -1 : (x > y ? 1 : 0);
}

// Compares instead of subtracting, so that keys far apart cannot overflow the result.
int codegen_compare_ints(lsGeneric a, lsGeneric b) {
  const long x = st_key_int(a), y = st_key_int(b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

void sm_encode(ts *system) {
  if (!system->state_machines) return;
  std::vector<lsList> machines = items_of<lsList>(system->state_machines);
  const int m = static_cast<int>(machines.size());
  // Drops codes from an earlier run. The pointer is cleared at once, so a region listed in several
  // machines is not freed twice.
  for (lsList machine : machines) {
    for (region *place : items_of<region *>(machine)) {
      if (place->sm_codes) array_free(place->sm_codes);
      place->sm_codes = nullptr;
    }
  }
  for (lsList machine : machines) {
    for (region *place : items_of<region *>(machine)) {
      // A region that occurs in several machines gets a single array, with one slot for each
      // machine.
      if (place->sm_codes) continue;
      place->sm_codes = array_alloc(int, m);
      for (int k = 0; k < m; ++k) array_insert(int, place->sm_codes, k, -1);
    }
  }
  for (int p = 0; p < m; ++p) encode_machine(system, machines[p], p);
}

// ---------------------------------------------------------------- program text

namespace {

// State shared by the writers below. machines[0] supplies the control states and the later entries
// the integer variables; the regions are borrowed from the system.
struct codegen {
  FILE *file;
  ts *system;
  std::vector<std::vector<region *>> machines;
  bool halt_state = false;
};

// The SM0 target of an event from S, as text after "Goto " or "HALT".
std::string event_target(codegen &gen, int c, bdd_handle states, bool *halts) {
  ts *system = gen.system;
  // The image of the block's states under event c alone. If no event is enabled anywhere in it,
  // *halts is set and the returned text stays empty; the caller then prints HALT itself.
  bdd_handle next = tr_image(mgr(), system->fwd_parts[c], states);
  bool enabled = false;
  for (int e = 0; e < system->n_events && !enabled; ++e) enabled = regions_sets_meet(ts_event_er(system, e), next);
  std::string target;
  *halts = !enabled;
  if (enabled) {
    // The default stands when the successors meet no SM0 region; otherwise the first region that
    // meets them gives the target.
    target = "Goto state_halt";
    for (region *place : gen.machines[0]) {
      if (regions_sets_meet(place->states, next)) {
        target = "Goto state" + std::to_string(sm_code_of(place, 0));
        break;
      }
    }
  }
  bdd_free(mgr(), next);
  return target;
}

void write_test(codegen &gen, int c, bdd_handle states, bdd_handle er) {
  // When the event is enabled in every state of the block, no test is needed.
  if (regions_set_implies(states, er)) return;
  fputs("Test", gen.file);
  // Narrows the block's states by one region for each machine, the first that the event leaves,
  // until what remains lies inside the excitation region.
  bdd_handle narrowed = bdd_retain(mgr(), states);
  for (size_t k = 1; k < gen.machines.size(); ++k) {
    region *first = nullptr;
    for (region *place : gen.machines[k]) {
      if (regions_list_has_event(place->out_events, c)) {
        first = place;
        break;
      }
    }
    if (!first) continue;
    bdd_handle next = bdd_conjunction(mgr(), narrowed, first->states);
    // Equal handles mean equal sets, so this machine's condition would exclude nothing and is left
    // out of the test.
    if (next == narrowed) {
      bdd_free(mgr(), next);
      continue;
    }
    fprintf(gen.file, " SM%d=%d", static_cast<int>(k), sm_code_of(first, static_cast<int>(k)));
    bdd_free(mgr(), narrowed);
    narrowed = next;
    if (regions_set_implies(narrowed, er)) {
      fputs(", ", gen.file);
      break;
    }
  }
  bdd_free(mgr(), narrowed);
}

void write_assignments(codegen &gen, int c) {
  std::string text;
  for (size_t k = 1; k < gen.machines.size(); ++k) {
    int from = -1, to = -1;
    for (region *place : gen.machines[k]) {
      if (regions_list_has_event(place->out_events, c)) from = sm_code_of(place, static_cast<int>(k));
      if (regions_list_has_event(place->in_events, c)) to = sm_code_of(place, static_cast<int>(k));
    }
    // Equal codes need no assignment: either the event does not touch this machine, or it moves
    // between regions that share a code.
    if (from == to || to < 0) continue;
    // All three forms take the machine number and the new code. Going from 2 to 3 in SM1 gives "
    // SM1++(=3)", from 3 to 2 " SM1--(=2)", and from 0 to 2 " SM1=2".
    const char *form = to == from + 1 ? " SM%d++(=%d)" : (to == from - 1 ? " SM%d--(=%d)" : " SM%d=%d");
    char piece[64];
    snprintf(piece, sizeof piece, form, static_cast<int>(k), to);
    text += piece;
  }
  if (!text.empty()) fprintf(gen.file, "Assign%s, ", text.c_str());
}

// One block: its header (machine codes shown from `min_codes` distinct
// codes on) and the event lines for the states S.
void write_block(codegen &gen, const std::string &header, bdd_handle states, size_t min_codes) {
  ts *system = gen.system;
  fputs(header.c_str(), gen.file);
  for (size_t k = 1; k < gen.machines.size(); ++k) {
    std::vector<int> codes;
    for (region *place : gen.machines[k]) {
      if (regions_sets_meet(place->states, states)) codes.push_back(sm_code_of(place, static_cast<int>(k)));
    }
    // Merged regions can contribute the same code more than once, so 3,1,3 is printed as 1,3. With
    // min_codes of 2, a variable that can hold just one value in this block is left out.
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    if (codes.size() < min_codes || codes.empty()) continue;
    fprintf(gen.file, " SM%d=%d", static_cast<int>(k), codes[0]);
    for (size_t i = 1; i < codes.size(); ++i) fprintf(gen.file, ",%d", codes[i]);
  }
  fputc('\n', gen.file);
  // Holds the block's states in which none of the events handled so far is enabled; what is left
  // after the loop becomes the "otherwise HALT" line.
  bdd_handle idle = bdd_retain(mgr(), states);
  for (int c = 0; c < system->n_events; ++c) {
    bdd_handle er = ts_event_er(system, c);
    if (!regions_sets_meet(er, states)) continue;
    // The first set is the one taken away: the result is idle without er.
    bdd_handle rest = kvn_bdd_and_not(mgr(), er, idle);
    bdd_free(mgr(), idle);
    idle = rest;
    fputs("    Event ", gen.file);
    ts_print_event(gen.file, system, c);
    fputs(", ", gen.file);
    write_test(gen, c, states, er);
    bool halts = false;
    std::string target = event_target(gen, c, states, &halts);
    if (halts) {
      fputs("HALT\n", gen.file);
      continue;
    }
    if (gen.machines.size() >= 2) write_assignments(gen, c);
    fprintf(gen.file, "%s\n", target.c_str());
  }
  if (idle != bdd_const_zero(mgr())) fputs("    otherwise HALT\n", gen.file);
  bdd_free(mgr(), idle);
  fputc('\n', gen.file);
}

// Code of the first region of machine k that meets the initial state, or -1 if none does. It
// serves both the start state of SM0 and the initial values of the variables.
int initial_code(codegen &gen, size_t k) {
  for (region *place : gen.machines[k]) {
    if (regions_sets_meet(place->states, gen.system->initial)) return sm_code_of(place, static_cast<int>(k));
  }
  return -1;
}

void write_declarations(codegen &gen) {
  FILE *file = gen.file;
  fputs("State Machines:\n", file);
  for (size_t k = 0; k < gen.machines.size(); ++k) {
    fprintf(file, "   SM%d:", static_cast<int>(k));
    for (region *place : gen.machines[k]) {
      fputc(' ', file);
      pn_print_place_name(file, gen.system, place);
      fprintf(file, "=%d", sm_code_of(place, static_cast<int>(k)));
    }
    fputc('\n', file);
  }
  fputs("\nInteger variables (initial value, max value):", file);
  for (size_t k = 1; k < gen.machines.size(); ++k) {
    int greatest = -1;
    for (region *place : gen.machines[k]) greatest = std::max(greatest, sm_code_of(place, static_cast<int>(k)));
    // A machine whose greatest code is 0 has a single value and needs no variable.
    if (greatest > 0) fprintf(file, " SM%d (%d,%d)", static_cast<int>(k), initial_code(gen, k), greatest);
  }
  fputs("\n\n", file);
}

}  // namespace

void codegen_write(FILE *file, ts *system) {
  kvn_log(1, "Generating code ...");
  // Encoding comes first, because the copies taken below must see the codes and the sorted order
  // of each machine.
  sm_encode(system);
  codegen gen{file, system, {}, false};
  for (lsList machine : items_of<lsList>(system->state_machines)) gen.machines.push_back(items_of<region *>(machine));
  write_declarations(gen);
  if (gen.machines.empty()) return;
  bdd_handle covered = bdd_const_zero(mgr());
  for (region *place : gen.machines[0]) {
    bdd_handle grown = bdd_disjunction(mgr(), covered, place->states);
    bdd_free(mgr(), covered);
    covered = grown;
  }
  // Reachable states that no SM0 region covers. They get the extra state_halt only if some event
  // leads on from them; without a successor, event_target reports them as HALT.
  bdd_handle uncovered = kvn_bdd_and_not(mgr(), covered, system->reachable);
  bdd_free(mgr(), covered);
  if (uncovered != bdd_const_zero(mgr())) {
    bdd_handle next = ts_image(system, uncovered);
    gen.halt_state = next != bdd_const_zero(mgr());
    bdd_free(mgr(), next);
  }
  fputs("States:", file);
  for (region *place : gen.machines[0]) fprintf(file, " state%d", sm_code_of(place, 0));
  if (gen.halt_state) fputs(" state_halt", file);
  fputc('\n', file);
  const int start = initial_code(gen, 0);
  if (start >= 0) {
    fprintf(file, "Initial state: state%d\n\n", start);
  } else if (gen.halt_state) {
    fputs("Initial state: state_halt\n\n", file);
  } else {
    kvn_internal_error("no state machine region holds the initial state");
  }
  fputs("CODE:\n\n", file);
  for (region *place : gen.machines[0]) {
    write_block(gen, "state" + std::to_string(sm_code_of(place, 0)) + ":", place->states, 2);
  }
  // This block has no SM0 region to describe it, so with a minimum of 1 it also lists variables
  // that have just one possible value.
  if (gen.halt_state) write_block(gen, "state_halt:", uncovered, 1);
  bdd_free(mgr(), uncovered);
}
