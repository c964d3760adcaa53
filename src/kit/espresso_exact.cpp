// The exact minimiser: all primes of the on-set plus don't-care set, a
// covering table whose rows are pieces of the care on-set (each piece lies
// inside or outside every prime), and a minimum unate cover of that table.
// Nothing enumerates minterms: the pieces come from cube sharp operations.
//
// Exports: espresso_exact, espresso_exact_literals.
#include <cassert>
#include <vector>

#include "kit/espresso.h"
#include "kit/espresso_int.h"
#include "kit/sparse.h"

using namespace espresso_int;

namespace {

// Splits every piece that straddles prime p into its part inside p and the
// disjoint cubes of its part outside p.
Cubes split_pieces(const Cubes &pieces, const sf_word *p) {
  Cubes out(pieces.size());
  int vars = pieces.size() / 2;
  std::vector<sf_word> rest = make_set(pieces.size(), false);
  for (int k = 0; k < pieces.count(); k++) {
    const sf_word *a = pieces.at(k);
    if (!cube_distance_zero(a, p) || set_is_subset(a, p)) {
      out.push(a);
      continue;
    }
    // a sharp p, disjoint: variable by variable, the part of a that leaves
    // p in that variable while agreeing with p on the earlier ones.
    set_copy(rest.data(), a);
    for (int i = 0; i < vars; i++) {
      int pa = cube_pair(rest.data(), i), pp = cube_pair(p, i);
      int outside = pa & ~pp & 3;
      if (outside == 0) continue;
      sf_word *piece = out.push(rest.data());
      cube_set_pair(piece, i, outside);
      cube_set_pair(rest.data(), i, pa & pp);
    }
    out.push(rest.data());  // the part inside p
  }
  return out;
}

sf_family exact(sf_family F, sf_family D, sf_family R, int single_output, bool by_literals) {
  assert(single_output == 1);
  (void)single_output;
  (void)R;  // the primes come from the on-set and don't-care set directly
  Cubes on = cubes_of_family(F);
  int size = F->set_size;
  sf_release(F);
  Cubes dc = D != nullptr ? cubes_of_family(D) : Cubes(size);
  Cubes space = on;
  space.append(dc);
  Cubes primes = cubes_primes(space);

  // The care on-set: the on-set minus the don't-care set.
  Cubes care(size);
  if (dc.count() == 0) {
    for (int k = 0; k < on.count(); k++) care.push(on.at(k));
  } else {
    Cubes outside_dc = cubes_complement(dc);
    std::vector<sf_word> meet = make_set(size, false);
    for (int a = 0; a < on.count(); a++)
      for (int b = 0; b < outside_dc.count(); b++)
        if (cube_distance_zero(on.at(a), outside_dc.at(b))) care.push(set_and(meet.data(), on.at(a), outside_dc.at(b)));
  }
  Cubes pieces(size);
  for (int k = 0; k < care.count(); k++)
    if (cube_distance_zero(care.at(k), care.at(k))) pieces.push(care.at(k));
  for (int j = 0; j < primes.count(); j++) pieces = split_pieces(pieces, primes.at(j));

  sm_mat *table = sm_mat_new();
  for (int k = 0; k < pieces.count(); k++)
    for (int j = 0; j < primes.count(); j++)
      if (set_is_subset(pieces.at(k), primes.at(j))) sm_mat_insert(table, k, j);
  std::vector<int> weights(primes.count() + 1, 1);
  if (by_literals)
    for (int j = 0; j < primes.count(); j++) weights[j] = cube_literal_count(primes.at(j));
  sm_mat_row *chosen = sm_minimum_cover(table, weights.data());
  Cubes result(size);
  for (const sm_element *e : chosen->elements) result.push(primes.at(e->col_num));
  sm_mat_row_free(chosen);
  sm_mat_free(table);
  return family_of_cubes(cubes_remove_contained(result));
}

}  // namespace

sf_family espresso_exact(sf_family F, sf_family D, sf_family R, int single_output) {
  return exact(F, D, R, single_output, false);
}

sf_family espresso_exact_literals(sf_family F, sf_family D, sf_family R, int single_output) {
  return exact(F, D, R, single_output, true);
}
