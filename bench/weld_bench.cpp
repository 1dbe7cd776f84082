// The host's exact point merge (optimise with points only, tolerance 0) against meshoptimizer's
// meshopt_generateVertexRemap on the same corner points, in file order and shuffled.
//   kovex_weld_bench [ROUNDS] [WIDTH HEIGHT]
// The corners are those of a grid of quads (1500 x 1000 by default: 6,000,000 corner points),
// each quad with four points of its own as the importer makes them. meshoptimizer runs with its
// default allocator and with huge pages; the faster counts. Prints the medians and the ratio;
// the target is at most 1.0.
// Then the modeling commands on the shapes that crowd their tables (a mesh collapsed within the
// tolerance, points far out, a fan of triangles around one point, triangles along one edge),
// each against the same count of ordinary triangles: the time per triangle as a ratio to the
// ordinary one, target at most 3. Exit code 2 when a target is missed.
#include <meshoptimizer.h>
#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cmath>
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

constexpr Float kTolerance = 0.01;  // the import's default
constexpr Float kPhongAngle = 0.5;

// One command with the given settings on a fresh object made of the mesh (with a phong tag
// limited to kPhongAngle, which the merge leaves alone); only the command is timed. *points:
// how many the object has after it.
double TimeCommand(const Mesh& m, Int32 command, BaseContainer bc, BaseDocument* doc, Int32* points = nullptr) {
  PolygonObject* op = PolygonObject::Alloc(static_cast<Int32>(m.points.size()), static_cast<Int32>(m.polygons.size()));
  std::copy(m.points.begin(), m.points.end(), op->GetPointW());
  std::copy(m.polygons.begin(), m.polygons.end(), op->GetPolygonW());
  op->SetPhong(true, true, kPhongAngle);
  ModelingCommandData data;
  data.doc = doc;
  data.op = op;
  data.bc = &bc;
  const Clock::time_point start = Clock::now();
  const Bool ok = SendModelingCommand(command, data);
  const double seconds = Seconds(start, Clock::now());
  if (!ok) {
    std::fprintf(stderr, "command %d failed\n", command);
    std::exit(1);
  }
  if (points) *points = op->GetPointCount();
  BaseObject* object = op;
  BaseObject::Free(object);
  return seconds;
}

