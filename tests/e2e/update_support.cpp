/*
 * Support for the end-to-end update tests. It runs the runner as a child process whose home is
 * inside the test's temp dir, and it reads and writes saved documents as JSON. Find, Root and
 * World walk the object tree by sibling names. Canonical swaps the keys a save numbers for name
 * paths, and ImportPart then keeps only what an import made, so two documents can be compared.
 * Update always saves to updated.json, and UpdateAndAgain compares that file's bytes across two
 * runs. SecondImport rewrites the document file and replaces the caller's json with what it reads
 * back.
 */
#include "update_support.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

namespace update_test {

using namespace kovex_test;

const std::vector<std::string> kElementLevel = {"--set", "12103=0", "--set", "12110=1", "--instances", "all"};


// Each step is a name with an optional "#n" suffix. A match descends into that object's "children"
// for the next step. The result is the object matched by the last step; nullptr when any step
// finds nothing or the path is empty.
json* Find(json& objects, const std::vector<std::string>& path) {
  json* list = &objects;
  json* found = nullptr;
  for (const std::string& step : path) {
    const size_t hash = step.find('#');
    const std::string name = step.substr(0, hash);
    // A suffix that is not a number makes std::stoi throw, which the test fixtures catch as a
    // missing path.
    int skip = hash == std::string::npos ? 0 : std::stoi(step.substr(hash + 1));
    found = nullptr;
    for (json& op : *list)
      if (op["name"] == name && skip-- == 0) {
        found = &op;
        break;
      }
    if (!found) return nullptr;
    list = &(*found)["children"];
  }
  return found;
}

// The first top-level object is taken as the import's root; SecondImport depends on a new root
// being inserted in front.
json& Root(json& doc) { return doc["objects"][0]; }

int CountChildren(const json& parent, const std::string& name, int type) {
  int n = 0;
  // Only direct children are counted; each bool adds 0 or 1.
  for (const json& op : parent["children"]) n += op["name"] == name && op["type"] == type;
  return n;
}

// Taken by value so the caller's object stays intact; key and links are dropped here, on every tag
// and on every descendant.
json Content(json op) {
  op.erase("key");
  op.erase("links");
  for (json& tag : op["tags"]) {
    tag.erase("key");
    tag.erase("links");
  }
  for (json& child : op["children"]) child = Content(child);
  return op;
}

Vector ToVector(const json& v) { return Vector(v[0].get<double>(), v[1].get<double>(), v[2].get<double>()); }

// The root's name is put in front of the path so the root's own placement is included. Each level
// multiplies move, then HPB rotation, then scale, from parent to child. A step that finds nothing
// gives a default-constructed Matrix.
Matrix World(json& doc, const std::vector<std::string>& path) {
  Matrix m;
  json* list = &doc["objects"];
  std::vector<std::string> steps{Root(doc)["name"].get<std::string>()};
  steps.insert(steps.end(), path.begin(), path.end());
  for (size_t i = 0; i < steps.size(); ++i) {
    // A one-step path searches only the current sibling list, so "#n" counts among siblings at
    // that level.
    json* op = Find(*list, {steps[i]});
    if (!op) return Matrix();
    m = m * MatrixMove(ToVector((*op)["position"])) * HPBToMatrix(ToVector((*op)["rotation"])) *
        MatrixScale(ToVector((*op)["scale"]));
    list = &(*op)["children"];
  }
  return m;
}

// The appended tag has no key or links of its own.
void Lock(json& op) { op["tags"].push_back({{"type", kNoUpdateTag}, {"name", ""}, {"data", {{"id", 0}, {"entries", json::array()}}}}); }

json UserNull(const std::string& name, Vector position, bool locked) {
  json op = {{"type", kNull},
             {"name", name},
             {"data", {{"id", 0}, {"entries", json::array()}}},
             {"position", {position.x, position.y, position.z}},
             {"rotation", {0, 0, 0}},
             {"scale", {1, 1, 1}},
             {"editorMode", 2},
             {"renderMode", 2},
             {"tags", json::array()},
             {"children", json::array()}};
  // A locked null carries the no-update tag from Lock.
  if (locked) Lock(op);
  return op;
}

std::vector<double> XsOf(const json& polygonObject) {
  std::vector<double> xs;
  const json& points = polygonObject["points"];
  // Points are stored flat as x,y,z triples, so every third value from index 0 is an x:
  // [0,1,2,4,5,6] gives {0,4}.
  for (size_t i = 0; i < points.size(); i += 3) xs.push_back(points[i].get<double>());
  return xs;
}

namespace {

// True for a polygon object with points, or for any descendant of one at any depth.
bool ShowsGeometry(const json& op) {
  if (op["type"] == kPolygon && !op["points"].empty()) return true;
  return std::any_of(op["children"].begin(), op["children"].end(), ShowsGeometry);
}

}  // namespace

// The whole tree is indexed by key before any link is resolved, so a base may come before or after
// its instance. An empty string means no problems.
std::string InstancesWithoutBase(const json& objects) {
  std::map<json, const json*> byKey;
  std::vector<const json*> instances;
  // std::function lets the lambda call itself to recurse into children.
  const std::function<void(const json&)> walk = [&](const json& list) {
    for (const json& op : list) {
      byKey[op["key"]] = &op;
      if (op["type"] == kInstance) instances.push_back(&op);
      walk(op["children"]);
    }
  };
  walk(objects);
  std::string problems;
  for (const json* op : instances) {
    const json* base = nullptr;
    // When several 1001 links resolve, the last one wins; an instance without links is reported as
    // having no base.
    for (const json& link : op->value("links", json::array()))
      if (link[0] == 1001 && byKey.count(link[1])) base = byKey[link[1]];
    if (!base)
      problems += (*op)["name"].get<std::string>() + " has no base\n";
    else if (!ShowsGeometry(*base))
      problems += (*op)["name"].get<std::string>() + " shows an empty base\n";
  }
  return problems;
}

namespace {

// Names every element of the document by what stays the same between two imports: an object
// by its path of names (same-named siblings counted), a material or layer by its name.
void NameElements(const json& list, const std::string& prefix, std::map<json, std::string>& names) {
  // Counts per name at this level only: the first "Wall" under "" becomes "/Wall#0" and the second
  // "/Wall#1". Children extend the path, as in "/Wall#0/Brick#0".
  std::map<std::string, int> seen;
  for (const json& op : list) {
    const std::string name = op.value("name", "");
    const std::string path = prefix + "/" + name + "#" + std::to_string(seen[name]++);
    if (op.contains("key")) names[op["key"]] = path;
    NameElements(op.value("children", json::array()), path, names);
  }
}

json Canonical(const json& op, const std::map<json, std::string>& names) {
  json out = op;
  out.erase("key");
  out.erase("layer");
  // Which import an object belongs to is numbered per document, like the keys.
  if (out.contains("data")) {
    json& entries = out["data"]["entries"];
    // erase returns the next iterator, so the loop advances by hand only when it keeps an entry.
    for (auto it = entries.begin(); it != entries.end();) it = (*it)["id"] == kImportSelf ? entries.erase(it) : it + 1;
  }
  if (op.contains("layer")) {
    const auto it = names.find(op["layer"]);
    // Every layer key that has no name maps to "?", so all unknown layers compare equal.
    out["layer"] = it == names.end() ? "?" : it->second;
  }
  const auto relink = [&](json& element) {
    if (!element.contains("links")) return;
    json links = json::array();
    for (const json& link : element["links"]) {
      const auto it = names.find(link[1]);
      links.push_back({link[0], it == names.end() ? "?" : it->second});
    }
    element["links"] = links;
  };
  relink(out);
  for (json& tag : out["tags"]) {
    tag.erase("key");
    relink(tag);
  }
  json children = json::array();
  // Children come from the original op, and each one goes through Canonical; an object without
  // children ends with an empty array.
  for (const json& child : op.value("children", json::array())) children.push_back(Canonical(child, names));
  out["children"] = children;
  return out;
}

}  // namespace

// Names come from layers, materials and the root's descendants, not from the root itself. A link
// to the root therefore reads "?". The root's name and position are dropped, but its rotation and
// scale stay.
json Canonical(const json& doc, const json& root) {
  std::map<json, std::string> names;
  NameElements(doc.value("layers", json::array()), "layer:", names);
  for (const json& material : doc.value("materials", json::array()))
    if (material.contains("key")) names[material["key"]] = "material:" + material.value("name", "");
  NameElements(root.value("children", json::array()), "", names);
  json out = Canonical(root, names);
  out.erase("name");
  out.erase("position");
  return out;
}

Scene LockScene(bool window) {
  Scene s = NewScene();
  s.shaders.push_back({"Brick", 0, 0, {0.6, 0.3, 0.2}});
  s.shaders.push_back({"Glass", 0, 0, {0.8, 0.9, 1.0}});
  s.stories.push_back({0, "Ground", 0, 3});
  s.classes.push_back({0, "Walls"});
  s.layers.push_back({"L1"});
  s.elements[AddBox(s, {0, 0, 0}, {4, 3, 0.3})].name = "Wall";
  s.elements[AddBox(s, {0, 0, 0}, {4, 0.2, 4})].name = "Slab";
  // The window is added only when asked for, after the wall and the slab.
  if (window) s.elements[AddBox(s, {1, 1, 0}, {2, 2, 0.1}, 1)].name = "Window";
  for (int i = 0; i < 2; ++i) {
    // Chair i=0 spans x 6 to 7 and chair i=1 spans x 8 to 9; both are instances sharing the base
    // name "Chair".
    Element& e = s.elements[AddBox(s, {6.0 + 2 * i, 0, 0}, {7.0 + 2 * i, 1, 1})];
    e.name = e.baseName = "Chair";
    e.isInstance = true;
    e.position = {6.0 + 2 * i, 0, 0};
    e.sizeA = e.baseSizeA = e.sizeB = e.baseSizeB = e.height = e.baseHeight = 1;
  }
  for (const char* name : {"Lamp", "Spot"}) {
    Light& l = s.lights.emplace_back();
    l.name = name;
    l.lightNumber = -1;
    l.position = {2, 2.5, 2};
    l.colour = {1, 1, 1};
  }
  // The third light alone has a type and a target set.
  Light& aimed = s.lights.emplace_back();
  aimed.name = "Aimed";
  aimed.type = 2;
  aimed.lightNumber = -1;
  aimed.position = {1, 2.5, 1};
  aimed.target = {1, 0, 1};
  aimed.colour = {1, 1, 1};
  s.cameraSets.push_back("Views");
  Camera& set = s.cameras.emplace_back();
  set.name = "Cam";
  set.position = {1, 1.6, 8};
  set.target = {1, 1, 0};
  set.setIndex = 0;
  for (const char* name : {"Free", "Side"}) {
    Camera& c = s.cameras.emplace_back();
    c.name = name;
    c.position = {9, 1.6, 5};
    c.target = {2, 1, 0};
    c.roll = 30;
  }
  // Bounds are computed once every element, light and camera is in place.
  ComputeBounds(s);
  return s;
}

Scene TallerWall() {
  Scene s = LockScene();
  // Among the first eight points, those above y=1 go up by 1, so a corner at y=3 moves to 4 and
  // points at y=0 stay. Bounds are then recomputed.
  for (int k = 0; k < 8; ++k)
    if (s.points[k].y > 1) s.points[k].y += 1;
  ComputeBounds(s);
  return s;
}

bool IsImported(const json& op) {
  for (const json& tag : op["tags"])
    if (tag["type"] == 1027290) return false;  // the product tag: another import
  for (const json& entry : op["data"]["entries"])
    if (entry["id"] == kImportMark) return true;
  return false;
}

// The object passed in is kept whatever it is. Below it, a child that is not imported is dropped
// with its whole subtree, imported descendants included.
json ImportPart(json op) {
  json tags = json::array();
  for (const json& tag : op["tags"])
    if (tag["type"] != kUserTag && tag["type"] != kNoUpdateTag) tags.push_back(tag);
  op["tags"] = tags;
  json children = json::array();
  for (const json& child : op["children"])
    if (IsImported(child)) children.push_back(ImportPart(child));
  op["children"] = children;
  return op;
}

json UserTag() { return {{"type", kUserTag}, {"name", "mine"}, {"data", {{"id", 0}, {"entries", json::array()}}}}; }

json NoSort(bool children) {
  return {{"type", kNoSortTag},
          {"name", ""},
          {"data", {{"id", 0}, {"entries", json::array({{{"id", 1000}, {"int32", children ? 1 : 0}}})}}}};
}

bool HasUserTag(const json& op) {
  for (const json& tag : op["tags"])
    if (tag["type"] == kUserTag) return true;
  return false;
}

// The path must exist, because Find's result is dereferenced without a check.
json KeyOf(json& doc, const std::vector<std::string>& path) { return (*Find(Root(doc)["children"], path))["key"]; }

// Tags of the type are searched in order, and the first entry with the id in any of them is
// returned.
json* TagEntry(json& op, int tagType, int id) {
  for (json& tag : op["tags"])
    if (tag["type"] == tagType)
      for (json& e : tag["data"]["entries"])
        if (e["id"] == id) return &e;
  return nullptr;
}

// Taken by value so TagEntry can take a non-const reference; -1 when no entry is found.
int TagSetting(json op, int tagType, int id) {
  const json* e = TagEntry(op, tagType, id);
  return e ? (*e)["int32"].get<int>() : -1;
}

const std::vector<std::string> kTagged = {"--set", "12104=1", "--set", "12107=0", "--set", "12370=1", "--set", "12371=30",
                                          "--set", "12201=1", "--set", "12206=6", "--set", "12103=0", "--set", "12110=1",
                                          "--instances", "all"};
// A path for Find: the group "Brick", then "Wall", then the polygon object.
const std::vector<std::string> kTaggedWall = {"Brick", "Wall", "Wall :: Brick"};

std::vector<std::string> WithFlags(std::vector<std::string> flags, const std::vector<std::string>& more) {
  // The later flags come after the earlier ones.
  flags.insert(flags.end(), more.begin(), more.end());
  return flags;
}

ProcessResult UpdateTest::Run(std::vector<std::string> args) {
  // Every run in one test shares the same home directory under the temp dir.
  args.insert(args.begin(), {KOVEX_RUNNER, "--home", (dir_.path() / "home").string(), "--plugins", KOVEX_PLUGINS_DIR});
  return RunProcess(args);
}

std::string UpdateTest::WriteScene(const Scene& scene, const std::string& name) {
  const std::string path = PathOf(name);
  // EXPECT rather than ASSERT, so the path is returned even when the write fails.
  EXPECT_TRUE(WriteFile(path, kovex_test::Write(scene)));
  return path;
}

json UpdateTest::Read(const std::string& name) {
  std::ifstream in(PathOf(name));
  // With exceptions off, a missing or broken file parses to a discarded value instead of throwing.
  return json::parse(in, nullptr, false);
}

// The temporary stream is flushed and closed at the end of the statement.
void UpdateTest::Write(const json& doc, const std::string& name) { std::ofstream(PathOf(name)) << doc.dump(); }

json UpdateTest::Import(const std::string& file, std::vector<std::string> flags) {
  // Each call overwrites imported.json.
  std::vector<std::string> args = {"command", "1027288", "--file", file, "--save", PathOf("imported.json")};
  args.insert(args.end(), flags.begin(), flags.end());
  const ProcessResult r = Run(args);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  return Read("imported.json");
}

// The document goes to edited.json first, because the runner loads it from disk. updated.json is
// read even when the exit code is wrong.
json UpdateTest::Update(const json& doc, const std::string& file, std::vector<std::string> flags, int exitCode) {
  Write(doc, "edited.json");
  std::vector<std::string> args = {"command", "1027288", "--doc", PathOf("edited.json"), "--file", file,
                                   "--click", std::to_string(kModeUpdate), "--select",
                                   std::to_string(kTargets) + "=0", "--save", PathOf("updated.json")};
  args.insert(args.end(), flags.begin(), flags.end());
  const ProcessResult r = Run(args);
  if (exitCode != kAnyExit) {
    EXPECT_EQ(r.exitCode, exitCode) << r.out << r.err;
  }
  // Both strings collect output across every Update of the test.
  output += r.out;
  errors += r.err;
  return Read("updated.json");
}

void UpdateTest::UpdateTwice(json& doc, const std::string& file, const std::function<void(json&)>& check,
                             const std::vector<std::string>& flags) {
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(testing::Message() << "update " << round);
    // Each round feeds the previous result back in; SCOPED_TRACE labels failures with the round.
    doc = Update(doc, file, flags);
    check(doc);
  }
}

