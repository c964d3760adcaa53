// Variable associations (shared, reference-counted sets of variables or
// variable-to-function maps with small ids, plus the temporary association
// that is refilled at will), and the operations over the current
// association: existential and universal quantification, the one-pass
// relational product and simultaneous substitution. All cache under tag 1
// with an operation id: 10000 / 20000 / 30000 + the association id, or fresh
// negative ids for the temporary association (never reused).
//
// At the wholesale reference reset the temporary association forgets its
// members that are not permanent (their counts untouched), so that its next
// fill never releases a reference it no longer holds.
//
// Exports: bdd_assoc_create, check_assoc, bdd_free_assoc, bdd_assoc,
// bdd_temp_assoc_set, bdd_temp_assoc_add, bdd_quantify_exists,
// bdd_quantify_forall, bdd_relational_product, bdd_substitute_assoc,
// bdd_quantify_exists_op, bdd_assoc_grow_all, bdd_assoc_shift_last,
// bdd_assoc_adjust_last, bdd_assoc_free_all, bdd_assoc_reset_refs.
#include <utility>

#include "bdd/bdd_int.h"

namespace {

// Indexed by variable id from 1 to var_capacity, hence the one extra slot. A null entry means the
// variable is not in the association, which is why the block is cleared.
bdd_handle *new_members(bdd_mgr *mgr) {
  long bytes = static_cast<long>(sizeof(bdd_handle)) * (mgr->var_capacity + 1);
  auto *members = static_cast<bdd_handle *>(mem_get_block(bytes));
  mem_clear_bytes(members, bytes);
  return members;
}

// Drops the reference an association holds on a stored function.
void release_member(bdd_handle f) {
  // A count of 255 is permanent and stays as it is; a count of 0 is left alone so that it cannot
  // wrap.
  bdd_vertex *v = bdd_vtx(f);
  if (v->ext_refs != 255 && v->ext_refs > 0) v->ext_refs--;
}

// Calls fn(a) for the temporary association and every listed one.
template <typename Fn>
void for_each_assoc(bdd_mgr *mgr, Fn fn) {
  fn(&mgr->temp_assoc);
  for (bdd_assoc_rec *a = mgr->assoc_list; a; a = a->next) fn(a);
}

// Fills members from a list; returns the largest position stored, or -1.
int fill_members(bdd_mgr *mgr, bdd_handle *members, bdd_handle *list, int pairs, bool take_refs) {
  // A plain list stores the constant one for each variable, as a mere mark of membership; a pair
  // list stores the second element of each pair. The list ends at a null, also at one in the
  // second place of a pair. When a variable occurs twice the later value wins. Variables at
  // positions 3, 7 and 5 give 7; an empty list gives -1.
  int last = -1;
  for (int i = 0; list[i]; i += pairs ? 2 : 1) {
    bdd_handle value = mgr->one;
    if (pairs) {
      value = list[i + 1];
      if (!value) break;
    }
    // A constant has no variable whose slot could be filled.
    if (bdd_is_terminal(list[i])) continue;
    int id = bdd_vtx(list[i])->var_id;
    if (take_refs) {
      // The entry being overwritten gives up its reference, so the array holds one reference per
      // stored value even when variables repeat.
      if (members[id]) release_member(members[id]);
      bdd_ext_inc(bdd_vtx(value));
    }
    members[id] = value;
    int pos = mgr->id_to_pos[id];
    if (pos > last) last = pos;
  }
  return last;
}

bdd_assoc_rec *find_assoc(bdd_mgr *mgr, int id) {
  for (bdd_assoc_rec *a = mgr->assoc_list; a; a = a->next)
    if (a->assoc_id == id) return a;
  return nullptr;
}

// True when the top variable of f comes after the last member in the order. Variables further down
// f come later still, so f holds no member and the recursions can return it unchanged. They test
// for constants in no other way before reading a variable. The comparison is signed because
// last_pos is -1 for an empty association, which as unsigned would exceed every position.
inline bool above_all_members(bdd_mgr *mgr, bdd_handle f) {
  return mgr->current_assoc->last_pos < static_cast<int>(bdd_top_pos(mgr, f));
}

// Gives the result a temporary reference of its own, because callers later drop the results they
// combine.
inline bdd_handle keep(bdd_handle f) {
  bdd_temp_inc(f);
  return f;
}

// t OR e by if-then-else as an inner complete operation; drops t and e.
bdd_handle inner_or(bdd_mgr *mgr, bdd_handle t, bdd_handle e) {
  mgr->cache_nesting++;
  bdd_handle r = bdd_if_then_else_rec(mgr, t, mgr->one, e);
  mgr->cache_nesting--;
  // The operands are dropped after the call, which still needs them.
  bdd_temp_dec(t);
  bdd_temp_dec(e);
  return r;
}

// Existential quantification: at a member the two branches are joined by OR, elsewhere the node is
// rebuilt over the quantified branches. For x AND y with x a member, the branches are y and zero,
// giving y. The cache key has room for two operands, and the constant one fills the second.
bdd_handle quantify_rec(bdd_mgr *mgr, bdd_handle f, uintptr_t op) {
  if (above_all_members(mgr, f)) return keep(f);
  bdd_handle result;
  if (bdd_cache_lookup(mgr, 1, op, f, mgr->one, &result)) return result;
  int id = bdd_vtx(f)->var_id;
  bdd_handle t = quantify_rec(mgr, bdd_then_of(f), op);
  if (!mgr->current_assoc->members[id]) {
    bdd_handle e = quantify_rec(mgr, bdd_else_of(f), op);
    result = bdd_unique_node(mgr, id, t, e);
  } else if (t == mgr->one) {
    // One OR anything is one, so the else branch need not be visited at all.
    result = t;
  } else {
    bdd_handle e = quantify_rec(mgr, bdd_else_of(f), op);
    result = inner_or(mgr, t, e);
  }
  bdd_cache_insert(mgr, 1, op, f, mgr->one, result);
  return result;
}

// Quantifies f AND g while forming it, so the whole conjunction is never built as an intermediate
// result.
bdd_handle relprod_rec(bdd_mgr *mgr, bdd_handle f, bdd_handle g, long op) {
  const bdd_handle one = mgr->one, zero = mgr->zero;
  if (bdd_is_terminal(f) || bdd_is_terminal(g)) {
    if (f == zero || g == zero) return zero;
    // Once one operand is the constant one, plain quantification of the other remains. It needs an
    // operation id apart from this one; op - 1 is the second of the two ids that
    // bdd_relational_product reserves for the temporary association. With a listed association the
    // value is replaced by 10000 plus its id.
    return bdd_quantify_exists_op(mgr, f == one ? g : f, op - 1);
  }
  unsigned pf = bdd_top_pos(mgr, f), pg = bdd_top_pos(mgr, g);
  int last = mgr->current_assoc->last_pos;
  // With no member left in either operand there is nothing to quantify, and the rest is an
  // ordinary AND.
  if (last < static_cast<int>(pf) && last < static_cast<int>(pg)) return bdd_if_then_else_rec(mgr, f, g, zero);
  // AND is symmetric, so a fixed operand order lets (f, g) and (g, f) share one cache entry. The
  // positions must be swapped along with the operands.
  if (bdd_word(f) > bdd_word(g)) {
    std::swap(f, g);
    std::swap(pf, pg);
  }
  bdd_handle result;
  auto key = static_cast<uintptr_t>(op);
  if (bdd_cache_lookup(mgr, 1, key, f, g, &result)) return result;
  unsigned top = pf < pg ? pf : pg;
  int id = mgr->pos_to_id[top];
  bdd_handle f1 = f, f0 = f, g1 = g, g0 = g;
  // An operand that does not start at the top variable does not depend on it there, and goes
  // unchanged into both branches.
  if (pf == top) f1 = bdd_then_of(f), f0 = bdd_else_of(f);
  if (pg == top) g1 = bdd_then_of(g), g0 = bdd_else_of(g);
  bdd_handle t = relprod_rec(mgr, f1, g1, op);
  if (!mgr->current_assoc->members[id]) {
    bdd_handle e = relprod_rec(mgr, f0, g0, op);
    result = bdd_unique_node(mgr, id, t, e);
  } else if (t == one) {
    result = t;
  } else {
    bdd_handle e = relprod_rec(mgr, f0, g0, op);
    result = inner_or(mgr, t, e);
  }
  bdd_cache_insert(mgr, 1, key, f, g, result);
  return result;
}

// Replacement is simultaneous: the functions put in are not searched for members again. Negation
// passes through substitution, so only the uncomplemented form is cached and the sign is put back
// on return. Quantification cannot do this, as the negation of an existential result is not the
// existential result of the negation.
bdd_handle substitute_rec(bdd_mgr *mgr, bdd_handle f, uintptr_t op) {
  if (above_all_members(mgr, f)) return keep(f);
  bool complemented = bdd_is_complemented(f);
  bdd_handle regular = bdd_regular(f);
  bdd_handle result;
  if (bdd_cache_lookup(mgr, 1, op, regular, mgr->one, &result)) return bdd_complement_if(result, complemented);
  int id = bdd_vtx(f)->var_id;
  bdd_handle member = mgr->current_assoc->members[id];
  // A constant member selects one branch. The branch is taken from f itself, not from the regular
  // form, so its sign is already right and the result is returned as it is.
  if (member == mgr->one) return substitute_rec(mgr, bdd_then_of(f), op);
  if (member == mgr->zero) return substitute_rec(mgr, bdd_else_of(f), op);
  bdd_handle t = substitute_rec(mgr, bdd_then_of(regular), op);
  bdd_handle e = substitute_rec(mgr, bdd_else_of(regular), op);
  // A variable outside the association stands for itself, but still goes through the order test
  // below, since its branches may now start at an earlier variable.
  bdd_handle x = member ? member : bdd_vertex_handle(mgr->vars[id]);
  unsigned px = bdd_top_pos(mgr, x);
  // A node can be made directly only if its variable precedes both branches. Swapping a (position
  // 0) and b (position 1) in a AND b gives the then branch a under the variable b; 1 is not less
  // than 0, so if-then-else has to restore the order.
  if (bdd_is_pos_var(mgr, x) && px < bdd_top_pos(mgr, t) && px < bdd_top_pos(mgr, e)) {
    result = bdd_unique_node(mgr, bdd_vtx(x)->var_id, t, e);
  } else {
    mgr->cache_nesting++;
    result = bdd_if_then_else_rec(mgr, x, t, e);
    mgr->cache_nesting--;
    bdd_temp_dec(t);
    bdd_temp_dec(e);
  }
  bdd_cache_insert(mgr, 1, op, regular, mgr->one, result);
  return bdd_complement_if(result, complemented);
}

// The operation id for the current association: base + its id, or a fresh
// negative id (lowered by `step`) for the temporary association.
long operation_id(bdd_mgr *mgr, long base, long step) {
  // Association 3 gives 10003, 20003 and 30003 for the three bases, so cached results can be found
  // again as long as it exists. The temporary association may change between calls, so its results
  // are not to be found again. If the next id is -5, a step of 2 hands out -5, keeps -6 for the
  // caller and leaves -7.
  if (mgr->current_assoc_id >= 0) return base + mgr->current_assoc_id;
  long id = mgr->next_temp_op_id;
  mgr->next_temp_op_id -= step;
  return id;
}

}  // namespace

