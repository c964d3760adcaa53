// The option parser of the main personality: defaults, the scan of the
// command line through the option table, the rules between options with
// their warnings, and the creation and filling of the gate library.
//
// The option table is data: one row per option name, in matching order, with
// its scanner kind and its action on the option values. The first row whose
// scanner matches acts; an argument that matches no row is refused.
//
// Exports: kvn_parse_options, kvn_options_reset, kvn_scan_options,
// kvn_option_rules_first, kvn_option_library, kvn_option_rules_last.
#include <cstdlib>
#include <cstring>

#include "bdd/bdd.h"
#include "gatelib/gatelib.h"
#include "shell/app.h"
#include "shell/shell.h"

namespace {

// Turns the command line into the settled values in kvn_opts and the kvn_opt_* flags that the rest
// of the program reads. Each dashed argument is tried against the table rows until a scanner
// matches; the row's action then stores the value, often with values it implies, and keeps the
// counts of standard-stream uses. Rules then resolve conflicts in two passes, with the choice of
// gate library between them. The state is global and later steps read what earlier ones left, so
// the order in kvn_parse_options matters, as does the order of the rules.
enum class option_kind { flag, integer, real, text };

// What a matching scanner left for the row's action.
struct option_scan {
  int argc;
  char **argv;
  const char *arg;          // the argument as written
  // Goes in as the position of the argument under examination; the matching scanner moves it on by
  // one, or by two for a text row.
  int index;                // the index after the match (0: nothing follows)
  // The scanner takes digits only, so -1 cannot come from a written number and stands for the bare
  // name alone.
  int int_value;            // integer rows: the number, -1 for the bare name
  float real_value;         // real rows: the number, -1.0 for the bare name
  std::string text;         // text rows: the value
  // Points at the counts local to kvn_scan_options, so an action may use it only while it runs.
  kvn_stream_counts *counts;
};

// The action is a plain function pointer, so the lambdas in the table must capture nothing; all
// they need arrives in the scan or sits in the globals.
struct option_row {
  const char *name;
  option_kind kind;
  void (*act)(option_scan &scan);
};

// Equals the defaults of lit and lut in kvn_options, which are written there as plain numbers.
// Rule 12 tests lit < kNoLimit to see whether a limit was given, so the two must change together.
const int kNoLimit = 99999999;

// The integer value, or `bare` for the bare name.
int int_or(const option_scan &scan, int bare) { return scan.int_value == -1 ? bare : scan.int_value; }

// Shared by -csc, -tcsc, -acsc, -trcsc and -icsc. -nice_csc sets kvn_opt_csc alone and so does not
// ask for a transformation.
void set_transform_csc() {
  kvn_opt_transform = 1;
  kvn_opt_csc = 1;
}

// -h, -v and -copyright: the only flag of the command; they end the run.
void only_flag_warning(const option_scan &scan) {
  // The index is 0 when the flag closes the command line, so the warning appears only when further
  // arguments follow; those are never scanned, as the calling action ends the run.
  if (scan.index != 0) kvn_warning("\"%s\" must be the only flag in the command. All other flags ignored.", scan.arg);
}

// A stream option whose value "-" adds one output on standard output.
void count_stdout(const option_scan &scan) {
  if (scan.text == "-") scan.counts->to_stdout++;
}

// -err: standard error reopened onto the file, unbuffered.
void redirect_stderr(const std::string &name) {
  if (name == "-") kvn_fatal("-err: stdout cannot be used to print error messages.");
  // The file is tried on a separate stream first, because freopen closes the old standard error
  // even when it fails and the message could then no longer be shown. That is also why a failure
  // of freopen below exits without a text.
  FILE *probe = std::fopen(name.c_str(), "w");
  if (probe == nullptr) kvn_fatal("Error when opening %s as error file.", name.c_str());
  std::fclose(probe);
  if (std::freopen(name.c_str(), "w", stderr) == nullptr) util_exit(1);
  // Must come right after the reopening, before anything is written to the stream. Unbuffered,
  // each message reaches the file at once, even if the run ends abruptly.
  std::setvbuf(stderr, nullptr, _IONBF, 0);
  kvn_opts.err_name = name;
}

// Reads one field of a -gcmodel value: empty keeps `*value`; otherwise the
// field must be one whole decimal number. Returns false on a bad field.
bool gc_model_field(const std::string &field, double *value) {
  if (field.empty()) return true;
  // Keeps out forms that strtod would accept, such as leading blanks, hexadecimal numbers, "inf"
  // and "nan".
  if (field.find_first_not_of("0123456789.+-eE") != std::string::npos) return false;
  if (field.find_first_of("0123456789") == std::string::npos) return false;
  char *end = nullptr;
  double number = std::strtod(field.c_str(), &end);
  // Catches fields made of permitted characters that are not one number: in "1-2" the conversion
  // stops at the "-", short of the end.
  if (end != field.c_str() + field.size()) return false;
  *value = number;
  return true;
}

// -gcmodel a:b:c:d:e (exactly four colons; an empty field keeps its value).
void parse_gc_model(const std::string &definition) {
  double values[5];
  // Works on a copy, so empty fields keep the current values and kvn_opts.gcmodel changes only
  // once the whole definition has passed.
  std::memcpy(values, kvn_opts.gcmodel, sizeof values);
  size_t start = 0;
  for (int field = 0; field < 5; field++) {
    size_t colon = definition.find(':', start);
    bool last = field == 4;
    // Fields 0 to 3 must be followed by a colon and field 4 must not, so both too few and too many
    // colons are refused. "3::::" is accepted: it sets the first value to 3 and keeps the other
    // four.
    if (last != (colon == std::string::npos))
      kvn_fatal("in definition [%s] of the gC model.", definition.c_str());
    std::string text = definition.substr(start, last ? std::string::npos : colon - start);
    if (!gc_model_field(text, &values[field])) kvn_fatal("in definition [%s] of the gC model.", definition.c_str());
    start = colon + 1;
  }
  // The first two values must be strictly positive, while the last three may be 0. Kept values are
  // tested along with new ones.
  if (!(values[0] > 0 && values[1] > 0 && values[2] >= 0 && values[3] >= 0 && values[4] >= 0))
    kvn_fatal("Wrong value in definition of the gC model.");
  std::memcpy(kvn_opts.gcmodel, values, sizeof values);
}

// -lit and -lut: limits clamp at 99999999; 0 and 1 are reported, then kept.
int gate_limit(int value, const char *complaint) {
  // opt_int turns numbers beyond the int range into INT_MAX, so these too end up as kNoLimit and
  // count as no limit in rule 12.
  if (value > kNoLimit) value = kNoLimit;
  if (value == 0 || value == 1) std::fputs(complaint, stderr);
  return value;
}

// The options in matching order.
const option_row kOptionTable[] = {
    {"h", option_kind::flag,
     [](option_scan &scan) {
       // The warning comes before the usage text because the action does not come back: it
       // releases the run and exits with status 0.
       only_flag_warning(scan);
       kvn_usage(scan.argv[0]);
       kvn_release_run();
       util_exit(0);
     }},
    {"v", option_kind::flag,
     [](option_scan &scan) {
       only_flag_warning(scan);
       std::fprintf(stderr, "Version %s\n", kvn_version_text().c_str());
       kvn_release_run();
       util_exit(0);
     }},
    {"copyright", option_kind::flag,
     [](option_scan &scan) {
       only_flag_warning(scan);
       std::fprintf(stderr, "%s\n", kvn_notice_text());
       kvn_release_run();
       util_exit(0);
     }},
    {"d", option_kind::integer, [](option_scan &scan) { kvn_opts.debug = int_or(scan, 1); }},
    {"o", option_kind::text,
     [](option_scan &scan) {
       kvn_opts.o = true;
       kvn_opts.o_name = scan.text;
       // The net goes to standard output by default, so naming a file takes one use off the count.
       if (scan.text != "-") scan.counts->to_stdout--;
     }},
    {"log", option_kind::text,
     [](option_scan &scan) {
       kvn_opts.log = true;
       kvn_opts.log_name = scan.text;
       // Assigned rather than only set, so a later -log with a file name undoes an earlier "-log
       // -".
       kvn_opts.log_stdout = scan.text == "-";
       count_stdout(scan);
     }},
    {"err", option_kind::text, [](option_scan &scan) { redirect_stderr(scan.text); }},
    {"nolog", option_kind::flag, [](option_scan &) { kvn_opts.log = false; }},
    {"no", option_kind::flag,
     [](option_scan &scan) {
       kvn_opts.no = true;
       // Without net output the standard output is free for another stream, but only if the net
       // was still headed there.
       if (kvn_opts.o_name == "-") scan.counts->to_stdout--;
     }},
    {"ip", option_kind::flag, [](option_scan &) { kvn_opts.ip = true; }},
    {"dead", option_kind::flag, [](option_scan &) { kvn_opts.dead = true; }},
    {"sis", option_kind::flag, [](option_scan &) { kvn_opts.sis = true; }},
    {"all", option_kind::flag, [](option_scan &) { kvn_opts.all = true; }},
    {"sat", option_kind::flag, [](option_scan &) { kvn_opts.sat = true; }},
    {"min", option_kind::flag, [](option_scan &) { kvn_opts.min = true; }},
    {"opt", option_kind::flag, [](option_scan &) { kvn_opts.opt = true; }},
    {"hide", option_kind::text, [](option_scan &scan) { opt_add_list(kvn_opts.hide, scan.text.c_str()); }},
    {"bisim", option_kind::flag, [](option_scan &) { kvn_opts.bisim = true; }},
    {"mints", option_kind::flag, [](option_scan &) { kvn_opts.mints = true; }},
    {"acm", option_kind::text,
     [](option_scan &scan) {
       kvn_opts.acm = true;
       kvn_opts.acm_name = scan.text;
       kvn_opts.all = true;
     }},
    {"noec", option_kind::flag, [](option_scan &) { kvn_opts.noec = true; }},
    {"keep", option_kind::flag, [](option_scan &) { kvn_opts.keep = true; }},
    {"p", option_kind::flag, [](option_scan &) { kvn_opts.p = true; }},
    {"check", option_kind::flag, [](option_scan &) { kvn_opts.check = true; }},
    {"uc", option_kind::flag, [](option_scan &) { kvn_opts.uc = true; }},
    {"fc", option_kind::flag, [](option_scan &) { kvn_opts.fc = true; }},
    {"euc", option_kind::flag,
     [](option_scan &) {
       kvn_opts.uc = true;
       kvn_opts.extended = true;
     }},
    {"efc", option_kind::flag,
     [](option_scan &) {
       kvn_opts.fc = true;
       kvn_opts.extended = true;
     }},
    {"er", option_kind::flag, [](option_scan &) { kvn_opts.er = true; }},
    {"sm", option_kind::flag,
     [](option_scan &) {
       kvn_opts.sm = true;
       kvn_opts.all = true;
     }},
    {"tog", option_kind::flag,
     [](option_scan &) {
       kvn_opts.tog = true;
       kvn_opt_transform = 1;
     }},
    {"untog", option_kind::flag,
     [](option_scan &) {
       kvn_opts.untog = true;
       kvn_opt_transform = 1;
     }},
    {"2ph", option_kind::flag,
     [](option_scan &) {
       kvn_opts.ph2 = true;
       kvn_opts.phase_given = true;
     }},
    {"4ph", option_kind::flag,
     [](option_scan &) {
       kvn_opts.ph4 = true;
       kvn_opts.phase_given = true;
     }},
    {"slowenv", option_kind::flag,
     [](option_scan &) { kvn_fatal("option -slowenv no longer supported.\n(see the man page: .slowenv"); }},
    {"redc", option_kind::flag, [](option_scan &) { kvn_opts.redc = true; }},
    {"redz", option_kind::flag,
     [](option_scan &) {
       kvn_opts.redz = true;
       kvn_opts.redc = true;
     }},
    {"redn1", option_kind::flag,
     [](option_scan &) {
       kvn_opts.redn1 = true;
       // The two modes exclude each other and the later one on the command line wins. Both switch
       // on noise, which rule 7 clears together with them.
       kvn_opts.redn2 = false;
       kvn_opts.noise = true;
     }},
    {"redn2", option_kind::flag,
     [](option_scan &) {
       kvn_opts.redn2 = true;
       kvn_opts.redn1 = false;
       kvn_opts.noise = true;
     }},
    {"noise", option_kind::flag, [](option_scan &) { kvn_opts.noise = true; }},
    {"timed", option_kind::flag,
     [](option_scan &) { kvn_fatal("option -timed no longer supported.\n(see the man page: .slowenv"); }},
    {"csc", option_kind::integer,
     [](option_scan &scan) {
       // -csc3 stores 3 and the bare name 0. -icsc writes the same field, so the later of the two
       // sets the bound.
       kvn_opts.csc = int_or(scan, 0);
       set_transform_csc();
     }},
    {"tcsc", option_kind::flag,
     [](option_scan &) {
       kvn_opts.tcsc = true;
       // -tcsc and -acsc clear each other, so the last one given holds. Rule 7 depends on acsc
       // when it sets kvn_opt_timing_csc.
       kvn_opts.acsc = false;
       set_transform_csc();
     }},
    {"acsc", option_kind::flag,
     [](option_scan &) {
       kvn_opts.acsc = true;
       kvn_opts.tcsc = false;
       set_transform_csc();
     }},
    {"trcsc", option_kind::flag,
     [](option_scan &) {
       kvn_opts.trcsc = true;
       set_transform_csc();
     }},
    {"icsc", option_kind::integer,
     [](option_scan &scan) {
       kvn_opts.csc = int_or(scan, 0);
       kvn_opts.icsc = true;
       set_transform_csc();
     }},
    {"keepinternal", option_kind::flag, [](option_scan &) { kvn_opts.keepinternal = true; }},
    {"cg", option_kind::flag, [](option_scan &) { kvn_opts.cg = true; }},
    {"gc", option_kind::flag, [](option_scan &) { kvn_opts.gc = true; }},
    {"gcm", option_kind::flag,
     [](option_scan &) {
       kvn_opts.gcm = true;
       kvn_opts.gc = true;
     }},
    {"gcmodel", option_kind::text, [](option_scan &scan) { parse_gc_model(scan.text); }},
    {"mc", option_kind::flag, [](option_scan &) { kvn_opts.mc = true; }},
    {"io", option_kind::flag, [](option_scan &) { kvn_opts.io = true; }},
    {"nosi", option_kind::flag, [](option_scan &) { kvn_opts.nosi = true; }},
    {"ncsc", option_kind::integer, [](option_scan &scan) { kvn_opts.ncsc = int_or(scan, 1); }},
    {"tm", option_kind::integer,
     [](option_scan &scan) {
       // -tm3 gives depth 3 and the bare name 2. tm_on is the switch the rules test and clear; tm
       // only carries the depth.
       kvn_opts.tm = int_or(scan, 2);
       kvn_opts.tm_on = true;
       kvn_opt_decompose = 1;
     }},
    {"stm", option_kind::flag,
     [](option_scan &) {
       kvn_opts.stm = true;
       kvn_opts.tm_on = true;
       kvn_opts.tm = 2;
       kvn_opt_decompose = 1;
     }},
    {"tm_ratio", option_kind::real,
     [](option_scan &scan) {
       // The scanner accepts no minus sign, so a negative value can only be the bare name, which
       // means 1.0. -tm_ratio.5 stores 0.5 and -tm_ratio1.5 ends the run.
       float ratio = scan.real_value < 0 ? 1.0f : scan.real_value;
       if (ratio > 1.0f) kvn_fatal("value for tm_ratio must not be greater than 1.0");
       kvn_opts.tm_ratio = ratio;
     }},
    {"nmap", option_kind::integer, [](option_scan &scan) { kvn_opts.nmap = int_or(scan, 1); }},
    {"eqn", option_kind::text,
     [](option_scan &scan) {
       kvn_opts.eqn = true;
       kvn_opts.eqn_name = scan.text;
       count_stdout(scan);
     }},
    {"blif", option_kind::text,
     [](option_scan &scan) {
       kvn_opts.blif = true;
       kvn_opts.blif_name = scan.text;
       count_stdout(scan);
     }},
    {"vl", option_kind::text,
     [](option_scan &scan) {
       kvn_opts.vl = true;
       kvn_opts.vl_name = scan.text;
       count_stdout(scan);
     }},
    {"rst0", option_kind::flag,
     [](option_scan &) {
       kvn_opts.rst = true;
       kvn_opts.rst_level = 0;
     }},
    {"rst1", option_kind::flag,
     [](option_scan &) {
       kvn_opts.rst = true;
       kvn_opts.rst_level = 1;
     }},
    {"lib", option_kind::text,
     [](option_scan &scan) {
       // The list needs a copy of its own, since kvn_options_reset frees every item and scan.text
       // goes away with the argument. Repeated -lib options add files in order.
       lsNewEnd(kvn_opts.lib_files, util_strsav(scan.text.c_str()), LS_NH);
       kvn_opts.lib = true;
       kvn_opt_decompose = 1;
       if (scan.text == "-") scan.counts->from_stdin++;
     }},
    {"selckt", option_kind::flag, [](option_scan &) { kvn_opts.selckt = true; }},
    {"nolatch", option_kind::flag,
     [](option_scan &) {
       kvn_opts.latch_text.clear();
       // -latch and -nolatch share this switch and the text, so the later one wins. Both count as
       // a latch choice for rules 9 and 11.
       kvn_opts.latch = true;
       kvn_opt_decompose = 1;
     }},
    {"latch", option_kind::text,
     [](option_scan &scan) {
       kvn_opts.latch_text = scan.text;
       kvn_opts.latch = true;
       kvn_opt_decompose = 1;
     }},
    {"lit", option_kind::integer,
     [](option_scan &scan) {
       kvn_opts.lit = gate_limit(int_or(scan, 2), ">>> ERROR: Number of literals must be greater than 1\n");
       kvn_opt_decompose = 1;
     }},
    {"lut", option_kind::integer,
     [](option_scan &scan) {
       kvn_opts.lut = gate_limit(int_or(scan, 4), ">>> ERROR: Support for LUTs must be greater than 1\n");
     }},
    {"topt", option_kind::flag, [](option_scan &) { kvn_opts.topt = true; }},
    {"atopt", option_kind::flag,
     [](option_scan &) {
       kvn_opts.atopt = true;
       kvn_opts.topt = true;
     }},
    {"avg", option_kind::flag, [](option_scan &) { kvn_opts.avg = true; }},
    {"cgd", option_kind::integer, [](option_scan &scan) { kvn_opts.cgd = int_or(scan, 999999); }},
    {"algd", option_kind::integer, [](option_scan &scan) { kvn_opts.algd = int_or(scan, 999999); }},
    {"mcd", option_kind::integer, [](option_scan &scan) { kvn_opts.mcd = int_or(scan, 999999); }},
    {"boold", option_kind::integer, [](option_scan &scan) { kvn_opts.boold = int_or(scan, 999999); }},
    {"ed", option_kind::flag, [](option_scan &) { kvn_opts.ed = true; }},
    {"s", option_kind::integer,
     [](option_scan &scan) {
       // The stored value is one less than the written one: -s5 gives 4 and the bare name
       // 99999998. Depth 0 is refused, as it would become -1.
       int depth = int_or(scan, kNoLimit);
       if (depth == 0) kvn_fatal("Incorrect search depth");
       kvn_opts.s = depth - 1;
     }},
    {"rc", option_kind::integer, [](option_scan &scan) { kvn_opts.rc = int_or(scan, kNoLimit); }},
    {"cl", option_kind::integer, [](option_scan &scan) { kvn_opts.cl = int_or(scan, kNoLimit); }},
    {"nice_csc", option_kind::flag,
     [](option_scan &) {
       kvn_opts.nice_csc = true;
       kvn_opt_csc = 1;
     }},
    {"fr", option_kind::integer,
     [](option_scan &scan) {
       int width = int_or(scan, 999999999);
       kvn_opts.fr = width == 0 ? 1 : width;
     }},
    {"cw", option_kind::real,
     [](option_scan &scan) {
       // Bare -cw means 0.0, which differs from the default of 0.3 that holds without the option.
       // Values above 1.0 are refused.
       float window = scan.real_value < 0 ? 0.0f : scan.real_value;
       if (window > 1.0f) kvn_fatal("-cw wrong window");
       kvn_opts.cw = window;
     }},
    {"redfr", option_kind::integer,
     [](option_scan &scan) {
       int width = int_or(scan, 999999999);
       kvn_opts.redfr = width == 0 ? 1 : width;
     }},
    {"trflat", option_kind::integer,
     [](option_scan &scan) {
       // The bare name and an explicit 0 both end as -1; other numbers are stored as written.
       int limit = int_or(scan, -1);
       kvn_opts.trflat = limit == 0 ? -1 : limit;
     }},
    {"boolmin", option_kind::integer,
     [](option_scan &scan) {
       // The bare name arrives as -1 and is refused here along with numbers above 4, so this
       // option needs its digit, as in -boolmin2.
       if (scan.int_value < 0 || scan.int_value > 4) kvn_fatal("unknown type of boolean minimization");
       kvn_opts.boolmin = scan.int_value;
     }},
    {"noreord", option_kind::flag, [](option_scan &) { kvn_opts.noreord = true; }},
    {"reord", option_kind::integer,
     [](option_scan &scan) {
       // Refuses both 0 and the bare name, which arrives as -1.
       if (scan.int_value <= 0) kvn_fatal("wrong value for reordering frequency");
       kvn_opts.reord = scan.int_value;
     }},
    {"notog", option_kind::flag, [](option_scan &) { kvn_opts.notog = true; }},
    {"codegen", option_kind::text,
     [](option_scan &scan) {
       kvn_opts.codegen = true;
       kvn_opts.codegen_name = scan.text;
       // The implied values are set at once, while a clash with -sat is left to rule 4, so the
       // order of the two options does not matter.
       kvn_opts.all = true;
       kvn_opts.min = true;
       kvn_opts.sm = true;
       count_stdout(scan);
     }},
    {"ver", option_kind::flag, [](option_scan &) { kvn_opts.ver = true; }},
};

// Offers the current argument to the row's scanner; true when it matched.
bool scan_row(const option_row &row, option_scan &scan) {
  // A scanner that does not match leaves the index and the value alone, so one scan can be offered
  // to row after row. Names that begin alike are kept apart by the scanners: "-dead" fails row "d"
  // because "e" is no digit.
  switch (row.kind) {
    case option_kind::flag:
      return opt_flag(scan.argc, scan.argv, &scan.index, row.name) != 0;
    case option_kind::integer:
      return opt_int(scan.argc, scan.argv, &scan.index, row.name, &scan.int_value) != 0;
    case option_kind::real:
      return opt_float(scan.argc, scan.argv, &scan.index, row.name, &scan.real_value) != 0;
    case option_kind::text:
      return opt_string(scan.argc, scan.argv, &scan.index, row.name, &scan.text) != 0;
  }
  return false;
}

// Warnings of the rules go directly to standard error.
void say(const char *text) { std::fputs(text, stderr); }

void free_list_text(lsGeneric text) { FREE(text); }

}  // namespace

