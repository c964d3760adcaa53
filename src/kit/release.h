// Releases at the end of the process: what a module holds for the whole run
// is freed when the process ends, whichever way it ends (util_exit, after
// its hook, or a return from main).
//
// Exports: util_release_at_exit.
#pragma once

// Registers `release` to run once when the process ends: the newest
// registration first; registering a function already waiting does nothing.
// util_exit runs the waiting releases after its hook (so never in a harness
// that goes on) and before std::exit. A release should not end the process;
// one that does so through util_exit still leaves each other release to run
// once.
void util_release_at_exit(void (*release)());
