// The service every scene builder shares for the per-object chores: nulls and objects by name
// (reusing those of an earlier import when updating), update locks, layers, the texture folder
// and material engine of one import, embedded textures, materials of the three engines,
// texture tags and the marker tags.
#pragma once
#include "KOVEX_import_c4d_Allowance.h"
#include "KOVEX_import_c4d_ChildIndex.h"
#include "Zenkit_Map.h"
#include "host/memory.h"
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

class cAttrib {
 public:
  // Keeps the two pointers (so it always sees their current values).
  cAttrib(cLoader* loader, cParameters* options);
  ~cAttrib();
  cAttrib(const cAttrib&) = delete;
  cAttrib& operator=(const cAttrib&) = delete;

  // Nulls and objects by name. Null when one cannot be made, or when its NewNull tag cannot be
  // made (the object then stays in the tree).
  // A new null under parent right after the last sibling of its name, so that same-named
  // siblings stand in file order; the instance pass shares one null per name instead.
  BaseObject* FindOrCreateNull(const String& name, BaseObject* parent);
  // The null of that name under parent (one per name), made as the parent's first child.
  BaseObject* ReuseOrCreateNull(const String& name, BaseObject* parent);
  // A new object of that type as the parent's first child: the builders that walk their
  // records from the last keep the file's order so. markNew: with a NewNull tag.
  BaseObject* CreateFirst(const String& name, BaseObject* parent, Int32 type, Bool markNew);
  // A new null first under parent at that file position (moved to the origin when asked).
  BaseObject* CreateNullAt(const String& name, BaseObject* parent, const Vector& position);
  // The first direct child of parent that is a null of that name.
  BaseObject* FindChildNull(BaseObject* parent, const String& name) const;
  // Inserts a new object of the hierarchy under parent: right after the last sibling of its
  // name and type, so that same-named siblings stand in file order, else first; with EventAdd.
  void InsertInNameOrder(BaseObject* op, BaseObject* parent);
  // Inserts a new object as the first child of parent; with EventAdd.
  void InsertFirst(BaseObject* op, BaseObject* parent);
  // The name of the target null of a camera or light of that name.
  String TargetName(const String& name) const;

  // The materials and layers this import added to the document. An update that does not
  // succeed takes them out again; one that does records their undo steps with the merge.
  void RemoveMadeElements();
  void RecordUndoForMadeElements();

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
  // Allocates, names and inserts an object: in name order, or as the parent's first child.
  BaseObject* CreateObject(const String& name, BaseObject* parent, Int32 type, Bool inNameOrder);
  // Inserts a material first in the document's list, with EventAdd.
  void InsertMaterial(BaseMaterial* material);
  // Update (true, true) and message 5.
  void FinishMaterial(BaseMaterial* material) const;
  // Notes a material or layer just added to the document (with its undo step when the
  // builders record theirs).
  void NoteMade(BaseList2D* element);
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
  maxon::BaseArray<UInt64> made;  // link ids of the materials and layers added

  // Name lookups that would otherwise walk every material or layer per object. Both hold
  // weak link ids, so an element freed meanwhile is simply looked up again.
  cHeldBlock<UInt64> shaderMaterialLinks;  // per shader record; allocated on first use
  ZenkitMap<String, UInt64> layerLinks;
  // Every by-name lookup of children goes through it.
  mutable cChildIndex children;
};
