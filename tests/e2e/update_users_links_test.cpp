// The user's links and materials through an update, and options switched in one update and back
// in the next: each reached the way a user reaches it (import, edit the saved document, update),
// and a second update with the same file changing nothing.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "update_support.h"

namespace {

using namespace kovex_test;
using namespace update_test;

constexpr int kPhongTag = 5612, kTextureTag = 5616;
constexpr int kTextureMaterial = 1010;  // the texture tag's link to its material
constexpr int kUserLink = 5000;         // a link field of the user's

const json* FindMaterial(const json& doc, const std::string& name) {
  for (const json& material : doc["materials"])
    if (material["name"] == name) return &material;
  return nullptr;
}

json* TagOf(json& op, int type) {
  for (json& tag : op["tags"])
    if (tag["type"] == type) return &tag;
  return nullptr;
}

// The key an element's link field leads to (null when it has none).
json LinkOf(const json& element, int id) {
  for (const json& link : element.value("links", json::array()))
    if (link[0] == id) return link[1];
  return nullptr;
}

void SetLink(json& element, int id, const json& key) {
  json& entries = element["data"]["entries"];
  bool field = false;
  for (const json& e : entries) field = field || e["id"] == id;
  if (!field) entries.push_back({{"id", id}, {"link", 0}});
  json links = json::array();
  for (const json& link : element.value("links", json::array()))
    if (link[0] != id) links.push_back(link);
  links.push_back({id, key});
  element["links"] = links;
}

// The material the texture tag of the object at that path links to ("" when none).
std::string MaterialOn(json& doc, const std::vector<std::string>& path) {
  json* tag = TagOf(*Find(Root(doc)["children"], path), kTextureTag);
  const json key = tag ? LinkOf(*tag, kTextureMaterial) : json();
  for (const json& material : doc["materials"])
    if (material["key"] == key) return material["name"];
  return "";
}

// The user gives the texture tag of the object at that path the material "Glass".
void GiveGlass(json& doc, const std::vector<std::string>& path) {
  json* tag = TagOf(*Find(Root(doc)["children"], path), kTextureTag);
  ASSERT_NE(tag, nullptr);
  SetLink(*tag, kTextureMaterial, (*FindMaterial(doc, "Glass"))["key"]);
}

// A null of the user's whose link field leads to the element of that key.
json Pointer(const json& key) {
  json pointer = UserNull("Pointer", Vector(), false);
  SetLink(pointer, kUserLink, key);
  return pointer;
}

// A material of the user's whose shader (or the material itself) links to the element of that key.
json UsersMaterial(const json& key, bool fromShader) {
  json shader = {{"type", 5833}, {"name", "Mine"}, {"data", {{"id", 0}, {"entries", json::array()}}},
                 {"shaders", json::array()}};
  json material = {{"type", 5703}, {"name", "Mine"}, {"data", {{"id", 0}, {"entries", json::array()}}},
                   {"channels", json::array()}, {"shaders", json::array()}};
  SetLink(fromShader ? shader : material, kUserLink, key);
  material["shaders"].push_back(shader);
  return material;
}

Scene Unchanged() { return LockScene(); }
// The window record leaves the file.
Scene NoWindow() { return LockScene(false); }

const std::vector<std::string> kWindow = {"Glass", "Window", "Window :: Glass"};
// Materials on each polygon object: the wall's texture tag is its own.
const std::vector<std::string> kOnObjects = WithFlags(kTagged, {"--choose", "12107=1"});

// Each option the dialog offers, set otherwise than kTagged sets it.
const std::vector<std::vector<std::string>> kOtherOptions = {
    {"--set", "12104=0"}, {"--choose", "12107=1"}, {"--set", "12370=0"}, {"--set", "12371=60"},
    {"--set", "12372=0"}, {"--set", "12201=0"}, {"--set", "12210=0"}, {"--choose", "12206=3"},
    {"--set", "12204=0"}, {"--set", "12380=0"}, {"--set", "12381=2"}, {"--set", "12103=1"},
    {"--set", "12101=1"}, {"--set", "12102=1"}, {"--set", "12110=0"}, {"--set", "12113=0"},
    {"--set", "12105=0"}, {"--set", "12301=0"}, {"--set", "12302=0"}, {"--set", "12304=0"},
    {"--set", "12501=0"}, {"--set", "12502=0"}, {"--set", "12503=0"}, {"--set", "12504=0"},
    {"--set", "12505=0.05"}, {"--set", "12510=0"}, {"--set", "12511=0"}, {"--set", "12512=1"},
    {"--set", "12513=20"}, {"--set", "12603=0"}, {"--set", "12604=0"}, {"--set", "12605=1"},
    {"--set", "12405=2"}, {"--set", "12407=1"},
    // The custom unit's value and unit only with the custom unit on.
    {"--set", "12407=1", "--choose", "12409=3"}, {"--set", "12407=1", "--set", "12408=2"},
};

// kTagged with every other option as it stands by default (the runner keeps what it was given).
const std::vector<std::string> kAllOptions = WithFlags(
    WithFlags({"--set", "12210=1"}, kTagged),
    {"--set", "12372=1", "--set", "12204=1", "--set", "12380=1", "--set", "12381=1", "--set", "12101=0",
     "--set", "12102=0", "--set", "12113=1", "--set", "12105=1", "--set", "12301=1", "--set", "12302=1",
     "--set", "12304=1", "--set", "12501=1", "--set", "12502=1", "--set", "12503=1", "--set", "12504=1",
     "--set", "12505=0.01", "--set", "12510=1", "--set", "12512=0", "--set", "12511=1", "--set", "12513=0.1",
     "--set", "12603=1", "--set", "12604=1", "--set", "12605=0", "--set", "12407=1", "--choose", "12409=2",
     "--set", "12408=1", "--set", "12407=0", "--set", "12405=1"});

struct Row {
  const char* fault;
  std::function<Scene()> first, next;
  std::vector<std::string> firstFlags;
  std::vector<std::string> between;  // options of an update made before (none: no such update)
  std::vector<std::string> updateFlags;
  std::function<void(json&)> edit;
  std::function<void(json& before, json& after)> check;
  bool likeFirstImport;
};

class UpdateUsersLinksTest : public UpdateTest {
 protected:
  void Check(const Row& row) {
    SCOPED_TRACE(row.fault);
    try {
      json doc = Import(WriteScene(row.first(), "first.kovex"), row.firstFlags);
      const std::string next = WriteScene(row.next(), "next.kovex");
      if (!row.between.empty()) doc = Update(doc, next, row.between);
      if (row.edit) row.edit(doc);
      json before = doc;
      json after = UpdateAndAgain(doc, next, row.updateFlags);
      EXPECT_EQ(InstancesWithoutBase(after["objects"]), "");
      if (row.check) row.check(before, after);
      if (row.likeFirstImport) ExpectLikeFirstImport(after, next, row.updateFlags);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "the document is not as expected: " << e.what();  // a path that is not there
    }
  }
};

TEST_F(UpdateUsersLinksTest, EachFaultOnceFound) {
  const Row rows[] = {
      {"the material the user gave the shader group stays", Unchanged, Unchanged, kTagged, {}, kTagged,
       [](json& doc) { GiveGlass(doc, {"Brick"}); },
       [](json&, json& after) { EXPECT_EQ(MaterialOn(after, {"Brick"}), "Glass"); }, false},
      {"the material the user gave a polygon object stays when the file changes it", Unchanged, TallerWall,
       kOnObjects, {}, kOnObjects, [](json& doc) { GiveGlass(doc, kTaggedWall); },
       [](json& before, json& after) {
         EXPECT_EQ(MaterialOn(after, kTaggedWall), "Glass");
         EXPECT_NE((*Find(Root(after)["children"], kTaggedWall))["points"],
                   (*Find(Root(before)["children"], kTaggedWall))["points"]);
       },
       false},
      {"the material the user gave a polygon object stays when the materials move to the shader groups",
       Unchanged, Unchanged, kOnObjects, {}, kTagged, [](json& doc) { GiveGlass(doc, kTaggedWall); },
       [](json&, json& after) {
         EXPECT_EQ(MaterialOn(after, kTaggedWall), "Glass");
         EXPECT_EQ(MaterialOn(after, {"Brick"}), "Brick");
       },
       false},
      {"a material the user deleted is built again and given to its group", Unchanged, Unchanged, kTagged, {},
       kTagged,
       [](json& doc) {
         json& materials = doc["materials"];
         materials.erase(materials.begin() + (FindMaterial(doc, "Brick") - &materials[0]));
       },
       [](json&, json& after) { EXPECT_EQ(MaterialOn(after, {"Brick"}), "Brick"); }, true},
      {"a link of the user's to the phong tag follows it when the file changes the geometry", Unchanged,
       TallerWall, kTagged, {}, kTagged,
       [](json& doc) {
         json& wall = *Find(Root(doc)["children"], kTaggedWall);
         Root(doc)["children"].push_back(Pointer((*TagOf(wall, kPhongTag))["key"]));
       },
       [](json&, json& after) {
         json& wall = *Find(Root(after)["children"], kTaggedWall);
         EXPECT_EQ(LinkOf(*Find(Root(after)["children"], {"Pointer"}), kUserLink), (*TagOf(wall, kPhongTag))["key"]);
       },
       true},
      {"a shader of the user's material keeps the object it links to", Unchanged, NoWindow, kTagged, {},
       kTagged,
       [](json& doc) { doc["materials"].push_back(UsersMaterial(KeyOf(doc, kWindow), true)); },
       [](json& before, json& after) {
         const json* window = Find(Root(after)["children"], kWindow);
         ASSERT_NE(window, nullptr) << "the window the shader links to went";
         EXPECT_EQ(Content(*window), Content(*Find(Root(before)["children"], kWindow)));
         const json& shader = (*FindMaterial(after, "Mine"))["shaders"][0];
         EXPECT_EQ(LinkOf(shader, kUserLink), (*window)["key"]);
       },
       false},
      {"as the user's material itself keeps it", Unchanged, NoWindow, kTagged, {}, kTagged,
       [](json& doc) { doc["materials"].push_back(UsersMaterial(KeyOf(doc, kWindow), false)); },
       [](json&, json& after) {
         const json* window = Find(Root(after)["children"], kWindow);
         ASSERT_NE(window, nullptr);
         EXPECT_EQ(LinkOf(*FindMaterial(after, "Mine"), kUserLink), (*window)["key"]);
       },
       false},
      {"shader grouping switched off in one update and on again in the next", Unchanged, Unchanged, kTagged,
       WithFlags(kTagged, {"--set", "12104=0"}), kTagged, nullptr, nullptr, true},
  };
  for (const Row& row : rows) Check(row);
}

class UpdateOptionsThereAndBackTest : public UpdateUsersLinksTest,
                                      public ::testing::WithParamInterface<std::vector<std::string>> {};

// An option switched in one update and back in the next, both ways, gives what a first import with
// it gives, with the user's work kept.
TEST_P(UpdateOptionsThereAndBackTest, GivesAFirstImport) {
  const auto edit = [](json& doc) { Root(doc)["children"].push_back(UserNull("Mine", Vector(1, 2, 3), false)); };
  const auto check = [](json&, json& after) { EXPECT_NE(Find(Root(after)["children"], {"Mine"}), nullptr); };
  const std::vector<std::string> other = WithFlags(kAllOptions, GetParam());
  Check({"there and back", Unchanged, Unchanged, kAllOptions, other, kAllOptions, edit, check, true});
  Check({"back and there", Unchanged, Unchanged, other, kAllOptions, other, edit, check, true});
}

INSTANTIATE_TEST_SUITE_P(Options, UpdateOptionsThereAndBackTest, ::testing::ValuesIn(kOtherOptions),
                         [](const auto& info) {
                           std::string name = info.param.back();  // "12104=0" as "12104_0"
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
