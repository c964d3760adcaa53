// Option parser of the main personality: values after the scan and the
// rules, bare values, stream counting, the warnings of the rules, and the
// refusals with their exact texts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gatelib/gatelib.h"
#include "shell/app.h"
#include "shell/shell.h"
#include "options_test_support.h"

namespace {

// Scan and rules without the gate library; returns what went to stderr.
std::string parse_values(const std::vector<std::string> &args) {
  // Capture starts before the reset, so messages from the scan and from both sets of rules come
  // back in one string, in the order they were printed. The parsed values stay in the globals for
  // the caller to inspect. A refusal ends the process, so lines that are refused belong in the
  // death tests.
  command_line line(args);
  testing::internal::CaptureStderr();
  kvn_options_reset(line.argv()[0]);
  kvn_stream_counts counts = kvn_scan_options(line.argc(), line.argv());
  kvn_option_rules_first(counts);
  kvn_option_rules_last();
  return testing::internal::GetCapturedStderr();
}


using strings = std::vector<std::string>;

// The gate library is global state that the option reset in parse_values is not relied on to
// clear, so it is released on both sides of each test.
class OptionsTest : public testing::Test {
 protected:
  void SetUp() override { gatelib_free(); }
  void TearDown() override { gatelib_free(); }
};

using OptionsDeathTest = OptionsTest;

TEST_F(OptionsTest, DefaultsWithoutOptions) {
  EXPECT_EQ(parse_values({}), "");
  const kvn_options &o = kvn_opts;
  EXPECT_TRUE(o.log);
  EXPECT_EQ(o.log_name, "kolvane.log");
  EXPECT_FALSE(o.log_stdout);
  EXPECT_EQ(o.o_name, "-");
  EXPECT_FALSE(o.o);
  EXPECT_FALSE(o.input_given);
  EXPECT_FALSE(o.sat);  // irredundancy on
  // The stored depth is one less than the number typed after -s, so this default corresponds to
  // -s3.
  EXPECT_EQ(o.s, 2);
  EXPECT_EQ(o.reord, 30);
  EXPECT_EQ(o.trflat, 2000);
  EXPECT_EQ(o.boolmin, 2);
  EXPECT_EQ(o.lit, 99999999);
  EXPECT_FLOAT_EQ(o.cw, 0.3f);
  EXPECT_EQ(o.capacity_check, 1);
  EXPECT_EQ(o.csc_search, 1);
  EXPECT_FALSE(o.keep);
  EXPECT_FALSE(o.ph2);
  EXPECT_TRUE(o.reorder_on);
  EXPECT_EQ(kvn_opt_transform, 0);
  EXPECT_EQ(kvn_opt_csc, 0);
  EXPECT_EQ(kvn_opt_decompose, 0);
  EXPECT_TRUE(items_of(o.hide).empty());
  EXPECT_TRUE(items_of(o.lib_files).empty());
  EXPECT_STREQ(kvn_prog_name, "./kolvane");
}

// The second parse has no options, so anything left from the first would show up here. The hide
// list matters most, because repeated -hide options add to it.
TEST_F(OptionsTest, ResetForgetsAnEarlierParse) {
  parse_values({"-csc", "-d3", "-hide", "a", "in.g"});
  parse_values({});
  EXPECT_EQ(kvn_opts.debug, 0);
  EXPECT_EQ(kvn_opt_transform, 0);
  EXPECT_FALSE(kvn_opts.input_given);
  EXPECT_TRUE(items_of(kvn_opts.hide).empty());
}

TEST_F(OptionsTest, InputFileIsTheArgumentWithoutDash) {
  parse_values({"-d", "in.g"});
  EXPECT_TRUE(kvn_opts.input_given);
  EXPECT_EQ(kvn_opts.input_file, "in.g");
  EXPECT_EQ(kvn_opts.debug, 1);
}

// The pointer to member lets one table check different integer fields through the same loop.
struct int_value_case {
  strings args;
  int kvn_options::*field;
  int value;
};

// A bare option gets its own default instead of the scanner's -1, and some typed numbers are
// adjusted. For -s one is subtracted, so -s5 stores 4 and bare -s stores 99999998. Zero becomes 1
// for -fr and -redfr but -1 for -trflat. Large -lit and -lut values stop at 99999999, and the last
// of two -d options wins.
TEST_F(OptionsTest, IntegerValuesBareAndGiven) {
  const int_value_case cases[] = {
      {{"-d"}, &kvn_options::debug, 1},
      {{"-d2"}, &kvn_options::debug, 2},
      {{"-csc"}, &kvn_options::csc, 0},
      {{"-csc4"}, &kvn_options::csc, 4},
      {{"-icsc"}, &kvn_options::csc, 0},
      {{"-icsc7"}, &kvn_options::csc, 7},
      {{"-ncsc"}, &kvn_options::ncsc, 1},
      {{"-nmap"}, &kvn_options::nmap, 1},
      {{"-tm"}, &kvn_options::tm, 2},
      {{"-tm5"}, &kvn_options::tm, 5},
      {{"-stm"}, &kvn_options::tm, 2},
      {{"-lit"}, &kvn_options::lit, 2},
      {{"-lit999999999"}, &kvn_options::lit, 99999999},
      {{"-lut"}, &kvn_options::lut, 4},
      {{"-lut123456789"}, &kvn_options::lut, 99999999},
      {{"-cgd"}, &kvn_options::cgd, 999999},
      {{"-algd"}, &kvn_options::algd, 999999},
      {{"-mcd"}, &kvn_options::mcd, 999999},
      {{"-boold"}, &kvn_options::boold, 999999},
      {{"-boold1"}, &kvn_options::boold, 1},
      {{"-s"}, &kvn_options::s, 99999998},
      {{"-s1"}, &kvn_options::s, 0},
      {{"-s5"}, &kvn_options::s, 4},
      {{"-rc"}, &kvn_options::rc, 99999999},
      {{"-cl"}, &kvn_options::cl, 99999999},
      {{"-cl9"}, &kvn_options::cl, 9},
      {{"-fr"}, &kvn_options::fr, 999999999},
      {{"-fr0"}, &kvn_options::fr, 1},
      {{"-fr6"}, &kvn_options::fr, 6},
      {{"-redfr"}, &kvn_options::redfr, 999999999},
      {{"-redfr0"}, &kvn_options::redfr, 1},
      {{"-trflat"}, &kvn_options::trflat, -1},
      {{"-trflat0"}, &kvn_options::trflat, -1},
      {{"-trflat500"}, &kvn_options::trflat, 500},
      {{"-boolmin0"}, &kvn_options::boolmin, 0},
      {{"-boolmin4"}, &kvn_options::boolmin, 4},
      {{"-reord1"}, &kvn_options::reord, 1},
      {{"-d1", "-d4"}, &kvn_options::debug, 4},
  };
  for (const int_value_case &c : cases) {
    // Each call resets the options first, so no row depends on the one before it.
    parse_values(c.args);
    EXPECT_EQ(kvn_opts.*c.field, c.value) << c.args[0];
  }
}

// Bare -cw is not the same as leaving it out: it stores 0, while the default without the option is
// 0.3. The value 1 is the largest accepted in these rows, and 1.5 is refused in the death tests.
TEST_F(OptionsTest, RealValuesBareAndGiven) {
  parse_values({"-cw"});
  EXPECT_FLOAT_EQ(kvn_opts.cw, 0.0f);
  parse_values({"-cw.5"});
  EXPECT_FLOAT_EQ(kvn_opts.cw, 0.5f);
  parse_values({"-cw1"});
  EXPECT_FLOAT_EQ(kvn_opts.cw, 1.0f);
  parse_values({"-tm_ratio"});
  EXPECT_FLOAT_EQ(kvn_opts.tm_ratio, 1.0f);
  parse_values({"-tm_ratio.25"});
  EXPECT_FLOAT_EQ(kvn_opts.tm_ratio, 0.25f);
}

TEST_F(OptionsTest, GcModelChangesOnlyTheGivenFields) {
  // Four colons separate five fields, and an empty field keeps the value it had. Only the third is
  // given here, so the other four expected numbers are the defaults.
  parse_values({"-gcmodel", "::0.5::"});
  const double expected[5] = {2.5, 1.5, 0.5, 1.0, 3.0};
  for (int i = 0; i < 5; i++) EXPECT_DOUBLE_EQ(kvn_opts.gcmodel[i], expected[i]) << i;
  // The second model builds on the first, not on the defaults: 1, 2, 0 and 0 survive its empty
  // fields, and only the last becomes 0.7.
  parse_values({"-gcmodel", "1:2:0:0:0", "-gcmodel", "::::7e-1"});
  const double twice[5] = {1.0, 2.0, 0.0, 0.0, 0.7};
  for (int i = 0; i < 5; i++) EXPECT_DOUBLE_EQ(kvn_opts.gcmodel[i], twice[i]) << i;
}

// Asking for this step alone fills in several settings that were not typed. The phase counts as
// given even though the line names none, and .dummy joins the hide list.
TEST_F(OptionsTest, CscAloneTransformsKeepsAndHidesDummies) {
  EXPECT_EQ(parse_values({"-csc"}), "");
  EXPECT_EQ(kvn_opts.csc, 0);
  EXPECT_EQ(kvn_opt_transform, 1);
  EXPECT_EQ(kvn_opt_csc, 1);
  EXPECT_EQ(kvn_opt_synthesis, 0);
  EXPECT_TRUE(kvn_opts.keep);
  EXPECT_TRUE(kvn_opts.ph2);
  EXPECT_TRUE(kvn_opts.phase_given);
  EXPECT_EQ(items_of(kvn_opts.hide), strings{".dummy"});
}

// The transformation defaults for keep and ph2 apply here as they do for -csc, but .dummy must
// stay out of the hide list.
TEST_F(OptionsTest, RedcTransformsWithoutHidingDummies) {
  parse_values({"-redz"});
  EXPECT_TRUE(kvn_opts.redc);
  EXPECT_EQ(kvn_opt_transform, 1);
  EXPECT_TRUE(kvn_opts.keep);
  EXPECT_TRUE(kvn_opts.ph2);
  EXPECT_TRUE(items_of(kvn_opts.hide).empty());
}

// Commas split one value and repeated options extend the list, so the user's names keep their
// typed order and .dummy goes after them.
TEST_F(OptionsTest, HideListAccumulatesThenDummy) {
  parse_values({"-hide", "a,b", "-hide", "c", "-untog"});
  EXPECT_EQ(items_of(kvn_opts.hide), (strings{"a", "b", "c", ".dummy"}));
}

// The automatic ph2 seen with -csc must give way when -4ph was typed. In the second line -keep
// alone does not bring in ph2 either.
TEST_F(OptionsTest, GivenPhaseAndKeepAreNotOverridden) {
  parse_values({"-tog", "-4ph"});
  EXPECT_TRUE(kvn_opts.ph4);
  EXPECT_FALSE(kvn_opts.ph2);
  parse_values({"-keep"});
  EXPECT_TRUE(kvn_opts.keep);
  EXPECT_FALSE(kvn_opts.ph2);
}

TEST_F(OptionsTest, TableSideEffects) {
  // These two options exclude each other and the later one wins, so both orders are tried.
  parse_values({"-tcsc", "-acsc"});
  EXPECT_TRUE(kvn_opts.acsc);
  EXPECT_FALSE(kvn_opts.tcsc);
  parse_values({"-acsc", "-tcsc"});
  EXPECT_TRUE(kvn_opts.tcsc);
  EXPECT_FALSE(kvn_opts.acsc);
  EXPECT_EQ(kvn_opt_csc, 1);

  // One option with a file name also switches on three others; the combined check fails if one of
  // them is missing.
  parse_values({"-codegen", "code.c"});
  EXPECT_TRUE(kvn_opts.codegen && kvn_opts.all && kvn_opts.min && kvn_opts.sm);
  EXPECT_EQ(kvn_opts.codegen_name, "code.c");

  parse_values({"-euc"});
  EXPECT_TRUE(kvn_opts.uc && kvn_opts.extended);
  EXPECT_FALSE(kvn_opts.fc);
  parse_values({"-efc"});
  EXPECT_TRUE(kvn_opts.fc && kvn_opts.uc && kvn_opts.extended);  // -fc sets -uc after the scan

  // This asks for the csc step without the transformation that -csc brings with it.
  parse_values({"-nice_csc"});
  EXPECT_EQ(kvn_opt_csc, 1);
  EXPECT_EQ(kvn_opt_transform, 0);

  // The second option replaces the first, while the noise setting they share stays on.
  parse_values({"-redn1", "-redn2"});
  EXPECT_TRUE(kvn_opts.redn2 && kvn_opts.noise);
  EXPECT_FALSE(kvn_opts.redn1);

  parse_values({"-gcm"});
  EXPECT_TRUE(kvn_opts.gc && kvn_opts.gcm);

  parse_values({"-acm", "proc"});
  EXPECT_TRUE(kvn_opts.acm && kvn_opts.all);
  EXPECT_EQ(kvn_opts.acm_name, "proc");

  // The flag records that a reset option was given, and the level tells -rst0 from -rst1, so level
  // 0 does not mean absent.
  parse_values({"-rst0"});
  EXPECT_TRUE(kvn_opts.rst);
  EXPECT_EQ(kvn_opts.rst_level, 0);
  parse_values({"-rst1"});
  EXPECT_EQ(kvn_opts.rst_level, 1);

  // The latch setting is turned on with an empty text, which is how this option differs from
  // giving no latch option at all.
  parse_values({"-nolatch"});
  EXPECT_TRUE(kvn_opts.latch);
  EXPECT_EQ(kvn_opts.latch_text, "");
  EXPECT_EQ(kvn_opt_decompose, 1);

  parse_values({"-noreord"});
  EXPECT_FALSE(kvn_opts.reorder_on);

  parse_values({"-atopt"});
  EXPECT_TRUE(kvn_opts.topt && kvn_opts.atopt);
}

// The first line shows what -sat brings along, and the others show -opt and -codegen each turning
// it off again. Only the -codegen case has its message checked, and it must match to the letter,
// spelling included.
TEST_F(OptionsTest, SatOptAndIrredundancy) {
  parse_values({"-sat"});
  EXPECT_TRUE(kvn_opts.sat && kvn_opts.min && kvn_opts.all);
  parse_values({"-sat", "-opt"});
  EXPECT_FALSE(kvn_opts.sat);
  EXPECT_EQ(kvn_opts.rc, 99999999);
  EXPECT_EQ(kvn_opts.s, 99999999);  // set directly, not less one
  EXPECT_TRUE(kvn_opts.all);
  EXPECT_EQ(parse_values({"-sat", "-codegen", "c.out"}),
            "Warning: flag -sat overriden by -codegen (the final PN will be irredundant)\n");
  EXPECT_FALSE(kvn_opts.sat);
}

TEST_F(OptionsTest, StreamOptionsKeepTheirValues) {
  // The net's name is the same as the default here, so the separate flag is what shows that -o was
  // typed.
  parse_values({"-o", "-", "-log", "-", "-no"});
  EXPECT_TRUE(kvn_opts.o);
  EXPECT_EQ(kvn_opts.o_name, "-");
  EXPECT_TRUE(kvn_opts.log_stdout);
  // A dash means a standard stream, for which kvn_stream_name returns null; another name comes
  // back as text, as the next parse shows.
  EXPECT_EQ(kvn_stream_name(kvn_opts.o_name), nullptr);
  parse_values({"-o", "net.g", "-eqn", "-", "-blif", "c.blif", "-vl", "c.v"});
  EXPECT_STREQ(kvn_stream_name(kvn_opts.o_name), "net.g");
  EXPECT_EQ(kvn_opts.eqn_name, "-");
  EXPECT_TRUE(kvn_opts.eqn && kvn_opts.blif && kvn_opts.vl);
  // The last -log decides the name, and -nolog switches the log off without erasing that name.
  parse_values({"-o", "net.g", "-log", "-", "-log", "run.log", "-nolog"});
  EXPECT_FALSE(kvn_opts.log);
  EXPECT_FALSE(kvn_opts.log_stdout);
  EXPECT_EQ(kvn_opts.log_name, "run.log");
}

TEST_F(OptionsTest, StreamCountsAcceptedLines) {
  // Each line leaves at most one output on standard output.
  const strings accepted[] = {
      {"-o", "net.g", "-eqn", "-"},
      {"-no", "-eqn", "-"},
      {"-o", "-", "-no", "-codegen", "-"},
      {"-no", "-o", "net.g", "-eqn", "-", "-log", "-"},
      {"-lib", "-", "in.g"},
  };
  // A refused line would end the whole test program, so getting past the parse is the check
  // itself.
  for (const strings &args : accepted) {
    parse_values(args);
    SUCCEED();
  }
  // The globals still hold the last row, which reads the library from standard input. That row
  // names an input file; without one, the same option is refused.
  EXPECT_EQ(items_of(kvn_opts.lib_files), strings{"-"});
  EXPECT_TRUE(kvn_opts.lib);
}

// Unlike the refusals below, these messages do not end the process. The parse goes on and the
// value stays as typed, not raised to a legal one.
TEST_F(OptionsTest, LiteralLimitsBelowTwoAreReportedAndKept) {
  EXPECT_EQ(parse_values({"-lit1"}), ">>> ERROR: Number of literals must be greater than 1\n");
  EXPECT_EQ(kvn_opts.lit, 1);
  EXPECT_EQ(parse_values({"-lut0"}), ">>> ERROR: Support for LUTs must be greater than 1\n");
  EXPECT_EQ(kvn_opts.lut, 0);
}

// The option is cancelled with a warning, not refused. The second parse shows that it stays on,
// without any message, when the log is left at its default.
TEST_F(OptionsTest, SelcktNeedsTheLog) {
  EXPECT_EQ(parse_values({"-nolog", "-selckt"}),
            "Warning: A logfile is required to select the gates of the circuit.\nNo selection allowed.\n");
  EXPECT_FALSE(kvn_opts.selckt);
  EXPECT_EQ(parse_values({"-selckt"}), "");
  EXPECT_TRUE(kvn_opts.selckt);
}

TEST_F(OptionsTest, AcmOverridesPure) {
  EXPECT_EQ(parse_values({"-p", "-acm", "x"}), "Warning: flag -p overriden by -acm (a non-pure PN can be generated)\n");
  EXPECT_FALSE(kvn_opts.p);
}

// Naming an equation file is enough to request synthesis, and synthesis brings in the
// transformation, csc and decomposition steps. With -cg the synthesis remains but decomposition is
// not requested.
TEST_F(OptionsTest, NetlistAsksForSynthesis) {
  EXPECT_EQ(parse_values({"-eqn", "c.eqn"}), "");
  EXPECT_EQ(kvn_opt_synthesis, 1);
  EXPECT_EQ(kvn_opt_transform, 1);
  EXPECT_EQ(kvn_opt_csc, 1);
  EXPECT_EQ(kvn_opt_decompose, 1);  // rule 8: no -cg
  EXPECT_EQ(items_of(kvn_opts.hide), strings{".dummy"});
  parse_values({"-ver", "-cg"});
  EXPECT_EQ(kvn_opt_synthesis, 1);
  EXPECT_EQ(kvn_opt_decompose, 0);
}

// With no conflicting option, complex gates are chosen without a message. Adding -acsc turns off
// the timing-driven csc step, and adding -gc keeps cg from being set.
TEST_F(OptionsTest, ToptAloneSetsComplexGatesSilently) {
  EXPECT_EQ(parse_values({"-topt"}), "");
  EXPECT_TRUE(kvn_opts.cg);
  EXPECT_EQ(kvn_opt_timing_csc, 1);
  EXPECT_EQ(kvn_opts.nmap, 0);
  EXPECT_EQ(kvn_opts.lit, 99999999);
  parse_values({"-topt", "-acsc"});
  EXPECT_EQ(kvn_opt_timing_csc, 0);
  parse_values({"-topt", "-gc"});
  EXPECT_FALSE(kvn_opts.cg);
}

// The warnings must come out in the order in which the rules run. The timing rule gives up mapping
// and sets cg, so the later warning names -cg although it was never typed.
TEST_F(OptionsTest, ToptWithMappingNoiseAndIo) {
  EXPECT_EQ(parse_values({"-topt", "-tm", "-redn1", "-io"}),
            "Warning: no technology mapping supported with timing optimization.\n"
            "Generating complex gates instead.\n"
            "Warning: no noise analysis/optimization supported with timing optimization.\n"
            "Warning: option -cg does not allow logic decomposition and tech. mapping\n"
            "Warning: preservation of I/O interface incompatible with timing optimizations (ignored)\n");
  EXPECT_TRUE(kvn_opts.cg);
  EXPECT_FALSE(kvn_opts.tm_on || kvn_opts.noise || kvn_opts.redn1 || kvn_opts.io);
  EXPECT_EQ(kvn_opt_decompose, 0);
}

TEST_F(OptionsTest, GcOverridesMcMappingLatchAndLibrary) {
  EXPECT_EQ(parse_values({"-gc", "-mc", "-tm", "-latch", "cS", "-lib", "f.genlib"}),
            "Warning: option -mc ignored (gC elements will be generated)\n"
            "Warning: option -tm ignored (gC elements will be generated)\n"
            "Warning: flag -latch overriden by -gc\n"
            "Warning: No library read for synthesis with gC elements.\n");
  EXPECT_FALSE(kvn_opts.mc || kvn_opts.tm_on || kvn_opts.lib || kvn_opts.latch);
  EXPECT_EQ(kvn_opts.boold, 0);
}

// The gC rule runs first and drops -mc, then the -cg rule drops -gc itself, so all three fields
// end up off. The second parse leaves out -gc, and only then does the -cg rule find -mc still set
// and report it.
TEST_F(OptionsTest, CgOverridesDecompositionMcAndGc) {
  EXPECT_EQ(parse_values({"-cg", "-gc", "-mc", "-stm"}),
            "Warning: option -mc ignored (gC elements will be generated)\n"
            "Warning: option -tm ignored (gC elements will be generated)\n"
            "Warning: option -cg does not allow logic decomposition and tech. mapping\n"
            "Warning: option -cg does not map onto gC elements (-gc ignored)\n");
  EXPECT_FALSE(kvn_opts.stm || kvn_opts.gc || kvn_opts.mc);
  EXPECT_EQ(kvn_opt_decompose, 0);
  EXPECT_EQ(parse_values({"-cg", "-mc", "-lib", "f.genlib"}),
            "Warning: option -cg does not allow logic decomposition and tech. mapping\n"
            "Warning: option -cg does not calculate monotonic covers (-mc ignored)\n");
  EXPECT_FALSE(kvn_opts.lib);
}

// Both options were typed, so one has to go: the latch is cleared and the library request
// survives.
TEST_F(OptionsTest, LibraryOverridesLatch) {
  EXPECT_EQ(parse_values({"-latch", "cS", "-lib", "f.genlib"}), "Warning: flag -latch overriden by -lib\n");
  EXPECT_FALSE(kvn_opts.latch);
  EXPECT_TRUE(kvn_opts.lib);
}

// The literal limit goes back from 5 to its default of 99999999. With nothing to override, -mc
// prints no warning.
TEST_F(OptionsTest, McOverridesLiteralsAndMapping) {
  EXPECT_EQ(parse_values({"-mc", "-lit5", "-stm"}),
            "Warning: flag -mc overrides -lit\n"
            "         logic decomposition will not be done\n"
            "Warning: flag -mc overrides -tm\n"
            "         tech. mapping will not be done\n");
  EXPECT_EQ(kvn_opts.lit, 99999999);
  EXPECT_FALSE(kvn_opts.stm || kvn_opts.tm_on);
  EXPECT_EQ(kvn_opt_decompose, 1);
  EXPECT_EQ(parse_values({"-mc"}), "");
}

// The message holds only the middle of the expected text; the loop adds the fixed prefix and the
// final newline.
struct refusal {
  strings args;
  const char *message;
};

// Near misses are listed beside plain errors: -d5x and -cw0.25x fail as unknown flags because no
// scanner accepts a trailing letter. The -%s%n row checks that the argument is printed as text and
// not used as a format. In the gC model, malformed fields and out-of-range numbers have different
// messages; zero is refused in the first field, though an earlier test accepts it in the last
// three.
TEST_F(OptionsDeathTest, RefusalsEndWithTheirTexts) {
  const refusal cases[] = {
      {{"a.g", "b.g"}, "more than one input file specified"},
      {{"-seq"}, "-seq unrecognized flag"},
      {{"-"}, "- unrecognized flag"},
      {{"-reord-3"}, "-reord-3 unrecognized flag"},
      {{"-d5x"}, "-d5x unrecognized flag"},
      {{"-plot_netx"}, "-plot_netx unrecognized flag"},
      {{"-cw0.25x"}, "-cw0.25x unrecognized flag"},
      {{"-%s%n"}, "-%s%n unrecognized flag"},
      {{"-o"}, "expected string for option -o"},
      {{"-o", "-x"}, "expected string for option -o"},
      {{"-hide", "-untog"}, "expected string for option -hide"},
      {{"-eqn", "-"}, "More than one file redirected to standard output"},
      {{"-log", "-", "-codegen", "-", "-no"}, "More than one file redirected to standard output"},
      {{"-o", "net.g", "-no", "-eqn", "-", "-log", "-"}, "More than one file redirected to standard output"},
      {{"-lib", "-"}, "More than one file redirected to standard input"},
      {{"-lib", "-", "-lib", "-", "in.g"}, "More than one file redirected to standard input"},
      {{"-s0"}, "Incorrect search depth"},
      {{"-reord0"}, "wrong value for reordering frequency"},
      {{"-reord"}, "wrong value for reordering frequency"},
      {{"-boolmin"}, "unknown type of boolean minimization"},
      {{"-boolmin5"}, "unknown type of boolean minimization"},
      {{"-tm_ratio2"}, "value for tm_ratio must not be greater than 1.0"},
      {{"-cw1.5"}, "-cw wrong window"},
      {{"-tog", "-untog"}, "-tog and -untog are incompatible flags"},
      {{"-gcmodel", "1:2"}, "in definition [1:2] of the gC model."},
      {{"-gcmodel", "1:2:3:4:5:6"}, "in definition [1:2:3:4:5:6] of the gC model."},
      {{"-gcmodel", "1:x:::"}, "in definition [1:x:::] of the gC model."},
      {{"-gcmodel", "1:2.5.5:::"}, "in definition [1:2.5.5:::] of the gC model."},
      {{"-gcmodel", "::.:"}, "in definition [::.:] of the gC model."},
      {{"-gcmodel", "nan::::"}, "in definition [nan::::] of the gC model."},
      {{"-gcmodel", "0::::"}, "Wrong value in definition of the gC model."},
      {{"-gcmodel", "::-1::"}, "Wrong value in definition of the gC model."},
      {{"-err", "-"}, "-err: stdout cannot be used to print error messages."},
      {{"-err", "/nonexistent-dir/e.txt"}, "Error when opening /nonexistent-dir/e.txt as error file."},
      {{"-slowenv"}, "option -slowenv no longer supported.\n(see the man page: .slowenv"},
      {{"-timed"}, "option -timed no longer supported.\n(see the man page: .slowenv"},
  };
  for (const refusal &c : cases) {
    // The parser runs in a child process, so its exit does not stop the loop and its option values
    // never reach this process. The matcher compares all of standard error, so an extra warning
    // would fail the row.
    EXPECT_EXIT(parse_all(c.args), testing::ExitedWithCode(1),
                testing::Eq(std::string("*** FATAL ERROR: ") + c.message + "\n"))
        << c.args[0];
  }
}

// The selection warning must already be printed when the incompatible pair is found, so this fixes
// the order of the two checks.
TEST_F(OptionsDeathTest, RulesRefuseAfterTheirWarnings) {
  EXPECT_EXIT(parse_all({"-nolog", "-selckt", "-tog", "-untog"}), testing::ExitedWithCode(1),
              testing::Eq(std::string("Warning: A logfile is required to select the gates of the circuit.\n"
                                      "No selection allowed.\n"
                                      "*** FATAL ERROR: -tog and -untog are incompatible flags\n")));
}

// If the file cannot be opened the result is an empty string, so a caller has to check for that
// before comparing.
std::string golden_usage() {
  std::ifstream in(std::filesystem::path(__FILE__).parent_path() / ".." / "data" / "options" / "usage_golden.txt");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Help is carried out as soon as the scan reaches it, and it ends with status 0. The usage goes to
// standard error, which is the stream these death tests compare.
TEST_F(OptionsDeathTest, HelpPrintsTheUsageAndEnds) {
  std::string usage = golden_usage();
  ASSERT_FALSE(usage.empty());
  EXPECT_EXIT(parse_all({"-h"}), testing::ExitedWithCode(0), testing::Eq(usage));
  EXPECT_EXIT(parse_all({"-h", "x.g"}), testing::ExitedWithCode(0),
              testing::Eq("Warning: \"-h\" must be the only flag in the command. All other flags ignored.\n" + usage));
  // Options before -h have acted; those after it are ignored, even refused ones.
  EXPECT_EXIT(parse_all({"-lit1", "-h", "-bogus"}), testing::ExitedWithCode(0),
              testing::Eq(">>> ERROR: Number of literals must be greater than 1\n"
                          "Warning: \"-h\" must be the only flag in the command. All other flags ignored.\n" +
                          usage));
}

TEST_F(OptionsDeathTest, VersionAndNoticeEnd) {
  EXPECT_EXIT(parse_all({"-v"}), testing::ExitedWithCode(0),
              testing::Eq("Version " + kvn_version_text() + "\n"));
  EXPECT_EXIT(parse_all({"-d", "-v", "in.g"}), testing::ExitedWithCode(0),
              testing::Eq("Warning: \"-v\" must be the only flag in the command. All other flags ignored.\n"
                          "Version " + kvn_version_text() + "\n"));
  EXPECT_EXIT(parse_all({"-copyright"}), testing::ExitedWithCode(0),
              testing::Eq(std::string(kvn_notice_text()) + "\n"));
}

TEST_F(OptionsDeathTest, ErrorFileTakesLaterMessages) {
  // The call to mkdtemp replaces the X letters in place, so this has to be a writable array, and
  // afterwards it holds the name of the new directory.
  char dir_template[] = "/tmp/kvn-opts-XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  std::string path = std::string(dir_template) + "/e.txt";
  // The bad literal limit is reported during the scan, before -err takes effect, so it still goes
  // to standard error. The unknown flag comes after the switch and must appear only in the file.
  EXPECT_EXIT(parse_all({"-lit0", "-err", path, "-bogus"}), testing::ExitedWithCode(1), testing::Eq(std::string(
      ">>> ERROR: Number of literals must be greater than 1\n")));
  // The child process wrote the file and has ended by now, so its content is complete when it is
  // read here.
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "*** FATAL ERROR: -bogus unrecognized flag\n");
  // The file goes first, because rmdir removes only an empty directory.
  std::remove(path.c_str());
  rmdir(dir_template);
}

}  // namespace
