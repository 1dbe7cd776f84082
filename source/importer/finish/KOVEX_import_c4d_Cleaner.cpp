/*
 * Removes empty leaf objects from object subtrees and registers a command that does so for the
 * current selection. cCleaner::RemoveEmptyObjects recurses depth-first, so a parent is judged only
 * after its children have been handled. A null that loses all its children is therefore removed in
 * turn. Each removal can add an undo step to the cleaner's document, and the counters build up
 * across calls. cCommandCleaner::Execute runs one pass per selected object inside one undo group,
 * and GetState enables the command whenever anything is selected.
 */
#include "KOVEX_import_c4d_Cleaner.h"

#include "KOVEX_import_c4d_Ids.h"
#include "Zenkit_Console.h"
#include "Zenkit_OutOfMemory.h"
#include "Zenkit_Util.h"
#include "c4d_symbols.h"
#include "host/bitmap.h"
#include "host/memory.h"
#include "host/polygon.h"
#include "host/resource.h"
#include "host/ui.h"

namespace {

// Empty means no point data and no polygon data; an object with points but no polygons is kept.
Bool IsEmptyPolygonObject(const BaseObject* op) {
  return op->GetTagDataCount(Tpoint) == 0 && op->GetTagDataCount(Tpolygon) == 0;
}

// The host's selection: NONE leaves out objects below another selected one.
Int32 SelectedObjects(BaseDocument* doc, AtomArray* array, GETACTIVEOBJECTFLAGS flags) {
  // Returns 0 without filling anything when either pointer is null, for example when
  // AtomArray::Alloc failed.
  if (!doc || !array) return 0;
  doc->GetActiveObjects(*array, flags);
  return array->GetCount();
}

}  // namespace

// The undo step is added before Remove so it sees the object still in place; after Free, op must
// not be touched again.
void cCleaner::RemoveObject(BaseObject* op, Bool withUndo) {
  if (withUndo) AddUndoDelete(document, op);
  op->Remove();
  BaseObject::Free(op);
}

void cCleaner::RemoveEmptyObjects(BaseObject* start, Bool onlyNewNull, Bool withPolygons, Bool withUndo) {
  if (!start) return;
  // next is read before the recursive call because that call may free child.
  for (BaseObject *child = start->GetDown(), *next = nullptr; child; child = next) {
    next = child->GetNext();
    RemoveEmptyObjects(child, onlyNewNull, withPolygons, withUndo);
  }
  // Any surviving child keeps start, so only leaves are candidates; a null whose children were all
  // removed is a leaf by now and goes too.
  if (start->GetDown()) return;
  // Objects that are neither nulls nor polygon objects are left alone and counted nowhere.
  if (start->IsInstanceOf(Onull)) {
    // With onlyNewNull, a childless null without the NewNull tag stays.
    if (onlyNewNull && !start->GetTag(ID_TAG_NEWNULL)) return;
    RemoveObject(start, withUndo);
    ++removedNulls;
  } else if (start->IsInstanceOf(Opolygon)) {
    if (withPolygons && IsEmptyPolygonObject(start)) {
      RemoveObject(start, withUndo);
      ++removedPolygons;
    } else {
      // Counts non-empty polygon objects, and every polygon object reached when withPolygons is
      // false.
      ++keptPolygons;
    }
  }
}

// Children first, then start; no saved next is needed because only tags are killed, not objects.
void cCleaner::RemoveImportTags(BaseObject* start) {
  if (!start) return;
  for (BaseObject* child = start->GetDown(); child; child = child->GetNext()) RemoveImportTags(child);
  if (start->GetTag(ID_TAG_NEWNULL)) start->KillTag(ID_TAG_NEWNULL, 0);
}

Bool cCommandCleaner::Execute(BaseDocument* doc, GeDialog*) {
  return CatchOutOfMemory(false, [&] {
    if (!doc) return false;
    // Threads are stopped before the scene is changed.
    StopAllThreads();
    cCleaner cleaner(doc);
    HostOwned<AtomArray> selection(AtomArray::Alloc());
    // With NONE, an object below another selected one is not returned separately; its selected
    // ancestor's pass reaches it anyway.
    const Int32 count = SelectedObjects(doc, selection.get(), GETACTIVEOBJECTFLAGS::NONE);
    // An empty selection returns before StartUndo, so no empty undo group is opened.
    if (count == 0) return true;
    SetMousePointer(MOUSE_BUSY);
    doc->StartUndo();
    for (Int32 i = 0; i < count; ++i) {
      // Only objects are cleaned; a selection slot may be empty.
      auto* op = dynamic_cast<BaseObject*>(selection->GetIndex(i));
      // onlyNewNull false: every empty null goes, not just imported ones, and empty polygon
      // objects too, each with undo.
      if (op) cleaner.RemoveEmptyObjects(op, false, true, true);
    }
    // Redraw and events only when something was removed.
    if (cleaner.removedNulls + cleaner.removedPolygons > 0) {
      doc->Message(MSG_UPDATE);
      EventAdd();
    }
    SetMousePointer(MOUSE_NORMAL);
    ConsolePrintf("%s", kLine37Equals);
    // Only the null count is printed; removedPolygons is not reported.
    ConsolePrintf("Removed empty Null Objects:   %d", static_cast<int>(cleaner.removedNulls));
    ConsolePrintf("%s", kLine37Equals);
    doc->EndUndo();
    return true;
  });
}

Int32 cCommandCleaner::GetState(BaseDocument* doc, GeDialog*) {
  return CatchOutOfMemory(0, [&] {
    HostOwned<AtomArray> selection(AtomArray::Alloc());
    // CHILDREN here, unlike NONE in Execute: the state only asks whether anything at all is
    // selected.
    const Int32 count = SelectedObjects(doc, selection.get(), GETACTIVEOBJECTFLAGS::CHILDREN);
    return count > 0 ? CMD_ENABLED : 0;
  });
}

// Both resource strings must load; a missing one stops registration with a console line and false.
Bool RegisterCleanerCommand() {
  const String help = GeLoadString(IDS_CLEANERSTATUS);
  if (help.IsEmpty()) {
    ConsolePrintf("Kovex failed to load str: IDS_CLEANERSTATUS");
    return false;
  }
  const String name = GeLoadString(IDS_CLEANERNAME);
  if (name.IsEmpty()) {
    ConsolePrintf("Kovex failed to load str: IDS_CLEANERNAME");
    return false;
  }
  AutoBitmap icon{String("Kovex_delnull.tif")};
  return RegisterCommandPlugin(ID_COMMAND_CLEANER, name, PLUGINFLAG_HIDEPLUGINMENU, icon, help,
                               HostNew<cCommandCleaner>());
}
