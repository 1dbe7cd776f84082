#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "host/memory.h"

namespace {

// The mappings of this process that hold part of [from, to).
int MappingsOver(uintptr_t from, uintptr_t to) {
  std::ifstream maps("/proc/self/maps");
  int count = 0;
  for (std::string line; std::getline(maps, line);) {
    std::istringstream in(line);
    uintptr_t start = 0, end = 0;
    char dash = 0;
    in >> std::hex >> start >> dash >> end;
    if (start < to && end > from) ++count;
  }
  return count;
}

// The pages of a block, from the page it starts in to the end of its usable bytes.
int MappingsOfBlock(void* p) {
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto at = reinterpret_cast<uintptr_t>(p);
  return MappingsOver(at & ~(page - 1), at + malloc_usable_size(p));
}

// A large block takes huge-page advice. Advice on part of a mapping splits it, and a block
// over more than one mapping cannot be moved when it grows: realloc then copies all of it,
// every step of a growing record array.
TEST(HostAllocator, ALargeBlockStaysOneMappingWithItsHugePageAdvice) {
  constexpr Int kLarge = Int{96} << 20;
  void* allocated = HostAlloc(kLarge);
  void* cleared = HostAllocClear(kLarge);
  void* grown = HostRealloc(HostAlloc(Int{40} << 20), kLarge);
  for (void* p : {allocated, cleared, grown}) {
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(MappingsOfBlock(p), 1) << (p == allocated ? "HostAlloc" : p == cleared ? "HostAllocClear" : "HostRealloc");
  }
  for (void* p : {allocated, cleared, grown}) HostFree(p);
}

}  // namespace
