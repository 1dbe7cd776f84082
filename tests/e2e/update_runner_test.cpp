// Update mode the way a user reaches it: an import saved by the runner, the saved document
// edited (locks, tags and objects of one's own), then the same exchange file imported into it
// again with the root chosen as the update target, twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/types.h"
#include "kovex_writer.h"
#include "update_support.h"

namespace {

using nlohmann::json;
using namespace kovex_test;
using namespace update_test;
using UpdateRunnerTest = UpdateTest;

TEST_F(UpdateRunnerTest, WhatTheUserLockedStaysOnceAndUnchangedThroughTwoUpdates) {
  const std::string file = WriteScene(LockScene());
  json doc = Import(file, kElementLevel);
  ASSERT_NE(Find(Root(doc)["children"], {"Brick", "Slab", "Slab :: Brick"}), nullptr) << doc.dump(1);

  // Locked where the import put them; the last three are the user's own nulls inside an
  // object the update refills, where they stay.
  const struct Row {
    const char* what;
    std::vector<std::string> path;  // below the root
    int type;
    bool userMade;  // a null of the user's, locked, inside the object before it
  } rows[] = {
      {"polygon object", {"Brick", "Slab", "Slab :: Brick"}, kPolygon, false},
      {"element null", {"Brick", "Wall"}, kNull, false},
      {"light", {"Lights", "Lamp"}, kLight, false},
      {"light with target", {"Lights", "Aimed"}, kLight, false},
      {"camera", {"Cameras", "Free"}, kCamera, false},
      {"camera set", {"Cameras", "Views"}, kNull, false},
      {"shader group", {"Glass"}, kNull, false},
      {"instance base", {"Instance Bases", "Chair"}, kNull, false},
      {"inside a light", {"Lights", "Spot", "In Light"}, kNull, true},
      {"inside a camera", {"Cameras", "Side", "In Camera"}, kNull, true},
      {"inside an instance", {"Instances", "Chair", "Chair :: 1", "In Instance"}, kNull, true},
  };
  std::vector<json> before;
  std::vector<Vector> worldBefore;
  for (const Row& row : rows) {
    if (row.userMade) {
      json* holder = Find(Root(doc)["children"], std::vector<std::string>(row.path.begin(), row.path.end() - 1));
      ASSERT_NE(holder, nullptr) << row.what;
      (*holder)["children"].push_back(UserNull(row.path.back(), Vector(0.5, 1, -2), true));
    } else {
      json* op = Find(Root(doc)["children"], row.path);
      ASSERT_NE(op, nullptr) << row.what;
      Lock(*op);
    }
    worldBefore.push_back(World(doc, row.path).off);
    before.push_back(Content(*Find(Root(doc)["children"], row.path)));
  }

  UpdateTwice(doc, file, [&](json& updated) {
    for (size_t i = 0; i < std::size(rows); ++i) {
      const Row& row = rows[i];
      SCOPED_TRACE(row.what);
      std::vector<std::string> parentPath(row.path.begin(), row.path.end() - 1);
      const json& parent = parentPath.empty() ? Root(updated) : *Find(Root(updated)["children"], parentPath);
      EXPECT_EQ(CountChildren(parent, row.path.back(), row.type), 1);
      const json* now = Find(Root(updated)["children"], row.path);
      ASSERT_NE(now, nullptr);
      const Vector world = World(updated, row.path).off;
      EXPECT_NEAR((world - worldBefore[i]).GetLength(), 0.0, 1e-9) << "world placement kept";
      EXPECT_EQ(Content(*now), before[i]);
    }
    // What is not locked is there once: the other lights and cameras, and the instances.
    EXPECT_EQ(CountChildren(*Find(Root(updated)["children"], {"Lights"}), "Spot", kLight), 1);
    EXPECT_EQ(CountChildren(*Find(Root(updated)["children"], {"Cameras"}), "Side", kCamera), 1);
    EXPECT_EQ(CountChildren(*Find(Root(updated)["children"], {"Instances", "Chair"}), "Chair :: 1", kInstance), 1);
    EXPECT_EQ(CountChildren(*Find(Root(updated)["children"], {"Brick", "Slab"}), "Slab :: Brick", kPolygon), 1);
    EXPECT_EQ(InstancesWithoutBase(updated["objects"]), "");
  });
}

// The groups of the instance pass, edited by the user (sort tag taken off, made visible) and
// locked: each stays as the user left it, and the instances still show their base, which the
// update rebuilds.
TEST_F(UpdateRunnerTest, ALockedInstanceGroupStaysAsTheUserLeftItAndItsInstancesShowTheirBase) {
  const std::string file = WriteScene(LockScene());
  const std::vector<std::string> asObjects = {"--set", "12103=0", "--set", "12110=1", "--instances", "objects"};
  const struct Row {
    const char* group;
    std::vector<std::string> flags;
  } rows[] = {{"Instances", kElementLevel}, {"Instance Bases", kElementLevel}, {"Objects", asObjects}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.group);
    json doc = Import(file, row.flags);
    json* group = Find(Root(doc)["children"], {row.group});
    ASSERT_NE(group, nullptr) << Root(doc).dump(1);
    (*group)["tags"] = json::array();
    (*group)["editorMode"] = (*group)["renderMode"] = 2;
    Lock(*group);
    const json before = Content(*group);
    UpdateTwice(
        doc, file,
        [&](json& updated) {
          EXPECT_EQ(CountChildren(Root(updated), row.group, kNull), 1);
          const json* now = Find(Root(updated)["children"], {row.group});
          ASSERT_NE(now, nullptr);
          EXPECT_TRUE(Content(*now) == before) << json::diff(before, Content(*now)).dump();
          EXPECT_EQ(InstancesWithoutBase(updated["objects"]), "");
        },
        row.flags);
  }
}

