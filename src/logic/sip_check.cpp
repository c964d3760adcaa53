// Speed-independence-preserving insertion check: whether a function F over
// the signal codes can become a new internal signal x without losing speed
// independence. Each phase of x (falling, then rising) grows an excitation
// region from the states where F changes value, closed under the input
// closure, the backward closure inside the phase and the exits through
// every event; the acknowledgement cells and the other non-input signals
// that must acknowledge x decide which candidate region is kept. The cost of
// the acknowledgement is the change in the literal counts of the signals
// that must wait for x.
//
// Choices: the acknowledging signals are sorted by state-variable index (a
// fixed order in place of record addresses). The region search stops when a
// candidate region can no longer grow (the next candidate would equal it).
//
// The region search may consult a memo (sip_memo) that keeps, for a ts that
// does not change meanwhile, the closed region of every candidate, the
// region after the exits through each event of every region the closure
// passes, the pre-images of the exits and of the states the backward
// closure walks back from, the images of the states that enter the exits
// and of a function's on- and off-sets, and the acknowledger counts of
// every region: the candidates of a search, the steps of their closures and
// the functions checked with other cells repeat across the regions and
// functions of one signal's decompositions.
// The acknowledger counts take from it the states each signal's events lead
// to, which spare the pre-images that cannot meet the exits, and each
// signal's pre-image of the exits of another; the acknowledgement cost
// takes the literal count of each waiting signal's on-set as it is and as
// it becomes once it waits for x.
// Its keys hold references, so a handle in a key cannot come to stand for
// another function while the memo lives; its tables are hashed, and their
// walk order only decides the order of releases.
//
// The closure of a candidate starts from what is known of the region
// closed before it in the same search, which the candidate holds: the
// backward closure walks back from the added states only, and an event
// that does not leave a part of the region is asked about the rest only.
// The entries of a phase (the states of one side of F entered from the
// other) are stepped forward through the events that change a variable F
// reads, as the others keep F's value. A candidate whose closure meets
// the reachable states of the other phase stops closing there, as the
// search gives it up whatever its closed region. The regions and entries
// are the same as those of the plain search (sip_plain_search turns these
// shortcuts off, for the tests).
//
// Exports: sip_candidate_new, sip_candidate_free, sip_phase_cell_new,
// sip_phase_cell_free, sip_expand_excitation_region, sip_check_phase,
// sip_check_insertion, sip_memo_new, sip_memo_free, sip_memo_use,
// sip_memo_hits, sip_plain_search.
#include <algorithm>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "csc/csc.h"
#include "logic/logic_int.h"
#include "shell/shell.h"
#include "stg/stg.h"
#include "ts/ts.h"

namespace {

// What the search knows of a closed region (all owned, null when unknown):
// the region, which is closed backward inside its phase set, and per event
// a set of states inside it that the event does not leave.
struct region_lore {
  bdd_handle region = nullptr;
  std::vector<bdd_handle> exitless;
};

void lore_clear(region_lore *lore) {
  bdd_free(kvn_bdd_mgr, lore->region);
  lore->region = nullptr;
  for (bdd_handle f : lore->exitless) bdd_free(kvn_bdd_mgr, f);
  lore->exitless.clear();
}

// *to (cleared first) becomes a copy of `from`.
void lore_copy(region_lore *to, const region_lore &from) {
  lore_clear(to);
  if (from.region != nullptr) to->region = bdd_retain(kvn_bdd_mgr, from.region);
  for (bdd_handle f : from.exitless) to->exitless.push_back(f != nullptr ? bdd_retain(kvn_bdd_mgr, f) : nullptr);
}

// The hash of a memo key: its words (pointers, numbers and flags) mixed in
// order.
struct key_hash {
  static size_t mix(size_t h, uint64_t w) {
    h ^= w + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h;
  }
  template <typename T>
  static uint64_t word(const T &v) {
    if constexpr (std::is_pointer_v<T>) {
      return reinterpret_cast<uintptr_t>(v);
    } else {
      return static_cast<uint64_t>(v);
    }
  }
  static size_t words(size_t h, const std::vector<astg_signal *> &list) {
    for (const astg_signal *signal : list) h = mix(h, reinterpret_cast<uintptr_t>(signal));
    return mix(h, list.size());
  }
  template <typename T>
  static size_t words(size_t h, const T &v) {
    return mix(h, word(v));
  }
  template <typename... T>
  size_t operator()(const std::tuple<T...> &key) const {
    size_t h = 0;
    std::apply([&h](const auto &...part) { ((h = words(h, part)), ...); }, key);
    return h * 0xC2B2AE3D27D4EB4Full >> 7;
  }
  template <typename A, typename B>
  size_t operator()(const std::pair<A, B> &key) const {
    return (*this)(std::make_tuple(key.first, key.second));
  }
};

template <typename Key, typename Value>
using memo_table = std::unordered_map<Key, Value, key_hash>;

}  // namespace

