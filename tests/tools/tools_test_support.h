// Shared fixture of the tests of the auxiliary personalities: options and
// reader back to their start, STGs read from text, and the text a writer
// puts on a stream.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "shell/shell.h"
#include "stg/stg.h"
#include "stg/stream_capture.h"
#include "tools/tools_int.h"

// Reads `text` as an astg input (errors end the process).
inline astg *read_stg_text(const std::string &text) {
  std::string copy = text;
  FILE *stream = fmemopen(copy.data(), copy.size(), "r");
  astg *stg = kvn_read_astg(stream);
  std::fclose(stream);
  return stg;
}

inline std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The regular expression of exactly one fatal line (messages without
// regular-expression characters).
inline std::string fatal_re(const std::string &message) { return "^\\*\\*\\* FATAL ERROR: " + message + "\n$"; }

// plot_net's settings at their defaults (plot mode on, a4 page) around each
// test; the reader is put back after each read.
class PlotNetTest : public testing::Test {
 protected:
  void SetUp() override {
    kvn_opts = kvn_options{};
    plot_net_reset_settings("plot_net");
    plot_net_finish_options();
  }
  void TearDown() override {
    astg_reader_reset();
    plot_net_mode = 0;
    kvn_opts = kvn_options{};
  }
  // The dot text of `text` read in plot mode, without its two header lines.
  std::string draw(const std::string &text) {
    astg *stg = read_stg_text(text);
    std::string dot = printed([&](FILE *out) { dot_write_graph(out, stg, plot_net_opts.show_implicit); });
    size_t second = dot.find('\n', dot.find('\n') + 1);
    return dot.substr(second + 1);
  }
};
