// Gate library: the one library record of a run and the ways it is filled
// (genlib files, the default library file, the built-in library, the internal
// generalized-C-element library).
//
// PLACEHOLDER until the gate library is built: the record, its creation and
// release, the choice of the built-in memory elements, and the finding and
// opening of the library files with their messages and failures. What needs
// the real library is not done here:
//   - no gates or classes are built (gatelib_use_internal_gc and
//     kvn_create_internal_library name and cost the library and leave its
//     lists empty);
//   - no genlib file is parsed: once the files are found and opened,
//     gatelib_read_files and gatelib_read_default stop the run with an
//     internal error naming the missing genlib reader.
// The option parser passes the run's manager (kvn_bdd_mgr) and its auxiliary
// variables (kvn_bdd_aux_vars); both are kept as given, nothing is built
// with them yet.
//
// Exports: gate_library, library_gate, gate_class, kvn_gate_library,
// gatelib_memory_choice, gatelib_new, gatelib_free, gatelib_use_internal_gc,
// gatelib_choose_memory_elements, kvn_create_internal_library,
// genlib_open_file, gatelib_read_files, gatelib_read_default,
// gatelib_protect_bdds.
#pragma once

#include <cstdio>
#include <string>

#include "bdd/bdd.h"
#include "kit/kit.h"

struct library_gate;
struct gate_class;

// The memory elements of the built-in library: which of the four are made.
struct gatelib_memory_choice {
  bool c_element = false;
  bool sr_latch = false;
  bool rs_latch = false;
  bool d_latch = false;
};

// The one library record. Fields in the order of the real record; the gate
// and class lists hold nothing until the real library fills them.
struct gate_library {
  bdd_mgr *manager;                 // the BDD manager (first field)
  bdd_handle *pin_variables;        // null-terminated array of pin variables, or null
  int pin_variable_count;           // entries before the terminator
  lsList all_gates;                 // of library_gate*
  lsList memory_gates;              // of library_gate*
  lsList combinational_gates;       // of library_gate*
  lsList memory_classes;            // of gate_class*
  lsList combinational_classes;     // of gate_class*
  lsList basic_classes;             // of gate_class*
  bool has_latch_letters;           // latch_letters given (else none)
  std::string latch_letters;        // memory-element letters chosen by -latch
  std::string name;                 // file names joined by " + ", "gC_internal", or empty (none)
  float cost_per_function;
  float cost_per_literal;
  int max_fanin;
  int max_support;
  library_gate *wire_gate;          // none until the real library makes it
  library_gate *complex_gate;       // none until the real library makes it
  gatelib_memory_choice builtin_memory;  // memory elements of the built-in library
};

// The current library: null until gatelib_new, null again after gatelib_free.
extern gate_library *kvn_gate_library;

// Creates the one library record with its empty lists and makes it current;
// `manager` and `aux_vars` (null-terminated, may be null) are kept as given
// (borrowed; no reference is taken).
// A second call while a library exists is the internal error "Sorry, you
// must free the library before creating a new one".
gate_library *gatelib_new(bdd_mgr *manager, bdd_handle *aux_vars);
// Destroys the six lists (not their items) and the record; the current
// library becomes null.
void gatelib_free();

// Names the library "gC_internal" (latch letters none, max fanin 2, max
// support 0, cost per literal 1.0, per function 0.0). The four gates of the
// internal gC library and their basic classes are the real library's job:
// the placeholder leaves the lists empty.
void gatelib_use_internal_gc();

// The memory elements that `letters` choose: null gives all four, "" none;
// otherwise C/c the C-element, D/d the D-latch, R/r the RS-latch, S/s the
// SR-latch, and any other character writes "Unknown latch type %c\n" on
// standard error and is skipped. With `mc_only` (-mc) the C-element alone is
// chosen, whatever the letters (they are still checked).
gatelib_memory_choice gatelib_choose_memory_elements(const char *letters, bool mc_only);

// The built-in library of -stm and -mc: records the memory elements chosen
// by `letters` (null: none given) under -mc, sets the costs (1.0 per literal,
// 0.0 per function) and keeps the name none. Building the gates ("gate",
// "buffer", "inverter", "nand2", "nor2" and the memory elements) is the real
// library's job: the placeholder leaves the lists empty.
void kvn_create_internal_library(const char *letters);

// Opens a genlib file: "-" is standard input (standard output for mode "w"),
// recorded as "stdin" ("stdout"); any other name is "~"-expanded and opened.
// When that fails and `silent` is false, the system's error text for the
// expanded name goes to standard error. The recorded name goes to
// `*recorded` when it is not null. Returns the stream or null.
FILE *genlib_open_file(const char *name, const char *mode, std::string *recorded, bool silent);

// Reads the -lib files (a list of char*) in list order: each is opened ("-"
// is standard input) or the run ends with "Failed to open genlib file '%s'";
// then "Opening library file '%s'.\n" on standard error; the library name
// becomes the names joined by " + " (cut to 255 characters). An empty list
// reads the default file as gatelib_read_default(null) does. The placeholder
// opens and checks every file, then stops with an internal error: there is
// no genlib reader yet.
void gatelib_read_files(lsList names);

// Reads the default library file "kolvane.lib": from the working directory,
// else along KOLVANE_LIB_PATH; none is the fatal "Failed to open genlib file
// '%s'" with "kolvane.lib". Keeps a copy of `letters` (null: none), prints
// "Opening default library file '%s'.\n" with the path, names the library
// after the path. The placeholder then stops with an internal error: there
// is no genlib reader yet.
void gatelib_read_default(const char *letters);

// Takes one new reference on every function BDD held by the gates and
// classes of the library, so that they survive the wholesale reference
// reset. The placeholder library holds none; a gate or class found in its
// lists is an internal error (only the real library can hold them).
void gatelib_protect_bdds();
