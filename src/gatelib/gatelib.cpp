// The gate library record: its creation and release, lookup of gates by
// name, generators that skip inactive entries, activation, the two costs,
// classes, the choice of a gate with set or reset pins along a group chain,
// and the re-taking of the library's BDD references after the wholesale
// reference reset.
//
// Exports: kvn_gate_library, gatelib_new, gatelib_free, kvn_release_run, gatelib_find_gate,
// library_gate_set_active, gate_class_set_active,
// gatelib_set_combinational_gates_active, gatelib_set_memory_gates_active,
// gatelib_set_memory_elements_active, gatelib_gate_gen_next,
// gatelib_class_gen_next, gatelib_cost_per_literal,
// gatelib_cost_per_function, gatelib_new_class, gatelib_reset_class,
// gate_class_free, library_gate_find_with_setreset, gatelib_protect_bdds;
// internally gatelib_current, library_gate_free.
#include <cstring>

#include "bdd/bdd.h"
#include "gatelib/gatelib_int.h"
#include "shell/shell.h"

// Keeps the single current library in one global, which the functions here reach through
// gatelib_current or read directly when having none is acceptable. Ownership runs through
// all_gates and the next_in_group chains hanging off its gates; the lists by kind hold further
// pointers to the same records. Classes are owned by the three class lists and borrow their
// representative gate and its signature. Gates and classes hold counted references on their BDD
// functions, so creation, re-filling, release and gatelib_protect_bdds must keep one reference per
// holder. Release needs the manager still open and the library still current.
gate_library *kvn_gate_library = nullptr;

// Reports a missing library under the name of the calling function. gatelib_free and
// gatelib_protect_bdds do not come through here, because for them no library simply means no work.
gate_library *gatelib_current(const char *caller) {
  if (kvn_gate_library == nullptr) kvn_internal_error("%s: no gate library has been created", caller);
  return kvn_gate_library;
}

gate_library *gatelib_new(bdd_mgr *manager, bdd_handle *pin_variables) {
  if (kvn_gate_library != nullptr) kvn_internal_error("Sorry, you must free the library before creating a new one");
  gate_library *library = new gate_library();
  library->manager = manager;
  library->pin_variables = pin_variables;
  library->pin_variable_count = 0;
  // The terminator is not counted: {v_0, v_1, v_2, null} gives 3, and a null array leaves 0.
  if (pin_variables != nullptr)
    while (pin_variables[library->pin_variable_count] != nullptr) library->pin_variable_count++;
  library->all_gates = lsCreate();
  library->memory_gates = lsCreate();
  library->combinational_gates = lsCreate();
  library->memory_classes = lsCreate();
  library->combinational_classes = lsCreate();
  library->basic_classes = lsCreate();
  library->has_latch_letters = false;
  library->cost_per_function = 0.0f;
  library->cost_per_literal = 0.0f;
  library->max_fanin = 0;
  library->max_support = 0;
  library->wire_gate = nullptr;
  library->complex_gate = nullptr;
  library->gates_created = 0;
  kvn_gate_library = library;
  return library;
}

// With release_function false the reference on the function is left untouched. The gate's feedback
// variable is not released in either case, unlike that of a class. The record is not unlinked from
// any list or chain, so the caller must not follow those pointers afterwards.
void library_gate_free(library_gate *gate, bool release_function) {
  if (gate == nullptr) return;
  if (release_function && gate->function != nullptr) bdd_free(kvn_gate_library->manager, gate->function);
  gatelib_signature_free(gate->signature);
  delete gate;
}

// Null is accepted even without a library, since the test comes before gatelib_current. The
// signature is left alone because it is borrowed, and the class stays in whatever list holds it,
// so the caller has to drop that entry.
void gate_class_free(gate_class *cls) {
  if (cls == nullptr) return;
  bdd_mgr *manager = gatelib_current("gate_class_free")->manager;
  if (cls->function != nullptr) bdd_free(manager, cls->function);
  if (cls->feedback_variable != nullptr) bdd_free(manager, cls->feedback_variable);
  delete cls;
}

