// The C4D shader blocks in the companion library's byte layout. The reader keeps the blocks
// compact; this copy is made for one call of the library and freed with the object.
#pragma once

#include "KOVEX_import_c4d_Allowance.h"
#include "KOVEX_import_c4d_Records.h"
#include "host/types.h"

class cLoader;

class cLibraryBlocks {
 public:
  cLibraryBlocks() = default;
  ~cLibraryBlocks();
  cLibraryBlocks(const cLibraryBlocks&) = delete;
  cLibraryBlocks& operator=(const cLibraryBlocks&) = delete;

  // One block per C4D shader of the loader, its bytes held against the loader's allowance.
  // False with a console line when the copy would take the import past the allowance, or
  // when memory runs out.
  Bool Make(cLoader& loader);
  // Null when there are no blocks.
  const LibraryParamBlock* Blocks() const { return blocks; }
  UInt32 Count() const { return count; }

 private:
  LibraryParamBlock* blocks = nullptr;
  LibraryXmlParam* entries = nullptr;
  LibraryParamCell* cells = nullptr;
  UInt32 count = 0;
  cHolding holding;
};