struct sip_memo {
  // The closed region (owned, with what is known of it) of (ts, candidate,
  // phase set, stop set) (all owned; the stop set may be null), or the
  // region where its closure met the stop set.
  struct closed {
    bdd_handle region;
    region_lore lore;
  };
  memo_table<std::tuple<const ts *, bdd_handle, bdd_handle, bdd_handle>, closed> regions;
  // The region (owned) after the exits through event e of (ts, e, region
  // (owned)), and whether it had none.
  struct exits_pass {
    bdd_handle region;
    bool none;
  };
  memo_table<std::tuple<const ts *, int, bdd_handle>, exits_pass> event_exits;
  // The image (owned) of (ts, states (owned), forward): the successors or
  // the predecessors of the states.
  memo_table<std::tuple<const ts *, bdd_handle, bool>, bdd_handle> images;
  // The entries into the on-set and into the off-set (both owned) of
  // (ts, function (owned)).
  memo_table<std::pair<const ts *, bdd_handle>, std::pair<bdd_handle, bdd_handle>> phase_entries;
  // The acknowledger counts of (ts, region (owned), the cells' signals).
  struct counts {
    int j, k, u;
    astg_signal *worst;
    std::vector<astg_signal *> ackers;
  };
  memo_table<std::tuple<const ts *, bdd_handle, std::vector<astg_signal *>>, counts> acknowledgers;
  // The literal count of a signal's on-set as it is, by (ts, signal).
  memo_table<std::pair<const ts *, astg_signal *>, int> literals;
  // The literal count of a cover of an on-set minimised against a
  // don't-care set, by (on-set (owned), don't-care set (owned)).
  memo_table<std::pair<bdd_handle, bdd_handle>, int> minimised;
  // The states (owned) the events of a signal lead to, by (ts, signal);
  // null for a signal with a hatch event.
  memo_table<std::pair<const ts *, astg_signal *>, bdd_handle> targets;
  // The pre-image (owned) of (ts, states (owned), signal) through the
  // signal's events of both kinds.
  memo_table<std::tuple<const ts *, bdd_handle, astg_signal *>, bdd_handle> signal_pre_images;
  long hits = 0;
};

namespace {

sip_memo *current_memo = nullptr;

// The region search without the shortcuts that give the same regions.
bool plain_search = false;

bdd_handle zero() { return bdd_const_zero(kvn_bdd_mgr); }

bdd_handle both(bdd_handle f, bdd_handle g) { return bdd_conjunction(kvn_bdd_mgr, f, g); }

bool is_zero(bdd_handle f) { return f == bdd_const_zero(kvn_bdd_mgr); }

// The signal's excitation region for both directions, from its cache
// (borrowed).
bdd_handle excitation_both(ts *system, astg_signal *signal) {
  return syn_signal_region(system, signal, syn_region::er, TS_KIND_BOTH, false);
}

// The states of `region` from which a transition of the signal leads
// outside it.
bdd_handle exits_by_signal(ts *system, bdd_handle region, astg_signal *signal) {
  bdd_handle outside = syn_minus(system->reachable, region);
  bdd_handle before = PRE_IMAGE_SIGNAL(system, outside, signal, TS_KIND_BOTH);
  bdd_free(kvn_bdd_mgr, outside);
  syn_and_take(&before, bdd_retain(kvn_bdd_mgr, region));
  return before;
}

bool is_cell_signal(lsList cells, const astg_signal *signal) {
  if (cells == nullptr) return false;
  lsCursor gen;
  sip_candidate *cell;
  lsForeachItem(cells, gen, cell) {
    if (cell->signal == signal) {
      lsFinish(gen);
      return true;
    }
  }
  return false;
}

// ts_image (forward) or ts_pre_image through the current memo.
bdd_handle image_kept(ts *system, bdd_handle states, bool forward) {
  sip_memo *memo = current_memo;
  if (memo == nullptr) return forward ? ts_image(system, states) : ts_pre_image(system, states);
  const auto key = std::make_tuple(static_cast<const ts *>(system), states, forward);
  auto found = memo->images.find(key);
  if (found != memo->images.end()) {
    ++memo->hits;
    return bdd_retain(kvn_bdd_mgr, found->second);
  }
  bdd_handle image = forward ? ts_image(system, states) : ts_pre_image(system, states);
  bdd_retain(kvn_bdd_mgr, states);
  memo->images.emplace(key, bdd_retain(kvn_bdd_mgr, image));
  return image;
}

bdd_handle predecessors(ts *system, bdd_handle states) { return image_kept(system, states, false); }

bdd_handle successors(ts *system, bdd_handle states) { return image_kept(system, states, true); }

// True when a leaf of the part flips or sets a variable of `vars`.
bool part_changes(tr_part *part, const std::vector<bdd_handle> &vars) {
  if (part == nullptr || part->ndisj == 0) return false;
  if (part->ndisj >= 2) {
    for (int i = 0; i < part->ndisj; ++i)
      if (part_changes(part->children[i], vars)) return true;
    return false;
  }
  std::vector<bdd_handle> changed;
  bdd_support_vars(kvn_bdd_mgr, part->cube, changed);
  for (bdd_handle var : changed)
    if (std::find(vars.begin(), vars.end(), var) != vars.end()) return true;
  return false;
}

// The events (in index order) that change a variable `function` reads: the
// others keep its value, so that only these lead from its off-set into its
// on-set or back.
std::vector<int> events_changing(ts *system, bdd_handle function) {
  std::vector<bdd_handle> vars;
  bdd_support_vars(kvn_bdd_mgr, function, vars);
  std::vector<int> events;
  for (int e = 0; e < system->n_events; ++e)
    if (part_changes(system->fwd_parts[e], vars)) events.push_back(e);
  return events;
}

// The successors of `states` (reachable states) through the events.
bdd_handle successors_through(ts *system, const std::vector<int> &events, bdd_handle states) {
  bdd_handle image = zero();
  for (int e : events) syn_or_take(&image, tr_image(kvn_bdd_mgr, system->fwd_parts[e], states));
  return image;
}

// One pass of the exits through event e: the states the region must also
// hold so that e, leaving it, cannot disable x on the way. The exits are
// states of the region where e is enabled: a region that does not meet
// e's excitation region has none. `exitless`, when not null, is a set of
// reachable states inside the region that e does not leave: the exits can
// only be among the states the region added to it. True when the region
// has no exits through e (it is left as it was).
bool add_event_exits(ts *system, int e, bdd_handle *region, bdd_handle exitless) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  if (exitless != nullptr) {
    bdd_handle added = syn_minus(*region, exitless);
    const bool meets = syn_meets(added, ts_event_er(system, e));
    bdd_free(mgr, added);
    if (!meets) return true;
  } else if (!syn_meets(ts_event_er(system, e), *region)) {
    return true;
  }
  bdd_handle outside = syn_minus(system->reachable, *region);
  bdd_handle exits = tr_image(mgr, system->bwd_parts[e], outside);
  syn_and_take(&exits, bdd_retain(mgr, *region));
  const bool none = is_zero(exits);
  if (!none) {
    // The states that can move into the exits from outside the region with
    // e enabled or from where e enters the region. Only those with a move
    // into the exits count, so the image is taken of them alone.
    bdd_handle entering = both(ts_event_er(system, e), outside);
    syn_or_take(&entering, tr_image(mgr, system->bwd_parts[e], *region));
    if (!plain_search) syn_and_take(&entering, predecessors(system, exits));
    bdd_handle moved = successors(system, entering);
    syn_and_take(&moved, bdd_retain(mgr, exits));
    syn_or_take(region, tr_image(mgr, system->fwd_parts[e], moved));
    bdd_free(mgr, moved);
    bdd_free(mgr, entering);
  }
  bdd_free(mgr, exits);
  bdd_free(mgr, outside);
  return none;
}

