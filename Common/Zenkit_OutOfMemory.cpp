#include "Zenkit_OutOfMemory.h"

namespace {
// Imports run on the main thread only, one at a time.
Bool outOfMemory = false;
}  // namespace

void NoteOutOfMemory() { outOfMemory = true; }
Bool OutOfMemoryNoted() { return outOfMemory; }
void ClearOutOfMemory() { outOfMemory = false; }
