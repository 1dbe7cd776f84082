// The runner's answer to the instance dialog.
#include <gtest/gtest.h>

#include <string>

#include "kovex_writer.h"
#include "process.h"
#include "temp_dir.h"

namespace {

using kovex_test::ProcessResult;

// Steps one character past each match rather than past its end, so overlapping matches count too:
// "aa" in "aaa" gives 2.
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class InstancesFlagTest : public ::testing::Test {
 protected:
  // Two boxes named as instances of "Chair" and one ordinary box, opened with `flags`.
  ProcessResult Open(std::vector<std::string> flags) {
    // The box scene plus two added boxes gives three boxes; the loop marks only the first two
    // elements as instances of "Chair", so the third stays an ordinary box.
    kovex_test::Scene s = kovex_test::MakeBoxScene();
    kovex_test::AddBox(s, {2, 0, 0}, {3, 1, 1});
    kovex_test::AddBox(s, {4, 0, 0}, {5, 1, 1});
    for (size_t i = 0; i < 2; ++i) {
      s.elements[i].isInstance = true;
      s.elements[i].baseName = "Chair";
    }
    const std::string path = (dir_.path() / "chairs.kovex").string();
    EXPECT_TRUE(kovex_test::WriteFile(path, kovex_test::Write(s)));
    std::vector<std::string> args{KOVEX_RUNNER, "--home", (dir_.path() / "home").string(), "--plugins", KOVEX_PLUGINS_DIR,
                                  "open", path, "--tree"};
    // The flags go after "open path --tree", so the runner reads them as options of the open
    // command.
    args.insert(args.end(), flags.begin(), flags.end());
    return kovex_test::RunProcess(args);
  }
  kovex_test::TempDir dir_;
};

TEST_F(InstancesFlagTest, AllMakesInstancesNoneAndTheDefaultDoNot) {
  const ProcessResult all = Open({"--instances", "all"});
  ASSERT_EQ(all.exitCode, 0) << all.err;
  // Each instance element shows as one "Instance \"" line in the tree, so two marked elements give
  // 2.
  EXPECT_EQ(Count(all.out, "Instance \""), 2u) << all.out;

  // The "=" spelling and the absence of the flag must both give no instances.
  for (const auto& flags : {std::vector<std::string>{"--instances=none"}, std::vector<std::string>{}}) {
    const ProcessResult r = Open(flags);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Count(r.out, "Instance \""), 0u) << r.out;
  }
}

TEST_F(InstancesFlagTest, AnUnknownChoiceIsAUsageError) {
  const ProcessResult r = Open({"--instances", "some"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("--instances takes all, objects or none"), std::string::npos) << r.err;
}

}  // namespace
