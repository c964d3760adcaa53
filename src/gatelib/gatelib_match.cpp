// Boolean matching of two functions up to a permutation of their variables,
// optionally with inverted variables (input phase) and an inverted output,
// and the searches built on it: the cheapest matching gate, the gate a
// mapped function is realised with, and the matching class.
//
// The signatures filter first. Then both functions are expanded together by
// Shannon cofactors: the symmetry classes of the first function are taken
// in family order, each paired with one class of the second (the only
// choice searched), their members paired in position order. A pairing
// found in one branch of the expansion is recorded and followed in the
// other branches, so every branch agrees on one pairing.
//
// Choices:
// - After a followed variable the expansion goes on inside the class of the
//   second function recorded for it, after its recorded partner (so the
//   next unpaired member of the class is paired inside that class).
// - A failed attempt forgets the pairings recorded below it: every
//   position from the failed one on in the order of expansion (class by
//   class), not only the higher positions, and before the inverted phase is
//   tried. A class of the second function marked as taken while a followed
//   pairing is expanded gets back the mark it had, so a class taken by an
//   enclosing step stays taken.
// - The retry with the complemented first function starts from an empty
//   record.
// - On success, variables that no branch needed (a pin the function does
//   not depend on) are paired in position order with the partners left.
// - A function without a signature (more than 19 variables) matches nothing.
//
// Exports: bm_match, gatelib_best_combinational_gate,
// gatelib_best_memory_gate, gatelib_match_function_either_phase,
// gatelib_find_matching_gate.
#include <vector>

#include "gatelib/gatelib_int.h"
#include "kit/check.h"

namespace {

// The state of one match of f (first) against g (second).
class matcher {
 public:
  matcher(const gate_signature *sf, const gate_signature *sg, int phase_flag, bm_match_result *result)
      : sf_(sf), sg_(sg), phase_flag_(phase_flag), result_(result), n_(sf->count) {
    manager_ = kvn_gate_library->manager;
    for (int c = 0; c < sf->symmetry_classes->count; c++) classes_f_.push_back(members(sf, c));
  }

  bool match(bdd_handle f, bdd_handle g) { return rec(f, g, 0, 0, -1, -1); }

  // Pairs the positions no branch needed, in position order.
  void complete_pairing() {
    std::vector<bool> used(n_, false);
    for (int i = 0; i < n_; i++)
      if (result_->paired_class[i] != 0) used[result_->partner_in_second[i]] = true;
    int j = 0;
    for (int i = 0; i < n_; i++) {
      if (result_->paired_class[i] != 0) continue;
      while (used[j]) j++;
      used[j] = true;
      int cg = 0;
      while (!in_class_g(cg, j)) cg++;
      record(i, j, 2, cg);
    }
  }

 private:
  static std::vector<int> members(const gate_signature *s, int c) {
    std::vector<int> list;
    const sf_word *cube = sf_get(s->symmetry_classes, c);
    for (int k = 0; k < s->count; k++)
      if (cube_pair(cube, k) != 3) list.push_back(k);
    return list;
  }
  sf_set class_g(int c) const { return sf_get(sg_->symmetry_classes, c); }
  bool in_class_g(int c, int j) const { return j < n_ && cube_pair(class_g(c), j) != 3; }
  bool has_partner(int i) const { return result_->paired_class[i] != 0; }

  void record(int i, int j, int phase, int cg) {
    cube_set_pair(result_->phases, i, phase);
    result_->partner_in_first[j] = i;
    result_->paired_class[i] = cg + 1;
    result_->partner_in_second[i] = j;
  }
  // Forgets the pairings of position i of class cf and of every position
  // expanded after it (the later members of cf, then the later classes).
  void forget_from(int cf, int i) {
    for (int c = cf; c < static_cast<int>(classes_f_.size()); c++)
      for (int k : classes_f_[c])
        if (c > cf || k >= i) result_->paired_class[k] = 0;
  }

  bool constants_decide(bdd_handle f, bdd_handle g, bool *decided) {
    int equal = 0;
    *decided = bm_literal_phase(f, g, &equal) != 0;
    return equal != 0;
  }

