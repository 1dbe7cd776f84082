/*
 * Builds the index tables an import makes from the reader's records: polygon lists per element or
 * shader, polygon counts per story or class and shader, instance entries and groups by base name,
 * and a reusable selection buffer. Each builder first frees its earlier table, then takes the
 * bytes from the loader's allowance through that table's cHolding before allocating. A file whose
 * tables would be too large is therefore refused with a message instead of allocated. Records that
 * disagree with one another are rejected through Reject with the host's wrong-value error.
 * BuildInstanceTable reads the entries that CollectInstances leaves.
 */
#include "KOVEX_import_c4d_Memory.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "KOVEX_import_c4d_ImportRun.h"
#include "KOVEX_import_c4d_ObjectMaker.h"
#include "KOVEX_import_c4d_ImportMark.h"
#include "KOVEX_import_c4d_Loader.h"
#include "KOVEX_import_c4d_Parameters.h"
#include "KOVEX_import_c4d_Results.h"
#include "Zenkit_Console.h"
#include "c4d_symbols.h"
#include "host/file.h"
#include "host/memory.h"
#include "host/resource.h"

namespace {

constexpr Int32 kWrongValue = static_cast<Int32>(FILEERROR::WRONG_VALUE);
constexpr Int64 kInt32Max = INT32_MAX;

// Null when the count is not positive or the bytes cannot be counted.
template <typename T>
T* AllocArray(Int64 count, Bool clear) {
  // The second bound keeps count * sizeof(T) from overflowing Int64. A zero or negative count
  // answers null, so callers that can see zero test for it before calling.
  if (count <= 0 || count > INT64_MAX / static_cast<Int64>(sizeof(T))) return nullptr;
  const Int bytes = static_cast<Int>(count * static_cast<Int64>(sizeof(T)));
  return static_cast<T*>(clear ? HostAllocClear(bytes, __FILE__, __LINE__) : HostAlloc(bytes, __FILE__, __LINE__));
}

// The reader checks every index and count it reads, so records only disagree here when they
// were changed after loading; the tables are then refused rather than read out of range.
__attribute__((format(printf, 1, 2))) Int32 Reject(const char* format, ...) {
  // Messages longer than the buffer are cut short by vsnprintf.
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  ConsolePrintf("Error: index tables: %s", text);
  return kWrongValue;
}

Bool InRange(Int32 index, Int32 count) { return index >= 0 && index < count; }

// Names to the first record of each name, by open addressing in a table sized once. Names are
// equal when the host's String comparison reports 0, so a lookup finds exactly the record that
// a walk over all records in order would find first. Nothing is allocated per lookup.
class NameIndex {
 public:
  explicit NameIndex(cAllowance* allowance) : slotBlock(allowance) {}
  NameIndex(const NameIndex&) = delete;
  NameIndex& operator=(const NameIndex&) = delete;

  // Room for `count` names, its bytes held against the allowance.
  HoldResult Init(Int32 count) {
    // Cleared first so that a failed Alloc leaves Find answering -1 and FindOrAdd answering -2, as
    // for no table.
    size = 0;
    used = 0;
    slots = nullptr;
    // The table gets at least twice as many slots as names and never fewer than 8, always a power
    // of two so that Start and the probe can mask with size - 1. For example, 5 names give 16
    // slots.
    Int64 wanted = 8;
    while (wanted < static_cast<Int64>(count) * 2) wanted *= 2;
    const HoldResult result = slotBlock.Alloc(wanted);
    if (result != HoldResult::OK) return result;
    slots = slotBlock.Get();
    size = wanted;
    // Record -1 marks a slot empty, and both probe loops stop at the first empty slot.
    for (Int64 i = 0; i < size; ++i) slots[i] = Slot{0, -1};
    return HoldResult::OK;
  }

  // The record of that name, or -1. nameOf(record) answers a stored record's name.
  template <typename NameOf>
  Int32 Find(const String& name, NameOf nameOf) const {
    if (!slots) return -1;
    const UInt64 hash = Hash(name);
    // Linear probing wraps by the mask. The loop always ends because FindOrAdd keeps at least one
    // slot empty.
    for (Int64 i = Start(hash);; i = (i + 1) & (size - 1)) {
      if (slots[i].record < 0) return -1;
      // The stored hash is compared first, so nameOf and the String comparison run only for likely
      // matches.
      if (slots[i].hash == hash && nameOf(slots[i].record).Compare(name) == 0) return slots[i].record;
    }
  }

