// Shared fixture of the transition-system tests: the one BDD manager, a
// builder of small STG nets by hand, independent image and pre-image
// oracles (relational product and substitution, no BddToggle), and STGs
// read from text through the astg reader.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bdd/bdd.h"
#include "shell/shell.h"
#include "stg/stg.h"
#include "ts/ts.h"
#include "ts/ts_int.h"

// The run's manager, opened once per test process.
inline bdd_mgr *ts_test_mgr() {
  static bool ready = false;
  if (!ready) {
    kvn_bdd_init();
    ready = true;
  }
  return kvn_bdd_mgr;
}

// What a test builds and gives back at its end (TsTest::TearDown): the
// transition systems, the reduced copies and the STG records, in the order
// of their release (a ts before the STG whose signals it shares, a copy
// before the STG whose labels it shares).
struct ts_test_made_records {
  std::vector<ts *> systems;
  std::vector<astg *> copies;
  std::vector<astg *> stgs;
  std::vector<astg_signal *> signals;  // made outside any STG's lists
};
inline ts_test_made_records &ts_test_made() {
  static ts_test_made_records made;
  return made;
}
inline ts *ts_test_keep_system(ts *system) {
  ts_test_made().systems.push_back(system);
  return system;
}
inline astg *ts_test_keep_copy(astg *copy) {
  ts_test_made().copies.push_back(copy);
  return copy;
}
inline astg *ts_test_keep_stg(astg *stg) {
  ts_test_made().stgs.push_back(stg);
  return stg;
}
inline astg_signal *ts_test_keep_signal(astg_signal *signal) {
  ts_test_made().signals.push_back(signal);
  return signal;
}
// A signal record no STG frees: its lists (items borrowed), name and record.
inline void ts_test_free_signal(astg_signal *signal) {
  for (lsList list : {signal->impl_with, signal->gate_solutions, signal->impl_without, signal->events})
    if (list != nullptr) lsDestroy(list, nullptr);
  FREE(signal->name);
  FREE(signal);
}
// Set by the fixtures of packages that hang records of their own on the
// STG (freed first, while the manager is still open).
inline void (*ts_test_free_extra)() = nullptr;
// Frees what the test built, newest first in each kind.
inline void ts_test_free_made() {
  if (ts_test_free_extra != nullptr) ts_test_free_extra();
  ts_test_made_records &made = ts_test_made();
  for (auto it = made.systems.rbegin(); it != made.systems.rend(); ++it) ts_free(*it);
  for (auto it = made.copies.rbegin(); it != made.copies.rend(); ++it) astg_free_reduced_copy(*it);
  for (auto it = made.stgs.rbegin(); it != made.stgs.rend(); ++it) ts_free_stg(*it);
  for (astg_signal *signal : made.signals) ts_test_free_signal(signal);
  made.signals.clear();
  made.systems.clear();
  made.copies.clear();
  made.stgs.clear();
}

// Options back to their defaults and the manager ready; the BDDs a test
// hands to hold() stay alive until it ends, the records it builds (made
// through the helpers below) are freed then.
class TsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvn_opts = kvn_options{};
    mgr = ts_test_mgr();
  }
  void TearDown() override {
    for (bdd_handle f : held) bdd_free(mgr, f);
    held.clear();
    ts_test_free_made();
    kvn_opts = kvn_options{};
  }
  bdd_handle hold(bdd_handle f) {
    held.push_back(f);
    return f;
  }
  bdd_mgr *mgr = nullptr;
  std::vector<bdd_handle> held;
};

// Builds an STG net by hand: named places (tokens, capacity), transitions
// (each the one transition of a dummy signal of its own name) and arcs.
struct net_builder {
  astg *stg = ts_test_keep_stg(astg_new_record());
  std::map<std::string, pn_place *> places;
  std::map<std::string, pn_trans *> transitions;

  pn_place *place(const std::string &name, int tokens = 0, int capacity = 1) {
    pn_place *p = pn_add_place(stg->net);
    astg_place_info *info = astg_new_place_info(name.c_str(), 0);
    info->tokens = tokens;
    info->capacity = capacity;
    p->user_data = info;
    places[name] = p;
    return p;
  }
  pn_trans *transition(const std::string &name) {
    pn_trans *t = pn_add_trans(stg->net);
    astg_signal *signal = ts_test_keep_signal(astg_new_signal(name.c_str(), ASTG_DUMMY));
    t->user_data = astg_new_label(signal, ASTG_NONE, 0, 0);
    transitions[name] = t;
    return t;
  }
  // An arc between a named place and a named transition, either way round;
  // weight 0 makes an inhibitor arc (place to transition only).
  pn_edge *arc(const std::string &from, const std::string &to, int weight = 1) {
    pn_edge *edge;
    if (places.count(from)) {
      edge = pn_add_edge_pt(places.at(from), transitions.at(to));
      if (weight == 0) info(from)->inhibitor = 1;
    } else {
      edge = pn_add_edge_tp(transitions.at(from), places.at(to));
    }
    edge->user_data = astg_new_arc_weight(weight);
    return edge;
  }
  // p -> t -> q for a chain of names "p t q t2 r ...".
  void chain(const std::vector<std::string> &names) {
    for (size_t i = 0; i + 1 < names.size(); ++i) arc(names[i], names[i + 1]);
  }
  astg_place_info *info(const std::string &name) {
    return static_cast<astg_place_info *>(places.at(name)->user_data);
  }
};