  bool rec(bdd_handle f, bdd_handle g, int i, int j, int cf, int cg) {
    bool decided;
    bool equal = constants_decide(f, g, &decided);
    if (decided) return equal;
    if (cf < 0) return start_class(f, g, 0);
    const std::vector<int> &members_f = classes_f_[cf];
    for (int k : members_f)
      if (k >= i) return pair(f, g, k, j, cf, cg);
    return start_class(f, g, cf + 1);
  }

  // The start of class cf of f: follow its first member, or choose the class
  // of g it is paired with.
  bool start_class(bdd_handle f, bdd_handle g, int cf) {
    if (cf >= static_cast<int>(classes_f_.size())) kit_check_fail("kvn_bm", __LINE__, "");
    int m = classes_f_[cf][0];
    if (has_partner(m)) {
      bool ok = follow(f, g, m, cf);
      if (!ok) forget_from(cf, m);
      return ok;
    }
    const sf_word *cube_f = sf_get(sf_->symmetry_classes, cf);
    int size = kvn_cube_literal_count(cube_f);
    for (int s = 0; s < sg_->symmetry_classes->count; s++) {
      sf_set cube_g = class_g(s);
      if (!set_is_active(cube_g)) continue;
      if (sf_->has_feedback && cube_pair(cube_f, sf_->feedback_index) != cube_pair(cube_g, sg_->feedback_index))
        continue;
      if (kvn_cube_literal_count(cube_g) != size) continue;
      if (!kvn_cube_phase_consistent(cube_f, cube_g, n_)) continue;
      set_set_active(cube_g, false);
      bool ok = rec(f, g, 0, 0, cf, s);
      set_set_active(cube_g, true);
      if (ok) return true;
    }
    forget_from(cf, m);
    return false;
  }

  // Cofactors of f by NOT x and x (new references).
  void cofactors(bdd_handle f, bdd_handle x, bdd_handle *f0, bdd_handle *f1) {
    bdd_handle not_x = bdd_negation(manager_, x);
    *f0 = bdd_cofactor(manager_, f, not_x);
    *f1 = bdd_cofactor(manager_, f, x);
    bdd_free(manager_, not_x);
  }

  // Pairing of x_i (a member of class cf) with the next member of class cg
  // at or after j.
  bool pair(bdd_handle f, bdd_handle g, int i, int j, int cf, int cg) {
    if (cg >= 0 && !in_class_g(cg, j)) {
      for (int k = j + 1; k < n_; k++) {
        if (in_class_g(cg, k)) {
          j = k;
          break;
        }
      }
    }
    if (has_partner(i)) {
      bool ok = follow(f, g, i, cf);
      if (!ok) forget_from(cf, i);
      return ok;
    }
    if (j >= n_) kit_check_fail("kvn_bm", __LINE__, "");
    bdd_handle f0, f1, g0, g1;
    cofactors(f, sf_->variables[i], &f0, &f1);
    cofactors(g, sg_->variables[j], &g0, &g1);
    int phase = 0;
    if (rec(f0, g0, i + 1, j + 1, cf, cg)) {
      if (rec(f1, g1, i + 1, j + 1, cf, cg)) phase = 2;
    } else if (phase_flag_) {
      forget_from(cf, i);
      if (rec(f0, g1, i + 1, j + 1, cf, cg) && rec(f1, g0, i + 1, j + 1, cf, cg)) phase = 1;
    }
    for (bdd_handle h : {f0, f1, g0, g1}) bdd_free(manager_, h);
    if (phase == 0) {
      forget_from(cf, i);
      return false;
    }
    record(i, j, phase, cg);
    return true;
  }

