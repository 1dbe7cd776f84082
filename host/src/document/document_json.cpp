// Saving a document as JSON. Additions to the layout are optional keys, so older files load:
// per object "editorMode", "renderMode", flat "points" (x y z ...) and "polygons" (a b c d ...);
// per tag "uvw" (12 numbers per polygon) and "brokenEdges" (point pairs); per element "bits";
// per document "settings" (containers by kind, the unit scale under "unit").
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "core/state.h"
#include "document/json_values.h"
#include "host/material.h"
#include "host/open.h"
#include "host/polygon.h"

namespace headless {
namespace {

// The file's elements in key order (layers, materials, objects, each with its branches).
void CollectElements(const GeListNode* node, std::vector<const BaseList2D*>& out) {
  for (; node; node = node->GetNext()) {
    const auto* element = dynamic_cast<const BaseList2D*>(node);
    if (!element) continue;
    out.push_back(element);
    for (Int32 slot = 0; slot < static_cast<Int32>(LISTSLOT::COUNT); ++slot)
      if (const GeListHead* head = headless::FilledBranchHead(*element, static_cast<LISTSLOT>(slot)))
        CollectElements(head->GetFirst(), out);
    CollectElements(node->GetDown(), out);
  }
}

// Links do not persist as ids: every element gets a key in the file (its place in the walk
// above, from 1), and links between elements of the file are written as [entry id, key] pairs
// in "links". Keys are found by address in a sorted list: the writer asks in about the order
// the elements were made, so its lookups stay in the cache where a hash table's would scatter.
class Keys {
 public:
  explicit Keys(const BaseDocument& doc) {
    std::vector<const BaseList2D*> walk;
    CollectElements(doc.GetLayerObjectRoot()->GetFirst(), walk);
    CollectElements(doc.GetFirstMaterial(), walk);
    CollectElements(doc.GetFirstObject(), walk);
    byAddress_.reserve(walk.size());
    for (size_t i = 0; i < walk.size(); ++i) byAddress_.push_back({walk[i], static_cast<Int64>(i) + 1});
    std::sort(byAddress_.begin(), byAddress_.end(), [](const Entry& a, const Entry& b) { return a.element < b.element; });
  }

  // 0 for an element that is not in the file (or no element).
  Int64 Of(const BaseList2D* element) const {
    if (!element) return 0;
    const auto it = std::lower_bound(byAddress_.begin(), byAddress_.end(), element,
                                     [](const Entry& e, const BaseList2D* x) { return e.element < x; });
    return it != byAddress_.end() && it->element == element ? it->key : 0;
  }

 private:
  struct Entry {
    const BaseList2D* element;
    Int64 key;
  };
  std::vector<Entry> byAddress_;
};

// Writes the document as it walks it: nothing of the text is held beyond the writer's block.
class DocumentWriter {
 public:
  DocumentWriter(JsonWriter& out, const BaseDocument& doc) : out_(out), keys_(doc) {}

  void Document(const BaseDocument& doc) {
    out_.BeginObject();
    out_.Key("format");
    out_.String("headless-host document");
    out_.Key("version");
    out_.Int(1);
    out_.Key("name");
    out_.String(doc.GetDocumentName().ToUtf8());
    out_.Key("path");
    out_.String(doc.GetDocumentPath().ToUtf8());
    out_.Key("objects");
    Objects(doc.GetFirstObject());
    out_.Key("materials");
    Materials(doc.GetFirstMaterial());
    out_.Key("layers");
    Layers(doc.GetLayerObjectRoot());
    out_.Key("settings");
    Settings(doc);
    out_.EndObject();
  }

