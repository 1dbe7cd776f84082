// Index tables derived from the loaded records before any object is made: the polygons of each
// element and shader, the polygons per story and class for each shader, the polygon selection
// list of the object being built, and the instance entries and instance table.
#pragma once
#include "KOVEX_import_c4d_Allowance.h"
#include "host/scene.h"
#include "host/string.h"
#include "host/types.h"

class cLoader;
class cObjectMaker;
class cParameters;
struct cImportRun;

// Kinds of an instance-table record.
inline constexpr Int32 INSTANCE_KIND_OBJECTS = 1;    // the elements become ordinary objects
inline constexpr Int32 INSTANCE_KIND_INSTANCES = 2;  // instances of one base object

// One distinct base name of the instance-flagged elements; the instance dialog edits the marks.
struct InstanceEntry {
  String baseName;
  Int32 classIndex = 0;  // of the first element met with this base name
  Int32 useCount = 0;    // instance-flagged elements with this base name
  Bool asObject = false;
  Bool asInstance = false;
  Bool updateLocked = false;  // the base object is, or is to be, protected by NoUpdate
};

// One chosen entry in the instance table.
struct InstanceGroup {
  String baseName;
  Int32 filledCount = 0;
  Int32 elementCount = 0;
  Int32* elements = nullptr;  // elementCount element indices, increasing
  Int32 kind = 0;             // INSTANCE_KIND_OBJECTS or INSTANCE_KIND_INSTANCES
  Bool updateLocked = false;  // kind 2 only
};

class cMemory {
 public:
  // None of the three is owned.
  cMemory(cLoader* loader, cParameters* options, cImportRun* run, cObjectMaker* objects);
  ~cMemory();
  cMemory(const cMemory&) = delete;
  cMemory& operator=(const cMemory&) = delete;

  // Each answers 0 or a result code. A rebuild replaces the earlier table.
  Int32 BuildElementPolygons();
  Int32 BuildShaderPolygons();
  Int32 CountStoryShaderPolygons();
  Int32 CountClassShaderPolygons();
  // The instance entries, with the update-mode pre-marks.
  Int32 CollectInstances();
  // The instance table from the entries marked in the dialog; 10025 when the counts disagree.
  Int32 BuildInstanceTable();

  // An empty selection with room for `capacity` indices. The block is kept between objects
  // and only replaced when a larger one is asked for.
  Int32 ResetSelection(Int32 capacity);
  // Empties the selection; its block waits for the next ResetSelection.
  Int32 FreeSelection();
  // What the tables hold for each element at most: its slot in the element polygon lists and
  // the slot's cursor while they are filled, its instance entry and its place in the instance
  // table. The reader holds this much for every element it reads, and these tables draw on it.
  static constexpr Int64 BytesPerElement() {
    return sizeof(elementPolygons[0]) + sizeof(elementPolygons[0][0]) + sizeof(instanceEntries[0]) +
           sizeof(InstanceGroup::elements[0]);
  }

  // Appends a polygon index; false when the capacity asked for is used up.
  Bool Select(Int32 polygonIndex) {
    if (selectionCount >= selectionCapacity) return false;
    selection[selectionCount++] = polygonIndex;
    return true;
  }

  cLoader* loader = nullptr;
  cParameters* options = nullptr;
  cImportRun* run = nullptr;  // not owned
  cObjectMaker* objects = nullptr;
  BaseObject* baseGroupNull = nullptr;    // host-owned; update mode only
  BaseObject* objectGroupNull = nullptr;  // host-owned; update mode only
  Bool baseGroupLooked = false;
  Bool objectGroupLooked = false;
  Int32** elementPolygons = nullptr;    // per element; null for an element without polygons
  Int32** shaderPolygons = nullptr;     // per shader; null for a shader without polygons
  Int32** storyShaderCounts = nullptr;  // per story, one counter per shader
  Int32** classShaderCounts = nullptr;  // per class, one counter per shader
  Int32* selection = nullptr;
  InstanceEntry* instanceEntries = nullptr;  // room for one per element
  InstanceGroup* instanceGroups = nullptr;   // chosenCount records
  Int32 selectionCount = 0;
  Int32 instanceEntryCount = 0;
  Int32 chosenCount = 0;  // written by the instance dialog
  Int32 objectGroupCount = 0;
  Int32 instanceGroupCount = 0;
  Int32 instancePolygonTotal = 0;

  // Sizes of the tables as built, so that reads and the release never go past them.
  Int32 elementSlotCount = 0;
  Int32 shaderSlotCount = 0;
  Int32 storyRowCount = 0;
  Int32 classRowCount = 0;
  Int32 countRowLength = 0;  // counters per story or class row
  Int32 selectionCapacity = 0;  // as asked for by the last ResetSelection
  Int32 instanceEntryCapacity = 0;
  Int32 instanceGroupCapacity = 0;

 private:
  Int32 BuildPolygonLists(Bool byShader);
  Int32 CountShaderPolygons(Bool byStory);
  Int32 ClassifyEntry(InstanceEntry& entry);
  // The group null of that name under the root, looked up once per import.
  BaseObject* LookUpGroup(Int32 nameId, BaseObject*& group, Bool& looked);

  // Rows of a table point into one block; both go together, and so do the bytes they hold.
  static void ReleaseTable(Int32**& rows, Int32*& block, cHolding& holding);
  void ReleaseEntries();
  void ReleaseGroups();
  cAllowance* Allowance() const;
  // The allowance's refusal, as "Error: index tables: " + what + the bytes.
  Int32 Refuse(const char* format, ...) const __attribute__((format(printf, 2, 3)));

  Int32 selectionRoom = 0;  // Int32s allocated for the selection
  Int32* elementPolygonBlock = nullptr;
  Int32* shaderPolygonBlock = nullptr;
  Int32* storyCountBlock = nullptr;
  Int32* classCountBlock = nullptr;
  // What each table holds against the loader's allowance.
  cHolding elementHolding{Allowance()};
  cHolding shaderHolding{Allowance()};
  cHolding storyHolding{Allowance()};
  cHolding classHolding{Allowance()};
  cHolding entryHolding{Allowance()};
  cHolding groupHolding{Allowance()};
  cHolding selectionHolding{Allowance()};
};
