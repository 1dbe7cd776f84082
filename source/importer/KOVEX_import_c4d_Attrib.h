// The service every scene builder shares for the per-object chores: nulls and objects by name
// (reusing those of an earlier import when updating), update locks, layers, the texture folder
// and material engine of one import, embedded textures, materials of the three engines,
// texture tags and the marker tags.
#pragma once
#include "Zenkit_Map.h"
#include "host/scene.h"
#include "host/string.h"
#include "host/types.h"

class BaseMaterial;
class cLoader;
class cMelange;
class cParameters;

// Material engines of one import.
constexpr Int32 MATERIAL_ENGINE_PLAIN = 1;     // a colour only
constexpr Int32 MATERIAL_ENGINE_INTERNAL = 2;  // from the internal shader records
constexpr Int32 MATERIAL_ENGINE_C4D = 3;       // from the companion library's material files

// Host ids of the material pieces this unit writes.
constexpr Int32 ID_TAG_GRASS = 1028463;  // a tag plug-in of another module; used when present

// The null children of one parent by name, so that finding a null among many children costs
// one hash lookup. Keeps the first null of each name in child order; the parent's first and
// last child of the last update show what was inserted at either end since (new nulls come in
// first). Everything is held by weak link ids, so a freed object is simply looked up again.
struct ChildNullIndex {
  UInt64 parent = 0;
  UInt64 first = 0;
  UInt64 last = 0;
  ZenkitMap<String, UInt64> names;
};

struct ChildNullIndexTraits {
  static void ConstructEmpty(ChildNullIndex* at) { ::new (static_cast<void*>(at)) ChildNullIndex(); }
  static void ConstructCopy(ChildNullIndex* at, const ChildNullIndex& from) {
    ConstructEmpty(at);
    at->parent = from.parent;
    at->first = from.first;
    at->last = from.last;
    at->names.Assign(from.names);
  }
  static void Destroy(ChildNullIndex* index) { index->~ChildNullIndex(); }
};

class cAttrib {
 public:
  // Keeps the two pointers (so it always sees their current values).
  cAttrib(cLoader* loader, cParameters* options);
  ~cAttrib();
  cAttrib(const cAttrib&) = delete;
  cAttrib& operator=(const cAttrib&) = delete;

  // Nulls and objects by name. A new one becomes the parent's first child (top level without
  // a parent). Null when it cannot be made, or when its NewNull tag cannot be made (the
  // object then stays in the document).
  BaseObject* FindOrCreateNull(const String& name, BaseObject* parent);
  BaseObject* ReuseOrCreateNull(const String& name, BaseObject* parent);
  BaseObject* FindOrCreateObject(const String& name, BaseObject* parent, Int32 type, Bool markNew);
  BaseObject* FindOrCreateNullAt(const String& name, BaseObject* parent, const Vector& position);
  // The first direct child of parent that is a null of that name.
  BaseObject* FindChildNull(BaseObject* parent, const String& name) const;

  // Update locks.
  Bool IsUpdateLocked(BaseObject* op) const;
  Bool HasNoUpdateTag(BaseObject* op) const;

  // Layers; the caller has checked the name is not empty.
  Int32 AssignLayer(BaseObject* op, String name);

  // Materials; called only when the options' createMaterials is on.
  Int32 AssignMaterial(BaseObject* op, Int32 shaderIndex);

  // Once per import, after the options dialog and before the hierarchy: texture folder and
  // material engine. Always 0.
  Int32 SetupTexturePath();
  // Writes the embedded texture of that name into the texture folder (an existing file is
  // kept); `file` receives the name it has there. False when there is no such texture or it
  // cannot be written.
  Bool ExtractEmbeddedTexture(const String& name, Filename& file);

  // Marker tags and visibility.
  Int32 AddSortTag(BaseObject* op, Bool value);
  Int32 AddNoUpdateTag(BaseObject* op);
  // A target tag on op aimed at target (cameras and lights); 10024 when it cannot be made.
  Int32 AddTargetTag(BaseObject* op, BaseObject* target);
  void HideObject(BaseObject* op, Bool editor, Bool render);

  Int32 MaterialEngine() const { return materialEngine; }
  const Filename& TextureBase() const { return textureBase; }
  Bool DocumentHasPath() const { return documentHasPath; }
  Bool GrassTagAvailable() const { return grassTagAvailable; }

  // Internal steps, public for the tests.
  BaseMaterial* GetShaderMaterial(Int32 shaderIndex);
  Bool ReadC4dShaderKeys(Int32 shaderIndex);
  Int32 CreateTextureTag(BaseObject* op, Int32 shaderIndex, BaseMaterial* material);
  Bool SetupTextureChannels(BaseMaterial* material, Int32 shaderIndex);
  Bool SetupSurfaceChannels(BaseMaterial* material, Int32 shaderIndex);
  Bool EnsureTextureFolder();

 private:
  BaseDocument* Document() const;
  // Allocates, names and inserts an object as the parent's first child.
  BaseObject* CreateObject(const String& name, BaseObject* parent, Int32 type) const;
  // Inserts a material first in the document's list, with EventAdd.
  void InsertMaterial(BaseMaterial* material) const;
  // Update (true, true), message 5 and the undo step when undo is on.
  void FinishMaterial(BaseMaterial* material) const;
  // Inserts the tag right after the object's first tag (first when it has none).
  static void InsertAfterFirstTag(BaseObject* op, BaseTag* tag);
  // The material found or made for that shader earlier in this import, while it is still in
  // the document under the shader's name; else the document's first material of that name.
  BaseMaterial* FindShaderMaterial(Int32 shaderIndex, const String& name);
  void RememberShaderMaterial(Int32 shaderIndex, BaseMaterial* material);
  // The top-level layer of that name, from the cache or one walk of the layer list.
  LayerObject* FindLayer(GeListHead* root, const String& name);
  // The parent's index brought up to date with what changed at either end of its children;
  // null when it cannot be kept (no link id, no memory).
  ChildNullIndex* UpdatedChildNullIndex(BaseObject* parent) const;

  cMelange* melange = nullptr;
  cLoader* loader = nullptr;
  cParameters* options = nullptr;
  Int32 materialEngine = MATERIAL_ENGINE_PLAIN;
  Filename textureBase;
  Bool documentHasPath = false;
  Bool textureFolderChecked = false;
  Bool textureFolderReady = false;
  Bool grassTagAvailable = false;

  // Name lookups that would otherwise walk every material or layer per object. Both hold
  // weak link ids, so an element freed meanwhile is simply looked up again.
  UInt64* shaderMaterialLinks = nullptr;  // per shader record; allocated on first use
  ZenkitMap<String, UInt64> layerLinks;
  // Per parent, keyed by the low half of its link id (the whole id is checked).
  mutable ZenkitMap<UInt32, ChildNullIndex, ChildNullIndexTraits> childNulls;
};
