// Preferences in the host home that something else has damaged, met by the next import.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "process.h"
#include "temp_dir.h"

namespace {

using kovex_test::ProcessResult;
using Json = nlohmann::json;

constexpr int kPresets = 1027288;
constexpr int kLastImport = 1002;
constexpr int kListedCount = 1006;
constexpr int kHighestSlot = 1008;
constexpr int kPlacement = 12107;
constexpr int kProjection = 12206;
constexpr int kTextureTag = 5616;
constexpr int kTagProjection = 1004;

class PreferencesRunnerTest : public ::testing::Test {
 protected:
  ProcessResult Open(std::vector<std::string> flags) {
    std::vector<std::string> args{KOVEX_RUNNER, "--quiet", "--home", (dir_.path() / "home").string(), "--plugins",
                                  KOVEX_PLUGINS_DIR, "open", std::string(KOVEX_SOURCE_DIR) + "/examples/house.kovex"};
    args.insert(args.end(), flags.begin(), flags.end());
    return kovex_test::RunProcess(args);
  }
  std::string Prefs() const { return (dir_.path() / "home" / "prefs" / "world_containers.json").string(); }
  // The entry `id` of the last import's preset.
  Json* LastImportEntry(Json& prefs, int id) {
    for (Json& c : prefs["containers"]) {
      if (c["plugin"] != kPresets) continue;
      for (Json& slot : c["container"]["entries"]) {
        if (slot["id"] != kLastImport) continue;
        for (Json& e : slot["container"]["entries"])
          if (e["id"] == id) return &e;
      }
    }
    return nullptr;
  }
  kovex_test::TempDir dir_;
};

Json ReadJson(const std::string& path) {
  std::ifstream in(path);
  return Json::parse(in, nullptr, false);
}

void CollectTextureTags(const Json& objects, std::vector<const Json*>& tags) {
  for (const Json& op : objects) {
    for (const Json& tag : op["tags"])
      if (tag["type"] == kTextureTag) tags.push_back(&tag);
    CollectTextureTags(op["children"], tags);
  }
}

TEST_F(PreferencesRunnerTest, DropDownValuesOutsideTheirEntriesImportWithTheDefaultsAndAreSavedRepaired) {
  ASSERT_EQ(Open({}).exitCode, 0);  // stores the last import's options
  Json prefs = ReadJson(Prefs());
  ASSERT_NE(LastImportEntry(prefs, kPlacement), nullptr) << prefs.dump(1);
  (*LastImportEntry(prefs, kPlacement))["int32"] = 7;
  (*LastImportEntry(prefs, kProjection))["int32"] = 1000;
  std::ofstream(Prefs()) << prefs.dump();

  const std::string saved = (dir_.path() / "out.json").string();
  const ProcessResult r = Open({"--save", saved});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Json doc = ReadJson(saved);
  EXPECT_EQ(doc["materials"].size(), 5u);
  std::vector<const Json*> tags;
  CollectTextureTags(doc["objects"], tags);
  EXPECT_EQ(tags.size(), 5u);  // one on each material's group null
  for (const Json* tag : tags) {
    Json projection;
    for (const Json& e : (*tag)["data"]["entries"])
      if (e["id"] == kTagProjection) projection = e["int32"];
    EXPECT_EQ(projection, 6) << tag->dump();
  }

  prefs = ReadJson(Prefs());
  EXPECT_EQ((*LastImportEntry(prefs, kPlacement))["int32"], 0);
  EXPECT_EQ((*LastImportEntry(prefs, kProjection))["int32"], 6);
}

// Numbers of the last import's options that no dialog can hold: each import builds what an
// import with the defaults builds, and the repaired value is saved back.
TEST_F(PreferencesRunnerTest, NumbersBeyondTheirLimitsImportWithTheDefaultsAndAreSavedRepaired) {
  const std::string clean = (dir_.path() / "clean.json").string();
  ASSERT_EQ(Open({"--save", clean}).exitCode, 0);
  const Json expected = ReadJson(clean);
  const Json stored = ReadJson(Prefs());
  const struct {
    int id;
    Json damaged;
    double repaired;
  } cases[] = {
      {12405, -5.0, 1.0},      // scale
      {12405, "nan", 1.0},
      {12505, 1e9, 0.01},      // optimise tolerance: every point would merge
      {12505, "inf", 0.01},
      {12381, 0.0, 1.0},       // UVW scale
      {12371, 10.0, 0.5235987755982988},      // phong angle, radians
      {12513, "-inf", 0.0017453292519943296}, // untriangulate angle, radians
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " = " + c.damaged.dump());
    Json prefs = stored;
    ASSERT_NE(LastImportEntry(prefs, c.id), nullptr);
    (*LastImportEntry(prefs, c.id))["float"] = c.damaged;
    std::ofstream(Prefs()) << prefs.dump();

    const std::string saved = (dir_.path() / "out.json").string();
    const ProcessResult r = Open({"--save", saved});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Json doc = ReadJson(saved);
    EXPECT_EQ(doc["objects"], expected["objects"]);
    EXPECT_EQ(doc["materials"], expected["materials"]);
    prefs = ReadJson(Prefs());
    EXPECT_EQ((*LastImportEntry(prefs, c.id))["float"], c.repaired);
  }
}

// The list's counts at the edge of Int32: the dialog still opens (no count wraps round), and the
// counts are taken again from the presets there are.
TEST_F(PreferencesRunnerTest, DamagedPresetCountsAreCountedAgain) {
  const std::string clean = (dir_.path() / "clean.json").string();
  ASSERT_EQ(Open({"--save", clean}).exitCode, 0);
  Json prefs = ReadJson(Prefs());
  const auto counts = [](Json& p) {
    std::map<int, Json*> found;
    for (Json& c : p["containers"])
      if (c["plugin"] == kPresets)
        for (Json& e : c["container"]["entries"])
          if (e["id"] == kListedCount || e["id"] == kHighestSlot) found[e["id"].get<int>()] = &e["int32"];
    return found;
  };
  auto damaged = counts(prefs);
  ASSERT_EQ(damaged.size(), 2u) << prefs.dump(1);
  *damaged[kListedCount] = std::numeric_limits<int32_t>::max();
  *damaged[kHighestSlot] = 0;
  std::ofstream(Prefs()) << prefs.dump();

  const std::string saved = (dir_.path() / "out.json").string();
  const ProcessResult r = Open({"--save", saved});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadJson(saved)["objects"], ReadJson(clean)["objects"]);
  prefs = ReadJson(Prefs());
  auto repaired = counts(prefs);
  EXPECT_EQ(*repaired[kListedCount], 2);  // the defaults and the last import
  EXPECT_EQ(*repaired[kHighestSlot], 1003);
}

}  // namespace