// ---- What the user made ----------------------------------------------------------------

constexpr int kCube = 5159;
constexpr int kImportMark = 1027290;  // container entry of every object an import made

bool Marked(const json& op) {
  for (const json& entry : op["data"]["entries"])
    if (entry["id"] == kImportMark) return entry.value("int32", 0) == 1;
  return false;
}

bool Mine(const json& op) {
  for (const json& tag : op["tags"])
    if (tag["name"] == "mine") return true;
  return false;
}

// An object of the user's own, told apart by a tag of its own; a polygon object gets a
// triangle far from the scene, a light a colour.
json UserObject(int type, const std::string& name) {
  json op = UserNull(name, Vector(0.5, 1, -2), false);
  op["type"] = type;
  op["rotation"] = {0.3, 0, 0};
  op["editorMode"] = op["renderMode"] = 2;
  op["tags"].push_back({{"type", 1050001}, {"name", "mine"}, {"data", {{"id", 0}, {"entries", json::array()}}}});
  op["data"] = {{"id", 0}, {"entries", json::array({{{"id", 5000}, {"string", "the user's"}}})}};
  if (type == kPolygon) {
    op["points"] = {40, 0, 0, 41, 0, 0, 40, 1, 0};
    op["polygons"] = {0, 1, 2, 2};
    op["pointCount"] = 3;
    op["polygonCount"] = 1;
  }
  if (type == kLight) op["data"]["entries"].push_back({{"id", 90000}, {"vector", {1, 0, 0}}});
  return op;
}

// The user's objects of that name anywhere below `objects`, each with the chain of objects
// that leads to it (it last).
void FindMine(json& objects, const std::string& name, std::vector<json*> chain, std::vector<std::vector<json*>>& found) {
  for (json& op : objects) {
    chain.push_back(&op);
    if (Mine(op) && op["name"] == name) found.push_back(chain);
    FindMine(op["children"], name, chain, found);
    chain.pop_back();
  }
}

Matrix WorldOf(const std::vector<json*>& chain) {
  Matrix m;
  for (const json* op : chain)
    m = m * MatrixMove(ToVector((*op)["position"])) * HPBToMatrix(ToVector((*op)["rotation"])) *
        MatrixScale(ToVector((*op)["scale"]));
  return m;
}

