// The lasting mark of an object an import made. An update clears and reuses only marked
// objects, so what the user made beside or inside them is never taken for the import's.
#pragma once
#include "host/scene.h"

void MarkAsImported(BaseObject* op);
Bool IsMarkedAsImported(const BaseObject* op);
// Whether the user locked the object against updates: a NoUpdate tag on an object the running
// import made (the instance pass locks bases so) is the import's own, not a user's lock.
Bool IsLockedByUser(const BaseObject* op);
// Whether an object below start (start itself not) carries the mark; one walk that stops at
// the first. Documents imported before the mark existed carry none.
Bool HasMarkedObjectBelow(const BaseObject* start);
