// The program shell's public face for every package: the one voice on
// standard error (fatal and internal errors, warnings, notes, progress
// lines), the openers of output files, the CPU-time, date, host and version
// texts, the option scanners shared by the personalities, and the option
// values of the main personality left by its parser.
//
// Exports: kvn_fatal, kvn_fatal_prefix, kvn_internal_error, kvn_warning,
// kvn_note, kvn_log, kvn_log_nonl, kvn_open_write, kvn_open_append,
// kvn_close_output, format_cpu_time, format_date_text, kvn_date_text,
// kvn_host_name, kvn_version_text, format_version_text, kvn_notice_text,
// kvn_log_file, kvn_prog_name, kvn_cpu_stamps, opt_flag, opt_int, opt_float,
// opt_string, opt_add_list, kvn_usage, kvn_options (struct and the global
// `kvn_opts`), kvn_stream_name, the derived flags kvn_opt_*.
#pragma once

#include <cstdio>
#include <ctime>
#include <string>

#include "kit/kit.h"

// ---------------------------------------------------------------- messages

#define KVN_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))

// "*** FATAL ERROR: " + message + "\n" on standard error, exit status 1.
[[noreturn]] void kvn_fatal(const char *format, ...) KVN_PRINTF(1, 2);
// Prints "*** FATAL ERROR: " only; the caller prints the rest and exits 1.
void kvn_fatal_prefix();
// "*** INTERNAL ERROR: " + message + "\n" on standard error, exit status 1.
[[noreturn]] void kvn_internal_error(const char *format, ...) KVN_PRINTF(1, 2);
// "Warning: " + message + "\n" on standard error.
void kvn_warning(const char *format, ...) KVN_PRINTF(1, 2);
// "- " + message + "\n" on standard error.
void kvn_note(const char *format, ...) KVN_PRINTF(1, 2);
// Progress line: only when the debug level is at least `level`, prints
// "|> ", two blanks per level (none for level <= 0), the message and "\n".
void kvn_log(int level, const char *format, ...) KVN_PRINTF(2, 3);
// As kvn_log without the final newline.
void kvn_log_nonl(int level, const char *format, ...) KVN_PRINTF(2, 3);

// ---------------------------------------------------------------- files

// The log stream while the log is on, null otherwise.
extern FILE *kvn_log_file;
// The invocation name (argv[0] as given).
extern const char *kvn_prog_name;

// Opens `name` for writing (created or truncated); a null name gives standard
// output. Returns null when the file cannot be opened; never ends the run.
FILE *kvn_open_write(const char *name);
// The same for appending.
FILE *kvn_open_append(const char *name);
// Ends writing to a stream from kvn_open_write/kvn_open_append: standard
// output and standard error are flushed, never closed; other streams are
// closed. A write error (a full disk, say) ends the run with the fatal
// "writing %s" and `what` (the file's name or "standard output").
void kvn_close_output(FILE *stream, const char *what);

// ---------------------------------------------------------------- texts

// "%ld.%02ld" of whole seconds and hundredths, both truncated.
std::string format_cpu_time(long millis);
// "%d-%3s-%02d at %d:%02d %s" of a broken-down time, 12-hour clock.
std::string format_date_text(const struct tm &when);
// The current date as above; the C library's fixed-form text when it cannot
// be taken apart.
std::string kvn_date_text();
// The host name, or "<unknown>" when it cannot be read in 19 bytes.
std::string kvn_host_name();
// "5.2 (compiled D)" with D the build date reformatted like the date text,
// or unchanged when it cannot be taken apart.
std::string format_version_text(const char *build_date);
std::string kvn_version_text();
// The maker's one-line notice printed by -copyright.
const char *kvn_notice_text();

// ---------------------------------------------------------------- stamps

// Processor-time stamps in milliseconds, taken by the main driver at the end
// of each phase (phases that do not run keep 0).
struct kvn_stamps {
  long trav = 0, init = 0, min = 0, enc = 0, csc = 0, map = 0, regs = 0, irred = 0, total = 0;
};
extern kvn_stamps kvn_cpu_stamps;

// ---------------------------------------------------------------- option scanners

// The scanners take the argument count and vector, a pointer to the argument
// index (the position of the argument under examination; the caller has seen
// that it begins with "-") and the option name without its dash. On a match
// they store the value, move the index past what they consumed (0 when
// nothing remains) and return 1; otherwise they change nothing and return 0.

