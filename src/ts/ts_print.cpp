// Event printers: the one written form of an event of the transition
// system (signal name, sign, and "/n" for an instance index that is not 0),
// to a stream or into a string, and the annotated form of the reports.
//
// Exports: ts_print_event, ts_format_event, print_event_annotated.
#include <cstdio>
#include <string>

#include "shell/shell.h"
#include "ts/ts_int.h"

namespace {

// The sign text in the style asked for by -sis (a toggle prints "~" only
// then; an event without sign prints nothing).
const char *event_sign(const ts_event &event) { return sign_transition(event.type, kvn_opts.sis ? 1 : 0); }

}  // namespace

void ts_print_event(FILE *stream, ts *system, int e) {
  const ts_event &event = system->events[e];
  std::fprintf(stream, "%s%s", event.signal->name, event_sign(event));
  if (event.index != 0) std::fprintf(stream, "/%d", event.index);
}

int ts_format_event(std::string &buffer, ts *system, int e) {
  const ts_event &event = system->events[e];
  buffer = event.signal->name;
  buffer += event_sign(event);
  if (event.index != 0) buffer += "/" + std::to_string(event.index);
  return static_cast<int>(buffer.size());
}

void print_event_annotated(FILE *stream, ts *system, int e) {
  const ts_event &event = system->events[e];
  print_label_annotated(stream, event.signal->name, event.type, event.annotations);
}
