// Queries: a satisfying cube (then-branch preferred), a satisfying
// assignment over the current association, the satisfying fraction (tag 2
// of the cache, key (200, f)), the vertex count, dependency on a variable
// and the support in first-visit order. The marking queries use each
// vertex's temp_refs byte as the visit mark and leave it 0: they must not
// run inside an operation.
//
// Exports: bdd_satisfy, bdd_satisfy_support, bdd_sat_fraction,
// bdd_conjunction_fraction, bdd_count_nodes, bdd_depends_on, bdd_support_vars.
#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bdd/bdd_int.h"
#include "kit/util.h"

namespace {

bdd_handle satisfy_rec(bdd_mgr *mgr, bdd_handle f) {
  if (bdd_is_terminal(f)) return f;
  int id = bdd_vtx(f)->var_id;
  bdd_handle t = bdd_then_of(f);
  if (t == mgr->zero) return bdd_unique_node(mgr, id, mgr->zero, satisfy_rec(mgr, bdd_else_of(f)));
  return bdd_unique_node(mgr, id, satisfy_rec(mgr, t), mgr->zero);
}

bdd_handle satisfy_support_rec(bdd_mgr *mgr, bdd_handle f, const std::vector<int> &ids, size_t next) {
  if (next == ids.size()) return satisfy_rec(mgr, f);
  int v = ids[next];
  if (mgr->id_to_pos[v] < bdd_top_pos(mgr, f))
    return bdd_unique_node(mgr, v, mgr->zero, satisfy_support_rec(mgr, f, ids, next + 1));
  int x = bdd_vtx(f)->var_id;
  if (v == x) next++;
  bdd_handle t = bdd_then_of(f);
  if (t != mgr->zero) return bdd_unique_node(mgr, x, satisfy_support_rec(mgr, t, ids, next), mgr->zero);
  return bdd_unique_node(mgr, x, mgr->zero, satisfy_support_rec(mgr, bdd_else_of(f), ids, next));
}

long double fraction_rec(bdd_mgr *mgr, bdd_handle f) {
  if (f == mgr->zero) return 0.0L;
  if (bdd_is_terminal(f)) return 1.0L;
  bdd_cache_wide words;
  long double value;
  static_assert(sizeof(long double) <= sizeof(words), "a fraction fits a wide result");
  if (bdd_cache_fetch_wide(mgr, 200, bdd_word(f), &words)) {
    memcpy(&value, &words, sizeof value);
    return value;
  }
  value = 0.5L * fraction_rec(mgr, bdd_then_of(f)) + 0.5L * fraction_rec(mgr, bdd_else_of(f));
  memset(&words, 0, sizeof words);
  memcpy(&words, &value, sizeof value);
  bdd_cache_store_wide(mgr, 200, bdd_word(f), words);
  return value;
}

void count_mark(bdd_handle h) {
  bdd_vertex *v = bdd_vtx(h);
  uint8_t bit = bdd_is_complemented(h) ? 2 : 1;
  if (v->temp_refs & bit) return;
  v->temp_refs |= bit;
  if (v->var_id == 0) return;
  count_mark(bdd_then_of(h));
  count_mark(bdd_else_of(h));
}

long count_walk(bdd_vertex *v, bool once) {
  if (v->temp_refs == 0) return 0;
  long n = once ? 1 : ((v->temp_refs & 1) + ((v->temp_refs >> 1) & 1));
  v->temp_refs = 0;
  if (v->var_id != 0) n += count_walk(bdd_then_vtx(v), once) + count_walk(bdd_else_vtx(v), once);
  return n;
}

bool depends_walk(bdd_mgr *mgr, bdd_vertex *v, unsigned pos, std::vector<bdd_vertex *> &visited) {
  if (v->temp_refs) return false;
  unsigned p = mgr->id_to_pos[v->var_id];
  if (p == pos) return true;
  v->temp_refs = 1;
  visited.push_back(v);
  if (p > pos) return false;
  return depends_walk(mgr, bdd_then_vtx(v), pos, visited) ||
         depends_walk(mgr, bdd_else_vtx(v), pos, visited);
}

// The marks of one support walk, in storage kept from call to call.
std::vector<bdd_vertex *> support_marks;

void support_walk(bdd_mgr *mgr, bdd_vertex *v, std::vector<bdd_handle> &out, std::vector<bdd_vertex *> &marked) {
  if (v->temp_refs) return;
  if (v->var_id != 0) {
    bdd_vertex *var = mgr->vars[v->var_id];
    if (!var->temp_refs) {
      out.push_back(bdd_vertex_handle(var));
      var->temp_refs = 1;
      marked.push_back(var);
    }
  }
  if (v->temp_refs) return;  // v is the variable's own vertex, now marked
  v->temp_refs = 1;
  marked.push_back(v);
  if (v->var_id == 0) return;
  support_walk(mgr, bdd_then_vtx(v), out, marked);
  support_walk(mgr, bdd_else_vtx(v), out, marked);
}

// The fraction of a conjunction of up to three functions, without building
// it. Where the conjunction does not depend on the split variable both
// halves are its own fraction, and x/2 + x/2 is x exactly; where it does,
// the split variable is its top variable. So every value is the one
// fraction_rec gives the conjunction's vertex, bit for bit. The values are
// kept from call to call in the manager's lossy table while no vertex is
// freed (an address then always names the same function).
class conjunction_fraction {
 public:
  explicit conjunction_fraction(bdd_mgr *mgr) : mgr_(mgr), work_(bdd_work_of(mgr)) {
    if (work_->fractions_gc != mgr->gc_count || work_->fractions_exchanges != mgr->level_exchanges) {
      work_->fractions_gc = mgr->gc_count;
      work_->fractions_exchanges = mgr->level_exchanges;
      next_epoch();
    }
    if (work_->fractions.size == 0) make_table(kFirstSize);
  }

