// A whole import through the args.runner (`headless-host open FILE`, default options) against a
// budget measured in the same run: 1.5 x read() of the file into fresh memory + 4 x
// meshoptimizer's meshopt_generateVertexRemap over all corner points (one point per polygon
// corner, as the importer makes them before its weld).
//   kovex_import_bench [--args.runner PATH | --write DIR] [ROUNDS [WALLS...]]
// The scene is walls written by tests/support's writer: each wall an element holding a box cut
// into 12 segments along its length (50 quads on 52 shared points), on 50 shaders and 8 layers
// (400 polygon objects once grouped). Defaults: 3 rounds of 20, 25,000 and 100,000 walls.
// Rounds interleave the files and the baselines. For each file it prints the medians, the
// import's ratio to the budget, the args.runner's peak memory against file size + points x 24 +
// polygons x 112 bytes (the document's geometry, counted from the optimisation's console
// lines), and the import's "File Load Time". Targets, for the largest file: import at most 1.0
// x the budget, peak memory at most 1.0 x that size; for the smallest: "File Load Time" under
// 10 ms. Exit code 2 when a target is missed. --args.runner measures another build's args.runner; --write
// only writes the files into DIR (for profiling).
#include <meshoptimizer.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "bench_scenes.h"
#include "bench_spawner.h"
#include "bench_timing.h"
#include "kovex_writer.h"

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::Median;
using bench::Seconds;
using bench::Corner;

// The remap table is allocated and touched outside the measured time, as in the weld bench.
double TimeRemap(const std::vector<Corner>& corners, std::vector<unsigned int>& remap) {
  const Clock::time_point start = Clock::now();
  meshopt_generateVertexRemap(remap.data(), nullptr, corners.size(), corners.data(), corners.size(), sizeof(Corner));
  return Seconds(start, Clock::now());
}

struct Import {
  double seconds = 0;
  double peakMiB = 0;
  double loadSeconds = -1;  // "File Load Time"
  int64_t points = 0, polygons = 0;
};

// Runs the args.runner on the file with the console going to `log`; exits when the import fails.
Import RunImport(bench::Spawner& spawner, const std::string& runner, const std::string& file, const std::string& log) {
  const bench::Spawner::Result run = spawner.Run({runner, "open", file}, log);
  if (!run.ok) {
    std::fprintf(stderr, "the import of %s failed; its console is in %s\n", file.c_str(), log.c_str());
    std::exit(1);
  }
  Import result;
  result.seconds = run.seconds;
  result.peakMiB = run.peakMiB;
  // The document's points and polygons from the optimisation's lines, and the load time.
  std::ifstream in(log);
  const std::string optimized = "Optimized: Point / Polygon Number:", load = "File Load Time:";
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, optimized.size(), optimized) == 0) {
      std::istringstream counts(line.substr(optimized.size()));
      int64_t p = 0, q = 0;
      char slash = 0;
      counts >> p >> slash >> q;
      result.points += p;
      result.polygons += q;
    } else if (line.compare(0, load.size(), load) == 0) {
      result.loadSeconds = std::strtod(line.c_str() + load.size(), nullptr);
    }
  }
  if (result.polygons == 0 || result.loadSeconds < 0) {
    std::fprintf(stderr, "no object counts or load time in the console of %s (%s)\n", file.c_str(), log.c_str());
    std::exit(1);
  }
  return result;
}

struct Run {
  int32_t walls = 0;
  std::string path;
  size_t size = 0;
  std::vector<Corner> corners;
  std::vector<double> reads, remaps, imports, peaks, loads;
  Import last;
};

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  const bench::RunnerArgs args = bench::ParseRunnerArgs(argc, argv, KOVEX_RUNNER);
  std::vector<Run> runs;
  for (int i = args.next; i < argc; ++i) runs.push_back({std::max(1, std::atoi(argv[i])), {}, 0, {}, {}, {}, {}, {}, {}, {}});
  if (runs.empty())
    for (int32_t walls : {20, 25000, 100000}) runs.push_back({walls, {}, 0, {}, {}, {}, {}, {}, {}, {}});

  bench::Spawner spawner;
  const fs::path work = bench::WorkFolder(args, "import");
  std::error_code ec;
  const std::string log = (work / "console.txt").string();
  for (Run& r : runs) {
    r.path = (work / ("walls-" + std::to_string(r.walls) + ".kovex")).string();
    const std::vector<uint8_t> bytes = kovex_test::Write(bench::MakeWalls(r.walls, r.corners));
    r.size = bytes.size();
    if (!kovex_test::WriteFile(r.path, bytes)) {
      std::fprintf(stderr, "cannot write %s\n", r.path.c_str());
      return 1;
    }
  }
  if (!args.write.empty()) return 0;

  for (int i = 0; i < args.rounds; ++i)
    for (Run& r : runs) {
      std::vector<unsigned int> remap(r.corners.size(), 0);
      bench::TimeFreshRead(r.path, r.size);  // the file into the page cache
      r.reads.push_back(bench::TimeFreshRead(r.path, r.size));
      r.remaps.push_back(TimeRemap(r.corners, remap));
      bench::TimeFreshRead(r.path, r.size);
      r.last = RunImport(spawner, args.runner, r.path, log);
      r.imports.push_back(r.last.seconds);
      r.peaks.push_back(r.last.peakMiB);
      r.loads.push_back(r.last.loadSeconds);
    }
  fs::remove_all(work, ec);

  std::printf("runner: %s\n", args.runner.c_str());
  bool met = true;
  for (size_t k = 0; k < runs.size(); ++k) {
    const Run& r = runs[k];
    const double fileMiB = static_cast<double>(r.size) / (1024.0 * 1024.0);
    const double read = Median(r.reads), remap = Median(r.remaps), import = Median(r.imports);
    const double budget = 1.5 * read + 4 * remap, ratio = import / budget;
    const double geometryMiB = static_cast<double>(r.last.points * 24 + r.last.polygons * 112) / (1024.0 * 1024.0);
    const double peak = Median(r.peaks), memoryRatio = peak / (fileMiB + geometryMiB), load = Median(r.loads);
    std::printf("%d walls: %.1f MiB, %zu corners; document %lld points, %lld polygons (medians of %d)\n", r.walls,
                fileMiB, r.corners.size(), static_cast<long long>(r.last.points),
                static_cast<long long>(r.last.polygons), args.rounds);
    std::printf("  read() %.1f ms, generateVertexRemap %.1f ms: budget %.1f ms\n", read * 1000, remap * 1000,
                budget * 1000);
    std::printf("  import %.1f ms: ratio to the budget %.2f\n", import * 1000, ratio);
    std::printf("  peak memory %.0f MiB against %.0f MiB (file %.0f + geometry %.0f): ratio %.2f\n", peak,
                fileMiB + geometryMiB, fileMiB, geometryMiB, memoryRatio);
    std::printf("  File Load Time %.0f ms\n", load * 1000);
    if (k + 1 == runs.size() && runs.size() > 1) {
      std::printf("  targets: import at most 1.0 x the budget, peak memory at most 1.0 x file + geometry\n");
      met = met && ratio <= 1.0 && memoryRatio <= 1.0;
    }
    if (k == 0 && runs.size() > 1) {
      std::printf("  target: File Load Time under 10 ms\n");
      met = met && load < 0.010;
    }
  }
  return met ? 0 : 2;
}
