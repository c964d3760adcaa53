// The platform layer: small re-creations of the classic SIS kit services that
// the rest of the program is written against. Lists (ls.h), hash tables
// (st.h), growable arrays (array.h), utilities (util.h), and, as they land,
// the generic graph, the two-level minimiser and the sparse matrix.
#pragma once

#include "kit/util.h"
#include "kit/ls.h"
#include "kit/st.h"
#include "kit/array.h"
#include "kit/sf.h"
#include "kit/espresso.h"
#include "kit/sparse.h"
#include "kit/graph.h"
