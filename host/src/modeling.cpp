// The modeling commands: optimise, untriangulate, align normals, break phong.
#include "host/modeling.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "host/polygon.h"

namespace {

using Polygons = std::vector<CPolygon>;
using Points = std::vector<Vector>;

// A triangle repeats its third corner in d.
Int32 CornerCount(const CPolygon& p) { return p.c == p.d ? 3 : 4; }
// k & 3 wraps the index, so corner 4 is corner a.
Int32 Corner(const CPolygon& p, Int32 k) {
  const Int32 c[4] = {p.a, p.b, p.c, p.d};
  return c[k & 3];
}
Vector UvCorner(const UVWStruct& u, Int32 k) {
  const Vector c[4] = {u.a, u.b, u.c, u.d};
  return c[k & 3];
}

std::vector<UVWTag*> UvwTags(BaseObject& op) {
  std::vector<UVWTag*> tags;
  for (BaseTag* tag = op.GetFirstTag(); tag; tag = tag->GetNext())
    if (auto* uvw = dynamic_cast<UVWTag*>(tag)) tags.push_back(uvw);
  return tags;
}

// A quad uses the cross product of its diagonals; the result is not normalised and has length zero
// for a degenerate face.
Vector Normal(const Points& pts, const CPolygon& p) {
  if (p.c == p.d) return Cross(pts[p.b] - pts[p.a], pts[p.c] - pts[p.a]);
  return Cross(pts[p.c] - pts[p.a], pts[p.d] - pts[p.b]);
}

// A degenerate face counts as parallel to everything.
Float AngleBetween(const Vector& n1, const Vector& n2) {
  const Float l = n1.GetLength() * n2.GetLength();
  // The clamp keeps rounding past ±1 from making acos return NaN.
  return l == 0 ? 0 : std::acos(std::clamp(Dot(n1, n2) / l, -1.0, 1.0));
}

UInt64 EdgeKey(Int32 p, Int32 q) {
  if (p > q) std::swap(p, q);
  // The key ignores order: (3, 7) and (7, 3) both give 0x0000000300000007.
  return (UInt64{static_cast<UInt32>(p)} << 32) | static_cast<UInt32>(q);
}

// Every polygon edge (corner k to corner k + 1), listed per point pair in polygon order.
struct EdgeMap {
  struct Entry {
    // next is the entry of the next polygon on the same point pair, with -1 at the end; corner is
    // where this polygon's edge starts.
    Int32 poly, corner, next;
  };
  std::vector<Entry> entries;
  std::unordered_map<UInt64, Int32> heads;