 private:
  // The keys every element has; the caller closes the object after its own keys.
  void Element(const BaseList2D& element) {
    out_.BeginObject();
    out_.Key("type");
    out_.Int(element.GetType());
    out_.Key("name");
    out_.String(element.GetName().ToUtf8());
    out_.Key("data");
    WriteContainer(out_, *element.GetDataInstance());
    if (element.GetAllBits() != 0) {
      out_.Key("bits");
      out_.Int(element.GetAllBits());
    }
    if (const Int64 key = keys_.Of(&element)) {
      out_.Key("key");
      out_.Int(key);
    }
    const BaseContainer& bc = *element.GetDataInstance();
    bool links = false;
    for (Int index = 0; const GeData* value = bc.GetIndexData(index); ++index) {
      const Int64 target = keys_.Of(value->GetLink());
      if (!target) continue;
      if (!links) {
        out_.Key("links");
        out_.BeginArray();
        links = true;
      }
      out_.BeginArray();
      out_.Int(bc.GetIndexId(index));
      out_.Int(target);
      out_.EndArray();
    }
    if (links) out_.EndArray();
    if (const Int64 layer = keys_.Of(element.GetLayerObject())) {
      out_.Key("layer");
      out_.Int(layer);
    }
  }

  void Shaders(const BaseShader* shader) {
    out_.BeginArray();
    for (; shader; shader = shader->GetNext()) {
      Element(*shader);
      out_.Key("shaders");
      Shaders(shader->GetFirstShader());
      out_.EndObject();
    }
    out_.EndArray();
  }

  void Materials(const BaseMaterial* mat) {
    out_.BeginArray();
    for (; mat; mat = mat->GetNext()) {
      Element(*mat);
      out_.Key("channels");
      out_.BeginArray();
      for (const auto& [id, channel] : mat->GetChannels()) {
        out_.BeginObject();
        out_.Key("id");
        out_.Int(id);
        out_.Key("data");
        WriteContainer(out_, channel->GetData());
        out_.EndObject();
      }
      out_.EndArray();
      out_.Key("shaders");
      Shaders(mat->GetFirstShader());
      out_.EndObject();
    }
    out_.EndArray();
  }

  void Layers(const GeListHead* head) {
    out_.BeginArray();
    for (const GeListNode* node = head->GetFirst(); node; node = node->GetNext()) {
      if (const auto* layer = dynamic_cast<const BaseList2D*>(node)) {
        Element(*layer);
        out_.EndObject();
      }
    }
    out_.EndArray();
  }

  void Objects(const BaseObject* op) {
    out_.BeginArray();
    for (; op; op = op->GetNext()) {
      Element(*op);
      out_.Key("position");
      WriteVector(out_, op->GetRelPos());
      out_.Key("rotation");
      WriteVector(out_, op->GetRelRot());
      out_.Key("scale");
      WriteVector(out_, op->GetRelScale());
      out_.Key("editorMode");
      out_.Int(static_cast<Int32>(op->GetEditorMode()));
      out_.Key("renderMode");
      out_.Int(static_cast<Int32>(op->GetRenderMode()));
      // Geometry as flat number arrays (x y z per point, a b c d per polygon): large objects
      // stay compact and read back in one pass.
      if (const auto* poly = dynamic_cast<const PolygonObject*>(op)) {
        out_.Key("pointCount");
        out_.Int(poly->GetPointCount());
        out_.Key("polygonCount");
        out_.Int(poly->GetPolygonCount());
        out_.Key("points");
        out_.BeginArray();
        for (Int32 i = 0; i < poly->GetPointCount(); ++i) Coordinates(poly->GetPointR()[i]);
        out_.EndArray();
        out_.Key("polygons");
        out_.BeginArray();
        for (Int32 i = 0; i < poly->GetPolygonCount(); ++i) {
          const CPolygon& p = poly->GetPolygonR()[i];
          for (const Int32 corner : {p.a, p.b, p.c, p.d}) out_.Int(corner);
        }
        out_.EndArray();
      }
      out_.Key("tags");
      out_.BeginArray();
      for (const BaseTag* tag = op->GetFirstTag(); tag; tag = tag->GetNext()) Tag(*tag);
      out_.EndArray();
      out_.Key("children");
      Objects(op->GetDown());
      out_.EndObject();
    }
    out_.EndArray();
  }

