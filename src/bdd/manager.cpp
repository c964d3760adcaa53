// BDD manager, variables, single references and vertex accessors: opening
// and closing a manager, creating variables at any position (tables grow
// 30, 60, ..., 61440, 65534), the argument checks and the package's two
// message forms.
//
// Exports: bdd_open_manager, bdd_close_manager, bdd_new_var and its forms,
// bdd_var_by_index, bdd_var_by_id, bdd_var_count, bdd_const_one,
// bdd_const_zero, bdd_retain, bdd_take_reference, bdd_free, bdd_negation,
// bdd_to_external, bdd_if, bdd_if_position, bdd_if_var_id, bdd_then,
// bdd_else, bdd_kind, bdd_limit_nodes, bdd_set_overflow_hook,
// bdd_take_overflow_flag, bdd_set_abort_hook, bdd_cache_size_ratio,
// bdd_live_node_count, bdd_version_text, bdd_get_stats,
// bdd_check_arguments, bdd_check_argument_array, bdd_report_warning,
// bdd_report_error.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "bdd/bdd_int.h"

namespace {

// Ids and positions are kept in 16 bits, ids run from 1, and 65535 is taken as the position of id
// 0, so 65534 is the highest id that fits.
constexpr int MAX_VARS = 65534;

// Both halves are cut to 32 bits and read as signed. The high half decides, and the low half
// counts only when the high one is 0: (0, 1) gives 1, its negation (-1, -1) gives 0, and so does
// (0, 0).
int terminal_value_canonical(bdd_mgr *, long hi, long lo, void *) {
  int32_t h = static_cast<int32_t>(hi), l = static_cast<int32_t>(lo);
  return h > 0 || (h == 0 && l > 0);
}

void negate_terminal_value(bdd_mgr *, long hi, long lo, long *out_hi, long *out_lo, void *) {
  int32_t h = static_cast<int32_t>(hi), l = static_cast<int32_t>(lo);
  // This is two's-complement negation of one number split in two. A nonzero low half produces no
  // carry, so the high half is just inverted: (0, 1) becomes (-1, -1). With a zero low half the
  // carry reaches the high half, which is negated: (5, 0) becomes (-5, 0). The subtraction is
  // unsigned because negating the smallest int32_t would overflow.
  if (l != 0) {
    *out_hi = ~h;
    *out_lo = static_cast<int32_t>(0u - static_cast<uint32_t>(l));
  } else {
    *out_hi = static_cast<int32_t>(0u - static_cast<uint32_t>(h));
    *out_lo = 0;
  }
}

// Passing a null table creates one. The block may move, so callers must store the result, and
// entries are moved as raw bytes, so T must be trivially copyable. Fresh memory is not cleared by
// the allocator, hence the loop over the new tail.
template <typename T>
T *table_resize(T *table, int old_entries, int entries) {
  T *grown = static_cast<T *>(mem_resize_block(table, static_cast<long>(sizeof(T)) * entries));
  for (int i = old_entries; i < entries; i++) grown[i] = T();
  return grown;
}

bool check_one(bdd_handle f) {
  if (!f) return false;
  bdd_vertex *v = bdd_vtx(f);
  // A released record carries the pool's free mark in its second word, which
  // no vertex can show: that is a use after release, reported like a lost
  // reference.
  if (v->ext_refs == 0 || reinterpret_cast<const uint64_t *>(v)[1] == MEM_FREE_MARK)
    bdd_report_error("bdd_check_arguments: argument has zero references");
  return true;
}

}  // namespace

// ---------------------------------------------------------------- messages and checks

void bdd_report_warning(const char *text) {
  fflush(stdout);
  fprintf(stderr, "BDD library: warning: %s\n", text);
}

void bdd_report_error(const char *text) {
  // Flushing stdout first keeps earlier output ahead of the message. The call does not return, so
  // callers carry on without a return of their own after a failed check.
  fflush(stdout);
  fprintf(stderr, "BDD library: error: %s\n", text);
  abort();
}

