// Instance objects (Oinstance): an object that shows another object, its reference, in its
// own place. The reference is a weak link in the instance's setting INSTANCEOBJECT_LINK.
//
// Host choices made here:
// - An instance is a plain object of type Oinstance (BaseObject::Alloc(Oinstance)); these
//   functions work on any such object.
// - The instance shows the reference with the reference's own local matrix replaced by the
//   instance's global matrix; the reference's children follow with their local matrices.
// - A reference that is the instance itself or one of its ancestors would show itself; it
//   is refused when set and answers null when read.
#pragma once
#include "host/scene.h"

constexpr Int32 INSTANCEOBJECT_LINK = 1001;  // link to the reference object

// The reference of an instance, or null (not an instance, no link, a freed element, not an
// object, or a reference that would show the instance itself).
BaseObject* GetInstanceReference(const BaseObject* instance);
// Links the reference (null clears it); false when op is no instance or the link would loop.
Bool SetInstanceReference(BaseObject* instance, BaseObject* reference);

// Where the instance shows `op`, the reference or an object below it: the instance's global
// matrix followed by the local matrices from below the reference down to op. False when the
// instance has no reference or op is not in the reference's subtree.
Bool GetInstancedMatrix(const BaseObject* instance, const BaseObject* op, Matrix& out);