// Brings all option state back to its defaults, so parsing can be repeated in one process. The old
// lists must be destroyed before the assignment below, which overwrites their pointers; on the
// first call both are null and nothing is destroyed.
void kvn_options_reset(const char *prog_name) {
  // Both lists own their texts.
  if (kvn_opts.hide != nullptr) lsDestroy(kvn_opts.hide, free_list_text);
  if (kvn_opts.lib_files != nullptr) lsDestroy(kvn_opts.lib_files, free_list_text);
  kvn_opts = kvn_options();
  kvn_opts.hide = lsCreate();
  kvn_opts.lib_files = lsCreate();
  kvn_opt_transform = 0;
  kvn_opt_synthesis = 0;
  kvn_opt_csc = 0;
  kvn_opt_decompose = 0;
  kvn_opt_timing_csc = 0;
  // Only the pointer is kept, so the name must live as long as kvn_prog_name is read; argv[0]
  // does.
  kvn_prog_name = prog_name;
}

kvn_stream_counts kvn_scan_options(int argc, char **argv) {
  kvn_stream_counts counts;
  // Index 0 means that nothing is left, as in the scanners, so a command line without arguments
  // skips the loop.
  int index = argc < 2 ? 0 : 1;
  while (index != 0) {
    const char *arg = argv[index];
    // An argument without a dash is the input file. A lone "-" does not come this way: it goes to
    // the table, matches no row and is refused.
    if (arg[0] != '-') {
      if (kvn_opts.input_given) kvn_fatal("more than one input file specified");
      kvn_opts.input_file = arg;
      kvn_opts.input_given = true;
      // A named input file replaces standard input as the source, which leaves it free for "-lib
      // -".
      counts.from_stdin--;
      index = index + 1 >= argc ? 0 : index + 1;
      continue;
    }
    // Built anew for each argument, so no value from an earlier option can reach this row's
    // action.
    option_scan scan{argc, argv, arg, index, 0, 0.0f, std::string(), &counts};
    const option_row *matched = nullptr;
    for (const option_row &row : kOptionTable) {
      if (scan_row(row, scan)) {
        matched = &row;
        break;
      }
    }
    if (matched == nullptr) kvn_fatal("%s unrecognized flag", arg);
    matched->act(scan);
    // The scanner has already stepped over the option and its text value, if any; 0 ends the loop.
    index = scan.index;
  }
  return counts;
}

