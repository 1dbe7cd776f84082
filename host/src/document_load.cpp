// Loading a document from the host's JSON format (see document_json.cpp for the writer).
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "host/material.h"
#include "host/open.h"
#include "json_values.h"

namespace {

using headless::Json;

class Reader {
 public:
  explicit Reader(BaseDocument& doc) : doc_(doc) {}

  void Materials(const Json& list) {
    BaseMaterial* pred = nullptr;
    for (const Json& j : list.get_ref<const Json::array_t&>()) {
      BaseMaterial* mat = BaseMaterial::Alloc(j.at("type").get<Int32>());
      if (!mat) throw std::runtime_error("out of memory");
      doc_.InsertMaterial(mat, pred);
      pred = mat;
      Element(j, *mat);
      for (const Json& c : j.value("channels", Json::array())) {
        BaseChannel* channel = mat->GetChannel(c.at("id").get<Int32>());
        if (!channel) continue;  // a channel this material kind does not have
        channel->SetData(Container(c.at("data")));
      }
      Shaders(j.value("shaders", Json::array()), *mat);
    }
  }

  void Layers(const Json& list) {
    for (const Json& j : list.get_ref<const Json::array_t&>()) {
      LayerObject* layer = LayerObject::Alloc();
      if (!layer) throw std::runtime_error("out of memory");
      doc_.GetLayerObjectRoot()->InsertLast(layer);
      Element(j, *layer);
    }
  }

  void Objects(const Json& list, BaseObject* parent) {
    BaseObject* pred = nullptr;
    for (const Json& j : list.get_ref<const Json::array_t&>()) {
      BaseObject* op = BaseObject::Alloc(j.at("type").get<Int32>());
      if (!op) throw std::runtime_error("out of memory");
      doc_.InsertObject(op, parent, pred);
      pred = op;
      Element(j, *op);
      if (j.contains("position")) op->SetRelPos(VectorOf(j["position"]));
      if (j.contains("rotation")) op->SetRelRot(VectorOf(j["rotation"]));
      if (j.contains("scale")) op->SetRelScale(VectorOf(j["scale"]));
      BaseTag* tagPred = nullptr;
      for (const Json& t : j.value("tags", Json::array())) {
        BaseTag* tag = BaseTag::Alloc(t.at("type").get<Int32>());
        if (!tag) continue;  // a module tag whose plug-in refuses it here
        op->InsertTag(tag, tagPred);
        tagPred = tag;
        Element(t, *tag);
      }
      Objects(j.value("children", Json::array()), op);
    }
  }

  // Links can only be set once every element of the file exists.
  void ResolveLinks() {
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
  struct Pending {
    BaseList2D* element;
    Int32 entryId;
    Int64 key;
    bool layer;
  };

  static Vector VectorOf(const Json& j) {
    return Vector(j.at(0).get<Float>(), j.at(1).get<Float>(), j.at(2).get<Float>());
  }

  static BaseContainer Container(const Json& j) {
    BaseContainer bc;
    std::string error;
    if (!headless::ContainerFromJson(j, bc, &error)) throw std::runtime_error(error);
    return bc;
  }

  void Element(const Json& j, BaseList2D& element) {
    element.SetName(String(j.at("name").get<std::string>()));
    if (j.contains("data")) element.SetData(Container(j["data"]));
    if (j.contains("key")) byKey_[j["key"].get<Int64>()] = &element;
    for (const Json& link : j.value("links", Json::array()))
      pending_.push_back({&element, link.at(0).get<Int32>(), link.at(1).get<Int64>(), false});
    if (j.contains("layer")) pending_.push_back({&element, 0, j["layer"].get<Int64>(), true});
  }

  void Shaders(const Json& list, BaseList2D& owner) {
    BaseShader* pred = nullptr;
    for (const Json& j : list.get_ref<const Json::array_t&>()) {
      BaseShader* shader = BaseShader::Alloc(j.at("type").get<Int32>());
      if (!shader) throw std::runtime_error("out of memory");
      owner.InsertShader(shader, pred);
      pred = shader;
      Element(j, *shader);
      Shaders(j.value("shaders", Json::array()), *shader);
    }
  }

  BaseDocument& doc_;
  std::unordered_map<Int64, BaseList2D*> byKey_;
  std::vector<Pending> pending_;
};

BaseDocument* Fail(const std::string& path, const std::string& why, String* error) {
  if (error) *error = String(path + ": " + why);
  return nullptr;
}

}  // namespace

BaseDocument* LoadDocument(const Filename& name, SCENEFILTER flags, BaseThread* thread, String* error) {
  const std::string path = name.ToUtf8();
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(path, "cannot open the file", error);
  std::stringstream text;
  text << in.rdbuf();
  const Json j = Json::parse(text.str(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) return Fail(path, "not a JSON document", error);

  BaseDocument* doc = BaseDocument::Alloc();
  if (!doc) return Fail(path, "out of memory", error);
  try {
    Reader reader(*doc);
    const bool objects = (flags & SCENEFILTER::OBJECTS) != SCENEFILTER::NONE;
    if ((flags & SCENEFILTER::MATERIALS) != SCENEFILTER::NONE) reader.Materials(j.value("materials", Json::array()));
    if (objects) {
      reader.Layers(j.value("layers", Json::array()));
      reader.Objects(j.value("objects", Json::array()), nullptr);
    }
    reader.ResolveLinks();
    if (objects && j.contains("name")) doc->SetDocumentName(Filename(String(j["name"].get<std::string>())));
  } catch (const std::exception& e) {
    BaseDocument::Free(doc);
    return Fail(path, std::string("malformed document: ") + e.what(), error);
  }
  doc->SetDocumentPath(name.GetDirectory());
  return doc;
}

BaseDocument* LoadDocument(const Filename& name, Int32 flags, BaseThread* thread, String* error) {
  return LoadDocument(name, static_cast<SCENEFILTER>(flags), thread, error);
}

Bool SaveDocument(const BaseDocument* doc, const Filename& name) {
  return headless::SaveDocumentJson(doc, name.ToUtf8());
}
