// Internal to the minimiser (espresso.cpp, espresso_exact.cpp): the cube
// array used by the recursions, and the recursive building blocks.
//
// Exports: Cubes, cubes_of_family, family_of_cubes, cubes_remove_contained,
// cubes_cofactor, cubes_tautology, cubes_complement, cubes_complement_hull,
// cubes_primes,
// cubes_contain.
#pragma once

#include <cstddef>
#include <vector>

#include "kit/sf.h"

namespace espresso_int {

// A growable array of cubes of one size, with sf.h's set layout (header
// word first). Pointers from at() stay valid until the next push.
class Cubes {
 public:
  explicit Cubes(int size) : size_(size), wsize_(set_words(size) + 1) {}
  int size() const { return size_; }
  int count() const { return static_cast<int>(data_.size() / wsize_); }
  sf_word *at(int i) { return data_.data() + static_cast<std::size_t>(i) * wsize_; }
  const sf_word *at(int i) const { return data_.data() + static_cast<std::size_t>(i) * wsize_; }
  // Appends a copy of c (which may point into this array).
  sf_word *push(const sf_word *c);
  // Appends the full cube.
  sf_word *push_full();
  void append(const Cubes &other);
  void clear() { data_.clear(); }

 private:
  int size_;
  std::size_t wsize_;
  std::vector<sf_word> data_;
};

// A scratch set of `size` positions owned by a vector.
std::vector<sf_word> make_set(int size, bool full);

Cubes cubes_of_family(sf_family F);
// A new family of the cubes (flags cleared).
sf_family family_of_cubes(const Cubes &T);
// Repeats and contained cubes dropped, in sf_remove_contained order.
Cubes cubes_remove_contained(const Cubes &T);
// The cofactor of T by cube p: the cubes meeting p, with p's literals freed.
Cubes cubes_cofactor(const Cubes &T, const sf_word *p);
bool cubes_tautology(const Cubes &T);
// Whether cube c lies inside the union of T's cubes.
bool cubes_contain(const Cubes &T, const sf_word *c);
// The complement, contained-free.
Cubes cubes_complement(const Cubes &T);
// The smallest cube holding the complement, into hull (a set of T's size);
// false, hull untouched, when the complement is empty.
bool cubes_complement_hull(const Cubes &T, sf_word *hull);
// Every prime of the union of T's cubes, contained-free.
Cubes cubes_primes(const Cubes &T);

}  // namespace espresso_int
