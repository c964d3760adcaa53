// Internal interface of the mapping package: what its modules share.
#pragma once

#include <vector>

#include "mapping/mapping.h"

// The nodes of the network in depth-first order (fanins first), as
// network_dfs gives them.
std::vector<node_t *> kvn_map_dfs_order(network_t *network);

// The distinct fanout nodes of `node`, in fanout order (kvn_map_misc.cpp).
std::vector<node_t *> kvn_distinct_fanouts(node_t *node);
