#include "host/memory.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/state.h"
#include "host/plain_array.h"
#include "host/poison.h"

Bool HostAllocShouldFail() {
  headless::Host* host = headless::Host::CurrentOrNull();
  if (!host) return false;
  Int64& countdown = host->state().failAllocationCountdown;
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

namespace {

// Bytes of the blocks the allocator has handed out and not yet taken back, and the most
// there were at once.
std::atomic<Int64> liveBytes{0};
std::atomic<Int64> peakBytes{0};

void CountIn(void* p) {
  if (!p) return;
  const auto size = static_cast<Int64>(malloc_usable_size(p));
  const Int64 now = liveBytes.fetch_add(size, std::memory_order_relaxed) + size;
  Int64 peak = peakBytes.load(std::memory_order_relaxed);
  while (now > peak && !peakBytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
}

void CountOut(void* p) {
  if (p) liveBytes.fetch_sub(static_cast<Int64>(malloc_usable_size(p)), std::memory_order_relaxed);
}

}  // namespace

Int64 HostAllocatedBytes() { return liveBytes.load(std::memory_order_relaxed); }

Int64 HostPeakAllocatedBytes() { return peakBytes.load(std::memory_order_relaxed); }

void HostResetPeakAllocatedBytes() { peakBytes.store(liveBytes.load(std::memory_order_relaxed), std::memory_order_relaxed); }

void* HostAlloc(Int size, const char* file, Int32 line) {
  void* p = size < 0 || HostAllocShouldFail() ? nullptr : std::malloc(size == 0 ? 1 : static_cast<size_t>(size));
  if (!p) HostRecordOutOfMemory(file, line);
  else headless::PoisonFresh(p, static_cast<size_t>(size));
  CountIn(p);
  return p;
}

void* HostAllocClear(Int size, const char* file, Int32 line) {
  void* p = size < 0 || HostAllocShouldFail() ? nullptr : std::calloc(size == 0 ? 1 : static_cast<size_t>(size), 1);
  if (!p) HostRecordOutOfMemory(file, line);
  CountIn(p);
  return p;
}

void* HostRealloc(void* p, Int size, const char* file, Int32 line) {
  if (size < 0 || HostAllocShouldFail()) {
    HostRecordOutOfMemory(file, line);
    return nullptr;
  }
  const Int64 before = p ? static_cast<Int64>(malloc_usable_size(p)) : 0;
  void* q = std::realloc(p, size == 0 ? 1 : static_cast<size_t>(size));
  if (!q) {
    HostRecordOutOfMemory(file, line);
    return nullptr;
  }
  // The bytes past the old block are new.
  if (size > before) headless::PoisonFresh(static_cast<char*>(q) + before, static_cast<size_t>(size - before));
  liveBytes.fetch_sub(before, std::memory_order_relaxed);
  CountIn(q);
  return q;
}

void HostFree(void* p) {
  CountOut(p);
  std::free(p);
}
