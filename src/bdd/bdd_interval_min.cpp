// Interval minimisation: a small two-level function between an on-set L and
// L OR dc, chosen by the -boolmin method: one irredundant sum of products
// (0), sums of products started at different variables and ranked by
// literals (1 supported starts, 2 pending starts, 3 all starts), or the
// Espresso minimiser followed by all starts (4). The ranking of candidate
// lists lives here too.
//
// Choices: the ranking sorts the candidates by the fixed order of functions
// (not by handle value) before it ranks them, so equal costs keep that
// order; supports are held in vectors sized by the package (no fixed
// buffers); method 4 with L and dc both constant returns L without running
// the minimiser on an empty layout. Method 4 sets the minimiser's option words
// for the rest of the run (one pass, no final sparse step). The starts split
// the bounds on their own support variables rather than on auxiliary
// variables renamed from them: the same splits in the same order, so the
// same covers, without renaming there and back. Supports of up to 16
// variables run their starts on truth tables (the same splits and terminal
// rules, so the same covers); each cover is then built as a BDD over the
// support directly. As the starts never rename onto the auxiliary
// variables, supports wider than those 50 take the same starts on BDDs
// rather than ending the run.
// The truth-table frames keep their lookups (open addressing, by variable
// id, by vertex, by table) and their layouts in storage reused from call to
// call, each frame emptying what it filled.
// The ranking works out the unateness measure only between equal literal
// counts (the only place it decides), by one walk over the function that
// finds which variables some satisfying assignment sets to 0 and which to 1
// (up to 64 support variables; implication tests above that); when only the
// best candidate is wanted it counts no candidate whose support alone
// exceeds the best count found (a factored form names every support
// variable): the same choice for less work. The starting methods keep their
// results above the table limit for the run (the same interval is asked
// again and again on the circuit roads): a memo under references, keyed by
// the bounds, the method and the minimiser's option words, emptied when the
// variable order changes and when the manager closes. The literal count
// alone (on tables and on BDDs) stops the starts at a candidate whose
// count no start can beat: the interval needs every one of its variables,
// and its count is the number of them, one more for each that every
// function of the interval is binate in (read off the bounds by a walk
// that builds no vertex). On BDDs they stop as well at a candidate one
// literal above that when no formula of the interval names the needed
// literals (at most six) once each, tried as truth tables over their
// variables. The count is the same; the remaining starts are not run,
// and above the table limit no candidate list is made or ranked. There
// the count runs its starts in a manager of its own (the counting space,
// see count_wide), whose variables stand for
// the support in its order: the same shapes, so the same counts. There
// each start runs the plain order recursion on the bounds moved to the
// start's own rotation of the order (rotating_frame): the same splits, so
// the same cover, with every split at the top of the bounds. The covers
// above the table limit are made there too (starts_in_space): each start's
// candidate is copied back into the run's manager, which ranks them as
// before and so makes the covers but none of the starts' other vertices.
//
// Exports: bdd_minimize_interval, bdd_minimize_interval_literals,
// bdd_interval_table_limit,
// bdd_interval_weight, bdd_interval_read_once, bdd_interval_read_once_stops,
// bdd_interval_rank_shortcuts, bdd_interval_rank_skips,
// bdd_interval_results_memo, bdd_interval_memo_hits, bdd_interval_count_space,
// bdd_interval_forget_manager, bdd_interval_abandon_memo, bdd_cover_list_unique,
// bdd_count_unate_vars,
// bdd_extra_compare_pointers, bdd_extra_free_item.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "bdd/bdd_int.h"
#include "kit/espresso.h"
#include "kit/util.h"
#include "shell/shell.h"

namespace {

// The manager last given to a candidate-generating method.
bdd_mgr *module_mgr = nullptr;

// A candidate while the list is ranked.
struct ranking_record {
  bdd_handle f;
  int literals;
  int measure;
};

int bdd_extra_compare_weights(lsGeneric a, lsGeneric b) {
  const ranking_record *ra = static_cast<const ranking_record *>(a);
  const ranking_record *rb = static_cast<const ranking_record *>(b);
  if (ra->f == rb->f) return 0;
  if (ra->literals != rb->literals) return ra->literals < rb->literals ? -1 : 1;
  if (ra->measure != rb->measure) return ra->measure < rb->measure ? -1 : 1;
  return 0;
}

std::vector<bdd_handle> support_of(bdd_mgr *mgr, bdd_handle f) {
  std::vector<bdd_handle> vars;
  bdd_support_vars(mgr, f, vars);
  return vars;
}

// The bounds as they are, split on their support variables (sorted by
// order position): the list recursion splits from support[s] on and then
// by the order, which for a support sorted by position is the order that
// auxiliary variables renamed from it would keep. So every start gives the
// function it would give over auxiliary variables renamed back, without
// the two renamings; and the bounds' vertices, with the cofactors the
// operation cache holds of them, stay those of the functions they came
// from, which the bounds of one estimate share.
struct support_frame {
  bdd_mgr *mgr;
  int n;
  std::vector<bdd_handle> list;  // the n support variables, then null
  bdd_handle lower, upper;       // borrowed

  support_frame(bdd_mgr *manager, const std::vector<bdd_handle> &support, bdd_handle L, bdd_handle U)
      : mgr(manager), n(static_cast<int>(support.size())), list(support), lower(L), upper(U) {
    list.push_back(nullptr);
  }
  // The candidate of start s (new reference).
  bdd_handle candidate(int s) { return sop_min(mgr, lower, upper, s, list.data()); }
  bdd_handle back(bdd_handle candidate) { return candidate; }
};

void append(lsList list, bdd_handle f) { lsNewEnd(list, static_cast<lsGeneric>(f), LS_NH); }

// ---------------------------------------------------------------- truth tables

// Up to this many support variables the starts run on truth tables instead
// of BDDs. Both give the same covers: the
// recursion below splits on the same variables in the same order and
// applies the same terminal rules, so each start yields the same function,
// which is then built as a BDD over the support variables directly.
int table_var_limit = 16;

// A table of k variables holds bit m for the assignment whose table
// variable j has the value of bit j of m: 2^(k-6) words, or one word for
// k <= 6 that repeats along the absent variables (so the constant one is
// all ones at every k). Table variable k - 1 is the top one: its cofactors
// are the two halves of the table. The support variables (sorted by order
// position, support[0] the topmost) sit at table variables n - 1 - i in the
// "natural" layout; each start permutes them so that its splits come from
// the top down.
constexpr uint64_t kVarMask[6] = {0xAAAAAAAAAAAAAAAAull, 0xCCCCCCCCCCCCCCCCull, 0xF0F0F0F0F0F0F0F0ull,
                                  0xFF00FF00FF00FF00ull, 0xFFFF0000FFFF0000ull, 0xFFFFFFFF00000000ull};
constexpr uint64_t kOnes = ~uint64_t(0);

inline size_t table_words(int k) { return k > 6 ? size_t(1) << (k - 6) : 1; }

// Does the one-word table w depend on table variable j (j < 6)?
inline bool word_depends(uint64_t w, int j) { return (((w >> (1 << j)) ^ w) & ~kVarMask[j]) != 0; }
inline uint64_t word_cofactor(uint64_t w, int j, bool value) {
  const int shift = 1 << j;
  if (value) {
    const uint64_t high = w & kVarMask[j];
    return high | (high >> shift);
  }
  const uint64_t low = w & ~kVarMask[j];
  return low | (low << shift);
}

// The irredundant cover of [L, U] for one-word tables of k variables,
// splitting on the top variable first.
uint64_t word_isop(uint64_t L, uint64_t U, int k) {
  for (;;) {
    if (L == 0) return 0;
    if (U == kOnes) return kOnes;
    if (L == U) return L;
    // A split on a variable neither bound depends on leaves the interval
    // as it is.
    if (word_depends(L, k - 1) || word_depends(U, k - 1)) break;
    k--;
  }
  const int j = k - 1;
  const uint64_t L1 = word_cofactor(L, j, true), L0 = word_cofactor(L, j, false);
  const uint64_t U1 = word_cofactor(U, j, true), U0 = word_cofactor(U, j, false);
  const uint64_t f0 = word_isop(L0 & ~U1, U0, j);
  const uint64_t f1 = word_isop(L1 & ~U0, U1, j);
  const uint64_t fd = word_isop((L0 & ~f0) | (L1 & ~f1), U0 & U1, j);
  return (f1 & kVarMask[j]) | (f0 & ~kVarMask[j]) | fd;
}

// Two words at a time (the compiler's vector extension; plain code where
// the target has no vector unit).
using word_pair = uint64_t __attribute__((vector_size(16)));
inline word_pair load_pair(const uint64_t *p) {
  word_pair v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void store_pair(uint64_t *p, word_pair v) { std::memcpy(p, &v, sizeof v); }

// f(w, width) for words w of 0..count-1, two at a time where it can:
// load_words and store_words read and write one word or a pair by the width given.
struct one_word {};
struct two_words {};
inline uint64_t load_words(const uint64_t *p, one_word) { return *p; }
inline word_pair load_words(const uint64_t *p, two_words) { return load_pair(p); }
inline void store_words(uint64_t *p, uint64_t v) { *p = v; }
inline void store_words(uint64_t *p, word_pair v) { store_pair(p, v); }
template <typename F>
inline void for_words(size_t count, F f) {
  size_t w = 0;
  for (; w + 2 <= count; w += 2) f(w, two_words{});
  for (; w < count; w++) f(w, one_word{});
}

// Swaps table variables a < b of a full table of n variables.
void swap_table_vars(uint64_t *t, int n, int a, int b) {
  const size_t words = table_words(n);
  if (a >= 6) {
    // The words with bit A set and bit B clear, each with its partner.
    const size_t A = size_t(1) << (a - 6), B = size_t(1) << (b - 6);
    for (size_t base = 0; base < words; base += 2 * B)
      for (size_t run = base + A; run < base + B; run += 2 * A)
        for_words(A, [t, run, A, B](size_t i, auto width) {
          uint64_t *x = t + run + i, *y = t + run + i - A + B;
          const auto v = load_words(x, width);
          store_words(x, load_words(y, width));
          store_words(y, v);
        });
  } else if (b >= 6) {
    const size_t B = size_t(1) << (b - 6);
    const uint64_t m = kVarMask[a];
    const int shift = 1 << a;
    if (B >= 2) {
      // Runs of an even number of words: two at a time.
      for (size_t base = 0; base < words; base += 2 * B)
        for (size_t w = base; w < base + B; w += 2) {
          const word_pair lo = load_pair(t + w), hi = load_pair(t + w + B);
          store_pair(t + w, (lo & ~m) | ((hi & ~m) << shift));
          store_pair(t + w + B, (hi & m) | ((lo & m) >> shift));
        }
      return;
    }
    for (size_t base = 0; base < words; base += 2 * B)
      for (size_t w = base; w < base + B; w++) {
        const uint64_t lo = t[w], hi = t[w + B];
        t[w] = (lo & ~m) | ((hi & ~m) << shift);
        t[w + B] = (hi & m) | ((lo & m) >> shift);
      }
  } else {
    const int delta = (1 << b) - (1 << a);
    const uint64_t m = kVarMask[a] & ~kVarMask[b];
    size_t w = 0;
    for (; w + 2 <= words; w += 2) {
      const word_pair v = load_pair(t + w);
      const word_pair x = ((v >> delta) ^ v) & m;
      store_pair(t + w, v ^ x ^ (x << delta));
    }
    for (; w < words; w++) {
      const uint64_t x = ((t[w] >> delta) ^ t[w]) & m;
      t[w] ^= x ^ (x << delta);
    }
  }
}

// A lookup from 64-bit keys to values, kept from frame to frame: a frame
// empties it when it closes, so that no frame builds tables of its own.
// Walks follow insertion order.
template <typename Value>
class word_table {
 public:
  // The value of key, or null.
  Value *find(uint64_t key) {
    const size_t i = slots.find(hash(key), [key](const slot &s) { return s.key == key; });
    return i == walk_slots<slot>::kNone ? nullptr : &slots[i].value;
  }
  // Adds key (absent) with its value.
  void insert(uint64_t key, Value value) {
    slots.place(hash(key), slot{key, value, 0}, [](const slot &s) { return hash(s.key); });
  }
  template <typename Visit>
  void for_each(Visit visit) {
    for (size_t i : slots.filled()) visit(slots[i].value);
  }
  void clear() { slots.start(); }

 private:
  struct slot {
    uint64_t key = 0;
    Value value{};
    uint32_t stamp = 0;
  };
  static size_t hash(uint64_t key) {
    const uint64_t h = key * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h ^ (h >> 29));
  }
  walk_slots<slot> slots;
};

class table_frame {
 public:
  // A layout: table variable -> support index, for the first n entries.
  using layout = std::array<int, KVN_BDD_AUX_COUNT>;
  struct candidate_type {
    const uint64_t *table;
    layout var_at;
  };
  bdd_mgr *mgr;
  int n;

