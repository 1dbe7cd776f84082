// Files whose polygons collapse to a point or a line once identical points are joined, opened
// through the runner with every option set that decides which modeling commands run on them.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kovex_writer.h"
#include "process.h"
#include "temp_dir.h"

namespace {

using Json = nlohmann::json;
using kovex_test::Scene;
using kovex_test::Vec3;

// A scene with `shaders` shaders and one element; its polygons come from the row.
Scene Empty(int shaders) {
  Scene s = kovex_test::NewScene();
  for (int i = 0; i < shaders; ++i) s.shaders.push_back({"Shader " + std::to_string(i), 0, 0, {0.5, 0.5, 0.5}});
  s.classes.push_back({0, "Class"});
  s.stories.push_back({0, "Ground floor", 0, 3});
  s.layers.push_back({"Layer"});
  kovex_test::AddElement(s);
  return s;
}

// A polygon on a point of its own per corner, as exporters write them.
void AddCorners(Scene& s, int shader, const std::vector<Vec3>& corners) {
  std::vector<int32_t> indices;
  for (const Vec3& c : corners) {
    indices.push_back(static_cast<int32_t>(s.points.size()));
    s.points.push_back(c);
  }
  kovex_test::AddPolygon(s, shader, 0, indices);
}

struct File {
  const char* what;
  Scene scene;
};

std::vector<File> Files() {
  const Vec3 p{5, 5, 5};
  File pointTriangle{"a triangle with its three corners at one place", Empty(1)};
  AddCorners(pointTriangle.scene, 0, {p, p, p});
  File secondShader{"an ordinary triangle, then a point triangle on another shader", Empty(2)};
  AddCorners(secondShader.scene, 0, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  AddCorners(secondShader.scene, 1, {p, p, p});
  // The collapsed side joins point 0 to itself once the points are joined.
  File twoCorners{"32 triangles, then one with two corners at the first point", Empty(1)};
  for (int i = 0; i < 32; ++i)
    AddCorners(twoCorners.scene, 0, {{double(i), 0, 0}, {i + 1.0, 0, 0}, {double(i), 1, 0}});
  AddCorners(twoCorners.scene, 0, {{0, 0, 0}, {0, 0, 0}, {40, 1, 0}});
  File pointQuad{"a quadrangle with its four corners at one place", Empty(1)};
  AddCorners(pointQuad.scene, 0, {p, p, p, p});
  std::vector<File> files = {pointTriangle, secondShader, twoCorners, pointQuad};
  for (File& f : files) kovex_test::ComputeBounds(f.scene);
  return files;
}

struct OptionSet {
  const char* what;
  std::vector<std::string> flags;
};

// Optimise 12501 (its polygon clean-up 12502), untriangulate 12510 (angle limit 12511, n-gons
// 12512), phong 12370 (breaking edges 12372), align normals 12304.
const OptionSet kOptionSets[] = {
    {"defaults: optimise, untriangulate within the angle, phong with broken edges", {}},
    {"optimise off", {"--set", "12501=0"}},
    {"untriangulate off", {"--set", "12510=0"}},
    {"optimise and untriangulate off", {"--set", "12501=0", "--set", "12510=0"}},
    {"optimise without its polygon clean-up", {"--set", "12502=0"}},
    {"untriangulate at any angle", {"--set", "12511=0"}},
    {"untriangulate to n-gons", {"--set", "12512=1"}},
    {"phong off", {"--set", "12370=0"}},
    {"phong without broken edges, normals left", {"--set", "12372=0", "--set", "12304=0"}},
};

// What a saved polygon object holds that a later reader follows: corners within its points,
// one UVW entry per polygon, broken edges between its points.
void CheckGeometry(const Json& list, std::string& problems) {
  for (const Json& op : list) {
    if (op.contains("polygons")) {
      const std::string name = op["name"];
      const Json& polygons = op["polygons"];
      const int points = op["pointCount"], count = op["polygonCount"];
      if (polygons.size() != 4 * size_t(count)) problems += name + ": polygon array of the wrong size\n";
      for (const Json& corner : polygons)
        if (corner.get<int>() < 0 || corner.get<int>() >= points) problems += name + ": corner out of range\n";
      for (const Json& tag : op["tags"]) {
        if (tag.contains("uvw") && tag["uvw"].size() != 12 * size_t(count)) problems += name + ": UVW entries do not match\n";
        if (tag.contains("brokenEdges"))
          for (const Json& end : tag["brokenEdges"])
            if (end.get<int>() < 0 || end.get<int>() >= points) problems += name + ": broken edge out of range\n";
      }
    }
    CheckGeometry(op["children"], problems);
  }
}

TEST(DegenerateGeometry, CollapsedPolygonsImportWithEveryOptionSet) {
  kovex_test::TempDir dir;
  const std::string file = (dir.path() / "degenerate.kovex").string(), saved = (dir.path() / "out.json").string();
  for (const File& f : Files()) {
    ASSERT_TRUE(kovex_test::WriteFile(file, kovex_test::Write(f.scene)));
    for (const OptionSet& options : kOptionSets) {
      SCOPED_TRACE(std::string(f.what) + ", " + options.what);
      // A hang is stopped and fails like a crash. A fresh home each time: the dialog starts
      // from the options an earlier import left.
      const kovex_test::TempDir home;
      std::vector<std::string> args{"/usr/bin/timeout", "120", KOVEX_RUNNER, "--home", home.path().string(),
                                    "--plugins", KOVEX_PLUGINS_DIR, "open", file, "--save", saved};
      args.insert(args.end(), options.flags.begin(), options.flags.end());
      std::filesystem::remove(saved);
      const kovex_test::ProcessResult r = kovex_test::RunProcess(args);
      EXPECT_EQ(r.exitCode, 0) << r.err;
      if (r.exitCode != 0) continue;
      EXPECT_NE(r.out.find("Total Run Time:"), std::string::npos) << r.out;
      std::ifstream in(saved);
      const Json doc = Json::parse(in, nullptr, false);
      ASSERT_FALSE(doc.is_discarded());
      std::string problems;
      CheckGeometry(doc["objects"], problems);
      EXPECT_EQ(problems, "");
    }
  }
}

}  // namespace
