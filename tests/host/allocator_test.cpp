#include <gtest/gtest.h>
#include <malloc.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/huge_pages.h"
#include "core/page_filler.h"
#include "host/memory.h"
#include "host/poison.h"

namespace {

using headless::HugePageAdvice;

constexpr size_t kMiB = size_t{1} << 20;

// The buddy lists of a machine right after start and of one whose memory is cut into small
// pieces (four zones; counts of free blocks of 4 KB to 4 MB).
constexpr const char* kFreshBuddyinfo =
    "Node 0, zone      DMA      0      0      0      0      0      0      0      0      1      1      3 \n"
    "Node 0, zone    DMA32      2      3      6      2      5      5      2      0      2      1    752 \n"
    "Node 0, zone   Normal  55907  84246  59562  32122  14373   6334   2895   1194    500    265    135 \n";
constexpr const char* kFragmentedBuddyinfo =
    "Node 0, zone      DMA      0      0      0      0      0      0      0      0      1      1      3 \n"
    "Node 0, zone    DMA32  90000  50000   2000    300     10      3      2      1      1      0      0 \n"
    "Node 0, zone   Normal 148448  48214  21796   9292   4609   1889    568    156     48      3      1 \n";

TEST(HugePages, FreeBytesCountBlocksOfTwoMegabytesAndMoreInEveryZone) {
  // DMA 1 x 2 MB + 3 x 4 MB, DMA32 1 x 2 MB + 752 x 4 MB, Normal 265 x 2 MB + 135 x 4 MB.
  EXPECT_EQ(headless::FreeHugePageBytes(kFreshBuddyinfo, 2 * kMiB, 4096),
            (1 + 1 + 265) * 2 * kMiB + (3 + 752 + 135) * 4 * kMiB);
  EXPECT_EQ(headless::FreeHugePageBytes(kFragmentedBuddyinfo, 2 * kMiB, 4096), (1 + 3) * 2 * kMiB + (3 + 1) * 4 * kMiB);
  EXPECT_EQ(headless::FreeHugePageBytes("", 2 * kMiB, 4096), 0u);
  EXPECT_EQ(headless::FreeHugePageBytes("not a buddy list\n", 2 * kMiB, 4096), 0u);
}

// The advice for a block of 100 MB, by the kernel's settings and what it has free.
TEST(HugePages, ALargeBlockTakesTheAdviceOnlyWhereNoFaultWaitsForCompaction) {
  const size_t block = 100 * kMiB;
  struct Case {
    const char* enabled;
    const char* defrag;
    size_t freeHuge;
    HugePageAdvice advice;
  };
  const Case cases[] = {
      // Free huge pages cover the block twice over: taken whatever the defrag setting.
      {"always [madvise] never", "always defer defer+madvise [madvise] never", 2 * block, HugePageAdvice::Take},
      {"[always] madvise never", "[always] defer defer+madvise madvise never", 3 * block, HugePageAdvice::Take},
      // Too few free: an advised fault would compact. Refused where unadvised blocks take none
      // anyway, left to the system where it gives them to every block.
      {"always [madvise] never", "always defer defer+madvise [madvise] never", 2 * block - 1, HugePageAdvice::Refuse},
      {"always [madvise] never", "always defer [defer+madvise] madvise never", 0, HugePageAdvice::Refuse},
      {"always [madvise] never", "[always] defer defer+madvise madvise never", 0, HugePageAdvice::Refuse},
      {"[always] madvise never", "always defer defer+madvise [madvise] never", 0, HugePageAdvice::Leave},
      // Advised faults that never wait take the advice however few are free.
      {"always [madvise] never", "always [defer] defer+madvise madvise never", 0, HugePageAdvice::Take},
      {"always [madvise] never", "always defer defer+madvise madvise [never]", 0, HugePageAdvice::Take},
      // No huge pages at all, or settings that cannot be read.
      {"always madvise [never]", "always [defer] defer+madvise madvise never", 3 * block, HugePageAdvice::Leave},
      {"", "", 3 * block, HugePageAdvice::Leave},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.enabled) + " / " + c.defrag + " / free " + std::to_string(c.freeHuge));
    const headless::HugePageSettings settings = headless::ParseHugePageSettings(c.enabled, c.defrag, 2 * kMiB);
    EXPECT_EQ(headless::AdviceFor(settings, c.freeHuge, block), c.advice);
  }
}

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