  table_frame(bdd_mgr *manager, const std::vector<bdd_handle> &support, bdd_handle L, bdd_handle U)
      : mgr(manager), n(static_cast<int>(support.size())), vars(support), words(table_words(n)) {
    // The stores are kept from call to call and only ever grow: the
    // recursion's stack (three half tables per level, three full tables in
    // all), the bounds in both layouts, every start's candidate
    // and one scratch table.
    stack_size = 3 * words + 64;
    const size_t needed = stack_size + words * static_cast<size_t>(n + 5);
    if (store.size() < needed) store.resize(needed);
    stack = store.data();
    results = store.data() + stack_size;
    size_t ids = 0;
    for (bdd_handle v : support) ids = std::max(ids, size_t(bdd_vtx(v)->var_id) + 1);
    if (index_of_id.size() < ids) index_of_id.resize(ids);
    for (int i = 0; i < n; i++) index_of_id[bdd_vtx(support[static_cast<size_t>(i)])->var_id] = n - 1 - i;
    lower = result_slot();
    upper = result_slot();
    fill(L, n, lower);
    fill(U, n, upper);
    start_lower = result_slot();
    start_upper = result_slot();
    scratch = result_slot();
    for (int j = 0; j < n; j++) natural[static_cast<size_t>(j)] = n - 1 - j;
  }
  ~table_frame() {
    word_bdds.for_each([this](bdd_handle f) { bdd_free(mgr, f); });
    for (const table_entry &entry : table_entries) bdd_free(mgr, entry.f);
    table_entries.clear();
    table_contents.clear();
    vertex_words.clear();
    word_bdds.clear();
    table_heads.clear();
  }

  // The cover of start s: splits on support variables s, s + 1, ..., n - 1,
  // then on the rest by their order positions, which for the support sorted
  // by position are 0, 1, ..., s - 1 (as the BDD starts split them).
  candidate_type candidate(int s) {
    // The t-th split sits at table variable n - 1 - t.
    layout target;
    int t = 0;
    for (int i = s; i < n; i++) target[static_cast<size_t>(n - 1 - t++)] = i;
    for (int i = 0; i < s; i++) target[static_cast<size_t>(n - 1 - t++)] = i;
    uint64_t *result = result_slot();
    top = 0;
    if (s == 0) {
      // The natural layout itself: the bounds as they are.
      isop(lower, upper, n, result);
      return {result, natural};
    }
    std::copy(lower, lower + words, start_lower);
    std::copy(upper, upper + words, start_upper);
    layout at = natural;
    permute(at, target, {start_lower, start_upper});
    isop(start_lower, start_upper, n, result);
    return {result, at};
  }

  bool depends(const candidate_type &c, int i) const {
    int j = 0;
    while (c.var_at[static_cast<size_t>(j)] != i) j++;
    if (j < 6) {
      for (size_t w = 0; w < words; w++)
        if (word_depends(c.table[w], j)) return true;
      return false;
    }
    const size_t stride = size_t(1) << (j - 6);
    for (size_t w = 0; w < words; w++)
      if (!(w & stride) && c.table[w] != c.table[w | stride]) return true;
    return false;
  }

  // The candidate's table in the natural layout (valid until the next
  // call).
  const uint64_t *natural_table(const candidate_type &c) {
    if (std::equal(natural.begin(), natural.begin() + n, c.var_at.begin())) return c.table;
    std::copy(c.table, c.table + words, scratch);
    layout at = c.var_at;
    permute(at, natural, {scratch});
    return scratch;
  }
  // A natural-layout table as a BDD over the support variables (new
  // reference).
  bdd_handle natural_bdd(const uint64_t *t) { return to_bdd(t, n); }
  // The candidate as a BDD over the support variables (new reference).
  bdd_handle back(const candidate_type &c) { return natural_bdd(natural_table(c)); }
  size_t table_size() const { return words; }
  // Does a natural-layout table depend on table variable j?
  bool depends_natural(const uint64_t *t, int j) const {
    if (j < 6) {
      for (size_t w = 0; w < words; w++)
        if (word_depends(t[w], j)) return true;
      return false;
    }
    const size_t stride = size_t(1) << (j - 6);
    for (size_t w = 0; w < words; w++)
      if (!(w & stride) && t[w] != t[w | stride]) return true;
    return false;
  }
  // The number of variables a natural-layout table depends on.
  int support_size(const uint64_t *t) const {
    int count = 0;
    for (int j = 0; j < n; j++) count += depends_natural(t, j) ? 1 : 0;
    return count;
  }
  // How often every function of the interval names table variable j
  // (natural layout) at least: once for each direction in which some point
  // of the lower bound and some point outside the upper bound differ in
  // that variable alone. 0: not needed; 1: needed; 2: needed both ways, so
  // every function is binate in it and no formula names it only once.
  int weight(int j) const {
    bool rising = false, falling = false;
    if (j < 6) {
      const int shift = 1 << j;
      for (size_t w = 0; w < words; w++) {
        const uint64_t flipped = ((upper[w] & kVarMask[j]) >> shift) | ((upper[w] & ~kVarMask[j]) << shift);
        const uint64_t outside = lower[w] & ~flipped;
        rising = rising || (outside & kVarMask[j]) != 0;
        falling = falling || (outside & ~kVarMask[j]) != 0;
      }
    } else {
      const size_t stride = size_t(1) << (j - 6);
      for (size_t w = 0; w < words; w++) {
        if (!(lower[w] & ~upper[w ^ stride])) continue;
        if (w & stride)
          rising = true;
        else
          falling = true;
      }
    }
    return (rising ? 1 : 0) + (falling ? 1 : 0);
  }

 private:
  const std::vector<bdd_handle> &vars;  // the support, borrowed
  size_t words;
  static std::vector<uint64_t> store;
  uint64_t *stack = nullptr, *results = nullptr;
  size_t stack_size = 0, top = 0;
  // Table variable by variable id (valid for the support's ids only).
  static std::vector<int> index_of_id;
  layout natural;
  uint64_t *lower = nullptr, *upper = nullptr, *start_lower = nullptr, *start_upper = nullptr, *scratch = nullptr;
  // The memos of fill and to_bdd, kept from frame to frame and emptied by
  // the destructor: one-word tables by vertex, BDDs by one-word table
  // (holding their references), and BDDs by table, chained
  // by the table's hash, their contents in table_contents.
  struct table_entry {
    size_t offset, count;
    bdd_handle f;
    size_t next;  // entry index + 1 of the next table with the same hash, 0 at the end
  };
  static word_table<uint64_t> vertex_words;
  static word_table<bdd_handle> word_bdds;
  static word_table<size_t> table_heads;  // entry index + 1 of the chain's head
  static std::vector<table_entry> table_entries;
  static std::vector<uint64_t> table_contents;

  uint64_t *result_slot() {
    if (results + words > store.data() + store.size()) kvn_internal_error("truth table store exhausted");
    uint64_t *slot = results;
    results += words;
    return slot;
  }
  uint64_t *push(size_t count) {
    if (top + count > stack_size) kvn_internal_error("truth table stack exhausted");
    uint64_t *slot = stack + top;
    top += count;
    return slot;
  }

  // Moves the tables from layout `at` to layout `target` (both: table
  // variable -> support index); `at` ends equal to `target`.
  void permute(layout &at, const layout &target, std::initializer_list<uint64_t *> tables) {
    for (int p = n - 1; p >= 0; p--) {
      int q = 0;
      while (at[static_cast<size_t>(q)] != target[static_cast<size_t>(p)]) q++;
      if (q == p) continue;
      for (uint64_t *t : tables) swap_table_vars(t, n, std::min(p, q), std::max(p, q));
      std::swap(at[static_cast<size_t>(p)], at[static_cast<size_t>(q)]);
    }
  }

  // The table of f in the natural layout, over table variables 0..k-1 (f
  // depends on no other), into out.
  void fill(bdd_handle f, int k, uint64_t *out) {
    if (k <= 6) {
      out[0] = word_of(f);
      return;
    }
    const size_t half = table_words(k - 1);
    if (!bdd_is_terminal(f) && index_of_id[bdd_vtx(f)->var_id] == k - 1) {
      fill(bdd_else_of(f), k - 1, out);
      fill(bdd_then_of(f), k - 1, out + half);
    } else {
      fill(f, k - 1, out);
      std::copy(out, out + half, out + half);
    }
  }