  // The record already stored for the name; otherwise `record` is stored and -1 answered.
  // -2 when the table is full (more names than it was made for).
  template <typename NameOf>
  Int32 FindOrAdd(const String& name, Int32 record, NameOf nameOf) {
    if (!slots) return -2;
    const UInt64 hash = Hash(name);
    for (Int64 i = Start(hash);; i = (i + 1) & (size - 1)) {
      if (slots[i].record < 0) {
        // Storing would leave fewer than half the slots empty. Init sized the table so that this
        // happens only past the count it was made for.
        if ((used + 1) * 2 > size) return -2;
        slots[i] = Slot{hash, record};
        ++used;
        return -1;
      }
      if (slots[i].hash == hash && nameOf(slots[i].record).Compare(name) == 0) return slots[i].record;
    }
  }

 private:
  struct Slot {
    UInt64 hash;
    Int32 record;  // -1: empty
  };

  // FNV-1a over the code points, so that unset and empty names hash alike.
  static UInt64 Hash(const String& name) {
    UInt64 hash = 14695981039346656037ull;
    for (const char32_t c : name.CodePoints()) {
      hash ^= static_cast<UInt64>(c);
      hash *= 1099511628211ull;
    }
    return hash;
  }
  // Folding the high bits in spreads names whose hashes differ only above the mask over different
  // start slots.
  Int64 Start(UInt64 hash) const { return static_cast<Int64>((hash ^ (hash >> 29)) & static_cast<UInt64>(size - 1)); }

  cHeldBlock<Slot> slotBlock;
  Slot* slots = nullptr;
  Int64 size = 0;  // a power of two
  // Names stored, kept at most half of size.
  Int64 used = 0;
};

}  // namespace

cMemory::cMemory(cLoader* loader, cParameters* options, cImportRun* run, cObjectMaker* objects)
    : loader(loader), options(options), run(run), objects(objects) {}

// Each table is freed, and its bytes go back to the allowance through its own holding.
cMemory::~cMemory() {
  ReleaseTable(elementPolygons, elementPolygonBlock, elementHolding);
  ReleaseTable(shaderPolygons, shaderPolygonBlock, shaderHolding);
  ReleaseTable(storyShaderCounts, storyCountBlock, storyHolding);
  ReleaseTable(classShaderCounts, classCountBlock, classHolding);
  ReleaseGroups();
  ReleaseEntries();
  HostFree(selection);
  selectionHolding.Release();
}

// Without a loader there is no allowance, and Refuse then answers the error code without printing
// anything.
cAllowance* cMemory::Allowance() const { return loader ? &loader->allowance : nullptr; }

// Prefixes the message with "index tables: " and hands it to the allowance, which prints it
// together with the refused byte count and the limit.
Int32 cMemory::Refuse(const char* format, ...) const {
  char what[256] = "index tables: ";
  const size_t prefix = strlen(what);
  va_list args;
  va_start(args, format);
  std::vsnprintf(what + prefix, sizeof(what) - prefix, format, args);
  va_end(args);
  if (const cAllowance* allowance = Allowance()) return allowance->Refuse(what);
  return kWrongValue;
}

// ---- polygon lists ----------------------------------------------------------------------

Int32 cMemory::BuildElementPolygons() { return BuildPolygonLists(false); }

Int32 cMemory::BuildShaderPolygons() { return BuildPolygonLists(true); }

