// The modeling commands: optimise, untriangulate, align normals, break phong.
#include "host/modeling.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <vector>

#include "host/poison.h"
#include "host/polygon.h"
#include "modeling/broken_edges.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

// Scratch memory for the commands. Fresh memory is what they spend most on: every new page
// faults. Blocks up to kMaxKeptBlock go back to a small per-thread store and serve the next
// command (an import sends several commands to each of thousands of objects); a large block
// asks for huge pages, one fault per 2 MB instead of one per 4 KB.
class ScratchStore {
 public:
  ~ScratchStore() {
    for (Int32 i = 0; i < count_; ++i) std::free(blocks_[i].data);
  }
  // A block of at least `bytes`; *capacity is its real size. Null when out of memory.
  void* Take(size_t bytes, size_t* capacity) {
    Int32 best = -1;
    for (Int32 i = 0; i < count_; ++i)
      if (blocks_[i].bytes >= bytes && (best < 0 || blocks_[i].bytes < blocks_[best].bytes)) best = i;
    if (best >= 0) {
      const Block b = blocks_[best];
      blocks_[best] = blocks_[--count_];
      *capacity = b.bytes;
      return b.data;
    }
    size_t size = 4096;
    while (size < bytes) size *= 2;
    void* data = nullptr;
    if (size >= 2 * kHugePage) {
      data = std::aligned_alloc(kHugePage, size);
#if defined(MADV_HUGEPAGE)
      if (data) madvise(data, size, MADV_HUGEPAGE);
#endif
    } else {
      data = std::malloc(size);
    }
    *capacity = size;
    return data;
  }
  void Give(void* data, size_t capacity) {
    if (!data) return;
    if (capacity <= kMaxKeptBlock) {
      if (count_ < kBlocks) {
        blocks_[count_++] = {data, capacity};
        return;
      }
      // Full: the smallest block makes room for a larger one.
      Int32 smallest = 0;
      for (Int32 i = 1; i < count_; ++i)
        if (blocks_[i].bytes < blocks_[smallest].bytes) smallest = i;
      if (blocks_[smallest].bytes < capacity) {
        std::swap(blocks_[smallest].data, data);
        std::swap(blocks_[smallest].bytes, capacity);
      }
    }
    std::free(data);
  }

 private:
  struct Block {
    void* data;
    size_t bytes;
  };
  static constexpr size_t kHugePage = size_t{2} << 20;
  static constexpr size_t kMaxKeptBlock = size_t{8} << 20;
  static constexpr Int32 kBlocks = 8;
  Block blocks_[kBlocks] = {};
  Int32 count_ = 0;
};

ScratchStore& Scratch() {
  thread_local ScratchStore store;
  return store;
}

