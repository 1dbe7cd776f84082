// Whether memory ran out. The host counts every allocation of the process that fails, of
// whatever kind; an import reads that count when it starts and after each step, so that no
// step can swallow a failure, and a null that is no failed allocation (an empty string's
// copy, a tag type that is not registered) is never taken for one.
#pragma once
#include <new>

#include "host/memory.h"
#include "host/types.h"

Bool OutOfMemoryNoted();
// From now on only failures after this call count.
void ClearOutOfMemory();

// Runs `body` and answers what it answers; where it runs out of memory (std::bad_alloc, the
// host counted the failure), answers `onFailure`. For the places the host calls into.
template <typename R, typename F>
R CatchOutOfMemory(R onFailure, F&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    // A bad size (std::bad_array_new_length) fails without an allocation: count it too.
    if (!OutOfMemoryNoted()) HostRecordOutOfMemory(__FILE__, __LINE__);
    return onFailure;
  }
}

// The same for a body that answers nothing.
template <typename F>
void CatchOutOfMemory(F&& body) noexcept {
  CatchOutOfMemory(0, [&] {
    body();
    return 0;
  });
}
