// Removing what an import leaves empty, clearing an earlier import before an update, and the
// command that removes empty nulls below the selected objects. Every pass walks bottom-up and
// takes a child's next sibling before visiting it, so the child may go during the visit.
#pragma once
#include "host/plugin.h"
#include "host/scene.h"

class cCleaner {
 public:
  explicit cCleaner(BaseDocument* document = nullptr) : document(document) {}

  // Removes every empty polygon object below start (never start itself), without undo, except
  // the user's own and those the user locked (with their subtrees); what the user locked or
  // made inside one moves up as in RemoveUnmarkedObjects.
  void RemoveEmptyPolygons(BaseObject* start);
  // Removes childless nulls (only NewNull-tagged ones with onlyNewNull) and, with
  // withPolygons, empty polygon objects, in the subtree and at start itself.
  void RemoveEmptyObjects(BaseObject* start, Bool onlyNewNull, Bool withPolygons, Bool withUndo);
  // The update's clearing: polygon objects are emptied in place, nulls stay, anything else
  // goes, except the objects the user locked or made inside it, which move up. A NoUpdate tag
  // shields its object's subtree, on start itself only without force.
  void RemoveUnmarkedObjects(BaseObject* start, Bool force, Bool withUndo);
  // Kills the NewNull tag on start and everything below it.
  void RemoveImportTags(BaseObject* start);
  // Whether the update's clearing removes such an object: it is neither a polygon object
  // (emptied) nor a null (left).
  static Bool IsClearedByUpdate(const BaseObject* op) { return op->GetType() != Opolygon && op->GetType() != Onull; }

  // Counters only grow; an import's cleaner adds them up over all its passes.
  Int32 deletedObjects = 0;    // other objects removed by RemoveUnmarkedObjects
  Int32 emptiedPolygons = 0;   // polygon objects emptied by RemoveUnmarkedObjects
  Int32 removedPolygons = 0;   // empty polygon objects removed
  Int32 removedNulls = 0;      // nulls removed by RemoveEmptyObjects
  Int32 keptPolygons = 0;      // polygon objects RemoveEmptyObjects visited and kept
  BaseDocument* document;      // receives the undo steps; not owned
  // Set when the update target's objects carry the import mark: an unmarked object is then the
  // user's, and the update passes leave it as it is. Unset, every object counts as the
  // import's (documents imported before the mark).
  Bool onlyMarked = false;

 private:
  void RemoveObject(BaseObject* op, Bool withUndo);
  Bool IsUsersOwn(const BaseObject* op) const;
  // Moves the objects below `under` that the user locked (NoUpdate tag) or made (unmarked)
  // out of `removed`, with what they hold, in front of it under its parent, with their world
  // placement (less any shear that non-uniform scales above a turned object give), and names
  // each on the console.
  void KeepUserObjects(BaseObject* under, BaseObject* removed, Bool withUndo);
};

// Command 1027292: cleans the selected objects' subtrees with undo and reports the count of
// removed nulls.
class cCommandCleaner : public CommandData {
 public:
  Bool Execute(BaseDocument* doc, GeDialog* parentManager) override;
  Int32 GetState(BaseDocument* doc, GeDialog* parentManager) override;
};

Bool RegisterCleanerCommand();
