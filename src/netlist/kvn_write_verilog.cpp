// The Verilog writer: the output network as one structural module.
// Unmapped nodes become continuous assignments of a Boolean expression
// (split on the node's own signal like the EQN equations); mapped nodes
// become instances of library gates with named port connections. With
// -rst0/-rst1 the module gets the reset input "_reset", and every reset
// point is forced to its initial value: an assignment through the reset
// input, a gate by a variant of its gate with a set or reset pin, or else by
// extra AND/OR gates on the inputs its reset cube forces. The module ends
// with a comment listing the initial state.
//
// Choices:
// - Names that are not legal Verilog identifiers (a "." or "/" in them, a
//   leading digit, a keyword such as "buf") are written as escaped
//   identifiers ("\" + name + " "); legal names are written unchanged.
//   Comments keep the plain names.
// - Every wire is declared once, also the targets of the pass-through
//   assignments that are not ports.
// - Ports carry the same names as their uses in expressions (the node's
//   Verilog name).
// - The reset input drives an assignment only in a module that has it
//   (an unstable initial state gives plain assignments).
// - The built-in library has no name; the header calls it "built-in".
//
// Exports: kvn_write_verilog, kvn_verilog_sop.
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "gatelib/gatelib.h"
#include "kit/util.h"
#include "netlist/netlist_int.h"
#include "shell/shell.h"

namespace {

const char *const kReset = "_reset";
const char *const kResetNot = "_reset__not";

bool is_keyword(const std::string &name) {
  static const std::set<std::string> keywords = {
      "always",    "and",        "assign",     "automatic",  "begin",     "buf",        "bufif0",   "bufif1",
      "case",      "casex",      "casez",      "cell",       "cmos",      "config",     "deassign", "default",
      "defparam",  "design",     "disable",    "edge",       "else",      "end",        "endcase",  "endconfig",
      "endfunction", "endgenerate", "endmodule", "endprimitive", "endspecify", "endtable", "endtask", "event",
      "for",       "force",      "forever",    "fork",       "function",  "generate",   "genvar",   "highz0",
      "highz1",    "if",         "ifnone",     "incdir",     "include",   "initial",    "inout",    "input",
      "instance",  "integer",    "join",       "large",      "liblist",   "library",    "localparam", "macromodule",
      "medium",    "module",     "nand",       "negedge",    "nmos",      "nor",        "noshowcancelled", "not",
      "notif0",    "notif1",     "or",         "output",     "parameter", "pmos",       "posedge",  "primitive",
      "pull0",     "pull1",      "pulldown",   "pullup",     "pulsestyle_onevent", "pulsestyle_ondetect", "rcmos",
      "real",      "realtime",   "reg",        "release",    "repeat",    "rnmos",      "rpmos",    "rtran",
      "rtranif0",  "rtranif1",   "scalared",   "showcancelled", "signed", "small",      "specify",  "specparam",
      "strong0",   "strong1",    "supply0",    "supply1",    "table",     "task",       "time",     "tran",
      "tranif0",   "tranif1",    "tri",        "tri0",       "tri1",      "triand",     "trior",    "trireg",
      "unsigned",  "use",        "uwire",      "vectored",   "wait",      "wand",       "weak0",    "weak1",
      "while",     "wire",       "wor",        "xnor",       "xor"};
  return keywords.count(name) > 0;
}

bool is_legal_identifier(const std::string &name) {
  if (name.empty() || is_keyword(name)) return false;
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!letter(name[0])) return false;
  for (char c : name) {
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '$') return false;
  }
  return true;
}

// The name as a Verilog identifier: unchanged when legal, else escaped.
std::string identifier(const std::string &name) { return is_legal_identifier(name) ? name : "\\" + name + " "; }

// The Verilog name of a node, plain (for comments and comparisons) and as
// an identifier (for code); v(src(x)) likewise.
std::string plain_name(node_t *node) { return kvn_verilog_node_name(node); }
std::string code_name(node_t *node) { return identifier(plain_name(node)); }
std::string source_name(node_t *node) { return plain_name(kvn_net_source_node(node)); }

// The leaf names of the factored forms while the module is written.
std::string leaf_identifier(node_t *node) { return code_name(node); }

