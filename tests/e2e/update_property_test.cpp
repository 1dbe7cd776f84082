// Update mode against what it promises, on random sequences a user could take: an import saved
// by the runner, then rounds of edits of the saved document (locks, objects and tags of the
// user's own, deletions, moves), changes of the exchange file (records added, removed, renamed,
// moved) and of the options in the update's dialog, each round ending in an update. After every
// update the target root's subtree must be what a first import of the same file with the same
// options builds, plus what the user locked or added; a second update changes nothing.
//
// The seeds are fixed; KOVEX_UPDATE_PROPERTY_RUNS=N runs N sequences instead of the usual few
// dozen (for a long run by hand). A failure names its seed and the story of its rounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kovex_writer.h"
#include "update_support.h"

namespace {

using namespace kovex_test;
using namespace update_test;

constexpr int kProductTag = 1027290, kUsersTagType = 1050001;
constexpr int kTargetTagType = 5676;
constexpr int kImportKey = 1027291;  // object container entry: the record an object stands for
constexpr int kUpdatesPerSequence = 3;

// ---- Random choices that a seed fixes ------------------------------------------------------

class Dice {
 public:
  explicit Dice(uint32_t seed) : gen_(seed) {}
  int Below(size_t n) { return static_cast<int>(gen_() % static_cast<uint32_t>(n)); }
  bool Chance(int percent) { return Below(100) < percent; }
  template <typename T>
  const T& Pick(const std::vector<T>& v) { return v[Below(v.size())]; }

