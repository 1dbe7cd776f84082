// Finite but impossible values in an exchange file, opened through the runner: what the saved
// document holds and what the console says.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kovex_writer.h"
#include "process.h"
#include "temp_dir.h"

namespace {

using kovex_test::ProcessResult;
using Json = nlohmann::json;
using Point = std::array<double, 3>;

// Type ids matched against each saved object's "type" field to pick out cameras, instance objects
// and polygon objects.
constexpr int kCamera = 5103;
constexpr int kInstance = 5126;
constexpr int kPolygon = 5100;

// Every Open in one test writes the same scene.kovex and out.json and passes the same home
// directory inside dir_. A later Open therefore replaces the files of an earlier one.
class DegenerateValuesTest : public ::testing::Test {
 protected:
  // Opens the scene with `flags` and answers the saved document.
  Json Open(const kovex_test::Scene& scene, std::vector<std::string> flags, ProcessResult* result = nullptr) {
    // Parsing runs with exceptions off, so a missing or malformed save gives a discarded value
    // instead of throwing. Only the empty-text test checks is_discarded; the others rely on later
    // lookups failing.
    const std::string file = (dir_.path() / "scene.kovex").string(), saved = (dir_.path() / "out.json").string();
    EXPECT_TRUE(kovex_test::WriteFile(file, kovex_test::Write(scene)));
    std::vector<std::string> args{KOVEX_RUNNER, "--home", (dir_.path() / "home").string(), "--plugins", KOVEX_PLUGINS_DIR,
                                  "open", file, "--save", saved};
    args.insert(args.end(), flags.begin(), flags.end());
    const ProcessResult r = kovex_test::RunProcess(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The process result is copied out only when the caller asks for it. Tests that read the
    // console pass a pointer.
    if (result) *result = r;
    std::ifstream in(saved);
    return Json::parse(in, nullptr, false);
  }
  kovex_test::TempDir dir_;
};

// Every object of the tree with the chain of its ancestors, outermost first.
void Walk(const Json& list, std::vector<const Json*>& chain, std::vector<std::vector<const Json*>>& out) {
  // Walks the tree depth-first, pre-order. The object is pushed before recursing and popped after,
  // so each recorded chain ends at that object. For example, A with child B records [A] and then
  // [A, B].
  for (const Json& op : list) {
    chain.push_back(&op);
    out.push_back(chain);
    Walk(op["children"], chain, out);
    chain.pop_back();
  }
}

std::vector<std::vector<const Json*>> Chains(const Json& doc) {
  std::vector<const Json*> chain;
  std::vector<std::vector<const Json*>> out;
  Walk(doc["objects"], chain, out);
  return out;
}

// p as seen from the parent of op: scaled, then moved (the cases here turn nothing).
Point Place(const Json& op, const Point& p) {
  // Computes position + scale * p per axis, with no rotation. For example, position (2,0,0), scale
  // (1,1,1) and p (0,1,1) give (2,1,1).
  Point q;
  for (int k = 0; k < 3; ++k) q[k] = op["position"][k].get<double>() + op["scale"][k].get<double>() * p[k];
  return q;
}

std::vector<Point> Points(const Json& poly) {
  std::vector<Point> points;
  const Json& flat = poly["points"];
  // The flat array holds x,y,z triples; the i + 2 bound drops an incomplete trailing triple.
  for (size_t i = 0; i + 2 < flat.size(); i += 3) points.push_back({flat[i].get<double>(), flat[i + 1].get<double>(), flat[i + 2].get<double>()});
  return points;
}

// The points of a polygon object (the last of its chain) in world space.
std::vector<Point> WorldPoints(const std::vector<const Json*>& chain, std::vector<Point> points) {
  // Runs from the innermost object outward, so each Place lifts the points one level toward the
  // root. The sort makes the comparison independent of point order.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    for (Point& p : points) p = Place(**it, p);
  std::sort(points.begin(), points.end());
  return points;
}

// Produces the 8 corners of the box, sorted the same way as WorldPoints so equal sets line up
// index by index.
std::vector<Point> BoxCorners(const kovex_test::Vec3& min, const kovex_test::Vec3& max) {
  std::vector<Point> corners;
  for (double x : {min.x, max.x})
    for (double y : {min.y, max.y})
      for (double z : {min.z, max.z}) corners.push_back({x, y, z});
  std::sort(corners.begin(), corners.end());
  return corners;
}

void ExpectNear(const std::vector<Point>& got, const std::vector<Point>& want) {
  // A failed ASSERT here returns only from this helper, and the test goes on.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i)
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[i][k], want[i][k], 1e-9) << "point " << i << " axis " << k;
}

TEST_F(DegenerateValuesTest, CamerasWithoutAPossibleFocalLengthKeepTheDefaultAndSaySo) {
  const struct {
    const char* name;
    double degrees;
    // The expected focal length is 36 / (2 tan(fov / 2)). For Ninety, tan 45° = 1 gives 18. Zero,
    // 180, 360 and -90 must leave no focal entry and must print the warning.
    double focal;  // 0: none written
  } cases[] = {
      {"Ninety", 90, 18},
      {"Sixty", 60, 36 / (2 * std::tan(std::numbers::pi / 6))},
      {"Nearly flat", 179.5, 36 / (2 * std::tan(179.5 * std::numbers::pi / 360))},
      {"Zero", 0, 0},
      {"Straight", 180, 0},
      {"Full turn", 360, 0},
      {"Negative", -90, 0},
  };
  // All seven cameras go into one scene and one run. Their unique names let each one be found
  // again.
  kovex_test::Scene scene = kovex_test::MakeBoxScene();
  for (const auto& c : cases) {
    kovex_test::Camera camera;
    camera.name = c.name;
    camera.fieldOfView = c.degrees;
    camera.target = {1, 0, 0};
    scene.cameras.push_back(camera);
  }
  ProcessResult r;
  const Json doc = Open(scene, {}, &r);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Json* camera = nullptr;
    // The last camera whose type and name match wins.
    for (const auto& chain : Chains(doc))
      if (chain.back()->at("type") == kCamera && chain.back()->at("name") == c.name) camera = chain.back();
    ASSERT_NE(camera, nullptr);
    const Json* focal = nullptr;
    // Entry id 500 is read as the focal length from its "float" value.
    for (const Json& e : (*camera)["data"]["entries"])
      if (e["id"] == 500) focal = &e;
    std::ostringstream degrees;
    // Default stream formatting prints 179.5 as "179.5" and -90 as "-90", matching the runner's
    // text exactly.
    degrees << c.degrees;
    const std::string warning = "Warning: Camera " + std::string(c.name) + ": field of view " + degrees.str() +
                                " degrees is not between 0 and 180, the default focal length is kept";
    if (c.focal > 0) {
      ASSERT_NE(focal, nullptr);
      EXPECT_NEAR((*focal)["float"].get<double>(), c.focal, 1e-9);
      EXPECT_EQ(r.out.find(warning), std::string::npos);
    } else {
      // The message is streamed only on failure, and focal is non-null then, so the dereference is
      // valid.
      EXPECT_EQ(focal, nullptr) << *focal;
      // The trailing "\n" requires the warning to end its console line.
      EXPECT_NE(r.out.find(warning + "\n"), std::string::npos) << r.out;
    }
  }
}