int initial_value(node_t *node) {
  const kvn_node_map *record = KVN_MAP(node);
  return record != nullptr ? record->init_value : 3;
}

bool is_true_input(node_t *node) { return node->type == PRIMARY_INPUT && netlist_is_true_input(node); }
bool is_true_output(node_t *node) { return node->type == PRIMARY_OUTPUT && netlist_is_true_output(node); }

// A node written as a pass-through assignment: not printed, not a true
// output, one fanin that is a primary input.
bool is_pass_through(node_t *node) {
  return !kvn_net_node_printed(node) && !is_true_output(node) && node->nin == 1 &&
         node->fanin[0]->type == PRIMARY_INPUT;
}

std::vector<node_t *> nodes_of(lsList list, bool (*accept)(node_t *)) {
  std::vector<node_t *> nodes;
  lsCursor gen;
  node_t *node;
  lsForeachItem(list, gen, node) {
    if (accept == nullptr || accept(node)) nodes.push_back(node);
  }
  return nodes;
}

bool printed_node(node_t *node) { return kvn_net_node_printed(node) != 0; }

class verilog_writer {
 public:
  verilog_writer(FILE *file, kvn_net *net) : file_(file), net_(net) {
    network_t *network = net->network;
    true_inputs_ = nodes_of(network->pi, is_true_input);
    true_outputs_ = nodes_of(network->po, is_true_output);
    printed_ = nodes_of(network->nodes, printed_node);
    all_ = nodes_of(network->nodes, nullptr);
    active_high_ = kvn_opts.rst_level == 1;
    mode_ = reset_mode();
  }

  void write() {
    header();
    ports();
    declarations();
    for (node_t *node : all_) {
      if (is_pass_through(node)) {
        io_print_counted(file_, "  assign %s = ", code_name(kvn_net_source_node(node)).c_str());
        io_print_counted(file_, "%s;\n", code_name(node->fanin[0]).c_str());
      }
    }
    for (node_t *node : printed_) block(node);
    if (complement_) {
      kvn_puts_counted(file_, "  // Complement of the reset signal\n");
      kvn_printf_counted(file_, "  not %s%d (%s%s, %s);\n\n", "_U", instance_, kReset, "__not", kReset);
    }
    initial_state();
    kvn_puts_counted(file_, "endmodule\n");
  }

 private:
  // 0 without reset input or when nothing needs it, 1 with it, 2 for an
  // unstable initial state.
  int reset_mode() const {
    if (!kvn_opts.rst) return 0;
    bool any_reset = false;
    for (node_t *node : printed_) {
      const kvn_node_map *record = KVN_MAP(node);
      if (record == nullptr) continue;
      if (!record->stable) return 2;
      any_reset = any_reset || record->reset;
    }
    return any_reset ? 1 : 0;
  }

  // The signal that is 1 (A1) or 0 (A0) during reset.
  std::string reset_signal(int value) {
    bool plain = (value == 1) == active_high_;
    if (!plain) complement_ = true;
    return plain ? kReset : kResetNot;
  }

  void header() {
    const char *model = network_name(net_->network);
    kvn_printf_counted(file_, "// Verilog model for %s \n", model);
    kvn_printf_counted(file_, "// Generated by %s %s\n", kvn_prog_name, kvn_version_text().c_str());
    kvn_printf_counted(file_, "// CPU time for synthesis (host %s): %s seconds\n", kvn_host_name().c_str(),
                       format_cpu_time(util_cpu_millis()).c_str());
    if (net_->mapped) {
      const gate_library *library = kvn_gate_library;
      std::string name = library != nullptr && !library->name.empty() ? library->name : "built-in";
      kvn_printf_counted(file_, "// Mapping with library %s\n", name.c_str());
      kvn_printf_counted(file_, "// Total area = %.2f using", net_->area);
      kvn_printf_counted(file_, " depth level %d, and area/delay ratio of %.2f\n\n", kvn_map_parameters.depth_level,
                         kvn_map_parameters.delay_weight);
    } else {
      kvn_printf_counted(file_, "// Estimated area = %.2f\n\n", kvn_map_estimated_area(net_));
    }
    if (mode_ == 2) {
      kvn_puts_counted(file_, "// Warning: The initial state is unstable. No reset circuit generated.\n\n");
    } else if (mode_ == 0 && kvn_opts.rst) {
      kvn_puts_counted(file_, "// The circuit is self-resetting and does not need reset pin.\n\n");
    }
    kvn_printf_counted(file_, "module %s (", identifier(std::string(model) + "_net").c_str());
    bool first = true;
    auto port = [&](const std::string &name) {
      kvn_printf_counted(file_, first ? "%s" : ", %s", name.c_str());
      first = false;
    };
    for (node_t *input : true_inputs_) port(code_name(input));
    if (mode_ == 1) port(kReset);
    for (node_t *output : true_outputs_) port(code_name(output));
    kvn_puts_counted(file_, ");\n\n");
  }