  // The one-word table of f, which depends on table variables below 6 only.
  uint64_t word_of(bdd_handle f) {
    const uint64_t flip = bdd_is_complemented(f) ? kOnes : 0;
    bdd_vertex *v = bdd_vtx(f);
    if (v->var_id == 0) return kOnes ^ flip;  // the package's one terminal is true
    const uint64_t vertex_key = reinterpret_cast<uintptr_t>(v);
    if (const uint64_t *found = vertex_words.find(vertex_key)) return *found ^ flip;
    const bdd_handle regular = bdd_regular(f);
    const int j = index_of_id[v->var_id];
    const uint64_t w = (word_of(bdd_then_of(regular)) & kVarMask[j]) | (word_of(bdd_else_of(regular)) & ~kVarMask[j]);
    vertex_words.insert(vertex_key, w);
    return w ^ flip;
  }

  bool zero(const uint64_t *t, size_t count) const {
    for (size_t w = 0; w < count; w++)
      if (t[w]) return false;
    return true;
  }
  bool ones(const uint64_t *t, size_t count) const {
    for (size_t w = 0; w < count; w++)
      if (~t[w]) return false;
    return true;
  }
  bool same(const uint64_t *a, const uint64_t *b, size_t count) const { return std::equal(a, a + count, b); }

  // The irredundant cover of [L, U] over table variables 0..k-1, splitting
  // on the top variable first, into R.
  void isop(const uint64_t *L, const uint64_t *U, int k, uint64_t *R) {
    if (k <= 6) {
      R[0] = word_isop(L[0], U[0], k);
      return;
    }
    const size_t count = table_words(k), half = count / 2;
    if (zero(L, count)) {
      std::fill(R, R + count, 0);
      return;
    }
    if (ones(U, count)) {
      std::fill(R, R + count, kOnes);
      return;
    }
    if (same(L, U, count)) {
      std::copy(L, L + count, R);
      return;
    }
    const uint64_t *L0 = L, *L1 = L + half, *U0 = U, *U1 = U + half;
    if (same(L0, L1, half) && same(U0, U1, half)) {
      isop(L0, U0, k - 1, R);
      std::copy(R, R + half, R + half);
      return;
    }
    const size_t mark = top;
    uint64_t *lower_part = push(half), *upper_d = push(half), *fd = push(half);
    uint64_t *f0 = R, *f1 = R + half;
    for_words(half, [&](size_t w, auto width) { store_words(lower_part + w, load_words(L0 + w, width) & ~load_words(U1 + w, width)); });
    isop(lower_part, U0, k - 1, f0);
    for_words(half, [&](size_t w, auto width) { store_words(lower_part + w, load_words(L1 + w, width) & ~load_words(U0 + w, width)); });
    isop(lower_part, U1, k - 1, f1);
    for_words(half, [&](size_t w, auto width) {
      store_words(lower_part + w, (load_words(L0 + w, width) & ~load_words(f0 + w, width)) | (load_words(L1 + w, width) & ~load_words(f1 + w, width)));
      store_words(upper_d + w, load_words(U0 + w, width) & load_words(U1 + w, width));
    });
    isop(lower_part, upper_d, k - 1, fd);
    for_words(half, [&](size_t w, auto width) {
      const auto d = load_words(fd + w, width);
      store_words(f0 + w, load_words(f0 + w, width) | d);
      store_words(f1 + w, load_words(f1 + w, width) | d);
    });
    top = mark;
  }

  // The BDD (new reference) of a natural-layout table over table variables
  // 0..k-1; the memos keep one BDD per distinct table.
  bdd_handle to_bdd(const uint64_t *t, int k) {
    if (k <= 6) return word_bdd(t[0], k);
    const size_t count = table_words(k), half = count / 2;
    if (same(t, t + half, half)) return to_bdd(t, k - 1);
    uint64_t key = static_cast<uint64_t>(k);
    for (size_t w = 0; w < count; w++) key = (key ^ t[w]) * 0x9E3779B97F4A7C15ull;
    size_t *head = table_heads.find(key);
    for (size_t e = head != nullptr ? *head : 0; e != 0; e = table_entries[e - 1].next) {
      const table_entry &entry = table_entries[e - 1];
      if (entry.count == count && same(table_contents.data() + entry.offset, t, count))
        return bdd_retain(mgr, entry.f);
    }
    bdd_handle result = node(k - 1, to_bdd(t + half, k - 1), to_bdd(t, k - 1));
    // The recursion may have added chains: look the head up again.
    head = table_heads.find(key);
    table_entries.push_back({table_contents.size(), count, bdd_retain(mgr, result), head != nullptr ? *head : 0});
    table_contents.insert(table_contents.end(), t, t + count);
    if (head != nullptr)
      *head = table_entries.size();
    else
      table_heads.insert(key, table_entries.size());
    return result;
  }

  bdd_handle word_bdd(uint64_t w, int k) {
    if (w == 0) return bdd_const_zero(mgr);
    if (w == kOnes) return bdd_const_one(mgr);
    while (!word_depends(w, k - 1)) k--;
    if (bdd_handle *found = word_bdds.find(w)) return bdd_retain(mgr, *found);
    const int j = k - 1;
    bdd_handle result = node(j, word_bdd(word_cofactor(w, j, true), j), word_bdd(word_cofactor(w, j, false), j));
    word_bdds.insert(w, bdd_retain(mgr, result));
    return result;
  }

