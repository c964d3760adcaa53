// Shared fixture of the gate_ts tests: STGs read from text, signals found
// by name, the state graph built with the driver's flags, its arcs rendered
// as "sN label sM" lines, and the text a function writes to a stream.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "shell/shell.h"
#include "stg/stream_capture.h"
#include "tools/gate_ts_int.h"

// The four-state handshake of one input and one output.
inline const char *kHandshake =
    ".model hs\n.inputs a\n.outputs b\n.graph\n"
    "a+ b+\nb+ a-\na- b-\nb- a+\n.marking {<b-,a+>}\n.end\n";
// The C element: c rises after both inputs rose, falls after both fell.
inline const char *kCElement =
    ".model c8\n.inputs a b\n.outputs c\n.graph\n"
    "a+ c+\nb+ c+\nc+ a- b-\na- c-\nb- c-\nc- a+ b+\n"
    ".marking {<c-,a+> <c-,b+>}\n.end\n";

// Reader options at their defaults; the STG and the graph of a test are
// released when it ends.
class GateTsTest : public ::testing::Test {
 protected:
  void SetUp() override { kvn_opts = kvn_options(); }
  void TearDown() override {
    if (sg.graph != nullptr) sg_free_graph(&sg);
    astg_reader_reset();
    kvn_opts = kvn_options();
  }

  astg *read(const std::string &text) {
    std::string copy = text;
    FILE *stream = fmemopen(copy.data(), copy.size(), "r");
    stg = kvn_read_astg(stream);
    std::fclose(stream);
    return stg;
  }

  astg_signal *signal(const std::string &name) {
    lsCursor gen;
    astg_signal *s;
    lsForeachItem(stg->signals, gen, s) {
      if (name == s->name) {
        lsFinish(gen);
        return s;
      }
    }
    ADD_FAILURE() << "no signal " << name;
    return nullptr;
  }

  void hide(const std::vector<std::string> &names) {
    for (const std::string &name : names) signal(name)->hidden = 1;
  }

  // Choice flags, then the exploration (kept in `sg`).
  void explore(int limit = 10000) {
    sg_set_choice_flags(stg);
    sg = sg_build_state_graph(stg, limit);
  }

  // The number of the place named `name` in the exploration's order.
  int place(const std::string &name) {
    int number = 0;
    lsCursor gen;
    pn_place *p;
    lsForeachItem(pn_get_places(stg->net), gen, p) {
      if (name == static_cast<astg_place_info *>(p->user_data)->name) {
        lsFinish(gen);
        return number;
      }
      number++;
    }
    ADD_FAILURE() << "no place " << name;
    return -1;
  }

  // What a synthesis run returned and wrote.
  struct synthesis_run {
    int result = -1;
    std::string out, err;
  };

  // The driver's road from the choice flags to the synthesis: explore,
  // contract, release the table, drop the hidden signals, synthesise; the
  // standard error of the whole road is kept.
  synthesis_run synthesize(bool complex_gates) {
    testing::internal::CaptureStderr();
    explore();
    sg_contract_hidden_arcs(&sg);
    sg_release_state_table(&sg);
    for (lsList list : {stg->signals, stg->inputs, stg->outputs, stg->internals, stg->dummies,
                        stg->external_channels, stg->internal_channels})
      sg_drop_hidden_signals(list);
    synthesis_run run;
    run.out = printed([&](FILE *out) { run.result = gate_ts_synthesize(out, stg, sg.graph, complex_gates); });
    run.err = testing::internal::GetCapturedStderr();
    return run;
  }

  astg *stg = nullptr;
  sg_state_graph sg{nullptr, nullptr, nullptr};
};

// "sN label sM" per arc in the graph's arc order (label: name and sign).
inline std::vector<std::string> arc_lines(g_graph *graph) {
  std::vector<std::string> lines;
  lsCursor gen;
  g_edge *edge;
  foreach_edge(graph, gen, edge) {
    const astg_label *label = sg_arc_label(edge);
    lines.push_back("s" + std::to_string(sg_state_of(g_e_source(edge))->number) + " " + label->signal->name +
                    sign_transition(label->type, 0) + " s" + std::to_string(sg_state_of(g_e_dest(edge))->number));
  }
  return lines;
}

inline int state_count(g_graph *graph) { return lsLength(g_get_vertices(graph)); }

