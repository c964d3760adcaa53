// Shared fixture of the tests of the late synthesis steps (irredundant
// cover, merging, ACM regions, the net writer, state machines): an STG read
// from text, traversed, made into a ts, with its pre- and post-regions, and
// the text a writer puts on a stream.
#pragma once

#include <cstdio>
#include <string>

#include "../ts/ts_system_fixture.h"
#include "regions/regions.h"

inline const char *kHsText =
    ".model hs\n.inputs a\n.outputs b\n.graph\na+ b+\nb+ a-\na- b-\nb- a+\n.marking {<b-,a+>}\n.end\n";
inline const char *kChoiceText =
    ".model ch\n.inputs a b\n.graph\np0 a+ b+\na+ a-\nb+ b-\na- p0\nb- p0\n.marking { p0 }\n.end\n";
inline const char *kParallelText =
    ".model par\n.inputs a b\n.graph\na+ a-\na- a+\nb+ b-\nb- b+\n.marking { <a-,a+> <b-,b+> }\n.end\n";
inline const char *kDeadText = ".model dl\n.inputs a\n.outputs b\n.graph\np a+\na+ b+\n.marking { p }\n.end\n";

// Reads, traverses, builds and initialises the ts, then finds its pre- and
// post-regions (the options must be set before).
inline ts *regions_of(const std::string &text) {
  ts *system = build_initialized(read_and_traverse(text));
  regions_generate_pre(system);
  regions_post(system);
  return system;
}

// The lines of a text from line `first` (0-based) on.
inline std::string lines_from(const std::string &text, int first) {
  size_t at = 0;
  for (int i = 0; i < first && at != std::string::npos; ++i) {
    at = text.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  return at == std::string::npos ? std::string() : text.substr(at);
}

// The place records in the writer's order.
inline int place_count(ts *system) { return static_cast<int>(regions_place_order(system).size()); }