// Matches when the argument is exactly "-name".
int opt_flag(int argc, char **argv, int *index, const char *name);
// Matches "-name" (value -1) or "-name" directly followed by a decimal digit
// with the rest one whole decimal number (values beyond the int range become
// INT_MAX): -d5 gives 5; -d5x, -dx and -d-3 do not match.
int opt_int(int argc, char **argv, int *index, const char *name, int *value);
// Matches "-name" (value -1.0) or "-name" directly followed by a digit or "."
// with the rest one whole number (converted as a C double, stored as a float):
// -cw.5 gives 0.5; -cw0.25x and -cw. do not match.
int opt_float(int argc, char **argv, int *index, const char *name, float *value);
// Matches when the argument is exactly "-name"; the value is a copy of the
// next argument. A missing value, or a next argument that begins with "-"
// and is longer than that one character, ends the run with the fatal
// "expected string for option -%s"; the value "-" alone is accepted.
int opt_string(int argc, char **argv, int *index, const char *name, std::string *value);
// Cuts `text` at every "," and appends a copy of each piece (ALLOC) in order
// at the end of `list` (empty pieces too). The list owns the copies: they go
// with FREE when it is destroyed.
void opt_add_list(lsList list, const char *text);

// The usage text of the main personality on standard error; the first line
// carries `prog_name` as given.
void kvn_usage(const char *prog_name);

// ---------------------------------------------------------------- options

// The option values of the main personality, one field per option, set by
// kvn_parse_options (src/shell/app.h). Defaults here are the values before
// any option is read; the parser resets to them first.
//
// Stream names (o_name, eqn_name, blif_name, vl_name, codegen_name) hold the
// value as written; "-" means standard output: pass them through
// kvn_stream_name to kvn_open_write. The log keeps its own pair (log_name,
// log_stdout). The two lists are kit lists of `char *` (items point into
// copies owned by the list; never free them): `hide` is handed as it is to
// the hiding step, `lib_files` to the genlib reader. Both are null until the
// parser creates them.
struct kvn_options {
  // General
  int debug = 0;              // -d (bare: 1)
  bool o = false;             // -o given (any value, "-" too)
  std::string o_name = "-";   // -o value: net output file; "-": standard output
  bool log = true;            // log on (-log sets, -nolog clears)
  std::string log_name = "kolvane.log";  // -log value
  bool log_stdout = false;    // -log - : the log goes to standard output
  std::string err_name;       // -err value (standard error was reopened onto it)
  bool no = false;            // -no: no net output
  bool ip = false;            // -ip: implicit places shown
  bool dead = false;          // -dead: deadlock check off
  bool sis = false;           // -sis: SIS-style labels (toggles print "~")
  std::string input_file;     // the one input file; see input_given
  bool input_given = false;   // an input file was named (else standard input)

  // Petri net synthesis
  bool all = false;           // -all (also set by -acm, -sm, -codegen, -sat, -opt)
  bool sat = false;           // -sat: irredundancy step off (-codegen, -opt switch it back on)
  bool min = false;           // -min (also set by -codegen, -sat)
  bool opt = false;           // -opt
  lsList hide = nullptr;      // -hide names, in order (".dummy" appended under a transformation)
  bool bisim = false;         // -bisim
  bool mints = false;         // -mints
  bool acm = false;           // -acm switch
  std::string acm_name;       // -acm value
  bool noec = false;          // -noec
  bool keep = false;          // -keep (rule: takes kvn_opt_transform when not given)
  bool p = false;             // -p: pure net
  bool check = false;         // -check
  bool uc = false;            // -uc (also set by -euc and by -fc/-efc)
  bool fc = false;            // -fc (also set by -efc)
  bool extended = false;      // the extended flag of -euc and -efc
  bool er = false;            // -er
  bool sm = false;            // -sm (also set by -codegen)

  // STG transformations
  bool tog = false;           // -tog
  bool untog = false;         // -untog
  bool ph2 = false;           // -2ph (set by the parser for transformations without -4ph)
  bool ph4 = false;           // -4ph
  bool phase_given = false;   // -2ph or -4ph given (or -2ph set by the parser)
  bool redc = false;          // -redc (also set by -redz)
  bool redz = false;          // -redz
  bool redn1 = false;         // -redn1: noise reduction mode 1 (clears -redn2)
  bool redn2 = false;         // -redn2: noise reduction mode 2 (clears -redn1)
  bool noise = false;         // -noise (also set by -redn1, -redn2)

