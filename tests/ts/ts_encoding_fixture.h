// Shared fixture of the tests of signal encoding, hiding and merging: an
// STG read, traversed, built and cleaned up as the driver does before the
// hiding phase, the labels of all events, and the STGs of these tests.
#pragma once

#include <string>
#include <vector>

#include "ts_test_support.h"

// The driver's road up to the hiding phase: read, traverse, build,
// initialise, dead events removed, re-encoded, references reset.
inline ts *prepared_ts(const std::string &text) {
  astg *stg = read_and_traverse(text);
  ts *system = build_initialized(stg);
  ts_remove_dead_events(system);
  ts_reencode(system);
  ts_reference_reset(system);
  return system;
}

inline bool lists_signal(lsList list, const std::string &name) {
  lsCursor gen;
  astg_signal *signal;
  lsForeachItem(list, gen, signal) {
    if (signal->name != nullptr && name == signal->name) {
      lsFinish(gen);
      return true;
    }
  }
  return false;
}

// c2 with further declarations spliced in after ".outputs b c".
inline std::string c2_with(const std::string &outputs_line, const std::string &extra) {
  return ".model c2\n.inputs a\n" + outputs_line + "\n" + extra +
         ".graph\na+ b+ c+\nb+ a-\nc+ a-\na- b- c-\nb- a+\nc- a+\n"
         ".marking { <b-,a+> <c-,a+> }\n.end\n";
}

// A toggle signal x between the edges of a (two toggle transitions).
inline const char *kToggleText =
    ".model tog\n.inputs a\n.outputs x\n.graph\n"
    "a+ x\nx a-\na- x/1\nx/1 a+\n"
    ".marking { <x/1,a+> }\n.end\n";

// The choice state graph: a+ and b+ in either order.
inline const char *kChoiceGraphText =
    ".model sgm\n.inputs b\n.outputs a\n.state graph\n"
    "s0 a+ s1\ns0 b+ s2\ns2 a+ s3\ns1 b+ s3\ns3 a- s4\ns4 b- s0\n"
    ".marking { s0 }\n.end\n";
