// The main-thread job queue.
#include <thread>

#include "core/state.h"
#include "host/memory.h"
#include "host/plugin.h"

using headless::Host;

Bool ExecuteOnMainThread(MainThreadJob& job) {
  Host* host = Host::CurrentOrNull();
  if (!host) return false;
  if (GeIsMainThread()) {
    CatchOutOfMemory([&] { job.Run(); });
    return true;
  }
  headless::State& s = host->state();
  std::unique_lock lock(s.jobMutex);
  s.jobs.push_back(&job);
  s.jobDone.wait(lock, [&] { return s.finishedJobs.count(&job) != 0; });
  s.finishedJobs.erase(&job);
  return true;
}

void GeYieldStep() { std::this_thread::yield(); }

namespace headless {

Int32 RunMainThreadJobs(State& s) {
  Int32 ran = 0;
  for (;;) {
    MainThreadJob* job = nullptr;
    {
      std::lock_guard lock(s.jobMutex);
      if (s.jobs.empty()) break;
      job = s.jobs.front();
      s.jobs.pop_front();
    }
    // The thread that waits for the job is told it ran, also when it ran out of memory.
    CatchOutOfMemory([&] { job->Run(); });
    ++ran;
    {
      std::lock_guard lock(s.jobMutex);
      s.finishedJobs.insert(job);
    }
    s.jobDone.notify_all();
  }
  return ran;
}

}  // namespace headless
