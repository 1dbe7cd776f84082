// What an update reaches beyond the import's own objects, each the way a user gets there
// (import, edit the saved document, update, update again with the same file): an option
// switched in the update's dialog, a lock on the root, links into the import from anywhere in
// the document, the user's polygon-sized tags on objects the file reshapes, and an import made
// before the import marks that holds a newer one. The second update changes nothing, and
// every document an update saves loads again.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "scene_check.h"
#include "update_support.h"

namespace {

using namespace kovex_test;
using namespace update_test;

constexpr int kTargetTag = 5676, kUvwTag = 5671;

// The object at that path below the root; a path that is not there throws.
json& At(json& doc, const std::vector<std::string>& path) {
  json* op = Find(Root(doc)["children"], path);
  if (!op) throw std::runtime_error("no object " + path.back());
  return *op;
}

// A user's object linking (entry 1001) to what the document keys so.
json Linking(int type, const std::string& name, const json& key) {
  json op = UserNull(name, Vector(), false);
  op["type"] = type;
  op["data"]["entries"].push_back({{"id", 1001}, {"link", 0}});
  op["links"] = json::array({json::array({1001, key})});
  return op;
}

// The tree below the root as a first import gives it, with the named children of the root
// left out.
json ImportTree(json doc, const std::vector<std::string>& leftOut) {
  json& children = Root(doc)["children"];
  for (const std::string& name : leftOut)
    for (auto it = children.begin(); it != children.end();) it = (*it)["name"] == name ? children.erase(it) : it + 1;
  return Canonical(doc, Root(doc));
}

// The import's tree in the document is that of a first import of the next file with those
// options.
void ExpectFirstImportOf(UpdateTest& t, const json& doc, const std::vector<std::string>& flags,
                         const std::vector<std::string>& leftOut = {}) {
  const json want = ImportTree(t.Import(t.PathOf("next.kovex"), flags), {}), got = ImportTree(doc, leftOut);
  EXPECT_TRUE(got == want) << json::diff(want, got).dump(1);
}

Scene WithoutLightsAndCameras() {
  Scene s = LockScene();
  s.lights.clear();
  s.cameras.clear();
  s.cameraSets.clear();
  return s;
}

// LockScene whose wall holds a second box: more points and polygons.
Scene WithBiggerWall() {
  Scene s = LockScene();
  AddBoxFaces(s, 0, {0, 3, 0}, {4, 4, 0.3});
  ComputeBounds(s);
  return s;
}

class UpdateReachTest : public UpdateTest {};

TEST_F(UpdateReachTest, WhatTheUpdateReaches) {
  const std::vector<std::string> none;
  const struct Row {
    const char* what;
    std::function<Scene()> next;  // the file the update reads (LockScene was imported first)
    std::vector<std::string> firstFlags, updateFlags;
    std::function<void(UpdateReachTest&, json&)> edit;  // the user's edits of the saved document
    // What the update must give; `asSaved` is the edited document as the runner saves it.
    std::function<void(UpdateReachTest&, const json& before, json& after, const std::string& asSaved)> check;
  } rows[] = {
      {"break phong edges switched off in the update's dialog, and on again",
       [] { return LockScene(); }, none, {"--set", "12372=0"}, nullptr,
       [](UpdateReachTest& t, const json&, json& after, const std::string&) {
         ExpectFirstImportOf(t, after, {"--set", "12372=0"});
         const json again = t.Update(after, t.PathOf("next.kovex"), {"--set", "12372=1"});
         ExpectFirstImportOf(t, again, {"--set", "12372=1"});
       }},
      {"a lock on the root keeps the whole import as it was", WithoutLightsAndCameras, kElementLevel,
       kElementLevel, [](UpdateReachTest&, json& doc) { Lock(Root(doc)); },
       [](UpdateReachTest& t, const json& before, json& after, const std::string& asSaved) {
         EXPECT_TRUE(Bytes(t.PathOf("updated.json")) == asSaved) << json::diff(before, after).dump(1);
         EXPECT_NE(t.output.find("Locked object kept: " + Root(after)["name"].get<std::string>()), std::string::npos)
             << t.output;
       }},
      {"a user's instance and a camera's target at the top level keep the imported object they show",
       [] { return LockScene(false); }, kElementLevel, kElementLevel,
       [](UpdateReachTest&, json& doc) {
         const json key = At(doc, {"Glass", "Window", "Window :: Glass"})["key"];
         doc["objects"].push_back(Linking(kInstance, "My Window", key));
         json camera = UserNull("My Camera", Vector(0, 2, 9), false);
         camera["type"] = kCamera;
         camera["tags"].push_back({{"type", kTargetTag},
                                   {"name", ""},
                                   {"data", {{"id", 0}, {"entries", json::array({{{"id", 1001}, {"link", 0}}})}}},
                                   {"links", json::array({json::array({1001, key})})}});
         doc["objects"].push_back(camera);
       },
       [](UpdateReachTest& t, const json&, json& after, const std::string&) {
         const json* window = Find(Root(after)["children"], {"Glass", "Window", "Window :: Glass"});
         ASSERT_NE(window, nullptr) << "the window the user's work shows is kept";
         const json* instance = Find(after["objects"], {"My Window"});
         const json* camera = Find(after["objects"], {"My Camera"});
         ASSERT_TRUE(instance && camera);
         EXPECT_EQ((*instance)["links"][0][1], (*window)["key"]);
         EXPECT_EQ((*camera)["tags"][0]["links"][0][1], (*window)["key"]);
         EXPECT_NE(t.output.find("User object kept: Glass"), std::string::npos) << t.output;
       }},
      {"the user's UVW tag on an object the file gives more polygons", WithBiggerWall, kElementLevel,
       kElementLevel,
       [](UpdateReachTest&, json& doc) {
         json& wall = At(doc, {"Brick", "Wall", "Wall :: Brick"});
         json mine;
         for (const json& tag : wall["tags"])
           if (tag["type"] == kUvwTag) mine = tag;
         if (mine.is_null()) throw std::runtime_error("the wall has no UVW tag");
         mine.erase("key");
         mine["name"] = "Mine";
         DropImportMark(mine);
         wall["tags"].push_back(mine);
       },
       [](UpdateReachTest& t, const json& before, json& after, const std::string&) {
         json earlier = before;
         const json& was = At(earlier, {"Brick", "Wall", "Wall :: Brick"});
         const json* wall = Find(Root(after)["children"], {"Brick", "Wall", "Wall :: Brick"});
         ASSERT_NE(wall, nullptr);
         const json* mine = nullptr;
         for (const json& tag : (*wall)["tags"])
           if (tag["name"] == "Mine") mine = &tag;
         ASSERT_NE(mine, nullptr) << "the user's tag stays";
         const size_t polygons = (*wall)["polygons"].size() / 4;
         EXPECT_GT(polygons, was["polygons"].size() / 4);
         ASSERT_EQ((*mine)["uvw"].size(), polygons * 12);
         // The entries of the polygons the wall had are the user's.
         const json& old = was["tags"].back()["uvw"];
         EXPECT_TRUE(std::equal(old.begin(), old.end(), (*mine)["uvw"].begin()));
         EXPECT_NE(t.output.find("User tag resized: Wall :: Brick / Mine"), std::string::npos) << t.output;
       }},
      {"an import made before the marks, holding a newer one below its root", [] { return LockScene(); },
       kElementLevel, kElementLevel,
       [](UpdateReachTest& t, json& doc) {
         for (json& child : Root(doc)["children"]) Unmark(child);
         NestSecondImport(t, doc);
       },
       [](UpdateReachTest& t, const json& before, json& after, const std::string&) {
         ExpectFirstImportOf(t, after, kElementLevel, {"garage"});
         json was = before;
         const json* garage = Find(Root(was)["children"], {"garage"});
         const json* now = Find(Root(after)["children"], {"garage"});
         ASSERT_TRUE(garage && now);
         EXPECT_EQ(Canonical(was, *garage), Canonical(after, *now));
         EXPECT_NE(t.output.find("0 Object Deleted"), std::string::npos) << t.output;
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    output.clear();
    try {
      json doc = Import(WriteScene(LockScene(), "first.kovex"), row.firstFlags);
      if (row.edit) row.edit(*this, doc);
      const json before = doc;
      const std::string asSaved = AsSaved(*this, doc);
      const std::string next = WriteScene(row.next(), "next.kovex");
      json after = Update(doc, next, row.updateFlags);
      EXPECT_EQ(CheckSavedDocument(PathOf("updated.json")), "");
      const std::string bytes = Bytes(PathOf("updated.json"));
      Update(after, next, row.updateFlags);
      EXPECT_TRUE(Bytes(PathOf("updated.json")) == bytes) << "a second update with the same file changed the document";
      row.check(*this, before, after, asSaved);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "the document is not as expected: " << e.what();  // a path that is not there
    }
  }
}

}  // namespace
