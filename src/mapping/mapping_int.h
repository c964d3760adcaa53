// Internal interface of the mapping package: what its modules share.
#pragma once

#include <vector>

#include "mapping/mapping.h"

// The nodes of the network in depth-first order (fanins first), as
// network_dfs gives them.
std::vector<node_t *> kvn_map_dfs_order(network_t *network);

// Exchanges the names of `node` and its replacement through a spare name:
// the replacement takes the node's name, the node the replacement's
// (kvn_map_collapse.cpp).
void kvn_map_swap_names(network_t *network, node_t *node, node_t *replacement);

// The distinct fanout nodes of `node`, in fanout order (kvn_map_misc.cpp).
std::vector<node_t *> kvn_distinct_fanouts(node_t *node);