void gatelib_free() {
  gate_library *library = kvn_gate_library;
  if (library == nullptr) return;
  for (lsList classes : {library->basic_classes, library->memory_classes, library->combinational_classes}) {
    gate_class *cls;
    lsCursor cursor;
    lsForeachItem(classes, cursor, cls) gate_class_free(cls);
  }
  // Every record is in all_gates, or in the group chain of a gate there.
  library_gate *gate;
  lsCursor cursor;
  lsForeachItem(library->all_gates, cursor, gate) {
    // The chain starts in the leader, so the leader goes last, and each successor is read before
    // its member is deleted.
    library_gate *member = gate->next_in_group;
    while (member != nullptr) {
      library_gate *next = member->next_in_group;
      library_gate_free(member, true);
      member = next;
    }
    library_gate_free(gate, true);
  }
  // The records are already gone, and the same gate can sit in two of these lists, so no release
  // function is passed.
  lsDestroy(library->all_gates, nullptr);
  lsDestroy(library->memory_gates, nullptr);
  lsDestroy(library->combinational_gates, nullptr);
  lsDestroy(library->memory_classes, nullptr);
  lsDestroy(library->combinational_classes, nullptr);
  lsDestroy(library->basic_classes, nullptr);
  delete library;
  // Cleared last: library_gate_free and gate_class_free both get the manager through this global.
  kvn_gate_library = nullptr;
}

void kvn_release_run() {
  // The library's functions are BDDs: it goes before the manager.
  gatelib_free();
  kvn_bdd_quit();
}

// The search covers only the list of the requested kind and skips inactive gates, so an inactive
// gate of the same name does not stop a new one from being created. With create set, null means
// the name is taken.
library_gate *gatelib_find_gate(const char *name, int memory, int create) {
  gate_library *library = gatelib_current("gatelib_find_gate");
  lsList list = memory ? library->memory_gates : library->combinational_gates;
  library_gate *gate;
  lsCursor cursor = lsStart(list);
  while (gatelib_gate_gen_next(cursor, &gate, 1) == LS_OK) {
    if (gate->name == name) {
      lsFinish(cursor);
      return create ? nullptr : gate;
    }
  }
  lsFinish(cursor);
  if (!create) return nullptr;
  gate = new library_gate();
  gate->name = name;
  gate->active = 1;
  // Any non-zero memory is stored as kind 1; a gate of kind 2 gets its kind from the caller.
  gate->kind = memory ? 1 : 0;
  gate->fanin = gate->support = 0;
  gate->area = 0.0f;
  gate->function = gate->feedback_variable = nullptr;
  gate->signature = nullptr;
  gate->gate_class = nullptr;
  gate->set_value = gate->reset_value = 0;
  gate->next_in_group = nullptr;
  // The first gate gets serial 0, and the counter never goes down here, so serials stay unique
  // within a library.
  gate->serial = library->gates_created++;
  lsNewEnd(library->all_gates, gate, LS_NH);
  return gate;
}

void library_gate_set_active(library_gate *gate, int value) { gate->active = value; }

void gate_class_set_active(gate_class *cls, int value) { cls->active = value; }

namespace {

// Inactive gates are visited too, which lets them be switched back on. Group members that have
// left the list keep their old flag.
void set_gates_active(lsList gates, int value) {
  library_gate *gate;
  lsCursor cursor;
  lsForeachItem(gates, cursor, gate) gate->active = value;
}

}  // namespace

void gatelib_set_combinational_gates_active(int value) {
  set_gates_active(gatelib_current("gatelib_set_combinational_gates_active")->combinational_gates, value);
}

void gatelib_set_memory_gates_active(int value) {
  set_gates_active(gatelib_current("gatelib_set_memory_gates_active")->memory_gates, value);
}

// Classes and gates carry separate flags, and the generators test only the flag of the entry they
// step over, so both lists are set.
void gatelib_set_memory_elements_active(int value) {
  gate_library *library = gatelib_current("gatelib_set_memory_elements_active");
  gate_class *cls;
  lsCursor cursor;
  lsForeachItem(library->memory_classes, cursor, cls) cls->active = value;
  set_gates_active(library->memory_gates, value);
}

// Skipped entries are consumed: with active flags 0, 0, 1 and skip set, one call moves past all
// three and returns the third. The cursor keeps its place between calls.
int gatelib_gate_gen_next(lsCursor cursor, library_gate **gate, int skip) {
  lsGeneric item;
  while (lsNext(cursor, &item, LS_NH) == LS_OK) {
    library_gate *next = static_cast<library_gate *>(item);
    if (skip && !next->active) continue;
    *gate = next;
    return LS_OK;
  }
  *gate = nullptr;
  return LS_NOMORE;
}

int gatelib_class_gen_next(lsCursor cursor, gate_class **cls, int skip) {
  lsGeneric item;
  while (lsNext(cursor, &item, LS_NH) == LS_OK) {
    gate_class *next = static_cast<gate_class *>(item);
    if (skip && !next->active) continue;
    *cls = next;
    return LS_OK;
  }
  *cls = nullptr;
  return LS_NOMORE;
}

