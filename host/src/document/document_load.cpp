// Loading a document from the host's JSON format (see document_json.cpp for the writer).
// The text is walked once with simdjson's On Demand parser and elements are made as their
// keys come, so nothing but the file's bytes (and the parser's index of them) is held beside
// the document. Keys may come in any order; checks that need two of them run once the
// element's object is read.
#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "document/json_values.h"
#include "host/material.h"
#include "host/memory.h"
#include "host/open.h"
#include "host/polygon.h"

namespace {

using headless::ArrayOf;
using headless::Check;
using headless::FloatOf;
using headless::Int32Of;
using headless::Int64Of;
using headless::JsonArray;
using headless::JsonObject;
using headless::JsonValue;
using headless::KeyOf;
using headless::Take;
using headless::ThrowMalformed;
using Field = simdjson::ondemand::field;

// Deeper object or shader trees than this are refused rather than risking the stack.
constexpr int kMaxDepth = 1000;

// Element count of a flat array of `count` numbers holding `width` per element.
size_t FlatCount(size_t count, size_t width, const char* what) {
  if (count % width != 0) ThrowMalformed(std::string(what) + " do not come in groups of " + std::to_string(width));
  if (count / width > static_cast<size_t>(std::numeric_limits<Int32>::max())) ThrowMalformed(std::string("too many ") + what);
  return count / width;
}

Vector VectorOf(JsonValue v) { return headless::VectorOf(v, "a vector has no three numbers"); }

MODE ModeOf(JsonValue v) {
  const Int32 mode = Int32Of(v);
  if (mode < static_cast<Int32>(MODE::ON) || mode > static_cast<Int32>(MODE::UNDEF)) ThrowMalformed("unknown mode");
  return static_cast<MODE>(mode);
}

// Reads a flat list of numbers, `width` per entry, into `out` (sized to fit): `flat` takes each
// number with its entry and its place in the entry. In older files the list holds one list per
// entry instead: `nested` then reads each.
template <typename Array, typename Flat, typename Nested>
void ReadList(JsonValue v, const char* what, const char* numbers, size_t width, Array& out, Flat&& flat,
              Nested&& nested) {
  JsonArray a = ArrayOf(v, what);
  const size_t count = Take(a.count_elements(), nullptr);
  bool lists = false;
  size_t i = 0;
  for (auto item : a) {
    JsonValue element = Take(std::move(item), nullptr);
    if (i == 0) {
      lists = Take(element.type(), nullptr) == simdjson::ondemand::json_type::array;
      out.ResizeForOverwrite(lists ? FlatCount(count, 1, what) : FlatCount(count, width, numbers));
    }
    if (lists) nested(element, out[i]);
    else flat(element, out[i / width], i % width);
    ++i;
  }
  if (count == 0) out.clear();
}

void SetAxis(Vector& v, size_t axis, Float f) { (axis == 0 ? v.x : axis == 1 ? v.y : v.z) = f; }

Int32& CornerOf(CPolygon& p, size_t corner) { return corner == 0 ? p.a : corner == 1 ? p.b : corner == 2 ? p.c : p.d; }

class Reader {
 public:
  explicit Reader(BaseDocument& doc) : doc_(doc) {}

  void Materials(JsonValue list) {
    BaseMaterial* pred = nullptr;
    for (auto item : ArrayOf(list, "materials")) {
      JsonObject j = Take(Take(std::move(item), nullptr).get_object(), "an element is not an object");
      BaseMaterial* mat = BaseMaterial::Alloc(TypeOf(j));
      if (!mat) throw std::runtime_error("out of memory");
      doc_.InsertMaterial(mat, pred);
      pred = mat;
      Common common;
      for (auto entry : j) {
        Field field = Take(std::move(entry), nullptr);
        const std::string_view key = KeyOf(field);
        if (common.Read(key, field.value(), *mat, *this)) continue;
        if (key == "channels") Channels(field.value(), *mat);
        else if (key == "shaders") Shaders(field.value(), *mat, 0);
      }
      common.Apply(*mat);
    }
  }

  void Layers(JsonValue list) {
    for (auto item : ArrayOf(list, "layers")) {
      JsonObject j = Take(Take(std::move(item), nullptr).get_object(), "an element is not an object");
      LayerObject* layer = LayerObject::Alloc();
      if (!layer) throw std::runtime_error("out of memory");
      doc_.GetLayerObjectRoot()->InsertLast(layer);
      Common common;
      for (auto entry : j) {
        Field field = Take(std::move(entry), nullptr);
        common.Read(KeyOf(field), field.value(), *layer, *this);
      }
      common.Apply(*layer);
    }
  }