// add_event_exits through the current memo.
bool add_event_exits_kept(ts *system, int e, bdd_handle *region, bdd_handle exitless) {
  sip_memo *memo = current_memo;
  if (memo == nullptr) return add_event_exits(system, e, region, exitless);
  const auto key = std::make_tuple(static_cast<const ts *>(system), e, *region);
  auto found = memo->event_exits.find(key);
  if (found != memo->event_exits.end()) {
    ++memo->hits;
    bdd_handle after = bdd_retain(kvn_bdd_mgr, found->second.region);
    bdd_free(kvn_bdd_mgr, *region);
    *region = after;
    return found->second.none;
  }
  bdd_handle before = bdd_retain(kvn_bdd_mgr, *region);
  const bool none = add_event_exits(system, e, region, exitless);
  memo->event_exits.emplace(std::make_tuple(static_cast<const ts *>(system), e, before),
                            sip_memo::exits_pass{bdd_retain(kvn_bdd_mgr, *region), none});
  return none;
}

// ts_backward_closure of h inside l, given `base`: a subset of h (or null)
// whose pre-images inside l stay in it. Only the states h adds to the base
// are walked back from; the closure is the same. The pre-images go through
// the current memo: the same new states come back with the candidates of
// other functions.
bdd_handle backward_closure_over(ts *system, bdd_handle h, bdd_handle l, bdd_handle base) {
  bdd_handle frontier = base == nullptr ? bdd_retain(kvn_bdd_mgr, h) : syn_minus(h, base);
  return ts_backward_closure_from(system, h, l, frontier, predecessors);
}

// True when f implies g.
bool implies(bdd_handle f, bdd_handle g) {
  bdd_handle witness = bdd_implication_witness(kvn_bdd_mgr, f, g);
  const bool result = is_zero(witness);
  bdd_free(kvn_bdd_mgr, witness);
  return result;
}

