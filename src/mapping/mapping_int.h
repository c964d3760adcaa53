// Internal interface of the mapping package: what its modules share.
#pragma once

#include <vector>

#include "mapping/mapping.h"

// The nodes of the network in depth-first order (fanins first), as
// network_dfs gives them.
std::vector<node_t *> kvn_map_dfs_order(network_t *network);
