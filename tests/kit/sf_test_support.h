// Shared set-up of the cube tests: cubes and covers written as text, one
// character per variable, and read back the same way.
#pragma once

#include <string>
#include <vector>

#include "kit/sf.h"

// A cube over text.size() variables: '1' positive, '0' complemented,
// '-' absent, 'x' improper.
inline sf_set make_cube(const std::string &text) {
  sf_set c = set_new(2 * static_cast<int>(text.size()));
  for (size_t i = 0; i < text.size(); i++) {
    int pair = text[i] == '1' ? 2 : text[i] == '0' ? 1 : text[i] == '-' ? 3 : 0;
    cube_set_pair(c, static_cast<int>(i), pair);
  }
  return c;
}

// A cover over `vars` variables of the cubes in order.
inline sf_family make_cover(int vars, const std::vector<std::string> &cubes) {
  sf_family F = sf_new(2, 2 * vars);
  for (const std::string &text : cubes) {
    sf_set c = make_cube(text);
    sf_push_set(F, c);
    set_free(c);
  }
  return F;
}

// A cube as text: one of "x01-" per variable.
inline std::string cube_text(const sf_word *c) {
  std::string text;
  for (int i = 0; i < set_size(c) / 2; i++) text += "x01-"[cube_pair(c, i)];
  return text;
}

// The cubes of a cover as texts, in order.
inline std::vector<std::string> cover_text(sf_family F) {
  std::vector<std::string> out;
  for (int i = 0; i < F->count; i++) out.push_back(cube_text(sf_get(F, i)));
  return out;
}
