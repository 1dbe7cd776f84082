#include "host/memory.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "state.h"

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

void* HostAlloc(Int size, const char* file, Int32 line) {
  void* p = size < 0 || HostAllocShouldFail() ? nullptr : std::malloc(size == 0 ? 1 : static_cast<size_t>(size));
  if (!p) HostRecordOutOfMemory(file, line);
  return p;
}

void* HostAllocClear(Int size, const char* file, Int32 line) {
  void* p = size < 0 || HostAllocShouldFail() ? nullptr : std::calloc(size == 0 ? 1 : static_cast<size_t>(size), 1);
  if (!p) HostRecordOutOfMemory(file, line);
  return p;
}

void* HostRealloc(void* p, Int size, const char* file, Int32 line) {
  void* q = size < 0 || HostAllocShouldFail() ? nullptr : std::realloc(p, size == 0 ? 1 : static_cast<size_t>(size));
  if (!q) HostRecordOutOfMemory(file, line);
  return q;
}

void HostFree(void* p) { std::free(p); }
