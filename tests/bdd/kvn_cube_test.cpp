// Cube-structure routines: the layout stack and its limits, the cover
// printers, literal counts and phase comparison of cubes, the remapping of
// covers, and the Boolean-matching result record.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "bdd/bdd.h"
#include "shell/shell.h"

namespace {

// A cube over text.size() variables: '1' field 2, '0' field 1, '-' field 3,
// 'x' field 0.
sf_set cube_of(const std::string &text) {
  // Each variable takes two bits, so the three characters of "1-0" make a set of six elements. A
  // character other than '1', '0' and '-' falls through to field 0.
  sf_set cube = set_new(2 * static_cast<int>(text.size()));
  for (size_t i = 0; i < text.size(); i++) {
    int field = text[i] == '1' ? 2 : text[i] == '0' ? 1 : text[i] == '-' ? 3 : 0;
    cube_set_pair(cube, static_cast<int>(i), field);
  }
  return cube;
}

sf_family cover_of(int n, const std::vector<std::string> &cubes) {
  sf_family cover = sf_new(1, 2 * n);
  for (const std::string &text : cubes) {
    sf_set cube = cube_of(text);
    sf_push_set(cover, cube);
    // The cube is freed straight after the push, so the cover must hold its own copy of the bits.
    set_free(cube);
  }
  return cover;
}

std::string row_text(const sf_word *cube, int n) {
  testing::internal::CaptureStderr();
  kvn_cube_print_row(cube, n);
  return testing::internal::GetCapturedStderr();
}

TEST(KvnCubeTest, PushInstallsLayoutsAndPopRestoresThem) {
  ASSERT_EQ(kvn_cube_depth(), 0);
  kvn_cube_push(3);
  EXPECT_EQ(cube.num_vars, 3);
  EXPECT_EQ(cube.size, 6);
  EXPECT_EQ(set_count(cube.fullset), 6);
  // Keeps the pointer, not the contents: the pop must bring back this very set, not an equal one
  // built anew.
  sf_set outer_full = cube.fullset;
  kvn_cube_push(5);
  EXPECT_EQ(cube.size, 10);
  EXPECT_EQ(set_size(cube.temp[0]), 10);
  // A nested fit of the layout inside a push is undone by the pop.
  cube_layout_fit_boolean(7);
  EXPECT_EQ(cube.size, 14);
  kvn_cube_pop();
  EXPECT_EQ(cube.num_vars, 3);
  EXPECT_EQ(cube.fullset, outer_full);
  EXPECT_EQ(cube.part_size[2], 2);
  kvn_cube_pop();
  // The layout stack is global to the process, so each test has to leave it empty for the next.
  EXPECT_EQ(kvn_cube_depth(), 0);
}

TEST(KvnCubeTest, TenSavedLayoutsAtMost) {
  for (int i = 0; i < 10; i++) kvn_cube_push(i + 1);
  EXPECT_EQ(kvn_cube_depth(), 10);
  // The eleventh push fails in the child process only. The parent keeps its ten layouts, which the
  // loop below takes back in reverse order, from 10 variables down to 1.
  EXPECT_EXIT(kvn_cube_push(2), testing::ExitedWithCode(1),
              "^\\*\\*\\* INTERNAL ERROR: too much depth for cube structure\n");
  for (int i = 10; i > 0; i--) {
    EXPECT_EQ(cube.num_vars, i);
    kvn_cube_pop();
  }
  EXPECT_EXIT(kvn_cube_pop(), testing::ExitedWithCode(1),
              "^\\*\\*\\* INTERNAL ERROR: cannot restore cube structure\n");
}

TEST(KvnCubeTest, PrintersWriteRowsAndNumberedCovers) {
  sf_set x_not_z = cube_of("1-0");
  EXPECT_EQ(row_text(x_not_z, 3), "1-0");
  EXPECT_EQ(row_text(x_not_z, 2), "1-");
  set_free(x_not_z);
  sf_set improper = cube_of("1x0");
  // An empty field prints nothing at all, so the row comes out shorter than the number of
  // variables.
  EXPECT_EQ(row_text(improper, 3), "10");
  set_free(improper);

  sf_family cover = cover_of(2, {"10", "01"});
  testing::internal::CaptureStderr();
  cube_print_cover(cover, "F");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "F[ 1] 10\nF[ 2] 01\n");
  sf_release(cover);
  // Ten cubes bring the numbering to two digits, which then fill the field that single digits pad
  // with a blank.
  sf_family many = cover_of(1, std::vector<std::string>(10, "-"));
  testing::internal::CaptureStderr();
  cube_print_cover(many, "G");
  std::string text = testing::internal::GetCapturedStderr();
  EXPECT_EQ(text.substr(text.size() - 8), "G[10] -\n");
  sf_release(many);
}

