// Chained hash tables with a fixed walk order (see st.h).
#include "kit/st.h"

#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {
constexpr int kInitialBins = 11;
// With 11 bins the table holds 55 entries before it grows, and adding the 56th key triggers the
// rehash.
constexpr int kMaxDensity = 5;

struct st_entry {
  const void *key;
  void *value;
  st_entry *next;
  unsigned serial;  // pointer tables: the key's number
};
}  // namespace

// Entries are heap nodes owned by the table; keys and values belong to the caller. `serials` is
// filled only when `by_serial` is set, and then has one number per key present.
struct st_table {
  st_compare_func compare;
  st_hash_func hash;
  std::vector<st_entry *> bins;
  int num_entries = 0;
  bool by_serial = false;
  // Does not go down on deletion, so a freed number is not handed out again.
  unsigned next_serial = 0;
  std::unordered_map<const void *, unsigned> serials;
};

struct st_generator {
  st_table *table;
  int bin;
  st_entry *next;
};

int st_ptrcmp(const void *a, const void *b) { return a != b; }
int st_ptrhash(const void *key, int modulus) {
  return static_cast<int>(reinterpret_cast<uintptr_t>(key) % static_cast<uintptr_t>(modulus));
}
int st_numcmp(const void *a, const void *b) { return st_key_int(a) != st_key_int(b); }
int st_numhash(const void *key, int modulus) {
  long k = st_key_int(key);
  // Negating as unsigned keeps the most negative long from overflowing. For example -13 gives 13
  // and lands in bin 2 of 11, the same bin as 13.
  unsigned long magnitude = k < 0 ? 0UL - static_cast<unsigned long>(k) : static_cast<unsigned long>(k);
  return static_cast<int>(magnitude % static_cast<unsigned long>(modulus));
}
int st_strcmp(const void *a, const void *b) {
  return std::strcmp(static_cast<const char *>(a), static_cast<const char *>(b));
}
int st_string_hash(const void *key, int modulus) {
  uint32_t h = 0;
  // Bytes are read as unsigned so the hash does not depend on the signedness of char. "ab" gives
  // 97 * 997 + 98 = 96807, which is bin 7 of 11.
  for (const unsigned char *s = static_cast<const unsigned char *>(key); *s != 0; s++) h = h * 997u + *s;
  return static_cast<int>(h % static_cast<uint32_t>(modulus));
}

st_table *st_init_table(st_compare_func compare, st_hash_func hash) {
  st_table *t = new st_table();
  t->compare = compare;
  t->hash = hash;
  t->bins.assign(kInitialBins, nullptr);
  // Recognised by the function's address; such a table takes its bins from serials and does not
  // call the hash.
  t->by_serial = hash == st_ptrhash;
  return t;
}

void st_free_table(st_table *table) {
  if (table == nullptr) return;
  for (st_entry *e : table->bins) {
    while (e != nullptr) {
      st_entry *next = e->next;
      delete e;
      e = next;
    }
  }
  delete table;
}

int st_count(st_table *table) { return table->num_entries; }
int st_num_bins(st_table *table) { return static_cast<int>(table->bins.size()); }

static int bin_of(st_table *t, const void *key, unsigned serial) {
  int n = static_cast<int>(t->bins.size());
  if (t->by_serial) return static_cast<int>(serial % static_cast<unsigned>(n));
  return t->hash(key, n);
}

// The known compares are answered inline to spare an indirect call; a serial table compares
// addresses whatever its compare function is.
static bool same_key(st_table *t, const void *a, const void *b) {
  if (t->by_serial || t->compare == st_ptrcmp) return a == b;
  if (t->compare == st_numcmp) return st_key_int(a) == st_key_int(b);
  return t->compare(a, b) == 0;
}

// Returns the link that points at the entry (a bin head or a `next` field), so that remove_cell
// can unlink it without searching again. A rehash makes the link stale.
static st_entry **find_cell(st_table *t, const void *key) {
  unsigned serial = 0;
  if (t->by_serial) {
    auto it = t->serials.find(key);
    // A pointer key without a number is not in the table, so no chain is walked.
    if (it == t->serials.end()) return nullptr;
    serial = it->second;
  }
  st_entry **cell = &t->bins[static_cast<size_t>(bin_of(t, key, serial))];
  while (*cell != nullptr && !same_key(t, (*cell)->key, key)) cell = &(*cell)->next;
  return *cell != nullptr ? cell : nullptr;
}

static void rehash(st_table *t) {
  // 11 bins become 23, then 47.
  size_t n = t->bins.size() * 2;
  if (n % 2 == 0) n++;
  std::vector<st_entry *> old;
  old.swap(t->bins);
  t->bins.assign(n, nullptr);
  for (st_entry *e : old) {
    while (e != nullptr) {
      // Saved first, because moving the entry overwrites its link. Entries of one chain that share
      // a new bin end up in reverse order.
      st_entry *next = e->next;
      size_t b = static_cast<size_t>(bin_of(t, e->key, e->serial));
      e->next = t->bins[b];
      t->bins[b] = e;
      e = next;
    }
  }
}