// The tree as the import made it, in its order: the user's objects taken out, what a save
// renumbers dropped, and without the marks (of objects and tags) when asked.
json Imported(json op, bool withMarks = true) {
  op.erase("key");
  op.erase("links");
  op.erase("layer");
  for (json& tag : op["tags"]) {
    tag.erase("key");
    tag.erase("links");
  }
  if (!withMarks) Unmark(op);
  json children = json::array();
  for (const json& child : op["children"])
    if (!Mine(child)) children.push_back(Imported(child, withMarks));
  op["children"] = std::move(children);
  return op;
}

// Every object below the root, the root's own children on.
void ForEachBelow(json& parent, const std::function<void(json&)>& visit) {
  for (json& op : parent["children"]) {
    visit(op);
    ForEachBelow(op, visit);
  }
}

TEST_F(UpdateRunnerTest, WhatTheUserMadeStaysOnceAndUnchangedThroughTwoUpdates) {
  const std::string file = WriteScene(LockScene());
  json doc = Import(file, kElementLevel);
  const json firstImport = Imported(Root(doc));
  ForEachBelow(Root(doc), [](json& op) { EXPECT_TRUE(Marked(op)) << op["name"] << " carries the import's mark"; });

  const struct Row {
    const char* what;
    int type;
    const char* name;
    std::vector<std::string> parent;  // below the root, where the user puts it
    std::vector<std::string> after;   // where it stands after an update
  } rows[] = {
      {"polygon object named as an imported one", kPolygon, "Slab :: Brick", {"Brick", "Slab"}, {"Brick", "Slab"}},
      {"cube under the root", kCube, "My Cube", {}, {}},
      {"light named as an imported one", kLight, "Lamp", {"Lights"}, {"Lights"}},
      {"camera in a camera set", kCamera, "My View", {"Cameras", "Views"}, {"Cameras", "Views"}},
      {"cube inside an imported light", kCube, "In Spot", {"Lights", "Spot"}, {"Lights", "Spot"}},
      {"light inside an imported instance", kLight, "In Chair", {"Instances", "Chair", "Chair :: 1"},
       {"Instances", "Chair", "Chair :: 1"}},
  };
  std::vector<json> before;
  std::vector<Vector> worldBefore;
  for (const Row& row : rows) {
    json* parent = row.parent.empty() ? &Root(doc) : Find(Root(doc)["children"], row.parent);
    ASSERT_NE(parent, nullptr) << row.what;
    json& children = (*parent)["children"];
    children.insert(children.begin(), UserObject(row.type, row.name));  // met first by a walk
    std::vector<std::vector<json*>> found;
    FindMine(doc["objects"], row.name, {}, found);
    ASSERT_EQ(found.size(), 1u) << row.what;
    worldBefore.push_back(WorldOf(found[0]).off);
    before.push_back(Content(*found[0].back()));
  }

  UpdateTwice(doc, file, [&](json& updated) {
    for (size_t i = 0; i < std::size(rows); ++i) {
      const Row& row = rows[i];
      SCOPED_TRACE(row.what);
      std::vector<std::vector<json*>> found;
      FindMine(updated["objects"], row.name, {}, found);
      ASSERT_EQ(found.size(), 1u) << "present once";
      const std::vector<json*>& chain = found[0];
      std::vector<std::string> parentPath;
      for (size_t k = 1; k + 1 < chain.size(); ++k) parentPath.push_back((*chain[k])["name"].get<std::string>());
      EXPECT_EQ(parentPath, row.after);
      EXPECT_FALSE(Marked(*chain.back())) << "not taken for the import's";
      EXPECT_NEAR((WorldOf(chain).off - worldBefore[i]).GetLength(), 0.0, 1e-9) << "world placement kept";
      EXPECT_EQ(Content(*chain.back()), before[i]);
    }
    const json now = Imported(Root(updated));
    EXPECT_TRUE(now == firstImport) << "the import's objects as a first import makes them, once: "
                                    << json::diff(firstImport, now).dump();
    EXPECT_EQ(InstancesWithoutBase(updated["objects"]), "");
    ForEachBelow(Root(updated), [](json& op) { EXPECT_EQ(Marked(op), !Mine(op)) << op["name"]; });
  });
}