// Settles clashes by rules that build on each other: rule 7 may choose complex gates, rule 8 asks
// for decomposition only without them, and rules 9 and 10 may drop -mc, -lib or -latch before
// rules 11 and 12 look at them. Moving a rule can change both the result and the warnings.
void kvn_option_rules_first(const kvn_stream_counts &counts) {
  kvn_options &o = kvn_opts;
  // 1, 2: the standard streams.
  if (counts.to_stdout > 1) kvn_fatal("More than one file redirected to standard output");
  if (counts.from_stdin > 1) kvn_fatal("More than one file redirected to standard input");
  // 3: interactive gate selection needs the log.
  if (o.selckt && !o.log) {
    say("Warning: A logfile is required to select the gates of the circuit.\n");
    say("No selection allowed.\n");
    o.selckt = false;
  }
  // 4: -codegen wants an irredundant net.
  if (o.codegen && o.sat) {
    say("Warning: flag -sat overriden by -codegen (the final PN will be irredundant)\n");
    o.sat = false;
  }
  // 5
  if (o.acm && o.p) {
    say("Warning: flag -p overriden by -acm (a non-pure PN can be generated)\n");
    o.p = false;
  }
  // 6: a netlist asks for logic synthesis.
  if (o.eqn || o.blif || o.vl || o.ver) {
    // Set before rule 8, which reads the synthesis flag, and before the second pass, where the
    // transformation flag affects hide, keep and the phase.
    kvn_opt_synthesis = 1;
    kvn_opt_transform = 1;
    kvn_opt_csc = 1;
  }
  // 7: timing optimisation.
  kvn_opt_timing_csc = o.topt && !o.acsc ? 1 : 0;
  if (o.topt) {
    // Mapping is not turned off here: with cg set, rule 10 clears tm_on.
    if (o.tm_on) {
      say("Warning: no technology mapping supported with timing optimization.\n");
      say("Generating complex gates instead.\n");
      o.cg = true;
    } else if (!o.cg && !o.gc) {
      o.cg = true;
    }
    if (o.noise) {
      say("Warning: no noise analysis/optimization supported with timing optimization.\n");
      // The modes go with the switch, so that neither redn1 nor redn2 stays set while noise is
      // off.
      o.noise = false;
      o.redn1 = false;
      o.redn2 = false;
    }
  }
  // 8
  if (kvn_opt_synthesis && !o.cg) kvn_opt_decompose = 1;
  // 9: generalized C elements.
  if (o.gc) {
    if (o.mc) {
      say("Warning: option -mc ignored (gC elements will be generated)\n");
      o.mc = false;
    }
    if (o.tm_on) {
      say("Warning: option -tm ignored (gC elements will be generated)\n");
      o.tm_on = false;
    }
    // Done without a warning, also when -boold was given.
    o.boold = 0;
    if (o.latch) say("Warning: flag -latch overriden by -gc\n");
    if (o.lib) say("Warning: No library read for synthesis with gC elements.\n");
    o.lib = false;
    o.latch = false;
  }
  // 10: complex gates.
  if (o.cg) {
    o.lib = false;
    // Reached through options that ask for decomposition themselves, such as -lit, -lib or -tm.
    // With "-cg -eqn x" the flag is still 0, as rule 8 skips complex gates, and no warning
    // appears.
    if (kvn_opt_decompose) {
      say("Warning: option -cg does not allow logic decomposition and tech. mapping\n");
      o.stm = false;
      o.tm_on = false;
      kvn_opt_decompose = 0;
    }
    if (o.mc) {
      say("Warning: option -cg does not calculate monotonic covers (-mc ignored)\n");
      o.mc = false;
    }
    if (o.gc) {
      say("Warning: option -cg does not map onto gC elements (-gc ignored)\n");
      o.gc = false;
    }
  }
  // 11
  if (o.latch && o.lib) {
    say("Warning: flag -latch overriden by -lib\n");
    o.latch = false;
  }
  // 12: monotonic covers.
  if (o.mc) {
    // A lit below the limit means that -lit was given; putting it back to kNoLimit takes the
    // request away.
    if (o.lit < kNoLimit) {
      say("Warning: flag -mc overrides -lit\n");
      say("         logic decomposition will not be done\n");
      o.lit = kNoLimit;
    }
    if (o.tm_on) {
      say("Warning: flag -mc overrides -tm\n");
      say("         tech. mapping will not be done\n");
      o.stm = false;
      o.tm_on = false;
    }
  }
}

