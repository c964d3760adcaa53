// Cube-structure routines: the stack of cube layouts that every cover
// builder pushes around its work, printers of covers of two-valued
// variables, literal counts and phase comparison of cubes, the remapping of
// a cover's variables, and the small result record of Boolean matching.
//
// The stack saves the whole `cube_layout` record; the kit's minimiser keeps
// no other working data. A push installs a layout with its own part-size
// array; the matching pop releases the layout's derived arrays
// (cube_layout_free leaves the cached ones of cube_layout_fit_boolean alone)
// and that array, then restores the saved record.
//
// Exports: kvn_cube_push, kvn_cube_pop, kvn_cube_depth, kvn_cube_print_row,
// cube_print_cover, kvn_cube_literal_count, kvn_cube_phase_consistent,
// do_sf_permute, bm_match_result_new, bm_match_result_free,
// kvn_cube_null_result, bm_literal_phase.
#include <cstdio>

#include "bdd/bdd.h"
#include "kit/check.h"
#include "kit/util.h"
#include "shell/shell.h"

namespace {

constexpr int kMaxCubeDepth = 10;
cube_layout saved_layouts[kMaxCubeDepth];
int cube_depth = 0;

// First field different from 3 among the first n fields, 3 when none.
int first_literal_field(const sf_word *cube, int n) {
  for (int i = 0; i < n; i++) {
    int field = cube_pair(cube, i);
    if (field != 3) return field;
  }
  return 3;
}

}  // namespace

void kvn_cube_push(int n) {
  if (cube_depth >= kMaxCubeDepth) kvn_internal_error("too much depth for cube structure");
  saved_layouts[cube_depth] = cube;
  cube_layout_detach();
  cube_depth++;
  cube.num_vars = n;
  cube.num_binary_vars = n;
  cube.size = 2 * n;
  cube.part_size = ALLOC(int, n > 0 ? n : 1);
  for (int i = 0; i < n; i++) cube.part_size[i] = 2;
  cube_layout_init();
}

void kvn_cube_pop() {
  // Checked before anything is freed: at depth 0 the live layout and its
  // part-size array belong to someone else.
  if (cube_depth == 0) kvn_internal_error("cannot restore cube structure");
  cube_layout_free();
  FREE(cube.part_size);
  cube_depth--;
  cube = saved_layouts[cube_depth];
}

int kvn_cube_depth() { return cube_depth; }

void kvn_cube_print_row(const sf_word *cube_set, int n) {
  for (int i = 0; i < n; i++) {
    switch (cube_pair(cube_set, i)) {
      case 1: std::fputc('0', stderr); break;
      case 2: std::fputc('1', stderr); break;
      case 3: std::fputc('-', stderr); break;
      default: break;
    }
  }
}

void cube_print_cover(sf_family cover, const char *label) {
  for (int i = 0; i < cover->count; i++) {
    std::fprintf(stderr, "%s[%2d] ", label, i + 1);
    kvn_cube_print_row(sf_get(cover, i), cover->set_size / 2);
    std::fputc('\n', stderr);
  }
}

int kvn_cube_literal_count(const sf_word *cube_set) {
  int literals = 0;
  for (int i = 0; i < cube.num_vars; i++)
    if (cube_pair(cube_set, i) != 3) literals++;
  return literals;
}

int kvn_cube_phase_consistent(const sf_word *a, const sf_word *b, int n) {
  if (n <= 0) return 1;
  return first_literal_field(a, n) == first_literal_field(b, n) ? 1 : 0;
}

sf_family do_sf_permute(sf_family cover, const int *map, int n) {
  int old_vars = cover->set_size / 2;
  sf_family result = sf_new(cover->count > 0 ? cover->count : 1, 2 * n);
  for (int c = 0; c < cover->count; c++) {
    const sf_word *old_cube = sf_get(cover, c);
    sf_set new_cube = sf_push_new(result);
    set_fill(new_cube);
    for (int i = old_vars - 1; i >= 0; i--) {
      if (map[i] == -1) continue;
      switch (cube_pair(old_cube, i)) {
        case 2: cube_set_pair(new_cube, map[i], 2); break;
        case 1: cube_set_pair(new_cube, map[i], 1); break;
        case 3: break;
        default: kit_check_fail("kvn_cube", 167, "do_sf_permute: improper set encountered\n");
      }
    }
  }
  sf_release(cover);
  return result;
}

bm_match_result *bm_match_result_new(int n) {
  int entries = n > 0 ? n : 1;
  bm_match_result *result = ALLOC(bm_match_result, 1);
  result->phases = set_new(2 * n);
  result->partner_in_first = ALLOC(int, entries);
  result->paired_class = ALLOC(int, entries);
  for (int i = 0; i < entries; i++) result->paired_class[i] = 0;
  result->partner_in_second = ALLOC(int, entries);
  result->complemented = 0;
  return result;
}

void bm_match_result_free(bm_match_result *result) {
  if (result == nullptr) return;
  set_free(result->phases);
  FREE(result->partner_in_first);
  FREE(result->paired_class);
  FREE(result->partner_in_second);
  FREE(result);
}

bm_match_result *kvn_cube_null_result() { return nullptr; }

int bm_literal_phase(bdd_handle f, bdd_handle g, int *out) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  bdd_handle one = bdd_const_one(mgr), zero = bdd_const_zero(mgr);
  bool f_constant = f == one || f == zero;
  bool g_constant = g == one || g == zero;
  if (f_constant && g_constant) {
    *out = f == g ? 1 : 0;
    return 1;
  }
  *out = 0;
  return 0;
}