// Step 2.1: q closed under the input closure, the backward closure inside
// the phase set and the exits of every event, until nothing changes. The
// exits of an event are a function of the region alone: an event that left
// a region as it was is not asked again about the same region.
//
// The closure grows the region only, so what is known of a smaller region
// carries over: the last region walked back is closed backward inside the
// phase set, and a part of the region that an event does not leave stays
// so. `lore` brings that knowledge of a region the search closed before
// with the same phase set (when q holds it) and takes it back for the
// result. Should a step not contain the region before it (a q outside the
// reachable states), the knowledge is dropped.
//
// Every step keeps the reachable states of the region before it, so a
// region that meets `stop_set` (reachable states, or null) at some step
// meets it once closed too: the closure stops there and gives back the
// region as it is, with nothing known of it. The search gives up such a
// candidate whatever its closed region.
bdd_handle region_fixpoint(ts *system, bdd_handle q, bdd_handle phase_set, bdd_handle stop_set, region_lore *lore) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  const size_t n_events = static_cast<size_t>(system->n_events);
  std::vector<bdd_handle> closed_under(n_events, nullptr);
  if (plain_search) lore_clear(lore);
  bdd_handle base = lore->region;
  std::vector<bdd_handle> exitless = std::move(lore->exitless);
  lore->region = nullptr;
  lore->exitless.clear();
  exitless.resize(n_events, nullptr);
  bdd_handle floor = bdd_retain(mgr, base);
  bdd_handle region = bdd_retain(mgr, q);
  for (;;) {
    bdd_handle closed = sip_input_closure(system, region);
    if (floor != nullptr && !implies(floor, closed)) {
      for (bdd_handle &f : exitless) {
        bdd_free(mgr, f);
        f = nullptr;
      }
      bdd_free(mgr, base);
      base = nullptr;
    }
    bdd_handle filled = backward_closure_over(system, closed, phase_set, base);
    bdd_free(mgr, base);
    base = plain_search ? nullptr : bdd_retain(mgr, filled);
    bdd_free(mgr, region);
    region = bdd_retain(mgr, filled);
    bool stopped = stop_set != nullptr && syn_meets(region, stop_set);
    for (size_t e = 0; e < n_events && !stopped; ++e) {
      bdd_handle &known = closed_under[e];
      if (region == known) continue;
      bdd_handle before = region;
      if (add_event_exits_kept(system, static_cast<int>(e), &region, exitless[e]) && !plain_search) {
        bdd_free(mgr, exitless[e]);
        exitless[e] = bdd_retain(mgr, region);
      }
      if (region == before) {
        bdd_free(mgr, known);
        known = bdd_retain(mgr, region);
      } else {
        stopped = stop_set != nullptr && syn_meets(region, stop_set);
      }
    }
    bdd_free(mgr, floor);
    floor = bdd_retain(mgr, region);
    const bool stable = region == filled && filled == closed;
    bdd_free(mgr, closed);
    bdd_free(mgr, filled);
    if (stable || stopped) {
      for (bdd_handle f : closed_under) bdd_free(mgr, f);
      bdd_free(mgr, floor);
      bdd_free(mgr, base);
      if (stopped) {
        for (bdd_handle f : exitless) bdd_free(mgr, f);
      } else {
        lore->region = bdd_retain(mgr, region);
        lore->exitless = std::move(exitless);
      }
      return region;
    }
  }
}

// Step 2.3 for one cell: false when the search must stop; *ok cleared when
// the cell's signal leaves r outside the cell's region.
bool check_cell(ts *system, sip_candidate *cell, bdd_handle r, bool *ok) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  bdd_handle excited = excitation_both(system, cell->signal);
  bdd_handle leaving = syn_meets(r, excited) ? exits_by_signal(system, r, cell->signal) : zero();
  bdd_handle stay = syn_minus(r, leaving);
  bdd_handle unacked = leaving;
  bool go_on = true;
  if (syn_meets(stay, cell->region)) {
    bdd_handle inside_excited = both(r, excited);
    bdd_handle entered_from = ts_pre_image(system, inside_excited);
    syn_and_take(&entered_from, syn_minus(system->reachable, r));
    go_on = !is_zero(inside_excited) && !syn_meets(entered_from, excited);
    bdd_free(mgr, entered_from);
    if (go_on) {
      syn_and_take(&stay, bdd_negation(mgr, inside_excited));
      unacked = bdd_disjunction(mgr, leaving, inside_excited);
      bdd_free(mgr, leaving);
      syn_or_take(&cell->accumulator, bdd_retain(mgr, inside_excited));
      go_on = !syn_meets(stay, cell->region);
    }
    bdd_free(mgr, inside_excited);
  }
  if (go_on) {
    bdd_handle outside_cell = syn_minus(unacked, cell->region);
    if (!is_zero(outside_cell)) *ok = false;
    bdd_free(mgr, outside_cell);
  }
  bdd_free(mgr, unacked);
  bdd_free(mgr, stay);
  return go_on;
}

std::vector<sip_candidate *> cells_of(lsList cells) { return ls_items<sip_candidate>(cells); }

// The counts of one candidate region (step 2.4).
struct region_counts {
  int j = 0;
  int k = 0;
  int u = 0;
  astg_signal *worst = nullptr;
  lsList ackers = nullptr;
};

// The states the events of t lead to (borrowed from the memo), null for a
// signal with a hatch event.
bdd_handle signal_targets(sip_memo *memo, ts *system, astg_signal *t) {
  const auto key = std::make_pair(static_cast<const ts *>(system), t);
  auto found = memo->targets.find(key);
  if (found == memo->targets.end()) {
    bdd_handle targets = zero();
    lsCursor gen;
    lsGeneric item;
    if (t->events != nullptr) {
      lsForeachItem(t->events, gen, item) {
        const int e = static_cast<int>(st_key_int(item));
        if (system->events[e].type == ASTG_HATCH) {
          bdd_free(kvn_bdd_mgr, targets);
          targets = nullptr;
          lsFinish(gen);
          break;
        }
        syn_or_take(&targets, bdd_retain(kvn_bdd_mgr, ts_event_sr(system, e)));
      }
    }
    found = memo->targets.emplace(key, targets).first;
  }
  return found->second;
}

