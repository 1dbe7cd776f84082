// Checks of an imported document shared by the tests.
//
// CheckScene: the structural check every import test runs over the document: every link in
// an object's or tag's settings resolves, every instance object shows a base of its document,
// every polygon index lies within its object's points, every UVW tag has one entry per
// polygon, every point and UVW coordinate is a number (an entry never written is not, in
// test builds: host/poison.h), and, when all that holds, the document, saved, loads again.
//
// CheckSavedDocument: a document a run saved loads, and passes CheckScene.
//
// CheckObjects: one row per object expected below a root, matched by name, type and parent
// name (so objects of the same name under different parents stay apart); each row names what
// to compare. Every object below the root must be matched by a row.
//
// Both answer "" when all is well, else one line per problem, so a test reads
//   EXPECT_EQ(CheckScene(doc), "");
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "host/scene.h"

namespace kovex_test {

std::string CheckScene(const BaseDocument* doc);
std::string CheckSavedDocument(const std::string& path);

struct ObjectRow {
  std::string name;
  Int32 type = Onull;
  std::string parent;           // the parent's name; the root's own name for its children
  Int32 points = -1;            // -1: not compared
  Int32 polygons = -1;          // -1: not compared
  std::vector<Int32> tags{};    // tag types the object must carry
  std::vector<Int32> noTags{};  // tag types it must not carry
  std::optional<std::string> material{};  // the material of its texture tag; "" for none
  std::optional<std::string> layer{};     // its layer's name; "" for none
};

// The rows against the objects below root (not root itself).
std::string CheckObjects(const BaseObject* root, const std::vector<ObjectRow>& rows);

// The first object of that name below `first` and its following siblings, depth first.
BaseObject* FindObject(BaseObject* first, const std::string& name);

}  // namespace kovex_test