  explicit EdgeMap(const Polygons& polys) {
    heads.reserve(polys.size() * 4);
    entries.reserve(polys.size() * 4);
    // Built backwards, so that prepending leaves each list in polygon order.
    for (Int32 i = static_cast<Int32>(polys.size()) - 1; i >= 0; --i) {
      const Int32 n = CornerCount(polys[i]);
      for (Int32 k = n - 1; k >= 0; --k) {
        const Int32 from = Corner(polys[i], k), to = Corner(polys[i], (k + 1) % n);
        // Repeated adjacent corners form no edge.
        if (from == to) continue;
        auto [it, inserted] = heads.try_emplace(EdgeKey(from, to), -1);
        entries.push_back({i, k, it->second});
        it->second = static_cast<Int32>(entries.size()) - 1;
      }
    }
  }
  Int32 First(Int32 p, Int32 q) const {
    const auto it = heads.find(EdgeKey(p, q));
    return it == heads.end() ? -1 : it->second;
  }
};

// Keeps the polygons (and UVW entries) not marked removed, in order.
void DropPolygons(Polygons& polys, const std::vector<UVWTag*>& uvws, const std::vector<char>& removed) {
  size_t out = 0;
  for (size_t i = 0; i < polys.size(); ++i) {
    if (removed[i]) continue;
    polys[out] = polys[i];
    for (UVWTag* tag : uvws)
      if (i < tag->Entries().size()) tag->Entries()[out] = tag->Entries()[i];
    ++out;
  }
  polys.resize(out);
  for (UVWTag* tag : uvws) tag->Entries().resize(out);
}

// ---- optimise --------------------------------------------------------------------------

// Union-find whose root is the lowest index of its set.
struct Clusters {
  std::vector<Int32> parent;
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
  Int64 x, y, z;
  bool operator==(const Key3&) const = default;
};
// Coordinates' bit patterns have their entropy high up: every bit is mixed into the low ones.
UInt64 Mix(UInt64 h) {
  h ^= h >> 30;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 27;
  h *= 0x94D049BB133111EBull;
  return h ^ (h >> 31);
}
struct Key3Hash {
  size_t operator()(const Key3& k) const {
    const UInt64 h = Mix(Mix(static_cast<UInt64>(k.x)) ^ static_cast<UInt64>(k.y));
    return static_cast<size_t>(Mix(h ^ static_cast<UInt64>(k.z)));
  }
};

Int64 Cell(Float v, Float size) {
  // floor keeps negative coordinates in their own cells: 0.25 with size 0.1 is cell 2, and -0.05
  // is cell -1.
  const Float c = std::floor(v / size);
  constexpr Float kLimit = 4.0e18;  // keeps the conversion defined for far-out points
  return static_cast<Int64>(std::clamp(c, -kLimit, kLimit));
}

// Exact coordinates as a key; -0.0 and 0.0 are the same point.
Key3 ExactKey(const Vector& v) {
  auto bits = [](Float f) {
    // Adding 0.0 turns -0.0 into 0.0, so both get the same bits.
    f += 0.0;
    Int64 b;
    static_assert(sizeof b == sizeof f);
    std::memcpy(&b, &f, sizeof b);
    return b;
  };
  return {bits(v.x), bits(v.y), bits(v.z)};
}

bool LexLess(const Vector& p, const Vector& q) {
  if (p.x != q.x) return p.x < q.x;
  if (p.y != q.y) return p.y < q.y;
  return p.z < q.z;
}

void MergePoints(Points& pts, Polygons& polys, Float tolerance) {
  const Int32 n = static_cast<Int32>(pts.size());
  Clusters clusters(pts.size());
  if (tolerance <= 0) {
    // Open addressing over point indices: no node per point, which matters for millions.
    size_t size = 16;
    while (size < pts.size() * 2) size *= 2;
    // The table size is a power of two at least twice the point count, so each probe reaches an
    // empty slot; 3 points give 16 slots.
    std::vector<Int32> slots(size, -1);
    std::vector<Key3> keys(pts.size());
    for (Int32 i = 0; i < n; ++i) {
      keys[i] = ExactKey(pts[i]);
      size_t slot = Key3Hash()(keys[i]) & (size - 1);
      while (slots[slot] >= 0 && !(keys[slots[slot]] == keys[i])) slot = (slot + 1) & (size - 1);
      // Each slot holds the first index with its key; later equal points join that one.
      if (slots[slot] < 0) slots[slot] = i;
      else clusters.Join(i, slots[slot]);
    }
  } else {
    // Grid of cells as large as the tolerance: a partner lies in one of the 27 cells around.
    std::unordered_map<Key3, Int32, Key3Hash> cellHead(pts.size());
    std::vector<Int32> next(pts.size(), -1);
    const Float tol2 = tolerance * tolerance;
    for (Int32 i = 0; i < n; ++i) {
      const Key3 c{Cell(pts[i].x, tolerance), Cell(pts[i].y, tolerance), Cell(pts[i].z, tolerance)};
      // Each point is compared with all earlier points in the neighbouring cells; clusters chain
      // through union-find, so points farther apart than the tolerance merge when a chain of close
      // pairs links them.
      for (Int64 dx = -1; dx <= 1; ++dx)
        for (Int64 dy = -1; dy <= 1; ++dy)
          for (Int64 dz = -1; dz <= 1; ++dz) {
            const auto it = cellHead.find({c.x + dx, c.y + dy, c.z + dz});
            if (it == cellHead.end()) continue;
            for (Int32 j = it->second; j >= 0; j = next[j]) {
              const Vector d = pts[i] - pts[j];
              if (Dot(d, d) <= tol2) clusters.Join(i, j);
            }
          }
      // The point is inserted after the search so that it never meets itself.
      auto [it, inserted] = cellHead.try_emplace(c, -1);
      next[i] = it->second;
      it->second = i;
    }
  }
  // A cluster sits at its lowest index, at its lexicographically smallest member.
  std::vector<Int32> newIndex(pts.size());
  Points out;
  // Roots are lowest indices and i ascends, so newIndex[root] is set before any other member needs
  // it.
  for (Int32 i = 0; i < n; ++i) {
    const Int32 root = clusters.Find(i);
    if (root == i) {
      newIndex[i] = static_cast<Int32>(out.size());
      out.push_back(pts[i]);
    } else {
      newIndex[i] = newIndex[root];
      if (LexLess(pts[i], out[newIndex[i]])) out[newIndex[i]] = pts[i];
    }
  }
  pts = std::move(out);
  // A triangle keeps c equal to d because both map to the same index.
  for (CPolygon& p : polys) p = {newIndex[p.a], newIndex[p.b], newIndex[p.c], newIndex[p.d]};
}

struct Key4Hash {
  size_t operator()(const std::array<Int32, 4>& k) const {
    UInt64 h = 0;
    for (Int32 v : k) h = (h ^ static_cast<UInt32>(v)) * 0x100000001B3ull + 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h ^ (h >> 29));
  }
};

