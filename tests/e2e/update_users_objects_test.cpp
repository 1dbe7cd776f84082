// What an update does with objects the user made out of the import's or brought into it: copies
// of imported objects, locks on records the file renumbered or holds twice, another
// import's objects moved below the root, and records the file moves into a group the user
// locked. Each reached the way a user reaches it: import, edit the saved document, update, and
// a second update with the same file that changes nothing.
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

int Count(json& doc, const std::vector<std::string>& parent, const std::string& name, int type) {
  json* op = parent.empty() ? &Root(doc) : Find(Root(doc)["children"], parent);
  return op ? CountChildren(*op, name, type) : -1;
}

// Instances of one window at those places along x.
Scene Windows(std::vector<double> xs) {
  Scene s = NewScene();
  s.shaders.push_back({"Glass", 0, 0, {0.8, 0.9, 1.0}});
  s.stories.push_back({0, "Ground", 0, 3});
  s.classes.push_back({0, "Windows"});
  s.layers.push_back({"L1"});
  for (double x : xs) {
    Element& e = s.elements[AddBox(s, {x, 1, 0}, {x + 1, 2, 1})];
    e.name = e.baseName = "Fenster 1,20";
    e.isInstance = true;
    e.position = {x, 0, 0};
    e.sizeA = e.baseSizeA = e.sizeB = e.baseSizeB = e.height = e.baseHeight = 1;
  }
  ComputeBounds(s);
  return s;
}

// LockScene whose two first lights stand as one name at one place, and without the first.
Scene TwinLamps(bool both) {
  Scene s = LockScene();
  s.lights[1].name = "Lamp";
  if (!both) s.lights.erase(s.lights.begin());
  ComputeBounds(s);
  return s;
}

// Two camera sets; "Küche" in the second, or moved by the file into the first.
Scene CameraSets(bool moved) {
  Scene s = LockScene();
  s.cameraSets = {"Außen", "Innen"};
  s.cameras[0].setIndex = 0;
  Camera& kitchen = s.cameras.emplace_back();
  kitchen.name = "Küche";
  kitchen.position = {3, 1.6, 3};
  kitchen.target = {0, 1, 0};
  kitchen.setIndex = moved ? 0 : 1;
  return s;
}

// LockScene whose aimed light the file renamed in its place, and a new "Aimed" elsewhere.
Scene AimedRenamed() {
  Scene s = LockScene();
  Light another = s.lights.back();
  s.lights.back().name = "Beam";
  another.position = {5, 2.5, 5};
  another.target = {5, 0, 5};
  s.lights.push_back(another);
  ComputeBounds(s);
  return s;
}

// LockScene without the light "Lamp".
Scene WithoutLamp() {
  Scene s = LockScene();
  s.lights.erase(s.lights.begin());
  return s;
}

// The object with everything below it as a copy: a save numbers its own keys.
json CopyOf(json op) {
  op.erase("key");
  for (json& tag : op["tags"]) tag.erase("key");
  for (json& child : op["children"]) child = CopyOf(child);
  return op;
}

// A copy of the object at the path, as the host's duplicate makes it: after it, with its name.
json& Duplicate(json& doc, const std::vector<std::string>& path, const std::string& name) {
  std::vector<std::string> parentPath(path.begin(), path.end() - 1);
  json& siblings = parentPath.empty() ? Root(doc)["children"] : (*Find(Root(doc)["children"], parentPath))["children"];
  json copy = CopyOf(*Find(Root(doc)["children"], path));
  copy["name"] = name;
  for (size_t i = 0; i < siblings.size(); ++i)
    if (siblings[i]["name"] == path.back()) {
      siblings.insert(siblings.begin() + static_cast<long>(i) + 1, copy);
      return siblings[i + 1];
    }
  throw std::runtime_error("nothing to copy");
}

bool Marked(const json& op) {
  for (const json& entry : op["data"]["entries"])
    if (entry["id"] == kImportMark) return true;
  return false;
}

// The garage's "Brick" group with its walls moved below the house's root, the garage's root
// after the house's.
void MoveOtherImportsGroup(UpdateTest& t, json& doc) {
  json garage = SecondImport(t, doc);
  json& groups = garage["children"];
  for (auto it = groups.begin(); it != groups.end(); ++it)
    if ((*it)["name"] == "Brick") {
      Root(doc)["children"].push_back(*it);
      groups.erase(it);
      break;
    }
  doc["objects"].push_back(garage);
}

