// Annotation lists: order and uniqueness, copy and merge, the printers, and
// the refusal of bad item types.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "shell/shell.h"
#include "stg/stg.h"
#include "stream_capture.h"

namespace {

// Captures what print_annotation writes, so that the tests can compare lists as strings. The mask
// selects item types by bit: 1 shows labels, 2 shows texts and 3 shows both.
std::string shown(ann_list list, int mask) {
  return printed([&](FILE *stream) { print_annotation(stream, list, mask); });
}

// Builds a list of type-1 items through ann_add_label, so the result is sorted whatever the
// argument order. The caller owns it and releases it with ann_free_list.
ann_list labels(std::initializer_list<const char *> texts) {
  ann_list list = lsCreate();
  for (const char *text : texts) ann_add_label(list, text);
  return list;
}

TEST(AnnotationTest, ListsStaySortedByTypeThenTextWithoutRepeats) {
  ann_list list = lsCreate();
  ann_add_label(list, "b+");
  ann_add_label(list, "a+");
  EXPECT_EQ(shown(list, 3), "[a+,b+]");
  ann_add_label(list, "a+");
  // The length is checked as well as the print, because the repeated "a+" must add no item.
  EXPECT_EQ(lsLength(list), 2);
  ann_add_text(list, "zz");
  ann_add_text(list, "aa");
  EXPECT_EQ(shown(list, 3), "[a+,b+,aa,zz]");
  EXPECT_EQ(shown(list, 2), "[aa,zz]");
  EXPECT_EQ(shown(list, 1), "[a+,b+]");
  // A label and a text of the same words are different items.
  ann_add_text(list, "a+");
  // The text "a+" sorts to the front of the texts but stays behind the labels: type is compared
  // first, and equal words count as a repeat only within one type.
  EXPECT_EQ(shown(list, 3), "[a+,b+,a+,aa,zz]");
  ann_free_list(list);
}

// Brackets depend on how many items the mask lets through, not on the length of the list: the
// two-item list prints "note" under mask 2 and "[c?,note]" under mask 3. An empty list and a null
// list both print nothing.
TEST(AnnotationTest, PrintAnnotationBracketsOnlySeveralItems) {
  ann_list list = lsCreate();
  EXPECT_EQ(shown(list, 3), "");
  EXPECT_EQ(shown(nullptr, 3), "");
  ann_add_text(list, "note");
  EXPECT_EQ(shown(list, 3), "note");
  EXPECT_EQ(shown(list, 1), "");
  ann_add_label(list, "c?");
  EXPECT_EQ(shown(list, 2), "note");
  EXPECT_EQ(shown(list, 3), "[c?,note]");
  ann_free_list(list);
}

TEST(AnnotationTest, CopyAndMergeMakeNewSortedLists) {
  EXPECT_EQ(ann_copy_list(nullptr), nullptr);
  EXPECT_EQ(ann_merge_lists(nullptr, nullptr), nullptr);
  ann_list first = labels({"b+", "d-"});
  ann_add_text(first, "t");
  ann_list second = labels({"a+", "d-"});

  ann_list copy = ann_copy_list(first);
  EXPECT_NE(copy, first);
  EXPECT_EQ(shown(copy, 3), "[b+,d-,t]");
  // Adding to the copy must not show up in the source, which proves that the two do not share list
  // cells.
  ann_add_label(copy, "x");
  EXPECT_EQ(shown(first, 3), "[b+,d-,t]");

  ann_list merged = ann_merge_lists(first, second);
  EXPECT_EQ(shown(merged, 3), "[a+,b+,d-,t]");
  // Merging a list with itself yields each item once, as both sides hold the same items.
  ann_list self = ann_merge_lists(first, first);
  EXPECT_EQ(shown(self, 3), shown(first, 3));
  ann_list one_sided = ann_merge_lists(nullptr, second);
  EXPECT_EQ(shown(one_sided, 3), "[a+,d-]");
  // With one side null the merge still returns a new list, so the result and the source are each
  // freed on their own.
  EXPECT_NE(one_sided, second);
  // Copies own their texts: freeing the sources leaves the results intact.
  ann_free_list(first);
  ann_free_list(second);
  EXPECT_EQ(shown(merged, 3), "[a+,b+,d-,t]");
  for (ann_list list : {copy, merged, self, one_sided}) ann_free_list(list);
  ann_free_list(nullptr);
}

struct EventCase {
  const char *signal;
  int type;
  std::vector<const char *> labels;
  // False passes a null list, true with no labels passes an empty one; both must print the bare
  // event.
  bool with_list;
  const char *text;  // a type-2 text, or null
  const char *expected;
};

// The labels are printed first, and the event follows in braces when none of them starts with it:
// "b-" gives "b-{a+}", but "a+/1" already covers "a+", and "xy" covers "x". Texts are neither
// printed nor counted, so a text "a+" does not remove the braces.
TEST(AnnotationTest, EventsPrintWithTheirInputLabels) {
  const EventCase cases[] = {
      {"a", ASTG_RISING, {"a+/1", "a+/2"}, true, nullptr, "[a+/1,a+/2]"},
      {"a", ASTG_RISING, {"a+"}, true, nullptr, "a+"},
      {"a", ASTG_RISING, {}, false, nullptr, "a+"},
      {"a", ASTG_RISING, {}, true, nullptr, "a+"},
      {"a", ASTG_RISING, {"b-"}, true, nullptr, "b-{a+}"},
      {"a", ASTG_RISING, {"a+/1", "b-"}, true, nullptr, "[a+/1,b-]"},
      {"a", ASTG_RISING, {"b-", "c+"}, true, nullptr, "[b-,c+]{a+}"},
      {"a", ASTG_RISING, {}, true, "foo", "a+"},
      {"a", ASTG_RISING, {"b-"}, true, "a+", "b-{a+}"},
      {"x", ASTG_NONE, {"xy"}, true, nullptr, "xy"},
      {"a", ASTG_TOGGLE, {"b+"}, true, nullptr, "b+{a}"},
  };
  for (const EventCase &c : cases) {
    SCOPED_TRACE(c.expected);
    ann_list list = nullptr;
    if (c.with_list) {
      list = lsCreate();
      for (const char *label : c.labels) ann_add_label(list, label);
      if (c.text) ann_add_text(list, c.text);
    }
    EXPECT_EQ(printed([&](FILE *stream) { print_label_annotated(stream, c.signal, c.type, list); }), c.expected);
    ann_free_list(list);
  }
}

TEST(AnnotationTest, ToggleEventsUseTheTildeOnlyUnderSis) {
  ann_list list = labels({"b+"});
  kvn_opts.sis = true;
  std::string sis = printed([&](FILE *stream) { print_label_annotated(stream, "a", ASTG_TOGGLE, list); });
  // kvn_opts is global, so the flag is put back before the check and the remaining calls.
  kvn_opts.sis = false;
  EXPECT_EQ(sis, "b+{a~}");
  ann_free_list(list);
}

// The limit cuts the whole composed label, so with a 300-character name the sign is lost too.
TEST(AnnotationTest, LongLabelsAreBoundedTo199Characters) {
  std::string name(300, 'n');
  std::string out = printed([&](FILE *stream) { print_label_annotated(stream, name.c_str(), ASTG_RISING, nullptr); });
  EXPECT_EQ(out, std::string(199, 'n'));
}

// Makes an item of type 3, which is neither label nor text. Both parts come from malloc, and two
// bytes hold "x" with its terminator.
annotation *bad_item() {
  annotation *item = static_cast<annotation *>(std::malloc(sizeof(annotation)));
  item->type = 3;
  item->text = static_cast<char *>(std::malloc(2));
  std::strcpy(item->text, "x");
  return item;
}

// Each call ends the process, so each runs in a child of EXPECT_EXIT and the items made there need
// no cleanup. For the printer, type 3 must be selected by mask 1 before it is refused.
TEST(AnnotationDeathTest, BadItemTypesAreInternalErrors) {
  const std::string prefix = "\\*\\*\\* INTERNAL ERROR: \\(";
  EXPECT_EXIT(free_annotation(bad_item()), ::testing::ExitedWithCode(1),
              prefix + "free_annotation\\): bad annotation type\n");
  EXPECT_EXIT(copy_ann_item(bad_item()), ::testing::ExitedWithCode(1),
              prefix + "copy_ann_item\\): bad annotation type\n");
  EXPECT_EXIT(cmp_annotation(bad_item(), bad_item()), ::testing::ExitedWithCode(1),
              prefix + "cmp_annotation\\): bad annotation type\n");
  EXPECT_EXIT(
      {
        ann_list list = lsCreate();
        lsNewEnd(list, bad_item(), LS_NH);
        print_annotation(stderr, list, 1);
      },
      ::testing::ExitedWithCode(1), prefix + "print_annotation\\): bad annotation type\n");
}

TEST(AnnotationTest, BadItemsOutsideTheMaskAreNotPrinted) {
  ann_list list = lsCreate();
  annotation *item = bad_item();
  // Type 4 has no bit in common with mask 3, so the printer passes over the item without checking
  // its type.
  item->type = 4;
  lsNewEnd(list, item, LS_NH);
  EXPECT_EQ(shown(list, 3), "");
  // The null destructor leaves the item alone; it is freed by hand below because free_annotation
  // would end the process on a bad type.
  lsDestroy(list, nullptr);
  std::free(item->text);
  std::free(item);
}

}  // namespace
