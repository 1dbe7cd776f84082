// Saving a document as JSON.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unordered_map>

#include "host/material.h"
#include "host/open.h"
#include "host/polygon.h"
#include "json_values.h"

namespace headless {
namespace {

Json VectorJson(const Vector& v) { return Json::array({v.x, v.y, v.z}); }

// Links do not persist as ids: every element gets a key in the file, and links between
// elements of the file are written as [entry id, key] pairs in "links".
using Keys = std::unordered_map<const BaseList2D*, Int64>;

void AssignKeys(const GeListNode* node, Keys& keys) {
  for (; node; node = node->GetNext()) {
    const auto* element = dynamic_cast<const BaseList2D*>(node);
    if (!element) continue;
    keys.emplace(element, static_cast<Int64>(keys.size()) + 1);
    for (Int32 slot = 0; slot < static_cast<Int32>(LISTSLOT::COUNT); ++slot)
      if (const GeListHead* head = element->GetBranchHead(static_cast<LISTSLOT>(slot))) AssignKeys(head->GetFirst(), keys);
    AssignKeys(node->GetDown(), keys);
  }
}

const Keys* currentKeys = nullptr;  // set while SaveDocumentJson writes

Json ElementJson(const BaseList2D& element) {
  Json j;
  j["type"] = element.GetType();
  j["name"] = element.GetName().ToUtf8();
  j["data"] = ContainerToJson(*element.GetDataInstance());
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
    if (const auto* poly = dynamic_cast<const PolygonObject*>(op)) {
      j["pointCount"] = poly->GetPointCount();
      j["polygonCount"] = poly->GetPolygonCount();
      Json points = Json::array(), polygons = Json::array();
      for (Int32 i = 0; i < poly->GetPointCount(); ++i) points.push_back(VectorJson(poly->GetPointR()[i]));
      for (Int32 i = 0; i < poly->GetPolygonCount(); ++i) {
        const CPolygon& p = poly->GetPolygonR()[i];
        polygons.push_back(Json::array({p.a, p.b, p.c, p.d}));
      }
      j["points"] = std::move(points);
      j["polygons"] = std::move(polygons);
    }
    Json tags = Json::array();
    for (const BaseTag* tag = op->GetFirstTag(); tag; tag = tag->GetNext()) tags.push_back(ElementJson(*tag));
    j["tags"] = std::move(tags);
    j["children"] = ObjectsJson(op->GetDown());
    list.push_back(std::move(j));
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