  void ports() {
    for (node_t *input : true_inputs_) kvn_printf_counted(file_, "  input %s;\n", code_name(input).c_str());
    if (mode_ == 1) {
      kvn_printf_counted(file_, "  input %s;  // Reset pin active at ", kReset);
      kvn_puts_counted(file_, active_high_ ? "high\n" : "low\n");
      kvn_puts_counted(file_, "\n");
    } else if (!true_inputs_.empty()) {
      kvn_puts_counted(file_, "\n");
    }
    for (node_t *output : true_outputs_) kvn_printf_counted(file_, "  output %s;\n", code_name(output).c_str());
    if (!true_outputs_.empty()) kvn_puts_counted(file_, "\n");
  }

  // One wire per name a printed node or a pass-through assignment drives,
  // unless a port has it.
  void declarations() {
    std::set<std::string> declared;
    for (node_t *port : true_inputs_) declared.insert(plain_name(port));
    for (node_t *port : true_outputs_) declared.insert(plain_name(port));
    bool any = false;
    for (node_t *node : all_) {
      if (!kvn_net_node_printed(node) && !is_pass_through(node)) continue;
      std::string wire = source_name(node);
      if (!declared.insert(wire).second) continue;
      kvn_printf_counted(file_, "  wire %s;\n", identifier(wire).c_str());
      any = true;
    }
    if (any) kvn_puts_counted(file_, "\n");
  }

  // The expression of an assignment, through the reset input at K = 1.
  void expression(node_t *node, int K, int i0) {
    if (K == 1) {
      if (i0 != 0) {
        kvn_printf_counted(file_, "%s%s | (", active_high_ ? "" : "~", kReset);
      } else {
        kvn_printf_counted(file_, "%s%s & (", active_high_ ? "~" : "", kReset);
      }
    }
    kvn_verilog_sop(file_, node, net_->dc_node);
    if (K == 1) kvn_puts_counted(file_, ")");
    kvn_puts_counted(file_, ";");
  }

  void block(node_t *node) {
    const kvn_node_map *record = KVN_MAP(node);
    bool mapped = record != nullptr && record->mapped && record->gate != nullptr;
    bool instance_form = !kvn_opts.stm && mapped;
    int K = record != nullptr && record->reset && mode_ == 1 ? 1 : 0;
    int i0 = initial_value(kvn_net_source_node(node));
    std::string target = source_name(node);
    if (instance_form) {
      kvn_printf_counted(file_, "  // Mapped: %s = ", target.c_str());
    } else {
      kvn_printf_counted(file_, "  assign %s = ", identifier(target).c_str());
    }
    expression(node, K, i0);
    if (kvn_opts.stm && mapped && record->gate->kind != 0) {
      kvn_printf_counted(file_, " // Latch: %s", record->gate->name.c_str());
    }
    kvn_puts_counted(file_, "\n");
    if (!instance_form) {
      kvn_puts_counted(file_, "\n");
      return;
    }
    gate_instance(node, record, K, i0, target);
  }

