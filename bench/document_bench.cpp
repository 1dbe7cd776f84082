// Saved documents against the import that makes them, through the args.runner, in one run. Two
// scenes:
//   - 100,000 elements of one quad each, grouped by element name (one polygon object per
//     element under seven name groups);
//   - 2,000,000 triangles: 20,000 walls of 50 quads, default options.
// For each, medians of:
//   import   `open FILE` (with the scene's options): its "Total Run Time" line, wall time and peak;
//   save     the same with `--save DOC`: the write is its wall time less the import's;
//   read     `command 1027293 --doc DOC` (the sorter, with nothing selected it does nothing):
//            the read is its wall time less that of `command 1027293` without a document.
// Targets: at 100,000 elements the write and the read each at most 0.5 x the import's
// "Total Run Time"; at 2,000,000 triangles the peak memory with --save at most 1.2 x without.
// Every run reads its input into the page cache first; give the machine's load with the figures.
//   kovex_document_bench [--args.runner PATH | --write DIR] [ROUNDS]
// --args.runner measures another build's args.runner; --write only writes the scenes into DIR (for
// profiling). Exit code 2 when a target is missed.
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "bench_scenes.h"
#include "bench_spawner.h"
#include "bench_timing.h"
#include "kovex_writer.h"

namespace {

namespace fs = std::filesystem;
using bench::Median;

constexpr const char* kSorter = "1027293";

struct Scene {
  const char* title;
  std::string path, doc;
  std::vector<std::string> options;  // the args.runner's dialog flags
  bool timeTargets, memoryTarget;
  std::vector<double> total, import, save, read, importPeak, savePeak, readPeak;
};

void ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> block(1 << 20);
  while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
  }
}

bench::Spawner::Result RunOrExit(bench::Spawner& spawner, const std::vector<std::string>& argv, const std::string& log) {
  const bench::Spawner::Result r = spawner.Run(argv, log);
  if (!r.ok) {
    std::string line;
    for (const std::string& a : argv) line += a + ' ';
    std::fprintf(stderr, "failed: %s(console in %s)\n", line.c_str(), log.c_str());
    std::exit(1);
  }
  return r;
}

double TotalRunTime(const std::string& log) {
  std::ifstream in(log);
  const std::string total = "Total Run Time:";
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, total.size(), total) == 0) return std::strtod(line.c_str() + total.size(), nullptr);
  std::fprintf(stderr, "no \"Total Run Time\" in %s\n", log.c_str());
  std::exit(1);
}

void Round(bench::Spawner& spawner, const std::string& runner, const std::string& log, Scene& s) {
  std::vector<std::string> open = {runner, "open", s.path};
  open.insert(open.end(), s.options.begin(), s.options.end());
  ReadFile(s.path);
  const bench::Spawner::Result import = RunOrExit(spawner, open, log);
  s.total.push_back(TotalRunTime(log));
  std::vector<std::string> save = open;
  save.insert(save.end(), {"--save", s.doc});
  ReadFile(s.path);
  const bench::Spawner::Result saved = RunOrExit(spawner, save, log);
  const bench::Spawner::Result bare = RunOrExit(spawner, {runner, "command", kSorter}, log);
  ReadFile(s.doc);
  const bench::Spawner::Result read = RunOrExit(spawner, {runner, "command", kSorter, "--doc", s.doc}, log);
  s.import.push_back(import.seconds);
  s.save.push_back(saved.seconds - import.seconds);
  s.read.push_back(read.seconds - bare.seconds);
  s.importPeak.push_back(import.peakMiB);
  s.savePeak.push_back(saved.peakMiB);
  s.readPeak.push_back(read.peakMiB);
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  const bench::RunnerArgs args = bench::ParseRunnerArgs(argc, argv, KOVEX_RUNNER);

  bench::Spawner spawner;
  const fs::path work = bench::WorkFolder(args, "document");
  std::error_code ec;
  const std::string log = (work / "console.txt").string();
  // Grouped by element name only (shader and layer grouping off).
  const std::vector<std::string> byName = {"--set", "12104=0", "--set", "12103=0", "--set", "12110=1"};
  std::vector<Scene> scenes = {
      {"100,000 elements, grouped by element name", (work / "elements.kovex").string(), (work / "elements.json").string(),
       byName, true, false, {}, {}, {}, {}, {}, {}, {}},
      {"2,000,000 triangles (20,000 walls)", (work / "walls.kovex").string(), (work / "walls.json").string(), {}, false,
       true, {}, {}, {}, {}, {}, {}, {}}};
  std::vector<bench::Corner> corners;
  if (!kovex_test::WriteFile(scenes[0].path, kovex_test::Write(bench::ElementScene(100000))) ||
      !kovex_test::WriteFile(scenes[1].path, kovex_test::Write(bench::MakeWalls(20000, corners)))) {
    std::fprintf(stderr, "cannot write the scenes into %s\n", work.string().c_str());
    return 1;
  }
  if (!args.write.empty()) return 0;
  for (int i = 0; i < args.rounds; ++i)
    for (Scene& s : scenes) Round(spawner, args.runner, log, s);

  std::printf("runner: %s\n", args.runner.c_str());
  bool met = true;
  for (const Scene& s : scenes) {
    const double total = Median(s.total), save = Median(s.save), read = Median(s.read);
    const double importPeak = Median(s.importPeak), savePeak = Median(s.savePeak);
    std::printf("%s: document %.0f MiB (medians of %d)\n", s.title,
                static_cast<double>(fs::file_size(s.doc, ec)) / (1024.0 * 1024.0), args.rounds);
    std::printf("  import: Total Run Time %.3f s, wall %.3f s, peak %.0f MiB\n", total, Median(s.import), importPeak);
    std::printf("  write %.3f s: %.2f x Total Run Time; peak with --save %.0f MiB: %.2f x without\n", save,
                save / total, savePeak, savePeak / importPeak);
    std::printf("  read %.3f s: %.2f x Total Run Time; peak %.0f MiB\n", read, read / total, Median(s.readPeak));
    if (s.timeTargets) {
      std::printf("  targets: write and read each at most 0.5 x Total Run Time\n");
      met = met && save / total <= 0.5 && read / total <= 0.5;
    }
    if (s.memoryTarget) {
      std::printf("  target: peak with --save at most 1.2 x without\n");
      met = met && savePeak / importPeak <= 1.2;
    }
  }
  fs::remove_all(work, ec);
  return met ? 0 : 2;
}