// Needs the first rules done, because they decide which of gc, cg, lib, latch, stm and mc survive.
// Exactly one source is used, and the internal one for -stm and -mc goes before files given with
// -lib.
void kvn_option_library() {
  const kvn_options &o = kvn_opts;
  gatelib_new(kvn_bdd_mgr, kvn_bdd_aux_vars);
  // Null tells the library code that no latch choice is in force, either because none was given or
  // because a rule dropped it.
  const char *latch_text = o.latch ? o.latch_text.c_str() : nullptr;
  if (o.gc || o.cg) {
    gatelib_use_internal_gc();
  } else if (kvn_opt_decompose) {
    if (o.stm || o.mc)
      kvn_create_internal_library(latch_text);
    else if (o.lib)
      gatelib_read_files(o.lib_files);
    else
      gatelib_read_default(latch_text);
  }
}

// Applies the implications and defaults that remain after the library is chosen. Its rules also
// depend on their order: -opt comes after -sat to override it, and -redc joins the transformations
// only after the hide list is settled.
void kvn_option_rules_last() {
  kvn_options &o = kvn_opts;
  // 14 to 16: net classes and the irredundancy.
  if (o.fc) o.uc = true;
  if (o.sat) {
    o.min = true;
    o.all = true;
  }
  if (o.opt) {
    // With both -sat and -opt the irredundancy step is on again, but the min set just above stays.
    o.sat = false;
    o.rc = kNoLimit;
    o.s = kNoLimit;
    o.all = true;
  }
  // 17
  if (o.tog && o.untog) kvn_fatal("-tog and -untog are incompatible flags");
  // 18, before -redc joins the transformations.
  if (kvn_opt_transform) lsNewEnd(o.hide, util_strsav(".dummy"), LS_NH);
  // 19 to 21
  if (o.redc) kvn_opt_transform = 1;
  // An explicit -keep stands; otherwise the value follows the transformation flag, now including
  // -redc.
  if (!o.keep) o.keep = kvn_opt_transform != 0;
  if (kvn_opt_transform && !o.phase_given) {
    // A transformation needs a phase choice, and -2ph is the default when neither -2ph nor -4ph
    // was given.
    o.ph2 = true;
    o.phase_given = true;
  }
  // 22: timing optimisation.
  if (o.topt) {
    // Overwrites values given with -nmap and -lit without a warning.
    o.tm_on = false;
    o.nmap = 0;
    o.lit = kNoLimit;
    if (kvn_opt_decompose && !o.gc)
      say("Warning: neither decomposition nor tech. map. done when timing optimization is required.\n");
    if (o.io) {
      say("Warning: preservation of I/O interface incompatible with timing optimizations (ignored)\n");
      o.io = false;
    }
  }
  // The reordering switch of the BDD set-up: on unless -noreord.
  o.reorder_on = !o.noreord;
}

// The four steps must run in this order: the reset creates the lists the scan appends to, the
// first rules need the stream counts and values of the whole command line, and the library choice
// reads the outcome of those rules.
void kvn_parse_options(int argc, char **argv) {
  kvn_options_reset(argv[0]);
  kvn_stream_counts counts = kvn_scan_options(argc, argv);
  kvn_option_rules_first(counts);
  kvn_option_library();
  kvn_option_rules_last();
}
