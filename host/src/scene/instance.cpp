// Instance objects: the reference link and the placement of what an instance shows.
#include "host/instance.h"

namespace {

// True when `node` is `op` or lies above it.
Bool IsSelfOrAncestor(const GeListNode* node, const GeListNode* op) {
  for (const GeListNode* n = op; n; n = n->GetUp())
    if (n == node) return true;
  return false;
}

}  // namespace

BaseObject* GetInstanceReference(const BaseObject* instance) {
  if (!instance || instance->GetType() != Oinstance) return nullptr;
  BaseList2D* link = instance->GetDataInstance()->GetLink(INSTANCEOBJECT_LINK);
  auto* reference = dynamic_cast<BaseObject*>(link);
  if (!reference || IsSelfOrAncestor(reference, instance)) return nullptr;
  return reference;
}

Bool SetInstanceReference(BaseObject* instance, BaseObject* reference) {
  if (!instance || instance->GetType() != Oinstance) return false;
  if (reference && IsSelfOrAncestor(reference, instance)) return false;
  instance->GetDataInstance()->SetLink(INSTANCEOBJECT_LINK, reference);
  return true;
}

Bool GetInstancedMatrix(const BaseObject* instance, const BaseObject* op, Matrix& out) {
  const BaseObject* reference = GetInstanceReference(instance);
  if (!reference || !op || !IsSelfOrAncestor(reference, op)) return false;
  // Local matrices from op up to just below the reference, composed top-down.
  Matrix below;
  for (const BaseObject* o = op; o != reference; o = o->GetUp()) below = o->GetMl() * below;
  out = instance->GetMg() * below;
  return true;
}
