// Faults an update once had, each reached the way a user reaches it (import, edit the saved
// document, update), and what an update must always give: the earlier document untouched when
// it fails or is cancelled, a first import of the new file with the update's options plus what
// the user locked or added when it succeeds, and nothing changed by a second update with the
// same file.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "update_support.h"

namespace {

using namespace kovex_test;
using namespace update_test;

constexpr int kUserTag = 1050001;

json UserTag() { return {{"type", kUserTag}, {"name", "mine"}, {"data", {{"id", 0}, {"entries", json::array()}}}}; }

bool HasUserTag(const json& op) {
  for (const json& tag : op["tags"])
    if (tag["type"] == kUserTag) return true;
  return false;
}

// The key the document gives the object at that path below the root.
json KeyOf(json& doc, const std::vector<std::string>& path) { return (*Find(Root(doc)["children"], path))["key"]; }

// Thirty walls named alike, five apart along x.
Scene Walls(int from, int to, int skipFrom = -1, int skipTo = -1) {
  Scene s = NewScene();
  s.shaders.push_back({"Brick", 0, 0, {0.6, 0.3, 0.2}});
  s.stories.push_back({0, "Ground", 0, 3});
  s.classes.push_back({0, "Walls"});
  s.layers.push_back({"L1"});
  for (int i = from; i < to; ++i) {
    if (i >= skipFrom && i < skipTo) continue;
    Element& e = s.elements[AddBox(s, {5.0 * i, 0, 0}, {5.0 * i + 1, 3, 0.3})];
    e.name = "Wall";
    e.position = {5.0 * i, 0, 0};
  }
  ComputeBounds(s);
  return s;
}

// LockScene with what a later file no longer has.
Scene Shrunk(bool noLights) {
  Scene s = LockScene();
  s.lights.erase(s.lights.begin() + 2);  // "Aimed", with its target
  if (noLights) s.lights.clear();
  s.cameras.erase(s.cameras.begin() + 1);  // "Free"
  s.cameraSets[0] = "Innen";               // the set renamed
  s.shaders[1].name = "Glas";              // the shader renamed
  // The chairs (the only instance record) leave the file.
  for (int k = 0; k < 2; ++k) s.elements[3 + k].isInstance = false;
  for (int k = 0; k < 2; ++k) s.elements[3 + k].baseName.clear();
  ComputeBounds(s);
  return s;
}

constexpr int kPhongTag = 5612, kTextureTag = 5616;

// LockScene with the wall a metre taller: its object is refilled from the file.
Scene TallerWall() {
  Scene s = LockScene();
  for (int k = 0; k < 8; ++k)
    if (s.points[k].y > 1) s.points[k].y += 1;
  ComputeBounds(s);
  return s;
}

// Shader groups holding the texture tags, phong tags on the polygon objects (the runner keeps
// the last options it was given).
const std::vector<std::string> kTagged = {"--set", "12104=1", "--set", "12107=0", "--set", "12370=1", "--set", "12371=30",
                                          "--set", "12201=1", "--set", "12206=6", "--set", "12103=0", "--set", "12110=1",
                                          "--instances", "all"};

std::vector<std::string> WithFlags(std::vector<std::string> flags, const std::vector<std::string>& more) {
  flags.insert(flags.end(), more.begin(), more.end());
  return flags;
}

json* TagEntry(json& op, int tagType, int id) {
  for (json& tag : op["tags"])
    if (tag["type"] == tagType)
      for (json& e : tag["data"]["entries"])
        if (e["id"] == id) return &e;
  return nullptr;
}

int TagSetting(json op, int tagType, int id) {
  const json* e = TagEntry(op, tagType, id);
  return e ? (*e)["int32"].get<int>() : -1;
}

const std::vector<std::string> kTaggedWall = {"Brick", "Wall", "Wall :: Brick"};

void ChangeWallTags(UpdateTest&, json& doc) {
  json& wall = *Find(Root(doc)["children"], kTaggedWall);
  json& group = *Find(Root(doc)["children"], {"Brick"});
  ASSERT_EQ(TagSetting(wall, kPhongTag, 1000), 1);
  ASSERT_EQ(TagSetting(group, kTextureTag, 1004), 6);
  (*TagEntry(wall, kPhongTag, 1000))["int32"] = 0;
  (*TagEntry(group, kTextureTag, 1004))["int32"] = 3;
}

class UpdateFaultsTest : public UpdateTest {};

TEST_F(UpdateFaultsTest, EachFaultOnceFound) {
  const std::vector<std::string> none;
  const struct Row {
    const char* fault;
    std::function<Scene()> first, next;  // the files imported first and then updated with
    std::vector<std::string> firstFlags, updateFlags;
    // The user's edits of the saved document, and what to check beyond a first import's result.
    std::function<void(UpdateFaultsTest&, json&)> edit;
    std::function<void(json& before, json& after)> check;
    bool placed;  // the root stands where a first import puts it
    bool likeFirstImport = true;  // the import's part is a first import's (the user's edits aside)
  } rows[] = {
      {"a second import nested below the root stays as it is",
       [] { return LockScene(); }, [] { return LockScene(); }, kElementLevel, kElementLevel,
       [](UpdateFaultsTest& t, json& doc) { NestSecondImport(t, doc); },
       [](json& before, json& after) {
         const json* was = Find(Root(before)["children"], {"garage"});
         const json* now = Find(Root(after)["children"], {"garage"});
         ASSERT_TRUE(was && now);
         EXPECT_EQ(Canonical(before, *was), Canonical(after, *now));
       },
       false},
      {"switching move to origin off puts the root back at the file's origin",
       [] { return LockScene(); }, [] { return LockScene(); }, {"--set", "12605=1"}, {"--set", "12605=0"}, nullptr,
       nullptr, true},
      {"switching move to origin on", [] { return LockScene(); }, [] { return LockScene(); }, none,
       {"--set", "12605=1"}, nullptr, nullptr, true},
      {"the user's tags, hidden state and links on lights, cameras and instances stay",
       [] { return LockScene(); }, [] { return LockScene(); }, kElementLevel, kElementLevel,
       [](UpdateFaultsTest&, json& doc) {
         for (const auto& path : std::vector<std::vector<std::string>>{
                  {"Lights", "Spot"}, {"Cameras", "Free"}, {"Instances", "Chair", "Chair :: 1"}})
           (*Find(Root(doc)["children"], path))["tags"].push_back(UserTag());
         (*Find(Root(doc)["children"], {"Instances", "Chair", "Chair :: 0"}))["editorMode"] = 1;
         json pointer = UserNull("Pointer", Vector(), false);
         pointer["data"]["entries"].push_back({{"id", 5000}, {"link", 0}});
         pointer["links"] = json::array({json::array({5000, KeyOf(doc, {"Lights", "Lamp"})})});
         pointer["tags"].push_back(UserTag());
         Root(doc)["children"].push_back(pointer);
       },
       [](json&, json& after) {
         for (const auto& path : std::vector<std::vector<std::string>>{
                  {"Lights", "Spot"}, {"Cameras", "Free"}, {"Instances", "Chair", "Chair :: 1"}}) {
           const json* op = Find(Root(after)["children"], path);
           ASSERT_NE(op, nullptr);
           EXPECT_TRUE(HasUserTag(*op)) << path.back();
         }
         EXPECT_EQ((*Find(Root(after)["children"], {"Instances", "Chair", "Chair :: 0"}))["editorMode"], 1);
         const json* pointer = Find(Root(after)["children"], {"Pointer"});
         ASSERT_NE(pointer, nullptr);
         EXPECT_EQ((*pointer)["links"][0][1], KeyOf(after, {"Lights", "Lamp"})) << "the link still finds the light";
       },
       false, false},
      {"a phong angle changed in the dialog", [] { return LockScene(); }, [] { return LockScene(); }, none,
       {"--set", "12371=60"}, nullptr, nullptr, false},
      {"phong switched off", [] { return LockScene(); }, [] { return LockScene(); }, none, {"--set", "12370=0"},
       nullptr, nullptr, false},
      {"cubic projection", [] { return LockScene(); }, [] { return LockScene(); }, none, {"--choose", "12206=3"},
       nullptr, nullptr, false},
      {"texture scale 2", [] { return LockScene(); }, [] { return LockScene(); }, none, {"--set", "12405=2"},
       nullptr, nullptr, false},
      {"materials on each polygon object", [] { return LockScene(); }, [] { return LockScene(); }, none,
       {"--choose", "12107=1"}, nullptr, nullptr, false},
      {"no materials created", [] { return LockScene(); }, [] { return LockScene(); }, none, {"--set", "12201=0"},
       nullptr, nullptr, false},
      {"an import without shader grouping keeps its material placement", [] { return LockScene(); },
       [] { return LockScene(); }, {"--set", "12104=0"}, {"--set", "12104=0"}, nullptr, nullptr, false},
      {"a material the user deleted is built again", [] { return LockScene(); }, [] { return LockScene(); }, none,
       none,
       [](UpdateFaultsTest&, json& doc) {
         json& materials = doc["materials"];
         for (auto it = materials.begin(); it != materials.end(); ++it)
           if ((*it)["name"] == "Brick") {
             materials.erase(it);
             break;
           }
       },
       nullptr, false},
      {"what leaves the file leaves nothing behind", [] { return LockScene(); }, [] { return Shrunk(false); },
       kElementLevel, kElementLevel, nullptr, nullptr, false},
      {"every light leaves the file", [] { return LockScene(); }, [] { return Shrunk(true); }, kElementLevel,
       kElementLevel, nullptr, nullptr, false},
      {"lights, cameras, instances and element grouping switched off", [] { return LockScene(); },
       [] { return LockScene(); }, kElementLevel,
       {"--set", "12301=0", "--set", "12302=0", "--set", "12105=0", "--set", "12110=0"}, nullptr, nullptr, false},
      {"same-named walls pair with their own records",
       [] { return Walls(0, 30); }, [] { return Walls(0, 30, 5, 10); }, kElementLevel, kElementLevel,
       [](UpdateFaultsTest&, json& doc) {
         json* wall = Find(Root(doc)["children"], {"Wall :: Brick#15"});
         ASSERT_NE(wall, nullptr);
         Lock(*wall);
       },
       [](json& before, json& after) {
         std::vector<double> xs;
         for (const json& wall : Root(after)["children"])
           if (wall["name"] == "Wall :: Brick") xs.push_back(XsOf(wall)[0]);
         // Each wall once (where the file has it: the first import's comparison below).
         std::sort(xs.begin(), xs.end());
         EXPECT_EQ(xs.size(), 25u);
         EXPECT_EQ(std::adjacent_find(xs.begin(), xs.end()), xs.end()) << "a wall twice";
         const json* locked = Find(Root(before)["children"], {"Wall :: Brick#15"});
         bool found = false;
         for (const json& wall : Root(after)["children"]) found = found || Content(wall) == Content(*locked);
         EXPECT_TRUE(found) << "the locked wall as the user left it";
       },
       false},
      {"a hidden object the file changes stays hidden", [] { return LockScene(); }, TallerWall, kTagged, kTagged,
       [](UpdateFaultsTest&, json& doc) {
         json& wall = *Find(Root(doc)["children"], kTaggedWall);
         wall["editorMode"] = 1;
         wall["renderMode"] = 1;
       },
       [](json& before, json& after) {
         const json& was = *Find(Root(before)["children"], kTaggedWall);
         const json& now = *Find(Root(after)["children"], kTaggedWall);
         EXPECT_NE(now["points"], was["points"]) << "the file's geometry taken";
         EXPECT_EQ(now["editorMode"], 1);
         EXPECT_EQ(now["renderMode"], 1);
       },
       false, false},
      // The phong tag's angle limit and the texture tag's projection, changed by the user.
      {"settings the user changed on the import's tags stay when the file changes the object",
       [] { return LockScene(); }, TallerWall, kTagged, kTagged, ChangeWallTags,
       [](json&, json& after) {
         EXPECT_EQ(TagSetting(*Find(Root(after)["children"], kTaggedWall), kPhongTag, 1000), 0);
         EXPECT_EQ(TagSetting(*Find(Root(after)["children"], {"Brick"}), kTextureTag, 1004), 3);
       },
       false, false},
      {"a setting the user changed whose option the dialog changes takes the option",
       [] { return LockScene(); }, TallerWall, kTagged, WithFlags(kTagged, {"--set", "12206=2"}),
       ChangeWallTags,
       [](json&, json& after) {
         EXPECT_EQ(TagSetting(*Find(Root(after)["children"], kTaggedWall), kPhongTag, 1000), 0);
         EXPECT_EQ(TagSetting(*Find(Root(after)["children"], {"Brick"}), kTextureTag, 1004), 2);
       },
       false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.fault);
    try {
      json doc = Import(WriteScene(row.first(), "first.kovex"), row.firstFlags);
      if (row.edit) row.edit(*this, doc);
      json before = doc;
      const std::string next = WriteScene(row.next(), "next.kovex");
      json after = UpdateAndAgain(doc, next, row.updateFlags);
      EXPECT_EQ(InstancesWithoutBase(after["objects"]), "");
      if (row.check) row.check(before, after);
      if (row.likeFirstImport) ExpectLikeFirstImport(after, next, row.updateFlags, row.placed);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "the document is not as expected: " << e.what();  // a path that is not there
    }
  }
}

}  // namespace

