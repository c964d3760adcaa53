// Fuzzing target of the astg reader: the first byte chooses the options the
// reader follows, the rest is the input stream handed to kvn_read_astg.
//
// Option byte, bit by bit: 0x01 -2ph, 0x02 -4ph, 0x04 -acm, 0x08 -sis,
// 0x10 a transformation (kvn_opt_transform), 0x20 the plot_net reading
// (guards kept), 0x40 debug level 2 (structure warnings), 0x80 an input
// file named (the model name falls back to it).
//
// A run must either return an STG that holds together (checked below) or
// end through util_exit with status 1 and a fatal error, or status 2 and a
// scanner message. Anything else, a sanitizer report or an abort from a
// package check is a finding.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "shell/shell.h"
#include "stg/stg.h"

namespace {

FILE *null_stream = nullptr;

void set_options(uint8_t flags) {
  kvn_opts = kvn_options{};
  kvn_opt_transform = kvn_opt_synthesis = kvn_opt_csc = kvn_opt_decompose = kvn_opt_timing_csc = 0;
  if (flags & 0x01) {
    kvn_opts.ph2 = true;
    kvn_opts.phase_given = true;
  }
  if (flags & 0x02) {
    kvn_opts.ph4 = true;
    kvn_opts.phase_given = true;
  }
  kvn_opts.acm = (flags & 0x04) != 0;
  kvn_opts.sis = (flags & 0x08) != 0;
  kvn_opt_transform = (flags & 0x10) ? 1 : 0;
  plot_net_mode = (flags & 0x20) ? 1 : 0;
  kvn_opts.debug = (flags & 0x40) ? 2 : 0;
  if (flags & 0x80) {
    kvn_opts.input_given = true;
    kvn_opts.input_file = "in.g";
  }
}

[[noreturn]] void broken(const char *why) { fuzz_finding(why, -1, std::string()); }

bool table_names(const char *name, int kind, void *object) {
  astg_symbol *symbol = nullptr;
  return signal_table_lookup(name, &symbol) && symbol->kind == kind && symbol->object == object;
}

// The STG returned by the reader: labels, place data and arc weights in
// place and in range, the name table naming each signal and place, the
// tokens within the capacities, the statistics matching the net. The
// printers run over every transition and place.
void check_stg(astg *stg) {
  if (stg == nullptr || stg != astg_current) broken("the reader returned no current STG");
  petri_net *net = stg->net;
  lsCursor gen;
  pn_trans *trans;
  lsForeachItem(net->trans, gen, trans) {
    astg_label *label = static_cast<astg_label *>(trans->user_data);
    if (label == nullptr || label->signal == nullptr) broken("transition without label");
    if (label->type < 0 || label->type > 8) broken("transition type out of range");
    if (!table_names(label->signal->name, ASTG_SYMBOL_SIGNAL, label->signal)) broken("signal not in the name table");
    astg_print_transition(null_stream, trans);
  }
  pn_place *place;
  lsForeachItem(net->places, gen, place) {
    astg_place_info *info = static_cast<astg_place_info *>(place->user_data);
    if (info == nullptr || info->name == nullptr) broken("place without data");
    if (!table_names(info->name, ASTG_SYMBOL_PLACE, place)) broken("place not in the name table");
    if (info->capacity < 1 || info->tokens < 0 || info->tokens > info->capacity) broken("tokens beyond capacity");
    astg_print_place(null_stream, place);
  }
  pn_edge *edge;
  for (lsList edges : {net->edges_pt, net->edges_tp}) {
    lsForeachItem(edges, gen, edge) {
      if (astg_arc_weight(edge) < 0) broken("negative arc weight");
    }
  }
  if (stg->is_state_graph && stg->initial_state == nullptr) broken("state graph without initial state");
  if (astg_n_places != lsLength(net->places) || astg_n_trans != lsLength(net->trans)) broken("statistics");
  astg_signal *signal;
  for (lsList list : {stg->signals, stg->internal_channels, stg->external_channels}) {
    lsForeachItem(list, gen, signal) {
      if (signal->process < 0) broken("signal without process");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_setup();
  null_stream = std::fopen("/dev/null", "w");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return -1;
  set_options(data[0]);
  astg_reader_reset();
  // fmemopen wants a buffer of its own and at least one byte.
  std::vector<char> text(data + 1, data + size);
  FILE *input = text.empty() ? std::fopen("/dev/null", "r") : fmemopen(text.data(), text.size(), "r");
  if (input == nullptr) std::abort();
  int status = -1;
  std::string output;
  {
    fuzz_stderr_capture capture;
    try {
      check_stg(kvn_read_astg(input));
    } catch (const fuzz_exit &end) {
      status = end.status;
    }
    output = capture.finish();
  }
  std::fclose(input);
  if (status != -1) fuzz_judge_exit(status, output, nullptr);
  astg_reader_reset();
  return 0;
}