// Two boxes of one base name, imported as instances and as objects: whatever their sizes, each
// arrives where and as the file has it. A zero size takes the ratio 1 on both sides.
TEST_F(DegenerateValuesTest, ZeroSizesOfInstanceElementsNeitherFlattenNorMoveThem) {
  const struct {
    const char* what;
    double sizeA, baseSizeA, height, baseHeight, sizeB, baseSizeB;
  } cases[] = {
      {"sizes equal", 1, 1, 1, 1, 1, 1},
      {"scaled", 2, 1, 3, 1.5, 0.5, 1},
      {"base size A zero", 1, 0, 1, 1, 1, 1},
      {"base height zero", 1, 1, 2, 0, 1, 1},
      {"size B zero", 1, 1, 1, 1, 0, 2},
      {"all zero", 0, 0, 0, 0, 0, 0},
  };
  // Box A spans x 2..3 and box B spans x 4..5. The zero cases must still land the corners exactly
  // there.
  const kovex_test::Vec3 mins[] = {{2, 0, 0}, {4, 0, 0}}, maxs[] = {{3, 1, 1}, {5, 1, 1}};
  for (const auto& c : cases) {
    kovex_test::Scene scene = kovex_test::MakeBoxScene();
    for (int i = 0; i < 2; ++i) {
      // AddBox answers the new element's index, and that element is then marked as an instance of
      // "Chair".
      kovex_test::Element& e = scene.elements[static_cast<size_t>(kovex_test::AddBox(scene, mins[i], maxs[i]))];
      e.isInstance = true;
      e.baseName = "Chair";
      e.position = mins[i];
      e.sizeA = c.sizeA, e.baseSizeA = c.baseSizeA, e.height = c.height, e.baseHeight = c.baseHeight;
      e.sizeB = c.sizeB, e.baseSizeB = c.baseSizeB;
    }
    for (const char* mode : {"objects", "all"}) {
      SCOPED_TRACE(std::string(c.what) + ", --instances " + mode);
      const Json doc = Open(scene, {"--instances", mode});
      const auto chains = Chains(doc);
      std::vector<std::vector<Point>> placed;
      // In "objects" mode, each polygon object whose name starts with Chair is taken to world
      // space through its own ancestor chain.
      if (std::string(mode) == "objects") {
        for (const auto& chain : chains) {
          const std::string name = chain.back()->at("name");
          if (chain.back()->at("type") == kPolygon && name.starts_with("Chair"))
            placed.push_back(WorldPoints(chain, Points(*chain.back())));
        }
      } else {
        // In "all" mode, the last polygon object named Chair… is taken as the shared base
        // geometry.
        const std::vector<const Json*>* base = nullptr;
        for (const auto& chain : chains)
          if (chain.back()->at("type") == kPolygon && chain.back()->at("name").get<std::string>().starts_with("Chair")) base = &chain;
        ASSERT_NE(base, nullptr);
        // An instance shows its base null (the polygon object's parent) at its own placement.
        const std::vector<const Json*> fromBaseNull(base->end() - 2, base->end());
        for (const auto& chain : chains)
          if (chain.back()->at("type") == kInstance)
            placed.push_back(WorldPoints(chain, WorldPoints(fromBaseNull, Points(*base->back()))));
      }
      // Exactly two placements are expected, one per box, in tree order matching mins and maxs.
      ASSERT_EQ(placed.size(), 2u);
      for (int i = 0; i < 2; ++i) ExpectNear(placed[static_cast<size_t>(i)], BoxCorners(mins[i], maxs[i]));
    }
  }
}