// The references pick one of two sets of members, so the same code fills either the element table
// or the shader table.
Int32 cMemory::BuildPolygonLists(Bool byShader) {
  Int32**& rows = byShader ? shaderPolygons : elementPolygons;
  Int32*& block = byShader ? shaderPolygonBlock : elementPolygonBlock;
  Int32& slotCount = byShader ? shaderSlotCount : elementSlotCount;
  cHolding& holding = byShader ? shaderHolding : elementHolding;
  // The earlier table goes first, so a rejection below leaves no table rather than a stale one.
  ReleaseTable(rows, block, holding);
  slotCount = 0;

  const Int32 slots = byShader ? loader->shaderCount : loader->elementCount;
  const Int32 polygonCount = loader->polygonCount;
  const char* kind = byShader ? "shader" : "element";
  // With no records, the file may hold no polygons.
  if (slots <= 0) {
    if (polygonCount > 0) return Reject("%d polygons but %d %s records", polygonCount, slots, kind);
    return RESULT_OK;
  }
  auto countOf = [&](Int32 i) { return byShader ? loader->shaders[i].polygonCount : loader->elements[i].polygonCount; };

  // The reader's counters must cover every polygon exactly once: with no list overfilled
  // below, every list then ends up full.
  Int64 total = 0;
  for (Int32 i = 0; i < slots; ++i) {
    if (countOf(i) < 0) return Reject("%s %d counts %d polygons", kind, i, countOf(i));
    total += countOf(i);
  }
  if (total != polygonCount)
    return Reject("the %s records count %lld polygons, the file has %d", kind, static_cast<long long>(total), polygonCount);

  // The element lists and their cursor draw on what the reader holds for every element.
  const Bool perElement = !byShader;
  // For elements, the row pointers draw on the reader's reserve, and the polygon indices are
  // always taken anew. If either take fails, both are given back together.
  if (!holding.Take(slots * static_cast<Int64>(sizeof(Int32*)), perElement) ||
      !holding.Take(total * static_cast<Int64>(sizeof(Int32)))) {
    holding.Release();
    return Refuse("the polygon lists of %d %s records", slots, kind);
  }
  // The cursor is each list's fill position. Zero-filled, it is freed along with its bytes when
  // the function returns.
  cHeldBlock<Int32> cursor(Allowance());
  // With no polygons, no cursor is made. A cursor that the allocator could not give is reported as
  // no-memory only after the rows exist.
  const HoldResult cursorResult = total == 0 ? HoldResult::OK : cursor.Alloc(slots, true, perElement);
  if (cursorResult == HoldResult::REFUSED) {
    holding.Release();
    return Refuse("the polygon lists of %d %s records", slots, kind);
  }
  // Zero-filled so that the rows of empty lists stay null.
  rows = AllocArray<Int32*>(slots, true);
  if (!rows) return RESULT_ERR_NO_MEMORY;
  slotCount = slots;
  if (total == 0) return RESULT_OK;
  block = AllocArray<Int32>(total, false);
  if (!block || cursorResult != HoldResult::OK) return RESULT_ERR_NO_MEMORY;
  Int32* next = block;
  // The lists lie end to end in one block. For example, counts 2, 0 and 3 put rows 0 and 2 at
  // offsets 0 and 2, and the empty row stays null.
  for (Int32 i = 0; i < slots; ++i) {
    if (countOf(i) == 0) continue;
    rows[i] = next;
    next += countOf(i);
  }

  Int32 code = RESULT_OK;
  // Polygons are placed in index order, so each list holds its polygon numbers in ascending order.
  for (Int32 p = 0; p < polygonCount; ++p) {
    const PolygonRecord& polygon = loader->polygons[p];
    const Int32 slot = byShader ? polygon.shaderIndex : polygon.elementIndex;
    if (!InRange(slot, slots)) {
      code = Reject("polygon %d: %s index %d is out of range (%d records)", p, kind, slot, slots);
      break;
    }
    // Stops a list from spilling into the next list in the shared block.
    if (cursor[slot] >= countOf(slot)) {
      code = Reject("polygon %d: %s %d counts only %d polygons", p, kind, slot, countOf(slot));
      break;
    }
    rows[slot][cursor[slot]++] = p;
  }
  // Any rejection frees the half-filled table and its bytes.
  if (code != RESULT_OK) {
    ReleaseTable(rows, block, holding);
    slotCount = 0;
  }
  return code;
}

// ---- counts per story and class -----------------------------------------------------------

Int32 cMemory::CountStoryShaderPolygons() { return CountShaderPolygons(true); }

Int32 cMemory::CountClassShaderPolygons() { return CountShaderPolygons(false); }

