// Untriangulate and align normals: both walk from a polygon to its neighbours across the
// edges they share.
#include <algorithm>
#include <vector>

#include "modeling/commands.h"
#include "modeling/mesh.h"

namespace headless::modeling {
namespace {

// How many polygons along each side of a triangle are looked at for a partner at most, the
// triangle itself included. An ordinary mesh has two polygons along an edge, so the bound only
// matters along an edge that a damaged mesh gives to many polygons: without it, every triangle
// there would walk past all the others.
constexpr Int32 kPartnersTried = 32;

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

}  // namespace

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
    const Vector normal = useLimit ? Normal(pts, t) : Vector();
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
        if (useLimit && AngleBetween(normal, Normal(pts, polys[j])) > limit) continue;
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

void AlignNormals(Polygons& polys, const Followers& f) {
  // Polygons without a shared edge each stand alone: nothing to flip.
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

}  // namespace headless::modeling