// On this machine, a large block takes the advice the kernel's state calls for, over one
// mapping: advice on part of a mapping splits it, and a block over more than one mapping
// cannot be moved when it grows (realloc then copies all of it, every step of a growing array).
// Whether every page of [p, p + bytes) is present.
bool Resident(void* p, size_t bytes) {
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t from = reinterpret_cast<uintptr_t>(p) & ~(page - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + bytes + page - 1) & ~(page - 1);
  std::vector<unsigned char> present((to - from) / page);
  if (mincore(reinterpret_cast<void*>(from), to - from, present.data()) != 0) return false;
  for (unsigned char c : present)
    if (!(c & 1)) return false;
  return true;
}

// The block helpers were started on and not stopped yet, null when none.
const void* HelpedBlock() {
  const headless::FaultInState state = headless::FaultInStateForTesting();
  return state.helpers > 0 ? state.block : nullptr;
}

// The CPUs the calling thread may run on.
std::vector<int> AllowedCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cpus;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
  return cpus;
}

// Helpers need the advice and a second CPU.
bool HelpersCanStart() {
#if defined(MADV_POPULATE_WRITE)
  return AllowedCpus().size() > 1;
#else
  return false;
#endif
}

TEST(FaultInAhead, TheHelpersMakeTheBlockPresentAndLeaveItsContents) {
  constexpr Int kLarge = Int{64} << 20;
  auto* block = static_cast<unsigned char*>(HostAlloc(kLarge));
  ASSERT_NE(block, nullptr);
  std::memset(block, 0x5a, 4096);
  block[kLarge - 1] = 0xa5;
  // A range past the block is cut to it.
  HostFaultInAhead(block, Int64{1} << 40);
#if defined(MADV_POPULATE_WRITE)
  // A stop right away could come before the helpers start: wait for them (a kernel that
  // refuses the advice leaves the pages to the caller).
  if (madvise(block, 4096, MADV_POPULATE_WRITE) == 0) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!Resident(block, kLarge) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(Resident(block, kLarge));
  }
#endif
  HostFaultInStop();
  EXPECT_EQ(block[0], 0x5a);
  EXPECT_EQ(block[4095], 0x5a);
  EXPECT_EQ(block[kLarge - 1], 0xa5);
  HostFree(block);
}

TEST(FaultInAhead, GrowingOrFreeingTheBlockStopsTheHelpersFirst) {
  if (!HelpersCanStart()) GTEST_SKIP() << "no helper starts here";
  constexpr Int kLarge = Int{64} << 20;
  void* block = HostAlloc(kLarge);
  ASSERT_NE(block, nullptr);
  HostFaultInAhead(block, kLarge);
  ASSERT_EQ(HelpedBlock(), block);
  void* grown = HostRealloc(block, kLarge * 2);
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(HelpedBlock(), nullptr);
  HostFaultInAhead(grown, kLarge * 2);
  // Another block's free leaves the helpers at work; their own block's free stops them.
  HostFree(HostAlloc(kLarge));
  EXPECT_EQ(HelpedBlock(), grown);
  HostFree(grown);
  EXPECT_EQ(HelpedBlock(), nullptr);
  // Small ranges and null start no helper.
  HostFaultInAhead(nullptr, kLarge);
  EXPECT_EQ(HelpedBlock(), nullptr);
  void* small = HostAlloc(4096);
  HostFaultInAhead(small, 4096);
  EXPECT_EQ(HelpedBlock(), nullptr);
  HostFree(small);
  HostFaultInStop();
}

// One helper fewer than the CPUs the caller may run on, at most three: none on one CPU, where
// the owner's own stores fault the pages in. Each count is set on a thread of its own.
TEST(FaultInAhead, TheHelpersFollowTheCpusTheCallerMayRunOn) {
#if !defined(MADV_POPULATE_WRITE)
  GTEST_SKIP() << "no helper starts without the advice";
#endif
  const std::vector<int> cpus = AllowedCpus();
  constexpr Int kLarge = Int{64} << 20;
  void* block = HostAlloc(kLarge);
  ASSERT_NE(block, nullptr);
  for (size_t count = 1; count <= std::min<size_t>(cpus.size(), 5); ++count) {
    SCOPED_TRACE(std::to_string(count) + " CPUs");
    bool pinned = false;
    headless::FaultInState state;
    std::thread caller([&] {
      cpu_set_t set;
      CPU_ZERO(&set);
      for (size_t i = 0; i < count; ++i) CPU_SET(cpus[i], &set);
      pinned = sched_setaffinity(0, sizeof set, &set) == 0;
      HostFaultInAhead(block, kLarge);
      state = headless::FaultInStateForTesting();
      HostFaultInStop();
    });
    caller.join();
    ASSERT_TRUE(pinned);
    EXPECT_EQ(state.helpers, static_cast<Int32>(std::min<size_t>(count - 1, 3)));
    EXPECT_EQ(state.block, count > 1 ? block : nullptr);
  }
  HostFree(block);
}

