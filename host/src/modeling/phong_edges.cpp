// Break phong: the edges along which the faces meet at more than the phong tag's angle limit,
// marked on the tag.
#include <vector>

#include "modeling/commands.h"
#include "modeling/mesh.h"

namespace headless::modeling {
namespace {

// Faces along one edge that are compared pair by pair; an ordinary mesh has two.
constexpr Int32 kPairwiseFaces = 32;

// Whether two of the faces along the edge whose list starts at `first` differ by more than
// the limit. Along an edge of more faces (only a damaged mesh has them), not every pair is
// compared: from the first face with an area, take the face A farthest from it, then the face
// farthest from A. That is the widest pair when the normals lie on one circle, as those of
// triangles around one edge do.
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

}  // namespace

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

}  // namespace headless::modeling
