// The measure memo of one block search: while the ts stays as it is, a
// measure depends only on the sets it is taken of, and the search meets the
// same sets again and again (a union reached from two frontier blocks, a
// brick searched again, many blocks sharing one Sup or one Sdown, a
// solution made twice). The literal estimate of a signal depends only on
// the codes it is taken from, which most blocks leave as they were for
// most signals, so those counts are kept by their codes. The SIP closures
// of the solution step meet the same excitation sets again across the
// captures of one generation, so each closure is kept by its sets too. The
// memo keeps each such measure once, keyed by the sets' handles, and hands
// it to every later block with those sets.
//
// The trial insertion quantifies the new signal's variable out of its
// conflict pairs through an association of that variable alone, made once
// per search so that the operation cache serves every block of it.
//
// Keys and stored sets hold one reference each for the whole search, so a
// handle cannot be reused for another function while the memo is open. The
// literal estimate depends on the variable order as well: it is kept only
// while no reordering has moved a variable since it was stored.
//
// Exports: csc_memo_open, csc_memo_close, csc_memo_of_states,
// csc_memo_note_union, csc_memo_of_set, csc_memo_of_block, csc_memo_of_codes,
// csc_memo_of_closure, csc_memo_conflict_shape, csc_memo_order_stamp,
// csc_memo_assoc_of_var.
#include <unordered_map>
#include <utility>
#include <vector>

#include "csc/csc_int.h"

namespace {

bdd_mgr *manager() { return kvn_bdd_mgr; }

struct block_key {
  bdd_handle states, sup, sdown;
  bool operator==(const block_key &other) const {
    return states == other.states && sup == other.sup && sdown == other.sdown;
  }
};

struct block_key_hash {
  size_t operator()(const block_key &key) const {
    std::hash<const void *> h;
    return h(key.states) ^ (h(key.sup) * 31) ^ (h(key.sdown) * 1009);
  }
};

struct closure_key {
  bdd_handle p, q;
  bool backward;
  bool operator==(const closure_key &other) const {
    return p == other.p && q == other.q && backward == other.backward;
  }
};

struct closure_key_hash {
  size_t operator()(const closure_key &key) const {
    std::hash<const void *> h;
    return h(key.p) ^ (h(key.q) * 31) ^ (key.backward ? 1 : 0);
  }
};

struct codes_key {
  bdd_handle x, excited, quiescent, dc;
  bool gc;
  bool operator==(const codes_key &other) const {
    return x == other.x && excited == other.excited && quiescent == other.quiescent && dc == other.dc &&
           gc == other.gc;
  }
};

struct codes_key_hash {
  size_t operator()(const codes_key &key) const {
    std::hash<const void *> h;
    return h(key.x) ^ (h(key.excited) * 31) ^ (h(key.quiescent) * 1009) ^ (h(key.dc) * 7919) ^ (key.gc ? 1 : 0);
  }
};

// Lookups only: no walk of these tables reaches an output or an operation
// order (the close walks them to release references, nothing else).
struct measure_memo {
  std::unordered_map<bdd_handle, csc_states_memo> states;
  std::unordered_map<bdd_handle, csc_set_memo> sets;
  std::unordered_map<block_key, csc_block_memo, block_key_hash> blocks;
  std::unordered_map<codes_key, csc_literals_memo, codes_key_hash> codes;
  std::unordered_map<closure_key, bdd_handle, closure_key_hash> closures;
  // (variable, association id) in creation order.
  std::vector<std::pair<bdd_handle, int>> var_assocs;
  csc_conflict_shape conflict_shape;
};

measure_memo *open_memo = nullptr;

void release(bdd_handle f) {
  if (f != nullptr) bdd_free(manager(), f);
}

}  // namespace

void csc_memo_open() {
  csc_memo_close();
  open_memo = new measure_memo;
}

