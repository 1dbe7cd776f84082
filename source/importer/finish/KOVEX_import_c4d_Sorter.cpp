/*
 * Sorts sibling objects by name by taking the eligible ones out of the tree and inserting them
 * again, in sorted order, after the children that remain. cSorter keeps one raw SortEntry array in
 * host memory, built with placement new, destroyed by FreeEntries and reused from level to level.
 * SortHierarchy recurses bottom-up and calls SortChildren on each level. That call counts the
 * eligible children, collects and removes them, and hands them to InsertSorted. SortSelection does
 * the same for a set of selected siblings, and cCommandSorter::Execute runs both inside one undo
 * group.
 */
#include "KOVEX_import_c4d_Sorter.h"

#include <algorithm>
#include <new>

#include "KOVEX_import_c4d_Ids.h"
#include "KOVEX_import_c4d_Results.h"
#include "KOVEX_import_c4d_Tags.h"
#include "Zenkit_Console.h"
#include "Zenkit_OutOfMemory.h"
#include "Zenkit_Util.h"
#include "c4d_symbols.h"
#include "host/bitmap.h"
#include "host/memory.h"
#include "host/resource.h"
#include "host/ui.h"

// Example order: "" < "A" < "B" < "B1" < "a", since 'a' has a higher code than 'B'; "10" sorts
// before "9" because '1' < '9'.
Bool CompareSortEntryNames(const SortEntry& a, const SortEntry& b) {
  const Int lengthA = a.name.GetLength();
  const Int lengthB = b.name.GetLength();
  // Two empty names give false, which keeps the strict weak ordering std::stable_sort needs.
  if (lengthA == 0) return lengthB != 0;
  if (lengthB == 0) return false;
  const Int common = std::min(lengthA, lengthB);
  for (Int i = 0; i < common; ++i) {
    const UInt32 ca = static_cast<UInt32>(a.name.GetChar(i));
    const UInt32 cb = static_cast<UInt32>(b.name.GetChar(i));
    if (ca != cb) return ca < cb;
  }
  return lengthA < lengthB;
}

Bool cSorter::IsEligible(const BaseObject* op) const {
  // An object carrying the NoSort tag never moves itself; with onlyNewNulls it must also carry
  // NewNull.
  if (op->GetTag(ID_TAG_SORT)) return false;
  return !onlyNewNulls || op->GetTag(ID_TAG_NEWNULL) != nullptr;
}

Bool cSorter::AllocEntries(Int32 count) {
  // Destroys and frees any earlier entries first, which also resets entryCount to 0.
  FreeEntries();
  // Raw memory only: entries are constructed one at a time with placement new.
  void* block = HOST_ALLOC(static_cast<Int>(sizeof(SortEntry)) * count);
  if (!block) return false;
  entries = static_cast<SortEntry*>(block);
  return true;
}

void cSorter::FreeEntries() {
  if (!entries) return;
  // Only the first entryCount slots were constructed, so only those are destructed.
  for (Int32 i = 0; i < entryCount; ++i) entries[i].~SortEntry();
  HostFree(entries);
  entryCount = 0;
}

Int32 cSorter::CollectSortEntries(Int32 count, BaseObject* first) {
  if (!AllocEntries(count)) return RESULT_ERR_NO_MEMORY;
  // Every name is copied before any child is taken out: running out of memory on a copy
  // leaves each child where it was.
  Int32 code = RESULT_OK;
  for (BaseObject* child = first; child; child = child->GetNext()) {
    if (!IsEligible(child)) continue;
    // More eligible children than counted ends collecting with RESULT_ERR_SORT_COUNT; the entries
    // taken so far are still sorted back.
    if (entryCount == count) {
      code = RESULT_ERR_SORT_COUNT;
      break;
    }
    new (&entries[entryCount]) SortEntry{child->GetName(), child, false};
    ++entryCount;  // only a whole entry is destroyed again
  }
  // Remove detaches each collected child without freeing it; InsertSorted puts every one back.
  for (Int32 i = 0; i < entryCount; ++i) entries[i].object->Remove();
  // Fewer eligible children than counted is a miscount too, reported after the entries were taken
  // out.
  return code == RESULT_OK && entryCount != count ? RESULT_ERR_SORT_COUNT : code;
}

void cSorter::InsertSorted(BaseObject* parent) {
  // stable_sort keeps equal names in their previous sibling order.
  std::stable_sort(entries, entries + entryCount, CompareSortEntryNames);
  // The document's last top-level object is looked for once; after that it is the entry
  // inserted last.
  BaseObject* topLast = nullptr;
  if (!parent && document) {
    topLast = document->GetFirstObject();
    while (topLast && topLast->GetNext()) topLast = topLast->GetNext();
  }
  for (Int32 i = 0; i < entryCount; ++i) {
    SortEntry& entry = entries[i];
    // The flag keeps an entry from being inserted twice should InsertSorted run again over the
    // same array.
    if (entry.inserted) continue;
    entry.inserted = true;
    // Each entry goes after the current last child, so sorted entries line up behind the
    // ineligible ones: children C, b (NoSort), A become b, A, C.
    BaseObject* pred = parent ? parent->GetDownLast() : topLast;
    if (!parent) topLast = entry.object;
    // With a document the insertion goes through it; otherwise it is done on the parent's child
    // list directly.
    if (document)
      document->InsertObject(entry.object, parent, pred);
    else if (parent)
      entry.object->InsertUnderLast(parent);
    EventAdd();
  }
}

