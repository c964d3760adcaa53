// Process entry: hands the unchanged command line to the chosen personality.
//
// The C library's allocator is told to keep the memory freed to it: left
// to itself it gives large blocks back to the system when they are freed
// and asks for them again when the next table of that size is made, and
// every page it asks for again costs a page fault on first touch.
#include <malloc.h>

#include "shell/app.h"

int main(int argc, char **argv) {
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_TOP_PAD, 8 << 20);
  kvn_dispatch(argc, argv);
}