void CleanPolygons(Polygons& polys, const std::vector<UVWTag*>& uvws) {
  std::vector<char> removed(polys.size(), 0);
  std::unordered_set<std::array<Int32, 4>, Key4Hash> seen(polys.size());
  for (size_t i = 0; i < polys.size(); ++i) {
    const CPolygon& p = polys[i];
    Int32 idx[4], src[4], n = 0;
    // Drops consecutive repeats and keeps in src the corner each survivor came from; a closing
    // repeat of the first corner goes too. A quad (1, 2, 2, 3) becomes idx (1, 2, 3) with src (0,
    // 1, 3).
    for (Int32 k = 0; k < CornerCount(p); ++k)
      if (n == 0 || Corner(p, k) != idx[n - 1]) {
        idx[n] = Corner(p, k);
        src[n++] = k;
      }
    if (n > 1 && idx[n - 1] == idx[0]) --n;
    std::array<Int32, 4> key{-1, -1, -1, -1};
    std::copy(idx, idx + n, key.begin());
    // At most four entries: an insertion sort, then the repeats dropped.
    for (Int32 a = 1; a < n; ++a)
      for (Int32 b = a; b > 0 && key[b - 1] > key[b]; --b) std::swap(key[b - 1], key[b]);
    Int32 distinct = 0;
    for (Int32 a = 0; a < n; ++a)
      if (distinct == 0 || key[a] != key[distinct - 1]) key[distinct++] = key[a];
    for (Int32 a = distinct; a < 4; ++a) key[a] = -1;
    // A polygon with fewer than three distinct points, or with the same point set as an earlier
    // kept polygon in any order or winding, is removed; the first one is kept.
    if (distinct < 3 || !seen.insert(key).second) {
      removed[i] = 1;
      continue;
    }
    // A quad that collapsed to three corners is stored as a triangle with its UVs taken from the
    // surviving corners.
    if (n == 3) {
      polys[i] = CPolygon(idx[0], idx[1], idx[2]);
      for (UVWTag* tag : uvws) {
        UVWStruct& u = tag->Entries()[i];
        u = {UvCorner(u, src[0]), UvCorner(u, src[1]), UvCorner(u, src[2]), UvCorner(u, src[2])};
      }
    }
  }
  DropPolygons(polys, uvws, removed);
}

void RemoveUnusedPoints(Points& pts, Polygons& polys) {
  std::vector<Int32> newIndex(pts.size(), -1);
  // Marks the used points; the loop below replaces each mark with a compact index in the old
  // order.
  for (const CPolygon& p : polys)
    for (Int32 v : {p.a, p.b, p.c, p.d}) newIndex[v] = 0;
  Int32 out = 0;
  for (size_t i = 0; i < pts.size(); ++i)
    if (newIndex[i] >= 0) {
      pts[out] = pts[i];
      newIndex[i] = out++;
    }
  pts.resize(out);
  for (CPolygon& p : polys) p = {newIndex[p.a], newIndex[p.b], newIndex[p.c], newIndex[p.d]};
}

// ---- untriangulate, align normals, break phong ----------------------------------------

