// The two-level minimiser: covers of two-valued variables (set families in
// the cube encoding of sf.h), complement, tautology, simplification,
// intersection, the heuristic minimiser and the exact minimiser.
//
// Everything works on cubes by the unate recursive paradigm (cofactors on
// the most binate variable, unate leaves); nothing enumerates minterms, so
// covers of hundreds of variables are fine. The number of variables of a
// cover is its set size / 2; the global `cube` layout is not consulted (the
// callers still fit it, as the cube-structure discipline asks).
//
// Orders (stable: printed equations depend on them):
// - Every cover returned here is contained-free and in the order of
//   sf_remove_contained: more positions set (fewer literals) first, ties by
//   the larger value read from the highest word down (set_compare_desc).
// - Splitting variable of the recursions: the binate variable with a
//   literal in the most cubes (ties: the lowest variable); in a unate cover,
//   the variable with a literal in the most cubes (same tie).
// - Complement merge: C = complement of the x' cofactor, C' = of the x
//   cofactor; a cube p of C becomes x' p unless p lies inside one cube of
//   C' (then it stays p); likewise x q for the cubes q of C'; the merged
//   level goes through sf_remove_contained. The complement of a unate cover
//   is therefore the set of all its primes (a b gives a' + b').
// - Simplify: the same recursion and merge on the cover itself; a level
//   keeps its contained-free input instead when the merge costs more
//   (cubes, then literals), so the result never has more cubes.
// - Expand: cubes are expanded in increasing literal count (ties: cover
//   order); cubes already inside an expanded cube are skipped. A cube c
//   first absorbs, in cover order, every other uncovered cube d at distance
//   at most 1 from c whose supercube with c stays inside the on-set plus
//   don't-care set; then it raises its remaining literals from the lowest
//   variable up whenever the raised cube stays inside. Every expanded cube
//   is prime.
// - Irredundant: a cube is dropped when the other remaining cubes and the
//   don't-care set cover it; candidates are tried from the most literals to
//   the fewest (ties: later in the cover first). The result is irredundant.
// - Reduce: in cover order, each cube becomes the smallest cube holding its
//   part not covered by the other cubes and the don't-care set (dropped
//   when that part is empty).
// - Essentials: a prime e is essential when the consensus of e with the
//   other cubes and the don't-care set does not cover e. Essentials are set
//   aside as don't-cares during reduce/expand/irredundant, added back, and a
//   last irredundant pass runs over the whole cover.
// - Tautology (and the containment tests built on it) also splits a cover
//   whose cubes fall into parts over disjoint variables and asks each part
//   alone; it gives the same answers as the plain recursion, far sooner on
//   the consensus covers of many-variable don't-care sets.
// - cover_minimize_mode tests "inside" against an off-set it computes
//   itself when that stays small (at most 4 x cubes + 64), else by
//   tautology; both give the same answers, hence the same result.
//
// Option words (globals, read by espresso_minimize, also inside node
// simplification): defaults resimplify_onset 0, expand_output_part 1,
// no_final_sparse 0, one_pass 0.
// - resimplify_onset 1: the on-set is first replaced by its simplification.
// - expand_output_part: covers here have no output part, so it changes
//   nothing; kept for the callers that set it.
// - one_pass 1: one expand and irredundant pass (essentials apart), no
//   reduce/expand/irredundant loop.
// - no_final_sparse 1: the final sparse step is skipped. That step lowers
//   multi-valued parts; on two-valued covers it has nothing to do.
//
// Exports: cube_list, cube_list_of_cover, cube_list_of_two_covers,
// cube_list_free, cover_complement, cover_tautology, cover_simplify,
// cover_intersect, cover_contains_cube, cover_minimize_mode,
// espresso_minimize, espresso_exact, espresso_exact_literals, the option
// words espresso_opt_*.
#pragma once

#include "kit/sf.h"

// A list of cubes borrowed from one or two covers: the argument form of
// cover_complement and cover_simplify. It points into the covers, which
// must stay alive and unchanged until the list is used.
struct cube_list {
  int set_size;
  int count;
  const sf_word **cubes;  // count borrowed cubes
};

// A new list of F's cubes (borrows F).
cube_list *cube_list_of_cover(sf_family F);
// A new list of F's cubes then D's (borrows both; same set size).
cube_list *cube_list_of_two_covers(sf_family F, sf_family D);
// Releases a list that was not passed on (the covers stay).
void cube_list_free(cube_list *list);

// The complement of the union of the list's cubes, as a new cover: exact,
// contained-free, every cube disjoint from the list's union. Takes over the
// list (released), not the covers it points into.
sf_family cover_complement(cube_list *list);
// Whether the union of F's cubes is every point. Borrows F.
bool cover_tautology(sf_family F);
// Whether cube c lies inside the union of F's cubes (and D's when D is not
// null). Borrows all.
bool cover_contains_cube(sf_family F, sf_family D, const sf_word *c);
// A new cover of the same function as the list's cubes, simplified by the
// recursive paradigm (contained-free, not necessarily prime). Takes over the
// list.
sf_family cover_simplify(cube_list *list);
// A new cover of the intersection of F and G: the pairwise intersections of
// their cubes that are not empty, through sf_remove_contained (so
// contained-free, in that order). Borrows F and G.
sf_family cover_intersect(sf_family F, sf_family G);

// Minimisation without an off-set: a new cover G with F <= G <= F + D, every
// cube prime in F + D, irredundant. Takes over F (released); borrows D (an
// empty family or null stands for no don't-care).
// mode 0: full loop: expand, irredundant, essentials aside, then
//         reduce/expand/irredundant until the cost (cubes, then literals)
//         stops falling, essentials back.
// mode 1: one pass: expand, irredundant, essentials aside, reduce, expand,
//         irredundant, essentials back.
// mode 2: don't-care simplification: expand, irredundant.
// Any other mode is treated as mode 1.
sf_family cover_minimize_mode(sf_family F, sf_family D, int mode);

// The minimiser with an off-set R (which must be the complement of F + D).
// Returns a new cover G with F <= G <= F + D, prime, irredundant, obeying the
// option words. Takes over F (released); borrows D (null: no don't-care)
// and R (the caller releases them).
sf_family espresso_minimize(sf_family F, sf_family D, sf_family R);

// Exact minimisation: a cover of F + D's primes covering F outside D with
// the fewest cubes (espresso_exact) or the fewest literals
// (espresso_exact_literals), chosen by sm_minimum_cover (sparse.h) over the
// primes in sf_remove_contained order. The rows of the covering table are
// pieces of F outside D cut by cube sharps, so no minterm is enumerated
// (the cost still grows fast with the number of primes). R is not needed
// and may be null; D may be null; `single_output` must be 1. Takes over F;
// borrows D and R.
sf_family espresso_exact(sf_family F, sf_family D, sf_family R, int single_output);
sf_family espresso_exact_literals(sf_family F, sf_family D, sf_family R, int single_output);

extern int espresso_opt_resimplify_onset;
extern int espresso_opt_expand_output_part;
extern int espresso_opt_no_final_sparse;
extern int espresso_opt_one_pass;
