/*
 * Finds or creates top-level layers by name in the target document's layer list and puts objects
 * on them. A name-to-link-id cache saves walking the list each time. It is refreshed whenever a
 * layer is found by a walk or made here.
 */
#include "KOVEX_import_c4d_Layers.h"

#include "KOVEX_import_c4d_ImportRun.h"
#include "KOVEX_import_c4d_MadeElements.h"
#include "KOVEX_import_c4d_Parameters.h"
#include "KOVEX_import_c4d_Results.h"
#include "host/container.h"
#include "host/material.h"
#include "host/memory.h"
#include "host/ui.h"
#include "Zenkit_OutOfMemory.h"

namespace {

constexpr Int32 LAYER_LIST_CHANGED = MSG_UPDATE;

}  // namespace

// Fails when the run has no target document or layer root. A new layer is noted as made before it
// goes into the list. If Note fails, the owning holder frees it. After Insert, the list owns it. A
// null op only makes sure the layer exists.
Int32 cLayers::AssignLayer(BaseObject* op, String name) {
  BaseDocument* doc = run ? run->targetDocument : nullptr;
  GeListHead* root = doc ? doc->GetLayerObjectRoot() : nullptr;
  if (!root) return RESULT_ERR_LAYER_LIST;
  LayerObject* layer = FindLayer(root, name);
  if (!layer) {
    HostOwned<LayerObject> owned(LayerObject::Alloc());  // until the layer list has it
    if (!owned) return RESULT_ERR_LAYER;
    if (!made->Note(owned.get())) return RESULT_ERR_NO_MEMORY;
    owned->SetName(name);
    root->Insert(owned.get(), nullptr, nullptr);
    layer = owned.release();
    made->Inserted(layer);
    root->Message(LAYER_LIST_CHANGED);
    EventAdd();
    Bool inserted = false;
    if (auto* node = layerLinks.InsertOrFind(name, inserted)) node->value = HostLinkIdOf(layer);
  }
  if (op) op->SetLayerObject(layer);
  return RESULT_OK;
}

// A cached link counts only if it still resolves to a layer in this root, at top level, with that
// name. Otherwise the first top-level layer with the name wins and is cached. Null means there is
// none.
LayerObject* cLayers::FindLayer(GeListHead* root, const String& name) {
  if (const auto* node = layerLinks.Find(name)) {
    auto* layer = dynamic_cast<LayerObject*>(HostResolveLink(node->value));
    if (layer && layer->GetListHead() == root && !layer->GetUp() && layer->GetName() == name) return layer;
  }
  LayerObject* layer = static_cast<LayerObject*>(root->GetFirst());
  for (; layer; layer = layer->GetNext())
    if (layer->GetName() == name) break;
  Bool inserted = false;
  if (layer) {
    if (auto* node = layerLinks.InsertOrFind(name, inserted)) node->value = HostLinkIdOf(layer);
  }
  return layer;
}
