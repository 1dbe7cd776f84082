// The stand-in companion material library: turns the C4D shader parameter blocks of an
// import into a host document file of materials.
#pragma once

#include "KOVEX_import_c4d_Records.h"
#include "host/types.h"

// Material data setting that keeps the name of the block a material was made from.
constexpr Int32 MELANGE_SOURCE_NAME = 1000001;

extern "C" {
Int32 GetDllVersion();
Int32 GetCompilerVersion();
Int32 GetPlatform();
// Writes one material per block, named after the block's index, plus index + "_grass" for a
// block whose grass state is on. 0 when the file cannot be written.
Int32 CreateMelangeMaterialFile(const char* target, const char* textureFolder, const LibraryParamBlock* blocks,
                                UInt32 count, Float64 scale, Float64 documentUnitScale, Int32 documentUnit);
}