// The first quad of a polygon object split in two triangles, its UVW tag kept in step.
void Triangulate(json& op) {
  json& p = op["polygons"];
  const json a = p[0], b = p[1], c = p[2], d = p[3];
  json split = {a, b, c, c, a, c, d, d};
  split.insert(split.end(), p.begin() + 4, p.end());
  p = split;
  op["polygonCount"] = op["polygonCount"].get<int>() + 1;
  for (json& tag : op["tags"]) {
    if (!tag.contains("uvw")) continue;
    json uvw(tag["uvw"].begin(), tag["uvw"].begin() + 12);
    uvw.insert(uvw.end(), tag["uvw"].begin(), tag["uvw"].end());
    tag["uvw"] = uvw;
  }
}

// A polygon object without points and polygons.
void Empty(json& op) {
  op["points"] = op["polygons"] = json::array();
  op["pointCount"] = op["polygonCount"] = 0;
  for (json& tag : op["tags"]) {
    for (const char* perPolygon : {"uvw", "brokenEdges"})
      if (tag.contains(perPolygon)) tag[perPolygon] = json::array();
  }
}

// What the user locked or made keeps its geometry as the user left it: no later pass of the
// update (optimisation, removal of empty objects) reaches it.
TEST_F(UpdateRunnerTest, TheGeometryOfWhatTheUserLockedOrMadeStaysAsTheUserLeftIt) {
  const std::string file = WriteScene(LockScene());
  json doc = Import(file, kElementLevel);
  const struct Row {
    const char* what;
    std::vector<std::string> path;  // of the polygon object, below the root
    void (*edit)(json& doc);
  } rows[] = {
      {"locked polygon object, triangulated", {"Brick", "Slab", "Slab :: Brick"},
       [](json& d) {
         json& op = *Find(Root(d)["children"], {"Brick", "Slab", "Slab :: Brick"});
         Triangulate(op);
         Lock(op);
       }},
      {"locked polygon object, emptied", {"Glass", "Window", "Window :: Glass"},
       [](json& d) {
         json& op = *Find(Root(d)["children"], {"Glass", "Window", "Window :: Glass"});
         Empty(op);
         Lock(op);
       }},
      {"polygon object in a locked null, emptied", {"Brick", "Wall", "Wall :: Brick"},
       [](json& d) {
         Empty(*Find(Root(d)["children"], {"Brick", "Wall", "Wall :: Brick"}));
         Lock(*Find(Root(d)["children"], {"Brick", "Wall"}));
       }},
      {"the user's own polygon object, a square of two triangles", {"Brick", "Sketch"},
       [](json& d) {
         json op = UserObject(kPolygon, "Sketch");
         op["points"] = {40, 0, 0, 41, 0, 0, 41, 1, 0, 40, 1, 0};
         op["polygons"] = {0, 1, 2, 2, 0, 2, 3, 3};
         op["pointCount"] = 4;
         op["polygonCount"] = 2;
         (*Find(Root(d)["children"], {"Brick"}))["children"].push_back(op);
       }},
  };
  std::vector<json> before;
  for (const Row& row : rows) {
    row.edit(doc);
    const json* op = Find(Root(doc)["children"], row.path);
    ASSERT_NE(op, nullptr) << row.what;
    before.push_back(Content(*op));
  }
  UpdateTwice(doc, file, [&](json& updated) {
    for (size_t i = 0; i < std::size(rows); ++i) {
      const Row& row = rows[i];
      SCOPED_TRACE(row.what);
      const json* parent = Find(Root(updated)["children"], std::vector(row.path.begin(), row.path.end() - 1));
      const json* now = Find(Root(updated)["children"], row.path);
      EXPECT_EQ(parent ? CountChildren(*parent, row.path.back(), kPolygon) : 0, 1);
      if (now) {
        EXPECT_TRUE(Content(*now) == before[i]) << json::diff(before[i], Content(*now)).dump();
      }
    }
  });
}

TEST_F(UpdateRunnerTest, ADocumentImportedBeforeTheMarkUpdatesOnceAndTakesTheMark) {
  const std::string file = WriteScene(LockScene());
  json doc = Import(file, kElementLevel);
  const json firstImport = Imported(Root(doc), false);
  Unmark(Root(doc));
  ASSERT_EQ(Imported(Root(doc)), firstImport);
  UpdateTwice(doc, file, [&](json& updated) {
    const json now = Imported(Root(updated), false);
    EXPECT_TRUE(now == firstImport) << "nothing built twice, nothing lost: " << json::diff(firstImport, now).dump();
    ForEachBelow(Root(updated), [](json& op) { EXPECT_TRUE(Marked(op)) << op["name"] << " now carries the mark"; });
  });
}

