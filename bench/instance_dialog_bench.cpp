// Sorting the rows of the instance dialog by a header click, for growing numbers of rows, on an
// in-process host. Each click sorts every row once (names, then counts with ties by name).
//   kovex_instance_dialog_bench [ROUNDS]
// Prints the median time of one sort per row count and the ratio measured in this run:
//   - the cost per row of a sort at 32,000 rows over that at 2,000 rows; a sort in n log n
//     stays near 1.4, a quadratic one reaches 16. Target at most 2.5.
// Exit code 2 when the target is missed.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "KOVEX_import_c4d_DlgInstance.h"
#include "KOVEX_import_c4d_InstanceTree.h"
#include "KOVEX_import_c4d_Memory.h"
#include "bench_host.h"
#include "bench_timing.h"
#include "host/memory.h"

namespace {

namespace fs = std::filesystem;
using Action = headless::DialogAction;

// Entries named like the base names of a large file: a few words with numbers, many repeated.
void FillEntries(cMemory& memory, Int32 count) {
  memory.instanceEntries = static_cast<InstanceEntry*>(HostAlloc(count * static_cast<Int>(sizeof(InstanceEntry))));
  if (!memory.instanceEntries) std::exit(1);
  std::mt19937 random(static_cast<unsigned>(count));
  const char* const words[] = {"Door", "Window", "Chair", "Table", "Lamp", "Column"};
  for (Int32 i = 0; i < count; ++i) {
    InstanceEntry* entry = ::new (static_cast<void*>(&memory.instanceEntries[i])) InstanceEntry();
    const std::string name = std::string(words[random() % 6]) + " " + std::to_string(random() % (count / 4 + 1));
    entry->baseName = String(name.c_str());
    entry->classIndex = static_cast<Int32>(random() % 2) * 6;
    entry->useCount = 1 + static_cast<Int32>(random() % 20);
  }
  memory.instanceEntryCapacity = count;
  memory.instanceEntryCount = count;
}

// The seconds of each of the header clicks' sorts in one opening of the dialog.
std::vector<double> SortTimes(const fs::path& work, Int32 rows) {
  const std::unique_ptr<headless::Host> started = bench::StartModuleHost(work);
  headless::Host& host = *started;

  std::vector<double> seconds;
  {
    cMemory memory(nullptr, nullptr, nullptr, nullptr);
    FillEntries(memory, rows);
    bench::Clock::time_point clicked;
    std::vector<Action> actions;
    // Names ascending, descending, then counts descending (ties by name), ascending.
    for (const Int32 column : {COLUMN_NAME, COLUMN_NAME, COLUMN_COUNT, COLUMN_COUNT}) {
      actions.push_back({.kind = Action::Inspect, .inspect = [&](const GeDialog&) { clicked = bench::Clock::now(); }});
      actions.push_back({.kind = Action::TreeHeaderClick, .gadget = IDC_INSTANCE_TREE, .column = column});
      actions.push_back({.kind = Action::Inspect,
                         .inspect = [&](const GeDialog&) { seconds.push_back(bench::Seconds(clicked, bench::Clock::now())); }});
    }
    actions.push_back({.kind = Action::Cancel});
    host.script().dialogs.push_back(std::move(actions));
    cDlgInstance dialog(&memory);
    dialog.Open(-1, -1, 0, 0);
  }
  host.Shutdown();
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const fs::path work = fs::temp_directory_path() / ("kovex-instance-dialog-bench-" + std::to_string(::getpid()));
  std::error_code ec;
  fs::create_directories(work, ec);
  const Int32 counts[] = {500, 2000, 8000, 32000};
  std::vector<std::vector<double>> times(std::size(counts));
  // Rounds interleave the sizes, so that a change in the machine's load touches all alike.
  for (int r = 0; r < rounds; ++r)
    for (size_t i = 0; i < std::size(counts); ++i) {
      const std::vector<double> t = SortTimes(work, counts[i]);
      times[i].insert(times[i].end(), t.begin(), t.end());
    }
  fs::remove_all(work, ec);

  std::vector<double> perRow;
  for (size_t i = 0; i < std::size(counts); ++i) {
    const double median = bench::Median(times[i]);
    perRow.push_back(median / counts[i]);
    std::printf("%6d rows: %9.4f s per sort, %7.3f us per row (median of %zu sorts)\n", counts[i], median,
                perRow.back() * 1e6, times[i].size());
  }
  const double ratio = perRow[3] / perRow[1];
  std::printf("cost per row, 32,000 rows over 2,000 rows: %.2f (target at most 2.5)\n", ratio);
  return ratio <= 2.5 ? 0 : 2;
}
