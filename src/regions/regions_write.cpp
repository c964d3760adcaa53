// Writer of the synthesised net: classifies the net made of the kept regions
// (marked graph, state machine, free choice, unique choice, ...), checks the
// class the options asked for, and writes the net in the astg format behind
// a header of statistics. Also the place-name generator and the place
// printer shared with the process files and the code generator.
//
// Exports: kvn_write_pn, kvn_check_pn_class, kvn_classify_pn,
//   pn_new_place_name, pn_reset_place_names, pn_print_place_name,
//   pn_print_names, region_is_implicit, regions_place_order,
//   regions_event_at.
//
// Place order: the order of `minimal_regions` (each set looked up in the
// region table). Naming, place lines and the marking all follow it, and so
// do the process files of -acm.
// The "# Current STG" places figure leaves out the implicit places, as the
// "# Original STG" line does (so both lines agree for an unchanged net).
// The driver calls kvn_check_pn_class before it opens the -o file, so that a
// failed -check never truncates an existing file.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "regions/regions.h"
#include "regions/regions_int.h"
#include "shell/shell.h"

namespace {

// The place-name counter; set back to 0 when the .graph line is written.
int place_name_counter = 0;

// The class computed by kvn_check_pn_class for the ts it was given, so that
// the writer does not classify (and warn) twice.
const ts *checked_system = nullptr;
// Meaningful only while `checked_system` is set: kvn_check_pn_class fills both together and
// kvn_write_pn clears the pointer after use, so the -1 is not taken for a class.
int checked_class = -1;

bdd_mgr *mgr() { return kvn_bdd_mgr; }

// Gives the event as text for a message format that wants a C string. The caller must use c_str()
// within the same statement, because the temporary string dies at its end.
std::string event_text(ts *system, int e) {
  std::string text;
  ts_format_event(text, system, e);
  return text;
}

// The records of a list of event indices of a region's place, as a vector.
// Classes of the free-choice and unique-choice families: the tests of one
// choice place. `level` 3 free choice ... 6 extended unique choice.
bool choice_place_passes(ts *system, region *place, int level) {
  std::vector<int> outs = regions_events_of(place->out_events);
  // With at most one output event the place offers no choice, so it passes at each level.
  if (outs.size() < 2) return true;
  for (size_t i = 0; i < outs.size(); ++i) {
    bdd_handle er_i = ts_event_er(system, outs[i]);
    // Free choice demands that each output event be enabled in exactly the place's states. This is
    // settled per event, so the pair loop adds nothing at level 3.
    if (level == 3 && er_i != place->states) return false;
    for (size_t j = i + 1; j < outs.size(); ++j) {
      bdd_handle er_j = ts_event_er(system, outs[j]);
      switch (level) {
        case 4:
          // The outputs must share one enabling set, but it may be smaller than the place. With
          // place states {s1,s2,s3} and two events both enabled in {s1,s2}, level 3 fails and
          // level 4 passes.
          if (er_i != er_j) return false;
          break;
        case 5:
          // Two outputs may be enabled together only if both fill the whole place; otherwise their
          // sets must be disjoint. Two events both enabled in {s1,s2} of a place {s1,s2,s3} fail
          // here although they pass level 4, so passing one level does not imply passing the next.
          if (!(er_i == place->states && er_j == place->states) && regions_sets_meet(er_i, er_j)) return false;
          break;
        case 6:
          // Accepts whatever passes level 4 or 5: overlapping sets are allowed if they are equal,
          // whatever else the place holds. Enabling sets {s1,s2}, {s1,s2} and {s3} pass, while
          // {s1,s2} and {s2,s3} fail.
          if (er_i != er_j && regions_sets_meet(er_i, er_j)) return false;
          break;
        default:
          break;
      }
    }
  }
  return true;
}

}  // namespace

// The event lists carry the index in the pointer value itself, so an item must not be dereferenced
// or freed.
int regions_event_at(lsGeneric item) { return static_cast<int>(reinterpret_cast<intptr_t>(item)); }

