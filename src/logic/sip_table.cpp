// The SIP table: the per-signal cache of the speed-independence-preserving
// insertion check. It is keyed by the pair (input function, sensitivity
// region) and a function shares its entry with its complement (as does a
// region), so a lookup of NOT F answers from the entry of F exactly as it
// was stored. One table is open at a time, during one signal's search.
//
// While the table is open its checks share a region-search memo, as the ts
// stays the same throughout the signal's search.
//
// Choice: the key hash adds the two handles shifted right by four bits (the
// complement mark lives in the lowest bit), so a function and its
// complement fall into the same bin; the walk order of the table reaches no
// output.
//
// Exports: sip_table_init, sip_table_lookup, sip_table_free.
#include <cstdint>

#include "logic/logic_int.h"
#include "shell/shell.h"

namespace {

struct sip_key {
  bdd_handle function;  // owned
  bdd_handle region;    // owned
};

struct sip_entry {
  int result;
  lsList ackers;        // astg_signal *, not owned
  int cost;
  bdd_handle rise;      // owned, or null
  bdd_handle fall;      // owned, or null
};

struct sip_table {
  astg_signal *signal;
  int hits;
  int misses;
  st_table *entries;    // sip_key * -> sip_entry *
  sip_memo *memo;       // the region search's memo for the signal's search
};

sip_table *open_table = nullptr;

int key_compare(const void *a, const void *b) {
  const sip_key *first = static_cast<const sip_key *>(a);
  const sip_key *second = static_cast<const sip_key *>(b);
  const bool equal = syn_same_or_complement(first->function, second->function) &&
                     syn_same_or_complement(first->region, second->region);
  return equal ? 0 : 1;
}

int key_hash(const void *key, int modulus) {
  const sip_key *k = static_cast<const sip_key *>(key);
  const uintptr_t sum = (reinterpret_cast<uintptr_t>(k->function) >> 4) + (reinterpret_cast<uintptr_t>(k->region) >> 4);
  return static_cast<int>((sum % (uintptr_t{1} << 28)) % static_cast<uintptr_t>(modulus));
}

bdd_handle copy_or_null(bdd_handle f) { return f != nullptr ? bdd_retain(kvn_bdd_mgr, f) : nullptr; }

// A new entry holding the check of F with the one cell (signal, region).
sip_entry *checked_entry(ts *system, sip_memo *memo, astg_signal *signal, bdd_handle function,
                         bdd_handle region) {
  sip_memo *former = sip_memo_use(memo);
  sip_entry *entry = new sip_entry{0, lsCreate(), 0, nullptr, nullptr};
  lsList cells = lsCreate();
  lsNewEnd(cells, sip_candidate_new(signal, region), LS_NH);
  entry->result = sip_check_insertion(system, function, cells, entry->ackers, &entry->cost, &entry->rise,
                                      &entry->fall);
  lsDestroy(cells, sip_candidate_free);
  sip_memo_use(former);
  return entry;
}

void release_table(sip_table *table) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  st_generator *gen;
  const void *key;
  void *value;
  st_foreach_item(table->entries, gen, &key, &value) {
    const sip_key *k = static_cast<const sip_key *>(key);
    sip_entry *entry = static_cast<sip_entry *>(value);
    bdd_free(mgr, k->function);
    bdd_free(mgr, k->region);
    delete k;
    lsDestroy(entry->ackers, nullptr);
    bdd_free(mgr, entry->rise);
    bdd_free(mgr, entry->fall);
    delete entry;
  }
  st_free_table(table->entries);
  sip_memo_free(table->memo);
  delete table;
}

}  // namespace

void sip_table_init(astg_signal *signal) {
  if (open_table != nullptr) release_table(open_table);
  open_table = new sip_table{signal, 0, 0, st_init_table(key_compare, key_hash), sip_memo_new()};
}

int sip_table_lookup(ts *system, bdd_handle function, bdd_handle region, lsList ackers, int *cost, bdd_handle *rise,
                     bdd_handle *fall) {
  if (open_table == nullptr) kvn_internal_error("SIP table not initialized");
  ++open_table->hits;
  const sip_key probe{function, region};
  void *value = nullptr;
  if (!st_lookup(open_table->entries, &probe, &value)) {
    --open_table->hits;
    ++open_table->misses;
    sip_key *key = new sip_key{bdd_retain(kvn_bdd_mgr, function), bdd_retain(kvn_bdd_mgr, region)};
    value = checked_entry(system, open_table->memo, open_table->signal, function, region);
    st_insert(open_table->entries, key, value);
  }
  const sip_entry *entry = static_cast<const sip_entry *>(value);
  lsCursor gen;
  lsGeneric signal;
  lsForeachItem(entry->ackers, gen, signal) lsNewEnd(ackers, signal, LS_NH);
  *cost = entry->cost;
  if (rise != nullptr) *rise = copy_or_null(entry->rise);
  if (fall != nullptr) *fall = copy_or_null(entry->fall);
  return entry->result;
}

void sip_table_free() {
  if (open_table == nullptr) return;
  const int hits = open_table->hits, misses = open_table->misses;
  release_table(open_table);
  open_table = nullptr;
  kvn_log(2, "SIP table: hit = %d, miss = %d", hits, misses);
}
