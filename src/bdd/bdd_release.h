// Release of the program's BDD set-up (kvn_bdd_setup.cpp): the run's one
// manager and its name and partner tables, made by kvn_bdd_init (bdd.h).
//
// Exports: kvn_bdd_quit, kvn_bdd_renew_partners, bdd_extra_forget_manager.
#pragma once

struct bdd_mgr;

// Gives the set-up back: closes kvn_bdd_mgr (every vertex, in bulk), frees
// the name and partner tables with their texts and records, and leaves the
// globals null. No handle of the set-up may be used afterwards. Harmless
// without a set-up and when called twice. kvn_bdd_init calls it first when a
// set-up exists (a harness starting over) and registers it to run when the
// process ends, however it ends.
void kvn_bdd_quit();
// Replaces kvn_bdd_partners by a new empty table, freeing the old one with
// its records.
void kvn_bdd_renew_partners();
// The extra operations (bdd_extra_funcs.cpp) keep the cache tags they use
// for one manager; a closing manager makes them forget it, so that a later
// manager at the same address gets tags of its own. Called by
// bdd_close_manager.
void bdd_extra_forget_manager(bdd_mgr *mgr);
