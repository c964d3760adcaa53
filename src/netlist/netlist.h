// The output network and its netlists: the builder that turns every signal
// into nodes of one Boolean network (kvn_net, defined with the mapping
// records in mapping/mapping.h), the BLIF, EQN and Verilog writers, and the
// driver that builds, maps and writes the network.
//
// Building. Every signal is a primary input (inputs under their own name,
// outputs under name + "_", internal signals under their own name); every
// implemented signal's next value is a gate node driving the primary output
// name + "_next", latched asynchronously (type 5, "as") onto the signal's
// input; an output signal also gets the primary output under its own name,
// driven by its present value. Names ending in "_" or "_next" lose that
// ending in the names derived from them. Every node gets a mapping record.
//
// Choices of this implementation:
// - The input functions of a gate class drive the pins they are given for:
//   input function k feeds the fanin of pin variable $k+1, wherever that
//   variable stands in the support order of the class function.
// - A derived name that another node already has (signals "x" and
//   "x_next", or "b" and "b_") stops the run with the fatal error
//   "the output network would have two nodes named %s".
// - The writers check the stream: a write error ends the run with the fatal
//   error "cannot write the %s netlist" (BLIF, EQN or Verilog).
// - An output file that cannot be opened ends the run with the fatal error
//   "Cannot open Verilog file %s", "Cannot open blif file %s" or "Cannot
//   open eqn file %s".
//
// Exports: kvn_net_new, kvn_net_free, kvn_net_add_input,
// kvn_net_add_input_signal, kvn_net_add_feedback_input, kvn_create_DC_node,
// kvn_add_sgl_output, kvn_add_sgl_internal, kvn_add_mlt_output,
// kvn_add_mlt_internal, kvn_add_pair_output, kvn_add_pair_internal,
// kvn_add_sgl_output_by_name, kvn_add_sgl_internal_by_name,
// kvn_add_mlt_output_from_impl, kvn_add_mlt_internal_from_impl, kvn_write_blif,
// kvn_blif_node, kvn_blif_cover_rows, kvn_write_eqn_file, kvn_eqn_inorder,
// kvn_Write_Eqn_Outputs, kvn_eqn_equations, kvn_eqn_equation, kvn_eqn_sop,
// kvn_write_verilog, kvn_verilog_sop, syn_build_output_network.
#pragma once

#include <cstdio>

#include "bdd/bdd.h"
#include "mapping/mapping.h"
#include "network/network.h"

struct ts;
struct gate_class;

// ---------------------------------------------------------------- the record

// A new output network record. `model_name` is cut in place at its last
// "." (the caller's buffer stays cut); the network is named after it. Takes
// a new reference of `dont_care`; borrows the null-terminated
// `pin_variables`. Installs the netlist names into the equation printers
// and the BLIF writer as the mapper's debug dump.
kvn_net *kvn_net_new(bdd_mgr *manager, char *model_name, bdd_handle *pin_variables, bdd_handle dont_care);
// Frees the don't-care node, the network (its nodes' mapping records go
// with them), both tables, the don't-care reference and the record.
void kvn_net_free(kvn_net *net);

// A new primary input named `name` for the signal variable `var`, entered
// in both tables, with a mapping record of the initial value. Returns it.
node_t *kvn_net_add_input(kvn_net *net, bdd_handle var, const char *name, int init_value);
node_t *kvn_net_add_input_signal(kvn_net *net, bdd_handle var, const char *name, int init_value);
// The same under the name kvn_name_add_underscore(name): the present value
// of an output signal.
node_t *kvn_net_add_feedback_input(kvn_net *net, bdd_handle var, const char *name, int init_value);
// Makes (and keeps in the record) the don't-care node: the don't-care set as
// a minimised cover over the signal nodes, outside the network. Returns it.
node_t *kvn_create_DC_node(kvn_net *net);

// ---------------------------------------------------------------- adders
// Each returns the gate node computing the signal's next value. BDD
// arguments are borrowed; records take their own references.