// A scratch array of plain values from the store, uninitialised unless filled (test builds
// poison it: the store hands back what an earlier command left). Throws std::bad_alloc like a
// vector.
template <typename T>
class WorkArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  WorkArray() = default;
  explicit WorkArray(size_t count) {
    Allocate(count);
    headless::PoisonFresh(data_, count * sizeof(T));
  }
  WorkArray(size_t count, T fill) {
    Allocate(count);
    std::fill(data_, data_ + count, fill);
  }
  ~WorkArray() { Scratch().Give(data_, capacity_); }
  WorkArray(const WorkArray&) = delete;
  WorkArray& operator=(const WorkArray&) = delete;
  void Swap(WorkArray& other) {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  size_t size() const { return size_; }

 private:
  void Allocate(size_t count) {
    data_ = static_cast<T*>(Scratch().Take(std::max<size_t>(count * sizeof(T), 1), &capacity_));
    if (!data_) throw std::bad_alloc();
    size_ = count;
  }
  T* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

using Polygons = headless::PlainArray<CPolygon>;
using Points = headless::PlainArray<Vector>;

Int32 CornerCount(const CPolygon& p) { return p.c == p.d ? 3 : 4; }
Int32 Corner(const CPolygon& p, Int32 k) {
  const Int32 c[4] = {p.a, p.b, p.c, p.d};
  return c[k & 3];
}
Vector UvCorner(const UVWStruct& u, Int32 k) {
  const Vector c[4] = {u.a, u.b, u.c, u.d};
  return c[k & 3];
}

// What keeps an entry per polygon and follows the polygons through a command.
struct Followers {
  std::vector<UVWTag*> uvws;
  std::vector<PolygonSides*> broken;  // of the phong tags that have a side marked
};

Followers FollowersOf(BaseObject& op) {
  Followers f;
  for (BaseTag* tag = op.GetFirstTag(); tag; tag = tag->GetNext()) {
    if (auto* uvw = dynamic_cast<UVWTag*>(tag)) f.uvws.push_back(uvw);
    else if (auto* phong = dynamic_cast<PhongTag*>(tag); phong && !phong->BrokenSides().empty())
      f.broken.push_back(&phong->BrokenSides());
  }
  return f;
}

// Side flags rearranged: new side j takes old side from[j]; a negative one takes none.
UInt32 PickSides(UInt32 sides, std::array<Int32, 4> from) {
  UInt32 out = 0;
  for (Int32 j = 0; j < 4; ++j)
    if (from[j] >= 0) out |= ((sides >> from[j]) & 1u) << j;
  return out;
}

Vector Normal(const Points& pts, const CPolygon& p) {
  if (p.c == p.d) return Cross(pts[p.b] - pts[p.a], pts[p.c] - pts[p.a]);
  return Cross(pts[p.c] - pts[p.a], pts[p.d] - pts[p.b]);
}

// A degenerate face counts as parallel to everything.
Float AngleBetween(const Vector& n1, const Vector& n2) {
  const Float l = n1.GetLength() * n2.GetLength();
  return l == 0 ? 0 : std::acos(std::clamp(Dot(n1, n2) / l, -1.0, 1.0));
}

// A point pair in either order as a key of the edge tables. Its top bit is always set, so
// that no pair, not even a point with itself (a collapsed side), makes a key that is one of
// the tables' marks, which have it clear.
constexpr UInt64 kEdgeKeyBit = UInt64{1} << 63;
UInt64 EdgeKey(Int32 p, Int32 q) {
  if (p > q) std::swap(p, q);
  return kEdgeKeyBit | (UInt64{static_cast<UInt32>(p)} << 32) | static_cast<UInt32>(q);
}

__extension__ typedef unsigned __int128 UInt128;
// 64 x 64 -> 128 bit product folded to 64 bits: cheap, and every input bit reaches the low bits.
UInt64 Fold(UInt64 a, UInt64 b) {
  const UInt128 p = static_cast<UInt128>(a) * b;
  return static_cast<UInt64>(p) ^ static_cast<UInt64>(p >> 64);
}
UInt64 Hash1(UInt64 k) { return Fold(k ^ 0xA0761D6478BD642Full, 0xE7037ED1A0B428DBull); }

// A hash set of point pairs (EdgeKey), with two marks no key can be: an empty slot and a
// key taken out.
struct EdgeSet {
  static constexpr UInt64 kEmpty = 0, kTaken = 1;
  static_assert(!(kEmpty & kEdgeKeyBit) && !(kTaken & kEdgeKeyBit));
  WorkArray<UInt64> keys;
  size_t mask = 0;

  // Room for `count` keys at most half full.
  explicit EdgeSet(size_t count) {
    size_t capacity = 16;
    while (capacity < count * 2) capacity *= 2;
    mask = capacity - 1;
    WorkArray<UInt64>(capacity, kEmpty).Swap(keys);
  }
  // Where the key is, or the empty slot where it would go.
  size_t Slot(UInt64 key) const {
    size_t s = Hash1(key) & mask;
    while (keys[s] != kEmpty && keys[s] != key) s = (s + 1) & mask;
    return s;
  }
  void Insert(UInt64 key) { keys[Slot(key)] = key; }
  bool Contains(UInt64 key) const { return keys[Slot(key)] == key; }
  // Whether the key was there; it is found no more, while probes for others still pass its slot.
  bool Take(UInt64 key) {
    const size_t s = Slot(key);
    if (keys[s] != key) return false;
    keys[s] = kTaken;
    return true;
  }
};

// Every polygon side (corner k to corner k + 1) that joins two different points, listed per
// point pair in polygon order.
struct EdgeMap {
  struct Entry {
    Int32 poly, corner, next;
  };
  WorkArray<Entry> entries;
  EdgeSet set;
  WorkArray<Int32> heads;  // by slot of the set

  explicit EdgeMap(const Polygons& polys) : entries(polys.size() * 4), set(polys.size() * 4) {
    WorkArray<Int32>(set.keys.size()).Swap(heads);
    Int32 count = 0;
    // Built backwards, so that prepending leaves each list in polygon order.
    for (Int32 i = static_cast<Int32>(polys.size()) - 1; i >= 0; --i) {
      const Int32 n = CornerCount(polys[i]);
      for (Int32 k = n - 1; k >= 0; --k) {
        const Int32 from = Corner(polys[i], k), to = Corner(polys[i], (k + 1) % n);
        if (from == to) continue;
        const UInt64 key = EdgeKey(from, to);
        const size_t s = set.Slot(key);
        Int32 next = -1;
        if (set.keys[s] == key) next = heads[s];
        else set.keys[s] = key;
        entries[count] = {i, k, next};
        heads[s] = count++;
      }
    }
  }
  // The first entry along p-q; -1 when no polygon has that edge (as for p == q).
  Int32 First(Int32 p, Int32 q) const {
    const size_t s = ListSlot(p, q);
    return s == kNone ? -1 : heads[s];
  }
  // The list's first link, for a walk that takes out entries no later walk needs; null when
  // no polygon has that edge.
  Int32* Head(Int32 p, Int32 q) {
    const size_t s = ListSlot(p, q);
    return s == kNone ? nullptr : &heads[s];
  }

 private:
  static constexpr size_t kNone = ~size_t{0};
  size_t ListSlot(Int32 p, Int32 q) const {
    const UInt64 key = EdgeKey(p, q);
    const size_t s = set.Slot(key);
    return set.keys[s] == key ? s : kNone;
  }
};

// Calls f(polygon, side, from, to) for each side of the first `count` polygons that joins two
// different points, in polygon order.
template <typename F>
void ForEachEdgeSide(const Polygons& polys, size_t count, F f) {
  for (size_t i = 0; i < count; ++i) {
    const Int32 n = CornerCount(polys[i]);
    for (Int32 k = 0; k < n; ++k) {
      const Int32 from = Corner(polys[i], k), to = Corner(polys[i], (k + 1) % n);
      if (from != to) f(i, k, from, to);
    }
  }
}

// Keeps the polygons (and what follows them) not marked removed, in order.
void DropPolygons(Polygons& polys, const Followers& f, const std::vector<char>& removed) {
  size_t out = 0;
  for (size_t i = 0; i < polys.size(); ++i) {
    if (removed[i]) continue;
    polys[out] = polys[i];
    for (UVWTag* tag : f.uvws)
      if (i < tag->Entries().size()) tag->Entries()[out] = tag->Entries()[i];
    for (PolygonSides* sides : f.broken) sides->Set(out, sides->Get(i));
    ++out;
  }
  polys.resize(out);
  for (UVWTag* tag : f.uvws) tag->Entries().resize(out);
  for (PolygonSides* sides : f.broken) sides->resize(out);
}

// ---- optimise --------------------------------------------------------------------------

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

// Cell coordinate of v in a grid of the given size; a coordinate out of range or NaN falls
// into a cell at the limit, where the distance test still decides.
Int64 Cell(Float v, Float size) {
  const Float c = std::floor(v / size);
  constexpr Float kLimit = 4.0e18;
  if (!(c > -kLimit)) return static_cast<Int64>(-kLimit);
  if (!(c < kLimit)) return static_cast<Int64>(kLimit);
  return static_cast<Int64>(c);
}

// Joins the distinct points of pts that lie within the tolerance of each other, transitively.
// pts keeps one point per cluster at the place of its lowest index and at the position of its
// lexicographically smallest member, so the result does not depend on the order of the points;
// remap[i] is the new index of point i.
//
// The grid's cells are kCellSpan tolerances wide, so partners lie in the same or a neighbouring
// cell. Points are grouped by cell, and each cell is paired with the 13 neighbours after it:
// every pair of neighbouring cells is looked at once. A neighbour is only looked up when some
// point of the cell lies within the tolerance of the side facing it; with cells one tolerance
// wide every point does, and the 13 lookups per cell were most of the time spent.
constexpr Float kCellSpan = 2.0;
// A point this close (in cell widths) to a side may have partners across it: half a cell is
// the tolerance, the rest is room for rounding.
constexpr Float kNearSide = 1.0 / kCellSpan + 0.01;
// Beyond this many cells from zero the position inside a cell is not known well enough, and
// the point counts as near every side.
constexpr Float kFineRange = 1099511627776.0;  // 2^40

// Bits of the sides of its cell a coordinate is near: 1 low, 2 high.
UInt32 NearSides(Float v, Float size) {
  const Float q = v / size;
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
  std::vector<Key3> cellKeys;  // by cell number
  std::vector<UInt32> cellSides;  // by cell number: the sides its points are near
  WorkArray<Int32> cellOf(pts.size());
  size_t capacity = 64;
  while (capacity < pts.size() * 2) capacity *= 2;
  const size_t mask = capacity - 1;
  WorkArray<Int32> slots(capacity, 0);  // cell number + 1; 0 is empty
  auto find = [&](const Key3& k, bool insert) -> Int32 {
    for (size_t s = Hash3(k) & mask;; s = (s + 1) & mask) {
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
    const Key3 k{static_cast<UInt64>(Cell(pts[i].x, size)), static_cast<UInt64>(Cell(pts[i].y, size)),
                 static_cast<UInt64>(Cell(pts[i].z, size))};
    cellOf[i] = find(k, true);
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
  const Float tol2 = (tolerance * unit) * (tolerance * unit);
  auto near = [&](Int32 i, Int32 j) {
    const Vector d = (pts[i] - pts[j]) * unit;
    return Dot(d, d) <= tol2;
  };
  for (size_t c = 0; c < cells; ++c) {
    const Int32 from = start[c], to = start[c + 1];
    for (Int32 a = from; a < to; ++a)
      for (Int32 b = a + 1; b < to; ++b)
        if (near(members[a], members[b])) clusters.Join(members[a], members[b]);
    const Key3& k = cellKeys[c];
    for (Int64 dx = 0; dx <= 1; ++dx)
      for (Int64 dy = dx ? -1 : 0; dy <= 1; ++dy)
        for (Int64 dz = (dx || dy) ? -1 : 1; dz <= 1; ++dz) {
          if (!MayReach(cellSides[c], dx, dy, dz)) continue;
          const Key3 nk{k.x + static_cast<UInt64>(dx), k.y + static_cast<UInt64>(dy), k.z + static_cast<UInt64>(dz)};
          const Int32 other = find(nk, false);
          if (other < 0) continue;
          for (Int32 a = from; a < to; ++a)
            for (Int32 b = start[other]; b < start[other + 1]; ++b)
              if (near(members[a], members[b])) clusters.Join(members[a], members[b]);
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

// ---- untriangulate, align normals, break phong ----------------------------------------

// Polygons a triangle looks at along each of its sides at most, itself included. An ordinary
// mesh has two along an edge; only along an edge that a damaged mesh gives to many polygons
// does the bound stop a walk, which would otherwise cross every polygon along it once per
// triangle.
constexpr Int32 kPartnersTried = 32;

void Untriangulate(const Points& pts, Polygons& polys, const Followers& f, bool useLimit, Float limit) {
  if (std::none_of(polys.begin(), polys.end(), [](const CPolygon& p) { return p.IsTriangle(); })) return;
  EdgeMap edges(polys);
  std::vector<char> done(polys.size(), 0), removed(polys.size(), 0);
  for (size_t i = 0; i < polys.size(); ++i) {
    if (done[i] || !polys[i].IsTriangle()) continue;
    const CPolygon t = polys[i];
    // A triangle with a repeated corner has no area to give: joined, it would make a
    // quadrangle whose corners repeat.
    if (t.a == t.b || t.b == t.c || t.c == t.a) continue;
    for (Int32 k = 0; k < 3 && !done[i]; ++k) {
      const Int32 u = Corner(t, k), v = Corner(t, k + 1 == 3 ? 0 : k + 1), w = Corner(t, (k + 2) % 3);
      Int32 tried = 0;
      for (Int32* link = edges.Head(u, v); link && *link >= 0 && tried < kPartnersTried;) {
        const auto& entry = edges.entries[*link];
        const size_t j = static_cast<size_t>(entry.poly);
        const Int32 kj = entry.corner;
        // A joined polygon or a quadrangle is nobody's partner: out of the list, so that the
        // polygons along an edge are walked once, not once per triangle.
        if (done[j] || !polys[j].IsTriangle()) {
          *link = entry.next;
          continue;
        }
        link = &edges.entries[*link].next;
        ++tried;
        if (j == i || Corner(polys[j], kj) != v) continue;
        const Int32 q = Corner(polys[j], (kj + 2) % 3);
        if (q == u || q == v || q == w) continue;
        if (useLimit && AngleBetween(Normal(pts, t), Normal(pts, polys[j])) > limit) continue;
        polys[i] = CPolygon(u, q, v, w);
        for (UVWTag* tag : f.uvws) {
          auto& entries = tag->Entries();
          const UVWStruct a = entries[i], b = entries[j];
          entries[i] = {UvCorner(a, k), UvCorner(b, (kj + 2) % 3), UvCorner(a, (k + 1) % 3), UvCorner(a, (k + 2) % 3)};
        }
        // u-q and q-v come from the second triangle, v-w and w-u from the first; u-v goes.
        for (PolygonSides* sides : f.broken)
          sides->Set(i, PickSides(sides->Get(j), {(kj + 1) % 3, (kj + 2) % 3, -1, -1}) |
                            PickSides(sides->Get(i), {-1, -1, (k + 1) % 3, (k + 2) % 3}));
        done[i] = done[j] = 1;
        removed[j] = 1;
        break;
      }
    }
  }
  DropPolygons(polys, f, removed);
}

void Flip(CPolygon& p) { p = p.IsTriangle() ? CPolygon(p.a, p.c, p.b) : CPolygon(p.a, p.d, p.c, p.b); }
void Flip(UVWStruct& u, bool triangle) { u = triangle ? UVWStruct{u.a, u.c, u.b, u.b} : UVWStruct{u.a, u.d, u.c, u.b}; }
UInt32 FlipSides(UInt32 sides, bool triangle) {
  return triangle ? PickSides(sides, {2, 1, 0, -1}) : PickSides(sides, {3, 2, 1, 0});
}

// Whether each polygon's corners all lie above every earlier polygon's: then no two polygons
// share a point. A new object comes this way, a point per corner, before its weld.
bool SharesNoPoint(const Polygons& polys) {
  Int32 highest = -1;
  for (const CPolygon& p : polys) {
    if (std::min({p.a, p.b, p.c, p.d}) <= highest) return false;
    highest = std::max({p.a, p.b, p.c, p.d});
  }
  return true;
}

void AlignNormals(Polygons& polys, const Followers& f) {
  // Polygons without a shared edge are each a part of their own: nothing to flip.
  if (SharesNoPoint(polys)) return;
  EdgeMap edges(polys);
  std::vector<char> visited(polys.size(), 0);
  std::vector<Int32> queue;
  queue.reserve(polys.size());
  for (size_t s = 0; s < polys.size(); ++s) {
    if (visited[s]) continue;
    visited[s] = 1;
    queue.push_back(static_cast<Int32>(s));
    // Breadth first: a neighbour winding the shared edge the same way is flipped.
    for (size_t head = queue.size() - 1; head < queue.size(); ++head) {
      const CPolygon p = polys[queue[head]];
      const Int32 n = CornerCount(p);
      for (Int32 k = 0; k < n; ++k) {
        const Int32 from = Corner(p, k), to = Corner(p, (k + 1) % n);
        Int32* head = edges.Head(from, to);
        if (!head) continue;
        Int32 along = 0;
        for (Int32 e = *head; e >= 0; e = edges.entries[e].next, ++along) {
          const Int32 j = edges.entries[e].poly;
          if (visited[j]) continue;
          visited[j] = 1;
          queue.push_back(j);
          if (Corner(polys[j], edges.entries[e].corner) != from) continue;
          for (UVWTag* tag : f.uvws) Flip(tag->Entries()[j], polys[j].IsTriangle());
          for (PolygonSides* sides : f.broken) sides->Set(j, FlipSides(sides->Get(j), polys[j].IsTriangle()));
          Flip(polys[j]);
        }
        // Every polygon along the edge is visited now: an edge that more than two share is
        // walked once, however many they are.
        if (along > 2) *head = -1;
      }
    }
  }
}

// Faces along one edge that are compared pair by pair; an ordinary mesh has two.
constexpr Int32 kPairwiseFaces = 32;

// Whether two of the faces along the edge whose list starts at `first` differ by more than
// the limit. Along an edge of more faces, which only a damaged mesh has, the pair compared is
// the face farthest from the first face with an area and the face farthest from that one: the
// widest pair when the normals lie on one circle, as those of triangles around one edge do.
bool EdgeBroken(const EdgeMap& edges, Int32 first, const std::vector<Vector>& normals, Float limit) {
  const auto& e = edges.entries;
  auto normal = [&](Int32 a) -> const Vector& { return normals[static_cast<size_t>(e[a].poly)]; };
  const Int32 second = e[first].next;
  if (second < 0) return false;
  if (e[second].next < 0) return AngleBetween(normal(first), normal(second)) > limit;
  Int32 faces = 0;
  for (Int32 a = first; a >= 0 && faces <= kPairwiseFaces; a = e[a].next) ++faces;
  if (faces <= kPairwiseFaces) {
    for (Int32 a = first; a >= 0; a = e[a].next)
      for (Int32 b = e[a].next; b >= 0; b = e[b].next)
        if (AngleBetween(normal(a), normal(b)) > limit) return true;
    return false;
  }
  auto farthest = [&](Int32 from, Float& widest) {
    Int32 found = from;
    widest = 0;
    for (Int32 a = first; a >= 0; a = e[a].next)
      if (const Float angle = AngleBetween(normal(from), normal(a)); angle > widest) {
        widest = angle;
        found = a;
      }
    return found;
  };
  Int32 reference = first;
  while (reference >= 0 && normal(reference).GetLength() == 0) reference = e[reference].next;
  if (reference < 0) return false;
  Float widest = 0;
  const Int32 end = farthest(reference, widest);
  if (widest > limit) return true;
  farthest(end, widest);
  return widest > limit;
}

// Marks every side along a broken edge, so that the edge stays broken while any polygon
// along it is left.
void BreakPhong(const Points& pts, const Polygons& polys, PhongTag& tag) {
  PolygonSides& sides = tag.BrokenSides();
  sides.resize(0);
  const BaseContainer& bc = *tag.GetDataInstance();
  if (bc.GetBool(PHONGTAG_PHONG_ANGLELIMIT)) {
    const Float limit = bc.GetFloat(PHONGTAG_PHONG_ANGLE);
    std::vector<Vector> normals(polys.size());
    for (size_t i = 0; i < polys.size(); ++i) normals[i] = Normal(pts, polys[i]);
    const EdgeMap edges(polys);
    sides.resize(polys.size());
    bool any = false;
    ForEachEdgeSide(polys, polys.size(), [&](size_t i, Int32 k, Int32 from, Int32 to) {
      const Int32 first = edges.First(from, to);
      // Each edge once, at its first polygon.
      if (first < 0 || edges.entries[first].poly != static_cast<Int32>(i) || edges.entries[first].corner != k) return;
      if (!EdgeBroken(edges, first, normals, limit)) return;
      any = true;
      for (Int32 a = first; a >= 0; a = edges.entries[a].next) {
        const auto& e = edges.entries[a];
        sides.Set(e.poly, sides.Get(e.poly) | 1u << e.corner);
      }
    });
    if (!any) sides.resize(0);
  }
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

// Indices out of range would make every command undefined.
bool ValidIndices(const Points& pts, const Polygons& polys) {
  const Int32 n = static_cast<Int32>(pts.size());
  for (const CPolygon& p : polys)
    for (Int32 v : {p.a, p.b, p.c, p.d})
      if (v < 0 || v >= n) return false;
  return true;
}

}  // namespace

Bool SendModelingCommand(Int32 command, ModelingCommandData& data) {
  const bool known = command == MCOMMAND_OPTIMIZE || command == MCOMMAND_UNTRIANGULATE ||
                     command == MCOMMAND_ALIGNNORMALS || command == MCOMMAND_BREAKPHONG;
  auto* op = dynamic_cast<PolygonObject*>(data.op);
  if (!known || !op || !ValidIndices(op->Points(), op->Polygons())) return false;
  if (command == MCOMMAND_BREAKPHONG && !dynamic_cast<PhongTag*>(op->GetTag(Tphong))) return false;
  const BaseContainer* bc = data.bc;
  auto setting = [bc](Int32 id, Bool def) { return bc ? bc->GetBool(id, def) : def; };
  Points& pts = op->Points();
  Polygons& polys = op->Polygons();
  const Followers f = FollowersOf(*op);
  try {
    // One entry per polygon.
    for (UVWTag* tag : f.uvws) tag->Entries().resize(polys.size());
    for (PolygonSides* sides : f.broken) sides->resize(polys.size());
    switch (command) {
      case MCOMMAND_OPTIMIZE:
        if (setting(MDATA_OPTIMIZE_POINTS, true))
          MergePoints(pts, polys, f, bc ? bc->GetFloat(MDATA_OPTIMIZE_TOLERANCE, 0.0) : 0.0);
        if (setting(MDATA_OPTIMIZE_POLYGONS, true)) CleanPolygons(polys, f);
        if (setting(MDATA_OPTIMIZE_UNUSEDPOINTS, true)) RemoveUnusedPoints(pts, polys);
        ReleaseSpare(pts);
        return true;
      case MCOMMAND_UNTRIANGULATE:
        Untriangulate(pts, polys, f, setting(MDATA_UNTRIANGULATE_ANGLE, false),
                      bc ? bc->GetFloat(MDATA_UNTRIANGULATE_ANGLE_RAD, 0.0) : 0.0);
        return true;
      case MCOMMAND_ALIGNNORMALS:
        AlignNormals(polys, f);
        return true;
      case MCOMMAND_BREAKPHONG:
        BreakPhong(pts, polys, *static_cast<PhongTag*>(op->GetTag(Tphong)));
        return true;
    }
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

namespace headless {

std::vector<std::pair<Int32, Int32>> BrokenEdgePairs(const PlainArray<CPolygon>& polys, const PolygonSides& sides) {
  std::vector<std::pair<Int32, Int32>> pairs;
  const size_t marked = std::min(polys.size(), sides.size());
  size_t count = 0;
  for (size_t i = 0; i < marked; ++i) count += static_cast<size_t>(std::popcount(sides.Get(i)));
  if (count == 0) return pairs;
  EdgeSet broken(count);
  ForEachEdgeSide(polys, marked, [&](size_t i, Int32 k, Int32 from, Int32 to) {
    if ((sides.Get(i) >> k) & 1u) broken.Insert(EdgeKey(from, to));
  });
  // Each edge at its first side, marked or not: taken out of the set as it is listed.
  ForEachEdgeSide(polys, polys.size(), [&](size_t, Int32, Int32 from, Int32 to) {
    if (broken.Take(EdgeKey(from, to))) pairs.emplace_back(std::min(from, to), std::max(from, to));
  });
  return pairs;
}

void MarkBrokenEdges(const PlainArray<CPolygon>& polys, const std::vector<std::pair<Int32, Int32>>& pairs,
                     PolygonSides& sides) {
  sides.resize(0);
  if (pairs.empty()) return;
  EdgeSet broken(pairs.size());
  for (const auto& [p, q] : pairs)
    if (p != q) broken.Insert(EdgeKey(p, q));
  sides.resize(polys.size());
  bool any = false;
  ForEachEdgeSide(polys, polys.size(), [&](size_t i, Int32 k, Int32 from, Int32 to) {
    if (!broken.Contains(EdgeKey(from, to))) return;
    sides.Set(i, sides.Get(i) | 1u << k);
    any = true;
  });
  if (!any) sides.resize(0);
}

}  // namespace headless
