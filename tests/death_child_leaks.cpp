// Leak checking in the child of a death test.
//
// A death test's child ends the process through the program's fatal exit,
// which by design leaves the run's structures to the operating system; the
// child also inherits, through fork, everything the test had built before
// the statement. LeakSanitizer would count all of that as leaked in the child
// and change its exit status, so the death test would fail on the status
// and not on the behaviour it checks. The child alone is therefore left
// unchecked: the test process itself (the parent, which goes on after the
// death test) is still checked at its end, with every fixture's teardown
// run, so a fixture that forgets to free still fails.
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __lsan_is_turned_off() {
  return testing::internal::InDeathTestChild() ? 1 : 0;
}
#endif