static st_entry *add_new(st_table *t, const void *key, void *value) {
  // Must come before the bin is chosen, since the bin depends on the number of bins.
  if (t->num_entries >= kMaxDensity * static_cast<int>(t->bins.size())) rehash(t);
  unsigned serial = 0;
  if (t->by_serial) {
    serial = t->next_serial++;
    t->serials[key] = serial;
  }
  size_t b = static_cast<size_t>(bin_of(t, key, serial));
  st_entry *e = new st_entry{key, value, t->bins[b], serial};
  t->bins[b] = e;
  t->num_entries++;
  return e;
}

st_table *st_copy(st_table *table) {
  // The copied bins still point at the source's entries; the loop replaces them link by link. Each
  // clone starts with the source's `next`, which the following step overwrites. Serials are copied
  // too, so later additions land alike in both tables.
  st_table *t = new st_table(*table);
  for (auto &head : t->bins) {
    st_entry **cell = &head;
    for (st_entry *e = head; e != nullptr; e = e->next) {
      *cell = new st_entry(*e);
      cell = &(*cell)->next;
    }
  }
  return t;
}

int st_lookup(st_table *table, const void *key, void **value) {
  st_entry **cell = find_cell(table, key);
  if (cell == nullptr) return 0;
  if (value != nullptr) *value = (*cell)->value;
  return 1;
}

int st_lookup_int(st_table *table, const void *key, int *value) {
  st_entry **cell = find_cell(table, key);
  if (cell == nullptr) return 0;
  if (value != nullptr) *value = static_cast<int>(st_key_int((*cell)->value));
  return 1;
}

int st_is_member(st_table *table, const void *key) { return find_cell(table, key) != nullptr; }

int st_insert(st_table *table, const void *key, void *value) {
  st_entry **cell = find_cell(table, key);
  if (cell != nullptr) {
    (*cell)->value = value;
    return 1;
  }
  add_new(table, key, value);
  return 0;
}

// Meant for a key known to be absent: a present one would get a second entry, counted separately.
void st_add_direct(st_table *table, const void *key, void *value) { add_new(table, key, value); }

int st_find_or_add(st_table *table, const void *key, void ***slot) {
  st_entry **cell = find_cell(table, key);
  st_entry *e = cell != nullptr ? *cell : add_new(table, key, nullptr);
  if (slot != nullptr) *slot = &e->value;
  return cell != nullptr;
}

// Afterwards `*cell` is the successor, so a walk can go on from the same cell.
static void remove_cell(st_table *t, st_entry **cell) {
  st_entry *e = *cell;
  *cell = e->next;
  if (t->by_serial) t->serials.erase(e->key);
  t->num_entries--;
  delete e;
}

// The stored key may be a different pointer from the one passed in (equal strings, say); handing
// it back lets the caller release it.
int st_delete(st_table *table, const void **key, void **value) {
  st_entry **cell = find_cell(table, *key);
  if (cell == nullptr) return 0;
  *key = (*cell)->key;
  if (value != nullptr) *value = (*cell)->value;
  remove_cell(table, cell);
  return 1;
}

int st_delete_int(st_table *table, const void **key, int *value) {
  void *v = nullptr;
  if (!st_delete(table, key, &v)) return 0;
  if (value != nullptr) *value = static_cast<int>(st_key_int(v));
  return 1;
}

// `func` removes the current entry by returning ST_DELETE and must not add keys, since a rehash
// would replace the bins being walked.
void st_foreach(st_table *table, st_retval (*func)(const void *, void *, void *), void *arg) {
  for (auto &head : table->bins) {
    st_entry **cell = &head;
    while (*cell != nullptr) {
      st_entry *e = *cell;
      st_retval r = func(e->key, e->value, arg);
      if (r == ST_STOP) return;
      if (r == ST_DELETE) remove_cell(table, cell);
      else cell = &e->next;
    }
  }
}

// Keeps the generator's rule: `next` is the entry to return next, and is null only when no bin is
// left.
static void advance(st_generator *gen) {
  while (gen->next == nullptr && gen->bin + 1 < static_cast<int>(gen->table->bins.size())) {
    gen->bin++;
    gen->next = gen->table->bins[static_cast<size_t>(gen->bin)];
  }
}

st_generator *st_init_gen(st_table *table) {
  st_generator *gen = new st_generator{table, 0, table->bins[0]};
  advance(gen);
  return gen;
}

int st_gen(st_generator *gen, const void **key, void **value) {
  st_entry *e = gen->next;
  if (e == nullptr) return 0;
  // Steps on before the entry is handed out. The generator now holds the following entry, so that
  // one must not be deleted before it is returned.
  gen->next = e->next;
  advance(gen);
  if (key != nullptr) *key = e->key;
  if (value != nullptr) *value = e->value;
  return 1;
}

int st_gen_int(st_generator *gen, const void **key, int *value) {
  void *v = nullptr;
  if (!st_gen(gen, key, &v)) return 0;
  if (value != nullptr) *value = static_cast<int>(st_key_int(v));
  return 1;
}

// The st_foreach_item macros call this when the walk runs out; a loop left early must call it
// itself.
void st_free_gen(st_generator *gen) { delete gen; }
