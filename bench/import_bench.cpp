// A whole import through the runner (`headless-host open FILE`, default options) against a
// budget measured in the same run: 1.5 x read() of the file into fresh memory + 4 x
// meshoptimizer's meshopt_generateVertexRemap over all corner points (one point per polygon
// corner, as the importer makes them before its weld).
//   kovex_import_bench [--runner PATH | --write DIR] [ROUNDS [WALLS...]]
// The scene is walls written by tests/support's writer: each wall an element holding a box cut
// into 12 segments along its length (50 quads on 52 shared points), on 50 shaders and 8 layers
// (400 polygon objects once grouped). Defaults: 3 rounds of 20, 25,000 and 100,000 walls.
// Rounds interleave the files and the baselines. For each file it prints the medians, the
// import's ratio to the budget, the runner's peak memory against file size + points x 24 +
// polygons x 112 bytes (the document's geometry, counted from the optimisation's console
// lines), and the import's "File Load Time". Targets, for the largest file: import at most 1.0
// x the budget, peak memory at most 1.0 x that size; for the smallest: "File Load Time" under
// 10 ms. Exit code 2 when a target is missed. --runner measures another build's runner; --write
// only writes the files into DIR (for profiling).
#include <fcntl.h>
#include <meshoptimizer.h>
#include <sys/resource.h>
#include <sys/wait.h>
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

#include "bench_timing.h"
#include "kovex_writer.h"

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::Median;
using bench::Seconds;

constexpr int32_t kShaders = 50;
constexpr int32_t kLayers = 8;
constexpr int32_t kSegments = 12;
constexpr int32_t kWallsPerRow = 400;

struct Corner {
  double x, y, z;  // as the host stores a point
};

// The wall scene, and the corner points of its polygons in file order.
kovex_test::Scene MakeWalls(int32_t walls, std::vector<Corner>& corners) {
  using namespace kovex_test;
  Scene s = NewScene();
  for (int32_t i = 0; i < kShaders; ++i)
    s.shaders.push_back({"Material " + std::to_string(i), i, 0, {0.2 + 0.01 * i, 0.5, 0.7}});
  s.classes.push_back({0, "Wall"});
  s.stories.push_back({0, "Ground floor", 0, 3});
  for (int32_t i = 0; i < kLayers; ++i) s.layers.push_back({"Layer " + std::to_string(i)});

  const size_t points = size_t(walls) * (kSegments + 1) * 4, quads = size_t(walls) * (kSegments * 4 + 2);
  s.elements.reserve(size_t(walls));
  s.points.reserve(points);
  s.polygons.reserve(quads);
  s.uvws.reserve(quads);
  corners.clear();
  corners.reserve(quads * 4);
  constexpr double kLength = 10.0, kThickness = 0.2, kHeight = 2.75;
  for (int32_t w = 0; w < walls; ++w) {
    const int32_t shader = w % kShaders, layer = (w / kShaders) % kLayers;
    const int32_t element = AddElement(s, layer, 0, 0);
    const double x0 = (w % kWallsPerRow) * 10.5 + 0.25, z0 = (w / kWallsPerRow) * 1.3;
    const int32_t base = static_cast<int32_t>(s.points.size());
    // Ring r of four points across the wall at x0 + r / 12 of its length.
    static constexpr double kY[4] = {0, 0, kHeight, kHeight}, kZ[4] = {0, kThickness, kThickness, 0};
    for (int32_t r = 0; r <= kSegments; ++r)
      for (int32_t k = 0; k < 4; ++k) s.points.push_back({x0 + kLength * r / kSegments, kY[k], z0 + kZ[k]});
    auto at = [&](int32_t r, int32_t k) { return base + r * 4 + (k & 3); };
    auto add = [&](std::vector<int32_t> indices, std::vector<Uv> uvs) {
      for (int32_t i : indices) {
        const Vec3& p = s.points[size_t(i)];
        corners.push_back({p.x, p.y, p.z});
      }
      AddPolygon(s, shader, element, std::move(indices), std::move(uvs));
    };
    for (int32_t r = 0; r < kSegments; ++r)
      for (int32_t k = 0; k < 4; ++k) {
        const double u0 = double(r) / kSegments, u1 = double(r + 1) / kSegments, v0 = k / 4.0, v1 = (k + 1) / 4.0;
        add({at(r, k), at(r + 1, k), at(r + 1, k + 1), at(r, k + 1)}, {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}});
      }
    add({at(0, 3), at(0, 2), at(0, 1), at(0, 0)}, {});
    add({at(kSegments, 0), at(kSegments, 1), at(kSegments, 2), at(kSegments, 3)}, {});
  }
  ComputeBounds(s);
  return s;
}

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

// Imports run in children of a small process forked before the scenes are made: a child's
// peak memory counts what it held before its exec, and a child of the benchmark itself would
// start out holding the scenes.
class Spawner {
 public:
  Spawner() {
    if (::pipe(requests_) != 0 || ::pipe(answers_) != 0 || (pid_ = ::fork()) < 0) {
      std::perror("spawner");
      std::exit(1);
    }
    if (pid_ == 0) {
      ::close(requests_[1]);
      ::close(answers_[0]);
      Serve();
      ::_exit(0);
    }
    ::close(requests_[0]);
    ::close(answers_[1]);
  }
  ~Spawner() {
    ::close(requests_[1]);  // the spawner ends at the end of its requests
    ::close(answers_[0]);
    ::waitpid(pid_, nullptr, 0);
  }

