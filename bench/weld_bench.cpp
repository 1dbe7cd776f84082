// The host's exact point merge (optimise with points only, tolerance 0) against meshoptimizer's
// meshopt_generateVertexRemap on the same corner points, in file order and shuffled.
//   kovex_weld_bench [ROUNDS] [WIDTH HEIGHT]
// The corners are those of a grid of quads (1500 x 1000 by default: 6,000,000 corner points),
// each quad with four points of its own as the importer makes them. meshoptimizer runs with its
// default allocator and with huge pages; the faster counts. Prints the medians and the ratio;
// the target is at most 1.0. Exit code 2 when the target is missed.
#include <meshoptimizer.h>
#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <numeric>
#include <random>
#include <vector>

#include "bench_timing.h"
#include "host/headless.h"
#include "host/modeling.h"
#include "host/polygon.h"

namespace {

using bench::Clock;
using bench::Seconds;
using bench::Median;

struct Mesh {
  std::vector<Vector> points;
  std::vector<CPolygon> polygons;
};

// Quads of a width x height grid with uneven spacing, each with four points of its own.
Mesh Corners(Int32 width, Int32 height) {
  Mesh m;
  m.points.reserve(static_cast<size_t>(width) * height * 4);
  m.polygons.reserve(static_cast<size_t>(width) * height);
  auto at = [](Int32 i, Int32 j) { return Vector(i * 0.37 + 1.25, j * 0.61 - 3.5, (i ^ j) * 0.013); };
  for (Int32 j = 0; j < height; ++j)
    for (Int32 i = 0; i < width; ++i) {
      const Int32 a = static_cast<Int32>(m.points.size());
      m.points.push_back(at(i, j));
      m.points.push_back(at(i + 1, j));
      m.points.push_back(at(i + 1, j + 1));
      m.points.push_back(at(i, j + 1));
      m.polygons.emplace_back(a, a + 1, a + 2, a + 3);
    }
  return m;
}

Mesh Shuffled(const Mesh& m, UInt32 seed) {
  std::vector<Int32> to(m.points.size());  // new place of each point
  std::iota(to.begin(), to.end(), 0);
  std::shuffle(to.begin(), to.end(), std::mt19937(seed));
  Mesh s;
  s.points.resize(m.points.size());
  for (size_t i = 0; i < to.size(); ++i) s.points[to[i]] = m.points[i];
  s.polygons.reserve(m.polygons.size());
  for (const CPolygon& p : m.polygons) s.polygons.emplace_back(to[p.a], to[p.b], to[p.c], to[p.d]);
  return s;
}

// The object is filled outside the measured time; only the command is timed.
double TimeHost(const Mesh& m, BaseDocument* doc, Int32* unique) {
  PolygonObject* op = PolygonObject::Alloc(static_cast<Int32>(m.points.size()), static_cast<Int32>(m.polygons.size()));
  std::copy(m.points.begin(), m.points.end(), op->GetPointW());
  std::copy(m.polygons.begin(), m.polygons.end(), op->GetPolygonW());
  BaseContainer bc;
  bc.SetBool(MDATA_OPTIMIZE_POINTS, true);
  bc.SetBool(MDATA_OPTIMIZE_UNUSEDPOINTS, false);
  bc.SetBool(MDATA_OPTIMIZE_POLYGONS, false);
  bc.SetFloat(MDATA_OPTIMIZE_TOLERANCE, 0.0);
  ModelingCommandData data;
  data.doc = doc;
  data.op = op;
  data.bc = &bc;
  const Clock::time_point start = Clock::now();
  const Bool ok = SendModelingCommand(MCOMMAND_OPTIMIZE, data);
  const double seconds = Seconds(start, Clock::now());
  if (!ok) {
    std::fprintf(stderr, "the host's merge failed\n");
    std::exit(1);
  }
  *unique = op->GetPointCount();
  BaseObject* object = op;
  BaseObject::Free(object);
  return seconds;
}

// meshoptimizer's own tables on huge pages, as the host's merge asks for its tables: the
// baseline is run both ways and the faster counts.
void* HugeAllocate(size_t bytes) {
  constexpr size_t kHuge = size_t{2} << 20;
  const bool huge = bytes >= 2 * kHuge;
  const size_t align = huge ? kHuge : 64;
  void* p = std::aligned_alloc(align, (bytes + align - 1) / align * align);
  if (!p) throw std::bad_alloc();
  if (huge) madvise(p, bytes, MADV_HUGEPAGE);
  return p;
}
void HugeDeallocate(void* p) { std::free(p); }

// The remap table is allocated and touched outside the measured time.
double TimeMeshopt(const Mesh& m, bool hugePages, std::vector<unsigned int>& remap, Int32* unique) {
  if (hugePages) meshopt_setAllocator(HugeAllocate, HugeDeallocate);
  else meshopt_setAllocator(::operator new, ::operator delete);
  const Clock::time_point start = Clock::now();
  const size_t n = meshopt_generateVertexRemap(remap.data(), nullptr, m.points.size(), m.points.data(),
                                               m.points.size(), sizeof(Vector));
  const double seconds = Seconds(start, Clock::now());
  *unique = static_cast<Int32>(n);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const Int32 width = argc > 3 ? std::max(1, std::atoi(argv[2])) : 1500;
  const Int32 height = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1000;

  headless::Host host;
  BaseDocument* doc = GetActiveDocument();
  const Mesh inOrder = Corners(width, height);
  const Mesh shuffled = Shuffled(inOrder, 12345);
  std::vector<unsigned int> remap(inOrder.points.size(), 0);
  std::printf("%zu corner points, %zu quads\n", inOrder.points.size(), inOrder.polygons.size());

  bool met = true;
  for (const auto& [label, mesh] : {std::pair{"file order", &inOrder}, std::pair{"shuffled  ", &shuffled}}) {
    std::vector<double> hosts, plain, huge;
    Int32 hostUnique = 0, plainUnique = 0, hugeUnique = 0;
    TimeHost(*mesh, doc, &hostUnique);  // warm-up
    TimeMeshopt(*mesh, false, remap, &plainUnique);
    TimeMeshopt(*mesh, true, remap, &hugeUnique);
    for (int i = 0; i < rounds; ++i) {
      hosts.push_back(TimeHost(*mesh, doc, &hostUnique));
      plain.push_back(TimeMeshopt(*mesh, false, remap, &plainUnique));
      huge.push_back(TimeMeshopt(*mesh, true, remap, &hugeUnique));
    }
    if (hostUnique != plainUnique || hostUnique != hugeUnique) {
      std::fprintf(stderr, "%s: the host kept %d points, meshoptimizer %d\n", label, hostUnique, plainUnique);
      return 1;
    }
    const double h = Median(hosts), p = Median(plain), g = Median(huge), best = std::min(p, g);
    met = met && h <= best;
    std::printf("%s: host %7.1f ms; meshopt_generateVertexRemap %7.1f ms (default allocator), %7.1f ms "
                "(huge pages); medians of %d; %d unique points\n",
                label, h * 1000, p * 1000, g * 1000, rounds, hostUnique);
    std::printf("%s: ratio host / faster meshoptimizer %.2f (target at most 1.0)\n", label, h / best);
  }
  return met ? 0 : 2;
}