// An object whose record left the file stays when the user put something inside it, with what
// the user put there; the user's own empty polygon object stays too.
TEST_F(UpdateRunnerTest, AnObjectThatLeftTheFileStaysForWhatTheUserPutInsideIt) {
  const std::vector<std::string> flags = {"--set", "12103=0", "--set", "12110=1"};
  json doc = Import(WriteScene(LockScene()), flags);
  json* window = Find(Root(doc)["children"], {"Glass", "Window", "Window :: Glass"});
  ASSERT_NE(window, nullptr) << Root(doc).dump(1);
  (*window)["children"].push_back(UserObject(kCube, "In Window"));
  const json windowBefore = Content(*window);
  json empty = UserObject(kPolygon, "Sketch");
  empty["points"] = json::array();
  empty["polygons"] = json::array();
  empty["pointCount"] = empty["polygonCount"] = 0;
  Root(doc)["children"].push_back(empty);

  // The window is gone from the file: what holds the user's cube stays as it was.
  doc = Update(doc, WriteScene(LockScene(false), "no-window.kovex"), flags);
  const json* kept = Find(Root(doc)["children"], {"Glass", "Window", "Window :: Glass"});
  ASSERT_NE(kept, nullptr) << Root(doc).dump(1);
  EXPECT_EQ(Content(*kept), windowBefore);
  // The shader's group goes with the window, so the group is what stays.
  EXPECT_NE(output.find("User object kept: Glass"), std::string::npos) << output;
  ASSERT_NE(Find(Root(doc)["children"], {"Sketch"}), nullptr) << "the user's own empty object stays";
}

TEST_F(UpdateRunnerTest, SameNamedElementsKeepTheirOwnNullsAndTheUsersTags) {
  Scene s = NewScene();
  s.shaders.push_back({"Brick", 0, 0, {0.6, 0.3, 0.2}});
  s.stories.push_back({0, "Ground", 0, 3});
  s.classes.push_back({0, "Walls"});
  s.layers.push_back({"L1"});
  s.elements[AddBox(s, {0, 0, 0}, {1, 3, 0.3})].name = "Wall";
  s.elements[AddBox(s, {5, 0, 0}, {6, 3, 0.3})].name = "Wall";
  ComputeBounds(s);
  const std::string file = WriteScene(s);
  json doc = Import(file, kElementLevel);

  // The user tags the null of the wall at x 0 and the polygon object of the wall at x 5.
  const json userTag = {{"type", 1050001}, {"name", "mine"}, {"data", {{"id", 0}, {"entries", json::array()}}}};
  for (int k = 0; k < 2; ++k) {
    json* wall = Find(Root(doc)["children"], {"Brick", "Wall#" + std::to_string(k)});
    ASSERT_NE(wall, nullptr);
    json& object = (*wall)["children"][0];
    if (XsOf(object)[0] < 2)
      (*wall)["tags"].push_back(userTag);
    else
      object["tags"].push_back(userTag);
  }

  // The same file, then one with a third wall added at its end, twice: the sort of the first
  // of those puts the new wall's null behind the others, where the file has it.
  Scene more = s;
  more.elements[AddBox(more, {10, 0, 0}, {11, 3, 0.3})].name = "Wall";
  ComputeBounds(more);
  const std::string moreFile = WriteScene(more, "more.kovex");
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(testing::Message() << "update " << round);
    doc = Update(doc, round == 1 ? file : moreFile, kElementLevel);
    const json& brick = *Find(Root(doc)["children"], {"Brick"});
    ASSERT_EQ(CountChildren(brick, "Wall", kNull), round == 1 ? 2 : 3) << brick.dump(1);
    for (const json& wall : brick["children"]) {
      ASSERT_EQ(wall["children"].size(), 1u) << "one object per element";
      const json& object = wall["children"][0];
      const double x = XsOf(object)[0];
      const auto tagged = [](const json& op) {
        for (const json& tag : op["tags"])
          if (tag["name"] == "mine") return true;
        return false;
      };
      EXPECT_EQ(tagged(wall), x < 2) << "the user's tag stays on the null of the wall at x 0";
      EXPECT_EQ(tagged(object), x > 2 && x < 8) << "and on the object of the wall at x 5";
    }
  }
}