  // if table variable j then t else e; releases t and e.
  bdd_handle node(int j, bdd_handle t, bdd_handle e) {
    bdd_handle result = bdd_if_then_else(mgr, vars[static_cast<size_t>(n - 1 - j)], t, e);
    bdd_free(mgr, t);
    bdd_free(mgr, e);
    return result;
  }
};

std::vector<uint64_t> table_frame::store;
std::vector<int> table_frame::index_of_id;
word_table<uint64_t> table_frame::vertex_words;
word_table<bdd_handle> table_frame::word_bdds;
word_table<size_t> table_frame::table_heads;
std::vector<table_frame::table_entry> table_frame::table_entries;
std::vector<uint64_t> table_frame::table_contents;

// The starting methods over either frame: a support_frame (BDDs over the
// support variables) or a table_frame.
bool frame_depends(support_frame &frame, bdd_handle c, int i) {
  return bdd_depends_on(frame.mgr, c, frame.list[static_cast<size_t>(i)]);
}
bool frame_depends(table_frame &frame, const table_frame::candidate_type &c, int i) { return frame.depends(c, i); }

// An emit that returns a bool stops the starts when it returns false.
template <typename Emit, typename Candidate>
bool emitted(Emit &emit, const Candidate &c) {
  if constexpr (std::is_same_v<decltype(emit(c)), bool>) {
    return emit(c);
  } else {
    emit(c);
    return true;
  }
}

// Each start's candidate goes to emit(candidate) as it is made.
template <typename Frame, typename Emit>
void run_all_starts(Frame &frame, Emit emit) {
  for (int s = 0; s < frame.n; s++)
    if (!emitted(emit, frame.candidate(s))) return;
}

template <typename Frame, typename Emit>
void run_supported_starts(Frame &frame, Emit emit) {
  int n = frame.n;
  std::vector<bool> in_set(static_cast<size_t>(n), true);
  for (int s = 0; s < n; s++) {
    if (!in_set[static_cast<size_t>(s)]) continue;
    auto on_aux = frame.candidate(s);
    for (int i = 0; i < n; i++)
      if (!frame_depends(frame, on_aux, i)) in_set[static_cast<size_t>(i)] = false;
    if (!emitted(emit, on_aux)) return;
  }
}

template <typename Frame, typename Emit>
void run_pending_starts(Frame &frame, Emit emit) {
  enum { UNTRIED, PENDING, USED };
  int n = frame.n;
  std::vector<int> state(static_cast<size_t>(std::max(n, 1)), UNTRIED);
  state[0] = USED;
  auto current = frame.candidate(0);
  for (;;) {
    if (n >= 2)
      for (int i = 1; i < n; i++)
        if (state[static_cast<size_t>(i)] == UNTRIED && frame_depends(frame, current, i))
          state[static_cast<size_t>(i)] = PENDING;
    int next = -1;
    for (int i = 1; i < n && next < 0; i++)
      if (state[static_cast<size_t>(i)] == PENDING) next = i;
    if (!emitted(emit, current) || next < 0) return;
    state[static_cast<size_t>(next)] = USED;
    current = frame.candidate(next);
  }
}

template <typename Frame, typename Emit>
void run_starts(Frame &frame, int method, Emit emit) {
  if (method == 1)
    run_supported_starts(frame, emit);
  else if (method == 2)
    run_pending_starts(frame, emit);
  else
    run_all_starts(frame, emit);
}

// The candidates of the starts as BDDs at the end of the list.
template <typename Frame>
void run_starts(Frame &frame, int method, lsList candidates) {
  run_starts(frame, method, [&frame, candidates](const auto &c) { append(candidates, frame.back(c)); });
}

// The fixed order of functions under the current variable order: the walk
// follows both graphs from the top down to the first difference: the top
// variable nearer the top of the order first, then the then-branches, then
// the else-branches, zero before one.
// It never depends on where the vertices were allocated, so the ranking's
// ties come out the same whenever collections ran.
int compare_functions(lsGeneric a, lsGeneric b) {
  const bdd_mgr *mgr = module_mgr;
  bdd_handle f = static_cast<bdd_handle>(a), g = static_cast<bdd_handle>(b);
  while (f != g) {
    const unsigned pf = bdd_top_pos(mgr, f), pg = bdd_top_pos(mgr, g);
    if (pf != pg) return pf < pg ? -1 : 1;
    if (bdd_is_terminal(f)) return f == mgr->zero ? -1 : 1;
    bdd_handle f_then = bdd_then_of(f), g_then = bdd_then_of(g);
    if (f_then != g_then) {
      f = f_then;
      g = g_then;
    } else {
      f = bdd_else_of(f);
      g = bdd_else_of(g);
    }
  }
  return 0;
}

// Ranking shortcuts: the measure only where literal counts tie, and, when
// only the best candidate is wanted, no count for a candidate that cannot
// win. Off only in tests, which compare both ways.
bool rank_shortcuts = true;
long rank_skips = 0;

// A candidate's unateness measure, worked out on first use.
int measure_of(bdd_mgr *mgr, ranking_record &record, std::vector<bool> &measured, size_t i) {
  if (!measured[i]) {
    record.measure = bdd_count_unate_vars(mgr, record.f);
    measured[i] = true;
  }
  return record.measure;
}

// Sorts the list by the fixed order of functions and drops repeats;
// returns the items left as records (literal counts and measures not yet
// filled), the list emptied.
std::vector<ranking_record> unique_records(lsList list) {
  lsSortItems(list, compare_functions);
  lsDropRepeats(list, compare_functions, bdd_extra_free_item);
  std::vector<ranking_record> records;
  records.reserve(static_cast<size_t>(lsLength(list)));
  lsGeneric item = nullptr;
  while (lsDelBegin(list, &item) == LS_OK) records.push_back({static_cast<bdd_handle>(item), 0, 0});
  return records;
}

// bdd_cover_list_unique with the module manager copy as it stands.
void rank_list(lsList list) {
  if (lsLength(list) < 2) {
    // Nothing to sort or drop.
    return;
  }
  bdd_mgr *mgr = module_mgr;
  std::vector<ranking_record> records = unique_records(list);
  if (records.size() < 2) {
    for (ranking_record &record : records) append(list, record.f);
    return;
  }
  std::vector<bool> measured(records.size(), false);
  for (ranking_record &record : records) {
    int support = 0;
    bdd_literals_count_fast(mgr, record.f, &record.literals, &support);
  }
  // The measure decides between equal literal counts only.
  for (size_t i = 0; i < records.size(); i++) {
    bool tied = !rank_shortcuts;
    for (size_t j = 0; j < records.size() && !tied; j++) tied = j != i && records[j].literals == records[i].literals;
    if (tied) measure_of(mgr, records[i], measured, i);
  }
  for (ranking_record &record : records) lsNewEnd(list, &record, LS_NH);
  lsSortItems(list, bdd_extra_compare_weights);
  std::vector<bdd_handle> order;
  lsGeneric item = nullptr;
  while (lsDelBegin(list, &item) == LS_OK) order.push_back(static_cast<ranking_record *>(item)->f);
  for (bdd_handle f : order) append(list, f);
}

// The first item rank_list would put first, taken out of the list (a new
// reference: the list, destroyed here, releases the rest). A candidate's
// factored literal count is at least its support size, so a candidate whose
// support exceeds the best count so far is passed over without a count.
// Equal literal counts are decided by the measure, then by the order of
// functions, as in the ranking.
bdd_handle take_best(lsList list) {
  bdd_mgr *mgr = module_mgr;
  if (!rank_shortcuts) {
    rank_list(list);
    lsGeneric result = nullptr;
    lsDelBegin(list, &result);
    lsDestroy(list, bdd_extra_free_item);
    return static_cast<bdd_handle>(result);
  }
  std::vector<ranking_record> records = unique_records(list);
  lsDestroy(list, nullptr);
  const size_t count = records.size();
  if (count == 0) return nullptr;
  size_t best = 0;
  if (count > 1) {
    std::vector<int> support(count);
    std::vector<bdd_handle> vars;
    for (size_t i = 0; i < count; i++) {
      vars.clear();
      bdd_support_vars(mgr, records[i].f, vars);
      support[i] = static_cast<int>(vars.size());
    }
    std::vector<size_t> by_support(count);
    for (size_t i = 0; i < count; i++) by_support[i] = i;
    std::stable_sort(by_support.begin(), by_support.end(), [&](size_t a, size_t b) { return support[a] < support[b]; });
    std::vector<bool> measured(count, false);
    bool have_best = false;
    for (size_t i : by_support) {
      if (have_best && support[i] > records[best].literals) {
        rank_skips++;
        continue;
      }
      int candidate_support = 0;
      bdd_literals_count_fast(mgr, records[i].f, &records[i].literals, &candidate_support);
      bool better = !have_best || records[i].literals < records[best].literals;
      if (!better && records[i].literals == records[best].literals) {
        const int mi = measure_of(mgr, records[i], measured, i), mb = measure_of(mgr, records[best], measured, best);
        better = mi < mb || (mi == mb && i < best);
      }
      if (better) best = i;
      have_best = true;
    }
  }
  for (size_t i = 0; i < count; i++)
    if (i != best) bdd_extra_free_item(records[i].f);
  return records[best].f;
}

// Returns the first item of a ranked list (it stays in the list).
bdd_handle first_item(lsList list) {
  lsGeneric item = nullptr;
  lsFirstItem(list, &item, LS_NH);
  return static_cast<bdd_handle>(item);
}

// Defined with the counting space below.
bool starts_in_space(bdd_mgr *mgr, bdd_handle L, bdd_handle U, const std::vector<bdd_handle> &support, int method,
                     lsList candidates);

// Methods 1 to 3 as computed; *above_limit tells whether the starts ran on BDDs.
bdd_handle minimize_by_starts_plain(bdd_mgr *mgr, bdd_handle L, bdd_handle dc, lsList list, int method,
                                    bool *above_limit) {
  module_mgr = mgr;
  lsList candidates = lsCreate();
  bdd_handle U = bdd_disjunction(mgr, L, dc);
  std::vector<bdd_handle> lower_support = support_of(mgr, L), upper_support = support_of(mgr, U), support;
  bdd_merge_supports(lower_support, upper_support, support);
  if (support.empty()) {
    append(candidates, bdd_retain(mgr, L));
  } else {
    if (static_cast<int>(support.size()) <= table_var_limit) {
      table_frame frame(mgr, support, L, U);
      run_starts(frame, method, candidates);
    } else {
      *above_limit = true;
      if (!starts_in_space(mgr, L, U, support, method, candidates)) {
        support_frame frame(mgr, support, L, U);
        run_starts(frame, method, candidates);
      }
    }
  }
  bdd_free(mgr, U);

  if (list != nullptr) {
    lsGeneric item = nullptr;
    while (lsDelBegin(candidates, &item) == LS_OK) append(list, static_cast<bdd_handle>(item));
    lsDestroy(candidates, nullptr);
    rank_list(list);
    return first_item(list);
  }
  return take_best(candidates);
}

// ---------------------------------------------------------------- results memo

// The results of the starting methods above the table limit, for the run:
// the ranked list (or, when only the first was wanted, the first) of each
// interval asked, keyed by its bounds, the method and the minimiser's option
// words (the literal counts that rank the candidates depend on them). The
// memo holds a reference on every key and result, so that no handle in it
// can name another function while it is kept; it is emptied when the
// variable order changes, when it holds too many entries and when its
// manager closes.
struct memo_key {
  bdd_handle lower, dc;
  int method;
  bool whole_list;
  uint64_t option_words;
  bool operator==(const memo_key &other) const {
    return lower == other.lower && dc == other.dc && method == other.method && whole_list == other.whole_list &&
           option_words == other.option_words;
  }
};
struct memo_key_hash {
  size_t operator()(const memo_key &k) const {
    uint64_t h = reinterpret_cast<uintptr_t>(k.lower);
    h = (h ^ reinterpret_cast<uintptr_t>(k.dc)) * 0x9E3779B97F4A7C15ull;
    h = (h ^ (static_cast<uint64_t>(k.method) << 1 | uint64_t(k.whole_list) | k.option_words << 8)) *
        0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h ^ (h >> 29));
  }
};

struct results_memo {
  bdd_mgr *owner = nullptr;
  long exchanges = 0;
  int var_count = 0;
  std::unordered_map<memo_key, std::vector<bdd_handle>, memo_key_hash> entries;
};
results_memo memo;
bool memo_on = true;
long memo_hits = 0;
constexpr size_t kMemoLimit = 4096;

uint64_t option_words() {
  return uint64_t(espresso_opt_resimplify_onset != 0) | uint64_t(espresso_opt_expand_output_part != 0) << 1 |
         uint64_t(espresso_opt_no_final_sparse != 0) << 2 | uint64_t(espresso_opt_one_pass != 0) << 3;
}

void memo_clear() {
  for (auto &[key, results] : memo.entries) {
    bdd_free(memo.owner, key.lower);
    bdd_free(memo.owner, key.dc);
    for (bdd_handle f : results) bdd_free(memo.owner, f);
  }
  memo.entries.clear();
}

// The memo for mgr under its present variable order (emptied if either
// changed since its last use).
results_memo &memo_for(bdd_mgr *mgr) {
  if (memo.owner != mgr || memo.exchanges != mgr->level_exchanges || memo.var_count != mgr->var_count) {
    memo_clear();
    memo.owner = mgr;
    memo.exchanges = mgr->level_exchanges;
    memo.var_count = mgr->var_count;
  }
  return memo;
}

void memo_store(bdd_mgr *mgr, const memo_key &key, std::vector<bdd_handle> results) {
  if (memo.entries.size() >= kMemoLimit) memo_clear();
  for (bdd_handle f : results) bdd_retain(mgr, f);
  bdd_retain(mgr, key.lower);
  bdd_retain(mgr, key.dc);
  memo.entries.emplace(key, std::move(results));
}

// Methods 1 to 3.
bdd_handle minimize_by_starts(bdd_mgr *mgr, bdd_handle L, bdd_handle dc, lsList list, int method) {
  // A list that holds items already is ranked with them: only fresh lists
  // and single answers are kept.
  const bool memo_fits = memo_on && (list == nullptr || lsLength(list) == 0);
  const memo_key key{L, dc, method, list != nullptr, memo_fits ? option_words() : 0};
  if (memo_fits) {
    results_memo &known = memo_for(mgr);
    auto found = known.entries.find(key);
    if (found != known.entries.end()) {
      memo_hits++;
      module_mgr = mgr;
      if (list == nullptr) return bdd_retain(mgr, found->second.front());
      for (bdd_handle f : found->second) append(list, bdd_retain(mgr, f));
      return first_item(list);
    }
  }
  bool above_limit = false;
  bdd_handle result = minimize_by_starts_plain(mgr, L, dc, list, method, &above_limit);
  if (memo_fits && above_limit && result != nullptr) {
    std::vector<bdd_handle> results;
    if (list == nullptr) {
      results.push_back(result);
    } else {
      lsCursor cursor;
      bdd_handle item = nullptr;
      lsForeachItem(list, cursor, item) results.push_back(item);
    }
    memo_store(mgr, key, std::move(results));
  }
  return result;
}

// Method 4.
bdd_handle minimize_by_espresso(bdd_mgr *mgr, bdd_handle L, bdd_handle dc, lsList list) {
  std::vector<bdd_handle> lower_support = support_of(mgr, L), dc_support = support_of(mgr, dc), support;
  int n = bdd_merge_supports(lower_support, dc_support, support);
  module_mgr = mgr;
  if (n == 0) {
    // Both bounds constant: nothing to minimise (a layout of no variable
    // would be pushed otherwise).
    bdd_handle result = bdd_retain(mgr, L);
    if (list != nullptr) append(list, result);
    return result;
  }
  support.push_back(nullptr);
  sf_family F = bdd_literals_to_cover(mgr, L, support.data(), n, 1);
  // Espresso may leave a don't-care point uncovered even where it lies in
  // F, but every point of L must stay covered: the don't cares it is given
  // are those outside L.
  bdd_handle dc_outside = bdd_conjunction(mgr, dc, bdd_not(L));
  sf_family D = bdd_literals_to_cover(mgr, dc_outside, support.data(), n, 1);
  bdd_free(mgr, dc_outside);
  kvn_cube_push(n);
  sf_family R = cover_complement(cube_list_of_two_covers(F, D));
  espresso_opt_resimplify_onset = 0;
  espresso_opt_expand_output_part = 0;
  espresso_opt_no_final_sparse = 1;
  espresso_opt_one_pass = 1;
  sf_family minimised = espresso_minimize(F, D, R);
  kvn_cube_pop();
  sf_release(D);
  sf_release(R);
  bdd_handle result = bdd_literals_check_fanin(mgr, minimised, support.data(), n);
  sf_release(minimised);
  if (list == nullptr) return result;
  append(list, result);
  minimize_by_starts(mgr, L, dc, list, 3);
  rank_list(list);
  return first_item(list);
}