void Untriangulate(const Points& pts, Polygons& polys, const std::vector<UVWTag*>& uvws, bool useLimit, Float limit) {
  const EdgeMap edges(polys);
  std::vector<char> done(polys.size(), 0), removed(polys.size(), 0);
  for (size_t i = 0; i < polys.size(); ++i) {
    // Each triangle pairs at most once, with the first suitable neighbour found along its edges in
    // order.
    if (done[i] || !polys[i].IsTriangle()) continue;
    const CPolygon t = polys[i];
    for (Int32 k = 0; k < 3 && !done[i]; ++k) {
      const Int32 u = Corner(t, k), v = Corner(t, k + 1 == 3 ? 0 : k + 1), w = Corner(t, (k + 2) % 3);
      for (Int32 e = edges.First(u, v); e >= 0; e = edges.entries[e].next) {
        const size_t j = static_cast<size_t>(edges.entries[e].poly);
        const Int32 kj = edges.entries[e].corner;
        // The partner must start its copy of the edge at v, so it runs from v to u, opposite to t:
        // both wind the same way.
        if (j == i || done[j] || !polys[j].IsTriangle() || Corner(polys[j], kj) != v) continue;
        const Int32 q = Corner(polys[j], (kj + 2) % 3);
        // A third corner shared with t would give a quad with a repeated point.
        if (q == u || q == v || q == w) continue;
        if (useLimit && AngleBetween(Normal(pts, t), Normal(pts, polys[j])) > limit) continue;
        // t = (0, 1, 2) with partner (1, 0, 3) at k = 0 gives q = 3 and the quad (0, 3, 1, 2).
        polys[i] = CPolygon(u, q, v, w);
        for (UVWTag* tag : uvws) {
          auto& entries = tag->Entries();
          const UVWStruct a = entries[i], b = entries[j];
          // The UVs follow the quad's corners: u, v and w come from t, and q from the partner.
          entries[i] = {UvCorner(a, k), UvCorner(b, (kj + 2) % 3), UvCorner(a, (k + 1) % 3), UvCorner(a, (k + 2) % 3)};
        }
        done[i] = done[j] = 1;
        removed[j] = 1;
        break;
      }
    }
  }
  DropPolygons(polys, uvws, removed);
}

// Reverses the winding but keeps the first corner; the UV version mirrors it and keeps d equal to
// c for triangles.
void Flip(CPolygon& p) { p = p.IsTriangle() ? CPolygon(p.a, p.c, p.b) : CPolygon(p.a, p.d, p.c, p.b); }
void Flip(UVWStruct& u, bool triangle) { u = triangle ? UVWStruct{u.a, u.c, u.b, u.b} : UVWStruct{u.a, u.d, u.c, u.b}; }

void AlignNormals(Polygons& polys, const std::vector<UVWTag*>& uvws) {
  const EdgeMap edges(polys);
  std::vector<char> visited(polys.size(), 0);
  std::vector<Int32> queue;
  queue.reserve(polys.size());
  for (size_t s = 0; s < polys.size(); ++s) {
    // Each unvisited polygon seeds a new connected region and keeps its winding; the rest of that
    // region is made to agree with it.
    if (visited[s]) continue;
    visited[s] = 1;
    queue.push_back(static_cast<Int32>(s));
    // Breadth first: a neighbour winding the shared edge the same way is flipped.
    for (size_t head = queue.size() - 1; head < queue.size(); ++head) {
      // The polygon is read at dequeue time, so its possibly flipped winding is what neighbours
      // are matched against.
      const CPolygon p = polys[queue[head]];
      const Int32 n = CornerCount(p);
      for (Int32 k = 0; k < n; ++k) {
        const Int32 from = Corner(p, k), to = Corner(p, (k + 1) % n);
        for (Int32 e = from == to ? -1 : edges.First(from, to); e >= 0; e = edges.entries[e].next) {
          const Int32 j = edges.entries[e].poly;
          if (visited[j]) continue;
          visited[j] = 1;
          queue.push_back(j);
          // A neighbour whose copy of the edge starts at from runs it the same way, so its winding
          // disagrees. Each polygon is judged once, at its first visit, so an edge shared by more
          // than two polygons follows whichever visit comes first.
          if (Corner(polys[j], edges.entries[e].corner) != from) continue;
          for (UVWTag* tag : uvws) Flip(tag->Entries()[j], polys[j].IsTriangle());
          Flip(polys[j]);
        }
      }
    }
  }
}

