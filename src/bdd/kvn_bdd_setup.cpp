// The program's BDD manager set-up: the run's one manager with its node limit
// and overflow hook, the 50 auxiliary variables "$0".."$49" (first in the
// order, one block), named variables in one to four instances (name, name^,
// name*, name~) kept together in a block with the first two paired as
// present/next partners, the table of variable names that every printer
// reads, dynamic reordering at the points where a phase asks for it, and
// three small helpers used everywhere.
//
// Choices: the partner table is created here, empty, with the name table,
// so that no variable of two or more instances can meet a missing table (the
// place encoding starts it anew through kvn_bdd_renew_partners, which frees
// the old one). The set-up is given back by kvn_bdd_quit: the drivers call
// it at the end of a run, the process's end calls it for every other exit
// (util_release_at_exit), and kvn_bdd_init calls it when a set-up already
// exists (a harness starting over). The reordering switch is
// kvn_opts.reorder_on, off until the main option parser turns it on. The
// listing of the variable order (no caller) is left out.
//
// Exports: kvn_bdd_mgr, kvn_bdd_var_names, kvn_bdd_aux_vars,
// kvn_bdd_partners, kvn_bdd_init, kvn_bdd_quit, kvn_bdd_renew_partners,
// kvn_bdd_overflow, kvn_bdd_new_var,
// kvn_bdd_pair_vars, kvn_bdd_var_name, kvn_bdd_reorder,
// kvn_compare_addresses, kvn_bdd_free_item, kvn_bdd_and_not.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "bdd/bdd.h"
#include "kit/kit.h"
#include "kit/util.h"
#include "shell/shell.h"

bdd_mgr *kvn_bdd_mgr = nullptr;
st_table *kvn_bdd_var_names = nullptr;
bdd_handle kvn_bdd_aux_vars[KVN_BDD_AUX_COUNT + 1];
st_table *kvn_bdd_partners = nullptr;

namespace {

constexpr int kNodeLimit = 100000000;
constexpr size_t kMaxNameLength = 70;

void register_name(bdd_handle var, const char *name) {
  st_insert(kvn_bdd_var_names, st_int_key(bdd_if_var_id(kvn_bdd_mgr, var)), util_strsav(name));
}

// A further instance at the end of the order, registered as name + suffix.
bdd_handle make_instance(const char *name, const char *suffix) {
  bdd_handle var = bdd_new_var_at_end(kvn_bdd_mgr);
  char instance_name[80];
  std::snprintf(instance_name, sizeof instance_name, "%s%s", name, suffix);
  register_name(var, instance_name);
  return var;
}

// Frees a table together with its values (texts or records from ALLOC).
void free_table_and_values(st_table *table) {
  if (table == nullptr) return;
  st_foreach(
      table,
      [](const void *, void *value, void *) {
        FREE(value);
        return ST_CONTINUE;
      },
      nullptr);
  st_free_table(table);
}

}  // namespace

void kvn_bdd_init() {
  if (kvn_bdd_mgr != nullptr || kvn_bdd_var_names != nullptr) kvn_bdd_quit();
  // Whatever way the process ends, the manager's own heap buffers go back.
  util_release_at_exit(kvn_bdd_quit);
  kvn_bdd_mgr = bdd_open_manager();
  bdd_limit_nodes(kvn_bdd_mgr, kNodeLimit);
  bdd_set_overflow_hook(kvn_bdd_mgr, kvn_bdd_overflow, nullptr);
  // The operation cache may grow up to the node count (the package's own
  // default stops it at an eighth): the image steps of the traversal reuse
  // far more results that way. Only speed depends on it, never a result.
  bdd_cache_size_ratio(kvn_bdd_mgr, 32);
  kvn_bdd_var_names = st_init_table(st_numcmp, st_numhash);
  // The partner table exists from the start, so that a variable of two or
  // more instances made before the place encoding finds it.
  kvn_bdd_partners = st_init_table(st_numcmp, st_numhash);
  for (int i = 0; i < KVN_BDD_AUX_COUNT; i++) {
    char name[100];
    std::snprintf(name, sizeof name, "$%d", i);
    kvn_bdd_aux_vars[i] = kvn_bdd_new_var(name, 1);
  }
  kvn_bdd_aux_vars[KVN_BDD_AUX_COUNT] = nullptr;
  bdd_new_var_block(kvn_bdd_mgr, kvn_bdd_aux_vars[0], KVN_BDD_AUX_COUNT);
}