// ---------------------------------------------------------------- associations

int check_assoc(bdd_mgr *mgr, bdd_handle *list) {
  // Tests the first element of each complete pair; the second may be any function. An empty list
  // passes.
  for (int i = 0; list[i] && list[i + 1]; i += 2) {
    if (!bdd_is_pos_var(mgr, list[i])) {
      bdd_report_warning("check_assoc: first element in pair is not a positive variable");
      return 0;
    }
  }
  return 1;
}

// Equal sets share one record, so each successful call needs its own bdd_free_assoc. Returns -1
// for a refused pair list, an id that bdd_assoc takes to mean the temporary association.
int bdd_assoc_create(bdd_mgr *mgr, bdd_handle *list, int pairs) {
  bdd_check_argument_array(list);
  if (pairs && !check_assoc(mgr, list)) return -1;
  bdd_handle *members = new_members(mgr);
  int last = fill_members(mgr, members, list, pairs, false);
  for (bdd_assoc_rec *a = mgr->assoc_list; a; a = a->next) {
    bool equal = true;
    // Comparing handles is enough, because equal functions have the same handle within one
    // manager.
    for (int id = 1; id <= mgr->var_capacity && equal; id++) equal = a->members[id] == members[id];
    if (equal) {
      mem_free_block(members);
      a->ref_count++;
      return a->assoc_id;
    }
  }
  // The list is kept in rising id order, and the walk stops at the first gap. With ids 0, 1 and 3
  // in use the new record gets 2 and is linked in before 3.
  int id = 0;
  bdd_assoc_rec **link = &mgr->assoc_list;
  while (*link && (*link)->assoc_id == id) {
    link = &(*link)->next;
    id++;
  }
  auto *a = static_cast<bdd_assoc_rec *>(mem_rec_alloc(bdd_record_pool(mgr)));
  a->members = members;
  a->last_pos = last;
  a->assoc_id = id;
  a->ref_count = 1;
  a->reserved = 0;
  a->next = *link;
  *link = a;
  // References are taken only once the record is kept, so the duplicate array above could be freed
  // without giving any back.
  if (pairs) {
    for (int v = 1; v <= mgr->var_capacity; v++)
      if (members[v]) bdd_ext_inc(bdd_vtx(members[v]));
  }
  return id;
}

