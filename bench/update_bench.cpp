// Update mode against the first import: each scene is imported into a new document, then the
// same file is imported again into that import's root in update mode, on one in-process host,
// through the module's import controller. Two scenes:
//   - 20,000 instances of one record (one base, 20,000 instance objects under one holder);
//   - 100,000 elements of one quad each, one polygon object per element under the root, the
//     elements named after seven recurring names ("Wall", "Window", ...), as architectural
//     files name them.
//   kovex_update_bench [ROUNDS] [instances|elements]
// (naming a scene runs that one only, for profiling)
// Prints, per scene, the medians of both imports and their ratio (update over first import),
// once by the import's own "Total Run Time" (the controller's total: the file load and the
// building phase, without the dialogs and the preparation of document and root) and once by
// the wall clock around the whole import; target at most 1.5 for the first. The file is read before every import, so both find it in the page cache.
// (the environment variable KOVEX_BENCH_STEPS prints the controller's step times of every
// import). Exit code 2 when a target is missed.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "KOVEX_import_c4d_Controller.h"
#include "bench_host.h"
#include "bench_scenes.h"
#include "bench_timing.h"
#include "host/headless.h"
#include "kovex_writer.h"

namespace {

namespace fs = std::filesystem;
using Action = headless::DialogAction;

// Gadgets of the options dialog and of the instance dialog.
constexpr Int32 kGroupByShader = 12104;
constexpr Int32 kGroupByLayer = 12103;
constexpr Int32 kGroupByElementName = 12110;
constexpr Int32 kModeUpdate = 11306;
constexpr Int32 kUpdateTargets = 11307;
constexpr Int32 kInstancesPopup = 20004;

struct Scene {
  const char* title;
  std::string path;
  bool instances;
  std::vector<double> first, update;          // the import's own total run time
  std::vector<double> firstWall, updateWall;  // the whole import
};

kovex_test::Scene InstanceScene(int32_t count) {
  kovex_test::Scene s = kovex_test::NewScene();
  s.shaders.push_back({"Wood", 0, 0, {0.5, 0.3, 0.1}});
  s.classes.push_back({0, "Furniture"});
  s.stories.push_back({0, "Ground floor", 0, 3});
  s.layers.push_back({"Furniture"});
  for (int32_t i = 0; i < count; ++i) {
    const double x = 2.0 * i;
    kovex_test::Element& e = s.elements[kovex_test::AddBox(s, {x, 0, 0}, {x + 1, 1, 1})];
    e.name = "Chair";
    e.isInstance = true;
    e.baseName = "Chair";
    e.position = {x, 0, 0};
    e.sizeA = e.baseSizeA = e.sizeB = e.baseSizeB = e.height = e.baseHeight = 1;
  }
  kovex_test::ComputeBounds(s);
  return s;
}

// Reads the whole file, so the import finds it in the page cache.
void ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> block(1 << 20);
  while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
  }
}

// One import of the scene's file into the active document; its total run time and its wall
// time in seconds.
void TimedImport(const Scene& scene, std::vector<Action> options, std::vector<double>& total,
                 std::vector<double>& wall) {
  headless::Host& host = *headless::Host::CurrentOrNull();
  options.insert(options.end(), {Action{Action::Set, kGroupByShader, {}, GeData(Bool(false))},
                                 Action{Action::Set, kGroupByLayer, {}, GeData(Bool(false))},
                                 Action{Action::Set, kGroupByElementName, {}, GeData(Bool(true))}, Action{Action::Ok}});
  host.script().dialogs.push_back(std::move(options));
  if (scene.instances)
    host.script().dialogs.push_back({Action{Action::Choose, kInstancesPopup, {}, GeData(Int32{1})}, Action{Action::Ok}});
  ReadFile(scene.path);
  cController controller;
  const auto start = bench::Clock::now();
  const Int32 code = controller.Import(GetActiveDocument(), true, Filename(scene.path.c_str()));
  const double seconds = bench::Seconds(start, bench::Clock::now());
  if (code != 0) {
    std::fprintf(stderr, "an import of %s failed with %d\n", scene.path.c_str(), code);
    std::exit(1);
  }
  if (std::getenv("KOVEX_BENCH_STEPS")) {
    const ImportTimes& t = controller.Times();
    std::printf("  load %d, prepare %d, polygons %d, objects %d, clean %d, optimise %d, sort %d, refresh %d ms\n",
                t.load, t.prepare, t.polygons, t.objects, t.clean, t.optimize, t.sort, t.refresh);
  }
  total.push_back(controller.Times().total / 1000.0);
  wall.push_back(seconds);
}

// A first import into a new document and an update of it, on a fresh host.
void Round(const fs::path& work, Scene& scene) {
  std::unique_ptr<headless::Host> host = bench::StartModuleHost(work);
  TimedImport(scene, {}, scene.first, scene.firstWall);
  Action target{Action::SelectRows, kUpdateTargets};
  target.rows = {0};
  TimedImport(scene, {Action{Action::Click, kModeUpdate}, target}, scene.update, scene.updateWall);
  host->Shutdown();
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const fs::path work = fs::temp_directory_path() / ("kovex-update-bench-" + std::to_string(::getpid()));
  std::error_code ec;
  fs::create_directories(work, ec);
  std::vector<Scene> scenes = {{"20,000 instances of one record", (work / "instances.kovex").string(), true, {}, {}, {}, {}},
                               {"100,000 elements", (work / "elements.kovex").string(), false, {}, {}, {}, {}}};
  if (!kovex_test::WriteFile(scenes[0].path, kovex_test::Write(InstanceScene(20000))) ||
      !kovex_test::WriteFile(scenes[1].path, kovex_test::Write(bench::ElementScene(100000)))) {
    std::fprintf(stderr, "cannot write the scenes into %s\n", work.string().c_str());
    return 1;
  }
  if (argc > 2) {
    const bool instances = std::string(argv[2]) == "instances";
    scenes.erase(scenes.begin() + (instances ? 1 : 0));
  }
  for (int i = 0; i < rounds; ++i)
    for (Scene& s : scenes) Round(work, s);
  fs::remove_all(work, ec);

  bool met = true;
  for (const Scene& s : scenes) {
    const double first = bench::Median(s.first), update = bench::Median(s.update), ratio = update / first;
    const double firstWall = bench::Median(s.firstWall), updateWall = bench::Median(s.updateWall);
    std::printf("%s (medians of %d)\n", s.title, rounds);
    std::printf("  total run time: first import %7.3f s, update %7.3f s: ratio %.2f (target at most 1.5)\n", first,
                update, ratio);
    std::printf("  wall clock:     first import %7.3f s, update %7.3f s: ratio %.2f\n", firstWall, updateWall,
                updateWall / firstWall);
    met = met && ratio <= 1.5;
  }
  return met ? 0 : 2;
}
