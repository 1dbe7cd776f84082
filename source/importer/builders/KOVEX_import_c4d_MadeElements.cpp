/*
 * Keeps the link ids of the materials and layers one import adds, so that they can later be freed
 * again or given their undo steps. Elements that no longer resolve are skipped.
 */
#include "KOVEX_import_c4d_MadeElements.h"

#include "KOVEX_import_c4d_ImportRun.h"
#include "KOVEX_import_c4d_Parameters.h"
#include "Zenkit_OutOfMemory.h"
#include "Zenkit_Util.h"
#include "host/container.h"
#include "host/material.h"

BaseDocument* cMadeElements::Document() const { return run ? run->targetDocument : nullptr; }

// Ids rather than pointers: an element freed in the meantime resolves to null and is skipped by
// both loops below.
Bool cMadeElements::Note(BaseList2D* element) { return made.Append(HostLinkIdOf(element)) != nullptr; }

void cMadeElements::Inserted(BaseList2D* element) {
  if (options->UndoWhileBuilding()) AddUndoNew(Document(), element);
}

void cMadeElements::RemoveAll() {
  // The walk runs from the last id noted to the first, which reverses the order they were made.
  for (Int i = made.GetCount() - 1; i >= 0; --i) {
    BaseList2D* element = HostResolveLink(made[i]);
    if (auto* material = dynamic_cast<BaseMaterial*>(element)) {
      BaseMaterial::Free(material);
    } else if (auto* layer = dynamic_cast<LayerObject*>(element)) {
      layer->Remove();
      LayerObject::Free(layer);
    }
  }
  made.Flush();
}

void cMadeElements::RecordUndo() {
  for (const UInt64 id : made)
    if (BaseList2D* element = HostResolveLink(id)) AddUndoNew(Document(), element);
}