// Whether the cache may hold entries that the purge of association id
// drops: tag 1 (the one tag whose purge test is the association's
// operation codes) notes the ids of what it stores; any other purge test
// makes the walk run.
static bool may_hold_entries_of(bdd_mgr *mgr, int id) {
  for (int tag = 0; tag < 8; tag++) {
    if (mgr->cache_purge_fn[tag] && !(tag == 1 && mgr->cache_purge_fn[tag] == bdd_assoc_op_test)) return true;
  }
  bdd_work *work = bdd_work_of(mgr);
  // Ids from BDD_ASSOC_NOTED_IDS up share a single flag, which is not cleared here because it may
  // speak for several associations.
  if (id >= BDD_ASSOC_NOTED_IDS) return work->assoc_stored_far;
  std::vector<uint8_t> &stored = work->assoc_stored;
  if (id < 0 || static_cast<size_t>(id) >= stored.size() || !stored[static_cast<size_t>(id)]) return false;
  // Clearing the note relies on the caller purging at once when the answer is true; otherwise the
  // entries would remain with nothing recording them.
  stored[static_cast<size_t>(id)] = 0;
  return true;
}

// data points to the association id. Entries under a tag without a purge test are kept.
static int purge_assoc_entry(bdd_mgr *mgr, int tag, bdd_cache_entry *entry, void *data) {
  bdd_cache_purge_fn test = mgr->cache_purge_fn[tag];
  return test && test(mgr, entry, *static_cast<int *>(data));
}

