/*
 * Checks the module's start-up path on a headless host. RunRegistrations is driven with a table of
 * fake registration functions that log into a shared vector, and the console output is compared
 * with the banner or with a single failure line. PluginMessage is checked for the one query it
 * answers and for refusing other ids without writing to their data. A second fixture loads the
 * real module resources, checks the banner that PluginStart prints, and checks that each IDS_
 * symbol in the symbols header resolves to a non-empty string.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <cstdio>
#include <string>
#include <vector>

#include "KOVEX_import_c4d_Main.h"
#include "host/headless.h"
#include "host/resource.h"
#include "host_fixture.h"

namespace {

using Lines = std::vector<std::string>;

// Expected console output of a successful start, compared line for line, so any change to the
// printed banner must be mirrored here.
const Lines kBanner = {
    "! =====================================",
    "! Kovex importer for Cinema4D v2.61",
    "!",
    "! Initial build 2024 by https://www.kovex.net",
    "! =====================================",
};

// Fake registrations: each records that it ran, the third one can be made to fail.
std::vector<std::string> g_registered;
bool g_failSortTag = false;

Bool RegisterFakeKovexTag() { g_registered.push_back("KovexTag"); return true; }
Bool RegisterFakeNewNullTag() { g_registered.push_back("NewNullTag"); return true; }
// When the switch is set, it returns false before logging, so the log shows exactly which steps
// ran before the stop.
Bool RegisterFakeSortTag() {
  if (g_failSortTag) return false;
  g_registered.push_back("SortTag");
  return true;
}
Bool RegisterFakeUpdateTag() { g_registered.push_back("UpdateTag"); return true; }

// The table order is the call order the tests expect; the failure test relies on SortTag being
// third.
const RegistrationStep kFakeSteps[] = {
    {RegisterFakeKovexTag, "KovexTag"},
    {RegisterFakeNewNullTag, "NewNullTag"},
    {RegisterFakeSortTag, "SortTag"},
    {RegisterFakeUpdateTag, "UpdateTag"},
};

class ModuleStart : public ::testing::Test {
 protected:
  // These are globals shared by every test in this file, so they are reset before each test to
  // keep one test's failure switch from leaking into the next.
  void SetUp() override {
    g_registered.clear();
    g_failSortTag = false;
  }
  headless::Host host;
};

TEST_F(ModuleStart, FullStartPrintsExactlyTheBanner) {
  EXPECT_TRUE(RunRegistrations(kFakeSteps, std::size(kFakeSteps)));
  EXPECT_EQ(g_registered, (Lines{"KovexTag", "NewNullTag", "SortTag", "UpdateTag"}));
  EXPECT_EQ(host.transcript().ConsoleLines(), kBanner);
}

// With the third step failing, the run returns false and prints only the failure line, with no
// banner. Only the first two names are logged, so earlier registrations are not undone and the
// fourth step is never called.
TEST_F(ModuleStart, FailedThirdRegistrationPrintsOnlyItsLineAndStops) {
  g_failSortTag = true;
  EXPECT_FALSE(RunRegistrations(kFakeSteps, std::size(kFakeSteps)));
  EXPECT_EQ(host.transcript().ConsoleLines(), (Lines{"Kovex failed to register 'SortTag'"}));
  EXPECT_EQ(g_registered, (Lines{"KovexTag", "NewNullTag"}));  // nothing undone, nothing after
}

TEST_F(ModuleStart, PluginMessageAnswersThePriorityQuery) {
  Int32 priority = 0;
  EXPECT_TRUE(PluginMessage(0, &priority));
  EXPECT_EQ(priority, 10100);
}

TEST_F(ModuleStart, UnknownPluginMessageIsRefusedAndTouchesNothing) {
  // The ids lie both near and far from 0 and include a negative one. Each must return false and
  // leave the 1234 sentinel untouched.
  for (Int32 id : {2, 5, 7, 1027288, 1027290, -1}) {
    Int32 data = 1234;
    EXPECT_FALSE(PluginMessage(id, &data)) << id;
    EXPECT_EQ(data, 1234) << id;
  }
  // The transcript must hold no entry at all, not merely no console line.
  EXPECT_TRUE(host.transcript().Entries().empty());
}

class ModuleResources : public kovex_test::HostFixture {};

// PluginStart with the module's real table, after the host loaded the resources.
TEST_F(ModuleResources, PluginStartPrintsFiveBannerLines) {
  ASSERT_TRUE(LoadKovexModule());
  ASSERT_TRUE(PluginStart());
  const Lines lines = transcript().ConsoleLines();
  ASSERT_EQ(lines.size(), 5u);
  // rfind at position 0 only tests for a prefix, so each line must start with '!'.
  for (const std::string& line : lines) EXPECT_EQ(line.rfind("!", 0), 0u) << line;
  EXPECT_EQ(lines, kBanner);
}

// The resource message loads the string table; every id of the symbols header has a text.
TEST_F(ModuleResources, EveryStringIdHasAText) {
  ASSERT_TRUE(LoadKovexModule());
  std::ifstream symbols(KOVEX_SOURCE_DIR "/res/c4d_symbols.h");
  ASSERT_TRUE(symbols.is_open());
  int checked = 0;
  for (std::string line; std::getline(symbols, line);) {
    char name[64] = {};
    int id = 0;
    // Only lines shaped like 'IDS_NAME = number,' are counted, and any other line is skipped. The
    // %60 width keeps the name inside the 64-byte buffer. For example, '  IDS_FOO = 42,' yields
    // the name FOO and the id 42.
    if (std::sscanf(line.c_str(), " IDS_%60[A-Z0-9_] = %d,", name, &id) != 2) continue;
    EXPECT_FALSE(GeLoadString(id).IsEmpty()) << "IDS_" << name;
    ++checked;
  }
  // Guards against the pattern matching nothing, which would let the loop pass without checking
  // anything.
  EXPECT_GT(checked, 0);
  EXPECT_EQ(GeLoadString(16001).ToUtf8(), "Import ArchiCAD KOVEX file...");
  EXPECT_TRUE(GeLoadString(13006).IsEmpty());  // inside a range but never a string
}

}  // namespace
