// Optimise: points at one place (or within the tolerance) welded into one, polygons that
// repeat or collapse cleaned away, points no polygon uses dropped.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "modeling/commands.h"
#include "modeling/mesh.h"

namespace headless::modeling {
namespace {

// Union-find whose root is the lowest index of its set.
struct Clusters {
  WorkArray<Int32> parent;
  explicit Clusters(size_t n) : parent(n) {
    for (size_t i = 0; i < n; ++i) parent[i] = static_cast<Int32>(i);
  }
  Int32 Find(Int32 i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  }
  void Join(Int32 i, Int32 j) {
    i = Find(i);
    j = Find(j);
    if (i < j) parent[j] = i;
    else parent[i] = j;
  }
};

struct Key3 {
  UInt64 x, y, z;
  bool operator==(const Key3&) const = default;
};

UInt64 Hash3(const Key3& k) {
  return Fold(Fold(k.x ^ 0xA0761D6478BD642Full, k.y ^ 0xE7037ED1A0B428DBull) ^ k.z, 0x8EBC6AF09C88C6E3ull);
}

// Exact coordinates as a key; -0.0 and 0.0 are the same point.
Key3 ExactKey(const Vector& v) {
  auto bits = [](Float f) {
    f += 0.0;
    UInt64 b;
    static_assert(sizeof b == sizeof f);
    std::memcpy(&b, &f, sizeof b);
    return b;
  };
  return {bits(v.x), bits(v.y), bits(v.z)};
}
Vector FromKey(const Key3& k) {
  Vector v;
  std::memcpy(&v.x, &k.x, sizeof v.x);
  std::memcpy(&v.y, &k.y, sizeof v.y);
  std::memcpy(&v.z, &k.z, sizeof v.z);
  return v;
}

bool LexLess(const Vector& p, const Vector& q) {
  if (p.x != q.x) return p.x < q.x;
  if (p.y != q.y) return p.y < q.y;
  return p.z < q.z;
}

// Joins identical points in place: pts keeps one point per position, in the order of first
// appearance, and remap[i] is the new index of old point i. Answers the number kept.
//
// The table holds 32 bits of the hash beside each kept index, so most probes settle without
// touching the points; slots are prefetched a few points ahead, which is where the time goes
// once the table outgrows the caches.
Int32 MergeExact(Points& pts, WorkArray<Int32>& remap) {
  const Int32 n = static_cast<Int32>(pts.size());
  WorkArray<Int32>(pts.size()).Swap(remap);
  // Sized for half the points unique (the usual case: corners shared by two or more polygons),
  // doubled whenever it fills past half.
  size_t capacity = 64;
  while (capacity < pts.size() / 2) capacity *= 2;
  WorkArray<UInt64> slots(capacity, 0);  // hash tag << 32 | (kept index + 1); 0 is empty
  size_t mask = capacity - 1;
  auto insertAt = [&](UInt64 h, UInt64 entry) {
    size_t s = h & mask;
    while (slots[s]) s = (s + 1) & mask;
    slots[s] = entry;
  };

  constexpr Int32 kAhead = 16;
  UInt64 ahead[kAhead];
  for (Int32 i = 0; i < std::min(n, kAhead); ++i) {
    ahead[i] = Hash3(ExactKey(pts[i]));
    __builtin_prefetch(&slots[ahead[i] & mask]);
  }
  Int32 kept = 0;
  for (Int32 i = 0; i < n; ++i) {
    const Key3 key = ExactKey(pts[i]);
    const UInt64 h = ahead[i % kAhead];
    if (i + kAhead < n) {
      const UInt64 next = Hash3(ExactKey(pts[i + kAhead]));
      ahead[i % kAhead] = next;
      __builtin_prefetch(&slots[next & mask]);
    }
    const UInt64 tag = h & 0xFFFFFFFF00000000ull;
    size_t s = h & mask;
    Int32 found = -1;
    for (UInt64 e; (e = slots[s]) != 0; s = (s + 1) & mask) {
      if ((e & 0xFFFFFFFF00000000ull) != tag) continue;
      const Int32 j = static_cast<Int32>(e & 0xFFFFFFFFull) - 1;
      if (ExactKey(pts[j]) == key) {
        found = j;
        break;
      }
    }
    if (found >= 0) {
      remap[i] = found;
      continue;
    }
    remap[i] = kept;
    pts[kept] = FromKey(key);  // kept <= i: the point's slot is read before it is reused
    slots[s] = tag | static_cast<UInt64>(kept + 1);
    if (static_cast<size_t>(++kept) * 2 > capacity) {
      capacity *= 2;
      mask = capacity - 1;
      WorkArray<UInt64>(capacity, 0).Swap(slots);
      for (Int32 j = 0; j < kept; ++j) {
        const UInt64 hj = Hash3(ExactKey(pts[j]));
        insertAt(hj, (hj & 0xFFFFFFFF00000000ull) | static_cast<UInt64>(j + 1));
      }
    }
  }
  pts.resize(static_cast<size_t>(kept));
  return kept;
}

// Beyond this many cells from zero, neighbouring doubles on an axis lie hundreds of tolerances
// apart: a coordinate there has no partner on that axis but itself, so its cell on that axis is
// the coordinate itself (and NaN's is NaN, partner of nothing).
constexpr Float kFarCells = 4611686018427387904.0;  // 2^62

// The grid cell of a point: per axis a cell number, or for a far coordinate (marked in `far`)
// the coordinate's bits.
struct CellKey {
  UInt64 x, y, z;
  UInt32 far;
  bool operator==(const CellKey&) const = default;
};

UInt64 HashCell(const CellKey& k) { return Hash3({k.x, k.y, k.z ^ (UInt64{k.far} << 61)}); }

UInt64 CellOf(Float v, Float size, UInt32 axis, UInt32& far) {
  const Float c = std::floor(v / size);
  if (std::fabs(c) < kFarCells) return static_cast<UInt64>(static_cast<Int64>(c));
  far |= 1u << axis;
  return ExactKey(Vector(v, 0, 0)).x;
}

CellKey CellOf(const Vector& v, Float size) {
  CellKey k{0, 0, 0, 0};
  k.x = CellOf(v.x, size, 0, k.far);
  k.y = CellOf(v.y, size, 1, k.far);
  k.z = CellOf(v.z, size, 2, k.far);
  return k;
}

// Joins the distinct points of pts that lie within the tolerance of each other, transitively.
// pts keeps one point per cluster at the place of its lowest index and at the position of its
// lexicographically smallest member, so the result does not depend on the order of the points;
// remap[i] is the new index of point i.
//
// The grid's cells are kCellSpan tolerances wide, so partners lie in the same or a neighbouring
// cell. Points are grouped by cell, and each cell is paired with the 13 neighbours after it:
// every pair of neighbouring cells is looked at once. A neighbour is only looked up when some
// point of the cell lies within the tolerance of the side facing it. Cells are two tolerances
// wide for that test's sake: with cells one tolerance wide every point passes it, and the 13
// lookups per cell were most of the time spent.
constexpr Float kCellSpan = 2.0;
// A point this close (in cell widths) to a side may have partners across it: half a cell is
// the tolerance, the rest is room for rounding.
constexpr Float kNearSide = 1.0 / kCellSpan + 0.01;
// Beyond this many cells from zero the position inside a cell is not known well enough, and
// the point counts as near every side.
constexpr Float kFineRange = 1099511627776.0;  // 2^40
// Bits of the sides of its cell a coordinate is near: 1 low, 2 high. A far coordinate is near
// none: its partners share its cell on that axis.
UInt32 NearSides(Float v, Float size) {
  const Float q = v / size;
  if (!(std::fabs(std::floor(q)) < kFarCells)) return 0;
  if (!(std::fabs(q) < kFineRange)) return 3;
  const Float f = q - std::floor(q);
  return (f <= kNearSide ? 1u : 0u) | (f >= 1.0 - kNearSide ? 2u : 0u);
}

// The same for the three axes: x in bits 0-1, y in 2-3, z in 4-5. Written out without a loop
// over the axes: GCC 12 with the undefined-behaviour checks miscompiled the shifted loop.
UInt32 NearSides(const Vector& v, Float size) {
  return NearSides(v.x, size) | (NearSides(v.y, size) << 2) | (NearSides(v.z, size) << 4);
}

// Whether a cell whose points are near `sides` can have partners in the neighbour at d.
bool MayReach(UInt32 sides, Int64 dx, Int64 dy, Int64 dz) {
  UInt32 need = 0;
  if (dx) need |= dx < 0 ? 0x01u : 0x02u;
  if (dy) need |= dy < 0 ? 0x04u : 0x08u;
  if (dz) need |= dz < 0 ? 0x10u : 0x20u;
  return (sides & need) == need;
}

void MergeWithin(Points& pts, WorkArray<Int32>& remap, Float tolerance) {
  const Int32 n = static_cast<Int32>(pts.size());
  const Float size = tolerance * kCellSpan;
  std::vector<CellKey> cellKeys;  // by cell number
  std::vector<UInt32> cellSides;  // by cell number: the sides its points are near
  WorkArray<Int32> cellOf(pts.size());
  size_t capacity = 64;
  while (capacity < pts.size() * 2) capacity *= 2;
  const size_t mask = capacity - 1;
  WorkArray<Int32> slots(capacity, 0);  // cell number + 1; 0 is empty
  auto find = [&](const CellKey& k, bool insert) -> Int32 {
    for (size_t s = HashCell(k) & mask;; s = (s + 1) & mask) {
      if (slots[s] == 0) {
        if (!insert) return -1;
        cellKeys.push_back(k);
        cellSides.push_back(0);
        slots[s] = static_cast<Int32>(cellKeys.size());
        return slots[s] - 1;
      }
      if (cellKeys[slots[s] - 1] == k) return slots[s] - 1;
    }
  };
  for (Int32 i = 0; i < n; ++i) {
    cellOf[i] = find(CellOf(pts[i], size), true);
    cellSides[static_cast<size_t>(cellOf[i])] |= NearSides(pts[i], size);
  }
  // The points of cell c are members[start[c]] .. members[start[c + 1] - 1], by index.
  const size_t cells = cellKeys.size();
  WorkArray<Int32> start(cells + 1, 0), members(pts.size());
  for (Int32 i = 0; i < n; ++i) ++start[cellOf[i] + 1];
  for (size_t c = 0; c < cells; ++c) start[c + 1] += start[c];
  {
    WorkArray<Int32> fill(cells);
    std::copy(start.begin(), start.end() - 1, fill.begin());
    for (Int32 i = 0; i < n; ++i) members[fill[cellOf[i]]++] = i;
  }

  Clusters clusters(pts.size());
  // Distances are compared where the tolerance is about 1: the square of a huge tolerance
  // would overflow (joining far points) and that of a tiny one underflow to 0. Scaling by a
  // power of two is exact, so ordinary tolerances compare exactly as unscaled.
  const Float unit = std::ldexp(1.0, -std::clamp(std::ilogb(tolerance), -1000, 1000));
  const Float scaled = tolerance * unit;
  const Float tol2 = scaled * scaled;
  auto distance2 = [&](Int32 i, Int32 j) {
    const Vector d = (pts[i] - pts[j]) * unit;
    return Dot(d, d);
  };
  auto near = [&](Int32 i, Int32 j) { return distance2(i, j) <= tol2; };

  // Each cell's points in balls: a leader (the first point left) and the points within the
  // tolerance of it, joined to it at once. A crowd of points at one place is then a few balls
  // to compare, not every pair of its points. A ball's points are contiguous in members: ball
  // b is members[ballStart[b]] .. members[ballStart[b + 1] - 1], and cell c has balls
  // cellBalls[c] .. cellBalls[c + 1] - 1.
  WorkArray<Int32> cellBalls(cells + 1), ballStart(pts.size() + 1);
  Int32 balls = 0;
  for (size_t c = 0; c < cells; ++c) {
    cellBalls[c] = balls;
    const Int32 to = start[c + 1];
    for (Int32 a = start[c]; a < to;) {
      const Int32 leader = members[a];
      ballStart[balls++] = a;
      Int32 end = a + 1;
      for (Int32 b = end; b < to; ++b)
        if (near(leader, members[b])) {
          clusters.Join(leader, members[b]);
          std::swap(members[end++], members[b]);
        }
      a = end;
    }
  }
  cellBalls[cells] = balls;
  ballStart[balls] = n;

  // Two balls join when any two of their points lie within the tolerance. Only points within
  // two tolerances of the other ball's leader can; when even those lie apart by more than the
  // tolerance on one axis, none can; else only those within the tolerance of each other along
  // the line between the leaders can, found in one sweep along it. The bounds leave room for
  // rounding.
  const Float reach2 = (2.002 * scaled) * (2.002 * scaled);
  const Float gap = tolerance * 1.001;
  std::vector<Int32> nearP, nearQ;
  std::vector<std::pair<Float, Int32>> alongP, alongQ;
  auto within = [&](Int32 ball, Int32 other, std::vector<Int32>& out, Vector& low, Vector& high) {
    out.clear();
    for (Int32 m = ballStart[ball]; m < ballStart[ball + 1]; ++m)
      if (distance2(members[m], other) <= reach2) {
        const Vector& v = pts[members[m]];
        if (out.empty()) low = high = v;
        low = {std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z)};
        high = {std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z)};
        out.push_back(members[m]);
      }
  };
  auto joinBalls = [&](Int32 P, Int32 Q) {
    const Int32 p = members[ballStart[P]], q = members[ballStart[Q]];
    if (ballStart[P + 1] - ballStart[P] == 1 && ballStart[Q + 1] - ballStart[Q] == 1) {
      if (near(p, q)) clusters.Join(p, q);
      return;
    }
    if (clusters.Find(p) == clusters.Find(q)) return;
    if (near(p, q)) {
      clusters.Join(p, q);
      return;
    }
    Vector lowP, highP, lowQ, highQ;
    within(P, q, nearP, lowP, highP);
    within(Q, p, nearQ, lowQ, highQ);
    if (nearP.empty() || nearQ.empty()) return;
    if (lowQ.x - highP.x > gap || lowP.x - highQ.x > gap || lowQ.y - highP.y > gap || lowP.y - highQ.y > gap ||
        lowQ.z - highP.z > gap || lowP.z - highQ.z > gap)
      return;
    // Both leaders are finite here (each is within reach of a point), and more than the
    // tolerance apart.
    const Vector line = (pts[q] - pts[p]) * unit;
    const Vector direction = line / line.GetLength();
    auto along = [&](const std::vector<Int32>& points, std::vector<std::pair<Float, Int32>>& out) {
      out.clear();
      for (Int32 i : points) out.emplace_back(Dot((pts[i] - pts[p]) * unit, direction), i);
      std::sort(out.begin(), out.end());
    };
    along(nearP, alongP);
    along(nearQ, alongQ);
    const Float window = scaled * 1.001;
    size_t first = 0;
    for (const auto& [place, a] : alongP) {
      while (first < alongQ.size() && alongQ[first].first < place - window) ++first;
      for (size_t b = first; b < alongQ.size() && alongQ[b].first <= place + window; ++b)
        if (near(a, alongQ[b].second)) {
          clusters.Join(a, alongQ[b].second);
          return;
        }
    }
  };
  for (size_t c = 0; c < cells; ++c) {
    const Int32 from = cellBalls[c], to = cellBalls[c + 1];
    for (Int32 a = from; a < to; ++a)
      for (Int32 b = a + 1; b < to; ++b) joinBalls(a, b);
    const CellKey& k = cellKeys[c];
    for (Int64 dx = 0; dx <= 1; ++dx)
      for (Int64 dy = dx ? -1 : 0; dy <= 1; ++dy)
        for (Int64 dz = (dx || dy) ? -1 : 1; dz <= 1; ++dz) {
          if (!MayReach(cellSides[c], dx, dy, dz)) continue;
          const CellKey nk{k.x + static_cast<UInt64>(dx), k.y + static_cast<UInt64>(dy), k.z + static_cast<UInt64>(dz),
                           k.far};
          const Int32 other = find(nk, false);
          if (other < 0) continue;
          for (Int32 a = from; a < to; ++a)
            for (Int32 b = cellBalls[other]; b < cellBalls[other + 1]; ++b) joinBalls(a, b);
        }
  }