Int32 cMemory::CountShaderPolygons(Bool byStory) {
  Int32**& rows = byStory ? storyShaderCounts : classShaderCounts;
  Int32*& block = byStory ? storyCountBlock : classCountBlock;
  Int32& rowCount = byStory ? storyRowCount : classRowCount;
  cHolding& holding = byStory ? storyHolding : classHolding;
  ReleaseTable(rows, block, holding);
  rowCount = 0;

  const Int32 groups = byStory ? loader->storyCount : loader->classCount;
  const Int32 shaders = loader->shaderCount;
  const Int32 elements = loader->elementCount;
  const char* kind = byStory ? "story" : "class";
  // Negative counts mean that the records were changed after the reader checked them.
  if (groups < 0 || shaders < 0) return Reject("%d %s and %d shader records", groups, kind, shaders);
  if (groups == 0) {
    if (loader->polygonCount > 0) return Reject("%d polygons but no %s record", loader->polygonCount, kind);
    return RESULT_OK;
  }

  // A count for each pair: a file of a few thousand records of each could ask for gigabytes.
  const Int64 cells = static_cast<Int64>(groups) * shaders;
  // For example, 3000 stories and 3000 shaders give 9 million cells of 4 bytes, which is 36 MB,
  // plus 3000 row pointers.
  const Int64 bytes = cells * static_cast<Int64>(sizeof(Int32)) + groups * static_cast<Int64>(sizeof(Int32*));
  if (!holding.Take(bytes)) return Refuse("%d %s and %d shader records", groups, kind, shaders);
  rows = AllocArray<Int32*>(groups, true);
  if (!rows) return RESULT_ERR_NO_MEMORY;
  rowCount = groups;
  // Every row holds one cell per shader, and countRowLength keeps that width.
  countRowLength = shaders;
  // With no shaders, the rows stay null, and any polygon is rejected below for its shader index.
  if (cells > 0) {
    block = AllocArray<Int32>(cells, true);
    if (!block) return RESULT_ERR_NO_MEMORY;
    // Rows point one after another into a single zero-filled block, shaders cells apart.
    for (Int32 g = 0; g < groups; ++g) rows[g] = block + static_cast<Int64>(g) * shaders;
  }

  // Each polygon adds one to the cell of its element's group and its own shader. The first bad
  // index rejects the polygon and frees the whole table.
  for (Int32 p = 0; p < loader->polygonCount; ++p) {
    const PolygonRecord& polygon = loader->polygons[p];
    Int32 code = RESULT_OK;
    if (!InRange(polygon.elementIndex, elements)) {
      code = Reject("polygon %d: element index %d is out of range (%d records)", p, polygon.elementIndex, elements);
    } else if (!InRange(polygon.shaderIndex, shaders)) {
      code = Reject("polygon %d: shader index %d is out of range (%d records)", p, polygon.shaderIndex, shaders);
    } else {
      const ElementRecord& element = loader->elements[polygon.elementIndex];
      const Int32 g = byStory ? element.storyIndex : element.classIndex;
      if (InRange(g, groups)) {
        ++rows[g][polygon.shaderIndex];
        continue;
      }
      code = Reject("element %d: %s index %d is out of range (%d records)", polygon.elementIndex, kind, g, groups);
    }
    ReleaseTable(rows, block, holding);
    rowCount = 0;
    return code;
  }
  return RESULT_OK;
}

// ---- instances -----------------------------------------------------------------------------