  // The instance of the node's gate (or of its set/reset variant), with the
  // extra gates of its reset cube when no variant serves.
  void gate_instance(node_t *node, const kvn_node_map *record, int K, int i0, const std::string &target) {
    if (record->zero_delay) kvn_puts_counted(file_, "  // This inverter should have a short delay\n");
    const library_gate *gate = record->gate;
    bool extra = false;
    if (K == 1) {
      library_gate *variant = library_gate_find_with_setreset(record->gate, i0 == 1 ? 1 : 0, active_high_ ? 1 : 0);
      if (variant != nullptr) {
        gate = variant;
      } else {
        extra = true;
      }
    }
    bool with_cube = extra && !record->reset_cube.empty();
    kvn_printf_counted(file_, "  %s %s%d (", identifier(gate->name).c_str(), "_U", instance_++);
    bool first = true;
    auto connect = [&](const std::string &pin, const std::string &net_text) {
      kvn_printf_counted(file_, "%s.%s(%s)", first ? "" : ", ", identifier(pin).c_str(), net_text.c_str());
      first = false;
    };
    int from = gate->kind != 0 ? 1 : 0;
    for (int j = from; j < node->nin; j++) {
      const std::string &pin = netlist_pin_name(gate, gate->kind != 0 ? j : j + 1);
      bool forced = with_cube && record->reset_cube[static_cast<size_t>(j)] != 2;
      connect(pin, identifier(plain_name(node->fanin[j]) + (forced ? "__reset" : "")));
    }
    int own = initial_value(node);
    std::string U = pin_level(gate->reset_value, K == 1 && own != 1);
    std::string V = pin_level(gate->set_value, K == 1 && own != 0);
    if (gate->reset_value != 0) connect(gate->reset_pin, U);
    if (gate->set_value != 0) connect(gate->set_pin, V);
    kvn_printf_counted(file_, "%s.%s(%s));\n", first ? "" : ", ", identifier(gate->output_name).c_str(),
                       identifier(target).c_str());
    if (with_cube) extra_logic(node, record);
    kvn_puts_counted(file_, "\n");
  }

  // What a set or reset pin of this polarity is tied to: the reset signal
  // that activates it when the reset drives it, else its inactive level.
  std::string pin_level(int polarity, bool driven) {
    if (polarity == 1) return driven ? reset_signal(1) : "0";
    if (polarity == -1) return driven ? reset_signal(0) : "1";
    return "";
  }

  void extra_logic(node_t *node, const kvn_node_map *record) {
    kvn_puts_counted(file_, "  // Extra logic to reset the gate\n");
    for (int j = 0; j < node->nin; j++) {
      int entry = record->reset_cube[static_cast<size_t>(j)];
      if (entry == 2) continue;
      std::string fanin = plain_name(node->fanin[j]);
      kvn_printf_counted(file_, entry == 0 ? "  and %s%d (%s, " : "or %s%d (%s, ", "_U", instance_++,
                         identifier(fanin + "__reset").c_str());
      kvn_printf_counted(file_, "%s, ", reset_signal(entry).c_str());
      kvn_printf_counted(file_, "%s);\n", identifier(fanin).c_str());
    }
  }

  void initial_state() {
    io_puts_counted(file_, "  // Initial state:\n  //   ");
    auto item = [&](int value, const std::string &name) {
      io_print_counted(file_, value == 1 ? " %s" : " !%s", name.c_str());
    };
    for (node_t *node : all_) {
      if (is_pass_through(node)) item(initial_value(node), source_name(node));
    }
    for (node_t *input : true_inputs_) item(initial_value(input), plain_name(input));
    for (node_t *node : printed_) item(initial_value(kvn_net_source_node(node)), source_name(node));
    io_puts_counted(file_, "\n");
  }

  FILE *file_;
  kvn_net *net_;
  std::vector<node_t *> true_inputs_, true_outputs_, printed_, all_;
  bool active_high_ = false;
  int mode_ = 0;
  int instance_ = 0;
  bool complement_ = false;
};

}  // namespace

void kvn_verilog_sop(FILE *file, node_t *node, node_t *dc) {
  netlist_split split = netlist_split_on_own_signal(node, dc);
  if (split.x == nullptr) {
    kvn_print_node_verilog(file, node);
    return;
  }
  std::string literal = identifier(kvn_verilog_node_name(kvn_net_source_node(node)));
  const std::string prefixes[3] = {"", literal + " & ", "~" + literal + " & "};
  netlist_print_split(file, split, " | ", prefixes, kvn_print_node_verilog);
  netlist_split_free(split);
}

void kvn_write_verilog(FILE *file, kvn_net *net) {
  name_mode = 0;
  node_print_name_fn saved = kvn_print_verilog_name;
  kvn_print_verilog_name = leaf_identifier;
  verilog_writer(file, net).write();
  kvn_print_verilog_name = saved;
  netlist_check_stream(file, "Verilog");
}
