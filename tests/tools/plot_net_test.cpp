// Tests of the plot_net driver's command line: the option scan, the
// dimensions and page sizes, the refusals, and the usage and version texts.
#include <cmath>

#include "tools_test_support.h"

namespace {

// Runs the scan and the checks after it on a command line (program name
// first).
void scan_plot_net(std::vector<std::string> words) {
  std::vector<char *> argv;
  for (std::string &word : words) argv.push_back(word.data());
  // The reset comes first, so one test can scan several command lines without settings carrying
  // over. The finishing step must follow the scan for the checks to see the whole command line.
  plot_net_reset_settings(argv[0]);
  plot_net_scan_options(static_cast<int>(argv.size()), argv.data());
  plot_net_finish_options();
}

TEST_F(PlotNetTest, DefaultsAreAnA4TopBottomPdfDrawing) {
  scan_plot_net({"plot_net"});
  // Sizes are held in inches, whatever unit the command line used.
  EXPECT_FLOAT_EQ(plot_net_opts.page_width, 7.25f);
  EXPECT_FLOAT_EQ(plot_net_opts.page_height, 10.7f);
  EXPECT_EQ(plot_net_opts.format, "pdf");
  EXPECT_TRUE(plot_net_opts.run_dot);
  EXPECT_TRUE(plot_net_opts.fold && plot_net_opts.show_names && plot_net_opts.show_info && plot_net_opts.colours);
  EXPECT_FALSE(kvn_opts.input_given || kvn_opts.o || kvn_opts.sis);
  EXPECT_EQ(plot_net_mode, 1);
}

TEST_F(PlotNetTest, DimensionsAreReadInCentimetresUnlessInInches) {
  struct dimension_case {
    const char *argument;
    float width, height;
  };
  // Without a unit, centimetres apply: 5.08 / 2.54 = 2 inches. Text after the number is ignored,
  // so -yin2.5cm still means 2.5 inches. The dimension not given keeps its A4 value.
  const dimension_case cases[] = {
      {"-x10", 10 / 2.54f, 10.7f}, {"-xcm10", 10 / 2.54f, 10.7f}, {"-xin4", 4.0f, 10.7f},
      {"-y5.08", 7.25f, 2.0f},     {"-yin2.5cm", 7.25f, 2.5f},    {"-ycm2.54x", 7.25f, 1.0f},
  };
  for (const dimension_case &c : cases) {
    scan_plot_net({"plot_net", c.argument});
    EXPECT_NEAR(plot_net_opts.page_width, c.width, 1e-5) << c.argument;
    EXPECT_NEAR(plot_net_opts.page_height, c.height, 1e-5) << c.argument;
  }
  // An explicit dimension replaces only its own side of the chosen page: the width stays that of
  // letter, the height becomes 3.
  scan_plot_net({"plot_net", "-letter", "-yin3"});
  EXPECT_FLOAT_EQ(plot_net_opts.page_width, 7.5f);
  EXPECT_FLOAT_EQ(plot_net_opts.page_height, 3.0f);
  scan_plot_net({"plot_net", "-a3"});
  EXPECT_FLOAT_EQ(plot_net_opts.page_width, 10.7f);
  EXPECT_FLOAT_EQ(plot_net_opts.page_height, 15.5f);
}

TEST_F(PlotNetTest, FormatDotStopsTheRunOfDotForGood) {
  // The later -Fpng replaces the format but does not turn the run of dot back on; only the reset
  // of a new scan does.
  scan_plot_net({"plot_net", "-Fdot", "-Fpng"});
  EXPECT_EQ(plot_net_opts.format, "png");
  EXPECT_FALSE(plot_net_opts.run_dot);
  scan_plot_net({"plot_net", "-Fpng"});
  EXPECT_TRUE(plot_net_opts.run_dot);
  scan_plot_net({"plot_net", "-F"});
  EXPECT_EQ(plot_net_opts.format, "");
  EXPECT_TRUE(plot_net_opts.run_dot);
  // Only the exact word dot stops the run, not a format that merely starts with it.
  scan_plot_net({"plot_net", "-Fdotx"});
  EXPECT_TRUE(plot_net_opts.run_dot);
}

TEST_F(PlotNetTest, SwitchesSetTheirSettings) {
  scan_plot_net({"plot_net", "-plot_net", "-bin", "-nonames", "-nodummy", "-noinfo", "-bw", "-cn", "-nofold", "-nobox", "-ip",
        "-LR", "-landscape"});
  // This is a reference to the global settings, so its checks have to come before the next scan
  // changes them.
  const plot_net_settings &s = plot_net_opts;
  // No -sg was given, yet state_graph is set. The second command line does give it, and binary
  // stays off there.
  EXPECT_TRUE(s.via_main && s.binary && s.state_graph && s.context_net && s.no_box && s.show_implicit && s.left_right &&
              s.landscape);
  EXPECT_FALSE(s.show_names || s.show_indices || s.show_dummies || s.show_info || s.colours || s.fold);
  scan_plot_net({"plot_net", "-noplace", "-sg"});
  EXPECT_TRUE(plot_net_opts.state_graph && plot_net_opts.show_indices);
  EXPECT_FALSE(plot_net_opts.show_names || plot_net_opts.binary);
}

TEST_F(PlotNetTest, FileNamesTheLaterInputAndTheOutput) {
  // The word after -o is consumed as the output name before it can be tested as a flag, and the
  // second input replaces the first without an error.
  scan_plot_net({"plot_net", "first.g", "-o", "-weird", "second.g"});
  EXPECT_EQ(kvn_opts.input_file, "second.g");
  EXPECT_TRUE(kvn_opts.input_given);
  EXPECT_TRUE(kvn_opts.o);
  EXPECT_EQ(kvn_opts.o_name, "-weird");
}

TEST(PlotNetDeathTest, RefusedCommandLines) {
  struct refusal {
    std::vector<std::string> words;
    const char *message;
  };
  // Zero, negative and missing sizes are all refused. A repeated dimension is refused even when
  // the units differ, and "-yin1 -y0" reports the repetition, not the zero. A lone dash is an
  // unknown flag, not a name for stdin.
  const refusal cases[] = {
      {{"plot_net", "-x0"}, "bad size for x dimension"},
      {{"plot_net", "-y-2"}, "bad size for y dimension"},
      {{"plot_net", "-x"}, "bad size for x dimension"},
      {{"plot_net", "-x5", "-xin3"}, "too many definitions for the x dimension"},
      {{"plot_net", "-yin1", "-y0"}, "too many definitions for the y dimension"},
      {{"plot_net", "-a3", "-letter"}, "Too many types of pages specified"},
      {{"plot_net", "-TB", "-LR"}, "Both top-bottom and left-right layout specified"},
      {{"plot_net", "f.g", "-o"}, "No output file specified"},
      {{"plot_net", "-q"}, "-q unrecognized flag"},
      {{"plot_net", "-"}, "- unrecognized flag"},
      {{"plot_net", "-ipx"}, "-ipx unrecognized flag"},
  };
  // Each scan exits in a child process, so the loop carries on; the first argument identifies a
  // failing case.
  for (const refusal &c : cases)
    EXPECT_EXIT(scan_plot_net(c.words), testing::ExitedWithCode(1), fatal_re(c.message)) << c.words[1];
}

TEST(PlotNetDeathTest, UsageFirstLineDependsOnWhereTheSelectorStood) {
  // This is a regular expression, hence the escaped parentheses. The repeated group requires 21
  // further lines without spelling them out, so it has to be kept in step with the option list.
  const std::string rest =
      "options:\n  -v           print version only\n  -ip          show implicit \\(1-fanin 1-fanout\\) places\n"
      "(.*\n){21}  -o outfile   output file \\(default: stdout\\)\n  infile       input file \\(default: stdin\\)\n$";
  EXPECT_EXIT(scan_plot_net({"kolvane", "-plot_net", "-h"}), testing::ExitedWithCode(0),
              "^usage: kolvane -plot_net \\[options\\] \\[infile\\]\n" + rest);
  // The scan stops at "?", before the selector, so the program name is printed as it was typed.
  EXPECT_EXIT(scan_plot_net({"./pn", "?", "-plot_net"}), testing::ExitedWithCode(0),
              "^usage: \\./pn \\[options\\] \\[infile\\]\n" + rest);
  // The version flag exits at once: the unknown -q behind it is never reached.
  EXPECT_EXIT(scan_plot_net({"plot_net", "-v", "-q"}), testing::ExitedWithCode(0), "^Version 5\\.2 \\(compiled .*\\)\n$");
}

}  // namespace
