// Loading a document from the host's JSON format (see document_json.cpp for the writer).
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "host/material.h"
#include "host/open.h"
#include "host/polygon.h"
#include "json_values.h"

namespace {

using headless::Json;

// Deeper object or shader trees than this are refused rather than risking the stack.
constexpr int kMaxDepth = 1000;

// Every format error is thrown as runtime_error. LoadDocument catches it, frees the partly built
// document and reports "malformed document: " followed by this text.
[[noreturn]] void Malformed(const std::string& why) { throw std::runtime_error(why); }

// Accepts only JSON integers, so 1.0 is refused. An unsigned value above the Int64 maximum is
// refused rather than wrapped to a negative number.
Int64 Int64Of(const Json& j) {
  if (!j.is_number_integer()) Malformed("an integer was expected");
  if (j.is_number_unsigned() && j.get<UInt64>() > static_cast<UInt64>(std::numeric_limits<Int64>::max()))
    Malformed("an integer is out of range");
  return j.get<Int64>();
}

// Narrows to Int32 after the Int64 checks. For example, 3000000000 fails with "out of range".
Int32 Int32Of(const Json& j) {
  const Int64 v = Int64Of(j);
  if (v < std::numeric_limits<Int32>::min() || v > std::numeric_limits<Int32>::max())
    Malformed("an integer is out of range");
  return static_cast<Int32>(v);
}

// Reverses the writer's NumberJson. It accepts a number or one of the three strings for non-finite
// values. Any other string or type is malformed.
Float FloatOf(const Json& j) {
  if (j.is_number()) return j.get<Float>();
  if (j.is_string()) {
    const std::string& s = j.get_ref<const std::string&>();
    if (s == "nan") return std::numeric_limits<Float>::quiet_NaN();
    if (s == "inf") return std::numeric_limits<Float>::infinity();
    if (s == "-inf") return -std::numeric_limits<Float>::infinity();
  }
  Malformed("a number was expected");
}

const Json::array_t& ArrayOf(const Json& j, const char* what) {
  if (!j.is_array()) Malformed(std::string(what) + " is not a list");
  return j.get_ref<const Json::array_t&>();
}

// The list under `key`, empty when the entry is missing (no temporary: callers keep the reference).
const Json::array_t& ListAt(const Json& j, const char* key) {
  // An element that is not an object is refused even when the key is absent. A key that is present
  // but not a list is refused too.
  static const Json::array_t empty;
  if (!j.is_object()) Malformed("an element is not an object");
  const auto it = j.find(key);
  return it == j.end() ? empty : ArrayOf(*it, key);
}

// Element count of a flat array holding `width` numbers per element.
Int32 FlatCount(const Json::array_t& a, size_t width, const char* what) {
  // Worked example with width 3: 9 numbers give 3 elements, and 7 numbers are malformed. The count
  // must also fit in Int32.
  if (a.size() % width != 0) Malformed(std::string(what) + " do not come in groups of " + std::to_string(width));
  if (a.size() / width > static_cast<size_t>(std::numeric_limits<Int32>::max())) Malformed(std::string("too many ") + what);
  return static_cast<Int32>(a.size() / width);
}

// Reads a[i] to a[i + 2]. Callers stay in bounds because they index through a count taken from
// FlatCount.
Vector VectorAt(const Json::array_t& a, size_t i) { return Vector(FloatOf(a[i]), FloatOf(a[i + 1]), FloatOf(a[i + 2])); }

// Builds the document in file order. Element records each element's key and defers its links, so
// ResolveLinks must run after every list has been read.
class Reader {
 public:
  explicit Reader(BaseDocument& doc) : doc_(doc) {}

  // Each material is inserted after the previous one, and before its fields are read. If reading
  // then throws, the material is already in the document that LoadDocument frees.
  void Materials(const Json::array_t& list) {
    BaseMaterial* pred = nullptr;
    for (const Json& j : list) {
      BaseMaterial* mat = BaseMaterial::Alloc(Int32Of(j.at("type")));
      if (!mat) throw std::runtime_error("out of memory");
      doc_.InsertMaterial(mat, pred);
      pred = mat;
      Element(j, *mat);
      for (const Json& c : ListAt(j, "channels")) {
        BaseChannel* channel = mat->GetChannel(Int32Of(c.at("id")));
        if (!channel) continue;  // a channel this material kind does not have
        channel->SetData(Container(c.at("data")));
      }
      Shaders(ListAt(j, "shaders"), *mat, 0);
    }
  }

