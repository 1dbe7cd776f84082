// Faults in the pages of a large record array from helper threads while the reader fills it
// from the front. First touch of fresh memory costs more than reading the file's bytes, and the
// kernel takes faults on several cores at once. The helpers only make the pages present (their
// contents stay as they are) and call nothing of the host.
#pragma once

#include <atomic>
#include <thread>

#include "host/types.h"

class cPageFiller {
 public:
  cPageFiller() = default;
  ~cPageFiller() { Stop(); }
  cPageFiller(const cPageFiller&) = delete;
  cPageFiller& operator=(const cPageFiller&) = delete;

  // Starts faulting in [data, data + bytes), front first; a range too small to pay for the
  // threads is left to the reader. Only one range at a time: a running one is stopped first.
  void Fill(void* data, Int64 bytes);
  // Returns once no helper runs any more. Called before the range moves or is freed, and
  // when the reader is past it.
  void Stop();

 private:
  static constexpr Int32 kMaxHelpers = 3;
  std::thread helpers_[kMaxHelpers];
  std::atomic<bool> stop_{false};
};