// False when no event of t leads a reachable state into `states` (a set
// of reachable states), so that t's pre-image of them is empty; known
// through the current memo only (true without one). A signal with a hatch
// event is always asked, as its pre-image reports skipping that event.
bool may_enter(ts *system, astg_signal *t, bdd_handle states) {
  sip_memo *memo = current_memo;
  if (memo == nullptr) return true;
  bdd_handle targets = signal_targets(memo, system, t);
  return targets == nullptr || syn_meets(targets, states);
}

// PRE_IMAGE_SIGNAL of both kinds through the current memo. The pre-image
// of a signal with a hatch event is always taken, as it reports skipping
// that event.
bdd_handle signal_pre_image(ts *system, bdd_handle states, astg_signal *t) {
  sip_memo *memo = current_memo;
  if (memo == nullptr || signal_targets(memo, system, t) == nullptr)
    return PRE_IMAGE_SIGNAL(system, states, t, TS_KIND_BOTH);
  const auto key = std::make_tuple(static_cast<const ts *>(system), states, t);
  auto found = memo->signal_pre_images.find(key);
  if (found != memo->signal_pre_images.end()) {
    ++memo->hits;
    return bdd_retain(kvn_bdd_mgr, found->second);
  }
  bdd_handle image = PRE_IMAGE_SIGNAL(system, states, t, TS_KIND_BOTH);
  bdd_retain(kvn_bdd_mgr, states);
  memo->signal_pre_images.emplace(key, bdd_retain(kvn_bdd_mgr, image));
  return image;
}

// Step 2.4: the cells' signals and every other non-input signal that can
// leave r while excited there must acknowledge x; the worst of them is the
// one whose exit is entered most from outside r.
region_counts count_ackers(ts *system, bdd_handle r, lsList cells) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  region_counts counts;
  counts.ackers = lsCreate();
  lsCursor gen;
  for (sip_candidate *cell : cells_of(cells)) lsNewEnd(counts.ackers, cell->signal, LS_NH);
  counts.j = lsLength(counts.ackers);
  int best_d = -9999;
  const bool reachable = implies(r, system->reachable);
  astg_signal *s;
  lsForeachItem(system->signals, gen, s) {
    if (s->type == ASTG_INPUT || is_cell_signal(cells, s)) continue;
    bdd_handle excited = excitation_both(system, s);
    if (!syn_meets(excited, r)) continue;
    bdd_handle exits = exits_by_signal(system, r, s);
    if (!is_zero(exits)) {
      ++counts.j;
      lsNewEnd(counts.ackers, s, LS_NH);
      int total = 0, inside = 0;
      lsCursor inner;
      astg_signal *t;
      lsForeachItem(system->signals, inner, t) {
        if (reachable && !may_enter(system, t, exits)) continue;
        bdd_handle into = signal_pre_image(system, exits, t);
        syn_and_take(&into, bdd_negation(mgr, excited));
        if (!is_zero(into)) {
          ++total;
          if (syn_meets(into, r)) ++inside;
        }
        bdd_free(mgr, into);
      }
      int d = 0;
      if (inside == total) {
        ++counts.k;
      } else {
        d = inside - total;
        counts.u += d + 1;
      }
      if (d > best_d) {
        best_d = d;
        counts.worst = s;
      }
    }
    bdd_free(mgr, exits);
  }
  return counts;
}

// region_fixpoint through the current memo (new reference); *lore is
// replaced by what is known of the result.
bdd_handle closed_region(ts *system, bdd_handle q, bdd_handle phase_set, bdd_handle stop_set, region_lore *lore) {
  sip_memo *memo = current_memo;
  if (memo == nullptr) return region_fixpoint(system, q, phase_set, stop_set, lore);
  const auto key = std::make_tuple(static_cast<const ts *>(system), q, phase_set, stop_set);
  auto found = memo->regions.find(key);
  if (found != memo->regions.end()) {
    ++memo->hits;
    lore_copy(lore, found->second.lore);
    return bdd_retain(kvn_bdd_mgr, found->second.region);
  }
  bdd_handle region = region_fixpoint(system, q, phase_set, stop_set, lore);
  bdd_mgr *mgr = kvn_bdd_mgr;
  for (bdd_handle f : {q, phase_set, stop_set})
    if (f != nullptr) bdd_retain(mgr, f);
  sip_memo::closed kept{bdd_retain(mgr, region), {}};
  lore_copy(&kept.lore, *lore);
  memo->regions.emplace(key, std::move(kept));
  return region;
}

// count_ackers through the current memo (the list is new either way).
region_counts acknowledger_counts(ts *system, bdd_handle r, lsList cells) {
  sip_memo *memo = current_memo;
  if (memo == nullptr) return count_ackers(system, r, cells);
  std::vector<astg_signal *> cell_signals;
  for (sip_candidate *cell : cells_of(cells)) cell_signals.push_back(cell->signal);
  auto key = std::make_tuple(static_cast<const ts *>(system), r, std::move(cell_signals));
  auto found = memo->acknowledgers.find(key);
  if (found != memo->acknowledgers.end()) {
    ++memo->hits;
    const sip_memo::counts &kept = found->second;
    region_counts counts{kept.j, kept.k, kept.u, kept.worst, lsCreate()};
    for (astg_signal *s : kept.ackers) lsNewEnd(counts.ackers, s, LS_NH);
    return counts;
  }
  region_counts counts = count_ackers(system, r, cells);
  bdd_retain(kvn_bdd_mgr, r);
  memo->acknowledgers.emplace(std::move(key), sip_memo::counts{counts.j, counts.k, counts.u, counts.worst,
                                                               ls_items<astg_signal>(counts.ackers)});
  return counts;
}

