// Companion libraries that the binding must turn down or that show what it passed. Built in
// variants: FAKE_VERSION sets what GetDllVersion reports, FAKE_NO_VERSION and FAKE_NO_CREATE
// leave an export out. CreateMelangeMaterialFile writes what it received into the target.
#include <cstdint>
#include <cstdio>

#include "KOVEX_import_c4d_Records.h"

extern "C" {

#ifndef FAKE_NO_VERSION
Int32 GetDllVersion() { return FAKE_VERSION; }
#endif

#ifndef FAKE_NO_CREATE
Int32 CreateMelangeMaterialFile(const char* target, const char* textureFolder, const LibraryParamBlock* blocks,
                                UInt32 count, Float64 scale, Float64 documentUnitScale, Int32 documentUnit) {
  FILE* out = std::fopen(target, "w");
  if (!out) return 0;
  std::fprintf(out, "%s|%u|%g|%g|%d|%s", textureFolder, count, scale, documentUnitScale, documentUnit,
               count ? blocks[count - 1].name : "");
  std::fclose(out);
  return 1;
}
#endif

}  // extern "C"
