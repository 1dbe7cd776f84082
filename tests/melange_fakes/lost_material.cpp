// A companion library whose material file lacks the material of every block named "Lost...",
// as when the library could not convert a shader. The others are written as the real library
// names them, marked with the block's name.
#include <cstring>
#include <string_view>

#include "KOVEX_melange.h"
#include "host/file.h"
#include "host/material.h"
#include "host/scene.h"

extern "C" {

Int32 GetDllVersion() { return 261; }

Int32 CreateMelangeMaterialFile(const char* target, const char* /*textureFolder*/, const LibraryParamBlock* blocks,
                                UInt32 count, Float64 /*scale*/, Float64 /*documentUnitScale*/,
                                Int32 /*documentUnit*/) {
  BaseDocument* doc = BaseDocument::Alloc();
  if (!doc) return 0;
  BaseMaterial* last = nullptr;
  for (UInt32 i = 0; i < count; ++i) {
    if (std::strncmp(blocks[i].name, "Lost", 4) == 0) continue;
    BaseMaterial* mat = BaseMaterial::Alloc(Mmaterial);
    if (!mat) {
      KillDocument(doc);
      return 0;
    }
    mat->SetName(String::IntToString(static_cast<Int32>(i)));
    mat->GetDataInstance()->SetString(MELANGE_SOURCE_NAME, String(std::string_view(blocks[i].name, strnlen(blocks[i].name, sizeof blocks[i].name))));
    doc->InsertMaterial(mat, last);
    last = mat;
  }
  const Bool written = SaveDocument(doc, Filename(target));
  KillDocument(doc);
  return written ? 1 : 0;
}

}  // extern "C"
