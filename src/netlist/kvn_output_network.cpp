// The output network driver: after logic synthesis, builds one Boolean
// network from the implementation records of the signals, collapses the
// marked nodes, removes fake memory elements, maps the network onto the
// library when mapping is on, finds the reset logic and writes the Verilog,
// BLIF and EQN netlists that were asked for.
//
// The model name is cut at its last "." for the rest of the run (the
// network takes its name from it). The signals' initial values are set from
// the (stabilised) initial state and stay set.
//
// Choice: a multi-input record without insertion results counts every
// input as not speed-independence preserving (its function inputs are
// collapsed into the gate).
//
// Exports: syn_build_output_network.
#include <cstdio>
#include <string>
#include <vector>

#include "gatelib/gatelib.h"
#include "logic/logic.h"
#include "netlist/netlist.h"
#include "shell/shell.h"
#include "stg/stg.h"
#include "ts/ts.h"

namespace {

bdd_handle signal_variable(ts *system, astg_signal *signal) { return system->sig_x_vars[signal->var_index]; }

// 1 when f is a positive or a negative variable.
bool is_literal(bdd_mgr *mgr, bdd_handle f) {
  int kind = bdd_kind(mgr, f);
  return kind == 3 || kind == 4;
}

// Sets every signal's initial value from the initial state of the TS.
void set_initial_values(ts *system) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  lsCursor gen;
  astg_signal *signal;
  lsForeachItem(system->signals, gen, signal) {
    if (signal->var_index < 0) continue;
    bdd_handle witness = bdd_implication_witness(mgr, system->initial, signal_variable(system, signal));
    signal->init_value = bdd_kind(mgr, witness) == 1 ? 1 : 0;
    bdd_free(mgr, witness);
  }
}

// The primary inputs of one signal list, by `add`.
void add_inputs(kvn_net *net, ts *system, lsList signals,
                node_t *(*add)(kvn_net *, bdd_handle, const char *, int)) {
  lsCursor gen;
  astg_signal *signal;
  lsForeachItem(signals, gen, signal) {
    add(net, signal_variable(system, signal), signal->name, signal->init_value);
  }
}

// The collapse flags of a multi-input gate: an input function that is not
// a literal is collapsed into the gate unless its insertion as a signal of
// its own was found speed-independence preserving.
std::vector<int> collapse_flags(const impl_record *record) {
  int count = record->gate_class->fanin;
  std::vector<int> flags(static_cast<size_t>(count > 0 ? count : 1), 0);
  for (int k = 0; k < count; k++) {
    if (is_literal(kvn_bdd_mgr, record->input_functions[k])) continue;
    bool sip = record->input_sip != nullptr && record->input_sip[k] != 0;
    flags[static_cast<size_t>(k)] = sip ? 0 : 1;
  }
  return flags;
}

// The builders of one kind of implemented signal (outputs or internals).
struct signal_adders {
  node_t *(*multi)(kvn_net *, gate_class *, const char *, bdd_handle *, const int *);
  node_t *(*pair)(kvn_net *, bdd_handle, gate_class *, bdd_handle, bdd_handle, bdd_handle);
  node_t *(*single)(kvn_net *, bdd_handle, const char *);
};

// The gate nodes of every signal of the list from its implementation record.
void add_implemented(kvn_net *net, ts *system, lsList signals, const signal_adders &adders) {
  lsCursor gen;
  astg_signal *signal;
  lsForeachItem(signals, gen, signal) {
    const impl_record *record = static_cast<const impl_record *>(signal->impl);
    if (record == nullptr) kvn_internal_error("signal %s has no implementation", signal->name);
    if (record->multi_input) {
      std::vector<int> flags = collapse_flags(record);
      adders.multi(net, record->gate_class, signal->name, record->input_functions, flags.data());
    } else if (record->pair) {
      adders.pair(net, record->input_functions[1], record->gate_class, signal_variable(system, signal),
                  record->input_functions[0], net->pin_variables[1]);
    } else {
      adders.single(net, record->function, signal->name);
    }
  }
}

// Opens a netlist file (fatal with `what` when it cannot be opened), runs
// the writer and closes it.
void write_netlist(const std::string &name, const char *what, kvn_net *net, void (*writer)(FILE *, kvn_net *),
                   bool with_set_reset) {
  FILE *file = kvn_open_write(kvn_stream_name(name));
  if (file == nullptr) kvn_fatal("Cannot open %s file %s", what, name.c_str());
  writer(file, net);
  if (with_set_reset) kvn_print_set_reset_pins(file, net, 0);
  kvn_close_output(file, file == stdout ? "standard output" : name.c_str());
}

}  // namespace

void syn_build_output_network(ts *system) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  bdd_handle reachable = ts_project_signals(system, system->reachable);
  bdd_handle unreachable = bdd_negation(mgr, reachable);
  bdd_free(mgr, reachable);
  kvn_net *net = kvn_net_new(mgr, astg_model_name, kvn_bdd_aux_vars, unreachable);
  bdd_free(mgr, unreachable);

  syn_stabilize_initial_state(system);
  set_initial_values(system);

  add_inputs(net, system, system->inputs, kvn_net_add_input_signal);
  add_inputs(net, system, system->outputs, kvn_net_add_feedback_input);
  add_inputs(net, system, system->internals, kvn_net_add_input);
  kvn_create_DC_node(net);
  add_implemented(net, system, system->outputs,
                  {kvn_add_mlt_output_from_impl, kvn_add_pair_output, kvn_add_sgl_output_by_name});
  add_implemented(net, system, system->internals,
                  {kvn_add_mlt_internal_from_impl, kvn_add_pair_internal, kvn_add_sgl_internal_by_name});

  kvn_map_collapse_marked(net);
  kvn_map_remove_fake_latches(net);
  if (kvn_opts.tm_on) {
    float ratio = kvn_opts.tm_ratio;
    kvn_map_network(net, 1, kvn_opts.tm, 1.0f - ratio, ratio);
  }
  find_reset_cube(net);

  if (kvn_opts.vl) write_netlist(kvn_opts.vl_name, "Verilog", net, kvn_write_verilog, false);
  if (kvn_opts.blif) write_netlist(kvn_opts.blif_name, "blif", net, kvn_write_blif, true);
  if (kvn_opts.eqn) write_netlist(kvn_opts.eqn_name, "eqn", net, kvn_write_eqn_file, true);
  if (kvn_opts.ver) std::fputs("Warning: versify output not implemented yet\n", stderr);
  kvn_net_free(net);
}