json UpdateTest::UpdateAndAgain(const json& doc, const std::string& file, const std::vector<std::string>& flags) {
  json once = Update(doc, file, flags);
  // The bytes must be taken before the second Update overwrites updated.json.
  const std::string bytes = Bytes(PathOf("updated.json"));
  Update(once, file, flags);
  EXPECT_TRUE(Bytes(PathOf("updated.json")) == bytes)
      << "a second update with the same file changed the document: " << json::diff(once, Read("updated.json")).dump();
  return once;
}

void UpdateTest::ExpectLikeFirstImport(json& updated, const std::string& file, const std::vector<std::string>& flags,
                                       bool placed) {
  json first = Import(file, flags);
  // Both sides go through Canonical and ImportPart, so renumbered keys and the user's objects and
  // tags do not count.
  const json want = ImportPart(Canonical(first, Root(first)));
  const json got = ImportPart(Canonical(updated, Root(updated)));
  EXPECT_TRUE(got == want) << json::diff(want, got).dump(1);
  // Canonical drops the root's position, so it is compared separately, and only when asked.
  if (placed) {
    EXPECT_EQ(Root(updated)["position"], Root(first)["position"]);
  }
}

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing file gives an empty string.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string AsSaved(UpdateTest& t, const json& doc) {
  t.Write(doc, "as-is.json");
  // The clean-up command with nothing selected leaves the document as it is.
  const ProcessResult r = t.Run({"command", "1027292", "--doc", t.PathOf("as-is.json"), "--save", t.PathOf("as-is.json")});
  // The file is overwritten in place.
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return Bytes(t.PathOf("as-is.json"));
}

