// Which object stands for which record of the file through an update, reached the way a user
// reaches it (import, edit the saved document, update with a changed file, update again): a
// lock holds wherever the file moves its record, and an object keeps what the user gave it
// (tags, hidden state, links to it, objects below it) whatever the import's numbering, the
// user's renaming or the file's move of its record to another parent.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "update_support.h"

namespace {

using namespace kovex_test;
using namespace update_test;

constexpr int kUsersTag = 1050001;
constexpr int kHidden = 1;  // editor mode "off"

json UsersTag(const std::string& name) {
  return {{"type", kUsersTag}, {"name", name}, {"data", {{"id", 0}, {"entries", json::array()}}}};
}

// The objects below the root, anywhere, of that type and name.
std::vector<const json*> AllNamed(const json& doc, const std::string& name, int type) {
  std::vector<const json*> found;
  const std::function<void(const json&)> walk = [&](const json& op) {
    for (const json& c : op["children"]) {
      if (c["name"] == name && c["type"] == type) found.push_back(&c);
      walk(c);
    }
  };
  walk(doc["objects"][0]);
  return found;
}

// The objects that carry the user's tag of that name.
std::vector<const json*> Tagged(const json& doc, const std::string& tagName) {
  std::vector<const json*> found;
  const std::function<void(const json&)> walk = [&](const json& op) {
    for (const json& c : op["children"]) {
      for (const json& tag : c["tags"])
        if (tag["type"] == kUsersTag && tag["name"] == tagName) found.push_back(&c);
      walk(c);
    }
  };
  walk(doc["objects"][0]);
  return found;
}

// A user null whose link (entry 5000) points at the object.
json Pointer(const json& target) {
  json pointer = UserNull("Pointer", Vector(), false);
  pointer["data"]["entries"].push_back({{"id", 5000}, {"link", 0}});
  pointer["links"] = json::array({json::array({5000, target["key"]})});
  return pointer;
}

// A wall and one chair (an instance record) at each x, in that order.
Scene Chairs(const std::vector<double>& xs) {
  Scene s = NewScene();
  s.shaders.push_back({"Brick", 0, 0, {0.6, 0.3, 0.2}});
  s.stories.push_back({0, "Ground", 0, 3});
  s.classes.push_back({0, "Walls"});
  s.layers.push_back({"L1"});
  s.elements[AddBox(s, {0, 0, 0}, {4, 3, 0.3})].name = "Wall";
  for (const double x : xs) {
    Element& e = s.elements[AddBox(s, {x, 0, 0}, {x + 1, 1, 1})];
    e.name = e.baseName = "Chair";
    e.isInstance = true;
    e.position = {x, 0, 0};
    e.sizeA = e.baseSizeA = e.sizeB = e.baseSizeB = e.height = e.baseHeight = 1;
  }
  ComputeBounds(s);
  return s;
}

class UpdateIdentityTest : public UpdateTest {
 protected:
  std::string Bytes(const std::string& name) {
    std::ifstream in(PathOf(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // Updates with the file, checks, and updates again with it: the second changes nothing.
  json UpdateAndAgain(const json& doc, const std::string& file) {
    json once = Update(doc, file, kElementLevel);
    const std::string bytes = Bytes("updated.json");
    Update(once, file, kElementLevel);
    EXPECT_EQ(Bytes("updated.json"), bytes) << "a second update with the same file changed the document";
    EXPECT_EQ(InstancesWithoutBase(once["objects"]), "");
    return once;
  }
};

// Item: a lock holds wherever the file moved its record (a light with its aim, a camera).
TEST_F(UpdateIdentityTest, ALockedObjectWhoseRecordMovedStaysOnceAsTheUserLeftIt) {
  const struct Row {
    const char* what;
    std::vector<std::string> path;  // below the root
    int type;
    std::function<void(Scene&)> move;
  } rows[] = {
      {"a light with a target", {"Lights", "Aimed"}, kLight,
       [](Scene& s) {
         s.lights[2].position = {3, 2.5, 3};
         s.lights[2].target = {3, 0, 1};
       }},
      {"a camera", {"Cameras", "Free"}, kCamera, [](Scene& s) { s.cameras[1].position = {12, 1.6, 4}; }},
  };
  for (const Row& row : rows) [&] {
    SCOPED_TRACE(row.what);
    json doc = Import(WriteScene(LockScene(), "first.kovex"), kElementLevel);
    json* locked = Find(Root(doc)["children"], row.path);
    ASSERT_NE(locked, nullptr);
    Lock(*locked);
    const json was = Content(*locked);
    const std::string targetName = row.path.back() + " :: Target";
    std::vector<std::string> targetPath = row.path;
    targetPath.back() = targetName;
    const json* target = Find(Root(doc)["children"], targetPath);
    ASSERT_NE(target, nullptr);
    const json targetWas = Content(*target);

    Scene moved = LockScene();
    row.move(moved);
    json after = UpdateAndAgain(doc, WriteScene(moved, "moved.kovex"));
    const std::vector<const json*> kept = AllNamed(after, row.path.back(), row.type);
    ASSERT_EQ(kept.size(), 1u) << "the locked one and one built again";
    EXPECT_EQ(Content(*kept[0]), was);
    const std::vector<const json*> aims = AllNamed(after, targetName, kNull);
    ASSERT_EQ(aims.size(), 1u);
    EXPECT_EQ(Content(*aims[0]), targetWas) << "the locked object keeps its aim";
  }();
}

// Item: the user's tag, hidden state and a link stay with the instance of their record when
// records before it leave or come (the import numbers instances by their place in the file),
// and a light the user renamed stays the light of its record.
TEST_F(UpdateIdentityTest, AnObjectKeepsTheUsersWorkWhateverItsNumberOrName) {
  const struct Row {
    const char* what;
    Scene next;
    const char* nameAfter;  // the file's name for the chair at x = 8
  } rows[] = {
      {"the first chair left the file", Chairs({8, 10}), "Chair :: 0"},
      {"a chair came before the others", Chairs({4, 6, 8, 10}), "Chair :: 2"},
  };
  for (const Row& row : rows) [&] {
    SCOPED_TRACE(row.what);
    json doc = Import(WriteScene(Chairs({6, 8, 10}), "first.kovex"), kElementLevel);
    json* chair = Find(Root(doc)["children"], {"Instances", "Chair", "Chair :: 1"});
    ASSERT_NE(chair, nullptr);
    ASSERT_EQ(ToVector((*chair)["position"]).x, 8.0) << "the chair at x = 8";
    (*chair)["tags"].push_back(UsersTag("mine"));
    (*chair)["editorMode"] = kHidden;
    Root(doc)["children"].push_back(Pointer(*chair));

    json after = UpdateAndAgain(doc, WriteScene(row.next, "next.kovex"));
    const std::vector<const json*> tagged = Tagged(after, "mine");
    ASSERT_EQ(tagged.size(), 1u);
    const json& now = *tagged[0];
    EXPECT_EQ(ToVector(now["position"]).x, 8.0) << "the tag moved to another chair";
    EXPECT_EQ(now["name"], row.nameAfter);
    EXPECT_EQ(now["editorMode"], kHidden);
    for (const json& other : (*Find(Root(after)["children"], {"Instances", "Chair"}))["children"])
      if (&other != &now) {
        EXPECT_NE(other["editorMode"], kHidden) << other["name"] << " hidden";
      }
    const json* pointer = Find(Root(after)["children"], {"Pointer"});
    ASSERT_NE(pointer, nullptr);
    EXPECT_EQ((*pointer)["links"][0][1], now["key"]) << "the link follows the chair";
  }();

  // A light the user renamed takes the file's name back and stays the one light of its record.
  json doc = Import(WriteScene(LockScene(), "first.kovex"), kElementLevel);
  json* lamp = Find(Root(doc)["children"], {"Lights", "Lamp"});
  ASSERT_NE(lamp, nullptr);
  (*lamp)["name"] = "My lamp";
  (*lamp)["tags"].push_back(UsersTag("renamed"));
  const int lights = static_cast<int>((*Find(Root(doc)["children"], {"Lights"}))["children"].size());
  json after = UpdateAndAgain(doc, WriteScene(LockScene(), "same.kovex"));
  const json* group = Find(Root(after)["children"], {"Lights"});
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(static_cast<int>((*group)["children"].size()), lights) << "a second light built beside it";
  const std::vector<const json*> tagged = Tagged(after, "renamed");
  ASSERT_EQ(tagged.size(), 1u);
  EXPECT_EQ((*tagged[0])["name"], "Lamp");
}

// Item: a camera the file moved into a camera set (one the earlier import had, or a new one)
// moves there with what the user gave it (a null below it, its hidden state), once.
TEST_F(UpdateIdentityTest, ACameraTheFileMovedIntoASetMovesWithTheUsersWork) {
  for (const bool newSet : {false, true}) [&] {
    SCOPED_TRACE(newSet ? "into a new set" : "into a set the import had");
    json doc = Import(WriteScene(LockScene(), "first.kovex"), kElementLevel);
    json* free = Find(Root(doc)["children"], {"Cameras", "Free"});
    json* side = Find(Root(doc)["children"], {"Cameras", "Side"});
    ASSERT_TRUE(free && side);
    (*free)["children"].push_back(UserNull("Rig", Vector(0, 1, 0), false));
    (*side)["editorMode"] = kHidden;

    Scene next = LockScene();
    if (newSet) next.cameraSets.push_back("Aussen");
    const std::string set = newSet ? "Aussen" : "Views";
    next.cameras[1].setIndex = next.cameras[2].setIndex = newSet ? 1 : 0;  // Free and Side
    json after = UpdateAndAgain(doc, WriteScene(next, "next.kovex"));
    for (const char* name : {"Free", "Side"}) {
      SCOPED_TRACE(name);
      EXPECT_EQ(AllNamed(after, name, kCamera).size(), 1u) << "doubled";
      EXPECT_NE(Find(Root(after)["children"], {"Cameras", set, name}), nullptr);
    }
    EXPECT_NE(Find(Root(after)["children"], {"Cameras", set, "Free", "Rig"}), nullptr);
    const json* hidden = Find(Root(after)["children"], {"Cameras", set, "Side"});
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ((*hidden)["editorMode"], kHidden);
  }();
}

}  // namespace
