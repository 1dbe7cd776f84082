// The materials and layers one import added to the document, noted as they are made. An
// update that does not succeed takes them out again; one that does records their undo steps
// with the merge. Materials and layers both note theirs here, so the list is kept in one place.
#pragma once
#include "host/memory.h"
#include "host/scene.h"
#include "host/types.h"

class cParameters;
struct cImportRun;

class cMadeElements {
 public:
  // Keeps the pointer (so it always sees the options' current values).
  explicit cMadeElements(cParameters* options, cImportRun* run) : options(options), run(run) {}
  cMadeElements(const cMadeElements&) = delete;
  cMadeElements& operator=(const cMadeElements&) = delete;

  // Notes a material or layer before it goes into the document, so that taking it out again
  // needs no memory; false when the list cannot grow: the caller frees the element instead.
  Bool Note(BaseList2D* element);
  // Its undo step once it is in the document, when the builders record theirs.
  void Inserted(BaseList2D* element);
  // Frees those still in the document, the last made first, and forgets them all.
  void RemoveAll();
  // An undo step for each one still in the document.
  void RecordUndo();

 private:
  BaseDocument* Document() const;

  cParameters* options = nullptr;
  cImportRun* run = nullptr;  // not owned
  maxon::BaseArray<UInt64> made;  // link ids of the materials and layers added
};
