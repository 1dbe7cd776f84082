// The module's record that an allocation failed. Whoever meets a failed allocation notes it
// here, so that no step can swallow it; the import driver reads the note after each step and
// ends the import with its out-of-memory result.
#pragma once
#include "host/types.h"

void NoteOutOfMemory();
Bool OutOfMemoryNoted();
void ClearOutOfMemory();

// The pointer as given; a null one is noted as a failed allocation.
template <typename T>
T* NoteIfNull(T* allocated) {
  if (!allocated) NoteOutOfMemory();
  return allocated;
}