void kvn_bdd_quit() {
  // The vertices go back in bulk with the manager's pools.
  if (kvn_bdd_mgr != nullptr) bdd_close_manager(kvn_bdd_mgr);
  kvn_bdd_mgr = nullptr;
  free_table_and_values(kvn_bdd_var_names);
  kvn_bdd_var_names = nullptr;
  free_table_and_values(kvn_bdd_partners);
  kvn_bdd_partners = nullptr;
  for (bdd_handle &var : kvn_bdd_aux_vars) var = nullptr;
}

void kvn_bdd_renew_partners() {
  free_table_and_values(kvn_bdd_partners);
  kvn_bdd_partners = st_init_table(st_numcmp, st_numhash);
}

void kvn_bdd_overflow(bdd_mgr *mgr, void *arg) {
  (void)arg;
  bdd_close_manager(mgr);
  if (mgr == kvn_bdd_mgr) kvn_bdd_mgr = nullptr;
  kvn_fatal("BDD manager overflow error (more than %d nodes)", kNodeLimit);
}

bdd_handle kvn_bdd_new_var(const char *name, int n) {
  if (n <= 0) kvn_internal_error("cannot create 0 instances of a variable");
  if (n > 4) kvn_internal_error("cannot create more than 4 instances of a var");
  if (std::strlen(name) > kMaxNameLength) kvn_internal_error("name for variable too long");

  bdd_handle first = bdd_new_var_at_end(kvn_bdd_mgr);
  register_name(first, name);
  if (n == 1) return first;

  bdd_handle second = make_instance(name, "^");
  if (n >= 3) make_instance(name, "*");
  if (n == 4) make_instance(name, "~");
  bdd_new_var_block(kvn_bdd_mgr, first, n);
  kvn_bdd_pair_vars(first, second);
  return first;
}

void kvn_bdd_pair_vars(bdd_handle present, bdd_handle next) {
  bdd_new_var_block(kvn_bdd_mgr, present, 2);
  long present_id = bdd_if_var_id(kvn_bdd_mgr, present);
  long next_id = bdd_if_var_id(kvn_bdd_mgr, next);
  kvn_bdd_partner *of_present = ALLOC(kvn_bdd_partner, 1);
  *of_present = {0, static_cast<int>(next_id)};
  kvn_bdd_partner *of_next = ALLOC(kvn_bdd_partner, 1);
  *of_next = {1, static_cast<int>(present_id)};
  st_insert(kvn_bdd_partners, st_int_key(present_id), of_present);
  st_insert(kvn_bdd_partners, st_int_key(next_id), of_next);
}

const char *kvn_bdd_var_name(bdd_mgr *mgr, bdd_handle var) {
  (void)mgr;
  void *name = nullptr;
  if (kvn_bdd_var_names == nullptr) return nullptr;
  if (!st_lookup(kvn_bdd_var_names, st_int_key(bdd_if_var_id(kvn_bdd_mgr, var)), &name)) return nullptr;
  return static_cast<const char *>(name);
}

void kvn_bdd_reorder(bdd_mgr *mgr, int method) {
  if (!kvn_opts.reorder_on) return;
  switch (method) {
    case 1:
      kvn_log(1, "Dynamic reordering (sift) ...");
      bdd_set_reorder_method(mgr, bdd_sift_method);
      break;
    case 2:
      kvn_log(1, "Dynamic reordering (window3) ...");
      bdd_set_reorder_method(mgr, bdd_window3_method);
      break;
    default:
      kvn_internal_error("invoking a wrong reordering method");
  }
  bdd_reorder_now(mgr);
  bdd_set_reorder_method(mgr, nullptr);
}

int kvn_compare_addresses(const void *a, const void *b) {
  auto left = reinterpret_cast<uintptr_t>(a);
  auto right = reinterpret_cast<uintptr_t>(b);
  if (left < right) return -1;
  if (left > right) return 1;
  return 0;
}

void kvn_bdd_free_item(void *f) { bdd_free(kvn_bdd_mgr, static_cast<bdd_handle>(f)); }

bdd_handle kvn_bdd_and_not(bdd_mgr *mgr, bdd_handle f, bdd_handle g) {
  bdd_handle not_f = bdd_negation(mgr, f);
  bdd_handle result = bdd_conjunction(mgr, not_f, g);
  bdd_free(mgr, not_f);
  return result;
}
