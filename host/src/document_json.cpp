// Saving a document as JSON. Additions to the layout are optional keys, so older files load:
// per object "editorMode", "renderMode", flat "points" (x y z ...) and "polygons" (a b c d ...);
// per tag "uvw" (12 numbers per polygon) and "brokenEdges" (point pairs); per element "bits";
// per document "settings" (containers by kind, the unit scale under "unit").
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unordered_map>

#include "host/material.h"
#include "host/open.h"
#include "host/polygon.h"
#include "json_values.h"
#include "state.h"

namespace headless {
namespace {

// Non-finite numbers are written as strings, as container values are ("nan", "inf", "-inf").
Json NumberJson(Float f) {
  if (std::isfinite(f)) return f;
  return std::isnan(f) ? "nan" : f > 0 ? "inf" : "-inf";
}

Json VectorJson(const Vector& v) { return Json::array({NumberJson(v.x), NumberJson(v.y), NumberJson(v.z)}); }

void AppendVector(Json& flat, const Vector& v) {
  flat.push_back(NumberJson(v.x));
  flat.push_back(NumberJson(v.y));
  flat.push_back(NumberJson(v.z));
}

// Links do not persist as ids: every element gets a key in the file, and links between
// elements of the file are written as [entry id, key] pairs in "links".
using Keys = std::unordered_map<const BaseList2D*, Int64>;

void AssignKeys(const GeListNode* node, Keys& keys) {
  for (; node; node = node->GetNext()) {
    const auto* element = dynamic_cast<const BaseList2D*>(node);
    if (!element) continue;
    keys.emplace(element, static_cast<Int64>(keys.size()) + 1);
    for (Int32 slot = 0; slot < static_cast<Int32>(LISTSLOT::COUNT); ++slot)
      if (const GeListHead* head = headless::FilledBranchHead(*element, static_cast<LISTSLOT>(slot)))
        AssignKeys(head->GetFirst(), keys);
    AssignKeys(node->GetDown(), keys);
  }
}

const Keys* currentKeys = nullptr;  // set while SaveDocumentJson writes

Json ElementJson(const BaseList2D& element) {
  Json j;
  j["type"] = element.GetType();
  j["name"] = element.GetName().ToUtf8();
  j["data"] = ContainerToJson(*element.GetDataInstance());
  if (element.GetAllBits() != 0) j["bits"] = element.GetAllBits();
  if (!currentKeys) return j;
  if (const auto key = currentKeys->find(&element); key != currentKeys->end()) j["key"] = key->second;
  Json links = Json::array();
  const BaseContainer& bc = *element.GetDataInstance();
  for (Int index = 0; const GeData* value = bc.GetIndexData(index); ++index) {
    const BaseList2D* link = value->GetLink();
    const auto target = currentKeys->find(link);
    if (link && target != currentKeys->end()) links.push_back(Json::array({bc.GetIndexId(index), target->second}));
  }
  if (!links.empty()) j["links"] = std::move(links);
  const LayerObject* layer = element.GetLayerObject();
  if (const auto target = currentKeys->find(layer); layer && target != currentKeys->end()) j["layer"] = target->second;
  return j;
}

Json ShadersJson(const BaseShader* shader) {
  Json list = Json::array();
  for (; shader; shader = shader->GetNext()) {
    Json j = ElementJson(*shader);
    j["shaders"] = ShadersJson(shader->GetFirstShader());
    list.push_back(std::move(j));
  }
  return list;
}

Json MaterialsJson(const BaseMaterial* mat) {
  Json list = Json::array();
  for (; mat; mat = mat->GetNext()) {
    Json j = ElementJson(*mat);
    Json channels = Json::array();
    for (const auto& [id, channel] : mat->GetChannels())
      channels.push_back(Json{{"id", id}, {"data", ContainerToJson(channel->GetData())}});
    j["channels"] = std::move(channels);
    j["shaders"] = ShadersJson(mat->GetFirstShader());
    list.push_back(std::move(j));
  }
  return list;
}

Json LayersJson(const GeListHead* head) {
  Json list = Json::array();
  for (const GeListNode* node = head->GetFirst(); node; node = node->GetNext())
    if (const auto* layer = dynamic_cast<const BaseList2D*>(node)) list.push_back(ElementJson(*layer));
  return list;
}

Json ObjectsJson(const BaseObject* op) {
  Json list = Json::array();
  for (; op; op = op->GetNext()) {
    Json j = ElementJson(*op);
    j["position"] = VectorJson(op->GetRelPos());
    j["rotation"] = VectorJson(op->GetRelRot());
    j["scale"] = VectorJson(op->GetRelScale());
    j["editorMode"] = static_cast<Int32>(op->GetEditorMode());
    j["renderMode"] = static_cast<Int32>(op->GetRenderMode());
    // Geometry as flat number arrays (x y z per point, a b c d per polygon): large objects
    // stay compact and read back in one pass.
    if (const auto* poly = dynamic_cast<const PolygonObject*>(op)) {
      j["pointCount"] = poly->GetPointCount();
      j["polygonCount"] = poly->GetPolygonCount();
      Json points = Json::array(), polygons = Json::array();
      for (Int32 i = 0; i < poly->GetPointCount(); ++i) AppendVector(points, poly->GetPointR()[i]);
      for (Int32 i = 0; i < poly->GetPolygonCount(); ++i) {
        const CPolygon& p = poly->GetPolygonR()[i];
        for (const Int32 corner : {p.a, p.b, p.c, p.d}) polygons.push_back(corner);
      }
      j["points"] = std::move(points);
      j["polygons"] = std::move(polygons);
    }
    Json tags = Json::array();
    for (const BaseTag* tag = op->GetFirstTag(); tag; tag = tag->GetNext()) {
      Json t = ElementJson(*tag);
      if (const auto* uvw = dynamic_cast<const UVWTag*>(tag)) {
        Json entries = Json::array();
        const auto* data = static_cast<const UVWStruct*>(uvw->GetDataAddressR());
        for (Int32 i = 0; i < uvw->GetDataCount(); ++i)
          for (const Vector& corner : {data[i].a, data[i].b, data[i].c, data[i].d}) AppendVector(entries, corner);
        t["uvw"] = std::move(entries);
      } else if (const auto* phong = dynamic_cast<const PhongTag*>(tag)) {
        Json edges = Json::array();
        for (const auto& [from, to] : phong->GetBrokenEdges()) {
          edges.push_back(from);
          edges.push_back(to);
        }
        t["brokenEdges"] = std::move(edges);
      }
      tags.push_back(std::move(t));
    }
    j["tags"] = std::move(tags);
    j["children"] = ObjectsJson(op->GetDown());
    list.push_back(std::move(j));
  }
  return list;
}

// The unit setting is custom data without a container codec, so it is written on its own.
Json SettingsJson(const BaseDocument& doc) {
  auto& self = const_cast<BaseDocument&>(doc);  // GetSettingsInstance has no const form
  Json list = Json::array();
  for (Int32 kind = 0; const BaseContainer* bc = self.GetSettingsInstance(kind); ++kind) {
    if (bc->GetCount() == 0) continue;
    Json s{{"kind", kind}, {"data", ContainerToJson(*bc)}};
    if (const auto* unit = static_cast<const UnitScaleData*>(bc->GetCustomDataType(DOCUMENT_DOCUNIT, CUSTOMDATATYPE_UNITSCALE))) {
      Float scale = 1.0;
      DOCUMENT_UNIT u = DOCUMENT_UNIT::CM;
      unit->GetUnitScale(scale, u);
      s["unit"] = Json{{"scale", NumberJson(scale)}, {"unit", static_cast<Int32>(u)}};
    }
    list.push_back(std::move(s));
  }
  return list;
}

}  // namespace

bool SaveDocumentJson(const BaseDocument* doc, const std::string& path, std::string* error) {
  if (!doc) {
    if (error) *error = "no document";
    return false;
  }
  Json j;
  j["format"] = "headless-host document";
  j["version"] = 1;
  j["name"] = doc->GetDocumentName().ToUtf8();
  j["path"] = doc->GetDocumentPath().ToUtf8();
  Keys keys;
  AssignKeys(doc->GetLayerObjectRoot()->GetFirst(), keys);
  AssignKeys(doc->GetFirstMaterial(), keys);
  AssignKeys(doc->GetFirstObject(), keys);
  currentKeys = &keys;
  j["objects"] = ObjectsJson(doc->GetFirstObject());
  j["materials"] = MaterialsJson(doc->GetFirstMaterial());
  j["layers"] = LayersJson(doc->GetLayerObjectRoot());
  currentKeys = nullptr;
  j["settings"] = SettingsJson(*doc);
  // Written beside the target first, so a failed save never leaves half a file.
  const std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << j.dump(1) << '\n';
    if (!out.flush()) {
      if (error) *error = "cannot write " + path;
      std::remove(temp.c_str());
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    if (error) *error = "cannot write " + path + ": " + ec.message();
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace headless
