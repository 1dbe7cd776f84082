// Point and polygon objects, the UVW tag and the phong tag.
//
// Host choices made here:
// - Points and polygons live in the object itself; GetTagDataCount(Tpoint / Tpolygon) answers
//   their counts. No separate point or polygon tags are made.
// - ResizeObject keeps the data below the new sizes (new entries are zero) and resizes every
//   UVW tag, and the broken sides of every phong tag that has some, to the polygon count.
//   N-gons are not stored: the n-gon count is ignored.
// - Alloc gives zero points, polygons and UVW entries. AllocUninitialized leaves them as the
//   memory held them, for a caller that writes every one before anything reads them (a large
//   object's zero-fill would cost as much as its filling); test builds fill them with the
//   poison pattern of host/poison.h instead, so that one left unwritten shows.
// - The phong tag keeps its angle limit in its container (PHONGTAG_*) and the edges broken by
//   command 255 as flags on its object's polygon sides, the way an edge selection is kept: the
//   modeling commands carry them along with the polygons. An edge is broken when any side
//   along it is marked; a side whose two corners are one point is no edge.
#pragma once
#include <utility>
#include <vector>

#include "host/plain_array.h"
#include "host/scene.h"

// A polygon's corners; a triangle has c == d.
struct CPolygon {
  Int32 a = 0, b = 0, c = 0, d = 0;
  CPolygon() = default;
  CPolygon(Int32 ia, Int32 ib, Int32 ic) : a(ia), b(ib), c(ic), d(ic) {}
  CPolygon(Int32 ia, Int32 ib, Int32 ic, Int32 id) : a(ia), b(ib), c(ic), d(id) {}
  Bool IsTriangle() const { return c == d; }
  bool operator==(const CPolygon&) const = default;
};

class PointObject : public BaseObject {
 public:
  Int32 GetPointCount() const { return static_cast<Int32>(points_.size()); }
  // Null when the object has no points.
  const Vector* GetPointR() const { return points_.empty() ? nullptr : points_.data(); }
  Vector* GetPointW() { return points_.empty() ? nullptr : points_.data(); }

  void CopyOwnStateTo(BaseList2D& dst) const override;

 protected:
  explicit PointObject(Int32 type) : BaseObject(type) {}
  headless::PlainArray<Vector> points_;
};

class PolygonObject : public PointObject {
 public:
  // Null on allocation failure or negative counts.
  static PolygonObject* Alloc(Int32 pointCount, Int32 polygonCount);
  static PolygonObject* AllocUninitialized(Int32 pointCount, Int32 polygonCount);
  PolygonObject() : PointObject(Opolygon) {}

  Bool ResizeObject(Int32 pointCount, Int32 polygonCount);
  Bool ResizeObject(Int32 pointCount, Int32 polygonCount, Int32 ngonCount);
  Int32 GetPolygonCount() const { return static_cast<Int32>(polygons_.size()); }
  const CPolygon* GetPolygonR() const { return polygons_.empty() ? nullptr : polygons_.data(); }
  CPolygon* GetPolygonW() { return polygons_.empty() ? nullptr : polygons_.data(); }

  void CopyOwnStateTo(BaseList2D& dst) const override;

  // Internal to the host (modeling commands): the arrays themselves.
  headless::PlainArray<Vector>& Points() { return points_; }
  headless::PlainArray<CPolygon>& Polygons() { return polygons_; }
  const headless::PlainArray<CPolygon>& Polygons() const { return polygons_; }

 private:
  static PolygonObject* Make(Int32 pointCount, Int32 polygonCount, Bool clear);

  headless::PlainArray<CPolygon> polygons_;
};

// One entry per polygon: the (u, v, w) of each corner.
struct UVWStruct {
  Vector a, b, c, d;
};
using UVWHandle = void*;
using ConstUVWHandle = const void*;

class UVWTag : public BaseTag {
 public:
  // Null on allocation failure or a negative count.
  static UVWTag* Alloc(Int32 count);
  static UVWTag* AllocUninitialized(Int32 count);
  UVWTag() : BaseTag(Tuvw) {}

  Int32 GetDataCount() const { return static_cast<Int32>(data_.size()); }
  UVWHandle GetDataAddressW() { return data_.data(); }
  ConstUVWHandle GetDataAddressR() const { return data_.data(); }
  static void Set(UVWHandle h, Int32 i, const UVWStruct& uvw) { static_cast<UVWStruct*>(h)[i] = uvw; }
  static void Get(ConstUVWHandle h, Int32 i, UVWStruct& uvw) { uvw = static_cast<const UVWStruct*>(h)[i]; }

  void CopyOwnStateTo(BaseList2D& dst) const override;

  // Internal to the host: the entries themselves.
  headless::PlainArray<UVWStruct>& Entries() { return data_; }

 private:
  static UVWTag* Make(Int32 count, Bool clear);

  headless::PlainArray<UVWStruct> data_;
};

// Four flags per polygon, one per side (side k runs from corner k to the next, the last one
// back to corner 0), two polygons to a byte. Past the end no flag is set. Like PlainArray it
// throws std::bad_alloc when memory runs out.
class PolygonSides {
 public:
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  UInt32 Get(size_t i) const { return i < count_ ? (bytes_[i / 2] >> Shift(i)) & 0xFu : 0; }
  void Set(size_t i, UInt32 sides) {
    UChar& b = bytes_[i / 2];
    b = static_cast<UChar>((b & ~(0xFu << Shift(i))) | ((sides & 0xFu) << Shift(i)));
  }
  // New polygons have no flag set.
  void resize(size_t count);

 private:
  static UInt32 Shift(size_t i) { return static_cast<UInt32>(i % 2) * 4; }
  headless::PlainArray<UChar> bytes_;
  size_t count_ = 0;
};

// Phong tag settings (container ids).
constexpr Int32 PHONGTAG_PHONG_ANGLELIMIT = 1000;  // Bool
constexpr Int32 PHONGTAG_PHONG_ANGLE = 1001;       // Float, radians

class PhongTag : public BaseTag {
 public:
  static PhongTag* Alloc();
  PhongTag() : BaseTag(Tphong) {}

  // The broken edges of the object's polygons as point pairs (lower index first), each once,
  // in the order of its first polygon side. None without a polygon object.
  std::vector<std::pair<Int32, Int32>> GetBrokenEdges() const;
  // Marks every side of the object's polygons along one of the pairs (either order) and no
  // other; a pair that is no edge of the object is dropped.
  void SetBrokenEdges(const std::vector<std::pair<Int32, Int32>>& edges);

  void CopyOwnStateTo(BaseList2D& dst) const override;

  // Internal to the host (modeling commands): the flags themselves, empty when no side is
  // marked, else one entry per polygon.
  PolygonSides& BrokenSides() { return sides_; }

 private:
  PolygonSides sides_;
};
