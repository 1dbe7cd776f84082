#include "core/page_filler.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace headless {
namespace {

// Smaller ranges fault in faster than threads start.
constexpr Int64 kSmallestFilled = Int64{16} << 20;
// Each helper takes every n-th piece, so that all of them stay just ahead of the owner.
constexpr uintptr_t kPieceBytes = uintptr_t{2} << 20;
constexpr Int32 kMaxHelpers = 3;

// The CPUs the calling thread may run on: a process pinned to some of the machine's cores has
// only those for its helpers.
Int32 UsableCpus() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
#endif
  return static_cast<Int32>(std::thread::hardware_concurrency());
}

class PageFiller {
 public:
  void Fill(void* block, Int64 bytes) {
    std::lock_guard<std::mutex> hold(mutex_);
    StopLocked();
#if defined(MADV_POPULATE_WRITE)
    if (!block || bytes < kSmallestFilled) return;
    // Never past the block: the pages beyond may belong to someone else.
    bytes = std::min(bytes, static_cast<Int64>(malloc_usable_size(block)));
    if (bytes < kSmallestFilled) return;
    // On one CPU the helpers would only take turns with the owner.
    const Int32 helpers = std::min(UsableCpus() - 1, kMaxHelpers);
    if (helpers < 1) return;
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t from = reinterpret_cast<uintptr_t>(block) & ~(page - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(block) + static_cast<uintptr_t>(bytes) + page - 1) & ~(page - 1);
    stop_.store(false, std::memory_order_relaxed);
    block_.store(block, std::memory_order_release);
    for (Int32 h = 0; h < helpers; ++h) {
      auto fill = [this, from, to, h, helpers] {
        for (uintptr_t at = from + h * kPieceBytes; at < to && !stop_.load(std::memory_order_relaxed);
             at += helpers * kPieceBytes) {
          // An older kernel refuses the advice: the owner's own stores fault the pages in.
          if (madvise(reinterpret_cast<void*>(at), std::min(kPieceBytes, to - at), MADV_POPULATE_WRITE) != 0) return;
        }
      };
      try {
        helpers_[h] = std::thread(fill);
      } catch (const std::system_error&) {
        return;  // no thread: the owner faults in the rest itself
      }
    }
#else
    (void)block;
    (void)bytes;
#endif
  }

  void Stop() {
    std::lock_guard<std::mutex> hold(mutex_);
    StopLocked();
  }

  // The frees and reallocations of every other block pass with one load.
  void StopIfOn(const void* block) {
    if (block && block_.load(std::memory_order_acquire) == block) Stop();
  }

  // Held over a fork, so that the child's copy is of no call half done.
  void BeforeFork() { mutex_.lock(); }
  void AfterForkInParent() { mutex_.unlock(); }
  // The child has the thread objects but not the threads: joining, detaching or destroying
  // them there is fatal, so they are written over unjoined and the range is forgotten.
  void AfterForkInChild() {
    for (std::thread& helper : helpers_) new (&helper) std::thread();
    block_.store(nullptr, std::memory_order_relaxed);
    stop_.store(false, std::memory_order_relaxed);
    mutex_.unlock();
  }

  FaultInState State() {
    std::lock_guard<std::mutex> hold(mutex_);
    FaultInState state;
    state.block = block_.load(std::memory_order_relaxed);
    for (const std::thread& helper : helpers_) state.helpers += helper.joinable() ? 1 : 0;
    return state;
  }

 private:
  void StopLocked() {
    stop_.store(true, std::memory_order_relaxed);
    for (std::thread& helper : helpers_)
      if (helper.joinable()) helper.join();
    block_.store(nullptr, std::memory_order_release);
  }

  std::mutex mutex_;
  std::thread helpers_[kMaxHelpers];
  std::atomic<bool> stop_{false};
  std::atomic<const void*> block_{nullptr};
};

// Never destroyed, so that a block freed late in the process's exit still finds it. Made when
// the library loads: a free must never be the allocation that fails.
PageFiller& Filler();
PageFiller* MakeFiller() {
#if defined(__linux__)
  pthread_atfork([] { Filler().BeforeFork(); }, [] { Filler().AfterForkInParent(); },
                 [] { Filler().AfterForkInChild(); });
#endif
  return new PageFiller;
}
PageFiller* const filler = MakeFiller();
PageFiller& Filler() { return *filler; }

// No helper runs past the host library's exit.
struct StopAtExit {
  ~StopAtExit() { Filler().Stop(); }
} stopAtExit;

}  // namespace

void FaultInAhead(void* block, Int64 bytes) { Filler().Fill(block, bytes); }

void StopFaultIn() { Filler().Stop(); }

void StopFaultInOf(const void* block) { Filler().StopIfOn(block); }

FaultInState FaultInStateForTesting() { return Filler().State(); }

}  // namespace headless