void BreakPhong(const Points& pts, const Polygons& polys, PhongTag& tag) {
  std::vector<std::pair<Int32, Int32>> broken;
  const BaseContainer& bc = *tag.GetDataInstance();
  // With no angle limit the tag is given an empty list.
  if (bc.GetBool(PHONGTAG_PHONG_ANGLELIMIT)) {
    const Float limit = bc.GetFloat(PHONGTAG_PHONG_ANGLE);
    std::vector<Vector> normals(polys.size());
    for (size_t i = 0; i < polys.size(); ++i) normals[i] = Normal(pts, polys[i]);
    const EdgeMap edges(polys);
    for (size_t i = 0; i < polys.size(); ++i) {
      const Int32 n = CornerCount(polys[i]);
      for (Int32 k = 0; k < n; ++k) {
        const Int32 from = Corner(polys[i], k), to = Corner(polys[i], (k + 1) % n);
        const Int32 first = from == to ? -1 : edges.First(from, to);
        // Each edge once, at its first polygon.
        if (first < 0 || edges.entries[first].poly != static_cast<Int32>(i) || edges.entries[first].corner != k)
          continue;
        bool isBroken = false;
        // An edge breaks when any two polygons sharing it differ by more than the limit, which is
        // in radians as AngleBetween returns them.
        for (Int32 a = first; a >= 0 && !isBroken; a = edges.entries[a].next)
          for (Int32 b = edges.entries[a].next; b >= 0 && !isBroken; b = edges.entries[b].next)
            isBroken = AngleBetween(normals[edges.entries[a].poly], normals[edges.entries[b].poly]) > limit;
        // The edge is stored with the lower point first, so an edge from 7 to 3 becomes (3, 7).
        if (isBroken) broken.emplace_back(std::min(from, to), std::max(from, to));
      }
    }
  }
  tag.SetBrokenEdges(std::move(broken));
}

// Indices out of range would make every command undefined.
bool ValidIndices(const Points& pts, const Polygons& polys) {
  // d is checked as well, so a triangle's repeated corner must be in range too.
  const Int32 n = static_cast<Int32>(pts.size());
  for (const CPolygon& p : polys)
    for (Int32 v : {p.a, p.b, p.c, p.d})
      if (v < 0 || v >= n) return false;
  return true;
}

}  // namespace

Bool SendModelingCommand(Int32 command, ModelingCommandData& data) {
  // Answers false, with the object unchanged, for an unknown command, a non-polygon object,
  // out-of-range indices, or break phong without a phong tag.
  const bool known = command == MCOMMAND_OPTIMIZE || command == MCOMMAND_UNTRIANGULATE ||
                     command == MCOMMAND_ALIGNNORMALS || command == MCOMMAND_BREAKPHONG;
  auto* op = dynamic_cast<PolygonObject*>(data.op);
  if (!known || !op || !ValidIndices(op->Points(), op->Polygons())) return false;
  if (command == MCOMMAND_BREAKPHONG && !dynamic_cast<PhongTag*>(op->GetTag(Tphong))) return false;
  const BaseContainer* bc = data.bc;
  // Settings take their defaults when no container is given.
  auto setting = [bc](Int32 id, Bool def) { return bc ? bc->GetBool(id, def) : def; };
  Points& pts = op->Points();
  Polygons& polys = op->Polygons();
  std::vector<UVWTag*> uvws = UvwTags(*op);
  try {
    // From here every per-polygon UVW index is in range; extra entries are cut and missing ones
    // are default-constructed.
    for (UVWTag* tag : uvws) tag->Entries().resize(polys.size());  // one entry per polygon
    switch (command) {
      case MCOMMAND_OPTIMIZE:
        // Merging runs first because it can create degenerate and duplicate polygons, and cleaning
        // runs before removal so that the points of dropped polygons are freed. A tolerance of 0,
        // the default, merges only identical points.
        if (setting(MDATA_OPTIMIZE_POINTS, true))
          MergePoints(pts, polys, bc ? bc->GetFloat(MDATA_OPTIMIZE_TOLERANCE, 0.0) : 0.0);
        if (setting(MDATA_OPTIMIZE_POLYGONS, true)) CleanPolygons(polys, uvws);
        if (setting(MDATA_OPTIMIZE_UNUSEDPOINTS, true)) RemoveUnusedPoints(pts, polys);
        return true;
      case MCOMMAND_UNTRIANGULATE:
        Untriangulate(pts, polys, uvws, setting(MDATA_UNTRIANGULATE_ANGLE, false),
                      bc ? bc->GetFloat(MDATA_UNTRIANGULATE_ANGLE_RAD, 0.0) : 0.0);
        return true;
      case MCOMMAND_ALIGNNORMALS:
        AlignNormals(polys, uvws);
        return true;
      case MCOMMAND_BREAKPHONG:
        BreakPhong(pts, polys, *static_cast<PhongTag*>(op->GetTag(Tphong)));
        return true;
    }
    return false;
  } catch (const std::bad_alloc&) {
    // Allocation failure answers false; nothing done before the failure is undone.
    return false;
  }
}
