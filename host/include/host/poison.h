// Test and sanitizer builds fill memory that is handed out uninitialised with a pattern, so
// that an entry nobody wrote shows instead of passing for whatever the memory last held: as a
// 32-bit index it lies far beyond any count (0x7FF4F4F4), as a Real (64 or 32 bits) it is not
// a number. Builds that measure speed (benchmarks) leave the memory as it is.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace headless {

#if defined(HEADLESS_POISON_FRESH)
inline constexpr bool kPoisonFresh = true;
#else
inline constexpr bool kPoisonFresh = false;
#endif

// The pattern's 32-bit word, little-endian in memory.
inline constexpr uint32_t kPoisonWord = 0x7FF4F4F4u;

inline void PoisonFresh(void* p, size_t bytes) {
  if constexpr (kPoisonFresh) {
    if (!p || bytes == 0) return;
    // In phase with the address, so that a word or Real at an aligned place reads the whole
    // pattern wherever the range starts.
    auto* b = static_cast<unsigned char*>(p);
    const auto word = kPoisonWord;
    unsigned char pattern[4];
    std::memcpy(pattern, &word, sizeof pattern);
    const uintptr_t at = reinterpret_cast<uintptr_t>(b);
    // A few words byte by byte, then copies of what is done, doubling: a copy whose length is
    // a multiple of 4 keeps the phase, and memcpy is what the sanitizers check once a range.
    size_t done = bytes < 64 ? bytes : 64;
    for (size_t i = 0; i < done; ++i) b[i] = pattern[(at + i) % 4];
    while (done < bytes) {
      const size_t n = done < bytes - done ? done : bytes - done;
      std::memcpy(b + done, b, n);
      done += n;
    }
  }
}

}  // namespace headless
