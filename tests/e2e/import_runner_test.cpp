// Imports through the runner and the real module, as a person or a script would.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "kovex_writer.h"
#include "process.h"
#include "temp_dir.h"

namespace {

using kovex_test::ProcessResult;

const std::string kLine = "=====================================";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class ImportRunnerTest : public ::testing::Test {
 protected:
  ProcessResult Run(std::vector<std::string> args) {
    args.insert(args.begin(), {KOVEX_RUNNER, "--home", (dir_.path() / "home").string(), "--plugins", KOVEX_PLUGINS_DIR});
    return kovex_test::RunProcess(args);
  }
  std::string Write(const kovex_test::Scene& scene, const std::string& name = "box.kovex") {
    const std::string path = (dir_.path() / name).string();
    EXPECT_TRUE(kovex_test::WriteFile(path, kovex_test::Write(scene)));
    return path;
  }
  kovex_test::TempDir dir_;
};

TEST_F(ImportRunnerTest, MenuCommandPrintsItsBannerBeforeTheFileDialog) {
  const ProcessResult r = Run({"command", "1027288"});  // no --file: the dialog is cancelled
  EXPECT_EQ(r.exitCode, 1) << r.err;
  std::vector<std::string> afterStart;
  for (const std::string& line : Lines(r.out))
    if (!line.starts_with("!")) afterStart.push_back(line);
  // The controller builds the light mapping tables with itself, so their banner follows.
  const std::string dashes(43, '-');
  EXPECT_EQ(afterStart, (std::vector<std::string>{kLine, "File Opened from Plugins Menu", kLine, dashes,
                                                  "       Xml Mapper", dashes, ""}));
  EXPECT_TRUE(Contains(r.err, "Import cancelled.")) << r.err;
}

TEST_F(ImportRunnerTest, MenuCommandImportsTheChosenFile) {
  const std::string out = (dir_.path() / "out.json").string();
  const ProcessResult r = Run({"command", "1027288", "--file", Write(kovex_test::MakeBoxScene()), "--tree", "--save", out});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(Contains(r.out, "Total Run Time:         ")) << r.out;
  EXPECT_TRUE(Contains(r.out, "Null \"box\" tags 1027290")) << r.out;
  std::ifstream in(out);
  const auto doc = nlohmann::json::parse(in);
  ASSERT_EQ(doc["objects"].size(), 1u);
  EXPECT_EQ(doc["objects"][0]["name"], "box");
  EXPECT_EQ(doc["objects"][0]["tags"][0]["type"], 1027290);
}

TEST_F(ImportRunnerTest, OpenGoesThroughTheSceneLoader) {
  const ProcessResult r = Run({"open", Write(kovex_test::MakeBoxScene()), "--tree"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto lines = Lines(r.out);
  EXPECT_TRUE(Contains(r.out, "File Opened from File Menu: ")) << r.out;
  EXPECT_TRUE(Contains(r.out, "Not Found BaseContainer: Direct Loader"));
  // The tree ends with the box's polygon object below the root null.
  EXPECT_TRUE(Contains(r.out, "Null \"box\" tags 1027290\n")) << r.out;
  EXPECT_TRUE(lines.back().find("Polygon ") != std::string::npos && lines.back().find(" points 8 polygons 6") != std::string::npos)
      << r.out;
}

TEST_F(ImportRunnerTest, FailuresShowTheirTextAndExitOne) {
  kovex_test::Scene noUvws = kovex_test::MakeBoxScene();
  noUvws.uvws.clear();
  kovex_test::Scene newer = kovex_test::MakeBoxScene();
  newer.header.version = 20600;
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"open", Write(kovex_test::MakeBoxScene()), "--cancel"}, "Import cancelled."},
      {{"open", Write(noUvws, "no-uvw.kovex")}, "texture coordinates"},
      {{"open", Write(newer, "newer.kovex")}, "format version"},
      {{"open", Write(kovex_test::MakeBoxScene(), "box.bin")}, "no scene loader accepts"},
      {{"open", (dir_.path() / "missing.kovex").string()}, "cannot open"},
  };
  for (const auto& c : cases) {
    const ProcessResult r = Run(c.args);
    EXPECT_EQ(r.exitCode, 1) << c.args[1] << "\n" << r.err;
    EXPECT_TRUE(Contains(r.err, c.says)) << c.args[1] << "\n" << r.err;
    EXPECT_FALSE(Contains(r.out, "Total Run Time:")) << c.args[1];
  }
}

