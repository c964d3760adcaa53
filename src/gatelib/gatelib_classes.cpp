// Gate groups, gate classes and memory-element classes: the grouping of a
// read library's gates with equal functions (up to the order of their
// pins) behind the cheapest one, the classes of gates equal up to input
// permutation and inversion, and the choice of the memory elements by the
// letters of -latch.
//
// Choices:
// - Within a group, gates of equal set/reset pin count and area keep their
//   creation order.
// - Memory gates of a group are aligned by their own pin positions (entry
//   0 is the stored output or the feedback pin, matched like the others).
// - A member whose repeated match against its leader fails (the matcher
//   keeps the first pairing it finds in one branch of its expansion) is
//   aligned through the pairings both had with the gate that started the
//   group.
//
// Exports: gatelib_order_classes, gatelib_class_area_compare,
// gatelib_create_classes, gatelib_memory_class_for_letter,
// gatelib_activate_memory_classes.
#include <map>
#include <vector>

#include "gatelib/gatelib_int.h"
#include "shell/shell.h"

namespace {

int setreset_count(const library_gate *gate) { return (gate->set_value != 0 ? 1 : 0) + (gate->reset_value != 0 ? 1 : 0); }

int compare_group_items(lsGeneric a, lsGeneric b) {
  return gatelib_class_area_compare(static_cast<library_gate *>(a), static_cast<library_gate *>(b));
}

// Removes `gate` from `list` (it is there).
void remove_from(lsList list, library_gate *gate) {
  lsGeneric item;
  lsCursor cursor = lsStart(list);
  while (lsNext(cursor, &item, LS_NH) == LS_OK) {
    if (item == gate) {
      lsDelBefore(cursor, &item);
      break;
    }
  }
  lsFinish(cursor);
}

// Matches two gates without inversions (first's function first); null
// when they do not match.
bm_match_result *match_plain(library_gate *first, library_gate *second) {
  bm_match_result *result = nullptr;
  bm_match(first->function, second->function, first->signature, second->signature, 0, 0, &result);
  return result;
}

// The signature position of every entry of pin_names (-1 for none).
std::vector<int> pin_positions(const library_gate *gate) {
  std::vector<int> positions;
  int next = 0;
  for (bdd_handle var : gate->pin_variables) positions.push_back(var != nullptr ? next++ : -1);
  return positions;
}

// Rewrites member's pin names so that its pin k plays the role of the
// leader's pin k: `member_of_leader[p]` is the member's signature position
// paired with the leader's position p.
void align_pins(library_gate *leader, library_gate *member, const std::vector<int> &member_of_leader) {
  std::vector<int> leader_positions = pin_positions(leader);
  std::vector<int> member_positions = pin_positions(member);
  std::vector<std::string> former = member->pin_names;
  std::map<int, size_t> member_entry;  // member signature position -> entry
  for (size_t k = 0; k < member_positions.size(); k++)
    if (member_positions[k] >= 0) member_entry[member_positions[k]] = k;
  for (size_t k = 0; k < leader_positions.size() && k < member->pin_names.size(); k++) {
    if (leader_positions[k] < 0) continue;
    member->pin_names[k] = former[member_entry[member_of_leader[leader_positions[k]]]];
  }
}

// Step 4 of grouping for one member: the match against the leader, or
// (when it fails) the pairings with the gate that started the group.
void align_member(library_gate *leader, library_gate *member, library_gate *head,
                  const std::map<library_gate *, bm_match_result *> &with_head) {
  int n = leader->signature->count;
  std::vector<int> member_of_leader(n);
  bm_match_result *direct = match_plain(leader, member);
  if (direct != nullptr) {
    for (int i = 0; i < n; i++) member_of_leader[i] = direct->partner_in_second[i];
    bm_match_result_free(direct);
  } else {
    // leader position p -> head position -> member position.
    auto head_position_of = [&](library_gate *gate, int position) {
      if (gate == head) return position;
      return with_head.at(gate)->partner_in_first[position];
    };
    for (int p = 0; p < n; p++) {
      int h = head_position_of(leader, p);
      member_of_leader[p] = member == head ? h : with_head.at(member)->partner_in_second[h];
    }
  }
  align_pins(leader, member, member_of_leader);
}

}  // namespace

int gatelib_class_area_compare(library_gate *a, library_gate *b) {
  int pins_a = setreset_count(a), pins_b = setreset_count(b);
  if (pins_a != pins_b) return pins_a < pins_b ? -1 : 1;
  if (a->area != b->area) return a->area < b->area ? -1 : 1;
  if (a->serial != b->serial) return a->serial < b->serial ? -1 : 1;
  return 0;
}

