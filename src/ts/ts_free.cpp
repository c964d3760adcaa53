// The end of a run's records: ts_free gives back the transition system with
// everything it owns, ts_free_stg the STG record with the relation parts
// and variable arrays the traversal hung on it. Both run at the end of a
// driver, right before the BDD manager is closed, and release no BDD: the
// manager's teardown takes every vertex back at once, so the handles are
// merely forgotten. Neither touches the manager, so the order against its
// teardown cannot matter.
//
// Exports: ts_free, ts_free_stg, ts_region_release_hook.
#include "ts/ts_int.h"

void (*ts_region_release_hook)(ts *system) = nullptr;

namespace {

void destroy_list(lsList list, void (*free_item)(lsGeneric)) {
  if (list != nullptr) lsDestroy(list, free_item);
}

void free_item(lsGeneric item) { FREE(item); }

void free_group(lsGeneric item) {
  ts_event_group *group = static_cast<ts_event_group *>(item);
  destroy_list(group->others, nullptr);
  FREE(group);
}

// The parts of a per-event array (null-terminated, slots of events without
// a relation null) and the array.
void forget_part_array(tr_part **parts, int n_events) {
  if (parts == nullptr) return;
  for (int e = 0; e < n_events; ++e) ts_forget_part(parts[e]);
  FREE(parts);
}

void free_events(ts *system) {
  for (int e = 0; e < system->n_events; ++e) {
    ts_event &event = system->events[e];
    destroy_list(event.pre_regions, nullptr);
    destroy_list(event.post_regions, nullptr);
    destroy_list(event.triggers, trigger_entry_free);
    ann_free_list(event.annotations);
  }
  FREE(system->events);
}

}  // namespace

void ts_free(ts *system) {
  if (system == nullptr) return;
  // The region records and the state machines are the regions package's.
  if ((system->region_table != nullptr || system->state_machines != nullptr) && ts_region_release_hook != nullptr)
    ts_region_release_hook(system);
  if (system->region_table != nullptr) st_free_table(system->region_table);
  if (system->state_machines != nullptr) {
    lsList machine;
    while (lsDelBegin(system->state_machines, reinterpret_cast<lsGeneric *>(&machine)) == LS_OK)
      lsDestroy(machine, nullptr);
    lsDestroy(system->state_machines, nullptr);
  }

  free_events(system);
  forget_part_array(system->fwd_parts, system->n_events);
  forget_part_array(system->bwd_parts, system->n_events);
  ts_forget_part(system->fwd_all);
  ts_forget_part(system->bwd_all);
  ts_forget_part(system->input_closure);
  ts_forget_relation_memo(system);
  for (bdd_handle *array : {system->x_vars, system->y_vars, system->z_vars, system->firing, system->sig_x_vars,
                            system->sig_y_vars, system->sig_z_vars})
    FREE(array);
  for (lsList list : {system->signals, system->inputs, system->outputs, system->internals, system->dummies,
                      system->internal_channels, system->external_channels, system->minimal_regions,
                      system->selfloop_regions})
    destroy_list(list, nullptr);
  for (lsList list :
       {system->conc_pairs, system->ordered_pairs, system->late_pairs, system->reduce_pairs, system->reduce2_pairs})
    destroy_list(list, free_item);
  destroy_list(system->chains, free_group);
  destroy_list(system->groups, free_group);
  ts_free_event_names(system->event_names);
  FREE(system);
}

void ts_free_stg(astg *stg) {
  if (stg == nullptr) return;
  lsCursor gen;
  pn_trans *trans;
  lsForeachItem(pn_get_trans(stg->net), gen, trans) {
    astg_label *label = ts_label(trans);
    if (label == nullptr) continue;
    ts_forget_part(label->rel_part);
    label->rel_part = nullptr;
  }
  ts_forget_part(stg->trans_rel);
  stg->trans_rel = nullptr;
  astg_free(stg);
}
