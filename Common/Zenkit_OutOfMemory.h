// Whether memory ran out. The host counts every allocation of the process that fails, of
// whatever kind; an import reads that count when it starts and after each step, so that no
// step can swallow a failure, and a null that is no failed allocation (an empty string's
// copy, a tag type that is not registered) is never taken for one. Where the host calls into
// the module, CatchOutOfMemory (host/memory.h) ends a std::bad_alloc.
#pragma once
#include "host/memory.h"
#include "host/types.h"

Bool OutOfMemoryNoted();
// From now on only failures after this call count.
void ClearOutOfMemory();