void gatelib_order_classes(lsList all_gates, lsList gates) {
  std::vector<library_gate *> leaders;
  lsGeneric item;
  while (lsDelBegin(gates, &item) == LS_OK) {
    library_gate *head = static_cast<library_gate *>(item);
    // Step 1: the gates that match the head join its group.
    std::map<library_gate *, bm_match_result *> with_head;
    lsList group = lsCreate();
    lsNewEnd(group, head, LS_NH);
    lsCursor cursor = lsStart(gates);
    while (lsNext(cursor, &item, LS_NH) == LS_OK) {
      library_gate *candidate = static_cast<library_gate *>(item);
      bm_match_result *match = match_plain(head, candidate);
      if (match == nullptr) continue;
      with_head[candidate] = match;
      lsDelBefore(cursor, &item);
      lsNewEnd(group, candidate, LS_NH);
    }
    lsFinish(cursor);
    // Step 2: the cheapest leads; the others follow it in order.
    lsSortItems(group, compare_group_items);
    std::vector<library_gate *> members;
    lsForeachItem(group, cursor, item) members.push_back(static_cast<library_gate *>(item));
    lsDestroy(group, nullptr);
    library_gate *leader = members[0];
    leaders.push_back(leader);
    for (size_t k = 0; k < members.size(); k++) {
      members[k]->next_in_group = k + 1 < members.size() ? members[k + 1] : nullptr;
      if (k > 0) remove_from(all_gates, members[k]);
    }
    // Step 4: pin k of every member plays the role of pin k of the leader.
    if (leader->signature != nullptr)
      for (size_t k = 1; k < members.size(); k++) align_member(leader, members[k], head, with_head);
    for (auto &entry : with_head) bm_match_result_free(entry.second);
  }
  // Step 3: the leaders go back in the order their groups were made.
  for (library_gate *leader : leaders) lsNewEnd(gates, leader, LS_NH);
}

namespace {

// Prints every class of the list (active ones only when asked).
void print_classes(lsList classes, bool active_only) {
  gate_class *cls;
  lsCursor cursor = lsStart(classes);
  while (gatelib_class_gen_next(cursor, &cls, active_only ? 1 : 0) == LS_OK) gatelib_print_gate(cls);
  lsFinish(cursor);
}

// "   -> name [row]" for a member joining a class (debug level above 4).
void print_member(const library_gate *member, const bm_match_result *match, int count) {
  if (kvn_opts.debug <= 4) return;
  std::fprintf(stderr, "   ->");
  std::fprintf(stderr, " %s [", member->name.c_str());
  kvn_cube_push(count);
  kvn_cube_print_row(match->phases, count);
  kvn_cube_pop();
  std::fprintf(stderr, "]\n");
}

// One class from seed G: the other active gates of the list with G's fanin
// whose functions match (inputs may be inverted) join it. Returns the gate
// with the most positive-unate inputs (the first of equal ones) and the
// smallest area; members become inactive and, for memory gates, record
// the class.
library_gate *gather_class(lsList gates, library_gate *seed, bool memory, gate_class *cls, float *area) {
  library_gate *best = seed;
  *area = seed->area;
  if (kvn_opts.debug > 4) std::fprintf(stderr, "\nMatches for the gate: %s\n", seed->name.c_str());
  library_gate *other;
  lsCursor cursor = lsStart(gates);
  while (gatelib_gate_gen_next(cursor, &other, 1) == LS_OK) {
    if (other->fanin != seed->fanin) continue;
    bm_match_result *match = nullptr;
    // Memory gates put the candidate first, combinational gates the seed.
    int ok = memory ? bm_match(other->function, seed->function, other->signature, seed->signature, 1, 0, &match)
                    : bm_match(seed->function, other->function, seed->signature, other->signature, 1, 0, &match);
    if (!ok) continue;
    print_member(other, match, seed->signature->count);
    bm_match_result_free(match);
    if (memory) other->gate_class = cls;
    other->active = 0;
    if (other->signature->positive_count > best->signature->positive_count) best = other;
    if (other->area < *area) *area = other->area;
  }
  lsFinish(cursor);
  return best;
}

// The classes of one gate list (step 2 or 4 of class formation).
void classes_of(lsList gates, lsList classes, bool memory, int *max_fanin) {
  library_gate *seed;
  lsCursor cursor = lsStart(gates);
  while (gatelib_gate_gen_next(cursor, &seed, 1) == LS_OK) {
    if (seed->fanin <= 0 || seed->signature == nullptr) continue;
    seed->active = 0;
    if (seed->fanin > *max_fanin) *max_fanin = seed->fanin;
    gate_class *cls = nullptr;
    if (memory) {
      cls = gatelib_new_class(classes, seed->name.c_str(), seed->kind, seed->function, seed->fanin, seed->support,
                              seed->feedback_variable, seed->area, seed, seed->signature);
      seed->gate_class = cls;
    }
    float area;
    library_gate *best = gather_class(gates, seed, memory, cls, &area);
    if (memory)
      gatelib_reset_class(cls, best->name.c_str(), best->kind, best->function, best->fanin, best->support,
                          best->feedback_variable, area, best, best->signature);
    else
      gatelib_new_class(classes, best->name.c_str(), 0, best->function, best->fanin, best->support, nullptr, area,
                        best, best->signature);
  }
  lsFinish(cursor);
}

}  // namespace