void bdd_free_assoc(bdd_mgr *mgr, int id) {
  // The current association falls back to the temporary one even if other holders keep this record
  // alive.
  if (id == mgr->current_assoc_id) {
    mgr->current_assoc_id = -1;
    mgr->current_assoc = &mgr->temp_assoc;
  }
  bdd_assoc_rec **link = &mgr->assoc_list;
  while (*link && (*link)->assoc_id != id) link = &(*link)->next;
  bdd_assoc_rec *a = *link;
  if (!a) {
    bdd_report_warning("bdd_free_assoc: no variable association with specified ID");
    return;
  }
  if (--a->ref_count > 0) return;
  for (int v = 1; v <= mgr->var_capacity; v++)
    if (a->members[v]) release_member(a->members[v]);
  // The purge must precede reuse of the id. If id 2 were handed out again with entries under 10002
  // still cached, quantifying over the new set would return results for the old one.
  if (may_hold_entries_of(mgr, id)) bdd_cache_purge_matching(mgr, purge_assoc_entry, &id);
  *link = a->next;
  mem_free_block(a->members);
  mem_rec_release(bdd_record_pool(mgr), a);
}

// Returns the previous id, so that a caller can switch back; a negative id selects the temporary
// association. An unknown id warns and also selects it, rather than leaving the old choice in
// force.
int bdd_assoc(bdd_mgr *mgr, int id) {
  int previous = mgr->current_assoc_id;
  bdd_assoc_rec *a = id < 0 ? nullptr : find_assoc(mgr, id);
  if (id >= 0 && !a) bdd_report_warning("bdd_assoc: no variable association with specified ID");
  if (a) {
    mgr->current_assoc_id = id;
    mgr->current_assoc = a;
  } else {
    mgr->current_assoc_id = -1;
    mgr->current_assoc = &mgr->temp_assoc;
  }
  return previous;
}

void bdd_temp_assoc_add(bdd_mgr *mgr, bdd_handle *list, int pairs) {
  bdd_check_argument_array(list);
  if (pairs && !check_assoc(mgr, list)) return;
  int last = fill_members(mgr, mgr->temp_assoc.members, list, pairs, true);
  // Members from earlier fills stay, so the last position can only rise here.
  if (last > mgr->temp_assoc.last_pos) mgr->temp_assoc.last_pos = last;
}

void bdd_temp_assoc_set(bdd_mgr *mgr, bdd_handle *list, int pairs) {
  bdd_check_argument_array(list);
  // The list is checked before anything is cleared, so a refused one leaves the old contents in
  // place.
  if (pairs && !check_assoc(mgr, list)) return;
  bdd_handle *members = mgr->temp_assoc.members;
  for (int v = 1; v <= mgr->var_capacity; v++) {
    if (members[v]) release_member(members[v]);
    members[v] = nullptr;
  }
  // Has to be reset before the fill, since bdd_temp_assoc_add raises the value but does not lower
  // it.
  mgr->temp_assoc.last_pos = -1;
  bdd_temp_assoc_add(mgr, list, pairs);
}

// ---------------------------------------------------------------- upkeep

