// Internal header of the regions package: small helpers over event lists
// and state sets shared by its modules.
//
// Exports: regions_list_length, regions_events_of, regions_list_has_event.
// (The set tests regions_sets_meet and regions_set_implies are public.)
#pragma once

#include <vector>

#include "regions/regions.h"

// Length of a list that may be null.
int regions_list_length(lsList list);
// The event indices of an event list (items as regions_event_at reads them).
std::vector<int> regions_events_of(lsList list);
bool regions_list_has_event(lsList list, int e);
