// The choice of personality from the invocation name and selecting options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/app.h"

namespace {

// The words are taken by value because argv needs writable characters; the pointers stay valid
// until this function returns. The count leaves out the closing null pointer.
kvn_personality choose(std::vector<std::string> words) {
  std::vector<char *> argv;
  for (auto &w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  return kvn_choose_personality(static_cast<int>(words.size()), argv.data());
}

// Directories and letter case do not matter. A selector must match whole, so -plot_netx changes
// nothing, and repeating the same selector is accepted.
TEST(PersonalityTest, InitialOfTheBaseNameDecides) {
  struct Case {
    std::vector<std::string> argv;
    kvn_personality expected;
  } cases[] = {
      {{"kolvane"}, kvn_personality::kolvane},
      {{"/usr/local/bin/Kolvane", "-plot_net", "f.g"}, kvn_personality::plot_net},
      {{"./K", "-emit_ts"}, kvn_personality::emit_ts},
      {{"kolvane", "-gate_ts"}, kvn_personality::gate_ts},
      {{"kolvane", "-plot_netx"}, kvn_personality::kolvane},
      {{"Plot", "-plot_net"}, kvn_personality::plot_net},
      {{"/a/b/emit_ts"}, kvn_personality::emit_ts},
      {{"gate_ts", "-gate_ts", "-gate_ts"}, kvn_personality::gate_ts},
  };
  for (auto &c : cases) EXPECT_EQ(choose(c.argv), c.expected) << c.argv[0];
}

TEST(PersonalityTest, RefusesTwoSelectorsAnIncompatibleOneAndUnknownNames) {
  const char *two = "^\\*\\*\\* FATAL ERROR:  Only one option can be specified from -plot_net, -emit_ts and -gate_ts\n$";
  EXPECT_EXIT(choose({"kolvane", "-emit_ts", "-gate_ts"}), testing::ExitedWithCode(1), two);
  // The name zz is unknown as well, so this shows that two selectors are reported before the name
  // is judged.
  EXPECT_EXIT(choose({"zz", "-plot_net", "-gate_ts"}), testing::ExitedWithCode(1), two);
  EXPECT_EXIT(choose({"plot_net", "-emit_ts"}), testing::ExitedWithCode(1),
              "^\\*\\*\\* FATAL ERROR: Incompatible option -emit_ts\n$");
  // This pattern has no end anchor, so further text may follow the line.
  EXPECT_EXIT(choose({"/x/zz"}), testing::ExitedWithCode(1), "^\\*\\*\\* FATAL ERROR: Unknown program name <zz>\n");
}

}  // namespace