  void Objects(JsonValue list, BaseObject* parent, int depth) {
    if (depth > kMaxDepth) ThrowMalformed("objects are nested too deeply");
    BaseObject* pred = nullptr;
    for (auto item : ArrayOf(list, depth == 0 ? "objects" : "children"))
      pred = Object(Take(Take(std::move(item), nullptr).get_object(), "an element is not an object"), parent, pred, depth);
  }

  // Entries are merged into the document's defaults, so a file without them keeps those.
  void Settings(JsonValue list) {
    for (auto item : ArrayOf(list, "settings")) {
      JsonObject s = Take(Take(std::move(item), nullptr).get_object(), "an element is not an object");
      BaseContainer* settings = doc_.GetSettingsInstance(Int32Of(Required(s, "kind")));
      if (!settings) ThrowMalformed("unknown settings kind");
      const BaseContainer bc = headless::ReadContainer(Required(s, "data"));
      for (Int index = 0; const GeData* value = bc.GetIndexData(index); ++index)
        settings->SetData(bc.GetIndexId(index), *value);
      const std::optional<JsonValue> unitField = headless::FieldOf(s, "unit");
      if (!unitField) continue;
      JsonObject u = Take(JsonValue(*unitField).get_object(), "a unit is not an object");
      const Int32 unit = Int32Of(Required(u, "unit"));
      if (unit < static_cast<Int32>(DOCUMENT_UNIT::UNDEFINED) || unit > static_cast<Int32>(DOCUMENT_UNIT::INCH))
        ThrowMalformed("unknown document unit");
      settings->SetData(DOCUMENT_DOCUNIT, GeData(CUSTOMDATATYPE_UNITSCALE,
                                                UnitScaleData(FloatOf(Required(u, "scale")), static_cast<DOCUMENT_UNIT>(unit))));
    }
  }

  // Links can only be set once every element of the file exists. Of elements sharing a key
  // the last one in the file is the target.
  void ResolveLinks() {
    const auto before = [](const Keyed& a, const Keyed& b) { return a.key < b.key; };
    if (!pending_.empty()) std::stable_sort(byKey_.begin(), byKey_.end(), before);
    for (const Pending& p : pending_) {
      const auto it = std::upper_bound(byKey_.begin(), byKey_.end(), Keyed{p.key, nullptr}, before);
      BaseList2D* target = it == byKey_.begin() || std::prev(it)->key != p.key ? nullptr : std::prev(it)->element;
      if (p.layer)
        p.element->SetLayerObject(dynamic_cast<LayerObject*>(target));
      else
        p.element->GetDataInstance()->SetLink(p.entryId, target);
    }
  }

 private:
  struct Keyed {
    Int64 key;
    BaseList2D* element;
  };
  struct Pending {
    BaseList2D* element;
    Int32 entryId;
    Int64 key;
    bool layer;
  };

  // The keys every element has. Name, data and bits are set once the element's object is
  // read, in that order whatever the file's, since the data may hold the name again.
  class Common {
   public:
    // False for a key that is not one of them.
    [[gnu::noinline]] bool Read(std::string_view key, JsonValue v, BaseList2D& element, Reader& reader) {
      if (key == "type") return true;  // read before the element was made
      if (key == "name") {
        name_ = headless::TextOf(v, "a name");
        named_ = true;
      } else if (key == "data") {
        data_ = headless::ReadContainer(v);
      } else if (key == "bits") {
        bits_ = Int32Of(v);
      } else if (key == "key") {
        reader.byKey_.push_back({Int64Of(v), &element});
      } else if (key == "links") {
        for (auto item : ArrayOf(v, "links")) {
          const char* bad = "a link is no [entry, key] pair";
          JsonArray pair = Take(Take(std::move(item), nullptr).get_array(), bad);
          Int64 parts[2] = {0, 0};
          size_t n = 0;
          for (auto part : pair) {
            if (n == 2) ThrowMalformed(bad);
            JsonValue number = Take(std::move(part), nullptr);
            parts[n] = n == 0 ? Int32Of(number) : Int64Of(number);
            ++n;
          }
          if (n != 2) ThrowMalformed(bad);
          const auto entry = static_cast<Int32>(parts[0]);
          const Int64 target = parts[1];
          reader.pending_.push_back({&element, entry, target, false});
        }
      } else if (key == "layer") {
        reader.pending_.push_back({&element, 0, Int64Of(v), true});
      } else {
        return false;
      }
      return true;
    }

