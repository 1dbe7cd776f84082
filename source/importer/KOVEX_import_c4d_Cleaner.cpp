/*
 * Removes what an import left empty or unwanted from an object tree, and registers a command that
 * clears empty nulls and empty polygon objects from the selected objects. The cCleaner passes
 * handle children before their parent, read the next sibling before a child may be freed, and
 * count what they remove, empty or keep. Objects with an update tag and, when onlyMarked is on,
 * objects without the import mark are moved out before the object holding them is removed, and
 * SetLocalMatrix keeps their place in the world. Undo steps are recorded only when the caller asks
 * for them.
 */
#include "KOVEX_import_c4d_Cleaner.h"

#include <algorithm>
#include <cmath>

#include "KOVEX_import_c4d_Ids.h"
#include "KOVEX_import_c4d_ImportMark.h"
#include "Zenkit_Console.h"
#include "Zenkit_Util.h"
#include "c4d_symbols.h"
#include "host/bitmap.h"
#include "host/memory.h"
#include "host/polygon.h"
#include "host/resource.h"
#include "host/ui.h"

namespace {

Bool IsEmptyPolygonObject(const BaseObject* op) {
  return op->GetTagDataCount(Tpoint) == 0 && op->GetTagDataCount(Tpolygon) == 0;
}

// The host's selection: NONE leaves out objects below another selected one.
Int32 SelectedObjects(BaseDocument* doc, AtomArray* array, GETACTIVEOBJECTFLAGS flags) {
  // A null document or array gives 0, which callers treat as an empty selection.
  if (!doc || !array) return 0;
  doc->GetActiveObjects(*array, flags);
  return array->GetCount();
}

// Position, rotation (heading, pitch, bank) and scale of an object whose local matrix is m,
// the inverse of translation x HPB rotation x scale. A mirrored frame gets a negative x scale.
void SetLocalMatrix(BaseObject* op, const Matrix& m) {
  // Lengths at or below 1e-12 divide as 1, so a collapsed axis leaves its vector unscaled instead
  // of dividing by zero.
  auto safe = [](Float length) { return length > 1e-12 ? length : 1.0; };
  Vector scale(m.v1.GetLength(), m.v2.GetLength(), m.v3.GetLength());
  // A negative triple product means a mirrored frame; putting the mirror into the x scale leaves
  // the normalized axes a pure rotation.
  if (Dot(Cross(m.v1, m.v2), m.v3) < 0) scale.x = -scale.x;
  const Vector x = m.v1 * (1.0 / (scale.x < 0 ? -safe(-scale.x) : safe(scale.x)));
  const Vector y = m.v2 * (1.0 / safe(scale.y));
  const Vector z = m.v3 * (1.0 / safe(scale.z));
  // The clamp keeps rounding just past ±1 from making asin return NaN. Example: the identity
  // matrix gives scale (1,1,1), z = (0,0,1), pitch 0, heading atan2(0,1) = 0 and bank atan2(0,1) =
  // 0.
  const Float pitch = std::asin(std::clamp(-z.y, -1.0, 1.0));
  Vector hpb(0.0, pitch, 0.0);
  // At a pitch near ±90 degrees the z axis lies along y, so bank stays 0 and the else branch takes
  // the whole turn.
  if (std::cos(pitch) > 1e-9) {
    hpb.x = std::atan2(z.x, z.z);
    hpb.z = std::atan2(x.y, y.y);
  } else {
    hpb.x = std::atan2(-x.z, x.x);  // heading and bank turn about one axis: all in the heading
  }
  op->SetRelPos(m.off);
  op->SetRelRot(hpb);
  op->SetRelScale(scale);
}

}  // namespace

// With onlyMarked off, no object counts as the user's own.
Bool cCleaner::IsUsersOwn(const BaseObject* op) const { return onlyMarked && !IsMarkedAsImported(op); }

// Moves each locked or user-owned object in removed's subtree to stand just before removed,
// descending only into children that are neither, so a kept object takes its own children along.
void cCleaner::KeepUserObjects(BaseObject* under, BaseObject* removed, Bool withUndo) {
  for (BaseObject *child = under->GetDown(), *next = nullptr; child; child = next) {
    // Read before the child may be moved out below.
    next = child->GetNext();
    const Bool locked = child->GetTag(ID_TAG_UPDATE) != nullptr;
    if (!locked && !IsUsersOwn(child)) {
      KeepUserObjects(child, removed, withUndo);
      continue;
    }
    // Its placement relative to the removed object's parent, where it goes.
    Matrix local = child->GetMl();
    // Multiplies in the local matrix of each ancestor up to, but not including, removed's parent.
    // Example: removed at offset (10,0,0) without rotation, holding a child at (1,0,0), gives
    // (11,0,0), so the child keeps its place in the world.
    for (BaseObject* op = child->GetUp(); op && op != removed->GetUp(); op = op->GetUp()) local = op->GetMl() * local;
    child->InsertBefore(removed);
    SetLocalMatrix(child, local);
    // Undone before the removal, which brings the object back inside its old parent.
    if (withUndo) AddUndoNew(document, child);
    ConsolePrintString(String(locked ? "Locked object kept: " : "User object kept: ") + child->GetName());
  }
}

void cCleaner::RemoveObject(BaseObject* op, Bool withUndo) {
  // The undo step is taken while the object is still in the tree.
  if (withUndo) AddUndoDelete(document, op);
  op->Remove();
  BaseObject::Free(op);
}

