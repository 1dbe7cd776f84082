/*
 * Hands out pieces from a linked list of host-allocated chunks by moving a cursor through the
 * newest shared chunk. A piece too large to share gets a chunk of its own, which leaves the cursor
 * and the shared chunk as they were. Each chunk's bytes are held before allocating, and the
 * destructor frees every chunk.
 */
#include "KOVEX_import_c4d_RecordPool.h"

#include <cstdint>
#include <cstring>

#include "host/memory.h"

namespace {

constexpr Int64 kChunkSize = 256 * 1024;
// A larger piece gets a chunk of its own, so that no chunk wastes more than a quarter.
constexpr Int64 kLargestShared = kChunkSize / 4;
constexpr Int64 kAlignment = 8;

}  // namespace

cRecordPool::~cRecordPool() {
  while (chunks) {
    Chunk* next = chunks->next;
    HostFree(chunks);
    chunks = next;
  }
}

void* cRecordPool::Alloc(Int64 size) { return Take(size, kAlignment); }

char* cRecordPool::Take(Int64 size, Int64 alignment) {
  if (size < 0) return nullptr;
  if (cursor) {
    const auto misalignment = static_cast<Int64>(reinterpret_cast<uintptr_t>(cursor) % alignment);
    char* piece = cursor + (misalignment ? alignment - misalignment : 0);
    // The piece <= end test comes first: aligning a cursor near the end can step past it, and end
    // - piece would then be negative.
    if (piece <= end && size <= end - piece) {
      cursor = piece + size;
      return piece;
    }
  }
  // Example: 64 KB + 1 bytes exceeds kLargestShared and gets its own chunk.
  const Bool own = size > kLargestShared;
  const Int64 payload = own ? size : kChunkSize;
  // The header keeps the payload aligned to 8 after the allocator's own alignment.
  static_assert(sizeof(Chunk) % kAlignment == 0);
  const Int64 bytes = static_cast<Int64>(sizeof(Chunk)) + payload;
  if (!holding.Take(bytes)) {
    lastFailure = HoldResult::REFUSED;
    return nullptr;
  }
  auto* chunk = static_cast<Chunk*>(HostAlloc(bytes, __FILE__, __LINE__));
  if (!chunk) {
    // Returns the held bytes so that the holding counts only chunks that exist.
    holding.Give(bytes);
    lastFailure = HoldResult::NO_MEMORY;
    return nullptr;
  }
  chunk->next = chunks;
  chunks = chunk;
  char* start = reinterpret_cast<char*>(chunk + 1);
  if (own) return start;
  cursor = start + size;
  end = start + payload;
  return start;
}

const char* cRecordPool::AddText(const char* text, Int64 length) {
  // Negative lengths also answer the literal, which takes no pool memory.
  if (length <= 0) return "";
  // Alignment 1 packs texts without gaps; the extra byte holds the terminating zero.
  char* copy = Take(length + 1, 1);
  if (!copy) return nullptr;
  std::memcpy(copy, text, static_cast<size_t>(length));
  copy[length] = 0;
  return copy;
}
