// Sorting children by name: the import sorts its hierarchy, the command sorts below the
// selected objects and the selected objects among themselves. Sorting never changes an
// object's parent: eligible children are taken out and inserted again, in name order, after
// the children that stay.
#pragma once
#include "host/plugin.h"
#include "host/scene.h"

// One child taken out while its level is sorted.
struct SortEntry {
  String name;                   // the sort key, taken when collected
  BaseObject* object = nullptr;  // not owned
  Bool inserted = false;         // each entry goes back exactly once
};

// True when a's name sorts strictly before b's: empty names first, then by character code
// with no case folding and no numeric order; a prefix sorts before the longer name.
Bool CompareSortEntryNames(const SortEntry& a, const SortEntry& b);

class cSorter {
 public:
  // With onlyNewNulls only children that carry a NewNull tag are sorted.
  cSorter(BaseDocument* document, Bool onlyNewNulls) : document(document), onlyNewNulls(onlyNewNulls) {}
  ~cSorter() { FreeEntries(); }
  cSorter(const cSorter&) = delete;
  cSorter& operator=(const cSorter&) = delete;

  // Sorts every level below start, deepest first, then start's own children. 0, or the
  // first level's code (10005, 10037).
  Int32 SortHierarchy(BaseObject* start);
  // One level; a parent whose NoSort tag keeps its children, or fewer than two eligible
  // children, changes nothing. 0, 10005 or 10037.
  Int32 SortChildren(BaseObject* parent);
  // Sorts the eligible selected objects among themselves; they must share one parent
  // (else 10038 and nothing moves). 0, 10005 or 10038.
  Int32 SortSelection(const AtomArray& selection, Bool withUndo);

 private:
  Bool IsEligible(const BaseObject* op) const;
  Int32 CollectSortEntries(Int32 count, BaseObject* first);
  // Sorts the collected entries and inserts them after the parent's last child.
  void InsertSorted(BaseObject* parent);
  Bool AllocEntries(Int32 count);
  void FreeEntries();

  BaseDocument* document;  // not owned
  SortEntry* entries = nullptr;
  Bool onlyNewNulls;
  Int32 entryCount = 0;
};

// Command 1027293: sorts below each selected object, then the selection among itself.
class cCommandSorter : public CommandData {
 public:
  Bool Execute(BaseDocument* doc, GeDialog* parentManager) override;
  Int32 GetState(BaseDocument* doc, GeDialog* parentManager) override;
};

Bool RegisterSorterCommand();
