// Counted output and node listings: long formatted items written whole, the
// break string of the netlist writer (and the second writer unaffected), and
// the fanin-order and sum-of-products listings.
#include <gtest/gtest.h>

#include <string>

#include "mapping/mapping.h"
#include "mapping_test_support.h"

using maptest::Net;

namespace {

// Both writer families take formatted items of about 5000 characters, which a small fixed buffer
// would cut. The last case mixes the two families on one stream and expects the text in call
// order.
TEST(KvnOutputTest, FormattedItemsOfAnyLengthAreWrittenWhole) {
  std::string item(5000, 'n');
  EXPECT_EQ(printed([&](FILE *f) { kvn_printf_counted(f, " %s=%d", item.c_str(), 7); }), " " + item + "=7");
  EXPECT_EQ(printed([&](FILE *f) { io_print_counted(f, "<%s>", item.c_str()); }), "<" + item + ">");
  EXPECT_EQ(printed([&](FILE *f) {
              kvn_puts_counted(f, "ab");
              kvn_putc_counted(f, '\n');
              io_putc_counted(f, 'c');
              io_puts_counted(f, "de");
            }),
            "ab\ncde");
}

TEST(KvnOutputTest, BreakStringOnlyWhenSetAndOnlyForTheNetlistWriter) {
  std::string plain = printed([](FILE *f) {
    // The leading newline starts the column afresh, whatever was written before.
    kvn_puts_counted(f, "\n");
    for (int i = 0; i < 4; i++) kvn_puts_counted(f, "abcdef");
  });
  // With no break string set, 24 characters stay on one line.
  EXPECT_EQ(plain, "\nabcdefabcdefabcdefabcdef");

  std::string broken = printed([](FILE *f) {
    kvn_puts_counted(f, "\n");
    // The limit counts from here at column 0: "abcdef" reaches 6 and "ghij" reaches 10, which
    // still fits. The 'k' would be the eleventh, so the break string goes out before it.
    kvn_set_line_break("\\\n", 10);
    kvn_puts_counted(f, "abcdef");
    kvn_printf_counted(f, "%s", "ghij");  // exactly 10: no break
    kvn_putc_counted(f, 'k');             // 11: break first
    kvn_puts_counted(f, "\nlmn");         // the break resets the column
  });
  // The break string is still set while these 18 characters pass the limit of 10, which shows that
  // the second writer ignores it.
  std::string second = printed([](FILE *f) {
    io_puts_counted(f, "\n");
    for (int i = 0; i < 3; i++) io_puts_counted(f, "abcdef");
  });
  // The setting outlives the stream it was made for, so it is cleared before later tests print.
  kvn_set_line_break(nullptr, 32000);
  EXPECT_EQ(broken, "\nabcdefghij\\\nk\nlmn");
  EXPECT_EQ(second, "\nabcdefabcdefabcdef");
}

TEST(KvnOutputTest, NodeListings) {
  Net t;
  node_t *a = t.pi("a");
  node_t *b = t.pi("b");
  node_t *x_ = t.pi("x_");
  t.po(x_, "x");
  node_t *n = t.gate({a, b}, {"10", "01"}, "n");
  // A cover without cubes is constant 0, while a single cube without literals, as in the next
  // node, is constant 1.
  node_t *z = t.gate({}, {}, "z");
  node_t *one = t.gate({}, {""}, "one");
  node_t *out = t.po(n, "out");
  node_t *g = t.gate({a, x_}, {"11", "0-"}, "g");
  t.latch(t.po(g, "x_next"), x_);
  // The cubes are expected in another order than they were given: "01" comes before "10".
  EXPECT_EQ(printed([&](FILE *f) { kvn_print_node_sop(f, n); }), "n = !a*b + a*!b; \n");
  EXPECT_EQ(printed([&](FILE *f) { kvn_print_node_sop(f, z); }), "z = 0;\n");
  EXPECT_EQ(printed([&](FILE *f) { kvn_print_node_sop(f, one); }), "one = 1;\n");
  // An output node has no cover of its own to list, so its name stands on both sides.
  EXPECT_EQ(printed([&](FILE *f) { kvn_print_node_sop(f, out); }), "out = out;\n");
  // Literals print under their netlist names: x_ is the present value of x.
  EXPECT_EQ(printed([&](FILE *f) { kvn_print_node_sop(f, g); }), "g = !a + a*x; \n");

  // n has no mapping record yet, and the listing must cope with that. Unlike the sums of products,
  // it shows plain node names, hence x_ below.
  EXPECT_EQ(printed([&](FILE *f) { kvn_print_fanin_order(f, n); }), "fanin order = ab\n");
  kvn_map_record_for_input(g, 0);
  EXPECT_EQ(printed([&](FILE *f) { kvn_print_fanin_order(f, g); }), "fanin order = ax_\n");
  KVN_MAP(g)->fb_node = x_;
  EXPECT_EQ(printed([&](FILE *f) { kvn_print_fanin_order(f, g); }), "fanin order = ax_ fake feedbak at [x_]\n");
  kvn_bdd_init();
  // With fb set as well, the feedback is no longer reported as fake; fb_node still supplies the
  // name in brackets.
  KVN_MAP(g)->fb = kvn_bdd_new_var("x", 1);
  EXPECT_EQ(printed([&](FILE *f) { kvn_print_fanin_order(f, g); }), "fanin order = ax_ feedbak at [x_]\n");
  KVN_MAP(g)->fb = nullptr;
}

}  // namespace