  // In place: a cluster's new index is at most its root, which is at most any of its members.
  WorkArray<Int32>(pts.size()).Swap(remap);
  Int32 kept = 0;
  for (Int32 i = 0; i < n; ++i) {
    const Int32 root = clusters.Find(i);
    if (root == i) {
      remap[i] = kept;
      pts[kept++] = pts[i];
    } else {
      remap[i] = remap[root];
      if (LexLess(pts[i], pts[remap[i]])) pts[remap[i]] = pts[i];
    }
  }
  pts.resize(static_cast<size_t>(kept));
}

// Points to their new indices, fetching the table a few polygons ahead.
void Reindex(Polygons& polys, const WorkArray<Int32>& remap) {
  constexpr size_t kAhead = 8;
  const size_t count = polys.size();
  for (size_t i = 0; i < count; ++i) {
    if (i + kAhead < count) {
      const CPolygon& q = polys[i + kAhead];
      __builtin_prefetch(&remap[q.a]);
      __builtin_prefetch(&remap[q.b]);
      __builtin_prefetch(&remap[q.c]);
      __builtin_prefetch(&remap[q.d]);
    }
    CPolygon& p = polys[i];
    p = {remap[p.a], remap[p.b], remap[p.c], remap[p.d]};
  }
}

}  // namespace

