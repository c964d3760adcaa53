// Helpers of the ts package's own tests that read its internal lists: the
// printed names of the events and the event indices of a list.
#pragma once

#include <string>
#include <vector>

#include "ts/ts_int.h"
#include "ts_system_fixture.h"

// The printed names of all events, in index order.
inline std::vector<std::string> event_labels(ts *system) {
  std::vector<std::string> labels;
  for (int e = 0; e < system->n_events; ++e) {
    std::string text;
    ts_format_event(text, system, e);
    labels.push_back(text);
  }
  return labels;
}

// The indices of the items of a list of events (ts_item_index), in order.
inline std::vector<int> indices(lsList list) {
  std::vector<int> out;
  lsCursor gen;
  lsGeneric item;
  lsForeachItem(list, gen, item) out.push_back(ts_item_index(item));
  return out;
}