TEST_F(UpdateRunnerTest, ARecordWithNothingToBuildMakesNoInstances) {
  Scene s = MakeBoxScene();
  for (int i = 0; i < 2; ++i) {
    const int32_t chair = AddBox(s, {3.0 + 2 * i, 0, 0}, {4.0 + 2 * i, 1, 1});
    const int32_t marker = AddElement(s);  // no polygons, no lights
    for (const auto& [index, name] : {std::pair{chair, "Chair"}, {marker, "Marker"}}) {
      Element& e = s.elements[index];
      e.name = e.baseName = name;
      e.isInstance = true;
      e.sizeA = e.baseSizeA = e.sizeB = e.baseSizeB = e.height = e.baseHeight = 1;
    }
  }
  ComputeBounds(s);
  const std::string file = WriteScene(s);
  json doc = Import(file, {"--instances", "all"});
  for (int round = 0; round <= 2; ++round) {
    SCOPED_TRACE(testing::Message() << "update " << round);
    if (round > 0) doc = Update(doc, file, {"--instances", "all"});
    EXPECT_EQ(InstancesWithoutBase(doc["objects"]), "");
    EXPECT_EQ(Find(Root(doc)["children"], {"Instances", "Marker"}), nullptr);
    ASSERT_NE(Find(Root(doc)["children"], {"Instances", "Chair", "Chair :: 1"}), nullptr) << doc.dump(1);
  }
}

// Lights and cameras that share a name, one of each locked by the user: the locked one stays
// the object of its own record, with its own target null, and the others are rebuilt at their
// places, in file order, through two updates.
TEST_F(UpdateRunnerTest, ALockedLightOrCameraAmongSameNamedOnesStandsForItsOwnRecord) {
  Scene s = MakeBoxScene();
  for (int i = 0; i < 3; ++i) {
    Light& l = s.lights.emplace_back();
    l.name = "Lamp";
    l.type = 2;  // with a target
    l.lightNumber = -1;
    l.position = {1.0 + 10 * i, 2.5, 1};
    l.target = {1.0 + 10 * i, 0, 1};
    l.colour = {1, 1, 1};
    Camera& c = s.cameras.emplace_back();
    c.name = "View";
    c.position = {1.0 + 10 * i, 1.6, 8};
    c.target = {1.0 + 10 * i, 1, 0};
  }
  ComputeBounds(s);
  const std::string file = WriteScene(s);
  const struct {
    const char* group;
    const char* name;
    int type;
  } kinds[] = {{"Lights", "Lamp", kLight}, {"Cameras", "View", kCamera}};

  for (int locked = 0; locked < 3; ++locked) {
    SCOPED_TRACE(testing::Message() << "record " << locked << " locked");
    json doc = Import(file, {});
    std::vector<json> before;
    for (const auto& kind : kinds) {
      json* op = Find(Root(doc)["children"], {kind.group, kind.name + std::string("#") + std::to_string(locked)});
      ASSERT_NE(op, nullptr) << Root(doc).dump(1);
      Lock(*op);
      before.push_back(Content(*op));
    }
    UpdateTwice(doc, file, [&](json& updated) {
      for (size_t k = 0; k < std::size(kinds); ++k) {
        SCOPED_TRACE(kinds[k].group);
        const json& group = *Find(Root(updated)["children"], {kinds[k].group});
        std::vector<double> xs;
        for (const json& op : group["children"]) {
          if (op["type"] != kinds[k].type) continue;
          const double x = op["position"][0].get<double>();
          xs.push_back(x);
          // It aims at the target null of its own record.
          const json links = op["tags"][0].value("links", json::array());
          ASSERT_EQ(links.size(), 1u) << op.dump();
          const json* target = nullptr;
          for (const json& other : group["children"])
            if (other["key"] == links[0][1]) target = &other;
          ASSERT_NE(target, nullptr);
          EXPECT_EQ((*target)["name"], kinds[k].name + std::string(" :: Target"));
          EXPECT_EQ((*target)["position"][0].get<double>(), x) << "the target of the one at x " << x;
          if (x == 1.0 + 10 * locked) {
            EXPECT_EQ(Content(op), before[k]) << "the locked one, unchanged";
          }
        }
        EXPECT_EQ(xs, (std::vector<double>{1, 11, 21})) << "each record once, in file order";
      }
    });
  }
}

