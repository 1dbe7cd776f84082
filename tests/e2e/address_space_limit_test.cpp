// The runner under an address-space limit (RLIMIT_AS), as a machine whose memory truly runs
// out: a first import and an update that need a little more than the limit end with exit 1
// and a message that memory ran out, never an abort; the update leaves the document as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kovex_writer.h"
#include "process.h"
#include "update_support.h"

namespace {

using kovex_test::ProcessResult;
using update_test::UpdateTest;

#if defined(__SANITIZE_ADDRESS__) || defined(__has_feature)
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// What the runner prints when memory ran out: the import's box, or the host's or its own line.
bool SaysOutOfMemory(const std::string& err) {
  return err.find("Not enough memory") != std::string::npos || err.find("not enough memory") != std::string::npos ||
         err.find("out of memory") != std::string::npos;
}

class AddressSpaceLimitTest : public UpdateTest {
 protected:
  // The runner with `args` under a limit of `kib` KiB of address space.
  ProcessResult RunLimited(long kib, std::vector<std::string> args) {
    args.insert(args.begin(), {"/bin/sh", "-c", "ulimit -v \"$0\" && exec \"$@\"", std::to_string(kib), KOVEX_RUNNER,
                               "--home", PathOf("home"), "--plugins", KOVEX_PLUGINS_DIR});
    return kovex_test::RunProcess(args);
  }

  // The least limit, to within 8 MiB, under which the runner succeeds with `args`.
  long Needed(const std::vector<std::string>& args) {
    long low = 64 * 1024, high = 1024 * 1024;  // KiB: fails at 64 MiB, succeeds at 1 GiB
    EXPECT_EQ(RunLimited(high, args).exitCode, 0);
    while (high - low > 8 * 1024) {
      const long middle = low + (high - low) / 2;
      (RunLimited(middle, args).exitCode == 0 ? high : low) = middle;
    }
    return high;
  }

  // Below what the run needs, by a little and by more: each ends cleanly, out of memory, and
  // `check` looks at what it left.
  void ExpectCleanEndsBelow(long needed, const std::vector<std::string>& args, const std::function<void()>& check) {
    for (const long kib : {needed - 8 * 1024, needed - 32 * 1024, needed * 3 / 4}) {
      SCOPED_TRACE(testing::Message() << "limit " << kib << " KiB of " << needed);
      const ProcessResult r = RunLimited(kib, args);
      EXPECT_EQ(r.exitCode, 1) << r.err;  // -1: a signal ended it
      EXPECT_EQ(r.err.find("terminate called"), std::string::npos) << r.err;
      EXPECT_TRUE(SaysOutOfMemory(r.err)) << r.err;
      check();
    }
  }
};

TEST_F(AddressSpaceLimitTest, AFirstImportAndAnUpdateThatRunOutEndCleanly) {
  if (kSanitized) GTEST_SKIP() << "the sanitizer reserves its shadow memory as address space";
  // Twenty thousand elements: most of what an import needs is its own, not the program's.
  const std::string file = WriteScene(kovex_test::MakeGridScene(20000, 4), "mid.kovex");

  const std::vector<std::string> import = {"open", file, "--save", PathOf("first.json")};
  const long importNeeds = Needed(import);
  ExpectCleanEndsBelow(importNeeds, import, [] {});

  // The update grows the import tenfold, so that building it, not reading the document, needs
  // the most.
  const update_test::json doc = Import(WriteScene(kovex_test::MakeGridScene(2000, 4), "small.kovex"), {});
  Write(doc, "earlier.json");
  const std::string before = update_test::AsSaved(*this, doc);
  const std::vector<std::string> update = {"command", "1027288", "--doc", PathOf("earlier.json"), "--file", file,
                                           "--click", std::to_string(update_test::kModeUpdate), "--select",
                                           std::to_string(update_test::kTargets) + "=0", "--save", PathOf("after.json")};
  const long updateNeeds = Needed(update);
  ExpectCleanEndsBelow(updateNeeds, update, [&] {
    const std::string after = update_test::Bytes(PathOf("after.json"));
    // Saved as it was, or not saved at all where the save itself had no memory.
    if (!after.empty()) EXPECT_EQ(after, before) << "the failed update changed the document";
    std::remove(PathOf("after.json").c_str());
  });
}

}  // namespace
