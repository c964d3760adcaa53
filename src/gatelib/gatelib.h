// The gate library: the one library record of a run, its gates, gate
// classes and memory-element classes, and the ways it is filled (genlib
// files, the default library file, the built-in library, the internal
// generalized-C-element library).
//
// Functions. Every gate and class function is a BDD of the run's manager
// over the library's pin variables: pin k of every gate is pin variable
// v_k (the manager's auxiliary variables "$0".."$49"); v_0 is the stored
// output (the feedback) of memory elements. Each gate and each class holds
// one reference on its function; feedback variables are permanent.
//
// Lists are kit lists (insertion order); gates and classes are owned by the
// library and released with it.
//
// Exports: gate_signature, library_gate, gate_class, gate_library,
// kvn_gate_library, gatelib_new, gatelib_free, gatelib_find_gate,
// library_gate_set_active, gate_class_set_active,
// gatelib_set_combinational_gates_active, gatelib_set_memory_gates_active,
// gatelib_set_memory_elements_active, gatelib_gate_gen_next,
// gatelib_class_gen_next, gatelib_cost_per_literal,
// gatelib_cost_per_function, gatelib_new_class, gatelib_reset_class,
// gate_class_free, library_gate_find_with_setreset, gatelib_protect_bdds,
// genlib_read_stream, bm_match, gatelib_best_combinational_gate,
// gatelib_best_memory_gate, gatelib_match_function_either_phase,
// gatelib_find_matching_gate, gatelib_gate_signature, gatelib_signature, gatelib_unate_phases,
// gatelib_symmetry_classes, gatelib_signature_free,
// gatelib_variable_position, gatelib_print_gate, gatelib_print_function,
// gatelib_print_symmetry, gatelib_order_classes, gatelib_class_area_compare,
// gatelib_create_classes, kvn_create_fk_comb, gatelib_memory_class_for_letter,
// gatelib_activate_memory_classes, gatelib_choose_memory_elements,
// kvn_create_internal_library, gatelib_use_internal_gc, kvn_create_fk_gC,
// genlib_open_file, gatelib_read_files, gatelib_read_default.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "bdd/bdd.h"
#include "kit/kit.h"

struct gate_class;

// The most variables a signature describes; a gate or function with more
// has no signature (and matches nothing).
constexpr int GATELIB_MAX_SIGNATURE_VARS = 19;

// The matching signature of a function over an ordered list of variables:
// the first filter of Boolean matching.
struct gate_signature {
  int count;                                                // number of variables
  bdd_handle variables[GATELIB_MAX_SIGNATURE_VARS + 1];     // null-terminated
  int feedback_index;                                       // position of the feedback variable, or -1
  int has_feedback;                                         // feedback_index >= 0
  int unate_count, positive_count, negative_count, binate_count;
  int class_count, unate_class_count, binate_class_count;
  sf_set phases;                 // count fields: 2 positive unate, 1 negative unate, 3 binate or independent
  sf_family symmetry_classes;    // one cube per class: members 2 (unate) or 1 (binate), others 3
};

// A gate of the library. Kind 0 combinational; 1 memory element with
// internal feedback (pin 0 is the feedback pin, read through v_0); 2 memory
// element without internal feedback.
struct library_gate {
  std::string name;
  int active;                            // 1 when created
  int kind;
  int fanin;                             // distinct input pins of the function
  int support;                           // fanin, plus 1 for kind 1
  float area;
  std::vector<float> pin_block_delay;    // support entries, by input position
  std::vector<float> pin_fanout_delay;   // support entries, by input position
  std::string output_name;
  std::vector<std::string> pin_names;    // entry 0: output (kinds 0, 2) or feedback pin (kind 1)
  std::vector<bdd_handle> pin_variables; // parallel to pin_names: entry 0 null for kind 0, else v_0
  bdd_handle function;                   // one reference owned, or null
  bdd_handle feedback_variable;          // v_0 for kind 1, else null
  gate_signature *signature;             // owned, or null
  struct gate_class *gate_class;         // memory gates: their memory class
  int set_value;                         // 1 set pin active high, -1 active low, 0 none
  int reset_value;                       // the same for the reset pin
  std::string set_pin;                   // empty: none
  std::string reset_pin;                 // empty: none
  library_gate *next_in_group;           // next gate of the same group, or null
  int serial;                            // creation number in the library (fixed tie-breaks)
};

