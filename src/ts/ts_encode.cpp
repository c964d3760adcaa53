// Marking encoding and firing relations: every place becomes a bounded
// token counter in binary over marking bits (BDD variables in three
// instances: present x, next x^, third x*), every transition an enabling
// condition and a counter relation, every place an overflow set; state-graph
// input gets the state variables "sv_%d" instead.
//
// Exports: kvn_encode_places, place_create_vars, place_marking_cube,
// place_marking_at_least, place_update_relation, trans_enabling,
// kvn_build_transition_relation, kvn_log2_bits, kvn_bdd_partner_var.
#include <algorithm>
#include <string>
#include <vector>

#include "bdd/bdd.h"
#include "shell/shell.h"
#include "ts/ts_int.h"

// Turns the places of a net into bounded binary counters over BDD variables, and its transitions
// into enabling conditions and relations from present bits to next bits. kvn_encode_places has to
// run first, because it fills the bit arrays that the marking and update functions read from the
// place records. Markings become cubes and thresholds over the present bits, and
// place_update_relation adds a signed token change to them. kvn_build_transition_relation computes
// the enabling conditions, then derives from them the relation of each transition, the overflow
// sets and one joined relation for the net.
int kvn_log2_bits(int value) {
  if (value <= 0) kvn_internal_error("log2 (%d) cannot be calculated\n", value);
  int bits = 0;
  // Counts shifts until nothing is left, which gives the width needed to write the value in binary
  // rather than a rounded logarithm: 4 passes through 4, 2, 1 and gives 3, 5 also gives 3, and 1
  // gives 1.
  while (value > 0) {
    value >>= 1;
    ++bits;
  }
  return bits;
}

// Falls back to the variable itself when there is no partner table, when the variable has no
// entry, or when its partner record already carries the wanted role, so the caller gets no signal
// that a lookup missed.
bdd_handle kvn_bdd_partner_var(bdd_mgr *mgr, bdd_handle var, int role) {
  void *record = nullptr;
  if (kvn_bdd_partners == nullptr) return var;
  if (!st_lookup(kvn_bdd_partners, st_int_key(bdd_if_var_id(mgr, var)), &record)) return var;
  const kvn_bdd_partner *partner = static_cast<const kvn_bdd_partner *>(record);
  if (partner->role == role) return var;
  return bdd_var_by_id(mgr, partner->partner_id);
}

// ---------------------------------------------------------------- variables

// Makes the three instances of one named bit and appends them to the arrays.
static void new_bit(const std::string &name, bdd_handle *x, bdd_handle *y, bdd_handle *z) {
  *x = kvn_bdd_new_var(name.c_str(), 3);
  // The three instances sit at consecutive positions, so the other two are found by offset.
  // Positions can shift under reordering or later insertions, so they are used at once and only
  // the handles are kept.
  int position = bdd_if_position(kvn_bdd_mgr, *x);
  *y = bdd_var_by_index(kvn_bdd_mgr, position + 1);
  *z = bdd_var_by_index(kvn_bdd_mgr, position + 2);
}

void place_create_vars(pn_place *place, array_t *present, array_t *next, array_t *third) {
  astg_place_info *info = ts_place_info(place);
  kvn_log(4, "Creating variables for place %s", info->name);
  // The width must hold the capacity itself, not just the values below it: capacity 4 needs 3
  // bits, for 0 to 4. A capacity of 0 or less ends in the internal error of kvn_log2_bits.
  int bits = kvn_log2_bits(info->capacity);
  info->n_bits = bits;
  info->x_bits = ALLOC(bdd_handle, bits + 1);
  info->y_bits = ALLOC(bdd_handle, bits + 1);
  info->z_bits = ALLOC(bdd_handle, bits + 1);
  for (int i = 0; i < bits; ++i) {
    // A one-bit place keeps its plain name; with more bits each gets a suffix, p$0 being the least
    // significant.
    std::string name = bits == 1 ? std::string(info->name) : std::string(info->name) + "$" + std::to_string(i);
    new_bit(name, &info->x_bits[i], &info->y_bits[i], &info->z_bits[i]);
    array_insert_last(bdd_handle, present, info->x_bits[i]);
    array_insert_last(bdd_handle, next, info->y_bits[i]);
    array_insert_last(bdd_handle, third, info->z_bits[i]);
  }
  info->x_bits[bits] = info->y_bits[bits] = info->z_bits[bits] = nullptr;
}