  long double of(bdd_handle f, bdd_handle g, bdd_handle h) { return value_of(key_of(f, g, h)); }

 private:
  // The arguments that decide a conjunction's fraction: n = 0 when it is
  // the constant `value`, 1 for a single function, else the n distinct
  // non-constant arguments listed by word, whatever order they came in.
  struct args_key {
    int n = 0;
    bdd_handle a[3] = {nullptr, nullptr, nullptr};
    long double value = 1.0L;
  };

  args_key key_of(bdd_handle f, bdd_handle g, bdd_handle h) const {
    args_key key;
    for (bdd_handle x : {f, g, h}) {
      if (x == mgr_->zero) return zero_key();
      if (x == mgr_->one) continue;
      bool repeated = false;
      for (int k = 0; k < key.n; k++) {
        if (key.a[k] == bdd_not(x)) return zero_key();
        repeated = repeated || key.a[k] == x;
      }
      if (!repeated) key.a[key.n++] = x;
    }
    for (int i = 1; i < key.n; i++)
      for (int k = i; k > 0 && bdd_word(key.a[k]) < bdd_word(key.a[k - 1]); k--) std::swap(key.a[k], key.a[k - 1]);
    return key;
  }
  static args_key zero_key() {
    args_key key;
    key.value = 0.0L;
    return key;
  }

  long double value_of(const args_key &key) {
    if (key.n == 0) return key.value;
    if (key.n == 1) return fraction_rec(mgr_, key.a[0]);
    const entry_key k = packed(key);
    const bdd_fraction_entry *kept = slot(k);
    if (kept->epoch == epoch() && kept->k0 == k.k0 && kept->k1 == k.k1 && kept->k2 == k.k2) return kept->value;
    unsigned top = bdd_top_pos(mgr_, key.a[0]);
    for (int k = 1; k < key.n; k++) top = std::min(top, bdd_top_pos(mgr_, key.a[k]));
    // The cofactors by the split variable; unused places stay constant one.
    bdd_handle high[3] = {mgr_->one, mgr_->one, mgr_->one};
    bdd_handle low[3] = {mgr_->one, mgr_->one, mgr_->one};
    for (int k = 0; k < key.n; k++) {
      high[k] = bdd_cof1(mgr_, key.a[k], top);
      low[k] = bdd_cof0(mgr_, key.a[k], top);
    }
    const args_key high_key = key_of(high[0], high[1], high[2]);
    const args_key low_key = key_of(low[0], low[1], low[2]);
    // The low half's entry is fetched while the high half is worked out.
    if (low_key.n >= 2) __builtin_prefetch(slot(packed(low_key)));
    const long double high_value = value_of(high_key);
    const long double value = 0.5L * high_value + 0.5L * value_of(low_key);
    store(k, value);
    return value;
  }

  // The table starts small (a short run pays for what it touches) and
  // grows, emptied, while it is stored into much more than it holds.
  // At its largest it takes 2 MB: a larger table, which the processor's
  // caches cannot hold, loses more time to its misses than it saves in
  // fractions worked out again (a 20-signal -csc run took 5 % longer at 8 MB).
  static constexpr size_t kFirstSize = size_t(1) << 12;
  static constexpr size_t kLargestSize = size_t(1) << 16;

  // The arguments of a key with two or three as an entry keeps them: their
  // edge references (never 0, where the arena's first block header lies, so
  // k2 = 0 stands for no third argument).
  struct entry_key {
    uint32_t k0, k1, k2;
  };
  static entry_key packed(const args_key &key) {
    return {bdd_ref_of(key.a[0]), bdd_ref_of(key.a[1]), key.n == 3 ? bdd_ref_of(key.a[2]) : 0};
  }

  uint32_t epoch() const { return static_cast<uint32_t>(work_->fractions_epoch); }

  // A new epoch: nothing stored before holds. Entries keep the epoch's low
  // 32 bits, so when those come round to 0 again the table is cleared.
  void next_epoch() {
    if (static_cast<uint32_t>(++work_->fractions_epoch) != 0) return;
    bdd_fraction_table &table = work_->fractions;
    if (table.entries != nullptr) std::memset(table.entries, 0, kLargestSize * sizeof(bdd_fraction_entry));
    ++work_->fractions_epoch;
  }