Int32 cMemory::CollectInstances() {
  ReleaseEntries();
  const Int32 elementCount = loader->elementCount;
  if (elementCount <= 0) return RESULT_OK;

  // The entry array is sized for every element and draws on the reserve, since each instance
  // element may name a base of its own.
  if (!entryHolding.Take(elementCount * static_cast<Int64>(sizeof(InstanceEntry)), true))
    return Refuse("the instance entries of %d elements", elementCount);
  instanceEntries = AllocArray<InstanceEntry>(elementCount, false);
  if (!instanceEntries) return RESULT_ERR_NO_MEMORY;
  // Placement new builds each entry in the raw block. ReleaseEntries later destroys all
  // instanceEntryCapacity of them.
  for (Int32 i = 0; i < elementCount; ++i) ::new (static_cast<void*>(&instanceEntries[i])) InstanceEntry();
  instanceEntryCapacity = elementCount;

  Int32 instanceCount = 0;
  for (Int32 l = 0; l < elementCount; ++l) instanceCount += loader->elements[l].isInstance ? 1 : 0;
  if (instanceCount == 0) return RESULT_OK;
  // Sized for the instance count, the index cannot fill, because no more distinct names than
  // instances are ever added.
  NameIndex entryByName(Allowance());
  if (const HoldResult result = entryByName.Init(instanceCount); result != HoldResult::OK) {
    return result == HoldResult::REFUSED ? Refuse("the names of %d instances", instanceCount) : RESULT_ERR_NO_MEMORY;
  }
  auto entryName = [this](Int32 i) -> const String& { return instanceEntries[i].baseName; };

  for (Int32 l = 0; l < elementCount; ++l) {
    const ElementRecord& element = loader->elements[l];
    if (!element.isInstance) continue;
    // The next unused entry number is offered. A name seen before answers its entry, which then
    // counts one more use.
    const Int32 found = entryByName.FindOrAdd(element.baseName, instanceEntryCount, entryName);
    if (found >= 0) {
      ++instanceEntries[found].useCount;
      continue;
    }
    if (found == -2) return RESULT_ERR_NO_MEMORY;
    InstanceEntry& entry = instanceEntries[instanceEntryCount];
    // The copied name's heap bytes are held too. Names of fewer than four characters take none.
    if (!entryHolding.Take(cAllowance::StringBytes(element.baseName.GetLength())))
      return Refuse("the instance entries of %d elements", elementCount);
    entry.baseName = element.baseName;
    entry.classIndex = element.classIndex;
    if (const Int32 code = ClassifyEntry(entry)) return code;
    entry.useCount = 1;
    ++instanceEntryCount;
  }
  return RESULT_OK;
}

// Only an update with an object maker consults the earlier import. A base found under the
// instance-bases group marks the entry as an instance, and as locked when that base is locked.
// Failing that, a base found under the objects group marks the entry as an object. Entries of a
// fresh import stay unmarked.
Int32 cMemory::ClassifyEntry(InstanceEntry& entry) {
  if (!options->Updating() || !objects) return RESULT_OK;
  BaseObject* bases = LookUpGroup(IDS_GROUP_INSTANCE_BASES, baseGroupNull, baseGroupLooked);
  if (BaseObject* base = bases ? objects->FindChildNull(bases, entry.baseName) : nullptr) {
    entry.asInstance = true;
    if (IsLocked(base)) entry.updateLocked = true;
    return RESULT_OK;
  }
  BaseObject* objectGroup = LookUpGroup(IDS_GROUP_OBJECTS, objectGroupNull, objectGroupLooked);
  if (objectGroup && objects->FindChildNull(objectGroup, entry.baseName)) entry.asObject = true;
  return RESULT_OK;
}

// looked caches the search, so each group is searched for at most once, even when it is absent.
BaseObject* cMemory::LookUpGroup(Int32 nameId, BaseObject*& group, Bool& looked) {
  if (!looked) {
    looked = true;
    // The earlier import's groups tell how its instance records were imported.
    group = run->earlierRoot ? objects->FindChildNull(run->earlierRoot, GeLoadString(nameId)) : nullptr;
  }
  return group;
}