// A signal implemented by one function f over the signal variables; v is
// the signal's variable (registered under the signal's input name).
node_t *kvn_add_sgl_output(kvn_net *net, bdd_handle f, bdd_handle v, gate_class *cls);
node_t *kvn_add_sgl_internal(kvn_net *net, bdd_handle f, bdd_handle v, gate_class *cls);
// A signal implemented by the class function G (over pin variables, with
// feedback pin `feedback` or none) whose `count` inputs are driven by the
// functions F; flags[k] marks the node of F[k] for collapsing.
node_t *kvn_add_mlt_output(kvn_net *net, bdd_handle G, bdd_handle feedback, const char *name, gate_class *cls,
                           bdd_handle *F, int count, const int *flags);
node_t *kvn_add_mlt_internal(kvn_net *net, bdd_handle G, bdd_handle feedback, const char *name, gate_class *cls,
                             bdd_handle *F, int count, const int *flags);
// A signal implemented by a pair: the gate function G over the signal
// variable x, the pin p1 and signal variables, with F0 driving p1.
node_t *kvn_add_pair_output(kvn_net *net, bdd_handle G, gate_class *cls, bdd_handle x, bdd_handle F0, bdd_handle p1);
node_t *kvn_add_pair_internal(kvn_net *net, bdd_handle G, gate_class *cls, bdd_handle x, bdd_handle F0, bdd_handle p1);
// kvn_add_sgl_output / _internal without class, for the signal of that name.
node_t *kvn_add_sgl_output_by_name(kvn_net *net, bdd_handle f, const char *name);
node_t *kvn_add_sgl_internal_by_name(kvn_net *net, bdd_handle f, const char *name);
// kvn_add_mlt_output / _internal with the class's function, feedback
// variable and input count.
node_t *kvn_add_mlt_output_from_impl(kvn_net *net, gate_class *cls, const char *name, bdd_handle *F, const int *flags);
node_t *kvn_add_mlt_internal_from_impl(kvn_net *net, gate_class *cls, const char *name, bdd_handle *F,
                                       const int *flags);

// ---------------------------------------------------------------- writers
// Both set the network package's name mode to long names and end the run
// with a fatal error when the stream reports a write error.

// The network as a BLIF netlist.
void kvn_write_blif(FILE *file, kvn_net *net);
// One node entry: nothing for a node that is not printed; the ".gate" or
// ".mlatch" line (no newline) of a mapped node when `mapped_form` is set;
// else the ".names" table with its class comments.
void kvn_blif_node(FILE *file, node_t *node, int mapped_form);
// The rows of a ".names" table: "1 1" for a primary output, else one row
// per cube ("0", "1", "-" per fanin, then " 1").
void kvn_blif_cover_rows(FILE *file, node_t *node);

// The network as an EQN file: header, INORDER, OUTORDER, one equation per
// printed node.
void kvn_write_eqn_file(FILE *file, kvn_net *net);
void kvn_eqn_inorder(FILE *file, kvn_net *net);
void kvn_Write_Eqn_Outputs(FILE *file, kvn_net *net);
void kvn_eqn_equations(FILE *file, kvn_net *net);
void kvn_eqn_equation(FILE *file, kvn_net *net, node_t *node);
// The right-hand side of a node's equation: split on the fanin that carries
// the node's own signal as R + x P + x' N (P simplified with P + R against
// `dc` under -gc), or the plain factored form when no fanin carries it.
void kvn_eqn_sop(FILE *file, node_t *node, node_t *dc);

// The network as one Verilog module (with the reset input and reset logic
// of -rst0/-rst1 when the reset analysis asks for them).
void kvn_write_verilog(FILE *file, kvn_net *net);
// The right-hand side of a node's assignment: like kvn_eqn_sop in Verilog
// syntax (" | " between the parts, "x & " and "~x & " before the cofactors).
void kvn_verilog_sop(FILE *file, node_t *node, node_t *dc);

// ---------------------------------------------------------------- driver

// Builds the output network from the signals' implementation records
// (setting every signal's initial value from the stabilised initial state),
// collapses, maps (under -tm/-stm), finds the reset logic, writes the
// netlists asked for and frees the network. Cuts the model name at its last
// ".".
void syn_build_output_network(ts *system);