  // InsertLast keeps the file order of the layers.
  void Layers(const Json::array_t& list) {
    for (const Json& j : list) {
      LayerObject* layer = LayerObject::Alloc();
      if (!layer) throw std::runtime_error("out of memory");
      doc_.GetLayerObjectRoot()->InsertLast(layer);
      Element(j, *layer);
    }
  }

  // Top-level objects are read at depth 0, and each level of children adds one. A list at depth
  // 1001 is refused.
  void Objects(const Json::array_t& list, BaseObject* parent, int depth) {
    if (depth > kMaxDepth) Malformed("objects are nested too deeply");
    BaseObject* pred = nullptr;
    for (const Json& j : list) {
      // j.at throws for a missing "type". The JSON library's exceptions derive from
      // std::exception, so LoadDocument reports them as malformed too.
      BaseObject* op = BaseObject::Alloc(Int32Of(j.at("type")));
      if (!op) throw std::runtime_error("out of memory");
      doc_.InsertObject(op, parent, pred);
      pred = op;
      Element(j, *op);
      if (j.contains("position")) op->SetRelPos(VectorOf(j["position"]));
      if (j.contains("rotation")) op->SetRelRot(VectorOf(j["rotation"]));
      if (j.contains("scale")) op->SetRelScale(VectorOf(j["scale"]));
      if (j.contains("editorMode")) op->SetEditorMode(ModeOf(j["editorMode"]));
      if (j.contains("renderMode")) op->SetRenderMode(ModeOf(j["renderMode"]));
      auto* poly = dynamic_cast<PolygonObject*>(op);
      // Only polygon objects read geometry. Any other object that carries "points" or "polygons"
      // is refused rather than losing them silently.
      if (poly) Geometry(j, *poly);
      else if (j.contains("points") || j.contains("polygons")) Malformed("geometry on an object that holds none");
      BaseTag* tagPred = nullptr;
      for (const Json& t : ListAt(j, "tags")) {
        BaseTag* tag = BaseTag::Alloc(Int32Of(t.at("type")));
        if (!tag) continue;  // a module tag whose plug-in refuses it here
        op->InsertTag(tag, tagPred);
        tagPred = tag;
        Element(t, *tag);
        // poly is null when the tag sits on an object without geometry. Uvw then skips its count
        // check, and Phong accepts only an empty edge list.
        if (auto* uvw = dynamic_cast<UVWTag*>(tag)) Uvw(t, *uvw, poly);
        else if (auto* phong = dynamic_cast<PhongTag*>(tag)) Phong(t, *phong, poly);
      }
      // Children are read after the tags, and one level deeper.
      Objects(ListAt(j, "children"), op, depth + 1);
    }
  }

  // Points and polygons: flat number arrays, or one list per entry in older files.
  static void Geometry(const Json& j, PolygonObject& poly) {
    auto& points = poly.Points();
    auto& polygons = poly.Polygons();
    const Json::array_t& p = ListAt(j, "points");
    // The per-entry layout is recognised when the first entry is itself a list. An empty list
    // takes the flat branch and gives zero points.
    if (!p.empty() && p.front().is_array()) {
      points.reserve(p.size());
      for (const Json& v : p) points.push_back(VectorOf(v));
    } else {
      // Example: 6 numbers give 2 points.
      points.resize(FlatCount(p, 3, "point coordinates"));
      for (size_t i = 0; i < points.size(); ++i) points[i] = VectorAt(p, 3 * i);
    }
    const Json::array_t& q = ListAt(j, "polygons");
    // Corners are checked against the points just read, so points must be read first. For example,
    // with 4 points, index 4 is out of range.
    const auto corner = [&](const Json& c) {
      const Int32 index = Int32Of(c);
      if (index < 0 || static_cast<size_t>(index) >= points.size()) Malformed("a polygon corner is out of range");
      return index;
    };
    if (!q.empty() && q.front().is_array()) {
      polygons.reserve(q.size());
      for (const Json& c : q) {
        if (!c.is_array() || c.size() != 4) Malformed("a polygon has no four corners");
        polygons.emplace_back(corner(c[0]), corner(c[1]), corner(c[2]), corner(c[3]));
      }
    } else {
      // Example: 8 numbers give 2 polygons, and each corner must be below the point count.
      polygons.resize(FlatCount(q, 4, "polygon corners"));
      for (size_t i = 0; i < polygons.size(); ++i)
        polygons[i] = CPolygon(corner(q[4 * i]), corner(q[4 * i + 1]), corner(q[4 * i + 2]), corner(q[4 * i + 3]));
    }
    // The stored counts are optional cross-checks against what was actually read.
    if (j.contains("pointCount") && Int64Of(j["pointCount"]) != static_cast<Int64>(points.size()))
      Malformed("the point count does not match the points");
    if (j.contains("polygonCount") && Int64Of(j["polygonCount"]) != static_cast<Int64>(polygons.size()))
      Malformed("the polygon count does not match the polygons");
  }

