// One pool for the many small pieces of the parameter blocks (entries, cells, texts): they are
// carved from large chunks, so that each costs its own bytes rather than an allocation, and
// all of it is freed at once with the pool. Each chunk holds its bytes against the allowance.
#pragma once

#include "KOVEX_import_c4d_Allowance.h"
#include "host/types.h"

class cRecordPool {
 public:
  explicit cRecordPool(cAllowance* allowance = nullptr) : holding(allowance) {}
  ~cRecordPool();
  cRecordPool(const cRecordPool&) = delete;
  cRecordPool& operator=(const cRecordPool&) = delete;

  // `bytes` of uninitialised memory aligned to 8; null when the allowance refuses a chunk or
  // memory runs out (LastFailure tells which).
  void* Alloc(Int64 bytes);
  // A zero-terminated copy of `length` bytes; "" for no bytes; null as for Alloc.
  const char* AddText(const char* text, Int64 length);
  // Bytes taken from the host allocator.
  Int64 Bytes() const { return holding.Bytes(); }
  HoldResult LastFailure() const { return lastFailure; }

 private:
  char* Take(Int64 size, Int64 alignment);

  struct Chunk {
    Chunk* next;
  };
  Chunk* chunks = nullptr;
  char* cursor = nullptr;
  char* end = nullptr;
  cHolding holding;
  HoldResult lastFailure = HoldResult::OK;
};
