#include "host/memory.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "core/huge_pages.h"
#include "core/page_filler.h"
#include "core/state.h"
#include "host/plain_array.h"
#include "host/poison.h"

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

// A block that is a mapping of its own takes huge pages while the kernel has them free (see
// core/huge_pages.h). The advice covers the whole mapping, from the page the block starts in
// to the end of its usable bytes: advice on part of a mapping would split it in two, and
// realloc cannot move a block that lies in more than one mapping, it would copy the whole
// block at every growth. A growing block is judged again at each growth.
void AdviseLargeBlock(void* p, Int size) {
#if defined(MADV_HUGEPAGE)
  if (p && static_cast<size_t>(size) >= headless::kOwnMappingBytes) {
    const headless::HugePageAdvice advice = headless::AdviceForBlock(static_cast<size_t>(size));
    if (advice == headless::HugePageAdvice::Leave) return;
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t from = reinterpret_cast<uintptr_t>(p) & ~(page - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + malloc_usable_size(p) + page - 1) & ~(page - 1);
    madvise(reinterpret_cast<void*>(from), to - from,
            advice == headless::HugePageAdvice::Take ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
  }
#endif
}

}  // namespace

namespace {
// The hook's answer; the caller records the failure with its own source location.
bool HookFails(bool operatorNew = false) {
  headless::Host* host = headless::Host::CurrentOrNull();
  if (!host) return false;
  headless::State& state = host->state();
  if (state.failAllocationCountdown <= 0 || std::this_thread::get_id() != state.failAllocationThread) return false;
  if (operatorNew && state.failHostAllocatorOnly) return false;
  return --state.failAllocationCountdown == 0;
}
}  // namespace

Bool HostAllocShouldFail() {
  if (!HookFails()) return false;
  HostRecordOutOfMemory("failure hook", 0);
  return true;
}

namespace {
// Every failed allocation of the process, of whatever kind: whoever must know whether memory
// ran out compares it with what it read before.
std::atomic<Int64> failedAllocations{0};
}  // namespace

Int64 HostOutOfMemoryCount() { return failedAllocations.load(std::memory_order_relaxed); }

void HostRecordOutOfMemory(const char* file, Int32 line) {
  failedAllocations.fetch_add(1, std::memory_order_relaxed);
  headless::Host* host = headless::Host::CurrentOrNull();
  // The transcript's line needs memory itself: where there is none the count stands alone,
  // and a failure while the line is made is not recorded again.
  thread_local bool recording = false;
  if (!host || recording) return;
  recording = true;
  try {
    host->transcript().Add({headless::TranscriptEntry::Kind::OutOfMemory,
                            std::string(file ? file : "?") + ":" + std::to_string(line), line, 0});
  } catch (const std::bad_alloc&) {
  }
  recording = false;
}

void* HostOperatorNew(size_t size, size_t alignment) noexcept {
  void* p = nullptr;
  if (HookFails(true)) p = nullptr;
  else if (alignment <= alignof(std::max_align_t)) p = std::malloc(size == 0 ? 1 : size);
  else if (posix_memalign(&p, alignment, size == 0 ? 1 : size) != 0) p = nullptr;
  if (!p) HostRecordOutOfMemory("operator new", 0);
  return p;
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
  void* p = size < 0 || HookFails() ? nullptr : std::malloc(size == 0 ? 1 : static_cast<size_t>(size));
  AdviseLargeBlock(p, size);
  if (!p) HostRecordOutOfMemory(file, line);
  else headless::PoisonFresh(p, static_cast<size_t>(size));
  CountIn(p);
  return p;
}

void* HostAllocClear(Int size, const char* file, Int32 line) {
  void* p = size < 0 || HookFails() ? nullptr : std::calloc(size == 0 ? 1 : static_cast<size_t>(size), 1);
  AdviseLargeBlock(p, size);
  if (!p) HostRecordOutOfMemory(file, line);
  CountIn(p);
  return p;
}

void* HostRealloc(void* p, Int size, const char* file, Int32 line) {
  if (size < 0 || HookFails()) {
    HostRecordOutOfMemory(file, line);
    return nullptr;
  }
  // The helpers must not fault in pages of a block that realloc moves or shrinks.
  headless::StopFaultInOf(p);
  const Int64 before = p ? static_cast<Int64>(malloc_usable_size(p)) : 0;
  void* q = std::realloc(p, size == 0 ? 1 : static_cast<size_t>(size));
  if (!q) {
    HostRecordOutOfMemory(file, line);
    return nullptr;
  }
  AdviseLargeBlock(q, size);
  // The bytes past the old block are new.
  if (size > before) headless::PoisonFresh(static_cast<char*>(q) + before, static_cast<size_t>(size - before));
  liveBytes.fetch_sub(before, std::memory_order_relaxed);
  CountIn(q);
  return q;
}

void HostFree(void* p) {
  headless::StopFaultInOf(p);
  CountOut(p);
  std::free(p);
}

void HostFaultInAhead(void* block, Int64 bytes) { headless::FaultInAhead(block, bytes); }

void HostFaultInStop() { headless::StopFaultIn(); }