    void Apply(BaseList2D& element) {
      if (!named_) ThrowMalformed("an element has no name");
      element.SetName(String(name_));
      if (data_) element.SetData(*data_);
      if (bits_) element.SetBit(*bits_);
    }

   private:
    std::string_view name_;  // in the parser's buffer, which outlives the element's read
    bool named_ = false;
    std::optional<BaseContainer> data_;
    std::optional<Int32> bits_;
  };

  static JsonValue Required(JsonObject& o, const char* key) {
    const std::optional<JsonValue> v = headless::FieldOf(o, key);
    if (!v) ThrowMalformed(std::string("\"") + key + "\" is missing");
    return *v;
  }

  // The element's type, wherever it stands in its object (the writer puts it first).
  static Int32 TypeOf(JsonObject& o) {
    const Int32 type = Int32Of(Required(o, "type"));
    Check(o.reset().error(), nullptr);
    return type;
  }

  // Each phong tag's broken edges as the file gives them (point pairs).
  using BrokenEdges = std::vector<std::pair<PhongTag*, std::vector<std::pair<Int32, Int32>>>>;

  // What an object's keys say besides its children. It lives off the stack, and it is read and
  // applied outside the recursion into the children (and not inlined into it), so each level
  // of the object tree costs little stack.
  struct ObjectFields {
    explicit ObjectFields(BaseObject& object) : op(object), poly(dynamic_cast<PolygonObject*>(&object)) {}
    BaseObject& op;
    PolygonObject* poly;
    Common common;
    std::optional<Vector> position, rotation, scale;
    std::optional<MODE> editorMode, renderMode;
    std::optional<Int64> pointCount, polygonCount;
    std::vector<BaseTag*> tags;
    BrokenEdges edges;
  };

  BaseObject* Object(JsonObject j, BaseObject* parent, BaseObject* pred, int depth) {
    BaseObject* op = BaseObject::Alloc(TypeOf(j));
    if (!op) throw std::runtime_error("out of memory");
    doc_.InsertObject(op, parent, pred);
    const auto fields = std::make_unique<ObjectFields>(*op);
    for (auto entry : j) {
      Field field = Take(std::move(entry), nullptr);
      const std::string_view key = KeyOf(field);
      if (key == "children") Objects(field.value(), op, depth + 1);
      else ObjectField(key, field.value(), *fields);
    }
    FinishObject(*fields);
    return op;
  }

  [[gnu::noinline]] void ObjectField(std::string_view key, JsonValue v, ObjectFields& f) {
    if (f.common.Read(key, v, f.op, *this)) return;
    if (key == "position") f.position = VectorOf(v);
    else if (key == "rotation") f.rotation = VectorOf(v);
    else if (key == "scale") f.scale = VectorOf(v);
    else if (key == "editorMode") f.editorMode = ModeOf(v);
    else if (key == "renderMode") f.renderMode = ModeOf(v);
    else if (key == "points" || key == "polygons") Geometry(key, v, f.poly);
    else if (key == "pointCount" && f.poly) f.pointCount = Int64Of(v);
    else if (key == "polygonCount" && f.poly) f.polygonCount = Int64Of(v);
    else if (key == "tags") Tags(v, f.op, f.tags, f.edges);
  }

  [[gnu::noinline]] static void FinishObject(ObjectFields& f) {
    BaseObject& op = f.op;
    f.common.Apply(op);
    if (f.position) op.SetRelPos(*f.position);
    if (f.rotation) op.SetRelRot(*f.rotation);
    if (f.scale) op.SetRelScale(*f.scale);
    if (f.editorMode) op.SetEditorMode(*f.editorMode);
    if (f.renderMode) op.SetRenderMode(*f.renderMode);
    if (f.poly) CheckGeometry(*f.poly, f.pointCount, f.polygonCount);
    for (const BaseTag* tag : f.tags)
      if (const auto* uvw = dynamic_cast<const UVWTag*>(tag); uvw && f.poly && uvw->GetDataCount() != f.poly->GetPolygonCount())
        ThrowMalformed("a UVW tag does not match the polygon count");
    // Broken edges are kept as marks on the polygons' sides, so they wait for the polygons.
    const Int32 points = f.poly ? f.poly->GetPointCount() : 0;
    for (auto& [tag, pairs] : f.edges) {
      for (const auto& [from, to] : pairs)
        if (from < 0 || to < 0 || from >= points || to >= points) ThrowMalformed("a broken edge is out of range");
      tag->SetBrokenEdges(pairs);
    }
  }

