// The whole geometry build of an import: index tables, polygon objects with their point merge,
// and the optimisation pass, for writer-made files of strips of quads, one polygon object per
// strip. Each import runs through
// the module's import controller on a fresh in-process host; the figures are the controller's
// own step times (index tables + polygon objects + optimisation).
//   kovex_geometry_bench [ROUNDS] [ELEMENTS QUADS_PER_ELEMENT]
// (with ELEMENTS and QUADS_PER_ELEMENT: that one file only, for profiling; the environment
// variable KOVEX_BENCH_STEPS prints the three step times of every import)
// Prints the medians and two ratios measured in this run:
//   - the cost per added object from 10,000 to 100,000 objects over that from 1,000 to 10,000
//     (1,000,000 quads each time); target at most 1.2;
//   - 2,000,000 quads over 1,000,000 quads at 10,000 objects; target at most 2.2.
// Then one strip of 20,000 quads collapsed within the weld's tolerance, and one moved out to
// 1e20, each over the same strip at its own size; target at most 3.
// Exit code 2 when a target is missed.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "KOVEX_import_c4d_Controller.h"
#include "bench_host.h"
#include "bench_timing.h"
#include "host/headless.h"
#include "kovex_writer.h"

namespace {

namespace fs = std::filesystem;

// Check boxes of the options dialog.
constexpr Int32 kGroupByLayer = 12103;
constexpr Int32 kGroupByShader = 12104;
constexpr Int32 kGroupByElementName = 12110;

using bench::Median;

struct Run {
  int32_t elements, quadsPerElement;
  std::string path;
  std::vector<double> seconds;
};

// One import on a fresh host whose module folder borrows the repository's resources.
Int32 CountPolygonObjects(BaseObject* op) {
  Int32 n = 0;
  for (; op; op = op->GetNext()) n += (op->IsInstanceOf(Opolygon) ? 1 : 0) + CountPolygonObjects(op->GetDown());
  return n;
}

// `elements` polygon objects are checked for unless it is negative.
double Import(const fs::path& work, const std::string& path, Int32 elements) {
  const std::unique_ptr<headless::Host> started = bench::StartModuleHost(work);
  headless::Host& host = *started;
  // One polygon object per element: grouping by element name only, everything else as the
  // options dialog offers it (weld, normals, phong, untriangulate and optimise on).
  using Action = headless::DialogAction;
  host.script().dialogs.push_back({Action{Action::Set, kGroupByShader, {}, GeData(Bool(false))},
                                   Action{Action::Set, kGroupByLayer, {}, GeData(Bool(false))},
                                   Action{Action::Set, kGroupByElementName, {}, GeData(Bool(true))},
                                   Action{Action::Ok}});
  double seconds = 0;
  {
    cController controller;
    const Int32 code = controller.Import(GetActiveDocument(), true, Filename(path.c_str()));
    if (code != 0) {
      std::fprintf(stderr, "the import of %s failed with %d\n", path.c_str(), code);
      std::exit(1);
    }
    const ImportTimes& t = controller.Times();
    if (elements >= 0 && CountPolygonObjects(GetActiveDocument()->GetFirstObject()) != elements) {
      std::fprintf(stderr, "the import of %s did not make one object per element\n", path.c_str());
      std::exit(1);
    }
    seconds = (t.matrix + t.polygons + t.optimize) / 1000.0;
    if (std::getenv("KOVEX_BENCH_STEPS"))
      std::printf("  tables %d ms, polygon objects %d ms, optimisation %d ms\n", t.matrix, t.polygons, t.optimize);
  }
  host.Shutdown();
  return seconds;
}

// A strip as it is, collapsed within the tolerance (all points within 0.005 of each other), and
// moved out to 1e20 (its points far beyond the tolerance apart still): the time of each over
// that of the first, measured in one run.
bool WorstCases(const fs::path& work, int rounds) {
  constexpr int32_t kQuads = 20000;
  struct Shape {
    const char* what;
    double scale, offset;
    std::string path;
    std::vector<double> seconds;
  };
  Shape shapes[] = {{"ordinary", 1, 0, {}, {}}, {"collapsed within the tolerance", 1e-7, 0, {}, {}},
                    {"moved out to 1e20", 1e6, 1e20, {}, {}}};
  for (Shape& shape : shapes) {
    kovex_test::Scene scene = kovex_test::MakeGridScene(1, kQuads);
    for (kovex_test::Vec3& p : scene.points) p = {p.x * shape.scale + shape.offset, p.y * shape.scale, p.z};
    shape.path = (work / ("strip-" + std::to_string(&shape - shapes) + ".kovex")).string();
    if (!kovex_test::WriteFile(shape.path, kovex_test::Write(scene))) {
      std::fprintf(stderr, "cannot write %s\n", shape.path.c_str());
      std::exit(1);
    }
  }
  for (int i = 0; i < rounds; ++i)
    for (Shape& shape : shapes) shape.seconds.push_back(Import(work, shape.path, -1));
  bool met = true;
  const double ordinary = Median(shapes[0].seconds);
  std::printf("one strip of %d quads, %s: %8.3f s (median of %d)\n", kQuads, shapes[0].what, ordinary, rounds);
  for (size_t k = 1; k < std::size(shapes); ++k) {
    const double t = Median(shapes[k].seconds);
    met = met && t <= 3 * ordinary;
    std::printf("one strip of %d quads, %s: %8.3f s, ratio %.2f (target at most 3)\n", kQuads, shapes[k].what, t,
                t / ordinary);
  }
  return met;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const fs::path work = fs::temp_directory_path() / ("kovex-geometry-bench-" + std::to_string(::getpid()));
  std::error_code ec;
  fs::create_directories(work, ec);

  const bool worstMet = argc > 3 || WorstCases(work, rounds);
  std::vector<Run> runs = {{1000, 1000, {}, {}}, {10000, 100, {}, {}}, {100000, 10, {}, {}}, {10000, 200, {}, {}}};
  if (argc > 3) runs = {{std::atoi(argv[2]), std::atoi(argv[3]), {}, {}}};
  for (Run& r : runs) {
    r.path = (work / ("grid-" + std::to_string(r.elements) + "x" + std::to_string(r.quadsPerElement) + ".kovex")).string();
    if (!kovex_test::WriteFile(r.path, kovex_test::Write(kovex_test::MakeGridScene(r.elements, r.quadsPerElement)))) {
      std::fprintf(stderr, "cannot write %s\n", r.path.c_str());
      return 1;
    }
  }
  // Rounds interleave the files, so that a change in the machine's load touches all alike.
  for (int i = 0; i < rounds; ++i)
    for (Run& r : runs) r.seconds.push_back(Import(work, r.path, r.elements));
  fs::remove_all(work, ec);

  for (const Run& r : runs)
    std::printf("%7d objects x %4d quads (%8d quads): %8.3f s (median of %d)\n", r.elements, r.quadsPerElement,
                r.elements * r.quadsPerElement, Median(r.seconds), rounds);
  if (runs.size() != 4) return 0;
  const double t1k = Median(runs[0].seconds), t10k = Median(runs[1].seconds), t100k = Median(runs[2].seconds),
               t2m = Median(runs[3].seconds);
  const double perObjectLow = (t10k - t1k) / 9000.0, perObjectHigh = (t100k - t10k) / 90000.0;
  const double objectRatio = perObjectHigh / perObjectLow, quadRatio = t2m / t10k;
  std::printf("cost per added object: %.2f us (1,000 to 10,000), %.2f us (10,000 to 100,000)\n", perObjectLow * 1e6,
              perObjectHigh * 1e6);
  std::printf("ratio per added object: %.2f (target at most 1.2)\n", objectRatio);
  std::printf("ratio for doubled quads at 10,000 objects: %.2f (target at most 2.2)\n", quadRatio);
  // A cost per object that does not rise from 1,000 objects makes the ratio meaningless (a
  // negative ratio would otherwise pass); that run misses the target too.
  if (perObjectLow <= 0) std::printf("the cost per added object fell from 1,000 to 10,000 objects: no ratio\n");
  return worstMet && perObjectLow > 0 && objectRatio <= 1.2 && quadRatio <= 2.2 ? 0 : 2;
}