// A class of gates equal up to input permutation and input inversion.
struct gate_class {
  std::string name;              // own copy of the representative's name
  int active;                    // 1 when made
  library_gate *gate;            // the representative, or null
  int kind;
  int fanin, support;
  bdd_handle function;           // own reference
  bdd_handle feedback_variable;  // own reference (permanent variable), or null
  float area;                    // smallest member area
  gate_signature *signature;     // borrowed: the representative's, or the one given
};

// The memory elements of the built-in library: which of the four are made.
struct gatelib_memory_choice {
  bool c_element = false;
  bool sr_latch = false;
  bool rs_latch = false;
  bool d_latch = false;
};

// The one library of a run.
struct gate_library {
  bdd_mgr *manager;                 // the BDD manager
  bdd_handle *pin_variables;        // null-terminated pin variables v_0, v_1, ...
  int pin_variable_count;           // entries before the terminator
  lsList all_gates;                 // of library_gate*, creation order (group members leave it)
  lsList memory_gates;              // of library_gate*, kinds 1 and 2
  lsList combinational_gates;       // of library_gate*, kind 0 (and the pseudo gate "wire")
  lsList memory_classes;            // of gate_class*
  lsList combinational_classes;     // of gate_class*
  lsList basic_classes;             // of gate_class*
  bool has_latch_letters;           // latch_letters given (else none)
  std::string latch_letters;        // memory-element letters of -latch
  std::string name;                 // file names joined by " + ", "gC_internal", or empty (none yet)
  float cost_per_function;
  float cost_per_literal;
  int max_fanin;
  int max_support;
  library_gate *wire_gate;          // the pseudo gate "wire", or null
  library_gate *complex_gate;       // the pseudo gate "gate" of the built-in library, or null
  int gates_created;                // serial of the next gate record
};

// The current library: null until gatelib_new, null again after gatelib_free.
extern gate_library *kvn_gate_library;

// ---------------------------------------------------------------- record

// Creates the one library record with six empty lists and makes it current;
// `manager` and `pin_variables` (null-terminated, may be null) are kept as
// given (borrowed; the variables are permanent). A second call while a
// library exists is the internal error "Sorry, you must free the library
// before creating a new one".
gate_library *gatelib_new(bdd_mgr *manager, bdd_handle *pin_variables);
// Destroys the library: its lists, every gate (group members and pseudo
// gates included) with its signature, and every class. The references the
// gates and classes hold on their functions are given back to the manager,
// so call it while that manager is open and before a wholesale reference
// reset (or after gatelib_protect_bdds re-took them). No library: nothing.
void gatelib_free();

// Gives back the run's shared set-up at its end, in every personality: the
// gate library and the BDD set-up (the manager's memory in bulk, the name
// and partner tables). Called right before the process exits; no BDD of the
// run may be used afterwards. The STG record and the transition system stay
// with the driver until the process ends.
void kvn_release_run();

// The active gate named `name` of memory_gates (memory != 0) or
// combinational_gates. Found: the gate, or null when `create` is set. Not
// found: null without `create`; with it a new record (active, kind =
// memory, no function or signature) appended to all_gates only; the caller
// fills it and appends it to its kind's list.
library_gate *gatelib_find_gate(const char *name, int memory, int create);

void library_gate_set_active(library_gate *gate, int value);
void gate_class_set_active(gate_class *cls, int value);
// Store the flag in every gate of combinational_gates / memory_gates.
void gatelib_set_combinational_gates_active(int value);
void gatelib_set_memory_gates_active(int value);
// The same for every memory class, then every memory gate.
void gatelib_set_memory_elements_active(int value);

// Step a kit cursor over one of the library lists; with `skip` set,
// inactive entries are passed over. 0 with the next entry in *gate / *cls,
// or LS_NOMORE with the entry cleared. The caller finishes the cursor.
int gatelib_gate_gen_next(lsCursor cursor, library_gate **gate, int skip);
int gatelib_class_gen_next(lsCursor cursor, gate_class **cls, int skip);

// The two costs: a function of n literals costs n x per literal + per function.
float gatelib_cost_per_literal();
float gatelib_cost_per_function();

// A new class appended to `list`: a copy of `name`, active; takes new
// references on `function` and `feedback_variable` (borrowed). `signature`
// is the gate's when a gate is given, else the one passed (borrowed).
gate_class *gatelib_new_class(lsList list, const char *name, int kind, bdd_handle function, int fanin, int support,
                              bdd_handle feedback_variable, float area, library_gate *gate,
                              gate_signature *signature);
