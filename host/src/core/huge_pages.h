// Whether a large block of the allocator takes transparent huge pages. One fault per 2 MB
// instead of one per 4 KB makes first touch of a large block several times cheaper, but where
// the kernel has no free huge pages the advice makes every fault wait while it compacts memory,
// which costs more than it saves. So a block takes the advice only while the kernel has free
// huge pages for it, or where advised faults never wait for compaction.
#pragma once
#include <cstddef>
#include <string_view>

namespace headless {

// The kernel's transparent huge-page settings, as far as the advice is concerned.
struct HugePageSettings {
  bool offered = false;        // "enabled" is not [never]
  bool always = false;         // "enabled" is [always]: unadvised blocks take them too
  bool adviceWaits = true;     // "defrag" makes an advised fault compact memory
  size_t hugePageBytes = size_t{2} << 20;
};

// From the texts of the kernel's "enabled" and "defrag" settings ("always [madvise] never").
HugePageSettings ParseHugePageSettings(std::string_view enabled, std::string_view defrag, size_t hugePageBytes);

// Bytes in free blocks of at least `hugePageBytes`, over all zones of /proc/buddyinfo's text.
size_t FreeHugePageBytes(std::string_view buddyinfo, size_t hugePageBytes, size_t pageBytes);

enum class HugePageAdvice { Take, Refuse, Leave };

// The advice for a block of `bytes` given the settings and the free huge-page bytes: taken when
// it cannot wait or the free ones cover the block twice over (other allocations draw on them
// too); refused where no advice would give none anyway; else the system's choice is left alone.
HugePageAdvice AdviceFor(const HugePageSettings& settings, size_t freeHugeBytes, size_t bytes);

// The advice for a block of `bytes` on this machine now: the settings are read once, the free
// huge pages at each call (a small read, once per large block).
HugePageAdvice AdviceForBlock(size_t bytes);

}  // namespace headless