  // A UVW tag holds one entry per polygon of its object.
  static void Uvw(const Json& t, UVWTag& tag, const PolygonObject* poly) {
    // Each entry takes 12 numbers: four corners of three numbers each, so 24 numbers give 2
    // entries. Tags are read after Geometry, so the polygon count is already known.
    const Json::array_t& a = ListAt(t, "uvw");
    const Int32 count = FlatCount(a, 12, "uvw coordinates");
    if (poly && count != poly->GetPolygonCount()) Malformed("a UVW tag does not match the polygon count");
    auto& entries = tag.Entries();
    entries.resize(count);
    for (size_t i = 0; i < entries.size(); ++i)
      entries[i] = {VectorAt(a, 12 * i), VectorAt(a, 12 * i + 3), VectorAt(a, 12 * i + 6), VectorAt(a, 12 * i + 9)};
  }

  static void Phong(const Json& t, PhongTag& tag, const PolygonObject* poly) {
    const Json::array_t& a = ListAt(t, "brokenEdges");
    const Int32 count = FlatCount(a, 2, "broken edge points");
    // Without a polygon object the bound is 0, so any edge fails the range check.
    const Int32 points = poly ? poly->GetPointCount() : 0;
    std::vector<std::pair<Int32, Int32>> edges(count);
    for (size_t i = 0; i < edges.size(); ++i) {
      const Int32 from = Int32Of(a[2 * i]), to = Int32Of(a[2 * i + 1]);
      if (from < 0 || to < 0 || from >= points || to >= points) Malformed("a broken edge is out of range");
      edges[i] = {from, to};
    }
    tag.SetBrokenEdges(std::move(edges));
  }

  // Entries are merged into the document's defaults, so a file without them keeps those.
  void Settings(const Json::array_t& list) {
    for (const Json& s : list) {
      // The kind must be one the document knows. Values are copied into it id by id, so ids the
      // file lacks keep their current values.
      BaseContainer* settings = doc_.GetSettingsInstance(Int32Of(s.at("kind")));
      if (!settings) Malformed("unknown settings kind");
      const BaseContainer bc = Container(s.at("data"));
      for (Int index = 0; const GeData* value = bc.GetIndexData(index); ++index)
        settings->SetData(bc.GetIndexId(index), *value);
      if (!s.contains("unit")) continue;
      const Json& u = s["unit"];
      const Int32 unit = Int32Of(u.at("unit"));
      // Only values from UNDEFINED to INCH are accepted.
      if (unit < static_cast<Int32>(DOCUMENT_UNIT::UNDEFINED) || unit > static_cast<Int32>(DOCUMENT_UNIT::INCH))
        Malformed("unknown document unit");
      // Written after the merge, so it replaces whatever the "data" part stored under
      // DOCUMENT_DOCUNIT.
      settings->SetData(DOCUMENT_DOCUNIT, GeData(CUSTOMDATATYPE_UNITSCALE,
                                                UnitScaleData(FloatOf(u.at("scale")), static_cast<DOCUMENT_UNIT>(unit))));
    }
  }

  // Links can only be set once every element of the file exists.
  void ResolveLinks() {
    // A key that no element of the file carried resolves to null. A layer key that points at an
    // element other than a layer also yields null, through the dynamic_cast.
    for (const Pending& p : pending_) {
      const auto it = byKey_.find(p.key);
      BaseList2D* target = it == byKey_.end() ? nullptr : it->second;
      if (p.layer)
        p.element->SetLayerObject(dynamic_cast<LayerObject*>(target));
      else
        p.element->GetDataInstance()->SetLink(p.entryId, target);
    }
  }

 private:
  // A link still to be set. entryId is the container id the link goes to. For a layer entry it is
  // 0 and is not read.
  struct Pending {
    BaseList2D* element;
    Int32 entryId;
    Int64 key;
    bool layer;
  };

  static Vector VectorOf(const Json& j) {
    if (!j.is_array() || j.size() != 3) Malformed("a vector has no three numbers");
    return Vector(FloatOf(j[0]), FloatOf(j[1]), FloatOf(j[2]));
  }

