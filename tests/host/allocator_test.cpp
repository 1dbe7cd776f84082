#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/memory.h"

namespace {

struct Mapping {
  uintptr_t start = 0, end = 0;
  std::string flags;  // the kernel's VmFlags: "hg" is the huge-page advice
};

// The mappings of this process that hold part of [from, to), from /proc/self/smaps.
std::vector<Mapping> MappingsOver(uintptr_t from, uintptr_t to) {
  std::ifstream smaps("/proc/self/smaps");
  std::vector<Mapping> all;
  for (std::string line; std::getline(smaps, line);) {
    unsigned long start = 0, end = 0;
    char rest = 0;
    // A mapping's first line reads "start-end perms ...", its fields "Name: value".
    if (std::sscanf(line.c_str(), "%lx-%lx %c", &start, &end, &rest) == 3) {
      all.push_back({start, end, {}});
    } else if (line.rfind("VmFlags:", 0) == 0 && !all.empty()) {
      all.back().flags = line.substr(8) + " ";
    }
  }
  std::vector<Mapping> over;
  for (const Mapping& m : all)
    if (m.start < to && m.end > from) over.push_back(m);
  return over;
}

// The pages of a block, from the page it starts in to the end of its usable bytes.
std::vector<Mapping> MappingsOfBlock(void* p) {
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto at = reinterpret_cast<uintptr_t>(p);
  return MappingsOver(at & ~(page - 1), at + malloc_usable_size(p));
}

bool Advised(const Mapping& m) { return m.flags.find(" hg ") != std::string::npos; }

// Whether this system takes the advice at all: a kernel without transparent huge pages
// refuses it, and then no block can carry it.
bool SystemTakesHugePageAdvice() {
  constexpr size_t kBytes = size_t{4} << 20;
  void* p = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return false;
  const bool taken = madvise(p, kBytes, MADV_HUGEPAGE) == 0;
  munmap(p, kBytes);
  return taken;
}

// A large block takes huge-page advice (the kernel marks its mapping "hg"), over one mapping.
// Advice on part of a mapping splits it, and a block over more than one mapping cannot be
// moved when it grows: realloc then copies all of it, every step of a growing record array.
TEST(HostAllocator, ALargeBlockTakesHugePageAdviceOverOneMapping) {
  if (!SystemTakesHugePageAdvice()) GTEST_SKIP() << "this kernel takes no huge-page advice";
  constexpr Int kLarge = Int{96} << 20;
  void* allocated = HostAlloc(kLarge);
  void* cleared = HostAllocClear(kLarge);
  void* grown = HostRealloc(HostAlloc(Int{40} << 20), kLarge);
  for (void* p : {allocated, cleared, grown}) {
    SCOPED_TRACE(p == allocated ? "HostAlloc" : p == cleared ? "HostAllocClear" : "HostRealloc");
    ASSERT_NE(p, nullptr);
    const std::vector<Mapping> mappings = MappingsOfBlock(p);
    ASSERT_EQ(mappings.size(), 1u);
    EXPECT_TRUE(Advised(mappings[0])) << "VmFlags:" << mappings[0].flags;
  }
  for (void* p : {allocated, cleared, grown}) HostFree(p);
}

}  // namespace
