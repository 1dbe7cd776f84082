// The phong tag's broken edges between their stored form, flags on polygon sides, and point
// pairs (how callers and saved documents name them). Built on the modeling commands' edge
// tables (mesh.h).
#pragma once
#include <utility>
#include <vector>

#include "host/polygon.h"

namespace headless {

// The edges along a marked side, lower index first, each once at its first polygon side.
std::vector<std::pair<Int32, Int32>> BrokenEdgePairs(const PlainArray<CPolygon>& polys, const PolygonSides& sides);
// Marks every side along one of the pairs, and no other.
void MarkBrokenEdges(const PlainArray<CPolygon>& polys, const std::vector<std::pair<Int32, Int32>>& pairs,
                     PolygonSides& sides);

}  // namespace headless
