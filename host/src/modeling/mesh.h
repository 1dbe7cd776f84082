// What the modeling commands share: scratch memory, polygon corners, the tags whose entries
// follow the polygons, and the edge tables that find the polygons along an edge.
#pragma once
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <vector>

#include "host/poison.h"
#include "host/polygon.h"

namespace headless::modeling {

// Scratch memory for the commands. Fresh memory is what they spend most on: every new page
// faults. Blocks up to kMaxKeptBlock go back to a small per-thread store and serve the next
// command (an import sends several commands to each of thousands of objects); a large block
// asks for huge pages, one fault per 2 MB instead of one per 4 KB.
class ScratchStore {
 public:
  ~ScratchStore();
  // A block of at least `bytes`; *capacity is its real size. Null when out of memory.
  void* Take(size_t bytes, size_t* capacity);
  void Give(void* data, size_t capacity);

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

// This thread's store.
ScratchStore& Scratch();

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

inline Int32 CornerCount(const CPolygon& p) { return p.c == p.d ? 3 : 4; }
inline Int32 Corner(const CPolygon& p, Int32 k) {
  const Int32 c[4] = {p.a, p.b, p.c, p.d};
  return c[k & 3];
}
inline Vector UvCorner(const UVWStruct& u, Int32 k) {
  const Vector c[4] = {u.a, u.b, u.c, u.d};
  return c[k & 3];
}

// What keeps an entry per polygon and follows the polygons through a command.
struct Followers {
  std::vector<UVWTag*> uvws;
  std::vector<PolygonSides*> broken;  // of the phong tags that have a side marked
};

Followers FollowersOf(BaseObject& op);

// Side flags rearranged: new side j takes old side from[j]; a negative one takes none.
inline UInt32 PickSides(UInt32 sides, std::array<Int32, 4> from) {
  UInt32 out = 0;
  for (Int32 j = 0; j < 4; ++j)
    if (from[j] >= 0) out |= ((sides >> from[j]) & 1u) << j;
  return out;
}

inline Vector Normal(const Points& pts, const CPolygon& p) {
  if (p.c == p.d) return Cross(pts[p.b] - pts[p.a], pts[p.c] - pts[p.a]);
  return Cross(pts[p.c] - pts[p.a], pts[p.d] - pts[p.b]);
}

// A degenerate face counts as parallel to everything.
inline Float AngleBetween(const Vector& n1, const Vector& n2) {
  const Float l = n1.GetLength() * n2.GetLength();
  return l == 0 ? 0 : std::acos(std::clamp(Dot(n1, n2) / l, -1.0, 1.0));
}

// A point pair in either order as a key of the edge tables. A key always has its top bit set
// and the tables' marks (empty, taken) have it clear, so no pair can be taken for a mark, not
// even a point paired with itself (a collapsed side).
inline constexpr UInt64 kEdgeKeyBit = UInt64{1} << 63;
inline UInt64 EdgeKey(Int32 p, Int32 q) {
  if (p > q) std::swap(p, q);
  return kEdgeKeyBit | (UInt64{static_cast<UInt32>(p)} << 32) | static_cast<UInt32>(q);
}

__extension__ typedef unsigned __int128 UInt128;
// 64 x 64 -> 128 bit product folded to 64 bits: cheap, and every input bit reaches the low bits.
inline UInt64 Fold(UInt64 a, UInt64 b) {
  const UInt128 p = static_cast<UInt128>(a) * b;
  return static_cast<UInt64>(p) ^ static_cast<UInt64>(p >> 64);
}
inline UInt64 Hash1(UInt64 k) { return Fold(k ^ 0xA0761D6478BD642Full, 0xE7037ED1A0B428DBull); }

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
  // Takes the key out; false when it was not there. Its slot then holds the taken mark, which
  // probes for other keys pass over.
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
void DropPolygons(Polygons& polys, const Followers& f, const std::vector<char>& removed);

}  // namespace headless::modeling