bool bdd_check1(bdd_handle f) { return check_one(f); }
// Each argument is checked before the results are combined; a short-circuit would let a null f
// hide a lost reference in g.
bool bdd_check2(bdd_handle f, bdd_handle g) {
  bool a = check_one(f);
  bool b = check_one(g);
  return a && b;
}
bool bdd_check3(bdd_handle f, bdd_handle g, bdd_handle h) {
  bool a = check_one(f);
  bool b = check_one(g);
  bool c = check_one(h);
  return a && b && c;
}

int bdd_check_arguments(int n, ...) {
  va_list args;
  va_start(args, n);
  int all = 1;
  for (int i = 0; i < n; i++) {
    // The loop goes on after a null so that later arguments are still checked. The count n must
    // match the handles passed.
    if (!check_one(va_arg(args, bdd_handle))) all = 0;
  }
  va_end(args);
  return all;
}

void bdd_check_argument_array(bdd_handle *array) {
  // The first null ends the array, so check_one cannot return false here; the call matters only
  // for its abort on a dead reference.
  for (; *array; array++) check_one(*array);
}

bool bdd_is_pos_var(bdd_mgr *mgr, bdd_handle h) {
  if (!h || bdd_is_complemented(h) || bdd_is_terminal(h)) return false;
  bdd_vertex *v = bdd_vtx(h);
  return bdd_then_edge(v) == mgr->one && bdd_else_edge(v) == mgr->zero;
}

// ---------------------------------------------------------------- manager

bdd_mgr *bdd_open_manager() {
  auto *mgr = static_cast<bdd_mgr *>(mem_get_block(sizeof(bdd_mgr)));
  new (mgr) bdd_mgr();
  mgr->terminal_negate_fn = negate_terminal_value;
  mgr->terminal_canonical_fn = terminal_value_canonical;
  mgr->var_count = 0;
  mgr->var_capacity = 30;
  mgr->check_countdown = 1;
  // Tables indexed by id have one entry more than the capacity because ids start at 1; pos_to_id
  // is indexed from 0 and needs no spare.
  mgr->vars = table_resize<bdd_vertex *>(nullptr, 0, 31);
  mgr->id_to_pos = table_resize<uint16_t>(nullptr, 0, 31);
  // No variable has id 0. Its position lies beyond the last one a variable can take, 65533.
  mgr->id_to_pos[0] = 65535;
  mgr->pos_to_id = table_resize<uint16_t>(nullptr, 0, 30);
  // Pool i serves records of 8 * (i + 1) bytes. The pool code raises sizes below 16, so pools 0
  // and 1 both hand out 16-byte records.
  for (int i = 0; i < 8; i++) mgr->pools[i] = mem_new_rec_mgr(8 * (i + 1));
  mgr->temp_assoc.members = table_resize<bdd_handle>(nullptr, 0, 31);
  mgr->temp_assoc.last_pos = -1;
  mgr->temp_assoc.assoc_id = -1;
  mgr->current_assoc_id = -1;
  mgr->current_assoc = &mgr->temp_assoc;
  mgr->assoc_list = nullptr;
  mgr->next_temp_op_id = -1;
  mgr->root_block = bdd_block_new(mgr, -1, 0);
  mgr->root_block->reorderable = 1;
  bdd_unique_setup(mgr);
  bdd_cache_setup(mgr);
  // One and zero share a single vertex and differ only in the complement mark. An external count
  // of 255 is saturated, so bdd_free leaves it alone.
  mgr->one = bdd_unique_terminal(mgr, -1, -1);
  bdd_vertex *one = bdd_vtx(mgr->one);
  one->ext_refs = 255;
  one->temp_refs = 0;
  mgr->zero = bdd_not(mgr->one);
  return mgr;
}