  // Synthesis of asynchronous circuits
  int csc = 0;                // -csc / -icsc: CSC block bound (bare: 0)
  bool tcsc = false;          // -tcsc (clears -acsc)
  bool acsc = false;          // -acsc (clears -tcsc)
  bool trcsc = false;         // -trcsc
  bool icsc = false;          // -icsc given
  bool keepinternal = false;  // -keepinternal
  bool cg = false;            // -cg: complex gates
  bool gc = false;            // -gc (also set by -gcm)
  bool gcm = false;           // -gcm
  double gcmodel[5] = {2.5, 1.5, 0.25, 1.0, 3.0};  // -gcmodel a:b:c:d:e
  bool mc = false;            // -mc
  bool io = false;            // -io
  bool nosi = false;          // -nosi
  int ncsc = 100;             // -ncsc (bare: 1)
  int tm = 0;                 // -tm: mapping search depth (bare: 2; -stm: 2)
  bool tm_on = false;         // technology mapping on (-tm, -stm)
  bool stm = false;           // -stm
  float tm_ratio = 0.0f;      // -tm_ratio (bare: 1.0)
  int nmap = 100;             // -nmap (bare: 1)
  bool eqn = false;           // -eqn switch
  std::string eqn_name;       // -eqn value ("-": standard output)
  bool blif = false;          // -blif switch
  std::string blif_name;      // -blif value
  bool vl = false;            // -vl switch
  std::string vl_name;        // -vl value
  bool rst = false;           // reset pin on (-rst0, -rst1)
  int rst_level = 0;          // its active level
  bool lib = false;           // library given (-lib)
  lsList lib_files = nullptr; // -lib file names, in order ("-": standard input)
  bool selckt = false;        // -selckt
  bool latch = false;         // latch given (-latch, -nolatch)
  std::string latch_text;     // -latch value (-nolatch: empty)
  int lit = 99999999;         // -lit (bare: 2)
  int lut = 99999999;         // -lut (bare: 4)
  bool topt = false;          // -topt (also set by -atopt)
  bool atopt = false;         // -atopt
  bool avg = false;           // -avg: average case (default worst case)
  int cgd = 3;                // -cgd (bare: 999999)
  int algd = 30;              // -algd (bare: 999999)
  int mcd = 4;                // -mcd (bare: 999999)
  int boold = 3;              // -boold (bare: 999999)
  bool ed = false;            // -ed
  bool ver = false;           // -ver

  // Advanced
  int s = 2;                  // -s: label-splitting depth less 1 (bare: 99999998)
  int rc = 40;                // -rc (bare: 99999999)
  int cl = 31;                // -cl (bare: 99999999)
  bool nice_csc = false;      // -nice_csc
  int fr = 1;                 // -fr (0 becomes 1; bare: 999999999)
  float cw = 0.3f;            // -cw (bare: 0.0)
  int redfr = 3;              // -redfr (0 becomes 1; bare: 999999999)
  int trflat = 2000;          // -trflat (0 and bare: -1)
  int boolmin = 2;            // -boolmin (0..4)
  bool noreord = false;       // -noreord: dynamic reordering off
  bool reorder_on = false;    // the reordering switch: off until the main parser turns it on (not with -noreord)
  int reord = 30;             // -reord: reordering frequency
  bool notog = false;         // -notog: no toggle changes in transition relations
  bool codegen = false;       // code generation on (-codegen)
  std::string codegen_name;   // -codegen value ("-": standard output)

  // Fixed by the parser, no option changes them.
  int capacity_check = 1;     // the traversal's capacity check
  int csc_search = 1;         // the further setting of the CSC search
};
extern kvn_options kvn_opts;

// The name to give kvn_open_write for a stream option value: null (standard
// output) for "-", else the value.
const char *kvn_stream_name(const std::string &value);

// Derived flags set by the option parser.
extern int kvn_opt_transform;
extern int kvn_opt_synthesis;
extern int kvn_opt_csc;
extern int kvn_opt_decompose;
extern int kvn_opt_timing_csc;
