// The update check through the runner and the real module.
#include <gtest/gtest.h>

#include <string>

#include "kovex_writer.h"
#include "process.h"
#include "temp_dir.h"
#include "update_server.h"

namespace {

// Set before any test of this program runs, and inherited by every runner it starts: no
// update check reaches the maker's server.
const bool kOffline = (kovex_test::KeepUpdateCheckOffline(), true);

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(UpdateCheckRunner, AnImportOfAnUnknownFormatVersionChecksForUpdates) {
  kovex_test::UpdateServer server;
  ASSERT_TRUE(server.Start()) << server.error();
  server.Serve("/v.ini", "version=2.61\n");
  kovex_test::TempDir dir;
  kovex_test::Scene newer = kovex_test::MakeBoxScene();
  newer.header.version = 20600;
  const std::string file = (dir.path() / "newer.kovex").string();
  ASSERT_TRUE(kovex_test::WriteFile(file, kovex_test::Write(newer)));

  const kovex_test::ProcessResult r = kovex_test::RunProcess(
      {KOVEX_RUNNER, "--home", (dir.path() / "home").string(), "--plugins", KOVEX_PLUGINS_DIR, "open", file},
      {"KOVEX_UPDATE_URL=" + server.Url("/v.ini"), "KOVEX_UPDATE_CA_FILE=" + server.CaFile()});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_TRUE(Contains(r.out, "Network Version: You already have the newest version\n")) << r.out;
  EXPECT_TRUE(Contains(r.err, "No newer version of the importer is available.")) << r.err;
  EXPECT_TRUE(Contains(server.RequestLog(), "GET /v.ini\n"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "home" / "prefs" / "KOVEX_importer_for_C4D_version.ini"));
}

}  // namespace