// The first unvisited place reached from `place` through one transition,
// or null.
static pn_place *first_unvisited_successor(pn_place *place) {
  lsCursor out_gen;
  pn_edge *out_edge;
  lsForeachItem(pn_get_out_edges_of_place(place), out_gen, out_edge) {
    pn_trans *trans = pn_e_dest_trans(out_edge);
    lsCursor next_gen;
    pn_edge *next_edge;
    lsForeachItem(pn_get_out_edges_of_trans(trans), next_gen, next_edge) {
      pn_place *successor = pn_e_dest_place(next_edge);
      if (!ts_place_info(successor)->mark) {
        // Leaving the loops early skips their normal end, so both cursors must be finished by
        // hand.
        lsFinish(next_gen);
        lsFinish(out_gen);
        return successor;
      }
    }
  }
  return nullptr;
}

// Copies an array of variables into a new plain array with a null entry
// behind the last (one more than the STG's arrays need).
static bdd_handle *plain_copy(array_t *array) {
  int n = array_n(array);
  bdd_handle *copy = ALLOC(bdd_handle, n + 1);
  for (int i = 0; i < n; ++i) copy[i] = array_fetch(bdd_handle, array, i);
  copy[n] = nullptr;
  return copy;
}

static void encode_state_variables(astg *stg) {
  // The codes run from 0 to n_states - 1, so the width comes from the highest code: 4 states need
  // 2 bits (highest code 3), 5 need 3. Fewer than two states would pass 0 or less to
  // kvn_log2_bits, hence the fixed single bit.
  int bits = stg->n_states < 2 ? 1 : kvn_log2_bits(stg->n_states - 1);
  stg->n_marking_vars = bits;
  stg->x_vars = ALLOC(bdd_handle, bits + 1);
  stg->y_vars = ALLOC(bdd_handle, bits + 1);
  stg->z_vars = ALLOC(bdd_handle, bits + 1);
  for (int i = 0; i < bits; ++i)
    new_bit("sv_" + std::to_string(i), &stg->x_vars[i], &stg->y_vars[i], &stg->z_vars[i]);
  stg->x_vars[bits] = stg->y_vars[bits] = stg->z_vars[bits] = nullptr;
}

void kvn_encode_places(astg *stg) {
  kvn_bdd_renew_partners();
  if (stg->is_state_graph) {
    encode_state_variables(stg);
    return;
  }
  std::vector<pn_place *> places;
  lsCursor gen;
  pn_place *place;
  lsForeachItem(pn_get_places(stg->net), gen, place) {
    ts_place_info(place)->mark = 0;
    places.push_back(place);
  }
  array_t *present = array_alloc(bdd_handle, 0);
  array_t *next = array_alloc(bdd_handle, 0);
  array_t *third = array_alloc(bdd_handle, 0);
  // The places before `head` are all visited, so the scan for the next
  // chain start may begin there instead of at the head of the list.
  size_t head = 0;
  for (;;) {
    while (head < places.size() && ts_place_info(places[head])->mark) ++head;
    if (head == places.size()) break;
    pn_place *current = places[head];
    while (current != nullptr) {
      // The mark is set before the successor search, so a place on a self-loop is not returned
      // again and a cycle ends the chain. Following chains creates the variables of neighbouring
      // places one after another.
      ts_place_info(current)->mark = 1;
      place_create_vars(current, present, next, third);
      current = first_unvisited_successor(current);
    }
  }
  // This counts bits, not places: capacities 1 and 4 together give 1 + 3 = 4.
  stg->n_marking_vars = array_n(present);
  stg->x_vars = plain_copy(present);
  stg->y_vars = plain_copy(next);
  stg->z_vars = plain_copy(third);
  array_free(present);
  array_free(next);
  array_free(third);
}