// The target null of an element's light, locked by the user after moving it and taking it off
// its layer, stays as the user left it while the light is rebuilt.
TEST_F(UpdateRunnerTest, ALockedTargetNullOfAnElementLightStaysAsTheUserLeftIt) {
  Scene s = MakeBoxScene();
  s.layers.push_back({"Lamps"});
  const int32_t lamp = AddBox(s, {3, 0, 0}, {4, 1, 1}, 0, 1);
  Element& e = s.elements[lamp];
  e.name = e.baseName = "Lampe";
  e.isInstance = true;
  e.position = {3, 0, 0};
  e.sizeA = e.baseSizeA = e.sizeB = e.baseSizeB = e.height = e.baseHeight = 1;
  Light& l = s.lights.emplace_back();
  l.name = "Bulb";
  l.type = 2;
  l.elementIndex = lamp;
  l.position = {3.5, 0.8, 0.5};
  l.target = {3.5, 0, 0.5};
  l.colour = {1, 1, 1};
  ComputeBounds(s);
  const std::string file = WriteScene(s);
  const std::vector<std::string> flags = {"--set", "12103=1", "--instances", "objects"};
  const std::vector<std::string> path = {"Objects", "Lampe", "Lampe :: 0", "Lampe :: 0 :: Light :: 0 :: Target"};
  json doc = Import(file, flags);
  json* target = Find(Root(doc)["children"], path);
  ASSERT_NE(target, nullptr) << Root(doc).dump(1);
  ASSERT_TRUE(target->contains("layer")) << "the import puts it on the element's layer";
  target->erase("layer");
  (*target)["position"] = {9, 9, 9};
  Lock(*target);
  const json before = Content(*target);
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(testing::Message() << "update " << round);
    doc = Update(doc, file, flags);
    target = Find(Root(doc)["children"], path);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(Content(*target), before);
  }
}

// The scene's origin (the middle of its bounds) as the product tag keeps it.
Vector StoredOrigin(json& doc) {
  Vector origin;
  for (const json& tag : Root(doc)["tags"]) {
    if (tag["type"] != 1027290) continue;
    for (const json& entry : tag["data"]["entries"]) {
      if (entry["id"] == 30705) origin.x = entry["float"].get<double>();
      if (entry["id"] == 30706) origin.y = entry["float"].get<double>();
      if (entry["id"] == 30707) origin.z = entry["float"].get<double>();
    }
  }
  return origin;
}

