// Faults in the pages of a large block from helper threads while its owner fills it from the
// front. First touch of fresh memory costs more than reading a file's bytes, and the kernel
// takes faults on several cores at once. The helpers only make the pages present (their
// contents stay as they are) and call nothing of the host beyond madvise.
#pragma once

#include "host/types.h"

namespace headless {

// Starts faulting in [block, block + bytes), cut to the block's usable bytes, front first; a
// range too small to pay for the threads, or a caller that may run on one CPU only, is left to
// the owner. One range at a time: a running one is stopped first.
void FaultInAhead(void* block, Int64 bytes);
// Returns once no helper runs any more.
void StopFaultIn();
// Stops the helpers if they work on `block`: called before it is reallocated or freed.
void StopFaultInOf(const void* block);

// For tests: the block of the range not stopped yet (null when none) and the helpers started
// on it.
struct FaultInState {
  const void* block = nullptr;
  Int32 helpers = 0;
};
FaultInState FaultInStateForTesting();

}  // namespace headless
