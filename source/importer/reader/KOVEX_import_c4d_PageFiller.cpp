#include "KOVEX_import_c4d_PageFiller.h"

#include <algorithm>
#include <cstdint>
#include <system_error>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

// Smaller ranges fault in faster than threads start.
constexpr Int64 kSmallestFilled = Int64{16} << 20;
// Each helper takes every n-th piece, so that all of them stay just ahead of the reader.
constexpr uintptr_t kPieceBytes = uintptr_t{2} << 20;

}  // namespace

void cPageFiller::Fill(void* data, Int64 bytes) {
  Stop();
#if defined(MADV_POPULATE_WRITE)
  if (!data || bytes < kSmallestFilled) return;
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t from = reinterpret_cast<uintptr_t>(data) & ~(page - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(data) + static_cast<uintptr_t>(bytes) + page - 1) & ~(page - 1);
  const Int32 helpers = std::clamp(static_cast<Int32>(std::thread::hardware_concurrency()) - 1, 1, kMaxHelpers);
  stop_.store(false, std::memory_order_relaxed);
  for (Int32 h = 0; h < helpers; ++h) {
    auto fill = [this, from, to, h, helpers] {
      for (uintptr_t at = from + h * kPieceBytes; at < to && !stop_.load(std::memory_order_relaxed);
           at += helpers * kPieceBytes) {
        // An older kernel refuses the advice: the reader's own stores fault the pages in.
        if (madvise(reinterpret_cast<void*>(at), std::min(kPieceBytes, to - at), MADV_POPULATE_WRITE) != 0) return;
      }
    };
    try {
      helpers_[h] = std::thread(fill);
    } catch (const std::system_error&) {
      return;  // no thread: the reader faults in the rest itself
    }
  }
#else
  (void)data;
  (void)bytes;
#endif
}

void cPageFiller::Stop() {
  stop_.store(true, std::memory_order_relaxed);
  for (std::thread& helper : helpers_)
    if (helper.joinable()) helper.join();
}
