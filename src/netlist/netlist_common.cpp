// What the netlist writers share: the mapping block of their headers, the
// check of the written stream, the signal of a primary output, and the
// split of a function on its own signal.
//
// Choice: the built-in library has no name; the header names it "built-in".
//
// Exports (package): netlist_mapping_block, netlist_check_stream,
// netlist_signal_of_output, netlist_pin_name, netlist_split_on_own_signal,
// netlist_split_free, netlist_fanin_name, netlist_print_split.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "gatelib/gatelib.h"
#include "netlist/netlist_int.h"
#include "shell/shell.h"

namespace {

// The separate declaration carries the printf attribute, which GCC rejects in that position on a
// definition. The wrapper returns void so that one function pointer can hold either it or
// kvn_printf_counted.
void plain_printf(FILE *file, const char *format, ...) __attribute__((format(printf, 2, 3)));
void plain_printf(FILE *file, const char *format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(file, format, args);
  va_end(args);
}

}  // namespace

void netlist_mapping_block(FILE *file, kvn_net *net, bool counted) {
  void (*out)(FILE *, const char *, ...) = counted ? kvn_printf_counted : plain_printf;
  if (!net->mapped) {
    out(file, "# Estimated area = %.2f\n\n", kvn_map_estimated_area(net));
    return;
  }
  const gate_library *library = kvn_gate_library;
  std::string name = library != nullptr && !library->name.empty() ? library->name : "built-in";
  // The time is the difference of two stamps, so both must be taken before a mapped header is
  // written.
  std::string time = format_cpu_time(kvn_cpu_stamps.map - kvn_cpu_stamps.csc);
  out(file, "# Mapping with library %s in %s sec --on host %s\n", name.c_str(), time.c_str(),
      kvn_host_name().c_str());
  out(file, "# Total area = %.2f using", net->area);
  out(file, " depth level %d, and area/delay ratio of %.2f\n\n", kvn_map_parameters.depth_level,
      kvn_map_parameters.delay_weight);
}

void netlist_check_stream(FILE *file, const char *format_name) {
  // Flushing first brings out failures of text still in the buffer; the error flag catches writes
  // that failed earlier.
  if (std::fflush(file) != 0 || std::ferror(file)) kvn_fatal("cannot write the %s netlist", format_name);
}

node_t *netlist_signal_of_output(node_t *output) {
  return netlist_is_true_output(output) ? output : latch_end(output);
}

const std::string &netlist_pin_name(const library_gate *gate, int index) {
  int count = static_cast<int>(gate->pin_names.size());
  if (index < 0 || index >= count) {
    std::fprintf(stderr, "array: index %d out of range [0,%d)\n", index, count);
    std::abort();
  }
  return gate->pin_names[static_cast<size_t>(index)];
}

std::string netlist_fanin_name(node_t *fanin) {
  return fanin->network != nullptr ? kvn_net_node_name(fanin, 0) : node_display_name(fanin);
}

netlist_split netlist_split_on_own_signal(node_t *node, node_t *dc) {
  netlist_split split;
  std::string own = kvn_verilog_node_name(kvn_net_source_node(node));
  for (int i = 0; i < node->nin && split.x == nullptr; i++) {
    if (netlist_fanin_name(node->fanin[i]) == own) split.x = node->fanin[i];
  }
  // Callers must test x before printing, because netlist_print_split reads the cover of every
  // part.
  if (split.x == nullptr) return split;
  // For F = a + x b + x' c this gives R = a, P = b and N = c.
  node_algebraic_cofactor(node, split.x, &split.P, &split.N, &split.R);
  // R is printed as a term of its own, so adding it to P leaves F unchanged but can shorten P:
  // with R = a b and P = a' b the sum is b, and x a' b becomes x b.
  if (kvn_opts.gc) {
    node_t *sum = node_or(split.P, split.R);
    node_free(split.P);
    split.P = node_simplify(sum, dc, 2);
    node_free(sum);
  }
  return split;
}

void netlist_split_free(netlist_split &split) {
  node_free(split.P);
  node_free(split.N);
  node_free(split.R);
  // x is a borrowed fanin and is not freed; the reset drops it together with the freed pointers.
  split = netlist_split();
}

void netlist_print_split(FILE *file, const netlist_split &split, const char *separator, const std::string prefixes[3],
                         void (*printer)(FILE *, node_t *)) {
  node_t *parts[3] = {split.R, split.P, split.N};
  bool printed = false;
  for (int k = 0; k < 3; k++) {
    node_t *part = parts[k];
    if (part->cover->count == 0) continue;
    if (printed) std::fputs(separator, file);
    printed = true;
    std::fputs(prefixes[k].c_str(), file);
    // Without parentheses a prefix such as "x & " would bind only to the first term of b | c. The
    // test counts literals, so a single product of two is wrapped too.
    bool group = node_num_literal(part) >= 2;
    if (group) std::fputs("(", file);
    printer(file, part);
    if (group) std::fputs(")", file);
  }
}