  // The recorded pairing of x_b: both pairs of cofactors must match with
  // the expansion going on inside the recorded class of g.
  bool follow(bdd_handle f, bdd_handle g, int b, int cf) {
    bool decided;
    bool equal = constants_decide(f, g, &decided);
    if (decided) return equal;
    int j = result_->partner_in_second[b];
    int cg = result_->paired_class[b] - 1;
    int phase = cube_pair(result_->phases, b);
    sf_set cube_g = cg >= 0 ? class_g(cg) : nullptr;
    bool was_active = cube_g != nullptr && set_is_active(cube_g);
    if (cube_g != nullptr) set_set_active(cube_g, false);
    bdd_handle f0, f1, g0, g1;
    cofactors(f, sf_->variables[b], &f0, &f1);
    cofactors(g, sg_->variables[j], &g0, &g1);
    bool ok = phase == 2 ? rec(f0, g0, b + 1, j + 1, cf, cg) && rec(f1, g1, b + 1, j + 1, cf, cg)
                         : rec(f0, g1, b + 1, j + 1, cf, cg) && rec(f1, g0, b + 1, j + 1, cf, cg);
    for (bdd_handle h : {f0, f1, g0, g1}) bdd_free(manager_, h);
    if (cube_g != nullptr) set_set_active(cube_g, was_active);
    return ok;
  }

  const gate_signature *sf_;
  const gate_signature *sg_;
  int phase_flag_;
  bm_match_result *result_;
  int n_;
  bdd_mgr *manager_;
  std::vector<std::vector<int>> classes_f_;  // members of each class of f, in position order
};

bool signatures_agree(const gate_signature *sf, const gate_signature *sg, int phase_flag) {
  if (sf->count != sg->count || sf->unate_count != sg->unate_count || sf->has_feedback != sg->has_feedback ||
      sf->unate_class_count != sg->unate_class_count || sf->binate_class_count != sg->binate_class_count)
    return false;
  return phase_flag || (sf->positive_count == sg->positive_count && sf->negative_count == sg->negative_count);
}

void set_all_active(sf_family family) {
  for (int c = 0; c < family->count; c++) set_set_active(sf_get(family, c), true);
}

}  // namespace

int bm_match(bdd_handle f, bdd_handle g, gate_signature *sf, gate_signature *sg, int phase_flag, int complement_flag,
             bm_match_result **result) {
  *result = nullptr;
  if (sf == nullptr || sg == nullptr || f == nullptr || g == nullptr) return 0;
  if (!signatures_agree(sf, sg, phase_flag)) return 0;
  bdd_mgr *manager = gatelib_current("bm_match")->manager;
  set_all_active(sf->symmetry_classes);
  set_all_active(sg->symmetry_classes);
  kvn_cube_push(sf->count);
  bm_match_result *record = bm_match_result_new(sf->count);
  bool ok = matcher(sf, sg, phase_flag, record).match(f, g);
  if (!ok && complement_flag) {
    set_all_active(sf->symmetry_classes);
    bm_match_result_free(record);
    record = bm_match_result_new(sf->count);
    record->complemented = 1;
    bdd_handle not_f = bdd_negation(manager, f);
    ok = matcher(sf, sg, phase_flag, record).match(not_f, g);
    bdd_free(manager, not_f);
  }
  if (ok) {
    matcher(sf, sg, phase_flag, record).complete_pairing();
    *result = record;
  } else {
    bm_match_result_free(record);
  }
  kvn_cube_pop();
  return ok ? 1 : 0;
}

namespace {

// The cheapest active gate of `gates` whose signature count is `count` and
// whose function matches f (gate first); the first of equal areas.
library_gate *best_gate(lsList gates, bdd_handle f, gate_signature *sf, int phase_flag, int complement_flag,
                        bool by_support, bm_match_result **result) {
  library_gate *best = nullptr;
  bm_match_result *best_result = nullptr;
  library_gate *gate;
  lsCursor cursor = lsStart(gates);
  while (gatelib_gate_gen_next(cursor, &gate, 1) == LS_OK) {
    if (gate->signature == nullptr) continue;
    int size = by_support ? gate->support : gate->signature->count;
    if (size != sf->count) continue;
    bm_match_result *match = nullptr;
    if (!bm_match(gate->function, f, gate->signature, sf, phase_flag, complement_flag, &match)) continue;
    if (best == nullptr || gate->area < best->area) {
      bm_match_result_free(best_result);
      best = gate;
      best_result = match;
    } else {
      bm_match_result_free(match);
    }
  }
  lsFinish(cursor);
  if (result != nullptr)
    *result = best_result;
  else
    bm_match_result_free(best_result);
  return best;
}

}  // namespace