// Re-initialises `cls` in place as gatelib_new_class would make it (active
// again); drops the references it held and takes the new ones first.
void gatelib_reset_class(gate_class *cls, const char *name, int kind, bdd_handle function, int fanin, int support,
                         bdd_handle feedback_variable, float area, library_gate *gate, gate_signature *signature);
// Releases a class: its name, its references, the record (null: nothing).
void gate_class_free(gate_class *cls);

// Along the group chain from `gate` (next_in_group): the first gate whose
// set value (set != 0) or reset value equals 1 (active_high) or -1; failing
// that the first whose value is non-zero; else null (null for a null gate).
library_gate *library_gate_find_with_setreset(library_gate *gate, int set, int active_high);

// Takes one new reference on the function of every class of basic_classes,
// every gate of memory_gates, every class of memory_classes, every gate of
// combinational_gates and every class of combinational_classes, in that
// order, then on the function of every group member (a gate reached only
// through next_in_group), so that every holder keeps its reference through
// the wholesale reset. No library: nothing.
void gatelib_protect_bdds();

// ---------------------------------------------------------------- genlib

// Reads one genlib text from `stream` into the current library: every GATE
// and LATCH entry becomes a gate (the stream is read to its end and stays
// open). Errors end the run: "bad character", "syntax error", "bad pin
// phase", "latch type can only be re/fe/ah/al/as", "memory exhausted" and
// the refusals of gates (status 1); a failed read (status 2).
void genlib_read_stream(FILE *stream);

// ---------------------------------------------------------------- signatures

// A new signature of f (borrowed) over the gate's non-null pin variables in
// pin order, or over the variables f depends on in the order of
// bdd_support_vars; `feedback_variable` (or null) is located among them.
// Null when there are more than GATELIB_MAX_SIGNATURE_VARS variables.
gate_signature *gatelib_gate_signature(bdd_handle f, bdd_handle feedback_variable, const library_gate *gate);
gate_signature *gatelib_signature(bdd_handle f, bdd_handle feedback_variable);
// Fill the phase cube / the symmetry classes (and their counts) of a
// signature whose variables are set; the caller has set up the cube
// structure for the signature's count (kvn_cube_push).
void gatelib_unate_phases(bdd_handle f, gate_signature *signature);
void gatelib_symmetry_classes(bdd_handle f, gate_signature *signature);
// Releases a signature: phase cube, symmetry family, record (null: nothing).
void gatelib_signature_free(gate_signature *signature);

// ---------------------------------------------------------------- matching

// 1 when f matches g up to a permutation of their variables (signatures sf
// and sg, borrowed), variables paired through an inversion allowed with
// `phase_flag`, NOT f tried when f fails with `complement_flag`; *result
// then receives a new record of the pairing (release with
// bm_match_result_free), else null. Borrows f and g. A missing signature
// matches nothing. The symmetry cubes' active flags are scratch state.
int bm_match(bdd_handle f, bdd_handle g, gate_signature *sf, gate_signature *sg, int phase_flag, int complement_flag,
             bm_match_result **result);
// The cheapest active combinational gate whose support equals the number of
// variables f depends on and whose function (first) matches f; the first
// in list order among equal areas, or null. *result (when given) receives
// the winner's match record (the caller releases it) or null.
library_gate *gatelib_best_combinational_gate(bdd_handle f, int phase_flag, int complement_flag,
                                              bm_match_result **result);
// The same over the active memory gates, f's signature made for the
// feedback variable and compared by signature counts.
library_gate *gatelib_best_memory_gate(bdd_handle f, bdd_handle feedback_variable, int phase_flag,
                                       int complement_flag, bm_match_result **result);
// The gate technology mapping realises f with, without inversions: with a
// feedback variable the best memory gate, else (with `combinational`) the
// best combinational gate with the feedback as an ordinary input; without
// one the best combinational gate. *result as above.
library_gate *gatelib_match_function_either_phase(bdd_handle f, bdd_handle feedback_variable, int combinational,
                                                  bm_match_result **result);
// The class the decomposition implements f with (class function first,
// inputs may be inverted, the output of combinational classes too; only
// active classes of f's variable count). With a feedback variable f reads:
// the first matching memory class, or, when `combinational` is set, the
// first matching combinational class if no memory class matches or the
// memory class's area is strictly larger. With one f does not read: the
// first matching combinational class when `combinational` is set, else
// null. Without one: the last matching combinational class. Null for none.
gate_class *gatelib_find_matching_gate(bdd_handle f, bdd_handle feedback_variable, int combinational);

