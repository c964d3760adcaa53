// Output semi-modularity check: an excited output or internal signal must
// stay excited until it fires, so no other signal (inputs included) may
// lead out of its excitation region. Every violating pair is reported.
//
// Exports: syn_check_output_semimodularity.
#include "logic/logic_int.h"
#include "shell/shell.h"
#include "stg/stg.h"
#include "ts/ts.h"

int syn_check_output_semimodularity(ts *system) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  kvn_log(1, "Checking output semi-modularity ...");
  int result = 1;
  lsCursor gen;
  astg_signal *x;
  lsForeachItem(system->signals, gen, x) {
    if (x->type != ASTG_OUTPUT && x->type != ASTG_INTERNAL) continue;
    bdd_handle excited = syn_signal_region(system, x, syn_region::er, TS_KIND_BOTH, false);
    lsCursor inner;
    astg_signal *y;
    lsForeachItem(system->signals, inner, y) {
      if (y == x) continue;
      bdd_handle after = IMAGE_SIGNAL(system, excited, y, TS_KIND_BOTH);
      bdd_handle escaped = syn_minus(after, excited);
      if (escaped != bdd_const_zero(mgr)) {
        std::fprintf(stderr, "Warning (non-semimodularity): signal %s disabled by signal %s\n", x->name, y->name);
        result = 0;
      }
      bdd_free(mgr, escaped);
      bdd_free(mgr, after);
    }
  }
  return result;
}
