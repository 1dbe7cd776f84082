// Small tag and visibility chores of the scene builders: the NoSort and NoUpdate marker tags
// (the tags themselves are defined in KOVEX_import_c4d_Tags.h), the target tag that aims a
// camera or light at its target null, and hiding an object.
#pragma once
#include "host/scene.h"
#include "host/types.h"

// A NoSort tag with that value for NOSORT_CHILDREN, unless op has one already. Always 0.
Int32 AddSortTag(BaseObject* op, Bool value);
// A NoUpdate tag, unless op has one already. Always 0.
Int32 AddNoUpdateTag(BaseObject* op);
// A target tag on op aimed at target (cameras and lights); 10024 when it cannot be made.
Int32 AddTargetTag(BaseObject* op, BaseObject* target);
// Switches op off in the editor, in the render, or both.
void HideObject(BaseObject* op, Bool editor, Bool render);
