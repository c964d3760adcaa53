// Event printers: name, sign in the -sis style, "/n" for an instance index,
// and the annotated form of the reports.
#include <cstdio>
#include <string>
#include <vector>

#include "ts_system_fixture.h"

namespace {

// Checks the text of the event printers against literal strings. Most tests wrap one hand-built
// event in a one-event system, so no net has to be read, and capture what the printer writes to a
// stream; the plain form is also compared with the string that ts_format_event fills. The last
// test formats the events of a system built from a net text instead.
class TsPrintTest : public TsTest {};

// A one-event system of a signal, sign and index.
struct one_event {
  astg_signal *signal;
  // The system's event array is this member itself, so the object must outlive each use of the
  // system.
  ts_event event{};
  ts system{};
  // Takes over the annotation list, which the destructor frees.
  one_event(const char *name, int type, int index, ann_list annotations = nullptr)
      : signal(ts_test_keep_signal(astg_new_signal(name, ASTG_OUTPUT))) {
    event.signal = signal;
    event.type = type;
    event.index = index;
    event.annotations = annotations;
    system.n_events = 1;
    system.events = &event;
  }
  ~one_event() {
    if (event.annotations != nullptr) ann_free_list(event.annotations);
  }
  // A copy would still point at the first object's event and would free the same annotation list
  // again.
  one_event(const one_event &) = delete;
  one_event &operator=(const one_event &) = delete;
};

std::string printed(void (*printer)(FILE *, ts *, int), ts *system) {
  char *text = nullptr;
  size_t size = 0;
  FILE *stream = open_memstream(&text, &size);
  printer(stream, system, 0);
  // The stream must be closed before text and size are read: only a flush or close brings them up
  // to date. The buffer is then the caller's to free.
  std::fclose(stream);
  std::string result(text, size);
  std::free(text);
  return result;
}

TEST_F(TsPrintTest, EventPrintsNameSignAndIndex) {
  struct row {
    const char *name;
    int type;
    int index;
    bool sis;
    const char *expected;
  };
  // Index 0 prints no suffix, and the -sis flag shows only on a toggle: index 1 gives "a/1"
  // without it and "a~/1" with it.
  const row rows[] = {
      {"a", ASTG_RISING, 0, false, "a+"},   {"a", ASTG_RISING, 2, false, "a+/2"},
      {"a", ASTG_FALLING, 0, true, "a-"},   {"a", ASTG_TOGGLE, 1, false, "a/1"},
      {"a", ASTG_TOGGLE, 1, true, "a~/1"},  {"a", ASTG_TOGGLE, 0, true, "a~"},
      {"i", ASTG_NONE, 0, false, "i"},      {"i", ASTG_NONE, 3, true, "i/3"},
      {"ch", ASTG_RECEIVE, 0, false, "ch?"}, {"x", ASTG_HATCH, 0, false, "x*"},
  };
  for (const row &r : rows) {
    kvn_opts.sis = r.sis;
    one_event fixture(r.name, r.type, r.index);
    EXPECT_EQ(printed(ts_print_event, &fixture.system), r.expected);
    // Old content shows that formatting replaces the buffer rather than appending to it.
    std::string buffer = "old text";
    EXPECT_EQ(ts_format_event(buffer, &fixture.system, 0), static_cast<int>(std::string(r.expected).size()));
    EXPECT_EQ(buffer, r.expected);
  }
}

TEST_F(TsPrintTest, LongNamesAreNotCut) {
  const std::string name(300, 'n');
  one_event fixture(name.c_str(), ASTG_RISING, 12);
  std::string buffer;
  ts_format_event(buffer, &fixture.system, 0);
  EXPECT_EQ(buffer, name + "+/12");
  EXPECT_EQ(printed(ts_print_event, &fixture.system), name + "+/12");
}

TEST_F(TsPrintTest, AnnotatedEventShowsItsInputLabels) {
  auto labels = [](std::vector<const char *> texts) {
    ann_list list = lsCreate();
    for (const char *text : texts) ann_add_label(list, text);
    return list;
  };
  struct row {
    ann_list annotations;
    const char *expected;
  };
  // An only label equal to the event's own text prints once, while a different one is followed by
  // the event in braces. Index 4 appears in none of the results.
  const row rows[] = {{labels({"a+/1", "a+/2"}), "[a+/1,a+/2]"},
                      {labels({"a+"}), "a+"},
                      {nullptr, "a+"},
                      {labels({"b-"}), "b-{a+}"}};
  for (const row &r : rows) {
    one_event fixture("a", ASTG_RISING, 4, r.annotations);
    EXPECT_EQ(printed(print_event_annotated, &fixture.system), r.expected);
  }
}

TEST_F(TsPrintTest, BuiltEventsPrintAsTheyWereWritten) {
  kvn_opts.keep = true;
  ts *system = build_initialized(read_and_traverse(kTwoText));
  std::vector<std::string> texts;
  for (int e = 0; e < system->n_events; ++e) {
    std::string text;
    ts_format_event(text, system, e);
    texts.push_back(text);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"a+/1", "b+", "a+/2", "b-"}));
}

}  // namespace