// A child forked while the helpers run has their thread objects but not the threads: it
// forgets them, so that freeing the block and exiting do not wait for or join what is not
// there, and it may start helpers of its own.
TEST(FaultInAhead, AForkedChildForgetsTheParentsHelpers) {
  if (!HelpersCanStart()) GTEST_SKIP() << "no helper starts here";
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's allocator takes no lock over a fork: a parent thread that frees at that
  // moment leaves the child's allocator locked for good, whatever the code under test does.
  GTEST_SKIP() << "the sanitizer's allocator does not survive a fork beside running threads";
#endif
  constexpr Int kLarge = Int{64} << 20;
  void* block = HostAlloc(kLarge);
  ASSERT_NE(block, nullptr);
  HostFaultInAhead(block, kLarge);
  ASSERT_EQ(HelpedBlock(), block);
  std::fflush(nullptr);  // the child's exit must not write the parent's buffered output again
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    const headless::FaultInState inherited = headless::FaultInStateForTesting();
    if (inherited.block || inherited.helpers) _exit(2);
    HostFree(block);
    void* own = HostAlloc(kLarge);
    HostFaultInAhead(own, kLarge);
    if (HelpedBlock() != own) _exit(3);
    HostFree(own);
    std::exit(0);  // the whole exit path, which stops the helpers once more
  }
  // A child that joins a helper that is not there crashes or never ends: it is killed well before
  // the test's own time runs out.
  int status = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  pid_t ended = 0;
  while ((ended = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (ended == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  HostFree(block);
  ASSERT_NE(ended, 0) << "the child hung";
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(HugePages, ALargeBlockFollowsTheAdviceOverOneMapping) {
  constexpr Int kLarge = Int{64} << 20;
  // The advice judged before and after, so that a change of the kernel's free pages in
  // between cannot be taken for a fault.
  const HugePageAdvice before = headless::AdviceForBlock(kLarge);
  void* allocated = HostAlloc(kLarge);
  void* cleared = HostAllocClear(kLarge);
  void* grown = HostRealloc(HostAlloc(Int{36} << 20), kLarge);
  if (headless::AdviceForBlock(kLarge) != before) GTEST_SKIP() << "the kernel's free huge pages changed";
  if (before == HugePageAdvice::Leave) GTEST_SKIP() << "this kernel leaves huge pages to itself";
  for (void* p : {allocated, cleared, grown}) {
    SCOPED_TRACE(p == allocated ? "HostAlloc" : p == cleared ? "HostAllocClear" : "HostRealloc");
    ASSERT_NE(p, nullptr);
    const std::vector<Mapping> mappings = MappingsOfBlock(p);
    ASSERT_EQ(mappings.size(), 1u);
    EXPECT_EQ(Advised(mappings[0]), before == HugePageAdvice::Take) << "VmFlags:" << mappings[0].flags;
  }
  for (void* p : {allocated, cleared, grown}) HostFree(p);
}

// Every start and length, short and past the doubling copies: each byte is the pattern's byte
// for its address, and nothing outside the range is touched.
TEST(PoisonFresh, EveryByteIsInPhaseWithItsAddressAndTheRangeKeepsItsBounds) {
  if (!headless::kPoisonFresh) GTEST_SKIP() << "builds that measure speed leave fresh memory as it is";
  unsigned char pattern[4];
  std::memcpy(pattern, &headless::kPoisonWord, sizeof pattern);
  std::vector<unsigned char> block(1200);
  for (size_t start : {0, 1, 2, 3, 5}) {
    for (size_t bytes : {0, 1, 3, 4, 63, 64, 65, 127, 128, 200, 1000}) {
      std::fill(block.begin(), block.end(), 0xAB);
      headless::PoisonFresh(block.data() + start, bytes);
      for (size_t i = 0; i < block.size(); ++i) {
        const bool inside = i >= start && i < start + bytes;
        const unsigned char want = inside ? pattern[reinterpret_cast<uintptr_t>(block.data() + i) % 4] : 0xAB;
        ASSERT_EQ(block[i], want) << "start " << start << ", " << bytes << " bytes, byte " << i;
      }
    }
  }
}

}  // namespace