Int32 cMemory::BuildInstanceTable() {
  ReleaseGroups();
  objectGroupCount = 0;
  instanceGroupCount = 0;
  instancePolygonTotal = 0;
  // A negative chosen count cannot match any set of entries.
  if (chosenCount < 0) return RESULT_ERR_INSTANCE_COUNTS;

  // A rebuild must not leave group numbers of an earlier table behind.
  for (Int32 l = 0; l < loader->elementCount; ++l) loader->elements[l].instanceGroup = -1;
  // Lights are cleared as well, because they copy group numbers from their elements below.
  for (Int32 i = 0; i < loader->lightCount; ++i) loader->lights[i].instanceGroup = -1;
  // Entries beyond the allocated array are never read.
  const Int32 entryCount = std::min(instanceEntryCount, instanceEntryCapacity);
  if (chosenCount == 0) {
    // An empty table only agrees with entries of which none is marked.
    for (Int32 i = 0; i < entryCount; ++i)
      if (instanceEntries[i].asObject || instanceEntries[i].asInstance) return RESULT_ERR_INSTANCE_COUNTS;
    return RESULT_OK;
  }

  // The group array is held first, then each group's name and element list as the group is filled.
  if (!groupHolding.Take(chosenCount * static_cast<Int64>(sizeof(InstanceGroup))))
    return Refuse("an instance table of %d records", chosenCount);
  instanceGroups = AllocArray<InstanceGroup>(chosenCount, false);
  if (!instanceGroups) return RESULT_ERR_NO_MEMORY;
  // Built in place so that ReleaseGroups can destroy all instanceGroupCapacity groups.
  for (Int32 m = 0; m < chosenCount; ++m) ::new (static_cast<void*>(&instanceGroups[m])) InstanceGroup();
  instanceGroupCapacity = chosenCount;

  Int32 filled = 0;
  for (Int32 i = 0; i < entryCount; ++i) {
    const InstanceEntry& entry = instanceEntries[i];
    if (!entry.asObject && !entry.asInstance) continue;
    // More marked entries than chosen ones would write past the table.
    if (filled == chosenCount || entry.useCount < 0) return RESULT_ERR_INSTANCE_COUNTS;
    InstanceGroup& group = instanceGroups[filled++];
    // A group's elements draw on what the reader holds for every element.
    if (!groupHolding.Take(cAllowance::StringBytes(entry.baseName.GetLength())) ||
        !groupHolding.Take(entry.useCount * static_cast<Int64>(sizeof(Int32)), true))
      return Refuse("an instance table of %d records", chosenCount);
    group.baseName = entry.baseName;
    group.elementCount = entry.useCount;
    if (entry.useCount > 0) {
      group.elements = AllocArray<Int32>(entry.useCount, false);
      if (!group.elements) return RESULT_ERR_NO_MEMORY;
    }
    // Entries marked as instances become instance groups that carry the lock; all others become
    // object groups.
    if (entry.asInstance) {
      group.kind = INSTANCE_KIND_INSTANCES;
      group.updateLocked = entry.updateLocked;
      ++instanceGroupCount;
    } else {
      group.kind = INSTANCE_KIND_OBJECTS;
      ++objectGroupCount;
    }
  }
  // Fewer marked entries than chosen ones would leave groups unfilled, so that is refused as well.
  if (filled != chosenCount) return RESULT_ERR_INSTANCE_COUNTS;

  // Base name -> its first record, and each record -> the next one of the same name, so that
  // an element joins every record of its name in record order, as the pairwise walk does.
  NameIndex firstOfName(Allowance());
  cHeldBlock<Int32> chains(Allowance());
  // One block holds two arrays of chosenCount entries: nextOfName, then lastOfName. Both
  // allocations run before either result is checked.
  for (const HoldResult result : {chains.Alloc(static_cast<Int64>(chosenCount) * 2), firstOfName.Init(chosenCount)}) {
    if (result == HoldResult::REFUSED) return Refuse("an instance table of %d records", chosenCount);
    if (result == HoldResult::NO_MEMORY) return RESULT_ERR_NO_MEMORY;
  }
  Int32* nextOfName = chains.Get();
  Int32* lastOfName = chains.Get() + chosenCount;
  auto groupName = [this](Int32 m) -> const String& { return instanceGroups[m].baseName; };
  Int32 code = RESULT_OK;
  // lastOfName[first] is the tail of the chain that starts at first, so appending costs one step.
  // For example, groups 0, 2 and 5 of one name link 0 to 2 and 2 to 5, and lastOfName[0] ends at
  // 5.
  for (Int32 m = 0; m < chosenCount; ++m) {
    nextOfName[m] = -1;
    lastOfName[m] = m;
    const Int32 first = firstOfName.FindOrAdd(instanceGroups[m].baseName, m, groupName);
    if (first == -2) {
      code = RESULT_ERR_NO_MEMORY;
      break;
    }
    if (first >= 0) {
      nextOfName[lastOfName[first]] = m;
      lastOfName[first] = m;
    }
  }

  Int64 polygonTotal = 0;
  for (Int32 l = 0; l < loader->elementCount && code == RESULT_OK; ++l) {
    ElementRecord& element = loader->elements[l];
    // Every element, whether or not it is an instance, walks the chain of its base name and joins
    // each group of that name. Its instanceGroup ends as the last group of the chain.
    for (Int32 m = firstOfName.Find(element.baseName, groupName); m >= 0; m = nextOfName[m]) {
      InstanceGroup& group = instanceGroups[m];
      // More elements of the name than the entry counted.
      if (group.filledCount >= group.elementCount) {
        code = RESULT_ERR_INSTANCE_COUNTS;
        break;
      }
      // Polygons are counted once per join, so an element in two groups counts twice. The sum is
      // clipped to the Int32 range afterwards.
      polygonTotal += element.polygonCount;
      element.instanceGroup = m;
      group.elements[group.filledCount++] = l;
    }
  }
  // The chains are needed only for the walk, so their bytes go back before the lights are handled.
  chains.Free();
  instancePolygonTotal = static_cast<Int32>(std::min(polygonTotal, kInt32Max));
  if (code != RESULT_OK) return code;

  // Lights follow their element into its record.
  for (Int32 i = 0; i < loader->lightCount; ++i) {
    LightRecord& light = loader->lights[i];
    // Lights whose element index is out of range are skipped and keep group -1.
    if (!InRange(light.elementIndex, loader->elementCount)) continue;
    const ElementRecord& element = loader->elements[light.elementIndex];
    if (element.hasLight && element.instanceGroup >= 0) light.instanceGroup = element.instanceGroup;
  }

  // Every group must have received exactly the number of uses its entry counted.
  for (Int32 m = 0; m < chosenCount; ++m) {
    if (instanceGroups[m].filledCount != instanceGroups[m].elementCount) return RESULT_ERR_INSTANCE_COUNTS;
  }
  return RESULT_OK;
}

