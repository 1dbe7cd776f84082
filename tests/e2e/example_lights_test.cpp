// The example house through the runner: its free light under the lights group, built from its
// parameter block, and each ceiling lamp's light under the lamp's own object.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "process.h"
#include "temp_dir.h"

namespace {

using kovex_test::ProcessResult;

constexpr int kLight = 5102;
constexpr int kNull = 5140;
constexpr int kTargetTag = 5676;

// The first object of that name anywhere below the list, or null.
const nlohmann::json* FindNamed(const nlohmann::json& list, const std::string& name) {
  for (const auto& op : list) {
    if (op["name"] == name) return &op;
    if (const auto* below = FindNamed(op["children"], name)) return below;
  }
  return nullptr;
}

const nlohmann::json* Entry(const nlohmann::json& op, int id) {
  for (const auto& e : op["data"]["entries"])
    if (e["id"] == id) return &e;
  return nullptr;
}

bool HasTag(const nlohmann::json& op, int type) {
  for (const auto& t : op["tags"])
    if (t["type"] == type) return true;
  return false;
}

TEST(ExampleLights, TheHouseGetsItsSunUnderTheLightsGroupAndItsLampLightsUnderTheLamps) {
  kovex_test::TempDir dir;
  const std::string out = (dir.path() / "house.json").string();
  const ProcessResult r = kovex_test::RunProcess({KOVEX_RUNNER, "--home", (dir.path() / "home").string(), "--plugins",
                                                  KOVEX_PLUGINS_DIR, "open",
                                                  std::string(KOVEX_SOURCE_DIR) + "/examples/house.kovex",
                                                  "--instances", "objects", "--save", out});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.find("Error: "), std::string::npos) << r.out;
  std::ifstream in(out);
  const nlohmann::json doc = nlohmann::json::parse(in);

  const nlohmann::json* group = FindNamed(doc["objects"], "Lights");
  ASSERT_NE(group, nullptr);
  const nlohmann::json& free = (*group)["children"];
  ASSERT_EQ(free.size(), 2u) << free.dump(1);
  EXPECT_EQ(free[0]["type"], kLight);
  EXPECT_EQ(free[0]["name"], "Sun :: 3");
  EXPECT_TRUE(HasTag(free[0], kTargetTag));
  EXPECT_EQ(free[1]["type"], kNull);
  EXPECT_EQ(free[1]["name"], "Sun :: 3 :: Target");
  // From the block: a spot (the enumeration name "Spot") with the block's intensity, and the
  // detail colour as the tables' default gradient.
  ASSERT_NE(Entry(free[0], 90002), nullptr);
  EXPECT_EQ((*Entry(free[0], 90002))["int32"], 1);
  ASSERT_NE(Entry(free[0], 90001), nullptr);
  EXPECT_DOUBLE_EQ((*Entry(free[0], 90001))["float"].get<double>(), 1.2);
  ASSERT_NE(Entry(free[0], 100025), nullptr);
  EXPECT_EQ((*Entry(free[0], 100025))["custom"], 1000481);

  for (const char* lamp : {"Ceiling lamp :: 0", "Ceiling lamp :: 1"}) {
    SCOPED_TRACE(lamp);
    const nlohmann::json* element = FindNamed(doc["objects"], lamp);
    ASSERT_NE(element, nullptr);
    int lights = 0;
    for (const auto& child : (*element)["children"]) lights += child["type"] == kLight ? 1 : 0;
    EXPECT_EQ(lights, 1) << (*element).dump(1);
  }
}

}  // namespace
