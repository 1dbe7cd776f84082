// Point and polygon objects, UVW and phong tags, and the object calls on variable tags.
#include "host/polygon.h"

#include <new>

#include "host/memory.h"
#include "modeling/broken_edges.h"

namespace {
// Resizing may throw on exhaustion; the host answers false instead. New entries are zero
// when `clear` is set, else left for the caller to write.
template <typename T>
bool SafeResize(headless::PlainArray<T>& v, Int32 count, Bool clear = true) {
  try {
    // ResizeForOverwrite leaves new entries unzeroed, for callers that write every one themselves.
    if (clear) v.resize(static_cast<size_t>(count));
    else v.ResizeForOverwrite(static_cast<size_t>(count));
    return true;
  } catch (const std::bad_alloc&) {
    // Only allocation failure is caught; any other exception passes through.
    return false;
  }
}
}  // namespace

// ---- PointObject, PolygonObject --------------------------------------------------------

void PointObject::CopyOwnStateTo(BaseList2D& dst) const {
  BaseObject::CopyOwnStateTo(dst);
  // Points are copied only when dst is a point object. The base copy above has already taken the
  // shared element state.
  if (auto* op = dynamic_cast<PointObject*>(&dst)) op->points_ = points_;
}

PolygonObject* PolygonObject::Alloc(Int32 pointCount, Int32 polygonCount) {
  return Make(pointCount, polygonCount, true);
}

PolygonObject* PolygonObject::AllocUninitialized(Int32 pointCount, Int32 polygonCount) {
  return Make(pointCount, polygonCount, false);
}

PolygonObject* PolygonObject::Make(Int32 pointCount, Int32 polygonCount, Bool clear) {
  // Negative counts are rejected before anything is allocated.
  if (pointCount < 0 || polygonCount < 0) return nullptr;
  PolygonObject* op = HostNew<PolygonObject>();
  // One allocation as far as the failure hook counts: the arrays go with the object.
  if (op && (!SafeResize(op->points_, pointCount, clear) || !SafeResize(op->polygons_, polygonCount, clear)))
    HostDelete(op);
  return op;
}

Bool PolygonObject::ResizeObject(Int32 pointCount, Int32 polygonCount) {
  // The failure hook is checked up front, so a simulated failure reports false before anything is
  // resized.
  if (pointCount < 0 || polygonCount < 0 || HostAllocShouldFail()) return false;
  // Points are resized before polygons.
  if (!SafeResize(points_, pointCount) || !SafeResize(polygons_, polygonCount)) return false;
  try {
    for (BaseTag* tag = GetFirstTag(); tag; tag = tag->GetNext()) {
      // Per-polygon tag data follows the new polygon count. UVW entries always do; phong side
      // flags do only when some are already held, since an empty set means none is marked.
      if (auto* uvw = dynamic_cast<UVWTag*>(tag)) uvw->Entries().resize(static_cast<size_t>(polygonCount));
      else if (auto* phong = dynamic_cast<PhongTag*>(tag); phong && !phong->BrokenSides().empty())
        phong->BrokenSides().resize(static_cast<size_t>(polygonCount));
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

Bool PolygonObject::ResizeObject(Int32 pointCount, Int32 polygonCount, Int32 ngonCount) {
  // The ngon count is only checked for being non-negative and is otherwise ignored.
  return ngonCount >= 0 && ResizeObject(pointCount, polygonCount);
}

void PolygonObject::CopyOwnStateTo(BaseList2D& dst) const {
  PointObject::CopyOwnStateTo(dst);
  // Polygons are copied after the base copy has moved the points.
  if (auto* op = dynamic_cast<PolygonObject*>(&dst)) op->polygons_ = polygons_;
}

// ---- tags ------------------------------------------------------------------------------

UVWTag* UVWTag::Alloc(Int32 count) { return Make(count, true); }

UVWTag* UVWTag::AllocUninitialized(Int32 count) { return Make(count, false); }

UVWTag* UVWTag::Make(Int32 count, Bool clear) {
  // As in PolygonObject::Make, a negative count gives null and a failed resize frees the tag.
  if (count < 0) return nullptr;
  UVWTag* tag = HostNew<UVWTag>();
  if (tag && !SafeResize(tag->data_, count, clear)) HostDelete(tag);
  return tag;
}

void UVWTag::CopyOwnStateTo(BaseList2D& dst) const {
  BaseTag::CopyOwnStateTo(dst);
  if (auto* tag = dynamic_cast<UVWTag*>(&dst)) tag->data_ = data_;
}

void PolygonSides::resize(size_t count) {
  if (count == 0) {
    bytes_ = {};  // no side marked: no memory held
  } else {
    // The unused half of an odd count's last byte is kept clear: growing gives clear flags.
    bytes_.resize((count + 1) / 2);
    // Shrinking to an odd count clears entry `count`, the other half of the last kept byte, so a
    // later grow reads it as clear. Example: going from 6 to 5 keeps 3 bytes and clears entry 5.
    if (count < count_ && count % 2) Set(count, 0);
  }
  count_ = count;
}

PhongTag* PhongTag::Alloc() { return HostNew<PhongTag>(); }

std::vector<std::pair<Int32, Int32>> PhongTag::GetBrokenEdges() const {
  // Broken edges are derived from the owning polygon object's polygons and the stored side flags.
  // A tag that is not on a polygon object reports none.
  const auto* op = dynamic_cast<const PolygonObject*>(GetObject());
  return op ? headless::BrokenEdgePairs(op->Polygons(), sides_) : std::vector<std::pair<Int32, Int32>>();
}

void PhongTag::SetBrokenEdges(const std::vector<std::pair<Int32, Int32>>& edges) {
  const auto* op = dynamic_cast<const PolygonObject*>(GetObject());
  // With no polygon object to index against, the flags are dropped.
  if (op) headless::MarkBrokenEdges(op->Polygons(), edges, sides_);
  else sides_.resize(0);
}

void PhongTag::CopyOwnStateTo(BaseList2D& dst) const {
  BaseTag::CopyOwnStateTo(dst);
  if (auto* tag = dynamic_cast<PhongTag*>(&dst)) tag->sides_ = sides_;
}

// ---- BaseObject calls on variable tags -------------------------------------------------

Int32 BaseObject::GetTagDataCount(Int32 type) const {
  if (const auto* op = dynamic_cast<const PolygonObject*>(this)) {
    // Point and polygon counts come from the object itself. Any other type, or these types on a
    // non-polygon object, is answered by a UVW tag of that type, else 0.
    if (type == Tpoint) return op->GetPointCount();
    if (type == Tpolygon) return op->GetPolygonCount();
  }
  if (const auto* uvw = dynamic_cast<const UVWTag*>(GetTag(type))) return uvw->GetDataCount();
  return 0;
}

Bool BaseObject::SetPhong(Bool on, Bool angleLimit, Float angle) {
  if (!on) {
    while (GetTag(Tphong)) KillTag(Tphong);
    return true;
  }
  BaseTag* tag = GetTag(Tphong);
  // Reuses the first phong tag when there is one, so repeated calls do not stack tags.
  if (!tag) tag = MakeTag(Tphong);
  // False when MakeTag could not allocate.
  if (!tag) return false;
  tag->GetDataInstance()->SetBool(PHONGTAG_PHONG_ANGLELIMIT, angleLimit);
  tag->GetDataInstance()->SetFloat(PHONGTAG_PHONG_ANGLE, angle);
  return true;
}
