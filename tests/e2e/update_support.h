// What the update tests share: the runner driven as a user drives it (a first import saved,
// the saved document edited, the file imported into its root again in update mode), and ways to
// look at a saved document.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/types.h"
#include "kovex_writer.h"
#include "process.h"
#include "temp_dir.h"

namespace update_test {

using nlohmann::json;

constexpr int kNull = 5140, kPolygon = 5100, kLight = 5102, kCamera = 5103, kInstance = 5126, kCube = 5159;
constexpr int kNoUpdateTag = 1028680, kNoSortTag = 1028663;
constexpr int kImportMark = 1027290;  // container entry of every object and tag an import made
constexpr int kImportSelf = 1027287;  // container entry naming one object of one import
// Options dialog: import into the current document; update an earlier import and its list.
constexpr int kModeCurrent = 11305, kModeUpdate = 11306, kTargets = 11307;
// Element-name grouping without shader grouping, every instance record as instances.
extern const std::vector<std::string> kElementLevel;

// An object by its path of names below the root; "Wall#1" is the second "Wall" there.
json* Find(json& objects, const std::vector<std::string>& path);
json& Root(json& doc);
int CountChildren(const json& parent, const std::string& name, int type);
// The object as it stands, without what a save renumbers.
json Content(json op);
Vector ToVector(const json& v);
// World matrix of the object at the end of the path below the root (the root included).
Matrix World(json& doc, const std::vector<std::string>& path);
void Lock(json& op);
json UserNull(const std::string& name, Vector position, bool locked);
std::vector<double> XsOf(const json& polygonObject);
// Every instance object links to a base that shows something: the problems, one per line.
std::string InstancesWithoutBase(const json& objects);
// The root's tree with links named by what they point at (the path of names of an object, the
// name of a material or layer) instead of what a save numbers, and without the root's own name
// and placement (the user's): what two imports of the same file and options agree on.
json Canonical(const json& doc, const json& root);
constexpr int kUserTag = 1050001;  // a tag kind of the user's

// Whether the object is the import's own (not the user's, not another import's root).
bool IsImported(const json& op);
// The import's own objects and tags of the canonical tree: what the user made, locked or tagged
// (in these tests) taken out.
json ImportPart(json op);
json UserTag();
// A NoSort tag as the user adds it; `children` is its Bool 1000 (keep the children's order).
json NoSort(bool children);
bool HasUserTag(const json& op);
// The key the document gives the object at that path below the root.
json KeyOf(json& doc, const std::vector<std::string>& path);
json* TagEntry(json& op, int tagType, int id);
int TagSetting(json op, int tagType, int id);

// Shader groups holding the texture tags, phong tags on the polygon objects (the runner keeps
// the last options it was given).
extern const std::vector<std::string> kTagged;
extern const std::vector<std::string> kTaggedWall;  // the wall's polygon object under kTagged
std::vector<std::string> WithFlags(std::vector<std::string> flags, const std::vector<std::string>& more);

// Two shaders, a wall, a slab and (unless left out) a window, two chairs of one record, three
// lights (one with its target), three cameras (one in a camera set).
kovex_test::Scene LockScene(bool window = true);
// LockScene with the wall a metre taller: its object is refilled from the file.
kovex_test::Scene TallerWall();

class UpdateTest : public ::testing::Test {
 public:
  kovex_test::ProcessResult Run(std::vector<std::string> args);
  std::string PathOf(const std::string& name) const { return (dir_.path() / name).string(); }
  std::string WriteScene(const kovex_test::Scene& scene, const std::string& name = "scene.kovex");
  json Read(const std::string& name);
  void Write(const json& doc, const std::string& name);

  // A first import into an empty document, saved and read back.
  json Import(const std::string& file, std::vector<std::string> flags);
  // The document saved as it stands, then the file imported into its root in update mode; the
  // run's exit code is expected to be `exitCode` (kAnyExit: not checked).
  static constexpr int kAnyExit = -1;
  json Update(const json& doc, const std::string& file, std::vector<std::string> flags, int exitCode = 0);
  // The import's part of the update equals that of a first import of the same file with the
  // same options; with `placed` the root stands where that first import puts it.
  void ExpectLikeFirstImport(json& updated, const std::string& file, const std::vector<std::string>& flags,
                             bool placed = false);
  // Updates twice with the same file and options: the second changes nothing.
  json UpdateAndAgain(const json& doc, const std::string& file, const std::vector<std::string>& flags);
  // Two updates of the document with the same file; `check` looks at the result of each.
  void UpdateTwice(json& doc, const std::string& file, const std::function<void(json&)>& check,
                   const std::vector<std::string>& flags = kElementLevel);

  kovex_test::TempDir dir_;
  std::string output;  // console lines of the updates
  std::string errors;  // and what they printed on stderr
};

// The bytes of a file.
std::string Bytes(const std::string& path);
// The document as the runner saves it after loading it, with nothing done to it.
std::string AsSaved(UpdateTest& t, const json& doc);
// The element (an object or a tag) without the import's mark.
void DropImportMark(json& element);
// The object and everything below it without the import's marks and selves, as saved before
// them.
void Unmark(json& op);
// A second import of LockScene ("garage", element level) into the saved document: its root,
// taken out of the document; throws when that import fails.
json SecondImport(UpdateTest& t, json& doc);
// The same, moved below the root of the first.
void NestSecondImport(UpdateTest& t, json& doc);

}  // namespace update_test
