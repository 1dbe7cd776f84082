// Materials, channels, shaders, layers and texture tags; the scene's links to them.
#include "host/material.h"

#include <unordered_map>

#include "host/memory.h"

namespace {

// Link ids of the original's elements mapped to their copies, walking both trees alike.
void MapCopies(const BaseList2D& from, BaseList2D& to, std::unordered_map<UInt64, BaseList2D*>& map) {
  // The original's link id maps to its copy. An element made outside the current host, or with no
  // host, yields id 0, and GetClone erases that entry afterwards.
  map[HostLinkIdOf(&from)] = &to;
  const BaseShader* a = from.GetFirstShader();
  BaseShader* b = to.GetFirstShader();
  // Shaders are paired by position at each level. If the two lists differ in length, the walk
  // stops at the shorter one and the extra shaders stay unmapped.
  for (; a && b; a = a->GetNext(), b = b->GetNext()) MapCopies(*a, *b, map);
}

void Relink(BaseContainer& bc, const std::unordered_map<UInt64, BaseList2D*>& map) {
  // Walks indexed entries until GetIndexData answers null. An entry whose link id is a mapped
  // original is repointed at its copy; otherwise a nested container is searched recursively.
  for (Int index = 0; GeData* value = bc.GetIndexData(index); ++index) {
    // An id of 0 never relinks, so entries without a link fall through to the container check.
    if (const auto it = map.find(value->GetLinkId()); value->GetLinkId() != 0 && it != map.end())
      value->SetBaseList2D(it->second);
    else if (BaseContainer* sub = value->GetContainer())
      Relink(*sub, map);
  }
}

void RelinkTree(BaseList2D& element, const std::unordered_map<UInt64, BaseList2D*>& map) {
  // The element's own parameters are relinked first, then each shader's and their shaders' in
  // turn. A link anywhere in the copied tree to an original shader is thus moved to its copy.
  Relink(*element.GetDataInstance(), map);
  for (BaseShader* s = element.GetFirstShader(); s; s = s->GetNext()) RelinkTree(*s, map);
}

}  // namespace

// ---- BaseList2D: shaders and layer link ------------------------------------------------

void BaseList2D::InsertShader(BaseShader* shader, BaseShader* pred) {
  if (!shader || shader == pred) return;
  // pred is used only when it sits at the top level of this element's own shader list. A null,
  // foreign or nested pred puts the shader first in the list instead.
  if (pred && shaders_ && pred->GetListHead() == shaders_.get() && !pred->GetUp()) {
    shader->InsertAfter(pred);
    return;
  }
  // GetBranchHead makes the list on demand. If that allocation fails, the shader is left where it
  // was.
  if (GeListHead* head = GetBranchHead(LISTSLOT::SHADERS)) shader->InsertUnder(head);
}

BaseShader* BaseList2D::GetFirstShader() const {
  return shaders_ ? static_cast<BaseShader*>(shaders_->GetFirst()) : nullptr;
}

Bool BaseList2D::SetLayerObject(LayerObject* layer) {
  // Stores an id, not a pointer: a layer freed later resolves to null through the live-element
  // index. A null layer, or one made outside this host, stores 0.
  layer_ = HostLinkIdOf(layer);
  return true;
}

// The id is looked up in the current host's live elements. The cast answers null when the id now
// names nothing or something that is not a layer.
LayerObject* BaseList2D::GetLayerObject() const { return dynamic_cast<LayerObject*>(HostResolveLink(layer_)); }

// ---- BaseDocument: materials -----------------------------------------------------------

void BaseDocument::InsertMaterial(BaseMaterial* mat, BaseMaterial* pred) {
  if (!mat || mat == pred) return;
  // A pred from another list, or none, puts mat at the front of the document's materials.
  if (pred && pred->GetListHead() == &materials_)
    mat->InsertAfter(pred);
  else
    mat->InsertUnder(&materials_);
}

BaseMaterial* BaseDocument::GetFirstMaterial() const { return static_cast<BaseMaterial*>(materials_.GetFirst()); }

BaseMaterial* BaseDocument::SearchMaterial(const String& name) const {
  // Linear search by exact name; the first match in list order wins.
  for (BaseMaterial* mat = GetFirstMaterial(); mat; mat = mat->GetNext())
    if (mat->GetName() == name) return mat;
  return nullptr;
}

// ---- BaseShader ------------------------------------------------------------------------

BaseShader::BaseShader(Int32 type) : BaseList2D(type) {}
BaseShader* BaseShader::Alloc(Int32 type) { return HostNew<BaseShader>(type); }
void BaseShader::Free(BaseShader*& shader) { HostDelete(shader); }
// NewOfSameKind lets the generic CloneElement build a copy of the right class.
BaseList2D* BaseShader::NewOfSameKind() const { return BaseShader::Alloc(GetType()); }