  void Tag(const BaseTag& tag) {
    Element(tag);
    if (const auto* uvw = dynamic_cast<const UVWTag*>(&tag)) {
      out_.Key("uvw");
      out_.BeginArray();
      const auto* data = static_cast<const UVWStruct*>(uvw->GetDataAddressR());
      for (Int32 i = 0; i < uvw->GetDataCount(); ++i)
        for (const Vector& corner : {data[i].a, data[i].b, data[i].c, data[i].d}) Coordinates(corner);
      out_.EndArray();
    } else if (const auto* phong = dynamic_cast<const PhongTag*>(&tag)) {
      out_.Key("brokenEdges");
      out_.BeginArray();
      for (const auto& [from, to] : phong->GetBrokenEdges()) {
        out_.Int(from);
        out_.Int(to);
      }
      out_.EndArray();
    }
    out_.EndObject();
  }

  // x y z into the open flat array.
  void Coordinates(const Vector& v) {
    WriteFloat(out_, v.x);
    WriteFloat(out_, v.y);
    WriteFloat(out_, v.z);
  }

  // The unit setting is custom data without a container codec, so it is written on its own.
  void Settings(const BaseDocument& doc) {
    auto& self = const_cast<BaseDocument&>(doc);  // GetSettingsInstance has no const form
    out_.BeginArray();
    for (Int32 kind = 0; const BaseContainer* bc = self.GetSettingsInstance(kind); ++kind) {
      if (bc->GetCount() == 0) continue;
      out_.BeginObject();
      out_.Key("kind");
      out_.Int(kind);
      out_.Key("data");
      WriteContainer(out_, *bc);
      if (const auto* unit = static_cast<const UnitScaleData*>(bc->GetCustomDataType(DOCUMENT_DOCUNIT, CUSTOMDATATYPE_UNITSCALE))) {
        Float scale = 1.0;
        DOCUMENT_UNIT u = DOCUMENT_UNIT::CM;
        unit->GetUnitScale(scale, u);
        out_.Key("unit");
        out_.BeginObject();
        out_.Key("scale");
        WriteFloat(out_, scale);
        out_.Key("unit");
        out_.Int(static_cast<Int32>(u));
        out_.EndObject();
      }
      out_.EndObject();
    }
    out_.EndArray();
  }

  JsonWriter& out_;
  Keys keys_;
};

}  // namespace

bool SaveDocumentJson(const BaseDocument* doc, const std::string& path, std::string* error) {
  if (!doc) {
    if (error) *error = "no document";
    return false;
  }
  // Written beside the target first, so a failed save never leaves half a file.
  const std::string temp = path + ".tmp";
  std::FILE* file = std::fopen(temp.c_str(), "wb");
  const auto fail = [&](const std::string& why) {
    if (error) *error = "cannot write " + path + (why.empty() ? "" : ": " + why);
    if (file) std::fclose(file);
    std::remove(temp.c_str());
    return false;
  };
  if (!file) return fail("");
  std::string writeError;
  bool writeFailed = false, outOfMemory = false;
  try {
    JsonWriter out({}, [file](std::string_view text) { return std::fwrite(text.data(), 1, text.size(), file) == text.size(); });
    DocumentWriter(out, *doc).Document(*doc);
    out.Raw("\n");  // the text ends with a line break
    if (!out.Finish()) {
      writeFailed = true;
      writeError = out.Error();
    }
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
  }
  if (outOfMemory) {
    std::fclose(file);
    std::remove(temp.c_str());
    if (error) *error = "out of memory";
    return false;
  }
  if (writeFailed) return fail(writeError);
  const bool closed = std::fclose(file) == 0;
  file = nullptr;
  if (!closed) return fail("");
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) return fail(ec.message());
  return true;
}

}  // namespace headless