void MergePoints(Points& pts, Polygons& polys, const Followers& f, Float tolerance) {
  WorkArray<Int32> remap;
  MergeExact(pts, remap);
  // Identical points are within any tolerance: the grid only sees distinct positions.
  if (tolerance > 0) {
    WorkArray<Int32> second;
    MergeWithin(pts, second, tolerance);
    for (Int32& r : remap) r = second[r];
  }
  // Broken sides stay where they are, but a quadrangle whose last two corners merge reads as a
  // triangle (c == d): its closing side, from d, becomes side 2.
  if (!f.broken.empty())
    for (size_t i = 0; i < polys.size(); ++i) {
      const CPolygon& p = polys[i];
      if (p.c == p.d || remap[p.c] != remap[p.d]) continue;
      for (PolygonSides* sides : f.broken) sides->Set(i, PickSides(sides->Get(i), {0, 1, 3, -1}));
    }
  Reindex(polys, remap);
}

void CleanPolygons(Polygons& polys, const Followers& f) {
  // The kept polygons' sorted distinct corners, found again through a table of polygon numbers.
  using Key4 = std::array<Int32, 4>;
  WorkArray<Key4> keys(polys.size());
  size_t capacity = 16;
  while (capacity < polys.size() * 2) capacity *= 2;
  const size_t mask = capacity - 1;
  WorkArray<Int32> slots(capacity, 0);  // polygon number + 1; 0 is empty
  std::vector<char> removed(polys.size(), 0);
  for (size_t i = 0; i < polys.size(); ++i) {
    const CPolygon& p = polys[i];
    Int32 idx[4], src[4], n = 0;
    for (Int32 k = 0; k < CornerCount(p); ++k)
      if (n == 0 || Corner(p, k) != idx[n - 1]) {
        idx[n] = Corner(p, k);
        src[n++] = k;
      }
    const bool wrapped = n > 1 && idx[n - 1] == idx[0];
    if (wrapped) --n;
    Key4 key{-1, -1, -1, -1};
    std::copy(idx, idx + n, key.begin());
    // At most four entries: an insertion sort, then the repeats dropped.
    for (Int32 a = 1; a < n; ++a)
      for (Int32 b = a; b > 0 && key[b - 1] > key[b]; --b) std::swap(key[b - 1], key[b]);
    Int32 distinct = 0;
    for (Int32 a = 0; a < n; ++a)
      if (distinct == 0 || key[a] != key[distinct - 1]) key[distinct++] = key[a];
    for (Int32 a = distinct; a < 4; ++a) key[a] = -1;
    if (distinct < 3) {
      removed[i] = 1;
      continue;
    }
    const UInt64 h = Fold(Hash1((UInt64{static_cast<UInt32>(key[0])} << 32) | static_cast<UInt32>(key[1])),
                          (UInt64{static_cast<UInt32>(key[2])} << 32) | static_cast<UInt32>(key[3]));
    size_t s = h & mask;
    while (slots[s] != 0 && keys[slots[s] - 1] != key) s = (s + 1) & mask;
    if (slots[s] != 0) {
      removed[i] = 1;  // the same point set as an earlier polygon
      continue;
    }
    keys[i] = key;
    slots[s] = static_cast<Int32>(i) + 1;
    if (n == 3) {
      // New side j is the old side that ends where the run of corners after idx[j] starts.
      const Int32 end = wrapped ? src[3] : CornerCount(p);
      const std::array<Int32, 4> from{src[1] - 1, src[2] - 1, end - 1, -1};
      polys[i] = CPolygon(idx[0], idx[1], idx[2]);
      for (UVWTag* tag : f.uvws) {
        UVWStruct& u = tag->Entries()[i];
        u = {UvCorner(u, src[0]), UvCorner(u, src[1]), UvCorner(u, src[2]), UvCorner(u, src[2])};
      }
      for (PolygonSides* sides : f.broken) sides->Set(i, PickSides(sides->Get(i), from));
    }
  }
  DropPolygons(polys, f, removed);
}

void RemoveUnusedPoints(Points& pts, Polygons& polys) {
  WorkArray<Int32> remap(pts.size(), -1);
  for (const CPolygon& p : polys) remap[p.a] = remap[p.b] = remap[p.c] = remap[p.d] = 0;
  Int32 kept = 0;
  for (size_t i = 0; i < pts.size(); ++i)
    if (remap[i] >= 0) {
      pts[kept] = pts[i];
      remap[i] = kept++;
    }
  if (static_cast<size_t>(kept) == pts.size()) return;  // every point in use: nothing moved
  pts.resize(static_cast<size_t>(kept));
  Reindex(polys, remap);
}

// An object is made with a point per polygon corner and welded at once, which keeps about half
// of them: the spare room goes back, so that the next object's corners reuse it instead of
// fresh memory (PlainArray::shrink_to_fit says how). A failed shrink keeps the larger block.
void ReleaseSpare(Points& pts) {
  if (pts.capacity() - pts.size() <= pts.size() / 4) return;
  try {
    pts.shrink_to_fit();
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace headless::modeling