// Both costs read 0 from gatelib_new until they are filled in.
float gatelib_cost_per_literal() { return gatelib_current("gatelib_cost_per_literal")->cost_per_literal; }

float gatelib_cost_per_function() { return gatelib_current("gatelib_cost_per_function")->cost_per_function; }

namespace {

// Fills every field of a class; takes the new references first, then
// drops the old ones (a class re-made from its own function keeps it).
void fill_class(gate_class *cls, const char *name, int kind, bdd_handle function, int fanin, int support,
                bdd_handle feedback_variable, float area, library_gate *gate, gate_signature *signature) {
  bdd_mgr *manager = gatelib_current("gatelib_new_class")->manager;
  // For a class re-made from its own function held once, the count goes 1, 2, 1; freeing first
  // would take it through 0.
  if (function != nullptr) bdd_retain(manager, function);
  if (feedback_variable != nullptr) bdd_retain(manager, feedback_variable);
  if (cls->function != nullptr) bdd_free(manager, cls->function);
  if (cls->feedback_variable != nullptr) bdd_free(manager, cls->feedback_variable);
  cls->name = name;
  cls->active = 1;
  cls->gate = gate;
  cls->kind = kind;
  cls->fanin = fanin;
  cls->support = support;
  cls->function = function;
  cls->feedback_variable = feedback_variable;
  cls->area = area;
  // A given gate's signature wins even when it is null; the signature argument counts only without
  // a gate. Being borrowed, it must outlive its use through the class.
  cls->signature = gate != nullptr ? gate->signature : signature;
}

}  // namespace

gate_class *gatelib_new_class(lsList list, const char *name, int kind, bdd_handle function, int fanin, int support,
                              bdd_handle feedback_variable, float area, library_gate *gate,
                              gate_signature *signature) {
  gate_class *cls = new gate_class();
  // fill_class frees any non-null reference it finds, so a new record must start with both null.
  cls->function = cls->feedback_variable = nullptr;
  fill_class(cls, name, kind, function, fanin, support, feedback_variable, area, gate, signature);
  lsNewEnd(list, cls, LS_NH);
  return cls;
}

void gatelib_reset_class(gate_class *cls, const char *name, int kind, bdd_handle function, int fanin, int support,
                         bdd_handle feedback_variable, float area, library_gate *gate, gate_signature *signature) {
  // The name may be the class's own: copy it before it is replaced.
  std::string name_copy = name;
  fill_class(cls, name_copy.c_str(), kind, function, fanin, support, feedback_variable, area, gate, signature);
}

// An exact polarity match anywhere in the chain beats an earlier gate of the other polarity. With
// active_high and set values 0, -1, 1 the first pass returns the third gate; with 0, -1 alone the
// second pass returns the second, so the caller must check the polarity it got.
library_gate *library_gate_find_with_setreset(library_gate *gate, int set, int active_high) {
  int wanted = active_high ? 1 : -1;
  for (library_gate *g = gate; g != nullptr; g = g->next_in_group)
    if ((set ? g->set_value : g->reset_value) == wanted) return g;
  for (library_gate *g = gate; g != nullptr; g = g->next_in_group)
    if ((set ? g->set_value : g->reset_value) != 0) return g;
  return nullptr;
}

namespace {

template <typename T>
void retake_functions(bdd_mgr *manager, lsList list) {
  // T may be a gate or a class; only its function field is used. A BDD shared by several holders
  // is taken once for each, matching the one free each holder makes later.
  T *holder;
  lsCursor cursor;
  lsForeachItem(list, cursor, holder) {
    if (holder->function != nullptr) bdd_take_reference(manager, holder->function);
  }
}

}  // namespace

// Feedback variables are not re-taken, as they are permanent.
void gatelib_protect_bdds() {
  gate_library *library = kvn_gate_library;
  if (library == nullptr) return;
  bdd_mgr *manager = library->manager;
  retake_functions<gate_class>(manager, library->basic_classes);
  retake_functions<library_gate>(manager, library->memory_gates);
  retake_functions<gate_class>(manager, library->memory_classes);
  retake_functions<library_gate>(manager, library->combinational_gates);
  retake_functions<gate_class>(manager, library->combinational_classes);
  // Group members are no longer in any list: their leaders lead to them.
  library_gate *leader;
  lsCursor cursor;
  // Only members are taken here; the leaders' own functions were covered through the lists by
  // kind, and taking them again would leave a surplus reference.
  lsForeachItem(library->all_gates, cursor, leader) {
    for (library_gate *member = leader->next_in_group; member != nullptr; member = member->next_in_group)
      if (member->function != nullptr) bdd_take_reference(manager, member->function);
  }
}