void cCleaner::RemoveEmptyPolygons(BaseObject* start) {
  if (!start) return;
  // What the user locked stays, empty or not: the update never emptied it.
  for (BaseObject *child = start->GetDown(), *next = nullptr; child; child = next) {
    next = child->GetNext();
    if (!IsLockedByUser(child)) RemoveEmptyPolygons(child);
  }
  for (BaseObject *child = start->GetDown(), *next = nullptr; child; child = next) {
    next = child->GetNext();
    if (child->IsInstanceOf(Opolygon) && IsEmptyPolygonObject(child) && !IsUsersOwn(child) &&
        !IsLockedByUser(child)) {
      // Its locked or user-owned descendants move out first, so they outlast its removal.
      KeepUserObjects(child, child, false);
      RemoveObject(child, false);
      ++removedPolygons;
    }
  }
}

void cCleaner::RemoveEmptyObjects(BaseObject* start, Bool onlyNewNull, Bool withPolygons, Bool withUndo) {
  if (!start) return;
  for (BaseObject *child = start->GetDown(), *next = nullptr; child; child = next) {
    next = child->GetNext();
    // Children first, so a null emptied by this same pass is removed in this call.
    RemoveEmptyObjects(child, onlyNewNull, withPolygons, withUndo);
  }
  // An object that still has children stays; so does any type other than null or polygon.
  if (start->GetDown()) return;
  if (start->IsInstanceOf(Onull)) {
    // With onlyNewNull, only nulls carrying the NewNull tag are removed.
    if (onlyNewNull && !start->GetTag(ID_TAG_NEWNULL)) return;
    RemoveObject(start, withUndo);
    ++removedNulls;
  } else if (start->IsInstanceOf(Opolygon)) {
    if (withPolygons && IsEmptyPolygonObject(start)) {
      RemoveObject(start, withUndo);
      ++removedPolygons;
    } else {
      // Counted when it still has data or when removing polygons is off.
      ++keptPolygons;
    }
  }
}

void cCleaner::RemoveUnmarkedObjects(BaseObject* start, Bool force, Bool withUndo) {
  if (!start) return;
  for (BaseObject *child = start->GetDown(), *next = nullptr; child; child = next) {
    next = child->GetNext();
    // A child with an update tag is skipped with its whole subtree; force applies only to the
    // starting object.
    if (!child->GetTag(ID_TAG_UPDATE)) RemoveUnmarkedObjects(child, false, withUndo);
  }
  if (!force && start->GetTag(ID_TAG_UPDATE)) return;
  if (IsUsersOwn(start)) return;  // left as the user made it
  switch (start->GetType()) {
    case Opolygon:
      ++emptiedPolygons;
      // A polygon object is emptied in place, not deleted, so it keeps its place in the tree; the
      // message tells the host its points changed.
      if (auto* poly = dynamic_cast<PolygonObject*>(start)) poly->ResizeObject(0, 0, 0);
      start->Message(MSG_POINTS_CHANGED);
      break;
    case Onull:
      break;
    default:
      // The undo step copies the object with what it holds, so it comes first.
      if (withUndo) AddUndoDelete(document, start);
      KeepUserObjects(start, start, withUndo);
      // No second undo step: the delete was recorded above.
      RemoveObject(start, false);
      ++deletedObjects;
      break;
  }
}

void cCleaner::RemoveImportTags(BaseObject* start) {
  if (!start) return;
  for (BaseObject* child = start->GetDown(); child; child = child->GetNext()) RemoveImportTags(child);
  // Only NewNull tags are removed; update tags stay.
  if (start->GetTag(ID_TAG_NEWNULL)) start->KillTag(ID_TAG_NEWNULL, 0);
}

Bool cCommandCleaner::Execute(BaseDocument* doc, GeDialog*) {
  if (!doc) return false;
  // Host threads are stopped before the document's tree is changed.
  StopAllThreads();
  cCleaner cleaner(doc);
  AtomArray* selection = AtomArray::Alloc();
  // NONE leaves out objects inside another selected one, so a nested object that is removed while
  // its ancestor is cleaned is not visited again.
  const Int32 count = SelectedObjects(doc, selection, GETACTIVEOBJECTFLAGS::NONE);
  // An empty selection returns without opening an undo step.
  if (count == 0) {
    AtomArray::Free(selection);
    return true;
  }
  SetMousePointer(MOUSE_BUSY);
  doc->StartUndo();
  for (Int32 i = 0; i < count; ++i) {
    // Only objects are cleaned; a selection slot may be empty.
    auto* op = dynamic_cast<BaseObject*>(selection->GetIndex(i));
    // A selected object may itself be removed when nothing is left under it.
    if (op) cleaner.RemoveEmptyObjects(op, false, true, true);
  }
  // The document is refreshed only when something was removed.
  if (cleaner.removedNulls + cleaner.removedPolygons > 0) {
    doc->Message(MSG_UPDATE);
    EventAdd();
  }
  SetMousePointer(MOUSE_NORMAL);
  ConsolePrintf("%s", kLine37Equals);
  // Only the null count is printed, though empty polygon objects are removed too.
  ConsolePrintf("Removed empty Null Objects:   %d", static_cast<int>(cleaner.removedNulls));
  ConsolePrintf("%s", kLine37Equals);
  doc->EndUndo();
  AtomArray::Free(selection);
  return true;
}

Int32 cCommandCleaner::GetState(BaseDocument* doc, GeDialog*) {
  AtomArray* selection = AtomArray::Alloc();
  // CHILDREN also counts selected objects nested in other selected ones; the command is enabled
  // whenever any object is selected.
  const Int32 count = SelectedObjects(doc, selection, GETACTIVEOBJECTFLAGS::CHILDREN);
  AtomArray::Free(selection);
  return count > 0 ? CMD_ENABLED : 0;
}

Bool RegisterCleanerCommand() {
  const String help = GeLoadString(IDS_CLEANERSTATUS);
  // Registration fails when either resource string is missing, before the icon is loaded.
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