TEST_F(UpdateRunnerTest, MoveToOriginShiftsTheRootSoEveryPointStaysWhereTheFileHasIt) {
  const std::vector<std::string> moved = {"--set", "12605=1"};
  Scene first = MakeBoxScene();
  for (Vec3& p : first.points) p = {p.x + 100, p.y + 50, p.z + 10};
  Camera& camera = first.cameras.emplace_back();
  camera.name = "Side";
  camera.position = {104, 51.6, 15};
  camera.target = {100, 50.5, 10};
  camera.roll = 30;
  ComputeBounds(first);
  Scene second = first;
  AddBox(second, {120, 50, 10}, {121, 51, 11});  // the bounds, so the origin, move
  ComputeBounds(second);

  json doc = Import(WriteScene(first, "first.kovex"), moved);
  const Vector firstOrigin = StoredOrigin(doc);
  ASSERT_GT(firstOrigin.GetLength(), 100.0);
  for (int round = 0; round <= 1; ++round) {
    SCOPED_TRACE(round == 0 ? "first import" : "update with a moved origin");
    if (round == 1) doc = Update(doc, WriteScene(second, "second.kovex"), moved);
    const Vector origin = StoredOrigin(doc);
    EXPECT_NEAR((ToVector(Root(doc)["position"]) - origin).GetLength(), 0.0, 1e-9) << "the root sits at the origin";
    if (round == 1) {
      EXPECT_NEAR((origin - firstOrigin).x, 10.0, 1e-9);
    }

    // The box's first corner, (100, 50, 10) in the file.
    std::vector<std::string> boxPath = {"Box material", "Structure :: Box material"};
    json* box = Find(Root(doc)["children"], boxPath);
    ASSERT_NE(box, nullptr) << Root(doc).dump(1);
    const json& points = (*box)["points"];
    bool corner = false;
    const Matrix world = World(doc, boxPath);
    for (size_t i = 0; i < points.size(); i += 3) {
      const Vector p = world * Vector(points[i].get<double>(), points[i + 1].get<double>(), points[i + 2].get<double>());
      corner = corner || (p - Vector(100, 50, 10)).GetLength() < 1e-9;
    }
    EXPECT_TRUE(corner) << "a world point of the box is where the file has it";

    // The camera: its own position and its target less the origin, its roll as bank.
    const json* cam = Find(Root(doc)["children"], {"Cameras", "Side"});
    const json* target = Find(Root(doc)["children"], {"Cameras", "Side :: Target"});
    ASSERT_NE(cam, nullptr);
    ASSERT_NE(target, nullptr);
    EXPECT_NEAR((ToVector((*cam)["position"]) - (Vector(104, 51.6, 15) - origin)).GetLength(), 0.0, 1e-9);
    EXPECT_NEAR((World(doc, {"Cameras", "Side"}).off - Vector(104, 51.6, 15)).GetLength(), 0.0, 1e-9);
    EXPECT_NEAR((ToVector((*target)["position"]) - (Vector(100, 50.5, 10) - origin)).GetLength(), 0.0, 1e-9);
    const Vector rotation = ToVector((*cam)["rotation"]);
    EXPECT_NEAR(rotation.x, 0.0, 1e-12);
    EXPECT_NEAR(rotation.y, 0.0, 1e-12);
    EXPECT_NEAR(rotation.z, -30 * std::numbers::pi / 180, 1e-12) << "roll becomes bank, turned";
    ASSERT_FALSE((*cam)["tags"].empty());
    EXPECT_EQ((*cam)["tags"][0].value("links", json::array()), json::array({{1001, (*target)["key"]}}))
        << "the camera aims at its target null";
  }
}

// A saved document whose product tag holds numbers no import writes: the update builds what the
// update of the undamaged document builds, and the tag is written whole again. A damaged origin
// after a move to the origin counts as the file's own (the file's bounds have not moved here);
// without that move it counts as zero.
TEST_F(UpdateRunnerTest, NumbersNoImportWritesInTheProductTagUpdateAsTheUndamagedDocument) {
  const std::vector<std::string> moved = {"--set", "12605=1"};
  Scene scene = MakeBoxScene();
  for (Vec3& p : scene.points) p = {p.x + 100, p.y + 50, p.z + 10};
  ComputeBounds(scene);
  const std::string file = WriteScene(scene);
  const json importedMoved = Import(file, moved), importedInPlace = Import(file, {"--set", "12605=0"});
  const struct {
    const char* what;
    bool movedFirst;
    int id;
    json damaged;
  } cases[] = {
      {"tolerance that merges every point", true, 30606, 1e9},
      {"negative scale", true, 30507, -5.0},
      {"infinite phong angle", true, 30408, "inf"},
      {"infinite origin", true, 30705, "inf"},
      {"origin not a number", true, 30706, "nan"},
      {"origin not a number, not moved before", false, 30707, "nan"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    json doc = c.movedFirst ? importedMoved : importedInPlace;
    const json expected = Update(doc, file, moved);
    int damaged = 0;
    for (json& tag : Root(doc)["tags"])
      if (tag["type"] == 1027290)
        for (json& entry : tag["data"]["entries"])
          if (entry["id"] == c.id) entry["float"] = c.damaged, ++damaged;
    ASSERT_EQ(damaged, 1);
    const json updated = Update(doc, file, moved);
    EXPECT_EQ(updated["objects"], expected["objects"]);
  }
}

}  // namespace
