// Queries: a satisfying cube (then-branch preferred), a satisfying
// assignment over the current association, the satisfying fraction (tag 2
// of the cache, key (200, f)), the vertex count, dependency on a variable
// and the support in first-visit order. The marking queries use each
// vertex's temp_refs byte as the visit mark and leave it 0: they must not
// run inside an operation.
//
// Exports: bdd_satisfy, bdd_satisfy_support, bdd_sat_fraction,
// bdd_conjunction_fraction, bdd_count_nodes, bdd_depends_on, bdd_support_vars.
#include <algorithm>
#include <cstring>
#include <vector>

#include "bdd/bdd_int.h"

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
      ++work_->fractions_epoch;
    }
    if (work_->fractions.empty()) make_table(kFirstSize);
  }

  long double of(bdd_handle f, bdd_handle g, bdd_handle h) {
    bdd_handle args[3] = {f, g, h};
    int n = 0;
    for (bdd_handle a : args) {
      if (a == mgr_->zero) return 0.0L;
      if (a == mgr_->one) continue;
      bool repeated = false;
      for (int k = 0; k < n; k++) {
        if (args[k] == bdd_not(a)) return 0.0L;
        repeated = repeated || args[k] == a;
      }
      if (!repeated) args[n++] = a;
    }
    if (n == 0) return 1.0L;
    if (n == 1) return fraction_rec(mgr_, args[0]);
    // The key lists the arguments by word, whatever order they came in.
    for (int i = 1; i < n; i++)
      for (int k = i; k > 0 && bdd_word(args[k]) < bdd_word(args[k - 1]); k--) std::swap(args[k], args[k - 1]);
    const uintptr_t k0 = bdd_word(args[0]), k1 = bdd_word(args[1]), k2 = n == 3 ? bdd_word(args[2]) : 0;
    const bdd_fraction_entry *kept = slot(k0, k1, k2);
    if (kept->epoch == work_->fractions_epoch && kept->k0 == k0 && kept->k1 == k1 && kept->k2 == k2)
      return kept->value;
    unsigned top = bdd_top_pos(mgr_, args[0]);
    for (int k = 1; k < n; k++) top = std::min(top, bdd_top_pos(mgr_, args[k]));
    // The cofactors by the split variable; unused places stay constant one.
    bdd_handle high[3] = {mgr_->one, mgr_->one, mgr_->one};
    bdd_handle low[3] = {mgr_->one, mgr_->one, mgr_->one};
    for (int k = 0; k < n; k++) {
      high[k] = bdd_cof1(mgr_, args[k], top);
      low[k] = bdd_cof0(mgr_, args[k], top);
    }
    const long double value = 0.5L * of(high[0], high[1], high[2]) + 0.5L * of(low[0], low[1], low[2]);
    store(k0, k1, k2, value);
    return value;
  }

 private:
  // The table starts small (a short run pays for what it touches) and
  // grows, emptied, while it is stored into much more than it holds.
  static constexpr size_t kFirstSize = size_t(1) << 12;
  static constexpr size_t kLargestSize = size_t(1) << 18;

  void make_table(size_t size) {
    work_->fractions.assign(size, bdd_fraction_entry{0, 0, 0, 0, 0.0L});
    work_->fractions_stores = 0;
  }

  bdd_fraction_entry *slot(uintptr_t k0, uintptr_t k1, uintptr_t k2) {
    uint64_t i = ((k0 >> 3) * 0x9E3779B97F4A7C15ull) ^ ((k1 >> 3) * 0xC2B2AE3D27D4EB4Full) ^
                 ((k2 >> 3) * 0x165667B19E3779F9ull);
    i ^= i >> 29;
    return &work_->fractions[static_cast<size_t>(i) & (work_->fractions.size() - 1)];
  }

  void store(uintptr_t k0, uintptr_t k1, uintptr_t k2, long double value) {
    const size_t size = work_->fractions.size();
    if (++work_->fractions_stores > 2 * size && size < kLargestSize) make_table(4 * size);
    *slot(k0, k1, k2) = {k0, k1, k2, work_->fractions_epoch, value};
  }

  bdd_mgr *mgr_;
  bdd_work *work_;
};

}  // namespace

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