void gatelib_create_classes() {
  gate_library *library = gatelib_current("gatelib_create_classes");
  kvn_log(5, "Creating gate classes for the library");
  int max_fanin = 0;
  classes_of(library->memory_gates, library->memory_classes, true, &max_fanin);
  if (kvn_opts.debug > 4) {
    std::fputs("Memory element classes:\n\n", stderr);
    print_classes(library->memory_classes, false);
  }
  classes_of(library->combinational_gates, library->combinational_classes, false, &max_fanin);
  if (kvn_opts.debug > 4) {
    std::fputs("Combinational gate classes:\n\n", stderr);
    print_classes(library->combinational_classes, false);
  }
  library->max_fanin = max_fanin;
  library->max_support = 30;
  gatelib_set_combinational_gates_active(1);
  gatelib_set_memory_gates_active(1);
  kvn_create_fk_comb();
  gatelib_print_basic_classes();
}

void gatelib_print_basic_classes() {
  if (kvn_opts.debug <= 2) return;
  std::fputs("Basic combinational active classes:\n\n", stderr);
  print_classes(gatelib_current("gatelib_print_basic_classes")->basic_classes, true);
}

namespace {

// The element of a memory-element letter: 'C', 'D', 'R', 'S', or 0.
char element_of_letter(char letter) {
  switch (letter) {
    case 'A': case 'a': case 'C': case 'c': return 'C';
    case 'D': case 'd': return 'D';
    case 'R': case 'r': return 'R';
    case 'S': case 's': return 'S';
    default: return 0;
  }
}

}  // namespace

gate_class *gatelib_memory_class_for_letter(char letter) {
  gate_library *library = gatelib_current("gatelib_memory_class_for_letter");
  char element = element_of_letter(letter);
  if (element == 0) {
    std::fprintf(stderr, "Warning, no such type of memory element %c\n", letter);
    return nullptr;
  }
  bdd_handle reference = gatelib_memory_element_function(element);
  gate_signature *signature = gatelib_signature(reference, library->pin_variables[0]);
  gate_class *found = nullptr;
  gate_class *cls;
  lsCursor cursor = lsStart(library->memory_classes);
  while (gatelib_class_gen_next(cursor, &cls, 0) == LS_OK) {
    bm_match_result *match = nullptr;
    int ok = bm_match(cls->function, reference, cls->signature, signature, 1, 0, &match);
    bm_match_result_free(match);
    if (ok) {
      found = cls;
      break;
    }
  }
  lsFinish(cursor);
  gatelib_signature_free(signature);
  bdd_free(library->manager, reference);
  return found;
}

void gatelib_activate_memory_classes() {
  gate_library *library = gatelib_current("gatelib_activate_memory_classes");
  if (library->has_latch_letters) {
    gatelib_set_memory_elements_active(0);
    for (char letter : library->latch_letters) {
      gate_class *cls = gatelib_memory_class_for_letter(letter);
      if (cls == nullptr) continue;
      if (kvn_opts.debug > 2) std::fprintf(stderr, "activating memory class %c\n", letter);
      cls->active = 1;
      library_gate *gate;
      lsCursor cursor;
      lsForeachItem(library->memory_gates, cursor, gate) {
        if (gate->gate_class == cls) gate->active = 1;
      }
    }
  }
  if (kvn_opts.debug > 2) {
    std::fputs("Active memory element classes:\n\n", stderr);
    print_classes(library->memory_classes, true);
  }
}
