// The EQN writer: the output network as equations, one per printed node,
// with the list of inputs (every primary input) and outputs (the true
// outputs and, between brackets, the fed-back signals). The equation of a
// node that computes its own signal is split on that signal: the part
// without it, then the signal and its positive cofactor, then the negated
// signal and its negative cofactor. Comments name the gate a node is
// mapped or mappable onto.
//
// Exports: kvn_write_eqn_file, kvn_eqn_inorder, kvn_Write_Eqn_Outputs,
// kvn_eqn_equations, kvn_eqn_equation, kvn_eqn_sop.
#include <cstdio>
#include <string>

#include "gatelib/gatelib.h"
#include "netlist/netlist_int.h"
#include "shell/shell.h"

namespace {

std::string name_of(node_t *node) { return kvn_net_node_name(node, 0); }

// The name compared with a node's own signal: the netlist name of a fanin
// in a network, else its display name.
std::string fanin_name(node_t *fanin) { return fanin->network != nullptr ? name_of(fanin) : node_display_name(fanin); }

// Prints one part of a split function unless it is constant 0: the
// separator when a part came before, the literal prefix, and the part's
// factored form (in parentheses from two literals on).
void print_part(FILE *file, node_t *part, const std::string &prefix, bool *printed) {
  if (part->cover->count == 0) return;
  if (*printed) std::fputs(" + ", file);
  *printed = true;
  std::fputs(prefix.c_str(), file);
  bool group = node_num_literal(part) >= 2;
  if (group) std::fputs("(", file);
  kvn_print_node_ff(file, part);
  if (group) std::fputs(")", file);
}

// The comment closing a node's equation.
void equation_comment(FILE *file, node_t *node, bool has_output) {
  const kvn_node_map *record = KVN_MAP(node);
  if (record == nullptr) return;
  if (record->mapped) {
    if (record->gate != nullptr) kvn_printf_counted(file, "\t   # gate %s", record->gate->name.c_str());
    return;
  }
  if (!has_output) return;
  const gate_class *mappable = nullptr;
  if (record->class_ != nullptr && record->class_->kind == 1) {
    mappable = record->class_;
  } else if (record->pair_class != nullptr && record->pair_class->kind == 1) {
    mappable = record->pair_class;
  }
  if (mappable != nullptr) kvn_printf_counted(file, "\t   # mappable onto %s", mappable->name.c_str());
}

}  // namespace

void kvn_eqn_sop(FILE *file, node_t *node, node_t *dc) {
  std::string own = kvn_verilog_node_name(kvn_net_source_node(node));
  node_t *x = nullptr;
  for (int i = 0; i < node->nin && x == nullptr; i++) {
    if (fanin_name(node->fanin[i]) == own) x = node->fanin[i];
  }
  if (x == nullptr) {
    kvn_print_node_ff(file, node);
    return;
  }
  node_t *P, *N, *R;
  node_algebraic_cofactor(node, x, &P, &N, &R);
  if (kvn_opts.gc) {
    node_t *sum = node_or(P, R);
    node_free(P);
    P = node_simplify(sum, dc, 2);
    node_free(sum);
  }
  std::string literal = fanin_name(x);
  bool printed = false;
  print_part(file, R, "", &printed);
  print_part(file, P, literal + " ", &printed);
  print_part(file, N, "~" + literal + " ", &printed);
  node_free(P);
  node_free(N);
  node_free(R);
}

void kvn_eqn_equation(FILE *file, kvn_net *net, node_t *node) {
  bool printed = kvn_net_node_printed(node);
  bool true_output = netlist_is_true_output(node);
  if (printed && !true_output) {
    const kvn_node_map *record = KVN_MAP(node);
    if (record != nullptr && record->mapped && record->zero_delay) kvn_puts_counted(file, "#PRAGMA: zero delay\n");
    name_mode = 0;
    node_t *first_output;
    bool has_output = kvn_count_po_fanouts(node, &first_output) > 0;
    std::string head = has_output ? kvn_name_feedback(netlist_signal_of_output(first_output)->name, 1) : node->name;
    kvn_printf_counted(file, "%s = ", head.c_str());
    kvn_eqn_sop(file, node, net->dc_node);
    kvn_puts_counted(file, "; ");
    equation_comment(file, node, has_output);
    kvn_puts_counted(file, "\n");
    return;
  }
  if (!printed && true_output) return;
  if (node->nin == 1 && node->fanin[0]->type == PRIMARY_INPUT) {
    kvn_printf_counted(file, "%s = %s; \n", kvn_name_feedback(node->name, 1).c_str(), name_of(node->fanin[0]).c_str());
  }
}

void kvn_eqn_inorder(FILE *file, kvn_net *net) {
  kvn_puts_counted(file, "INORDER =");
  lsCursor gen;
  node_t *node;
  lsForeachItem(net->network->pi, gen, node) kvn_printf_counted(file, " %s", name_of(node).c_str());
  kvn_puts_counted(file, ";\n");
}

void kvn_Write_Eqn_Outputs(FILE *file, kvn_net *net) {
  kvn_puts_counted(file, "OUTORDER =");
  lsCursor gen;
  node_t *node;
  lsForeachItem(net->network->po, gen, node) {
    if (!netlist_is_true_output(node)) continue;
    node_t *driver = node_get_fanin(node, 0);
    if (driver->type == INTERNAL || netlist_is_true_input(driver)) {
      kvn_printf_counted(file, " %s", kvn_name_feedback(node->name, 1).c_str());
    }
  }
  lsForeachItem(net->network->po, gen, node) {
    if (netlist_is_true_output(node)) continue;
    node_t *new_node = latch_end(node);
    KVN_MAP_ASSERT("kvn_write_eqn", new_node != NULL);
    kvn_printf_counted(file, " %s", kvn_name_feedback(node_display_name(new_node), 1).c_str());
  }
  kvn_puts_counted(file, ";\n");
}

void kvn_eqn_equations(FILE *file, kvn_net *net) {
  lsCursor gen;
  node_t *node;
  lsForeachItem(net->network->nodes, gen, node) kvn_eqn_equation(file, net, node);
}

void kvn_write_eqn_file(FILE *file, kvn_net *net) {
  name_mode = 0;
  kvn_printf_counted(file, "# EQN file for model %s\n", network_name(net->network));
  kvn_printf_counted(file, "# Generated by %s %s \n", kvn_prog_name, kvn_version_text().c_str());
  kvn_puts_counted(file, "# Outputs between brackets \"[out]\" indicate a feedback to input \"out\"\n");
  netlist_mapping_block(file, net, true);
  kvn_eqn_inorder(file, net);
  kvn_Write_Eqn_Outputs(file, net);
  kvn_eqn_equations(file, net);
  netlist_check_stream(file, "EQN");
}