void DropImportMark(json& element) {
  json& entries = element["data"]["entries"];
  for (auto it = entries.begin(); it != entries.end();) it = (*it)["id"] == kImportMark ? entries.erase(it) : it + 1;
}

// Import marks go from the object and its tags, self entries from the object only; then each child
// is unmarked the same way.
void Unmark(json& op) {
  DropImportMark(op);
  json& entries = op["data"]["entries"];
  for (auto it = entries.begin(); it != entries.end();) it = (*it)["id"] == kImportSelf ? entries.erase(it) : it + 1;
  for (json& tag : op["tags"]) DropImportMark(tag);
  for (json& child : op["children"]) Unmark(child);
}

json SecondImport(UpdateTest& t, json& doc) {
  t.Write(doc, "with-garage.json");
  const std::string garage = t.WriteScene(LockScene(), "garage.kovex");
  const std::string saved = t.PathOf("with-garage.json");
  std::vector<std::string> args = {"command", "1027288", "--doc", saved, "--file", garage,
                                   "--click", std::to_string(kModeCurrent), "--save", saved};
  args.insert(args.end(), kElementLevel.begin(), kElementLevel.end());
  // The count is taken before the run, because doc is replaced by what is read back.
  const size_t had = doc["objects"].size();
  const ProcessResult r = t.Run(args);
  // Short-circuiting reads the file only after exit code 0; anything other than exactly one new
  // root throws.
  if (r.exitCode != 0 || (doc = t.Read("with-garage.json"))["objects"].size() != had + 1)
    throw std::runtime_error("the second import failed: " + r.out + r.err);
  json garageRoot = doc["objects"][0];  // a new root goes first
  doc["objects"].erase(0);
  return garageRoot;
}

void NestSecondImport(UpdateTest& t, json& doc) {
  json garage = SecondImport(t, doc);  // reads the document anew
  // The second root, keys included, becomes the last child of the first root.
  Root(doc)["children"].push_back(garage);
}

}  // namespace update_test