// The best region so far with its counts and the cells' accumulation.
struct best_region {
  bdd_handle region = nullptr;
  region_counts counts;
  std::vector<bdd_handle> accumulation;
};

bool better_than(const region_counts &c, const best_region &best) {
  if (best.region == nullptr) return true;
  const region_counts &b = best.counts;
  if (c.j != b.j) return c.j < b.j;
  if (c.k != b.k) return c.k < b.k;
  return c.u >= b.u;
}


// Step 5 of the check: the literals the acknowledging signals that are no
// cell's signal gain (positive) or save (negative) by waiting for x.
int acknowledgement_cost(ts *system, const sip_phase_cell *phase, lsList cells, lsList ackers);

}  // namespace

sip_memo *sip_memo_new() { return new sip_memo; }

void sip_memo_free(sip_memo *memo) {
  if (memo == nullptr) return;
  bdd_mgr *mgr = kvn_bdd_mgr;
  for (auto &[key, kept] : memo->regions) {
    bdd_free(mgr, std::get<1>(key));
    bdd_free(mgr, std::get<2>(key));
    bdd_free(mgr, std::get<3>(key));
    bdd_free(mgr, kept.region);
    lore_clear(&kept.lore);
  }
  for (auto &[key, pass] : memo->event_exits) {
    bdd_free(mgr, std::get<2>(key));
    bdd_free(mgr, pass.region);
  }
  for (auto &[key, image] : memo->images) {
    bdd_free(mgr, std::get<1>(key));
    bdd_free(mgr, image);
  }
  for (auto &[key, entries] : memo->phase_entries) {
    bdd_free(mgr, key.second);
    bdd_free(mgr, entries.first);
    bdd_free(mgr, entries.second);
  }
  for (auto &entry : memo->targets) bdd_free(mgr, entry.second);
  for (auto &[key, literals] : memo->minimised) {
    bdd_free(mgr, key.first);
    bdd_free(mgr, key.second);
  }
  for (auto &[key, image] : memo->signal_pre_images) {
    bdd_free(mgr, std::get<1>(key));
    bdd_free(mgr, image);
  }
  for (auto &entry : memo->acknowledgers) bdd_free(mgr, std::get<1>(entry.first));
  if (current_memo == memo) current_memo = nullptr;
  delete memo;
}

sip_memo *sip_memo_use(sip_memo *memo) {
  sip_memo *former = current_memo;
  current_memo = memo;
  return former;
}

long sip_memo_hits(const sip_memo *memo) { return memo->hits; }

bool sip_plain_search(bool plain) {
  const bool former = plain_search;
  plain_search = plain;
  return former;
}

sip_candidate *sip_candidate_new(astg_signal *signal, bdd_handle region) {
  sip_candidate *cell = ALLOC(sip_candidate, 1);
  cell->signal = signal;
  cell->region = bdd_retain(kvn_bdd_mgr, region);
  cell->accumulator = zero();
  return cell;
}

void sip_candidate_free(void *item) {
  sip_candidate *cell = static_cast<sip_candidate *>(item);
  bdd_free(kvn_bdd_mgr, cell->region);
  bdd_free(kvn_bdd_mgr, cell->accumulator);
  FREE(cell);
}

sip_phase_cell *sip_phase_cell_new(ts *system, bdd_handle function) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  sip_phase_cell *phase = ALLOC(sip_phase_cell, 1);
  phase->function = bdd_retain(mgr, function);
  phase->off_set = syn_minus(system->reachable, function);
  phase->on_set = both(system->reachable, function);
  sip_memo *memo = current_memo;
  const auto key = std::make_pair(static_cast<const ts *>(system), function);
  if (memo != nullptr) {
    auto found = memo->phase_entries.find(key);
    if (found != memo->phase_entries.end()) {
      ++memo->hits;
      phase->rise = bdd_retain(mgr, found->second.first);
      phase->fall = bdd_retain(mgr, found->second.second);
      return phase;
    }
  }
  // Without per-event parts only the clustered relation can step them.
  if (plain_search || system->fwd_parts == nullptr) {
    phase->rise = ts_image(system, phase->off_set);
    phase->fall = ts_image(system, phase->on_set);
  } else {
    const std::vector<int> events = events_changing(system, function);
    phase->rise = successors_through(system, events, phase->off_set);
    phase->fall = successors_through(system, events, phase->on_set);
  }
  syn_and_take(&phase->rise, bdd_retain(mgr, phase->on_set));
  syn_and_take(&phase->fall, bdd_retain(mgr, phase->off_set));
  if (memo != nullptr) {
    memo->phase_entries.emplace(std::make_pair(static_cast<const ts *>(system), bdd_retain(mgr, function)),
                                std::make_pair(bdd_retain(mgr, phase->rise), bdd_retain(mgr, phase->fall)));
  }
  return phase;
}

