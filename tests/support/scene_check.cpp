/*
 * Test checks over a document. Walk visits every object depth first, and CheckObject reports
 * unresolved links, instances without a base in the same document, out-of-range polygon corners,
 * mismatched UVW counts, and coordinates that are not numbers. Only a fault-free document is then
 * saved to a temporary file and loaded again. CheckObjects flattens the objects below a root,
 * pairs each expected row with the first unmatched object of equal name, type and parent name,
 * then reports leftovers. Every check writes one line per problem and returns that text, empty
 * when all holds.
 */
#include "scene_check.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <sstream>

#include "host/headless.h"
#include "host/material.h"
#include "host/plugin.h"
#include "host/polygon.h"

namespace kovex_test {
namespace {

std::string Name(const BaseList2D* e) { return e ? e->GetName().ToUtf8() : std::string("<none>"); }

// The import writes no value that is not a number; an entry never written reads as one in
// test builds (host/poison.h).
bool IsNumber(const Vector& v) { return !std::isnan(v.x) && !std::isnan(v.y) && !std::isnan(v.z); }

// Walks entries by index until GetIndexId answers -1, recursing into sub-containers with their id
// added to the location, so link 5 inside container 7 of "Holder" reports as "\"Holder\" > 7: link
// 5". A link counts as broken only when it carries an id yet resolves to nothing; an empty link
// passes.
void CheckLinks(const BaseContainer& bc, const std::string& where, std::ostringstream& out) {
  for (Int index = 0;; ++index) {
    const Int32 id = bc.GetIndexId(index);
    if (id == -1) break;
    const GeData* value = bc.GetIndexData(index);
    if (value->GetType() == DA_CONTAINER) {
      if (const BaseContainer* sub = value->GetContainer()) CheckLinks(*sub, where + " > " + std::to_string(id), out);
    } else if (value->GetLinkId() != 0 && !value->GetLink()) {
      out << where << ": link " << id << " does not resolve\n";
    }
  }
}

void CheckObject(const BaseObject* op, const BaseDocument* doc, std::ostringstream& out) {
  const std::string where = "\"" + Name(op) + "\"";
  CheckLinks(*op->GetDataInstance(), where, out);
  for (const BaseTag* tag = op->GetFirstTag(); tag; tag = tag->GetNext())
    CheckLinks(*tag->GetDataInstance(), where + " tag " + std::to_string(tag->GetType()), out);
  // The instance's base is read from setting 1001; a missing base and a base from another document
  // give different lines.
  if (op->GetType() == Oinstance) {
    const BaseList2D* target = op->GetDataInstance()->GetLink(1001);
    if (!target)
      out << where << ": instance without a base\n";
    else if (target->GetDocument() != doc)
      out << where << ": instance shows an object of another document\n";
  }
  const auto* poly = dynamic_cast<const PolygonObject*>(op);
  if (!poly) return;
  // Points stop at the first bad one. Polygons report at most one bad corner each, so several
  // broken polygons give one line each. All four corners are checked, also for a triangle.
  const Int32 points = poly->GetPointCount(), count = poly->GetPolygonCount();
  for (Int32 i = 0; i < points; ++i) {
    if (!IsNumber(poly->GetPointR()[i])) {
      out << where << ": point " << i << " is not a number\n";
      break;
    }
  }
  const CPolygon* polys = poly->GetPolygonR();
  for (Int32 i = 0; i < count; ++i) {
    const CPolygon& p = polys[i];
    for (const Int32 corner : {p.a, p.b, p.c, p.d}) {
      if (corner < 0 || corner >= points) {
        out << where << ": polygon " << i << " uses point " << corner << " of " << points << "\n";
        break;
      }
    }
  }
  for (const BaseTag* tag = op->GetFirstTag(); tag; tag = tag->GetNext()) {
    const auto* uvw = dynamic_cast<const UVWTag*>(tag);
    if (!uvw) continue;
    // A count mismatch is reported, but the entries present are still scanned, stopping at the
    // first that is not a number.
    if (uvw->GetDataCount() != count)
      out << where << ": UVW tag has " << uvw->GetDataCount() << " entries for " << count << " polygons\n";
    for (Int32 i = 0; i < uvw->GetDataCount(); ++i) {
      UVWStruct e;
      UVWTag::Get(uvw->GetDataAddressR(), i, e);
      if (!IsNumber(e.a) || !IsNumber(e.b) || !IsNumber(e.c) || !IsNumber(e.d)) {
        out << where << ": UVW entry " << i << " is not a number\n";
        break;
      }
    }
  }
}

void Walk(const BaseObject* op, const BaseDocument* doc, std::ostringstream& out) {
  for (; op; op = op->GetNext()) {
    CheckObject(op, doc, out);
    Walk(op->GetDown(), doc, out);
  }
}

const SCENEFILTER kEverything = SCENEFILTER::OBJECTS | SCENEFILTER::MATERIALS;

// The document saved, then read back; "" or the problem.
std::string LoadsAgain(const BaseDocument* doc) {
  // The process id plus a call counter keeps file names apart between test processes and between
  // calls in one process.
  static int count = 0;
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
      ("kovex-scene-check-" + std::to_string(getpid()) + "-" + std::to_string(count++) + ".json");
  const Filename name(String(path.string()));
  std::string problem;
  String error;
  if (!SaveDocument(doc, name)) {
    problem = "the document cannot be saved\n";
  } else if (BaseDocument* again = LoadDocument(name, kEverything, nullptr, &error)) {
    BaseDocument::Free(again);
  } else {
    // The reason without the temporary file's path.
    std::string reason = error.ToUtf8();
    // The message is compared against "<path>: "; dropping that prefix keeps the text the same
    // across runs, so tests can compare it.
    if (reason.starts_with(path.string() + ": ")) reason.erase(0, path.string().size() + 2);
    problem = "the saved document does not load again: " + reason + "\n";
  }
  // The error_code overload means a failed removal neither throws nor changes the answer.
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  return problem;
}

struct Actual {
  const BaseObject* op;
  bool matched = false;
};

// Same depth-first order as Walk, so rows that tie on name, type and parent match objects in
// document order.
void Collect(const BaseObject* op, std::vector<Actual>& all) {
  for (; op; op = op->GetNext()) {
    all.push_back({op});
    Collect(op->GetDown(), all);
  }
}

std::string Describe(const ObjectRow& row) {
  return "\"" + row.name + "\" (type " + std::to_string(row.type) + ") under \"" + row.parent + "\"";
}

void Compare(const ObjectRow& row, const BaseObject* op, std::ostringstream& out) {
  const std::string where = Describe(row);
  if (const auto* poly = dynamic_cast<const PolygonObject*>(op)) {
    // -1 skips a count. A non-polygon object fails only when a positive count is expected, so a
    // row with 0 points still passes for a null.
    if (row.points >= 0 && poly->GetPointCount() != row.points)
      out << where << ": " << poly->GetPointCount() << " points, expected " << row.points << "\n";
    if (row.polygons >= 0 && poly->GetPolygonCount() != row.polygons)
      out << where << ": " << poly->GetPolygonCount() << " polygons, expected " << row.polygons << "\n";
  } else if (row.points > 0 || row.polygons > 0) {
    out << where << ": not a polygon object\n";
  }
  for (const Int32 type : row.tags)
    if (!op->GetTag(type)) out << where << ": no tag " << type << "\n";
  for (const Int32 type : row.noTags)
    if (op->GetTag(type)) out << where << ": unexpected tag " << type << "\n";
  // An empty expected string means no texture tag, or a tag without a material.
  if (row.material) {
    const auto* tag = static_cast<const TextureTag*>(op->GetTag(Ttexture));
    const std::string material = tag && tag->GetMaterial() ? Name(tag->GetMaterial()) : std::string();
    if (material != *row.material) out << where << ": material \"" << material << "\", expected \"" << *row.material << "\"\n";
  }
  if (row.layer) {
    const LayerObject* layer = op->GetLayerObject();
    const std::string name = layer ? Name(layer) : std::string();
    if (name != *row.layer) out << where << ": layer \"" << name << "\", expected \"" << *row.layer << "\"\n";
  }
}

}  // namespace

std::string CheckScene(const BaseDocument* doc) {
  std::ostringstream out;
  if (!doc) return "";
  Walk(doc->GetFirstObject(), doc, out);
  // A fault found above would stop the load as well: only a sound document is saved and read.
  if (out.str().empty()) out << LoadsAgain(doc);
  return out.str();
}

std::string CheckSavedDocument(const std::string& path) {
  // Links resolve through the live host: a test without one gets one for the check.
  std::optional<headless::Host> own;
  // The optional host is made only when none is current, and it ends at return, after the document
  // is freed.
  if (!headless::Host::CurrentOrNull()) own.emplace();
  String error;
  BaseDocument* doc = LoadDocument(Filename(String(path)), kEverything, nullptr, &error);
  if (!doc) return "the saved document does not load: " + error.ToUtf8() + "\n";
  std::string problems = CheckScene(doc);
  BaseDocument::Free(doc);
  return problems;
}

std::string CheckObjects(const BaseObject* root, const std::vector<ObjectRow>& rows) {
  std::ostringstream out;
  if (!root) return "no root\n";
  std::vector<Actual> all;
  Collect(root->GetDown(), all);
  for (const ObjectRow& row : rows) {
    // The matched flag lets two equal rows claim two distinct objects; a row whose object is
    // already taken reports as missing.
    auto it = std::find_if(all.begin(), all.end(), [&](const Actual& a) {
      return !a.matched && Name(a.op) == row.name && a.op->GetType() == row.type && Name(a.op->GetUp()) == row.parent;
    });
    if (it == all.end()) {
      out << "missing " << Describe(row) << "\n";
      continue;
    }
    it->matched = true;
    Compare(row, it->op, out);
  }
  // Any object no row claimed is reported, so the rows must list every object below root.
  for (const Actual& a : all)
    if (!a.matched)
      out << "unexpected \"" << Name(a.op) << "\" (type " << a.op->GetType() << ") under \"" << Name(a.op->GetUp())
          << "\"\n";
  return out.str();
}

// Pre-order: an object is tested before its children, and a child's subtree before the object's
// next sibling.
BaseObject* FindObject(BaseObject* first, const std::string& name) {
  for (BaseObject* op = first; op; op = op->GetNext()) {
    if (Name(op) == name) return op;
    if (BaseObject* found = FindObject(op->GetDown(), name)) return found;
  }
  return nullptr;
}

}  // namespace kovex_test
