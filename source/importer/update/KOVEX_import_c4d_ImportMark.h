// What an update reads off the objects and tags below an earlier import's root: which ones the
// import made (the lasting mark), which record of the file each stands for (its key), how the
// import left each of its tags (the tag's fingerprint), and what the update must leave alone
// (a lock, another import). Every import stamps what it built, so an update can tell its own
// objects and tags from the user's.
#pragma once
#include "host/scene.h"

class cLoader;
class cMemory;
struct CameraRecord;
struct LightRecord;

// ---- Objects -------------------------------------------------------------------------------

void MarkAsImported(BaseObject* op);
Bool IsMarkedAsImported(const BaseObject* op);
// A copy of the import's object is the user's: it and what is below it (other imports left
// out) lose the import's mark and self.
void ForgetImport(BaseObject* copy);
// Whether an object below start (start itself not) carries the mark; one walk that stops at
// the first and leaves other imports below start out (those of another number than `import`
// too). Documents imported before the mark existed carry none.
Bool HasMarkedObjectBelow(const BaseObject* start, UInt64 import = 0);

// What names one object of one import: the import's number in the high bits, and in the low
// ones the object's place in it (its parent's self, its type, name and key, and how many alike
// stand before it). So a copy the user makes of an object repeats its self, and another
// import's objects carry another number. The root holds the number alone. 0: none (imported
// before objects were named).
UInt64 ImportSelfOf(const BaseObject* op);
UInt64 ImportNumberOf(UInt64 self);
// Whether op carries the self of an import of another number than `import` (0: unknown).
Bool IsOtherImportsObject(const BaseObject* op, UInt64 import);
// A number for a new import into doc with a root of that name, which no root at the top of
// doc carries.
UInt64 NewImportNumber(BaseDocument* doc, const String& rootName);

// The record an object stands for, so that an update pairs same-named objects with their own
// records whatever was added or removed around them. 0: none (the name alone says which).
void SetImportKey(BaseObject* op, UInt64 key);
UInt64 ImportKeyOf(const BaseObject* op);
// An element's: its placement, sizes and the bounding box of its points (while the reader holds
// them, that is until the instance pass is done).
UInt64 ElementKey(const cLoader& loader, const cMemory& memory, Int32 element);
UInt64 LightKey(const LightRecord& light);
UInt64 CameraKey(const CameraRecord& camera);
// The key of a target null: its owner's key, told apart from the owner's own.
UInt64 TargetKey(UInt64 ownerKey);

// ---- Tags ----------------------------------------------------------------------------------

// Stamps what one import of that number built below root: root gets the number, every object
// below the mark and its self, every tag the fingerprint of its settings as they stand. Run when
// the import is done with them.
void StampImport(BaseObject* root, UInt64 import);
// Whether the tag carries a fingerprint, that is, an import made it.
Bool IsImportTag(const BaseTag* tag);
// Whether the tag's settings are still as the import left them (links and the fingerprint
// itself aside).
Bool IsTagAsImported(const BaseTag* tag);
// Whether the links of a tag the import made still lead where the import left them (to elements
// of the same kind and name).
Bool AreTagLinksAsImported(const BaseTag* tag);
// Whether a tag below start carries a fingerprint (other imports below start left out, those
// of another number than `import` too).
// Documents imported before fingerprints existed carry none: there every tag of a kind the
// import makes counts as the import's.
Bool HasImportTagBelow(const BaseObject* start, UInt64 import);
Bool IsTagKindTheImportMakes(const BaseTag* tag);

// ---- What an update leaves alone -----------------------------------------------------------

// The user's lock (a NoUpdate tag), and the lock rule every part of an update keeps to: a
// locked object is kept once, as the user left it, with everything below it, and stands for the
// record of its own type and name, wherever the file moved that record. The name counts without
// the import's count at its end (` :: N`, where a record stood among those of its name, which
// the file's changes renumber). The key decides among same-named records (without a key, their
// order does); of records alike in name and key the lock takes one, and one fewer is built. A
// record of another name is never the lock's, whatever its key, so a locked object the user
// renamed, or whose record the file renamed, stays beside the record built again. What the
// target tag of a locked object aims at counts as locked. A lock on the root keeps the whole
// import.
Bool IsLocked(const BaseObject* op);
// The root of another import (it carries the product tag): its own import decides below it.
Bool IsOtherImport(const BaseObject* op);
