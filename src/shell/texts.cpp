// Output files and the short texts of file headers: CPU time, date, host
// name and version.
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "shell/shell.h"

#ifndef KOLVANE_BUILD_DATE
#define KOLVANE_BUILD_DATE "unknown"
#endif

FILE *kvn_log_file = nullptr;
const char *kvn_prog_name = "kolvane";
kvn_stamps kvn_cpu_stamps;

FILE *kvn_open_write(const char *name) { return name == nullptr ? stdout : std::fopen(name, "w"); }

FILE *kvn_open_append(const char *name) { return name == nullptr ? stdout : std::fopen(name, "a"); }

// A null stream is accepted and does nothing. Standard output and standard error are flushed but
// stay open for later writers, while other streams are closed here and must not be used
// afterwards.
void kvn_close_output(FILE *stream, const char *what) {
  if (stream == nullptr) return;
  bool failed;
  if (stream == stdout || stream == stderr) {
    failed = std::fflush(stream) != 0 || std::ferror(stream) != 0;
  } else {
    failed = std::ferror(stream) != 0;
    // The error flag is read before this, because the stream is gone after fclose. The call stands
    // first in the condition so that the file is closed even when an earlier write had already
    // failed.
    failed = std::fclose(stream) != 0 || failed;
  }
  if (failed) kvn_fatal("writing %s", what);
}

std::string format_cpu_time(long millis) {
  char text[40];
  // Hundredths are cut, not rounded: 12345 ms gives 12 and 345 / 10 = 34, so "12.34".
  std::snprintf(text, sizeof text, "%ld.%02ld", millis / 1000, (millis % 1000) / 10);
  return text;
}

static const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

static std::string format_date_fields(int day, const char *month, int year, int hour, int minute) {
  const char *half = hour < 12 ? "AM" : "PM";
  // Hour 0 becomes 12 AM, 12 stays 12 PM and 13 becomes 1 PM.
  int clock = hour % 12 == 0 ? 12 : hour % 12;
  char text[64];
  std::snprintf(text, sizeof text, "%d-%.3s-%02d at %d:%02d %s", day, month, year % 100, clock, minute, half);
  return text;
}

std::string format_date_text(const struct tm &when) {
  // A month outside 0 to 11 falls back to the first entry, which keeps the index inside kMonths.
  int month = when.tm_mon >= 0 && when.tm_mon < 12 ? when.tm_mon : 0;
  return format_date_fields(when.tm_mday, kMonths[month], when.tm_year + 1900, when.tm_hour, when.tm_min);
}

std::string kvn_date_text() {
  time_t now = std::time(nullptr);
  const char *fixed = std::ctime(&now);
  if (fixed == nullptr) return std::string();
  char weekday[16], month[16];
  int day, hour, minute, second, year;
  // All seven fields must be read before any is used; otherwise the text of ctime is returned
  // unchanged.
  if (std::sscanf(fixed, "%15s %15s %2d %2d:%2d:%2d %4d", weekday, month, &day, &hour, &minute, &second, &year) == 7)
    return format_date_fields(day, month, year, hour, minute);
  return fixed;
}

std::string kvn_host_name() {
  char name[19];
  std::memset(name, 0, sizeof name);
  // The buffer starts zeroed, so a last byte that is still zero shows that the name fitted. Names
  // of more than 18 characters give "<unknown>" instead of a cut name.
  if (gethostname(name, sizeof name) != 0 || name[sizeof name - 1] != '\0')
    return "<unknown>";
  return name;
}

std::string format_version_text(const char *build_date) {
  char weekday[16], month[16], zone[32];
  int day, hour, minute, second, year;
  std::string date = build_date;
  // This layout has a time zone before the year, unlike that of ctime. A text that does not give
  // all eight fields is shown as it stands, so "unknown" yields "5.2 (compiled unknown)".
  if (std::sscanf(build_date, "%15s %15s %2d %2d:%2d:%2d %31s %4d", weekday, month, &day, &hour, &minute, &second,
                  zone, &year) == 8)
    date = format_date_fields(day, month, year, hour, minute);
  return std::string("5.2 (compiled ") + date + ")";
}

std::string kvn_version_text() { return format_version_text(KOLVANE_BUILD_DATE); }

const char *kvn_notice_text() { return "kolvane: synthesis of asynchronous circuits and Petri nets from STGs."; }