// ---- BaseMaterial ----------------------------------------------------------------------

BaseMaterial::BaseMaterial(Int32 type) : BaseList2D(type) {
  // Every material is named "Mat", but only the standard type gets the built-in channels.
  SetName(String("Mat"));
  if (type != Mmaterial) return;
  // One channel per id in the inclusive range CHANNEL_COLOR to CHANNEL_DIFFUSION, keyed by that
  // id.
  for (Int32 id = CHANNEL_COLOR; id <= CHANNEL_DIFFUSION; ++id) channels_[id] = std::make_unique<BaseChannel>(id);
}

BaseMaterial* BaseMaterial::Alloc(Int32 type) { return HostNew<BaseMaterial>(type); }
void BaseMaterial::Free(BaseMaterial*& mat) { HostDelete(mat); }

BaseChannel* BaseMaterial::GetChannel(Int32 id) const {
  const auto it = channels_.find(id);
  return it == channels_.end() ? nullptr : it->second.get();
}

BaseList2D* BaseMaterial::NewOfSameKind() const { return BaseMaterial::Alloc(GetType()); }

void BaseMaterial::CopyOwnStateTo(BaseList2D& dst) const {
  BaseList2D::CopyOwnStateTo(dst);
  auto* mat = dynamic_cast<BaseMaterial*>(&dst);
  if (!mat) return;
  // Channel data goes only into channels the destination already has; channels missing there are
  // skipped.
  for (const auto& [id, channel] : channels_)
    if (BaseChannel* to = mat->GetChannel(id)) to->SetData(channel->GetData());
  mat->updates_ = updates_;
}

C4DAtom* BaseMaterial::GetClone(COPYFLAGS flags) const {
  HostOwned<BaseList2D> copy(CloneElement(flags));  // until its links are set
  auto* mat = dynamic_cast<BaseMaterial*>(copy.get());
  // A clone that is not a material, or null, is returned as is, with no relinking.
  if (!mat) return copy.release();
  // Links into the original's own shaders must not keep pointing at the original.
  std::unordered_map<UInt64, BaseList2D*> map;
  // Maps this material and each of its own shaders to their copies by walking both trees in step.
  MapCopies(*this, *mat, map);
  // Drops the entry for elements without a host id, so values with id 0 are never replaced.
  map.erase(0);
  RelinkTree(*mat, map);
  // Channel data is relinked on a local copy and written back through SetData.
  for (auto& [id, channel] : mat->channels_) {
    BaseContainer bc = channel->GetData();
    Relink(bc, map);
    channel->SetData(bc);
  }
  // Ownership passes to the caller.
  copy.release();
  return mat;
}

// ---- LayerObject -----------------------------------------------------------------------

LayerObject::LayerObject() : BaseList2D(Olayer) { SetName(String("Layer")); }
LayerObject* LayerObject::Alloc() { return HostNew<LayerObject>(); }
void LayerObject::Free(LayerObject*& layer) { HostDelete(layer); }
BaseList2D* LayerObject::NewOfSameKind() const { return LayerObject::Alloc(); }

// ---- TextureTag ------------------------------------------------------------------------

TextureTag::TextureTag() : BaseTag(Ttexture) {}
TextureTag* TextureTag::Alloc() { return HostNew<TextureTag>(); }
BaseList2D* TextureTag::NewOfSameKind() const { return TextureTag::Alloc(); }

void TextureTag::SetMaterial(BaseMaterial* mat) { GetDataInstance()->SetLink(TEXTURETAG_MATERIAL, mat); }
BaseMaterial* TextureTag::GetMaterial() const {
  // Answers null when the link is unset or names something that is not a material.
  return dynamic_cast<BaseMaterial*>(GetDataInstance()->GetLink(TEXTURETAG_MATERIAL));
}
Vector TextureTag::GetPos() const { return GetDataInstance()->GetVector(TEXTURETAG_POSITION); }
void TextureTag::SetPos(const Vector& p) { GetDataInstance()->SetVector(TEXTURETAG_POSITION, p); }
// An unset size reads as (1, 1, 1), while position and rotation have no default argument.
Vector TextureTag::GetScale() const { return GetDataInstance()->GetVector(TEXTURETAG_SIZE, Vector(1.0, 1.0, 1.0)); }
void TextureTag::SetScale(const Vector& s) { GetDataInstance()->SetVector(TEXTURETAG_SIZE, s); }
Vector TextureTag::GetRot() const { return GetDataInstance()->GetVector(TEXTURETAG_ROTATION); }
void TextureTag::SetRot(const Vector& hpb) { GetDataInstance()->SetVector(TEXTURETAG_ROTATION, hpb); }
