#include "host/headless.h"

#include <stdexcept>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "core/state.h"
#include "files/prefs.h"
#include "host/plain_array.h"

namespace headless {
namespace {
Host* g_current = nullptr;

// The host is the application, so it owns the allocator policy. An import makes and frees
// many small and medium blocks; by default glibc hands freed heap tops and large blocks
// back to the system and the next object faults the same pages in again. Keep them.
void TuneAllocator() {
#if defined(__GLIBC__)
  static const bool tuned = [] {
    mallopt(M_TOP_PAD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kOwnMappingBytes));
    return true;
  }();
  (void)tuned;
#endif
}
}  // namespace

void Transcript::Add(TranscriptEntry e) {
  entries_.push_back(std::move(e));
  if (onAdd) onAdd(entries_.back());
}

std::vector<std::string> Transcript::ConsoleLines() const {
  std::vector<std::string> lines;
  for (const auto& e : entries_)
    if (e.kind == TranscriptEntry::Kind::Console) lines.push_back(e.text);
  return lines;
}

std::vector<const TranscriptEntry*> Transcript::OfKind(TranscriptEntry::Kind k) const {
  std::vector<const TranscriptEntry*> out;
  for (const auto& e : entries_)
    if (e.kind == k) out.push_back(&e);
  return out;
}

Host::Host(Options options) : options_(std::move(options)), state_(std::make_unique<State>()) {
  TuneAllocator();
  previous_ = g_current;
  g_current = this;
  // A missing or corrupt preferences file is reported there and never stops the start.
  LoadPreferences(*state_);
}

Host::~Host() {
  Shutdown();
  state_.reset();
  g_current = previous_;
}

Host& Host::Current() {
  if (!g_current) throw std::logic_error("no headless host is running");
  return *g_current;
}

Host* Host::CurrentOrNull() { return g_current; }

const StatusLine& Host::status() const { return state_->status; }

static_assert(std::atomic<int>::is_always_lock_free, "PostInterrupt must be safe in a signal handler");

bool Host::TakeInterrupt() noexcept {
  int pending = interrupts_.load(std::memory_order_relaxed);
  while (pending > 0)
    if (interrupts_.compare_exchange_weak(pending, pending - 1, std::memory_order_relaxed)) return true;
  return false;
}

void Host::FailAllocationAfter(Int64 n, Allocations kinds) {
  state_->failAllocationCountdown = n;
  state_->failHostAllocatorOnly = kinds == Allocations::HostAllocatorOnly;
  state_->failAllocationThread = std::this_thread::get_id();
}
bool Host::AllocationFailurePending() const { return state_->failAllocationCountdown > 0; }

}  // namespace headless