// ---- selection -----------------------------------------------------------------------------

Int32 cMemory::ResetSelection(Int32 capacity) {
  // The buffer is reused while it has room. Only a larger capacity frees it and takes the bytes
  // anew, so selectionRoom can exceed selectionCapacity.
  selectionCount = 0;
  selectionCapacity = 0;
  if (capacity < 0) return RESULT_ERR_NO_MEMORY;
  if (capacity > selectionRoom) {
    HostFree(selection);
    // The old bytes are given back first, so the new take is not counted on top of them.
    selectionHolding.Release();
    selectionRoom = 0;
    if (!selectionHolding.Take(capacity * static_cast<Int64>(sizeof(Int32))))
      return Refuse("a selection of %d polygons", capacity);
    selection = AllocArray<Int32>(capacity, false);
    if (!selection) return RESULT_ERR_NO_MEMORY;
    selectionRoom = capacity;
  }
  selectionCapacity = capacity;
  return RESULT_OK;
}

// Keeps the buffer and its bytes for reuse and sets only the counts to zero. The destructor frees
// the buffer.
Int32 cMemory::FreeSelection() {
  selectionCount = 0;
  selectionCapacity = 0;
  return RESULT_OK;
}

// ---- release -------------------------------------------------------------------------------

void cMemory::ReleaseTable(Int32**& rows, Int32*& block, cHolding& holding) {
  // Frees the cell block and the row pointers, and gives back every byte the table held.
  HostFree(block);
  HostFree(rows);
  holding.Release();
}

void cMemory::ReleaseEntries() {
  // Destructors run for every constructed entry, not only the entries in use.
  for (Int32 i = 0; i < instanceEntryCapacity; ++i) instanceEntries[i].~InstanceEntry();
  HostFree(instanceEntries);
  entryHolding.Release();
  instanceEntryCapacity = 0;
  instanceEntryCount = 0;
}

void cMemory::ReleaseGroups() {
  for (Int32 m = 0; m < instanceGroupCapacity; ++m) {
    // Each group's element list is freed before the group itself is destroyed.
    HostFree(instanceGroups[m].elements);
    instanceGroups[m].~InstanceGroup();
  }
  HostFree(instanceGroups);
  groupHolding.Release();
  instanceGroupCapacity = 0;
}