// ---------------------------------------------------------------- markings

bdd_handle place_marking_cube(pn_place *place, int value) {
  astg_place_info *info = ts_place_info(place);
  if (info->capacity < value) kvn_fatal("marking greater than capacity");
  bdd_handle cube = bdd_const_one(kvn_bdd_mgr);
  for (int i = 0; i < info->n_bits; ++i) {
    bdd_handle bit = info->x_bits[i];
    if ((value >> i) & 1) {
      // The variable still belongs to the place's array and goes through the _in form, while the
      // freshly made negation is handed over through the _take form.
      ts_and_in(kvn_bdd_mgr, &cube, bit);
    } else {
      ts_and_take(kvn_bdd_mgr, &cube, bdd_negation(kvn_bdd_mgr, bit));
    }
  }
  return cube;
}

// Collects the exact value and every larger code. A code is larger when it agrees with the value
// above some bit i, where the value has 0 and the code has 1. For value 2 (010) in three bits, bit
// 2 contributes 4 to 7 and bit 0 contributes 3. Codes beyond the capacity that fit the width are
// included.
bdd_handle place_marking_at_least(pn_place *place, int value) {
  astg_place_info *info = ts_place_info(place);
  if (info->capacity < value) kvn_fatal("marking greater than capacity");
  bdd_mgr *mgr = kvn_bdd_mgr;
  if (value <= 0) return bdd_const_one(mgr);
  bdd_handle result = place_marking_cube(place, value);
  // prefix = the bits above i equal to the value's bits.
  bdd_handle prefix = bdd_const_one(mgr);
  for (int i = info->n_bits - 1; i >= 0; --i) {
    bdd_handle bit = info->x_bits[i];
    if ((value >> i) & 1) {
      ts_and_in(mgr, &prefix, bit);
    } else {
      bdd_handle term = bdd_conjunction(mgr, prefix, bit);
      ts_or_take(mgr, &result, term);
      ts_and_take(mgr, &prefix, bdd_negation(mgr, bit));
    }
  }
  bdd_free(mgr, prefix);
  return result;
}

// A ripple-carry adder from bit 0 upwards, with a negative delta in two's complement. For x = 2
// (10) and delta -1 (11), bit 0 gives y = 1 with no carry and bit 1 gives y = 0, so the result is
// 1. The last carry is dropped, so sums wrap modulo 2^n_bits; capacity is not checked here.
bdd_handle place_update_relation(pn_place *place, int delta) {
  astg_place_info *info = ts_place_info(place);
  bdd_mgr *mgr = kvn_bdd_mgr;
  bdd_handle result = bdd_const_one(mgr);
  bdd_handle carry = bdd_const_zero(mgr);
  long long wide_delta = delta;
  for (int i = 0; i < info->n_bits; ++i) {
    bdd_handle x = info->x_bits[i];
    bdd_handle y = info->y_bits[i];
    bool delta_bit = i < 63 ? ((wide_delta >> i) & 1) != 0 : wide_delta < 0;
    bdd_handle sum = bdd_exclusive_or(mgr, carry, x);
    bdd_handle term = delta_bit ? bdd_exclusive_or(mgr, y, sum) : bdd_equivalence(mgr, y, sum);
    bdd_free(mgr, sum);
    ts_and_take(mgr, &result, term);
    // With a delta bit of 1, one more set input is enough to carry; with 0, both x and the carry
    // must be set.
    bdd_handle new_carry = delta_bit ? bdd_disjunction(mgr, x, carry) : bdd_conjunction(mgr, x, carry);
    ts_replace(mgr, &carry, new_carry);
  }
  bdd_free(mgr, carry);
  return result;
}

// ---------------------------------------------------------------- relations