void sip_phase_cell_free(sip_phase_cell *phase) {
  if (phase == nullptr) return;
  for (bdd_handle f : {phase->function, phase->off_set, phase->on_set, phase->rise, phase->fall})
    bdd_free(kvn_bdd_mgr, f);
  FREE(phase);
}

bdd_handle sip_expand_excitation_region(ts *system, bdd_handle start, bdd_handle phase_set, bdd_handle other_set,
                                        lsList cells, lsList ackers) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  const std::vector<sip_candidate *> all_cells = cells_of(cells);
  std::vector<bdd_handle> saved;
  for (sip_candidate *cell : all_cells) {
    saved.push_back(cell->accumulator);
    cell->accumulator = zero();
  }
  best_region best;
  bdd_handle q = bdd_retain(mgr, start);
  // Each candidate holds the region closed before it.
  region_lore lore;
  // A candidate whose closure meets the other set is given up: its closure
  // stops there.
  bdd_handle stop_set = plain_search ? nullptr : both(other_set, system->reachable);
  while (q != nullptr) {
    bdd_handle r = closed_region(system, q, phase_set, stop_set, &lore);
    bdd_free(mgr, q);
    q = nullptr;
    bool go_on = !syn_meets(r, other_set);
    bool ok = true;
    for (size_t i = 0; go_on && i < all_cells.size(); ++i) go_on = check_cell(system, all_cells[i], r, &ok);
    if (!go_on) {
      bdd_free(mgr, r);
      break;
    }
    region_counts counts = acknowledger_counts(system, r, cells);
    if (counts.worst != nullptr) {
      q = IMAGE_SIGNAL(system, r, counts.worst, TS_KIND_BOTH);
      syn_or_take(&q, bdd_retain(mgr, r));
      if (q == r) {
        bdd_free(mgr, q);
        q = nullptr;
      }
    }
    if (ok && better_than(counts, best)) {
      bdd_free(mgr, best.region);
      if (best.counts.ackers != nullptr) lsDestroy(best.counts.ackers, nullptr);
      for (bdd_handle f : best.accumulation) bdd_free(mgr, f);
      best.region = r;
      best.counts = counts;
      best.accumulation.clear();
      for (sip_candidate *cell : all_cells) {
        best.accumulation.push_back(cell->accumulator);
        cell->accumulator = zero();
      }
    } else {
      bdd_free(mgr, r);
      lsDestroy(counts.ackers, nullptr);
      for (sip_candidate *cell : all_cells) {
        bdd_free(mgr, cell->accumulator);
        cell->accumulator = zero();
      }
    }
  }
  lore_clear(&lore);
  bdd_free(mgr, stop_set);
  if (best.counts.ackers != nullptr) {
    lsCursor gen;
    astg_signal *signal;
    lsForeachItem(best.counts.ackers, gen, signal) lsNewEnd(ackers, signal, LS_NH);
    lsDestroy(best.counts.ackers, nullptr);
  }
  for (size_t i = 0; i < all_cells.size(); ++i) {
    sip_candidate *cell = all_cells[i];
    bdd_free(mgr, cell->accumulator);
    cell->accumulator = saved[i];
    if (best.region != nullptr) {
      syn_or_take(&cell->accumulator, best.accumulation[i]);
    }
  }
  return best.region;
}

int sip_check_phase(ts *system, sip_phase_cell *phase, int rising, lsList cells, lsList ackers) {
  bdd_handle &entry = rising ? phase->rise : phase->fall;
  bdd_handle phase_set = rising ? phase->on_set : phase->off_set;
  bdd_handle other_set = rising ? phase->off_set : phase->on_set;
  bdd_handle region = sip_expand_excitation_region(system, entry, phase_set, other_set, cells, ackers);
  bdd_free(kvn_bdd_mgr, entry);
  entry = region;
  return region != nullptr ? 1 : 0;
}

int sip_check_insertion(ts *system, bdd_handle function, lsList cells, lsList ackers, int *cost, bdd_handle *rise,
                        bdd_handle *fall) {
  *cost = 0;
  sip_phase_cell *phase = sip_phase_cell_new(system, function);
  const int falling_found = sip_check_phase(system, phase, 0, cells, ackers);
  if (rise != nullptr) *rise = nullptr;
  if (fall != nullptr) *fall = nullptr;
  if (!falling_found) {
    sip_phase_cell_free(phase);
    return 0;
  }
  const int rising_found = sip_check_phase(system, phase, 1, cells, ackers);
  lsSortItems(ackers, syn_signal_compare);
  lsDropRepeats(ackers, syn_signal_compare, nullptr);
  if (!rising_found) {
    sip_phase_cell_free(phase);
    return 0;
  }
  *cost = acknowledgement_cost(system, phase, cells, ackers);
  if (rise != nullptr) *rise = bdd_retain(kvn_bdd_mgr, phase->rise);
  if (fall != nullptr) *fall = bdd_retain(kvn_bdd_mgr, phase->fall);
  sip_phase_cell_free(phase);
  return 1;
}

