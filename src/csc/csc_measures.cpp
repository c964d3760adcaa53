// Delay and border measures of a CSC block: the events entering and
// leaving Sup and Sdown, the trigger arcs the insertion cuts and the delay
// they add to the input events (critical and average delay after the
// insertion), the number of events crossing the border of a set, and the
// number of input events the insertion delays.
//
// The delays start from the trigger estimate of the input events (made
// once per block search before the blocks are measured); an input event
// without its estimate is an internal error rather than a silent -1.0.
// Choice: any kind but 0 asks csc_delay for the average delay.
//
// Exports: csc_delay, csc_reg_delay, csc_cut_arcs, csc_border_events,
// csc_reg_border_up, csc_reg_border_down, csc_reg_delayed_inputs.
#include <algorithm>
#include <string>

#include "csc/csc_int.h"

namespace {

bdd_mgr *manager() { return kvn_bdd_mgr; }

// 1 when img_e(from) meets `into`.
bool moves_into(ts *system, int e, bdd_handle from, bdd_handle into) {
  bdd_handle after = tc_img(system, e, from);
  const bool meets = tc_meets(after, into);
  bdd_free(manager(), after);
  return meets;
}

// The number of trigger entries of an input event with an arc from an
// entering event to a leaving one; the first such arc of each entry is
// appended to the cut-arc list.
int cut_entries(ts *system, int i, const std::vector<bool> &entering, const std::vector<bool> &leaving,
                std::vector<lsGeneric> &cut_arcs) {
  int cut = 0;
  lsCursor gen;
  trigger_entry *entry;
  lsForeachItem(system->events[i].triggers, gen, entry) {
    lsCursor arc = lsStart(entry->arcs);
    lsGeneric source;
    lsGeneric dest;
    while (lsNext(arc, &source, LS_NH) == LS_OK && lsNext(arc, &dest, LS_NH) == LS_OK) {
      if (entering[static_cast<size_t>(tc_index(source))] && leaving[static_cast<size_t>(tc_index(dest))]) {
        ++cut;
        cut_arcs.push_back(source);
        cut_arcs.push_back(dest);
        break;
      }
    }
    lsFinish(arc);
  }
  return cut;
}

// The average delay of an input event, which the trigger estimate must
// have set.
double estimated_delay(ts *system, int i) {
  const double delay = system->events[i].delay;
  if (delay < 0.0) {
    std::string label;
    ts_format_event(label, system, i);
    kvn_internal_error("no delay estimate for input event %s", label.c_str());
  }
  return delay;
}

// What csc_cut_arcs finds for P.
csc_cut_memo find_cuts(ts *system, bdd_handle p) {
  bdd_mgr *mgr = manager();
  csc_cut_memo found;
  bdd_handle out = csc_outside(system, p);
  for (int i = 0; i < system->n_events; ++i) {
    if (moves_into(system, i, p, out)) {
      found.leaving.push_back(i);
    } else if (moves_into(system, i, out, p)) {
      found.entering.push_back(i);
    }
  }
  bdd_free(mgr, out);

  std::vector<bool> is_entering(static_cast<size_t>(system->n_events), false);
  std::vector<bool> is_leaving(static_cast<size_t>(system->n_events), false);
  for (int i : found.entering) is_entering[static_cast<size_t>(i)] = true;
  for (int i : found.leaving) is_leaving[static_cast<size_t>(i)] = true;
  for (int i = 0; i < system->n_events; ++i) {
    if (!tc_is_input(system, i) || system->events[i].triggers == nullptr) continue;
    const int cut = cut_entries(system, i, is_entering, is_leaving, found.cut_arcs);
    if (cut > 0) found.records.push_back({i, static_cast<double>(cut) / lsLength(system->events[i].triggers)});
  }
  return found;
}

// Appends what was found to the lists (in the order found) and the records.
void append_cuts(const csc_cut_memo &found, std::vector<csc_delay_record> &records, lsList entering,
                 lsList leaving, lsList cut_arcs) {
  // The leaving and entering events were found in one walk over the
  // events, each list in event order.
  for (int i : found.leaving) lsNewEnd(leaving, tc_item(i), LS_NH);
  for (int i : found.entering) lsNewEnd(entering, tc_item(i), LS_NH);
  for (lsGeneric item : found.cut_arcs) lsNewEnd(cut_arcs, item, LS_NH);
  records.insert(records.end(), found.records.begin(), found.records.end());
}

}  // namespace

