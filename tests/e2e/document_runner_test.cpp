// A document saved by the runner is opened again by a later run, as a script chaining
// commands over saved documents would.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>
#include <utility>

#include <nlohmann/json.hpp>

#include "kovex_writer.h"
#include "process.h"
#include "temp_dir.h"

namespace {

using kovex_test::ProcessResult;

class DocumentRunnerTest : public ::testing::Test {
 protected:
  // Prepends the runner, a shared home inside dir_, and the plugins directory, so both runs of a
  // test use one home.
  ProcessResult Run(std::vector<std::string> args) {
    args.insert(args.begin(), {KOVEX_RUNNER, "--home", (dir_.path() / "home").string(), "--plugins", KOVEX_PLUGINS_DIR});
    return kovex_test::RunProcess(args);
  }
  std::string PathOf(const std::string& name) const { return (dir_.path() / name).string(); }
  kovex_test::TempDir dir_;
};

// Returns a discarded value instead of throwing when the file is missing or malformed.
nlohmann::json ReadJson(const std::string& path) {
  std::ifstream in(path);
  return nlohmann::json::parse(in, nullptr, false);
}

// The first object of that type anywhere in the tree, or null.
const nlohmann::json* FindObject(const nlohmann::json& list, int type) {
  for (const auto& op : list) {
    if (op["type"] == type) return &op;
    if (const auto* below = FindObject(op["children"], type)) return below;
  }
  return nullptr;
}

TEST_F(DocumentRunnerTest, SavedImportKeepsItsGeometryThroughASecondRun) {
  const std::string box = PathOf("box.kovex"), first = PathOf("first.json"), second = PathOf("second.json");
  ASSERT_TRUE(kovex_test::WriteFile(box, kovex_test::Write(kovex_test::MakeBoxScene())));
  const ProcessResult open = Run({"open", box, "--save", first});
  ASSERT_EQ(open.exitCode, 0) << open.err;
  const nlohmann::json saved = ReadJson(first);
  // Type 5100 is the type id used for polygon objects.
  const nlohmann::json* poly = FindObject(saved["objects"], 5100);
  ASSERT_NE(poly, nullptr) << saved.dump(1);

  // Reopens the first save and runs command 1027292 with that polygon object selected by name,
  // then saves again.
  const ProcessResult command = Run({"command", "1027292", "--doc", first, "--select-object",
                                     (*poly)["name"].get<std::string>(), "--save", second});
  ASSERT_EQ(command.exitCode, 0) << command.err;
  const nlohmann::json again = ReadJson(second);
  const nlohmann::json* kept = FindObject(again["objects"], 5100);
  ASSERT_NE(kept, nullptr) << again.dump(1);
  EXPECT_EQ((*kept)["name"], (*poly)["name"]);
  // The box scene's polygon object has 8 points, and the command must keep all of them.
  EXPECT_EQ((*kept)["pointCount"], 8);
  EXPECT_EQ((*kept)["points"], (*poly)["points"]);
  EXPECT_EQ((*kept)["polygons"], (*poly)["polygons"]);
  // Keys may move when the command removes objects; the tags' own content may not.
  ASSERT_EQ((*kept)["tags"].size(), (*poly)["tags"].size());
  // Tags are compared by position, so the command must keep their order.
  for (size_t i = 0; i < (*poly)["tags"].size(); ++i) {
    const auto& was = (*poly)["tags"][i];
    const auto& now = (*kept)["tags"][i];
    EXPECT_EQ(now["type"], was["type"]);
    // A null default makes a key missing on both sides compare equal.
    EXPECT_EQ(now.value("uvw", nlohmann::json()), was.value("uvw", nlohmann::json()));
    EXPECT_EQ(now.value("brokenEdges", nlohmann::json()), was.value("brokenEdges", nlohmann::json()));
  }
}

// Phong edges are broken before the optimise merges points within the tolerance; the edges
// must follow the merge, not name point pairs that no polygon joins any more.
TEST_F(DocumentRunnerTest, BrokenPhongEdgesStayEdgesOfTheirObjectThroughAToleranceWeld) {
  const std::string saved = PathOf("house.json");
  const ProcessResult open = Run({"open", std::string(KOVEX_SOURCE_DIR) + "/examples/house.kovex",
                                  "--set", "12504=1", "--set", "12505=1", "--save", saved});
  ASSERT_EQ(open.exitCode, 0) << open.err;
  size_t broken = 0;
  std::function<void(const nlohmann::json&)> check = [&](const nlohmann::json& list) {
    for (const auto& op : list) {
      std::set<std::pair<int, int>> edges;
      const auto& polys = op.value("polygons", nlohmann::json::array());
      // Each polygon is four indices; equal third and fourth corners mark a triangle. For example,
      // {0,1,2,2} gives edges 0-1, 1-2 and 2-0.
      for (size_t i = 0; i + 3 < polys.size(); i += 4) {
        const int c[4] = {polys[i], polys[i + 1], polys[i + 2], polys[i + 3]};
        const int n = c[2] == c[3] ? 3 : 4;
        // minmax orders each pair, so 3-1 and 1-3 count as the same edge.
        for (int k = 0; k < n; ++k) edges.emplace(std::minmax(c[k], c[(k + 1) % n]));
      }
      for (const auto& tag : op["tags"]) {
        const auto& pairs = tag.value("brokenEdges", nlohmann::json::array());
        // Each index pair is one broken edge and is counted.
        for (size_t i = 0; i + 1 < pairs.size(); i += 2, ++broken)
          EXPECT_TRUE(edges.count(std::minmax(pairs[i].get<int>(), pairs[i + 1].get<int>())))
              << op["name"] << ": " << pairs[i] << "-" << pairs[i + 1];
      }
      check(op["children"]);
    }
  };
  check(ReadJson(saved)["objects"]);
  // Requires at least one broken edge, so the check above cannot pass with nothing to check.
  EXPECT_GT(broken, 0u);
}

}  // namespace
