/*
 * Routes allocations through malloc, calloc and realloc while letting the current host inject a
 * single failure and recording each failed request in its transcript. Large blocks get a huge-page
 * hint where the system offers one.
 */
#include "host/memory.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "host/plain_array.h"
#include "state.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

// A block that is a mapping of its own takes huge pages where the system offers them: one
// fault per 2 MB instead of one per 4 KB, and first touch is what large blocks cost most.
void* Advised(void* p, Int size) {
#if defined(MADV_HUGEPAGE)
  if (p && static_cast<size_t>(size) >= headless::kOwnMappingBytes) {
    constexpr uintptr_t kHuge = uintptr_t{2} << 20;
    // Only whole 2 MB pages inside the block are advised: p at 1 MB with size 4 MB advises the
    // range from 2 MB to 4 MB.
    const uintptr_t from = (reinterpret_cast<uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + static_cast<uintptr_t>(size)) & ~(kHuge - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
  }
#endif
  return p;
}

}  // namespace

Bool HostAllocShouldFail() {
  headless::Host* host = headless::Host::CurrentOrNull();
  if (!host) return false;
  Int64& countdown = host->state().failAllocationCountdown;
  // FailAllocationAfter(n) makes the nth following request fail once; the countdown then stays at
  // 0. Zero or a negative count disables it.
  if (countdown <= 0) return false;
  return --countdown == 0;
}

void HostRecordOutOfMemory(const char* file, Int32 line) {
  headless::Host* host = headless::Host::CurrentOrNull();
  if (!host) return;
  ++host->state().outOfMemoryRecords;
  host->transcript().Add({headless::TranscriptEntry::Kind::OutOfMemory,
                          std::string(file ? file : "?") + ":" + std::to_string(line), line, 0});
}

void* HostAlloc(Int size, const char* file, Int32 line) {
  // Size 0 asks for one byte so that null always means failure; a negative size fails without
  // allocating.
  void* p = size < 0 || HostAllocShouldFail() ? nullptr : std::malloc(size == 0 ? 1 : static_cast<size_t>(size));
  if (!p) HostRecordOutOfMemory(file, line);
  return Advised(p, size);
}

void* HostAllocClear(Int size, const char* file, Int32 line) {
  void* p = size < 0 || HostAllocShouldFail() ? nullptr : std::calloc(size == 0 ? 1 : static_cast<size_t>(size), 1);
  if (!p) HostRecordOutOfMemory(file, line);
  return Advised(p, size);
}

void* HostRealloc(void* p, Int size, const char* file, Int32 line) {
  void* q = size < 0 || HostAllocShouldFail() ? nullptr : std::realloc(p, size == 0 ? 1 : static_cast<size_t>(size));
  // On failure the original block stays allocated and owned by the caller.
  if (!q) HostRecordOutOfMemory(file, line);
  return Advised(q, size);
}

void HostFree(void* p) { std::free(p); }