// Decides the printed form: an implicit place gets no name and no place line, and appears as a
// direct arc between its two events or as a pair in the marking. A place with no event on one side
// is explicit, and with `kvn_opts.ip` set all places are.
bool region_is_implicit(const region *place) {
  return !kvn_opts.ip && regions_list_length(place->in_events) == 1 && regions_list_length(place->out_events) == 1;
}

// The pointers are the records held in `region_table`, not copies, so naming a place through this
// vector is seen by later lookups. The result is empty while the list or the table does not exist.
std::vector<region *> regions_place_order(ts *system) {
  std::vector<region *> places;
  if (!system->minimal_regions || !system->region_table) return places;
  lsCursor gen;
  bdd_handle set;
  lsForeachItem(system->minimal_regions, gen, set) {
    void *record = nullptr;
    // A set without a record is skipped silently, so the result can be shorter than the list;
    // regions_write_transition_lines ends the run in the same case.
    if (st_lookup(system->region_table, set, &record)) places.push_back(static_cast<region *>(record));
  }
  return places;
}

// Returns a separately allocated string, which the callers here keep in `place->name`.
char *pn_new_place_name() {
  for (;;) {
    std::string name = "p" + std::to_string(place_name_counter++);
    astg_symbol *symbol = nullptr;
    // The counter has already moved on, so a name held by a signal is passed over: with a signal
    // called p1, successive calls from 0 give p0, p2, p3. Symbols of other kinds do not block a
    // name.
    if (signal_table_lookup(name.c_str(), &symbol) && symbol->kind == ASTG_SYMBOL_SIGNAL) continue;
    return util_strsav(name.c_str());
  }
}

// Moves only the counter; names already stored in region records stay as they are.
void pn_reset_place_names() { place_name_counter = 0; }

// Prints `<in,out>` for an implicit place. An explicit place still without a name receives one
// here and keeps it, so the order of first printing can decide the numbering.
void pn_print_place_name(FILE *file, ts *system, region *place) {
  if (region_is_implicit(place)) {
    lsGeneric in_item = nullptr, out_item = nullptr;
    lsFirstItem(place->in_events, &in_item, LS_NH);
    lsFirstItem(place->out_events, &out_item, LS_NH);
    fputc('<', file);
    ts_print_event(file, system, regions_event_at(in_item));
    fputc(',', file);
    ts_print_event(file, system, regions_event_at(out_item));
    fputc('>', file);
    return;
  }
  if (!place->name) place->name = pn_new_place_name();
  fputs(place->name, file);
}

void pn_print_names(FILE *file, lsList signals) {
  lsCursor gen;
  astg_signal *signal;
  lsForeachItem(signals, gen, signal) fprintf(file, " %s", signal->name);
}

// Returns the code that kvn_check_pn_class compares and write_class_line prints: 0 marked graph, 1
// state machine, 2 both, 3 free choice, 4 extended free choice, 5 unique choice, 6 extended unique
// choice, 7 none of these.
int kvn_classify_pn(ts *system) {
  std::vector<region *> places = regions_place_order(system);
  bool marked_graph = true;
  for (region *place : places) {
    if (regions_list_length(place->in_events) > 1 || regions_list_length(place->out_events) > 1) marked_graph = false;
  }
  bool state_machine = true;
  for (int e = 0; e < system->n_events; ++e) {
    // One pre-region is required, but an event may have no post-region: a token can end at an
    // event, though never split or join there.
    if (regions_list_length(system->events[e].pre_regions) != 1 || regions_list_length(system->events[e].post_regions) > 1) {
      state_machine = false;
    }
  }
  if (state_machine) return marked_graph ? 2 : 1;
  if (marked_graph) return 0;
  // The lowest level at which all places pass is the answer, so the levels must be tried in rising
  // order.
  for (int level = 3; level <= 6; ++level) {
    bool passes = true;
    for (region *place : places) {
      if (!choice_place_passes(system, place, level)) {
        passes = false;
        break;
      }
    }
    if (passes) return level;
  }
  return 7;
}