void bdd_close_manager(bdd_mgr *mgr) {
  bdd_extra_forget_manager(mgr);
  bdd_unique_teardown(mgr);
  bdd_cache_teardown(mgr);
  mem_free_block(mgr->vars);
  mem_free_block(mgr->id_to_pos);
  mem_free_block(mgr->pos_to_id);
  mem_free_block(mgr->temp_assoc.members);
  bdd_assoc_free_all(mgr);
  bdd_block_tree_free(mgr, mgr->root_block);
  delete mgr->reorder_data;
  bdd_work_free(mgr);
  // The pools go after the teardown steps that may still walk their records, and the manager block
  // goes last because every step reads it.
  for (int i = 0; i < 8; i++) mem_rec_mgr_release(mgr->pools[i]);
  mem_free_block(mgr);
}

long bdd_limit_nodes(bdd_mgr *mgr, long limit) {
  long previous = mgr->node_limit;
  if (limit < 0) limit = 0;
  mgr->node_limit = limit;
  // A new positive limit pulls the collection threshold down with it: threshold 10000 and limit
  // 5000 give 5000. Raising the limit later does not raise the threshold here.
  if (limit > 0 && limit < mgr->gc_threshold) mgr->gc_threshold = limit;
  return previous;
}

void bdd_set_overflow_hook(bdd_mgr *mgr, bdd_overflow_hook fn, void *arg) {
  mgr->overflow_fn = fn;
  mgr->overflow_arg = arg;
}

int bdd_take_overflow_flag(bdd_mgr *mgr) {
  // Reading clears the flag, so a second call returns 0 unless another overflow came between.
  int flag = mgr->overflow_flag;
  mgr->overflow_flag = 0;
  return flag;
}

void bdd_set_abort_hook(bdd_mgr *mgr, bdd_abort_hook fn, void *arg) {
  mgr->abort_fn = fn;
  mgr->abort_arg = arg;
}

int bdd_cache_size_ratio(bdd_mgr *mgr, int ratio) {
  int previous = mgr->cache_ratio;
  // The ratio is clamped to 1 through 32: 0 becomes 1 and 50 becomes 32.
  mgr->cache_ratio = ratio <= 0 ? 1 : (ratio > 32 ? 32 : ratio);
  return previous;
}

long bdd_live_node_count(bdd_mgr *mgr) { return mgr->node_count; }
const char *bdd_version_text() { return "1.0"; }

bdd_stats bdd_get_stats(bdd_mgr *mgr) {
  bdd_stats s;
  s.node_count = mgr->node_count;
  s.gc_threshold = mgr->gc_threshold;
  s.node_limit = mgr->node_limit;
  s.gc_count = mgr->gc_count;
  s.nodes_collected = mgr->nodes_collected;
  s.find_count = mgr->find_count;
  s.cache_size = mgr->cache_size;
  s.cache_entries = mgr->cache_entries;
  s.cache_lookups = mgr->cache_lookups;
  s.cache_hits = mgr->cache_hits;
  s.cache_insertions = mgr->cache_insertions;
  s.cache_collisions = mgr->cache_collisions;
  s.var_count = mgr->var_count;
  s.peak_node_count = mgr->peak_node_count;
  s.level_exchanges = mgr->level_exchanges;
  return s;
}

// ---------------------------------------------------------------- variables