void bdd_assoc_grow_all(bdd_mgr *mgr, int old_capacity, int capacity) {
  for_each_assoc(mgr, [&](bdd_assoc_rec *a) {
    long bytes = static_cast<long>(sizeof(bdd_handle)) * (capacity + 1);
    a->members = static_cast<bdd_handle *>(mem_resize_block(a->members, bytes));
    // The added slots must read as null, or the new variables would look like members.
    for (int i = old_capacity + 1; i <= capacity; i++) a->members[i] = nullptr;
  });
}

void bdd_assoc_shift_last(bdd_mgr *mgr, int position) {
  for_each_assoc(mgr, [&](bdd_assoc_rec *a) {
    // A variable inserted at position 3 moves a last member from 5 to 6; one inserted at 6 leaves
    // it at 5. An empty association stays at -1.
    if (a->last_pos >= position) a->last_pos++;
  });
}

void bdd_assoc_adjust_last(bdd_mgr *mgr, int upper_id, int lower_id, int upper_pos) {
  for_each_assoc(mgr, [&](bdd_assoc_rec *a) {
    // For two neighbours changing places. With upper_pos 4, a last member at 4 moves to 5. If only
    // the lower one is a member and is the last, it moves from 5 to 4. If both are members, one of
    // them still stands at 5 and nothing changes.
    if (a->members[upper_id]) {
      if (a->last_pos == upper_pos) a->last_pos = upper_pos + 1;
    } else if (a->members[lower_id] && a->last_pos == upper_pos + 1) {
      a->last_pos = upper_pos;
    }
  });
}

// Frees the records and their arrays but gives back no references and purges no cache entries,
// unlike bdd_free_assoc. The temporary association is not touched.
void bdd_assoc_free_all(bdd_mgr *mgr) {
  while (bdd_assoc_rec *a = mgr->assoc_list) {
    mgr->assoc_list = a->next;
    mem_free_block(a->members);
    mem_rec_release(bdd_record_pool(mgr), a);
  }
}

void bdd_assoc_reset_refs(bdd_mgr *mgr) {
  // Listed associations outlive the reset, so each takes its references again, one per member.
  for (bdd_assoc_rec *a = mgr->assoc_list; a; a = a->next) {
    for (int v = 1; v <= mgr->var_count; v++)
      if (a->members[v]) bdd_ext_inc(bdd_vtx(a->members[v]));
  }
  bdd_handle *members = mgr->temp_assoc.members;
  for (int v = 1; v <= mgr->var_count; v++) {
    if (members[v] && bdd_vtx(members[v])->ext_refs != 255) members[v] = nullptr;
  }
}

// ---------------------------------------------------------------- operations

bdd_handle bdd_quantify_exists_op(bdd_mgr *mgr, bdd_handle f, long op_id) {
  if (mgr->current_assoc_id >= 0) op_id = 10000 + mgr->current_assoc_id;
  return quantify_rec(mgr, f, static_cast<uintptr_t>(op_id));
}

bdd_handle bdd_quantify_exists(bdd_mgr *mgr, bdd_handle f) {
  if (!bdd_check1(f)) return nullptr;
  bdd_arm(mgr);
  long op = operation_id(mgr, 10000, 1);
  return bdd_to_external(quantify_rec(mgr, f, static_cast<uintptr_t>(op)));
}

bdd_handle bdd_quantify_forall(bdd_mgr *mgr, bdd_handle f) {
  if (!bdd_check1(f)) return nullptr;
  bdd_arm(mgr);
  long op = operation_id(mgr, 10000, 1);
  // For all is NOT exists NOT, so it shares the 10000 ids and the cache entries of the existential
  // form. For x OR y over x, the negation quantifies to NOT y, and negating that gives y.
  return bdd_not(bdd_to_external(quantify_rec(mgr, bdd_not(f), static_cast<uintptr_t>(op))));
}

bdd_handle bdd_relational_product(bdd_mgr *mgr, bdd_handle f, bdd_handle g) {
  if (!bdd_check2(f, g)) return nullptr;
  bdd_arm(mgr);
  // The step of 2 reserves the id below this one for the quantification that relprod_rec falls
  // back to.
  long op = operation_id(mgr, 20000, 2);
  return bdd_to_external(relprod_rec(mgr, f, g, op));
}

bdd_handle bdd_substitute_assoc(bdd_mgr *mgr, bdd_handle f) {
  if (!bdd_check1(f)) return nullptr;
  bdd_arm(mgr);
  long op = operation_id(mgr, 30000, 1);
  return bdd_to_external(substitute_rec(mgr, f, static_cast<uintptr_t>(op)));
}