void csc_memo_close() {
  if (open_memo == nullptr) return;
  for (auto &[key, entry] : open_memo->states) {
    release(key);
    for (bdd_handle f : {entry.before, entry.leaving, entry.leaving_after, entry.parts[0], entry.parts[1]}) release(f);
  }
  for (auto &[key, entry] : open_memo->sets) release(key);
  for (auto &[key, entry] : open_memo->blocks) {
    for (bdd_handle f : {key.states, key.sup, key.sdown}) release(f);
  }
  for (auto &[key, entry] : open_memo->codes) {
    for (bdd_handle f : {key.x, key.excited, key.quiescent, key.dc}) release(f);
  }
  for (auto &[key, closed] : open_memo->closures) {
    for (bdd_handle f : {key.p, key.q, closed}) release(f);
  }
  for (const auto &[var, assoc] : open_memo->var_assocs) bdd_free_assoc(manager(), assoc);
  delete open_memo;
  open_memo = nullptr;
}

csc_states_memo *csc_memo_of_states(bdd_handle states) {
  if (open_memo == nullptr) return nullptr;
  auto [it, fresh] = open_memo->states.try_emplace(states);
  if (fresh) bdd_take_reference(manager(), states);
  return &it->second;
}

void csc_memo_note_union(bdd_handle states, bdd_handle a, bdd_handle b) {
  // A part equal to the union would be its own part: the parts of an entry
  // are always smaller sets, so no walk through them comes back.
  if (open_memo == nullptr || a == states || b == states) return;
  csc_states_memo *entry = csc_memo_of_states(states);
  if (entry == nullptr || entry->before != nullptr || entry->parts[0] != nullptr) return;
  entry->parts[0] = bdd_retain(manager(), a);
  entry->parts[1] = bdd_retain(manager(), b);
}

csc_set_memo *csc_memo_of_set(bdd_handle set) {
  if (open_memo == nullptr) return nullptr;
  auto [it, fresh] = open_memo->sets.try_emplace(set);
  if (fresh) bdd_take_reference(manager(), set);
  return &it->second;
}

csc_block_memo *csc_memo_of_block(CSC_REG *block) {
  if (open_memo == nullptr || !block->sets_computed) return nullptr;
  const block_key key{block->states, block->sup, block->sdown};
  auto [it, fresh] = open_memo->blocks.try_emplace(key);
  if (fresh) {
    for (bdd_handle f : {key.states, key.sup, key.sdown}) bdd_take_reference(manager(), f);
  }
  return &it->second;
}

csc_literals_memo *csc_memo_of_codes(bdd_handle x, bdd_handle excited, bdd_handle quiescent, bdd_handle dc, bool gc) {
  if (open_memo == nullptr) return nullptr;
  const codes_key key{x, excited, quiescent, dc, gc};
  auto [it, fresh] = open_memo->codes.try_emplace(key);
  if (fresh) {
    for (bdd_handle f : {x, excited, quiescent, dc}) bdd_take_reference(manager(), f);
  }
  return &it->second;
}

bdd_handle *csc_memo_of_closure(bdd_handle p, bdd_handle q, bool backward) {
  if (open_memo == nullptr) return nullptr;
  const closure_key key{p, q, backward};
  auto [it, fresh] = open_memo->closures.try_emplace(key, nullptr);
  if (fresh) {
    for (bdd_handle f : {p, q}) bdd_take_reference(manager(), f);
  }
  return &it->second;
}

csc_conflict_shape *csc_memo_conflict_shape() { return open_memo == nullptr ? nullptr : &open_memo->conflict_shape; }

long csc_memo_order_stamp() { return bdd_get_stats(manager()).level_exchanges; }

int csc_memo_assoc_of_var(bdd_handle var) {
  if (open_memo == nullptr) return -1;
  for (const auto &[known, assoc] : open_memo->var_assocs)
    if (known == var) return assoc;
  bdd_handle list[] = {var, nullptr};
  const int assoc = bdd_assoc_create(manager(), list, 0);
  open_memo->var_assocs.emplace_back(var, assoc);
  return assoc;
}