// ---------------------------------------------------------------- literal counts

// The literal counts (bdd_literals_count_fast) of candidates met as
// natural-layout tables, keyed by the table and its number of variables.
// A count depends only on the function over its support taken in order
// position, on the positions of the auxiliary variables it is moved onto
// and on the minimiser's option words, so one table stands for the same
// count whatever support variables it is over; the memo is emptied when
// the variable order, the variables or the option words change, when its
// manager changes and when it grows past its limit. It holds no BDD.
class table_counts {
 public:
  // The memo, emptied first if the order or the option words changed.
  table_counts &for_manager(bdd_mgr *mgr) {
    const uint64_t words = option_words();
    if (owner != mgr || exchanges != mgr->level_exchanges || var_count != mgr->var_count || options != words) {
      clear();
      owner = mgr;
      exchanges = mgr->level_exchanges;
      var_count = mgr->var_count;
      options = words;
    }
    return *this;
  }
  // Empties the memo when it belongs to mgr (a manager closing).
  void forget(bdd_mgr *mgr) {
    if (owner != mgr) return;
    clear();
    owner = nullptr;
  }
  // The count of the table t of k variables (size words), or -1.
  int find(const uint64_t *t, size_t size, int k) const {
    const auto head = heads.find(key_of(t, size, k));
    for (size_t e = head != heads.end() ? head->second : 0; e != 0; e = entries[e - 1].next) {
      const entry &known = entries[e - 1];
      if (known.vars == k && std::equal(t, t + size, contents.begin() + static_cast<std::ptrdiff_t>(known.offset)))
        return known.literals;
    }
    return -1;
  }
  void store(const uint64_t *t, size_t size, int k, int literals) {
    if (contents.size() + size > kWordLimit) clear();
    size_t &head = heads[key_of(t, size, k)];
    entries.push_back({contents.size(), k, literals, head});
    head = entries.size();
    contents.insert(contents.end(), t, t + size);
  }

 private:
  struct entry {
    size_t offset;
    int vars;
    int literals;
    size_t next;  // entry index + 1 of the next table with the same key, 0 at the end
  };
  static constexpr size_t kWordLimit = size_t(1) << 20;
  static uint64_t key_of(const uint64_t *t, size_t size, int k) {
    uint64_t key = static_cast<uint64_t>(k);
    for (size_t w = 0; w < size; w++) key = (key ^ t[w]) * 0x9E3779B97F4A7C15ull;
    return key ^ (key >> 29);
  }
  void clear() {
    heads.clear();
    entries.clear();
    contents.clear();
  }
  bdd_mgr *owner = nullptr;
  long exchanges = 0;
  int var_count = 0;
  uint64_t options = 0;
  std::unordered_map<uint64_t, size_t> heads;  // entry index + 1 of the chain's head
  std::vector<entry> entries;
  std::vector<uint64_t> contents;
};
table_counts counted_tables;

// The candidates' tables of count_by_starts and their (support size,
// index) pairs, kept from call to call.
std::vector<uint64_t> count_tables;
std::vector<std::pair<int, size_t>> count_found;
// Its supports (of L, of U and of both), kept from call to call.
std::array<std::vector<bdd_handle>, 3> count_supports;

// The literal count of cover (released here), or -1 for no cover.
int count_of_cover(bdd_mgr *mgr, bdd_handle cover) {
  if (cover == nullptr) return -1;
  int literals = 0, support = 0;
  bdd_literals_count_fast(mgr, cover, &literals, &support);
  bdd_free(mgr, cover);
  return literals;
}

// Whether some point of L with v = `high` has its neighbour across v
// outside U (L <= U), read off the two functions without building any
// vertex: the pairs of vertices met are walked once per question, those
// found to hold no such point kept in a table of the walk.
class flip_test {
 public:
  bool outside_across(bdd_mgr *mgr, bdd_handle L, bdd_handle U, unsigned pos, bool high) {
    mgr_ = mgr;
    pos_ = pos;
    high_ = high;
    none_.start();
    return across(L, U);
  }

 private:
  struct slot {
    uintptr_t f = 0, g = 0;
    bool across = false;
    uint32_t stamp = 0;
  };
  static size_t hash(uintptr_t f, uintptr_t g, bool across) {
    uint64_t h = (f * 0x9E3779B97F4A7C15ull) ^ (g + across);
    h *= 0xC2B2AE3D27D4EB4Full;
    return static_cast<size_t>(h ^ (h >> 29));
  }
  bool known_none(bdd_handle f, bdd_handle g, bool across) const {
    const uintptr_t a = bdd_word(f), b = bdd_word(g);
    return none_.find(hash(a, b, across), [a, b, across](const slot &s) {
      return s.f == a && s.g == b && s.across == across;
    }) != walk_slots<slot>::kNone;
  }
  void note_none(bdd_handle f, bdd_handle g, bool across) {
    none_.place(hash(bdd_word(f), bdd_word(g), across), slot{bdd_word(f), bdd_word(g), across, 0},
                [](const slot &s) { return hash(s.f, s.g, s.across); });
  }
  // Some point of f outside g.
  bool outside(bdd_handle f, bdd_handle g) {
    if (f == mgr_->zero || g == mgr_->one || f == g) return false;
    if (g == mgr_->zero || f == mgr_->one || f == bdd_not(g)) return true;
    if (known_none(f, g, false)) return false;
    const unsigned pf = bdd_top_pos(mgr_, f), pg = bdd_top_pos(mgr_, g);
    const unsigned top = pf < pg ? pf : pg;
    if (outside(bdd_cof1(mgr_, f, top), bdd_cof1(mgr_, g, top)) ||
        outside(bdd_cof0(mgr_, f, top), bdd_cof0(mgr_, g, top)))
      return true;
    note_none(f, g, false);
    return false;
  }
  // The question for the parts of L and U below one path above v.
  bool across(bdd_handle f, bdd_handle g) {
    if (f == mgr_->zero || g == mgr_->one) return false;
    const unsigned pf = bdd_top_pos(mgr_, f), pg = bdd_top_pos(mgr_, g);
    const unsigned top = pf < pg ? pf : pg;
    if (top > pos_) return false;  // neither depends on v, and L <= U
    if (top == pos_) {
      const bdd_handle a = pf == pos_ ? (high_ ? bdd_then_of(f) : bdd_else_of(f)) : f;
      const bdd_handle b = pg == pos_ ? (high_ ? bdd_else_of(g) : bdd_then_of(g)) : g;
      return outside(a, b);
    }
    if (known_none(f, g, true)) return false;
    if (across(bdd_cof1(mgr_, f, top), bdd_cof1(mgr_, g, top)) ||
        across(bdd_cof0(mgr_, f, top), bdd_cof0(mgr_, g, top)))
      return true;
    note_none(f, g, true);
    return false;
  }

  bdd_mgr *mgr_ = nullptr;
  unsigned pos_ = 0;
  bool high_ = false;
  walk_slots<slot> none_;
};

flip_test flips;

// The literals of v every function of [L, U] needs: bit 0 for v itself
// (some point of L with v = 1 has its neighbour across v outside U), bit 1
// for NOT v (the same with v = 0).
int needed_literals(bdd_mgr *mgr, bdd_handle L, bdd_handle U, bdd_handle v) {
  const unsigned pos = bdd_top_pos(mgr, v);
  return int(flips.outside_across(mgr, L, U, pos, true)) | int(flips.outside_across(mgr, L, U, pos, false)) << 1;
}

// How often every function of [L, U] names v at least: once for each
// direction in which some point of L and some point outside U differ in v
// alone (0: not needed; 2: every function is binate in v, and no formula
// of a binate function names v only once).
int interval_weight(bdd_mgr *mgr, bdd_handle L, bdd_handle U, bdd_handle v) {
  const int literals = needed_literals(mgr, L, U, v);
  return (literals & 1) + (literals >> 1);
}

// The literals of needed_literals' bits for the variable at `pos`, added
// to a list as read_once_test takes them.
void add_needed(std::vector<std::pair<unsigned, bool>> &list, unsigned pos, int bits) {
  if (bits & 1) list.emplace_back(pos, true);
  if (bits & 2) list.emplace_back(pos, false);
}

// Whether some function of [L, U] has a formula (ANDs and ORs of literals)
// naming each of the given literals (variable position, then true for the
// variable itself) exactly once and no other literal. Such a function
// depends on the literals' variables V alone, so it lies in [L, U] exactly
// when it lies between EXISTS L and FORALL U over the other variables: both
// are read off L and NOT U as truth tables over V by one walk each (no
// vertex is made). The formulas are then made as truth tables: those over
// each set of the literals from every split of the set in two. At most
// kMaxLiterals literals (so V fits a 64-bit table).
class read_once_test {
 public:
  static constexpr int kMaxLiterals = 6;