// A dialog flag for a gadget the dialog does not have or that is disabled, or with a value the
// gadget cannot take: the dialog is cancelled, nothing is saved, and the line names the flag. A
// flag that comes after its dialog closed, or for a dialog that never opens, takes no effect: the
// import has run without it, but nothing is saved either.
TEST_F(ImportRunnerTest, MisusedDialogFlagsAreUsageErrors) {
  const std::string box = Write(kovex_test::MakeBoxScene()), out = (dir_.path() / "out.json").string();
  const struct {
    std::vector<std::string> args;
    std::string says;
    bool imported = false;
  } cases[] = {
      {{"open", box, "--set", "99999=1"}, "open: --set 99999=1: dialog 11000: no gadget 99999"},
      {{"open", box, "--set", "12405=abc"}, "open: --set 12405=abc: dialog 11000: gadget 12405 (number) cannot take \"abc\""},
      {{"open", box, "--set", "12405=nan"}, "open: --set 12405=nan: dialog 11000: gadget 12405 (number) cannot take \"nan\""},
      {{"open", box, "--click", "424242"}, "open: --click 424242: dialog 11000: no gadget 424242"},
      {{"open", box, "--set", "12105=0", "--choose", "12107=9"}, "open: --choose 12107=9: dialog 11000: gadget 12107 (combo) has no entry \"9\""},
      {{"command", "1027288", "--file", box, "--set", "IDC_NONE=1"}, "command: --set IDC_NONE=1: dialog 11000: no gadget symbol IDC_NONE"},
      // A custom unit gives the scale: the scale field is disabled.
      {{"open", box, "--click", "12407", "--set", "12405=2"}, "open: --set 12405=2: dialog 11000: gadget 12405 is disabled"},
      {{"open", box, "--ok", "--set", "12405=2"}, "open: --set 12405=2: dialog 11000: closed before it", true},
      // The box has no instances: no instance dialog opens.
      {{"open", box, "--next-dialog", "--choose", "20004=1"}, "open: --choose 20004=1: no dialog opened for it", true},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--save", out, "--tree"});
    const ProcessResult r = Run(args);
    EXPECT_EQ(r.exitCode, 2) << c.says << "\n" << r.err;
    EXPECT_TRUE(Contains(r.err, "headless-host: " + c.says + " (see --help)\n")) << r.err;
    EXPECT_EQ(Contains(r.out, "Total Run Time:"), c.imported) << c.says;
    EXPECT_FALSE(Contains(r.out, "Null \"box\"")) << c.says;
    EXPECT_FALSE(std::filesystem::exists(out)) << c.says;
  }
}

// The scene loader's import into a new document leaves the earlier document active; --save and
// --tree take the document the import built.
TEST_F(ImportRunnerTest, OpenIntoANewDocumentShowsAndSavesThatDocument) {
  const std::string out = (dir_.path() / "out.json").string();
  const ProcessResult r = Run({"open", Write(kovex_test::MakeBoxScene()), "--click", "11304", "--tree", "--save", out});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(Contains(r.out, "Null \"box\" tags 1027290\n")) << r.out;
  std::ifstream in(out);
  const auto doc = nlohmann::json::parse(in);
  EXPECT_EQ(doc["name"], "box");
  ASSERT_EQ(doc["objects"].size(), 1u);
  EXPECT_EQ(doc["objects"][0]["name"], "box");
}

TEST_F(ImportRunnerTest, TheExampleHouseImports) {
  const ProcessResult r = Run({"open", std::string(KOVEX_SOURCE_DIR) + "/examples/house.kovex", "--tree"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(Contains(r.out, "Binary file version: 2.50"));
  EXPECT_TRUE(Contains(r.out, "Loader: Camera cnt:               3"));
  EXPECT_TRUE(Contains(r.out, "Null \"house\" tags 1027290"));
}

}  // namespace
