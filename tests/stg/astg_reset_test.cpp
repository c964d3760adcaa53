// Releasing the reader's work: a process reads again from a clean start,
// after a complete read and after a read ended half-way by an error.
#include <gtest/gtest.h>

#include "../ts/heap_count.h"
#include "astg_test_support.h"

namespace {

using astg_test::read_text;
using astg_test::reset_reader_options;

struct read_refused {
  int status;
};

[[noreturn]] void throw_status(int status) { throw read_refused{status}; }

const char *const kTwoArcs = ".inputs a\n.outputs b\n.graph\na+ b+\nb+ a+\n.marking { <b+,a+> }\n.end\n";

TEST(ReaderResetTest, ReadsAgainFromACleanStart) {
  reset_reader_options();
  read_text(kTwoArcs);
  astg_reader_reset();
  EXPECT_EQ(astg_current, nullptr);
  EXPECT_EQ(signal_table, nullptr);
  astg *stg = read_text(kTwoArcs);
  // The "ip%d" counter starts again at 1: the same names as a fresh run.
  EXPECT_NE(astg_find_place("ip1"), nullptr);
  EXPECT_NE(astg_find_place("ip2"), nullptr);
  EXPECT_EQ(lsLength(stg->signals), 2);
  astg_reader_reset();
}

TEST(ReaderResetTest, CopesWithAReadEndedByAnError) {
  reset_reader_options();
  util_exit_hook = throw_status;
  int status = -1;
  try {
    // The net with a guard is built when the missing marking ends the
    // read; below, a duplicate declaration has replaced its entry in the
    // name table when the error ends it.
    read_text(".inputs a b\n.outputs x\n.graph\np a+ ? b\na+ x+\n.end\n");
  } catch (const read_refused &end) {
    status = end.status;
  }
  EXPECT_EQ(status, 1);
  status = -1;
  try {
    read_text(".inputs a a\n.end\n");
  } catch (const read_refused &end) {
    status = end.status;
  }
  util_exit_hook = nullptr;
  EXPECT_EQ(status, 1);
  astg_reader_reset();
  astg *stg = read_text(kTwoArcs);
  EXPECT_EQ(lsLength(stg->net->trans), 2);
  astg_reader_reset();
}

// Two reads in a row, the first record freed while the second is current,
// then the reader reset: the bytes in use on the heap afterwards.
long long reset_heap_after_two_reads(bool *second_intact) {
  astg *first = read_text(kTwoArcs);
  // read_text would free the first record: the second read goes round it.
  std::string copy = kTwoArcs;
  FILE *stream = fmemopen(copy.data(), copy.size(), "r");
  astg *second = kvn_read_astg(stream);
  std::fclose(stream);
  astg_free(first);
  // The name table is the second read's: "a" still finds its signal.
  astg_symbol *symbol = nullptr;
  lsGeneric signal_a = nullptr;
  lsFirstItem(second->signals, &signal_a, LS_NH);
  *second_intact = astg_current == second && signal_table_lookup("a", &symbol) && symbol->object == signal_a;
  astg_reader_reset();
  return heap_bytes_in_use();
}

TEST(ReaderResetTest, FreeingAnEarlierRecordLeavesTheCurrentReadAlone) {
  if (!heap_count_exact) GTEST_SKIP() << "the heap is counted exactly under AddressSanitizer only";
  reset_reader_options();
  astg_reader_reset();
  bool intact = false;
  reset_heap_after_two_reads(&intact);  // what the reader keeps once made
  const long long second = reset_heap_after_two_reads(&intact);
  EXPECT_EQ(reset_heap_after_two_reads(&intact), second);  // a leak adds to every round
  EXPECT_TRUE(intact);
}

}  // namespace
