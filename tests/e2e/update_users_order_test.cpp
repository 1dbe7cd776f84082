// The order the user gave the import's objects and where the user moved its groups, against
// updates: below a parent whose NoSort tag keeps its children in order the user's order stays
// (what the file adds follows), and an update is stable, whatever the user moved.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "update_support.h"

namespace {

using namespace kovex_test;
using namespace update_test;

// A null of the user's at the top of the root whose link leads to the object of that key.
json PointerTo(const json& key) {
  json pointer = UserNull("Pointer", Vector(), false);
  pointer["data"]["entries"].push_back({{"id", 5000}, {"link", 0}});
  pointer["links"] = json::array({json::array({5000, key})});
  return pointer;
}

std::vector<std::string> NamesBelow(const json& op) {
  std::vector<std::string> names;
  for (const json& child : op["children"]) names.push_back(child["name"]);
  return names;
}

// The object at the path, taken out of the document.
json TakeOut(json& doc, const std::vector<std::string>& path) {
  json* list = &Root(doc)["children"];
  if (path.size() > 1) list = &(*Find(Root(doc)["children"], {path.begin(), path.end() - 1}))["children"];
  for (auto it = list->begin(); it != list->end(); ++it)
    if ((*it)["name"] == path.back()) {
      json op = *it;
      list->erase(it);
      return op;
    }
  throw std::runtime_error("no " + path.back());
}

// The tree with each list of children in name order: the import's objects, wherever the user's
// order holds them.
json AnyOrder(json op) {
  json& children = op["children"];
  for (json& child : children) child = AnyOrder(child);
  std::sort(children.begin(), children.end(), [](const json& a, const json& b) { return a.dump() < b.dump(); });
  return op;
}

// The user's NoSort tags left out: what the import's part is without them.
json WithoutUsersNoSort(json op) {
  json tags = json::array();
  for (const json& tag : op["tags"]) {
    const json& entries = tag["data"]["entries"];
    const bool marked = std::any_of(entries.begin(), entries.end(), [](const json& e) { return e["id"] == kImportMark; });
    if (tag["type"] != kNoSortTag || marked) tags.push_back(tag);
  }
  op["tags"] = tags;
  for (json& child : op["children"]) child = WithoutUsersNoSort(child);
  return op;
}

class UpdateUsersOrderTest : public UpdateTest {};

TEST_F(UpdateUsersOrderTest, EachFaultOnceFound) {
  const struct Row {
    const char* fault;
    std::function<Scene()> next;  // the file the update takes; the first import is LockScene's
    std::function<void(UpdateUsersOrderTest&, json&)> edit;
    std::function<void(json& before, json& after)> check;
    bool inOrder;  // the import's part is a first import's in its order too
  } rows[] = {
      {"NoSort tags on the root and a group keep the user's order of their children",
       [] { return LockScene(); },
       [](UpdateUsersOrderTest&, json& doc) {
         json& root = Root(doc);
         root["tags"].push_back(NoSort(true));
         std::reverse(root["children"].begin(), root["children"].end());
         json& lights = *Find(root["children"], {"Lights"});
         lights["tags"].push_back(NoSort(true));
         std::reverse(lights["children"].begin(), lights["children"].end());
       },
       [](json& before, json& after) {
         EXPECT_EQ(NamesBelow(Root(after)), NamesBelow(Root(before)));
         EXPECT_EQ(NamesBelow(*Find(Root(after)["children"], {"Lights"})),
                   NamesBelow(*Find(Root(before)["children"], {"Lights"})));
       },
       false},
      {"what the file adds below a NoSort tag of the user's follows the user's order",
       [] {
         Scene s = LockScene();
         s.shaders.push_back({"Stone", 0, 0, {0.5, 0.5, 0.5}});
         s.elements[AddBox(s, {0, 0, 5}, {1, 1, 6}, 2)].name = "Plinth";
         ComputeBounds(s);
         return s;
       },
       [](UpdateUsersOrderTest&, json& doc) {
         json& root = Root(doc);
         root["tags"].push_back(NoSort(true));
         std::reverse(root["children"].begin(), root["children"].end());
       },
       [](json& before, json& after) {
         std::vector<std::string> names = NamesBelow(Root(before));
         names.push_back("Stone");
         EXPECT_EQ(NamesBelow(Root(after)), names);
       },
       false},
      {"an object the user tagged NoSort keeps its place",
       [] { return LockScene(); },
       [](UpdateUsersOrderTest&, json& doc) {
         json glass = TakeOut(doc, {"Glass"});
         glass["tags"].push_back(NoSort(false));
         Root(doc)["children"].insert(Root(doc)["children"].begin(), glass);
       },
       [](json& before, json& after) { EXPECT_EQ(NamesBelow(Root(after)), NamesBelow(Root(before))); },
       false},
      {"the cameras' group moved under a light, a user's null linking to a camera target",
       [] {
         Scene s = LockScene();
         s.cameraSets[0] = "Innen";
         return s;
       },
       [](UpdateUsersOrderTest&, json& doc) {
         json cameras = TakeOut(doc, {"Cameras"});
         Root(doc)["children"].push_back(PointerTo((*Find(cameras["children"], {"Free :: Target"}))["key"]));
         (*Find(Root(doc)["children"], {"Lights", "Lamp"}))["children"].push_back(cameras);
       },
       [](json&, json& after) {
         EXPECT_EQ((*Find(Root(after)["children"], {"Lights", "Lamp"}))["children"], json::array()) << "nothing left";
         EXPECT_EQ((*Find(Root(after)["children"], {"Pointer"}))["links"][0][1],
                   (*Find(Root(after)["children"], {"Cameras", "Free :: Target"}))["key"]);
       },
       true},
      {"the lights' group moved under another object, a user's null linking to a light",
       [] { return LockScene(); },
       [](UpdateUsersOrderTest&, json& doc) {
         json lights = TakeOut(doc, {"Lights"});
         Root(doc)["children"].push_back(PointerTo((*Find(lights["children"], {"Lamp"}))["key"]));
         (*Find(Root(doc)["children"], {"Brick"}))["children"].push_back(lights);
       },
       [](json&, json& after) {
         EXPECT_EQ(Find(Root(after)["children"], {"Brick", "Lights"}), nullptr) << "nothing left";
         const json* lamp = Find(Root(after)["children"], {"Lights", "Lamp"});
         ASSERT_NE(lamp, nullptr);
         EXPECT_EQ((*Find(Root(after)["children"], {"Pointer"}))["links"][0][1], (*lamp)["key"]);
       },
       true},
      {"the lights' group hidden, tagged and moved under another object, a user's null linking to it",
       [] { return LockScene(); },
       [](UpdateUsersOrderTest&, json& doc) {
         json lights = TakeOut(doc, {"Lights"});
         lights["editorMode"] = lights["renderMode"] = 1;
         lights["tags"].push_back(UserTag());
         Root(doc)["children"].push_back(PointerTo(lights["key"]));
         (*Find(Root(doc)["children"], {"Brick"}))["children"].push_back(lights);
       },
       [](json&, json& after) {
         // It goes back where the file has it, once, with what the user gave it.
         EXPECT_EQ(Find(Root(after)["children"], {"Brick", "Lights"}), nullptr) << "nothing left";
         json* lights = Find(Root(after)["children"], {"Lights"});
         ASSERT_NE(lights, nullptr);
         EXPECT_TRUE(HasUserTag(*lights));
         EXPECT_EQ((*lights)["editorMode"], 1);
         EXPECT_EQ((*lights)["renderMode"], 1);
         EXPECT_EQ((*Find(Root(after)["children"], {"Pointer"}))["links"][0][1], (*lights)["key"]);
         // The hide is the user's; the rest is a first import's.
         (*lights)["editorMode"] = (*lights)["renderMode"] = 2;
       },
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.fault);
    try {
      json doc = Import(WriteScene(LockScene(), "first.kovex"), kElementLevel);
      row.edit(*this, doc);
      json before = doc;
      const std::string next = WriteScene(row.next(), "next.kovex");
      json after = UpdateAndAgain(doc, next, kElementLevel);
      EXPECT_EQ(InstancesWithoutBase(after["objects"]), "");
      if (row.check) row.check(before, after);
      if (row.inOrder) {
        ExpectLikeFirstImport(after, next, kElementLevel);
      } else {
        json first = Import(next, kElementLevel);
        const json want = AnyOrder(ImportPart(Canonical(first, Root(first))));
        const json got = AnyOrder(WithoutUsersNoSort(ImportPart(Canonical(after, Root(after)))));
        EXPECT_TRUE(got == want) << json::diff(want, got).dump(1);
      }
    } catch (const std::exception& e) {
      ADD_FAILURE() << "the document is not as expected: " << e.what();
    }
  }
}

}  // namespace