// The places of a net by name (for reduced copies).
inline pn_place *find_place(astg *stg, const std::string &name) {
  lsCursor gen;
  pn_place *place;
  lsForeachItem(pn_get_places(stg->net), gen, place) {
    if (name == static_cast<astg_place_info *>(place->user_data)->name) {
      lsFinish(gen);
      return place;
    }
  }
  return nullptr;
}

inline int count_places(astg *stg) { return lsLength(pn_get_places(stg->net)); }
inline int count_trans(astg *stg) { return lsLength(pn_get_trans(stg->net)); }

// An STG read from text by the astg reader.
inline astg *read_stg_text(const std::string &text) {
  FILE *stream = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
  astg *stg = kvn_read_astg(stream);
  std::fclose(stream);
  if (stg != nullptr) ts_test_keep_stg(stg);
  return stg;
}

// What `write` puts on a stream.
inline std::string written(const std::function<void(FILE *)> &write) {
  FILE *stream = std::tmpfile();
  write(stream);
  std::fflush(stream);
  std::string text;
  std::rewind(stream);
  for (int c = std::fgetc(stream); c != EOF; c = std::fgetc(stream)) text += static_cast<char>(c);
  std::fclose(stream);
  return text;
}

// The next variable of a present one.
inline bdd_handle next_of(bdd_mgr *mgr, bdd_handle x) {
  return bdd_var_by_index(mgr, bdd_if_position(mgr, x) + 1);
}

// f with every present variable of xs renamed to its next variable
// (to_next) or the reverse (new reference).
inline bdd_handle rename_vars(bdd_mgr *mgr, bdd_handle f, const std::vector<bdd_handle> &xs, bool to_next) {
  std::vector<bdd_handle> pairs;
  for (bdd_handle x : xs) {
    bdd_handle y = next_of(mgr, x);
    if (to_next) {
      pairs.insert(pairs.end(), {x, y});
    } else {
      pairs.insert(pairs.end(), {y, x});
    }
  }
  pairs.insert(pairs.end(), {nullptr, nullptr});
  bdd_temp_assoc_set(mgr, pairs.data(), 1);
  int previous = bdd_assoc(mgr, -1);
  bdd_handle result = bdd_substitute_assoc(mgr, f);
  bdd_assoc(mgr, previous);
  return result;
}

// (exists vars) f AND g (new reference).
inline bdd_handle exists_and(bdd_mgr *mgr, bdd_handle f, bdd_handle g, std::vector<bdd_handle> vars) {
  vars.push_back(nullptr);
  bdd_temp_assoc_set(mgr, vars.data(), 0);
  int previous = bdd_assoc(mgr, -1);
  bdd_handle result = bdd_relational_product(mgr, f, g);
  bdd_assoc(mgr, previous);
  return result;
}

// Image of S under a full relation T(x, x^) over the variables xs.
inline bdd_handle oracle_image(bdd_mgr *mgr, bdd_handle relation, bdd_handle states,
                               const std::vector<bdd_handle> &xs) {
  bdd_handle over_next = exists_and(mgr, relation, states, xs);
  bdd_handle image = rename_vars(mgr, over_next, xs, false);
  bdd_free(mgr, over_next);
  return image;
}

// Pre-image of S under T.
inline bdd_handle oracle_preimage(bdd_mgr *mgr, bdd_handle relation, bdd_handle states,
                                  const std::vector<bdd_handle> &xs) {
  bdd_handle next_states = rename_vars(mgr, states, xs, true);
  std::vector<bdd_handle> ys;
  for (bdd_handle x : xs) ys.push_back(next_of(mgr, x));
  bdd_handle pre = exists_and(mgr, relation, next_states, ys);
  bdd_free(mgr, next_states);
  return pre;
}

// The cube of a marking over the places' present bits: value per place.
inline bdd_handle marking_of(net_builder &net, const std::map<std::string, int> &values) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  bdd_handle cube = bdd_const_one(mgr);
  for (const auto &[name, value] : values) {
    bdd_handle part = place_marking_cube(net.places.at(name), value);
    bdd_handle next = bdd_conjunction(mgr, cube, part);
    bdd_free(mgr, cube);
    bdd_free(mgr, part);
    cube = next;
  }
  return cube;
}

inline astg_label *label_of(pn_trans *trans) { return static_cast<astg_label *>(trans->user_data); }
