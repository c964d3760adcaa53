// Internal helpers of the transition system package, shared by its own
// modules only: in-place BDD accumulation, the literal walk of a cube, and
// the present/next variable neighbours.
#pragma once

#include <vector>

#include "ts/ts.h"

// One literal of a cube: the present variable and its sign.
struct tr_literal {
  bdd_handle var;
  bool positive;
};

// *acc := *acc AND f (the old *acc released, f borrowed).
void ts_and_in(bdd_mgr *mgr, bdd_handle *acc, bdd_handle f);
// *acc := *acc OR f.
void ts_or_in(bdd_mgr *mgr, bdd_handle *acc, bdd_handle f);
// *acc := *acc AND f, then f released (f taken over).
void ts_and_take(bdd_mgr *mgr, bdd_handle *acc, bdd_handle f);
// *acc := *acc OR f, then f released.
void ts_or_take(bdd_mgr *mgr, bdd_handle *acc, bdd_handle f);
// Replaces *slot by f (taken over), releasing the old value when non-null.
void ts_replace(bdd_mgr *mgr, bdd_handle *slot, bdd_handle f);

// The literals of a cube from its top down (a cube of one gives none). A
// node whose two branches are both non-zero is the internal error
// "tr: not a cube".
std::vector<tr_literal> tr_cube_literals(bdd_mgr *mgr, bdd_handle cube);
// The next variable of a present variable: the one at position(x) + 1.
bdd_handle tr_next_var(bdd_mgr *mgr, bdd_handle x);
// x XNOR x^ (new reference).
bdd_handle tr_keep_relation(bdd_mgr *mgr, bdd_handle x);
// x XOR x^ (new reference).
bdd_handle tr_flip_relation(bdd_mgr *mgr, bdd_handle x);
// Node count with each vertex counted once.
int ts_node_count(bdd_mgr *mgr, bdd_handle f);
// 1 when f AND g is not zero (an intersection test, no product built).
bool ts_intersects(bdd_mgr *mgr, bdd_handle f, bdd_handle g);

// What a relation allows for one present variable x and its next variable
// x^: a move that changes x (relation AND (x XOR x^) is not zero) and a move
// that keeps it (relation AND (x XNOR x^) is not zero).
struct tr_pair_moves {
  bool may_change;
  bool may_keep;
};
// The moves of every pair (xs[k], ys[k]), k < n, read off one walk over the
// relation's vertices instead of two intersection tests per pair. A pair
// whose next variable does not stand right behind its present one in the
// order is answered by the intersection tests.
std::vector<tr_pair_moves> tr_relation_pair_moves(bdd_mgr *mgr, bdd_handle relation, const bdd_handle *xs,
                                                  const bdd_handle *ys, size_t n);

// The place record of a place and the weight of an arc.
inline astg_place_info *ts_place_info(pn_place *place) {
  return static_cast<astg_place_info *>(place->user_data);
}
inline astg_label *ts_label(pn_trans *trans) { return static_cast<astg_label *>(trans->user_data); }

// ============================================================================
// Block 2: helpers of the transition-system record (ts_build.cpp,
// ts_init.cpp, ts_print.cpp, ts_regions.cpp)
// ============================================================================
#include <string>

// The label text of an event or transition: the signal name followed by
// sign_transition(type, 1) (a toggle reads "~" whatever -sis says).
std::string ts_label_text(const astg_signal *signal, int transition_type);
// Makes the nine associations of the ts from its present counts (marking
// variables, then the signal variables when encoded; the swaps over the
// marking variables only), releasing the ids they supersede.
void ts_build_associations(ts *system);
// Frees the nodes of a part without releasing its BDDs (their references
// were voided by bdd_reset_refs). Null is ignored.
void ts_forget_part(tr_part *part);
// Frees the relation memo of the ts, its handles forgotten (not released).
void ts_forget_relation_memo(ts *system);
// Event indices travel in list items (signal `events`, group `others`).
inline lsGeneric ts_index_item(int index) { return st_int_key(index); }
inline int ts_item_index(lsGeneric item) { return static_cast<int>(st_key_int(item)); }
// ============================================================================
// End of block 2
// ============================================================================

// ============================================================================
// Block: helpers of signal encoding, hiding and merging (ts_signals.cpp)
// ============================================================================
// The number of states of f over `n_vars` variables (satisfying fraction
// times 2^n_vars).
double ts_state_count(bdd_handle f, int n_vars);
// EXISTS vars . f through the temporary association (new reference).
bdd_handle ts_exists_vars(bdd_handle f, std::vector<bdd_handle> vars);
// FORALL x . f for one variable (new reference).
bdd_handle ts_forall_var(bdd_handle f, bdd_handle x);
// EXISTS (or FORALL) over association `assoc`; the selection is restored.
bdd_handle ts_quantify_assoc(int assoc, bdd_handle f, bool exists);
// f substituted through association `assoc`; the selection is restored.
bdd_handle ts_substitute(int assoc, bdd_handle f);
// bdd_reset_refs, ts_retain_core_bdds, ts_reinitialize.
void ts_reference_reset(ts *system);
// The representative recursion of ts_assign_merged_states (memo: its
// private table).
bdd_handle ts_representative_rec(bdd_handle relation, const std::vector<bdd_handle> &vars, size_t position,
                                 void *memo);
// ============================================================================
// End of block: helpers of signal encoding, hiding and merging
// ============================================================================

// Frees the traversal's reduced copy when the traversal is done with it:
// its net with the place infos, its relation parts, and the references it
// holds (initial, reachable, the places' overflow sets). What it shares
// with the unreduced STG (labels, arc weights, names, bit arrays) stays.
void astg_free_reduced_copy(astg *copy);

// Frees a table of event label texts (owned keys) with its texts; null is
// harmless (ts_init.cpp).
void ts_free_event_names(st_table *table);