  // Runs the runner on the file with the console going to `log`; exits when the import fails.
  Import Run(const std::string& runner, const std::string& file, const std::string& log) {
    const std::string request = runner + '\n' + file + '\n' + log + '\n';
    Answer answer{};
    if (::write(requests_[1], request.data(), request.size()) != static_cast<ssize_t>(request.size()) ||
        ::read(answers_[0], &answer, sizeof answer) != static_cast<ssize_t>(sizeof answer) || !answer.ok) {
      std::fprintf(stderr, "the import of %s failed; its console is in %s\n", file.c_str(), log.c_str());
      std::exit(1);
    }
    Import result;
    result.seconds = answer.seconds;
    result.peakMiB = static_cast<double>(answer.peakKiB) / 1024.0;
    ReadConsole(log, result);
    if (result.polygons == 0 || result.loadSeconds < 0) {
      std::fprintf(stderr, "no object counts or load time in the console of %s (%s)\n", file.c_str(), log.c_str());
      std::exit(1);
    }
    return result;
  }

 private:
  struct Answer {
    int ok;
    double seconds;
    long peakKiB;
  };

  void Serve() {
    FILE* in = ::fdopen(requests_[0], "r");
    std::string fields[3];
    for (;;) {
      for (std::string& field : fields) {
        field.clear();
        for (int c; (c = std::fgetc(in)) != '\n';) {
          if (c == EOF) return;
          field.push_back(static_cast<char>(c));
        }
      }
      const Clock::time_point start = Clock::now();
      const pid_t pid = ::fork();
      if (pid == 0) {
        const int out = ::open(fields[2].c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (out < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0) ::_exit(127);
        ::execl(fields[0].c_str(), fields[0].c_str(), "open", fields[1].c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
      }
      int status = 0;
      struct rusage usage {};
      const bool waited = pid > 0 && ::wait4(pid, &status, 0, &usage) == pid;
      Answer answer{waited && WIFEXITED(status) && WEXITSTATUS(status) == 0, Seconds(start, Clock::now()),
                    usage.ru_maxrss};  // KiB on Linux
      if (::write(answers_[1], &answer, sizeof answer) != static_cast<ssize_t>(sizeof answer)) return;
    }
  }

  // The document's points and polygons from the optimisation's lines, and the load time.
  static void ReadConsole(const std::string& log, Import& result) {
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
  }

  int requests_[2] = {-1, -1};
  int answers_[2] = {-1, -1};
  pid_t pid_ = -1;
};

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
  std::string runner = KOVEX_RUNNER, keep;
  int first = 1;
  std::signal(SIGPIPE, SIG_IGN);
  if (argc > 2 && (std::string(argv[1]) == "--runner" || std::string(argv[1]) == "--write")) {
    (std::string(argv[1]) == "--runner" ? runner : keep) = argv[2];
    first = 3;
  }
  const int rounds = argc > first ? std::max(1, std::atoi(argv[first])) : 3;
  std::vector<Run> runs;
  for (int i = first + 1; i < argc; ++i) runs.push_back({std::max(1, std::atoi(argv[i])), {}, 0, {}, {}, {}, {}, {}, {}, {}});
  if (runs.empty())
    for (int32_t walls : {20, 25000, 100000}) runs.push_back({walls, {}, 0, {}, {}, {}, {}, {}, {}, {}});

  Spawner spawner;
  const fs::path work =
      keep.empty() ? fs::temp_directory_path() / ("kovex-import-bench-" + std::to_string(::getpid())) : fs::path(keep);
  std::error_code ec;
  fs::create_directories(work, ec);
  const std::string log = (work / "console.txt").string();
  for (Run& r : runs) {
    r.path = (work / ("walls-" + std::to_string(r.walls) + ".kovex")).string();
    const std::vector<uint8_t> bytes = kovex_test::Write(MakeWalls(r.walls, r.corners));
    r.size = bytes.size();
    if (!kovex_test::WriteFile(r.path, bytes)) {
      std::fprintf(stderr, "cannot write %s\n", r.path.c_str());
      return 1;
    }
  }
  if (!keep.empty()) return 0;

  for (int i = 0; i < rounds; ++i)
    for (Run& r : runs) {
      std::vector<unsigned int> remap(r.corners.size(), 0);
      bench::TimeFreshRead(r.path, r.size);  // the file into the page cache
      r.reads.push_back(bench::TimeFreshRead(r.path, r.size));
      r.remaps.push_back(TimeRemap(r.corners, remap));
      bench::TimeFreshRead(r.path, r.size);
      r.last = spawner.Run(runner, r.path, log);
      r.imports.push_back(r.last.seconds);
      r.peaks.push_back(r.last.peakMiB);
      r.loads.push_back(r.last.loadSeconds);
    }
  fs::remove_all(work, ec);

  std::printf("runner: %s\n", runner.c_str());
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
                static_cast<long long>(r.last.polygons), rounds);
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