namespace {

// Literal count of a cover of `on` minimised against `dc` (borrows both).
int minimised_literals(bdd_handle on, bdd_handle dc) {
  bdd_handle cover = bdd_minimize_cover(kvn_bdd_mgr, on, dc);
  int literals = 0, support = 0;
  bdd_literals_count_fast(kvn_bdd_mgr, cover, &literals, &support);
  bdd_free(kvn_bdd_mgr, cover);
  return literals;
}

// The states of `region` (with x's value `x_value` as $0) from which a
// transition of s of the kind leaves the region.
bdd_handle leaving_region(ts *system, bdd_handle region, astg_signal *s, int kind, bdd_handle x_value) {
  bdd_handle outside = syn_minus(system->reachable, region);
  bdd_handle before = PRE_IMAGE_SIGNAL(system, outside, s, kind);
  bdd_free(kvn_bdd_mgr, outside);
  syn_and_take(&before, bdd_retain(kvn_bdd_mgr, region));
  syn_and_take(&before, bdd_retain(kvn_bdd_mgr, x_value));
  return before;
}

// minimised_literals through the current memo.
int minimised_literals_kept(bdd_handle on, bdd_handle dc) {
  sip_memo *memo = current_memo;
  if (memo == nullptr) return minimised_literals(on, dc);
  const auto key = std::make_pair(on, dc);
  auto found = memo->minimised.find(key);
  if (found != memo->minimised.end()) {
    ++memo->hits;
    return found->second;
  }
  const int literals = minimised_literals(on, dc);
  bdd_retain(kvn_bdd_mgr, on);
  bdd_retain(kvn_bdd_mgr, dc);
  memo->minimised.emplace(key, literals);
  return literals;
}

// The literal count of s's on-set (rising-excited or stable high) as it is,
// through the current memo.
int literals_now(ts *system, astg_signal *s) {
  sip_memo *memo = current_memo;
  const auto key = std::make_pair(static_cast<const ts *>(system), s);
  if (memo != nullptr) {
    auto found = memo->literals.find(key);
    if (found != memo->literals.end()) {
      ++memo->hits;
      return found->second;
    }
  }
  bdd_mgr *mgr = kvn_bdd_mgr;
  bdd_handle dc = syn_unreachable_codes(system);
  bdd_handle on = bdd_disjunction(mgr, syn_signal_region(system, s, syn_region::er, TS_KIND_RISING, true),
                                  syn_signal_region(system, s, syn_region::qr, TS_KIND_RISING, true));
  const int literals = minimised_literals(on, dc);
  bdd_free(mgr, on);
  bdd_free(mgr, dc);
  if (memo != nullptr) memo->literals.emplace(key, literals);
  return literals;
}

// The on-set of s (rising-excited or stable high) once its transitions that
// would leave an excitation region of x wait for x, as codes over the
// signals and $0.
bdd_handle delayed_on_set(ts *system, const sip_phase_cell *phase, astg_signal *s, bdd_handle q) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  bdd_handle x = kvn_bdd_aux_vars[0];
  bdd_handle not_x = bdd_negation(mgr, x);
  bdd_handle excited = both(syn_signal_region(system, s, syn_region::er, TS_KIND_RISING, false), q);
  for (bdd_handle waits : {leaving_region(system, phase->rise, s, TS_KIND_RISING, not_x),
                           leaving_region(system, phase->fall, s, TS_KIND_RISING, x)}) {
    syn_and_take(&excited, bdd_negation(mgr, waits));
    bdd_free(mgr, waits);
  }
  syn_or_take(&excited, both(syn_signal_region(system, s, syn_region::qr, TS_KIND_RISING, false), q));
  syn_or_take(&excited, leaving_region(system, phase->rise, s, TS_KIND_FALLING, not_x));
  syn_or_take(&excited, leaving_region(system, phase->fall, s, TS_KIND_FALLING, x));
  bdd_free(mgr, not_x);
  bdd_handle codes = ts_project_signals(system, excited);
  bdd_free(mgr, excited);
  return codes;
}

int acknowledgement_cost(ts *system, const sip_phase_cell *phase, lsList cells, lsList ackers) {
  bdd_mgr *mgr = kvn_bdd_mgr;
  std::vector<astg_signal *> waiting;
  lsCursor gen;
  astg_signal *s;
  lsForeachItem(ackers, gen, s) {
    if (!is_cell_signal(cells, s)) waiting.push_back(s);
  }
  if (waiting.empty()) return 0;
  bdd_handle q = bdd_if_then_else(mgr, kvn_bdd_aux_vars[0], phase->on_set, phase->off_set);
  syn_or_take(&q, bdd_disjunction(mgr, phase->rise, phase->fall));
  bdd_handle q_codes = ts_project_signals(system, q);
  bdd_handle dc2 = bdd_negation(mgr, q_codes);
  bdd_free(mgr, q_codes);
  int cost = 0;
  for (astg_signal *signal : waiting) {
    const int l1 = literals_now(system, signal);
    bdd_handle after = delayed_on_set(system, phase, signal, q);
    const int l2 = minimised_literals_kept(after, dc2);
    bdd_free(mgr, after);
    const int d = l2 - l1;
    if (d > 0) {
      cost = cost < 0 ? d : cost + d;
    } else if (cost <= 0) {
      cost += d;
    }
  }
  for (bdd_handle f : {q, dc2}) bdd_free(mgr, f);
  return cost;
}

}  // namespace
