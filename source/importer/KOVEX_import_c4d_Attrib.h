// The service every scene builder shares for the per-object chores: nulls and objects by name
// (reusing those of an earlier import when updating), update locks, layers, the texture folder
// and material engine of one import, embedded textures, materials of the three engines,
// texture tags and the marker tags.
#pragma once
#include "KOVEX_import_c4d_Allowance.h"
#include "KOVEX_import_c4d_ChildIndex.h"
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

class cAttrib {
 public:
  // Keeps the two pointers (so it always sees their current values).
  cAttrib(cLoader* loader, cParameters* options);
  ~cAttrib();
  cAttrib(const cAttrib&) = delete;
  cAttrib& operator=(const cAttrib&) = delete;

  // Nulls and objects by name. A new one carries the import mark and becomes the parent's
  // first child (top level without a parent). Null when it cannot be made, or when its NewNull
  // tag cannot be made (the object then stays in the document).
  BaseObject* FindOrCreateNull(const String& name, BaseObject* parent);
  BaseObject* ReuseOrCreateNull(const String& name, BaseObject* parent);
  BaseObject* FindOrCreateObject(const String& name, BaseObject* parent, Int32 type, Bool markNew);
  BaseObject* FindOrCreateNullAt(const String& name, BaseObject* parent, const Vector& position);
  // The first direct child of parent that is a null of that name.
  BaseObject* FindChildNull(BaseObject* parent, const String& name) const;
  // Update mode: the next object of that type and name under parent that the earlier import
  // made, in file order (from the last with fromBack, for builders that walk their records
  // from the last), each handed out once; null when none is left or when not updating.
  // Objects the update builds are matched this way so that same-named siblings keep their own
  // element, and a locked one is found instead of built twice.
  BaseObject* ClaimEarlierObject(const String& name, BaseObject* parent, Int32 type, Bool fromBack,
                                 cChildIndex::Accept accept = nullptr);
  // Update mode, before any lookup: whether the target's objects carry the import mark. With
  // marks, the lookups above find and reuse only marked objects, so an object the user made is
  // never filled, reused or matched. Without (a document imported before the mark), every
  // object counts as the import's, as then, and each one found for reuse gets the mark.
  void UseImportMarks(Bool marked);
  // Inserts a new object of the hierarchy under parent: right after the last sibling of its
  // name and type, so that same-named siblings stand in file order, else first; with EventAdd.
  void InsertInNameOrder(BaseObject* op, BaseObject* parent);
  // Inserts a new object of a builder that walks its records from the last: first under
  // parent, or, in an update, right after a locked object of its name that stands for an
  // earlier record (see NoteLockedPlaces); with EventAdd.
  void InsertFromTheBack(BaseObject* op, BaseObject* parent);
  // Update, before the clean-up removes the earlier import's lights, cameras and instances:
  // notes where each locked one below start stands among those of its name and type, so that
  // it is claimed by the record it was made for, not by the last record of its name.
  void NoteLockedPlaces(BaseObject* start);
  // The name of the target null of a camera or light of that name.
  String TargetName(const String& name) const;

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
  // An object found for reuse, marked as the import's when the target has no marks yet.
  BaseObject* Adopted(BaseObject* op) const;
  // Allocates, names and inserts an object: in name order, or as the parent's first child.
  BaseObject* CreateObject(const String& name, BaseObject* parent, Int32 type, Bool inNameOrder);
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

  cMelange* melange = nullptr;
  cLoader* loader = nullptr;
  cParameters* options = nullptr;
  Int32 materialEngine = MATERIAL_ENGINE_PLAIN;
  Filename textureBase;
  Bool documentHasPath = false;
  Bool textureFolderChecked = false;
  Bool textureFolderReady = false;
  Bool grassTagAvailable = false;
  Bool onlyMarked = false;  // see UseImportMarks

  // Name lookups that would otherwise walk every material or layer per object. Both hold
  // weak link ids, so an element freed meanwhile is simply looked up again.
  cHeldBlock<UInt64> shaderMaterialLinks;  // per shader record; allocated on first use
  ZenkitMap<String, UInt64> layerLinks;
  // Every by-name lookup of children goes through it.
  mutable cChildIndex children;
};
