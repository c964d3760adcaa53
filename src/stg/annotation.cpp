// Annotation lists: the small sets of texts that say where a transition or an
// event came from (its label as written, type 1, and ".annotate" texts,
// type 2). Lists stay sorted (type, then strcmp) and free of repeats after
// every change, so their order never depends on the order of insertion.
//
// Exports: ann_add_label, ann_add_text, ann_copy_list, ann_merge_lists,
// ann_free_list, copy_ann_item, free_annotation, cmp_annotation,
// print_annotation, print_label_annotated.
#include <cstring>

#include "shell/shell.h"
#include "stg/stg_int.h"

namespace {

bool ann_valid_type(int type) { return type == ANN_LABEL || type == ANN_TEXT; }

// The item holds its own copy of the text, so the caller keeps ownership of what it passed, and
// free_annotation can release both parts.
annotation *ann_new_item(int type, const char *text) {
  annotation *item = ALLOC(annotation, 1);
  item->type = type;
  item->text = util_strsav(text);
  return item;
}

// Sorting comes first, so that equal items stand side by side when repeats are dropped. Both steps
// use cmp_annotation: two items are repeats when type and text agree.
void ann_normalize(ann_list list) {
  lsSortItems(list, cmp_annotation);
  lsDropRepeats(list, cmp_annotation, free_annotation);
}

// The name of the public routine comes in as `who`, so that the message for a null list points at
// the caller's entry and not at this shared helper.
void ann_add(ann_list list, int type, const char *text, const char *who) {
  if (list == nullptr) kvn_internal_error("(%s): null annotation list", who);
  lsNewEnd(list, ann_new_item(type, text), LS_NH);
  ann_normalize(list);
}

}  // namespace

lsGeneric copy_ann_item(lsGeneric item) {
  const annotation *source = static_cast<const annotation *>(item);
  // The type is checked before the copy is made, so a damaged record is reported here and does not
  // spread into another list.
  if (!ann_valid_type(source->type)) kvn_internal_error("(copy_ann_item): bad annotation type");
  return ann_new_item(source->type, source->text);
}

void free_annotation(lsGeneric item) {
  annotation *ann = static_cast<annotation *>(item);
  if (!ann_valid_type(ann->type)) kvn_internal_error("(free_annotation): bad annotation type");
  // The text goes first, since its pointer is stored in the record freed next.
  FREE(ann->text);
  FREE(ann);
}

int cmp_annotation(lsGeneric first, lsGeneric second) {
  const annotation *a = static_cast<const annotation *>(first);
  const annotation *b = static_cast<const annotation *>(second);
  // The type decides before the text, so the labels form one run and the ".annotate" texts
  // another. A label "z+" therefore sorts before a text "a".
  if (a->type != b->type) return a->type < b->type ? -1 : 1;
  if (!ann_valid_type(a->type)) kvn_internal_error("(cmp_annotation): bad annotation type");
  return std::strcmp(a->text, b->text);
}

void ann_add_label(ann_list list, const char *text) { ann_add(list, ANN_LABEL, text, "ann_add_label"); }

void ann_add_text(ann_list list, const char *text) { ann_add(list, ANN_TEXT, text, "ann_add_text"); }

// Null stays null. Otherwise each item is copied with its text, so the two lists can be changed
// and freed independently.
ann_list ann_copy_list(ann_list list) {
  if (list == nullptr) return nullptr;
  return lsDuplicate(list, copy_ann_item);
}

// Both inputs are left as they were and the caller owns the result. Two null lists give null, but
// two empty ones give a new empty list.
ann_list ann_merge_lists(ann_list first, ann_list second) {
  if (first == nullptr && second == nullptr) return nullptr;
  ann_list merged = lsCreate();
  for (ann_list part : {first, second}) {
    if (part == nullptr) continue;
    lsCursor gen;
    annotation *item;
    lsForeachItem(part, gen, item) lsNewEnd(merged, copy_ann_item(item), LS_NH);
  }
  // Normalizing once after both parts are in is enough to restore the order and to drop a text
  // that occurs in both.
  ann_normalize(merged);
  return merged;
}

void ann_free_list(ann_list list) {
  if (list == nullptr) return;
  lsDestroy(list, free_annotation);
}

// The types serve as bits of `mask`, so a mask with both bits prints labels and texts together.
// The first pass counts what qualifies, because the bracket must be written before the items: one
// item prints as a+, two as [a+,a+/1]. Nothing is printed when none qualifies.
void print_annotation(FILE *stream, ann_list list, int mask) {
  if (list == nullptr) return;
  lsCursor gen;
  annotation *item;
  int qualifying = 0;
  lsForeachItem(list, gen, item) {
    if ((item->type & mask) == 0) continue;
    if (!ann_valid_type(item->type)) kvn_internal_error("(print_annotation): bad annotation type");
    ++qualifying;
  }
  if (qualifying == 0) return;
  if (qualifying > 1) std::fputc('[', stream);
  bool first = true;
  lsForeachItem(list, gen, item) {
    if ((item->type & mask) == 0) continue;
    if (!first) std::fputc(',', stream);
    std::fputs(item->text, stream);
    first = false;
  }
  if (qualifying > 1) std::fputc(']', stream);
}

void print_label_annotated(FILE *stream, const char *signal_name, int transition_type, ann_list list) {
  // The label is bounded as the reports have always bounded it.
  char label[200];
  std::snprintf(label, sizeof label, "%s%s", signal_name, sign_transition(transition_type, astg_sis_style()));
  size_t label_length = std::strlen(label);
  int n_labels = 0;
  bool label_found = false;
  if (list != nullptr) {
    lsCursor gen = lsStart(list);
    lsGeneric data;
    while (lsNext(gen, &data, LS_NH) == LS_OK) {
      const annotation *item = static_cast<const annotation *>(data);
      if (item->type != ANN_LABEL) continue;
      ++n_labels;
      // Comparing just the length of the label lets a written "a+/2" match the label "a+", since
      // the label built above carries no index.
      if (std::strncmp(item->text, label, label_length) == 0) {
        label_found = true;
        break;
      }
    }
    // The loop may stop at a match before the end of the list, so the cursor is closed by hand.
    lsFinish(gen);
  }
  // When a written label matches, the written labels alone are printed. When there are labels but
  // none matches, the present one follows in braces, as in b+{a+}. Without written labels the
  // present one stands alone.
  if (label_found) {
    print_annotation(stream, list, ANN_LABEL);
  } else if (n_labels > 0) {
    print_annotation(stream, list, ANN_LABEL);
    std::fprintf(stream, "{%s}", label);
  } else {
    std::fprintf(stream, "%s", label);
  }
}
