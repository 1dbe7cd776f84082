/*
 * Reads and writes a lasting mark in an object's own container and tests for it. One walk over a
 * subtree, without recursion, looks for the first marked object below a start object.
 */
#include "KOVEX_import_c4d_ImportMark.h"

#include "KOVEX_import_c4d_Ids.h"

void MarkAsImported(BaseObject* op) {
  if (op) op->GetDataInstance()->SetInt32(ID_IMPORT_MARK, 1);
}

Bool IsMarkedAsImported(const BaseObject* op) {
  // Only the value 1 counts as marked, so an object without the id reads as unmarked.
  return op && op->GetDataInstance()->GetInt32(ID_IMPORT_MARK) == 1;
}

Bool IsLockedByUser(const BaseObject* op) {
  return op && op->GetTag(ID_TAG_UPDATE) && !op->GetTag(ID_TAG_NEWNULL);
}

Bool HasMarkedObjectBelow(const BaseObject* start) {
  if (!start) return false;
  // Depth first without recursion: down, else on, else back up to the next branch.
  const BaseObject* op = start->GetDown();
  while (op) {
    if (IsMarkedAsImported(op)) return true;
    if (const BaseObject* down = op->GetDown()) {
      op = down;
      continue;
    }
    while (op && op != start && !op->GetNext()) op = op->GetUp();
    op = op && op != start ? op->GetNext() : nullptr;
  }
  return false;
}