// The limits follow the class codes: plain free choice accepts up to 3, extended up to 4, plain
// unique choice up to 5, extended up to 6. Class 4 is thus refused under `fc` alone but accepted
// with `extended`.
int kvn_check_pn_class(ts *system) {
  const int net_class = kvn_classify_pn(system);
  auto complain = [](const char *text) {
    // kvn_fatal does not return, so the warning below is reached only when `check` is off.
    if (kvn_opts.check) kvn_fatal("%s", text);
    kvn_warning("%s", text);
  };
  if (kvn_opts.fc && !kvn_opts.extended && net_class >= 4) complain("Could not produce an FC net !!!");
  if (kvn_opts.fc && kvn_opts.extended && net_class >= 5) complain("Could not produce an EFC net !!!");
  if (kvn_opts.uc && !kvn_opts.extended && net_class >= 6) complain("Could not produce a UC net !!!");
  if (kvn_opts.uc && kvn_opts.extended && net_class >= 7) complain("Could not produce an EUC net !!!");
  // Remembered by address only: if the regions of this system change before kvn_write_pn runs, the
  // stored class is stale and the check must be made again.
  checked_system = system;
  checked_class = net_class;
  return net_class;
}

namespace {

int count_selfloop_places(const std::vector<region *> &places) {
  int count = 0;
  for (region *place : places) {
    for (int e : regions_events_of(place->in_events)) {
      // One event on both sides is enough; the break keeps a place with several self-loops from
      // being counted twice.
      if (regions_list_has_event(place->out_events, e)) {
        ++count;
        break;
      }
    }
  }
  return count;
}

void write_arcs_piece(FILE *file, int pt, int tp, int implicit) {
  if (kvn_opts.ip) {
    fprintf(file, " %3d arcs (%3d pt +%3d tp)\n", pt + tp, pt, tp);
  } else {
    // An implicit place's one input and one output arc are written as a single
    // transition-to-transition arc. With pt 5, tp 6 and 2 implicit places the line shows 3 + 4 + 2
    // = 9 arcs.
    fprintf(file, " %3d arcs (%3d pt +%3d tp +%3d tt)\n", pt + tp - implicit, pt - implicit, tp - implicit,
            implicit);
  }
}

void write_times(FILE *file) {
  const kvn_stamps &s = kvn_cpu_stamps;
  fprintf(file, "# CPU time: %s sec --  Host: %s\n", format_cpu_time(s.total).c_str(), kvn_host_name().c_str());
  fprintf(file, "#   %s(trav)+", format_cpu_time(s.trav).c_str());
  fprintf(file, "%s(init)+", format_cpu_time(s.init - s.trav).c_str());
  fprintf(file, "%s(min)+", format_cpu_time(s.min - s.init).c_str());
  // The stamps are running totals, so each phase is the difference from the stamp before it.
  // `last` holds the latest stamp of the phases that ran: with min 40, enc 70 and regs 100, regs
  // prints 30 after encoding but 60 without it.
  long last = s.min;
  if (kvn_opt_transform) {
    fprintf(file, "%s(enc)+", format_cpu_time(s.enc - s.min).c_str());
    last = s.enc;
    if (kvn_opt_csc) {
      fprintf(file, "%s(CSC)+", format_cpu_time(s.csc - s.enc).c_str());
      fprintf(file, "%s(map)+", format_cpu_time(s.map - s.csc).c_str());
      last = s.map;
    }
  }
  fprintf(file, "%s(regs)+", format_cpu_time(s.regs - last).c_str());
  fprintf(file, "%s(irred)\n", format_cpu_time(s.irred - s.regs).c_str());
}

void write_class_line(FILE *file, int net_class, int selfloops) {
  static const char *const fixed[] = {"a Marked Graph", "a State Machine", "a Marked Graph and a State Machine",
                                      "a Free-Choice Petri net", "an Extended Free-Choice Petri net"};
  // Classes 0 to 4 have fixed wording; 5 to 7 index the second table after subtracting 5 and also
  // report self-loops.
  if (net_class <= 4) {
    fprintf(file, "# It is %s\n", fixed[net_class]);
    return;
  }
  static const char *const kind[] = {"Unique-Choice Petri net", "Extended Unique-Choice Petri net", "Petri net"};
  const char *name = kind[net_class - 5];
  if (selfloops == 0) {
    fprintf(file, "# It is a pure %s\n", name);
  } else {
    fprintf(file, "# It is %s %s with %d self-loop places\n", net_class == 6 ? "an" : "a", name, selfloops);
  }
}

// The statistics header (steps 2 to 9 of the output).
void write_header(FILE *file, ts *system, const std::vector<region *> &places, int net_class) {
  fprintf(file, "# File generated by %s %s\n", kvn_prog_name, kvn_version_text().c_str());
  if (kvn_opts.input_given) fprintf(file, "# from <%s> on %s\n", kvn_opts.input_file.c_str(), kvn_date_text().c_str());
  write_times(file);
  // The satisfied fraction times two to the number of state variables gives the state count: 0.375
  // with 4 variables is 6.
  const double states =
      std::ldexp(static_cast<double>(bdd_sat_fraction(mgr(), system->reachable)), system->n_state_vars);
  fprintf(file, "# The original TS had (before/after minimization) %.0f/%.0f states\n", kvn_reachable_states, states);
  const int original_implicit = kvn_opts.ip ? 0 : astg_n_simple_places;
  fprintf(file, "# Original STG: %3d places, %3d transitions,", astg_n_places - original_implicit, astg_n_trans);
  write_arcs_piece(file, astg_n_arcs_pt, astg_n_arcs_tp, astg_n_simple_places);

  // A net without places is written with the single place p0, so it counts as one.
  const int n_places = places.empty() ? 1 : static_cast<int>(places.size());
  int implicit = 0, pt = 0, tp = 0, transitions = 0;
  for (region *place : places) {
    if (region_is_implicit(place)) ++implicit;
    // Place-to-transition arcs are summed over the places, the opposite direction over the events'
    // post-regions below.
    pt += regions_list_length(place->out_events);
  }
  for (int e = 0; e < system->n_events; ++e) {
    // An event with an empty enabling set is warned about and left out of the transition count.
    if (ts_event_er(system, e) == bdd_const_zero(mgr())) {
      kvn_warning("Event %s never enabled", event_text(system, e).c_str());
    } else {
      ++transitions;
    }
    tp += regions_list_length(system->events[e].post_regions);
  }
  fprintf(file, "# Current STG:  %3d places, %3d transitions,", n_places - implicit, transitions);
  write_arcs_piece(file, pt, tp, implicit);
  write_class_line(file, net_class, count_selfloop_places(places));
}

void write_state_machines(FILE *file, ts *system, bool no_places) {
  fputs("#\n# State Machines:\n", file);
  // Names the same p0 that kvn_write_pn puts in the graph and the marking when there are no
  // places.
  if (no_places) {
    fputs("#   SM0: p0\n", file);
    return;
  }
  if (!system->state_machines) return;  // no cover made (irredundancy off)
  long number = 0;
  lsCursor machines;
  lsList machine;
  lsForeachItem(system->state_machines, machines, machine) {
    fprintf(file, "#   SM%ld:", number++);
    lsCursor gen;
    region *place;
    lsForeachItem(machine, gen, place) {
      fputc(' ', file);
      pn_print_place_name(file, system, place);
    }
    fputc('\n', file);
  }
}

void write_signal_lines(FILE *file, ts *system) {
  auto line = [file](const char *keyword, lsList list) {
    // A missing or empty list produces no line at all, not a bare keyword.
    if (!list || lsLength(list) == 0) return;
    fprintf(file, "%s ", keyword);
    pn_print_names(file, list);
    fputc('\n', file);
  };
  line(".inputs", system->inputs);
  line(".outputs", system->outputs);
  line(".internal", system->internals);
  line(".dummy", system->dummies);
  if (!kvn_opts.ph2 && !kvn_opts.ph4) {
    line(".external_channels", system->external_channels);
    line(".internal_channels", system->internal_channels);
  }
}

void write_process_lines(FILE *file, ts *system) {
  lsList numbers = ts_process_numbers(system);
  lsCursor gen;
  lsGeneric item;
  lsForeachItem(numbers, gen, item) {
    const long process = static_cast<long>(reinterpret_cast<intptr_t>(item));
    fprintf(file, ".process %ld", process);
    lsCursor signals;
    astg_signal *signal;
    lsForeachItem(system->signals, signals, signal) {
      if (signal->process == process) fprintf(file, " %s", signal->name);
    }
    fputc('\n', file);
  }
  // The items are numbers stored as pointers, so the list is destroyed without a function to free
  // them.
  lsDestroy(numbers, nullptr);
}

}  // namespace