  bool holds(bdd_mgr *mgr, bdd_handle L, bdd_handle U, const std::vector<std::pair<unsigned, bool>> &literals) {
    mgr_ = mgr;
    const int n = static_cast<int>(literals.size());
    positions_.clear();
    for (const auto &[pos, high] : literals) positions_.push_back(pos);
    std::sort(positions_.begin(), positions_.end());
    positions_.erase(std::unique(positions_.begin(), positions_.end()), positions_.end());
    const int vars = static_cast<int>(positions_.size());
    full_ = vars == 6 ? ~uint64_t(0) : (uint64_t(1) << (1 << vars)) - 1;
    // Variable j is bit j of a point's index.
    for (int j = 0; j < vars; j++) {
      uint64_t m = 0;
      for (int point = 0; point < (1 << vars); point++)
        if (point >> j & 1) m |= uint64_t(1) << point;
      var_tables_[j] = m;
    }
    seen_.start();
    const uint64_t lower = exists_table(L);
    seen_.start();
    const uint64_t upper = ~exists_table(bdd_not(U)) & full_;
    if (n == 0) return lower == 0 || upper == full_;

    formulas_.assign(size_t(1) << n, {});
    for (int i = 0; i < n; i++) {
      const auto &[pos, high] = literals[static_cast<size_t>(i)];
      const int j = static_cast<int>(std::lower_bound(positions_.begin(), positions_.end(), pos) - positions_.begin());
      formulas_[size_t(1) << i].push_back(high ? var_tables_[j] : ~var_tables_[j] & full_);
    }
    const unsigned all = (1u << n) - 1;
    if (n == 1) {
      const uint64_t f = formulas_[all].front();
      return (lower & ~f) == 0 && (f & ~upper) == 0;
    }
    // The sets in order of size, each from its splits (A holding the set's
    // first literal, B the rest); the whole set is only tested.
    for (int size = 2; size <= n; size++) {
      for (unsigned set = 3; set <= all; set++) {
        if (__builtin_popcount(set) != size) continue;
        const bool whole = set == all;
        std::vector<uint64_t> &made = formulas_[set];
        const unsigned first = set & (~set + 1);
        const unsigned rest = set & ~first;
        for (unsigned sub = rest & (rest - 1);; sub = (sub - 1) & rest) {
          const unsigned A = first | sub, B = set & ~A;
          for (uint64_t f : formulas_[A]) {
            for (uint64_t g : formulas_[B]) {
              const uint64_t both = f & g, either = f | g;
              if (whole) {
                if ((lower & ~both) == 0 && (both & ~upper) == 0) return true;
                if ((lower & ~either) == 0 && (either & ~upper) == 0) return true;
              } else {
                made.push_back(both);
                made.push_back(either);
              }
            }
          }
          if (sub == 0) break;
        }
        if (!whole) {
          std::sort(made.begin(), made.end());
          made.erase(std::unique(made.begin(), made.end()), made.end());
        }
      }
    }
    return false;
  }

 private:
  // The points of V (a table) where f has a point below.
  uint64_t exists_table(bdd_handle f) {
    if (f == mgr_->zero) return 0;
    if (f == mgr_->one) return full_;
    const uintptr_t w = bdd_word(f);
    const size_t at = seen_.find(hash(w), [w](const slot &s) { return s.f == w; });
    if (at != walk_slots<slot>::kNone) return seen_[at].table;
    const unsigned pos = bdd_top_pos(mgr_, f);
    const uint64_t t = exists_table(bdd_then_of(f)), e = exists_table(bdd_else_of(f));
    const auto found = std::lower_bound(positions_.begin(), positions_.end(), pos);
    uint64_t table = t | e;
    if (found != positions_.end() && *found == pos) {
      const uint64_t m = var_tables_[found - positions_.begin()];
      table = (m & t) | (~m & e);
    }
    seen_.place(hash(w), slot{w, table, 0}, [](const slot &s) { return hash(s.f); });
    return table;
  }

  struct slot {
    uintptr_t f = 0;
    uint64_t table = 0;
    uint32_t stamp = 0;
  };
  static size_t hash(uintptr_t f) {
    uint64_t h = f * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h ^ (h >> 29));
  }

  bdd_mgr *mgr_ = nullptr;
  std::vector<unsigned> positions_;
  uint64_t var_tables_[6] = {};
  uint64_t full_ = 0;
  std::vector<std::vector<uint64_t>> formulas_;
  walk_slots<slot> seen_;
};

read_once_test read_once_formulas;
long read_once_stops = 0;

// count_by_starts above the table limit: each start's candidate is counted
// as it is made, and the starts stop at a candidate no later start can
// beat. Every function of the interval names each variable the interval
// needs at least once, and twice when it is needed both ways (see
// interval_weight); a candidate's support holds every needed variable. So
// a candidate counted at the sum of its variables' weights, all of them
// needed, has the least count of all.
//
// A candidate one literal above that sum is the least too when no formula
// of the interval names the needed literals exactly once each
// (read_once_test): every formula then names one literal more. The test
// runs once per interval, at the first such candidate, and only for a few
// needed literals.
template <typename Frame>
int count_in_frame(Frame &frame, bdd_mgr *mgr, bdd_handle L, bdd_handle U, const std::vector<bdd_handle> &support,
                   int method) {
  module_mgr = mgr;
  constexpr signed char UNKNOWN = -1;
  // Per support variable, the literals the interval needs (needed_literals).
  std::vector<signed char> needed(support.size(), UNKNOWN);
  auto needed_at = [&](size_t i) {
    if (needed[i] == UNKNOWN) needed[i] = static_cast<signed char>(needed_literals(mgr, L, U, support[i]));
    return needed[i];
  };
  int best = -1;
  // Whether read_once_test has been asked (once per interval).
  bool asked = false;
  run_starts(frame, method, [&](bdd_handle c) -> bool {
    int literals = 0, size = 0;
    bdd_literals_count_fast(mgr, c, &literals, &size);
    bool unbeatable = false;
    if (best < 0 || literals < best) {
      best = literals;
      // The bound is at most twice the support size.
      unbeatable = literals <= 2 * size;
      int bound = 0;
      for (size_t i = 0; i < support.size() && unbeatable; i++) {
        if (!bdd_depends_on(mgr, c, support[i])) continue;
        const int weight = (needed_at(i) & 1) + (needed_at(i) >> 1);
        unbeatable = weight > 0;
        bound += weight;
      }
      unbeatable = unbeatable && bound == literals;
      if (!unbeatable && !asked && literals <= 2 * size + 1 && literals <= read_once_test::kMaxLiterals + 1) {
        // The needed literals, all among the candidate's variables.
        std::vector<std::pair<unsigned, bool>> wanted;
        for (size_t i = 0; i < support.size(); i++)
          if (bdd_depends_on(mgr, c, support[i])) add_needed(wanted, bdd_top_pos(mgr, support[i]), needed_at(i));
        if (literals == static_cast<int>(wanted.size()) + 1) {
          asked = true;
          unbeatable = !read_once_formulas.holds(mgr, L, U, wanted);
          if (unbeatable) read_once_stops++;
        }
      }
    }
    bdd_free(mgr, c);
    return !unbeatable;
  });
  return best;
}

int count_on_bdds(bdd_mgr *mgr, bdd_handle L, bdd_handle U, const std::vector<bdd_handle> &support, int method) {
  support_frame frame(mgr, support, L, U);
  return count_in_frame(frame, mgr, L, U, support, method);
}

// The starts' counts above the table limit run in a manager of their own,
// the counting space: it has auxiliary variables of its own first, in
// order, and then variable i for support[i], so the bounds copied there
// keep their shapes, every start makes the same splits and every candidate
// has the same shape, and the same shape again once its literal count has
// moved it onto the auxiliary variables: the same cover and count. The
// space holds its vertices and a cache of its own, near the processor,
// where the run's manager holds whole state spaces; and the run's manager
// makes none of the starts' vertices, so it collects less often. The space
// collects only past 1,000,000 vertices (the run's manager past 10,000):
// its live functions are few, and its cache holds the covers, cofactors
// and rotated bounds (see rotating_frame) that the starts of one interval
// and the intervals of one estimate share. A lower threshold empties it
// every few rotations: at 100,000 a -csc run on a 20-signal controller
// made seven times the unique-table look-ups in the space.
// Made on first use, it lives as long as the manager it serves.
struct count_space {
  bdd_mgr *owner = nullptr;
  bdd_mgr *mgr = nullptr;
  std::array<bdd_handle, KVN_BDD_AUX_COUNT> aux{};
  std::vector<bdd_handle> vars;        // by position, after the auxiliary ones
  std::vector<bdd_handle> low;         // by position, after every one of vars (see rotating_frame)
  std::vector<int> index_of_id;        // the owner's variable id -> support index, or -1
  std::vector<int> index_of_space_id;  // the space's variable id -> index in vars or in low, or -1
  word_table<bdd_handle> copies;       // owner's vertex -> its copy (a reference each), see bounds_in_space
  std::vector<bdd_handle> copies_support;  // the support the copies were made for
  long copies_collections = -1;            // the owner's collections and level exchanges then
  long copies_exchanges = -1;
  word_table<bdd_handle> copies_back;  // space's vertex -> its copy in the owner (a reference each)
};
count_space space;
bool space_on = true;
constexpr long kSpaceCollectionFloor = 1000000;

void close_space() {
  if (space.mgr == nullptr) return;
  bdd_mgr *closing = space.mgr;
  space.mgr = nullptr;
  space.owner = nullptr;
  space.vars.clear();
  space.low.clear();
  space.index_of_space_id.clear();
  space.copies.clear();
  space.copies_support.clear();
  space.copies_collections = space.copies_exchanges = -1;
  space.copies_back.clear();
  bdd_close_manager(closing);
}

// The counting space for mgr with at least n variables.
count_space &space_for(bdd_mgr *mgr, size_t n) {
  if (space.owner != mgr) {
    close_space();
    space.owner = mgr;
    space.mgr = bdd_open_manager();
    for (bdd_handle &var : space.aux) var = bdd_new_var_at_end(space.mgr);
    space.mgr->count_aux_vars = space.aux.data();
    // The starts reuse results across their splits: the cache may grow as
    // the run's does.
    bdd_cache_size_ratio(space.mgr, 32);
    space.mgr->gc_floor = kSpaceCollectionFloor;
    space.mgr->gc_threshold = kSpaceCollectionFloor;
  }
  auto note_index = [](bdd_handle var, size_t i) {
    std::vector<int> &index = space.index_of_space_id;
    const size_t id = static_cast<size_t>(bdd_if_var_id(space.mgr, var));
    if (index.size() <= id) index.resize(id + 1, -1);
    index[id] = static_cast<int>(i);
  };
  while (space.vars.size() < n) {
    // Above the rotation block, which stays below every support variable.
    space.vars.push_back(space.low.empty() ? bdd_new_var_at_end(space.mgr)
                                           : bdd_new_var_before(space.mgr, space.low.front()));
    note_index(space.vars.back(), space.vars.size() - 1);
  }
  while (space.low.size() < n) {
    space.low.push_back(bdd_new_var_at_end(space.mgr));
    note_index(space.low.back(), space.low.size() - 1);
  }
  return space;
}

// The copy of f, a function of `from`, in `to` (a new reference there):
// a vertex of from's variable id v becomes one of to's variable
// vars[index[v]]. `copies` keeps each copy made (a reference each) by the
// record of its vertex, so a shared vertex is copied once; its caller
// keeps the vertices met referenced while it copies.
bdd_handle copy_between(bdd_mgr *from, bdd_mgr *to, const std::vector<int> &index, const bdd_handle *vars,
                        word_table<bdd_handle> &copies, bdd_handle f) {
  const bool complemented = bdd_is_complemented(f);
  bdd_handle regular = bdd_regular(f);
  if (regular == from->one) return complemented ? to->zero : to->one;
  const uint32_t record = bdd_record_number(bdd_vtx(regular));
  bdd_handle copy;
  if (bdd_handle *known = copies.find(record)) {
    copy = *known;
  } else {
    const bdd_handle var = vars[index[bdd_vtx(regular)->var_id]];
    bdd_handle t = copy_between(from, to, index, vars, copies, bdd_then_of(regular));
    bdd_handle e = copy_between(from, to, index, vars, copies, bdd_else_of(regular));
    copy = bdd_if_then_else(to, var, t, e);
    bdd_free(to, t);
    bdd_free(to, e);
    copies.insert(record, copy);
  }
  return bdd_retain(to, bdd_complement_if(copy, complemented));
}