  // Points (x y z ...) and polygons (a b c d ...) as flat number lists, or one list per entry
  // in older files.
  static void Geometry(std::string_view key, JsonValue v, PolygonObject* poly) {
    if (!poly) ThrowMalformed("geometry on an object that holds none");
    if (key == "points") {
      ReadList(
          v, "points", "point coordinates", 3, poly->Points(),
          [](JsonValue n, Vector& p, size_t axis) { SetAxis(p, axis, FloatOf(n)); },
          [](JsonValue n, Vector& p) { p = VectorOf(n); });
      return;
    }
    ReadList(
        v, "polygons", "polygon corners", 4, poly->Polygons(),
        [](JsonValue n, CPolygon& p, size_t corner) { CornerOf(p, corner) = Int32Of(n); },
        [](JsonValue n, CPolygon& p) {
          const char* bad = "a polygon has no four corners";
          JsonArray a;
          Check(n.get_array().get(a), bad);
          size_t corner = 0;
          for (auto item : a) {
            if (corner == 4) ThrowMalformed(bad);
            CornerOf(p, corner++) = Int32Of(Take(std::move(item), nullptr));
          }
          if (corner != 4) ThrowMalformed(bad);
        });
  }

  static void CheckGeometry(const PolygonObject& poly, std::optional<Int64> pointCount, std::optional<Int64> polygonCount) {
    const auto points = static_cast<Int64>(poly.GetPointCount());
    const CPolygon* polygons = poly.GetPolygonR();
    for (Int32 i = 0; i < poly.GetPolygonCount(); ++i)
      for (const Int32 corner : {polygons[i].a, polygons[i].b, polygons[i].c, polygons[i].d})
        if (corner < 0 || corner >= points) ThrowMalformed("a polygon corner is out of range");
    if (pointCount && *pointCount != points) ThrowMalformed("the point count does not match the points");
    if (polygonCount && *polygonCount != poly.GetPolygonCount())
      ThrowMalformed("the polygon count does not match the polygons");
  }

  void Tags(JsonValue list, BaseObject& op, std::vector<BaseTag*>& tags, BrokenEdges& edges) {
    for (auto item : ArrayOf(list, "tags")) {
      JsonObject t = Take(Take(std::move(item), nullptr).get_object(), "an element is not an object");
      BaseTag* tag = BaseTag::Alloc(TypeOf(t));
      if (!tag) continue;  // a module tag whose plug-in refuses it here
      op.InsertTag(tag, tags.empty() ? nullptr : tags.back());
      tags.push_back(tag);
      auto* uvw = dynamic_cast<UVWTag*>(tag);
      auto* phong = dynamic_cast<PhongTag*>(tag);
      if (phong) edges.emplace_back(phong, std::vector<std::pair<Int32, Int32>>());
      Common common;
      for (auto entry : t) {
        Field field = Take(std::move(entry), nullptr);
        const std::string_view key = KeyOf(field);
        if (common.Read(key, field.value(), *tag, *this)) continue;
        if (key == "uvw" && uvw) Uvw(field.value(), *uvw);
        else if (key == "brokenEdges" && phong) edges.back().second = EdgePairs(field.value());
      }
      common.Apply(*tag);
    }
  }

  static void Uvw(JsonValue v, UVWTag& tag) {
    JsonArray a = ArrayOf(v, "uvw");
    auto& entries = tag.Entries();
    entries.ResizeForOverwrite(FlatCount(Take(a.count_elements(), nullptr), 12, "uvw coordinates"));
    size_t i = 0;
    for (auto item : a) {
      UVWStruct& e = entries[i / 12];
      Vector& corner = (i % 12 < 3) ? e.a : (i % 12 < 6) ? e.b : (i % 12 < 9) ? e.c : e.d;
      SetAxis(corner, i % 3, FloatOf(Take(std::move(item), nullptr)));
      ++i;
    }
  }

  static std::vector<std::pair<Int32, Int32>> EdgePairs(JsonValue v) {
    JsonArray a = ArrayOf(v, "brokenEdges");
    std::vector<std::pair<Int32, Int32>> edges(FlatCount(Take(a.count_elements(), nullptr), 2, "broken edge points"));
    size_t i = 0;
    for (auto item : a) {
      const Int32 point = Int32Of(Take(std::move(item), nullptr));
      (i % 2 == 0 ? edges[i / 2].first : edges[i / 2].second) = point;
      ++i;
    }
    return edges;
  }

