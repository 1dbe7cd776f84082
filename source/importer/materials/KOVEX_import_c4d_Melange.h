// Material scene files written by the companion library: their folder and names, loading
// them as materials-only documents, and copies of their materials by name.
#pragma once

#include "Zenkit_Map.h"
#include "Zenkit_Vector.h"
#include "host/string.h"
#include "host/types.h"

class BaseDocument;
class BaseMaterial;
class cLoader;
class cParameters;
struct cImportRun;

// The companion library version whose material file every import asks for.
constexpr Int32 MELANGE_LIBRARY_VERSION = 22;
// Standard host folder that holds "KovexTempFolder".
constexpr Int32 MELANGE_FOLDER_KIND = 9;

struct MaterialFile {
  Int32 libraryVersion = 0;
  String versionSuffix;  // "_v" + libraryVersion
  String fileBaseName;   // without suffix
  Filename file;
  Bool created = false;
  BaseDocument* materials = nullptr;  // owned by cMelange; null when not loaded
};

class cMelange {
 public:
  cMelange(cLoader* loader, cParameters* options, cImportRun* run);
  // Frees the loaded documents and the entries.
  ~cMelange();
  cMelange(const cMelange&) = delete;
  cMelange& operator=(const cMelange&) = delete;

  // Has the companion library write each material file; true when at least one was written.
  Bool CreateMaterialFiles();
  // Loads every written file as a materials-only document; true when at least one loaded.
  Bool LoadMaterials();
  // A new copy of the first material of that name, owned by the caller; null (with a
  // warning line) when no loaded document has it.
  BaseMaterial* FindMaterial(const String& name);

  cParameters* options;  // not owned
  cImportRun* run = nullptr;  // not owned
  cLoader* loader;       // not owned
  Int32 fileCount = 0;
  ZenkitVector<MaterialFile> files;

 private:
  void FreeDocuments();

  // Name -> first material of that name over the loaded documents in file order, so that a
  // lookup does not walk every material.
  ZenkitMap<String, BaseMaterial*> materialIndex;
  // False when a name could not be indexed: only then does a miss search the documents.
  Bool indexComplete = true;
};
