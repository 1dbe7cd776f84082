// Finite but impossible values in an exchange file, opened through the runner: what the saved
// document holds and what the console says.
#include <gtest/gtest.h>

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

constexpr int kCamera = 5103;

class DegenerateValuesTest : public ::testing::Test {
 protected:
  // Opens the scene with `flags` and answers the saved document.
  Json Open(const kovex_test::Scene& scene, std::vector<std::string> flags, ProcessResult* result = nullptr) {
    const std::string file = (dir_.path() / "scene.kovex").string(), saved = (dir_.path() / "out.json").string();
    EXPECT_TRUE(kovex_test::WriteFile(file, kovex_test::Write(scene)));
    std::vector<std::string> args{KOVEX_RUNNER, "--home", (dir_.path() / "home").string(), "--plugins", KOVEX_PLUGINS_DIR,
                                  "open", file, "--save", saved};
    args.insert(args.end(), flags.begin(), flags.end());
    const ProcessResult r = kovex_test::RunProcess(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    if (result) *result = r;
    std::ifstream in(saved);
    return Json::parse(in, nullptr, false);
  }
  kovex_test::TempDir dir_;
};

// Every object of the tree with the chain of its ancestors, outermost first.
void Walk(const Json& list, std::vector<const Json*>& chain, std::vector<std::vector<const Json*>>& out) {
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

TEST_F(DegenerateValuesTest, CamerasWithoutAPossibleFocalLengthKeepTheDefaultAndSaySo) {
  const struct {
    const char* name;
    double degrees;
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
    for (const auto& chain : Chains(doc))
      if (chain.back()->at("type") == kCamera && chain.back()->at("name") == c.name) camera = chain.back();
    ASSERT_NE(camera, nullptr);
    const Json* focal = nullptr;
    for (const Json& e : (*camera)["data"]["entries"])
      if (e["id"] == 500) focal = &e;
    std::ostringstream degrees;
    degrees << c.degrees;
    const std::string warning = "Warning: Camera " + std::string(c.name) + ": field of view " + degrees.str() +
                                " degrees is not between 0 and 180, the default focal length is kept";
    if (c.focal > 0) {
      ASSERT_NE(focal, nullptr);
      EXPECT_NEAR((*focal)["float"].get<double>(), c.focal, 1e-9);
      EXPECT_EQ(r.out.find(warning), std::string::npos);
    } else {
      EXPECT_EQ(focal, nullptr) << *focal;
      EXPECT_NE(r.out.find(warning + "\n"), std::string::npos) << r.out;
    }
  }
}

}  // namespace