// Empty texts are valid: no row may be taken for memory that ran out (the host's copy of an
// empty text is null, which is no failed allocation).
TEST_F(DegenerateValuesTest, EmptyTextsImportCleanly) {
  const struct {
    const char* what;
    // Each case changes one part of a fresh box scene so that it holds empty texts.
    void (*edit)(kovex_test::Scene&);
  } cases[] = {
      {"the header's version text", [](kovex_test::Scene& s) { s.header.versionText = std::string(); }},
      {"a light setting with an empty index part",
       [](kovex_test::Scene& s) {
         kovex_test::Light lamp;
         lamp.name = "Lamp";
         // A real-valued light parameter whose key ends in the underscore, which the case
         // describes as an empty index part.
         lamp.params.entries = {kovex_test::ParamEntry::Real("C4D_LIGHT_BRIGHTNESS_", 0.5)};
         s.lights = {lamp};
       }},
      {"empty names",
       [](kovex_test::Scene& s) {
         s.shaders[0].name.clear();
         s.elements[0].name.clear();
         s.layers[0].name.clear();
         kovex_test::Light lamp;
         lamp.params.entries = {kovex_test::ParamEntry::Text("C4D_LIGHT_NAME", "")};
         s.lights = {lamp};
         // A default Camera with no fields set.
         s.cameras = {kovex_test::Camera{}};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    kovex_test::Scene scene = kovex_test::MakeBoxScene();
    c.edit(scene);
    ProcessResult r;
    const Json doc = Open(scene, {}, &r);
    // Both streams are searched for "memory", so a memory failure reported on either stream fails
    // the case.
    EXPECT_EQ(r.err.find("memory"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("memory"), std::string::npos) << r.out;
    EXPECT_FALSE(doc.is_discarded());
  }
}

}  // namespace
