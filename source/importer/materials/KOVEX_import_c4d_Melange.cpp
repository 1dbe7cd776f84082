/*
 * Writes, loads and searches the material scene files that the companion library produces. The
 * constructor queues one entry for MELANGE_LIBRARY_VERSION. CreateMaterialFiles must run first: it
 * has a cDll write each entry's file and marks the entry created. LoadMaterials then loads each
 * created file as a materials-only document and builds a name index. FindMaterial answers clones
 * found through that index, and searches the documents themselves only when the index could not
 * take a name. FreeDocuments clears the index and kills the loaded documents, both before every
 * load and in the destructor.
 */
#include "KOVEX_import_c4d_Melange.h"

#include "KOVEX_import_c4d_Dll.h"
#include "KOVEX_import_c4d_ImportRun.h"
#include "KOVEX_import_c4d_Parameters.h"
#include "Zenkit_Console.h"
#include "c4d_symbols.h"
#include "host/file.h"
#include "host/material.h"
#include "host/memory.h"
#include "host/resource.h"
#include "host/scene.h"
#include "Zenkit_OutOfMemory.h"

namespace {

constexpr char kMaterialFolder[] = "KovexTempFolder";
constexpr char kFileTag[] = "_Kovex_";
constexpr char kVersionTag[] = "_v";
constexpr char kFileSuffix[] = "c4d";
constexpr Int32 kUnitScaleData = 200000275;

}  // namespace

cMelange::cMelange(cLoader* loader, cParameters* options, cImportRun* run)
    : options(options), run(run), loader(loader) {
  MaterialFile entry;
  entry.libraryVersion = MELANGE_LIBRARY_VERSION;
  files.Push(entry);
  fileCount = static_cast<Int32>(files.count);
}

cMelange::~cMelange() {
  FreeDocuments();
  fileCount = 0;
  files.Clear();
}

void cMelange::FreeDocuments() {
  materialIndex.Clear();
  // An empty index lacks no name, so it counts as complete until a load fails to insert one.
  indexComplete = true;
  for (UInt32 i = 0; i < files.count; ++i)
    if (files.items[i] && files.items[i]->materials) KillDocument(files.items[i]->materials);
}

Bool cMelange::CreateMaterialFiles() {
  // An existing folder is reused; a missing one is created, and when neither works no file is
  // written.
  const Filename folder = GeGetC4DPath(MELANGE_FOLDER_KIND) + kMaterialFolder;
  if (!GeFExist(folder, true) && !GeFCreateDir(folder)) return false;

  BaseDocument* document = run ? run->targetDocument : nullptr;
  BaseContainer* settings = document ? document->GetSettingsInstance(DOCUMENTSETTINGS_DOCUMENT) : nullptr;
  const auto* unitData =
      settings ? static_cast<const UnitScaleData*>(settings->GetCustomDataType(DOCUMENT_DOCUNIT, kUnitScaleData))
               : nullptr;
  // Without the target document's unit data no entry is written, because every file is made with
  // that scale and unit.
  if (!unitData) return false;
  Float documentUnitScale = 1.0;
  DOCUMENT_UNIT unit = DOCUMENT_UNIT::UNDEFINED;
  unitData->GetUnitScale(documentUnitScale, unit);
  const Int32 documentUnit = static_cast<Int32>(unit);

  Filename exchangeName = options->fileName.GetFile();
  exchangeName.ClearSuffix();
  // For an exchange file "house.ext", the prefix is "house" + "_Kovex_" + the loaded tag; version
  // 22 then gives the base name prefix + "_v22" and the file prefix + "_v22.c4d".
  const String prefix = exchangeName.GetString() + String(kFileTag) + GeLoadString(IDS_MATERIAL_FILE_TAG);

  Bool anyCreated = false;
  for (UInt32 i = 0; i < files.count; ++i) {
    MaterialFile* entry = files.items[i];
    if (!entry) continue;
    entry->versionSuffix = String(kVersionTag) + String::IntToString(entry->libraryVersion);
    entry->fileBaseName = prefix + entry->versionSuffix;
    // The suffix is appended, not set: setting it would cut a base name that holds a dot
    // ("my.house") back to its first part.
    entry->file = folder + (entry->fileBaseName + String(".") + String(kFileSuffix));

    Bool created = false;
    // The library is loaded for this entry only and released as soon as its file is written; a
    // failed allocation leaves created false.
    if (HostOwned<cDll> dll(HostNew<cDll>(loader, options, entry->libraryVersion)); dll) {
      created = dll->CreateMaterialFile(entry->file, documentUnitScale, documentUnit);
      dll.reset();  // unloads the library
    }
    ConsolePrintf("CreateMaterialFile: %s", created ? "success" : "failed");
    entry->created = created;
    // One written file is enough for true; each entry keeps its own flag, so LoadMaterials skips
    // the failed ones.
    anyCreated = anyCreated || created;
  }
  return anyCreated;
}

Bool cMelange::LoadMaterials() {
  FreeDocuments();  // a second load replaces the first instead of leaking it
  Bool anyLoaded = false;
  for (UInt32 i = 0; i < files.count; ++i) {
    MaterialFile* entry = files.items[i];
    // Entries that were never written, or whose file no longer exists, are skipped.
    if (!entry || !entry->created || !GeFExist(entry->file)) continue;
    entry->materials = LoadDocument(entry->file, SCENEFILTER::MATERIALS, nullptr, nullptr);
    if (!entry->materials) continue;
    anyLoaded = true;
    // Earlier files and earlier materials keep a name: the index answers what a search of
    // the documents in file order would find first.
    for (BaseMaterial* mat = entry->materials->GetFirstMaterial(); mat; mat = mat->GetNext()) {
      Bool inserted = false;
      // InsertOrFind leaves an existing node's value alone, so the first material of a name wins;
      // a null node means no memory, and the index is marked incomplete.
      auto* node = materialIndex.InsertOrFind(mat->GetName(), inserted);
      if (!node) indexComplete = false;
      else if (inserted) node->value = mat;
    }
  }
  return anyLoaded;
}

BaseMaterial* cMelange::FindMaterial(const String& name) {
  const BaseMaterial* found = nullptr;
  // A name in the index answers its material; a name missing from a complete index goes straight
  // to the warning with no search.
  if (const auto* node = materialIndex.Find(name)) {
    found = node->value;
  } else if (!indexComplete) {
    // The index ran out of memory and may lack the name: the documents' own search.
    for (UInt32 i = 0; !found && i < files.count; ++i) {
      const MaterialFile* entry = files.items[i];
      if (entry && entry->created && entry->materials) found = entry->materials->SearchMaterial(name);
    }
  }
  if (found) {
    // The clone belongs to the caller; the original stays in its loaded document until
    // FreeDocuments kills it.
    if (auto* copy = static_cast<BaseMaterial*>(found->GetClone())) return copy;
    // This returns null with no warning only when OutOfMemoryNoted reports true; otherwise a
    // failed clone falls through to the warning.
    if (OutOfMemoryNoted()) return nullptr;  // found, but there was no memory for its copy
  }
  ConsolePrintString(String("Warning: Material Idx ") + name + String(" not found in melange materials"));
  return nullptr;
}
