// Binding to the companion material library: loads it from the module's "melange" folder,
// checks its version and has it write one material scene file.
#pragma once

#include "KOVEX_import_c4d_Records.h"
#include "host/string.h"
#include "host/types.h"

class cLoader;
class cParameters;

// The version every usable companion library reports through GetDllVersion.
constexpr Int32 MELANGE_DLL_VERSION = 261;

// Exports of the companion library.
using GetDllVersionFunc = Int32 (*)();
// target file, texture folder (UTF-8), the C4D shader blocks and their count, the import
// scale, the document's unit scale and unit; 0 means failure.
using CreateMelangeMaterialFileFunc = Int32 (*)(const char* target, const char* textureFolder,
                                                const LibraryParamBlock* blocks, UInt32 count, Float64 scale,
                                                Float64 documentUnitScale, Int32 documentUnit);

class cDll {
 public:
  // Builds the library's path in the calling module's "melange" folder and logs it.
  cDll(cLoader* reader, cParameters* options, Int32 version);
  // Unloads the library when it is loaded.
  ~cDll();
  cDll(const cDll&) = delete;
  cDll& operator=(const cDll&) = delete;

  // Loads the library if needed, checks it and has it write the material file to `target`.
  // False with a console line on every failure.
  Bool CreateMaterialFile(const Filename& target, const Float64& documentUnitScale, const Int32& documentUnit);

  void* moduleHandle = nullptr;
  cLoader* reader;       // not owned
  cParameters* options;  // not owned
  Int32 version;
  Filename path;  // empty when the module's folder is unknown
};