namespace {

// LockScene with an element of a new shader whose texture the file does not carry.
Scene WithMissingTexture() {
  Scene s = LockScene();
  s.materialMode = 2;
  s.internalShaders.resize(2);
  s.shaders.push_back({"Stone", 0, 0, {0.5, 0.5, 0.5}});
  InternalShader stone;
  stone.hasTexture = true;
  stone.textureFile = "stone.jpg";
  stone.textureWidth = stone.textureHeight = 1;
  s.internalShaders.push_back(stone);
  s.elements[AddBox(s, {0, 0, 5}, {1, 1, 6}, 2)].name = "Plinth";
  ComputeBounds(s);
  return s;
}

// LockScene with an instance of a base the earlier import did not have.
Scene WithNewBase() {
  Scene s = LockScene();
  Element& door = s.elements[AddBox(s, {12, 0, 0}, {13, 2, 0.1})];
  door.name = door.baseName = "Tür";
  door.isInstance = true;
  door.sizeA = door.baseSizeA = door.sizeB = door.baseSizeB = door.height = door.baseHeight = 1;
  ComputeBounds(s);
  return s;
}

}  // namespace

// An update that fails or is cancelled, wherever that happens, leaves the saved document as it
// was, byte for byte, with undo on and off.
TEST_F(UpdateFaultsTest, AFailedOrCancelledUpdateLeavesTheDocumentAsItWas) {
  const struct Row {
    const char* what;
    std::function<Scene()> next;
    std::function<void(json&)> edit;
    bool cancelEverywhere;  // Escape and Yes at each check of the import in turn
  } rows[] = {
      {"a new shader whose texture is missing", WithMissingTexture, nullptr, false},
      {"a new base where the user locked the instance bases", WithNewBase,
       [](json& doc) { Lock(*Find(Root(doc)["children"], {"Instance Bases"})); }, false},
      {"cancelled", [] { return LockScene(); }, nullptr, true},
      {"cancelled in a document imported before the import's marks", [] { return LockScene(); },
       [](json& doc) {
         for (json& child : Root(doc)["children"]) Unmark(child);
       },
       true},
  };
  for (const Row& row : rows) {
    for (const char* undo : {"12601=1", "12601=0"}) {
      SCOPED_TRACE(testing::Message() << row.what << ", " << undo);
      json doc = Import(WriteScene(LockScene(), "first.kovex"), kElementLevel);
      if (row.edit) row.edit(doc);
      const std::string before = AsSaved(*this, doc);
      const std::string next = WriteScene(row.next(), "next.kovex");
      std::vector<std::string> flags = kElementLevel;
      flags.insert(flags.end(), {"--set", undo});
      if (!row.cancelEverywhere) {
        Update(doc, next, flags, 1);
        EXPECT_EQ(Bytes(PathOf("updated.json")), before);
        continue;
      }
      // Other keys first, so that the Escape comes at the next check, one later each time, until
      // the update is done before it comes.
      int cancelled = 0;
      for (int checks = 0; checks < 1000; ++checks) {
        std::vector<std::string> keyed = flags;
        for (int k = 0; k < checks; ++k) keyed.insert(keyed.end(), {"--key", "65"});
        keyed.insert(keyed.end(), {"--key", "esc", "--answer", "yes"});
        errors.clear();
        Update(doc, next, keyed, kAnyExit);
        if (errors.find("Import cancelled") == std::string::npos) break;
        ++cancelled;
        if (Bytes(PathOf("updated.json")) != before) {
          ADD_FAILURE() << "cancelled after " << checks << " checks, the document changed";
          break;
        }
      }
      EXPECT_GT(cancelled, 20) << "the update checks for Escape throughout";
    }
  }
}

// One host undo takes a successful import back: the document is as it was before, byte for
// byte, after an update of an edited document and after an import into a document with objects.
TEST_F(UpdateFaultsTest, OneUndoTakesASuccessfulImportBack) {
  json doc = Import(WriteScene(LockScene(), "first.kovex"), kElementLevel);
  Lock(*Find(Root(doc)["children"], {"Lights", "Lamp"}));
  (*Find(Root(doc)["children"], {"Cameras", "Free"}))["tags"].push_back(UserTag());
  Root(doc)["children"].push_back(UserNull("Mine", Vector(1, 2, 3), false));
  const std::string before = AsSaved(*this, doc);
  const std::string next = WriteScene(Shrunk(false), "next.kovex");

  std::vector<std::string> flags = kElementLevel;
  flags.push_back("--undo");
  Update(doc, next, flags);
  EXPECT_EQ(Bytes(PathOf("updated.json")), before) << "an update";

  Write(doc, "current.json");
  const ProcessResult r = Run({"command", "1027288", "--doc", PathOf("current.json"), "--file", next, "--click",
                               std::to_string(kModeCurrent), "--undo", "--save", PathOf("current.json")});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(Bytes(PathOf("current.json")), before) << "an import into the current document";
}