  // Empties the table at `size` entries: a new epoch, without writing an
  // entry.
  void make_table(size_t size) {
    bdd_fraction_table &table = work_->fractions;
    if (table.entries == nullptr) map_entries(table);
    table.size = size;
    next_epoch();
    work_->fractions_stores = 0;
  }

  // Room for the largest table, zero until written, on large pages where
  // the kernel grants them (the heap's when no mapping can be had).
  static void map_entries(bdd_fraction_table &table) {
    void *p = util_reserve_large_pages(kLargestSize * sizeof(bdd_fraction_entry), &table.mapped, &table.mapped_bytes);
    if (p == nullptr) {
      table.entries = static_cast<bdd_fraction_entry *>(std::calloc(kLargestSize, sizeof(bdd_fraction_entry)));
      if (table.entries == nullptr) bdd_fatal_exit();
      return;
    }
    table.entries = static_cast<bdd_fraction_entry *>(p);
  }

  bdd_fraction_entry *slot(const entry_key &k) const {
    uint64_t i = (k.k0 * 0x9E3779B97F4A7C15ull) ^ (k.k1 * 0xC2B2AE3D27D4EB4Full) ^ (k.k2 * 0x165667B19E3779F9ull);
    i ^= i >> 29;
    return &work_->fractions.entries[static_cast<size_t>(i) & (work_->fractions.size - 1)];
  }

  void store(const entry_key &k, long double value) {
    const size_t size = work_->fractions.size;
    if (++work_->fractions_stores > 2 * size && size < kLargestSize) make_table(std::min(4 * size, kLargestSize));
    *slot(k) = {k.k0, k.k1, k.k2, epoch(), value};
  }

  bdd_mgr *mgr_;
  bdd_work *work_;
};

}  // namespace

bdd_fraction_table::~bdd_fraction_table() {
  if (mapped != nullptr)
    munmap(mapped, mapped_bytes);
  else
    std::free(entries);
}

bdd_handle bdd_satisfy(bdd_mgr *mgr, bdd_handle f) {
  if (!bdd_check1(f)) return nullptr;
  if (f == mgr->zero) {
    bdd_report_warning("bdd_satisfy: argument is false");
    return f;
  }
  bdd_arm(mgr);
  return bdd_to_external(satisfy_rec(mgr, f));
}

bdd_handle bdd_satisfy_support(bdd_mgr *mgr, bdd_handle f) {
  if (!bdd_check1(f)) return nullptr;
  if (f == mgr->zero) {
    bdd_report_warning("bdd_satisfy_support: argument is false");
    return f;
  }
  std::vector<int> positions;
  for (int id = 1; id <= mgr->var_count; id++)
    if (mgr->current_assoc->members[id]) positions.push_back(mgr->id_to_pos[id]);
  std::sort(positions.begin(), positions.end());
  std::vector<int> ids;
  ids.reserve(positions.size());
  for (int pos : positions) ids.push_back(mgr->pos_to_id[pos]);
  bdd_arm(mgr);
  return bdd_to_external(satisfy_support_rec(mgr, f, ids, 0));
}

long double bdd_sat_fraction(bdd_mgr *mgr, bdd_handle f) {
  if (!bdd_check1(f)) return 0.0L;
  long double value = fraction_rec(mgr, f);
  if (value == 0.0L && f != mgr->zero) bdd_report_error("bdd_sat_fraction: fraction too small to represent");
  return value;
}

long double bdd_conjunction_fraction(bdd_mgr *mgr, bdd_handle f, bdd_handle g, bdd_handle h) {
  if (!bdd_check3(f, g, h)) return 0.0L;
  return conjunction_fraction(mgr).of(f, g, h);
}

long bdd_count_nodes(bdd_mgr *mgr, bdd_handle f, int once) {
  if (!bdd_check1(f)) return 0;
  bdd_vtx(mgr->one)->temp_refs = 0;
  count_mark(f);
  return count_walk(bdd_vtx(f), once != 0);
}

int bdd_depends_on(bdd_mgr *mgr, bdd_handle f, bdd_handle v) {
  if (!bdd_check2(f, v)) return 0;
  if (!bdd_is_pos_var(mgr, v)) {
    bdd_report_warning("bdd_depends_on: second argument is not a positive variable");
    if (bdd_is_terminal(v)) return 1;
  }
  std::vector<bdd_vertex *> visited;
  bool depends = depends_walk(mgr, bdd_vtx(f), bdd_top_pos(mgr, v), visited);
  for (bdd_vertex *vertex : visited) vertex->temp_refs = 0;
  return depends ? 1 : 0;
}

void bdd_support_vars(bdd_mgr *mgr, bdd_handle f, std::vector<bdd_handle> &out) {
  out.clear();
  if (!bdd_check1(f)) return;
  std::vector<bdd_vertex *> &marked = support_marks;
  marked.clear();
  support_walk(mgr, bdd_vtx(f), out, marked);
  for (bdd_vertex *vertex : marked) vertex->temp_refs = 0;
}