// The moved group stays as it was, and the house's own part is a first import's.
void ExpectOtherImportsGroupKept(UpdateTest& t, json& before, json& after) {
  const json moved = Content(Root(before)["children"].back());
  json& children = Root(after)["children"];
  int found = 0;
  for (auto it = children.begin(); it != children.end();)
    if (Content(*it) == moved) {
      ++found;
      it = children.erase(it);
    } else {
      ++it;
    }
  EXPECT_EQ(found, 1) << "the other import's group, as it was";
  t.ExpectLikeFirstImport(after, t.PathOf("next.kovex"), kElementLevel);
}

class UpdateUsersObjectsTest : public UpdateTest {};

TEST_F(UpdateUsersObjectsTest, EachFaultOnceFound) {
  const struct Row {
    const char* fault;
    std::function<Scene()> first, next;
    std::function<void(UpdateUsersObjectsTest&, json&)> edit;
    std::function<void(UpdateUsersObjectsTest&, json& before, json& after)> check;
    bool likeFirstImport = true;  // the import's part is a first import's (the user's edits aside)
  } rows[] = {
      {"a copy of a lamp under the same name is the user's",
       [] { return LockScene(); }, [] { return LockScene(); },
       [](UpdateUsersObjectsTest&, json& doc) {
         Duplicate(doc, {"Lights", "Lamp"}, "Lamp")["position"] = {5, 2.5, 5};
       },
       [](UpdateUsersObjectsTest&, json&, json& after) {
         EXPECT_EQ(Count(after, {"Lights"}, "Lamp", kLight), 2);
         const json* copy = Find(Root(after)["children"], {"Lights", "Lamp#1"});
         ASSERT_NE(copy, nullptr);
         EXPECT_EQ((*copy)["position"], json({5, 2.5, 5})) << "as the user left it";
         EXPECT_FALSE(Marked(*copy)) << "the user's from now on";
       }},
      {"a renamed copy stays when the file drops the original",
       [] { return LockScene(); }, WithoutLamp,
       [](UpdateUsersObjectsTest&, json& doc) { Duplicate(doc, {"Lights", "Lamp"}, "Lamp copy"); },
       [](UpdateUsersObjectsTest&, json&, json& after) {
         EXPECT_EQ(Count(after, {"Lights"}, "Lamp", kLight), 0);
         EXPECT_EQ(Count(after, {"Lights"}, "Lamp copy", kLight), 1);
         EXPECT_EQ(Count(after, {"Lights"}, "Lamp :: Target", kNull), 1) << "the copy keeps its aim";
       },
       false},
      {"a copy of a group with its walls, put elsewhere below the root",
       [] { return LockScene(); }, [] { return LockScene(); },
       [](UpdateUsersObjectsTest&, json& doc) {
         json copy = CopyOf(*Find(Root(doc)["children"], {"Brick"}));
         copy["name"] = "Brick copy";
         Root(doc)["children"].push_back(copy);
       },
       [](UpdateUsersObjectsTest&, json& before, json& after) {
         const json* copy = Find(Root(after)["children"], {"Brick copy"});
         ASSERT_NE(copy, nullptr);
         EXPECT_EQ((*copy)["children"].size(), (*Find(Root(before)["children"], {"Brick copy"}))["children"].size());
         EXPECT_FALSE(Marked(*copy)) << "the user's from now on";
       }},
      {"a group the user renamed is no copy: it goes, its walls to the group built again",
       [] { return LockScene(); }, [] { return LockScene(); },
       [](UpdateUsersObjectsTest&, json& doc) { (*Find(Root(doc)["children"], {"Brick"}))["name"] = "Bricks"; },
       [](UpdateUsersObjectsTest&, json&, json& after) {
         EXPECT_EQ(Find(Root(after)["children"], {"Bricks"}), nullptr) << "nothing of the user's in it";
       }},
      {"another import's group moved below the root stays",
       [] { return LockScene(); }, [] { return LockScene(); }, MoveOtherImportsGroup,
       ExpectOtherImportsGroupKept, false},
      {"another import's group below a root imported before marks",
       [] { return LockScene(); }, [] { return LockScene(); },
       [](UpdateUsersObjectsTest& t, json& doc) {
         for (json& child : Root(doc)["children"]) Unmark(child);
         json& entries = Root(doc)["data"]["entries"];  // the root's number
         entries.erase(std::remove_if(entries.begin(), entries.end(), [](const json& e) { return e["id"] == kImportSelf; }),
                       entries.end());
         MoveOtherImportsGroup(t, doc);
       },
       ExpectOtherImportsGroupKept, false},
      {"a lock stands for its record by the file's name, not the import's numbering",
       [] { return Windows({14, 18, 22}); }, [] { return Windows({18, 23}); },
       [](UpdateUsersObjectsTest&, json& doc) {
         json* window = Find(Root(doc)["children"], {"Instances", "Fenster 1,20", "Fenster 1,20 :: 1"});
         ASSERT_NE(window, nullptr);
         ASSERT_EQ((*window)["position"][0], 18);
         Lock(*window);
       },
       [](UpdateUsersObjectsTest&, json&, json& after) {
         std::vector<double> xs;
         for (const json& op : (*Find(Root(after)["children"], {"Instances", "Fenster 1,20"}))["children"])
           xs.push_back(op["position"][0].get<double>());
         std::sort(xs.begin(), xs.end());
         EXPECT_EQ(xs, (std::vector<double>{18, 23}));
       },
       false},
      {"of two lamps at one place the locked one stays once when the file drops the other",
       [] { return TwinLamps(true); }, [] { return TwinLamps(false); },
       [](UpdateUsersObjectsTest&, json& doc) { Lock(*Find(Root(doc)["children"], {"Lights", "Lamp#1"})); },
       [](UpdateUsersObjectsTest&, json&, json& after) {
         EXPECT_EQ(Count(after, {"Lights"}, "Lamp", kLight), 1);
       }},
      {"a locked target whose light the file renamed stays beside the new light of its old name",
       [] { return LockScene(); }, AimedRenamed,
       [](UpdateUsersObjectsTest&, json& doc) { Lock(*Find(Root(doc)["children"], {"Lights", "Aimed :: Target"})); },
       [](UpdateUsersObjectsTest&, json& before, json& after) {
         EXPECT_EQ(Count(after, {"Lights"}, "Beam :: Target", kNull), 1);
         const json locked = Content(*Find(Root(before)["children"], {"Lights", "Aimed :: Target"}));
         std::vector<json> targets;
         for (const json& op : (*Find(Root(after)["children"], {"Lights"}))["children"])
           if (op["name"] == "Aimed :: Target") targets.push_back(Content(op));
         ASSERT_EQ(targets.size(), 2u) << "the lock and the new light's target";
         EXPECT_EQ(std::count(targets.begin(), targets.end(), locked), 1) << "the lock as the user left it";
         EXPECT_TRUE(targets[0]["position"] == json({5, 0, 5}) || targets[1]["position"] == json({5, 0, 5}));
       },
       false},
      {"a record the file moves into a locked group keeps its object where it was",
       [] { return CameraSets(false); }, [] { return CameraSets(true); },
       [](UpdateUsersObjectsTest&, json& doc) { Lock(*Find(Root(doc)["children"], {"Cameras", "Außen"})); },
       [](UpdateUsersObjectsTest& t, json& before, json& after) {
         EXPECT_EQ(Content(*Find(Root(after)["children"], {"Cameras", "Außen"})),
                   Content(*Find(Root(before)["children"], {"Cameras", "Außen"})));
         json* kitchen = Find(Root(after)["children"], {"Cameras", "Innen", "Küche"});
         ASSERT_NE(kitchen, nullptr) << "not deleted";
         EXPECT_EQ(Content(*kitchen), Content(*Find(Root(before)["children"], {"Cameras", "Innen", "Küche"})));
         EXPECT_EQ(InstancesWithoutBase(after["objects"]), "");
         EXPECT_NE(t.output.find("Object kept out of a locked group: Küche"), std::string::npos) << t.output;
       },
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.fault);
    output.clear();
    try {
      json doc = Import(WriteScene(row.first(), "first.kovex"), kElementLevel);
      if (row.edit) row.edit(*this, doc);
      json before = doc;
      const std::string next = WriteScene(row.next(), "next.kovex");
      json after = UpdateAndAgain(doc, next, kElementLevel);
      if (row.check) row.check(*this, before, after);
      if (row.likeFirstImport) ExpectLikeFirstImport(after, next, kElementLevel);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "the document is not as expected: " << e.what();
    }
  }
}

}  // namespace
