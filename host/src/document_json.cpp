// Saving a document as JSON.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "host/open.h"
#include "json_values.h"

namespace headless {
namespace {

Json VectorJson(const Vector& v) { return Json::array({v.x, v.y, v.z}); }

Json ElementJson(const BaseList2D& element) {
  Json j;
  j["type"] = element.GetType();
  j["name"] = element.GetName().ToUtf8();
  j["data"] = ContainerToJson(*element.GetDataInstance());
  return j;
}

Json ObjectsJson(const BaseObject* op) {
  Json list = Json::array();
  for (; op; op = op->GetNext()) {
    Json j = ElementJson(*op);
    j["position"] = VectorJson(op->GetRelPos());
    j["rotation"] = VectorJson(op->GetRelRot());
    j["scale"] = VectorJson(op->GetRelScale());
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
  j["objects"] = ObjectsJson(doc->GetFirstObject());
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