 private:
  std::mt19937 gen_;  // its output is fixed by the standard, so a seed means the same everywhere
};

// ---- The exchange file ---------------------------------------------------------------------

struct Record {
  enum Kind { kElement, kInstance, kLight, kCamera } kind;
  std::string name;          // element name, instance base name, light or camera name
  Vec3 spot;                 // where it stands; unique, so each record has a key of its own
  std::vector<int> shaders;  // an element: one box per shader, stacked
  int level = 0;             // an element's layer, class and story
  bool targeted = false;     // a light with a target
  int set = -1;              // a camera's camera set
};

struct FileModel {
  std::vector<std::string> shaders, sets;
  std::vector<Record> records;
};

const std::vector<std::string> kElementNames = {"Wall", "Wall", "Slab", "Column", "Beam"};
const std::vector<std::string> kBaseNames = {"Chair", "Door", "Table"};
const std::vector<std::string> kLightNames = {"Lamp", "Lamp", "Spot", "Sun"};
const std::vector<std::string> kCameraNames = {"View", "View", "Cam", "Aerial"};
const std::vector<std::string> kShaderNames = {"Brick", "Glass", "Oak", "Concrete", "Steel", "Tile"};
const std::vector<std::string> kSetNames = {"Outside", "Inside", "Garden", "Roof"};

const std::vector<std::string>& NamesOf(Record::Kind kind) {
  switch (kind) {
    case Record::kElement: return kElementNames;
    case Record::kInstance: return kBaseNames;
    case Record::kLight: return kLightNames;
    default: return kCameraNames;
  }
}

Vec3 Plus(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

Vec3 BaseSize(const std::string& base) {
  if (base == "Door") return {1, 2, 0.2};
  if (base == "Table") return {2, 0.8, 1};
  return {1, 1, 1};
}

// A place no record takes yet, far from the file's zero so that a move to the origin shows.
Vec3 FreeSpot(Dice& dice, const FileModel& m) {
  for (;;) {
    const Vec3 spot{100.0 + 2 * dice.Below(20), 0, 40.0 + 2 * dice.Below(20)};
    if (std::none_of(m.records.begin(), m.records.end(),
                     [&](const Record& r) { return r.spot.x == spot.x && r.spot.z == spot.z; }))
      return spot;
  }
}

// A name from the list that none of `taken` has.
std::string FreshName(Dice& dice, const std::vector<std::string>& names, const std::vector<std::string>& taken) {
  std::vector<std::string> free;
  for (const std::string& n : names)
    if (std::find(taken.begin(), taken.end(), n) == taken.end()) free.push_back(n);
  return free.empty() ? std::string() : dice.Pick(free);
}

Record NewRecord(Dice& dice, const FileModel& m, Record::Kind kind) {
  Record r{kind, dice.Pick(NamesOf(kind)), FreeSpot(dice, m), {}};
  r.level = dice.Below(2);
  if (kind == Record::kElement) {
    r.shaders.push_back(dice.Below(m.shaders.size()));
    if (dice.Chance(40)) r.shaders.push_back((r.shaders[0] + 1) % static_cast<int>(m.shaders.size()));
  }
  r.targeted = dice.Chance(50);
  if (kind == Record::kCamera && dice.Chance(50)) r.set = dice.Below(m.sets.size());
  return r;
}

FileModel NewModel(Dice& dice) {
  FileModel m{{"Brick", "Glass", "Oak"}, {"Outside", "Inside"}, {}};
  const struct {
    Record::Kind kind;
    int least, more;
  } counts[] = {{Record::kElement, 3, 3}, {Record::kInstance, 2, 3}, {Record::kLight, 1, 3}, {Record::kCamera, 1, 3}};
  for (const auto& c : counts)
    for (int n = c.least + dice.Below(c.more); n > 0; --n) m.records.push_back(NewRecord(dice, m, c.kind));
  return m;
}

Scene ToScene(const FileModel& m) {
  Scene s = NewScene();
  for (size_t i = 0; i < m.shaders.size(); ++i) s.shaders.push_back({m.shaders[i], 0, 0, {0.2 + 0.2 * i, 0.5, 0.3}});
  s.stories = {{0, "Ground", 0, 3}, {1, "Upper", 3, 3}};
  s.classes = {{0, "Walls"}, {0, "Furniture"}};
  s.layers = {{"L1"}, {"L2"}};
  s.cameraSets = m.sets;
  for (const Record& r : m.records) {
    if (r.kind == Record::kElement) {
      const int32_t e = AddElement(s, r.level, r.level, r.level);
      for (size_t k = 0; k < r.shaders.size(); ++k)
        AddBoxFaces(s, e, Plus(r.spot, {0, 1.0 * k, 0}), Plus(r.spot, {1.5, 1.0 * k + 1, 0.5}), r.shaders[k]);
      Element& el = s.elements[e];
      el.name = r.name;
      el.position = r.spot;
      el.sizeA = 1.5;
      el.sizeB = 0.5;
      el.height = static_cast<double>(r.shaders.size());
    } else if (r.kind == Record::kInstance) {
      const Vec3 size = BaseSize(r.name);
      const int shader = static_cast<int>(std::find(kBaseNames.begin(), kBaseNames.end(), r.name) - kBaseNames.begin());
      Element& el = s.elements[AddBox(s, r.spot, Plus(r.spot, size), shader % static_cast<int>(m.shaders.size()), r.level,
                                      r.level, r.level)];
      el.name = el.baseName = r.name;
      el.isInstance = true;
      el.position = r.spot;
      el.sizeA = el.baseSizeA = size.x;
      el.sizeB = el.baseSizeB = size.z;
      el.height = el.baseHeight = size.y;
    } else if (r.kind == Record::kLight) {
      Light& l = s.lights.emplace_back();
      l.name = r.name;
      l.type = r.targeted ? 2 : 0;
      l.lightNumber = -1;
      l.position = Plus(r.spot, {0.5, 2.5, 0.5});
      l.target = Plus(r.spot, {1.5, 0, 0.5});
      l.colour = {1, 1, 1};
    } else {
      Camera& c = s.cameras.emplace_back();
      c.name = r.name;
      c.position = Plus(r.spot, {0, 1.6, 0});
      c.target = Plus(r.spot, {3, 1, 3});
      c.setIndex = r.set;
    }
  }
  ComputeBounds(s);
  return s;
}

std::string KindName(Record::Kind kind) {
  static const char* names[] = {"element", "instance", "light", "camera"};
  return names[kind];
}

// One change of the file, told in `story`.
void ChangeFile(Dice& dice, FileModel& m, std::string& story) {
  std::vector<Record>& rs = m.records;
  const int what = dice.Below(11);
  if (what < 4) {
    const auto kind = static_cast<Record::Kind>(what);
    const size_t at = dice.Below(rs.size() + 1);
    rs.insert(rs.begin() + static_cast<long>(at), NewRecord(dice, m, kind));
    story += "  file: " + KindName(kind) + " " + rs[at].name + " added at " + std::to_string(at) + "\n";
  } else if (what == 4 && rs.size() > 1) {
    const size_t at = dice.Below(rs.size());
    story += "  file: " + KindName(rs[at].kind) + " " + rs[at].name + " " + std::to_string(at) + " removed\n";
    rs.erase(rs.begin() + static_cast<long>(at));
  } else if (what == 5) {
    Record& r = rs[dice.Below(rs.size())];
    const std::string name = FreshName(dice, NamesOf(r.kind), {r.name});
    story += "  file: " + KindName(r.kind) + " " + r.name + " renamed " + name + "\n";
    r.name = name;
  } else if (what == 6) {
    Record& r = rs[dice.Below(rs.size())];
    r.spot = FreeSpot(dice, m);
    story += "  file: " + KindName(r.kind) + " " + r.name + " moved\n";
  } else if (what == 7) {
    std::string& shader = m.shaders[dice.Below(m.shaders.size())];
    const std::string name = FreshName(dice, kShaderNames, m.shaders);
    story += "  file: shader " + shader + " renamed " + name + "\n";
    shader = name;
  } else if (what == 8) {
    const size_t from = dice.Below(rs.size()), to = dice.Below(rs.size());
    const Record r = rs[from];
    rs.erase(rs.begin() + static_cast<long>(from));
    rs.insert(rs.begin() + static_cast<long>(to), r);
    story += "  file: " + KindName(r.kind) + " " + r.name + " " + std::to_string(from) + " now at " + std::to_string(to) + "\n";
  } else if (what == 10) {
    std::vector<Record*> elements;
    for (Record& r : rs)
      if (r.kind == Record::kElement || r.kind == Record::kInstance) elements.push_back(&r);
    if (elements.empty()) return;
    Record& r = *dice.Pick(elements);
    r.level = 1 - r.level;
    story += "  file: " + KindName(r.kind) + " " + r.name + " to story, class and layer " + std::to_string(r.level) + "\n";
  } else {
    std::vector<Record*> cameras;
    for (Record& r : rs)
      if (r.kind == Record::kCamera) cameras.push_back(&r);
    if (dice.Chance(50) || cameras.empty()) {
      std::string& set = m.sets[dice.Below(m.sets.size())];
      const std::string name = FreshName(dice, kSetNames, m.sets);
      story += "  file: camera set " + set + " renamed " + name + "\n";
      set = name;
    } else {
      Record& c = *dice.Pick(cameras);
      c.set = c.set >= 0 ? -1 : dice.Below(m.sets.size());
      story += "  file: camera " + c.name + " into set " + std::to_string(c.set) + "\n";
    }
  }
}

// ---- The options of the dialog -------------------------------------------------------------

struct OptionDef {
  int gadget;
  std::vector<std::string> values;  // the first is the dialog's default
  // Gadgets that must hold these values for this one to be enabled.
  std::vector<std::pair<int, std::string>> enabledBy = {};
};

// Every gadget of the dialog's options (the texture folder aside: the files carry no texture),
// and the answer to the instance dialog.
constexpr int kInstanceAnswer = 0;
const std::vector<OptionDef> kOptionDefs = {
    {kInstanceAnswer, {"all", "objects"}},
    {12405, {"1", "2", "0.5"}, {{12407, "0"}}},
    {12407, {"0", "1"}},
    {12408, {"1", "2.5"}, {{12407, "1"}}},
    {12409, {"2", "1"}, {{12407, "1"}}},
    {12101, {"0", "1"}},
    {12102, {"0", "1"}},
    {12103, {"1", "0"}},
    {12110, {"0", "1"}},
    {12104, {"1", "0"}},
    {12112, {"::", "-"}},
    {12113, {"1", "0"}},
    {12107, {"0", "1"}, {{12104, "1"}}},
    {12105, {"1", "0"}},
    {12301, {"1", "0"}},
    {12302, {"1", "0"}},
    {12210, {"1", "0"}},
    {12201, {"1", "0"}, {{12210, "1"}}},
    {12206, {"6", "3", "2"}, {{12210, "1"}, {12201, "1"}}},
    {12204, {"1", "0"}, {{12210, "1"}, {12201, "1"}}},
    {12380, {"1", "0"}},
    {12381, {"1", "2"}, {{12380, "1"}}},
    {12370, {"1", "0"}},
    {12371, {"30", "60", "10"}, {{12370, "1"}}},
    {12372, {"1", "0"}},
    {12304, {"1", "0"}},
    {12501, {"1", "0"}},
    {12502, {"1", "0"}, {{12501, "1"}}},
    {12503, {"1", "0"}, {{12501, "1"}}},
    {12504, {"1", "0"}, {{12501, "1"}}},
    {12505, {"0.01", "0.5"}, {{12501, "1"}, {12504, "1"}}},
    {12510, {"1", "0"}},
    {12511, {"1", "0"}, {{12510, "1"}, {12512, "0"}}},
    {12512, {"0", "1"}, {{12510, "1"}}},
    {12513, {"0.1", "5"}, {{12510, "1"}}},
    {12601, {"1", "0"}},
    {12603, {"1", "0"}},
    {12604, {"1", "0"}, {{12603, "1"}}},
    {12605, {"0", "1"}},
    {12606, {"0", "1"}, {{12104, "0"}}},
};
constexpr int kShaderGroups = 12104, kPlacement = 12107, kNgons = 12512, kUseAngle = 12511;
constexpr int kScale = 12405, kCustomUnit = 12407;
// Gadgets that enable others, each before those that enable it: the order they are set back in.
const std::vector<int> kEnablers = {12407, 12504, 12501, 12512, 12510, 12201, 12210, 12370, 12380, 12603, 12104};
// Options that the product tag does not keep: the dialog cannot take them from the import.
const std::set<int> kOutsideTheTag = {12210, 12372};

using Options = std::map<int, std::string>;  // gadget -> value

const OptionDef& DefOf(int gadget) {
  return *std::find_if(kOptionDefs.begin(), kOptionDefs.end(), [&](const OptionDef& d) { return d.gadget == gadget; });
}

Options DefaultOptions() {
  Options o;
  for (const OptionDef& d : kOptionDefs) o[d.gadget] = d.values[0];
  return o;
}

// Dialog flags that leave the gadgets in `which` at their values in `o`. A disabled gadget is
// reached by switching on what enables it first; those are set to their own values after.
std::vector<std::string> OptionFlags(const Options& o, std::set<int> which) {
  std::vector<std::string> flags;
  const auto set = [&](int gadget, const std::string& value) {
    flags.insert(flags.end(), {"--set", std::to_string(gadget) + "=" + value});
  };
  std::set<int> switched;
  for (const int gadget : which) {
    for (const auto& [by, value] : DefOf(gadget).enabledBy) {
      set(by, value);
      switched.insert(by);
    }
    const bool enabler = std::find(kEnablers.begin(), kEnablers.end(), gadget) != kEnablers.end();
    if (gadget != kInstanceAnswer && !enabler) set(gadget, o.at(gadget));
  }
  for (const int gadget : kEnablers)
    if (switched.count(gadget) || which.count(gadget)) set(gadget, o.at(gadget));
  // Switching shader groups off puts the material on each polygon object.
  if ((switched.count(kShaderGroups) || which.count(kShaderGroups)) && o.at(kShaderGroups) == "1")
    set(kPlacement, o.at(kPlacement));
  flags.insert(flags.end(), {"--instances", o.at(kInstanceAnswer)});
  return flags;
}

std::set<int> AllGadgets() {
  std::set<int> all;
  for (const OptionDef& d : kOptionDefs) all.insert(d.gadget);
  return all;
}

// Some options changed to another of their values; the gadgets changed go into `changed`.
void ChangeOptions(Dice& dice, Options& o, int count, std::set<int>& changed, std::string& story) {
  for (int i = 0; i < count; ++i) {
    const OptionDef& d = dice.Pick(kOptionDefs);
    std::vector<std::string> others;
    for (const std::string& v : d.values)
      if (v != o[d.gadget]) others.push_back(v);
    o[d.gadget] = dice.Pick(others);
    changed.insert(d.gadget);
    story += d.gadget == kInstanceAnswer ? "  instances answered " + o[d.gadget] + "\n"
                                         : "  option " + std::to_string(d.gadget) + "=" + o[d.gadget] + "\n";
  }
  // Without shader groups the dialog shows the material on each polygon object; n-gons need
  // the angle limit.
  if (o[kShaderGroups] == "0") o[kPlacement] = "1";
  if (o[kNgons] == "1") o[kUseAngle] = "1";
}

// ---- Saved documents -----------------------------------------------------------------------

bool Marked(const json& op) {
  for (const json& e : op["data"]["entries"])
    if (e["id"] == kImportMark) return e.value("int32", 0) == 1;
  return false;
}

int64_t ImportKey(const json& op) {
  for (const json& e : op["data"]["entries"])
    if (e["id"] == kImportKey) return e.value("int64", int64_t{0});
  return 0;
}

// What names the object in its import (its place in the file's tree); 0: none.
int64_t ImportSelf(const json& op) {
  for (const json& e : op["data"]["entries"])
    if (e["id"] == kImportSelf) return e.value("int64", int64_t{0});
  return 0;
}

// The import that made the object: the high bits of its self (the root's self is the number
// alone). 0: none.
uint64_t ImportNumber(const json& op) { return static_cast<uint64_t>(ImportSelf(op)) >> 40; }

// Made by another import than the one of `root`: brought below it by the user.
bool OtherImports(const json& op, const json& root) {
  const uint64_t number = ImportNumber(op);
  return number != 0 && number != ImportNumber(root);
}

// The test's name for a copy the user made of an imported object, kept in the copy's container
// (the update reads no such entry); empty: no copy.
constexpr int kCopyNote = 1050002;
std::string CopyNote(const json& op) {
  for (const json& e : op["data"]["entries"])
    if (e["id"] == kCopyNote) return e.value("string", std::string());
  return "";
}

const json* TagOf(const json& op, int type, const std::string& name = "") {
  for (const json& tag : op["tags"])
    if (tag["type"] == type && (name.empty() || tag["name"] == name)) return &tag;
  return nullptr;
}

bool Locked(const json& op) { return TagOf(op, kNoUpdateTag) != nullptr; }

// A tag without the import's fingerprint: the user's (a lock included).
bool IsUsersTag(const json& tag) {
  for (const json& e : tag["data"]["entries"])
    if (e["id"] == kImportMark && e.contains("int64")) return false;
  return true;
}

// The user's tags on the object whose names start so.
std::vector<const json*> UsersTagsNamed(const json& op, const std::string& prefix) {
  std::vector<const json*> found;
  for (const json& tag : op["tags"])
    if (tag["type"] == kUsersTagType && tag["name"].get<std::string>().rfind(prefix, 0) == 0) found.push_back(&tag);
  return found;
}

// An entry of a tag's settings.
json* SettingOf(json& tag, int id) {
  for (json& e : tag["data"]["entries"])
    if (e["id"] == id) return &e;
  return nullptr;
}

std::string StringEntry(const json& element, int id) {
  for (const json& e : element["data"]["entries"])
    if (e["id"] == id) return e.value("string", std::string());
  return "";
}

int IntEntry(const json& element, int id) {
  for (const json& e : element["data"]["entries"])
    if (e["id"] == id) return e.value("int32", 0);
  return 0;
}

// A name without the numbering the import adds to it (" :: 3", "-3" with another separator).
std::string BaseName(const json& op) {
  static const std::regex numbering(R"(\s*(::|-)\s*\d+(?=\s*(::|-)|$))");
  return std::regex_replace(op["name"].get<std::string>(), numbering, "");
}

constexpr int kPhongTag = 5612, kTextureTag = 5616, kUvwTag = 5671;
// The options whose change in the dialog replaces a tag setting the user changed (where the
// tag stays): the texture projection.
const std::map<int, std::set<int>> kOptionsOverSettings = {{kPhongTag, {}}, {kTextureTag, {12206}}};

std::string Title(const json& op) { return op["type"].dump() + " " + op["name"].get<std::string>(); }

Vector PositionOf(const json& op) { return ToVector(op["position"]); }

void SetPosition(json& op, const Vector& v) { op["position"] = {v.x, v.y, v.z}; }

Vector Placement(const json& root) {
  Vector origin;
  for (const json& tag : root["tags"]) {
    if (tag["type"] != kProductTag) continue;
    for (const json& e : tag["data"]["entries"]) {
      if (e["id"] == 30705) origin.x = e["float"].get<double>();
      if (e["id"] == 30706) origin.y = e["float"].get<double>();
      if (e["id"] == 30707) origin.z = e["float"].get<double>();
    }
  }
  return origin;
}

// With a custom unit the product tag keeps the unit's scale as the scale, and the update's
// dialog shows it from then on: the scale once the custom unit is switched off again.
void TakeShownScale(const json& root, Options& o) {
  if (o.at(kCustomUnit) != "1") return;
  for (const json& tag : root["tags"])
    if (tag["type"] == kProductTag)
      for (const json& e : tag["data"]["entries"])
        if (e["id"] == 30507) o[kScale] = json(e["float"]).dump();
}

void CollectLinks(const json& element, std::set<json>& keys) {
  for (const json& link : element.value("links", json::array())) keys.insert(link[1]);
}

// The save keys of what the user's work links to below `op`: links of a locked object or one of
// the user's, with all below it (`usersWork`), and of the user's tags.
void CollectUsersLinks(const json& op, bool usersWork, std::set<json>& keys) {
  for (const json& c : op["children"]) {
    const bool held = usersWork || !Marked(c) || Locked(c);
    if (held) CollectLinks(c, keys);
    for (const json& tag : c["tags"])
      if (held || IsUsersTag(tag)) CollectLinks(tag, keys);
    CollectUsersLinks(c, held, keys);
  }
}

// Work of the user's on the object or below it: a lock, a tag or an object of the user's, or a
// link from such work (`linked`).
bool HoldsUsersWork(const json& op, const std::set<json>& linked) {
  if (linked.count(op["key"])) return true;
  for (const json& tag : op["tags"])
    if (IsUsersTag(tag)) return true;
  for (const json& child : op["children"])
    if (!Marked(child) || HoldsUsersWork(child, linked)) return true;
  return false;
}

// What an update keeps whole when the file no longer has it: what the user's work links to, and
// what the objects kept for the user's work, or kept whole, link to. Those are taken here as
// every object that holds such work, kept or not, so this is at most what stays.
std::set<json> KeptForLinks(const json& doc) {
  const json& root = doc["objects"][0];
  std::set<json> keys;
  CollectUsersLinks(root, false, keys);
  // The user's objects beside the import, with all below them.
  for (size_t k = 1; k < doc["objects"].size(); ++k) {
    const json& op = doc["objects"][k];
    CollectLinks(op, keys);
    for (const json& tag : op["tags"]) CollectLinks(tag, keys);
    CollectUsersLinks(op, true, keys);
  }
  const std::function<void(const json&, bool)> holders = [&](const json& op, bool whole) {
    for (const json& c : op["children"]) {
      if (!Marked(c) || Locked(c)) continue;  // the user's work, gathered above
      const bool kept = whole || keys.count(c["key"]);
      if (kept || HoldsUsersWork(c, keys)) {
        CollectLinks(c, keys);
        for (const json& tag : c["tags"]) CollectLinks(tag, keys);
      }
      holders(c, kept);
    }
  };
  size_t known;
  do {
    known = keys.size();
    holders(root, false);
  } while (known != keys.size());
  return keys;
}

// The save keys of what locked objects aim at (their target tags' links): kept as the user left them.
std::set<json> LockedTargets(const json& root) {
  std::set<json> keys;
  const std::function<void(const json&)> walk = [&](const json& op) {
    for (const json& c : op["children"]) {
      if (Locked(c))
        for (const json& tag : c["tags"])
          if (tag["type"] == kTargetTagType)
            for (const json& link : tag.value("links", json::array())) keys.insert(link[1]);
      walk(c);
    }
  };
  walk(root);
  return keys;
}

// A saved document and what its links need: elements by their save key, each object's parent.
class Saved {
 public:
  explicit Saved(json d) : doc(std::move(d)) {
    for (const char* list : {"materials", "layers"})
      for (const json& e : doc[list]) names_[e["key"].get<int64_t>()] = std::string(list) + " " + e["name"].get<std::string>();
    for (const json& op : doc["objects"]) Index(op, nullptr);
  }
  Saved(const Saved&) = delete;
  Saved& operator=(const Saved&) = delete;

  const json& root() const { return doc["objects"][0]; }
  const json* Object(const json& key) const {
    const auto it = objects_.find(key.get<int64_t>());
    return it == objects_.end() ? nullptr : it->second;
  }
  const json* Parent(const json& op) const { return parents_.at(&op); }
  // What a link or layer key names, told apart from an object of the same name.
  std::string NameOf(const json& key) const {
    if (const json* op = Object(key)) return "object " + Title(*op);
    const auto it = names_.find(key.get<int64_t>());
    return it == names_.end() ? "nothing" : it->second;
  }
  // The element without what a save renumbers: links and the layer name what they point at;
  // links to objects (and to what is gone) are left out unless asked for.
  json Canonical(json element, bool objectLinks, bool withChildren) const {
    const auto resolve = [&](json& e) {
      e.erase("key");
      if (e.contains("links")) {
        json links = json::array();
        for (const json& link : e["links"])
          if (objectLinks || names_.count(link[1].get<int64_t>())) links.push_back({link[0], NameOf(link[1])});
        e["links"] = links;
        if (links.empty()) e.erase("links");
      }
      if (e.contains("layer")) e["layer"] = NameOf(e["layer"]);
    };
    resolve(element);
    for (json& tag : element["tags"]) resolve(tag);
    if (!withChildren) element.erase("children");
    for (json& child : element["children"]) child = Canonical(child, objectLinks, true);
    return element;
  }
  // Names from below the root down to the object.
  std::string PathOf(const json& op) const {
    std::string path;
    for (const json* at = &op; at && at != &root(); at = Parent(*at)) path = "/" + (*at)["name"].get<std::string>() + path;
    return path;
  }
  template <typename Visit>
  void ForEachObject(Visit visit) const {
    for (const auto& [op, parent] : parents_)
      if (op != &root()) visit(*op);
  }
  bool HasRecord(const json& type, int64_t importKey) const { return records_.count({type, importKey}) > 0; }
  // Made by another import: brought below the root by the user.
  bool OfOtherImport(const json& op) const { return OtherImports(op, root()); }
  // The one object of the import that carries the self; null: none, or several.
  const json* OfSelf(int64_t self) const {
    const auto it = selves_.find(self);
    return it == selves_.end() ? nullptr : it->second;
  }

  const json doc;

 private:
  void Index(const json& op, const json* parent) {
    parents_[&op] = parent;
    objects_[op["key"].get<int64_t>()] = &op;
    const bool imports = Marked(op) && !OfOtherImport(op);
    if (imports && ImportKey(op) != 0) records_.insert({op["type"], ImportKey(op)});
    if (imports && ImportSelf(op) != 0) {
      const auto [it, first] = selves_.insert({ImportSelf(op), &op});
      if (!first) it->second = nullptr;
    }
    for (const json& child : op["children"]) Index(child, &op);
  }
  std::map<int64_t, const json*> objects_;
  std::map<int64_t, std::string> names_;
  std::map<const json*, const json*> parents_;
  std::set<std::pair<json, int64_t>> records_;  // type and import key of the import's objects
  std::map<int64_t, const json*> selves_;       // null where several carry one
};

// Whether `a` of the updated document stands for what `b` of the earlier one stood for: the
// same import key where the update still has an object of it (whatever the numbering or the
// user's name), else the same name without numbering.
bool SameRecord(const json* b, const Saved& after, const json* a) {
  if (!a || !b) return a == b;
  if ((*a)["type"] != (*b)["type"]) return false;
  const int64_t key = Marked(*b) ? ImportKey(*b) : 0;
  if (key != 0 && after.HasRecord((*b)["type"], key)) return ImportKey(*a) == key;
  return BaseName(*a) == BaseName(*b);
}

// ---- The user's edits of the saved document ------------------------------------------------

json UsersTag(const std::string& name, int64_t key) {
  return {{"type", kUsersTagType}, {"name", name}, {"key", key}, {"data", {{"id", 0}, {"entries", json::array()}}}};
}

json UsersObject(int type, const std::string& name, Vector at, int64_t key) {
  json op = UserNull(name, at, false);
  op["type"] = type;
  op["key"] = key;
  op["tags"].push_back(UsersTag("mine", key + 1));
  return op;
}

// Every object below `op` with the list that holds it, depth first.
void CollectBelow(json& op, std::vector<std::pair<json*, size_t>>& out) {
  json& children = op["children"];
  for (size_t i = 0; i < children.size(); ++i) {
    out.push_back({&children, i});
    CollectBelow(children[i], out);
  }
}

// Links to what no longer is, as the host clears them when their target goes.
void DropDanglingLinks(json& doc) {
  std::set<int64_t> keys;
  const std::function<void(json&, bool)> walk = [&](json& list, bool clear) {
    for (json& e : list) {
      if (!clear) keys.insert(e["key"].get<int64_t>());
      if (clear && e.contains("links")) {
        json kept = json::array();
        for (const json& link : e["links"])
          if (keys.count(link[1].get<int64_t>())) kept.push_back(link);
        if (kept.empty())
          e.erase("links");
        else
          e["links"] = kept;
      }
      for (const char* below : {"tags", "children"})
        if (e.contains(below)) walk(e[below], clear);
    }
  };
  for (const bool clear : {false, true}) {
    walk(doc["objects"], clear);
    walk(doc["materials"], clear);
    walk(doc["layers"], clear);
  }
}

// The highest save key in the list and below it.
int64_t HighestKey(const json& list) {
  int64_t top = 0;
  for (const json& e : list) {
    top = std::max(top, e.value("key", int64_t{0}));
    for (const char* below : {"tags", "children"})
      if (e.contains(below)) top = std::max(top, HighestKey(e[below]));
  }
  return top;
}

// The user's records of tag settings that an option changed in the dialog has replaced since
// (the user takes them off): what they record no longer holds.
void DropReplacedSettings(json& list) {
  for (json& op : list) {
    json& tags = op["tags"];
    for (size_t k = tags.size(); k-- > 0;) {
      const json marker = tags[k];
      if (marker["type"] != kUsersTagType || marker["name"].get<std::string>().rfind("Settings ", 0) != 0) continue;
      bool holds = false;
      for (json& tag : tags)
        if (tag["type"] == IntEntry(marker, 1))
          if (const json* e = SettingOf(tag, IntEntry(marker, 2))) holds = holds || (*e)["int32"] == IntEntry(marker, 3);
      if (!holds) tags.erase(k);
    }
    DropReplacedSettings(op["children"]);
  }
}

// One edit of the user's, told in `story`; `serial` numbers what the user makes. What it adds
// gets a save key of its own, as a save would give it.
void EditDocument(Dice& dice, json& doc, int& serial, std::string& story) {
  json& root = doc["objects"][0];
  int64_t key = 1;
  for (const char* list : {"objects", "materials", "layers"}) key = std::max(key, HighestKey(doc[list]) + 1);
  std::vector<std::pair<json*, size_t>> all;
  CollectBelow(root, all);
  std::vector<std::pair<json*, size_t>> imported, users;
  for (const auto& at : all) {
    const json& op = (*at.first)[at.second];
    if (OtherImports(op, root)) continue;  // another import's: the user leaves it as it came
    (Marked(op) ? imported : users).push_back(at);
  }
  if (imported.empty()) return;
  const auto [list, index] = dice.Pick(imported);
  json& op = (*list)[index];
  const std::string what = Title(op);
  const std::string number = std::to_string(++serial);
  switch (dice.Below(11)) {
    case 0: {
      json& locked = dice.Chance(5) ? root : op;
      if (Locked(locked)) return;
      locked["tags"].push_back(
          {{"type", kNoUpdateTag}, {"name", "Lock " + number}, {"key", key}, {"data", {{"id", 0}, {"entries", json::array()}}}});
      story += "  edit: locked " + Title(locked) + " (Lock " + number + ")\n";
      break;
    }
    case 1: {
      json& parent = dice.Chance(25) ? root : op;
      parent["children"].push_back(UsersObject(dice.Chance(50) ? kNull : kCube, "Mine " + number, Vector(serial, 1, -2), key));
      story += "  edit: Mine " + number + " made under " + Title(parent) + "\n";
      break;
    }
    case 2: {
      json tag = UsersTag("Tag " + number, key);
      const auto [ownerList, ownerIndex] = !users.empty() && dice.Chance(25) ? dice.Pick(users) : std::pair{list, index};
      json& owner = (*ownerList)[ownerIndex];
      if (dice.Chance(50)) {
        const auto [targets, t] = dice.Pick(imported);
        tag["data"]["entries"].push_back({{"id", 2000}, {"link", 0}});
        tag["links"] = json::array({{2000, (*targets)[t]["key"]}});
        story += "  edit: Tag " + number + " on " + Title(owner) + " links to " + Title((*targets)[t]) + "\n";
      } else {
        story += "  edit: Tag " + number + " on " + Title(owner) + "\n";
      }
      owner["tags"].push_back(tag);
      break;
    }
    case 3:
      list->erase(list->begin() + static_cast<long>(index));
      DropDanglingLinks(doc);
      story += "  edit: deleted " + what + "\n";
      break;
    case 4:
      SetPosition(op, PositionOf(op) + Vector(1.5, 0, 0));
      story += "  edit: moved " + what + "\n";
      break;
    case 5:
      SetPosition(root, PositionOf(root) + Vector(3, 0, -1));
      story += "  edit: moved the root\n";
      break;
    case 6:  // hidden in the editor and the render; the tag tells the oracle
      op["editorMode"] = op["renderMode"] = 1;
      op["tags"].push_back(UsersTag("Hidden " + number, key));
      story += "  edit: hid " + what + "\n";
      break;
    case 7: {  // a setting of an import's tag changed; the tag of the user's records it
      std::vector<std::pair<json*, json*>> settings;  // owner, setting
      for (const auto& [l, i] : imported)
        for (json& tag : (*l)[i]["tags"])
          if (!IsUsersTag(tag) && UsersTagsNamed((*l)[i], "Settings ").empty())
            if (json* e = SettingOf(tag, tag["type"] == kPhongTag ? 1000 : tag["type"] == kTextureTag ? 1004 : -1))
              settings.push_back({&(*l)[i], e});
      if (settings.empty()) return;
      auto [owner, setting] = dice.Pick(settings);
      const int id = (*setting)["id"], was = (*setting)["int32"];
      const int value = id == 1000 ? 1 - was : was == 3 ? 2 : 3;
      (*setting)["int32"] = value;
      const int type = id == 1000 ? kPhongTag : kTextureTag;
      json marker = UsersTag("Settings " + number, key);
      for (const auto& [entry, v] : std::vector<std::pair<int, int>>{{1, type}, {2, id}, {3, value}})
        marker["data"]["entries"].push_back({{"id", entry}, {"int32", v}});
      (*owner)["tags"].push_back(marker);
      story += "  edit: tag " + std::to_string(type) + " of " + Title(*owner) + ": " + std::to_string(id) + "=" +
               std::to_string(value) + "\n";
      break;
    }
    case 8:
      if (ImportKey(op) == 0) return;
      op["name"] = "Renamed " + number;
      story += "  edit: renamed " + what + " to Renamed " + number + "\n";
      break;
    case 9: {  // an object of the user's beside the import, linking into it
      json mine = UsersObject(kNull, "Beside " + number, Vector(serial, 0, 5), key);
      mine["data"]["entries"].push_back({{"id", 5000}, {"link", 0}});
      mine["links"] = json::array({json::array({5000, op["key"]})});
      doc["objects"].push_back(mine);
      story += "  edit: Beside " + number + " at the top level links to " + what + "\n";
      break;
    }
    default: {  // a UVW tag of the user's, sized to the polygons
      std::vector<json*> polygonObjects;
      for (const auto& [l, i] : imported)
        if ((*l)[i]["type"] == kPolygon && (*l)[i].value("polygonCount", 0) > 0) polygonObjects.push_back(&(*l)[i]);
      if (polygonObjects.empty()) return;
      json& owner = *dice.Pick(polygonObjects);
      json tag = {{"type", kUvwTag}, {"name", "UVW " + number}, {"key", key}, {"data", {{"id", 0}, {"entries", json::array()}}}};
      tag["uvw"] = std::vector<double>(12 * owner["polygonCount"].get<size_t>(), 0.25);
      owner["tags"].push_back(tag);
      story += "  edit: UVW " + number + " on " + Title(owner) + "\n";
      break;
    }
  }
}

// The edits of the order the user gives the import's objects and of the groups the user moves.
// They are drawn by a die of their own after the edits above, and not in the sequences found
// before them, which stay as they were. Edits of other kinds of work go into a list of their own
// like this one.
enum class OrderEdit { UsersOrder, MoveGroup, HideInstance };
const std::vector<OrderEdit> kOrderEdits = {OrderEdit::UsersOrder, OrderEdit::MoveGroup, OrderEdit::HideInstance};

// The NoSort tag the sorter reads on the object, when it keeps the children in their order.
bool KeepsChildrensOrder(const json& op) {
  const json* tag = TagOf(op, kNoSortTag);
  return tag && IntEntry(*tag, 1000) == 1;
}

bool UsersNoSort(const json& op) {
  const json* tag = TagOf(op, kNoSortTag);
  return tag && IsUsersTag(*tag);
}

void EditOrder(Dice& dice, json& doc, int& serial, std::string& story) {
  json& root = doc["objects"][0];
  int64_t key = 1;
  for (const char* list : {"objects", "materials", "layers"}) key = std::max(key, HighestKey(doc[list]) + 1);
  std::vector<std::pair<json*, size_t>> all;
  CollectBelow(root, all);
  std::vector<json*> imported;
  for (const auto& [list, index] : all)
    if (Marked((*list)[index]) && !OtherImports((*list)[index], root)) imported.push_back(&(*list)[index]);
  const std::string number = std::to_string(++serial);
  switch (dice.Pick(kOrderEdits)) {
    case OrderEdit::UsersOrder: {  // a NoSort tag keeping the children in the user's order
      std::vector<json*> parents;
      if (root["children"].size() > 1) parents.push_back(&root);
      for (json* op : imported)
        if ((*op)["children"].size() > 1 && (!TagOf(*op, kNoSortTag) || KeepsChildrensOrder(*op))) parents.push_back(op);
      if (parents.empty()) return;
      json& parent = *dice.Pick(parents);
      if (!TagOf(parent, kNoSortTag))
        parent["tags"].push_back({{"type", kNoSortTag},
                                  {"name", "Order " + number},
                                  {"key", key},
                                  {"data", {{"id", 0}, {"entries", json::array({{{"id", 1000}, {"int32", 1}}})}}}});
      std::reverse(parent["children"].begin(), parent["children"].end());
      story += "  edit: the children of " + (&parent == &root ? std::string("the root") : Title(parent)) +
               " reversed, kept so (Order " + number + ")\n";
      break;
    }
    case OrderEdit::MoveGroup: {  // the cameras' or the lights' group under another object, a light first
      json& children = root["children"];
      std::vector<size_t> groups;
      for (size_t k = 0; k < children.size(); ++k)
        if (Marked(children[k]) && !OtherImports(children[k], root) &&
            (children[k]["name"] == "Cameras" || children[k]["name"] == "Lights"))
          groups.push_back(k);
      if (groups.empty()) return;
      const size_t at = dice.Pick(groups);
      std::vector<std::pair<json*, size_t>> inside;
      CollectBelow(children[at], inside);
      std::set<const json*> below;
      for (const auto& [list, index] : inside) below.insert(&(*list)[index]);
      std::vector<json*> lights, others;
      for (json* op : imported)
        if (op != &children[at] && !below.count(op)) ((*op)["type"] == kLight ? lights : others).push_back(op);
      if (lights.empty() && others.empty()) return;
      const json target = *dice.Pick(lights.empty() ? others : lights);
      const json group = children[at];
      children.erase(children.begin() + static_cast<long>(at));
      std::vector<std::pair<json*, size_t>> now;
      CollectBelow(root, now);
      for (const auto& [list, index] : now)
        if ((*list)[index]["key"] == target["key"]) {
          (*list)[index]["children"].push_back(group);
          break;
        }
      story += "  edit: " + Title(group) + " moved under " + Title(target) + "\n";
      break;
    }
    case OrderEdit::HideInstance: {  // hidden in the editor and the render; the tag tells the oracle
      std::vector<json*> instances;
      for (json* op : imported)
        if ((*op)["type"] == kInstance && UsersTagsNamed(*op, "Hidden ").empty()) instances.push_back(op);
      if (instances.empty()) return;
      json& op = *dice.Pick(instances);
      op["editorMode"] = op["renderMode"] = 1;
      op["tags"].push_back(UsersTag("Hidden " + number, key));
      story += "  edit: hid " + Title(op) + "\n";
      break;
    }
  }
}

// Edits of what the user makes of the import's objects: another material on a texture tag, a
// copy with what is below it, a group of another import brought below the root, a lock on a
// numbered object while the file drops or adds a record of its name before it. Drawn by a die
// of their own after the order edits, and not in the sequences found before them.
enum class WorkEdit { Material, Copy, OtherImport, NumberedLock };
const std::vector<WorkEdit> kWorkEdits = {WorkEdit::Material, WorkEdit::Copy, WorkEdit::OtherImport,
                                          WorkEdit::NumberedLock};

// An object of the import with the list that holds it; held: it or an object above it is locked.
struct ImportedAt {
  json* list;
  size_t index;
  bool held;
  json& op() const { return (*list)[index]; }
};

void CollectImported(json& op, const json& root, bool held, std::vector<ImportedAt>& out) {
  json& children = op["children"];
  for (size_t i = 0; i < children.size(); ++i) {
    json& c = children[i];
    if (!Marked(c) || OtherImports(c, root)) continue;
    out.push_back({&children, i, held || Locked(c)});
    CollectImported(c, root, held || Locked(c), out);
  }
}

// Work of the user's on the object or below it: an object, a copy, a tag or a lock of the
// user's, or another import's object.
bool HasUsersWork(const json& op, const json& root) {
  if (!Marked(op) || OtherImports(op, root) || !CopyNote(op).empty()) return true;
  for (const json& tag : op["tags"])
    if (IsUsersTag(tag)) return true;
  return std::any_of(op["children"].begin(), op["children"].end(), [&](const json& c) { return HasUsersWork(c, root); });
}

// The object with all below it as the host copies it: every object and tag a save key of its
// own from `key` on, and links to what the copy holds led to its copies.
json CopyWithKeys(const json& op, int64_t& key) {
  json copy = op;
  std::map<json, json> renumbered;
  const std::function<void(json&)> number = [&](json& e) {
    renumbered[e["key"]] = key;
    e["key"] = key++;
    for (json& tag : e["tags"]) {
      renumbered[tag["key"]] = key;
      tag["key"] = key++;
    }
    for (json& c : e["children"]) number(c);
  };
  const auto relinkOne = [&](json& e) {
    if (!e.contains("links")) return;
    json links = json::array();
    for (const json& link : e["links"]) links.push_back({link[0], renumbered.count(link[1]) ? renumbered[link[1]] : link[1]});
    e["links"] = links;
  };
  const std::function<void(json&)> relink = [&](json& op) {
    relinkOne(op);
    for (json& tag : op["tags"]) relinkOne(tag);
    for (json& c : op["children"]) relink(c);
  };
  number(copy);
  relink(copy);
  return copy;
}

// The kind and name of the record an object of that name (the import's count left out) stands for.
bool RecordOfName(const std::string& base, Record::Kind& kind, std::string& name) {
  for (const Record::Kind k : {Record::kElement, Record::kInstance, Record::kLight, Record::kCamera})
    for (const std::string& n : NamesOf(k))
      if (base == n || base.rfind(n + " ", 0) == 0 || base.rfind(n + "-", 0) == 0) {
        kind = k;
        name = n;
        return true;
      }
  return false;
}

// `secondImport` imports another file into the document, as it stands, and gives that import's
// root, taken out of the document.
void EditWork(Dice& dice, json& doc, FileModel& model, int& serial, std::string& story,
              const std::function<json(json&)>& secondImport) {
  int64_t key = 1;
  for (const char* list : {"objects", "materials", "layers"}) key = std::max(key, HighestKey(doc[list]) + 1);
  std::vector<ImportedAt> imported;
  CollectImported(doc["objects"][0], doc["objects"][0], Locked(doc["objects"][0]), imported);
  const std::string number = std::to_string(++serial);
  switch (dice.Pick(kWorkEdits)) {
    case WorkEdit::Material: {  // another material on a texture tag; the tag of the user's tells the oracle
      std::vector<std::pair<json*, int>> tags;  // owner, the tag's place among its texture tags
      for (const ImportedAt& at : imported) {
        if (at.held || !UsersTagsNamed(at.op(), "Material ").empty()) continue;
        int n = 0;
        for (const json& tag : at.op()["tags"])
          if (tag["type"] == kTextureTag && !IsUsersTag(tag)) tags.push_back({&at.op(), n++});
      }
      if (tags.empty()) return;
      const auto [owner, nth] = dice.Pick(tags);
      json* tag = nullptr;
      for (int n = 0; json& t : (*owner)["tags"])
        if (t["type"] == kTextureTag && !IsUsersTag(t) && n++ == nth) tag = &t;
      const json had = tag->contains("links") ? (*tag)["links"][0][1] : json();
      std::vector<const json*> others;
      for (const json& m : doc["materials"])
        if (m["key"] != had) others.push_back(&m);
      json material;
      if (others.empty() || dice.Chance(40)) {  // a material of the user's, made for it
        material = doc["materials"].empty()
                       ? json{{"type", 5703}, {"data", {{"id", 0}, {"entries", json::array()}}}, {"channels", json::array()}}
                       : doc["materials"][0];
        material["name"] = "Paint " + number;
        material["key"] = key++;
        material["shaders"] = json::array();
        doc["materials"].push_back(material);
      } else {
        material = *dice.Pick(others);
      }
      if (!SettingOf(*tag, 1010)) (*tag)["data"]["entries"].push_back({{"id", 1010}, {"link", 0}});
      (*tag)["links"] = json::array({json::array({1010, material["key"]})});
      json marker = UsersTag("Material " + number, key);
      marker["data"]["entries"] = {{{"id", 1}, {"int32", nth}}, {{"id", 2}, {"string", material["name"]}}};
      (*owner)["tags"].push_back(marker);
      story += "  edit: texture tag " + std::to_string(nth) + " of " + Title(*owner) + " given material " +
               material["name"].get<std::string>() + " (Material " + number + ")\n";
      break;
    }
    case WorkEdit::Copy: {  // after the original, with what is below it, as the host's duplicate puts it
      std::vector<const ImportedAt*> originals;
      for (const ImportedAt& at : imported)
        if (!at.held && !HasUsersWork(at.op(), doc["objects"][0])) originals.push_back(&at);
      if (originals.empty()) return;
      const ImportedAt& at = *dice.Pick(originals);
      json copy = CopyWithKeys(at.op(), key);
      if (dice.Chance(50)) copy["name"] = "Copy " + number;
      copy["data"]["entries"].push_back({{"id", kCopyNote}, {"string", "Copy " + number}});
      const bool moved = dice.Chance(50);
      if (moved) SetPosition(copy, PositionOf(copy) + Vector(0, 0, 2));
      story += "  edit: " + Title(at.op()) + " copied as " + copy["name"].get<std::string>() + (moved ? ", moved" : "") +
               " (Copy " + number + ")\n";
      at.list->insert(at.list->begin() + static_cast<long>(at.index) + 1, copy);
      break;
    }
    case WorkEdit::OtherImport: {  // one group of a second import, the rest of it beside the first
      for (const json& top : doc["objects"])
        if (&top != &doc["objects"][0] && TagOf(top, kProductTag)) return;  // one is enough
      json other = secondImport(doc);
      json& groups = other["children"];
      if (groups.empty()) return;
      const size_t at = dice.Below(groups.size());
      const json group = groups[at];
      groups.erase(at);
      json& children = doc["objects"][0]["children"];
      children.insert(children.begin() + dice.Below(children.size() + 1), group);
      doc["objects"].push_back(other);
      story += "  edit: " + Title(group) + " of the import " + other["name"].get<std::string>() + " moved under the root\n";
      break;
    }
    case WorkEdit::NumberedLock: {
      std::vector<json*> numbered;
      Record::Kind kind;
      std::string name;
      for (const ImportedAt& at : imported)
        if (!at.held && ImportKey(at.op()) != 0 && BaseName(at.op()) != at.op()["name"] &&
            RecordOfName(BaseName(at.op()), kind, name))
          numbered.push_back(&at.op());
      if (numbered.empty()) return;
      json& op = *dice.Pick(numbered);
      RecordOfName(BaseName(op), kind, name);
      op["tags"].push_back(
          {{"type", kNoUpdateTag}, {"name", "Lock " + number}, {"key", key}, {"data", {{"id", 0}, {"entries", json::array()}}}});
      // The first record of its name in the file: the import counts them in the file's order, so
      // it stands before the locked one unless that counts 0.
      std::vector<Record>& rs = model.records;
      const std::string named = op["name"];
      const size_t count = named.find_last_not_of("0123456789") + 1;
      const bool before = count < named.size() && std::stoi(named.substr(count)) > 0;
      const auto first = std::find_if(rs.begin(), rs.end(), [&](const Record& r) { return r.kind == kind && r.name == name; });
      story += "  edit: locked " + Title(op) + " (Lock " + number + "); file: " + KindName(kind) + " " + name;
      if (first != rs.end() && before && dice.Chance(50)) {
        story += " " + std::to_string(first - rs.begin()) + " removed\n";
        rs.erase(first);
      } else {
        Record r = NewRecord(dice, model, kind);
        r.name = name;
        story += " added at " + std::to_string(first - rs.begin()) + "\n";
        rs.insert(first, r);
      }
      break;
    }
  }
}

// ---- The oracle ----------------------------------------------------------------------------

// Matches the update's tree against a first import's: every object of the first import has one
// that stands for it, with the same content and links to the objects standing for its targets,
// in the same order; beside them may stand only what the user locked or what holds the user's
// work. The user's own objects and tags are looked at elsewhere and left out here.
class Matcher {
 public:
  // `before`: the document the update was made on; `changed`: the options whose values the
  // update's dialog changed.
  Matcher(const Saved& before, const Saved& updated, const Saved& first, const std::set<int>& changed)
      : u_(updated),
        o_(first),
        changed_(changed),
        keptForLinks_(KeptForLinks(u_.doc)),
        lockedTargets_(LockedTargets(u_.root())) {
    std::set<std::pair<json, std::string>> locks;
    u_.ForEachObject([&](const json& op) {
      if (Held(op) && ImportKey(op) != 0) lockedRecords_[{op["type"], ImportKey(op)}] = &op;
      if (Locked(op)) locks.insert({op["type"], BaseName(op)});
    });
    // Records of the first import below an object a lock may stand for: one the file moved there
    // keeps its earlier object where it was (KeyProblems tells whether that lock does stand for it).
    o_.ForEachObject([&](const json& op) {
      if (ImportKey(op) == 0) return;
      for (const json* up = o_.Parent(op); up && up != &o_.root(); up = o_.Parent(*up))
        if (locks.count({(*up)["type"], BaseName(*up)})) keyedBelowLocks_.insert({op["type"], ImportKey(op)});
    });
    before.ForEachObject([&](const json& op) {
      if (Marked(op) && !Locked(op) && !before.OfOtherImport(op) && CopyNote(op).empty() && ImportKey(op) != 0)
        earlierRecords_.insert({op["type"], ImportKey(op)});
    });
  }

  // After Problems: the import's objects kept out of a group the user locked, where the file has
  // their records now.
  const std::vector<const json*>& KeptOut() const { return keptOut_; }

  std::string Problems() {
    json root = Own(u_, u_.root()), firstRoot = Own(o_, o_.root());
    for (json* r : {&root, &firstRoot}) {
      r->erase("name");      // the user's
      r->erase("position");  // checked against the placements
    }
    if (root != firstRoot) return "the root differs: " + json::diff(firstRoot, root).dump() + "\n";
    pairs_.push_back({&o_.root(), &u_.root(), true});
    if (!Children(u_.root(), o_.root())) return "no match for the first import's tree; deepest difference: " + why_ + "\n";
    return LinkProblems() + KeyProblems();
  }

 private:
  struct Pair {
    const json* first;
    const json* updated;
    bool compared;  // false inside what the user locked
  };

  // The object's own content, the user's tags left out.
  static json Own(const Saved& s, const json& op) {
    json own = s.Canonical(op, true, false);
    json tags = json::array();
    for (const json& tag : own["tags"])
      if (!IsUsersTag(tag)) tags.push_back(tag);
    own["tags"] = tags;
    return own;
  }

  bool Children(const json& u, const json& o) {
    std::vector<const json*> us, os;
    for (const json& c : u["children"])
      if (Marked(c) && !u_.OfOtherImport(c)) us.push_back(&c);
    for (const json& c : o["children"]) os.push_back(&c);
    // A locked object stands for the record of its type and name here; the key decides only
    // among several such records.
    const auto sameNamed = [&](const json& u) {
      std::vector<const json*> same;
      for (const json* o : os)
        if ((*o)["type"] == u["type"] && BaseName(*o) == BaseName(u)) same.push_back(o);
      return same;
    };
    // Below a NoSort tag that keeps them in order the children may stand in the user's order, and
    // a child the user tagged NoSort where the user put it: each first-import object in turn takes
    // the first of them that stands for it.
    if (KeepsChildrensOrder(u) || std::any_of(us.begin(), us.end(), [](const json* c) { return UsersNoSort(*c); })) {
      // A lock matches by name where an object of the import matches its own record only: those
      // are looked for first, so that a lock does not take the place of the object of its name.
      std::vector<const json*> aligned;
      std::vector<bool> taken(us.size(), false);
      std::vector<size_t> tries;
      for (const bool held : {false, true})
        for (size_t i = 0; i < us.size(); ++i)
          if (Held(*us[i]) == held) tries.push_back(i);
      for (const json* oc : os)
        for (const size_t i : tries) {
          if (taken[i]) continue;
          const size_t mark = pairs_.size(), alone = standingAlone_.size();
          const bool stands = Match(*us[i], *oc, sameNamed(*oc).size());
          pairs_.resize(mark);
          standingAlone_.resize(alone);
          if (!stands) continue;
          taken[i] = true;
          aligned.push_back(us[i]);
          break;
        }
      for (size_t i = 0; i < us.size(); ++i)
        if (!taken[i]) aligned.push_back(us[i]);
      us = aligned;
    }
    const auto lockMayStandAlone = [&](const json& u) {
      if (ImportKey(u) != 0 && o_.HasRecord(u["type"], ImportKey(u))) return true;  // it stands for it there
      const std::vector<const json*> same = sameNamed(u);
      if (same.size() == 1) return OthersRecord(u, *same[0]);
      return std::none_of(same.begin(), same.end(), [&](const json* o) { return ImportKey(*o) == ImportKey(u); });
    };
    std::set<std::pair<size_t, size_t>> dead;
    const std::function<bool(size_t, size_t)> from = [&](size_t i, size_t j) {
      if (dead.count({i, j})) return false;
      // A record the file moved here that a locked object stands for where it was.
      if (const auto it = j < os.size() ? lockedRecords_.find({(*os[j])["type"], ImportKey(*os[j])}) : lockedRecords_.end();
          it != lockedRecords_.end() && u_.Parent(*it->second) != &u) {
        const size_t mark = pairs_.size();
        pairs_.push_back({os[j], it->second, false});
        if (from(i, j + 1)) return true;
        pairs_.resize(mark);
      }
      if (i == us.size()) return j == os.size();
      const size_t mark = pairs_.size(), alone = standingAlone_.size();
      if (j < os.size() && Match(*us[i], *os[j], sameNamed(*os[j]).size()) && from(i + 1, j + 1)) return true;
      pairs_.resize(mark);
      standingAlone_.resize(alone);
      if (MayStandAlone(*us[i]) && (!Held(*us[i]) || lockMayStandAlone(*us[i]))) {
        standingAlone_.push_back(us[i]);
        if (from(i + 1, j)) return true;
      }
      pairs_.resize(mark);
      standingAlone_.resize(alone);
      dead.insert({i, j});
      return false;
    };
    if (from(0, 0)) return true;
    const std::string path = u_.PathOf(u) + "/";
    if (path.size() > whyDepth_) {
      whyDepth_ = path.size();
      why_ = path + " holds";
      for (const json* c : us) why_ += " [" + Title(*c) + "]";
      why_ += " for";
      for (const json* c : os) why_ += " [" + Title(*c) + "]";
    }
    return false;
  }

  // `sameNamed`: the records of o's type and name (numbering aside) under its parent.
  bool Match(const json& u, const json& o, size_t sameNamed) {
    if (u["type"] != o["type"] || failed_.count({&u, &o})) return false;
    if (Held(u)) {
      // It is compared with what it was, elsewhere.
      if (BaseName(u) != BaseName(o) || OthersRecord(u, o)) return false;
      // Its record, wherever the file has it, is the one it stands for.
      if (ImportKey(u) != 0 && ImportKey(u) != ImportKey(o) && o_.HasRecord(u["type"], ImportKey(u))) return false;
      if (sameNamed > 1 && ImportKey(u) != ImportKey(o)) {
        // Where none of them has its key, it may stand for the one of its own name, numbering
        // included, or beside them all.
        for (const json& sibling : (*o_.Parent(o))["children"])
          if (sibling["type"] == u["type"] && BaseName(sibling) == BaseName(u) && ImportKey(sibling) == ImportKey(u))
            return false;
        if (u["name"] != o["name"]) return false;
      }
      MapLocked(u, o);
      return true;
    }
    if (u["name"] != o["name"]) return false;
    json own = Own(u_, u), first = Own(o_, o);
    std::string lost = UsersStateLost(u, own, first);
    if (!lost.empty()) {
      const std::string path = u_.PathOf(u);
      if (path.size() >= whyDepth_) {
        whyDepth_ = path.size();
        why_ = path + ": " + lost;
      }
      failed_.insert({&u, &o});
      return false;
    }
    bool same = own == first;
    if (!same) {
      const std::string path = u_.PathOf(u);
      if (path.size() >= whyDepth_) {
        whyDepth_ = path.size();
        why_ = path + ": " + json::diff(first, own).dump();
      }
    }
    if (same) {
      pairs_.push_back({&o, &u, true});
      same = Children(u, o);
    }
    if (!same) failed_.insert({&u, &o});
    return same;
  }

  bool Held(const json& u) const { return Locked(u) || lockedTargets_.count(u["key"]); }

  // The record o stands for was another earlier object's, by its placement: not the lock u's,
  // whatever their names.
  bool OthersRecord(const json& u, const json& o) const {
    return ImportKey(o) != 0 && ImportKey(o) != ImportKey(u) && earlierRecords_.count({o["type"], ImportKey(o)});
  }

  // What the user changed on an object the update keeps: hidden, or a setting of an import's tag
  // (unless an option changed in the dialog governs it). Checked, then set to the first
  // import's in `own` so that the rest compares; what is lost, told.
  std::string UsersStateLost(const json& u, json& own, const json& first) const {
    if (!UsersTagsNamed(u, "Hidden ").empty()) {
      if (own["editorMode"] != 1 || own["renderMode"] != 1) return "no longer hidden";
      own["editorMode"] = first["editorMode"];
      own["renderMode"] = first["renderMode"];
    }
    for (const json* marker : UsersTagsNamed(u, "Settings ")) {
      const int type = IntEntry(*marker, 1), id = IntEntry(*marker, 2), value = IntEntry(*marker, 3);
      const std::set<int>& governing = kOptionsOverSettings.at(type);
      if (std::any_of(governing.begin(), governing.end(), [&](int g) { return changed_.count(g) > 0; })) continue;
      json* mine = nullptr;
      const json* theirs = nullptr;
      for (json& tag : own["tags"])
        if (tag["type"] == type && !mine) mine = SettingOf(tag, id);
      for (const json& tag : first["tags"])
        if (tag["type"] == type && !theirs) theirs = SettingOf(const_cast<json&>(tag), id);
      if (!mine || !theirs) continue;  // the tag went with the file or the options: compared as it is
      if ((*mine)["int32"] != value) return "the user's setting " + std::to_string(id) + " of tag " + std::to_string(type) + " lost";
      *mine = *theirs;
    }
    // A material the user gave a texture tag stays on it, or on the tag that stands for it; one
    // the update no longer makes stays as the user's.
    for (const json* marker : UsersTagsNamed(u, "Material ")) {
      const int nth = IntEntry(*marker, 1);
      const std::string material = StringEntry(*marker, 2);
      const auto nthTexture = [&](json& tags) -> json* {
        for (int n = 0; json& tag : tags)
          if (tag["type"] == kTextureTag && n++ == nth) return &tag;
        return nullptr;
      };
      json* mine = nthTexture(own["tags"]);
      if (!mine || mine->value("links", json::array()) != json::array({json::array({1010, "materials " + material})}))
        return "the user's material " + material + " on texture tag " + std::to_string(nth) + " lost";
      if (json* theirs = nthTexture(const_cast<json&>(first)["tags"])) {
        // The fingerprint of the links the import made stays the earlier import's.
        mine->erase("links");
        if (theirs->contains("links")) (*mine)["links"] = (*theirs)["links"];
        json* kept = SettingOf(*mine, kImportKey);
        const json* made = SettingOf(*theirs, kImportKey);
        if (kept && made) *kept = *made;
      } else {
        own["tags"].erase(static_cast<size_t>(mine - &own["tags"][0]));
      }
    }
    return "";
  }

  // An object that stands beside the first import's objects although the file still has the
  // record of its import key: the update did not pair it with that record, unless that record
  // stands below what a lock stands for (then the object is kept out of the locked group).
  std::string KeyProblems() {
    std::map<const json*, const json*> standsFor;
    for (const Pair& p : pairs_) standsFor[p.first] = p.updated;
    const auto belowLock = [&](const json& o) {
      for (const json* up = o_.Parent(o); up && up != &o_.root(); up = o_.Parent(*up))
        if (const auto it = standsFor.find(up); it != standsFor.end() && Locked(*it->second)) return true;
      return false;
    };
    std::string problems;
    for (const json* u : standingAlone_) {
      if (Held(*u) || ImportKey(*u) == 0) continue;
      o_.ForEachObject([&](const json& o) {
        if (o["type"] != (*u)["type"] || ImportKey(o) != ImportKey(*u)) return;
        const auto it = standsFor.find(&o);
        if (it != standsFor.end() && ImportKey(*it->second) == ImportKey(*u)) return;
        if (belowLock(o))
          keptOut_.push_back(u);
        else
          problems += u_.PathOf(*u) + " stands beside " + o_.PathOf(o) + ", the record of its key\n";
      });
    }
    return problems;
  }

  // What the update keeps without a counterpart in the file: a lock or what is kept for a link
  // to it, whole; what holds the user's work, with only such things left below it; an earlier
  // object whose record the file moved below a lock (not one the update built, which stands for
  // its own record).
  bool MayStandAlone(const json& u) const {
    if (Locked(u) || keptForLinks_.count(u["key"])) return true;
    const std::pair<json, int64_t> record{u["type"], ImportKey(u)};
    if (Marked(u) && keyedBelowLocks_.count(record) && earlierRecords_.count(record)) return true;
    if (!HoldsUsersWork(u, keptForLinks_)) return false;
    for (const json& c : u["children"])
      if (Marked(c) && !MayStandAlone(c)) return false;
    return true;
  }

  // Inside a locked object the first import's objects are matched by name, in order.
  void MapLocked(const json& u, const json& o) {
    pairs_.push_back({&o, &u, false});
    std::map<std::string, int> seen;
    for (const json& oc : o["children"]) {
      int skip = seen[Title(oc)]++;
      for (const json& uc : u["children"])
        if (Marked(uc) && Title(uc) == Title(oc) && skip-- == 0) {
          MapLocked(uc, oc);
          break;
        }
    }
  }

  std::string LinkProblems() const {
    std::map<const json*, const json*> standsFor;
    for (const Pair& p : pairs_) standsFor[p.first] = p.updated;
    std::string problems;
    const auto check = [&](const json& first, const json& updated, const std::string& where) {
      for (const json& link : first.value("links", json::array())) {
        const json* target = o_.Object(link[1]);
        if (!target) continue;  // a material or layer, compared by name
        const auto it = standsFor.find(target);
        json expected = it == standsFor.end() ? json() : json::array({link[0], (*it->second)["key"]});
        const json links = updated.value("links", json::array());
        if (expected.is_null() || std::find(links.begin(), links.end(), expected) == links.end())
          problems += where + ": link " + link[0].dump() + " to " + o_.PathOf(*target) + " does not reach what stands for it\n";
      }
    };
    for (const Pair& p : pairs_) {
      if (!p.compared) continue;
      const std::string where = u_.PathOf(*p.updated);
      check(*p.first, *p.updated, where);
      std::vector<const json*> tags;
      for (const json& tag : (*p.updated)["tags"])
        if (!IsUsersTag(tag)) tags.push_back(&tag);
      for (size_t k = 0; k < tags.size() && k < (*p.first)["tags"].size(); ++k)
        check((*p.first)["tags"][k], *tags[k], where + " tag " + (*tags[k])["type"].dump());
    }
    return problems;
  }

  const Saved& u_;
  const Saved& o_;
  const std::set<int>& changed_;
  std::vector<Pair> pairs_;
  std::vector<const json*> standingAlone_;
  std::set<std::pair<const json*, const json*>> failed_;
  const std::set<json> keptForLinks_;
  const std::set<json> lockedTargets_;  // kept as the user left them, like what is locked
  std::map<std::pair<json, int64_t>, const json*> lockedRecords_;  // what is held, by type and key
  std::set<std::pair<json, int64_t>> keyedBelowLocks_;
  std::vector<const json*> keptOut_;
  std::set<std::pair<json, int64_t>> earlierRecords_;  // type and key of the earlier import's unlocked objects
  std::string why_;
  size_t whyDepth_ = 0;
};

// The object with all below it without the marks of an import's object: what a copy loses.
json Forgotten(json op) {
  json& entries = op["data"]["entries"];
  for (size_t k = entries.size(); k-- > 0;)
    if (entries[k]["id"] == kImportSelf || (entries[k]["id"] == kImportMark && entries[k].contains("int32"))) entries.erase(k);
  for (json& c : op["children"]) c = Forgotten(c);
  return op;
}

// What the user locked or made, the user's tags and their links, before and after an update;
// `first`: a first import of the file with the update's options.
std::string CheckUsersWork(const Saved& before, const Saved& after, const Saved& first) {
  std::string problems;
  const std::set<json> keptForLinks = KeptForLinks(after.doc);
  const Vector shift = Placement(after.root()) - Placement(before.root());
  const Vector rootMoved = PositionOf(after.root()) - PositionOf(before.root());
  if ((rootMoved - shift).GetLength() > 1e-9)
    problems += "the root moved by " + std::to_string(rootMoved.x) + " " + std::to_string(rootMoved.y) + " " +
                std::to_string(rootMoved.z) + ", not by the change of placement\n";

  // The object of `after` that is the one of `before`: a copy by the test's name for it, another
  // import's object by its self, a lock by its tag's name, the user's own object by its name
  // (all made unique by the sequence).
  const auto counterparts = [&](const json& op) {
    std::vector<const json*> found;
    const json* lock = TagOf(op, kNoUpdateTag);
    const std::string copy = CopyNote(op);
    const bool other = before.OfOtherImport(op);
    after.ForEachObject([&](const json& a) {
      const bool same = !copy.empty() ? CopyNote(a) == copy
                        : other       ? after.OfOtherImport(a) && ImportSelf(a) == ImportSelf(op)
                        : lock        ? TagOf(a, kNoUpdateTag, (*lock)["name"]) != nullptr
                                      : !Marked(a) && a["name"] == op["name"];
      if (same) found.push_back(&a);
    });
    return found;
  };
  // Objects above it that the import places at the root's origin: it then stays where it was in
  // the world when the root moves with the placement; below a placed object it keeps its place
  // relative to that object, and so it does below an object kept for the user's work (which
  // itself holds its place in the world) rather than built from a record.
  const auto underOrigin = [&](const json& op) {
    const json* parent = after.Parent(op);
    if (parent != &after.root() && !(Marked(*parent) && ImportSelf(*parent) != 0 && first.OfSelf(ImportSelf(*parent))))
      return false;
    for (const json* up = after.Parent(op); up && up != &after.root(); up = after.Parent(*up))
      if ((*up)["position"] != json({0.0, 0.0, 0.0}) || (*up)["rotation"] != json({0.0, 0.0, 0.0}) ||
          (*up)["scale"] != json({1.0, 1.0, 1.0}))
        return false;
    return true;
  };

  // Where what a link of the user's led to stands now, when no record of the file names it: below
  // the nearest object of the import above it (or it) that the update still has, where that
  // stands now; an import's group the user moved went back to where the file has it.
  // What is in a copy repeats the selves of the originals: it is looked for in the copy.
  const auto copyAbove = [&](const json& op) -> const json* {
    for (const json* at = &op; at && at != &before.root(); at = before.Parent(*at))
      if (!CopyNote(*at).empty()) return at;
    return nullptr;
  };
  const auto standsNow = [&](const json& target) {
    std::string below;
    const json* copy = copyAbove(target);
    for (const json* at = &target; at && at != &before.root(); at = before.Parent(*at)) {
      const json* now = nullptr;
      if (at == copy)
        after.ForEachObject([&](const json& a) { now = CopyNote(a) == CopyNote(*copy) ? &a : now; });
      else if (!copy && Marked(*at) && ImportSelf(*at) != 0)
        now = after.OfSelf(ImportSelf(*at));
      if (now) return after.PathOf(*now) + below;
      below = "/" + (*at)["name"].get<std::string>() + below;
    }
    return below;
  };
  // A link of the user's still reaches the object that stands for its target.
  const auto checkLinks = [&](const json& was, const json& is, const std::string& what) {
    for (const json& link : was.value("links", json::array())) {
      const json* target = before.Object(link[1]);
      if (!target) continue;
      const json* now = nullptr;
      for (const json& l : is.value("links", json::array()))
        if (l[0] == link[0]) now = after.Object(l[1]);
      const bool reached = ImportKey(*target) != 0 && after.HasRecord((*target)["type"], ImportKey(*target)) &&
                                   !copyAbove(*target)
                               ? SameRecord(target, after, now)
                               : now && after.PathOf(*now) == standsNow(*target) && Title(*now) == Title(*target);
      if (!reached)
        problems += what + " links to " + (now ? after.PathOf(*now) : "nothing") + " in place of " +
                    before.PathOf(*target) + "\n";
    }
  };
  // The user's tags that the update tracks by name.
  const auto tracked = [](const json& tag) {
    return IsUsersTag(tag) && (tag["type"] == kUsersTagType || tag["type"] == kUvwTag) && tag["name"] != "mine";
  };

  std::vector<const json*> usersTags;
  std::function<void(const json&)> walk;
  const auto visit = [&](const json& op) {
      const bool copy = !CopyNote(op).empty(), other = before.OfOtherImport(op);
      if (Marked(op) && !Locked(op) && !copy && !other) {
        for (const json& tag : op["tags"])
          if (tracked(tag)) usersTags.push_back(&tag);
        walk(op);
        return;
      }
      const std::string what = (copy    ? "the user's copy "
                                : other ? "another import's "
                                : Marked(op) ? "locked "
                                             : "the user's ") +
                               Title(op);
      const std::vector<const json*> found = counterparts(op);
      if (found.size() != 1) {
        problems += what + " is there " + std::to_string(found.size()) + " times\n";
        return;
      }
      const json& now = *found[0];
      if (!SameRecord(before.Parent(op), after, after.Parent(now)))
        problems += what + " moved from " + before.PathOf(op) + " to " + after.PathOf(now) + "\n";
      Vector expected = PositionOf(op);
      if (after.Parent(now) && underOrigin(now)) expected -= shift;
      if ((PositionOf(now) - expected).GetLength() > 1e-9)
        problems += what + " is not where it was in the world: " + json(now["position"]).dump() + "\n";
      // A copy is the user's from the update on: it loses the import's marks, unless it stands in
      // what the update keeps whole, as it is, for a link of the user's. Another import's objects
      // link to what that import holds, which stays as it is.
      const auto keptWhole = [&](const json& a) {
        for (const json* up = after.Parent(a); up && up != &after.root(); up = after.Parent(*up))
          if (keptForLinks.count((*up)["key"])) return true;
        return false;
      };
      const bool forgotten = copy && !(Marked(now) && keptWhole(now));
      json was = before.Canonical(forgotten ? Forgotten(op) : op, other, true), is = after.Canonical(now, other, true);
      was.erase("position");
      is.erase("position");
      if (was != is) problems += what + " changed: " + json::diff(was, is).dump() + "\n";
      if (copy && was == is) {  // what the copy and all below it link to
        const std::function<void(const json&, const json&)> links = [&](const json& b, const json& a) {
          checkLinks(b, a, what + ": " + Title(b));
          for (size_t k = 0; k < b["tags"].size(); ++k) checkLinks(b["tags"][k], a["tags"][k], what + ": " + Title(b) + " tag");
          for (size_t k = 0; k < b["children"].size(); ++k) links(b["children"][k], a["children"][k]);
        };
        links(op, now);
      } else if (!Marked(op)) {
        checkLinks(op, now, what);
      }
      const std::function<void(const json&)> tagsBelow = [&](const json& o) {
        for (const json& tag : o["tags"])
          if (tracked(tag)) usersTags.push_back(&tag);
        for (const json& c : o["children"]) tagsBelow(c);
      };
      tagsBelow(op);
  };
  walk = [&](const json& parent) {
    for (const json& op : parent["children"]) visit(op);
  };
  walk(before.root());
  for (size_t k = 1; k < before.doc["objects"].size(); ++k) visit(before.doc["objects"][k]);

  // Each tag of the user's once, on the object that stands for the one it was on, as it was (a
  // UVW tag resized to a new polygon count); its link still reaches its target.
  for (const json* tag : usersTags) {
    std::vector<std::pair<const json*, const json*>> found;  // tag, owner
    after.ForEachObject([&](const json& a) {
      for (const json& t : a["tags"])
        if (tracked(t) && t["type"] == (*tag)["type"] && t["name"] == (*tag)["name"]) found.push_back({&t, &a});
    });
    const std::string what = (*tag)["name"].get<std::string>();
    if (found.size() != 1) {
      problems += what + " is there " + std::to_string(found.size()) + " times\n";
      continue;
    }
    const json* owner = nullptr;
    before.ForEachObject([&](const json& b) {
      for (const json& t : b["tags"])
        if (&t == tag) owner = &b;
    });
    const json& newOwner = *found[0].second;
    if (!SameRecord(owner, after, &newOwner))
      problems += what + " went from " + before.PathOf(*owner) + " to " + after.PathOf(newOwner) + "\n";
    json was = before.Canonical(*tag, false, false), is = after.Canonical(*found[0].first, false, false);
    if ((*tag)["type"] == kUvwTag && (*owner)["polygonCount"] != newOwner["polygonCount"]) {
      if (is["uvw"].size() != 12 * newOwner.value("polygonCount", size_t{0}))
        problems += what + " does not match the new polygon count\n";
      was.erase("uvw");
      is.erase("uvw");
    }
    if (was != is) problems += what + " changed\n";
    checkLinks(*tag, *found[0].first, what);
  }
  return problems;
}

// Each object kept out of a locked group stands below the object it stood below before, as it
// was, and the console names it.
std::string KeptOutProblems(const Saved& before, const Saved& after, const std::vector<const json*>& keptOut,
                            const std::string& console) {
  std::string problems;
  for (const json* op : keptOut) {
    const std::string what = after.PathOf(*op);
    const json* was = before.OfSelf(ImportSelf(*op));
    if (!was) {
      problems += what + " kept out of a locked group was not there before\n";
      continue;
    }
    const json *up = after.Parent(*op), *wasUp = before.Parent(*was);
    if (up == &after.root() ? wasUp != &before.root() : ImportSelf(*up) == 0 || ImportSelf(*up) != ImportSelf(*wasUp))
      problems += what + " kept out of a locked group moved from " + before.PathOf(*was) + "\n";
    json is = after.Canonical(*op, false, true), had = before.Canonical(*was, false, true);
    is.erase("position");
    had.erase("position");
    if (is != had) problems += what + " kept out of a locked group changed: " + json::diff(had, is).dump() + "\n";
    if (console.find("Object kept out of a locked group: " + (*op)["name"].get<std::string>()) == std::string::npos)
      problems += what + " kept out of a locked group is not named on the console\n";
  }
  return problems;
}

// Instances without a base, or with an empty one, after the update that were not so before nor
// in a first import with the same options, unless their base is something the user locked (and
// may have emptied).
std::string LostBases(const Saved& before, const Saved& after, const Saved& first) {
  const auto lockedBase = [&](const std::string& instance) {
    bool locked = false;
    after.ForEachObject([&](const json& op) {
      if (op["type"] != kInstance || op["name"] != instance) return;
      for (const json& link : op.value("links", json::array()))
        for (const json* up = after.Object(link[1]); up && up != &after.root(); up = after.Parent(*up))
          locked = locked || Locked(*up);
    });
    return locked;
  };
  std::istringstream had(InstancesWithoutBase(before.doc["objects"])), has(InstancesWithoutBase(after.doc["objects"]));
  std::set<std::string> known;
  std::string problems;
  for (std::string line; std::getline(had, line);) known.insert(line);
  std::istringstream firstHas(InstancesWithoutBase(first.doc["objects"]));
  for (std::string line; std::getline(firstHas, line);) known.insert(line);
  for (std::string line; std::getline(has, line);)
    if (!known.count(line) && !lockedBase(line.substr(0, std::min(line.find(" has no base"), line.find(" shows an empty base")))))
      problems += line + "\n";
  return problems;
}

// Every material and layer of the first import is in the updated document, under its name.
std::string CheckMaterialsAndLayers(const Saved& updated, const Saved& first) {
  std::string problems;
  for (const char* list : {"materials", "layers"})
    for (const json& e : first.doc[list]) {
      const auto& have = updated.doc[list];
      if (std::none_of(have.begin(), have.end(), [&](const json& h) { return h["name"] == e["name"]; }))
        problems += std::string(list) + " lack " + e["name"].get<std::string>() + "\n";
    }
  return problems;
}

// ---- The test ------------------------------------------------------------------------------

// Sequences that found faults, kept whatever the run asks for.
const uint32_t kRegressionSeeds[] = {
    1005,  // move to the origin switched on: what the user put in an instance took the root's move twice
    1008,  // shader grouping switched off in the dialog: the next update flipped 30208
    1012,  // instances built as objects: a locked instance lost its base
    1075,  // instances built as objects: an instance kept for a user's object lost its base
    1404,  // instances built as objects: an instance a user's tag links to kept, its base not
    1407,  // instances switched off, a user's tag links to "Instances": its instances lost their bases
    1058,  // a light renamed by the file: its locked target, under the old name, still stands for its record
    1064,  // a locked camera the user renamed still stands for its record: the file's camera is not built again
    1189,  // shader renamed and separator changed: a UVW tag of the user's on an object paired by key was lost
    1205,  // a locked camera whose record moves into a set, a same-named camera left in place: cameras doubled
    1018,  // a camera set renamed: the hidden target of its camera, with a tag of the user's, moved into the
           // new set without the tag and was shown again
};
// Sequences with the edits of the order and the groups that found faults (the ones above are
// kept without those edits, as found).
const uint32_t kOrderRegressionSeeds[] = {
    1048,  // "Cameras" moved under a light, a tag linking to a camera: the emptied group was kept
           // for the link, and a second update removed it
    1053,  // "Lights" moved under another object, a user's object linking to a light: the light
           // was kept in the old group and missing from "Lights"
    1025,  // "Lights" moved under another object twice: each update left the emptied group behind as
           // the user's, beside the one built again
    1299,  // "Cameras" moved under a light, a user's tag linking to a camera target, keys changed by
           // the unit: the link was looked for where the user had moved the group
    1124,  // a locked light target whose light the file renamed in its place, another light of the old
           // name added: the lock took the new light's target, which was not built
    1599,  // the custom unit switched on, then off again: the dialog showed the unit's scale, not the
           // one the model had set before
    1568,  // a camera the file moved into a set the user locked: its earlier object, kept where it
           // was as it should be, was taken for one the update should have removed
};

// Sequences with the edits of the user's work on the import's objects that found faults.
const uint32_t kWorkRegressionSeeds[] = {
    1082,  // a camera target copied under a new name, its camera set renamed by the file: the target
           // that moved to the new set with its record lost its marks as if it were the copy, and
           // the next update built it again beside it
    1006,  // a locked chair whose record the file renamed, a chair added: the lock took the new
           // record, the only one of its name left free, and it was not built
    1043,  // a locked chair whose key the custom unit changed, chairs added: the oracle let the new
           // chair of the lock's name stand beside its own record as if kept out of a locked group
};

// The regression seeds, then as many sequences as the run asks for.
std::vector<uint32_t> Seeds() {
  std::vector<uint32_t> seeds(std::begin(kRegressionSeeds), std::end(kRegressionSeeds));
  seeds.insert(seeds.end(), std::begin(kOrderRegressionSeeds), std::end(kOrderRegressionSeeds));
  seeds.insert(seeds.end(), std::begin(kWorkRegressionSeeds), std::end(kWorkRegressionSeeds));
  int runs = 30;
  if (const char* env = std::getenv("KOVEX_UPDATE_PROPERTY_RUNS")) runs = std::max(1, std::atoi(env));
  for (uint32_t seed = 1001; seed <= 1000 + static_cast<uint32_t>(runs); ++seed)
    if (std::find(seeds.begin(), seeds.end(), seed) == seeds.end()) seeds.push_back(seed);
  return seeds;
}

class UpdatePropertyTest : public UpdateTest, public ::testing::WithParamInterface<uint32_t> {
 protected:
  // The file imported into an empty document with every option of the model set.
  ProcessResult Import(const Options& options, const std::string& out) {
    std::vector<std::string> args = {"command", "1027288", "--file", PathOf("scene.kovex"), "--save", PathOf(out)};
    const std::vector<std::string> flags = OptionFlags(options, AllGadgets());
    args.insert(args.end(), flags.begin(), flags.end());
    return Run(args);
  }

  ProcessResult Update(const std::string& in, const std::string& out, const std::vector<std::string>& flags) {
    std::vector<std::string> args = {"command", "1027288", "--doc", PathOf(in), "--file", PathOf("scene.kovex"),
                                     "--click", std::to_string(kModeUpdate), "--select",
                                     std::to_string(kTargets) + "=0", "--save", PathOf(out)};
    args.insert(args.end(), flags.begin(), flags.end());
    return Run(args);
  }

  std::string Bytes(const std::string& name) {
    std::ifstream in(PathOf(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_P(UpdatePropertyTest, AnUpdateBuildsAFirstImportOfItsFilePlusWhatTheUserLockedOrAdded) {
  const uint32_t seed = GetParam();
  Dice dice(seed);
  FileModel model = NewModel(dice);
  Options options = DefaultOptions();
  std::string story = "seed " + std::to_string(seed) + ", first import:\n";
  std::set<int> ignored;
  ChangeOptions(dice, options, dice.Below(3), ignored, story);
  WriteScene(ToScene(model));
  ProcessResult r = Import(options, "in.json");
  ASSERT_EQ(r.exitCode, 0) << story << r.out << r.err;
  json doc = Read("in.json");
  TakeShownScale(doc["objects"][0], options);
  int serial = 0, orderSerial = 1000, workSerial = 2000;  // apart, so that the names of the edits above stay
  Dice orders(seed ^ 0x5eedu), works(seed ^ 0xc0b1u);
  const bool withOrderEdits =
      std::find(std::begin(kRegressionSeeds), std::end(kRegressionSeeds), seed) == std::end(kRegressionSeeds);
  const bool withWorkEdits =
      withOrderEdits &&
      std::find(std::begin(kOrderRegressionSeeds), std::end(kOrderRegressionSeeds), seed) == std::end(kOrderRegressionSeeds);
  const auto secondImport = [&](json& d) { return SecondImport(*this, d); };

  for (int round = 1; round <= kUpdatesPerSequence; ++round) {
    story += "update " + std::to_string(round) + ":\n";
    for (int n = 1 + dice.Below(3); n > 0; --n) EditDocument(dice, doc, serial, story);
    if (withOrderEdits && orders.Chance(50)) EditOrder(orders, doc, orderSerial, story);
    if (withWorkEdits && works.Chance(60)) EditWork(works, doc, model, workSerial, story, secondImport);
    for (int n = dice.Below(4); n > 0; --n) ChangeFile(dice, model, story);
    std::set<int> changed;  // the dialog opens with the product tag's options
    const Options earlier = options;
    ChangeOptions(dice, options, dice.Below(3), changed, story);
    std::set<int> differ;  // changed and not changed back
    for (const auto& [gadget, value] : options)
      if (earlier.at(gadget) != value) differ.insert(gadget);
    SCOPED_TRACE(story);

    WriteScene(ToScene(model));
    Write(doc, "in.json");
    std::set<int> shown = changed;
    shown.insert(kOutsideTheTag.begin(), kOutsideTheTag.end());
    r = Update("in.json", "out.json", OptionFlags(options, shown));
    const std::string console = r.out;
    if (r.exitCode != 0) {
      // Only a new instance whose base would go into a group the user locked may stop it, and
      // then nothing changed.
      EXPECT_NE(r.err.find("base object of an instance"), std::string::npos) << r.out << r.err;
      const json in = Read("in.json"), out = Read("out.json");
      EXPECT_EQ(Canonical(out, out["objects"][0]), Canonical(in, in["objects"][0])) << "a failed update changes nothing";
      story += "  (the update failed as it should)\n";
      if (HasFailure()) return;
      continue;
    }
    r = Run({"command", "1027292", "--doc", PathOf("out.json")});  // the clean-up, with nothing selected
    EXPECT_EQ(r.exitCode, 0) << "the saved document does not load again: " << r.err;
    r = Import(options, "first.json");
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;

    const Saved before(Read("in.json")), updated(Read("out.json")), first(Read("first.json"));
    if (Locked(before.root())) {
      // A lock on the root holds the whole import, its product tag included.
      EXPECT_EQ(Canonical(updated.doc, updated.root()), Canonical(before.doc, before.root()));
    } else {
      Matcher matcher(before, updated, first, differ);
      EXPECT_EQ(matcher.Problems(), "");
      EXPECT_EQ(KeptOutProblems(before, updated, matcher.KeptOut(), console), "");
      EXPECT_EQ(CheckMaterialsAndLayers(updated, first), "");
    }
    EXPECT_EQ(CheckUsersWork(before, updated, first), "");
    EXPECT_EQ(LostBases(before, updated, first), "");

    // The same file and options once more: nothing changes.
    std::filesystem::copy_file(PathOf("out.json"), PathOf("in.json"), std::filesystem::copy_options::overwrite_existing);
    r = Update("in.json", "again.json", OptionFlags(options, kOutsideTheTag));
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(Bytes("again.json") == Bytes("out.json"))
        << "a second update changed the document: " << json::diff(Read("out.json"), Read("again.json")).dump();
    if (HasFailure()) return;
    doc = updated.doc;
    DropReplacedSettings(doc["objects"]);
    TakeShownScale(updated.root(), options);
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, UpdatePropertyTest, ::testing::ValuesIn(Seeds()));

}  // namespace