bdd_handle bdd_new_var(bdd_mgr *mgr, int position) {
  if (mgr->var_count >= MAX_VARS) bdd_report_error("bdd_new_var: no more indexes");
  // As a 16-bit value, -1 becomes 65535, which is above any count that gets this far, so it fails
  // the range check.
  unsigned p = static_cast<uint16_t>(position);
  if (p > static_cast<unsigned>(mgr->var_count)) bdd_report_error("bdd_new_var: index out of range");
  if (mgr->var_count == mgr->var_capacity) {
    int old = mgr->var_capacity;
    // Doubling from 30 reaches 61440; the next step would be 122880 and is cut to 65534.
    int capacity = old * 2 > MAX_VARS ? MAX_VARS : old * 2;
    mgr->vars = table_resize(mgr->vars, old + 1, capacity + 1);
    mgr->id_to_pos = table_resize(mgr->id_to_pos, old + 1, capacity + 1);
    mgr->subtables = table_resize(mgr->subtables, old + 1, capacity + 1);
    mgr->pos_to_id = table_resize(mgr->pos_to_id, old, capacity);
    bdd_assoc_grow_all(mgr, old, capacity);
    mgr->var_capacity = capacity;
  }
  // Ids follow creation order and say nothing about position. Vertices store the id, so inserting
  // a variable in the middle leaves existing vertices untouched.
  int id = mgr->var_count + 1;
  if (static_cast<int>(p) < mgr->var_count) {
    // The shift runs from the end down so that no entry is overwritten before it is copied. With
    // ids 1, 2, 3 in order and p = 1, ids 3 and 2 move to positions 3 and 2, and the new id 4
    // takes position 1, giving 1, 4, 2, 3.
    for (int pos = mgr->var_count; pos > static_cast<int>(p); pos--) {
      mgr->pos_to_id[pos] = mgr->pos_to_id[pos - 1];
      mgr->id_to_pos[mgr->pos_to_id[pos]] = static_cast<uint16_t>(pos);
    }
  }
  // Associations record a last position, which has to follow the same shift.
  bdd_assoc_shift_last(mgr, static_cast<int>(p));
  mgr->var_count = id;
  mgr->subtables[id] = bdd_subtable_new(mgr);
  // The subtable must exist before the variable's own vertex, with edges one and zero, can be
  // entered in it. The saturated count set next keeps that vertex for good, so lookups can return
  // it without adding a reference.
  bdd_vertex *v = bdd_subtable_find_or_add(mgr, id, mgr->one, mgr->zero);
  v->ext_refs = 255;
  v->temp_refs = 0;
  mgr->vars[id] = v;
  mgr->id_to_pos[id] = static_cast<uint16_t>(p);
  mgr->pos_to_id[p] = static_cast<uint16_t>(id);
  bdd_block_insert_index(mgr, mgr->root_block, static_cast<int>(p));
  return bdd_vertex_handle(v);
}

bdd_handle bdd_new_var_at_start(bdd_mgr *mgr) { return bdd_new_var(mgr, 0); }
bdd_handle bdd_new_var_at_end(bdd_mgr *mgr) { return bdd_new_var(mgr, mgr->var_count); }

// Offset 0 takes v's own position and pushes v back; offset 1 goes right behind it. With v at
// position 2, the new variable lands at 2 or 3. An argument that is not a positive variable only
// draws a warning: its top variable is used, and a constant puts the new variable at the end.
static bdd_handle new_var_near(bdd_mgr *mgr, bdd_handle v, int offset, const char *warning) {
  if (!bdd_check1(v)) return nullptr;
  if (!bdd_is_pos_var(mgr, v)) bdd_report_warning(warning);
  if (bdd_is_terminal(v)) return bdd_new_var_at_end(mgr);
  return bdd_new_var(mgr, static_cast<int>(bdd_top_pos(mgr, v)) + offset);
}

bdd_handle bdd_new_var_before(bdd_mgr *mgr, bdd_handle v) {
  return new_var_near(mgr, v, 0, "bdd_new_var_before: argument is not a positive variable");
}
bdd_handle bdd_new_var_after(bdd_mgr *mgr, bdd_handle v) {
  return new_var_near(mgr, v, 1, "bdd_new_var_after: argument is not a positive variable");
}

bdd_handle bdd_var_by_index(bdd_mgr *mgr, int position) {
  // An out-of-range position yields null without a message.
  if (position < 0 || position >= mgr->var_count) return nullptr;
  return bdd_vertex_handle(mgr->vars[mgr->pos_to_id[position]]);
}

bdd_handle bdd_var_by_id(bdd_mgr *mgr, int id) {
  if (id < 1 || id > mgr->var_count) return nullptr;
  return bdd_vertex_handle(mgr->vars[id]);
}

int bdd_var_count(bdd_mgr *mgr) { return mgr->var_count; }
bdd_handle bdd_const_one(bdd_mgr *mgr) { return mgr->one; }
bdd_handle bdd_const_zero(bdd_mgr *mgr) { return mgr->zero; }

// ---------------------------------------------------------------- references