TEST(KvnCubeTest, LiteralCountFollowsTheCurrentLayout) {
  // This local hides the global layout of the same name for the rest of the test.
  sf_set cube = cube_of("1-0-");
  kvn_cube_push(4);
  EXPECT_EQ(kvn_cube_literal_count(cube), 2);
  kvn_cube_push(2);
  // The count takes its width from the layout, not from the set: with two variables only "1-" is
  // seen, which leaves one literal.
  EXPECT_EQ(kvn_cube_literal_count(cube), 1);
  kvn_cube_pop();
  kvn_cube_pop();
  set_free(cube);
}

TEST(KvnCubeTest, PhaseConsistencyComparesFirstLiteralFields) {
  struct Case {
    const char *a, *b;
    int n, expected;
  };
  // The first literal of each cube counts, whatever its variable: "-1-" and "1--" agree, since
  // both start with a 1. No literal against some literal disagrees, and none on both sides agrees.
  // A width of 0 or less looks at nothing and gives 1, and "-01" with "-10" at width 1 compares
  // only two dashes.
  const Case cases[] = {
      {"-1-", "1--", 3, 1}, {"-0-", "1--", 3, 0}, {"---", "---", 3, 1},
      {"---", "1--", 3, 0}, {"--0", "0-1", 3, 1}, {"0--", "1--", 0, 1},
      {"0--", "1--", -2, 1}, {"-01", "-10", 1, 1},
  };
  for (const Case &c : cases) {
    sf_set a = cube_of(c.a), b = cube_of(c.b);
    EXPECT_EQ(kvn_cube_phase_consistent(a, b, c.n), c.expected) << c.a << " " << c.b << " " << c.n;
    set_free(a);
    set_free(b);
  }
}

TEST(KvnCubeTest, PermuteMovesAndDropsVariables) {
  auto permuted = [](const std::vector<std::string> &cubes, std::vector<int> map, int n) {
    sf_family result = do_sf_permute(cover_of(static_cast<int>(cubes[0].size()), cubes), map.data(), n);
    std::string text;
    for (int c = 0; c < result->count; c++) {
      if (c > 0) text += " ";
      text += row_text(sf_get(result, c), result->set_size / 2);
    }
    EXPECT_EQ(result->set_size, 2 * n);
    sf_release(result);
    return text;
  };
  // The map gives the new index of each old variable, with -1 to drop it. Here the '1' goes to
  // place 1, the '0' is dropped and the '-' goes to place 0, giving "-1".
  EXPECT_EQ(permuted({"10-"}, {1, -1, 0}, 2), "-1");
  EXPECT_EQ(permuted({"10-", "0-1"}, {2, 0, 1}, 3), "0-1 -10");
  // Two old variables onto one: the first old variable is written last.
  EXPECT_EQ(permuted({"1-0"}, {0, -1, 0}, 1), "1");
  // The empty field belongs to a dropped variable and is not looked at; the same field in a
  // variable that is kept ends the process.
  EXPECT_EQ(permuted({"x-1"}, {-1, -1, 0}, 1), "1");
  EXPECT_EXIT(permuted({"1x-"}, {0, 1, 2}, 3), testing::KilledBySignal(SIGABRT),
              "Fatal error: file kvn_cube, line 167\ndo_sf_permute: improper set encountered\n");
}

TEST(KvnCubeTest, MatchResultRecord) {
  bm_match_result *result = bm_match_result_new(3);
  EXPECT_EQ(set_size(result->phases), 6);
  EXPECT_TRUE(set_is_empty(result->phases));
  for (int i = 0; i < 3; i++) EXPECT_EQ(result->paired_class[i], 0);
  EXPECT_EQ(result->complemented, 0);
  result->partner_in_first[2] = 1;
  result->partner_in_second[1] = 2;
  bm_match_result_free(result);
  bm_match_result_free(nullptr);
  EXPECT_EQ(kvn_cube_null_result(), nullptr);
}

TEST(KvnCubeTest, LiteralPhaseOfConstants) {
  kvn_bdd_init();
  bdd_handle x = kvn_bdd_new_var("x", 1);
  bdd_handle one = bdd_const_one(kvn_bdd_mgr), zero = bdd_const_zero(kvn_bdd_mgr);
  struct Case {
    bdd_handle f, g;
    int result, out;
  };
  const Case cases[] = {
      {one, one, 1, 1}, {zero, zero, 1, 1}, {one, zero, 1, 0}, {zero, one, 1, 0}, {x, one, 0, 0}, {zero, x, 0, 0},
  };
  for (const Case &c : cases) {
    // The 7 is neither possible answer, so the check on out proves that it is written even when
    // the result is 0.
    int out = 7;
    EXPECT_EQ(bm_literal_phase(c.f, c.g, &out), c.result);
    EXPECT_EQ(out, c.out);
  }
}

}  // namespace
