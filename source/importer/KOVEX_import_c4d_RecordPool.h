// One pool for the many small pieces of the parameter blocks (entries, cells, texts): they are
// carved from large chunks, so that each costs its own bytes rather than an allocation, and
// all of it is freed at once with the pool.
#pragma once

#include "host/types.h"

class cRecordPool {
 public:
  cRecordPool() = default;
  ~cRecordPool();
  cRecordPool(const cRecordPool&) = delete;
  cRecordPool& operator=(const cRecordPool&) = delete;

  // `bytes` of uninitialised memory aligned to 8; null when memory runs out.
  void* Alloc(Int64 bytes);
  // A zero-terminated copy of `length` bytes; "" for no bytes; null when memory runs out.
  const char* AddText(const char* text, Int64 length);
  // Bytes taken from the host allocator.
  Int64 Bytes() const { return bytes; }

 private:
  char* Take(Int64 size, Int64 alignment);

  struct Chunk {
    Chunk* next;
  };
  Chunk* chunks = nullptr;
  char* cursor = nullptr;
  char* end = nullptr;
  Int64 bytes = 0;
};
