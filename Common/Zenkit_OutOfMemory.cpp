#include "Zenkit_OutOfMemory.h"

namespace {
// Imports run on the main thread only, one at a time.
Int64 failedBefore = 0;
}  // namespace

Bool OutOfMemoryNoted() { return HostOutOfMemoryCount() != failedBefore; }
void ClearOutOfMemory() { failedBefore = HostOutOfMemoryCount(); }
