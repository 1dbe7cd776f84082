// The runner as a person or a script uses it: a separate process on the built plug-ins folder.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "host_fixture.h"
#include "process.h"

namespace {

namespace fs = std::filesystem;
using kovex_test::ProcessResult;
using kovex_test::TempDir;

// getline drops each '\n' and gives no empty last line for a trailing one: "a\nb\n" gives {"a",
// "b"}.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Only lines starting with "!" are kept, so the banner can be compared while any other output on
// stdout is ignored.
std::vector<std::string> BannerLines(const std::string& out) {
  std::vector<std::string> banner;
  for (const std::string& line : Lines(out))
    if (line.starts_with("!")) banner.push_back(line);
  return banner;
}

class RunnerTest : public ::testing::Test {
 protected:
  // Each run gets "--home" on this test's temp folder, so anything the runner writes there stays
  // inside the test; `env` goes to the child process unchanged.
  ProcessResult Run(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
    args.insert(args.begin(), {KOVEX_RUNNER, "--home", home_.path().string()});
    return kovex_test::RunProcess(args, env);
  }
  TempDir home_;
};

// Only checks that each word appears somewhere in the help text, not where or how often.
TEST_F(RunnerTest, HelpDocumentsEveryCommandAndFlag) {
  const ProcessResult r = Run({"--help"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  for (const char* word : {"start", "plugins", "--home", "--plugins", "--quiet", "--answer", "--file", "--key",
                           "--help", "HEADLESS_HOST_HOME", "Ctrl-C", "Exit status"})
    EXPECT_NE(r.out.find(word), std::string::npos) << word;
}

TEST_F(RunnerTest, UsageErrorsExitTwoAndSayWhy) {
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{}, "no command"},
      {{"fly"}, "unknown command 'fly'"},
      {{"--frobnicate", "start"}, "unknown option '--frobnicate'"},
      {{"start", "--answer", "maybe"}, "--answer takes"},
      {{"start", "--key"}, "--key needs a value"},
      {{"start", "extra"}, "start takes no arguments"},
  };
  // Each case is a separate process; exit status 2 marks a usage error, and the reason must appear
  // on stderr.
  for (const auto& c : cases) {
    const ProcessResult r = Run(c.args);
    EXPECT_EQ(r.exitCode, 2) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

TEST_F(RunnerTest, StartPrintsTheModulesBannerAndExitsZero) {
  const ProcessResult r = Run({"start"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The banner must be exactly these seven "!" lines in this order; the lines after the first five
  // are the menu lines, as the later tests' count of 7 relies on.
  EXPECT_EQ(BannerLines(r.out), (std::vector<std::string>{
                                    "! =====================================",
                                    "! Kovex importer for Cinema4D v2.61",
                                    "!",
                                    "! Initial build 2024 by https://www.kovex.net",
                                    "! =====================================",
                                    "! Kovex use enhanced menus",
                                    "! -------------------------------------",
                                }));

  // "--quiet" must silence stdout completely, not only the banner.
  const ProcessResult quiet = Run({"--quiet", "start"});
  EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
  EXPECT_EQ(quiet.out, "");
}

TEST_F(RunnerTest, PluginsListsTheModuleWithItsIdentityAndWhatItRegistered) {
  const ProcessResult r = Run({"--quiet", "plugins"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "module KOVEX_import_r25  started  net.kovex.importer needs cinema.framework, "
                      "core.framework, crypt.framework");
  // A line counts when it starts with the kind, holds the id as a word of its own and ends with
  // the module's name, so "1027288" cannot match inside a longer number.
  const auto listed = [&](const std::string& kind, const std::string& id) {
    for (const std::string& line : lines)
      if (line.starts_with(kind + " ") && line.find(" " + id + " ") != std::string::npos &&
          line.ends_with(" KOVEX_import_r25"))
        return true;
    return false;
  };
  EXPECT_TRUE(listed("command", "1027288")) << r.out;
  EXPECT_TRUE(listed("tag", "1027290")) << r.out;
}

TEST_F(RunnerTest, MenusShowsTheProductSubmenuAfterThePluginList) {
  const ProcessResult r = Run({"--quiet", "menus"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string expected =
      "menu IDS_EDITOR_PIPELINE\n"
      "  IDM_PLUGINS\n"
      "  menu Kovex\n"
      "    icon 1051411\n"
      "    PLUGIN_CMD_1027288\n"
      "    ----\n"
      "    PLUGIN_CMD_1027293\n"
      "    PLUGIN_CMD_1027292\n"
      "    ----\n"
      "    PLUGIN_CMD_1028635\n"
      "  ----\n";
  // A substring check, so menus listed before or after this block do not fail the test.
  EXPECT_NE(r.out.find(expected), std::string::npos) << r.out;
}

// Beside the real module: libraries that cannot be modules are named on stderr and skipped.
TEST_F(RunnerTest, LibrariesThatAreNoModulesAreSkippedBesideTheRealOne) {
  // A fresh plug-ins folder: a symlink to the real module, a "Bogus" folder whose .so holds no
  // ELF, and, where one can be found, a copy of the system zlib.
  TempDir plugins;
  fs::create_directory_symlink(fs::path(KOVEX_PLUGINS_DIR) / "KOVEX_import_r25",
                               plugins.path() / "KOVEX_import_r25");
  fs::create_directory(plugins.path() / "Bogus");
  std::ofstream(plugins.path() / "Bogus" / "Bogus.so", std::ios::binary) << "garbage bytes, no ELF";
  bool haveForeignLibrary = false;
  // zlib's path differs between distributions; the error_code overload makes copy_file return
  // false instead of throwing, and without a copy the zlib checks are skipped.
  for (const char* lib : {"/lib/x86_64-linux-gnu/libz.so.1", "/usr/lib/x86_64-linux-gnu/libz.so.1"}) {
    std::error_code ec;
    if (fs::copy_file(lib, plugins.path() / "zlib.so", ec)) {
      haveForeignLibrary = true;
      break;
    }
  }

  const ProcessResult r = Run({"--plugins", plugins.path().string(), "start"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("Bogus: cannot load"), std::string::npos) << r.err;
  if (haveForeignLibrary) {
    EXPECT_NE(r.err.find("zlib: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("has no c4d_main"), std::string::npos) << r.err;
  }
  // The real module still starts beside the bad libraries.
  EXPECT_EQ(BannerLines(r.out).size(), 7u) << r.out;  // the banner and the menu lines
}

TEST_F(RunnerTest, StartFailsWithoutAnyModule) {
  TempDir plugins;
  const ProcessResult empty = Run({"--plugins", plugins.path().string(), "start"});
  EXPECT_EQ(empty.exitCode, 1);
  EXPECT_NE(empty.err.find("no module to start"), std::string::npos) << empty.err;

  // A folder that does not exist fails with a different message from an empty one, though with the
  // same exit status.
  const ProcessResult missing = Run({"--plugins", (plugins.path() / "gone").string(), "start"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("cannot read the plug-ins folder"), std::string::npos) << missing.err;
}

TEST_F(RunnerTest, ACorruptPreferencesFileDoesNotStopTheStart) {
  fs::create_directories(home_.path() / "prefs");
  std::ofstream(home_.path() / "prefs" / "world_containers.json") << "{ not json";
  const ProcessResult r = Run({"start"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The unreadable file is reported on stderr, yet the start goes on and prints the full banner.
  EXPECT_NE(r.err, "");  // said on stderr
  EXPECT_EQ(BannerLines(r.out).size(), 7u) << r.out;  // the banner and the menu lines
}

// Without --home or HEADLESS_HOST_HOME the run gets a fresh temp home and leaves nothing.
TEST_F(RunnerTest, ATempHomeIsRemovedAtExit) {
  TempDir tmp;
  // RunProcess is called directly rather than through Run, so no "--home" is passed; the empty
  // HEADLESS_HOST_HOME and TMPDIR on `tmp` make the runner's temp home land where the test can
  // check that it is gone.
  const ProcessResult r = kovex_test::RunProcess({KOVEX_RUNNER, "start"},
                                                 {"TMPDIR=" + tmp.path().string(), "HEADLESS_HOST_HOME="});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(fs::is_empty(tmp.path()));
}

}  // namespace
