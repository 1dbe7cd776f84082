// Removing what an import leaves empty, and the command that removes empty nulls below the
// selected objects. Every pass walks bottom-up and
// takes a child's next sibling before visiting it, so the child may go during the visit.
#pragma once
#include "host/plugin.h"
#include "host/scene.h"

class cCleaner {
 public:
  explicit cCleaner(BaseDocument* document = nullptr) : document(document) {}

  // Removes childless nulls (only NewNull-tagged ones with onlyNewNull) and, with
  // withPolygons, empty polygon objects, in the subtree and at start itself.
  void RemoveEmptyObjects(BaseObject* start, Bool onlyNewNull, Bool withPolygons, Bool withUndo);
  // Kills the NewNull tag on start and everything below it.
  void RemoveImportTags(BaseObject* start);

  // Counters only grow; an import's cleaner adds them up over all its passes.
  Int32 removedPolygons = 0;   // empty polygon objects removed
  Int32 removedNulls = 0;      // nulls removed by RemoveEmptyObjects
  Int32 keptPolygons = 0;      // polygon objects RemoveEmptyObjects visited and kept
  BaseDocument* document;      // receives the undo steps; not owned

 private:
  void RemoveObject(BaseObject* op, Bool withUndo);
};

// Command 1027292: cleans the selected objects' subtrees with undo and reports the count of
// removed nulls.
class cCommandCleaner : public CommandData {
 public:
  Bool Execute(BaseDocument* doc, GeDialog* parentManager) override;
  Int32 GetState(BaseDocument* doc, GeDialog* parentManager) override;
};

Bool RegisterCleanerCommand();
