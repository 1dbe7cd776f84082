// The materials of one import and the texture tags that put them on objects: the material
// engine the file allows, materials of the three engines (each noted as made by this import),
// the C4D shader keys and the grass tags.
#pragma once
#include "KOVEX_import_c4d_Allowance.h"
#include "host/memory.h"
#include "host/scene.h"
#include "host/string.h"
#include "host/types.h"

class BaseMaterial;
class cLoader;
class cMadeElements;
class cMelange;
class cParameters;
struct cImportRun;
class cTextureFolder;

// Material engines of one import.
constexpr Int32 MATERIAL_ENGINE_PLAIN = 1;     // a colour only
constexpr Int32 MATERIAL_ENGINE_INTERNAL = 2;  // from the internal shader records
constexpr Int32 MATERIAL_ENGINE_C4D = 3;       // from the companion library's material files

class cMaterials {
 public:
  // Keeps the four pointers (so it always sees their current values).
  cMaterials(cLoader* loader, cParameters* options, cImportRun* run, cTextureFolder* textures, cMadeElements* made);
  ~cMaterials();
  cMaterials(const cMaterials&) = delete;
  cMaterials& operator=(const cMaterials&) = delete;

  // Once per import, after the options dialog and before the hierarchy: texture folder and
  // material engine. Always 0.
  Int32 Setup();

  // The shader's material and texture tag on op; called only when the options'
  // createMaterials is on.
  Int32 AssignMaterial(BaseObject* op, Int32 shaderIndex);

  Int32 MaterialEngine() const { return materialEngine; }
  Bool GrassTagAvailable() const { return grassTagAvailable; }

  // Internal steps, public for the tests.
  BaseMaterial* GetShaderMaterial(Int32 shaderIndex);
  Bool ReadC4dShaderKeys(Int32 shaderIndex);
  Int32 CreateTextureTag(BaseObject* op, Int32 shaderIndex, BaseMaterial* material);
  Bool SetupTextureChannels(BaseMaterial* material, Int32 shaderIndex);
  Bool SetupSurfaceChannels(BaseMaterial* material, Int32 shaderIndex);

 private:
  BaseDocument* Document() const;
  // Inserts a material first in the document's list, with EventAdd, and answers it; null (the
  // material freed) when it cannot be noted for a failed update to take out again.
  BaseMaterial* InsertMaterial(HostOwned<BaseMaterial> material);
  // Update (true, true) and message 5.
  void FinishMaterial(BaseMaterial* material) const;
  // Inserts the tag right after the object's first tag (first when it has none).
  static void InsertAfterFirstTag(BaseObject* op, BaseTag* tag);
  // The material found or made for that shader earlier in this import, while it is still in
  // the document under the shader's name; else the document's first material of that name.
  BaseMaterial* FindShaderMaterial(Int32 shaderIndex, const String& name);
  void RememberShaderMaterial(Int32 shaderIndex, BaseMaterial* material);

  cMelange* melange = nullptr;
  cLoader* loader = nullptr;
  cParameters* options = nullptr;
  cImportRun* run = nullptr;  // not owned
  cTextureFolder* textures = nullptr;
  cMadeElements* made = nullptr;
  Int32 materialEngine = MATERIAL_ENGINE_PLAIN;
  Bool grassTagAvailable = false;
  // Per shader record, so that a material is not searched by name per object; allocated on
  // first use. Holds weak link ids, so a material freed meanwhile is simply looked up again.
  cHeldBlock<UInt64> shaderMaterialLinks;
};