// The merge alone, exact.
double TimeHost(const Mesh& m, BaseDocument* doc, Int32* unique) {
  BaseContainer bc;
  bc.SetBool(MDATA_OPTIMIZE_POINTS, true);
  bc.SetBool(MDATA_OPTIMIZE_UNUSEDPOINTS, false);
  bc.SetBool(MDATA_OPTIMIZE_POLYGONS, false);
  bc.SetFloat(MDATA_OPTIMIZE_TOLERANCE, 0.0);
  return TimeCommand(m, MCOMMAND_OPTIMIZE, bc, doc, unique);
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

// The worst cases of the modeling commands.

// Triangles of a width x height grid of quads (two each), each with three points of its own
// (welded: sharing them) at place(i, j) of the grid's corners.
template <typename Place>
Mesh Triangles(Int32 width, Int32 height, bool welded, Place place) {
  Mesh m;
  auto point = [&](Int32 i, Int32 j) {
    if (!welded) {
      m.points.push_back(place(i, j));
      return static_cast<Int32>(m.points.size()) - 1;
    }
    return j * (width + 1) + i;
  };
  if (welded)
    for (Int32 j = 0; j <= height; ++j)
      for (Int32 i = 0; i <= width; ++i) m.points.push_back(place(i, j));
  for (Int32 j = 0; j < height; ++j)
    for (Int32 i = 0; i < width; ++i) {
      const Int32 a = point(i, j), b = point(i + 1, j), c = point(i + 1, j + 1);
      m.polygons.emplace_back(a, b, c);
      const Int32 a2 = point(i, j), c2 = point(i + 1, j + 1), d = point(i, j + 1);
      m.polygons.emplace_back(a2, c2, d);
    }
  return m;
}

// A grid at ordinary spacing, its corners well beyond the tolerance apart.
Vector Ordinary(Int32 i, Int32 j) { return Vector(i * 0.37 + 1.25, j * 0.61 - 3.5, (i ^ j) * 0.013); }

// Triangles around point 0, each with an apex of its own on a circle, consecutive ones sharing a
// side: the polygons around one point.
Mesh Fan(Int32 count) {
  Mesh m;
  m.points.emplace_back(0, 0, 0);
  for (Int32 k = 0; k <= count; ++k) {
    const Float angle = 6.283185307179586 * k / count;
    m.points.emplace_back(100 * std::cos(angle), 100 * std::sin(angle), (k % 7) * 0.5);
  }
  for (Int32 k = 0; k < count; ++k) m.polygons.emplace_back(0, k + 1, k + 2);
  return m;
}

// Triangles along the edge from point 0 to point 1: the polygons along one edge. Running it
// all the same way, none is another's partner; running it both ways in turn, each has many.
Mesh AlongOneEdge(Int32 count, bool bothWays) {
  Mesh m;
  m.points.emplace_back(0, 0, 0);
  m.points.emplace_back(0, 0, 1);
  for (Int32 k = 0; k < count; ++k) {
    const Float angle = 6.283185307179586 * k / count;
    m.points.emplace_back(std::cos(angle), std::sin(angle), 0.5);
    m.polygons.push_back(bothWays && k % 2 ? CPolygon(1, 0, k + 2) : CPolygon(0, 1, k + 2));
  }
  return m;
}

struct Row {
  const char* command;
  Int32 id;
  const char* shape;
  const Mesh* ordinary;
  const Mesh* worst;
  const BaseContainer* settings;
};

// Each row's two meshes timed alternately, so that a change in the machine's load touches both.
bool WorstCases(BaseDocument* doc, int rounds) {
  constexpr Int32 kSide = 100;  // 20,000 triangles
  constexpr Int32 kTriangles = 2 * kSide * kSide;
  const Mesh corners = Triangles(kSide, kSide, false, Ordinary);
  // All corners within 0.005 of each other.
  const Mesh collapsed = Triangles(kSide, kSide, false, [](Int32 i, Int32 j) {
    return Vector(i, j, (i ^ j) & 127) * (0.0028 / 128) + Vector(4.2, -1.3, 0.7);
  });
  // Two such crowds, the second half of the triangles just beyond the tolerance of the first
  // on the diagonal, though on no axis alone.
  const Mesh twoCrowds = Triangles(kSide, kSide, false, [](Int32 i, Int32 j) {
    const Vector shift = j < kSide / 2 ? Vector() : Vector(0.0085, 0.0085, 0.0091);
    return Vector(i, j % (kSide / 2), (i ^ j) & 127) * (0.0028 / 128) + Vector(4.2, -1.3, 0.7) + shift;
  });
  // Around 1e20, where the grid's cells run out: distinct points stay far beyond the tolerance.
  const Mesh farOut = Triangles(kSide, kSide, false, [](Int32 i, Int32 j) { return Ordinary(i, j) * 1e6 + Vector(1e20); });
  const Mesh grid = Triangles(kSide, kSide, true, Ordinary), fan = Fan(kTriangles);
  const Mesh oneWay = AlongOneEdge(kTriangles, false), bothWays = AlongOneEdge(kTriangles, true);
  BaseContainer weld, joinAny, joinNone;
  weld.SetFloat(MDATA_OPTIMIZE_TOLERANCE, kTolerance);
  // No two triangles of the fans along one edge lie within this angle: each walks as far as
  // the search for a partner goes.
  joinNone.SetBool(MDATA_UNTRIANGULATE_ANGLE, true);
  joinNone.SetFloat(MDATA_UNTRIANGULATE_ANGLE_RAD, 1e-6);
  const Row rows[] = {
      {"optimise", MCOMMAND_OPTIMIZE, "collapsed within the tolerance", &corners, &collapsed, &weld},
      {"optimise", MCOMMAND_OPTIMIZE, "two crowds just apart", &corners, &twoCrowds, &weld},
      {"optimise", MCOMMAND_OPTIMIZE, "points around 1e20", &corners, &farOut, &weld},
      {"untriangulate", MCOMMAND_UNTRIANGULATE, "fan around one point", &grid, &fan, &joinAny},
      {"untriangulate", MCOMMAND_UNTRIANGULATE, "along one edge, one way", &grid, &oneWay, &joinAny},
      {"untriangulate", MCOMMAND_UNTRIANGULATE, "along one edge, none joins", &grid, &bothWays, &joinNone},
      {"align normals", MCOMMAND_ALIGNNORMALS, "fan around one point", &grid, &fan, &joinAny},
      {"align normals", MCOMMAND_ALIGNNORMALS, "along one edge, both ways", &grid, &bothWays, &joinAny},
      {"break phong", MCOMMAND_BREAKPHONG, "fan around one point", &grid, &fan, &joinAny},
      {"break phong", MCOMMAND_BREAKPHONG, "along one edge, both ways", &grid, &bothWays, &joinAny},
  };
  bool met = true;
  std::printf("%d triangles per row, tolerance %g, phong angle %g:\n", kTriangles, kTolerance, kPhongAngle);
  for (const Row& r : rows) {
    std::vector<double> ordinary, worst;
    for (int i = 0; i < rounds; ++i) {
      ordinary.push_back(TimeCommand(*r.ordinary, r.id, *r.settings, doc));
      worst.push_back(TimeCommand(*r.worst, r.id, *r.settings, doc));
    }
    const double o = Median(ordinary) / static_cast<double>(r.ordinary->polygons.size());
    const double w = Median(worst) / static_cast<double>(r.worst->polygons.size());
    met = met && w <= 3 * o;
    std::printf("%-13s %-31s %8.1f ns per triangle, ordinary %6.1f ns: ratio %6.2f (target at most 3)\n", r.command,
                r.shape, w * 1e9, o * 1e9, w / o);
  }
  return met;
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
  met = WorstCases(doc, rounds) && met;
  return met ? 0 : 2;
}
