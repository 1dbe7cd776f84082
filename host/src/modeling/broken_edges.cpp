/*
 * Converts the phong tag's broken edges between two forms: bit flags on polygon sides (bit k is
 * the side from corner k to corner k + 1) and point pairs. BrokenEdgePairs puts the keys of the
 * marked sides in an EdgeSet. It then walks every polygon and takes each key out at its first
 * side, so each edge is listed once. MarkBrokenEdges goes the other way: it sets the bit on every
 * side whose pair is in the set.
 */
#include "modeling/broken_edges.h"

#include <algorithm>
#include <bit>

#include "modeling/mesh.h"

namespace headless {

using modeling::EdgeKey;
using modeling::EdgeSet;
using modeling::ForEachEdgeSide;

std::vector<std::pair<Int32, Int32>> BrokenEdgePairs(const PlainArray<CPolygon>& polys, const PolygonSides& sides) {
  std::vector<std::pair<Int32, Int32>> pairs;
  const size_t marked = std::min(polys.size(), sides.size());
  size_t count = 0;
  // Each set bit is one marked side, so the total bounds the distinct edges and sizes the set.
  for (size_t i = 0; i < marked; ++i) count += static_cast<size_t>(std::popcount(sides.Get(i)));
  if (count == 0) return pairs;
  EdgeSet broken(count);
  ForEachEdgeSide(polys, marked, [&](size_t i, Int32 k, Int32 from, Int32 to) {
    if ((sides.Get(i) >> k) & 1u) broken.Insert(EdgeKey(from, to));
  });
  // Each edge at its first side, marked or not: taken out of the set as it is listed.
  ForEachEdgeSide(polys, polys.size(), [&](size_t, Int32, Int32 from, Int32 to) {
    // This walk covers every polygon, not only the marked ones. An edge marked on polygon 5 but
    // also used by polygon 2 is therefore listed at polygon 2's side.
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
  // Empty sides stand for no broken edge, as after the resize(0) above.
  if (!any) sides.resize(0);
}

}  // namespace headless