  // Accepts only values from MODE::ON to MODE::UNDEF.
  static MODE ModeOf(const Json& j) {
    const Int32 mode = Int32Of(j);
    if (mode < static_cast<Int32>(MODE::ON) || mode > static_cast<Int32>(MODE::UNDEF)) Malformed("unknown mode");
    return static_cast<MODE>(mode);
  }

  // A conversion failure is rethrown as runtime_error carrying the codec's own message.
  static BaseContainer Container(const Json& j) {
    BaseContainer bc;
    std::string error;
    if (!headless::ContainerFromJson(j, bc, &error)) throw std::runtime_error(error);
    return bc;
  }

  // "name" is required, because at throws if it is missing. "bits" is passed whole to SetBit. If
  // two elements share a key, the later one wins in byKey_.
  void Element(const Json& j, BaseList2D& element) {
    element.SetName(String(j.at("name").get<std::string>()));
    if (j.contains("data")) element.SetData(Container(j["data"]));
    if (j.contains("bits")) element.SetBit(Int32Of(j["bits"]));
    if (j.contains("key")) byKey_[Int64Of(j["key"])] = &element;
    for (const Json& link : ListAt(j, "links")) {
      if (!link.is_array() || link.size() != 2) Malformed("a link is no [entry, key] pair");
      pending_.push_back({&element, Int32Of(link[0]), Int64Of(link[1]), false});
    }
    if (j.contains("layer")) pending_.push_back({&element, 0, Int64Of(j["layer"]), true});
  }

  // owner may be a material or a shader, so nested shaders go under their parent shader.
  void Shaders(const Json::array_t& list, BaseList2D& owner, int depth) {
    if (depth > kMaxDepth) Malformed("shaders are nested too deeply");
    BaseShader* pred = nullptr;
    for (const Json& j : list) {
      BaseShader* shader = BaseShader::Alloc(Int32Of(j.at("type")));
      if (!shader) throw std::runtime_error("out of memory");
      owner.InsertShader(shader, pred);
      pred = shader;
      Element(j, *shader);
      Shaders(ListAt(j, "shaders"), *shader, depth + 1);
    }
  }

  BaseDocument& doc_;
  std::unordered_map<Int64, BaseList2D*> byKey_;
  std::vector<Pending> pending_;
};

// Puts the file path in front of the reason and returns null, so each failure in LoadDocument is a
// single return statement.
BaseDocument* Fail(const std::string& path, const std::string& why, String* error) {
  if (error) *error = String(path + ": " + why);
  return nullptr;
}

}  // namespace

// Reads the whole file and then fills a new document. Materials are read only with
// SCENEFILTER::MATERIALS. Layers, objects, settings and the document name are read only with
// SCENEFILTER::OBJECTS.
BaseDocument* LoadDocument(const Filename& name, SCENEFILTER flags, BaseThread* thread, String* error) {
  const std::string path = name.ToUtf8();
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(path, "cannot open the file", error);
  std::stringstream text;
  text << in.rdbuf();
  // With exceptions off, a syntax error gives a discarded value instead of throwing.
  const Json j = Json::parse(text.str(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) return Fail(path, "not a JSON document", error);

  BaseDocument* doc = BaseDocument::Alloc();
  if (!doc) return Fail(path, "out of memory", error);
  try {
    Reader reader(*doc);
    const bool objects = (flags & SCENEFILTER::OBJECTS) != SCENEFILTER::NONE;
    if ((flags & SCENEFILTER::MATERIALS) != SCENEFILTER::NONE) reader.Materials(ListAt(j, "materials"));
    if (objects) {
      reader.Layers(ListAt(j, "layers"));
      reader.Objects(ListAt(j, "objects"), nullptr, 0);
      reader.Settings(ListAt(j, "settings"));
    }
    // Links are resolved even when some sections were skipped. Links to elements of a skipped
    // section resolve to null, because their keys were never recorded.
    reader.ResolveLinks();
    if (objects && j.contains("name")) doc->SetDocumentName(Filename(String(j["name"].get<std::string>())));
  } catch (const std::exception& e) {
    BaseDocument::Free(doc);
    return Fail(path, std::string("malformed document: ") + e.what(), error);
  }
  // Only a successful load sets the path, which is the file's directory.
  doc->SetDocumentPath(name.GetDirectory());
  return doc;
}

BaseDocument* LoadDocument(const Filename& name, Int32 flags, BaseThread* thread, String* error) {
  return LoadDocument(name, static_cast<SCENEFILTER>(flags), thread, error);
}

// The error text from the save is dropped, so only success or failure reaches the caller.
Bool SaveDocument(const BaseDocument* doc, const Filename& name) {
  return headless::SaveDocumentJson(doc, name.ToUtf8());
}