// The copy of f in the space (a new reference there).
bdd_handle copy_into_space(bdd_mgr *owner, bdd_handle f) {
  return copy_between(owner, space.mgr, space.index_of_id, space.vars.data(), space.copies, f);
}

// The auxiliary variables of the run lie in their own order (reordering
// moves them as one block), as those of the space do; checked all the same.
bool aux_vars_in_order(bdd_mgr *mgr) {
  for (int i = 1; i < KVN_BDD_AUX_COUNT; i++)
    if (bdd_if_position(mgr, kvn_bdd_aux_vars[i - 1]) >= bdd_if_position(mgr, kvn_bdd_aux_vars[i])) return false;
  return true;
}

// Whether the counting space can stand for mgr.
bool space_serves(bdd_mgr *mgr) { return space_on && mgr == kvn_bdd_mgr && aux_vars_in_order(mgr); }

// The bounds [L, U] of mgr copied into the counting space (new references
// there in *lower and *upper), and the space's variables standing for
// support, in its order. The copies of the owner's vertices are kept from
// one call to the next while they stand for the same functions over the
// same variables: the bounds of one estimate share their don't-care part,
// over one support. A vertex of the owner keeps its function until a
// collection or a level exchange frees it (its record may then come back
// as another vertex), and the copies follow the support's order; so they
// are dropped when the support changes or the owner has collected or
// exchanged levels since they were made.
std::vector<bdd_handle> bounds_in_space(bdd_mgr *mgr, bdd_handle L, bdd_handle U,
                                        const std::vector<bdd_handle> &support, bdd_handle *lower,
                                        bdd_handle *upper) {
  count_space &s = space_for(mgr, support.size());
  if (s.copies_support != support || s.copies_collections != mgr->gc_count ||
      s.copies_exchanges != mgr->level_exchanges) {
    s.copies.for_each([&s](bdd_handle copy) { bdd_free(s.mgr, copy); });
    s.copies.clear();
    s.copies_support = support;
    s.copies_collections = mgr->gc_count;
    s.copies_exchanges = mgr->level_exchanges;
    s.index_of_id.assign(static_cast<size_t>(mgr->var_count) + 1, -1);
    for (size_t i = 0; i < support.size(); i++)
      s.index_of_id[static_cast<size_t>(bdd_if_var_id(mgr, support[i]))] = static_cast<int>(i);
  }
  *lower = copy_into_space(mgr, L);
  *upper = copy_into_space(mgr, U);
  return std::vector<bdd_handle>(s.vars.begin(), s.vars.begin() + static_cast<std::ptrdiff_t>(support.size()));
}

// The starts in the counting space. Start s splits on v_s, ..., v_n-1 (the
// support variables vars[i] of the space, in order) and then by the order
// on what is left, v_0 .. v_s-1: the irredundant cover by the plain order
// recursion under the order v_s, ..., v_n-1, v_0, ..., v_s-1, since a split
// on a variable that neither bound depends on gives back the cover of the
// bounds themselves, and each split's covers are functions of the bounds'
// functions alone. The frame keeps the bounds under such a rotated order,
// with v_i for i < s renamed onto low[i], the space's block of variables
// below all the support ones; the order recursion then finds every
// cofactor at the top, where the list recursion walked the bounds down to
// a low variable at each of its splits. Moving from start k to k + 1 takes
// v_k, the top variable, down to low[k] (one if-then-else below both
// cofactors). Each cover is renamed back onto v_0 .. v_n-1: the same
// function as the list recursion's, so the same vertex.
struct rotating_frame {
  bdd_mgr *mgr;
  int n;
  const std::vector<bdd_handle> &vars;  // v_0 .. v_n-1
  const std::vector<bdd_handle> &low;
  bdd_handle lower, upper;  // borrowed, under the plain order
  int at = 0;               // the rotation of `bounds`
  bdd_handle bounds[2];     // references of their own once at > 0
  word_table<bdd_handle> renamed;

  rotating_frame(bdd_mgr *manager, const std::vector<bdd_handle> &v, int count, bdd_handle L, bdd_handle U)
      : mgr(manager), n(count), vars(v), low(space.low), lower(L), upper(U), bounds{L, U} {}
  ~rotating_frame() { reset(); }
  rotating_frame(const rotating_frame &) = delete;
  rotating_frame &operator=(const rotating_frame &) = delete;

  void reset() {
    if (at > 0)
      for (bdd_handle &b : bounds) bdd_free(mgr, b);
    at = 0;
    bounds[0] = lower;
    bounds[1] = upper;
  }
  // Replaces bounds[j] (owned once at > 0) by f.
  void replace_bound(int j, bdd_handle f) {
    if (at > 0) bdd_free(mgr, bounds[j]);
    bounds[j] = f;
  }
  // From rotation at to at + 1: v_at is the top variable.
  void step_down() {
    const bdd_handle v = vars[static_cast<size_t>(at)], w = low[static_cast<size_t>(at)];
    bdd_handle moved[2];
    for (int j = 0; j < 2; j++) {
      const bdd_handle f = bounds[j];
      if (bdd_is_terminal(bdd_regular(f)) || bdd_if_var_id(mgr, f) != bdd_if_var_id(mgr, v)) {
        moved[j] = bdd_retain(mgr, f);
        continue;
      }
      bdd_handle t = bdd_then(mgr, f), e = bdd_else(mgr, f);
      moved[j] = bdd_if_then_else(mgr, w, t, e);
      bdd_free(mgr, t);
      bdd_free(mgr, e);
    }
    for (int j = 0; j < 2; j++) replace_bound(j, moved[j]);
    at++;
  }
  // A start below the rotation at hand (the pending starts can come back
  // to one) begins again from the plain order.
  void rotate_to(int s) {
    if (s < at) reset();
    while (at < s) step_down();
  }
  // The candidate of start s (new reference).
  bdd_handle candidate(int s) {
    rotate_to(s);
    bdd_handle cover = sop_min(mgr, bounds[0], bounds[1], 0, nullptr);
    if (s == 0) return cover;
    bdd_handle back = copy_between(mgr, mgr, space.index_of_space_id, vars.data(), renamed, cover);
    renamed.for_each([this](bdd_handle copy) { bdd_free(mgr, copy); });
    renamed.clear();
    bdd_free(mgr, cover);
    return back;
  }
  bdd_handle back(bdd_handle candidate) { return candidate; }
};

bool frame_depends(rotating_frame &frame, bdd_handle c, int i) {
  return bdd_depends_on(frame.mgr, c, frame.vars[static_cast<size_t>(i)]);
}

// count_on_bdds for [L, U] of mgr, run in the counting space when it can
// stand for mgr.
int count_wide(bdd_mgr *mgr, bdd_handle L, bdd_handle U, const std::vector<bdd_handle> &support, int method) {
  if (!space_serves(mgr)) return count_on_bdds(mgr, L, U, support, method);
  bdd_handle lower, upper;
  const std::vector<bdd_handle> vars = bounds_in_space(mgr, L, U, support, &lower, &upper);
  int literals;
  {
    rotating_frame frame(space.mgr, vars, static_cast<int>(vars.size()), lower, upper);
    literals = count_in_frame(frame, space.mgr, lower, upper, vars, method);
  }
  bdd_free(space.mgr, lower);
  bdd_free(space.mgr, upper);
  module_mgr = mgr;
  return literals;
}

// The copy in owner of f, a function of the space over its variables
// 0 .. n-1 standing for support[0 .. n-1] (a new reference in owner).
bdd_handle copy_out_of_space(bdd_mgr *owner, const std::vector<bdd_handle> &support, bdd_handle f) {
  return copy_between(space.mgr, owner, space.index_of_space_id, support.data(), space.copies_back, f);
}

// The starts' candidates of [L, U] above the table limit, made in the
// counting space (the same splits, so the same covers, as count_wide
// argues) and copied back into mgr, appended to `candidates` in the order
// the starts give them: the run's manager makes the covers but none of
// the starts' intermediate vertices. False, with nothing done, when the
// space cannot stand for mgr.
bool starts_in_space(bdd_mgr *mgr, bdd_handle L, bdd_handle U, const std::vector<bdd_handle> &support, int method,
                     lsList candidates) {
  if (!space_serves(mgr)) return false;
  bdd_handle lower, upper;
  const std::vector<bdd_handle> vars = bounds_in_space(mgr, L, U, support, &lower, &upper);
  module_mgr = space.mgr;
  // The candidates stay referenced in the space until all are copied, so
  // the copies' table keeps naming the same vertices.
  std::vector<bdd_handle> made;
  {
    rotating_frame frame(space.mgr, vars, static_cast<int>(vars.size()), lower, upper);
    run_starts(frame, method, [&](bdd_handle c) {
      append(candidates, copy_out_of_space(mgr, support, c));
      made.push_back(c);
    });
  }
  space.copies_back.for_each([mgr](bdd_handle copy) { bdd_free(mgr, copy); });
  space.copies_back.clear();
  for (bdd_handle c : made) bdd_free(space.mgr, c);
  bdd_free(space.mgr, lower);
  bdd_free(space.mgr, upper);
  module_mgr = mgr;
  return true;
}

