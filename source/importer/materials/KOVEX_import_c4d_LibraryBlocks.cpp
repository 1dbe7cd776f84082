/*
 * Builds a copy of the loader's C4D shader parameter blocks in the library's layout, held in three
 * flat arrays of blocks, entries and cells. Make first counts the entries and cells over all
 * blocks. It then charges the total bytes to the loader's allowance through holding and allocates
 * zeroed arrays. Finally it fills them in block order, so each block's entries and each entry's
 * cells form contiguous slices. The arrays are freed with the object, so the pointers from Blocks
 * are valid only while it lives.
 */
#include "KOVEX_import_c4d_LibraryBlocks.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "KOVEX_import_c4d_Loader.h"
#include "Zenkit_Console.h"
#include "Zenkit_String.h"
#include "host/memory.h"

namespace {

// No cell array means no cells; otherwise rows times columns, with fewer than one column counted
// as one: rows 3, cols 0 gives 3.
Int64 CellCount(const XmlParam& entry) {
  if (!entry.cells) return 0;
  return static_cast<Int64>(entry.rows) * std::max<Int64>(entry.cols, 1);
}

// A text of the pool into a fixed field; the reader kept it within the field already.
template <size_t N>
void CopyField(char (&field)[N], const char* text) {
  // strnlen stops at N - 1, so the terminator at field[length] always fits; a longer text is cut.
  const size_t length = strnlen(text, N - 1);
  std::memcpy(field, text, length);
  field[length] = 0;
}

// The entry as the library reads it: the raw name lies over the first bytes of the entry, and
// a parsed name overwrites everything from `prefix` to the end of `valid`.
void MakeEntry(const XmlParam& entry, LibraryXmlParam& target, LibraryParamCell* cells) {
  // The raw name's bytes, at most PARAM_TEXT_SIZE - 1, go over the start of target without a
  // terminator of their own.
  std::memcpy(&target, entry.rawName, strnlen(entry.rawName, PARAM_TEXT_SIZE - 1));
  if (entry.valid) {
    char* const bytes = reinterpret_cast<char*>(&target);
    // Zeroes the span from prefix through the end of valid, so the parsed fields start clean.
    std::memset(bytes + offsetof(LibraryXmlParam, prefix), 0,
                offsetof(LibraryXmlParam, valid) + sizeof(target.valid) - offsetof(LibraryXmlParam, prefix));
    CopyField(target.prefix, "C4D");
    CopyField(target.className, entry.className);
    CopyField(target.paramName, entry.paramName);
    CopyField(target.fullName, entry.fullName);
    target.index = static_cast<long>(entry.index);
    target.valid = 1;
  }
  target.valueType = entry.valueType;
  target.rows = entry.rows;
  target.cols = entry.cols;
  CopyField(target.stringValue, entry.stringValue);
  target.realValue = entry.realValue;
  const Int64 cellCount = CellCount(entry);
  // An entry without cells keeps the null cells pointer of the cleared allocation.
  if (cellCount == 0) return;
  target.cells = cells;
  for (Int64 c = 0; c < cellCount; ++c) {
    // Text tables copy a string into each cell; every other value type copies the real value.
    if (entry.valueType == PARAM_TEXT_TABLE) {
      CopyField(cells[c].text, entry.cells[c].text);
    } else {
      cells[c].real = entry.cells[c].real;
    }
  }
}

struct Totals {
  Int64 entries = 0;
  Int64 cells = 0;
};

Totals CountEntries(const cLoader& loader) {
  Totals totals;
  // A null block array counts nothing.
  for (Int32 i = 0; loader.c4dShaderBlocks && i < loader.c4dShaderCount; ++i) {
    const ParamBlock& block = loader.c4dShaderBlocks[i];
    totals.entries += block.entryCount;
    for (Int32 e = 0; e < block.entryCount; ++e) totals.cells += CellCount(block.entries[e]);
  }
  return totals;
}

// Summed in Int64 so large counts times sizes do not overflow Int32.
Int64 Bytes(Int32 blockCount, const Totals& totals) {
  return blockCount * static_cast<Int64>(sizeof(LibraryParamBlock)) +
         totals.entries * static_cast<Int64>(sizeof(LibraryXmlParam)) +
         totals.cells * static_cast<Int64>(sizeof(LibraryParamCell));
}

}  // namespace

cLibraryBlocks::~cLibraryBlocks() {
  HostFree(cells);
  HostFree(entries);
  HostFree(blocks);
}

Bool cLibraryBlocks::Make(cLoader& loader) {
  // Nothing to copy is success, with Blocks() null and Count() 0.
  if (!loader.c4dShaderBlocks || loader.c4dShaderCount <= 0) return true;
  const Totals totals = CountEntries(loader);
  const Int64 bytes = Bytes(loader.c4dShaderCount, totals);
  // The bytes are taken from the allowance before anything is allocated, so an oversized copy
  // fails without allocating.
  holding.Attach(&loader.allowance);
  if (!holding.Take(bytes)) {
    ConsolePrintf("Error: The C4D shader blocks would take %lld bytes in the material library's layout, more than "
                  "the import of this file may take",
                  static_cast<long long>(bytes));
    return false;
  }
  // Zero elements allocate nothing and leave the pointer null; otherwise n zeroed elements of the
  // pointer's type.
  auto alloc = [](auto*& target, Int64 n) {
    using T = std::remove_reference_t<decltype(*target)>;
    if (n == 0) return true;
    target = static_cast<T*>(HostAllocClear(static_cast<Int>(n * static_cast<Int64>(sizeof(T))), __FILE__, __LINE__));
    return target != nullptr;
  };
  // Without the memory the import ends out of memory, which says so itself.
  if (!alloc(blocks, loader.c4dShaderCount) || !alloc(entries, totals.entries) || !alloc(cells, totals.cells))
    return false;
  // count is set only once all three arrays exist.
  count = static_cast<UInt32>(loader.c4dShaderCount);
  LibraryXmlParam* nextEntry = entries;
  LibraryParamCell* nextCell = cells;
  for (Int32 i = 0; i < loader.c4dShaderCount; ++i) {
    const ParamBlock& block = loader.c4dShaderBlocks[i];
    LibraryParamBlock& target = blocks[i];
    target.blockTag = loader.infoNumber;
    // C4D shader i belongs to shader i.
    StrCopyUtf8(target.name, PARAM_BLOCK_NAME_SIZE, loader.shaders[i].name);
    target.validCount = block.validCount;
    target.entryCount = block.entryCount;
    // An empty block keeps a null entries pointer.
    if (block.entryCount == 0) continue;
    target.entries = nextEntry;
    for (Int32 e = 0; e < block.entryCount; ++e) {
      MakeEntry(block.entries[e], *nextEntry++, nextCell);
      // The cell cursor moves by the same CellCount the totals used, so the cursors end exactly at
      // the arrays' ends.
      nextCell += CellCount(block.entries[e]);
    }
  }
  return true;
}
