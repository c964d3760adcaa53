// Builders shared by the mapping and netlist tests: hand-made output
// networks (signal inputs, gate nodes, named outputs, latches). The text a
// writer leaves on a stream is `printed` (stg/stream_capture.h).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "mapping/mapping.h"
#include "network/network_helpers.h"
#include "stg/stream_capture.h"

namespace maptest {

// A network of the output-network shape, freed with the fixture (records of
// its nodes go with them).
struct Net {
  network_t *net = network_record_new();
  ~Net() { network_free(net); }
  // A primary input named `name`.
  node_t *pi(const char *name) { return nettest::add_pi(net, name); }
  // An internal node over `fanins` with the cubes (see nettest::cover_of);
  // a generated "[n]" name unless `name` is given.
  node_t *gate(const std::vector<node_t *> &fanins, const std::vector<std::string> &cubes,
               const char *name = nullptr) {
    return nettest::add_internal(net, nettest::sop(fanins, cubes, name));
  }
  // A primary output named `name` driven by `driver`.
  node_t *po(node_t *driver, const char *name) {
    node_t *output = network_new_output_keep_name(net, driver);
    network_change_node_name(net, output, util_strsav(name));
    return output;
  }
  // A latch from the primary output `input` to the primary input `output`.
  latch_t *latch(node_t *input, node_t *output, int type = 5) {
    latch_t *made = nullptr;
    network_create_latch(net, &made, input, output);
    made->synch_type = type;
    return made;
  }
};

}  // namespace maptest