// The literal count of the cover minimize_by_starts gives without a list.
// That cover has the fewest literals among the distinct candidates, so on
// truth tables the smallest count among the candidates is the answer: no
// candidate is built as a BDD unless its count is new, and none is ranked.
int count_by_starts(bdd_mgr *mgr, bdd_handle L, bdd_handle dc, int method) {
  if (memo_on) {
    // An interval the memo knows ran above the table limit.
    results_memo &known = memo_for(mgr);
    if (known.entries.count(memo_key{L, dc, method, false, option_words()}) != 0)
      return count_of_cover(mgr, minimize_by_starts(mgr, L, dc, nullptr, method));
  }
  module_mgr = mgr;
  bdd_handle U = bdd_disjunction(mgr, L, dc);
  std::vector<bdd_handle> &lower_support = count_supports[0], &upper_support = count_supports[1],
                          &support = count_supports[2];
  bdd_support_vars(mgr, L, lower_support);
  bdd_support_vars(mgr, U, upper_support);
  bdd_merge_supports(lower_support, upper_support, support);
  // No support: as the cover path has it.
  if (support.empty()) {
    bdd_free(mgr, U);
    return count_of_cover(mgr, minimize_by_starts(mgr, L, dc, nullptr, method));
  }
  if (static_cast<int>(support.size()) > table_var_limit) {
    const int literals = count_wide(mgr, L, U, support, method);
    bdd_free(mgr, U);
    return literals;
  }
  int best = -1;
  {
    table_frame frame(mgr, support, L, U);
    table_counts &counts = counted_tables.for_manager(mgr);
    const int n = frame.n;
    const size_t size = frame.table_size();
    // The distinct candidates' tables, each with its support size.
    std::vector<uint64_t> &tables = count_tables;
    std::vector<std::pair<int, size_t>> &found = count_found;
    tables.clear();
    found.clear();
    // How often the interval needs each table variable (table_frame::weight),
    // worked out on first use.
    std::array<signed char, KVN_BDD_AUX_COUNT> weights;
    std::fill(weights.begin(), weights.begin() + n, static_cast<signed char>(-1));
    auto count_of = [&](const uint64_t *t) {
      int literals = counts.find(t, size, n);
      if (literals < 0) {
        literals = count_of_cover(mgr, frame.natural_bdd(t));
        counts.store(t, size, n, literals);
      }
      return literals;
    };
    // A candidate all of whose variables the interval needs, counted at the
    // sum of their weights, has the least count any start can give: the
    // starts stop there.
    run_starts(frame, method, [&](const table_frame::candidate_type &c) -> bool {
      const uint64_t *t = frame.natural_table(c);
      for (size_t i = 0; i < found.size(); i++)
        if (std::equal(t, t + size, tables.begin() + static_cast<std::ptrdiff_t>(i * size))) return true;
      tables.insert(tables.end(), t, t + size);
      found.emplace_back(frame.support_size(t), found.size());
      int bound = 0;
      for (int j = 0; j < n; j++) {
        if (!frame.depends_natural(t, j)) continue;
        signed char &weight = weights[static_cast<size_t>(j)];
        if (weight < 0) weight = static_cast<signed char>(frame.weight(j));
        if (weight == 0) return true;
        bound += weight;
      }
      if (count_of(t) != bound) return true;
      best = bound;
      return false;
    });
    if (best >= 0) found.clear();
    // By support size: a count is at least the support size, so none whose
    // support reaches the best count so far can give a smaller one.
    std::stable_sort(found.begin(), found.end(),
                     [](const std::pair<int, size_t> &a, const std::pair<int, size_t> &b) { return a.first < b.first; });
    for (const auto &[support_size, i] : found) {
      if (best >= 0 && support_size >= best) break;
      const int literals = count_of(tables.data() + i * size);
      if (best < 0 || literals < best) best = literals;
    }
  }
  bdd_free(mgr, U);
  return best;
}

}  // namespace

int bdd_interval_table_limit(int vars) {
  const int previous = table_var_limit;
  // The table frames' layouts hold at most as many variables as there are
  // auxiliary ones; wider supports always take the starts on BDDs.
  table_var_limit = std::min(vars, KVN_BDD_AUX_COUNT);
  return previous;
}

bool bdd_interval_rank_shortcuts(bool on) {
  const bool previous = rank_shortcuts;
  rank_shortcuts = on;
  return previous;
}

long bdd_interval_rank_skips() { return rank_skips; }

bool bdd_interval_results_memo(bool on) {
  const bool previous = memo_on;
  memo_on = on;
  return previous;
}

long bdd_interval_memo_hits() { return memo_hits; }

bool bdd_interval_count_space(bool on) {
  const bool previous = space_on;
  space_on = on;
  return previous;
}

void bdd_interval_forget_manager(bdd_mgr *mgr) {
  if (space.owner == mgr) close_space();
  counted_tables.forget(mgr);
  if (memo.owner != mgr) return;
  memo_clear();
  memo.owner = nullptr;
}

void bdd_interval_abandon_memo(bdd_mgr *mgr) {
  if (memo.owner != mgr) return;
  memo.entries.clear();
  memo.owner = nullptr;
}

bdd_handle bdd_minimize_interval(bdd_mgr *mgr, bdd_handle L, bdd_handle dc, lsList list) {
  unsigned method = static_cast<unsigned>(kvn_opts.boolmin);
  switch (method) {
    case 0: {
      bdd_handle result = bdd_minimize_cover(mgr, L, dc);
      if (list != nullptr) append(list, result);
      return result;
    }
    case 1:
    case 2:
    case 3: return minimize_by_starts(mgr, L, dc, list, static_cast<int>(method));
    case 4: return minimize_by_espresso(mgr, L, dc, list);
    default: return nullptr;
  }
}

int bdd_interval_weight(bdd_mgr *mgr, bdd_handle L, bdd_handle U, bdd_handle v) {
  return interval_weight(mgr, L, U, v);
}

bool bdd_interval_read_once(bdd_mgr *mgr, bdd_handle L, bdd_handle U) {
  std::vector<bdd_handle> lower, upper, support;
  bdd_support_vars(mgr, L, lower);
  bdd_support_vars(mgr, U, upper);
  bdd_merge_supports(lower, upper, support);
  std::vector<std::pair<unsigned, bool>> wanted;
  for (bdd_handle v : support) add_needed(wanted, bdd_top_pos(mgr, v), needed_literals(mgr, L, U, v));
  if (static_cast<int>(wanted.size()) > read_once_test::kMaxLiterals) return false;
  return read_once_formulas.holds(mgr, L, U, wanted);
}

long bdd_interval_read_once_stops() { return read_once_stops; }

int bdd_minimize_interval_literals(bdd_mgr *mgr, bdd_handle L, bdd_handle dc) {
  const int method = kvn_opts.boolmin;
  if (method >= 1 && method <= 3) return count_by_starts(mgr, L, dc, method);
  return count_of_cover(mgr, bdd_minimize_interval(mgr, L, dc, nullptr));
}

namespace {

// For f over at most 64 support variables, numbered by order position:
// which of them some satisfying assignment of f sets to 0 (may_be_zero) and
// to 1 (may_be_one). One walk over f, in place of two implication tests per
// variable: f <= v exactly when v is not in may_be_zero, f <= NOT v exactly
// when v is not in may_be_one.
class assignment_walk {
 public:
  assignment_walk(bdd_mgr *manager, const std::vector<bdd_handle> &support) : mgr(manager) {
    std::vector<unsigned> positions;
    for (bdd_handle v : support) positions.push_back(bdd_top_pos(mgr, v));
    std::sort(positions.begin(), positions.end());
    count = static_cast<int>(positions.size());
    rank.assign(static_cast<size_t>(mgr->var_count) + 1, 0);
    for (size_t pos = 0, k = 0; pos < rank.size(); pos++) {
      while (k < positions.size() && positions[k] < pos) k++;
      rank[pos] = static_cast<int>(k);
    }
  }
  struct masks {
    uint64_t zero, one;
  };
  // The masks of f, counting the support variables from f's top down.
  masks of(bdd_handle f) {
    masks below = walk(f);
    const uint64_t free_above = span(0, f);
    return {below.zero | free_above, below.one | free_above};
  }

 private:
  bdd_mgr *mgr;
  int count = 0;
  std::vector<int> rank;  // by position: support variables above it
  std::unordered_map<uintptr_t, masks> known;

  int rank_of(bdd_handle h) const {
    const unsigned pos = bdd_top_pos(mgr, h);
    return pos < rank.size() ? rank[pos] : count;
  }
  static uint64_t bits_below(int k) { return k >= 64 ? kOnes : (uint64_t(1) << k) - 1; }
  // The support variables from rank `from` down to h's top (excluded): free
  // on every assignment of h when h is not zero.
  uint64_t span(int from, bdd_handle h) const {
    if (h == mgr->zero) return 0;
    return bits_below(rank_of(h)) & ~bits_below(from);
  }
  // The masks of h (not zero) over the support variables from h's top down.
  masks walk(bdd_handle h) {
    if (bdd_is_terminal(h)) return {0, 0};
    auto found = known.find(bdd_word(h));
    if (found != known.end()) return found->second;
    const int here = rank_of(h);
    const bdd_handle t = bdd_then_of(h), e = bdd_else_of(h);
    masks result{0, 0};
    for (bdd_handle child : {t, e}) {
      if (child == mgr->zero) continue;
      const masks below = walk(child);
      const uint64_t free_between = span(here + 1, child);
      result.zero |= below.zero | free_between;
      result.one |= below.one | free_between;
    }
    const uint64_t self = uint64_t(1) << here;
    if (e != mgr->zero) result.zero |= self;
    if (t != mgr->zero) result.one |= self;
    known.emplace(bdd_word(h), result);
    return result;
  }
};

// The measure by implication tests, one pair per support variable.
int unate_measure_by_tests(bdd_mgr *mgr, bdd_handle f, const std::vector<bdd_handle> &support) {
  int n = static_cast<int>(support.size());
  int p = 0, q = 0;
  for (bdd_handle v : support) {
    bdd_handle outside_v = bdd_implication_witness(mgr, f, v);
    bdd_handle inside_v = bdd_implication_witness(mgr, f, bdd_not(v));
    if (outside_v == mgr->zero)
      p++;
    else if (inside_v == mgr->zero)
      q++;
    bdd_free(mgr, outside_v);
    bdd_free(mgr, inside_v);
  }
  int r = n - p - q;
  return n + r - std::abs(q - p);
}

}  // namespace

int bdd_count_unate_vars(bdd_mgr *mgr, bdd_handle f) {
  std::vector<bdd_handle> support = support_of(mgr, f);
  const int n = static_cast<int>(support.size());
  if (n == 0 || n > 64 || !rank_shortcuts) return unate_measure_by_tests(mgr, f, support);
  assignment_walk walk(mgr, support);
  const assignment_walk::masks m = walk.of(f);
  const uint64_t all = n >= 64 ? kOnes : (uint64_t(1) << n) - 1;
  // f <= v: v never 0; f <= NOT v (and not f <= v): v never 1.
  const int p = __builtin_popcountll(all & ~m.zero);
  const int q = __builtin_popcountll(all & m.zero & ~m.one);
  const int r = n - p - q;
  return n + r - std::abs(q - p);
}

int bdd_extra_compare_pointers(lsGeneric a, lsGeneric b) {
  uintptr_t wa = reinterpret_cast<uintptr_t>(a), wb = reinterpret_cast<uintptr_t>(b);
  return wa < wb ? -1 : wa > wb ? 1 : 0;
}

void bdd_extra_free_item(lsGeneric f) {
  bdd_free(module_mgr != nullptr ? module_mgr : kvn_bdd_mgr, static_cast<bdd_handle>(f));
}



void bdd_cover_list_unique(lsList list) {
  // A list ranked from outside holds BDDs of the run's manager.
  module_mgr = kvn_bdd_mgr;
  rank_list(list);
}