void trans_enabling(astg *stg) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  lsCursor gen;
  pn_trans *trans;
  lsForeachItem(pn_get_trans(stg->net), gen, trans) {
    bdd_handle enabling = bdd_const_one(mgr);
    lsCursor edge_gen;
    pn_edge *edge;
    lsForeachItem(pn_get_in_edges_of_trans(trans), edge_gen, edge) {
      pn_place *place = pn_e_source_place(edge);
      int weight = astg_arc_weight(edge);
      // An arc of weight 0 is a test for an empty place, and it moves no tokens when
      // transition_deltas adds it up.
      bdd_handle condition = weight > 0 ? place_marking_at_least(place, weight) : place_marking_cube(place, 0);
      ts_and_take(mgr, &enabling, condition);
    }
    ts_replace(mgr, &ts_label(trans)->enabling, enabling);
  }
}

namespace {

// The token change a transition makes on one place.
struct place_delta {
  pn_place *place;
  int delta;
};

// The places whose marking the transition changes (delta not 0), in place
// list order (ids grow along the list: places are only ever appended).
std::vector<place_delta> transition_deltas(pn_trans *trans) {
  std::vector<place_delta> deltas;
  auto add = [&deltas](pn_place *place, int change) {
    for (place_delta &entry : deltas) {
      if (entry.place == place) {
        entry.delta += change;
        return;
      }
    }
    deltas.push_back({place, change});
  };
  lsCursor gen;
  pn_edge *edge;
  lsForeachItem(pn_get_in_edges_of_trans(trans), gen, edge) add(pn_e_source_place(edge), -astg_arc_weight(edge));
  lsForeachItem(pn_get_out_edges_of_trans(trans), gen, edge) add(pn_e_dest_place(edge), astg_arc_weight(edge));
  // A place that gets back what it gave, such as 1 in and 1 out, drops out here. It still
  // restricts firing through the enabling condition, but its bits are neither related nor listed
  // as changed.
  deltas.erase(std::remove_if(deltas.begin(), deltas.end(), [](const place_delta &entry) { return entry.delta == 0; }),
               deltas.end());
  std::stable_sort(deltas.begin(), deltas.end(),
                   [](const place_delta &a, const place_delta &b) { return a.place->id < b.place->id; });
  return deltas;
}

}  // namespace

void kvn_build_transition_relation(astg *stg) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  // Must come first, since the overflow sets and the relations below both use the enabling
  // conditions.
  trans_enabling(stg);

  lsCursor gen;
  pn_place *place;
  lsForeachItem(pn_get_places(stg->net), gen, place) {
    // The sets are built up by disjunction over the transitions, so they have to restart from zero
    // or a rebuild would keep old markings.
    ts_replace(mgr, &ts_place_info(place)->overflow, bdd_const_zero(mgr));
  }

  std::vector<tr_part *> parts;
  pn_trans *trans;
  lsForeachItem(pn_get_trans(stg->net), gen, trans) {
    astg_label *label = ts_label(trans);
    std::vector<place_delta> deltas = transition_deltas(trans);
    bdd_handle relation = bdd_const_one(mgr);
    std::vector<bdd_handle> changed;
    for (const place_delta &entry : deltas) {
      astg_place_info *info = ts_place_info(entry.place);
      if (entry.delta > 0) {
        // Overflow: the markings from which firing would exceed the capacity.
        bdd_handle too_full = place_marking_at_least(entry.place, info->capacity - entry.delta + 1);
        ts_and_in(mgr, &too_full, label->enabling);
        ts_or_take(mgr, &info->overflow, too_full);
      }
      ts_and_take(mgr, &relation, place_update_relation(entry.place, entry.delta));
      for (int i = 0; i < info->n_bits; ++i) changed.push_back(info->x_bits[i]);
    }
    changed.push_back(nullptr);
    ts_and_in(mgr, &relation, label->enabling);
    tr_part_free(mgr, label->rel_part);
    label->rel_part = tr_part_from_relation(mgr, relation, changed.data());
    bdd_free(mgr, relation);
    // The label keeps its part; the vector only lends it to the join, so just the joined
    // intermediate is freed at the end.
    parts.push_back(label->rel_part);
  }
  parts.push_back(nullptr);

  tr_part *joined = tr_part_new(mgr, parts.data());
  tr_part_free(mgr, stg->trans_rel);
  stg->trans_rel = tr_crunch2(mgr, joined);
  tr_part_free(mgr, joined);
}