// ---------------------------------------------------------------- printing

// The position of `var` in the gate's pin_variables, or -1.
int gatelib_variable_position(const library_gate *gate, bdd_handle var);
// The listing of a class on standard error: name and area, kind, and the
// function over the representative's pin names.
void gatelib_print_gate(gate_class *cls);
// Prints f (borrowed) as a factored form over the pin names of `gate`
// (constants as "-0-" and "-1-"), then " with feedback at %s" with the
// feedback pin when `feedback_variable` is given, then, at debug level
// above 3, the symmetry listing of the gate's signature.
void gatelib_print_function(FILE *stream, bdd_handle f, bdd_handle feedback_variable, library_gate *gate);
// The symmetry listing of a signature of f (borrowed) on standard error.
void gatelib_print_symmetry(bdd_handle f, gate_signature *signature);

// ---------------------------------------------------------------- groups and classes

// Groups the gates of `gates` (the library's combinational_gates or
// memory_gates) whose functions are equal up to the order of their pins:
// each group is led by its first gate in gatelib_class_area_compare order,
// the others follow it through next_in_group and leave both `gates` and
// `all_gates`, and their pin names are reordered so that pin k of every
// member plays the role of pin k of the leader (their functions and delays
// stay as they were).
void gatelib_order_classes(lsList all_gates, lsList gates);
// The order within a group: fewer set and reset pins first, then the
// smaller area, then creation order. -1, 0 or 1.
int gatelib_class_area_compare(library_gate *a, library_gate *b);
// Forms the memory and combinational classes (gates equal up to input
// permutation and inversion, named after the member with the most
// positive-unate inputs, with the smallest member area), sets max_fanin
// and max_support, activates every gate again and finds the basic gates
// and costs (kvn_create_fk_comb).
void gatelib_create_classes();
// The basic classes NAND, NOR (or OR, AND) and "wire", the pseudo gate
// "wire" and the two costs of the library. Fatal errors for a library
// without a 2-input NAND or OR, without a 2-input NOR or AND, without a
// positive area among them, or without an inverter.
void kvn_create_fk_comb();
// The memory class (active or not) of a memory-element letter: A/a or C/c
// the C-element, D/d the D-latch, R/r the reset-dominant and S/s the
// set-dominant latch; null when no class matches. Another letter writes
// "Warning, no such type of memory element %c\n" on standard error.
gate_class *gatelib_memory_class_for_letter(char letter);
// With latch letters set: only the memory classes of the letters and
// their gates stay active. At debug level above 2 lists the active ones.
void gatelib_activate_memory_classes();

// ---------------------------------------------------------------- filling

// The memory elements of the built-in library: which of the four are made.
gatelib_memory_choice gatelib_choose_memory_elements(const char *letters, bool mc_only);

// The built-in library of -stm and -mc: inverter, buffer, nand2, nor2 and
// the memory elements chosen by `letters` (null: all four; under -mc the
// C-element alone), with classes, the pseudo gates "gate" and "wire", and
// the costs 1.0 per literal and 0.0 per function.
void kvn_create_internal_library(const char *letters);
// The internal generalized-C-element library of -cg, -gc and -gcm: "buff",
// "nand2", "nor2" and "gC" with their basic classes, named "gC_internal".
void gatelib_use_internal_gc();
void kvn_create_fk_gC();

// Opens a genlib file: "-" is standard input (standard output for mode "w"),
// recorded as "stdin" ("stdout"); any other name is "~"-expanded and opened.
// When that fails and `silent` is false, the system's error text for the
// expanded name goes to standard error. The recorded name goes to
// `*recorded` when it is not null. Returns the stream or null.
FILE *genlib_open_file(const char *name, const char *mode, std::string *recorded, bool silent);

// Reads the -lib files (a list of char*, "-" for standard input) in list
// order ("Opening library file '%s'.\n" for each; the run ends with
// "Failed to open genlib file '%s'" for one that does not open), names the
// library after them joined by " + ", groups and classes the gates.
void gatelib_read_files(lsList names);

// Reads the default library file "kolvane.lib" (working directory, else
// KOLVANE_LIB_PATH; none is the fatal "Failed to open genlib file
// 'kolvane.lib'"), classes its gates and activates the memory classes of
// `letters` (null: all).
void gatelib_read_default(const char *letters);
