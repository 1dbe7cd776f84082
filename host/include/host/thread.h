// The main-thread job queue.
//
// Host choices made here:
// - A job run from the main thread runs at once, inside the call.
// - A job run from another thread is queued; the main thread runs it the next time the host
//   pumps its queue (headless::RunMainThreadJobs, called by the runner and between events),
//   while the caller waits without a time-out.
#pragma once
#include "host/types.h"

class MainThreadJob {
 public:
  virtual ~MainThreadJob() = default;
  virtual void Run() = 0;
};

// Runs the job on the main thread and returns when it has run. False when no host runs.
Bool ExecuteOnMainThread(MainThreadJob& job);
// Lets other threads run for a moment (a spinning wait's step).
void GeYieldStep();

namespace headless {
struct State;
// Runs the jobs queued by other threads; answers how many ran.
Int32 RunMainThreadJobs(State& state);
}  // namespace headless