bdd_handle bdd_retain(bdd_mgr *, bdd_handle f) {
  if (!bdd_check1(f)) return nullptr;
  bdd_ext_inc(bdd_vtx(f));
  return f;
}

void bdd_take_reference(bdd_mgr *, bdd_handle f) {
  // Unlike bdd_retain, this does not check for zero references, so it can give a vertex its first
  // external one.
  if (f) bdd_ext_inc(bdd_vtx(f));
}

void bdd_free(bdd_mgr *, bdd_handle f) {
  if (!f) return;
  bdd_vertex *v = bdd_vtx(f);
  // At 255 the true number of references is no longer known, so the count is never lowered again.
  // Below that, reaching 0 releases nothing here.
  if (v->ext_refs == 255) return;
  if (v->ext_refs == 0) bdd_report_error("bdd_free: attempt to free node with zero references");
  v->ext_refs--;
}

bdd_handle bdd_to_external(bdd_handle f) {
  bdd_vertex *v = bdd_vtx(f);
  // Turns one temporary reference, which the caller must hold, into an external one: 3 external
  // and 1 temporary become 4 and 0. From 254 up the external count saturates at 255, which keeps
  // the vertex by itself, so the temporary count is dropped.
  if (v->ext_refs < 254) {
    v->temp_refs--;
    v->ext_refs++;
  } else {
    v->ext_refs = 255;
    v->temp_refs = 0;
  }
  return f;
}

bdd_handle bdd_negation(bdd_mgr *, bdd_handle f) {
  if (!bdd_check1(f)) return nullptr;
  // A function and its negation share a vertex, so no node is built; the result carries its own
  // reference, which the caller must free.
  bdd_ext_inc(bdd_vtx(f));
  return bdd_not(f);
}

// ---------------------------------------------------------------- accessors

bdd_handle bdd_if(bdd_mgr *mgr, bdd_handle f) {
  if (!bdd_check1(f)) return nullptr;
  if (bdd_is_terminal(f)) {
    bdd_report_warning("bdd_if: argument is a constant");
    return f;
  }
  // No reference is added, since variable vertices are pinned.
  return bdd_vertex_handle(mgr->vars[bdd_vtx(f)->var_id]);
}

int bdd_if_position(bdd_mgr *mgr, bdd_handle f) {
  if (!bdd_check1(f) || bdd_is_terminal(f)) return -1;
  return static_cast<int>(bdd_top_pos(mgr, f));
}

int bdd_if_var_id(bdd_mgr *, bdd_handle f) {
  if (!bdd_check1(f) || bdd_is_terminal(f)) return -1;
  return bdd_vtx(f)->var_id;
}

static bdd_handle child_reference(bdd_handle f, bool then_side, const char *warning) {
  if (!bdd_check1(f)) return nullptr;
  if (bdd_is_terminal(f)) {
    bdd_report_warning(warning);
    return f;
  }
  bdd_handle child = then_side ? bdd_then_of(f) : bdd_else_of(f);
  // The child gets a reference of its own, to be freed by the caller. A constant argument came
  // back above with none added.
  bdd_ext_inc(bdd_vtx(child));
  return child;
}

bdd_handle bdd_then(bdd_mgr *, bdd_handle f) { return child_reference(f, true, "bdd_then: argument is a constant"); }
bdd_handle bdd_else(bdd_mgr *, bdd_handle f) { return child_reference(f, false, "bdd_else: argument is a constant"); }

int bdd_kind(bdd_mgr *mgr, bdd_handle f) {
  if (!f) return 5;
  // Zero and one are terminals too, so they are told apart before the general terminal code 6, and
  // children are read only once terminals are ruled out. Codes 3 and 4 are a variable and its
  // negation, 5 is null and 0 is anything else.
  if (f == mgr->zero) return 1;
  if (f == mgr->one) return 2;
  if (bdd_is_terminal(f)) return 6;
  bdd_handle t = bdd_then_of(f), e = bdd_else_of(f);
  if (t == mgr->one && e == mgr->zero) return 3;
  if (t == mgr->zero && e == mgr->one) return 4;
  return 0;
}
