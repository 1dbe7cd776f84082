// Scenes the benchmarks share, written by tests/support's writer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "kovex_writer.h"

namespace bench {

// Walls: each wall an element holding a box cut into 12 segments along its length (50 quads
// on 52 shared points), on 50 shaders and 8 layers (400 polygon objects once grouped).
inline constexpr int32_t kShaders = 50;
inline constexpr int32_t kLayers = 8;
inline constexpr int32_t kSegments = 12;
inline constexpr int32_t kWallsPerRow = 400;

struct Corner {
  double x, y, z;  // as the host stores a point
};

// The wall scene, and the corner points of its polygons in file order.
inline kovex_test::Scene MakeWalls(int32_t walls, std::vector<Corner>& corners) {
  using namespace kovex_test;
  Scene s = NewScene();
  for (int32_t i = 0; i < kShaders; ++i)
    s.shaders.push_back({"Material " + std::to_string(i), i, 0, {0.2 + 0.01 * i, 0.5, 0.7}});
  s.classes.push_back({0, "Wall"});
  s.stories.push_back({0, "Ground floor", 0, 3});
  for (int32_t i = 0; i < kLayers; ++i) s.layers.push_back({"Layer " + std::to_string(i)});

  const size_t points = size_t(walls) * (kSegments + 1) * 4, quads = size_t(walls) * (kSegments * 4 + 2);
  s.elements.reserve(size_t(walls));
  s.points.reserve(points);
  s.polygons.reserve(quads);
  s.uvws.reserve(quads);
  corners.clear();
  corners.reserve(quads * 4);
  constexpr double kLength = 10.0, kThickness = 0.2, kHeight = 2.75;
  for (int32_t w = 0; w < walls; ++w) {
    const int32_t shader = w % kShaders, layer = (w / kShaders) % kLayers;
    const int32_t element = AddElement(s, layer, 0, 0);
    const double x0 = (w % kWallsPerRow) * 10.5 + 0.25, z0 = (w / kWallsPerRow) * 1.3;
    const int32_t base = static_cast<int32_t>(s.points.size());
    // Ring r of four points across the wall at x0 + r / 12 of its length.
    static constexpr double kY[4] = {0, 0, kHeight, kHeight}, kZ[4] = {0, kThickness, kThickness, 0};
    for (int32_t r = 0; r <= kSegments; ++r)
      for (int32_t k = 0; k < 4; ++k) s.points.push_back({x0 + kLength * r / kSegments, kY[k], z0 + kZ[k]});
    auto at = [&](int32_t r, int32_t k) { return base + r * 4 + (k & 3); };
    auto add = [&](std::vector<int32_t> indices, std::vector<Uv> uvs) {
      for (int32_t i : indices) {
        const Vec3& p = s.points[size_t(i)];
        corners.push_back({p.x, p.y, p.z});
      }
      AddPolygon(s, shader, element, std::move(indices), std::move(uvs));
    };
    for (int32_t r = 0; r < kSegments; ++r)
      for (int32_t k = 0; k < 4; ++k) {
        const double u0 = double(r) / kSegments, u1 = double(r + 1) / kSegments, v0 = k / 4.0, v1 = (k + 1) / 4.0;
        add({at(r, k), at(r + 1, k), at(r + 1, k + 1), at(r, k + 1)}, {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}});
      }
    add({at(0, 3), at(0, 2), at(0, 1), at(0, 0)}, {});
    add({at(kSegments, 0), at(kSegments, 1), at(kSegments, 2), at(kSegments, 3)}, {});
  }
  ComputeBounds(s);
  return s;
}

// Elements of one quad each, one polygon object per element under the root, the elements
// named after seven recurring names ("Wall", "Window", ...), as architectural files name them.
inline kovex_test::Scene ElementScene(int32_t count) {
  static const char* const kNames[] = {"Wall", "Window", "Door", "Slab", "Column", "Beam", "Roof"};
  kovex_test::Scene s = kovex_test::MakeGridScene(count, 1);
  for (size_t i = 0; i < s.elements.size(); ++i) s.elements[i].name = kNames[i % 7];
  return s;
}

}  // namespace bench