library_gate *gatelib_best_combinational_gate(bdd_handle f, int phase_flag, int complement_flag,
                                              bm_match_result **result) {
  gate_library *library = gatelib_current("gatelib_best_combinational_gate");
  if (result != nullptr) *result = nullptr;
  gate_signature *sf = gatelib_signature(f, nullptr);
  if (sf == nullptr) return nullptr;
  library_gate *best = best_gate(library->combinational_gates, f, sf, phase_flag, complement_flag, true, result);
  gatelib_signature_free(sf);
  return best;
}

library_gate *gatelib_best_memory_gate(bdd_handle f, bdd_handle feedback_variable, int phase_flag,
                                       int complement_flag, bm_match_result **result) {
  gate_library *library = gatelib_current("gatelib_best_memory_gate");
  if (result != nullptr) *result = nullptr;
  gate_signature *sf = gatelib_signature(f, feedback_variable);
  if (sf == nullptr) return nullptr;
  library_gate *best = best_gate(library->memory_gates, f, sf, phase_flag, complement_flag, false, result);
  gatelib_signature_free(sf);
  return best;
}

library_gate *gatelib_match_function_either_phase(bdd_handle f, bdd_handle feedback_variable, int combinational,
                                                  bm_match_result **result) {
  if (feedback_variable == nullptr) return gatelib_best_combinational_gate(f, 0, 0, result);
  library_gate *gate = gatelib_best_memory_gate(f, feedback_variable, 0, 0, result);
  if (gate == nullptr && combinational) gate = gatelib_best_combinational_gate(f, 0, 0, result);
  return gate;
}

namespace {

// Whether class `cls` (its function first) matches f; the record is freed.
bool class_matches(gate_class *cls, bdd_handle f, gate_signature *sf, int complement_flag) {
  if (cls->signature == nullptr || cls->signature->count != sf->count) return false;
  bm_match_result *match = nullptr;
  int ok = bm_match(cls->function, f, cls->signature, sf, 1, complement_flag, &match);
  bm_match_result_free(match);
  return ok != 0;
}

// The first (or, with `last`, the last) active class of the list matching f.
gate_class *matching_class(lsList classes, bdd_handle f, gate_signature *sf, int complement_flag, bool last) {
  gate_class *found = nullptr;
  gate_class *cls;
  lsCursor cursor = lsStart(classes);
  while (gatelib_class_gen_next(cursor, &cls, 1) == LS_OK) {
    if (!class_matches(cls, f, sf, complement_flag)) continue;
    found = cls;
    if (!last) break;
  }
  lsFinish(cursor);
  return found;
}

}  // namespace

gate_class *gatelib_find_matching_gate(bdd_handle f, bdd_handle feedback_variable, int combinational) {
  gate_library *library = gatelib_current("gatelib_find_matching_gate");
  if (feedback_variable == nullptr) {
    gate_signature *sf = gatelib_signature(f, nullptr);
    if (sf == nullptr) return nullptr;
    gate_class *found = matching_class(library->combinational_classes, f, sf, 1, true);
    gatelib_signature_free(sf);
    return found;
  }
  gate_signature *sf = gatelib_signature(f, feedback_variable);
  if (sf == nullptr) return nullptr;
  gate_class *answer = nullptr;
  if (!bdd_depends_on(library->manager, f, feedback_variable)) {
    if (combinational) answer = matching_class(library->combinational_classes, f, sf, 1, false);
    gatelib_signature_free(sf);
    return answer;
  }
  gate_class *memory = matching_class(library->memory_classes, f, sf, 0, false);
  gatelib_signature_free(sf);
  if (!combinational) return memory;
  gate_signature *plain = gatelib_signature(f, nullptr);
  gate_class *logic = plain != nullptr ? matching_class(library->combinational_classes, f, plain, 1, false) : nullptr;
  gatelib_signature_free(plain);
  if (logic == nullptr) return memory;
  return memory == nullptr || memory->area > logic->area ? logic : memory;
}
