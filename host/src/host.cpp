/*
 * Keeps a stack of running hosts through one process-wide pointer: each Host becomes current when
 * built and restores the host it displaced when destroyed. Transcript stores entries in order and
 * hands each new one to an optional onAdd listener.
 */
#include "host/headless.h"

#include <stdexcept>

#include "state.h"

namespace headless {
namespace {
Host* g_current = nullptr;
}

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

// The pointers point into the stored vector and stay valid only until the next Add.
std::vector<const TranscriptEntry*> Transcript::OfKind(TranscriptEntry::Kind k) const {
  std::vector<const TranscriptEntry*> out;
  for (const auto& e : entries_)
    if (e.kind == k) out.push_back(&e);
  return out;
}

Host::Host(Options options) : options_(std::move(options)), state_(std::make_unique<State>()) {
  previous_ = g_current;
  g_current = this;
}

Host::~Host() {
  // The host stays current while Shutdown and the state teardown run.
  Shutdown();
  state_.reset();
  g_current = previous_;
}

Host& Host::Current() {
  if (!g_current) throw std::logic_error("no headless host is running");
  return *g_current;
}

Host* Host::CurrentOrNull() { return g_current; }

void Host::FailAllocationAfter(Int64 n) { state_->failAllocationCountdown = n; }

}  // namespace headless