Int32 cSorter::SortChildren(BaseObject* parent) {
  // A NoSort tag with NOSORT_CHILDREN set leaves the whole child level in its order.
  if (const BaseTag* noSort = parent->GetTag(ID_TAG_SORT)) {
    if (noSort->GetDataInstance()->GetBool(NOSORT_CHILDREN, false)) return RESULT_OK;
  }
  BaseObject* first = parent->GetDown();
  if (!first) return RESULT_OK;
  Int32 count = 0;
  for (BaseObject* child = first; child; child = child->GetNext())
    if (IsEligible(child)) ++count;
  // Fewer than two eligible children cannot change order, so nothing is taken out.
  if (count < 2) return RESULT_OK;

  FreeEntries();
  const Int32 code = CollectSortEntries(count, first);
  // Whatever was taken out goes back, also after a miscount, so no object is lost.
  if (entries) InsertSorted(parent);
  return code;
}

Int32 cSorter::SortHierarchy(BaseObject* start) {
  if (!start) return RESULT_OK;
  for (BaseObject *child = start->GetDown(), *next = nullptr; child; child = next) {
    next = child->GetNext();
    // Every subtree is sorted before start's own level; the first failing code stops the walk.
    const Int32 code = SortHierarchy(child);
    if (code != RESULT_OK) return code;
  }
  return SortChildren(start);
}

Int32 cSorter::SortSelection(const AtomArray& selection, Bool withUndo) {
  const Int32 count = selection.GetCount();
  // Zero or one selected object has nothing to order.
  if (count <= 1) return RESULT_OK;
  if (!AllocEntries(count)) return RESULT_ERR_NO_MEMORY;
  BaseObject* parent = nullptr;
  for (Int32 i = 0; i < count; ++i) {
    auto* op = dynamic_cast<BaseObject*>(selection.GetIndex(i));
    if (!op || !IsEligible(op)) continue;
    // The first eligible object fixes the parent (null for top-level objects); a later one with
    // another parent returns before anything is removed, and its entries stay until the next
    // AllocEntries or the destructor.
    if (entryCount == 0)
      parent = op->GetUp();
    else if (op->GetUp() != parent)
      return RESULT_ERR_SORT_PARENTS;
    new (&entries[entryCount]) SortEntry{op->GetName(), op, false};
    ++entryCount;
  }
  // Top-level objects go back into the document, so one is needed.
  if (entryCount == 0 || (!parent && !document)) return RESULT_OK;
  // Only a real parent gets an undo change here; top-level reordering records none.
  if (withUndo && parent) AddUndoChange(document, parent);
  for (Int32 i = 0; i < entryCount; ++i) entries[i].object->Remove();
  InsertSorted(parent);
  return RESULT_OK;
}

Bool cCommandSorter::Execute(BaseDocument* doc, GeDialog*) {
  return CatchOutOfMemory(false, [&] {
    if (!doc) return false;
    StopAllThreads();
    // onlyNewNulls false: every child without a NoSort tag is sorted.
    cSorter sorter(doc, false);
    HostOwned<AtomArray> selection(AtomArray::Alloc());
    if (selection) doc->GetActiveObjects(*selection, GETACTIVEOBJECTFLAGS::NONE);
    if (selection && selection->GetCount() > 0) {
      SetMousePointer(MOUSE_BUSY);
      doc->StartUndo();
      const Int32 count = selection->GetCount();
      for (Int32 i = 0; i < count; ++i) {
        auto* op = dynamic_cast<BaseObject*>(selection->GetIndex(i));
        if (!op) continue;
        // Recorded before SortHierarchy so the undo keeps the subtree's order from before the
        // sort.
        AddUndoChange(doc, op);
        const Int32 code = sorter.SortHierarchy(op);
        // A failing subtree shows an error, and the loop goes on with the next selected object.
        if (code != RESULT_OK) ShowError(GeLoadString(code));
      }
      // With one selected object SortSelection would return at once, so it is skipped.
      if (count > 1) {
        const Int32 code = sorter.SortSelection(*selection, true);
        // Different parents give only a warning; the subtrees stay sorted.
        if (code != RESULT_OK) ShowWarning(GeLoadString(code));
      }
      SpecialEventAdd(SPECIALEVENT_OBJECTS_MOVED, 0, 0);
      doc->Message(MSG_UPDATE);
      EventAdd();
      SetMousePointer(MOUSE_NORMAL);
      doc->EndUndo();
    }
    return true;
  });
}

Int32 cCommandSorter::GetState(BaseDocument* doc, GeDialog*) {
  return CatchOutOfMemory(0, [&] {
    HostOwned<AtomArray> selection(AtomArray::Alloc());
    Int32 state = 0;
    if (doc && selection) {
      // CHILDREN: the state only asks whether anything is selected.
      doc->GetActiveObjects(*selection, GETACTIVEOBJECTFLAGS::CHILDREN);
      if (selection->GetCount() > 0) state = CMD_ENABLED;
    }
    return state;
  });
}

Bool RegisterSorterCommand() {
  const String help = GeLoadString(IDS_SORTERSTATUS);
  if (help.IsEmpty()) {
    ConsolePrintf("Kovex failed to load str: IDS_SORTERSTATUS");
    return false;
  }
  const String name = GeLoadString(IDS_SORTERNAME);
  if (name.IsEmpty()) {
    ConsolePrintf("Kovex failed to load str: IDS_SORTERNAME");
    return false;
  }
  AutoBitmap icon{String("Kovex_sort.tif")};
  return RegisterCommandPlugin(ID_COMMAND_SORTER, name, PLUGINFLAG_HIDEPLUGINMENU, icon, help,
                               HostNew<cCommandSorter>());
}