void csc_cut_arcs(ts *system, bdd_handle p, std::vector<csc_delay_record> &records, lsList entering,
                  lsList leaving, lsList cut_arcs) {
  // Many blocks share one Sup or Sdown: the search's memo keeps what the
  // set gives.
  csc_set_memo *memo = csc_memo_of_set(p);
  if (memo == nullptr || !memo->cuts_known) {
    csc_cut_memo found = find_cuts(system, p);
    if (memo == nullptr) {
      append_cuts(found, records, entering, leaving, cut_arcs);
      return;
    }
    memo->cuts = std::move(found);
    memo->cuts_known = true;
  }
  append_cuts(memo->cuts, records, entering, leaving, cut_arcs);
}

double csc_delay(CSC_REG *block, int kind) {
  ts *system = block->system;
  csc_reg_ensure_sets(block);
  for (lsList *list : {&block->sup_entering, &block->sup_leaving, &block->sup_cut_arcs, &block->sdown_entering,
                       &block->sdown_leaving, &block->sdown_cut_arcs}) {
    csc_drop_list(list);
    *list = lsCreate();
  }
  std::vector<csc_delay_record> records;
  csc_cut_arcs(system, block->sup, records, block->sup_entering, block->sup_leaving, block->sup_cut_arcs);
  csc_cut_arcs(system, block->sdown, records, block->sdown_entering, block->sdown_leaving, block->sdown_cut_arcs);

  double critical = 0.0;
  double total = 0.0;
  int inputs = 0;
  for (int i = 0; i < system->n_events; ++i) {
    if (!tc_is_input(system, i)) continue;
    double delay = estimated_delay(system, i);
    for (const csc_delay_record &record : records)
      if (record.event == i) delay += record.increment;
    ++inputs;
    total += delay;
    critical = std::max(critical, delay);
  }
  block->critical_delay = critical;
  block->average_delay = inputs > 0 ? total / inputs : 0.0;
  return kind == 0 ? block->critical_delay : block->average_delay;
}

double csc_reg_delay(CSC_REG *block, int kind) {
  const double stored = kind == 0 ? block->critical_delay : block->average_delay;
  return stored < 0.0 ? csc_delay(block, kind) : stored;
}

int csc_border_events(ts *system, bdd_handle p) {
  bdd_handle out = csc_outside(system, p);
  int crossing = 0;
  for (int i = 0; i < system->n_events; ++i) {
    if (csc_is_state_signal_event(system, i)) continue;
    if (moves_into(system, i, out, p) || moves_into(system, i, p, out)) ++crossing;
  }
  bdd_free(manager(), out);
  return crossing;
}

namespace {

// csc_border_events of P, from the measure memo when it has it.
int kept_border(ts *system, bdd_handle p) {
  csc_set_memo *memo = csc_memo_of_set(p);
  if (memo == nullptr) return csc_border_events(system, p);
  if (memo->border == CSC_ESTIMATE_UNKNOWN) memo->border = csc_border_events(system, p);
  return memo->border;
}

}  // namespace

int csc_reg_border_up(CSC_REG *block) {
  if (block->border_up == CSC_ESTIMATE_UNKNOWN) {
    csc_reg_ensure_sets(block);
    block->border_up = kept_border(block->system, block->sup);
  }
  return block->border_up;
}

int csc_reg_border_down(CSC_REG *block) {
  if (block->border_down == CSC_ESTIMATE_UNKNOWN) {
    csc_reg_ensure_sets(block);
    block->border_down = kept_border(block->system, block->sdown);
  }
  return block->border_down;
}

int csc_reg_delayed_inputs(CSC_REG *block) {
  if (block->delayed_inputs >= 0) return block->delayed_inputs;
  bdd_mgr *mgr = manager();
  ts *system = block->system;
  csc_reg_ensure_sets(block);
  bdd_handle out_up = csc_outside(system, block->sup);
  bdd_handle out_down = csc_outside(system, block->sdown);
  int delayed = 0;
  for (int i = 0; i < system->n_events; ++i) {
    if (!tc_is_input(system, i)) continue;
    if (moves_into(system, i, block->sup, out_up) || moves_into(system, i, block->sdown, out_down)) ++delayed;
  }
  bdd_free(mgr, out_up);
  bdd_free(mgr, out_down);
  block->delayed_inputs = delayed;
  return delayed;
}
