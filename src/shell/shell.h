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
// kvn_log_file, kvn_prog_name, kvn_cpu_stamps, kvn_options (struct and
// the global `kvn_opts`), the derived flags kvn_opt_*.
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

// ---------------------------------------------------------------- options

// The option values of the main personality, one field per option, set by
// kvn_parse_options. Defaults here are the values before any option is read.
struct kvn_options {
  int debug = 0;              // -d
  bool sis = false;           // -sis: SIS-style labels (toggles print "~")
  bool ph2 = false;           // -2ph
  bool ph4 = false;           // -4ph
  bool acm = false;           // -acm
  std::string acm_name;       // -acm value
  bool keep = false;          // -keep
  bool dead = false;          // -dead
  bool noreord = false;       // -noreord
  int reord = 30;             // -reord
  int trflat = 0;             // -trflat
  bool notog = false;         // -notog
  bool log = true;            // log on (-nolog clears)
  std::string log_name = "kolvane.log";  // -log ("-": standard output)
  bool log_stdout = false;    // -log -
  std::string input_file;     // the one input file; empty: standard input
  bool redc = false;          // -redc (also set by -redz)
  bool redn1 = false;         // -redn1
  bool redn2 = false;         // -redn2
  bool noise = false;         // -noise (also set by -redn1, -redn2)
};
extern kvn_options kvn_opts;

// Derived flags set by the option parser.
extern int kvn_opt_transform;
extern int kvn_opt_synthesis;
extern int kvn_opt_csc;
extern int kvn_opt_decompose;
extern int kvn_opt_timing_csc;