// Writes the transition lines: every event with post-regions, each
// post-region as its place name or, for an implicit place, its output event.
void regions_write_transition_lines(FILE *file, ts *system, long process) {
  for (int e = 0; e < system->n_events; ++e) {
    ts_event *event = &system->events[e];
    // An event that feeds no place has nothing to list, so it gets no line here.
    if (regions_list_length(event->post_regions) == 0) continue;
    if (process != REGIONS_ANY_PROCESS && event->signal->process != process) continue;
    ts_print_event(file, system, e);
    lsCursor gen;
    bdd_handle set;
    lsForeachItem(event->post_regions, gen, set) {
      void *record = nullptr;
      if (!st_lookup(system->region_table, set, &record)) kvn_internal_error("post-region without a record");
      region *place = static_cast<region *>(record);
      fputc(' ', file);
      // The place is bypassed: with a as its input and b as its output, the line of a names b
      // directly.
      if (region_is_implicit(place)) {
        lsGeneric out_item = nullptr;
        lsFirstItem(place->out_events, &out_item, LS_NH);
        ts_print_event(file, system, regions_event_at(out_item));
      } else {
        if (!place->name) place->name = pn_new_place_name();
        fputs(place->name, file);
      }
    }
    fputc('\n', file);
  }
}

void kvn_write_pn(FILE *file, ts *system) {
  // Uses the class from an earlier check of the same system, or classifies now. The pointer is
  // then cleared, so a second write classifies afresh.
  const int net_class = checked_system == system ? checked_class : kvn_check_pn_class(system);
  checked_system = nullptr;
  kvn_log(1, "Writing astg into output file ...");
  std::vector<region *> places = regions_place_order(system);
  write_header(file, system, places, net_class);
  // Explicit places are named in place order before anything prints them; otherwise the state
  // machine lines, which follow their own order, would decide the numbers. It also comes before
  // the counter is reset, after which new names could repeat these.
  for (region *place : places) {
    if (!region_is_implicit(place) && !place->name) place->name = pn_new_place_name();
  }
  if (kvn_opts.sm) write_state_machines(file, system, places.empty());
  fprintf(file, ".model %s\n", astg_model_name);
  write_signal_lines(file, system);
  if (kvn_opts.acm) write_process_lines(file, system);
  fputs(".graph\n", file);
  pn_reset_place_names();
  regions_write_transition_lines(file, system, REGIONS_ANY_PROCESS);
  for (region *place : places) {
    // Implicit places are already covered by the transition lines, and a place without output
    // events would leave a name with no arcs.
    if (region_is_implicit(place) || regions_list_length(place->out_events) == 0) continue;
    if (!place->name) place->name = pn_new_place_name();
    fputs(place->name, file);
    for (int e : regions_events_of(place->out_events)) {
      fputc(' ', file);
      ts_print_event(file, system, e);
    }
    fputc('\n', file);
  }
  if (places.empty()) fputs("p0\n", file);
  fputs(".marking {", file);
  for (region *place : places) {
    // A place is marked when its states include an initial state.
    if (!regions_sets_meet(place->states, system->initial)) continue;
    fputc(' ', file);
    pn_print_place_name(file, system, place);
  }
  if (places.empty()) fputs("p0", file);
  fputs(" }\n.end\n", file);
}
