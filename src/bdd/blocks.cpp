// The variable-block tree: the root encloses every position; each new
// variable becomes a leaf (joining a block when created inside its range, a
// sibling leaf when created at a block boundary); bdd_new_var_block groups
// a range of adjacent children into a block that reordering moves whole.
//
// Exports: bdd_block_new, bdd_block_insert_index, bdd_block_find_child,
// bdd_block_shift, bdd_block_tree_free, bdd_new_var_block,
// bdd_block_set_reorderable.
#include "bdd/bdd_int.h"

namespace {

void set_children(bdd_block_rec *block, int count) {
  long bytes = static_cast<long>(sizeof(bdd_block_rec *)) * (count > 0 ? count : 1);
  block->children = static_cast<bdd_block_rec **>(mem_resize_block(block->children, bytes));
  block->child_count = count;
}

bdd_block_rec *add_block(bdd_mgr *mgr, int first, int last) {
  bdd_block_rec *block = mgr->root_block;
  for (;;) {
    if (block->child_count == 0) {
      bdd_block_rec *made = bdd_block_new(mgr, first, last);
      set_children(block, 1);
      block->children[0] = made;
      return made;
    }
    int i = bdd_block_find_child(block, first);
    int j = bdd_block_find_child(block, last);
    if (i == j && i < block->child_count) {
      block = block->children[i];
      continue;
    }
    if (i >= block->child_count || j >= block->child_count || block->children[i]->first_pos != first ||
        block->children[j]->last_pos != last)
      bdd_report_error("add_block: illegal block overlap");
    bdd_block_rec *made = bdd_block_new(mgr, first, last);
    int taken = j - i + 1;
    set_children(made, taken);
    for (int k = 0; k < taken; k++) made->children[k] = block->children[i + k];
    block->children[i] = made;
    for (int k = j + 1; k < block->child_count; k++) block->children[k - taken + 1] = block->children[k];
    block->child_count -= taken - 1;
    return made;
  }
}

}  // namespace

bdd_block_rec *bdd_block_new(bdd_mgr *mgr, int first, int last) {
  auto *block = static_cast<bdd_block_rec *>(mem_rec_alloc(bdd_record_pool(mgr)));
  block->child_count = 0;
  block->reorderable = 0;
  block->children = nullptr;
  block->first_pos = first;
  block->last_pos = last;
  block->reserved = 0;
  return block;
}

int bdd_block_find_child(bdd_block_rec *block, int position) {
  int low = 0, high = block->child_count;
  while (low < high) {
    int mid = (low + high) / 2;
    if (block->children[mid]->last_pos < position)
      low = mid + 1;
    else
      high = mid;
  }
  return low;  // the child containing position, or where it would go
}

void bdd_block_shift(bdd_block_rec *block, int delta) {
  block->first_pos += delta;
  block->last_pos += delta;
  for (int i = 0; i < block->child_count; i++) bdd_block_shift(block->children[i], delta);
}

void bdd_block_insert_index(bdd_mgr *mgr, bdd_block_rec *block, int position) {
  if (block->first_pos >= position) {
    bdd_block_shift(block, 1);
    return;
  }
  if (block->last_pos < position) return;
  block->last_pos++;
  int i = bdd_block_find_child(block, position);
  if (i < block->child_count && block->children[i]->first_pos < position &&
      block->children[i]->last_pos >= position) {
    for (int k = i; k < block->child_count; k++) bdd_block_insert_index(mgr, block->children[k], position);
    return;
  }
  for (int k = i; k < block->child_count; k++) bdd_block_insert_index(mgr, block->children[k], position);
  set_children(block, block->child_count + 1);
  for (int k = block->child_count - 1; k > i; k--) block->children[k] = block->children[k - 1];
  block->children[i] = bdd_block_new(mgr, position, position);
}

void bdd_block_tree_free(bdd_mgr *mgr, bdd_block_rec *block) {
  for (int i = 0; i < block->child_count; i++) bdd_block_tree_free(mgr, block->children[i]);
  mem_free_block(block->children);
  mem_rec_release(bdd_record_pool(mgr), block);
}

bdd_block_rec *bdd_new_var_block(bdd_mgr *mgr, bdd_handle v, int n) {
  if (!bdd_check1(v)) return nullptr;
  if (!bdd_is_pos_var(mgr, v)) {
    bdd_report_warning("bdd_new_var_block: second argument is not a positive variable");
    if (bdd_is_terminal(v)) return nullptr;
  }
  if (n <= 0) {
    bdd_report_warning("bdd_new_var_block: invalid final argument");
    n = 1;
  }
  int first = static_cast<int>(bdd_top_pos(mgr, v));
  int last = first + n - 1;
  if (last > mgr->var_count - 1) {
    bdd_report_warning("bdd_new_var_block: range covers non-existent variables");
    last = mgr->var_count - 1;
  }
  return add_block(mgr, first, last);
}

void bdd_block_set_reorderable(bdd_block_rec *block, int flag) { block->reorderable = flag; }