  void Channels(JsonValue list, BaseMaterial& mat) {
    for (auto item : ArrayOf(list, "channels")) {
      JsonObject c = Take(Take(std::move(item), nullptr).get_object(), "an element is not an object");
      BaseChannel* channel = mat.GetChannel(Int32Of(Required(c, "id")));
      if (!channel) continue;  // a channel this material kind does not have
      channel->SetData(headless::ReadContainer(Required(c, "data")));
    }
  }

  void Shaders(JsonValue list, BaseList2D& owner, int depth) {
    if (depth > kMaxDepth) ThrowMalformed("shaders are nested too deeply");
    BaseShader* pred = nullptr;
    for (auto item : ArrayOf(list, "shaders")) {
      JsonObject j = Take(Take(std::move(item), nullptr).get_object(), "an element is not an object");
      HostOwned<BaseShader> owned(BaseShader::Alloc(TypeOf(j)));
      if (!owned) throw std::runtime_error("out of memory");
      owner.InsertShader(owned.get(), pred);
      if (!owned->IsLinked()) throw std::bad_alloc();  // the owner had no memory for its shader list
      BaseShader* shader = owned.release();
      pred = shader;
      const auto common = std::make_unique<Common>();  // off the stack, as an object's fields
      for (auto entry : j) {
        Field field = Take(std::move(entry), nullptr);
        const std::string_view key = KeyOf(field);
        if (key == "shaders") Shaders(field.value(), *shader, depth + 1);
        else common->Read(key, field.value(), *shader, *this);
      }
      common->Apply(*shader);
    }
  }

  BaseDocument& doc_;
  std::vector<Keyed> byKey_;  // in file order
  std::vector<Pending> pending_;
};

BaseDocument* Fail(const std::string& path, const std::string& why, String* error) {
  if (error) *error = String(path + ": " + why);
  return nullptr;
}

}  // namespace

BaseDocument* LoadDocument(const Filename& name, SCENEFILTER flags, BaseThread* thread, String* error) {
  // A reader step that fails for want of memory says so, not that the file is bad.
  const Int64 failedBefore = HostOutOfMemoryCount();
  const auto failed = [&](const std::string& path, const char* why) {
    return Fail(path, HostOutOfMemoryCount() != failedBefore ? "out of memory" : why, error);
  };
  const std::string path = name.ToUtf8();
  simdjson::padded_string text;
  if (simdjson::padded_string::load(path).get(text)) return failed(path, "cannot open the file");
  simdjson::ondemand::parser parser;
  simdjson::ondemand::document json;
  JsonObject root;
  if (parser.allocate(text.size(), headless::kMaxJsonDepth) || parser.iterate(text).get(json) || json.get_object().get(root))
    return failed(path, "not a JSON document");

  HostOwned<BaseDocument> doc(BaseDocument::Alloc());  // the caller's once it is whole
  if (!doc) return Fail(path, "out of memory", error);
  try {
    Reader reader(*doc);
    const bool objects = (flags & SCENEFILTER::OBJECTS) != SCENEFILTER::NONE;
    const bool materials = (flags & SCENEFILTER::MATERIALS) != SCENEFILTER::NONE;
    std::optional<std::string_view> documentName;
    for (auto entry : root) {
      Field field = Take(std::move(entry), nullptr);
      const std::string_view key = KeyOf(field);
      if (key == "materials" && materials) reader.Materials(field.value());
      else if (key == "layers" && objects) reader.Layers(field.value());
      else if (key == "objects" && objects) reader.Objects(field.value(), nullptr, 0);
      else if (key == "settings" && objects) reader.Settings(field.value());
      else if (key == "name" && objects) documentName = headless::TextOf(field.value(), "the document name");
    }
    const char* rest = nullptr;
    if (!json.current_location().get(rest)) ThrowMalformed("not valid JSON: text follows the document");
    reader.ResolveLinks();
    if (documentName) doc->SetDocumentName(Filename(String(*documentName)));
  } catch (const std::bad_alloc&) {
    doc.reset();
    return Fail(path, "out of memory", error);
  } catch (const std::exception& e) {
    doc.reset();
    return Fail(path, std::string("malformed document: ") + e.what(), error);
  }
  doc->SetDocumentPath(name.GetDirectory());
  return doc.release();
}

BaseDocument* LoadDocument(const Filename& name, Int32 flags, BaseThread* thread, String* error) {
  return LoadDocument(name, static_cast<SCENEFILTER>(flags), thread, error);
}

Bool SaveDocument(const BaseDocument* doc, const Filename& name) {
  return headless::SaveDocumentJson(doc, name.ToUtf8());
}
